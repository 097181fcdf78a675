#pragma once
// The e-map viewer: a tree of every map with its hot points beside a map view in view mode.
// The main window keeps one for its whole life, shows it on request or when an alarm with
// e-map linkage starts, and hands it alarm starts/ends and device offline notices (from its
// message pump thread: those two calls only emit a queued signal).

#include <QIcon>
#include <QList>

#include <memory>

#include "pages/emap/MapDocument.h"
#include "widgets/TitleDialog.h"

class CMapView;
class QDialog;
class QHBoxLayout;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;

// The form "CEMapDlg".
struct Ui_CEMapDlg
{
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QTreeWidget* m_structureTree = nullptr;
    QWidget* m_mapWidget = nullptr;
    QHBoxLayout* m_mapLayout = nullptr;
    void setupUi(QDialog* form);
};

class CEMapDlg : public CTitleDialog
{
    Q_OBJECT
public:
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kIdRole = Qt::UserRole + 2;
    static constexpr int kPosXRole = Qt::UserRole + 3;
    static constexpr int kPosYRole = Qt::UserRole + 4;

    explicit CEMapDlg(QWidget* parent = nullptr);
    ~CEMapDlg() override;

    // Any thread: only emit sig_emapAlarm.
    void PostEmapAlarm(quint32 lDevId, int nChannel, int nType, int Status);
    void PostDeviceOffline(quint32 lDevId);
    // The main window's device status handling passes the alarm input count too; the viewer
    // does not need it.
    void PostDeviceOffline(quint32 lDevId, int /*alarmChannels*/) { PostDeviceOffline(lDevId); }

    CMapView* MapView() const { return m_pMapView; }
    QTreeWidget* StructureTree() const;
    QToolButton* TreeToggle() const { return m_pTreeToggle; }
    CMapDocument* Document() const { return m_pDoc.get(); }

signals:
    void sig_emapAlarm(quint32 lDevId, int nChannel, int nType, int Status);

public slots:
    void onTreeItemClicked(QTreeWidgetItem* item);
    void onEmapAlarm(quint32 lDevId, int nChannel, int nType, int Status);
    void onUpdateMap();
    void mapItemClicked(void* point);
    void slot_DelDevice(int lDevID, int lOrgID);
    void slot_DelGroupOrg(int lOrgID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Load();
    void Build();
    void AddSceneItem(TiXmlElement* scene);
    int RemoveDeviceItems(const std::function<bool(int)>& gone);

    Ui_CEMapDlg ui;
    QDialog* m_pForm = nullptr;
    CMapView* m_pMapView = nullptr;
    QList<int> m_shownSceneIds;
    std::unique_ptr<CMapDocument> m_pDoc;
    TiXmlElement* m_pMapInfo = nullptr;
    QToolButton* m_pTreeToggle = nullptr;
    int m_nMapIcon = 0;
    int m_nCameraIcon = 0;
    QList<QIcon> m_icons;
};
