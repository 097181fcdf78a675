#pragma once
// The client's debug output: diagnostic lines that come on every block, every second or every
// step of a routine. They are off by default and switched on with
//   QT_LOGGING_RULES="mireo.debug.debug=true"
// (the adapters and players, which do not use Qt, read MIREO_DEBUG_OUTPUT instead).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDebugOutput)
