#pragma once
// Base of every logic-layer thread (the router and the five modules): an inbox of
// Mdl_Msg_t drained on the module's own thread, dispatch by kind to four handlers, numbered
// requests remembered until their response comes back, automatic answers for request
// handlers that return non-zero, and parked messages under context ids.

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "logic/LogicMsg.h"

class CProcessBase : public QThread
{
public:
    // Priority every caller passes to Start: inherit the creator's priority.
    static constexpr int kInheritPriority = 7;

    // owner: the router, default target of SendMsg and of automatic answers (may be null).
    // rawFlag: every message goes to OnRawMsg instead of the dispatch by kind.
    CProcessBase(CProcessBase* owner, bool rawFlag);
    // Stops a thread its owner left running (waiting for the current handler), then
    // discards whatever is still queued or parked. Subclasses with members their handlers
    // use stop the thread in their own destructor first.
    ~CProcessBase() override;

    virtual void Start(int priority);
    // Sets the stop flag and waits up to ms milliseconds (-1: without limit) for the
    // thread to end; true when it has ended (or never ran).
    virtual bool Stop(int ms);

    // Appends a copy to this module's inbox; any thread may call it. Returns 0.
    int PostMsg(const Mdl_Msg_t& msg);
    // Posts to target (null: the owner; -1 when there is neither). A request first gets
    // the next sequence number, written into msg, and is remembered as pending.
    int SendMsg(Mdl_Msg_t& msg, CProcessBase* target = nullptr);
    // Response to request: same 836 bytes, kind 1, the result, source and destination swapped.
    static void MakeReply(const Mdl_Msg_t& request, Mdl_Msg_t& out, int result);

    int NextSequence();
    int AddPendingRequest(const Mdl_Msg_t& msg);
    int TakePendingRequest(int seq, Mdl_Msg_t& out);  // 0, or -1 when not pending
    int SaveContext(const Mdl_Msg_t& msg);            // returns the new context id
    int TakeContext(int id, Mdl_Msg_t& out);          // 0, or -1 when not parked

    // One step of the run loop: handles the oldest message; 1 when the inbox was empty.
    int ProcessOneMsg();

    CProcessBase* Owner() const { return m_owner; }
    bool IsStopping() const { return m_stop.load(); }
    int InboxCount();
    // Copies of the queued messages, oldest first (diagnostics and tests).
    std::vector<Mdl_Msg_t> InboxSnapshot();

protected:
    void run() override;

    virtual int OnRawMsg(const Mdl_Msg_t& msg);
    virtual int OnRequest(const Mdl_Msg_t& msg);
    virtual int OnNotify(const Mdl_Msg_t& msg);
    virtual int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request);
    // Hands a message to the handler of its kind; a response goes with the request it answers
    // (dropped when that is no longer pending). With replyOnFailure, a request the handler
    // fails gets exactly one answer to the owner.
    void DispatchByKind(const Mdl_Msg_t& msg, bool replyOnFailure);

private:
    std::atomic<bool> m_stop{false};
    CProcessBase* m_owner;
    bool m_raw;

    std::mutex m_inboxMutex;
    std::condition_variable m_inboxCond;  // wakes an idle loop when a message is posted
    std::deque<Mdl_Msg_t> m_inbox;

    std::mutex m_pendingMutex;
    std::map<int, Mdl_Msg_t> m_pending;
    std::atomic<int> m_sequenceCounter{0};

    std::mutex m_contextMutex;
    std::map<int, Mdl_Msg_t> m_contexts;
    std::atomic<int> m_contextCounter{0};
};
