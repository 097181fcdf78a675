#include "store/StoreXmlFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <cctype>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

StoreXmlDocument::StoreXmlDocument(bool processEntities, tinyxml2::Whitespace mode)
    : tinyxml2::XMLDocument(processEntities, mode)
{
}

char* StoreXmlDocument::ParseDeep(char* p, tinyxml2::StrPair* parentEndTag, int* curLineNumPtr)
{
    // The top level of a parse returns null at the end of the text (or on an error); anywhere
    // else it stopped at an end tag that closes nothing, and the rest of the text is dropped.
    char* stop = tinyxml2::XMLNode::ParseDeep(p, parentEndTag, curLineNumPtr);
    m_stoppedEarly = stop != nullptr;
    return stop;
}

namespace {

bool IsParserWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Every place the parser may read as an end tag: "<", white space, "/". Each element parsed
// with a start and an end tag used one of them; more can stand in comments, CDATA and values.
size_t CountEndTagMarks(const char* text, size_t size)
{
    size_t n = 0;
    const char* const end = text + size;
    for (const char* p = text; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (p == nullptr)
            break;
        ++p;
        while (p < end && IsParserWhiteSpace(*p))
            ++p;
        if (p < end && *p == '/')
            ++n;
    }
    return n;
}

// Elements of the parsed document written with a start and an end tag (not as "<a/>").
size_t CountElementsWithEndTag(const tinyxml2::XMLDocument& doc)
{
    size_t n = 0;
    const tinyxml2::XMLNode* node = doc.FirstChild();
    while (node != nullptr) {
        const tinyxml2::XMLElement* e = node->ToElement();
        if (e != nullptr && e->ClosingType() == tinyxml2::XMLElement::OPEN)
            ++n;
        if (node->FirstChild() != nullptr) {
            node = node->FirstChild();
            continue;
        }
        while (node != nullptr && node->NextSibling() == nullptr)
            node = node->Parent() == &doc ? nullptr : node->Parent();
        if (node != nullptr)
            node = node->NextSibling();
    }
    return n;
}

bool ParseStopsEarly(const char* text, size_t size, bool processEntities, tinyxml2::Whitespace mode)
{
    StoreXmlDocument probe(processEntities, mode);
    return probe.Parse(text, size) == tinyxml2::XML_SUCCESS && probe.StoppedEarly();
}

}  // namespace

bool HasStrayTopLevelEndTag(const char* text, size_t size)
{
    return ParseStopsEarly(text, size, true, tinyxml2::PRESERVE_WHITESPACE);
}

