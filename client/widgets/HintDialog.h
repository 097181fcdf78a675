#pragma once
// The toast: slides up into the bottom-right corner of the screen, shows one line per
// AddHint, fades out after 5 s and closes after 6 s; the pointer resting on it holds it.
// A closed toast deletes itself (callers keep no pointer to it). It is a window of its own:
// it takes every press on it (none reaches a window it covers), drags by its top band and
// closes by its close button.

#include "widgets/TitleDialog.h"

#include <QRect>
#include <QSize>
#include <QUrl>

class CAppContext;
class QDialog;
class QFrame;
class QHBoxLayout;
class QPropertyAnimation;
class QTimer;
class QVBoxLayout;
class QWidget;

class CHintDialog : public CTitleDialog
{
    Q_OBJECT
public:
    static constexpr int kStayMs = 5000;
    static constexpr int kCloseMs = 6000;
    static constexpr int kSlideMs = 1000;
    static constexpr int kFadeMs = 1000;

    explicit CHintDialog(QWidget* parent = nullptr);
    ~CHintDialog() override;

    // Mode 1 adds a button that opens the folder of the file named by text, mode 2 a
    // "No longer remind" button, any other mode no button.
    void AddHint(const QString& text, int mode);
    // Slides the toast in, once no pop-up of the operator's is open.
    void ShowHint();
    // The last line's text replaced, the toast kept where it is: a shown one starts its
    // time again (unless the pointer holds it) and shows fully again if it was fading; one
    // that does not show is shown as ShowHint does.
    void RenewHint(const QString& text);
    // False once the toast has been closed (it is about to delete itself).
    bool IsOpen() const { return !m_bClosed; }

    // The folder the folder button opens.
    const QString& FolderPath() const { return m_strFolderPath; }

    // The text cut before its last separator ("/" or "\\", whichever comes later);
    // a text without separators stays whole.
    static QString FolderOfFile(const QString& text);
    // The URL the folder button opens: "file:///folder" for an absolute folder.
    static QUrl FolderUrl(const QString& folder);
    // Whole screen when the main window is maximised and maximising means full screen,
    // otherwise the area without the task bar.
    static QRect HintArea(bool mainMaximised, bool fullScreenSetting, const QRect& screen,
                          const QRect& available);
    // Start and end rectangles of the slide-in for a toast of the given size.
    static void SlideRects(const QRect& area, const QSize& size, QRect* start, QRect* end);

signals:
    void sig_hintbutton_click();

private slots:
    void myStay();
    void myClose();
    void filebutton_click();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SlideIn();
    // The pointer resting on the toast holds it; leaving it starts its time again.
    void Hold();
    void Release();

    // The form "CHintDialogClass".
    QDialog* m_form = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QFrame* Hintframe = nullptr;

    CAppContext* m_pContext = nullptr;
    QTimer* m_stayTimer = nullptr;
    QTimer* m_closeTimer = nullptr;
    QPropertyAnimation* m_opacityAnimation = nullptr;
    QPropertyAnimation* m_geometryAnimation = nullptr;
    QVBoxLayout* m_hintList = nullptr;
    QString m_strFolderPath;
    bool m_bClosed = false;
    bool m_bPointerOver = false;
};
