#include "pages/emap/MapView.h"

#include "core/AppContext.h"
#include "core/WindowState.h"
#include "logic/LogicMsg.h"
#include "pages/emap/EMapEditPage.h"
#include "pages/emap/MapScene.h"
#include "pages/emap/Thumbnail.h"
#include "pages/emap/ViewDialog.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/MyMimeData.h"
#include "widgets/TitleDialog.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double kZoomStep = 1.125;
constexpr int kEmapWindowKind = 5;

QString ReadEmapSheet()
{
    const CClientSettings& s = CAppContext::GetInstance()->GetClientSettings();
    QFile f(s.m_strQssPath + QStringLiteral("/e-mapsheet.qss"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return CTitleDialog::ExpandSkinFolder(QString::fromUtf8(f.readAll()), s.m_strSkinPath);
}

QToolButton* PanelButton(QWidget* form, const char* name, int x, int y)
{
    QToolButton* b = new QToolButton(form);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, 16, 16);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

void Ui_ContralPanel::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("ContralPanel"));
    form->resize(56, 218);
    form->setWindowTitle(QStringLiteral("Form"));
    form->setStyleSheet(QStringLiteral("QToolButton{border:1px solid rgb(102, 136, 204);border-radius:4px;}\n"
                                       "QToolButton:pressed{border-style:inset;}"));
    up = PanelButton(form, "up", 20, 0);
    down = PanelButton(form, "down", 20, 40);
    left = PanelButton(form, "left", 10, 20);
    right = PanelButton(form, "right", 30, 20);
    slider = new QSlider(Qt::Vertical, form);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setGeometry(18, 72, 21, 131);
    slider->setStyleSheet(QString());
    smaller = PanelButton(form, "smaller", 20, 200);
    larger = PanelButton(form, "larger", 20, 59);
}

// ---- construction -------------------------------------------------------------------------

CMapView::CMapView(bool editMode, QWidget* parent) : QGraphicsView(parent)
{
    Build(editMode, true);
}

CMapView::CMapView(QWidget* parent) : QGraphicsView(parent)
{
    Build(true, false);
}

CMapView::CMapView(const QString& pictureFile, QWidget* parent) : QGraphicsView(parent)
{
    Build(true, false);
    CMapScene* scene = new CMapScene(this, m_bEditMode);
    m_pCurrentPicture = scene->LoadPicture(pictureFile);
    m_scenes.insert(0, scene);
    ConnectScene(scene, false);
    if (m_pCurrentPicture != nullptr) {
        ShowOn(scene);
        m_center = QPoint(m_pCurrentPicture->width() / 2, m_pCurrentPicture->height() / 2);
        CenterOnPoint(m_center);
    }
}

void CMapView::Build(bool editMode, bool readSheet)
{
    m_bEditMode = editMode;
    if (readSheet)
        setStyleSheet(ReadEmapSheet());
    setMouseTracking(true);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setAcceptDrops(true);

    m_pControlPanel = new QWidget(this);
    m_panel.setupUi(m_pControlPanel);
    m_pControlPanel->move(10, 10);

    m_pThumbnail = new CThumbnail(this);

    m_dZoom = 50;
    m_panel.slider->setRange(1, 100);
    m_panel.slider->setValue(50);

    m_nLastOpenedKey = -1;
    m_pVideoWnd = new CViewDialog(this);
    m_pVideoWnd->resize(300, 200);

    connect(m_panel.up, &QToolButton::clicked, this, &CMapView::on_moveCenterUp);
    connect(m_panel.right, &QToolButton::clicked, this, &CMapView::on_moveCenterRight);
    connect(m_panel.down, &QToolButton::clicked, this, &CMapView::on_moveCenterDown);
    connect(m_panel.left, &QToolButton::clicked, this, &CMapView::on_moveCenterLeft);
    connect(m_panel.larger, &QToolButton::clicked, this, &CMapView::on_zoomLarger);
    connect(m_panel.smaller, &QToolButton::clicked, this, &CMapView::on_zoomSmaller);
    connect(m_panel.slider, &QSlider::valueChanged, this, &CMapView::on_zoomChanged);
    connect(m_pThumbnail, &CThumbnail::translateto, this, &CMapView::translateto);
}

