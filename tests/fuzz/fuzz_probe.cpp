// Fuzz target: the elementary-stream probe over arbitrary bytes.
#include "adapters/uniview/VideoProbe.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size heap copy, so a read past the end is caught.
    std::vector<char> copy(data, data + size);
    int w = 0, h = 0, rate = 0;
    ProbeVideoStream(copy.data(), int(copy.size()), &w, &h, &rate);
    return 0;
}
