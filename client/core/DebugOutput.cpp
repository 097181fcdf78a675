#include "core/DebugOutput.h"

// Warnings and worse pass; debug and info lines only when the rules switch them on.
Q_LOGGING_CATEGORY(lcDebugOutput, "mireo.debug", QtWarningMsg)
