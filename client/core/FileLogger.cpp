/*
 * Stamps each message with time and source and passes it to the registered handlers, one of which
 * writes it as text to a file or to stderr. CLogger::Log builds the record and calls the handlers
 * under its mutex; the file handler has no lock of its own and relies on that. Handle filters by
 * level, formats, copies the text through a buffer and has WriteBuffer empty it after each piece,
 * then moves to a new file once the size limit is reached. A negative m_fd means there is no file,
 * and records are then dropped.
 */
#include "core/FileLogger.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kLevelNames[] = {"ALL", "FINEST", "FINER", "FINE", "CONFIG",
                                   "INFO", "WARNING", "SEVERE", "OFF"};

// Creates every folder of the path (each prefix ending at a '/' or '\\').
void CreateFolders(const std::string& path)
{
    // Starts at 1 so that a leading '/' does not give an empty path. "./log/ClienetLog" makes "."
    // and "./log"; the part after the last separator is the start of the file name and gets no
    // folder. Results are ignored because a folder that already exists fails too.
    for (size_t i = 1; i < path.size(); ++i)
    {
        if (path[i] == '/' || path[i] == '\\')
            ::mkdir(path.substr(0, i).c_str(), 0755);
    }
}

}  // namespace

const char* LogLevelName(int level)
{
    return level >= 0 && level <= 8 ? kLevelNames[level] : "UNKNOWN";
}

// ---- CFileLogHandler ---------------------------------------------------------------------

CFileLogHandler::CFileLogHandler(int level, const std::string& basePath, size_t maxFileSize,
                                 bool toStderr, bool detail)
    : m_basePath(basePath), m_maxFileSize(maxFileSize), m_toStderr(toStderr)
{
    m_level = level;
    m_detail = detail;
    if (toStderr)
    {
        m_fd = 2;
        return;
    }
    // Leaves m_fd at -1 and creates neither folder nor file.
    if (level == LOG_OFF)
        return;
    CreateFolders(basePath);
    OpenNewFile();
    m_buffer.resize(kDefaultBufferSize);
}

CFileLogHandler::~CFileLogHandler()
{
    if (!m_toStderr)
    {
        // Must come before CloseFile: without a descriptor WriteBuffer returns at once and the
        // buffered bytes would be lost.
        WriteBuffer();
        CloseFile();
    }
}

void CFileLogHandler::SetBufferSize(size_t size)
{
    // A size of 1000 gives 3072. No lock is taken here, so set the size before the handler is
    // added to a logger in use.
    m_buffer.assign(std::max(size, kMinBufferSize), '\0');
    m_fill = 0;
}

bool CFileLogHandler::OpenNewFile()
{
    const time_t now = std::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char name[1024];
    std::snprintf(name, sizeof name, "%s_%02d_%02d_%02d_%02d_%02d_%02d.log", m_basePath.c_str(),
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string fileName = name;
    // Files rotated within the same second get a number: a full file is never reopened.
    auto isFull = [this](const std::string& f) {
        struct stat st;
        // The name comparison matters when WriteBuffer asks for a new file after a failed write:
        // the current file may be far from full, yet must not be chosen again.
        return f == m_fileName || (::stat(f.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) >= m_maxFileSize);
    };
    for (int n = 1; isFull(fileName) && n < 10000; ++n)
    {
        std::snprintf(name, sizeof name, "%s_%02d_%02d_%02d_%02d_%02d_%02d_%d.log", m_basePath.c_str(),
                      t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, n);
        fileName = name;
    }
    CloseFile();
    m_fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    m_fileName = m_fd >= 0 ? fileName : std::string();
    return m_fd >= 0;
}

void CFileLogHandler::CloseFile()
{
    // Standard descriptors are never closed here.
    if (m_fd > 2)
        ::close(m_fd);
    if (!m_toStderr)
        m_fd = -1;
}

int CFileLogHandler::WriteBuffer()
{
    if (m_fill == 0 || m_fd < 0)
        return 0;
    const ssize_t written = ::write(m_fd, m_buffer.data(), m_fill);
    if (written == static_cast<ssize_t>(m_fill))
    {
        m_fill = 0;
        return 0;
    }
    if (written > 0)
    {
        // After a partial write the rest moves to the front and 0 is returned: with 300 of 500
        // bytes written, 200 stay for the next call. The ranges can overlap, hence memmove.
        std::memmove(m_buffer.data(), m_buffer.data() + written, m_fill - static_cast<size_t>(written));
        m_fill -= static_cast<size_t>(written);
        return 0;
    }
    if (errno == ENOSPC)
    {
        // Nothing reopens a file after this, so the handler drops all later records.
        CloseFile();
        return -2;
    }
    // One retry on a new file; when that fails too the caller reports the failure.
    if (!OpenNewFile())
        return -1;
    const ssize_t again = ::write(m_fd, m_buffer.data(), m_fill);
    if (again == static_cast<ssize_t>(m_fill))
    {
        m_fill = 0;
        return 0;
    }
    return -1;
}

std::string CFileLogHandler::Format(const LogRecord& r) const
{
    if (!m_detail)
        return r.message + "\n";
    const time_t secs = static_cast<time_t>(r.seconds);
    struct tm t;
    localtime_r(&secs, &t);
    char when[64];
    std::strftime(when, sizeof when, "%d/%m/%Y %H:%M:%S.", &t);
    std::string s;
    s += "Logger name: " + r.loggerName;
    s += "\nLevel: ";
    s += LogLevelName(r.level);
    s += "\nTime: ";
    s += when;
    s += std::to_string(static_cast<unsigned>(r.milliseconds));
    s += "\nSequence: " + std::to_string(r.sequence);
    s += "\nSource file: " + r.sourceFile;
    s += "\nSource line: " + std::to_string(r.sourceLine);
    s += "\nMessage: " + r.message;
    s += "\n\n";
    return s;
}

bool CFileLogHandler::Handle(LogRecord& record)
{
    // True here means "not failed", not "written". LOG_OFF needs its own test, since a record of
    // level 8 would pass the comparison.
    if (m_level == LOG_OFF || record.level < m_level)
        return true;
    record.sequence = ++m_counter;
    const std::string text = Format(record);
    if (m_toStderr)
    {
        const ssize_t n = ::write(2, text.data(), text.size());
        return n == static_cast<ssize_t>(text.size());
    }
    if (m_fd < 0 || m_buffer.empty())
        return true;   // no file: records are dropped
    size_t offset = 0;
    // Text longer than the buffer goes in pieces: 250000 bytes through 102400 make 102400, 102400
    // and 45200. The size is checked after each piece, so a file can pass its limit by up to one
    // piece, and a long record can continue in the next file.
    while (offset < text.size())
    {
        const size_t room = m_buffer.size() - m_fill;
        const size_t n = std::min(room, text.size() - offset);
        std::memcpy(m_buffer.data() + m_fill, text.data() + offset, n);
        m_fill += n;
        offset += n;
        if (WriteBuffer() != 0)
            return false;
        struct stat st;
        if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && static_cast<size_t>(st.st_size) >= m_maxFileSize)
            OpenNewFile();
        if (m_fd < 0)
            return true;
        if (n == 0 && m_fill == m_buffer.size())
            return true;   // nothing could be written; keep what is buffered for later
    }
    return true;
}

