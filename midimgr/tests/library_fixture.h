// The manager as the exported functions see it: the process's library
// object over capture devices on the test clock, with the back-ends that a
// test puts beside it (stand-ins, reached through their own functions).
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midimgr/backends.h"
#include "midimgr/clock.h"
#include "midimgr/golvindll.h"
#include "midimgr/vmi.h"
#include "notice_window.h"
#include "plat/encoding.h"
#include "plat/module.h"
#include "plat/msgbox.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "ports_fixture.h"

namespace pexatest {

using FakeHandler = intptr_t (*)(const uintptr_t* args, size_t n);

// A stand-in library, loaded by the test from the same file as the manager
// loads it, so both see one instance.
class FakeLibrary {
public:
    explicit FakeLibrary(const std::string& path) : m_dl(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_dl, nullptr) << path;
        Reset();
    }
    ~FakeLibrary()
    {
        if (m_dl)
            dlclose(m_dl);
    }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    // Every call since the last reset, "name arg arg ..." a line (hex).
    std::string Calls() const { return m_dl ? Fn<const char* (*)()>("FakeCalls")() : ""; }
    void SetAnswer(const char* name, intptr_t value) const
    {
        Fn<void (*)(const char*, intptr_t)>("FakeSetAnswer")(name, value);
    }
    void SetHandler(const char* name, FakeHandler handler) const
    {
        Fn<void (*)(const char*, FakeHandler)>("FakeSetHandler")(name, handler);
    }
    void Reset() const
    {
        if (m_dl)
            Fn<void (*)()>("FakeReset")();
    }

private:
    template <class F>
    F Fn(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(m_dl, name));
    }
    void* m_dl;
};

inline std::string FakePath(const char* set, const char* file) { return std::string(PEXA_FAKES) + "/" + set + "/" + file; }

inline std::string Hex(uintptr_t v)
{
    char b[24];
    std::snprintf(b, sizeof b, "%lX", (unsigned long)v);
    return b;
}

class Manager : public testing::Test {
protected:
    void SetUp() override
    {
        plat::test::UseTestClock(true, 1000);
        UseCaptureDevices(2, 1);
        // Nothing lies beside the manager unless a test puts it there.
        pexa::test::SetModuleFolder(Beside({}));
    }
    void TearDown() override
    {
        pexa::App().Reset();
        pexa::test::SetModuleFolder("");
    }

    // A folder that holds the stand-ins named ("sondix", "bridge", from the
    // set "full" or "partial") and with bDls "quibdata.dls"; the manager
    // takes it for its own folder.
    static std::string Beside(std::initializer_list<const char*> libs, bool bDls = false, const char* set = "full")
    {
        const std::string dir = plat::GetPlatformRoot() + "/pexa-" + std::to_string(++s_folders);
        std::filesystem::create_directories(dir);
        for (const std::string lib : libs) {
            const char* file = lib == "sondix" ? pexa::kSondixFile : pexa::kBridgeFile;
            std::filesystem::create_symlink(FakePath(set, file), dir + "/" + file);
        }
        if (bDls)
            std::ofstream(dir + "/QuibData.dls") << "DLS ";
        pexa::test::SetModuleFolder(dir);
        return dir;
    }
    // The DirectX version in the registry (NULL: no value), stored with its
    // terminator or, bTerminated FALSE, without.
    static void SetDirectX(const char* version, bool bTerminated = true)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectX", 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (version)
            RegSetValueEx(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                          DWORD(strlen(version) + (bTerminated ? 1 : 0)));
        else
            RegDeleteValue(key, "Version");
        RegCloseKey(key);
    }
    // The operating system the platform reports ("nt" or "9x").
    static void SetOs(const char* platform, const char* major = nullptr)
    {
        const std::string file = plat::GetPlatformRoot() + "/version.ini";
        WritePrivateProfileString("version", "platform", platform, file.c_str());
        WritePrivateProfileString("version", "major", major, file.c_str());
        WritePrivateProfileString("version", "minor", major ? "0" : nullptr, file.c_str());
    }
    // Loaded and registered once (no saved connections), the clock in its
    // external mode: Tick drives it.
    void Register(UINT uFlags = VMI_NOCONNECTIONS)
    {
        ASSERT_EQ(vmiMidiLoadGolvin(0), 1);
        ASSERT_EQ(vmiMidiHelloGolvin(uFlags, nullptr, VMI_VERSION), 1);
        ASSERT_NE(Clock(), nullptr);
        Clock()->SetMode(2);
        TimeOut(1); // takes the time
    }
    static ClkMaster* Clock() { return pexa::App().GetClock(); }
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; i++) {
            plat::test::AdvanceTestClock(5);
            TimeOut(1);
        }
        window.Pump();
    }
    // A play object on port 0 with the packets given (grow bytes: each
    // packet's index), rewound, at 500000/96, not started.
    void* Play(std::initializer_list<tagMIDI_DATAPACK> packets, UINT uGrow = 0, UINT uFlags = 0)
    {
        void* obj = nullptr;
        vmiMidiMakeObj(&obj, 'P', window.Handle(), uGrow, uFlags, nullptr);
        EXPECT_NE(obj, nullptr);
        DWORD n = 0;
        for (tagMIDI_DATAPACK p : packets) {
            std::vector<BYTE> grow(uGrow, BYTE(n++));
            vmiMidiSetPlayData(obj, &p, grow.data(), 1);
        }
        vmiMidiRew(obj);
        vmiMidiSetTempo(obj, 500000, 96);
        return obj;
    }
    static std::string Utf8(const char* cp932) { return plat::Cp932ToUtf8(cp932); }
    static std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const auto& b : plat::test::MessageBoxes())
            texts.push_back(plat::Cp932ToUtf8(b.text));
        return texts;
    }

    NoticeWindow window;
    static inline int s_folders = 0;
};

} // namespace pexatest
