// The playback page with its results and clip dialogs: search replies, result rows that
// outlive the store's entries, time-ruler starts, position reports, file names and menus.

#include "PlaybackFixture.h"
#include "widgets/PortTable.h"

#include <cmath>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTreeWidget>

#include "pages/playback/PlayBackWidget.h"
#include "pages/playback/PlaybackMenuwnd.h"
#include "pages/playback/SeachResultsDialog.h"
#include "pages/playback/TimeClipDialog.h"
#include "widgets/DefineCalendar.h"

using namespace pbtest;

namespace {

// Drives the playback page from outside: a test clicks its controls or calls its slots, plays the
// logic layer's part by handing it replies and notifications, then checks messages, sent requests
// and window states. Search rows go into the query store first and the reply then names them by
// query id, which is the path the page reads them back on. Page, device store, windows and
// active-window number are shared state, so the order of steps within a test matters. The clip
// dialog test stands apart and needs no page.
class PageTest : public PlaybackTest
{
protected:
    // The base SetUp has to come first, since the device store used here belongs to it. Folders,
    // device and login are in place before the page is built.
    void SetUp() override
    {
        PlaybackTest::SetUp();
        CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        s.m_strPicturePath = m_dir.path() + "/pictures";
        s.m_strHandleRecordPath = m_dir.path() + "/clips";
        m_dev = m_store->AddDevice("Cam", "10.2.0.9", 6036, 1, 8);
        m_store->SetLoggedIn(m_dev, 21);
        m_page = std::make_unique<CPlayBackWidget>();
        // The search range is the whole of m_day, so an index into the page's time line equals the
        // second of that day: 08:00:00 is 28800.
        m_page->DevicePanel()->StartEdit()->setDateTime(QDateTime(m_day, QTime(0, 0, 0)));
        m_page->DevicePanel()->FinishEdit()->setDateTime(QDateTime(m_day, QTime(23, 59, 59)));
    }
    // Undoes SetUp in reverse: the windows close while the page still exists, and the page goes
    // before the base fixture takes down what it uses.
    void TearDown() override
    {
        H()->CloseAllWndPlayback();
        m_page.reset();
        PlaybackTest::TearDown();
    }
    // Takes a zero-based channel and returns null when the device is not in the tree. The tests
    // use the result unchecked, so the device must still be listed.
    QTreeWidgetItem* ChannelItem(int ch)
    {
        QTreeWidgetItem* d = m_page->DevicePanel()->FindDeviceItem(m_dev, 0);
        return d ? d->child(ch) : nullptr;
    }
    // Searches the checked channels and answers the running query with these rows.
    void AnswerQuery(const std::vector<KX_Record_File_Info>& rows, int result = 0)
    {
        // The reply carries just the query id and a result code, so the rows must be merged into
        // the store under that id before the page sees the reply. Call this after a search click,
        // while its id is still the current one.
        const int id = m_page->DevicePanel()->CurrentQueryId();
        CRecordQueryStore::GetInstance()->MergeQueryResult(id, rows.data(), static_cast<int32_t>(rows.size()));
        Inner_Msg_t req = Inner_Msg_t::Make(402, MSG_REQUEST);
        req.SetWord(16, id);
        // Copying the request keeps the id in word 16 equal on both sides, which is how the reply
        // is matched to its search.
        Inner_Msg_t rep = req;
        rep.kind = MSG_RESPONSE;
        rep.result = result;
        m_page->OnLogicMsgAck(req, rep);
    }
    // Builds a position report: event at 16, mode at 20, request id at 40 and position at 44. The
    // file playback test sends event 3 with mode 0, where a position of 10000 ends the entry and
    // 400 is merely shown.
    void Notify(int event, int mode, int id, int pos)
    {
        Inner_Msg_t n = Inner_Msg_t::Make(9, MSG_NOTIFY);
        n.SetWord(16, event);
        n.SetWord(20, mode);
        n.SetWord(40, id);
        n.SetWord(44, pos);
        m_page->OnLogicMsgNotify(n);
    }

