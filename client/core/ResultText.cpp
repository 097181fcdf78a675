/*
 * Maps numeric result codes to translated UI texts. GetResultText reads the command from a raw
 * message, takes the code from the offset that command uses and calls the function for it; those
 * that take a code search their own table through Lookup and fall back to an unknown-error text.
 * Tr applies the translator last set, held in an atomic so it can be replaced while other threads
 * ask for texts. Two further functions produce result codes from adapter codes and channel states.
 */
#include "core/ResultText.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<ResultTextTranslator> g_translator{nullptr};

QString Tr(const char *key)
{
    const QString text = QString::fromUtf8(key);
    // Loaded once, so the test and the call use the same pointer even if another thread resets it
    // in between.
    const ResultTextTranslator fn = g_translator.load();
    return fn ? fn(text) : text;
}

struct CodeText
{
    int32_t code;
    const char *key;
};

template <size_t N>
QString Lookup(const CodeText (&table)[N], int32_t code, const char *fallback)
{
    for (const CodeText &entry : table) {
        if (entry.code == code)
            return Tr(entry.key);
    }
    return Tr(fallback);
}

const char kUnknown[] = "toolFuction.Unknown error!";

int32_t ReadWord(const void *msg, size_t offset)
{
    int32_t v;
    // Copied bytewise because msg may not be aligned for int32_t; the value is read in the
    // machine's own byte order.
    std::memcpy(&v, static_cast<const char *>(msg) + offset, sizeof v);
    return v;
}

}  // namespace

void SetResultTextTranslator(ResultTextTranslator translator)
{
    g_translator.store(translator);
}

QString GetRealPlayResultText(int32_t code)
{
    // A code's text depends on the command: -7 is "Can't find the device!" here but "The device is
    // removed!" for playback start, so the tables cannot be merged.
    static const CodeText table[] = {
        {0, "toolFuction.Success!"},
        {-1, kUnknown},
        {-3, "toolFuction.The device is not online!"},
        {-5, "toolFuction.Network time out"},
        {-7, "toolFuction.Can't find the device!"},
        {-11, "toolFuction.Error Happens When Open Channel"},
        {-12, "toolFuction.Connect Camera Failed!"},
        {-13, "toolFuction.The digi channel has not connected!"},
        {-14, "toolFuction.Camera Is Opened"},
    };
    return Lookup(table, code, kUnknown);
}

QString GetSessionClosedResultText(int32_t code)
{
    static const CodeText table[] = {{-1, "toolFuction.Rtsp error!"}};
    return Lookup(table, code, kUnknown);
}

QString GetPlaybackEventResultText()
{
    return Tr("toolFuction.Playback or download error!");
}

QString GetCaptureResultText(int32_t code)
{
    static const CodeText table[] = {
        {-2, "toolFuction.Capture error:Disk full!"},
        {-6, "toolFuction.Capture error:Login device failed!"},
        {-7, "toolFuction.Capture error:The device is removed!"},
        {-8, "toolFuction.Capture error:No power!"},
    };
    return Lookup(table, code, "toolFuction.Capture error:Unknown error!");
}

QString GetPlaybackStartResultText(int32_t code)
{
    static const CodeText table[] = {
        {-7, "toolFuction.The device is removed!"},
        {-8, "toolFuction.No power!"},
        {-9, "toolFuction.Open file failed!"},
        {-10, "toolFuction.The channel is opened!"},
    };
    return Lookup(table, code, kUnknown);
}

QString GetResultText(const void *msg, size_t size)
{
    // Covers every read below, the furthest being bytes 20 to 23.
    if (!msg || size < kResultMsgSize)
        return QString();
    switch (ReadWord(msg, 0)) {
    case 3:
        return GetRealPlayResultText(ReadWord(msg, 20));
    case 6:
        return GetSessionClosedResultText(ReadWord(msg, 20));
    case 9:
        return GetPlaybackEventResultText();
    case 16:
        return GetCaptureResultText(ReadWord(msg, 12));
    case 403:
        return GetPlaybackStartResultText(ReadWord(msg, 12));
    default:
        return QString();
    }
}

void SdkErrorToResult(int32_t sdkCode, int32_t *result)
{
    if (!result)
        return;
    switch (sdkCode) {
    case 0: *result = 0; break;
    case -10005: *result = -5; break;
    case -11200: *result = -11; break;
    case -11202: *result = -12; break;
    case -11204: *result = -13; break;
    // Unlisted codes merge into -1, shown as the unknown error. The listed ones have rows in the
    // live video table: -11202 becomes -12, "Connect Camera Failed!".
    default: *result = -1; break;
    }
}

void StateToResultCode(int32_t state, int32_t *result)
{
    if (!result)
        return;
    *result = (state >= 1 && state <= 6) ? -1 : -2;
}
