// The PTZ column and the tour editor: what each control sends, the preset requests, how the
// buttons follow the window and the replies, and the editor's tables and requests.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <cstring>

#include "LiveViewFixture.h"
#include "core/InitLanguage.h"
#include "pages/liveview/PTZwnd.h"
#include "pages/liveview/Toollistdialog.h"
#include "widgets/PTZButtons.h"

using namespace livepage;
using namespace liveview;

// Each test builds a panel or editor for a page number, writes window and channel state straight
// into the app context and the config store, then acts on a control and reads the captured
// requests from m_logic. The context fields and the store must hold the state before the control
// acts.
class PtzPanel : public LiveTest
{
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        // Device 1: adapter 2 (keeps preset names); device 2: adapter 1 (no function pages).
        LoadStore({{1, "Dome", 0, 2, 4, 2}, {2, "Other", 0, 2, 1, 1}});
    }
    void TearDown() override
    {
        // The hook set by the last test captures that test's local variables by reference. They
        // are gone when TearDown runs, so the hook has to be dropped here and not left for a later
        // dialog.
        SetDialogHook(nullptr);
        LiveTest::TearDown();
    }
    // Fills in what a window shows without making it the active one; Active() does that
    // separately. The returned pointer lets a caller set one more field, as the refresh test does
    // with the mouse function.
    static CPlayWndInfo* Show(int page, int window, int dev, int channel, bool playing = true)
    {
        CPlayWndInfo* s = CAppContext::GetInstance()->GetLiveWndState(page, window);
        s->m_nDevID = dev;
        s->m_nChannel = channel;
        s->m_nOpened = playing ? 1 : 0;
        s->m_nPlayState = playing ? 1 : 0;
        s->m_nWndType = 1;
        s->m_nStream = 2;
        return s;
    }
    // Stores a channel's run state in Values[0] and its aux flag in Values[1]. In these tests 0
    // means nothing runs, 1 is a scan, 2 a pattern, 3 a tour and 4 auto pan.
    static void RunStateOf(int dev, int channel, int state, int aux = 0)
    {
        PtzSetting s;
        s.Values[0] = state;
        s.Values[1] = aux;
        CConfigStore::GetInstance()->SetPtzSetting(ChannelKey(dev, channel), s);
    }
    static void Active(int page, int window) { CAppContext::GetInstance()->m_UiState.m_nActiveWnd[page] = window; }
    // Builds a request and a response that is a copy of it apart from kind and result, so device,
    // channel, code and context agree in both. They go out through the signal of m_wnd, so a panel
    // has to be connected to it to react.
    void Reply(int cmd, int dev, int channel, int code = 0, int context = 0, int result = 0)
    {
        Inner_Msg_t req = Inner_Msg_t::Make(cmd, MSG_REQUEST);
        req.SetWord(40, dev);
        req.SetWord(16, channel);
        req.SetWord(20, code);
        req.context = context;
        Inner_Msg_t resp = req;
        resp.kind = MSG_RESPONSE;
        resp.result = result;
        emit m_wnd->sig_ptzOnLogicMsgAck(req, resp);
    }
};

