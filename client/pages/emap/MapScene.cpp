/*
 * Draws a map picture with its hot points and turns mouse input into signals and XML changes.
 * LoadItems builds items from a scene element's children, while AddHotPoint creates one item and
 * links its element into that same scene element. Items report a press on the close button by key,
 * and the scene then drops the element, the lookup entry and the item together. Dragging writes
 * the new position into the element on release, but saving the document is left to others. The
 * scene element has to be set through LoadItems before AddHotPoint can succeed.
 */
#include "pages/emap/MapScene.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTimerEvent>

namespace {

// Root of the icon files; the names appended to it begin with a slash.
QString SkinFolder()
{
    return CAppContext::GetInstance()->GetClientSettings().m_strSkinPath;
}

// The device's display text (name, or address when the name is empty); false when the
// store has no such device.
bool DeviceText(int id, QString* text)
{
    // The record comes with a reference that has to be given back through Release(). The text is
    // copied into a QString before that, so nothing points into the record afterwards.
    CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(id);
    if (dev == nullptr)
        return false;
    const QString name = QString::fromUtf8(dev->DevNameText().c_str());
    *text = name.isEmpty() ? QString::fromUtf8(dev->AdressText().c_str()) : name;
    dev->Release();
    return true;
}

}  // namespace

// ---- CMapLabelItem ------------------------------------------------------------------------

CMapLabelItem::CMapLabelItem(TiXmlElement* element, bool editMode, QGraphicsItem* parent)
    : QGraphicsWidget(parent), m_pElement(element), m_bEditMode(editMode)
{
    // Must come before anything that asks for the item's geometry, since the rectangles are
    // computed from the font metrics created there.
    InitItem();
    // Stays visible only when element is null, because UpdateLabel then returns without changing
    // it.
    m_strLabel = QStringLiteral("new item");
    UpdateLabel();
}

// Leaves the element null: such a label can be dragged in edit mode, but no position is stored.
CMapLabelItem::CMapLabelItem(const QString& label, bool editMode, QGraphicsItem* parent)
    : QGraphicsWidget(parent), m_strLabel(label), m_bEditMode(editMode)
{
    InitItem();
}

CMapLabelItem::~CMapLabelItem()
{
    if (m_nBlinkTimer != 0)
        killTimer(m_nBlinkTimer);
}

// The metrics are taken from the font once and are not renewed if the font changes later. Ignoring
// transformations keeps labels the same size at any zoom. With the device cache, paint() runs
// again for a changed look only after update(), which is why the colour and hover handlers call
// it.
void CMapLabelItem::InitItem()
{
    m_pFontMetrics.reset(new QFontMetrics(font()));
    setAcceptHoverEvents(true);
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setFlag(QGraphicsItem::ItemIgnoresTransformations);
}

void CMapLabelItem::UpdateLabel()
{
    if (m_pElement == nullptr)
        return;
    // Channels are stored from 0 and shown from 1, so channel 3 reads as 4. An element without a
    // channel shows 0.
    const int number = CMapDocument::HasAttr(m_pElement, "channel") ? CMapDocument::Int(m_pElement, "channel") + 1 : 0;
    const int id = CMapDocument::Int(m_pElement, "id");
    // Without the attribute the kind set earlier stays, which is alarm input for a new item.
    if (CMapDocument::HasAttr(m_pElement, "channelType"))
        m_nKind = CMapDocument::Int(m_pElement, "channelType");
    QString text;
    // The cast undoes the wrapping done by CMapDocument::Int, so an id stored as 4294967295 is
    // shown that way and not as -1.
    if (!DeviceText(id, &text))
        text = QString::number(static_cast<uint32_t>(id));
    if (m_nKind == KindVideo)
        m_strLabel = QStringLiteral("%1:%2").arg(text).arg(number);
    else
        m_strLabel = QStringLiteral("%1:%2%3").arg(text, TranslateText(QStringLiteral("Emap.Alarm Channel"))).arg(number);
}

QRect CMapLabelItem::TextRect() const
{
    return QRect(12, -20, m_pFontMetrics->horizontalAdvance(m_strLabel), 21);
}

// In view mode the rectangle is empty and contains no point, so the press handler needs no mode
// check of its own. For a label 80 pixels wide in edit mode it spans x 90 to 106.
QRect CMapLabelItem::CloseRect() const
{
    if (!m_bEditMode)
        return QRect(0, 0, 0, 0);
    return QRect(m_pFontMetrics->horizontalAdvance(m_strLabel) + 10, -18, 16, 16);
}

