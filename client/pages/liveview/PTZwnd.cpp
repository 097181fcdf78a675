/*
 * Sends camera movement, lens and run commands for one live view page and keeps the buttons in
 * line with the window being steered. Pad, lens and function buttons pass a command code and a
 * stop flag to slot_btnClicked, which hands them to CMonitorHandle. Saving or deleting a preset
 * builds its own message and sends it through the main window instead. The chosen speed, preset,
 * tour and aux number are kept in the shared m_UiState. Replies return through
 * slot_ptzOnLogicMsgAck, which reads the store again and corrects the lists and checked buttons,
 * while RefreshForWindow and RefreshPresetList do the same for a given window number.
 */
#include "pages/liveview/PTZwnd.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/Toollistdialog.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/PTZButtons.h"

using namespace liveview;

namespace {

// Both preset boxes get this many entries, and entry index n - 1 stands for preset n.
// RefreshPresetList relies on the same limit to drop points that have no entry.
constexpr int kPresets = 255;
constexpr int kTours = 8;

QString Tr(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

// The icon is invisible and one pixel wide; its height of 24 is what matters. Together with the
// combo boxes' icon size of 1 by 24 it makes the list rows taller without shifting the text.
QIcon SpacerIcon()
{
    QPixmap pix(1, 24);
    pix.fill(Qt::transparent);
    return QIcon(pix);
}

CAppContext* Ctx()
{
    return CAppContext::GetInstance();
}

QPushButton* SmallButton(QWidget* parent, const char* name, const char* tip)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(18, 18);
    b->setToolTip(Tr(tip));
    return b;
}

// Differs from SmallButton in the checkable flag. A checkable button has already switched when
// clicked is raised, so the handlers below read isChecked() as the new state, not the old one.
QPushButton* PageButton(QWidget* parent, const char* name, const char* tip, bool checkable)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(18, 18);
    b->setToolTip(Tr(tip));
    b->setCheckable(checkable);
    return b;
}

// The text after the first blank of a list entry: the name of a preset or tour.
QString NameOf(const QString& entry)
{
    // Only the first blank splits the entry, so "3 Main door" gives "Main door", while a bare "3"
    // has no blank and gives an empty name.
    const int blank = entry.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : entry.mid(blank + 1);
}

// Reads the stored run state of a channel. The store reports success with 0 here; on false, which
// includes a missing store, the caller must not use the output.
bool RunState(int devId, int channel, PtzSetting& out)
{
    CConfigStore* store = CConfigStore::GetInstance();
    return store && store->GetPtzSetting(ChannelKey(devId, channel), out) == 0;
}

}  // namespace

