/*
 * Carries out configuration and PTZ requests on devices. OnRequest picks a handler, which in most
 * cases resolves the device with FindTarget, calls its adapter, brings the configuration store up
 * to date where the store keeps a copy, and answers. A handler returns 0 once the request is
 * answered or parked, and -1 when it has sent no answer, which leaves the failure to its caller.
 * Preset calls and command 51 can be parked while the login module logs the device in; OnResponse
 * then runs them. Notifies take the same way to the adapter but get no answer.
 */
#include "logic/ConfigureMdl.h"

#include "adapters/common/ZelkApi.h"
#include "core/PasswordCipher.h"
#include "core/PtrToken.h"
#include "logic/ConfigBlocks.h"
#include "logic/ConfigRecords.h"
#include "logic/DeviceSdkLib.h"
#include "logic/SdkManager.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/StoreTypes.h"

#include <algorithm>
#include <cstring>
#include <vector>

// What a handler needs of a device, copied out of its record so that the record can be released
// before the adapter is called.
struct CConfigureMdl::Target {
    int32_t deviceId = 0;
    int32_t loginHandle = 0;
    int32_t fac = -1;
    int32_t totalChannel = 0;
    CDeviceSdkLib* sdk = nullptr;
};

namespace {

// Copies a text of at most srcSize bytes (terminated or not) into dst, always terminated.
// False when it did not fit.
bool CopyBounded(char* dst, size_t dstSize, const char* src, size_t srcSize)
{
    if (!dst || dstSize == 0)
        return false;
    size_t n = 0;
    while (n < srcSize && src[n] != 0)
        ++n;
    const bool fits = n < dstSize;
    // A text that is too long is cut to leave room for the terminator: 40 characters into 32 bytes
    // keep 31, and the result is false.
    if (!fits)
        n = dstSize - 1;
    std::memcpy(dst, src, n);
    // Clears the whole rest and not just one byte, because OnBindChannel copies such buffers in
    // full into a block sent to a device; leftover stack bytes would go with them.
    std::memset(dst + n, 0, dstSize - n);
    return fits;
}

void Wipe(void* p, size_t n)
{
    // Writes through a volatile pointer may not be optimised away, as a plain memset of a buffer
    // that is about to go out of use could be.
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    while (n--)
        *b++ = 0;
}

// Copied with memcpy because the offset need not be aligned for a 32-bit access; the value keeps
// the machine's own byte order.
void Put32(uint8_t* block, size_t off, int32_t v)
{
    std::memcpy(block + off, &v, 4);
}

int32_t Get32(const uint8_t* block, size_t off)
{
    int32_t v;
    std::memcpy(&v, block + off, 4);
    return v;
}

// A pointer word of a request: 0 is a null pointer, any other value must be a live token.
bool ResolveToken(const Inner_Msg_t& m, int off, void** out)
{
    const uint32_t token = m.UWord(off);
    *out = nullptr;
    // Success with a null pointer: a caller that cannot do without the pointer has to test it as
    // well, as OnCmd49 does.
    if (token == 0)
        return true;
    *out = PtrToken::Lookup(token);
    return *out != nullptr;
}

// A dwell time in whole seconds as the one byte a PTZ point holds: never wraps.
uint8_t DwellByte(int32_t seconds)
{
    // 300 seconds become 255, where a bare cast would give 44, and a negative time becomes 0.
    return static_cast<uint8_t>(std::clamp(seconds, 0, 255));
}

// Keeps cmd49::EntryOffset inside the block: entry 63 starts at 2,666,668 and ends exactly at the
// block's 2,708,996 bytes.
bool ValidChannel(int32_t channel)
{
    return channel >= 0 && channel < cmd49::ChannelCount;
}

}  // namespace

// Key of the store's PTZ data for one channel. The colon keeps device 1, channel 23 ("1:23") apart
// from device 12, channel 3 ("12:3").
QByteArray CConfigureMdl::ChannelKey(int32_t deviceId, int32_t channel)
{
    return QByteArray::number(deviceId) + ':' + QByteArray::number(channel);
}

// False for an unknown device, for a kind without an adapter and for a device that is not logged
// in (handle 0). Success also means that the store was there, which is why handlers use it
// afterwards without a null test.
bool CConfigureMdl::FindTarget(int32_t deviceId, Target& out)
{
    CConfigStore* store = CConfigStore::GetInstance();
    CDeviceRecord* rec = store ? store->FindDeviceById(deviceId) : nullptr;
    if (!rec)
        return false;
    out.deviceId = deviceId;
    out.loginHandle = rec->LoginHandle;
    out.fac = rec->DevFac;
    out.totalChannel = rec->TotalChannel;
    // The fields are copied before this point, because the record must not be read after its
    // release.
    rec->Release();
    CSdkManager* sdk = m_env.sdkManager ? m_env.sdkManager() : nullptr;
    out.sdk = sdk ? sdk->GetDeviceSdk(out.fac) : nullptr;
    return out.sdk != nullptr && out.loginHandle != 0;
}

