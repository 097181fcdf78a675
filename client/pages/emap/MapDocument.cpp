/*
 * Keeps the e-map XML in memory and brings pictures into the folder beside it. Load leaves a
 * usable tree whatever state the file was in, because EnsureSkeleton fills in what is absent. It
 * also records whether the file had to stay in place unread, and Save consults that flag before
 * writing to the same path. AddPicture works on the tree alone, so a change reaches the disk only
 * with a later Save. CopyPictureIn is separate from the tree: it returns the file name for the
 * caller to store, and PicturePath turns such a name back into a full path.
 */
#include "pages/emap/MapDocument.h"

#include "core/AppContext.h"
#include "store/StoreXmlFile.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The function-local static is built on first use, and the returned reference lets
// SetPictureFolderOverride assign through it.
QString& FolderOverride()
{
    static QString folder;
    return folder;
}

// SHA-256 of the file's bytes, read through the device instead of loaded whole. *ok is false when
// opening or reading fails, and the digest must not be used then.
QByteArray FileDigest(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    if (!*ok)
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    *ok = hash.addData(&f);
    return hash.result();
}

}  // namespace

QString CMapDocument::PictureFolder()
{
    if (!FolderOverride().isEmpty())
        return FolderOverride();
    // Read from the settings on each call, so a changed data folder takes effect at once.
    const QString data = CAppContext::GetInstance()->GetClientSettings().m_strOrgPath;
    if (data.isEmpty())
        return QString();
    return data + QStringLiteral("/maps");
}

QString CMapDocument::MapFilePath()
{
    const QString folder = PictureFolder();
    // Without this test an unknown folder would give "/map.info" at the file system root.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/map.info");
}

void CMapDocument::SetPictureFolderOverride(const QString& folder)
{
    FolderOverride() = folder;
}

CMapDocument::LoadResult CMapDocument::Load(const QString& path, bool mayMoveAside)
{
    m_doc.Clear();
    m_strPath = path;
    m_strSetAside.clear();
    m_bReadOnly = false;
    LoadResult result = LoadResult::Missing;
    switch (LoadXmlFile(m_doc, path)) {
    case XmlLoadState::Loaded:
        result = LoadResult::Loaded;
        break;
    case XmlLoadState::Missing:
        m_doc.Clear();
        break;
    case XmlLoadState::Broken:
        // Whatever the parser left behind is dropped, so EnsureSkeleton starts from an empty
        // document.
        m_doc.Clear();
        if (mayMoveAside)
            m_strSetAside = SetBrokenFileAside(path);
        if (m_strSetAside.isEmpty()) {
            // The broken file could not be moved: keep it whole by never saving over it.
            m_bReadOnly = true;
            result = LoadResult::Unreadable;
        } else {
            result = LoadResult::SetAside;
        }
        qWarning("emap: %s could not be read; %s", qUtf8Printable(path),
                 m_bReadOnly ? "it is left as it is and the e-map is not saved"
                             : qUtf8Printable(QStringLiteral("kept as ") + m_strSetAside));
        break;
    }
    EnsureSkeleton();
    return result;
}

// Each step relies on the one before: IMGINFO is inserted after GlobalID and MAPINFO after
// IMGINFO, so the anchor exists by the time it is looked up. Elements already present are left
// untouched, which makes a second call harmless.
void CMapDocument::EnsureSkeleton()
{
    TiXmlElement* root = m_doc.RootElement();
    if (root == nullptr) {
        root = m_doc.NewElement("EMAPDATA");
        m_doc.InsertEndChild(root);
    }
    if (root->FirstChildElement("GlobalID") == nullptr) {
        TiXmlElement* g = m_doc.NewElement("GlobalID");
        // AddPicture increments before it assigns, so a counter started from this value gives the
        // first picture id 10001.
        g->SetAttribute("id", kFirstPictureCounter);
        root->InsertFirstChild(g);
    }
    if (root->FirstChildElement("IMGINFO") == nullptr)
        root->InsertAfterChild(root->FirstChildElement("GlobalID"), m_doc.NewElement("IMGINFO"));
    if (root->FirstChildElement("MAPINFO") == nullptr)
        root->InsertAfterChild(root->FirstChildElement("IMGINFO"), m_doc.NewElement("MAPINFO"));
}

bool CMapDocument::Save(const QString& path, QString* error) const
{
    // Only the path that could not be read is guarded; the same document may still be saved under
    // another path.
    if (m_bReadOnly && path == m_strPath) {
        if (error)
            *error = QStringLiteral("%1 could not be read earlier and is kept as it is").arg(path);
        return false;
    }
    if (path.isEmpty() || !QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        if (error)
            *error = QStringLiteral("the folder of %1 does not exist").arg(path);
        return false;
    }
    return SaveXmlFile(m_doc, path, error);
}

TiXmlElement* CMapDocument::FindImage(TiXmlElement* imgInfo, int id)
{
    if (imgInfo == nullptr)
        return nullptr;
    // The tag name is not checked, only the id. The HasAttr test keeps a child without an id from
    // matching a search for 0.
    for (TiXmlElement* e = imgInfo->FirstChildElement(); e; e = e->NextSiblingElement())
        if (HasAttr(e, "id") && Int(e, "id") == id)
            return e;
    return nullptr;
}

