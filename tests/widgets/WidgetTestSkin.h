#pragma once
// Points the application context at one skin of the built stage tree (read only) for a test,
// and dresses widgets the way start-up does.

#include "core/AppContext.h"
#include "core/Startup.h"

#include <QApplication>
#include <QFile>
#include <QString>
#include "TestPaths.h"

struct SkinChoice
{
    const char* folder;   // "ResourcesWhite" or "ResourcesBlank"
    int style;            // 2 light, 1 dark
};

constexpr SkinChoice kWhiteSkin{"ResourcesWhite", 2};
constexpr SkinChoice kDarkSkin{"ResourcesBlank", 1};

// The skin of this run of a screenshot program that CTest runs once per skin (SKINS white dark):
// MIREO_LOOKS_SKIN=dark selects the dark one, anything else the light one. The tag ends the
// names of the run's PNGs.
inline bool DarkRun()
{
    return qEnvironmentVariable("MIREO_LOOKS_SKIN") == QLatin1String("dark");
}
inline SkinChoice SkinOfRun()
{
    return DarkRun() ? kDarkSkin : kWhiteSkin;
}
inline QString SkinTagOfRun()
{
    return DarkRun() ? QStringLiteral("dark") : QStringLiteral("white");
}

inline void UseSkin(const SkinChoice& skin)
{
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    s.m_strSkinPath = testpaths::QStage("/") + QLatin1String(skin.folder);
    s.m_strQssPath = s.m_strSkinPath + QStringLiteral("/Qss");
    s.m_nStyle = skin.style;
    CAppContext::GetInstance()->m_Skin.LoadPainterColors(s.m_strQssPath);
}

// Skin folders of a scratch tree (a test's own style sheet or pictures).
inline void UseSkinFolders(const QString& skinDir, int style)
{
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    s.m_strSkinPath = skinDir;
    s.m_strQssPath = skinDir + QStringLiteral("/Qss");
    s.m_nStyle = style;
}

// The application dressed as start-up dresses it: the selected skin's palette and its
// "mystylesheet.qss" with every ".*?" replaced by the skin folder, through start-up's own function. Pages and dialogs add
// their own sheets themselves, as they do in the program.
inline void DressAsStartup()
{
    ApplyApplicationStyleSheet(CAppContext::GetInstance()->m_Settings);
}

inline void UndressApplication()
{
    RemoveSkin();
}

// The same for a program whose skin folder is given, where no application context is at hand
// (the grid library's own tests).
inline void DressAsStartupFrom(const QString& skinDir)
{
    ApplySkin(skinDir + QStringLiteral("/Qss"), skinDir);
}

// A skin chosen and the application dressed with it while the object lives.
class StartupDress
{
public:
    explicit StartupDress(const SkinChoice& skin)
    {
        UseSkin(skin);
        DressAsStartup();
    }
    ~StartupDress() { UndressApplication(); }
    StartupDress(const StartupDress&) = delete;
    StartupDress& operator=(const StartupDress&) = delete;
};

class StartupDressFrom
{
public:
    explicit StartupDressFrom(const QString& skinDir) { DressAsStartupFrom(skinDir); }
    ~StartupDressFrom() { UndressApplication(); }
    StartupDressFrom(const StartupDressFrom&) = delete;
    StartupDressFrom& operator=(const StartupDressFrom&) = delete;
};

// A style sheet file of the selected skin's style-sheet folder, read as a page reads it (UTF-8,
// ".*?" replaced by start-up's replacement); for a widget tested outside the page that loads it.
inline QString SkinSheet(const QString& fileName)
{
    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    QFile file(s.m_strQssPath + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return ReplaceSkinPlaceholder(QString::fromUtf8(file.readAll()), s.m_strSkinPath);
}
