// The file context behind every handle of the MP4 library. Writer and reader handles share
// the type; each side uses its own fields. A handle is a number, never reused, that names a
// context in the table of open files: closing takes it out of the table and frees it, and every
// later call with that handle returns its error result.
#ifndef MIREO_MP4_MP4FILE_H
#define MIREO_MP4_MP4FILE_H

#include "mp4/G711aToAac.h"

#include <cstdint>
#include <memory>

struct AVFormatContext;
struct AVBSFContext;
struct AVPacket;

namespace mp4lib {

struct CMp4File {
    static constexpr int kPathSize = 256;
    static constexpr int kAdtsScratch = 1024;

    CMp4File();
    ~CMp4File();
    CMp4File(const CMp4File&) = delete;
    CMp4File& operator=(const CMp4File&) = delete;

    char path[kPathSize] = {};
    uint8_t keyHeader[16] = {};
    uint8_t pHeader[8] = {};
    uint8_t audioHeader[8] = {};

    // writer
    uint64_t videoFrames = 0;
    uint64_t audioClock = 0;
    int32_t awaitingKey = 1;
    int32_t frameRate = 25;
    AVFormatContext* fmt = nullptr;   // output (writer) or input (reader)
    AVBSFContext* adtsToAsc = nullptr;
    int32_t videoIndex = -1;
    int32_t audioIndex = -1;
    void* parser = nullptr;
    uint8_t setupPending = 0;
    uint8_t h265 = 0;
    bool closed = false;
    bool reader = false;   // opened by OpenMp4: the write calls refuse it, and the other way round
    int32_t videoTbNum = 1, videoTbDen = 25;   // one frame
    std::unique_ptr<g711aToAcc> converter;

    // reader
    int32_t readVideoIndex = -1;
    int32_t readAudioIndex = -1;
    bool streamsProbed = false;   // FFmpeg probes a file once: a second probe reads past its state
    void* decoder = nullptr;   // FAAD2 handle
    uint32_t decSampleRate = 0;
    uint8_t decChannels = 0;
    int32_t decoderReady = 0;
    AVPacket* readPkt = nullptr;
    uint8_t adts[kAdtsScratch] = {};
    // Monotonic time (microseconds) by which the open or probe under way gives up; 0: none.
    int64_t ioDeadlineUs = 0;
};

// The table of open files. Register takes the context and gives its handle; Find gives the
// context of an open handle (null for a closed or unknown one), kept alive while the caller
// holds it; Unregister takes the handle out of the table (its context goes with the last holder).
// WasClosed tells a handle given earlier and closed since, and whether it was a reader's.
void* RegisterFile(std::unique_ptr<CMp4File> file);
std::shared_ptr<CMp4File> FindFile(void* handle);
void UnregisterFile(void* handle);
bool WasClosed(void* handle, bool* reader);

// Trace lines of the exported calls (the debugger output of this platform is stderr).
void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace mp4lib

#endif
