/*
 * Turns clicks on a row of tool buttons into signals and shows which split count is in force. The
 * split buttons and the menu entries share one exclusive action group, and each action carries its
 * count as data, so a single slot reports a chosen count through changePageNum. The paging, save
 * and full-screen buttons go through OnWndBtnClicked, which tells them apart by sender. A click on
 * a split only asks for it: m_pCurrent moves when SetShowWndNo is called with the count.
 */
#include "vistrel/MonitorToolBar.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include "vistrel/SplitChooser.h"
#include "vistrel/SplitConfig.h"

namespace {
// Index i ties a count to its object name, its button and its action, so this order must match
// splitNames in the constructor.
constexpr int kSplitCounts[6] = {1, 4, 6, 8, 9, 16};
constexpr int kMenuCounts[3] = {25, 36, 64};
}  // namespace

QToolButton* CMonitorToolBar::MakeButton(const char* name, const char* tip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    if (tip)
        button->setToolTip(TranslateText(tip));
    return button;
}

CMonitorToolBar::CMonitorToolBar(QWidget* parent) : QFrame(parent)
{
    const char* splitNames[6] = {"btnSignalFrame", "btnFourFrame", "btnSixFrame", "btnEightFrame", "btnNineFrame",
                                 "btnSixteenFrame"};
    for (int i = 0; i < 6; ++i)
    {
        m_pSplit[i] = MakeButton(splitNames[i], nullptr);
        m_pSplit[i]->setMinimumHeight(19);
    }
    m_pBtnMore = MakeButton("btmMoreFrame", "Vistrel.Coustom Split");
    m_pBtnMore->setMinimumHeight(19);
    m_pBtnMore->setPopupMode(QToolButton::InstantPopup);
    m_pBtnMore->setCheckable(true);
    m_pMenu = new QMenu(this);
    m_pBtnFull = MakeButton("btnPVplayer", "Vistrel.full Screen");
    m_pBtnPrev = MakeButton("btnPrive", "Vistrel.Prive page");
    m_pBtnNext = MakeButton("btnNext", "Vistrel.Next page");
    m_pBtnSaveView = MakeButton("btnSaveView", "Vistrel.Save View");
    for (int i = 0; i < 3; ++i)
        m_pMenuActions[i] = m_pMenu->addAction(QString::number(kMenuCounts[i]));

    setStyleSheet(LiveViewStyleSheet() + "QFrame{background-color: transparent;}");

    m_pChooser = new CSplitCustomDialog(this);
    // The chooser's signal is passed on as the bar's own, so listeners connect to the bar alone.
    connect(m_pChooser, SIGNAL(sig_btnWndSwidch(int,int)), this, SIGNAL(sig_btnWndSwidch(int,int)));

    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setContentsMargins(15, 0, 25, 0);
    m_pLayout->addWidget(m_pBtnSaveView);
    m_pLayout->addStretch(1);
    for (QToolButton* b : m_pSplit)
        m_pLayout->addWidget(b);
    for (QToolButton* b : {m_pBtnMore, m_pBtnPrev, m_pBtnNext, m_pBtnFull})
        m_pLayout->addWidget(b);

    m_pGroup = new QActionGroup(this);
    m_pGroup->setExclusive(true);
    for (int i = 0; i < 6; ++i)
    {
        m_pSplitActions[i] = new QAction(m_pSplit[i]);
        m_pSplitActions[i]->setCheckable(true);
        m_pSplitActions[i]->setData(kSplitCounts[i]);
        m_pGroup->addAction(m_pSplitActions[i]);
        // With a default action the button mirrors the action's checked state, and a click on it
        // triggers the action. That is why the split buttons are connected through the group and
        // not to OnWndBtnClicked.
        m_pSplit[i]->setDefaultAction(m_pSplitActions[i]);
    }
    for (int i = 0; i < 3; ++i)
    {
        m_pMenuActions[i]->setCheckable(true);
        m_pMenuActions[i]->setData(kMenuCounts[i]);
        m_pGroup->addAction(m_pMenuActions[i]);
    }
    for (QToolButton* b : m_pSplit)
        b->setFocusPolicy(Qt::NoFocus);
    for (QToolButton* b : {m_pBtnMore, m_pBtnPrev, m_pBtnNext, m_pBtnFull})
        b->setFocusPolicy(Qt::NoFocus);

    connect(m_pGroup, SIGNAL(triggered(QAction*)), this, SLOT(onFrameButtonClick(QAction*)));
    for (QToolButton* b : {m_pBtnPrev, m_pBtnNext, m_pBtnSaveView, m_pBtnFull, m_pBtnMore})
        connect(b, SIGNAL(clicked()), this, SLOT(OnWndBtnClicked()));
    setMouseTracking(true);
}

