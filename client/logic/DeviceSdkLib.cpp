/*
 * Forwards each adapter call to the export of the same name in the loaded library. The interface
 * methods are one macro call each: the macro supplies the function type and the lookup string, and
 * Invoke finds the export, calls it and converts the result. The constructor loads, initialises
 * and passes the P2P settings in that order, because the later steps resolve through m_module.
 * m_initOk records whether an uninitialise is still owed. Handles, buffers and callbacks go
 * straight through and are not kept here.
 */
#include "logic/DeviceSdkLib.h"

#include "core/DebugOutput.h"
#include "logic/SdkManager.h"

#include <QDebug>
#include <QDir>

#include <type_traits>

namespace {

// Results cross as the export gives them; a bool taken from an int export is its low byte.
template <typename To, typename From>
To ConvertResult(From v)
{
    // An int result of 256 has a zero low byte and gives false, while 257 gives true.
    if constexpr (std::is_same<To, bool>::value)
        return static_cast<uint8_t>(v) != 0;
    else
        return static_cast<To>(v);
}

}  // namespace

// Looks the export up afresh on each call. A missing library and a missing export both give To(),
// so a caller cannot tell that 0 or false from one the adapter returned. m_initOk is not
// consulted: calls still reach an adapter whose initialisation failed or that UnInit has shut
// down. The template can be defined here, outside the header, because all its uses are in this
// file.
template <typename Fn, typename To, typename... Args>
To CDeviceSdkLib::Invoke(const char* name, bool print, Args... args) const
{
    if (!m_module)
        return To();
    // The cast checks nothing: Fn has to agree with the export in parameters, result and calling
    // convention.
    Fn fn = reinterpret_cast<Fn>(sdkmodule::ResolveExport(m_module, name));
    if (!fn)
        return To();
    // A void call has no result to store, so the conversion and the printing must not be compiled
    // for it.
    if constexpr (std::is_void<To>::value) {
        fn(args...);
    } else {
        const To r = ConvertResult<To>(fn(args...));
        // Reached only after a real call, so a missing export leaves no line in the output.
        if (print)
            qCDebug(lcDebugOutput, "--------%d", static_cast<int>(r));
        return r;
    }
}

// NAME serves twice, as the end of the PFN_ type and, through #NAME, as the export string, so the
// two stay in step. The ## drops the comma before an empty argument list, as in Zelk_UnInitSDK.
#define ZELK_CALL(To, NAME, ...) Invoke<PFN_##NAME, To>(#NAME, false, ##__VA_ARGS__)
// Used below for the int32_t results; the bool and void calls print nothing.
#define ZELK_CALL_PRINT(To, NAME, ...) Invoke<PFN_##NAME, To>(#NAME, true, ##__VA_ARGS__)

// The P2P settings are sent whatever m_initOk says, and the result of that call is dropped. Their
// UTF-8 copies live until the end of the statement, so the pointers are good during the call only.
CDeviceSdkLib::CDeviceSdkLib(int32_t fac, const QString& libraryPath, const QString& adapterFolder,
                             const P2PServerSettings& p2p)
    : m_fac(fac), m_libraryPath(libraryPath), m_adapterFolder(adapterFolder)
{
    m_module = sdkmodule::Load(libraryPath, &m_loadError);
    // Also false when the library did not load or lacks the export; the destructor then skips the
    // uninitialise.
    m_initOk = Zelk_InitSDK(fac);
    // Made even when the library did not load; it then fails without effect.
    ZELK_InitP2PServerAddress(p2p.serverIp.toUtf8().constData(), p2p.serverPort,
                              p2p.loginName.toUtf8().constData(), p2p.loginPwd.toUtf8().constData(), p2p.type);
}

CDeviceSdkLib::~CDeviceSdkLib()
{
    // Nothing is owed after Detach or an earlier UnInit.
    if (m_module && m_initOk) {
        // Relative paths used during the adapter's teardown resolve against its own folder. The
        // current folder belongs to the whole process, so it is put back afterwards.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_adapterFolder);
        UnInit();
        QDir::setCurrent(previous);
    }
}

bool CDeviceSdkLib::Load(const QString& libraryPath, const QString& adapterFolder)
{
    // A library that is already held is kept and only initialised again, which brings an adapter
    // back after UnInit. After Detach the handle is null and the library is loaded anew.
    if (!m_module)
        m_module = sdkmodule::Load(libraryPath, &m_loadError);
    m_libraryPath = libraryPath;
    m_adapterFolder = adapterFolder;
    m_initOk = Zelk_InitSDK(m_fac);
    return m_initOk;
}

void CDeviceSdkLib::Detach()
{
    // Without the handle, later calls return 0 or false; with the flag cleared, the destructor
    // does not call into the adapter.
    m_module = nullptr;
    m_initOk = false;
}

