/*
 * Keeps an ordered list of distinct paths and turns it into XML and back. Load and Save handle the
 * file and leave the format to ParseDocument and BuildDocument; parsed paths go through Add, so
 * repeats in a file collapse into one entry. First and Next walk the list with one shared cursor,
 * which Remove and Clear adjust, so a walk starts with First and two walks cannot overlap.
 */
#include "store/XMLDrivesInfo.h"

#include "store/StoreXmlFile.h"

#include <tinyxml2.h>

using namespace tinyxml2;

XMLDrivesInfo::XMLDrivesInfo() = default;

XMLDrivesInfo::~XMLDrivesInfo()
{
    Clear();
}

int XMLDrivesInfo::Load(const char* path)
{
    if (path == nullptr)
        return -101;
    XMLDocument doc;
    if (LoadWholeXmlFile(doc, path) != XML_SUCCESS)
        return -102;
    // ParseDocument adds to the list without emptying it, so the old paths go here, after the last
    // point where a failed read can still keep them.
    Clear();
    return ParseDocument(doc);
}

int XMLDrivesInfo::Save(const char* path)
{
    if (path == nullptr)
        return -101;
    XMLDocument doc;
    BuildDocument(doc);
    return SaveXmlFile(doc, QString::fromUtf8(path)) ? 0 : -102;
}

int XMLDrivesInfo::ParseDocument(XMLDocument& doc)
{
    XMLElement* root = doc.FirstChildElement("DrivesInfo");
    if (root == nullptr)
        return -201;
    for (XMLElement* d = root->FirstChildElement("Drive"); d; d = d->NextSiblingElement("Drive"))
    {
        const char* p = d->Attribute("FilePath");
        if (p == nullptr)
            return -202;
        Add(QString::fromUtf8(p));
    }
    return 0;
}

int XMLDrivesInfo::BuildDocument(XMLDocument& doc)
{
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    XMLElement* root = doc.NewElement("DrivesInfo");
    doc.InsertEndChild(root);
    for (const QString& p : m_paths)
    {
        XMLElement* d = doc.NewElement("Drive");
        d->SetAttribute("FilePath", p.toUtf8().constData());
        root->InsertEndChild(d);
    }
    return 0;
}

bool XMLDrivesInfo::Contains(const QString& path) const
{
    return m_paths.contains(path);
}

bool XMLDrivesInfo::Add(const QString& path)
{
    if (Contains(path))
        return false;
    m_paths.append(path);
    return true;
}

void XMLDrivesInfo::Remove(const QString& path)
{
    const int i = m_paths.indexOf(path);
    if (i < 0)
        return;
    m_paths.removeAt(i);
    // With A, B, C and the cursor on C (2), removing A moves C to 1 and the cursor follows.
    if (m_cursor > i)
        --m_cursor;   // stay on the same path
}

void XMLDrivesInfo::Clear()
{
    m_paths.clear();
    m_cursor = 0;
}

int XMLDrivesInfo::First(QString& out)
{
    m_cursor = 0;
    if (m_paths.isEmpty())
        return -1;
    out = m_paths.first();
    return 0;
}

int XMLDrivesInfo::Next(QString& out)
{
    if (m_cursor >= m_paths.size())
        return -1;
    ++m_cursor;
    if (m_cursor >= m_paths.size())
        return -1;
    out = m_paths.at(m_cursor);
    return 0;
}
