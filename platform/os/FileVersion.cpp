/*
 * Finds a version text inside a 64-bit little-endian ELF file without running it. The file is
 * mapped, its section headers are walked, and the note sections are searched in turn until one
 * yields a well-formed text. Offsets and sizes read from the file are checked against the bytes at
 * hand before they are followed. A failure at any stage gives an empty string.
 */
#include "platform/os/FileVersion.h"

#include <QFile>

#include <elf.h>

#include <cstring>

namespace {

constexpr qint64 kMaxVersionText = 64;

bool InRange(qint64 nOffset, qint64 nSize, qint64 nTotal)
{
    // Subtracts instead of adding, so two huge values cannot overflow a sum; testing nOffset <=
    // nTotal first keeps the difference from going negative.
    return nOffset >= 0 && nSize >= 0 && nOffset <= nTotal && nSize <= nTotal - nOffset;
}

// Four decimal fields separated by dots, nothing else.
bool IsVersionText(const QByteArray& text)
{
    int nDots = 0;
    bool bDigit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            bDigit = true;
        } else if (c == '.' && bDigit) {
            ++nDots;
            bDigit = false;
        } else {
            return false;
        }
    }
    return nDots == 3 && bDigit;
}

// Walks the notes of one SHT_NOTE section and returns the version note's text.
QString FindVersionNote(const uchar* pData, qint64 nSize)
{
    // sizeof counts the closing zero, and n_namesz must count it too: 6 for "Mireo".
    const qint64 nNameLen = sizeof(kVersionNoteName);
    qint64 nPos = 0;
    while (nSize - nPos >= static_cast<qint64>(sizeof(Elf64_Nhdr))) {
        Elf64_Nhdr hdr;
        std::memcpy(&hdr, pData + nPos, sizeof(hdr));
        nPos += sizeof(hdr);
        // Name and text are padded to 4 bytes, so 6 takes up 8. Widening first keeps a size near
        // 2^32 from wrapping to 0.
        const qint64 nName = (static_cast<qint64>(hdr.n_namesz) + 3) & ~qint64(3);
        const qint64 nDesc = (static_cast<qint64>(hdr.n_descsz) + 3) & ~qint64(3);
        if (!InRange(nPos, nName, nSize) || !InRange(nPos + nName, nDesc, nSize))
            return QString();
        const uchar* pName = pData + nPos;
        const uchar* pDesc = pData + nPos + nName;
        // Advanced before the tests, so continue lands on the next note.
        nPos += nName + nDesc;
        if (hdr.n_type != kVersionNoteType || hdr.n_namesz != nNameLen
            || std::memcmp(pName, kVersionNoteName, nNameLen) != 0)
            continue;
        if (hdr.n_descsz == 0 || hdr.n_descsz > kMaxVersionText)
            return QString();
        const char* pText = reinterpret_cast<const char*>(pDesc);
        // The closing zero may be missing; n_descsz bounds the read then.
        const QByteArray text(pText, static_cast<int>(strnlen(pText, hdr.n_descsz)));
        return IsVersionText(text) ? QString::fromLatin1(text) : QString();
    }
    return QString();
}

}  // namespace

QString OsReadFileVersion(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 nTotal = file.size();
    if (nTotal < static_cast<qint64>(sizeof(Elf64_Ehdr)))
        return QString();
    // The mapping ends with the QFile object, so the returned text has to be a copy, which
    // fromLatin1 makes.
    const uchar* pFile = file.map(0, nTotal);
    if (!pFile)
        return QString();

    Elf64_Ehdr eh;
    std::memcpy(&eh, pFile, sizeof(eh));
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64
        || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr))
        return QString();
    const qint64 nShOff = static_cast<qint64>(eh.e_shoff);
    const qint64 nShCount = eh.e_shnum;
    if (nShOff <= 0 || !InRange(nShOff, nShCount * static_cast<qint64>(sizeof(Elf64_Shdr)), nTotal))
        return QString();

    for (qint64 i = 0; i < nShCount; ++i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, pFile + nShOff + i * sizeof(Elf64_Shdr), sizeof(sh));
        if (sh.sh_type != SHT_NOTE)
            continue;
        const qint64 nOff = static_cast<qint64>(sh.sh_offset);
        const qint64 nSize = static_cast<qint64>(sh.sh_size);
        if (!InRange(nOff, nSize, nTotal))
            continue;
        const QString strVersion = FindVersionNote(pFile + nOff, nSize);
        if (!strVersion.isEmpty())
            return strVersion;
    }
    return QString();
}
