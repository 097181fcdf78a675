#pragma once
// Bottom bar of the live and tour grids: split buttons (1, 4, 6, 8, 9, 16), the more button
// (custom split chooser in live grids, a 25/36/64 menu in tour grids), previous and next
// page, save view, full screen, and room for the client's own widgets.

#include <QFrame>

#include "vistrel/Vistrel.h"

class QAbstractButton;
class QAction;
class QActionGroup;
class QHBoxLayout;
class QMenu;
class QToolButton;
class CSplitCustomDialog;

class CMonitorToolBar : public QFrame
{
    Q_OBJECT
public:
    explicit CMonitorToolBar(QWidget* parent);

    void AddWidget(QWidget* widget);
    void InsertWidget(int index, QWidget* widget);
    // Tour grids: the more button offers 25, 36 and 64.
    void UseSplitMenu();
    // Tour grids: no save view, previous, next or full screen.
    void HideViewButtons();
    void SetButtonsDisabled(bool disabled);

    CSplitCustomDialog* Chooser() const { return m_pChooser; }
    QAbstractButton* CurrentButton() const { return m_pCurrent; }
    QMenu* MoreMenu() const { return m_pMenu; }

signals:
    void changePageNum(int count);
    void stopPlay();
    void capture();
    void record(bool on);
    void wndBtnClicked(Btn_type_EX btnType);
    void wndfullScreen();
    void voiceChanged(int value);
    void sig_btnWndSwidch(int kind, int index);

public slots:
    void SetShowWndNo(int nNum);
    void onFrameButtonClick(QAction* action);
    void OnWndBtnClicked();

private:
    QToolButton* MakeButton(const char* name, const char* tip);

    QToolButton* m_pSplit[6] = {};
    QToolButton* m_pBtnMore = nullptr;
    QMenu* m_pMenu = nullptr;
    QToolButton* m_pBtnFull = nullptr;
    QToolButton* m_pBtnPrev = nullptr;
    QToolButton* m_pBtnNext = nullptr;
    QToolButton* m_pBtnSaveView = nullptr;
    QAction* m_pSplitActions[6] = {};
    QAction* m_pMenuActions[3] = {};
    QActionGroup* m_pGroup = nullptr;
    CSplitCustomDialog* m_pChooser = nullptr;
    QHBoxLayout* m_pLayout = nullptr;
    QAbstractButton* m_pCurrent = nullptr;
};
