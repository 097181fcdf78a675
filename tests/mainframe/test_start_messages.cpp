// What the main window tells the operator once it is on screen: a device list (data.xml) that
// could not be read at the store's load is shown once, in the client's message box.

#include "MainWindowKit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "store/ConfigStore.h"
#include "widgets/Information.h"

using namespace mainwintest;

namespace {

// Answers every message box that comes up with OK, noting its text.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<CInformation*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (auto* text = box->findChild<QLabel*>(QStringLiteral("labtext")))
                texts << text->text();
            box->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        m_poll.start();
    }
    QStringList texts;

private:
    QTimer m_poll;
};

TEST(MainWindowStart, ADeviceListThatCouldNotBeReadIsShownOnceAfterTheWindowAppears)
{
    Stage stage;
    CConfigStore* store = CConfigStore::GetInstance();
    // A stage without data.xml is a new one: nothing to tell.
    ASSERT_TRUE(QFile::remove(stage.OrgDir() + "/data.xml"));
    store->LoadAll();
    EXPECT_TRUE(store->DataLoadError().isEmpty()) << store->DataLoadError().toStdString();

    // Content after a stray end tag: the file is set aside and the store starts empty.
    Stage::WriteText(stage.OrgDir() + "/data.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"9\"/>\n"
                     "<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/></OrgInfo>\n"
                     "<\n/OrgInfo><DeviceInfo/>\n");
    ASSERT_NE(0, store->LoadAll());
    const QString why = store->DataLastError();
    ASSERT_FALSE(why.isEmpty());
    ASSERT_FALSE(store->DeviceXml().KeptAsidePath().isEmpty());
    EXPECT_EQ(store->DataLoadError(), why);

    BoxAnswerer boxes;
    FatherTabWidget* w = stage.Window();
    EXPECT_TRUE(boxes.texts.isEmpty()) << "nothing before the window is shown";
    w->show();
    EXPECT_TRUE(PumpUntil([&] { return !boxes.texts.isEmpty(); }, 10000)) << "the trouble is shown";
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.first().contains(why)) << boxes.texts.first().toStdString();
    EXPECT_TRUE(boxes.texts.first().contains(TranslateText("Main.The device list could not be read.")));
    EXPECT_TRUE(boxes.texts.first().contains(store->DeviceXml().KeptAsidePath()));

    // Shown again (restored from the task bar), the window says nothing more.
    w->hide();
    w->show();
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(boxes.texts.size(), 1);
}

}  // namespace
