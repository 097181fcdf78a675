/*
 * Lets the operator save the device list to a file and read one back in. The two dialogs only
 * collect a path or an account and end with 1 to go on or 0 to cancel; RunDeviceExport and
 * RunDeviceImport run them, read their fields afterwards and do the work. Imported records go one
 * by one through the main window's AddDevice, while the import's second tab sends an account to
 * the logic and adds nothing itself.
 */
#include "pages/devices/DeviceListDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <ctime>
#include <vector>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/SaveProposal.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/devices/DeviceListFile.h"
#include "pages/devices/DeviceOps.h"
#include "pages/devices/DeviceRules.h"
#include "pages/devices/DevicesWidget.h"
#include "pages/devices/LanDialogHooks.h"
#include "widgets/LineEdits.h"

namespace {

// Stands in for the system's save dialog when set; it is shared by all export dialogs.
CDeviceExport::SaveDialogFunc g_saveDialog = nullptr;

// A QDialog is a window of its own by default. Setting the flags to Qt::Widget makes it an
// ordinary child that can sit in the title dialog's layout.
QDialog* InnerForm(QWidget* parent, QVBoxLayout* layout)
{
    auto* inner = new QDialog(parent, Qt::FramelessWindowHint);
    inner->setWindowFlags(Qt::Widget);
    inner->setMinimumSize(419, 210);
    layout->addWidget(inner);
    return inner;
}

// The button is placed by fixed geometry, so the parent must be a widget without a layout that
// would move it. Label works the same way.
QPushButton* Button(QWidget* parent, const char* name, const char* key, const QRect& geometry)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(TranslateText(QLatin1String(key)));
    b->setGeometry(geometry);
    return b;
}

QLabel* Label(QWidget* parent, const char* name, const char* key, const QRect& geometry)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setText(TranslateText(QLatin1String(key)));
    l->setGeometry(geometry);
    return l;
}

}  // namespace

// ---- Export dialog ------------------------------------------------------------------------------

CDeviceExport::CDeviceExport(QWidget* parent) : CTitleDialog(parent, true)
{
    setObjectName(QStringLiteral("CDeviceExport"));
    QDialog* form = InnerForm(this, m_contentLayout);
    tabDeviceExport = new QTabWidget(form);
    tabDeviceExport->setObjectName(QStringLiteral("tabDeviceExport"));
    tabDeviceExport->setGeometry(20, 10, 381, 161);
    auto* local = new QWidget;
    local->setObjectName(QStringLiteral("Local"));
    labLocalPath = Label(local, "labLocalPath", "Device.Local Path:", QRect(20, 60, 71, 21));
    lineLocalPath = new QLineEdit(local);
    lineLocalPath->setObjectName(QStringLiteral("lineLocalPath"));
    lineLocalPath->setGeometry(100, 50, 261, 28);
    butFile = new QPushButton(local);
    butFile->setObjectName(QStringLiteral("butFile"));
    butFile->setGeometry(333, 51, 26, 26);
    const QString picture = CAppContext::GetInstance()->m_Settings.m_strSkinPath + QStringLiteral("/Dialog/file.png");
    // The border image is the whole picture; an icon on top would show the folder twice.
    butFile->setStyleSheet(QStringLiteral("border-image: url(%1);border: 0px solid;padding:0px").arg(picture));
    // The browse button lies over the right end of the path field: the field reaches from 100 to
    // 361, the button from 333 to 359. A right margin of the button's width, 26, keeps a long path
    // from running under it.
    lineLocalPath->setTextMargins(0, 0, butFile->width(), 0);
    tabDeviceExport->addTab(local, TranslateText(QStringLiteral("Device.Device Export")));
    // The channel code tab is not offered.
    auto* p2p = new QWidget;
    p2p->setObjectName(QStringLiteral("P2P"));
    tabDeviceExport->addTab(p2p, TranslateText(QStringLiteral("Device.Export Channel code")));
    // removeTab takes the page out of the tab widget but does not delete it, so the page is
    // deleted by hand.
    tabDeviceExport->removeTab(1);
    delete p2p;
    btnBackup = Button(form, "btnBackup", "Device.Back up", QRect(220, 180, 75, 23));
    btnCancel = Button(form, "btnCancel", "Device.Cancel", QRect(320, 180, 75, 23));
    SetTitle(TranslateText(QStringLiteral("Device.Device Export")));
    connect(butFile, &QPushButton::clicked, this, &CDeviceExport::butFile_click);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceExport::btnCancel_click);
    connect(btnBackup, &QPushButton::clicked, this, &CDeviceExport::btnBackup_click);
}

// Passing null brings back QFileDialog.
void CDeviceExport::SetSaveDialog(SaveDialogFunc func) { g_saveDialog = func; }

void CDeviceExport::butFile_click()
{
    const QString caption = TranslateText(QStringLiteral("save"));
    const QString filter = TranslateText(QStringLiteral("XML Files (*.xml)"));
    const QString proposal = SaveProposal(QStringLiteral("device"), QStringLiteral("xml"));
    const QString name = g_saveDialog ? g_saveDialog(this, caption, proposal, filter)
                                      : QFileDialog::getSaveFileName(this, caption, proposal, filter);
    // A cancelled choice returns an empty name, and the path already in the field stays.
    if (!name.isEmpty())
        lineLocalPath->setText(name);
}

void CDeviceExport::btnCancel_click() { done(0); }

// Only ends the dialog with 1; RunDeviceExport writes the file after that.
void CDeviceExport::btnBackup_click() { done(1); }

// ---- Import dialog ------------------------------------------------------------------------------

