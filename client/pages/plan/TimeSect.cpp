/*
 * Moves one day's six record sections between m_periods and a form built in code. SetPeriods fills
 * the rows; slot_onBtnOk reads them back, checks them and passes them to NormalizePeriods before
 * the dialog is accepted. The weekday boxes are run by CDayBoxes, whose flags are copied into
 * m_copyTo after a day is set or a box is clicked. The constructor depends on its order: BuildForm
 * makes the boxes that CDayBoxes takes, and InitTexts needs CDayBoxes.
 */
#include "pages/plan/TimeSect.h"

#include "core/InitLanguage.h"
#include "core/ToolFunction.h"
#include "widgets/DayBoxes.h"
#include "widgets/Information.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

// Indexed by check box column: 0 Regular, 1 MD, 2 Alarm. SetPeriods and slot_onBtnOk both use it,
// and the labels in grid columns 5 to 7 follow the same order, so a change here must be made in
// all of them.
const int kTypeBits[3] = {kRecordRegular, kRecordMD, kRecordAlarm};

}  // namespace

CTimeSect::CTimeSect(QWidget* parent) : CTitleDialog(parent, true)
{
    BuildForm();
    SetTitle(Tr("RecordPlan.Record Plan Time"));
    QCheckBox* const days[CDayBoxes::kDays] = {m_ckSun, m_skMon, m_cktue, m_ckwed, m_cksurs, m_ckfr, m_cksat};
    m_days = new CDayBoxes(m_copyall_checkbox, days, this);
    m_dayGroup = m_days->Group();
    labRegular->setText(Tr("RecordPlan.Regular"));
    labMD->setText(Tr("RecordPlan.MD"));
    labAlarm->setText(Tr("RecordPlan.Alarm"));
    connect(btnOk, &QPushButton::clicked, this, &CTimeSect::slot_onBtnOk);
    connect(btnCancel, &QPushButton::clicked, this, &CTimeSect::slot_onBtnCancel);
    // clicked comes from the user and not from setChecked, so boxes set in code do not come back
    // into these slots.
    connect(m_copyall_checkbox, &QCheckBox::clicked, this, &CTimeSect::slot_CheckAll);
    connect(m_dayGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &CTimeSect::slot_buttonClicked);
    InitTexts();
}

CTimeSect::~CTimeSect() = default;