// Each kind other than video gets the alarm icon here, so a new kind needs its own override, as
// CMapImageItem has.
void CMapLabelItem::DrawIcon(QPainter* painter)
{
    const QString name = m_nKind == KindVideo ? QStringLiteral("/Emap/map_camera.png") : QStringLiteral("/Emap/map_Alarm.png");
    painter->drawPixmap(IconPos(), QPixmap(SkinFolder() + name));
}

// Has to enclose the icon, the text and the close button. With an 80 pixel label it runs from x
// -10 to 110, past the button's end at 106.
QRectF CMapLabelItem::boundingRect() const
{
    return QRectF(-10, -21, m_pFontMetrics->horizontalAdvance(m_strLabel) + 40, 26);
}

// Mouse hits are tested against this ellipse, so the corners of the bounding box do not react.
QPainterPath CMapLabelItem::shape() const
{
    QPainterPath path;
    path.addEllipse(boundingRect());
    return path;
}

void CMapLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const bool sunken = option->state & QStyle::State_Sunken;
    const bool hovered = option->state & QStyle::State_MouseOver;
    const QRectF r = boundingRect().adjusted(1, 1, -4, -4);
    painter->setPen(Qt::black);
    painter->setBrush(QBrush(Qt::black));
    painter->setOpacity(0.6);
    // Pressed is tested before hovered, as both can be set at once. The shift also applies to the
    // icon, text and close button drawn below.
    if (sunken)
        painter->translate(2, 2);
    else if (hovered)
        painter->translate(-2, -2);
    painter->drawRoundedRect(r, 3, 3, Qt::AbsoluteSize);
    // Only the background is translucent; icon and text need full opacity again.
    painter->setOpacity(1);
    DrawIcon(painter);
    painter->setPen(m_textColor);
    painter->drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, m_strLabel);
    if (m_bEditMode && hovered)
        painter->drawPixmap(CloseRect().topLeft(),
                            QPixmap(CAppContext::GetInstance()->GetTreeIconPath(QStringLiteral("close_white"))));
}

// Call once, after addItem: without a CMapScene around it the item stays unconnected, and a second
// call would deliver each signal twice.
void CMapLabelItem::ConnectToScene()
{
    CMapScene* s = qobject_cast<CMapScene*>(scene());
    if (s == nullptr)
        return;
    connect(this, QOverload<>::of(&CMapLabelItem::Clicked), s, QOverload<>::of(&CMapScene::itemClicked));
    connect(this, QOverload<int>::of(&CMapLabelItem::Clicked), s, QOverload<int>::of(&CMapScene::itemClicked));
    connect(this, QOverload<void*>::of(&CMapLabelItem::Clicked), s, QOverload<void*>::of(&CMapScene::itemClicked));
    connect(this, QOverload<>::of(&CMapLabelItem::DoubleClicked), s, QOverload<>::of(&CMapScene::itemDoubleClicked));
    connect(this, QOverload<int>::of(&CMapLabelItem::DoubleClicked), s, QOverload<int>::of(&CMapScene::itemDoubleClicked));
    connect(this, QOverload<void*>::of(&CMapLabelItem::DoubleClicked), s, QOverload<void*>::of(&CMapScene::itemDoubleClicked));
    connect(this, QOverload<>::of(&CMapLabelItem::RClicked), s, QOverload<>::of(&CMapScene::itemRClicked));
    connect(this, QOverload<int>::of(&CMapLabelItem::RClicked), s, QOverload<int>::of(&CMapScene::itemRClicked));
    connect(this, QOverload<void*>::of(&CMapLabelItem::RClicked), s, QOverload<void*>::of(&CMapScene::itemClicked));
    // The close button is pressed inside this item's own event: the removal runs after it.
    connect(this, &CMapLabelItem::itemRmoved, s, QOverload<int>::of(&CMapScene::removeItem), Qt::QueuedConnection);
    connect(this, &CMapLabelItem::itemMoved, s, &CMapScene::itemChanged);
}

// The pointer is cleared because the node is freed, and a later mouse release would otherwise
// write into it. A null element is accepted.
void CMapLabelItem::RemoveElement()
{
    CMapDocument::RemoveElement(m_pElement);
    m_pElement = nullptr;
}

// The argument is not used; blinking goes on until stop(). The test keeps a second call from
// replacing the timer id, which would leave the first timer running with nothing to stop it by.
void CMapLabelItem::start(int)
{
    if (m_nBlinkTimer == 0)
        m_nBlinkTimer = startTimer(kBlinkMs, Qt::CoarseTimer);
}

