/*
 * Opens a device channel's media and hands out its frames one by one at the rate they would be
 * shown. OpenLive or OpenRange must succeed first; after that one thread loops on Next, which
 * waits for the next picture and slips due sound blocks in between. Control calls from other
 * threads leave their wishes in fields under m_mutex, and Next picks them up at the start of a
 * pass, or for key frames just before a picture. Two clocks that count media sent, not wall time,
 * decide the order of sound and pictures. WrapPrivateFrame then puts a frame into its transport
 * form.
 */
#include "platform/devsim/DevSimFeed.h"

#include "adapters/common/PrivateFrame.h"
#include "platform/devsim/DevConfig.h"

#include <algorithm>
#include <ctime>

namespace devsim {
namespace {

const Channel* FindChannel(const Device& dev, int channel)
{
    for (auto& ch : dev.channels)
        if (ch.index == channel)
            return &ch;
    return nullptr;
}

bool OpenMedia(const std::string& id, MediaInfo* info, std::shared_ptr<const std::vector<Frame>>* frames)
{
    if (id.empty() || !FindMedia(id, info))
        return false;
    *frames = LoadFrames(*info);
    // An empty list counts as failure, because Next indexes the frames and takes positions modulo
    // their number.
    return *frames && !(*frames)->empty();
}

}  // namespace

bool Feed::OpenLive(const Device& dev, int channel, bool sub)
{
    const Channel* ch = FindChannel(dev, channel);
    if (!ch || !OpenMedia(sub ? ch->subMedia : ch->mainMedia, &m_video, &m_videoFrames))
        return false;
    // Sound is optional: on failure the pointer is cleared, as OpenMedia may have left an empty
    // list in it, and Next sends pictures alone.
    if (!OpenMedia(ch->audioMedia, &m_audio, &m_audioFrames))
        m_audioFrames.reset();
    m_h265 = m_video.codec == "h265" || m_video.codec == "hevc";
    m_live = true;
    m_stallAfter = dev.faults.stallAfter;
    m_stallFor = dev.faults.stallFor;
    m_stalled = false;
    m_stallNote = DeviceKey(dev);
    m_stallChannel = channel;
    m_pacer = std::make_unique<Pacer>(m_video.fps);
    m_captureKey = dev.address + "/" + std::to_string(channel) + (sub ? "/sub" : "/main");
    return true;
}

bool Feed::OpenRange(const Device& dev, int channel, int64_t from, int64_t to)
{
    const Channel* ch = FindChannel(dev, channel);
    if (!ch || !OpenMedia(ch->mainMedia, &m_video, &m_videoFrames))
        return false;
    // A recording keeps the channel's sound beside its pictures.
    if (!OpenMedia(ch->audioMedia, &m_audio, &m_audioFrames))
        m_audioFrames.reset();
    m_h265 = m_video.codec == "h265" || m_video.codec == "hevc";
    m_segments.clear();
    // Clips each recording to the range and joins it to the previous segment when they touch. For
    // 100 to 200, recordings 50-120, 120-150 and 180-250 become 100-150 and 180-200. Only the last
    // segment is compared, so joining depends on recordings listed by start time.
    for (auto& r : dev.recordings) {
        if (r.channel != channel || r.end <= from || r.start >= to)
            continue;
        Segment s{std::max(r.start, from), std::min(r.end, to)};
        if (!m_segments.empty() && s.from <= m_segments.back().to)
            m_segments.back().to = std::max(m_segments.back().to, s.to);
        else
            m_segments.push_back(s);
    }
    if (m_segments.empty())
        return false;
    m_live = false;
    m_from = from;
    m_to = to;
    m_pacer = std::make_unique<Pacer>(m_video.fps);
    return true;
}

void Feed::SetPlaySpeed(double speed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_speed = speed > 0 ? speed : 1.0;
}

void Feed::SetPace(double pace)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pace = pace > 0 ? pace : 1.0;
}

void Feed::Pause(bool pause)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = pause;
    // Pausing and resuming both restart the pacing, so the time spent paused is not made up with a
    // burst of frames.
    m_restart = true;
}

void Feed::SeekTime(int64_t t)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seek = std::clamp(t, m_from, m_to);
}

void Feed::RequestKeyFrame()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wantKey = true;
}

void Feed::Restart()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_restart = true;
}

double Feed::Progress() const
{
    if (m_live || m_to <= m_from)
        return 0;
    if (m_end)
        return 1.0;
    // m_sent is the recorded time reached, gaps included: at 1025 in a range of 1000 to 1100 the
    // result is 0.25.
    return std::clamp(double(m_sent.load()) / double(m_to - m_from), 0.0, 1.0);
}

