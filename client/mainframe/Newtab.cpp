/*
 * Builds a launcher page of picture tiles in three framed sections and turns a click on a tile
 * into a request to open a tab. The constructor creates the widgets first, then walks one static
 * table to give the tiles their pictures and captions and to hide those the operator has no right
 * to. The same table serves the slots afterwards: the sending tile is looked up in it, giving the
 * hover text to show or the tab number to emit. A new tile therefore needs a widget, a table row
 * and an entry in the constructor's connection list.
 */
#include "mainframe/Newtab.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "widgets/PictureToolButton.h"

namespace {

QFont TitleFont()
{
    QFont f(QStringLiteral("\u5FAE\u8F6F\u96C5\u9ED1"), 10);
    f.setBold(true);
    // On the Qt 5 weight scale 75 is QFont::Bold, so this agrees with setBold above rather than
    // making the text heavier.
    f.setWeight(75);
    return f;
}

// Only the family is set. A label given this font takes its point size from its parent widget.
QFont DescriptionFont()
{
    return QFont(QStringLiteral("\u5FAE\u8F6F\u96C5\u9ED1"));
}

QFrame* MakeFrame(QWidget* parent, const char* name, int stretch)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Expanding);
    sp.setHorizontalStretch(stretch);
    f->setSizePolicy(sp);
    // Equal minimum and maximum heights pin the frame at 200 pixels, while 16777215 is Qt's "no
    // limit" value and leaves the width free to grow.
    f->setMinimumSize(0, 200);
    f->setMaximumSize(16777215, 200);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
    return f;
}

// The frame has no layout of its own, so the label stays at this rectangle, measured from the
// frame's top left corner, when the page is resized.
QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const QFont& font)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(geometry);
    l->setFont(font);
    return l;
}

// The order of calls sets the order on screen, since each tile is appended to the right of the
// previous one. The parent should be the widget that owns the layout.
CPictureToolButton* MakeTile(QWidget* parent, QHBoxLayout* layout, const char* name)
{
    auto* b = new CPictureToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(121, 121);
    layout->addWidget(b);
    return b;
}

// Hands back two objects: the layout as the return value and its holder widget through the
// pointer. The holder is filled in before the function returns, so callers can pass it straight on
// as the parent of the row's tiles.
QHBoxLayout* MakeRow(QWidget* frame, QWidget** holder, const char* holderName, const char* layoutName,
                     const QRect& geometry)
{
    *holder = new QWidget(frame);
    (*holder)->setObjectName(QString::fromLatin1(holderName));
    (*holder)->setGeometry(geometry);
    // Passing the holder to the constructor installs the layout on it, so the tiles are arranged
    // inside the fixed rectangle and not across the whole frame.
    auto* layout = new QHBoxLayout(*holder);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setSpacing(20);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

}  // namespace

