#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/QueuedTypes.h"
#include "core/ResultText.h"
#include "core/Startup.h"
#include "mainframe/FatherTabWidget.h"
#include "logic/DecodeChannelPool.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/SdkManager.h"
#include "store/ConfigStore.h"
#include "platform/os/CrashDump.h"

#include <QApplication>
#include <QSettings>
#include <QTextCodec>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    const QString strTitle = WindowTitleFromProgramPath(QCoreApplication::applicationFilePath());

    // A crash anywhere writes "Test.dmp" into the current folder and ends the process.
    InstallCrashHandler("Test.dmp");

    const QString strAppDir = QCoreApplication::applicationDirPath();
    CInitLanguage* pLanguage = CInitLanguage::GetInstance();
    pLanguage->Init(strAppDir);
    pLanguage->SelectLanguage(strAppDir + QStringLiteral("/../Organization/Config.ini"));
    // Result texts shown for live, snapshot and playback results are translation keys.
    SetResultTextTranslator(&TranslateText);

    RegisterQueuedSignalTypes();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    CAppContext* pContext = CAppContext::GetInstance();
    const CClientSettings& settings = pContext->m_Settings;

    // Start the logic threads and shut them down again until the main window owns them.
    // The adapters and players of SDK/SDKInfo.xml and the decode channels come before the logic.
    FatherTabWidget::PrepareLogicSide();
    pContext->GetLogicMdl();
    pContext->DeleteLogicMdl();
    CDecodeChannelPool::ReleaseInstance();
    CSdkManager::ReleaseInstance();

    app.setStyleSheet(LoadStyleSheet(settings.m_strQssPath, settings.m_strSkinPath));

    QSettings config(settings.ConfigFilePath(), QSettings::IniFormat);
    config.setIniCodec("UTF-8");
    const bool bFirstRun = config.value(QStringLiteral("Login/First")).toString() == QLatin1String("true");

    return RunStartupDecisions(bFirstRun, MakeStartupUi(strTitle));
}
