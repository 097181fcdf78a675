#pragma once
// The widget on which maps are seen and edited: one CMapScene per SCENE element, one shown
// (the current map). Zoom (slider, buttons, wheel), pan (arrows, hand drag, thumbnail),
// drops of device channels and pictures, alarm display on hot points and the small video
// window that a click on a video channel hot point opens and closes.

#include <QGraphicsView>
#include <QMap>
#include <QPoint>
#include <QPointF>

#include "pages/emap/MapDocument.h"

class CMapScene;
class CThumbnail;
class CViewDialog;
class QSlider;
class QToolButton;
struct Inner_Msg_t;
class CPlayWndInfo;

// The control panel form "ContralPanel".
struct Ui_ContralPanel
{
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
    QToolButton* left = nullptr;
    QToolButton* right = nullptr;
    QSlider* slider = nullptr;
    QToolButton* smaller = nullptr;
    QToolButton* larger = nullptr;
    void setupUi(QWidget* form);
};

class CMapView : public QGraphicsView
{
    Q_OBJECT
public:
    CMapView(bool editMode, QWidget* parent);
    explicit CMapView(QWidget* parent);
    CMapView(const QString& pictureFile, QWidget* parent);
    ~CMapView() override;

    void SetMapData(TiXmlElement* mapInfo, TiXmlElement* imgInfo);
    void SetWndIndex(int index);
    int WndIndex() const { return m_nWndIndex; }
    TiXmlElement* FindImageElement(int id);
    bool ShowScene(int id);
    void CenterOnPoint(double x, double y);
    void CenterOnPoint(const QPoint& point) { CenterOnPoint(point.x(), point.y()); }
    void RefreshCurrentScene();
    void RemoveScene(int id);
    void ClearScenes(bool removeElements);
    bool AddHotPoint(TiXmlElement* element, int x, int y);
    bool AddHotPoint(TiXmlElement* element, const QPoint& pos) { return AddHotPoint(element, pos.x(), pos.y()); }
    void AddLabelItem(const QString& label, const QPoint& pos);
    void AddLabelItem(const QString& label, int x, int y) { AddLabelItem(label, QPoint(x, y)); }

    CMapScene* CurrentScene() const { return m_pCurrentScene; }
    int CurrentSceneId() const;
    QPoint Center() const { return m_center; }
    double ZoomLevel() const { return m_dZoom; }
    const QMap<int, CMapScene*>& Scenes() const { return m_scenes; }
    QPixmap* CurrentPicture() const { return m_pCurrentPicture; }
    CThumbnail* Thumbnail() const { return m_pThumbnail; }
    CViewDialog* VideoWindow() const { return m_pVideoWnd; }
    int LastOpenedKey() const { return m_nLastOpenedKey; }
    const Ui_ContralPanel& Panel() const { return m_panel; }
    bool IsEditMode() const { return m_bEditMode; }

    // The open-video notify (161) for a window record and the view's e-map index.
    static Inner_Msg_t MakeOpenMsg(const CPlayWndInfo& state, uint32_t nativeId, int emapIndex);

signals:
    void mapChanged();
    void zoomChanged(int zoom);
    void itemClicked(int index);
    void itemRClicked(int index);
    void itemDoubleClicked(int index);
    void itemClicked(void* item);
    void itemRClicked(void* item);
    void itemDoubleClicked(void* item);

public slots:
    void on_moveCenterUp();
    void on_moveCenterRight();
    void on_moveCenterDown();
    void on_moveCenterLeft();
    void translateto(QPoint pos);
    void on_zoomLarger();
    void on_zoomSmaller();
    void on_zoomChanged(int val);
    void on_emapAlarm(quint32 lDevId, int nChannel, int nType, int Status);
    void AllAlarmMiss(quint32 lDevId);
    int setMapScene(TiXmlElement* nodeInfo, bool bNew = true, bool bset = true);
    bool switchMapScene(TiXmlElement* mapSource);
    bool switchMapScene(CMapScene* scene, QPointF center);
    bool switchMapScene(int ID, QPointF center);
    void openview(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

private:
    void Build(bool editMode, bool readSheet);
    void ShowOn(CMapScene* scene);
    void FeedThumbnail();
    void ConnectScene(CMapScene* scene, bool withThumbnail);
    void CloseVideoIfPlaying();
    double ThumbScale(int level) const;

    Ui_ContralPanel m_panel;
    double m_dZoom = 50;
    QMap<int, CMapScene*> m_scenes;
    QPixmap* m_pCurrentPicture = nullptr;
    QWidget* m_pControlPanel = nullptr;
    CThumbnail* m_pThumbnail = nullptr;
    TiXmlElement* m_pMapInfo = nullptr;
    TiXmlElement* m_pImgInfo = nullptr;
    QPoint m_pressPoint;
    bool m_bEditMode = false;
    CMapScene* m_pCurrentScene = nullptr;
    QPoint m_center;
    int m_nWndIndex = 0;
    int m_nLastOpenedKey = -1;
    CViewDialog* m_pVideoWnd = nullptr;
};
