/*
 * Adds year, month and time controls to a QCalendarWidget and makes it the pop-up of a
 * date-and-time field. The two combos and the shown page follow each other: arrows move a combo,
 * its index signal reaches UpdatePage, and a changed page comes back through CurPageChange, where
 * equal indexes end the circle. Ok emits setFinished with the selected date and the time, which
 * getDateTime writes into the field. Combo positions are computed as year - 2000 and month - 1, so
 * the lists must keep that order.
 */
#include "widgets/DefineCalendar.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "widgets/WidgetSkin.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
// SetToday and CurPageChange subtract 2000 from a year to get its combo index, so the range has to
// start in that year.
const QDate kMinDate(2000, 1, 1);
// The last day that can be selected is 1 January 2050; the year list still includes 2050 and so
// has 51 entries.
const QDate kMaxDate(2050, 1, 1);

// Asked for again with each painted cell that needs it, so a changed style shows at the next
// repaint.
int SkinStyle()
{
    return CAppContext::GetInstance()->m_Settings.m_nStyle;
}
} // namespace

// ---- DefineCalendar ----

DefineCalendar::DefineCalendar(QWidget* parent)
    : QCalendarWidget(parent)
{
    // The range comes first because UpdateYear, called at the end, builds its list from it.
    setMinimumDate(kMinDate);
    setMaximumDate(kMaxDate);
    InitUi();
    setMinimumHeight(240);
    setNavigationBarVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Connected only after InitUi, as CurPageChange writes to the combos created there.
    connect(this, &QCalendarWidget::currentPageChanged, this, &DefineCalendar::CurPageChange);
    UpdateYear();
}

