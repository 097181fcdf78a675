#pragma once
// Texts the UI shows for the numeric results of logic replies and notifies, and the
// mapping of adapter error codes and channel states onto the logic layer's result codes.
// Every text is a translation key of the context "toolFuction", translated before it is
// returned; a key without translation is returned as written.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <QString>

// Size of a logic message (command at byte 0, result word at byte 12, second payload
// integer at byte 20).
constexpr size_t kResultMsgSize = 836;

// The translation used for the texts; none set means every key shows as written.
using ResultTextTranslator = QString (*)(const QString &key);
void SetResultTextTranslator(ResultTextTranslator translator);

// By code.
QString GetRealPlayResultText(int32_t code);        // command 3, code at byte 20
QString GetSessionClosedResultText(int32_t code);   // command 6, code at byte 20
QString GetPlaybackEventResultText();               // command 9
QString GetCaptureResultText(int32_t code);         // command 16, result word
QString GetPlaybackStartResultText(int32_t code);   // command 403, result word

// By message bytes: the text for the message's command (3, 6, 9, 16, 403), empty for any
// other command or for a buffer shorter than a message.
QString GetResultText(const void *msg, size_t size);

// Same, for a message record passed as it is.
template <class Msg, class = std::enable_if_t<sizeof(Msg) == kResultMsgSize>>
QString GetResultText(const Msg &msg)
{
    return GetResultText(&msg, sizeof msg);
}

// Adapter error code to live video result code: 0->0, -10005->-5, -11200->-11,
// -11202->-12, -11204->-13, anything else -1.
void SdkErrorToResult(int32_t sdkCode, int32_t *result);
// Channel state 1..6 gives -1, any other -2.
void StateToResultCode(int32_t state, int32_t *result);
