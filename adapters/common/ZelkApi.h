// Device adapter interface: the plain C exports every device adapter library offers
// (names beginning Zelk_ / ZELK_), the callbacks adapters call, the records that
// cross the boundary and the shared code tables.
//
// The client resolves each export by name at every call (dlsym), so every function
// also has a pointer type PFN_<name>. Adapters implement the extern "C" declarations
// and mark them ZELK_EXPORT. The misspelt names (QueryRecrodFile, GerDevState,
// Importend) are part of the contract: callers look them up exactly so.
//
// Layout rules: every record is packed, holds no pointer and keeps its byte size on
// 64-bit builds; sizes and key offsets are asserted below. Integers are 32-bit
// little-endian, "bool" results are 8-bit, handles are int32_t (0 = none/failure),
// times are 32-bit seconds since 1970 in the PC's local time zone. User values and
// buffers are plain pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define ZELK_EXPORT __declspec(dllexport)
#else
#define ZELK_EXPORT __attribute__((visibility("default")))
#endif

#pragma pack(push, 1)

// ---------------------------------------------------------------- records

// In/out record of Zelk_LoginDevice (twelve int32, indexes 0..11).
struct KX_LOGIN_DEVICE_INFO {
    int32_t TotalChannel;    // 0: video channels, analog plus IP
    int32_t AlarmChannel;    // 1: alarm inputs
    int32_t AlarmOutChannel; // 2: alarm outputs
    int32_t AudioChannel;    // 3: audio channels (channel index below it has audio)
    int32_t DigitChannel;    // 4: IP channels
    int32_t TalkCount;       // 5: talk offered only when > 0
    int32_t Unused6;         // 6: not used, never copied back by the client
    int32_t DevType;         // 7: device class (ZelkDevClass)
    int32_t LoginStatus;     // 8: low byte = login status flag
    int32_t DevState;        // 9: device state (0 or 5 enable functions)
    int32_t ExtraChannel;    // 10: further channels listed after TotalChannel
    int32_t ExtraValue;      // 11: further device value, stored by the client
};

// Record search condition of Zelk_QueryRecrodFile (copied by the adapter).
struct KX_Record_Query_Info {
    uint8_t PictureFlag;   // 0: 1 searches pictures, 0 recordings
    uint8_t Reserved1[3];
    int32_t QueryId;       // 4: key of the condition in the client's record-query store
    int32_t LoginHandle;   // 8
    int32_t DeviceId;      // 12: client's device id, copied into every result
    int32_t Channel;       // 16
    int32_t StartTime;     // 20
    int32_t EndTime;       // 24
    int32_t RecordType;    // 28: 20 and above set the picture flag of results
    int32_t MaxCount;      // 32: most results the caller accepts
    int32_t LocalSearch;   // 36: 1 searches the client's local record index
    char DevAddress[256];  // 40: zero-terminated device address
    union {
        int32_t Stream;     // 296: 0 main stream, 1 sub stream
        int32_t ExtraValue; // the same word as the adapters pass it on to the device
    };
};

// One found record file (search result; argument of playback and download).
struct KX_Record_File_Info {
    int32_t DeviceId;      // 0
    uint8_t LocalFlag;     // 4: 1 a file on a local disk (local record index)
    uint8_t PictureFlag;   // 5
    uint8_t RecordType;    // 6
    uint8_t Channel;       // 7
    uint8_t Reserved8[4];
    int32_t StartTime;     // 12
    int32_t EndTime;       // 16
    char FileName[256];    // 20
    int32_t FileSize;      // 276
    uint8_t AdapterData[256]; // 280: the adapter's own data area
    int32_t DriveNo;       // 536
    int32_t StartCluster;  // 540
    int32_t Reserved544;
    int32_t Hint;          // 548
};

// Device network record (also the network block of a LAN search result).
struct KX_CONFIG_NET_COMMON {
    uint8_t Common[64];    // 0: block shared with another device command
    uint32_t IpAddr;       // 64: IPv4 address word
    uint32_t NetMask;      // 68
    uint32_t Gateway;      // 72
    int32_t Value76;       // 76
    int32_t Port;          // 80: service port
    uint8_t Reserved84[4];
    int32_t Value88;       // 88
    uint8_t Reserved92[17];
    char Text109[32];      // 109
    uint8_t Reserved141[3];
};

// Network settings record of configuration command 41.
struct KX_NET_CONFIGURE {
    char IpAddr[20];       // 0: dotted
    char NetMask[20];      // 20
    char Gateway[20];      // 40
    char Text[32];         // 60
    int32_t Port;          // 92
    int32_t Value96;       // 96
    int32_t Value100;      // 100
    int32_t ReadDone;      // 104: 1 after every successful read
    uint8_t Flags[4];      // 108
};

// Channel names record of configuration command 1: 64 slots {index, UTF-8 name}.
struct KX_CHANNELNAME_SLOT {
    int32_t Index;
    char Name[128];
};
struct KX_CHANNELNAME_CFG {
    KX_CHANNELNAME_SLOT Slot[64];
};

// One device found by a LAN search; Zelk_SearchDevice fills an array of 100.
struct KX_SEARCH_DEVICE_INFO {
    char Name[64];         // 0: first text of the device (adapter-specific)
    char IpAddr[32];       // 64: IPv4 address text; the client's match key
    char UserName[64];     // 96
    char Password[64];     // 160
    int32_t Port;          // 224
    char Mac[40];          // 228
    int32_t DevType;       // 268
    int32_t Factory;       // 272: factory number of the adapter that found it
    KX_CONFIG_NET_COMMON NetCommon; // 276; on input entry 0's first bytes carry the local interface
};

