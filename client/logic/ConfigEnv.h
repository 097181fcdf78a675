#pragma once
// What the configuration and talk modules take from outside besides the configuration store:
// the adapters and the decode channels. The defaults reach the process-wide objects; tests give
// their own before the router creates the modules.

#include <functional>

class CSdkManager;
class CDecodeChannelPool;

struct ConfigEnv {
    std::function<CSdkManager*()> sdkManager;
    std::function<CDecodeChannelPool*()> decodePool;

    // CSdkManager::GetInstance and CDecodeChannelPool::GetInstance.
    static ConfigEnv Defaults();
};

// The environment every configuration or talk module created afterwards takes.
void SetConfigEnv(const ConfigEnv& env);
ConfigEnv CurrentConfigEnv();
// Back to ConfigEnv::Defaults().
void ResetConfigEnv();
