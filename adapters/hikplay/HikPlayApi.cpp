// The player interface of HikPlayAdapter: the 45 PlayApi_ functions it exports, each carried
// out by HikPlayer or passed through to PlayCtrl on the port's PlayCtrl port.
#include "adapters/hikplay/HikPlayer.h"

#include "platform/playctrl/PlayM4.h"

#include <mutex>

namespace {

// The first call builds the player and starts its file end thread; later calls return that same
// object.
HikPlayer* P()
{
    return HikPlayer::Instance();
}

// Runs f with the port's PlayCtrl port under the port's lock; `none` when the port has no player.
template <typename R, typename F>
R WithPlayPort(int32_t port, R none, F f)
{
    // PortLock gives null for a port number out of range, so such a call ends here with `none` and
    // never looks up a record.
    std::recursive_mutex* lock = P()->PortLock(port);
    if (!lock)
        return none;
    // Held until f returns. CloseStream and CloseFile free the PlayCtrl port under the same lock,
    // so pp cannot be freed by another thread between the look-up and the call that uses it.
    std::lock_guard<std::recursive_mutex> guard(*lock);
    int32_t pp;
    // A port gets its player from the first stream header or from OpenFileEx. A setting made
    // before that is not kept for later: the caller gets `none` and has to set it again once the
    // player exists.
    if (!P()->PlayPort(port, &pp))
        return none;
    return f(pp);
}

}  // namespace

extern "C" {

// Nothing has to be prepared for drawing here, so the argument is ignored and the answer is a
// fixed success.
PLAYAPI_EXPORT int32_t PlayApi_InitDDraw(uint32_t) { return 1; }

PLAYAPI_EXPORT int32_t PlayApi_SetStreamOpenMode(int32_t port, int32_t mode)
{
    // Reaches only a player that already exists. For a stream still waiting for its header, the
    // mode comes from OpenStreamEx, which OpenFromHeader applies.
    return WithPlayPort(port, 0, [&](int32_t pp) { return PlayM4_SetStreamOpenMode(pp, uint32_t(mode)); });
}

PLAYAPI_EXPORT int32_t PlayApi_OpenStream(int32_t port, uint8_t* header, int32_t headerSize, int32_t bufferSize)
{
    // Opens the stream on a PlayCtrl port the client port already holds. It neither takes a new
    // one nor touches the waiting state that OpenStreamEx sets up for InputData.
    return WithPlayPort(port, 0, [&](int32_t pp) {
        return PlayM4_OpenStream(pp, header, uint32_t(headerSize), uint32_t(bufferSize));
    });
}

// Answers 1 for a valid port without a player too, so a stream closed before its header arrived
// counts as closed.
PLAYAPI_EXPORT int32_t PlayApi_CloseStream(int32_t port) { return P()->CloseStream(port); }
PLAYAPI_EXPORT int32_t PlayApi_StartPlay(int32_t port, uint32_t window) { return P()->StartPlay(port, window); }
PLAYAPI_EXPORT int32_t PlayApi_StopPlay(int32_t port) { return P()->StopPlay(port); }

PLAYAPI_EXPORT int32_t PlayApi_PlayFast(int32_t port)
{
    return WithPlayPort(port, 0, [](int32_t pp) { return PlayM4_Fast(pp); });
}

PLAYAPI_EXPORT int32_t PlayApi_PlaySlow(int32_t port)
{
    return WithPlayPort(port, 0, [](int32_t pp) { return PlayM4_Slow(pp); });
}

PLAYAPI_EXPORT int32_t PlayApi_PlayPause(int32_t port, uint8_t pause)
{
    return WithPlayPort(port, 0, [&](int32_t pp) { return PlayM4_Pause(pp, pause); });
}

PLAYAPI_EXPORT int32_t PlayApi_PlayOneByOneForhead(int32_t port)
{
    return WithPlayPort(port, 0, [](int32_t pp) { return PlayM4_OneByOne(pp); });
}

PLAYAPI_EXPORT int32_t PlayApi_PlayOneByOneBack(int32_t port)
{
    return WithPlayPort(port, 0, [](int32_t pp) { return PlayM4_OneByOneBack(pp); });
}

PLAYAPI_EXPORT float PlayApi_GetPlayPos(int32_t port)
{
    // The type of `none` sets the return type R of the template. With a plain 0 here R would be
    // int32_t, and a position of 0.5 would be cut to 0.
    return WithPlayPort(port, 0.0f, [](int32_t pp) { return PlayM4_GetPlayPos(pp); });
}

// Not a plain pass-through: HikPlayer restarts play in the port's last window before it moves the
// position.
PLAYAPI_EXPORT int32_t PlayApi_SetPlayPos(int32_t port, float position) { return P()->SetPlayPos(port, position); }

PLAYAPI_EXPORT int32_t PlayApi_PlaySound(int32_t port)
{
    return WithPlayPort(port, 0, [](int32_t pp) { return PlayM4_PlaySound(pp); });
}

PLAYAPI_EXPORT int32_t PlayApi_StopSoundShare(int32_t port)
{
    return WithPlayPort(port, 0, [](int32_t pp) { return PlayM4_StopSoundShare(pp); });
}

// Takes no port, so there is no port lock to hold and no player to look up.
PLAYAPI_EXPORT int32_t PlayApi_StopSound() { return PlayM4_StopSound(); }

PLAYAPI_EXPORT int32_t PlayApi_InputData(int32_t port, uint8_t* buffer, int32_t size, int32_t dataType)
{
    // dataType 1 carries the stream header, which may create the player, and 2 carries media data.
    // Both need the waiting state and the recording file that HikPlayer keeps.
    return P()->InputData(port, buffer, size, dataType);
}

// Audio capture is not offered: opening and closing both answer 0, and the callback is never
// called.
PLAYAPI_EXPORT int32_t PlayApi_OpenAudioRecord(fAudioRecordCallBack, int32_t, int32_t, int32_t, int32_t, void*) { return 0; }
PLAYAPI_EXPORT int32_t PlayApi_CloseAudioRecord() { return 0; }

PLAYAPI_EXPORT int32_t PlayApi_SetDisplayCallBack(int32_t port, fDisplayCallBack cb, void*)
{
    // PlayCtrl calls cb directly. The setter used here has no user argument, so the client's user
    // pointer is not passed on.
    return WithPlayPort(port, 0, [&](int32_t pp) { return PlayM4_SetDisplayCallBack(pp, cb); });
}

PLAYAPI_EXPORT int32_t PlayApi_CatchPic(int32_t port, const char* path, int32_t format)
{
    return P()->CatchPic(port, path, format);
}

PLAYAPI_EXPORT int32_t PlayApi_SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast,
                                        int32_t saturation, int32_t hue)
{
    return WithPlayPort(port, 0, [&](int32_t pp) {
        return PlayM4_SetColor(pp, uint32_t(region), brightness, contrast, saturation, hue);
    });
}