    QTemporaryDir m_dir;
    // A fixed day keeps the expected times independent of the date on which the tests run.
    QDate m_day{2026, 3, 4};
    int m_dev = 0;
    // Held by pointer so that TearDown can destroy the page at a chosen point, before the base
    // fixture ends.
    std::unique_ptr<CPlayBackWidget> m_page;
};

// Three outcomes that bring no rows: an empty result, an error, and a reply to a search that has
// been replaced. Channel index 2 shows up as 3 in the message text, because the text counts from
// one.
TEST_F(PageTest, EmptyFailedAndStaleSearchReplies)
{
    ChannelItem(2)->setCheckState(0, Qt::Checked);
    m_page->DevicePanel()->SearchButton()->click();
    // Result 0 without rows is a successful search that found nothing, so its text differs from
    // that of the failed one below.
    AnswerQuery({});
    ASSERT_EQ(1, m_messages.size());
    EXPECT_EQ(QStringLiteral("10.2.0.9:3") + TranslateText("PlayBack.No record!"), m_messages[0]);
    for (uint32_t c : m_page->PageTimeLine())
        ASSERT_EQ(CPlaybackHandle::kNoRecord, c);
    EXPECT_TRUE(m_page->DevicePanel()->SearchButton()->isEnabled());
    // A failed one.
    m_page->DevicePanel()->SearchButton()->click();
    AnswerQuery({}, -1);
    EXPECT_EQ(QStringLiteral("10.2.0.9:3") + TranslateText("PlayBack.Query Failed!"), m_messages.back());
    KX_Record_Query_Info cond;
    // A nonzero return means the condition could not be fetched: the failed reply has also removed
    // the query from the store.
    EXPECT_NE(0, CRecordQueryStore::GetInstance()->GetQueryCond(m_page->DevicePanel()->CurrentQueryId(), &cond));
    // A stale one: replaced by a newer search before its reply.
    m_page->DevicePanel()->SearchButton()->click();
    // The id is saved now because CurrentQueryId names the newer search after the next click.
    const int old = m_page->DevicePanel()->CurrentQueryId();
    // A click on a disabled button does nothing in Qt, so this second search also relies on the
    // button staying enabled while the first is running.
    m_page->DevicePanel()->SearchButton()->click();
    m_messages.clear();
    // Built by hand because AnswerQuery would take the current id, and this reply has to carry the
    // old one.
    Inner_Msg_t req = Inner_Msg_t::Make(402, MSG_REQUEST);
    req.SetWord(16, old);
    Inner_Msg_t rep = req;
    rep.kind = MSG_RESPONSE;
    m_page->OnLogicMsgAck(req, rep);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_TRUE(m_page->DevicePanel()->SearchButton()->isEnabled());
    // The replaced query is gone from the store too, although its reply showed no message.
    EXPECT_NE(0, CRecordQueryStore::GetInstance()->GetQueryCond(old, &cond));
}

// The rows must hold their own records: a row that pointed into the store's array would dangle
// once the next search starts.
TEST_F(PageTest, ResultRowsOutliveTheStoresEntries)
{
    ChannelItem(0)->setCheckState(0, Qt::Checked);
    m_page->DevicePanel()->SearchButton()->click();
    AnswerQuery({Entry(m_dev, 0, At(m_day, 8, 0, 0), At(m_day, 9, 0, 0), "a[R]"),
                 Entry(m_dev, 0, At(m_day, 10, 0, 0), At(m_day, 10, 30, 0), "b[A]")});
    QTableWidget* table = m_page->ResultsDialog()->Table();
    ASSERT_EQ(2, table->rowCount());
    EXPECT_EQ("08:00:00---09:00:00", table->item(0, 1)->text());
    // The tag in the file name picks the colour: [R] gives type 3 and [A] gives type 1. The second
    // check looks five seconds into its recording, at index 36005.
    EXPECT_EQ(CPlaybackHandle::RecordColour(3), m_page->PageTimeLine()[8 * 3600]);
    EXPECT_EQ(CPlaybackHandle::RecordColour(1), m_page->PageTimeLine()[10 * 3600 + 5]);
    // The next search frees the store's array; the rows keep their records.
    m_page->DevicePanel()->SearchButton()->click();
    // The new search has no reply yet, so the table still shows both old rows and row 1 is the
    // 10:00 recording.
    const KX_Record_File_Info* r = m_page->ResultsDialog()->RowRecord(1);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(At(m_day, 10, 0, 0), r->StartTime);
    EXPECT_STREQ("b[A]", r->FileName);
    // The row's play button plays it in the active window.
    CAppContext::GetInstance()->m_UiState.m_nActivePlaybackWnd = 1;
    m_logic->Clear();
    // The buttons of a row sit in the cell widget of column 3 and are found by object name, so
    // renaming one breaks this lookup.
    table->cellWidget(1, 3)->findChild<QPushButton*>("btnPlay")->click();
    ASSERT_EQ(1u, m_logic->Sent(403).size());
    // State 2 is a playback from the device; 3 is a local file and 0 an idle window.
    EXPECT_EQ(2, W(1)->m_nPlayState);
    EXPECT_EQ(static_cast<uint32_t>(At(m_day, 10, 0, 0)), W(1)->m_nRangeStart);
}

// One request with three ten-minute entries, at 08:00, 09:00 and 10:00, keeps a single id while
// the page moves through them.
TEST_F(PageTest, FilePlaybackWalksEntriesOnCompletion)
{
    Series_Play_Info_t req;
    req.DeviceId = m_dev;
    for (int i = 0; i < 3; ++i)
        req.Entries.push_back(Entry(m_dev, 0, At(m_day, 8 + i, 0, 0), At(m_day, 8 + i, 10, 0)));
    CAppContext::GetInstance()->m_UiState.m_nActivePlaybackWnd = 0;
    m_page->slot_StartFilePlayback(req);
    const int id = static_cast<int>(W(0)->m_nPlaybackReqId);
    ASSERT_GT(id, 0);
    QSignalSpy pose(m_page.get(), SIGNAL(sig_wndPose(int, qulonglong, bool)));
    // Position 400 lies below the end mark of 10000, so it is passed on to the window's display
    // and nothing is stopped.
    Notify(3, 0, id, 400);
    ASSERT_EQ(1, pose.count());
    EXPECT_EQ(400u, pose.at(0).at(1).toULongLong());
    struct Step
    {
        int entryBefore;
        int finalWord;
        bool playingAfter;
    };
    // At entries 0 and 1 the end report gives a stop with word 40 at 0 and one new start. At entry
    // 2 the stop has word 40 at 1, no start follows and the window goes idle.
    for (const Step& s : {Step{0, 0, true}, Step{1, 0, true}, Step{2, 1, false}}) {
        Series_Play_Info_t stored;
        // Looked up afresh in each round, because the stored copy's CurrentIndex is what the walk
        // moves forward.
        ASSERT_TRUE(CRecordQueryStore::GetInstance()->FindFilePlay(id, &stored));
        ASSERT_EQ(s.entryBefore, stored.CurrentIndex);
        m_logic->Clear();
        Notify(3, 0, id, 10000);
        ASSERT_EQ(1u, m_logic->Sent(404).size());
        EXPECT_EQ(s.finalWord, m_logic->Sent(404)[0].Word(40));
        EXPECT_EQ(s.playingAfter ? 1u : 0u, m_logic->Sent(403).size());
        EXPECT_EQ(s.playingAfter ? 2 : 0, W(0)->m_nPlayState);
    }
    // Positions shortly after a seek are not shown.
    m_page->slot_StartFilePlayback(req);
    const int id2 = static_cast<int>(W(0)->m_nPlaybackReqId);
    ASSERT_TRUE(H()->SeekPlayback(0, 300));
    // The reply is made from the seek that was really sent, so its id and window words match the
    // running playback.
    Inner_Msg_t seekReq = m_logic->Sent(406).back();
    Inner_Msg_t seekRep = seekReq;
    seekRep.kind = MSG_RESPONSE;
    m_page->OnLogicMsgAck(seekReq, seekRep);
    pose.clear();
    // With the clock 2 past the seek, position 310 is held back; at 3 past it, position 320 is
    // shown. This keeps a report from before the jump from moving the display back.
    m_now += 2;
    Notify(3, 0, id2, 310);
    EXPECT_EQ(0, pose.count());
    m_now += 1;
    Notify(3, 0, id2, 320);
    EXPECT_EQ(1, pose.count());
}

// The page picks the next layout that holds the channels: 5 need 6 windows, 7 need 8 and 3 need 4.
// The last case follows a larger one, so the layout must also shrink.
TEST_F(PageTest, TimeRulerStartsFillWindowsByCount)
{
    struct Case
    {
        int channels;
        int shown;
    };
    for (const Case& c : {Case{1, 1}, Case{5, 6}, Case{7, 8}, Case{3, 4}}) {
        // The cases share one page, so windows and check marks of the previous case are cleared
        // first.
        H()->CloseAllWndPlayback();
        m_page->DevicePanel()->slot_MultiChecked(false);
        for (int ch = 0; ch < c.channels; ++ch) {
            ChannelItem(ch)->setCheckState(0, Qt::Checked);
            // Gives the channel a stored recording from 01:00 to 23:00 under an id of its own,
            // without running a search.
            StoreResult(9100 + ch, {Entry(m_dev, ch, At(m_day, 1, 0, 0), At(m_day, 23, 0, 0))});
        }
        // The checks below expect channel n in window n, so the active window is put back to 0 for
        // each case.
        CAppContext::GetInstance()->m_UiState.m_nActivePlaybackWnd = 0;
        QSignalSpy shown(m_page.get(), SIGNAL(sig_ShowwndNo(int)));
        m_logic->Clear();
        m_page->slot_StartTimePlayback();
        ASSERT_EQ(1, shown.count()) << c.channels;
        EXPECT_EQ(c.shown, shown.at(0).at(0).toInt()) << c.channels;
        // One start request per checked channel; the layout's spare windows get none.
        EXPECT_EQ(static_cast<size_t>(c.channels), m_logic->Sent(403).size());
        for (int w = 0; w < c.channels; ++w) {
            EXPECT_EQ(2, W(w)->m_nPlayState) << c.channels << " window " << w;
            EXPECT_EQ(w, W(w)->m_nChannel);
        }
        // Synchronous play is on for two or more channels and off for a single one.
        EXPECT_EQ(c.channels > 1, H()->IsSyncPlay());
        // The store is a singleton, so results left here would still be found by the next case.
        for (int ch = 0; ch < c.channels; ++ch)
            CRecordQueryStore::GetInstance()->RemoveQueryResult(9100 + ch);
    }
}

// In BuildFileName the first argument chooses the folder, 1 for pictures and 2 for clips; the last
// chooses the ending, 0 for jpg, 1 for bmp and 2 for mp4.
TEST_F(PageTest, SnapshotAndClipNames)
{
    // Matches eight digits and then six by shape alone, so the moment of the call does not matter.
    const QString t = QStringLiteral("_\\d{8}_\\d{6}");
    // Window 3 plays channel 0 of the device from the device.
    W(3)->m_nPlayState = 2;
    W(3)->m_nDevID = m_dev;
    W(3)->m_nChannel = 0;
    QString path;
    ASSERT_TRUE(m_page->BuildFileName(1, 3, path, 0));
    // The name joins the device name, the channel counted from one and the window number: channel
    // 0 in window 3 gives Cam_1_3.
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(m_dir.path() + "/pictures/Cam_1_3CapTime") + t
                                   + "\\.jpg$")
                    .match(path)
                    .hasMatch())
        << path.toStdString();
    // SetUp sets this path without making the folder, so it has to exist by the time the name is
    // returned.
    EXPECT_TRUE(QDir(m_dir.path() + "/pictures").exists());
    // Window 0 plays a local file.
    W(0)->m_nPlayState = 3;
    ASSERT_TRUE(m_page->BuildFileName(1, 0, path, 1));
    EXPECT_TRUE(path.endsWith(".bmp") && path.contains("/pictures/WndNo_0CapTime_")) << path.toStdString();
    // Window 2: an mp4 clip of a local playback opened by player kind 1.
    Series_Play_Info_t req;
    KX_Record_File_Info e = Entry(0, 0, 0, 0, qPrintable(m_dir.path() + "/a.h264"), 0, 1);
    req.Entries.push_back(e);
    req.WindowIndex = 2;
    ASSERT_TRUE(H()->PlayLocalFiles(req, true));
    ASSERT_TRUE(m_page->BuildFileName(2, 2, path, 2));
    EXPECT_TRUE(QRegularExpression("/clips/1_Local_WndNo_2_StartTime" + t + "\\.mp4$").match(path).hasMatch())
        << path.toStdString();
    // A device name that is no file name stays inside the folder.
    CDeviceRecord* d = m_store->Store()->FindDeviceById(m_dev);
    // Path separators left in the device name would move the file out of the pictures folder,
    // which the check on the absolute path would show.
    std::strcpy(d->DevName, "../../x/y");
    // Gives back the reference that FindDeviceById handed out.
    d->Release();
    ASSERT_TRUE(m_page->BuildFileName(1, 3, path, 0));
    EXPECT_EQ(m_dir.path() + "/pictures", QFileInfo(path).absolutePath());
    // A device that is gone makes no name.
    W(3)->m_nDevID = 999;
    EXPECT_FALSE(m_page->BuildFileName(1, 3, path, 0));
    // Window 0 still has state 3 and gave a name above, so this refusal comes from the first
    // argument, 3.
    EXPECT_FALSE(m_page->BuildFileName(3, 0, path, 0));
}

