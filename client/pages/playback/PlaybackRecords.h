#pragma once
// A search result handed between the search panels, the page and the results dialog. It owns its
// entries: the store's array may be freed by the next search while rows still show them.

#include <QMetaType>

#include <cstdint>
#include <vector>

#include "adapters/common/ZelkApi.h"
#include "logic/RecordQueryStore.h"
#include "logic/RecordResult.h"

struct PlaybackRecords
{
    int32_t Count = 0;  // total found
    std::vector<KX_Record_File_Info> Entries;

    int Size() const { return static_cast<int>(Entries.size()); }
    bool Empty() const { return Entries.empty(); }

    // A copy of the store's result under queryId, taken under the store's lock; empty when none.
    static PlaybackRecords FromStore(int32_t queryId);
    // A copy of the first stored result whose first entry is of this device and channel.
    static PlaybackRecords FindInStore(int32_t deviceId, int32_t channel);
};

Q_DECLARE_METATYPE(PlaybackRecords)
Q_DECLARE_METATYPE(Series_Play_Info_t)

// Registers the queued types of the playback page (idempotent).
void RegisterPlaybackTypes();
