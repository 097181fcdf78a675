/*
 * Implements three line edits, two of which have a button laid over their right end. The path
 * field answers a click with a file dialog, a folder dialog or the desktop's folder view,
 * depending on browseMode and binFileFilter; the dialogs sit behind replaceable functions shared
 * by the whole process. The search field hides the tree's items and then reveals matches with
 * their ancestors and descendants: by substring on each text change, by exact text on the button.
 * The password field announces focus before handling it.
 */
#include "widgets/LineEdits.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/SaveProposal.h"
#include "widgets/Information.h"
#include "widgets/WidgetSkin.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

namespace {

QString DefaultOpenFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString DefaultFolder(QWidget* parent, const QString& caption, const QString& start, const QString&)
{
    return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
}

// Returns the static by reference, so the setter below changes the dialog for all fields at once;
// an empty function passed there brings the default back.
CFileLineEdit::FileDialogFunc& OpenFileDialog()
{
    static CFileLineEdit::FileDialogFunc func = DefaultOpenFile;
    return func;
}

CFileLineEdit::FileDialogFunc& FolderDialog()
{
    static CFileLineEdit::FileDialogFunc func = DefaultFolder;
    return func;
}

} // namespace

// ---- CFileLineEdit ----

CFileLineEdit::CFileLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // A child of the parent, not of the edit, and made after it, so it is stacked above the edit.
    // Pass the real parent here: a parent given to the edit later does not take the button along.
    browseButton = new QPushButton(parent);
    browseButton->setStyleSheet(QStringLiteral("border-image: url(") + WidgetResourceFolder()
                                + QStringLiteral("/Dialog/file.png);border: 0px solid;padding:0px"));
    // No focus by click or Tab, so the path comes from the button and not from typing.
    setFocusPolicy(Qt::NoFocus);
    connect(browseButton, &QPushButton::clicked, this, &CFileLineEdit::button_click);
}

CFileLineEdit::~CFileLineEdit()
{
    // The QPointer is null if the parent has already deleted the button; a button that still has a
    // parent is left to it.
    if (browseButton && !browseButton->parent())
        delete browseButton;
}

void CFileLineEdit::SetOpenFileDialog(FileDialogFunc func)
{
    OpenFileDialog() = func ? std::move(func) : FileDialogFunc(DefaultOpenFile);
}

void CFileLineEdit::SetFolderDialog(FileDialogFunc func)
{
    FolderDialog() = func ? std::move(func) : FileDialogFunc(DefaultFolder);
}

void CFileLineEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    // In the parent's coordinates, as the button is a sibling. An edit at (10, 5) of 200 by 24
    // puts a 23 by 22 button at (186, 6), and the margin of 23 keeps the text from running under
    // it.
    browseButton->setGeometry(x() + width() - height(), y() + 1, height() - 1, height() - 2);
    setTextMargins(0, 0, browseButton->width(), 0);
}

void CFileLineEdit::PickFile(const QString& caption, const QString& filter)
{
    const QString path = OpenFileDialog()(this, caption, text(), filter);
    if (path.isEmpty())
        return;
    // Opened only to prove that the file can be read; if it cannot, the old text stays, as it does
    // on cancel.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return;
    const QFileInfo info(probe);
    setText(info.absolutePath() + QLatin1Char('/') + info.fileName());
    probe.close();
}

void CFileLineEdit::OpenStorageFolder(const QString& folder)
{
    // The desktop services may report success for a folder that is not there; check first so
    // the operator learns about it.
    bool opened = false;
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        opened = QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::cleanPath(folder)));
    // One message covers three cases: no path set, no such folder, and a desktop that could not
    // open it.
    if (!opened) {
        CInformation box;
        box.SetText(TranslateText(QStringLiteral("MyCtrl.The directory does not exist!")));
        box.exec();
    }
}

void CFileLineEdit::button_click()
{
    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    // Modes 1 and 2 fill the field; 3 to 6 open a configured folder and leave the text alone.
    // binFileFilter counts only for other modes, and without it a folder is chosen.
    switch (browseMode) {
    case 1:
        PickFile(QStringLiteral("Select a wav file"), QStringLiteral("Wav File(*.wav)"));
        return;
    case 2:
        PickFile(QStringLiteral("Select a xml file"), QStringLiteral("Xml File(*.xml)"));
        return;
    case 3:
        OpenStorageFolder(s.m_strPicturePath);
        return;
    case 4:
        OpenStorageFolder(s.m_strHandleRecordPath);
        return;
    case 5:
        OpenStorageFolder(s.m_strRemoteRecordPath);
        return;
    case 6:
        OpenStorageFolder(s.m_strBackupRecordPath);
        return;
    default:
        break;
    }
    if (binFileFilter) {
        PickFile(QString(), QStringLiteral("*.bin;;*.*"));
        return;
    }
    // The chooser starts where the files go now, or in the user's data; never in the program's
    // folder, where recordings and pictures would mix with the program's own files.
    const QString now = text();
    const QString start = !now.isEmpty() && QFileInfo(now).isDir() && !IsInsideProgramFolder(now) ? now : UserDataFolder();
    QString folder = FolderDialog()(this, text(), start, QString());
    if (!folder.isEmpty()) {
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        setText(folder);
    }
}

