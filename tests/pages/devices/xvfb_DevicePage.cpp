// The device list page on screen over the real logic layer, the staged adapters and the demo set
// of simulated devices: every stored device logs in and its row shows the online frame; the
// counters read the device count. Then a further simulated device is added through the dialog
// with a password holding a blank, shows online and keeps its password enciphered in data.xml; a
// wrong password shows its state; a rename reaches the row; a delete leaves data.xml well formed
// and its address in the operator log. The screen is saved under build/screenshots.

#include "PageCheck.h"
#include "PaintWatch.h"
#include "RoadKit.h"
#include "ScreenshotCheck.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>

#include <tinyxml2.h>

#include "core/InitLanguage.h"
#include "core/PasswordCipher.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "mainframe/MonitorHandle.h"
#include "pages/devices/DeviceAddDialog.h"
#include "pages/devices/DevicesWidget.h"
#include "platform/devsim/DevSim.h"
#include "store/RecordFileIndex.h"
#include "widgets/PortTable.h"

using namespace roadkit;

namespace {

// The values must agree with the simulated device at the address, or its login fails. The first
// word of the name matters too: the test builds the text key of the maker column from it.
struct DemoDevice
{
    const char* name;
    const char* address;
    int port;
    const char* user;
    const char* password;
    int fac;
    int type;
};

// The demo set's devices that have an address (devsim.xml of the stage).
const DemoDevice kDemo[] = {
    {"Norv NVR", "192.168.8.10", 6036, "admin", "123456", 0, 1},
    {"Norv IPC", "192.168.8.11", 6036, "admin", "123456", 0, 2},
    {"Hik NVR", "192.168.8.20", 8000, "admin", "40713", 1, 1},
    {"Dahua IPC", "192.168.8.30", 37777, "admin", "kovra", 3, 2},
    {"Uniview IPC", "192.168.8.40", 80, "admin", "unv12345", 5, 2},
};

// Finds a row by the device id kept under data role 5 of column 1, or gives -1. The tests ask
// again before each use instead of keeping a row number, which an added or deleted device can
// change.
int RowOf(QTableWidget* t, int id)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 1) && t->item(r, 1)->data(5).toLongLong() == id)
            return r;
    return -1;
}

// Serves a device just added through the dialog, whose id the test does not know yet: the address
// in column 2 leads to the row, and the row to the id.
int ListRowOfAddress(QTableWidget* t, const QString& address)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 2) && t->item(r, 2)->text() == address)
            return r;
    return -1;
}

// Pixels of the online frame's green inside a rectangle of the screen grab.
int GreenPixels(const QImage& img, const QRect& rect)
{
    // One fixed pixel format, so the colour test below does not depend on the format the screen
    // grab came in.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    // Clipping keeps pixel() inside the image. A cell wholly off the screen leaves an empty
    // rectangle and counts 0. The loops run up to and including bottom() and right(), which in
    // QRect are the last pixels inside.
    const QRect r = rect.intersected(rgb.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = QColor::fromRgb(rgb.pixel(x, y));
            // Strong green with weak red and blue: (0, 200, 80) counts, while white (255, 255,
            // 255) does not, as its red is too high.
            if (c.green() > 150 && c.red() < 120 && c.blue() < 140)
                ++n;
        }
    return n;
}

// The stored password form of the device at an address, read from data.xml itself.
QString StoredPasswordInFile(const QString& file, const QString& address, QString* user)
{
    // The file is parsed anew on each call, so a caller can poll until the saving thread has
    // written it. An empty result stands for an unreadable file as well as for an address that is
    // not listed; *user is set only when the device is found.
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(file.toUtf8().constData()) != tinyxml2::XML_SUCCESS)
        return QString();
    const tinyxml2::XMLElement* devs = doc.FirstChildElement("DeviceInfo");
    for (const tinyxml2::XMLElement* e = devs ? devs->FirstChildElement("Device") : nullptr; e;
         e = e->NextSiblingElement("Device")) {
        // A missing attribute gives a null string here, which does not equal the address looked
        // for, so such an element is passed over.
        if (QString::fromUtf8(e->Attribute("Adress")) == address) {
            *user = QString::fromUtf8(e->Attribute("UserName"));
            return QString::fromUtf8(e->Attribute("PassWord"));
        }
    }
    return QString();
}