void CMonitorToolBar::AddWidget(QWidget* widget)
{
    // Index 1 lies between the save-view button and the stretch, so a later widget lands left of
    // earlier ones: adding A, then B gives save view, B, A, stretch.
    m_pLayout->insertWidget(1, widget);
}

void CMonitorToolBar::InsertWidget(int index, QWidget* widget)
{
    m_pLayout->insertWidget(index, widget);
}

void CMonitorToolBar::UseSplitMenu()
{
    // Once a menu is set, the popup mode opens it on press and OnWndBtnClicked no longer shows the
    // chooser.
    m_pBtnMore->setMenu(m_pMenu);
}

void CMonitorToolBar::HideViewButtons()
{
    for (QToolButton* b : {m_pBtnSaveView, m_pBtnPrev, m_pBtnNext, m_pBtnFull})
        b->hide();
}

void CMonitorToolBar::SetButtonsDisabled(bool disabled)
{
    for (QToolButton* b : m_pSplit)
        b->setDisabled(disabled);
    for (QToolButton* b : {m_pBtnMore, m_pBtnPrev, m_pBtnNext, m_pBtnSaveView})
        b->setDisabled(disabled);
}

// Marks the button for nNum without emitting changePageNum, since setChecked does not trigger an
// action. A count that is in neither table and is not 49 leaves m_pCurrent null.
void CMonitorToolBar::SetShowWndNo(int nNum)
{
    if (m_pCurrent)
    {
        m_pCurrent->setChecked(false);
        m_pCurrent = nullptr;
    }
    for (int i = 0; i < 6; ++i)
    {
        if (kSplitCounts[i] != nNum)
            continue;
        m_pSplitActions[i]->setChecked(true);
        // Needed when the same count is set twice: the button was unchecked above, but its action
        // is still checked, so checking the action changes nothing and does not refresh the
        // button.
        m_pSplit[i]->setChecked(true);
        m_pCurrent = m_pSplit[i];
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        if (kMenuCounts[i] != nNum)
            continue;
        m_pMenuActions[i]->setChecked(true);
        m_pBtnMore->setChecked(true);
        m_pCurrent = m_pBtnMore;
        return;
    }
    // 49 has no action of its own, so just the more button is marked.
    if (nNum == 49)
    {
        m_pBtnMore->setChecked(true);
        m_pCurrent = m_pBtnMore;
    }
}

void CMonitorToolBar::onFrameButtonClick(QAction* action)
{
    emit changePageNum(action->data().toInt());
}

void CMonitorToolBar::OnWndBtnClicked()
{
    const QObject* from = sender();
    if (from == m_pBtnPrev)
        emit wndBtnClicked(BTN_PREV_PAGE);
    else if (from == m_pBtnNext)
        emit wndBtnClicked(BTN_NEXT_PAGE);
    else if (from == m_pBtnSaveView)
        emit wndBtnClicked(BTN_SAVE_VIEW);
    else if (from == m_pBtnFull)
        emit wndfullScreen();
    else if (from == m_pBtnMore && !m_pBtnMore->menu())
    {
        // Its checked look tells that the page shows a count the split buttons lack, not a click.
        m_pBtnMore->setChecked(m_pCurrent == m_pBtnMore);
        // The chooser opens up and to the left of the button: a corner at (900, 1000) puts it at
        // (750, 750).
        const QPoint corner = m_pBtnMore->mapToGlobal(QPoint(0, 0));
        m_pChooser->move(corner.x() - 150, corner.y() - 250);
        m_pChooser->show();
        m_pChooser->setFocus();
    }
}
