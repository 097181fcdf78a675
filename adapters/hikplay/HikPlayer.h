// HikPlayAdapter: the player adapter of the hik streams and files over PlayCtrl. One instance,
// HikPlayer, carries out every export; client ports 0 to 99 map to PlayCtrl's own ports.
#pragma once

#include "adapters/common/PlayApi.h"

#include <QFile>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class HikPlayer
{
public:
    enum { kPorts = 100, kStreamBuffer = 1048576, kFeedRetries = 10 };

    static HikPlayer* Instance();  // created on first use, kept for the process

    int32_t OpenStreamEx(int32_t port, int32_t mode, int32_t flag);
    int32_t StartPlay(int32_t port, uint32_t window);
    int32_t StopPlay(int32_t port);
    int32_t CloseStream(int32_t port);
    int32_t InputData(int32_t port, uint8_t* buffer, int32_t size, int32_t type);
    int32_t SetPlayPos(int32_t port, float pos);
    int32_t CatchPic(int32_t port, const char* path, int32_t format);
    int32_t QueryInfo(int32_t port, char* output, int32_t size, int32_t* returned);
    int32_t StartDataRecord(int32_t port, const char* path);
    int32_t StopDataRecord(int32_t port);
    int32_t OpenFile(int32_t port, const char* path);
    int32_t OpenFileEx(int32_t port, const char* path, fFileRefCallBack indexCb, void* user);
    int32_t CloseFile(int32_t port);
    int32_t SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void* user);
    int32_t SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT* rect, uint32_t window, uint8_t enable);
    int32_t RectangleRegion(int32_t port, const PLAYAPI_RECT* rect);

    // The PlayCtrl port of a client port; false when it has no player. The port's lock is held
    // by the caller for as long as it uses the PlayCtrl port.
    bool PlayPort(int32_t port, int32_t* playPort);
    std::recursive_mutex* PortLock(int32_t port);

    // Unpacks PlayCtrl's packed picture time; false for a value of 0 or less.
    static bool UnpackTime(int32_t packed, PLAYAPI_TIME* out);

private:
    struct PortEntry {
        int32_t port = 0;
        int32_t mode = 0;
        int32_t flag = 0;
        uint32_t window = 0;
        bool opened = false;
        bool pending = false;
    };
    struct PortRecord {
        int32_t playPort = -1;
        std::unique_ptr<QFile> record;
        fFileEndCallBack fileEndCb = nullptr;
        void* fileEndUser = nullptr;
        uint32_t window = 0;
    };

    HikPlayer();
    bool ValidPort(int32_t port) const { return port >= 0 && port < kPorts; }
    PortRecord* Record(int32_t port);  // under the port's lock
    PortRecord* NewRecord(int32_t port, int32_t playPort, uint32_t window);
    void RemoveRecord(int32_t port);
    int32_t OpenFromHeader(int32_t port, uint8_t* header, int32_t size);

    static void FileEndRelay(int32_t playPort, void* user);
    static void DrawRelay(int32_t playPort, void* painter, void* user);
    void RunFileEnds();

    std::recursive_mutex m_portLocks[kPorts];  // one per client port: look-up, feed, open, close
    PortEntry m_entries[kPorts];
    std::mutex m_mapMutex;                     // the port map itself
    std::map<int32_t, std::unique_ptr<PortRecord>> m_ports;

    std::mutex m_overlayMutex;
    PLAYAPI_RECT m_overlay{0, 0, 0, 0};

    // One thread hands PlayCtrl's file-end notices to the client.
    std::mutex m_endMutex;
    std::condition_variable m_endCv;
    std::deque<int32_t> m_endQueue;
    std::thread m_endThread;
};