TEST_F(PtzPanel, ControlsSendTheirCodesWithTheRunStateDecidingStartOrStop)
{
    struct Case
    {
        const char* what;
        int runState;  // -1: none stored
        std::function<void(CPTZwnd&)> act;
        int cmd;
        // b20, b24 and b48 are the expected words at byte offsets 20, 24 and 48 of the message.
        // Word 20 holds the control's code, word 24 a speed or a number such as the preset, and
        // word 48 is 1 for the release of a held button.
        int b20;
        int b24;
        int b48;
        size_t messages = 1;  // a press and its release send two
    };
    // Captures a pointer to the member, not a button, because the table is built before any panel
    // exists. The button is looked up in the panel that each case creates.
    auto click = [](QPushButton* CPTZwnd::*b) { return [b](CPTZwnd& p) { (p.*b)->click(); }; };
    // The "by state" rows click the same button as their start rows, and just the stored state
    // differs. With state 4 the auto pan button sends 41 in place of 40, and with state 1 the scan
    // button sends 45 in place of 44.
    const Case cases[] = {
        {"pad up press", -1, [](CPTZwnd& p) { emit p.btnptz->m_btnUp->sig_btnClick(0, 0); }, 259, 0, 8, 0},
        {"pad down-right release", -1, [](CPTZwnd& p) { emit p.btnptz->m_btnDownRight->sig_btnClick(35, 1); }, 259, 35, 8, 1},
        {"pad centre at speed 3", -1,
         [](CPTZwnd& p) {
             // The pad sends the slider's value as its speed, so word 24 is 3 here, while the pad
             // rows that leave the slider alone expect 8.
             p.StepSlider->setValue(3);
             emit p.btnptz->m_btnCenter->sig_btnClick(67, 0);
         },
         259, 67, 3, 0},
        {"zoom in press", -1, [](CPTZwnd& p) { QTest::mousePress(p.btnZoomInc, Qt::LeftButton); }, 260, 4, 8, 0},
        {"iris close release", -1,
         [](CPTZwnd& p) {
             // A release needs a press before it, so this case sends two messages. The loop checks
             // the last one, the release, whose word 48 is 1.
             QTest::mousePress(p.btnApertureDec, Qt::LeftButton);
             QTest::mouseRelease(p.btnApertureDec, Qt::LeftButton);
         },
         260, 9, 8, 1, 2},
        {"locate preset 5", -1,
         [](CPTZwnd& p) {
             // List indexes start at 0 and the numbers sent start at 1: index 4 asks for preset 5,
             // and in the next case index 2 starts tour 3.
             p.comPrewset->setCurrentIndex(4);
             p.btnPrewsetLocate->click();
         },
         261, 11, 5, 0},
        {"tour 3 start", -1,
         [](CPTZwnd& p) {
             p.comTour->setCurrentIndex(2);
             p.btnTourstart->click();
         },
         261, 14, 3, 0},
        {"auto pan start", -1, click(&CPTZwnd::btnPanstart), 261, 40, 0, 0},
        {"auto pan stop by state", 4, click(&CPTZwnd::btnPanstart), 261, 41, 0, 0},
        {"scan start", 0, click(&CPTZwnd::btnScanstart), 261, 44, 1, 0},
        {"scan stop by state", 1, click(&CPTZwnd::btnScanstart), 261, 45, 1, 0},
        {"pattern run", -1, click(&CPTZwnd::btnPattenstart), 261, 48, 1, 0},
        {"pattern stop by state", 2, click(&CPTZwnd::btnPattenstart), 261, 49, 1, 0},
        {"pattern record", -1, click(&CPTZwnd::btnPattenset), 261, 46, 1, 0},
        {"aux on", -1,
         [](CPTZwnd& p) {
             p.lineAuxOrder->setText("7");
             p.btnOpenAux->click();
         },
         261, 53, 7, 0},
        {"auto focus", -1, click(&CPTZwnd::btnAutoFous), 259, 68, 8, 0},
    };
    int channel = 10;  // each case on a channel of its own, so no run state is left from another
    for (const Case& c : cases) {
        bridgetest::ResetContext();
        ++channel;
        if (c.runState >= 0)
            RunStateOf(1, channel, c.runState);
        CPTZwnd ptz(1);
        // The window is filled in and made active after the panel was built, and RefreshForWindow
        // is not called. The panel therefore has to look up the active window and the run state at
        // the moment of the click, not keep what it saw when it was created.
        Show(1, 2, 1, channel);
        Active(1, 2);
        // Drops whatever was sent during the setup, so that the count below covers the action
        // alone.
        m_logic->Clear();
        c.act(ptz);
        const auto sent = m_logic->Sent();
        // This has to be an ASSERT, since back() on an empty list would be undefined behaviour.
        // The label in the message tells which row failed.
        ASSERT_EQ(sent.size(), c.messages) << c.what;
        const Inner_Msg_t& m = sent.back();
        EXPECT_EQ(m.command, c.cmd) << c.what;
        EXPECT_EQ(m.Word(16), channel) << c.what;
        EXPECT_EQ(m.Word(40), 1) << c.what;
        EXPECT_EQ(m.Word(20), c.b20) << c.what;
        EXPECT_EQ(m.Word(24), c.b24) << c.what;
        EXPECT_EQ(m.Word(48), c.b48) << c.what;
    }
}

