// Date-time edit and calendar, search, file and password line edits, flow layout and the
// multi-select combo box.
#include "widgets/DefineCalendar.h"
#include "widgets/FlowLayout.h"
#include "widgets/LineEdits.h"
#include "widgets/MultiComboBox.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "MessageAnswer.h"
#include "WidgetTestSkin.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Works the input widgets through simulated clicks, keys and direct slot calls, and checks the
// text, geometry or item state that results. File and folder dialogs are replaced by functions
// that return a prepared answer, and folder openings are caught by a URL handler, so no test waits
// for a user. Both kinds of hook are process-wide, and the file edit's fixture removes them after
// each of its tests. Tables of cases often run on one widget, so a case starts from the state the
// previous one left.
const auto* g_calendarAndEditsEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// ---- calendar ----

TEST(Calendar, OkTakesDateAndTimeAndCloses)
{
    UseSkin(kWhiteSkin);
    DefDateTimeEdit edit;
    edit.resize(200, 24);
    edit.show();
    // A different starting value, so the text checked at the end can only come from the OK button.
    edit.setDateTime(QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)));
    DefineCalendar* cal = edit.Calendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(edit.calendarWidget(), cal);
    // Open the pop-up with its arrow.
    QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit.width() - 6, edit.height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cal->isVisible(); }, 10000));

    // Selecting by code does not emit clicked, so the signal is sent by hand to complete what a
    // real click does.
    cal->setSelectedDate(QDate(2024, 3, 15));
    // A single click on a day selects it and the pop-up stays.
    emit cal->clicked(QDate(2024, 3, 15));
    QApplication::processEvents();
    EXPECT_TRUE(cal->isVisible());
    cal->timeEdit->setTime(QTime(8, 30, 0));
    cal->okButton->click();
    // Month, day and hour carry no leading zero; minutes and seconds do.
    EXPECT_EQ(edit.text(), "2024/3/15 8:30:00");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cal->isVisible(); }, 10000));
}

TEST(Calendar, ArrowsStopAtTheEnds)
{
    DefineCalendar cal;
    // The years run from 2000 to 2050, both included, so a year's index is the year minus 2000.
    ASSERT_EQ(cal.yearCombo->count(), 51);
    EXPECT_EQ(cal.yearCombo->itemText(0), "2000");
    EXPECT_EQ(cal.yearCombo->itemText(50), "2050");
    EXPECT_EQ(cal.monthCombo->itemText(0), "MyCtrl.Jan");

    struct Case
    {
        int year, month;
        // A pointer to member lets each case name the button to press on the one calendar.
        QPushButton* DefineCalendar::*button;
        int expectYear, expectMonth;
    } cases[] = {
        {2024, 1, &DefineCalendar::monthPrevButton, 2024, 1},
        {2024, 12, &DefineCalendar::monthNextButton, 2024, 12},
        {2024, 5, &DefineCalendar::monthNextButton, 2024, 6},
        {2000, 6, &DefineCalendar::yearPrevButton, 2000, 6},
        {2050, 1, &DefineCalendar::yearNextButton, 2050, 1},
        {2031, 7, &DefineCalendar::yearPrevButton, 2030, 7},
    };
    for (const Case& c : cases) {
        // Each case sets its own page first, so no result depends on the case before it. At
        // January or December the month arrows stay put and do not move into the neighbouring
        // year.
        cal.setCurrentPage(c.year, c.month);
        (cal.*c.button)->click();
        EXPECT_EQ(cal.yearShown(), c.expectYear) << c.year << "/" << c.month;
        EXPECT_EQ(cal.monthShown(), c.expectMonth) << c.year << "/" << c.month;
        EXPECT_EQ(cal.yearCombo->currentText().toInt(), c.expectYear);
        // The combo counts months from 0, the calendar from 1.
        EXPECT_EQ(cal.monthCombo->currentIndex() + 1, c.expectMonth);
    }

    // The year combo shows the same month of that year; the selection stays.
    cal.setSelectedDate(QDate(2024, 3, 15));
    cal.setCurrentPage(2024, 3);
    // Index 31 is 2031.
    cal.yearCombo->setCurrentIndex(31);
    EXPECT_EQ(cal.yearShown(), 2031);
    EXPECT_EQ(cal.monthShown(), 3);
    EXPECT_EQ(cal.selectedDate(), QDate(2024, 3, 15));
}

