#pragma once
// A list of user names with numeric ids, kept as userlist.xml. The configuration store only
// loads it; the file keeps being read the same way.
//
//   <Userinfo><GlobalID ID="n"/><User UserID="1" UserName="..."/>...</Userinfo>

#include <cstdint>
#include <map>

namespace tinyxml2 {
class XMLDocument;
}

struct UserListEntry
{
    char UserName[256];   // zero-terminated, at most 255 bytes
    int32_t UserID;
    UserListEntry();
};
static_assert(sizeof(UserListEntry) == 260, "UserListEntry is a 256-byte name and an id");

class XMLUserList
{
public:
    XMLUserList();
    virtual ~XMLUserList();

    // 0; -101 null path; -102 not loaded (the list keeps its content); else the reading's code.
    int Load(const char* path);
    // 0; -101 null path; -102 not written (written through a temporary file, so the old file
    // stays whole).
    int Save(const char* path);
    // 0; -201 no root "Userinfo"; -401 "GlobalID" without "ID" or "User" without "UserID";
    // -402 "User" without "UserName". Entries read before an error stay.
    int ParseDocument(tinyxml2::XMLDocument& doc);
    int BuildDocument(tinyxml2::XMLDocument& doc);

    bool NameExists(const char* name) const;   // ignoring case
    // Add's refusals; nothing is stored and GlobalID stays.
    static const int kNameTaken = -1;   // the name exists (ignoring case)
    static const int kNoIdLeft = -2;    // GlobalID is not an id that a next one can follow
    static const int kIdTaken = -3;     // GlobalID names a stored entry (a file behind its ids)
    int Add(UserListEntry& entry);      // the new id, or one of the refusals
    int RemoveByName(const char* name);        // exact comparison; 0 or -1
    int RemoveById(int id);
    int GetById(int id, UserListEntry& out) const;
    int First(UserListEntry& out);
    int Next(UserListEntry& out, bool erase);
    int Clear();
    int CopyFrom(const XMLUserList& other);
    XMLUserList* Clone() const;

    int GlobalID() const { return m_globalId; }
    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    std::map<int, UserListEntry> m_entries;
    std::map<int, UserListEntry>::iterator m_cursor;
    int32_t m_globalId = 1;
};