// Builds the controls, fills them and then connects most of them, so that filling the lists does
// not run the change handlers. Whatever such a handler would have set at the start is therefore
// set by hand.
CPTZwnd::CPTZwnd(int page, QWidget* parent) : QWidget(parent), m_nPage(page)
{
    // Must come first, since the lines after it use the widgets it creates.
    CAppContext* ctx = Ctx();
    BuildForm();
    btnMoreFunctions->setText(Tr("LiveView.More Functions"));
    // The checked state of btnicon records whether the function area is open. It starts unchecked,
    // which matches hiding the two widgets below.
    btnicon->setCheckable(true);
    FunWidget->hide();
    comFunlist->hide();
    labStep->setText(Tr("LiveView.Step"));
    StepSlider->setRange(1, 8);
    StepSlider->setSingleStep(1);
    // The slider shows the speed the page sends from the start.
    const int speed = (m_nPage >= 0 && m_nPage < CSharedUiState::kLivePages) ? ctx->m_UiState.m_nPtzSpeed[m_nPage] : 8;
    // The value is clamped to the slider's range. valueChanged is not connected yet, so a clamped
    // value is not written back to m_nPtzSpeed and the tooltip has to be set here as well.
    StepSlider->setValue(qBound(1, speed, 8));
    StepSlider->setToolTip(QString::number(StepSlider->value()));

    const QIcon spacer = SpacerIcon();
    // The order of these names must match the order in which BuildForm adds the pages to
    // FunWidget, because comFunlistChanged uses the list index directly as the page index.
    const char* funKeys[] = {"LiveView.Prewset point", "LiveView.Tour", "LiveView.Pan", "LiveView.Scan",
                             "LiveView.Patten", "LiveView.Aux", "LiveView.Auto Fous"};
    for (const char* k : funKeys)
        comFunlist->addItem(spacer, Tr(k));
    comFunlist->setCurrentIndex(0);
    FunWidget->setCurrentIndex(0);

    CPushButton* pad[] = {btnptz->m_btnUp,   btnptz->m_btnDown,     btnptz->m_btnLeft,
                          btnptz->m_btnRight, btnptz->m_btnUpLeft,  btnptz->m_btnUpRight,
                          btnptz->m_btnDownLeft, btnptz->m_btnDownRight, btnptz->m_btnCenter};
    for (CPushButton* b : pad)
        connect(b, &CPushButton::sig_btnClick, this, &CPTZwnd::slot_btnClicked);
    // Lens buttons need both signals: pressed starts the movement and released ends it. With
    // clicked alone the lens could not run for as long as the button is held.
    for (QPushButton* b : {btnZoomInc, btnZoomDec, btnFocusInc, btnFocusDec, btnApertureInc, btnApertureDec}) {
        connect(b, &QPushButton::pressed, this, &CPTZwnd::slot_btnDecInc);
        connect(b, &QPushButton::released, this, &CPTZwnd::slot_btnDecInc);
    }
    connect(StepSlider, &QSlider::valueChanged, this, &CPTZwnd::slot_SpeedValueChange);
    // Each panel connects to the main window's reply signal, so a panel also receives replies to
    // requests from other pages. Without a main window the panel still works but gets no replies.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        connect(w, &FatherTabWidget::sig_ptzOnLogicMsgAck, this, &CPTZwnd::slot_ptzOnLogicMsgAck);

    // The first entries of the preset and tour boxes become current before their handlers are
    // connected, so numbers 1 and 1 are stored here. These values have no page index, unlike the
    // speed.
    ctx->m_UiState.m_nPtzValue[0] = 1;
    ctx->m_UiState.m_nPtzValue[1] = 1;

    for (int n = 1; n <= kPresets; ++n) {
        comPrewset->addItem(spacer, QString::number(n));
        comPrewset2->addItem(spacer, QString::number(n));
    }
    // Starts with the plain list. It is set before the panel is used because both sets of preset
    // controls share one row.
    SetPresetEditMode(false);
    linePrewset->setPlaceholderText(Tr("LiveView.Enter preset name"));
    connect(btnPrewsetLocate, &QPushButton::clicked, this, &CPTZwnd::btnPrewsetLocate_click);
    connect(btnPrewsetSet, &QPushButton::clicked, this, &CPTZwnd::btnPrewsetSet_click);
    connect(btnPrewsetBack, &QPushButton::clicked, this, &CPTZwnd::btnPrewsetBack_click);
    connect(btnPrewsetSave, &QPushButton::clicked, this, &CPTZwnd::btnPrewsetSave_click);
    connect(btnPrewsetDelete, &QPushButton::clicked, this, &CPTZwnd::btnPrewsetDelete_click);
    connect(comPrewset, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CPTZwnd::comPrewsetChanged);
    connect(comPrewset2, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CPTZwnd::comPrewset2Changed);

    for (int n = 1; n <= kTours; ++n)
        comTour->addItem(spacer, QString::number(n));
    // The dialog has no parent, so Qt will not delete it with the panel; the destructor does.
    m_pTourDialog = new CToollistdialog(m_nPage, nullptr);
    m_pTourDialog->resize(468, 387);
    m_pTourDialog->setModal(true);
    connect(comTour, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CPTZwnd::comTourChanged);
    connect(m_pTourDialog, &CToollistdialog::sig_comTourIDChanged, this, &CPTZwnd::slot_comTourIDChanged);
    connect(m_pTourDialog, &CToollistdialog::sig_upTourname, this, &CPTZwnd::slot_upTourname);
    connect(btnTourstart, &QPushButton::clicked, this, &CPTZwnd::btnTourstart_click);
    connect(btnTourCruise, &QPushButton::clicked, this, &CPTZwnd::btnTourCruise_click);

    for (int n = 1; n <= 5; ++n)
        comPatten->addItem(spacer, QString::number(n));
    labAuxOrder->setText(Tr("LiveView.Aux Order"));
    // Only digits can be typed. The validator belongs to the line edit and goes away with it.
    lineAuxOrder->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), lineAuxOrder));
    connect(lineAuxOrder, &QLineEdit::textChanged, this, &CPTZwnd::lineAuxChange);
    connect(btnPanstart, &QPushButton::clicked, this, &CPTZwnd::btnPanstart_click);
    connect(btnScanleft, &QPushButton::clicked, this, &CPTZwnd::btnScanleft_click);
    connect(btnScanright, &QPushButton::clicked, this, &CPTZwnd::btnScanright_click);
    connect(btnScanstart, &QPushButton::clicked, this, &CPTZwnd::btnScanstart_click);
    connect(btnPattenset, &QPushButton::clicked, this, &CPTZwnd::btnPattenset_click);
    connect(btnPattenstart, &QPushButton::clicked, this, &CPTZwnd::btnPattenstart_click);
    connect(btnOpenAux, &QPushButton::clicked, this, &CPTZwnd::btnOpenAux_click);
    connect(btnAutoFous, &QPushButton::clicked, this, &CPTZwnd::btnAutoFous_click);

    btnMouse->setCheckable(true);
    connect(comFunlist, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CPTZwnd::comFunlistChanged);
    // A second receiver of the same slider signal: slot_SpeedValueChange stores the speed and this
    // one updates the tooltip.
    connect(StepSlider, &QSlider::valueChanged, this, &CPTZwnd::StepValueChanged);
    connect(btnMoreFunctions, &QPushButton::clicked, this, &CPTZwnd::btnMoreFunctions_click);
    connect(btnicon, &QPushButton::clicked, this, &CPTZwnd::btnMoreFunctions_click);
    // The click is passed on as a signal. The panel itself does nothing with it beyond the
    // button's own change of state.
    connect(btnMouse, &QPushButton::clicked, this, &CPTZwnd::sig_btnMouse);
}

