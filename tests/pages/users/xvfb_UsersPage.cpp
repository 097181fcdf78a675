// The user page under Xvfb over channels that simulated devices reported: two devices log in
// through the logic layer and NorvSDK, their channel names reach the store, and the page shows
// them in the channel-right trees. A user's edit view with a ticked channel, two checked menu
// rights and a rated password is grabbed into build/screenshots/users_page_edit.png; the info
// view of its role into users_page_info.png.

#include "RoadKit.h"
#include "PaintWatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "../../core/ScreenshotCheck.h"
#include "../../widgets/WidgetTestSkin.h"
#include "UsersFixture.h"
#include "core/InitLanguage.h"
#include "logic/AlarmHandle.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "mainframe/MonitorHandle.h"
#include "pages/users/UserDeviceTree.h"
#include "pages/users/UsersWidget.h"
#include "platform/devsim/DevSim.h"
#include "store/RecordFileIndex.h"
#include "widgets/ItemDelegates.h"
#include "widgets/LineEdits.h"
#include "widgets/Usertreewidget.h"

using namespace bridgetest;
using roadkit::PumpUntil;

namespace {

// The test repeats these addresses, ports, types and channel counts (four and one) in its
// AddDevice calls and later looks up the channel names in the page's trees, so a change here has
// to be carried there.
const char* kDevices = R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Front" address="10.7.0.1" port="6036" user="admin" password="123456" type="1">
    <channel index="0" name="Gate" main="v" sub="v"/>
    <channel index="1" name="Yard" main="v" sub="v"/>
    <channel index="2" name="Hall" main="v" sub="v"/>
    <channel index="3" name="Dock" main="v" sub="v"/>
  </device>
  <device maker="norv" name="Back" address="10.7.0.2" port="6036" user="admin" password="123456" type="2">
    <channel index="0" name="Door" main="v" sub="v"/>
  </device>
</devsim>)";

// SetUp starts the simulated devices and a scratch store. The test then logs both devices in,
// waits for their names, writes role and user files and only then builds the page. The fixture
// owns the page, so that TearDown can end it at the right moment even when an assertion leaves the
// test early.
class UsersPageShots : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        roadkit::RoadOptions options;
        options.devsimText = kDevices;
        options.store = roadkit::RoadOptions::Store::Scratch;
        options.decodeChannels = 4;
        StartRoad(options);
    }
    void TearDown() override
    {
        // The page goes before the base tears down. As a member it would otherwise live until the
        // fixture object is destroyed, which is after TearDown has run.
        m_page.reset();
        RoadTest::TearDown();
    }

    // Searches every depth of the tree for an exact text and returns the first hit, or null if
    // there is none; the test uses null as proof that a channel is not shown.
    static QTreeWidgetItem* Find(QTreeWidget* tree, const QString& text)
    {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static bool HaveNames(int id)
    {
        // Zeroed first, so a slot that nothing filled reads as an empty name. A non-empty first
        // slot is taken as the sign that the device's names have arrived.
        KX_CHANNELNAME_CFG names{};
        return CConfigStore::GetInstance()->GetChannelNames(id, names) == 0 && names.Slot[0].Name[0] != '\0';
    }
    static QImage Grab(QWidget* w)
    {
        // The picture is taken from the screen, not from the widget, so a window lying over the
        // page would end up in it.
        w->raise();
        w->activateWindow();
        EXPECT_TRUE(painttest::Repainted(w));
        // The page has no parent, so x() and y() are screen positions. The image starts at the
        // page's corner, which lets the test use mapTo(m_page) results directly as pixel
        // coordinates, given no window frame and a pixel ratio of 1.
        return w->screen()->grabWindow(0, w->x(), w->y(), w->width(), w->height()).toImage();
    }

    std::unique_ptr<CUsersWidget> m_page;
};

