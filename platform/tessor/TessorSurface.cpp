#include "platform/tessor/TessorSurface.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QPaintEngine>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {
std::mutex g_presenterMutex;
TessorPresenter *g_presenter = nullptr;

// A window shows at most one new picture in this time.
constexpr int64_t kMinPaintIntervalUs = 20000;
// While the decode thread puts pictures itself, the GUI thread looks at the window this often.
constexpr int64_t kDirectRecheckUs = 500000;

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool HasOverlay(const PLAYAPI_RECT &r)
{
    return r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0;
}

bool OnGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// GUI thread: no window system (the offscreen platform), where a top-level's backing store image
// is its screen and flushing it copies nothing: the decode thread may write pictures into it.
bool MemoryPuts()
{
    static const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    return offscreen;
}
} // namespace

namespace {
// Qt places the native window of a widget whose parent has none at the widget's place in that
// parent, not in the native parent the window belongs to: such a window is put where its widget
// is (an alien parent's later move is caught here too).
void PlaceNativeWindow(QWidget *w)
{
    QWindow *window = w->isWindow() ? nullptr : w->windowHandle();
    QWidget *nativeParent = window ? w->nativeParentWidget() : nullptr;
    if (!nativeParent) return;
    const QRect place(w->mapTo(nativeParent, QPoint(0, 0)), w->size());
    if (window->geometry() != place) window->setGeometry(place);
}
} // namespace

TessorPresenter *TessorPresenter::Instance()
{
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app) return nullptr;
    if (!g_presenter) {
        // The first caller is a port's decode thread: the presenter is made without a parent,
        // as a child of the application would be announced to it (a ChildAdded event through
        // the application's event filters, on this thread, while the GUI thread may be
        // installing or removing one). Deleted on the GUI thread as the application goes: no
        // surface is delivered after that.
        g_presenter = new TessorPresenter;
        g_presenter->moveToThread(app->thread());
        QObject::connect(app, &QObject::destroyed, [] {
            TessorPresenter *gone = nullptr;
            {
                std::lock_guard<std::mutex> l(g_presenterMutex);
                std::swap(gone, g_presenter);
            }
            delete gone;
        });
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

void TessorPresenter::PostRecheck(const std::shared_ptr<TessorSurface> &surface)
{
    std::weak_ptr<TessorSurface> weak = surface;
    QMetaObject::invokeMethod(this, [weak] {
        if (auto s = weak.lock()) s->Recheck();
    }, Qt::QueuedConnection);
}

void TessorPresenter::PostLater(const std::shared_ptr<TessorSurface> &surface, int ms)
{
    std::weak_ptr<TessorSurface> weak = surface;
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [weak] {
        if (auto s = weak.lock()) s->Deliver();
    });
}

bool TessorSurface::Present(const AVFrame *frame, int64_t arrivalUs, const TessorView &view)
{
    if (!TessorPresenter::Instance()) return false;
    if (PutDirect(frame, arrivalUs, view)) return true;
    return HandToPainter(frame, arrivalUs, view);
}

bool TessorSurface::HandToPainter(const AVFrame *frame, int64_t arrivalUs, const TessorView &view)
{
    TessorPresenter *p = TessorPresenter::Instance();
    if (!p) return false;
    {
        // Only the picture slot: the GUI thread may be painting (and stopping this port
        // from its draw callback) meanwhile.
        std::lock_guard<std::mutex> lock(m_imageMutex);
        if (!m_active || m_window == 0) return false;
        if (m_fresh) m_replaced.fetch_add(1); // never converted: nothing spent on it but its decoding
        if (!m_frame) m_frame = av_frame_alloc();
        av_frame_unref(m_frame);
        if (!m_frame || av_frame_ref(m_frame, frame) < 0) return false;
        m_view = view;
        m_arrivalUs = arrivalUs;
        m_handedUs = NowUs();
        m_fresh = true;
    }
    // one delivery in flight at most: the GUI thread takes whatever is newest
    if (!m_posted.exchange(true)) p->Post(shared_from_this());
    return true;
}

