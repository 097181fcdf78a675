/*
 * Edits an ini file by way of a private working copy, so that a failed or abandoned change leaves
 * the file as it was. An Access reads the raw bytes, drops the lines Clean rejects, puts the
 * values into the settings writer's form in a copy beside the file and opens the settings object
 * on that copy. Commit syncs the copy, gives unchanged lines back the form they were typed in,
 * keeps the old bytes aside when lines were lost, and swaps the result in by a rename.
 * TidyLeftovers clears what interrupted runs left behind. The step hook and the kept-copy filter
 * are process-wide and may be null.
 */
#include "core/ConfigIniFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace configini {

namespace {

std::atomic<void (*)(const char*)> g_stepHook{nullptr};
std::atomic<KeptCopyFilter> g_keptCopyFilter{nullptr};

void Step(const char* name)
{
    // The pointer is loaded once, so the one tested is the one called even if another thread
    // clears the hook in between.
    if (void (*hook)(const char*) = g_stepHook.load())
        hook(name);
}

// "Config.ini.working-<pid>-XXXXXX": the folder of one access's working copy, beside the file.
QString WorkingPrefix(const QString& file)
{
    return QFileInfo(file).fileName() + QStringLiteral(".working-");
}

bool ProcessIsGone(qint64 pid)
{
    // Signal 0 delivers nothing and only tests for existence. EPERM means the process lives under
    // another user, so ESRCH alone counts as gone. The pid must be positive because 0 and negative
    // numbers address process groups.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool ReadAll(const QString& path, QByteArray& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    // readAll returns whatever it got when a read breaks off, so the error state is what tells a
    // short result from a whole file.
    return f.error() == QFileDevice::NoError;
}

// Decides which lines reach the settings object. The comment test comes before the "=" test, so
// "#Port=80" is dropped rather than taken for a key; each dropped comment counts as a lost line in
// Clean.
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

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsPlainName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// Where a line's text ends, before its line break.
int LineBodyEnd(const QByteArray& line)
{
    int body = line.size();
    // Takes off "\r" as well as "\n": "a=1\r\n" gives 3, the same as "a=1".
    while (body > 0 && (line.at(body - 1) == '\n' || line.at(body - 1) == '\r'))
        --body;
    return body;
}

// A section header as the settings reader takes it: "[" first, the name up to the first "]",
// blanks around it left off.
bool ReaderSectionHeader(const QByteArray& t, QByteArray* name)
{
    // A line that is no header leaves *name alone, which is how ForEachLine carries the current
    // section on to the lines below it.
    if (!(t.startsWith('[') && t.contains(']')))
        return false;
    *name = t.mid(1, t.indexOf(']') - 1).trimmed();
    return true;
}

// The settings key a "key=value" line of a section names ("Group/Key", or "Key" before the
// first section and in "General"); empty for a line without "=" and for names the settings
// object escapes or nests (anything but letters, digits and "_"), which are left as they are.
QString KeyName(const QByteArray& section, const QByteArray& line)
{
    const int eq = line.indexOf('=');
    // Also refuses "=" in first place, where the key would be empty.
    if (eq <= 0)
        return QString();
    const QByteArray key = line.left(eq).trimmed();
    if (!IsPlainName(key))
        return QString();
    // The settings class files keys without a group under [General], so both spellings must give
    // the same bare key.
    if (section.isEmpty() || section.toLower() == "general")
        return QString::fromLatin1(key);
    if (!IsPlainName(section))
        return QString();
    return QString::fromLatin1(section + '/' + key);
}

}  // namespace

// Hands over each line with its line break, so a visitor that appends every line rebuilds the
// bytes exactly; a last line without "\n" is passed too. On a header line the section is already
// the new one when visit runs.
void ForEachLine(const QByteArray& bytes, SectionHeader header, const LineVisit& visit)
{
    QByteArray section;
    int pos = 0;
    while (pos < bytes.size()) {
        int end = bytes.indexOf('\n', pos);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = bytes.mid(pos, end - pos);
        pos = end;
        const bool isHeader = header(line.trimmed(), &section);
        visit(section, line, isHeader);
    }
}

