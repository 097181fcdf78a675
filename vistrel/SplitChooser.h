#pragma once
// Picking a split layout by its picture: the split button of the split editor's list and the
// pop-up chooser of the live and tour grids' tool bar (ten normal, ten custom previews and the
// editor button).

#include <QPixmap>
#include <QWidget>

#include <functional>

class QDialog;
class QLabel;
class QToolButton;

// The grid's style sheet for cells, title, tool bar and chooser: the skin's Qss folder's
// "liveviewsheet.qss" with every ".*?" replaced by the skin folder; empty when missing.
QString LiveViewStyleSheet();

// Builds the split editor the chooser opens (no parent, run modally); none is built while
// it is unset.
void SetSplitEditorFactory(std::function<QDialog*()> factory);

class CSplitButton : public QWidget
{
    Q_OBJECT
public:
    explicit CSplitButton(QWidget* parent = nullptr);

    void SetIcon(const QPixmap& pixmap);
    void SetText(const QString& text);
    void SetCurrent(bool current);

    QToolButton* PictureButton() const { return m_pBtnPic; }
    QLabel* Label() const { return m_pLabel; }

signals:
    void sig_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QToolButton* m_pBtnPic = nullptr;
    QLabel* m_pLabel = nullptr;
};

class CSplitCustomDialog : public QWidget
{
    Q_OBJECT
public:
    explicit CSplitCustomDialog(QWidget* parent = nullptr);

    // "btnN1".."btnN10" for normal, "btnC1".."btnC10" for custom layouts.
    QToolButton* PreviewButton(bool custom, int index) const;

signals:
    void sig_btnWndSwidch(int kind, int index);

public slots:
    void btnEditclicked();
    void slot_btnWndSwidch();
    void slot_setbtnCIcon();

protected:
    void showEvent(QShowEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QToolButton* m_pNormal[10] = {};
    QToolButton* m_pCustom[10] = {};
    QToolButton* m_pBtnEdit = nullptr;
};
