/*
 * Asks for one set of login values and holds them until the caller fetches them through the
 * getters. The constructor builds the form, fills the two combo boxes and may preset user name and
 * password from the client settings. OK copies the widgets into the members and ends the dialog
 * with 1, Cancel ends it with 0 and copies nothing, so the getters carry the operator's input only
 * after a result of 1.
 */
#include "pages/devices/DeviceLoginDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "pages/devices/DeviceAddDialog.h"

namespace {

// An invisible icon one pixel wide and 24 high; it gives the entries of the mode combo box their
// height without showing anything.
QIcon Spacer()
{
    QPixmap p(1, 24);
    p.fill(Qt::transparent);
    return QIcon(p);
}

}  // namespace

CDeviceLogindialog::CDeviceLogindialog(QWidget* parent, int devType) : CTitleDialog(parent, true)
{
    setObjectName(QStringLiteral("CDeviceLogindialog"));
    auto* inner = new QDialog(this, Qt::FramelessWindowHint);
    // Resetting the flags to Qt::Widget embeds the inner dialog in the content layout; as a dialog
    // it would otherwise be a window of its own.
    inner->setWindowFlags(Qt::Widget);
    m_contentLayout->addWidget(inner);
    auto* vbox = new QVBoxLayout(inner);
    vbox->setSpacing(6);
    vbox->setContentsMargins(9, 9, 9, 9);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    grid->setContentsMargins(10, 10, 10, 10);
    // The label pointer is taken by reference, so the call sets the public member itself.
    auto label = [&](QLabel*& l, const char* name, const char* key, int row) {
        l = new QLabel(TranslateText(QLatin1String(key)), inner);
        l->setObjectName(QLatin1String(name));
        grid->addWidget(l, row, 0);
    };
    label(labUserName, "labUserName", "Device.User name:", 0);
    lineUserName = new QLineEdit(inner);
    lineUserName->setObjectName(QStringLiteral("lineUserName"));
    grid->addWidget(lineUserName, 0, 1);
    labHintUserName = new QLabel(inner);
    labHintUserName->setObjectName(QStringLiteral("labHintUserName"));
    grid->addWidget(labHintUserName, 1, 1);
    label(labPassword, "labPassword", "Device.Password:", 2);
    linePassword = new QLineEdit(inner);
    linePassword->setObjectName(QStringLiteral("linePassword"));
    linePassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(linePassword, 2, 1);
    label(labDeviceGroup, "labDeviceGroup", "Device.Group Name:", 3);
    cmbGroup = new QComboBox(inner);
    cmbGroup->setObjectName(QStringLiteral("cmbGroup"));
    grid->addWidget(cmbGroup, 3, 1);
    label(labMode, "labMode", "Device.Mode", 4);
    cmbMode = new QComboBox(inner);
    cmbMode->setObjectName(QStringLiteral("cmbMode"));
    grid->addWidget(cmbMode, 4, 1);
    vbox->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOk = new QPushButton(TranslateText(QStringLiteral("Device.Ok")), inner);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(75, 23);
    btnCancel = new QPushButton(TranslateText(QStringLiteral("Device.Cancel")), inner);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 23);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    vbox->addLayout(buttons);
    SetTitle(TranslateText(QStringLiteral("Device.Login information")));

    labHintUserName->hide();
    FillGroupCombo(0, cmbGroup, true);
    cmbMode->setIconSize(QSize(1, 24));
    // The item data, not the position, is the network mode that btnOk_click reads back: the second
    // entry has index 1 but yields 2. Entries can be reordered as long as they keep their data.
    cmbMode->addItem(Spacer(), TranslateText(QStringLiteral("Device.Unicast")), 0);
    cmbMode->addItem(Spacer(), TranslateText(QStringLiteral("Device.Multicast")), 2);
    cmbMode->setCurrentIndex(0);
    if (cmbGroup->count() > 0)
        cmbGroup->setCurrentIndex(0);

    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    if (s.m_bAutoFill) {
        lineUserName->setText(s.m_strDevUserName);
        // Device types 2 and 9 get the camera password and keep the mode row. With another type,
        // such as 1, the row is hidden, the combo box stays on its first entry and the mode comes
        // out as 0.
        const bool ipc = devType == 2 || devType == 9;
        linePassword->setText(ipc ? s.m_strIpcPassword : s.m_strDevPassword);
        labMode->setVisible(ipc);
        cmbMode->setVisible(ipc);
    }
    resize(250, 150);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceLogindialog::btnCancel_click);
    connect(btnOk, &QPushButton::clicked, this, &CDeviceLogindialog::btnOk_click);
}

void CDeviceLogindialog::btnOk_click()
{
    // Only the user name is required, and an empty password is accepted. Returning without done()
    // keeps the dialog open with the hint showing.
    if (lineUserName->text().isEmpty()) {
        labHintUserName->setText(TranslateText(QStringLiteral("Device.Please input a user name!")));
        labHintUserName->show();
        return;
    }
    m_strUserName = lineUserName->text();
    m_strPassWord = linePassword->text();
    m_nNetMode = cmbMode->currentData().toInt();
    // An empty combo box has the current index -1, in which case the group is 0.
    m_nGroupId = cmbGroup->currentIndex() >= 0 ? cmbGroup->currentData().toLongLong() : 0;
    done(1);
}

void CDeviceLogindialog::btnCancel_click() { done(0); }
