/*
 * Builds file names for recordings and snapshots out of text that may hold unusable characters or
 * be too long. The text first goes through SanitizePart; Fit then shortens it from the end until
 * ConfinedPath accepts the folder and name together. The fixed parts (prefix, tag, channel, time,
 * extension) are not cut, so an empty result means that even they do not fit, and callers must
 * check for it.
 */
#include "logic/LiveFileNames.h"

#include <QDir>

namespace livenames {

namespace {

// Letters and digits of any script pass, not just ASCII. A slash falls to the default, so a
// cleaned part cannot add a folder level.
bool SafeChar(QChar c)
{
    if (c.isLetterOrNumber())
        return true;
    switch (c.unicode()) {
    case ' ':
    case '-':
    case '_':
    case '.':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

int Utf8Size(const QString& s)
{
    return s.toUtf8().size();
}

// Shortens the variable part (whole characters from its end) until make() fits; empty when even
// an empty part does not fit.
template <class Make>
QString Fit(const QString& folder, QString part, Make make)
{
    // Ends because each round removes at least one UTF-16 unit and an empty part is tried last.
    for (;;) {
        const QString name = make(part);
        const QString path = ConfinedPath(folder, name);
        if (!path.isEmpty() && Utf8Size(name) <= kMaxPathBytes)
            return name;
        if (part.isEmpty())
            return QString();
        // Never splits a surrogate pair: for "a" plus one pair the size is 3, cut starts at 2 on
        // the low half and steps back to 1, leaving "a".
        int cut = part.size() - 1;
        if (cut > 0 && part.at(cut).isLowSurrogate())
            --cut;
        part.truncate(cut);
    }
}

}  // namespace

// For example "..cam/1. " becomes ".cam_1. " in the loop and "cam_1" after trimming. Text made
// only of dots and spaces comes back empty.
QString SanitizePart(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair is judged as one character, giving both halves or a single '_'. A lone half goes
        // on to SafeChar and becomes '_'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const uint code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (QChar::isLetterOrNumber(code)) {
                out.append(c);
                out.append(text.at(i + 1));
            } else {
                out.append(QLatin1Char('_'));
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('.') && out.endsWith(QLatin1Char('.')))
            continue;  // ".." never survives
        out.append(SafeChar(c) ? c : QChar(QLatin1Char('_')));
    }
    // Both characters are tested in each round, so a mixed run such as ". ." goes completely.
    while (!out.isEmpty() && (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char(' '))))
        out.remove(0, 1);
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))))
        out.chop(1);
    return out;
}

QString TimeText(time_t t)
{
    // A time that cannot be converted still gives a 15-character text, so the name keeps its
    // shape.
    struct tm lt;
    if (!localtime_r(&t, &lt))
        return QStringLiteral("19700101_000000");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                  lt.tm_hour, lt.tm_min, lt.tm_sec);
    return QString::fromLatin1(buf);
}

QString RecordExtension(int format, bool h265, int* fileType)
{
    // Set before the extension is chosen; only the raw H.265 case below overwrites it, with 0. The
    // H.265 flag has no effect on formats 1 and 2.
    if (fileType)
        *fileType = format;
    if (format == 1)
        return QStringLiteral(".avi");
    if (format == 2)
        return QStringLiteral(".mp4");
    if (h265) {
        if (fileType)
            *fileType = 0;
        return QStringLiteral(".h265");
    }
    return QStringLiteral(".h264");
}

QString RecordFileName(const QString& folder, int adapterKind, const QString& deviceName, int channel, time_t t,
                       const QString& ext)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d_", adapterKind);
    const QString head = QString::fromLatin1(prefix);
    // Channels count from 0 but are shown from 1: kind 3, device "Gate", channel 0 and ".mp4" give
    // "03_Gate_1_<time>.mp4".
    const QString tail = QStringLiteral("_%1_%2").arg(channel + 1).arg(TimeText(t)) + ext;
    return Fit(folder, SanitizePart(deviceName), [&](const QString& part) { return head + part + tail; });
}

QString SnapshotFileName(const QString& folder, const QString& tagText, const QString& deviceText, int channel,
                         time_t t, const QString& ext)
{
    // The tag is cleaned but not shortened; only the device text gives way when the path is too
    // long.
    const QString tag = QLatin1Char('[') + SanitizePart(tagText) + QLatin1Char(']');
    struct tm lt;
    char stamp[32] = "19700101_000000";
    if (localtime_r(&t, &lt))
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                      lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    const QString tail = QStringLiteral("_%1]").arg(channel + 1) + QString::fromLatin1(stamp) + ext;
    return Fit(folder, SanitizePart(deviceText),
               [&](const QString& part) { return tag + QLatin1Char('[') + part + tail; });
}

QString ConfinedPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return QString();
    const QString base = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    // The closing slash keeps folder "/rec" from matching "/rec2/x". The root already ends in one,
    // and a second would match no cleaned path.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!path.startsWith(prefix) || path.mid(prefix.size()).contains(QLatin1Char('/')))
        return QString();
    // Measured in UTF-8 bytes, not characters: 255 passes, 256 is refused.
    if (Utf8Size(path) > kMaxPathBytes)
        return QString();
    return path;
}

}  // namespace livenames
