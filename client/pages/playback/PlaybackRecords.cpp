/*
 * Copies results out of the shared store into a value the caller owns, and registers the types
 * that queued signals carry. Count stays 0 when the store reports no result.
 */
#include "pages/playback/PlaybackRecords.h"

PlaybackRecords PlaybackRecords::FromStore(int32_t queryId)
{
    PlaybackRecords out;
    KX_Record_Result_Info header{};
    // Success is 0 here, while CopyRecordResult below reports it as non-zero.
    if (CRecordQueryStore::GetInstance()->CopyQueryResult(queryId, &header, &out.Entries) == 0)
        out.Count = static_cast<int32_t>(out.Entries.size());
    return out;
}

PlaybackRecords PlaybackRecords::FindInStore(int32_t deviceId, int32_t channel)
{
    PlaybackRecords out;
    KX_Record_Result_Info header{};
    if (CRecordQueryStore::GetInstance()->CopyRecordResult(deviceId, channel, &header, &out.Entries))
        out.Count = static_cast<int32_t>(out.Entries.size());
    return out;
}

void RegisterPlaybackTypes()
{
    // The static initialiser runs once, even with concurrent callers.
    static const bool once = [] {
        qRegisterMetaType<PlaybackRecords>("PlaybackRecords");
        qRegisterMetaType<Series_Play_Info_t>("Series_Play_Info_t");
        return true;
    }();
    (void)once;
}