CDeviceImport::CDeviceImport(QWidget* parent) : CTitleDialog(parent, true)
{
    setObjectName(QStringLiteral("CDeviceImport"));
    QDialog* form = InnerForm(this, m_contentLayout);
    tabDeviceImport = new QTabWidget(form);
    tabDeviceImport->setObjectName(QStringLiteral("tabDeviceImport"));
    tabDeviceImport->setGeometry(20, 10, 381, 161);
    auto* local = new QWidget;
    local->setObjectName(QStringLiteral("Local"));
    labLocalPath = Label(local, "labLocalPath", "Device.Local Path:", QRect(20, 60, 71, 21));
    lineLocalPath = new CFileLineEdit(local);
    lineLocalPath->setObjectName(QStringLiteral("lineLocalPath"));
    lineLocalPath->setGeometry(100, 50, 261, 28);
    lineLocalPath->browseMode = 2;
    // Without focus the field takes no typed text.
    lineLocalPath->setFocusPolicy(Qt::NoFocus);
    // The order of the tabs matters: RunDeviceImport takes index 0 as the file import and any
    // other as the account.
    tabDeviceImport->addTab(local, TranslateText(QStringLiteral("Device.Local")));
    auto* p2p = new QWidget;
    p2p->setObjectName(QStringLiteral("P2P"));
    labUserName = Label(p2p, "labUserName", "Device.User Name:", QRect(20, 35, 71, 20));
    labUserName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lineUserName = new QLineEdit(p2p);
    lineUserName->setObjectName(QStringLiteral("lineUserName"));
    lineUserName->setGeometry(100, 29, 221, 28);
    labPassword = Label(p2p, "labPassword", "Device.Password:", QRect(20, 80, 71, 20));
    labPassword->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    linePassword = new QLineEdit(p2p);
    linePassword->setObjectName(QStringLiteral("linePassword"));
    linePassword->setGeometry(100, 70, 221, 28);
    linePassword->setEchoMode(QLineEdit::Password);
    tabDeviceImport->addTab(p2p, TranslateText(QStringLiteral("Device.P2P")));
    btnImport = Button(form, "btnImport", "Device.Import", QRect(220, 180, 75, 23));
    btnCancel = Button(form, "btnCancel", "Device.Cancel", QRect(320, 180, 75, 23));
    SetTitle(TranslateText(QStringLiteral("Device.Device Import")));
    connect(btnImport, &QPushButton::clicked, this, &CDeviceImport::btnImport_click);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceImport::btnCancel_click);
}

// Ends with 1, after which RunDeviceImport looks at the tab that was left open.
void CDeviceImport::btnImport_click() { done(1); }

void CDeviceImport::btnCancel_click() { done(0); }

// ---- Page operations ----------------------------------------------------------------------------

bool RunDeviceExport(QWidget* parent)
{
    // The dialog lives on the stack, so its fields can still be read after it has closed.
    CDeviceExport dlg(nullptr);
    dlg.resize(419, 238);
    if (lanui::Run(dlg) != 1)
        return false;
    QString error;
    if (!devicelist::Export(dlg.lineLocalPath->text(), &error)) {
        // A file that was not written is not reported as exported.
        lanui::Tell(parent, TranslateText(QStringLiteral("Device.Failed to export device config file!")));
        return false;
    }
    lanui::Tell(parent, TranslateText(QStringLiteral("Device.Successfully exported device config filr!")));
    return true;
}

// Returns how many devices were added. 0 stands for a cancelled dialog, an unreadable file and a
// file from which nothing was added, and also for the account tab, whose request adds no device
// here.
int RunDeviceImport(CDevicesWidget* page)
{
    CDeviceImport dlg(nullptr);
    dlg.resize(419, 238);
    if (lanui::Run(dlg) != 1)
        return 0;
    if (dlg.tabDeviceImport->currentIndex() != 0) {
        // The user name and password travel in the message's two text fields. The function does
        // not wait for the outcome, so it has no devices to count.
        Inner_Msg_t m = Inner_Msg_t::Make(217, MSG_NOTIFY);
        m.SetText(MsgOff::Text1, devicerules::Utf8Within(dlg.lineUserName->text(), 255).constData());
        m.SetText(MsgOff::Text2, devicerules::Utf8Within(dlg.linePassword->text(), 255).constData());
        if (FatherTabWidget* w = FatherTabWidget::MainWindow())
            w->SendLogicMsg(&m);
        return 0;
    }
    std::vector<CDeviceRecord> records;
    const QString failed = TranslateText(QStringLiteral("Device.Failed to import device config filr!"));
    // The records are read in full before the first is added, so a file that cannot be read
    // changes nothing.
    if (!devicelist::Read(dlg.lineLocalPath->text(), &records)) {
        lanui::Tell(page, failed);
        return 0;
    }
    int added = 0;
    // A record that AddDevice refuses is skipped and the rest go on. From a file of five with two
    // refused, three are added, each with its own operator log entry, and 3 is returned.
    for (const CDeviceRecord& r : records) {
        if (DeviceMainOps()->AddDevice(r) != 0)
            continue;
        const QString text = TranslateText(QStringLiteral("Device.Add device,CloudID:")) + QString::fromStdString(r.AdressText());
        CAppContext::GetInstance()->PostMailboxMsg(devicerules::OperatorLogMsg(text, static_cast<uint32_t>(std::time(nullptr))));
        ++added;
    }
    // A file that was read but gave no new device is reported as failed, just like an unreadable
    // one.
    if (added == 0) {
        lanui::Tell(page, failed);
        return 0;
    }
    // The table is refreshed before the message, so the new rows are already listed when the
    // operator reads it. The page may be null.
    if (page)
        page->updateLocalTableWidgetinfo();
    TellAddedDevices(page, TranslateText(QStringLiteral("Device.Successfully to import device config filr!")), true);
    return added;
}
