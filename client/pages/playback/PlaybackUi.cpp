/*
 * Routes message texts to a replaceable sink or a modal box, and looks up translations.
 */
#include "pages/playback/PlaybackUi.h"

#include "core/InitLanguage.h"
#include "widgets/Information.h"

namespace playbackui {
namespace {
// A function-local static is built on first use, so start-up order across source files cannot
// matter.
std::function<int(const QString&)>& Sink()
{
    static std::function<int(const QString&)> sink;
    return sink;
}
}  // namespace

int ShowMessage(const QString& text)
{
    if (Sink())
        return Sink()(text);
    CInformation box(nullptr);
    box.SetText(text);
    return box.exec();
}

void SetMessageSink(std::function<int(const QString&)> sink)
{
    Sink() = std::move(sink);
}

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

}  // namespace playbackui
