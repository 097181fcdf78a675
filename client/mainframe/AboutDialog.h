#pragma once
// The About dialog: the program icon and the product information of Config.ini's group
// About; a row whose value is empty is hidden.

#include "widgets/TitleDialog.h"

class QDialog;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The form "CAboutDialogClass".
struct Ui_CAboutDialogClass
{
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QLabel* labIcon = nullptr;
    QWidget* rows[6] = {};
    QLabel* captions[6] = {};
    QLabel* values[6] = {};
    void setupUi(QDialog* form);
};

class CAboutDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
    ~CAboutDialog() override;
    const Ui_CAboutDialogClass& Form() const { return ui; }

private:
    Ui_CAboutDialogClass ui;
    QDialog* m_form = nullptr;
};
