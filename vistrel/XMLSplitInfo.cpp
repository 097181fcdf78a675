/*
 * Moves the two tables of split layouts held by CSplitConfig to and from an XML file. Load reads
 * both sections into local copies and hands them to the configuration only when everything passed,
 * so a half-read file has no effect on it. Save applies the reader's own conditions before
 * writing, replacing a layout that would be refused. The two share the path kept by BlockedPath: a
 * Load that could not move a bad file aside makes a later Save to that path refuse.
 */
#include "vistrel/XMLSplitInfo.h"

#include "store/StoreXmlFile.h"
#include "vistrel/SplitConfig.h"

#include <QFile>
#include <QtDebug>

#include <tinyxml2.h>

namespace {

// Leaves out untouched and returns false only when the attribute is missing. Text that is not a
// number still counts as present, so it is left to the range checks: row="abc" becomes 0 and is
// refused as a bad layout, not as a missing attribute.
bool ReadInt(const tinyxml2::XMLElement* e, const char* name, int& out)
{
    const char* text = e->Attribute(name);
    if (!text)
        return false;
    out = LeadingInt(text);  // not a number reads as 0
    return true;
}

// x runs along rows and y along columns, and the values are grid lines, not cell indexes, so x2
// may equal rows. With 2 rows, x1=1 x2=2 is the second row, while x1=2 x2=3 is refused.
// Overlapping windows are not looked for.
bool RectFits(const SplitWndRect& r, int rows, int cols)
{
    return 0 <= r.x1 && r.x1 < r.x2 && r.x2 <= rows && 0 <= r.y1 && r.y1 < r.y2 && r.y2 <= cols;
}

// What the reader takes: rows and columns in range, every window inside, as many as counted.
bool IsLoadable(const SplitLayout& l)
{
    // These conditions repeat those of ReadSection and must change together with them, or Save
    // could write a file that Load refuses.
    if (l.rows < 1 || l.rows > kSplitMaxLines || l.cols < 1 || l.cols > kSplitMaxLines || l.count != l.rects.size())
        return false;
    for (const SplitWndRect& r : l.rects)
        if (!RectFits(r, l.rows, l.cols))
            return false;
    return true;
}

// Reads the Split elements of one section into table; 1, -401 or kBadLayout.
int ReadSection(const tinyxml2::XMLElement* section, SplitLayout* table)
{
    // An NID that does not occur leaves its entry as the caller filled it, and a repeated NID
    // overwrites the earlier one. On an error the entries already stored stay changed, so the
    // caller passes scratch tables.
    for (const tinyxml2::XMLElement* split = section->FirstChildElement("Split"); split;
         split = split->NextSiblingElement("Split"))
    {
        int nid = 0;
        SplitLayout layout;
        if (!ReadInt(split, "NID", nid) || !ReadInt(split, "row", layout.rows) || !ReadInt(split, "col", layout.cols)
            || !ReadInt(split, "count", layout.count))
            return -401;
        if (nid < 1 || nid > kSplitLayoutCount || layout.rows < 1 || layout.rows > kSplitMaxLines || layout.cols < 1
            || layout.cols > kSplitMaxLines)
            return XMLSplitInfo::kBadLayout;
        for (const tinyxml2::XMLElement* wnd = split->FirstChildElement("Wnd"); wnd;
             wnd = wnd->NextSiblingElement("Wnd"))
        {
            SplitWndRect r;
            if (!ReadInt(wnd, "x1", r.x1) || !ReadInt(wnd, "y1", r.y1) || !ReadInt(wnd, "x2", r.x2)
                || !ReadInt(wnd, "y2", r.y2))
                return -401;
            if (!RectFits(r, layout.rows, layout.cols))
                return XMLSplitInfo::kBadLayout;
            // Windows take their position from their order in the file; the ID attribute that
            // WriteSection adds is not read back.
            layout.rects.push_back(r);
        }
        // A count of 4 with three Wnd elements ends here, so a loaded layout's count can be used
        // as the size of rects.
        if (layout.count != layout.rects.size())
            return XMLSplitInfo::kBadLayout;
        // NID is 1-based: NID 1 fills table[0] and NID 10 fills table[9].
        table[nid - 1] = layout;
    }
    return 1;
}

void WriteSection(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* root, const char* name, const SplitLayout* table)
{
    tinyxml2::XMLElement* section = doc.NewElement(name);
    section->SetAttribute("count", kSplitLayoutCount);
    root->InsertEndChild(section);
    const QVector<SplitLayout> builtIn = CSplitConfig::BuiltInLayouts();
    for (int i = 0; i < kSplitLayoutCount; ++i)
    {
        // Nothing written may fail the reader: a layout it would refuse is written as built in.
        const SplitLayout& l = IsLoadable(table[i]) ? table[i] : builtIn[i];
        // Both branches above yield references to existing objects, so l is an alias and not a
        // copy. A different address therefore means that the built-in layout was chosen.
        if (&l != &table[i])
            qWarning("SplitInfo.xml: %s layout %d is not usable and is written as built in", name, i + 1);
        tinyxml2::XMLElement* split = doc.NewElement("Split");
        split->SetAttribute("NID", i + 1);
        split->SetAttribute("row", l.rows);
        split->SetAttribute("col", l.cols);
        split->SetAttribute("count", l.count);
        section->InsertEndChild(split);
        for (int w = 0; w < l.count && w < l.rects.size(); ++w)
        {
            tinyxml2::XMLElement* wnd = doc.NewElement("Wnd");
            wnd->SetAttribute("ID", w);
            wnd->SetAttribute("x1", l.rects[w].x1);
            wnd->SetAttribute("y1", l.rects[w].y1);
            wnd->SetAttribute("x2", l.rects[w].x2);
            wnd->SetAttribute("y2", l.rects[w].y2);
            split->InsertEndChild(wnd);
        }
    }
}

// Returns 1 only when both sections were read. The normal table may already be filled when the
// custom section fails, so neither may be used on any other result.
int ReadDocument(const QString& path, SplitLayout* normal, SplitLayout* custom)
{
    tinyxml2::XMLDocument doc;
    if (path.isEmpty() || doc.LoadFile(QFile::encodeName(path).constData()) != tinyxml2::XML_SUCCESS)
        return 0;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("SplitInfo");
    if (!root)
        return -201;
    const tinyxml2::XMLElement* normalSection = root->FirstChildElement("NormalSplit");
    if (!normalSection)
        return 0;
    const int n = ReadSection(normalSection, normal);
    if (n != 1)
        return n;
    const tinyxml2::XMLElement* customSection = root->FirstChildElement("CustoSplit");
    if (!customSection)
        return 0;
    return ReadSection(customSection, custom);
}

// A broken file that could not be moved aside: nothing may be written over it.
QString& BlockedPath()
{
    // One path is remembered for the life of the process, set by Load and checked by Save.
    static QString path;
    return path;
}

}  // namespace

