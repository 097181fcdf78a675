#pragma once
// The one message format between the UI and the logic layer, and between logic modules.
//
// Inner_Msg_t is 836 bytes: command, kind, sequence and result words, an 816-byte payload
// whose meaning depends on the command, and a context word the sender gets back unchanged.
// Inside the logic layer it travels as Mdl_Msg_t, followed by source and destination module ids.
// Every hop copies the message by value. A pointer that must ride in a 32-bit word (a widget,
// a buffer, a callback, a record) travels as a token of the process-wide token table
// (core/PtrToken.h), never as a truncated pointer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/PtrToken.h"

enum MsgKind : int32_t {
    MSG_REQUEST = 0,
    MSG_RESPONSE = 1,
    MSG_NOTIFY = 2,
};

enum MdlId : int32_t {
    MDL_ROUTER = 0,     // CLogicMdl, and everything outside the module ranges
    MDL_REALPLAY = 1,   // CRealPlayMdl, commands 152-199
    MDL_TALK = 2,       // CDevTalkMdl, 352-399
    MDL_PLAYBACK = 3,   // CPlayBackMdl, 402-499
    MDL_CONFIGURE = 4,  // CConfigureMdl, 252-349
    MDL_UNUSED = 5,     // handled by the router like 0
    MDL_UI = 6,         // the UI delivery callback
    MDL_LOGIN = 7,      // CLoginDeviceMdl, 202-249
};

// Byte positions inside Inner_Msg_t (absolute, from the start of the message).
namespace MsgOff {
constexpr int Command = 0;
constexpr int Kind = 4;
constexpr int Sequence = 8;
constexpr int Result = 12;
constexpr int Payload = 16;
constexpr int Channel = 16;     // channel number, 0-based
constexpr int Value = 20;       // window id, stream, mode, sub-command or value
constexpr int W24 = 24;
constexpr int W28 = 28;
constexpr int Widget = 32;      // window widget (token) or a buffer/callback token
constexpr int NativeWnd = 36;   // native window id, as it is
constexpr int DeviceId = 40;
constexpr int W44 = 44;
constexpr int W48 = 48;
constexpr int W52 = 52;
constexpr int W56 = 56;
constexpr int W60 = 60;
constexpr int Text1 = 64;       // 256-byte NUL-terminated text or a fixed record
constexpr int Text2 = 320;
constexpr int Text3 = 576;
constexpr int Context = 832;
constexpr int TextSize = 256;
constexpr int PayloadSize = 816;
constexpr int Size = 836;
}  // namespace MsgOff

struct Inner_Msg_t {
    int32_t command;
    int32_t kind;      // MsgKind
    int32_t sequence;  // a request's number, copied into its response; 0 in notifies
    int32_t result;
    uint8_t payload[MsgOff::PayloadSize];
    int32_t context;   // sender's cookie, copied unchanged into the response

    // Zero-filled message: every sender starts from this.
    static Inner_Msg_t Make(int32_t cmd, int32_t msgKind)
    {
        Inner_Msg_t m;
        std::memset(&m, 0, sizeof m);
        m.command = cmd;
        m.kind = msgKind;
        return m;
    }

    // 32-bit word at an absolute byte position (0..832, any word of the message).
    // Positions outside the message read 0 and are not written.
    int32_t Word(int off) const
    {
        int32_t v = 0;
        if (off >= 0 && off <= MsgOff::Size - 4)
            std::memcpy(&v, Bytes() + off, 4);
        return v;
    }
    void SetWord(int off, int32_t v)
    {
        if (off >= 0 && off <= MsgOff::Size - 4)
            std::memcpy(Bytes() + off, &v, 4);
    }
    uint32_t UWord(int off) const { return static_cast<uint32_t>(Word(off)); }
    void SetUWord(int off, uint32_t v) { SetWord(off, static_cast<int32_t>(v)); }

    // NUL-terminated text at 64, 320 or 576 (or any offset): reading never runs past
    // the field or the message; writing truncates to fit and always terminates.
    const char* Text(int off) const
    {
        if (off < MsgOff::Payload || off >= MsgOff::Context)
            return "";
        const uint8_t* p = Bytes() + off;
        const size_t room = static_cast<size_t>(FieldRoom(off));
        if (std::memchr(p, 0, room) == nullptr)
            return "";  // unterminated: refuse rather than read past the field
        return reinterpret_cast<const char*>(p);
    }
    void SetText(int off, const char* s, int fieldSize = MsgOff::TextSize)
    {
        if (off < MsgOff::Payload || off >= MsgOff::Context || fieldSize <= 0)
            return;
        const int room = FieldRoom(off) < fieldSize ? FieldRoom(off) : fieldSize;
        uint8_t* p = Bytes() + off;
        std::memset(p, 0, static_cast<size_t>(room));
        if (!s)
            return;
        size_t n = std::strlen(s);
        if (n > static_cast<size_t>(room - 1))
            n = static_cast<size_t>(room - 1);
        std::memcpy(p, s, n);
    }