PLAYAPI_EXPORT int32_t PlayApi_GetColor(int32_t port, int32_t region, int32_t* brightness, int32_t* contrast,
                                        int32_t* saturation, int32_t* hue)
{
    // Without a player the result is 0 and the four outputs keep the values the caller gave them.
    return WithPlayPort(port, 0, [&](int32_t pp) {
        return PlayM4_GetColor(pp, uint32_t(region), brightness, contrast, saturation, hue);
    });
}

PLAYAPI_EXPORT int32_t PlayApi_GetBufferValue(int32_t port, int32_t kind)
{
    return WithPlayPort(port, 0, [&](int32_t pp) { return PlayM4_GetBufferValue(pp, uint32_t(kind)); });
}

PLAYAPI_EXPORT int32_t PlayApi_GetSourceBufferRemain(int32_t port)
{
    return WithPlayPort(port, 0, [](int32_t pp) { return PlayM4_GetSourceBufferRemain(pp); });
}

PLAYAPI_EXPORT int32_t PlayApi_ResetBuffer(int32_t port, int32_t kind)
{
    return WithPlayPort(port, 0, [&](int32_t pp) { return PlayM4_ResetBuffer(pp, uint32_t(kind)); });
}

PLAYAPI_EXPORT int32_t PlayApi_ResetSourceBuffer(int32_t port)
{
    return WithPlayPort(port, 0, [](int32_t pp) { return PlayM4_ResetSourceBuffer(pp); });
}

PLAYAPI_EXPORT int32_t PlayApi_RefreshPlay(int32_t port)
{
    return WithPlayPort(port, 0, [](int32_t pp) { return PlayM4_RefreshPlay(pp); });
}

