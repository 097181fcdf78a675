#pragma once
// Skin folders of the controls that the client and the grid library build from the same
// sources (dialog base, drag payload, device tree). Each build links one definition of
// these functions: the client's reads its application context, the grid library's its own
// resource object. Absolute paths without a trailing separator; empty when absent.

#include <QString>

QString WidgetResourceFolder();
QString WidgetQssFolder();
