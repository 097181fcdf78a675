#include "core/Startup.h"

#include "core/ClientSettings.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QTextStream>

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

bool BoundAllocatorArenas()
{
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    // The live page runs dozens of decode, session and port threads that come and go with every
    // reconnection. Left alone, glibc gives allocating threads arenas of their own (up to eight
    // per core) and every arena keeps its high point, so resident memory climbs for half an hour
    // with devices dropping although the heap in use is flat; two arenas keep it level. An
    // operator's MALLOC_ARENA_MAX is left to glibc.
    const char* env = std::getenv("MALLOC_ARENA_MAX");
    if (env && *env)
        return true;
    return mallopt(M_ARENA_MAX, kMallocArenas) == 1;
#else
    return false;
#endif
}

QString WindowTitleFromProgramPath(const QString& strProgramPath)
{
    const int nSlash = strProgramPath.lastIndexOf(QLatin1Char('/'));
    const int nDot = strProgramPath.lastIndexOf(QLatin1Char('.'));
    if (nDot <= nSlash)
        return strProgramPath.mid(nSlash + 1);
    return strProgramPath.mid(nSlash + 1, nDot - nSlash - 1);
}

QString ReplaceSkinPlaceholder(const QString& strStyleSheet, const QString& strSkinDir)
{
    QString strResult = strStyleSheet;
    strResult.replace(QStringLiteral(".*?"), strSkinDir, Qt::CaseSensitive);
    return strResult;
}

QString LoadStyleSheet(const QString& strQssDir, const QString& strSkinDir)
{
    QFile file(strQssDir + QStringLiteral("/mystylesheet.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QTextStream in(&file);
    in.setCodec("utf-8");
    return ReplaceSkinPlaceholder(in.readAll(), strSkinDir);
}

namespace {

struct PaletteRoleName
{
    QPalette::ColorRole role;
    const char* key;
};

const PaletteRoleName kPaletteRoles[] = {
    {QPalette::Window, "Window"},           {QPalette::WindowText, "WindowText"},
    {QPalette::Base, "Base"},               {QPalette::AlternateBase, "AlternateBase"},
    {QPalette::Button, "Button"},           {QPalette::ButtonText, "ButtonText"},
    {QPalette::Text, "Text"},               {QPalette::BrightText, "BrightText"},
    {QPalette::Highlight, "Highlight"},     {QPalette::HighlightedText, "HighlightedText"},
    {QPalette::ToolTipBase, "ToolTipBase"}, {QPalette::ToolTipText, "ToolTipText"},
    {QPalette::Light, "Light"},             {QPalette::Midlight, "Midlight"},
    {QPalette::Mid, "Mid"},                 {QPalette::Dark, "Dark"},
    {QPalette::Shadow, "Shadow"},           {QPalette::Link, "Link"},
    {QPalette::LinkVisited, "LinkVisited"}, {QPalette::PlaceholderText, "PlaceholderText"},
};

// The colours of one group of the file onto the given groups of the palette; unknown or
// unreadable values leave the role as it was.
void ReadPaletteGroup(QSettings& file, const QString& group, std::initializer_list<QPalette::ColorGroup> into,
                      QPalette& palette)
{
    file.beginGroup(group);
    for (const PaletteRoleName& r : kPaletteRoles) {
        const QColor c(file.value(QLatin1String(r.key)).toString());
        if (!c.isValid())
            continue;
        for (QPalette::ColorGroup g : into)
            palette.setColor(g, r.role, c);
    }
    file.endGroup();
}

}  // namespace

QPalette LoadSkinPalette(const QString& strQssDir, const QPalette& base)
{
    const QString path = strQssDir + QStringLiteral("/palette.ini");
    if (!QFile::exists(path))
        return base;
    QSettings file(path, QSettings::IniFormat);
    file.setIniCodec("UTF-8");
    QPalette palette = base;
    // Button and window colours first, so the bevel shades a style derives from them follow.
    const QColor button(file.value(QStringLiteral("Normal/Button")).toString());
    const QColor window(file.value(QStringLiteral("Normal/Window")).toString());
    if (button.isValid() && window.isValid())
        palette = QPalette(button, window);
    ReadPaletteGroup(file, QStringLiteral("Normal"), {QPalette::Active, QPalette::Inactive, QPalette::Disabled},
                     palette);
    ReadPaletteGroup(file, QStringLiteral("Disabled"), {QPalette::Disabled}, palette);
    return palette;
}

void ApplySkin(const QString& strQssDir, const QString& strSkinDir)
{
    // The palette gives every surface its face and every text its colour; the sheet adds the
    // few pictures and strips it names.
    QApplication::setPalette(LoadSkinPalette(strQssDir, QApplication::style()->standardPalette()));
    qApp->setStyleSheet(LoadStyleSheet(strQssDir, strSkinDir));
}

void RemoveSkin()
{
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void ApplyApplicationStyleSheet(const CClientSettings& settings)
{
    ApplySkin(settings.m_strQssPath, settings.m_strSkinPath);
}

int RunStartupDecisions(bool bFirstRun, const StartupUi& ui)
{
    bool bShowLogin = true;
    if (bFirstRun) {
        const FirstRunOutcome outcome = ui.runFirstRun();
        if (outcome.nResult != 1)
            return 0;
        bShowLogin = outcome.bLoginRequired;
    }
    if (bShowLogin && ui.runLogin() != 1)
        return 0;
    return ui.runMainWindow();
}
