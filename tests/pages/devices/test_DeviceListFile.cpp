// The device list file: the exported document, import into an empty store, numbers and
// passwords of hand-written files, and bad files that must leave the store as it was.

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <tinyxml2.h>

#include "LanFixture.h"
#include "core/PasswordCipher.h"
#include "pages/devices/DeviceListDialogs.h"
#include "pages/devices/DeviceListFile.h"
#include "widgets/LineEdits.h"

using namespace devpage;

namespace {

// Runs the device list export and import through RunDeviceExport and RunDeviceImport, with onRun
// filling in each dialog in place of a person, then compares the written file, the stored records,
// the messages in told and the operator log. Import and Export prepare and run a dialog, while
// Stored and Password turn the store's content into plain values to compare. The tests of single
// elements and of numbers leave the dialogs out and call devicelist::Read and ReadNumber directly.
// Messages pile up in told during a test, so it is cleared before a later step whose messages are
// compared.
class DeviceListFile : public lanfix::LanTest
{
protected:
    // Only joins the texts and checks nothing, so a name such as "no/such/folder/out.xml" gives a
    // path whose folder does not exist.
    QString PathOf(const char* name) const { return m_dir.path() + "/" + name; }
    // WriteOnly truncates, so writing the same name again replaces the old content. The ASSERT
    // needs a void function and leaves only this helper when it fails; the calling test goes on.
    void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives the same empty array as a file of zero length, so a
    // comparison with empty bytes does not prove that the file exists.
    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs the import of the Local tab with the given file.
    int Import(const QString& path)
    {
        // The path is captured by value because onRun is a fixture member and outlives this call.
        // The return value 1 stands for an accepted dialog; 0, as used further down, stands for a
        // cancelled one.
        onRun = [path](QDialog& d) {
            auto& dlg = static_cast<CDeviceImport&>(d);
            dlg.tabDeviceImport->setCurrentIndex(0);
            dlg.lineLocalPath->setText(path);
            return 1;
        };
        return RunDeviceImport(nullptr);
    }
    bool Export(const QString& path)
    {
        onRun = [path](QDialog& d) {
            static_cast<CDeviceExport&>(d).lineLocalPath->setText(path);
            return 1;
        };
        return RunDeviceExport(nullptr);
    }
    // The user name is the key of the cipher, so the record's own UserName has to be passed. An
    // empty field means no password and is not deciphered. EXPECT is used because ASSERT cannot
    // return from a function with a result.
    static QString Password(const CDeviceRecord& r)
    {
        if (!r.PassWord[0])
            return QString();
        char plain[128] = {};
        EXPECT_TRUE(DecryptPassword(r.PassWord, plain, r.UserName));
        return QString::fromUtf8(plain);
    }
    // Walks the store's own cursor, FirstDevice and then NextDevice, and copies each record before
    // giving its reference back with Release. The copies stay usable after the store is loaded
    // anew.
    static std::vector<CDeviceRecord> Stored()
    {
        std::vector<CDeviceRecord> out;
        CConfigStore* s = Store();
        for (CDeviceRecord* d = s->FirstDevice(); d; d = s->NextDevice()) {
            out.push_back(*d);
            d->Release();
        }
        return out;
    }
};

TEST_F(DeviceListFile, ExportWritesEveryDeviceInStoreOrderWithTheFileForm)
{
    LoadStore({{3, "Gate & yard", "10.0.0.3", 0, 0, 2, 5, 8000, "AA:BB", 1, "admin", "pw1"},
               {7, "Cloudy", "DANA01", 9, 0, 1, 0, -1, "", 0, "u", ""}});
    CDeviceRecord* cloudy = Store()->FindDeviceById(7);
    ASSERT_NE(nullptr, cloudy);
    // The mode is set on the stored record itself, and the expected text below shows it as
    // NetMode="2". The reference from FindDeviceById must be released afterwards.
    cloudy->NetMode = 2;
    cloudy->Release();
    const QString path = PathOf("out.xml");
    ASSERT_TRUE(Export(path));
    EXPECT_EQ(told, std::vector<QString>{"Device.Successfully exported device config filr!"});

    char pw1[256] = {}, empty[256] = {};
    // The comparison relies on the cipher giving the same text for the same password and user
    // name. An empty password is also enciphered in the file, so szPassWord is not simply left
    // empty.
    ASSERT_TRUE(EncryptPassword("pw1", pw1, "admin"));
    ASSERT_TRUE(EncryptPassword("", empty, "u"));
    // Compared byte for byte, so attribute order, the indent of four blanks and the last line
    // break are all part of the form. The ampersand is escaped, and the port -1 appears as its
    // unsigned 32-bit value: 4294967296 - 1 = 4294967295.
    const QByteArray expected = QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceList>\n")
        + "    <Device Model=\"0\" devcFac=\"1\" devcType=\"2\" szMac=\"AA:BB\" szDevName=\"Gate &amp; yard\" "
          "szDevIP=\"10.0.0.3\" dwPort=\"8000\" szUserName=\"admin\" szPassWord=\"" + QByteArray(pw1) + "\" NetMode=\"0\"/>\n"
        + "    <Device Model=\"9\" devcFac=\"0\" devcType=\"1\" szMac=\"\" szDevName=\"Cloudy\" szDevIP=\"DANA01\" "
          "dwPort=\"4294967295\" szUserName=\"u\" szPassWord=\"" + QByteArray(empty) + "\" NetMode=\"2\"/>\n</DeviceList>\n";
    EXPECT_EQ(ReadFile(path), expected);
    // Upper-case hexadecimal, whole cipher blocks.
    EXPECT_EQ(QByteArray(pw1).toUpper(), QByteArray(pw1));
    EXPECT_EQ(std::strlen(pw1) % 16, 0u);
}

// The file is parsed instead of compared as bytes, so both ways of writing an empty DeviceList
// element would pass.
TEST_F(DeviceListFile, ExportWithNoDevicesWritesAnEmptyList)
{
    LoadStore({});
    const QString path = PathOf("none.xml");
    ASSERT_TRUE(Export(path));
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(tinyxml2::XML_SUCCESS, doc.LoadFile(path.toUtf8().constData()));
    ASSERT_NE(nullptr, doc.FirstChildElement("DeviceList"));
    EXPECT_EQ(nullptr, doc.FirstChildElement("DeviceList")->FirstChildElement());
}

// An empty path and a missing folder must both return false and show the failure text. A cancelled
// dialog returns false as well, but without a message.
TEST_F(DeviceListFile, ExportToAnUnwritablePathReportsAFailure)
{
    LoadStore({{1, "Cam", "10.0.0.1"}});
    for (const QString& path : {QString(), PathOf("no/such/folder/out.xml")}) {
        told.clear();
        EXPECT_FALSE(Export(path)) << path.toStdString();
        EXPECT_EQ(told, std::vector<QString>{"Device.Failed to export device config file!"});
    }
    told.clear();
    onRun = [](QDialog&) { return 0; };
    EXPECT_FALSE(RunDeviceExport(nullptr));
    EXPECT_TRUE(told.empty());
}

TEST_F(DeviceListFile, ExportedListRecreatesTheDevicesInAnEmptyStoreAndNotTwice)
{
    LoadStore({{3, "Gate", "10.0.0.3", 0, 0, 2, 5, 8000, "AA:BB", 1, "admin", "pw1"},
               {4, "Yard", "10.0.0.4", 1, 0, 4, 0, 37777, "", 0, "op", "s3cret!"}});
    const QString path = PathOf("list.xml");
    ASSERT_TRUE(Export(path));
    // Taken before the store is emptied, since the next LoadStore replaces the devices that the
    // import is compared with.
    const std::vector<CDeviceRecord> before = Stored();

    LoadStore({});
    MakePage();
    told.clear();
    // Called only to drop the lines logged so far; the exact comparison below would otherwise
    // include them.
    LogLines();
    EXPECT_EQ(2, Import(path));
    EXPECT_EQ(told, std::vector<QString>{"Device.Successfully to import device config filr!"});
    // Both lines read CloudID although the first device has bIp 0, for which SaveLogText would
    // give "Ip:". The import thus has a log text of its own, independent of the method.
    EXPECT_EQ(LogLines(), (std::vector<QString>{"Device.Add device,CloudID:10.0.0.3", "Device.Add device,CloudID:10.0.0.4"}));
    const std::vector<CDeviceRecord> after = Stored();
    ASSERT_EQ(after.size(), 2u);
    // Comparing by index also checks that the import stores the devices in file order.
    for (size_t i = 0; i < 2; ++i) {
        const CDeviceRecord& a = after[i];
        const CDeviceRecord& b = before[i];
        EXPECT_STREQ(a.DevName, b.DevName);
        EXPECT_EQ(a.AdressText(), b.AdressText());
        EXPECT_EQ(a.Port, b.Port);
        EXPECT_STREQ(a.MAC, b.MAC);
        EXPECT_STREQ(a.UserName, b.UserName);
        EXPECT_EQ(Password(a), Password(b));
        EXPECT_EQ(a.bIp, b.bIp);
        EXPECT_EQ(a.DevFac, b.DevFac);
        EXPECT_EQ(a.DevType, b.DevType);
        EXPECT_EQ(a.NetMode, b.NetMode);
        // The group is not among the exported attributes, so an imported device starts in group 0
        // whatever it had before.
        EXPECT_EQ(a.OrgID, 0);
    }
    EXPECT_EQ(Ui().tableAll->rowCount(), 2);

    // The same file again: every device is stored already.
    told.clear();
    // Nothing new was stored, so the result is 0 and the failure text appears, even though the
    // file itself is well formed.
    EXPECT_EQ(0, Import(path));
    EXPECT_EQ(told, std::vector<QString>{"Device.Failed to import device config filr!"});
    EXPECT_EQ(Stored().size(), 2u);
}

// An absent number reads as -1, while one that is present but has no digits reads as 0: Model="x"
// gives bIp 0. A password that is lower-case, cut short or enciphered for another user name comes
// back empty, and the element is still kept.
TEST_F(DeviceListFile, HandWrittenElementsReadByTheFileRules)
{
    char good[256] = {};
    ASSERT_TRUE(EncryptPassword("pw", good, "admin"));
    const QByteArray lower = QByteArray(good).toLower();
    // The expected numbers stand in the order port, bIp, fac, type, netMode, where bIp comes from
    // the attribute Model. The row with Model="9" devcFac="3" devcType="4" NetMode="2" therefore
    // expects -1, 9, 3, 4, 2.
    const struct
    {
        QByteArray attrs;
        int port, bIp, fac, type, netMode;
        const char* user;
        QString password;
    } cases[] = {
        {"szDevIP=\"10.1.0.1\"", -1, -1, -1, -1, -1, "", ""},
        {"szDevIP=\"10.1.0.2\" dwPort=\"4294967295\"", 2147483647, -1, -1, -1, -1, "", ""},
        {"szDevIP=\"10.1.0.3\" dwPort=\"  -12abc\" Model=\"x\"", -12, 0, -1, -1, -1, "", ""},
        {"szDevIP=\"10.1.0.4\" szUserName=\"admin\" szPassWord=\"" + QByteArray(good) + "\"", -1, -1, -1, -1, -1, "admin", "pw"},
        {"szDevIP=\"10.1.0.5\" szUserName=\"admin\" szPassWord=\"" + lower + "\"", -1, -1, -1, -1, -1, "admin", ""},
        {"szDevIP=\"10.1.0.6\" szUserName=\"admin\" szPassWord=\"ABC\"", -1, -1, -1, -1, -1, "admin", ""},
        {"szDevIP=\"10.1.0.7\" szUserName=\"administrator\" szPassWord=\"" + QByteArray(good) + "\"", -1, -1, -1, -1, -1,
         "administrator", ""},
        {"szDevIP=\"10.1.0.8\" Model=\"9\" devcFac=\"3\" devcType=\"4\" NetMode=\"2\"", -1, 9, 3, 4, 2, "", ""},
    };
    for (const auto& c : cases) {
        const QString path = PathOf("hand.xml");
        WriteFile(path, "<?xml version=\"1.0\"?><DeviceList><Device " + c.attrs + "/></DeviceList>");
        std::vector<CDeviceRecord> out;
        ASSERT_TRUE(devicelist::Read(path, &out)) << c.attrs.constData();
        ASSERT_EQ(out.size(), 1u) << c.attrs.constData();
        const CDeviceRecord& r = out[0];
        EXPECT_EQ(r.Port, c.port) << c.attrs.constData();
        EXPECT_EQ(r.bIp, c.bIp) << c.attrs.constData();
        EXPECT_EQ(r.DevFac, c.fac) << c.attrs.constData();
        EXPECT_EQ(r.DevType, c.type) << c.attrs.constData();
        EXPECT_EQ(r.NetMode, c.netMode) << c.attrs.constData();
        EXPECT_STREQ(r.UserName, c.user) << c.attrs.constData();
        EXPECT_EQ(Password(r), c.password) << c.attrs.constData();
        EXPECT_STREQ(r.DevName, "");
        EXPECT_STREQ(r.MAC, "");
    }
}

// Leading blanks and a plus sign are accepted and reading stops at the first character that is no
// digit, so "+7x" gives 7. Text without a number gives 0. Values beyond the range stop at its ends
// instead of wrapping: "4294967295" becomes 2147483647, not -1.
TEST_F(DeviceListFile, NumbersSaturateAtTheSigned32BitRange)
{
    const struct
    {
        const char* text;
        int32_t value;
    } cases[] = {{"0", 0},           {"  42", 42},          {"+7x", 7},         {"-1", -1},
                 {"", 0},            {"abc", 0},            {"4294967295", 2147483647},
                 {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"-99999999999999999999", INT32_MIN},
                 {"99999999999999999999999", 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(devicelist::ReadNumber(c.text), c.value) << c.text;
}

// A value that is too long drops its whole element rather than being cut, and Read still succeeds
// with the rest. A name of 63 characters fits and one of 64 does not, as the field also needs its
// closing zero. The third element fails on its 40-character szMac.
TEST_F(DeviceListFile, ValuesLongerThanTheirFieldsSkipTheElement)
{
    const QByteArray longName(64, 'n');
    const QString path = PathOf("long.xml");
    WriteFile(path, "<DeviceList><Device szDevIP=\"10.2.0.1\" szDevName=\"" + longName +
                        "\"/><Device szDevIP=\"10.2.0.2\" szDevName=\"" + longName.left(63) +
                        "\"/><Device szDevIP=\"10.2.0.3\" szMac=\"" + QByteArray(40, 'm') + "\"/></DeviceList>");
    std::vector<CDeviceRecord> out;
    ASSERT_TRUE(devicelist::Read(path, &out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].AdressText(), "10.2.0.2");
}

// A file is taken whole or not at all when it is malformed: "broken.xml" and "stray.xml" both hold
// a complete Device element, yet nothing of it may be stored. Well-formed files without a new
// device end with the same message.
TEST_F(DeviceListFile, BadFilesChangeNothing)
{
    LoadStore({{1, "Cam", "10.0.0.1"}});
    MakePage();
    const QByteArray dataBefore = ReadFile(DataFile());
    const QStringList filesBefore = QDir(m_dir.path()).entryList(QDir::Files);
    // The text starts with a zero byte, so its length has to come from sizeof, less the closing
    // zero. A length found by searching for the zero would be 0.
    static const char garbage[] = "\x00\x01\x02 not xml at all";
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"broken.xml", "<DeviceList><Device szDevIP=\"10.9.0.1\"/>"},
        {"garbage.xml", QByteArray(garbage, int(sizeof garbage) - 1)},
        {"wrongroot.xml", "<Devices><Device szDevIP=\"10.9.0.2\"/></Devices>"},
        {"stray.xml", "<DeviceList><Device szDevIP=\"10.9.0.3\"/></DeviceList></x>"},
        {"empty.xml", ""},
        {"nodevices.xml", "<DeviceList><Other szDevIP=\"10.9.0.4\"/></DeviceList>"},
        {"duplicate.xml", "<DeviceList><Device szDevIP=\"10.0.0.1\" dwPort=\"6036\"/></DeviceList>"},
    };
    for (const auto& c : cases) {
        const QString path = PathOf(c.name);
        WriteFile(path, c.bytes);
        told.clear();
        EXPECT_EQ(0, Import(path)) << c.name;
        EXPECT_EQ(told, std::vector<QString>{"Device.Failed to import device config filr!"}) << c.name;
        EXPECT_EQ(Stored().size(), 1u) << c.name;
        EXPECT_EQ(ReadFile(DataFile()), dataBefore) << c.name;
        // The operator's file is neither set aside nor rewritten.
        EXPECT_EQ(ReadFile(path), c.bytes) << c.name;
        // The test's own input files collect in the same folder, so they are taken out of the
        // listing. What remains must equal the listing from before, which shows that the import
        // left no extra file behind.
        QStringList files = QDir(m_dir.path()).entryList(QDir::Files);
        for (const auto& written : cases)
            files.removeAll(QLatin1String(written.name));
        EXPECT_EQ(files, filesBefore) << c.name;
    }
    told.clear();
    EXPECT_EQ(0, Import(PathOf("missing.xml")));
    EXPECT_EQ(told, std::vector<QString>{"Device.Failed to import device config filr!"});
    EXPECT_EQ(Ui().tableAll->rowCount(), 1);
}

// The second element meets the device stored from the first one and is passed over. One stored
// device is enough for the success text.
TEST_F(DeviceListFile, ADuplicateInTheFileIsStoredOnce)
{
    LoadStore({});
    const QString path = PathOf("twice.xml");
    WriteFile(path, "<DeviceList><Device szDevIP=\"10.3.0.1\" dwPort=\"80\"/><Device szDevIP=\"10.3.0.1\" dwPort=\"80\"/></DeviceList>");
    EXPECT_EQ(1, Import(path));
    EXPECT_EQ(told, std::vector<QString>{"Device.Successfully to import device config filr!"});
    EXPECT_EQ(Stored().size(), 1u);
}

// The second tab sends message 217 with the user name at offset 64 and the password at 320, both
// as UTF-8. The result is 0 even so, because no device has been stored at that point. An empty
// account is sent like any other.
TEST_F(DeviceListFile, TheP2PTabSendsTheAccountAndCancelDoesNothing)
{
    LoadStore({});
    const struct
    {
        const char* user;
        const char* password;
    } cases[] = {{"", ""}, {"acc@example", "pässword"}};
    for (const auto& c : cases) {
        m_logic->Clear();
        // Capturing c by reference works because the dialog runs inside the same pass of the loop;
        // the next use of onRun replaces it first.
        onRun = [&c](QDialog& d) {
            auto& dlg = static_cast<CDeviceImport&>(d);
            dlg.tabDeviceImport->setCurrentIndex(1);
            dlg.lineUserName->setText(QString::fromUtf8(c.user));
            dlg.linePassword->setText(QString::fromUtf8(c.password));
            return 1;
        };
        EXPECT_EQ(0, RunDeviceImport(nullptr));
        const auto sent = m_logic->Sent(217);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind, MSG_NOTIFY);
        EXPECT_STREQ(sent[0].Text(64), c.user);
        EXPECT_STREQ(sent[0].Text(320), c.password);
    }
    told.clear();
    m_logic->Clear();
    onRun = [](QDialog&) { return 0; };
    EXPECT_EQ(0, RunDeviceImport(nullptr));
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(m_logic->Sent().empty());
}