XMLSplitInfo::XMLSplitInfo(QObject* parent)
    : QObject(parent)
{
}

int XMLSplitInfo::Load()
{
    CSplitConfig* cfg = CSplitConfig::Instance();
    const QString path = cfg->m_strSplitFile;
    // A layout the file does not hold keeps what the table held, or takes the built-in one when
    // the table holds none (a new grid): no entry is left empty.
    const QVector<SplitLayout> builtIn = CSplitConfig::BuiltInLayouts();
    SplitLayout normal[kSplitLayoutCount];
    SplitLayout custom[kSplitLayoutCount];
    for (int i = 0; i < kSplitLayoutCount; ++i)
    {
        // The starting values are checked as well, so an empty or damaged table entry is not
        // carried over for an NID that the file leaves out.
        normal[i] = IsLoadable(cfg->m_NormalLayouts[i]) ? cfg->m_NormalLayouts[i] : builtIn[i];
        custom[i] = IsLoadable(cfg->m_CustomLayouts[i]) ? cfg->m_CustomLayouts[i] : builtIn[i];
    }
    const int result = ReadDocument(path, normal, custom);
    if (result == 1)
    {
        for (int i = 0; i < kSplitLayoutCount; ++i)
        {
            cfg->m_NormalLayouts[i] = normal[i];
            cfg->m_CustomLayouts[i] = custom[i];
        }
        return 1;
    }
    // Result 0 also covers a file that does not exist, which needs no warning and nothing moved;
    // only a file that is present goes further.
    if (!path.isEmpty() && QFile::exists(path))
    {
        qWarning("SplitInfo.xml cannot be used (result %d); built-in layouts are used", result);
        if (SetBrokenFileAside(path).isEmpty())
            BlockedPath() = path;
    }
    return result;
}

bool XMLSplitInfo::Save()
{
    CSplitConfig* cfg = CSplitConfig::Instance();
    // Without the settings folder the path would name the file system's root.
    if (cfg->m_strOrgPath.isEmpty())
    {
        qWarning("SplitInfo.xml is not written: the Organization folder is missing");
        return false;
    }
    // The block holds only while the file is still there. Once it has been removed there is
    // nothing left to protect, and saving works again.
    if (!BlockedPath().isEmpty() && BlockedPath() == cfg->m_strSplitFile && QFile::exists(cfg->m_strSplitFile))
    {
        qWarning("SplitInfo.xml is kept as it is (it could not be read nor moved aside)");
        return false;
    }
    tinyxml2::XMLDocument doc;
    // XML allows the declaration only at the very start of a document, so it goes in before the
    // root.
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"utf-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("SplitInfo");
    doc.InsertEndChild(root);
    // The section names must match those ReadDocument looks up, letter for letter, including
    // "CustoSplit"; otherwise the next Load finds a section missing and returns 0.
    WriteSection(doc, root, "NormalSplit", cfg->m_NormalLayouts);
    WriteSection(doc, root, "CustoSplit", cfg->m_CustomLayouts);
    if (!SaveXmlFile(doc, cfg->m_strSplitFile))
    {
        qWarning("SplitInfo.xml cannot be written: %s", qPrintable(cfg->m_strSplitFile));
        return false;
    }
    return true;
}
