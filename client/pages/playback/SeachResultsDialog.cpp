/*
 * Shows record files in a table and turns rows into play requests or download tasks. A result
 * enters through slot_InsertRecords, is kept in m_Shown and drawn by BuildRows. Table row i stands
 * for entry i of m_Shown, and RowRecord relies on that, so the two must change together.
 * slot_onSearched sets the labels and the channel box, and a choice in that box loads the
 * channel's result from the store. SetRecordSource redraws local records from m_Local, but for
 * device records it clears the table and asks for them by signal.
 */
#include "pages/playback/SeachResultsDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "mainframe/GuiCenter.h"
#include "pages/playback/DownloadDialog.h"
#include "pages/playback/PlayBackWidget.h"
#include "pages/playback/PlaybackMenuwnd.h"
#include "pages/playback/PlaybackUi.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/CheckBoxHeaderView.h"
#include "widgets/HintDialog.h"
#include "widgets/PortTable.h"

using playbackui::ShowMessage;
using playbackui::Tr;

namespace {
// Builds the label text for a channel, which also serves as the key when the channel box is
// matched. Channels count from 0 but are shown from 1, so channel 0 of a device named Gate gives
// "Gate:1". A device without a name shows its address. When the device is not in the
// configuration, found is false and the text is empty.
QString DeviceChannelText(int devId, int channel, bool* found)
{
    CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(devId));
    *found = static_cast<bool>(dev);
    if (!dev)
        return QString();
    QString name = QString::fromUtf8(dev->DevNameText().c_str());
    if (name.isEmpty())
        name = QString::fromUtf8(dev->AdressText().c_str());
    return QStringLiteral("%1:%2").arg(name).arg(channel + 1);
}
}  // namespace

CSeachResultsDialog::CSeachResultsDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    // Runs before any connection is made, so the record types are known to Qt if a signal carrying
    // them is queued.
    RegisterPlaybackTypes();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetTitle(Tr("PlayBack.Seach Results"));
    auto* host = new QDialog(this);
    host->setObjectName(QStringLiteral("CSeachResultsDialogClass"));
    host->resize(600, 400);
    host->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* central = new QWidget(host);
    central->setObjectName(QStringLiteral("centralWidget"));
    outer->addWidget(central);
    auto* v = new QVBoxLayout(central);

    auto* row1 = new QHBoxLayout;
    auto* labSrc = new QLabel(Tr("PlayBack.Record Source:"), central);
    labSrc->setObjectName(QStringLiteral("labRecordSource"));
    labSrc->setFixedHeight(23);
    m_pLabSource = new QLabel(Tr("PlayBack.Remote Device"), central);
    m_pLabSource->setObjectName(QStringLiteral("labRecordSource_d"));
    row1->addWidget(labSrc);
    row1->addWidget(m_pLabSource);
    row1->addStretch();
    v->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    auto* labTime = new QLabel(Tr("PlayBack.Query Time:"), central);
    labTime->setObjectName(QStringLiteral("labQueryTime"));
    m_pLabTime = new QLabel(central);
    m_pLabTime->setObjectName(QStringLiteral("labQueryTime_d"));
    auto* labCh = new QLabel(Tr("PlayBack.Query Channel:"), central);
    labCh->setObjectName(QStringLiteral("labQueryChannel"));
    labCh->setFixedHeight(23);
    m_pLabChannel = new QLabel(central);
    m_pLabChannel->setObjectName(QStringLiteral("labQueryChannel_d"));
    m_pCmbChannel = new QComboBox(central);
    m_pCmbChannel->setObjectName(QStringLiteral("cmbQueryChannel_d"));
    // Stays hidden until slot_onSearched reports a search over several channels. It shares the
    // place with the channel label, and only one of the two is visible.
    m_pCmbChannel->hide();
    row2->addWidget(labTime);
    row2->addWidget(m_pLabTime);
    row2->addStretch();
    row2->addWidget(labCh);
    row2->addWidget(m_pLabChannel);
    row2->addWidget(m_pCmbChannel);
    v->addLayout(row2);

    m_pTable = new QTableWidget(central);
    m_pTable->setObjectName(QStringLiteral("tableWidget"));
    m_pTable->setColumnCount(4);
    m_pTable->verticalHeader()->hide();
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->verticalHeader()->setDefaultSectionSize(40);
    // The check box header must be in place before the column width is set, because section sizes
    // belong to the header and would be lost with the old one.
    m_pHeader = new CCheckBoxHeaderView(0, Qt::Horizontal, m_pTable);
    m_pTable->setHorizontalHeader(m_pHeader);
    m_pTable->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), Tr("PlayBack.File"), Tr("PlayBack.Size"), Tr("PlayBack.Type")});
    m_pTable->setColumnWidth(0, 25);
    v->addWidget(m_pTable);

    auto* row3 = new QHBoxLayout;
    m_pBtnPlaySel = new QPushButton(Tr("PlayBack.Play selected"), central);
    m_pBtnPlaySel->setObjectName(QStringLiteral("btnPlayselected"));
    m_pBtnPlaySel->setMinimumSize(75, 23);
    m_pBtnPlaySel->setFixedHeight(23);
    m_pBtnDownSel = new QPushButton(Tr("PlayBack.Down Seleted"), central);
    m_pBtnDownSel->setObjectName(QStringLiteral("btnDownSeleted"));
    m_pBtnDownSel->setMinimumSize(75, 23);
    m_pBtnDownSel->setFixedHeight(23);
    row3->addStretch();
    row3->addWidget(m_pBtnPlaySel);
    row3->addWidget(m_pBtnDownSel);
    v->addLayout(row3);
    m_contentLayout->addWidget(host);

    connect(m_pHeader, &CCheckBoxHeaderView::sig_HeardCheck, this, &CSeachResultsDialog::slot_HeardCheck);
    // Fires for every changed cell, including those changed by code. That is why BuildRows and
    // slot_ClearResult block the table's signals.
    connect(m_pTable, &QTableWidget::cellChanged, this, &CSeachResultsDialog::slot_setHeardCheck);
    connect(m_pBtnPlaySel, &QPushButton::clicked, this, &CSeachResultsDialog::slot_Playselected);
    connect(m_pBtnDownSel, &QPushButton::clicked, this, &CSeachResultsDialog::slot_Downselected);
    connect(m_pCmbChannel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CSeachResultsDialog::slot_currentIndexChanged);
}

