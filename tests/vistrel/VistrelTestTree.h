#pragma once
// A scratch program tree for the grid library's tests: bin/, Organization/Config.ini with a
// chosen style, and whatever skin or resource files a test writes. The library resolves its
// folders from this tree's bin folder; its singletons are rebuilt for each tree.

#include "vistrel/SplitConfig.h"
#include "vistrel/StyleConfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline QApplication* VistrelTestApp()
{
    static int argc = 1;
    static char arg0[] = "vistrel_test";
    static char* argv[] = {arg0, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
    return qobject_cast<QApplication*>(QApplication::instance());
}

class VistrelTree
{
public:
    // style < 0 writes no Config.ini; skin folders are made for styles 1 and 2.
    explicit VistrelTree(int style = 2, bool makeFolders = true)
    {
        VistrelTestApp();
        root = dir.path();
        QDir().mkpath(root + "/bin");
        if (makeFolders)
        {
            QDir().mkpath(root + "/Organization");
            QDir().mkpath(root + "/ResourcesWhite/Qss");
            QDir().mkpath(root + "/ResourcesBlank/Qss");
            QDir().mkpath(root + "/Resources/buttons");
            QDir().mkpath(root + "/Resources/icons");
            if (style >= 0)
                Write("Organization/Config.ini", QString("[style]\nstyle=%1\n").arg(style).toUtf8());
        }
        Activate();
    }
    ~VistrelTree()
    {
        SetVistrelProgramFolder(QString());
        CSplitConfig::Reset();
        CStyleConfig::Release();
    }
    void Activate()
    {
        SetVistrelProgramFolder(root + "/bin");
        CSplitConfig::Reset();
        CStyleConfig::Release();
    }
    QString Path(const QString& rel) const { return root + "/" + rel; }
    void Write(const QString& rel, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        QFile f(Path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void Picture(const QString& rel, QColor colour, QSize size = QSize(8, 8)) const
    {
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(Path(rel)));
    }

    QTemporaryDir dir;
    QString root;
};