bool Feed::Next(StopFlag& stop, FeedFrame* out)
{
    if (!m_pacer || m_end)
        return false;
    const auto& vf = *m_videoFrames;
    for (;;) {
        bool paused, wantKey = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pacer->SetPlaySpeed(m_speed * m_pace);
            if (m_restart) {
                m_pacer->Restart();
                m_restart = false;
            }
            // Finds the first segment that ends after the target; a target in a gap moves to the
            // next segment's start. With segments 100-150 and 180-200 at 25 fps, 160 becomes 180
            // with frame 0, and 190 gives frame 250. Past the last segment the feed ends further
            // down.
            if (m_seek >= 0 && !m_live) {
                int64_t t = m_seek;
                m_seek = -1;
                m_seg = 0;
                while (m_seg < m_segments.size() && m_segments[m_seg].to <= t)
                    ++m_seg;
                if (m_seg < m_segments.size()) {
                    t = std::max(t, m_segments[m_seg].from);
                    m_frameNo = (t - m_segments[m_seg].from) * m_video.fps;
                }
                m_wantKey = true;
                m_pacer->Restart();
            }
            paused = m_paused;
        }
        if (paused) {
            if (!stop.Sleep(10))
                return false;
            continue;
        }
        // Audio blocks due before the next picture go first.
        if (m_audioFrames && m_audioClock < m_videoClock) {
            out->video = false;
            out->key = false;
            out->data = &(*m_audioFrames)[m_ai].data;
            if (m_live)
                out->when = int64_t(time(nullptr));
            else if (m_seg < m_segments.size())
                out->when = std::min(m_segments[m_seg].from + m_frameNo / m_video.fps, m_segments[m_seg].to);
            else
                out->when = m_to;
            m_ai = (m_ai + 1) % m_audioFrames->size();
            // Each block counts as 40 ms. At 10 fps the first picture moves the video clock to
            // 0.1, so three blocks (0, 0.04, 0.08) go out before the second picture.
            m_audioClock += 0.04;
            return true;
        }
        if (m_live && !m_stalled && m_stallFor > 0 && m_videoClock >= m_stallAfter) {
            // The stream stops for a while and then goes on where it was.
            m_stalled = true;
            Note(m_stallNote, "stall ch=" + std::to_string(m_stallChannel));
            if (!stop.Sleep(m_stallFor * 1000.0 / Speed()))
                return false;
            m_pacer->Restart();
        }
        // The wait runs without m_mutex, so the control calls are not held up by it.
        if (!m_pacer->WaitNext(stop))
            return false;
        {
            // Taken only for a picture: a request made while audio goes out waits for it.
            std::lock_guard<std::mutex> lock(m_mutex);
            wantKey = m_wantKey;
            m_wantKey = false;
        }
        int64_t when;
        if (m_live) {
            when = int64_t(time(nullptr));
        } else {
            if (m_seg >= m_segments.size()) {
                m_end = true;
                return false;
            }
            const Segment& s = m_segments[m_seg];
            // Whole seconds: at 25 fps, frames 0 to 24 share a time. A segment 100-102 holds 50
            // pictures; frame 50 gives 102 and moves on to the next segment, which starts on a key
            // frame.
            when = s.from + m_frameNo / m_video.fps;
            if (when >= s.to) {
                ++m_seg;
                m_frameNo = 0;
                wantKey = true;
                if (m_seg >= m_segments.size()) {
                    m_sent = m_to - m_from;
                    m_end = true;
                    return false;
                }
                when = m_segments[m_seg].from;
            }
            ++m_frameNo;
            m_sent = when - m_from;
        }
        if (wantKey) {
            // Go on from the media's next key frame (the first when there is none after).
            size_t k = m_vi;
            while (k < vf.size() && !vf[k].key)
                ++k;
            m_vi = k < vf.size() ? k : 0;
        }
        out->video = true;
        out->key = vf[m_vi].key;
        out->data = &vf[m_vi].data;
        out->when = when;
        m_vi = (m_vi + 1) % vf.size();
        m_videoClock += 1.0 / m_video.fps;
        if (m_live)
            LogCapture(m_captureKey, m_pacer->Due());
        return true;
    }
}

std::string WrapPrivateFrame(const Feed& feed, const FeedFrame& f)
{
    std::vector<uint8_t> out;
    const auto* p = reinterpret_cast<const uint8_t*>(f.data->data());
    const uint32_t n = uint32_t(f.data->size());
    const MediaInfo& v = feed.Video();
    if (!f.video) {
        // The length passed on is 16 bits wide, so a longer block is cut to 65535 bytes rather
        // than wrapping round.
        privframe::AppendAudioFrame(out, feed.AudioALaw() ? privframe::ACODEC_G711A : privframe::ACODEC_G711U, 8, p,
                                    uint16_t(std::min<uint32_t>(n, 0xFFFF)));
    } else if (f.key) {
        privframe::KeyFrameInfo info;
        info.codec = feed.H265() ? privframe::VCODEC_H265 : privframe::VCODEC_H264;
        info.frameRate = uint8_t(v.fps);
        info.width = v.width;
        info.height = v.height;
        info.packedTime = privframe::PackLocalTime(time_t(f.when));
        privframe::AppendKeyFrame(out, info, p, n);
    } else {
        privframe::AppendVideoFrame(out, p, n);
    }
    return std::string(out.begin(), out.end());
}

}  // namespace devsim
