#include "widgets/DayBoxes.h"

#include <QButtonGroup>
#include <QCheckBox>

CDayBoxes::CDayBoxes(QCheckBox* copyAll, QCheckBox* const days[kDays], QObject* parent)
    : QObject(parent), m_copyAll(copyAll), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(false);
    for (int d = 0; d < kDays; ++d) {
        m_days[d] = days[d];
        m_group->addButton(days[d], d);
    }
}

void CDayBoxes::SetDay(int day)
{
    if (day < 0 || day >= kDays)
        return;
    m_day = day;
    m_days[day]->setChecked(true);
    m_days[day]->setEnabled(false);
    m_copyTo[day] = true;
    EnableOtherDays(day);
}

void CDayBoxes::EnableOtherDays(int day)
{
    for (int d = 0; d < kDays; ++d) {
        if (d != day)
            m_days[d]->setEnabled(true);
    }
}

void CDayBoxes::CheckAll()
{
    const bool all = m_copyAll->isChecked();
    for (int d = 0; d < kDays; ++d) {
        if (d == m_day)
            continue;
        m_days[d]->setChecked(all);
        m_copyTo[d] = all;
    }
    EnableOtherDays(m_day);
}

void CDayBoxes::DayClicked(QAbstractButton* box)
{
    const int id = m_group->id(box);
    if (id < 0 || id >= kDays)
        return;
    m_copyTo[id] = box->isChecked();
    bool all = true;
    for (bool f : m_copyTo)
        all = all && f;
    m_copyAll->setChecked(box->isChecked() && all);
}
