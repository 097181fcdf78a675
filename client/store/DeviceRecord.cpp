/*
 * Holds the copying, text access, count checking, reference counting and search matching of a
 * device record. Construction, assignment and copying all end in one field-by-field copy, which
 * leaves the reference count alone and can leave the login state alone too. The fixed-size texts
 * are filled and copied under a single process-wide mutex that is not recursive, so code already
 * holding it must not construct, copy or clear a record.
 */
#include "store/DeviceRecord.h"

#include <cstring>

CDeviceRecord::CDeviceRecord() : LoginHandle(0), LoginHandle2(0), RefCount(0), Status(0)
{
    Clear();
}

CDeviceRecord::CDeviceRecord(const CDeviceRecord &other)
    : LoginHandle(0), LoginHandle2(0), RefCount(other.RefCount.load()), Status(0)
{
    // The count was taken in the initializer list because this copy skips it.
    CopyFieldsFrom(other);
}

std::mutex &CDeviceRecord::TextLock()
{
    // Built on the first call, which C++ makes thread-safe, so records created during static
    // initialization can use it.
    static std::mutex lock;
    return lock;
}

std::string CDeviceRecord::AdressText() const
{
    std::lock_guard<std::mutex> lock(TextLock());
    return std::string(Adress, strnlen(Adress, sizeof Adress));
}

std::string CDeviceRecord::DevNameText() const
{
    std::lock_guard<std::mutex> lock(TextLock());
    return std::string(DevName, strnlen(DevName, sizeof DevName));
}

void CDeviceRecord::SetAdress(const char *text, size_t size)
{
    // Leaves room for the terminator: a size of 300 is cut to 255, a size of 10 stays 10. Null
    // text gives 0 and so an empty address.
    const size_t n = text ? strnlen(text, size < sizeof Adress - 1 ? size : sizeof Adress - 1) : 0;
    std::lock_guard<std::mutex> lock(TextLock());
    std::memset(Adress, 0, sizeof Adress);
    if (n)
        std::memcpy(Adress, text, n);
}

std::string CDeviceRecord::RefuseImpossibleCounts(const CDeviceRecord *kept)
{
    std::string refused;
    // Takes a pointer to member so that one test serves each count, reading the new value here and
    // the fallback from the same field of kept.
    auto check = [&](const char *name, int32_t CDeviceRecord::*field) {
        const int32_t value = this->*field;
        if (value >= 0 && value <= kMaxDeviceChannels)
            return;
        if (!refused.empty())
            refused += ' ';
        refused += name;
        refused += '=';
        refused += std::to_string(value);
        // With kept holding 16, a TotalChannel of 600 becomes 16 and is reported as
        // "TotalChannel=600"; without kept it becomes 0.
        this->*field = kept ? BoundedCount(kept->*field) : 0;
    };
    check("TotalChannel", &CDeviceRecord::TotalChannel);
    check("AlarmChannel", &CDeviceRecord::AlarmChannel);
    check("AlarmOutChannel", &CDeviceRecord::AlarmOutChannel);
    check("AudioChannel", &CDeviceRecord::AudioChannel);
    check("DigitChannel", &CDeviceRecord::DigitChannel);
    check("ExtraChannel", &CDeviceRecord::ExtraChannel);
    return refused;
}

CDeviceRecord &CDeviceRecord::operator=(const CDeviceRecord &other)
{
    if (this != &other)
        CopyFieldsFrom(other);
    return *this;
}

void CDeviceRecord::Clear()
{
    ID = 0;
    {
        std::lock_guard<std::mutex> lock(TextLock());
        std::memset(DevName, 0, sizeof DevName);
        std::memset(Adress, 0, sizeof Adress);
        std::memset(UserName, 0, sizeof UserName);
        std::memset(PassWord, 0, sizeof PassWord);
        std::memset(MAC, 0, sizeof MAC);
    }
    TotalChannel = 0;
    AlarmChannel = 0;
    AlarmOutChannel = 0;
    AudioChannel = 0;
    DigitChannel = 0;
    LoginWord5 = 0;
    ExtraChannel = 0;
    LoginWord11 = 0;
    LoginHandle = 0;
    LoginHandle2 = 0;
    Port = 0;
    OrgID = 0;
    TreeItem = nullptr;
    DevType = 0;
    DevFac = 0;
    bIp = 0;
    CloudOnline = 0;
    ConnectMode = 0;
    // Drops the count as well, so clear only a record that has no counted holders: a later Release
    // would go from 0 to -1 and free nothing.
    RefCount.store(0);
    VideoWidth = 0;
    VideoHeight = 0;
    Status = 0;
    FirstPlay = false;
    NetMode = 0;
}