TEST_F(PtzPanel, NothingLeavesWithoutAPlayingActiveWindowButButtonsStillToggle)
{
    CPTZwnd ptz(0);
    EXPECT_EQ(ptz.StepSlider->value(), 8) << "the slider shows the speed the page sends";
    EXPECT_EQ(ptz.StepSlider->toolTip(), "8");
    // The window has a device and a channel but is not playing, so it is the missing video that
    // holds the requests back, not a missing window.
    Show(0, 1, 1, 0, false);
    Active(0, 1);
    emit ptz.btnptz->m_btnUp->sig_btnClick(0, 0);
    ptz.btnScanstart->click();
    // The toggle changes locally: the button becomes checked, its tooltip switches to the stop
    // text and the function list is locked, all without a request.
    EXPECT_TRUE(ptz.btnScanstart->isChecked());
    EXPECT_EQ(ptz.btnScanstart->toolTip(), TranslateText("LiveView.Scan stop"));
    EXPECT_FALSE(ptz.comFunlist->isEnabled());
    ptz.btnPrewsetSet->click();
    ptz.linePrewset->setText("Gate");
    ptz.btnPrewsetSave->click();
    EXPECT_EQ(ptz.comPrewset->itemText(0), "1 Gate") << "the list text changes anyway";
    EXPECT_FALSE(ptz.PresetEditMode());
    EXPECT_TRUE(m_logic->Sent().empty());
}

// The name is cut to at most 31 bytes of UTF-8 and never inside a letter. Forty "n" become 31
// bytes. Twenty two-byte letters are 40 bytes and become 15 letters, or 30 bytes, because a
// sixteenth would need byte 32. An empty name is replaced by the preset number, so index 11 sends
// "12".
TEST_F(PtzPanel, PresetRequestsCarryTheirLayoutAndAShortenedName)
{
    CPTZwnd ptz(2);
    Show(2, 4, 1, 1);
    Active(2, 4);
    ptz.StepSlider->setValue(6);
    struct Case
    {
        const char* what;
        int command;
        QString name;
        QByteArray sent;
    };
    const QString fortyAscii(40, QLatin1Char('n'));
    const QString accented(20, QChar(0x00e9));  // 40 bytes
    const Case cases[] = {
        {"save, 40 bytes", 253, fortyAscii, QByteArray(31, 'n')},
        {"save, two-byte letters", 253, accented, QString(15, QChar(0x00e9)).toUtf8()},
        {"save, empty name", 253, "", "12"},
        {"delete", 254, "Gate", "Gate"},
    };
    for (const Case& c : cases) {
        m_logic->Clear();
        ptz.comPrewset->setCurrentIndex(11);
        // Edit mode has to be entered again in each round, because both save and delete leave it.
        ptz.btnPrewsetSet->click();
        ASSERT_TRUE(ptz.PresetEditMode()) << c.what;
        ptz.linePrewset->setText(c.name);
        if (c.command == 253)
            ptz.btnPrewsetSave->click();
        else
            ptz.btnPrewsetDelete->click();
        const auto sent = m_logic->Sent();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        const Inner_Msg_t& m = sent[0];
        EXPECT_EQ(m.command, c.command) << c.what;
        EXPECT_EQ(m.kind, MSG_REQUEST) << c.what;
        EXPECT_EQ(m.Word(16), 1) << c.what;
        // A save carries the slider's value, 6, in word 20, while a delete leaves words 20 and 24
        // at zero. Word 44 is the preset number in both, index 11 plus one, and the context is the
        // window, 4.
        EXPECT_EQ(m.Word(20), c.command == 253 ? 6 : 0) << c.what;
        EXPECT_EQ(m.Word(24), c.command == 253 ? 10 : 0) << c.what;
        EXPECT_EQ(m.Word(40), 1) << c.what;
        EXPECT_EQ(m.Word(44), 12) << c.what;
        EXPECT_EQ(m.context, 4) << c.what;
        // The remaining words before the text must be zero, so a value written to a wrong offset
        // shows up here.
        for (int off : {28, 32, 36, 48, 52, 56, 60})
            EXPECT_EQ(m.Word(off), 0) << c.what << " word " << off;
        // The name starts at byte 64, right behind the words. QByteArray(text) stops at the first
        // zero byte, so the loop below is needed to check that the rest of the 256 bytes is zero
        // as well.
        const char* text = reinterpret_cast<const char*>(&m) + 64;
        EXPECT_EQ(QByteArray(text), c.sent) << c.what;
        for (int i = c.sent.size(); i < 256; ++i)
            ASSERT_EQ(text[i], 0) << c.what << " byte " << 64 + i;
        EXPECT_FALSE(ptz.PresetEditMode()) << c.what;
    }
    EXPECT_EQ(ptz.comPrewset->itemText(11), "12") << "delete leaves the bare number";
}

