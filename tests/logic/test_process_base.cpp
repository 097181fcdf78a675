/*
 * Exercises the message loop of CProcessBase: dispatch by kind, the response made from a handler's
 * result, the matching of answers to sent requests, parked contexts and stopping the thread. A
 * Recorder plays the module and often its owner too, and its handlers store what reaches them.
 * Most cases never start the thread but step the inbox with ProcessOneMsg, which makes the order
 * predictable. The thread cases wait on atomics, the inbox count or the running state, and read
 * the recorded vectors without the lock only after Stop has returned true.
 */
#include "LogicTestUtil.h"

#include <gtest/gtest.h>


#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "logic/ProcessBase.h"

namespace {

// A module whose handlers record what they get; the request handler answers with `answer`.
class Recorder : public CProcessBase
{
public:
    explicit Recorder(CProcessBase* owner, bool raw = false) : CProcessBase(owner, raw) {}
    ~Recorder() override
    {
        // The thread has to end here, because its handlers use members of this class that are
        // already gone when the base destructor runs.
        if (isRunning())
            Stop(-1);
    }

    // A non-zero value makes the base send a response, zero sends none. The module's thread reads
    // it without a lock, so set it before Start.
    int answer = -1;
    std::mutex mutex;
    std::vector<Mdl_Msg_t> requests, notifies, raws;
    std::vector<std::pair<Mdl_Msg_t, Mdl_Msg_t>> responses;
    // Raised after the message is stored, so a test that sees the count reach n knows that n
    // messages are recorded.
    std::atomic<int> handled{0};

    // Blocking handler for the stop tests: command 999 waits until released.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = false;
    std::atomic<bool> inBlockingHandler{false};

    // The flag changes under the mutex, so a handler about to sleep cannot miss the wake-up. It
    // stays set, and later blocking requests pass straight through.
    void Release()
    {
        std::lock_guard<std::mutex> l(gateMutex);
        open = true;
        gate.notify_all();
    }

protected:
    int OnRawMsg(const Mdl_Msg_t& m) override
    {
        std::lock_guard<std::mutex> l(mutex);
        raws.push_back(m);
        ++handled;
        return 0;
    }
    int OnRequest(const Mdl_Msg_t& m) override
    {
        if (m.msg.command == 999) {
            // Set before the wait, so a test can tell that the handler has been entered and is not
            // merely queued.
            inBlockingHandler = true;
            std::unique_lock<std::mutex> l(gateMutex);
            // The predicate covers spurious wake-ups and a Release that came before the wait.
            gate.wait(l, [this] { return open; });
        }
        // Recording comes after the gate, so a request held there is not yet counted in requests
        // or handled.
        std::lock_guard<std::mutex> l(mutex);
        requests.push_back(m);
        ++handled;
        return answer;
    }
    int OnNotify(const Mdl_Msg_t& m) override
    {
        std::lock_guard<std::mutex> l(mutex);
        notifies.push_back(m);
        ++handled;
        return 0;
    }
    // The first argument is the response, the second the stored request it answers.
    int OnResponse(const Mdl_Msg_t& r, const Mdl_Msg_t& q) override
    {
        std::lock_guard<std::mutex> l(mutex);
        responses.emplace_back(r, q);
        ++handled;
        return 0;
    }
};

// The channel, device, text and context get recognisable values, so a reply that loses part of the
// request shows up in a comparison.
Mdl_Msg_t MakeMsg(int32_t cmd, int32_t kind, int32_t src, int32_t dst)
{
    Inner_Msg_t m = Inner_Msg_t::Make(cmd, kind);
    m.SetWord(MsgOff::Channel, 3);
    m.SetWord(MsgOff::DeviceId, 12);
    m.SetText(MsgOff::Text1, "payload");
    m.context = 4711;
    return Mdl_Msg_t::Make(m, src, dst);
}

}  // namespace

