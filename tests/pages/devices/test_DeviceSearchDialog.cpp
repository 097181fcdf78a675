// The LAN search dialog over the bridge's fake logic layer: answer sequences, the rows it
// lists, adding ticked rows with one set of login settings, the network settings dialog and
// the replies of a network change; the login settings dialog.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "LanFixture.h"
#include "core/PasswordCipher.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/devices/DeviceLoginDialog.h"
#include "pages/devices/DeviceModifyDialog.h"
#include "pages/devices/DeviceOps.h"
#include "pages/devices/DeviceSearchDialog.h"
#include "widgets/CheckBoxHeaderView.h"
#include "widgets/IPLineEdit.h"
#include "widgets/PortTable.h"
#include "widgets/WaitingDialog.h"

using namespace devpage;

namespace {

// Plays the logic layer for the LAN search dialog: tests put found devices into the store, emit
// the window's answer signals through Answer, and check the rows, posted messages and stored
// devices that follow. Opening the dialog already starts a search and leaves it disabled, so
// answers must arrive before its buttons react. Found builds the reported devices, and Word builds
// the address words inside them. RecordingAdds takes the place of the page where only the order
// and number of adds matter. The last tests cover the network settings and login settings dialogs
// on their own.
uint32_t Word(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t w;
    // Copying the bytes keeps them in the order a.b.c.d in memory on either byte order, which
    // shifting them into a number would not.
    std::memcpy(&w, bytes, 4);
    return w;
}

// The record is zeroed first, so NetCommon.IpAddr stays 0, and a later test uses that to see that
// a refused input changed nothing. The kind goes into Factory, which decides the adapter answer
// that lists the device. The 77 in Value88 is a marker for a field the dialogs should pass on
// untouched.
KX_SEARCH_DEVICE_INFO Found(const char* ip, int port, int kind, int devType = 2, const char* mac = "00:11")
{
    KX_SEARCH_DEVICE_INFO r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.Name, sizeof r.Name, "dev-%s", ip);
    std::snprintf(r.IpAddr, sizeof r.IpAddr, "%s", ip);
    std::snprintf(r.UserName, sizeof r.UserName, "admin");
    std::snprintf(r.Password, sizeof r.Password, "reported");
    std::snprintf(r.Mac, sizeof r.Mac, "%s", mac);
    r.Port = port;
    r.DevType = devType;
    r.Factory = kind;
    r.NetCommon.NetMask = Word(255, 255, 255, 0);
    r.NetCommon.Gateway = Word(192, 168, 1, 1);
    r.NetCommon.Port = port;
    r.NetCommon.Value88 = 77;
    return r;
}

// Reports success for each add and keeps the address, so the dialog carries on as if the device
// had been stored. Updating and deleting return -1 because the search dialog is not expected to
// need them here.
class RecordingAdds : public IDeviceMainOps
{
public:
    int AddDevice(CDeviceRecord r) override
    {
        added.push_back(QString::fromStdString(r.AdressText()));
        return 0;
    }
    int UpdateDevice(CDeviceRecord) override { return -1; }
    int DelDevice(CDeviceRecord) override { return -1; }
    void ShowRemoteConfigure(CDeviceRecord*) override {}
    std::vector<QString> added;
};

