// The add and edit dialog: methods by model kind and settings, the order of its checks, what a
// save stores (enciphered password, kept spaces, kept stored fields), log lines and cloud requests.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DevicePageFixture.h"
#include "../../support/FullDisk.h"
#include "pages/devices/DeviceOps.h"
#include "core/InitLanguage.h"
#include "pages/devices/LanDialogHooks.h"

using namespace devpage;

namespace {

// Records what the dialog hands over for saving and answers with a chosen result, so a test can
// examine the record without changing the store. It takes effect only after SetDeviceMainOps, and
// tests that skip that call work on the real store.
class AddDialogOps : public IDeviceMainOps
{
public:
    int AddDevice(CDeviceRecord r) override
    {
        added.push_back(r);
        return result;
    }
    int UpdateDevice(CDeviceRecord r) override
    {
        updated.push_back(r);
        return result;
    }
    int DelDevice(CDeviceRecord) override { return -1; }
    void ShowRemoteConfigure(CDeviceRecord*) override {}
    std::vector<CDeviceRecord> added, updated;
    // Returned for adds and updates alike: 0 accepts the record, and the refusal test sets -1.
    int result = 0;
};

// Collects the data values in list order, so a comparison checks the order of the methods as well
// as which ones are offered.
std::vector<int> Methods(const QComboBox* c)
{
    std::vector<int> out;
    for (int i = 0; i < c->count(); ++i)
        out.push_back(c->itemData(i).toInt());
    return out;
}

void Select(QComboBox* c, int data)
{
    // Picks by data value, not by position. The validity test is needed because an entry without
    // data converts to 0 and would pass for method 0. When nothing matches, the selection stays as
    // it was.
    for (int i = 0; i < c->count(); ++i)
        if (c->itemData(i).isValid() && c->itemData(i).toInt() == data)
            c->setCurrentIndex(i);
}

QString Plain(const CDeviceRecord& r)
{
    char plain[128] = {};
    // Deciphering takes the user name along with the stored password, so a record is readable only
    // if the two belong together. The marker text makes a failure distinct from an empty password.
    if (!DecryptPassword(r.PassWord, plain, r.UserName))
        return QStringLiteral("<undecipherable>");
    return QString::fromUtf8(plain);
}

QStringList LoggedTexts()
{
    QStringList out;
    Inner_Msg_t m;
    // Drains the mailbox, dropping messages of other kinds on the way. A second call therefore
    // returns only what was logged since the first.
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&m) == 0)
        if (m.command == 5 && m.Word(20) == 10)
            out << QString::fromUtf8(reinterpret_cast<const char*>(m.Bytes() + 64));
    return out;
}

// Fixture for the dialog tests. A test prepares settings and store, opens a dialog with NewDialog,
// fills its fields and clicks; the outcome is read from m_ops, the store, the log or the noted
// messages.
class AddDialog : public DevicePageTest
{
protected:
    void TearDown() override
    {
        // The operations object and the hooks refer to members of this fixture, so they are taken
        // out before it is destroyed.
        SetDeviceMainOps(nullptr);
        lanui::SetTellHook(nullptr);
        lanui::SetHintHook(nullptr);
        DevicePageTest::TearDown();
    }
    // Notes the message boxes and sliding hints the dialog shows.
    void RecordMessages()
    {
        // Boxes and hints go to separate lists, because a failed save must appear in a box while a
        // success appears as a hint. The 1 is the answer given to every box.
        lanui::SetTellHook([this](QWidget*, const QString& text, bool) {
            m_told << text;
            return 1;
        });
        lanui::SetHintHook([this](QWidget*, const QString& text) { m_hinted << text; });
    }
    bool DataXmlHolds(const char* text) const
    {
        QFile f(DataFile());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
    }
    QStringList m_told, m_hinted;
    // Without a record the dialog opens for adding, with one for editing. Callers release their
    // record right after this returns, so the dialog must not depend on their reference.
    std::unique_ptr<CDeviceAddDialog> NewDialog(CDeviceRecord* device = nullptr)
    {
        auto dlg = std::make_unique<CDeviceAddDialog>(nullptr);
        dlg->Init(0, device);
        return dlg;
    }
    // Sets only the text fields; method, type and model keep their selection. The default port and
    // password let a test name just the values it is about.
    void Fill(CDeviceAddDialog& d, const QString& name, const QString& address, const QString& user,
              const QString& port = "6036", const QString& password = "123456")
    {
        d.lineDeviceName->setText(name);
        d.lineIPDomain->setText(address);
        d.lineUserName->setText(user);
        d.linePort->setText(port);
        d.linePassword->setText(password);
    }
    // The one visible hint and its text; empty when none shows.
    static std::pair<QString, QString> VisibleHint(const CDeviceAddDialog& d)
    {
        // Asks isHidden rather than isVisible, since a child of a dialog that was never shown is
        // not visible even when its hint has been switched on.
        for (QLabel* l : {d.labHintDName, d.labHintIPName, d.labHintPort, d.labHintUName})
            if (!l->isHidden())
                return {l->objectName(), l->text()};
        return {};
    }
    AddDialogOps m_ops;
};