CPTZwnd::~CPTZwnd()
{
    delete m_pTourDialog;
}

// Creates each widget under this panel or one of its pages, so Qt frees them with it. No signals
// are connected and most texts are left to the constructor.
void CPTZwnd::BuildForm()
{
    setObjectName(QStringLiteral("CPTZwndClass"));
    setFixedWidth(210);
    setMinimumHeight(280);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->addStretch();
    btnMouse = SmallButton(this, "btnMouse", "LiveView.Mouse Simulator");
    top->addWidget(btnMouse);
    v->addLayout(top);

    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    auto* padRow = new QHBoxLayout(frame);
    padRow->setContentsMargins(0, 0, 0, 0);
    btnptz = new CPTZButtons(frame);
    btnptz->setObjectName(QStringLiteral("btnptz"));
    btnptz->setFixedSize(CPTZButtons::kPadSide, CPTZButtons::kPadSide);
    padRow->addStretch();
    padRow->addWidget(btnptz);
    padRow->addStretch();
    v->addWidget(frame);

    auto* stepRow = new QHBoxLayout;
    labStep = new QLabel(this);
    labStep->setObjectName(QStringLiteral("labStep"));
    StepSlider = new QSlider(Qt::Horizontal, this);
    StepSlider->setObjectName(QStringLiteral("StepSlider"));
    stepRow->addWidget(labStep);
    stepRow->addWidget(StepSlider);
    v->addLayout(stepRow);

    auto* addwnd = new QHBoxLayout;
    addwnd->setObjectName(QStringLiteral("addwnd"));
    btnZoomInc = SmallButton(this, "btnZoomInc", "LiveView.Zoom+");
    btnFocusInc = SmallButton(this, "btnFocusInc", "LiveView.Focus+");
    btnApertureInc = SmallButton(this, "btnApertureInc", "LiveView.Aperture+");
    auto* decwnd = new QHBoxLayout;
    decwnd->setObjectName(QStringLiteral("decwnd"));
    btnZoomDec = SmallButton(this, "btnZoomDec", "LiveView.Zoom-");
    btnFocusDec = SmallButton(this, "btnFocusDec", "LiveView.Focus-");
    btnApertureDec = SmallButton(this, "btnApertureDec", "LiveView.Aperture-");
    for (QPushButton* b : {btnZoomInc, btnFocusInc, btnApertureInc}) {
        addwnd->addStretch();
        addwnd->addWidget(b);
    }
    addwnd->addStretch();
    for (QPushButton* b : {btnZoomDec, btnFocusDec, btnApertureDec}) {
        decwnd->addStretch();
        decwnd->addWidget(b);
    }
    decwnd->addStretch();
    v->addLayout(addwnd);
    v->addLayout(decwnd);

    auto* btnwnd = new QHBoxLayout;
    btnMoreFunctions = new QPushButton(this);
    btnMoreFunctions->setObjectName(QStringLiteral("btnMoreFunctions"));
    btnicon = new QPushButton(this);
    btnicon->setObjectName(QStringLiteral("btnicon"));
    btnicon->setFixedSize(18, 18);
    btnwnd->addWidget(btnMoreFunctions);
    btnwnd->addWidget(btnicon);
    v->addLayout(btnwnd);

    comFunlist = new QComboBox(this);
    comFunlist->setObjectName(QStringLiteral("comFunlist"));
    comFunlist->setIconSize(QSize(1, 24));
    v->addWidget(comFunlist);

    // Pages are numbered in the order they are added below: presets 0, tours 1, pan 2, scan 3,
    // pattern 4, aux 5, auto focus 6. A new page must go to the same place here and in the
    // constructor's list of names.
    FunWidget = new QStackedWidget(this);
    FunWidget->setObjectName(QStringLiteral("FunWidget"));
    v->addWidget(FunWidget);
    v->addStretch();

    // Presets.
    pagePrewset = new QWidget(FunWidget);
    pagePrewset->setObjectName(QStringLiteral("pagePrewset"));
    {
        // The row holds the controls of both preset modes side by side. SetPresetEditMode shows
        // one set at a time, so the layout closes the gaps.
        auto* l = new QHBoxLayout(pagePrewset);
        comPrewset = new QComboBox(pagePrewset);
        comPrewset->setObjectName(QStringLiteral("comPrewset"));
        comPrewset->setIconSize(QSize(1, 24));
        comPrewset2 = new QComboBox(pagePrewset);
        comPrewset2->setObjectName(QStringLiteral("comPrewset2"));
        linePrewset = new QLineEdit(pagePrewset);
        linePrewset->setObjectName(QStringLiteral("linePrewset"));
        btnPrewsetLocate = PageButton(pagePrewset, "btnPrewsetLocate", "LiveView.Locate", false);
        btnPrewsetSet = PageButton(pagePrewset, "btnPrewsetSet", "LiveView.Set preset", false);
        btnPrewsetBack = PageButton(pagePrewset, "btnPrewsetBack", "LiveView.Back", false);
        btnPrewsetSave = PageButton(pagePrewset, "btnPrewsetSave", "LiveView.Save", false);
        btnPrewsetDelete = PageButton(pagePrewset, "btnPrewsetDelete", "LiveView.Delete", false);
        l->addWidget(comPrewset, 1);
        l->addWidget(comPrewset2);
        l->addWidget(linePrewset, 1);
        for (QPushButton* b : {btnPrewsetLocate, btnPrewsetSet, btnPrewsetBack, btnPrewsetSave, btnPrewsetDelete})
            l->addWidget(b);
        FunWidget->addWidget(pagePrewset);
    }
    // Tours.
    {
        auto* page = new QWidget(FunWidget);
        page->setObjectName(QStringLiteral("pageTour"));
        auto* l = new QHBoxLayout(page);
        comTour = new QComboBox(page);
        comTour->setObjectName(QStringLiteral("comTour"));
        comTour->setIconSize(QSize(1, 24));
        btnTourstart = PageButton(page, "btnTourstart", "LiveView.start", true);
        btnTourCruise = PageButton(page, "btnTourCruise", "LiveView.Cruise config", false);
        l->addWidget(comTour, 1);
        l->addWidget(btnTourstart);
        l->addWidget(btnTourCruise);
        FunWidget->addWidget(page);
    }
    // Auto pan.
    {
        auto* page = new QWidget(FunWidget);
        page->setObjectName(QStringLiteral("pagePan"));
        auto* l = new QHBoxLayout(page);
        btnPanstart = PageButton(page, "btnPanstart", "LiveView.Pan start", true);
        l->addStretch();
        l->addWidget(btnPanstart);
        l->addStretch();
        FunWidget->addWidget(page);
    }
    // Scan.
    {
        auto* page = new QWidget(FunWidget);
        page->setObjectName(QStringLiteral("pageScan"));
        auto* l = new QHBoxLayout(page);
        btnScanleft = PageButton(page, "btnScanleft", "LiveView.Set left", true);
        btnScanright = PageButton(page, "btnScanright", "LiveView.Set right", true);
        btnScanstart = PageButton(page, "btnScanstart", "LiveView.Scan start", true);
        for (QPushButton* b : {btnScanleft, btnScanright, btnScanstart}) {
            l->addStretch();
            l->addWidget(b);
        }
        l->addStretch();
        FunWidget->addWidget(page);
    }
    // Pattern.
    {
        auto* page = new QWidget(FunWidget);
        page->setObjectName(QStringLiteral("pagePatten"));
        auto* l = new QHBoxLayout(page);
        comPatten = new QComboBox(page);
        comPatten->setObjectName(QStringLiteral("comPatten"));
        comPatten->setIconSize(QSize(1, 24));
        btnPattenset = PageButton(page, "btnPattenset", "LiveView.Start Set Patten", true);
        btnPattenstart = PageButton(page, "btnPattenstart", "LiveView.Start Patten", true);
        l->addWidget(comPatten, 1);
        l->addWidget(btnPattenset);
        l->addWidget(btnPattenstart);
        FunWidget->addWidget(page);
    }
    // Aux switch.
    {
        auto* page = new QWidget(FunWidget);
        page->setObjectName(QStringLiteral("pageAux"));
        auto* l = new QHBoxLayout(page);
        labAuxOrder = new QLabel(page);
        labAuxOrder->setObjectName(QStringLiteral("labAuxOrder"));
        lineAuxOrder = new QLineEdit(page);
        lineAuxOrder->setObjectName(QStringLiteral("lineAuxOrder"));
        btnOpenAux = PageButton(page, "btnOpenAux", "LiveView.Open Aux", true);
        l->addWidget(labAuxOrder);
        l->addWidget(lineAuxOrder, 1);
        l->addWidget(btnOpenAux);
        FunWidget->addWidget(page);
    }
    // Auto focus.
    {
        auto* page = new QWidget(FunWidget);
        page->setObjectName(QStringLiteral("pageAutoFous"));
        auto* l = new QHBoxLayout(page);
        btnAutoFous = PageButton(page, "btnAutoFous", "LiveView.Auto Fous", false);
        l->addStretch();
        l->addWidget(btnAutoFous);
        l->addStretch();
        FunWidget->addWidget(page);
    }
}

