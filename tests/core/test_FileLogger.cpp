// File logger: record text, level filter, folders, size-limited files and handler slots.
#include "core/FileLogger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <regex>
#include <string>

namespace {

// A file that cannot be opened reads as empty, so the caller's comparison fails instead of the
// helper.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList LogFiles(const QString& folder)
{
    return QDir(folder).entryList({"*.log"}, QDir::Files, QDir::Name);
}

// Keeps the last message in memory, so a test can see what the logger hands over without going
// through a file.
class CountingHandler : public CLogHandler
{
public:
    bool Handle(LogRecord& r) override
    {
        ++calls;
        last = r.message;
        return true;
    }
    int calls = 0;
    std::string last;
};

}  // namespace

TEST(FileLogger, DetailedRecordText)
{
    QTemporaryDir dir;
    // The last part of the path becomes the start of the file name, and the final true selects the
    // multi-line record. The limit of 1 << 20 bytes is far above these two records, so both stay
    // in one file.
    CFileLogHandler h(LOG_ALL, dir.filePath("a/b/Client").toStdString(), 1 << 20, false, true);
    ASSERT_TRUE(h.HasFile());   // folders made
    CLogger logger("L", nullptr);
    logger.AddHandler(&h);
    ASSERT_TRUE(logger.Log(LOG_WARNING, "main.cpp", 42, "disk low"));
    ASSERT_TRUE(logger.Log(LOG_INFO, "main.cpp", 43, "second"));
    const QString file = QString::fromStdString(h.CurrentFileName());
    EXPECT_TRUE(QFileInfo(file).fileName().contains(QRegExp("^Client_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.log$")))
        << file.toStdString();
    // The handler is still open here, so text held back in a buffer would be missing from the
    // match.
    const std::string text = ReadAll(file).toStdString();   // written through at once
    // regex_match has to cover the whole file, so stray text before, between or after the records
    // fails unless a [^]* takes it in. [^] matches newlines too, which a dot does not.
    const std::regex record(
        "Logger name: L\nLevel: WARNING\nTime: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{1,3}\n"
        "Sequence: 1\nSource file: main.cpp\nSource line: 42\nMessage: disk low\n\n"
        "Logger name: L\nLevel: INFO\n[^]*Sequence: 2\n[^]*Message: second\n\n");
    EXPECT_TRUE(std::regex_match(text, record)) << text;
}

TEST(FileLogger, PlainTextLevelsAndOff)
{
    QTemporaryDir dir;
    CFileLogHandler h(LOG_INFO, dir.filePath("log/C").toStdString(), 1 << 20, false, false);
    CLogger logger("L", nullptr);
    logger.AddHandler(&h);
    logger.Log(LOG_FINE, "f", 1, "below");
    logger.LogFormat(LOG_SEVERE, "f", 2, "%s=%d", "code", 7);
    // LOG_FINE falls below the handler's LOG_INFO level, so only the second call leaves text: the
    // bare message and a newline.
    EXPECT_EQ(ReadAll(QString::fromStdString(h.CurrentFileName())), QByteArray("code=7\n"));

    // LOG_OFF must leave the disk untouched, without even the folder. Handle still returns true,
    // so a dropped record does not count as a failure.
    CFileLogHandler off(LOG_OFF, dir.filePath("off/C").toStdString(), 1 << 20, false, false);
    EXPECT_FALSE(off.HasFile());
    EXPECT_FALSE(QDir(dir.filePath("off")).exists());
    LogRecord r;
    r.level = LOG_SEVERE;
    EXPECT_TRUE(off.Handle(r));
}

TEST(FileLogger, FormattedMessageIsLimitedTo1024Bytes)
{
    CountingHandler h;
    CLogger logger("L", nullptr);
    logger.AddHandler(&h);
    const std::string big(5000, 'x');
    logger.LogFormat(LOG_INFO, "f", 1, "%s", big.c_str());
    // 1023 characters plus the terminating zero fill the 1024 bytes. The limit belongs to
    // LogFormat: Log passes 10000 characters whole in a later test.
    EXPECT_EQ(h.last.size(), 1023u);
}