// Parameters of Zelk_SendPtzCtrl.
struct KX_PTZ_PARAM {
    int32_t Value1;        // 0: tour or aux number
    int32_t Value2;        // 4: speed of a move; preset number
    int32_t Value3;        // 8: dwell time of a tour point
    int32_t Value4;        // 12: speed of a tour point
    int32_t PointIndex;    // 16
    uint8_t Stop;          // 20: 1 stops what the command started
    uint8_t TourRead;      // 21: 1 for command 36 (read by no adapter)
    uint8_t Reserved22[2];
};

struct KX_PTZ_TOUR_POINT {
    uint8_t Zero0;
    uint8_t Index;         // 1: index in the tour, from 0
    uint8_t Preset;        // 2
    uint8_t Speed;         // 3
    uint8_t Dwell;         // 4
    uint8_t Zero5[32];
};
struct KX_PTZ_TOUR {
    uint8_t TourNo;        // 0: tour number as the client reads it
    uint8_t TourNoAlt;     // 1: tour number as one adapter writes it
    uint8_t PointCount;    // 2: at most 64
    uint8_t Zero3;
    KX_PTZ_TOUR_POINT Point[64];
};
// Output buffer of PTZ command 36 (zeroed by the client before the call).
struct KX_PTZ_TOUR_LIST {
    int32_t Unused0;
    int32_t TourCount;     // 4: number of tour blocks the client reads
    KX_PTZ_TOUR Tour[32];  // tour number r in block r - 1
};

// Element of ZELK_HS_GerDevState's array.
struct KX_DEVICE_STATE {
    char DeviceId[64];
    int32_t State;
};

// Element of ZELK_GetNorvDevList's result.
struct KX_CLOUD_DEVICE_INFO {
    char Id1[12];          // 0
    char Id2[12];          // 12
    int32_t Kind;          // 24
    char Name[128];        // 28: UTF-8
    char DeviceId[40];     // 156: P2P id
    char Text196[64];      // 196
    char Text260[64];      // 260
};

// Talk audio description (one entry of the device's talk audio capabilities).
struct KX_TALK_AUDIO_INFO {
    int32_t Encoding;
    int32_t BitsPerSample;
    int32_t SampleRate;
    int32_t Value12;
};

// Mouse record of ZELK_MouseClick.
struct KX_MOUSE_INFO {
    int32_t Code;          // 0: ZelkMouseCode
    uint16_t Zero4;
    uint16_t X;            // 6
    uint16_t Y;            // 8
    uint16_t Zero10;
};

#pragma pack(pop)

static_assert(sizeof(KX_LOGIN_DEVICE_INFO) == 48, "KX_LOGIN_DEVICE_INFO size");
static_assert(offsetof(KX_LOGIN_DEVICE_INFO, DevType) == 28, "DevType offset");
static_assert(offsetof(KX_LOGIN_DEVICE_INFO, ExtraValue) == 44, "ExtraValue offset");
static_assert(sizeof(KX_Record_Query_Info) == 300, "KX_Record_Query_Info size");
static_assert(offsetof(KX_Record_Query_Info, PictureFlag) == 0, "query picture offset");
static_assert(offsetof(KX_Record_Query_Info, QueryId) == 4, "query id offset");
static_assert(offsetof(KX_Record_Query_Info, LoginHandle) == 8, "query login offset");
static_assert(offsetof(KX_Record_Query_Info, DeviceId) == 12, "query device offset");
static_assert(offsetof(KX_Record_Query_Info, StartTime) == 20, "query start offset");
static_assert(offsetof(KX_Record_Query_Info, RecordType) == 28, "query type offset");
static_assert(offsetof(KX_Record_Query_Info, LocalSearch) == 36, "query local offset");
static_assert(offsetof(KX_Record_Query_Info, DevAddress) == 40, "query address offset");
static_assert(offsetof(KX_Record_Query_Info, Stream) == 296, "query stream offset");
static_assert(offsetof(KX_Record_Query_Info, MaxCount) == 32, "query max offset");
static_assert(offsetof(KX_Record_Query_Info, ExtraValue) == 296, "query extra offset");
static_assert(sizeof(KX_Record_File_Info) == 552, "KX_Record_File_Info size");
static_assert(offsetof(KX_Record_File_Info, LocalFlag) == 4, "file local offset");
static_assert(offsetof(KX_Record_File_Info, PictureFlag) == 5, "file picture offset");
static_assert(offsetof(KX_Record_File_Info, RecordType) == 6, "file type offset");
static_assert(offsetof(KX_Record_File_Info, EndTime) == 16, "file end offset");
static_assert(offsetof(KX_Record_File_Info, Channel) == 7, "file channel offset");
static_assert(offsetof(KX_Record_File_Info, StartTime) == 12, "file start offset");
static_assert(offsetof(KX_Record_File_Info, FileName) == 20, "file name offset");
static_assert(offsetof(KX_Record_File_Info, FileSize) == 276, "file size offset");
static_assert(offsetof(KX_Record_File_Info, AdapterData) == 280, "file adapter data offset");
static_assert(offsetof(KX_Record_File_Info, DriveNo) == 536, "file drive offset");
static_assert(offsetof(KX_Record_File_Info, StartCluster) == 540, "file cluster offset");
static_assert(offsetof(KX_Record_File_Info, Hint) == 548, "file hint offset");

