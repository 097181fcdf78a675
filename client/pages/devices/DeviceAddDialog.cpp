/*
 * Runs the form that adds one device or changes a stored one. The constructor builds the widgets
 * and fills the combos, Init then picks add or edit mode, and the Add and Save buttons lead to
 * slo_AddDevice. That slot checks the fields, writes them into the dialog's own record m_pDevice
 * and hands this to the main window's device operations, or sends a message instead when the
 * method is 9. Combo rows carry their value as item data, so code compares data and not row
 * numbers. A refused field shows its red hint and leaves the form open.
 */
#include "pages/devices/DeviceAddDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <cstring>
#include <ctime>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/PasswordCipher.h"
#include "logic/LogicMsg.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/devices/DeviceOps.h"
#include "pages/devices/DeviceRules.h"
#include "pages/devices/LanDialogHooks.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

namespace {

QString Tr(const char* key) { return TranslateText(QLatin1String(key)); }

// One transparent pixmap, 1 by 24, made on the first call and shared by the combo rows. Together
// with the icon size set in BuildForm it gives each row its height without a visible icon. A
// QPixmap needs the running GUI application, so it is built inside the function and not as a
// global.
QIcon RowIcon()
{
    static QPixmap pixmap = [] {
        QPixmap p(1, 24);
        p.fill(Qt::transparent);
        return p;
    }();
    return QIcon(pixmap);
}

// Without data the row holds an invalid QVariant: CurrentData reads it as 0 and SelectByData
// passes over it.
void AddItem(QComboBox* combo, const QString& text, const QVariant& data = QVariant())
{
    combo->addItem(RowIcon(), text, data);
}

// Writes text into a zero-filled field; the caller has checked that it fits with its zero.
void PutField(char* field, size_t size, const QByteArray& text)
{
    // Clearing the whole field first removes the tail of a longer old text, so "Hall" written over
    // "Hallway" leaves no "way" behind, and it supplies the closing zero. At most size - 1 bytes
    // are copied, 63 for a field of 64.
    std::memset(field, 0, size);
    std::memcpy(field, text.constData(), std::min(static_cast<size_t>(text.size()), size - 1));
}

// Overwrites before letting go, since clear alone drops the buffer with the password's bytes still
// in it.
void Wipe(QByteArray& bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

void Wipe(char* buffer, size_t size)
{
    // Writing through a volatile pointer keeps the compiler from dropping the loop as a store
    // nobody reads, which it may do with memset on a buffer about to go out of scope.
    volatile char* p = buffer;
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

}  // namespace

void FillGroupCombo(int orgId, QComboBox* combo, bool clear)
{
    if (!combo)
        return;
    if (clear)
        combo->clear();
    CConfigStore* store = CConfigStore::GetInstance();
    OrgRecord org;
    if (!store || store->FindOrg(orgId, org) != 0)
        return;
    // strnlen bounds the read to the array in case the name fills it without a closing zero. The
    // id is stored as qint64 because the groups are later compared through toLongLong.
    AddItem(combo, QString::fromUtf8(org.OrgName, static_cast<int>(strnlen(org.OrgName, sizeof org.OrgName))),
            QVariant::fromValue<qint64>(org.ID));
    // Children are added right after their parent, which gives the depth-first order. They pass
    // clear as false, or each call would empty the rows added before it.
    for (int child : org.Children) {
        if (child != orgId)   // the root is its own parent: never walk it again
            FillGroupCombo(child, combo, false);
    }
}

CDeviceAddDialog::CDeviceAddDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    // The dialog owns this record from here to its destructor. It is a working copy: add mode
    // fills it from the form, edit mode loads the stored device into it.
    m_pDevice = new CDeviceRecord();
    m_pDevice->Clear();
    BuildForm();
    SetTitle(Tr("Device.ManualAdd"));

    CConfigStore* store = CConfigStore::GetInstance();
    SdkDescription desc;
    if (store && store->FirstSdkInfo(desc) == 0) {
        do {
            AddItem(cmbModel, TranslateText(QString::fromUtf8(desc.Info, static_cast<int>(strnlen(desc.Info, sizeof desc.Info)))),
                    desc.DevFac);
            // Each step starts from an empty description, so no text of the previous model can
            // carry over.
            desc = SdkDescription();
        } while (store->NextSdkInfo(desc) == 0);
    }
    FillMethods(0);
    AddItem(cmbType, Tr("Device.DVR"), 1);
    AddItem(cmbType, Tr("Device.IPC"), 2);
    AddItem(cmbType, Tr("Device.NVR"), 4);
    AddItem(cmbMode, Tr("Device.Unicast"), 0);
    AddItem(cmbMode, Tr("Device.Multicast"), 2);
    // A placeholder without data, so CurrentData gives 0 for it. Init empties the combo and fills
    // in the real groups.
    AddItem(cmbGroup, Tr("Device.Default Group"));
    ShowFieldHint(0);
    if (CAppContext::GetInstance()->m_Settings.m_bAutoFill)
        ResetForNext();

    // Connected after the combos are filled, so the slots do not run on half-built lists. Both
    // saving buttons share one slot, which tells them apart by its sender.
    connect(btnadd, &QPushButton::clicked, this, &CDeviceAddDialog::slo_AddDevice);
    connect(btnSaveContinue, &QPushButton::clicked, this, &CDeviceAddDialog::slo_AddDevice);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceAddDialog::btnCancel_click);
    connect(cmbModel, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CDeviceAddDialog::slo_cmbModel_changed);
    connect(cmbMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CDeviceAddDialog::slo_cmbMethod_changed);
    connect(cmbType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CDeviceAddDialog::slo_cmbType_changed);
}

