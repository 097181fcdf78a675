// Files a Tessor port plays: raw private-frame streams (as recorded from a stream or
// downloaded) and container files that libavformat reads (AVI and others). Both keep an
// index of the video frames, so positions, seeking and stepping back work by frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

struct TessorUnit {
    bool video = true;
    bool key = false;
    const uint8_t *data = nullptr;
    size_t size = 0;
    int width = 0, height = 0, frameRate = 0;
    uint32_t packedTime = 0;
    uint8_t codecHint = 0;     // private key-frame codec code
    uint8_t audioEncoding = 0;
    uint8_t audioBits = 0;
    int64_t videoIndex = -1;   // video frame number in the file
    AVCodecID codecId = AV_CODEC_ID_NONE;                // container files
    const AVCodecParameters *codecPar = nullptr;         // container files
};

class TessorFileSource
{
public:
    virtual ~TessorFileSource() = default;
    // Next unit; false at the end of the file or on a read error.
    virtual bool Read(TessorUnit &u) = 0;
    virtual int64_t VideoFrames() const = 0;
    // Positions the reader so that the next video unit is key frame `keyIndex`.
    virtual bool SeekToKey(int64_t keyIndex) = 0;
    // The last key frame at or before a video frame (0 when none).
    virtual int64_t KeyAtOrBefore(int64_t index) const = 0;
    virtual int FrameRate() const = 0;

    // Opens a file of either kind; nullptr when it is neither.
    static std::unique_ptr<TessorFileSource> Open(const std::string &path);
};
