#pragma once
// Points the application context at one skin of the built stage tree (read only) for a test.

#include "core/AppContext.h"

#include <QString>

struct SkinChoice
{
    const char* folder;   // "ResourcesWhite" or "ResourcesBlank"
    int style;            // 2 light, 1 dark
};

constexpr SkinChoice kWhiteSkin{"ResourcesWhite", 2};
constexpr SkinChoice kDarkSkin{"ResourcesBlank", 1};

inline void UseSkin(const SkinChoice& skin)
{
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    s.m_strSkinPath = QStringLiteral(MIREO_STAGE_DIR "/") + QLatin1String(skin.folder);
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
