#pragma once
// The system settings dialog: the settings of Config.ini an operator may change, in seven
// sections on one scrolling page with a navigation column; Apply and Save write Config.ini
// and the settings model together, set start with the system, refresh the alarm badge and
// offer a restart after a language change; the last section backs the settings up into a
// file of the operator's and restores them from one.

#include "widgets/TitleDialog.h"

#include <QString>
#include <QtGlobal>

#include "core/ClientSettings.h"
#include "pages/sysconfig/SystemConfigForm.h"
#include "pages/sysconfig/SystemConfigValues.h"

class CAppContext;
class QButtonGroup;
class QDialog;
class QPropertyAnimation;

class CSystemConfig : public CTitleDialog
{
    Q_OBJECT
public:
    static constexpr int kSectionCount = 7;
    // Name of the start-with-the-system entry.
    static constexpr const char* kAutostartName = "MireoClient";

    explicit CSystemConfig(QWidget* parent = nullptr);
    ~CSystemConfig() override;

    enum class SaveResult { Saved, AutostartFailed, WriteFailed };
    // Writes every setting; on WriteFailed nothing else changed (model, entry, badge).
    SaveResult SaveConfig();
    // Sets or removes the start-with-the-system entry after the box; false when that failed.
    bool SetAutoStart();
    void ScrollToSection(int y);
    void SetNavButtonStyle(int index);

    // Top of section k on the page (the heights of the sections above it).
    int SectionTop(int k) const;
    // The section marked for a scroll position.
    int SectionForScroll(int value) const;

    // The values the widgets show, and showing values (what a value cannot select is left).
    SystemConfigValues ValuesFromWidgets() const;
    void ShowValues(const SystemConfigValues& values);

    CSystemConfigClass& Form() { return ui; }
    QPropertyAnimation* ScrollAnimation() const { return m_pScrollAnimation; }
    int MarkedSection() const { return m_nMarked; }
    const QString& SoundFile(int nType) const { return m_strSoundFiles[nType]; }

    // The alarm type number of each item of the alarm type list, in list order.
    static const int kAlarmTypeOfItem[17];

public slots:
    void slo_valueChang(int value);
    void btnclick();
    void btnApple_click();
    void btnSave_click();
    void btnCancel_click();
    void slo_ckbCheckTime_stateChanged(int);
    void slo_ckbAutoFill_stateChanged(int);
    void slot_currentIndexChanged(int);
    void slot_textChange(const QString& text);
    void slot_btnSoundclick();
    void slot_btnBackupClick();
    void slot_btnRestoreClick();

private:
    void LoadBasic();
    void LoadAlarm(const SystemConfigValues& v);
    void LoadDevice();
    void LoadSystem();
    void LoadRecord();
    void LoadLogs();
    void FillDeviceModelRow();
    int SelectedAlarmType() const;
    // Shows a failure in a message box.
    void ShowMessage(const QString& strKey, const QString& strDetail = QString());
    // What goes under "could not be saved": the field that holds a line break, as the dialog
    // names it, or the reason of the write.
    QString SaveFailureDetail() const;
    // The dialog's name of the field a Config.ini key is typed into (the key itself for others).
    QString FieldName(const QString& strKey) const;
    // A fading hint with one line; with the dialog as parent when bOwn.
    void ShowHintLine(const QString& strKey, bool bOwn);

    CSystemConfigClass ui;
    QDialog* m_pForm = nullptr;
    CAppContext* m_pContext = nullptr;
    QString m_strSaveWhy;   // why the last save of Config.ini failed
    CClientSettings::Refusal m_saveRefusal;   // the value it refused, if one
    QString m_strSoundFiles[CClientSettings::kAlarmSoundCount];
    QPropertyAnimation* m_pScrollAnimation = nullptr;
    QButtonGroup* m_pMaxTypeGroup = nullptr;
    QButtonGroup* m_pPictureGroup = nullptr;
    QButtonGroup* m_pRecordGroup = nullptr;
    int m_nMarked = 0;
    int m_nShownMinSpaceMiB = 0;   // the stored minimum free space the box was filled from
};

// The settings press of the main window: runs the dialog (no parent, 800 x 600, modal) for a
// user whose menu rights hold the system configuration bit, and otherwise shows a message.
// Returns whether the dialog ran.
bool RunSystemConfigForRights(quint64 nMenuRight);
// The same for the logged-in user.
bool RunSystemConfigForLoggedInUser();
