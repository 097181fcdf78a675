// Fuzz target: the stream parser stand-in, fed in pieces, taking frames and key frames.
#include "platform/lumbrix/Lumbrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Drains the parser after each piece and before the next one goes in, keeping to one of the two
// frame getters for the whole run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* parser = STREAM_PARSER_Create(0, 0);
    if (!parser)
        return 0;
    size_t pos = 0;
    size_t step = size ? size_t(data[size - 1]) * 53 + 1 : 1;
    bool keys = size > 1 && (data[1] & 1);
    while (pos < size) {
        size_t n = std::min(step, size - pos);
        // An exact-size heap copy, so that AddressSanitizer catches a read past the piece.
        std::vector<uint8_t> piece(data + pos, data + pos + n);
        STREAM_PARSER_InputData(parser, piece.data(), int32_t(piece.size()));
        while (ParserFrameInfo* f = keys ? STREAM_PARSER_GetNextKeyFrame(parser) : STREAM_PARSER_GetNextFrame(parser)) {
            volatile uint8_t sink = 0;
            for (int32_t i = 0; i < f->payloadLength; i += 997)
                sink ^= f->payload[i];
            (void)sink;
        }
        pos += n;
        // A last input byte of 2 gives pieces of 107, 750 and 5251 bytes.
        step = step * 7 % 8192 + 1;
    }
    STREAM_PARSER_GetStreamType(parser);
    STREAM_PARSER_Reset(parser);
    STREAM_PARSER_Destroy(parser);
    return 0;
}
