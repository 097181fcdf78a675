#pragma once
// Plays an alarm sound file once, without waiting for its end. Held here until the alarm
// video dialog brings the client's one sound player; it keeps this call.

#include <QString>

// A missing or empty file plays nothing; nothing is reported.
void PlayAlarmSoundFile(const QString& strFile);