// ---- Steering -----------------------------------------------------------------------------------

void CPTZwnd::slot_btnClicked(int code, int stop)
{
    // Stop 0 begins an action and 1 ends it, for the commands that have an end. The call carries
    // no preset, tour or aux number; those stand in m_nPtzValue, which the change handlers fill
    // beforehand.
    CMonitorHandle::GetInstance()->PtzControl(m_nPage, code, stop, 0);
}

// One slot serves six buttons and both of their signals, telling them apart by sender(). It
// therefore has to be reached through a signal; a direct call finds no sender and returns.
void CPTZwnd::slot_btnDecInc()
{
    auto* b = qobject_cast<QPushButton*>(sender());
    if (!b)
        return;
    int code = -1;
    if (b == btnZoomInc) code = 4;
    else if (b == btnZoomDec) code = 5;
    else if (b == btnFocusInc) code = 6;
    else if (b == btnFocusDec) code = 7;
    else if (b == btnApertureInc) code = 8;
    else if (b == btnApertureDec) code = 9;
    // isDown() is already true when pressed is raised and already false when released is raised.
    // Holding btnZoomInc thus sends code 4 with stop 0, and letting go sends code 4 with stop 1.
    if (code >= 0)
        slot_btnClicked(code, b->isDown() ? 0 : 1);
}

