#pragma once
// The process-wide place where the playback page and the playback module leave record-search
// conditions, search results and playback requests for each other; messages between them carry
// only the ids. Every operation takes the mutex of the map it touches for its whole run; no
// operation takes two mutexes.

#include "adapters/common/ZelkApi.h"
#include "logic/RecordResult.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

// A file-playback request, stored under its request id.
struct Series_Play_Info_t {
    int32_t Unused0 = 0;
    int32_t RequestId = 0;
    int32_t DeviceId = 0;
    int32_t Channel = 0;
    int32_t WindowIndex = 0;     // playback window 0 to 8: decode channel 75 + index
    int32_t Unused5 = 0;
    void* Wnd = nullptr;         // the playback window object
    uintptr_t Hwnd = 0;          // its native window id
    int32_t CurrentIndex = 0;    // entry to play or download
    int32_t KindWord = 0;        // player kind that opened a local file (SetFilePlayHandle)
    std::vector<KX_Record_File_Info> Entries;
    uint8_t PictureFlag = 0;     // the entry is a picture: show it after its download
    uint8_t Flag2 = 0;
};

// A time-playback request, stored under its request id. Times are seconds since 1970.
struct Time_Play_Info_t {
    int32_t RequestId;
    int32_t SpanStart;
    int32_t PlayFrom;            // where playback begins and where a seek goes
    int32_t SpanEnd;
    int32_t DeviceId;
    int32_t Channel;
    int32_t WindowIndex;
    void* Wnd;
    uintptr_t Hwnd;
    int32_t Reserved[3];
};

class CRecordQueryStore {
public:
    static CRecordQueryStore* GetInstance();

    // 0 main stream, 1 sub stream (the page's stream selector).
    int32_t GetStreamType();
    void SetStreamType(int32_t type);

    int SetQueryCond(int32_t queryId, const KX_Record_Query_Info& cond);
    int GetQueryCond(int32_t queryId, KX_Record_Query_Info* out);
    int UpdateQueryCond(int32_t queryId, int32_t startTime);
    int RemoveQueryCond(int32_t queryId);

    // The header is stored as given; from then on the store owns its entry array (new[]).
    // An overwritten header's array is not freed: callers remove the old result first.
    int SetQueryResult(int32_t queryId, const KX_Record_Result_Info& result);
    // Copies the header; the array stays the store's and may be freed by a later remove.
    int GetQueryResult(int32_t queryId, KX_Record_Result_Info* out);
    int RemoveQueryResult(int32_t queryId);
    // The header and a copy of its entries, taken under the lock (for the page's signals).
    int CopyQueryResult(int32_t queryId, KX_Record_Result_Info* header, std::vector<KX_Record_File_Info>* entries);
    // One search answer merged under one lock: existing entries followed by the new ones (batch
    // count = count); with no result yet the new entries, or an empty result when there are none.
    void MergeQueryResult(int32_t queryId, const KX_Record_File_Info* entries, int32_t count);

    int SetFilePlay(int32_t requestId, const Series_Play_Info_t& request);
    int RemoveFilePlay(int32_t requestId);
    // A copy of the stored request taken under the lock (the page may remove it at any time).
    bool FindFilePlay(int32_t requestId, Series_Play_Info_t* out);
    int SetFilePlayHandle(int32_t requestId, int32_t value);

    int SetTimePlay(int32_t requestId, const Time_Play_Info_t& request);
    int RemoveTimePlay(int32_t requestId);
    bool FindTimePlay(int32_t requestId, Time_Play_Info_t* out);

    // True when some result with at least one entry starts with an entry of this device and
    // channel (the channel compared as the entry's byte); results walked in ascending id.
    bool ContainsRecord(int32_t deviceId, int32_t channel);
    bool FindRecordResult(int32_t deviceId, int32_t channel, KX_Record_Result_Info* out);
    // The same result with a copy of its entries, taken under the lock.
    bool CopyRecordResult(int32_t deviceId, int32_t channel, KX_Record_Result_Info* header,
                          std::vector<KX_Record_File_Info>* entries);

    CRecordQueryStore() = default;
    ~CRecordQueryStore();
    CRecordQueryStore(const CRecordQueryStore&) = delete;
    CRecordQueryStore& operator=(const CRecordQueryStore&) = delete;

private:
    const KX_Record_Result_Info* FirstMatchLocked(int32_t deviceId, int32_t channel) const;

    std::mutex m_streamLock;
    int32_t m_streamType = 0;

    std::mutex m_queryLock;  // conditions and results
    std::map<int32_t, KX_Record_Query_Info> m_conds;
    std::map<int32_t, KX_Record_Result_Info> m_results;

    std::mutex m_fileLock;
    std::map<int32_t, Series_Play_Info_t> m_filePlays;

    std::mutex m_timeLock;
    std::map<int32_t, Time_Play_Info_t> m_timePlays;
};