// The result points into m_Shown and is valid only until the next insert, clear or source change.
// The row is checked against both the entries and the table, so -1 or a row past the end gives
// null.
const KX_Record_File_Info* CSeachResultsDialog::RowRecord(int row) const
{
    if (row < 0 || row >= m_Shown.Size() || row >= m_pTable->rowCount())
        return nullptr;
    return &m_Shown.Entries[static_cast<size_t>(row)];
}

void CSeachResultsDialog::slot_InsertRecords(PlaybackRecords recordInfo)
{
    // An empty result is ignored and leaves the current rows in place. Emptying the table is the
    // job of slot_ClearResult.
    if (recordInfo.Count < 1 || recordInfo.Empty())
        return;
    // The first entry decides the source for the whole result.
    m_nRecordSource = recordInfo.Entries.front().LocalFlag;
    // The local copy must be taken before the move below, which empties recordInfo.
    // SetRecordSource shows this copy again later.
    if (m_nRecordSource == 1)
        m_Local = recordInfo;
    m_Shown = std::move(recordInfo);
    BuildRows();
}

void CSeachResultsDialog::BuildRows()
{
    // Filling the cells would otherwise call slot_setHeardCheck for each one, and that walks all
    // rows. The view still updates, since only the table widget's signals are blocked and not its
    // model's.
    const QSignalBlocker block(m_pTable);
    while (m_pTable->rowCount() > 0)
        m_pTable->removeRow(0);
    const bool deviceResult = !m_Shown.Empty() && m_Shown.Entries.front().LocalFlag == 0;
    for (int i = 0; i < m_Shown.Size(); ++i) {
        const KX_Record_File_Info& r = m_Shown.Entries[static_cast<size_t>(i)];
        m_pTable->insertRow(i);
        auto* id = new QTableWidgetItem(QStringLiteral("%1").arg(i + 1));
        id->setFlags(id->flags() | Qt::ItemIsUserCheckable);
        // Setting a check state is what makes the box appear; the checkable flag alone does not
        // draw it.
        id->setCheckState(Qt::Unchecked);
        m_pTable->setItem(i, 0, id);
        const QString f = QStringLiteral("hh:mm:ss");
        m_pTable->setItem(i, 1,
                          new QTableWidgetItem(QStringLiteral("%1---%2").arg(
                              QDateTime::fromSecsSinceEpoch(r.StartTime).toString(f),
                              QDateTime::fromSecsSinceEpoch(r.EndTime).toString(f))));
        m_pTable->setItem(i, 2, new QTableWidgetItem(QString::number(RecordFileSize(r))));
        // Local records never get a download button. Among device records, a picture always gets
        // one, while a video row loses it when its device is found with a ConnectMode other than
        // 0. A device that is not found leaves the button in place.
        bool download = deviceResult;
        if (download && !r.PictureFlag) {
            CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(r.DeviceId));
            if (dev && dev->ConnectMode != 0)
                download = false;
        }
        // The button's parent must be this cell widget itself, because RowOfButton finds the row
        // by comparing that parent with the widget in column 3.
        auto* cell = new QWidget;
        auto* h = new QHBoxLayout(cell);
        h->setSpacing(10);
        h->setContentsMargins(0, 0, 0, 0);
        auto* play = new QPushButton(cell);
        play->setObjectName(QStringLiteral("btnPlay"));
        play->setFixedSize(18, 18);
        play->setToolTip(Tr("PlayBack.Play"));
        connect(play, &QPushButton::clicked, this, &CSeachResultsDialog::slot_btnPlay);
        h->addWidget(play);
        if (download) {
            auto* down = new QPushButton(cell);
            down->setObjectName(QStringLiteral("btnDownload"));
            down->setFixedSize(18, 18);
            down->setToolTip(Tr("PlayBack.Download"));
            connect(down, &QPushButton::clicked, this, &CSeachResultsDialog::slot_btnDown);
            h->addWidget(down);
        }
        h->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        m_pTable->setCellWidget(i, 3, cell);
    }
}

