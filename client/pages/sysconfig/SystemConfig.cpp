/*
 * Builds the settings page, fills it from the settings model and carries the edits back into
 * Config.ini. Values travel as one SystemConfigValues: ShowValues puts it into the widgets and
 * ValuesFromWidgets reads it out again, so a new setting needs a line in both. Apply, Save and
 * Restore all end in SaveConfig, which takes its input from the widgets and touches the autostart
 * entry, the badge and the restart only after the write has succeeded. The sound paths are the
 * exception to the widget rule: m_strSoundFiles holds them for all alarm types, while one line
 * edit shows the path of the selected type. File dialogs, sound playing and the restart go through
 * SystemConfigSeamsInUse().
 */
#include "pages/sysconfig/SystemConfig.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/SaveProposal.h"
#include "pages/sysconfig/SystemConfigSeams.h"
#include "platform/os/Autostart.h"
#include "store/ConfigStore.h"
#include "widgets/HintDialog.h"
#include "widgets/Information.h"
#include "widgets/LineEdits.h"

namespace {

// The right "User.System Config" of the menu-right mask.
constexpr quint64 kSystemConfigRight = 2;

// Text key of each alarm type number (9 and 10 are not offered).
const char* const kAlarmTypeKeys[CClientSettings::kAlarmSoundCount] = {
    "Main.AlarmSensor", "Main.Motion", "Main.Shleter", "Main.Video lost", "Main.DiskFull",
    "Main.DiskError", "Main.Sound", "Main.Disconnect", "Main.Analyze", nullptr, nullptr,
    "Main.Face", "Main.Human", "Main.Car", "Main.Flame", "Main.Ebike", "Main.Helmet",
    "Main.Loiter", "Main.License"};

// The position in this list is the stored value: ShowValues selects item nInit and
// ValuesFromWidgets returns the current index. Reordering the entries would change the meaning of
// settings already saved.
const char* const kInitKeys[] = {"Main.New page", "Main.Preview", "Main.Resume last page"};
// The order must agree with ReplayIndexForMinutes and ReplayMinutesForIndex, which translate
// between the item index and the stored minutes.
const char* const kReplayKeys[] = {"Main.1Minutes", "Main.5Minutes", "Main.10Minutes",
                                   "Main.15Minutes", "Main.30Minutes", "Main.60Minutes"};
// The index is stored as nCheckDate, so 0 stands for every day, 1 for Monday and 7 for Sunday.
const char* const kCheckDayKeys[] = {"Main.Everyday", "Main.Monday", "Main.Tuesday", "Main.Wednesday",
                                     "Main.Thursday", "Main.Friday", "Main.SaturDay", "Main.SunDay"};

// Keys of messages of the dialog's own failures.
const char* const kTextKeySaveFailed = "Main.The settings could not be saved.";
const char* const kTextKeyAutostartFailed = "Main.Start with the OS could not be changed.";
const char* const kTextKeyBackupDamaged = "Main.The backup file is damaged or names a path that is not absolute.";
const char* const kTextKeyBackupForeign = "Main.The passwords in the backup file were enciphered under another key.";
const char* const kTextKeyNoRight = "Main.You have no right to change the system config.";
// SaveFailureDetail replaces %1 with the name of the refused field, so a translation has to keep
// the placeholder.
const char* const kTextKeyLineBreak = "Main.%1: a value cannot hold a line break.";

// Every item carries a 1 x 24 transparent picture so each drop-down row is 24 pixels high.
const QIcon& RowIcon()
{
    // Built on the first call rather than at program start, because a QPixmap needs a running GUI
    // application.
    static const QIcon icon = [] {
        QPixmap pix(1, 24);
        pix.fill(Qt::transparent);
        return QIcon(pix);
    }();
    return icon;
}

void AddItem(QComboBox* combo, const QString& text, const QVariant& data = QVariant())
{
    combo->addItem(RowIcon(), text, data);
    // The icon size has to match the picture, since the combo box otherwise uses the style's own
    // icon size. Setting it again for each item changes nothing.
    combo->setIconSize(QSize(1, 24));
}

QString Tr(const char* key)
{
    return TranslateText(QLatin1String(key));
}

} // namespace

// Item 0 is type 1, item 3 is type 8 and item 13 is type 0, so a list index must never be used as
// an alarm type. Types 9 and 10 are absent because they have no text key. The array length is
// fixed here and in the header, and both must change with the list.
const int CSystemConfig::kAlarmTypeOfItem[17] = {1, 2, 3, 8, 11, 12, 13, 6, 14, 15, 16, 17, 18, 0, 4, 5, 7};

