/*
 * Edits the network settings of one found device and keeps them in two forms, as text in m_netCfg
 * and as a binary block in m_netCommon. SetSearchInfo has to run before the dialog is shown: it
 * fills the edits and takes over the device's whole block, so values the form does not show are
 * kept. btnOk_click checks all network fields before it writes either form, then ends with 1,
 * after which the caller reads both through the getters. User name and password stay in their
 * edits and are not part of either form.
 */
#include "pages/devices/DeviceModifyDialog.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStringList>
#include <QVBoxLayout>

#include <cstring>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "store/StoreXmlFile.h"

namespace {

// Blanks around the number are allowed, so " 8000 " gives 8000. "0", "65536" and "80a" are
// refused, and *port then keeps its old value.
bool ParsePort(const QString& text, int* port)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < 1 || v > 65535)
        return false;
    *port = v;
    return true;
}

}  // namespace

CDeviceModifyDialog::CDeviceModifyDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    // Both are plain structures without initial values; zeroing them keeps members that are not
    // set later from holding random bytes.
    std::memset(&m_netCfg, 0, sizeof m_netCfg);
    std::memset(&m_netCommon, 0, sizeof m_netCommon);
    setObjectName(QStringLiteral("CDeviceModifyDialog"));
    auto* inner = new QDialog(this, Qt::FramelessWindowHint);
    // Makes the inner dialog an embedded child of the content layout instead of a separate window.
    inner->setWindowFlags(Qt::Widget);
    m_contentLayout->addWidget(inner);
    auto* vbox = new QVBoxLayout(inner);
    auto* grid = new QGridLayout;
    vbox->addLayout(grid);
    // Creates one label and edit pair in grid row r and stores both pointers in the members passed
    // by reference.
    auto row = [&](QLabel*& lab, const char* labName, const char* key, QLineEdit*& edit, const char* editName, int r) {
        lab = new QLabel(TranslateText(QLatin1String(key)), inner);
        lab->setObjectName(QLatin1String(labName));
        edit = new QLineEdit(inner);
        edit->setObjectName(QLatin1String(editName));
        edit->setFixedSize(130, 23);
        grid->addWidget(lab, r, 0);
        grid->addWidget(edit, r, 1);
    };
    auto hint = [&](QLabel*& lab, const char* name, int r) {
        lab = new QLabel(inner);
        lab->setObjectName(QLatin1String(name));
        grid->addWidget(lab, r, 1);
    };
    row(labUsername, "labUsername", "Device.Username:", lineUsername, "lineUsername", 0);
    hint(labHintUsername, "labHintUsername", 1);
    row(labPassword, "labPassword", "Device.Password:", linePassword, "linePassword", 2);
    linePassword->setEchoMode(QLineEdit::Password);
    row(labNewIP, "labNewIP", "Device.New IP:", lineNewIP, "lineNewIP", 3);
    hint(labHintIP, "labHintIP", 5);
    row(labSubMask, "labSubMask", "Device.SubMask:", lineSubMask, "lineSubMask", 6);
    hint(labHintMask, "labHintMask", 7);
    row(labGateWay, "labGateWay", "Device.GateWay:", lineGateWay, "lineGateWay", 8);
    hint(labHintGateWay, "labHintGateWay", 9);
    row(labPort, "labPort", "Device.Port:", linePort, "linePort", 10);
    hint(labHintPort, "labHintPort", 11);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(TranslateText(QStringLiteral("Device.Ok")), inner);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(75, 23);
    btnCancel = new QPushButton(TranslateText(QStringLiteral("Device.Cancel")), inner);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 23);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    vbox->addLayout(buttons);
    SetTitle(TranslateText(QStringLiteral("Device.Modify Device IP")));

    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    if (s.m_bAutoFill) {
        lineUsername->setText(s.m_strDevUserName);
        linePassword->setText(s.m_strDevPassword);
    }
    // HideHints goes through all five hint labels, so it can run only after each of them has been
    // created.
    HideHints();
    resize(300, 230);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceModifyDialog::btnCancel_click);
    connect(btnOk, &QPushButton::clicked, this, &CDeviceModifyDialog::btnOk_click);
}

