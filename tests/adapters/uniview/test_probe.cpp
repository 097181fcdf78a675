// The elementary-stream probe: parameter headers built bit by bit, and the fixtures' headers.
#include "adapters/uniview/VideoProbe.h"
#include "adapters/common/EsFrames.h"
#include "SpsWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "TestPaths.h"

namespace {

using namespace spswriter;

// The defaults describe a 1920 by 1088 progressive picture, since the sizes count macroblocks of
// 16 less one: (119 + 1) * 16 and (67 + 1) * 16. With frameMbsOnly 0 a height unit covers two
// macroblock rows, so 17 stands for 18 * 32 = 576 lines.
struct H264Sps {
    int profile = 66;
    int constraints = 0;
    int level = 40;
    int pocType = 0;
    bool scalingMatrix = false;
    uint32_t widthMbsMinus1 = 119;
    uint32_t heightMapsMinus1 = 67;
    int frameMbsOnly = 1;
    uint32_t crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
    bool vui = false;
    bool timing = false;
    bool aspect255 = false;
    uint32_t unitsInTick = 1, timeScale = 50;
    int fixedRate = 1;
    int log2MaxFrameNumMinus4 = 0;
};

// Each optional field is written only when the flag or type before it calls for it, because the
// reader finds every later field by bit position. One bit too many or too few here shifts the
// sizes that follow.
std::vector<uint8_t> MakeSps(const H264Sps& s)
{
    Bits b;
    b.u(8, s.profile).u(8, s.constraints).u(8, s.level).ue(0);
    if (s.profile >= 100) {
        b.ue(1).ue(0).ue(0).u(1, 0).u(1, s.scalingMatrix ? 1 : 0);
        if (s.scalingMatrix) {
            // list 0 present with deltas, list 1 present and ended at once, the rest absent
            b.u(1, 1);
            // A list starts from the scale 8, so the first delta gives 16 and the fifteen of -1 go
            // down to 1. The scale never reaches 0, which would end the list early, so all sixteen
            // deltas must be read.
            for (int j = 0; j < 16; ++j)
                b.se(j == 0 ? 8 : -1);
            // The delta -8 brings the starting scale 8 to 0, which ends this list after a single
            // code.
            b.u(1, 1).se(-8);
            for (int i = 2; i < 8; ++i)
                b.u(1, 0);
        }
    }
    b.ue(uint32_t(s.log2MaxFrameNumMinus4)).ue(uint32_t(s.pocType));
    // Type 1 carries a list whose length, the ue(2), must match the two signed codes after it.
    // Types 2 and 3 add no field here, and 3 is only used to make the probe reject the header.
    if (s.pocType == 0)
        b.ue(0);
    else if (s.pocType == 1)
        b.u(1, 0).se(-3).se(2).ue(2).se(5).se(-5);
    b.ue(1).u(1, 0).ue(s.widthMbsMinus1).ue(s.heightMapsMinus1).u(1, s.frameMbsOnly);
    if (!s.frameMbsOnly)
        b.u(1, 0);
    b.u(1, 1);
    bool crop = s.crop[0] || s.crop[1] || s.crop[2] || s.crop[3];
    b.u(1, crop ? 1 : 0);
    if (crop)
        b.ue(s.crop[0]).ue(s.crop[1]).ue(s.crop[2]).ue(s.crop[3]);
    b.u(1, s.vui ? 1 : 0);
    if (s.vui) {
        b.u(1, s.aspect255 ? 1 : 0);
        if (s.aspect255)
            b.u(8, 255).u(16, 4).u(16, 3);
        // Every flag set here is followed by its own fields, so a reader has to step over the
        // right number of bits before it gets to the timing flag.
        b.u(1, 0).u(1, 1).u(3, 5).u(1, 0).u(1, 1).u(8, 1).u(8, 1).u(8, 1).u(1, 1).ue(0).ue(0);
        b.u(1, s.timing ? 1 : 0);
        if (s.timing)
            b.u(32, s.unitsInTick).u(32, s.timeScale).u(1, uint64_t(s.fixedRate));
    }
    return Nal(0x67, b.trailing().bytes());
}

// Builds the chain of MPEG-4 start codes up to the layer header that holds the sizes. The start
// codes go through u(32, ...) like other fields, so each must begin on a byte boundary, which is
// why the visual object header is aligned before the next one. vopFirst puts a picture start code
// ahead of that layer header.
std::vector<uint8_t> MakeMpeg4(int width, int height, int resolution, bool vopFirst = false, int shape = 0)
{
    Bits b;
    b.u(32, 0x1B0).u(8, 0xF5);
    if (vopFirst)
        b.u(32, 0x1B6).u(8, 0);
    b.u(32, 0x1B5).u(1, 0).u(4, 1).u(1, 0).align();
    b.u(32, 0x100);
    // The resolution is the value the probe is expected to give as the rate. It comes after the
    // shape but before the sizes, and the lone one bits between these fields are markers that have
    // to be stepped over.
    b.u(32, 0x120).u(1, 0).u(8, 1).u(1, 0).u(4, 1).u(1, 0).u(2, uint64_t(shape)).u(1, 1).u(16, uint64_t(resolution))
        .u(1, 1).u(1, 0);
    b.u(1, 1).u(13, uint64_t(width)).u(1, 1).u(13, uint64_t(height)).u(1, 1);
    return b.align().bytes();
}

struct Probe {
    int result;
    int width, height, rate;
};

// The presets are values no header in the table yields, sizes of -1 and a rate of 77, so a result
// the probe left alone can be told from one it wrote.
Probe RunProbe(const std::vector<uint8_t>& data, int presetRate = 77)
{
    Probe p{0, -1, -1, presetRate};
    p.result = ProbeVideoStream(reinterpret_cast<const char*>(data.data()), int(data.size()), &p.width, &p.height,
                                &p.rate);
    return p;
}

// The bytes come from a function, so each test that walks the table builds its own copy. On a
// failure the width and height columns are not compared.
struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    int result, width, height, rate;  // rate 77: left as it was
};

