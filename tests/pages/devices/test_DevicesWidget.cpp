// The device list page over a data.xml of its own: tabs by the cloud mask, rows and their state
// cells, the Config rule, row buttons after sorting, deletes one by one and by rebuild, the header
// check box, counters, and the cloud tabs.

#include <QHeaderView>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include "DevicePageFixture.h"
#include "TestPaths.h"
#include "core/InitLanguage.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/devices/DeviceOps.h"
#include "widgets/CheckBoxHeaderView.h"

using namespace devpage;

namespace {

// Finds a row by the device id kept under data role 5 of the name column, so the answer stays
// right after sorting, when row numbers no longer follow the ids. It gives -1 when no row has the
// id, and callers use the result unchecked, so they must ask for a device the table holds.
int RowOf(QTableWidget* t, int id)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 1) && t->item(r, 1)->data(5).toLongLong() == id)
            return r;
    return -1;
}

// Gives one entry per row from top to bottom. A cell without an item yields an empty string, so
// entry n still belongs to row n.
QStringList Column(QTableWidget* t, int column)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, column) ? t->item(r, column)->text() : QString());
    return out;
}

// Replaces the device operations behind the page, so that a press of Config leaves a list of ids
// and opens nothing. The other three operations report failure with -1, and a null record is noted
// as id 0.
class RecordingOps : public IDeviceMainOps
{
public:
    int AddDevice(CDeviceRecord) override { return -1; }
    int UpdateDevice(CDeviceRecord) override { return -1; }
    int DelDevice(CDeviceRecord) override { return -1; }
    void ShowRemoteConfigure(CDeviceRecord* r) override { shown.push_back(r ? r->ID : 0); }
    std::vector<int> shown;
};

using DevicesPage = DevicePageTest;

// Bit 0x10 brings the Danale tab and bit 0x20 the Ali tab. 0x3F gives the same three tabs as 0x30,
// which shows that the low four bits add none.
TEST_F(DevicesPage, TabsFollowTheCloudMaskAndTheRefreshButtonNeverShows)
{
    LoadStore({{1, "Cam", "10.0.0.1"}});
    const struct
    {
        int mask;
        QStringList tabs;
    } cases[] = {
        {0x00, {"Device.All Device"}},
        {0x10, {"Device.All Device", "Device.Danale"}},
        {0x20, {"Device.All Device", "Device.Ali Cloud"}},
        {0x30, {"Device.All Device", "Device.Danale", "Device.Ali Cloud"}},
        {0x3F, {"Device.All Device", "Device.Danale", "Device.Ali Cloud"}},
    };
    for (const auto& c : cases) {
        // The mask is set before the page is built, and each mask gets a new page.
        CAppContext::GetInstance()->m_Settings.m_nP2P = c.mask;
        CDevicesWidget* page = MakePage();
        page->show();
        QStringList tabs;
        for (int i = 0; i < Ui().widgetDevice->count(); ++i)
            tabs << Ui().widgetDevice->tabText(i);
        EXPECT_EQ(tabs, c.tabs) << c.mask;
        // The page has to be shown first: isVisible() is false for every child of a hidden parent,
        // so without show() this would pass for any button.
        EXPECT_FALSE(Ui().btnUpStatus->isVisible()) << c.mask;
        EXPECT_EQ(Ui().danaSwnd->currentIndex(), 0);
        EXPECT_EQ(Ui().AliSwnd->currentIndex(), 0);
    }
}