// The order matters: setupUi creates the widgets, the Load methods fill lists and groups, and
// ShowValues then selects among them. The navigation, scroll and button signals are connected
// last, so filling the page does not trigger them.
CSystemConfig::CSystemConfig(QWidget* parent)
    : CTitleDialog(parent, true)
{
    m_pContext = CAppContext::GetInstance();
    const CClientSettings& model = m_pContext->m_Settings;

    // The form starts without a parent; adding it to the content layout embeds it in this dialog
    // instead of leaving it a window of its own.
    m_pForm = new QDialog(nullptr, Qt::WindowFlags());
    ui.setupUi(m_pForm);
    m_contentLayout->addWidget(m_pForm);

    SetTitle(TranslateText(QStringLiteral("Main.System Config")));
    // Needs both ui and m_pContext, because it styles the buttons with the skin path from the
    // settings model.
    SetNavButtonStyle(0);

    // The three arrays run in parallel: entry i is the title, the button and the group box of the
    // same section. SectionTop, btnclick and SetNavButtonStyle repeat this order, so a new or
    // moved section has to be changed there too.
    const char* const sectionKeys[kSectionCount] = {
        "Main.Basic Config", "Main.Alarm Setting", "Main.Device Manager", "Main.System And Language",
        "Main.Record store", "Main.Logs Config", "Main.Buckup/Restore"};
    QPushButton* nav[kSectionCount] = {ui.btnBasic, ui.btnAlarm, ui.btnDeviceManager, ui.btnSystemAndLanguage,
                                       ui.btnRecord, ui.btnLogs, ui.btnBuckOrRe};
    QGroupBox* boxes[kSectionCount] = {ui.grbBasic, ui.grbAlarm, ui.grbDeviceManager, ui.grbSystemAndLanguage,
                                       ui.grbRecord, ui.grbLogs, ui.grbBuckOrRe};
    for (int i = 0; i < kSectionCount; ++i) {
        nav[i]->setText(Tr(sectionKeys[i]));
        boxes[i]->setTitle(Tr(sectionKeys[i]));
    }
    ui.btnApple->setText(TranslateText(QStringLiteral("Main.Apple")));
    ui.btnSave->setText(TranslateText(QStringLiteral("Main.Save")));
    ui.btnCancel->setText(TranslateText(QStringLiteral("Main.Cancel")));
    ui.btnBackup->setText(TranslateText(QStringLiteral("Main.Backup")));
    ui.btnRestore->setText(TranslateText(QStringLiteral("Main.Restore")));

    // Taken once, so that LoadAlarm and ShowValues work from the same set of values.
    const SystemConfigValues values = SystemConfigRules::ShownAtOpening(model);
    LoadBasic();
    LoadAlarm(values);
    LoadDevice();
    LoadSystem();
    LoadRecord();
    LoadLogs();
    // Values after every list is filled and every radio button is in its group.
    ShowValues(values);
    // Called by hand because the signal is connected further down, and because setChecked emits
    // nothing when the state stays the same. Without it the time fields would not follow an
    // unticked box at opening.
    slo_ckbCheckTime_stateChanged(ui.ckbCheckTime->checkState());

    // Animates the scroll bar's value property, so the animated steps arrive at slo_valueChang in
    // the same way as scrolling by hand.
    m_pScrollAnimation = new QPropertyAnimation(ui.scrollArea->verticalScrollBar(), "value", this);
    connect(ui.scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &CSystemConfig::slo_valueChang);
    // All seven buttons share one slot, which finds the section through sender().
    for (QPushButton* b : nav)
        connect(b, &QPushButton::clicked, this, &CSystemConfig::btnclick);
    connect(ui.btnApple, &QPushButton::clicked, this, &CSystemConfig::btnApple_click);
    connect(ui.btnSave, &QPushButton::clicked, this, &CSystemConfig::btnSave_click);
    connect(ui.btnCancel, &QPushButton::clicked, this, &CSystemConfig::btnCancel_click);
    connect(ui.ckbCheckTime, &QCheckBox::stateChanged, this, &CSystemConfig::slo_ckbCheckTime_stateChanged);
    connect(ui.ckbAutoFill, &QCheckBox::stateChanged, this, &CSystemConfig::slo_ckbAutoFill_stateChanged);
    connect(ui.btnBackup, &QPushButton::clicked, this, &CSystemConfig::slot_btnBackupClick);
    connect(ui.btnRestore, &QPushButton::clicked, this, &CSystemConfig::slot_btnRestoreClick);
}

CSystemConfig::~CSystemConfig() = default;

// ---- Loading ----------------------------------------------------------------------------------

void CSystemConfig::LoadBasic()
{
    ui.labInit->setText(TranslateText(QStringLiteral("Main.Initial Page:")));
    for (const char* key : kInitKeys)
        AddItem(ui.cmbInit, Tr(key));
    ui.ckbAutoStart->setText(TranslateText(QStringLiteral("Main.Start With the OS")));
    ui.ckbAutoLogin->setText(TranslateText(QStringLiteral("Main.Auto Login")));
    ui.ckbRecordePlan->setText(TranslateText(QStringLiteral("Main.Start time record")));
    ui.ckbRecoveryPreview->setText(TranslateText(QStringLiteral("Main.Restor the preview")));
    ui.ckbFirstLoadInD->setText(TranslateText(QStringLiteral("Main.First Load in Display")));
    ui.ckbFirstLoadInD->setChecked(false);
    ui.labReplayTime->setText(TranslateText(QStringLiteral("Main.Instantly replay time:")));
    for (const char* key : kReplayKeys)
        AddItem(ui.cmbReplayTime, Tr(key));
}

