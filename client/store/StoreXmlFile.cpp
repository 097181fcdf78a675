#include "store/StoreXmlFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

bool HasStrayTopLevelEndTag(const char* text, size_t size)
{
    const char* p = text;
    const char* const end = text + size;
    // memchr finds the candidates of a closing mark (comments and end tags can be long).
    auto skipPast = [&](const char* from, const char* mark) -> const char* {
        const size_t n = std::strlen(mark);
        for (const char* q = from; q + n <= end;)
        {
            q = static_cast<const char*>(std::memchr(q, mark[0], static_cast<size_t>(end - q)));
            if (q == nullptr || q + n > end)
                return end;
            if (std::memcmp(q, mark, n) == 0)
                return q + n;
            ++q;
        }
        return end;
    };
    auto startsWith = [&](const char* q, const char* mark) {
        const size_t n = std::strlen(mark);
        return static_cast<size_t>(end - q) >= n && std::memcmp(q, mark, n) == 0;
    };
    long depth = 0;
    while (p < end)
    {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (lt == nullptr)
            break;
        if (startsWith(lt, "<!--"))
            p = skipPast(lt + 4, "-->");
        else if (startsWith(lt, "<![CDATA["))
            p = skipPast(lt + 9, "]]>");
        else if (startsWith(lt, "<?"))
            p = skipPast(lt + 2, "?>");
        else if (startsWith(lt, "<!"))
            p = skipPast(lt + 2, ">");
        else if (startsWith(lt, "</"))
        {
            if (--depth < 0)
                return true;
            p = skipPast(lt + 2, ">");
        }
        else
        {
            // A start tag: its end is the first '>' outside quoted attribute values. Values
            // make up most of a store's text: each is passed over with one memchr.
            const char* q = lt + 1;
            for (; q < end; ++q)
            {
                if (*q == '>')
                    break;
                if (*q == '"' || *q == '\'')
                {
                    q = static_cast<const char*>(std::memchr(q + 1, *q, static_cast<size_t>(end - q - 1)));
                    if (q == nullptr)
                        return false;   // the text ends inside a value: no end tag follows
                }
            }
            if (q >= end)
                break;
            if (q[-1] != '/')
                ++depth;
            p = q + 1;
        }
    }
    return false;
}

namespace {

// Marks that may open an end tag ("</"), wherever they stand.
size_t CountEndTagMarks(const char* text, size_t size)
{
    size_t n = 0;
    const char* const end = text + size;
    for (const char* p = text; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (p == nullptr || ++p >= end)
            break;
        if (*p == '/')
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

}  // namespace

tinyxml2::XMLError LoadWholeXmlFile(tinyxml2::XMLDocument& doc, const char* path)
{
    // The file is read once: the check and the parse share the text.
    doc.Clear();
    if (path == nullptr)
        return tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() && !QFileInfo(file.fileName()).isFile() ? tinyxml2::XML_ERROR_FILE_READ_ERROR
                                                                    : tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return tinyxml2::XML_ERROR_FILE_READ_ERROR;
    if (text.isEmpty())
        return tinyxml2::XML_ERROR_EMPTY_DOCUMENT;
    const tinyxml2::XMLError err = doc.Parse(text.constData(), static_cast<size_t>(text.size()));
    if (err != tinyxml2::XML_SUCCESS)
        return err;
    // Each element parsed with a start and an end tag has its "</" in the text, before a stray
    // end tag stops the parser; so when the text holds no more "</" than those elements, there
    // is no stray one, and the full scan is needed only otherwise (comments, CDATA, values).
    const size_t size = static_cast<size_t>(text.size());
    if (CountEndTagMarks(text.constData(), size) != CountElementsWithEndTag(doc)
        && HasStrayTopLevelEndTag(text.constData(), size))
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
    if (path.isEmpty() || !QFile::exists(path))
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
    if (LoadWholeXmlFile(doc, path.constData()) == tinyxml2::XML_SUCCESS)
        return true;
    const QString file = QString::fromUtf8(path);
    if (QFile::exists(file))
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
