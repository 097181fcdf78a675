#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/QueuedTypes.h"
#include "core/ResultText.h"
#include "core/Startup.h"
#include "logic/DdnsClient.h"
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
    CSdkManager* pSdk = CSdkManager::GetInstance();
    P2PServerSettings p2p;
    p2p.serverIp = settings.m_strVveyeServerIP;
    p2p.serverPort = settings.m_nVveyeServerPort;
    p2p.loginName = settings.m_strVveyeLoginName;
    p2p.loginPwd = settings.m_strVveyeLoginPwd;
    p2p.type = settings.m_nVveyeType;
    pSdk->SetP2PServerSettings(p2p);
    // The store lists the device kinds from the adapters' descriptions.
    pSdk->SetSdkInfoSink([](int32_t fac, const char* info) {
        SdkDescription description;
        description.Present = true;
        description.DevFac = fac;
        qstrncpy(description.Info, info ? info : "", sizeof(description.Info));
        CConfigStore::GetInstance()->AddSdkInfo(fac, description);
    });
    pSdk->LoadAllSdk();
    CDecodeChannelPool::GetInstance()->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
    // DDNS server of devices reached by their DDNS id, from "../User/Config.ini".
    CDdnsClient::GetInstance()->LoadSettings();
    // Login name and password given to cloud-imported devices whose list carries none.
    LoginMdlSettings loginSettings = CLoginDeviceMdl::DefaultSettings();
    const QString strCloudUser = settings.ReadConfigText(QStringLiteral("Device/CloudUser"));
    const QString strCloudPwd = settings.ReadConfigText(QStringLiteral("Device/CloudPassword"));
    if (!strCloudUser.isEmpty())
        loginSettings.cloudDeviceUser = strCloudUser;
    if (!strCloudPwd.isEmpty())
        loginSettings.cloudDevicePassword = strCloudPwd;
    CLoginDeviceMdl::SetDefaultSettings(loginSettings);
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
