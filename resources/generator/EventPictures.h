#pragma once
// Pictures of the alarm badge ("/TabImages/alarm_widget.png" and its blink phase
// "alarm_widget_s.png") and of the Event page's handle button ("/Event/btndone.png",
// "btndone_hover.png", "btndone_disable.png"), and the pager arrows under the event and log
// tables ("/Common/pageFirst.png", "pagePre", "pageNext", "pageLast", each with "_hover").

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakeEventPictures(const QString& strSkinDir, bool dark);