void CSystemConfig::LoadAlarm(const SystemConfigValues& v)
{
    ui.ckbAlarmSound->setText(TranslateText(QStringLiteral("Main.Pop the alarm dialog")));
    ui.ckbEmap->setText(TranslateText(QStringLiteral("Main.Pop EmapDialog")));
    ui.ckbAcceptAll->setText(TranslateText(QStringLiteral("Main.Accept undeplyed alarm")));
    ui.ckbEventDialog->setText(TranslateText(QStringLiteral("Main.Show Floating Window")));
    ui.labAlarmType->setText(TranslateText(QStringLiteral("Main.Alarm Type:")));
    ui.labSoundPath->setText(TranslateText(QStringLiteral("Main.Wav File Path:")));
    // The alarm type goes into the item data, and SelectedAlarmType reads it back from there; the
    // visible text plays no part in the choice.
    for (int type : kAlarmTypeOfItem)
        AddItem(ui.cmbAlarmType, Tr(kAlarmTypeKeys[type]), type);
    ui.cmbAlarmType->setCurrentIndex(0);
    // At least 100 wide, and wide enough for its longest entry: the spacer beside it gives way.
    ui.cmbAlarmType->setMinimumWidth(qMax(100, ui.cmbAlarmType->sizeHint().width()));
    // The paths must be in place before the next line reads the one for the selected type, which
    // is type 1 at this point.
    for (int i = 0; i < CClientSettings::kAlarmSoundCount; ++i)
        m_strSoundFiles[i] = v.strSound[i];
    ui.lineSoundPath->setText(m_strSoundFiles[SelectedAlarmType()]);
    ui.lineSoundPath->browseMode = 1;
    // Connected after the list and the field are filled, so that the set-up itself does not run
    // the slots that copy between the field and m_strSoundFiles.
    connect(ui.cmbAlarmType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CSystemConfig::slot_currentIndexChanged);
    connect(ui.lineSoundPath, &QLineEdit::textChanged, this, &CSystemConfig::slot_textChange);
    connect(ui.btnSound, &QPushButton::clicked, this, &CSystemConfig::slot_btnSoundclick);
}

void CSystemConfig::LoadDevice()
{
    ui.ckbAutoFill->setText(TranslateText(QStringLiteral("Main.Auto fill Port,Username and Password")));
    ui.labPort->setText(TranslateText(QStringLiteral("Main.Port:")));
    ui.labUserName->setText(TranslateText(QStringLiteral("Main.Username:")));
    ui.labPassWord->setText(TranslateText(QStringLiteral("Main.Password:")));
    ui.labIPCPassword->setText(TranslateText(QStringLiteral("Main.IPCPassword:")));
    FillDeviceModelRow();
}

void CSystemConfig::FillDeviceModelRow()
{
    ui.labModel->setText(TranslateText(QStringLiteral("Device.Model")) + QLatin1Char(':'));
    CConfigStore* store = CConfigStore::GetInstance();
    SdkDescription info;
    // FirstSdkInfo starts the walk and NextSdkInfo continues it; a return value of 0 means that
    // info was filled, and anything else ends the loop. An empty store leaves the list empty.
    for (int r = store->FirstSdkInfo(info); r == 0; r = store->NextSdkInfo(info)) {
        // The length is capped at the size of the buffer, so a description that fills it without a
        // terminating zero is not read past its end.
        const QString text = QString::fromUtf8(info.Info, int(qstrnlen(info.Info, sizeof info.Info)));
        AddItem(ui.cmbModel, TranslateText(text), int(info.DevFac));
    }
    ui.labType->setText(TranslateText(QStringLiteral("Device.Type")) + QLatin1Char(':'));
    AddItem(ui.cmbType, QStringLiteral("DVR/NVR"));
    AddItem(ui.cmbType, TranslateText(QStringLiteral("Device.IPC")));
    ui.Devicewnd->hide();
}

void CSystemConfig::LoadSystem()
{
    ui.ckbCheckTime->setText(TranslateText(QStringLiteral("Main.Check Time Enable")));
    ui.labCheckTime->setText(TranslateText(QStringLiteral("Main.Time To Check:")));
    for (const char* key : kCheckDayKeys)
        AddItem(ui.cmbCheckTime, Tr(key));
    ui.btnCheckTime->setText(TranslateText(QStringLiteral("Main.Check Time")));
    ui.labLanguage->setText(TranslateText(QStringLiteral("Main.Language:")));
    ui.labhint->setText(TranslateText(QStringLiteral("Main.Active after ReStart")));
    // The text is translated but the data keeps the untranslated language name. ShowValues
    // searches by that data and ValuesFromWidgets returns it, so the stored setting does not
    // depend on the language in use.
    for (const LanguageEntry* lang : CInitLanguage::GetInstance()->GetLanguageList())
        AddItem(ui.cmbLanguage, TranslateText(lang->strLanguage), lang->strLanguage);
    ui.labMaxtype->setText(TranslateText(QStringLiteral("Main.Maximum Behaviour:")));
    ui.rdbFullScreen->setText(TranslateText(QStringLiteral("Main.Full Sereen")));
    ui.rdbMaxWindow->setText(TranslateText(QStringLiteral("Main.Mainum Window")));
    // The group makes the two buttons exclude each other wherever they sit in the form.
    m_pMaxTypeGroup = new QButtonGroup(this);
    m_pMaxTypeGroup->addButton(ui.rdbFullScreen);
    m_pMaxTypeGroup->addButton(ui.rdbMaxWindow);
}

