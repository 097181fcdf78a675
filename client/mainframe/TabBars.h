#pragma once
// The painted tab strips of the main window (FatherTabBar) and of the floating tab windows
// (ChildTabBar): 100 pixels per visible tab, page pictures with captions in the light skin,
// and a tab dragged out of the strip reported to the owner with its drop point.

#include <QLabel>
#include <QPoint>
#include <QTabBar>
#include <QWidget>

class CPaintedTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit CPaintedTabBar(QWidget* parent, const QString& dragSheet);
    ~CPaintedTabBar() override;

    void SetTabCount(int n) { m_nTabCount = n; }
    int TabCount() const { return m_nTabCount; }
    bool IsPressed() const { return m_bPressed; }
    QWidget* DragWindow() const { return m_pDragWindow; }
    QSize sizeHint() const override;

    // The page title a tab stands for: its data where the title moved there, else its text.
    QString TabName(int index) const;
    // Light skin: turns every known page title into its picture with a caption (once per tab).
    // Dark skin: a title with "&" moves into the data and its caption doubles the "&", so it
    // shows as written.
    void ConvertTitles();
    // The picture of a page title under "/TabImages/", empty for an unknown title.
    static QString PictureOfTitle(const QString& title);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    virtual void EmitDrag(int index, const QPoint& global) = 0;
    virtual void OnNoTabLeft() = 0;

private:
    bool m_bPressed = false;
    QWidget* m_pDragWindow = nullptr;
    QLabel* m_pDragLabel = nullptr;
    int m_nTabCount = 0;
};

class FatherTabBar : public CPaintedTabBar
{
    Q_OBJECT
public:
    explicit FatherTabBar(QWidget* parent = nullptr);

signals:
    void sig_tabDrag(int index, QPoint global);
    void sig_tabcount0();

protected:
    void EmitDrag(int index, const QPoint& global) override { emit sig_tabDrag(index, global); }
    void OnNoTabLeft() override { emit sig_tabcount0(); }
};

class ChildTabBar : public CPaintedTabBar
{
    Q_OBJECT
public:
    explicit ChildTabBar(QWidget* parent = nullptr);

signals:
    void sigl_tabDrag(int index, QPoint global);

protected:
    void EmitDrag(int index, const QPoint& global) override { emit sigl_tabDrag(index, global); }
    void OnNoTabLeft() override
    {
        if (parentWidget())
            parentWidget()->hide();
    }
};

// The drag picture's size for a page picture of size s: longer side at most 300 pixels.
QSize DragPictureSize(const QSize& s);
