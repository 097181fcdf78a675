#pragma once
// The client's record of one stored device. The configuration store owns every stored
// record and keeps one reference for its device map; lookups hand out further counted
// references that holders give back with Release on any thread. A record taken out of the
// store lives until its last holder releases it. A record built as a plain value (to hand
// to the store's add and modify operations) is never counted.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/PasswordCipher.h"

class QTreeWidgetItem;

// The most video channels (or alarm inputs, outputs, extra channels) one device can have here.
// The widest count a maker's adapter fills is Hik's, one byte of analog and one of IP channels
// (at most 254 + 255); the others are smaller or carry no bound of their own. A count outside
// 0..kMaxDeviceChannels is refused where it enters (data.xml, the store's add and modify, a
// login), and pages build items only from the bounded counts below.
constexpr int32_t kMaxDeviceChannels = 512;

class CDeviceRecord
{
public:
    CDeviceRecord();
    // Copies every field, the count's current value included (a copy is a plain value).
    CDeviceRecord(const CDeviceRecord &other);
    // Same as Assign: the count of this record is kept.
    CDeviceRecord &operator=(const CDeviceRecord &other);

    // Every field zero: empty texts, null TreeItem, counts 0.
    void Clear();
    // Copies every field of the value except RefCount, which keeps its value.
    void Assign(CDeviceRecord value);
    // As Assign, but the login handles and Status (the login module's) keep their values too.
    void AssignKeepingLogin(const CDeviceRecord &value);
    // Adds one reference; returns the new count.
    int32_t AddRef();
    // Removes one reference; returns the new count. The thread whose decrement reaches 0
    // frees the record (it must have been made with new): the caller must not touch it
    // after its own Release.
    int32_t Release();

    // Search predicates of the store: a null record never matches; only the first 32
    // characters of the searched text take part.
    static bool MatchesCloudId(const CDeviceRecord *record, const char *cloudId);
    static bool MatchesMac(const CDeviceRecord *record, const char *mac);

    // The texts of a stored record may be rewritten while other threads read them (the login
    // module writes the DDNS answer into Adress): they are read and written under this one
    // lock, which guards nothing else and is never held while another lock is taken.
    static std::mutex &TextLock();
    std::string AdressText() const;
    std::string DevNameText() const;
    // A count as pages build items from it: 0 when it lies outside 0..kMaxDeviceChannels.
    static int BoundedCount(int32_t count) { return count >= 0 && count <= kMaxDeviceChannels ? count : 0; }
    int VideoChannels() const { return BoundedCount(TotalChannel); }
    int AlarmInputs() const { return BoundedCount(AlarmChannel); }
    int AlarmOutputs() const { return BoundedCount(AlarmOutChannel); }
    // Channels a live window can open: the device's own and its extra ones (0 until known).
    int LiveChannelCount() const { return VideoChannels() + BoundedCount(ExtraChannel); }
    // Refuses every channel count outside 0..kMaxDeviceChannels: it takes the value of `kept`
    // (a count the record had before, itself in bounds) or 0. Gives back the counts refused, as
    // "TotalChannel=2147483647 AlarmChannel=-1", empty when every count was in bounds.
    std::string RefuseImpossibleCounts(const CDeviceRecord *kept = nullptr);
    // Writes Adress from text (at most size bytes, cut to the field, zero-filled).
    void SetAdress(const char *text, size_t size);

    int32_t ID;                 // device id; 0 until stored
    char DevName[64];
    char Adress[256];           // IP, host name, cloud id or last DDNS answer, by bIp
    char UserName[64];
    // Stored (enciphered) form, never deciphered by the store; room for the longest stored form
    // the cipher gives back whole, and its terminator.
    char PassWord[kMaxStoredPasswordDigits + 1];
    char MAC[40];
    int32_t TotalChannel;
    int32_t AlarmChannel;
    int32_t AlarmOutChannel;
    int32_t AudioChannel;
    int32_t DigitChannel;
    int32_t LoginWord5;
    int32_t ExtraChannel;
    int32_t LoginWord11;
    // Written by the login module, read on other threads.
    std::atomic<int32_t> LoginHandle;
    std::atomic<int32_t> LoginHandle2;
    int32_t Port;
    int32_t OrgID;
    QTreeWidgetItem *TreeItem;  // not owned
    int32_t DevType;
    int32_t DevFac;             // adapter kind
    int32_t bIp;                // address mode: 0 IP, 1 host name, 2 DDNS, 3 cloud id, ...
    uint8_t CloudOnline;
    int32_t ConnectMode;
    std::atomic<int32_t> RefCount;
    int32_t VideoWidth;
    int32_t VideoHeight;
    std::atomic<int32_t> Status;  // written by the login module, read on other threads
    bool FirstPlay;
    int32_t NetMode;

private:
    void CopyFieldsFrom(const CDeviceRecord &other, bool loginFields = true);
};

// One counted reference of a record taken from the store, given back on every path.
struct CDeviceRecordRef
{
    explicit CDeviceRecordRef(CDeviceRecord *r) : rec(r) {}
    ~CDeviceRecordRef()
    {
        if (rec)
            rec->Release();
    }
    CDeviceRecordRef(const CDeviceRecordRef &) = delete;
    CDeviceRecordRef &operator=(const CDeviceRecordRef &) = delete;
    CDeviceRecord *operator->() const { return rec; }
    explicit operator bool() const { return rec != nullptr; }
    CDeviceRecord *rec;
};