// The size word of a record file is unsigned (Norv, Hik and Dahua: KB; Uniview: seconds): a
// recording above 2^31 KB keeps its size. Read it through this, into 64 bits.
inline int64_t RecordFileSize(const KX_Record_File_Info &file)
{
    return int64_t(uint32_t(file.FileSize));
}
static_assert(sizeof(KX_CONFIG_NET_COMMON) == 144, "KX_CONFIG_NET_COMMON size");
static_assert(offsetof(KX_CONFIG_NET_COMMON, IpAddr) == 64, "net ip offset");
static_assert(offsetof(KX_CONFIG_NET_COMMON, Port) == 80, "net port offset");
static_assert(offsetof(KX_CONFIG_NET_COMMON, Value88) == 88, "net value88 offset");
static_assert(offsetof(KX_CONFIG_NET_COMMON, Text109) == 109, "net text offset");
static_assert(sizeof(KX_NET_CONFIGURE) == 112, "KX_NET_CONFIGURE size");
static_assert(offsetof(KX_NET_CONFIGURE, Port) == 92, "net cfg port offset");
static_assert(offsetof(KX_NET_CONFIGURE, Flags) == 108, "net cfg flags offset");
static_assert(sizeof(KX_CHANNELNAME_SLOT) == 132, "channel name slot size");
static_assert(sizeof(KX_CHANNELNAME_CFG) == 8448, "KX_CHANNELNAME_CFG size");
static_assert(sizeof(KX_SEARCH_DEVICE_INFO) == 420, "KX_SEARCH_DEVICE_INFO size");
static_assert(offsetof(KX_SEARCH_DEVICE_INFO, IpAddr) == 64, "search ip offset");
static_assert(offsetof(KX_SEARCH_DEVICE_INFO, Port) == 224, "search port offset");
static_assert(offsetof(KX_SEARCH_DEVICE_INFO, Mac) == 228, "search mac offset");
static_assert(offsetof(KX_SEARCH_DEVICE_INFO, DevType) == 268, "search class offset");
static_assert(offsetof(KX_SEARCH_DEVICE_INFO, Factory) == 272, "search factory offset");
static_assert(offsetof(KX_SEARCH_DEVICE_INFO, NetCommon) == 276, "search net offset");
static_assert(sizeof(KX_PTZ_PARAM) == 24, "KX_PTZ_PARAM size");
static_assert(offsetof(KX_PTZ_PARAM, Stop) == 20, "ptz stop offset");
static_assert(sizeof(KX_PTZ_TOUR_POINT) == 37, "tour point size");
static_assert(sizeof(KX_PTZ_TOUR) == 2372, "tour block size");
static_assert(sizeof(KX_PTZ_TOUR_LIST) == 75912, "KX_PTZ_TOUR_LIST size");
static_assert(offsetof(KX_PTZ_TOUR_LIST, Tour) == 8, "tour list blocks offset");
static_assert(sizeof(KX_DEVICE_STATE) == 68, "KX_DEVICE_STATE size");
static_assert(sizeof(KX_CLOUD_DEVICE_INFO) == 324, "KX_CLOUD_DEVICE_INFO size");
static_assert(offsetof(KX_CLOUD_DEVICE_INFO, Name) == 28, "cloud name offset");
static_assert(offsetof(KX_CLOUD_DEVICE_INFO, DeviceId) == 156, "cloud id offset");
static_assert(offsetof(KX_CLOUD_DEVICE_INFO, Text260) == 260, "cloud text offset");
static_assert(sizeof(KX_TALK_AUDIO_INFO) == 16, "talk audio size");
static_assert(sizeof(KX_MOUSE_INFO) == 12, "mouse record size");
static_assert(offsetof(KX_MOUSE_INFO, X) == 6 && offsetof(KX_MOUSE_INFO, Y) == 8, "mouse xy offsets");

// Sizes of further blocks that cross the interface as plain byte buffers.
enum : int32_t {
    ZELK_UPGRADE_INFO_SIZE = 1188,      // ZELK_CheckUpgradeFromServer buffer
    ZELK_SEARCH_MAX = 100,              // entries of a Zelk_SearchDevice array
    ZELK_CLOUD_DANALE_ENTRY_SIZE = 196, // ZELK_GetDeviceList entry
    ZELK_CLOUD_ALI_ENTRY_SIZE = 132,    // ZELK_GetAliDeviceList entry
    ZELK_ALARM_FLAG_COUNT = 32,         // channel flag bytes of an alarm message
};

// ---------------------------------------------------------------- code tables

// Stream numbers: 0 and 1 main stream, 2..4 sub stream, anything else main.
enum ZelkStream : int32_t { ZELK_STREAM_MAIN = 0, ZELK_STREAM_MAIN1 = 1, ZELK_STREAM_SUB = 2 };
inline bool ZelkIsSubStream(int32_t stream) { return stream >= 2 && stream <= 4; }

// Device classes (KX_LOGIN_DEVICE_INFO index 7).
enum ZelkDevClass : int32_t {
    ZELK_DEV_DVR = 1, ZELK_DEV_IPC = 2, ZELK_DEV_OMBREL = 3, ZELK_DEV_NVR = 4, ZELK_DEV_HVR = 5,
    ZELK_DEV_OTHER6 = 6, ZELK_DEV_OTHER7 = 7, ZELK_DEV_OTHER8 = 8, ZELK_DEV_IPC9 = 9,
};

