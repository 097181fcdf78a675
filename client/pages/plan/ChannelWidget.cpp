/*
 * Lets the user edit the list of backup channels as tiles. Each successful AddTile appends one
 * tile to m_tiles and one record to m_entries, and slot_Delete takes both out again, so the two
 * lists must change together. Loading, InsertChannel and drops all end in AddTile. Edits stay in
 * m_entries until SaveChannels copies them to the store; the tiles are display only and are not
 * read when saving.
 */
#include "pages/plan/ChannelWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "core/InitLanguage.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/FlowLayout.h"
#include "widgets/Information.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/MyMimeData.h"

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

}  // namespace

CChannelItem::CChannelItem(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CChannelItem"));
    resize(136, 125);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    border = new QFrame(this);
    border->setObjectName(QStringLiteral("border"));
    border->setFrameShape(QFrame::StyledPanel);
    border->setFrameShadow(QFrame::Raised);
    auto* verticalLayout_2 = new QVBoxLayout(border);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    btnpic = new QPushButton(border);
    btnpic->setObjectName(QStringLiteral("btnpic"));
    btnpic->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_2->addWidget(btnpic);
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    // Only the side margins are set; top and bottom keep the layout's default.
    const QMargins m = horizontalLayout->contentsMargins();
    horizontalLayout->setContentsMargins(10, m.top(), 10, m.bottom());
    label = new QLabel(QStringLiteral("TextLabel"), border);
    label->setObjectName(QStringLiteral("label"));
    // The label takes the room the delete button leaves; the name is fitted into it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label's width changes without a call to this class, so its events are watched to fit the
    // name again.
    label->installEventFilter(this);
    btnDelete = new QPushButton(border);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setFixedSize(18, 18);
    horizontalLayout->addWidget(label);
    horizontalLayout->addWidget(btnDelete);
    verticalLayout_2->addLayout(horizontalLayout);
    verticalLayout->addWidget(border);
    // The click is passed on as the tile's own signal, which makes the tile the sender() that
    // slot_Delete looks for.
    connect(btnDelete, &QPushButton::clicked, this, &CChannelItem::sig_delete);
}

void CChannelItem::SetName(const QString& text)
{
    // The full name is kept apart from the label, whose text may be shortened; each fit starts
    // from the full name, so a wider tile regains the lost characters.
    m_strName = text;
    label->setToolTip(text);
    FitName();
}

// A long device name is shortened in its middle, so that the channel number at the end still
// tells the tiles of one device apart.
void CChannelItem::FitName()
{
    // Before the label is visible its width is not final, so the full name goes in and the Show
    // event triggers the real fit.
    const int room = label->width();
    const QString shown = room > 0 && label->isVisible()
                              ? label->fontMetrics().elidedText(m_strName, Qt::ElideMiddle, room)
                              : m_strName;
    // Setting an unchanged text is avoided, since this runs inside the label's own resize
    // handling.
    if (label->text() != shown)
        label->setText(shown);
}

bool CChannelItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
                             event->type() == QEvent::Show))
        FitName();
    // The event is only observed; the label still has to process it itself.
    return QWidget::eventFilter(watched, event);
}

CChannelWidget::CChannelWidget(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
    m_flow = new FlowLayout(this, -1, -1, -1);
    m_flow->setContentsMargins(50, 30, 50, 30);
    m_flow->setItemSize(150, 122);
    // Comes last because AddTile needs m_flow.
    LoadChannels();
}

bool CChannelWidget::AddTile(int devId, int channelNo, int channelType)
{
    CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(devId);
    // A channel whose device is not found gets neither tile nor entry, so the next SaveChannels
    // does not write it back.
    if (!dev)
        return false;
    auto* tile = new CChannelItem(this);
    tile->m_devId = devId;
    tile->m_channelNo = channelNo;
    // Channels count from 0 but are shown from 1: channelNo 0 of a device "Gate" reads "Gate:1".
    tile->SetName(QString::fromStdString(dev->DevNameText()) + QLatin1Char(':') + QString::number(channelNo + 1));
    // The record is released once its name has been copied; a new early return above this line
    // would have to release it too.
    dev->Release();
    m_tiles << tile;
    m_flow->addItemWidget(tile);
    connect(tile, &CChannelItem::sig_delete, this, &CChannelWidget::slot_Delete);
    m_entries << BackupChannelEntry{devId, channelNo, channelType};
    return true;
}

