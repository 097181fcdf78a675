/*
 * Builds a small message form in code and places it in the content area of the title dialog it
 * derives from. The constructor lays out icon, text and button row, fills in the translated
 * captions and hides Cancel. A caller then sets the message, shows Cancel if the user is to have a
 * choice, and runs the dialog; each button's click reaches a slot that ends it with accept or
 * reject.
 */
#include "widgets/Information.h"

#include "core/InitLanguage.h"
#include "widgets/WidgetSkin.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

CInformation::CInformation(QWidget* parent)
    : CTitleDialog(parent, true)
{
    // Made without a parent; adding it to m_contentLayout below turns it into a child widget, so
    // it shows inside this dialog and not as a window of its own.
    m_form = new QDialog;
    m_form->setObjectName(QStringLiteral("CInformasionClass"));
    m_form->resize(311, 131);
    verticalLayout = new QVBoxLayout(m_form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(m_form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(centralWidget);

    labtext = new QLabel(centralWidget);
    labtext->setObjectName(QStringLiteral("labtext"));
    // centralWidget has no layout, so these places stay put when the dialog grows. The icon ends
    // at 20 + 34 = 54; the text runs from 60 to 291, 20 pixels short of the form's 311.
    labtext->setGeometry(60, 20, 231, 81);
    labtext->setMinimumSize(0, 0);
    labtext->setMaximumWidth(300);
    labtext->setScaledContents(false);
    labtext->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labtext->setWordWrap(true);
    labtext->setOpenExternalLinks(false);

    labpix = new QLabel(centralWidget);
    labpix->setObjectName(QStringLiteral("labpix"));
    labpix->setGeometry(20, 40, 34, 30);
    labpix->setFixedSize(34, 30);

    layoutWidget = new QWidget(centralWidget);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(0, 100, 311, 25);
    horizontalLayout = new QHBoxLayout(layoutWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // Takes up the spare width and pushes the buttons to the right end; a hidden Cancel takes no
    // room, so OK then sits in its place.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOk = new QPushButton(layoutWidget);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(75, 23);
    horizontalLayout->addWidget(btnOk);
    btnCancel = new QPushButton(layoutWidget);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumSize(75, 23);
    btnCancel->setMaximumWidth(75);
    horizontalLayout->addWidget(btnCancel);

    m_contentLayout->addWidget(m_form);

    SetTitle(TranslateText(QStringLiteral("MyCtrl.Informasion")));
    labtext->setWordWrap(true);
    labpix->setPixmap(QPixmap(WidgetResourceFolder() + QStringLiteral("/Common/Warning_tip.png")));
    btnOk->setText(TranslateText(QStringLiteral("MyCtrl.OK")));
    btnCancel->setText(TranslateText(QStringLiteral("MyCtrl.Cancel")));
    btnCancel->hide();

    connect(btnOk, &QPushButton::clicked, this, &CInformation::btnOk_click);
    connect(btnCancel, &QPushButton::clicked, this, &CInformation::btnCancel_click);
    resize(325, 169);
}

CInformation::~CInformation() = default;

void CInformation::SetText(const QString& text)
{
    labtext->setText(text);
}

void CInformation::ShowCancel()
{
    // Stays shown for the life of the box: nothing here hides it again.
    btnCancel->show();
}

void CInformation::btnOk_click()
{
    accept();
}

void CInformation::btnCancel_click()
{
    reject();
}
