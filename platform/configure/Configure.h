#pragma once
// The configuration library: draws the configuration pages of one device inside a host widget
// of the client and reaches the device only through the two callbacks the client gives it.
// Every function runs on the GUI thread.

#include <QRect>
#include <QString>

#include <cstdint>

class QWidget;

#if defined(CONFIGURE_BUILD) || defined(Configure_EXPORTS)
#define CONFIGURE_API __attribute__((visibility("default")))
#else
#define CONFIGURE_API
#endif

// Reads one configuration block of the current device into buffer: 0 success, -1 failure.
// Command 0 is the 48-byte device summary (twelve 32-bit words; word 0 the channel count).
using ConfigureCfgCallback = int (*)(int command, int channel, int extra, void* buffer, void* user, int length);
// Every other service: -1 log the device in again; 151 preview of channel in the widget given
// as pointer (last != 0 start, 0 stop); 152 upgrade with the file path last points to;
// 171 to 173 analysis commands for the preview; any other event writes the block pointer of
// length last as configuration command event. Returns the service's result.
using ConfigureUiCallback = int (*)(int event, int channel, void* pointer, void* user, intptr_t last);

CONFIGURE_API bool Configure_Language(const QString& languageFile);
CONFIGURE_API bool Configure_Init(QWidget* host);
CONFIGURE_API bool Configure_SetCallbackFunc(ConfigureCfgCallback cfg, ConfigureUiCallback ui, void* user);
CONFIGURE_API void Configure_IP(int addressMethod, const QString& address);
CONFIGURE_API bool Configure_Refresh();
CONFIGURE_API bool Configure_MoveWindow(QRect* geometry, bool show);
CONFIGURE_API void Configure_UpgradePos(int done, int total);
CONFIGURE_API bool Configure_UnInit();