// ---- CLogger -------------------------------------------------------------------------------

CLogger* CLogger::GetInstance()
{
    // Never deleted, so it stays usable while other static objects are destroyed.
    static CLogger* instance =
        new CLogger("MulitCLog", new CFileLogHandler(LOG_ALL, "./log/ClienetLog", 1048576, false, true));
    return instance;
}

CLogger::CLogger(const std::string& name, CFileLogHandler* ownHandler)
    : m_name(name), m_ownHandler(ownHandler)
{
    if (ownHandler != nullptr)
        m_handlers[0] = ownHandler;
}

CLogger::~CLogger()
{
    // Handlers added through AddHandler stay their caller's to delete.
    delete m_ownHandler;
}

bool CLogger::Log(int level, const char* sourceFile, int sourceLine, const char* message)
{
    LogRecord r;
    r.level = level;
    r.loggerName = m_name;
    r.message = message ? message : "";
    r.sourceFile = sourceFile ? sourceFile : "";
    r.sourceLine = sourceLine;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    r.seconds = ms / 1000;
    r.milliseconds = static_cast<int>(ms % 1000);
    // Held while the handlers write, so a handler must not log to the same logger: the mutex is
    // not recursive.
    std::lock_guard<std::mutex> g(m_mutex);
    for (CLogHandler* h : m_handlers)
    {
        if (h != nullptr)
        {
            // Handle writes its own sequence number into the record, so each handler gets a fresh
            // copy.
            LogRecord copy = r;
            h->Handle(copy);
        }
    }
    return true;
}

bool CLogger::LogFormat(int level, const char* sourceFile, int sourceLine, const char* format, ...)
{
    // Longer messages are cut to 1023 bytes.
    char message[1024];
    va_list args;
    va_start(args, format);
    if (format)
        std::vsnprintf(message, sizeof message, format, args);
    else
        message[0] = 0;
    va_end(args);
    return Log(level, sourceFile, sourceLine, message);
}

int CLogger::AddHandler(CLogHandler* handler)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // All slots are searched for the handler before a free one is taken, because RemoveHandler can
    // leave a gap ahead of it and it would be entered twice.
    for (CLogHandler* h : m_handlers)
    {
        if (h == handler)
            return 1;
    }
    for (CLogHandler*& h : m_handlers)
    {
        if (h == nullptr)
        {
            h = handler;
            return 1;
        }
    }
    return -1;
}

CLogHandler* CLogger::GetHandler(int slot)
{
    if (slot < 0 || slot >= kMaxHandlers)
        return nullptr;
    std::lock_guard<std::mutex> g(m_mutex);
    return m_handlers[slot];
}

CLogHandler* CLogger::RemoveHandler(int slot)
{
    if (slot < 0 || slot >= kMaxHandlers)
        return nullptr;
    std::lock_guard<std::mutex> g(m_mutex);
    CLogHandler* h = m_handlers[slot];
    m_handlers[slot] = nullptr;
    if (h == m_ownHandler)
        m_ownHandler = nullptr;   // the caller owns it now
    return h;
}
