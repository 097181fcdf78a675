/*
 * Plays a sound file through the player set by SetPlayer, or through QSound when there is none.
 * Play checks the path, takes a copy of the player under g_lock and calls it; the default branch
 * first installs the message filter, which passes on what it does not drop to g_next.
 */
#include "core/SoundPlayer.h"

#include <QFileInfo>
#include <QSet>
#include <QSound>
#include <QtGlobal>

#include <mutex>

namespace {
std::mutex g_lock;
std::function<void(const QString&)> g_player;

// Messages come from any thread.
std::mutex g_seenLock;
QSet<QString> g_seen;
QtMessageHandler g_next = nullptr;

void DropRepeatedServerLines(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("PulseAudioService:"))) {
        // The lock covers only the set and is released before the next handler runs.
        std::lock_guard<std::mutex> lock(g_seenLock);
        if (g_seen.contains(text))
            return;
        g_seen.insert(text);
    }
    if (g_next)
        g_next(type, context, text);
}
}  // namespace

namespace SoundPlayer {

void Play(const QString& path)
{
    QString file = path;
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || info.size() == 0)
        return;
    std::function<void(const QString&)> player;
    {
        // Copied under the lock but called outside it, so a player may itself call SetPlayer
        // without a deadlock.
        std::lock_guard<std::mutex> lock(g_lock);
        player = g_player;
    }
    if (player) {
        player(file);
    } else {
        QuietRepeatedServerLines();
        QSound::play(file);
    }
}

void QuietRepeatedServerLines()
{
    static std::once_flag once;
    // Chained in front of whatever handler is in place (Qt's own prints to the terminal).
    std::call_once(once, [] { g_next = qInstallMessageHandler(DropRepeatedServerLines); });
}

void SetPlayer(std::function<void(const QString& path)> player)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_player = std::move(player);
}

}  // namespace SoundPlayer