void CDeviceSdkLib::UnInit()
{
    // exchange reads and clears the flag in one atomic step, so of two threads arriving together
    // only one calls the adapter.
    if (m_initOk.exchange(false))
        Zelk_UnInitSDK();
}

// Does not touch m_initOk; the constructor and Load store the result there.
bool CDeviceSdkLib::Zelk_InitSDK(int32_t fac)
{
    return ZELK_CALL(bool, Zelk_InitSDK, fac);
}

void CDeviceSdkLib::Zelk_UnInitSDK()
{
    ZELK_CALL(void, Zelk_UnInitSDK);
}

// When the export is missing, info and error stay as the caller left them, so give both a value
// before the call.
int32_t CDeviceSdkLib::Zelk_LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                                        KX_LOGIN_DEVICE_INFO* info, int32_t* error, int32_t loginKind)
{
    return ZELK_CALL_PRINT(int32_t, Zelk_LoginDevice, address, port, user, password, info, error, loginKind);
}

void CDeviceSdkLib::Zelk_Logout(int32_t loginHandle)
{
    ZELK_CALL(void, Zelk_Logout, loginHandle);
}

// cb and user reach the adapter unchanged, so what user points to has to live as long as the
// adapter may still call cb.
int32_t CDeviceSdkLib::Zelk_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t netMode,
                                          void* reserved, fRealDataCallBack cb, void* user, int32_t* error)
{
    return ZELK_CALL_PRINT(int32_t, Zelk_StartRealPlay, loginHandle, channel, stream, netMode, reserved, cb, user,
                           error);
}

// The play handle comes first here, while Zelk_StartRealPlay begins with the login handle. Both
// are int32_t, so a swap compiles.
int32_t CDeviceSdkLib::Zelk_StopRealPlay(int32_t playHandle, int32_t loginHandle, int32_t channel)
{
    return ZELK_CALL_PRINT(int32_t, Zelk_StopRealPlay, playHandle, loginHandle, channel);
}

int32_t CDeviceSdkLib::Zelk_StartTalk(int32_t loginHandle, KX_TALK_AUDIO_INFO* audio, fTalkDataCallBack cb,
                                      void* user, int32_t talkMode)
{
    return ZELK_CALL_PRINT(int32_t, Zelk_StartTalk, loginHandle, audio, cb, user, talkMode);
}

bool CDeviceSdkLib::Zelk_StopTalk(int32_t talkHandle, void* reserved)
{
    return ZELK_CALL(bool, Zelk_StopTalk, talkHandle, reserved);
}

// The result is printed, so each block sent through here can add a debug line.
int32_t CDeviceSdkLib::Zelk_SendTalkData(int32_t talkHandle, uint8_t* buffer, int32_t size)
{
    return ZELK_CALL_PRINT(int32_t, Zelk_SendTalkData, talkHandle, buffer, size);
}

// input and buffer are neighbouring void pointers, so exchanging them compiles without a word.
bool CDeviceSdkLib::Zelk_GetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void* input,
                                      void* buffer, int32_t timeoutMs, int32_t subKind, uint8_t raw)
{
    return ZELK_CALL(bool, Zelk_GetDevConfig, loginHandle, command, channel, input, buffer, timeoutMs, subKind,
                     raw);
}

// The integer after buffer is option here, where Zelk_GetDevConfig has its timeout in that place.
bool CDeviceSdkLib::Zelk_SetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void* buffer,
                                      int32_t option, uint8_t raw)
{
    return ZELK_CALL(bool, Zelk_SetDevConfig, loginHandle, command, channel, buffer, option, raw);
}

bool CDeviceSdkLib::Zelk_MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream)
{
    return ZELK_CALL(bool, Zelk_MakeKeyFrame, loginHandle, channel, stream);
}

bool CDeviceSdkLib::Zelk_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM* param,
                                     void* buffer, int32_t value, uint8_t flag)
{
    return ZELK_CALL(bool, Zelk_SendPtzCtrl, loginHandle, channel, command, param, buffer, value, flag);
}

// The spelling inside the macro is the string that is looked up; changing it would ask the adapter
// for a different export and need another PFN_ type.
int32_t CDeviceSdkLib::Zelk_QueryRecrodFile(KX_Record_Query_Info* query, fRecordQueryCallBack cb, void* user)
{
    return ZELK_CALL_PRINT(int32_t, Zelk_QueryRecrodFile, query, cb, user);
}