// The fourth value of a spec is the address method: 0 and 1 land in the All Device table, 9 in the
// Danale table and 16 in the Ali table. The seventh is the organization, 5 being "Area" and 0
// "Devices".
TEST_F(DevicesPage, RowsListStoredDevicesInTheTableOfTheirAddressMethod)
{
    LoadStore({{1, "Front", "10.0.0.1", 0, 0, 2, 5, 8000, "AA:01", 0},
               {2, "Cloudy", "DANA01", 9, 0, 1},
               {3, "Ali cam", "ALI01", 16, 0, 1},
               {4, "Orphan", "10.0.0.4", 0, 0, 1, 77},
               {5, "", "10.0.0.5", 1, 0, 9, 0, 6036, "", 7}});
    MakePage();
    QTableWidget* all = Ui().tableAll;
    // Five devices are stored and two are listed here: 2 and 3 go to the cloud tables, and 4
    // belongs to organization 77 and gets no row in any of the tables.
    ASSERT_EQ(all->rowCount(), 2);
    EXPECT_EQ(Column(all, 1), QStringList({"Front", "10.0.0.5"}));   // an empty name shows the address
    EXPECT_EQ(Column(all, 2), QStringList({"10.0.0.1", "10.0.0.5"}));
    EXPECT_EQ(Column(all, 3), QStringList({"NorvModel", "Device.Unknown model"}));   // no adapter for its kind
    EXPECT_EQ(Column(all, 4), QStringList({"Device.IPC", "Device.IPC"}));
    EXPECT_EQ(Column(all, 5), QStringList({"8000", "6036"}));
    EXPECT_EQ(Column(all, 6), QStringList({"AA:01", ""}));
    EXPECT_EQ(Column(all, 7), QStringList({"Area", "Devices"}));
    // The organization cell keeps the id under role 5 next to the name it shows, as the name cell
    // does with the device id.
    EXPECT_EQ(all->item(0, 7)->data(5).toLongLong(), 5);
    EXPECT_EQ(all->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Column(Ui().tableDana, 1), QStringList({"Cloudy"}));
    EXPECT_EQ(Column(Ui().tableAli, 1), QStringList({"Ali cam"}));
    EXPECT_EQ(Ui().tableAli->columnCount(), 9);
    // A cell without a check box has no check state data at all, which differs from Qt::Unchecked,
    // so the test asks whether the value is valid.
    EXPECT_FALSE(Ui().tableDana->item(0, 0)->data(Qt::CheckStateRole).isValid());
    // Danale rows have Modify, Login and Delete; Ali rows no buttons at all.
    EXPECT_NE(RowButton(Ui().tableDana, 0, "btnLogin"), nullptr);
    EXPECT_EQ(RowButton(Ui().tableDana, 0, "btnConfig"), nullptr);
    EXPECT_EQ(Ui().tableAli->cellWidget(0, 8), nullptr);
    // The counter takes in the two rows of the All Device table and leaves out the Danale and Ali
    // rows.
    EXPECT_EQ(AllCount(), "2");
    EXPECT_EQ(Ui().tableEncode->rowCount(), 0);
}

// Whether a cell's text shows whole in its cell: laid out as the table's delegate lays it out
// (its mark, if any, beside it; the style's margins; wrapped where the table wraps).
class CellLayout : public QStyledItemDelegate
{
public:
    // Rebuilds the style option a view would hand its delegate, asks the style for the text's
    // rectangle, and measures the text against it. initStyleOption() is protected, which is why
    // the check lives in a delegate subclass.
    bool ShowsWhole(QTableWidget* t, int row, int column) const
    {
        const QModelIndex index = t->model()->index(row, column);
        QStyleOptionViewItem opt;
        opt.initFrom(t);
        opt.widget = t;
        opt.font = t->font();
        const int icon = t->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, t);
        // A table has no valid icon size until one is set; the style's small icon size then
        // applies, as it does in Qt's own views.
        opt.decorationSize = t->iconSize().isValid() ? t->iconSize() : QSize(icon, icon);
        opt.decorationPosition = QStyleOptionViewItem::Left;
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        if (t->wordWrap())
            opt.features |= QStyleOptionViewItem::WrapText;
        opt.rect = t->visualRect(index);
        // Adds the text, icon and check mark of the cell, and any font or alignment of its own. It
        // must come after the defaults above, which it may override, and before the next call,
        // which leaves space for the icon and check mark.
        initStyleOption(&opt, index);
        QRect room = t->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, t);
        // Qt's common style keeps this margin free on both sides when it draws item text. With a
        // frame margin of 2 it is 3, so a 106 px rectangle leaves 100 px for the text.
        const int margin = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
        room.adjust(margin, 0, -margin, 0);
        const int flags = Qt::AlignCenter | (t->wordWrap() ? Qt::TextWordWrap : 0);
        // The rectangle returned may be larger than the room given. Wrapped text mostly grows in
        // height and unwrapped text in width, so both are compared.
        const QRect needed = QFontMetrics(opt.font).boundingRect(room, flags, opt.text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    }
};

// The tool tip the view shows for the pointer resting on a cell; empty for none. A hidden tip
// stays up a moment with its text, so a mark is put up first: a cell without a tip leaves it.
QString TipOver(QTableWidget* t, int row, int column)
{
    // visualItemRect() is in viewport coordinates, so the global point must be mapped from the
    // viewport and not from the table, whose origin lies outside the headers.
    const QPoint at = t->visualItemRect(t->item(row, column)).center();
    const QPoint global = t->viewport()->mapToGlobal(at);
    const QString mark = QStringLiteral("(no tip from the cell)");
    QToolTip::showText(global, mark, t->viewport());
    QHelpEvent tip(QEvent::ToolTip, at, global);
    // An item view handles tool tip events that arrive at its viewport. sendEvent() returns after
    // the handling, so the tip can be read at once.
    QApplication::sendEvent(t->viewport(), &tip);
    const QString text = QToolTip::isVisible() && QToolTip::text() != mark ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
}