TEST_F(PtzPanel, ScanLimitsInOrderAndAuxNeedsANumber)
{
    CPTZwnd ptz(0);
    Show(0, 0, 1, 0);
    Active(0, 0);
    // A click that is refused must also undo the button's own toggle, otherwise it would look set
    // although no request went out.
    ptz.btnScanright->click();
    EXPECT_FALSE(ptz.btnScanright->isChecked()) << "the right limit only after the left";
    EXPECT_FALSE(ptz.btnScanleft->isChecked());
    EXPECT_TRUE(m_logic->Sent().empty());
    ptz.btnScanleft->click();
    ptz.btnScanright->click();
    EXPECT_EQ(m_logic->Sent().size(), 2u);
    m_logic->Clear();
    // A second click on the left limit would normally uncheck it. With the right limit set it is
    // put back and nothing is sent, so the right limit cannot be left standing alone.
    ptz.btnScanleft->click();
    EXPECT_TRUE(ptz.btnScanleft->isChecked()) << "left stays while right is set";
    EXPECT_TRUE(m_logic->Sent().empty());

    // Sent as key events because setText() in Qt does not pass through a line edit's validator.
    // The "x" is dropped and the "4" stays.
    QTest::keyClicks(ptz.lineAuxOrder, "4x");
    EXPECT_EQ(ptz.lineAuxOrder->text(), "4") << "digits only";
    // Entry 2 of m_nPtzValue follows the field as it is edited, and an empty field stores 0, so no
    // old number stays behind.
    EXPECT_EQ(CAppContext::GetInstance()->m_UiState.m_nPtzValue[2], 4);
    ptz.lineAuxOrder->clear();
    EXPECT_EQ(CAppContext::GetInstance()->m_UiState.m_nPtzValue[2], 0);
    // With no number the click ends in a message to the user and no request.
    ptz.btnOpenAux->click();
    ASSERT_FALSE(m_asked.empty());
    EXPECT_EQ(m_asked.back(), TranslateText("LiveView.Please input a command number!"));
    EXPECT_TRUE(m_logic->Sent().empty());
}

