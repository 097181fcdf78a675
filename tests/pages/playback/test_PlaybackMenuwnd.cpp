// The search panels: the channel tree (checks, rights, logouts, refreshes), the search
// conditions and their checks, the query chain, and the time-playback list.

#include "PlaybackFixture.h"
#include "HangGuard.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "pages/playback/PlaybackMenuwnd.h"
#include "widgets/DefineCalendar.h"

using namespace pbtest;

namespace {

// Drives the search panel directly against devices put in a store, checking its tree, its query
// conditions, its query chain and its time-playback list. Kind 0 builds the panel for logged-in
// devices, kind 1 the one for local recordings. The tree is filled while the panel is constructed,
// so tests set up logins and rights first. The helpers find items by the id in their data and
// change real check boxes, so the panel's own handling of a check runs. Outcomes are read from the
// panel, the messages shown and the 402 requests recorded by the logic object.
class PanelTest : public PlaybackTest
{
protected:
    // Gives null both for a device not in the tree and for a channel without an item. Several
    // tests use the result unchecked, so they must name a channel that is present.
    QTreeWidgetItem* Channel(CPlaybackMenuwnd& p, int dev, int ch)
    {
        QTreeWidgetItem* d = p.FindDeviceItem(dev, 0);
        if (!d)
            return nullptr;
        for (int i = 0; i < d->childCount(); ++i)
            if (d->child(i)->data(0, CPlaybackMenuwnd::kIdRole).toInt() == ch)
                return d->child(i);
        return nullptr;
    }
    void Check(CPlaybackMenuwnd& p, int dev, int ch)
    {
        QTreeWidgetItem* it = Channel(p, dev, ch);
        // A fatal assertion leaves only this helper; the calling test goes on after the failure.
        ASSERT_NE(nullptr, it) << dev << ":" << ch;
        it->setCheckState(0, Qt::Checked);
    }
    // A missing device also gives an empty list, so a test that expects no channels has to assert
    // first that the device item exists.
    std::vector<int> ChildChannels(CPlaybackMenuwnd& p, int dev)
    {
        std::vector<int> out;
        QTreeWidgetItem* d = p.FindDeviceItem(dev, 0);
        for (int i = 0; d && i < d->childCount(); ++i)
            out.push_back(d->child(i)->data(0, CPlaybackMenuwnd::kIdRole).toInt());
        return out;
    }
    // The defaults span one whole day, which keeps the range inside the same-day rule of the
    // search.
    void SetDay(CPlaybackMenuwnd& p, const QDate& day, QTime from = QTime(0, 0, 0), QTime to = QTime(23, 59, 59))
    {
        p.StartEdit()->setDateTime(QDateTime(day, from));
        p.FinishEdit()->setDateTime(QDateTime(day, to));
    }
};

TEST_F(PanelTest, TheDevicePanelShowsLoggedInDevicesAndKeepsNineChecks)
{
    const int a = m_store->AddDevice("A", "10.0.0.1", 6036, 1, 10);
    const int b = m_store->AddDevice("B", "10.0.0.2", 6036, 1, 2);
    m_store->SetLoggedIn(a, 11);
    CPlaybackMenuwnd panel(nullptr, 0);
    EXPECT_NE(nullptr, panel.FindDeviceItem(a, 0));
    EXPECT_EQ(nullptr, panel.FindDeviceItem(b, 0));
    EXPECT_EQ(10u, ChildChannels(panel, a).size());
    EXPECT_EQ(0, panel.RecordType());  // "All Records"
    // Ten checks against a limit of nine: the tenth, channel 9, pushes out the oldest, channel 0.
    // The list then starts at channel 1, and the box of channel 0 is cleared as well.
    for (int ch = 0; ch < 10; ++ch)
        Check(panel, a, ch);
    const QList<QTreeWidgetItem*> list = panel.CheckedChannels();
    ASSERT_EQ(9, list.size());
    EXPECT_EQ(1, list.front()->data(0, CPlaybackMenuwnd::kIdRole).toInt());
    EXPECT_EQ(Qt::Unchecked, Channel(panel, a, 0)->checkState(0));
    // Unchecking removes; checking again appends at the end.
    Channel(panel, a, 4)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(8, panel.CheckedChannels().size());
    Check(panel, a, 4);
    EXPECT_EQ(4, panel.CheckedChannels().back()->data(0, CPlaybackMenuwnd::kIdRole).toInt());
    // A login adds the device; a logout takes it and its checked channels away.
    m_store->SetLoggedIn(b, 12);
    m_wnd->EmitLoginDevice(b);
    ASSERT_NE(nullptr, panel.FindDeviceItem(b, 0));
    // All checked channels belong to this device, so the list must end empty; an entry left over
    // would point to an item that is no longer in the tree.
    emit m_wnd->sig_LogoutDevice(a, 0);
    EXPECT_EQ(nullptr, panel.FindDeviceItem(a, 0));
    EXPECT_TRUE(panel.CheckedChannels().isEmpty());
}

TEST_F(PanelTest, ChannelsFollowRightsAndRefreshWithoutDuplicates)
{
    const int a = m_store->AddDevice("A", "10.0.0.1", 6036, 1, 4);
    m_store->SetLoggedIn(a, 11);
    // The keys are "device:channel". Values 2 and 7 give a channel an item, value 1 does not, and
    // channel 3, which has no entry, gets none either.
    auto& rights = CAppContext::GetInstance()->m_Rights.m_ChannelRights;
    rights.clear();
    rights.insert(QStringLiteral("%1:0").arg(a), QStringLiteral("2"));
    rights.insert(QStringLiteral("%1:1").arg(a), QStringLiteral("1"));
    rights.insert(QStringLiteral("%1:2").arg(a), QStringLiteral("7"));
    CPlaybackMenuwnd panel(nullptr, 0);
    EXPECT_EQ((std::vector<int>{0, 2}), ChildChannels(panel, a));
    Check(panel, a, 2);
    // Refreshing a filled device must neither double its items nor lose or repeat the check on
    // channel 2.
    panel.slot_refreshChannel(panel.FindDeviceItem(a, 0));
    EXPECT_EQ((std::vector<int>{0, 2}), ChildChannels(panel, a));
    EXPECT_EQ(1, panel.CheckedChannels().size());
    // Fewer channels: the extra items go, and leave the checked list.
    CDeviceRecord* d = m_store->Store()->FindDeviceById(a);
    // With a count of 2 only channels 0 and 1 remain possible, and 1 lacks the right, so 0 alone
    // stays. Checked channel 2 goes with its item.
    d->TotalChannel = 2;
    d->Release();
    panel.slot_UpDateDevice(a);
    EXPECT_EQ((std::vector<int>{0}), ChildChannels(panel, a));
    EXPECT_TRUE(panel.CheckedChannels().isEmpty());
    // Labels count from 1 while ids count from 0.
    EXPECT_TRUE(Channel(panel, a, 0)->text(0).endsWith("1"));
}

TEST_F(PanelTest, ImpossibleChannelCountsBuildNoItems)
{
    const int a = m_store->AddDevice("A", "10.0.0.1", 6036, 1, 4);
    const int huge = m_store->AddDevice("Huge", "10.0.0.9", 6036, 1, 2147483647);
    m_store->SetLoggedIn(a, 11);
    m_store->SetLoggedIn(huge, 12);
    CDeviceRecord* d = m_store->Store()->FindDeviceById(huge);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->TotalChannel, 0) << "the store does not take the count";
    // The store turned the count into 0, so it is written straight into the record to reach the
    // panel's own check.
    d->TotalChannel = 2147483647;   // as whatever wrote the record may leave it
    d->Release();
    HangGuard guard(std::chrono::seconds(30), "the search panel over a device of 2147483647 channels");
    // Both kinds are tried, each through construction and through the update slot. The sound
    // device beside the huge one must keep its four channels.
    for (int kind : {0, 1}) {
        CPlaybackMenuwnd panel(nullptr, kind);
        ASSERT_NE(nullptr, panel.FindDeviceItem(huge, 0)) << kind;
        EXPECT_TRUE(ChildChannels(panel, huge).empty()) << kind;
        panel.slot_UpDateDevice(huge);
        EXPECT_TRUE(ChildChannels(panel, huge).empty()) << kind;
        EXPECT_EQ(4u, ChildChannels(panel, a).size()) << kind;
    }
}

