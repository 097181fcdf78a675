#pragma once
// Page kinds: new-tab tiles, the saved session and the page openers name pages by these.
// Values 1, 3, 4 and 6 name no page.

#include <QString>

enum tab_type {
    TAB_NEWTAB = 0,
    TAB_LIVEVIEW = 2,
    TAB_EVENT = 5,
    TAB_PLAYBACK = 7,
    TAB_EMAP = 8,
    TAB_LOG = 9,
    TAB_DEVICECFG = 10,
    TAB_USERS = 11,
    TAB_DEVICES = 12,
    TAB_TOURTASK = 13,
    TAB_EVENTCFG = 14,
    TAB_RECORDPLAN = 15,
};

// The translation key of a page's tab title; empty for a value that names no page.
QString TabTitleKey(int type);
// The translated title; live views add a blank and their page number 1 to 4.
QString TabTitle(int type, int livePage = 0);