TEST_F(PtzPanel, RefreshForWindowFollowsPlayAdapterRunStateAndMouse)
{
    struct Case
    {
        const char* what;
        int dev;
        bool playing;
        int runState;  // -1 none
        int aux;
        int mouse;
        bool enabled;
        bool pages;
        const char* checked;  // the one run button checked: "scan", "pattern", "tour", "centre" or ""
    };
    // Play state comes first: a stored running tour counts for nothing while the window is not
    // playing. Device 2 with adapter 1 keeps the pad but loses the function pages, and a device
    // that is not in the store, 9, keeps both.
    const Case cases[] = {
        {"not playing", 1, false, 3, 0, -1, false, false, ""},
        {"adapter 1", 2, true, -1, 0, -1, true, false, ""},
        {"unknown device", 9, true, -1, 0, 1, true, true, ""},
        {"tour running", 1, true, 3, 1, -1, true, true, "tour"},
        {"auto pan running", 1, true, 4, 0, -1, true, true, "centre"},
        {"scan running", 1, true, 1, 0, -1, true, true, "scan"},
        {"pattern running", 1, true, 2, 0, -1, true, true, "pattern"},
    };
    int channel = 10;
    for (const Case& c : cases) {
        ++channel;
        CPTZwnd ptz(3);
        // Both buttons start out checked, so the refresh has to clear them actively. A refresh
        // that only ever checked buttons would fail in the rows that expect them off.
        ptz.btnPanstart->setChecked(true);
        ptz.btnTourstart->setChecked(true);
        Show(3, 5, c.dev, channel, c.playing)->m_nMouseFunc = c.mouse;
        if (c.runState >= 0)
            RunStateOf(c.dev, channel, c.runState, c.aux);
        // The window is passed in and Active() is not called, so the refresh must work from its
        // argument.
        ptz.RefreshForWindow(5);
        const QString on = c.checked;
        EXPECT_EQ(ptz.btnptz->isEnabled(), c.enabled) << c.what;
        EXPECT_EQ(ptz.btnZoomInc->isEnabled(), c.enabled) << c.what;
        EXPECT_EQ(ptz.btnMoreFunctions->isEnabled(), c.enabled) << c.what;
        EXPECT_EQ(ptz.FunWidget->isEnabled(), c.pages) << c.what;
        EXPECT_TRUE(ptz.StepSlider->isEnabled()) << c.what;
        EXPECT_EQ(ptz.btnTourstart->isChecked(), on == "tour") << c.what;
        EXPECT_EQ(ptz.btnScanstart->isChecked(), on == "scan") << c.what;
        EXPECT_EQ(ptz.btnPattenstart->isChecked(), on == "pattern") << c.what;
        // The centre button shows its checked state as a bold font, so that is what is compared.
        EXPECT_EQ(ptz.btnptz->m_btnCenter->font().bold(), on == "centre") << c.what;
        // Holds for the auto pan row too: a refresh marks running auto pan on the centre button,
        // whereas a run state reply, tested further down, checks btnPanstart.
        EXPECT_FALSE(ptz.btnPanstart->isChecked()) << c.what;
        EXPECT_EQ(ptz.btnOpenAux->isChecked(), c.aux != 0 && c.playing) << c.what;
        // Nothing is expected of the mouse button for a window that is not playing.
        if (c.playing)
            EXPECT_EQ(ptz.MouseChecked(), c.mouse == 1) << c.what;
        bridgetest::ResetContext();
    }
}

TEST_F(PtzPanel, PresetRepliesOnlyForTheActiveWindowRunStateRepliesFromAnyPage)
{
    CConfigStore* store = CConfigStore::GetInstance();
    auto list = std::make_unique<PtzPresetList>();
    // Zeroing the whole list leaves the second point without a name, which is why its entry below
    // is the bare "4".
    std::memset(list.get(), 0, sizeof *list);
    list->Count = 2;
    list->Points[0].PresetNo = 3;
    std::strcpy(list->Points[0].Name, "Gate");
    list->Points[1].PresetNo = 4;
    // Both channels get the same list, so only the active window can explain why one reply changes
    // the combo box and the other does not.
    store->SetPtzPresets(ChannelKey(1, 0), *list);
    store->SetPtzPresets(ChannelKey(1, 1), *list);
    CPTZwnd ptz(1);
    Show(1, 0, 1, 0);
    Show(1, 1, 1, 1);
    Active(1, 1);

    // The names are already stored at this point, yet the list stays bare until a reply for the
    // active window's channel arrives. Preset 3 sits at index 2.
    Reply(252, 1, 0);
    EXPECT_EQ(ptz.comPrewset->itemText(2), "3") << "window 0 is not the active one";
    Reply(253, 1, 1);
    EXPECT_EQ(ptz.comPrewset->itemText(2), "3 Gate");
    EXPECT_EQ(ptz.comPrewset->itemText(3), "4");

    // Run state replies rewrite the buttons whatever page shows the channel.
    Show(3, 9, 1, 2);
    // The panel belongs to page 1 while this channel is shown on page 3. The new state is stored
    // before the reply, so that the buttons can be set from it.
    RunStateOf(1, 2, 4);
    ptz.btnScanstart->setChecked(true);
    ptz.btnptz->m_btnCenter->emitChecked(true);
    // Locked by hand to show both outcomes: a reply with state 4 leaves the list locked, and one
    // with state 0 unlocks it.
    ptz.comFunlist->setEnabled(false);
    Reply(261, 1, 2, 40);
    EXPECT_TRUE(ptz.btnPanstart->isChecked());
    EXPECT_FALSE(ptz.btnScanstart->isChecked());
    EXPECT_TRUE(ptz.btnptz->m_btnCenter->font().bold()) << "the centre button keeps its state";
    EXPECT_FALSE(ptz.comFunlist->isEnabled());
    RunStateOf(1, 2, 0);
    Reply(261, 1, 2, 41);
    EXPECT_FALSE(ptz.btnPanstart->isChecked());
    EXPECT_TRUE(ptz.comFunlist->isEnabled()) << "nothing runs: the list is usable again";
    // A reply to a preset call, code 11, must not lock the list again.
    Reply(261, 1, 2, 11);
    EXPECT_TRUE(ptz.comFunlist->isEnabled());
}

