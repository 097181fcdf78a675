/*
 * Runs a message loop on a thread of its own: posted messages queue in an inbox, and the loop
 * takes them one at a time and hands each to a virtual handler. A request is numbered and stored
 * before it is posted, so its response can be matched by sequence number. A request handler that
 * returns non-zero has an answer with that result posted to the owner. The inbox, the pending
 * requests and the parked contexts have a mutex each, and none of them is held while a handler
 * runs.
 */
#include "logic/ProcessBase.h"

#include "core/DebugOutput.h"
#include "platform/os/CrashDump.h"

#include <QDebug>

#include <chrono>
#include <climits>
#include <cstring>

namespace {
// Longest idle wait: a message posted while the loop waits wakes it at once; the bound
// only matters for a stop request that races the wait.
constexpr std::chrono::milliseconds kIdleWait(10);
}  // namespace

CProcessBase::CProcessBase(CProcessBase* owner, bool rawFlag)
    : QThread(nullptr), m_owner(owner), m_raw(rawFlag)
{
}

CProcessBase::~CProcessBase()
{
    // Destroying a running thread object would abort the process.
    if (isRunning()) {
        // Inside this destructor the subclass part is already gone, so a virtual Stop would not
        // reach a subclass version. The flag, the wake-up and the unlimited wait are done directly
        // instead.
        m_stop = true;
        m_inboxCond.notify_all();
        wait();
    }
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        m_inbox.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_contextMutex);
        m_contexts.clear();
    }
}

void CProcessBase::Start(int priority)
{
    // Cleared before the thread starts, or a restart after Stop would leave the loop at once.
    m_stop = false;
    start(static_cast<QThread::Priority>(priority));
}

bool CProcessBase::Stop(int ms)
{
    m_stop = true;
    qCDebug(lcDebugOutput) << "CProcessBase::Stop" << ms;
    {
        // Taking the mutex after setting the flag closes a gap: the loop checks m_stop under the
        // same mutex, so it either sees the flag or is already waiting when the notify comes.
        std::lock_guard<std::mutex> lock(m_inboxMutex);
    }
    m_inboxCond.notify_all();
    if (ms < 0)
        return wait(ULONG_MAX);
    return wait(static_cast<unsigned long>(ms));
}

int CProcessBase::PostMsg(const Mdl_Msg_t& msg)
{
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        m_inbox.push_back(msg);
    }
    m_inboxCond.notify_one();
    return 0;
}

int CProcessBase::SendMsg(Mdl_Msg_t& msg, CProcessBase* target)
{
    if (!target)
        target = m_owner;
    if (!target)
        return -1;
    // Other kinds keep the sequence they carry; a response must, because the receiver finds its
    // request by it.
    if (msg.msg.kind == MSG_REQUEST) {
        // Stored before it is posted, so its response can never arrive first.
        msg.msg.sequence = NextSequence();
        AddPendingRequest(msg);
    }
    return target->PostMsg(msg);
}

void CProcessBase::MakeReply(const Mdl_Msg_t& request, Mdl_Msg_t& out, int result)
{
    // The whole message is copied first so that sequence and context survive. out must not be the
    // request itself, as the swap reads request.source after out.source is written.
    out.msg = request.msg;
    out.source = request.dest;
    out.dest = request.source;
    out.msg.kind = MSG_RESPONSE;
    out.msg.result = result;
}

int CProcessBase::NextSequence()
{
    return ++m_sequenceCounter;
}

int CProcessBase::AddPendingRequest(const Mdl_Msg_t& msg)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pending[msg.msg.sequence] = msg;
    return 0;
}

int CProcessBase::TakePendingRequest(int seq, Mdl_Msg_t& out)
{
    // Copy and erase happen under one lock, so a duplicate response finds nothing and is dropped.
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    auto it = m_pending.find(seq);
    if (it == m_pending.end())
        return -1;
    out = it->second;
    m_pending.erase(it);
    return 0;
}

int CProcessBase::SaveContext(const Mdl_Msg_t& msg)
{
    std::lock_guard<std::mutex> lock(m_contextMutex);
    const int id = ++m_contextCounter;
    m_contexts[id] = msg;
    return id;
}

int CProcessBase::TakeContext(int id, Mdl_Msg_t& out)
{
    std::lock_guard<std::mutex> lock(m_contextMutex);
    auto it = m_contexts.find(id);
    if (it == m_contexts.end())
        return -1;
    out = it->second;
    m_contexts.erase(it);
    return 0;
}

int CProcessBase::ProcessOneMsg()
{
    Mdl_Msg_t msg;
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        if (m_inbox.empty())
            return 1;
        msg = m_inbox.front();
        m_inbox.pop_front();
    }
    // Handlers run without the inbox lock and may post to their own inbox.
    if (m_raw) {
        OnRawMsg(msg);
        return 0;
    }
    DispatchByKind(msg, true);
    return 0;
}

void CProcessBase::DispatchByKind(const Mdl_Msg_t& msg, bool replyOnFailure)
{
    switch (msg.msg.kind) {
    case MSG_REQUEST: {
        // Zero means the handler has dealt with the request itself; a result of -1, for example,
        // is sent back as the answer's result.
        const int r = OnRequest(msg);
        if (replyOnFailure && r != 0 && m_owner) {
            Mdl_Msg_t reply;
            std::memset(&reply, 0, sizeof reply);
            MakeReply(msg, reply, r);
            m_owner->PostMsg(reply);
        }
        break;
    }
    case MSG_RESPONSE: {
        Mdl_Msg_t request;
        std::memset(&request, 0, sizeof request);
        if (TakePendingRequest(msg.msg.sequence, request) == 0)
            OnResponse(msg, request);
        break;
    }
    case MSG_NOTIFY:
        OnNotify(msg);
        break;
    default:
        break;
    }
}

int CProcessBase::InboxCount()
{
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    return static_cast<int>(m_inbox.size());
}

std::vector<Mdl_Msg_t> CProcessBase::InboxSnapshot()
{
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    return std::vector<Mdl_Msg_t>(m_inbox.begin(), m_inbox.end());
}

void CProcessBase::run()
{
    GuardThreadStack();
    while (!m_stop) {
        if (ProcessOneMsg() == 1) {
            // The inbox is checked again under the lock, because a message posted since
            // ProcessOneMsg found it empty has already sent its notify.
            std::unique_lock<std::mutex> lock(m_inboxMutex);
            if (m_inbox.empty() && !m_stop)
                m_inboxCond.wait_for(lock, kIdleWait);
        }
    }
}

int CProcessBase::OnRawMsg(const Mdl_Msg_t&)
{
    return 0;
}

int CProcessBase::OnRequest(const Mdl_Msg_t&)
{
    return 0;
}

int CProcessBase::OnNotify(const Mdl_Msg_t&)
{
    return 0;
}

int CProcessBase::OnResponse(const Mdl_Msg_t&, const Mdl_Msg_t&)
{
    return 0;
}
