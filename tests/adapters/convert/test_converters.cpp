// The local recording converters: plain files byte for byte, flushing, full disks, and AVI files
// checked with ffprobe and ffmpeg.
#include "adapters/convert/AVIConver.h"
#include "adapters/convert/FileNoConvert.h"
#include "MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "TestPaths.h"

namespace {

ParserFrameInfo FrameOf(std::vector<uint8_t>& payload, int kind = LUMBRIX_FRAME_VIDEO, int videoType = 1)
{
    ParserFrameInfo f{};
    f.payload = payload.data();
    f.payloadLength = int32_t(payload.size());
    f.frameKind = kind;
    f.videoType = videoType;
    f.sampleRate = 8000;
    f.bitsPerSample = 8;
    return f;
}

std::vector<uint8_t> ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

TEST(ALawToLinear, StandardExpansion)
{
    struct Row {
        uint8_t in;
        int16_t out;
    };
    const Row rows[] = {{0xD5, 8}, {0x55, -8}, {0xAA, 32256}, {0x2A, -32256}, {0xD4, 24}, {0xC5, 264}};
    for (const Row& r : rows)
        EXPECT_EQ(ALawToLinear(r.in), r.out) << int(r.in);
    for (int a = 0; a < 256; ++a)
        EXPECT_EQ(ALawToLinear(uint8_t(a)), -ALawToLinear(uint8_t(a ^ 0x80))) << a;
}

class FileNoConvertTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(FileNoConvertTest, FramesAndRawInputLandByteForByte)
{
    CFileNoConvert conv;
    QString path = Path("rec.dav");
    ASSERT_EQ(conv.Open(path.toUtf8().constData(), false), 0);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 100; ++i) {
        std::vector<uint8_t> header{0, 0, 1, 0xFC, uint8_t(i), 0, 0, 0};
        std::vector<uint8_t> payload(size_t(i * 37 % 3000 + 1), uint8_t(i));
        ParserFrameInfo f = FrameOf(payload);
        ASSERT_EQ(conv.WriteFrame(header.data(), int32_t(header.size()), 0, 0, 0, &f), 0);
        expected.insert(expected.end(), header.begin(), header.end());
        expected.insert(expected.end(), payload.begin(), payload.end());
    }
    std::vector<uint8_t> raw(5000, 0x5A);
    int32_t written = -1;
    ASSERT_EQ(conv.InputData(raw.data(), int32_t(raw.size()), &written), 0);
    EXPECT_EQ(written, 5000);
    expected.insert(expected.end(), raw.begin(), raw.end());
    conv.Close();
    EXPECT_EQ(ReadAll(path), expected);
}

TEST_F(FileNoConvertTest, EveryFortiethWriteFlushes)
{
    CFileNoConvert conv;
    QString path = Path("flush.dav");
    ASSERT_EQ(conv.Open(path.toUtf8().constData(), false), 0);
    std::vector<uint8_t> block(10, 0x11);
    for (int i = 1; i <= 80; ++i) {
        int32_t written = 0;
        ASSERT_EQ(conv.InputData(block.data(), int32_t(block.size()), &written), 0);
        auto onDisk = std::filesystem::file_size(path.toStdString());
        if (i % 40 == 0)
            EXPECT_EQ(onDisk, uint64_t(10 * i)) << "write " << i;
        else if (i < 40)
            EXPECT_EQ(onDisk, 0u) << "write " << i;
        else
            EXPECT_EQ(onDisk, 400u) << "write " << i;
    }
}