    // Fixed-size record at 64 or 320: copied in and out, never referenced.
    template <class T>
    void PutRecord(int off, const T& rec)
    {
        static_assert(std::is_trivially_copyable<T>::value, "records travel by value");
        static_assert(sizeof(T) <= MsgOff::PayloadSize, "record larger than the payload");
        if (off >= MsgOff::Payload && off + static_cast<int>(sizeof(T)) <= MsgOff::Context)
            std::memcpy(Bytes() + off, &rec, sizeof(T));
    }
    template <class T>
    T GetRecord(int off) const
    {
        static_assert(std::is_trivially_copyable<T>::value, "records travel by value");
        T rec;
        std::memset(&rec, 0, sizeof rec);
        if (off >= MsgOff::Payload && off + static_cast<int>(sizeof(T)) <= MsgOff::Context)
            std::memcpy(&rec, Bytes() + off, sizeof(T));
        return rec;
    }

    // Pointer word: the word holds a token of the process-wide table; this gives the
    // object back while its owner keeps the token registered (null otherwise).
    template <class T = void>
    T* PtrAt(int off) const
    {
        return static_cast<T*>(PtrToken::Lookup(UWord(off)));
    }

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }

private:
    // Bytes left from off to the end of its 256-byte text field (or to the context word).
    static int FieldRoom(int off)
    {
        int end = MsgOff::Context;
        if (off >= MsgOff::Text1 && off < MsgOff::Text2)
            end = MsgOff::Text2;
        else if (off >= MsgOff::Text2 && off < MsgOff::Text3)
            end = MsgOff::Text3;
        return end - off;
    }
};

struct Mdl_Msg_t {
    Inner_Msg_t msg;
    int32_t source;  // MdlId
    int32_t dest;    // MdlId

    static Mdl_Msg_t Make(const Inner_Msg_t& m, int32_t src, int32_t dst)
    {
        Mdl_Msg_t out;
        std::memset(&out, 0, sizeof out);
        out.msg = m;
        out.source = src;
        out.dest = dst;
        return out;
    }
};

static_assert(std::is_standard_layout<Inner_Msg_t>::value, "Inner_Msg_t is a plain record");
static_assert(std::is_trivially_copyable<Inner_Msg_t>::value, "Inner_Msg_t is copied by value");
static_assert(sizeof(Inner_Msg_t) == 836, "Inner_Msg_t is 836 bytes");
static_assert(offsetof(Inner_Msg_t, command) == 0, "command at 0");
static_assert(offsetof(Inner_Msg_t, kind) == 4, "kind at 4");
static_assert(offsetof(Inner_Msg_t, sequence) == 8, "sequence at 8");
static_assert(offsetof(Inner_Msg_t, result) == 12, "result at 12");
static_assert(offsetof(Inner_Msg_t, payload) == 16, "payload at 16");
static_assert(offsetof(Inner_Msg_t, context) == 832, "context at 832");
static_assert(std::is_standard_layout<Mdl_Msg_t>::value, "Mdl_Msg_t is a plain record");
static_assert(std::is_trivially_copyable<Mdl_Msg_t>::value, "Mdl_Msg_t is copied by value");
static_assert(sizeof(Mdl_Msg_t) == 844, "Mdl_Msg_t is 844 bytes");
static_assert(offsetof(Mdl_Msg_t, msg) == 0, "message first");
static_assert(offsetof(Mdl_Msg_t, source) == 836, "source at 836");
static_assert(offsetof(Mdl_Msg_t, dest) == 840, "destination at 840");

// Window kinds in live video commands and in a channel's play state (0 counts as 1 on close).
enum WndKind : int32_t {
    WND_LIVE = 1,
    WND_ALARM = 2,
    WND_TOUR = 3,
    WND_CONFIG_PREVIEW = 4,
    WND_EMAP = 5,
};

// Session kinds of the playback commands (word 20).
enum PlaybackKind : int32_t {
    PB_PLAY_FILE = 0,
    PB_PLAY_TIME = 1,
    PB_DOWNLOAD_FILE = 2,
    PB_DOWNLOAD_TIME = 3,
};

