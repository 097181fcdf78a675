/*
 * Edits the weekly plan in seven day bars, which hold the working copy between loading and saving.
 * The constructor fills them from the configuration store; after that strokes on a bar or the
 * time-section dialog change them, and the store is not touched until Save. SaveWeek then replaces
 * the whole stored week, and sig_save goes out only if that succeeded. The day index 0 to 6,
 * starting with Sunday, is shared by the bars, labels, buttons, dialog and store.
 */
#include "pages/plan/RecordTimeWidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/InitLanguage.h"
#include "pages/plan/RecordTable.h"
#include "pages/plan/TimeSect.h"
#include "store/ConfigStore.h"
#include "widgets/Information.h"

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

// Names and grid row of one day's widgets; key is the text looked up for the label.
struct DayForm
{
    const char* label;
    const char* key;
    const char* table;
    const char* button;
    int row;
};

// The position in this table is the day number passed to the store, so the order must not change.
// The row field only places the widgets, and rows 2 to 4 stay empty.
const DayForm kDays[7] = {
    {"labSun", "RecordPlan.Sunday", "tableSun", "btnSetSun", 0},
    {"labMon", "RecordPlan.Monday", "tableMon", "btnSetMon", 1},
    {"labTues", "RecordPlan.Tuesday", "tableTues", "btnSetTues", 5},
    {"labWed", "RecordPlan.Webnesday", "tableWed", "btnSetWed", 6},
    {"labThurs", "RecordPlan.Thursday", "tableThurs", "btnSetThurs", 7},
    {"labFri", "RecordPlan.Friday", "tableFri", "btnSetFri", 8},
    {"labSatur", "RecordPlan.Saturday", "tableSatur", "btnSetSatur", 9},
};

}  // namespace

CRecordTimeWidget::CRecordTimeWidget(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    // Only the top bar shows the hour scale. The bars share one grid column and therefore one
    // width, so its ticks line up with the days below.
    m_rows[0]->m_showScale = true;
    ckbRegular->setText(Tr("RecordPlan.Regular"));
    ckbMD->setText(Tr("RecordPlan.MD"));
    ckbAlarm->setText(Tr("RecordPlan.Alarm"));
    for (int d = 0; d < 7; ++d)
        m_labels[d]->setText(Tr(kDays[d].key));
    LoadPeriods();
    ckbRegular->setChecked(true);
    // setChecked does not emit clicked, so the type mask has to be set here to agree with the
    // checked box.
    SetTypeMask(kRecordRegular);
    btnSave->setText(Tr("RecordPlan.Save"));
    // Connected to clicked, not toggled, so the setChecked calls in slot_ckbclick do not call the
    // slot again.
    for (QCheckBox* b : {ckbRegular, ckbMD, ckbAlarm})
        connect(b, &QCheckBox::clicked, this, &CRecordTimeWidget::slot_ckbclick);
    for (QPushButton* b : m_setButtons)
        connect(b, &QPushButton::clicked, this, &CRecordTimeWidget::slot_setclick);
    connect(btnSave, &QPushButton::clicked, this, &CRecordTimeWidget::slot_btnSaveclick);
}