// Without a reply the answer is built from the request by MakeReply. A given reply is a changed
// copy of the request, so its kind, result and the swapped source and destination are set here;
// the caller only prepares the content.
void CConfigureMdl::Answer(const Mdl_Msg_t& request, int result, Mdl_Msg_t* reply)
{
    Mdl_Msg_t out;
    if (reply) {
        out = *reply;
        out.msg.kind = MSG_RESPONSE;
        out.msg.result = result;
        out.source = request.dest;
        out.dest = request.source;
    } else {
        std::memset(&out, 0, sizeof out);
        MakeReply(request, out, result);
    }
    AnswerMsg(out);
}

void CConfigureMdl::AnswerMsg(Mdl_Msg_t& reply)
{
    SendMsg(reply);
}

// ---------------------------------------------------------------- dispatch

int CConfigureMdl::OnRequest(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    case LogicCmd::PtzGetPresets:
    case LogicCmd::PtzAddPreset:
    case LogicCmd::PtzDeletePreset:
    case LogicCmd::PtzGetTours:
    case LogicCmd::PtzAddTourPoint:
    case LogicCmd::PtzRemoveTourPoint:
    case LogicCmd::PtzClearTour:
        return OnPtzPresetOrTour(msg);
    case LogicCmd::PtzPanTilt:
    case LogicCmd::PtzLens:
        return OnPtzMove(msg);
    case LogicCmd::PtzCallPreset:
        // Returning 0 here means taken and not yet answered; the answer follows from OnResponse.
        // Other handlers that go through FindTarget fail at once when the device has no login
        // handle.
        if (ParkUntilLoggedIn(msg))
            return 0;
        return OnCallPreset(msg);
    case LogicCmd::CfgGetConfig:
    case LogicCmd::CfgSetConfig:
        return OnGetSetConfig(msg);
    case LogicCmd::CfgGetChannelName:
    case LogicCmd::CfgSetChannelName:
        return OnChannelNames(msg);
    case LogicCmd::CfgGetCmd49:
    case LogicCmd::CfgSetCmd49:
        return OnCmd49(msg);
    case LogicCmd::CfgSetDigitalChannel:
        return OnBindChannel(msg);
    case LogicCmd::CfgGetCmd5:
    case LogicCmd::CfgSetCmd5:
        return OnCmd5(msg);
    case LogicCmd::CfgCmd51:
        if (ParkUntilLoggedIn(msg))
            return 0;
        return OnCmd51(msg);
    case LogicCmd::CfgSetAlarmOutput:
        return OnAlarmOutput(msg);
    case LogicCmd::CfgSetNetConfig:
        return OnNetConfig(msg);
    case LogicCmd::CfgSetConfigOverNet:
        return OnNetConfigOverNet(msg);
    case LogicCmd::CfgUpgrade:
        return OnUpgrade(msg);
    default:
        return -1;
    }
}

// A known notify returns 0 even when its device was not found, since the sender gets no result
// either way.
int CConfigureMdl::OnNotify(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    case LogicCmd::CfgMouseClick:
        OnMouseClick(msg);
        return 0;
    case LogicCmd::CfgSyncTime:
        OnSyncTime(msg);
        return 0;
    case LogicCmd::CfgSearchDevices:
        OnSearch(msg);
        return 0;
    default:
        return -1;
    }
}

// Continues a request set aside by ParkUntilLoggedIn. The context number of the login response
// leads back to the saved request; a response without one is not handled here.
int CConfigureMdl::OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request)
{
    Mdl_Msg_t parked;
    if (TakeContext(response.msg.context, parked) != 0)
        return -1;
    if (request.msg.command != LogicCmd::LoginDevice)
        return 0;
    // Both 0 and 1 count as a successful login; any other result fails the parked request.
    const int login = response.msg.result;
    if (login != 0 && login != 1) {
        Answer(parked, -1);
        return 0;
    }
    // Run again without parking a second time: the login module just reported the device in.
    int r = -1;
    if (parked.msg.command == LogicCmd::PtzCallPreset)
        r = OnCallPreset(parked);
    else if (parked.msg.command == LogicCmd::CfgCmd51)
        r = OnCmd51(parked);
    // These handlers answer only when they succeed, so the failure is answered here and the
    // waiting requester gets exactly one answer.
    if (r != 0)
        Answer(parked, r);
    return 0;
}

// True when the request was set aside and a login was sent in its place. False tells the caller to
// go on at once; with no store or an unknown device the handler then fails in FindTarget.
bool CConfigureMdl::ParkUntilLoggedIn(const Mdl_Msg_t& msg)
{
    CConfigStore* store = CConfigStore::GetInstance();
    const int32_t deviceId = msg.msg.Word(MsgOff::DeviceId);
    if (!store || store->GetDeviceState(deviceId) != DEVSTATE_LOGGED_OUT)
        return false;
    // Only a stored device is worth logging in; an unknown one fails at once.
    CDeviceRecord* rec = store->FindDeviceById(deviceId);
    if (!rec)
        return false;
    rec->Release();
    // The login request is a copy, so the device id stays in its place. The context must be
    // replaced by the number under which the original was saved, or OnResponse could not find it
    // again.
    Mdl_Msg_t login = msg;
    login.msg.command = LogicCmd::LoginDevice;
    login.msg.kind = MSG_REQUEST;
    login.msg.result = 0;
    login.msg.context = SaveContext(msg);
    login.source = MDL_CONFIGURE;
    login.dest = MDL_LOGIN;
    SendMsg(login);
    return true;
}

