#include "core/SoundPlayer.h"

#include <QFileInfo>
#include <QSound>

#include <mutex>

namespace {
std::mutex g_lock;
std::function<void(const QString&)> g_player;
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
        std::lock_guard<std::mutex> lock(g_lock);
        player = g_player;
    }
    if (player)
        player(file);
    else
        QSound::play(file);
}

void SetPlayer(std::function<void(const QString& path)> player)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_player = std::move(player);
}

}  // namespace SoundPlayer
