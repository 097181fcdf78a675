#pragma once
// What the playback module and its sessions take from outside: the device store, the adapters and
// decode channels, the record-query store, the clock, the watch periods, the record format setting
// and the desktop's picture opener. The defaults reach the process-wide objects; tests give their own.

#include "logic/LiveEnv.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CRecordQueryStore;

struct PlaybackEnv {
    // Device records (the live module's view of the store). Null: no device is found.
    std::shared_ptr<ILiveStore> store;
    std::function<CSdkManager*()> sdkManager;
    std::function<CDecodeChannelPool*()> decodePool;
    std::function<CRecordQueryStore*()> queryStore;
    // Seconds since 1970.
    std::function<int64_t()> clock;
    // Storage/Record: the format a download by time is written in.
    std::function<int32_t()> recordFormat;
    // Shows a downloaded picture (the desktop's viewer).
    std::function<void(const QString& path)> openPicture;
    // The watchdog's period and the idle wait of a session's progress thread.
    int watchdogMs = 5000;
    int progressIdleMs = 5;

    static PlaybackEnv Defaults();
};

// The environment every playback module created afterwards takes (the router creates the module).
void SetPlaybackEnv(const PlaybackEnv& env);
PlaybackEnv CurrentPlaybackEnv();
void ResetPlaybackEnv();
