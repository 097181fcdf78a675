#pragma once
// A small logging facility: a named logger with up to 128 handlers, and a file handler that
// writes formatted records into size-limited files ("<base>_YYYY_MM_DD_hh_mm_ss.log").
// Nothing in the client logs through it by default; diagnostics go to stderr and operator
// actions to the event log database. Never log secrets through it.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum LogLevel
{
    LOG_ALL = 0,
    LOG_FINEST = 1,
    LOG_FINER = 2,
    LOG_FINE = 3,
    LOG_CONFIG = 4,
    LOG_INFO = 5,
    LOG_WARNING = 6,
    LOG_SEVERE = 7,
    LOG_OFF = 8,
};

// "ALL" ... "OFF"; "UNKNOWN" outside 0..8.
const char* LogLevelName(int level);

struct LogRecord
{
    int level = 0;
    std::string loggerName;
    std::string message;
    std::string sourceFile;
    int64_t seconds = 0;        // since 1970, taken when the record is made
    int milliseconds = 0;
    unsigned sequence = 0;      // given by the handler
    int sourceLine = 0;
};

class CLogHandler
{
public:
    virtual ~CLogHandler() = default;
    virtual bool Handle(LogRecord& record) = 0;

protected:
    bool m_detail = false;
    unsigned m_counter = 0;
    int m_level = 0;
};

class CFileLogHandler : public CLogHandler
{
public:
    static constexpr size_t kDefaultBufferSize = 102400;
    static constexpr size_t kMinBufferSize = 3072;

    // With toStderr the records go to descriptor 2; otherwise (unless level is OFF) the folders
    // of basePath are created and a new file is opened.
    CFileLogHandler(int level, const std::string& basePath, size_t maxFileSize, bool toStderr,
                    bool detail);
    // Writes out the buffer and closes the file.
    ~CFileLogHandler() override;

    bool Handle(LogRecord& record) override;
    // A new buffer of at least kMinBufferSize bytes; the old content is dropped.
    void SetBufferSize(size_t size);

    // The record's text as this handler writes it.
    std::string Format(const LogRecord& record) const;
    const std::string& CurrentFileName() const { return m_fileName; }
    bool HasFile() const { return m_fd >= 0; }

private:
    bool OpenNewFile();
    void CloseFile();
    // 0 all written; -1 failed; -2 disk full (file closed).
    int WriteBuffer();

    std::string m_basePath;
    std::string m_fileName;
    std::vector<char> m_buffer;
    size_t m_fill = 0;
    size_t m_maxFileSize;
    int m_fd = -1;
    bool m_toStderr;
};

class CLogger
{
public:
    static constexpr int kMaxHandlers = 128;

    // The process-wide logger "MulitCLog", writing to "./log/ClienetLog_*.log" (1 MB files).
    static CLogger* GetInstance();

    CLogger(const std::string& name, CFileLogHandler* ownHandler);
    ~CLogger();

    bool Log(int level, const char* sourceFile, int sourceLine, const char* message);
    bool LogFormat(int level, const char* sourceFile, int sourceLine, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // 1 when the handler is (now) in a slot; -1 when all slots are taken.
    int AddHandler(CLogHandler* handler);
    CLogHandler* GetHandler(int slot);
    CLogHandler* RemoveHandler(int slot);

private:
    std::string m_name;
    std::mutex m_mutex;
    CLogHandler* m_handlers[kMaxHandlers] = {};
    CFileLogHandler* m_ownHandler;
};
