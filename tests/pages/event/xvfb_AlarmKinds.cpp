// Under a virtual X display, in-process with the real main window, the logic layer, the staged
// NorvSDK and the simulated devices on a copy of the demo organization: with every alarm
// accepted, each kind the demo NVR can raise, and a dropped login of the IPC, give one row each
// on the Event page with its own text. (A process of its own: the pages outlive a main window.)

#include "AlarmRoadKit.h"

#include "ScreenshotCheck.h"

#include <QTest>

#include <map>

#include "mainframe/GuiCenter.h"
#include "pages/event/EventWidget.h"
#include "widgets/PortTable.h"

using namespace roadkit;
using eventroad::AlarmRoad;

namespace {

// Each event code of the maker once, a second apart, and the IPC's login dropped after them.
struct KindCase {
    int code;           // the maker's event code (-1: the dropped login)
    const char* text;   // the Event page's text of its kind
};
const KindCase kKinds[] = {
    {1, "Alarm Input"},        {4, "Motion Detection"},   {6, "Video Tampering"},  {5, "Video Loss"},
    {12, "Disk Full"},         {16, "Disk Error"},        {40, "Sound Detection"}, {25, "Video Analysis"},
    {29, "Face Detection"},    {30, "Person Detection"},  {39, "Vehicle Detection"}, {41, "Flame Detection"},
    {42, "E-bike Detection"},  {43, "Helmet Detection"},  {50, "Loitering"},       {51, "License Plate"},
    {-1, "Disconnected"},
};

std::string EveryKindScript()
{
    std::string alarms;
    int after = 2;
    for (const KindCase& k : kKinds)
        if (k.code >= 0)
            alarms += "<alarm after=\"" + std::to_string(after++) + "\" channel=\"0\" type=\"" +
                      std::to_string(k.code) + "\" status=\"0\"/>\n";
    return eventroad::DemoDevices(alarms, R"(    <fault dropAfter="30"/>
)");
}


TEST_F(AlarmRoad, EveryKindAcceptedGivesOneRowWithItsText)
{
    ASSERT_NO_FATAL_FAILURE(Start(EveryKindScript(), true));
    OpenMainWindow();
    CEventWidget* page = CGuiCenter::GetInstance()->GetEventWidget();
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(LoginAndWait(m_ipc));
    ASSERT_TRUE(LoginAndWait(m_nvr));

    const int kinds = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);
    auto rowsByText = [&] {
        std::map<std::string, int> n;
        for (int r = 0; r < page->tableEvent->rowCount(); ++r)
            n[page->tableEvent->item(r, 2)->text().toStdString()] += 1;
        return n;
    };
    // Every kind has come once the dropped login has its row.
    ASSERT_TRUE(PumpUntil([&] { return rowsByText().count("Disconnected") > 0 && rowsByText().size() >= size_t(kinds); },
                          60000))
        << page->tableEvent->rowCount() << " rows:" << [&] {
               std::string t;
               for (int r = 0; r < page->tableEvent->rowCount(); ++r)
                   t += " [" + page->tableEvent->item(r, 2)->text().toStdString() + "/" +
                        page->tableEvent->item(r, 3)->text().toStdString() + "]";
               return t;
           }();
    const std::map<std::string, int> rows = rowsByText();
    for (const KindCase& k : kKinds) {
        auto it = rows.find(k.text);
        ASSERT_NE(rows.end(), it) << k.code << " " << k.text;
        EXPECT_EQ(1, it->second) << k.text;
    }
    EXPECT_EQ(size_t(kinds), rows.size());
    for (int r = 0; r < page->tableEvent->rowCount(); ++r) {
        const bool dropped = page->tableEvent->item(r, 2)->text() == "Disconnected";
        EXPECT_EQ(dropped ? "Norv IPC" : "Norv NVR", page->tableEvent->item(r, 3)->text().toStdString()) << r;
    }

    m_wnd->resize(1100, 700);
    m_wnd->move(0, 0);
    m_wnd->show();
    m_wnd->slot_TabOpen(TAB_EVENT);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get(), 20000));
    ASSERT_TRUE(PumpUntil([&] { return page->isVisible(); }, 10000));
    PumpUntil([] { return false; }, 500);
    ASSERT_FALSE(ScreenshotCheck::SavePng(Grab(m_wnd.get()), QStringLiteral("event_page_every_kind")).isEmpty());
}

}  // namespace
