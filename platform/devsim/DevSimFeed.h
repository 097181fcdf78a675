// A paced feed of one channel's coded frames, for the device stand-ins: live video (the media
// looped, audio interleaved by its time, stalled once as the device's faults say) or a recorded time range of the channel (with the
// recorded times, the channel's audio interleaved likewise, seek, pause, play speed and a pace
// of its own for downloads).
#pragma once

#include "platform/devsim/DevSim.h"

namespace devsim {

struct FeedFrame {
    bool video = true;
    bool key = false;
    const std::string* data = nullptr;  // valid until the next call of Next()
    int64_t when = 0;                   // the frame's time (recordings: recorded time)
};

class DEVSIM_API Feed {
public:
    // Live video of a channel (index as listed for the device); false without such media. With
    // the device's stall fault the stream stops once, `stallAfter` seconds of video in, for
    // `stallFor` seconds (scaled by the speed), noted as "stall ch=<channel>", and goes on.
    bool OpenLive(const Device& dev, int channel, bool sub);
    // The recorded time [from, to) of a channel; false when nothing is recorded in it.
    bool OpenRange(const Device& dev, int channel, int64_t from, int64_t to);

    const MediaInfo& Video() const { return m_video; }
    bool H265() const { return m_h265; }
    bool HasAudio() const { return m_audioFrames != nullptr; }
    bool AudioALaw() const { return m_audio.codec != "g711u"; }
    int64_t From() const { return m_from; }
    int64_t To() const { return m_to; }

    // Waits until the next frame is due; false when stopped or (ranges) at the end.
    bool Next(StopFlag& stop, FeedFrame* out);

    // Any thread.
    void SetPlaySpeed(double speed);         // 1 = real time
    void SetPace(double pace);               // multiplies the play speed (downloads)
    void Pause(bool pause);
    void SeekTime(int64_t t);                // ranges: jump to a recorded time
    void RequestKeyFrame();                  // the next video frame is a key frame
    void Restart();                          // pacing starts anew (after a stall)
    // Ranges: share of the range sent so far, 0..1.
    double Progress() const;
    bool AtEnd() const { return m_end.load(); }

private:
    struct Segment {
        int64_t from, to;
    };
    MediaInfo m_video, m_audio;
    std::shared_ptr<const std::vector<Frame>> m_videoFrames, m_audioFrames;
    bool m_h265 = false;
    bool m_live = true;
    double m_stallAfter = 0, m_stallFor = 0;
    bool m_stalled = false;
    std::string m_stallNote;  // the device's key for the note of the stall
    int m_stallChannel = 0;
    int64_t m_from = 0, m_to = 0;
    std::vector<Segment> m_segments;

    mutable std::mutex m_mutex;
    double m_speed = 1.0, m_pace = 1.0;
    bool m_paused = false;
    int64_t m_seek = -1;
    bool m_wantKey = true;
    bool m_restart = false;
    std::atomic<bool> m_end{false};
    std::atomic<int64_t> m_sent{0};  // seconds of the range sent

    // feeding thread
    std::unique_ptr<Pacer> m_pacer;
    size_t m_vi = 0, m_ai = 0, m_seg = 0;
    int64_t m_frameNo = 0;
    double m_videoClock = 0, m_audioClock = 0;
    bool m_audioDue = false;
    std::string m_captureKey;  // live: for the capture log
};

// A frame of a feed as a private frame, the form the stand-ins' streams and downloads carry:
// a key frame with the feed's codec, size, rate and the frame's time, other pictures and the
// sound blocks (A-law or mu-law as the channel's media) with their short headers.
DEVSIM_API std::string WrapPrivateFrame(const Feed& feed, const FeedFrame& frame);

// the feed's capture log entry (DevSim.cpp)
void LogCapture(const std::string& feed, std::chrono::steady_clock::time_point due);

}  // namespace devsim
