/*
 * Loads a skin's tree icons, tab pictures and painter values and serves them by index.
 * LoadSkinImages appends the icons to one list and notes each position in a kind-by-state table;
 * GetTreeIcon goes through that table, so it returns empty icons until the load has run. The strip
 * and caption helpers are static and use none of this state.
 */
#include "core/SkinImages.h"

#include <QFont>
#include <QPainter>
#include <QSettings>

namespace {

// The order is the index: LoadSkinImages puts file i at position i of m_TabPixmaps, and
// TabPixmapFile answers with the same numbering.
const char* const kTabFiles[CSkinImages::kTabPixmapCount] = {
    "addtab.png", "addtab_pass.png", "tab_list.png", "tab_list_pass.png", "title.png",
    "blank.png", "close.png", "close_pass.png", "min.png", "min_pass.png", "max.png",
    "max_pass.png", "reinstate.png", "reinstate_pass.png", "user.png", "user_pass.png",
    "setting.png", "setting_pass.png", "cpu.png", "cpu_red.png", "alarm_voice_on.png",
    "alarm_voice_off.png", "alarm_warning.png",
};

struct TreeIconSlot
{
    const char* pszName;
    int nKind;   // -1: loaded but not referenced by a cell
    int nState;
};

// Load order of the icon list and the table cell each one fills.
const TreeIconSlot kTreeIcons[] = {
    {"Group", 0, 0},
    {"DVROnline", 1, 0},
    {"DVROffline", 1, 1},
    {"CameraMonitor", 2, 0},
    {"CameraOnline", 2, 1},
    {"CameraMonitor", 2, 2},
    {"CameraPlayback", 2, 3},
    {"IPCOnline", 3, 0},
    {"IPCOffline", 3, 1},
    {"IPCMonitor", 3, 2},
    {"IPCPlayback", 3, 3},
    {"AlarmOut", 4, 1},
    {"AlarmIn", 4, 0},
    {"AlarmOut", 5, 0},
};

// Cuts frame nIndex out of a strip of nCount equal frames, side by side or stacked. The integer
// division leaves spare pixels at the end unused: a strip 103 pixels wide with 4 frames has frames
// of 25, and frame 2 starts at x 50.
QPixmap CutPixmap(const QString& strPath, int nCount, int nIndex, bool bHorizontal)
{
    if (strPath.isEmpty() || nCount <= 0)
        return QPixmap();
    QPixmap strip(strPath);
    if (strip.isNull())
        return QPixmap();
    if (bHorizontal) {
        const int nWidth = strip.width() / nCount;
        return strip.copy(nWidth * nIndex, 0, nWidth, strip.height());
    }
    const int nHeight = strip.height() / nCount;
    return strip.copy(0, nHeight * nIndex, strip.width(), nHeight);
}

} // namespace

CSkinImages::CSkinImages()
{
    // -1 marks a cell without an icon; 0 would not do, as it is the position of the first icon.
    for (auto& row : m_nTreeIconIndex)
        for (int& n : row)
            n = -1;
}

void CSkinImages::LoadPainterColors(const QString& strQssDir)
{
    QSettings ini(strQssDir + QStringLiteral("/QPainterColor.ini"), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    const int nFont = ini.value(QStringLiteral("PTBQFont1")).toInt();
    // One font value serves all three entries, while the backgrounds have a key each.
    m_nPTBFont[0] = m_nPTBFont[1] = m_nPTBFont[2] = nFont;
    m_nPTBBG[0] = ini.value(QStringLiteral("PTBBG1")).toInt();
    m_nPTBBG[1] = ini.value(QStringLiteral("PTBBG2")).toInt();
    m_nPTBBG[2] = ini.value(QStringLiteral("PTBBG3")).toInt();
    m_nTabHeight = ini.value(QStringLiteral("TabHight")).toInt();
    m_nTabTop = ini.value(QStringLiteral("top")).toInt();
}

void CSkinImages::LoadSkinImages(const QString& strSkinDir)
{
    // Emptied first, so that loading another skin numbers its icons from 0 again and the previous
    // skin's icons do not pile up.
    m_TreeIcons.clear();
    for (const TreeIconSlot& slot : kTreeIcons) {
        m_TreeIcons.append(QIcon(GetTreeIconPath(strSkinDir, QLatin1String(slot.pszName))));
        // The cell takes the position of the icon just appended. "CameraMonitor" is listed twice,
        // so cells [2][0] and [2][2] get positions 3 and 5 with the same picture.
        m_nTreeIconIndex[slot.nKind][slot.nState] = m_TreeIcons.size() - 1;
    }
    // Alarm output: the second state shows the same icon as the first.
    m_nTreeIconIndex[5][1] = m_nTreeIconIndex[5][0];

    m_TabPixmaps.resize(kTabPixmapCount);
    for (int i = 0; i < kTabPixmapCount; ++i)
        m_TabPixmaps[i] = QPixmap(strSkinDir + QStringLiteral("/TabImages/") + QLatin1String(kTabFiles[i]));
}

QString CSkinImages::GetTreeIconPath(const QString& strSkinDir, const QString& strName)
{
    return strSkinDir + QStringLiteral("/TreeIcon/") + strName + QStringLiteral(".png");
}

QIcon CSkinImages::GetTreeIcon(int nKind, int nState) const
{
    if (nKind < 0 || nKind >= kTreeKinds || nState < 0 || nState >= kTreeStates)
        return QIcon();
    const int nIndex = m_nTreeIconIndex[nKind][nState];
    // Cells that the load order does not name, such as the whole of kind 6, still hold -1 here and
    // give an empty icon.
    if (nIndex < 0 || nIndex >= m_TreeIcons.size())
        return QIcon();
    return m_TreeIcons.at(nIndex);
}

const char* CSkinImages::TabPixmapFile(int nIndex)
{
    return (nIndex >= 0 && nIndex < kTabPixmapCount) ? kTabFiles[nIndex] : "";
}

QPixmap CSkinImages::CutPixmapH(const QString& strPath, int nCount, int nIndex)
{
    return CutPixmap(strPath, nCount, nIndex, true);
}

QPixmap CSkinImages::CutPixmapV(const QString& strPath, int nCount, int nIndex)
{
    return CutPixmap(strPath, nCount, nIndex, false);
}

QPixmap CSkinImages::MakeTabPixmap(const QString& strPath, const QString& strCaption,
                                   int nLanguageIndex)
{
    QPixmap pix = QPixmap(strPath).scaled(100, 64, Qt::KeepAspectRatio, Qt::FastTransformation);
    // A picture that could not be loaded ends here, because a painter cannot draw on a null
    // pixmap.
    if (pix.isNull())
        return pix;
    QPainter painter(&pix);
    painter.setFont(TabCaptionFont(nLanguageIndex));
    // The caption is drawn over the picture's lower edge: a 50 x 32 picture is scaled to 100 x 64,
    // and the rectangle covers rows 44 to 63.
    painter.drawText(QRect(0, 44, 100, 20), Qt::AlignHCenter | Qt::AlignVCenter, strCaption);
    return pix;
}

QFont CSkinImages::TabCaptionFont(int nLanguageIndex)
{
    // The first language's captions use the Song face; every other language Arial.
    return QFont(nLanguageIndex != 0 ? QStringLiteral("Arial") : QStringLiteral("\u5B8B\u4F53"), 10);
}