CMapView::~CMapView()
{
    // Video still playing in this view's window: stop it before the window goes.
    CPlayWndInfo* state = CAppContext::GetInstance()->GetEmapWndState(m_nWndIndex);
    if (state != nullptr && state->m_nPlayState != 0 && state->m_pWidget == m_pVideoWnd) {
        Inner_Msg_t msg = MakeEmapCloseMsg(*state);
        SendEmapLogicMsg(msg);
        state->Reset();
        state->BindWidget(nullptr, 0);
    }
    setScene(nullptr);
}

void CMapView::SetWndIndex(int index)
{
    m_nWndIndex = index;
    m_pVideoWnd->SetWndIndex(index);
}

int CMapView::CurrentSceneId() const
{
    return m_pCurrentScene ? m_pCurrentScene->MapId() : 0;
}

TiXmlElement* CMapView::FindImageElement(int id)
{
    return CMapDocument::FindImage(m_pImgInfo, id);
}

// ---- building and showing maps ------------------------------------------------------------

void CMapView::SetMapData(TiXmlElement* mapInfo, TiXmlElement* imgInfo)
{
    ClearScenes(false);
    m_pMapInfo = mapInfo;
    m_pImgInfo = imgInfo;
    if (mapInfo == nullptr)
        return;
    for (TiXmlElement* e = mapInfo->FirstChildElement("SCENE"); e; e = e->NextSiblingElement())
        setMapScene(e, false, false);
    if (m_pCurrentPicture != nullptr)
        m_pThumbnail->SetPicture(m_pCurrentPicture);
    if (m_pCurrentScene != nullptr)
        m_pThumbnail->SetItems(m_pCurrentScene->HotPoints());
}

void CMapView::ConnectScene(CMapScene* scene, bool withThumbnail)
{
    connect(scene, QOverload<int>::of(&CMapScene::itemClicked), this, QOverload<int>::of(&CMapView::itemClicked));
    connect(scene, QOverload<int>::of(&CMapScene::itemClicked), this, &CMapView::openview);
    connect(scene, QOverload<void*>::of(&CMapScene::itemClicked), this, QOverload<void*>::of(&CMapView::itemClicked));
    connect(scene, QOverload<int>::of(&CMapScene::itemDoubleClicked), this, QOverload<int>::of(&CMapView::itemDoubleClicked));
    connect(scene, QOverload<void*>::of(&CMapScene::itemDoubleClicked), this, QOverload<void*>::of(&CMapView::itemDoubleClicked));
    connect(scene, QOverload<int>::of(&CMapScene::itemRClicked), this, QOverload<int>::of(&CMapView::itemRClicked));
    connect(scene, QOverload<void*>::of(&CMapScene::itemRClicked), this, QOverload<void*>::of(&CMapView::itemClicked));
    if (withThumbnail)
        connect(scene, &CMapScene::updateItems, m_pThumbnail, &CThumbnail::updateItems);
    connect(scene, &CMapScene::itemChanged, this, &CMapView::mapChanged);
}

int CMapView::setMapScene(TiXmlElement* nodeInfo, bool bNew, bool bset)
{
    if (nodeInfo == nullptr)
        return 0;
    CMapScene* scene = new CMapScene(this, m_bEditMode);
    if (!CMapDocument::HasAttr(nodeInfo, "id"))
        return -1;
    const int id = CMapDocument::Int(nodeInfo, "id");
    scene->SetMapId(id);
    TiXmlElement* img = FindImageElement(id);
    if (img == nullptr)
        return -1;
    m_pCurrentPicture = scene->LoadPicture(CMapDocument::Text(img, "image"));
    scene->LoadItems(nodeInfo);
    if (m_pCurrentPicture == nullptr)
        return -1;
    if (bset)
        ShowOn(scene);
    if (CMapScene* old = m_scenes.value(id, nullptr)) {
        // A second SCENE of the same id replaces the first in the map; the first goes.
        if (old == m_pCurrentScene)
            m_pCurrentScene = nullptr;
        delete old;
    }
    m_scenes.insert(id, scene);
    m_center = QPoint(m_pCurrentPicture->width() / 2, m_pCurrentPicture->height() / 2);
    CenterOnPoint(m_center);
    if (bNew && m_pMapInfo != nullptr)
        m_pMapInfo->InsertEndChild(nodeInfo);
    ConnectScene(scene, true);
    return 0;
}

