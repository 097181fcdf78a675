/*
 * Holds one shared set of style values and reads them from ini files. The constructor only
 * resolves the folders; the public fields keep their header defaults until ReadMonitorBarStyle or
 * ReadWidgetStyle is called. GetValue and GetButtonStyleSheet open their ini file on each call and
 * store nothing in the object. Release discards everything read so far, so after it both Read
 * methods must run again on the new object.
 */
#include "vistrel/StyleConfig.h"

#include "vistrel/SplitConfig.h"

#include <QDir>
#include <QSettings>

namespace {

// Returns the pointer by reference, so GetInstance and Release can both assign to the same static.
CStyleConfig*& Current()
{
    static CStyleConfig* current = nullptr;
    return current;
}

}  // namespace

QString VistrelFolderFromProgram(const QString& relative)
{
    QDir dir(VistrelProgramFolder());
    // cd fails on a folder that does not exist, which gives the empty result. absolutePath ends
    // without a slash, so users of the stored paths add their own.
    if (!dir.cd(relative))
        return QString();
    return dir.absolutePath();
}

CStyleConfig* CStyleConfig::GetInstance()
{
    if (!Current())
        Current() = new CStyleConfig;
    return Current();
}

void CStyleConfig::Release()
{
    // Pointers taken earlier from GetInstance dangle after this. With no instance the delete does
    // nothing.
    delete Current();
    Current() = nullptr;
}

CStyleConfig::CStyleConfig()
{
    m_strIconsPath = VistrelFolderFromProgram(QStringLiteral("../Resources/icons/"));
    m_strResourcePath = VistrelFolderFromProgram(QStringLiteral("../Resources/"));
    m_strButtonsPath = VistrelFolderFromProgram(QStringLiteral("../Resources/buttons/"));
    m_strOuterResourcePath = VistrelFolderFromProgram(QStringLiteral("../../Resources/"));
}

void CStyleConfig::ReadMonitorBarStyle()
{
    QSettings ini(m_strResourcePath + QStringLiteral("/OEMStyle.conf"), QSettings::IniFormat);
    auto num = [&ini](const char* key) {
        // A missing or non-numeric key gives 0, which replaces the header default: without a
        // BarHeight entry the height goes from 28 to 0.
        return ini.value(QStringLiteral("Vistrel_MonitoBar/") + QLatin1String(key)).toString().toInt();
    };
    BarPlace = num("BarPlace");
    BarHeight = num("BarHeight");
    ContentSpace = num("ContentSpace");
    stopbtnHeight = num("stopbtnHeight");
    stopbtnMaxWidth = num("stopbtnMaxWidth");
    stopbtnMinWidth = num("stopbtnMinWidth");
    OneScreenbtnHeight = num("OneScreenbtnHeight");
    OneScreenbtnWidth = num("OneScreenbtnWidth");
    m_strMonitorBarStyle = ini.value(QStringLiteral("Vistrel_MonitoBar/style")).toString();
}

void CStyleConfig::ReadWidgetStyle()
{
    QSettings ini(m_strResourcePath + QStringLiteral("/OEMStyle.conf"), QSettings::IniFormat);
    // A missing colour leaves m_SurfaceColor as it was, while the two style strings below become
    // empty.
    ParseColor(ini.value(QStringLiteral("Vistrel_Widget/flushColor")).toString(), m_SurfaceColor);
    m_strTitleStyle = ini.value(QStringLiteral("Vistrel_Widget/titleStyle")).toString();
    m_strWidgetStyle = ini.value(QStringLiteral("Vistrel_Widget/style")).toString();
}

void CStyleConfig::ParseColor(const QString& text, QColor& color)
{
    // For "10:20:300" first is 2 and rest is "20:300", so green is 20 and blue is 300, clamped to
    // 255. A part that is not a number counts as 0.
    const int first = text.indexOf(QLatin1Char(':'));
    if (first < 1)
        return;
    const QString rest = text.mid(first + 1);
    const int second = rest.indexOf(QLatin1Char(':'));
    const QString green = second < 0 ? rest : rest.left(second);
    const QString blue = second < 0 ? rest : rest.mid(second + 1);
    color.setRed(qBound(0, text.left(first).toInt(), 255));
    color.setGreen(qBound(0, green.toInt(), 255));
    color.setBlue(qBound(0, blue.toInt(), 255));
}

QString CStyleConfig::GetValue(const QString& key, const QString& fileName) const
{
    QSettings ini(m_strResourcePath + QLatin1Char('/') + fileName, QSettings::IniFormat);
    return ini.value(key).toString();
}

QString CStyleConfig::GetButtonStyleSheet(const QString& group, bool noMenuIndicator, const QString& fileName) const
{
    QSettings ini(m_strButtonsPath + QLatin1Char('/') + fileName, QSettings::IniFormat);
    auto pic = [&](const char* key) {
        return m_strButtonsPath + QLatin1Char('/') + ini.value(group + QLatin1String(key)).toString();
    };
    // The four-argument arg fills all places in one pass, so a "%1" inside a picture path is not
    // replaced again.
    QString sheet = QStringLiteral("QToolButton{background-image:url(%1);}QToolButton:hover{background-image:url(%2);}"
                                   "QToolButton:checked{background-image:url(%3);}"
                                   "QToolButton:disabled{background-image:url(%4);}")
                        .arg(pic("/Normal"), pic("/Hover"), pic("/Check"), pic("/Disable"));
    if (noMenuIndicator)
        sheet += QStringLiteral("QToolButton::menu-indicator {image: None;}");
    return sheet;
}