TEST_F(DeviceListFile, TheDialogsReturnTheirButtons)
{
    CDeviceExport exp;
    EXPECT_EQ(exp.tabDeviceExport->count(), 1);
    // The dialog starts on "device.xml" in an existing folder of the user's data (the test's own).
    QTemporaryDir data;
    // The null array of an unset variable differs from the empty one of a variable set to nothing,
    // and the restore below depends on that difference.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    // Returning the start path unchanged acts like a user who accepts the proposal, so the line
    // edit then shows what the dialog proposed. The folder must exist by that time.
    CDeviceExport::SetSaveDialog([](QWidget*, const QString&, const QString& start, const QString&) { return start; });
    exp.butFile_click();
    const QString proposed = exp.lineLocalPath->text();
    EXPECT_TRUE(proposed.startsWith(data.path())) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(QLatin1String("/device.xml"))) << proposed.toStdString();
    EXPECT_TRUE(QFileInfo(QFileInfo(proposed).absolutePath()).isDir());
    // An empty result stands for a cancelled file dialog and must leave the path already entered
    // as it is.
    CDeviceExport::SetSaveDialog([](QWidget*, const QString&, const QString&, const QString&) { return QString(); });
    exp.butFile_click();
    EXPECT_EQ(exp.lineLocalPath->text(), proposed);
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
    // The replacement is static and would otherwise stay in force for later tests in the same
    // process.
    CDeviceExport::SetSaveDialog(nullptr);
    QObject::connect(&exp, &QDialog::finished, [](int r) { EXPECT_EQ(r, 1); });
    exp.btnBackup->click();
    CDeviceImport imp;
    EXPECT_EQ(imp.tabDeviceImport->count(), 2);
    EXPECT_EQ(imp.lineLocalPath->browseMode, 2);
    EXPECT_EQ(imp.linePassword->echoMode(), QLineEdit::Password);
    imp.btnCancel->click();
    EXPECT_EQ(imp.result(), 0);
}

}  // namespace
