/*
 * Lets a user build e-maps from pictures: a picture opens as a map in an editable view, and hot
 * points are placed on it. Load() reads the map document, turns its IMG elements into list items
 * and creates the view. Items and view hold raw pointers into that document, so they must go
 * before it is replaced. Edits stay in memory and raise m_bChanged; Save() writes the document and
 * signals the viewer, while Recover() drops view and document and loads again. New pictures come
 * from a small dialog that copies the chosen file into the picture folder before the page adds it.
 */
#include "pages/emap/EMapEditPage.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "logic/LogicMsg.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/emap/EMapDlg.h"
#include "pages/emap/MapScene.h"
#include "pages/emap/MapView.h"
#include "pages/emap/ViewDialog.h"
#include "widgets/HintDialog.h"
#include "widgets/Information.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/MainWindowLink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextCodec>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keys are read one byte per character as Latin-1, so they must stay plain ASCII; a UTF-8 key with
// accented letters would be looked up garbled.
QString Tr(const char* key)
{
    return TranslateText(QLatin1String(key));
}

// Blocks in exec() until the box is closed, so a caller can simply return afterwards and leave its
// own dialog open for another try.
void ShowMessage(QWidget* parent, const QString& text)
{
    CInformation box(parent);
    box.SetText(text);
    box.exec();
}

// The caller still has to put the button in a layout and give it a text; the constructor sets the
// translated texts later.
QToolButton* BottomButton(QWidget* parent, const char* name)
{
    QToolButton* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(100, 24);
    return b;
}

}  // namespace

// ---- forms ----------------------------------------------------------------------------------

