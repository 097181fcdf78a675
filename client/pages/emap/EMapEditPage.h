#pragma once
// The e-map edit page: logged-in devices on the left, a map view in edit mode with the map's
// name above it, the picture list below. Pictures are added through CEditMapSources, opened
// as maps, device channels and pictures are dropped on the map as hot points, and the page's
// own copy of map.info is saved on request (after which the viewer reloads).

#include <QListWidgetItem>
#include <QWidget>

#include <functional>
#include <memory>

#include "pages/emap/MapDocument.h"
#include "widgets/TitleDialog.h"

class CListWidgetWithDrag;
class CLoginDeviceTree;
class CMapView;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGridLayout;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

class CMyListWidgetItem : public QListWidgetItem
{
public:
    CMyListWidgetItem(const QIcon& icon, const QString& text, QListWidget* list = nullptr)
        : QListWidgetItem(icon, text, list)
    {
    }
    TiXmlElement* m_pElement = nullptr;
};

// The form "CEMapEditPage".
struct Ui_CEMapEditPage
{
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* mapviewLayout = nullptr;
    QWidget* title = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* m_leMapName = nullptr;
    QLabel* label_4 = nullptr;
    QWidget* mid = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QToolButton* newMapSource = nullptr;
    QWidget* widget_2 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    CListWidgetWithDrag* mapSourceList = nullptr;
    QWidget* bottom = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QToolButton* saveBtn = nullptr;
    QToolButton* clearBtn = nullptr;
    QToolButton* backBtn = nullptr;
    QToolButton* cancelBtn = nullptr;
    void setupUi(QWidget* form);
};

// The form "CEditMapSources".
struct Ui_CEditMapSources
{
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QLineEdit* filepath = nullptr;
    QPushButton* browse = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* mapName = nullptr;
    QLabel* label_3 = nullptr;
    QPlainTextEdit* description = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* cancel = nullptr;
    void setupUi(QDialog* form);
};

class CEditMapSources : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CEditMapSources(QWidget* parent = nullptr);
    ~CEditMapSources() override;

    QString path;
    QString name;
    QString description;
    Ui_CEditMapSources ui;

    // Where the picture is copied (the map folder unless a test says otherwise).
    void SetTargetFolder(const QString& folder) { m_strFolder = folder; }

public slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_browse_clicked();

private:
    QDialog* m_pForm = nullptr;
    QString m_strFolder;
};

class CEMapEditPage : public QWidget
{
    Q_OBJECT
public:
    explicit CEMapEditPage(QWidget* parent = nullptr);
    ~CEMapEditPage() override;

    // Runs the add-picture dialog (replaceable for tools and tests): true with the dialog's
    // results when it was accepted.
    using PictureAsker = std::function<bool(QString* file, QString* name, QString* desc)>;
    void SetPictureAsker(PictureAsker asker) { m_asker = std::move(asker); }

    CMapView* MapView() const { return m_pMapView; }
    CMapDocument* Document() const { return m_pDoc.get(); }
    CListWidgetWithDrag* PictureList() const { return ui.mapSourceList; }
    CLoginDeviceTree* DeviceTree() const { return m_deviceTreeWidget; }
    QLineEdit* MapNameEdit() const { return ui.m_leMapName; }
    const Ui_CEMapEditPage& Form() const { return ui; }
    bool IsChanged() const { return m_bChanged; }
    bool IsCtrlHeld() const { return m_bCtrl; }
    int Counter() const { return m_nCounter; }

signals:
    void sig_updateMap();

public slots:
    void onShowWaringMesaage();
    void slot_delDevice(int, int);
    void on_newMapSource_clicked();
    void on_saveBtn_clicked();
    void on_clearBtn_clicked();
    void on_backBtn_clicked();
    void on_cancelBtn_clicked();
    void on_mapSourceList_itemActivated(QListWidgetItem* item);
    void mapItemClicked(void* point);
    void switchMapScene(TiXmlElement* pMapSource);
    void listItemRclicked(CMyListWidgetItem* item);
    void removeMapSource();
    void removeMapSource(CMyListWidgetItem* pItem);
    void onMapChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Load();
    void LinkMainWindow();
    CMyListWidgetItem* MakeItem(TiXmlElement* img);
    bool Save();
    void Recover();
    void OpenScene(int id, const QString& name, bool emptyNameKeyCapital);

    Ui_CEMapEditPage ui;
    CLoginDeviceTree* m_deviceTreeWidget = nullptr;
    CMapView* m_pMapView = nullptr;
    std::unique_ptr<CMapDocument> m_pDoc;
    TiXmlElement* m_pImgInfo = nullptr;
    TiXmlElement* m_pGlobalId = nullptr;
    TiXmlElement* m_pMapInfo = nullptr;
    bool m_bCtrl = false;
    int m_nCounter = CMapDocument::kFirstPictureCounter;
    bool m_bChanged = false;
    PictureAsker m_asker;
};