TEST_F(PanelTest, TheLocalPanelShowsEveryDeviceWithoutCheckBoxes)
{
    // This device is never logged in, yet the local panel lists it.
    const int a = m_store->AddDevice("A", "10.0.0.1", 6036, 1, 2);
    CPlaybackMenuwnd panel(nullptr, 1);
    ASSERT_NE(nullptr, panel.FindDeviceItem(a, 0));
    // Qt draws a check box only where this role holds a value, so an invalid one means no box.
    EXPECT_FALSE(Channel(panel, a, 0)->data(0, Qt::CheckStateRole).isValid());
    EXPECT_EQ(4, panel.RecordType());  // "Manual Record"
    // The panel itself is never shown, so isVisible() would be false for any child; isHidden()
    // tells whether the button was hidden explicitly.
    EXPECT_TRUE(panel.ResultsButton()->isHidden());
}

TEST_F(PanelTest, SearchConditionsAreCheckedBeforeAnyQuery)
{
    const int a = m_store->AddDevice("A", "10.0.0.1", 6036, 1, 2);
    m_store->SetLoggedIn(a, 11);
    CPlaybackMenuwnd panel(nullptr, 0);
    const QDate day(2026, 3, 4);
    struct Case
    {
        const char* name;
        QDateTime from, to;
        bool check;
        const char* message;
    };
    // Equal times are refused like reversed ones. The second case spans only 20 hours, 05:00 to
    // 01:00, and fails on the date, not the length. The third has a valid range, leaving the
    // missing channel as the sole reason.
    const std::vector<Case> cases = {
        {"equal", QDateTime(day, QTime(5, 0)), QDateTime(day, QTime(5, 0)), true,
         "PlayBack.End time earlier than the start time!"},
        {"two days", QDateTime(day, QTime(5, 0)), QDateTime(day.addDays(1), QTime(1, 0)), true,
         "PlayBack.Start time and end times need to be on the same day!"},
        {"nothing checked", QDateTime(day, QTime(5, 0)), QDateTime(day, QTime(6, 0)), false,
         "PlayBack.Please select one channel to search!"},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        m_logic->Clear();
        if (c.check)
            Channel(panel, a, 0)->setCheckState(0, Qt::Checked);
        else
            Channel(panel, a, 0)->setCheckState(0, Qt::Unchecked);
        {
            // Blocked signals keep handlers of the two edits from reacting to a half-set or
            // invalid range before the click.
            const QSignalBlocker b1(panel.StartEdit()), b2(panel.FinishEdit());
            panel.StartEdit()->setDateTime(c.from);
            panel.FinishEdit()->setDateTime(c.to);
        }
        panel.SearchButton()->click();
        ASSERT_EQ(1, m_messages.size()) << c.name;
        EXPECT_EQ(TranslateText(c.message), m_messages[0]) << c.name;
        EXPECT_TRUE(m_logic->Sent(402).empty()) << c.name;
        // An accepted search disables the button, so a refused one has to leave it usable.
        EXPECT_TRUE(panel.SearchButton()->isEnabled()) << c.name;
    }
}