CDeviceAddDialog::~CDeviceAddDialog()
{
    // The record still holds the enciphered password, so it is zeroed before the memory is given
    // back.
    Wipe(m_pDevice->PassWord, sizeof m_pDevice->PassWord);
    delete m_pDevice;
}

// Creates the widgets and places them; the texts, combo rows and visibility that depend on
// settings come later in the constructor and Init. The helper lambdas take the member pointers by
// reference and set them as they create each widget.
void CDeviceAddDialog::BuildForm()
{
    auto* inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("CDeviceAddDialogClass"));
    inner->setFixedSize(495, 335);
    auto* widget_2 = new QWidget(inner);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setGeometry(30, 0, 401, 291);
    auto* grid = new QGridLayout(widget_2);
    grid->setObjectName(QStringLiteral("gridLayout"));

    auto label = [&](QLabel*& l, const char* name, const char* key) {
        l = new QLabel(key ? Tr(key) : QString(), widget_2);
        l->setObjectName(QLatin1String(name));
    };
    auto hint = [&](QLabel*& l, const char* name, int row) {
        l = new QLabel(widget_2);
        l->setObjectName(QLatin1String(name));
        l->setStyleSheet(QStringLiteral("color:red;"));
        l->setWordWrap(true);
        // A hint spans both columns in a row of its own under its field. Hidden, it takes no room,
        // so the form closes up around it.
        grid->addWidget(l, row, 0, 1, 2);
    };
    auto line = [&](QLineEdit*& e, const char* name) {
        e = new QLineEdit(widget_2);
        e->setObjectName(QLatin1String(name));
    };
    auto combo = [&](QComboBox*& c, const char* name) {
        c = new QComboBox(widget_2);
        c->setObjectName(QLatin1String(name));
        c->setIconSize(QSize(1, 24));
    };
    label(labDeviceName, "labDeviceName", "Device.Decice Name:");
    line(lineDeviceName, "lineDeviceName");
    grid->addWidget(labDeviceName, 0, 0);
    grid->addWidget(lineDeviceName, 0, 1);
    hint(labHintDName, "labHintDName", 1);
    label(labModel, "labModel", "Device.Model");
    combo(cmbModel, "cmbModel");
    grid->addWidget(labModel, 3, 0);
    grid->addWidget(cmbModel, 3, 1);
    label(labMethodAdd, "labMethodAdd", "Device.Method to add:");
    combo(cmbMethod, "cmbMethod");
    grid->addWidget(labMethodAdd, 4, 0);
    grid->addWidget(cmbMethod, 4, 1);
    label(labType, "labType", "Device.Type");
    combo(cmbType, "cmbType");
    grid->addWidget(labType, 5, 0);
    grid->addWidget(cmbType, 5, 1);
    label(labMode, "labMode", "Device.Mode");
    combo(cmbMode, "cmbMode");
    grid->addWidget(labMode, 6, 0);
    grid->addWidget(cmbMode, 6, 1);
    label(labIPDomain, "labIPDomain", "Device.IP/Domain Name:");
    line(lineIPDomain, "lineIPDomain");
    grid->addWidget(labIPDomain, 7, 0);
    grid->addWidget(lineIPDomain, 7, 1);
    hint(labHintIPName, "labHintIPName", 8);
    label(labPort, "labPort", "Device.Port:");
    line(linePort, "linePort");
    grid->addWidget(labPort, 9, 0);
    grid->addWidget(linePort, 9, 1);
    hint(labHintPort, "labHintPort", 10);
    label(labGroup, "labGroup", "Device.Group name:");
    combo(cmbGroup, "cmbGroup");
    cmbGroup->setEditable(false);
    grid->addWidget(labGroup, 11, 0);
    grid->addWidget(cmbGroup, 11, 1);
    label(labUserName, "labUserName", "Device.User Name:");
    line(lineUserName, "lineUserName");
    grid->addWidget(labUserName, 12, 0);
    grid->addWidget(lineUserName, 12, 1);
    hint(labHintUName, "labHintUName", 13);
    label(labPassword, "labPassword", "Device.Password:");
    line(linePassword, "linePassword");
    linePassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(labPassword, 14, 0);
    grid->addWidget(linePassword, 14, 1);

    // The buttons sit on the inner widget at fixed places, outside the grid. They start at 310 and
    // are 23 high, so they end at 333 within the fixed height of 335, below the grid's widget,
    // which ends at 291.
    auto button = [&](QPushButton*& b, const char* name, const char* key, QRect geometry) {
        b = new QPushButton(Tr(key), inner);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
    };
    button(btnSaveContinue, "btnSaveContinue", "Device.Save and Continue", QRect(130, 310, 131, 23));
    button(btnadd, "btnadd", "Device.Add", QRect(280, 310, 75, 23));
    button(btnCancel, "btnCancel", "Device.Cancel", QRect(370, 310, 75, 23));
    m_contentLayout->addWidget(inner);
}

