// Saved views: the save dialog, the page's save operation, the view tree with its menus and
// restore, and the group name dialog over both stores.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include "LiveViewFixture.h"
#include "core/InitLanguage.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/SaveViewDialog.h"
#include "pages/liveview/VideoGroupAddDialog.h"
#include "pages/liveview/ViewTreeWidget.h"
#include "store/XMLViewInfo.h"

using namespace livepage;
using namespace liveview;

namespace {

// Looks a text key up with TranslateText, so the expectations are written as keys and do not
// depend on the wording of one language.
QString T(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

// Reads the data of the actions as text in menu order, so a comparison covers the sequence of the
// entries as well as their ids. An action without data still takes a place, as an empty string.
QStringList MenuIds(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->data().toString();
    return out;
}

}  // namespace

// Fixture for the saved view tests. Menus and dialogs would wait for a user, so both are replaced:
// the menu runner notes what was offered and triggers the entry whose id is in m_pick, and a
// dialog hook set by the test fills in the dialog and returns its result. AddGroup and AddView
// write straight to XMLViewInfo. A tree built afterwards reads those records, but one that already
// exists needs m_wnd->UpdateView() to show them.
class SavedViews : public LiveTest
{
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        // Has to come before the first AddGroup or AddView, so that the records go to a file in
        // the fixture's own directory.
        XMLViewInfo::SetFilePath(m_dir.path() + "/viewinfo.xml");
        LoadStore({{1, "Front", 0, 1, 8}, {2, "Door", 0, 2, 1}});
        // The runner is set on the class and not on an object, and it captures this, so TearDown
        // must take it away before the fixture is gone.
        CLiveViewWidget::SetMenuRunner([this](QMenu* menu) {
            // Noted before an entry is triggered, so m_menus holds the menu as it was offered,
            // whatever the action changes afterwards.
            m_menus.push_back(MenuIds(menu));
            for (QAction* a : menu->actions()) {
                if (a->data().toInt() == m_pick)
                    a->trigger();
            }
        });
    }
    void TearDown() override
    {
        // The runner refers to this fixture, and a dialog hook may refer to locals of a test that
        // has returned, so both are cleared before the base class tears down.
        CLiveViewWidget::SetMenuRunner(nullptr);
        SetDialogHook(nullptr);
        LiveTest::TearDown();
    }
    // XMLViewInfo::AddGroup reports only success, so the id it issued is found by a reverse lookup
    // on the name. QMap::key returns the first match in key order, so the name should be unique;
    // for a name that is not found the result is an empty string.
    static QString AddGroup(const QString& name)
    {
        EXPECT_TRUE(XMLViewInfo::AddGroup(name));
        QMap<QString, QString> groups;
        XMLViewInfo::GetGroups(groups);
        return groups.key(name);
    }
    // Gets the new id as AddGroup does, but searches only the views of the given group, so an
    // equal name in another group does not disturb the lookup.
    static QString AddView(const QString& group, const QString& name, const QString& screens,
                           const QList<ViewWndRecord>& windows)
    {
        ViewRecord v;
        v.Groudid = group;
        v.Name = name;
        v.ScreenNumber = screens;
        v.windows = windows;
        EXPECT_TRUE(XMLViewInfo::AddView(v));
        QMap<QString, QString> views;
        XMLViewInfo::GetViewsOfGroup(views, group);
        return views.key(name);
    }
    // Builds a window entry as text fields, so a test can also pass an empty string for a field.
    // With the defaults it describes a window that plays stream 1 with its switch flag set.
    static ViewWndRecord Wnd(const char* no, const char* dev, const char* ch, const char* stream = "1",
                             const char* status = "1", const char* nerver = "1")
    {
        ViewWndRecord w;
        w.WndNo = no;
        w.RealPlayType = stream;
        w.DevID = dev;
        w.ChannelNo = ch;
        w.PlayStatus = status;
        w.ShowType = "0";
        w.NerverFocus = nerver;
        return w;
    }
    // Puts a window's shared state into open and playing without sending a request. The state
    // belongs to the context; the pointer is returned so that a caller can change one more field.
    // Type 1 is a window the operator opened, type 3 one of a tour.
    static CPlayWndInfo* Window(int page, int window, int dev, int channel, int stream, int type)
    {
        CPlayWndInfo* s = CAppContext::GetInstance()->GetLiveWndState(page, window);
        s->m_nDevID = dev;
        s->m_nChannel = channel;
        s->m_nStream = stream;
        s->m_nOpened = 1;
        s->m_nPlayState = 1;
        s->m_nWndType = type;
        s->m_nAutoStream = 1;
        return s;
    }
    // Searches groups and views alike at every depth and returns the first exact match, or null.
    // Look the item up again after a change instead of keeping the pointer, because an update
    // rebuilds the tree.
    static QTreeWidgetItem* FindItem(CViewTreeWidget& tree, const QString& text)
    {
        const auto found = tree.Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // One list of ids for each menu that was run, the latest at the back.
    std::vector<QStringList> m_menus;
    // Id of the entry to trigger, set before the click that runs the menu. The menus here offer no
    // id 0, so the default triggers nothing.
    int m_pick = 0;
};

// ---- The save dialog ------------------------------------------------------------------------

TEST_F(SavedViews, SaveDialogRefusesEmptyAndExistingNamesAndListsGroupsInTextOrder)
{
    // Built while the store has no group, so the hint to create one shows at once. A name alone is
    // still enough to accept the dialog.
    CSaveViewDialog none(nullptr);
    EXPECT_FALSE(none.labHint->isHidden());
    EXPECT_EQ(none.labHint->text(), T("LiveView.Please create a view group!"));
    none.lineName->setText("Lonely");
    none.btnOk_click();
    EXPECT_EQ(none.result(), QDialog::Accepted);
    EXPECT_EQ(none.GroupId(), "0") << "no group: the view goes under group 0";

    // Ids 0..10 are issued; 10 sorts before 2 as text.
    for (int i = 0; i < 11; ++i)
        AddGroup(QString("G%1").arg(i));
    // "Taken" belongs to the group "Last", which the test never picks in the dialog. The refusal
    // below therefore comes from a name check across groups.
    AddView(AddGroup("Last"), "Taken", "4", {});
    CSaveViewDialog d(nullptr);
    ASSERT_GE(d.cmbGroup->count(), 12);
    EXPECT_EQ(d.cmbGroup->itemText(0), "G0");
    EXPECT_EQ(d.cmbGroup->itemText(1), "G1");
    EXPECT_EQ(d.cmbGroup->itemText(2), "G10") << "ids ordered as text";
    EXPECT_EQ(d.cmbGroup->iconSize(), QSize(1, 24));

    struct Case
    {
        const char* name;
        const char* hint;
    };
    const Case cases[] = {{"", "LiveView.Please input a view name!"}, {"Taken", "LiveView.View name existed."}};
    // Both cases use the same dialog, so the second one also shows that its hint replaces the
    // first.
    for (const Case& c : cases) {
        d.lineName->setText(c.name);
        d.btnOk_click();
        EXPECT_NE(d.result(), QDialog::Accepted) << c.name;
        EXPECT_FALSE(d.labHint->isHidden()) << c.name;
        EXPECT_EQ(d.labHint->text(), T(c.hint)) << c.name;
    }
    // Row 2 holds G10, so the expected "10" shows that GroupId returns the id of the row and not
    // its position.
    d.cmbGroup->setCurrentIndex(2);
    d.lineName->setText("Fresh");
    d.btnOk_click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.ViewName(), "Fresh");
    EXPECT_EQ(d.GroupId(), "10");
}