// Login error codes set by Zelk_LoginDevice on failure (the client presets 256 = no code).
enum ZelkLoginError : int32_t {
    ZELK_LOGIN_NO_CODE = 256,
    ZELK_LOGIN_NETWORK = 0,
    ZELK_LOGIN_UNSUPPORTED = -3,
    ZELK_LOGIN_BUSY = 7,
    ZELK_LOGIN_TIMEOUT = -10005,
    ZELK_LOGIN_WRONG_PASSWORD = -11301,
    ZELK_LOGIN_NO_USER = -11302,
    ZELK_LOGIN_LOCKED = -11303,
    ZELK_LOGIN_BLACKLIST = -11304,
    ZELK_LOGIN_IN_USE = -11305,
    ZELK_LOGIN_HOST_NOT_FOUND = -11307,
};

// The client's device status text for a login error code.
inline const char *ZelkLoginErrorText(int32_t code)
{
    switch (code) {
    case ZELK_LOGIN_NETWORK: return "Device.Offline(Network errors)";
    case ZELK_LOGIN_UNSUPPORTED: return "Device.Offline(Unauthorized)";
    case ZELK_LOGIN_BUSY: return "Device.Offine(System busy)";
    case ZELK_LOGIN_TIMEOUT: return "Device.Offine(Time Out)";
    case ZELK_LOGIN_WRONG_PASSWORD: return "Device.Offline(Wrong password)";
    case ZELK_LOGIN_NO_USER: return "Device.Offine(The user does not exist)";
    case ZELK_LOGIN_LOCKED: return "Device.Offine(Locked)";
    case ZELK_LOGIN_BLACKLIST: return "Device.Offine(In BlackList)";
    case ZELK_LOGIN_IN_USE: return "Device.Offine(In Used)";
    case ZELK_LOGIN_HOST_NOT_FOUND: return "Device.Offline(Can not find network host)";
    default: return "Device.Offine(Unknow Error)";
    }
}

// Error an adapter reports when the device SDK does not accept its live data handler.
enum : int32_t { ZELK_ERR_DATA_HANDLER = -10009 };

// Login kinds: low four bits select the route, bits 4..7 an extra value.
enum ZelkLoginKind : int32_t {
    ZELK_LOGIN_DIRECT = 0, ZELK_LOGIN_P2P_PRELINK = 1, ZELK_LOGIN_P2P2 = 2, ZELK_LOGIN_P2P_LOCALPORT = 3,
    ZELK_LOGIN_P2P5 = 5, ZELK_LOGIN_P2P6 = 6, ZELK_LOGIN_MODE7 = 7, ZELK_LOGIN_MODE8 = 8,
};
inline int32_t ZelkLoginRoute(int32_t kind) { return kind & 0x0F; }
inline int32_t ZelkLoginExtra(int32_t kind) { return (kind >> 4) & 0x0F; }

// Callback kinds of Zelk_SetMessageCallback.
enum ZelkMessageKind : int32_t {
    ZELK_MSG_ALARM = 0,       // fMessageCallBack
    ZELK_MSG_DISCONNECT = 3,  // fDisConnectCallBack
    ZELK_MSG_REALPLAY_EXCEPTION = 10, // registered by the client, stored by no adapter
};

// Alarm types of kind-0 messages (9 and 10 have no meaning).
enum ZelkAlarmType : int32_t {
    ZELK_ALARM_INPUT = 0, ZELK_ALARM_MOTION = 1, ZELK_ALARM_COVER = 2, ZELK_ALARM_VIDEO_LOSS = 3,
    ZELK_ALARM_DISK_FULL = 4, ZELK_ALARM_DISK_ERROR = 5, ZELK_ALARM_SOUND = 6, ZELK_ALARM_DISCONNECT = 7,
    ZELK_ALARM_ANALYZE = 8, ZELK_ALARM_FACE = 11, ZELK_ALARM_HUMAN = 12, ZELK_ALARM_VEHICLE = 13,
    ZELK_ALARM_FLAME = 14, ZELK_ALARM_EBIKE = 15, ZELK_ALARM_HELMET = 16, ZELK_ALARM_LOITER = 17,
    ZELK_ALARM_LICENSE = 18,
};

// The client's event name (translation key) of an alarm type; nullptr for no meaning.
inline const char *ZelkAlarmEventName(int32_t type)
{
    switch (type) {
    case ZELK_ALARM_INPUT: return "Event.AlarmSensor";
    case ZELK_ALARM_MOTION: return "Event.Motion";
    case ZELK_ALARM_COVER: return "Event.Shelter";
    case ZELK_ALARM_VIDEO_LOSS: return "Event.Lost";
    case ZELK_ALARM_DISK_FULL: return "Event.DiskFul";
    case ZELK_ALARM_DISK_ERROR: return "Event.DiskError";
    case ZELK_ALARM_SOUND: return "Event.SoundDetect";
    case ZELK_ALARM_DISCONNECT: return "Event.Disconnect";
    case ZELK_ALARM_ANALYZE: return "Event.Analyze";
    case ZELK_ALARM_FACE: return "Event.Face";
    case ZELK_ALARM_HUMAN: return "Event.Human";
    case ZELK_ALARM_VEHICLE: return "Event.Car";
    case ZELK_ALARM_FLAME: return "Event.Flame";
    case ZELK_ALARM_EBIKE: return "Event.Ebike";
    case ZELK_ALARM_HELMET: return "Event.Helmet";
    case ZELK_ALARM_LOITER: return "Event.Loiter";
    case ZELK_ALARM_LICENSE: return "Event.License";
    default: return nullptr;
    }
}

