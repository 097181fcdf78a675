// The link between a port and the widget of a native window id. The decode thread
// hands in the newest decoded picture (replacing one not yet painted: older pictures are
// dropped before any conversion, never queued); the GUI thread finds the widget by its
// window id and, when it paints, converts the picture once, at the widget's size, straight
// into the memory the window system is given (the window's backing store), then runs the
// port's draw callback over it. No picture is converted that is not painted, and none is
// copied a second time at full size. Where the window is a native X window that nothing else
// draws into (no draw callback, no child widgets, shown and exposed), the decode thread instead
// converts each picture into memory shared with the X server and puts it into the window itself
// (TessorDirectPut): the GUI thread is then not woken for a picture at all, and only repaints
// the window when Qt asks for it (an expose, a grab) or every picture once that stops holding.
// Without a window system (the offscreen platform) a top-level's backing store image is all
// there is of its screen: the decode thread then converts each picture straight into the
// widget's rectangle of it, on the same conditions.
#pragma once

#include "adapters/common/PlayApi.h"
#include "platform/tessor/Tessor.h"
#include "platform/tessor/TessorDirect.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

struct AVFrame;
struct SwsContext;
class QPainter;
class QWindow;

// How a picture is shown: the part of it (display region) and its colour settings.
struct TessorView {
    bool cropOn = false;
    PLAYAPI_RECT crop{0, 0, 0, 0};
    int color[4] = {TESSOR_COLOR_DEFAULT, TESSOR_COLOR_DEFAULT, TESSOR_COLOR_DEFAULT, TESSOR_COLOR_DEFAULT};
};

class TessorSurface : public std::enable_shared_from_this<TessorSurface>
{
public:
    explicit TessorSurface(uint32_t window) : m_window(window) {}
    ~TessorSurface();

    // Decode thread: the newest picture (a reference is taken), with the time its last block
    // came in and how it is to be shown. Returns false when there is no GUI to present to.
    bool Present(const AVFrame *frame, int64_t arrivalUs, const TessorView &view);
    // Decode thread: a picture put into the window by this thread that came sooner than the
    // minimum interval after the last one is held back, not handed to the GUI thread: the
    // steady-clock time at which it is due (0 when none is held), and its put (or hand-over to
    // the painter, if the window no longer takes puts) once that time has come. A newer picture
    // replaces a held one only when it comes within the held one's interval; one that comes
    // later finds the held one put first. The interval counts from the start of the last put.
    int64_t HeldDueUs() const { return m_heldDueUs.load(); }
    void PutHeld();
    // Any thread: no callback of this surface (the painted hook included) runs once this returns.
    void Deactivate();
    void SetWindow(uint32_t window);
    void SetDraw(fDrawCallBack cb, void *user, int32_t port);
    void SetOverlay(const PLAYAPI_RECT &rect);
    void SetPaintedHook(TessorPaintedHook hook, void *user);
    void ClearPicture();
    bool HasPendingPicture();
    // Decode thread: true while a window shows this surface's pictures and has not yet taken the
    // one handed in last (a window that is not found never takes one: it is not waited for);
    // *arrivalUs is then the arrival of that picture's block, *handedUs when it was handed in.
    bool WindowBehind(int64_t *arrivalUs, int64_t *handedUs);
    // Decode thread: waits until the window has taken the picture handed in last, the steady
    // clock passes `deadlineUs`, or `cancel` is set; true when the window took it.
    bool WaitUntilTaken(int64_t deadlineUs, const std::atomic<bool> &cancel);
    // Any thread: the bound widget is shown (not hidden, nor on a page that is not in front, nor
    // in a minimized window). Noted on the GUI thread at its show and hide events, so the decode
    // thread reads a flag and never the widget.
    bool Shown() const { return m_shown.load(); }
    // Any thread: a widget was found for the window.
    bool Bound() const { return m_bound.load(); }