TEST_F(PanelTest, SearchesRunOneQueryPerChannelInTurn)
{
    const int a = m_store->AddDevice("A", "10.0.0.1", 6036, 1, 4);
    m_store->SetLoggedIn(a, 11);
    CPlaybackMenuwnd panel(nullptr, 0);
    SetDay(panel, QDate(2026, 3, 4));
    QSignalSpy searched(&panel, SIGNAL(sig_Searched(int, int, QString, int)));
    // One channel: one query, source 0.
    Check(panel, a, 1);
    panel.SearchButton()->click();
    auto sent = m_logic->Sent(402);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(panel.CurrentQueryId(), sent[0].Word(16));
    KX_Record_Query_Info q;
    ASSERT_EQ(0, CRecordQueryStore::GetInstance()->GetQueryCond(panel.CurrentQueryId(), &q));
    EXPECT_EQ(a, q.DeviceId);
    EXPECT_EQ(1, q.Channel);
    EXPECT_EQ(320, q.MaxCount);
    EXPECT_EQ(0, q.LocalSearch);
    EXPECT_STREQ("10.0.0.1", q.DevAddress);
    ASSERT_EQ(1, searched.count());
    EXPECT_EQ(0, searched.at(0).at(3).toInt());
    EXPECT_EQ("2026.03.04 00:00:00-2026.03.04 23:59:59", searched.at(0).at(2).toString());
    EXPECT_FALSE(panel.SearchButton()->isEnabled());
    // The button is still disabled from the first search, and click() on a disabled button does
    // nothing.
    panel.EmitEnableSearch(true);
    // Three channels of pictures: type 9, one query at a time, source 2 once.
    Check(panel, a, 2);
    // Channel 1 is still checked, which makes three.
    Check(panel, a, 3);
    panel.PictureRadio()->click();
    m_logic->Clear();
    searched.clear();
    panel.SearchButton()->click();
    // All three queries are listed, but just the first is sent; each later one waits for
    // StartNextQuery.
    ASSERT_EQ(1u, m_logic->Sent(402).size());
    ASSERT_EQ(3u, panel.QueryList().size());
    EXPECT_EQ(9, panel.QueryList()[0].RecordType);
    EXPECT_EQ(1, panel.QueryList()[0].PictureFlag);
    ASSERT_EQ(1, searched.count());
    EXPECT_EQ(2, searched.at(0).at(3).toInt());
    panel.StartNextQuery();
    panel.StartNextQuery();
    EXPECT_EQ(3u, m_logic->Sent(402).size());
    EXPECT_EQ(3, panel.QueryList()[2].Channel);
    EXPECT_FALSE(panel.SearchButton()->isEnabled());
    panel.StartNextQuery();  // after the last: the button comes back
    EXPECT_TRUE(panel.SearchButton()->isEnabled());
    EXPECT_EQ(3u, m_logic->Sent(402).size());
    // A one-channel picture search sends the code plus 20.
    Channel(panel, a, 2)->setCheckState(0, Qt::Unchecked);
    Channel(panel, a, 3)->setCheckState(0, Qt::Unchecked);
    // The picture choice is still on and one channel is left, so code 4 becomes 4 + 20 = 24, in
    // place of the 9 used for several channels.
    panel.RecordTypeCombo()->setCurrentIndex(2);  // manual: code 4
    panel.SearchButton()->click();
    EXPECT_EQ(24, panel.SingleQuery().RecordType);
}

