// Fuzz target: every XML store of the Organization folder round-trips. The input is taken as
// each store's file in turn; when a store loads it, the store saves it, a fresh store loads
// what was saved, and saves again: that load must succeed and both saves must give the same
// bytes. Nothing the program writes may fail its own loader or change on the next round.
#include "store/XMLAlarmLink.h"
#include "store/XMLDeviceInfo.h"
#include "store/XMLDrivesInfo.h"
#include "store/XMLMonitorScheme.h"
#include "store/XMLUserList.h"
#include "store/XmlBackUpManager.h"
#include "store/XmlBackupPeriodTimeManager.h"
#include "vistrel/SplitConfig.h"
#include "vistrel/XMLSplitInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const uint8_t* data, size_t size)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

[[noreturn]] void Fail(const char* store, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", store, what);
    std::abort();
}

// One store's round: load gives the store's success value when the file is taken; save gives 0.
struct Round
{
    const char* name;
    const char* file;
    int loaded;
    // Loads path into a fresh store, then (when it loaded) saves it to the same path; returns
    // the load's result and the save's in *saved.
    std::function<int(const std::string& path, int* saved)> loadAndSave;
};

template <class Store>
Round PathRound(const char* name, const char* file)
{
    return {name, file, 0, [](const std::string& path, int* saved) {
                Store s;
                const int r = s.Load(path.c_str());
                if (r == 0)
                    *saved = s.Save(path.c_str());
                return r;
            }};
}

template <class Store>
Round KeptPathRound(const char* name, const char* file)
{
    return {name, file, 0, [](const std::string& path, int* saved) {
                Store s;
                const int r = s.Load(path.c_str());
                if (r == 0)
                    *saved = s.Save();
                return r;
            }};
}

Round SplitRound()
{
    return {"SplitInfo.xml", "SplitInfo.xml", 1, [](const std::string& path, int* saved) {
                CSplitConfig::Reset();
                CSplitConfig* cfg = CSplitConfig::Instance();
                cfg->m_strOrgPath = QString::fromStdString(fs::path(path).parent_path().string());
                cfg->m_strSplitFile = QString::fromStdString(path);
                const int r = XMLSplitInfo::Load();
                if (r == 1)
                    *saved = XMLSplitInfo::Save() ? 0 : -102;
                return r;
            }};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Round rounds[] = {
        KeptPathRound<XMLDeviceInfo>("data.xml", "data.xml"),
        PathRound<XMLAlarmLink>("alarmlink.xml", "alarmlink.xml"),
        PathRound<XMLDrivesInfo>("drives", "StorageDrive.xml"),
        PathRound<XMLUserList>("userlist.xml", "userlist.xml"),
        KeptPathRound<XMLMonitorScheme>("MonitorScheme.xml", "MonitorScheme.xml"),
        KeptPathRound<CXmlBackUpManager>("backup.xml", "backup.xml"),
        KeptPathRound<CXmlBackupPeriodTimeManager>("backupPeriod.xml", "backupPeriod.xml"),
        SplitRound(),
    };
    char tmpl[] = "/tmp/fuzz_stores.XXXXXX";
    if (!mkdtemp(tmpl))
        return 0;
    const fs::path dir(tmpl);
    for (const Round& round : rounds) {
        const fs::path file = dir / round.file;
        WriteFile(file, data, size);
        int saved = 0;
        if (round.loadAndSave(file.string(), &saved) != round.loaded)
            continue;   // not a file this store takes
        if (saved != 0)
            Fail(round.name, "a loaded store could not be saved");
        const std::string first = ReadFile(file);
        saved = 0;
        if (round.loadAndSave(file.string(), &saved) != round.loaded)
            Fail(round.name, "what the store saved fails its own loader");
        if (saved != 0)
            Fail(round.name, "the saved file loaded but could not be saved again");
        if (ReadFile(file) != first)
            Fail(round.name, "a second round changed the file");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