// The method list depends on four inputs, changed row by row. Mask 0xF offers 3, 5, 7 and 8
// besides 0 and 1, and the two disable flags together take away 3 and 5. The Danale login adds 9
// for model kind 0 but not for kind 1.
TEST_F(AddDialog, MethodsFollowModelKindCloudMaskDisableFlagsAndTheDanaleLogin)
{
    LoadStore({});
    struct Case
    {
        int kind, p2p;
        bool ltOff, hsOff, danale;
        std::vector<int> methods;
    };
    const Case cases[] = {
        {0, 0x0, false, false, false, {0, 1}},
        {0, 0xF, false, false, false, {0, 1, 3, 5, 7, 8}},
        {0, 0xF, true, true, false, {0, 1, 7, 8}},
        {0, 0x1, false, false, true, {0, 1, 3, 9}},
        {1, 0xF, false, false, true, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        // Settings and login state are set before the dialog is built, so that it sees them when
        // it fills its lists.
        CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        s.m_nP2P = c.p2p;
        s.m_bDisableLtCloud = c.ltOff;
        s.m_bDisableHsCloud = c.hsOff;
        CAppContext::GetInstance()->m_UiState.m_byCloudLoginDone = c.danale ? 1 : 0;
        auto d = NewDialog();
        d->show();
        // Going to kind 1 first makes the step to kind 0 a real change, since a combo box reports
        // nothing when the same entry is chosen again.
        Select(d->cmbModel, 1);
        Select(d->cmbModel, c.kind);
        EXPECT_EQ(Methods(d->cmbMethod), c.methods) << c.kind << " " << c.p2p;
        if (c.kind == 1)
            EXPECT_EQ(d->cmbMethod->itemText(2), "Could");
        // A cloud method hides the port and names the address a cloud id.
        Select(d->cmbMethod, 3);
        // Select does nothing if method 3 is not offered, as with mask 0, so the cloud checks run
        // only when the choice took hold.
        if (d->cmbMethod->currentData().toInt() == 3) {
            EXPECT_FALSE(d->linePort->isVisible());
            EXPECT_EQ(d->labIPDomain->text(), "Device.Cloud ID:");
        }
        Select(d->cmbMethod, 0);
        EXPECT_TRUE(d->linePort->isVisible());
        EXPECT_EQ(d->labIPDomain->text(), "Device.IP/Domain Name:");
    }
}

TEST_F(AddDialog, ChecksRunInOrderAndRefuseOverLongInputWithItsFieldsHint)
{
    CAppContext::GetInstance()->m_Settings.m_nP2P = 0x1;
    LoadStore({});
    SetDeviceMainOps(&m_ops);
    // Each text is one character over what is accepted. The last case uses a name of 63 characters
    // and is saved.
    const QString n64(64, 'n'), u64(64, 'u'), a256(256, 'a');
    struct Case
    {
        QString name, address, user, port, password;
        int method;
        const char* hint;   // object name of the visible hint, empty when the save went through
        const char* text;
    };
    // Each row gets past the checks of the earlier ones or shows which of two faults is named
    // first. The row with a blank address also lacks a port, yet the address is reported. With
    // user "admin", a password of 91 characters is refused and one of 90 is accepted. Method 3
    // needs no port.
    const Case cases[] = {
        {"", "", "", "", "", 0, "labHintDName", "Device.Place input a Device Name."},
        {"n", "", "", "", "", 0, "labHintIPName", "Device.IP/Domain Name or Cloud ID can not be to empty!"},
        {"n", "1.2.3.4", "", "", "", 0, "labHintUName", "Device.Place input a User Name."},
        {"n", "   ", "u", "", "", 0, "labHintIPName", "Device.DomainName or Ip address error"},
        {"n", "1.2.3.4", "u", "", "", 0, "labHintPort", "Device.Device port can not be to empty!"},
        {n64, "1.2.3.4", "u", "1", "", 0, "labHintDName", "Device.The device name is too long."},
        {"n", a256, "u", "1", "", 0, "labHintIPName", "Device.DomainName or Ip address error"},
        {"n", a256, "u", "", "", 3, "labHintIPName", "Device.The address is too long."},
        {"n", "1.2.3.4", u64, "1", "", 0, "labHintUName", "Device.The user name is too long."},
        {"n", "1.2.3.4", "admin", "1", QString(91, 'p'), 0, "labHintUName", "Device.The user name and password are too long."},
        {"n", "CLOUD-1", "u", "", "", 3, "", ""},
        {QString(63, 'n'), "1.2.3.4", "admin", "1", QString(90, 'p'), 0, "", ""},
    };
    for (const Case& c : cases) {
        // Cleared at the start of each round, not the end, so the record of the last row is still
        // there for the checks after the loop.
        m_ops.added.clear();
        auto d = NewDialog();
        Select(d->cmbMethod, c.method);
        Fill(*d, c.name, c.address, c.user, c.port, c.password);
        d->btnadd->click();
        const auto hint = VisibleHint(*d);
        EXPECT_EQ(hint.first, QLatin1String(c.hint)) << c.name.left(8).toStdString() << " " << c.hint;
        EXPECT_EQ(hint.second, QLatin1String(c.text)) << c.hint;
        EXPECT_EQ(m_ops.added.size(), c.hint[0] ? 0u : 1u) << c.hint;
    }
    ASSERT_EQ(m_ops.added.size(), 1u);
    EXPECT_EQ(Plain(m_ops.added[0]), QString(90, 'p'));
}

// No recording operations are installed, so the save goes through to the store and its file. Runs
// of blanks in the name shrink to one and the outer ones vanish, while the two blanks in the
// password stay.
TEST_F(AddDialog, BlanksInThePasswordSurviveAndDataXmlHoldsOnlyItsStoredForm)
{
    LoadStore({});
    auto d = NewDialog();
    Fill(*d, "  Gate   camera ", " 10.9.9.9 ", " admin ", " 6036 ", "a  b");
    d->btnadd->click();
    CDeviceRecord* stored = Store()->FindDeviceById(Store()->GetDeviceIdByAddress("10.9.9.9:6036"));
    if (!stored) {
        // Address index keyed differently: find by walking.
        for (CDeviceRecord* r = Store()->FirstDevice(); r; r = Store()->NextDevice()) {
            // Keeps the reference of the first match and gives back that of every other device, so
            // just one Release is owed afterwards.
            if (!stored && QString::fromStdString(r->AdressText()) == "10.9.9.9")
                stored = r;
            else
                r->Release();
        }
    }
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->DevName, "Gate camera");
    EXPECT_STREQ(stored->UserName, "admin");
    EXPECT_EQ(stored->Port, 6036);
    EXPECT_EQ(Plain(*stored), "a  b");
    // A copy of the stored form, taken while the record is still held, for the comparison with the
    // file.
    const QByteArray form(stored->PassWord);
    stored->Release();
    // data.xml is written by the store's own saving thread, soon after the add.
    QByteArray xml;
    EXPECT_TRUE(bridgetest::PumpUntil(
        [&] {
            QFile f(DataFile());
            xml = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            return xml.contains("10.9.9.9");
        },
        20000));
    EXPECT_FALSE(xml.contains("a  b"));
    // Looks for the password with its two blanks reduced to one at the end of an attribute, which
    // the search before it would miss.
    EXPECT_FALSE(xml.contains("a b\""));
    EXPECT_TRUE(xml.contains("PassWord=\"" + form + "\""));
    EXPECT_EQ(LoggedTexts(), QStringList({"Device.Add device,Ip:10.9.9.9"}));
}

