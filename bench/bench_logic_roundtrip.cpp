// Round trip of a UI request through the client's real bridge to the logic layer, as a page
// meets it: the GUI thread sends the request with FatherTabWidget::SendLogicMsg (kept request,
// PostUiMessage), the router hands it to its module (which answers the unhandled command 153
// with -1), the router delivers the answer through the bridge's UI callback into the mailbox,
// the bridge's pump thread matches it with its kept request and queues it to the GUI thread; the
// time ends when the GUI thread takes the queued reply (an event filter on the bridge sees it
// arrive, before the reply is routed).
// Prints round trips per second and median and 99th-percentile latency with 1 and 4 requests in
// flight (the GUI thread sends the next one as each answer arrives).
//
//   bench_logic_roundtrip [seconds per run, default 2]

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "core/AppContext.h"
#include "logic/LogicMdl.h"
#include "mainframe/FatherTabWidget.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Result
{
    double perSecond;
    double medianUs;
    double p99Us;
    size_t count;
};

// Times each queued reply as the GUI thread takes it; the router answers one module's requests
// in order, so the oldest request in flight is the one answered.
class ReplyTimer : public QObject
{
public:
    ReplyTimer(FatherTabWidget* bridge) : m_bridge(bridge) {}
    void Send()
    {
        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LiveUnused153, MSG_REQUEST);
        m_sent.push_back(NowNs());
        m_bridge->SendLogicMsg(&m);
    }
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (obj == m_bridge && ev->type() == QEvent::MetaCall && !m_sent.empty()) {
            latencies.push_back(NowNs() - m_sent.front());
            m_sent.pop_front();
            if (running)
                Send();
        }
        return false;
    }
    bool InFlight() const { return !m_sent.empty(); }
    bool running = true;
    std::vector<int64_t> latencies;

private:
    FatherTabWidget* m_bridge;
    std::deque<int64_t> m_sent;
};

Result Run(QApplication& app, FatherTabWidget& bridge, int inFlight, double seconds)
{
    ReplyTimer timer(&bridge);
    bridge.installEventFilter(&timer);
    const auto start = Clock::now();
    for (int i = 0; i < inFlight; ++i)
        timer.Send();
    QTimer::singleShot(static_cast<int>(seconds * 1000), [&] { timer.running = false; });
    while (timer.running || timer.InFlight())
        app.processEvents(QEventLoop::WaitForMoreEvents);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    bridge.removeEventFilter(&timer);

    std::vector<int64_t> all = timer.latencies;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double seconds = 2.0;
    if (argc > 1)
        seconds = std::max(0.1, std::atof(argv[1]));

    CAppContext* ctx = CAppContext::GetInstance();
    CLogicMdl* router = ctx->GetLogicMdl();
    {
        FatherTabWidget bridge(nullptr, FatherTabWidget::Build::BridgeOnly);
        router->SetUiCallback(&FatherTabWidget::OnLogicMsgCallback, &bridge);

        std::printf("GUI thread: SendLogicMsg -> router -> module -> router -> UI callback -> mailbox -> pump\n"
                    "-> queued to the GUI thread -> taken by the GUI thread\n");
        std::printf("%-10s %12s %14s %12s %12s\n", "in flight", "round trips", "per second", "median us", "p99 us");
        for (int inFlight : {1, 4}) {
            const Result r = Run(app, bridge, inFlight, seconds);
            std::printf("%-10d %12zu %14.0f %12.1f %12.1f\n", inFlight, r.count, r.perSecond, r.medianUs, r.p99Us);
            std::fflush(stdout);
        }
        router->SetUiCallback(nullptr, nullptr);
    }
    ctx->DeleteLogicMdl();
    return 0;
}
