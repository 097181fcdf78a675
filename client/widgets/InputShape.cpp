#include "widgets/InputShape.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>
#include <QWidget>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// The few xcb declarations used here, as the X protocol fixes them.
struct XcbVoidCookie
{
    unsigned int sequence;
};
struct XcbRectangle
{
    int16_t x;
    int16_t y;
    uint16_t width;
    uint16_t height;
};
constexpr uint8_t kShapeOpSet = 0;
constexpr uint8_t kShapeKindInput = 2;
constexpr uint8_t kClipOrderingUnsorted = 0;

struct Xcb
{
    using ConnectFn = void* (*)(const char*, int*);
    using HasErrorFn = int (*)(void*);
    using RequestCheckFn = void* (*)(void*, XcbVoidCookie);
    using ShapeRectanglesFn = XcbVoidCookie (*)(void*, uint8_t, uint8_t, uint8_t, uint32_t, int16_t, int16_t,
                                                uint32_t, const XcbRectangle*);
    RequestCheckFn requestCheck = nullptr;
    ShapeRectanglesFn shapeRectangles = nullptr;
    HasErrorFn hasError = nullptr;
    // A connection of our own, kept for the whole process: window ids are the server's, so a
    // shape set through it applies to the windows Qt made.
    void* connection = nullptr;
};

Xcb& Server()
{
    static Xcb xcb;
    static std::once_flag once;
    std::call_once(once, [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        // Both are libraries Qt's own X support loads already.
        void* core = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        void* shape = dlopen("libxcb-shape.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!core || !shape)
            return;
        auto connect = reinterpret_cast<Xcb::ConnectFn>(dlsym(core, "xcb_connect"));
        xcb.hasError = reinterpret_cast<Xcb::HasErrorFn>(dlsym(core, "xcb_connection_has_error"));
        xcb.requestCheck = reinterpret_cast<Xcb::RequestCheckFn>(dlsym(core, "xcb_request_check"));
        xcb.shapeRectangles =
            reinterpret_cast<Xcb::ShapeRectanglesFn>(dlsym(shape, "xcb_shape_rectangles_checked"));
        if (!connect || !xcb.hasError || !xcb.requestCheck || !xcb.shapeRectangles)
            return;
        // The server Qt talks to: its -display argument, else $DISPLAY.
        QByteArray name;
        const QStringList args = QCoreApplication::arguments();
        for (int i = 0; i + 1 < args.size(); ++i)
            if (args[i] == QLatin1String("-display"))
                name = args[i + 1].toLocal8Bit();
        void* c = connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
        if (c && !xcb.hasError(c))
            xcb.connection = c;
    });
    return xcb;
}

}  // namespace

namespace InputShape {

Result Limit(QWidget* window, const QVector<QRect>& rects)
{
    if (!window || !window->isWindow())
        return Result::Unavailable;
    Xcb& x = Server();
    if (!x.connection || x.hasError(x.connection))
        return Result::Unavailable;
    QVector<XcbRectangle> list;
    list.reserve(rects.size());
    for (const QRect& r : rects)
        if (!r.isEmpty())
            list.append({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()), static_cast<uint16_t>(r.width()),
                         static_cast<uint16_t>(r.height())});
    const auto id = static_cast<uint32_t>(window->winId());
    // Checked: Qt may not have sent the window's creation to the server yet.
    void* error = x.requestCheck(x.connection, x.shapeRectangles(x.connection, kShapeOpSet, kShapeKindInput,
                                                                 kClipOrderingUnsorted, id, 0, 0,
                                                                 static_cast<uint32_t>(list.size()), list.constData()));
    if (x.hasError(x.connection)) {
        std::free(error);
        return Result::Unavailable;  // the server has no shape extension: xcb closed the connection
    }
    if (!error)
        return Result::Set;
    // The error's code (its second byte): 3 is BadWindow, a window the server does not know yet.
    const uint8_t code = static_cast<const uint8_t*>(error)[1];
    std::free(error);
    return code == 3 ? Result::NotYet : Result::Unavailable;
}

}  // namespace InputShape