class SearchDialog : public lanfix::LanTest
{
protected:
    // The dialog goes first, while the store and window it works with still exist. The main
    // operations are then unset, because a test may have registered a RecordingAdds on its own
    // stack, which is gone by now.
    void TearDown() override
    {
        delete m_dlg.data();
        SetDeviceMainOps(nullptr);
        LanTest::TearDown();
    }
    // Only the latest dialog is remembered for TearDown. A test that opens several has to delete
    // each one itself before the next.
    CDeviceSearchDialog* Open(QWidget* parent = nullptr)
    {
        m_dlg = new CDeviceSearchDialog(parent);
        m_dlg->resize(717, 455);
        return m_dlg.data();
    }
    // Kind -1 announces in count how many adapters will answer. A kind of 0 or more is the answer
    // of that adapter, and a result other than 0 means it failed.
    void Answer(int result, int count, int kind) { emit m_wnd->sig_searchResult(result, count, kind); }
    // A cell without an item adds an empty text, so the position in the list stays equal to the
    // row number.
    QStringList Column(int c) const
    {
        QStringList out;
        for (int r = 0; r < m_dlg->tableAuto->rowCount(); ++r)
            out << (m_dlg->tableAuto->item(r, c) ? m_dlg->tableAuto->item(r, c)->text() : QString());
        return out;
    }
    void Tick(int row) { m_dlg->tableAuto->item(row, 0)->setCheckState(Qt::Checked); }
    // The login settings dialog answers with a user name and password.
    void AcceptLogin(const QString& user, const QString& password)
    {
        // Any dialog other than the login settings is cancelled with 0. Clicking btnOk instead of
        // returning 1 lets the dialog's own check of the user name run, and result() then tells
        // whether it accepted.
        onRun = [user, password](QDialog& d) {
            auto* login = dynamic_cast<CDeviceLogindialog*>(&d);
            if (!login)
                return 0;
            login->lineUserName->setText(user);
            login->linePassword->setText(password);
            login->btnOk->click();
            return login->result();
        };
    }
    // Becomes null by itself when the dialog is deleted elsewhere, so the delete in TearDown
    // cannot hit the same object twice.
    QPointer<CDeviceSearchDialog> m_dlg;
};

TEST_F(SearchDialog, OpeningPostsASearchOfTheFirstAdapterAndWaitsBusy)
{
    LoadStore({});
    CDeviceSearchDialog* dlg = Open();
    const auto sent = m_logic->Sent(279);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, MSG_NOTIFY);
    EXPECT_EQ(sent[0].Word(20), 0);  // the first adapter's kind
    // The entry with value 16 stands first in the list, but the second entry is the one chosen at
    // the start, which is why the opening search carries kind 0.
    EXPECT_EQ(dlg->cmbDeviceModel->itemData(0).toInt(), 16);
    EXPECT_EQ(dlg->cmbDeviceModel->currentIndex(), 1);
    EXPECT_FALSE(dlg->isEnabled());
    EXPECT_TRUE(dlg->Waiting()->IsSpinning());
    EXPECT_TRUE(dlg->lineIPstart->isHidden());

    // An announcement of no adapters ends the busy state at once. This has to happen before the
    // click below, since a button in a disabled dialog ignores click().
    Answer(0, 0, -1);
    EXPECT_TRUE(dlg->isEnabled());
    m_logic->Clear();
    dlg->cmbDeviceModel->setCurrentIndex(0);
    dlg->btnSerch->click();
    ASSERT_EQ(m_logic->Sent(279).size(), 1u);
    EXPECT_EQ(m_logic->Sent(279)[0].Word(20), 16);
}

// The announced number decides when the dialog becomes usable again. A failed answer counts too:
// after {0, 2, -1}, the answers of kinds 0 and 1 give two received, although the second has result
// -1. An answer after the end is still counted but does not make the dialog busy again.
TEST_F(SearchDialog, AnswerSequencesEndTheBusyStateOnTheLastExpectedAnswer)
{
    LoadStore({});
    const struct
    {
        const char* name;
        std::vector<std::array<int, 3>> answers;  // result, count, kind
        bool idleAfter;
        int received;
    } cases[] = {
        {"announce two, two answers", {{0, 2, -1}, {0, 0, 0}, {-1, 0, 1}}, true, 2},
        {"announce two, one answer", {{0, 2, -1}, {0, 0, 0}}, false, 1},
        {"count 0", {{0, 0, -1}}, true, 0},
        {"late answer after the end", {{0, 1, -1}, {0, 0, 0}, {0, 0, 1}}, true, 2},
    };
    for (const auto& c : cases) {
        CDeviceSearchDialog* dlg = Open();
        for (const auto& a : c.answers)
            Answer(a[0], a[1], a[2]);
        EXPECT_EQ(dlg->isEnabled(), c.idleAfter) << c.name;
        EXPECT_EQ(dlg->Waiting()->IsSpinning(), !c.idleAfter) << c.name;
        EXPECT_EQ(dlg->ReceivedAnswers(), c.received) << c.name;
        // Deleted within the pass, since the window's signal would otherwise reach this dialog as
        // well as the next one.
        delete dlg;
    }
}

