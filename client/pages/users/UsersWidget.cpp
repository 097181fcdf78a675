/*
 * Runs the page where roles and their users are shown, edited, added, deleted and dragged between
 * roles. A two-level tree, roles on top and users beneath, drives a stacked pane: page 0 displays
 * the current item, page 1 edits it. Opening page 1 sets m_editMode and locks the tree, so the
 * current item stays the edited one until saving or cancelling unlocks it. Saving reads ticks and
 * fields back from the widgets, checks them, writes to the XML stores and rebuilds the tree from
 * them. Menu-right masks and passwords are enciphered with the owner's name, so a rename has to
 * encipher them again.
 */
#include "pages/users/UsersWidget.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/PasswordCipher.h"
#include "pages/users/MenuRights.h"
#include "pages/users/UserDeviceTree.h"
#include "store/RightsXml.h"
#include "store/XMLRoleInfo.h"
#include "store/XMLUserInfo.h"
#include "widgets/FlowLayout.h"
#include "widgets/Information.h"
#include "widgets/ItemDelegates.h"
#include "widgets/LineEdits.h"
#include "widgets/Usertreewidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegExpValidator>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidgetItem>

#include <cstring>

using menurights::EntrySet;

namespace {

// Names both the built-in role and the built-in user. The comparison is exact and case-sensitive,
// and decides who gets every channel, who has locked fields, and who can be neither deleted nor
// dragged.
const QString kAdmin = QStringLiteral("admin");
// Opaque colours: the sheet parser warns at every repaint about an rgba() without alpha.
constexpr const char* kDark = "background-color:rgb(20,25,30);";
constexpr const char* kOrange = "background-color:rgb(237,70,2);";
// Shown when the role or user store could not be written: the edit stays open.
constexpr const char* kWriteFailedKey = "User.Failed to save the user information!";
// Shown when a name with its password or rights is too long for the stored form.
constexpr const char* kTooLongKey = "User.The name or password is too long!";
// Longest decimal text of a menu-right mask.
constexpr const char* kWidestMask = "65535";

QString Tr(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

// The stored right is text enciphered with the role's own name, so the same name must serve for
// the lookup and for deciphering. UserMask follows the same rule with the user's name.
int RoleMask(const QString& roleName)
{
    return rightsxml::DecipherMask(XMLRoleInfo::GetRoleRight(roleName), roleName);
}

int UserMask(const QString& userName)
{
    return rightsxml::DecipherMask(XMLUserInfo::GetUserRight(userName), userName);
}

// The store hands out ids as text, while user records take a number. An empty or non-decimal id,
// as for an unknown role, becomes 0.
int RoleIdNumber(const QString& roleName)
{
    bool ok = false;
    const uint id = XMLRoleInfo::GetRoleId(roleName).toUInt(&ok, 10);
    return ok ? static_cast<int>(id) : 0;
}

// The tree has just two levels, so having a parent is what marks a user. A null item gives false,
// the same answer as a role, so callers test for null first.
bool IsUserItem(const QTreeWidgetItem* item)
{
    return item && item->parent();
}

// Clears a buffer that held a password.
void Wipe(char* buffer, size_t size)
{
    // Writing through a volatile pointer keeps the compiler from dropping the stores, which it
    // could otherwise do for a buffer that is not read again.
    volatile char* p = buffer;
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

} // namespace

// The order matters: Decorate creates the flow layouts that BuildUserTree needs, since building
// the tree ends by filling the info page. The signals are connected after that first fill.
CUsersWidget::CUsersWidget(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    // These two maps are markers, not channel lists. m_allChannels is passed to the device trees
    // where "admin" or a role's full choice is meant, m_noChannels as the checked set where
    // nothing has been chosen yet.
    m_allChannels.insert(kAdmin, kAdmin);
    m_noChannels.insert(QStringLiteral("add"), QStringLiteral("add"));
    Decorate();
    BuildUserTree();
    ui.lineSearch->SetTree(ui.userstree);
    // Only the buttons for these three kinds are hidden. Their trees are still filled by FillTrees
    // and read by CollectChannelRights, so the rights they hold take part in each save.
    for (QPushButton* b : {ui.btnBackup_1, ui.btnPTZ_1, ui.btnEfocus_1, ui.btnBackup_2, ui.btnPTZ_2, ui.btnEfocus_2})
        b->hide();

    connect(ui.checkRightAll_2, &QCheckBox::stateChanged, this, &CUsersWidget::onStateChanged);
    connect(ui.linePassword_2, &QLineEdit::textChanged, this, &CUsersWidget::GradeChanged);
    // Focus on either field clears both, because the stored text shown there cannot be edited
    // character by character.
    connect(ui.linePassword_2, &CPasswordlineEdit::sig_focusIn, this, &CUsersWidget::clearPassword);
    connect(ui.lineConfirm_2, &CPasswordlineEdit::sig_focusIn, this, &CUsersWidget::clearPassword);
    connect(ui.btnAddRole, &QPushButton::clicked, this, &CUsersWidget::addRole);
    connect(ui.btnAddUser, &QPushButton::clicked, this, &CUsersWidget::addUser);
    connect(ui.btnDel, &QPushButton::clicked, this, &CUsersWidget::deleteRoleOrUser);
    connect(ui.btnCancel, &QPushButton::clicked, this, &CUsersWidget::quit);
    connect(ui.btnSave, &QPushButton::clicked, this, &CUsersWidget::save);
    // One slot serves all ten buttons and finds the kind from sender().
    for (QPushButton* b : {ui.btnPreview_1, ui.btnPreview_2, ui.btnPlayback_1, ui.btnPlayback_2, ui.btnBackup_1,
                           ui.btnBackup_2, ui.btnPTZ_1, ui.btnPTZ_2, ui.btnEfocus_1, ui.btnEfocus_2})
        connect(b, &QPushButton::clicked, this, &CUsersWidget::btnclick);
    connect(ui.userstree, &CUsertreewidget::sig_drop, this, &CUsersWidget::slo_drop);
}

CUsersWidget::~CUsersWidget() = default;

void CUsersWidget::Decorate()
{
    m_infoFlow = new FlowLayout(ui.wndRight_1, 0, -1, -1);
    m_infoFlow->setItemSize(120, 23);
    m_editFlow = new FlowLayout(ui.wndRight_2, 0, -1, -1);
    m_editFlow->setItemSize(120, 23);

    const CClientSettings& settings = CAppContext::GetInstance()->GetClientSettings();
    // The sheet holds ".*?" as a placeholder for the skin folder. This replace overload takes it
    // as plain text, not as a pattern. If the file does not open, the sheet stays empty and the
    // widget gets no style of its own.
    QFile qss(settings.m_strQssPath + QStringLiteral("/usersheet.qss"));
    QString sheet;
    if (qss.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(qss.readAll()).replace(QStringLiteral(".*?"), settings.m_strSkinPath);
    setStyleSheet(sheet);

    // The third state stands for "some boxes ticked, but not all"; onStateChanged does nothing for
    // it.
    ui.checkRightAll_2->setTristate(true);

    // Allows letters, digits and the listed punctuation, and also an empty field. A space, a
    // backslash or a square bracket cannot be typed. The validator limits typing only; setText
    // from code, as for the stored text, is not held back by it.
    auto* validator = new QRegExpValidator(
        QRegExp(QStringLiteral("[a-zA-Z0-9\\-`=;',./~!@#$%^&*()_+|{}:<>?\"]*")), this);
    ui.linePassword_2->setValidator(validator);
    ui.lineConfirm_2->setValidator(validator);

    SetTexts();
}

// The strings given to Tr are keys, so "User.Menu Rights:" and "User.MenuRights:" are two separate
// entries. The leading spaces of the titles are indentation and stay outside the key.
void CUsersWidget::SetTexts()
{
    ui.labTitle->setText(QStringLiteral("    ") + Tr("User.User And Rule"));
    ui.labTitle_2->setText(QStringLiteral("     ") + Tr("User.Rule Info"));
    ui.btnAddRole->setToolTip(Tr("User.Add Rule"));
    ui.btnAddUser->setToolTip(Tr("User.Add User"));
    ui.btnDel->setToolTip(Tr("User.Delete Curren User or Rule"));
    ui.labRole_1->setText(Tr("User.Role:"));
    ui.labRole_2->setText(Tr("User.Role:"));
    ui.labRemake_1->setText(Tr("User.Remake:"));
    ui.labRemark_2->setText(Tr("User.Remake:"));
    ui.labMenuRight_1->setText(Tr("User.Menu Rights:"));
    ui.labMenuRight_2->setText(Tr("User.MenuRights:"));
    ui.labChannel_1->setText(Tr("User.Channel Rights:"));
    ui.labChannel_2->setText(Tr("User.Channel Rights:"));
    for (QPushButton* b : {ui.btnPreview_1, ui.btnPreview_2})
        b->setText(Tr("User.Preview"));
    for (QPushButton* b : {ui.btnPlayback_1, ui.btnPlayback_2})
        b->setText(Tr("User.Playback"));
    for (QPushButton* b : {ui.btnBackup_1, ui.btnBackup_2})
        b->setText(Tr("User.Backup"));
    for (QPushButton* b : {ui.btnPTZ_1, ui.btnPTZ_2})
        b->setText(Tr("User.PTZ"));
    for (QPushButton* b : {ui.btnEfocus_1, ui.btnEfocus_2})
        b->setText(Tr("User.E_focus"));
    ui.labPassword_2->setText(Tr("User.Password:"));
    ui.labConfirm_2->setText(Tr("User.Confirm:"));
    ui.checkRightAll_2->setText(Tr("User.Check All"));
    ui.btnSave->setText(Tr("User.Save"));
    ui.btnCancel->setText(Tr("User.Cancel"));
}

// ---- role and user tree ----

void CUsersWidget::BuildUserTree()
{
    // Rebuilds the whole tree from the stores. Clearing deletes the items, so a QTreeWidgetItem
    // pointer taken earlier must not be used after this call.
    ui.userstree->clear();
    QMap<QString, QString> roles;
    XMLRoleInfo::GetRoleList(roles);
    const QString skin = CAppContext::GetInstance()->GetClientSettings().m_strSkinPath;
    // Style 1 is the dark look, as in SelectRightKind, and takes another frame of the icon strip.
    const int frame = CAppContext::GetInstance()->GetClientSettings().m_nStyle == 1 ? 0 : 2;
    const QIcon roleIcon(CAppContext::CutPixmapH(skin + QStringLiteral("/User/TreeRole.png"), 3, frame));
    const QIcon userIcon(CAppContext::CutPixmapH(skin + QStringLiteral("/User/TreeUser.png"), 3, frame));
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

    for (auto role = roles.constBegin(); role != roles.constEnd(); ++role) {
        auto* roleItem = new QTreeWidgetItem(ui.userstree);
        roleItem->setText(0, role.value());
        roleItem->setToolTip(0, role.value());
        roleItem->setIcon(0, roleIcon);
        roleItem->setFlags(flags);
        QMap<QString, QString> users;
        // Users are found by their role's id, not its name, and hung below the role item. That
        // parent link is what IsUserItem relies on.
        XMLUserInfo::GetUsersOfRole(users, XMLRoleInfo::GetRoleId(role.value()));
        for (auto user = users.constBegin(); user != users.constEnd(); ++user) {
            auto* userItem = new QTreeWidgetItem(roleItem);
            userItem->setText(0, user.value());
            userItem->setToolTip(0, user.value());
            userItem->setIcon(0, userIcon);
            userItem->setFlags(flags);
        }
    }

    ui.userstree->header()->hide();
    ui.userstree->setMouseTracking(true);
    // Each build makes a new delegate and installs it before the old one is deleted, because the
    // view does not own its delegates and would be left with a dangling pointer. The signals are
    // therefore connected again at the end of each build.
    auto* delegate = new CEditDelegate(ui.userstree);
    ui.userstree->setItemDelegateForColumn(0, delegate);
    // The previous build's delegate is no longer used.
    delete m_delegate;
    m_delegate = delegate;

    // Selection returns to the first role after a rebuild. With no roles, topLevelItem gives null,
    // no item is current, and Updatewidget returns early.
    ui.userstree->setCurrentItem(ui.userstree->topLevelItem(0));
    ui.userstree->expandAll();
    Updatewidget();
    connect(delegate, &CEditDelegate::edit, this, &CUsersWidget::Updatewidgetedit);
    connect(delegate, &CEditDelegate::click, this, &CUsersWidget::Updatewidget);
}

// ---- views ----

void CUsersWidget::FillTrees(bool editView, int mode, const ChannelRightMap& shown, const ChannelRightMap& checked)
{
    // The position in these lists is the kind number handed to InitTree: 0 preview, 1 playback, 2
    // backup, 3 PTZ, 4 E-focus. SelectRightKind uses the same order for its buttons and stack
    // pages, so a change here must be made there too.
    const QList<CUserDeviceTree*> trees = editView
        ? QList<CUserDeviceTree*>{ui.Preview_2, ui.Playback_2, ui.Backup_2, ui.PTZ_2, ui.Efocus_2}
        : QList<CUserDeviceTree*>{ui.Preview_1, ui.Playback_1, ui.Backup_1, ui.PTZ_1, ui.Efocus_1};
    for (int kind = 0; kind < trees.size(); ++kind)
        trees[kind]->InitTree(kind, mode, shown, checked);
}

// Offers the channels the role itself holds, with none ticked. "admin" has no limiting list, so
// its marker map is passed instead.
void CUsersWidget::FillEditTreesForRole(const QString& roleName)
{
    if (roleName == kAdmin)
        FillTrees(true, CUserDeviceTree::CheckMode, m_allChannels, m_noChannels);
    else
        FillTrees(true, CUserDeviceTree::CheckMode, XMLRoleInfo::GetRoleChannelRights(roleName), m_noChannels);
}

// m_menuLabels holds just the labels now on the page: the old ones are deleted first, then one is
// made for each right that the mask yields for the info view.
void CUsersWidget::ReplaceLabels(int mask)
{
    while (!m_menuLabels.isEmpty())
        delete m_menuLabels.takeLast();
    for (const menurights::Entry& e : menurights::Entries(EntrySet::Info, mask, 0, QString())) {
        auto* label = new QLabel(Tr(e.right.key));
        m_menuLabels.append(label);
    }
    for (QLabel* label : m_menuLabels)
        m_infoFlow->addItemWidget(label);
}

// The set argument is an EntrySet passed as an int. The boxes made here are later the only source
// for MenuRightMask, so rebuilding them drops ticks that were not saved.
void CUsersWidget::ReplaceBoxes(int set, int mask, int ownMask, const QString& roleName)
{
    while (!m_menuBoxes.isEmpty())
        delete m_menuBoxes.takeLast();
    for (const menurights::Entry& e : menurights::Entries(static_cast<EntrySet>(set), mask, ownMask, roleName)) {
        // A check box takes a lone "&" as a shortcut mark; the right's text shows as it stands.
        auto* box = new QCheckBox(QString(Tr(e.right.key)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        box->setChecked(e.checked);
        // Connects to clicked, not to a state signal, because clicked fires for the user's action
        // but not for setChecked. Otherwise "check all" would call stateCheckAll in the middle of
        // its own loop.
        connect(box, &QCheckBox::clicked, this, &CUsersWidget::stateCheckAll);
        m_menuBoxes.append(box);
    }
    for (QCheckBox* box : m_menuBoxes)
        m_editFlow->addItemWidget(box);
}

// Fills the info page from the stores for the current tree item, never from the edit fields, which
// is why cancelling an edit can simply call it.
void CUsersWidget::Updatewidget()
{
    SelectRightKind(0);
    ui.stackedRight->setCurrentIndex(0);
    QTreeWidgetItem* item = ui.userstree->currentItem();
    if (!item)
        return;
    const QString name = item->text(0);
    QString rightText;
    if (IsUserItem(item)) {
        ui.labTitle_2->setText(QStringLiteral("     ") + Tr("User.User Info"));
        ui.labName_1->setText(Tr("User.User Name:"));
        ui.labRole_1->show();
        ui.lineRole_1->show();
        ui.linename_1->setText(name);
        ui.lineRole_1->setText(XMLRoleInfo::GetRoleName(XMLUserInfo::GetUserRoleId(name)));
        ui.lineRemark_1->setText(XMLUserInfo::GetUserDesc(name));
        rightText = XMLUserInfo::GetUserRight(name);
    } else {
        ui.labTitle_2->setText(QStringLiteral("     ") + Tr("User.Rule Info"));
        ui.labName_1->setText(Tr("User.Rule Name:"));
        ui.labRole_1->hide();
        ui.lineRole_1->hide();
        ui.linename_1->setText(name);
        ui.lineRemark_1->setText(XMLRoleInfo::GetRoleDesc(name));
        rightText = XMLRoleInfo::GetRoleRight(name);
    }
    // Users and roles both have their mask enciphered under their own name, so one call serves
    // both branches.
    ReplaceLabels(rightsxml::DecipherMask(rightText, name));
    if (name == kAdmin)
        FillTrees(false, CUserDeviceTree::DisplayMode, m_allChannels, m_allChannels);
    else {
        // The same map is passed as the shown and the checked set, since this page displays what
        // is granted and offers no choice.
        const ChannelRightMap map = IsUserItem(item) ? XMLUserInfo::GetUserChannelRights(name)
                                                     : XMLRoleInfo::GetRoleChannelRights(name);
        FillTrees(false, CUserDeviceTree::DisplayMode, map, map);
    }
}

// Toggles the role choice together with the password, strength and confirm rows. These belong to
// users only; a role has no password.
void CUsersWidget::ShowRoleRows(bool user)
{
    for (QWidget* w : QList<QWidget*>{ui.labRole_2, ui.comRole_2, ui.labPassword_2, ui.linePassword_2, ui.labGrade1_2,
                                      ui.labGrade2_2, ui.labGrade3_2, ui.labConfirm_2, ui.lineConfirm_2})
        w->setVisible(user);
}

// The password fields are not touched here, so the "admin" user can still get a new password while
// name, remark, role and rights are locked. Disabled boxes keep their ticks and still count in
// MenuRightMask.
void CUsersWidget::SetFieldsEnabled(bool enabled, bool withRole)
{
    ui.lineName_2->setEnabled(enabled);
    ui.lineRemark_2->setEnabled(enabled);
    ui.wndRight_2->setEnabled(enabled);
    if (withRole)
        ui.comRole_2->setEnabled(enabled);
    ui.checkRightAll_2->setEnabled(enabled);
}

void CUsersWidget::RefillRoleCombo(const QString& current)
{
    // Filled quietly: the role's entries and trees are built once, by the caller.
    const bool blocked = ui.comRole_2->blockSignals(true);
    ui.comRole_2->clear();
    // The transparent icon, 1 pixel wide and 24 high, only gives the entries their height.
    ui.comRole_2->setIconSize(QSize(1, 24));
    QPixmap clear(1, 24);
    clear.fill(Qt::transparent);
    const QIcon spacer(clear);
    QMap<QString, QString> roles;
    XMLRoleInfo::GetRoleList(roles);
    for (const QString& name : roles)
        ui.comRole_2->addItem(spacer, name);
    // If the wanted role is not found, or is empty, the combo stays on its first entry, which Qt
    // makes current when it is added to an empty combo.
    const int index = ui.comRole_2->findText(current, Qt::MatchExactly);
    if (index >= 0)
        ui.comRole_2->setCurrentIndex(index);
    ui.comRole_2->blockSignals(blocked);
    // This runs each time a user page opens. The unique connection keeps repeated calls from
    // stacking up, which would rebuild boxes and trees several times for one change of role.
    connect(ui.comRole_2, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CUsersWidget::Updatelistcheck,
            Qt::UniqueConnection);
}

void CUsersWidget::Updatewidgetedit()
{
    QTreeWidgetItem* item = ui.userstree->currentItem();
    if (!item)
        return;
    ui.stackedRight->setCurrentIndex(1);
    // The locked tree keeps the current item fixed while the edit is open; save looks the item up
    // again to learn which entry is being changed. BackToInfoView unlocks it.
    ui.wndLeftContainer->setEnabled(false);
    const QString name = item->text(0);
    const bool admin = name == kAdmin;
    if (IsUserItem(item)) {
        m_editMode = EditUser;
        ui.labTitle_2->setText(QStringLiteral("     ") + Tr("User.User Edit"));
        ui.labName_2->setText(Tr("User.User Name:"));
        ShowRoleRows(true);
        // Must be set before the fields are filled: setText triggers GradeChanged, which would
        // otherwise grade the enciphered text as if it had been typed.
        m_storedPassword = true;
        const QString roleName = XMLRoleInfo::GetRoleName(XMLUserInfo::GetUserRoleId(name));
        ui.lineName_2->setText(name);
        ui.lineRemark_2->setPlainText(XMLUserInfo::GetUserDesc(name));
        // The stored (enciphered) text, masked: the password itself is never shown.
        const QString stored = XMLUserInfo::GetUserPwd(name);
        ui.linePassword_2->setText(stored);
        ui.lineConfirm_2->setText(stored);
        RefillRoleCombo(roleName);
        // Called by hand because the combo was refilled with its signals blocked. It builds the
        // boxes, but also fills the channel trees with nothing ticked, so the FillTrees calls
        // below must come after it to put the user's own channels back.
        Updatelistcheck(ui.comRole_2->currentIndex());
        SetFieldsEnabled(!admin, true);
        if (admin)
            FillTrees(true, CUserDeviceTree::DisplayMode, m_allChannels, m_allChannels);
        else if (roleName == kAdmin)
            FillTrees(true, CUserDeviceTree::CheckMode, m_allChannels, XMLUserInfo::GetUserChannelRights(name));
        else
            FillTrees(true, CUserDeviceTree::CheckMode, XMLRoleInfo::GetRoleChannelRights(roleName),
                      XMLUserInfo::GetUserChannelRights(name));
    } else {
        m_editMode = EditRole;
        ui.labTitle_2->setText(QStringLiteral("     ") + Tr("User.Rule Edit"));
        ui.labName_2->setText(Tr("User.Rule Name:"));
        ShowRoleRows(false);
        ui.lineName_2->setText(name);
        ui.lineRemark_2->setPlainText(XMLRoleInfo::GetRoleDesc(name));
        ReplaceBoxes(static_cast<int>(EntrySet::RoleEdit), RoleMask(name), 0, name);
        // Brings the "check all" box in line with the boxes just made, since setChecked does not
        // do so.
        stateCheckAll();
        SetFieldsEnabled(!admin, false);
        if (admin)
            FillTrees(true, CUserDeviceTree::DisplayMode, m_allChannels, m_allChannels);
        else
            FillTrees(true, CUserDeviceTree::CheckMode, m_allChannels, XMLRoleInfo::GetRoleChannelRights(name));
    }
}

// Runs when a role is chosen, and directly when a user page opens. The index is ignored and the
// role is read by name. The boxes are rebuilt for that role and the channel ticks start empty,
// because the old ones may not exist under the new role.
void CUsersWidget::Updatelistcheck(int)
{
    const QString roleName = ui.comRole_2->currentText();
    const int roleMask = RoleMask(roleName);
    if (m_editMode == AddingUser) {
        ReplaceBoxes(static_cast<int>(EntrySet::AddUser), roleMask, 0, roleName);
    } else if (m_editMode == EditUser) {
        // The mask is read under the name in the tree, not the one in the edit field, because a
        // name typed but not yet saved is unknown to the store and would not decipher it.
        QTreeWidgetItem* item = ui.userstree->currentItem();
        const int own = item ? UserMask(item->text(0)) : 0;
        ReplaceBoxes(static_cast<int>(EntrySet::UserEdit), roleMask, own, roleName);
    } else {
        while (!m_menuBoxes.isEmpty())
            delete m_menuBoxes.takeLast();
    }
    stateCheckAll();
    FillEditTreesForRole(roleName);
}

// A new role has no parent to limit it, so the boxes start from mask 0 and the trees offer all
// channels with none ticked.
void CUsersWidget::addRole()
{
    m_editMode = AddingRole;
    ui.stackedRight->setCurrentIndex(1);
    ui.wndLeftContainer->setEnabled(false);
    ui.labTitle_2->setText(QStringLiteral("     ") + Tr("User.Rule Add"));
    ui.labName_2->setText(Tr("User.Rule Name:"));
    ShowRoleRows(false);
    ui.lineName_2->clear();
    ui.lineRemark_2->clear();
    ReplaceBoxes(static_cast<int>(EntrySet::AddRole), 0, 0, QString());
    stateCheckAll();
    SetFieldsEnabled(true, false);
    FillTrees(true, CUserDeviceTree::CheckMode, m_allChannels, m_noChannels);
}

void CUsersWidget::addUser()
{
    // A user needs a role to belong to.
    if (ui.userstree->topLevelItemCount() == 0)
        return;
    for (QLabel* bar : {ui.labGrade1_2, ui.labGrade2_2, ui.labGrade3_2})
        bar->setStyleSheet(QStringLiteral("background-color:transparent;"));
    m_editMode = AddingUser;
    m_passwordGrade = 0;
    ui.stackedRight->setCurrentIndex(1);
    ui.wndLeftContainer->setEnabled(false);
    ui.labTitle_2->setText(QStringLiteral("     ") + Tr("User.User Add"));
    ui.labName_2->setText(Tr("User.User Name:"));
    ShowRoleRows(true);
    // The role offered first follows the selection: a selected role itself, or the role of a
    // selected user.
    QString offered;
    if (QTreeWidgetItem* item = ui.userstree->currentItem())
        offered = IsUserItem(item) ? XMLRoleInfo::GetRoleName(XMLUserInfo::GetUserRoleId(item->text(0)))
                                   : item->text(0);
    ui.lineName_2->clear();
    ui.lineRemark_2->clear();
    ui.linePassword_2->clear();
    ui.lineConfirm_2->clear();
    RefillRoleCombo(offered);
    Updatelistcheck(ui.comRole_2->currentIndex());
    SetFieldsEnabled(true, true);
}

// Info and edit views are switched together, so the highlighted button and the page below it agree
// in both. The range check guards the list indexing further down.
void CUsersWidget::SelectRightKind(int kind)
{
    if (kind < 0 || kind > 4)
        return;
    const bool dark = CAppContext::GetInstance()->GetClientSettings().m_nStyle == 1;
    // The colours are bare hex digits; the "#" comes from the format string. In the dark style the
    // chosen button gets background #2A2E33 with text #ffffff.
    const QString selectedBg = dark ? QStringLiteral("2A2E33") : QStringLiteral("c4cbd5");
    const QString text = dark ? QStringLiteral("b1b1b1") : QStringLiteral("787878");
    const QString selectedText = dark ? QStringLiteral("ffffff") : QStringLiteral("000000");
    const QList<QPushButton*> info{ui.btnPreview_1, ui.btnPlayback_1, ui.btnBackup_1, ui.btnPTZ_1, ui.btnEfocus_1};
    const QList<QPushButton*> edit{ui.btnPreview_2, ui.btnPlayback_2, ui.btnBackup_2, ui.btnPTZ_2, ui.btnEfocus_2};
    const QString plain = QStringLiteral("QPushButton{background-color: transparent;color:#%1;}").arg(text);
    // All ten buttons go back to plain first, so the previous choice need not be remembered.
    for (QPushButton* b : info + edit)
        b->setStyleSheet(plain);
    const QString selected =
        QStringLiteral("QPushButton{background-color: #%1;color:#%2;}").arg(selectedBg, selectedText);
    info[kind]->setStyleSheet(selected);
    edit[kind]->setStyleSheet(selected);
    ui.stackedChannel_1->setCurrentIndex(kind);
    ui.stackedChannel_2->setCurrentIndex(kind);
}

void CUsersWidget::btnclick()
{
    const QObject* s = sender();
    // Each row pairs the info and edit button of one kind, and the row number is the kind passed
    // on.
    const QList<QList<QPushButton*>> kinds{{ui.btnPreview_1, ui.btnPreview_2},
                                           {ui.btnPlayback_1, ui.btnPlayback_2},
                                           {ui.btnBackup_1, ui.btnBackup_2},
                                           {ui.btnPTZ_1, ui.btnPTZ_2},
                                           {ui.btnEfocus_1, ui.btnEfocus_2}};
    for (int kind = 0; kind < kinds.size(); ++kind) {
        for (QPushButton* b : kinds[kind]) {
            if (b == s) {
                SelectRightKind(kind);
                return;
            }
        }
    }
}

// ---- menu rights ----

void CUsersWidget::AddMenuRightBit(int& mask, const QString& text)
{
    // The shared helper works without the translator, so it is handed in here. Box texts are in
    // the current language and can be matched only against translated keys.
    menurights::AddMenuRightBit(mask, text, [](const QString& key) { return TranslateText(key); });
}

int CUsersWidget::MenuRightMask() const
{
    int mask = 0;
    // The ticks are turned into bits by way of the box text, after undoing the doubling done in
    // ReplaceBoxes: a right labelled "A & B" sits in the box as "A && B" and must be "A & B" again
    // to be recognised.
    for (const QCheckBox* box : m_menuBoxes) {
        if (box->isChecked())
            AddMenuRightBit(mask, QString(box->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
    }
    return mask;
}

// Gives the ticks as they stand, enciphered under the name in the edit field, without the
// AllowedMask step that SaveRole and SaveUser apply.
QString CUsersWidget::MenuRightText() const
{
    return rightsxml::EncipherMask(MenuRightMask(), ui.lineName_2->text());
}

// Derives the "check all" box from the single boxes: 0 of 5 gives unchecked, 3 of 5 partial, 5 of
// 5 checked. With no boxes at all the zero test comes first, so the result is unchecked, not
// checked.
void CUsersWidget::stateCheckAll()
{
    int checked = 0;
    for (const QCheckBox* box : m_menuBoxes)
        checked += box->isChecked() ? 1 : 0;
    Qt::CheckState state = Qt::PartiallyChecked;
    if (checked == 0)
        state = Qt::Unchecked;
    else if (checked == m_menuBoxes.size())
        state = Qt::Checked;
    ui.checkRightAll_2->setCheckState(state);
}

// Also runs when stateCheckAll sets the state from code. That is harmless to the ticks: checked or
// unchecked then already matches every box, and the partial state is ignored so that a mixed
// choice survives.
void CUsersWidget::onStateChanged(int state)
{
    if (state == Qt::Checked)
        CheckAllMenuRights();
    else if (state == Qt::Unchecked)
        UncheckAllMenuRights();
}

void CUsersWidget::CheckAllMenuRights()
{
    for (QCheckBox* box : m_menuBoxes)
        box->setChecked(true);
}

void CUsersWidget::UncheckAllMenuRights()
{
    for (QCheckBox* box : m_menuBoxes)
        box->setChecked(false);
}

// Merges the ticks of the five trees into one map, the form in which the stores take them. Results
// are added to what the map already holds, so callers start with an empty one.
void CUsersWidget::CollectChannelRights(ChannelRightMap& map) const
{
    for (const CUserDeviceTree* tree : {ui.Preview_2, ui.Playback_2, ui.Backup_2, ui.PTZ_2, ui.Efocus_2}) {
        ChannelRightMap checked;
        tree->GetCheckedChannels(checked);
        MergeChannelRights(map, checked);
    }
}

void CUsersWidget::MergeChannelRights(ChannelRightMap& target, const ChannelRightMap& source)
{
    menurights::MergeChannelRights(target, source);
}

void CUsersWidget::RestrictChannelRights(const ChannelRightMap& limit, ChannelRightMap& map)
{
    menurights::RestrictChannelRights(limit, map);
}

// ---- passwords ----

void CUsersWidget::SetGradeBars(int grade)
{
    // The third bar lights at grade 4, not 3: grade 2 and grade 3 both show two orange bars, grade
    // 4 shows all three.
    ui.labGrade1_2->setStyleSheet(QString::fromLatin1(grade >= 1 ? kOrange : kDark));
    ui.labGrade2_2->setStyleSheet(QString::fromLatin1(grade >= 2 ? kOrange : kDark));
    ui.labGrade3_2->setStyleSheet(QString::fromLatin1(grade >= 4 ? kOrange : kDark));
}

// While the fields hold the stored text there is nothing typed to grade, so neither the grade nor
// the bars change.
void CUsersWidget::GradeChanged(const QString& text)
{
    if (m_storedPassword)
        return;
    m_passwordGrade = menurights::PasswordGrade(text);
    SetGradeBars(m_passwordGrade);
}

// The flag falls only after both fields are cleared, so GradeChanged ignores the clearing itself.
// From then on the user must enter a new password to save; cancelling keeps the old one.
void CUsersWidget::clearPassword()
{
    if (!m_storedPassword)
        return;
    ui.linePassword_2->clear();
    ui.lineConfirm_2->clear();
    m_storedPassword = false;
}

// ---- messages ----

void CUsersWidget::ShowMessage(const QString& text)
{
    CInformation box(this);
    box.SetText(text);
    box.exec();
}

bool CUsersWidget::Ask(const QString& text)
{
    CInformation box(this);
    box.ShowCancel();
    box.SetText(text);
    // Only a result of 1 counts as yes; closing the box in another way is a no.
    return box.exec() == 1;
}

// ---- writing ----

bool CUsersWidget::FitsStoredForms(const QString& name, const QString& password) const
{
    // The name goes into the enciphered form as well, so a long name leaves less room. Testing the
    // widest mask, "65535", covers any narrower one. A null password means there is none to check,
    // as for a role or a kept password.
    const QByteArray prefix = name.toUtf8();
    if (!PasswordFitsStoredForm(kWidestMask, prefix.constData()))
        return false;
    return password.isNull() || PasswordFitsStoredForm(password.toUtf8().constData(), prefix.constData());
}

bool CUsersWidget::PasswordAccepted()
{
    // The check returns the key of a message, and an empty key means the password is accepted.
    const QString key = menurights::PasswordCheckKey(ui.linePassword_2->text(), ui.lineConfirm_2->text(),
                                                     m_passwordGrade);
    if (key.isEmpty())
        return true;
    ShowMessage(TranslateText(key));
    return false;
}

bool CUsersWidget::SaveRole(QTreeWidgetItem* item, const QString& name, bool adding)
{
    // A name already in the store is a clash only if it is not the entry's own: saving role "ops"
    // as "ops" passes, renaming it to another existing role does not.
    const bool renamedOver = adding || !item || name != item->text(0);
    // The store's search matches any entry for an empty name; no role has an empty name.
    if (!name.isEmpty() && !XMLRoleInfo::GetRoleId(name).isEmpty() && renamedOver) {
        ShowMessage(Tr("User.Role name existed."));
        return false;
    }
    if (name.isEmpty()) {
        ShowMessage(Tr("User.Role name should not be empty!"));
        return false;
    }
    if (!FitsStoredForms(name, QString())) {
        ShowMessage(Tr(kTooLongKey));
        return false;
    }
    ChannelRightMap channels;
    CollectChannelRights(channels);
    // Only what the page offers for this role is stored.
    const QString roleName = adding ? name : item->text(0);
    // The allowed rights are judged by the stored name when editing, while the result is
    // enciphered under the new one. Ticks of binary 0111 against an allowed 0101 store 0101.
    const int mask = MenuRightMask() & menurights::AllowedMask(roleName, 0, false);
    const QString right = rightsxml::EncipherMask(mask, name);
    const QString desc = ui.lineRemark_2->toPlainText();
    bool written = false;
    if (adding) {
        RoleRecord role;
        role.name = name;
        role.right = right;
        role.desc = desc;
        role.channelRights = channels;
        written = XMLRoleInfo::AddRole(role);
    } else {
        // The id is looked up under the old name, since the store does not know the new one until
        // this call succeeds.
        written = XMLRoleInfo::ModifyRole(XMLRoleInfo::GetRoleId(item->text(0)), name, desc, right, channels);
    }
    if (!written)
        ShowMessage(Tr(kWriteFailedKey));
    return written;
}

bool CUsersWidget::SaveUser(QTreeWidgetItem* item, const QString& name, bool adding)
{
    const bool renamedOver = adding || !item || name != item->text(0);
    if (!name.isEmpty() && !XMLUserInfo::GetUserId(name).isEmpty() && renamedOver) {
        ShowMessage(Tr("User.User name existed."));
        return false;
    }
    if (name.isEmpty()) {
        ShowMessage(Tr("User.User name should not be empty!"));
        return false;
    }
    // While the flag is still set, the fields hold the stored text and no new password was typed.
    // A new user always needs one, whatever the flag says.
    const bool keepPassword = !adding && m_storedPassword;
    if (!keepPassword && !PasswordAccepted())
        return false;
    // With a kept password only name and mask can be tested here; the password's own length is
    // tested in the rename branch, once it has been deciphered.
    if (!FitsStoredForms(name, keepPassword ? QString() : ui.linePassword_2->text())) {
        ShowMessage(Tr(kTooLongKey));
        return false;
    }

    const QString roleName = ui.comRole_2->currentText();
    const int roleId = RoleIdNumber(roleName);
    ChannelRightMap channels;
    CollectChannelRights(channels);
    // A user gets no menu right beyond its role's, and "User.User" only under "admin".
    const int mask = MenuRightMask() & menurights::AllowedMask(roleName, RoleMask(roleName), true);
    const QString right = rightsxml::EncipherMask(mask, name);
    const QString desc = ui.lineRemark_2->toPlainText();
    const QByteArray prefix = name.toUtf8();
    // One byte more than the longest digit text, for the terminating zero.
    char stored[kMaxStoredPasswordDigits + 1];
    std::memset(stored, 0, sizeof stored);

    bool written = false;
    if (adding || !keepPassword) {
        // Held in a named array so that its bytes can be overwritten right after use. If
        // enciphering fails, nothing is written and the failure message below appears.
        QByteArray plain = ui.linePassword_2->text().toUtf8();
        const bool ok = EncryptPassword(plain.constData(), stored, prefix.constData());
        Wipe(plain.data(), static_cast<size_t>(plain.size()));
        if (ok && adding) {
            UserRecord user;
            user.name = name;
            user.pwd = QString::fromLatin1(stored);
            user.roleID = roleId;
            user.right = right;
            user.desc = desc;
            user.channelRights = channels;
            written = XMLUserInfo::AddUser(user);
        } else if (ok) {
            written = XMLUserInfo::ModifyUserWithPwd(XMLUserInfo::GetUserId(item->text(0)), name, roleId,
                                                     QString::fromLatin1(stored), desc, right, channels);
        }
    } else if (name == item->text(0)) {
        // Neither name nor password changed, so the stored text still matches and is left alone.
        written = XMLUserInfo::ModifyUser(XMLUserInfo::GetUserId(name), name, roleId, desc, right, channels);
    } else {
        // Renamed with the password kept: it is enciphered again under the new name, so the
        // login (which deciphers with the typed name) still accepts it.
        const QString oldName = item->text(0);
        // Id and password text are both still filed under the old name, which is also the one
        // needed for deciphering.
        const QString id = XMLUserInfo::GetUserId(oldName);
        char plain[256];
        std::memset(plain, 0, sizeof plain);
        if (DecryptPassword(XMLUserInfo::GetUserPwd(oldName).toLatin1().constData(), plain,
                            oldName.toUtf8().constData())) {
            // The kept password may have fitted with the old name but not with a longer new one.
            // The buffer is wiped before this early return too.
            if (!PasswordFitsStoredForm(plain, prefix.constData())) {
                Wipe(plain, sizeof plain);
                ShowMessage(Tr(kTooLongKey));
                return false;
            }
            const bool ok = EncryptPassword(plain, stored, prefix.constData());
            Wipe(plain, sizeof plain);
            if (ok)
                written = XMLUserInfo::ModifyUserWithPwd(id, name, roleId, QString::fromLatin1(stored), desc, right,
                                                         channels);
        } else {
            // If the stored text does not decipher, it cannot be enciphered anew. The other fields
            // are saved and the password is not passed.
            written = XMLUserInfo::ModifyUser(id, name, roleId, desc, right, channels);
        }
    }
    if (!written)
        ShowMessage(Tr(kWriteFailedKey));
    return written;
}

void CUsersWidget::BackToInfoView()
{
    ui.stackedRight->setCurrentIndex(0);
    ui.wndLeftContainer->setEnabled(true);
}

// On failure the edit page stays open with the input intact. Editing needs a current item; adding
// does not, and the save methods do not touch the item then. It must not be used after
// BuildUserTree, which deletes it.
void CUsersWidget::save()
{
    QTreeWidgetItem* item = ui.userstree->currentItem();
    const QString name = ui.lineName_2->text();
    bool done = false;
    switch (m_editMode) {
    case EditRole:
        done = item && SaveRole(item, name, false);
        break;
    case EditUser:
        done = item && SaveUser(item, name, false);
        break;
    case AddingRole:
        done = SaveRole(item, name, true);
        break;
    case AddingUser:
        done = SaveUser(item, name, true);
        break;
    default:
        break;
    }
    if (!done)
        return;
    BackToInfoView();
    BuildUserTree();
    Updatewidget();
}

// The name is copied first, as the item dies in the rebuild. "admin" is refused at both levels
// before asking.
void CUsersWidget::deleteRoleOrUser()
{
    QTreeWidgetItem* item = ui.userstree->currentItem();
    if (!item)
        return;
    const QString name = item->text(0);
    bool written = true;
    if (IsUserItem(item)) {
        if (name == kAdmin) {
            ShowMessage(Tr("User.Admin user can not be deleted."));
            return;
        }
        if (!Ask(Tr("User.Delete User ") + name + QStringLiteral("?")))
            return;
        written = XMLUserInfo::DeleteUser(name);
    } else {
        if (name == kAdmin) {
            ShowMessage(Tr("User.Admin role can not be deleted."));
            return;
        }
        if (!Ask(Tr("User.Delete") + name + Tr("User.role and all users under this role?")))
            return;
        written = XMLRoleInfo::DeleteRole(name);
    }
    if (!written)
        ShowMessage(Tr(kWriteFailedKey));
    // Rebuilt even after a failed write, so the tree shows what the stores really hold.
    BuildUserTree();
}

// Nothing is written before save, so leaving only means showing the stored data again.
void CUsersWidget::quit()
{
    if (!Ask(Tr("User.Exit without save?")))
        return;
    BackToInfoView();
    Updatewidget();
}

void CUsersWidget::slo_drop(QTreeWidgetItem* userItem, QTreeWidgetItem* roleItem)
{
    // Only a user other than "admin" goes, and only onto a role of this tree.
    if (!userItem || !roleItem || !userItem->parent() || roleItem->parent() || userItem->text(0) == kAdmin ||
        roleItem->treeWidget() != ui.userstree || userItem->treeWidget() != ui.userstree)
        return;
    // The item must leave its old parent first, because Qt ignores addChild for an item that still
    // has one. The tree is changed before the store, and a failed write is put right by the
    // rebuild below.
    userItem->parent()->removeChild(userItem);
    roleItem->addChild(userItem);

    const QString userName = userItem->text(0);
    const QString roleName = roleItem->text(0);
    const int roleMask = RoleMask(roleName);
    // The user keeps only rights the new role also has: mask 7 dropped on a role with mask 3
    // stores at most 3. The narrowed value is written, so moving the user back does not restore
    // the rest. Channels are cut in the same way, except under "admin".
    const int mask = UserMask(userName) & roleMask & menurights::AllowedMask(roleName, roleMask, true);
    ChannelRightMap channels = XMLUserInfo::GetUserChannelRights(userName);
    if (roleName != kAdmin)
        RestrictChannelRights(XMLRoleInfo::GetRoleChannelRights(roleName), channels);
    // The name stays the same, so the stored password remains valid and is not passed.
    const bool written = XMLUserInfo::ModifyUser(XMLUserInfo::GetUserId(userName), userName, RoleIdNumber(roleName),
                                                 XMLUserInfo::GetUserDesc(userName),
                                                 rightsxml::EncipherMask(mask, userName), channels);
    // The rebuild deletes the items the drop is still working with, so it waits for the event
    // loop. Passing this as context cancels the call if the widget is gone by then.
    if (!written) {
        // After the drop has finished: the message, then the tree as the stores hold it.
        QTimer::singleShot(0, this, [this] {
            ShowMessage(Tr(kWriteFailedKey));
            BuildUserTree();
        });
    }
}
