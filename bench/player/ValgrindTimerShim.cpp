// Preloaded only when bench_player runs under valgrind (see the head of bench_player.cpp): a
// library the decoder pulls in measures its timer with an instruction (rdtscp) that valgrind
// cannot run on this CPU, when it loads. This answers for it; its timer serves nothing here.
#include <cstdint>

namespace hwy {
namespace platform {
__attribute__((visibility("default"))) uint64_t TimerResolution()
{
    return 1;
}
} // namespace platform
} // namespace hwy
