#pragma once
// A decode channel is the client's handle on one player port: it opens a live stream or a recorded
// file in the player library that decodes the device's streams, starts display into a native
// window, takes stream data and forwards every playing control to that player. The port is the
// channel's index in the pool (CDecodeChannelPool).

#include "adapters/common/PlayApi.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CSdkManager;
class CPlayerSdkLib;

// The windows a channel feeds: a widget reference (token), its native window id and its kind. A
// window is known by its native id throughout: the exchange of two windows names only those.
struct DecodeWindow {
    uint32_t widget;
    uint32_t hwnd;
    int32_t kind;
};

// Layout of the analysis rule record given to SetPEARule.
enum : int32_t {
    PEA_HEADER_SIZE = 20,
    PEA_KIND_WORD = 12,        // fourth 32-bit word of the header
    PEA_KIND0_OFFSET = 20,
    PEA_KIND0_SIZE = 160,
    PEA_KIND1_OFFSET = 180,
    PEA_KIND1_SIZE = 36,
    PEA_EXTRA_OFFSET = 216,
    PEA_EXTRA_SIZE = 64,
    PEA_RULE_SIZE = 280,
    HUM_RECORD_SIZE = 84,      // SetHum: the record, its flag word follows it
    ANALYSIS_LINE_SIZE = 740,      // SetAnalysiLine: data size given with the record's first three words
    ANALYSIS_EXTRA_OFFSET = 748,   // the extra data follows the record's first 748 bytes
    ANALYSIS_EXTRA_SIZE = 64,
    ANALYSIS_RECORD_SIZE = ANALYSIS_EXTRA_OFFSET + ANALYSIS_EXTRA_SIZE,
};

class CDecodeChannel : public QObject {
    Q_OBJECT
public:
    enum {
        LIVE_BUFFER_SIZE = 7680000,
    };
    // Display region by which the player shows the picture in a further window as well
    // (region 0 is the electronic zoom of the window it is drawn in).
    static constexpr int32_t kMirrorRegion = 1;

    CDecodeChannel(int index, CSdkManager* manager);
    ~CDecodeChannel() override;

    int Index() const { return m_index; }
    bool IsOpened() const { return m_opened.load() != 0; }
    int PlayerFac() const { return m_playerFac.load(); }
    // Set by the playback windows' controller while it records from this channel.
    int Recording() const { return m_recording.load(); }
    void SetRecording(int on) { m_recording = on ? 1 : 0; }

    // Windows fed by the channel, keyed by native window id, oldest first. A window of kind 4
    // also moves the picture into it; a window of another kind added while the picture is on
    // screen shows it as well (the player's display region kMirrorRegion in that window).
    virtual bool AddWindow(uint32_t widget, uint32_t hwnd, int32_t kind);
    // Removes the window with native id hwnd; returns how many windows are left. When the
    // picture was drawn there and windows remain, it moves to one of them.
    virtual int RemoveWindow(uint32_t widget, uint32_t hwnd);
    virtual void RemoveAllWindows();
    virtual bool HasWindow(uint32_t hwnd) const;
    virtual int GetWindowCount() const;
    std::vector<DecodeWindow> Windows() const;
    // The native window the player draws into: the one display started in, or the last one
    // the picture moved into; 0 before display starts and after every window is gone.
    uint32_t DrawWindow() const { return m_drawWindow.load(); }

    virtual bool RectangleRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    virtual void NotifyOpen(uint32_t value1, uint32_t value2);
    // Electronic zoom: the widget rectangle (x1, y1)-(x2, y2) of a widget width x height.
    virtual bool SetDisplayRegion(uint32_t window, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool enable,
                                  int32_t widgetWidth, int32_t widgetHeight);
    // rule: PEA_RULE_SIZE bytes laid out as the PEA_ constants say.
    virtual bool SetPEARule(int, int32_t port, const uint8_t* rule);
    // record: ANALYSIS_RECORD_SIZE bytes; its first three 32-bit words go to the player as they are.
    virtual bool SetAnalysiLine(int, int32_t port, const uint8_t* record);
    // record: HUM_RECORD_SIZE bytes followed by the 32-bit flag word.
    virtual bool SetHum(int, int32_t port, const uint8_t* record);

