/*
 * Paints a label that shows a text, a picture or a background shared by the whole process, and
 * takes tree items dropped on it. The setters store state and request a repaint; paintEvent then
 * picks what to draw. The drag handlers share one test, AcceptedDropItem, and a drop leaves as a
 * signal carrying the item pointer. Close requests enter through a C function that queues them to
 * the GUI thread, where the label is found by window id and emits its own signal.
 */
#include "vistrel/QMyLabel.h"

#include "vistrel/Vistrel.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/MyMimeData.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QTreeWidgetItem>

namespace {

struct SharedBackground
{
    QImage image;
    bool attempted = false;
};

SharedBackground& Shared()
{
    static SharedBackground shared;
    return shared;
}

}  // namespace

QImage CopyRgbBuffer(const uchar* buffer, int width, int height)
{
    if (!buffer || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return QImage();
    // Rounds a line up to four bytes: width 5 needs 15 bytes and gets (15 + 3) / 4 * 4 = 16. The
    // QImage below only wraps the caller's memory; copy() makes the result independent of it.
    const int bytesPerLine = (width * 3 + 3) / 4 * 4;
    return QImage(buffer, width, height, bytesPerLine, QImage::Format_RGB888).copy();
}

QMyLabel::QMyLabel(QWidget* parent)
    : QLabel(parent)
{
    setAcceptDrops(true);
    // Its native window is created on demand (winId) without making the ancestors native.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
}

void QMyLabel::SetDisplayText(const QString& text)
{
    if (text == m_strText)
        return;
    m_strText = text;
    update();
}

void QMyLabel::EnableRefresh(bool on)
{
    if (m_bRefresh == on)
        return;
    m_bRefresh = on;
    update();
}

void QMyLabel::LoadBackground(const QString& path)
{
    SharedBackground& s = Shared();
    if (s.attempted)
        return;
    // Set before the load, so a missing or unreadable file uses up the attempt too, until
    // ForgetBackground.
    s.attempted = true;
    if (QFile::exists(path))
        s.image.load(path);
}

bool QMyLabel::BackgroundAttempted()
{
    return Shared().attempted;
}

void QMyLabel::ForgetBackground()
{
    Shared() = SharedBackground();
}

const QImage& QMyLabel::Background()
{
    return Shared().image;
}

void QMyLabel::slot_BufferChange(const uchar* buffer, int width, int height)
{
    // A size that CopyRgbBuffer refuses drops the old picture too, just as a null buffer does.
    m_Image = CopyRgbBuffer(buffer, width, height);
    update();
}

void QMyLabel::paintEvent(QPaintEvent* event)
{
    if (m_bRefresh)
    {
        // This painter has to end with the block, because QLabel::paintEvent opens its own on the
        // same widget.
        QPainter p(this);
        if (!m_strText.isEmpty())
        {
            QFont f = p.font();
            // Below 8 pixels of height the division gives 0, which is no valid font size. At
            // height 240 the text is 30 pixels, with a plate margin of 7 at the sides and 3 above
            // and below.
            f.setPixelSize(qMax(1, height() / 8));
            p.setFont(f);
            // A dark plate under the lines: red on the light skin's slate cell face does not
            // stand out (about 1.5:1), on the plate it does in every skin.
            const int flags = Qt::AlignCenter | Qt::TextWordWrap;
            const QRect lines = p.fontMetrics().boundingRect(rect(), flags, m_strText);
            const int pad = qMax(2, f.pixelSize() / 4);
            p.fillRect(lines.adjusted(-pad, -pad / 2, pad, pad / 2) & rect(), QColor(0, 0, 0, 210));
            p.setPen(m_nTourMode ? Qt::white : Qt::red);
            p.drawText(rect(), flags, m_strText);
        }
        if (!m_Image.isNull())
            p.drawImage(rect(), m_Image.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        else if (m_strText.isEmpty() && !Shared().image.isNull())
            p.drawImage(rect(), Shared().image.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    QLabel::paintEvent(event);
}

// The text of the mime data tells which tree the item is from and so which roles are read: "2" is
// a tour tree, taken only in tour mode, and "0" a device tree. Nothing is changed, so the drag
// handlers can call it repeatedly.
QTreeWidgetItem* QMyLabel::AcceptedDropItem(const QMimeData* data, const QObject* source, int tourMode)
{
    if (!data || !data->hasFormat(QString::fromLatin1(MyMimeData::kFormat)))
        return nullptr;
    const QString tag = data->text();
    if (tag != QLatin1String("0") && tag != QLatin1String("2"))
        return nullptr;
    // The payload may come from the client's copy of the class; both keep one layout.
    auto* item = static_cast<QTreeWidgetItem*>(static_cast<const MyMimeData*>(data)->GetItem());
    // Qt reports a null source for a drag from another application, whose item pointer would mean
    // nothing in this process.
    if (!source || !item)
        return nullptr;
    int kind = 0;
    int second = 0;
    if (tag == QLatin1String("2"))
    {
        if (!tourMode)
            return nullptr;
        kind = item->data(0, kKindRole).toInt();
    }
    else
    {
        kind = CDeviceTreeWidget::ItemKind(item);  // -1 for a record address of 0, never read
        if (kind < 0)
            return nullptr;
        second = item->data(0, kSecondRole).toInt();
    }
    // A tour item passes only with kind 2, as second stays 0 for it; a device item of kind 1 still
    // passes when its second kind is 3.
    return (kind == 2 || second == 3) ? item : nullptr;
}

void QMyLabel::dragEnterEvent(QDragEnterEvent* event)
{
    if (AcceptedDropItem(event->mimeData(), event->source(), m_nTourMode))
    {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void QMyLabel::dragMoveEvent(QDragMoveEvent* event)
{
    if (AcceptedDropItem(event->mimeData(), event->source(), m_nTourMode))
    {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void QMyLabel::dropEvent(QDropEvent* event)
{
    if (QTreeWidgetItem* item = AcceptedDropItem(event->mimeData(), event->source(), m_nTourMode))
    {
        emit sig_DragEvent(item);
        return;
    }
    event->ignore();
}

void QMyLabel::HandleWindowMessage(uint32_t message)
{
    if (message == kVistrelCloseMessage)
        emit sig_sendClose();
}

// Returns 1 once the request is queued, which does not tell whether a label was found. The lambda
// captures plain values, so it does not depend on the caller's stack when it runs later.
extern "C" int32_t Vistrel_PostWindowMessage(uint32_t window, uint32_t message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || message != kVistrelCloseMessage || window == 0)
        return 0;
    // The label is looked up on the GUI thread when the request arrives, so a label that
    // went away in between is simply not found.
    QMetaObject::invokeMethod(
        app,
        [window, message] {
            if (auto* label = qobject_cast<QMyLabel*>(QWidget::find(WId(window))))
                label->HandleWindowMessage(message);
        },
        Qt::QueuedConnection);
    return 1;
}