// Rewrites only the values FromWriterForm rejects; headers, lines without "=" and accepted values
// pass byte for byte. The result feeds the working copy alone, while NoteLines remembers the lines
// as typed.
QByteArray WriterFormText(const QByteArray& clean)
{
    QByteArray out;
    out.reserve(clean.size());
    int pos = 0;
    while (pos < clean.size()) {
        int end = clean.indexOf('\n', pos);
        end = end < 0 ? clean.size() : end + 1;
        const QByteArray line = clean.mid(pos, end - pos);
        pos = end;
        const int body = LineBodyEnd(line);
        const int eq = line.indexOf('=');
        if (line.trimmed().startsWith('[') || eq < 0 || eq >= body) {
            out += line;
            continue;
        }
        int from = eq + 1;
        int to = body;
        // Narrows the value to its text without outer blanks: in "Port= 80 \r\n" the body ends at
        // 9, from moves from 5 to 6 and to from 9 to 8, leaving "80".
        while (from < to && IsBlank(line.at(from)))
            ++from;
        while (to > from && IsBlank(line.at(to - 1)))
            --to;
        const QByteArray value = line.mid(from, to - from);
        if (FromWriterForm(value)) {
            out += line;
            continue;
        }
        out += line.left(eq + 1);
        out += ToWriterForm(QString::fromUtf8(value));
        out += line.mid(body);
    }
    return out;
}

CleanText Clean(const QByteArray& raw)
{
    CleanText out;
    int pos = 0;
    // The mark is left out of the text but stays in the raw bytes. Commit compares with the raw
    // bytes, so a file with a mark is rewritten without it even when no value changed.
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

// The name lies in the file's own folder because a rename only works within one file system. It is
// fixed, so two writes of the same file must not overlap.
QString WritingName(const QString& file)
{
    return file + QStringLiteral(".saving");
}

// Writes a complete second file and renames it over the first, so a reader finds either the old
// content or the new. On failure the second file is removed, the old one is untouched and why
// names the step.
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
        // A write of 0 bytes sets no errno; it is reported as a full disk, and leaving here keeps
        // the loop from running forever.
        if (n <= 0) {
            // Saved before close, which may overwrite errno.
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(QStringLiteral("write"), err);
        }
        p += n;
        left -= n;
    }
    // The rename brings in a new file with its own mode, so the old permission bits are carried
    // over first: a file at 0600 stays at 0600. A file that did not exist keeps 0666 less the
    // umask.
    if (hadFile)
        ::fchmod(fd, old.st_mode & 07777);
    // The data must be on disk before the rename, or a power cut could leave the real name on an
    // empty or partial file.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(QStringLiteral("sync"), err);
    }
    if (::close(fd) != 0)
        return fail(QStringLiteral("close"), errno);
    Step("written");
    if (::rename(tmpName.constData(), QFile::encodeName(file).constData()) != 0)
        return fail(QStringLiteral("rename"), errno);
    return true;
}

// Returns the path of a copy holding exactly these bytes, or an empty string when none could be
// made. An identical earlier copy is reused with created left false, so repeated attempts do not
// pile up files.
QString KeepAside(const QString& file, const QByteArray& bytes, bool* created)
{
    if (created)
        *created = false;
    const QFileInfo fi(file);
    const QDir dir = fi.absoluteDir();
    for (const QFileInfo& kept : dir.entryInfoList(QStringList() << fi.fileName() + QStringLiteral(".bad-*"),
                                                   QDir::Files | QDir::Hidden)) {
        QByteArray there;
        // The size is compared first, so files of another length are never read.
        if (kept.size() == bytes.size() && ReadAll(kept.filePath(), there) && there == bytes)
            return kept.filePath();
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    QString aside = file + QStringLiteral(".bad-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = file + QStringLiteral(".bad-") + stamp + QLatin1Char('-') + QString::number(n);
    // Owner-only from its creation: the copy can hold what the file holds.
    const QByteArray name = QFile::encodeName(aside);
    // O_EXCL makes the open fail if the name has appeared since the check above, instead of
    // overwriting an earlier copy.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QString();
    // The umask can take bits away from the mode given to open; this sets exactly 0600.
    bool ok = ::fchmod(fd, 0600) == 0;
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= n;
        }
    }
    // close stands first so that it runs even after a failed write; its own failure also spoils
    // the copy.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(name.constData());
        return QString();
    }
    if (created)
        *created = true;
    return aside;
}

void SetStepHook(void (*hook)(const char* step))
{
    g_stepHook = hook;
}

