#pragma once
// Handle tables of the device library stand-ins: entries are taken out under the library's lock
// and their workers stopped after it is released, as a worker's last callback may need the lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace devsim {

// The next handle of a counter that counts from `first` and starts there again once it would
// leave the positive range.
inline int32_t NextHandle(int32_t& counter, int32_t first)
{
    const int32_t h = counter;
    counter = counter == INT32_MAX ? first : counter + 1;
    return h;
}

// The entry of a handle (null when there is none), looked up under the library's lock.
template <class Map>
typename Map::mapped_type FindEntry(std::mutex& lock, const Map& table, const typename Map::key_type& key)
{
    std::lock_guard<std::mutex> hold(lock);
    auto it = table.find(key);
    return it == table.end() ? typename Map::mapped_type() : it->second;
}

// Takes the entry of a handle out of its table when `accept(entry)` agrees; null otherwise.
template <class Map, class Accept>
typename Map::mapped_type TakeEntry(std::mutex& lock, Map& table, const typename Map::key_type& key, Accept accept)
{
    std::lock_guard<std::mutex> hold(lock);
    auto it = table.find(key);
    if (it == table.end() || !accept(it->second))
        return typename Map::mapped_type();
    auto entry = it->second;
    table.erase(it);
    return entry;
}

// Puts an entry into its table under the next handle of the counter, which the entry keeps in
// `field`; the handle.
template <class Map, class Entry>
int32_t AddEntry(std::mutex& lock, Map& table, int32_t& counter, int32_t first, const std::shared_ptr<Entry>& entry,
                 int32_t Entry::*field)
{
    std::lock_guard<std::mutex> hold(lock);
    const int32_t h = NextHandle(counter, first);
    (*entry).*field = h;
    table[h] = entry;
    return h;
}

// Every entry of a handle table, which is left empty.
template <class Map>
std::vector<typename Map::mapped_type> TakeAll(Map& table)
{
    std::vector<typename Map::mapped_type> out;
    out.reserve(table.size());
    for (auto& entry : table)
        out.push_back(entry.second);
    table.clear();
    return out;
}

// The entries that belong to one login, removed from the table.
template <class Map, class Login>
std::vector<typename Map::mapped_type> TakeOfLogin(Map& table, const Login& login)
{
    std::vector<typename Map::mapped_type> out;
    for (auto it = table.begin(); it != table.end();) {
        if (it->second->login == login) {
            out.push_back(it->second);
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

// Returns once no block of a login's streams is being delivered (a stream holds its `cbMutex`
// while it delivers and looks at its login's state under it), so a report of a dropped
// connection made after this call is followed by no block.
template <class Map, class Login>
void AwaitDeliveries(std::mutex& lock, const Map& table, const Login& login)
{
    std::vector<typename Map::mapped_type> of;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (auto& entry : table)
            if (entry.second->login == login)
                of.push_back(entry.second);
    }
    for (auto& e : of)
        std::lock_guard<decltype(e->cbMutex)> delivered(e->cbMutex);
}

template <class Vec>
void StopWorkers(const Vec& entries)
{
    for (auto& e : entries)
        e->worker.Stop();
}

}  // namespace devsim
