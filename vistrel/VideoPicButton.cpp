/*
 * Shows one of up to eight pictures on a tool button, chosen by whether it is enabled, pressed,
 * hovered and checked. SetButtonPicture reads a group's picture names and colours from an INI file
 * and hands them to SetPictures and SetFontColors; the event handlers then work out a state number
 * and pass it to SetState, which does the drawing. That number is also the index into the picture
 * list, so the list must keep the order of the State enum.
 */
#include "vistrel/VideoPicButton.h"

#include "vistrel/SplitConfig.h"
#include "vistrel/StyleConfig.h"

#include <QPalette>
#include <QPixmap>
#include <QSettings>

CVideoPicButton::CVideoPicButton(QWidget* parent)
    : QToolButton(parent)
{
    m_strButtonsPath = VistrelFolderFromProgram(QStringLiteral("../Resources/buttons/"));
    if (m_strButtonsPath.isEmpty())
        m_strButtonsPath = VistrelProgramFolder();
}

void CVideoPicButton::SetButtonPicture(const QString& group, bool styleSheetMode, const QString& fileName)
{
    QSettings ini(m_strButtonsPath + QLatin1Char('/') + fileName, QSettings::IniFormat);
    auto pic = [&](const char* key) {
        // A missing key gives just the folder path, so the list keeps its positions and later
        // states still find their own picture.
        return m_strButtonsPath + QLatin1Char('/') + ini.value(group + QLatin1String(key)).toString();
    };
    QStringList pictures;
    for (const char* key : {"/Normal", "/Hover", "/Click", "/Disable"})
        pictures << pic(key);
    // Checked pictures are read only for a checkable button, so setCheckable must come before this
    // call.
    if (isCheckable())
        for (const char* key : {"/CheckNormal", "/CheckHover", "/CheckClick", "/CheckDisable"})
            pictures << pic(key);
    SetPictures(pictures);
    if (!ini.value(group + QStringLiteral("/FontNormal")).toString().isEmpty())
    {
        QStringList colors;
        for (const char* key : {"/FontNormal", "/FontHover", "/FontClick", "/FontDisable"})
            colors << ini.value(group + QLatin1String(key)).toString();
        SetFontColors(colors);
    }
    // Last, so the state shown above used the mode the button had before.
    m_bStyleSheetMode = styleSheetMode;
}

void CVideoPicButton::SetPictures(const QStringList& pictures)
{
    m_Pictures = pictures;
    m_bCheckPictures = isCheckable();
    // The unique connection keeps repeated calls from running on_clicked several times per toggle.
    if (m_bCheckPictures)
        connect(this, &QToolButton::toggled, this, &CVideoPicButton::on_clicked, Qt::UniqueConnection);
    SetState(Checked() ? CheckNormal : Normal);
}

void CVideoPicButton::SetFontColors(const QStringList& colors)
{
    m_FontColors = colors;
    m_bFontColors = true;
}

void CVideoPicButton::SetState(int state)
{
    // A state without a picture changes nothing, not even ShownState: with four pictures,
    // CheckHover (5) is ignored.
    if (m_Pictures.size() < 4 || state < 0 || state > 7 || state >= m_Pictures.size())
        return;
    m_nShownState = state;
    const QString picture = m_Pictures.at(state);
    // Checked states share the unchecked colours: CheckClick is 6, and 6 % 4 = 2, the colour of
    // Click.
    const QString color = m_bFontColors ? m_FontColors.value(state % 4) : QString();
    if (!m_bStyleSheetMode)
    {
        if (m_bFontColors)
            setStyleSheet(QStringLiteral("QToolButton{ color:") + color + QLatin1Char('}'));
        QPixmap pix;
        if (pix.load(picture))
        {
            QPalette pal = palette();
            // The brush holds a copy scaled to the present size, which is why resizeEvent has to
            // set the state again.
            pal.setBrush(backgroundRole(),
                         QBrush(pix.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
            setPalette(pal);
            setAutoFillBackground(true);
        }
        return;
    }
    if (m_bFontColors)
        setStyleSheet(QStringLiteral("QToolButton{ color:") + color + QStringLiteral(";background-image:url(") + picture
                      + QStringLiteral(")}"));
    else
        setStyleSheet(QStringLiteral("QToolButton{background-image:url(") + picture + QStringLiteral(")}"));
}

void CVideoPicButton::SetButtonEnabled(bool enabled)
{
    if (enabled)
        SetState(Checked() ? CheckNormal : Normal);
    else
        SetState(Checked() ? CheckDisabled : Disabled);
    setEnabled(enabled);
}

void CVideoPicButton::on_clicked(bool bcheck)
{
    SetState(bcheck ? CheckClick : Click);
}

void CVideoPicButton::mousePressEvent(QMouseEvent* event)
{
    m_bPressed = true;
    SetState(Checked() ? CheckClick : Click);
    QToolButton::mousePressEvent(event);
}

void CVideoPicButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (isEnabled())
    {
        m_bPressed = false;
        if (Checked())
            SetState(m_bHovered ? CheckHover : CheckNormal);
        else
            SetState(m_bHovered ? Hover : Normal);
    }
    // The base class toggles a checkable button here, and the toggled signal then lets on_clicked
    // replace the picture chosen above.
    QToolButton::mouseReleaseEvent(event);
}

void CVideoPicButton::enterEvent(QEvent* event)
{
    if (isEnabled())
    {
        m_bHovered = true;
        SetState(Checked() ? CheckHover : Hover);
    }
    QToolButton::enterEvent(event);
}

void CVideoPicButton::leaveEvent(QEvent* event)
{
    if (isEnabled())
    {
        m_bHovered = false;
        // A button left while held down keeps its click picture.
        if (Checked())
            SetState(m_bPressed ? CheckClick : CheckNormal);
        else
            SetState(m_bPressed ? Click : Normal);
    }
    QToolButton::leaveEvent(event);
}

void CVideoPicButton::resizeEvent(QResizeEvent* event)
{
    int state;
    if (!isEnabled())
        state = Disabled;
    else if (m_bPressed)
        state = Click;
    else if (m_bHovered)
        state = Hover;
    else
        state = Normal;
    // The checked states lie four above the plain ones: Hover 1 becomes CheckHover 5.
    SetState(Checked() ? state + 4 : state);
    QToolButton::resizeEvent(event);
}