// ---------------------------------------------------------------- PTZ

int CConfigureMdl::OnPtzPresetOrTour(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    const int32_t deviceId = m.Word(MsgOff::DeviceId);
    const int32_t channel = m.Word(MsgOff::Channel);
    Target t;
    if (!FindTarget(deviceId, t))
        return -1;
    CConfigStore* store = CConfigStore::GetInstance();
    const QByteArray key = ChannelKey(deviceId, channel);
    KX_PTZ_PARAM p;
    std::memset(&p, 0, sizeof p);

    // Each case calls the adapter first and changes the store only after that succeeded, so a
    // refused command leaves the stored lists as they were. A break leads to the common answer at
    // the end; the failures return before it.
    switch (m.command) {
    case LogicCmd::PtzGetPresets: {
        p.TourRead = 1;
        std::unique_ptr<PtzPresetList> list(new PtzPresetList);
        std::memset(list.get(), 0, sizeof *list);
        if (!t.sdk->Zelk_SendPtzCtrl(t.loginHandle, channel, ptzcode::GetPresets, &p, list.get(), 1, 0))
            return -1;
        // The adapter filled in this count, so it is bounded before the store uses it: 300 becomes
        // 256 and -1 becomes 0.
        list->Count = std::clamp(list->Count, 0, 256);
        store->SetPtzPresets(key, *list);
        break;
    }
    case LogicCmd::PtzAddPreset: {
        PtzPoint point;
        std::memset(&point, 0, sizeof point);
        point.Channel = static_cast<uint8_t>(channel);
        point.PresetNo = static_cast<uint8_t>(m.Word(MsgOff::W44));
        point.Speed = static_cast<uint8_t>(m.Word(MsgOff::Value));
        point.Dwell = DwellByte(m.Word(MsgOff::W24));
        CopyBounded(point.Name, sizeof point.Name, m.Text(MsgOff::Text1), MsgOff::TextSize);
        // The adapter gets the preset number twice, as the full word here and as one byte in the
        // point; the store keeps the point.
        p.Value2 = m.Word(MsgOff::W44);
        if (!t.sdk->Zelk_SendPtzCtrl(t.loginHandle, channel, ptzcode::AddPreset, &p, &point, 1, 0))
            return -1;
        store->AddPtzPreset(key, point);
        break;
    }
    case LogicCmd::PtzDeletePreset: {
        p.Value2 = m.Word(MsgOff::W44);
        if (!t.sdk->Zelk_SendPtzCtrl(t.loginHandle, channel, ptzcode::DeletePreset, &p, nullptr, 1, 0))
            return -1;
        PtzPoint point;
        std::memset(&point, 0, sizeof point);
        // Only the preset's number is filled in, the rest of the point stays zero.
        point.PresetNo = static_cast<uint8_t>(p.Value2);
        store->RemovePtzPreset(key, point);
        // Tours hold points that name a preset by number, so the deleted preset is taken out of
        // them too.
        store->RemovePresetFromTours(key, point);
        break;
    }
    case LogicCmd::PtzGetTours: {
        std::unique_ptr<PtzTourList> list(new PtzTourList);
        std::memset(list.get(), 0, sizeof *list);
        if (!t.sdk->Zelk_SendPtzCtrl(t.loginHandle, channel, ptzcode::GetTours, &p, list.get(), 1, 0))
            return -1;
        // An adapter's counts are bounded by the list's own arrays before the store walks them.
        list->TourCount = std::clamp(list->TourCount, 0, 32);
        // The count is an unsigned byte, so an upper limit is enough.
        for (PtzTourBlock& tour : list->Tours)
            tour.PointCount = std::min<uint8_t>(tour.PointCount, 64);
        store->SetPtzTours(key, *list);
        break;
    }
    case LogicCmd::PtzAddTourPoint: {
        // In this order: tour number, preset number, dwell in seconds, speed and point number, as
        // the stored point below shows. The adapter gets the full words and the store the narrowed
        // fields.
        p.Value1 = m.Word(MsgOff::Value);
        p.Value2 = m.Word(MsgOff::W24);
        p.Value3 = m.Word(MsgOff::W44);
        p.Value4 = m.Word(MsgOff::W48);
        p.PointIndex = m.Word(MsgOff::W52);
        if (!t.sdk->Zelk_SendPtzCtrl(t.loginHandle, channel, ptzcode::AddTourPoint, &p, nullptr, 1, 0))
            return -1;
        PtzTourPointArg arg;
        std::memset(&arg, 0, sizeof arg);
        arg.Channel = static_cast<uint16_t>(channel);
        arg.TourNo = static_cast<uint16_t>(p.Value1);
        arg.Point.PointNo = static_cast<uint8_t>(p.PointIndex);
        arg.Point.PresetNo = static_cast<uint8_t>(p.Value2);
        arg.Point.Speed = static_cast<uint8_t>(p.Value4);
        arg.Point.Dwell = DwellByte(p.Value3);
        store->AddTourPoint(key, arg);
        break;
    }
    case LogicCmd::PtzRemoveTourPoint: {
        p.Value1 = m.Word(MsgOff::Value);
        p.Value2 = m.Word(MsgOff::W24);
        p.PointIndex = m.Word(MsgOff::W52);
        if (!t.sdk->Zelk_SendPtzCtrl(t.loginHandle, channel, ptzcode::RemoveTourPoint, &p, nullptr, 1, 0))
            return -1;
        PtzTourPointArg arg;
        std::memset(&arg, 0, sizeof arg);
        arg.Channel = static_cast<uint16_t>(channel);
        arg.TourNo = static_cast<uint16_t>(p.Value1);
        // The stored preset gives the point its other fields; a preset the store does not know
        // still names the tour point to remove by its number.
        if (const PtzPoint* preset = store->FindPtzPreset(key, p.Value2))
            arg.Point = *preset;
        // Set after the copy, so the requested number stands whether or not the store knew the
        // preset.
        arg.Point.PresetNo = static_cast<uint8_t>(p.Value2);
        store->RemoveTourPoint(key, arg, -1);
        break;
    }
    case LogicCmd::PtzClearTour: {
        p.Value1 = m.Word(MsgOff::Value);
        if (!t.sdk->Zelk_SendPtzCtrl(t.loginHandle, channel, ptzcode::ClearTour, &p, nullptr, 1, 0))
            return -1;
        store->ClearPtzTour(key, p.Value1);
        break;
    }
    default:
        return -1;
    }
    Answer(msg, 0);
    return 0;
}

