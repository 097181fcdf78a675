#include "platform/tessor/TessorSurface.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>

#include <chrono>

namespace {
std::mutex g_presenterMutex;
TessorPresenter *g_presenter = nullptr;

bool OnGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

TessorPresenter *TessorPresenter::Instance()
{
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) return nullptr;
    if (!g_presenter) {
        g_presenter = new TessorPresenter;
        g_presenter->moveToThread(app->thread());
        // Destroyed with the application: no surface is delivered after that.
        QObject::connect(app, &QObject::destroyed, [] {
            std::lock_guard<std::mutex> l(g_presenterMutex);
            g_presenter = nullptr;
        });
        g_presenter->setParent(app);
    }
    return g_presenter;
}

void TessorPresenter::Post(const std::shared_ptr<TessorSurface> &surface)
{
    std::weak_ptr<TessorSurface> weak = surface;
    QMetaObject::invokeMethod(this, [weak] {
        if (auto s = weak.lock()) s->Deliver();
    }, Qt::QueuedConnection);
}

bool TessorSurface::Present(QImage &image, int64_t arrivalUs)
{
    TessorPresenter *p = TessorPresenter::Instance();
    if (!p) return false;
    {
        // Only the picture slot: the GUI thread may be painting (and stopping this port
        // from its draw callback) meanwhile.
        std::lock_guard<std::mutex> lock(m_imageMutex);
        if (!m_active || m_window == 0) return false;
        if (m_fresh) m_dropped.fetch_add(1);
        m_image.swap(image);
        m_arrivalUs = arrivalUs;
        m_fresh = true;
    }
    m_handed.fetch_add(1);
    // one delivery in flight at most: the GUI thread takes whatever is newest
    if (!m_posted.exchange(true)) p->Post(shared_from_this());
    return true;
}

bool TessorSurface::HasPendingPicture()
{
    std::lock_guard<std::mutex> lock(m_imageMutex);
    return m_fresh;
}

void TessorSurface::Deactivate()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_active = false;
    m_drawCb = nullptr;
    m_drawUser = nullptr;
    ClearPicture();
    // the widget gets its own painting back on the GUI thread
    if (OnGuiThread()) {
        Unbind();
    } else if (TessorPresenter *p = TessorPresenter::Instance()) {
        std::weak_ptr<TessorSurface> weak = shared_from_this();
        QMetaObject::invokeMethod(p, [weak] {
            if (auto s = weak.lock()) s->Unbind();
        }, Qt::QueuedConnection);
    }
}

void TessorSurface::SetWindow(uint32_t window)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::lock_guard<std::mutex> image(m_imageMutex);
    m_window = window;
    m_active = true;
}

void TessorSurface::SetDraw(fDrawCallBack cb, void *user, int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_drawCb = cb;
    m_drawUser = user;
    m_port = port;
}

void TessorSurface::SetOverlay(const PLAYAPI_RECT &rect)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_overlay = rect;
}

void TessorSurface::SetPaintedHook(TessorPaintedHook hook, void *user)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_paintedHook = hook;
    m_paintedUser = user;
}

void TessorSurface::ClearPicture()
{
    QImage old;
    std::lock_guard<std::mutex> lock(m_imageMutex);
    old.swap(m_image);
    m_fresh = false;
}

namespace {
const char kCovers[] = "tessorCovers";
const char kTurnedOff[] = "tessorTurnedBackgroundOff";
} // namespace

void TessorSurface::Cover(QWidget *w)
{
    if (m_covering || !w) return;
    m_covering = true;
    const int n = w->property(kCovers).toInt();
    w->setProperty(kCovers, n + 1);
    if (n == 0) {
        const bool turn = !w->testAttribute(Qt::WA_NoSystemBackground);
        w->setProperty(kTurnedOff, turn);
        if (turn) w->setAttribute(Qt::WA_NoSystemBackground, true);
    }
}

void TessorSurface::Uncover(QWidget *w)
{
    if (!m_covering) return;
    m_covering = false;
    if (!w) return;
    const int n = w->property(kCovers).toInt() - 1;
    if (n > 0) {
        w->setProperty(kCovers, n);
        return;
    }
    // the widget paints itself again: its background is filled as before
    if (w->property(kTurnedOff).toBool()) w->setAttribute(Qt::WA_NoSystemBackground, false);
    w->setProperty(kCovers, QVariant());
    w->setProperty(kTurnedOff, QVariant());
}

void TessorSurface::Unbind()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Uncover(m_widget);
    if (m_widget && m_filter) m_widget->removeEventFilter(m_filter);
    if (m_filter) m_filter->deleteLater();
    QWidget *w = m_widget;
    m_widget = nullptr;
    m_filter = nullptr;
    m_boundWindow = 0;
    if (w) w->update();
}

void TessorSurface::Deliver()
{
    m_posted.store(false);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_active) return;
    if (!m_widget || m_boundWindow != m_window) {
        Unbind();
        QWidget *w = QWidget::find(WId(m_window.load()));
        if (!w) return;
        m_widget = w;
        m_boundWindow = m_window;
        auto *f = new TessorPaintFilter(shared_from_this(), TessorPresenter::Instance());
        m_filter = f;
        w->installEventFilter(f);
        m_targetW = w->width();
        m_targetH = w->height();
    }
    Cover(m_widget);
    m_widget->update();
}

bool TessorSurface::Paint(QWidget *w)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QImage image;
    bool fresh;
    int64_t arrivalUs;
    {
        std::lock_guard<std::mutex> slot(m_imageMutex);
        image = m_image; // shared, not copied
        fresh = m_fresh;
        arrivalUs = m_arrivalUs;
        m_fresh = false;
    }
    if (!m_active || image.isNull()) {
        if (m_covering) {
            // no picture (cleared for a seek or reset): the widget's own painting, background
            // included, shows until the next one
            Uncover(w);
            w->update();
        }
        return false;
    }
    QPainter painter(w);
    const QRect target = w->rect();
    if (image.size() == target.size())
        painter.drawImage(target.topLeft(), image); // converted at the window's size: no scaling
    else
        painter.drawImage(target, image);
    if (m_overlay.left != 0 || m_overlay.top != 0 || m_overlay.right != 0 || m_overlay.bottom != 0) {
        painter.setPen(QPen(QColor(0, 255, 0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(m_overlay.left, m_overlay.top), QPoint(m_overlay.right, m_overlay.bottom)));
    }
    if (m_drawCb) m_drawCb(m_port, &painter, m_drawUser);
    if (fresh) {
        m_painted.fetch_add(1);
        if (m_paintedHook) m_paintedHook(m_port, arrivalUs,
                          std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count(),
                          m_paintedUser);
    }
    return true;
}

bool TessorPaintFilter::eventFilter(QObject *obj, QEvent *ev)
{
    auto s = m_surface.lock();
    auto *w = qobject_cast<QWidget *>(obj);
    if (!s || !w) return false;
    if (ev->type() == QEvent::Resize) {
        // the decode thread converts pictures straight to the window's size
        s->SetTargetFromWidget(w->width(), w->height());
        return false;
    }
    if (ev->type() == QEvent::Paint) return s->Paint(w);
    return false;
}