TEST(ProcessBaseReplies, NonZeroResultGivesExactlyOneResponseToTheSource)
{
    // Only zero means no response; a positive result is sent back just like a negative one.
    for (int result : {-1, -14, 1}) {
        // The owner's thread is not started, so the response stays in its inbox, where the test
        // can inspect it.
        Recorder owner(nullptr);
        Recorder mdl(&owner);
        mdl.answer = result;
        Mdl_Msg_t req = MakeMsg(153, MSG_REQUEST, MDL_UI, MDL_REALPLAY);
        req.msg.sequence = 31;
        mdl.PostMsg(req);
        // The return value is 0 when a message was taken and 1 when the inbox was empty; the
        // draining loops below rely on this.
        EXPECT_EQ(mdl.ProcessOneMsg(), 0);
        EXPECT_EQ(mdl.ProcessOneMsg(), 1) << "inbox empty afterwards";

        const std::vector<Mdl_Msg_t> out = owner.InboxSnapshot();
        ASSERT_EQ(out.size(), 1u) << "result " << result;
        const Mdl_Msg_t& r = out[0];
        EXPECT_EQ(r.msg.kind, MSG_RESPONSE);
        EXPECT_EQ(r.msg.result, result);
        EXPECT_EQ(r.source, MDL_REALPLAY);
        EXPECT_EQ(r.dest, MDL_UI);
        EXPECT_EQ(r.msg.sequence, 31);
        EXPECT_EQ(r.msg.context, 4711);
        EXPECT_EQ(std::memcmp(r.msg.payload, req.msg.payload, sizeof req.msg.payload), 0)
            << "payload comes back unchanged";
    }
}

TEST(ProcessBaseReplies, ZeroResultOrNoOwnerGivesNoResponse)
{
    Recorder owner(nullptr);
    Recorder answersItself(&owner);
    answersItself.answer = 0;
    answersItself.PostMsg(MakeMsg(152, MSG_REQUEST, MDL_UI, MDL_REALPLAY));
    answersItself.ProcessOneMsg();
    EXPECT_EQ(owner.InboxCount(), 0);
    EXPECT_EQ(answersItself.requests.size(), 1u);

    Recorder orphan(nullptr);
    orphan.answer = -1;
    orphan.PostMsg(MakeMsg(152, MSG_REQUEST, MDL_UI, MDL_REALPLAY));
    orphan.ProcessOneMsg();
    EXPECT_EQ(orphan.InboxCount(), 0) << "no answer anywhere without an owner";
}

TEST(ProcessBaseReplies, MakeReplySwapsEndsAndKeepsTheRest)
{
    Mdl_Msg_t req = MakeMsg(261, MSG_REQUEST, MDL_CONFIGURE, MDL_LOGIN);
    req.msg.sequence = 8;
    Mdl_Msg_t out;
    // Filling the target with 0xFF first makes any byte that MakeReply leaves unwritten fail the
    // comparison at the end.
    std::memset(&out, 0xFF, sizeof out);
    CProcessBase::MakeReply(req, out, -2);
    EXPECT_EQ(out.source, MDL_LOGIN);
    EXPECT_EQ(out.dest, MDL_CONFIGURE);
    EXPECT_EQ(out.msg.kind, MSG_RESPONSE);
    EXPECT_EQ(out.msg.result, -2);
    // Only kind and result may differ from the request, so comparing the whole inner message also
    // covers sequence, context and payload.
    Mdl_Msg_t expect = req;
    expect.msg.kind = MSG_RESPONSE;
    expect.msg.result = -2;
    EXPECT_EQ(std::memcmp(&out.msg, &expect.msg, sizeof out.msg), 0);
}

TEST(ProcessBaseRequests, SendNumbersRemembersAndMatchesOnce)
{
    Recorder router(nullptr);
    Recorder mdl(&router);
    Mdl_Msg_t a = MakeMsg(202, MSG_REQUEST, MDL_CONFIGURE, MDL_LOGIN);
    Mdl_Msg_t b = MakeMsg(202, MSG_REQUEST, MDL_CONFIGURE, MDL_LOGIN);
    Mdl_Msg_t n = MakeMsg(176, MSG_NOTIFY, MDL_CONFIGURE, MDL_REALPLAY);
    // SendMsg writes the number into the caller's message, which is why a can serve as the model
    // for its own answer below.
    ASSERT_EQ(mdl.SendMsg(a), 0);
    ASSERT_EQ(mdl.SendMsg(b), 0);
    ASSERT_EQ(mdl.SendMsg(n), 0);
    EXPECT_EQ(a.msg.sequence, 1);
    EXPECT_EQ(b.msg.sequence, 2);
    EXPECT_EQ(n.msg.sequence, 0) << "notifies are not numbered";
    ASSERT_EQ(router.InboxCount(), 3) << "no target means the owner";

    // The answer to a comes twice, then one for a number never sent.
    Mdl_Msg_t resp;
    CProcessBase::MakeReply(a, resp, 0);
    // The first answer carries number 1 and takes a out of the pending requests, so the identical
    // second one finds nothing to match.
    mdl.PostMsg(resp);
    mdl.PostMsg(resp);
    Mdl_Msg_t stray = resp;
    stray.msg.sequence = 77;
    mdl.PostMsg(stray);
    while (mdl.ProcessOneMsg() == 0) {
    }
    ASSERT_EQ(mdl.responses.size(), 1u) << "the second answer and the stray one are dropped";
    EXPECT_EQ(mdl.responses[0].second.msg.sequence, 1);
    EXPECT_EQ(mdl.responses[0].second.dest, MDL_LOGIN) << "the stored request comes along";
    Mdl_Msg_t left;
    // Request 2 was never answered and can still be taken, while number 1 went with its response.
    EXPECT_EQ(mdl.TakePendingRequest(2, left), 0) << "b is still pending";
    EXPECT_EQ(mdl.TakePendingRequest(1, left), -1);
}

