// The saved session (LastPage.xml, preview.xml) and the dialogs of the main window: lock
// screen, About, channel names, and the silent login of the start.

#include "MainWindowKit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <tinyxml2.h>

#include "core/PasswordCipher.h"
#include "mainframe/AboutDialog.h"
#include "mainframe/ChannelNameWidget.h"
#include "mainframe/LockDialog.h"
#include "pages/login/Login.h"
#include "store/RightsXml.h"
#include "store/XMLUserInfo.h"

using namespace mainwintest;

namespace {

// The document as tinyxml2 prints it, so two texts with the same tree compare equal.
std::string Canonical(const QByteArray& xml)
{
    // The length is passed along, so the text need not end in a zero byte. A text that does not
    // parse comes back with a prefix no printed tree has, so a comparison fails and shows the raw
    // text.
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.constData(), xml.size()) != tinyxml2::XML_SUCCESS)
        return "unparsable: " + xml.toStdString();
    // The printer lays out every document alike, and the parser drops blank space between
    // elements, so a golden text on one line equals an indented file. The order of elements and
    // attributes still counts.
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return printer.CStr();
}

QByteArray ReadAll(const QString& path)
{
    // A file that cannot be opened gives the same empty array as an empty file; Canonical then
    // reports it as unparsable.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- LastPage.xml ---------------------------------------------------------------------------

struct RestoreCase
{
    const char* what;
    // Start mode, put into m_nInit. The rows expect 0 to open a new-tab page, 1 to add live view
    // 1, and 2 to read LastPage.xml.
    int init;
    const char* file;   // LastPage.xml, or null for none
    // Menu right mask of the user. 0xFFFF & ~0x2000 is 0xDFFF, which lacks just the bit that the
    // event page needs.
    quint64 rights;
    // Expected tabs from left to right, as short words. The table is built before main runs;
    // Expand turns the words into titles inside the test.
    QStringList mainTabs;
    // Expected index among the tabs really open after the restore, which may differ from Current
    // in the file.
    int mainCurrent;
};

// Current counts the tabs as the file lists them. In the device configuration row, 2 means the
// third tab, type 5; type 10 is dropped, so that page ends at index 1. In the row without the
// event right, 1 means type 7, which ends at index 0 because type 5 before it is refused.
const RestoreCase kRestores[] = {
    {"start with a new-tab page", 0, nullptr, 0xFFFF, {"new"}, 0},
    {"start with a new-tab page and live view 1", 1, nullptr, 0xFFFF, {"new", "live1"}, 0},
    {"device configuration is never restored; Current keeps naming Event", 2,
     R"(<LastPage><Page No="-1" Current="2" X="10" Y="20"><Tab tabType="2"/><Tab tabType="10"/><Tab tabType="5"/></Page></LastPage>)",
     0xFFFF, {"live1", "event"}, 1},
    {"a new-tab page comes back in front", 2,
     R"(<LastPage><Page No="-1" Current="2" X="0" Y="0"><Tab tabType="2"/><Tab tabType="0"/><Tab tabType="5"/></Page></LastPage>)",
     0xFFFF, {"new", "live1", "event"}, 2},
    {"a user without the event right does not get the event page", 2,
     R"(<LastPage><Page No="-1" Current="1" X="0" Y="0"><Tab tabType="5"/><Tab tabType="7"/></Page></LastPage>)",
     0xFFFF & ~0x2000u, {"playback"}, 0},
    {"missing file", 2, "", 0xFFFF, {"new"}, 0},
    {"another root", 2, "<Other/>", 0xFFFF, {"new"}, 0},
};

QString Expand(const QString& s)
{
    // A word not listed here is returned as it is and is then compared as a literal tab title.
    if (s == "new") return NewTab();
    if (s == "live1") return Live(1);
    if (s == "event") return TabTitle(TAB_EVENT);
    if (s == "playback") return TabTitle(TAB_PLAYBACK);
    return s;
}

// One case per test program run: the pages outlive a main window, and a page holding native
// windows cannot move to the next one on the offscreen platform, which reparents no native window.
class SavedSessionRestore : public ::testing::TestWithParam<RestoreCase>
{
};

TEST_P(SavedSessionRestore, Cases)
{
    const RestoreCase& c = GetParam();
    Stage stage;
    // Start mode, rights and file must all be in place before RestoreLastPage, since the result
    // depends on each of them.
    CAppContext::GetInstance()->m_Settings.m_nInit = c.init;
    CAppContext::GetInstance()->m_Rights.m_nMenuRight = c.rights;
    // The pointer is tested before its first character. A null pointer and an empty text both
    // leave the folder without a LastPage.xml.
    if (c.file && *c.file)
        Stage::WriteText(stage.OrgDir() + "/LastPage.xml", c.file);
    FatherTabWidget* w = stage.Window();
    w->RestoreLastPage();
    QStringList expected;
    for (const QString& s : c.mainTabs)
        expected << Expand(s);
    EXPECT_EQ(TabNames(w), expected) << c.what;
    EXPECT_EQ(w->currentIndex(), c.mainCurrent) << c.what;
}

INSTANTIATE_TEST_SUITE_P(SavedSession, SavedSessionRestore, ::testing::ValuesIn(kRestores),
                         [](const ::testing::TestParamInfo<RestoreCase>& info) {
                             // Test names may not contain blanks or punctuation, which the texts
                             // in what do, so the row index names the case: the third row runs as
                             // Case2.
                             return "Case" + std::to_string(info.index);
                         });

TEST(SavedSession, BrokenLastPageIsSetAsideAndGivesTheNewTabPage)
{
    Stage stage;
    CAppContext::GetInstance()->m_Settings.m_nInit = 2;
    // The text stops in the middle of an attribute, so it cannot be parsed, unlike the well-formed
    // file with another root.
    Stage::WriteText(stage.OrgDir() + "/LastPage.xml", "<LastPage><Page No=");
    FatherTabWidget* w = stage.Window();
    w->RestoreLastPage();
    EXPECT_EQ(TabNames(w), QStringList{NewTab()});
    // A missing file gives the same tabs, so the folder must tell the two apart: the old name is
    // gone and exactly one file with the broken suffix has taken its place.
    EXPECT_FALSE(QFile::exists(stage.OrgDir() + "/LastPage.xml"));
    EXPECT_EQ(QDir(stage.OrgDir()).entryList({"LastPage.xml.broken-*"}).size(), 1);
}

TEST(SavedSession, FloatingWindowsComeBackWhereTheyWere)
{
    Stage stage;
    CAppContext::GetInstance()->m_Settings.m_nInit = 2;
    // No -1 is the main window. No 3 has two pages that can be restored, No 4 only device
    // configuration, which is not restored, and No 17 is passed over as a whole.
    Stage::WriteText(stage.OrgDir() + "/LastPage.xml",
                     R"(<LastPage><Page No="-1" Current="0" X="0" Y="0"><Tab tabType="5"/></Page>)"
                     R"(<Page No="3" Current="1" X="40" Y="50"><Tab tabType="7"/><Tab tabType="9"/></Page>)"
                     R"(<Page No="4" Current="0" X="40" Y="50"><Tab tabType="10"/></Page>)"
                     R"(<Page No="17" Current="0" X="40" Y="50"><Tab tabType="8"/></Page></LastPage>)");
    FatherTabWidget* w = stage.Window();
    w->RestoreLastPage();
    ChildTabWidget* three = w->FloatingWindow(3);
    EXPECT_TRUE(three->isVisible());
    // Position comes from X and Y of the page; the size is not in the file and is fixed by the
    // restore.
    EXPECT_EQ(three->geometry(), QRect(40, 50, 1024, 768));
    EXPECT_EQ(TabNames(three), (QStringList{TabTitle(TAB_PLAYBACK), TabTitle(TAB_LOG)}));
    EXPECT_EQ(three->currentIndex(), 1);
    // Its only tab was dropped, so the window must not appear empty.
    EXPECT_FALSE(w->FloatingWindow(4)->isVisible());
    // The count spans main and floating windows: type 5 in the main window plus types 7 and 9 in
    // window 3. Types 10 and 8 add nothing.
    EXPECT_EQ(w->OpenTabCount(), 3);  // the page of No 17 is skipped
    three->hide();
}

TEST(SavedSession, LastPageIsWrittenOnlyWithInitTwoAndMatchesTheGoldenFile)
{
    Stage stage;
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    FatherTabWidget* w = stage.Window();
    w->AddNewTab();
    w->OpenTabForRestore(TAB_LIVEVIEW);
    w->OpenTabForRestore(TAB_DEVICECFG);  // never restored, but saved
    // The restore call above opens no device configuration page, so this slot opens the one that
    // the golden file lists once as type 10.
    w->slot_TabOpen(TAB_DEVICECFG, 1);
    w->OpenTabForRestore(TAB_EVENT);
    // The order is now device configuration, new tab, live view, event, so 3 selects the event
    // page. Once the drag takes index 2 away, the same page stands at 2, which is the Current
    // expected in the file.
    w->setCurrentIndex(3);
    w->move(30, 40);
    w->sloself_tabDrag(2, QPoint(700, 500));  // Live View 1 to floating window 0
    // Mode 0 has to be tried first: the absence of the file can only be checked before the save
    // with mode 2 creates it.
    s.m_nInit = 0;
    w->SavePreview();
    EXPECT_FALSE(QFile::exists(stage.OrgDir() + "/LastPage.xml"));
    s.m_nInit = 2;
    w->SavePreview();
    const QByteArray text = ReadAll(stage.OrgDir() + "/LastPage.xml");
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"")) << text.constData();
    // X and Y of the main page come from move(30, 40), those of page 0 from the point where the
    // tab was dropped.
    const QByteArray golden =
        R"(<LastPage>)"
        R"(<Page No="-1" Current="2" X="30" Y="40"><Tab tabType="10"/><Tab tabType="0"/><Tab tabType="5"/></Page>)"
        R"(<Page No="0" Current="0" X="700" Y="500"><Tab tabType="2"/></Page>)"
        R"(</LastPage>)";
    // The saved file begins with an XML declaration and the golden text has none, so the
    // comparison starts at the root element.
    EXPECT_EQ(Canonical(text).substr(Canonical(text).find("<LastPage")), Canonical(golden));
    w->FloatingWindow(0)->hide();
}

