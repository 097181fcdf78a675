#pragma once
// Base of the client's own dialogs: a frameless tool window with a title bar (title text and
// close button) above a content frame, styled by the skin's "dialogsheet.qss" and dragged
// by its top band. Subclasses add their body to m_contentLayout. Escape inside a body that is a
// dialog of its own does what the close button does (nothing while the button is hidden):
// the body would otherwise reject itself, hide, and leave an empty frame up.
// Built into the grid library from this same source: it uses only WidgetSkin.h.

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QToolButton>

class QVBoxLayout;
class TitleDialogBodyKeys;

class CTitleDialog : public QDialog
{
    Q_OBJECT
public:
    // Height of the band, from the dialog's top, in which a left press starts a drag.
    static constexpr int kDragBandHeight = 50;

    explicit CTitleDialog(QWidget* parent, bool translucent = true);
    ~CTitleDialog() override;

    void SetTitle(const QString& text);
    void SetTitleLeft();
    void SetCloseVisible(bool visible);

    // "dialogsheet.qss" of the skin's Qss folder with every ".*?" replaced by the resource
    // folder; empty when the file cannot be read.
    static QString ReadDialogSheet();
    // Every occurrence of ".*?" in text replaced by folder.
    static QString ExpandSkinFolder(QString text, const QString& folder);

public slots:
    virtual void slot_Closewindow();
    void slot_Close();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Accepts every close without rejecting: exec() returns 0 and neither rejected nor
    // finished is emitted.
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TitleDialogBodyKeys;
    bool m_bDragging = false;
    QPoint m_pressWindowPos;
    QPoint m_pressMousePos;
    QFrame m_titleBar;
    QLabel m_labTitle;
    QToolButton m_btnClose;
    QVBoxLayout* m_mainLayout = nullptr;
    TitleDialogBodyKeys* m_bodyKeys = nullptr;

protected:
    QVBoxLayout* m_contentLayout = nullptr;
};
