/*
 * Keeps the flags that say which weekdays receive a day editor's result, and builds the widgets
 * such editors share. A form can run the static builders first and pass the boxes to the
 * constructor, which groups them under ids 0 to 6. SetDay then picks the edited day, and CheckAll
 * and DayClicked keep boxes and m_copyTo in step. CopyTo answers from m_copyTo, not from the
 * boxes, so a box ticked from elsewhere does not count.
 */
#include "widgets/DayBoxes.h"

#include "core/InitLanguage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTime>
#include <QTimeEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>

CDayBoxes::CDayBoxes(QCheckBox* copyAll, QCheckBox* const days[kDays], QObject* parent)
    : QObject(parent), m_copyAll(copyAll), m_group(new QButtonGroup(this))
{
    // An exclusive group would let only one day be ticked at a time.
    m_group->setExclusive(false);
    for (int d = 0; d < kDays; ++d) {
        m_days[d] = days[d];
        m_group->addButton(days[d], d);
    }
}

// The flag has to be set here as well, because setChecked emits no clicked signal. Going from day
// 1 to day 3 enables box 1 again but leaves its tick and its flag as they were. A day outside 0 to
// 6 changes nothing.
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
        // The edited day keeps its tick and flag even when copy-all is cleared.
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
    // The group answers -1 for a button it does not hold.
    if (id < 0 || id >= kDays)
        return;
    m_copyTo[id] = box->isChecked();
    bool all = true;
    for (bool f : m_copyTo)
        all = all && f;
    // With day 0 set by SetDay, ticking days 1 to 6 turns copy-all on at the sixth tick. Clearing
    // day 3 then turns it off, while the flags of the other days stay set.
    m_copyAll->setChecked(box->isChecked() && all);
}

QGroupBox* CDayBoxes::BuildGroupBox(QWidget* parent, QCheckBox** copyAll, QCheckBox* days[kDays])
{
    auto* groupBox = new QGroupBox(parent);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setTitle(QString());
    groupBox->setMinimumHeight(80);
    groupBox->setMaximumHeight(100);
    auto* grid = new QGridLayout(groupBox);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    // Object names are matched letter by letter by style sheets and findChild, so a changed
    // spelling here breaks such a match.
    static const char* const kNames[kDays] = {"m_ckSun", "m_skMon", "m_cktue", "m_ckwed",
                                              "m_cksurs", "m_ckfr", "m_cksat"};
    *copyAll = new QCheckBox(groupBox);
    (*copyAll)->setObjectName(QStringLiteral("m_copyall_checkbox"));
    grid->addWidget(*copyAll, 0, 0);
    for (int d = 0; d < kDays; ++d) {
        days[d] = new QCheckBox(groupBox);
        days[d]->setObjectName(QString::fromLatin1(kNames[d]));
        // Sunday to Wednesday on the second row, Thursday to Saturday on the third.
        grid->addWidget(days[d], d < 4 ? 1 : 2, d < 4 ? d : d - 4);
    }
    return groupBox;
}

// Section 0 goes to grid row 1 under the names m_lbSect_1, m_edbeg1 and m_edend1, which leaves row
// 0 for the heading. The separator is not handed back to the caller.
void CDayBoxes::BuildSectionRow(QWidget* parent, QGridLayout* grid, int section, QLabel** label, QTimeEdit** begin,
                                QTimeEdit** end)
{
    static const char* const kSeparatorNames[] = {"label", "label_5", "label_6", "label_7", "label_8", "label_9"};
    const int i = section;
    *label = new QLabel(parent);
    (*label)->setObjectName(QStringLiteral("m_lbSect_%1").arg(i + 1));
    // One fixed label is enough to keep the whole of column 0 at least 80 pixels wide.
    if (i == 0)
        (*label)->setFixedWidth(80);
    *begin = new QTimeEdit(parent);
    (*begin)->setObjectName(QStringLiteral("m_edbeg%1").arg(i + 1));
    *end = new QTimeEdit(parent);
    (*end)->setObjectName(QStringLiteral("m_edend%1").arg(i + 1));
    for (QTimeEdit* e : {*begin, *end}) {
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        e->setMinimumHeight(23);
        e->setTimeRange(QTime(0, 0, 0), QTime(23, 59, 59));
    }
    (*begin)->setTime(QTime(0, 0, 0));
    (*end)->setTime(QTime(23, 59, 59));
    // Written as UTF-8 bytes, so the text does not depend on the encoding of the source file.
    auto* sep = new QLabel(QString::fromUtf8("\xE2\x80\x94\xE2\x80\x94"), parent);
    // The remainder keeps the index within the six names; section 6 would start again at the
    // first.
    sep->setObjectName(QString::fromLatin1(kSeparatorNames[i % 6]));
    sep->setAlignment(Qt::AlignCenter);
    grid->addWidget(*label, i + 1, 0);
    grid->addWidget(*begin, i + 1, 1);
    grid->addWidget(sep, i + 1, 2);
    grid->addWidget(*end, i + 1, 3);
}

QHBoxLayout* CDayBoxes::BuildButtonRow(QWidget* parent, QPushButton** ok, QPushButton** cancel)
{
    // Made without a parent: the caller has to put the row into a layout, which then owns it.
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(6);
    row->setContentsMargins(0, 0, 20, 0);
    // The expanding spacer takes up the spare width and so pushes both buttons to the right.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    *ok = new QPushButton(parent);
    (*ok)->setObjectName(QStringLiteral("btnOk"));
    *cancel = new QPushButton(parent);
    (*cancel)->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {*ok, *cancel}) {
        b->setMinimumSize(70, 24);
        b->setMaximumWidth(80);
        b->setStyleSheet(QStringLiteral("QToolButton{ border:0px;}"));
        row->addWidget(b);
    }
    return row;
}

void CDayBoxes::SetTexts(QPushButton* ok, QPushButton* cancel)
{
    // Ordered by day id. The lookup gets each key exactly as spelled, so a changed spelling asks
    // for a different text.
    static const char* const kKeys[kDays] = {"RecordPlan.Sunday",   "RecordPlan.Monday",   "RecordPlan.Tuesday",
                                             "RecordPlan.Webnesday", "RecordPlan.Thursday", "RecordPlan.Friday",
                                             "RecordPlan.Saturday"};
    m_copyAll->setText(TranslateText(QStringLiteral("RecordPlan.CopyAll")));
    for (int d = 0; d < kDays; ++d)
        m_days[d]->setText(TranslateText(QString::fromLatin1(kKeys[d])));
    ok->setText(TranslateText(QStringLiteral("RecordPlan.OK")));
    cancel->setText(TranslateText(QStringLiteral("RecordPlan.Cancel")));
}