TEST(FileLogger, FullFileIsFollowedByANewOne)
{
    QTemporaryDir dir;
    // Each record takes 61 bytes, 60 letters and a newline, so the second one already crosses the
    // limit of 100.
    CFileLogHandler h(LOG_ALL, dir.filePath("R").toStdString(), 100, false, false);
    CLogger logger("L", nullptr);
    logger.AddHandler(&h);
    const std::string line(60, 'a');
    for (int i = 0; i < 5; ++i)
        logger.Log(LOG_INFO, "f", 1, line.c_str());
    const QStringList files = LogFiles(dir.path());
    // Five records make 305 bytes and a file may hold at most 161, so one file cannot be enough.
    EXPECT_GE(files.size(), 2);
    qint64 total = 0;
    for (const QString& f : files)
    {
        const qint64 size = QFileInfo(dir.filePath(f)).size();
        EXPECT_LE(size, 100 + 61) << f.toStdString();   // at most one record past the limit
        total += size;
    }
    // The files can be opened within the same second, so a name clash that overwrote one would
    // show up as a total below 305.
    EXPECT_EQ(total, 5 * 61);   // nothing lost across files
}

TEST(FileLogger, RecordLongerThanTheBufferIsWrittenWhole)
{
    QTemporaryDir dir;
    auto h = std::make_unique<CFileLogHandler>(LOG_ALL, dir.filePath("B").toStdString(), 1 << 20, false, false);
    h->SetBufferSize(10);   // raised to the 3072-byte minimum
    CLogger logger("L", nullptr);
    logger.AddHandler(h.get());
    const std::string text(10000, 'z');
    ASSERT_TRUE(logger.Log(LOG_INFO, "f", 1, text.c_str()));
    // The record is over three times the 3072-byte buffer, so it must neither be cut nor dropped:
    // 10000 letters and the newline.
    EXPECT_EQ(ReadAll(QString::fromStdString(h->CurrentFileName())).size(), 10001);
}

TEST(FileLogger, HandlerSlots)
{
    CLogger logger("L", nullptr);
    CountingHandler handlers[CLogger::kMaxHandlers + 1];
    for (int i = 0; i < CLogger::kMaxHandlers; ++i)
        ASSERT_EQ(logger.AddHandler(&handlers[i]), 1);
    // Adding a handler twice succeeds but must not register it twice; the single call counted for
    // handlers[0] at the end proves it.
    EXPECT_EQ(logger.AddHandler(&handlers[0]), 1);   // already there
    EXPECT_EQ(logger.AddHandler(&handlers[CLogger::kMaxHandlers]), -1);
    EXPECT_EQ(logger.GetHandler(5), &handlers[5]);
    EXPECT_EQ(logger.GetHandler(128), nullptr);
    EXPECT_EQ(logger.RemoveHandler(5), &handlers[5]);
    EXPECT_EQ(logger.RemoveHandler(200), nullptr);
    // The full logger accepts the extra handler once slot 5 is free, and puts it in that slot, so
    // the other handlers keep their indexes.
    EXPECT_EQ(logger.AddHandler(&handlers[CLogger::kMaxHandlers]), 1);
    EXPECT_EQ(logger.GetHandler(5), &handlers[CLogger::kMaxHandlers]);
    logger.Log(LOG_INFO, "f", 1, "m");
    EXPECT_EQ(handlers[5].calls, 0);
    EXPECT_EQ(handlers[0].calls, 1);
}

TEST(FileLogger, ProcessLoggerWritesUnderLogFolder)
{
    // The test runs in its own scratch folder.
    CLogger* logger = CLogger::GetInstance();
    ASSERT_EQ(logger, CLogger::GetInstance());
    ASSERT_TRUE(logger->Log(LOG_INFO, __FILE__, __LINE__, "hello"));
    // Both odd spellings, ClienetLog_ here and MulitCLog below, must match what the process logger
    // writes; change them only together with it.
    const QStringList files = QDir("log").entryList({"ClienetLog_*.log"});
    ASSERT_FALSE(files.isEmpty());
    // entryList sorts by name by default and the names carry the time from the year down, so
    // last() picks the newest file when older runs left some behind.
    EXPECT_TRUE(ReadAll("log/" + files.last()).contains("Logger name: MulitCLog"));
}
