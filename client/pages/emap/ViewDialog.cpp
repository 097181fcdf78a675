/*
 * Implements the draggable picture list and the floating video window of the e-map, plus the close
 * request the window sends. The list turns a left press and a long enough move into a drag that
 * carries the current item. The video window looks up its record by window index; closing it
 * builds the request from that record, sends it through the main window, resets the record and
 * hides the dialog. Frames handed to it are copied and painted only while its own drawing is
 * enabled.
 */
#include "pages/emap/ViewDialog.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/WindowState.h"
#include "logic/LogicMsg.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/emap/EMapEditPage.h"
#include "widgets/MyMimeData.h"
#include "widgets/TitleDialog.h"

#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

// ---- messages -------------------------------------------------------------------------------

Inner_Msg_t MakeEmapCloseMsg(const CPlayWndInfo& state)
{
    Inner_Msg_t msg = Inner_Msg_t::Make(152, 0);
    msg.SetWord(16, state.m_nChannel);
    // Page and window number share one word: page 2, window 7 gives 2007. The two stay separable
    // only while the window number is below 1000.
    msg.SetWord(20, state.m_nPage * 1000 + state.m_nWndNo);
    // Byte 24 stays 0: a non-zero word there would also stop a recording that live view
    // started on the same channel.
    msg.SetWord(24, 0);
    msg.SetWord(28, 5);
    msg.SetUWord(32, state.m_nWidgetToken);
    msg.SetUWord(36, state.m_hWnd);
    msg.SetWord(40, state.m_nDevID);
    return msg;
}

void SendEmapLogicMsg(Inner_Msg_t& msg)
{
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->SendLogicMsg(&msg);
}

// ---- CListWidgetWithDrag --------------------------------------------------------------------

CListWidgetWithDrag::CListWidgetWithDrag(QWidget* parent) : QListWidget(parent) {}

void CListWidgetWithDrag::mousePressEvent(QMouseEvent* event)
{
    // The base class runs first because it makes the pressed item the current one, which the
    // right-click branch and PerformDrag read.
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_dragStart = event->pos();
    } else if (event->button() == Qt::RightButton) {
        if (QListWidgetItem* item = currentItem())
            emit itemRclicked(static_cast<CMyListWidgetItem*>(item));
    }
}

void CListWidgetWithDrag::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is horizontal plus vertical travel since the press: 6 right and 5 down count as
    // 11. Shorter moves stay ordinary clicks.
    if ((event->buttons() & Qt::LeftButton)
        && (event->pos() - m_dragStart).manhattanLength() >= QApplication::startDragDistance())
        PerformDrag();
    QListWidget::mouseMoveEvent(event);
}

void CListWidgetWithDrag::PerformDrag()
{
    QListWidgetItem* item = currentItem();
    if (item == nullptr)
        return;
    MyMimeData* mime = new MyMimeData;
    mime->SetItem(item);
    QDrag* drag = new QDrag(this);
    // Cleared first so that an item without an icon does not leave the size of an earlier drag
    // behind.
    m_lastDragPicture = QSize();
    if (!item->icon().isNull()) {
        // An icon may deliver a pixmap smaller than asked for, so it is scaled to exactly 25 by
        // 25.
        drag->setPixmap(item->icon().pixmap(25, 25).scaled(25, 25));
        m_lastDragPicture = drag->pixmap().size();
    }
    drag->setMimeData(mime);
    emit dragStarting();
    // Blocks in its own event loop until the drop or cancel, so anything that must happen earlier
    // belongs above this call.
    drag->exec(Qt::MoveAction);
}

// ---- CViewDialog ----------------------------------------------------------------------------

CViewDialog::CViewDialog(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CViewDialog"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("CViewDialog"));
    const QString sheet = CTitleDialog::ReadDialogSheet();
    // Style sheet id selectors match the object name, so the name is in place before the sheet is
    // applied.
    setObjectName(QStringLiteral("CTitleDialog"));
    setStyleSheet(sheet);
    // Without a frame there is no title bar: the mouse handlers below provide moving and closing.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

CViewDialog::~CViewDialog() = default;

void CViewDialog::slot_Closewindow()
{
    CPlayWndInfo* state = CAppContext::GetInstance()->GetEmapWndState(m_nWndIndex);
    if (state != nullptr && state->m_nPlayState != 0) {
        // The request takes its channel, device and window handles from the record, so it must be
        // built before Reset. A missing or idle record sends nothing, but the dialog is still
        // hidden.
        Inner_Msg_t msg = MakeEmapCloseMsg(*state);
        SendEmapLogicMsg(msg);
        state->Reset();
    }
    EnableRefresh(true);
    hide();
}

void CViewDialog::EnableRefresh(bool on)
{
    if (m_bRefresh == on)
        return;
    m_bRefresh = on;
    update();
}

void CViewDialog::slot_BufferChange(const uchar* buffer, int nWidth, int nHeight)
{
    m_pImage.reset();
    if (buffer != nullptr && nWidth > 0 && nHeight > 0) {
        // Rows of 24-bit pixels padded to a multiple of 4 bytes; the copy owns its bytes.
        const int stride = (nWidth * 3 + 3) & ~3;
        // A width of 5 has 15 bytes per row and a stride of 16; a width of 4 stays at 12. The
        // first QImage only wraps the caller's buffer, hence the copy.
        m_pImage.reset(new QImage(QImage(buffer, nWidth, nHeight, stride, QImage::Format_RGB888).copy()));
    }
    update();
}

void CViewDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        m_pressWindowPos = pos();
        // Screen coordinates are used because positions relative to the window shift as it moves.
        // Window at (100, 50), press at (300, 200), mouse now at (320, 190): the window goes to
        // (120, 40).
        m_pressMousePos = event->globalPos();
        return;
    }
    QMenu menu(this);
    QAction* close = menu.addAction(TranslateText(QStringLiteral("Emap.close")));
    connect(close, &QAction::triggered, this, &CViewDialog::slot_Closewindow);
    menu.exec(event->globalPos());
}

void CViewDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging)
        move(m_pressWindowPos + (event->globalPos() - m_pressMousePos));
}

void CViewDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void CViewDialog::paintEvent(QPaintEvent*)
{
    if (m_pImage == nullptr || !m_bRefresh)
        return;
    QPainter p(this);
    // The frame is stretched to the whole window without keeping its aspect ratio.
    p.drawImage(rect(), *m_pImage);
}
