/*
 * Asks for a view name and group, then stores the layout of a live page under them. The dialog
 * fills its group list from XMLViewInfo when built and stays open while the name is refused; on OK
 * it keeps the answers in members, which SaveCurrentView reads once RunDialog has returned. That
 * method turns the page's window states into a ViewRecord and hands it to XMLViewInfo.
 */
#include "pages/liveview/SaveViewDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/InitLanguage.h"
#include "store/XMLViewInfo.h"

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

// Gives the group list taller rows: the icon is one pixel wide and 24 high, matching the icon size
// set on cmbGroup, and shows nothing. The fill is needed because a new QPixmap starts with
// undefined content.
QIcon SpacerIcon()
{
    QPixmap pix(1, 24);
    pix.fill(Qt::transparent);
    return QIcon(pix);
}

}  // namespace

CSaveViewDialog::CSaveViewDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("CSaveViewDialogClass"));
    auto* v = new QVBoxLayout(form);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    grid->setContentsMargins(20, 0, 20, 0);
    auto* labName = new QLabel(Tr("LiveView.View Name:"), form);
    labName->setObjectName(QStringLiteral("labName"));
    lineName = new QLineEdit(form);
    lineName->setObjectName(QStringLiteral("lineName"));
    lineName->setMinimumHeight(23);
    labHint = new QLabel(form);
    labHint->setObjectName(QStringLiteral("labHint"));
    labHint->setStyleSheet(QStringLiteral("color:red;"));
    labHint->hide();
    auto* labGroup = new QLabel(Tr("LiveView.View Group:"), form);
    labGroup->setObjectName(QStringLiteral("labGroup"));
    cmbGroup = new QComboBox(form);
    cmbGroup->setObjectName(QStringLiteral("cmbGroup"));
    cmbGroup->setMinimumHeight(23);
    cmbGroup->setIconSize(QSize(1, 24));
    grid->addWidget(labName, 0, 0);
    grid->addWidget(lineName, 0, 1);
    grid->addWidget(labHint, 1, 1);
    grid->addWidget(labGroup, 2, 0);
    grid->addWidget(cmbGroup, 2, 1);
    v->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(Tr("LiveView.Ok"), form);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setMinimumSize(75, 23);
    btnCancel = new QPushButton(Tr("LiveView.Cancel"), form);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumSize(75, 23);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);
    m_contentLayout->addWidget(form);
    SetTitle(Tr("LiveView.Save View"));
    resize(263, 130);

    // The map is keyed by group id as text, so the list follows string order: id 10 comes before
    // id 2. The id is kept as the item's data, so btnOk_click does not depend on the name or
    // position.
    QMap<QString, QString> groups;
    XMLViewInfo::GetGroups(groups);
    const QIcon icon = SpacerIcon();
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        cmbGroup->addItem(icon, it.value(), it.key().toInt());
    if (groups.isEmpty()) {
        labHint->setText(Tr("LiveView.Please create a view group!"));
        labHint->show();
    }

    connect(btnCancel, &QPushButton::clicked, this, &CSaveViewDialog::btnCancel_click);
    connect(btnOk, &QPushButton::clicked, this, &CSaveViewDialog::btnOk_click);
}

// An empty name is refused before the lookup, and a refusal shows its reason in labHint. m_strName
// and m_strGroupId are set only once the name passes, so a refused or cancelled run does not
// change them.
void CSaveViewDialog::btnOk_click()
{
    const QString name = lineName->text();
    const char* refusal = nullptr;
    if (name.isEmpty())
        refusal = "LiveView.Please input a view name!";
    else if (XMLViewInfo::ViewNameExists(name))
        refusal = "LiveView.View name existed.";
    if (refusal) {
        labHint->setText(Tr(refusal));
        labHint->show();
        return;
    }
    m_strName = name;
    m_strGroupId = QString::number(cmbGroup->currentData().toInt());
    accept();
}

void CSaveViewDialog::btnCancel_click()
{
    reject();
}

// ---- The live view page's save operation ------------------------------------------------------

#include "core/AppContext.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"

void CLiveViewWidget::SaveCurrentView()
{
    CSaveViewDialog dialog(nullptr);
    if (liveview::RunDialog(dialog) != QDialog::Accepted)
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    ViewRecord view;
    view.Groudid = dialog.GroupId();
    view.Name = dialog.ViewName();
    const int count = ctx->m_UiState.m_nWndCount;
    view.ScreenNumber = QString::number(count);
    // Windows keep their own numbers, gaps included: in a layout of 4 where only windows 0 and 2
    // have type 1, ScreenNumber is 4 and the record holds two entries, WndNo 0 and 2. The second
    // bound stops the index at the page's windows if the count is larger.
    for (int i = 0; i < count && i < liveview::kWindows; ++i) {
        CWindowState* state = ctx->GetLiveWndState(m_nPage, i);
        if (!state || state->m_nWndType != 1)
            continue;
        ViewWndRecord w;
        w.WndNo = QString::number(i);
        w.RealPlayType = QString::number(state->m_nStream);
        // Written as unsigned, so an id with the top bit set is stored as a positive number: -2
        // becomes 4294967294.
        w.DevID = QString::number(static_cast<uint32_t>(state->m_nDevID));
        w.ChannelNo = QString::number(state->m_nChannel);
        w.PlayStatus = QStringLiteral("1");
        w.ShowType = QStringLiteral("0");
        w.NerverFocus = QString::number(static_cast<unsigned>(state->m_nAutoStream));
        view.windows.append(w);
    }
    // Stored before the update so that the main window can find the new view; without a main
    // window the view is still saved.
    XMLViewInfo::AddView(view);
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->UpdateView();
}
