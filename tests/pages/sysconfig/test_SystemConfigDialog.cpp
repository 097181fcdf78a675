// The system settings dialog on a small stage: its form, loading from the settings model,
// Apply/Save/Cancel, the alarm sound table, enabling, navigation, backup and restore through
// its buttons, the main window's badge and restart, and the right that opens it.

#include "pages/plan/Client.h"
#include "SysConfigFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <memory>

#include "core/PasswordCipher.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/event/AlarmEventDialog.h"
#include "store/ConfigStore.h"
#include "widgets/LineEdits.h"

using namespace sysconfigtest;

namespace {

// Each test loads the settings model with UseConfig and then calls Open, because the dialog fills
// its widgets from that model. The tests work on the real form through Ui and press buttons
// through Click. An empty list from Click means that no message box came up, which is how most
// tests check that a save met no trouble.
class DialogTest : public SysConfigTest
{
protected:
    void TearDown() override
    {
        // The dialog goes first because the base TearDown puts the seams back and replaces the
        // settings model, and a living dialog should not see either change under it. Hints that
        // are children of the dialog die with it here; the base's CloseHints looks up the
        // remaining widgets afresh, so none is deleted twice.
        m_dlg.reset();
        SysConfigTest::TearDown();
    }
    CSystemConfig& Open()
    {
        // The new dialog is built before the old one is destroyed by the assignment, so two exist
        // for a moment when a test opens twice. References and widget pointers taken from the
        // earlier dialog dangle afterwards and have to be fetched again through Ui.
        m_dlg = std::make_unique<CSystemConfig>();
        // RunSystemConfigForRights shows the dialog at this same size, as the test of the right
        // checks, so layout and scrolling are tested at the size the user gets.
        m_dlg->resize(800, 600);
        return *m_dlg;
    }
    // Needs an open dialog: before Open, or after m_dlg.reset(), it would go through a null
    // pointer.
    CSystemConfigClass& Ui() { return m_dlg->Form(); }
    // The click runs its handler to the end before returning. A modal box opened by the handler
    // spins its own event loop, in which the helper's timer reads the text and presses OK, so a
    // question such as the one about restarting is answered with yes.
    QStringList Click(QPushButton* b) { return RunAnsweringMessages([b] { b->click(); }); }