// Starts from the default header and lets f change only the fields a case is about.
H264Sps With(std::function<void(H264Sps&)> f)
{
    H264Sps s;
    f(s);
    return s;
}

const std::vector<Case>& Cases()
{
    // Some numbers behind the rows: log2MaxFrameNumMinus4 9000 is coded as 9001, which has 14
    // digits behind 13 zeros, 27 bits and so over the 25. The crop of 30 + 30 units takes 120
    // pixels from a width of 100, and then the height stays at 1088 too, although its own crop
    // would fit. With 2 + 2 units, 1288 loses 8 and gives 1280.
    static const std::vector<Case> cases = {
        {"h264 1080p cropped", [] { return MakeSps(With([](H264Sps& s) { s.crop[3] = 4; })); }, 0, 1920, 1080, 77},
        {"h264 fields 576",
         [] { return MakeSps(With([](H264Sps& s) { s.frameMbsOnly = 0; s.heightMapsMinus1 = 17; })); }, 0, 1920, 576,
         77},
        {"h264 fixed rate halved",
         [] { return MakeSps(With([](H264Sps& s) { s.vui = s.timing = true; s.unitsInTick = 1; s.timeScale = 50; s.fixedRate = 1; })); },
         0, 1920, 1088, 25},
        {"h264 variable rate",
         [] { return MakeSps(With([](H264Sps& s) { s.vui = s.timing = true; s.unitsInTick = 1000; s.timeScale = 50000; s.fixedRate = 0; s.aspect255 = true; })); },
         0, 1920, 1088, 50},
        {"h264 vui without timing", [] { return MakeSps(With([](H264Sps& s) { s.vui = true; })); }, 0, 1920, 1088, 77},
        {"h264 zero units in tick",
         [] { return MakeSps(With([](H264Sps& s) { s.vui = s.timing = true; s.unitsInTick = 0; })); }, 0, 1920, 1088,
         77},
        {"h264 high profile with scaling lists",
         [] { return MakeSps(With([](H264Sps& s) { s.profile = 100; s.scalingMatrix = true; s.widthMbsMinus1 = 39; s.heightMapsMinus1 = 29; })); },
         0, 640, 480, 77},
        {"h264 poc type 1", [] { return MakeSps(With([](H264Sps& s) { s.pocType = 1; s.widthMbsMinus1 = 21; s.heightMapsMinus1 = 17; })); },
         0, 352, 288, 77},
        {"h264 poc type 2", [] { return MakeSps(With([](H264Sps& s) { s.pocType = 2; s.widthMbsMinus1 = 21; s.heightMapsMinus1 = 17; })); },
         0, 352, 288, 77},
        {"h264 emulation prevention in the header",
         // profile 0, constraints 0, level 1: the header starts 00 00 01, sent as 00 00 03 01
         [] { return MakeSps(With([](H264Sps& s) { s.profile = 0; s.level = 1; s.widthMbsMinus1 = 43; s.heightMapsMinus1 = 35; })); },
         0, 704, 576, 77},
        {"h264 poc type 3 fails, a later header is found",
         [] {
             // The scan has to go on after the rejected header, and the sizes tell which one was
             // used: 80 * 16 = 1280 and 45 * 16 = 720 belong to the second, while the first would
             // give 1920 by 1088.
             return Cat({MakeSps(With([](H264Sps& s) { s.pocType = 3; })),
                         MakeSps(With([](H264Sps& s) { s.widthMbsMinus1 = 79; s.heightMapsMinus1 = 44; }))});
         },
         0, 1280, 720, 77},
        {"h264 code over 25 bits fails",
         [] { return MakeSps(With([](H264Sps& s) { s.log2MaxFrameNumMinus4 = 9000; })); }, -1, -1, -1, 77},
        {"h265 1088 cropped to 1080", [] { return MakeH265Sps({}); }, 0, 1920, 1080, 0},
        {"h265 horizontal crop too wide keeps both",
         [] { H265Sps s; s.width = 100; s.conf[0] = 30; s.conf[1] = 30; return MakeH265Sps(s); }, 0, 100, 1088, 0},
        {"h265 horizontal and vertical crop",
         [] { H265Sps s; s.width = 1288; s.conf[0] = 2; s.conf[1] = 2; return MakeH265Sps(s); }, 0, 1280, 1080, 0},
        {"h265 sub layers",
         [] { H265Sps s; s.maxSubLayersMinus1 = 2; s.width = 3840; s.height = 2160; s.conf[3] = 0; return MakeH265Sps(s); },
         0, 3840, 2160, 0},
        {"h265 seven sub layers ends the scan",
         [] { H265Sps s; s.maxSubLayersMinus1 = 7; return Cat({MakeH265Sps(s), MakeSps({})}); }, -1, -1, -1, 77},
        {"h265 sps id above 15 fails", [] { H265Sps s; s.spsId = 16; return MakeH265Sps(s); }, -1, -1, -1, 77},
        {"h265 chroma above 3 fails", [] { H265Sps s; s.chroma = 4; return MakeH265Sps(s); }, -1, -1, -1, 77},
        {"mpeg4 rectangular vol", [] { return MakeMpeg4(704, 576, 25); }, 0, 704, 576, 25},
        {"mpeg4 picture before the vol", [] { return MakeMpeg4(704, 576, 25, true); }, -1, -1, -1, 77},
        {"mpeg4 binary shape fails", [] { return MakeMpeg4(704, 576, 25, false, 1); }, -1, -1, -1, 25},
        {"fewer than five bytes", [] { return std::vector<uint8_t>{0, 0, 1, 0x67}; }, -1, -1, -1, 77},
        {"no start code", [] { return std::vector<uint8_t>(64, 0x55); }, -1, -1, -1, 77},
        {"sps cut after its start code", [] { return std::vector<uint8_t>{0, 0, 0, 1, 0x67}; }, -1, -1, -1, 77},
    };
    return cases;
}

