// A stored device record shared between the login module, which rewrites its address (DDNS) and
// its state words, and the threads that read it: every read sees one whole text, never a mix.

#include "store/DeviceRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Two addresses of different lengths: a read during a rewrite could join a part of each.
const std::string kShort = "10.1.2.3";
const std::string kLong = "device-7f3a9c.long-host-name.example.internal";

struct Reader {
    const char* name;
    std::string (*read)(const CDeviceRecord& rec);
};

}  // namespace

TEST(DeviceRecordShared, AddressRewrittenWhileReadIsNeverTorn)
{
    const Reader readers[] = {
        {"AdressText", [](const CDeviceRecord& rec) { return rec.AdressText(); }},
        {"Copy", [](const CDeviceRecord& rec) {
             const CDeviceRecord copy(rec);
             return std::string(copy.Adress, strnlen(copy.Adress, sizeof copy.Adress));
         }},
        {"Assign", [](const CDeviceRecord& rec) {
             CDeviceRecord value;
             value.Assign(rec);
             return std::string(value.Adress, strnlen(value.Adress, sizeof value.Adress));
         }},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        CDeviceRecord rec;
        rec.SetAdress(kShort.c_str(), kShort.size());
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (int i = 0; !stop.load(); ++i) {
                const std::string& text = (i & 1) ? kLong : kShort;
                rec.SetAdress(text.c_str(), text.size());
                rec.LoginHandle = i;
                rec.Status = i & 1 ? 11 : 0;
            }
        });
        int torn = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::string seen = r.read(rec);
            if (seen != kShort && seen != kLong)
                ++torn;
        }
        stop = true;
        writer.join();
        EXPECT_EQ(torn, 0);
    }
}

TEST(DeviceRecordShared, SetAdressCutsToTheFieldAndClearsTheRest)
{
    CDeviceRecord rec;
    const std::string longText(400, 'a');
    rec.SetAdress(longText.c_str(), longText.size());
    EXPECT_EQ(rec.AdressText(), std::string(sizeof rec.Adress - 1, 'a'));
    rec.SetAdress("abc", 2);
    EXPECT_EQ(rec.AdressText(), "ab");
    EXPECT_EQ(rec.Adress[2], '\0');
    EXPECT_EQ(rec.Adress[sizeof rec.Adress - 1], '\0');
    rec.SetAdress(nullptr, 10);
    EXPECT_EQ(rec.AdressText(), "");
}
