/*
 * Drives the logic router and its modules with real threads and checks where messages end up. A
 * test posts a message as the UI would; the router forwards it to a module by command range, and
 * answers come back through the UI callback into a locked sink or the application's mailbox. Where
 * only the routing matters, the modules are stopped first so that their inboxes can be read. Since
 * delivery is asynchronous, the tests wait for a count or a marker message, and sleep briefly
 * where they must show that nothing more arrives.
 */
#include "LogicTestUtil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/AppContext.h"
#include "store/ConfigStore.h"
#include "logic/LogicMdl.h"

namespace {

// What the UI callback saw: whole 844-byte envelopes.
struct UiSink
{
    // Guards got, because the callback can add to it from another thread while the test polls
    // Count.
    std::mutex mutex;
    std::vector<Mdl_Msg_t> got;
    size_t Count()
    {
        std::lock_guard<std::mutex> l(mutex);
        return got.size();
    }
};

// The cast relies on the router passing the start of a whole envelope. Called with a lone
// Inner_Msg_t, this would read past its end. The envelope is copied, so the sink does not depend
// on the caller's buffer.
int SinkCallback(Inner_Msg_t* msg, void* user)
{
    auto* sink = static_cast<UiSink*>(user);
    std::lock_guard<std::mutex> l(sink->mutex);
    sink->got.push_back(*reinterpret_cast<const Mdl_Msg_t*>(msg));
    return 0;
}

// The main window's delivery: only stores the message in the mailbox.
int MailboxCallback(Inner_Msg_t* msg, void* user)
{
    if (user)
        CAppContext::GetInstance()->PostMailboxMsg(msg);
    return 0;
}

const int kModules[] = {MDL_REALPLAY, MDL_TALK, MDL_PLAYBACK, MDL_CONFIGURE, MDL_LOGIN};

Inner_Msg_t Request(int32_t cmd, int32_t deviceId = 0)
{
    Inner_Msg_t m = Inner_Msg_t::Make(cmd, MSG_REQUEST);
    m.SetWord(MsgOff::DeviceId, deviceId);
    return m;
}

}  // namespace

TEST(LogicMdl, CreatesAndRunsFiveModules)
{
    CLogicMdl router;
    EXPECT_TRUE(router.isRunning());
    for (int id : kModules) {
        ASSERT_NE(router.Module(id), nullptr) << id;
        EXPECT_TRUE(router.Module(id)->isRunning()) << id;
        EXPECT_EQ(router.Module(id)->Owner(), &router);
    }
    // The router and the UI have ids as message ends, but no module object stands behind them.
    EXPECT_EQ(router.Module(MDL_ROUTER), nullptr);
    EXPECT_EQ(router.Module(MDL_UI), nullptr);
    EXPECT_EQ(router.Owner(), &router);
}