void CMapLabelItem::stop(int)
{
    if (m_nBlinkTimer != 0) {
        killTimer(m_nBlinkTimer);
        m_nBlinkTimer = 0;
    }
    // Set even when no timer ran, so colours left by direct BlinkStep calls are cleared too.
    m_textColor = Qt::white;
    update();
}

// From white the first step gives yellow, then green and yellow alternate, so white returns only
// through stop().
void CMapLabelItem::BlinkStep()
{
    m_textColor = m_textColor == Qt::yellow ? Qt::green : Qt::yellow;
    update();
}

// Timers started by the base classes arrive here as well and are passed on.
void CMapLabelItem::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nBlinkTimer && m_nBlinkTimer != 0)
        BlinkStep();
    else
        QGraphicsWidget::timerEvent(event);
}

// Repaints so that the cached image loses the hover shift and the close button.
void CMapLabelItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    update();
    QGraphicsWidget::hoverLeaveEvent(event);
}

// The base handler is not called: it ignores presses on items that are neither movable nor
// selectable, and then no move or release events would follow.
void CMapLabelItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Tested first and left early, so pressing the close button neither starts a drag nor
        // counts as a click.
        if (CloseRect().contains(event->pos().toPoint())) {
            emit itemRmoved(m_nKey);
            return;
        }
        // The position and the scene point of the press are the anchor for the whole drag.
        m_bMoving = m_bEditMode;
        m_pressPos = pos();
        m_pressScenePos = event->scenePos();
        emit Clicked();
        emit Clicked(m_nKey);
        emit Clicked(static_cast<void*>(this));
    } else if (event->button() == Qt::RightButton) {
        emit RClicked();
        emit RClicked(m_nKey);
        emit RClicked(static_cast<void*>(this));
    }
}

// Computed from the press anchor, not step by step, so errors do not add up. An item at (100, 50)
// pressed at (105, 45) and dragged to (125, 60) lands at (120, 65).
void CMapLabelItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_bEditMode && m_bMoving)
        setPos(m_pressPos + (event->scenePos() - m_pressScenePos));
}

// Runs after a plain click too, so itemMoved does not prove that the position changed. The
// position is rounded to whole pixels for the file.
void CMapLabelItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    m_bMoving = false;
    if (m_bEditMode && event->button() == Qt::LeftButton) {
        const QPoint p = pos().toPoint();
        if (m_pElement != nullptr) {
            m_pElement->SetAttribute("posx", p.x());
            m_pElement->SetAttribute("posy", p.y());
        }
        emit itemMoved();
    }
    update();
}

// Qt delivers the first press before this event, so Clicked has been emitted already. The base
// handler would treat the event as another press and emit Clicked a second time, so it is not
// called.
void CMapLabelItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked();
        emit DoubleClicked(m_nKey);
        emit DoubleClicked(static_cast<void*>(this));
    }
    update();
}

// ---- CMapImageItem ------------------------------------------------------------------------

CMapImageItem::CMapImageItem(TiXmlElement* element, bool editMode, QGraphicsItem* parent)
    : CMapLabelItem(QString(), editMode, parent)
{
    // Set here because the label constructor takes no element and leaves the pointer null. The
    // label is built from the element's own name and needs no device lookup.
    m_pElement = element;
    m_nKind = KindSubMap;
    m_strLabel = QStringLiteral("%1:%2").arg(TranslateText(QStringLiteral("Emap.Map")), CMapDocument::Text(element, "name"));
}

CMapImageItem::CMapImageItem(const QString& label, bool editMode, QGraphicsItem* parent)
    : CMapLabelItem(label, editMode, parent)
{
    m_nKind = KindSubMap;
}

void CMapImageItem::DrawIcon(QPainter* painter)
{
    painter->drawPixmap(IconPos(), QPixmap(SkinFolder() + QStringLiteral("/Emap/map_scene.png")));
}

// Adds nothing of its own: the base class draws the frame and reaches this class's icon through
// the virtual DrawIcon.
void CMapImageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    CMapLabelItem::paint(painter, option, widget);
}

// ---- CMapScene ----------------------------------------------------------------------------

CMapScene::CMapScene(QObject* parent, bool editMode) : QGraphicsScene(parent), m_bEditMode(editMode) {}

CMapScene::CMapScene(const QString& pictureFile, QObject* parent, bool editMode) : CMapScene(parent, editMode)
{
    LoadPicture(pictureFile);
}

CMapScene::~CMapScene() = default;