// Gives the selected row's number, or 0 both when no row is selected and when the row has no data.
// As 0 is also a real value, such as the IP method, callers that must tell the cases apart pass
// has, which is true when a row is selected.
int CDeviceAddDialog::CurrentData(const QComboBox* combo, bool* has)
{
    const int index = combo->currentIndex();
    const bool present = index >= 0 && combo->itemData(index).isValid();
    if (has)
        *has = index >= 0;
    return present ? combo->itemData(index).toInt() : 0;
}

// Selects the first row whose data equals value. Without a match it clears the selection, which
// CurrentData reports through has; edit mode relies on that to keep a stored value the list does
// not offer.
void CDeviceAddDialog::SelectByData(QComboBox* combo, qint64 value)
{
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant d = combo->itemData(i);
        if (d.isValid() && d.toLongLong() == value) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    combo->setCurrentIndex(-1);
}

// Rebuilds the method list for a model. Kind 0 gets IP, Domain and the cloud methods allowed by
// the bits of m_nP2P, the two disable switches and the cloud login state. With m_nP2P at 5, bits
// 0x01 and 0x04 are set, so methods 3 (unless m_bDisableLtCloud is set) and 7 are offered, but not
// 5 or 8.
void CDeviceAddDialog::FillMethods(int modelKind)
{
    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    cmbMethod->clear();
    AddItem(cmbMethod, Tr("Device.IP"), 0);
    AddItem(cmbMethod, Tr("Device.Domain"), 1);
    // Other kinds have a fixed list of three. The first row is selected here too, because Qt makes
    // the first item added to an empty combo current.
    if (modelKind != 0) {
        AddItem(cmbMethod, Tr("Could"), 3);
        return;
    }
    if ((s.m_nP2P & 0x01) && !s.m_bDisableLtCloud)
        AddItem(cmbMethod, Tr("Device.P2P_V1"), 3);
    if ((s.m_nP2P & 0x02) && !s.m_bDisableHsCloud)
        AddItem(cmbMethod, Tr("Device.P2P_V3"), 5);
    if (s.m_nP2P & 0x04)
        AddItem(cmbMethod, Tr("Device.P2P_V4"), 7);
    if (s.m_nP2P & 0x08)
        AddItem(cmbMethod, Tr("Device.P2P_V5"), 8);
    if (CAppContext::GetInstance()->m_UiState.m_byCloudLoginDone)
        AddItem(cmbMethod, Tr("Device.P2P_V6"), 9);
    cmbMethod->setCurrentIndex(0);
}

