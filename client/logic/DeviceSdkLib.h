/*
 * Wraps one dynamically loaded adapter behind ordinary methods and keeps track of whether it is
 * loaded and initialised. Construction tries both steps and does not throw on a failed load, so
 * check IsLoaded and IsInitialised afterwards. UnInit ends the adapter's work but keeps the
 * library, and Load can then initialise it again; Detach gives up the library without a call into
 * it. The remaining methods pass their arguments to the adapter, and the caller keeps the handles
 * they return.
 */
#pragma once
// Binding of one device adapter library. Every method looks its export up by name at the moment
// of the call, so an adapter that lacks an export still loads and that call fails with 0/false.

#include "adapters/common/ZelkApi.h"
#include "logic/SdkModule.h"

#include <QString>

#include <atomic>
#include <cstdint>

// Used only by reference here, so the header does not need the full type.
struct P2PServerSettings;

class CDeviceSdkLib {
public:
    // Loads the library (the adapter folder is already the current folder), initialises it with
    // its fac and hands it the P2P server settings.
    CDeviceSdkLib(int32_t fac, const QString& libraryPath, const QString& adapterFolder,
                  const P2PServerSettings& p2p);
    // Uninitialises the adapter when it is still initialised. The library is never unloaded: an
    // adapter's threads may still be finishing, and their code must stay mapped.
    ~CDeviceSdkLib();
    // A copy would share the adapter, and each object would believe that it owes the uninitialise.
    CDeviceSdkLib(const CDeviceSdkLib&) = delete;
    CDeviceSdkLib& operator=(const CDeviceSdkLib&) = delete;

    // A further load attempt of the same adapter; returns the initialisation result.
    bool Load(const QString& libraryPath, const QString& adapterFolder);
    // Forgets the library without uninitialising it.
    void Detach();
    // Zelk_UnInitSDK once, when the adapter initialised.
    void UnInit();

    // True does not mean initialised: the library may have loaded while Zelk_InitSDK failed.
    bool IsLoaded() const { return m_module != nullptr; }
    // Turns false on UnInit and Detach, and follows the latest result after Load.
    bool IsInitialised() const { return m_initOk.load(); }
    // Fixed at construction; Load initialises with the same value again.
    int32_t Fac() const { return m_fac; }
    // The path given last, even when Load kept the library it already had.
    const QString& LibraryPath() const { return m_libraryPath; }
    const QString& AdapterFolder() const { return m_adapterFolder; }
    // Text from the load attempts; a Load that finds the library already held does not touch it.
    const QString& LoadError() const { return m_loadError; }