int32_t CDeviceSdkLib::Zelk_PlaybackByRecordFile(int32_t loginHandle, int32_t channel, KX_Record_File_Info* file,
                                                 fPlayPosCallBack posCb, fRealDataCallBack dataCb, void* user)
{
    return ZELK_CALL_PRINT(int32_t, Zelk_PlaybackByRecordFile, loginHandle, channel, file, posCb, dataCb, user);
}

int32_t CDeviceSdkLib::Zelk_DownLoadByRecordFile(int32_t loginHandle, int32_t channel, KX_Record_File_Info* file,
                                                 const char* localPath, fPlayPosCallBack posCb, void* user)
{
    return ZELK_CALL_PRINT(int32_t, Zelk_DownLoadByRecordFile, loginHandle, channel, file, localPath, posCb, user);
}

// The position callback goes before the data callback, as in Zelk_PlaybackByRecordFile.
int32_t CDeviceSdkLib::Zelk_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t startTime,
                                           int32_t endTime, fPlayPosCallBack posCb, fRealDataCallBack dataCb,
                                           void* user, int32_t clientValue, int32_t extraValue)
{
    return ZELK_CALL_PRINT(int32_t, Zelk_PlaybackByTime, loginHandle, channel, startTime, endTime, posCb, dataCb,
                           user, clientValue, extraValue);
}

bool CDeviceSdkLib::Zelk_PlaybackControl(int32_t playHandle, int32_t direction, int32_t steps, int32_t zero1,
                                         int32_t zero2)
{
    return ZELK_CALL(bool, Zelk_PlaybackControl, playHandle, direction, steps, zero1, zero2);
}

bool CDeviceSdkLib::Zelk_PausePlayback(int32_t playHandle, int32_t value1, int32_t value2, uint8_t pause)
{
    return ZELK_CALL(bool, Zelk_PausePlayback, playHandle, value1, value2, pause);
}

bool CDeviceSdkLib::Zelk_StopPlayback(int32_t playHandle, int32_t value1, int32_t value2)
{
    return ZELK_CALL(bool, Zelk_StopPlayback, playHandle, value1, value2);
}

// Has the same parameter types as Zelk_StopPlayback, and the compiler cannot tell a download
// handle from a playback handle.
bool CDeviceSdkLib::Zelk_StopDownLoad(int32_t downloadHandle, int32_t value1, int32_t value2)
{
    return ZELK_CALL(bool, Zelk_StopDownLoad, downloadHandle, value1, value2);
}

bool CDeviceSdkLib::Zelk_SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB, int32_t zero1,
                                      int32_t zero2)
{
    return ZELK_CALL(bool, Zelk_SeekPlayBack, playHandle, posA, posB, zero1, zero2);
}

bool CDeviceSdkLib::Zelk_SearchDevice(KX_SEARCH_DEVICE_INFO* devices, int32_t* count, int32_t waitMs)
{
    return ZELK_CALL(bool, Zelk_SearchDevice, devices, count, waitMs);
}

// The callback travels as a void pointer, so nothing checks that its signature suits the given
// kind.
void CDeviceSdkLib::Zelk_SetMessageCallback(int32_t kind, void* callback, void* user)
{
    ZELK_CALL(void, Zelk_SetMessageCallback, kind, callback, user);
}

void CDeviceSdkLib::Zelk_SynDeviceTime(int32_t loginHandle)
{
    ZELK_CALL(void, Zelk_SynDeviceTime, loginHandle);
}

bool CDeviceSdkLib::Zelk_IoControl(int32_t loginHandle, int32_t type, void* buffer, int32_t size)
{
    return ZELK_CALL(bool, Zelk_IoControl, loginHandle, type, buffer, size);
}

bool CDeviceSdkLib::ZELK_InitP2PServerAddress(const char* address, int32_t port, const char* user,
                                              const char* password, int32_t serverKind)
{
    return ZELK_CALL(bool, ZELK_InitP2PServerAddress, address, port, user, password, serverKind);
}

// Takes no login handle, unlike Zelk_SetDevConfig: the first argument is the command.
int32_t CDeviceSdkLib::ZELK_SetConfigOverNet(int32_t command, int32_t channel, KX_CONFIG_NET_COMMON* config,
                                             int32_t size, int32_t waitMs)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_SetConfigOverNet, command, channel, config, size, waitMs);
}

bool CDeviceSdkLib::ZELK_AudioEnableSend(int32_t playHandle, uint8_t enable)
{
    return ZELK_CALL(bool, ZELK_AudioEnableSend, playHandle, enable);
}

// The first five arguments are all int32_t, so only their order tells the times from the channel
// and the record type.
int32_t CDeviceSdkLib::ZELK_DownLoadByTime(int32_t loginHandle, int32_t channel, int32_t startTime,
                                           int32_t endTime, int32_t recordType, const char* localPath, uint8_t flag,
                                           fPlayPosCallBack posCb, void* user, int32_t value)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_DownLoadByTime, loginHandle, channel, startTime, endTime, recordType,
                           localPath, flag, posCb, user, value);
}