// Fits the address row to the method: IP and domain need a port, the cloud methods take an ID and
// hide it. Any other number leaves the labels as they are.
void CDeviceAddDialog::SetAddressLabel(int method)
{
    if (method == 0 || method == 1) {
        labPort->show();
        linePort->show();
        labIPDomain->setText(Tr("Device.IP/Domain Name:"));
    } else if (method == 3 || method == 4 || method == 5 || method == 7 || method == 8 || method == 9) {
        labPort->hide();
        linePort->hide();
        labIPDomain->setText(Tr("Device.Cloud ID:"));
    }
}

// The row index is ignored, since the rows move with the settings: the third row may be method 3
// on one client and 5 on another.
void CDeviceAddDialog::slo_cmbMethod_changed(int) { SetAddressLabel(CurrentData(cmbMethod)); }

// The list is rebuilt from scratch, so a change of model puts the method back to IP.
void CDeviceAddDialog::slo_cmbModel_changed(int) { FillMethods(CurrentData(cmbModel)); }

void CDeviceAddDialog::slo_cmbType_changed(int)
{
    const bool ipc = CurrentData(cmbType) == 2;
    labMode->setVisible(ipc);
    cmbMode->setVisible(ipc);
}

void CDeviceAddDialog::ShowFieldHint(int which)
{
    QLabel* hints[4] = {labHintDName, labHintIPName, labHintPort, labHintUName};
    for (QLabel* h : hints)
        h->hide();
    // Hint numbers start at 1 while the array starts at 0, so the array's order must match the
    // numbers passed to Refuse. Hint 3, for example, is hints[2], the port. 0 or a number out of
    // range shows none.
    if (which >= 1 && which <= 4)
        hints[which - 1]->show();
    labMode->hide();
    cmbMode->hide();
}

// Model, type and method keep their selection, so a series of like devices needs only the
// differing fields. It runs after Save and Continue, and from the constructor when m_bAutoFill is
// set.
void CDeviceAddDialog::ResetForNext()
{
    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    lineDeviceName->clear();
    lineIPDomain->clear();
    if (cmbGroup->count() > 0)
        cmbGroup->setCurrentIndex(0);
    linePort->setText(s.m_strDevPort);
    lineUserName->setText(s.m_strDevUserName);
    linePassword->setText(s.m_strDevPassword);
    for (QLabel* h : {labHintDName, labHintIPName, labHintPort, labHintUName})
        h->hide();
    labMode->hide();
    cmbMode->hide();
}

void CDeviceAddDialog::btnCancel_click() { close(); }

