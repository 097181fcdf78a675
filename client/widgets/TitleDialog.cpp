#include "widgets/TitleDialog.h"

#include "widgets/WidgetSkin.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

// Watches the dialogs that make up a title dialog's body (dialogs that are no windows of
// their own) for Escape before their own handling rejects them.
class TitleDialogBodyKeys : public QObject
{
public:
    explicit TitleDialogBodyKeys(CTitleDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
    }

    void Watch()
    {
        for (QDialog* body : m_dialog->findChildren<QDialog*>()) {
            // Not the bodies of its own message boxes and other windows: they watch their own.
            if (!body->isWindow() && body->window() == m_dialog)
                body->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return QObject::eventFilter(watched, event);
        if (!m_dialog->m_btnClose.isHidden())
            m_dialog->slot_Closewindow();
        return true;
    }

private:
    CTitleDialog* m_dialog;
};

CTitleDialog::CTitleDialog(QWidget* parent, bool translucent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CTitleDialog"));
    setStyleSheet(ReadDialogSheet());
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setAlignment(Qt::AlignTop);
    m_mainLayout->addWidget(&m_titleBar);

    QFrame* content = new QFrame(this);
    content->setObjectName(QStringLiteral("background"));
    // The frame takes every pixel below the title bar, also when the dialog is given more
    // height than its body asks for: a translucent window paints nothing where no widget
    // does, which shows as a black band on an X server without a compositor. The body keeps
    // its own height at the top of the frame.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_mainLayout->addWidget(content);
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_contentLayout->setAlignment(Qt::AlignTop);

    QHBoxLayout* barLayout = new QHBoxLayout(&m_titleBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    m_labTitle.setAlignment(Qt::AlignCenter);
    m_titleBar.setFixedHeight(27);
    m_titleBar.setObjectName(QStringLiteral("titlebar"));
    // Top and bottom margins leave less than the label's minimum height inside the bar;
    // kept so every dialog's title sits where the skin expects it.
    barLayout->setContentsMargins(10, 4, 4, 15);
    m_btnClose.setFixedSize(18, 18);
    m_btnClose.setObjectName(QStringLiteral("close"));
    barLayout->addWidget(&m_labTitle);
    m_labTitle.setObjectName(QStringLiteral("labtitle"));
    m_labTitle.setMinimumHeight(23);
    barLayout->addWidget(&m_btnClose);

    connect(&m_btnClose, &QToolButton::clicked, this, &CTitleDialog::slot_Closewindow);

    m_bDragging = false;
    if (translucent)
        setAttribute(Qt::WA_TranslucentBackground);
}

CTitleDialog::~CTitleDialog() = default;

QString CTitleDialog::ExpandSkinFolder(QString text, const QString& folder)
{
    return text.replace(QStringLiteral(".*?"), folder, Qt::CaseSensitive);
}

QString CTitleDialog::ReadDialogSheet()
{
    QFile file(WidgetQssFolder() + QStringLiteral("/dialogsheet.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return ExpandSkinFolder(QString::fromUtf8(file.readAll()), WidgetResourceFolder());
}

void CTitleDialog::SetTitle(const QString& text)
{
    m_labTitle.setText(text);
}

void CTitleDialog::SetTitleLeft()
{
    m_labTitle.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CTitleDialog::SetCloseVisible(bool visible)
{
    m_btnClose.setVisible(visible);
}

void CTitleDialog::slot_Closewindow()
{
    close();
}

void CTitleDialog::slot_Close()
{
    close();
}

bool CTitleDialog::event(QEvent* event)
{
    // The body is complete once the dialog shows; a filter installed twice acts once.
    if (event->type() == QEvent::Show) {
        if (!m_bodyKeys)
            m_bodyKeys = new TitleDialogBodyKeys(this);
        m_bodyKeys->Watch();
    }
    return QDialog::event(event);
}

void CTitleDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (event->pos().y() < kDragBandHeight)
        m_bDragging = true;
    m_pressWindowPos = pos();
    m_pressMousePos = event->globalPos();
}

void CTitleDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bDragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CTitleDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging)
        move(m_pressWindowPos + (event->globalPos() - m_pressMousePos));
}

void CTitleDialog::closeEvent(QCloseEvent*)
{
}