void CRecordTimeWidget::BuildForm()
{
    setObjectName(QStringLiteral("CRecordTimeWidget"));
    resize(647, 388);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto check = [this, horizontalLayout](const char* name) {
        auto* b = new QCheckBox(this);
        b->setObjectName(QString::fromLatin1(name));
        horizontalLayout->addWidget(b);
        return b;
    };
    ckbRegular = check("ckbRegular");
    ckbMD = check("ckbMD");
    ckbAlarm = check("ckbAlarm");
    verticalLayout->addLayout(horizontalLayout);

    auto* widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* grid = new QGridLayout(widget);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    // The three arrays are filled with the same index d; slot_setclick depends on this to get from
    // a button to its day.
    for (int d = 0; d < 7; ++d) {
        m_labels[d] = new QLabel(widget);
        m_labels[d]->setObjectName(QString::fromLatin1(kDays[d].label));
        m_labels[d]->setFixedHeight(23);
        m_rows[d] = new CRecordTable(widget);
        m_rows[d]->setObjectName(QString::fromLatin1(kDays[d].table));
        m_rows[d]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_setButtons[d] = new QPushButton(widget);
        m_setButtons[d]->setObjectName(QString::fromLatin1(kDays[d].button));
        m_setButtons[d]->setFixedSize(18, 18);
        grid->addWidget(m_labels[d], kDays[d].row, 0);
        grid->addWidget(m_rows[d], kDays[d].row, 1);
        grid->addWidget(m_setButtons[d], kDays[d].row, 2);
    }
    verticalLayout->addWidget(widget);

    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnSave = new QPushButton(this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setMinimumSize(75, 23);
    horizontalLayout_2->addWidget(btnSave);
    verticalLayout->addLayout(horizontalLayout_2);
}

// Meant for bars that still hold free slots: a day missing from the store is skipped, and slots
// without a stored period keep what they had.
void CRecordTimeWidget::LoadPeriods()
{
    CXmlBackupPeriodTimeManager& store = CConfigStore::GetInstance()->GetBackupPeriodTimeManager();
    for (int d = 0; d < 7; ++d) {
        CXmlBackupWeek* week = store.FindWeek(d);
        if (!week)
            continue;
        int k = 0;
        for (CXmlBackupPeriod* p = week->FirstPeriod(); p && k < kRecordSlots; p = week->NextPeriod()) {
            // Empty periods do not use up a slot, as k moves only for kept ones. Stored periods
            // 08:00-12:00, 13:00-13:00 and 14:00-18:00 therefore land in slots 0 and 1. Reading
            // stops once six are kept.
            if (p->StartTime == p->EndTime)
                continue;
            m_rows[d]->m_periods[k] = RecordPeriod::Make(p->StartTime, p->EndTime, p->type);
            ++k;
        }
        m_rows[d]->update();
    }
}

// No repaint is needed, because the mask affects strokes and the hover cursor but not how a bar is
// painted.
void CRecordTimeWidget::SetTypeMask(int mask)
{
    for (CRecordTable* t : m_rows)
        t->m_typeMask = mask;
}

// Makes the three boxes exclusive. Clicking the box that is already checked would clear it, so the
// sender is checked again and one type stays selected.
void CRecordTimeWidget::slot_ckbclick()
{
    QObject* from = sender();
    for (QCheckBox* b : {ckbRegular, ckbMD, ckbAlarm})
        b->setChecked(b == from);
    SetTypeMask(from == ckbRegular ? kRecordRegular : from == ckbMD ? kRecordMD : from == ckbAlarm ? kRecordAlarm : 0);
}

// The day is found by comparing the sender with the buttons; if none matches, as on a direct call,
// Sunday is edited.
void CRecordTimeWidget::slot_setclick()
{
    int day = 0;
    for (int d = 0; d < 7; ++d) {
        if (sender() == m_setButtons[d])
            day = d;
    }
    EditDay(day);
}

// The dialog works on what SetPeriods hands it, and the bars change only when exec returns 1.
void CRecordTimeWidget::EditDay(int day)
{
    auto* dlg = new CTimeSect(nullptr);
    dlg->SetPeriods(m_rows[day]->m_periods);
    dlg->SetDay(day);
    if (dlg->exec() == 1) {
        for (int d = 0; d < 7; ++d) {
            // The edited day gets no special treatment: like the others, it is written back only
            // if its own m_copyTo flag is set.
            if (!dlg->m_copyTo[d])
                continue;
            // Assigning the array copies all six slots, so the days stay independent when one is
            // edited later.
            m_rows[d]->m_periods = dlg->m_periods;
            m_rows[d]->update();
        }
    }
    delete dlg;
}

// Rewrites all seven days from the bars, changed or not. The bars are only read, so after a failed
// save the edit is still on screen and Save can be pressed again.
bool CRecordTimeWidget::SaveWeek()
{
    CXmlBackupPeriodTimeManager& store = CConfigStore::GetInstance()->GetBackupPeriodTimeManager();
    store.ClearWeeks();
    for (int d = 0; d < 7; ++d) {
        CXmlBackupWeek* week = store.AddWeek(d);
        for (int j = 0; j < kRecordSlots; ++j) {
            const RecordPeriod& p = m_rows[d]->m_periods[j];
            // Slots without length are left out, but free ones are stored, as their range is not
            // empty. A day with only 08:00 to 12:00 Regular in slot 0 writes 28800 to 43200 with
            // mask 4, then slots 1 to 5 as 0 to 86399 with mask 0, which load as free again.
            if (p.Begin() < p.End())
                week->AddPeriod(j, 2, p.Begin(), p.End(), p.mask);
        }
    }
    if (store.Save() != 0) {
        // An edit that is not on disk is neither offered to the backup program nor logged.
        CInformation box(nullptr);
        box.SetText(Tr("RecordPlan.The backup configure could not be saved!"));
        box.exec();
        return false;
    }
    return true;
}

// The signal leads the plan page to its restart question and log entry, so it must not go out
// after a failed save.
void CRecordTimeWidget::slot_btnSaveclick()
{
    if (SaveWeek())
        emit sig_save();
}