// ---- The tour editor ------------------------------------------------------------------------

class TourEditor : public PtzPanel
{
protected:
    // Gives each row as "preset/dwell", so "4/15" is preset 4 with a dwell of 15. Both cells must
    // have an item, since item() returns null for an empty cell.
    static QStringList Rows(QTableWidget* t)
    {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            out << t->item(r, 0)->text() + "/" + t->item(r, 1)->text();
        return out;
    }
    // Adds one point to the channel's stored tours, not to a table; an editor shows it once it
    // loads or refills. Point number, preset and dwell are cut to one byte, so values above 255
    // would wrap.
    static void AddPoint(int dev, int channel, int tour, int pointNo, int preset, int dwell)
    {
        PtzTourPointArg a;
        std::memset(&a, 0, sizeof a);
        a.TourNo = static_cast<uint16_t>(tour);
        a.Point.PointNo = static_cast<uint8_t>(pointNo);
        a.Point.PresetNo = static_cast<uint8_t>(preset);
        a.Point.Dwell = static_cast<uint8_t>(dwell);
        CConfigStore::GetInstance()->AddTourPoint(ChannelKey(dev, channel), a);
    }
    // Finds a row's button by object name inside the widget in column 2. Look it up again after
    // rows were added or removed, because the row number is all that ties it to its row.
    static QPushButton* RowButton(QTableWidget* t, int row, const char* name)
    {
        return t->cellWidget(row, 2)->findChild<QPushButton*>(name);
    }
};

TEST_F(TourEditor, OkClearsTheTourAndWritesEveryRowOfALongerTable)
{
    CToollistdialog ed(1);
    Show(1, 3, 1, 2);
    Active(1, 3);
    CAppContext::GetInstance()->m_UiState.m_nPtzSpeed[1] = 5;
    // SelectTour takes an index from 0 and TourTable a number from 1, so both lines mean tour 4.
    // The requests carry the number, 4, and the name signal carries the index, 3.
    ed.SelectTour(3);
    QTableWidget* t = ed.TourTable(4);
    ASSERT_EQ(Rows(t), QStringList({"1/10"}));
    // Both clicks are on row 0, but a new row goes to the end of the table and starts as "1/10".
    // The edits below make the rows 7/10, 1/30 and 9/10.
    RowButton(t, 0, "btnAdd")->click();
    RowButton(t, 0, "btnAdd")->click();
    t->item(0, 0)->setText("7");
    t->item(1, 1)->setText("30");
    t->item(2, 0)->setText("9");
    QSignalSpy names(&ed, SIGNAL(sig_upTourname(int, QString)));
    ed.SetTourName("Round");
    ed.btnOk_click();
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0][0].toInt(), 3);
    EXPECT_EQ(names[0][1].toString(), "Round");
    const auto sent = m_logic->Sent();
    // One clear request, 258, and then one 256 for each of the three rows. The clear must come
    // first, or it would wipe the points just written.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].command, 258);
    EXPECT_EQ(sent[0].Word(20), 4);
    EXPECT_EQ(sent[0].Word(40), 1);
    EXPECT_EQ(sent[0].Word(16), 2);
    EXPECT_EQ(sent[0].context, 3);
    const int presets[] = {7, 1, 9};
    const int dwell[] = {10, 30, 10};
    for (int i = 0; i < 3; ++i) {
        const Inner_Msg_t& m = sent[i + 1];
        EXPECT_EQ(m.command, 256) << i;
        EXPECT_EQ(m.Word(20), 4) << i;
        EXPECT_EQ(m.Word(24), presets[i]) << i;
        EXPECT_EQ(m.Word(44), dwell[i]) << i;
        // The speed is the one stored for the editor's page, set to 5 above. Word 52 below is the
        // row's position counted from 1.
        EXPECT_EQ(m.Word(48), 5) << i;
        EXPECT_EQ(m.Word(52), i + 1) << i;
        EXPECT_EQ(m.context, 3) << i;
    }
}

