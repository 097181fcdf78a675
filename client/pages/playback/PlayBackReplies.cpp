// The playback page's side facing the logic layer: replies to 402 to 406, playback events
// (notify 9) and the decode-password request. The main window hands them over on the GUI thread.

#include "pages/playback/PlayBackWidget.h"

#include <QDateTime>
#include <QMetaObject>

#include "core/AppContext.h"
#include "core/ResultText.h"
#include "logic/PlayBackSession.h"
#include "pages/playback/PlaybackHandle.h"
#include "pages/playback/PlaybackMenuwnd.h"
#include "pages/playback/PlaybackUi.h"

using playbackui::Tr;

// The request's command picks the handler, since the reply is matched to what was asked. The
// result is 0 in every case, also for a command not listed here.
int CPlayBackWidget::OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    switch (request.command) {
    case 402:
        OnQueryReply(request, reply);
        break;
    case 403:
    case 404:
        CPlaybackHandle::GetInstance()->OnLogicMsgAck(request, reply);
        break;
    case 406: {
        const int wnd = request.Word(48);
        if (CPlayWndInfo* st = CPlaybackHandle::WndState(wnd)) {
            // The stored state changes together with the buttons: slot_onActiveWnd later redraws
            // BTN_PLAY from m_bPlayFlag1, and a flag left set would bring the old button state
            // back.
            st->m_nSpeed = 1024;
            st->m_bPlayFlag1 = false;
            st->m_bPlayFlag2 = false;
            emit sig_SetSpeedInfo(wnd, 1024);
            emit sig_SetWndBtnStatus(wnd, BTN_PLAY, 0);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// Matches the reply to its stored condition by query id and then shows records, reports an empty
// or failed search, or discards a stale one. Without a stored condition nothing is shown, but the
// next query still starts.
void CPlayBackWidget::OnQueryReply(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    CRecordQueryStore* store = CRecordQueryStore::GetInstance();
    const int queryId = request.Word(16);
    KX_Record_Query_Info cond;
    std::memset(&cond, 0, sizeof cond);
    const bool haveCond = store->GetQueryCond(queryId, &cond) == 0;
    // Used where the query is finished with. Found records stay in the store, because ShowRecords
    // reads the condition again and slot_chanelListChange fetches the result later by id.
    auto drop = [&] {
        store->RemoveQueryCond(queryId);
        store->RemoveQueryResult(queryId);
    };
    bool local = false;
    if (haveCond) {
        m_nLastQueryDev = cond.DeviceId;
        m_nLastQueryChannel = cond.Channel;
        local = cond.LocalSearch == 1;
        // The extra zero byte ends the text even when DevAddress fills its whole array.
        char addr[sizeof cond.DevAddress + 1] = {};
        std::memcpy(addr, cond.DevAddress, sizeof cond.DevAddress);
        const QString name = QString::fromUtf8(addr) + QLatin1Char(':') + QString::number(cond.Channel + 1);
        if (!local && queryId != m_pDevicePanel->CurrentQueryId()) {
            drop();
            m_pDevicePanel->EmitEnableSearch(true);
            return;  // stale: a newer search replaced it
        }
        if (reply.result != 0) {
            drop();
            emit sig_Messagebox(name + Tr("PlayBack.Query Failed!"));
        } else {
            PlaybackRecords found = PlaybackRecords::FromStore(queryId);
            KX_Record_Result_Info header{};
            // The header is fetched for the return value alone: a query without a stored result is
            // dropped without a message, unlike one whose result is empty.
            if (store->GetQueryResult(queryId, &header) != 0) {
                drop();
            } else if (!found.Empty()) {
                // Results of the other queries of a search stay in the store until their channel
                // is chosen; showing each as it arrives would keep replacing the list and the
                // ruler.
                if (!local && queryId == m_pDevicePanel->GetQueryId(0, false))
                    ShowRecords(found);
            } else {
                emit sig_ClearSearchResult();
                // An empty result also wipes the ruler, or it would go on showing the records of
                // the search before.
                std::fill(m_TimeLine.begin(), m_TimeLine.end(), CPlaybackHandle::kNoRecord);
                m_pGrid->SetTimerPeriod(m_TimeLine.data());
                emit sig_Messagebox(name + Tr(cond.PictureFlag ? "PlayBack.No Picture!" : "PlayBack.No record!"));
            }
        }
    }
    // This also runs after a failed or unknown query, so one bad reply does not hold up the
    // queries behind it. Local searches do not take part in this chain.
    if (!local)
        m_pDevicePanel->StartNextQuery();
}

// Sends the records to the results dialog in any case, then redraws the ruler unless the active
// window is playing another channel by time.
void CPlayBackWidget::ShowRecords(const PlaybackRecords& result)
{
    emit sig_ShowDevRecords(result);
    const int active = m_pContext->m_UiState.m_nActivePlaybackWnd;
    CPlayWndInfo* st = CPlaybackHandle::WndState(active);
    const bool timePlay = st && st->m_nPlayState == 2 && st->m_nPlayMode == 1;
    if (timePlay && !st->IsChannel(m_nLastQueryDev, m_nLastQueryChannel))
        return;  // the ruler keeps showing what that window plays
    std::fill(m_TimeLine.begin(), m_TimeLine.end(), CPlaybackHandle::kNoRecord);
    // Stays -1 when the current query has no stored condition, so BuildTimeLine is called without
    // a start time.
    int64_t day = -1;
    KX_Record_Query_Info cond;
    if (CRecordQueryStore::GetInstance()->GetQueryCond(m_pDevicePanel->CurrentQueryId(), &cond) == 0)
        day = cond.StartTime;
    CPlaybackHandle::BuildTimeLine(m_TimeLine.data(), result, day);
    // The playing window gets the new map too, because slot_onActiveWnd puts the window's own map
    // back on the ruler when it is activated.
    if (timePlay)
        st->SetTimeMap(m_TimeLine.data());
    m_pGrid->SetTimerPeriod(m_TimeLine.data());
}

// Shows a result already in the store, so changing the channel needs no new search.
void CPlayBackWidget::slot_chanelListChange(int, int, QDateTime, QDateTime, int queryId)
{
    ShowRecords(PlaybackRecords::FromStore(queryId));
}

// The page acts on positions and failures first; the handle then gets every message, whatever its
// event, and supplies the return value.
int CPlayBackWidget::OnLogicMsgNotify(const Inner_Msg_t& msg)
{
    const int event = msg.Word(16);
    const int mode = msg.Word(20);
    const int id = msg.Word(40);
    if (event == 3)
        OnPositionReport(mode, id, msg.Word(44), msg.Word(48));
    else if (event == 7)
        OnFailureEvent(mode, id, msg);
    return CPlaybackHandle::GetInstance()->OnLogicMsgNotify(msg);
}

// Why a download failed, as the row's status says it: the logic layer's reason (event 7, +44).
static QString DownloadFailureText(const Inner_Msg_t& msg)
{
    switch (msg.Word(44)) {
    case CPlayBackSession::kFailStalled:  // the device went quiet before the end
    case CPlayBackSession::kFailEndedShort:
        return Tr("PlayBack.The download ended before its end");
    case CPlayBackSession::kFailDiskFull:
        return Tr("PlayBack.The download stopped on a full disk");
    default:
        return GetResultText(msg);
    }
}

// Modes are 0 for file playback, 1 for playback by time, 2 for file download and 3 for download by
// time. The store lookup in each case makes an event for a request that is already gone do
// nothing.
void CPlayBackWidget::OnFailureEvent(int mode, int id, const Inner_Msg_t& msg)
{
    CRecordQueryStore* store = CRecordQueryStore::GetInstance();
    CPlaybackHandle* h = CPlaybackHandle::GetInstance();
    Time_Play_Info_t t;
    Series_Play_Info_t f;
    switch (mode) {
    case 1:
        if (store->FindTimePlay(id, &t))
            h->StopTimePlayback(id);
        break;
    case 3:
        if (store->FindTimePlay(id, &t)) {
            ShowDownloadStatus(static_cast<uint32_t>(id), 4, DownloadFailureText(msg));
            h->StopTimeDownload(id);
        }
        break;
    case 2:
        if (store->FindFilePlay(id, &f)) {
            ShowDownloadStatus(static_cast<uint32_t>(id), 4, DownloadFailureText(msg));
            h->StopFileDownload(id);
        }
        break;
    case 0:
        if (store->FindFilePlay(id, &f))
            h->StopFilePlayback(id, true);
        break;
    default:
        break;
    }
}

// The meaning of pos depends on the mode: for playback by time it is seconds since the epoch, for
// files it is progress that ends at 10000. Downloads pass it on with total to the download dialog.
void CPlayBackWidget::OnPositionReport(int mode, int id, int pos, int total)
{
    CRecordQueryStore* store = CRecordQueryStore::GetInstance();
    CPlaybackHandle* h = CPlaybackHandle::GetInstance();
    const int active = m_pContext->m_UiState.m_nActivePlaybackWnd;
    if (mode == 1) {
        Time_Play_Info_t t;
        if (!store->FindTimePlay(id, &t))
            return;
        CPlayWndInfo* st = CPlaybackHandle::WndState(t.WindowIndex);
        // A window may have moved on to another request; without the id comparison a late report
        // would move the slider of, or stop, the wrong playback.
        if (!st || static_cast<int>(st->m_nPlaybackReqId) != id)
            return;
        if (t.WindowIndex == active && !st->m_bPlayFlag2)
            emit sig_wndPose(t.WindowIndex, static_cast<uint32_t>(pos), true);
        // The logic layer reports the span's end once; a position past it ends the playback too.
        if (pos >= t.SpanEnd)
            h->StopTimePlayback(id);
        return;
    }
    if (mode == 3) {
        Time_Play_Info_t t;
        if (store->FindTimePlay(id, &t))
            m_pDownload->ReportDownLoadPose(static_cast<uint32_t>(id), pos, total);
        return;
    }
    Series_Play_Info_t f;
    if (!store->FindFilePlay(id, &f))
        return;
    if (mode == 2) {
        // Pictures send no progress to the download dialog; their request simply ends once 10000
        // arrives.
        if (!f.PictureFlag)
            m_pDownload->ReportDownLoadPose(static_cast<uint32_t>(id), pos, total);
        else if (pos == 10000)
            h->StopFileDownload(id);
        return;
    }
    if (mode != 0)
        return;
    CPlayWndInfo* st = CPlaybackHandle::WndState(f.WindowIndex);
    if (!st || static_cast<int>(st->m_nPlaybackReqId) != id)
        return;
    // A zero mark means nothing to wait for, and 3 passes the test below. With a mark of 100, a
    // report at 102 gives 2 and is held back, while one at 103 gives 3, is shown and clears the
    // mark.
    const int64_t since = st->m_nPosMark == 0 ? 3 : h->Now() - st->m_nPosMark;
    if (f.WindowIndex == active && !st->m_bPlayFlag2 && since > 2) {
        st->m_nPosMark = 0;
        emit sig_wndPose(f.WindowIndex, static_cast<uint32_t>(pos), false);
    }
    // The end counts for inactive windows too. The flag tells whether this was the last entry:
    // with three entries, index 2 gives true and index 1 gives false.
    if (pos == 10000)
        h->StopFilePlayback(id, f.CurrentIndex + 1 >= static_cast<int>(f.Entries.size()));
}

void CPlayBackWidget::slot_SetWndPose(int nWnd, qulonglong pos, bool byTime)
{
    if (byTime) {
        // Only the local time of day is used, because the ruler covers a single day.
        const QTime t = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(pos)).time();
        short h = static_cast<short>(t.hour()), m = static_cast<short>(t.minute()), s = static_cast<short>(t.second());
        m_pGrid->SetTimerSliderPose(h, m, s);
    } else {
        m_pGrid->SetProgressValue(nWnd, static_cast<int>(pos));
    }
}

// For an idle window the text is replaced by an empty one, so a message arriving after playback
// ended clears the display instead of staying on it.
void CPlayBackWidget::ShowWndMessage(int nWnd, const QString& text)
{
    CPlayWndInfo* st = CPlaybackHandle::WndState(nWnd);
    if (!st)
        return;
    emit sig_SetWndMessage(nWnd, st->m_nPlayState != 0 ? text : QString());
}

void CPlayBackWidget::ShowDownloadStatus(qulonglong requestId, int state, const QString& text)
{
    emit sig_FlushDownLoadStatus(requestId, state, text);
}

void CPlayBackWidget::ResetWndBtnStatus(int nWnd)
{
    if (nWnd >= 0 && nWnd < 9)
        emit sig_ResetWndBtnStatus(nWnd);
}