TEST_F(SearchDialog, AKindWithoutAdapterShowsAnUnknownModel)
{
    LoadStore({{1, "Stored", "192.168.1.20", 0, 0, 2, 0, 6036}});
    Open();
    // Results are added after opening, because starting a search empties the earlier ones.
    Store()->AddSearchResult(Found("192.168.1.40", 8000, 12));
    Store()->AddSearchResult(Found("192.168.1.41", 8000, 1));
    Answer(0, 2, -1);
    Answer(0, 0, 12);
    Answer(0, 0, 1);
    EXPECT_EQ(Column(1), (QStringList{"192.168.1.40", "192.168.1.41"}));
    EXPECT_EQ(Column(2), (QStringList{"Device.Unknown model", "OtherModel"}));
}

// Five results give three rows. The address ending in 10 is found twice, and the first, with port
// 6036, stays. The one ending in 20 is stored with the same port and is hidden, while the one
// ending in 21 is stored with port 80 and found with 6036, so it counts as another device.
TEST_F(SearchDialog, ListsOneRowPerAddressAndHidesStoredDevices)
{
    LoadStore({{1, "Stored", "192.168.1.20", 0, 0, 2, 0, 6036}, {2, "Other port", "192.168.1.21", 0, 0, 2, 0, 80}});
    CDeviceSearchDialog* dlg = Open();
    Store()->AddSearchResult(Found("192.168.1.10", 6036, 0, 4, "MAC-A"));
    Store()->AddSearchResult(Found("192.168.1.20", 6036, 0));
    Store()->AddSearchResult(Found("192.168.1.21", 6036, 0, 9));
    Store()->AddSearchResult(Found("192.168.1.10", 8000, 1));
    Store()->AddSearchResult(Found("192.168.1.30", 8000, 1, 7));
    Answer(0, 2, -1);
    Answer(0, 0, 0);
    Answer(0, 0, 1);
    EXPECT_EQ(Column(1), (QStringList{"192.168.1.10", "192.168.1.21", "192.168.1.30"}));
    EXPECT_EQ(Column(2), (QStringList{"NorvModel", "NorvModel", "OtherModel"}));
    EXPECT_EQ(Column(3), (QStringList{"Device.NVR", "Device.IPC", "Device.DVR"}));
    EXPECT_EQ(Column(4), (QStringList{"MAC-A", "00:11", "00:11"}));
    EXPECT_EQ(Column(5), (QStringList{"6036", "6036", "8000"}));
    EXPECT_EQ(dlg->labnum->text(), "3");
    // The cell keeps the class number beside its text, since the text does not lead back to one
    // class: 2 and 9 both read "Device.IPC".
    EXPECT_EQ(dlg->tableAuto->item(0, 3)->data(Qt::UserRole).toInt(), 4);
    EXPECT_EQ(dlg->tableAuto->item(0, 0)->checkState(), Qt::Unchecked);

    // A failed adapter answer lists nothing; a new search empties table and results.
    m_logic->Clear();
    ASSERT_TRUE(dlg->isEnabled());
    dlg->btnSerch->click();
    EXPECT_EQ(dlg->tableAuto->rowCount(), 0);
    EXPECT_EQ(dlg->labnum->text(), "0");
    KX_SEARCH_DEVICE_INFO probe;
    // A result other than 0 means that no search result is left.
    EXPECT_NE(0, Store()->FirstSearchResult(0, probe));
}

// Classes without a text of their own, here 0, 6 and the negative -3, fall back to the text of
// class 1.
TEST_F(SearchDialog, DeviceClassTexts)
{
    const std::pair<int, const char*> cases[] = {{1, "Device.DVR"}, {2, "Device.IPC"}, {3, "Device.Ombrel"},
                                                 {4, "Device.NVR"}, {5, "Device.HVR"},  {9, "Device.IPC"},
                                                 {0, "Device.DVR"}, {6, "Device.DVR"},  {-3, "Device.DVR"}};
    for (const auto& c : cases)
        EXPECT_EQ(CDeviceSearchDialog::DeviceClassKey(c.first), c.second) << c.first;
}