void CMapView::ShowOn(CMapScene* scene)
{
    setScene(scene);
    m_pCurrentScene = scene;
}

void CMapView::FeedThumbnail()
{
    m_pThumbnail->SetPicture(m_pCurrentPicture);
    if (m_pCurrentScene != nullptr)
        m_pThumbnail->SetItems(m_pCurrentScene->HotPoints());
    m_pThumbnail->scaled(ThumbScale(static_cast<int>(m_dZoom)));
    m_pThumbnail->translate(m_center);
}

bool CMapView::ShowScene(int id)
{
    CMapScene* scene = m_scenes.value(id, nullptr);
    if (scene == nullptr)
        return false;
    if (scene == m_pCurrentScene)
        return true;
    scene->RemoveMissingDevices();
    ShowOn(scene);
    m_pCurrentPicture = &scene->Picture();
    m_center = QPoint(m_pCurrentPicture->width() / 2, m_pCurrentPicture->height() / 2);
    CenterOnPoint(m_center);
    FeedThumbnail();
    return true;
}

bool CMapView::switchMapScene(TiXmlElement* mapSource)
{
    if (mapSource == nullptr)
        return false;
    const int id = CMapDocument::Int(mapSource, "id");
    if (CMapScene* scene = m_scenes.value(id, nullptr)) {
        scene->RemoveMissingDevices();
        ShowOn(scene);
        m_pCurrentPicture = &scene->Picture();
        m_center = QPoint(m_pCurrentPicture->width() / 2, m_pCurrentPicture->height() / 2);
        CenterOnPoint(m_center);
        CMapDocument::RemoveElement(mapSource);
    } else {
        QPixmap* before = m_pCurrentPicture;
        if (setMapScene(mapSource, true, true) != 0) {
            // Not built: the map that was current stays, and so does its picture.
            CMapDocument::RemoveElement(mapSource);
            m_pCurrentPicture = m_pCurrentScene ? &m_pCurrentScene->Picture() : nullptr;
            Q_UNUSED(before);
        }
    }
    FeedThumbnail();
    return true;
}

bool CMapView::switchMapScene(CMapScene* scene, QPointF center)
{
    if (scene == nullptr)
        return false;
    ShowOn(scene);
    m_pCurrentPicture = &scene->Picture();
    if (center.isNull())
        m_center = QPoint(m_pCurrentPicture->width() / 2, m_pCurrentPicture->height() / 2);
    else
        m_center = center.toPoint();
    CenterOnPoint(m_center);
    FeedThumbnail();
    return true;
}

bool CMapView::switchMapScene(int ID, QPointF center)
{
    return switchMapScene(m_scenes.value(ID, nullptr), center);
}

void CMapView::RefreshCurrentScene()
{
    if (m_pCurrentScene != nullptr)
        m_pCurrentScene->RemoveMissingDevices();
}

void CMapView::RemoveScene(int id)
{
    CMapScene* scene = m_scenes.value(id, nullptr);
    if (scene == nullptr)
        return;
    if (scene == m_pCurrentScene) {
        setScene(nullptr);
        m_pCurrentScene = nullptr;
        m_pCurrentPicture = nullptr;
        m_pThumbnail->Reset();
    }
    if (m_pCurrentPicture == &scene->Picture())
        m_pCurrentPicture = nullptr;
    scene->DetachElement();
    m_scenes.remove(id);
    delete scene;
}

