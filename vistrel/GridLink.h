#pragma once
// How cells and the floating title reach their grid: by the names of the grid's operations,
// so a cell needs nothing of the grid's class. A parent without the operation ignores the
// call (a cell that is not in a grid).

#include <QString>

#include "vistrel/Vistrel.h"

class QObject;

namespace VistrelGrid {
void showTitle(QObject* grid, int index);
void hideTitle(QObject* grid, int index);
// The floating title's button handler of the grid.
void wndBtnClick(QObject* grid, Btn_type_EX type);
// Hides the title unless the cursor is still over the window it belongs to.
void hideTit(QObject* grid);
void setChecked(QObject* grid, Btn_type_EX type, bool checked, int index);
void setText(QObject* grid, const QString& text, int index);
void setTitleMousMsg(QObject* grid, bool on, int index);
void setMousMsg(QObject* grid, int index, bool on);
// The window the grid's floating title belongs to (the grid's "TitleWindow"); -1 for none.
int titleWindow(QObject* grid);
}  // namespace VistrelGrid
