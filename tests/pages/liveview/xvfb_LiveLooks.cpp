// The live view page as its user sees it, through the real skin (this program is built once
// per skin) at 1024x768 and at 1280x1024, with the demo devices playing: the bar's e-map and
// tour buttons keep their 18x18, the tree's search field and its magnifier stay inside the
// 210-pixel column, the preset controls of the PTZ page stay inside the window in both of their
// modes, every arrow of the PTZ pad points away from its centre, the tour editor's row buttons
// show their pictures, the image dialog opens in the centre of the screen, and the floating
// title over a window keeps its 16-pixel buttons, its close button and a visible snapshot
// button at 9 and 16 windows a page; a window given up for a channel its device lacks draws
// its note readably in its cell. PNGs: build/screenshots/livelooks_*_<skin>.png.

#include "LiveLooksRoad.h"
#include "LooksKit.h"
#include "PageCheck.h"
#include "XInput.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTest>

#include <cmath>

#include "core/InitLanguage.h"
#include "mainframe/GuiCenter.h"
#include "pages/liveview/ImageAdjustDialog.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/Organizationswnd.h"
#include "pages/liveview/PTZwnd.h"
#include "pages/liveview/Toollistdialog.h"
#include "platform/devsim/DevSim.h"
#include "vistrel/QMyLabel.h"
#include "vistrel/VideoTitleWidget.h"
#include "vistrel/VideoWidget.h"
#include "widgets/LineEdits.h"

using bridgetest::PumpUntil;
using looks::Describe;
using looks::OnScreen;