void TessorSurface::PutHeld()
{
    AVFrame *f = nullptr;
    TessorView view;
    int64_t arrivalUs = 0;
    {
        std::lock_guard<std::mutex> lock(m_directMutex);
        const int64_t due = m_heldDueUs.load();
        if (!due || due > NowUs() || !m_held) return;
        f = av_frame_alloc();
        if (f) av_frame_move_ref(f, m_held);
        view = m_heldView;
        arrivalUs = m_heldArrivalUs;
        m_heldDueUs = 0;
    }
    // put now, held again (the painter showed a picture meanwhile) or, where the window no
    // longer takes puts, painted
    if (f && f->data[0]) Present(f, arrivalUs, view);
    av_frame_free(&f);
}

void TessorSurface::DropHeldLocked(bool replaced)
{
    if (!m_heldDueUs.load()) return;
    if (m_held) av_frame_unref(m_held);
    m_heldDueUs = 0;
    if (replaced) m_replaced.fetch_add(1); // decoded, never converted
}

TessorSurface::~TessorSurface()
{
    av_frame_free(&m_frame);
    av_frame_free(&m_work);
    av_frame_free(&m_held);
    sws_freeContext(m_conv.sws);
    sws_freeContext(m_directConv.sws);
}

bool TessorSurface::PutDirect(const AVFrame *frame, int64_t arrivalUs, const TessorView &view)
{
    // A held picture whose interval ended before this one came is put first (late, as the
    // thread was busy): a newer picture replaces a held one only within one interval.
    PutHeld();
    std::unique_lock<std::mutex> lock(m_directMutex);
    DropHeldLocked(true); // this picture is newer, and came within the held one's interval
    DirectTarget t;
    int32_t port;
    {
        std::lock_guard<std::mutex> target(m_targetMutex);
        t = m_target;
        port = m_port;
    }
    if (!t.on || !m_active || t.window != m_window.load()) return false;
    // A window shows at most one new picture per interval. One that comes sooner (fast playback;
    // a burst after the port's thread was starved of CPU) is held back on this thread until the
    // interval ends, replaced by any newer one meanwhile, as the painter's timer does: handing it
    // to the GUI thread would make it paint the window exactly when the machine is short of CPU.
    // The interval counts from the start of the last put, so that the time a put takes does not
    // lengthen it.
    const int64_t dueUs = m_lastPaintUs.load() + kMinPaintIntervalUs;
    const int64_t startUs = NowUs();
    if (startUs < dueUs) {
        if (!m_held) m_held = av_frame_alloc();
        if (!m_held || av_frame_ref(m_held, frame) < 0) return false;
        m_heldView = view;
        m_heldArrivalUs = arrivalUs;
        m_heldDueUs = dueUs;
        return true;
    }
    int stride = t.stride;
    uint8_t *dst = t.bits;
    if (!dst) {
        if (!m_put) m_put = std::make_unique<TessorDirectPut>();
        dst = m_put->Begin(t.window, t.w, t.h, &stride);
    }
    if (!dst) {
        // the window cannot take puts: Qt paints it from now on
        std::lock_guard<std::mutex> target(m_targetMutex);
        if (m_target.window == t.window) m_target.on = false;
        return false;
    }
    if (!Convert(frame, m_directConv, view, t.w, t.h, dst, stride)) return false;
    if (!t.bits) m_put->Put();
    m_directUsed = true;
    const int64_t now = NowUs();
    m_lastPaintUs = startUs;
    m_lastPutStartUs = startUs;
    {
        std::lock_guard<std::mutex> slot(m_imageMutex);
        if (m_fresh) m_replaced.fetch_add(1); // one left for the painter, never converted
        // kept (a reference) for a repaint of the window: an expose, a grab
        if (!m_frame) m_frame = av_frame_alloc();
        if (m_frame) {
            av_frame_unref(m_frame);
            av_frame_ref(m_frame, frame);
        }
        m_view = view;
        m_arrivalUs = arrivalUs;
        m_fresh = false;
        m_taken.notify_all();
    }
    m_converted.fetch_add(1);
    m_painted.fetch_add(1);
    lock.unlock(); // the hook may stop direct puts
    {
        // Under its own lock, so that once the hook is unset or the surface deactivated it is not
        // called again (the caller may free its data then).
        std::lock_guard<std::recursive_mutex> hookLock(m_hookMutex);
        if (m_directHook && m_active) m_directHook(port, arrivalUs, now, m_directHookUser);
    }
    if (now - t.checkedUs > kDirectRecheckUs && !m_recheckPosted.exchange(true)) {
        if (TessorPresenter *p = TessorPresenter::Instance()) p->PostRecheck(shared_from_this());
    }
    return true;
}

