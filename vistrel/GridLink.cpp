/*
 * Forwards calls to a grid known just as a QObject, looking each operation up by name through Qt's
 * meta-object system. The names and argument types here have to match the grid's invokable
 * methods, since the compiler cannot check them.
 */
#include "vistrel/GridLink.h"

#include <QMetaObject>
#include <QObject>

namespace VistrelGrid {
namespace {
// The grid's enumerations travel under their own type names in the grid's signatures.
template <typename... Args>
void Call(QObject* grid, const char* name, Args... args)
{
    // A direct connection runs the operation before Call returns. The result is dropped, so an
    // unknown name has no effect on the caller.
    if (grid)
        QMetaObject::invokeMethod(grid, name, Qt::DirectConnection, args...);
}
}  // namespace

void showTitle(QObject* grid, int index) { Call(grid, "showTitle", Q_ARG(int, index)); }
void hideTitle(QObject* grid, int index) { Call(grid, "hideTitle", Q_ARG(int, index)); }
void wndBtnClick(QObject* grid, Btn_type_EX type) { Call(grid, "slot_wndBtnClick", Q_ARG(Btn_type_EX, type)); }
void hideTit(QObject* grid) { Call(grid, "hideTit"); }
void setChecked(QObject* grid, Btn_type_EX type, bool checked, int index)
{
    Call(grid, "setChecked", Q_ARG(Btn_type_EX, type), Q_ARG(bool, checked), Q_ARG(int, index));
}
void setText(QObject* grid, const QString& text, int index)
{
    Call(grid, "setText", Q_ARG(QString, text), Q_ARG(int, index));
}
void setTitleMousMsg(QObject* grid, bool on, int index)
{
    Call(grid, "setTitleMousMsg", Q_ARG(bool, on), Q_ARG(int, index));
}
void setMousMsg(QObject* grid, int index, bool on) { Call(grid, "setMousMsg", Q_ARG(int, index), Q_ARG(bool, on)); }
int titleWindow(QObject* grid)
{
    // Stays -1 for a null grid; a failed call also gives -1.
    int window = -1;
    if (grid && !QMetaObject::invokeMethod(grid, "TitleWindow", Qt::DirectConnection, Q_RETURN_ARG(int, window)))
        return -1;
    return window;
}
}  // namespace VistrelGrid