class DevicePageOnScreen : public roadkit::RoadTest
{
protected:
    // Runs on a scratch store, which each test fills with its own devices before it builds the
    // page.
    void SetUp() override
    {
        roadkit::RoadOptions options;
        options.store = roadkit::RoadOptions::Store::Scratch;
        options.decodeChannels = 4;
        StartRoad(options);
    }
    // The page goes first, while the store and the main window of the base class still stand. The
    // ask hook is static and would otherwise answer the questions of later tests.
    void TearDown() override
    {
        m_page.reset();
        CDevicesWidget::SetAskHook(nullptr);
        RoadTest::TearDown();
    }
    // The text of the state column, looked up by id each time. A device without a row gives an
    // empty string, so a wait on a state just goes on.
    QString StateText(int id)
    {
        const int row = RowOf(m_page->Form().tableAll, id);
        return row < 0 ? QString() : m_page->Form().tableAll->item(row, 8)->text();
    }

    std::unique_ptr<CDevicesWidget> m_page;
};

// One long run whose steps build on each other: the demo devices log in, the spare DVR is added,
// renamed and deleted by the id read from its row, and data.xml is read again after the add and
// after the delete.
TEST_F(DevicePageOnScreen, DemoDevicesOnlineThenAddRenameAndDeleteASimulatedDevice)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    std::vector<int> ids;
    for (const DemoDevice& d : kDemo) {
        CDeviceRecord r;
        // Each strncpy below stops one byte short of its array, so the last byte keeps what Clear
        // left there.
        r.Clear();
        std::strncpy(r.DevName, d.name, sizeof r.DevName - 1);
        std::strncpy(r.Adress, d.address, sizeof r.Adress - 1);
        std::strncpy(r.UserName, d.user, sizeof r.UserName - 1);
        // The user name takes part in the enciphering, so it must be copied into the record before
        // this call; deciphering further down needs the same name again.
        ASSERT_TRUE(EncryptPassword(d.password, r.PassWord, r.UserName));
        r.Port = d.port;
        r.DevFac = d.fac;
        r.DevType = d.type;
        r.TotalChannel = 1;
        const int id = m_store->Store()->AddDevice(r);
        ASSERT_GT(id, 0) << d.name;
        // The ids are kept in the order of kDemo, so ids[i] and kDemo[i] are the same device in
        // the checks below.
        ids.push_back(id);
    }
    // The devices are stored before the page is built, because the row count is compared right
    // after show(), without a wait.
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());
    const QString dataFile = m_store->Folder() + "/data.xml";

    OpenMainWindow();
    // The spy starts before any step of the operator, so the entry written by the delete at the
    // end is among those it holds.
    QSignalSpy operatorLog(m_wnd.get(), SIGNAL(sig_InsertOperateInfo(int, QString)));

    m_page = std::make_unique<CDevicesWidget>();
    m_page->setWindowTitle("Devices");
    m_page->resize(1240, 520);
    m_page->move(10, 10);
    m_page->show();
    const CDevicesWidgetClass& ui = m_page->Form();
    QTableWidget* all = ui.tableAll;
    ASSERT_EQ(all->rowCount(), static_cast<int>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
        const int row = RowOf(all, ids[i]);
        ASSERT_GE(row, 0);
        EXPECT_EQ(all->item(row, 1)->text(), QString::fromUtf8(kDemo[i].name));
        EXPECT_EQ(all->item(row, 7)->text(), "Devices");
        // The expected text comes from the first word of the name: "Hik NVR" gives "Hik" and so
        // the key "Device.Hik".
        EXPECT_EQ(all->item(row, 3)->text(), TranslateText(QStringLiteral("Device.%1").arg(QString::fromUtf8(kDemo[i].name).section(' ', 0, 0))));
        EXPECT_FALSE(all->item(row, 4)->text().isEmpty());
    }

    // The logins are all started before the wait, so they share its 60 seconds instead of having
    // that long one after another.
    for (int id : ids)
        CMonitorHandle::GetInstance()->LoginDevice(id);
    EXPECT_TRUE(PumpUntil(
        [&] {
            // The rows and the counter are separate widgets, so the wait ends only when each row
            // reads online and the counter has reached the same number.
            for (int id : ids)
                if (StateText(id) != TranslateText("Device.Online"))
                    return false;
            return ui.numOnlineCDevices->text() == QString::number(ids.size());
        },
        60000))
        << ui.numOnlineCDevices->text().toStdString();

    // The list's columns share its width, in a window of the start-up size too: nothing to
    // scroll sideways.
    for (int width : {1000, 1240}) {
        // The order of the widths matters: 1240 comes last and is the size at which the rows are
        // grabbed below.
        m_page->resize(width, 520);
        EXPECT_TRUE(painttest::RepaintedShowing(m_page.get(), [&] { return m_page->width() == width; }))
            << "painted at " << width;
        // A maximum of 0 means the columns are no wider than the view.
        EXPECT_EQ(0, all->horizontalScrollBar()->maximum())
            << width << ": columns " << all->horizontalHeader()->length() << " px in a view of " << all->viewport()->width();
        EXPECT_FALSE(all->horizontalScrollBar()->isVisible()) << width;
    }

    // The rows as painted at the page's last size.
    EXPECT_TRUE(painttest::Repainted(m_page.get()));
    // This grabs the whole screen, not the page, so the rectangles below have to be in screen
    // coordinates.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString path = ScreenshotCheck::SavePng(shot, "devices_page");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(ui.numAllCDevices->text(), QString::number(ids.size()));
    EXPECT_EQ(ui.numOnlineCDevices->text(), QString::number(ids.size()));
    for (int id : ids) {
        const int row = RowOf(all, id);
        // visualItemRect counts from the corner of the viewport. Moving the top left corner to its
        // global position keeps the size and makes the rectangle fit the screen grab.
        QRect cell = all->visualItemRect(all->item(row, 8));
        cell.moveTopLeft(all->viewport()->mapToGlobal(cell.topLeft()));
        EXPECT_GT(GreenPixels(shot, cell), 20) << "row " << row << " shows the online frame";
        QRect name = all->visualItemRect(all->item(row, 1));
        name.moveTopLeft(all->viewport()->mapToGlobal(name.topLeft()));
        // A flat background alone would give a single colour; drawn text adds its own colour and
        // the shades at its edges.
        EXPECT_GT(ScreenshotCheck::DistinctColours(shot, name), 2) << "row " << row << " shows its name";
    }

    // Add the spare DVR through the dialog; its password holds a blank.
    {
        // The dialog is filled and its button clicked without being shown. It is gone at the end
        // of the block, so what follows depends on the store and the page alone.
        CDeviceAddDialog dlg(nullptr);
        dlg.Init(0, nullptr);
        dlg.lineDeviceName->setText("Spare DVR");
        dlg.lineIPDomain->setText("192.168.8.13");
        dlg.linePort->setText("6036");
        dlg.lineUserName->setText("admin");
        dlg.linePassword->setText("open sesame");
        dlg.btnadd->click();
    }
    ASSERT_TRUE(PumpUntil([&] { return ListRowOfAddress(all, "192.168.8.13") >= 0; }, 10000));
    // From here on the device is followed by its id, which stays the same when the name or the row
    // changes.
    const int spare = static_cast<int>(all->item(ListRowOfAddress(all, "192.168.8.13"), 1)->data(5).toLongLong());
    EXPECT_TRUE(PumpUntil([&] { return StateText(spare) == TranslateText("Device.Online"); }, 60000)) << StateText(spare).toStdString();
    // The wait below assigns both strings on each try, so they hold the values of the last one
    // when it ends.
    QString user, stored;
    // data.xml is written by the store's own saving thread.
    EXPECT_TRUE(PumpUntil([&] { return !(stored = StoredPasswordInFile(dataFile, "192.168.8.13", &user)).isEmpty(); },
                          20000));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_NE(stored, "open sesame");
    char plain[128] = {};
    // The user name as read from the file is the second half of the key pair used at enciphering.
    // Getting "open sesame" back whole shows that the blank was neither cut nor trimmed on its way
    // through dialog and file.
    ASSERT_TRUE(DecryptPassword(stored.toLatin1().constData(), plain, user.toUtf8().constData()));
    EXPECT_STREQ(plain, "open sesame");
    EXPECT_EQ(ui.numAllCDevices->text(), QString::number(ids.size() + 1));

    // The spare IPC with a wrong password.
    {
        CDeviceAddDialog dlg(nullptr);
        dlg.Init(0, nullptr);
        dlg.lineDeviceName->setText("Spare IPC");
        dlg.lineIPDomain->setText("192.168.8.12");
        dlg.linePort->setText("6036");
        dlg.lineUserName->setText("admin");
        dlg.linePassword->setText("not it");
        dlg.btnadd->click();
    }
    ASSERT_TRUE(PumpUntil([&] { return ListRowOfAddress(all, "192.168.8.12") >= 0; }, 10000));
    // The device is listed although its login is refused; its row then has to name the wrong
    // password as the reason, not just the offline state.
    const int wrong = static_cast<int>(all->item(ListRowOfAddress(all, "192.168.8.12"), 1)->data(5).toLongLong());
    EXPECT_TRUE(PumpUntil([&] { return StateText(wrong) == TranslateText("Device.Offline(Wrong password)"); }, 60000))
        << StateText(wrong).toStdString();

    // Rename the spare DVR.
    {
        // FindDeviceById hands out a reference that the caller must release. It is given back
        // right after Init, and the dialog goes on without it.
        CDeviceRecord* rec = CConfigStore::GetInstance()->FindDeviceById(spare);
        ASSERT_NE(rec, nullptr);
        CDeviceAddDialog dlg(nullptr);
        dlg.Init(0, rec);
        rec->Release();
        dlg.lineDeviceName->setText("Spare renamed");
        dlg.btnadd->click();
    }
    EXPECT_TRUE(PumpUntil([&] { return all->item(RowOf(all, spare), 1)->text() == "Spare renamed"; }, 10000));

    EXPECT_TRUE(painttest::Repainted(m_page.get()));
    const QImage shot2 = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ScreenshotCheck::SavePng(shot2, "devices_page_added");

    // Delete it from its row.
    CDevicesWidget::SetAskHook([](QWidget*, const QString&) { return 1; });
    // The hook set above answers 1 in place of a question box, which would otherwise stop the test
    // here. The buttons of a row sit in a cell widget in column 9.
    QWidget* cell = all->cellWidget(RowOf(all, spare), 9);
    ASSERT_NE(cell, nullptr);
    cell->findChild<QPushButton*>("btndelete")->click();
    EXPECT_TRUE(PumpUntil([&] { return RowOf(all, spare) < 0; }, 10000));
    QString unused;
    // The file is read without a wait: by the time the row is gone, the device must be gone from
    // data.xml too. An unreadable file would also give an empty string, so the file is opened and
    // searched once more below.
    EXPECT_TRUE(StoredPasswordInFile(dataFile, "192.168.8.13", &unused).isEmpty());
    QFile data(dataFile);
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    QByteArray xml = data.readAll();
    EXPECT_FALSE(xml.contains("192.168.8.13"));
    // data.xml keeps its sections side by side at the top; xmllint reads them under one root.
    xml.replace(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), QByteArray());
    // An XML declaration may stand only at the very start of a document. The file's own one was
    // therefore cut out above, and a new one is written in front of the added root element.
    QProcess lint;
    lint.start("xmllint", {"--noout", "-"});
    ASSERT_TRUE(lint.waitForStarted(20000));
    lint.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data>" + xml + "</data>\n");
    // xmllint reads its standard input to the end because of the "-" argument; without this close
    // it would go on waiting for more.
    lint.closeWriteChannel();
    ASSERT_TRUE(lint.waitForFinished(20000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    EXPECT_TRUE(PumpUntil(
        [&] {
            // Other steps may log entries as well, so the whole list is searched for the text with
            // this address.
            for (const auto& args : operatorLog)
                if (args.at(1).toString() == TranslateText("Device.Del device,Ip:") + "192.168.8.13")
                    return true;
            return false;
        },
        10000));
}

}  // namespace

