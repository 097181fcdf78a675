#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/QueuedTypes.h"
#include "core/ResultText.h"
#include "core/Startup.h"
#include "store/ConfigStore.h"
#include "platform/os/CrashDump.h"

#include <QApplication>
#include <QSettings>
#include <QTextCodec>

int main(int argc, char* argv[])
{
    BoundAllocatorArenas();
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

    // The main window starts the logic layer (adapters, decode channels, modules) and shuts it
    // down again when it is destroyed.
    ApplyApplicationStyleSheet(settings);

    QSettings config(settings.ConfigFilePath(), QSettings::IniFormat);
    config.setIniCodec("UTF-8");
    const bool bFirstRun = config.value(QStringLiteral("Login/First")).toString() == QLatin1String("true");

    return RunStartupDecisions(bFirstRun, MakeStartupUi(strTitle));
}
