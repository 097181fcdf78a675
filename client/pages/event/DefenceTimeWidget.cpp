/*
 * Shows a week's arming schedule as seven bars and lets each day be edited through a dialog.
 * SetSchedule hands the bars pointers into the caller's flat array, so bars and editor work on the
 * same sections and nothing has to be copied back. A set button leads through slot_setclick to
 * OpenDayEditor, which runs CDefTimeSet on one day and writes an accepted result to each day the
 * dialog names. The array must stay alive until SetSchedule is called with another one or with
 * null.
 */
#include "pages/event/DefenceTimeWidget.h"

#include "core/InitLanguage.h"
#include "pages/event/DefTimeSet.h"
#include "pages/event/TimeWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

const char* const kButtonNames[kScheduleDays] = {"btnSetSun",   "btnSetMon", "btnSetTues", "btnSetWed",
                                                 "btnSetThurs", "btnSetFri", "btnSetSatur"};

}  // namespace

CDefenceTimeWidget::CDefenceTimeWidget(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    // Sunday first: the index here is the day number from which SetSchedule finds a bar's
    // sections.
    CTimeWidget* const days[kScheduleDays] = {timeSun, timeMon, timeTues, timeWeb, timeThurs, timeFri, timeSatur};
    for (int d = 0; d < kScheduleDays; ++d)
        m_days[d] = days[d];
    timeSun->m_showScale = true;
    labweek->setText(Tr("EventCfg.Week Plan"));
    labSun->setText(Tr("EventCfg.Sunday"));
    labMon->setText(Tr("EventCfg.Monday"));
    labTues->setText(Tr("EventCfg.Tuesday"));
    labWed->setText(Tr("EventCfg.Webnesday"));
    labThurs->setText(Tr("EventCfg.Thursday"));
    labFri->setText(Tr("EventCfg.Friday"));
    labSatur->setText(Tr("EventCfg.Saturday"));
    for (QPushButton* b : m_setButtons)
        connect(b, &QPushButton::clicked, this, &CDefenceTimeWidget::slot_setclick);
}

void CDefenceTimeWidget::BuildForm()
{
    resize(586, 400);
    setFixedHeight(400);
    setMaximumWidth(600);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(15);
    grid->setContentsMargins(11, 11, 11, 11);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto bar = [this](const char* name) {
        auto* t = new CTimeWidget(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        return t;
    };
    labweek = label("labweek");
    labSun = label("labSun");
    labMon = label("labMon");
    labTues = label("labTues");
    labWed = label("labWed");
    labThurs = label("labThurs");
    labFri = label("labFri");
    labSatur = label("labSatur");
    timeSun = bar("timeSun");
    timeSun->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    timeMon = bar("timeMon");
    timeTues = bar("timeTues");
    timeWeb = bar("timeWeb");
    timeThurs = bar("timeThurs");
    timeFri = bar("timeFri");
    timeSatur = bar("timeSatur");
    for (int d = 0; d < kScheduleDays; ++d) {
        m_setButtons[d] = new QPushButton(this);
        m_setButtons[d]->setObjectName(QString::fromLatin1(kButtonNames[d]));
        m_setButtons[d]->setMaximumSize(18, 18);
    }
    grid->addWidget(labweek, 0, 0);
    // The Sunday bar covers rows 0 and 1, beside both the week title and its own label; it is the
    // bar whose scale the constructor switches on.
    grid->addWidget(timeSun, 0, 1, 2, 1);
    grid->addWidget(labSun, 1, 0);
    grid->addWidget(m_setButtons[0], 1, 2);
    // Rows and days do not run in step (Friday is day 5 but sits in row 7), so each entry carries
    // its day to pick the set button.
    struct Row { int row; QLabel* label; CTimeWidget* bar; int day; };
    const Row rows[] = {{2, labMon, timeMon, 1},     {3, labTues, timeTues, 2}, {4, labWed, timeWeb, 3},
                        {5, labThurs, timeThurs, 4}, {7, labFri, timeFri, 5},   {8, labSatur, timeSatur, 6}};
    for (const Row& r : rows) {
        grid->addWidget(r.label, r.row, 0);
        grid->addWidget(r.bar, r.row, 1);
        grid->addWidget(m_setButtons[r.day], r.row, 2);
    }
}

void CDefenceTimeWidget::SetSchedule(ArmingSection* schedule)
{
    m_schedule = schedule;
    for (int d = 0; d < kScheduleDays; ++d) {
        // Each day takes six consecutive sections: Tuesday, day 2, starts at section 12.
        m_days[d]->m_periods = schedule ? schedule + d * kSectionsPerDay : nullptr;
        m_days[d]->Normalize();
        m_days[d]->update();
    }
}

void CDefenceTimeWidget::slot_setclick()
{
    for (int d = 0; d < kScheduleDays; ++d) {
        // sender() is set only while a signal is running the slot; called directly, outside a
        // signal, it matches no button and nothing opens.
        if (sender() == m_setButtons[d]) {
            OpenDayEditor(d);
            return;
        }
    }
}

void CDefenceTimeWidget::OpenDayEditor(int day)
{
    if (!m_schedule || day < 0 || day >= kScheduleDays)
        return;
    CDefTimeSet dialog(nullptr);
    dialog.SetPeriods(m_schedule + day * kSectionsPerDay);
    dialog.SetDay(day);
    // 1 is QDialog::Accepted. The dialog edits its own copy, so any other outcome leaves the
    // schedule untouched.
    if (dialog.exec() != 1)
        return;
    for (int d = 0; d < kScheduleDays; ++d) {
        if (!dialog.CopyTo(d))
            continue;
        // The bar already points at these sections, so writing them and repainting is enough.
        for (int i = 0; i < kSectionsPerDay; ++i)
            m_schedule[d * kSectionsPerDay + i] = dialog.m_periods[i];
        m_days[d]->update();
    }
}