void TessorSurface::StopDirect()
{
    {
        std::lock_guard<std::mutex> target(m_targetMutex);
        m_target.on = false;
    }
    WaitForPuts();
}

bool TessorSurface::WritingToStore()
{
    std::lock_guard<std::mutex> target(m_targetMutex);
    return m_target.on && m_target.bits;
}

void TessorSurface::WaitForPuts()
{
    // a put under way ends first
    std::lock_guard<std::mutex> lock(m_directMutex);
    if (m_put) m_put->Sync();
}

namespace {
bool HasChildWidgets(const QWidget *w)
{
    for (const QObject *o : w->children())
        if (o->isWidgetType() && !static_cast<const QWidget *>(o)->isWindow()) return true;
    return false;
}

// True when a widget without a window of its own lies over a part of `w`, a native window:
// Qt paints such a widget into its backing store above the window's picture and puts that
// part into the window with it (a floating title over a grid cell), so a direct put would wipe
// it out. Those are the later (higher) siblings of `w` and of its ancestors (all of one
// top-level's widgets share its backing store); a widget with a native window of its own over it
// is clipped by the X server instead, unless there is no window system (`nativeToo`: every
// widget is painted into the one backing store).
bool Overlapped(const QWidget *w, bool nativeToo)
{
    QRect r = w->rect();
    const QWidget *child = w;
    for (const QWidget *p = w->parentWidget(); p && !child->isWindow(); child = p, p = p->parentWidget()) {
        r = r.translated(child->pos()) & p->rect();
        if (r.isEmpty()) return false;
        const QObjectList &siblings = p->children();
        for (int i = siblings.indexOf(const_cast<QWidget *>(child)) + 1; i > 0 && i < siblings.size(); ++i) {
            if (!siblings[i]->isWidgetType()) continue;
            const auto *s = static_cast<const QWidget *>(siblings[i]);
            if (s->isWindow() || s->isHidden() || (s->internalWinId() && !nativeToo)) continue;
            if (s->geometry().intersects(r)) return true;
        }
    }
    return false;
}

// Without a window system: where `w`'s pixels are in its top-level's backing store image, when
// Qt has sized that store for the window and it is a plain 32-bit image of one device pixel per
// pixel that nothing else shares, and no ancestor cuts a part of `w` off (that part of the store
// is another widget's); nullptr otherwise.
uint8_t *StoreRect(QWidget *w, int *stride)
{
    QRect inParent = w->rect();
    for (const QWidget *c = w; !c->isWindow(); c = c->parentWidget()) {
        inParent.translate(c->pos());
        if (!c->parentWidget()->rect().contains(inParent)) return nullptr;
    }
    QWidget *top = w->window();
    QBackingStore *store = top ? top->backingStore() : nullptr;
    if (!store || store->size() != top->size()) return nullptr;
    QPaintDevice *dev = store->paintDevice();
    if (!dev || dev->devType() != QInternal::Image) return nullptr;
    auto *image = static_cast<QImage *>(dev);
    const QImage::Format fmt = image->format();
    if (fmt != QImage::Format_RGB32 && fmt != QImage::Format_ARGB32_Premultiplied) return nullptr;
    if (image->devicePixelRatio() != 1.0 || !image->isDetached()) return nullptr;
    const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    if (r.isEmpty() || !image->rect().contains(r)) return nullptr;
    *stride = int(image->bytesPerLine());
    return image->bits() + size_t(r.y()) * size_t(*stride) + size_t(r.x()) * 4;
}

// The shown widgets of every window: a widget shown, hidden, moved, resized or raised may now
// lie over a window that is given pictures directly, or no longer.
class OverlapWatch : public QObject
{
public:
    static OverlapWatch &Instance()
    {
        static QPointer<OverlapWatch> watch; // gone with its application
        if (!watch) {
            watch = new OverlapWatch;
            watch->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watch);
        }
        return *watch;
    }
    void Add(const std::shared_ptr<TessorSurface> &s) { m_surfaces.push_back(s); }
    void Remove(const TessorSurface *s)
    {
        m_surfaces.erase(std::remove_if(m_surfaces.begin(), m_surfaces.end(),
                                        [s](const std::weak_ptr<TessorSurface> &w) {
                                            auto l = w.lock();
                                            return !l || l.get() == s;
                                        }),
                         m_surfaces.end());
    }
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        switch (ev->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
        case QEvent::WinIdChange:
        case QEvent::ScreenChangeInternal:
        case QEvent::ParentAboutToChange:
            break;
        default:
            return false;
        }
        if (m_surfaces.empty() || !obj->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(obj);
        const auto surfaces = m_surfaces; // a recheck may unbind
        for (const auto &weak : surfaces) {
            auto s = weak.lock();
            if (!s) continue;
            if (widget->isWindow())
                s->WindowChanged(widget, ev);
            else
                s->OtherWidgetChanged(widget);
        }
        return false;
    }

private:
    std::vector<std::weak_ptr<TessorSurface>> m_surfaces; // bound ones (GUI thread)
};
} // namespace

