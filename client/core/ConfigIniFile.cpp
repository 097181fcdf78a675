#include "core/ConfigIniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace configini {

namespace {

bool ReadAll(const QString& path, QByteArray& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    return f.error() == QFileDevice::NoError;
}

bool KeptLine(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    if (t.isEmpty())
        return true;
    if (t.startsWith('#') || t.startsWith(';'))
        return false;
    if (t.startsWith('['))
        return t.contains(']');
    return t.contains('=');
}

QString Errno(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

CleanText Clean(const QByteArray& raw)
{
    CleanText out;
    int pos = 0;
    if (raw.startsWith("\xEF\xBB\xBF")) {
        out.hadBom = true;
        pos = 3;
    }
    out.text.reserve(raw.size() - pos);
    while (pos < raw.size()) {
        int end = raw.indexOf('\n', pos);
        end = end < 0 ? raw.size() : end + 1;
        const QByteArray line = raw.mid(pos, end - pos);
        if (KeptLine(line))
            out.text += line;
        else
            ++out.droppedLines;
        pos = end;
    }
    return out;
}

QString WritingName(const QString& file)
{
    return file + QStringLiteral(".saving");
}

bool ReplaceFile(const QString& file, const QByteArray& bytes, QString* why)
{
    const QString tmp = WritingName(file);
    const QByteArray tmpName = QFile::encodeName(tmp);
    auto fail = [&](const QString& step, int err) {
        ::unlink(tmpName.constData());
        if (why)
            *why = QStringLiteral("%1 could not be written (%2: %3)").arg(file, step, Errno(err));
        return false;
    };
    struct stat old {};
    const bool hadFile = ::stat(QFile::encodeName(file).constData(), &old) == 0;
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(QStringLiteral("open"), errno);
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(QStringLiteral("write"), err);
        }
        p += n;
        left -= n;
    }
    if (hadFile)
        ::fchmod(fd, old.st_mode & 07777);
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(QStringLiteral("sync"), err);
    }
    if (::close(fd) != 0)
        return fail(QStringLiteral("close"), errno);
    if (::rename(tmpName.constData(), QFile::encodeName(file).constData()) != 0)
        return fail(QStringLiteral("rename"), errno);
    return true;
}

QString KeepAside(const QString& file, const QByteArray& bytes, bool* created)
{
    if (created)
        *created = false;
    const QFileInfo fi(file);
    const QDir dir = fi.absoluteDir();
    for (const QFileInfo& kept : dir.entryInfoList(QStringList() << fi.fileName() + QStringLiteral(".bad-*"),
                                                   QDir::Files | QDir::Hidden)) {
        QByteArray there;
        if (kept.size() == bytes.size() && ReadAll(kept.filePath(), there) && there == bytes)
            return kept.filePath();
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    QString aside = file + QStringLiteral(".bad-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = file + QStringLiteral(".bad-") + stamp + QLatin1Char('-') + QString::number(n);
    QFile out(aside);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        out.remove();
        return QString();
    }
    out.close();
    if (created)
        *created = true;
    return aside;
}

void TidyLeftovers(const QString& file)
{
    const QString writing = WritingName(file);
    if (QFileInfo(writing).isFile())
        QFile::remove(writing);
    const QString copy = file + QStringLiteral(".prev");
    if (QFileInfo(copy).isFile()) {
        if (!QFileInfo::exists(file) && QFile::rename(copy, file))
            std::fprintf(stderr, "Config.ini was missing; the copy of an interrupted write took its place.\n");
        else
            QFile::remove(copy);
    }
    // The settings lock of a run that was killed while it wrote: the lock file itself knows
    // whether its owner is gone, and then gives itself up to a new owner.
    const QString lock = file + QStringLiteral(".lock");
    if (QFileInfo(lock).isFile()) {
        QLockFile stale(lock);
        if (stale.tryLock(0))
            stale.unlock();
    }
}

Access::Access(const QString& file)
    : m_file(file)
    , m_dir(QDir::tempPath() + QStringLiteral("/mireo-config-XXXXXX"))
{
    m_exists = QFileInfo(file).isFile() && ReadAll(file, m_raw);
    m_text = Clean(m_raw);
    if (m_dir.isValid()) {
        m_copy = m_dir.filePath(QStringLiteral("Config.ini"));
        QFile copy(m_copy);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(m_text.text) != m_text.text.size() || !copy.flush()) {
            copy.close();
            m_copy.clear();
        }
    }
    // Without a private copy the file is read as it stands; it is not written then.
    m_ini.reset(new QSettings(m_copy.isEmpty() ? file : m_copy, QSettings::IniFormat));
    m_ini->setIniCodec("UTF-8");
}

Access::~Access() = default;

QSettings& Access::Ini()
{
    return *m_ini;
}

bool Access::Commit(QString* why)
{
    auto fail = [&](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (m_copy.isEmpty())
        return fail(QStringLiteral("%1 was not written: no room for a working copy in %2").arg(m_file, QDir::tempPath()));
    m_ini->sync();
    // A format error of the copy still writes it, without the lines the settings reader could
    // not take: the file as it was is kept aside then too.
    if (m_ini->status() == QSettings::AccessError)
        return fail(QStringLiteral("%1 was not written: its working copy could not be written").arg(m_file));
    const bool bLinesLost = m_text.droppedLines > 0 || m_ini->status() == QSettings::FormatError;
    QByteArray bytes;
    if (QFileInfo::exists(m_copy) && !ReadAll(m_copy, bytes))
        return fail(QStringLiteral("%1 was not written: its working copy could not be read").arg(m_file));
    if (m_exists && bytes == m_raw)
        return true;
    if (m_exists && bLinesLost) {
        bool created = false;
        const QString aside = KeepAside(m_file, m_raw, &created);
        if (aside.isEmpty())
            return fail(QStringLiteral("%1 was not written: the file as it was could not be kept aside").arg(m_file));
        if (created)
            std::fprintf(stderr, "Config.ini had lines that could not be read; the file as it was is kept as %s, "
                                 "and it is written without them.\n", qPrintable(aside));
    }
    QString error;
    if (!ReplaceFile(m_file, bytes, &error))
        return fail(error);
    m_raw = bytes;
    m_text = Clean(bytes);
    m_exists = true;
    return true;
}

}  // namespace configini
