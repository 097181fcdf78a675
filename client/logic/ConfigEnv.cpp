/*
 * Keeps one process-wide set of getter functions behind a mutex, which can be replaced or reset,
 * and hands out copies of it, so a later change does not reach a copy already taken.
 */
#include "logic/ConfigEnv.h"

#include "logic/DecodeChannelPool.h"
#include "logic/SdkManager.h"

#include <mutex>

namespace {
std::mutex g_envLock;
bool g_envSet = false;
ConfigEnv g_env;
}  // namespace

ConfigEnv ConfigEnv::Defaults()
{
    ConfigEnv env;
    env.sdkManager = [] { return CSdkManager::GetInstance(); };
    env.decodePool = [] { return CDecodeChannelPool::GetInstance(); };
    return env;
}

void SetConfigEnv(const ConfigEnv& env)
{
    std::lock_guard<std::mutex> lock(g_envLock);
    g_env = env;
    g_envSet = true;
}

ConfigEnv CurrentConfigEnv()
{
    std::lock_guard<std::mutex> lock(g_envLock);
    ConfigEnv env = g_envSet ? g_env : ConfigEnv::Defaults();
    const ConfigEnv defaults = ConfigEnv::Defaults();
    // A partly filled environment is allowed: one that sets only sdkManager still gets the default
    // decode pool.
    if (!env.sdkManager)
        env.sdkManager = defaults.sdkManager;
    if (!env.decodePool)
        env.decodePool = defaults.decodePool;
    return env;
}

void ResetConfigEnv()
{
    std::lock_guard<std::mutex> lock(g_envLock);
    g_env = ConfigEnv();
    g_envSet = false;
}