void TessorSurface::OtherWidgetChanged(QWidget *other)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_widget || other == m_widget || other->window() != m_widget->window()) return;
    UpdateDirect();
}

void TessorSurface::WindowChanged(QWidget *top, QEvent *ev)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_widget || m_widget->window() != top) return;
    switch (ev->type()) {
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::WinIdChange:
    case QEvent::ScreenChangeInternal:
    case QEvent::ParentAboutToChange:
    case QEvent::ParentChange: {
        // Qt resizes or replaces the store after this event: nothing is written into it from
        // now on, and the next picture handed to the painter looks again
        if (WritingToStore()) StopDirect();
        break;
    }
    default:
        break;
    }
}

void TessorSurface::UpdateDirect()
{
    // called for every picture the painter gets: where no picture can be put directly nothing
    // more is looked at
    const bool x = TessorDirectPut::Available();
    if (!x && !MemoryPuts()) return;
    QWidget *w = m_widget;
    // Only a window that nothing else draws into: no draw callback or overlay painted over the
    // picture, no child widget painted over it by Qt, one device pixel per pixel, shown and
    // exposed (a window that shows nothing is not given pictures: see WindowBehind). The walk
    // over the widgets that may lie over it comes last.
    QWindow *own = w ? w->windowHandle() : nullptr;
    QWidget *top = w ? w->window() : nullptr;
    QWindow *topWindow = top ? top->windowHandle() : nullptr;
    bool on = w && m_active && m_covering && !m_drawCb && !HasOverlay(m_overlay)
        && w->internalWinId() == WId(m_window.load()) && w->isVisible() && !w->size().isEmpty()
        && (own || !x) && (!own || own->isExposed()) && topWindow && topWindow->isExposed()
        && w->devicePixelRatioF() == 1.0 && !HasChildWidgets(w) && !Overlapped(w, !x);
    uint8_t *bits = nullptr;
    int stride = 0;
    if (on && !x) {
        bits = StoreRect(w, &stride);
        on = bits != nullptr;
    }
    const DirectTarget next{on, m_window.load(), w ? w->width() : 0, w ? w->height() : 0, NowUs(), bits, stride};
    bool wasOn, moved;
    {
        std::lock_guard<std::mutex> target(m_targetMutex);
        wasOn = m_target.on;
        moved = m_target.bits != next.bits || m_target.stride != next.stride || m_target.w != next.w
            || m_target.h != next.h;
        m_target = next;
    }
    // the painter's puts land after those sent; a store's pictures land where the widget is now
    if (wasOn && (!on || moved)) WaitForPuts();
}

void TessorSurface::Recheck()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_recheckPosted.store(false);
    if (!m_widget || !m_active) {
        StopDirect(); // the widget is gone: its window too
        return;
    }
    PlaceNativeWindow(m_widget);
    UpdateDirect();
}

