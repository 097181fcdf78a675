#pragma once
// map.info: the pictures the operator added (IMGINFO/IMG), the maps built on them
// (MAPINFO/SCENE) and the hot points on each map (IDEV, IIMG), plus the picture folder beside
// it. Both e-map pages hold one of these; only the edit page saves.
//
// The file comes from outside: it is parsed defensively, a file that does not parse is set
// aside (never overwritten), picture names are confined to the picture folder, and saving
// writes a temporary file renamed over the old one.

#include <QString>

#include <tinyxml2.h>

using TiXmlElement = tinyxml2::XMLElement;

class CMapDocument
{
public:
    static constexpr int kFirstPictureCounter = 10000;

    enum class LoadResult
    {
        Loaded,      // the file parsed (missing elements were added)
        Missing,     // no file: a new e-map
        SetAside,    // the file did not parse and was renamed aside; a new e-map in memory
        Unreadable,  // the file did not parse and could not be moved: saving is refused
    };

    CMapDocument() = default;
    CMapDocument(const CMapDocument&) = delete;
    CMapDocument& operator=(const CMapDocument&) = delete;

    // The picture folder ("<data folder>/maps", no closing slash) and the map file in it.
    // Empty when the data folder is unknown.
    static QString PictureFolder();
    static QString MapFilePath();
    // Overrides the picture folder (tests and tools); empty restores the data folder's.
    static void SetPictureFolderOverride(const QString& folder);

    // Loads path. Whatever happens, the document afterwards has EMAPDATA with GlobalID,
    // IMGINFO and MAPINFO. A reader that never saves passes mayMoveAside false: a broken
    // file then stays where it is (Unreadable).
    LoadResult Load(const QString& path, bool mayMoveAside = true);
    LoadResult Load() { return Load(MapFilePath()); }
    // Where a broken file was moved, or empty.
    const QString& SetAsidePath() const { return m_strSetAside; }
    // Writes the whole document atomically. False (with the reason in *error) when the folder
    // is missing, the file cannot be written, or the loaded file was broken and could not be
    // set aside (it is never written over).
    bool Save(const QString& path, QString* error = nullptr) const;
    bool Save(QString* error = nullptr) const { return Save(m_strPath, error); }
    const QString& Path() const { return m_strPath; }

    tinyxml2::XMLDocument& Doc() { return m_doc; }
    TiXmlElement* Root() { return m_doc.RootElement(); }
    TiXmlElement* ImgInfo() { return Root() ? Root()->FirstChildElement("IMGINFO") : nullptr; }
    TiXmlElement* MapInfo() { return Root() ? Root()->FirstChildElement("MAPINFO") : nullptr; }
    TiXmlElement* GlobalId() { return Root() ? Root()->FirstChildElement("GlobalID") : nullptr; }

    // The first IMG of imgInfo whose id is id; null when none or imgInfo is null.
    static TiXmlElement* FindImage(TiXmlElement* imgInfo, int id);
    // The value of GlobalID id, or fallback when the element or attribute is missing.
    int Counter(int fallback) ;
    // Appends an IMG with the next id after counter (which grows) and sets GlobalID to it.
    TiXmlElement* AddPicture(int& counter, const QString& name, const QString& image,
                             const QString& desc);
    // Removes an element from its parent and frees it (an element without parent is freed).
    static void RemoveElement(TiXmlElement* element);

    // Hot point key of an IDEV/IIMG/IMG element: id x 1024 + channelType x 512 + channel,
    // absent attributes 0.
    static int HotPointKey(const TiXmlElement* element);
    static int Key(int id, int channelType, int channel) { return id * 1024 + channelType * 512 + channel; }

    // Attribute helpers: text as UTF-8, integers decimal with a default.
    static QString Text(const TiXmlElement* element, const char* name);
    static int Int(const TiXmlElement* element, const char* name, int def = 0);
    static bool HasAttr(const TiXmlElement* element, const char* name);

    // A picture file name that stays inside the picture folder: no folder part, not "." or
    // "..", not empty. Anything else is refused.
    static bool IsPlainFileName(const QString& name);
    // Full path of a picture of the map folder, or empty when the name would leave it.
    static QString PicturePath(const QString& image);

    // Copies source into folder. The same file already there (same bytes) is reused; a
    // different file of that name keeps its place and the copy gets a free derived name
    // ("name_1.png", ...). Returns the file name used, or empty (with *error) on failure.
    static QString CopyPictureIn(const QString& source, const QString& folder, QString* error = nullptr);

private:
    void EnsureSkeleton();

    tinyxml2::XMLDocument m_doc;
    QString m_strPath;
    QString m_strSetAside;
    bool m_bReadOnly = false;
};
