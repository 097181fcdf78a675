/*
 * Serves two account dialogs with one form and one set of handlers, told apart by a constant
 * table. The constructor copies the table, builds and captions the form from it and connects the
 * buttons. A click then checks its fields, has cloudnotify::Build pack them under one of the
 * table's commands and passes the message to cloudnotify::Send. A check that fails shows a message
 * and leaves the dialog open with its text.
 */
#include "pages/devices/cloud/CloudCodeDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/InitLanguage.h"
#include "logic/LogicMsg.h"
#include "pages/devices/cloud/CloudNotify.h"

// Values follow the member order of CloudCodeDialogKind, so 208 asks for the code, 209 submits and
// the form opens at 293 by 126. Swapping the two commands would still compile.
const CloudCodeDialogKind CRegistered::kKind = {"Device.User Registered", "Device.password:", "Device.Regisered", 208, 209, 293, 126};
const CloudCodeDialogKind CForget::kKind = {"Device.Forget Password", "Device.new password:", "Device.OK", 210, 211, 304, 128};

// The form has to outlive every use of these pointers: it is the parent of the widgets and deletes
// them, while this struct only points to them.
void Ui_CloudCodeDialog::setupUi(QWidget* form, const CloudCodeDialogKind& kind)
{
    form->resize(kind.formWidth, kind.formHeight);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    gridLayout = new QGridLayout();
    gridLayout->setSpacing(6);
    auto label = [form](const char* name) {
        auto* l = new QLabel(form);
        l->setObjectName(QLatin1String(name));
        l->setMinimumHeight(23);
        return l;
    };
    auto edit = [form](const char* name) {
        auto* e = new QLineEdit(form);
        e->setObjectName(QLatin1String(name));
        e->setMinimumHeight(23);
        return e;
    };
    auto button = [form](const char* name) {
        auto* b = new QPushButton(form);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(75, 23);
        return b;
    };
    labPhone = label("labPhone");
    linePhone = edit("linePhone");
    btnGetcode = button("btnGetcode");
    labCode = label("labCode");
    lineCode = edit("lineCode");
    labPassword = label("labPassword");
    linePassword = edit("linePassword");
    linePassword->setEchoMode(QLineEdit::Password);
    gridLayout->addWidget(labPhone, 0, 0);
    gridLayout->addWidget(linePhone, 0, 1);
    gridLayout->addWidget(btnGetcode, 0, 2);
    gridLayout->addWidget(labCode, 1, 0);
    gridLayout->addWidget(lineCode, 1, 1);
    gridLayout->addWidget(labPassword, 2, 0);
    gridLayout->addWidget(linePassword, 2, 1);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    // The expanding spacer takes the spare width and so keeps OK and Cancel at the right edge.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    btnOK = button("btnOK");
    btnCancel = button("btnCancel");
    horizontalLayout->addWidget(btnOK);
    horizontalLayout->addWidget(btnCancel);
    gridLayout->addLayout(horizontalLayout, 3, 0, 1, 3);
    verticalLayout->addLayout(gridLayout);
}

CCloudCodeDialog::CCloudCodeDialog(QWidget* parent, const CloudCodeDialogKind& kind)
    : CTitleDialog(parent, true), m_kind(kind)
{
    m_pForm = new QWidget();
    // The ui pointers are null until this call, so captions and connections have to follow it.
    ui.setupUi(m_pForm, m_kind);
    m_contentLayout->addWidget(m_pForm);
    SetTitle(TranslateText(QString::fromUtf8(m_kind.title)));
    ui.labPhone->setText(TranslateText(QStringLiteral("Device.phone/email:")));
    ui.btnGetcode->setText(TranslateText(QStringLiteral("Device.Get verification code:")));
    ui.labCode->setText(TranslateText(QStringLiteral("Device.verification code:")));
    ui.labPassword->setText(TranslateText(QString::fromUtf8(m_kind.passwordCaption)));
    ui.btnOK->setText(TranslateText(QString::fromUtf8(m_kind.okCaption)));
    ui.btnCancel->setText(TranslateText(QStringLiteral("Device.Cancel")));
    connect(ui.btnGetcode, &QPushButton::clicked, this, &CCloudCodeDialog::btnGetCode);
    connect(ui.btnOK, &QPushButton::clicked, this, &CCloudCodeDialog::btnOK);
    connect(ui.btnCancel, &QPushButton::clicked, this, &CCloudCodeDialog::btnCancel);
}

CCloudCodeDialog::~CCloudCodeDialog() = default;

void CCloudCodeDialog::btnGetCode()
{
    if (ui.linePhone->text().isEmpty()) {
        cloudnotify::ShowKey("phone/email can not be empty");
        return;
    }
    // The code step carries the address alone, whatever the other fields hold.
    Inner_Msg_t msg;
    if (!cloudnotify::Build(m_kind.codeCommand, {{MsgOff::Text1, ui.linePhone->text()}}, &msg)) {
        cloudnotify::ShowKey(cloudnotify::kTooLongKey);
        return;
    }
    cloudnotify::Send(&msg);
    // The button stays off while a code is under way; a result of 0 for notify 20 or 22 makes the
    // login panel emit sig_code, which turns it on again.
    ui.btnGetcode->setEnabled(false);
}

void CCloudCodeDialog::btnOK()
{
    // Listed in the order of the form's rows; the loop stops at the first empty one, so a click
    // shows at most one message. Spaces count as text, since nothing is trimmed.
    const struct {
        QLineEdit* edit;
        const char* key;
    } checks[] = {{ui.linePhone, "phone/email can not be empty"},
                  {ui.lineCode, "verification code can not be empty"},
                  {ui.linePassword, "password can not be empty"}};
    for (const auto& c : checks) {
        if (c.edit->text().isEmpty()) {
            cloudnotify::ShowKey(c.key);
            return;
        }
    }
    // The device-login module reads the password at 320 and the code at 576.
    Inner_Msg_t msg;
    if (!cloudnotify::Build(m_kind.submitCommand,
                            {{MsgOff::Text1, ui.linePhone->text()},
                             {MsgOff::Text2, ui.linePassword->text()},
                             {MsgOff::Text3, ui.lineCode->text()}},
                            &msg)) {
        cloudnotify::ShowKey(cloudnotify::kTooLongKey);
        return;
    }
    cloudnotify::Send(&msg);
    // Closing doesn't wait for the answer: the login panel shows the outcome after the dialog is
    // gone.
    close();
}

void CCloudCodeDialog::btnCancel()
{
    close();
}

void CCloudCodeDialog::slot_code()
{
    ui.btnGetcode->setEnabled(true);
}
