#include "pages/playback/PlaybackMenuwnd.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMutexLocker>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpacerItem>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

#include "core/AppContext.h"
#include "logic/DecodeChannel.h"
#include "pages/playback/PlaybackHandle.h"
#include "pages/playback/PlaybackUi.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/RecordFileIndex.h"
#include "mainframe/FatherTabWidget.h"
#include "widgets/DefineCalendar.h"
#include "widgets/LineEdits.h"

using playbackui::ShowMessage;
using playbackui::Tr;

namespace {

struct TypeEntry
{
    const char* key;
    const char* icon;
    int data;
    bool deviceOnly;
};

const TypeEntry kTypes[] = {
    {"PlayBack.All Records", nullptr, 0, true},
    {"PlayBack.Time Records", "/Playback/Normal.png", 1, false},
    {"PlayBack.Manual Record", "/Playback/Manual.png", 2, false},
    {"PlayBack.Alarm Sensor", "/Playback/Alarm.png", 3, false},
    {"PlayBack.Montion Record", "/Playback/MotionDetect.png", 4, false},
    {"PlayBack.Intelligent Record", "/Playback/Intelligent.png", 5, true},
    {"PlayBack.SMD", "/Playback/SMD.png", 6, false},
    {"PlayBack.Advance AI", "/Playback/AI.png", 7, false},
};

int CodeOfData(int data)
{
    static const int codes[] = {0, 3, 4, 1, 2, 5, 6, 7};
    return data >= 0 && data < 8 ? codes[data] : 0;
}

QIcon TransparentIcon(int w = 24, int h = 24)
{
    QPixmap p(w, h);
    p.fill(Qt::transparent);
    return QIcon(p);
}

QString SkinDir()
{
    return CAppContext::GetInstance()->m_Settings.m_strSkinPath;
}

QString DeviceText(const CDeviceRecord& d)
{
    const QString name = QString::fromUtf8(d.DevNameText().c_str());
    return name.isEmpty() ? QString::fromUtf8(d.AdressText().c_str()) : name;
}

}  // namespace

CPlaybackMenuwnd::CPlaybackMenuwnd(QWidget* parent, int mode) : QWidget(parent), m_nMode(mode)
{
    RegisterPlaybackTypes();
    BuildForm();
    LoadOrgItems();
    m_nTimerId = startTimer(1000, Qt::CoarseTimer);
    if (m_nMode == 1) {
        m_pCmbRecordType->setCurrentIndex(1);
        m_pBtnResults->hide();
        m_pSpace->show();
        m_pLabStream->hide();
        m_pCmbStream->hide();
        LoadAllDeviceItems();
    } else {
        LoadLoggedInDeviceItems();
    }
    slot_OnChangeType(m_pCmbRecordType->currentIndex());

    if (FatherTabWidget* w = FatherTabWidget::MainWindow()) {
        if (m_nMode == 0) {
            connect(w, &FatherTabWidget::sig_LoginDevice, this, &CPlaybackMenuwnd::slot_insertDeviceToPlaybackDlg);
            connect(w, &FatherTabWidget::sig_LogoutDevice, this, &CPlaybackMenuwnd::slot_delDeviceToPlaybackDlg);
        } else {
            connect(w, &FatherTabWidget::sig_AddDevice, this, &CPlaybackMenuwnd::slot_InsertDevice);
            connect(w, &FatherTabWidget::sig_LoginDevice, this, &CPlaybackMenuwnd::slot_UpDateDevice);
        }
        connect(w, &FatherTabWidget::sig_DelDevice, this, &CPlaybackMenuwnd::slot_DelDevice);
        connect(w, &FatherTabWidget::sig_UpdateDevice, this, &CPlaybackMenuwnd::slot_UpDateDevice);
        connect(w, &FatherTabWidget::sig_DropDevice, this, &CPlaybackMenuwnd::slot_DropDevice);
        connect(w, &FatherTabWidget::sig_AddGroupOrg, this, &CPlaybackMenuwnd::slot_AddGroupOrg);
        connect(w, &FatherTabWidget::sig_DelGroupOrg, this, &CPlaybackMenuwnd::slot_DelGroup);
        connect(w, &FatherTabWidget::sig_EditGroupOrg, this, &CPlaybackMenuwnd::slot_UpDateGroup);
        connect(w, &FatherTabWidget::sig_DropGroup, this, &CPlaybackMenuwnd::slot_DropGroup);
    }
    connect(m_pRdoRecord, &QRadioButton::clicked, this, &CPlaybackMenuwnd::rdoRecord_click);
    connect(m_pRdoPicture, &QRadioButton::clicked, this, &CPlaybackMenuwnd::rdoPicture_click);
    connect(m_pBtnQuery, &QPushButton::clicked, this, &CPlaybackMenuwnd::btnQueryCondition_click);
    connect(m_pBtnSearch, &QPushButton::clicked, this, &CPlaybackMenuwnd::slot_btnSearch);
    connect(m_pBtnResults, &QPushButton::clicked, this, &CPlaybackMenuwnd::btnSearchResults_click);
    connect(m_pTree, &QTreeWidget::itemClicked, this, &CPlaybackMenuwnd::slot_itemClick);
    connect(m_pTree, &QTreeWidget::itemChanged, this, &CPlaybackMenuwnd::slot_itemChange);
    connect(m_pCmbRecordType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CPlaybackMenuwnd::slot_OnChangeType);
    connect(this, &CPlaybackMenuwnd::sig_EnableSearch, this, &CPlaybackMenuwnd::slot_EnableSearch);
    connect(m_pStart, &QDateTimeEdit::dateChanged, this, &CPlaybackMenuwnd::slot_DataChange);
    connect(m_pFinish, &QDateTimeEdit::dateChanged, this, &CPlaybackMenuwnd::slot_DataChange);
}