void TessorSurface::WidgetChanged(QObject *obj, QEvent *ev)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QWidget *w = m_widget;
    if (!w) return;
    if (obj != w && obj != m_filteredWindow.data()) return;
    // a hide of the page or window it lies in reaches the widget too, spontaneous (minimized) or not
    if (obj == w && (ev->type() == QEvent::Show || ev->type() == QEvent::Hide))
        m_shown = ev->type() == QEvent::Show && w->isVisible();
    if (ev->type() == QEvent::Expose) {
        const bool shownDirect = m_directUsed.load();
        // Qt would flush its backing store, which does not have the pictures put directly:
        // the window is repainted from the newest picture instead
        if (shownDirect && m_filteredWindow && m_filteredWindow->isExposed()) w->update();
    }
    if (ev->type() == QEvent::Hide) {
        StopDirect();
        return;
    }
    if (ev->type() == QEvent::Move) PlaceNativeWindow(w);
    UpdateDirect();
}

bool TessorSurface::HasPendingPicture()
{
    if (m_heldDueUs.load()) return true;
    std::lock_guard<std::mutex> lock(m_imageMutex);
    return m_fresh;
}

bool TessorSurface::WindowBehind(int64_t *arrivalUs, int64_t *handedUs)
{
    std::lock_guard<std::mutex> lock(m_imageMutex);
    *arrivalUs = m_arrivalUs;
    *handedUs = m_handedUs;
    return m_fresh && m_active && m_bound.load();
}

bool TessorSurface::WaitUntilTaken(int64_t deadlineUs, const std::atomic<bool> &cancel)
{
    std::unique_lock<std::mutex> lock(m_imageMutex);
    for (;;) {
        if (!m_fresh || !m_active || !m_bound.load()) return true;
        const int64_t now = NowUs();
        if (cancel.load() || now >= deadlineUs) return false;
        // in slices: a stop of the port sets `cancel` without notifying this surface
        m_taken.wait_for(lock, std::chrono::microseconds(std::min<int64_t>(deadlineUs - now, 20000)));
    }
}

void TessorSurface::Deactivate()
{
    m_active = false;
    {
        // a hook called by the decode thread ends first (before m_mutex: the hook may take it,
        // stopping its own port); none starts after this
        std::lock_guard<std::recursive_mutex> hookLock(m_hookMutex);
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    StopDirect();
    m_drawCb = nullptr;
    m_drawUser = nullptr;
    ClearPicture();
    // the widget gets its own painting back on the GUI thread
    if (OnGuiThread()) {
        Unbind();
    } else if (TessorPresenter *p = TessorPresenter::Instance()) {
        // Kept alive until then: a surface gone before its unbind would leave the widget
        // without its background fill for good.
        std::shared_ptr<TessorSurface> self = shared_from_this();
        QMetaObject::invokeMethod(p, [self] { self->Unbind(); }, Qt::QueuedConnection);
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
    {
        std::lock_guard<std::mutex> target(m_targetMutex);
        m_port = port;
    }
    // a callback draws over every picture, in the paint: the painter shows them from now on
    if (cb) StopDirect();
}

void TessorSurface::SetOverlay(const PLAYAPI_RECT &rect)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_overlay = rect;
    if (HasOverlay(rect)) StopDirect();
}

void TessorSurface::SetPaintedHook(TessorPaintedHook hook, void *user)
{
    {
        // waits for a paint under way, whose hook runs under this lock
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_paintedHook = hook;
        m_paintedUser = user;
    }
    // waits for a call under way on the decode thread (not holding m_mutex: that hook may take it)
    std::lock_guard<std::recursive_mutex> hookLock(m_hookMutex);
    m_directHook = hook;
    m_directHookUser = user;
}

void TessorSurface::ClearPicture()
{
    {
        std::lock_guard<std::mutex> puts(m_directMutex);
        DropHeldLocked(false);
    }
    std::lock_guard<std::mutex> lock(m_imageMutex);
    if (m_frame) av_frame_unref(m_frame);
    m_fresh = false;
    m_taken.notify_all();
}

namespace {
const char kCovers[] = "tessorCovers";
const char kTurnedOff[] = "tessorTurnedBackgroundOff";
const char kMadeOpaque[] = "tessorMadeOpaque";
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
        // Opaque, so that a new picture repaints this widget alone: a widget that is not opaque
        // is repainted from its top-level down, and the top-level's window then gets the same
        // rectangle put to it once more beside the widget's own native window.
        const bool opaque = !w->testAttribute(Qt::WA_OpaquePaintEvent);
        w->setProperty(kMadeOpaque, opaque);
        if (opaque) w->setAttribute(Qt::WA_OpaquePaintEvent, true);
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
    if (w->property(kMadeOpaque).toBool()) w->setAttribute(Qt::WA_OpaquePaintEvent, false);
    w->setProperty(kCovers, QVariant());
    w->setProperty(kTurnedOff, QVariant());
    w->setProperty(kMadeOpaque, QVariant());
}

void TessorSurface::Unbind()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    StopDirect();
    m_directUsed = false;
    Uncover(m_widget);
    if (m_widget && m_filter) m_widget->removeEventFilter(m_filter);
    if (m_filteredWindow && m_filter) m_filteredWindow->removeEventFilter(m_filter);
    m_filteredWindow = nullptr;
    if (m_watched) OverlapWatch::Instance().Remove(this);
    m_watched = false;
    if (m_filter) m_filter->deleteLater();
    QWidget *w = m_widget;
    m_widget = nullptr;
    m_filter = nullptr;
    m_boundWindow = 0;
    m_shown = false;
    {
        std::lock_guard<std::mutex> image(m_imageMutex);
        m_bound = false;
        m_taken.notify_all();
    }
    if (w) w->update();
}