TEST(Calendar, ClearTodayAndSkinColours)
{
    DefineCalendar cal;
    cal.setSelectedDate(QDate(2024, 3, 15));
    cal.timeEdit->setTime(QTime(8, 30, 0));
    // Clear resets only the time; the selected date is kept.
    cal.clearButton->click();
    EXPECT_EQ(cal.timeEdit->time(), QTime(0, 0, 0));
    EXPECT_EQ(cal.selectedDate(), QDate(2024, 3, 15));
    const QTime before = QTime::currentTime();
    cal.todayButton->click();
    EXPECT_EQ(cal.selectedDate(), QDate::currentDate());
    // secsTo is negative when the edit's time is later than the one taken before the click:
    // 12:00:01 against 12:00:00 gives -1. Up to two seconds are allowed for the click.
    EXPECT_GE(cal.timeEdit->time().secsTo(before), -2);   // now, to the second
    EXPECT_EQ(cal.yearCombo->currentIndex(), QDate::currentDate().year() - 2000);

    // The argument is the style number: 2 for the light skin, 1 for the dark one.
    EXPECT_EQ(DefineCalendar::SelectedColour(2), QColor(0, 120, 215));
    EXPECT_EQ(DefineCalendar::SelectedColour(1), QColor(198, 1, 35));
    EXPECT_EQ(DefineCalendar::OtherMonthColour(1), QColor(25, 28, 32));
    EXPECT_EQ(DefineCalendar::OtherMonthColour(2), QColor(174, 182, 197));
}

// ---- search edit ----

class SearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host widget owns the edit and deletes it.
        edit = new CSearchEdit(&host);
        edit->SetTree(&tree);
        // An item without a parent becomes a top-level one. The tree owns the items, so the
        // pointers kept here are only for looking at them.
        auto add = [this](QTreeWidgetItem* parent, const char* text) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
            item->setText(0, QString::fromUtf8(text));
            return item;
        };
        groupA = add(nullptr, "Group A");
        device1 = add(groupA, "Device 1");
        channel1 = add(device1, "Channel 1");
        groupB = add(nullptr, "Group B");
        device2 = add(groupB, "Device 2");
        channel2 = add(device2, "Channel 2");
    }
    QStringList Shown() const
    {
        QStringList out;
        // The iterator needs a non-const tree, though nothing is changed here. It visits parents
        // before their children, which gives the order of the expected lists. isHidden tells an
        // item's own state, so a child left unhidden below a hidden parent would be listed as
        // well.
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) {
            if (!(*it)->isHidden())
                out << (*it)->text(0);
        }
        return out;
    }
    QWidget host;
    QTreeWidget tree;
    CSearchEdit* edit = nullptr;
    QTreeWidgetItem *groupA, *device1, *channel1, *groupB, *device2, *channel2;
};