// On failure the old picture and scene rectangle stay as they were. The returned pointer is to the
// scene's own member, so the caller must not delete it, and the next successful load changes what
// it shows.
QPixmap* CMapScene::LoadPicture(const QString& fileName)
{
    const QString path = CMapDocument::PicturePath(fileName);
    QPixmap pix;
    if (!path.isEmpty())
        pix.load(path);
    if (pix.isNull())
        return nullptr;
    m_picture = pix;
    if (m_pPictureItem != nullptr) {
        // The qualified call is needed because the scene's own removeItem handles label items only
        // and would ignore the pixmap item. Taking an item out hands it to the caller, so it is
        // deleted next.
        QGraphicsScene::removeItem(m_pPictureItem);
        delete m_pPictureItem;
    }
    // Leaves 500 units free on each side: an 800 x 600 picture gives a scene from (-500, -500) to
    // (1300, 1100).
    setSceneRect(-500, -500, m_picture.width() + 1000, m_picture.height() + 1000);
    m_pPictureItem = addPixmap(m_picture);
    m_pPictureItem->setPos(0, 0);
    return &m_picture;
}

void CMapScene::ConnectLoaded(CMapLabelItem* item)
{
    connect(item, QOverload<int>::of(&CMapLabelItem::Clicked), this, QOverload<int>::of(&CMapScene::itemClicked));
    connect(item, QOverload<void*>::of(&CMapLabelItem::Clicked), this, QOverload<void*>::of(&CMapScene::itemClicked));
    connect(item, QOverload<int>::of(&CMapLabelItem::DoubleClicked), this, QOverload<int>::of(&CMapScene::itemDoubleClicked));
    connect(item, QOverload<void*>::of(&CMapLabelItem::DoubleClicked), this, QOverload<void*>::of(&CMapScene::itemDoubleClicked));
    connect(item, QOverload<int>::of(&CMapLabelItem::RClicked), this, QOverload<int>::of(&CMapScene::itemRClicked));
    connect(item, QOverload<void*>::of(&CMapLabelItem::RClicked), this, QOverload<void*>::of(&CMapScene::itemClicked));
    // Queued because the signal comes from the item's own press handler, and a direct call would
    // delete the item while that handler is still running.
    connect(item, &CMapLabelItem::itemRmoved, this, QOverload<int>::of(&CMapScene::removeItem), Qt::QueuedConnection);
}

// Adds to the hot points already in the scene; it does not clear them first. Passing null loads
// nothing and leaves the scene without an element, after which AddHotPoint refuses.
void CMapScene::LoadItems(TiXmlElement* sceneElement)
{
    if (sceneElement != nullptr) {
        for (TiXmlElement* child = sceneElement->FirstChildElement(); child; child = child->NextSiblingElement()) {
            CMapLabelItem* item = nullptr;
            const QByteArray name(child->Name());
            if (name == "IDEV")
                item = new CMapLabelItem(child, m_bEditMode);
            else if (name == "IIMG")
                item = new CMapImageItem(child, m_bEditMode);
            else
                continue;
            item->setPos(CMapDocument::Int(child, "posx"), CMapDocument::Int(child, "posy"));
            addItem(item);
            // A child without an id is still shown, but it has no key, so it is neither connected
            // nor found through HotPoint.
            if (CMapDocument::HasAttr(child, "id")) {
                const int key = CMapDocument::HotPointKey(child);
                m_hotPoints.insert(key, item);
                item->SetKey(key);
                ConnectLoaded(item);
            }
        }
    }
    m_pSceneElement = sceneElement;
}

// On true an IDEV element itself becomes part of the scene element, so the caller must no longer
// free it. For other elements a new IIMG is made and the one passed in stays untouched. On false
// nothing has changed and the element remains the caller's.
bool CMapScene::AddHotPoint(TiXmlElement* element, int x, int y)
{
    if (element == nullptr || !CMapDocument::HasAttr(element, "id") || m_pSceneElement == nullptr)
        return false;
    const int id = CMapDocument::Int(element, "id");
    const int key = CMapDocument::HotPointKey(element);
    // One hot point per key: the same channel of a device, or the same linked map, can be placed
    // only once.
    if (m_hotPoints.contains(key))
        return false;
    CMapLabelItem* item = nullptr;
    TiXmlElement* placed = nullptr;
    if (QByteArray(element->Name()) != "IDEV") {
        // A map may not link to itself.
        if (CMapDocument::Int(m_pSceneElement, "id") == id)
            return false;
        placed = m_pSceneElement->GetDocument()->NewElement("IIMG");
        placed->SetAttribute("id", id);
        placed->SetAttribute("posx", x);
        placed->SetAttribute("posy", y);
        if (const char* name = element->Attribute("name"))
            placed->SetAttribute("name", name);
        item = new CMapImageItem(placed, m_bEditMode);
    } else {
        placed = element;
        placed->SetAttribute("posx", x);
        placed->SetAttribute("posy", y);
        item = new CMapLabelItem(placed, m_bEditMode);
    }
    item->setPos(x, y);
    addItem(item);
    // Comes after addItem, since the item finds the scene to connect to through scene().
    item->ConnectToScene();
    m_pSceneElement->InsertEndChild(placed);
    m_hotPoints.insert(key, item);
    item->SetKey(key);
    emit updateItems(m_hotPoints);
    return true;
}