// Every text cell of the All Device table that its column cuts shows its whole text as its
// tip: rows as built and as they follow their devices, in both skins dressed as start-up
// dresses the program, at the largest window (1280 x 1024) and at the window's first size.
TEST_F(DevicesPage, EveryCellItsColumnCutsShowsWholeInItsTip)
{
    // In English, as an operator reads the page; the next test's set-up selects no language.
    ASSERT_TRUE(WriteConfigLanguage("English"));
    // A destructor does this so that the language is set up again on every way out, including an
    // ASSERT that returns early. Other tests compare with untranslated keys such as
    // "Device.Online".
    struct Unselect { ~Unselect() { CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin")); } } unselect;
    const struct
    {
        const char* name;
        SkinChoice skin;
        QSize window;
    } cases[] = {
        {"white, largest", kWhiteSkin, {1280, 1024}},
        {"white, first size", kWhiteSkin, {1024, 768}},
        {"dark, largest", kDarkSkin, {1280, 1024}},
        {"dark, first size", kDarkSkin, {1024, 768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Device 2 has factory 7, which reads "Unknown model", and device 3 has state 1, which
        // reads as a network error. These supply the long texts that the checks below rely on.
        LoadStore({{1, "Front", "10.0.0.1", 0, 0, 2, 5, 8000, "AA:01", 0},
                   {2, "Gate", "10.0.0.2", 0, 0, 1, 0, 6036, "", 7},
                   {3, "Car park entrance east", "10.0.0.3", 0, 1},
                   {4, "Yard", "10.0.0.4", 0, 12},
                   {5, "Back door", "10.0.0.5", 0, 11}});
        // Device 5 starts with a handle and state 11, so that it has a link to lose later in the
        // pass.
        SetHandle(5, 15);
        // The skin is put on before the page is built, so that fonts and margins are in force when
        // the columns get their widths.
        StartupDress dress(c.skin);
        CDevicesWidget* page = MakePage();
        page->resize(c.window);
        page->show();
        QTableWidget* all = Ui().tableAll;
        // The columns fill the table's view once the page is laid out at the window's size.
        const auto laidOut = [&] {
            int columns = 0;
            for (int col = 0; col < all->columnCount(); ++col)
                columns += all->columnWidth(col);
            const int room = all->viewport()->width();
            // Sharing the width out in whole pixels may lose less than one pixel per column. With
            // 9 columns and a 900 px view, sums from 892 to 900 count as filled.
            return all->isVisible() && page->size() == c.window && columns <= room && columns > room - all->columnCount();
        };
        // Layout arrives through the event loop, so events are pumped until the widths settle.
        // Measuring earlier would judge cells at widths the operator does not see.
        ASSERT_TRUE(bridgetest::PumpUntil(laidOut, 10000));

        const CellLayout layout;
        // Compares the tip of each cut cell with its full text and returns the cut texts. The
        // caller needs that list to prove that something was cut, since with no cut cell the
        // comparison would pass without testing anything.
        const auto checkEveryCutCell = [&](const char* when) {
            SCOPED_TRACE(when);
            QStringList cut;
            for (int row = 0; row < all->rowCount(); ++row) {
                for (int col = 0; col < all->columnCount(); ++col) {
                    const QTableWidgetItem* item = all->item(row, col);
                    // Cells without text, such as those that hold buttons, and cells that show
                    // whole are passed over; a tip on them is not judged.
                    if (!item || item->text().isEmpty() || layout.ShowsWhole(all, row, col))
                        continue;
                    cut << item->text();
                    EXPECT_EQ(item->text().toStdString(), TipOver(all, row, col).toStdString())
                        << "column " << col << ", " << all->columnWidth(col) << " px";
                }
            }
            return cut;
        };
        // The texts this window is known to cut are among them.
        const QStringList built = checkEveryCutCell("as built");
        EXPECT_TRUE(built.contains("Offline (network error)")) << built.join(" | ").toStdString();
        EXPECT_TRUE(built.contains("Unknown model")) << built.join(" | ").toStdString();

        // Rows that follow their devices: one loses its link, one its adapter's kind.
        SetHandle(5, 0);
        // Handle 0 together with state 1 makes the row read as a network error. Both are changed
        // before the slot runs, because the slot gets just the id.
        SetStatus(5, 1);
        page->slot_UpdateDevice(5);
        CDeviceRecord* d = Store()->FindDeviceById(2);
        ASSERT_NE(nullptr, d);
        // Changing the factory from 7 to 0 gives the device a known model name. The reference from
        // FindDeviceById() is given back before the page refreshes the row.
        d->DevFac = 0;
        d->Release();
        page->slot_UpdateDevice(2);
        EXPECT_EQ("NorvModel", all->item(RowOf(all, 2), 3)->text());
        const QStringList followed = checkEveryCutCell("after following their devices");
        // Device 3 had this text from the start and device 5 has just gained it, which makes two.
        EXPECT_EQ(2, followed.count("Offline (network error)")) << followed.join(" | ").toStdString();
        // The page goes before the skin object leaves scope at the end of the pass, so it is not
        // left alive while the skin is taken off.
        m_page.reset();
    }
}

// Covers the two ways a state cell gets its text: when the row is built, and when
// slot_UpdateDevice() refreshes it. Device 1 has a handle and reads Online in spite of state 2,
// while Danale device 2 has a handle and the same state and reads Offline.
TEST_F(DevicesPage, StateCellsOfBuiltAndRefreshedRows)
{
    LoadStore({{1, "A", "10.0.0.1", 0, 2}, {2, "D", "DANA2", 9, 2}, {3, "E", "DANA3", 9, 10},
               {4, "F", "DANA4", 9, 11}, {5, "G", "10.0.0.5", 0, 1}, {6, "H", "ALI6", 16, 1},
               {7, "I", "10.0.0.7", 0, 12}});
    SetHandle(1, 11);
    SetHandle(2, 12);
    SetHandle(3, 13);
    MakePage();
    const struct
    {
        QTableWidget* table;
        int id;
        const char* text;
        // The picture that goes with the text: 0 beside the online texts and 1 beside the offline
        // ones, "Not logged in" counting as online.
        int frame;
    } built[] = {
        {Ui().tableAll, 1, "Device.Online", 0},
        {Ui().tableDana, 2, "Device.Offline(Can not find network host)", 1},
        {Ui().tableDana, 3, "Device.Online", 0},
        {Ui().tableDana, 4, "Device.Offline", 1},
        {Ui().tableAll, 5, "Device.Offline(Network errors)", 1},
        {Ui().tableAli, 6, "Device.Offline(Network errors)", 1},
        {Ui().tableAll, 7, "Device.Online(Not logged in)", 0},
    };
    for (const auto& c : built) {
        EXPECT_EQ(StateOf(c.table, c.id).first, QLatin1String(c.text)) << c.id;
        EXPECT_EQ(StateOf(c.table, c.id).second, c.frame) << c.id;
        EXPECT_FALSE(c.table->item(RowOf(c.table, c.id), 8)->icon().isNull()) << c.id;
    }
    for (int id = 1; id <= 7; ++id)
        m_page->slot_UpdateDevice(id);
    // A refresh does not repeat the rule of the build for Danale rows: state 10 read Online above
    // and reads as an unknown error now, although nothing in the record changed.
    EXPECT_EQ(StateOf(Ui().tableDana, 3).first, "Device.Offine(Unknow Error)");
    EXPECT_EQ(StateOf(Ui().tableDana, 3).second, 1);
    EXPECT_EQ(StateOf(Ui().tableDana, 4).first, "Device.Offline");
    EXPECT_EQ(StateOf(Ui().tableAll, 1).first, "Device.Online");
    EXPECT_EQ(OnlineCount(), "1");   // state 12 counts; a handle with state 2 does not
}

// Config needs a handle, so device 5 is disabled. Device 4 is disabled by the 2 in SetHandle's
// third argument. With address method 3 the fourth argument decides: 0 disables device 2 and 1
// enables device 3.
TEST_F(DevicesPage, ConfigButtonFollowsItsRuleAndTheMenuRight)
{
    LoadStore({{1, "P", "10.0.0.1"}, {2, "Q", "CLOUD2", 3}, {3, "R", "CLOUD3", 3}, {4, "S", "10.0.0.4"}, {5, "T", "10.0.0.5"}});
    SetHandle(1, 5, 0);
    SetHandle(2, 6, 0, 0);
    SetHandle(3, 7, 0, 1);
    SetHandle(4, 8, 2);
    MakePage();
    const struct
    {
        int id;
        bool enabled;
    } cases[] = {{1, true}, {2, false}, {3, true}, {4, false}, {5, false}};
    for (const auto& c : cases) {
        QPushButton* config = RowButton(Ui().tableAll, RowOf(Ui().tableAll, c.id), "btnConfig");
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->isEnabled(), c.enabled) << c.id;
        // isHidden() tells whether the button itself was hidden. isVisible() would be false here
        // in any case, since the page is not shown.
        EXPECT_FALSE(config->isHidden());
    }
    // Login enables without the rule; a refresh applies it again.
    m_page->slot_LonginDevice(4);
    QPushButton* config4 = RowButton(Ui().tableAll, RowOf(Ui().tableAll, 4), "btnConfig");
    EXPECT_TRUE(config4->isEnabled());
    m_page->slot_UpdateDevice(4);
    EXPECT_FALSE(config4->isEnabled());

    // Clears bit 0x40 and leaves the other rights, which gives 0xFFBF. The page is built anew
    // after the change so that its rows are made under the new rights.
    CAppContext::GetInstance()->m_Rights.m_nMenuRight = 0xFFFF & ~0x40;
    MakePage();
    for (int r = 0; r < Ui().tableAll->rowCount(); ++r)
        EXPECT_TRUE(RowButton(Ui().tableAll, r, "btnConfig")->isHidden()) << r;
    m_page->slot_LonginDevice(5);
    QPushButton* config5 = RowButton(Ui().tableAll, RowOf(Ui().tableAll, 5), "btnConfig");
    // Enabled and hidden are separate: a login still enables the button, but does not bring it
    // back for a user without the right.
    EXPECT_TRUE(config5->isEnabled());
    EXPECT_TRUE(config5->isHidden());
}

TEST_F(DevicesPage, RowButtonsReachTheirDeviceAfterSortingByName)
{
    LoadStore({{1, "bravo", "10.0.0.1"}, {2, "charlie", "10.0.0.2"}, {3, "alpha", "10.0.0.3"}});
    MakePage();
    m_page->show();
    QTableWidget* all = Ui().tableAll;
    // The order becomes alpha (3), bravo (1), charlie (2), so no row number matches the stored
    // order. A button that remembered its first row would reach the wrong device.
    all->sortByColumn(1, Qt::AscendingOrder);
    ASSERT_EQ(Column(all, 1), QStringList({"alpha", "bravo", "charlie"}));
    all->viewport()->grab();   // a repaint numbers the rows again
    EXPECT_EQ(Column(all, 0), QStringList({"1", "2", "3"}));

    RowButton(all, 0, "btnLogin")->click();
    const auto logins = m_logic->Sent(202);
    ASSERT_EQ(logins.size(), 1u);
    // Word 40 of the login message carries the device id: 3 for alpha, now in the top row.
    EXPECT_EQ(logins[0].Word(40), 3);
    EXPECT_FALSE(RowButton(all, 0, "btnLogin")->isChecked());   // until the result arrives

    QString edited;
    // The name is read while the dialog is open. The lambda captures a local by reference, so it
    // may run only while this test is active.
    m_answers.onDialog = [&](CDeviceAddDialog& dlg) { edited = dlg.lineDeviceName->text(); };
    RowButton(all, 1, "btnModify")->click();
    EXPECT_EQ(edited, "bravo");

    RowButton(all, 2, "btndelete")->click();
    EXPECT_EQ(m_answers.asked, 1);
    EXPECT_EQ(Store()->FindDeviceById(2), nullptr);
    EXPECT_EQ(Column(all, 1), QStringList({"alpha", "bravo"}));

    // A device added afterwards goes to the end, not to its sorted place.
    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.DevName, "aardvark");
    std::strcpy(r.Adress, "10.0.0.9");
    r.Port = 6036;
    // The new row comes from the operation alone; the page is not rebuilt, and the order of the
    // earlier sort stays as it was.
    ASSERT_EQ(DeviceMainOps()->AddDevice(r), 0);
    EXPECT_EQ(Column(all, 1), QStringList({"alpha", "bravo", "aardvark"}));
    EXPECT_EQ(AllCount(), "3");
}

TEST_F(DevicesPage, DeleteAsksAndLogsTheAddressAndACancelKeepsTheDevice)
{
    LoadStore({{1, "one", "10.0.0.1"}, {2, "two", "SER2", 2, 0, 1, 0, 6036, "MAC-2"}});
    MakePage();
    // Answer 0 declines the question, so the row must still be there. The log check below also
    // shows that a declined delete writes no entry.
    m_answers.answer = 0;
    RowButton(Ui().tableAll, 0, "btndelete")->click();
    EXPECT_EQ(Ui().tableAll->rowCount(), 2);
    m_answers.answer = 1;
    // The lower row goes first, so the other device is still at row 0 for the next press.
    RowButton(Ui().tableAll, 1, "btndelete")->click();
    RowButton(Ui().tableAll, 0, "btndelete")->click();
    EXPECT_EQ(Ui().tableAll->rowCount(), 0);
    QStringList logged;
    Inner_Msg_t m;
    // Empties the mailbox until it reports no more messages, and keeps the texts of the log
    // entries, which start at byte 64. Other messages are dropped.
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&m) == 0)
        if (m.command == 5 && m.Word(20) == 10)
            logged << QString::fromUtf8(reinterpret_cast<const char*>(m.Bytes() + 64));
    // The device with address method 2 is logged by its MAC field, not by its address SER2, and
    // the plain one by its IP address. The order is that of the presses.
    EXPECT_EQ(logged, QStringList({"Device.Del device,Serial:MAC-2", "Device.Del device,Ip:10.0.0.1"}));
    EXPECT_EQ(AllCount(), "0");
    QFile data(DataFile());
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    // The delete has to reach the file on disk as well as the table.
    EXPECT_FALSE(data.readAll().contains("10.0.0.1"));
}

