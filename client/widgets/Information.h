#pragma once
// The client's message box: warning icon, word-wrapped message, OK and (for a question)
// Cancel. exec() returns 1 only for OK; Cancel, Escape and the title bar's close give 0.

#include "widgets/TitleDialog.h"

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

class CInformation : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CInformation(QWidget* parent = nullptr);
    ~CInformation() override;

    void SetText(const QString& text);
    void ShowCancel();

private slots:
    void btnOk_click();
    void btnCancel_click();

private:
    // The form "CInformasionClass"; its object names are what the style sheet selects on.
    QDialog* m_form = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QLabel* labtext = nullptr;
    QLabel* labpix = nullptr;
    QWidget* layoutWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