TEST_F(AddDialog, EditKeepsStoredFieldsThePasswordAndReciphersItForARenamedUser)
{
    LoadStore({{1, "Door", "10.0.0.1", 0, 0, 9, 5, 6036, "", 7, "admin", "secret"}});
    CDeviceRecord* dev = Store()->FindDeviceById(1);
    ASSERT_NE(dev, nullptr);
    // The dialog opens on a record of type 9, which the list lacks, so the selection is -1. Saving
    // must then keep the stored 9 instead of reading a type from the empty selection.
    auto d = NewDialog(dev);
    dev->Release();
    EXPECT_FALSE(d->IsAddMode());
    EXPECT_TRUE(d->btnSaveContinue->isHidden());
    EXPECT_EQ(d->btnadd->text(), "Device.Save");
    EXPECT_TRUE(d->linePassword->text().isEmpty());   // never shown
    EXPECT_FALSE(d->cmbType->isEnabled());
    EXPECT_FALSE(d->lineIPDomain->isEnabled());
    EXPECT_EQ(d->cmbType->currentIndex(), -1);        // class 9 is not in the list
    EXPECT_EQ(d->cmbGroup->currentText(), "Area");
    d->lineDeviceName->setText("Back door");
    // The password field stays empty, which means keep the old one. Since the cipher depends on
    // the user name, the password has to be enciphered again for "root"; Plain would not give
    // "secret" otherwise.
    d->lineUserName->setText("root");
    d->btnadd->click();

    CDeviceRecord* after = Store()->FindDeviceById(1);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->DevName, "Back door");
    EXPECT_STREQ(after->UserName, "root");
    EXPECT_EQ(after->DevType, 9);
    EXPECT_EQ(after->DevFac, 7);
    EXPECT_EQ(after->OrgID, 5);
    EXPECT_EQ(Plain(*after), "secret");
    after->Release();
    EXPECT_EQ(LoggedTexts(), QStringList({"Device.Edit device,Ip:10.0.0.1"}));

    // A typed password replaces the kept one.
    after = Store()->FindDeviceById(1);
    // Opened from the record just saved, so this edit starts with user "root" and its new cipher.
    auto again = NewDialog(after);
    after->Release();
    again->linePassword->setText("new one");
    again->btnadd->click();
    after = Store()->FindDeviceById(1);
    EXPECT_EQ(Plain(*after), "new one");
    after->Release();
}

