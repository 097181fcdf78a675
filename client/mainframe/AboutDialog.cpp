/*
 * Builds the About dialog in two steps: setupUi creates an icon above six caption and value rows
 * filled with placeholder text, then the constructor embeds that form in the title dialog and
 * replaces the placeholders with translated captions and values from the application settings. The
 * row index 0 to 5 ties everything together, so kRows, the form's arrays and the constructor's two
 * local arrays must keep the same order. The settings are read once, at construction, so a later
 * change shows only in a new dialog.
 */
#include "mainframe/AboutDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "core/InitLanguage.h"

namespace {
struct RowNames { const char* row; const char* layout; const char* caption; const char* value; };
// These become Qt object names, which style sheets and findChild match by exact spelling; renaming
// one gives no compile error but silently stops such a match.
const RowNames kRows[6] = {
    {"NameWnd", "horizontalLayout", "labName", "labName_d"},
    {"VersionWnd", "horizontalLayout_2", "labVersion", "labVersion_d"},
    {"RealseDataWnd", "horizontalLayout_3", "labRealseData", "labRealseData_d"},
    {"EmailWnd", "horizontalLayout_4", "labEmail", "labEmail_d"},
    {"HomeWnd", "horizontalLayout_5", "labHome", "labHome_d"},
    {"ContactWnd", "horizontalLayout_6", "labContact", "labContact_d"},
};
}  // namespace

void Ui_CAboutDialogClass::setupUi(QDialog* form)
{
    form->setObjectName(QStringLiteral("CAboutDialogClass"));
    form->resize(271, 254);
    form->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout->addWidget(centralWidget);
    verticalLayout_2 = new QVBoxLayout(centralWidget);
    verticalLayout_2->setSpacing(0);
    horizontalLayout_7 = new QHBoxLayout();
    // Equal expanding spacers on both sides keep the fixed 96-pixel icon centred.
    horizontalLayout_7->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labIcon = new QLabel(centralWidget);
    labIcon->setObjectName(QStringLiteral("labIcon"));
    labIcon->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    labIcon->setMinimumSize(96, 96);
    labIcon->setMaximumSize(96, 96);
    horizontalLayout_7->addWidget(labIcon);
    horizontalLayout_7->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout_7);
    for (int i = 0; i < 6; ++i) {
        rows[i] = new QWidget(centralWidget);
        rows[i]->setObjectName(QString::fromLatin1(kRows[i].row));
        auto* layout = new QHBoxLayout(rows[i]);
        layout->setObjectName(QString::fromLatin1(kRows[i].layout));
        layout->setSpacing(10);
        layout->setContentsMargins(0, 0, 0, 0);
        // Both labels are children of the row widget, so hiding rows[i] hides them together and
        // the vertical layout closes the gap.
        captions[i] = new QLabel(rows[i]);
        captions[i]->setObjectName(QString::fromLatin1(kRows[i].caption));
        captions[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values[i] = new QLabel(rows[i]);
        values[i]->setObjectName(QString::fromLatin1(kRows[i].value));
        layout->addWidget(captions[i]);
        layout->addWidget(values[i]);
        captions[i]->setText(QCoreApplication::translate("CAboutDialogClass", "TextLabel"));
        values[i]->setText(QCoreApplication::translate("CAboutDialogClass", "TextLabel"));
        verticalLayout_2->addWidget(rows[i]);
    }
    // One label per row is enough, since a row is as high as its tallest label: rows 0 to 2 get
    // their 23 pixels from the caption, rows 3 to 5 from the value.
    for (QLabel* l : {captions[0], captions[1], captions[2], values[3], values[4], values[5]})
        l->setMinimumHeight(23);
    form->setWindowTitle(QCoreApplication::translate("CAboutDialogClass", "Dialog"));
}

CAboutDialog::CAboutDialog(QWidget* parent)
    : CTitleDialog(parent, true)
{
    m_form = new QDialog(nullptr);
    ui.setupUi(m_form);
    // Adding the form to the layout gives it a parent, which turns this parentless QDialog into an
    // embedded widget and makes Qt delete it; the destructor therefore has nothing to free.
    m_contentLayout->addWidget(m_form);
    SetTitle(TranslateText(QStringLiteral("Main.About")));
    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    const QPixmap icon(s.m_strSkinPath + QStringLiteral("/TabImages/icon.ico"));
    // A missing or unreadable icon file gives a null pixmap; the label then stays empty but keeps
    // its space. Any other size is stretched to a 96-pixel square.
    if (!icon.isNull())
        ui.labIcon->setPixmap(icon.scaled(96, 96, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    const char* captions[6] = {"Main.User Name:", "Main.Version:", "Main.Realse Data:",
                               "Main.Email:", "Main.Home Page:", "Main.Contact No:"};
    const QString values[6] = {s.m_strAboutName, s.m_strAboutVersion, s.m_strAboutRealseData,
                               s.m_strAboutEmail, s.m_strAboutHome, s.m_strAboutContact};
    for (int i = 0; i < 6; ++i) {
        ui.captions[i]->setText(TranslateText(QString::fromLatin1(captions[i])));
        if (values[i].isEmpty())
            ui.rows[i]->hide();
        else
            ui.values[i]->setText(values[i]);
    }
}

CAboutDialog::~CAboutDialog() = default;