int CConfigureMdl::OnPtzMove(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    Target t;
    if (!FindTarget(m.Word(MsgOff::DeviceId), t))
        return -1;
    KX_PTZ_PARAM p;
    std::memset(&p, 0, sizeof p);
    const int32_t value = m.Word(MsgOff::W24);
    // Pan and tilt carry the value in both Value1 and Value2; a lens command carries it in Value2
    // alone and leaves Value1 at 0. The PTZ code itself comes from the request and is passed on
    // unchanged.
    if (m.command == LogicCmd::PtzPanTilt)
        p.Value1 = value;
    p.Value2 = value;
    p.Stop = static_cast<uint8_t>(m.Word(MsgOff::W48));
    if (!t.sdk->Zelk_SendPtzCtrl(t.loginHandle, m.Word(MsgOff::Channel), m.Word(MsgOff::Value), &p, nullptr, 0, 0))
        return -1;
    Answer(msg, 0);
    return 0;
}

int CConfigureMdl::OnCallPreset(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    const int32_t deviceId = m.Word(MsgOff::DeviceId);
    const int32_t channel = m.Word(MsgOff::Channel);
    const int32_t code = m.Word(MsgOff::Value);
    const int32_t value = m.Word(MsgOff::W24);
    const bool stop = m.Word(MsgOff::W48) != 0;
    Target t;
    if (!FindTarget(deviceId, t))
        return -1;
    KX_PTZ_PARAM p;
    std::memset(&p, 0, sizeof p);
    // The code decides where the value travels: 11 takes it in Value2, while 14, 42 to 49, 53 and
    // 54 take it in Value1, and only 14 also passes the stop flag. Other codes, such as 40, are
    // sent with all parameters zero.
    if (code == 11) {
        p.Value2 = value;
    } else if (code == 14) {
        p.Value1 = value;
        p.Stop = static_cast<uint8_t>(m.Word(MsgOff::W48));
    } else if ((code >= 42 && code <= 49) || code == 53 || code == 54) {
        p.Value1 = value;
    }
    if (!t.sdk->Zelk_SendPtzCtrl(t.loginHandle, channel, code, &p, nullptr, 0, 0))
        return -1;
    // Reached only when the adapter took the command, so the stored state does not run ahead of
    // the device.
    UpdatePtzState(deviceId, channel, code, stop);
    Answer(msg, 0);
    return 0;
}