CPlaybackMenuwnd::~CPlaybackMenuwnd()
{
    if (m_nTimerId)
        killTimer(m_nTimerId);
}

void CPlaybackMenuwnd::BuildForm()
{
    setObjectName(QStringLiteral("CPlaybackMenuwndClass"));
    resize(281, 594);
    CAppContext* ctx = CAppContext::GetInstance();
    m_strTextColor = ctx->m_Settings.m_nStyle == 1 ? QStringLiteral("#ebebeb") : QStringLiteral("#000000");
    m_strDimColor = QStringLiteral("#7e7e7e");

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_pBtnDeviceTree = new QPushButton(Tr("PlayBack.Device Tree"), this);
    m_pBtnDeviceTree->setObjectName(QStringLiteral("btnDevicetree"));
    m_pBtnDeviceTree->setFixedHeight(40);
    v->addWidget(m_pBtnDeviceTree);

    auto* treeFrame = new QFrame(this);
    treeFrame->setObjectName(QStringLiteral("frameDevicetree"));
    treeFrame->setFrameShape(QFrame::StyledPanel);
    treeFrame->setFrameShadow(QFrame::Raised);
    auto* tv = new QVBoxLayout(treeFrame);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(0);
    m_pSearch = new CSearchEdit(treeFrame);
    m_pSearch->setObjectName(QStringLiteral("lineSearch"));
    m_pSearch->setMinimumHeight(23);
    m_pTree = new QTreeWidget(treeFrame);
    m_pTree->setObjectName(QStringLiteral("Backtree"));
    m_pTree->header()->hide();
    m_pTree->setMouseTracking(true);
    m_pSearch->SetTree(m_pTree);
    tv->addWidget(m_pSearch);
    tv->addWidget(m_pTree);
    v->addWidget(treeFrame, 1);

    m_pBtnQuery = new QPushButton(Tr("PlayBack.Query Condition"), this);
    m_pBtnQuery->setObjectName(QStringLiteral("btnQueryCondition"));
    m_pBtnQuery->setFixedHeight(40);
    m_bUnfolded = false;
    btnQueryCondition_click();  // unfolded look
    v->addWidget(m_pBtnQuery);

    m_pFrameCond = new QFrame(this);
    m_pFrameCond->setObjectName(QStringLiteral("frameQueryCondition"));
    m_pFrameCond->setMaximumHeight(260);
    auto* cv = new QVBoxLayout(m_pFrameCond);
    auto* pic = new QHBoxLayout;
    pic->setObjectName(QStringLiteral("PICWnd"));
    m_pRdoRecord = new QRadioButton(Tr("PlayBack.Record"), m_pFrameCond);
    m_pRdoRecord->setObjectName(QStringLiteral("rdoRecord"));
    m_pRdoPicture = new QRadioButton(Tr("PlayBack.Picture"), m_pFrameCond);
    m_pRdoPicture->setObjectName(QStringLiteral("rdoPicture"));
    pic->addStretch();
    pic->addWidget(m_pRdoRecord);
    pic->addWidget(m_pRdoPicture);
    pic->addStretch();
    cv->addLayout(pic);
    auto addRow = [&](const char* key, const char* name, QWidget* field) {
        auto* lab = new QLabel(Tr(key), m_pFrameCond);
        lab->setObjectName(QString::fromLatin1(name));
        lab->setMinimumHeight(23);
        field->setMinimumHeight(23);
        cv->addWidget(lab);
        cv->addWidget(field);
        return lab;
    };
    m_pCmbRecordType = new QComboBox(m_pFrameCond);
    m_pCmbRecordType->setObjectName(QStringLiteral("cmbRecordType"));
    m_pCmbRecordType->setIconSize(QSize(24, 24));
    for (const TypeEntry& t : kTypes) {
        if (t.deviceOnly && m_nMode != 0)
            continue;
        const QIcon icon = t.icon ? QIcon(SkinDir() + QLatin1String(t.icon)) : TransparentIcon();
        m_pCmbRecordType->addItem(icon, Tr(t.key), t.data);
    }
    addRow("PlayBack.Record Type:", "labRecordType", m_pCmbRecordType);
    m_pCmbStream = new QComboBox(m_pFrameCond);
    m_pCmbStream->setObjectName(QStringLiteral("cmbStreamType"));
    m_pCmbStream->setIconSize(QSize(24, 24));
    m_pCmbStream->addItem(TransparentIcon(), Tr("PlayBack.Main Stream"));
    m_pCmbStream->addItem(TransparentIcon(), Tr("PlayBack.Sub Stream"));
    m_pLabStream = addRow("PlayBack.Stream Type:", "labStreamType", m_pCmbStream);
    m_pStart = new DefDateTimeEdit(m_pFrameCond);
    m_pStart->setObjectName(QStringLiteral("dateTimeEditStart"));
    m_pStart->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0, 0)));
    addRow("PlayBack.Start Time:", "labStartTime", m_pStart);
    m_pFinish = new DefDateTimeEdit(m_pFrameCond);
    m_pFinish->setObjectName(QStringLiteral("dateTimeEditFinish"));
    m_pFinish->setDateTime(QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    addRow("PlayBack.Finish Time:", "labFinishTime", m_pFinish);
    v->addWidget(m_pFrameCond);

    auto* btnFrame = new QFrame(this);
    btnFrame->setObjectName(QStringLiteral("frame"));
    auto* bh = new QHBoxLayout(btnFrame);
    m_pSpace = new QLabel(btnFrame);
    m_pSpace->setObjectName(QStringLiteral("spacebtn"));
    m_pSpace->setFixedSize(75, 23);
    m_pBtnSearch = new QPushButton(Tr("PlayBack.Search"), btnFrame);
    m_pBtnSearch->setObjectName(QStringLiteral("btnSearch"));
    m_pBtnSearch->setFixedSize(75, 23);
    m_pBtnResults = new QPushButton(Tr("PlayBack.Results"), btnFrame);
    m_pBtnResults->setObjectName(QStringLiteral("btnSearchResults"));
    m_pBtnResults->setFixedSize(75, 23);
    bh->addWidget(m_pSpace);
    bh->addWidget(m_pBtnSearch);
    bh->addWidget(m_pBtnResults);
    v->addWidget(btnFrame);
    m_pSpace->hide();
    m_pRdoRecord->setChecked(true);
    rdoRecord_click();
}

