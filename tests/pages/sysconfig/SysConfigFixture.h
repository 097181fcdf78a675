// A small stage for the settings dialog's tests: a program folder and an Organization folder
// with a Config.ini of the test's own in a temporary folder, the settings model loaded from
// it, the built stage's skin and language files (read only), XDG_CONFIG_HOME in the same
// temporary folder, and the dialog's seams recording what the dialog asked for.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/AppContext.h"
#include "core/ConfigIniFile.h"
#include "core/InitLanguage.h"
#include "pages/sysconfig/SystemConfig.h"
#include "pages/sysconfig/SystemConfigSeams.h"
#include "widgets/HintDialog.h"
#include "TestPaths.h"

namespace sysconfigtest {

inline QApplication* App()
{
    static int argc = 1;
    static char arg0[] = "sysconfig_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

inline bool PumpUntil(const std::function<bool()>& cond, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

inline std::vector<CHintDialog*> Hints()
{
    std::vector<CHintDialog*> out;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* h = qobject_cast<CHintDialog*>(w))
            out.push_back(h);
    return out;
}

// Lines of every hint on screen.
inline QStringList HintLines()
{
    QStringList lines;
    for (CHintDialog* h : Hints())
        for (QPushButton* b : h->findChildren<QPushButton*>(QStringLiteral("hintText")))
            lines << b->text();
    return lines;
}

inline void CloseHints()
{
    for (CHintDialog* h : Hints())
        delete h;
}

// Runs an action that may open modal message boxes; each is read and closed with OK (or with
// Cancel when bCancel). Returns the texts shown.
inline QStringList RunAnsweringMessages(const std::function<void()>& action, bool bCancel = false)
{
    QStringList shown;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&shown, bCancel] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        auto* label = box->findChild<QLabel*>(QStringLiteral("labtext"));
        auto* button = box->findChild<QPushButton*>(bCancel ? QStringLiteral("btnCancel") : QStringLiteral("btnOk"));
        if (!label || !button)
            return;
        shown << label->text();
        button->click();
    });
    timer.start();
    action();
    timer.stop();
    return shown;
}

// Writes a settings file. The settings reader keeps a file it read until its size or time
// changes, so each write gets a time of its own: two texts of one size written within the same
// tick still read as different files.
inline bool WriteSettingsFile(const QString& path, const QByteArray& text)
{
    static int s_nWrites = 0;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush())
        return false;
    const bool bTimed = f.setFileTime(QDateTime::currentDateTime().addSecs(++s_nWrites),
                                      QFileDevice::FileModificationTime);
    f.close();
    return bTimed;
}

class SysConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        CloseHints();
        ASSERT_TRUE(m_root.isValid());
        QDir(m_root.path()).mkpath(QStringLiteral("bin"));
        QDir(m_root.path()).mkpath(QStringLiteral("Organization"));
        QDir(m_root.path()).mkpath(QStringLiteral("xdg"));
        qputenv("XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("xdg")).toLocal8Bit());

        CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));

        ResetSystemConfigSeams();
        SystemConfigSeams& seams = SystemConfigSeamsInUse();
        seams.saveFile = [this](QWidget*, const QString& caption, const QString& name, const QString& filter) {
            m_saveAsked << caption << name << filter;
            return m_saveAnswer;
        };
        seams.openFile = [this](QWidget*, const QString& caption, const QString& dir, const QString& filter) {
            m_openAsked << caption << dir << filter;
            return m_openAnswer;
        };
        seams.playSound = [this](const QString& file) { m_played << file; };
        seams.programPath = [this] { return m_programPath; };
        seams.refreshAlarmBadge = [this] { m_events << QStringLiteral("badge"); };
        seams.restartApplication = [this] {
            m_events << QStringLiteral("restart");
            m_configAtRestart = ReadConfigBytes();
        };
    }
    void TearDown() override
    {
        CloseHints();
        ResetSystemConfigSeams();
        qunsetenv("XDG_CONFIG_HOME");
        Model() = CClientSettings();
    }

    static CClientSettings& Model() { return CAppContext::GetInstance()->m_Settings; }
    QString OrgFile(const QString& name) const { return m_root.filePath(QStringLiteral("Organization/") + name); }
    QString ConfigPath() const { return OrgFile(QStringLiteral("Config.ini")); }
    QString Scratch(const QString& name) const { return m_root.filePath(name); }
    QString EntryPath() const { return m_root.filePath(QStringLiteral("xdg/autostart/MireoClient.desktop")); }

    // Writes Config.ini and loads the model from it, with the stage's light skin.
    void UseConfig(const QByteArray& text)
    {
        ASSERT_TRUE(WriteSettingsFile(ConfigPath(), text));
        Model() = CClientSettings();
        Model().InitFolders(m_root.filePath(QStringLiteral("bin")));
        Model().LoadClientSettings();
        Model().m_strSkinPath = testpaths::QStage("/ResourcesWhite");
        Model().m_strQssPath = Model().m_strSkinPath + QStringLiteral("/Qss");
        Model().m_nStyle = 2;
    }
    QByteArray ReadConfigBytes() const
    {
        QFile f(ConfigPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A value of Config.ini as the client reads it (typed forms as they stand), secrets as stored.
    QString ConfigValue(const QString& key) const
    {
        configini::Access config(ConfigPath());
        const QVariant v = config.Ini().value(key);
        return v.type() == QVariant::StringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    }

    QTemporaryDir m_root;
    QString m_programPath = QStringLiteral("/opt/Mireo stage/bin/Mireo");
    QString m_saveAnswer;
    QString m_openAnswer;
    QStringList m_saveAsked;
    QStringList m_openAsked;
    QStringList m_played;
    QStringList m_events;
    QByteArray m_configAtRestart;
};

// A Config.ini with every key the dialog shows set away from its defaults, plus keys the
// dialog must leave alone.
inline QByteArray FullConfig()
{
    return QByteArrayLiteral(
        "[Login]\nUser=admin\nAutoLogin=true\nFirst=false\n"
        "[Basic]\nInit=2\nScale=3\nAutoPower=false\nStartRecordPlan=true\nRecoverPreview=true\nReplayTime=15\n"
        "Disableltcloud=true\n"
        "[Alarm]\nPopDialog=true\nPopEmap=true\nAcceptAll=false\nEventDialog=true\n"
        "Alarm_Alarm=/snd/a0.wav\nAlarm_Motion=/snd/a1.wav\nAlarm_Shelter=/snd/a2.wav\nAlarm_Lost=/snd/a3.wav\n"
        "Alarm_DiskFul=/snd/a4.wav\nAlarm_DiskError=/snd/a5.wav\nAlarm_SoundDetect=/snd/a6.wav\n"
        "Alarm_Disconnect=/snd/a7.wav\nAlarm_Analyze=/snd/a8.wav\nAlarm_Sys=/snd/sys.wav\n"
        "Alarm_VideoFace=/snd/a11.wav\nAlarm_VideoHuman=/snd/a12.wav\nAlarm_VideoCar=/snd/a13.wav\n"
        "Alarm_FlameDetect=/snd/a14.wav\nAlarm_EbikeDetect=/snd/a15.wav\nAlarm_HelmetDetect=/snd/a16.wav\n"
        "Alarm_LoiterDetect=/snd/a17.wav\nAlarm_LicenseDetect=/snd/a18.wav\n"
        "[Device]\nAutoFill=true\nPort=8000\nUserName=operator\n"
        "[System]\nMaxtype=true\nLanguage=English\nisCheck=true\nCheckDate=3\nCheckTime=21:45\n"
        "[Storage]\nPicturePath=/data/pic\nHandleRecordPath=/data/hand\nRemoteRecordPath=/data/remote\n"
        "BackupRecordPath=/data/backup\nPicture=1\nRecord=1\nMiniLimitSpace=20\nHandlePackInterval=45\n"
        "TimePackInterval=60\nisCover=true\n"
        "[Logs]\nAlarmLogSaveTime=30\nSystemLogSaveTime=40\n"
        "[vveye]\nServerIP=10.1.1.1\n"
        "[About]\nName=Mireo\n"
        "[style]\nstyle=2\n");
}

}  // namespace sysconfigtest