void Ui_CEMapEditPage::setupUi(QWidget* form)
{
    // Object names are set by hand throughout the form because Qt style sheets and findChild()
    // address widgets by them. Renaming one can silently detach a style rule, as the page loads
    // its sheet at run time.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("CEMapEditPage"));
    form->resize(757, 575);
    form->setWindowTitle(QStringLiteral("Form"));
    QFont font10;
    font10.setPointSize(10);
    form->setFont(font10);

    verticalLayout_2 = new QVBoxLayout(form);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(3);

    widget = new QWidget(centralWidget);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mapviewLayout = new QVBoxLayout(widget);
    mapviewLayout->setObjectName(QStringLiteral("mapviewLayout"));
    mapviewLayout->setSpacing(0);
    mapviewLayout->setContentsMargins(0, 0, 0, 0);
    title = new QWidget(widget);
    title->setObjectName(QStringLiteral("title"));
    title->setFixedHeight(30);
    horizontalLayout_4 = new QHBoxLayout(title);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(10);
    horizontalLayout_4->setContentsMargins(12, 0, 12, 0);
    label_3 = new QLabel(QStringLiteral("TextLabel"), title);
    label_3->setObjectName(QStringLiteral("label_3"));
    m_leMapName = new QLineEdit(title);
    m_leMapName->setObjectName(QStringLiteral("m_leMapName"));
    // The name is display only: OpenScene() fills it in after a map has been opened.
    m_leMapName->setEnabled(false);
    m_leMapName->setContextMenuPolicy(Qt::NoContextMenu);
    label_4 = new QLabel(title);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_4->addWidget(label_3);
    horizontalLayout_4->addWidget(m_leMapName);
    horizontalLayout_4->addWidget(label_4);
    mapviewLayout->addWidget(title);
    // The map area starts out in the vertical layout; the page constructor takes it out again and
    // puts it in horizontalLayout_2, to the right of the device tree.
    verticalLayout->addWidget(widget);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    verticalLayout->addLayout(horizontalLayout_2);

    mid = new QWidget(centralWidget);
    mid->setObjectName(QStringLiteral("mid"));
    mid->setMinimumHeight(30);
    horizontalLayout = new QHBoxLayout(mid);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    int l, t, r, b;
    // Reads the style's default margins so that left and right are kept while top and bottom
    // become 0, which keeps the row close to its 30 pixel minimum.
    horizontalLayout->getContentsMargins(&l, &t, &r, &b);
    horizontalLayout->setContentsMargins(l, 0, r, 0);
    label = new QLabel(QStringLiteral("TextLabel"), mid);
    label->setObjectName(QStringLiteral("label"));
    QFont bold;
    bold.setPointSize(10);
    bold.setBold(true);
    label->setFont(bold);
    label_2 = new QLabel(QStringLiteral("TextLabel"), mid);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont font9;
    font9.setPointSize(9);
    font9.setBold(false);
    label_2->setFont(font9);
    newMapSource = new QToolButton(mid);
    newMapSource->setObjectName(QStringLiteral("newMapSource"));
    newMapSource->setFixedSize(86, 23);
    horizontalLayout->addWidget(label);
    horizontalLayout->addWidget(label_2);
    horizontalLayout->addWidget(newMapSource);
    verticalLayout->addWidget(mid);

    widget_2 = new QWidget(centralWidget);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setFixedHeight(140);
    horizontalLayout_5 = new QHBoxLayout(widget_2);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(0);
    horizontalLayout_5->setContentsMargins(0, 0, 0, 0);
    mapSourceList = new CListWidgetWithDrag(widget_2);
    mapSourceList->setObjectName(QStringLiteral("mapSourceList"));
    mapSourceList->setFixedHeight(140);
    mapSourceList->setDragEnabled(false);
    // Matches the 130 x 90 pixmap that MakeItem() scales to. If the two differ, icons get scaled
    // again or leave gaps.
    mapSourceList->setIconSize(QSize(130, 90));
    mapSourceList->setMovement(QListView::Static);
    mapSourceList->setWrapping(false);
    mapSourceList->setResizeMode(QListView::Adjust);
    mapSourceList->setSpacing(12);
    // Icon mode brings its own defaults for wrapping, movement and spacing, but QListView applies
    // them only to properties not set explicitly. The calls above therefore survive, and the list
    // stays one unwrapped row of fixed items.
    mapSourceList->setViewMode(QListView::IconMode);
    // Placeholder rows of the plain item type. Load() clears them before the list's signals are
    // connected, which matters because the slots cast items to CMyListWidgetItem.
    for (int i = 0; i < 7; ++i)
        mapSourceList->addItem(QStringLiteral("New Item"));
    horizontalLayout_5->addWidget(mapSourceList);
    verticalLayout->addWidget(widget_2);

    bottom = new QWidget(centralWidget);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setMinimumHeight(35);
    horizontalLayout_3 = new QHBoxLayout(bottom);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setContentsMargins(9, 0, 9, 0);
    // The expanding spacer takes the free width, so the buttons stay at the right edge.
    horizontalLayout_3->addItem(new QSpacerItem(396, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    saveBtn = BottomButton(bottom, "saveBtn");
    clearBtn = BottomButton(bottom, "clearBtn");
    backBtn = BottomButton(bottom, "backBtn");
    cancelBtn = BottomButton(bottom, "cancelBtn");
    horizontalLayout_3->addWidget(saveBtn);
    horizontalLayout_3->addWidget(clearBtn);
    horizontalLayout_3->addWidget(backBtn);
    horizontalLayout_3->addWidget(cancelBtn);
    verticalLayout->addWidget(bottom);
    verticalLayout_2->addWidget(centralWidget);
}

// Four grid columns: label, two columns shared by the text fields, and one for the browse button.
// In the last row the expanding spacer sits in column 1, which pushes OK and Cancel into columns 2
// and 3 at the right.
void Ui_CEditMapSources::setupUi(QDialog* form)
{
    form->resize(399, 237);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout = new QGridLayout(centralWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    label = new QLabel(centralWidget);
    label->setObjectName(QStringLiteral("label"));
    filepath = new QLineEdit(centralWidget);
    filepath->setObjectName(QStringLiteral("filepath"));
    filepath->setMinimumHeight(23);
    filepath->setContextMenuPolicy(Qt::NoContextMenu);
    browse = new QPushButton(centralWidget);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setMinimumSize(75, 23);
    label_2 = new QLabel(centralWidget);
    label_2->setObjectName(QStringLiteral("label_2"));
    mapName = new QLineEdit(centralWidget);
    mapName->setObjectName(QStringLiteral("mapName"));
    mapName->setMinimumHeight(23);
    mapName->setContextMenuPolicy(Qt::NoContextMenu);
    label_3 = new QLabel(centralWidget);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description = new QPlainTextEdit(centralWidget);
    description->setObjectName(QStringLiteral("description"));
    description->setContextMenuPolicy(Qt::NoContextMenu);
    btnOk = new QPushButton(centralWidget);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setMinimumSize(75, 23);
    cancel = new QPushButton(centralWidget);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setMinimumSize(75, 23);
    gridLayout->addWidget(label, 0, 0);
    gridLayout->addWidget(filepath, 0, 1, 1, 2);
    gridLayout->addWidget(browse, 0, 3);
    gridLayout->addWidget(label_2, 1, 0);
    gridLayout->addWidget(mapName, 1, 1, 1, 2);
    gridLayout->addWidget(label_3, 2, 0);
    gridLayout->addWidget(description, 2, 1, 1, 3);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 3, 1);
    gridLayout->addWidget(btnOk, 3, 2);
    gridLayout->addWidget(cancel, 3, 3);
    verticalLayout->addWidget(centralWidget);
}

// ---- CEditMapSources ------------------------------------------------------------------------

CEditMapSources::CEditMapSources(QWidget* parent) : CTitleDialog(parent, true)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // Created without a parent; adding it to the content layout below hands it to the widget that
    // owns that layout, so it is not deleted here.
    m_pForm = new QDialog(nullptr);
    ui.setupUi(m_pForm);
    m_contentLayout->addWidget(m_pForm);
    SetTitle(Tr("Emap.Add Picture"));
    // A user cannot type a path; it is filled through the browse button.
    ui.filepath->setEnabled(false);
    ui.label->setText(Tr("Emap.Picture Path:"));
    ui.browse->setText(Tr("Emap.Browse"));
    ui.label_2->setText(Tr("Emap.Picture Name:"));
    ui.label_3->setText(Tr("Emap.Picture Discribe:"));
    ui.btnOk->setText(Tr("Emap.OK"));
    ui.cancel->setText(Tr("Emap.Cancel"));
    connect(ui.browse, &QPushButton::clicked, this, &CEditMapSources::on_browse_clicked);
    connect(ui.btnOk, &QPushButton::clicked, this, &CEditMapSources::on_ok_clicked);
    connect(ui.cancel, &QPushButton::clicked, this, &CEditMapSources::on_cancel_clicked);
    // Default target for the copy made on OK. SetTargetFolder() can replace it any time before
    // that.
    m_strFolder = CMapDocument::PictureFolder();
}

CEditMapSources::~CEditMapSources() = default;

void CEditMapSources::on_browse_clicked()
{
    // The filter text goes through QObject's tr(), not the Tr() helper used for the other texts,
    // so it does not come from the same lookup. A cancelled file dialog returns an empty string,
    // which on_ok_clicked() turns away.
    const QString file = QFileDialog::getOpenFileName(this, Tr("Browse"), QDir::currentPath(),
                                                      tr("Images (*.png *.xpm *.jpg *.bmp)"));
    ui.filepath->setText(file);
}

// The public result members are filled before they are checked, so after a refused attempt they
// hold unchecked input. Callers should read them only once exec() has returned Accepted. Each
// failed check returns without closing the dialog, so the user can correct the entry.
void CEditMapSources::on_ok_clicked()
{
    path = ui.filepath->text();
    name = ui.mapName->text();
    description = ui.description->toPlainText();
    if (path.isEmpty()) {
        ShowMessage(this, Tr("Emap.The path of picture is empty!"));
        return;
    }
    if (name.isEmpty()) {
        ShowMessage(this, Tr("Emap.The name of picture is empty!"));
        return;
    }
    QString error;
    // An empty target folder skips the copy and counts as a failure like any other; error then
    // stays empty and the warning carries no detail.
    const QString stored = m_strFolder.isEmpty() ? QString() : CMapDocument::CopyPictureIn(path, m_strFolder, &error);
    if (stored.isEmpty()) {
        qWarning("emap: %s", qUtf8Printable(error));
        ShowMessage(this, Tr("Emap.The picture could not be copied!"));
        return;
    }
    // From here path no longer holds what the user picked but the value CopyPictureIn() returned
    // for the copy; the page passes it on to AddPicture().
    path = stored;
    accept();
}

void CEditMapSources::on_cancel_clicked()
{
    reject();
}

// ---- CEMapEditPage --------------------------------------------------------------------------

CEMapEditPage::CEMapEditPage(QWidget* parent) : QWidget(parent)
{
    m_nCounter = CMapDocument::kFirstPictureCounter;
    ui.setupUi(this);
    ui.cancelBtn->hide();

    m_deviceTreeWidget = new CLoginDeviceTree(ui.centralWidget, 1);
    m_deviceTreeWidget->setObjectName(QStringLiteral("m_deviceTreeWidget"));
    m_deviceTreeWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Equal minimum and maximum widths pin the tree at 230 pixels. 16777215 is Qt's largest widget
    // size, so the height is left unlimited.
    m_deviceTreeWidget->setMinimumSize(230, 0);
    m_deviceTreeWidget->setMaximumSize(230, 16777215);
    ui.horizontalLayout_2->addWidget(m_deviceTreeWidget);
    // Moves the map area beside the tree. The tree was added first, so it ends up on the left.
    ui.verticalLayout->removeWidget(ui.widget);
    ui.horizontalLayout_2->addWidget(ui.widget);

    m_pMapView = nullptr;
    // Needs the form in place, since it fills mapSourceList and adds the view to mapviewLayout,
    // and a null m_pMapView, since that is what makes it create the view.
    Load();
    connect(ui.mapSourceList, &CListWidgetWithDrag::itemRclicked, this, &CEMapEditPage::listItemRclicked);
    // The on_..._clicked names follow Qt's auto-connect pattern, but setupUi() does not call
    // connectSlotsByName(), so these explicit connections are what makes the slots run. Adding
    // that call as well would run them twice per click.
    connect(ui.newMapSource, &QToolButton::clicked, this, &CEMapEditPage::on_newMapSource_clicked);
    connect(ui.saveBtn, &QToolButton::clicked, this, &CEMapEditPage::on_saveBtn_clicked);
    connect(ui.clearBtn, &QToolButton::clicked, this, &CEMapEditPage::on_clearBtn_clicked);
    connect(ui.backBtn, &QToolButton::clicked, this, &CEMapEditPage::on_backBtn_clicked);
    connect(ui.cancelBtn, &QToolButton::clicked, this, &CEMapEditPage::on_cancelBtn_clicked);
    connect(ui.mapSourceList, &QListWidget::itemActivated, this, &CEMapEditPage::on_mapSourceList_itemActivated);

    ui.label_3->setText(Tr("Emap.Name"));
    ui.label->setText(Tr("Emap.Preview"));
    ui.label_2->setText(QStringLiteral("(%1)").arg(Tr("Emap.Please drag the picture to emap for adding hot point")));
    ui.newMapSource->setText(Tr("Emap.Add picture"));
    ui.saveBtn->setText(Tr("Emap.Save"));
    ui.clearBtn->setText(Tr("Emap.Clear"));
    ui.backBtn->setText(Tr("Emap.Recover"));
    ui.cancelBtn->setText(Tr("Emap.Cancel"));
    m_bCtrl = false;
    m_bChanged = false;

    const CClientSettings& s = CAppContext::GetInstance()->GetClientSettings();
    QFile qss(s.m_strQssPath + QStringLiteral("/e-mapsheet.qss"));
    // If the sheet cannot be opened the page gets an empty one and falls back to inherited
    // styling; no error is raised.
    setStyleSheet(qss.open(QIODevice::ReadOnly)
                      ? CTitleDialog::ExpandSkinFolder(QString::fromUtf8(qss.readAll()), s.m_strSkinPath)
                      : QString());

    LinkMainWindow();
}

// The page may be made before the main window and its viewer exist: linked again whenever it is
// shown or saves, once per window.
void CEMapEditPage::LinkMainWindow()
{
    // Both the window and its viewer may still be null, in which case nothing is linked until the
    // next call. Qt::UniqueConnection works with member function slots but not with lambdas, so
    // keep a named slot here: with repeated calls, a lambda would be run several times per save.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        if (CEMapDlg* dlg = w->EMapDlg())
            connect(this, &CEMapEditPage::sig_updateMap, dlg, &CEMapDlg::onUpdateMap, Qt::UniqueConnection);
    // The source is known only as a QObject, hence the string-based connect. A changed signature
    // on either side still compiles and shows up only as a run-time warning.
    if (QObject* source = MainWindowSignalSource())
        connect(source, SIGNAL(sig_DelDevice(int,int)), this, SLOT(slot_delDevice(int,int)), Qt::UniqueConnection);
}

// Members are destroyed before the QWidget base deletes its children. Without the explicit delete,
// m_pDoc would be gone while the view, a child of this page, was still alive.
CEMapEditPage::~CEMapEditPage()
{
    // The view's scenes point into the document: the view goes first.
    delete m_pMapView;
    m_pMapView = nullptr;
}

// Replaces the document and everything read from it. An existing view is left as it is and would
// keep pointers into the old document, so a reload must delete the view first, as Recover() does.
void CEMapEditPage::Load()
{
    // Cleared before the document is replaced, because the items carry pointers to its IMG
    // elements.
    ui.mapSourceList->clear();
    m_pDoc.reset(new CMapDocument);
    const CMapDocument::LoadResult result = m_pDoc->Load();
    if (result == CMapDocument::LoadResult::SetAside || result == CMapDocument::LoadResult::Unreadable) {
        // Reported without blocking the page: the old file is kept (aside or in place).
        CInformation* box = new CInformation(this);
        // No pointer to the box is kept, so it has to delete itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("emapBrokenFileBox"));
        box->SetText(Tr(result == CMapDocument::LoadResult::SetAside ? "Emap.The map file could not be read and was kept aside!"
                                                                    : "Emap.The map file could not be read and is not saved!"));
        // Shown from the event loop, after the current call has finished. The box is also the
        // timer's context object, so nothing is shown if it is destroyed before then.
        QTimer::singleShot(0, box, &QWidget::show);
    }
    m_pImgInfo = m_pDoc->ImgInfo();
    // A missing image section gives an empty list. An entry whose picture cannot be loaded gets no
    // list item, but its element stays in the document.
    for (TiXmlElement* img = m_pImgInfo ? m_pImgInfo->FirstChildElement("IMG") : nullptr; img;
         img = img->NextSiblingElement("IMG"))
        if (CMyListWidgetItem* item = MakeItem(img))
            ui.mapSourceList->addItem(item);
    m_pGlobalId = m_pDoc->GlobalId();
    m_nCounter = m_pDoc->Counter(m_nCounter);
    m_pMapInfo = m_pDoc->MapInfo();
    // True on first use and after Recover() has deleted the view. The new view gets its document
    // pointers before anything can be shown in it.
    if (m_pMapView == nullptr) {
        m_pMapView = new CMapView(true, this);
        m_pMapView->SetMapData(m_pMapInfo, m_pImgInfo);
        ui.mapviewLayout->addWidget(m_pMapView);
        m_pMapView->SetWndIndex(0);
        // itemClicked is overloaded, so the void* form has to be named.
        connect(m_pMapView, QOverload<void*>::of(&CMapView::itemClicked), this, &CEMapEditPage::mapItemClicked);
        connect(m_pMapView, &CMapView::mapChanged, this, &CEMapEditPage::onMapChanged);
    }
}

// Returns null when the element has no usable path or the picture does not load. The item is not
// yet in a list, so the caller must add it. It only borrows the element, which belongs to the
// document.
CMyListWidgetItem* CEMapEditPage::MakeItem(TiXmlElement* img)
{
    const QString path = CMapDocument::PicturePath(CMapDocument::Text(img, "image"));
    QPixmap pix;
    if (path.isEmpty() || !pix.load(path))
        return nullptr;
    // The thumbnail is stretched to 130 x 90 whatever the picture's proportions. The 110 pixel
    // size hint below leaves 20 pixels for the name.
    CMyListWidgetItem* item = new CMyListWidgetItem(
        QIcon(pix.scaled(130, 90, Qt::IgnoreAspectRatio, Qt::FastTransformation)), CMapDocument::Text(img, "name"));
    item->m_pElement = img;
    item->setToolTip(CMapDocument::Text(img, "desc"));
    item->setSizeHint(QSize(130, 110));
    return item;
}

void CEMapEditPage::on_newMapSource_clicked()
{
    QString file, name, desc;
    // An installed asker takes the place of the dialog entirely, including its copy step and its
    // checks for empty fields.
    if (m_asker) {
        if (!m_asker(&file, &name, &desc))
            return;
    } else {
        CEditMapSources dlg(nullptr);
        if (dlg.exec() != QDialog::Accepted)
            return;
        file = dlg.path;
        name = dlg.name;
        desc = dlg.description;
    }
    TiXmlElement* img = m_pDoc->AddPicture(m_nCounter, name, file, desc);
    if (img == nullptr)
        return;
    if (CMyListWidgetItem* item = MakeItem(img)) {
        ui.mapSourceList->addItem(item);
        m_bChanged = true;
    }
}

bool CEMapEditPage::Save()
{
    if (!m_pDoc)
        return false;
    QString error;
    const bool ok = m_pDoc->Save(&error);
    if (ok) {
        // Linked before the signal is sent, so a viewer created since the page was last shown also
        // hears about this save. The signal follows the write because the viewer is meant to pick
        // up the saved state.
        LinkMainWindow();
        emit sig_updateMap();
        CHintDialog* hint = new CHintDialog(nullptr);
        hint->AddHint(Tr("Emap.save emap sucessfully!"), 0);
        hint->ShowHint();
        m_bChanged = false;
    } else {
        qWarning("emap: %s", qUtf8Printable(error));
        ShowMessage(this, Tr("Emap.Save emap failed!"));
    }
    Inner_Msg_t log = Inner_Msg_t::Make(5, 2);
    log.SetWord(20, 10);
    log.SetWord(44, static_cast<int32_t>(QDateTime::currentSecsSinceEpoch()));
    // The UTF-8 buffer is a temporary that lives until the end of this statement, so its pointer
    // must not be stored for later use.
    log.SetText(64, Tr("Emap.Edit emap configure!").toUtf8().constData());
    // Posted first and woken second, so the entry is already waiting when the pump runs. Without a
    // main window it is posted with no wake-up.
    CAppContext::GetInstance()->PostMailboxMsg(log);
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->WakeLogicMsgPump();
    return ok;
}

void CEMapEditPage::on_saveBtn_clicked()
{
    Save();
}

void CEMapEditPage::on_clearBtn_clicked()
{
    if (m_pMapView == nullptr || m_pMapView->CurrentScene() == nullptr)
        return;
    m_pMapView->CurrentScene()->removeAll();
    // Set directly, so the page counts as changed whether or not removeAll() leads to a mapChanged
    // signal.
    m_bChanged = true;
}

// Discards unsaved edits by reading the map file again. The scene id is noted first because it is
// lost with the view: with scene 5 open, id becomes 5, view and document are rebuilt, and
// ShowScene(5) brings the same map back. The view goes before Load(), both because its scenes
// point into the old document and because Load() creates a view only when there is none.
void CEMapEditPage::Recover()
{
    const int id = m_pMapView ? m_pMapView->CurrentSceneId() : 0;
    delete m_pMapView;  // its video, when playing, is stopped first
    m_pMapView = nullptr;
    Load();
    m_pMapView->ShowScene(id);
    m_bChanged = false;
}

void CEMapEditPage::on_backBtn_clicked()
{
    if (m_pMapView == nullptr || m_pMapView->CurrentScene() == nullptr)
        return;
    Recover();
}

void CEMapEditPage::on_cancelBtn_clicked() {}

void CEMapEditPage::on_mapSourceList_itemActivated(QListWidgetItem* item)
{
    if (item == nullptr)
        return;
    // The cast holds because Load() and on_newMapSource_clicked() add only CMyListWidgetItem
    // objects. A plain QListWidgetItem in this list would make it invalid.
    switchMapScene(static_cast<CMyListWidgetItem*>(item)->m_pElement);
}

void CEMapEditPage::switchMapScene(TiXmlElement* pMapSource)
{
    if (pMapSource == nullptr || !CMapDocument::HasAttr(pMapSource, "id"))
        return;
    OpenScene(CMapDocument::Int(pMapSource, "id"), CMapDocument::Text(pMapSource, "name"), false);
}

// Asks the view to switch using a fresh SCENE element that carries just the id. If the view
// refuses, the element is freed here; if it accepts, the element is left with the view and must
// not be deleted. The name field changes only on success, so it keeps naming the map still on
// screen. For an empty name, emptyNameKeyCapital picks between two translation keys that differ
// only in their first letter: false from the picture list, true from a hot point.
void CEMapEditPage::OpenScene(int id, const QString& name, bool emptyNameKeyCapital)
{
    TiXmlElement* scene = m_pDoc->Doc().NewElement("SCENE");
    scene->SetAttribute("id", id);
    if (!m_pMapView->switchMapScene(scene)) {
        m_pDoc->Doc().DeleteNode(scene);
        return;
    }
    ui.m_leMapName->setText(!name.isEmpty() ? name
                                            : Tr(emptyNameKeyCapital ? "Emap.Get map's name failed!"
                                                                     : "Emap.get map's name failed!"));
}

// Follows a picture hot point to the map it stands for, but only while Ctrl is held, so plain
// clicks stay free for editing. Other kinds of hot point, and elements without an id, are ignored.
void CEMapEditPage::mapItemClicked(void* point)
{
    if (!m_bCtrl || point == nullptr)
        return;
    // A void* carries no type, so the sender must have passed exactly a CMapLabelItem*. A pointer
    // to one of its base classes could have a different address and would be misread here.
    CMapLabelItem* item = static_cast<CMapLabelItem*>(point);
    TiXmlElement* e = item->Element();
    if (e == nullptr || QByteArray(e->Name()) != "IIMG" || !CMapDocument::HasAttr(e, "id"))
        return;
    const int id = CMapDocument::Int(e, "id");
    // The hot point stores the picture's id, not a pointer, so the picture may have been removed
    // since. In that case the user is offered removal of the dead hot point instead.
    if (TiXmlElement* img = m_pMapView->FindImageElement(id)) {
        OpenScene(id, CMapDocument::Text(img, "name"), true);
        return;
    }
    CInformation box(this);
    box.SetText(Tr("Tip.Map source error!"));
    box.ShowCancel();
    // The scene is looked up again after the box, since its event loop may have let the view
    // change in the meantime.
    if (box.exec() == 1 && m_pMapView->CurrentScene() != nullptr)
        m_pMapView->CurrentScene()->removeItem(static_cast<QGraphicsItem*>(item));
}

// The clicked item serves only as a check that there is one. The menu action carries no item, so
// removeMapSource() works on the list's current item.
void CEMapEditPage::listItemRclicked(CMyListWidgetItem* item)
{
    if (item == nullptr)
        return;
    QMenu menu(ui.mapSourceList);
    menu.setObjectName(QStringLiteral("emapPictureMenu"));
    QAction* remove = menu.addAction(Tr("Emap.remove it"));
    // removeMapSource is overloaded; the empty QOverload picks the version without arguments.
    connect(remove, &QAction::triggered, this, QOverload<>::of(&CEMapEditPage::removeMapSource));
    menu.exec(QCursor::pos());
}

// Order matters: the id is read and the matching scene dropped while the element still exists,
// then the element leaves the document, and the list item that pointed to it goes last.
void CEMapEditPage::removeMapSource()
{
    CMyListWidgetItem* item = static_cast<CMyListWidgetItem*>(ui.mapSourceList->currentItem());
    if (item == nullptr)
        return;
    TiXmlElement* img = item->m_pElement;
    if (img != nullptr && CMapDocument::HasAttr(img, "id"))
        m_pMapView->RemoveScene(CMapDocument::Int(img, "id"));
    if (img != nullptr)
        CMapDocument::RemoveElement(img);
    // Deleting a QListWidgetItem also takes it out of its list, so no separate takeItem() is
    // needed.
    delete item;
}

void CEMapEditPage::removeMapSource(CMyListWidgetItem*) {}

void CEMapEditPage::onMapChanged()
{
    m_bChanged = true;
}

// The ids are not used: whichever device was deleted, the open scene is refreshed as a whole.
void CEMapEditPage::slot_delDevice(int, int)
{
    if (m_pMapView != nullptr)
        m_pMapView->RefreshCurrentScene();
}

// Asks nothing when there are no unsaved edits. Confirming saves; any other answer takes the same
// path as the recover button and reloads the map file.
void CEMapEditPage::onShowWaringMesaage()
{
    if (!m_bChanged)
        return;
    CInformation box(this);
    box.SetText(Tr("Emap.The map setting has changed,do you want to save now?"));
    box.ShowCancel();
    if (box.exec() == 1)
        Save();
    else
        on_backBtn_clicked();
    m_bChanged = false;
}

void CEMapEditPage::keyPressEvent(QKeyEvent* event)
{
    // Remembered here because itemClicked passes on only the item, not the keyboard state;
    // mapItemClicked() reads the flag. Only key events that reach this page count.
    if (event->key() == Qt::Key_Control)
        m_bCtrl = true;
    QWidget::keyPressEvent(event);
}

void CEMapEditPage::keyReleaseEvent(QKeyEvent* event)
{
    m_bCtrl = false;
    QWidget::keyReleaseEvent(event);
}

void CEMapEditPage::showEvent(QShowEvent* event)
{
    LinkMainWindow();
    QWidget::showEvent(event);
}