    virtual bool OpenStream(int, int32_t deviceFac, bool live) = 0;
    virtual bool CloseStream(int) = 0;
    virtual bool OpenFile(int, const char* path) = 0;
    virtual bool CloseFile(int) = 0;
    virtual bool StartPlay(uint32_t window) = 0;
    virtual bool StopPlay(int) = 0;
    virtual bool NoPlay(int, int32_t value) = 0;
    virtual bool InputData(int, uint8_t* buffer, int32_t size, int32_t dataType) = 0;
    virtual bool PlaySound(int) = 0;
    virtual bool StopSoundShare(int) = 0;
    virtual bool CatchPic(int, const char* path, int32_t pictureType) = 0;
    virtual bool SetColor(int, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue) = 0;
    virtual bool GetColor(int, int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue) = 0;
    virtual bool PlayFast(int) = 0;
    virtual bool PlaySlow(int) = 0;
    virtual bool PlayPause(int, bool pause) = 0;
    virtual bool SetPlayPos(int, float position) = 0;
    virtual float GetPlayPos(int) = 0;
    virtual bool StepForward(int) = 0;
    virtual bool StepBack(int) = 0;
    virtual int32_t GetBufferValue(int, int32_t type) = 0;
    virtual int32_t GetSourceBufferRemain(int) = 0;
    virtual bool ResetSourceBuffer(int) = 0;
    virtual bool ResetBuffer(int) = 0;
    virtual bool RefreshPlay(int) = 0;
    virtual bool QueryInfo(int, int32_t type, char* buffer, int32_t size, int32_t* returned) = 0;
    virtual bool IsH265(int) = 0;
    virtual bool StartDataRecord(int, const char* path, int32_t fileType) = 0;
    virtual bool StopDataRecord(int) = 0;
    virtual bool SetVolume(int, uint16_t volume) = 0;
    virtual int32_t GetVolume(int) = 0;
    virtual bool SetParam(int, int32_t type, int32_t value) = 0;
    virtual bool SetFileEndCallBack(int, fFileEndCallBack cb, void* user) = 0;
    virtual bool SetNeedDecodePasswordCallback(int, void* cb, void* user) = 0;
    virtual bool RegisterDrawFun(int, fDrawCallBack cb, void* user) = 0;

signals:
    void sig_VideoResize(int, int);

protected:
    CPlayerSdkLib* Player() const;
    CPlayerSdkLib* FirstPlayer() const;
    // The channel's own player when it is of fac 3 or 4, else the first player.
    CPlayerSdkLib* RegionPlayer() const;
    // Display implementations report the window their display started in.
    void SetDrawWindow(uint32_t hwnd) { m_drawWindow = hwnd; }
    // The windows of the list other than the one drawn in show the picture as well.
    void ShowInOtherWindows();

    CSdkManager* m_manager;
    std::atomic<int> m_opened{0};
    std::atomic<int> m_playerFac{0};
    std::atomic<int> m_recording{0};
    const int m_index;

private:
    // Moves the picture into native window hwnd through the player that holds the stream.
    bool MovePicture(uint32_t hwnd);
    // The player that holds the stream: the channel's own once opened, else the first player.
    CPlayerSdkLib* StreamPlayer() const;
    // Window hwnd shows the picture as well, or no longer.
    void StartMirror(uint32_t hwnd);
    void StopMirror(uint32_t hwnd);

    mutable std::mutex m_windowsLock;
    std::vector<DecodeWindow> m_windows;
    std::atomic<uint32_t> m_drawWindow{0};
};

class CDecodeSoftChannel : public CDecodeChannel {
    Q_OBJECT
public:
    CDecodeSoftChannel(int index, CSdkManager* manager) : CDecodeChannel(index, manager) {}

    bool IsPaused() const { return m_paused.load(); }

    // The player fac that decodes a device adapter's streams (decode mode, else the fac itself).
    static int32_t PlayerFacFor(const CSdkManager* manager, int32_t deviceFac);
    // The player fac a recorded file is played with, from its name and its first bytes.
    static int32_t PlayerFacForFile(const CSdkManager* manager, const char* path);
    // A raw private-stream file: larger than 1036 bytes and starting with "264DV".
    static bool IsRawStreamFile(const char* path);

    bool OpenStream(int, int32_t deviceFac, bool live) override;
    bool CloseStream(int) override;
    bool OpenFile(int, const char* path) override;
    bool CloseFile(int) override;
    bool StartPlay(uint32_t window) override;
    bool StopPlay(int) override;
    bool NoPlay(int, int32_t value) override;
    bool InputData(int, uint8_t* buffer, int32_t size, int32_t dataType) override;
    bool PlaySound(int) override;
    bool StopSoundShare(int) override;
    bool CatchPic(int, const char* path, int32_t pictureType) override;
    bool SetColor(int, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue) override;
    bool GetColor(int, int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue) override;
    bool PlayFast(int) override;
    bool PlaySlow(int) override;
    bool PlayPause(int, bool pause) override;
    bool SetPlayPos(int, float position) override;
    float GetPlayPos(int) override;
    bool StepForward(int) override;
    bool StepBack(int) override;
    int32_t GetBufferValue(int, int32_t type) override;
    int32_t GetSourceBufferRemain(int) override;
    bool ResetSourceBuffer(int) override;
    bool ResetBuffer(int) override;
    bool RefreshPlay(int) override;
    bool QueryInfo(int, int32_t type, char* buffer, int32_t size, int32_t* returned) override;
    bool IsH265(int) override;
    bool StartDataRecord(int, const char* path, int32_t fileType) override;
    bool StopDataRecord(int) override;
    bool SetVolume(int, uint16_t volume) override;
    int32_t GetVolume(int) override;
    bool SetParam(int, int32_t type, int32_t value) override;
    bool SetFileEndCallBack(int, fFileEndCallBack cb, void* user) override;
    bool SetNeedDecodePasswordCallback(int, void* cb, void* user) override;
    bool RegisterDrawFun(int, fDrawCallBack cb, void* user) override;

private:
    static void DecodeCallback(int32_t port, const uint8_t* data, int32_t size, const PLAYAPI_FRAME_INFO* info,
                               void* user);
    static void FileRefCallback(int32_t port, void* user);

    std::atomic<bool> m_paused{false};
};
