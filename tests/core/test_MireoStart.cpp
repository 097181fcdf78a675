// Runs the staged program from a fresh copy of the stage tree, offscreen, and checks what the
// start leaves behind.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "TestPaths.h"

namespace {

bool CopyTree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dst = to + "/" + fi.fileName();
        if (fi.isDir()) {
            if (!CopyTree(fi.filePath(), dst))
                return false;
        } else if (!QFile::copy(fi.filePath(), dst)) {
            return false;
        }
    }
    return true;
}

class FreshStage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString stage = testpaths::QStage();
        ASSERT_TRUE(QFile::exists(stage + "/bin/Mireo"));
        QDir(root.path()).mkpath("bin");
        ASSERT_TRUE(QFile::copy(stage + "/bin/Mireo", root.filePath("bin/Mireo")));
        QFile(root.filePath("bin/Mireo")).setPermissions(QFile::ExeOwner | QFile::ReadOwner);
        for (const char* d : {"Language", "ResourcesWhite", "ResourcesBlank", "sound"})
            ASSERT_TRUE(CopyTree(stage + "/" + d, root.filePath(d)));
        QDir(root.path()).mkpath("Organization");
        // The first-run settings file (what `scripts/run.sh --fresh` starts from).
        ASSERT_TRUE(QFile::copy(testpaths::QData("/../../resources/FirstRun/Config.ini"),
                                root.filePath("Organization/Config.ini")));
        QFile(root.filePath("Organization/Config.ini")).setPermissions(QFile::WriteOwner | QFile::ReadOwner);
    }
    // Starts the program and waits until it has written its first-start defaults and then sits
    // in a dialog waiting for the operator (offscreen nobody answers); stops it there. True
    // when it was still waiting; false when it ended or never got that far.
    bool RunUntilDialogWaits(QByteArray* err)
    {
        QProcess p;
        p.setWorkingDirectory(root.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(root.filePath("bin/Mireo"), QStringList());
        bool waiting = false;
        if (p.waitForStarted(20000)) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 30000 && Value("Login/DefaultPath") != "false" && p.state() == QProcess::Running)
                p.waitForFinished(100);
            // Still running a while later: a dialog holds it.
            waiting = Value("Login/DefaultPath") == "false" && !p.waitForFinished(1500);
        }
        p.kill();
        p.waitForFinished(20000);
        *err = p.readAllStandardError();
        return waiting;
    }
    QString Value(const char* key)
    {
        QSettings ini(root.filePath("Organization/Config.ini"), QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        return ini.value(key).toString();
    }

    QTemporaryDir root;
};

TEST_F(FreshStage, FirstStartWritesDefaultsAndWaitsInTheWizard)
{
    ASSERT_EQ(Value("Login/First"), "true");
    QByteArray err;
    EXPECT_TRUE(RunUntilDialogWaits(&err)) << err.constData();
    const QString rootAbs = QDir(root.path()).canonicalPath();
    EXPECT_EQ(Value("Login/DefaultPath"), "false");
    EXPECT_EQ(QDir(QFileInfo(Value("Alarm/Alarm_Motion")).path()).canonicalPath(),
              rootAbs + "/sound/en");
    EXPECT_TRUE(QFile::exists(Value("Alarm/Alarm_Motion")));
    EXPECT_TRUE(Value("Storage/PicturePath").endsWith("/Organization/Picture"));
    EXPECT_EQ(Value("Login/First"), "true");  // the first run was not completed
    EXPECT_FALSE(QFile::exists(root.filePath("Test.dmp")));
}

TEST_F(FreshStage, LaterStartGoesToTheLoginDialog)
{
    {
        QSettings ini(root.filePath("Organization/Config.ini"), QSettings::IniFormat);
        ini.setValue("Login/First", "false");
        ini.setValue("System/Language", "Chinese");
    }
    QByteArray err;
    EXPECT_TRUE(RunUntilDialogWaits(&err)) << err.constData();
    EXPECT_TRUE(Value("Alarm/Alarm_Motion").contains("/sound/zh_cn/"));
}

} // namespace
