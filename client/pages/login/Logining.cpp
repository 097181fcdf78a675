/*
 * Shows a modal loading splash and takes it down again. The CLogining constructor lays out the
 * labels, loads the skin and starts the spinner; paintEvent then draws the background and the text
 * itself. CLoginingHolder holds at most one splash: Show blocks in the dialog's own event loop, so
 * Quit has to be called from something that loop runs, and closing the dialog there lets Show
 * return.
 */
#include "pages/login/Logining.h"

#include "core/AppContext.h"
#include "pages/login/LoginSheet.h"
#include "widgets/WaitingDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

CLogining::CLogining(QWidget* parent)
    : QDialog(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("CLogining"));
    m_container->resize(754, 478);
    outer->addWidget(m_container);
    gridLayout = new QGridLayout(m_container);
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(m_container);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout->addWidget(centralWidget, 0, 0);
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    // This spacer and its twin at the end both expand, which keeps the picture row and the text
    // row vertically centred.
    verticalLayout->addSpacerItem(new QSpacerItem(20, 156, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* row2 = new QHBoxLayout;
    row2->setSpacing(6);
    row2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labGif = new QLabel(centralWidget);
    labGif->setObjectName(QStringLiteral("labGif"));
    labGif->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labGif->setMinimumSize(100, 100);
    row2->addWidget(labGif);
    row2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(row2);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labtext = new QLabel(centralWidget);
    labtext->setObjectName(QStringLiteral("labtext"));
    QFont f = labtext->font();
    f.setPointSize(15);
    labtext->setFont(f);
    labtext->setAlignment(Qt::AlignCenter);
    row->addWidget(labtext);
    row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(row);
    verticalLayout->addSpacerItem(new QSpacerItem(20, 156, QSizePolicy::Minimum, QSizePolicy::Expanding));

    setStyleSheet(LoginSheet::Read());
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    // Goes with the frameless flag above, which Qt needs on Windows for a translucent window.
    setAttribute(Qt::WA_TranslucentBackground);
    background = LoginSheet::Background();
    if (!background.isNull())
        resize(background.size());

    // The still picture: the busy indication comes from the spinner and the painted text.
    if (!background.isNull())
        labGif->setPixmap(background.scaled(labGif->minimumSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    waiting = new CWaitingDialog(this);
    // Fixed geometry outside the layouts, matched to the text rectangle in paintEvent: both use x
    // 320 and width 100, and the spinner's bottom at 180 + 100 = 280 leaves 20 pixels above the
    // text at 300. Move the two together.
    waiting->setGeometry(320, 180, 100, 100);
    waiting->SetShowWhenStopped(true);
    waiting->StartSpin();

    setCursor(Qt::WaitCursor);
}

CLogining::~CLogining() = default;

QColor CLogining::TextColourForStyle(int nStyle)
{
    return nStyle == 1 ? QColor(220, 220, 220, 255) : QColor();
}

void CLogining::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class handles the event, as a widget
        // must not have two painters active at once.
        QPainter painter(this);
        if (!background.isNull())
            painter.drawPixmap(rect(), background.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        const QColor colour = TextColourForStyle(CAppContext::GetInstance()->m_Settings.m_nStyle);
        if (colour.isValid())
            painter.setPen(colour);
        painter.setFont(QFont(QStringLiteral("微软雅黑"), 14, -1, false));
        painter.drawText(QRect(320, 300, 100, 30), Qt::AlignCenter, QStringLiteral("loading..."));
    }
    QDialog::paintEvent(event);
}

CLoginingHolder::~CLoginingHolder()
{
    Quit();
}

void CLoginingHolder::Show()
{
    // exec() below keeps handling events, so a second Show can arrive while the first is still
    // running; it must not stack another splash.
    if (m_splash)
        return;
    m_splash = new CLogining(nullptr);
    // Replaces the size the constructor took from the background picture; paintEvent stretches the
    // picture to fit, while the spinner and text keep their fixed coordinates.
    m_splash->resize(754, 478);
    m_splash->exec();
}

void CLoginingHolder::Quit()
{
    if (!m_splash)
        return;
    CLogining* splash = m_splash;
    // Cleared before close(), so that anything that runs during the closing already finds no
    // splash held.
    m_splash = nullptr;
    splash->close();
    // Deletion is left to the event loop because the splash's own exec() can still be on the call
    // stack here.
    splash->deleteLater();
}