void CSeachResultsDialog::slot_ClearResult()
{
    // Clears only what is shown. m_Local is kept, so the local result can still be brought back.
    const QSignalBlocker block(m_pTable);
    while (m_pTable->rowCount() > 0)
        m_pTable->removeRow(0);
    m_Shown = PlaybackRecords();
}

// Updates the labels for a finished search or a changed channel. nSource is 0 for one device
// channel, 1 for local records, 2 for several device channels, and -1 when only the channel
// changed after such a search. An unknown device leaves the labels and the channel box as they
// were.
void CSeachResultsDialog::slot_onSearched(int lID, int nChannel, QString str, int nSource)
{
    m_pBtnDownSel->show();
    bool found = false;
    const QString channelText = DeviceChannelText(lID, nChannel, &found);
    if (found) {
        m_pLabChannel->setText(channelText);
        m_pLabTime->setText(str);
        if (nSource == 2) {
            // Adding the first item and setting the index would both trigger
            // slot_currentIndexChanged and load records while the box is half filled.
            const QSignalBlocker block(m_pCmbChannel);
            m_pCmbChannel->clear();
            m_pCmbChannel->setIconSize(QSize(1, 24));
            QPixmap px(1, 24);
            px.fill(Qt::transparent);
            if (m_pPanel) {
                const auto& list = m_pPanel->QueryList();
                for (size_t i = 0; i < list.size(); ++i) {
                    bool ok = false;
                    const QString text = DeviceChannelText(list[i].DeviceId, list[i].Channel, &ok);
                    if (!ok)
                        continue;
                    // The item keeps its position in the query list, because skipped devices make
                    // the two counts differ. If the second of three queries has no device, the box
                    // holds two items with data 0 and 2, and choosing the second one still reaches
                    // the third query.
                    m_pCmbChannel->addItem(QIcon(px), text, static_cast<int>(i));
                    if (text == channelText)
                        m_pCmbChannel->setCurrentIndex(m_pCmbChannel->count() - 1);
                }
            }
        } else if (nSource == -1) {
            // Signals are left on here: moving to another item runs slot_currentIndexChanged,
            // which loads that channel's records. If the item is already current, Qt sends no
            // signal and the rows stay.
            for (int i = 0; i < m_pCmbChannel->count(); ++i)
                if (m_pCmbChannel->itemText(i) == channelText)
                    m_pCmbChannel->setCurrentIndex(i);
        }
        const bool combo = nSource == 2 || nSource == -1;
        m_pCmbChannel->setVisible(combo);
        m_pLabChannel->setVisible(!combo);
        if (nSource == 0 || nSource == 2) {
            m_pLabSource->setText(Tr("PlayBack.Remote Device"));
            // Remembered per source so that SetRecordSource can restore the right texts. A plain
            // channel change (-1) does not update them.
            m_strDevChannel = channelText;
            m_strDevTime = str;
        } else if (nSource == 1) {
            m_pLabSource->setText(Tr("Playback.Local Record"));
            m_strLocalChannel = channelText;
            m_strLocalTime = str;
        } else {
            m_pLabSource->setText(Tr("PlayBack.Remote Device"));
        }
    }
    // Stands outside the device check, so the button is hidden for local records even when the
    // device is unknown. The show() at the top undoes it on the next search.
    if (nSource == 1)
        m_pBtnDownSel->hide();
}