TEST(ProbeVideoStream, HeadersGiveSizeAndRate)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Probe p = RunProbe(c.make());
        EXPECT_EQ(p.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
        }
        // Compared on failures as well: the binary shape case fails after its rate 25 was stored,
        // while the other failing rows leave the preset 77. The H.265 rows that succeed set it to
        // 0.
        EXPECT_EQ(p.rate, c.rate);
    }
}

TEST(ProbeVideoStream, NullPointersFail)
{
    auto sps = MakeSps({});
    const char* d = reinterpret_cast<const char*>(sps.data());
    int w, h, r;
    // One argument is bad in each call and the others are good, so a missing check cannot hide
    // behind another. The sizes 0 and -9 come with a valid pointer for the same reason.
    EXPECT_EQ(ProbeVideoStream(nullptr, int(sps.size()), &w, &h, &r), -1);
    EXPECT_EQ(ProbeVideoStream(d, int(sps.size()), nullptr, &h, &r), -1);
    EXPECT_EQ(ProbeVideoStream(d, int(sps.size()), &w, nullptr, &r), -1);
    EXPECT_EQ(ProbeVideoStream(d, int(sps.size()), &w, &h, nullptr), -1);
    EXPECT_EQ(ProbeVideoStream(d, 0, &w, &h, &r), -1);
    EXPECT_EQ(ProbeVideoStream(d, -9, &w, &h, &r), -1);
}