QString CDeviceModifyDialog::QuadText(uint32_t word)
{
    // The bytes are taken in memory order, so the text does not depend on the byte order of the
    // machine: C0 A8 01 0A in memory gives 192.168.1.10.
    uint8_t b[4];
    std::memcpy(b, &word, 4);
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

bool CDeviceModifyDialog::ParseDottedQuad(const QString& text, std::array<uint8_t, 4>* bytes)
{
    // The result is zeroed first and the parts are gathered in a local array, so a failure at the
    // third part does not leave the first two behind.
    bytes->fill(0);
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    std::array<uint8_t, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const QString& p = parts[i];
        // Empty parts come from texts such as "1.2.3.", which still splits into four. The limit of
        // three characters keeps the number at 999 or less, so toInt cannot overflow.
        if (p.isEmpty() || p.size() > 3)
            return false;
        // toInt alone would also accept signs and blanks, as in "+1" or " 1"; only plain digits
        // may pass.
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const int v = p.toInt();
        if (v > 255)
            return false;
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    *bytes = out;
    return true;
}

void CDeviceModifyDialog::HideHints()
{
    for (QLabel* l : {labHintUsername, labHintIP, labHintMask, labHintGateWay, labHintPort})
        l->hide();
}

void CDeviceModifyDialog::ShowHint(QLabel* hint, const char* key)
{
    // Hiding the others first means that at most one hint is visible, the one for the latest
    // failure.
    HideHints();
    hint->setText(TranslateText(QLatin1String(key)));
    hint->show();
}

void CDeviceModifyDialog::SetSearchInfo(const KX_SEARCH_DEVICE_INFO& info)
{
    // The length is bounded by the field, as the address may fill it without a terminating zero.
    const QString address = QString::fromUtf8(info.IpAddr, static_cast<int>(strnlen(info.IpAddr, sizeof info.IpAddr)));
    CopyFieldText(m_netCfg.IpAddr, sizeof m_netCfg.IpAddr, address.toUtf8().constData());
    m_netCfg.Port = info.Port;
    lineNewIP->setText(address);
    linePort->setText(QString::number(info.Port));
    lineSubMask->setText(QuadText(info.NetCommon.NetMask));
    lineGateWay->setText(QuadText(info.NetCommon.Gateway));
    // The whole block is copied, not just the values shown, so btnOk_click can overwrite four
    // members and leave the rest as the device reported them.
    m_netCommon = info.NetCommon;
}

void CDeviceModifyDialog::btnOk_click()
{
    struct Field
    {
        QLineEdit* edit;
        QLabel* hint;
        const char* empty;
        const char* invalid;
    };
    // The order of this table is also the index into quads below: 0 is the address, 1 the mask and
    // 2 the gateway. Changing it means changing the copies at the end too.
    const Field fields[] = {
        {lineNewIP, labHintIP, "Device.IP name can not be empty!", "Device.The IP address is not valid!"},
        {lineSubMask, labHintMask, "Device.SubMask name can not be empty!", "Device.The subnet mask is not valid!"},
        {lineGateWay, labHintGateWay, "Device.GateWay name can not be empty!", "Device.The gateway is not valid!"},
    };
    // Empty fields are reported in a pass of their own before any format is checked. With a
    // malformed address and an empty gateway, the gateway hint comes first. A field of blanks
    // passes here and is refused as invalid by ParseDottedQuad.
    for (const Field& f : fields) {
        if (f.edit->text().isEmpty()) {
            ShowHint(f.hint, f.empty);
            return;
        }
    }
    if (linePort->text().isEmpty()) {
        ShowHint(labHintPort, "Device.Port can not be empty!");
        return;
    }
    std::array<uint8_t, 4> quads[3];
    for (int i = 0; i < 3; ++i) {
        if (!ParseDottedQuad(fields[i].edit->text(), &quads[i])) {
            ShowHint(fields[i].hint, fields[i].invalid);
            return;
        }
    }
    int port = 0;
    if (!ParsePort(linePort->text(), &port)) {
        ShowHint(labHintPort, "Device.The port must be 1 to 65535!");
        return;
    }
    HideHints();
    // Nothing is stored until each check has passed, so a refused OK leaves both forms unchanged.
    CopyFieldText(m_netCfg.IpAddr, sizeof m_netCfg.IpAddr, lineNewIP->text().trimmed().toUtf8().constData());
    CopyFieldText(m_netCfg.NetMask, sizeof m_netCfg.NetMask, lineSubMask->text().trimmed().toUtf8().constData());
    CopyFieldText(m_netCfg.Gateway, sizeof m_netCfg.Gateway, lineGateWay->text().trimmed().toUtf8().constData());
    m_netCfg.Port = port;
    // Copied byte by byte with the first part first, the layout QuadText reads. Assigning a
    // computed number instead would reverse the address on a little-endian machine.
    std::memcpy(&m_netCommon.IpAddr, quads[0].data(), 4);
    std::memcpy(&m_netCommon.NetMask, quads[1].data(), 4);
    std::memcpy(&m_netCommon.Gateway, quads[2].data(), 4);
    m_netCommon.Port = port;
    done(1);
}

void CDeviceModifyDialog::btnCancel_click() { done(0); }