// ---- CSearchEdit ----

CSearchEdit::CSearchEdit(QWidget* parent)
    : QLineEdit(parent)
{
    searchButton = new QPushButton(parent);
    QString sheet = QStringLiteral(
        "QPushButton{border-width: 0;border-image: url(.*?/User/Search.png) 0 54 0 0;}"
        "QPushButton:hover{border-image: url(.*?/User/Search.png) 0 36 0 18;background-color: transparent;}"
        "QPushButton:pressed{border-image: url(.*?/User/Search.png) 0 18 0 36;background-color: transparent;}"
        "QPushButton:disabled{border-image: url(.*?/User/Search.png) 0 0 0 54;background-color: transparent;}");
    sheet.replace(QStringLiteral(".*?"), WidgetResourceFolder());
    searchButton->setStyleSheet(sheet);
    setStyleSheet(QStringLiteral("border-radius:11px;padding-left:10px;"));
    setPlaceholderText(TranslateText(QStringLiteral("MyCtrl.Input Search Criteria")));
    connect(searchButton, &QPushButton::clicked, this, &CSearchEdit::button_click);
    connect(this, &QLineEdit::textChanged, this, &CSearchEdit::slo_lineSearchChange);
}

CSearchEdit::~CSearchEdit()
{
    if (searchButton && !searchButton->parent())
        delete searchButton;
}

void CSearchEdit::SetTree(QTreeWidget* tree)
{
    // Not owned: the tree must outlive this field or be replaced here by null, which both slots
    // accept. Text already typed filters a new tree only at the next change.
    searchTree = tree;
}

void CSearchEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    searchButton->setGeometry(x() + width() - height(), y() + 2, 18, 18);
    setTextMargins(0, 0, searchButton->width(), 0);
}

void CSearchEdit::ShowAncestors(QTreeWidgetItem* item)
{
    for (QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent()) {
        p->setHidden(false);
        if (!p->isExpanded())
            p->setExpanded(true);
    }
}

void CSearchEdit::ShowDescendants(QTreeWidgetItem* item)
{
    if (!item)
        return;
    for (int i = item->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = item->child(i);
        child->setHidden(false);
        if (!child->isExpanded())
            child->setExpanded(true);
        ShowDescendants(child);
    }
}

// If A holds B and D, and B holds C, a match on B shows A above it and C below it, while D stays
// hidden. The item must not be null.
void CSearchEdit::Reveal(QTreeWidgetItem* item)
{
    if (item->parent() && !item->parent()->isExpanded())
        item->parent()->setExpanded(true);
    item->setHidden(false);
    ShowAncestors(item);
    ShowDescendants(item);
}

void CSearchEdit::RevealMatches(const std::function<bool(const QString&)>& matches)
{
    // Items come parents first. Below an item already revealed with its whole subtree, a
    // further match changes nothing that stays after the final expand-all, so it is skipped:
    // an empty filter would otherwise walk every subtree once per item above it.
    QTreeWidgetItem* revealed = nullptr;
    for (QTreeWidgetItemIterator it(searchTree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        // Once the walk leaves the revealed subtree it does not come back, so the mark can be
        // dropped.
        if (revealed) {
            bool below = false;
            for (QTreeWidgetItem* p = item->parent(); p && !below; p = p->parent())
                below = p == revealed;
            if (below)
                continue;
            revealed = nullptr;
        }
        if (matches(item->text(0))) {
            Reveal(item);
            revealed = item;
        }
    }
}

void CSearchEdit::slo_lineSearchChange(const QString&)
{
    if (!searchTree)
        return;
    searchTree->collapseAll();
    const QString typed = text();
    // An empty filter hides nothing and, as every text contains the empty string, matches
    // everything: the tree comes back whole and expanded. The iterator has no flags, so it visits
    // hidden items too.
    for (QTreeWidgetItemIterator it(searchTree); *it; ++it)
        (*it)->setHidden(!typed.isEmpty());
    RevealMatches([&typed](const QString& t) { return t.contains(typed, Qt::CaseSensitive); });
    searchTree->expandAll();
}

void CSearchEdit::button_click()
{
    const QString typed = text();
    if (!searchTree || typed.isEmpty())
        return;
    for (QTreeWidgetItemIterator it(searchTree); *it; ++it)
        (*it)->setHidden(true);
    RevealMatches([&typed](const QString& t) { return t == typed; });
    searchTree->expandAll();
}

// ---- CPasswordlineEdit ----

CPasswordlineEdit::CPasswordlineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void CPasswordlineEdit::focusInEvent(QFocusEvent* event)
{
    // Sent before the base class acts, so a slot that changes the text does so before QLineEdit
    // makes any focus selection. Reactivating the window also counts as focus in.
    emit sig_focusIn();
    QLineEdit::focusInEvent(event);
}