// ---- Tree ----------------------------------------------------------------------------------------

bool CPlaybackMenuwnd::HasPlaybackRight(const QString& key)
{
    const QMap<QString, QString>& rights = CAppContext::GetInstance()->m_Rights.m_ChannelRights;
    if (rights.value(QStringLiteral("admin")) == QLatin1String("admin"))
        return true;
    auto it = rights.find(key);
    if (it == rights.end())
        return false;
    bool ok = false;
    const qulonglong bits = it.value().toULongLong(&ok);
    return ok && (bits & 2u) != 0;
}

void CPlaybackMenuwnd::LoadOrgItems()
{
    CConfigStore* store = CConfigStore::GetInstance();
    OrgRecord org;
    for (int r = store->FirstOrg(org); r != -1; r = store->NextOrg(org))
        AddOrgItem(org);
}

void CPlaybackMenuwnd::LoadLoggedInDeviceItems()
{
    for (int id : CConfigStore::GetInstance()->LoggedInDeviceIds())
        slot_InsertDevice(id);
}

void CPlaybackMenuwnd::LoadAllDeviceItems()
{
    CConfigStore* store = CConfigStore::GetInstance();
    QList<int> ids;
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        ids.append(d->ID);
        d->Release();
    }
    for (int id : ids)
        slot_InsertDevice(id);
    m_pTree->expandAll();
}

QTreeWidgetItem* CPlaybackMenuwnd::FindOrgItem(QTreeWidgetItem* from, int orgId) const
{
    if (!from)
        return nullptr;
    if (from->data(0, kKindRole).toInt() == 0 && from->data(0, kIdRole).toInt() == orgId)
        return from;
    for (int i = 0; i < from->childCount(); ++i) {
        QTreeWidgetItem* c = from->child(i);
        if (c->data(0, kKindRole).toInt() != 0)
            continue;
        if (QTreeWidgetItem* f = FindOrgItem(c, orgId))
            return f;
    }
    return nullptr;
}

QTreeWidgetItem* CPlaybackMenuwnd::AddOrgItem(const OrgRecord& org)
{
    if (QTreeWidgetItem* have = FindOrgItem(m_pRootItem, org.ID))
        return have;
    CAppContext* ctx = CAppContext::GetInstance();
    const QString name = QString::fromUtf8(org.OrgName);
    QTreeWidgetItem* item = nullptr;
    if (org.OrgID == org.ID) {
        if (m_pRootItem)
            return nullptr;
        item = new QTreeWidgetItem(m_pTree);
        m_pRootItem = item;
    } else {
        OrgRecord parent;
        if (CConfigStore::GetInstance()->FindOrg(org.OrgID, parent) != 0)
            return nullptr;
        QTreeWidgetItem* parentItem = AddOrgItem(parent);
        if (!parentItem)
            return nullptr;
        item = new QTreeWidgetItem(parentItem);
    }
    item->setText(0, tr(name.toUtf8().constData()));
    item->setToolTip(0, name);
    item->setIcon(0, ctx->GetTreeIcon(0, 0));
    item->setData(0, kIdRole, org.ID);
    item->setData(0, kKindRole, 0);
    return item;
}

