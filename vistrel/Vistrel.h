#pragma once
// Public interface of the video window grid library: the enumerations that the client and
// the library speak about windows with, and the library's exported functions. Everything
// else inside the library is hidden.

#include <cstdint>

#if defined(VISTREL_BUILDING)
#define VISTREL_EXPORT __attribute__((visibility("default")))
#else
#define VISTREL_EXPORT
#endif

// Kind of a grid, given to its constructor.
enum _WND_TYPE
{
    WND_TYPE_MONITOR = 0,   // live view
    WND_TYPE_ALARM = 1,     // alarm pop-up
    WND_TYPE_PLAYBACK = 2,  // playback
    WND_TYPE_TOUR = 3,      // tour
};

// How a page shows its windows.
enum __WND_SHOW_MODE
{
    WND_SHOW_ALL = 0,       // all windows of the page in the layout
    WND_SHOW_ONE = 1,       // one window per page
    WND_SHOW_ENLARGED = 2,  // one window enlarged over the whole display area
};

// Picture scale type of a window (width:height).
enum WndScase
{
    WND_SCALE_STREAM = 0,  // the stream's own size, once known; fill until then
    WND_SCALE_FILL = 1,
    WND_SCALE_1_1 = 2,
    WND_SCALE_4_3 = 3,
    WND_SCALE_3_4 = 4,
    WND_SCALE_5_4 = 5,
    WND_SCALE_4_5 = 6,
    WND_SCALE_16_9 = 7,
    WND_SCALE_9_16 = 8,
    WND_SCALE_64_9 = 9,
    WND_SCALE_9_64 = 10,
};

// View of the playback bar: 1 the time ruler, any other value the file-position slider.
enum PlaybackViewType
{
    PLAYBACK_VIEW_FILE = 0,
    PLAYBACK_VIEW_TIME = 1,
};

// Kind of a message to one window (carried with an int and a text).
enum WndMessage_type
{
    WND_MSG_SPEED = 1,        // the int is a speed code; playback windows only
    WND_MSG_TITLE_PART1 = 3,
    WND_MSG_TITLE_PART2 = 4,
    WND_MSG_TEXT = 5,         // text shown on the picture
};

// Button kinds reported with a window number, and check states.
enum Btn_type_EX
{
    BTN_STOP = 0,
    BTN_RECORD = 1,
    BTN_UNUSED_2 = 2,
    BTN_SNAPSHOT = 3,
    BTN_AUDIO = 4,
    BTN_INSTANT_PLAYBACK = 5,
    BTN_ZOOM = 6,
    BTN_PREV_PAGE = 7,
    BTN_NEXT_PAGE = 8,
    BTN_CLOSE_VIDEO = 9,
    BTN_SAVE_VIEW = 10,
    BTN_UNUSED_11 = 11,
    BTN_END_REMOTE = 12,
    BTN_OPEN_FILE = 13,
    BTN_PLAY = 14,
    BTN_FAST = 15,
    BTN_SLOW = 16,
    BTN_PLAYBACK_CONFIG = 17,
    BTN_SWITCH_VIEW = 18,
    BTN_SPLIT_1 = 19,
    BTN_SPLIT_4 = 20,
    BTN_SPLIT_6 = 21,
    BTN_SPLIT_8 = 22,
    BTN_SPLIT_9 = 23,
    BTN_DOWNLOAD = 24,
    BTN_ALARM_STOP = 25,
    BTN_CLIP = 26,
};

// Text of a playback speed code; empty for a code outside the table.
inline const char* SpeedCodeText(int code)
{
    switch (code)
    {
    case 128: return "1/8X";
    case 256: return "1/4X";
    case 512: return "1/2X";
    case 0:
    case 1024: return "1X";
    case 2048: return "2X";
    case 4096: return "4X";
    case 8192: return "8X";
    default: return "";
    }
}

// The close request of a picture label, addressed by its native window id.
constexpr uint32_t kVistrelCloseMessage = 11024;

extern "C" {
// Posts message to the picture label whose native window id is window, from any thread.
// The label receives it on the GUI thread; for kVistrelCloseMessage it asks its window to
// close its video. 1 when posted, 0 for another message or when there is no application.
// A window id that is no picture label (any more) is ignored on arrival.
VISTREL_EXPORT int32_t Vistrel_PostWindowMessage(uint32_t window, uint32_t message);
}
