// The staged library exports its public functions only; inner classes and the client
// sources compiled into it stay hidden, so they never interpose with the client's copies.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include "TestPaths.h"

TEST(VistrelExports, OnlyThePublicFunctions)
{
    void* h = dlopen(testpaths::Stage("/bin/libVistrel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    EXPECT_TRUE(dlsym(h, "Vistrel_PostWindowMessage"));
    // The grid widget the client builds, with its meta-object (signals and slots by name).
    const char* grid[] = {
        "_ZN8CVistrelC1EP7QWidget9_WND_TYPEi",   // CVistrel::CVistrel(QWidget*, _WND_TYPE, int)
        "_ZN8CVistrel16staticMetaObjectE",       // CVistrel::staticMetaObject
        "_ZN8CVistrel15SetLanguageFileE7QString",
        "_ZN8CVistrel7GetHWNDEi",                // CVistrel::GetHWND(int)
    };
    for (const char* name : grid)
        EXPECT_TRUE(dlsym(h, name)) << name;
    const char* hidden[] = {
        "_ZN12CSplitConfig8InstanceEv",          // CSplitConfig::Instance()
        "_ZN12XMLSplitInfo4LoadEv",              // XMLSplitInfo::Load()
        "_ZN8CIniFileC1ERK7QString",             // CIniFile::CIniFile(const QString&)
        "_ZN10MyMimeDataC1Ev",                   // MyMimeData::MyMimeData()
        "_Z20WidgetResourceFolderv",             // WidgetResourceFolder()
        "_Z13TranslateTextRK7QString",           // TranslateText(const QString&)
        "_ZN16CPlaybackToolBarC1EP7QWidget",     // CPlaybackToolBar::CPlaybackToolBar(QWidget*)
        "_ZN12CTimerSliderC1EP7QWidget",         // CTimerSlider::CTimerSlider(QWidget*)
    };
    for (const char* name : hidden)
        EXPECT_EQ(dlsym(h, name), nullptr) << name;
    dlclose(h);
}