void CMapView::ClearScenes(bool removeElements)
{
    setScene(nullptr);
    const QList<int> ids = m_scenes.keys();
    for (int id : ids) {
        CMapScene* scene = m_scenes.take(id);
        if (removeElements)
            scene->DetachElement();
        delete scene;
    }
    // Scenes that were never filed (their map could not be built) go too.
    for (CMapScene* orphan : findChildren<CMapScene*>(QString(), Qt::FindDirectChildrenOnly))
        delete orphan;
    m_pCurrentScene = nullptr;
    m_pCurrentPicture = nullptr;
    m_pThumbnail->Reset();
}

void CMapView::CenterOnPoint(double x, double y)
{
    centerOn(x, y);
    m_pThumbnail->translate(static_cast<int>(x), static_cast<int>(y));
}

// ---- placing ------------------------------------------------------------------------------

bool CMapView::AddHotPoint(TiXmlElement* element, int x, int y)
{
    if (element == nullptr || !CMapDocument::HasAttr(element, "id") || m_pCurrentScene == nullptr)
        return false;
    const int id = CMapDocument::Int(element, "id");
    if (CMapScene* other = m_scenes.value(id, nullptr))
        if (other->HotPoints().contains(CMapDocument::Key(m_pCurrentScene->MapId(), 0, 0)))
            return false;
    if (!m_pCurrentScene->AddHotPoint(element, x, y))
        return false;
    emit mapChanged();
    return true;
}

void CMapView::AddLabelItem(const QString& label, const QPoint& pos)
{
    if (m_pCurrentScene == nullptr)
        return;
    m_pCurrentScene->AddLabelItem(label, pos);
    emit mapChanged();
}

void CMapView::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void CMapView::dragMoveEvent(QDragMoveEvent* event)
{
    QGraphicsView::dragMoveEvent(event);
    event->acceptProposedAction();
}

