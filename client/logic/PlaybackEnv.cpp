/*
 * Supplies the environment that playback code runs in. A process-wide replacement can be
 * installed, and CurrentPlaybackEnv hands out copies of it until it is reset. With none installed,
 * each request builds fresh defaults on top of the live module's environment.
 */
#include "logic/PlaybackEnv.h"

#include "core/AppContext.h"
#include "logic/RecordQueryStore.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QUrl>

#include <ctime>
#include <mutex>

namespace {

std::mutex g_envLock;
std::unique_ptr<PlaybackEnv> g_env;

}  // namespace

PlaybackEnv PlaybackEnv::Defaults()
{
    const LiveEnv live = LiveEnv::Defaults();
    PlaybackEnv env;
    env.store = live.store;
    env.sdkManager = live.sdkManager;
    env.decodePool = live.decodePool;
    // The singletons are looked up when the function is called, not when the environment is built.
    env.queryStore = [] { return CRecordQueryStore::GetInstance(); };
    env.clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
    env.recordFormat = [] { return static_cast<int32_t>(CAppContext::GetInstance()->m_Settings.m_nRecord); };
    env.openPicture = [](const QString& path) {
        // The desktop is asked from the GUI thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); },
                                      Qt::QueuedConnection);
    };
    return env;
}

void SetPlaybackEnv(const PlaybackEnv& env)
{
    std::lock_guard<std::mutex> lock(g_envLock);
    // Copies handed out earlier keep their old values.
    g_env.reset(new PlaybackEnv(env));
}

PlaybackEnv CurrentPlaybackEnv()
{
    {
        std::lock_guard<std::mutex> lock(g_envLock);
        if (g_env)
            return *g_env;
    }
    // The lock's scope has ended here, so g_envLock is not held while the defaults are built.
    return PlaybackEnv::Defaults();
}

void ResetPlaybackEnv()
{
    std::lock_guard<std::mutex> lock(g_envLock);
    g_env.reset();
}