// The speed is kept per page, so two live view pages can steer at different speeds. A page number
// outside the array is ignored.
void CPTZwnd::slot_SpeedValueChange(int v)
{
    if (m_nPage >= 0 && m_nPage < CSharedUiState::kLivePages)
        Ctx()->m_UiState.m_nPtzSpeed[m_nPage] = v;
}

void CPTZwnd::StepValueChanged(int v)
{
    StepSlider->setToolTip(QString::number(v));
}

void CPTZwnd::btnMoreFunctions_click()
{
    // btnicon switches itself when clicked, but a click on the text button leaves it as it was, so
    // it is switched here. After that both buttons take the same path.
    if (sender() == btnMoreFunctions)
        btnicon->setChecked(!btnicon->isChecked());
    FunWidget->setVisible(btnicon->isChecked());
    comFunlist->setVisible(btnicon->isChecked());
    // Raised after the visibility has changed, so a receiver sees the new state of the panel.
    emit sig_MoreFunctions();
}

void CPTZwnd::comFunlistChanged(int p)
{
    FunWidget->setCurrentIndex(p);
}

// setChecked does not raise clicked, so switching the button this way does not send sig_btnMouse.
void CPTZwnd::ToggleMouseButton()
{
    btnMouse->setChecked(!btnMouse->isChecked());
}

bool CPTZwnd::MouseChecked() const
{
    return btnMouse->isChecked();
}

// ---- Presets ------------------------------------------------------------------------------------

void CPTZwnd::SetPresetEditMode(bool edit)
{
    comPrewset->setVisible(!edit);
    btnPrewsetLocate->setVisible(!edit);
    btnPrewsetSet->setVisible(!edit);
    comPrewset2->setVisible(edit);
    linePrewset->setVisible(edit);
    btnPrewsetBack->setVisible(edit);
    btnPrewsetSave->setVisible(edit);
    btnPrewsetDelete->setVisible(edit);
}

// Asks isHidden rather than isVisible, because isVisible is also false when a parent such as the
// closed FunWidget is hidden. The mode is thus reported correctly while the area is folded away.
bool CPTZwnd::PresetEditMode() const
{
    return !comPrewset2->isHidden();
}

void CPTZwnd::comPrewsetChanged(int p)
{
    // Presets count from 1 and list indexes from 0, so choosing the fifth entry stores 5.
    Ctx()->m_UiState.m_nPtzValue[0] = p + 1;
}

void CPTZwnd::btnPrewsetLocate_click()
{
    // Command 11 has no matching stop; one click is the whole action.
    slot_btnClicked(11, 0);
}

void CPTZwnd::btnPrewsetSet_click()
{
    // The name is set directly, since the next line raises a change signal only if the index
    // differs. When comPrewset2 already stands on the same preset, comPrewset2Changed does not run
    // and the line would keep old text.
    linePrewset->setText(NameOf(comPrewset->currentText()));
    comPrewset2->setCurrentIndex(comPrewset->currentIndex());
    SetPresetEditMode(true);
}

void CPTZwnd::comPrewset2Changed(int p)
{
    // Moving the first box along also runs comPrewsetChanged, which stores the new number. The
    // name is taken from that box because the entries of comPrewset2 are bare numbers.
    comPrewset->setCurrentIndex(p);
    linePrewset->setText(NameOf(comPrewset->itemText(p)));
}

void CPTZwnd::btnPrewsetBack_click()
{
    // Typed text is dropped without being stored, as the next btnPrewsetSet_click fills the line
    // again from the list. The preset chosen while editing stays selected.
    SetPresetEditMode(false);
}

// Sends the preset selected in edit mode for the active window: command 253 saves it and 254
// deletes it. Nothing is sent unless that window exists and its play state is 1.
void CPTZwnd::SendPresetRequest(int command)
{
    CAppContext* ctx = Ctx();
    const int window = ctx->m_UiState.m_nActiveWnd[m_nPage];
    CWindowState* state = window >= 0 && window < kWindows ? ctx->GetLiveWndState(m_nPage, window) : nullptr;
    if (!state || state->m_nPlayState != 1)
        return;
    const int preset = comPrewset2->currentIndex() + 1;
    // An unnamed preset is sent under its number, so preset 12 with an empty line goes out as
    // "12".
    QString name = linePrewset->text();
    if (name.isEmpty())
        name = QString::number(preset);
    // The name field of a request and of a stored point holds 31 bytes and the terminator.
    const QByteArray utf8 = Utf8Prefix(name, kPresetNameBytes);
    Inner_Msg_t m = Inner_Msg_t::Make(command, MSG_REQUEST);
    m.SetWord(MsgOff::Channel, state->m_nChannel);
    // A save carries the slider's speed in word 20, while a delete sends 0 there and in word 24.
    m.SetWord(20, command == 253 ? StepSlider->value() : 0);
    m.SetWord(24, command == 253 ? 10 : 0);
    m.SetWord(MsgOff::DeviceId, state->m_nDevID);
    m.SetWord(44, preset);
    m.SetText(64, utf8.constData(), kPresetNameBytes + 1);
    m.context = window;
    // Without a main window the request is dropped and the caller is not told.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->SendLogicMsg(&m);
}