// The header shows 0 for no ticked row, 1 for some and 2 for all. With two rows, the ticks here
// lead from 0 to 1 to 2 and, after one is removed, back to 1.
TEST_F(SearchDialog, HeaderCheckFollowsTheRows)
{
    LoadStore({});
    CDeviceSearchDialog* dlg = Open();
    EXPECT_EQ(dlg->Header()->CheckState(), 0);
    for (const char* ip : {"192.168.1.2", "192.168.1.3"})
        Store()->AddSearchResult(Found(ip, 80, 0));
    Answer(0, 0, 0);
    Tick(0);
    EXPECT_EQ(dlg->Header()->CheckState(), 1);
    Tick(1);
    EXPECT_EQ(dlg->Header()->CheckState(), 2);
    dlg->tableAuto->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dlg->Header()->CheckState(), 1);
}

// Rows 0, 2 and 3 are ticked, and the log shows them added in the order 5, 4, 2 of their last
// address number. Going from the bottom up, removing a row does not shift those still to be
// handled. The page is created so that the adds reach the real store and its table.
TEST_F(SearchDialog, AddStoresTickedRowsBottomUpWithTheLoginSettings)
{
    LoadStore({});
    MakePage();
    CDeviceSearchDialog* dlg = Open(m_page.get());
    for (const char* ip : {"192.168.1.2", "192.168.1.3", "192.168.1.4", "192.168.1.5"})
        Store()->AddSearchResult(Found(ip, 80, 0, 2, ip));
    Answer(0, 1, -1);
    Answer(0, 0, 0);
    // Nothing ticked: a refusal, no dialog.
    dlg->btnOk->click();
    EXPECT_EQ(told, std::vector<QString>{"Device.Please tick at least one device!"});
    EXPECT_EQ(runs, 0);
    Tick(0);
    Tick(2);
    Tick(3);
    // Not confirmed: nothing.
    answer = 0;
    dlg->btnOk->click();
    EXPECT_EQ(runs, 0);
    answer = 1;
    AcceptLogin(QStringLiteral(" op "), QStringLiteral("pw 1"));
    LogLines();
    dlg->btnOk->click();
    // One login dialog serves all three devices.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Column(1), QStringList{"192.168.1.3"});
    EXPECT_EQ(dlg->labnum->text(), "1");
    EXPECT_EQ(LogLines(), (std::vector<QString>{"Device.Add device,Ip:192.168.1.5", "Device.Add device,Ip:192.168.1.4",
                                                "Device.Add device,Ip:192.168.1.2"}));
    EXPECT_EQ(hints, std::vector<QString>{"Device.These selected devices have been added successfully."});
    EXPECT_EQ(Ui().tableAll->rowCount(), 3);
    CDeviceRecord* d = Store()->FindDeviceByAddress(QStringLiteral("192.168.1.4:80"));
    ASSERT_NE(nullptr, d);
    // The blanks around the name are kept. Trimming it would also change the key under which the
    // password was enciphered.
    EXPECT_STREQ(d->UserName, " op ");
    // Stored enciphered, never as typed.
    EXPECT_STRNE(d->PassWord, "pw 1");
    char plain[64] = {};
    EXPECT_TRUE(DecryptPassword(d->PassWord, plain, d->UserName));
    EXPECT_STREQ(plain, "pw 1");
    EXPECT_EQ(d->DevFac, 0);
    EXPECT_EQ(d->DevType, 2);
    d->Release();
}