TEST(ProbeVideoStream, EveryCutOfAHeaderStaysInsideTheBuffer)
{
    // Truncated copies on the heap: a read past the end is caught by the sanitizer builds, and the
    // result is a plain success or failure.
    for (const Case& c : Cases()) {
        auto full = c.make();
        // The range includes 0 and the full size, so the empty input and the untouched header go
        // through the same check as the cuts between them.
        for (size_t n = 0; n <= full.size(); ++n) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
            Probe p = RunProbe(cut);
            EXPECT_TRUE(p.result == 0 || p.result == -1) << c.name << " cut at " << n;
        }
    }
}

// A header that parses to no picture (an H.265 header cut inside its sizes, one that says 0 by
// 0) is a failure, and the size the caller had stays; every cut of every header either gives a
// real size or leaves the caller's size alone.
TEST(ProbeVideoStream, NoPictureSizeIsAFailureAndKeepsThePreviousSize)
{
    H265Sps zero;
    zero.width = 0;
    zero.height = 0;
    // Without this the default crop of 4 units would still be in the header, and the case would no
    // longer be about the zero size alone.
    zero.conf[3] = 0;
    const std::vector<uint8_t> full = MakeH265Sps({});
    // Eighteen bytes are the start code's four, the header's two and twelve of the escaped body,
    // so the cut falls ahead of the sizes and a reader has nothing real to take them from.
    std::vector<std::pair<const char*, std::vector<uint8_t>>> noPicture = {
        {"h265 0 by 0", MakeH265Sps(zero)},
        {"h265 cut after its profile", std::vector<uint8_t>(full.begin(), full.begin() + 18)},
    };
    for (const auto& c : noPicture) {
        SCOPED_TRACE(c.first);
        int w = 640, h = 360, r = 25;
        EXPECT_EQ(ProbeVideoStream(reinterpret_cast<const char*>(c.second.data()), int(c.second.size()), &w, &h, &r),
                  -1);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 360);
    }
    for (const Case& c : Cases()) {
        const auto whole = c.make();
        for (size_t n = 0; n <= whole.size(); ++n) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
            // A plausible size is preset, so both a zero and a half-read value would show up as a
            // change. The rate is left unchecked because a failing header may already have stored
            // one, as the binary shape row shows.
            int w = 640, h = 360, r = 25;
            const int result = ProbeVideoStream(reinterpret_cast<const char*>(cut.data()), int(cut.size()), &w, &h, &r);
            if (result == 0) {
                EXPECT_GT(w, 0) << c.name << " cut at " << n;
                EXPECT_GT(h, 0) << c.name << " cut at " << n;
            } else {
                EXPECT_EQ(w, 640) << c.name << " cut at " << n;
                EXPECT_EQ(h, 360) << c.name << " cut at " << n;
            }
        }
    }
}