void CPTZwnd::btnPrewsetSave_click()
{
    const int p = comPrewset2->currentIndex();
    comPrewset->setCurrentIndex(p);
    // The entry is rewritten at once, without waiting for the reply: number 5 with the name "Gate"
    // becomes "5 Gate". The blank between them is what NameOf later splits on.
    comPrewset->setItemText(p, comPrewset2->currentText() + QLatin1Char(' ') + linePrewset->text());
    SendPresetRequest(253);
    // Comes after the request, which still reads the number and the name from the edit controls.
    SetPresetEditMode(false);
}

void CPTZwnd::btnPrewsetDelete_click()
{
    const int p = comPrewset2->currentIndex();
    comPrewset->setCurrentIndex(p);
    // The entry goes back to its bare number, so NameOf finds no name for it any more.
    comPrewset->setItemText(p, comPrewset2->currentText());
    SendPresetRequest(254);
    SetPresetEditMode(false);
}

// Only the texts change; the selected entry and the stored preset number stay as they are.
void CPTZwnd::ResetPresetTexts()
{
    for (int p = 0; p < comPrewset->count(); ++p)
        comPrewset->setItemText(p, QString::number(p + 1));
}

// Puts the stored preset names of a window's channel into the list. If the window is not playing,
// or the store or the device is missing, the entries fall back to bare numbers.
void CPTZwnd::RefreshPresetList(int window)
{
    CWindowState* state = window >= 0 && window < kWindows ? Ctx()->GetLiveWndState(m_nPage, window) : nullptr;
    CConfigStore* store = CConfigStore::GetInstance();
    if (!state || state->m_nPlayState != 1 || !store) {
        ResetPresetTexts();
        return;
    }
    {
        // The device is needed only for this check, and the block ends the reference before the
        // presets are read.
        CDeviceRecordRef dev(store->FindDeviceById(state->m_nDevID));
        if (!dev) {
            ResetPresetTexts();
            return;
        }
        // Names are read from the store only for devices with DevFac 2; for others the texts are
        // left as they stand.
        if (dev->DevFac != 2)
            return;
    }
    auto list = std::make_unique<PtzPresetList>();
    if (!store->GetPtzPresets(ChannelKey(state->m_nDevID, state->m_nChannel), *list))
        return;
    // The stored count is clamped before it bounds the loop, so a count of 300 reads 256 points.
    const int count = qBound(0, static_cast<int>(list->Count), 256);
    if (count == 0) {
        ResetPresetTexts();
        return;
    }
    for (int i = 0; i < count; ++i) {
        const PtzPoint& pt = list->Points[i];
        // The number comes from the point itself, not from its position in the table. Points
        // outside 1 to 255 have no list entry and are skipped.
        const int n = pt.PresetNo;
        if (n < 1 || n > kPresets)
            continue;
        // The length search stops at the end of the field, so a name that fills it without a
        // terminator is not read past its end.
        const QString name = QString::fromUtf8(pt.Name, static_cast<int>(qstrnlen(pt.Name, sizeof pt.Name)));
        // Point number 7 named "Gate" becomes "7 Gate" at index 6; without a name it is shown as
        // "7".
        comPrewset->setItemText(n - 1, name.isEmpty() ? QString::number(n) : QStringLiteral("%1 %2").arg(n).arg(name));
    }
}

// ---- Tours --------------------------------------------------------------------------------------

void CPTZwnd::comTourChanged(int p)
{
    Ctx()->m_UiState.m_nPtzValue[1] = p + 1;
}

void CPTZwnd::btnTourstart_click()
{
    const bool on = btnTourstart->isChecked();
    btnTourstart->setToolTip(Tr(on ? "LiveView.stop" : "LiveView.start"));
    // The function list and the tour box are locked while a tour runs, so the stop command refers
    // to the same tour as the start. A second click unlocks them and sends stop 1.
    comFunlist->setEnabled(!on);
    comTour->setEnabled(!on);
    slot_btnClicked(14, on ? 0 : 1);
}

// Opens the tour dialog on the tour chosen here. It is shown only when the active window plays and
// its device is still in the store; otherwise the click ends without a message.
void CPTZwnd::btnTourCruise_click()
{
    m_pTourDialog->SelectTour(comTour->currentIndex());
    m_pTourDialog->SetTourName(NameOf(comTour->currentText()));
    CAppContext* ctx = Ctx();
    const int window = ctx->m_UiState.m_nActiveWnd[m_nPage];
    CWindowState* state = window >= 0 && window < kWindows ? ctx->GetLiveWndState(m_nPage, window) : nullptr;
    CConfigStore* store = CConfigStore::GetInstance();
    if (!state || state->m_nPlayState != 1 || !store)
        return;
    {
        // Only checks that the device exists. The reference is given up at the end of the block
        // and so is not held while the dialog is open.
        CDeviceRecordRef dev(store->FindDeviceById(state->m_nDevID));
        if (!dev)
            return;
    }
    // The channel is loaded before the dialog runs, so that it belongs to the window that was
    // active at the click.
    m_pTourDialog->LoadChannel(window, state->m_nDevID, state->m_nChannel);
    RunDialog(*m_pTourDialog);
}

