// The back-end as its caller has it: loaded by name with its functions bound,
// one load per test so that every test starts with the library's state new.
// Sounds render into the test's own WAV file on the test clock.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "midimgr/backends.h"
#include "midimgr/wave/waveimage.h"
#include "plat/dsound.h"
#include "plat/mmsystem.h"
#include "plat/time.h"
#include "plat/window.h"
#include "sound_fixtures.h"
#include "test_support.h"

namespace sdxtest {

inline const char* SondixPath() { return SONDIX_PATH; }

// Binds every function of the list from a loaded library; the names missing.
inline std::string Bind(void* handle, tagSONDIX_BINDING& sdx)
{
    std::string missing;
#define SDXTEST_BIND(name, result, params, args)                                 \
    sdx.name = reinterpret_cast<result(*) params>(dlsym(handle, #name));        \
    if (!sdx.name)                                                               \
        missing += std::string(missing.empty() ? "" : " ") + #name;
    PEXA_SDX_FUNCTIONS(SDXTEST_BIND)
#undef SDXTEST_BIND
    return missing;
}

using plat::test::PcmFormat;

// An image of a sine tone (16-bit) at amplitude amp.
inline HWAVE SineImage(DWORD frames, double hz = 441, double amp = 16000, DWORD rate = 22050)
{
    WAVEFORMATEX f = PcmFormat(1, rate, 16);
    HWAVE h = CreateWaveImage(&f, frames);
    wave::CWaveLock lock(h);
    auto* s = reinterpret_cast<int16_t*>(lock.Samples());
    for (DWORD i = 0; i < frames; i++)
        s[i] = int16_t(std::lround(amp * std::sin(2 * M_PI * hz * i / rate)));
    return h;
}

inline void FreeImage(HWAVE h) { GlobalFree(wave::ToGlobal(h)); }

class SondixTest : public testing::Test {
protected:
    void SetUp() override
    {
        plat::test::UseTestClock(true, 10000);
        plat::SetMidiSetting("directx", "audio", "file");
        m_wav = plat::test::TempPath("directx.wav");
        plat::SetMidiSetting("directx", "wav", m_wav.c_str());
        plat::SetMidiSetting("directx", "capture", "null");
        m_folder = SondixFolder();
        Load(m_folder);
    }

    void TearDown() override
    {
        if (m_sdx.SdxExit)
            m_sdx.SdxExit();
        Unload();
        if (m_hWnd)
            DestroyWindow(m_hWnd);
        for (const char* key : {"audio", "wav", "capture", "capture_file"})
            plat::SetMidiSetting("directx", key, nullptr);
    }

    // The folder the library is loaded from; a test may load a copy from
    // a folder of its own.
    virtual std::string SondixFolder() { return std::filesystem::path(SondixPath()).parent_path().string(); }

    void Load(const std::string& folder)
    {
        m_handle = dlopen((folder + "/libSondix.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        ASSERT_EQ(Bind(m_handle, m_sdx), "");
    }

    void Unload()
    {
        if (m_handle)
            dlclose(m_handle);
        m_handle = nullptr;
        m_sdx = tagSONDIX_BINDING{};
    }

    // Initialised, with DirectSound made for a window.
    void InitWithSound()
    {
        ASSERT_TRUE(m_sdx.SdxInit());
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "SdxTestWindow";
        RegisterClass(&wc); // once per process; later calls find it there
        m_hWnd = CreateWindowEx(0, "SdxTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        ASSERT_TRUE(m_sdx.SdxSetDSInit(m_hWnd));
    }

    // Lets the test clock run, as the timer dialog's thread would see it.
    static void Run(DWORD ms)
    {
        for (DWORD t = 0; t < ms; t += 5) {
            plat::test::AdvanceTestClock(5);
            plat::test::PumpMessages();
        }
    }

    // The rendered output, once everything that plays into it is closed.
    plat::test::WavSamples Rendered()
    {
        m_sdx.SdxExit();
        return plat::test::ReadWav16(m_wav);
    }

    tagSONDIX_BINDING m_sdx;
    void* m_handle = nullptr;
    HWND m_hWnd = nullptr;
    std::string m_wav;
    std::string m_folder;
};

} // namespace sdxtest