// ---- Saving the page's windows --------------------------------------------------------------

TEST_F(SavedViews, SaveKeepsOperatorWindowsBelowTheCountAndWritesTheirFields)
{
    const QString group = AddGroup("Hall");
    CAppContext* ctx = CAppContext::GetInstance();
    CLiveViewWidget page(1);
    // With a count of 4, windows 0 to 3 of page 1 can be saved. Of the five windows set up below,
    // 0 and 2 qualify; the other three each break one condition.
    ctx->m_UiState.m_nWndCount = 4;
    Window(1, 0, 1, 2, 1, 1);
    // The cleared m_nAutoStream has to come out as NerverFocus="0" in the second record, while
    // window 0 keeps the 1.
    Window(1, 2, 2, 0, 2, 1)->m_nAutoStream = 0;
    Window(1, 3, 1, 5, 2, 3);   // a tour's window
    Window(1, 10, 1, 6, 2, 1);  // past the window count
    Window(0, 1, 1, 7, 2, 1);   // another page
    // Stands in for the user while SaveCurrentView runs its dialog. Returning result() means that
    // a refused name would reach the page as a cancelled dialog.
    SetDialogHook([&](QDialog& dlg) {
        auto& save = static_cast<CSaveViewDialog&>(dlg);
        save.lineName->setText("Morning");
        save.btnOk_click();
        return save.result();
    });
    // Attached before the save, because the spy counts only signals sent after it was made. One
    // save must give one update.
    QSignalSpy update(m_wnd.get(), SIGNAL(sig_updateView()));
    page.SaveCurrentView();
    EXPECT_EQ(update.size(), 1);

    // The raw bytes are compared, not parsed records, so the names, order and spacing of the
    // attributes are part of what is checked.
    QFile f(XMLViewInfo::FilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_TRUE(xml.contains("Groudid=\"" + group.toUtf8() + "\" ScreenNumber=\"4\" Name=\"Morning\""));
    EXPECT_TRUE(xml.contains("<Wnd WndNo=\"0\" RealPlayType=\"1\" DevID=\"1\" ChannelNo=\"2\" PlayStatus=\"1\" "
                             "ShowType=\"0\" NerverFocus=\"1\"/>"))
        << xml.constData();
    EXPECT_TRUE(xml.contains("<Wnd WndNo=\"2\" RealPlayType=\"2\" DevID=\"2\" ChannelNo=\"0\" PlayStatus=\"1\" "
                             "ShowType=\"0\" NerverFocus=\"0\"/>"))
        << xml.constData();
    EXPECT_EQ(xml.count("<Wnd "), 2) << "tour windows, windows past the count and other pages are left out";

    // A cancelled dialog saves nothing.
    SetDialogHook([](QDialog&) { return 0; });
    page.SaveCurrentView();
    EXPECT_EQ(update.size(), 1);
}

// ---- The tree and its menus -----------------------------------------------------------------

TEST_F(SavedViews, TreeListsGroupsAndViewsInIdTextOrderAndFollowsUpdates)
{
    for (int i = 0; i < 10; ++i)
        AddGroup(QString("G%1").arg(i));
    // The ten groups above take ids 0 to 9, so this one gets 10. As text that sorts after "0" and
    // "1" and before "2", which puts it in row 2.
    const QString g10 = AddGroup("Ten");
    // V-b is added first and gets the lower id. Sorting by name would put V-a on top, so the order
    // checked below shows that names play no part.
    AddView(g10, "V-b", "4", {});
    AddView(g10, "V-a", "4", {});
    CViewTreeWidget tree(0);
    ASSERT_EQ(tree.Tree()->topLevelItemCount(), 11);
    EXPECT_EQ(tree.Tree()->topLevelItem(2)->text(0), "Ten");
    QTreeWidgetItem* ten = tree.Tree()->topLevelItem(2);
    ASSERT_EQ(ten->childCount(), 2);
    EXPECT_EQ(ten->child(0)->text(0), "V-b") << "view 11 before view 12";
    // The kind role tells the two levels apart: 1 for a group, 2 for a view.
    EXPECT_EQ(ten->child(0)->data(0, CViewTreeWidget::kKindRole).toInt(), 2);
    EXPECT_EQ(ten->data(0, CViewTreeWidget::kKindRole).toInt(), 1);
    EXPECT_EQ(ten->data(0, CViewTreeWidget::kIdRole).toString(), g10);
    EXPECT_TRUE(ten->isExpanded());

    // Writes to the store alone, without a signal, so the open tree still shows 11 groups until
    // UpdateView is called.
    AddGroup("Later");
    EXPECT_EQ(tree.Tree()->topLevelItemCount(), 11) << "only the main window's update rebuilds";
    m_wnd->UpdateView();
    EXPECT_EQ(tree.Tree()->topLevelItemCount(), 12);
}

TEST_F(SavedViews, MenusAddRenameAndDeleteGroupsAndViews)
{
    const QString g = AddGroup("Hall");
    AddView(g, "Morning", "4", {});
    // Two trees for different pages: the clicks go to the first, and the second shows whether a
    // change reaches the other pages.
    CViewTreeWidget tree(3);
    CViewTreeWidget other(1);

    // Empty space: New Group through the name dialog; every page's tree follows.
    m_pick = 325;
    SetDialogHook([](QDialog& dlg) {
        auto& d = static_cast<CVideoGroupAddDialog&>(dlg);
        EXPECT_EQ(d.Kind(), int(CVideoGroupAddDialog::ViewGroup));
        EXPECT_TRUE(d.IsAddMode());
        d.lineGroudName->setText("Gate");
        // The slot writes the group itself. That is why the hook can return 0 and the group still
        // appears in both trees.
        d.slot_btnAdd();
        return 0;
    });
    tree.slot_RClickAddGroup();
    ASSERT_EQ(m_menus.back(), QStringList({"325"}));
    EXPECT_NE(FindItem(tree, "Gate"), nullptr);
    EXPECT_NE(FindItem(other, "Gate"), nullptr);

    struct Case
    {
        const char* item;
        QStringList menu;
        int pick;
        const char* newName;
        const char* gone;
        const char* appears;
    };
    // The cases build on each other and must keep this order. The first turns Morning into
    // Evening, which the third then deletes, and the second leaves two groups named Gate for the
    // deletion further down.
    const Case cases[] = {
        {"Morning", {"327", "328"}, 328, "Evening", "Morning", "Evening"},
        {"Hall", {"324", "326"}, 326, "Gate", "Hall", nullptr},  // renaming to another group's name is allowed
        {"Evening", {"327", "328"}, 327, nullptr, "Evening", nullptr},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* item = FindItem(tree, c.item);
        ASSERT_NE(item, nullptr) << c.item;
        tree.Tree()->setCurrentItem(item);
        m_pick = c.pick;
        // Set anew for each case because it reads the name from c. The delete case has no new
        // name; its question is recorded in m_asked.
        SetDialogHook([&](QDialog& dlg) {
            auto& d = static_cast<CVideoGroupAddDialog&>(dlg);
            EXPECT_FALSE(d.IsAddMode());
            EXPECT_TRUE(d.lineGroudName->text().isEmpty()) << "the current name is not filled in";
            EXPECT_TRUE(d.btnSaveContinue->isHidden());
            d.lineGroudName->setText(c.newName);
            // The same slot that adds a group in add mode applies the new name here, for views as
            // well as for groups.
            d.slot_btnAdd();
            return 0;
        });
        tree.slot_rightClicked(tree.Tree()->currentIndex());
        EXPECT_EQ(m_menus.back(), c.menu) << c.item;
        EXPECT_EQ(FindItem(tree, c.gone), nullptr) << c.item;
        // Null for the Hall case, because a group named Gate was there before and finding one
        // would prove nothing.
        if (c.appears)
            EXPECT_NE(FindItem(tree, c.appears), nullptr) << c.item;
    }
    EXPECT_EQ(m_asked.back(), T("LiveView.Are you sure to delete the view?"));
    EXPECT_TRUE(XMLViewInfo::ViewNameExists("Morning") == false);

    // Deleting a group asks; Cancel keeps it, OK removes it while its views keep their names.
    AddView(FindItem(tree, "Gate")->data(0, CViewTreeWidget::kIdRole).toString(), "Kept", "4", {});
    // AddView changed only the store. Without this update the tree would not show "Kept", and the
    // check after Cancel would fail.
    m_wnd->UpdateView();
    tree.Tree()->setCurrentItem(FindItem(tree, "Gate"));
    m_pick = 324;
    m_answer = 0;
    tree.slot_rightClicked(tree.Tree()->currentIndex());
    EXPECT_NE(FindItem(tree, "Kept"), nullptr);
    m_answer = 1;
    tree.Tree()->setCurrentItem(FindItem(tree, "Gate"));
    tree.slot_rightClicked(tree.Tree()->currentIndex());
    EXPECT_EQ(m_asked.back(), T("LiveView.Are you sure to delete the groud?"));
    // Looks for the view and not for the group, because a second group named Gate is still in the
    // tree after the deletion.
    EXPECT_EQ(FindItem(tree, "Kept"), nullptr);
    EXPECT_TRUE(XMLViewInfo::ViewNameExists("Kept"));
}

// ---- Restore ----------------------------------------------------------------------------------

TEST_F(SavedViews, RestoreFillsThisPagesWindowsUntilAChannelWithoutRight)
{
    CAppContext* ctx = CAppContext::GetInstance();
    CUserRights& r = ctx->m_Rights;
    // Keys are "device:channel", and bit 0 of the value is the right to view: "1" and "3" have it,
    // "2" does not. Clearing first also removes an "admin" key, which would let channel 1:4
    // through and hide the stop at window 6.
    r.m_ChannelRights.clear();
    r.m_ChannelRights.insert("1:0", "1");
    r.m_ChannelRights.insert("1:1", "3");
    r.m_ChannelRights.insert("1:3", "3");
    r.m_ChannelRights.insert("2:0", "1");
    r.m_ChannelRights.insert("1:4", "2");  // no view bit
    // Device 9 is not in the store but has the right, so its entry is passed over as an unknown
    // device and does not end the restore as a missing right would.
    r.m_ChannelRights.insert("9:0", "1");
    const QString g = AddGroup("Hall");
    // Two outcomes are mixed here. Entries 2, 3, 4 and 80 are skipped and the restore goes on, as
    // window 5 after them is filled. Entry 6 ends it, so window 7 stays empty although channel 1:0
    // may be viewed.
    const QList<ViewWndRecord> entries = {
        Wnd("0", "1", "0", "2", "1", "1"),
        Wnd("1", "1", "1", "1", "1", ""),   // empty switch flag counts as 0
        Wnd("2", "1", "3", "1", "0"),        // PlayStatus 0
        Wnd("3", "1", "1", ""),              // empty field
        Wnd("4", "9", "0"),                  // unknown device
        Wnd("80", "2", "0"),                 // outside the page
        Wnd("5", "2", "0", "2"),
        Wnd("6", "1", "4"),                  // no right: the restore stops here
        Wnd("7", "1", "0"),
    };
    const QString view = AddView(g, "Morning", "5", entries);
    CViewTreeWidget tree(2);
    QSignalSpy closeAll(&tree, SIGNAL(sig_closeAllWnd()));
    QSignalSpy count(&tree, SIGNAL(sig_setPageNum(int)));
    QSignalSpy titles(m_wnd.get(), SIGNAL(sig_SetWndTitle(int, int, QString)));
    QSignalSpy reconnect(m_wnd.get(), SIGNAL(sig_startReconnectTimer()));

    tree.Tree()->setCurrentItem(FindItem(tree, "Hall"));
    tree.OnNMDblclkTree(tree.Tree()->currentIndex());
    EXPECT_EQ(closeAll.size(), 1) << "a group closes the windows too";
    EXPECT_TRUE(count.isEmpty());

    tree.Tree()->setCurrentItem(FindItem(tree, "Morning"));
    tree.OnNMDblclkTree(tree.Tree()->currentIndex());
    EXPECT_EQ(closeAll.size(), 2);
    ASSERT_EQ(count.size(), 1);
    EXPECT_EQ(count[0][0].toInt(), 5);
    // One signal serves the whole restore, although three windows were filled.
    EXPECT_EQ(reconnect.size(), 1);

    struct Expect
    {
        int window;
        bool filled;
        int dev;
        int channel;
        int stream;
        int autoSwitch;
    };
    // Rows with filled set to false give no further values; the loop moves on before it would read
    // them.
    const Expect expect[] = {
        {0, true, 1, 0, 2, 1}, {1, true, 1, 1, 1, 0}, {2, false}, {3, false}, {4, false},
        {5, true, 2, 0, 2, 1}, {6, false},            {7, false},
    };
    for (const Expect& e : expect) {
        const CPlayWndInfo* s = ctx->GetLiveWndState(2, e.window);
        // m_bReconnect marks the windows that the restore has filled, so it also shows which
        // entries were passed over.
        EXPECT_EQ(s->m_bReconnect, e.filled) << e.window;
        if (!e.filled)
            continue;
        EXPECT_EQ(s->m_nDevID, e.dev) << e.window;
        EXPECT_EQ(s->m_nChannel, e.channel) << e.window;
        EXPECT_EQ(s->m_nStream, e.stream) << e.window;
        EXPECT_EQ(s->m_nAutoStream, e.autoSwitch) << e.window;
        EXPECT_EQ(s->m_nWndType, 1);
        EXPECT_EQ(s->m_nPlayState, 1);
        EXPECT_EQ(s->m_nOpened, 1);
    }
    // Runs through windows 0 to 74 of the other three pages: a restore in the tree of page 2 must
    // leave them alone.
    for (int p : {0, 1, 3})
        for (int w = 0; w < 75; ++w)
            EXPECT_FALSE(ctx->GetLiveWndState(p, w)->m_bReconnect) << "page " << p << " window " << w;
    ASSERT_EQ(titles.size(), 3);
    // Windows are numbered as page * 1000 + window, so window 0 of page 2 is 2000 and window 5 is
    // 2005.
    EXPECT_EQ(titles[0][0].toInt(), 2000);
    EXPECT_EQ(titles[2][0].toInt(), 2005);
    EXPECT_EQ(ctx->m_UiState.m_nTalkDevId, 0);
    EXPECT_EQ(view.isEmpty(), false);
}

TEST_F(SavedViews, RestoringAViewWithoutWindowsOnlySetsTheCountAndScreenNumberFiveGivesSix)
{
    AddView(AddGroup("Hall"), "Empty", "5", {});
    // A whole page is needed here. A tree on its own only signals the number 5, as the test before
    // shows; with the page around it the shared count becomes 6.
    CLiveViewWidget page(0);
    CViewTreeWidget* tree = page.Views();
    tree->Tree()->setCurrentItem(FindItem(*tree, "Empty"));
    // With no window to fill there is nothing to reconnect, so the timer signal must stay out.
    QSignalSpy reconnect(m_wnd.get(), SIGNAL(sig_startReconnectTimer()));
    tree->OnNMDblclkTree(tree->Tree()->currentIndex());
    EXPECT_EQ(CAppContext::GetInstance()->m_UiState.m_nWndCount, 6);
    EXPECT_TRUE(reconnect.isEmpty());
}

TEST_F(SavedViews, ChannelRightKeys)
{
    CUserRights& r = CAppContext::GetInstance()->m_Rights;
    r.m_ChannelRights.clear();
    r.m_ChannelRights.insert("1:0", "1");
    // 6 is binary 110, so bit 0 is clear and viewing is refused. The "x" below is not a number and
    // "1:3" has no entry; both are refused too.
    r.m_ChannelRights.insert("1:1", "6");
    r.m_ChannelRights.insert("1:2", "x");
    EXPECT_TRUE(CViewTreeWidget::HasChannelRight("1:0"));
    EXPECT_FALSE(CViewTreeWidget::HasChannelRight("1:1"));
    EXPECT_FALSE(CViewTreeWidget::HasChannelRight("1:2"));
    EXPECT_FALSE(CViewTreeWidget::HasChannelRight("1:3"));
    // The admin key grants channel 1:3, which still has no entry of its own.
    r.m_ChannelRights.insert("admin", "admin");
    EXPECT_TRUE(CViewTreeWidget::HasChannelRight("1:3"));
}

// ---- The group name dialog --------------------------------------------------------------------

TEST_F(SavedViews, GroupDialogChecksNamesAndWritesTheRightStore)
{
    CConfigStore* store = CConfigStore::GetInstance();
    AddGroup("Hall");
    const QString seventy = QString(34, QChar(0x00e9)) + "xy";  // 70 bytes of UTF-8
    struct Case
    {
        const char* what;
        int kind;
        QString name;
        bool closes;
        const char* hint;
    };
    // Kind 0 writes to the organizations of the config store and kind 1 to the view groups. Any
    // other kind, such as 5, stays open without a hint and sends no signal. "Area" is not added
    // here; it comes with the fixture's store.
    const Case cases[] = {
        {"org empty", 0, "", false, "LiveView.Place input a Groud Name."},
        {"org existing", 0, "Area", false, "LiveView.Groud name existed."},
        {"org new", 0, "Depot", true, nullptr},
        {"org 70 bytes", 0, seventy, true, nullptr},
        {"view group empty", 1, "", false, "LiveView.Place input a Groud Name."},
        {"view group existing", 1, "Hall", false, "LiveView.Groud name existed."},
        {"view group new", 1, "Gate", true, nullptr},
        {"other kind", 5, "Any", false, nullptr},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, because a hint stays visible once shown and would spoil the
        // cases that expect none.
        CVideoGroupAddDialog d(nullptr);
        d.SetKind(c.kind);
        QSignalSpy update(&d, SIGNAL(sig_updateView()));
        QSignalSpy added(m_wnd.get(), SIGNAL(sig_AddGroupOrg(int)));
        // Visibility is used to tell whether the dialog closed, so it has to be shown first; a
        // dialog never shown would count as closed.
        d.show();
        d.lineGroudName->setText(c.name);
        d.slot_btnAdd();
        EXPECT_EQ(d.isVisible(), !c.closes) << c.what;
        if (c.hint) {
            EXPECT_FALSE(d.labHint->isHidden()) << c.what;
            EXPECT_EQ(d.labHint->text(), T(c.hint)) << c.what;
        } else {
            EXPECT_TRUE(d.labHint->isHidden()) << c.what;
        }
        // Each store has its own signal: a new view group is announced by the dialog, a new
        // organization by the main window. A refused name sends neither.
        EXPECT_EQ(update.size(), c.closes && c.kind == 1 ? 1 : 0) << c.what;
        EXPECT_EQ(added.size(), c.closes && c.kind == 0 ? 1 : 0) << c.what;
    }
    EXPECT_NE(store->FindOrgIdByName("Depot"), 0);
    // Cut at 63 bytes without splitting the two-byte letters: 31 letters (62 bytes).
    const QByteArray cut = QString(31, QChar(0x00e9)).toUtf8();
    // Finding the shortened name shows that the long one was cut and stored, not refused.
    EXPECT_NE(store->FindOrgIdByName(cut.constData()), 0);
    EXPECT_TRUE(XMLViewInfo::GroupNameExists("Gate"));
    // Reads the file to show that the new organization was written to disk and is not only in
    // memory.
    QFile data(m_dir.path() + "/data.xml");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_TRUE(data.readAll().contains("OrgName=\"Depot\""));
}

TEST_F(SavedViews, SaveAndContinueTwiceAndRenames)
{
    CVideoGroupAddDialog d(nullptr);
    d.SetKind(1);
    d.show();
    for (const char* name : {"A", "B"}) {
        d.lineGroudName->setText(name);
        // Unlike slot_btnAdd, this slot keeps the dialog open and empties the field for the next
        // name. It empties the field after a refusal too, as the second "A" below shows.
        d.slot_btnSave();
        EXPECT_TRUE(d.lineGroudName->text().isEmpty());
        EXPECT_TRUE(d.isVisible());
    }
    EXPECT_TRUE(XMLViewInfo::GroupNameExists("A"));
    EXPECT_TRUE(XMLViewInfo::GroupNameExists("B"));
    d.lineGroudName->setText("A");
    d.slot_btnSave();
    EXPECT_EQ(d.labHint->text(), T("LiveView.Groud name existed."));
    EXPECT_TRUE(d.lineGroudName->text().isEmpty());
    d.lineGroudName->setText("C");
    d.slot_btnSave();
    EXPECT_FALSE(d.labHint->isHidden()) << "the message stays after a later success";
    EXPECT_EQ(d.btnOk->text(), T("LiveView.Add"));

    // Renaming an organization: the record changes and the trees hear of it; a gone one stays open.
    CVideoGroupAddDialog r(nullptr);
    // SetKind is not called, yet the rename reaches the organizations, so that is the kind a new
    // dialog starts with. The button keeps the text "Add" in rename mode.
    r.SetRenameMode();
    EXPECT_EQ(r.btnOk->text(), T("LiveView.Add"));
    // Names the record to change, so it must be set before ApplyRename. The id stays 5 and only
    // the name becomes "Zone".
    r.m_nItemId = 5;
    r.lineGroudName->setText("Zone");
    QSignalSpy edited(m_wnd.get(), SIGNAL(sig_EditGroupOrg(int)));
    EXPECT_TRUE(r.ApplyRename());
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(CConfigStore::GetInstance()->FindOrgIdByName("Zone"), 5);
    // No organization has this id, so ApplyRename returns false.
    r.m_nItemId = 444;
    EXPECT_FALSE(r.ApplyRename());
}