TEST_F(PageTest, ContextMenuOffersZoomOnlyWhereThePlayerCan)
{
    // The caller owns the built menu, hence the unique_ptr. The zoom entry is recognised by its
    // action data of 3, not by its translated text.
    auto hasZoom = [&](int wnd) {
        std::unique_ptr<QMenu> m(m_page->BuildContextMenu(wnd));
        for (QAction* a : m->actions())
            if (a->data().toInt() == 3)
                return true;
        return false;
    };
    Series_Play_Info_t req;
    req.Entries.push_back(Entry(0, 0, 0, 0, "/tmp/x.h264", 0, 1));
    req.WindowIndex = 1;
    ASSERT_TRUE(H()->PlayLocalFiles(req, true));
    EXPECT_TRUE(hasZoom(1));
    C(1).fac = 4;
    req.WindowIndex = 1;
    // The same file is played again after the change of fac, so the answer comes from a newly
    // started playback.
    ASSERT_TRUE(H()->PlayLocalFiles(req, true));
    EXPECT_FALSE(hasZoom(1));
    EXPECT_FALSE(hasZoom(5));  // idle
}

// An idle window gets the signal with an empty text, so a password is not shown there. A playing
// window gets the text, and window 12 gets no signal at all, which makes two in total.
TEST_F(PageTest, DecodePasswordTextOnlyOnPlayingWindows)
{
    QSignalSpy msg(m_page.get(), SIGNAL(sig_SetWndMessage(int, QString)));
    m_page->ShowWndMessage(5, "pw");
    W(5)->m_nPlayState = 2;
    m_page->ShowWndMessage(5, "pw");
    m_page->ShowWndMessage(12, "pw");
    ASSERT_EQ(2, msg.count());
    EXPECT_EQ("", msg.at(0).at(1).toString());
    EXPECT_EQ("pw", msg.at(1).at(1).toString());
}