TEST(ProcessBaseRequests, SendWithoutTargetOrOwnerFails)
{
    Recorder lonely(nullptr);
    Mdl_Msg_t m = MakeMsg(202, MSG_REQUEST, MDL_CONFIGURE, MDL_LOGIN);
    EXPECT_EQ(lonely.SendMsg(m), -1);
    Recorder target(nullptr);
    // An explicit target is enough: the message goes to its inbox although the sender has no
    // owner.
    EXPECT_EQ(lonely.SendMsg(m, &target), 0);
    EXPECT_EQ(target.InboxCount(), 1);
}

TEST(ProcessBaseContexts, ParkedMessagesAreTakenOnce)
{
    Recorder mdl(nullptr);
    const Mdl_Msg_t a = MakeMsg(261, MSG_REQUEST, MDL_UI, MDL_CONFIGURE);
    const Mdl_Msg_t b = MakeMsg(272, MSG_REQUEST, MDL_UI, MDL_CONFIGURE);
    const int ia = mdl.SaveContext(a);
    const int ib = mdl.SaveContext(b);
    EXPECT_EQ(ia, 1);
    EXPECT_EQ(ib, 2);
    Mdl_Msg_t out;
    // Contexts are taken by number and not in the order of saving: 2 goes first and 1 remains
    // available.
    ASSERT_EQ(mdl.TakeContext(ib, out), 0);
    EXPECT_EQ(out.msg.command, 272);
    EXPECT_EQ(mdl.TakeContext(ib, out), -1);
    EXPECT_EQ(mdl.TakeContext(99, out), -1);
    ASSERT_EQ(mdl.TakeContext(ia, out), 0);
    EXPECT_EQ(out.msg.command, 261);
}

TEST(ProcessBaseDispatch, KindsAndRawMode)
{
    Recorder mdl(nullptr);
    mdl.PostMsg(MakeMsg(164, MSG_NOTIFY, MDL_UI, MDL_REALPLAY));
    mdl.PostMsg(MakeMsg(164, 3, MDL_UI, MDL_REALPLAY));  // unknown kind: ignored
    mdl.PostMsg(MakeMsg(164, -1, MDL_UI, MDL_REALPLAY));
    while (mdl.ProcessOneMsg() == 0) {
    }
    EXPECT_EQ(mdl.notifies.size(), 1u);
    // The count covers all handlers, so it also proves that kinds 3 and -1 reached none of them.
    EXPECT_EQ(mdl.handled.load(), 1);

    Recorder raw(nullptr, true);
    raw.PostMsg(MakeMsg(152, MSG_REQUEST, MDL_UI, MDL_REALPLAY));
    // No request was sent for this response, yet raw mode delivers it: matching against pending
    // requests does not apply there.
    raw.PostMsg(MakeMsg(3, MSG_RESPONSE, MDL_REALPLAY, MDL_UI));
    raw.PostMsg(MakeMsg(7, 9, MDL_UI, MDL_ROUTER));
    while (raw.ProcessOneMsg() == 0) {
    }
    EXPECT_EQ(raw.raws.size(), 3u) << "raw mode sees everything, in order";
    EXPECT_EQ(raw.raws[2].msg.command, 7);
    EXPECT_TRUE(raw.requests.empty());
}