TEST_F(TourEditor, OneRowOnlyClearsAndTheLastRowStays)
{
    CToollistdialog ed(0);
    Show(0, 0, 1, 0);
    Active(0, 0);
    QTableWidget* t = ed.TourTable(1);
    // A table keeps at least one row, so this click is refused with a message instead of leaving
    // the tour without any row.
    RowButton(t, 0, "btndelete")->click();
    EXPECT_EQ(t->rowCount(), 1);
    ASSERT_FALSE(m_asked.empty());
    EXPECT_EQ(m_asked.back(), TranslateText("LiveView.This cannot be empty"));
    RowButton(t, 0, "btnAdd")->click();
    t->item(1, 0)->setText("5");
    RowButton(t, 0, "btndelete")->click();
    EXPECT_EQ(Rows(t), QStringList({"5/10"})) << "the clicked row goes";
    ed.btnOk_click();
    // A single row stands for an empty tour: even with preset 5 typed in, the tour is cleared and
    // no point is written.
    EXPECT_EQ(m_logic->Commands(), std::vector<int>({258}));

    // Without video the name still reaches the panel and nothing is sent.
    Show(0, 0, 1, 0, false);
    m_logic->Clear();
    QSignalSpy names(&ed, SIGNAL(sig_upTourname(int, QString)));
    ed.btnOk_click();
    EXPECT_EQ(names.size(), 1);
    EXPECT_TRUE(m_logic->Sent().empty());
    // Numbers outside the range, here 0 and 9, fall back to the table of tour 1 and do not give
    // null.
    EXPECT_EQ(ed.TourTable(0), ed.TourTable(1));
    EXPECT_EQ(ed.TourTable(9), ed.TourTable(1));
}

