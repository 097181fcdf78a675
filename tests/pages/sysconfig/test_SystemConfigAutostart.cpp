// Start with the system: the per-user autostart entry the dialog writes on every save, checked
// with desktop-file-validate, its Exec line read back by the desktop entry rules, removal, and
// failures the operator is told about.

#include "SysConfigFixture.h"

#include <QFileInfo>
#include <QCheckBox>
#include <QProcess>
#include <QStandardPaths>

#include "platform/os/Autostart.h"

using namespace sysconfigtest;

namespace {

// The program an Exec value of one quoted argument names, undoing the value's escapes, the
// quoting and the "%%" field-code escape in this order.
QString ProgramOfExec(const QString& exec)
{
    QString value;
    for (int i = 0; i < exec.size(); ++i) {
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) {
            const QChar n = exec[++i];
            value += n == QLatin1Char('s') ? QChar(' ') : n;   // \\ gives one backslash
        } else {
            value += exec[i];
        }
    }
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return QStringLiteral("<not one quoted argument>");
    QString arg;
    for (int i = 1; i < value.size() - 1; ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size() - 1)
            ++i;
        arg += value[i];
    }
    arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arg;
}

QString EntryKey(const QString& path, const QString& key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key.toUtf8() + "="))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return QString();
}

// desktop-file-validate's verdict on the file: empty when it accepts it.
QString ValidatorComplaints(const QString& path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty())
        return QStringLiteral("desktop-file-validate is not installed (scripts/install-deps.sh)");
    QProcess p;
    p.start(tool, {path});
    if (!p.waitForFinished(60000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    if (p.exitCode() != 0 || out.contains(QLatin1String("error:")))
        return out.isEmpty() ? QStringLiteral("exit code %1").arg(p.exitCode()) : out;
    return QString();
}

class AutostartTest : public SysConfigTest
{
protected:
    QStringList SaveWithBox(bool ticked)
    {
        CSystemConfig dlg;
        dlg.Form().ckbAutoStart->setChecked(ticked);
        return RunAnsweringMessages([&dlg] { dlg.Form().btnApple->click(); });
    }
};

TEST_F(AutostartTest, ProgramPathsRoundTripThroughAValidEntry)
{
    const char* programs[] = {
        "/opt/Mireo stage/bin/Mireo",
        "/opt/100% sure/bin/Mireo",
        "/opt/back\\slash/bin/Mireo",
        "/opt/\"quoted\" $HOME `tick`/bin/Mireo",
        "/opt/\xe7\x9b\x91\xe6\x8e\xa7/bin/Mireo",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const QString path = QString::fromUtf8(program);
        ASSERT_TRUE(SetAutostart("MireoClient", path, true));
        ASSERT_EQ(EntryPath(), AutostartEntryPath("MireoClient"));
        EXPECT_EQ(QString(), ValidatorComplaints(EntryPath()));
        EXPECT_EQ(path, ProgramOfExec(EntryKey(EntryPath(), "Exec")));
    }
    EXPECT_FALSE(SetAutostart("MireoClient", "/opt/line\nbreak/Mireo", true));
    EXPECT_EQ(QString::fromUtf8(programs[4]), ProgramOfExec(EntryKey(EntryPath(), "Exec")));
}

TEST_F(AutostartTest, EverySaveSetsOrRemovesTheEntryAfterTheBox)
{
    UseConfig(FullConfig());
    m_programPath = QStringLiteral("/opt/Mireo stage/bin/Mireo");
    EXPECT_TRUE(SaveWithBox(true).isEmpty());
    ASSERT_TRUE(QFileInfo::exists(EntryPath()));
    EXPECT_EQ(m_programPath, ProgramOfExec(EntryKey(EntryPath(), "Exec")));
    EXPECT_EQ("true", ConfigValue("Basic/AutoPower"));
    EXPECT_EQ(QString(), ValidatorComplaints(EntryPath()));

    // Ticked again: the current program path is written again.
    m_programPath = QStringLiteral("/srv/moved/bin/Mireo");
    EXPECT_TRUE(SaveWithBox(true).isEmpty());
    EXPECT_EQ(m_programPath, ProgramOfExec(EntryKey(EntryPath(), "Exec")));

    EXPECT_TRUE(SaveWithBox(false).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(EntryPath()));
    EXPECT_EQ("false", ConfigValue("Basic/AutoPower"));

    // An entry made by hand goes too.
    {
        QFile f(EntryPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=mine\nExec=/usr/bin/true\n");
    }
    EXPECT_TRUE(SaveWithBox(false).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(EntryPath()));
}

TEST_F(AutostartTest, AnEntryThatCannotBeChangedIsReported)
{
    UseConfig(FullConfig());
    const QString message = TranslateText("Main.Start with the OS could not be changed.");
    // The autostart folder is a file: nothing can be written below it.
    {
        QFile f(m_root.filePath("xdg/autostart"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(QStringList{message}, SaveWithBox(true));
    EXPECT_EQ("true", ConfigValue("Basic/AutoPower"));   // the settings themselves were saved
    EXPECT_TRUE(Model().m_bAutoPower);
    ASSERT_TRUE(QFile::remove(m_root.filePath("xdg/autostart")));

    // An entry that cannot be removed (a folder with content in its place).
    ASSERT_TRUE(QDir().mkpath(EntryPath() + "/inside"));
    EXPECT_EQ(QStringList{message}, SaveWithBox(false));
    EXPECT_TRUE(QFileInfo(EntryPath()).isDir());
}

} // namespace