// ---- preview.xml ----------------------------------------------------------------------------

TEST(SavedSession, PreviewRoundTripAndItsGoldenFile)
{
    Stage stage;
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->m_Settings.m_bRecoverPreview = true;
    const int dev = stage.Store().AddDevice("cam", "10.9.0.1", 6036, 1, 4);
    // Window 0 is complete, window 1 has PlayStatus 0, window 2 names a device that is not in the
    // store, and window 3 lacks NerverFocus. One arg() call fills every %1 with the device number.
    const QString file = QString(R"(<preview><monitor ScreenNumber="14" bProj="0" ProjName="">)"
                                 R"(<Wnd WndNo="0" RealPlayType="2" DevID="%1" ChannelNo="1" PlayStatus="1" ShowType="0" NerverFocus="1"/>)"
                                 R"(<Wnd WndNo="1" RealPlayType="1" DevID="%1" ChannelNo="2" PlayStatus="0" ShowType="0" NerverFocus="0"/>)"
                                 R"(<Wnd WndNo="2" RealPlayType="1" DevID="999" ChannelNo="0" PlayStatus="1" ShowType="0" NerverFocus="0"/>)"
                                 R"(<Wnd WndNo="3" RealPlayType="1" DevID="%1" ChannelNo="3" PlayStatus="1" ShowType="0"/>)"
                                 R"(</monitor></preview>)").arg(dev);
    Stage::WriteText(stage.OrgDir() + "/preview.xml", file.toUtf8());
    FatherTabWidget* w = stage.Window();
    // A spy records only what is emitted after its creation, so it has to exist before the
    // restore.
    QSignalSpy pages(w, SIGNAL(sig_changePageNo(int, int)));
    w->RestoreLastPage();
    // This check must end the test on failure, because the next lines read the first recorded
    // signal.
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.at(0).at(0).toInt(), 1);
    EXPECT_EQ(pages.at(0).at(1).toInt(), 4);
    const CPlayWndInfo* w0 = ctx->GetLiveWndState(0, 0);
    EXPECT_EQ(w0->m_nDevID, dev);
    EXPECT_EQ(w0->m_nChannel, 1);
    // RealPlayType of the file arrives as m_nStream, and NerverFocus as m_nAutoStream.
    EXPECT_EQ(w0->m_nStream, 2);
    EXPECT_EQ(w0->m_nAutoStream, 1);
    EXPECT_TRUE(w0->m_bReconnect);
    EXPECT_EQ(ctx->GetLiveWndState(0, 1)->m_nOpened, 0);  // PlayStatus 0
    EXPECT_EQ(ctx->GetLiveWndState(0, 2)->m_nOpened, 0);  // no such device
    // The attribute is missing in the file and counts as 0; the save below then writes it out as
    // 0.
    EXPECT_EQ(ctx->GetLiveWndState(0, 3)->m_nAutoStream, 0);
    // A tour window and a linked window without a file are not saved.
    ctx->GetLiveWndState(0, 5)->m_nWndType = 3;
    CPlayWndInfo* other = ctx->GetAlarmWndState(0);
    ctx->GetLiveWndState(0, 6)->m_nWndType = 1;
    ctx->GetLiveWndState(0, 6)->m_pLinked = other;
    w->SavePreview();
    // The window states belong to the application context and not to this test, so the link is
    // taken off again after the save.
    ctx->GetLiveWndState(0, 6)->m_pLinked = nullptr;
    // Windows 1 and 2 were never opened, and 5 and 6 are left out by their type, so only 0 and 3
    // remain.
    const QString golden = QString(R"(<preview><monitor ScreenNumber="14" bProj="0" ProjName="">)"
                                   R"(<Wnd WndNo="0" RealPlayType="2" DevID="%1" ChannelNo="1" PlayStatus="1" ShowType="0" NerverFocus="1"/>)"
                                   R"(<Wnd WndNo="3" RealPlayType="1" DevID="%1" ChannelNo="3" PlayStatus="1" ShowType="0" NerverFocus="0"/>)"
                                   R"(</monitor></preview>)").arg(dev);
    const std::string saved = Canonical(ReadAll(stage.OrgDir() + "/preview.xml"));
    EXPECT_EQ(saved.substr(saved.find("<preview")), Canonical(golden.toUtf8()));
}