void CSystemConfig::LoadRecord()
{
    ui.labPicturePath->setText(TranslateText(QStringLiteral("Main.Picture Path:")));
    ui.labHandleRdPath->setText(TranslateText(QStringLiteral("Main.Manual Recording Path:")));
    ui.labRemoteRdPath->setText(TranslateText(QStringLiteral("Main.Device Recording Path:")));
    ui.labBackupRdPath->setText(TranslateText(QStringLiteral("Main.Time/Alaem record Path:")));
    ui.linePicturePath->browseMode = 3;
    ui.lineHandleRdPath->browseMode = 4;
    ui.lineRemoteRdPath->browseMode = 5;
    ui.lineBackupRdPath->browseMode = 6;
    ui.labPicType->setText(TranslateText(QStringLiteral("Main.Snap Picture Type:")));
    ui.rdbJPEG->setText(QStringLiteral("JPEG"));
    ui.rdbBMP->setText(QStringLiteral("BMP"));
    ui.labRecordType->setText(TranslateText(QStringLiteral("Main.Save Record Type:")));
    ui.rdbH264->setText(QStringLiteral("H26X"));
    ui.rdbAVi->setText(QStringLiteral("AVI"));
    ui.rdbMP4->setText(QStringLiteral("MP4"));
    // Picture type and record type need a group each. Radio buttons under one parent otherwise
    // form a single exclusive set, in which choosing BMP would clear MP4.
    m_pPictureGroup = new QButtonGroup(this);
    m_pPictureGroup->addButton(ui.rdbJPEG);
    m_pPictureGroup->addButton(ui.rdbBMP);
    // The order within the group has no meaning. The stored numbers come from the explicit
    // branches in ShowValues and ValuesFromWidgets, where 0 is H26X, 1 is AVI and 2 is MP4.
    m_pRecordGroup = new QButtonGroup(this);
    m_pRecordGroup->addButton(ui.rdbAVi);
    m_pRecordGroup->addButton(ui.rdbMP4);
    m_pRecordGroup->addButton(ui.rdbH264);
    ui.labMinLimitSpace->setText(TranslateText(QStringLiteral("Main.Min Limit Space(GB):")));
    ui.labHandlePackInterval->setText(TranslateText(QStringLiteral("Main.Handle Pack Interval(Minute):")));
    ui.labTimePackInterval->setText(TranslateText(QStringLiteral("Main.Time Pack Interval(Minute):")));
    ui.ckbisCover->setText(TranslateText(QStringLiteral("Main.Covers Video File")));
}

void CSystemConfig::LoadLogs()
{
    ui.labAlarmLogSV->setText(TranslateText(QStringLiteral("Main.Alarm Logs Storage Time:")));
    ui.labSysLogSV->setText(TranslateText(QStringLiteral("Main.System Logs Storage Time:")));
}

// ---- Values and widgets -----------------------------------------------------------------------

void CSystemConfig::ShowValues(const SystemConfigValues& v)
{
    // An index outside the list selects nothing: with three entries, 2 selects the last one and 3
    // gives -1. ValuesFromWidgets then reports -1 as well, until the operator picks an entry.
    ui.cmbInit->setCurrentIndex(v.nInit >= 0 && v.nInit < ui.cmbInit->count() ? v.nInit : -1);
    ui.ckbAutoStart->setChecked(v.bAutoPower);
    ui.ckbAutoLogin->setChecked(v.bAutoLogin);
    ui.ckbRecordePlan->setChecked(v.bStartRecordPlan);
    ui.ckbRecoveryPreview->setChecked(v.bRecoverPreview);
    if (ui.cmbReplayTime->count() > 0)
        ui.cmbReplayTime->setCurrentIndex(SystemConfigRules::ReplayIndexForMinutes(v.nReplayMinutes));

    ui.ckbAlarmSound->setChecked(v.bPopDialog);
    ui.ckbEmap->setChecked(v.bPopEmap);
    ui.ckbAcceptAll->setChecked(v.bAcceptAll);
    ui.ckbEventDialog->setChecked(v.bEventDialog);
    // The array is replaced before the field is set. Once the signals are connected, setText runs
    // slot_textChange, which writes the text back under the selected type; with the array already
    // new, it stores the same path again.
    for (int i = 0; i < CClientSettings::kAlarmSoundCount; ++i)
        m_strSoundFiles[i] = v.strSound[i];
    if (ui.cmbAlarmType->count() > 0)
        ui.lineSoundPath->setText(m_strSoundFiles[SelectedAlarmType()]);

    ui.ckbAutoFill->setChecked(v.bAutoFill);
    ui.linePort->setText(v.strPort);
    ui.lineUserName->setText(v.strUserName);
    ui.linePassWord->setText(v.strPassWord);
    ui.lineIPCPassword->setText(v.strIpcPassword);

    ui.ckbCheckTime->setChecked(v.bIsCheck);
    if (ui.cmbCheckTime->count() > 0)
        ui.cmbCheckTime->setCurrentIndex(v.nCheckDate >= 0 && v.nCheckDate < ui.cmbCheckTime->count() ? v.nCheckDate : -1);
    // Text that does not parse, such as 25:00, gives an invalid time and leaves the editor as it
    // was. The next save then writes the time the editor shows.
    const QTime time = QTime::fromString(v.strCheckTime, QStringLiteral("hh:mm"));
    if (time.isValid())
        ui.timeeditCheckTime->setTime(time);
    // findData returns -1 for a language that is not in the list, and the current choice then
    // stays.
    const int nLanguage = ui.cmbLanguage->findData(v.strLanguage);
    if (nLanguage >= 0)
        ui.cmbLanguage->setCurrentIndex(nLanguage);
    if (v.bMaxType)
        ui.rdbFullScreen->setChecked(true);
    else
        ui.rdbMaxWindow->setChecked(true);

    ui.linePicturePath->setText(v.strPicturePath);
    ui.lineHandleRdPath->setText(v.strHandleRecordPath);
    ui.lineRemoteRdPath->setText(v.strRemoteRecordPath);
    ui.lineBackupRdPath->setText(v.strBackupRecordPath);
    // A number other than 0 or 1 leaves both buttons as they are. At opening that can mean that
    // neither is checked, which ValuesFromWidgets reads as -1. The record type below works the
    // same way with 0 to 2.
    if (v.nPicture == 0)
        ui.rdbJPEG->setChecked(true);
    else if (v.nPicture == 1)
        ui.rdbBMP->setChecked(true);
    if (v.nRecord == 0)
        ui.rdbH264->setChecked(true);
    else if (v.nRecord == 1)
        ui.rdbAVi->setChecked(true);
    else if (v.nRecord == 2)
        ui.rdbMP4->setChecked(true);
    // The box shows a figure converted from MiB, so the stored amount is kept beside it.
    // ValuesFromWidgets hands both to MinSpaceMiBForBox, and the two must therefore be set
    // together.
    m_nShownMinSpaceMiB = v.nMiniLimitSpace;
    ui.spbMinLimitSpace->setValue(SystemConfigRules::MinSpaceBoxForMiB(v.nMiniLimitSpace));
    ui.spbHandlePackInterval->setValue(v.nHandlePackInterval);
    ui.spbTimePackInterval->setValue(v.nTimePackInterval);
    ui.ckbisCover->setChecked(v.bIsCover);

    ui.spbAlarmLogSV->setValue(v.nAlarmLogSaveTime);
    ui.spbSysLogSV->setValue(v.nSystemLogSaveTime);
}

