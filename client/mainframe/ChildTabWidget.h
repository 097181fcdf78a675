#pragma once
// A floating tab window: a frameless top-level tab widget with its own painted title area
// (title picture, tab-list and add-tab buttons, minimise, maximise/restore and close), which
// shows pages dragged out of another window. The main window keeps 17 of them.

#include <QAction>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QTabWidget>

#include "mainframe/TabType.h"
#include "mainframe/TitleArea.h"

class ChildTabBar;

// An entry of a tab-list menu that remembers that it was chosen.
class CAction : public QAction
{
    Q_OBJECT
public:
    CAction(const QString& text, QObject* parent);
    bool IsTriggered() const { return m_bTriggered; }

public slots:
    void SetTriggeredSlot();

private:
    bool m_bTriggered = false;
};

class ChildTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit ChildTabWidget(QWidget* parent = nullptr);
    ~ChildTabWidget() override;

    void AddNewTab();
    int OpenTabForRestore(tab_type type);
    void UpdateTabStyle();
    void MoveTab(int from, int to);
    void SetTabData(int index, const QVariant& data);
    QVariant TabData(int index) const;

    ChildTabBar* Bar() const { return m_pTabBar; }
    int VisibleTabCount() const { return m_nVisibleTabCount; }
    int Hovered() const { return m_nHovered; }
    bool IsMaximised() const { return m_bMaximised; }
    // The tab's page title (light skin: its data).
    QString TabName(int index) const;
    ChildTitleLayout Layout() const;
    // Builds the tab-list menu's actions (the menu itself runs only from a press).
    QList<CAction*> MakeTabListActions();

signals:
    void sig_tabDrag(int index, QPoint global);
    void sig_tabown(QString title);
    void sig_previewown(QString title);

public slots:
    void RemoveSubTabSlot(int index);
    void SetTabSelectedSlot();
    void ShowText_addtab();
    void ShowText_tab_list();
    void ShowText_close();
    void ShowText_max();
    void ShowText_reinstate();
    void ShowText_min();
    void slol_tabDrag(int index, QPoint global);
    void slot_TabOpen(tab_type type);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowTooltipIfOn(int button, const char* key);
    void ToggleMaximise();

    bool m_bMaximised = false;
    int m_nHovered = 0;
    QList<CAction*> m_TabListActions;
    QPoint m_dragAnchor;
    bool m_bDragging = false;
    ChildTabBar* m_pTabBar = nullptr;
    int m_nVisibleTabCount = 0;
    int m_nTabCapacity = 0;
    QRect m_normalGeometry;
};
