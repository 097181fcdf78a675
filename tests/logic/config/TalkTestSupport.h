// What the talk tests share: a bench with a logged-in device and readers of the fake adapter's
// and fake player's talk state.
#pragma once

#include "CfgTestSupport.h"

namespace cfgtest {

struct TalkState {
    int blocks = 0;
    std::vector<uint8_t> last;
    std::vector<uint8_t> payloads;
};

class TalkBench : public Bench {
public:
    TalkBench() : Bench({0})
    {
        dev = AddLoggedIn("Talker", "10.0.0.30");
        other = AddLoggedIn("Other", "10.0.0.31");
    }
    // The fake copies its bytes through raw pointers, so both vectors need their full size before
    // the call and are trimmed afterwards to the lengths it reports.
    TalkState Sent()
    {
        TalkState s;
        s.last.resize(4096);
        s.payloads.resize(1 << 20);
        int lastLength = 0;
        int payloadLength = 0;
        s.blocks = AdapterFn<int (*)(uint8_t*, int, int*, uint8_t*, int, int*)>(0, "TestCfg_TalkSent")(
            s.last.data(), static_cast<int>(s.last.size()), &lastLength, s.payloads.data(),
            static_cast<int>(s.payloads.size()), &payloadLength);
        s.last.resize(static_cast<size_t>(lastLength));
        // A reported length above 1 << 20 is clamped, so the vector never grows past the buffer
        // with zero bytes that were not part of any payload.
        s.payloads.resize(static_cast<size_t>(std::min<int>(payloadLength, 1 << 20)));
        return s;
    }
    bool TalkRunning() { return AdapterFn<int (*)()>(0, "TestCfg_TalkRunning")() != 0; }
    bool CaptureRunning() { return PlayerFn<int (*)()>("TestPlay_CaptureRunning")() != 0; }
    bool PortOpen(int port) { return PlayerFn<int (*)(int)>("TestPlay_PortOpen")(port) != 0; }
    // StrayBlocks asks the same function with -1 - port: port 99 becomes -100 and port 0 becomes
    // -1, so the two questions never share a number.
    int InputBlocks(int port) { return PlayerFn<int (*)(int)>("TestPlay_InputBlocks")(port); }
    // Blocks that reached a port after it was closed.
    int StrayBlocks(int port) { return PlayerFn<int (*)(int)>("TestPlay_InputBlocks")(-1 - port); }
    // Looks at ports 99 and 100 only; a test that opens another port must check it separately.
    bool NothingOpen() { return !TalkRunning() && !CaptureRunning() && !PortOpen(99) && !PortOpen(100); }

    int32_t Start(int dev_, int mode, int value = 5)
    {
        return Call(Msg(LogicCmd::TalkStart, dev_, {{MsgOff::Channel, mode}, {MsgOff::Value, value}}));
    }
    int32_t StopReq(int dev_) { return Call(Msg(LogicCmd::TalkStop, dev_)); }

    int dev = 0;
    int other = 0;
};

}  // namespace cfgtest