void DefineCalendar::InitUi()
{
    topWidget = new QWidget(this);
    yearCombo = new QComboBox(this);
    monthCombo = new QComboBox(this);
    yearCombo->setView(new QListView);
    monthCombo->setView(new QListView);
    yearPrevButton = new QPushButton(this);
    yearNextButton = new QPushButton(this);
    monthPrevButton = new QPushButton(this);
    monthNextButton = new QPushButton(this);

    static const char* const kMonths[] = {"MyCtrl.Jan", "MyCtrl.Feb", "MyCtrl.Mar", "MyCtrl.Apr",
                                          "MyCtrl.May", "MyCtrl.Jun", "MyCtrl.Jul", "MyCtrl.Aug",
                                          "MyCtrl.Sep", "MyCtrl.Oct", "MyCtrl.Nov", "MyCtrl.Dec"};
    // Filled before the index signals are connected, so ComboBoxSlots does not run while the year
    // combo is still empty.
    for (const char* key : kMonths)
        monthCombo->addItem(TranslateText(QString::fromLatin1(key)));

    const QString res = WidgetResourceFolder();
    const QIcon left(res + QStringLiteral("/Playback/al.png"));
    const QIcon right(res + QStringLiteral("/Playback/ar.png"));
    for (QPushButton* b : {yearPrevButton, yearNextButton, monthPrevButton, monthNextButton}) {
        b->setFixedSize(24, 24);
        b->setIconSize(QSize(20, 20));
    }
    yearPrevButton->setIcon(left);
    monthPrevButton->setIcon(left);
    yearNextButton->setIcon(right);
    monthNextButton->setIcon(right);

    // Adding the controls to this layout makes them children of topWidget, although they were
    // created with the calendar as parent.
    auto* top = new QHBoxLayout(topWidget);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(0);
    top->addWidget(yearPrevButton);
    top->addWidget(yearCombo);
    top->addWidget(yearNextButton);
    top->addStretch(1);
    top->addWidget(monthPrevButton);
    top->addWidget(monthCombo);
    top->addWidget(monthNextButton);

    bottomWidget = new QWidget(this);
    timeLabel = new QLabel(this);
    timeEdit = new QTimeEdit(this);
    clearButton = new QPushButton(this);
    okButton = new QPushButton(this);
    todayButton = new QPushButton(this);
    timeLabel->setText(TranslateText(QStringLiteral("MyCtrl.Time")));
    timeEdit->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    clearButton->setText(TranslateText(QStringLiteral("MyCtrl.Clear")));
    okButton->setText(TranslateText(QStringLiteral("MyCtrl.Ok")));
    todayButton->setText(TranslateText(QStringLiteral("MyCtrl.Today")));
    for (QPushButton* b : {clearButton, okButton, todayButton})
        b->setFixedSize(50, 24);

    auto* bottom = new QHBoxLayout(bottomWidget);
    bottom->setSpacing(0);
    bottom->addWidget(timeLabel);
    bottom->addWidget(timeEdit);
    bottom->addSpacing(4);
    bottom->addStretch(1);
    bottom->addWidget(clearButton);
    bottom->addWidget(todayButton);
    bottom->addWidget(okButton);

    // The calendar's own layout is a vertical box, so index 0 puts the top bar above the day grid
    // and addWidget puts the other bar below it. With another layout type both bars would stay
    // unplaced.
    if (auto* own = qobject_cast<QVBoxLayout*>(layout())) {
        own->insertWidget(0, topWidget);
        own->addWidget(bottomWidget);
    }

    // Several controls share a name on purpose of styling: one style sheet rule then covers all
    // arrows, both combos or all three lower buttons. A search by name cannot tell them apart.
    topWidget->setObjectName(QStringLiteral("CalTopWidget"));
    yearPrevButton->setObjectName(QStringLiteral("CalPushBtnT1"));
    yearCombo->setObjectName(QStringLiteral("CalComboBox"));
    yearNextButton->setObjectName(QStringLiteral("CalPushBtnT1"));
    monthPrevButton->setObjectName(QStringLiteral("CalPushBtnT1"));
    monthCombo->setObjectName(QStringLiteral("CalComboBox"));
    monthNextButton->setObjectName(QStringLiteral("CalPushBtnT1"));
    bottomWidget->setObjectName(QStringLiteral("CalBottomWidget"));
    timeLabel->setObjectName(QStringLiteral("CalLabel"));
    timeEdit->setObjectName(QStringLiteral("CalTimeEdit"));
    clearButton->setObjectName(QStringLiteral("CalPushBtnT2"));
    todayButton->setObjectName(QStringLiteral("CalPushBtnT2"));
    okButton->setObjectName(QStringLiteral("CalPushBtnT2"));

    for (QPushButton* b : {yearPrevButton, yearNextButton, monthPrevButton, monthNextButton, okButton})
        connect(b, &QPushButton::clicked, this, &DefineCalendar::BtnSlots);
    connect(todayButton, &QPushButton::clicked, this, &DefineCalendar::SetToday);
    connect(clearButton, &QPushButton::clicked, this, &DefineCalendar::ClearTime);
    connect(yearCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DefineCalendar::ComboBoxSlots);
    connect(monthCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DefineCalendar::ComboBoxSlots);
}

// clear() leaves an empty text, which UpdatePage skips. The first added year then becomes current
// by itself, and through ComboBoxSlots the page turns to that year. The entry text must stay a
// plain number, because UpdatePage parses it.
void DefineCalendar::UpdateYear()
{
    yearCombo->clear();
    for (int y = minimumDate().year(); y <= maximumDate().year(); ++y)
        yearCombo->addItem(TranslateText(QStringLiteral("%1")).arg(y));
}

// An empty year combo gives year 0 and a month combo without a selection gives month 0; in both
// cases the page stays.
void DefineCalendar::UpdatePage()
{
    const int year = yearCombo->currentText().toInt();
    const int month = monthCombo->currentIndex() + 1;
    if (year > 0 && month > 0)
        setCurrentPage(year, month);
}

// In May 2024 the combos go to index 24 and 4, and their signals turn the page. The time field
// takes the current time too.
void DefineCalendar::SetToday()
{
    const QDate today = QDate::currentDate();
    setSelectedDate(today);
    yearCombo->setCurrentIndex(today.year() - 2000);
    monthCombo->setCurrentIndex(today.month() - 1);
    timeEdit->setTime(QTime::currentTime());
}

void DefineCalendar::ClearTime()
{
    timeEdit->setTime(QTime(0, 0, 0, 0));
}