TEST_F(PageTest, ClipDownloadHandsATimeTaskToTheList)
{
    Time_Play_Info_t t;
    // Clears the fields that are not set below, so the request carries no leftover stack values.
    std::memset(&t, 0, sizeof t);
    t.SpanStart = At(m_day, 0, 0, 0);
    t.PlayFrom = At(m_day, 9, 0, 0);
    t.SpanEnd = At(m_day, 23, 59, 59);
    t.DeviceId = m_dev;
    t.Channel = 2;
    t.WindowIndex = 4;
    ASSERT_TRUE(H()->PlaybackByTime(t));
    // Stands in for the modal dialog, which would block the test. It receives a clip whose start
    // and end are equal, fills in 09:00 to 09:05 and returns true to accept.
    m_page->SetClipAsker([&](KX_Record_File_Info& clip) {
        EXPECT_EQ(clip.StartTime, clip.EndTime);
        clip.StartTime = At(m_day, 9, 0, 0);
        clip.EndTime = At(m_day, 9, 5, 0);
        return true;
    });
    m_page->slot_BtnClicked(4, BTN_CLIP);
    // Taking the clip also ends the window's playback.
    EXPECT_EQ(0, W(4)->m_nPlayState);
    ASSERT_EQ(1u, m_page->DownloadList()->Tasks().size());
    const DownLoad_Task_t* task = m_page->DownloadList()->Tasks().begin()->second;
    // Kind 3 is a download by time. The channel comes from the playback in window 4 and the end
    // from the asker, not from the playback's span.
    EXPECT_EQ(3, task->kind);
    EXPECT_EQ(2, task->channel);
    EXPECT_EQ(At(m_day, 9, 5, 0), task->endTime);
    EXPECT_TRUE(m_page->DownloadList()->isVisible());
}

