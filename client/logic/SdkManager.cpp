/*
 * Reads the adapter list SDKInfo.xml, loads the device adapters and player libraries it names, and
 * hands them out by fac. CSdkInfoXml turns the XML into two maps keyed by fac, leaving out entries
 * that fail its path and file checks; CSdkManager walks these maps and keeps one wrapper per fac.
 * The constructor only parses the list; libraries are opened in LoadAllSdk, which first reads the
 * list again if the application folder has changed. Loading and uninitialising switch the
 * process-wide current folder and then set it back. UnInitAll takes effect once per manager and
 * leaves the wrappers in the maps.
 */
#include "logic/SdkManager.h"

#include "core/DebugOutput.h"
#include "logic/DeviceSdkLib.h"
#include "logic/PlayerSdkLib.h"
#include "logic/SdkModule.h"

#include <tinyxml2.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Text attributes keep at most 255 bytes; the cut never splits a UTF-8 sequence.
void CopyText(char (&dst)[256], const char* src)
{
    size_t n = std::strlen(src);
    // With a two-byte character at bytes 254 and 255, src[255] is a continuation byte, so n steps
    // back to 254 and the whole character is dropped.
    if (n > 255) {
        n = 255;
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(dst, src, n);
    // At most 255 bytes were copied, so this always writes at least one terminating zero.
    std::memset(dst + n, 0, sizeof(dst) - n);
}

// Decimal number from the leading digits ("12x" is 12); text that is not a number reads as 0.
int32_t ToInt(const char* text)
{
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    // Where long has 64 bits, "99999999999" parses without error and must be clamped to 2147483647
    // before the cast.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

QString Under(const QString& folder, const char* rel)
{
    return folder + QLatin1Char('/') + QString::fromUtf8(rel);
}

// The folder the program file lies in; before the application object exists it is taken from
// the process's own executable.
QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    QFileInfo exe(QStringLiteral("/proc/self/exe"));
    // The canonical path follows the link to the real program file; it is empty when the link
    // cannot be resolved, and then the current folder is used.
    const QString target = exe.canonicalFilePath();
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();
    return QDir::currentPath();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CSdkInfoXml

bool CSdkInfoXml::LoadFile(const QString& path)
{
    m_path = path;
    // Both lists come from the file just read: players of a list read before (another program
    // folder) must not be loaded from this folder.
    m_netSdk.clear();
    m_playSdk.clear();
    if (path.isEmpty())
        return false;
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(QFile::encodeName(path).constData()) != tinyxml2::XML_SUCCESS)
        return false;
    // The elements belong to doc, which ends with this call, so the parsers copy all text into
    // their records. A well-formed file without one of the two elements still returns true, with
    // both lists empty.
    ParseRoot(doc.FirstChildElement("NetSDK"), doc.FirstChildElement("PlaySDK"));
    return true;
}

void CSdkInfoXml::ParseRoot(tinyxml2::XMLElement* netSdk, tinyxml2::XMLElement* playSdk)
{
    // Both sections are required: a list with only one of them yields neither adapters nor
    // players.
    if (!netSdk || !playSdk)
        return;
    if (tinyxml2::XMLElement* total = netSdk->FirstChildElement("Total"))
        ParseNetSdk(total);
    if (tinyxml2::XMLElement* total = playSdk->FirstChildElement("Total"))
        ParsePlaySdk(total);
}

bool CSdkInfoXml::Confined(const char* relPath, const char* what) const
{
    const QString rel = QString::fromUtf8(relPath);
    // Absolute paths need their own test, because Under would simply append "/usr/x.so" below the
    // SDK folder and the containment test would pass. A path such as "a/../b.so" is accepted,
    // "../b.so" is refused.
    if (!QDir::isAbsolutePath(rel) && sdkmodule::IsInsideFolder(m_sdkFolder, Under(m_sdkFolder, relPath)))
        return true;
    qWarning("SDKInfo.xml: %s \"%s\" lies outside the SDK folder; entry refused", what, relPath);
    return false;
}

// The extra files an entry needs, examined only when its library exists; all must exist.
bool CSdkInfoXml::FilesPresent(tinyxml2::XMLElement* entry, const char* libPath) const
{
    if (!QFileInfo::exists(Under(m_sdkFolder, libPath)))
        return true;  // kept; its load fails later
    // An entry without Filepath elements passes; a single missing or refused one rejects the whole
    // entry.
    for (tinyxml2::XMLElement* f = entry->FirstChildElement("Filepath"); f;
         f = f->NextSiblingElement("Filepath")) {
        const char* p = f->Attribute("path");
        if (!p || !Confined(p, "Filepath") || !QFileInfo::exists(Under(m_sdkFolder, p)))
            return false;
    }
    return true;
}

void CSdkInfoXml::ParseNetSdk(tinyxml2::XMLElement* total)
{
    const char* number = total->Attribute("Number");
    if (!number)
        return;
    // Number limits the elements examined, not those kept, since skipped entries count too. With
    // Number="2" and a first entry lacking Info, only the second can be kept and a third is not
    // looked at. Zero, a negative number or non-numeric text keeps nothing.
    const int32_t n = ToInt(number);
    int examined = 0;
    for (tinyxml2::XMLElement* e = total->FirstChildElement("NetSDKName"); e && examined < n;
         e = e->NextSiblingElement("NetSDKName"), ++examined) {
        const char* path = e->Attribute("path");
        const char* fac = e->Attribute("fac");
        const char* dir = e->Attribute("Dirpath");
        const char* info = e->Attribute("Info");
        const char* decode = e->Attribute("decode");
        // All five attributes must be present, though they may be empty; a missing one skips only
        // this entry.
        if (!path || !fac || !dir || !info || !decode)
            continue;
        if (!Confined(path, "path") || !Confined(dir, "Dirpath"))
            continue;
        if (!FilesPresent(e, path))
            continue;
        SDK_LIB_INFO rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.fac = ToInt(fac);
        rec.decode = ToInt(decode);
        CopyText(rec.path, path);
        CopyText(rec.Dirpath, dir);
        CopyText(rec.Info, info);
        // A later entry with the same fac replaces the earlier one, but the sink has then been
        // called for both. The text handed to the sink lives in rec, so a receiver must copy it to
        // keep it.
        m_netSdk[rec.fac] = rec;
        if (m_sink)
            m_sink(rec.fac, rec.Info);
    }
}

// Works like ParseNetSdk, with the same Number limit and file checks, but needs only three
// attributes and announces nothing to the sink.
void CSdkInfoXml::ParsePlaySdk(tinyxml2::XMLElement* total)
{
    const char* number = total->Attribute("Number");
    if (!number)
        return;
    const int32_t n = ToInt(number);
    int examined = 0;
    for (tinyxml2::XMLElement* e = total->FirstChildElement("PlaySDKName"); e && examined < n;
         e = e->NextSiblingElement("PlaySDKName"), ++examined) {
        const char* path = e->Attribute("path");
        const char* fac = e->Attribute("fac");
        const char* dir = e->Attribute("Dirpath");
        if (!path || !fac || !dir)
            continue;
        if (!Confined(path, "path") || !Confined(dir, "Dirpath"))
            continue;
        if (!FilesPresent(e, path))
            continue;
        PLAY_LIB_INFO rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.fac = ToInt(fac);
        CopyText(rec.path, path);
        CopyText(rec.Dirpath, dir);
        m_playSdk[rec.fac] = rec;
    }
}

// ---------------------------------------------------------------------------------------------
// CSdkManager

namespace {
// Set once GetInstance has built its manager; LoadAllSdk compares against it so that separately
// constructed managers do not register the exit handler.
std::atomic<CSdkManager*> g_instance{nullptr};
}

CSdkManager* CSdkManager::GetInstance()
{
    // Never destroyed: adapter code stays loaded and may still run while statics are torn down.
    static CSdkManager* const instance = [] {
        CSdkManager* m = new CSdkManager();
        g_instance = m;
        return m;
    }();
    return instance;
}

void CSdkManager::ReleaseInstance()
{
    // If no manager exists yet, this creates one, which has no loaded adapters to uninitialise.
    GetInstance()->UnInitAll();
}

CSdkManager::CSdkManager(std::function<QString()> appFolderProvider)
    : m_appFolderProvider(std::move(appFolderProvider))
{
    // The sink must be in place before LoadFile below, because entries are announced while they
    // are parsed. It captures this, which stays valid because the manager can be neither copied
    // nor moved.
    m_info.SetSink([this](int32_t fac, const char* info) {
        m_announced[fac] = QByteArray(info);
        if (m_sink)
            m_sink(fac, info);
    });
    // Cursors rest at the end, so a Next call made before any First call returns null.
    m_deviceCursor = m_deviceLibs.end();
    m_playerCursor = m_playerLibs.end();
    // The SDK folder must be known before the list is read, since every path in the list is
    // checked against it.
    TakeFolder(CurrentAppFolder());
    m_announced.clear();
    m_info.LoadFile(m_sdkFolder + QStringLiteral("/SDKInfo.xml"));
    ResetDecodeModes();
}

// Wrappers are released without uninitialising or unloading anything (see UnInitAll).
CSdkManager::~CSdkManager()
{
    for (auto& kv : m_deviceLibs)
        kv.second->Detach();
}

QString CSdkManager::CurrentAppFolder() const
{
    const QString folder = m_appFolderProvider ? m_appFolderProvider() : ProgramFolder();
    // The absolute form is what ReloadSdkInfo compares and what library paths are built from, so
    // they do not depend on later changes of the current folder.
    return QDir(folder).absolutePath();
}

void CSdkManager::TakeFolder(const QString& appFolder)
{
    m_appFolder = appFolder;
    m_sdkFolder = appFolder + QStringLiteral("/SDK");
    m_info.SetSdkFolder(m_sdkFolder);
}

void CSdkManager::ResetDecodeModes()
{
    // -1 stands for no listed decoder; 0 could not serve, as it is a value the list itself may
    // give.
    for (int32_t& m : m_decodeMode)
        m = -1;
}

void CSdkManager::SetSdkInfoSink(SdkInfoSink sink)
{
    m_sink = std::move(sink);
    // The constructor has already parsed the list before a caller can set a sink, so the kept
    // descriptions are replayed here in ascending fac order.
    if (m_sink)
        for (const auto& kv : m_announced)
            m_sink(kv.first, kv.second.constData());
}

void CSdkManager::ReloadSdkInfo()
{
    const QString now = CurrentAppFolder();
    // With an unchanged folder the list in memory stays in use and the file is not read again.
    if (now == m_appFolder)
        return;
    TakeFolder(now);
    // LoadFile refills this map through the sink, so descriptions from the old folder must go
    // first.
    m_announced.clear();
    m_info.LoadFile(m_sdkFolder + QStringLiteral("/SDKInfo.xml"));
    ResetDecodeModes();
}

int CSdkManager::LoadAllSdk()
{
    // The list must be current before either loader walks it. A repeated call skips every fac
    // already loaded and tries the failed ones again; the result is 0 even when libraries fail to
    // load.
    ReloadSdkInfo();
    LoadDeviceSdks();
    LoadPlayerSdks();
    // Handlers registered now run before the adapters' own static destructors, so a program that
    // ends without ReleaseInstance still uninitialises every adapter while its code is intact.
    static std::once_flag exitHook;
    if (this == g_instance.load())
        std::call_once(exitHook, [] { std::atexit([] { CSdkManager::GetInstance()->UnInitAll(); }); });
    return 0;
}

void CSdkManager::LoadDeviceSdks()
{
    for (const auto& kv : m_info.DeviceLibs()) {
        const SDK_LIB_INFO& rec = kv.second;
        const QString lib = Under(m_sdkFolder, rec.path);
        const QString dir = Under(m_sdkFolder, rec.Dirpath);
        // The mode is stored before the loaded check, so it is set again for adapters already
        // loaded after a reload has reset the table, and also when the library then fails to load.
        // An adapter with fac 12 can be loaded, but has no slot here and reports -1.
        if (rec.fac >= 0 && rec.fac < DECODE_MODE_COUNT)
            m_decodeMode[rec.fac] = rec.decode;
        if (IsDeviceSdkLoaded(rec.fac))
            continue;
        qCDebug(lcDebugOutput).noquote() << lib;
        // The adapter may look for its own files relative to the current folder while it starts.
        QDir::setCurrent(dir);
        qCDebug(lcDebugOutput).noquote() << QDir::currentPath();
        std::unique_ptr<CDeviceSdkLib> wrapper(new CDeviceSdkLib(rec.fac, lib, dir, m_p2p));
        // Only a working wrapper enters the map; a failed one is destroyed at the end of this
        // pass, so GetDeviceSdk returns null for its fac.
        if (wrapper->IsLoaded())
            m_deviceLibs[rec.fac] = std::move(wrapper);
        else
            qCDebug(lcDebugOutput).noquote() << "------" << wrapper->LoadError();
        QDir::setCurrent(m_appFolder);
    }
    // Loading ends any walk in progress: NextDeviceSdk returns null until FirstDeviceSdk is called
    // again.
    m_deviceCursor = m_deviceLibs.end();
}

void CSdkManager::LoadPlayerSdks()
{
    for (const auto& kv : m_info.PlayerLibs()) {
        const PLAY_LIB_INFO& rec = kv.second;
        if (IsPlayerSdkLoaded(rec.fac))
            continue;
        const QString lib = Under(m_sdkFolder, rec.path);
        const QString dir = Under(m_sdkFolder, rec.Dirpath);
        qCDebug(lcDebugOutput).noquote() << lib;
        QDir::setCurrent(dir);
        qCDebug(lcDebugOutput).noquote() << QDir::currentPath();
        QString error;
        // Here the manager opens the library itself and wraps only a non-null handle, whereas a
        // device wrapper is given the path and reports its own result.
        sdkmodule::Handle h = sdkmodule::Load(lib, &error);
        if (h)
            m_playerLibs[rec.fac].reset(new CPlayerSdkLib(h, rec.fac));
        else
            qCDebug(lcDebugOutput).noquote() << "------" << error;
        QDir::setCurrent(m_appFolder);
    }
    m_playerCursor = m_playerLibs.end();
}

CDeviceSdkLib* CSdkManager::GetDeviceSdk(int32_t fac) const
{
    // The manager keeps ownership. Entries are neither replaced nor erased once loaded, so the
    // pointer stays valid as long as the manager lives.
    auto it = m_deviceLibs.find(fac);
    return it == m_deviceLibs.end() ? nullptr : it->second.get();
}

CPlayerSdkLib* CSdkManager::GetPlayerSdk(int32_t fac) const
{
    auto it = m_playerLibs.find(fac);
    return it == m_playerLibs.end() ? nullptr : it->second.get();
}

CDeviceSdkLib* CSdkManager::FirstDeviceSdk()
{
    // There is one device cursor per manager, so a second walk started inside the first moves
    // both; use DeviceSdks for nested or independent walks.
    m_deviceCursor = m_deviceLibs.begin();
    if (m_deviceCursor == m_deviceLibs.end())
        return nullptr;
    return m_deviceCursor->second.get();
}

CDeviceSdkLib* CSdkManager::NextDeviceSdk()
{
    // An iterator at the end must not be advanced, so further calls after the last adapter keep
    // returning null.
    if (m_deviceCursor == m_deviceLibs.end())
        return nullptr;
    ++m_deviceCursor;
    if (m_deviceCursor == m_deviceLibs.end())
        return nullptr;
    return m_deviceCursor->second.get();
}

CPlayerSdkLib* CSdkManager::FirstPlayerSdk()
{
    m_playerCursor = m_playerLibs.begin();
    if (m_playerCursor == m_playerLibs.end())
        return nullptr;
    return m_playerCursor->second.get();
}

CPlayerSdkLib* CSdkManager::NextPlayerSdk()
{
    if (m_playerCursor == m_playerLibs.end())
        return nullptr;
    ++m_playerCursor;
    if (m_playerCursor == m_playerLibs.end())
        return nullptr;
    return m_playerCursor->second.get();
}

std::vector<CPlayerSdkLib*> CSdkManager::PlayerSdks() const
{
    // A snapshot of pointers: players loaded later do not appear in it.
    std::vector<CPlayerSdkLib*> out;
    for (const auto& kv : m_playerLibs)
        out.push_back(kv.second.get());
    return out;
}

std::vector<CDeviceSdkLib*> CSdkManager::DeviceSdks() const
{
    std::vector<CDeviceSdkLib*> out;
    for (const auto& kv : m_deviceLibs)
        out.push_back(kv.second.get());
    return out;
}

CPlayerSdkLib* CSdkManager::LowestPlayerSdk() const
{
    return m_playerLibs.empty() ? nullptr : m_playerLibs.begin()->second.get();
}

int32_t CSdkManager::GetDecodeMode(int32_t fac) const
{
    if (fac < 0 || fac >= DECODE_MODE_COUNT)
        return -1;
    return m_decodeMode[fac];
}

void CSdkManager::UnInitAll()
{
    // The exit handler and ReleaseInstance may both arrive here; the flag lets one run through and
    // makes a concurrent caller wait until it has finished.
    std::call_once(m_uninitOnce, [this] {
        for (auto& kv : m_deviceLibs) {
            // Each adapter is uninitialised with its own folder as the current one, as it was when
            // loaded.
            QDir::setCurrent(kv.second->AdapterFolder());
            kv.second->UnInit();
        }
        if (!m_appFolder.isEmpty())
            QDir::setCurrent(m_appFolder);
    });
}
