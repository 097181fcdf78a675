#pragma once
// Resets the password of the built-in administrator "admin" after the three security
// questions chosen at the first run are answered exactly as then. Page 1 shows the questions,
// page 0 (reached only by three right answers) takes the new password.

#include "widgets/TitleDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QValidator;

class CForgotpwd : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CForgotpwd(QWidget* parent = nullptr);
    ~CForgotpwd() override;

    // The form's controls, by their object names (tests drive them).
    QStackedWidget* stackedWidget = nullptr;
    QLabel* labIcon = nullptr;
    QLabel* labTitle = nullptr;
    QLabel* labPassword = nullptr;
    QLineEdit* linePassword = nullptr;
    QLabel* labError1 = nullptr;
    QLabel* labSrtength = nullptr;
    QLabel* labGrade1 = nullptr;
    QLabel* labGrade2 = nullptr;
    QLabel* labGrade3 = nullptr;
    QLabel* labConfirm = nullptr;
    QLineEdit* lineConfirm = nullptr;
    QLabel* labError2 = nullptr;
    QPushButton* btnOk = nullptr;
    QLabel* labIcon2 = nullptr;
    QLabel* labTitle2 = nullptr;
    QLabel* labQuestion[3] = {};
    QLabel* labQuestionText[3] = {};   // labQuestion11, labQuestion22, labQuestion33
    QLabel* labAnswer[3] = {};
    QLineEdit* lineAnswer[3] = {};
    QLabel* labError = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* butCancel = nullptr;

private slots:
    void butNext_click();
    void butCancel_click();
    void butOK_click();
    void GradeChanged(const QString& text);

private:
    void BuildForm();

    QDialog* m_form = nullptr;
    QValidator* m_validator = nullptr;
    int grade = 0;
};