TEST_F(TourEditor, RepliesForTheShownChannelRefillAndForeignOnesAreIgnored)
{
    CToollistdialog ed(2);
    Show(2, 6, 1, 3);
    Active(2, 6);
    ed.LoadChannel(6, 1, 3);
    const auto reads = m_logic->Commands();
    // Nothing is stored for this channel yet, so the editor asks for the presets and then the
    // tours, with the window number as context.
    EXPECT_EQ(reads, std::vector<int>({252, 255}));
    EXPECT_EQ(m_logic->Sent(255)[0].context, 6);
    // Stored after LoadChannel, so the table still shows its default row until a reply makes the
    // editor read the store.
    AddPoint(1, 3, 2, 1, 4, 15);
    AddPoint(1, 3, 2, 2, 6, 20);

    struct Case
    {
        const char* what;
        int dev;
        int channel;
        int context;
        int result;
        bool refills;
    };
    // The matching reply has to stay last. Once it has refilled the table, the rows that expect
    // the default "1/10" could no longer tell whether a reply was ignored.
    const Case cases[] = {
        {"failed", 1, 3, 6, -1, false},
        {"another window", 1, 3, 5, 0, false},
        {"another channel", 1, 2, 6, 0, false},
        {"another device", 2, 3, 6, 0, false},
        {"ours", 1, 3, 6, 0, true},
    };
    for (const Case& c : cases) {
        Inner_Msg_t req = Inner_Msg_t::Make(255, MSG_REQUEST);
        req.SetWord(40, c.dev);
        req.SetWord(16, c.channel);
        req.context = c.context;
        Inner_Msg_t resp = req;
        resp.result = c.result;
        ed.OnPtzAck(req, resp);
        EXPECT_EQ(Rows(ed.TourTable(2)), c.refills ? QStringList({"4/15", "6/20"}) : QStringList({"1/10"}))
            << c.what;
    }
    for (int n : {1, 3, 8})
        EXPECT_EQ(Rows(ed.TourTable(n)), QStringList({"1/10"})) << n;

    // A point reply removes the stored row it names; rows made here carry no point number.
    ed.SelectTour(1);  // the add buttons act on the tour shown
    RowButton(ed.TourTable(2), 0, "btnAdd")->click();
    ASSERT_EQ(ed.TourTable(2)->rowCount(), 3);
    // The new row gets the same preset as stored row 2, giving 4/15, 6/20 and 6/10. The reply
    // names preset 6 and point 2, and just 6/20 goes, so a match on the preset alone is not
    // enough.
    ed.TourTable(2)->item(2, 0)->setText("6");
    Inner_Msg_t req = Inner_Msg_t::Make(256, MSG_REQUEST);
    req.SetWord(40, 1);
    req.SetWord(16, 3);
    req.SetWord(20, 2);
    req.SetWord(24, 6);
    req.SetWord(52, 2);
    req.context = 6;
    ed.OnPtzAck(req, req);
    EXPECT_EQ(Rows(ed.TourTable(2)), QStringList({"4/15", "6/10"}));

    // Reopened on another channel whose tours are stored: its rows, no read.
    AddPoint(1, 0, 2, 1, 9, 30);
    // An empty preset list still counts as stored. Together with the tour point added above, it
    // lets LoadChannel fill the tables without sending a request.
    std::unique_ptr<PtzPresetList> presets(new PtzPresetList{});
    CConfigStore::GetInstance()->SetPtzPresets(ChannelKey(1, 0), *presets);
    Show(2, 7, 1, 0);
    Active(2, 7);
    m_logic->Clear();
    ed.LoadChannel(7, 1, 0);
    EXPECT_TRUE(m_logic->Sent().empty());
    EXPECT_EQ(Rows(ed.TourTable(2)), QStringList({"9/30"}));
}

TEST_F(TourEditor, PanelOpensTheEditorForThePlayingChannelAndKeepsTourNames)
{
    CPTZwnd ptz(1);
    CToollistdialog* ed = ptz.TourEditor();
    int runs = 0;
    // Stands in for running the dialog, so the test does not block in a modal loop. It also checks
    // that the panel opens the same editor object that TourEditor() returned.
    SetDialogHook([&](QDialog& d) {
        EXPECT_EQ(&d, ed);
        ++runs;
        return 0;
    });
    Active(1, 0);
    ptz.btnTourCruise->click();
    EXPECT_EQ(runs, 0) << "no video: no editor";
    Show(1, 0, 1, 1);
    // The tour picked in the panel carries over: the editor opens with the same combo box index
    // and the matching page of its stack.
    ptz.comTour->setCurrentIndex(4);
    ptz.btnTourCruise->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ed->comTourID->currentIndex(), 4);
    EXPECT_EQ(ed->stackedWidget->currentIndex(), 4);
    EXPECT_EQ(ed->DeviceId(), 1);
    EXPECT_EQ(ed->Channel(), 1);

    ed->SetTourName("Round");
    ed->btnOk_click();
    EXPECT_EQ(ptz.comTour->itemText(4), "5 Round");
    // Moving to tour 3, which has no name, empties the field, and going back to index 4 brings
    // "Round" back. Names are therefore kept for each tour and not just in the edit field.
    QSignalSpy changed(ed, SIGNAL(sig_comTourIDChanged(int)));
    ed->comTourID->setCurrentIndex(2);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 2);
    EXPECT_EQ(ed->lineTourline->text(), "");
    ed->comTourID->setCurrentIndex(4);
    EXPECT_EQ(ed->lineTourline->text(), "Round");
    EXPECT_EQ(ed->stackedWidget->currentIndex(), 4);
}
