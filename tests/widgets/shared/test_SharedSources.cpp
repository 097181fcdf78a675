// The dialog base, the drag payload and the device tree built the way the grid library
// builds them: from their sources alone, with a skin-folder provider of the build's own
// and nothing else of the client linked.
#include "widgets/DeviceTreeWidget.h"
#include "widgets/MyMimeData.h"
#include "widgets/TitleDialog.h"
#include "widgets/WidgetSkin.h"

#include "../../core/QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtTestApp);

QString g_resourceFolder;

} // namespace

// This build's provider, as the grid library supplies one from its own resource object.
QString WidgetResourceFolder()
{
    return g_resourceFolder;
}

QString WidgetQssFolder()
{
    return g_resourceFolder.isEmpty() ? QString() : g_resourceFolder + QStringLiteral("/Qss");
}

namespace {

TEST(SharedSources, DialogTakesItsSheetFromTheBuildsProvider)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Qss")));
    QFile f(dir.path() + QStringLiteral("/Qss/dialogsheet.qss"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("QToolButton#close{border-image:url(.*?/Dialog/close.png);}");
    f.close();
    g_resourceFolder = dir.path();
    CTitleDialog dlg(nullptr);
    EXPECT_EQ(dlg.styleSheet(), QStringLiteral("QToolButton#close{border-image:url(%1/Dialog/close.png);}").arg(dir.path()));
    EXPECT_TRUE(dlg.testAttribute(Qt::WA_TranslucentBackground));

    g_resourceFolder.clear();
    CTitleDialog unstyled(nullptr);
    EXPECT_TRUE(unstyled.styleSheet().isEmpty());
}

TEST(SharedSources, PayloadAndTreeWorkWithoutTheClient)
{
    CDeviceTreeWidget tree;
    MyMimeData payload;
    payload.setText(tree.dragTag);
    EXPECT_TRUE(tree.AcceptsPayload(&payload, &tree));
    EXPECT_TRUE(payload.hasFormat(QStringLiteral("mydata")));
}

} // namespace