TEST(SavedSession, ARestrictedChannelStopsThePreviewRestore)
{
    Stage stage;
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->m_Settings.m_bRecoverPreview = true;
    const int dev = stage.Store().AddDevice("cam", "10.9.0.2", 6036, 1, 4);
    // Entries left in the map could grant a channel, so it is emptied first. Keys have the form
    // device:channel; here the value 3 lets the channel play, while 2 refuses it.
    ctx->m_Rights.m_ChannelRights.clear();
    ctx->m_Rights.m_ChannelRights.insert(QString("%1:0").arg(dev), "3");
    ctx->m_Rights.m_ChannelRights.insert(QString("%1:1").arg(dev), "2");
    ctx->m_Rights.m_ChannelRights.insert(QString("%1:2").arg(dev), "1");
    const QString file = QString(R"(<preview><monitor ScreenNumber="-1">)"
                                 R"(<Wnd WndNo="0" RealPlayType="1" DevID="%1" ChannelNo="0" PlayStatus="1"/>)"
                                 R"(<Wnd WndNo="1" RealPlayType="1" DevID="%1" ChannelNo="1" PlayStatus="1"/>)"
                                 R"(<Wnd WndNo="2" RealPlayType="1" DevID="%1" ChannelNo="2" PlayStatus="1"/>)"
                                 R"(</monitor></preview>)").arg(dev);
    Stage::WriteText(stage.OrgDir() + "/preview.xml", file.toUtf8());
    FatherTabWidget* w = stage.Window();
    QSignalSpy pages(w, SIGNAL(sig_changePageNo(int, int)));
    w->RestoreLastPage();
    EXPECT_EQ(pages.count(), 0);
    // Window 0 comes before the refused channel and stays open. The restore ends at window 1, so
    // window 2 is not opened either and no page change is signalled.
    EXPECT_EQ(ctx->GetLiveWndState(0, 0)->m_nOpened, 1);
    EXPECT_EQ(ctx->GetLiveWndState(0, 1)->m_nOpened, 0);
    EXPECT_EQ(ctx->GetLiveWndState(0, 2)->m_nOpened, 0);
    EXPECT_TRUE(w->HasChannelRight(QString("%1:0").arg(dev)));
    EXPECT_FALSE(w->HasChannelRight(QString("%1:1").arg(dev)));
    // A channel without an entry in the map counts as not allowed.
    EXPECT_FALSE(w->HasChannelRight("77:0"));
    // Every stored device is still queued for login.
    EXPECT_FALSE(stage.Sent(203).empty());
}