TEST_F(FileNoConvertTest, StatesRefuseWrites)
{
    CFileNoConvert conv;
    std::vector<uint8_t> payload(4, 1);
    ParserFrameInfo f = FrameOf(payload);
    int32_t written = 7;
    EXPECT_EQ(conv.WriteFrame(payload.data(), 4, 0, 0, 0, &f), -1);  // never opened
    EXPECT_EQ(conv.InputData(payload.data(), 4, &written), -1);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(conv.Open(Path("missing/folder/x.dav").toUtf8().constData(), false), -1);
    ASSERT_EQ(conv.Open(Path("y.dav").toUtf8().constData(), false), 0);
    conv.Close();
    EXPECT_EQ(conv.WriteFrame(payload.data(), 4, 0, 0, 0, &f), -1);  // closed: never writes again
    EXPECT_EQ(conv.InputData(payload.data(), 4, &written), -1);
    EXPECT_EQ(ReadAll(Path("y.dav")).size(), 0u);
}

TEST_F(FileNoConvertTest, FullDiskAnswersMinusTwo)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    CFileNoConvert conv;
    ASSERT_EQ(conv.Open("/dev/full", false), 0);
    // A frame larger than the file's buffer goes straight to the disk.
    std::vector<uint8_t> big(256 * 1024, 0x22);
    std::vector<uint8_t> header{0, 0, 1, 0xFC, 0, 0, 4, 0};
    ParserFrameInfo f = FrameOf(big);
    EXPECT_EQ(conv.WriteFrame(header.data(), 8, 0, 0, 0, &f), -2);
    // Small blocks are buffered; the flush at the 40th write finds the disk full.
    std::vector<uint8_t> small(16, 0x33);
    int32_t last = 0, written = 0;
    for (int i = 2; i <= 40; ++i)
        last = conv.InputData(small.data(), 16, &written);
    EXPECT_EQ(last, -2);
    EXPECT_EQ(written, 0);
}

// A 32-bit field of an AVI file's first chunk of that name, offset bytes into its data; -1 when
// there is none.
int64_t AviField(const std::vector<uint8_t>& bytes, const char* chunk, size_t offset)
{
    const std::string all(bytes.begin(), bytes.end());
    const size_t at = all.find(chunk);
    if (at == std::string::npos || at + 8 + offset + 4 > bytes.size())
        return -1;
    const uint8_t* p = bytes.data() + at + 8 + offset;
    return int64_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

class AviTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CAVIConver::SetParserLibraryPath(testpaths::QStage("/bin/SDK/NorvSDK/libLumbrix.so"));
    }
    QTemporaryDir dir;
};