// ---- Clip time dialog ---------------------------------------------------------------------------

TEST(ClipDialog, AcceptsOnlyAStartBeforeTheEndOnTheRecordsDay)
{
    App();
    // A fixed zone without daylight saving makes local times convert alike on every machine; tzset
    // puts the new value into effect.
    qputenv("TZ", "EST5");
    tzset();
    const QDate day(2026, 3, 4);
    struct Case
    {
        const char* name;
        QTime from, to;
        bool accepted;
    };
    // The start must lie strictly before the end, so equal times are refused. An end of 00:00
    // means the start of the same day, not of the next, and so lies before 08:00.
    for (const Case& c : {Case{"untouched", QTime(0, 0), QTime(23, 59, 59), true},
                          Case{"equal", QTime(8, 0), QTime(8, 0), false},
                          Case{"end at midnight", QTime(8, 0), QTime(0, 0), false}}) {
        CTimeClipDialog dlg;
        // The 15:20 serves to give the day; the time of day is replaced by what the edits hold.
        dlg.m_ClipInfo.StartTime = At(day, 15, 20, 0);
        dlg.m_ClipInfo.EndTime = dlg.m_ClipInfo.StartTime;
        dlg.StartTimeEdit()->setTime(c.from);
        dlg.EndTimeEdit()->setTime(c.to);
        dlg.DownloadButton()->click();
        EXPECT_EQ(c.accepted ? QDialog::Accepted : QDialog::Rejected, dlg.result()) << c.name;
        // The start is written on a refused click too: in the equal case it becomes 08:00 although
        // the dialog stays open.
        EXPECT_EQ(At(day, c.from.hour(), c.from.minute(), c.from.second()), dlg.m_ClipInfo.StartTime) << c.name;
        EXPECT_EQ(c.accepted, dlg.HintLabel()->text().isEmpty()) << c.name;
    }
    // A refused attempt must be correctable in the same dialog: 10:00 to 09:00 fails, then moving
    // the end to 11:00 is accepted. EndTime is not preset here, so its day has to come from the
    // start.
    CTimeClipDialog dlg;
    dlg.m_ClipInfo.StartTime = At(day, 15, 20, 0);
    dlg.StartTimeEdit()->setTime(QTime(10, 0));
    dlg.EndTimeEdit()->setTime(QTime(9, 0));
    dlg.DownloadButton()->click();
    EXPECT_EQ(QDialog::Rejected, dlg.result());
    dlg.EndTimeEdit()->setTime(QTime(11, 0));
    dlg.DownloadButton()->click();
    EXPECT_EQ(QDialog::Accepted, dlg.result());
    EXPECT_EQ(At(day, 11, 0, 0), dlg.m_ClipInfo.EndTime);
}

