// A host program outside the MIDI manager: it links libPexa32.so and sees
// only the exported interface (and the platform, as any host does).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "midimgr/vmi.h"
#include "plat/mmsystem.h"
#include "plat/module.h"
#include "plat/time.h"
#include "plat/window.h"

namespace {

struct Played {
    DWORD timeMs;
    BYTE status, key;
    BYTE location; // the packet's caller bytes: its place in the score
    UINT kind;
};

// The play view's part: on each progress notice, every packet played since
// the last one, with its caller bytes.
struct Host {
    void* obj = nullptr;
    std::vector<Played> played;
    int notices = 0;
};
Host* g_host = nullptr;

LRESULT CALLBACK HostProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg != WM_VMI_OBJNOTIFY || g_host == nullptr)
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    EXPECT_EQ(wParam, WPARAM('P'));
    EXPECT_EQ(lParam, LPARAM(g_host->obj));
    g_host->notices++;
    UINT kind = 0, grow = 0;
    tagMIDI_DATAPACK* packet = nullptr;
    void* location = nullptr;
    DWORD count = 0;
    while (_vmiMidiGetAfterData(g_host->obj, &kind, &packet, &grow, &location, &count, 1) == 'P') {
        BYTE status = 0, key = 0, copy[4] = {};
        EXPECT_EQ(_vmiMidiGetPacketData(g_host->obj, packet, nullptr, nullptr, nullptr, &status, &key, nullptr, nullptr),
                  1);
        EXPECT_EQ(grow, 4u);
        EXPECT_EQ(vmiMidiGetMeMem(copy, location, int(grow)), 1);
        g_host->played.push_back({timeGetTime(), status, key, copy[0], kind});
    }
    return 0;
}

TEST(Exports, AHostPlaysAndReadsBackThroughTheInterfaceOnly)
{
    plat::SetMidiSetting("devices", "backends", "capture");
    plat::test::UseTestClock(true, 1000);
    EXPECT_EQ(vmiMidiGetOutdevNum(), VMI_NOTLOADED);
    ASSERT_EQ(vmiMidiLoadGolvin(0), 1);
    ASSERT_EQ(vmiMidiHelloGolvin(VMI_NOCONNECTIONS, nullptr, VMI_VERSION), 1);
    ASSERT_EQ(vmiMidiGetOutdevNum(), 2); // one capture output and the mapper
    ASSERT_EQ(vmiMidiOutdevConnect(0), 0);

    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "PexaExportHost";
    RegisterClass(&wc);
    HWND hWnd = CreateWindowEx(0, "PexaExportHost", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Host host;
    g_host = &host;
    vmiMidiMakeObj(&host.obj, 'P', hWnd, 4, 1, nullptr);
    ASSERT_TRUE(vmiMidiIsPlayObj(host.obj));

    // Three eighth notes and the end, each with its location.
    BYTE location = 0;
    for (BYTE key : {60, 62, 64}) {
        for (DWORD head : {0u, 48u}) {
            tagMIDI_DATAPACK p{};
            std::memcpy(&p, &head, 4);
            p.Data_Event = DWORD(head ? 0x80 : 0x90) | DWORD(key) << 8 | (head ? 0u : 100u << 16);
            const BYTE grow[4] = {location++, 0, 0, 0};
            DWORD first = 9, last = 9;
            EXPECT_EQ(vmiMidiSetPlayData(host.obj, &p, &first, &last, grow, 1), 0);
            EXPECT_EQ(first, DWORD(location - 1));
        }
    }
    tagMIDI_DATAPACK end{};
    end.Data_Event = 0xFF002FFF;
    const BYTE grow[4] = {location, 0, 0, 0};
    EXPECT_EQ(vmiMidiSetPlayData(host.obj, &end, grow, 1), 0x8021);
    EXPECT_EQ(vmiMidiGetPacketNum(host.obj), 7u);
    EXPECT_EQ(vmiMidiGetDeltatimeSum(host.obj), 144u);

    vmiMidiRew(host.obj);
    vmiMidiSetTempo(host.obj, 500000, 96);
    vmiMidiStart(host.obj);
    const DWORD start = timeGetTime();
    // The clock's multimedia timer runs on the test clock.
    for (int ms = 0; ms < 1000 && !(vmiMidiGetStatus(host.obj) & GOS_ENDED); ms += 5) {
        plat::test::AdvanceClockWithTimers(5);
        plat::test::PumpMessages();
    }
    plat::test::PumpMessages();
    EXPECT_EQ(vmiMidiGetStatus(host.obj) & GOS_ENDED, GOS_ENDED);
    EXPECT_EQ(vmiMidiGetStartPos(host.obj), 7u);

    // Every packet once, in order, at its time: an eighth note is 250 ms
    // (245 after the first tick: the clock counts in 5 ms periods).
    ASSERT_EQ(host.played.size(), 7u);
    const DWORD at[] = {5, 250, 250, 500, 500, 750, 750};
    for (size_t i = 0; i < host.played.size(); i++) {
        EXPECT_EQ(host.played[i].location, BYTE(i)) << i;
        EXPECT_NEAR(double(host.played[i].timeMs - start), double(at[i]), 5.0) << i;
    }
    EXPECT_EQ(host.played[0].status, 0x90);
    EXPECT_EQ(host.played[0].key, 60);
    EXPECT_EQ(host.played[5].status, 0x80);
    EXPECT_EQ(host.played[5].key, 64);
    EXPECT_EQ(host.played[6].kind, 0x8021u);
    std::vector<DWORD> sent;
    for (const auto& e : plat::test::CaptureEvents(0))
        if (e.kind == plat::test::CaptureEvent::shortMsg)
            sent.push_back(e.msg);
    EXPECT_EQ(sent, (std::vector<DWORD>{0x643C90, 0x3C80, 0x643E90, 0x3E80, 0x644090, 0x4080}));

    vmiMidiStop(host.obj);
    vmiMidiDelObj(host.obj);
    EXPECT_FALSE(vmiMidiIsObj(host.obj));
    g_host = nullptr;
    DestroyWindow(hWnd);
    EXPECT_EQ(vmiMidiByeGolvin(nullptr), 0);
    EXPECT_EQ(vmiMidiGetOutdevNum(), VMI_NOTLOADED);
}

TEST(Exports, TheLibraryExportsItsInterfaceAndNothingElse)
{
    HMODULE self = nullptr;
    ASSERT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  reinterpret_cast<LPCSTR>(static_cast<int (*)(int)>(&vmiMidiLoadGolvin)), &self));
    char path[4096];
    ASSERT_GT(GetModuleFileName(self, path, sizeof path), 0u);
    EXPECT_NE(std::string(path).find("libPexa32.so"), std::string::npos);
    void* dl = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(dl, nullptr);
    // The overloads keep their C++ names.
    for (const char* name : {"_Z17vmiMidiLoadGolvini", "_Z18vmiMidiHelloGolvinjPKci", "_Z18vmiMidiHelloGolvinPKci",
                             "_Z20_vmiMidiGetAfterDataPvPjPP16tagMIDI_DATAPACKS0_PS_S0_j", "_Z7TimeOuts",
                             "_Z14vpiPostMessageP6HWND__jml"})
        EXPECT_NE(dlsym(dl, name), nullptr) << name;
    // The manager's insides stay inside.
    for (const char* name : {"_ZN10CGolvinDLL4LoadEi", "_ZN4pexa3AppEv", "_ZN9ClkMaster4TickEv", "_ZN10CArrayTulv3AddEPKvi"})
        EXPECT_EQ(dlsym(dl, name), nullptr) << name;
    dlclose(dl);
}

} // namespace
