#pragma once
// The owned lists of the XML stores are walked with a First/Next cursor kept beside the list;
// a cursor equal to the list's size stands at the end. These helpers keep that cursor right.

#include <cstddef>
#include <memory>
#include <vector>

// Puts the cursor on the first item; nullptr when the list is empty.
template <class T>
T* FirstItem(const std::vector<std::unique_ptr<T>>& items, size_t& cursor)
{
    cursor = 0;
    return items.empty() ? nullptr : items.front().get();
}

// Moves the cursor one item on; nullptr once it has passed the last item.
template <class T>
T* NextItem(const std::vector<std::unique_ptr<T>>& items, size_t& cursor)
{
    if (cursor >= items.size())
        return nullptr;
    ++cursor;
    return cursor < items.size() ? items[cursor].get() : nullptr;
}

// Appends an item the list takes over; a cursor at the end stays at the end.
template <class T>
T* AppendItem(std::vector<std::unique_ptr<T>>& items, size_t& cursor, T* item)
{
    const bool atEnd = cursor >= items.size();
    items.emplace_back(item);
    if (atEnd)
        cursor = items.size();
    return item;
}

// Removes the first item that matches; the cursor stays on the item it was on. False when no
// item matched.
template <class T, class Match>
bool RemoveItem(std::vector<std::unique_ptr<T>>& items, size_t& cursor, Match match)
{
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (match(*items[i]))
        {
            items.erase(items.begin() + static_cast<long>(i));
            if (cursor > i)
                --cursor;
            return true;
        }
    }
    return false;
}