TEST_F(SearchDialog, AddSkipsRowsGoneFromTheResultsAndTakesAtMost499)
{
    LoadStore({});
    RecordingAdds rec;
    SetDeviceMainOps(&rec);
    CDeviceSearchDialog* dlg = Open();
    for (int i = 0; i < 600; ++i)
        Store()->AddSearchResult(Found(QStringLiteral("10.%1.%2.1").arg(i / 200).arg(i % 200).toUtf8().constData(), 80, 0));
    Answer(0, 0, 0);
    ASSERT_EQ(dlg->tableAuto->rowCount(), 600);
    const QStringList before = Column(1);
    // The header state and the rows are set by two separate calls, which together leave all 600
    // rows ticked.
    dlg->Header()->setChecked(2);
    dlg->tableAuto->slot_setAllChecked(true);
    AcceptLogin(QStringLiteral("admin"), QString());
    // The limit takes the first 499 ticked rows from the top, numbers 0 to 498, and adds those
    // from the bottom up. So the first add is row 498 and the last is row 0, and 600 - 499 = 101
    // rows remain, starting with the old row 499.
    EXPECT_EQ(dlg->AddCheckedDevices(), 499);
    ASSERT_EQ(rec.added.size(), 499u);
    EXPECT_EQ(rec.added.front(), before[498]);
    EXPECT_EQ(rec.added.back(), before[0]);
    EXPECT_EQ(dlg->tableAuto->rowCount(), 101);
    EXPECT_EQ(Column(1).front(), before[499]);

    // None of the ticked addresses among the results any more: no dialog, no message.
    Store()->ClearSearchResults();
    runs = 0;
    told.clear();
    EXPECT_EQ(dlg->AddCheckedDevices(), 0);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(told.empty());
}

TEST_F(SearchDialog, ModifyOffersOnlyAdapterKinds0And10AndSendsTheNewBlock)
{
    LoadStore({});
    CDeviceSearchDialog* dlg = Open();
    Store()->AddSearchResult(Found("192.168.1.40", 80, 5));
    Store()->AddSearchResult(Found("192.168.1.41", 6036, 0));
    Answer(0, 2, -1);
    Answer(0, 0, 5);
    Answer(0, 0, 0);
    // No row selected.
    dlg->btnModify->click();
    EXPECT_EQ(told, std::vector<QString>{"Device.Please select a device!"});
    // Row 0 came from adapter kind 5, for which the network settings dialog does not open. Row 1,
    // of kind 0, opens it.
    dlg->tableAuto->setCurrentCell(0, 1);
    dlg->btnModify->click();
    EXPECT_EQ(runs, 0);
    onRun = [](QDialog& d) {
        auto& m = static_cast<CDeviceModifyDialog&>(d);
        EXPECT_EQ(m.lineNewIP->text(), "192.168.1.41");
        EXPECT_EQ(m.lineSubMask->text(), "255.255.255.0");
        EXPECT_EQ(m.lineGateWay->text(), "192.168.1.1");
        EXPECT_EQ(m.linePort->text(), "6036");
        m.lineUsername->setText("admin");
        m.linePassword->setText("pw");
        m.lineNewIP->setText("192.168.7.9");
        m.lineSubMask->setText("255.255.0.0");
        m.lineGateWay->setText("192.168.7.1");
        m.btnOk->click();
        return m.result();
    };
    dlg->tableAuto->setCurrentCell(1, 1);
    m_logic->Clear();
    dlg->btnModify->click();
    const auto sent = m_logic->Sent(275);
    ASSERT_EQ(sent.size(), 1u);
    const auto cfg = sent[0].GetRecord<KX_CONFIG_NET_COMMON>(MsgOff::Text1);
    // The login block carries the row and the old address along with the account. The reply brings
    // the block back, and the dialog uses both to find the row to change.
    const auto login = sent[0].GetRecord<LOGININFO>(MsgOff::Text2);
    EXPECT_EQ(cfg.IpAddr, Word(192, 168, 7, 9));
    EXPECT_EQ(cfg.NetMask, Word(255, 255, 0, 0));
    EXPECT_EQ(cfg.Gateway, Word(192, 168, 7, 1));
    EXPECT_EQ(cfg.Port, 6036);
    EXPECT_EQ(cfg.Value88, 77);  // the rest as the device reported it
    EXPECT_EQ(login.Row, 1);
    EXPECT_EQ(login.DevKind, 0);
    EXPECT_STREQ(login.Address, "192.168.1.41");
    EXPECT_EQ(login.Port, 6036);
    EXPECT_STREQ(login.UserName, "admin");
    EXPECT_STREQ(login.PassWord, "pw");

    // The reply acts only where the row still shows the old address.
    LOGININFO stale = login;
    stale.Row = 0;
    emit m_wnd->sig_ChangeOverNetDevInfoResult(0, stale, cfg);
    EXPECT_EQ(Column(1), (QStringList{"192.168.1.40", "192.168.7.9"}).mid(0, 1) + QStringList{"192.168.1.41"});
    told.clear();
    emit m_wnd->sig_ChangeOverNetDevInfoResult(-1, login, cfg);
    EXPECT_EQ(told, std::vector<QString>{"Device.Change device net info error!"});
    EXPECT_EQ(Column(1)[1], "192.168.1.41");
    // A successful reply updates the row and also the search result in the store, which is looked
    // up below under its new address. The failed reply before it left both as they were.
    emit m_wnd->sig_ChangeOverNetDevInfoResult(0, login, cfg);
    EXPECT_EQ(Column(1)[1], "192.168.7.9");
    KX_SEARCH_DEVICE_INFO moved;
    std::memset(&moved, 0, sizeof moved);
    std::strcpy(moved.IpAddr, "192.168.7.9");
    ASSERT_EQ(0, Store()->FindSearchResultByAddress(moved));
    EXPECT_EQ(moved.NetCommon.Gateway, Word(192, 168, 7, 1));
    EXPECT_EQ(hints.size(), 2u);
}