// ---- Search results dialog ----------------------------------------------------------------------

// The size word of a found file is unsigned: a recording of 2^31 KB and more shows its size in
// the results and in the download list, never a negative one.
TEST_F(PageTest, SizesOfTwoToThe31KbAndMoreStayWhole)
{
    // The values sit around the signed limit: read as a signed number, 2147483648 would show as
    // -2147483648 and 4294967291 as -5.
    const uint32_t sizes[] = {0u, 2147483647u, 2147483648u, 4294967291u};
    PlaybackRecords dev;
    for (uint32_t size : sizes) {
        dev.Entries.push_back(Entry(m_dev, 0, At(m_day, 1, 0, 0), At(m_day, 2, 0, 0), "big.rec"));
        // The field is signed, so the cast keeps the bits and leaves it to the readers to take
        // them as unsigned.
        dev.Entries.back().FileSize = static_cast<int32_t>(size);
    }
    dev.Count = static_cast<int>(dev.Entries.size());
    CSeachResultsDialog* dlg = m_page->ResultsDialog();
    dlg->slot_InsertRecords(dev);
    QTableWidget* table = dlg->Table();
    ASSERT_EQ(4, table->rowCount());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QString::number(sizes[i]), table->item(i, 2)->text()) << i;
    // Downloaded from the results, the list's row shows the same size.
    table->item(3, 0)->setCheckState(Qt::Checked);
    dlg->DownSelectedButton()->click();
    ASSERT_EQ(1u, m_page->DownloadList()->Tasks().size());
    QTableWidget* list = m_page->DownloadList()->ExportingTable();
    ASSERT_EQ(1, list->rowCount());
    // Covers the size's longer way, from the row through the download task into another table.
    EXPECT_EQ(QStringLiteral("4294967291"), list->item(0, 3)->text());
}