TEST(ExpGolomb, H264ReaderDecodesUeAndSe)
{
    Bits b;
    // The last value of each list sits at the reader's limit: 8190 is coded as 8191, thirteen ones
    // behind 12 zeros, 25 bits in all. For se, -4095 maps to the same 8190.
    const uint32_t ue[] = {0, 1, 2, 3, 7, 254, 8190};
    const int32_t se[] = {0, 1, -1, 2, -2, 100, -4095};
    for (uint32_t v : ue)
        b.ue(v);
    for (int32_t v : se)
        b.se(v);
    auto bytes = b.bytes();
    H264BitReader r{bytes.data(), int(bytes.size()), 0, 0};
    for (uint32_t v : ue)
        EXPECT_EQ(ReadUe(&r), v);
    for (int32_t v : se)
        EXPECT_EQ(ReadSe(&r), v);
    EXPECT_EQ(r.error, 0);
    // 13 leading zeros: longer than the reader supports.
    auto longCode = Bits().ue(8191).bytes();
    H264BitReader lr{longCode.data(), int(longCode.size()), 0, 0};
    // 8191 is coded as 8192, one zero more than the longest accepted code. The returned number is
    // ignored, since only the error flag tells that the code was refused.
    ReadUe(&lr);
    EXPECT_EQ(lr.error, 1);
}

TEST(ExpGolomb, H265ReaderSkipsEmulationPreventionAndReadsZeroBeyondTheEnd)
{
    // 00 00 03 01: the 03 is dropped, so the bits read are 00 00 01 -> 23 zeros then a one.
    const uint8_t data[] = {0x00, 0x00, 0x03, 0x01, 0x80};
    H265BitReader r{data, int(sizeof data), 0, 0, 0, 0, 0};
    // The 23 bits after the one are the eight of 0x80 and fifteen from beyond the end, which read
    // as zeros. That gives 2^23 - 1 + 2^22 = 12582911.
    EXPECT_EQ(ReadUe(&r), (1u << 23) - 1 + (1u << 22));  // 23 zeros, the one, then 1 and 22 zeros
    const uint8_t empty[] = {0x00};
    H265BitReader e{empty, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(ReadUe(&e), 255u);  // the count stops at the end of the data: 8 zeros, no more bits
}

TEST(ProbeVideoStream, FixturesGiveTheirPictureSize)
{
    struct Fixture {
        const char* file;
        privframe::EsCodec codec;
        int width, height;
    };
    const Fixture fixtures[] = {{"h264_1080p25.h264", privframe::EsCodec::H264, 1920, 1080},
                                {"h265_1080p25.h265", privframe::EsCodec::H265, 1920, 1080},
                                {"h264_360p25.h264", privframe::EsCodec::H264, 640, 360},
                                {"h265_360p25.h265", privframe::EsCodec::H265, 640, 360}};
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        auto data = privframe::ReadWholeFile(testpaths::Data("/media/") + f.file);
        ASSERT_FALSE(data.empty());
        auto units = privframe::SplitAccessUnits(data.data(), data.size(), f.codec);
        ASSERT_FALSE(units.empty());
        // The parameter headers travel with key pictures, so the probe can only succeed below if
        // the first unit is one. It is given that unit alone and not the whole file.
        ASSERT_TRUE(units[0].key);
        int w = 0, h = 0, rate = -5;
        ASSERT_EQ(ProbeVideoStream(reinterpret_cast<const char*>(data.data() + units[0].offset), int(units[0].size), &w,
                                   &h, &rate),
                  0);
        EXPECT_EQ(w, f.width);
        EXPECT_EQ(h, f.height);
        // A later picture carries no parameter header.
        if (units.size() > 1 && !units[1].key)
            EXPECT_EQ(ProbeVideoStream(reinterpret_cast<const char*>(data.data() + units[1].offset),
                                       int(units[1].size), &w, &h, &rate),
                      -1);
    }
}

}  // namespace