void CSeachResultsDialog::slot_chanelListChange(int lDevID, int nChannel, QDateTime beg, QDateTime end, int)
{
    const QString f = QStringLiteral("yyyy.MM.dd hh:mm:ss");
    // Reuses slot_onSearched with source -1, which selects an existing item in the box instead of
    // filling it anew.
    slot_onSearched(lDevID, nChannel, QStringLiteral("%1-%2").arg(beg.toString(f), end.toString(f)), -1);
}

void CSeachResultsDialog::slot_currentIndexChanged(int index)
{
    if (!m_pPanel)
        return;
    // Without a selection the first query is taken. Otherwise the position comes from the item's
    // data and not from its index in the box.
    const int k = index < 0 ? 0 : m_pCmbChannel->itemData(index).toInt();
    const auto& list = m_pPanel->QueryList();
    // The query list belongs to the panel and may have become shorter since the box was filled.
    if (k < 0 || k >= static_cast<int>(list.size()))
        return;
    PlaybackRecords r = PlaybackRecords::FromStore(list[static_cast<size_t>(k)].QueryId);
    // A channel with no stored result leaves the present rows unchanged.
    if (!r.Empty())
        slot_InsertRecords(std::move(r));
}

void CSeachResultsDialog::SetRecordSource(int source)
{
    // slot_InsertRecords also sets m_nRecordSource, so this returns early if the last result
    // inserted already came from the wanted source.
    if (source == m_nRecordSource)
        return;
    m_nRecordSource = source;
    if (source == 0) {
        m_pLabSource->setText(Tr("Playback.Remote Device"));
        m_pLabTime->setText(m_strDevTime);
        m_pLabChannel->setText(m_strDevChannel);
        // The dialog keeps no copy of the device result, so it clears the rows and asks for the
        // result with a signal. The clearing comes first, or rows delivered directly by a receiver
        // would be wiped.
        slot_ClearResult();
        emit sig_ShowDevQueryResult();
    } else if (source == 1) {
        m_pLabSource->setText(Tr("Playback.Local Record"));
        m_pLabTime->setText(m_strLocalTime);
        m_pLabChannel->setText(m_strLocalChannel);
        // Copies m_Local rather than moving it, so the switch can be repeated. With no local
        // result so far, the table is simply empty.
        m_Shown = m_Local;
        BuildRows();
    }
}

// Finds the row from the clicked button by its cell widget, so no row number has to be stored in
// the button. Returns -1 if the sender is no widget or sits in no row.
int CSeachResultsDialog::RowOfButton(QObject* button) const
{
    auto* w = qobject_cast<QWidget*>(button);
    if (!w || !w->parentWidget())
        return -1;
    for (int r = 0; r < m_pTable->rowCount(); ++r)
        if (m_pTable->cellWidget(r, 3) == w->parentWidget())
            return r;
    return -1;
}

QList<int> CSeachResultsDialog::CheckedRows() const
{
    QList<int> rows;
    for (int r = 0; r < m_pTable->rowCount(); ++r)
        if (QTableWidgetItem* it = m_pTable->item(r, 0))
            if (it->checkState() == Qt::Checked)
                rows.append(r);
    return rows;
}

// Builds one play request from the given rows. The first row decides its kind: a picture is played
// alone, so checked rows 2 and 5 send only row 2, while a video sends every given row in table
// order.
void CSeachResultsDialog::Play(const QList<int>& rows, bool)
{
    const KX_Record_File_Info* first = rows.isEmpty() ? nullptr : RowRecord(rows.front());
    if (!first) {
        ShowMessage(Tr("PlayBack.Please select one record!"));
        return;
    }
    Series_Play_Info_t req;
    req.WindowIndex = -1;
    req.Unused5 = -1;
    const bool picture = first->PictureFlag != 0;
    const QList<int> take = picture ? QList<int>{rows.front()} : rows;
    for (int row : take) {
        const KX_Record_File_Info* r = RowRecord(row);
        if (!r)
            continue;
        req.Entries.push_back(*r);
        // Overwritten for each row, so the request carries the source, device and channel of the
        // last one. The entries keep their own values.
        req.Unused0 = r->LocalFlag;
        req.DeviceId = r->DeviceId;
        req.Channel = r->Channel;
    }
    if (req.Entries.empty()) {
        ShowMessage(Tr("PlayBack.Please select one record!"));
        return;
    }
    if (picture) {
        // A picture request gets a fresh sequence number as its id; a video request does not set
        // one here.
        req.RequestId = CAppContext::GetInstance()->NextSequence();
        req.PictureFlag = 1;
        req.Flag2 = 1;
    }
    emit sig_startfilePlayback(req);
    // The dialog steps aside for video, but stays open for pictures so that the next one can be
    // chosen.
    if (!picture)
        hide();
}

