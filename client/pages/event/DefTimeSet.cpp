/*
 * Edits one day's arming periods in time editors and, on OK, leaves the checked and merged result
 * in m_periods. SetPeriods and SetDay fill the dialog before it is run; slot_onBtnOk then reads
 * the editors, refuses a begin after its end and otherwise accepts. The weekday boxes are run by a
 * CDayBoxes helper, to which the day methods and day slots forward, and a caller asks CopyTo which
 * days should receive the periods. Cancelling leaves m_periods as SetPeriods set it.
 */
#include "pages/event/DefTimeSet.h"
#include "core/ToolFunction.h"

#include "core/InitLanguage.h"
#include "pages/event/ArmingDay.h"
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

const char* const kSectionKeys[kSectionsPerDay] = {"RecordPlan.Sect_1", "RecordPlan.Sect_2", "RecordPlan.Sect_3",
                                                 "RecordPlan.Sect_4", "RecordPlan.Sect_5", "RecordPlan.Sect_6"};

}  // namespace

CDefTimeSet::CDefTimeSet(QWidget* parent) : CTitleDialog(parent, true)
{
    BuildForm();
    SetTitle(Tr("EventCfg.Defence Time"));
    // Sunday comes first, in the order in which BuildForm took the boxes from BuildGroupBox, so
    // day 0 is Sunday here and in the week plan. The helper needs the boxes and is therefore
    // created after BuildForm.
    QCheckBox* const days[CDayBoxes::kDays] = {m_ckSun, m_skMon, m_cktue, m_ckwed, m_cksurs, m_ckfr, m_cksat};
    m_days = new CDayBoxes(m_copyall_checkbox, days, this);
    m_dayGroup = m_days->Group();
    connect(btnOk, &QPushButton::clicked, this, &CDefTimeSet::slot_onBtnOk);
    connect(btnCancel, &QPushButton::clicked, this, &CDefTimeSet::slot_onBtnCancel);
    connect(m_copyall_checkbox, &QCheckBox::clicked, this, &CDefTimeSet::slot_CheckAll);
    connect(m_dayGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &CDefTimeSet::slot_buttonClicked);
    // Last, because InitTexts also sets texts through m_days.
    InitTexts();
}

CDefTimeSet::~CDefTimeSet() = default;

void CDefTimeSet::BuildForm()
{
    m_form = new QDialog;
    m_form->setObjectName(QStringLiteral("CDefTimeSet"));
    m_form->resize(314, 330);
    auto* outer = new QVBoxLayout(m_form);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(m_form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    outer->addWidget(centralWidget);

    auto* grid = new QGridLayout(centralWidget);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_lbStart = new QLabel(centralWidget);
    m_lbStart->setObjectName(QStringLiteral("m_lbStart"));
    m_lbStart->setFixedHeight(20);
    m_lbStop = new QLabel(centralWidget);
    m_lbStop->setObjectName(QStringLiteral("m_lbStop"));
    m_lbStop->setFixedHeight(20);
    grid->addWidget(m_lbStart, 0, 1);
    grid->addWidget(m_lbStop, 0, 3);
    for (int i = 0; i < kSectionsPerDay; ++i) {
        CDayBoxes::BuildSectionRow(centralWidget, grid, i, &m_lbSect[i], &m_edbeg[i], &m_edend[i]);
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
    grid->addWidget(groupBox, 7, 0, 1, 5);
    grid->addLayout(CDayBoxes::BuildButtonRow(centralWidget, &btnOk, &btnCancel), 8, 0, 1, 5);

    // The form has no parent until here; the layout takes it in as a child, so the QDialog shows
    // as a panel inside this dialog.
    m_contentLayout->addWidget(m_form);
}

void CDefTimeSet::InitTexts()
{
    m_lbStart->setText(Tr("RecordPlan.StartTime"));
    m_lbStop->setText(Tr("RecordPlan.StopTime"));
    for (int i = 0; i < kSectionsPerDay; ++i)
        m_lbSect[i]->setText(Tr(kSectionKeys[i]));
    m_days->SetTexts(btnOk, btnCancel);
}

void CDefTimeSet::SetPeriods(const ArmingSection* six)
{
    if (!six)
        return;
    for (int i = 0; i < kSectionsPerDay; ++i) {
        ArmingSection p = six[i];
        // QTime has no hour 24, so a stored 24:00:00 becomes 23:59:59 in the dialog's own copy and
        // in what the editor is given; slot_onBtnOk converts an end back through EndOfDayToStored.
        if (p.BeginHour == 24)
            p.BeginHour = 23, p.BeginMin = 59, p.BeginSec = 59;
        if (p.EndHour == 24)
            p.EndHour = 23, p.EndMin = 59, p.EndSec = 59;
        m_periods[i] = p;
        m_edbeg[i]->setTime(EndOfDayShownTime(p.BeginHour, p.BeginMin, p.BeginSec));
        m_edend[i]->setTime(EndOfDayShownTime(p.EndHour, p.EndMin, p.EndSec));
    }
}

void CDefTimeSet::SetDay(int day)
{
    m_days->SetDay(day);
}

void CDefTimeSet::EnableOtherDays(int day)
{
    m_days->EnableOtherDays(day);
}

bool CDefTimeSet::CopyTo(int day) const
{
    return m_days->CopyTo(day);
}

int CDefTimeSet::Day() const
{
    return m_days->Day();
}

void CDefTimeSet::slot_onBtnOk()
{
    // Collected apart from m_periods, so that a refused row leaves the periods as they were.
    ArmingSection typed[kSectionsPerDay] = {};
    for (int i = 0; i < kSectionsPerDay; ++i) {
        const QTime b = m_edbeg[i]->time();
        const QTime e = m_edend[i]->time();
        // Equal times pass: 08:00:00 to 08:00:00 is accepted, 08:00:01 to 08:00:00 is not. A
        // refusal keeps the dialog open with the typed times.
        if (b > e) {
            CInformation box(nullptr);
            box.SetText(Tr("RecordPlan.The begin time should smaller than the end time"));
            box.exec();
            return;
        }
        typed[i].BeginHour = b.hour();
        typed[i].BeginMin = b.minute();
        typed[i].BeginSec = b.second();
        // Only the end goes through the end-of-day conversion; a begin is stored as typed.
        EndOfDayToStored(e, &typed[i].EndHour, &typed[i].EndMin, &typed[i].EndSec);
    }
    // Merged before acceptance, so the caller can copy m_periods as it stands.
    CArmingDay::Normalize(typed);
    for (int i = 0; i < kSectionsPerDay; ++i)
        m_periods[i] = typed[i];
    accept();
}

void CDefTimeSet::slot_onBtnCancel()
{
    reject();
}

void CDefTimeSet::slot_CheckAll()
{
    m_days->CheckAll();
}

void CDefTimeSet::slot_buttonClicked(QAbstractButton* button)
{
    m_days->DayClicked(button);
}