TEST_F(AddDialog, StoreRefusalsShowTheNameHint)
{
    LoadStore({});
    SetDeviceMainOps(&m_ops);
    // The dialog learns of the clash only from this result. It must answer with a hint and log
    // nothing, since no device was added.
    m_ops.result = -1;
    auto d = NewDialog();
    Fill(*d, "n", "1.2.3.4", "u");
    d->btnadd->click();
    EXPECT_EQ(VisibleHint(*d).second, "Device.The device name or the devIp or the devmac has already exist!");
    EXPECT_TRUE(LoggedTexts().isEmpty());
}

TEST_F(AddDialog, DanaleDevicesGoToTheAccountNotTheStore)
{
    LoadStore({{4, "Cloud cam", "DANA-4", 9}});
    SetDeviceMainOps(&m_ops);
    // Method 9 is offered only after a Danale login, so this has to come before the dialog is
    // built.
    CAppContext::GetInstance()->m_UiState.m_byCloudLoginDone = 1;
    auto d = NewDialog();
    Select(d->cmbMethod, 9);
    Fill(*d, "New cam", "DANA-9", "u", "");
    d->btnadd->click();
    // An add goes out as command 212 and an edit as 214, both with the cloud id at byte 64 and the
    // name at 320. The record lists stay empty because neither request takes the store's path.
    auto sent = m_logic->Sent(212);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0].Text(64), "DANA-9");
    EXPECT_STREQ(sent[0].Text(320), "New cam");
    EXPECT_TRUE(m_ops.added.empty());

    CDeviceRecord* dev = Store()->FindDeviceById(4);
    auto edit = NewDialog(dev);
    dev->Release();
    edit->lineDeviceName->setText("Renamed");
    edit->btnadd->click();
    sent = m_logic->Sent(214);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0].Text(64), "DANA-4");
    EXPECT_STREQ(sent[0].Text(320), "Renamed");
    EXPECT_TRUE(m_ops.updated.empty());
}