// ---- lock screen and About --------------------------------------------------------------------

class UserFile
{
public:
    explicit UserFile(const QString& password)
    {
        // The path is static in XMLUserInfo, so the old one must be read before it is replaced;
        // the destructor needs it.
        m_old = XMLUserInfo::FilePath();
        XMLUserInfo::SetFilePath(m_dir.path() + "/userinfo.xml");
        XMLUserInfo::CreateDefaultFile();
        // One more byte than the longest stored password, for the closing zero.
        char stored[kMaxStoredPasswordDigits + 1];
        // Googletest's ASSERT macros cannot be used in a constructor, so failures are reported
        // with EXPECT. The user name goes into the cipher along with the password.
        EXPECT_TRUE(EncryptPassword(password.toUtf8().constData(), stored, "admin"));
        UserRecord u;
        u.name = "admin";
        u.pwd = stored;
        u.roleID = 1;
        // The mask is stored enciphered with the user name; the silent login test expects to find
        // 65535 again in m_nMenuRight.
        u.right = rightsxml::EncipherMask(65535, "admin");
        EXPECT_TRUE(XMLUserInfo::AddUser(u));
    }
    // The path is put back before the members are destroyed, so it never points into the temporary
    // folder after that is removed.
    ~UserFile() { XMLUserInfo::SetFilePath(m_old); }
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

TEST(LockScreen, OnlyTheUsersOwnPasswordUnlocks)
{
    Stage stage;
    UserFile users("Secret7");
    // The wrong entries differ from Secret7 in case, by a missing character and by an extra one,
    // so a comparison that ignores case or stops at the shorter text would fail here. An unknown
    // user gets the same message as a wrong password.
    struct Case { const char* user; const char* typed; bool unlocks; const char* message; } cases[] = {
        {"admin", "", false, "Main.Please input password!"},
        {"admin", "secret7", false, "Main.Invalid Password!"},
        {"admin", "Secret", false, "Main.Invalid Password!"},
        {"admin", "Secret77", false, "Main.Invalid Password!"},
        {"nobody", "Secret7", false, "Main.Invalid Password!"},
        {"admin", "Secret7", true, ""},
    };
    for (const Case& c : cases) {
        CAppContext::GetInstance()->m_Rights.m_strUserName = c.user;
        // A new dialog for each row, so no error text or unlocked state carries over from the row
        // before.
        CLockDialog dlg;
        dlg.show();
        dlg.Form().linePassword->setText(c.typed);
        dlg.Form().btnOk->click();
        EXPECT_EQ(dlg.IsUnlocked(), c.unlocks) << c.typed;
        EXPECT_EQ(dlg.isVisible(), !c.unlocks) << c.typed;
        EXPECT_EQ(dlg.Form().labError->text(), TranslateText(c.message)) << c.typed;
        // A refused password stays in the field.
        if (!c.unlocks)
            EXPECT_EQ(dlg.Form().linePassword->text(), QString(c.typed));
    }
}

TEST(LockScreen, EscapeCloseAndRejectLeaveTheLockUp)
{
    Stage stage;
    CLockDialog dlg;
    dlg.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // True means the filter swallows the key, so it does not reach the dialog. The next line sends
    // the same key along the normal event route.
    EXPECT_TRUE(dlg.eventFilter(dlg.Form().linePassword, &esc));
    QCoreApplication::sendEvent(dlg.Form().linePassword, &esc);
    dlg.reject();
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    // Since reject() and close() are refused, hide() is what takes the dialog down at the end of
    // the test.
    dlg.hide();
}

TEST(AboutDialog, EmptyValuesHideTheirRows)
{
    Stage stage;
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    s.m_strAboutName = "Mireo";
    s.m_strAboutVersion = "1.0";
    s.m_strAboutRealseData = "2026-12-13";
    s.m_strAboutEmail.clear();
    s.m_strAboutHome.clear();
    s.m_strAboutContact = "+1 555";
    CAboutDialog dlg;
    // By row index: 3 and 4 are the e-mail and home page rows, whose settings were cleared before
    // the dialog was built.
    const bool hidden[6] = {false, false, false, true, true, false};
    // The dialog is never shown, so isVisible() would be false for each row; isHidden() tells
    // which rows were hidden on purpose.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dlg.Form().rows[i]->isHidden(), hidden[i]) << i;
    EXPECT_EQ(dlg.Form().values[0]->text(), QString("Mireo"));
    EXPECT_EQ(dlg.Form().captions[5]->text(), TranslateText("Main.Contact No:"));
}

// ---- channel names ----------------------------------------------------------------------------

KX_CHANNELNAME_CFG NamesRecord(int count)
{
    KX_CHANNELNAME_CFG cfg;
    // Zeroes the bytes behind each name too, which the comparison of the whole name buffer relies
    // on.
    std::memset(&cfg, 0, sizeof cfg);
    for (int i = 0; i < 64; ++i) {
        cfg.Slot[i].Index = 1000 + i;
        if (i < count)
            std::snprintf(cfg.Slot[i].Name, sizeof cfg.Slot[i].Name, "Name%02d", i + 1);
    }
    // Slot 1 gets this name whatever the count. It is longer than the later Park, so a rename that
    // left old bytes behind the end would be noticed.
    std::strcpy(cfg.Slot[1].Name, "Parkplace");
    return cfg;
}

// Answers the read as the organization tree does, from inside the dialog's wait.
void AnswerSoon(CChannelNameWidget& dlg, const KX_CHANNELNAME_CFG& cfg, int result)
{
    // Must be called before QueryChannelName, which waits for the answer while events still run.
    // The record is captured by value because the caller's temporary is gone when the timer fires;
    // with dlg as context, the timer does not fire after the dialog is destroyed.
    QTimer::singleShot(20, &dlg, [&dlg, cfg, result] { dlg.onGetChannelName(cfg, result); });
}

TEST(ChannelNames, FourChannelsRenamedByteForByte)
{
    Stage stage;
    const int dev = stage.Store().AddDevice("nvr", "10.9.1.1", 6036, 1, 4);
    stage.Window();
    CChannelNameWidget dlg;
    AnswerSoon(dlg, NamesRecord(4), 0);
    dlg.QueryChannelName(dev, 4);
    EXPECT_EQ(stage.Sent(LogicCmd::CfgGetChannelName).size(), 1u);
    // A page has 16 fields; those past the device's four channels are disabled. One page is
    // enough, so both paging buttons are hidden.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(dlg.Edit(k)->isEnabled(), k < 4) << k;
    EXPECT_EQ(dlg.Edit(1)->text(), QString("Parkplace"));
    EXPECT_TRUE(dlg.Form()->m_btnPre->isHidden());
    EXPECT_TRUE(dlg.Form()->m_btnNext->isHidden());
    EXPECT_TRUE(dlg.Form()->m_btnOK->isEnabled());
    dlg.Edit(1)->setText("Park");
    dlg.Edit(3)->setText(QString::fromUtf8("\u5927\u95E8"));
    dlg.Form()->m_btnOK->click();
    KX_CHANNELNAME_CFG stored;
    // Until this call succeeds the record is uninitialised, so a failure has to end the test here.
    ASSERT_EQ(stage.Store().Store()->GetChannelNames(dev, stored), 0);
    char expected[128] = "Park";
    // Compares all 128 bytes, not just the text: behind Park there must be zeros and nothing left
    // of Parkplace.
    EXPECT_EQ(std::memcmp(stored.Slot[1].Name, expected, sizeof expected), 0);
    EXPECT_EQ(stored.Slot[1].Index, 1001);
    // The two characters typed above are stored as UTF-8, three bytes each.
    EXPECT_STREQ(stored.Slot[3].Name, "\xE5\xA4\xA7\xE9\x97\xA8");
    EXPECT_STREQ(stored.Slot[4].Name, "");  // beyond the channel count: as read
    EXPECT_EQ(stage.Sent(LogicCmd::CfgSetChannelName).size(), 1u);
    EXPECT_EQ(dlg.Edit(0)->maxLength(), 32);
}

TEST(ChannelNames, PagesOfTwentyAndFortyChannels)
{
    Stage stage;
    const int dev = stage.Store().AddDevice("nvr", "10.9.1.2", 6036, 1, 40);
    stage.Window();
    CChannelNameWidget dlg;
    AnswerSoon(dlg, NamesRecord(20), 0);
    dlg.QueryChannelName(dev, 20);
    EXPECT_FALSE(dlg.Form()->m_btnPre->isHidden());
    EXPECT_FALSE(dlg.Form()->m_btnPre->isEnabled());
    dlg.Edit(0)->setText("First");
    dlg.Form()->m_btnNext->click();
    // The second page starts at channel 17, so field 3 shows channel 20 from slot 19, the last
    // one. Field 4 would be channel 21 and is disabled.
    EXPECT_EQ(dlg.Label(0)->text(), QString("17"));
    EXPECT_EQ(dlg.Edit(3)->text(), QString("Name20"));
    EXPECT_TRUE(dlg.Edit(3)->isEnabled());
    EXPECT_FALSE(dlg.Edit(4)->isEnabled());
    EXPECT_TRUE(dlg.Form()->m_btnPre->isEnabled());
    EXPECT_FALSE(dlg.Form()->m_btnNext->isEnabled());
    dlg.Form()->m_btnPre->click();
    EXPECT_EQ(dlg.Label(0)->text(), QString("1"));
    // Text typed on a page survives paging forward and back, before anything is saved.
    EXPECT_EQ(dlg.Edit(0)->text(), QString("First"));

    AnswerSoon(dlg, NamesRecord(40), 0);
    dlg.QueryChannelName(dev, 40);
    EXPECT_TRUE(dlg.IsFirstPage());
    dlg.Form()->m_btnNext->click();
    // With 40 channels the second page covers 17 to 32, so no field on it is disabled.
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE(dlg.Edit(k)->isEnabled()) << k;
    dlg.Form()->m_btnOK->click();
    KX_CHANNELNAME_CFG stored;
    ASSERT_EQ(stage.Store().Store()->GetChannelNames(dev, stored), 0);
    EXPECT_STREQ(stored.Slot[35].Name, "Name36");  // beyond the dialog's pages: as read
}

TEST(ChannelNames, AFailedOrLateReadLeavesOkDisabled)
{
    Stage stage;
    const int dev = stage.Store().AddDevice("nvr", "10.9.1.3", 6036, 1, 4);
    stage.Window();
    CChannelNameWidget dlg;
    AnswerSoon(dlg, NamesRecord(4), 0);
    dlg.QueryChannelName(dev, 4);
    // OK has to be enabled first, otherwise finding it disabled later would prove nothing.
    ASSERT_TRUE(dlg.Form()->m_btnOK->isEnabled());
    AnswerSoon(dlg, NamesRecord(4), -1);
    // The failed answer does carry names, and they must not be taken over. All 64 slots have to be
    // empty, or names of one device could be saved to another.
    dlg.QueryChannelName(dev + 1, 4);
    EXPECT_FALSE(dlg.Form()->m_btnOK->isEnabled());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(dlg.Names().Slot[i].Name[0], 0) << "names of the previous device kept";
    dlg.SetReadTimeout(300);
    QElapsedTimer t;
    t.start();
    dlg.QueryChannelName(dev, 4);  // nobody answers
    // A wide limit in milliseconds: it shows that the wait ends without an answer, not how exactly
    // it keeps the timeout.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_FALSE(dlg.Form()->m_btnOK->isEnabled());
}

// ---- silent login -----------------------------------------------------------------------------

TEST(SilentLogin, RememberedPasswordMustMatchTheStoredOne)
{
    Stage stage;
    UserFile users("Secret7");
    // Each failing row changes one thing against the first. RemeberPW is true in every row, so the
    // last one fails through AutoLogin alone.
    struct Case { const char* what; const char* autoLogin; const char* user; const char* remembered; bool ok; } cases[] = {
        {"right password", "true", "admin", "Secret7", true},
        {"wrong password", "true", "admin", "Secret8", false},
        {"missing user", "true", "ghost", "Secret7", false},
        {"auto login off", "false", "admin", "Secret7", false},
    };
    for (const Case& c : cases) {
        CAppContext* ctx = CAppContext::GetInstance();
        // The first row logs in and fills the rights; without this reset the failing rows would
        // still find its user name.
        ctx->m_Rights = CUserRights();
        QSettings ini(stage.OrgDir() + "/Config.ini", QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        char stored[kMaxStoredPasswordDigits + 1];
        // Enciphered with the row's own user name, so ghost fails because the user file has no
        // such user, not because of a badly made password.
        ASSERT_TRUE(EncryptPassword(c.remembered, stored, c.user));
        ini.setValue("Login/AutoLogin", c.autoLogin);
        ini.setValue("Login/RemeberPW", "true");
        ini.setValue("Login/User", c.user);
        ini.setValue("Login/PW", QString(stored));
        // Writes the values to the file now; QSettings would otherwise do so at some later time.
        ini.sync();
        EXPECT_EQ(CLogin::TrySilentLogin(), c.ok) << c.what;
        if (c.ok) {
            // The dialog logs in by itself and is never shown.
            CLogin dlg;
            // No input is given, so exec() returns only because the dialog accepts itself.
            EXPECT_EQ(dlg.exec(), int(QDialog::Accepted)) << c.what;
            EXPECT_EQ(ctx->m_Rights.m_strUserName, QString("admin"));
            EXPECT_EQ(ctx->m_Rights.m_nMenuRight, 65535u);
            EXPECT_EQ(ctx->m_Rights.m_ChannelRights.value("admin"), QString("admin"));
            EXPECT_EQ(stage.Store().Store()->GetCurrentUser(), QString("admin"));
        } else {
            EXPECT_TRUE(ctx->m_Rights.m_strUserName.isEmpty()) << c.what;
        }
    }
}

}  // namespace
