/*
 * Supplies the callbacks that run the first-run dialog, the login dialog and the main window. Each
 * window is created only when its callback runs, and the title is captured by value, so the
 * callbacks do not depend on the caller's string.
 */
#include "core/Startup.h"

#include "core/AppContext.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/login/Initialization.h"
#include "pages/login/Login.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

StartupUi MakeStartupUi(const QString& strTitle)
{
    StartupUi ui;
    ui.runFirstRun = [] {
        FirstRunOutcome outcome;
        {
            CInitialization dlg(nullptr);
            dlg.resize(568, 376);
            outcome.nResult = dlg.exec();
        }
        // Read after the inner block has destroyed the dialog, so even a value written as late as
        // its destructor counts.
        const CSharedUiState& state = CAppContext::GetInstance()->m_UiState;
        outcome.bLoginRequired = state.m_byLoginRequired != 0;
        return outcome;
    };
    ui.runLogin = [strTitle] {
        CLogin dlg(nullptr);
        dlg.resize(754, 478);
        dlg.setWindowTitle(strTitle);
        return dlg.exec();
    };
    ui.runMainWindow = [strTitle] {
        auto* pWindow = new FatherTabWidget(nullptr);
        pWindow->setWindowTitle(strTitle);
        pWindow->resize(1024, 768);
        if (QScreen* pScreen = QGuiApplication::primaryScreen()) {
            const QRect avail = pScreen->availableGeometry();
            pWindow->move((avail.width() - pWindow->width()) / 2,
                          (avail.height() - pWindow->height()) / 2);
        }
        pWindow->RestoreLastPage();
        pWindow->show();
        const int nExit = QApplication::exec();
        // Deleted only after the event loop has returned; the exit code is kept in nExit
        // meanwhile.
        delete pWindow;
        return nExit;
    };
    return ui;
}
