#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "core/AppContext.h"
#include "logic/DecodeChannelPool.h"
#include "logic/SdkManager.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).baseName());
    std::fprintf(stderr, "Mireo: the main window is not built yet; nothing to show.\n");
    // Start the logic threads and shut them down again until the main window owns them.
    // The adapters and players of SDK/SDKInfo.xml and the decode channels come before the logic.
    CSdkManager::GetInstance()->LoadAllSdk();
    CDecodeChannelPool::GetInstance()->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
    CAppContext::GetInstance()->GetLogicMdl();
    CAppContext::GetInstance()->DeleteLogicMdl();
    CDecodeChannelPool::ReleaseInstance();
    CSdkManager::ReleaseInstance();
    return 0;
}