    // pictures converted for the window (each one painted), pictures painted, pictures
    // converted but not painted, pictures replaced before they were converted
    uint64_t Handed() const { return m_converted.load(); }
    uint64_t Painted() const { return m_painted.load(); }
    uint64_t Dropped() const { return m_convertedNotPainted.load(); }
    uint64_t Replaced() const { return m_replaced.load(); }
    // conversions into a picture of their own, drawn into the window afterwards (the window's
    // memory could not be written straight, e.g. a grab), and all conversions
    uint64_t CopiedConversions() const { return m_copied.load(); }
    uint64_t Conversions() const { return m_conversions.load(); }
    // images allocated for the copying path (kept while the window keeps its size)
    uint64_t Buffers() const { return m_buffers.load(); }
    // converters made (one per change of picture size, format, range or window size)
    uint64_t ConverterBuilds() const { return m_converterBuilds.load(); }
    // when the decode thread last began a put (steady clock, microseconds; 0: none yet)
    int64_t LastPutStartUs() const { return m_lastPutStartUs.load(); }

    // GUI thread
    void Deliver();
    bool Paint(QWidget *w);
    void Unbind();
    // GUI thread: the bound widget or its window changed in a way that may decide whether the
    // decode thread may put pictures into the window itself.
    void WidgetChanged(QObject *obj, QEvent *ev);
    // GUI thread: asked for by the decode thread now and then while it puts pictures itself, for
    // what no event tells (an alien ancestor moved, the top-level window was minimized).
    void Recheck();
    // GUI thread: another widget of the bound widget's window was shown, hidden, moved, resized
    // or raised (it may lie over this one now, or no longer).
    void OtherWidgetChanged(QWidget *other);
    // GUI thread: the bound widget's top-level window changed in a way that may make Qt
    // reallocate its backing store (resized, hidden, its native window or screen changed):
    // pictures written into that store stop before Qt goes on.
    void WindowChanged(QWidget *top, QEvent *ev);

private:
    // While it has a picture the port paints the whole widget, so Qt need not fill the
    // background first (a window-sized fill per picture) nor repaint what lies behind it (the
    // top-level's window would get each picture too). Counted per widget: two ports may share
    // one for a moment; each attribute is cleared again only if a port set it.
    void Cover(QWidget *w);
    void Uncover(QWidget *w);
    // Converts m_work into `w`'s rectangle of the painter's device when that is the window's
    // memory and all of the rectangle but a small part is repainted (that part keeps its
    // pixels); false when it is not.
    bool ConvertInto(QPainter &painter, QWidget *w, const TessorView &view);
    // Converts m_work to an image of the widget's size (m_copy).
    bool ConvertToImage(QSize size, const TessorView &view);
    // what a converter converts: source size, format (JPEG-range forms as plain ones) and range,
    // target size; and the colour settings it was given
    struct ConverterKey {
        int sw, sh, format, fullRange, tw, th;
    };
    struct Converter {
        SwsContext *sws = nullptr;
        ConverterKey key{0, 0, -1, 0, 0, 0};
        int color[4] = {-1, -1, -1, -1};
    };
    bool Convert(const AVFrame *f, Converter &cv, const TessorView &view, int tw, int th, uint8_t *dst, int stride);
    // Decode thread: converts and puts the picture into the window when the GUI thread found it
    // may (see UpdateDirect); false when the picture is for the painter.
    bool PutDirect(const AVFrame *frame, int64_t arrivalUs, const TessorView &view);
    // Decode thread: the painter's way (the picture slot and a delivery to the GUI thread).
    bool HandToPainter(const AVFrame *frame, int64_t arrivalUs, const TessorView &view);
    // m_directMutex held: the held picture is dropped (counted as replaced when `replaced`).
    void DropHeldLocked(bool replaced);
    // GUI thread, m_mutex held: decides whether pictures may be put into the window directly.
    void UpdateDirect();
    // Any thread: no direct put runs after this returns, and the puts sent reached the server
    // (so that the widget's own painting lands after them).
    void StopDirect();
    // Waits for a put under way and for the server to have carried out the puts sent.
    void WaitForPuts();
    // True while the decode thread writes pictures into the backing store (only the GUI thread
    // turns that on, so on the GUI thread it stays off if off now).
    bool WritingToStore();