void CPTZwnd::slot_comTourIDChanged(int p)
{
    // Tour names live in the texts of comTour, so when the dialog switches to another tour the
    // panel looks up the name and hands it back.
    m_pTourDialog->SetTourName(NameOf(comTour->itemText(p)));
}

void CPTZwnd::slot_upTourname(int p, const QString& name)
{
    if (p < 0 || p >= comTour->count())
        return;
    // Selecting the entry also runs comTourChanged, which stores the tour number. For index 2 and
    // the name "Yard" the entry becomes "3 Yard".
    comTour->setCurrentIndex(p);
    comTour->setItemText(p, QStringLiteral("%1 %2").arg(p + 1).arg(name));
}

// ---- Auto pan, scan, pattern, aux, auto focus -------------------------------------------------

void CPTZwnd::btnPanstart_click()
{
    const bool on = btnPanstart->isChecked();
    btnPanstart->setToolTip(Tr(on ? "LiveView.Pan stop" : "LiveView.Pan start"));
    comFunlist->setEnabled(!on);
    slot_btnClicked(40, 0);
}

void CPTZwnd::btnScanleft_click()
{
    // The left limit cannot be released while the right one is set. The click has already
    // unchecked the button, so it is checked again, and since setChecked raises no clicked signal
    // this does not loop.
    if (!btnScanleft->isChecked() && btnScanright->isChecked()) {
        btnScanleft->setChecked(true);
        return;
    }
    // The command goes out only when the button becomes checked; releasing it sends nothing.
    if (btnScanleft->isChecked())
        slot_btnClicked(42, 0);
}

void CPTZwnd::btnScanright_click()
{
    // The right limit needs the left one first, so an early click is undone. Together with
    // btnScanleft_click this means that, through clicks, the right button is checked only while
    // the left one is.
    if (btnScanright->isChecked() && !btnScanleft->isChecked()) {
        btnScanright->setChecked(false);
        return;
    }
    if (btnScanright->isChecked())
        slot_btnClicked(43, 0);
}

void CPTZwnd::btnScanstart_click()
{
    const bool on = btnScanstart->isChecked();
    btnScanstart->setToolTip(Tr(on ? "LiveView.Scan stop" : "LiveView.Scan start"));
    comFunlist->setEnabled(!on);
    // Both limits are locked during a scan, so they cannot be changed under it.
    btnScanleft->setEnabled(!on);
    btnScanright->setEnabled(!on);
    slot_btnClicked(44, on ? 0 : 1);
}

void CPTZwnd::btnPattenset_click()
{
    const bool on = btnPattenset->isChecked();
    btnPattenset->setToolTip(Tr(on ? "LiveView.Stop Set Patten" : "LiveView.Start Set Patten"));
    comFunlist->setEnabled(!on);
    comPatten->setEnabled(!on);
    // Starting a pattern is blocked while one is being set, and the pattern box is locked so that
    // the end of setting refers to the same pattern.
    btnPattenstart->setEnabled(!on);
    // Setting begins and ends with two different codes, 46 and 47, both with stop 0, whereas
    // btnPattenstart_click uses one code and the stop flag.
    slot_btnClicked(on ? 46 : 47, 0);
}

void CPTZwnd::btnPattenstart_click()
{
    const bool on = btnPattenstart->isChecked();
    btnPattenstart->setToolTip(Tr(on ? "LiveView.Stop Patten" : "LiveView.Start Patten"));
    comFunlist->setEnabled(!on);
    comPatten->setEnabled(!on);
    slot_btnClicked(48, on ? 0 : 1);
}

void CPTZwnd::lineAuxChange(const QString& text)
{
    // An empty line stores 0. So does a number too large for int, because toInt then returns 0:
    // "12" stores 12, "99999999999" stores 0.
    Ctx()->m_UiState.m_nPtzValue[2] = text.isEmpty() ? 0 : text.toInt(nullptr, 10);
}

void CPTZwnd::btnOpenAux_click()
{
    if (lineAuxOrder->text().isEmpty()) {
        Notice(Tr("LiveView.Please input a command number!"));
        return;
    }
    const bool on = btnOpenAux->isChecked();
    btnOpenAux->setToolTip(Tr(on ? "LiveView.Close Aux" : "LiveView.Open Aux"));
    comFunlist->setEnabled(!on);
    // The number is locked while the aux output is on, so that closing it uses the number it was
    // opened with.
    lineAuxOrder->setEnabled(!on);
    slot_btnClicked(15, on ? 0 : 1);
}

void CPTZwnd::btnAutoFous_click()
{
    slot_btnClicked(68, 0);
}

// ---- Following the window and the replies -----------------------------------------------------