void CTimeSect::BuildForm()
{
    m_form = new QDialog;
    m_form->setObjectName(QStringLiteral("CTimeSect"));
    m_form->resize(514, 331);
    auto* outer = new QVBoxLayout(m_form);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(m_form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    outer->addWidget(centralWidget);

    auto* grid = new QGridLayout(centralWidget);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto label = [this](const char* name) {
        auto* l = new QLabel(centralWidget);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    m_lbStart = label("m_lbStart");
    m_lbStart->setFixedHeight(20);
    m_lbStop = label("m_lbStop");
    m_lbStop->setFixedHeight(20);
    labRegular = label("labRegular");
    labMD = label("labMD");
    labAlarm = label("labAlarm");
    grid->addWidget(m_lbStart, 0, 1);
    grid->addWidget(m_lbStop, 0, 3);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 4, 2, 1);
    grid->addWidget(labRegular, 0, 5);
    grid->addWidget(labMD, 0, 6);
    grid->addWidget(labAlarm, 0, 7);
    for (int i = 0; i < kRecordSlots; ++i) {
        CDayBoxes::BuildSectionRow(centralWidget, grid, i, &m_lbSect[i], &m_edbeg[i], &m_edend[i]);
        // Row 0 holds the headings, so section i sits in grid row i + 1. The second section's
        // Alarm box (i = 1, k = 2) is named ckb23 and goes to row 2, column 7.
        for (int k = 0; k < 3; ++k) {
            m_ckb[i][k] = new QCheckBox(centralWidget);
            m_ckb[i][k]->setObjectName(QStringLiteral("ckb%1%2").arg(i + 1).arg(k + 1));
            grid->addWidget(m_ckb[i][k], i + 1, 5 + k);
        }
    }

    QCheckBox* days[CDayBoxes::kDays] = {};
    groupBox = CDayBoxes::BuildGroupBox(centralWidget, &m_copyall_checkbox, days);
    m_ckSun = days[0];
    m_skMon = days[1];
    m_cktue = days[2];
    m_ckwed = days[3];
    m_cksurs = days[4];
    m_ckfr = days[5];
    m_cksat = days[6];
    // The six sections fill grid rows 1 to 6; a larger kRecordSlots would run into the fixed rows
    // 7 and 8 used here.
    grid->addWidget(groupBox, 7, 0, 1, 8);
    grid->addLayout(CDayBoxes::BuildButtonRow(centralWidget, &btnOk, &btnCancel), 8, 0, 1, 8);

    // The layout gives the parentless form its parent, which also drops its window flag: the
    // QDialog becomes an embedded child instead of a window of its own.
    m_contentLayout->addWidget(m_form);
}

void CTimeSect::InitTexts()
{
    m_lbStart->setText(Tr("RecordPlan.StartTime"));
    m_lbStop->setText(Tr("RecordPlan.StopTime"));
    const char* const sectKeys[kRecordSlots] = {"RecordPlan.Sect_1", "RecordPlan.Sect_2", "RecordPlan.Sect_3",
                                                "RecordPlan.Sect_4", "RecordPlan.Sect_5", "RecordPlan.Sect_6"};
    for (int i = 0; i < kRecordSlots; ++i)
        m_lbSect[i]->setText(Tr(sectKeys[i]));
    m_days->SetTexts(btnOk, btnCancel);
}

void CTimeSect::SetPeriods(const RecordDay& six)
{
    for (int i = 0; i < kRecordSlots; ++i) {
        // A time editor cannot hold hour 24, so 24:00:00 is shown as 23:59:59. On OK ToStoredEnd
        // turns such an end back into 24:00:00; a begin is stored as the editor gives it.
        RecordPeriod p = six[i];
        if (p.beginHour == 24)
            p.beginHour = 23, p.beginMinute = 59, p.beginSecond = 59;
        if (p.endHour == 24)
            p.endHour = 23, p.endMinute = 59, p.endSecond = 59;
        m_periods[i] = p;
        m_edbeg[i]->setTime(EndOfDayShownTime(p.beginHour, p.beginMinute, p.beginSecond));
        m_edend[i]->setTime(EndOfDayShownTime(p.endHour, p.endMinute, p.endSecond));
        for (int k = 0; k < 3; ++k)
            m_ckb[i][k]->setChecked((p.mask & kTypeBits[k]) != 0);
    }
}

void CTimeSect::SetDay(int day)
{
    m_days->SetDay(day);
    // The day is read back from the helper, so m_day follows what it reports rather than the
    // argument.
    m_day = m_days->Day();
    SyncCopyFlags();
}

void CTimeSect::EnableOtherDays(int day)
{
    m_days->EnableOtherDays(day);
}

void CTimeSect::SyncCopyFlags()
{
    for (int d = 0; d < 7; ++d)
        m_copyTo[d] = m_days->CopyTo(d);
}

void CTimeSect::ToStoredEnd(const QTime& typed, RecordPeriod* period)
{
    EndOfDayToStored(typed, &period->endHour, &period->endMinute, &period->endSecond);
}

void CTimeSect::slot_onBtnOk()
{
    bool valid = true;
    RecordDay typed = m_periods;
    for (int i = 0; i < kRecordSlots; ++i) {
        const QTime b = m_edbeg[i]->time();
        const QTime e = m_edend[i]->time();
        // Compared as typed, before 23:59 becomes 24:00. Equal times pass: 08:00 to 08:00 is
        // valid, 08:01 to 08:00 is not.
        if (b > e)
            valid = false;
        RecordPeriod& p = typed[i];
        p.beginHour = b.hour();
        p.beginMinute = b.minute();
        p.beginSecond = b.second();
        ToStoredEnd(e, &p);
        // The mask is rebuilt from the three boxes, so bits outside kTypeBits do not survive an
        // OK.
        p.mask = 0;
        for (int k = 0; k < 3; ++k)
            p.mask |= m_ckb[i][k]->isChecked() ? kTypeBits[k] : 0;
        // The first five are kept whatever the outcome; the sixth only with all valid.
        if (i < kRecordSlots - 1)
            m_periods[i] = p;
    }
    if (valid) {
        m_periods = typed;
        // NormalizePeriods works on typed in place. Its result reaches m_periods only when it
        // succeeds; otherwise m_periods keeps the sections as typed and the dialog stays open
        // after the message.
        if (NormalizePeriods(typed)) {
            m_periods = typed;
            accept();
            return;
        }
        CInformation box(nullptr);
        box.SetText(Tr("RecordPlan.The Period amount shall not be more than 6!"));
        box.exec();
        return;
    }
    CInformation box(nullptr);
    box.SetText(Tr("RecordPlan.The begin time should smaller than the end time"));
    box.exec();
}

void CTimeSect::slot_onBtnCancel()
{
    reject();
}

void CTimeSect::slot_CheckAll()
{
    m_days->CheckAll();
    SyncCopyFlags();
}

void CTimeSect::slot_buttonClicked(QAbstractButton* button)
{
    m_days->DayClicked(button);
    SyncCopyFlags();
}