TEST_F(DevicesPage, CheckedDeleteRemovesTenRowByRowAndElevenByOneRebuild)
{
    for (int count : {10, 11}) {
        std::vector<DeviceSpec> specs;
        static char names[12][16], addresses[12][16];
        for (int i = 0; i < 12; ++i) {
            std::snprintf(names[i], sizeof names[i], "dev%02d", i);
            std::snprintf(addresses[i], sizeof addresses[i], "10.0.1.%d", i + 1);
            specs.push_back({i + 1, names[i], addresses[i]});
        }
        LoadStore(specs);
        MakePage();
        QTableWidget* all = Ui().tableAll;
        for (int r = 0; r < count; ++r)
            all->item(r, 0)->setCheckState(Qt::Checked);
        std::vector<int> removals;   // rows removed per step, in order
        // first and last are both included, hence the + 1: clearing rows 0 to 11 is noted as 12.
        // The lambda writes to a local list, so the table must not lose rows after that list is
        // gone.
        QObject::connect(all->model(), &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int last) { removals.push_back(last - first + 1); });
        m_answers.asked = 0;
        Ui().btnDelete->click();
        // One question covers the whole batch, however many rows are checked. The count is set to
        // 0 first because it carries over from the earlier pass.
        EXPECT_EQ(m_answers.asked, 1);
        EXPECT_EQ(all->rowCount(), 12 - count) << count;
        EXPECT_EQ(AllCount(), QString::number(12 - count)) << count;
        EXPECT_EQ(OnlineCount(), "0");
        int singles = 0;
        for (int n : removals)
            singles += n == 1 ? 1 : 0;
        if (count == 10) {
            // Ten checked rows must give at least ten removals of one row each, so a rebuild
            // cannot pass for them.
            EXPECT_GE(singles, 10);
        } else {
            ASSERT_FALSE(removals.empty());
            // With eleven checked, the first removal takes all 12 rows, including the unchecked
            // one, which is then listed again.
            EXPECT_EQ(removals.front(), 12) << "the rows stay until the one rebuild clears them all";
        }
        for (int id = 1; id <= count; ++id)
            EXPECT_EQ(Store()->FindDeviceById(id), nullptr) << id;
        // The per-row removal is connected again after the rebuild.
        m_answers.asked = 0;
        // Row 0 is now the first device that survived. One more delete leaves 12 - 10 - 1 = 1 row
        // in the first pass and 12 - 11 - 1 = 0 in the second.
        all->item(0, 0)->setCheckState(Qt::Checked);
        Ui().btnDelete->click();
        EXPECT_EQ(all->rowCount(), 12 - count - 1);
    }
}