PLAYAPI_EXPORT int32_t PlayApi_QueryInfo(int32_t port, int32_t, char* output, int32_t size, int32_t* returned)
{
    // The unnamed argument, which would select the kind of information, is ignored: the answer is
    // always the time of the picture as a PLAYAPI_TIME.
    return P()->QueryInfo(port, output, size, returned);
}

PLAYAPI_EXPORT int32_t PlayApi_StartDataRecord(int32_t port, const char* path, int32_t)
{
    // The last argument is ignored because the recording holds the input blocks exactly as they
    // arrive, with no conversion to another format.
    return P()->StartDataRecord(port, path);
}

PLAYAPI_EXPORT int32_t PlayApi_StopDataRecord(int32_t port) { return P()->StopDataRecord(port); }
PLAYAPI_EXPORT int32_t PlayApi_OpenFile(int32_t port, const char* path) { return P()->OpenFile(port, path); }
PLAYAPI_EXPORT int32_t PlayApi_CloseFile(int32_t port) { return P()->CloseFile(port); }

PLAYAPI_EXPORT int32_t PlayApi_SetFileRefCallBack(int32_t port, fFileRefCallBack cb, void* user)
{
    // Goes straight to PlayCtrl, unlike the file end callback, which HikPlayer stores and calls
    // from its own thread.
    return WithPlayPort(port, 0, [&](int32_t pp) { return PlayM4_SetFileRefCallBack(pp, cb, user); });
}

PLAYAPI_EXPORT int32_t PlayApi_SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void* user)
{
    return P()->SetFileEndCallBack(port, cb, user);
}

PLAYAPI_EXPORT int32_t PlayApi_SetVolume(int32_t port, uint16_t volume)
{
    return WithPlayPort(port, 0, [&](int32_t pp) { return PlayM4_SetVolume(pp, volume); });
}

PLAYAPI_EXPORT uint16_t PlayApi_GetVolume(int32_t port)
{
    return WithPlayPort(port, uint16_t(0), [](int32_t pp) { return PlayM4_GetVolume(pp); });
}

PLAYAPI_EXPORT int32_t PlayApi_GetPictureSize(int32_t port, int32_t* width, int32_t* height)
{
    // As with the colours, width and height stay unchanged when the port has no player, so check
    // the result before using them.
    return WithPlayPort(port, 0, [&](int32_t pp) { return PlayM4_GetPictureSize(pp, width, height); });
}

PLAYAPI_EXPORT int32_t PlayApi_RectangleRegion(int32_t port, PLAYAPI_RECT* rect)
{
    // Failure here is -1, not the 0 that the other functions use.
    return P()->RectangleRegion(port, rect);
}

PLAYAPI_EXPORT int32_t PlayApi_SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT* source, uint32_t window,
                                                uint8_t enable)
{
    return P()->SetDisplayRegion(port, region, source, window, enable);
}

// Fixed answers: the parameters and the password callback are not stored, and 0 tells the client
// that they had no effect.
PLAYAPI_EXPORT int32_t PlayApi_SetParam(int32_t, int32_t, int32_t) { return 0; }
PLAYAPI_EXPORT int32_t PlayApi_SetNeedDecodePasswordCallbackFun(int32_t, void*, void*) { return 0; }

PLAYAPI_EXPORT int32_t PlayApi_SetDisplayBuf(int32_t port, int32_t count)
{
    return WithPlayPort(port, 0, [&](int32_t pp) { return PlayM4_SetDisplayBuf(pp, uint32_t(count)); });
}

PLAYAPI_EXPORT int32_t PlayApi_OpenFileEx(int32_t port, const char* path, fFileRefCallBack indexCb,
                                          fDisplayCallBack, void* user)
{
    // Only the index callback and its user pointer go on; the display callback is ignored and has
    // to be set with PlayApi_SetDisplayCallBack once the file is open.
    return P()->OpenFileEx(port, path, indexCb, user);
}

PLAYAPI_EXPORT int32_t PlayApi_OpenStreamEx(int32_t port, int32_t, int32_t mode, fDecodeCallBack, int32_t useCallback,
                                            void*)
{
    // Stores the mode and flag and marks the port as waiting; no PlayCtrl port is taken until
    // InputData brings the header. The decode callback and its user pointer are ignored.
    return P()->OpenStreamEx(port, mode, useCallback);
}

}  // extern "C"
