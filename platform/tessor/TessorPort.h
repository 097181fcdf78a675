// One Tessor port: its source (stream input or file), its decode thread, its decoders
// and its link to a window.
#pragma once

#include "adapters/common/PlayApi.h"
#include "adapters/common/PrivateFrame.h"
#include "platform/tessor/Tessor.h"
#include "platform/tessor/TessorFile.h"
#include "platform/tessor/TessorSurface.h"

#include <QImage>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct AVFormatContext;

class TessorPort : public std::enable_shared_from_this<TessorPort>
{
public:
    explicit TessorPort(int32_t port);
    ~TessorPort();

    bool OpenStream(int32_t bufferSize);
    bool OpenFile(const std::string &path);
    bool IsFile() const { return m_isFile; }
    bool IsOpen() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }
    bool SetStreamMode(int32_t mode);
    bool InputData(const uint8_t *data, int32_t size);

    bool Play(uint32_t window);
    bool Stop();
    bool ChangeWindow(uint32_t window);

    bool Pause(bool pause);
    bool Fast();
    bool Slow();
    bool StepForward();
    bool StepBack();
    float PlayPos() const;
    bool SetPlayPos(float pos);
    int64_t PlayedTime() const { return m_playedTime.load(); }

    bool SetDisplayCallBack(fDisplayCallBack cb, void *user);
    bool SetFileEndCallBack(fFileEndCallBack cb, void *user);
    bool SetFileRefCallBack(fFileRefCallBack cb, void *user);
    bool SetDrawCallBack(fDrawCallBack cb, void *user);
    bool SetOverlay(const PLAYAPI_RECT &rect);
    // Region 0: the part of the picture shown (electronic zoom). A region above 0 with a window:
    // the picture is shown in that window as well (enable) or no longer (disable).
    bool SetDisplayRegion(int32_t region, const PLAYAPI_RECT *rect, uint32_t window, bool enable);

    bool CatchPic(const std::string &path, int32_t format);
    bool StartRecord(const std::string &path, int32_t format);
    bool StopRecord();

    bool SetColor(int32_t region, int32_t b, int32_t c, int32_t s, int32_t h);
    bool GetColor(int32_t region, int32_t *b, int32_t *c, int32_t *s, int32_t *h) const;
    int32_t BufferValue(int32_t kind) const;
    int32_t SourceRemain() const;
    bool ResetBuffer(int32_t kind);
    bool Refresh();

    bool PictureSize(int32_t *w, int32_t *h) const;
    bool IsH265() const { return m_h265.load(); }

    void SetVolume(uint16_t v) { m_volume = v; }
    uint16_t Volume() const { return m_volume.load(); }
    void SetSound(bool on) { m_sound = on; }
    void SetDisplayBuf(int32_t n) { m_displayBufs = n; }
    void SetAnalysis(int kind, bool on) { m_analysis[kind & 3] = on; }

    void Stats(TessorStats *s) const;
    void LiveStats(TessorLiveStats *s) const;
    // Tests and benchmarks: a hook run before each picture is decoded, and one run on the GUI
    // thread after a picture is painted.
    void SetDecodeHook(TessorDecodeHook hook, void *user);
    void SetPaintedHook(TessorPaintedHook hook, void *user);

