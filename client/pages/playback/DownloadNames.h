#pragma once
// Where a queued download goes: the download folder from the settings and a file name made of
// the device's adapter kind, its name or address, the channel, the times and the extension the
// record container setting chooses. Device names and addresses come from outside, so they are
// cleaned before they reach a file name, and the full path always lies inside the folder.

#include <QString>

#include <cstdint>
#include <vector>

#include "adapters/common/ZelkApi.h"

namespace downloadnames {

// What a name is made of: the task's part and the device's.
struct Input
{
    int32_t kind = 0;          // 2 by record file, any other value by time
    int32_t channel = 0;       // 0-based
    int32_t startTime = 0;     // by time: the span
    int32_t endTime = 0;
    const KX_Record_File_Info* firstFile = nullptr;  // by record file: the first entry
    QString devName;
    QString address;
    int32_t devFac = 0;
    QString folder;            // Storage/RemoteRecordPath
    int record = 0;            // Storage/Record: 1 avi, 2 mp4, else raw
};

struct Names
{
    QString folder;
    QString name;
    QString fullPath;      // folder + "/" + name; empty when no name fits inside the folder
    QString requestPath;   // what the download request carries: the full path for both kinds
};

// The names alone: touches no file.
Names Make(const Input& in);

// Creates the folder with its missing parents; true when it exists afterwards.
bool CreateFolder(const QString& folder);

}  // namespace downloadnames