void TessorSurface::Deliver()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_active) {
        m_posted.store(false);
        return;
    }
    // A window shows at most one new picture per interval (fast playback decodes faster);
    // pictures decoded meanwhile replace the waiting one unconverted.
    const int64_t waitUs = m_lastPaintUs + kMinPaintIntervalUs - NowUs();
    if (waitUs > 1000) {
        if (TessorPresenter *p = TessorPresenter::Instance()) {
            p->PostLater(shared_from_this(), int((waitUs + 999) / 1000));
            return; // still posted: the decode thread posts nothing meanwhile
        }
    }
    m_posted.store(false);
    if (!m_widget || m_boundWindow != m_window) {
        Unbind();
        QWidget *w = QWidget::find(WId(m_window.load()));
        if (!w) return;
        m_widget = w;
        m_boundWindow = m_window;
        m_shown = w->isVisible();
        m_bound = true;
        auto *f = new TessorPaintFilter(shared_from_this(), TessorPresenter::Instance());
        m_filter = f;
        w->installEventFilter(f);
        if (QWindow *own = w->windowHandle()) {
            own->installEventFilter(f);
            m_filteredWindow = own;
        }
        if (TessorDirectPut::Available() || MemoryPuts()) {
            OverlapWatch::Instance().Add(shared_from_this());
            m_watched = true;
            // a child widget is deleted without a hide: nothing is written where it was
            std::weak_ptr<TessorSurface> weak = shared_from_this();
            QObject::connect(w, &QObject::destroyed, f, [weak] {
                if (auto s = weak.lock()) s->StopDirect();
            });
        }
    }
    Cover(m_widget);
    PlaceNativeWindow(m_widget);
    m_widget->update();
    UpdateDirect();
}

