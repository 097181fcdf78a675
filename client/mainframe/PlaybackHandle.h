#pragma once
// The playback controller lives with the playback page.
#include "pages/playback/PlaybackHandle.h"