TEST_F(AddDialog, TheAddedTextWaitsForDataXmlAndAFullDiskIsTold)
{
    LoadStore({});
    RecordMessages();
    const QString added = TranslateText("Device.These selected devices have been added successfully.");
    auto d = NewDialog();
    {
        // The disk is full just inside this block. Checking that it took effect keeps the test
        // from passing without a failed write.
        FullDisk disk;
        ASSERT_TRUE(disk.Active());
        Fill(*d, "Gate", "10.9.9.9", "admin");
        d->btnSaveContinue->click();
    }
    ASSERT_EQ(m_told.size(), 1) << "told once, in the message box";
    EXPECT_EQ(m_told.first().section('\n', 0, 0), TranslateText("Device.The device was added but is not saved yet."));
    EXPECT_TRUE(m_told.first().section('\n', 1).contains("data.xml")) << m_told.first().toStdString();
    EXPECT_TRUE(m_hinted.isEmpty()) << "no word of success";
    // The dialog has already told of this failure, so it must no longer be waiting to be reported
    // elsewhere.
    EXPECT_FALSE(Store()->TakeUnreportedSaveFailure(nullptr)) << "the main window does not tell it again";
    // The device stays stored, and the store's saver writes it once there is room.
    EXPECT_TRUE(bridgetest::PumpUntil([&] { return DataXmlHolds("10.9.9.9"); }, 20000));

    Fill(*d, "Door", "10.9.9.10", "admin");
    d->btnadd->click();
    EXPECT_EQ(m_hinted, QStringList{added});
    // Checked without pumping, unlike the wait above: when the success hint has been given, the
    // device must already be in the file.
    EXPECT_TRUE(DataXmlHolds("10.9.9.10")) << "saved before it is said";
    EXPECT_EQ(m_told.size(), 1);
}

TEST_F(AddDialog, AnEditThatCannotBeSavedChangesNothingAndSaysWhy)
{
    LoadStore({{1, "Door", "10.0.0.1"}});
    RecordMessages();
    CDeviceRecord* dev = Store()->FindDeviceById(1);
    ASSERT_NE(dev, nullptr);
    auto d = NewDialog(dev);
    dev->Release();
    // Shown so that the later visibility check can tell an edit left open from one that was
    // closed.
    d->show();
    d->lineDeviceName->setText("Back door");
    {
        FullDisk disk;
        ASSERT_TRUE(disk.Active());
        d->btnadd->click();
    }
    ASSERT_EQ(m_told.size(), 1);
    EXPECT_EQ(m_told.first().section('\n', 0, 0), TranslateText("Device.The change could not be saved."));
    EXPECT_TRUE(m_told.first().section('\n', 1).contains("data.xml")) << m_told.first().toStdString();
    EXPECT_TRUE(VisibleHint(*d).first.isEmpty()) << "not a name clash";
    EXPECT_TRUE(d->isVisible()) << "the edit stays open";
    // Fetched again from the store to see that the failed edit left the old name in memory too,
    // not just in the file.
    dev = Store()->FindDeviceById(1);
    ASSERT_NE(dev, nullptr);
    EXPECT_STREQ(dev->DevName, "Door");
    dev->Release();
    EXPECT_TRUE(LoggedTexts().isEmpty());
}

TEST_F(AddDialog, SaveAndContinueResetsToTheDeviceSettings)
{
    // The three defaults are unlike the values typed below, so the reset fields can only match if
    // they were filled from the settings.
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    s.m_strDevPort = "37777";
    s.m_strDevUserName = "operator";
    s.m_strDevPassword = "pw";
    LoadStore({});
    SetDeviceMainOps(&m_ops);
    auto d = NewDialog();
    Select(d->cmbType, 2);
    Fill(*d, "one", "1.2.3.4", "u");
    d->btnSaveContinue->click();
    ASSERT_EQ(m_ops.added.size(), 1u);
    EXPECT_EQ(m_ops.added[0].DevType, 2);
    EXPECT_EQ(m_ops.added[0].ID, 0);
    EXPECT_TRUE(d->lineDeviceName->text().isEmpty());
    EXPECT_TRUE(d->lineIPDomain->text().isEmpty());
    EXPECT_EQ(d->linePort->text(), "37777");
    EXPECT_EQ(d->lineUserName->text(), "operator");
    EXPECT_EQ(d->linePassword->text(), "pw");
    // The type is the one choice checked here that survives the reset, so several devices of one
    // type can be entered in a row.
    EXPECT_EQ(d->cmbType->currentData().toInt(), 2);
}

}  // namespace