TEST_F(SearchTest, LiveFilterAndExactSearch)
{
    // Typing matches any part of a text, with case respected; the button wants the whole text. A
    // match brings its ancestors and everything below it: "Dev" matches both devices and so shows
    // all six items, while "dev" shows none.
    const QStringList all{"Group A", "Device 1", "Channel 1", "Group B", "Device 2", "Channel 2"};
    struct Case
    {
        const char* typed;
        bool exact;   // the button instead of typing
        QStringList shown;
    } cases[] = {
        {"Dev", false, all},
        {"Device 1", false, {"Group A", "Device 1", "Channel 1"}},
        {"dev", false, {}},
        {"1", false, {"Group A", "Device 1", "Channel 1"}},   // a match below a match
        {"Channel", false, {"Group A", "Device 1", "Channel 1", "Group B", "Device 2", "Channel 2"}},
        {"", false, all},
        {"Device", true, {}},
        {"Device 2", true, {"Group B", "Device 2", "Channel 2"}},
    };
    // The cases share one tree, so each search must also bring back what the one before had
    // hidden: "dev" hides everything and "1" then has to show three items again.
    for (const Case& c : cases) {
        if (c.exact) {
            // Blocked signals keep the live filter from reacting to the new text, so the outcome
            // is the button's alone.
            edit->blockSignals(true);
            edit->setText(QString::fromLatin1(c.typed));
            edit->blockSignals(false);
            edit->SearchButton()->click();
        } else {
            edit->setText(QString::fromLatin1(c.typed));
        }
        EXPECT_EQ(Shown(), c.shown) << c.typed;
        // Only groups and devices are checked, as channels have nothing below them to expand.
        for (QTreeWidgetItem* item : {groupA, device1, groupB, device2}) {
            if (!item->isHidden())
                EXPECT_TRUE(item->isExpanded()) << item->text(0).toStdString();
        }
    }
    // The button with an empty text does nothing at all.
    edit->setText("Device 1");
    // The text is emptied without telling the live filter, which would otherwise show the whole
    // tree again.
    edit->blockSignals(true);
    edit->clear();
    edit->blockSignals(false);
    edit->SearchButton()->click();
    EXPECT_EQ(Shown(), (QStringList{"Group A", "Device 1", "Channel 1"}));
}

TEST(SearchEdit, WithoutTreeDoesNothing)
{
    QWidget host;
    CSearchEdit edit(&host);
    // Neither the live filter nor the button may rely on a tree being set, and the two static
    // helpers accept a null item.
    edit.setText("x");
    edit.button_click();
    EXPECT_EQ(edit.placeholderText(), "MyCtrl.Input Search Criteria");
    CSearchEdit::ShowAncestors(nullptr);
    CSearchEdit::ShowDescendants(nullptr);
}

// ---- file edit ----

class FileEditTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running without its folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        // The dialog functions belong to the class, not to one edit, and the tests' lambdas hold
        // references to local variables. Left in place, they could be called after those variables
        // are gone.
        CFileLineEdit::SetOpenFileDialog(nullptr);
        CFileLineEdit::SetFolderDialog(nullptr);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }
    QTemporaryDir dir;
};

// Catches the folder openings the file edit asks of the desktop services.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The desktop services call the handler by its name, so it must be a slot known to the
    // meta-object system; that is also why the moc output is included at the end.
    void open(const QUrl& url) { urls << url; }
};

TEST_F(FileEditTest, FileModesKeepTextOnCancelOrUnreadableFile)
{
    const QString wav = dir.filePath("a.wav");
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QWidget host;
    CFileLineEdit edit(&host);
    // Mode 1 asks for a wav file.
    edit.browseMode = 1;
    edit.setText("/old/path.wav");
    EXPECT_EQ(edit.focusPolicy(), Qt::NoFocus);

    QString answer;
    QStringList captions, filters, starts;
    // The answer is captured by reference, so each case changes what the same dialog function
    // returns.
    CFileLineEdit::SetOpenFileDialog([&](QWidget*, const QString& caption, const QString& start, const QString& filter) {
        captions << caption;
        starts << start;
        filters << filter;
        return answer;
    });
    // The accepted file comes last because it replaces the text that the two cases before it must
    // leave alone.
    struct Case
    {
        QString answer;
        QString text;
    } cases[] = {
        {QString(), "/old/path.wav"},                       // cancelled
        {dir.filePath("missing.wav"), "/old/path.wav"},     // cannot be read
        {wav, wav},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        edit.BrowseButton()->click();
        EXPECT_EQ(edit.text(), c.text);
    }
    // The first call shows what the dialog was given: it starts at the path then in the edit.
    EXPECT_EQ(captions.first(), "Select a wav file");
    EXPECT_EQ(filters.first(), "Wav File(*.wav)");
    EXPECT_EQ(starts.first(), "/old/path.wav");

    // In mode 0 the filter depends on binFileFilter, and the dialog gets no caption.
    edit.browseMode = 0;
    edit.binFileFilter = true;
    edit.BrowseButton()->click();
    EXPECT_EQ(filters.last(), "*.bin;;*.*");
    EXPECT_EQ(captions.last(), "");
}