TEST_F(DevicesPage, DeleteWithNothingCheckedStillAsksAndDeletesNothing)
{
    LoadStore({{1, "one", "10.0.0.1"}});
    MakePage();
    // Other tests delete without setting an answer, so the default one accepts. The row therefore
    // stays because nothing was checked, not because the question was declined.
    Ui().btnDelete->click();
    EXPECT_EQ(m_answers.asked, 1);
    EXPECT_EQ(Ui().tableAll->rowCount(), 1);
}

TEST_F(DevicesPage, HeaderCheckBoxFollowsTheRowsAndChecksThemAll)
{
    LoadStore({{1, "a", "10.0.0.1"}, {2, "b", "10.0.0.2"}, {3, "c", "10.0.0.3"}});
    MakePage();
    m_page->show();
    QTableWidget* all = Ui().tableAll;
    // The cast is not checked at run time, so the table must have this header class installed.
    auto* header = static_cast<CCheckBoxHeaderView*>(all->horizontalHeader());
    for (int r = 0; r < 3; ++r)
        all->item(r, 0)->setCheckState(Qt::Checked);
    // The values follow Qt::CheckState: 0 for no row checked, 1 for some and 2 for all.
    EXPECT_EQ(header->CheckState(), 2);
    all->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(header->CheckState(), 1);
    all->item(0, 0)->setCheckState(Qt::Unchecked);
    all->item(2, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(header->CheckState(), 0);
    all->item(2, 0)->setCheckState(Qt::Checked);
    // The click has to start from the mixed state, with one row of three checked, to show that it
    // checks the rest and does not clear them.
    ASSERT_EQ(header->CheckState(), 1);
    const QPoint box = header->CheckBoxRect().center();
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(all->item(r, 0)->checkState(), Qt::Checked) << r;
    EXPECT_EQ(header->CheckState(), 2);
}

// States 11 and 12 both count as online. The online count goes 1, 1 after the add, 2, 1, 2 and
// ends at 1, while the device count goes 2, 3, 2.
TEST_F(DevicesPage, CountersFollowAddDeleteUpdateAndLogin)
{
    LoadStore({{1, "a", "10.0.0.1", 0, 11}, {2, "b", "10.0.0.2", 0, 0}});
    MakePage();
    EXPECT_EQ(AllCount(), "2");
    EXPECT_EQ(OnlineCount(), "1");

    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.DevName, "c");
    std::strcpy(r.Adress, "10.0.0.3");
    r.Port = 6036;
    ASSERT_EQ(DeviceMainOps()->AddDevice(r), 0);
    EXPECT_EQ(AllCount(), "3");
    EXPECT_EQ(OnlineCount(), "1");
    const auto queued = m_logic->Sent(203);
    ASSERT_EQ(queued.size(), 1u);

    // The signal carries just the id, so the state must be in the store before it is emitted. The
    // same order holds for the logout and login below.
    SetStatus(2, 12);
    emit m_wnd->sig_UpdateDevice(2);
    EXPECT_EQ(OnlineCount(), "2");

    SetStatus(1, 0);
    emit m_wnd->sig_LogoutDevice(1, 0);
    EXPECT_EQ(OnlineCount(), "1");
    EXPECT_EQ(StateOf(Ui().tableAll, 1).first, "Device.Offline");
    EXPECT_FALSE(RowButton(Ui().tableAll, RowOf(Ui().tableAll, 1), "btnLogin")->isChecked());
    SetStatus(1, 11);
    emit m_wnd->sig_LoginDevice(1);
    EXPECT_EQ(OnlineCount(), "2");
    EXPECT_EQ(StateOf(Ui().tableAll, 1), std::make_pair(QString("Device.Online"), 0));
    // The login button's checked state follows the result: off after the logout signal, on after
    // the login signal.
    EXPECT_TRUE(RowButton(Ui().tableAll, RowOf(Ui().tableAll, 1), "btnLogin")->isChecked());

    CDeviceRecord* two = Store()->FindDeviceById(2);
    CDeviceRecord copy;
    // The record is copied and its reference given back before the delete, so the test holds no
    // reference to a record that is about to go.
    copy.Assign(*two);
    two->Release();
    DeviceMainOps()->DelDevice(copy);
    EXPECT_EQ(AllCount(), "2");
    EXPECT_EQ(OnlineCount(), "1");
}