// Modules are stopped, so what the router forwards stays in their inboxes to be read.
TEST(LogicMdl, RoutesUiMessagesByCommandRange)
{
    struct Case { int32_t cmd; int32_t dest; };
    // Tests the edges of each range: 152 and 199 both go to live, while 200 and 201 stay with the
    // router and 202 starts login.
    const Case cases[] = {
        {152, MDL_REALPLAY}, {199, MDL_REALPLAY}, {200, MDL_ROUTER}, {201, MDL_ROUTER},
        {202, MDL_LOGIN}, {249, MDL_LOGIN}, {250, MDL_ROUTER}, {252, MDL_CONFIGURE},
        {349, MDL_CONFIGURE}, {350, MDL_ROUTER}, {352, MDL_TALK}, {399, MDL_TALK},
        {400, MDL_ROUTER}, {402, MDL_PLAYBACK}, {499, MDL_PLAYBACK}, {500, MDL_ROUTER},
    };
    CLogicMdl router;
    UiSink sink;
    router.SetUiCallback(&SinkCallback, &sink);
    router.StopModules();

    // Indexed by module id, so every id used here must stay below 8.
    int expected[8] = {0};
    for (const Case& c : cases) {
        // Device id and sequence are derived from the command, for example 2520 and 252 for
        // command 252, so each forwarded copy can be checked by itself.
        Inner_Msg_t m = Request(c.cmd, c.cmd * 10);
        m.sequence = c.cmd;
        router.PostUiMessage(m);
        if (c.dest != MDL_ROUTER)
            ++expected[c.dest];
    }
    // A last message for the live module marks the end: the router is single-threaded.
    router.PostUiMessage(Request(198));
    ++expected[MDL_REALPLAY];
    // Live expects three messages: 152, 199 and the marker 198. As the router works in order, the
    // marker's arrival means that everything posted before it has been forwarded.
    ASSERT_TRUE(WaitFor([&] {
        return router.Module(MDL_REALPLAY)->InboxCount() == expected[MDL_REALPLAY];
    }));

    for (int id : kModules) {
        const std::vector<Mdl_Msg_t> in = router.Module(id)->InboxSnapshot();
        EXPECT_EQ(static_cast<int>(in.size()), expected[id]) << "module " << id;
        for (const Mdl_Msg_t& m : in) {
            EXPECT_EQ(m.source, MDL_UI);
            EXPECT_EQ(m.dest, id);
            EXPECT_EQ(MdlIdForCommand(m.msg.command), id);
            // The marker was posted without a sequence or device id of its own, so these two
            // checks do not apply to it.
            if (m.msg.command != 198) {
                EXPECT_EQ(m.msg.sequence, m.msg.command) << "not renumbered by the router";
                EXPECT_EQ(m.msg.Word(MsgOff::DeviceId), m.msg.command * 10);
            }
        }
    }
    EXPECT_EQ(sink.Count(), 0u) << "requests to the router get no response";
}

TEST(LogicMdl, UnhandledRequestGetsOneMinusOneResponseFromItsModule)
{
    const int32_t commands[] = {153, 202, 266, 352, 402};
    const int32_t handlers[] = {MDL_REALPLAY, MDL_LOGIN, MDL_CONFIGURE, MDL_TALK, MDL_PLAYBACK};
    // The modules look the unknown device up in the store, which makes it; it ends with the
    // test, after the router and its modules (declared first, so destroyed last).
    struct StoreEnds {
        ~StoreEnds() { CConfigStore::DeleteInstance(); }
    } storeEnds;
    CLogicMdl router;
    UiSink sink;
    router.SetUiCallback(&SinkCallback, &sink);
    for (size_t i = 0; i < 5; ++i) {
        Inner_Msg_t m = Request(commands[i], 55);
        // The modules answer independently and in no fixed order, so the sequence leads back to
        // the index: 103 belongs to commands[3], which is 352.
        m.sequence = static_cast<int32_t>(100 + i);
        m.context = static_cast<int32_t>(1000 + i);
        m.SetText(MsgOff::Text1, "kept");
        router.PostUiMessage(m);
    }
    ASSERT_TRUE(WaitFor([&] { return sink.Count() == 5; }));
    QThread::msleep(20);  // a duplicate would show up by now
    ASSERT_EQ(sink.Count(), 5u);
    std::set<int32_t> seen;
    for (const Mdl_Msg_t& r : sink.got) {
        // A sequence below 100 turns into a huge unsigned value here, so the one comparison below
        // catches both ends before the arrays are indexed.
        const size_t i = static_cast<size_t>(r.msg.sequence - 100);
        ASSERT_LT(i, 5u);
        // insert reports false for a sequence already seen, so five answers must mean five
        // different requests.
        EXPECT_TRUE(seen.insert(r.msg.sequence).second);
        EXPECT_EQ(r.msg.kind, MSG_RESPONSE);
        EXPECT_EQ(r.msg.result, -1);
        EXPECT_EQ(r.msg.command, commands[i]);
        EXPECT_EQ(r.source, handlers[i]);
        EXPECT_EQ(r.dest, MDL_UI);
        EXPECT_EQ(r.msg.context, static_cast<int32_t>(1000 + i));
        EXPECT_EQ(r.msg.Word(MsgOff::DeviceId), 55);
        EXPECT_STREQ(r.msg.Text(MsgOff::Text1), "kept");
    }
}

