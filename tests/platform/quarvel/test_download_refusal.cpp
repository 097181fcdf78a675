// A device scripted with a download error refuses every download start, by file and by time,
// with its maker code and before any file is opened; its neighbour downloads as usual.
#include "platform/devsim/DevSim.h"
#include "platform/quarvel/Quarvel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include "TestPaths.h"

namespace {

// Both devices hold the same recording under the same name, so one file entry serves for both and
// the fault is what sets them apart.
const char* kRefusalSet = R"(<devsim>
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Refuses" id="RF1" address="10.4.0.1" port="1" password="pw" type="2">
    <channel index="0" main="v"/>
    <recording channel="0" start="2026-03-01 10:00:00" end="2026-03-01 10:00:04" name="r1.dat"/>
    <fault downloadError="4711"/>
  </device>
  <device maker="norv" name="Gives" id="GV1" address="10.4.0.2" port="1" password="pw" type="2">
    <channel index="0" main="v"/>
    <recording channel="0" start="2026-03-01 10:00:00" end="2026-03-01 10:00:04" name="r1.dat"/>
  </device>
</devsim>)";

// A file that cannot be opened reads as an empty string, so a deleted file and a truncated one
// both fail the comparison with the earlier text.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DownloadRefusal : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kRefusalSet, testpaths::Data("/media"), &err)) << err;
        devsim::SetSpeed(20);
        ASSERT_GT(Quarvel_Init(nullptr, nullptr), 0);
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char dir[] = "/tmp/dlrefuseXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        m_dir = dir;
    }
    void TearDown() override
    {
        // The library is closed before the files are removed. The speed is shared by the whole
        // process and is put back for later tests.
        Quarvel_Cleanup();
        devsim::SetSpeed(0);
        std::remove((m_dir + "/kept.h264").c_str());
        std::remove((m_dir + "/new.h264").c_str());
        // rmdir removes only an empty folder, so any file a test adds to it must be deleted above.
        rmdir(m_dir.c_str());
    }
    int32_t Login(const char* address)
    {
        QUARVEL_DEVICE_INFO info;
        int status = 0;
        return Quarvel_Login(address, 1, "admin", "pw", &info, 1, &status, 0, 0, 0);
    }

    std::string m_dir;
};

TEST_F(DownloadRefusal, EveryStartIsRefusedWithTheCodeAndAnEarlierFileStays)
{
    const int32_t login = Login("10.4.0.1");
    ASSERT_GT(login, 0);
    const std::string kept = m_dir + "/kept.h264";
    {
        // The inner block closes the stream, which puts the text on disk before the download is
        // tried.
        std::ofstream f(kept, std::ios::binary);
        f << "earlier";
    }
    QUARVEL_FILE_ENTRY e;
    std::memset(&e, 0, sizeof e);
    std::strcpy(e.name, "r1.dat");
    EXPECT_EQ(0, Quarvel_GetFileByFile(login, &e, kept.c_str(), nullptr, nullptr));
    EXPECT_EQ(4711, Quarvel_GetLastError());
    QUARVEL_FIND_COND cond;
    std::memset(&cond, 0, sizeof cond);
    // The condition is all zeros and names no real time range, yet the scripted code is still the
    // expected answer.
    EXPECT_EQ(0, NET_SDK_GetFileByTime_V4(login, &cond, kept.c_str(), 0, nullptr, nullptr, 0));
    EXPECT_EQ(4711, Quarvel_GetLastError());
    EXPECT_EQ("earlier", Read(kept));

    const int32_t other = Login("10.4.0.2");
    ASSERT_GT(other, 0);
    const std::string fresh = m_dir + "/new.h264";
    const int32_t h = Quarvel_GetFileByFile(other, &e, fresh.c_str(), nullptr, nullptr);
    EXPECT_GT(h, 0);
    if (h > 0)
        Quarvel_StopGetFile(h);
    // The file must exist although the download was stopped right after its start.
    EXPECT_EQ(0, access(fresh.c_str(), F_OK));
}

}  // namespace