// Edit mode differs from add mode in what it leaves open: only the name, user name and password
// stay editable, and the other fields are filled in and disabled.
void CDeviceAddDialog::Init(int rootOrgId, CDeviceRecord* device)
{
    m_nRootOrg = rootOrgId;
    cmbGroup->setEditable(false);
    FillGroupCombo(rootOrgId, cmbGroup, true);
    if (!device) {
        m_nMode = 1;
        SetTitle(Tr("Device.ManualAdd"));
        return;
    }
    btnSaveContinue->hide();
    btnadd->setText(Tr("Device.Save"));
    m_nMode = 0;
    SetTitle(Tr("Device.Modify"));
    m_pDevice->Assign(*device);

    // The model comes before the method, because changing it runs slo_cmbModel_changed, which
    // rebuilds the method list and would undo a method chosen earlier.
    SelectByData(cmbModel, m_pDevice->DevFac);
    SelectByData(cmbType, m_pDevice->DevType);
    SelectByData(cmbMode, m_pDevice->NetMode);
    SelectByData(cmbMethod, m_pDevice->bIp);
    // Called with the stored method and not left to the slot. If method 3 is stored but no longer
    // offered, the combo has no selection, the slot reads 0 and shows the IP label; this call puts
    // the Cloud ID label back.
    SetAddressLabel(m_pDevice->bIp);

    const QString address = QString::fromStdString(m_pDevice->AdressText());
    const QString name = QString::fromStdString(m_pDevice->DevNameText());
    lineIPDomain->setText(address);
    linePort->setText(QString::number(m_pDevice->Port));
    // A device without a name shows its address in the name field, so the field the save requires
    // is not empty.
    lineDeviceName->setText(name.isEmpty() ? address : name);
    lineUserName->setText(QString::fromUtf8(m_pDevice->UserName, static_cast<int>(strnlen(m_pDevice->UserName, sizeof m_pDevice->UserName))));
    // The stored password is never shown: an empty field keeps it.
    linePassword->clear();

    for (QWidget* w : std::initializer_list<QWidget*>{cmbMethod, cmbModel, cmbMode, cmbGroup, lineIPDomain, linePort, cmbType})
        w->setEnabled(false);

    // The first row added is already current, so a match at 0 needs no call.
    int match = -1;
    for (int i = 0; i < cmbGroup->count(); ++i) {
        if (cmbGroup->itemData(i).isValid() && cmbGroup->itemData(i).toLongLong() == m_pDevice->OrgID) {
            match = i;
            break;
        }
    }
    if (match != 0)
        cmbGroup->setCurrentIndex(match);
}

// Shows why the input was refused and marks the field by its hint number. It returns nothing, so
// that slo_AddDevice can refuse and leave in one return statement.
void CDeviceAddDialog::Refuse(QLabel* hint, const QString& key, int which)
{
    hint->setText(TranslateText(key));
    ShowFieldHint(which);
}

