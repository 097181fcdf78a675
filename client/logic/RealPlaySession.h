#pragma once
// The live stream of one device channel: one decode port of the pool, one device stream of the
// adapter, and the adapter's data callback feeding the stream straight into the decode channel on
// the adapter's thread (no queue, no lock). It also counts packets for the stream watch, forwards
// picture adjustments, holds the state of its local recording and of its instant replay, and runs
// one progress thread that reports the replay position.
//
// Threads: the module thread opens, closes, switches, records and replays, always under the
// module's session-map mutex (the stream and record watches take the same mutex). The adapter's
// thread only runs the data callbacks; the progress thread only reads the replay state under the
// session's own replay lock.

#include "logic/LiveEnv.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CDecodeChannel;
class CDeviceSdkLib;
class CRealPlayMdl;

class CRealPlaySession {
public:
    enum { NO_FREE_PORT = -10009 };

    CRealPlaySession(int32_t deviceId, int32_t channel, const LiveEnv* env);
    ~CRealPlaySession();
    CRealPlaySession(const CRealPlaySession&) = delete;
    CRealPlaySession& operator=(const CRealPlaySession&) = delete;

    int32_t DeviceId() const { return m_deviceId; }
    int32_t Channel() const { return m_channel; }
    int32_t PlayHandle() const { return m_playHandle.load(); }
    int32_t Stream() const { return m_stream; }
    int DecodePort() const { return m_port.load(); }
    int32_t AdapterKind() const { return m_adapterKind; }
    int32_t LoginHandle() const { return m_loginHandle; }
    int PacketCount() const { return m_packetCount.load(); }
    // Blocks the decode port refused (its buffer full): not fed again, since a live stream
    // moves on; the player resumes at the next key frame.
    int RefusedBlocks() const { return m_refusedBlocks.load(); }

    void SetStream(int32_t stream) { m_stream = stream; }
    // 0, or the adapter's error (-10009: no port, device, adapter, channel, player or display).
    int OpenVideo(uint32_t widget, uint32_t hwnd, int32_t windowId, int32_t kind);
    // widget 0 closes every window. Returns the windows left (0 when closed).
    int CloseVideo(uint32_t widget, uint32_t value, int32_t kind);
    // Swaps stream 1 and 2 on the same port and windows; 0, or an error after which the session
    // is idle (the port is given back).
    int SwitchStream(uint32_t widget, uint32_t hwnd);
    void Reset();

    void AddWindow(uint32_t widget, uint32_t hwnd, int32_t kind);
    // Moves the picture from one native window to another (both native window ids).
    void MoveWindow(uint32_t from, uint32_t to);
    int GetWindowCount() const;
    bool HasWindow(uint32_t hwnd) const;

    // Data callback of the live stream (user value: the session).
    static int32_t OnRealData(int32_t playHandle, int32_t dataType, uint8_t* buffer, int32_t size, void* user);
    int32_t InputStreamData(int32_t playHandle, int32_t dataType, uint8_t* buffer, int32_t size);

    // One stream watch step: 0 nothing to report, 1 stream lost, 2 stream back.
    int CheckStream();

    bool OpenSound(int32_t flag);
    bool CloseSound();
    bool SetColor(int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue);
    bool GetColor(int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue);
    bool SetVolume(int32_t volume);
    bool GetVolume(int32_t* volume);
    bool RectangleRegion(int32_t value, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool SetDisplayRegion(uint32_t window, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool on, int32_t width,
                          int32_t height);
    void NotifyOpen(uint32_t value1, uint32_t value2);
    bool SetPEARule(uint32_t widget, int32_t port, const uint8_t* rule);
    bool SetAnalysiLine(uint32_t widget, int32_t port, const uint8_t* record);
    bool SetHum(uint32_t widget, int32_t port, const uint8_t* record);
    static void DrawNothing(int32_t port, void* painter, void* user);

    // ---- Local recording and snapshots
    // format -1 keeps the previous format.
    bool StartRecord(int32_t format);
    void StopRecord();
    bool CatchPic(const char* path, int32_t pictureType);
    bool IsRecording() const { return m_recording; }
    uint32_t RecordStartTime() const { return m_recordStart; }
    uint32_t RecordStopTime() const { return m_recordStop; }
    const QString& RecordFileName() const { return m_recordName; }
    const QString& RecordFolder() const { return m_recordFolder; }
    int32_t RecordFormat() const { return m_recordFormat; }

    // ---- Instant replay
    // Handle of the device playback, 0 when none started.
    int32_t StartInstantReplay(uint32_t widget, uint32_t hwnd, CRealPlayMdl* module);
    // 0 when not in replay (or no adapter), else the result of Zelk_StopPlayback (1 or 0).
    int StopInstantReplay();
    // Ends a replay without going back to live (the window is closing); same result.
    int AbortInstantReplay();
    bool PauseInstantReplay(bool pause);
    int SeekInstantReplay(int32_t perMille);
    bool GetReplayTime(uint32_t* t);
    bool InReplay() const { return m_replayMode.load() != 0; }
    // After a way back to live failed: true when live runs again.
    bool LiveRestored() const { return m_playHandle.load() != 0; }
    static int32_t OnReplayData(int32_t playHandle, int32_t dataType, uint8_t* buffer, int32_t size, void* user);
    static void OnReplayPosition(int32_t playHandle, int32_t value, int32_t code, void* user);

private:
    // Asks the adapter for the live stream, the stall counters starting afresh: 0 with the play
    // handle kept, else the adapter's error (-1 when it gives none).
    int32_t StartRealStream(CDeviceSdkLib* adapter);
    CDeviceSdkLib* Adapter() const;
    CDecodeChannel* DecodeChannel() const;
    void GiveBackPort();
    // Ends the replay's device playback and player stream (no way back to live).
    int EndReplayPlayback();
    void ProgressLoop();
    time_t Now() const;

    const LiveEnv* m_env;
    const int32_t m_deviceId;
    const int32_t m_channel;
    std::atomic<int32_t> m_playHandle{0};
    int32_t m_stream = 0;
    std::atomic<int> m_port{-1};
    bool m_recording = false;
    uint32_t m_recordStart = 0;
    uint32_t m_recordStop = 0;
    QString m_recordName;
    QString m_recordFolder;
    int32_t m_recordFormat = 0;
    int32_t m_adapterKind = 0;
    int32_t m_loginHandle = 0;
    int32_t m_netMode = 0;
    bool m_stalled = false;
    bool m_justOpened = false;
    std::atomic<int> m_packetCount{0};
    std::atomic<int> m_refusedBlocks{0};
    int m_lastCount = 0;

    // Replay state: written by the module thread, read by the progress thread under m_replayLock.
    std::mutex m_replayLock;
    std::atomic<int> m_replayMode{0};
    CRealPlayMdl* m_module = nullptr;
    uint32_t m_replayStart = 0;
    uint32_t m_replayEnd = 0;
    uint32_t m_savedWidget = 0;
    uint32_t m_savedHwnd = 0;
    int32_t m_savedStream = 0;

    std::thread m_progress;
    std::mutex m_progressLock;
    std::condition_variable m_progressCond;
    bool m_progressStop = false;
};