TEST_F(PageTest, ResultsDialogRowsButtonsAndSelections)
{
    CSeachResultsDialog* dlg = m_page->ResultsDialog();
    CDeviceRecord* d = m_store->Store()->FindDeviceById(m_dev);
    // With this connect mode a video row has no download button while the picture row still has
    // one.
    d->ConnectMode = 5;
    d->Release();
    PlaybackRecords dev;
    dev.Entries = {Entry(m_dev, 0, At(m_day, 1, 0, 0), At(m_day, 2, 0, 0)),
                   Entry(m_dev, 0, At(m_day, 3, 0, 0), At(m_day, 3, 0, 1), "p.jpg", 0, 0, 1),
                   Entry(m_dev, 0, At(m_day, 4, 0, 0), At(m_day, 5, 0, 0)),
                   Entry(m_dev, 0, At(m_day, 6, 0, 0), At(m_day, 7, 0, 0)),
                   Entry(m_dev, 0, At(m_day, 8, 0, 0), At(m_day, 9, 0, 0))};
    dev.Count = 5;
    dlg->slot_InsertRecords(dev);
    QTableWidget* table = dlg->Table();
    ASSERT_EQ(5, table->rowCount());
    EXPECT_EQ(nullptr, table->cellWidget(0, 3)->findChild<QPushButton*>("btnDownload"));
    EXPECT_NE(nullptr, table->cellWidget(1, 3)->findChild<QPushButton*>("btnDownload"));
    // An empty result leaves the rows.
    dlg->slot_InsertRecords(PlaybackRecords());
    EXPECT_EQ(5, table->rowCount());
    // Multi-check keeps only the first checked row.
    for (int r : {2, 3, 4})
        table->item(r, 0)->setCheckState(Qt::Checked);
    // Of the checked rows 2, 3 and 4, row 2 stays checked and the others are cleared.
    dlg->slot_onMultiChecked(true);
    EXPECT_EQ(Qt::Checked, table->item(2, 0)->checkState());
    EXPECT_EQ(Qt::Unchecked, table->item(4, 0)->checkState());
    // Play selected with three video rows: one request of three entries, the dialog hides.
    for (int r : {0, 3, 4})
        table->item(r, 0)->setCheckState(Qt::Checked);
    // Row 2 is still checked from the step before and would otherwise become a fourth entry.
    table->item(2, 0)->setCheckState(Qt::Unchecked);
    QSignalSpy play(dlg, SIGNAL(sig_startfilePlayback(Series_Play_Info_t)));
    dlg->show();
    dlg->PlaySelectedButton()->click();
    ASSERT_EQ(1, play.count());
    const auto req = play.at(0).at(0).value<Series_Play_Info_t>();
    ASSERT_EQ(3u, req.Entries.size());
    // Entries follow the row order, so index 1 is row 3, the recording that starts at 06:00.
    EXPECT_EQ(At(m_day, 6, 0, 0), req.Entries[1].StartTime);
    EXPECT_EQ(0, req.PictureFlag);
    EXPECT_FALSE(dlg->isVisible());
    // A picture first: only that one, with both flags and a fresh id; the dialog stays.
    dlg->slot_HeardCheck(false);
    // Row 1 is the picture and comes before row 4, so it decides the request and the checked video
    // row is left out.
    table->item(1, 0)->setCheckState(Qt::Checked);
    table->item(4, 0)->setCheckState(Qt::Checked);
    dlg->show();
    dlg->PlaySelectedButton()->click();
    ASSERT_EQ(2, play.count());
    const auto pic = play.at(1).at(0).value<Series_Play_Info_t>();
    EXPECT_EQ(1u, pic.Entries.size());
    EXPECT_EQ(1, pic.PictureFlag);
    EXPECT_EQ(1, pic.Flag2);
    EXPECT_GT(pic.RequestId, 0);
    EXPECT_TRUE(dlg->isVisible());
    // Download selected takes every checked row, also rows without a download button.
    dlg->slot_HeardCheck(false);
    table->item(0, 0)->setCheckState(Qt::Checked);
    // Row 0 has no download button of its own because of the connect mode, yet it becomes a task
    // here.
    dlg->DownSelectedButton()->click();
    EXPECT_EQ(1u, m_page->DownloadList()->Tasks().size());
    dlg->slot_HeardCheck(false);
    m_messages.clear();
    // With nothing checked a message appears and the task count stays at one.
    dlg->DownSelectedButton()->click();
    EXPECT_EQ(1, m_messages.size());
    EXPECT_EQ(1u, m_page->DownloadList()->Tasks().size());
    // Local rows: no download buttons, no "download selected".
    PlaybackRecords local;
    local.Entries = {Entry(m_dev, 0, At(m_day, 1, 0, 0), At(m_day, 2, 0, 0), "/tmp/l.h264", 4, 1)};
    local.Count = 1;
    // The last argument, 1, switches the dialog to local records. The five old rows are gone after
    // this call, so the insert below leaves a single row.
    dlg->slot_onSearched(m_dev, 0, "t", 1);
    dlg->slot_InsertRecords(local);
    EXPECT_EQ(1, table->rowCount());
    EXPECT_EQ(nullptr, table->cellWidget(0, 3)->findChild<QPushButton*>("btnDownload"));
    EXPECT_TRUE(dlg->DownSelectedButton()->isHidden());
    EXPECT_EQ(TranslateText("Playback.Local Record"), dlg->SourceLabel()->text());
    // Columns follow the width: 150, 150, 150 and 156 pixels of a 620-pixel dialog where the
    // table's view holds them, else scaled down together to the view.
    dlg->resize(620, 400);
    // Lets pending resize and layout events run, so that the viewport width read next is the new
    // one.
    QCoreApplication::processEvents();
    const int room = table->viewport()->width();
    // The widths add up to 606. With a room of 580 the scale is about 0.957, giving 143 three
    // times and 149 once, 578 in all; rounding down keeps the sum within the view.
    const double scale = 606 > room ? room / 606.0 : 1.0;
    EXPECT_EQ(static_cast<int>(std::floor(150 * scale)), table->columnWidth(0));
    EXPECT_EQ(static_cast<int>(std::floor(156 * scale)), table->columnWidth(3));
    EXPECT_LE(table->horizontalHeader()->length(), room);
}

}  // namespace
