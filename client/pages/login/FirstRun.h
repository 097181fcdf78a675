#pragma once
// The state a finished first-run wizard writes: fresh role, user, view and device files with
// the built-in administrator, the first-run settings of Config.ini (questions, enciphered
// answers, storage folders, alarm sounds) and, with the automatic login, the remembered login
// of "admin", the logged-in state and the loaded configuration store.

#include <QString>

struct FirstRunInput
{
    QString password;
    QString questions[3];
    QString answers[3];
    bool autoLogin = false;
};

// Every step is checked. On the first failure it stops and returns false with a translated
// text naming what could not be stored; Login/First is then still "true" (it is written only
// after everything else), so the next start runs the wizard again rather than asking for a
// login nobody could pass.
bool RunFirstRunInitialization(const FirstRunInput& input, QString* error = nullptr);

// Sound folder of a language ("../sound/zh_cn/", "../sound/en/", "../sound/else/") beside the
// program folder: its absolute path when it exists, else empty.
QString FirstRunSoundFolder(const QString& strAppDir, const QString& strLanguage);
// The 17 alarm sound keys ("Alarm/...") in the order they are written, and the file name each
// gets for a language.
int FirstRunSoundKeyCount();
QString FirstRunSoundKey(int nIndex);
QString FirstRunSoundFile(int nIndex, const QString& strLanguage);
