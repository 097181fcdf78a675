#pragma once
// The adapter list (SDKInfo.xml in the SDK folder beside the program) and the process-wide owner of
// every loaded device adapter and player library, handed out by factory number (fac).

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CDeviceSdkLib;
class CPlayerSdkLib;

namespace tinyxml2 {
class XMLElement;
}

#pragma pack(push, 1)
struct SDK_LIB_INFO {
    int32_t fac;
    int32_t decode;
    char path[256];
    char Dirpath[256];
    char Info[256];
};
struct PLAY_LIB_INFO {
    int32_t fac;
    char path[256];
    char Dirpath[256];
};
#pragma pack(pop)
static_assert(sizeof(SDK_LIB_INFO) == 776, "SDK_LIB_INFO layout");
static_assert(sizeof(PLAY_LIB_INFO) == 516, "PLAY_LIB_INFO layout");

// The P2P server settings handed to every adapter after its initialisation (Config.ini group vveye).
struct P2PServerSettings {
    QString serverIp;
    int32_t serverPort = 0;
    QString loginName;
    QString loginPwd;
    int32_t type = 0;
};

// Receives the description of every kept adapter entry (fac and its Info text); the configuration
// store keeps them to list the device kinds.
using SdkInfoSink = std::function<void(int32_t fac, const char* info)>;

// The parsed adapter list.
class CSdkInfoXml {
public:
    // sdkFolder: every path of the list is taken relative to it and must stay inside it.
    void SetSdkFolder(const QString& sdkFolder) { m_sdkFolder = sdkFolder; }
    void SetSink(SdkInfoSink sink) { m_sink = std::move(sink); }

    // Reads the file; false when it is missing or not well-formed XML (the lists then stay empty).
    bool LoadFile(const QString& path);

    const std::map<int32_t, SDK_LIB_INFO>& DeviceLibs() const { return m_netSdk; }
    const std::map<int32_t, PLAY_LIB_INFO>& PlayerLibs() const { return m_playSdk; }
    const QString& Path() const { return m_path; }

private:
    void ParseRoot(tinyxml2::XMLElement* netSdk, tinyxml2::XMLElement* playSdk);
    void ParseNetSdk(tinyxml2::XMLElement* total);
    void ParsePlaySdk(tinyxml2::XMLElement* total);
    bool Confined(const char* relPath, const char* what) const;
    bool FilesPresent(tinyxml2::XMLElement* entry, const char* libPath) const;

    QString m_sdkFolder;
    QString m_path;
    SdkInfoSink m_sink;
    std::map<int32_t, SDK_LIB_INFO> m_netSdk;
    std::map<int32_t, PLAY_LIB_INFO> m_playSdk;
};

class CSdkManager {
public:
    enum { DECODE_MODE_COUNT = 10 };

    // The process-wide manager, created on the first call (not during static initialisation).
    static CSdkManager* GetInstance();
    // Shutdown of the logic layer: uninitialises every loaded adapter once. Libraries stay loaded.
    static void ReleaseInstance();

    // A manager whose application folder is what the provider reports (the program's folder by
    // default); tests give their own.
    explicit CSdkManager(std::function<QString()> appFolderProvider = {});
    ~CSdkManager();
    CSdkManager(const CSdkManager&) = delete;
    CSdkManager& operator=(const CSdkManager&) = delete;

    // Must be set before LoadAllSdk; descriptions already kept are replayed into a new sink.
    void SetSdkInfoSink(SdkInfoSink sink);
    void SetP2PServerSettings(const P2PServerSettings& settings) { m_p2p = settings; }

    int LoadAllSdk();

    CDeviceSdkLib* GetDeviceSdk(int32_t fac) const;
    CPlayerSdkLib* GetPlayerSdk(int32_t fac) const;
    CDeviceSdkLib* FirstDeviceSdk();
    CDeviceSdkLib* NextDeviceSdk();
    CPlayerSdkLib* FirstPlayerSdk();
    CPlayerSdkLib* NextPlayerSdk();
    // The loaded player with the lowest fac, without moving the shared iteration cursor.
    CPlayerSdkLib* LowestPlayerSdk() const;
    // Every loaded player in ascending fac order, without the shared cursor.
    std::vector<CPlayerSdkLib*> PlayerSdks() const;
    // Every loaded device adapter in ascending fac order, without the shared cursor.
    std::vector<CDeviceSdkLib*> DeviceSdks() const;
    int GetDeviceSdkCount() const { return static_cast<int>(m_deviceLibs.size()); }
    int GetPlayerSdkCount() const { return static_cast<int>(m_playerLibs.size()); }
    // -1 when the adapter listed no decoder, and for a fac outside 0 to 9.
    int32_t GetDecodeMode(int32_t fac) const;

    bool IsDeviceSdkLoaded(int32_t fac) const { return m_deviceLibs.count(fac) != 0; }
    bool IsPlayerSdkLoaded(int32_t fac) const { return m_playerLibs.count(fac) != 0; }

    // Calls Zelk_UnInitSDK of every loaded adapter that initialised, at most once each.
    void UnInitAll();

    const QString& SdkFolder() const { return m_sdkFolder; }
    const QString& AppFolder() const { return m_appFolder; }
    const CSdkInfoXml& SdkInfo() const { return m_info; }

private:
    QString CurrentAppFolder() const;
    void TakeFolder(const QString& appFolder);
    void ResetDecodeModes();
    void ReloadSdkInfo();
    void LoadDeviceSdks();
    void LoadPlayerSdks();

    std::function<QString()> m_appFolderProvider;
    CSdkInfoXml m_info;
    std::map<int32_t, std::unique_ptr<CDeviceSdkLib>> m_deviceLibs;
    std::map<int32_t, std::unique_ptr<CPlayerSdkLib>> m_playerLibs;
    std::map<int32_t, std::unique_ptr<CDeviceSdkLib>>::const_iterator m_deviceCursor;
    std::map<int32_t, std::unique_ptr<CPlayerSdkLib>>::const_iterator m_playerCursor;
    QString m_sdkFolder;
    QString m_appFolder;
    int32_t m_decodeMode[DECODE_MODE_COUNT];
    SdkInfoSink m_sink;
    std::map<int32_t, QByteArray> m_announced;
    P2PServerSettings m_p2p;
    std::once_flag m_uninitOnce;
};