    // The adapter interface, in its order.
    bool Zelk_InitSDK(int32_t fac);
    // Prefer UnInit, which also clears the flag. A direct call leaves IsInitialised true, and the
    // destructor would uninitialise a second time.
    void Zelk_UnInitSDK();
    int32_t Zelk_LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                             KX_LOGIN_DEVICE_INFO* info, int32_t* error, int32_t loginKind);
    // Returns nothing, so a caller cannot learn whether the adapter had this export.
    void Zelk_Logout(int32_t loginHandle);
    int32_t Zelk_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t netMode,
                               void* reserved, fRealDataCallBack cb, void* user, int32_t* error);
    // End a stream on the binding that started it: the handle is a plain number with no link to
    // its adapter.
    int32_t Zelk_StopRealPlay(int32_t playHandle, int32_t loginHandle, int32_t channel);
    int32_t Zelk_StartTalk(int32_t loginHandle, KX_TALK_AUDIO_INFO* audio, fTalkDataCallBack cb, void* user,
                           int32_t talkMode);
    // Takes the handle from Zelk_StartTalk, not the login handle.
    bool Zelk_StopTalk(int32_t talkHandle, void* reserved);
    int32_t Zelk_SendTalkData(int32_t talkHandle, uint8_t* buffer, int32_t size);
    bool Zelk_GetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void* input, void* buffer,
                           int32_t timeoutMs, int32_t subKind, uint8_t raw);
    bool Zelk_SetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void* buffer,
                           int32_t option, uint8_t raw);
    bool Zelk_MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream);
    bool Zelk_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM* param,
                          void* buffer, int32_t value, uint8_t flag);
    // The callback may need user after this method returns, so do not point it at a local variable
    // unless the adapter is known to be finished with it.
    int32_t Zelk_QueryRecrodFile(KX_Record_Query_Info* query, fRecordQueryCallBack cb, void* user);
    int32_t Zelk_PlaybackByRecordFile(int32_t loginHandle, int32_t channel, KX_Record_File_Info* file,
                                      fPlayPosCallBack posCb, fRealDataCallBack dataCb, void* user);
    int32_t Zelk_DownLoadByRecordFile(int32_t loginHandle, int32_t channel, KX_Record_File_Info* file,
                                      const char* localPath, fPlayPosCallBack posCb, void* user);
    int32_t Zelk_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,
                                fPlayPosCallBack posCb, fRealDataCallBack dataCb, void* user,
                                int32_t clientValue, int32_t extraValue);
    bool Zelk_PlaybackControl(int32_t playHandle, int32_t direction, int32_t steps, int32_t zero1,
                              int32_t zero2);
    bool Zelk_PausePlayback(int32_t playHandle, int32_t value1, int32_t value2, uint8_t pause);
    bool Zelk_StopPlayback(int32_t playHandle, int32_t value1, int32_t value2);
    bool Zelk_StopDownLoad(int32_t downloadHandle, int32_t value1, int32_t value2);
    bool Zelk_SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB, int32_t zero1, int32_t zero2);
    // A missing export leaves count unchanged; set it before the call and test the result before
    // reading the array.
    bool Zelk_SearchDevice(KX_SEARCH_DEVICE_INFO* devices, int32_t* count, int32_t waitMs);
    // Pass a function whose signature fits the kind, since the void pointer hides a mismatch.
    void Zelk_SetMessageCallback(int32_t kind, void* callback, void* user);
    void Zelk_SynDeviceTime(int32_t loginHandle);
    bool Zelk_IoControl(int32_t loginHandle, int32_t type, void* buffer, int32_t size);
    bool ZELK_InitP2PServerAddress(const char* address, int32_t port, const char* user, const char* password,
                                   int32_t serverKind);
    int32_t ZELK_SetConfigOverNet(int32_t command, int32_t channel, KX_CONFIG_NET_COMMON* config, int32_t size,
                                  int32_t waitMs);
    bool ZELK_AudioEnableSend(int32_t playHandle, uint8_t enable);
    int32_t ZELK_DownLoadByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,
                                int32_t recordType, const char* localPath, uint8_t flag, fPlayPosCallBack posCb,
                                void* user, int32_t value);
    bool ZELK_MouseClick(int32_t loginHandle, KX_MOUSE_INFO* mouse);
    bool ZELK_Upgrade(int32_t loginHandle, const char* firmwarePath, int32_t value1,
                      fUpgradeProgressCallBack progress, void* user);
    int32_t ZELK_CheckUpgradeFromServer(int32_t loginHandle, char* result, int32_t waitMs);
    int32_t ZELK_StartUpgradeFromServer(int32_t loginHandle, char* upgradeInfo, fUpgradeProgressCallBack progress,
                                        void* user);
    // result is a separate output beside the returned bool, and it is not written when the export
    // is missing.
    bool ZELK_LoginUser(const char* user, const char* password, int32_t* result);
    int32_t ZELK_GetDeviceList(void* output, void* continuation, int32_t pageSize);
    int32_t ZELK_Registered(const char* account);
    int32_t ZELK_UserRegCheck(const char* account, const char* password, const char* code);
    int32_t ZELK_ForgetPwd(const char* account);
    int32_t ZELK_ForgetPwdCheck(const char* account, const char* newPassword, const char* code);
    int32_t ZELK_AddDevice(const char* deviceId, const char* deviceName);
    int32_t ZELK_DecDevice(const char* deviceId);
    int32_t ZELK_DeviceEdit(const char* deviceId, const char* newName);
    int32_t ZELK_DeviceShare(const char* deviceId, const char* account, const char* text, int32_t value);
    int32_t ZELK_SetDevStatusChangeCallback(fDevStatusCallBack cb, void* user);
    // count has to match the length of the states array, which the pointer alone does not carry.
    int32_t ZELK_HS_GerDevState(KX_DEVICE_STATE* states, int32_t count);
    bool ZELK_HS_GetConnectMode(const char* deviceId, int32_t value1, int32_t value2);
    // Reports through the bool alone, without the result output of ZELK_LoginUser and
    // ZELK_LoginAliUser.
    bool ZELK_LoginNorvUser(const char* user, const char* password);
    bool ZELK_GetNorvDevList(const char* parentId, int32_t pageIndex, int32_t pageSize,
                             KX_CLOUD_DEVICE_INFO* devices, int32_t* count);
    bool ZELK_Importend();
    bool ZELK_LoginAliUser(const char* user, const char* password, int32_t* result);
    int32_t ZELK_GetAliDeviceList(void* output);

private:
    // Fn is the export's function type and To the type handed to the caller. The two results may
    // differ, as with an int export read as bool.
    template <typename Fn, typename To, typename... Args>
    To Invoke(const char* name, bool print, Args... args) const;

    // Null before a successful load and after Detach; each call tests it first. UnInit leaves it
    // set.
    sdkmodule::Handle m_module = nullptr;
    int32_t m_fac;
    // Atomic so that UnInit can test and clear it in one step. True means that one Zelk_UnInitSDK
    // is still owed.
    std::atomic<bool> m_initOk{false};
    QString m_libraryPath;
    // The destructor makes this the current folder while it uninitialises the adapter.
    QString m_adapterFolder;
    QString m_loadError;
};