void CPTZwnd::EnableControls(bool enable, int factory)
{
    btnMouse->setEnabled(enable);
    btnptz->setEnabled(enable);
    for (QPushButton* b : {btnZoomInc, btnZoomDec, btnFocusInc, btnFocusDec, btnApertureInc, btnApertureDec})
        b->setEnabled(enable);
    btnMoreFunctions->setEnabled(enable);
    // Factory 1 keeps the pad and lens buttons but has the function pages disabled even while the
    // rest is enabled.
    FunWidget->setEnabled(factory == 1 ? false : enable);
}

// Clears the marks only. setChecked raises no clicked signal, so the five buttons send no stop
// commands and whatever the camera is doing goes on.
void CPTZwnd::UncheckRunButtons()
{
    for (QPushButton* b : {btnTourstart, btnPanstart, btnPattenstart, btnScanstart, btnOpenAux})
        b->setChecked(false);
    btnptz->m_btnCenter->emitChecked(false);
}

// Brings the buttons in line with a window, for instance after another one became active. An
// unknown window leaves the panel untouched; one that is not playing disables and clears it.
void CPTZwnd::RefreshForWindow(int window)
{
    CWindowState* state = window >= 0 && window < kWindows ? Ctx()->GetLiveWndState(m_nPage, window) : nullptr;
    if (!state)
        return;
    if (state->m_nPlayState != 1) {
        EnableControls(false, 0);
        UncheckRunButtons();
        return;
    }
    // Used when the store or the device record is missing, and leaves the function pages enabled.
    int factory = 2;
    if (CConfigStore* store = CConfigStore::GetInstance()) {
        CDeviceRecordRef dev(store->FindDeviceById(state->m_nDevID));
        if (dev)
            factory = dev->DevFac;
    }
    EnableControls(true, factory);
    // The old marks are cleared first, because the stored state below only sets marks. Without
    // this a tour shown for the previous window would stay checked.
    UncheckRunButtons();
    PtzSetting run;
    if (RunState(state->m_nDevID, state->m_nChannel, run)) {
        // The first value names the one running function, for example 3 for a tour, and any other
        // number leaves them all unchecked. The second value is separate, so aux can be on
        // alongside.
        switch (run.Values[0]) {
        case 1: btnScanstart->setChecked(true); break;
        case 2: btnPattenstart->setChecked(true); break;
        case 3: btnTourstart->setChecked(true); break;
        case 4: btnptz->m_btnCenter->emitChecked(true); break;
        default: break;
        }
        btnOpenAux->setChecked(run.Values[1] != 0);
    }
    btnMouse->setChecked(state->m_nMouseFunc == 1);
}

// Handles the reply to a request sent earlier; the device and channel are taken from the request.
// What has changed is then read from the store rather than from the response, except for the tour
// commands, which go to the dialog.
void CPTZwnd::slot_ptzOnLogicMsgAck(Inner_Msg_t request, Inner_Msg_t& response)
{
    CAppContext* ctx = Ctx();
    const int devId = request.Word(MsgOff::DeviceId);
    const int channel = request.Word(MsgOff::Channel);
    switch (request.command) {
    case 252:
    case 253:
    case 254: {
        // Replies for other pages arrive here too. The list is reloaded only if the channel is
        // shown in this page's active window, since the list shows that window's presets.
        CWindowState* state = ctx->FindLiveWndByChannel(devId, channel);
        const int active = ctx->m_UiState.m_nActiveWnd[m_nPage];
        if (state && state->m_nPage == m_nPage && state->m_nWndNo == active)
            RefreshPresetList(active);
        break;
    }
    case 255:
    case 256:
    case 257:
        m_pTourDialog->OnPtzAck(request, response);
        break;
    case 261: {
        // In command 261 word 20 holds the control code, while in a preset save the same word
        // holds the speed, so its meaning depends on the command.
        const int code = request.Word(20);
        // Only codes that start or stop a running function change the marks. Replies to plain
        // moves, such as zoom with code 4, leave the buttons alone.
        if (code != 14 && code != 40 && code != 41 && code != 44 && code != 45 && code != 48 && code != 49)
            break;
        PtzSetting run;
        // With no stored run state nothing is known to be running, so the marks are cleared.
        if (!RunState(devId, channel, run)) {
            UncheckRunButtons();
            break;
        }
        // All four buttons are compared with the same value, so at most one ends up checked: a
        // value of 2 checks btnPattenstart and unchecks the other three.
        btnTourstart->setChecked(run.Values[0] == 3);
        btnPanstart->setChecked(run.Values[0] == 4);
        btnPattenstart->setChecked(run.Values[0] == 2);
        btnScanstart->setChecked(run.Values[0] == 1);
        btnOpenAux->setChecked(false);
        break;
    }
    default:
        break;
    }
    // Runs after each reply, whatever its command. Marks cleared by setChecked do not go through
    // the click handlers that would unlock the lists, so the function and pattern boxes are
    // enabled here once none of the five is checked.
    if (!btnTourstart->isChecked() && !btnPanstart->isChecked() && !btnPattenstart->isChecked()
        && !btnScanstart->isChecked() && !btnOpenAux->isChecked()) {
        comFunlist->setEnabled(true);
        comPatten->setEnabled(true);
    }
}