TEST_F(DevicesPage, RemovalAnnouncedAfterTheRecordIsGoneStillRemovesTheRow)
{
    LoadStore({{1, "a", "10.0.0.1"}, {2, "b", "DANA2", 9}});
    MakePage();
    // The record goes first, so the page can no longer look up its address method to choose a
    // table. It has to find the row by the id kept in the tables.
    ASSERT_EQ(0, Store()->RemoveDevice(2));
    emit m_wnd->sig_DelDevice(2, 0);
    EXPECT_EQ(Ui().tableDana->rowCount(), 0);
    EXPECT_EQ(Ui().tableAll->rowCount(), 1);
    emit m_wnd->sig_DelDevice(99, 0);   // no row anywhere: nothing changes
    EXPECT_EQ(Ui().tableAll->rowCount(), 1);
}

// A Danale delete is a request to the account: message 213 goes out with the cloud id, while the
// row and the stored record both stay.
TEST_F(DevicesPage, DanaleRowDeleteAsksTheAccountAndKeepsTheRow)
{
    CAppContext::GetInstance()->m_Settings.m_nP2P = 0x10;
    LoadStore({{2, "cloud", "DANA-ID-2", 9}});
    MakePage();
    RowButton(Ui().tableDana, 0, "btndelete")->click();
    const auto sent = m_logic->Sent(213);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0].Text(64), "DANA-ID-2");
    EXPECT_EQ(Ui().tableDana->rowCount(), 1);
    CDeviceRecord* still = Store()->FindDeviceById(2);
    // EXPECT does not stop the test, so the pointer is checked again before its reference is given
    // back.
    EXPECT_NE(still, nullptr);
    if (still)
        still->Release();
}

