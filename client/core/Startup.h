#pragma once
// The decisions of start-up, apart from the program's entry so that they can be tested:
// window title, style sheet, and which of first-run dialog, login dialog and main window run.

#include <QPalette>
#include <QString>
#include <functional>

// Bounds the C allocator to kMallocArenas arenas unless the environment sets MALLOC_ARENA_MAX.
// Called first thing in main, before any thread runs. False when the allocator takes no bound
// (not glibc's, or replaced by a sanitizer).
constexpr int kMallocArenas = 2;
bool BoundAllocatorArenas();

// The text of the program's full path between the last "/" and the last "." (the whole
// file name when it has no extension).
QString WindowTitleFromProgramPath(const QString& strProgramPath);

// Replaces every ".*?" of a style sheet by the skin folder.
QString ReplaceSkinPlaceholder(const QString& strStyleSheet, const QString& strSkinDir);
// Reads strQssDir + "/mystylesheet.qss" (UTF-8) with the placeholder replaced; empty when the
// file cannot be read.
QString LoadStyleSheet(const QString& strQssDir, const QString& strSkinDir);

// The application palette of a skin: "palette.ini" in its style-sheet folder (INI, UTF-8), group
// "Normal" for every state and "Disabled" for what differs when disabled, one colour ("#rrggbb")
// per role name (Window, WindowText, Base, AlternateBase, Button, ButtonText, Text, Highlight,
// HighlightedText, ToolTipBase, ToolTipText, ...). Roles the file does not give keep `base`'s
// (the whole of `base` when the file is missing).
QPalette LoadSkinPalette(const QString& strQssDir, const QPalette& base);
// The skin's palette and style sheet on the running application; RemoveSkin takes both off.
void ApplySkin(const QString& strQssDir, const QString& strSkinDir);
void RemoveSkin();

class CClientSettings;
// The selected skin (ApplySkin over the settings' style-sheet and skin folders), applied to the
// running application.
void ApplyApplicationStyleSheet(const CClientSettings& settings);

struct FirstRunOutcome
{
    int nResult = 0;              // 1 accepted
    bool bLoginRequired = false;
};

struct StartupUi
{
    std::function<FirstRunOutcome()> runFirstRun;
    std::function<int()> runLogin;        // 1 logged in
    std::function<int()> runMainWindow;   // the event loop's exit code
};

// bFirstRun: Login/First is exactly "true". Returns the program's exit code.
int RunStartupDecisions(bool bFirstRun, const StartupUi& ui);

// The real dialogs and main window (sizes, titles, centring, event loop).
StartupUi MakeStartupUi(const QString& strTitle);
