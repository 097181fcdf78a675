/*
 * Shows a map document as a tree of scenes beside a map view. Load() replaces the document and
 * Build() gives its elements to the view and fills the tree; tree rows hold copies of ids and
 * positions, while the view and m_pMapInfo keep pointers into the document. Clicks on rows or on
 * sub-map labels choose the view's scene, alarms reach the view through sig_emapAlarm, and device
 * deletions take rows out of the tree.
 */
#include "pages/emap/EMapDlg.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "pages/emap/MapScene.h"
#include "pages/emap/MapView.h"
#include "pages/emap/ViewDialog.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

void Ui_CEMapDlg::setupUi(QDialog* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("CEMapDlg"));
    form->resize(830, 516);
    form->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255, 255, 255, 0);}"));
    form->setWindowTitle(QString());
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_structureTree = new QTreeWidget(centralWidget);
    m_structureTree->setObjectName(QStringLiteral("m_structureTree"));
    m_structureTree->setEnabled(true);
    m_structureTree->setMinimumSize(210, 0);
    m_structureTree->setMaximumSize(210, 16777215);
    m_structureTree->headerItem()->setText(0, QStringLiteral("1"));
    m_structureTree->header()->setVisible(false);
    horizontalLayout->addWidget(m_structureTree);
    m_mapWidget = new QWidget(centralWidget);
    m_mapWidget->setObjectName(QStringLiteral("m_mapWidget"));
    m_mapWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_mapLayout = new QHBoxLayout(m_mapWidget);
    m_mapLayout->setObjectName(QStringLiteral("m_mapLayout"));
    m_mapLayout->setSpacing(0);
    m_mapLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addWidget(m_mapWidget);
    verticalLayout->addWidget(centralWidget);
}

CEMapDlg::CEMapDlg(QWidget* parent) : CTitleDialog(parent, true)
{
    m_pForm = new QDialog(nullptr);
    ui.setupUi(m_pForm);
    m_contentLayout->addWidget(m_pForm);

    SetTitle(TranslateText(QStringLiteral("Emap.Emap")));
    resize(1024, 768);

    CAppContext* ctx = CAppContext::GetInstance();
    m_icons.clear();
    m_icons.append(QIcon(ctx->GetTreeIconPath(QStringLiteral("Emap"))));
    m_nMapIcon = m_icons.size() - 1;
    m_icons.append(QIcon(ctx->GetTreeIconPath(QStringLiteral("CameraOnline"))));
    m_nCameraIcon = m_icons.size() - 1;

    Load();
    ui.m_structureTree->setVisible(true);

    m_pTreeToggle = new QToolButton(this);
    m_pTreeToggle->setFixedSize(10, 40);
    m_pTreeToggle->setCheckable(true);
    m_pTreeToggle->setChecked(true);
    m_pTreeToggle->hide();
    m_pTreeToggle->setStyleSheet(QStringLiteral(
        "QToolButton{background:qlineargradient(x1:0, y1:0, x2:0, y2:1,stop:0 white,stop:1 #d4d4d4);"
        "border: 1px solid #b2b2b2;}"));
    connect(m_pTreeToggle, &QToolButton::clicked, ui.m_structureTree, &QWidget::setVisible);

    // A queued call has to copy its arguments by type name, so quint32 is registered before the
    // connection is used.
    qRegisterMetaType<quint32>("quint32");
    connect(this, &CEMapDlg::sig_emapAlarm, this, &CEMapDlg::onEmapAlarm, Qt::AutoConnection);
}

// Left to Qt, the view would be deleted as a child by the base class, after the member m_pDoc is
// already gone.
CEMapDlg::~CEMapDlg()
{
    // The view's scenes point into the document: they go first.
    delete m_pMapView;
    m_pMapView = nullptr;
}

QTreeWidget* CEMapDlg::StructureTree() const
{
    return ui.m_structureTree;
}

// Only emits, so it can be called from another thread: the automatic connection then queues the
// alarm and onEmapAlarm runs in the dialog's thread.
void CEMapDlg::PostEmapAlarm(quint32 lDevId, int nChannel, int nType, int Status)
{
    emit sig_emapAlarm(lDevId, nChannel, nType, Status);
}

// Goes through the alarm signal with type -1, so from one thread it can't overtake alarms posted
// before it.
void CEMapDlg::PostDeviceOffline(quint32 lDevId)
{
    emit sig_emapAlarm(lDevId, 0, -1, 0);
}

void CEMapDlg::Load()
{
    // The view's scenes point into the old document: it goes only after the new build.
    // The viewer never writes, so it leaves a broken file where it is for the edit page.
    std::unique_ptr<CMapDocument> old = std::move(m_pDoc);
    m_pDoc.reset(new CMapDocument);
    m_pDoc->Load(CMapDocument::MapFilePath(), false);
    Build();
    old.reset();
}