// PTZ command codes of Zelk_SendPtzCtrl (the client's codes).
enum ZelkPtzCmd : int32_t {
    ZELK_PTZ_TILT_UP = 0, ZELK_PTZ_TILT_DOWN = 1, ZELK_PTZ_PAN_LEFT = 2, ZELK_PTZ_PAN_RIGHT = 3,
    ZELK_PTZ_ZOOM_IN = 4, ZELK_PTZ_ZOOM_OUT = 5, ZELK_PTZ_FOCUS_NEAR = 6, ZELK_PTZ_FOCUS_FAR = 7,
    ZELK_PTZ_IRIS_OPEN = 8, ZELK_PTZ_IRIS_CLOSE = 9, ZELK_PTZ_CONFIG_FIRST = 10,
    ZELK_PTZ_GOTO_PRESET = 11, ZELK_PTZ_SET_PRESET = 12, ZELK_PTZ_CLEAR_PRESET = 13,
    ZELK_PTZ_RUN_TOUR = 14, ZELK_PTZ_AUX = 15,
    ZELK_PTZ_UP_LEFT = 32, ZELK_PTZ_UP_RIGHT = 33, ZELK_PTZ_DOWN_LEFT = 34, ZELK_PTZ_DOWN_RIGHT = 35,
    ZELK_PTZ_READ_TOURS = 36, ZELK_PTZ_ADD_TOUR_POINT = 37, ZELK_PTZ_DEL_TOUR_POINT = 38,
    ZELK_PTZ_CONFIG_TOUR = 39, ZELK_PTZ_AUTOPAN_START = 40, ZELK_PTZ_AUTOPAN_STOP = 41,
    ZELK_PTZ_SCAN_LEFT = 42, ZELK_PTZ_SCAN_RIGHT = 43, ZELK_PTZ_SCAN_START = 44, ZELK_PTZ_SCAN45 = 45,
    ZELK_PTZ_PATTERN_REC_START = 46, ZELK_PTZ_PATTERN_REC_STOP = 47, ZELK_PTZ_PATTERN_RUN = 48,
    ZELK_PTZ_PATTERN_STOP = 49, ZELK_PTZ_AUX_ON = 53, ZELK_PTZ_AUX_OFF = 54,
    ZELK_PTZ_CMD67 = 67, ZELK_PTZ_AUTO_FOCUS = 68,
};

// Mouse codes of ZELK_MouseClick.
enum ZelkMouseCode : int32_t {
    ZELK_MOUSE_LEFT_DOWN = 1, ZELK_MOUSE_LEFT_UP = 2, ZELK_MOUSE_OTHER = 3,
    ZELK_MOUSE_RIGHT_DOWN = 4, ZELK_MOUSE_RIGHT_UP = 5,
};
// Code of a mouse message with the client's button and action values.
inline int32_t ZelkMouseCodeOf(int32_t button, int32_t action)
{
    if (button == 0) return action == 0 ? ZELK_MOUSE_LEFT_DOWN : ZELK_MOUSE_LEFT_UP;
    if (button == 1) return action == 0 ? ZELK_MOUSE_RIGHT_DOWN : ZELK_MOUSE_RIGHT_UP;
    return ZELK_MOUSE_OTHER;
}

// Position callback values.
enum : int32_t { ZELK_POS_FINISHED = -1, ZELK_POS_DISK_FULL = -2 };

// Talk modes of Zelk_StartTalk.
enum ZelkTalkMode : int32_t { ZELK_TALK_DEVICE = 1, ZELK_TALK_NVR_CAMERA = 2, ZELK_TALK_BROADCAST = 3 };

// P2P server kinds of ZELK_InitP2PServerAddress.
enum ZelkP2PServerKind : int32_t { ZELK_P2P_SERVER_2 = 2, ZELK_P2P_SERVER_3 = 3 };

// ---------------------------------------------------------------- callbacks

