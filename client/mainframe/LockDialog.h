#pragma once
// The lock screen: stays up, modal, until the logged-in user types their own password.
// Escape, the close command and reject do not end it.

#include "widgets/TitleDialog.h"

class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The form "CLockDialogClass".
struct Ui_CLockDialogClass
{
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* centralWidget = nullptr;
    QPushButton* btnOk = nullptr;
    QLabel* labError = nullptr;
    QWidget* layoutWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* labPassword = nullptr;
    QLineEdit* linePassword = nullptr;
    void setupUi(QDialog* form);
};

class CLockDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CLockDialog(QWidget* parent = nullptr);
    ~CLockDialog() override;

    bool IsUnlocked() const { return m_bUnlocked; }
    const Ui_CLockDialogClass& Form() const { return ui; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

public slots:
    void slo_btnOk_click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui_CLockDialogClass ui;
    QDialog* m_form = nullptr;
    bool m_bUnlocked = false;
};