bool CDeviceSdkLib::ZELK_MouseClick(int32_t loginHandle, KX_MOUSE_INFO* mouse)
{
    return ZELK_CALL(bool, ZELK_MouseClick, loginHandle, mouse);
}

bool CDeviceSdkLib::ZELK_Upgrade(int32_t loginHandle, const char* firmwarePath, int32_t value1,
                                 fUpgradeProgressCallBack progress, void* user)
{
    return ZELK_CALL(bool, ZELK_Upgrade, loginHandle, firmwarePath, value1, progress, user);
}

int32_t CDeviceSdkLib::ZELK_CheckUpgradeFromServer(int32_t loginHandle, char* result, int32_t waitMs)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_CheckUpgradeFromServer, loginHandle, result, waitMs);
}

// Gives a printed int32_t, while ZELK_Upgrade gives a bool that is not printed.
int32_t CDeviceSdkLib::ZELK_StartUpgradeFromServer(int32_t loginHandle, char* upgradeInfo,
                                                   fUpgradeProgressCallBack progress, void* user)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_StartUpgradeFromServer, loginHandle, upgradeInfo, progress, user);
}

bool CDeviceSdkLib::ZELK_LoginUser(const char* user, const char* password, int32_t* result)
{
    return ZELK_CALL(bool, ZELK_LoginUser, user, password, result);
}

int32_t CDeviceSdkLib::ZELK_GetDeviceList(void* output, void* continuation, int32_t pageSize)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_GetDeviceList, output, continuation, pageSize);
}

int32_t CDeviceSdkLib::ZELK_Registered(const char* account)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_Registered, account);
}

int32_t CDeviceSdkLib::ZELK_UserRegCheck(const char* account, const char* password, const char* code)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_UserRegCheck, account, password, code);
}

int32_t CDeviceSdkLib::ZELK_ForgetPwd(const char* account)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_ForgetPwd, account);
}

int32_t CDeviceSdkLib::ZELK_ForgetPwdCheck(const char* account, const char* newPassword, const char* code)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_ForgetPwdCheck, account, newPassword, code);
}

int32_t CDeviceSdkLib::ZELK_AddDevice(const char* deviceId, const char* deviceName)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_AddDevice, deviceId, deviceName);
}

int32_t CDeviceSdkLib::ZELK_DecDevice(const char* deviceId)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_DecDevice, deviceId);
}

int32_t CDeviceSdkLib::ZELK_DeviceEdit(const char* deviceId, const char* newName)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_DeviceEdit, deviceId, newName);
}

int32_t CDeviceSdkLib::ZELK_DeviceShare(const char* deviceId, const char* account, const char* text,
                                        int32_t value)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_DeviceShare, deviceId, account, text, value);
}

int32_t CDeviceSdkLib::ZELK_SetDevStatusChangeCallback(fDevStatusCallBack cb, void* user)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_SetDevStatusChangeCallback, cb, user);
}

// count goes in by value here; Zelk_SearchDevice takes a pointer to it.
int32_t CDeviceSdkLib::ZELK_HS_GerDevState(KX_DEVICE_STATE* states, int32_t count)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_HS_GerDevState, states, count);
}

bool CDeviceSdkLib::ZELK_HS_GetConnectMode(const char* deviceId, int32_t value1, int32_t value2)
{
    return ZELK_CALL(bool, ZELK_HS_GetConnectMode, deviceId, value1, value2);
}

bool CDeviceSdkLib::ZELK_LoginNorvUser(const char* user, const char* password)
{
    return ZELK_CALL(bool, ZELK_LoginNorvUser, user, password);
}

bool CDeviceSdkLib::ZELK_GetNorvDevList(const char* parentId, int32_t pageIndex, int32_t pageSize,
                                        KX_CLOUD_DEVICE_INFO* devices, int32_t* count)
{
    return ZELK_CALL(bool, ZELK_GetNorvDevList, parentId, pageIndex, pageSize, devices, count);
}

bool CDeviceSdkLib::ZELK_Importend()
{
    return ZELK_CALL(bool, ZELK_Importend);
}

bool CDeviceSdkLib::ZELK_LoginAliUser(const char* user, const char* password, int32_t* result)
{
    return ZELK_CALL(bool, ZELK_LoginAliUser, user, password, result);
}

// Has no continuation or page size, unlike ZELK_GetDeviceList.
int32_t CDeviceSdkLib::ZELK_GetAliDeviceList(void* output)
{
    return ZELK_CALL_PRINT(int32_t, ZELK_GetAliDeviceList, output);
}
