#pragma once
// The cloud tabs' login panels, under the name the device list page includes.
#include "pages/devices/cloud/CloudLoginPanels.h"
