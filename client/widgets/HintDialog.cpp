/*
 * Builds a notice window that closes by itself, driven by two timers and two animations. A caller
 * creates the toast, adds lines with AddHint and calls ShowHint, which waits for open pop-ups and
 * then lets SlideIn start the timers and move the window up. The stay timer begins the fade and
 * the close timer closes the window, which also deletes it. Hold and Release stop and restart both
 * timers as the pointer enters and leaves, and RenewHint restarts them when the text changes.
 */
#include "widgets/HintDialog.h"

#include "core/AppContext.h"
#include "core/DebugOutput.h"
#include "core/InitLanguage.h"
#include "widgets/PopupHold.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kDarkLineFrame[] = "QFrame{background:#000000;}";
const char kDarkTextButton[] =
    "QPushButton{padding-left:10px;text-align: left;background:#000000;border-image: url();"
    "background:#000000;border:0px;}QPushButton:hover{border-image: url();color:#ffffff;}"
    "QPushButton:pressed{border-image: url();color:#ffffff;}QPushButton:disabled{border-image: url();}";
const char kLightLineFrame[] = "QFrame{background:transparent;border:1px solid #898989;border-radius:2px;}";
const char kLightTextButton[] =
    "QPushButton{padding-left:10px;text-align: left;border-image: url();border:0px solid ;}"
    "QPushButton:hover{border-image: url();color:#000000;}QPushButton:pressed{border-image: url();"
    "color:#000000;}QPushButton:disabled{border-image: url();}";
// Added after the dialog's own sheet for style 2 only; see SlideIn.
const char kSquareCorners[] =
    "QFrame#background{border-bottom-left-radius:0px; border-bottom-right-radius:0px;}"
    "QFrame#titlebar{border-top-left-radius:0px; border-top-right-radius:0px;}";

} // namespace

