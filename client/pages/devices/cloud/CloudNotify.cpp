/*
 * Packs texts into a logic message, sends it and shows modal messages. Build fills a local copy
 * and writes *out only on success, so callers must check its result before they call Send.
 */
#include "pages/devices/cloud/CloudNotify.h"

#include <cstring>

#include "core/InitLanguage.h"
#include "mainframe/FatherTabWidget.h"
#include "widgets/Information.h"

namespace cloudnotify {

bool Build(int command, const std::vector<std::pair<int, QString>>& fields, Inner_Msg_t* out)
{
    Inner_Msg_t msg = Inner_Msg_t::Make(command, MSG_NOTIFY);
    for (const auto& f : fields) {
        const QByteArray utf8 = f.second.toUtf8();
        // Counts UTF-8 bytes, not characters: 128 two-byte letters make 256 and are refused.
        if (utf8.size() > kMaxTextBytes)
            return false;
        // The message starts zeroed: the text and its terminating zero go in as they are.
        std::memcpy(reinterpret_cast<char*>(&msg) + f.first, utf8.constData(), static_cast<size_t>(utf8.size()));
    }
    *out = msg;
    return true;
}

bool Send(Inner_Msg_t* msg)
{
    FatherTabWidget* w = FatherTabWidget::MainWindow();
    if (w == nullptr)
        return false;
    // SendLogicMsg answers 0 for success.
    return w->SendLogicMsg(msg) == 0;
}

void ShowText(const QString& text)
{
    CInformation box(nullptr);
    box.SetText(text);
    box.exec();
}

void ShowKey(const char* key)
{
    ShowText(TranslateText(QString::fromUtf8(key)));
}

}  // namespace cloudnotify
