// The AVI converter: H.264 video at the first key frame's rate and 16-bit PCM mono decoded from
// G.711 A-law, written through FFmpeg's AVI muxer. It can cut a raw stream into frames with a
// parser of its own from the stream parser library, which it loads at first construction from
// SDK/NorvSDK beside the adapter's folder (by absolute path; the current folder is not touched).
#pragma once

#include "adapters/convert/DecodeConvert.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

struct AVFormatContext;
struct AVStream;
struct AVPacket;

class CAVIConver : public CDecodeConvert
{
public:
    CAVIConver();
    ~CAVIConver() override;

    int32_t Open(const char *pathUtf8, bool ownParser) override;
    int32_t Close() override;
    int32_t WriteFrame(const uint8_t *header, int32_t headerLength, int32_t width, int32_t height,
                       int32_t frameRate, const ParserFrameInfo *frame) override;
    int32_t InputData(const uint8_t *data, int32_t length, int32_t *written) override;

    // The parser library's path (default: SDK/NorvSDK/libLumbrix.so found from this library's
    // folder); takes effect at the next load attempt.
    static void SetParserLibraryPath(const QString &absolutePath);
    static QString ParserLibraryPath();
    static bool ParserLibraryLoaded();

private:
    bool EnsureHeader(bool force);
    int32_t Submit(AVPacket *pkt);
    int32_t WritePacket(AVPacket *pkt);
    void Release();

    std::mutex m_mutex;
    AVFormatContext *m_ctx = nullptr;
    AVStream *m_video = nullptr;
    AVStream *m_audio = nullptr;
    bool m_headerWritten = false;
    bool m_failed = false;  // the header could not be written: the file is lost
    bool m_started = false;
    int64_t m_videoCount = 0;
    int64_t m_audioCount = 0;  // samples written
    int m_frameRate = 25;
    int m_state = 0;  // 0 not open, 1 open, 2 closed
    void *m_parser = nullptr;
    std::deque<AVPacket *> m_pending;  // frames that wait for the file's header
    std::vector<uint8_t> m_pcm;        // this converter's own decode buffer
};