    std::unique_ptr<CSystemConfig> m_dlg;
};

// ---- Form ---------------------------------------------------------------------------------------

TEST_F(DialogTest, TheFormHoldsEveryNamedObjectWithItsSizesAndRanges)
{
    UseConfig(FullConfig());
    CSystemConfig& dlg = Open();
    // The search covers children and not the dialog itself, so the form is a QDialog placed inside
    // CSystemConfig. The lookups by name below start from this inner widget.
    QWidget* root = dlg.findChild<QDialog*>(QStringLiteral("CSystemConfigClass"));
    ASSERT_NE(nullptr, root);
    const char* names[] = {
        "verticalLayout_7", "centralWidget", "verticalLayout_2", "tabbarwnd", "horizontalLayout_3",
        "horizontalLayout", "verticalLayout", "scrollArea", "scrollAreaWidgetContents", "verticalLayout_3",
        "horizontalLayout_2", "btnApple", "btnSave", "btnCancel", "btnBasic", "btnAlarm", "btnDeviceManager",
        "btnSystemAndLanguage", "btnRecord", "btnLogs", "btnBuckOrRe", "grbBasic", "verticalLayout_5",
        "Initwnd", "horizontalLayout_6", "labInit", "cmbInit", "ckbAutoStart", "ckbAutoLogin",
        "ckbRecordePlan", "ckbRecoveryPreview", "ckbFirstLoadInD", "Timewnd", "horizontalLayout_8",
        "labReplayTime", "cmbReplayTime", "grbAlarm", "gridLayout_5", "ckbAlarmSound", "ckbEmap",
        "ckbAcceptAll", "ckbEventDialog", "widget", "gridLayout_3", "labAlarmType", "cmbAlarmType",
        "labSoundPath", "lineSoundPath", "btnSound", "grbDeviceManager", "gridLayout_2", "ckbAutoFill",
        "Devicewnd", "horizontalLayout_11", "labModel", "cmbModel", "labType", "cmbType", "labPort",
        "linePort", "labUserName", "lineUserName", "labPassWord", "linePassWord", "labIPCPassword",
        "lineIPCPassword", "grbSystemAndLanguage", "verticalLayout_4", "horizontalLayout_7", "ckbCheckTime",
        "labCheckTime", "cmbCheckTime", "timeeditCheckTime", "horizontalLayout_10", "btnCheckTime",
        "horizontalLayout_9", "labLanguage", "cmbLanguage", "labhint", "horizontalLayout_4", "labMaxtype",
        "rdbFullScreen", "rdbMaxWindow", "grbRecord", "gridLayout", "labPicturePath", "linePicturePath",
        "labHandleRdPath", "lineHandleRdPath", "labRemoteRdPath", "lineRemoteRdPath", "labBackupRdPath",
        "lineBackupRdPath", "labPicType", "rdbJPEG", "rdbBMP", "labRecordType", "rdbH264", "rdbMP4",
        "rdbAVi", "labMinLimitSpace", "spbMinLimitSpace", "labHandlePackInterval", "spbHandlePackInterval",
        "labTimePackInterval", "spbTimePackInterval", "ckbisCover", "grbLogs", "verticalLayout_8",
        "horizontalLayout_16", "labAlarmLogSV", "spbAlarmLogSV", "labSysLogSV", "spbSysLogSV",
        "grbBuckOrRe", "horizontalLayout_5", "btnBackup", "btnRestore",
    };
    // The set drops repeats, so a name entered twice does not raise the count. Whoever adds an
    // object to the list has to raise the expected number below too.
    QSet<QString> seen;
    for (const char* n : names) {
        EXPECT_NE(nullptr, root->findChild<QObject*>(QLatin1String(n))) << n;
        seen.insert(QLatin1String(n));
    }
    EXPECT_EQ(118, seen.size());   // the list above names each object once

    CSystemConfigClass& ui = Ui();
    // Equal minimum and maximum sizes fix the navigation buttons at 150 x 50 whatever the layout
    // does. For the three bottom buttons further down just the upper limit is checked.
    for (QPushButton* b : {ui.btnBasic, ui.btnAlarm, ui.btnDeviceManager, ui.btnSystemAndLanguage, ui.btnRecord,
                           ui.btnLogs, ui.btnBuckOrRe}) {
        EXPECT_EQ(QSize(150, 50), b->minimumSize()) << b->objectName().toStdString();
        EXPECT_EQ(QSize(150, 50), b->maximumSize()) << b->objectName().toStdString();
    }
    for (QPushButton* b : {ui.btnApple, ui.btnSave, ui.btnCancel})
        EXPECT_EQ(QSize(75, 23), b->maximumSize());
    EXPECT_EQ(QSize(18, 18), ui.btnSound->maximumSize());
    EXPECT_TRUE(ui.btnSound->text().isEmpty());
    for (QLineEdit* e : {ui.linePort, ui.lineUserName, ui.linePassWord, ui.lineIPCPassword})
        EXPECT_EQ(200, e->maximumWidth());
    EXPECT_EQ(QLineEdit::Password, ui.linePassWord->echoMode());
    EXPECT_EQ(QLineEdit::Password, ui.lineIPCPassword->echoMode());
    // A spin box pulls a value outside its range to the nearest end, so these limits also decide
    // what odd stored numbers turn into: HandlePackInterval=121 is shown and saved as 120, and a
    // SystemLogSaveTime of -5 becomes 0.
    struct Range { QSpinBox* box; int max; } ranges[] = {
        {ui.spbMinLimitSpace, 99}, {ui.spbHandlePackInterval, 120}, {ui.spbTimePackInterval, 120},
        {ui.spbAlarmLogSV, 99}, {ui.spbSysLogSV, 99}};
    for (const Range& r : ranges) {
        EXPECT_EQ(0, r.box->minimum());
        EXPECT_EQ(r.max, r.box->maximum());
    }
    EXPECT_EQ("H:mm", ui.timeeditCheckTime->displayFormat());
    EXPECT_EQ(1520, ui.scrollAreaWidgetContents->minimumHeight());
    EXPECT_EQ(Qt::ScrollBarAlwaysOff, ui.scrollArea->horizontalScrollBarPolicy());
    // The dialog has not been shown yet, so isVisible would be false for any widget here; isHidden
    // asks about the row's own state. The next test repeats the check with isVisible once the
    // dialog is on screen.
    EXPECT_TRUE(ui.Devicewnd->isHidden());
    EXPECT_EQ(2, ui.cmbType->count());
    EXPECT_EQ("DVR/NVR", ui.cmbType->itemText(0));
    // Every item carries the 1 x 24 picture.
    EXPECT_EQ(QSize(1, 24), ui.cmbAlarmType->iconSize());
    EXPECT_FALSE(ui.cmbAlarmType->itemIcon(0).isNull());
    EXPECT_EQ(TranslateText("Main.Basic Config"), ui.btnBasic->text());
    EXPECT_EQ(TranslateText("Main.Buckup/Restore"), ui.grbBuckOrRe->title());
    EXPECT_EQ("JPEG", ui.rdbJPEG->text());
}

TEST_F(DialogTest, TheDeviceModelRowListsTheAdaptersYetStaysHidden)
{
    UseConfig(FullConfig());
    CConfigStore* store = CConfigStore::GetInstance();
    SdkDescription a;
    a.Present = true;
    a.DevFac = 7;
    // qstrncpy cuts the text to the array's size and ends it with a zero byte, so Info can be read
    // as a C string even if a longer name is put here.
    qstrncpy(a.Info, "Norv", sizeof a.Info);
    // The adapter has to be in the store before Open, so that the dialog finds it when it fills
    // cmbModel.
    store->AddSdkInfo(7, a);
    CSystemConfig& dlg = Open();
    dlg.show();
    EXPECT_FALSE(Ui().Devicewnd->isVisible());
    // findData searches by the adapter's number, stored as the item's data, and gives -1 when
    // there is none. The assertion keeps itemText from being asked about a row that does not
    // exist.
    const int i = Ui().cmbModel->findData(7);
    ASSERT_GE(i, 0);
    EXPECT_EQ("Norv", Ui().cmbModel->itemText(i));
    EXPECT_EQ(TranslateText("Device.Model") + ":", Ui().labModel->text());
    // The store is a process-wide singleton. Deleting it takes the made-up adapter away, so that
    // later tests in this run do not find it in their model list.
    CConfigStore::DeleteInstance();
}

// ---- Loading and saving -------------------------------------------------------------------------

TEST_F(DialogTest, StoredValuesAreShownAndSavedByTheTable)
{
    // One row holds a whole Config.ini, a check of the widgets after opening, and the value found
    // under key after Apply is pressed with nothing edited. Saving writes what the widgets hold,
    // so an odd stored value is replaced: ReplayTime=7 selects row 1 and comes back as 5. The rows
    // of that combo box stand for 1, 5, 10, 15, 30 and 60 minutes. With no radio button checked,
    // Picture is saved as 1 and Record as 2.
    struct Case {
        const char* config;
        std::function<void(CSystemConfigClass&)> shown;
        const char* key;
        const char* saved;
    } cases[] = {
        {"[Basic]\nReplayTime=7\n", [](CSystemConfigClass& u) { EXPECT_EQ(1, u.cmbReplayTime->currentIndex()); },
         "Basic/ReplayTime", "5"},
        {"[Basic]\n", [](CSystemConfigClass& u) { EXPECT_EQ(0, u.cmbReplayTime->currentIndex()); },
         "Basic/ReplayTime", "1"},
        {"[Basic]\nInit=3\n", [](CSystemConfigClass& u) { EXPECT_EQ(-1, u.cmbInit->currentIndex()); },
         "Basic/Init", "-1"},
        {"[Basic]\nInit=2\n", [](CSystemConfigClass& u) { EXPECT_EQ(2, u.cmbInit->currentIndex()); },
         "Basic/Init", "2"},
        {"[System]\nCheckDate=9\n", [](CSystemConfigClass& u) { EXPECT_EQ(0, u.cmbCheckTime->currentIndex()); },
         "System/CheckDate", "0"},
        {"[Storage]\nPicture=2\n",
         [](CSystemConfigClass& u) { EXPECT_FALSE(u.rdbJPEG->isChecked() || u.rdbBMP->isChecked()); },
         "Storage/Picture", "1"},
        {"[Storage]\nRecord=3\n",
         [](CSystemConfigClass& u) { EXPECT_FALSE(u.rdbH264->isChecked() || u.rdbAVi->isChecked() || u.rdbMP4->isChecked()); },
         "Storage/Record", "2"},
        {"[Storage]\nRecord=1\n", [](CSystemConfigClass& u) { EXPECT_TRUE(u.rdbAVi->isChecked()); },
         "Storage/Record", "1"},
        {"[Storage]\nHandlePackInterval=121\n",
         [](CSystemConfigClass& u) { EXPECT_EQ(120, u.spbHandlePackInterval->value()); },
         "Storage/HandlePackInterval", "120"},
        {"[Logs]\nSystemLogSaveTime=-5\n", [](CSystemConfigClass& u) { EXPECT_EQ(0, u.spbSysLogSV->value()); },
         "Logs/SystemLogSaveTime", "0"},
        {"[System]\nCheckTime=9:05\n",
         [](CSystemConfigClass& u) { EXPECT_EQ("9:05", u.timeeditCheckTime->text()); },
         "System/CheckTime", "09:05"},
        {"[System]\nMaxtype=yes\n", [](CSystemConfigClass& u) { EXPECT_TRUE(u.rdbMaxWindow->isChecked()); },
         "System/Maxtype", "false"},
        {"[System]\nLanguage=Klingon\n",
         [](CSystemConfigClass& u) { EXPECT_EQ(0, u.cmbLanguage->currentIndex()); }, "System/Language", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // The model has to be reloaded before Open, since the widgets are filled from it. Keys
        // absent from the short text take their defaults, so one row cannot influence the next.
        UseConfig(c.config);
        Open();
        c.shown(Ui());
        EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
        // A null saved value marks the unknown language: the box falls back to its first item, and
        // the expected text is read from that item's data because it depends on the language files
        // of the stage.
        const QString expected = c.saved ? QString::fromLatin1(c.saved) : Ui().cmbLanguage->itemData(0).toString();
        EXPECT_EQ(expected, ConfigValue(QString::fromLatin1(c.key)));
        // The dialog is destroyed before the next round replaces the model, and leftover hints are
        // closed so that they do not gather over the rows.
        m_dlg.reset();
        CloseHints();
    }
}

// The minimum free space is stored in MiB (the record clean-up reads it so); the box shows whole
// GiB. A save that leaves the box alone keeps the stored number exactly; a changed box is
// written as its GiB in MiB.
TEST_F(DialogTest, MinimumFreeSpaceShowsGigabytesAndKeepsTheStoredMegabytes)
{
    // The shown number is the stored one divided by 1024, rounded down and held at 99: 5000 gives
    // 4, 500 gives 0, and 300000 gives 292 and so shows 99. Saving the shown number blindly would
    // turn 5000 into 4096, which is why the rows with typed -1 expect the stored text unchanged.
    // Typed values go back as GiB times 1024, so 3 becomes 3072 and 99 becomes 101376.
    struct Case {
        const char* stored;
        int shown;
        int typed;   // -1: the box is left alone
        const char* saved;
    } cases[] = {
        {"2048", 2, -1, "2048"},   {"5000", 4, -1, "5000"},    {"500", 0, -1, "500"},
        {"300000", 99, -1, "300000"}, {"0", 0, -1, "0"},       {"2048", 2, 3, "3072"},
        {"5000", 4, 0, "0"},       {"500", 0, 99, "101376"},   {"300000", 99, 98, "100352"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " typed " + std::to_string(c.typed));
        UseConfig(QByteArray("[Storage]\nMiniLimitSpace=") + c.stored + "\n[Basic]\nReplayTime=5\n");
        Open();
        EXPECT_EQ(c.shown, Ui().spbMinLimitSpace->value());
        // The typed numbers in the table all differ from the shown ones, so these rows really
        // change the box. In the last row 98 replaces a shown 99 and is saved as 98 * 1024 =
        // 100352, even though the stored 300000 was far larger.
        if (c.typed >= 0)
            Ui().spbMinLimitSpace->setValue(c.typed);
        // Row 2 stands for 10 minutes, checked below. It proves that the save took place, so an
        // unchanged MiniLimitSpace means that it was kept and not that nothing was written.
        Ui().cmbReplayTime->setCurrentIndex(2);   // an unrelated change
        EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
        EXPECT_EQ(QString::fromLatin1(c.saved), ConfigValue(QStringLiteral("Storage/MiniLimitSpace")));
        // File and model have to agree after a save; if the model kept the rounded number, a later
        // save could write that one over the stored value.
        EXPECT_EQ(QString::fromLatin1(c.saved).toInt(), Model().m_nMiniLimitSpace);
        EXPECT_EQ("10", ConfigValue(QStringLiteral("Basic/ReplayTime")));
        // A second save of the same dialog changes nothing more.
        EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
        EXPECT_EQ(QString::fromLatin1(c.saved), ConfigValue(QStringLiteral("Storage/MiniLimitSpace")));
        m_dlg.reset();
        CloseHints();
    }
}

TEST_F(DialogTest, WidgetsShowTheModelNotTheFile)
{
    UseConfig(FullConfig());
    // Changed after loading and before opening, so that file and model differ: the file still says
    // 15 minutes, which would select row 3, while the model's 60 selects row 5.
    Model().m_nReplayTime = 60;
    Open();
    EXPECT_EQ(5, Ui().cmbReplayTime->currentIndex());
    EXPECT_EQ(0, Ui().cmbAlarmType->currentIndex());
    EXPECT_EQ(TranslateText("Main.Motion"), Ui().cmbAlarmType->currentText());
    // Opening selects row 0, which carries alarm type 1, and the path field follows it with that
    // type's file from the model.
    EXPECT_EQ("/snd/a1.wav", Ui().lineSoundPath->text());
    EXPECT_EQ(1, Ui().lineSoundPath->browseMode);
    EXPECT_EQ(3, Ui().linePicturePath->browseMode);
    EXPECT_EQ(6, Ui().lineBackupRdPath->browseMode);
    // The remaining checks follow from FullConfig: Maxtype=true selects rdbFullScreen, Picture=1
    // selects rdbBMP, Record=1 selects rdbAVi, Init=2 and CheckDate=3 select the rows of the same
    // number, and First=false leaves its box empty.
    EXPECT_TRUE(Ui().rdbFullScreen->isChecked());
    EXPECT_TRUE(Ui().rdbBMP->isChecked());
    EXPECT_TRUE(Ui().rdbAVi->isChecked());
    EXPECT_EQ(2, Ui().cmbInit->currentIndex());
    EXPECT_EQ(3, Ui().cmbCheckTime->currentIndex());
    EXPECT_FALSE(Ui().ckbFirstLoadInD->isChecked());
}

// The device defaults reach the model only at the next start: the dialog shows what Config.ini
// holds for them, so that saving another setting later keeps them.
TEST_F(DialogTest, SavedDeviceDefaultsOutliveTheNextSave)
{
    UseConfig(FullConfig());
    Open();
    Ui().linePort->setText(QStringLiteral("8001"));
    Ui().lineUserName->setText(QStringLiteral("night"));
    Ui().linePassWord->setText(QStringLiteral("night-secret"));
    Ui().lineIPCPassword->setText(QStringLiteral("camera-secret"));
    EXPECT_TRUE(Click(Ui().btnSave).isEmpty());
    EXPECT_EQ("8000", Model().m_strDevPort);   // until the next start
    m_dlg.reset();
    CloseHints();

    // The model was not reloaded and still holds port 8000, so 8001 in the new dialog can come
    // from Config.ini alone. If the dialog took the model's value here, the Apply below would
    // write 8000 back over the operator's choice.
    Open();
    EXPECT_EQ("8001", Ui().linePort->text());
    EXPECT_EQ("night", Ui().lineUserName->text());
    EXPECT_EQ("night-secret", Ui().linePassWord->text());
    EXPECT_EQ("camera-secret", Ui().lineIPCPassword->text());
    EXPECT_EQ(QLineEdit::Password, Ui().linePassWord->echoMode());
    EXPECT_EQ(QLineEdit::Password, Ui().lineIPCPassword->echoMode());
    Ui().cmbReplayTime->setCurrentIndex(4);   // an unrelated change
    EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
    m_dlg.reset();

    EXPECT_EQ("8001", ConfigValue(QStringLiteral("Device/Port")));
    EXPECT_EQ("night", ConfigValue(QStringLiteral("Device/UserName")));
    EXPECT_EQ("30", ConfigValue(QStringLiteral("Basic/ReplayTime")));
    // The raw bytes are searched because the passwords must not stand in the file in readable
    // form; that they can still be recovered is checked through the fresh settings object below.
    const QByteArray bytes = ReadConfigBytes();
    EXPECT_FALSE(bytes.contains("night-secret"));
    EXPECT_FALSE(bytes.contains("camera-secret"));
    // A new settings object loaded from the same folders plays the part of the next start.
    // InitFolders comes first, as in UseConfig, because loading needs to know where the
    // Organization folder is.
    CClientSettings restarted;
    restarted.InitFolders(m_root.filePath(QStringLiteral("bin")));
    restarted.LoadClientSettings();
    EXPECT_EQ("8001", restarted.m_strDevPort);
    EXPECT_EQ("night", restarted.m_strDevUserName);
    EXPECT_EQ("night-secret", restarted.m_strDevPassword);
    EXPECT_EQ("camera-secret", restarted.m_strIpcPassword);
    EXPECT_EQ(30, restarted.m_nReplayTime);

    // Without a Config.ini nothing waits for the next start: the model's values.
    ASSERT_TRUE(QFile::remove(ConfigPath()));
    // The model was loaded once at the beginning and never received the device defaults saved
    // since, so with the file gone the dialog falls back to 8000 and operator and not to 8001 and
    // night.
    Open();
    EXPECT_EQ("8000", Ui().linePort->text());
    EXPECT_EQ("operator", Ui().lineUserName->text());
}

TEST_F(DialogTest, SaveWritesHintsAndClosesApplyStaysOpen)
{
    UseConfig(FullConfig());
    CSystemConfig& dlg = Open();
    dlg.show();
    Ui().cmbReplayTime->setCurrentIndex(4);
    Ui().linePassWord->setText(QStringLiteral("typed-secret"));
    EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ("30", ConfigValue("Basic/ReplayTime"));
    EXPECT_EQ(30, Model().m_nReplayTime);
    EXPECT_FALSE(ReadConfigBytes().contains("typed-secret"));
    ASSERT_EQ(1u, Hints().size());
    // After Apply the hint belongs to the dialog, which stays open. After Save the dialog closes,
    // so the hint checked at the end of this test has no parent and can stay on screen without it.
    EXPECT_EQ(&dlg, Hints().front()->parentWidget());
    EXPECT_EQ(QStringList{TranslateText("Main.System config is saved successfully.")}, HintLines());
    EXPECT_EQ(QStringList{"badge"}, m_events);   // the language did not change: no restart

    // Closing the first hint lets the count after Save stand for that save alone.
    CloseHints();
    Ui().cmbReplayTime->setCurrentIndex(5);
    EXPECT_TRUE(Click(Ui().btnSave).isEmpty());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ("60", ConfigValue("Basic/ReplayTime"));
    ASSERT_EQ(1u, Hints().size());
    EXPECT_EQ(nullptr, Hints().front()->parentWidget());
}

// Switching the alarm type puts the path typed for the old type aside inside the dialog and brings
// back the one for the new type. Those paths stay in the dialog until a save, so Cancel leaves
// both Config.ini and the model's sound table as they were.
TEST_F(DialogTest, CancelWritesNothingAfterSwitchingAlarmTypes)
{
    UseConfig(FullConfig());
    const QByteArray before = ReadConfigBytes();
    CSystemConfig& dlg = Open();
    dlg.show();
    QComboBox* types = Ui().cmbAlarmType;
    // findData turns the alarm type's number into its row, and the two differ: type 5 sits in row
    // 15 and type 1 in row 0. Using the type number as a row would select another alarm.
    const int diskError = types->findData(5);
    const int motion = types->findData(1);
    ASSERT_GE(diskError, 0);
    types->setCurrentIndex(diskError);
    EXPECT_EQ("/snd/a5.wav", Ui().lineSoundPath->text());
    Ui().lineSoundPath->setText(QStringLiteral("/snd/chosen disk error.wav"));
    types->setCurrentIndex(motion);
    EXPECT_EQ("/snd/a1.wav", Ui().lineSoundPath->text());
    Ui().lineSoundPath->setText(QStringLiteral("/snd/chosen motion.wav"));
    types->setCurrentIndex(diskError);
    EXPECT_EQ("/snd/chosen disk error.wav", Ui().lineSoundPath->text());
    types->setCurrentIndex(motion);
    EXPECT_EQ("/snd/chosen motion.wav", Ui().lineSoundPath->text());
    // The button plays the path standing in the field, saved or not. The playSound seam records
    // the file name, so no sound is needed on the test machine.
    Ui().btnSound->click();
    EXPECT_EQ(QStringList{"/snd/chosen motion.wav"}, m_played);

    Ui().btnCancel->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(before, ReadConfigBytes());
    EXPECT_EQ("/snd/a5.wav", Model().m_strAlarmSound[5]);
    EXPECT_TRUE(m_events.isEmpty());

    // Chosen again and saved: each type's own key, the system alarm's file carried.
    Open();
    // Opening again destroyed the first dialog, so types and dlg must not be used from here on.
    // The row number stays valid because the list has the same order in each dialog.
    Ui().cmbAlarmType->setCurrentIndex(diskError);
    Ui().lineSoundPath->setText(QStringLiteral("/snd/chosen disk error.wav"));
    EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
    EXPECT_EQ("/snd/chosen disk error.wav", ConfigValue("Alarm/Alarm_DiskError"));
    // The motion path typed before Cancel is gone: the second dialog started from the model, where
    // it never arrived. Alarm_Sys has no row in the list, yet the save has to write its old value
    // back and not clear it.
    EXPECT_EQ("/snd/a1.wav", ConfigValue("Alarm/Alarm_Motion"));
    EXPECT_EQ("/snd/sys.wav", ConfigValue("Alarm/Alarm_Sys"));
    EXPECT_EQ("/snd/chosen disk error.wav", Model().m_strAlarmSound[5]);
}

TEST_F(DialogTest, TheAlarmTypeListOffersSeventeenTypesInItsOrder)
{
    UseConfig(FullConfig());
    Open();
    // Position in this array is the row, the number is the alarm type stored as the item's data.
    // Row 0 is type 1 and type 0 comes in row 13, so code that needs the type has to read the data
    // and not the row. Types 9 and 10 are not offered.
    const int expected[] = {1, 2, 3, 8, 11, 12, 13, 6, 14, 15, 16, 17, 18, 0, 4, 5, 7};
    ASSERT_EQ(17, Ui().cmbAlarmType->count());
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(expected[i], Ui().cmbAlarmType->itemData(i).toInt()) << i;
    EXPECT_EQ(-1, Ui().cmbAlarmType->findData(9));
    EXPECT_EQ(-1, Ui().cmbAlarmType->findData(10));
}

TEST_F(DialogTest, EnablingFollowsTheBoxes)
{
    UseConfig("[Device]\nAutoFill=false\n[System]\nisCheck=false\n");
    Open();
    CSystemConfigClass& u = Ui();
    // The label labIPCPassword is left out on purpose: it stays enabled when its edit field does
    // not, as checked further down.
    const std::vector<QWidget*> deviceFields = {u.labPort, u.labUserName, u.labPassWord, u.linePort,
                                                u.lineUserName, u.linePassWord, u.lineIPCPassword};
    for (QWidget* w : deviceFields)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();   // enabled at opening
    // The check-time fields follow their box from the start, unlike the device fields, which are
    // enabled at opening although AutoFill is false and react when the box is toggled.
    EXPECT_FALSE(u.cmbCheckTime->isEnabled());
    EXPECT_FALSE(u.timeeditCheckTime->isEnabled());
    EXPECT_FALSE(u.labCheckTime->isEnabled());
    EXPECT_TRUE(u.btnCheckTime->isEnabled());

    // The box is already unchecked, and a check box sends its toggled signal on a change alone. It
    // has to be ticked first, or the setChecked(false) below would do nothing and the fields would
    // stay enabled.
    u.ckbAutoFill->setChecked(true);
    for (QWidget* w : deviceFields)
        EXPECT_TRUE(w->isEnabled());
    u.ckbAutoFill->setChecked(false);
    for (QWidget* w : deviceFields)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(u.labIPCPassword->isEnabled());
    u.ckbCheckTime->setChecked(true);
    EXPECT_TRUE(u.cmbCheckTime->isEnabled());
    EXPECT_TRUE(u.timeeditCheckTime->isEnabled());

    // Disabled fields are saved like the others.
    u.linePort->setText(QStringLiteral("9000"));
    EXPECT_TRUE(Click(u.btnApple).isEmpty());
    EXPECT_EQ("9000", ConfigValue("Device/Port"));
}

TEST_F(DialogTest, ALanguageChangeAsksForTheRestartAfterTheFileIsComplete)
{
    UseConfig(FullConfig());
    Open();
    // The languages are found by the name stored as item data, the same text that Config.ini
    // keeps, and not by the label, which may be translated.
    const int other = Ui().cmbLanguage->findData(QStringLiteral("Chinese"));
    ASSERT_GE(other, 0);
    Ui().cmbLanguage->setCurrentIndex(other);
    Ui().spbSysLogSV->setValue(12);
    EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
    // The order counts: the badge is refreshed before the restart is requested. With an unchanged
    // language the restart event is missing altogether, as the test of Save and Apply shows.
    EXPECT_EQ((QStringList{"badge", "restart"}), m_events);
    // Everything was on disk when the restart was offered, the last keys included.
    EXPECT_TRUE(m_configAtRestart.contains("Language=Chinese"));
    // The bytes were copied inside the restart seam, at the moment of the request. Reading the
    // file now would also pass if the save had finished after it.
    EXPECT_TRUE(m_configAtRestart.contains("SystemLogSaveTime=12"));
    EXPECT_EQ("Chinese", Model().m_strLanguage);
}

TEST_F(DialogTest, AConfigThatCannotBeWrittenIsReportedAndChangesNothing)
{
    UseConfig(FullConfig());
    CSystemConfig& dlg = Open();
    dlg.show();
    Ui().ckbAutoStart->setChecked(true);
    Ui().ckbEventDialog->setChecked(false);
    Ui().cmbReplayTime->setCurrentIndex(0);
    ASSERT_TRUE(QFile::remove(ConfigPath()));
    // A folder with the file's name makes opening it for writing fail whatever rights the test
    // runs with, which taking away write permission would not do for an administrator.
    ASSERT_TRUE(QDir().mkpath(ConfigPath()));
    // Both buttons are tried on the same dialog, since Save must not close it when nothing could
    // be stored. The second press also shows that the first failure left the dialog usable.
    for (QPushButton* b : {Ui().btnApple, Ui().btnSave}) {
        const QStringList shown = Click(b);
        // The message, and under it the reason.
        ASSERT_EQ(1, shown.size());
        EXPECT_EQ(TranslateText("Main.The settings could not be saved."), shown.first().section('\n', 0, 0));
        EXPECT_TRUE(shown.first().section('\n', 1).contains(ConfigPath())) << shown.first().toStdString();
        EXPECT_TRUE(HintLines().isEmpty());
        EXPECT_TRUE(dlg.isVisible());   // the edits are still there
        // The box was set to 1 minute, but the model keeps the 15 it was loaded with: it must not
        // run ahead of the file. The ticked autostart box leaves no entry either, so neither of
        // them is changed when the file cannot be written.
        EXPECT_EQ(15, Model().m_nReplayTime);
        EXPECT_TRUE(Model().m_bEventDialog);
        EXPECT_FALSE(QFileInfo::exists(EntryPath()));
        EXPECT_TRUE(m_events.isEmpty());
    }
}

TEST_F(DialogTest, AHandEditedConfigIsSavedAndKeptAsideOnce)
{
    // An editor's byte-order mark, a comment and a stray line: the dialog reads the file, and
    // its saves succeed as a single key's write does.
    UseConfig("\xEF\xBB\xBF# set up by hand\n" + FullConfig() + "stray words\n");
    CSystemConfig& dlg = Open();
    dlg.show();
    EXPECT_EQ(3, Ui().cmbReplayTime->currentIndex());   // 15 minutes, as the file says
    Ui().cmbReplayTime->setCurrentIndex(4);
    EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
    EXPECT_EQ(QStringList{TranslateText("Main.System config is saved successfully.")}, HintLines());
    EXPECT_EQ("30", ConfigValue("Basic/ReplayTime"));
    EXPECT_EQ(30, Model().m_nReplayTime);
    const QDir org(QFileInfo(ConfigPath()).absolutePath());
    // The first save has to drop the stray line to write a well-formed file, so the hand-made text
    // is kept next to it under a name beginning with Config.ini.bad-.
    EXPECT_EQ(1, org.entryList(QStringList() << "Config.ini.bad-*").size());
    EXPECT_FALSE(ReadConfigBytes().contains("stray"));

    CloseHints();
    Ui().cmbReplayTime->setCurrentIndex(5);
    EXPECT_TRUE(Click(Ui().btnSave).isEmpty());
    EXPECT_EQ("60", ConfigValue("Basic/ReplayTime"));
    EXPECT_EQ(1, org.entryList(QStringList() << "Config.ini.bad-*").size()) << "kept aside once";
    // The wider pattern also catches temporary files a save might leave behind. Two files may
    // remain, the live one and the copy; sorted, the shorter name Config.ini comes first.
    QStringList left = org.entryList(QStringList() << "Config.ini*", QDir::Files);
    left.sort();
    ASSERT_EQ(2, left.size()) << left.join(' ').toStdString();
    EXPECT_EQ("Config.ini", left.first());
}

TEST_F(DialogTest, TypedValuesWithAnyCharactersAreSavedWhole)
{
    // The default device password typed into the file by hand, then texts typed into the
    // dialog: each is shown and saved as it stands.
    UseConfig("[Device]\nUserName=op;night\nPassWord=ab;cd\nPort=8000\n");
    CSystemConfig& dlg = Open();
    dlg.show();
    EXPECT_EQ("op;night", Ui().lineUserName->text());
    EXPECT_EQ("ab;cd", Ui().linePassWord->text());
    EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
    EXPECT_EQ("op;night", ConfigValue("Device/UserName"));
    EXPECT_FALSE(ReadConfigBytes().contains("ab;cd")) << "the secret is stored enciphered";
    // A second settings object reads the file from disk, so the password has to survive being
    // enciphered and deciphered and cannot simply come from the running model.
    CClientSettings read;
    read.InitFolders(Model().m_strAppDir);
    read.LoadClientSettings();
    EXPECT_EQ("ab;cd", read.m_strDevPassword);
    CloseHints();

    // These characters have a meaning in INI files or in QSettings: a semicolon starts a comment,
    // a comma separates list items, quotes and backslashes belong to quoting and escaping, a
    // leading @ marks typed values, and blanks at either end are lost unless quoted. Each text has
    // to come back unchanged as user name and as password.
    for (const char* typed : {"ab;cd", " lead;", "trail# ", "x=y", "\"q\"", "a\"b", "a, b", "back\\slash", "@at"}) {
        SCOPED_TRACE(typed);
        Ui().lineUserName->setText(QString::fromUtf8(typed));
        Ui().linePassWord->setText(QString::fromUtf8(typed));
        EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
        CloseHints();
        CClientSettings r;
        r.InitFolders(Model().m_strAppDir);
        r.LoadClientSettings();
        EXPECT_EQ(QString::fromUtf8(typed), r.m_strDevUserName);
        EXPECT_EQ(QString::fromUtf8(typed), r.m_strDevPassword);
    }
}

TEST_F(DialogTest, ALineBreakIsRefusedNamingTheFieldItWasPastedInto)
{
    // Pasted into a field, a line break shows as a blank there; the message names the field as
    // the dialog labels it, in the dialog's language, and says what is wrong.
    struct Case
    {
        const char* language;
        const char* field;         // object name of the line edit
        int alarmType;             // for the sound file: the alarm type chosen beside it
        const char* shown;         // the line under "could not be saved"
    } cases[] = {
        {"English", "linePort", -1, "Port: a value cannot hold a line break (in the field it shows as a blank)."},
        {"English", "lineUserName", -1,
         "User name: a value cannot hold a line break (in the field it shows as a blank)."},
        {"English", "linePassWord", -1,
         "Password: a value cannot hold a line break (in the field it shows as a blank)."},
        {"English", "lineBackupRdPath", -1,
         "Timed/alarm recording folder: a value cannot hold a line break (in the field it shows as a blank)."},
        {"English", "linePicturePath", -1,
         "Picture folder: a value cannot hold a line break (in the field it shows as a blank)."},
        {"English", "lineSoundPath", 1,
         "Sound file (Motion detection): a value cannot hold a line break (in the field it shows as a blank)."},
        {"Chinese", "lineBackupRdPath", -1,
         "\xE5\xAE\x9A\xE6\x97\xB6/\xE6\x8A\xA5\xE8\xAD\xA6\xE5\xBD\x95\xE5\x83\x8F\xE8\xB7\xAF\xE5\xBE\x84"
         "\xEF\xBC\x9A\xE5\x80\xBC\xE4\xB8\xAD\xE4\xB8\x8D\xE8\x83\xBD\xE5\x90\xAB\xE6\x9C\x89\xE6\x8D\xA2\xE8\xA1\x8C"
         "\xEF\xBC\x88\xE6\x8D\xA2\xE8\xA1\x8C\xE5\x9C\xA8\xE8\xBE\x93\xE5\x85\xA5\xE6\xA1\x86\xE4\xB8\xAD\xE6\x98\xBE"
         "\xE7\xA4\xBA\xE4\xB8\xBA\xE7\xA9\xBA\xE6\xA0\xBC\xEF\xBC\x89\xE3\x80\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.field);
        QByteArray config = FullConfig();
        // FullConfig names English, so the first rows replace the text by itself and the last one
        // switches to Chinese.
        config.replace("Language=English", QByteArray("Language=") + c.language);
        UseConfig(config);
        ASSERT_TRUE(CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin")));
        // The language is chosen from the Config.ini just written and before the dialog is opened,
        // so that labels and message come in the language of the row.
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(ConfigPath()));
        const QByteArray before = ReadConfigBytes();
        CSystemConfig& dlg = Open();
        dlg.show();
        // The message for a sound file also names the alarm type, so the type has to be selected
        // before the paste for the text to read "Sound file (Motion detection)".
        if (c.alarmType >= 0) {
            const int item = Ui().cmbAlarmType->findData(c.alarmType);
            ASSERT_GE(item, 0);
            Ui().cmbAlarmType->setCurrentIndex(item);
        }
        auto* edit = dlg.findChild<QLineEdit*>(QLatin1String(c.field));
        ASSERT_NE(nullptr, edit);
        // Pasted at the end of what the field holds.
        QApplication::clipboard()->setText(QStringLiteral("/two\nlines"));
        edit->setFocus();
        // Moving to the end without marking clears any selection, so the paste is added to the
        // field's content and does not replace it.
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // Everything below rests on the line break really being in the field. If the widget
        // dropped it while pasting, the refusal could not be tested, so the test stops here.
        ASSERT_TRUE(edit->text().contains(QLatin1Char('\n'))) << edit->text().toStdString();
        for (QPushButton* b : {Ui().btnApple, Ui().btnSave}) {
            const QStringList shown = Click(b);
            ASSERT_EQ(1, shown.size());
            EXPECT_EQ(TranslateText("Main.The settings could not be saved."), shown.first().section('\n', 0, 0));
            // Everything after the first line break is compared, so the reason has to be one line
            // and must not carry the pasted text itself, whose own break would show up here.
            EXPECT_EQ(QString::fromUtf8(c.shown), shown.first().section('\n', 1)) << shown.first().toStdString();
            EXPECT_TRUE(dlg.isVisible());   // the field keeps what was typed, to be mended
            EXPECT_TRUE(edit->text().contains(QLatin1Char('\n')));
            EXPECT_EQ(before, ReadConfigBytes());
            EXPECT_TRUE(HintLines().isEmpty());
        }
        m_dlg.reset();
    }
}

// ---- Main window calls --------------------------------------------------------------------------

TEST_F(DialogTest, TheMainWindowsBadgeAndRestartFollowTheSave)
{
    UseConfig(FullConfig());
    // This drops the recorders installed by SetUp so that the save reaches a real main window. The
    // program path is replaced again right after, which keeps the test from depending on where its
    // own executable lies.
    ResetSystemConfigSeams();
    SystemConfigSeamsInUse().programPath = [this] { return m_programPath; };
    // The settings start the backup program with the main window; here its start fails quietly.
    CClient::GetInstance()->SetProgram(m_programPath + QStringLiteral(".no-backup-program"));
    // The sink swallows the text about the backup program that cannot be started; as a message box
    // it would mix with the ones this test counts.
    CClient::GetInstance()->SetMessageSink([](const QString&) {});
    FatherTabWidget wnd;
    CAlarmEventDialog badge;
    wnd.SetAlarmEventDialog(&badge);
    QStringList launched;
    // The launcher records the program and starts nothing, so answering the restart question with
    // OK does not launch a second process from the test.
    wnd.SetRestartLauncher([&launched](const QString& program) { launched << program; });
    badge.show();

    Open();
    // Unticking the event box and applying has to hide the main window's badge, and ticking it
    // again has to bring it back. The second save also changes the language, so one press covers
    // the badge and the restart question.
    Ui().ckbEventDialog->setChecked(false);
    EXPECT_TRUE(Click(Ui().btnApple).isEmpty());
    EXPECT_FALSE(badge.isVisible());
    Ui().ckbEventDialog->setChecked(true);
    Ui().cmbLanguage->setCurrentIndex(Ui().cmbLanguage->findData(QStringLiteral("Chinese")));
    const QStringList shown = Click(Ui().btnApple);
    EXPECT_TRUE(badge.isVisible());
    EXPECT_EQ(QStringList{TranslateText("Main.Are you restarting?")}, shown);
    EXPECT_EQ(1, launched.size());
    // The badge is declared after the window and is destroyed before it, so the window has to let
    // go of the pointer while both still exist.
    wnd.SetAlarmEventDialog(nullptr);
}

TEST_F(DialogTest, TheSettingsPressNeedsTheSystemConfigRight)
{
    UseConfig(FullConfig());
    // 0xFFFD is 0xFFFF without the bit of value 2, so each of the other low sixteen rights
    // together still does not open the dialog. Further down the value 2 alone is enough.
    EXPECT_EQ(QStringList{TranslateText("Main.You have no right to change the system config.")},
              RunAnsweringMessages([] { EXPECT_FALSE(RunSystemConfigForRights(0xFFFD)); }));

    QSize shownSize;
    bool modal = false;
    // RunSystemConfigForRights does not return until its modal dialog closes, so the work on that
    // dialog is queued beforehand and runs inside the dialog's event loop. Once the dialog is the
    // active modal widget, its size and modality are noted and Cancel ends the call; without that
    // press the test would hang.
    QTimer::singleShot(0, [&] {
        (void)PumpUntil([] { return qobject_cast<CSystemConfig*>(QApplication::activeModalWidget()) != nullptr; });
        if (auto* dlg = qobject_cast<CSystemConfig*>(QApplication::activeModalWidget())) {
            shownSize = dlg->size();
            modal = dlg->isModal();
            dlg->Form().btnCancel->click();
        }
    });
    EXPECT_TRUE(RunSystemConfigForRights(2));
    EXPECT_EQ(QSize(800, 600), shownSize);
    EXPECT_TRUE(modal);
}

// ---- Navigation ---------------------------------------------------------------------------------

TEST_F(DialogTest, NavigationScrollsToSectionsAndMarksTheOneInView)
{
    UseConfig(FullConfig());
    CSystemConfig& dlg = Open();
    dlg.show();
    // Until the layout has run, the scroll range is empty and the section positions mean nothing.
    ASSERT_TRUE(PumpUntil([&] { return Ui().scrollArea->verticalScrollBar()->maximum() > 0; }));
    // Let the layout settle: the section heights stay the same over several rounds of events.
    int stable = 0;
    int last = -1;
    ASSERT_TRUE(PumpUntil([&] {
        // The top of the last section depends on the heights of the six above it, so a late change
        // in any of them shows here. The counter falls back to 0 on a change, and 20 equal
        // readings in a row count as settled.
        const int now = dlg.SectionTop(6);
        stable = now == last ? stable + 1 : 0;
        last = now;
        return stable >= 20;
    }));
    QScrollBar* bar = Ui().scrollArea->verticalScrollBar();
    const QGroupBox* boxes[] = {Ui().grbBasic, Ui().grbAlarm, Ui().grbDeviceManager, Ui().grbSystemAndLanguage,
                                Ui().grbRecord, Ui().grbLogs};
    int top = 0;
    // A section starts where the heights of those before it add up, with no gaps between them:
    // section 2 begins at the height of grbBasic plus that of grbAlarm. The seventh is checked
    // after the loop, since its own height is not needed.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(top, dlg.SectionTop(k)) << k;
        top += boxes[k]->height();
    }
    EXPECT_EQ(top, dlg.SectionTop(6));
    EXPECT_EQ(0, dlg.MarkedSection());

    QPushButton* nav[] = {Ui().btnBasic, Ui().btnAlarm, Ui().btnDeviceManager, Ui().btnSystemAndLanguage,
                          Ui().btnRecord, Ui().btnLogs, Ui().btnBuckOrRe};
    // The order scrolls down, up, to the very end and back to the top, so both directions and both
    // ends of the range are covered.
    for (int k : {3, 1, 6, 0}) {
        SCOPED_TRACE(k);
        nav[k]->click();
        EXPECT_EQ(300, dlg.ScrollAnimation()->duration());
        // The click merely starts the 300 ms movement. Position and mark are read after it has
        // stopped, as in between they follow whichever section is passing.
        ASSERT_TRUE(PumpUntil([&] { return dlg.ScrollAnimation()->state() == QAbstractAnimation::Stopped; }));
        // The bar cannot go beyond its maximum, so a section near the end may never reach the top
        // of the view. In that case the target is the maximum and the mark belongs to the section
        // SectionForScroll finds there.
        const int target = std::min(dlg.SectionTop(k), bar->maximum());
        EXPECT_EQ(target, bar->value());
        // Where the page cannot scroll as far, the mark ends on the section in view.
        EXPECT_EQ(dlg.SectionForScroll(bar->value()), dlg.MarkedSection());
        if (dlg.SectionTop(k) <= bar->maximum())
            EXPECT_EQ(k, dlg.MarkedSection());
        const QString sheet = nav[dlg.MarkedSection()]->styleSheet();
        EXPECT_TRUE(sheet.contains("/TabImages/itemcheck.png);color:#ffffff;}")) << sheet.toStdString();
        EXPECT_FALSE(sheet.contains("itemuncheck"));
        // The neighbour stands for the buttons that are not marked; the remainder by 7 wraps from
        // the last one to the first.
        const QString other = nav[(dlg.MarkedSection() + 1) % 7]->styleSheet();
        EXPECT_TRUE(other.contains(Model().m_strSkinPath + "/TabImages/itemuncheck.png);color:#787878;}"));
    }
    // Scrolling by hand moves the mark too.
    bar->setValue(dlg.SectionTop(2) + 1);
    EXPECT_EQ(2, dlg.MarkedSection());
}

// ---- Backup and restore -------------------------------------------------------------------------

TEST_F(DialogTest, BackupThenRestoreBringsEveryWidgetBack)
{
    UseConfig(FullConfig());
    CSystemConfig& dlg = Open();
    dlg.show();
    // Unsaved edits go into the backup.
    Ui().cmbInit->setCurrentIndex(0);
    Ui().linePort->setText(QStringLiteral("5000"));
    Ui().lineIPCPassword->setText(QStringLiteral("ipc-pass"));
    Ui().cmbAlarmType->setCurrentIndex(Ui().cmbAlarmType->findData(4));
    Ui().lineSoundPath->setText(QStringLiteral("/snd/unsaved full.wav"));
    Ui().timeeditCheckTime->setTime(QTime(6, 7));
    Ui().rdbMP4->setChecked(true);
    Ui().spbAlarmLogSV->setValue(77);
    // A snapshot of the widgets, unsaved edits included, taken to compare with the state after the
    // restore. Config.ini is noted separately, because a backup must not write it.
    const SystemConfigValues backedUp = dlg.ValuesFromWidgets();
    const QByteArray configBefore = ReadConfigBytes();

    m_saveAnswer = Scratch("SystemConfig.ini");
    // The dialog starts on "SystemConfig.ini" in an existing folder of the user's data.
    QTemporaryDir data;
    // The variable is changed for this one press and put back before the first assertion that
    // could leave the test. qgetenv gives a null array for an unset variable and an empty one for
    // a variable set to nothing, so the old state can be restored exactly.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    Ui().btnBackup->click();
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
    ASSERT_EQ(m_saveAsked.size(), 3);
    EXPECT_EQ(TranslateText("Buckup"), m_saveAsked[0]);
    EXPECT_TRUE(m_saveAsked[1].startsWith(data.path())) << m_saveAsked[1].toStdString();
    EXPECT_TRUE(m_saveAsked[1].endsWith(QLatin1String("/SystemConfig.ini"))) << m_saveAsked[1].toStdString();
    EXPECT_EQ(TranslateText("XML Files (*.ini)"), m_saveAsked[2]);
    EXPECT_EQ(QStringList{TranslateText("Main.System config is buckup successfully.")}, HintLines());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(configBefore, ReadConfigBytes());
    EXPECT_EQ("/snd/unsaved full.wav", Model().m_strAlarmSound[4]);   // the sound table went to the model
    EXPECT_EQ(15, Model().m_nReplayTime);
    CloseHints();

    // Change everything again, then restore.
    Ui().cmbInit->setCurrentIndex(1);
    Ui().linePort->setText(QStringLiteral("1"));
    Ui().lineIPCPassword->setText(QString());
    // Alarm type 4 is still selected, so this overwrites the very path that went into the backup.
    Ui().lineSoundPath->setText(QStringLiteral("/snd/other.wav"));
    Ui().timeeditCheckTime->setTime(QTime(22, 0));
    Ui().rdbH264->setChecked(true);
    Ui().spbAlarmLogSV->setValue(1);
    // The backup holds this box unticked. The restore has to untick it before its save, and for
    // that reason no autostart entry may exist at the end.
    Ui().ckbAutoStart->setChecked(true);
    m_openAnswer = m_saveAnswer;
    EXPECT_TRUE(Click(Ui().btnRestore).isEmpty());
    EXPECT_EQ((QStringList{"Restore", QString(), "Config File(*.ini)"}), m_openAsked);
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(1u, Hints().size());
    EXPECT_EQ(nullptr, Hints().front()->parentWidget());
    EXPECT_EQ(QStringList{TranslateText("Main.System config is restore successfully.")}, HintLines());

    // Closing hides the dialog but does not delete it, as m_dlg owns it, so the widgets can still
    // be read.
    const SystemConfigValues restored = dlg.ValuesFromWidgets();
    EXPECT_EQ(backedUp.nInit, restored.nInit);
    EXPECT_EQ(backedUp.strPort, restored.strPort);
    EXPECT_EQ(backedUp.strIpcPassword, restored.strIpcPassword);
    EXPECT_EQ(backedUp.strSound[4], restored.strSound[4]);
    EXPECT_EQ(backedUp.strCheckTime, restored.strCheckTime);
    EXPECT_EQ(backedUp.nRecord, restored.nRecord);
    EXPECT_EQ(backedUp.nAlarmLogSaveTime, restored.nAlarmLogSaveTime);
    EXPECT_EQ(backedUp.bAutoPower, restored.bAutoPower);
    // The restore ended with a full save.
    EXPECT_EQ("06:07", ConfigValue("System/CheckTime"));
    EXPECT_EQ("5000", ConfigValue("Device/Port"));
    EXPECT_EQ("2", ConfigValue("Storage/Record"));
    EXPECT_FALSE(ReadConfigBytes().contains("ipc-pass"));
    EXPECT_FALSE(QFileInfo::exists(EntryPath()));
    // One refresh in total: the backup caused none, the save at the end of the restore caused this
    // one, and the unchanged language asked for no restart.
    EXPECT_EQ(QStringList{"badge"}, m_events);
}

TEST_F(DialogTest, RefusedBackupsAndRestoresChangeNothing)
{
    UseConfig(FullConfig());
    CSystemConfig& dlg = Open();
    dlg.show();
    const QByteArray configBefore = ReadConfigBytes();
    const SystemConfigValues shown = dlg.ValuesFromWidgets();
    {
        // An ordinary file called plain makes plain/b.ini impossible to create, because its parent
        // is not a folder. The block closes the file before the dialog uses the path.
        QFile plain(Scratch("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    // Backup: no file chosen, a place that cannot be written, the live Config.ini.
    for (const QString& answer : {QString(), Scratch("plain/b.ini"), ConfigPath()}) {
        m_saveAnswer = answer;
        Ui().btnBackup->click();
        EXPECT_EQ(QStringList{TranslateText("Main.System config is buckup failed.")}, HintLines())
            << answer.toStdString();
        CloseHints();
    }
    // Restore: no file chosen, Config.ini itself, a marker in another case.
    const QString otherCase = Scratch("case.ini");
    {
        QFile f(otherCase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The marker has to match SystemConfig letter by letter. The live Config.ini is turned
        // away as well; the text UseConfig wrote carries no such marker.
        f.write("[Mireo]\nConfigType=systemconfig\n[Basic]\nReplayTime=60\n");
    }
    for (const QString& answer : {QString(), ConfigPath(), otherCase}) {
        m_openAnswer = answer;
        // These refusals come as a hint, so the list of message boxes stays empty. The two files
        // further down do carry the marker and are refused for their content, which is told in a
        // message box.
        EXPECT_TRUE(Click(Ui().btnRestore).isEmpty());
        EXPECT_EQ(QStringList{TranslateText("Main.System config is restore failed.")}, HintLines())
            << answer.toStdString();
        EXPECT_TRUE(dlg.isVisible());
        CloseHints();
    }
    // Restore: damaged, or passwords under another key: a message, nothing changed.
    const QString relative = Scratch("relative.ini");
    {
        QFile f(relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Mireo]\nConfigType=SystemConfig\n[Storage]\nPicturePath=pic\n");
    }
    const QString foreign = Scratch("foreign.ini");
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Mireo]\nConfigType=SystemConfig\n[Device]\nPassWord=0011223344556677\n");
    }
    struct Case { QString file; const char* message; } cases[] = {
        {relative, "Main.The backup file is damaged or names a path that is not absolute."},
        {foreign, "Main.The passwords in the backup file were enciphered under another key."},
    };
    for (const Case& c : cases) {
        m_openAnswer = c.file;
        EXPECT_EQ(QStringList{TranslateText(QLatin1String(c.message))}, Click(Ui().btnRestore));
        EXPECT_TRUE(dlg.isVisible());
    }
    // One check for all attempts above: neither the failed backups nor the failed restores may
    // have touched the file, the widgets or the main window.
    EXPECT_EQ(configBefore, ReadConfigBytes());
    const SystemConfigValues after = dlg.ValuesFromWidgets();
    EXPECT_EQ(shown.nReplayMinutes, after.nReplayMinutes);
    EXPECT_EQ(shown.strPicturePath, after.strPicturePath);
    EXPECT_EQ(shown.strPassWord, after.strPassWord);
    EXPECT_TRUE(m_events.isEmpty());
}

TEST_F(DialogTest, ARestoreKeepsWhatAFileCannotSelect)
{
    UseConfig(FullConfig());
    CSystemConfig& dlg = Open();
    dlg.show();
    const QString file = Scratch("odd.ini");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file has the right marker, so the restore goes through although some values match
        // nothing in the dialog. Record=5 has no radio button and leaves the one from FullConfig
        // checked, while Picture=0 is valid and switches from BMP to JPEG.
        f.write("[Mireo]\nConfigType=SystemConfig\n[Storage]\nRecord=5\nPicture=0\n"
                "[System]\nCheckDate=9\nLanguage=Klingon\n");
    }
    m_openAnswer = file;
    EXPECT_TRUE(Click(Ui().btnRestore).isEmpty());
    EXPECT_TRUE(Ui().rdbAVi->isChecked());          // as the dialog showed it
    EXPECT_TRUE(Ui().rdbJPEG->isChecked());
    // CheckDate=9 has no row, and a restore then leaves the box without a selection and saves -1.
    // Loading the same number from Config.ini selects row 0. The unknown language, in contrast,
    // keeps the English already chosen.
    EXPECT_EQ(-1, Ui().cmbCheckTime->currentIndex());
    EXPECT_EQ("English", Ui().cmbLanguage->currentData().toString());
    EXPECT_EQ("1", ConfigValue("Storage/Record"));
    EXPECT_EQ("-1", ConfigValue("System/CheckDate"));
    EXPECT_EQ("", ConfigValue("Alarm/Alarm_Motion"));   // missing keys clear
}

} // namespace