// Works in a fixed order: check the fields, settle which password to store, write the record, then
// store it or ask the cloud. The widgets are checked before the record is touched, and the
// operator log gets its entry only once the store has accepted the device.
void CDeviceAddDialog::slo_AddDevice()
{
    QObject* from = sender();
    if (lineDeviceName->text().isEmpty())
        return Refuse(labHintDName, QStringLiteral("Device.Place input a Device Name."), 1);
    if (lineIPDomain->text().isEmpty())
        return Refuse(labHintIPName, QStringLiteral("Device.IP/Domain Name or Cloud ID can not be to empty!"), 2);
    if (lineUserName->text().isEmpty())
        return Refuse(labHintUName, QStringLiteral("Device.Place input a User Name."), 4);

    // Name, address, user and port are cleaned up; the password is a secret and kept as typed.
    const QByteArray name = lineDeviceName->text().simplified().toUtf8();
    const QByteArray address = lineIPDomain->text().simplified().toUtf8();
    const QByteArray user = lineUserName->text().simplified().toUtf8();
    const QString port = linePort->text().simplified();
    QByteArray password = linePassword->text().toUtf8();

    // Lengths are counted in UTF-8 bytes because the record's fields are byte arrays. Forty
    // letters "ä" make 80 bytes and are refused, though 40 is below 63.
    if (name.size() > kMaxNameBytes)
        return Refuse(labHintDName, QStringLiteral("Device.The device name is too long."), 1);
    bool hasMethod = false;
    const int methodNow = CurrentData(cmbMethod, &hasMethod);
    // The method the address check goes by. In edit mode with no row selected it is the stored
    // one, so a cloud device whose method is no longer offered is not asked for a port.
    const int method = hasMethod || m_nMode == 1 ? methodNow : m_pDevice->bIp;
    if (method == 0 || method == 1) {
        // The address is checked again here because a text of blanks passes the first check and is
        // empty once simplified.
        if (address.isEmpty() || address.size() > kMaxAddressBytes)
            return Refuse(labHintIPName, QStringLiteral("Device.DomainName or Ip address error"), 2);
        if (linePort->text().isEmpty())
            return Refuse(labHintPort, QStringLiteral("Device.Device port can not be to empty!"), 3);
    } else if (address.size() > kMaxAddressBytes) {
        return Refuse(labHintIPName, QStringLiteral("Device.The address is too long."), 2);
    }
    if (user.size() > kMaxNameBytes)
        return Refuse(labHintUName, QStringLiteral("Device.The user name is too long."), 4);

    bool hasType = false, hasMode = false, hasModel = false, hasGroup = false;
    const int type = CurrentData(cmbType, &hasType);
    const int mode = CurrentData(cmbMode, &hasMode);
    const int model = CurrentData(cmbModel, &hasModel);
    const int group = CurrentData(cmbGroup, &hasGroup);

    // The password to store: the typed one, else (edit mode) the stored one, deciphered only
    // when the user name, its prefix, changes.
    QByteArray keptStored;
    // Edit mode starts again from the stored device, not from the copy made in Init, so changes
    // made to its other fields while the dialog was open are not overwritten with old values. The
    // copy is taken before the reference is released.
    if (m_nMode == 0) {
        CDeviceRecord* stored = CConfigStore::GetInstance() ? CConfigStore::GetInstance()->FindDeviceById(m_pDevice->ID) : nullptr;
        if (!stored)
            return;
        m_pDevice->Assign(*stored);
        stored->Release();
        if (password.isEmpty() && m_pDevice->PassWord[0]) {
            const QByteArray oldUser(m_pDevice->UserName, static_cast<int>(strnlen(m_pDevice->UserName, sizeof m_pDevice->UserName)));
            // Same user name, same prefix: the enciphered bytes can be stored again as they are.
            // If "admin" becomes "root", the password is deciphered with "admin" here and
            // enciphered with "root" below.
            if (oldUser == user) {
                keptStored = QByteArray(m_pDevice->PassWord, static_cast<int>(strnlen(m_pDevice->PassWord, sizeof m_pDevice->PassWord)));
            } else {
                // Zeroed and one byte longer than the limit, which leaves room for the closing
                // zero that QByteArray(plain) stops at.
                char plain[kPasswordRoundTripLimit + 1] = {};
                if (DecryptPassword(m_pDevice->PassWord, plain, oldUser.constData()))
                    password = QByteArray(plain);
                else
                    keptStored = QByteArray(m_pDevice->PassWord, static_cast<int>(strnlen(m_pDevice->PassWord, sizeof m_pDevice->PassWord)));
                Wipe(plain, sizeof plain);
            }
        }
    }
    // The user name is part of the stored form, so a long one leaves less room for the password,
    // and only the two together can be checked. The password has no hint label of its own, so the
    // one for the user name is used.
    if (!password.isEmpty() && !PasswordFitsStoredForm(password.constData(), user.constData())) {
        Wipe(password);
        return Refuse(labHintUName, QStringLiteral("Device.The user name and password are too long."), 4);
    }

    CDeviceRecord& r = *m_pDevice;
    PutField(r.DevName, sizeof r.DevName, name);
    {
        // The address is written under the lock that the records share for their text. The block
        // ends right after the copy, so the lock is not held while the password is enciphered or
        // the device stored.
        std::lock_guard<std::mutex> lock(CDeviceRecord::TextLock());
        PutField(r.Adress, sizeof r.Adress, address);
    }
    PutField(r.UserName, sizeof r.UserName, user);
    // Cleared in either case: with no typed password and none kept, the device is stored with an
    // empty one.
    std::memset(r.PassWord, 0, sizeof r.PassWord);
    if (!password.isEmpty()) {
        if (!EncryptPassword(password.constData(), r.PassWord, user.constData())) {
            Wipe(password);
            return Refuse(labHintUName, QStringLiteral("Device.The user name and password are too long."), 4);
        }
    } else if (!keptStored.isEmpty()) {
        PutField(r.PassWord, sizeof r.PassWord, keptStored);
    }
    Wipe(password);
    bool portOk = false;
    const int portValue = port.toInt(&portOk);
    r.Port = portOk ? portValue : 0;
    // In edit mode the disabled combos keep the stored values when they found no match.
    const bool edit = m_nMode == 0;
    if (hasType || !edit)
        r.DevType = type;
    if (hasModel || !edit)
        r.DevFac = model;
    if (hasMethod || !edit)
        r.bIp = methodNow;
    if (hasMode || !edit)
        r.NetMode = mode;
    r.OrgID = group;

    FatherTabWidget* main = FatherTabWidget::MainWindow();
    const QString addressText = QString::fromUtf8(address);
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // For method 9: sends the address and name to the cloud logic and closes. It runs before
    // UpdateDevice or AddDevice, so nothing is stored here. The command is 212 for adding and 214
    // for a change.
    auto cloudRequest = [&](int command) {
        Inner_Msg_t m = Inner_Msg_t::Make(command, MSG_NOTIFY);
        m.SetText(MsgOff::Text1, address.constData());
        m.SetText(MsgOff::Text2, name.constData());
        if (main)
            main->SendLogicMsg(&m);
        close();
    };
    if (edit) {
        if (r.bIp == 9)
            return cloudRequest(214);
        // -102 is handled apart from the other failures, since it concerns the saving and not the
        // input; any other non-zero result is shown as a name conflict at the name field.
        const int updated = DeviceMainOps()->UpdateDevice(r);
        if (updated == -102) {
            // The file refused the change: nothing changed, and the form keeps the edits.
            QString why;
            if (CConfigStore* store = CConfigStore::GetInstance()) {
                store->TakeUnreportedSaveFailure(nullptr);   // told here, not again by the main window
                why = store->DataLastError();
            }
            lanui::Tell(this, Tr("Device.The change could not be saved.") + QLatin1Char('\n') + why);
            return;
        }
        if (updated != 0)
            return Refuse(labHintDName, QStringLiteral("Device.The device name has been used by other device!"), 1);
        CAppContext::GetInstance()->PostMailboxMsg(devicerules::OperatorLogMsg(devicerules::SaveLogText(r.bIp, false, addressText), now));
    } else {
        if (r.bIp == 9)
            return cloudRequest(212);
        // The same record serves each device added through Save and Continue, so it goes in with
        // ID 0 every time.
        r.ID = 0;
        if (DeviceMainOps()->AddDevice(r) != 0)
            return Refuse(labHintDName, QStringLiteral("Device.The device name or the devIp or the devmac has already exist!"), 1);
        CAppContext::GetInstance()->PostMailboxMsg(devicerules::OperatorLogMsg(devicerules::SaveLogText(r.bIp, true, addressText), now));
        // Said only once data.xml holds the device; else the operator learns it is not saved yet.
        TellAddedDevices(nullptr, Tr("Device.These selected devices have been added successfully."));
    }
    // Save and Continue keeps the dialog open with a fresh form; any other sender closes it.
    if (from == btnSaveContinue)
        ResetForNext();
    else
        close();
}