int CMapDocument::Counter(int fallback)
{
    TiXmlElement* g = GlobalId();
    if (g == nullptr || !HasAttr(g, "id"))
        return fallback;
    return Int(g, "id", fallback);
}

TiXmlElement* CMapDocument::AddPicture(int& counter, const QString& name, const QString& image,
                                       const QString& desc)
{
    TiXmlElement* info = ImgInfo();
    if (info == nullptr)
        return nullptr;
    // Raised only after IMGINFO was found, so the caller's counter is unchanged when null is
    // returned.
    ++counter;
    TiXmlElement* img = m_doc.NewElement("IMG");
    img->SetAttribute("id", counter);
    img->SetAttribute("name", name.toUtf8().constData());
    img->SetAttribute("image", image.toUtf8().constData());
    img->SetAttribute("desc", desc.toUtf8().constData());
    img->SetAttribute("parentid", 0);
    info->InsertEndChild(img);
    // The counter is stored together with the picture, so a later Counter() continues after this
    // id instead of giving it out again.
    if (TiXmlElement* g = GlobalId())
        g->SetAttribute("id", counter);
    return img;
}

void CMapDocument::RemoveElement(TiXmlElement* element)
{
    if (element == nullptr)
        return;
    // Deleting frees the children too, so pointers to the element or anything below it are invalid
    // afterwards.
    if (tinyxml2::XMLNode* parent = element->Parent())
        parent->DeleteChild(element);
    else
        element->GetDocument()->DeleteNode(element);
}

// For example id 10001, channelType 1, channel 3 gives 10241024 + 512 + 3 = 10241539. The id can
// be read back with key >> 10 as long as the channel stays below 512 and channelType is 0 or 1.
int CMapDocument::HotPointKey(const TiXmlElement* element)
{
    return Key(Int(element, "id"), Int(element, "channelType"), Int(element, "channel"));
}

QString CMapDocument::Text(const TiXmlElement* element, const char* name)
{
    const char* v = element ? element->Attribute(name) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

// def stands in only for an absent attribute or a null element. Text that is present but has no
// leading number gives 0, while "12abc" gives 12.
int CMapDocument::Int(const TiXmlElement* element, const char* name, int def)
{
    const char* v = element ? element->Attribute(name) : nullptr;
    if (v == nullptr)
        return def;
    // Leading decimal number; ids are written unsigned, so values above INT_MAX wrap as the
    // 32-bit word they were.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    if (end == v)
        return 0;
    // The accepted range joins the signed and unsigned 32-bit ranges, so both -1 and 4294967295
    // pass; anything outside gives 0.
    if (errno == ERANGE || n > UINT_MAX || n < INT_MIN)
        return 0;
    // 4294967295 becomes -1 here, and casting that back to uint32_t gives the written number
    // again.
    return static_cast<int>(static_cast<uint32_t>(n));
}

bool CMapDocument::HasAttr(const TiXmlElement* element, const char* name)
{
    return element && element->Attribute(name) != nullptr;
}

bool CMapDocument::IsPlainFileName(const QString& name)
{
    // Both slash kinds are refused on every platform, since a map file may come from another
    // system. A null character is refused because system calls end the path there.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

QString CMapDocument::PicturePath(const QString& image)
{
    if (!IsPlainFileName(image))
        return QString();
    const QString folder = PictureFolder();
    // An empty folder must not be joined, or the result would point at the file system root.
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + image;
}

QString CMapDocument::CopyPictureIn(const QString& source, const QString& folder, QString* error)
{
    const QFileInfo src(source);
    const QString name = src.fileName();
    if (!src.isFile() || !IsPlainFileName(name)) {
        if (error)
            *error = QStringLiteral("%1 is not a readable file").arg(source);
        return QString();
    }
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return QString();
    }
    bool ok = false;
    const QByteArray digest = FileDigest(source, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("%1 cannot be read").arg(source);
        return QString();
    }
    // Only the last suffix is split off: "hall.v2.png" gives base "hall.v2" and suffix ".png", so
    // its first derived name is "hall.v2_1.png".
    const QString base = src.completeBaseName();
    const QString suffix = src.suffix().isEmpty() ? QString() : QLatin1Char('.') + src.suffix();
    // Tries the plain name first, then _1 to _9999. The loop goes on only past names taken by
    // other content; a failed copy ends it at once.
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? name : QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix);
        const QString target = folder + QLatin1Char('/') + candidate;
        if (QFileInfo::exists(target)) {
            bool same = false;
            // The left side runs first and sets same, so an unreadable target counts as a
            // different picture.
            if (FileDigest(target, &same) == digest && same)
                return candidate;  // the same picture is there already
            continue;              // another picture of that name: never overwritten
        }
        // Copy through a temporary name so a half-written file never carries the name.
        const QString temp = target + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a leftover from an interrupted copy would make it
        // fail.
        QFile::remove(temp);
        if (QFile::copy(source, temp) && QFile::rename(temp, target))
            return candidate;
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("%1 cannot be copied into %2").arg(source, folder);
        return QString();
    }
    if (error)
        *error = QStringLiteral("no free name for %1 in %2").arg(name, folder);
    return QString();
}