// Records the mode a PTZ code leaves the channel in. Code 14 gives 3 when it starts and 0 when it
// stops; codes without a case return before the store is touched, so the last state stays.
void CConfigureMdl::UpdatePtzState(int32_t deviceId, int32_t channel, int32_t code, bool stop)
{
    int32_t state;
    switch (code) {
    case 14: state = stop ? 0 : 3; break;
    case 44: state = 1; break;
    case 45: state = 0; break;
    case 48: state = 2; break;
    case 41:
    case 49: state = 0; break;
    case 40: state = 4; break;
    default: return;
    }
    CConfigStore* store = CConfigStore::GetInstance();
    const QByteArray key = ChannelKey(deviceId, channel);
    // Read before it is changed, so that the values other than 0 and 2 are written back as they
    // were.
    PtzSetting s;
    store->GetPtzSetting(key, s);
    s.Values[0] = state;
    s.Values[2] = deviceId;
    store->SetPtzSetting(key, s);
}

// ---------------------------------------------------------------- configuration blocks

int CConfigureMdl::OnGetSetConfig(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    // The direction of out depends on the command: a get has the adapter fill it, a set sends it
    // to the device. The second block, in, is resolved for a get only, and either token may be 0
    // here.
    void* out = nullptr;
    void* in = nullptr;
    if (!ResolveToken(m, MsgOff::Widget, &out))
        return -1;
    if (m.command == LogicCmd::CfgGetConfig && !ResolveToken(m, MsgOff::NativeWnd, &in))
        return -1;
    Target t;
    if (!FindTarget(m.Word(MsgOff::DeviceId), t))
        return -1;
    const int32_t option = m.Word(MsgOff::Channel);
    const int32_t channel = m.Word(MsgOff::Value);
    const int32_t command = m.Word(MsgOff::W44);
    if (m.command == LogicCmd::CfgGetConfig) {
        if (!t.sdk->Zelk_GetDevConfig(t.loginHandle, command, channel, in, out, 1000, option, 0))
            return -1;
        Answer(msg, 0);
        return 0;
    }
    if (!t.sdk->Zelk_SetDevConfig(t.loginHandle, command, channel, out, option, 0))
        return -1;
    Mdl_Msg_t reply = msg;
    // The reply is a copy of the request, and clearing this word keeps the block's token from
    // travelling back with it.
    reply.msg.SetWord(MsgOff::Widget, 0);
    Answer(msg, 0, &reply);
    return 0;
}

int CConfigureMdl::OnChannelNames(const Mdl_Msg_t& msg)
{
    const int32_t deviceId = msg.msg.Word(MsgOff::DeviceId);
    Target t;
    if (!FindTarget(deviceId, t))
        return -1;
    CConfigStore* store = CConfigStore::GetInstance();
    std::unique_ptr<KX_CHANNELNAME_CFG> names(new KX_CHANNELNAME_CFG);
    std::memset(names.get(), 0, sizeof *names);
    if (msg.msg.command == LogicCmd::CfgGetChannelName) {
        if (!t.sdk->Zelk_GetDevConfig(t.loginHandle, kCmdChannelNames, -1, nullptr, names.get(), 1000, 0, 0))
            return -1;
        // The store hands names to pages as terminated texts.
        for (KX_CHANNELNAME_SLOT& slot : names->Slot)
            slot.Name[sizeof slot.Name - 1] = 0;
        // Kept for later: CfgSetChannelName writes this stored table back to the device.
        store->SetChannelNames(deviceId, *names);
        Answer(msg, 0);
        return 0;
    }
    // Without names read before there is nothing to write back: an empty table would blank
    // every channel name of the device.
    if (store->GetChannelNames(deviceId, *names) != 0)
        return -1;
    // The names come from the store and not from the request, so an edited name must be in the
    // store before this command is sent. The table goes out as a whole.
    if (!t.sdk->Zelk_SetDevConfig(t.loginHandle, kCmdChannelNames, -1, names.get(), 0, 0))
        return -1;
    Mdl_Msg_t reply = msg;
    reply.msg.SetWord(MsgOff::Widget, 0);
    Answer(msg, 0, &reply);
    return 0;
}

int CConfigureMdl::OnCmd49(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    void* block = nullptr;
    // A zero token is refused as well, because the block is read or written in each of the
    // branches below.
    if (!ResolveToken(m, MsgOff::Widget, &block) || !block)
        return -1;
    const int32_t channel = m.Word(MsgOff::W44);
    // Channel -1 stands for the whole table and is accepted for a get only; a set must name one of
    // the channels 0 to 63.
    const bool whole = m.command == LogicCmd::CfgGetCmd49 && channel == -1;
    if (!whole && !ValidChannel(channel))
        return -1;
    Target t;
    if (!FindTarget(m.Word(MsgOff::DeviceId), t))
        return -1;
    if (m.command == LogicCmd::CfgSetCmd49) {
        if (!t.sdk->Zelk_SetDevConfig(t.loginHandle, cmd49::Command, channel, block, 0, 0))
            return -1;
        // Success is answered with 1 for this command, where the PTZ handlers answer 0.
        Answer(msg, 1);
        return 0;
    }
    if (whole) {
        if (!t.sdk->Zelk_GetDevConfig(t.loginHandle, cmd49::Command, -1, nullptr, block, 1000, 0, 0))
            return -1;
        Answer(msg, 1);
        return 0;
    }
    // For one channel the whole table is still read, but into a buffer of its own, and just that
    // entry is copied over. The other entries of the requester's block stay untouched. That block
    // must have the full table size, since channel 2, for example, lands at offset 84,660.
    std::vector<uint8_t> all(cmd49::BlockSize, 0);
    if (!t.sdk->Zelk_GetDevConfig(t.loginHandle, cmd49::Command, -1, nullptr, all.data(), 1000, 0, 0))
        return -1;
    const size_t off = cmd49::EntryOffset(channel);
    std::memcpy(static_cast<uint8_t*>(block) + off, all.data() + off, cmd49::EntrySize);
    // The entries have password fields, so the buffer is cleared before its memory is given back.
    Wipe(all.data(), all.size());
    Answer(msg, 1);
    return 0;
}