TEST_F(UsersPageShots, EditViewOverChannelsTheDevicesReported)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    // The returned ids become the first half of the channel keys: channel 0 of this device is
    // written as "<front>:0" in the role file and read back under that key after the save.
    const int front = m_store->AddDevice("Front", "10.7.0.1", 6036, 1, 4);
    const int back = m_store->AddDevice("Back", "10.7.0.2", 6036, 2, 1);
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());

    OpenMainWindow();
    CMonitorHandle* mon = CMonitorHandle::GetInstance();
    mon->LoginDevice(front);
    mon->LoginDevice(back);
    // The names are awaited by pumping events for up to 30 seconds, and both devices must have
    // them before the page is built.
    ASSERT_TRUE(PumpUntil([&] { return HaveNames(front) && HaveNames(back); }, 30000))
        << "the devices' channel names reach the store at their login";

    // Roles and users of our own beside the scratch data.xml.
    const QString folder = m_store->Folder();
    // Each mask is enciphered with the name of its own role, so name and key must change together.
    // The single arg(front) fills all three %3 places. Channel 3 of Front gets no entry on
    // purpose.
    UsersStage::Write(folder + "/roleinfo.xml",
                      QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoleInfo><MaxID value=\"2\"/><Roles>"
                                     "<Role id=\"1\" name=\"admin\" right=\"%1\" desc=\"Administrators\"/>"
                                     "<Role id=\"2\" name=\"operators\" right=\"%2\" desc=\"Control room\">"
                                     "<chnl id=\"%3:0\" right=\"3\"/><chnl id=\"%3:1\" right=\"1\"/>"
                                     "<chnl id=\"%3:2\" right=\"1\"/><chnl id=\"%4:0\" right=\"3\"/></Role>"
                                     "</Roles></RoleInfo>\n")
                          .arg(rightsxml::EncipherMask(65535, "admin"), rightsxml::EncipherMask(49152 | 256, "operators"))
                          .arg(front)
                          .arg(back));
    UsersStage::Write(folder + "/userinfo.xml",
                      QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<UserInfo><MaxID value=\"1\"/><Users>"
                                     "<User id=\"1\" name=\"admin\" pwd=\"%1\" roleID=\"1\" right=\"%2\" desc=\"\"/>"
                                     "</Users></UserInfo>\n")
                          .arg(Stored("Admin123", "admin"), rightsxml::EncipherMask(65535, "admin")));
    // The paths are switched before the page is constructed, so the page meets these roles and
    // users from the start.
    XMLRoleInfo::SetFilePath(folder + "/roleinfo.xml");
    XMLUserInfo::SetFilePath(folder + "/userinfo.xml");

    m_page = std::make_unique<CUsersWidget>();
    m_page->setGeometry(20, 20, 1100, 700);
    m_page->show();
    const CUserClass& ui = m_page->Form();

    // The info view of the role: its channels under the names the devices reported.
    QTreeWidgetItem* role = Find(ui.userstree, "operators");
    ASSERT_NE(role, nullptr);
    ui.userstree->setCurrentItem(role);
    // Called by hand, since setCurrentItem changes the current row without the signal of a mouse
    // click.
    m_page->Updatewidget();
    EXPECT_NE(Find(ui.Preview_1->Tree(), "Gate"), nullptr);
    EXPECT_NE(Find(ui.Preview_1->Tree(), "Hall"), nullptr);
    // The device did report Dock, so its absence shows that the view goes by the role's rights and
    // does not list whatever channels exist.
    EXPECT_EQ(Find(ui.Preview_1->Tree(), "Dock"), nullptr);   // not granted
    EXPECT_NE(Find(ui.Preview_1->Tree(), "Door"), nullptr);
    // Kept beyond the saved file: it is the picture of the enabled buttons that the edit view is
    // compared with below.
    const QImage info = Grab(m_page.get());
    EXPECT_FALSE(ScreenshotCheck::SavePng(info, "users_page_info").isEmpty());

    // The selected role's edit button, and the page's tools, as they look before the edit.
    const QRect pencilRect = CEditDelegate::ButtonRect(ui.userstree->visualItemRect(role))
                                 .translated(ui.userstree->viewport()->mapTo(m_page.get(), QPoint(0, 0)));
    const auto toolRect = [&](QWidget* tool) { return QRect(tool->mapTo(m_page.get(), QPoint(0, 0)), tool->size()); };

    // A new user of the role: Live view and Playback, the first channel of Front, a password.
    m_page->addUser();
    {
        // While the view is open the tools and the row's edit button stay, greyed: drawn, and
        // drawn otherwise than when they can be used.
        const QImage editing = Grab(m_page.get());
        // Counts the pixels that stand out from the rectangle's top left pixel. The three colour
        // differences are summed: against (20,25,30), a pixel (40,40,40) gives 20+15+10 = 45 and
        // is not counted, (41,40,40) gives 46 and is.
        const auto ink = [](const QImage& im, const QRect& r) {
            const QRgb ground = im.pixel(r.left(), r.top());
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QRgb p = im.pixel(x, y);
                    n += std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground))
                             + std::abs(qBlue(p) - qBlue(ground)) > 45 ? 1 : 0;
                }
            return n;
        };
        // Counts pixels that are not exactly equal, without tolerance. Both images must come from
        // a page of the same size and place.
        const auto differing = [](const QImage& a, const QImage& b, const QRect& r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
            return n;
        };
        EXPECT_GE(ink(info, pencilRect), 10) << "no edit button on the selected role";
        EXPECT_GE(ink(editing, pencilRect), 10) << "the edit button vanished while the role's user is edited";
        // Neither measure is enough alone: ink would accept a button that still looks enabled, and
        // a difference would also arise if the button had vanished.
        EXPECT_GE(differing(info, editing, pencilRect), 10) << "the edit button does not look disabled";
        for (QPushButton* tool : {ui.btnAddRole, ui.btnAddUser, ui.btnDel}) {
            EXPECT_FALSE(tool->isEnabled()) << tool->objectName().toStdString();
            EXPECT_GE(ink(editing, toolRect(tool)), 20) << tool->objectName().toStdString() << " vanished";
            EXPECT_GE(differing(info, editing, toolRect(tool)), 15) << tool->objectName().toStdString() << " not greyed";
        }
    }
    // Nothing here picked the role; addUser took it from the row selected in the tree.
    EXPECT_EQ(ui.comRole_2->currentText(), "operators");
    ui.lineName_2->setText("watcher");
    // Every box is set one way or the other, so no tick left from the defaults can slip into the
    // saved mask. Comparing translated texts keeps this independent of the language.
    for (QCheckBox* box : m_page->MenuRightBoxes())
        box->setChecked(box->text() == TranslateText("User.Live view") || box->text() == TranslateText("User.Playback"));
    m_page->stateCheckAll();
    QTreeWidgetItem* gate = Find(ui.Preview_2->Tree(), "Gate");
    ASSERT_NE(gate, nullptr);
    gate->setCheckState(0, Qt::Checked);
    // A check state set from code brings no itemClicked, so the signal a user's click would cause
    // is sent by hand.
    emit ui.Preview_2->Tree()->itemClicked(gate, 0);
    ui.linePassword_2->setFocus();
    emit ui.linePassword_2->sig_focusIn();
    ui.linePassword_2->setText("Watch2026");
    ui.lineConfirm_2->setText("Watch2026");
    EXPECT_EQ(m_page->PasswordGrade(), 3);
    // Two rights are ticked and others are not, hence neither checked nor unchecked.
    EXPECT_EQ(ui.checkRightAll_2->checkState(), Qt::PartiallyChecked);

    const QImage edit = Grab(m_page.get());
    const QString path = ScreenshotCheck::SavePng(edit, "users_page_edit");
    EXPECT_FALSE(path.isEmpty());
    // The strength bars are lit: two orange bars.
    const QPoint bar1 = ui.labGrade1_2->mapTo(m_page.get(), ui.labGrade1_2->rect().center());
    const QPoint bar3 = ui.labGrade3_2->mapTo(m_page.get(), ui.labGrade3_2->rect().center());
    EXPECT_EQ(QColor(edit.pixel(bar1)), QColor(237, 70, 2));
    EXPECT_EQ(QColor(edit.pixel(bar3)), QColor(20, 25, 30));
    // The tree of the edit view is drawn: more than a plain background.
    const QRect treeRect(ui.Preview_2->Tree()->viewport()->mapTo(m_page.get(), QPoint(0, 0)),
                         ui.Preview_2->Tree()->viewport()->size());
    EXPECT_GT(ScreenshotCheck::DistinctColours(edit, treeRect), 8);

    // Saved: the stores hold what the view showed.
    {
        // Lives just for the save; its list stays empty if the save raised no message box.
        BoxAnswerer answer;
        m_page->save();
        EXPECT_TRUE(answer.texts.isEmpty()) << answer.texts.join('|').toStdString();
    }
    EXPECT_EQ(Plain(XMLUserInfo::GetUserPwd("watcher"), "watcher"), "Watch2026");
    // 49152 is 32768 + 16384, one bit for each ticked box. The role's mask also holds 256, so its
    // absence here shows that the user's rights come from the boxes and were not copied from the
    // role.
    EXPECT_EQ(rightsxml::DecipherMask(XMLUserInfo::GetUserRight("watcher"), "watcher"), 49152);
    // The role has "3" for this channel, while the user gets "1" from the one tick. A missing
    // entry would give an empty string and fail as well.
    EXPECT_EQ(XMLUserInfo::GetUserChannelRights("watcher").value(QStringLiteral("%1:0").arg(front)), "1");
    for (const char* file : {"/roleinfo.xml", "/userinfo.xml"}) {
        QProcess lint;
        lint.start("xmllint", {"--noout", folder + file});
        // Also false when xmllint cannot be started, so the test needs that tool installed.
        ASSERT_TRUE(lint.waitForFinished(20000)) << file;
        EXPECT_EQ(lint.exitCode(), 0) << file << " " << lint.readAllStandardError().toStdString();
    }
}

}  // namespace
