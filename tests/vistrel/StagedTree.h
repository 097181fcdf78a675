#pragma once
// A scratch program tree for the grid library's screen tests: the staged skins and resources
// linked in, Organization/Config.ini naming the skin, and the application dressed as start-up
// dresses it in that skin. The library resolves its folders from the tree's bin folder.

#include "TestPaths.h"
#include "VistrelTestTree.h"
#include "tests/widgets/WidgetTestSkin.h"
#include "vistrel/QMyLabel.h"

struct StagedTree
{
    QTemporaryDir dir;
    explicit StagedTree(int style)
    {
        VistrelTestApp();
        QDir().mkpath(dir.path() + "/bin");
        QDir().mkpath(dir.path() + "/Organization");
        QFile cfg(dir.path() + "/Organization/Config.ini");
        EXPECT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(QString("[style]\nstyle=%1\n").arg(style).toUtf8());
        cfg.close();
        for (const char* folder : {"ResourcesBlank", "ResourcesWhite", "Resources"})
            EXPECT_TRUE(QFile::link(testpaths::QStage("/") + folder, dir.path() + "/" + folder));
        SetVistrelProgramFolder(dir.path() + "/bin");
        CSplitConfig::Reset();
        CStyleConfig::Release();
        // The cells' empty-window picture is loaded once per process: this tree's skin may
        // differ from the last test's.
        QMyLabel::ForgetBackground();
        DressAsStartupFrom(dir.path() + (style == 1 ? "/ResourcesBlank" : "/ResourcesWhite"));
    }
    ~StagedTree()
    {
        UndressApplication();
        SetVistrelProgramFolder(QString());
        CSplitConfig::Reset();
        CStyleConfig::Release();
    }
};