// Creates the widget tree and assigns the member pointers, so it must run before anything reads
// them. Widgets and layouts are owned through their Qt parents and go away with the page.
void Ui_CnewtabClass::setupUi(QWidget* page)
{
    // A name already set by the caller is kept.
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("CnewtabClass"));
    page->resize(955, 722);
    page->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(page);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout = new QGridLayout(centralWidget);
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(11, 11, 11, 11);

    frame_Operation = MakeFrame(centralWidget, "frame_Operation", 0);
    frame_Operation->setSizeIncrement(0, 200);
    frame_Operation->setBaseSize(3, 200);
    lable_Operation_title = MakeLabel(frame_Operation, "lable_Operation_title", QRect(0, 0, 131, 31), TitleFont());
    lable_Operation_hover = MakeLabel(frame_Operation, "lable_Operation_hover", QRect(20, 170, 711, 21), DescriptionFont());
    horizontalLayout = MakeRow(frame_Operation, &layoutWidget2, "layoutWidget2", "horizontalLayout", QRect(50, 40, 831, 123));
    VideoWall = MakeTile(layoutWidget2, horizontalLayout, "VideoWall");
    LiveView = MakeTile(layoutWidget2, horizontalLayout, "LiveView");
    Intercom = MakeTile(layoutWidget2, horizontalLayout, "Intercom");
    Access = MakeTile(layoutWidget2, horizontalLayout, "Access");
    Event = MakeTile(layoutWidget2, horizontalLayout, "Event");
    Event->setEnabled(true);
    // The trailing spacer absorbs the unused width, so the tiles stay packed to the left, also
    // when some of them are hidden and drop out of the row.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    frame_Seach = MakeFrame(centralWidget, "frame_Seach", 100);
    label_Seach_title = MakeLabel(frame_Seach, "label_Seach_title", QRect(0, 0, 131, 31), TitleFont());
    label_Seach_hover = MakeLabel(frame_Seach, "label_Seach_hover", QRect(20, 176, 751, 20), DescriptionFont());
    horizontalLayout_2 = MakeRow(frame_Seach, &layoutWidget, "layoutWidget", "horizontalLayout_2", QRect(50, 40, 841, 123));
    PeopleCounting = MakeTile(layoutWidget, horizontalLayout_2, "PeopleCounting");
    Playback = MakeTile(layoutWidget, horizontalLayout_2, "Playback");
    E_Map = MakeTile(layoutWidget, horizontalLayout_2, "E_Map");
    Log = MakeTile(layoutWidget, horizontalLayout_2, "Log");
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    frame_Configration = MakeFrame(centralWidget, "frame_Configration", 100);
    // The description label below sets no size of its own and so picks up these 10 points from the
    // frame.
    QFont frameFont = frame_Configration->font();
    frameFont.setPointSize(10);
    frame_Configration->setFont(frameFont);
    label_Configration_title = MakeLabel(frame_Configration, "label_Configration_title", QRect(0, 0, 141, 31), TitleFont());
    label_Configration_hover = MakeLabel(frame_Configration, "label_Configration_hover", QRect(20, 170, 751, 21), DescriptionFont());
    // Six tiles at minimum width need 6 * 121 + 5 * 20 = 826 of the 848 pixels. A seventh would
    // need 967, so the rectangle must grow with the row.
    horizontalLayout_3 = MakeRow(frame_Configration, &layoutWidget1, "layoutWidget1", "horizontalLayout_3", QRect(50, 40, 848, 123));
    DevideCFG = MakeTile(layoutWidget1, horizontalLayout_3, "DevideCFG");
    User = MakeTile(layoutWidget1, horizontalLayout_3, "User");
    Device = MakeTile(layoutWidget1, horizontalLayout_3, "Device");
    TourTask = MakeTile(layoutWidget1, horizontalLayout_3, "TourTask");
    EventConfig = MakeTile(layoutWidget1, horizontalLayout_3, "EventConfig");
    RecordPlan = MakeTile(layoutWidget1, horizontalLayout_3, "RecordPlan");
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1, 1, 1);
    gridLayout->addWidget(frame_Operation, 1, 1, 1, 1);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 1, 2, 1);
    gridLayout->addWidget(frame_Seach, 4, 1, 1, 1);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 6, 1, 1, 1);
    gridLayout->addWidget(frame_Configration, 7, 1, 1, 1);
    // The frames cannot grow in height, so these side spacers, stretching over rows 1 to 8, take
    // up spare vertical space.
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0, 8, 1);
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 2, 8, 1);
    verticalLayout->addWidget(centralWidget);

    page->setWindowTitle(QCoreApplication::translate("CnewtabClass", "Cnewtab"));
    // The constructor replaces these three section titles with text from TranslateText; the window
    // title set above stays.
    lable_Operation_title->setText(QCoreApplication::translate("CnewtabClass", "Operation"));
    label_Seach_title->setText(QCoreApplication::translate("CnewtabClass", "Search"));
    label_Configration_title->setText(QCoreApplication::translate("CnewtabClass", "Configration"));
}

