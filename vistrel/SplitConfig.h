#pragma once
// The library's resource object: skin and settings folders, the twenty split layouts (ten
// normal, ten custom), the size of layout previews, and the library's own translation.
// GUI thread only.

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>

class CIniFile;

// One window of a layout in grid-line units: rows x1..x2, columns y1..y2 (x2, y2 exclusive).
struct SplitWndRect
{
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool operator==(const SplitWndRect& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

// A layout of rows by cols with its windows in page order; count equals rects.size().
struct SplitLayout
{
    int rows = 0;
    int cols = 0;
    int count = 0;
    QVector<SplitWndRect> rects;
    bool operator==(const SplitLayout& o) const
    {
        return rows == o.rows && cols == o.cols && count == o.count && rects == o.rects;
    }
};

// The point mesh a layout is edited in: point (i, j) for i 0..2*rows, j 0..2*cols; even
// indices are grid-line crossings. 2 at a window corner, 1 on a window edge, 0 elsewhere.
struct SplitGrid
{
    static constexpr int kSide = 18;
    int rows = 0;
    int cols = 0;
    int points[kSide][kSide] = {};
};

constexpr int kSplitLayoutCount = 10;
constexpr int kSplitMaxLines = 8;  // rows and columns of a layout: 1..8

class CSplitConfig
{
public:
    static CSplitConfig* Instance();
    // Test seam: forgets the resource object (and its translation); the next Instance()
    // builds it again from the program folder in force.
    static void Reset();

    // Fills the twenty layouts from the split file, or with the built-in ones when that fails.
    void LoadLayouts();
    // The built-in normal layouts, custom ones copied from them.
    void FillBuiltInLayouts();
    static QVector<SplitLayout> BuiltInLayouts();

    static void LayoutToMesh(const SplitLayout& layout, SplitGrid& mesh);
    static void MeshToLayout(const SplitGrid& mesh, SplitLayout& layout);
    static bool EdgeComplete(const SplitGrid& mesh, int i1, int j1, int i2, int j2);
    QPixmap DrawPreview(bool custom, int index, const QString& background, const QString& line) const;
    static QPixmap StripFrame(const QString& path, int count, int index);

    void LoadLanguageDictionary(const QString& path);
    QString Translate(const QString& key) const;

    QString m_strResourcePath;   // skin folder, absolute; empty when missing
    int m_nStyle = 0;            // 1 dark, 2 white
    QString m_strQssPath;        // skin's style sheet folder; empty when missing
    QString m_strOrgPath;        // shared settings folder; empty when missing
    SplitLayout m_NormalLayouts[kSplitLayoutCount];
    SplitLayout m_CustomLayouts[kSplitLayoutCount];
    QSize m_PreviewSize;         // invalid until a chooser sets it
    QString m_strSplitFile;      // organization folder + "/SplitInfo.xml"

private:
    CSplitConfig();
    ~CSplitConfig();
    friend struct std::default_delete<CSplitConfig>;

    QString m_strLanguageFile;
    std::unique_ptr<CIniFile> m_pDictionary;
};

// Program folder the library resolves its folders from: Qt's application folder unless a
// test pointed it at a scratch tree.
QString VistrelProgramFolder();
void SetVistrelProgramFolder(const QString& folder);

// The library's translation: the language file's "String/<key>" or the key itself.
QString TranslateText(const QString& key);
