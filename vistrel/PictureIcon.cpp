/*
 * Looks up a picture's file name in an INI file of the icons folder and shows the picture on the
 * button, as a style-sheet background or as an icon.
 */
#include "vistrel/PictureIcon.h"

#include "vistrel/StyleConfig.h"

#include <QIcon>
#include <QPixmap>
#include <QSettings>

CPictureIcon::CPictureIcon(QWidget* parent)
    : QToolButton(parent)
    , m_strIconsPath(CStyleConfig::GetInstance()->m_strIconsPath)
{
}

void CPictureIcon::SetPicture(const QString& name, bool asBackground, const QString& fileName)
{
    QSettings ini(m_strIconsPath + QLatin1Char('/') + fileName, QSettings::IniFormat);
    const QString path =
        m_strIconsPath + QLatin1Char('/') + ini.value(QStringLiteral("Vistrel/") + name).toString();
    if (asBackground)
    {
        setStyleSheet(QStringLiteral("QToolButton{background-image:url(") + path + QStringLiteral(")}"));
        return;
    }
    // Loaded for its size, so that the icon is shown at the picture's own dimensions.
    const QPixmap pix(path);
    setIconSize(pix.size());
    setIcon(QIcon(path));
}