TEST_F(FileEditTest, FolderModeUsesForwardSlashes)
{
    QWidget host;
    CFileLineEdit edit(&host);
    // With browseMode left at its default the edit asks for a folder, and its present text becomes
    // the dialog's caption.
    edit.setText("Pick a folder");
    QString caption;
    CFileLineEdit::SetFolderDialog([&](QWidget*, const QString& c, const QString&, const QString&) {
        caption = c;
        return QStringLiteral("C:\\records\\day");
    });
    edit.button_click();
    EXPECT_EQ(caption, "Pick a folder");
    EXPECT_EQ(edit.text(), "C:/records/day");
}

TEST_F(FileEditTest, StorageFolderModes)
{
    UrlCatcher catcher;
    // From here on, opening a file URL calls the catcher and no file manager starts.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    const QString existing = dir.path();
    // One folder is missing and the other exists, so the outcome shows which setting each mode
    // reads: 3 the picture path, 4 the record path.
    s.m_strPicturePath = dir.filePath("no such folder");
    s.m_strHandleRecordPath = existing;
    QWidget host;
    CFileLineEdit edit(&host);
    edit.setText("kept");

    edit.browseMode = 3;   // a missing picture folder: the message, nothing opened
    // The message box is modal and holds button_click until it is closed, so the helper answers it
    // from a timer started beforehand.
    const QString shown = RunAnsweringMessage([&] { edit.button_click(); });
    EXPECT_EQ(shown, "MyCtrl.The directory does not exist!");
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_EQ(edit.text(), "kept");

    edit.browseMode = 4;
    edit.button_click();
    // Exactly one URL: the missing folder added none. Neither mode changes the edit's text.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(existing));
    EXPECT_EQ(edit.text(), "kept");
}

// ---- password edit ----

TEST(PasswordEdit, FocusInIsReportedBeforeTheCursorShows)
{
    QWidget host;
    // Created first, so Tab leads from here to the password edit.
    auto* first = new QLineEdit(&host);
    auto* pwd = new CPasswordlineEdit(&host);
    host.show();
    QApplication::setActiveWindow(&host);
    // Keyboard focus only reaches a widget in an active window, so the test waits for that before
    // it moves the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host, 10000));
    first->setFocus();
    int count = 0;
    QObject::connect(pwd, &CPasswordlineEdit::sig_focusIn, [&] { ++count; });
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(pwd->hasFocus());
}

// ---- flow layout ----

QWidget* Tile(QWidget* parent, int w, int h)
{
    auto* t = new QWidget(parent);
    // A fixed size leaves the layout no choice of size, so positions follow from the numbers
    // alone.
    t->setFixedSize(w, h);
    return t;
}