// Reads the page as it stands, edits not yet saved included. Disabled fields are read like the
// others, so switching off auto fill or the time check does not blank the values under it.
SystemConfigValues CSystemConfig::ValuesFromWidgets() const
{
    SystemConfigValues v;
    v.nInit = ui.cmbInit->currentIndex();
    v.bAutoPower = ui.ckbAutoStart->isChecked();
    v.bAutoLogin = ui.ckbAutoLogin->isChecked();
    v.bStartRecordPlan = ui.ckbRecordePlan->isChecked();
    v.bRecoverPreview = ui.ckbRecoveryPreview->isChecked();
    v.nReplayMinutes = SystemConfigRules::ReplayMinutesForIndex(ui.cmbReplayTime->currentIndex());
    v.bPopDialog = ui.ckbAlarmSound->isChecked();
    v.bPopEmap = ui.ckbEmap->isChecked();
    v.bAcceptAll = ui.ckbAcceptAll->isChecked();
    v.bEventDialog = ui.ckbEventDialog->isChecked();
    // Taken from the array because the line edit holds the path of one alarm type only;
    // slot_textChange has already stored what was typed.
    for (int i = 0; i < CClientSettings::kAlarmSoundCount; ++i)
        v.strSound[i] = m_strSoundFiles[i];
    v.bAutoFill = ui.ckbAutoFill->isChecked();
    v.strPort = ui.linePort->text();
    v.strUserName = ui.lineUserName->text();
    v.strPassWord = ui.linePassWord->text();
    v.strIpcPassword = ui.lineIPCPassword->text();
    v.bIsCheck = ui.ckbCheckTime->isChecked();
    v.nCheckDate = ui.cmbCheckTime->currentIndex();
    // Uses the same format as the parsing in ShowValues, so the text survives a round trip;
    // seconds are dropped.
    v.strCheckTime = ui.timeeditCheckTime->time().toString(QStringLiteral("hh:mm"));
    v.strLanguage = ui.cmbLanguage->currentData().toString();
    v.bMaxType = ui.rdbFullScreen->isChecked();
    v.strPicturePath = ui.linePicturePath->text();
    v.strHandleRecordPath = ui.lineHandleRdPath->text();
    v.strRemoteRecordPath = ui.lineRemoteRdPath->text();
    v.strBackupRecordPath = ui.lineBackupRdPath->text();
    // -1 stands for no button checked, the counterpart of a stored number that ShowValues could
    // not select.
    v.nPicture = ui.rdbJPEG->isChecked() ? 0 : (ui.rdbBMP->isChecked() ? 1 : -1);
    v.nRecord = ui.rdbH264->isChecked() ? 0 : (ui.rdbAVi->isChecked() ? 1 : (ui.rdbMP4->isChecked() ? 2 : -1));
    v.nMiniLimitSpace = SystemConfigRules::MinSpaceMiBForBox(m_nShownMinSpaceMiB, ui.spbMinLimitSpace->value());
    v.nHandlePackInterval = ui.spbHandlePackInterval->value();
    v.nTimePackInterval = ui.spbTimePackInterval->value();
    v.bIsCover = ui.ckbisCover->isChecked();
    v.nAlarmLogSaveTime = ui.spbAlarmLogSV->value();
    v.nSystemLogSaveTime = ui.spbSysLogSV->value();
    return v;
}

// ---- Navigation -------------------------------------------------------------------------------

