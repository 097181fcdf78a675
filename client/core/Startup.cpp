#include "core/Startup.h"

#include "core/ClientSettings.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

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