TEST_F(AviTest, RecordingStartsAtKeyFrameWithItsRateAndPcmAudio)
{
    fixture::StreamOptions o;
    o.fps = 12;
    o.frames = 30;
    o.gop = 10;
    o.firstFrame = 3;  // the stream starts with other frames; the first key frame is frame 10
    fixture::PrivateStream stream = fixture::MakePrivateStream(o);

    CAVIConver conv;
    QString path = dir.filePath(QStringLiteral("new/folder/rec.avi"));  // folder not there yet
    ASSERT_EQ(conv.Open(path.toUtf8().constData(), true), 0);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("new/folder"))).exists());
    int32_t written = 0;
    // Fed in uneven pieces, as a network delivers it.
    size_t pos = 0, step = 777;
    while (pos < stream.bytes.size()) {
        size_t n = std::min(step, stream.bytes.size() - pos);
        conv.InputData(stream.bytes.data() + pos, int32_t(n), &written);
        pos += n;
        step = step * 3 % 5000 + 100;
    }
    ASSERT_EQ(conv.Close(), 0);

    auto info = fixture::Probe(path.toStdString(), "-count_frames -count_packets");
    EXPECT_EQ(info["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(info["streams.stream.0.r_frame_rate"], "12/1");
    EXPECT_EQ(info["streams.stream.0.width"], "176");
    EXPECT_EQ(info["streams.stream.0.nb_read_frames"], "20");
    EXPECT_EQ(info["streams.stream.1.codec_name"], "pcm_s16le");
    EXPECT_EQ(info["streams.stream.1.sample_rate"], "8000");
    EXPECT_EQ(info["streams.stream.1.channels"], "1");
    EXPECT_EQ(info["streams.stream.1.bits_per_sample"], "16");
    // 20 pictures, each followed by two blocks of 160 A-law bytes: 6400 samples
    EXPECT_EQ(info["streams.stream.1.nb_read_packets"], "40");
    EXPECT_EQ(fixture::DecodeErrors(path.toStdString()), "");
}

TEST_F(AviTest, FramesBeforeTheFirstKeyFrameAreRefused)
{
    CAVIConver conv;
    QString path = dir.filePath(QStringLiteral("a.avi"));
    std::vector<uint8_t> payload{0, 0, 0, 1, 0x41, 0x9A};
    ParserFrameInfo other = FrameOf(payload, LUMBRIX_FRAME_VIDEO, LUMBRIX_VIDEO_OTHER);
    ParserFrameInfo audio = FrameOf(payload, LUMBRIX_FRAME_AUDIO, 0);
    EXPECT_EQ(conv.WriteFrame(nullptr, 0, 176, 144, 25, &other), -1);  // not open
    ASSERT_EQ(conv.Open(path.toUtf8().constData(), false), 0);
    EXPECT_EQ(conv.WriteFrame(nullptr, 0, 176, 144, 25, &other), -1);
    EXPECT_EQ(conv.WriteFrame(nullptr, 0, 176, 144, 25, &audio), -1);
    int32_t written = 5;
    EXPECT_EQ(conv.InputData(payload.data(), 6, &written), -1);  // opened without a parser
    EXPECT_EQ(written, 0);
    conv.Close();
    EXPECT_EQ(conv.WriteFrame(nullptr, 0, 176, 144, 25, &other), -1);
}

// A key frame that comes without a picture size (0 by 0) used to fix the video stream's size,
// make the header unwritable and lose the whole file while every write answered 0; one without
// its parameter set gave the file the header's size (a hostile 8191 x 8191). Either now waits for
// the next key frame that has both: the file holds the video from there on, sized by the stream.
TEST_F(AviTest, KeyFrameWithoutSizeWaitsForOneWithIt)
{
    fixture::StreamOptions o;
    o.frames = 30;
    o.gop = 10;
    o.audio = false;
    for (const bool sizeless : {true, false}) {
        SCOPED_TRACE(sizeless ? "no size in the header" : "no parameter set, a hostile size");
        fixture::PrivateStream stream = fixture::MakePrivateStream(o);
        ASSERT_EQ(stream.video.size(), 30u);
        ASSERT_TRUE(stream.video[0].key && stream.video[10].key);
        if (!sizeless) {
            // The first key frame's picture alone: its NAL units from the first IDR slice on.
            std::vector<uint8_t>& first = stream.video[0].data;
            size_t idr = 0;
            while (idr + 4 < first.size() &&
                   !(first[idr] == 0 && first[idr + 1] == 0 && first[idr + 2] == 1 && (first[idr + 3] & 0x1F) == 5))
                ++idr;
            ASSERT_GT(idr, 0u) << "the parameter sets come first";
            ASSERT_LT(idr + 4, first.size());
            first.erase(first.begin(), first.begin() + std::ptrdiff_t(idr));
        }
        CAVIConver conv;
        const QString path = dir.filePath(sizeless ? QStringLiteral("sizeless.avi") : QStringLiteral("nosps.avi"));
        ASSERT_EQ(conv.Open(path.toUtf8().constData(), false), 0);
        std::vector<int32_t> results;
        for (size_t i = 0; i < stream.video.size(); ++i) {
            ParserFrameInfo f = FrameOf(stream.video[i].data, LUMBRIX_FRAME_VIDEO,
                                        stream.video[i].key ? LUMBRIX_VIDEO_KEY : LUMBRIX_VIDEO_OTHER);
            // The first key frame and the pictures that follow it come without a size, or all
            // of them with the hostile one.
            const int size = !sizeless ? 8191 : i < 10 ? 0 : -1;
            results.push_back(conv.WriteFrame(nullptr, 0, size < 0 ? 176 : size, size < 0 ? 144 : size, 25, &f));
        }
        EXPECT_EQ(results[0], -1) << "the first key frame is not taken";
        EXPECT_EQ(results[10], 0) << "the next key frame starts the file";
        for (size_t i = 10; i < results.size(); ++i)
            EXPECT_EQ(results[i], 0) << i;
        ASSERT_EQ(conv.Close(), 0);
        const std::vector<uint8_t> bytes = fixture::ReadFile(path.toStdString());
        EXPECT_EQ(AviField(bytes, "avih", 32), 176);
        EXPECT_EQ(AviField(bytes, "avih", 36), 144);
        auto info = fixture::Probe(path.toStdString(), "-count_frames");
        EXPECT_EQ(info["streams.stream.0.width"], "176");
        EXPECT_EQ(info["streams.stream.0.height"], "144");
        EXPECT_EQ(info["streams.stream.0.nb_read_frames"], "20");
    }
}

// The first key frame's header gives the size; a header that disagrees with the stream's own
// parameter set (here a hostile 8191 x 8191, or a plain wrong one) gives way to the stream's.
TEST_F(AviTest, HeaderSizeGivesWayToTheStreamsOwn)
{
    fixture::StreamOptions o;
    o.frames = 20;
    o.gop = 10;
    o.audio = false;
    fixture::PrivateStream stream = fixture::MakePrivateStream(o);
    struct Case {
        int width, height;
    } cases[] = {{176, 144}, {8191, 8191}, {640, 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CAVIConver conv;
        const QString path = dir.filePath(QStringLiteral("hdr%1x%2.avi").arg(c.width).arg(c.height));
        ASSERT_EQ(conv.Open(path.toUtf8().constData(), false), 0);
        for (fixture::EncodedFrame& v : stream.video) {
            ParserFrameInfo f = FrameOf(v.data, LUMBRIX_FRAME_VIDEO, v.key ? LUMBRIX_VIDEO_KEY : LUMBRIX_VIDEO_OTHER);
            ASSERT_EQ(conv.WriteFrame(nullptr, 0, c.width, c.height, 25, &f), 0);
        }
        ASSERT_EQ(conv.Close(), 0);
        // What the file's headers say, read from its bytes: a reader that trusts them sizes
        // its picture by them.
        const std::vector<uint8_t> bytes = fixture::ReadFile(path.toStdString());
        EXPECT_EQ(AviField(bytes, "avih", 32), 176);
        EXPECT_EQ(AviField(bytes, "avih", 36), 144);
        EXPECT_EQ(AviField(bytes, "strf", 4), 176);
        EXPECT_EQ(AviField(bytes, "strf", 8), 144);
        auto info = fixture::Probe(path.toStdString(), "-count_frames");
        EXPECT_EQ(info["streams.stream.0.nb_read_frames"], "20");
    }
}

// Opens a converter whose parser library is missing: what it answered, as a line.
std::string OpenWithoutParserLibrary()
{
    QTemporaryDir dir;
    CAVIConver::SetParserLibraryPath(dir.filePath(QStringLiteral("none/libLumbrix.so")));
    const QString path = dir.filePath(QStringLiteral("x.avi"));
    CAVIConver conv;
    const bool loaded = CAVIConver::ParserLibraryLoaded();
    const int32_t opened = conv.Open(path.toUtf8().constData(), true);
    return "loaded " + std::to_string(int(loaded)) + " open " + std::to_string(opened) + " written " +
           std::to_string(int(QFile::exists(path)));
}

// The parser library stays loaded for the life of the process once a converter loaded it, so
// the missing library is tried in a process of its own (a fresh run of this test alone), as a
// client whose SDK folder lacks it meets it.
TEST(AviMissingLibrary, OpenAnswersMinusTwoAndWritesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "%s\n", OpenWithoutParserLibrary().c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "loaded 0 open -2 written 0");
}

}  // namespace