namespace {

// One row per tile, tying the widget to its look, its tab and the right it needs.
struct TileSpec
{
    // A pointer to member names the tile without needing a page, so the table can be constant and
    // shared; ui.*(t.tile) yields the button of a given page.
    CPictureToolButton* Ui_CnewtabClass::*tile;
    const char* picture;
    const char* caption;
    int type;          // 0: always hidden
    // Bit mask tested against the operator's menu rights. It is not consulted when type is 0.
    quint64 right;
    // Translation key of the hover text. It may be null only where type is 0, because SpecOf skips
    // those rows.
    const char* description;
    int section;       // 0 Operation, 1 Search, 2 Configuration
};

// Captions and descriptions are translation keys, not display text. Each nonzero right is a
// separate bit: rights of 0xC000, for example, contain 0x8000 and 0x4000 and so show just LiveView
// and Playback.
const TileSpec kTiles[] = {
    {&Ui_CnewtabClass::VideoWall, "/Newtab/VideoWall.png", "NewTab.Video Wall", 0, 0, nullptr, 0},
    {&Ui_CnewtabClass::LiveView, "/Newtab/LiveView", "NewTab.Live View", TAB_LIVEVIEW, 0x8000,
     "NewTab.The channel group liveview operation. Here you can record, snapshot and realize PTZ operation.", 0},
    {&Ui_CnewtabClass::Intercom, "/Newtab/Intercom", "NewTab.Intercom", 0, 0, nullptr, 0},
    {&Ui_CnewtabClass::Access, "/Newtab/Access", "NewTab.Access", 0, 0, nullptr, 0},
    {&Ui_CnewtabClass::Event, "/Newtab/Event", "NewTab.Event", TAB_EVENT, 0x2000,
     "NewTab.Real-time display device upload alarm information.", 0},
    {&Ui_CnewtabClass::PeopleCounting, "/Newtab/PeopleCounting", "NewTab.People Counting", 0, 0, nullptr, 1},
    {&Ui_CnewtabClass::Playback, "/Newtab/Playback", "NewTab.Playback", TAB_PLAYBACK, 0x4000,
     "NewTab.Search and playback remote video files of the channel group, and export operation.", 1},
    {&Ui_CnewtabClass::E_Map, "/Newtab/Map", "NewTab.E-Map", TAB_EMAP, 0x0001, "NewTab.set E-Map", 1},
    {&Ui_CnewtabClass::Log, "/Newtab/Log", "NewTab.Log", TAB_LOG, 0x0100,
     "NewTab.Log search. It is to search client log and device log.", 1},
    {&Ui_CnewtabClass::DevideCFG, "/Newtab/DeviceCFG", "NewTab.Devide CFG", TAB_DEVICECFG, 0x0040,
     "NewTab.Configure the devices and channels.", 2},
    {&Ui_CnewtabClass::User, "/Newtab/User2", "NewTab.User", TAB_USERS, 0x0004,
     "NewTab.Add, delete, modify Mireo users, roles, set user authorities and role authorities.", 2},
    {&Ui_CnewtabClass::Device, "/Newtab/Devices", "NewTab.Devices", TAB_DEVICES, 0x0080,
     "NewTab.Add,delete, modify device.", 2},
    {&Ui_CnewtabClass::TourTask, "/Newtab/TourTask", "NewTab.Tour & Task", TAB_TOURTASK, 0x0010,
     "NewTab.Set tour task.", 2},
    {&Ui_CnewtabClass::EventConfig, "/Newtab/EventConfig", "NewTab.Event Congfig", TAB_EVENTCFG, 0x0020,
     "NewTab.Device corresponding alarm setup. It includes alarm arm/disarm, alarm trigger and etc.", 2},
    {&Ui_CnewtabClass::RecordPlan, "/Newtab/RecordPlan", "NewTab.Record Plan", TAB_RECORDPLAN, 0x0008,
     "NewTab.set Record Plan.", 2},
};

// Finds the row by comparing widget pointers. Returns null for a sender that is not an active
// tile, including the null sender of a slot called directly. The result points into the static
// table and needs no freeing.
const TileSpec* SpecOf(const Ui_CnewtabClass& ui, const QObject* sender)
{
    for (const TileSpec& t : kTiles) {
        if (t.type != 0 && ui.*(t.tile) == sender)
            return &t;
    }
    return nullptr;
}

}  // namespace

