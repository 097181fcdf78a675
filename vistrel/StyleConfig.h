#pragma once
// The library's style configuration: the fixed resources folder beside the program
// (OEMStyle.conf, button pictures, icons), the video surfaces' colour and the monitor bar's
// sizes. At most one at a time; Release drops it and the next use builds it with defaults.

#include <QColor>
#include <QString>

class CStyleConfig
{
public:
    static CStyleConfig* GetInstance();
    static void Release();

    void ReadMonitorBarStyle();
    void ReadWidgetStyle();
    // "r:g:b" into color (alpha kept); "r:g" gives green and blue both g. A text without a
    // colon after its first character leaves color unchanged.
    static void ParseColor(const QString& text, QColor& color);
    QString GetValue(const QString& key, const QString& fileName) const;
    QString GetResourcePath() const { return m_strResourcePath; }
    QString GetButtonStyleSheet(const QString& group, bool noMenuIndicator, const QString& fileName) const;

    QString m_strIconsPath;
    QString m_strResourcePath;
    QString m_strButtonsPath;
    QString m_strMonitorBarStyle;
    QString m_strTitleStyle;
    QString m_strWidgetStyle;
    QString m_strOuterResourcePath;
    QColor m_SurfaceColor{249, 249, 249, 255};
    int BarPlace = 0;
    int BarHeight = 28;
    int ContentSpace = 0;
    int stopbtnHeight = 25;
    int stopbtnMaxWidth = 75;
    int stopbtnMinWidth = 75;
    int OneScreenbtnHeight = 25;
    int OneScreenbtnWidth = 41;

private:
    CStyleConfig();
};

// Absolute path of a folder relative to the program folder; empty when it does not exist.
QString VistrelFolderFromProgram(const QString& relative);
