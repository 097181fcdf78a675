/*
 * Supplies the live video module with its surroundings as function objects and a store adapter
 * that look up the process-wide objects at each call. SetLiveEnv keeps a copy of the given
 * environment under one mutex, and CurrentLiveEnv returns a further copy, or fresh defaults when
 * none is set. A holder therefore keeps what it took, whatever is set or reset later, though the
 * copies share one store object. LiveDeviceRef takes a counted record from that store and gives it
 * back on destruction.
 */
#include "logic/LiveEnv.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/ToolFunction.h"
#include "logic/DecodeChannelPool.h"
#include "logic/SdkManager.h"

#include <mutex>

#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

namespace {

// The six play-state values, between the store's record and the module's (same names, either way).
template <typename From, typename To>
void CopyPlayInfo(const From& in, To& out)
{
    out.Playing = in.Playing;
    out.Stream = in.Stream;
    out.WindowMask = in.WindowMask;
    out.Answered = in.Answered;
    out.WindowValue = in.WindowValue;
    out.Switched = in.Switched;
}

// The configuration store, reached at each call (it is created after login).
class ConfigStoreLive : public ILiveStore {
public:
    CDeviceRecord* FindDeviceById(int32_t id) override
    {
        CConfigStore* s = CConfigStore::GetInstance();
        return s ? s->FindDeviceById(id) : nullptr;
    }
    int GetDeviceState(int32_t id) override
    {
        // Without a store the state reads 0, the same as logged out.
        CConfigStore* s = CConfigStore::GetInstance();
        return s ? s->GetDeviceState(id) : 0;
    }
    LivePlayInfo GetPlayInfo(const QByteArray& key) override
    {
        // Starts as the fresh record {0, 0, 0, 1, 0, 1}, which the caller gets unchanged when
        // there is no store or the lookup fails.
        LivePlayInfo out;
        CConfigStore* s = CConfigStore::GetInstance();
        ChannelPlayInfo info;
        if (s && s->GetChannelPlayInfo(key, info))
            CopyPlayInfo(info, out);
        return out;
    }
    void SetPlayInfo(const QByteArray& key, const LivePlayInfo& in) override
    {
        CConfigStore* s = CConfigStore::GetInstance();
        if (!s)
            return;
        ChannelPlayInfo info;
        CopyPlayInfo(in, info);
        s->SetChannelPlayInfo(key, info);
    }
    void SetChannelRecording(const QByteArray& key, bool on) override
    {
        if (CConfigStore* s = CConfigStore::GetInstance())
            s->SetChannelRecording(key, on);
    }
    void SetInstantPlayback(const QByteArray& key, bool on, int32_t value) override
    {
        if (CConfigStore* s = CConfigStore::GetInstance())
            s->SetInstantPlayback(key, on, value);
    }
};

std::mutex g_envLock;
std::unique_ptr<LiveEnv> g_env;

}  // namespace

LiveEnv LiveEnv::Defaults()
{
    LiveEnv env;
    env.store = std::make_shared<ConfigStoreLive>();
    env.settings = [] {
        LiveSettings s;
        // Read anew at each call, so a changed setting shows the next time the module asks,
        // without a new environment.
        const CClientSettings& c = CAppContext::GetInstance()->m_Settings;
        s.recordFolder = c.m_strHandleRecordPath;
        s.pictureFolder = c.m_strPicturePath;
        s.packIntervalMinutes = c.m_nHandlePackInterval;
        s.overwrite = c.m_bIsCover;
        s.pictureFormat = c.m_nPicture;
        s.replayMinutes = c.m_nReplayTime;
        return s;
    };
    env.sdkManager = [] { return CSdkManager::GetInstance(); };
    env.decodePool = [] { return CDecodeChannelPool::GetInstance(); };
    env.clock = [] { return std::time(nullptr); };
    // The helper takes the output pointer before the folder, the reverse of this signature.
    env.freeSpace = [](const QString& folder, uint64_t* freeMiB) { return GetDiskSpace(freeMiB, folder, 1); };
    env.translate = [](const QString& key) { return TranslateText(key); };
    return env;
}

// A null environment, a null store or an unknown id leaves the reference empty: test it before
// using the arrow.
LiveDeviceRef::LiveDeviceRef(const LiveEnv* env, int32_t id)
    : m_rec(env && env->store ? env->store->FindDeviceById(id) : nullptr)
{
}

LiveDeviceRef::~LiveDeviceRef()
{
    if (m_rec)
        m_rec->Release();
}

void SetLiveEnv(const LiveEnv& env)
{
    std::lock_guard<std::mutex> lock(g_envLock);
    g_env.reset(new LiveEnv(env));
}

LiveEnv CurrentLiveEnv()
{
    {
        // The inner block drops the lock before the defaults are built.
        std::lock_guard<std::mutex> lock(g_envLock);
        if (g_env)
            return *g_env;
    }
    return LiveEnv::Defaults();
}

void ResetLiveEnv()
{
    std::lock_guard<std::mutex> lock(g_envLock);
    g_env.reset();
}
