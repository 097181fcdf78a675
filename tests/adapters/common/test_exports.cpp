// What each device adapter shows in its dynamic symbol table, read from the built library's ELF
// file: the interface's exports (and the mouse click under its C++ name), nothing else; weak
// template instances of the standard library used to sit there beside them.

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include "TestPaths.h"

namespace {

// Names of the symbols a shared library defines and lets others bind to.
bool DefinedDynamicSymbols(const std::string& path, std::set<std::string>* out)
{
    // A file that cannot be opened reads as empty and fails the size check below.
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(Elf64_Ehdr))
        return false;
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return false;
    // Copies section header i and reports whether both the header and the data it describes lie
    // within the file. The callers read the section's bytes only after a true result.
    auto section = [&](size_t i, Elf64_Shdr* sh) {
        const size_t at = eh.e_shoff + i * eh.e_shentsize;
        if (at + sizeof *sh > file.size())
            return false;
        std::memcpy(sh, file.data() + at, sizeof *sh);
        return sh->sh_offset + sh->sh_size <= file.size();
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sym, str;
        // The dynamic symbol table's sh_link is the index of the string table that holds its
        // names, so both sections must be readable before any symbol is looked at.
        if (!section(i, &sym) || sym.sh_type != SHT_DYNSYM || !section(sym.sh_link, &str))
            continue;
        // Entry 0 is the reserved empty symbol in ELF, so counting starts at 1.
        for (size_t k = 1; k < sym.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym s;
            std::memcpy(&s, file.data() + sym.sh_offset + k * sizeof s, sizeof s);
            const unsigned bind = ELF64_ST_BIND(s.st_info);
            // Undefined entries are the library's own imports, and local ones cannot be bound from
            // outside. Weak and unique symbols count, as template instances usually carry those
            // bindings.
            if (s.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE))
                continue;
            if (s.st_name >= str.sh_size)
                return false;
            out->insert(std::string(file.data() + str.sh_offset + s.st_name));
        }
        return true;
    }
    // No usable dynamic symbol table was found. Returning false keeps this apart from a library
    // that has a table but defines nothing.
    return false;
}

// rfind with position 0 tests the start of the name only. A mangled name such as
// _Z15ZELK_MouseClick followed by its parameter types passes through the last branch.
bool IsExport(const std::string& name)
{
    return name.rfind("Zelk_", 0) == 0 || name.rfind("ZELK_", 0) == 0 ||
           (name.rfind("_Z", 0) == 0 && name.find("ZELK_MouseClick") != std::string::npos);
}

}  // namespace

// Checks both directions for each adapter: the common names must be there, and whatever else is
// visible must look like an export.
TEST(AdapterExports, OnlyTheInterfaceIsVisible)
{
    const struct {
        const char* name;
        const char* path;
        bool plainMouseClick;
    } adapters[] = {{"NorvSDK", testpaths::Path("ADAPTER_NORVSDK").c_str(), true},
                    {"HikAdapter", testpaths::Path("ADAPTER_HIK").c_str(), false},
                    {"DahuaAdapter", testpaths::Path("ADAPTER_DAHUA").c_str(), false},
                    {"UniviewAdapter", testpaths::Path("ADAPTER_UNIVIEW").c_str(), false}};
    const char* common[] = {"Zelk_InitSDK", "Zelk_UnInitSDK", "Zelk_LoginDevice", "Zelk_Logout", "Zelk_StartRealPlay",
                            "Zelk_StopRealPlay", "Zelk_StartTalk", "Zelk_StopTalk", "Zelk_SendTalkData",
                            "Zelk_GetDevConfig", "Zelk_SetDevConfig", "Zelk_MakeKeyFrame", "Zelk_SendPtzCtrl",
                            "Zelk_QueryRecrodFile", "Zelk_PlaybackByRecordFile", "Zelk_DownLoadByRecordFile",
                            "Zelk_PlaybackByTime", "Zelk_PlaybackControl", "Zelk_PausePlayback", "Zelk_StopPlayback",
                            "Zelk_StopDownLoad", "Zelk_SeekPlayBack", "Zelk_SearchDevice", "Zelk_SetMessageCallback",
                            "Zelk_SynDeviceTime", "Zelk_IoControl", "ZELK_InitP2PServerAddress"};
    for (const auto& a : adapters) {
        SCOPED_TRACE(a.name);
        std::set<std::string> names;
        ASSERT_TRUE(DefinedDynamicSymbols(a.path, &names)) << a.path;
        for (const char* f : common)
            EXPECT_EQ(names.count(f), 1u) << f;
        // Looks for the unmangled name alone; the C++ form is a different string in the set and is
        // accepted by IsExport below.
        EXPECT_EQ(names.count("ZELK_MouseClick"), a.plainMouseClick ? 1u : 0u);
        for (const std::string& n : names)
            EXPECT_TRUE(IsExport(n)) << "visible beside the exports: " << n;
    }
}