void CPlaybackMenuwnd::AddDeviceItem(QTreeWidgetItem* orgItem, const CDeviceRecord& dev)
{
    auto* item = new QTreeWidgetItem(orgItem);
    const QString text = DeviceText(dev);
    item->setText(0, text);
    item->setToolTip(0, text);
    item->setIcon(0, CAppContext::GetInstance()->GetTreeIcon(1, 0));
    item->setData(0, kIdRole, dev.ID);
    item->setData(0, kKindRole, 1);
    slot_refreshChannel(item);
}

bool CPlaybackMenuwnd::IsDeviceUnderOrg(int devId, int orgId) const
{
    QTreeWidgetItem* org = FindOrgItem(m_pRootItem, orgId);
    if (!org)
        return false;
    for (int i = 0; i < org->childCount(); ++i) {
        QTreeWidgetItem* c = org->child(i);
        if (c->data(0, kKindRole).toInt() == 1 && c->data(0, kIdRole).toInt() == devId)
            return true;
    }
    return false;
}

QTreeWidgetItem* CPlaybackMenuwnd::FindDeviceItem(int devId, int orgId) const
{
    {
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(devId));
        if (dev)
            orgId = dev->OrgID;
    }
    QTreeWidgetItem* org = FindOrgItem(m_pRootItem, orgId);
    if (!org)
        return nullptr;
    for (int i = 0; i < org->childCount(); ++i) {
        QTreeWidgetItem* c = org->child(i);
        if (c->data(0, kKindRole).toInt() == 1 && c->data(0, kIdRole).toInt() == devId)
            return c;
    }
    return nullptr;
}

void CPlaybackMenuwnd::RemoveItemFromCheckList(QTreeWidgetItem* item)
{
    QMutexLocker lock(&m_checkLock);
    m_CheckList.removeAll(item);
}

void CPlaybackMenuwnd::slot_refreshChannel(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int devId = item->data(0, kIdRole).toInt();
    int n = 0;
    {
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(devId));
        if (!dev)
            return;
        n = dev->VideoChannels();
    }
    // Children are matched by their channel index, not their position: a channel hidden by the
    // user's rights leaves a gap that must not be filled with a duplicate.
    QList<QTreeWidgetItem*> kids = item->takeChildren();
    QSet<int> kept;
    for (QTreeWidgetItem* c : kids) {
        const int ch = c->data(0, kIdRole).toInt();
        if (ch < n && !kept.contains(ch)) {
            c->setData(0, kDevRole, devId);
            c->setData(0, kKindRole, 2);
            item->addChild(c);
            kept.insert(ch);
        } else {
            RemoveItemFromCheckList(c);
            delete c;
        }
    }
    KX_CHANNELNAME_CFG names;
    const bool hasNames = CConfigStore::GetInstance()->GetChannelNames(devId, names) == 0;
    const QIcon icon = CAppContext::GetInstance()->GetTreeIcon(2, 1);
    for (int i = 0; i < n; ++i) {
        if (kept.contains(i) || !HasPlaybackRight(QStringLiteral("%1:%2").arg(devId).arg(i)))
            continue;
        QString text;
        if (hasNames && i < 64)
            text = QString::fromUtf8(names.Slot[i].Name, static_cast<int>(strnlen(names.Slot[i].Name, sizeof names.Slot[i].Name)));
        if (text.isEmpty())  // no table, or an unnamed channel in it
            text = QStringLiteral("%1%2").arg(Tr("PlayBack.Channel")).arg(i + 1);
        int pos = 0;
        while (pos < item->childCount() && item->child(pos)->data(0, kIdRole).toInt() < i)
            ++pos;
        auto* c = new QTreeWidgetItem;
        c->setText(0, text);
        c->setToolTip(0, text);
        c->setIcon(0, icon);
        c->setData(0, kIdRole, i);
        c->setData(0, kDevRole, devId);
        c->setData(0, kKindRole, 2);
        if (m_nMode == 0)
            c->setCheckState(0, Qt::Unchecked);
        item->insertChild(pos, c);
    }
}

void CPlaybackMenuwnd::slot_insertDeviceToPlaybackDlg(int id)
{
    slot_InsertDevice(id);
}

void CPlaybackMenuwnd::slot_delDeviceToPlaybackDlg(int id, int orgId)
{
    slot_DelDevice(id, orgId);
}

