// Test kit of the e-map: a scratch map folder (pictures drawn here), a scratch device store,
// the stage's skin and language, and mouse helpers for hot points in a view.
#pragma once

#include "BridgeTestKit.h"
#include "WidgetTestSkin.h"

#include "core/InitLanguage.h"
#include "pages/emap/MapDocument.h"
#include "pages/emap/MapScene.h"
#include "pages/emap/MapView.h"

#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include "TestPaths.h"

namespace emaptest {

// English texts from the stage's language files (a settings file of the test's own).
inline void UseEnglish()
{
    static QTemporaryDir dir;
    static bool done = false;
    if (done)
        return;
    done = true;
    QFile f(dir.filePath(QStringLiteral("Config.ini")));
    if (f.open(QIODevice::WriteOnly))
        f.write("[System]\nLanguage=English\n");
    f.close();
    CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));
    CInitLanguage::GetInstance()->SelectLanguage(dir.filePath(QStringLiteral("Config.ini")));
}

// A map folder of the test's own, made the e-map's picture folder, with a device store.
class MapFolder
{
public:
    MapFolder()
    {
        bridgetest::App();
        UseSkin(kWhiteSkin);
        UseEnglish();
        m_folder = m_dir.path() + QStringLiteral("/maps");
        QDir().mkpath(m_folder);
        CMapDocument::SetPictureFolderOverride(m_folder);
    }
    ~MapFolder() { CMapDocument::SetPictureFolderOverride(QString()); }

    const QString& Folder() const { return m_folder; }
    QString MapFile() const { return m_folder + QStringLiteral("/map.info"); }
    QString Scratch() const { return m_dir.path(); }
    bridgetest::ScratchStore& Store() { return m_store; }

    // A picture drawn here: a colour field with a grid, so it is not blank.
    QString MakePicture(const QString& path, int w, int h, const QColor& colour) const
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        QPainter p(&img);
        p.setPen(colour.darker(160));
        for (int x = 0; x < w; x += 50)
            p.drawLine(x, 0, x, h);
        for (int y = 0; y < h; y += 50)
            p.drawLine(0, y, w, y);
        p.end();
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(img.save(path, "PNG")) << qPrintable(path);
        return path;
    }
    QString MakeMapPicture(const QString& name, int w, int h, const QColor& colour = QColor(120, 170, 210)) const
    {
        return MakePicture(m_folder + QLatin1Char('/') + name, w, h, colour);
    }
    void WriteMapInfo(const QByteArray& text) const
    {
        QFile f(MapFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray ReadMapInfo() const
    {
        QFile f(MapFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    bridgetest::ScratchStore m_store;
};

inline bool XmllintAccepts(const QString& file)
{
    return QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}) == 0;
}

// Where a hot point's body is in the view's viewport (a point inside its ellipse).
inline QPoint HotPointInView(QGraphicsView* view, CMapLabelItem* item, QPointF inItem = QPointF(20, -8))
{
    const QPoint origin = view->mapFromScene(item->scenePos());
    return origin + inItem.toPoint();
}

inline void ClickHotPoint(QGraphicsView* view, CMapLabelItem* item, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint p = HotPointInView(view, item);
    QTest::mousePress(view->viewport(), button, Qt::NoModifier, p);
    QTest::mouseRelease(view->viewport(), button, Qt::NoModifier, p);
}

}  // namespace emaptest
