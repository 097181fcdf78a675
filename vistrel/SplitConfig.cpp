/*
 * Resolves the skin and settings folders, holds the normal and custom split layouts, and converts
 * layouts between two forms. LayoutToMesh turns window rectangles into a mesh of doubled indices,
 * where crossings and the edges between them have points of their own; MeshToLayout finds the
 * rectangles again, and DrawPreview draws from the mesh. The layouts start empty and are filled by
 * LoadLayouts. One lazily built object carries this state and resolves its folders only in its
 * constructor, so a changed program folder takes effect after Reset.
 */
#include "vistrel/SplitConfig.h"

#include "core/IniFile.h"
#include "vistrel/XMLSplitInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSettings>

namespace {

std::unique_ptr<CSplitConfig>& Holder()
{
    static std::unique_ptr<CSplitConfig> holder;
    return holder;
}

QString& ProgramFolderOverride()
{
    static QString folder;
    return folder;
}

// The result is cleaned of ".." parts and has no closing slash, so callers append "/name"
// themselves. A path that is not an existing folder gives an empty string.
QString AbsoluteIfExists(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return QString();
    return QDir::cleanPath(QDir(path).absolutePath());
}

SplitLayout Layout(int rows, int cols, QVector<SplitWndRect> rects)
{
    SplitLayout l;
    l.rows = rows;
    l.cols = cols;
    // The count has to be read before the move on the next line empties rects.
    l.count = rects.size();
    l.rects = std::move(rects);
    return l;
}

// Blocks of size by size filling a side by side grid, rows outer.
SplitLayout Blocks(int side, int size)
{
    // Blocks(6, 3) gives {0,0,3,3}, {0,3,3,6}, {3,0,6,3} and {3,3,6,6}. The side has to be a
    // multiple of size, or the last blocks would reach past the grid.
    QVector<SplitWndRect> rects;
    for (int r = 0; r < side; r += size)
        for (int c = 0; c < side; c += size)
            rects.push_back({r, c, r + size, c + size});
    return Layout(side, side, rects);
}

// A point outside the array reads as 0, "no line", so searches may look one step past an edge
// without a check of their own.
int Point(const SplitGrid& m, int i, int j)
{
    if (i < 0 || j < 0 || i >= SplitGrid::kSide || j >= SplitGrid::kSide)
        return 0;
    return m.points[i][j];
}

}  // namespace

QString VistrelProgramFolder()
{
    const QString& forced = ProgramFolderOverride();
    return forced.isEmpty() ? QCoreApplication::applicationDirPath() : forced;
}

void SetVistrelProgramFolder(const QString& folder)
{
    ProgramFolderOverride() = folder;
}

CSplitConfig* CSplitConfig::Instance()
{
    std::unique_ptr<CSplitConfig>& h = Holder();
    if (!h)
        h.reset(new CSplitConfig);
    return h.get();
}

void CSplitConfig::Reset()
{
    // Pointers handed out by an earlier Instance() dangle from here on.
    Holder().reset();
}