void CChannelWidget::LoadChannels()
{
    m_entries.clear();
    CXmlBackUpManager& store = CConfigStore::GetInstance()->GetBackUpManager();
    // The store keeps the position of this walk, as NextChannel takes no argument; nothing called
    // in the loop may restart it.
    for (CXmlBackupChannel* c = store.FirstChannel(); c; c = store.NextChannel())
        (void)AddTile(c->devId, c->channelNo, c->channelType);
}

bool CChannelWidget::bExitChannel(int ndevid, int nchannelno)
{
    for (const BackupChannelEntry& e : m_entries) {
        // Device and channel number alone identify an entry; the type is not compared.
        if (e.devId == ndevid && e.channelNo == nchannelno)
            return true;
    }
    return false;
}

// Adds a video channel (type 2) by hand. A pair already listed brings a modal message and leaves
// the list unchanged.
void CChannelWidget::InsertChannel(int devId, int channelNo)
{
    if (bExitChannel(devId, channelNo)) {
        CInformation box(nullptr);
        box.SetText(Tr("RecordPlan.This Channel has added!"));
        box.exec();
        return;
    }
    (void)AddTile(devId, channelNo, 2);
}

void CChannelWidget::slot_Delete()
{
    // Works only when triggered by a tile's signal; after a direct call sender() gives no tile and
    // nothing is removed.
    auto* tile = qobject_cast<CChannelItem*>(sender());
    if (!tile)
        return;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].devId == tile->m_devId && m_entries[i].channelNo == tile->m_channelNo) {
            m_entries.removeAt(i);
            // One tile stands for one entry, so the search ends at the first match, which also
            // avoids looping on over a list just changed.
            break;
        }
    }
    m_tiles.removeOne(tile);
    // The tile goes once its own click has returned; hidden and out of the layout now.
    m_flow->removeWidget(tile);
    tile->hide();
    tile->deleteLater();
}

bool CChannelWidget::SaveChannels()
{
    CXmlBackUpManager& store = CConfigStore::GetInstance()->GetBackUpManager();
    // Emptied first so that channels deleted here disappear from the store as well.
    store.ClearChannels();
    for (const BackupChannelEntry& e : m_entries) {
        // The name uses the number from 0, unlike the tile: channelNo 3 is saved as "Channel3" but
        // shown as 4. An entry whose type is neither 2 nor 3 is skipped and not written.
        QString name;
        if (e.channelType == 2)
            name = QStringLiteral("Channel%1").arg(e.channelNo);
        else if (e.channelType == 3)
            name = QStringLiteral("Port%1").arg(e.channelNo);
        else
            continue;
        store.AddChannel(e.devId, e.channelNo, name.toUtf8().constData(), e.channelType);
    }
    if (store.Save() != 0) {
        // An edit that is not on disk is neither offered to the backup program nor logged.
        CInformation box(nullptr);
        box.SetText(Tr("RecordPlan.The backup configure could not be saved!"));
        box.exec();
        return false;
    }
    emit sig_save();
    return true;
}

bool CChannelWidget::AcceptsDrag(const QMimeData* data, bool hasSource)
{
    // A drag from another application has no source widget. It is refused before the item pointer
    // is touched, because such a pointer means something only within this process.
    if (!data || !hasSource || data->text() != QLatin1String("2"))
        return false;
    const auto* my = qobject_cast<const MyMimeData*>(data);
    auto* item = my ? static_cast<QTreeWidgetItem*>(my->GetItem()) : nullptr;
    // Only channel nodes qualify; dragging a device node is refused.
    return item && item->data(0, CLoginDeviceTree::kKindRole).toInt() == CLoginDeviceTree::KindChannel;
}

void CChannelWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (AcceptsDrag(event->mimeData(), event->source() != nullptr)) {
        // The action is set to move whatever the source proposes, hence accept() and not
        // acceptProposedAction().
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void CChannelWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (AcceptsDrag(event->mimeData(), event->source() != nullptr)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void CChannelWidget::dropEvent(QDropEvent* event)
{
    // Tested again here because the casts below rely on it: once it passes, neither my nor item is
    // null.
    if (!AcceptsDrag(event->mimeData(), event->source() != nullptr))
        return;
    const auto* my = qobject_cast<const MyMimeData*>(event->mimeData());
    auto* item = static_cast<QTreeWidgetItem*>(my->GetItem());
    // The channel node carries both its own number and its device's id, so its parent node is not
    // consulted.
    const int channel = item->data(0, CLoginDeviceTree::kIdRole).toInt();
    const int devId = item->data(0, CLoginDeviceTree::kDeviceRole).toInt();
    InsertChannel(devId, channel);
}