// Command and notify numbers.
namespace LogicCmd {
// Router (destination 0)
constexpr int32_t DeviceOffline = 101;  // notify: 40 device id -> 176 to live video, 354 to talk

// Live video module (destination 1), range 152-199
constexpr int32_t LiveFirst = 152;
constexpr int32_t LiveLast = 199;
constexpr int32_t LiveCloseWnd = 152;        // request
constexpr int32_t LiveUnused153 = 153;       // request, no handler
constexpr int32_t LiveCloseDevice = 154;     // request
constexpr int32_t LiveSwapWnd = 156;         // request
constexpr int32_t LiveStartRecord = 157;     // request
constexpr int32_t LiveStopRecord = 158;      // request
constexpr int32_t LiveSwitchStream = 159;    // request
constexpr int32_t LiveOpenVideo = 161;       // notify, result as notify 3
constexpr int32_t LiveCapture = 163;         // notify, result as notify 16
constexpr int32_t LiveOpenSound = 164;       // notify
constexpr int32_t LiveCloseSound = 165;      // notify
constexpr int32_t LiveSetColor = 166;        // notify; hue rides in the sequence word
constexpr int32_t LiveGetColor = 167;        // notify, values as notify 18
constexpr int32_t LiveSetVolume = 168;       // notify
constexpr int32_t LiveGetVolume = 169;       // notify, value as notify 14
constexpr int32_t LiveDrawRect = 170;        // notify
constexpr int32_t LiveDigitalZoom = 171;     // notify
constexpr int32_t LiveAnalysisRule = 172;    // notify; 36 record token
constexpr int32_t LiveAnalysisLine = 173;    // notify; 36 record token
constexpr int32_t LiveHumanAnalysis = 174;   // notify; 36 record token
constexpr int32_t LiveDeviceOffline = 176;   // notify from the router
constexpr int32_t LiveStartReplay = 178;     // notify, results as 29 and 31
constexpr int32_t LiveCloseReplay = 179;     // notify, result as 30
constexpr int32_t LivePauseReplay = 180;     // notify
constexpr int32_t LiveSeekReplay = 181;      // notify

// Device login module (destination 7), range 202-249
constexpr int32_t LoginFirst = 202;
constexpr int32_t LoginLast = 249;
constexpr int32_t LoginDevice = 202;         // request: 0 logged in, 1 already, -1 no device/adapter, -2 failed
constexpr int32_t LoginAddAuto = 203;        // notify
constexpr int32_t LoginRemoveAuto = 204;     // notify
constexpr int32_t LoginRelogin = 205;        // notify
constexpr int32_t LoginLogout = 206;         // notify
constexpr int32_t CloudDanaLogin = 207;      // notify -> 19
constexpr int32_t CloudRegisterCode = 208;   // notify -> 20
constexpr int32_t CloudRegisterCheck = 209;  // notify -> 21
constexpr int32_t CloudResetCode = 210;      // notify -> 22
constexpr int32_t CloudResetCheck = 211;     // notify -> 23
constexpr int32_t CloudAddDevice = 212;      // notify -> 24
constexpr int32_t CloudDeleteDevice = 213;   // notify -> 25
constexpr int32_t CloudEditDevice = 214;     // notify -> 26
constexpr int32_t CloudShareDevice = 215;    // notify -> 27
constexpr int32_t CloudRefreshState = 216;   // notify -> 28
constexpr int32_t CloudImportOwn = 217;      // notify -> 33
constexpr int32_t CloudAliLogin = 218;       // notify -> 34
constexpr int32_t LoginRestartDevice = 219;  // notify

// Configuration module (destination 4), range 252-349
constexpr int32_t ConfigFirst = 252;
constexpr int32_t ConfigLast = 349;
constexpr int32_t PtzGetPresets = 252;       // request
constexpr int32_t PtzAddPreset = 253;        // request
constexpr int32_t PtzDeletePreset = 254;     // request
constexpr int32_t PtzGetTours = 255;         // request
constexpr int32_t PtzAddTourPoint = 256;     // request
constexpr int32_t PtzRemoveTourPoint = 257;  // request
constexpr int32_t PtzClearTour = 258;        // request
constexpr int32_t PtzPanTilt = 259;          // request
constexpr int32_t PtzLens = 260;             // request (zoom, focus, iris)
constexpr int32_t PtzCallPreset = 261;       // request; logs the device in first when needed
constexpr int32_t CfgGetConfig = 262;        // request; 32/36 buffer tokens
constexpr int32_t CfgSetConfig = 263;        // request; 32 buffer token
constexpr int32_t CfgGetChannelName = 264;   // request
constexpr int32_t CfgSetChannelName = 265;   // request
constexpr int32_t CfgUnused266 = 266;        // no handler
constexpr int32_t CfgGetCmd49 = 267;         // request, result 1 on success
constexpr int32_t CfgSetCmd49 = 268;         // request, result 1 on success
constexpr int32_t CfgSetDigitalChannel = 269;  // request, result 1 on success
constexpr int32_t CfgGetCmd5 = 270;          // request, result 1 on success
constexpr int32_t CfgSetCmd5 = 271;          // request
constexpr int32_t CfgCmd51 = 272;            // request; logs the device in first when needed
constexpr int32_t CfgSetAlarmOutput = 273;   // request
constexpr int32_t CfgSetNetConfig = 274;     // request; records at 64 and 320
constexpr int32_t CfgSetConfigOverNet = 275; // request; records at 64 and 320
constexpr int32_t CfgMouseClick = 276;       // notify
constexpr int32_t CfgUpgrade = 277;          // request; 32 callback token, 60 user value
constexpr int32_t CfgSyncTime = 278;         // notify
constexpr int32_t CfgSearchDevices = 279;    // notify, results as 11

// Talk module (destination 2), range 352-399
constexpr int32_t TalkFirst = 352;
constexpr int32_t TalkLast = 399;
constexpr int32_t TalkStart = 352;           // request
constexpr int32_t TalkStop = 353;            // request
constexpr int32_t TalkDeviceOffline = 354;   // notify from the router

// Playback module (destination 3), range 402-499
constexpr int32_t PlaybackFirst = 402;
constexpr int32_t PlaybackLast = 499;
constexpr int32_t PbSearch = 402;            // request, answered when the search ends
constexpr int32_t PbStart = 403;             // request
constexpr int32_t PbStop = 404;              // request
constexpr int32_t PbPause = 405;             // request (1 when the toggle failed)
constexpr int32_t PbSeek = 406;              // request
constexpr int32_t PbControl = 407;           // request
constexpr int32_t PbSound = 408;             // request

// Notifies to the UI (kind 2, destination 6)
constexpr int32_t NtfDeviceStatus = 1;
constexpr int32_t NtfAlarmState = 2;
constexpr int32_t NtfVideoOpenResult = 3;   // 60: the login the opened stream runs on
constexpr int32_t NtfAlarmLink = 4;          // 16 id of a kept AlarmLinkRecord
constexpr int32_t NtfEventLog = 5;           // 20 == 10: operator log
constexpr int32_t NtfSessionClosed = 6;
constexpr int32_t NtfStreamStalled = 7;
constexpr int32_t NtfStreamBack = 8;
constexpr int32_t NtfPlaybackEvent = 9;
constexpr int32_t NtfSaveDevice = 10;
constexpr int32_t NtfSearchResult = 11;
constexpr int32_t NtfRecordClosed = 12;
constexpr int32_t NtfRecordDriveFull = 13;
constexpr int32_t NtfVolume = 14;
constexpr int32_t NtfDecodePassword = 15;
constexpr int32_t NtfCaptureDone = 16;
constexpr int32_t NtfUpdateDevice = 17;
constexpr int32_t NtfColor = 18;
constexpr int32_t NtfCloudDanaLogin = 19;    // results of 207-215 in order: 19-27
constexpr int32_t NtfCloudRegisterCode = 20;
constexpr int32_t NtfCloudRegisterCheck = 21;
constexpr int32_t NtfCloudResetCode = 22;
constexpr int32_t NtfCloudResetCheck = 23;
constexpr int32_t NtfCloudAddDevice = 24;
constexpr int32_t NtfCloudDeleteDevice = 25;
constexpr int32_t NtfCloudEditDevice = 26;
constexpr int32_t NtfCloudShareDevice = 27;
constexpr int32_t NtfCloudDevState = 28;
constexpr int32_t NtfReplayStarted = 29;
constexpr int32_t NtfReplayEnded = 30;
constexpr int32_t NtfReplayNoFile = 31;
constexpr int32_t NtfReplayPos = 32;
constexpr int32_t NtfCloudImportResult = 33;
constexpr int32_t NtfAliLoginResult = 34;

// Operator-log selector at byte 20 of notify 5.
constexpr int32_t EventLogOperator = 10;
}  // namespace LogicCmd

// Destination module of a command number posted by the UI (all bounds inclusive).
constexpr int32_t MdlIdForCommand(int32_t cmd)
{
    return (cmd >= LogicCmd::LiveFirst && cmd <= LogicCmd::LiveLast)         ? MDL_REALPLAY
           : (cmd >= LogicCmd::LoginFirst && cmd <= LogicCmd::LoginLast)     ? MDL_LOGIN
           : (cmd >= LogicCmd::ConfigFirst && cmd <= LogicCmd::ConfigLast)   ? MDL_CONFIGURE
           : (cmd >= LogicCmd::TalkFirst && cmd <= LogicCmd::TalkLast)       ? MDL_TALK
           : (cmd >= LogicCmd::PlaybackFirst && cmd <= LogicCmd::PlaybackLast) ? MDL_PLAYBACK
                                                                             : MDL_ROUTER;
}