CHintDialog::CHintDialog(QWidget* parent)
    : CTitleDialog(parent, false)
{
    // Callers create one toast per notice and never touch it again after ShowHint.
    setAttribute(Qt::WA_DeleteOnClose);
    // A notice comes by itself: it takes neither the activation nor the keyboard from the
    // window the operator works in (a menu open there would close).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    m_strFolderPath.clear();
    m_pContext = CAppContext::GetInstance();

    // Created without a parent: adding it to m_contentLayout below gives it one and turns the
    // dialog from a window into an ordinary child of the toast.
    m_form = new QDialog;
    m_form->setObjectName(QStringLiteral("CHintDialogClass"));
    m_form->resize(400, 300);
    m_form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout = new QVBoxLayout(m_form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(m_form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout->addWidget(centralWidget);
    horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(9, 9, 9, 9);
    Hintframe = new QFrame(centralWidget);
    Hintframe->setObjectName(QStringLiteral("Hintframe"));
    Hintframe->setFrameShape(QFrame::StyledPanel);
    Hintframe->setFrameShadow(QFrame::Raised);
    horizontalLayout->addWidget(Hintframe);
    m_contentLayout->addWidget(m_form);

    SetTitle(TranslateText(QStringLiteral("MyCtrl.Hint")));
    SetTitleLeft();

    m_stayTimer = new QTimer(this);
    m_stayTimer->setObjectName(QStringLiteral("stayTimer"));
    m_closeTimer = new QTimer(this);
    m_closeTimer->setObjectName(QStringLiteral("closeTimer"));
    connect(m_stayTimer, &QTimer::timeout, this, &CHintDialog::myStay);
    connect(m_closeTimer, &QTimer::timeout, this, &CHintDialog::myClose);
    // Children of the toast, so they go with it when it deletes itself on closing.
    m_opacityAnimation = new QPropertyAnimation(this, "windowOpacity", this);
    m_opacityAnimation->setObjectName(QStringLiteral("opacityAnimation"));
    m_geometryAnimation = new QPropertyAnimation(this, "geometry", this);
    m_geometryAnimation->setObjectName(QStringLiteral("geometryAnimation"));

    // The timers run from construction, so a toast that is never shown closes too. ShowHint stops
    // them and SlideIn starts them afresh.
    m_stayTimer->start(kStayMs);
    m_closeTimer->start(kCloseMs);

    // AddHint appends its lines to this layout, which makes them children of Hintframe in the
    // order they were added. RenewHint depends on that order.
    m_hintList = new QVBoxLayout(Hintframe);
    m_hintList->setContentsMargins(0, 0, 0, 0);
}

CHintDialog::~CHintDialog() = default;

// The later of the two separators decides, so mixed paths work: "D:/rec/a.avi" gives "D:/rec".
// lastIndexOf gives -1 for a missing separator, so cut is negative only when both are missing.
QString CHintDialog::FolderOfFile(const QString& text)
{
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    const int backslash = text.lastIndexOf(QLatin1Char('\\'));
    const int cut = slash > backslash ? slash : backslash;
    return cut < 0 ? text : text.left(cut);
}

void CHintDialog::AddHint(const QString& text, int mode)
{
    QFrame* line = new QFrame;
    QHBoxLayout* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(6);

    QPushButton* textButton = new QPushButton;
    // RenewHint finds the lines by this object name, so the two must change together.
    textButton->setObjectName(QStringLiteral("hintText"));
    textButton->setText(text);
    textButton->setToolTip(text);
    textButton->setMinimumHeight(23);
    textButton->setIcon(QIcon(CAppContext::CutPixmapV(
        m_pContext->m_Settings.m_strSkinPath + QStringLiteral("/TabImages/TextTip.png"), 3, 0)));

    if (m_pContext->m_Settings.m_nStyle == 1) {
        line->setStyleSheet(QString::fromLatin1(kDarkLineFrame));
        textButton->setStyleSheet(QString::fromLatin1(kDarkTextButton));
    } else {
        line->setStyleSheet(QString::fromLatin1(kLightLineFrame));
        textButton->setStyleSheet(QString::fromLatin1(kLightTextButton));
    }
    lineLayout->addWidget(textButton);

    if (mode == 1) {
        QPushButton* folderButton = new QPushButton;
        folderButton->setObjectName(QStringLiteral("hintFolder"));
        folderButton->setMinimumSize(23, 23);
        // Keeps the folder picture square instead of stretching it over the line's spare width.
        folderButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        folderButton->setStyleSheet(QStringLiteral("border-image: url(") + m_pContext->m_Settings.m_strSkinPath
                                    + QStringLiteral("/Dialog/file.png);border: 0px solid;padding:0px"));
        connect(folderButton, &QPushButton::clicked, this, &CHintDialog::filebutton_click);
        lineLayout->addWidget(folderButton);
        m_strFolderPath = FolderOfFile(text);
    } else if (mode == 2) {
        QPushButton* remindButton = new QPushButton;
        remindButton->setObjectName(QStringLiteral("hintRemind"));
        remindButton->setMinimumHeight(23);
        remindButton->setText(TranslateText(QStringLiteral("No longer remind")));
        // The signal goes out before slot_Closewindow is called, so directly connected receivers
        // run first.
        connect(remindButton, &QPushButton::clicked, this, [this] {
            emit sig_hintbutton_click();
            slot_Closewindow();
        });
        lineLayout->addWidget(remindButton);
    }

    m_hintList->addWidget(line);
    // Each line brings its own expanding spacer, which takes up the spare height so that the lines
    // are not stretched to fill the frame.
    m_hintList->addItem(new QSpacerItem(20, 40, QSizePolicy::Expanding, QSizePolicy::Expanding));
}

QRect CHintDialog::HintArea(bool mainMaximised, bool fullScreenSetting, const QRect& screen,
                            const QRect& available)
{
    return (mainMaximised && fullScreenSetting) ? screen : available;
}

// Both rectangles share x and size, so the slide is purely vertical. For an area of 1920 x 1040 at
// 0,0 and a toast of 400 x 300, right() is 1919 and bottom() 1039: x is 1519, and y goes from 1039
// to 739. Either result pointer may be null when the caller needs only the other.
void CHintDialog::SlideRects(const QRect& area, const QSize& size, QRect* start, QRect* end)
{
    const int x = area.right() - size.width();
    if (start)
        *start = QRect(x, area.bottom(), size.width(), size.height());
    if (end)
        *end = QRect(x, area.bottom() - size.height(), size.width(), size.height());
}

void CHintDialog::ShowHint()
{
    // Held back while the operator has a pop-up open; its time runs from when it shows.
    m_stayTimer->stop();
    m_closeTimer->stop();
    // SlideIn starts both timers again, so nothing is lost of the toast's time however long the
    // wait is.
    ShowWhenNoPopup(this, [this] { SlideIn(); });
}

void CHintDialog::RenewHint(const QString& text)
{
    // The search goes through children in the order they were added, so the last match is the
    // newest line. Without any line the text is dropped, but the toast's time is still renewed.
    const auto lines = findChildren<QPushButton*>(QStringLiteral("hintText"));
    if (!lines.isEmpty()) {
        lines.last()->setText(text);
        lines.last()->setToolTip(text);
    }
    if (!isVisible()) {
        // Still held back (this waits again, its time running from when it shows), or put
        // out of sight without closing: it comes in again.
        ShowHint();
        return;
    }
    if (m_bPointerOver)
        return;  // held by the pointer: it stays as long as the pointer does
    // The fade has to stop before the opacity is set, or its next step would write over the 1.0.
    // Starting a running timer sets it back to its full interval.
    m_opacityAnimation->stop();
    setWindowOpacity(1.0);
    m_stayTimer->start(kStayMs);
    m_closeTimer->start(kCloseMs);
}

void CHintDialog::SlideIn()
{
    qCDebug(lcDebugOutput, "hint show");
    m_stayTimer->start(kStayMs);
    m_closeTimer->start(kCloseMs);
    show();

    QRect area;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = HintArea(m_pContext->m_UiState.m_bMainMaximised, m_pContext->m_Settings.m_bMaxType,
                        screen->geometry(), screen->availableGeometry());
    }
    QRect start, end;
    // size() is read after show(), because showing a window for the first time lays it out and may
    // change its size.
    SlideRects(area, size(), &start, &end);

    // The corner rules come last because, between rules of equal weight, a style sheet applies the
    // later one.
    if (m_pContext->m_Settings.m_nStyle == 2)
        setStyleSheet(ReadDialogSheet() + QString::fromLatin1(kSquareCorners));

    // start() does nothing on a running animation, so a slide still under way is stopped to make
    // it begin again from the new start.
    m_geometryAnimation->stop();
    m_geometryAnimation->setDuration(kSlideMs);
    m_geometryAnimation->setStartValue(start);
    m_geometryAnimation->setEndValue(end);
    m_geometryAnimation->start();
}

// The fade starts at 5000 ms and lasts 1000 ms, so it ends just as the close timer fires at 6000
// ms. Keep kStayMs + kFadeMs equal to kCloseMs when changing any of them.
void CHintDialog::myStay()
{
    m_opacityAnimation->stop();
    m_opacityAnimation->setDuration(kFadeMs);
    m_opacityAnimation->setStartValue(1.0);
    m_opacityAnimation->setEndValue(0.0);
    m_opacityAnimation->start();
}

// The timers repeat, and the toast is deleted only after control returns to the event loop, so
// they are stopped before closing.
void CHintDialog::myClose()
{
    m_stayTimer->stop();
    m_closeTimer->stop();
    close();
}

QUrl CHintDialog::FolderUrl(const QString& folder)
{
    // fromLocalFile gives "file:///folder"; prefixing "file:///" to an absolute Linux path
    // would give four slashes.
    return QUrl::fromLocalFile(QDir::toNativeSeparators(folder));
}

void CHintDialog::filebutton_click()
{
    QDesktopServices::openUrl(FolderUrl(m_strFolderPath));
}

void CHintDialog::enterEvent(QEvent* event)
{
    Hold();
    CTitleDialog::enterEvent(event);
}

// Entering during the fade brings the toast back to full opacity. As in RenewHint, the animation
// stops first so that it cannot overwrite the value.
void CHintDialog::Hold()
{
    m_bPointerOver = true;
    m_stayTimer->stop();
    m_closeTimer->stop();
    m_opacityAnimation->stop();
    setWindowOpacity(1.0);
}

// The toast gets its full 5 and 6 s again, not the part that was left when the pointer came.
void CHintDialog::Release()
{
    m_bPointerOver = false;
    m_stayTimer->start(kStayMs);
    m_closeTimer->start(kCloseMs);
}

// The timer and any other call to close() pass through here, so IsOpen turns false before the
// deferred deletion takes place.
void CHintDialog::closeEvent(QCloseEvent* event)
{
    m_bClosed = true;
    CTitleDialog::closeEvent(event);
}

void CHintDialog::leaveEvent(QEvent* event)
{
    Release();
    CTitleDialog::leaveEvent(event);
}