void SetKeptCopyFilter(KeptCopyFilter filter)
{
    g_keptCopyFilter = filter;
}

void TidyLeftovers(const QString& file)
{
    // Working copies of accesses whose process is gone (killed while it read or wrote).
    const QFileInfo fi(file);
    // The wildcard below matches by prefix only; this pattern also demands a pid and six
    // characters, so "Config.ini.working-4321-aB3xYz" yields 4321 and other names are left alone.
    // Escaping keeps the dots of the file name literal.
    const QRegularExpression working(QStringLiteral("^%1(\\d+)-[A-Za-z0-9]{6}$")
                                         .arg(QRegularExpression::escape(WorkingPrefix(file))));
    for (const QFileInfo& d : fi.absoluteDir().entryInfoList(QStringList() << WorkingPrefix(file) + QLatin1Char('*'),
                                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = working.match(d.fileName());
        if (m.hasMatch() && !d.isSymLink() && ProcessIsGone(m.captured(1).toLongLong()))
            QDir(d.filePath()).removeRecursively();
    }
    // Older builds kept the working copy in the temporary folder, where a killed run left it.
    const uint uid = ::getuid();
    for (const QFileInfo& d : QDir(QDir::tempPath()).entryInfoList(QStringList() << QStringLiteral("mireo-config-??????"),
                                                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // The temporary folder is shared, so links and folders of other users are passed over.
        if (d.isSymLink() || d.ownerId() != uid)
            continue;
        const QStringList inside = QDir(d.filePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // One entry with another name is enough to spare the folder; an empty folder is removed.
        bool onlyCopies = true;
        for (const QString& name : inside)
            onlyCopies = onlyCopies && name.startsWith(QStringLiteral("Config.ini"));
        if (onlyCopies)
            QDir(d.filePath()).removeRecursively();
    }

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
        // Zero means no waiting: a lock held by a living run fails at once and stays. A lock that
        // is won is released again, which deletes its file.
        if (stale.tryLock(0))
            stale.unlock();
    }
}

// The steps build on each other: raw bytes, cleaned text, working copy, then the settings object
// on that copy. An empty m_copy is the sign that no working copy exists, and Commit then refuses
// to write.
Access::Access(const QString& file)
    : m_file(file)
    // Beside the file, where the next start tidies what a killed run leaves (TidyLeftovers); the
    // folder is the owner's alone, as the copy holds the enciphered secrets.
    , m_dir(QFileInfo(file).absolutePath() + QLatin1Char('/') + WorkingPrefix(file)
            + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX"))
{
    m_exists = QFileInfo(file).isFile() && ReadAll(file, m_raw);
    m_text = Clean(m_raw);
    if (m_dir.isValid()) {
        m_copy = m_dir.filePath(QStringLiteral("Config.ini"));
        QFile copy(m_copy);
        const QByteArray text = WriterFormText(m_text.text);
        // Flushed here because the settings object opens the copy by its path and must find all of
        // it there.
        if (!copy.open(QIODevice::WriteOnly) || copy.write(text) != text.size() || !copy.flush()) {
            copy.close();
            m_copy.clear();
        }
    }
    // Without a private copy the file is read as it stands; it is not written then.
    m_ini.reset(new QSettings(m_copy.isEmpty() ? file : m_copy, QSettings::IniFormat));
    // Must come before the first value is read, or non-ASCII text would be decoded without UTF-8.
    m_ini->setIniCodec("UTF-8");
    if (!m_copy.isEmpty()) {
        NoteLines();
        Step("copied");
    }
}

// Records each plain key's line as typed and the value the settings object reads for it. FileText
// takes a difference from m_read as an edit, so this must run before the caller changes anything
// and again after each write.
void Access::NoteLines()
{
    m_lines.clear();
    m_read.clear();
    ForEachLine(m_text.text, &ReaderSectionHeader, [&](const QByteArray& section, const QByteArray& line, bool isHeader) {
        const QString key = isHeader ? QString() : KeyName(section, line);
        if (key.isEmpty())
            return;
        const int body = LineBodyEnd(line);
        m_lines.insert(key, line.left(body));   // the reader takes a key's last line
    });
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it)
        m_read.insert(it.key(), m_ini->value(it.key()));
}

// Walks the settings object's output and restores the typed form where the value is the same. With
// "Port = 80" typed, an unchanged value gives "Port = 80" back, while the text "81" gives "Port="
// and the writer form of 81. Order, headers and line breaks are those of the output.
QByteArray Access::FileText(const QByteArray& written) const
{
    QByteArray out;
    out.reserve(written.size());
    ForEachLine(written, &ReaderSectionHeader, [&](const QByteArray& section, const QByteArray& line, bool isHeader) {
        const QString key = isHeader ? QString() : KeyName(section, line);
        const QVariant v = key.isEmpty() ? QVariant() : m_ini->value(key);
        // Headers, names KeyName refuses, and values that are not text, such as lists or numbers
        // set by the caller, stay as the settings object wrote them.
        if (v.type() != QVariant::String) {
            out += line;
            return;
        }
        const int body = LineBodyEnd(line);
        const auto typed = m_lines.constFind(key);
        if (typed != m_lines.cend() && m_read.value(key) == v)
            out += *typed;
        else
            out += line.left(line.indexOf('=') + 1) + ToWriterForm(v.toString());
        out += line.mid(body);
    });
    return out;
}

Access::~Access() = default;

QVariant Access::ValueWithoutCodec(const QString& key) const
{
    // Read from a file of its own name in the private folder: the settings class keeps a file
    // it has read until its size or time changes, and the bytes are the ones this access read.
    static std::atomic<int> s_reads{0};
    QString path = m_file;
    if (m_dir.isValid()) {
        // The counter gives each call a fresh name, so the settings class cannot answer from a
        // file it read earlier.
        path = m_dir.filePath(QStringLiteral("as-it-stands-%1.ini").arg(++s_reads));
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(m_raw) != m_raw.size()
            || !copy.flush())
            path = m_file;
    }
    // No codec is set here, unlike in the constructor, and the bytes are the raw ones, without
    // cleaning or writer form.
    const QSettings plain(path, QSettings::IniFormat);
    return plain.value(key);
}

QSettings& Access::Ini()
{
    return *m_ini;
}

// Returns true when the file holds the result, including when there was nothing to write. On false
// the file is unchanged and why, if given, holds the reason.
bool Access::Commit(QString* why)
{
    auto fail = [&](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (m_copy.isEmpty())
        return fail(QStringLiteral("%1 was not written: no room for a working copy beside it").arg(m_file));
    // Puts pending edits into the copy; its bytes are read only after this.
    m_ini->sync();
    Step("synced");
    // A format error of the copy still writes it, without the lines the settings reader could
    // not take: the file as it was is kept aside then too.
    if (m_ini->status() == QSettings::AccessError)
        return fail(QStringLiteral("%1 was not written: its working copy could not be written").arg(m_file));
    const bool bLinesLost = m_text.droppedLines > 0 || m_ini->status() == QSettings::FormatError;
    QByteArray bytes;
    // A copy that does not exist after the sync counts as empty text, not as an error.
    if (QFileInfo::exists(m_copy) && !ReadAll(m_copy, bytes))
        return fail(QStringLiteral("%1 was not written: its working copy could not be read").arg(m_file));
    // Typed forms are restored before the comparison, otherwise mere reformatting by the settings
    // object would count as a change.
    bytes = FileText(bytes);
    // An equal file is neither rewritten nor kept aside. A file that did not exist is written even
    // when no value was set.
    if (m_exists && bytes == m_raw)
        return true;
    if (m_exists && bLinesLost) {
        bool created = false;
        const KeptCopyFilter filter = g_keptCopyFilter.load();
        // Done before the replacement, and a failure ends the commit, so the lost lines are not
        // overwritten without a copy. The filter, if set, decides which bytes that copy holds.
        const QString aside = KeepAside(m_file, filter ? filter(m_raw, *m_ini) : m_raw, &created);
        if (aside.isEmpty())
            return fail(QStringLiteral("%1 was not written: the file as it was could not be kept aside").arg(m_file));
        if (created)
            std::fprintf(stderr, "Config.ini had lines that could not be read; the file as it was is kept as %s, "
                                 "and it is written without them.\n", qPrintable(aside));
    }
    QString error;
    if (!ReplaceFile(m_file, bytes, &error))
        return fail(error);
    // The new bytes become the base for the next Commit on this object. NoteLines comes last
    // because it reads m_text.
    m_raw = bytes;
    m_text = Clean(bytes);
    m_exists = true;
    NoteLines();
    return true;
}

}  // namespace configini