bool TessorSurface::Convert(const AVFrame *f, Converter &cv, const TessorView &view, int tw, int th, uint8_t *dst,
                            int stride)
{
    int sx = 0, sy = 0, sw = f->width, sh = f->height;
    if (view.cropOn) {
        sx = std::max(0, view.crop.left) & ~1;
        sy = std::max(0, view.crop.top) & ~1;
        sw = std::min(f->width, int(view.crop.right)) - sx;
        sh = std::min(f->height, int(view.crop.bottom)) - sy;
        if (sw < 2 || sh < 2) {
            sx = sy = 0;
            sw = f->width;
            sh = f->height;
        }
    }
    const uint8_t *src[4] = {f->data[0] + sy * f->linesize[0] + sx, nullptr, nullptr, nullptr};
    if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
        src[1] = f->data[1] + (sy / 2) * f->linesize[1] + sx / 2;
        src[2] = f->data[2] + (sy / 2) * f->linesize[2] + sx / 2;
    } else {
        src[0] = f->data[0];
        src[1] = f->data[1];
        src[2] = f->data[2];
        sw = f->width;
        sh = f->height;
    }
    // The converter is kept while the sizes, the format and the range stay. The JPEG-range
    // formats are given to it as their plain forms with the full range set: a converter made
    // for one reports the plain form, so asking for a cached one by the JPEG form would build a
    // new converter for every picture.
    AVPixelFormat format = AVPixelFormat(f->format);
    int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P; fullRange = 1; break;
    case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P; fullRange = 1; break;
    case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P; fullRange = 1; break;
    case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P; fullRange = 1; break;
    case AV_PIX_FMT_YUVJ411P: format = AV_PIX_FMT_YUV411P; fullRange = 1; break;
    default: break;
    }
    const ConverterKey key{sw, sh, int(format), fullRange, tw, th};
    bool rebuilt = false;
    if (!cv.sws || std::memcmp(&key, &cv.key, sizeof key) != 0) {
        sws_freeContext(cv.sws);
        cv.sws = sws_getContext(sw, sh, format, tw, th, AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (!cv.sws) return false;
        cv.key = key;
        m_converterBuilds.fetch_add(1);
        rebuilt = true;
    }
    // the colour settings and the picture's range stay on a reused converter: set whenever
    // they change, defaults included
    if (rebuilt || std::memcmp(cv.color, view.color, sizeof cv.color) != 0) {
        std::memcpy(cv.color, view.color, sizeof cv.color);
        const int *coefs = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(cv.sws, coefs, fullRange, coefs, 1, (view.color[0] - TESSOR_COLOR_DEFAULT) * 1024,
                                 (view.color[1] << 16) / TESSOR_COLOR_DEFAULT,
                                 (view.color[2] << 16) / TESSOR_COLOR_DEFAULT);
    }
    uint8_t *dsts[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    sws_scale(cv.sws, src, f->linesize, 0, sh, dsts, strides);
    m_conversions.fetch_add(1);
    return true;
}

bool TessorSurface::ConvertInto(QPainter &painter, QWidget *w, const TessorView &view)
{
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *dev = engine ? engine->paintDevice() : nullptr;
    if (!dev || dev->devType() != QInternal::Image) return false; // e.g. a grab into a pixmap
    auto *image = static_cast<QImage *>(dev);
    const QImage::Format fmt = image->format();
    if (fmt != QImage::Format_RGB32 && fmt != QImage::Format_ARGB32 && fmt != QImage::Format_ARGB32_Premultiplied)
        return false;
    // writing into a shared image would detach it from the painter's engine
    if (image->devicePixelRatio() != 1.0 || !image->isDetached()) return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate) return false;
    const QPoint off(int(t.dx()), int(t.dy()));
    if (off.x() != t.dx() || off.y() != t.dy()) return false;
    const QRect rect = w->rect().translated(off);
    if (rect.isEmpty() || !image->rect().contains(rect)) return false;
    // Every pixel of the rectangle is written. The parts outside the paint region that are the
    // widget's own children are painted over it after this; any other part (what an opaque
    // widget above it covers) keeps its pixels: they are kept aside and put back, while that is
    // a small part of the rectangle (else the picture is converted apart and drawn inside the
    // region).
    const QRegion clip = engine->systemClip();
    QRegion rest;
    if (!clip.isEmpty()) {
        rest = QRegion(rect).subtracted(clip);
        for (QObject *o : w->children()) {
            if (rest.isEmpty()) break;
            auto *c = qobject_cast<QWidget *>(o);
            if (c && !c->isWindow() && c->isVisible()) rest -= c->geometry().translated(off);
        }
    }
    qint64 kept = 0;
    for (const QRect &r : rest) kept += qint64(r.width()) * r.height();
    if (kept * 16 > qint64(rect.width()) * rect.height()) return false;
    const int bpl = int(image->bytesPerLine());
    m_kept.resize(size_t(kept));
    uint32_t *k = m_kept.data();
    for (const QRect &r : rest)
        for (int y = r.top(); y <= r.bottom(); ++y, k += r.width())
            std::memcpy(k, image->constScanLine(y) + size_t(r.x()) * 4, size_t(r.width()) * 4);
    uint8_t *dst = image->bits() + size_t(rect.y()) * size_t(bpl) + size_t(rect.x()) * 4;
    const bool done = Convert(m_work, m_conv, view, rect.width(), rect.height(), dst, bpl);
    k = m_kept.data();
    for (const QRect &r : rest)
        for (int y = r.top(); y <= r.bottom(); ++y, k += r.width())
            std::memcpy(image->scanLine(y) + size_t(r.x()) * 4, k, size_t(r.width()) * 4);
    return done;
}