void CMapView::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (mime == nullptr)
        return;
    const QPoint pos = mapToScene(event->pos()).toPoint();
    const MyMimeData* my = qobject_cast<const MyMimeData*>(mime);
    if (mime->text() == QLatin1String("2")) {
        // The tag "2" names a device tree: the item is read only when it sits in one.
        QTreeWidgetItem* item = my ? static_cast<QTreeWidgetItem*>(my->GetItem()) : nullptr;
        CLoginDeviceTree* tree = nullptr;
        for (QObject* o = item ? item->treeWidget() : nullptr; o && !tree; o = o->parent())
            tree = qobject_cast<CLoginDeviceTree*>(o);
        if (tree != nullptr && m_pMapInfo != nullptr) {
            const int kind = item->data(0, CLoginDeviceTree::kKindRole).toInt();
            const int devId = item->data(0, CLoginDeviceTree::kDeviceRole).toInt();
            const int channel = item->data(0, CLoginDeviceTree::kIdRole).toInt();
            if (kind == CLoginDeviceTree::KindChannel || kind == CLoginDeviceTree::KindAlarmIn) {
                if (CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(devId)) {
                    TiXmlElement* e = m_pMapInfo->GetDocument()->NewElement("IDEV");
                    e->SetAttribute("id", static_cast<unsigned>(dev->ID));
                    e->SetAttribute("channel", channel);
                    e->SetAttribute("channelType", kind == CLoginDeviceTree::KindChannel ? 1 : 0);
                    if (!AddHotPoint(e, pos))
                        m_pMapInfo->GetDocument()->DeleteNode(e);
                    dev->Release();
                }
            }
        }
    } else if (mime->hasFormat(QStringLiteral("mydata")) && my != nullptr) {
        // Untagged: the picture list's item; read only when it sits in a picture list.
        QListWidgetItem* item = mime->text().isEmpty() ? static_cast<QListWidgetItem*>(my->GetItem()) : nullptr;
        if (item != nullptr && qobject_cast<CListWidgetWithDrag*>(item->listWidget()) != nullptr) {
            if (TiXmlElement* img = static_cast<CMyListWidgetItem*>(item)->m_pElement)
                AddHotPoint(img, pos);
        }
    } else {
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// ---- zoom and pan -------------------------------------------------------------------------

double CMapView::ThumbScale(int level) const
{
    if (m_pCurrentPicture == nullptr || viewport()->width() <= 0)
        return 1;
    return m_pCurrentPicture->width() * std::pow(kZoomStep, level - 50) / viewport()->width();
}

void CMapView::on_zoomChanged(int val)
{
    if (val == m_dZoom || val < 1 || val > 100 || m_pCurrentPicture == nullptr)
        return;
    const double f = std::pow(kZoomStep, val - m_dZoom);
    scale(f, f);
    if (m_dZoom < 48 && f < 1) {
        m_center = QPoint(m_pCurrentPicture->width() / 2, m_pCurrentPicture->height() / 2);
        CenterOnPoint(m_center);
    }
    m_dZoom = val;
    m_pThumbnail->scaled(ThumbScale(val));
    m_pThumbnail->translate(m_center);
    emit zoomChanged(static_cast<int>(m_dZoom));
}

void CMapView::on_zoomLarger()
{
    m_panel.slider->setValue(static_cast<int>(m_dZoom + 1));
}

void CMapView::on_zoomSmaller()
{
    m_panel.slider->setValue(static_cast<int>(m_dZoom - 1));
}

void CMapView::wheelEvent(QWheelEvent* event)
{
    m_panel.slider->setValue(static_cast<int>(m_dZoom - event->angleDelta().y() / 8 / 15));
    event->accept();
}

void CMapView::on_moveCenterUp()
{
    m_center.ry() -= 50;
    CenterOnPoint(m_center);
}

void CMapView::on_moveCenterRight()
{
    m_center.rx() += 50;
    CenterOnPoint(m_center);
}

void CMapView::on_moveCenterDown()
{
    m_center.ry() += 50;
    CenterOnPoint(m_center);
}

void CMapView::on_moveCenterLeft()
{
    m_center.rx() -= 50;
    CenterOnPoint(m_center);
}

void CMapView::translateto(QPoint pos)
{
    m_center = pos;
    CenterOnPoint(m_center);
}

void CMapView::mousePressEvent(QMouseEvent* event)
{
    m_pressPoint = event->pos();
    QGraphicsView::mousePressEvent(event);
}

void CMapView::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
    m_center += m_pressPoint - event->pos();
    m_pThumbnail->translate(m_center);
}

void CMapView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const int w = viewport()->width();
    const int h = viewport()->height();
    if (w > 0)
        m_pThumbnail->SetAspect(double(h) / w);
    m_pThumbnail->move(w - m_pThumbnail->width(), h - m_pThumbnail->height());
    centerOn(m_center);
    if (m_pCurrentPicture != nullptr && !m_pCurrentPicture->isNull())
        m_pThumbnail->scaled(ThumbScale(static_cast<int>(m_dZoom)));
    m_pThumbnail->translate(m_center);
}

// ---- alarms -------------------------------------------------------------------------------

void CMapView::on_emapAlarm(quint32 lDevId, int nChannel, int nType, int Status)
{
    if (nType == -1) {
        AllAlarmMiss(lDevId);
        return;
    }
    const int key = CMapDocument::Key(static_cast<int>(lDevId), nType, nChannel);
    CMapScene* where = nullptr;
    CMapLabelItem* item = nullptr;
    if (m_pCurrentScene != nullptr && (item = m_pCurrentScene->HotPoint(key)) != nullptr)
        where = m_pCurrentScene;

    if (Status == 1) {
        if (item == nullptr) {
            const bool follow = m_pCurrentScene == nullptr || m_pCurrentScene->AlarmCount() < 1;
            for (CMapScene* s : m_scenes) {
                if (CMapLabelItem* found = s->HotPoint(key)) {
                    where = s;
                    item = found;
                    break;
                }
            }
            if (item == nullptr) {
                if (follow) {
                    setScene(nullptr);
                    m_pCurrentScene = nullptr;
                }
                return;
            }
            // The map on display shows an alarm already: it stays, and the other hot point
            // blinks where it is.
            if (follow)
                switchMapScene(where, item->pos());
        }
        if (!item->IsBlinking())
            where->AddAlarm(1);
        item->start();
        return;
    }
    // An end stops the hot point wherever it blinks; each map counts its own alarms.
    bool stopped = false;
    for (CMapScene* s : m_scenes) {
        CMapLabelItem* found = s->HotPoint(key);
        if (found != nullptr && found->IsBlinking()) {
            found->stop();
            s->AddAlarm(-1);
            stopped = true;
        }
    }
    if (!stopped && item != nullptr)
        item->stop();
}

