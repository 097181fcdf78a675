/*
 * Keeps search conditions, search results and playback requests in maps keyed by integer ids and
 * hands callers copies of what is stored. Results need the most care, because a copied header
 * still points at the entry array the store owns. MergeQueryResult replaces that array with a
 * larger one as answers arrive, RemoveQueryResult frees it, and the two Copy methods duplicate the
 * entries for callers that need them longer. Lookups by device and channel share one helper that
 * runs under the caller's lock.
 */
#include "logic/RecordQueryStore.h"

#include <algorithm>
#include <cstring>

CRecordQueryStore* CRecordQueryStore::GetInstance()
{
    // C++11 runs this initialisation once even when several threads make the first call together.
    // The object is never deleted, so threads still running at process exit can go on using its
    // maps.
    static CRecordQueryStore* s_instance = new CRecordQueryStore();  // kept until the process ends
    return s_instance;
}

CRecordQueryStore::~CRecordQueryStore()
{
    // Takes no lock, so no other thread may still be using the store. delete[] requires arrays
    // that came from new[], as those built by MergeQueryResult do.
    for (auto& e : m_results)
        delete[] e.second.Entries;
}

int32_t CRecordQueryStore::GetStreamType()
{
    std::lock_guard<std::mutex> lock(m_streamLock);
    return m_streamType;
}

void CRecordQueryStore::SetStreamType(int32_t type)
{
    std::lock_guard<std::mutex> lock(m_streamLock);
    m_streamType = type;
}

int CRecordQueryStore::SetQueryCond(int32_t queryId, const KX_Record_Query_Info& cond)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    m_conds[queryId] = cond;
    return 0;
}

int CRecordQueryStore::GetQueryCond(int32_t queryId, KX_Record_Query_Info* out)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    auto it = m_conds.find(queryId);
    // A null out gives the same -1 as an unknown id.
    if (it == m_conds.end() || !out)
        return -1;
    *out = it->second;
    return 0;
}

int CRecordQueryStore::UpdateQueryCond(int32_t queryId, int32_t startTime)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    auto it = m_conds.find(queryId);
    if (it == m_conds.end())
        return -1;
    // Changes the stored condition in place and leaves its other fields alone; an unknown id is
    // not created.
    it->second.StartTime = startTime;
    return 0;
}

int CRecordQueryStore::RemoveQueryCond(int32_t queryId)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    // Erasing an absent id does nothing, so the result is 0 either way, unlike RemoveQueryResult.
    m_conds.erase(queryId);
    return 0;
}

int CRecordQueryStore::SetQueryResult(int32_t queryId, const KX_Record_Result_Info& result)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    m_results[queryId] = result;
    return 0;
}

int CRecordQueryStore::GetQueryResult(int32_t queryId, KX_Record_Result_Info* out)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    auto it = m_results.find(queryId);
    if (it == m_results.end() || !out)
        return -1;
    *out = it->second;
    return 0;
}

int CRecordQueryStore::RemoveQueryResult(int32_t queryId)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    auto it = m_results.find(queryId);
    if (it == m_results.end())
        return -1;
    // Must come before the erase, which drops the store's pointer to the array. Headers copied out
    // earlier hold a dangling Entries from here on.
    delete[] it->second.Entries;
    m_results.erase(it);
    return 0;
}

int CRecordQueryStore::CopyQueryResult(int32_t queryId, KX_Record_Result_Info* header,
                                       std::vector<KX_Record_File_Info>* entries)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    auto it = m_results.find(queryId);
    if (it == m_results.end())
        return -1;
    if (header)
        *header = it->second;
    if (entries) {
        // Cleared first, so a result without entries leaves an empty vector and not the caller's
        // old content.
        entries->clear();
        if (it->second.Entries && it->second.Count > 0)
            entries->assign(it->second.Entries, it->second.Entries + it->second.Count);
    }
    return 0;
}