int CSystemConfig::SectionTop(int k) const
{
    // Six boxes are enough for seven sections, because the height of the last one is not needed
    // for the top of another. For k = 2 the result is the height of the basic box plus that of the
    // alarm box; k = 0 gives 0. Gaps between boxes are not counted.
    const QGroupBox* boxes[6] = {ui.grbBasic, ui.grbAlarm, ui.grbDeviceManager, ui.grbSystemAndLanguage,
                                 ui.grbRecord, ui.grbLogs};
    int top = 0;
    for (int i = 0; i < k && i < 6; ++i)
        top += boxes[i]->height();
    return top;
}

int CSystemConfig::SectionForScroll(int value) const
{
    // Finds the first section whose successor starts below the scroll position. With heights of
    // 200 and 300, the value 250 is not below 200 but is below 500, so section 1 is returned. A
    // value of exactly 200 already belongs to section 1, and positions past the last computed top
    // fall to the last section.
    for (int k = 0; k < kSectionCount - 1; ++k) {
        if (value < SectionTop(k + 1))
            return k;
    }
    return kSectionCount - 1;
}

void CSystemConfig::slo_valueChang(int value)
{
    SetNavButtonStyle(SectionForScroll(value));
}

void CSystemConfig::btnclick()
{
    QPushButton* nav[kSectionCount] = {ui.btnBasic, ui.btnAlarm, ui.btnDeviceManager, ui.btnSystemAndLanguage,
                                       ui.btnRecord, ui.btnLogs, ui.btnBuckOrRe};
    for (int k = 0; k < kSectionCount; ++k) {
        // sender() is set only while a signal is being delivered, so a direct call of this slot
        // matches no button and does nothing.
        if (sender() == nav[k]) {
            ScrollToSection(SectionTop(k));
            // Marks the button at once, also when the page is already in place and the scroll bar
            // reports no change. While the animation runs, slo_valueChang marks the sections it
            // passes.
            SetNavButtonStyle(k);
            return;
        }
    }
}

void CSystemConfig::ScrollToSection(int y)
{
    // Restarting while it runs starts again from where the page is now.
    m_pScrollAnimation->stop();
    m_pScrollAnimation->setDuration(300);
    m_pScrollAnimation->setStartValue(ui.scrollArea->verticalScrollBar()->value());
    // A target beyond the end of the page is harmless, since the scroll bar limits its value to
    // its maximum.
    m_pScrollAnimation->setEndValue(y);
    m_pScrollAnimation->start();
}

// Resets all buttons before marking one, so at most one carries the marked style. It runs for each
// scroll step, and the skin path and colour are read from the model each time.
void CSystemConfig::SetNavButtonStyle(int index)
{
    const CClientSettings& s = m_pContext->m_Settings;
    const QString skin = s.m_strSkinPath;
    const QString colour = s.m_nStyle == 1 ? QStringLiteral("b1b1b1") : QStringLiteral("787878");
    const QString plain = QStringLiteral("QPushButton{border-image: url(") + skin
        + QStringLiteral("/TabImages/itemuncheck.png);color:#") + colour
        + QStringLiteral(";}QPushButton:hover{border-image: url(") + skin
        + QStringLiteral("/TabImages/itemcheck.png);color:#FFFFFF;}");
    // No hover rule is needed here, because the marked look uses the same picture and text colour
    // as the hover state of the plain style.
    const QString marked = QStringLiteral("QPushButton{border-image: url(") + skin
        + QStringLiteral("/TabImages/itemcheck.png);color:#ffffff;}");
    QPushButton* nav[kSectionCount] = {ui.btnBasic, ui.btnAlarm, ui.btnDeviceManager, ui.btnSystemAndLanguage,
                                       ui.btnRecord, ui.btnLogs, ui.btnBuckOrRe};
    for (QPushButton* b : nav)
        b->setStyleSheet(plain);
    // An index out of range leaves the buttons unmarked and m_nMarked at its former value.
    if (index >= 0 && index < kSectionCount) {
        nav[index]->setStyleSheet(marked);
        m_nMarked = index;
    }
}

// ---- Alarm sound files ------------------------------------------------------------------------

int CSystemConfig::SelectedAlarmType() const
{
    // The data is invalid when nothing is selected. Type 1, the first entry of the list, then
    // stands in, as it does for a number outside the array, so callers can index m_strSoundFiles
    // with the result unchecked.
    const QVariant data = ui.cmbAlarmType->currentData();
    const int type = data.isValid() ? data.toInt() : 1;
    return type >= 0 && type < CClientSettings::kAlarmSoundCount ? type : 1;
}

// The combo box has already changed when this runs. The setText call triggers slot_textChange,
// which therefore stores the text under the new type and leaves the path of the previous one
// alone.
void CSystemConfig::slot_currentIndexChanged(int)
{
    ui.lineSoundPath->setText(m_strSoundFiles[SelectedAlarmType()]);
}

// Stores each change as it is typed, so switching to another alarm type loses no edit. The
// settings model is not touched here.
void CSystemConfig::slot_textChange(const QString& text)
{
    m_strSoundFiles[SelectedAlarmType()] = text;
}

void CSystemConfig::slot_btnSoundclick()
{
    // Plays the path shown in the field, so a file can be tried before it is saved.
    SystemConfigSeamsInUse().playSound(ui.lineSoundPath->text());
}