void CDeviceRecord::Assign(CDeviceRecord value)
{
    // The by-value parameter is already a separate copy, so assigning a record to itself needs no
    // test here.
    CopyFieldsFrom(value);
}

void CDeviceRecord::AssignKeepingLogin(const CDeviceRecord &value)
{
    if (this != &value)
        CopyFieldsFrom(value, false);
}

void CDeviceRecord::CopyFieldsFrom(const CDeviceRecord &o, bool loginFields)
{
    ID = o.ID;
    {
        // One lock covers both source and destination, so two records copied into each other by
        // two threads cannot deadlock.
        std::lock_guard<std::mutex> lock(TextLock());
        std::memcpy(DevName, o.DevName, sizeof DevName);
        std::memcpy(Adress, o.Adress, sizeof Adress);
        std::memcpy(UserName, o.UserName, sizeof UserName);
        std::memcpy(PassWord, o.PassWord, sizeof PassWord);
        std::memcpy(MAC, o.MAC, sizeof MAC);
    }
    TotalChannel = o.TotalChannel;
    AlarmChannel = o.AlarmChannel;
    AlarmOutChannel = o.AlarmOutChannel;
    AudioChannel = o.AudioChannel;
    DigitChannel = o.DigitChannel;
    LoginWord5 = o.LoginWord5;
    ExtraChannel = o.ExtraChannel;
    LoginWord11 = o.LoginWord11;
    if (loginFields) {
        // Each atomic is loaded on its own; the handles and Status are not one consistent
        // snapshot.
        LoginHandle = o.LoginHandle.load();
        LoginHandle2 = o.LoginHandle2.load();
    }
    Port = o.Port;
    OrgID = o.OrgID;
    TreeItem = o.TreeItem;
    DevType = o.DevType;
    DevFac = o.DevFac;
    bIp = o.bIp;
    CloudOnline = o.CloudOnline;
    ConnectMode = o.ConnectMode;
    VideoWidth = o.VideoWidth;
    VideoHeight = o.VideoHeight;
    if (loginFields)
        Status = o.Status.load();
    FirstPlay = o.FirstPlay;
    NetMode = o.NetMode;
}

int32_t CDeviceRecord::AddRef()
{
    // Relaxed order is enough because taking a reference publishes no data; fetch_add returns the
    // old value, hence the + 1.
    return RefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t CDeviceRecord::Release()
{
    // Acquire-release order makes the other holders' earlier writes visible to the thread that
    // deletes.
    const int32_t count = RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // Only the decrement that reaches exactly 0 frees: a further Release of an uncounted
    // value (or a double release) must not free memory a second time.
    if (count == 0)
        delete this;
    // Returns the local copy, since the members may be gone by now.
    return count;
}

// The store searches with a 32-byte key: only the first 32 characters count.
static bool EqualsKey32(const char *field, size_t fieldSize, const char *text)
{
    if (!text)
        return false;
    const size_t keyLen = strnlen(text, 32);
    const size_t fieldLen = strnlen(field, fieldSize);
    // Lengths must agree, so a prefix does not match: a 40-character key is cut to 32 and equals
    // only a field of exactly 32 characters. An empty key equals an empty field.
    return keyLen == fieldLen && std::memcmp(field, text, keyLen) == 0;
}

bool CDeviceRecord::MatchesCloudId(const CDeviceRecord *record, const char *cloudId)
{
    if (!record || record->bIp != 3)
        return false;
    // Held through the comparison because Adress may be rewritten by another thread.
    std::lock_guard<std::mutex> lock(TextLock());
    return EqualsKey32(record->Adress, sizeof record->Adress, cloudId);
}

bool CDeviceRecord::MatchesMac(const CDeviceRecord *record, const char *mac)
{
    // Bytes are compared exactly, so letter case and separators must agree with the stored form.
    return record && record->bIp == 2 && EqualsKey32(record->MAC, sizeof record->MAC, mac);
}
