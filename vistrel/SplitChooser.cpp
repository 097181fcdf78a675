/*
 * Builds a button that shows a split preview with a caption, and a popup that offers ten normal
 * and ten custom splits to choose from. A click in the popup leaves as one signal with the kind
 * and index, and the popup hides itself. Custom previews are redrawn at each showing, while normal
 * ones are drawn once. The split editor comes from a factory that must be set beforehand, or the
 * edit button only closes the popup. Paths, style and preview size are shared through
 * CSplitConfig.
 */
#include "vistrel/SplitChooser.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "vistrel/SplitConfig.h"

namespace {
// Empty until SetSplitEditorFactory is called, and shared by all popups; a later call replaces it
// for those already built.
std::function<QDialog*()>& EditorFactory()
{
    static std::function<QDialog*()> factory;
    return factory;
}
}  // namespace

// Reads the file anew on each call, so a changed path takes effect the next time. An unset path or
// a file that cannot be opened gives an empty sheet, which means no styling.
QString LiveViewStyleSheet()
{
    CSplitConfig* config = CSplitConfig::Instance();
    if (config->m_strQssPath.isEmpty())
        return QString();
    QFile file(config->m_strQssPath + "/liveviewsheet.qss");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The searched text is taken literally, not as a regular expression: ".*?/a.png" in the sheet
    // becomes the resource path followed by "/a.png".
    return QString::fromUtf8(file.readAll()).replace(".*?", config->m_strResourcePath);
}

void SetSplitEditorFactory(std::function<QDialog*()> factory)
{
    EditorFactory() = std::move(factory);
}

CSplitButton::CSplitButton(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName("CSplitButton");
    resize(171, 35);
    setWindowTitle(QCoreApplication::translate("CSplitButton", "CSplitButton"));
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName("horizontalLayout");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName("frame");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(frame);
    auto* inner = new QHBoxLayout(frame);
    inner->setObjectName("horizontalLayout_2");
    inner->setSpacing(1);
    inner->setContentsMargins(15, 1, 1, 1);
    m_pBtnPic = new QToolButton(frame);
    m_pBtnPic->setObjectName("btnpic");
    m_pBtnPic->setMinimumSize(30, 30);
    m_pBtnPic->setStyleSheet("border-image: url();background-color:#transparent;");
    m_pLabel = new QLabel("TextLabel", frame);
    m_pLabel->setObjectName("label");
    m_pLabel->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_pBtnPic);
    inner->addWidget(m_pLabel);
    // The tool button consumes its own mouse press, so a click on it reaches sig_clicked only
    // through this connection. A press on the label or frame is passed up to mousePressEvent and
    // emits the signal at once, without waiting for the release.
    connect(m_pBtnPic, SIGNAL(clicked()), this, SIGNAL(sig_clicked()));
}

void CSplitButton::SetIcon(const QPixmap& pixmap)
{
    // The size is read at the time of the call; a later change of the shared preview size needs
    // another SetIcon.
    m_pBtnPic->setIconSize(CSplitConfig::Instance()->m_PreviewSize);
    m_pBtnPic->setIcon(QIcon(pixmap));
}

void CSplitButton::SetText(const QString& text)
{
    m_pLabel->setText(text);
}

// Replaces the whole style sheet of the button. The current one has white text in both styles,
// while the others switch it with the background: white on dark, black on light.
void CSplitButton::SetCurrent(bool current)
{
    const bool dark = CSplitConfig::Instance()->m_nStyle == 1;
    if (current)
        setStyleSheet(QString("background-color:#%1;color:#ffffff;QToolButton{border-image: url();background-color:transparent;}")
                          .arg(dark ? "e90202" : "2279c3"));
    else
        setStyleSheet(QString("background-color:#%1;color:#%2;QToolButton{border-image: url();background-color:#transparent;}")
                          .arg(dark ? "222428" : "aeb6c5", dark ? "ffffff" : "000000"));
}

void CSplitButton::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    emit sig_clicked();
}

