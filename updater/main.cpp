/*
 * Shows the updater window and runs Qt's event loop until it ends.
 */
#include "updater/MireoUpdata.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    MireoUpdata window;
    window.show();
    return app.exec();
}