TEST(LogicMdl, NotifiesAreNotAnswered)
{
    CLogicMdl router;
    UiSink sink;
    router.SetUiCallback(&SinkCallback, &sink);
    // 165 (close sound of a channel without session) is a live notify that sends nothing back.
    for (int32_t cmd : {165, 203, 276, 354, 450, 250}) {
        Inner_Msg_t n = Inner_Msg_t::Make(cmd, MSG_NOTIFY);
        router.PostUiMessage(n);
    }
    router.PostUiMessage(Request(153));  // its answer marks the end
    ASSERT_TRUE(WaitFor([&] { return sink.Count() >= 1; }));
    // The marker's answer only shows that the router and the live module are done. The pause gives
    // the other modules time for an answer they should not send.
    QThread::msleep(20);
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.got[0].msg.command, 153);
}

TEST(LogicMdl, DeviceOfflineFansOutToLiveAndTalk)
{
    CLogicMdl router;
    router.StopModules();
    Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::DeviceOffline, MSG_NOTIFY);
    n.SetWord(MsgOff::DeviceId, 321);
    n.SetWord(MsgOff::Channel, 9);  // not carried over: the fan-out is built fresh
    router.PostUiMessage(n);
    router.PostUiMessage(Request(401));  // router range, ignored
    // Waits for talk alone and then expects live to have its message too, so the router has to
    // post to live before talk.
    ASSERT_TRUE(WaitFor([&] { return router.Module(MDL_TALK)->InboxCount() == 1; }));

    const std::vector<Mdl_Msg_t> live = router.Module(MDL_REALPLAY)->InboxSnapshot();
    const std::vector<Mdl_Msg_t> talk = router.Module(MDL_TALK)->InboxSnapshot();
    ASSERT_EQ(live.size(), 1u);
    ASSERT_EQ(talk.size(), 1u);
    struct Expect { const Mdl_Msg_t* m; int32_t cmd; int32_t dest; };
    // One notify becomes two with different commands: 176 for live and 354 for talk, both with the
    // router as source.
    for (const Expect e : {Expect{&live[0], 176, MDL_REALPLAY}, Expect{&talk[0], 354, MDL_TALK}}) {
        EXPECT_EQ(e.m->msg.command, e.cmd);
        EXPECT_EQ(e.m->msg.kind, MSG_NOTIFY);
        EXPECT_EQ(e.m->source, MDL_ROUTER);
        EXPECT_EQ(e.m->dest, e.dest);
        EXPECT_EQ(e.m->msg.Word(MsgOff::DeviceId), 321);
        EXPECT_EQ(e.m->msg.Word(MsgOff::Channel), 0);
    }
    for (int id : {MDL_PLAYBACK, MDL_CONFIGURE, MDL_LOGIN})
        EXPECT_EQ(router.Module(id)->InboxCount(), 0) << id;
}

TEST(LogicMdl, MessageForTheUiReachesTheCallbackUnchanged)
{
    CLogicMdl router;
    UiSink sink;
    router.SetUiCallback(&SinkCallback, &sink);
    Mdl_Msg_t m;
    // Byte 0 is 1, byte 1 is 8, byte 37 is 260 - 256 = 4. The pattern repeats only after 256
    // bytes, so shifted or lost bytes show up in the comparison.
    for (size_t i = 0; i < sizeof m; ++i)
        reinterpret_cast<uint8_t*>(&m)[i] = static_cast<uint8_t>(i * 7 + 1);
    // Set after the fill, which would otherwise overwrite them. The router needs a real
    // destination to deliver by.
    m.msg.kind = MSG_RESPONSE;
    m.source = MDL_PLAYBACK;
    m.dest = MDL_UI;
    // PostMsg takes the complete envelope, whereas messages sent through PostUiMessage arrive with
    // the UI as their source.
    router.PostMsg(m);
    ASSERT_TRUE(WaitFor([&] { return sink.Count() == 1; }));
    EXPECT_EQ(std::memcmp(&sink.got[0], &m, sizeof m), 0);
}

