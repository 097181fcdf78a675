// Configuration store of the simulated devices, shared by every maker's stand-in: the bytes of
// each device's configuration records by device command and channel, scripted results of the
// configuration calls, a restart count and a log of the calls made, for tests.
//
// The store knows no record layouts: a stand-in seeds a device's records once, from the device's
// attributes, and decides how its channels map onto stored records.
#pragma once

#include "DevSim.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace devsim {

// One configuration call a stand-in made to a device.
struct ConfigCall {
    std::string op;   // "get", "set", "getv2", "restart", "kind", "stats", "status", "list"
    int command = 0;  // device command (restart: the mode)
    int channel = 0;
    int size = 0;
    int timeout = 0;
};

using ConfigRecords = std::map<std::pair<int, int>, std::string>;  // (command, channel) -> bytes

// The key tests use for a device: its id, else its address.
DEVSIM_API std::string DeviceKey(const Device& d);

// Seeds the device's records once (a record already stored, e.g. by a test, is kept).
DEVSIM_API void SeedConfig(const Device& d, const std::function<void(ConfigRecords&)>& seed);
// The stored record; false when there is none.
DEVSIM_API bool GetConfigRecord(const Device& d, int command, int channel, std::string* out);
DEVSIM_API void PutConfigRecord(const Device& d, int command, int channel, const std::string& bytes);

// The next scripted result for a command, when one is set (a once-script is then used up).
DEVSIM_API bool TakeConfigScript(const Device& d, int command, ConfigScript* out);
DEVSIM_API void LogConfigCall(const Device& d, const ConfigCall& call);
DEVSIM_API void CountRestart(const Device& d);

// By device key (id or address) in the current set, for tests.
DEVSIM_API bool ConfigRecord(const std::string& key, int command, int channel, std::string* out);
DEVSIM_API bool SetConfigRecord(const std::string& key, int command, int channel, const std::string& bytes);
DEVSIM_API bool ScriptConfig(const std::string& key, const ConfigScript& script);
DEVSIM_API void ClearConfigScripts(const std::string& key);
DEVSIM_API std::vector<ConfigCall> ConfigCalls(const std::string& key);
DEVSIM_API int RestartCount(const std::string& key);
// Forgets every device's calls and restarts (records and scripts stay).
DEVSIM_API void ClearConfigCalls();

// Internal: forgets everything (a new set was loaded); reads <config> scripts of a device.
void ResetConfigStore();
bool ParseConfigScripts(const tinyxml2::XMLElement* e, Device* d, std::string* err);

}  // namespace devsim
