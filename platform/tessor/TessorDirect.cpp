#include "platform/tessor/TessorDirect.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <mutex>

namespace {
struct Connection {
    xcb_connection_t *c = nullptr;
    bool ready = false;
};

Connection &Shared()
{
    static Connection conn;
    static std::once_flag once;
    std::call_once(once, [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        // the server Qt talks to: its -display argument, else $DISPLAY
        QByteArray name;
        const QStringList args = QCoreApplication::arguments();
        for (int i = 0; i + 1 < args.size(); ++i)
            if (args[i] == QLatin1String("-display")) name = args[i + 1].toLocal8Bit();
        xcb_connection_t *c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
        if (!c || xcb_connection_has_error(c)) {
            if (c) xcb_disconnect(c);
            return;
        }
        xcb_shm_query_version_reply_t *shm = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
        // 24-bit pictures must travel as 32-bit pixels, as they are converted
        bool bpp32 = false;
        const xcb_setup_t *setup = xcb_get_setup(c);
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
            if (it.data->depth == 24) bpp32 = it.data->bits_per_pixel == 32;
        const bool ok = shm && bpp32 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
        std::free(shm);
        if (!ok) {
            xcb_disconnect(c);
            return;
        }
        conn.c = c; // kept for the life of the process
        conn.ready = true;
    });
    return conn;
}

// Errors of puts into windows that went away meanwhile: nobody waits for them.
void DropEvents(xcb_connection_t *c)
{
    while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) std::free(ev);
}
} // namespace

struct TessorDirectPut::Impl {
    xcb_connection_t *c = nullptr;
    uint32_t window = 0;
    uint32_t refused = 0; // a window that cannot take puts
    xcb_gcontext_t gc = 0;
    xcb_shm_seg_t seg = 0;
    uint8_t *addr = nullptr;
    size_t capacity = 0;
    int w = 0, h = 0;
    bool syncPending = false;
    xcb_get_input_focus_cookie_t sync{};

    void WaitRead()
    {
        if (!syncPending) return;
        syncPending = false;
        // requests are carried out in order: once this reply is in, the put before it was read
        std::free(xcb_get_input_focus_reply(c, sync, nullptr));
        DropEvents(c);
    }

    void DropSegment()
    {
        if (seg) xcb_shm_detach(c, seg);
        if (addr) shmdt(addr);
        seg = 0;
        addr = nullptr;
        capacity = 0;
    }

    void DropWindow()
    {
        if (gc) xcb_free_gc(c, gc);
        gc = 0;
        window = 0;
    }

    bool UseWindow(uint32_t win)
    {
        if (win == window) return true;
        WaitRead();
        DropWindow();
        if (win == refused) return false;
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr);
        const bool depth24 = g && g->depth == 24;
        std::free(g);
        DropEvents(c);
        if (!depth24) {
            refused = win;
            return false;
        }
        gc = xcb_generate_id(c);
        const uint32_t noExposures = 0;
        xcb_create_gc(c, gc, win, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        window = win;
        return true;
    }

    bool Reserve(size_t bytes)
    {
        if (bytes <= capacity) return true;
        DropSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return false;
        void *p = shmat(id, nullptr, 0);
        if (p == reinterpret_cast<void *>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        const xcb_shm_seg_t s = xcb_generate_id(c);
        xcb_generic_error_t *err = xcb_request_check(c, xcb_shm_attach_checked(c, s, uint32_t(id), 0));
        // gone once both sides have let go of it
        shmctl(id, IPC_RMID, nullptr);
        if (err) {
            std::free(err);
            shmdt(p);
            return false;
        }
        seg = s;
        addr = static_cast<uint8_t *>(p);
        capacity = bytes;
        return true;
    }
};

TessorDirectPut::TessorDirectPut() : d(std::make_unique<Impl>())
{
    d->c = Shared().c;
}

TessorDirectPut::~TessorDirectPut()
{
    if (!d->c) return;
    d->WaitRead();
    d->DropSegment();
    d->DropWindow();
    xcb_flush(d->c);
}

bool TessorDirectPut::Available()
{
    return Shared().ready;
}

uint8_t *TessorDirectPut::Begin(uint32_t window, int w, int h, int *stride)
{
    if (!d->c || window == 0 || w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
    if (!d->UseWindow(window)) return nullptr;
    d->WaitRead();
    if (!d->Reserve(size_t(w) * size_t(h) * 4)) {
        d->refused = window;
        d->DropWindow();
        return nullptr;
    }
    d->w = w;
    d->h = h;
    *stride = w * 4;
    return d->addr;
}

void TessorDirectPut::Put()
{
    if (!d->c || !d->window || !d->addr) return;
    xcb_shm_put_image(d->c, d->window, d->gc, uint16_t(d->w), uint16_t(d->h), 0, 0, uint16_t(d->w), uint16_t(d->h),
                      0, 0, 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, d->seg, 0);
    d->sync = xcb_get_input_focus(d->c);
    d->syncPending = true;
    xcb_flush(d->c);
}

void TessorDirectPut::Sync()
{
    if (d->c) d->WaitRead();
}