void CEMapDlg::onUpdateMap()
{
    Load();
}

// The first call creates the view and makes the connections; later calls only swap the data, so no
// slot is connected twice.
void CEMapDlg::Build()
{
    m_shownSceneIds.clear();
    TiXmlElement* imgInfo = m_pDoc->ImgInfo();
    m_pMapInfo = m_pDoc->MapInfo();
    if (m_pMapView == nullptr) {
        m_pMapView = new CMapView(false, this);
        ui.m_mapLayout->addWidget(m_pMapView);
        m_pMapView->installEventFilter(this);
        m_pMapView->SetMapData(m_pMapInfo, imgInfo);
        m_pMapView->SetWndIndex(1);
        connect(m_pMapView, QOverload<void*>::of(&CMapView::itemClicked), this, &CEMapDlg::mapItemClicked);
        connect(ui.m_structureTree, &QTreeWidget::itemClicked, this, &CEMapDlg::onTreeItemClicked);
    } else {
        // Scene and centre are read before SetMapData replaces what the view works on, then used
        // to go back there. An id of 0 or less means there is nothing to restore.
        const int id = m_pMapView->CurrentSceneId();
        const QPoint centre = m_pMapView->Center();
        m_pMapView->SetMapData(m_pMapInfo, imgInfo);
        ui.m_structureTree->clear();
        if (id > 0)
            m_pMapView->switchMapScene(id, QPointF(centre));
    }
    if (m_pMapInfo == nullptr)
        return;
    for (TiXmlElement* s = m_pMapInfo->FirstChildElement("SCENE"); s; s = s->NextSiblingElement("SCENE"))
        AddSceneItem(s);
}

void CEMapDlg::AddSceneItem(TiXmlElement* scene)
{
    if (!CMapDocument::HasAttr(scene, "id"))
        return;
    const int id = CMapDocument::Int(scene, "id");
    // Of two scenes with the same id only the first gets a row.
    if (m_shownSceneIds.contains(id))
        return;
    m_shownSceneIds.append(id);
    QTreeWidgetItem* top = new QTreeWidgetItem(ui.m_structureTree);
    // A scene without an image keeps a bare row: it has no kind and no parent, so
    // onTreeItemClicked ignores it.
    TiXmlElement* img = m_pMapView->FindImageElement(id);
    if (img == nullptr)
        return;
    top->setText(0, CMapDocument::Text(img, "name"));
    top->setData(0, kIdRole, id);
    top->setData(0, kKindRole, QStringLiteral("SCENE"));
    top->setIcon(0, m_icons.value(m_nMapIcon));
    for (TiXmlElement* c = scene->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (!CMapDocument::HasAttr(c, "id"))
            continue;
        const int cid = CMapDocument::Int(c, "id");
        const QByteArray name(c->Name());
        if (name == "IDEV") {
            // A device the store doesn't find gets no row. The found record is held until
            // Release(), so name and address are copied first.
            CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(cid);
            if (dev == nullptr)
                continue;
            const int type = CMapDocument::HasAttr(c, "channelType") ? CMapDocument::Int(c, "channelType") : 1;
            // The file counts channels from 0 and the row from 1: channel 2 shows as 3. Without
            // the attribute the number is 0.
            const int number = CMapDocument::HasAttr(c, "channel") ? CMapDocument::Int(c, "channel") + 1 : 0;
            const QString devName = QString::fromUtf8(dev->DevNameText().c_str());
            const QString address = QString::fromUtf8(dev->AdressText().c_str());
            dev->Release();
            QTreeWidgetItem* item = new QTreeWidgetItem(top);
            // With the name Gate and number 3, type 1 reads Gate:3; other types put the translated
            // AlarmChannel text before the 3 and use the address when the name is empty.
            if (type == 1)
                item->setText(0, QStringLiteral("%1:%2").arg(devName).arg(number));
            else
                item->setText(0, QStringLiteral("%1:%2%3").arg(devName.isEmpty() ? address : devName,
                                                            TranslateText(QStringLiteral("AlarmChannel"))).arg(number));
            item->setData(0, kIdRole, cid);
            item->setIcon(0, m_icons.value(m_nCameraIcon));
            item->setData(0, kKindRole, QStringLiteral("IDEV"));
            item->setData(0, kPosXRole, CMapDocument::Text(c, "posx"));
            item->setData(0, kPosYRole, CMapDocument::Text(c, "posy"));
        } else if (name == "IIMG") {
            QTreeWidgetItem* item = new QTreeWidgetItem(top);
            if (TiXmlElement* linked = m_pMapView->FindImageElement(cid)) {
                item->setText(0, CMapDocument::Text(linked, "name"));
                item->setData(0, kIdRole, cid);
                item->setIcon(0, m_icons.value(m_nMapIcon));
            }
            item->setData(0, kKindRole, QStringLiteral("IIMG"));
            item->setData(0, kPosXRole, CMapDocument::Text(c, "posx"));
            item->setData(0, kPosYRole, CMapDocument::Text(c, "posy"));
        }
    }
}