CSplitCustomDialog::CSplitCustomDialog(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName("CSplitCustomDialog");
    resize(238, 274);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(tr("CSplitCustomDialog"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName("verticalLayout_2");
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* menu = new QWidget(this);
    menu->setObjectName("MenuWidget");
    outer->addWidget(menu);
    auto* column = new QVBoxLayout(menu);
    column->setObjectName("_2");
    column->setSpacing(6);
    column->setContentsMargins(11, 11, 11, 11);
    auto* labNormal = new QLabel("TextLabel", menu);
    labNormal->setObjectName("labNormal");
    labNormal->setMinimumHeight(23);
    auto* labCustom = new QLabel("TextLabel", menu);
    labCustom->setObjectName("labCustom");
    labCustom->setMinimumHeight(23);
    // Adds a line of five buttons and stores them from index from onwards, so the calls with 0 and
    // 5 together fill an array of ten. Object names count from 1: index 5 of the normal splits is
    // "btnN6", a name a style sheet can select by.
    auto row = [&](const char* name, const char* prefix, QToolButton** buttons, int from) {
        auto* line = new QHBoxLayout;
        line->setObjectName(name);
        line->setSpacing(6);
        for (int i = from; i < from + 5; ++i)
        {
            buttons[i] = new QToolButton(menu);
            buttons[i]->setObjectName(QString("%1%2").arg(prefix).arg(i + 1));
            buttons[i]->setMinimumSize(30, 30);
            line->addWidget(buttons[i]);
        }
        column->addLayout(line);
    };
    column->addWidget(labNormal);
    row("horizontalLayout", "btnN", m_pNormal, 0);
    row("horizontalLayout_2", "btnN", m_pNormal, 5);
    column->addWidget(labCustom);
    row("horizontalLayout_3", "btnC", m_pCustom, 0);
    row("horizontalLayout_4", "btnC", m_pCustom, 5);
    auto* bottom = new QWidget(menu);
    bottom->setObjectName("widget");
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setObjectName("horizontalLayout_5");
    bottomRow->setSpacing(0);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer takes up the free width and pushes the edit button to the right edge.
    bottomRow->addItem(new QSpacerItem(313, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pBtnEdit = new QToolButton(bottom);
    m_pBtnEdit->setObjectName("btnEditSplit");
    m_pBtnEdit->setFixedSize(21, 17);
    bottomRow->addWidget(m_pBtnEdit);
    column->addWidget(bottom);

    // The popup flag makes this a window of its own even with a parent, which still owns it. Qt
    // closes such a window on a press outside it.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Popup);
    setStyleSheet(LiveViewStyleSheet());
    labNormal->setText(TranslateText("Vistrel.Normal Split"));
    labCustom->setText(TranslateText("Vistrel.Custom Split"));
    CSplitConfig* config = CSplitConfig::Instance();
    // Set before the loops that read it; CSplitButton::SetIcon uses the same shared value.
    config->m_PreviewSize = QSize(30, 30);
    for (int i = 0; i < 10; ++i)
    {
        m_pNormal[i]->setIconSize(config->m_PreviewSize);
        m_pCustom[i]->setIconSize(config->m_PreviewSize);
    }
    for (int i = 0; i < 10; ++i)
        m_pNormal[i]->setIcon(QIcon(config->DrawPreview(false, i, "#5c6576", "#eeeeee")));
    m_pBtnEdit->setToolTip(TranslateText("Vistrel.Edit split"));
    slot_setbtnCIcon();
    setMouseTracking(true);
    connect(m_pBtnEdit, SIGNAL(clicked()), this, SLOT(btnEditclicked()));
    // All twenty buttons share one slot, which finds out by sender() which of them was clicked.
    for (QToolButton* b : m_pNormal)
        connect(b, SIGNAL(clicked()), this, SLOT(slot_btnWndSwidch()));
    for (QToolButton* b : m_pCustom)
        connect(b, SIGNAL(clicked()), this, SLOT(slot_btnWndSwidch()));
}

// Returns null for an index outside 0 to 9; the popup keeps ownership of the button.
QToolButton* CSplitCustomDialog::PreviewButton(bool custom, int index) const
{
    if (index < 0 || index >= 10)
        return nullptr;
    return custom ? m_pCustom[index] : m_pNormal[index];
}

void CSplitCustomDialog::btnEditclicked()
{
    // Hidden first, because an open popup grabs the mouse and would get in the way of the modal
    // editor.
    hide();
    const auto& factory = EditorFactory();
    if (!factory)
        return;
    // The factory hands over ownership: the dialog is deleted when this method returns, after
    // exec() has blocked until it is closed. A null result opens nothing.
    std::unique_ptr<QDialog> editor(factory());
    if (editor)
        editor->exec();
}

// Turns the sender into kind 0 for normal or 1 for custom and its index: the fourth custom button
// emits (1, 3). Called directly there is no sender, so nothing matches and the popup only hides.
void CSplitCustomDialog::slot_btnWndSwidch()
{
    const QObject* from = sender();
    for (int i = 0; i < 10; ++i)
    {
        const int kind = from == m_pNormal[i] ? 0 : from == m_pCustom[i] ? 1 : -1;
        if (kind < 0)
            continue;
        emit sig_btnWndSwidch(kind, i);
        break;
    }
    hide();
}

// Redraws the custom previews from the current configuration. It is a slot, so it can also be
// connected to a signal that reports changed splits.
void CSplitCustomDialog::slot_setbtnCIcon()
{
    CSplitConfig* config = CSplitConfig::Instance();
    config->m_PreviewSize = QSize(30, 30);
    for (int i = 0; i < 10; ++i)
        m_pCustom[i]->setIcon(QIcon(config->DrawPreview(true, i, "#5c6576", "#eeeeee")));
}

void CSplitCustomDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The popup needs the focus itself, since focusOutEvent hides it when the focus goes
    // elsewhere.
    setFocus();
    // Splits may have been edited since the last showing, so their icons are renewed.
    slot_setbtnCIcon();
}

void CSplitCustomDialog::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    hide();
}

void CSplitCustomDialog::mousePressEvent(QMouseEvent* event)
{
    // Must come before the base handler, which closes a popup on a press outside it. Without the
    // attribute Qt may replay that press to the widget underneath, and a button that opens the
    // popup could open it again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
}