// Closing must delete the dialog through a deferred event, so that event type is sent by name,
// since ordinary event processing may leave it waiting. The loop ends as soon as m_dlg turns null
// and gives up after 200 rounds.
TEST_F(SearchDialog, ClosingTheDialogDeletesIt)
{
    LoadStore({});
    MakePage();
    CDeviceSearchDialog* dlg = Open(m_page.get());
    dlg->show();
    // Ends the opening search, as btnRefresh would ignore the click while the dialog is disabled.
    Answer(0, 0, -1);
    dlg->btnRefresh->click();
    dlg->btnCancel->click();
    for (int i = 0; i < 200 && m_dlg; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_dlg.isNull());
    // Refresh posted its request from the worker.
    EXPECT_EQ(m_logic->Sent(279).size(), 2u);
}

using ModifyDialog = lanfix::LanTest;

// Checking stops at the first wrong field, so just one hint appears: with both address and port
// empty, only labHintIP is shown. An address needs exactly four parts from 0 to 255, which rules
// out 300, -1, three parts and five. Ports 0 and 70000 are refused.
TEST_F(ModifyDialog, FieldsMustBeFourNumbersAndAPort)
{
    const struct
    {
        const char *ip, *mask, *gw, *port;
        const char* hint;  // object name of the shown hint, empty when accepted
    } cases[] = {
        {"10.0.0.5", "255.255.255.0", "10.0.0.1", "8000", ""},
        {"192.168.1.300", "255.255.255.0", "10.0.0.1", "80", "labHintIP"},
        {"192.168.1", "255.255.255.0", "10.0.0.1", "80", "labHintIP"},
        {"a.b.c.d", "255.255.255.0", "10.0.0.1", "80", "labHintIP"},
        {"10.0.0.5", "255.255.255.0", "10.0.0.1", "0", "labHintPort"},
        {"10.0.0.5", "255.255.255.0", "10.0.0.1", "70000", "labHintPort"},
        {"10.0.0.5", "", "10.0.0.1", "80", "labHintMask"},
        {"", "255.255.255.0", "10.0.0.1", "", "labHintIP"},
        {"10.0.0.5", "255.255.255.0", "", "80", "labHintGateWay"},
        {"10.0.0.5", "255.255.255.0", "10.0.0.1.1", "80", "labHintGateWay"},
        {"10.0.0.5", "255.255.-1.0", "10.0.0.1", "80", "labHintMask"},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so that a hint or result from the case before cannot carry
        // over.
        CDeviceModifyDialog dlg;
        dlg.SetSearchInfo(Found("192.168.1.2", 80, 0));
        dlg.lineNewIP->setText(c.ip);
        dlg.lineSubMask->setText(c.mask);
        dlg.lineGateWay->setText(c.gw);
        dlg.linePort->setText(c.port);
        dlg.btnOk->click();
        QStringList shown;
        // The dialog is not shown on screen, so isVisible() would be false for all labels.
        // isHidden() tells whether the label itself was hidden.
        for (QLabel* l : {dlg.labHintIP, dlg.labHintMask, dlg.labHintGateWay, dlg.labHintPort, dlg.labHintUsername})
            if (!l->isHidden())
                shown << l->objectName();
        if (c.hint[0] == 0) {
            EXPECT_EQ(dlg.result(), 1) << c.ip;
            EXPECT_TRUE(shown.isEmpty()) << c.ip;
            EXPECT_STREQ(dlg.NetConfigure().IpAddr, c.ip);
            EXPECT_EQ(dlg.NetConfigure().Port, std::atoi(c.port));
            EXPECT_EQ(dlg.NetCommon().IpAddr, Word(10, 0, 0, 5));
        } else {
            EXPECT_EQ(dlg.result(), 0) << c.ip << " " << c.port;
            EXPECT_EQ(shown, QStringList{c.hint}) << c.ip << " " << c.port;
            // Nothing of the reported block changed.
            EXPECT_EQ(dlg.NetCommon().IpAddr, 0u) << c.ip;
        }
    }
}

