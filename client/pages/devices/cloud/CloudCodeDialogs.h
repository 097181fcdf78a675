#pragma once
// Registration of a new cloud account and reset of an account's password: two steps each, a
// verification code asked for a phone number or e-mail address, then the code with a password
// submitted. The dialogs only send their notifies; the Danale login panel shows the results and
// re-enables the code button through slot_code(). CRegistered and CForget differ only in their
// table (CloudCodeDialogKind).

#include <QDialog>

#include "widgets/TitleDialog.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

// What tells the two dialogs apart.
struct CloudCodeDialogKind
{
    const char* title;          // translation keys
    const char* passwordCaption;
    const char* okCaption;
    int codeCommand;            // notify of the code step
    int submitCommand;          // notify of the submit step
    int formWidth;
    int formHeight;
};

struct Ui_CloudCodeDialog
{
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* labPhone = nullptr;
    QLineEdit* linePhone = nullptr;
    QPushButton* btnGetcode = nullptr;
    QLabel* labCode = nullptr;
    QLineEdit* lineCode = nullptr;
    QLabel* labPassword = nullptr;
    QLineEdit* linePassword = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    void setupUi(QWidget* form, const CloudCodeDialogKind& kind);
};

class CCloudCodeDialog : public CTitleDialog
{
    Q_OBJECT
public:
    CCloudCodeDialog(QWidget* parent, const CloudCodeDialogKind& kind);
    ~CCloudCodeDialog() override;

    const Ui_CloudCodeDialog& Form() const { return ui; }
    const CloudCodeDialogKind& Kind() const { return m_kind; }

public slots:
    void btnGetCode();
    void btnOK();
    void btnCancel();
    void slot_code();

private:
    Ui_CloudCodeDialog ui;
    QWidget* m_pForm = nullptr;
    CloudCodeDialogKind m_kind;
};

class CRegistered : public CCloudCodeDialog
{
    Q_OBJECT
public:
    static const CloudCodeDialogKind kKind;
    explicit CRegistered(QWidget* parent = nullptr) : CCloudCodeDialog(parent, kKind) {}
};

class CForget : public CCloudCodeDialog
{
    Q_OBJECT
public:
    static const CloudCodeDialogKind kKind;
    explicit CForget(QWidget* parent = nullptr) : CCloudCodeDialog(parent, kKind) {}
};