namespace {

// Runs `open`, which shows a modal dialog; `inspect` gets the dialog once it is on screen,
// then the dialog is rejected.
void WithModal(const std::function<void()>& open, const std::function<void(QDialog*)>& inspect)
{
    // A modal dialog keeps open() from returning until it is closed, so the inspection is queued
    // first and runs inside the dialog's own event loop. The captured references stay valid in
    // that time, since this function is still waiting in open().
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QDialog* dlg = nullptr;
        // After 10 seconds without a dialog dlg stays null, nothing is inspected, and the check at
        // the end reports it.
        PumpUntil([&] { return (dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr; }, 10000);
        if (dlg) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg));
            EXPECT_TRUE(painttest::Repainted(dlg)) << "the dialog painted";
            // Set before inspect, so that a failed check in there is not also reported as a
            // missing dialog. A failed ASSERT leaves only inspect, and the reject below still
            // closes the dialog and lets open() return.
            seen = true;
            inspect(dlg);
            dlg->reject();
        }
    });
    open();
    EXPECT_TRUE(seen) << "no dialog came up";
}

// Sum of the distances of the three channels, from 0 for equal colours to 765 for black against
// white. (240, 240, 240) against (230, 232, 238) gives 10 + 8 + 2 = 20, which just meets the limit
// used below.
int FaceDifference(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

}  // namespace