TEST(LogicMdl, UiMessagesWithoutCallbackAreDropped)
{
    CLogicMdl router;
    router.PostUiMessage(Request(153));
    ASSERT_TRUE(WaitFor([&] {
        return router.InboxCount() == 0 && router.Module(MDL_REALPLAY)->InboxCount() == 0;
    }));
    // Empty inboxes only mean the message was taken out, not that its answer has passed the
    // router. The pause covers that gap before a callback is set.
    QThread::msleep(20);
    UiSink sink;
    router.SetUiCallback(&SinkCallback, &sink);
    router.PostUiMessage(Request(154));
    ASSERT_TRUE(WaitFor([&] { return sink.Count() == 1; }));
    EXPECT_EQ(sink.got[0].msg.command, 154) << "the earlier answer was dropped, not held back";
}

// The whole road: kept request, router, module, automatic answer, mailbox, matching.
TEST(LogicMdl, TwoUiProducersThroughTheMailbox)
{
    CAppContext* ctx = CAppContext::GetInstance();
    CLogicMdl* router = ctx->GetLogicMdl();
    ASSERT_EQ(router, ctx->GetLogicMdl());
    // Its value does not matter: MailboxCallback only checks that the pointer is not null.
    int user = 1;
    router->SetUiCallback(&MailboxCallback, &user);

    constexpr int kEach = 500;
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                // The device id holds producer and position: request 7 of producer 1 carries
                // 100007.
                Inner_Msg_t m = Request(p == 0 ? 153 : 402, p * 100000 + i);
                // Kept before it is posted, because the answer may arrive at once and is matched
                // by sequence against the kept requests.
                ctx->KeepPendingRequest(&m);
                router->PostUiMessage(m);
            }
        });
    }
    int matched = 0, dropped = 0;
    std::vector<int> next = {0, 0};
    QElapsedTimer t;
    t.start();
    // The time limit turns a lost answer into a failed count instead of an endless loop.
    while (matched < 2 * kEach && t.elapsed() < 10000) {
        Inner_Msg_t r;
        if (ctx->TakeFirstMailboxMsg(&r) != 0) {
            QThread::msleep(1);
            continue;
        }
        Inner_Msg_t req;
        if (r.kind != MSG_RESPONSE || ctx->TakePendingRequest(r.sequence, &req) != 0) {
            ++dropped;
            continue;
        }
        ++matched;
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(req.Word(MsgOff::DeviceId), r.Word(MsgOff::DeviceId));
        const int p = r.Word(MsgOff::DeviceId) / 100000;
        // 100007 % 100000 gives 7, which must be the next one due for producer 1. Each producer
        // uses a single command and so a single module, which keeps its answers in order even
        // though the two streams mix.
        EXPECT_EQ(r.Word(MsgOff::DeviceId) % 100000, next[static_cast<size_t>(p)]);
        next[static_cast<size_t>(p)]++;
    }
    for (auto& th : producers)
        th.join();
    EXPECT_EQ(matched, 2 * kEach);
    EXPECT_EQ(dropped, 0);

    ctx->DeleteLogicMdl();
    // After deletion the context must build a new, running router on the next request for it.
    CLogicMdl* again = ctx->GetLogicMdl();
    EXPECT_NE(again, nullptr);
    EXPECT_TRUE(again->isRunning());
    ctx->DeleteLogicMdl();
}

TEST(LogicMdl, DeletingWhileMessagesFlowStopsEverything)
{
    auto* router = new CLogicMdl;
    UiSink sink;
    router->SetUiCallback(&SinkCallback, &sink);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop)
            router->PostUiMessage(Request(153));
    });
    // More than ten answers prove that messages are really flowing before the shutdown begins.
    ASSERT_TRUE(WaitFor([&] { return sink.Count() > 10; }));
    stop = true;
    // The producer must have ended before the delete, or it would post to a destroyed router.
    // Messages already queued may still be on their way, and the delete has to cope with those.
    producer.join();
    delete router;
    SUCCEED();
}