TEST_F(ModifyDialog, AutoFillStartsTheLoginFields)
{
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    s.m_strDevUserName = "deflt";
    s.m_strDevPassword = "dpw";
    // The settings are one object for the whole process. They are set before the dialog is built,
    // because its constructor fills the fields, and the switch is turned off again at the end for
    // the tests that follow.
    for (bool autoFill : {false, true}) {
        s.m_bAutoFill = autoFill;
        CDeviceModifyDialog dlg;
        EXPECT_EQ(dlg.lineUsername->text(), autoFill ? "deflt" : "");
        EXPECT_EQ(dlg.linePassword->text(), autoFill ? "dpw" : "");
    }
    s.m_bAutoFill = false;
}

using LoginDialog = lanfix::LanTest;

// With automatic filling, classes 2 and 9 get the IPC password and the others tried here get the
// general one. The mode row disappears only when filling is on and the class is not one of those
// two: class 4 without filling still shows it.
TEST_F(LoginDialog, AutoFillChoosesDefaultsAndTheModeRowByClass)
{
    LoadStore({});
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    s.m_strDevUserName = "admin";
    s.m_strDevPassword = "dvrpw";
    s.m_strIpcPassword = "ipcpw";
    const struct
    {
        bool autoFill;
        int devType;
        const char* password;
        bool modeShown;
    } cases[] = {{false, 2, "", true}, {false, 4, "", true}, {true, 2, "ipcpw", true},
                 {true, 9, "ipcpw", true}, {true, 1, "dvrpw", false}, {true, 0, "dvrpw", false}};
    for (const auto& c : cases) {
        s.m_bAutoFill = c.autoFill;
        CDeviceLogindialog dlg(nullptr, c.devType);
        EXPECT_EQ(dlg.lineUserName->text(), c.autoFill ? "admin" : "") << c.devType;
        EXPECT_EQ(dlg.linePassword->text(), c.password) << c.devType;
        EXPECT_EQ(!dlg.cmbMode->isHidden(), c.modeShown) << c.autoFill << c.devType;
        EXPECT_EQ(dlg.cmbMode->currentData().toInt(), 0);
        // The mode is the value stored with the entry, not its position: the second entry means 2.
        EXPECT_EQ(dlg.cmbMode->itemData(1).toInt(), 2);
    }
    s.m_bAutoFill = false;
}

// Only a completely empty name is refused; two blanks pass and are returned unchanged. The group
// chosen before the refused click is still in force when the second click is accepted.
TEST_F(LoginDialog, AnEmptyUserNameKeepsTheDialogOpen)
{
    LoadStore({});
    CDeviceLogindialog dlg(nullptr, 2);
    // Searches for a part of the text, so the entry is found even if the list shows more than the
    // bare group name.
    dlg.cmbGroup->setCurrentIndex(dlg.cmbGroup->findText(QStringLiteral("Area"), Qt::MatchContains));
    dlg.btnOk->click();
    EXPECT_FALSE(dlg.labHintUserName->isHidden());
    EXPECT_EQ(dlg.result(), 0);
    dlg.lineUserName->setText("  ");
    dlg.cmbMode->setCurrentIndex(1);
    dlg.btnOk->click();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.UserName(), "  ");
    EXPECT_EQ(dlg.NetMode(), 2);
    EXPECT_EQ(dlg.GroupId(), 5);
}

}  // namespace
