#include "DevConfig.h"

#include <tinyxml2.h>

#include <mutex>

namespace devsim {
namespace {

struct DeviceConfig {
    bool seeded = false;
    bool scriptsTaken = false;
    ConfigRecords records;
    std::vector<ConfigScript> scripts;
    int restarts = 0;
    std::vector<ConfigCall> calls;
};

// Loading takes the device set's mutex first and this one second, through ResetConfigStore().
// ByKey() takes the set's mutex, so it must run before this one is locked, or two threads could
// block each other.
std::mutex g_cfgMutex;
std::map<int, DeviceConfig> g_cfg;  // by device uid

// The entry of a device (caller holds the lock); its XML scripts join on first use.
DeviceConfig& Entry(const Device& d)
{
    DeviceConfig& c = g_cfg[d.uid];
    if (!c.scriptsTaken) {
        c.scriptsTaken = true;
        c.scripts.insert(c.scripts.begin(), d.configScripts.begin(), d.configScripts.end());
    }
    return c;
}

std::shared_ptr<const Device> ByKey(const std::string& key)
{
    for (auto& d : Devices())
        if (DeviceKey(*d) == key)
            return d;
    return nullptr;
}

}  // namespace

std::string DeviceKey(const Device& d)
{
    return d.id.empty() ? d.address : d.id;
}

// The seed callback runs without the lock, so it may call the store itself. The flag is therefore
// tested again afterwards, and of two threads seeding at once only the first to get back stores
// its records.
void SeedConfig(const Device& d, const std::function<void(ConfigRecords&)>& seed)
{
    {
        std::lock_guard<std::mutex> lock(g_cfgMutex);
        if (Entry(d).seeded)
            return;
    }
    ConfigRecords fresh;
    seed(fresh);
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    DeviceConfig& c = Entry(d);
    if (c.seeded)
        return;
    c.seeded = true;
    // emplace leaves an existing key alone, which is what keeps a record put there before seeding.
    for (auto& r : fresh)
        c.records.emplace(r.first, std::move(r.second));
}

bool GetConfigRecord(const Device& d, int command, int channel, std::string* out)
{
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    DeviceConfig& c = Entry(d);
    auto it = c.records.find({command, channel});
    if (it == c.records.end())
        return false;
    *out = it->second;
    return true;
}

void PutConfigRecord(const Device& d, int command, int channel, const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    Entry(d).records[{command, channel}] = bytes;
}

// Scripts are searched in the order they were added, so a lasting script hides later ones for the
// same command. The script is copied out before the erase, which ends the iterator's life.
bool TakeConfigScript(const Device& d, int command, ConfigScript* out)
{
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    DeviceConfig& c = Entry(d);
    for (auto it = c.scripts.begin(); it != c.scripts.end(); ++it) {
        if (it->command != command)
            continue;
        *out = *it;
        if (it->once)
            c.scripts.erase(it);
        return true;
    }
    return false;
}

void LogConfigCall(const Device& d, const ConfigCall& call)
{
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    auto& calls = Entry(d).calls;
    if (calls.size() < 100000)  // a runaway caller does not eat the memory
        calls.push_back(call);
}

void CountRestart(const Device& d)
{
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    ++Entry(d).restarts;
}

bool ConfigRecord(const std::string& key, int command, int channel, std::string* out)
{
    auto d = ByKey(key);
    return d && GetConfigRecord(*d, command, channel, out);
}

// Does not mark the device as seeded, so a later SeedConfig() still fills in the other records.
bool SetConfigRecord(const std::string& key, int command, int channel, const std::string& bytes)
{
    auto d = ByKey(key);
    if (!d)
        return false;
    PutConfigRecord(*d, command, channel, bytes);
    return true;
}

bool ScriptConfig(const std::string& key, const ConfigScript& script)
{
    auto d = ByKey(key);
    if (!d)
        return false;
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    Entry(*d).scripts.push_back(script);
    return true;
}

void ClearConfigScripts(const std::string& key)
{
    auto d = ByKey(key);
    if (!d)
        return;
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    // Entry() has already taken the XML scripts by now, so they are cleared too and do not come
    // back.
    Entry(*d).scripts.clear();
}

std::vector<ConfigCall> ConfigCalls(const std::string& key)
{
    auto d = ByKey(key);
    if (!d)
        return {};
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    return Entry(*d).calls;
}

int RestartCount(const std::string& key)
{
    auto d = ByKey(key);
    if (!d)
        return 0;
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    return Entry(*d).restarts;
}

void ClearConfigCalls()
{
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    for (auto& c : g_cfg) {
        c.second.calls.clear();
        c.second.restarts = 0;
    }
}

// Called with the device set's mutex held, so nothing here may ask for the current devices.
void ResetConfigStore()
{
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    g_cfg.clear();
}

bool ParseConfigScripts(const tinyxml2::XMLElement* e, Device* d, std::string* err)
{
    for (auto* c = e->FirstChildElement("config"); c; c = c->NextSiblingElement("config")) {
        ConfigScript s;
        if (c->QueryIntAttribute("command", &s.command) != tinyxml2::XML_SUCCESS) {
            *err = "config script without command on line " + std::to_string(c->GetLineNum());
            return false;
        }
        // A missing optional attribute leaves the field at its default.
        c->QueryIntAttribute("result", &s.result);
        c->QueryBoolAttribute("once", &s.once);
        c->QueryBoolAttribute("noAnswer", &s.noAnswer);
        if (s.result > 0) {
            *err = "config script result must be 0 or negative on line " + std::to_string(c->GetLineNum());
            return false;
        }
        d->configScripts.push_back(s);
    }
    return true;
}

}  // namespace devsim
