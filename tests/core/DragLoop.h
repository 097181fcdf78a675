#pragma once
// Drags for the Xvfb tests: the offscreen platform ends a drag at once, so a drag loop runs only
// on a real display. The test acts from inside the loop, then the drag is cancelled.

#include "widgets/DeviceTreeWidget.h"
#include "widgets/MyMimeData.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <functional>

namespace DragLoop {

// Starts a drag of item from source and runs during() inside the drag loop with the drag's
// payload; the drag is then cancelled. False when no drag loop ran.
inline bool InsideDrag(CDeviceTreeWidget& source, QTreeWidgetItem* item,
                       const std::function<void(MyMimeData*)>& during)
{
    // The running drag sends its own enter and move events to whatever lies under the X
    // pointer and routes drops to the widget that accepted them: keep the pointer away from
    // every widget so only the events the test builds decide.
    QCursor::setPos(QPoint(1250, 20));
    QApplication::processEvents();
    bool ran = false;
    // Owned here, so it can never fire after this function returned.
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        QDrag* drag = source.findChild<QDrag*>();
        if (!drag)
            return;
        ran = true;
        // Both copies of the payload class share one layout; this build has one copy.
        during(static_cast<MyMimeData*>(drag->mimeData()));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&source, &esc);
    });
    inside.start(100);
    const QPoint at = source.visualItemRect(item).center();
    QTest::mousePress(source.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent move(QEvent::MouseMove, at + QPoint(20, 0), source.viewport()->mapToGlobal(at + QPoint(20, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source.viewport(), &move);  // blocks in the drag loop
    QTest::mouseRelease(source.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ran;
}

}  // namespace DragLoop