TEST_F(DevicesPage, ConfigOpensTheRemotePageOrAsksAFactoryTwelveDevice)
{
    LoadStore({{1, "a", "10.0.0.1"}, {2, "b", "10.0.0.2", 0, 0, 1, 0, 6036, "", 12}});
    // Both devices need a handle, because without one Config is disabled and click() does nothing
    // on a disabled button.
    SetHandle(1, 3);
    SetHandle(2, 4);
    RecordingOps ops;
    SetDeviceMainOps(&ops);
    MakePage();
    RowButton(Ui().tableAll, RowOf(Ui().tableAll, 1), "btnConfig")->click();
    RowButton(Ui().tableAll, RowOf(Ui().tableAll, 2), "btnConfig")->click();
    // The recorder is a local object, so it is taken out before any ASSERT below can return and
    // leave a pointer to it behind.
    SetDeviceMainOps(nullptr);
    EXPECT_EQ(ops.shown, std::vector<int>({1}));
    const auto sent = m_logic->Sent(262);
    ASSERT_EQ(sent.size(), 1u);
    // Factory 12 takes another path: message 262 with the device id in word 40, and no call to the
    // remote page. Device 1, with factory 0, is the one that was recorded.
    EXPECT_EQ(sent[0].Word(40), 2);
    EXPECT_EQ(sent[0].Word(20), 0);
    EXPECT_EQ(sent[0].Word(44), 0);
}