TEST(FlowLayout, PlacesWrapsAndSwaps)
{
    QWidget panel;
    // 10 is the gap between neighbours, 5 the gap between lines.
    auto* flow = new FlowLayout(&panel, -1, 10, 5);
    flow->setContentsMargins(0, 0, 0, 0);
    QWidget* wide = Tile(&panel, 300, 20);
    QWidget* a = Tile(&panel, 40, 20);
    QWidget* b = Tile(&panel, 40, 30);
    flow->addWidget(wide);
    flow->addWidget(a);
    flow->addWidget(b);
    flow->setGeometry(QRect(0, 0, 100, 200));
    // The first item, wider than the area, stays on the first line.
    EXPECT_EQ(wide->geometry().topLeft(), QPoint(0, 0));
    // In a width of 100 the wide tile fills the first line, 20 high, so the next starts at 20 + 5
    // = 25. There b follows a at 40 + 10 = 50, and the taller b ends the area at 25 + 30 = 55.
    EXPECT_EQ(a->geometry().topLeft(), QPoint(0, 25));
    EXPECT_EQ(b->geometry().topLeft(), QPoint(50, 25));
    EXPECT_EQ(flow->heightForWidth(100), 55);

    // Now b and a fit together, ending at 50 + 40 = 90, and wide moves below the taller of them:
    // 30 + 5 = 35.
    flow->swapItems(0, 2);
    flow->setGeometry(QRect(0, 0, 100, 200));
    EXPECT_EQ(b->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(a->geometry().topLeft(), QPoint(50, 0));
    EXPECT_EQ(wide->geometry().topLeft(), QPoint(0, 35));

    // An index outside the list gives null, at either end.
    EXPECT_EQ(flow->itemAt(3), nullptr);
    EXPECT_EQ(flow->takeAt(-1), nullptr);
    EXPECT_EQ(flow->expandingDirections(), Qt::Orientations());
}

TEST(FlowLayout, EmptyHeightIsTheMarginsAndItemSizeIsKept)
{
    QWidget panel;
    auto* flow = new FlowLayout(&panel, -1, -1, -1);
    flow->setContentsMargins(50, 30, 50, 20);
    // Without items only the top and bottom margins count: 30 + 20.
    EXPECT_EQ(flow->heightForWidth(400), 50);

    // This size applies to widgets added with addItemWidget; one added with addWidget keeps its
    // own size hint.
    flow->setItemSize(150, 122);
    auto* fixed = new QPushButton(&panel);
    flow->addItemWidget(fixed);
    auto* own = new QPushButton("own", &panel);
    const QSize ownHint = own->sizeHint();
    flow->addWidget(own);
    panel.resize(800, 600);
    panel.show();
    QApplication::processEvents();
    // A narrower panel forces a second layout pass with 300 - 100 = 200 of usable width, and the
    // sizes must survive it.
    panel.resize(300, 700);
    QApplication::processEvents();
    EXPECT_EQ(fixed->size(), QSize(150, 122));
    EXPECT_EQ(own->size(), ownHint);
}

// ---- multi-select combo ----

TEST(MultiCombo, TickColumnToggles)
{
    UseSkin(kWhiteSkin);
    CMultiComboBox combo;
    combo.resize(200, 26);
    combo.AppendItem("A", false);
    combo.AppendItem("B", true);
    EXPECT_FALSE(combo.IsTicked(0));
    // The tick is kept as a bool in the item's user data.
    EXPECT_EQ(combo.itemData(0, Qt::UserRole), QVariant(false));
    EXPECT_TRUE(CMultiComboBox::TickPicture(false).endsWith("/Dialog/Unchecked.png"));
    combo.ToggleItem(0);
    EXPECT_TRUE(combo.IsTicked(0));
    // An index beyond the last item is ignored.
    combo.ToggleItem(5);   // no such item

    combo.show();
    // The picture area of the closed combo flips the current item without opening the list.
    combo.setCurrentIndex(1);
    // Half the icon width lies inside the picture column, while x = 150 further down lies to the
    // right of it.
    QTest::mouseClick(&combo, Qt::LeftButton, Qt::NoModifier, QPoint(combo.iconSize().width() / 2, 13));
    EXPECT_FALSE(combo.IsTicked(1));
    EXPECT_FALSE(combo.view()->isVisible());
    QTest::mouseClick(&combo, Qt::LeftButton, Qt::NoModifier, QPoint(150, 13));
    EXPECT_TRUE(QTest::qWaitFor([&] { return combo.view()->isVisible(); }, 10000));
    // The combo's current item is still row 1. Row 0 is made current in the list only, to show
    // that closing flips the list's row.
    combo.view()->setCurrentIndex(combo.model()->index(0, 0));
    // Closing with the pointer above the picture column flips the list's row and stays open.
    QCursor::setPos(combo.mapToGlobal(QPoint(2, 13)));
    // The pointer's position decides whether this call closes the list, so the cursor is moved
    // before each call. Row 0 was ticked by ToggleItem above and loses its tick here.
    combo.hidePopup();
    EXPECT_FALSE(combo.IsTicked(0));
    EXPECT_TRUE(combo.view()->isVisible());
    QCursor::setPos(combo.mapToGlobal(QPoint(150, 13)));
    combo.hidePopup();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !combo.view()->isVisible(); }, 10000));
}

} // namespace

#include "test_CalendarAndEdits.moc"