namespace {

using roadkit::CellsShown;
using livelooks::kSettle;

struct WindowSize {
    int w, h;
    const char* tag;
};
constexpr WindowSize kSizes[] = {{1024, 768, "1024"}, {1280, 1024, "1280"}};

class LiveLooks : public livelooks::LiveLooksRoad
{
protected:
    // The main window at a size, placed at the screen's top-left corner, repainted.
    void Resize(const WindowSize& size)
    {
        m_wnd->setGeometry(0, 0, size.w, size.h);
        EXPECT_TRUE(painttest::RepaintedShowing(m_wnd.get(), [&] { return m_wnd->size() == QSize(size.w, size.h); }))
            << "painted at " << size.tag;
    }
};

// The dark marks of one arrow of the pad picture around a direction (degrees from up,
// clockwise): how long it is along the direction, how wide across, and where along it is widest
// (0 at its inner end, 1 at its outer end).
struct ArrowShape {
    double along = 0, across = 0, widest = 0;
    int marks = 0;
};
ArrowShape MeasureArrow(const QImage& pad, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    const QPointF dir(std::sin(a), -std::cos(a));
    const QPointF side(-dir.y(), dir.x());
    const QPointF c((pad.width() - 3) / 2.0, (pad.height() - 3) / 2.0);  // the pad's centre, 62 of 127
    const QRgb ring = looks::Dominant(pad, QRect(int(c.x() + dir.x() * 44 + side.x() * 14) - 2,
                                                 int(c.y() + dir.y() * 44 + side.y() * 14) - 2, 5, 5));
    std::vector<std::pair<double, double>> pts;
    for (int y = 0; y < pad.height(); ++y)
        for (int x = 0; x < pad.width(); ++x) {
            const QPointF d = QPointF(x, y) - c;
            const double t = d.x() * dir.x() + d.y() * dir.y();
            const double s = d.x() * side.x() + d.y() * side.y();
            if (t < 30 || t > 58 || std::abs(s) > 9)  // inside the sector, clear of its borders
                continue;
            const QRgb p = pad.pixel(x, y);
            if (qAlpha(p) > 128 && std::abs(looks::Luma(p) - looks::Luma(ring)) > 50)
                pts.emplace_back(t, s);
        }
    ArrowShape shape;
    shape.marks = int(pts.size());
    if (pts.empty())
        return shape;
    double tMin = 1e9, tMax = -1e9, sMin = 1e9, sMax = -1e9;
    for (const auto& p : pts) {
        tMin = std::min(tMin, p.first);
        tMax = std::max(tMax, p.first);
        sMin = std::min(sMin, p.second);
        sMax = std::max(sMax, p.second);
    }
    shape.along = tMax - tMin;
    shape.across = sMax - sMin;
    std::vector<int> width(int(shape.along) + 2, 0);
    for (const auto& p : pts)
        ++width[size_t(p.first - tMin)];
    const size_t widest = size_t(std::max_element(width.begin(), width.end()) - width.begin());
    shape.widest = shape.along > 0 ? widest / shape.along : 0;
    return shape;
}

TEST_F(LiveLooks, TheLivePageKeepsItsPartsSizesAndPicturesThroughTheSkin)
{
    CConfigStore* store = CConfigStore::GetInstance();
    std::vector<int> ids;
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        ids.push_back(d->ID);
        d->Release();
    }
    ASSERT_GE(ids.size(), 5u);
    OpenMainWindow();
    m_wnd->slot_hintbutton_click();  // a loaded test machine warns of its load: not asked here
    m_wnd->AddNewTab();
    m_wnd->slot_TabOpen(TAB_LIVEVIEW, 0);
    CLiveViewWidget* page = CGuiCenter::GetInstance()->GetLiveViewWidget(0);
    ASSERT_NE(page, nullptr);
    m_wnd->LoginAllDevices();
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int id : ids)
                if (store->GetDeviceState(id) != DEVSTATE_LOGGED_IN)
                    return false;
            return true;
        },
        kSettle));
    page->setPageNum(9);
    m_wnd->setGeometry(0, 0, 1024, 768);
    m_wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get()));
    ASSERT_TRUE(PumpUntil([] { return Playing() >= 9; }, kSettle)) << Playing();
    CVistrel* grid = page->Grid();
    // A tour plan under the name the Tour & Task page gives a new one.
    const QString planName = TranslateText(QStringLiteral("TourTask.New TourPlan"));
    ASSERT_NE(nullptr, store->GetMonitorScheme().AddPlan(planName.toUtf8().constData()));
    m_wnd->UpdateCmbTourPlan();
    page->TourPlanList()->setCurrentIndex(page->TourPlanList()->findText(planName));

    for (const WindowSize& size : kSizes) {
        SCOPED_TRACE(size.tag);
        Resize(size);
        const QImage pageShot = looks::Shot(QStringLiteral("livelooks_page_%1").arg(size.tag));

        // The tour-plan list shows the plan's whole name, or a cut one ending in "...", never
        // its first letters run under the arrow; the whole name is its tool tip.
        QComboBox* plans = page->TourPlanList();
        ASSERT_NE(plans, nullptr);
        EXPECT_EQ(plans->currentText(), planName);
        EXPECT_EQ(plans->toolTip(), planName);
        {
            QStyleOptionComboBox opt;
            opt.initFrom(plans);
            const QRect field = plans->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, plans);
            const QRect onScreen(plans->mapToGlobal(field.topLeft()), field.size());
            const int ground = looks::Luma(looks::Dominant(pageShot, onScreen));
            int inkRight = -1;
            for (int x = onScreen.left(); x <= onScreen.right(); ++x)
                for (int y = onScreen.top() + 2; y < onScreen.bottom() - 1; ++y)
                    if (std::abs(looks::Luma(pageShot.pixel(x, y)) - ground) > 60)
                        inkRight = x;
            EXPECT_GE(inkRight, 0) << "no text drawn in the tour-plan list";
            EXPECT_LE(inkRight, onScreen.right() - 2) << "the plan's name runs to the arrow: " << qPrintable(Describe(plans));
        }

        // The bar's e-map and tour buttons: 18 x 18 pictures, not bars.
        for (const char* name : {"btnEmap", "btnTourPlan"}) {
            auto* b = page->findChild<QPushButton*>(QLatin1String(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_EQ(QSize(18, 18), b->size()) << qPrintable(Describe(b));
        }

        // The organization tree's search field and its magnifier stay inside the column.
        auto* edit = page->findChild<CSearchEdit*>();
        ASSERT_NE(edit, nullptr);
        const QRect column = OnScreen(page->frameOrganizations);
        EXPECT_EQ(210, page->frameOrganizations->width());
        EXPECT_TRUE(column.contains(OnScreen(edit))) << qPrintable(Describe(edit));
        QPushButton* magnifier = edit->SearchButton();
        EXPECT_EQ(QSize(18, 18), magnifier->size()) << qPrintable(Describe(magnifier));
        EXPECT_TRUE(OnScreen(edit).contains(OnScreen(magnifier))) << qPrintable(Describe(magnifier));
    }

    // The PTZ page with its function area: the preset controls stay inside a 1024x768 window,
    // in their normal mode and in their edit mode.
    page->btnPTZ->click();
    CPTZwnd* ptz = page->Ptz();
    ptz->btnMoreFunctions->click();
    ASSERT_TRUE(ptz->FunWidget->isVisible());
    ptz->comFunlist->setCurrentIndex(0);
    for (const WindowSize& size : kSizes) {
        SCOPED_TRACE(size.tag);
        Resize(size);
        const QRect window = OnScreen(m_wnd.get());
        for (QWidget* w : std::initializer_list<QWidget*>{ptz->comPrewset, ptz->btnPrewsetLocate, ptz->btnPrewsetSet})
            EXPECT_TRUE(window.contains(OnScreen(w))) << qPrintable(Describe(w));
        looks::Shot(QStringLiteral("livelooks_ptz_%1").arg(size.tag));
        ptz->btnPrewsetSet->click();
        EXPECT_TRUE(painttest::Repainted(m_wnd.get()));
        for (QWidget* w : std::initializer_list<QWidget*>{ptz->comPrewset2, ptz->linePrewset, ptz->btnPrewsetBack,
                                                         ptz->btnPrewsetSave, ptz->btnPrewsetDelete}) {
            EXPECT_TRUE(w->isVisible()) << qPrintable(Describe(w));
            EXPECT_TRUE(window.contains(OnScreen(w))) << qPrintable(Describe(w));
        }
        looks::Shot(QStringLiteral("livelooks_ptz_edit_%1").arg(size.tag));
        ptz->btnPrewsetBack->click();
    }

    // Every arrow of the pad, in each of its pictures, is longer than wide and widest at its
    // outer half: it points away from the centre.
    const QString skinDir = CAppContext::GetInstance()->m_Settings.m_strSkinPath;
    for (const char* picture : {"1234567.png", "12345678.png", "123456789.png"}) {
        const QImage pad(skinDir + QStringLiteral("/LiveView/") + QLatin1String(picture));
        ASSERT_FALSE(pad.isNull()) << picture;
        for (int k = 0; k < 8; ++k) {
            const ArrowShape s = MeasureArrow(pad.convertToFormat(QImage::Format_ARGB32), 45.0 * k);
            SCOPED_TRACE(testing::Message() << picture << " arrow at " << 45 * k << " degrees");
            ASSERT_GT(s.marks, 10);
            EXPECT_GE(s.along, 1.5 * s.across) << s.along << " x " << s.across;
            EXPECT_GT(s.widest, 0.5) << "widest at " << s.widest << " of its length from the centre";
        }
    }

    // The tour editor: its rows' add and delete buttons show their pictures.
    ptz->comFunlist->setCurrentIndex(1);
    int checkedRows = 0;
    liveview::SetDialogHook([&](QDialog& dialog) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(painttest::Repainted(&dialog));
        const QImage shot = looks::Shot(QStringLiteral("livelooks_tour_editor"));
        auto* editor = static_cast<CToollistdialog*>(&dialog);
        QTableWidget* table = editor->TourTable(editor->comTourID->currentIndex() + 1);
        for (int row = 0; row < table->rowCount(); ++row) {
            QWidget* cell = table->cellWidget(row, 2);
            for (const char* name : {"btnAdd", "btndelete"}) {
                auto* b = cell ? cell->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
                EXPECT_NE(b, nullptr) << name;
                if (!b)
                    continue;
                EXPECT_EQ(QSize(25, 25), b->size()) << qPrintable(Describe(b));
                EXPECT_GE(looks::Marks(shot, OnScreen(b).adjusted(4, 4, -4, -4)), 8)
                    << "no picture on " << qPrintable(Describe(b));
            }
            ++checkedRows;
        }
        dialog.hide();
        return int(QDialog::Rejected);
    });
    ptz->btnTourCruise->click();
    liveview::SetDialogHook(nullptr);
    EXPECT_GE(checkedRows, 1);

    // The image adjustment dialog opens in the centre of the screen: chosen from the window menu
    // of the middle window, right-clicked and chosen with the X server's pointer.
    bool shown = false;
    CLiveViewWidget::SetMenuRunner([&](QMenu* menu) {
        if (menu) {
            menu->exec(QCursor::pos());
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CImageAdjustDialog*>(w)) {
                d->show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
                EXPECT_TRUE(painttest::Repainted(d));
                const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
                const QPoint mid = OnScreen(d).center();
                EXPECT_LE(std::abs(mid.x() - centre.x()), 2) << qPrintable(Describe(d));
                EXPECT_LE(std::abs(mid.y() - centre.y()), 2) << qPrintable(Describe(d));
                looks::Shot(QStringLiteral("livelooks_image_dialog"));
                d->hide();
                shown = true;
            }
    });
    ASSERT_TRUE(xinput::Available()) << "XTest on the test's display";
    EXPECT_TRUE(xinput::ChooseFromMenu(roadkit::CellOnScreen(grid, 4).center(), [](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->data().isValid() && a->data().toInt() == 9)
                return a;
        return nullptr;
    })) << "Imag Adjust chosen from the window's menu";
    CLiveViewWidget::SetMenuRunner(nullptr);
    EXPECT_TRUE(shown);

    // The floating title over a playing window at 9 and at 16 windows a page.
    page->btnPTZ->click();
    for (const WindowSize& size : kSizes)
        for (int count : {9, 16}) {
            SCOPED_TRACE(testing::Message() << size.tag << ", " << count << " windows");
            Resize(size);
            page->setPageNum(count);
            EXPECT_TRUE(painttest::RepaintedShowing(m_wnd.get(), [&] { return CellsShown(grid, count); }))
                << count << " windows shown";
            int window = -1;
            for (int i = 0; i < count && window < 0; ++i)
                if (CAppContext::GetInstance()->GetLiveWndState(0, i)->m_nPlayState == 1 &&
                    grid->Cell(i) && grid->Cell(i)->FullTitle().size() > 10)
                    window = i;
            ASSERT_GE(window, 0);
            grid->showTitle(window);
            CVideoTitleWidget* title = grid->FloatingTitle();
            ASSERT_TRUE(title->isVisible());
            EXPECT_TRUE(painttest::Repainted(title));
            const QRect cell = roadkit::CellOnScreen(grid, window);
            const QImage shot = looks::Shot(QStringLiteral("livelooks_title_%1_%2").arg(size.tag).arg(count));
            int buttons = 0;
            for (QPushButton* b : title->findChildren<QPushButton*>()) {
                if (!b->isVisible())
                    continue;
                ++buttons;
                EXPECT_EQ(16, b->width()) << qPrintable(Describe(b));
                EXPECT_TRUE(cell.contains(OnScreen(b))) << qPrintable(Describe(b)) << " outside its window";
            }
            EXPECT_GE(buttons, 5);
            auto* close = title->findChild<QPushButton*>(QStringLiteral("btnclose"));
            ASSERT_NE(close, nullptr);
            EXPECT_TRUE(close->isVisible() && cell.contains(OnScreen(close)));
            // The snapshot button stands out from the dark title over the video.
            auto* snapshot = title->findChild<QPushButton*>(QStringLiteral("btnsnapshot"));
            ASSERT_NE(snapshot, nullptr);
            EXPECT_GE(looks::Contrast(shot, OnScreen(snapshot)), 110) << qPrintable(Describe(snapshot));
            auto* label = title->findChild<QLabel*>();
            ASSERT_NE(label, nullptr);
            // The title keeps all the room its buttons leave (16 pixels each, 5 between items).
            const int room = cell.width() - 2 - 16 * buttons - 5 * (buttons + 2);
            EXPECT_GE(label->width(), std::min(label->sizeHint().width(), room) - 2) << qPrintable(label->text());
            EXPECT_EQ(grid->Cell(window)->FullTitle(), label->text());
            grid->hideTitle(window);
        }

    // A window of a channel the recorder lacks, as a restored session brings it back: the
    // reconnect pass gives it up and its cell draws the note, readable on the cell's ground.
    const int nvr = DeviceIdByAddress("192.168.8.10");
    ASSERT_GT(nvr, 0);
    Resize(kSizes[0]);
    page->setPageNum(16);
    EXPECT_TRUE(painttest::RepaintedShowing(m_wnd.get(), [&] { return CellsShown(grid, 16); })) << "16 windows shown";
    int idle = -1;
    for (int i = 15; i >= 0 && idle < 0; --i) {
        const CPlayWndInfo* info = CAppContext::GetInstance()->GetLiveWndState(0, i);
        if (info->m_nPlayState == 0 && !info->m_bReconnect)
            idle = i;
    }
    ASSERT_GE(idle, 0) << "no idle window among 16";
    CPlayWndInfo* lost = CAppContext::GetInstance()->GetLiveWndState(0, idle);
    lost->m_nDevID = nvr;
    lost->m_nChannel = 99;
    lost->m_nWndType = 1;
    lost->m_nStream = 2;
    lost->m_bReconnect = true;
    m_wnd->StartReconnectTimer();
    ASSERT_TRUE(PumpUntil([&] { return !lost->m_bReconnect; }, 10000)) << "the window still waits for channel 99";
    // The cell as painted with its note.
    auto* noteWidget = static_cast<QWidget*>(grid->GetHWND(idle));
    auto* noteLabel = noteWidget && noteWidget->inherits("QMyLabel") ? static_cast<QMyLabel*>(noteWidget) : nullptr;
    ASSERT_NE(noteLabel, nullptr);
    EXPECT_TRUE(painttest::RepaintedShowing(m_wnd.get(), [&] { return !noteLabel->DisplayText().isEmpty(); }))
        << "the cell's note painted";
    const QRect cell = roadkit::CellOnScreen(grid, idle);
    ASSERT_FALSE(cell.isEmpty());
    const QImage noteShot = looks::Shot(QStringLiteral("livelooks_note_no_channel"));
    ScreenshotCheck::SavePng(noteShot.copy(cell), QStringLiteral("livelooks_note_cell_") + looks::SkinTag());
    // Measured where its red lines are drawn.
    QRect lines;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QRgb px = noteShot.pixel(x, y);
            if (qRed(px) > 190 && qGreen(px) < 80 && qBlue(px) < 80)
                lines |= QRect(x, y, 1, 1);
        }
    ASSERT_GT(lines.width(), cell.width() / 3) << "no red note drawn in window " << idle;
    const pagecheck::TextContrast note = pagecheck::MeasureTextContrast(noteShot, lines);
    EXPECT_GE(note.ratio, pagecheck::kMinTextContrast)
        << "note " << QColor(note.text).name().toStdString() << " on " << QColor(note.ground).name().toStdString();
}

}  // namespace