tinyxml2::XMLError LoadWholeXmlFile(tinyxml2::XMLDocument& doc, const char* path)
{
    doc.Clear();
    if (path == nullptr)
        return tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    // One open tells a missing file from one that is there but cannot be read (without waiting
    // for a writer, should the name be a pipe), and one fstat a regular file from anything
    // else: no look at the file system before or after (every store is loaded at each login).
    // The name is encoded as the saves' QSaveFile encodes it.
    const int fd =
        ::open(QFile::encodeName(QString::fromUtf8(path)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? tinyxml2::XML_ERROR_FILE_NOT_FOUND
                                                   : tinyxml2::XML_ERROR_FILE_READ_ERROR;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return tinyxml2::XML_ERROR_FILE_READ_ERROR;
    }
    StoreXmlDocument* const noting = dynamic_cast<StoreXmlDocument*>(&doc);
    QByteArray text;   // the text, for the check of a document that does not note its stop
    tinyxml2::XMLError err = tinyxml2::XML_ERROR_FILE_READ_ERROR;
    if (noting != nullptr)
    {
        // Read once, straight into the parser's own buffer (tinyxml2's file load): data.xml
        // holds megabytes at thousands of devices, and a second copy of it costs a good part of
        // the parse in fresh memory. Unbuffered: the file load seeks and then reads the whole
        // text in one call, and a buffer would only add reads of its own.
        FILE* fp = ::fdopen(fd, "rb");
        if (fp == nullptr)
        {
            ::close(fd);
            return tinyxml2::XML_ERROR_FILE_READ_ERROR;
        }
        std::setvbuf(fp, nullptr, _IONBF, 0);
        err = doc.LoadFile(fp);
        std::fclose(fp);
    }
    else
    {
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        {
            ::close(fd);
            return tinyxml2::XML_ERROR_FILE_READ_ERROR;
        }
        text = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return tinyxml2::XML_ERROR_FILE_READ_ERROR;
        if (text.isEmpty())
            return tinyxml2::XML_ERROR_EMPTY_DOCUMENT;
        err = doc.Parse(text.constData(), static_cast<size_t>(text.size()));
    }
    if (err != tinyxml2::XML_SUCCESS)
    {
        doc.Clear();
        return err;
    }
    // Text outside every element is no part of any store (the writers never put it there) and
    // does not come back the same from a save: such a file is broken.
    for (const tinyxml2::XMLNode* n = doc.FirstChild(); n != nullptr; n = n->NextSibling())
    {
        if (n->ToText() != nullptr)
        {
            doc.Clear();
            return tinyxml2::XML_ERROR_PARSING;
        }
    }
    // Where the parser stopped decides. A noting document knows it from its own parse. For
    // another, when the text holds no more end-tag marks than the document has elements with
    // end tags, every mark was such an end tag and the parse ran to the end; only otherwise is
    // the text parsed again to see where it stopped.
    bool stopped = false;
    if (noting != nullptr)
    {
        stopped = noting->StoppedEarly();
    }
    else
    {
        const size_t size = static_cast<size_t>(text.size());
        stopped = CountEndTagMarks(text.constData(), size) != CountElementsWithEndTag(doc)
                  && ParseStopsEarly(text.constData(), size, doc.ProcessEntities(), doc.WhitespaceMode());
    }
    if (stopped)
    {
        doc.Clear();
        return tinyxml2::XML_ERROR_PARSING;
    }
    return tinyxml2::XML_SUCCESS;
}

bool WriteAndCommit(QSaveFile& file, const char* data, qint64 size, QString* error)
{
    // A buffered write that fails at the disk shows only in flush(); commit() alone may still
    // rename the short temporary file over the old one.
    if (file.write(data, size) != size || !file.flush() || file.error() != QFileDevice::NoError)
    {
        if (error != nullptr)
            *error = QStringLiteral("%1 could not be written (%2)").arg(file.fileName(), file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
    {
        if (error != nullptr)
            *error = QStringLiteral("%1 could not be written (%2)").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

XmlLoadState LoadXmlFile(tinyxml2::XMLDocument& doc, const QString& path)
{
    doc.Clear();
    if (path.isEmpty())
        return XmlLoadState::Missing;
    const tinyxml2::XMLError err = LoadWholeXmlFile(doc, path.toUtf8().constData());
    if (err == tinyxml2::XML_ERROR_FILE_NOT_FOUND)
        return XmlLoadState::Missing;
    if (err != tinyxml2::XML_SUCCESS || doc.RootElement() == nullptr)
    {
        doc.Clear();
        return XmlLoadState::Broken;
    }
    return XmlLoadState::Loaded;
}

bool LoadXmlOrSetAside(tinyxml2::XMLDocument& doc, const QByteArray& path)
{
    const tinyxml2::XMLError err = LoadWholeXmlFile(doc, path.constData());
    if (err == tinyxml2::XML_SUCCESS)
        return true;
    const QString file = QString::fromUtf8(path);
    if (err != tinyxml2::XML_ERROR_FILE_NOT_FOUND && QFile::exists(file))
        SetBrokenFileAside(file);
    return false;
}

int LoadXmlRoot(tinyxml2::XMLDocument& doc, const QByteArray& path, const char* rootName,
                tinyxml2::XMLElement*& root)
{
    root = nullptr;
    if (!LoadXmlOrSetAside(doc, path))
        return -102;
    root = doc.FirstChildElement(rootName);
    if (root == nullptr)
    {
        SetBrokenFileAside(QString::fromUtf8(path));
        return -201;
    }
    return 0;
}

tinyxml2::XMLElement* StartXmlDocument(tinyxml2::XMLDocument& doc, const char* root)
{
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* element = doc.NewElement(root);
    doc.InsertEndChild(element);
    return element;
}

bool SaveXmlFile(const tinyxml2::XMLDocument& doc, const QString& path, QString* error)
{
    if (path.isEmpty())
        return false;
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
    {
        if (error != nullptr)
            *error = QStringLiteral("%1 could not be written (%2)").arg(path, file.errorString());
        return false;
    }
    const qint64 size = printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0;  // no terminator
    if (!WriteAndCommit(file, printer.CStr(), size, error))
    {
        qWarning("store: %s", qUtf8Printable(error != nullptr ? *error : path + QStringLiteral(" could not be written")));
        return false;
    }
    return true;
}

QString SetBrokenFileAside(const QString& path)
{
    const QString base = path + QStringLiteral(".broken-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = base;
    for (int n = 1; QFile::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target))
    {
        qWarning("store: %s could not be read and could not be set aside; left as it is",
                 qUtf8Printable(path));
        return QString();
    }
    qWarning("store: %s could not be read; kept as %s", qUtf8Printable(path), qUtf8Printable(target));
    return target;
}

bool MayWriteDefaultsOver(XmlLoadState state, const QString& path)
{
    if (state == XmlLoadState::Broken)
        return !SetBrokenFileAside(path).isEmpty();
    return !path.isEmpty();
}

void CopyFieldText(char* dst, size_t size, const char* src)
{
    std::memset(dst, 0, size);
    if (src == nullptr)
        return;
    size_t n = std::strlen(src);
    if (n > size - 1)
    {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            --n;   // do not split a UTF-8 sequence
    }
    std::memcpy(dst, src, n);
}

int LeadingInt(const char* text)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
    {
        negative = *text == '-';
        ++text;
    }
    long long value = 0;
    while (*text >= '0' && *text <= '9')
    {
        value = value * 10 + (*text - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;  // saturate
        ++text;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

QString IntText(long long value)
{
    return QString::number(value);
}