TEST(ProcessBaseThread, TwoProducersOnTwoThreads)
{
    Recorder mdl(nullptr);
    mdl.answer = 0;
    mdl.Start(CProcessBase::kInheritPriority);
    constexpr int kEach = 3000;
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                Mdl_Msg_t m = MakeMsg(352, MSG_NOTIFY, MDL_UI, MDL_TALK);
                // Channel names the producer and Value its running number, because the two streams
                // may interleave in any way and only the order within each is fixed.
                m.msg.SetWord(MsgOff::Channel, p);
                m.msg.SetWord(MsgOff::Value, i);
                mdl.PostMsg(m);
            }
        });
    }
    for (auto& t : producers)
        t.join();
    // All 6000 messages must be handled before Stop, which leaves queued ones unhandled.
    ASSERT_TRUE(WaitFor([&] { return mdl.handled.load() == 2 * kEach; }));
    EXPECT_TRUE(mdl.Stop(-1));
    int next[2] = {0, 0};
    for (const Mdl_Msg_t& m : mdl.notifies) {
        const int p = m.msg.Word(MsgOff::Channel);
        EXPECT_EQ(m.msg.Word(MsgOff::Value), next[p]) << "first in, first out per producer";
        // Continuing from the value actually seen keeps one gap from failing every later message:
        // after 0, 1, 3 only the 3 is reported, and 4 matches again.
        next[p] = m.msg.Word(MsgOff::Value) + 1;
    }
    EXPECT_EQ(next[0], kEach);
    EXPECT_EQ(next[1], kEach);
}

TEST(ProcessBaseThread, IdleModuleAnswersPromptly)
{
    Recorder owner(nullptr);
    Recorder mdl(&owner);
    mdl.Start(CProcessBase::kInheritPriority);
    // The pause makes it likely that the thread is already waiting, so the post has to wake it.
    QThread::msleep(30);  // let it go idle
    mdl.PostMsg(MakeMsg(153, MSG_REQUEST, MDL_UI, MDL_REALPLAY));
    EXPECT_TRUE(WaitFor([&] { return owner.InboxCount() == 1; }, 2000));
    EXPECT_TRUE(mdl.Stop(-1));
}

TEST(ProcessBaseThread, StopWhileAHandlerRuns)
{
    Recorder owner(nullptr);
    Recorder mdl(&owner);
    mdl.answer = -1;
    mdl.Start(CProcessBase::kInheritPriority);
    mdl.PostMsg(MakeMsg(999, MSG_REQUEST, MDL_UI, MDL_REALPLAY));
    mdl.PostMsg(MakeMsg(164, MSG_NOTIFY, MDL_UI, MDL_REALPLAY));  // queued behind
    // Without this wait, Stop could come before the request is picked up, and there would be no
    // running handler to test.
    ASSERT_TRUE(WaitFor([&] { return mdl.inBlockingHandler.load(); }));

    EXPECT_FALSE(mdl.Stop(30)) << "the handler still runs after the bound";
    EXPECT_TRUE(mdl.isRunning());
    // The stop asked for by the timed-out call must still hold now, or the freed thread could
    // handle the queued notify before the second Stop.
    mdl.Release();
    EXPECT_TRUE(mdl.Stop(-1));
    EXPECT_FALSE(mdl.isRunning());
    EXPECT_EQ(mdl.requests.size(), 1u) << "the running handler finished";
    EXPECT_EQ(owner.InboxCount(), 1) << "and its answer went out";
    EXPECT_TRUE(mdl.notifies.empty()) << "what was still queued is not handled";
    EXPECT_EQ(mdl.InboxCount(), 1);
}

TEST(ProcessBaseThread, StopOfAThreadThatNeverRanReturnsAtOnce)
{
    Recorder mdl(nullptr);
    // There is no thread to wait for, so even the call without a time bound has to return.
    EXPECT_TRUE(mdl.Stop(-1));
    EXPECT_TRUE(mdl.Stop(0));
}

TEST(ProcessBaseThread, DestroyingARunningModuleDoesNotAbort)
{
    // Declared first and destroyed last, the owner outlives the module, which may still post to it
    // while it shuts down.
    Recorder owner(nullptr);
    auto* base = new CProcessBase(&owner, false);  // the base alone: it must stop itself
    base->Start(CProcessBase::kInheritPriority);
    ASSERT_TRUE(WaitFor([&] { return base->isRunning(); }));
    Mdl_Msg_t m = MakeMsg(152, MSG_REQUEST, MDL_UI, MDL_REALPLAY);
    // Posted right before the delete, so the destructor may find the thread idle, busy or with the
    // message still queued; each has to end cleanly.
    base->PostMsg(m);
    delete base;
    SUCCEED();
}