void CPlaybackMenuwnd::slot_InsertDevice(int lID)
{
    CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(lID));
    if (!dev || IsDeviceUnderOrg(lID, dev->OrgID))
        return;
    OrgRecord org;
    if (CConfigStore::GetInstance()->FindOrg(dev->OrgID, org) != 0)
        return;
    if (QTreeWidgetItem* orgItem = AddOrgItem(org))
        AddDeviceItem(orgItem, *dev.rec);
}

void CPlaybackMenuwnd::RemoveDeviceFromCheckList(int devId)
{
    QMutexLocker lock(&m_checkLock);
    for (int i = m_CheckList.size() - 1; i >= 0; --i)
        if (m_CheckList[i]->data(0, kDevRole).toInt() == devId)
            m_CheckList.removeAt(i);
}

void CPlaybackMenuwnd::RemoveItem(QTreeWidgetItem* item, bool deleteToo)
{
    if (!item)
        return;
    if (m_nMode == 0 && deleteToo && item->data(0, kKindRole).toInt() == 1)
        RemoveDeviceFromCheckList(item->data(0, kIdRole).toInt());
    while (item->childCount() > 0) {
        QTreeWidgetItem* c = item->takeChild(0);
        RemoveItemFromCheckList(c);
        RemoveItem(c, true);
    }
    if (deleteToo && item != m_pRootItem) {
        RemoveItemFromCheckList(item);
        delete item;
    }
}

void CPlaybackMenuwnd::slot_DelDevice(int lID, int lOrgID)
{
    RemoveItem(FindDeviceItem(lID, lOrgID), true);
}

void CPlaybackMenuwnd::slot_UpDateDevice(int id)
{
    QString text;
    int orgId = 0;
    {
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(id));
        if (!dev)
            return;
        text = DeviceText(*dev.rec);
        orgId = dev->OrgID;
    }
    QTreeWidgetItem* item = FindDeviceItem(id, orgId);
    if (!item)
        return;
    if (item->text(0) != text) {
        item->setText(0, text);
        item->setToolTip(0, text);
    }
    slot_refreshChannel(item);
}

void CPlaybackMenuwnd::slot_DropDevice(int id, int orgId)
{
    QTreeWidgetItem* item = FindDeviceItem(id, orgId);
    QTreeWidgetItem* target = FindOrgItem(m_pRootItem, orgId);
    if (!item || !target || !item->parent())
        return;
    item->parent()->removeChild(item);
    target->addChild(item);
}

void CPlaybackMenuwnd::slot_AddGroupOrg(int id)
{
    OrgRecord org;
    if (CConfigStore::GetInstance()->FindOrg(id, org) == 0)
        AddOrgItem(org);
}

void CPlaybackMenuwnd::slot_DelGroup(int id)
{
    QTreeWidgetItem* item = FindOrgItem(m_pRootItem, id);
    if (!item)
        return;
    RemoveItem(item, true);
}

void CPlaybackMenuwnd::slot_UpDateGroup(int id)
{
    QTreeWidgetItem* item = FindOrgItem(m_pRootItem, id);
    OrgRecord org;
    if (item && CConfigStore::GetInstance()->FindOrg(id, org) == 0)
        item->setText(0, QString::fromUtf8(org.OrgName));
}

void CPlaybackMenuwnd::slot_DropGroup(int nchildID, int nfatherID)
{
    QTreeWidgetItem* child = FindOrgItem(m_pRootItem, nchildID);
    QTreeWidgetItem* parent = FindOrgItem(m_pRootItem, nfatherID);
    if (!child || !parent || !child->parent())
        return;
    child->parent()->removeChild(child);
    parent->addChild(child);
}

QList<QTreeWidgetItem*> CPlaybackMenuwnd::CheckedChannels() const
{
    QMutexLocker lock(&m_checkLock);
    return m_CheckList;
}

void CPlaybackMenuwnd::slot_itemChange(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    QTreeWidgetItem* oldest = nullptr;
    {
        QMutexLocker lock(&m_checkLock);
        const bool checked = item->data(0, kKindRole).toInt() == 2 && item->checkState(0) == Qt::Checked;
        if (m_CheckList.contains(item)) {
            if (!checked)
                m_CheckList.removeAll(item);
            return;
        }
        if (!checked)
            return;
        if (m_CheckList.size() >= kMaxChecked)
            oldest = m_CheckList.takeFirst();
        m_CheckList.append(item);
    }
    if (oldest)
        oldest->setCheckState(0, Qt::Unchecked);  // re-enters with the lock free
}

void CPlaybackMenuwnd::slot_itemClick(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    bool listed;
    {
        QMutexLocker lock(&m_checkLock);
        listed = m_CheckList.contains(item) && item->checkState(0) == Qt::Checked;
    }
    if (listed)
        slot_chanelListChange(item);
}

void CPlaybackMenuwnd::slot_MultiChecked(bool on)
{
    emit sig_MultiChecked(on);
    if (on)
        return;
    QList<QTreeWidgetItem*> items;
    {
        QMutexLocker lock(&m_checkLock);
        items.swap(m_CheckList);
    }
    for (QTreeWidgetItem* i : items)
        i->setCheckState(0, Qt::Unchecked);
}

