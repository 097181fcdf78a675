/*
 * Turns a copied table into an XML document and saves it, one element per row and one attribute
 * per column. The header texts are first made into valid, distinct attribute names, and each row
 * is then written under those names by position. The function that does the writing can be
 * replaced at run time, and a mutex guards it because the setter and the worker that fetches it
 * may run on different threads.
 */
#include "pages/event/LogExport.h"

#include "store/StoreXmlFile.h"

#include <QSet>

#include <mutex>

namespace {

// XML 1.0 name characters. The colon is left out: a reader that knows namespaces refuses a
// name whose prefix was never declared.
bool IsNameStart(uint c)
{
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint c)
{
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

std::mutex g_writerLock;
LogExportWriter g_writer;

}  // namespace

QString LogExportAttributeName(const QString& header)
{
    // Whole code points are tested: in UTF-16 a character above 0xFFFF is two surrogates, and both
    // would be turned into "_".
    const QVector<uint> code = header.toUcs4();
    QVector<uint> out;
    out.reserve(code.size() + 1);
    for (uint c : code)
        out.push_back(IsNameChar(c) ? c : uint('_'));
    // "2nd" becomes "_2nd", as a digit may follow but not start a name; an empty header becomes
    // "_".
    if (out.isEmpty() || !IsNameStart(out.front()))
        out.prepend('_');
    return QString::fromUcs4(out.constData(), out.size());
}

int WriteLogExportFile(const LogExportTable& table, const QString& path, QString* error)
{
    // Two headers may read alike once made valid (or in a translation); an element cannot
    // carry one name twice, so later ones get a number.
    QStringList names;
    QSet<QString> used;
    for (const QString& h : table.headers)
    {
        QString name = LogExportAttributeName(h);
        // Of three headers "Time", the second becomes "Time_2"; the third finds that taken too and
        // becomes "Time_3".
        for (int n = 2; used.contains(name); ++n)
            name = LogExportAttributeName(h) + QLatin1Char('_') + QString::number(n);
        used.insert(name);
        names << name;
    }
    QVector<QByteArray> nameBytes;
    for (const QString& n : names)
        nameBytes.push_back(n.toUtf8());

    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = StartXmlDocument(doc, "Loginfo");
    if (root == nullptr)
    {
        if (error)
            *error = QStringLiteral("the document could not be built");
        return kLogExportFailed;
    }
    for (const QStringList& row : table.rows)
    {
        tinyxml2::XMLElement* e = doc.NewElement("loginfo");
        for (int c = 0; c < nameBytes.size(); ++c)
        {
            // A row shorter than the headers still gets every attribute, the missing ones with an
            // empty value.
            const QByteArray value = c < row.size() ? row.at(c).toUtf8() : QByteArray();
            e->SetAttribute(nameBytes.at(c).constData(), value.constData());
        }
        root->InsertEndChild(e);
    }
    return SaveXmlFile(doc, path, error) ? kLogExportWritten : kLogExportFailed;
}

void SetLogExportWriter(LogExportWriter writer)
{
    std::lock_guard<std::mutex> g(g_writerLock);
    g_writer = std::move(writer);
}

LogExportWriter CurrentLogExportWriter()
{
    // The caller gets a copy and runs it after the lock is released, so a slow export does not
    // hold up SetLogExportWriter.
    std::lock_guard<std::mutex> g(g_writerLock);
    if (g_writer)
        return g_writer;
    return [](const LogExportTable& t, const QString& p) { return WriteLogExportFile(t, p); };
}