// Relies on sender(), so it must be reached through a button's signal; a direct call would only
// run UpdatePage.
void DefineCalendar::BtnSlots()
{
    QObject* from = sender();
    if (from == okButton) {
        // setFinished goes out first, so the field already holds date and time when activated
        // makes Qt close the pop-up.
        emit setFinished(QDateTime(selectedDate(), timeEdit->time()));
        emit clicked(selectedDate());
        emit activated(selectedDate());
        return;
    }
    // Steps stop at the ends of the lists and do not carry over: next month on December 2023 stays
    // on December 2023.
    if (from == yearPrevButton)
        yearCombo->setCurrentIndex(qMax(0, yearCombo->currentIndex() - 1));
    else if (from == monthPrevButton)
        monthCombo->setCurrentIndex(qMax(0, monthCombo->currentIndex() - 1));
    else if (from == yearNextButton)
        yearCombo->setCurrentIndex(qMin(yearCombo->count() - 1, yearCombo->currentIndex() + 1));
    else if (from == monthNextButton)
        monthCombo->setCurrentIndex(qMin(monthCombo->count() - 1, monthCombo->currentIndex() + 1));
    UpdatePage();
}

void DefineCalendar::ComboBoxSlots(int)
{
    UpdatePage();
}

// When the page goes from January 2000 to May 2024, the year combo changes first and briefly turns
// the page to January 2024. The month combo then brings it to May, and the last call finds both
// indexes equal and emits nothing more.
void DefineCalendar::CurPageChange(int year, int month)
{
    yearCombo->setCurrentIndex(year - 2000);
    monthCombo->setCurrentIndex(month - 1);
}

// Style 2 gives blue, any other value red.
QColor DefineCalendar::SelectedColour(int style)
{
    return style == 2 ? QColor(0, 120, 215) : QColor(198, 1, 35);
}

// Only style 1 gives the dark tone. A style of 0 would thus pair this light grey with the red of
// SelectedColour.
QColor DefineCalendar::OtherMonthColour(int style)
{
    return style == 1 ? QColor(25, 28, 32) : QColor(174, 182, 197);
}

void DefineCalendar::paintCell(QPainter* painter, const QRect& rect, const QDate& date) const
{
    // Tested before the month, so a selected day is highlighted even when it belongs to a
    // neighbouring month.
    if (date == selectedDate()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->fillRect(rect, SelectedColour(SkinStyle()));
        painter->setPen(Qt::white);
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    } else if (date.month() == monthShown() && date.year() == yearShown()) {
        // Days of the shown month keep Qt's own drawing, including its text formats.
        QCalendarWidget::paintCell(painter, rect, date);
    } else {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->fillRect(rect, OtherMonthColour(SkinStyle()));
        painter->setPen(QColor(65, 65, 65));
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }
}

// ---- DefDateTimeEdit ----

DefDateTimeEdit::DefDateTimeEdit(QWidget* parent)
    : QDateTimeEdit(parent)
{
    setCalendarPopup(true);
    calendar = new DefineCalendar(this);
    // Fixes month and weekday names to English, whatever the system's locale is.
    calendar->setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    setDisplayFormat(QStringLiteral("yyyy/M/d H:mm:ss"));
    // Has to come before the disconnect below, since this call is what connects clicked to the
    // pop-up.
    setCalendarWidget(calendar);
    // Qt's pop-up closes on clicked; a single click on a day only selects it here.
    disconnect(calendar, &QCalendarWidget::clicked, nullptr, nullptr);
    connect(calendar, &DefineCalendar::setFinished, this, &DefDateTimeEdit::getDateTime);
    LoadStyleSheet();
    // The same limits as kMinDate and kMaxDate, so field and calendar accept the same dates.
    setMinimumDate(QDate(2000, 1, 1));
    setMaximumDate(QDate(2050, 1, 1));
    calendar->SetToday();
}

// Set on the field, the sheet also reaches the calendar as its descendant. If the file cannot be
// opened, an empty sheet replaces the one set before.
void DefDateTimeEdit::LoadStyleSheet()
{
    QString sheet;
    QFile file(WidgetQssFolder() + QStringLiteral("/Calendarsheet.qss"));
    if (file.open(QIODevice::ReadOnly)) {
        sheet = QString::fromUtf8(file.readAll());
        sheet.replace(QStringLiteral(".*?"), WidgetResourceFolder());
    }
    setStyleSheet(sheet);
}

void DefDateTimeEdit::getDateTime(const QDateTime& dateTime)
{
    setDateTime(dateTime);
}