// Such a label has no element and no key, so it is not saved and removeAll() leaves it in place.
void CMapScene::AddLabelItem(const QString& label, const QPoint& pos)
{
    CMapLabelItem* item = new CMapLabelItem(label, m_bEditMode);
    item->setPos(pos);
    addItem(item);
    item->ConnectToScene();
}

CMapLabelItem* CMapScene::HotPoint(int key) const
{
    return qobject_cast<CMapLabelItem*>(m_hotPoints.value(key, nullptr));
}

// The count stops at zero: with 1 alarm active, a delta of -3 gives 0.
void CMapScene::AddAlarm(int delta)
{
    m_nAlarmCount = qMax(0, m_nAlarmCount + delta);
}

// Hides the base class function of the same name and deletes the item, so the caller's pointer is
// invalid afterwards. Other item types and items of other scenes are ignored. Signals come last,
// so listeners see the map without it.
void CMapScene::removeItem(QGraphicsItem* item)
{
    CMapLabelItem* hot = dynamic_cast<CMapLabelItem*>(item);
    if (hot == nullptr || hot->scene() != this)
        return;
    hot->RemoveElement();
    auto it = m_hotPoints.find(hot->Key());
    // Elements with equal keys share one entry, held by the item loaded last, so the entry is
    // erased only if it belongs to this item.
    if (it != m_hotPoints.end() && it.value() == hot)
        m_hotPoints.erase(it);
    QGraphicsScene::removeItem(hot);
    delete hot;
    emit itemChanged();
    emit updateItems(m_hotPoints);
}

// An unknown key does nothing, which matters because the queued request may arrive after the hot
// point has already gone.
void CMapScene::removeItem(int index)
{
    if (QGraphicsWidget* w = m_hotPoints.value(index, nullptr))
        removeItem(static_cast<QGraphicsItem*>(w));
}

void CMapScene::removeAll()
{
    while (!m_hotPoints.isEmpty()) {
        auto it = m_hotPoints.begin();
        QGraphicsWidget* w = it.value();
        // Such an entry is erased here because removeItem would ignore it and the loop would never
        // end.
        if (w == nullptr || w->scene() != this) {
            m_hotPoints.erase(it);
            continue;
        }
        removeItem(static_cast<QGraphicsItem*>(w));
    }
}

void CMapScene::RemoveMissingDevices()
{
    // Works on a copy of the keys, since removeItem changes the map during the loop.
    const QList<int> keys = m_hotPoints.keys();
    for (int key : keys) {
        CMapLabelItem* item = HotPoint(key);
        // Links to maps are skipped: their ids name pictures, not devices.
        if (item == nullptr || item->ItemKind() == CMapLabelItem::KindSubMap)
            continue;
        // Undoes the key formula: 10241539 >> 10 gives device id 10001. A found record must be
        // released again.
        CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(key >> 10);
        if (dev == nullptr)
            removeItem(static_cast<QGraphicsItem*>(item));
        else
            dev->Release();
    }
}

// Frees the scene element with all its children but keeps the items on screen. Their pointers must
// be cleared, or the next drag would write into freed memory. Afterwards AddHotPoint refuses, as
// there is no element to add to.
void CMapScene::DetachElement()
{
    if (m_pSceneElement == nullptr)
        return;
    CMapDocument::RemoveElement(m_pSceneElement);
    m_pSceneElement = nullptr;
    // The hot points' elements went with it.
    for (QGraphicsItem* gi : items())
        if (CMapLabelItem* hot = dynamic_cast<CMapLabelItem*>(gi))
            hot->SetElementGone();
}

// The base class ignores a drag when no item under the cursor takes it; accepting here makes the
// whole map a drop target.
void CMapScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->accept();
}