// Points one channel of a recorder at another stored device. The recorder's table is read, one
// entry is changed and the table is sent back with the channel's number. DeviceId names the
// recorder and W48 the device being bound.
int CConfigureMdl::OnBindChannel(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    const int32_t channel = m.Word(MsgOff::W44);
    if (!ValidChannel(channel))
        return -1;
    Target t;
    if (!FindTarget(m.Word(MsgOff::DeviceId), t))
        return -1;

    // The bound device's address, port, user and password, checked before anything is read.
    CConfigStore* store = CConfigStore::GetInstance();
    CDeviceRecord* bound = store->FindDeviceById(m.Word(MsgOff::W48));
    if (!bound)
        return -1;
    char address[cmd49::AddressSize];
    char user[cmd49::UserNameSize];
    char password[128];
    const int32_t port = bound->Port;
    bool ok = CopyBounded(address, sizeof address, bound->Adress, sizeof bound->Adress)
              && CopyBounded(user, sizeof user, bound->UserName, sizeof bound->UserName);
    // Decryption is tried only when the address and user name fitted. Where it was skipped or
    // failed, the empty text gives strlen below something terminated to read.
    if (ok && !DecryptPassword(bound->PassWord, password, bound->UserName))
        password[0] = 0;  // no stored password: bind without one
    else if (!ok)
        password[0] = 0;
    bound->Release();
    // 31 characters are the most that fit with a terminator. A longer password is refused and not
    // cut, since the recorder could not log in with a shortened one.
    ok = ok && std::strlen(password) < cmd49::PasswordSize;
    if (!ok) {
        Wipe(password, sizeof password);
        return -1;
    }

    std::vector<uint8_t> all(cmd49::BlockSize, 0);
    int result = -1;
    if (t.sdk->Zelk_GetDevConfig(t.loginHandle, cmd49::Command, -1, nullptr, all.data(), 1000, 0, 0)) {
        uint8_t* e = all.data() + cmd49::EntryOffset(channel);
        // Only the named fields are overwritten; the rest of the entry goes back as the device
        // sent it.
        Put32(e, cmd49::Enable, 1);
        Put32(e, cmd49::Zero8, 0);
        Put32(e, cmd49::Zero16, 0);
        Put32(e, cmd49::One56, 1);
        std::memcpy(e + cmd49::Address, address, cmd49::AddressSize);
        Put32(e, cmd49::Port, port);
        std::memcpy(e + cmd49::UserName, user, cmd49::UserNameSize);
        // Cleared over its full length first, so that a shorter password leaves no end of the old
        // one behind it.
        std::memset(e + cmd49::Password, 0, cmd49::PasswordSize);
        std::memcpy(e + cmd49::Password, password, std::strlen(password));
        Put32(e, cmd49::Zero672, 0);
        Put32(e, cmd49::Value676, m.Word(MsgOff::W52));
        Put32(e, cmd49::Zero692, 0);
        if (t.sdk->Zelk_SetDevConfig(t.loginHandle, cmd49::Command, channel, all.data(), 0, 0))
            result = 1;
    }
    // Both wipes come before the result is tested, so a failed read or write clears the password
    // and the table too.
    Wipe(password, sizeof password);
    Wipe(all.data(), all.size());
    if (result != 1)
        return -1;
    Answer(msg, 1);
    return 0;
}

