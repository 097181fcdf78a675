// Round trip of a UI request through the logic layer: kept request, PostUiMessage, router,
// module (which answers the unhandled command 153 with -1), router, UI callback, mailbox,
// and a message pump that matches the response with its kept request.
// Prints round trips per second and median and 99th-percentile latency for 1 and 4
// producer threads, each waiting for its answer before it sends the next request.
//
//   bench_logic_roundtrip [seconds per run, default 2]

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/AppContext.h"
#include "logic/LogicMdl.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The pump waits on this when the mailbox is empty, as the message pump may (10 ms bound).
std::mutex g_pumpMutex;
std::condition_variable g_pumpCond;

int DeliverToMailbox(Inner_Msg_t* msg, void*)
{
    CAppContext::GetInstance()->PostMailboxMsg(msg);
    { std::lock_guard<std::mutex> l(g_pumpMutex); }  // no wake-up lost between check and wait
    g_pumpCond.notify_one();
    return 0;
}

struct Producer
{
    std::mutex mutex;
    std::condition_variable cond;
    bool answered = false;
    std::vector<int64_t> latencies;
};

struct Result
{
    double perSecond;
    double medianUs;
    double p99Us;
    size_t count;
};

Result Run(CLogicMdl* router, int producers, double seconds)
{
    CAppContext* ctx = CAppContext::GetInstance();
    std::vector<Producer> prod(static_cast<size_t>(producers));
    std::atomic<bool> stopProducers{false};
    std::atomic<bool> stopPump{false};

    std::thread pump([&] {
        while (!stopPump) {
            Inner_Msg_t r;
            if (ctx->TakeFirstMailboxMsg(&r) != 0) {
                std::unique_lock<std::mutex> l(g_pumpMutex);
                if (ctx->MailboxCount() == 0)
                    g_pumpCond.wait_for(l, std::chrono::milliseconds(10));
                continue;
            }
            Inner_Msg_t req;
            if (r.kind != MSG_RESPONSE || ctx->TakePendingRequest(r.sequence, &req) != 0)
                continue;  // unmatched: dropped, as the pump does
            const int64_t sent = (static_cast<int64_t>(req.UWord(MsgOff::W48)) << 32) |
                                 req.UWord(MsgOff::W44);
            Producer& p = prod[static_cast<size_t>(req.Word(MsgOff::Channel))];
            std::lock_guard<std::mutex> l(p.mutex);
            p.latencies.push_back(NowNs() - sent);
            p.answered = true;
            p.cond.notify_one();
        }
    });

    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < producers; ++i) {
        threads.emplace_back([&, i] {
            Producer& p = prod[static_cast<size_t>(i)];
            while (!stopProducers) {
                Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LiveUnused153, MSG_REQUEST);
                m.SetWord(MsgOff::Channel, i);
                const int64_t t0 = NowNs();
                m.SetUWord(MsgOff::W44, static_cast<uint32_t>(t0 & 0xFFFFFFFF));
                m.SetUWord(MsgOff::W48, static_cast<uint32_t>(t0 >> 32));
                ctx->KeepPendingRequest(&m);
                router->PostUiMessage(m);
                std::unique_lock<std::mutex> l(p.mutex);
                p.cond.wait(l, [&] { return p.answered; });
                p.answered = false;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stopProducers = true;
    for (auto& t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stopPump = true;
    g_pumpCond.notify_all();
    pump.join();

    std::vector<int64_t> all;
    for (auto& p : prod)
        all.insert(all.end(), p.latencies.begin(), p.latencies.end());
    std::sort(all.begin(), all.end());
    Result r{0, 0, 0, all.size()};
    if (!all.empty()) {
        r.perSecond = static_cast<double>(all.size()) / elapsed;
        r.medianUs = static_cast<double>(all[all.size() / 2]) / 1000.0;
        r.p99Us = static_cast<double>(all[std::min(all.size() - 1, all.size() * 99 / 100)]) / 1000.0;
    }
    return r;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    double seconds = 2.0;
    if (argc > 1)
        seconds = std::max(0.1, std::atof(argv[1]));

    CAppContext* ctx = CAppContext::GetInstance();
    CLogicMdl* router = ctx->GetLogicMdl();
    router->SetUiCallback(&DeliverToMailbox, nullptr);

    std::printf("UI request -> PostUiMessage -> router -> module -> router -> mailbox -> pump\n");
    std::printf("%-10s %12s %14s %12s %12s\n", "producers", "round trips", "per second", "median us",
                "p99 us");
    for (int producers : {1, 4}) {
        const Result r = Run(router, producers, seconds);
        std::printf("%-10d %12zu %14.0f %12.1f %12.1f\n", producers, r.count, r.perSecond,
                    r.medianUs, r.p99Us);
        std::fflush(stdout);
    }
    ctx->DeleteLogicMdl();
    return 0;
}