void CEMapDlg::onTreeItemClicked(QTreeWidgetItem* item)
{
    if (item == nullptr || m_pMapView == nullptr)
        return;
    const QString kind = item->data(0, kKindRole).toString();
    if (kind == QLatin1String("SCENE")) {
        m_pMapView->ShowScene(item->data(0, kIdRole).toInt());
        return;
    }
    QTreeWidgetItem* parent = item->parent();
    if (parent == nullptr)
        return;
    // A device or sub-map row shows the scene it lies on and centres on its spot; it doesn't open
    // the linked map. The scene goes first, as the position belongs to it.
    m_pMapView->ShowScene(parent->data(0, kIdRole).toInt());
    m_pMapView->CenterOnPoint(item->data(0, kPosXRole).toString().toInt(), item->data(0, kPosYRole).toString().toInt());
}

void CEMapDlg::onEmapAlarm(quint32 lDevId, int nChannel, int nType, int Status)
{
    if (m_pMapView != nullptr)
        m_pMapView->on_emapAlarm(lDevId, nChannel, nType, Status);
}

void CEMapDlg::mapItemClicked(void* point)
{
    // The cast checks nothing, so the signal must carry a CMapLabelItem or null.
    CMapLabelItem* item = static_cast<CMapLabelItem*>(point);
    // The scene id sits above the low 10 bits of the key: 3077 is 3 * 1024 + 5 and opens scene 3.
    if (item != nullptr && m_pMapView != nullptr && item->ItemKind() == CMapLabelItem::KindSubMap)
        m_pMapView->ShowScene(item->Key() >> 10);
}

int CEMapDlg::RemoveDeviceItems(const std::function<bool(int)>& gone)
{
    int removed = 0;
    for (int i = 0; i < ui.m_structureTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = ui.m_structureTree->topLevelItem(i);
        // No step in the loop head: taking out child 1 moves child 2 to index 1, which has to be
        // looked at next.
        for (int c = 0; c < top->childCount();) {
            QTreeWidgetItem* child = top->child(c);
            // Sub-map rows keep an image id in the same role, so the kind is checked before the id
            // is taken as a device's.
            if (child->data(0, kKindRole).toString() == QLatin1String("IDEV") && gone(child->data(0, kIdRole).toInt())) {
                delete top->takeChild(c);
                ++removed;
            } else {
                ++c;
            }
        }
    }
    return removed;
}

// Refreshes the view only when a row went. The document is left as it is; a later Build() skips
// the device once the store no longer has it.
void CEMapDlg::slot_DelDevice(int lDevID, int)
{
    if (RemoveDeviceItems([lDevID](int id) { return id == lDevID; }) > 0 && m_pMapView != nullptr)
        m_pMapView->RefreshCurrentScene();
}

// The group isn't used: every device row is checked against the store, so the devices have to be
// gone from it before this slot runs.
void CEMapDlg::slot_DelGroupOrg(int)
{
    RemoveDeviceItems([](int id) {
        CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(id);
        if (dev == nullptr)
            return true;
        dev->Release();
        return false;
    });
}

bool CEMapDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The base class alone decides the result; the move below doesn't consume the resize.
    const bool result = CTitleDialog::eventFilter(watched, event);
    if (watched == m_pMapView && event->type() == QEvent::Resize) {
        const QRect g = ui.m_mapWidget->geometry();
        // With a map area from 0 to 499 and a button height of 40 the top lands at 499 - 40 - 1 =
        // 458.
        m_pTreeToggle->move(g.left(), g.bottom() - m_pTreeToggle->height() - 1);
    }
    return result;
}

void CEMapDlg::showEvent(QShowEvent* event)
{
    CTitleDialog::showEvent(event);
}

// A spontaneous hide comes from the window system, as when minimising, and leaves the video alone.
void CEMapDlg::hideEvent(QHideEvent* event)
{
    // The map's video window is a window of its own: it would stay on screen, and its video
    // would run on, after the viewer went away. It closes as its own close action does.
    if (!event->spontaneous() && m_pMapView) {
        CViewDialog* video = m_pMapView->VideoWindow();
        if (video && video->isVisible())
            video->slot_Closewindow();
    }
    CTitleDialog::hideEvent(event);
}