int CConfigureMdl::OnCmd5(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    Target t;
    if (!FindTarget(m.Word(MsgOff::DeviceId), t))
        return -1;
    // The block is read first for a set as well, so the bytes without a name here go back with the
    // device's own values.
    std::vector<uint8_t> block(cmd5::BlockSize, 0);
    if (!t.sdk->Zelk_GetDevConfig(t.loginHandle, cmd5::Command, -1, nullptr, block.data(), 1000, 0, 0))
        return -1;
    if (m.command == LogicCmd::CfgGetCmd5) {
        Mdl_Msg_t reply = msg;
        reply.msg.SetWord(MsgOff::Value, Get32(block.data(), cmd5::Mode));
        Answer(msg, 1, &reply);
        return 0;
    }
    const int32_t selector = m.Word(MsgOff::Channel);
    const int32_t channel = m.Word(MsgOff::Value);
    if (selector == 1) {
        // A negative channel would give a negative remainder, and shifting by that is undefined.
        if (channel < 0)
            return -1;
        Put32(block.data(), cmd5::Mode, 0);
        // The mask bit repeats every 32 channels while the channel byte keeps the number: channel
        // 35 sets bit 3, mask 8, with 35 in the byte.
        Put32(block.data(), cmd5::ChannelMask, static_cast<int32_t>(1u << (channel % 32)));
        block[cmd5::Channel] = static_cast<uint8_t>(channel);
    } else {
        // One bit per video channel; a 32-bit mask has room for channels 0 to 31 only.
        const int32_t count = std::clamp(t.totalChannel, 0, 32);
        // Four channels give (1 << 4) - 1 = 15. The full mask is written out because shifting a
        // 32-bit value by 32 is undefined.
        const uint32_t mask = count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1u);
        Put32(block.data(), cmd5::Mode, 2);
        Put32(block.data(), cmd5::ChannelMask, static_cast<int32_t>(mask));
        block[cmd5::Channel] = 0;
    }
    block[cmd5::Flag] = 0;
    if (!t.sdk->Zelk_SetDevConfig(t.loginHandle, cmd5::Command, -1, block.data(), 0, 0))
        return -1;
    // A set answers 0, while the get above answers 1 and carries the mode in the Value word.
    Answer(msg, 0);
    return 0;
}

int CConfigureMdl::OnCmd51(const Mdl_Msg_t& msg)
{
    Target t;
    if (!FindTarget(msg.msg.Word(MsgOff::DeviceId), t))
        return -1;
    // The block read stays local; the requester learns only whether the read worked.
    uint8_t buffer[kCmd51Size] = {};
    if (!t.sdk->Zelk_GetDevConfig(t.loginHandle, 51, msg.msg.Word(MsgOff::Channel), nullptr, buffer, 1000, 0, 0))
        return -1;
    Answer(msg, 0);
    return 0;
}

int CConfigureMdl::OnAlarmOutput(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    // Only requests with 1 in this word are carried out; others fail before the device is looked
    // up.
    if (m.Word(MsgOff::W44) != 1)
        return -1;
    Target t;
    if (!FindTarget(m.Word(MsgOff::DeviceId), t))
        return -1;
    uint8_t block[4] = {};
    // The output number fills the first two bytes, the third is the switch and the fourth stays 0.
    // Output 3 switched on is 3, 0, 1, 0 on a little-endian machine.
    const uint16_t output = static_cast<uint16_t>(m.Word(MsgOff::Value));
    std::memcpy(block, &output, 2);
    block[2] = m.Word(MsgOff::Channel) != 0 ? 1 : 0;
    if (!t.sdk->Zelk_IoControl(t.loginHandle, 1, block, 4))
        return -1;
    Mdl_Msg_t reply = msg;
    reply.msg.SetWord(MsgOff::Widget, 0);
    Answer(msg, 0, &reply);
    return 0;
}

// ---------------------------------------------------------------- devices found by the LAN search

int CConfigureMdl::OnNetConfig(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    // The device is reached by the address and login in the request, not through a stored record,
    // so this handler makes a short login of its own: log in, write the network settings, log out.
    LOGININFO login = m.GetRecord<LOGININFO>(MsgOff::Text2);
    KX_NET_CONFIGURE net = m.GetRecord<KX_NET_CONFIGURE>(MsgOff::Text1);
    CSdkManager* mgr = m_env.sdkManager ? m_env.sdkManager() : nullptr;
    CDeviceSdkLib* sdk = mgr ? mgr->GetDeviceSdk(login.DevKind) : nullptr;
    // One byte longer than the record's fields, so that a text filling its field without a
    // terminator is still copied whole.
    char address[sizeof login.Address + 1];
    char user[sizeof login.UserName + 1];
    char password[sizeof login.PassWord + 1];
    CopyBounded(address, sizeof address, login.Address, sizeof login.Address);
    CopyBounded(user, sizeof user, login.UserName, sizeof login.UserName);
    CopyBounded(password, sizeof password, login.PassWord, sizeof login.PassWord);
    Wipe(login.PassWord, sizeof login.PassWord);
    int result = -1;
    if (sdk) {
        KX_LOGIN_DEVICE_INFO info;
        std::memset(&info, 0, sizeof info);
        int32_t error = 256;
        const int32_t handle = sdk->Zelk_LoginDevice(address, login.Port, user, password, &info, &error, 0);
        if (handle != 0) {
            if (sdk->Zelk_SetDevConfig(handle, kCmdNetConfigure, -1, &net, 1, 0))
                result = 0;
            // Done whether or not the write succeeded, so the temporary login does not stay open.
            sdk->Zelk_Logout(handle);
        }
    }
    Wipe(password, sizeof password);
    // Failure is answered here too, with a return of 0, so that this request is always answered by
    // a reply cleared of the password.
    AnswerWithoutPassword(msg, result);
    return 0;
}