void CRecordQueryStore::MergeQueryResult(int32_t queryId, const KX_Record_File_Info* entries, int32_t count)
{
    // Bad input counts as an empty batch and does not return early: stored entries stay,
    // BatchCount becomes 0, and an unknown id still gets an empty result.
    if (!entries || count < 0)
        count = 0;
    std::lock_guard<std::mutex> lock(m_queryLock);
    KX_Record_Result_Info merged;
    // Leaves Entries null when the total is 0, which the readers test for.
    std::memset(&merged, 0, sizeof merged);
    auto it = m_results.find(queryId);
    // With 3 entries stored and 2 arriving, old is 3 and total 5; the new ones land at indexes 3
    // and 4, Count becomes 5 and BatchCount 2.
    const int32_t old = (it != m_results.end() && it->second.Entries) ? std::max(it->second.Count, 0) : 0;
    const int32_t total = old + count;
    if (total > 0) {
        merged.Entries = new KX_Record_File_Info[static_cast<size_t>(total)];
        if (old > 0)
            std::memcpy(merged.Entries, it->second.Entries, sizeof(KX_Record_File_Info) * static_cast<size_t>(old));
        if (count > 0)
            std::memcpy(merged.Entries + old, entries, sizeof(KX_Record_File_Info) * static_cast<size_t>(count));
    }
    merged.Count = total;
    merged.BatchCount = count;
    if (it != m_results.end()) {
        // Freed only now, since the copy above read from this array.
        delete[] it->second.Entries;
        it->second = merged;
    } else {
        m_results[queryId] = merged;
    }
}

int CRecordQueryStore::SetFilePlay(int32_t requestId, const Series_Play_Info_t& request)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    m_filePlays[requestId] = request;
    return 0;
}

int CRecordQueryStore::RemoveFilePlay(int32_t requestId)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    // erase returns the number of elements removed, 1 or 0 for a map, which becomes 0 or -1.
    return m_filePlays.erase(requestId) ? 0 : -1;
}

bool CRecordQueryStore::FindFilePlay(int32_t requestId, Series_Play_Info_t* out)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    auto it = m_filePlays.find(requestId);
    if (it == m_filePlays.end())
        return false;
    // With a null out the call is a plain existence test.
    if (out)
        *out = it->second;
    return true;
}

int CRecordQueryStore::SetFilePlayHandle(int32_t requestId, int32_t value)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    auto it = m_filePlays.find(requestId);
    if (it == m_filePlays.end())
        return -1;
    // Alters only the stored request; copies handed out earlier by FindFilePlay keep their old
    // value.
    it->second.KindWord = value;
    return 0;
}

int CRecordQueryStore::SetTimePlay(int32_t requestId, const Time_Play_Info_t& request)
{
    std::lock_guard<std::mutex> lock(m_timeLock);
    m_timePlays[requestId] = request;
    return 0;
}

int CRecordQueryStore::RemoveTimePlay(int32_t requestId)
{
    std::lock_guard<std::mutex> lock(m_timeLock);
    return m_timePlays.erase(requestId) ? 0 : -1;
}

bool CRecordQueryStore::FindTimePlay(int32_t requestId, Time_Play_Info_t* out)
{
    std::lock_guard<std::mutex> lock(m_timeLock);
    auto it = m_timePlays.find(requestId);
    if (it == m_timePlays.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

// The caller must hold m_queryLock and use the returned pointer only while holding it, because a
// merge or remove can change or destroy the result. Locking here would deadlock, as std::mutex is
// not recursive.
const KX_Record_Result_Info* CRecordQueryStore::FirstMatchLocked(int32_t deviceId, int32_t channel) const
{
    for (const auto& e : m_results) {
        const KX_Record_Result_Info& r = e.second;
        if (r.Count < 1 || !r.Entries)
            continue;
        // Only the first entry is compared, so it stands for the whole result. The cast keeps the
        // low 8 bits: channel 259 matches an entry with channel 3.
        if (r.Entries[0].DeviceId == deviceId && r.Entries[0].Channel == static_cast<uint8_t>(channel))
            return &r;
    }
    return nullptr;
}

bool CRecordQueryStore::ContainsRecord(int32_t deviceId, int32_t channel)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    return FirstMatchLocked(deviceId, channel) != nullptr;
}

bool CRecordQueryStore::FindRecordResult(int32_t deviceId, int32_t channel, KX_Record_Result_Info* out)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    const KX_Record_Result_Info* r = FirstMatchLocked(deviceId, channel);
    if (!r)
        return false;
    // Copies the header alone; Entries still refers to the store's array.
    if (out)
        *out = *r;
    return true;
}

bool CRecordQueryStore::CopyRecordResult(int32_t deviceId, int32_t channel, KX_Record_Result_Info* header,
                                         std::vector<KX_Record_File_Info>* entries)
{
    std::lock_guard<std::mutex> lock(m_queryLock);
    const KX_Record_Result_Info* r = FirstMatchLocked(deviceId, channel);
    if (!r)
        return false;
    if (header)
        *header = *r;
    if (entries) {
        entries->clear();
        // FirstMatchLocked has already skipped results with no entries, so a match passes this
        // test.
        if (r->Entries && r->Count > 0)
            entries->assign(r->Entries, r->Entries + r->Count);
    }
    return true;
}