    // Held while painting and calling the draw callback. A draw callback may stop its own
    // port, which waits for the port's threads: those therefore never take this lock.
    mutable std::recursive_mutex m_mutex;
    // The picture slot between the port's decode thread and the painter (taken alone, briefly).
    mutable std::mutex m_imageMutex;
    std::condition_variable m_taken; // m_fresh went false (m_imageMutex)
    std::atomic<bool> m_bound{false}; // a widget was found for the window (set on the GUI thread)
    std::atomic<bool> m_shown{false}; // the bound widget is shown (set on the GUI thread)
    std::atomic<uint32_t> m_window{0};
    uint32_t m_boundWindow = 0;
    QPointer<QWidget> m_widget;
    QPointer<QObject> m_filter;
    AVFrame *m_frame = nullptr; // last picture handed in (m_imageMutex)
    TessorView m_view;          // of m_frame (m_imageMutex)
    bool m_fresh = false;       // m_frame not painted yet (m_imageMutex)
    int64_t m_arrivalUs = 0;    // of m_frame (m_imageMutex)
    int64_t m_handedUs = 0;     // when m_frame was handed to the painter (m_imageMutex)
    // GUI thread: the picture being painted, the converter and the image of the copying path
    AVFrame *m_work = nullptr;
    Converter m_conv;
    QImage m_copy;
    std::vector<uint32_t> m_kept; // pixels outside the paint region, kept aside while converting
    std::atomic<int64_t> m_lastPaintUs{0};
    std::atomic<int64_t> m_lastPutStartUs{0}; // the decode thread's last put (for tests: its interval's start)
    // Direct puts. m_directMutex is held by the decode thread for a whole conversion and put (and
    // taken before m_targetMutex and m_imageMutex); m_targetMutex, taken briefly, guards where
    // the puts go (decided on the GUI thread: see UpdateDirect). The port's number is written
    // under both m_mutex and m_targetMutex: the painter reads it under the one, the decode thread
    // under the other.
    struct DirectTarget {
        bool on = false;
        uint32_t window = 0;
        int w = 0, h = 0;
        int64_t checkedUs = 0; // when the GUI thread last looked at the window
        // without a window system: the widget's rectangle of its top-level's backing store
        uint8_t *bits = nullptr;
        int stride = 0;
    };
    std::mutex m_directMutex;
    std::unique_ptr<TessorDirectPut> m_put; // m_directMutex
    Converter m_directConv;                 // m_directMutex
    // a picture held back until the minimum interval after the last put ends (m_directMutex)
    AVFrame *m_held = nullptr;
    TessorView m_heldView;
    int64_t m_heldArrivalUs = 0;
    std::atomic<int64_t> m_heldDueUs{0}; // 0: none held
    std::mutex m_targetMutex;
    DirectTarget m_target;
    std::atomic<bool> m_directUsed{false}; // the window shows a picture Qt's backing store lacks
    std::atomic<bool> m_recheckPosted{false};
    QPointer<QWindow> m_filteredWindow; // the widget's native window, filtered for exposes
    bool m_watched = false;             // in the watch of widgets that may lie over it
    TessorPaintedHook m_paintedHook = nullptr; // the painter's (m_mutex)
    void *m_paintedUser = nullptr;             // m_mutex
    // The decode thread's copy, held while it calls the hook: once SetPaintedHook or
    // Deactivate has taken this lock, no call of the old hook runs or starts.
    std::recursive_mutex m_hookMutex;
    TessorPaintedHook m_directHook = nullptr; // m_hookMutex
    void *m_directHookUser = nullptr;         // m_hookMutex
    std::atomic<bool> m_active{true};
    fDrawCallBack m_drawCb = nullptr;
    void *m_drawUser = nullptr;
    int32_t m_port = -1; // m_mutex and m_targetMutex
    PLAYAPI_RECT m_overlay{0, 0, 0, 0};
    bool m_covering = false; // this surface holds a cover of m_widget (GUI thread)
    std::atomic<bool> m_posted{false};
    std::atomic<uint64_t> m_converted{0}, m_painted{0}, m_convertedNotPainted{0}, m_replaced{0};
    std::atomic<uint64_t> m_copied{0}, m_conversions{0}, m_buffers{0}, m_converterBuilds{0};
};

// Lives in the GUI thread; receives the queued deliveries.
class TessorPresenter : public QObject
{
    Q_OBJECT
public:
    static TessorPresenter *Instance(); // nullptr without a QGuiApplication
    void Post(const std::shared_ptr<TessorSurface> &surface);
    // GUI thread: delivers again after `ms` milliseconds
    void PostLater(const std::shared_ptr<TessorSurface> &surface, int ms);
    void PostRecheck(const std::shared_ptr<TessorSurface> &surface);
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