CNewtab::CNewtab(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    ui.lable_Operation_title->setText(TranslateText(QStringLiteral("NewTab.Operation")));
    ui.label_Seach_title->setText(TranslateText(QStringLiteral("NewTab.Seach")));
    ui.label_Configration_title->setText(TranslateText(QStringLiteral("NewTab.Configration")));

    CAppContext* ctx = CAppContext::GetInstance();
    const QString skin = ctx->m_Settings.m_strSkinPath;
    for (const TileSpec& t : kTiles) {
        CPictureToolButton* tile = ui.*(t.tile);
        // The table's picture paths start with a slash, so the skin path is joined without adding
        // a separator.
        tile->setImage(skin + QLatin1String(t.picture));
        tile->setText(TranslateText(QString::fromLatin1(t.caption)));
    }
    // The rights of the operator logged in when the page was made.
    const quint64 rights = ctx->m_Rights.m_nMenuRight;
    for (const TileSpec& t : kTiles) {
        // Tiles start out visible with the page, so only the exclusions are handled here. An
        // explicitly hidden child stays hidden when its parent is shown.
        if (t.type == 0 || (rights & t.right) == 0)
            (ui.*(t.tile))->hide();
    }
    // These are the eleven tiles with a nonzero type in the table. A tile missing here would be
    // displayed but would not react to hover or click.
    CPictureToolButton* const order[] = {ui.LiveView, ui.Playback, ui.User, ui.Device, ui.DevideCFG, ui.Event,
                                         ui.TourTask, ui.Log, ui.EventConfig, ui.RecordPlan, ui.E_Map};
    // SIGNAL and SLOT connections are matched by text at run time, so renaming a slot still
    // compiles but leaves the tiles unconnected.
    for (CPictureToolButton* b : order)
        connect(b, SIGNAL(sig_mousestay()), this, SLOT(slot_tabstay()));
    for (CPictureToolButton* b : order)
        connect(b, SIGNAL(sig_mouseleave()), this, SLOT(slot_tableave()));
    for (CPictureToolButton* b : order)
        connect(b, SIGNAL(clicked()), this, SLOT(slot_tabclick()));
}

// Shows the description under the section the tile belongs to. Hovering over Log, in section 1,
// writes to label_Seach_hover.
void CNewtab::slot_tabstay()
{
    const TileSpec* t = SpecOf(ui, sender());
    if (!t)
        return;
    // The order must match the section numbers in the table, as section is used directly as the
    // index.
    QLabel* const labels[] = {ui.lable_Operation_hover, ui.label_Seach_hover, ui.label_Configration_hover};
    labels[t->section]->setText(TranslateText(QString::fromLatin1(t->description)));
}

// Clears the three labels without asking which tile was left, so no lookup is needed.
void CNewtab::slot_tableave()
{
    ui.lable_Operation_hover->setText(QString());
    ui.label_Seach_hover->setText(QString());
    ui.label_Configration_hover->setText(QString());
}

// Reports the tile's tab number through sig_TabOpen and opens nothing itself. An unrecognised
// sender still emits, with the value 0.
void CNewtab::slot_tabclick()
{
    const TileSpec* t = SpecOf(ui, sender());
    emit sig_TabOpen(static_cast<tab_type>(t ? t->type : 0));
}
