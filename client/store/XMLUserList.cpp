/*
 * Holds user names in a map ordered by id and converts it from and to XML. Load and Save wrap
 * ParseDocument and BuildDocument, while the other calls work on memory alone, so changes last
 * only once Save is called. First and Next walk the map with one cursor kept in the object, and
 * the calls that remove or replace entries move it so that it stays valid. The class takes no
 * lock.
 */
#include "store/XMLUserList.h"

#include "store/StoreXmlFile.h"

#include <QString>

#include <tinyxml2.h>

#include <cstring>
#include <limits>

using namespace tinyxml2;

namespace {

// Copies a name into the 256-byte field; a longer name is cut at a character boundary.
void CopyName(char (&dst)[256], const char* src)
{
    // Zeroing the whole field supplies the terminator for whatever length is copied below.
    std::memset(dst, 0, sizeof dst);
    size_t n = std::strlen(src);
    if (n > sizeof dst - 1)
    {
        // With 254 ASCII bytes and then a two-byte character, n starts at 255, where src holds the
        // character's second byte. It steps back to 254 and the whole character is dropped.
        n = sizeof dst - 1;
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            --n;   // do not split a UTF-8 sequence
    }
    std::memcpy(dst, src, n);
}

}  // namespace

UserListEntry::UserListEntry()
{
    // Works only while the struct holds plain data; a member such as QString or a virtual method
    // would be destroyed by it.
    std::memset(this, 0, sizeof *this);
}

// Relies on m_entries being declared before m_cursor, so the map exists when end() is taken.
XMLUserList::XMLUserList() : m_cursor(m_entries.end()) {}

XMLUserList::~XMLUserList() = default;

int XMLUserList::Load(const char* path)
{
    if (path == nullptr)
        return -101;
    XMLDocument doc;
    if (LoadWholeXmlFile(doc, path) != XML_SUCCESS)
        return -102;
    // Cleared only after the file has loaded, but before it is parsed: a parsing error leaves the
    // entries read so far, not the old list.
    m_entries.clear();
    m_cursor = m_entries.end();
    return ParseDocument(doc);
}

int XMLUserList::Save(const char* path)
{
    if (path == nullptr)
        return -101;
    XMLDocument doc;
    BuildDocument(doc);
    return SaveXmlFile(doc, QString::fromUtf8(path)) ? 0 : -102;
}

// Without a GlobalID element the counter keeps its earlier value.
int XMLUserList::ParseDocument(XMLDocument& doc)
{
    XMLElement* root = doc.FirstChildElement("Userinfo");
    if (root == nullptr)
        return -201;
    if (XMLElement* g = root->FirstChildElement("GlobalID"))
    {
        const char* id = g->Attribute("ID");
        if (id == nullptr)
            return -401;
        m_globalId = LeadingInt(id);
    }
    for (XMLElement* u = root->FirstChildElement("User"); u; u = u->NextSiblingElement("User"))
    {
        const char* id = u->Attribute("UserID");
        if (id == nullptr)
            return -401;
        const char* name = u->Attribute("UserName");
        if (name == nullptr)
            return -402;
        UserListEntry e;
        CopyName(e.UserName, name);
        e.UserID = LeadingInt(id);
        // When a UserID occurs twice, the later element replaces the earlier one.
        m_entries[e.UserID] = e;
    }
    m_cursor = m_entries.end();
    return 0;
}

// Appends to doc, so it needs an empty document. Users come out in ascending id order, the order
// of the map.
int XMLUserList::BuildDocument(XMLDocument& doc)
{
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    XMLElement* root = doc.NewElement("Userinfo");
    doc.InsertEndChild(root);
    XMLElement* g = doc.NewElement("GlobalID");
    g->SetAttribute("ID", m_globalId);
    root->InsertEndChild(g);
    for (const auto& kv : m_entries)
    {
        XMLElement* u = doc.NewElement("User");
        u->SetAttribute("UserID", kv.second.UserID);
        u->SetAttribute("UserName", kv.second.UserName);
        root->InsertEndChild(u);
    }
    return 0;
}

bool XMLUserList::NameExists(const char* name) const
{
    if (name == nullptr)
        return false;
    // Compared as QString because ignoring case must also work for letters outside ASCII, which
    // take several bytes in UTF-8.
    const QString wanted = QString::fromUtf8(name);
    for (const auto& kv : m_entries)
    {
        if (QString::fromUtf8(kv.second.UserName).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// GlobalID is the id to hand out next: at 5 the entry gets 5 and the counter becomes 6. The id is
// also written into the caller's entry.
int XMLUserList::Add(UserListEntry& entry)
{
    entry.UserName[sizeof entry.UserName - 1] = '\0';
    if (NameExists(entry.UserName))
        return kNameTaken;
    // Ids run from 1; the last one is kept back so the counter never wraps past it.
    if (m_globalId < 1 || m_globalId == std::numeric_limits<int32_t>::max())
        return kNoIdLeft;
    if (m_entries.count(m_globalId) != 0)
        return kIdTaken;
    entry.UserID = m_globalId;
    m_entries[entry.UserID] = entry;
    ++m_globalId;
    return entry.UserID;
}

int XMLUserList::RemoveByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    {
        if (std::strcmp(it->second.UserName, name) == 0)
        {
            // Erasing invalidates iterators to that entry, so a cursor standing on it first moves
            // to the next one.
            if (m_cursor == it)
                ++m_cursor;
            m_entries.erase(it);
            return 0;
        }
    }
    return -1;
}

int XMLUserList::RemoveById(int id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return -1;
    if (m_cursor == it)
        ++m_cursor;
    m_entries.erase(it);
    return 0;
}

int XMLUserList::GetById(int id, UserListEntry& out) const
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return -1;
    out = it->second;
    return 0;
}

int XMLUserList::First(UserListEntry& out)
{
    m_cursor = m_entries.begin();
    if (m_cursor == m_entries.end())
        return -1;
    out = m_cursor->second;
    return 0;
}

// With erase set, removes the entry the cursor stands on, normally the one returned last, and then
// delivers its successor. A result of -1 can therefore still mean that the final entry was erased.
int XMLUserList::Next(UserListEntry& out, bool erase)
{
    if (m_cursor == m_entries.end())
        return -1;
    if (erase)
        m_cursor = m_entries.erase(m_cursor);
    else
        ++m_cursor;
    if (m_cursor == m_entries.end())
        return -1;
    out = m_cursor->second;
    return 0;
}

int XMLUserList::Clear()
{
    // The counter is left alone, so ids already given out are not used again.
    m_entries.clear();
    m_cursor = m_entries.end();
    return 0;
}

int XMLUserList::CopyFrom(const XMLUserList& other)
{
    if (&other == this)
        return 0;
    m_entries = other.m_entries;
    m_globalId = other.m_globalId;
    // An iterator belongs to its own map, so the other list's cursor cannot be copied; First has
    // to be called before Next.
    m_cursor = m_entries.end();
    return 0;
}

// The caller owns the copy. It goes through CopyFrom because the implicit copy constructor would
// leave the cursor pointing into this list's map.
XMLUserList* XMLUserList::Clone() const
{
    auto* copy = new XMLUserList;
    copy->CopyFrom(*this);
    return copy;
}