void CConfigureMdl::AnswerWithoutPassword(const Mdl_Msg_t& request, int result)
{
    // The typed password goes back to nobody: the answer carries the login record without it.
    Mdl_Msg_t reply = request;
    // Works directly in the reply's bytes: the login record starts at Text2 and its password lies
    // 100 bytes further on.
    Wipe(reply.msg.Bytes() + MsgOff::Text2 + offsetof(LOGININFO, PassWord), sizeof(LOGININFO::PassWord));
    Answer(request, result, &reply);
    Wipe(&reply, sizeof reply);
}

int CConfigureMdl::OnNetConfigOverNet(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    LOGININFO login = m.GetRecord<LOGININFO>(MsgOff::Text2);
    Wipe(login.PassWord, sizeof login.PassWord);  // not used here
    KX_CONFIG_NET_COMMON net = m.GetRecord<KX_CONFIG_NET_COMMON>(MsgOff::Text1);
    CSdkManager* mgr = m_env.sdkManager ? m_env.sdkManager() : nullptr;
    CDeviceSdkLib* sdk = mgr ? mgr->GetDeviceSdk(login.DevKind) : nullptr;
    int result = -1;
    if (sdk) {
        // Needs no login handle, as the settings travel with this one call. Both 0 and 1 count as
        // success and are answered as 0.
        const int32_t r = sdk->ZELK_SetConfigOverNet(1, -1, &net, sizeof net, 10000);
        result = r == 0 || r == 1 ? 0 : -1;
    }
    AnswerWithoutPassword(msg, result);
    return 0;
}

// ---------------------------------------------------------------- upgrade, mouse, time

int CConfigureMdl::OnUpgrade(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    void* callback = nullptr;
    void* user = nullptr;
    // Both tokens are resolved before anything starts, so an upgrade does not begin with a
    // callback or user pointer that is no longer live. A token of 0 passes as null.
    if (!ResolveToken(m, MsgOff::Widget, &callback) || !ResolveToken(m, MsgOff::W60, &user))
        return -1;
    Target t;
    if (!FindTarget(m.Word(MsgOff::DeviceId), t))
        return -1;
    auto progress = reinterpret_cast<fUpgradeProgressCallBack>(callback);
    const char* path = m.Text(MsgOff::Text1);
    int result;
    // A path in the request means an upgrade from that file; an empty one asks the server for an
    // upgrade.
    if (path[0] != 0) {
        result = t.sdk->ZELK_Upgrade(t.loginHandle, path, 0, progress, user) ? 1 : 0;
    } else {
        std::vector<char> info(ZELK_UPGRADE_INFO_SIZE, 0);
        // The call's own result is not used. The buffer was zeroed before it, so a check that
        // wrote nothing leaves the first byte 0 and ends the request below.
        t.sdk->ZELK_CheckUpgradeFromServer(t.loginHandle, info.data(), 5000);
        // Terminates the text even if the adapter filled the whole buffer.
        info.back() = 0;
        if (info[0] == 0)
            return -1;
        // The answer is 1 when the upgrade was started and 0 when it was not; how it goes on is
        // reported through the progress callback.
        result = t.sdk->ZELK_StartUpgradeFromServer(t.loginHandle, info.data(), progress, user) != 0 ? 1 : 0;
    }
    // Answered either way, so the requester's kept copy is freed when nothing started.
    Answer(msg, result);
    return 0;
}

void CConfigureMdl::OnMouseClick(const Mdl_Msg_t& msg)
{
    const Inner_Msg_t& m = msg.msg;
    Target t;
    if (!FindTarget(m.Word(MsgOff::DeviceId), t))
        return;
    const int32_t button = m.Word(MsgOff::W24);
    const int32_t event = m.Word(MsgOff::W28);
    // Button 0 gives 1 or 2 for events 0 and 1, and button 1 gives 4 or 5. Any other button gives
    // 3 whatever the event. Other events of the first two buttons leave 0, which is still sent.
    int32_t action = 0;
    if (button == 0)
        action = event == 0 ? 1 : event == 1 ? 2 : 0;
    else if (button == 1)
        action = event == 0 ? 4 : event == 1 ? 5 : 0;
    else
        action = 3;
    KX_MOUSE_INFO mouse;
    std::memset(&mouse, 0, sizeof mouse);
    mouse.Code = action;
    // The Channel and Value words carry the position for this command, and each is cut to its low
    // 16 bits.
    mouse.X = static_cast<uint16_t>(m.Word(MsgOff::Channel));
    mouse.Y = static_cast<uint16_t>(m.Word(MsgOff::Value));
    t.sdk->ZELK_MouseClick(t.loginHandle, &mouse);
}

// A device that is unknown or not logged in is passed over silently, and the adapter's result is
// not looked at.
void CConfigureMdl::OnSyncTime(const Mdl_Msg_t& msg)
{
    Target t;
    if (FindTarget(msg.msg.Word(MsgOff::DeviceId), t))
        t.sdk->Zelk_SynDeviceTime(t.loginHandle);
}