extern "C" {

// Every block of a live or playback stream; type, buffer and size go unchanged to
// PlayApi_InputData of the device's player adapter. Result ignored.
typedef int32_t (*fRealDataCallBack)(int32_t playHandle, int32_t dataType, uint8_t *buffer, int32_t size,
                                     void *user);
// Progress of a playback or download; current -1 finished (-2 disk full).
typedef void (*fPlayPosCallBack)(int32_t handle, int32_t total, int32_t current, void *user);
// Once at the end of a record search; count -1 = the first request failed. The array
// belongs to the adapter and is valid only during the call.
typedef void (*fRecordQueryCallBack)(KX_Record_File_Info *files, int32_t count, void *user);
// Kind 0: alarm event; flags = 32 channel bytes (1 = alarm active), length 32.
typedef void (*fMessageCallBack)(int32_t loginHandle, int32_t alarmType, uint8_t *flags, int32_t length,
                                 void *user);
// Kind 3: the device connection broke.
typedef void (*fDisConnectCallBack)(int32_t loginHandle, int32_t value1, int32_t value2, void *user);
// Every audio block received from the device during talk.
typedef void (*fTalkDataCallBack)(int32_t talkHandle, uint8_t *buffer, int32_t size, uint8_t audioFlag,
                                  void *user);
// Progress of a firmware upgrade (login handle, a value, two progress values, user value); called
// on the adapter's threads.
typedef void (*fUpgradeProgressCallBack)(int32_t loginHandle, int32_t value, int32_t a, int32_t b, void *user);
// A state query found a device's P2P state changed.
typedef void (*fDevStatusCallBack)(KX_DEVICE_STATE *entry, int32_t state, void *user);

// Shape of the kind-10 callback the client registers (real-play exceptions).
typedef void (*fRealPlayExceptionCallBack)(int32_t value1, int32_t value2, void *user);

// ---------------------------------------------------------------- functions

// The 27 common functions, in export order.
typedef bool (*PFN_Zelk_InitSDK)(int32_t factory);
typedef int32_t (*PFN_Zelk_UnInitSDK)();
typedef int32_t (*PFN_Zelk_LoginDevice)(const char *address, int32_t port, const char *user, const char *password,
                                        KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t loginKind);
typedef int32_t (*PFN_Zelk_Logout)(int32_t loginHandle);
typedef int32_t (*PFN_Zelk_StartRealPlay)(int32_t loginHandle, int32_t channel, int32_t stream, int32_t netMode,
                                          void *reserved, fRealDataCallBack cb, void *user, int32_t *error);
typedef bool (*PFN_Zelk_StopRealPlay)(int32_t playHandle, int32_t loginHandle, int32_t channel);
typedef int32_t (*PFN_Zelk_StartTalk)(int32_t loginHandle, KX_TALK_AUDIO_INFO *audio, fTalkDataCallBack cb,
                                      void *user, int32_t talkMode);
typedef int32_t (*PFN_Zelk_StopTalk)(int32_t talkHandle, void *reserved);
typedef int32_t (*PFN_Zelk_SendTalkData)(int32_t talkHandle, uint8_t *buffer, int32_t size);
typedef bool (*PFN_Zelk_GetDevConfig)(int32_t loginHandle, int32_t command, int32_t channel, void *input,
                                      void *buffer, int32_t timeoutMs, int32_t subKind, uint8_t raw);
typedef bool (*PFN_Zelk_SetDevConfig)(int32_t loginHandle, int32_t command, int32_t channel, void *buffer,
                                      int32_t option, uint8_t raw);
typedef int32_t (*PFN_Zelk_MakeKeyFrame)(int32_t loginHandle, int32_t channel, int32_t stream);
typedef bool (*PFN_Zelk_SendPtzCtrl)(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM *param,
                                     void *buffer, int32_t value, uint8_t flag);
typedef int32_t (*PFN_Zelk_QueryRecrodFile)(KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user);
typedef int32_t (*PFN_Zelk_PlaybackByRecordFile)(int32_t loginHandle, int32_t channel, KX_Record_File_Info *file,
                                                 fPlayPosCallBack posCb, fRealDataCallBack dataCb, void *user);
typedef int32_t (*PFN_Zelk_DownLoadByRecordFile)(int32_t loginHandle, int32_t channel, KX_Record_File_Info *file,
                                                 const char *localPath, fPlayPosCallBack posCb, void *user);
typedef int32_t (*PFN_Zelk_PlaybackByTime)(int32_t loginHandle, int32_t channel, int32_t startTime,
                                           int32_t endTime, fPlayPosCallBack posCb, fRealDataCallBack dataCb,
                                           void *user, int32_t clientValue, int32_t extraValue);
typedef bool (*PFN_Zelk_PlaybackControl)(int32_t playHandle, int32_t direction, int32_t steps, int32_t zero1,
                                         int32_t zero2);
typedef bool (*PFN_Zelk_PausePlayback)(int32_t playHandle, int32_t value1, int32_t value2, uint8_t pause);
typedef bool (*PFN_Zelk_StopPlayback)(int32_t playHandle, int32_t value1, int32_t value2);
typedef bool (*PFN_Zelk_StopDownLoad)(int32_t downloadHandle, int32_t value1, int32_t value2);
typedef bool (*PFN_Zelk_SeekPlayBack)(int32_t playHandle, int32_t posA, int32_t posB, int32_t zero1,
                                      int32_t zero2);
typedef bool (*PFN_Zelk_SearchDevice)(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs);
typedef int32_t (*PFN_Zelk_SetMessageCallback)(int32_t kind, void *callback, void *user);
typedef bool (*PFN_Zelk_SynDeviceTime)(int32_t loginHandle);
// The third argument is the caller's buffer (a 4-byte block for output switching), so it is a pointer.
typedef bool (*PFN_Zelk_IoControl)(int32_t loginHandle, int32_t type, void *buffer, int32_t size);
typedef bool (*PFN_ZELK_InitP2PServerAddress)(const char *address, int32_t port, const char *user,
                                              const char *password, int32_t serverKind);

// The further functions (NorvSDK; ZELK_AudioEnableSend also UniviewAdapter).
typedef bool (*PFN_ZELK_MouseClick)(int32_t loginHandle, KX_MOUSE_INFO *mouse);
typedef bool (*PFN_ZELK_Upgrade)(int32_t loginHandle, const char *firmwarePath, int32_t value1,
                                 fUpgradeProgressCallBack progress, void *user);
typedef int32_t (*PFN_ZELK_SetDevStatusChangeCallback)(fDevStatusCallBack cb, void *user);
typedef int32_t (*PFN_ZELK_AddPreLink)(const char *deviceId);
typedef int32_t (*PFN_ZELK_HS_GerDevState)(KX_DEVICE_STATE *states, int32_t count);
typedef bool (*PFN_ZELK_HS_GetConnectMode)(const char *deviceId, int32_t value1, int32_t value2);
typedef int32_t (*PFN_ZELK_AddDevice)(const char *deviceId, const char *deviceName);
typedef int32_t (*PFN_ZELK_AudioEnableSend)(int32_t playHandle, uint8_t enable);
typedef bool (*PFN_ZELK_CheckUpgradeFromServer)(int32_t loginHandle, char *result, int32_t waitMs);
typedef int32_t (*PFN_ZELK_DecDevice)(const char *deviceId);
typedef int32_t (*PFN_ZELK_DeviceEdit)(const char *deviceId, const char *newName);
typedef int32_t (*PFN_ZELK_DeviceShare)(const char *deviceId, const char *account, const char *text,
                                        int32_t value);
typedef int32_t (*PFN_ZELK_DownLoadByTime)(int32_t loginHandle, int32_t channel, int32_t startTime,
                                           int32_t endTime, int32_t recordType, const char *localPath,
                                           uint8_t flag, fPlayPosCallBack posCb, void *user, int32_t value);
typedef int32_t (*PFN_ZELK_ForgetPwd)(const char *account);
typedef int32_t (*PFN_ZELK_ForgetPwdCheck)(const char *account, const char *newPassword, const char *code);
typedef int32_t (*PFN_ZELK_GetAliDeviceList)(void *output);
typedef int32_t (*PFN_ZELK_GetDeviceList)(void *output, void *continuation, int32_t pageSize);
typedef bool (*PFN_ZELK_GetNorvDevList)(const char *parentId, int32_t pageIndex, int32_t pageSize,
                                        KX_CLOUD_DEVICE_INFO *devices, int32_t *count);
typedef bool (*PFN_ZELK_Importend)();
typedef int32_t (*PFN_ZELK_LoginAliUser)(const char *user, const char *password, int32_t *result);
typedef bool (*PFN_ZELK_LoginNorvUser)(const char *user, const char *password);
typedef int32_t (*PFN_ZELK_LoginUser)(const char *user, const char *password, int32_t *result);
typedef int32_t (*PFN_ZELK_Registered)(const char *account);
typedef int32_t (*PFN_ZELK_SetConfigOverNet)(int32_t command, int32_t channel, KX_CONFIG_NET_COMMON *config,
                                             int32_t size, int32_t waitMs);
typedef bool (*PFN_ZELK_StartUpgradeFromServer)(int32_t loginHandle, char *upgradeInfo,
                                                fUpgradeProgressCallBack progress, void *user);
typedef int32_t (*PFN_ZELK_UserRegCheck)(const char *account, const char *password, const char *code);

// Declarations an adapter implements (export the ones its table says it exports).
ZELK_EXPORT bool Zelk_InitSDK(int32_t factory);
ZELK_EXPORT int32_t Zelk_UnInitSDK();
ZELK_EXPORT int32_t Zelk_LoginDevice(const char *address, int32_t port, const char *user, const char *password,
                                     KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t loginKind);
ZELK_EXPORT int32_t Zelk_Logout(int32_t loginHandle);
ZELK_EXPORT int32_t Zelk_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t netMode,
                                       void *reserved, fRealDataCallBack cb, void *user, int32_t *error);
