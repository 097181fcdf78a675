#pragma once
// The new-tab launcher page: one picture tile per page kind the logged-in operator may open,
// in three sections (Operation, Search, Configuration). A click emits sig_TabOpen with the
// page kind; the window that holds the page opens it.

#include <QWidget>

#include "mainframe/TabType.h"

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class CPictureToolButton;

// The form "CnewtabClass".
struct Ui_CnewtabClass
{
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QFrame* frame_Operation = nullptr;
    QLabel* lable_Operation_title = nullptr;
    QLabel* lable_Operation_hover = nullptr;
    QWidget* layoutWidget2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    CPictureToolButton* VideoWall = nullptr;
    CPictureToolButton* LiveView = nullptr;
    CPictureToolButton* Intercom = nullptr;
    CPictureToolButton* Access = nullptr;
    CPictureToolButton* Event = nullptr;
    QFrame* frame_Seach = nullptr;
    QLabel* label_Seach_title = nullptr;
    QLabel* label_Seach_hover = nullptr;
    QWidget* layoutWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    CPictureToolButton* PeopleCounting = nullptr;
    CPictureToolButton* Playback = nullptr;
    CPictureToolButton* E_Map = nullptr;
    CPictureToolButton* Log = nullptr;
    QFrame* frame_Configration = nullptr;
    QLabel* label_Configration_title = nullptr;
    QLabel* label_Configration_hover = nullptr;
    QWidget* layoutWidget1 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    CPictureToolButton* DevideCFG = nullptr;
    CPictureToolButton* User = nullptr;
    CPictureToolButton* Device = nullptr;
    CPictureToolButton* TourTask = nullptr;
    CPictureToolButton* EventConfig = nullptr;
    CPictureToolButton* RecordPlan = nullptr;

    void setupUi(QWidget* page);
};

class CNewtab : public QWidget
{
    Q_OBJECT
public:
    explicit CNewtab(QWidget* parent = nullptr);

    const Ui_CnewtabClass& Form() const { return ui; }

signals:
    void sig_TabOpen(tab_type type);

public slots:
    void slot_tabstay();
    void slot_tableave();
    void slot_tabclick();

private:
    Ui_CnewtabClass ui;
};
