/*
 * Starts a sound through QSound, which returns at once, after checking that the path names a file.
 */
#include "pages/sysconfig/AlarmSoundPlayer.h"

#include <QFileInfo>
#include <QSound>

void PlayAlarmSoundFile(const QString& strFile)
{
    if (strFile.isEmpty() || !QFileInfo(strFile).isFile())
        return;
    QSound::play(strFile);
}