void CSeachResultsDialog::slot_btnPlay()
{
    const int row = RowOfButton(sender());
    // An unknown row becomes an empty list, which makes Play show its message instead of starting
    // anything.
    Play(row < 0 ? QList<int>{} : QList<int>{row}, false);
}

void CSeachResultsDialog::slot_Playselected()
{
    Play(CheckedRows(), true);
}

void CSeachResultsDialog::Download(const QList<int>& rows)
{
    // The page that owns this dialog, else the page the factory made.
    auto* page = qobject_cast<CPlayBackWidget*>(parentWidget());
    if (!page)
        if (CGuiCenter* center = CGuiCenter::GetInstance())
            page = center->GetPlayBackWidget();
    int taken = 0;
    for (int row : rows) {
        const KX_Record_File_Info* r = RowRecord(row);
        if (!r)
            continue;
        ++taken;
        // One task per file. A task the page accepts passes to the page; with no page or a
        // negative result it is still ours and is deleted here.
        auto* task = new DownLoad_Task_t;
        task->fromFileList = true;
        task->files.push_back(*r);
        task->deviceId = r->DeviceId;
        task->channel = r->Channel;
        task->kind = 2;
        if (!page || page->AddDownLoadTask(task) < 0)
            delete task;
    }
    if (taken == 0) {
        ShowMessage(Tr("PlayBack.Please select one record!"));
        return;
    }
    auto* hint = new CHintDialog(this);
    hint->AddHint(Tr("PlayBack.Insert to the download list!"), 0);
    hint->ShowHint();
    emit sig_btnDownload_click();
}

void CSeachResultsDialog::slot_btnDown()
{
    const int row = RowOfButton(sender());
    Download(row < 0 ? QList<int>{} : QList<int>{row});
}

void CSeachResultsDialog::slot_Downselected()
{
    Download(CheckedRows());
}

void CSeachResultsDialog::slot_HeardCheck(bool checked)
{
    // Each box that really changes fires cellChanged, so slot_setHeardCheck recomputes the header
    // state along the way.
    for (int r = 0; r < m_pTable->rowCount(); ++r)
        if (QTableWidgetItem* it = m_pTable->item(r, 0))
            it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CSeachResultsDialog::slot_setHeardCheck(int, int column)
{
    if (column != 0)
        return;
    const int n = m_pTable->rowCount();
    const int checked = CheckedRows().size();
    // Header states are 0 for none, 1 for some and 2 for all. With five rows, three checked gives
    // 1 and five gives 2. An empty table must give 0, though its checked and total counts are
    // equal.
    m_pHeader->setChecked(n == 0 || checked == 0 ? 0 : (checked == n ? 2 : 1));
}

void CSeachResultsDialog::slot_onMultiChecked(bool checked)
{
    if (!checked)
        return;
    // Keeps the first checked row and clears the others: with rows 1, 3 and 4 checked, only row 1
    // stays. The list is taken beforehand, so unchecking does not disturb the loop.
    const QList<int> rows = CheckedRows();
    for (int i = 1; i < rows.size(); ++i)
        m_pTable->item(rows[i], 0)->setCheckState(Qt::Unchecked);
}

void CSeachResultsDialog::resizeEvent(QResizeEvent* event)
{
    CTitleDialog::resizeEvent(event);
    const int w = width() - 20;
    // The shares add up to 1.01 of a width that is already larger than the table's view: kept
    // while they fit, scaled down together where they would need the horizontal bar.
    const double shares[] = {0.25, 0.25, 0.25, 0.26};
    QVector<int> widths;
    // Each width is cut to a whole pixel. A dialog 820 wide gives w = 800 and widths of 200, 200,
    // 200 and 208, which is 808 in all.
    for (double s : shares)
        widths << static_cast<int>(w * s);
    KeepColumnWidthsWithin(m_pTable, widths);
}
