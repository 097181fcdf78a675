/*
 * Passes mouse input from the items to a page through signals that the scene emits again, so a
 * page can connect to the scene alone. Items and scene hold plain pointers into the CMapDocument
 * tree, which must outlive them unless DetachElement clears those pointers first. A hot point
 * exists in three places: the XML, the scene's item list and the lookup map by key. Adding and
 * removing therefore go through CMapScene, which changes all three together.
 */
#pragma once
// One map on the screen: the map picture and its hot points. A hot point (CMapLabelItem for a
// device's video channel or alarm input, CMapImageItem for a link to another map) is backed by
// its IDEV/IIMG element, and every change on the map is written into that element at once.
// Edit mode lets hot points be dragged and removed by their close button; view mode does not.

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsWidget>
#include <QMap>
#include <QPixmap>

#include <memory>

#include "pages/emap/MapDocument.h"

class QGraphicsPixmapItem;

// Clicks are reported in both modes. The subclass changes the icon, the label text and the kind,
// and shares the mouse handling.
class CMapLabelItem : public QGraphicsWidget
{
    Q_OBJECT
public:
    // The first two values equal the channelType stored in the file and UpdateLabel assigns them
    // directly, so renumbering would change the meaning of saved maps. KindSubMap is set by the
    // CMapImageItem constructors.
    enum Kind { KindAlarmInput = 0, KindVideo = 1, KindSubMap = 2 };
    // Time between two colour changes; a full yellow and green cycle takes 800 ms.
    static constexpr int kBlinkMs = 400;

    CMapLabelItem(TiXmlElement* element, bool editMode, QGraphicsItem* parent = nullptr);
    CMapLabelItem(const QString& label, bool editMode, QGraphicsItem* parent = nullptr);
    ~CMapLabelItem() override;

    // Null for a plain text label and after the element was removed or freed with its map.
    virtual TiXmlElement* Element() { return m_pElement; }
    virtual void UpdateLabel();
    // Offsets are in the item's own coordinates, where (0, 0) is the stored map position.
    virtual QPoint IconPos() const { return QPoint(-8, -18); }
    virtual QRect TextRect() const;
    virtual QRect CloseRect() const;
    virtual void DrawIcon(QPainter* painter);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void ConnectToScene();
    void RemoveElement();

    int Key() const { return m_nKey; }
    void SetKey(int key) { m_nKey = key; }
    // The element was freed with its map (the item stays until its scene goes).
    void SetElementGone() { m_pElement = nullptr; }
    int ItemKind() const { return m_nKind; }
    const QString& Label() const { return m_strLabel; }
    bool IsEditMode() const { return m_bEditMode; }
    Qt::GlobalColor TextColor() const { return m_textColor; }
    bool IsBlinking() const { return m_nBlinkTimer != 0; }
    // One blink step, as the timer does it (tests drive it directly).
    void BlinkStep();

signals:
    // Clicked, RClicked and DoubleClicked each come in three forms: without argument, with the
    // key, and with the item's address. Connections therefore have to name the overload.
    void Clicked();
    void RClicked();
    void DoubleClicked();
    void Clicked(int index);
    void RClicked(int index);
    void DoubleClicked(int index);
    // Carries the CMapLabelItem pointer itself; it is valid only until the item is removed.
    void Clicked(void* item);
    void RClicked(void* item);
    void DoubleClicked(void* item);
    // Only a request, carrying the key: the item stays until the scene handles it.
    void itemRmoved(int);
    void itemMoved();

public slots:
    // Both slots ignore their argument, so no number of loops is counted.
    void start(int loopCount = 0);
    void stop(int loopCount = 1);

protected:
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    void InitItem();

