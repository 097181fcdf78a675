// Under Xvfb: the staged program on a copy of the demo stage with live view 1 restored to the six
// demo devices. What it writes to its terminal while they play stays a handful of lines; the
// per-block and per-second diagnostic lines come only when switched on (QT_LOGGING_RULES for the
// client, MIREO_DEBUG_OUTPUT for the adapters and players).

#include <functional>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "BridgeTestKit.h"
#include "TestPaths.h"

using bridgetest::CopyTree;

namespace {

// Runs the staged program for `seconds` on a fresh copy of the demo stage whose live view 1
// shows one channel of each demo device; returns everything it wrote to stdout and stderr. With
// `enough`, it stops as soon as the output holds what is looked for: a busy machine may take
// most of the time to start.
QStringList RunDemo(const QMap<QString, QString>& env, int seconds,
                    const std::function<bool(const QByteArray&)>& enough = nullptr)
{
    QTemporaryDir root;
    EXPECT_TRUE(root.isValid());
    const QString stage = testpaths::QStage();
    for (const char* d : {"bin", "Language", "ResourcesWhite", "ResourcesBlank", "Resources", "sound"})
        EXPECT_TRUE(CopyTree(stage + "/" + d, root.filePath(d))) << d;
    const QString org = root.filePath("Organization");
    EXPECT_TRUE(CopyTree(testpaths::QData("/../../resources/Organization"), org));
    {
        QFile ini(org + "/Config.ini");
        EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ini.close();
        text.replace("RecoverPreview=false", "RecoverPreview=true");
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    }
    {
        QFile preview(org + "/preview.xml");
        EXPECT_TRUE(preview.open(QIODevice::WriteOnly));
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><preview><monitor ScreenNumber=\"2\" bProj=\"0\" ProjName=\"\">";
        for (int dev = 1; dev <= 6; ++dev)
            text += QStringLiteral("<Wnd WndNo=\"%1\" RealPlayType=\"2\" DevID=\"%2\" ChannelNo=\"0\" PlayStatus=\"1\" "
                                   "ShowType=\"0\" NerverFocus=\"0\"/>")
                        .arg(dev - 1)
                        .arg(dev)
                        .toUtf8();
        text += "</monitor></preview>";
        preview.write(text);
    }

    QProcess mireo;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.remove("QT_LOGGING_RULES");
    pe.remove("MIREO_DEBUG_OUTPUT");
    for (auto it = env.begin(); it != env.end(); ++it)
        pe.insert(it.key(), it.value());
    mireo.setProcessEnvironment(pe);
    mireo.setWorkingDirectory(root.path());
    mireo.setProcessChannelMode(QProcess::MergedChannels);
    mireo.start(root.filePath("bin/Mireo"), QStringList());
    EXPECT_TRUE(mireo.waitForStarted(20000));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000 && mireo.state() == QProcess::Running) {
        mireo.waitForReadyRead(200);
        out += mireo.readAll();
        if (enough && enough(out))
            break;
    }
    EXPECT_EQ(mireo.state(), QProcess::Running) << "the program ended early:\n" << out.constData();
    mireo.terminate();
    if (!mireo.waitForFinished(10000)) {
        mireo.kill();
        mireo.waitForFinished(5000);
    }
    out += mireo.readAll();
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int Count(const QStringList& lines, const char* text)
{
    int n = 0;
    for (const QString& l : lines)
        n += l.contains(QLatin1String(text)) ? 1 : 0;
    return n;
}

TEST(QuietTerminal, DiagnosticLinesOnlyWhenSwitchedOn)
{
    bridgetest::App();
    struct Case {
        const char* name;
        QMap<QString, QString> env;
        bool playerLines;  // the player's line for every block fed
        bool clientLines;  // the meter's line every second
    } cases[] = {
        {"plain run", {}, false, false},
        {"adapters switched on", {{"MIREO_DEBUG_OUTPUT", "1"}}, true, false},
        {"client switched on", {{"QT_LOGGING_RULES", "mireo.debug.debug=true"}}, false, true},
    };
    for (const Case& c : cases) {
        // Lines that must come are waited for; that none come is watched for 20 s.
        const bool waits = c.playerLines || c.clientLines;
        const QStringList lines = RunDemo(c.env, waits ? 120 : 20, [&](const QByteArray& out) {
            return waits && (!c.playerLines || out.count("InputData dwDataType") > 100) &&
                   (!c.clientLines || out.count("GetCpuSpeed") >= 5);
        });
        const int player = Count(lines, "InputData dwDataType");
        const int meter = Count(lines, "GetCpuSpeed");
        if (c.playerLines)
            EXPECT_GT(player, 100) << c.name << ": the recorder's streams are fed block by block";
        else
            EXPECT_EQ(player, 0) << c.name;
        if (c.clientLines)
            EXPECT_GE(meter, 5) << c.name;
        else
            EXPECT_EQ(meter, 0) << c.name;
        if (!c.playerLines && !c.clientLines)
            EXPECT_LT(lines.size(), 20) << c.name << ":\n" << lines.join('\n').toStdString();
    }
}

}  // namespace
