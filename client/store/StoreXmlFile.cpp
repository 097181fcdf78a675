#include "store/StoreXmlFile.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QtDebug>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

XmlLoadState LoadXmlFile(tinyxml2::XMLDocument& doc, const QString& path)
{
    doc.Clear();
    if (path.isEmpty() || !QFile::exists(path))
        return XmlLoadState::Missing;
    const tinyxml2::XMLError err = doc.LoadFile(path.toUtf8().constData());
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
    if (doc.LoadFile(path.constData()) == tinyxml2::XML_SUCCESS)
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

bool SaveXmlFile(const tinyxml2::XMLDocument& doc, const QString& path)
{
    if (path.isEmpty())
        return false;
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 size = printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0;  // no terminator
    if (file.write(printer.CStr(), size) != size)
    {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
