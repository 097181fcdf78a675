// Screenshots of the system settings dialog on a copy of the shipped settings, opened the way
// the main window's settings press opens it (no parent, 800 x 600, modal), with the main window
// present, the light skin's style sheet and the English texts. Each navigation button scrolls to
// its section; the screen is saved after the scroll and checked for the marked button and the
// section's widgets in view. Escape is pressed on the X server's keyboard, as a user presses it.

#include "../support/PageCheck.h"
#include "PaintWatch.h"
#include "SysConfigFixture.h"
#include "XInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include "core/ScreenshotCheck.h"
#include "core/Startup.h"
#include "mainframe/FatherTabWidget.h"
#include "TestPaths.h"

using namespace sysconfigtest;

namespace {

class SystemConfigShot : public SysConfigTest
{
protected:
    void SetUp() override
    {
        SysConfigTest::SetUp();
        QFile shipped(testpaths::QData("/../../resources/Organization/Config.ini"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        UseConfig(shipped.readAll());
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(ConfigPath()));
        ApplyApplicationStyleSheet(Model());
    }
    void TearDown() override
    {
        RemoveSkin();
        SysConfigTest::TearDown();
    }

    static QImage GrabScreenOf(QWidget* w)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(0).toImage().copy(w->frameGeometry());
    }
};

TEST_F(SystemConfigShot, NavigationScrollsToEachSectionAndMarksItsButton)
{
    FatherTabWidget wnd;   // the dialog's calls into the main window reach the real one
    struct Shot { int section; const char* name; } shots[] = {
        {0, "sysconfig_basic"}, {2, "sysconfig_devices"}, {3, "sysconfig_system"}, {4, "sysconfig_record"},
        {6, "sysconfig_backup"}};
    bool bRan = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(PumpUntil([] { return qobject_cast<CSystemConfig*>(QApplication::activeModalWidget()); }));
        auto* dlg = qobject_cast<CSystemConfig*>(QApplication::activeModalWidget());
        CSystemConfigClass& ui = dlg->Form();
        bRan = true;
        EXPECT_EQ(QSize(800, 600), dlg->size());
        // The values of the shipped Config.ini.
        EXPECT_EQ(2, ui.cmbInit->currentIndex());   // the last pages come back
        EXPECT_EQ(1, ui.cmbReplayTime->currentIndex());
        EXPECT_EQ("8000", ui.linePort->text());
        EXPECT_EQ("admin", ui.lineUserName->text());
        EXPECT_EQ("English", ui.cmbLanguage->currentData().toString());
        EXPECT_EQ("Basic", ui.btnBasic->text());
        EXPECT_TRUE(ui.ckbEventDialog->isChecked());
        EXPECT_TRUE(ui.rdbJPEG->isChecked());

        int stable = 0;
        int last = -1;
        ASSERT_TRUE(PumpUntil([&] {
            const int now = dlg->SectionTop(6) * 10000 + ui.scrollArea->verticalScrollBar()->maximum();
            stable = now == last ? stable + 1 : 0;
            last = now;
            return stable >= 20 && ui.scrollArea->verticalScrollBar()->maximum() > 0;
        }));
        // The page takes the view's width and needs no more: nothing is cut off at the right.
        EXPECT_EQ(ui.scrollArea->viewport()->width(), ui.scrollAreaWidgetContents->width());
        EXPECT_LE(ui.scrollAreaWidgetContents->minimumSizeHint().width(), ui.scrollArea->viewport()->width());
        QPushButton* nav[] = {ui.btnBasic, ui.btnAlarm, ui.btnDeviceManager, ui.btnSystemAndLanguage,
                              ui.btnRecord, ui.btnLogs, ui.btnBuckOrRe};
        QGroupBox* boxes[] = {ui.grbBasic, ui.grbAlarm, ui.grbDeviceManager, ui.grbSystemAndLanguage,
                              ui.grbRecord, ui.grbLogs, ui.grbBuckOrRe};
        for (const Shot& s : shots) {
            SCOPED_TRACE(s.name);
            nav[s.section]->click();
            ASSERT_TRUE(PumpUntil([&] { return dlg->ScrollAnimation()->state() == QAbstractAnimation::Stopped; }));
            EXPECT_TRUE(painttest::Repainted(dlg));
            const QImage shot = GrabScreenOf(dlg);
            ASSERT_FALSE(ScreenshotCheck::SavePng(shot, QLatin1String(s.name)).isEmpty());

            // The marked button shows the marked picture's colour, the others do not.
            const int marked = dlg->MarkedSection();
            EXPECT_EQ(s.section == 6 ? dlg->SectionForScroll(ui.scrollArea->verticalScrollBar()->value()) : s.section,
                      marked);
            const QPoint origin = dlg->mapToGlobal(QPoint(0, 0)) - dlg->frameGeometry().topLeft();
            auto centreOf = [&](QWidget* w) { return w->mapTo(dlg, QPoint(8, w->height() / 2)) + origin; };
            const QColor markedColour = shot.pixelColor(centreOf(nav[marked]));
            const QColor plainColour = shot.pixelColor(centreOf(nav[(marked + 1) % 7]));
            EXPECT_GT(markedColour.blue(), markedColour.red() + 60) << markedColour.name().toStdString();
            EXPECT_LT(std::abs(plainColour.blue() - plainColour.red()), 40) << plainColour.name().toStdString();

            // The section's title is in the scroll area's view, and its widgets are drawn.
            QGroupBox* box = boxes[s.section];
            const QRect view(ui.scrollArea->viewport()->mapTo(dlg, QPoint(0, 0)), ui.scrollArea->viewport()->size());
            const QRect boxRect(box->mapTo(dlg, QPoint(0, 0)), box->size());
            EXPECT_TRUE(view.intersects(boxRect));
            const QRect visiblePart = view.intersected(boxRect).translated(origin);
            EXPECT_GT(ScreenshotCheck::DistinctColours(shot, visiblePart), 8);
        }
        // Every section's fields and texts whole: the alarm type box shows its entry, the
        // password fields keep their width.
        const QStringList cut = pagecheck::CheckPage(dlg, "System Config");
        EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
        ui.btnCancel->click();
    });
    EXPECT_TRUE(RunSystemConfigForRights(0xFFFF));
    EXPECT_TRUE(bRan);
}

