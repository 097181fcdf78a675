#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "core/AppContext.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).baseName());
    std::fprintf(stderr, "Mireo: the main window is not built yet; nothing to show.\n");
    // Start the logic threads and shut them down again until the main window owns them.
    CAppContext::GetInstance()->GetLogicMdl();
    CAppContext::GetInstance()->DeleteLogicMdl();
    return 0;
}