// ---- Conditions ------------------------------------------------------------------------------

void CPlaybackMenuwnd::slot_ChangeStream(int)
{
    CRecordQueryStore::GetInstance()->SetStreamType(m_pCmbStream->currentIndex());
}

void CPlaybackMenuwnd::btnQueryCondition_click()
{
    m_bUnfolded = !m_bUnfolded;
    const QString skin = SkinDir();
    if (m_bUnfolded) {
        if (m_pFrameCond)
            m_pFrameCond->show();
        m_pBtnQuery->setStyleSheet(QStringLiteral("QPushButton{border-image: url(") + skin
                                   + QStringLiteral("/Playback/checkitem.png);color:") + m_strTextColor
                                   + QStringLiteral(";}QPushButton:hover{border-image: url(") + skin
                                   + QStringLiteral("/Playback/checkitem_hover.png);color:") + m_strTextColor
                                   + QStringLiteral(";}"));
    } else {
        if (m_pFrameCond)
            m_pFrameCond->hide();
        m_pBtnQuery->setStyleSheet(QStringLiteral("QPushButton{border-image: url(") + skin
                                   + QStringLiteral("/Playback/uncheckitem.png);color:") + m_strDimColor
                                   + QStringLiteral(";}QPushButton:hover{border-image: url(") + skin
                                   + QStringLiteral("/Playback/uncheckitem_hover.png);color:") + m_strTextColor
                                   + QStringLiteral(";}"));
    }
}

void CPlaybackMenuwnd::btnSearchResults_click()
{
    emit sig_ShowSearchResults();
}

void CPlaybackMenuwnd::rdoRecord_click()
{
    if (m_nMode == 0) {
        m_pLabStream->show();
        m_pCmbStream->show();
    }
    m_nPicture = 0;
    if (m_nRecordType >= 20)
        m_nRecordType -= 20;
}

void CPlaybackMenuwnd::rdoPicture_click()
{
    m_pLabStream->hide();
    m_pCmbStream->hide();
    m_nPicture = 1;
    if (m_nRecordType < 20)
        m_nRecordType += 20;
}

void CPlaybackMenuwnd::slot_OnChangeType(int index)
{
    m_nRecordType = CodeOfData(m_pCmbRecordType->itemData(index).toInt()) + (m_nPicture ? 20 : 0);
}

void CPlaybackMenuwnd::slot_EnableSearch(bool on)
{
    m_pBtnSearch->setEnabled(on);
}

void CPlaybackMenuwnd::slot_DataChange(QDate date)
{
    const QSignalBlocker a(m_pStart), b(m_pFinish);
    m_pStart->setDateTime(QDateTime(date, m_pStart->time()));
    m_pFinish->setDateTime(QDateTime(date, m_pFinish->time()));
}

QString CPlaybackMenuwnd::TimeText() const
{
    const QString f = QStringLiteral("yyyy.MM.dd hh:mm:ss");
    return QStringLiteral("%1-%2").arg(m_SearchStart.toString(f), m_SearchEnd.toString(f));
}

QString CPlaybackMenuwnd::DeviceAddress(int devId, bool* found) const
{
    CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(devId));
    if (found)
        *found = static_cast<bool>(dev);
    return dev ? QString::fromUtf8(dev->AdressText().c_str()) : QString();
}

bool CPlaybackMenuwnd::ReadTimes()
{
    m_SearchStart = m_pStart->dateTime();
    m_SearchEnd = m_pFinish->dateTime();
    const uint32_t s = static_cast<uint32_t>(m_SearchStart.toSecsSinceEpoch());
    const uint32_t e = static_cast<uint32_t>(m_SearchEnd.toSecsSinceEpoch());
    if (!(s < e)) {
        ShowMessage(Tr("PlayBack.End time earlier than the start time!"));
        return false;
    }
    if (m_SearchStart.date() != m_SearchEnd.date()) {
        ShowMessage(Tr("PlayBack.Start time and end times need to be on the same day!"));
        return false;
    }
    return true;
}

static void FillCond(KX_Record_Query_Info& q, int devId, int channel, const QDateTime& s, const QDateTime& e,
                     int type, bool picture, const QString& address)
{
    std::memset(&q, 0, sizeof q);
    q.PictureFlag = picture ? 1 : 0;
    q.DeviceId = devId;
    q.Channel = channel;
    q.StartTime = static_cast<int32_t>(s.toSecsSinceEpoch());
    q.EndTime = static_cast<int32_t>(e.toSecsSinceEpoch());
    q.RecordType = type;
    q.MaxCount = CPlaybackMenuwnd::kMaxCount;
    const QByteArray a = address.toUtf8();
    std::strncpy(q.DevAddress, a.constData(), sizeof q.DevAddress - 1);
}

