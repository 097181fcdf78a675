// A download asked into a file the stand-in cannot make is refused at once with the maker's
// code, as the device libraries do: no handle is handed out for a download that can never write.
#include "MakerSet.h"

#include <filesystem>

namespace {

using makerset::Maker;

struct Start {
    bool ok = false;
    int32_t code = 0;
};

// Starts a download of the device's first recording into path (and stops it again when it ran).
Start Download(Maker m, int32_t login, const std::string& path)
{
    const devsim::Recording& r = devsim::Devices(makerset::Name(m)).at(0)->recordings.at(0);
    Start out;
    switch (m) {
    case Maker::Hik: {
        int32_t h = NET_DVR_GetFileByName(login, r.name.c_str(), path.c_str());
        out.ok = h >= 0;
        out.code = int32_t(NET_DVR_GetLastError());
        if (out.ok)
            NET_DVR_StopGetFile(h);
        break;
    }
    case Maker::Uniview: {
        NDV_PLAYBACK_FILE f{};
        std::snprintf(f.name, sizeof f.name, "%s", r.name.c_str());
        f.start = r.start;
        f.end = r.end;
        int32_t h = Ndv_Download(login, &f, path.c_str(), 0);
        out.ok = h > 0;
        out.code = Ndv_GetLastError();
        if (out.ok)
            Ndv_StopDownload(h);
        break;
    }
    case Maker::Dahua: {
        DHN_RECORD_FILE f{};
        std::snprintf(f.name, sizeof f.name, "%s", r.name.c_str());
        int32_t h = Dhn_DownloadFileToFile(login, &f, path.c_str(), nullptr, nullptr);
        out.ok = h > 0;
        out.code = Dhn_GetLastError();
        break;
    }
    }
    return out;
}

struct Row {
    Maker maker;
    int32_t refusedCode;
};

class DownloadRefusal : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override { makerset::Load(makerset::Devices("")); }
    void TearDown() override { makerset::Cleanup(GetParam().maker); }
};

TEST_P(DownloadRefusal, AFileThatCannotBeMadeIsRefusedAtTheStart)
{
    const Row row = GetParam();
    const int32_t login = makerset::Login(row.maker);
    ASSERT_GE(login, 0);
    makerset::ScratchDir dir;

    // A folder that is not there, and a path that is a folder.
    const std::string missing = dir.Path("no/such/folder/clip.mp4");
    Start s = Download(row.maker, login, missing);
    EXPECT_FALSE(s.ok) << "a download into a missing folder";
    EXPECT_EQ(s.code, row.refusedCode);
    EXPECT_FALSE(std::filesystem::exists(missing));
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path("taken")));
    s = Download(row.maker, login, dir.Path("taken"));
    EXPECT_FALSE(s.ok) << "a download onto a folder";
    EXPECT_EQ(s.code, row.refusedCode);

    // A path that can be made: the download is taken and its file is there from the start.
    const std::string good = dir.Path("clip.mp4");
    s = Download(row.maker, login, good);
    EXPECT_TRUE(s.ok) << "error " << s.code;
    EXPECT_TRUE(std::filesystem::exists(good));
}

INSTANTIATE_TEST_SUITE_P(Makers, DownloadRefusal,
                         ::testing::Values(Row{Maker::Hik, NET_DVR_CREATEFILE_ERROR},
                                           Row{Maker::Uniview, NDV_ERR_CREATE_FILE},
                                           Row{Maker::Dahua, DHN_ERR_REFUSED}),
                         [](const ::testing::TestParamInfo<Row>& i) { return makerset::Name(i.param.maker); });

}  // namespace