ZELK_EXPORT bool Zelk_StopRealPlay(int32_t playHandle, int32_t loginHandle, int32_t channel);
ZELK_EXPORT int32_t Zelk_StartTalk(int32_t loginHandle, KX_TALK_AUDIO_INFO *audio, fTalkDataCallBack cb, void *user,
                                   int32_t talkMode);
ZELK_EXPORT int32_t Zelk_StopTalk(int32_t talkHandle, void *reserved);
ZELK_EXPORT int32_t Zelk_SendTalkData(int32_t talkHandle, uint8_t *buffer, int32_t size);
ZELK_EXPORT bool Zelk_GetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void *input, void *buffer,
                                   int32_t timeoutMs, int32_t subKind, uint8_t raw);
ZELK_EXPORT bool Zelk_SetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void *buffer,
                                   int32_t option, uint8_t raw);
ZELK_EXPORT int32_t Zelk_MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream);
ZELK_EXPORT bool Zelk_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM *param,
                                  void *buffer, int32_t value, uint8_t flag);
ZELK_EXPORT int32_t Zelk_QueryRecrodFile(KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user);
ZELK_EXPORT int32_t Zelk_PlaybackByRecordFile(int32_t loginHandle, int32_t channel, KX_Record_File_Info *file,
                                              fPlayPosCallBack posCb, fRealDataCallBack dataCb, void *user);
ZELK_EXPORT int32_t Zelk_DownLoadByRecordFile(int32_t loginHandle, int32_t channel, KX_Record_File_Info *file,
                                              const char *localPath, fPlayPosCallBack posCb, void *user);
ZELK_EXPORT int32_t Zelk_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,
                                        fPlayPosCallBack posCb, fRealDataCallBack dataCb, void *user,
                                        int32_t clientValue, int32_t extraValue);
ZELK_EXPORT bool Zelk_PlaybackControl(int32_t playHandle, int32_t direction, int32_t steps, int32_t zero1,
                                      int32_t zero2);
ZELK_EXPORT bool Zelk_PausePlayback(int32_t playHandle, int32_t value1, int32_t value2, uint8_t pause);
ZELK_EXPORT bool Zelk_StopPlayback(int32_t playHandle, int32_t value1, int32_t value2);
ZELK_EXPORT bool Zelk_StopDownLoad(int32_t downloadHandle, int32_t value1, int32_t value2);
ZELK_EXPORT bool Zelk_SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB, int32_t zero1, int32_t zero2);
ZELK_EXPORT bool Zelk_SearchDevice(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs);
ZELK_EXPORT int32_t Zelk_SetMessageCallback(int32_t kind, void *callback, void *user);
ZELK_EXPORT bool Zelk_SynDeviceTime(int32_t loginHandle);
ZELK_EXPORT bool Zelk_IoControl(int32_t loginHandle, int32_t type, void *buffer, int32_t size);
ZELK_EXPORT bool ZELK_InitP2PServerAddress(const char *address, int32_t port, const char *user,
                                           const char *password, int32_t serverKind);