    // Stays 0 until SetKey; it has to equal the key under which the scene's map holds the item.
    int m_nKey = 0;
    int m_nKind = KindAlarmInput;
    // Owned by the XML document, not by the item.
    TiXmlElement* m_pElement = nullptr;
    // Created in InitItem, so it is set for the whole life of the item.
    std::unique_ptr<QFontMetrics> m_pFontMetrics;
    QString m_strLabel;
    bool m_bMoving = false;
    bool m_bEditMode = false;
    // Item position and mouse position in the scene at the last left press; they mean something
    // only while m_bMoving is true.
    QPointF m_pressPos;
    QPointF m_pressScenePos;
    Qt::GlobalColor m_textColor = Qt::white;
    // Zero means that no timer runs, which IsBlinking relies on.
    int m_nBlinkTimer = 0;
};

// Link to another map, identified by the picture id in its element.
class CMapImageItem : public CMapLabelItem
{
    Q_OBJECT
public:
    CMapImageItem(TiXmlElement* element, bool editMode, QGraphicsItem* parent = nullptr);
    CMapImageItem(const QString& label, bool editMode, QGraphicsItem* parent = nullptr);

    void DrawIcon(QPainter* painter) override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

class CMapScene : public QGraphicsScene
{
    Q_OBJECT
public:
    CMapScene(QObject* parent, bool editMode);
    CMapScene(const QString& pictureFile, QObject* parent, bool editMode);
    ~CMapScene() override;

    // Takes a bare file name inside the picture folder, not a path; null means that nothing was
    // changed.
    QPixmap* LoadPicture(const QString& fileName);
    void LoadItems(TiXmlElement* sceneElement);
    bool AddHotPoint(TiXmlElement* element, int x, int y);
    bool AddHotPoint(TiXmlElement* element, const QPoint& pos) { return AddHotPoint(element, pos.x(), pos.y()); }
    void AddLabelItem(const QString& label, const QPoint& pos);
    void AddLabelItem(const QString& label, int x, int y) { AddLabelItem(label, QPoint(x, y)); }
    void RemoveMissingDevices();
    void DetachElement();

    // The live map, not a copy: entries changed here bypass the item and its element.
    QMap<int, QGraphicsWidget*>& HotPoints() { return m_hotPoints; }
    CMapLabelItem* HotPoint(int key) const;
    QPixmap& Picture() { return m_picture; }
    QGraphicsPixmapItem* PictureItem() const { return m_pPictureItem; }
    TiXmlElement* SceneElement() const { return m_pSceneElement; }
    bool IsEditMode() const { return m_bEditMode; }
    // Kept for the caller; it is not taken from the scene element.
    int MapId() const { return m_nMapId; }
    void SetMapId(int id) { m_nMapId = id; }
    int AlarmCount() const { return m_nAlarmCount; }
    void AddAlarm(int delta);

signals:
    void itemClicked();
    void itemRClicked();
    void itemDoubleClicked();
    void itemClicked(int index);
    void itemRClicked(int index);
    void itemDoubleClicked(int index);
    void itemClicked(void* item);
    void itemRClicked(void* item);
    void itemDoubleClicked(void* item);
    // Tells that the map content changed, for example after a removal.
    void itemChanged();
    // Passes the scene's own map by reference, so a directly connected slot sees it live.
    void updateItems(QMap<int, QGraphicsWidget*>& items);

public slots:
    void removeItem(int index);
    void removeItem(QGraphicsItem* item);
    void removeAll();

protected:
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    void ConnectLoaded(CMapLabelItem* item);

    QPixmap m_picture;
    QGraphicsPixmapItem* m_pPictureItem = nullptr;
    // Set by LoadItems and cleared by DetachElement; the document owns it.
    TiXmlElement* m_pSceneElement = nullptr;
    // Keyed by CMapDocument::HotPointKey. The items belong to the scene, so erasing an entry does
    // not delete its item.
    QMap<int, QGraphicsWidget*> m_hotPoints;
    bool m_bEditMode = false;
    int m_nMapId = 0;
    int m_nAlarmCount = 0;
};