// ---- Enabling ---------------------------------------------------------------------------------

void CSystemConfig::slo_ckbCheckTime_stateChanged(int)
{
    // The widgets are only greyed out; the day and time keep their values and are still saved.
    const bool on = ui.ckbCheckTime->isChecked();
    ui.labCheckTime->setEnabled(on);
    ui.cmbCheckTime->setEnabled(on);
    ui.timeeditCheckTime->setEnabled(on);
}

void CSystemConfig::slo_ckbAutoFill_stateChanged(int)
{
    const bool on = ui.ckbAutoFill->isChecked();
    // The element type is spelled out because the list mixes labels and line edits, from which no
    // common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{ui.labPort, ui.labUserName, ui.labPassWord, ui.linePort,
                                                      ui.lineUserName, ui.linePassWord, ui.lineIPCPassword})
        w->setEnabled(on);
}

// ---- Saving -----------------------------------------------------------------------------------

bool CSystemConfig::SetAutoStart()
{
    const QString program = SystemConfigSeamsInUse().programPath();
    // The state comes from the check box, not from the model, so the box must show the wanted
    // value before this is called.
    return SetAutostart(QLatin1String(kAutostartName), program, ui.ckbAutoStart->isChecked());
}

// The order of the steps carries the promise given in the header: the settings are written first,
// and a failure returns before the autostart entry, the badge or a restart is reached. The callers
// treat AutostartFailed like a success, since the settings are stored by then and the message has
// already been shown here.
CSystemConfig::SaveResult CSystemConfig::SaveConfig()
{
    bool bLanguageChanged = false;
    m_strSaveWhy.clear();
    // Fills m_strSaveWhy and m_saveRefusal for SaveFailureDetail, which the callers ask for after
    // WriteFailed.
    if (!SystemConfigRules::SaveToConfig(m_pContext->m_Settings, ValuesFromWidgets(), &bLanguageChanged, &m_strSaveWhy,
                                         &m_saveRefusal))
        return SaveResult::WriteFailed;
    const bool bAutostartOk = SetAutoStart();
    if (!bAutostartOk)
        ShowMessage(QLatin1String(kTextKeyAutostartFailed));
    SystemConfigSeamsInUse().refreshAlarmBadge();
    // Comes last, so that the settings, the entry and the badge are dealt with before the
    // application is asked to restart.
    if (bLanguageChanged)
        SystemConfigSeamsInUse().restartApplication();
    return bAutostartOk ? SaveResult::Saved : SaveResult::AutostartFailed;
}

void CSystemConfig::btnApple_click()
{
    if (SaveConfig() == SaveResult::WriteFailed) {
        ShowMessage(QLatin1String(kTextKeySaveFailed), SaveFailureDetail());
        return;
    }
    // The hint belongs to the dialog, which stays open after Apply.
    ShowHintLine(QStringLiteral("Main.System config is saved successfully."), true);
}

void CSystemConfig::btnSave_click()
{
    if (SaveConfig() == SaveResult::WriteFailed) {
        // The dialog stays open so that the edits are not lost.
        ShowMessage(QLatin1String(kTextKeySaveFailed), SaveFailureDetail());
        return;
    }
    // Without a parent, because the dialog closes on the next line and a child window would go
    // with it.
    ShowHintLine(QStringLiteral("Main.System config is saved successfully."), false);
    close();
}

void CSystemConfig::btnCancel_click()
{
    close();
}

// ---- Backup and restore -----------------------------------------------------------------------

void CSystemConfig::slot_btnBackupClick()
{
    const QString path = SystemConfigSeamsInUse().saveFile(this, TranslateText(QStringLiteral("Buckup")),
                                                           SaveProposal(QStringLiteral("SystemConfig"), QStringLiteral("ini")),
                                                           TranslateText(QStringLiteral("XML Files (*.ini)")));
    // The backup takes what the page shows, so edits that were not applied are part of it.
    const SystemConfigValues values = ValuesFromWidgets();
    // An empty path from the file dialog is tested first, so WriteBackup is not called with it; it
    // ends in the same hint as a failed write.
    if (path.isEmpty()
        || !SystemConfigRules::WriteBackup(path, m_pContext->m_Settings.ConfigFilePath(), values)) {
        ShowHintLine(QStringLiteral("Main.System config is buckup failed."), true);
        return;
    }
    // Only the sound paths pass into the running model here; the other edits wait for SaveConfig.
    for (int i = 0; i < CClientSettings::kAlarmSoundCount; ++i)
        m_pContext->m_Settings.m_strAlarmSound[i] = m_strSoundFiles[i];
    ShowHintLine(QStringLiteral("Main.System config is buckup successfully."), true);
}

