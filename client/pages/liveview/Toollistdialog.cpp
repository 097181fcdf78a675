/*
 * Edits the PTZ tours of a channel, one table of points per tour, and exchanges them with the
 * device through messages sent by the main window. LoadChannel shows the tours the store already
 * holds or requests them; OnPtzAck takes the reply and refills the tables from the store. Edits
 * stay in the tables until btnOk_click sends the chosen tour. ReloadTours and btnOk_click work on
 * the channel in the page's active window, not on the one kept by LoadChannel, so the two have to
 * agree.
 */
#include "pages/liveview/Toollistdialog.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/liveview/LiveViewRules.h"
#include "store/ConfigStore.h"
#include "widgets/ItemDelegates.h"

using namespace liveview;

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

// Null when the page or its active window is out of range, so callers test the result. A non-null
// result also proves that the page is a valid index into the per-page arrays, which btnOk_click
// relies on.
CWindowState* ActiveState(int page)
{
    CAppContext* ctx = CAppContext::GetInstance();
    if (page < 0 || page >= CSharedUiState::kLivePages)
        return nullptr;
    const int window = ctx->m_UiState.m_nActiveWnd[page];
    return window >= 0 && window < kWindows ? ctx->GetLiveWndState(page, window) : nullptr;
}

}  // namespace

CToollistdialog::CToollistdialog(int page, QWidget* parent) : CTitleDialog(parent, true), m_nPage(page)
{
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("CToollistdialogClass"));
    form->resize(458, 383);
    auto* v = new QVBoxLayout(form);
    auto* top = new QHBoxLayout;
    auto* labTourID = new QLabel(Tr("LiveView.Tour ID"), form);
    labTourID->setObjectName(QStringLiteral("labTourID"));
    comTourID = new QComboBox(form);
    comTourID->setObjectName(QStringLiteral("comTourID"));
    comTourID->setMinimumWidth(100);
    comTourID->setIconSize(QSize(1, 24));
    QPixmap pix(1, 24);
    pix.fill(Qt::transparent);
    for (int n = 1; n <= kTours; ++n)
        comTourID->addItem(QIcon(pix), QString::number(n));
    auto* labTourname = new QLabel(Tr("LiveView.Tour Name"), form);
    labTourname->setObjectName(QStringLiteral("labTourname"));
    lineTourline = new QLineEdit(form);
    lineTourline->setObjectName(QStringLiteral("lineTourline"));
    top->addWidget(labTourID);
    top->addWidget(comTourID);
    top->addWidget(labTourname);
    top->addWidget(lineTourline, 1);
    v->addLayout(top);
    stackedWidget = new QStackedWidget(form);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    // Tour n gets stack index n - 1 and m_tables[n - 1], the same position it has in comTourID.
    // comTourIDChanged can therefore pass the combo position straight to the stack, while messages
    // and TourTable need that position plus 1.
    for (int n = 1; n <= kTours; ++n) {
        auto* pageWidget = new QWidget(stackedWidget);
        pageWidget->setObjectName(QStringLiteral("page_%1").arg(n));
        auto* l = new QVBoxLayout(pageWidget);
        l->setContentsMargins(0, 0, 0, 0);
        auto* table = new QTableWidget(0, 3, pageWidget);
        table->setObjectName(QStringLiteral("tableTour_%1").arg(n));
        l->addWidget(table);
        stackedWidget->addWidget(pageWidget);
        m_tables[n - 1] = table;
        table->setHorizontalHeaderLabels(
            {Tr("LiveView.Preset point"), Tr("LiveView.Time(second)"), Tr("LiveView.Operation")});
        SetupTourTable(table);
    }
    // The rows' add and delete buttons take their pictures from the live page's sheet, by
    // object name; the dialog has no parent to inherit it from.
    const CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
    QFile sheet(settings.m_strQssPath + QStringLiteral("/liveviewsheet.qss"));
    if (!settings.m_strQssPath.isEmpty() && sheet.open(QIODevice::ReadOnly))
        stackedWidget->setStyleSheet(
            CTitleDialog::ExpandSkinFolder(QString::fromUtf8(sheet.readAll()), settings.m_strSkinPath));
    v->addWidget(stackedWidget, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnOk = new QPushButton(Tr("LiveView.Ok"), form);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(75, 23);
    btnCancel = new QPushButton(Tr("LiveView.Cancel"), form);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 23);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    v->addLayout(bottom);
    m_contentLayout->addWidget(form);
    SetTitle(Tr("LiveView.Tour List"));

    // Connected only now: adding the first item moves the combo from -1 to 0 and emits
    // currentIndexChanged, which would have reached comTourIDChanged before the stack existed.
    connect(comTourID, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CToollistdialog::comTourIDChanged);
    connect(btnCancel, &QPushButton::clicked, this, &CToollistdialog::btnCancel_click);
    connect(btnOk, &QPushButton::clicked, this, &CToollistdialog::btnOk_click);
}