private:
    void Run();
    void RunStream();
    void RunFile();
    // Decodes one frame of the source; present=false decodes without showing.
    void HandleFrame(const privframe::Frame &f, bool paced, int64_t arrivalUs, bool nearFull);
    // live ports: false when the picture is skipped because the port is behind
    bool KeepLivePicture(bool key, int64_t arrivalUs, bool nearFull);
    // live ports whose window has not shown the previous picture: false when the picture is
    // left undecoded; otherwise waits (up to the lag limit) for the window to take it
    bool FollowWindow(const privframe::Frame &f, bool key, int64_t arrivalUs);
    // The window a live port decodes for: its own while shown, else the first shown further
    // window (an alarm video window fed by a live window whose page is not in front), else one
    // not found yet, else its own (a port whose windows all show nothing gets key frames only).
    std::shared_ptr<TessorSurface> FollowedSurface();
    void HandleUnit(const TessorUnit &u, bool present, bool paced);
    bool DecodeVideo(const uint8_t *data, size_t size, int codecHint, const AVCodecParameters *par, bool present,
                     bool paced, int64_t arrivalUs);
    void DecodeAudio(const uint8_t *data, size_t size, uint8_t encoding, uint8_t bits);
    void AfterPicture(AVFrame *frame, bool present, bool paced);
    // decode thread: the newest picture for the window (replaces one not yet painted)
    void PostPicture(const AVFrame *frame);
    // m_mutex held: window no longer shows the pictures as well
    void DropMirrorLocked(uint32_t window);
    void Pace();
    // Decode thread, m_mutex held by `lock`: waits on m_cv until `done` holds or the steady clock
    // reaches `untilUs` (0: no limit; false then), putting pictures held back by the windows
    // (see TessorSurface::PutHeld) when they come due before it, m_mutex released meanwhile.
    bool WaitPuttingHeld(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done, int64_t untilUs = 0);
    // Decode thread, m_mutex not held: puts the pictures held back by the windows whose interval
    // has ended; the time the next held one is due (0 when none is held).
    int64_t PutDueHeld();
    // Live ports, decode thread: a picture held back for a window is put (at its interval's end)
    // before the next picture is handed to the windows, so that pictures decoded in a burst (the
    // thread was starved of CPU or waited for its turn) are shown at the window's pace rather than
    // replaced unseen. The wait comes after the next picture's decoding, which thus overlaps it (a
    // wait for a decoding turn puts the held picture at its time too). False when the port stops.
    bool PutHeldBeforeNext();
    // 1 go on, 0 stop, -1 a seek or step back came first (files)
    int WaitWhilePaused();
    void RecordFrame(const privframe::Frame &f);
    void CloseAvi();
    void FlushDecoders(bool video, bool audio);
    void FreeDecoders();
    void JoinThread();
    void CallFileEnd();

    const int32_t m_port;
    bool m_isFile = false;
    bool m_open = false; // a stream or a file was opened

    // shared with client threads
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    struct Block {
        std::vector<uint8_t> data;
        int64_t arrivalUs; // steady clock, when the block came in
    };
    std::deque<Block> m_input; // blocks as they came, not yet parsed
    size_t m_inputBytes = 0;
    size_t m_capacity = 0;
    std::atomic<size_t> m_parserBuffered{0};
    std::atomic<int32_t> m_mode{PLAYAPI_STREAM_REALTIME};
    std::thread m_thread;
    std::thread::id m_threadId;
    bool m_stop = false;
    std::atomic<bool> m_stopFlag{false}; // m_stop, read without m_mutex
    bool m_running = false;
    bool m_paused = false;
    int m_steps = 0;
    bool m_stepBack = false;
    int m_speed = 0;           // rate = 2^m_speed
    double m_seek = -1;        // requested position 0..1
    bool m_resetSource = false;
    bool m_flushVideo = false;
    bool m_flushAudio = false;
    bool m_refresh = false;
    std::shared_ptr<TessorSurface> m_surface;
    uint32_t m_window = 0;
    // Further windows that show the same pictures (m_mutex); never the window of m_surface.
    std::vector<std::shared_ptr<TessorSurface>> m_mirrors;
    std::vector<uint32_t> m_mirrorWindows;

    // callbacks: held while one runs, so that after a setter returns the old one is done
    mutable std::recursive_mutex m_cbMutex;
    fDisplayCallBack m_displayCb = nullptr;
    void *m_displayUser = nullptr;
    fFileEndCallBack m_fileEndCb = nullptr;
    void *m_fileEndUser = nullptr;
    fFileRefCallBack m_fileRefCb = nullptr;
    void *m_fileRefUser = nullptr;
    fDrawCallBack m_drawCb = nullptr;
    void *m_drawUser = nullptr;
    TessorPaintedHook m_paintedHook = nullptr;
    void *m_paintedUser = nullptr;
    PLAYAPI_RECT m_overlay{0, 0, 0, 0};

    // decode thread
    std::unique_ptr<TessorFileSource> m_file;
    std::string m_filePath;
    privframe::Parser m_parser;
    AVCodecContext *m_vctx = nullptr;
    int m_vcodec = 0; // AVCodecID of m_vctx
    AVCodecContext *m_actx = nullptr;
    int m_acodec = 0;
    AVPacket *m_pkt = nullptr;
    AVFrame *m_frame = nullptr;
    AVFrame *m_aframe = nullptr;
    int64_t m_dueUs = 0;
    int m_frameRate = 25;
    bool m_haveKey = false;
    int64_t m_keyTime = 0;       // time_t of the last key frame with a time
    int64_t m_sinceKey = 0;      // pictures since that key frame
    int64_t m_curIndex = -1;     // file: video frame shown last
    int64_t m_skipUntil = -1;    // file: decode without showing up to this frame
    bool m_endReported = false;
    bool m_skipToKey = false;    // live: behind, pictures are skipped up to the next key frame
    bool m_inputLost = false;    // live: a block was refused (m_mutex)
    std::atomic<int64_t> m_newestUs{0}; // arrival of the newest block
    std::vector<uint8_t> m_i420;
    std::atomic<uint64_t> m_skippedPictures{0}, m_refusedBlocks{0};
    TessorDecodeHook m_decodeHook = nullptr; // m_cbMutex
    void *m_decodeHookUser = nullptr;

    // snapshot source and picture facts, shared
    mutable std::mutex m_frameMutex;
    AVFrame *m_last = nullptr;
    std::atomic<int> m_width{0}, m_height{0};
    std::atomic<bool> m_h265{false};
    std::atomic<int64_t> m_playedTime{0};
    std::atomic<int64_t> m_videoFrames{0};

    // colour and display region (read by the decode thread for each conversion)
    mutable std::mutex m_viewMutex;
    int m_color[4] = {TESSOR_COLOR_DEFAULT, TESSOR_COLOR_DEFAULT, TESSOR_COLOR_DEFAULT, TESSOR_COLOR_DEFAULT};
    PLAYAPI_RECT m_crop{0, 0, 0, 0};
    bool m_cropOn = false;

    // recording
    std::mutex m_recMutex;
    FILE *m_rec = nullptr;
    int m_recFormat = TESSOR_REC_RAW;
    std::string m_recPath;
    AVFormatContext *m_avi = nullptr;
    int64_t m_aviFrames = 0;
    bool m_aviWaitKey = true;

    std::atomic<uint16_t> m_volume{0x7FFF};
    std::atomic<bool> m_sound{false};
    std::atomic<int32_t> m_displayBufs{1};
    std::atomic<bool> m_analysis[4]{};

    std::atomic<uint64_t> m_decoded{0}, m_decodeErrors{0}, m_audioBlocks{0}, m_threadCpuNs{0};
};