void CMapView::AllAlarmMiss(quint32 lDevId)
{
    for (CMapScene* s : m_scenes)
        for (auto it = s->HotPoints().begin(); it != s->HotPoints().end(); ++it)
            if (static_cast<quint32>(it.key() >> 10) == lDevId)
                if (CMapLabelItem* item = qobject_cast<CMapLabelItem*>(it.value()))
                    item->stop();
}

// ---- video --------------------------------------------------------------------------------

Inner_Msg_t CMapView::MakeOpenMsg(const CPlayWndInfo& state, uint32_t nativeId, int emapIndex)
{
    Inner_Msg_t msg = Inner_Msg_t::Make(161, 2);
    msg.SetWord(16, state.m_nChannel);
    msg.SetWord(20, 2);
    msg.SetWord(24, kEmapWindowKind);
    msg.SetUWord(32, state.m_nWidgetToken);
    msg.SetUWord(36, nativeId);
    msg.SetWord(40, state.m_nDevID);
    msg.SetWord(48, emapIndex);
    return msg;
}

void CMapView::CloseVideoIfPlaying()
{
    CPlayWndInfo* state = CAppContext::GetInstance()->GetEmapWndState(m_nWndIndex);
    if (state != nullptr && state->m_nPlayState != 0) {
        m_pVideoWnd->hide();
        Inner_Msg_t msg = MakeEmapCloseMsg(*state);
        SendEmapLogicMsg(msg);
        state->Reset();
        m_pVideoWnd->EnableRefresh(true);
    }
}

void CMapView::openview(int index)
{
    if ((index >> 10) > 1000 || (index & 512) == 0 || sender() != m_pCurrentScene || m_pCurrentScene == nullptr)
        return;
    // A hot point plays only for a user who may watch its channel live.
    if (!CAppContext::GetInstance()->m_Rights.HasPreviewRight(QStringLiteral("%1:%2").arg(index >> 10).arg(index & 0xff)))
        return;
    CloseVideoIfPlaying();
    if (index == m_nLastOpenedKey) {
        m_nLastOpenedKey = -1;
        return;
    }
    m_pVideoWnd->move(QCursor::pos() + QPoint(-150, 5));
    m_pVideoWnd->show();
    m_nLastOpenedKey = index;

    CPlayWndInfo* state = CAppContext::GetInstance()->GetEmapWndState(m_nWndIndex);
    if (state == nullptr || state->m_nPlayState != 0)
        return;
    CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(index >> 10);
    if (dev == nullptr)
        return;
    const uint32_t nativeId = static_cast<uint32_t>(m_pVideoWnd->winId());
    state->BindWidget(m_pVideoWnd, nativeId);
    // Logged in, not only holding a handle: a connection found lost keeps its handle until the
    // logout that follows, and an open then would play nothing.
    if (dev->LoginHandle.load() != 0 && CConfigStore::GetInstance()->GetDeviceState(dev->ID) == DEVSTATE_LOGGED_IN) {
        state->m_nDevID = dev->ID;
        state->m_nChannel = index & 0xff;
        state->m_nStream = 1;
        state->m_nOpened = 1;
        state->m_nPlayState = 1;
        state->m_nWndType = kEmapWindowKind;
        Inner_Msg_t msg = MakeOpenMsg(*state, nativeId, m_nWndIndex);
        SendEmapLogicMsg(msg);
    }
    dev->Release();
}
