/*
 * Adds or renames groups, and renames saved views, from one name field. m_bAdd chooses between
 * ApplyAdd and ApplyRename, and m_nKind selects the target inside them; slot_btnAdd closes the
 * dialog only when they return true. Organization groups go through the main window, view groups
 * and views through XMLViewInfo followed by sig_updateView. m_nKind, and for a rename m_nItemId,
 * have to be set before a button is used.
 */
#include "pages/liveview/VideoGroupAddDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cstring>

#include "core/InitLanguage.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/liveview/LiveViewRules.h"
#include "store/ConfigStore.h"
#include "store/XMLViewInfo.h"

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

// Clears the whole field first, because a rename starts from a stored record: writing "Gate" over
// "Entrance" would otherwise leave "Gateance". The copy takes as many bytes as Utf8Prefix returns,
// so kOrgNameBytes has to stay within the size of OrgName. The limit counts UTF-8 bytes, not
// characters, so a name in a non-Latin script reaches it sooner.
void PutOrgName(OrgRecord& org, const QString& name)
{
    const QByteArray u = liveview::Utf8Prefix(name, CVideoGroupAddDialog::kOrgNameBytes);
    std::memset(org.OrgName, 0, sizeof org.OrgName);
    std::memcpy(org.OrgName, u.constData(), static_cast<size_t>(u.size()));
}

}  // namespace

CVideoGroupAddDialog::CVideoGroupAddDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("CVideoGroupAddDialogClass"));
    form->resize(318, 127);
    auto* v = new QVBoxLayout(form);
    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(20, 0, 20, 0);
    labGroudName = new QLabel(Tr("LiveView.Groud Name:"), form);
    labGroudName->setObjectName(QStringLiteral("labGroudName"));
    labGroudName->setFixedHeight(23);
    lineGroudName = new QLineEdit(form);
    lineGroudName->setObjectName(QStringLiteral("lineGroudName"));
    lineGroudName->setFixedHeight(23);
    lineGroudName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    nameRow->addWidget(labGroudName);
    nameRow->addWidget(lineGroudName);
    v->addLayout(nameRow);
    labHint = new QLabel(form);
    labHint->setObjectName(QStringLiteral("labHint"));
    labHint->setFixedHeight(23);
    labHint->setStyleSheet(QStringLiteral("color:red;"));
    labHint->setAlignment(Qt::AlignCenter);
    labHint->hide();
    v->addWidget(labHint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSaveContinue = new QPushButton(Tr("LiveView.Save Add Cantinue"), form);
    btnSaveContinue->setObjectName(QStringLiteral("btnSaveContinue"));
    btnSaveContinue->setFixedSize(130, 23);
    btnOk = new QPushButton(Tr("LiveView.Add"), form);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(75, 23);
    btnCancel = new QPushButton(Tr("LiveView.Cancel"), form);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 23);
    buttons->addWidget(btnSaveContinue);
    buttons->addSpacerItem(new QSpacerItem(6, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    buttons->addWidget(btnOk);
    buttons->addSpacerItem(new QSpacerItem(6, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);
    m_contentLayout->addWidget(form);
    SetTitle(Tr("LiveView.Add Group"));

    connect(btnSaveContinue, &QPushButton::clicked, this, &CVideoGroupAddDialog::slot_btnSave);
    connect(btnOk, &QPushButton::clicked, this, &CVideoGroupAddDialog::slot_btnAdd);
    connect(btnCancel, &QPushButton::clicked, this, &CVideoGroupAddDialog::slot_btnCancel);
}

// The save-and-continue button has to go in this mode, because slot_btnSave calls ApplyAdd
// whatever m_bAdd says and would create a new group.
void CVideoGroupAddDialog::SetRenameMode()
{
    m_bAdd = false;
    SetTitle(Tr("LiveView.Rename"));
    btnSaveContinue->hide();
}

void CVideoGroupAddDialog::Hint(const char* key)
{
    labHint->setText(Tr(key));
    labHint->show();
}

// An empty name or one already in use gets a hint. A missing main window, or a kind other than the
// two group kinds, returns false without one; a saved view can be renamed here but not added.
bool CVideoGroupAddDialog::ApplyAdd()
{
    const QString name = lineGroudName->text();
    if (name.isEmpty()) {
        Hint("LiveView.Place input a Groud Name.");
        return false;
    }
    switch (m_nKind) {
    case OrgGroup: {
        FatherTabWidget* w = FatherTabWidget::MainWindow();
        if (!w)
            return false;
        OrgRecord org;
        org.OrgID = 0;
        org.ID = 0;
        org.OrgType = 0;
        PutOrgName(org, name);
        // A name another organization has is refused by the main window; say so and let the
        // operator choose another rather than closing as if it had been added.
        if (w->AddGroupOrg(&org) != 0) {
            Hint("LiveView.Groud name existed.");
            return false;
        }
        return true;
    }
    case ViewGroup:
        if (XMLViewInfo::GroupNameExists(name)) {
            Hint("LiveView.Groud name existed.");
            return false;
        }
        XMLViewInfo::AddGroup(name);
        // Emitted after the change, so that a listener that reads the groups again finds the new
        // one.
        emit sig_updateView();
        return true;
    default:
        return false;
    }
}

bool CVideoGroupAddDialog::ApplyRename()
{
    const QString name = lineGroudName->text();
    if (name.isEmpty()) {
        Hint("LiveView.Place input a Groud Name.");
        return false;
    }
    // The kind decides what m_nItemId refers to: an organization, a view group or a view.
    // XMLViewInfo takes the id as text, the store as a number.
    switch (m_nKind) {
    case OrgGroup: {
        CConfigStore* store = CConfigStore::GetInstance();
        FatherTabWidget* w = FatherTabWidget::MainWindow();
        OrgRecord org;
        // The stored record is read first and only its name replaced, so its other fields reach
        // the main window unchanged. FindOrg gives 0 on success; if the record is not found, the
        // rename ends and the dialog stays open.
        if (!store || !w || store->FindOrg(m_nItemId, org) != 0)
            return false;
        PutOrgName(org, name);
        w->EditGroupOrg(org);
        return true;
    }
    case ViewGroup:
        XMLViewInfo::RenameGroup(QString::number(m_nItemId), name);
        emit sig_updateView();
        return true;
    case View:
        XMLViewInfo::RenameView(QString::number(m_nItemId), name);
        emit sig_updateView();
        return true;
    default:
        return false;
    }
}

void CVideoGroupAddDialog::slot_btnAdd()
{
    if (m_bAdd ? ApplyAdd() : ApplyRename())
        close();
}

// Leaves the dialog open and empties the field, ready for the next name.
void CVideoGroupAddDialog::slot_btnSave()
{
    ApplyAdd();
    lineGroudName->clear();
}

void CVideoGroupAddDialog::slot_btnCancel()
{
    close();
}