TEST_F(PanelTest, TimePlayListTakesSearchedChannelsOnly)
{
    const int a = m_store->AddDevice("A", "10.0.0.1", 6036, 1, 4);
    m_store->SetLoggedIn(a, 11);
    CPlaybackMenuwnd panel(nullptr, 0);
    const QDate day(2026, 3, 4);
    SetDay(panel, day);
    Time_Play_Info_t list[9];
    // Starts as true so that the later false proves the call wrote it.
    bool several = true;
    EXPECT_EQ(0, panel.GetTimePlayList(list, 8, 0, 0, &several));
    EXPECT_EQ(TranslateText("PlayBack.Please select channel to play!"), m_messages.back());
    Check(panel, a, 0);
    Check(panel, a, 1);
    Check(panel, a, 2);
    EXPECT_EQ(0, panel.GetTimePlayList(list, 8, 0, 0, &several));
    EXPECT_EQ(TranslateText("PlayBack.Please make sure you have searched the record!"), m_messages.back());
    // Channels 0 to 2 are checked but only channel 1 has a result, so it alone is listed. The span
    // comes from the panel's day, not from the 07:00 to 09:00 recording, and play starts at the
    // requested 08:00.
    StoreResult(8801, {Entry(a, 1, At(day, 7, 0, 0), At(day, 9, 0, 0))});
    ASSERT_EQ(1, panel.GetTimePlayList(list, 8, 0, 0, &several));
    EXPECT_FALSE(several);
    EXPECT_EQ(1, list[0].Channel);
    EXPECT_EQ(At(day, 0, 0, 0), list[0].SpanStart);
    EXPECT_EQ(At(day, 8, 0, 0), list[0].PlayFrom);
    EXPECT_EQ(At(day, 23, 59, 59), list[0].SpanEnd);
    StoreResult(8802, {Entry(a, 2, At(day, 7, 0, 0), At(day, 9, 0, 0))});
    EXPECT_EQ(2, panel.GetTimePlayList(list, 8, 0, 0, &several));
    EXPECT_TRUE(several);
    // 23:59:59 is the very end of the span, which leaves nothing to play.
    EXPECT_EQ(0, panel.GetTimePlayList(list, 23, 59, 59, &several));
    EXPECT_EQ(TranslateText("PlayBack.The set time is error!"), m_messages.back());
    // The query store is a shared instance, and results left in it could make channels count as
    // searched in later tests.
    CRecordQueryStore::GetInstance()->RemoveQueryResult(8801);
    CRecordQueryStore::GetInstance()->RemoveQueryResult(8802);
}

TEST_F(PanelTest, ThePositionTimerReportsTheActiveLocalPlayback)
{
    CPlaybackMenuwnd panel(nullptr, 1);
    QSignalSpy pose(&panel, SIGNAL(sig_setWndPose(int, qulonglong, bool)));
    CAppContext::GetInstance()->m_UiState.m_nActivePlaybackWnd = 2;
    // State 3 marks a window playing a local file.
    W(2)->m_nPlayState = 3;
    C(2).pos = 0.25f;
    ASSERT_TRUE(PumpUntil([&] { return pose.count() >= 1; }, 10000));
    EXPECT_EQ(2, pose.at(0).at(0).toInt());
    // The player's fraction is reported in thousandths: 0.25 gives 250.
    EXPECT_EQ(250u, pose.at(0).at(1).toULongLong());
    C(2).pos = 1.5f;
    const int before = pose.count();
    ASSERT_TRUE(PumpUntil([&] { return pose.count() > before; }, 10000));
    // A fraction above 1 is reported as 0, neither 1500 nor cut to 1000. The wait for a further
    // signal makes sure the last one was sent after the change.
    EXPECT_EQ(0u, pose.last().at(1).toULongLong());
}

}  // namespace
