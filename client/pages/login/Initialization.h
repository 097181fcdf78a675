#pragma once
// First-run wizard: step 1 sets the password of the built-in administrator "admin", step 2
// its three security questions and answers, and whether to log in automatically from now on.
// Finishing writes the first-run state (FirstRun.h) and accepts; the title bar's close button
// and Cancel end it with 0 and nothing written.

#include "widgets/TitleDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QValidator;

class CInitialization : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CInitialization(QWidget* parent = nullptr);
    ~CInitialization() override;

    int exec() override;

    // The questions each box offers, translated, in order.
    static QStringList QuestionsOfBox(int nBox);

    // The form's controls, by their object names (tests drive them).
    QStackedWidget* stackedWidget = nullptr;
    QLabel* labSetting1 = nullptr;
    QLabel* labProtecion1 = nullptr;
    QLabel* labSetting2 = nullptr;
    QLabel* labProtecion2 = nullptr;
    QLabel* labIcon = nullptr;
    QLabel* labIcon2 = nullptr;
    QLabel* labTitle = nullptr;
    QLabel* labTitle2 = nullptr;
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
    QCheckBox* checkLogin = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* butCancel = nullptr;
    QLabel* labQuestion[3] = {};
    QComboBox* comQuestion[3] = {};
    QLabel* labAnswer[3] = {};
    QLineEdit* lineAnswer[3] = {};
    QLabel* labErrorAnswer[3] = {};   // labError3, labError4, labError5
    QPushButton* btnOk = nullptr;

private slots:
    void butNext_click();
    void butCancel_click();
    void butFinsh_click();
    void GradeChanged(const QString& text);

private:
    void BuildForm();
    static QString StepStyle(const QString& strPicture);

    QDialog* m_form = nullptr;
    QValidator* m_validator = nullptr;
    int grade = 0;
};
