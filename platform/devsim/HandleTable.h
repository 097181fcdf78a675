#pragma once
// Handle tables of the device library stand-ins: entries are taken out under the library's lock
// and their workers stopped after it is released, as a worker's last callback may need the lock.

#include <vector>

namespace devsim {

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

template <class Vec>
void StopWorkers(const Vec& entries)
{
    for (auto& e : entries)
        e->worker.Stop();
}

}  // namespace devsim