// Runs the dialog as the settings press does and hands it to the action while it is open.
void WithOpenDialog(const std::function<void(CSystemConfig&)>& action)
{
    bool bRan = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(PumpUntil([] { return qobject_cast<CSystemConfig*>(QApplication::activeModalWidget()); }));
        bRan = true;
        auto* dlg = qobject_cast<CSystemConfig*>(QApplication::activeModalWidget());
        action(*dlg);
        if (dlg->isVisible())
            dlg->Form().btnCancel->click();
    });
    EXPECT_TRUE(RunSystemConfigForRights(0xFFFF));
    EXPECT_TRUE(bRan);
}

TEST_F(SystemConfigShot, SaveStartWithTheSystemAndRestoreOnTheDemoStage)
{
    FatherTabWidget wnd;
    const QString program = testpaths::QStage("/bin/Mireo");
    SystemConfigSeamsInUse().programPath = [program] { return program; };
    const QString backup = Scratch("SystemConfig.ini");
    m_saveAnswer = backup;

    // Back the shipped values up, then change them and save with start with the system ticked.
    WithOpenDialog([&](CSystemConfig& dlg) {
        dlg.Form().btnBackup->click();
        dlg.Form().ckbAutoStart->setChecked(true);
        dlg.Form().cmbReplayTime->setCurrentIndex(5);
        dlg.Form().linePassWord->setText(QStringLiteral("demo-secret"));
        dlg.Form().spbAlarmLogSV->setValue(9);
        RunAnsweringMessages([&] { dlg.Form().btnSave->click(); });
    });
    ASSERT_TRUE(QFileInfo::exists(EntryPath()));
    QFile entry(EntryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(("Exec=\"" + program + "\"").toUtf8()));
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {EntryPath()});
    ASSERT_TRUE(validate.waitForFinished(60000));
    EXPECT_EQ(0, validate.exitCode()) << validate.readAll().toStdString();
    EXPECT_FALSE(ReadConfigBytes().contains("demo-secret"));
    CClientSettings fresh;
    fresh.InitFolders(m_root.filePath(QStringLiteral("bin")));
    fresh.LoadClientSettings();
    EXPECT_EQ(60, fresh.m_nReplayTime);
    EXPECT_EQ(9, fresh.m_nAlarmLogSaveTime);
    EXPECT_EQ("demo-secret", fresh.m_strDevPassword);

    // Unticked: the entry is gone. Then the backup brings the shipped values back.
    WithOpenDialog([&](CSystemConfig& dlg) {
        EXPECT_EQ(5, dlg.Form().cmbReplayTime->currentIndex());
        dlg.Form().ckbAutoStart->setChecked(false);
        RunAnsweringMessages([&] { dlg.Form().btnSave->click(); });
    });
    EXPECT_FALSE(QFileInfo::exists(EntryPath()));
    m_openAnswer = backup;
    WithOpenDialog([&](CSystemConfig& dlg) {
        RunAnsweringMessages([&] { dlg.Form().btnRestore->click(); });
        EXPECT_FALSE(dlg.isVisible());
    });
    EXPECT_EQ("5", ConfigValue(QStringLiteral("Basic/ReplayTime")));
    EXPECT_EQ("30", ConfigValue(QStringLiteral("Logs/AlarmLogSaveTime")));
    EXPECT_EQ(5, Model().m_nReplayTime);
    EXPECT_FALSE(QFileInfo::exists(EntryPath()));
}

// Escape from the keyboard while a control of the dialog has the focus: the dialog goes as by
// its close button, writing nothing; its body never hides alone and leaves an empty frame up.
TEST_F(SystemConfigShot, EscapeClosesTheWholeDialog)
{
    ASSERT_TRUE(xinput::Available());
    FatherTabWidget wnd;
    const QByteArray before = ReadConfigBytes();
    bool bBodyHidden = true;
    bool bDialogShown = true;
    WithOpenDialog([&](CSystemConfig& dlg) {
        CSystemConfigClass& ui = dlg.Form();
        QWidget* body = ui.centralWidget->parentWidget();
        ASSERT_TRUE(painttest::Repainted(&dlg));
        // The user's click on a navigation button gives the dialog the keyboard.
        ASSERT_TRUE(xinput::Click(ui.btnBasic));
        ASSERT_TRUE(PumpUntil([&] { return dlg.isActiveWindow() && ui.btnBasic->hasFocus(); }));
        const unsigned long kEscapeKey = 0xff1b;
        ASSERT_TRUE(xinput::KeyTap(kEscapeKey));
        ASSERT_TRUE(PumpUntil([&] { return !dlg.isVisible() || body->isHidden(); }));
        bBodyHidden = body->isHidden();
        bDialogShown = dlg.isVisible();
    });
    EXPECT_FALSE(bBodyHidden);
    EXPECT_FALSE(bDialogShown);
    EXPECT_EQ(before, ReadConfigBytes());
}

} // namespace
