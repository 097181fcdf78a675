// The link between a port and the widget of a native window id. The decode thread
// hands in the newest picture (replacing one not yet painted: older pictures are
// dropped, never queued); the GUI thread finds the widget by its window id, paints the
// picture scaled into it and runs the port's draw callback.
#pragma once

#include "adapters/common/PlayApi.h"
#include "platform/tessor/Tessor.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class TessorSurface : public std::enable_shared_from_this<TessorSurface>
{
public:
    explicit TessorSurface(uint32_t window) : m_window(window) {}

    // Presentation thread: the newest picture, with the time its last block came in. The
    // picture it replaces comes back in `image` (empty when there was none) for reuse.
    // Returns false when there is no GUI to present to.
    bool Present(QImage &image, int64_t arrivalUs);
    // the size the picture should be converted to (the widget's size; 0 = unknown)
    void TargetSize(int *w, int *h) const
    {
        *w = m_targetW.load();
        *h = m_targetH.load();
    }
    void SetTargetFromWidget(int w, int h)
    {
        m_targetW = w;
        m_targetH = h;
    }
    // Any thread: no callback of this surface runs once this returns.
    void Deactivate();
    void SetWindow(uint32_t window);
    void SetDraw(fDrawCallBack cb, void *user, int32_t port);
    void SetOverlay(const PLAYAPI_RECT &rect);
    void SetPaintedHook(TessorPaintedHook hook, void *user);
    void ClearPicture();
    bool HasPendingPicture();

    uint64_t Handed() const { return m_handed.load(); }
    uint64_t Painted() const { return m_painted.load(); }
    uint64_t Dropped() const { return m_dropped.load(); }

    // GUI thread
    void Deliver();
    bool Paint(QWidget *w);
    void Unbind();

private:
    // While it has a picture the port paints the whole widget, so Qt need not fill the
    // background first (a window-sized fill per picture). Counted per widget: two ports may
    // share one for a moment; the attribute is cleared again only if a port set it.
    void Cover(QWidget *w);
    void Uncover(QWidget *w);

    // Held while painting and calling the draw callback. A draw callback may stop its own
    // port, which waits for the port's threads: those therefore never take this lock.
    mutable std::recursive_mutex m_mutex;
    // The picture slot between the port's threads and the painter (taken alone, briefly).
    mutable std::mutex m_imageMutex;
    std::atomic<uint32_t> m_window{0};
    uint32_t m_boundWindow = 0;
    QPointer<QWidget> m_widget;
    QPointer<QObject> m_filter;
    QImage m_image;       // last picture handed in (m_imageMutex)
    bool m_fresh = false; // m_image not painted yet (m_imageMutex)
    int64_t m_arrivalUs = 0; // of m_image (m_imageMutex)
    TessorPaintedHook m_paintedHook = nullptr;
    void *m_paintedUser = nullptr;
    std::atomic<bool> m_active{true};
    fDrawCallBack m_drawCb = nullptr;
    void *m_drawUser = nullptr;
    int32_t m_port = -1;
    PLAYAPI_RECT m_overlay{0, 0, 0, 0};
    bool m_covering = false; // this surface holds a cover of m_widget (GUI thread)
    std::atomic<bool> m_posted{false};
    std::atomic<int> m_targetW{0}, m_targetH{0};
    std::atomic<uint64_t> m_handed{0}, m_painted{0}, m_dropped{0};
};

// Lives in the GUI thread; receives the queued deliveries.
class TessorPresenter : public QObject
{
    Q_OBJECT
public:
    static TessorPresenter *Instance(); // nullptr without a QGuiApplication
    void Post(const std::shared_ptr<TessorSurface> &surface);
};

// Event filter installed on a bound widget: paints the surface's picture.
class TessorPaintFilter : public QObject
{
    Q_OBJECT
public:
    TessorPaintFilter(std::weak_ptr<TessorSurface> s, QObject *parent) : QObject(parent), m_surface(std::move(s)) {}
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    std::weak_ptr<TessorSurface> m_surface;
};