void CSystemConfig::slot_btnRestoreClick()
{
    const QString path = SystemConfigSeamsInUse().openFile(this, QStringLiteral("Restore"), QString(),
                                                           QStringLiteral("Config File(*.ini)"));
    SystemConfigValues values;
    // The values on the page are handed in together with the path, and the result goes into a
    // separate object. Each outcome other than Ok returns from the switch, so the widgets keep
    // their contents.
    const SystemConfigRules::BackupReadResult r = SystemConfigRules::ReadBackup(path, ValuesFromWidgets(), values);
    switch (r) {
    case SystemConfigRules::BackupReadResult::Ok:
        break;
    case SystemConfigRules::BackupReadResult::Damaged:
        ShowMessage(QLatin1String(kTextKeyBackupDamaged));
        return;
    case SystemConfigRules::BackupReadResult::ForeignSecret:
        ShowMessage(QLatin1String(kTextKeyBackupForeign));
        return;
    case SystemConfigRules::BackupReadResult::NoMarker:
        ShowHintLine(QStringLiteral("Main.System config is restore failed."), true);
        return;
    }
    // Must come before SaveConfig, which reads the widgets and not the restored object. If the
    // write then fails, the restored values stay on the page and can be saved again.
    ShowValues(values);
    if (SaveConfig() == SaveResult::WriteFailed) {
        ShowMessage(QLatin1String(kTextKeySaveFailed), SaveFailureDetail());
        return;
    }
    // Without a parent for the same reason as in btnSave_click: the dialog closes next.
    ShowHintLine(QStringLiteral("Main.System config is restore successfully."), false);
    close();
}

// The key is translated here, whereas the detail is appended as it is and must already be readable
// text. The call returns when the operator closes the box.
void CSystemConfig::ShowMessage(const QString& strKey, const QString& strDetail)
{
    CInformation box(this);
    // The reason (a full disk, a folder that cannot be written) goes under the message.
    box.SetText(strDetail.isEmpty() ? TranslateText(strKey) : TranslateText(strKey) + QLatin1Char('\n') + strDetail);
    box.exec();
}

QString CSystemConfig::SaveFailureDetail() const
{
    // Only a refusal that names a key and is due to a line break gets the field message; other
    // failures show the reason reported by the write.
    if (m_saveRefusal.strKey.isEmpty() || !m_saveRefusal.bLineBreak)
        return m_strSaveWhy;
    return TranslateText(QLatin1String(kTextKeyLineBreak)).arg(FieldName(m_saveRefusal.strKey));
}

QString CSystemConfig::FieldName(const QString& strKey) const
{
    // The label beside the field, without its colon.
    auto label = [](const QLabel* l) {
        // Cuts colons from the end, the full-width one (U+FF1A) of East Asian text included, and
        // trims again for a space before the colon: "Port :" becomes "Port". Translations may
        // therefore punctuate the labels as they like.
        QString text = l->text().trimmed();
        while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
            text.chop(1);
        return text.trimmed();
    };
    // Pairs keys in section/name form with the labels beside their fields. The text is read from
    // the label at the time of the call, so the message uses the words the operator sees. A new
    // text setting needs a row here, or its bare key is shown.
    const struct { const char* key; const QLabel* label; } fields[] = {
        {"Device/Port", ui.labPort},
        {"Device/UserName", ui.labUserName},
        {"Device/PassWord", ui.labPassWord},
        {"Device/IPCPassword", ui.labIPCPassword},
        {"System/CheckTime", ui.labCheckTime},
        {"Storage/PicturePath", ui.labPicturePath},
        {"Storage/HandleRecordPath", ui.labHandleRdPath},
        {"Storage/RemoteRecordPath", ui.labRemoteRdPath},
        {"Storage/BackupRecordPath", ui.labBackupRdPath},
    };
    for (const auto& f : fields) {
        if (strKey == QLatin1String(f.key))
            return label(f.label);
    }
    // A sound file: the one field shows the file of the alarm type chosen beside it.
    for (int i = 0; i < CClientSettings::kAlarmSoundCount; ++i) {
        const QString strSound = CClientSettings::AlarmSoundKey(i);
        // Types without a key or a text are skipped, which also keeps the null entries 9 and 10
        // away from Tr. The result is the label of the path field followed by the alarm type in
        // brackets.
        if (!strSound.isEmpty() && kAlarmTypeKeys[i] && strKey == QStringLiteral("Alarm/") + strSound)
            return QStringLiteral("%1 (%2)").arg(label(ui.labSoundPath), Tr(kAlarmTypeKeys[i]));
    }
    return strKey;
}

void CSystemConfig::ShowHintLine(const QString& strKey, bool bOwn)
{
    // With a parent, the hint is destroyed together with the dialog; without one, it can outlast
    // it.
    auto* hint = new CHintDialog(bOwn ? this : nullptr);
    hint->AddHint(TranslateText(strKey), 0);
    hint->ShowHint();
}

// ---- The settings press -----------------------------------------------------------------------

bool RunSystemConfigForRights(quint64 nMenuRight)
{
    // Tests one bit and ignores the others: a mask of 6 (binary 110) contains 2 and passes,
    // whereas 5 (binary 101) does not.
    if (!(nMenuRight & kSystemConfigRight)) {
        CInformation box;
        box.SetText(TranslateText(QLatin1String(kTextKeyNoRight)));
        box.exec();
        return false;
    }
    // Created anew for each call, so the page starts from the current model and cancelled edits
    // vanish with the object.
    CSystemConfig dlg(nullptr);
    dlg.resize(800, 600);
    dlg.setModal(true);
    dlg.exec();
    // True means that the dialog was shown, whether it was saved or cancelled; the result of exec
    // is not passed on.
    return true;
}

bool RunSystemConfigForLoggedInUser()
{
    // The rights are read at the moment of the call, so a change of user takes effect at the next
    // press.
    return RunSystemConfigForRights(CAppContext::GetInstance()->m_Rights.m_nMenuRight);
}