bool TessorSurface::ConvertToImage(QSize size, const TessorView &view)
{
    if (size.isEmpty()) return false;
    if (m_copy.size() != size || !m_copy.isDetached()) {
        m_copy = QImage(size, QImage::Format_RGB32);
        m_buffers.fetch_add(1);
    }
    if (m_copy.isNull()) return false;
    if (!Convert(m_work, m_conv, view, size.width(), size.height(), m_copy.bits(), int(m_copy.bytesPerLine())))
        return false;
    m_copied.fetch_add(1);
    return true;
}

bool TessorSurface::Paint(QWidget *w)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    bool fresh;
    int64_t arrivalUs;
    TessorView view;
    {
        std::lock_guard<std::mutex> slot(m_imageMutex);
        if (!m_work) m_work = av_frame_alloc();
        if (m_work) {
            av_frame_unref(m_work);
            if (m_frame && m_frame->data[0]) av_frame_ref(m_work, m_frame); // a reference, not a copy
        }
        fresh = m_fresh;
        arrivalUs = m_arrivalUs;
        view = m_view;
        m_fresh = false;
        m_taken.notify_all(); // the decode thread may go on to the next picture
    }
    if (!m_active || !m_work || !m_work->data[0]) {
        if (m_covering) {
            // no picture (cleared for a seek or reset): the widget's own painting, background
            // included, shows until the next one
            StopDirect();
            Uncover(w);
            w->update();
        }
        return false;
    }
    QPainter painter(w);
    bool shown;
    {
        // pictures written into the backing store by the decode thread go to the same pixels:
        // one at a time
        std::unique_lock<std::mutex> puts(m_directMutex, std::defer_lock);
        if (WritingToStore()) puts.lock();
        shown = ConvertInto(painter, w, view);
        if (!shown && ConvertToImage(w->size(), view)) {
            painter.drawImage(QPoint(0, 0), m_copy);
            shown = true;
        }
    }
    av_frame_unref(m_work); // the decoder may reuse the picture's memory
    if (!shown) painter.fillRect(w->rect(), Qt::black);
    if (fresh && shown) m_converted.fetch_add(1);
    if (HasOverlay(m_overlay)) {
        painter.setPen(QPen(QColor(0, 255, 0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(m_overlay.left, m_overlay.top), QPoint(m_overlay.right, m_overlay.bottom)));
    }
    if (m_drawCb) m_drawCb(m_port, &painter, m_drawUser);
    if (fresh && shown) {
        m_painted.fetch_add(1);
        const int64_t now = NowUs();
        m_lastPaintUs = now;
        if (m_paintedHook) m_paintedHook(m_port, arrivalUs, now, m_paintedUser);
    }
    return true;
}

bool TessorPaintFilter::eventFilter(QObject *obj, QEvent *ev)
{
    auto s = m_surface.lock();
    if (!s) return false;
    switch (ev->type()) {
    case QEvent::Paint:
        if (auto *w = qobject_cast<QWidget *>(obj)) return s->Paint(w);
        return false;
    case QEvent::Expose:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::WinIdChange:
    case QEvent::ScreenChangeInternal:
        s->WidgetChanged(obj, ev);
        return false;
    default:
        return false;
    }
}
