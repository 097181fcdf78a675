// Fuzz target: the private frame parser, fed in pieces whose sizes come from the input.
#include "adapters/common/PrivateFrame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Takes frames until the parser has no more before feeding it again, so a frame may span pieces
// and a piece may hold several.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    privframe::Parser parser;
    size_t pos = 0;
    size_t step = size ? size_t(data[0]) * 37 + 1 : 1;
    while (pos < size) {
        size_t n = std::min(step, size - pos);
        std::vector<uint8_t> piece(data + pos, data + pos + n);
        parser.Feed(piece.data(), piece.size());
        privframe::Frame f;
        while (parser.Next(f)) {
            volatile uint8_t sink = 0;
            for (uint32_t i = 0; i < f.length; i += 997)
                sink ^= f.payload[i];
            (void)sink;
        }
        pos += n;
        // The + 1 keeps the loop moving; a first byte of 2 gives 75, 376, 1881.
        step = step * 5 % 4096 + 1;
    }
    return 0;
}
