// The record plan and the Tour & Task pages as their user sees them, through the real skin
// (this program is built once per skin) at 1024x768 and 1280x1024: the record plan's channel
// tiles tell their channels apart, its run switch and the week editor's set buttons keep their
// sizes; a task tile's edit and delete buttons keep theirs; in the task editor a row's delete
// button lies inside the table and the tour cell's white text stands out from its ground.
// PNGs: build/screenshots/planlooks_*_<skin>.png.

#include "LooksKit.h"
#include "PaintWatch.h"

#include <functional>
#include <QDialog>
#include <QLabel>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QTest>

#include "mainframe/GuiCenter.h"
#include "pages/plan/ChannelWidget.h"
#include "pages/plan/RecordPlanWidget.h"
#include "pages/plan/RecordTimeWidget.h"
#include "pages/plan/TaskEditDialog.h"
#include "pages/plan/TasksWidget.h"
#include "pages/plan/TourTaskWidget.h"
#include "vistrel/VideoWidget.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/IconButton.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/PortTable.h"

using bridgetest::PumpUntil;
using looks::Describe;
using looks::OnScreen;

namespace {

struct WindowSize {
    int w, h;
    const char* tag;
};
constexpr WindowSize kSizes[] = {{1024, 768, "1024"}, {1280, 1024, "1280"}};

class PlanLooks : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        StartRoad(looks::Road());
        if (HasFatalFailure())
            return;
        CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        s.m_bRecoverPreview = false;
        s.m_bEventDialog = false;
        s.m_bStartRecordPlan = false;
        s.m_bPopDialog = false;
        s.m_bPopEmap = false;
    }
    void TearDown() override
    {
        looks::Undress();
        RoadTest::TearDown();
    }
    // The window at a size, laid out and painted so.
    void Resize(const WindowSize& size)
    {
        m_wnd->setGeometry(0, 0, size.w, size.h);
        ASSERT_TRUE(PumpUntil([&] { return m_wnd->size() == QSize(size.w, size.h); }, 30000));
        ASSERT_TRUE(painttest::Repainted(m_wnd.get()));
    }
};

