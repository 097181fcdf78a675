/*
 * Shows pictures through one shared memory segment that both this process and the X server attach.
 * Open builds the connection, window, image and segment in turn, and a failure midway leaves the
 * cleanup to the destructor of Impl. The caller then waits with WaitIdle, writes through Pixels
 * and calls Put, which marks the segment busy until the server's completion event is read. Each
 * object has its own display connection, whose events Show and WaitIdle both consume, so their
 * order matters.
 */
#include "ShmShow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

struct ShmShow::Impl {
    Display *dpy = nullptr;
    Window win = 0;
    GC gc = nullptr;
    XImage *image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    // True from a put until its completion event has been read; meanwhile the server may still be
    // reading the segment.
    bool pending = false;
    int completion = 0;
    int w = 0, h = 0;

    // Also cleans up after an Open that failed halfway, so each resource is tested before it is
    // released.
    ~Impl()
    {
        if (!dpy) return;
        if (pending) {
            XEvent ev;
            while (pending) {
                XNextEvent(dpy, &ev);
                if (ev.type == completion) pending = false;
            }
        }
        if (attached) XShmDetach(dpy, &shm);
        if (image) XDestroyImage(image); // the pixels are the segment's: detached below
        if (shm.shmaddr) shmdt(shm.shmaddr);
        if (gc) XFreeGC(dpy, gc);
        if (win) XDestroyWindow(dpy, win);
        XCloseDisplay(dpy);
    }
};

ShmShow::ShmShow(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

ShmShow::~ShmShow() = default;

std::unique_ptr<ShmShow> ShmShow::Open(int x, int y, int w, int h, std::string *error)
{
    auto fail = [error](const char *why) {
        if (error) *error = why;
        return std::unique_ptr<ShmShow>();
    };
    auto d = std::make_unique<Impl>();
    d->w = w;
    d->h = h;
    d->dpy = XOpenDisplay(nullptr);
    if (!d->dpy) return fail("cannot open the display");
    if (!XShmQueryExtension(d->dpy)) return fail("the X server has no MIT-SHM");
    const int screen = DefaultScreen(d->dpy);
    XVisualInfo vi{};
    if (!XMatchVisualInfo(d->dpy, screen, 24, TrueColor, &vi) || vi.red_mask != 0xff0000 || vi.blue_mask != 0xff)
        return fail("no 24-bit TrueColor visual with 8-bit red, green, blue");
    XSetWindowAttributes attrs{};
    attrs.background_pixel = 0;
    // Show waits for an Expose event, which arrives only because ExposureMask is selected here.
    attrs.event_mask = ExposureMask | StructureNotifyMask;
    attrs.colormap = XCreateColormap(d->dpy, RootWindow(d->dpy, screen), vi.visual, AllocNone);
    d->win = XCreateWindow(d->dpy, RootWindow(d->dpy, screen), x, y, unsigned(w), unsigned(h), 0, vi.depth,
                           InputOutput, vi.visual, CWBackPixel | CWEventMask | CWColormap, &attrs);
    XGCValues gcv{};
    gcv.graphics_exposures = False;
    d->gc = XCreateGC(d->dpy, d->win, GCGraphicsExposures, &gcv);
    d->image = XShmCreateImage(d->dpy, vi.visual, unsigned(vi.depth), ZPixmap, nullptr, &d->shm, unsigned(w),
                               unsigned(h));
    if (!d->image || d->image->bits_per_pixel != 32) return fail("no 32-bit shared image");
    // Sized by the image's own line length, which may include padding: 960x540 at 3840 bytes a
    // line takes 2073600 bytes.
    d->shm.shmid = shmget(IPC_PRIVATE, size_t(d->image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    if (d->shm.shmid < 0) return fail("shmget failed");
    d->shm.shmaddr = d->image->data = static_cast<char *>(shmat(d->shm.shmid, nullptr, 0));
    // shmat reports failure as -1, not null. The pointers are cleared so that the destructor does
    // not detach an address that was never attached, and the id is removed here because the later
    // removal is not reached.
    if (d->shm.shmaddr == reinterpret_cast<char *>(-1)) {
        d->shm.shmaddr = d->image->data = nullptr;
        shmctl(d->shm.shmid, IPC_RMID, nullptr);
        return fail("shmat failed");
    }
    d->shm.readOnly = False;
    d->attached = XShmAttach(d->dpy, &d->shm);
    // The server must have handled the attach request before the id is removed below, or it could
    // find no segment to attach.
    XSync(d->dpy, False);
    shmctl(d->shm.shmid, IPC_RMID, nullptr); // gone once both sides have let go
    if (!d->attached) return fail("XShmAttach failed");
    // Extension event numbers are assigned by the server, so the completion type is computed at
    // run time.
    d->completion = XShmGetEventBase(d->dpy) + ShmCompletion;
    std::unique_ptr<ShmShow> show(new ShmShow(std::move(d)));
    show->Show(true);
    return show;
}

void ShmShow::Show(bool on)
{
    // The Expose loop below discards other events; a completion lost there would leave pending set
    // and block the next WaitIdle forever.
    WaitIdle();
    if (!on) {
        XUnmapWindow(m_impl->dpy, m_impl->win);
        XSync(m_impl->dpy, False);
        return;
    }
    // raised above the player's windows of sliced rounds, which stay mapped meanwhile
    XMapRaised(m_impl->dpy, m_impl->win);
    // shown once the server exposes it: a put into an unmapped or covered window would cost the
    // server nothing
    XEvent ev;
    // Expects a window that was hidden or covered: one already fully visible yields no new Expose
    // to end the loop.
    do {
        XNextEvent(m_impl->dpy, &ev);
    } while (ev.type != Expose);
}

uint8_t *ShmShow::Pixels() const
{
    return reinterpret_cast<uint8_t *>(m_impl->image->data);
}

int ShmShow::Stride() const
{
    return m_impl->image->bytes_per_line;
}

void ShmShow::WaitIdle()
{
    XEvent ev;
    while (m_impl->pending) {
        XNextEvent(m_impl->dpy, &ev);
        if (ev.type == m_impl->completion) m_impl->pending = false;
    }
}

void ShmShow::Put()
{
    WaitIdle();
    // The final True requests the completion event that clears pending; without it WaitIdle would
    // never return.
    XShmPutImage(m_impl->dpy, m_impl->win, m_impl->gc, m_impl->image, 0, 0, 0, 0, unsigned(m_impl->w),
                 unsigned(m_impl->h), True);
    m_impl->pending = true;
    XFlush(m_impl->dpy);
}