bool CPlaybackMenuwnd::BuildSingleQueryCond()
{
    if (!ReadTimes())
        return false;
    if (m_nMode == 1) {
        QTreeWidgetItem* cur = m_pTree->currentItem();
        if (!cur || cur->data(0, kKindRole).toInt() != 2) {
            ShowMessage(Tr("PlayBack.Please select one channel to search!"));
            return false;
        }
        const int devId = cur->data(0, kDevRole).toInt();
        bool found = false;
        const QString address = DeviceAddress(devId, &found);
        if (!found)
            return false;
        FillCond(m_SingleQuery, devId, cur->data(0, kIdRole).toInt(), m_SearchStart, m_SearchEnd, m_nRecordType,
                 m_nPicture != 0, address);
        m_SingleQuery.LocalSearch = 1;
        m_SingleQuery.QueryId = CAppContext::GetInstance()->NextSequence();
        return true;
    }
    m_QueryList.clear();
    const QList<QTreeWidgetItem*> checked = CheckedChannels();
    if (checked.isEmpty()) {
        ShowMessage(Tr("PlayBack.Please select one channel to search!"));
        return false;
    }
    QTreeWidgetItem* first = checked.front();
    const int devId = first->data(0, kDevRole).toInt();
    FillCond(m_SingleQuery, devId, first->data(0, kIdRole).toInt(), m_SearchStart, m_SearchEnd, m_nRecordType,
             m_nPicture != 0, DeviceAddress(devId, nullptr));
    return true;
}

bool CPlaybackMenuwnd::BuildMultiQueryCond()
{
    if (!ReadTimes())
        return false;
    m_QueryList.clear();
    const int type = m_nPicture ? 9 : m_nRecordType;
    for (QTreeWidgetItem* item : CheckedChannels()) {
        const int devId = item->data(0, kDevRole).toInt();
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(devId));
        if (!dev)
            continue;
        KX_Record_Query_Info q;
        FillCond(q, dev->ID, item->data(0, kIdRole).toInt(), m_SearchStart, m_SearchEnd, type, m_nPicture != 0,
                 QString::fromUtf8(dev->AdressText().c_str()));
        m_QueryList.push_back(q);
    }
    m_nQueryIndex = 0;
    return true;
}

void CPlaybackMenuwnd::StartQuery(int index)
{
    CRecordQueryStore* store = CRecordQueryStore::GetInstance();
    const int id = CAppContext::GetInstance()->NextSequence();
    if (m_bMulti) {
        if (index < 0 || index >= static_cast<int>(m_QueryList.size())) {
            emit sig_EnableSearch(true);
            return;
        }
        m_nQueryIndex = index;
        m_QueryList[static_cast<size_t>(index)].QueryId = id;
        store->SetQueryCond(id, m_QueryList[static_cast<size_t>(index)]);
    } else {
        m_SingleQuery.QueryId = id;
        store->SetQueryCond(id, m_SingleQuery);
    }
    m_nCurQueryId = id;
    CPlaybackHandle::GetInstance()->QueryRecord(id, false);
}

void CPlaybackMenuwnd::StartNextQuery()
{
    if (m_nQueryIndex + 1 >= static_cast<int>(m_QueryList.size())) {
        emit sig_EnableSearch(true);
        return;
    }
    StartQuery(m_nQueryIndex + 1);
}

int CPlaybackMenuwnd::GetQueryId(int index, bool strict) const
{
    if (index >= 0 && index < static_cast<int>(m_QueryList.size()))
        return m_QueryList[static_cast<size_t>(index)].QueryId;
    if (strict)
        return 0;
    return m_QueryList.empty() ? m_SingleQuery.QueryId : 0;
}

void CPlaybackMenuwnd::ClearQueryResults()
{
    CRecordQueryStore* store = CRecordQueryStore::GetInstance();
    if (m_nMode == 1) {
        store->RemoveQueryResult(m_SingleQuery.QueryId);
        emit sig_ClearResult();
        return;
    }
    if (m_bMulti) {
        for (const KX_Record_Query_Info& q : m_QueryList)
            store->RemoveQueryResult(q.QueryId);
    } else {
        store->RemoveQueryResult(m_SingleQuery.QueryId);
    }
}