QTableWidget* CToollistdialog::TourTable(int tour) const
{
    return (tour >= 1 && tour <= kTours) ? m_tables[tour - 1] : m_tables[0];
}

void CToollistdialog::SetupTourTable(QTableWidget* table)
{
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < 3; ++c)
        table->setColumnWidth(c, 142);
    // A view does not take ownership of its delegates, so the table is made their parent to free
    // them.
    table->setItemDelegateForColumn(0, new ComboboxDelegate(table));
    table->setItemDelegateForColumn(1, new TimeDelegate(table));
    AppendDefaultRow(table);
}

// The point number goes into the preset item's user data only when one is given. It tells points
// read from the store from default rows, which RemovePointRows skips. Both buttons are children of
// the cell widget, and btnDelete_click finds their row through it.
void CToollistdialog::AppendRow(QTableWidget* table, const QString& preset, const QString& dwell,
                                const QVariant& pointNo)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto* presetItem = new QTableWidgetItem(preset);
    if (pointNo.isValid())
        presetItem->setData(Qt::UserRole, pointNo);
    table->setItem(row, 0, presetItem);
    table->setItem(row, 1, new QTableWidgetItem(dwell));
    auto* cell = new QWidget(table);
    auto* l = new QHBoxLayout(cell);
    l->setSpacing(10);
    l->setContentsMargins(0, 0, 0, 0);
    auto* add = new QPushButton(cell);
    add->setObjectName(QStringLiteral("btnAdd"));
    add->setFixedSize(25, 25);
    add->setToolTip(Tr("LiveView.Add"));
    auto* del = new QPushButton(cell);
    del->setObjectName(QStringLiteral("btndelete"));
    del->setFixedSize(25, 25);
    del->setToolTip(Tr("LiveView.Delete"));
    l->addWidget(add);
    l->addWidget(del);
    l->addStretch();
    table->setCellWidget(row, 2, cell);
    connect(add, &QPushButton::clicked, this, &CToollistdialog::btnAdd_click);
    connect(del, &QPushButton::clicked, this, &CToollistdialog::btnDelete_click);
}

void CToollistdialog::AppendDefaultRow(QTableWidget* table)
{
    AppendRow(table, QStringLiteral("1"), QStringLiteral("10"), QVariant());
}

void CToollistdialog::AppendTourPoint(int tour, const PtzPoint& point)
{
    AppendRow(TourTable(tour), QString::number(point.PresetNo), QString::number(point.Dwell),
              QVariant(static_cast<int>(point.PointNo)));
}

// If the position is new, the combo's signal already runs comTourIDChanged and announces the
// change. The explicit call brings the stack in line when the combo did not move, as no signal is
// sent then.
void CToollistdialog::SelectTour(int position)
{
    comTourID->setCurrentIndex(position);
    stackedWidget->setCurrentIndex(comTourID->currentIndex());
}

void CToollistdialog::SetTourName(const QString& name)
{
    lineTourline->setText(name);
}

void CToollistdialog::Send(Inner_Msg_t& msg)
{
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->SendLogicMsg(&msg);
}

// Presets and tours are requested separately, each only when the store has none for the channel.
// The tour request carries the window in context because OnPtzAck compares it with the active
// window before it accepts the reply.
void CToollistdialog::LoadChannel(int window, int devId, int channel)
{
    m_nWindow = window;
    m_nDevId = devId;
    m_nChannel = channel;
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    const QByteArray key = ChannelKey(devId, channel);
    if (!store->HasPtzPresets(key)) {
        Inner_Msg_t m = Inner_Msg_t::Make(252, MSG_REQUEST);
        m.SetWord(MsgOff::DeviceId, devId);
        m.SetWord(MsgOff::Channel, channel);
        Send(m);
    }
    if (!store->HasPtzTours(key)) {
        Inner_Msg_t m = Inner_Msg_t::Make(255, MSG_REQUEST);
        m.SetWord(MsgOff::DeviceId, devId);
        m.SetWord(MsgOff::Channel, channel);
        m.context = window;
        Send(m);
    } else {
        // The store holds this channel's tours: show them, not the rows of the last channel.
        ReloadTours();
    }
}

// Rebuilds every table from the store, dropping edits not yet sent. A tour without points, or a
// missing store or window state, ends as one default row, so there is still an add button to start
// from.
void CToollistdialog::ReloadTours()
{
    CConfigStore* store = CConfigStore::GetInstance();
    CWindowState* state = ActiveState(m_nPage);
    for (int n = 1; n <= kTours; ++n) {
        QTableWidget* table = TourTable(n);
        table->setRowCount(0);
        QList<PtzPoint> points;
        if (state && store)
            store->GetTourPoints(ChannelKey(state->m_nDevID, state->m_nChannel), n, points);
        if (points.isEmpty()) {
            AppendDefaultRow(table);
            continue;
        }
        for (const PtzPoint& p : points)
            AppendTourPoint(n, p);
    }
}

