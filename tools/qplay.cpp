// qplay: plays a score through the MIDI manager to an output device.
//
//   qplay [--device N] [--wav OUT.wav] SCORE.qdf
//       --device N   the manager's output port (default 0)
//       --wav FILE   the synth back-end only, rendering into FILE
//
// The score is loaded into the playback document, which builds its play data
// and plays it on the manager's clock until the end. Bad files and devices
// give a one-line reason and exit 1; bad arguments exit 2.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "midimgr/vmi.h"
#include "plat/encoding.h"
#include "plat/mmsystem.h"
#include "plat/msgbox.h"
#include "plat/time.h"
#include "plat/window.h"
#include "playback/qo_playdoc.h"

namespace {

// The document's message boxes become lines on stderr.
struct ToolDoc : CQoPlayDoc {
    int ShowMessageBox(LPCSTR lpszText, UINT, UINT) override
    {
        std::string text = plat::Cp932ToUtf8(lpszText ? lpszText : "");
        for (char& c : text)
            if (c == '\n' || c == '\r')
                c = ' ';
        messages.push_back(text);
        return IDOK;
    }
    // The messages so far on one line, then forgotten.
    std::string TakeMessages()
    {
        std::string all;
        for (const std::string& m : messages)
            all += (all.empty() ? "" : "; ") + m;
        messages.clear();
        return all;
    }
    std::vector<std::string> messages;
};

int Usage()
{
    std::fprintf(stderr, "usage: qplay [--device N] [--wav OUT.wav] SCORE.qdf\n");
    return 2;
}

int Fail(const std::string& why)
{
    std::fprintf(stderr, "qplay: %s\n", why.c_str());
    return 1;
}

// A number of at most nMax, or -1.
int ParseNumber(const char* s, int nMax)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    return end != s && *end == 0 && v >= 0 && v <= nMax ? int(v) : -1;
}

ToolDoc* g_doc = nullptr;

LRESULT CALLBACK HostProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if ((uMsg == WM_VMI_OBJNOTIFY || uMsg == WM_TIMER) && g_doc) {
        const UINT s = g_doc->GetPlayStatus();
        if (s == GOS_ENDED || s == 2 || s == 0)
            PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

// Plays the loaded score on the port until it ends.
int Play(ToolDoc& doc, int nPort, HWND hWnd)
{
    const int nPorts = vmiMidiGetOutdevNum();
    char name[MAXPNAMELEN] = "";
    if (nPort >= nPorts || vmiMidiGetOutdevInfo(UINT(nPort), name, sizeof name) < 0)
        return Fail("no output device " + std::to_string(nPort) + " (" + std::to_string(nPorts) + " devices)");
    if (!doc.ConnectOutDevice(nPort, TRUE))
        return Fail("output device " + std::to_string(nPort) + " (" + plat::Cp932ToUtf8(name) +
                    "): " + doc.TakeMessages());
    doc.SetPostWindow(hWnd);
    doc.SendGMSystemOn(50);
    doc.SendAllPartPrograms();
    for (int t = 0; t < doc.GetPartCount(0, 0); ++t)
        doc.SendPartVolume(t, doc.GetScorePartVolume(t), 2);
    const DWORD dwStart = timeGetTime();
    if (!doc.StartPlay(0, 0) || doc.GetPlayStatus() == 0) {
        const std::string why = doc.TakeMessages();
        return Fail(why.empty() ? "the score has nothing to play" : why);
    }
    std::printf("playing on device %d, %s: %d measures\n", nPort, plat::Cp932ToUtf8(name).c_str(),
                doc.GetBlockCount());
    if (int n = doc.GetScoreErrorCount(); n > 0)
        std::fprintf(stderr, "qplay: %d score findings (played with their fallbacks)\n", n);
    g_doc = &doc;
    SetTimer(hWnd, 1, 100, nullptr);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    KillTimer(hWnd, 1);
    g_doc = nullptr;
    const bool bEnded = doc.GetPlayStatus() == GOS_ENDED;
    doc.StopPlay();
    doc.SendAllNotesOff(0, -1);
    std::printf("%u ms\n", unsigned(timeGetTime() - dwStart));
    return bEnded ? 0 : Fail("playing stopped before the end");
}

} // namespace

int main(int argc, char** argv)
{
    int nPort = 0;
    const char* wav = nullptr;
    const char* score = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--device" && i + 1 < argc) {
            if ((nPort = ParseNumber(argv[++i], 255)) < 0)
                return Usage();
        } else if (a == "--wav" && i + 1 < argc) {
            wav = argv[++i];
        } else if (!a.empty() && a[0] != '-' && !score) {
            score = argv[i];
        } else {
            return Usage();
        }
    }
    if (!score)
        return Usage();
    if (wav) {
        plat::SetMidiSetting("devices", "backends", "synth");
        plat::SetMidiSetting("synth", "audio", "file");
        plat::SetMidiSetting("synth", "wav", wav);
    }
    if (!plat::MidiBackendsValid())
        return 1; // the device table has said why

    vmiMidiLoadGolvin(0);
    if (vmiMidiHelloGolvin(VMI_NOCONNECTIONS, nullptr, VMI_VERSION) < 1)
        return Fail("the MIDI manager refused the registration");
    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "QplayHost";
    RegisterClass(&wc);
    HWND hWnd = CreateWindowEx(0, "QplayHost", "qplay", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
    int result = 0;
    {
        ToolDoc doc;
        if (!doc.OnOpenDocument(score)) {
            const std::string m = doc.TakeMessages();
            result = Fail(std::string(score) + ": " + (m.empty() ? "cannot be read" : m));
        } else {
            result = Play(doc, nPort, hWnd);
        }
    }
    DestroyWindow(hWnd);
    vmiMidiByeGolvin(nullptr);
    if (result == 0 && wav)
        std::printf("rendered into %s\n", wav);
    return result;
}
