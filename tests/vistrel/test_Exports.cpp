// The staged library exports its public functions only; inner classes and the client
// sources compiled into it stay hidden, so they never interpose with the client's copies.
#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(VistrelExports, OnlyThePublicFunctions)
{
    void* h = dlopen(MIREO_STAGE_DIR "/bin/libVistrel.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    EXPECT_TRUE(dlsym(h, "Vistrel_PostWindowMessage"));
    const char* hidden[] = {
        "_ZN12CSplitConfig8InstanceEv",          // CSplitConfig::Instance()
        "_ZN12XMLSplitInfo4LoadEv",              // XMLSplitInfo::Load()
        "_ZN8CIniFileC1ERK7QString",             // CIniFile::CIniFile(const QString&)
        "_ZN10MyMimeDataC1Ev",                   // MyMimeData::MyMimeData()
        "_Z20WidgetResourceFolderv",             // WidgetResourceFolder()
        "_Z13TranslateTextRK7QString",           // TranslateText(const QString&)
    };
    for (const char* name : hidden)
        EXPECT_EQ(dlsym(h, name), nullptr) << name;
    dlclose(h);
}