// A reply can arrive after the operator has changed window or channel, so it counts only if its
// context is still the active window and its device and channel are what that window shows. For
// example, a tour list requested for window 2 is dropped if window 3 is active by then. The page
// is checked first because it indexes the array of active windows.
void CToollistdialog::OnPtzAck(const Inner_Msg_t& request, const Inner_Msg_t& response)
{
    if (response.result != 0 || request.command < 255 || request.command > 257)
        return;
    if (m_nPage < 0 || m_nPage >= CSharedUiState::kLivePages
        || request.context != CAppContext::GetInstance()->m_UiState.m_nActiveWnd[m_nPage])
        return;
    CWindowState* state = ActiveState(m_nPage);
    if (!state || state->m_nDevID != request.Word(MsgOff::DeviceId)
        || state->m_nChannel != request.Word(MsgOff::Channel))
        return;
    if (request.command == 255)
        ReloadTours();
    else
        RemovePointRows(request.Word(20), request.Word(24), request.Word(52));
}

void CToollistdialog::RemovePointRows(int tour, int preset, int point)
{
    QTableWidget* table = TourTable(tour);
    // Goes from the last row up because removing a row shifts the later ones: going down, with
    // matches at rows 1 and 2, the second would move to row 1 and be passed over. Preset and point
    // number must both match, so another point with the same preset stays.
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        QTableWidgetItem* item = table->item(row, 0);
        if (!item || !item->data(Qt::UserRole).isValid())
            continue;
        if (item->text().toInt() == preset && item->data(Qt::UserRole).toInt() == point)
            table->removeRow(row);
    }
}

void CToollistdialog::comTourIDChanged(int position)
{
    emit sig_comTourIDChanged(position);
    stackedWidget->setCurrentIndex(position);
}

// The new row goes to the end of the table, whichever row's button was pressed.
void CToollistdialog::btnAdd_click()
{
    AppendDefaultRow(TourTable(comTourID->currentIndex() + 1));
}

// Finds the row at click time by comparing cell widgets, since a row number stored at creation
// would go stale as rows are removed. The last row is refused because it holds the table's only
// add button. sender() is set only in a call made by a signal, so a direct call removes nothing.
void CToollistdialog::btnDelete_click()
{
    QTableWidget* table = TourTable(comTourID->currentIndex() + 1);
    if (table->rowCount() == 1) {
        Notice(Tr("LiveView.This cannot be empty"));
        return;
    }
    auto* button = qobject_cast<QWidget*>(sender());
    if (!button || !button->parentWidget())
        return;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->cellWidget(row, 2) == button->parentWidget()) {
            table->selectRow(row);
            table->removeRow(row);
            return;
        }
    }
}

// The tour name is announced in any case, but the device is written only while the active window's
// play state is 1.
void CToollistdialog::btnOk_click()
{
    const int position = comTourID->currentIndex();
    emit sig_upTourname(position, lineTourline->text());
    CWindowState* state = ActiveState(m_nPage);
    if (state && state->m_nPlayState == 1) {
        const int tour = position + 1;
        const int window = CAppContext::GetInstance()->m_UiState.m_nActiveWnd[m_nPage];
        // The clear has to go out before the points; sent after them it would apply to the points
        // just written.
        Inner_Msg_t clear = Inner_Msg_t::Make(258, MSG_REQUEST);
        clear.SetWord(MsgOff::DeviceId, state->m_nDevID);
        clear.SetWord(MsgOff::Channel, state->m_nChannel);
        clear.SetWord(20, tour);
        clear.context = window;
        Send(clear);
        QTableWidget* table = TourTable(tour);
        // A single row sends nothing beyond the clear. Otherwise points are numbered from 1 in row
        // order, whatever number they had when loaded: in tour 2, preset 3 for 10 seconds and then
        // preset 5 for 20 give words 20, 24, 44 and 52 as 2, 3, 10, 1 and 2, 5, 20, 2. The page's
        // PTZ speed is the same for each point.
        if (table->rowCount() > 1) {
            const int speed = CAppContext::GetInstance()->m_UiState.m_nPtzSpeed[m_nPage];
            for (int row = 0; row < table->rowCount(); ++row) {
                Inner_Msg_t m = Inner_Msg_t::Make(256, MSG_REQUEST);
                m.SetWord(MsgOff::DeviceId, state->m_nDevID);
                m.SetWord(MsgOff::Channel, state->m_nChannel);
                m.SetWord(20, tour);
                // A missing cell falls back to the values of a default row, preset 1 and 10
                // seconds.
                m.SetWord(24, table->item(row, 0) ? table->item(row, 0)->text().toInt() : 1);
                m.SetWord(44, table->item(row, 1) ? table->item(row, 1)->text().toInt() : 10);
                m.SetWord(48, speed);
                m.SetWord(52, row + 1);
                m.context = window;
                Send(m);
            }
        }
    }
    close();
}

void CToollistdialog::btnCancel_click()
{
    close();
}