ZELK_EXPORT bool ZELK_MouseClick(int32_t loginHandle, KX_MOUSE_INFO *mouse);
ZELK_EXPORT bool ZELK_Upgrade(int32_t loginHandle, const char *firmwarePath, int32_t value1,
                              fUpgradeProgressCallBack progress, void *user);
ZELK_EXPORT int32_t ZELK_SetDevStatusChangeCallback(fDevStatusCallBack cb, void *user);
ZELK_EXPORT int32_t ZELK_AddPreLink(const char *deviceId);
ZELK_EXPORT int32_t ZELK_HS_GerDevState(KX_DEVICE_STATE *states, int32_t count);
ZELK_EXPORT bool ZELK_HS_GetConnectMode(const char *deviceId, int32_t value1, int32_t value2);
ZELK_EXPORT int32_t ZELK_AddDevice(const char *deviceId, const char *deviceName);
ZELK_EXPORT int32_t ZELK_AudioEnableSend(int32_t playHandle, uint8_t enable);
ZELK_EXPORT bool ZELK_CheckUpgradeFromServer(int32_t loginHandle, char *result, int32_t waitMs);
ZELK_EXPORT int32_t ZELK_DecDevice(const char *deviceId);
ZELK_EXPORT int32_t ZELK_DeviceEdit(const char *deviceId, const char *newName);
ZELK_EXPORT int32_t ZELK_DeviceShare(const char *deviceId, const char *account, const char *text, int32_t value);
ZELK_EXPORT int32_t ZELK_DownLoadByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,
                                        int32_t recordType, const char *localPath, uint8_t flag,
                                        fPlayPosCallBack posCb, void *user, int32_t value);
ZELK_EXPORT int32_t ZELK_ForgetPwd(const char *account);
ZELK_EXPORT int32_t ZELK_ForgetPwdCheck(const char *account, const char *newPassword, const char *code);
ZELK_EXPORT int32_t ZELK_GetAliDeviceList(void *output);
ZELK_EXPORT int32_t ZELK_GetDeviceList(void *output, void *continuation, int32_t pageSize);
ZELK_EXPORT bool ZELK_GetNorvDevList(const char *parentId, int32_t pageIndex, int32_t pageSize,
                                     KX_CLOUD_DEVICE_INFO *devices, int32_t *count);
ZELK_EXPORT bool ZELK_Importend();
ZELK_EXPORT int32_t ZELK_LoginAliUser(const char *user, const char *password, int32_t *result);
ZELK_EXPORT bool ZELK_LoginNorvUser(const char *user, const char *password);
ZELK_EXPORT int32_t ZELK_LoginUser(const char *user, const char *password, int32_t *result);
ZELK_EXPORT int32_t ZELK_Registered(const char *account);
ZELK_EXPORT int32_t ZELK_SetConfigOverNet(int32_t command, int32_t channel, KX_CONFIG_NET_COMMON *config,
                                          int32_t size, int32_t waitMs);
ZELK_EXPORT bool ZELK_StartUpgradeFromServer(int32_t loginHandle, char *upgradeInfo,
                                             fUpgradeProgressCallBack progress, void *user);
ZELK_EXPORT int32_t ZELK_UserRegCheck(const char *account, const char *password, const char *code);

} // extern "C"

// Export names in order: the 27 common functions, then the 26 further ones.
inline constexpr const char *kZelkExportNames[53] = {
    "Zelk_InitSDK", "Zelk_UnInitSDK", "Zelk_LoginDevice", "Zelk_Logout", "Zelk_StartRealPlay",
    "Zelk_StopRealPlay", "Zelk_StartTalk", "Zelk_StopTalk", "Zelk_SendTalkData", "Zelk_GetDevConfig",
    "Zelk_SetDevConfig", "Zelk_MakeKeyFrame", "Zelk_SendPtzCtrl", "Zelk_QueryRecrodFile",
    "Zelk_PlaybackByRecordFile", "Zelk_DownLoadByRecordFile", "Zelk_PlaybackByTime", "Zelk_PlaybackControl",
    "Zelk_PausePlayback", "Zelk_StopPlayback", "Zelk_StopDownLoad", "Zelk_SeekPlayBack", "Zelk_SearchDevice",
    "Zelk_SetMessageCallback", "Zelk_SynDeviceTime", "Zelk_IoControl", "ZELK_InitP2PServerAddress",
    "ZELK_MouseClick", "ZELK_Upgrade", "ZELK_SetDevStatusChangeCallback", "ZELK_AddPreLink",
    "ZELK_HS_GerDevState", "ZELK_HS_GetConnectMode", "ZELK_AddDevice", "ZELK_AudioEnableSend",
    "ZELK_CheckUpgradeFromServer", "ZELK_DecDevice", "ZELK_DeviceEdit", "ZELK_DeviceShare",
    "ZELK_DownLoadByTime", "ZELK_ForgetPwd", "ZELK_ForgetPwdCheck", "ZELK_GetAliDeviceList",
    "ZELK_GetDeviceList", "ZELK_GetNorvDevList", "ZELK_Importend", "ZELK_LoginAliUser", "ZELK_LoginNorvUser",
    "ZELK_LoginUser", "ZELK_Registered", "ZELK_SetConfigOverNet", "ZELK_StartUpgradeFromServer",
    "ZELK_UserRegCheck",
};
inline constexpr int kZelkCommonExportCount = 27;