// The page's dialogs as start-up dresses them: whole texts, disabled fields that do not look
// editable, and the file button's picture at its own size.
TEST_F(DevicePageOnScreen, DialogsShowWholeTextsGreyedFieldsAndTheFilePictureUnstretched)
{
    // One stored device is enough here: it gives the table a row whose modify button opens the
    // edit dialog. No login is started.
    CDeviceRecord r;
    r.Clear();
    std::strncpy(r.DevName, kDemo[0].name, sizeof r.DevName - 1);
    std::strncpy(r.Adress, kDemo[0].address, sizeof r.Adress - 1);
    std::strncpy(r.UserName, kDemo[0].user, sizeof r.UserName - 1);
    ASSERT_TRUE(EncryptPassword(kDemo[0].password, r.PassWord, r.UserName));
    r.Port = kDemo[0].port;
    r.TotalChannel = 1;
    const int id = m_store->Store()->AddDevice(r);
    ASSERT_GT(id, 0);
    OpenMainWindow();
    m_page = std::make_unique<CDevicesWidget>();
    m_page->resize(1000, 520);
    m_page->move(10, 10);
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    const CDevicesWidgetClass& ui = m_page->Form();
    EXPECT_TRUE(pagecheck::CheckPage(m_page.get(), "Devices").isEmpty())
        << pagecheck::CheckPage(m_page.get(), "Devices").join('\n').toStdString();

    WithModal([&] { ui.btnAdd->click(); }, [](QDialog* dlg) {
        const QStringList findings = pagecheck::CheckPage(dlg, "Add device");
        EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
        ScreenshotCheck::SavePng(Grab(dlg), "device_add_dialog");
    });

    const int row = RowOf(ui.tableAll, id);
    ASSERT_GE(row, 0);
    QPushButton* modify = nullptr;
    // Looks through the cell widgets of the row for the button by its name, so the test does not
    // depend on the column it sits in, and stops at the first one found.
    for (int c = 0; c < ui.tableAll->columnCount() && !modify; ++c)
        if (QWidget* cell = ui.tableAll->cellWidget(row, c))
            modify = cell->findChild<QPushButton*>(QStringLiteral("btnModify"));
    ASSERT_NE(modify, nullptr);
    WithModal([&] { modify->click(); }, [](QDialog* dlg) {
        auto* edit = qobject_cast<CDeviceAddDialog*>(dlg);
        ASSERT_NE(edit, nullptr);
        // The colour comparison needs one disabled and one editable field in the same dialog; when
        // editing, the address is locked and the name is not.
        ASSERT_FALSE(edit->lineIPDomain->isEnabled());
        ASSERT_TRUE(edit->lineDeviceName->isEnabled());
        const QImage shot = Grab(dlg);
        ScreenshotCheck::SavePng(shot, "device_edit_dialog");
        // Takes one pixel 6 from the right edge at half height, which is clear of a short text
        // starting at the left. mapTo turns the point into dialog coordinates, the ones the
        // grabbed image uses.
        auto face = [&](QWidget* w) {
            return QColor(shot.pixel(w->mapTo(dlg, QPoint(w->width() - 6, w->height() / 2))));
        };
        EXPECT_GE(FaceDifference(face(edit->lineIPDomain), face(edit->lineDeviceName)), 20)
            << "a disabled field looks like an editable one: " << face(edit->lineIPDomain).name().toStdString();
        const QStringList findings = pagecheck::CheckPage(dlg, "Edit device");
        EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
    });

    WithModal([&] { ui.btnBackup->click(); }, [](QDialog* dlg) {
        auto* file = dlg->findChild<QPushButton*>(QStringLiteral("butFile"));
        ASSERT_NE(file, nullptr);
        ScreenshotCheck::SavePng(Grab(dlg), "device_export_dialog");
        // The picture is drawn once, at its own size: the button is as big as the picture.
        const QImage picture(CAppContext::GetInstance()->m_Settings.m_strSkinPath + "/Dialog/file.png");
        // A picture that cannot be loaded has the size 0 by 0 and fails here as well.
        EXPECT_EQ(picture.size(), file->size());
        // The picture must not be set as the button's icon too; an icon with an empty size passes
        // because it draws nothing.
        EXPECT_TRUE(file->icon().isNull() || file->iconSize().isEmpty()) << "a second copy lies over the picture";
    });
}
