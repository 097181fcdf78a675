/*
 * Builds the name and path of a download from one Input, with no state kept between calls. Make
 * picks the extension, turns the times into local calendar text, joins the parts by one of three
 * patterns and lets ConfinedPath set the result inside the folder. CreateFolder is separate, so
 * Make can run before the folder exists.
 */
#include "pages/playback/DownloadNames.h"

#include <QDir>

#include <cstdio>
#include <ctime>

#include "logic/LiveFileNames.h"

namespace downloadnames {
namespace {

// When localtime_r fails, the result is 1 January 1970 with a zero clock, so the name reads
// 19700101_000000 instead of holding undefined fields.
struct tm LocalParts(int32_t t)
{
    struct tm lt {};
    const time_t v = static_cast<time_t>(t);
    if (!localtime_r(&v, &lt)) {
        lt = {};
        lt.tm_year = 70;
        lt.tm_mday = 1;
    }
    return lt;
}

QString Extension(const Input& in)
{
    if (in.kind == 2 && in.firstFile && in.firstFile->PictureFlag != 0)
        return QStringLiteral(".jpg");
    if (in.devFac == 4)
        return QStringLiteral(".h264");
    if (in.record == 1)
        return QStringLiteral(".avi");
    if (in.record == 2)
        return QStringLiteral(".mp4");
    return QStringLiteral(".h264");
}

}  // namespace

Names Make(const Input& in)
{
    Names out;
    out.folder = in.folder;
    const QString ext = Extension(in);
    char buf[64];
    if (in.kind == 2) {
        const struct tm s = LocalParts(in.firstFile ? in.firstFile->StartTime : 0);
        std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", s.tm_year + 1900, s.tm_mon + 1, s.tm_mday,
                      s.tm_hour, s.tm_min, s.tm_sec);
        const QString timeText = QString::fromLatin1(buf);
        std::snprintf(buf, sizeof buf, "%02d", in.devFac);
        const QString kindText = QString::fromLatin1(buf);
        // Names and addresses never carry a separator or ".." into the folder; for kind 4 this
        // keeps its "/" to "_" rule.
        QString nameText = in.devName.isEmpty() ? in.address : in.devName;
        if (!in.devName.isEmpty() && in.devFac == 4)
            nameText.replace(QLatin1Char('/'), QLatin1Char('_'));
        nameText = livenames::SanitizePart(nameText);
        const QString channelText = QString::number(in.channel + 1);
        // With devFac 4, name Cam and channel 0 the name starts "04_Cam_1_"; with devFac 1 it
        // starts "00_01_Cam_1_".
        const QString pattern = (in.devFac == 3 || in.devFac == 4) ? QStringLiteral("%1_%2_%3_%4%5")
                                                                   : QStringLiteral("00_%1_%2_%3_%4%5");
        // One arg call with all parts replaces in a single pass, so a "%1" inside a device name
        // stays plain text.
        out.name = pattern.arg(kindText, nameText, channelText, timeText, ext);
    } else {
        const struct tm s = LocalParts(in.startTime);
        const struct tm e = LocalParts(in.endTime);
        std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d-%02d%02d%02d", s.tm_year + 1900, s.tm_mon + 1,
                      s.tm_mday, s.tm_hour, s.tm_min, s.tm_sec, e.tm_hour, e.tm_min, e.tm_sec);
        const QString timeText = QString::fromLatin1(buf);
        std::snprintf(buf, sizeof buf, "%02d", in.channel + 1);
        out.name = QStringLiteral("%1_%2_%3_%4%5")
                       .arg(QStringLiteral("00"), livenames::SanitizePart(in.address), QString::fromLatin1(buf),
                            timeText, ext);
    }
    out.fullPath = livenames::ConfinedPath(in.folder, out.name);
    out.requestPath = out.fullPath;
    return out;
}

bool CreateFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QDir dir(folder);
    return dir.exists() || dir.mkpath(QStringLiteral("."));
}

}  // namespace downloadnames
