#pragma once
// What both kinds of tab window share: the page of a tab type, the rights that allow opening
// it, the type a tab title stands for, and moving a tab from one window to another.

#include <QString>

class QTabWidget;
class QWidget;

// The page of a type (live view: page 0-3), created by the page factory when missing; null for
// a type without a page.
QWidget* PageOfType(int type, int livePage = 0);
// Tabs that may be open over all windows; the add-tab buttons stop there.
constexpr int kMaxOpenTabs = 18;
// Open tabs over the main window and every floating window, counted from the windows.
int OpenTabCount();
// Whether a type names a page (live view, event, playback, ... record plan).
bool IsPageType(int type);
// The menu-right bit that allows opening a page type; 0 for the new-tab page (always allowed)
// and for types without a page.
quint64 MenuRightOfType(int type);
// Whether the logged-in operator may open pages of the type.
bool MayOpenType(int type);
// The tab type a page title stands for; -1 for a title of no page.
int TabTypeOfTitle(const QString& title);
// Moves tab index of from into to at position at (-1: appended), with its text, icon and data;
// returns the new index in to.
int MoveTabBetween(QTabWidget* from, int index, QTabWidget* to, int at);
// A style sheet file read whole as UTF-8 with ".*?" replaced by the skin folder; empty when it
// cannot be read.
QString ReadSkinSheet(const QString& path);
