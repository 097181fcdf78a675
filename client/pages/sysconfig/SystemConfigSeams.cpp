/*
 * Binds the settings dialog's outside calls to the real file dialogs, sound player, program path
 * and main window. One shared set, built on first use, is handed out by reference, so a test that
 * assigns a member changes it for every caller until the reset.
 */
#include "pages/sysconfig/SystemConfigSeams.h"

#include <QCoreApplication>
#include <QFileDialog>

#include "core/SoundPlayer.h"
#include "mainframe/FatherTabWidget.h"

namespace {

SystemConfigSeams RealSeams()
{
    SystemConfigSeams s;
    s.saveFile = [](QWidget* parent, const QString& caption, const QString& name, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, name, filter);
    };
    s.openFile = [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    };
    s.playSound = [](const QString& file) { SoundPlayer::Play(file); };
    s.programPath = [] { return QCoreApplication::applicationFilePath(); };
    s.refreshAlarmBadge = [] {
        // MainWindow() may give null, and the call then does nothing.
        if (FatherTabWidget* wnd = FatherTabWidget::MainWindow())
            wnd->RefreshAlarmEventDialog();
    };
    s.restartApplication = [] {
        if (FatherTabWidget* wnd = FatherTabWidget::MainWindow())
            wnd->RestartApplication();
    };
    return s;
}

} // namespace

SystemConfigSeams& SystemConfigSeamsInUse()
{
    static SystemConfigSeams seams = RealSeams();
    return seams;
}

void ResetSystemConfigSeams()
{
    // Assigns into the existing object, so references obtained earlier see the real functions
    // again.
    SystemConfigSeamsInUse() = RealSeams();
}
