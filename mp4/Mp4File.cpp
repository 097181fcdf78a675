#include "mp4/Mp4File.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mp4lib {

CMp4File::CMp4File() : converter(std::make_unique<g711aToAcc>()) {}

CMp4File::~CMp4File() { av_packet_free(&readPkt); }

void Trace(const char* fmt, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::fputs(line, stderr);
}

} // namespace mp4lib
