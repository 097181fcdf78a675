// The page factory: pages made once on the GUI thread; other threads only queue the making.

#include "BridgeTestKit.h"

#include <thread>

#include "mainframe/GuiCenter.h"
#include "mainframe/TabType.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/playback/PlayBackWidget.h"

using namespace bridgetest;

namespace {

// The factory lives as long as the process: each case deletes the pages it had made (a page's
// end is what makes the factory forget it), so the next case, a repetition's too, starts from the
// pages the factory makes itself (the event page).
class GuiCenter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        center = CGuiCenter::GetInstance();
    }

    void TearDown() override
    {
        for (int type : {TAB_LIVEVIEW, TAB_PLAYBACK, TAB_EMAP, TAB_LOG, TAB_DEVICECFG, TAB_USERS, TAB_DEVICES,
                         TAB_TOURTASK, TAB_EVENTCFG, TAB_RECORDPLAN})
            for (int live = 0; live < (type == TAB_LIVEVIEW ? 4 : 1); ++live) {
                delete center->FindPage(type, live);
                EXPECT_EQ(nullptr, center->FindPage(type, live)) << type;
            }
    }

    CGuiCenter* center = nullptr;
};

TEST_F(GuiCenter, GettersOnTheGuiThreadCreateOnceAndKeepThePage)
{
    EXPECT_NE(nullptr, center->FindPage(TAB_EVENT));  // made with the factory
    struct Getter { int type; std::function<QWidget*()> get; };
    const std::vector<Getter> getters = {
        {TAB_PLAYBACK, [&] { return reinterpret_cast<QWidget*>(center->GetPlayBackWidget()); }},
        {TAB_EMAP, [&] { return reinterpret_cast<QWidget*>(center->GetEMapEditPage()); }},
        {TAB_LOG, [&] { return reinterpret_cast<QWidget*>(center->GetLogWidget()); }},
        {TAB_DEVICECFG, [&] { return reinterpret_cast<QWidget*>(center->GetDeviceConfig()); }},
        {TAB_USERS, [&] { return reinterpret_cast<QWidget*>(center->GetUsersWidget()); }},
        {TAB_DEVICES, [&] { return reinterpret_cast<QWidget*>(center->GetDevicesWidget()); }},
        {TAB_TOURTASK, [&] { return reinterpret_cast<QWidget*>(center->GetTourTaskWidget()); }},
        {TAB_EVENTCFG, [&] { return reinterpret_cast<QWidget*>(center->GetEventCfg()); }},
        {TAB_RECORDPLAN, [&] { return reinterpret_cast<QWidget*>(center->GetRecordPlanWidget()); }},
    };
    for (const Getter& g : getters) {
        QWidget* first = g.get();
        ASSERT_NE(nullptr, first) << g.type;
        EXPECT_EQ(first, g.get()) << g.type;
        EXPECT_EQ(first, center->FindPage(g.type)) << g.type;
        EXPECT_EQ(nullptr, first->parentWidget());
        center->slot_Creat(g.type);  // asking again makes no second page
        EXPECT_EQ(first, center->FindPage(g.type)) << g.type;
    }
    CLiveViewWidget* live2 = center->GetLiveViewWidget(2);
    ASSERT_NE(nullptr, live2);
    EXPECT_EQ(2, live2->Page());
    EXPECT_EQ(live2, center->GetLiveViewWidget(2));
    EXPECT_EQ(nullptr, center->FindPage(TAB_LIVEVIEW, 3));
}

TEST_F(GuiCenter, AnotherThreadGetsNullUntilTheGuiThreadMadeThePage)
{
    ASSERT_EQ(nullptr, center->FindPage(TAB_LIVEVIEW, 1));
    CLiveViewWidget* fromThread = reinterpret_cast<CLiveViewWidget*>(1);
    std::thread t([&] { fromThread = center->GetLiveViewWidget(1); });
    t.join();
    EXPECT_EQ(nullptr, fromThread);
    ASSERT_TRUE(PumpUntil([&] { return center->FindPage(TAB_LIVEVIEW, 1) != nullptr; }));
    EXPECT_EQ(1, static_cast<CLiveViewWidget*>(center->FindPage(TAB_LIVEVIEW, 1))->Page());
}

TEST_F(GuiCenter, TypesThatNameNoPageCreateNothing)
{
    for (int type : {1, 3, 4, 6, 16, 99}) {
        center->slot_Creat(type);
        EXPECT_EQ(nullptr, center->FindPage(type));
        EXPECT_TRUE(TabTitleKey(type).isEmpty());
    }
}

TEST(TabType, TitlesOfPages)
{
    App();
    EXPECT_EQ(QStringLiteral("Main.Device CFG"), TabTitleKey(TAB_DEVICECFG));
    EXPECT_EQ(QStringLiteral("Main.new Tab"), TabTitleKey(TAB_NEWTAB));
    EXPECT_TRUE(TabTitle(TAB_LIVEVIEW, 3).endsWith(QStringLiteral(" 4")));
}

}  // namespace
