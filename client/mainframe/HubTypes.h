#pragma once
// Registers the argument types of the main window's signals, so that a signal emitted on
// another thread reaches its receivers queued on the GUI thread. Safe to call repeatedly.

void RegisterHubSignalTypes();