void CPlaybackMenuwnd::slot_btnSearch()
{
    ClearQueryResults();
    if (m_nMode == 0) {
        CRecordQueryStore::GetInstance()->SetStreamType(m_pCmbStream->currentIndex());
        m_bMulti = CheckedChannels().size() >= 2;
        m_pBtnSearch->setEnabled(false);
        const bool built = m_bMulti ? BuildMultiQueryCond() : BuildSingleQueryCond();
        if (!built) {
            m_pBtnSearch->setEnabled(true);
            return;
        }
        StartQuery(0);
        const QList<QTreeWidgetItem*> checked = CheckedChannels();
        if (checked.isEmpty())
            return;
        QTreeWidgetItem* first = checked.front();
        m_pTree->setCurrentItem(first);
        emit sig_Searched(first->data(0, kDevRole).toInt(), first->data(0, kIdRole).toInt(), TimeText(),
                          m_bMulti ? 2 : 0);
        return;
    }
    if (!BuildSingleQueryCond())
        return;
    PlaybackRecords rows;
    rows.Entries.resize(kMaxCount);
    const int n = CRecordFileIndex::GetInstance()->Query(m_SingleQuery, rows.Entries.data(), kMaxCount);
    rows.Entries.resize(static_cast<size_t>(n > 0 ? n : 0));
    rows.Count = static_cast<int32_t>(rows.Entries.size());
    if (n > 0)
        emit sig_InsertRecords(rows);
    else
        ShowMessage(Tr(m_nPicture ? "PlayBack.There is no picture!" : "PlayBack.There is no record!"));
    QTreeWidgetItem* cur = m_pTree->currentItem();
    if (cur && cur->data(0, kKindRole).toInt() == 2) {
        emit sig_Searched(cur->data(0, kDevRole).toInt(), cur->data(0, kIdRole).toInt(), TimeText(), 1);
        if (n > 0)
            emit sig_ShowSearchResults();
    }
}

void CPlaybackMenuwnd::slot_chanelListChange(QTreeWidgetItem* pItem)
{
    if (!pItem)
        return;
    const int devId = pItem->data(0, kDevRole).toInt();
    const int ch = pItem->data(0, kIdRole).toInt();
    bool found = false;
    DeviceAddress(devId, &found);
    if (!found)
        return;
    for (const KX_Record_Query_Info& q : m_QueryList) {
        if (q.Channel != ch || q.DeviceId != devId)
            continue;
        if (q.QueryId > 0)
            emit sig_chanelListChange(devId, ch, m_SearchStart, m_SearchEnd, q.QueryId);
        else
            emit sig_ClearResult();
    }
}

void CPlaybackMenuwnd::slot_ShowLastQueryResult()
{
    QTreeWidgetItem* cur = m_pTree->currentItem();
    if (!cur || cur->data(0, kKindRole).toInt() != 2)
        return;
    bool found = false;
    DeviceAddress(cur->data(0, kDevRole).toInt(), &found);
    if (!found)
        return;
    if (m_bMulti) {
        slot_chanelListChange(cur);
        return;
    }
    emit sig_chanelListChange(cur->data(0, kDevRole).toInt(), m_SingleQuery.Channel, m_SearchStart, m_SearchEnd,
                              m_SingleQuery.QueryId);
}

int CPlaybackMenuwnd::GetTimePlayList(Time_Play_Info_t* list, int hour, int minute, int second, bool* several)
{
    if (several)
        *several = false;
    const QDate day = m_pStart->date();
    const int64_t start = QDateTime(day, QTime(0, 0, 0)).toSecsSinceEpoch();
    const int64_t seek = QDateTime(day, QTime(hour, minute, second)).toSecsSinceEpoch();
    const int64_t end = QDateTime(day, m_pFinish->time()).toSecsSinceEpoch();
    if (seek >= end) {
        ShowMessage(Tr("PlayBack.The set time is error!"));
        return 0;
    }
    const QList<QTreeWidgetItem*> checked = CheckedChannels();
    if (checked.isEmpty()) {
        ShowMessage(Tr("PlayBack.Please select channel to play!"));
        return 0;
    }
    int n = 0;
    for (QTreeWidgetItem* item : checked) {
        if (n >= kMaxChecked)
            break;
        const int devId = item->data(0, kDevRole).toInt();
        const int ch = item->data(0, kIdRole).toInt();
        bool found = false;
        DeviceAddress(devId, &found);
        if (!found || !CRecordQueryStore::GetInstance()->ContainsRecord(devId, ch))
            continue;
        Time_Play_Info_t& r = list[n++];
        std::memset(&r, 0, sizeof r);
        r.SpanStart = static_cast<int32_t>(start);
        r.PlayFrom = static_cast<int32_t>(seek);
        r.SpanEnd = static_cast<int32_t>(end);
        r.DeviceId = devId;
        r.Channel = ch;
        r.WindowIndex = -1;
    }
    if (several)
        *several = n > 1;
    if (n == 0)
        ShowMessage(Tr("PlayBack.Please make sure you have searched the record!"));
    return n;
}

void CPlaybackMenuwnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nTimerId)
        return;
    const int wnd = CAppContext::GetInstance()->m_UiState.m_nActivePlaybackWnd;
    CPlayWndInfo* st = CPlaybackHandle::WndState(wnd);
    if (!st || st->m_nPlayState != 3)
        return;
    CDecodeChannel* dc = CPlaybackHandle::GetInstance()->Channel(wnd);
    if (!dc)
        return;
    const float f = dc->GetPlayPos(0);
    qulonglong pos = f > 0 ? static_cast<qulonglong>(f * 1000.0f) : 0;
    if (pos > 1000)
        pos = 0;
    emit sig_setWndPose(wnd, pos, false);
}
