#pragma once
// A machine that is never busy, for the CPU and RAM meter: tests whose outcome the meter's
// reading decides set it, so that the real machine's load (a slow machine, other tests beside
// them) does not decide it. While a CalmMeter lives, every meter made takes its figures from it.

#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/os/SystemLoad.h"
#include "widgets/CPUandRAM.h"

namespace calmload {

// 1 % CPU, 20 % of the memory, a working set of 100 MB.
class CalmLoad : public ISystemLoad
{
public:
    bool GetSystemTimes(OsSystemTimes* t) override
    {
        // each sample sees a little more time gone by, nearly all of it idle
        const uint64_t n = ++m_samples;
        t->idle = n * 99000;
        t->kernel = n * 99000;
        t->user = n * 1000;
        return true;
    }
    int GetMemoryLoad() override { return 20; }
    bool GetWorkingSetBytes(uint64_t* bytes) override
    {
        *bytes = uint64_t(100) << 20;
        return true;
    }

private:
    std::atomic<uint64_t> m_samples{0};
};

class CalmMeter
{
public:
    CalmMeter() { CPUandRAM::SetDefaultLoad(std::make_shared<CalmLoad>()); }
    ~CalmMeter() { CPUandRAM::SetDefaultLoad(nullptr); }
    CalmMeter(const CalmMeter&) = delete;
    CalmMeter& operator=(const CalmMeter&) = delete;
};

}  // namespace calmload