TEST_F(DevicesPage, CloudLoginsShowTheirTablesAndTheDanaleFlag)
{
    CAppContext::GetInstance()->m_Settings.m_nP2P = 0x30;
    LoadStore({{1, "a", "10.0.0.1"}});
    MakePage();
    EXPECT_EQ(CAppContext::GetInstance()->m_UiState.m_byCloudLoginDone, 0);
    // The login widget's own signal is emitted, so no account is needed. Each cloud stack moves
    // from index 0 to its table at index 1 without touching the other, and the Danale login also
    // sets the flag.
    emit Ui().LoginDanale->sig_LoginSuccess();
    EXPECT_EQ(Ui().danaSwnd->currentIndex(), 1);
    EXPECT_EQ(CAppContext::GetInstance()->m_UiState.m_byCloudLoginDone, 1);
    EXPECT_EQ(Ui().AliSwnd->currentIndex(), 0);
    emit Ui().LoginAli->sig_LoginSuccess();
    EXPECT_EQ(Ui().AliSwnd->currentIndex(), 1);
}

TEST_F(DevicesPage, ShareSendsOnlyWithAConfiguredAccount)
{
    LoadStore({{2, "cloud", "DANA-ID-2", 9}});
    MakePage();
    // No placed button reaches the slot; a button of our own stands for one in the row.
    QPushButton share(Ui().tableDana->cellWidget(0, 9));
    QObject::connect(&share, &QPushButton::clicked, m_page.get(), &CDevicesWidget::btnShare_click);
    share.click();
    EXPECT_TRUE(m_logic->Sent(215).empty());
    QFile ini(m_dir.path() + "/Config.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Device]\nShareAccount=friend@example.org\n");
    // Closing writes the text out before the second press. The page was built before the file
    // existed, so the account must be read at the press and not kept from the build.
    ini.close();
    share.click();
    const auto sent = m_logic->Sent(215);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0].Text(64), "DANA-ID-2");
    EXPECT_STREQ(sent[0].Text(320), "friend@example.org");
}

TEST_F(DevicesPage, OrganizationListingIsDepthFirstWithOwnDevicesFirst)
{
    LoadStore({{1, "sub", "10.0.0.1", 0, 0, 1, 5}, {2, "root-a", "10.0.0.2"}, {3, "root-b", "10.0.0.3"}});
    MakePage();
    // MakePage() has already filled the tables, so they are emptied first; otherwise the listing
    // would add to rows that are there.
    m_page->ClearDeviceTables();
    EXPECT_EQ(AllCount(), "0");
    int pos = 0;
    // The position goes in as the first row to use and comes back as the next free one: 0 becomes
    // 3. Device 1 is stored first but listed last, because it belongs to organization 5 below the
    // root.
    m_page->FillOrgDevices(pos, 0);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(Column(Ui().tableAll, 1), QStringList({"root-a", "root-b", "sub"}));
    EXPECT_EQ(Column(Ui().tableAll, 7), QStringList({"Devices", "Devices", "Area"}));
    EXPECT_EQ(AllCount(), "3");
    int none = 0;
    m_page->FillOrgDevices(none, 404);   // an unknown organization adds nothing
    EXPECT_EQ(none, 0);
    EXPECT_EQ(Ui().tableAll->rowCount(), 3);
}

TEST_F(DevicesPage, CloudStateRefreshAsksOnceUntilTheAnswer)
{
    LoadStore({{1, "a", "10.0.0.1"}});
    MakePage();
    // The slot is called directly because the button is hidden. Disabling the button is what marks
    // a request as pending.
    m_page->btnUpStatus_click();
    EXPECT_EQ(m_logic->Sent(216).size(), 1u);
    EXPECT_FALSE(Ui().btnUpStatus->isEnabled());
    // Result 0 leaves the button disabled and result 1 enables it again. It stays hidden in both
    // cases.
    emit m_wnd->sig_DevStutasResult(0);
    EXPECT_FALSE(Ui().btnUpStatus->isEnabled());
    emit m_wnd->sig_DevStutasResult(1);
    EXPECT_TRUE(Ui().btnUpStatus->isEnabled());
    EXPECT_TRUE(Ui().btnUpStatus->isHidden());
}

}  // namespace