TEST_F(PlanLooks, RecordPlanAndTourPagesKeepTheirSizesAndTellTheirItemsApart)
{
    const int nvr = DeviceIdByAddress("192.168.8.10");
    const int p2p = DeviceIdByAddress("192.168.8.12");
    ASSERT_GT(nvr, 0);
    OpenMainWindow();
    m_wnd->slot_hintbutton_click();
    ASSERT_TRUE(LoginAndWait(nvr));
    m_wnd->setGeometry(0, 0, 1024, 768);
    m_wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get()));

    // The record plan: three channels of the NVR and, when the stage has it, the camera with
    // the long name.
    m_wnd->slot_TabOpen(TAB_RECORDPLAN);
    CRecordPlanWidget* plan = CGuiCenter::GetInstance()->GetRecordPlanWidget();
    ASSERT_NE(plan, nullptr);
    for (int ch : {0, 1, 2})
        plan->slot_ChannelDouble(nvr, ch);
    if (p2p > 0)
        plan->slot_ChannelDouble(p2p, 0);
    ASSERT_GE(plan->ChannelWidget->Tiles().size(), 3);
    for (const WindowSize& size : kSizes) {
        SCOPED_TRACE(size.tag);
        Resize(size);
        plan->btnChannelManagement->click();
        ASSERT_TRUE(painttest::Repainted(plan->ChannelWidget));
        looks::Shot(QStringLiteral("planlooks_channels_%1").arg(size.tag));
        EXPECT_EQ(QSize(36, 18), plan->btnRun->size()) << qPrintable(Describe(plan->btnRun));
        QStringList shown;
        for (CChannelItem* tile : plan->ChannelWidget->Tiles()) {
            const QString text = tile->label->text();
            // The whole text shows, or a middle-shortened one that keeps the channel number.
            const QString channel = tile->label->toolTip().section(QLatin1Char(':'), -1);
            EXPECT_TRUE(text.endsWith(QLatin1Char(':') + channel)) << qPrintable(text);
            EXPECT_LE(tile->label->fontMetrics().horizontalAdvance(text), tile->label->width()) << qPrintable(text);
            EXPECT_GE(tile->label->width(), 90) << qPrintable(text);
            EXPECT_EQ(QSize(18, 18), tile->btnDelete->size()) << qPrintable(Describe(tile->btnDelete));
            shown << text;
        }
        shown.removeDuplicates();
        EXPECT_EQ(plan->ChannelWidget->Tiles().size(), shown.size()) << qPrintable(shown.join(QStringLiteral(" | ")));

        // The week editor's set buttons keep 18 x 18.
        plan->btnRecordPlan->click();
        ASSERT_TRUE(painttest::Repainted(plan->TimeWidget));
        looks::Shot(QStringLiteral("planlooks_week_%1").arg(size.tag));
        int setButtons = 0;
        for (QPushButton* b : plan->TimeWidget->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QLatin1String("btnSet")) && b->isVisible()) {
                ++setButtons;
                EXPECT_EQ(QSize(18, 18), b->size()) << qPrintable(Describe(b));
            }
        EXPECT_EQ(7, setButtons);
    }

    // Tour & Task: a plan with one task, made through the editor, which gets a channel.
    m_wnd->slot_TabOpen(TAB_TOURTASK);
    CTourTaskWidget* tours = CGuiCenter::GetInstance()->GetTourTaskWidget();
    ASSERT_NE(tours, nullptr);
    tours->slot_addItem();
    ASSERT_TRUE(painttest::Repainted(tours));
    bool edited = false;
    // A busy machine may show the editor after the first look: look again until it shows.
    int looks = 0;
    std::function<void()> edit;
    edit = [&] {
        CTaskEditDialog* editor = tours->Tasks()->Editor();
        if (!editor || !editor->isVisible()) {
            if (++looks < 300)
                QTimer::singleShot(100, tours, edit);
            return;
        }
        edited = true;
        QTreeWidgetItem* item = nullptr;
        PumpUntil([&] { return (item = roadkit::FindChannel(editor->Tree()->Tree(), nvr, 0)) != nullptr; }, 10000);
        EXPECT_NE(item, nullptr);
        // Enough rows for the table's vertical scroll bar to take its share of the width.
        for (int i = 0; item && i < 8; ++i)
            editor->slot_DragEvent(item, 0);
        EXPECT_TRUE(painttest::Repainted(editor->Table()));
        if (CVideoWidget* first = editor->Grid()->Cell(0))
            EXPECT_TRUE(painttest::Repainted(first));
        const QImage shot = looks::Shot(QStringLiteral("planlooks_task_editor"));
        CPortTable* table = editor->Table();
        EXPECT_EQ(8, table->rowCount());
        // Its columns fit the table beside the vertical scroll bar: nothing to scroll sideways.
        EXPECT_EQ(0, table->horizontalScrollBar()->maximum())
            << "columns " << table->horizontalHeader()->length() << " px in a view of " << table->viewport()->width();
        const QRect viewport = OnScreen(table->viewport());
        for (int row = 0; row < table->rowCount(); ++row)
            for (const char* name : {"btnMoveup", "btnMovedown", "btnDelete"}) {
                QWidget* cell = table->cellWidget(row, 5);
                auto* b = cell ? cell->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
                EXPECT_NE(b, nullptr) << name;
                if (!b)
                    continue;
                EXPECT_EQ(QSize(18, 18), b->size()) << qPrintable(Describe(b));
                // Rows scrolled below the table are not judged; every shown one is whole.
                const QRect at = OnScreen(b);
                if (at.top() > viewport.bottom())
                    continue;
                EXPECT_TRUE(at.left() >= viewport.left() && at.right() <= viewport.right())
                    << qPrintable(Describe(b)) << " cut at the table's edge " << viewport.right();
            }
        // The tour cell's white text ("8 channels") on a ground dark enough to read it.
        CVideoWidget* cell = editor->Grid()->Cell(0);
        EXPECT_NE(cell, nullptr);
        if (cell) {
            const QRect r = OnScreen(cell).adjusted(4, 4, -4, -4);
            EXPECT_LE(looks::Luma(looks::Dominant(shot, r)), 150) << "tour cell ground too light for white text";
            EXPECT_GE(looks::Contrast(shot, r), 100);
        }
        editor->accept();
    };
    QTimer::singleShot(1000, tours, edit);
    tours->Tasks()->slot_AddTask();
    EXPECT_TRUE(edited);
    ASSERT_EQ(2, tours->Tasks()->Tiles().size());
    auto* tile = qobject_cast<CTaskItem*>(tours->Tasks()->Tiles()[1]);
    ASSERT_NE(tile, nullptr);
    for (const WindowSize& size : kSizes) {
        SCOPED_TRACE(size.tag);
        Resize(size);
        looks::Shot(QStringLiteral("planlooks_tasks_%1").arg(size.tag));
        EXPECT_EQ(QSize(21, 17), tile->EditButton()->size()) << qPrintable(Describe(tile->EditButton()));
        EXPECT_EQ(QSize(18, 18), tile->DeleteButton()->size()) << qPrintable(Describe(tile->DeleteButton()));
    }
}

}  // namespace
