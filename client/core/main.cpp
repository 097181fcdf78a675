#include <QApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).baseName());
    std::fprintf(stderr, "Mireo: the main window is not built yet; nothing to show.\n");
    return 0;
}
