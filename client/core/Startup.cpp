#include "core/Startup.h"

#include "core/ClientSettings.h"

#include <QApplication>
#include <QFile>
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

void ApplyApplicationStyleSheet(const CClientSettings& settings)
{
    qApp->setStyleSheet(LoadStyleSheet(settings.m_strQssPath, settings.m_strSkinPath));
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
