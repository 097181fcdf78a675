/*
 * Keeps pointers in one mutex-guarded map under non-zero 32-bit tokens. Take, Release and Destroy
 * erase the entry under the lock, so of several callers ending the same token only one succeeds.
 * The stored deleter runs in Destroy alone.
 */
#include "core/PtrToken.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Entry
{
    void* ptr;
    PtrToken::Deleter deleter;
};

struct Table
{
    std::mutex mutex;
    std::unordered_map<uint32_t, Entry> map;
    // Last token handed out: the first is 1, and after 4294967295 the counter wraps past 0.
    uint32_t last = 0;
};

Table& TheTable()
{
    static Table* t = new Table;  // lives until exit: tokens may be used during static teardown
    return *t;
}

}  // namespace

uint32_t PtrToken::Register(void* p)
{
    return RegisterWithDeleter(p, nullptr);
}

uint32_t PtrToken::RegisterWithDeleter(void* p, Deleter deleter)
{
    if (!p)
        return 0;
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Next free non-zero value; after a wrap skip tokens still alive.
    do {
        ++t.last;
    } while (t.last == 0 || t.map.count(t.last) != 0);
    t.map.emplace(t.last, Entry{p, deleter});
    return t.last;
}

void* PtrToken::Lookup(uint32_t token)
{
    if (token == 0)
        return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.map.find(token);
    // The lock covers only the search. Nothing keeps the object alive after the return, so callers
    // must ensure that no other thread destroys it meanwhile.
    return it == t.map.end() ? nullptr : it->second.ptr;
}

bool PtrToken::Release(uint32_t token)
{
    return Take(token) != nullptr;
}

void* PtrToken::Take(uint32_t token)
{
    if (token == 0)
        return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.map.find(token);
    if (it == t.map.end())
        return nullptr;
    void* p = it->second.ptr;
    t.map.erase(it);
    return p;
}

bool PtrToken::Destroy(uint32_t token)
{
    if (token == 0)
        return false;
    Entry e{nullptr, nullptr};
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.map.find(token);
        if (it == t.map.end())
            return false;
        e = it->second;
        // Erased before the deleter runs, so a second Destroy of this token, even from the
        // object's destructor, returns false instead of deleting twice.
        t.map.erase(it);
    }
    // Outside the lock: a destructor may register or release tokens of its own.
    if (e.deleter)
        e.deleter(e.ptr);
    return true;
}

int PtrToken::Count()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return static_cast<int>(t.map.size());
}
