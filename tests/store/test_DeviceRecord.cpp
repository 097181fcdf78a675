/*
 * Tests the reference counting, copying and search predicates of CDeviceRecord. To see when a
 * record's memory is really freed, the program-wide allocation functions are replaced, and the
 * delete path counts frees of one watched address. A lifetime test gets its record from
 * NewWatched, which resets that counter, and sets the watched pointer back to null when it
 * finishes. The watched pointer and counter are globals shared by these tests, so only one record
 * can be watched at a time.
 */
#include "store/DeviceRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

// Counts how often the watched record's memory is freed. The global allocation functions are
// replaced as a matching pair (malloc and free), so every block is freed by the allocator that
// gave it, also under a sanitizer's allocator, which still sees both calls.
static std::atomic<void *> g_watched{nullptr};
static std::atomic<int> g_watchedFrees{0};

void *operator new(std::size_t size)
{
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return ::operator new(size);
}

void operator delete(void *p) noexcept
{
    // The null check matters while nothing is watched: g_watched is then null too, and deleting a
    // null pointer would count as a free.
    if (p && p == g_watched.load())
        ++g_watchedFrees;
    std::free(p);
}

void operator delete[](void *p) noexcept
{
    ::operator delete(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    ::operator delete(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    ::operator delete(p);
}

namespace {

// The new record has no reference yet. Clear g_watched at the end of the test, since the allocator
// may hand the same address to a later block.
CDeviceRecord *NewWatched()
{
    auto *rec = new CDeviceRecord;
    g_watched = rec;
    g_watchedFrees = 0;
    return rec;
}

CDeviceRecord Value(int32_t bIp, const char *adress, const char *mac)
{
    CDeviceRecord r;
    r.bIp = bIp;
    // strncpy adds no terminator when the text fills the limit, so the last byte stays as the
    // constructor left it.
    std::strncpy(r.Adress, adress, sizeof r.Adress - 1);
    std::strncpy(r.MAC, mac, sizeof r.MAC - 1);
    return r;
}

}  // namespace

TEST(DeviceRecord, ClearZeroesEverything)
{
    CDeviceRecord r;
    std::strcpy(r.DevName, "cam");
    // Any non-null pointer will do; it is compared but never dereferenced.
    r.TreeItem = reinterpret_cast<QTreeWidgetItem *>(&r);
    r.FirstPlay = true;
    r.TotalChannel = 16;
    r.RefCount = 3;
    r.Clear();
    EXPECT_EQ(r.TreeItem, nullptr);
    EXPECT_FALSE(r.FirstPlay);
    EXPECT_EQ(r.TotalChannel, 0);
    EXPECT_EQ(r.RefCount.load(), 0);
    EXPECT_STREQ(r.DevName, "");
}

TEST(DeviceRecord, AssignCopiesFieldsButKeepsCount)
{
    CDeviceRecord value;
    value.ID = 12;
    std::strcpy(value.DevName, "Gate");
    std::strcpy(value.PassWord, "0A1B2C");
    value.Port = 8000;
    value.NetMode = 2;
    value.FirstPlay = true;
    value.CloudOnline = 1;
    // The counts differ, 7 against 2, so a copied count would show.
    value.RefCount = 7;

    CDeviceRecord rec;
    rec.RefCount = 2;
    rec.Assign(value);
    EXPECT_EQ(rec.RefCount.load(), 2);
    EXPECT_EQ(rec.ID, 12);
    EXPECT_STREQ(rec.DevName, "Gate");
    EXPECT_STREQ(rec.PassWord, "0A1B2C");
    EXPECT_EQ(rec.Port, 8000);
    EXPECT_EQ(rec.NetMode, 2);
    EXPECT_TRUE(rec.FirstPlay);
    EXPECT_EQ(rec.CloudOnline, 1);

    rec = value;   // assignment keeps the count too
    EXPECT_EQ(rec.RefCount.load(), 2);
}

TEST(DeviceRecord, ReleaseOfLastReferenceFrees)
{
    CDeviceRecord *rec = NewWatched();
    EXPECT_EQ(rec->AddRef(), 1);
    EXPECT_EQ(rec->AddRef(), 2);
    EXPECT_EQ(rec->Release(), 1);
    EXPECT_EQ(g_watchedFrees.load(), 0);
    // This call deletes the record; rec dangles from here on.
    EXPECT_EQ(rec->Release(), 0);
    EXPECT_EQ(g_watchedFrees.load(), 1);
    g_watched = nullptr;
}

TEST(DeviceRecord, RemovedRecordLivesUntilLastHolderReleasesAcrossThreads)
{
    CDeviceRecord *rec = NewWatched();
    rec->ID = 5;
    rec->AddRef();  // the store map's reference

    constexpr int kHolders = 4;
    constexpr int kRounds = 2000;
    std::atomic<bool> go{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    // Each holder got one long-lived reference from a lookup, plus many short ones.
    for (int i = 0; i < kHolders; ++i)
        rec->AddRef();
    for (int i = 0; i < kHolders; ++i) {
        threads.emplace_back([&] {
            while (!go.load()) {
            }
            for (int n = 0; n < kRounds; ++n) {
                rec->AddRef();
                if (rec->ID != 5)
                    ++badReads;
                rec->Release();
            }
            if (rec->ID != 5)
                ++badReads;
            rec->Release();  // the lookup's reference, after the store dropped its own
        });
    }
    go = true;
    // Returns 0 if every holder has already finished, making this the freeing call; otherwise a
    // holder's last Release frees the record.
    EXPECT_GE(rec->Release(), 0);  // removal from the store while holders are busy
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(g_watchedFrees.load(), 1);
    g_watched = nullptr;
}

TEST(DeviceRecord, ReleaseOfUncountedValueDoesNotFree)
{
    CDeviceRecord *rec = NewWatched();
    // With a count of 0, Release returns -1 and leaves the memory alone, so the test deletes the
    // record itself.
    EXPECT_EQ(rec->Release(), -1);
    EXPECT_EQ(g_watchedFrees.load(), 0);
    g_watched = nullptr;
    delete rec;
}

TEST(DeviceRecord, SearchPredicatesMatchOnlyTheirAddressMode)
{
    // The same text under bIp 0 and 3 shows that the mode decides: cloud lookup accepts 3, MAC
    // lookup accepts 2.
    const CDeviceRecord ipDevice = Value(0, "CLD123", "");
    const CDeviceRecord cloudDevice = Value(3, "CLD123", "");
    const CDeviceRecord ddnsDevice = Value(2, "", "00:11:22:33:44:55");
    const CDeviceRecord otherMac = Value(0, "", "00:11:22:33:44:55");

    EXPECT_FALSE(CDeviceRecord::MatchesCloudId(&ipDevice, "CLD123"));
    EXPECT_TRUE(CDeviceRecord::MatchesCloudId(&cloudDevice, "CLD123"));
    EXPECT_FALSE(CDeviceRecord::MatchesCloudId(&cloudDevice, "CLD12"));
    EXPECT_FALSE(CDeviceRecord::MatchesCloudId(nullptr, "CLD123"));
    EXPECT_FALSE(CDeviceRecord::MatchesCloudId(&cloudDevice, nullptr));

    EXPECT_TRUE(CDeviceRecord::MatchesMac(&ddnsDevice, "00:11:22:33:44:55"));
    EXPECT_FALSE(CDeviceRecord::MatchesMac(&otherMac, "00:11:22:33:44:55"));
    EXPECT_FALSE(CDeviceRecord::MatchesMac(&cloudDevice, "00:11:22:33:44:55"));
}

TEST(DeviceRecord, SearchComparesAtMost32Characters)
{
    const std::string id32(32, 'a');
    const CDeviceRecord exact = Value(3, id32.c_str(), "");
    EXPECT_TRUE(CDeviceRecord::MatchesCloudId(&exact, (id32 + "tail").c_str()));
    const CDeviceRecord longer = Value(3, (id32 + "b").c_str(), "");
    // Even an identical 33-character id fails: only 32 characters of the argument count, and the
    // stored text is longer than that.
    EXPECT_FALSE(CDeviceRecord::MatchesCloudId(&longer, (id32 + "b").c_str()));
}
