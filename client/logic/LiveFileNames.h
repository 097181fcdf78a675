#pragma once
// Names of local record files and snapshots. Device names and addresses come from outside (the
// operator, a LAN search, a cloud account), so the parts made from them keep only a safe set of
// characters, and every full path stays inside its folder and within the 255 bytes of UTF-8 that
// the notifies and the player take.

#include <QString>

#include <ctime>

namespace livenames {

constexpr int kMaxPathBytes = 255;

// Letters, digits, space, '-', '_', '.', '(' and ')'; anything else becomes '_'. Runs of dots
// collapse to one, and leading or trailing dots and spaces are dropped.
QString SanitizePart(const QString& text);

// Local time of t as "%04d%02d%02d_%02d%02d%02d".
QString TimeText(time_t t);

// Extension of a record format: ".avi" (1), ".mp4" (2), else ".h264", which becomes ".h265" for
// an H.265 stream. rawType: the file type handed to the player (0 for a raw ".h265" file).
QString RecordExtension(int format, bool h265, int* fileType);

// "%02d_<device name>_<channel+1>_<time><ext>", the device name cut so that the folder, "/" and
// the name fit kMaxPathBytes. Empty when even an empty device name does not fit.
QString RecordFileName(const QString& folder, int adapterKind, const QString& deviceName, int channel, time_t t,
                       const QString& ext);

// "[<tag text>][<device text>_<channel+1>]<yyyyMMdd_hhmmss><ext>", fitted as above.
QString SnapshotFileName(const QString& folder, const QString& tagText, const QString& deviceText, int channel,
                         time_t t, const QString& ext);

// folder + "/" + name when the cleaned result lies directly inside the cleaned folder and fits
// kMaxPathBytes; empty otherwise.
QString ConfinedPath(const QString& folder, const QString& name);

}  // namespace livenames
