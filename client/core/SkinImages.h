#pragma once
// The look of the selected skin: device-tree icons, the 23 tab-bar pictures, the painter
// colours of QPainterColor.ini, and the picture-strip helpers buttons cut their states from.

#include <QFont>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVector>

class CSkinImages
{
public:
    static constexpr int kTreeKinds = 7;
    static constexpr int kTreeStates = 4;
    static constexpr int kTabPixmapCount = 23;

    CSkinImages();

    // QPainterColor.ini of the style-sheet folder; a missing key reads as 0.
    void LoadPainterColors(const QString& strQssDir);
    // Tree icons and tab-bar pictures of the skin folder (needs the GUI application).
    void LoadSkinImages(const QString& strSkinDir);

    static QString GetTreeIconPath(const QString& strSkinDir, const QString& strName);
    QIcon GetTreeIcon(int nKind, int nState) const;
    static const char* TabPixmapFile(int nIndex);

    static QPixmap CutPixmapH(const QString& strPath, int nCount, int nIndex);
    static QPixmap CutPixmapV(const QString& strPath, int nCount, int nIndex);
    // Fits the picture into 100 x 64 and writes the caption below it; nLanguageIndex other
    // than 0 selects Arial.
    static QPixmap MakeTabPixmap(const QString& strPath, const QString& strCaption,
                                 int nLanguageIndex);
    static QFont TabCaptionFont(int nLanguageIndex);

    QList<QIcon> m_TreeIcons;
    int m_nTreeIconIndex[kTreeKinds][kTreeStates];
    // Filled by LoadSkinImages (pictures need the GUI application, the context does not).
    QVector<QPixmap> m_TabPixmaps;
    int m_nPTBFont[3] = {0, 0, 0};   // text colour of picture tool buttons (a grey)
    int m_nPTBBG[3] = {0, 0, 0};     // background colour of picture tool buttons
    int m_nTabHeight = 0;
    int m_nTabTop = 0;
};