CSplitConfig::CSplitConfig()
{
    const QString appDir = VistrelProgramFolder();
    m_strOrgPath = AbsoluteIfExists(appDir + QStringLiteral("/../Organization/"));

    QSettings ini(m_strOrgPath + QStringLiteral("/Config.ini"), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    // A missing or non-numeric value converts to 0, which selects neither skin.
    m_nStyle = ini.value(QStringLiteral("style/style")).toString().toInt();
    // Another style value (or none) names no skin, as in the client: the folders are then
    // resolved from an empty skin name.
    QString skinName;
    if (m_nStyle == 1)
        skinName = QStringLiteral("ResourcesBlank");
    else if (m_nStyle == 2)
        skinName = QStringLiteral("ResourcesWhite");
    // With an empty skin name this path is the program folder's parent itself.
    m_strResourcePath = AbsoluteIfExists(appDir + QStringLiteral("/../") + skinName + QLatin1Char('/'));
    m_strQssPath = AbsoluteIfExists(appDir + QStringLiteral("/../") + skinName + QStringLiteral("/Qss/"));
    m_strSplitFile = m_strOrgPath + QStringLiteral("/SplitInfo.xml");
}

CSplitConfig::~CSplitConfig() = default;

// The layouts have 1, 4, 6, 8, 9, 16, 25, 36, 49 and 64 windows. The list must hold
// kSplitLayoutCount entries, because FillBuiltInLayouts indexes it without a check.
QVector<SplitLayout> CSplitConfig::BuiltInLayouts()
{
    QVector<SplitLayout> l;
    l.push_back(Layout(6, 6, {{0, 0, 6, 6}}));
    l.push_back(Blocks(6, 3));
    l.push_back(Layout(6, 6, {{0, 0, 4, 4}, {0, 4, 2, 6}, {2, 4, 4, 6}, {4, 0, 6, 2}, {4, 2, 6, 4}, {4, 4, 6, 6}}));
    l.push_back(Layout(4, 4, {{0, 0, 3, 3}, {0, 3, 1, 4}, {1, 3, 2, 4}, {2, 3, 3, 4},
                              {3, 0, 4, 1}, {3, 1, 4, 2}, {3, 2, 4, 3}, {3, 3, 4, 4}}));
    l.push_back(Blocks(6, 2));
    for (int side = 4; side <= 8; ++side)
        l.push_back(Blocks(side, 1));
    return l;
}

void CSplitConfig::FillBuiltInLayouts()
{
    const QVector<SplitLayout> built = BuiltInLayouts();
    for (int i = 0; i < kSplitLayoutCount; ++i)
    {
        m_NormalLayouts[i] = built[i];
        m_CustomLayouts[i] = built[i];
    }
}

void CSplitConfig::LoadLayouts()
{
    // Any result but 1 replaces both sets completely, whatever the load had already put into them.
    if (XMLSplitInfo::Load() != 1)
        FillBuiltInLayouts();
}

void CSplitConfig::LayoutToMesh(const SplitLayout& layout, SplitGrid& mesh)
{
    mesh = SplitGrid();
    mesh.rows = layout.rows;
    mesh.cols = layout.cols;
    // Corners overwrite, edges fill only empty points. A corner of one window that lies on the
    // edge of another therefore stays 2, in whichever order the windows come.
    auto set = [&mesh](int i, int j, int v, bool onlyEmpty) {
        if (i < 0 || j < 0 || i >= SplitGrid::kSide || j >= SplitGrid::kSide)
            return;
        if (!onlyEmpty || mesh.points[i][j] == 0)
            mesh.points[i][j] = v;
    };
    // Window {0,0,3,3} puts 2 at (0,0), (0,6), (6,0) and (6,6), and 1 at indices 1 to 5 of each
    // side unless a corner is there. Its inside stays 0.
    for (const SplitWndRect& r : layout.rects)
    {
        set(2 * r.x1, 2 * r.y1, 2, false);
        set(2 * r.x1, 2 * r.y2, 2, false);
        set(2 * r.x2, 2 * r.y1, 2, false);
        set(2 * r.x2, 2 * r.y2, 2, false);
        for (int j = 2 * r.y1 + 1; j < 2 * r.y2; ++j)
        {
            set(2 * r.x1, j, 1, true);
            set(2 * r.x2, j, 1, true);
        }
        for (int i = 2 * r.x1 + 1; i < 2 * r.x2; ++i)
        {
            set(i, 2 * r.y1, 1, true);
            set(i, 2 * r.y2, 1, true);
        }
    }
}

// Both end points count as part of the edge. Ends that share neither row nor column are not
// checked and give true.
bool CSplitConfig::EdgeComplete(const SplitGrid& mesh, int i1, int j1, int i2, int j2)
{
    if (i1 == i2)
    {
        for (int j = j1; j <= j2; ++j)
            if (Point(mesh, i1, j) <= 0)
                return false;
        return true;
    }
    if (j1 == j2)
    {
        for (int i = i1; i <= i2; ++i)
            if (Point(mesh, i, j1) <= 0)
                return false;
        return true;
    }
    return true;
}

// Treats each corner as a possible top left one and looks for the rectangle that starts there,
// which yields the windows row by row, left to right. Rectangles are appended while the count
// restarts at 0, so the layout passed in must have no rectangles.
void CSplitConfig::MeshToLayout(const SplitGrid& mesh, SplitLayout& layout)
{
    layout.rows = mesh.rows;
    layout.cols = mesh.cols;
    layout.count = 0;
    const int maxI = 2 * mesh.rows;
    const int maxJ = 2 * mesh.cols;
    for (int i = 0; i < maxI; ++i)
    {
        for (int j = 0; j < maxJ; ++j)
        {
            if (Point(mesh, i, j) != 2)
                continue;
            bool searching = true;
            for (int k = j + 1; k <= maxJ && searching; ++k)
            {
                // A top right corner needs a line going down from it. A corner without one belongs
                // to a window above and is passed over; a gap in the top edge ends the search.
                if (Point(mesh, i, k) != 2 || Point(mesh, i + 1, k) == 0)
                {
                    if (Point(mesh, i, k) == 0)
                        searching = false;
                    continue;
                }
                for (int l = i + 1; l <= maxI && searching; ++l)
                {
                    // The first row down that closes all four sides gives the window, so a larger
                    // rectangle around it is not reported for the same corner.
                    if (Point(mesh, l, k) == 2 && Point(mesh, l, k - 1) > 0 && Point(mesh, l, j) == 2
                        && EdgeComplete(mesh, i, j, i, k) && EdgeComplete(mesh, i, k, l, k)
                        && EdgeComplete(mesh, i, j, l, j) && EdgeComplete(mesh, l, j, l, k))
                    {
                        layout.rects.push_back({i / 2, j / 2, l / 2, k / 2});
                        ++layout.count;
                        searching = false;
                    }
                    else if (Point(mesh, l, k) == 0)
                    {
                        searching = false;
                    }
                }
            }
        }
    }
}

QPixmap CSplitConfig::DrawPreview(bool custom, int index, const QString& background, const QString& line) const
{
    QPixmap pix(m_PreviewSize);
    if (pix.isNull() || index < 0 || index >= kSplitLayoutCount)
        return pix;
    pix.fill(QColor(background));
    const SplitLayout layout = custom ? m_CustomLayouts[index] : m_NormalLayouts[index];
    if (layout.rows <= 0 || layout.cols <= 0)
        return pix;
    SplitGrid mesh;
    LayoutToMesh(layout, mesh);
    const double cw = double(pix.width()) / layout.cols;
    const double ch = double(pix.height()) / layout.rows;
    // The points are indexed directly below, so the limits must stay inside the array.
    const int maxI = qMin(2 * layout.rows, SplitGrid::kSide - 1);
    const int maxJ = qMin(2 * layout.cols, SplitGrid::kSide - 1);
    QPainter p(&pix);
    p.setPen(QColor(line));
    auto px = [](double v) { return int(v); };
    for (int i = 0; i <= maxI; ++i)
    {
        for (int j = 0; j <= maxJ; ++j)
        {
            if (mesh.points[i][j] != 2)
                continue;
            for (int k = j + 1; k <= maxJ; ++k)
            {
                if (mesh.points[i][k] == 2)
                {
                    // Lines on the outer frame are left out. Each inner line runs only to the next
                    // corner, where the outer loops start the next piece.
                    if (i != 0 && i != 2 * layout.rows)
                        p.drawLine(px(j / 2.0 * cw), px(i / 2.0 * ch), px(k / 2.0 * cw), px(i / 2.0 * ch));
                    break;
                }
                if (mesh.points[i][k] == 0)
                    break;
            }
            for (int l = i + 1; l <= maxI; ++l)
            {
                if (mesh.points[l][j] == 2)
                {
                    if (j != 0 && j != 2 * layout.cols)
                        p.drawLine(px(j / 2.0 * cw), px(i / 2.0 * ch), px(j / 2.0 * cw), px(l / 2.0 * ch));
                    break;
                }
                if (mesh.points[l][j] == 0)
                    break;
            }
        }
    }
    return pix;
}

QPixmap CSplitConfig::StripFrame(const QString& path, int count, int index)
{
    if (path.isEmpty() || count <= 0)
        return QPixmap();
    QPixmap all(path);
    if (all.isNull())
        return QPixmap();
    // Pixels left over by the division are dropped: a strip of 100 pixels with 3 frames gives
    // frames of 33, and index 2 starts at 66.
    const int w = all.width() / count;
    return all.copy(w * index, 0, w, all.height());
}

void CSplitConfig::LoadLanguageDictionary(const QString& path)
{
    // The first path that is not empty stays in force until Reset. An empty path does not block a
    // later call.
    if (!m_strLanguageFile.isEmpty())
        return;
    m_strLanguageFile = path;
    m_pDictionary.reset(path.isEmpty() ? nullptr : new CIniFile(path));
}

QString CSplitConfig::Translate(const QString& key) const
{
    if (!m_pDictionary)
        return key;
    const QString value = m_pDictionary->Value(QStringLiteral("String/%1").arg(key));
    return value.isEmpty() ? key : value;
}

QString TranslateText(const QString& key)
{
    return CSplitConfig::Instance()->Translate(key);
}
