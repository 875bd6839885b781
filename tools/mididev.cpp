// mididev: the MIDI devices of this machine, back-end by back-end.
//
//   mididev list                        every back-end with its devices and capabilities
//   mididev scale [DEVICE] [options]    plays a C major scale on an output device
//       DEVICE           a device number (default 0) or "mapper"
//       --backend NAME   use only this back-end (as PLATFORM_MIDI_BACKENDS would)
//       --wav FILE       synth back-end: render into FILE instead of the audio output
//       --note MS        length of each note (default 250)
//   mididev play [PORT] [options]       plays a packet sequence through a play object
//                                       of the MIDI manager, its clock and its ports,
//                                       all through the manager's exported functions
//   mididev play-object [PORT] [options]  the same, printing each packet read back
//                                       on the progress ('P') notices
//       PORT             an output port number of the manager (default 0)
//       --packets FILE   one packet a line: DELTA STATUS DATA1 DATA2 (the delta in
//                        ticks, decimal; the bytes in hex; "#" starts a comment);
//                        default an eighth-note C major scale
//       --tempo US       microseconds per quarter note (default 500000), 96 ticks each
//       --rel N          relative tempo (default 60; 124 twice as slow, 28 twice as fast)
//       --log FILE       capture back-end: append every message to FILE
//       --backend, --wav as for scale
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "midimgr/vmi.h"
#include "plat/encoding.h"
#include "plat/mmsystem.h"
#include "plat/time.h"
#include "plat/window.h"

namespace {

const char* Technology(WORD t)
{
    switch (t) {
    case MOD_MIDIPORT: return "port";
    case MOD_SYNTH: return "synthesizer";
    case MOD_SQSYNTH: return "square-wave synthesizer";
    case MOD_FMSYNTH: return "FM synthesizer";
    case MOD_MAPPER: return "mapper";
    case MOD_WAVETABLE: return "wavetable";
    case MOD_SWSYNTH: return "software synthesizer";
    default: return "?";
    }
}

std::string Utf8(const char* cp932) { return plat::Cp932ToUtf8(cp932); }

int Usage()
{
    std::fprintf(stderr, "usage: mididev list\n"
                         "       mididev scale [DEVICE|mapper] [--backend NAME] [--wav FILE] [--note MS]\n"
                         "       mididev play|play-object [PORT] [--packets FILE] [--tempo US] [--rel N]"
                         " [--log FILE] [--backend NAME] [--wav FILE]\n");
    return 2;
}

// The device table reports an unknown back-end name on stderr itself.
bool CheckBackends() { return plat::MidiBackendsValid(); }

int List()
{
    bool ok = CheckBackends();
    for (const auto& b : plat::MidiBackends()) {
        std::printf("%s: %s%s\n", b.name.c_str(), b.description.c_str(), b.active ? "" : " (not in the device list)");
        if (!b.status.empty())
            std::printf("  %s\n", b.status.c_str());
        for (size_t i = 0; i < b.outputCaps.size(); i++) {
            const MIDIOUTCAPS& c = b.outputCaps[i];
            std::string num = b.active ? "out " + std::to_string(b.outputs[i]) : "out -";
            std::printf("  %-7s %-32s %s, %u voices, %u notes, channels %04X, MID/%u PID/%u ver %u.%u\n",
                        num.c_str(), Utf8(c.szPname).c_str(), Technology(c.wTechnology), c.wVoices, c.wNotes,
                        c.wChannelMask, c.wMid, c.wPid, c.vDriverVersion >> 8, c.vDriverVersion & 0xFF);
        }
        for (size_t i = 0; i < b.inputCaps.size(); i++) {
            const MIDIINCAPS& c = b.inputCaps[i];
            std::string num = b.active ? "in " + std::to_string(b.inputs[i]) : "in -";
            std::printf("  %-7s %-32s MID/%u PID/%u ver %u.%u\n", num.c_str(), Utf8(c.szPname).c_str(), c.wMid, c.wPid,
                        c.vDriverVersion >> 8, c.vDriverVersion & 0xFF);
        }
    }
    MIDIOUTCAPS m{};
    if (midiOutGetNumDevs() > 0 && midiOutGetDevCaps(MIDI_MAPPER, &m, sizeof m) == MMSYSERR_NOERROR)
        std::printf("mapper: %s\n", Utf8(m.szPname).c_str());
    return ok ? 0 : 1;
}

bool Report(const char* what, MMRESULT r)
{
    if (r == MMSYSERR_NOERROR)
        return true;
    char text[MAXERRORLENGTH];
    midiOutGetErrorText(r, text, sizeof text);
    std::fprintf(stderr, "mididev: %s: %s (%u)\n", what, Utf8(text).c_str(), r);
    return false;
}

// The options every playing command takes: --backend, --wav and --log.
bool DeviceOption(const std::string& a, int& i, int argc, char** argv, const char*& wav)
{
    if (i + 1 >= argc)
        return false;
    if (a == "--backend")
        plat::SetMidiSetting("devices", "backends", argv[++i]);
    else if (a == "--wav")
        wav = argv[++i];
    else if (a == "--log")
        plat::SetMidiSetting("capture", "log", argv[++i]);
    else
        return false;
    return true;
}

// The synth renders into wav when one is given; FALSE for a back-end name
// that does not exist.
bool UseDevices(const char* wav)
{
    if (wav) {
        plat::SetMidiSetting("synth", "audio", "file");
        plat::SetMidiSetting("synth", "wav", wav);
    }
    return CheckBackends();
}

int Scale(int argc, char** argv)
{
    UINT device = 0;
    DWORD noteMs = 250;
    const char* wav = nullptr;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (DeviceOption(a, i, argc, argv, wav)) {
        } else if (a == "--note" && i + 1 < argc) {
            noteMs = DWORD(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "mapper") {
            device = MIDI_MAPPER;
        } else if (!a.empty() && a[0] >= '0' && a[0] <= '9') {
            device = UINT(std::strtoul(a.c_str(), nullptr, 10));
        } else {
            return Usage();
        }
    }
    if (!UseDevices(wav))
        return 1;
    MIDIOUTCAPS caps{};
    if (!Report("capabilities", midiOutGetDevCaps(device, &caps, sizeof caps)))
        return 1;
    HMIDIOUT h{};
    if (!Report("open", midiOutOpen(&h, device, 0, 0, CALLBACK_NULL)))
        return 1;
    std::printf("playing on %s\n", Utf8(caps.szPname).c_str());
    bool ok = Report("program", midiOutShortMsg(h, 0x00C0));
    for (BYTE key : {60, 62, 64, 65, 67, 69, 71, 72}) {
        ok = Report("note on", midiOutShortMsg(h, 0x90 | DWORD(key) << 8 | 100u << 16)) && ok;
        Sleep(noteMs);
        ok = Report("note off", midiOutShortMsg(h, 0x80 | DWORD(key) << 8 | 64u << 16)) && ok;
    }
    ok = Report("close", midiOutClose(h)) && ok;
    if (wav && caps.wTechnology == MOD_SWSYNTH)
        std::printf("rendered into %s\n", wav);
    return ok ? 0 : 1;
}

// One short packet (head and event) as hosts build them.
struct Packet {
    DWORD head;
    DWORD event;
};

std::vector<Packet> EighthNoteScale()
{
    std::vector<Packet> packets;
    for (DWORD key : {60, 62, 64, 65, 67, 69, 71, 72}) {
        packets.push_back({0, 0x90 | key << 8 | 100u << 16});
        packets.push_back({48, 0x80 | key << 8});
    }
    return packets;
}

// FALSE with a message for a line that is no packet.
bool ReadPackets(const char* path, std::vector<Packet>& packets)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "mididev: cannot read %s\n", path);
        return false;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        unsigned long delta = 0;
        unsigned bytes[3] = {0, 0, 0};
        if (!(fields >> delta))
            continue; // blank
        if (!(fields >> std::hex >> bytes[0]) || delta > MDP_DELTA || bytes[0] > 0xFF) {
            std::fprintf(stderr, "mididev: %s:%d: expected DELTA STATUS [DATA1 [DATA2]]\n", path, n);
            return false;
        }
        fields >> bytes[1] >> bytes[2];
        if (bytes[1] > 0xFF || bytes[2] > 0xFF) {
            std::fprintf(stderr, "mididev: %s:%d: a byte is above FF\n", path, n);
            return false;
        }
        packets.push_back({DWORD(delta), bytes[0] | bytes[1] << 8 | bytes[2] << 16});
    }
    return true;
}

// The host side of a play object: a window on this (the UI) thread that
// takes the clock's notices and reads the packets played back, as the play
// view does. Everything goes through the manager's exported functions.
struct Host {
    void* obj = nullptr;
    DWORD start = 0;
    bool print = false;
    DWORD notices = 0;
    DWORD read = 0;
};
Host g_host;

// Reads every packet output since the last notice.
void ReadPlayed()
{
    UINT kind = 0;
    tagMIDI_DATAPACK* packet = nullptr;
    DWORD count = 0;
    while (_vmiMidiGetAfterData(g_host.obj, &kind, &packet, nullptr, nullptr, &count, 1) != 0) {
        g_host.read++;
        DWORD delta = 0, event = 0;
        _vmiMidiGetPacketData(g_host.obj, packet, nullptr, &delta, &event, nullptr, nullptr, nullptr, nullptr);
        if (g_host.print)
            std::printf("%6u ms  'P'  #%-4u delta %-5u %02X %02X %02X%s\n", unsigned(timeGetTime() - g_host.start),
                        unsigned(g_host.read), unsigned(delta), unsigned(event & 0xFF), unsigned((event >> 8) & 0xFF),
                        unsigned((event >> 16) & 0xFF), kind == 0x8021 ? "  (end)" : "");
    }
}

LRESULT CALLBACK HostProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_VMI_OBJNOTIFY && wParam == 'P' && lParam == LPARAM(g_host.obj)) {
        g_host.notices++;
        ReadPlayed();
        if (vmiMidiGetStatus(g_host.obj) & GOS_ENDED)
            PostQuitMessage(0);
        return 0;
    }
    if (uMsg == WM_TIMER && g_host.obj && (vmiMidiGetStatus(g_host.obj) & (GOS_ENDED | GOS_STOPPED))) {
        ReadPlayed(); // ended without a last notice (the gate was shut)
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

const char* ManagerError(int nCode)
{
    switch (nCode) {
    case GPE_FAULT: return "the port is in a wrong state";
    case GPE_SHARED: return "the port is used elsewhere too";
    case GPE_CLOSED: return "the port is not connected";
    case GPE_BADPORT: return "no such port";
    default: return nullptr;
    }
}

void ReportPortError(int nPort, int nCode)
{
    char text[MAXERRORLENGTH] = "";
    const char* why = ManagerError(nCode);
    if (why == nullptr && nCode > 0 && midiOutGetErrorText(MMRESULT(nCode), text, sizeof text) == MMSYSERR_NOERROR)
        why = text;
    std::fprintf(stderr, "mididev: port %d: %s (%d)\n", nPort, why ? Utf8(why).c_str() : "error", nCode);
}

// play: the packets through a play object of the manager, its clock and its
// ports; play-object prints each packet read back as the UI thread takes it.
int Play(int argc, char** argv, bool printNotices)
{
    int port = 0;
    DWORD tempo = 500000;
    int rel = 60;
    const char* wav = nullptr;
    const char* file = nullptr;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (DeviceOption(a, i, argc, argv, wav)) {
        } else if (a == "--packets" && i + 1 < argc) {
            file = argv[++i];
        } else if (a == "--tempo" && i + 1 < argc) {
            tempo = DWORD(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--rel" && i + 1 < argc) {
            rel = std::clamp(int(std::strtol(argv[++i], nullptr, 10)), 0, 255);
        } else if (!a.empty() && a[0] >= '0' && a[0] <= '9') {
            port = int(std::strtol(a.c_str(), nullptr, 10));
        } else {
            return Usage();
        }
    }
    if (!UseDevices(wav))
        return 1;
    std::vector<Packet> packets = EighthNoteScale();
    if (file && (packets.clear(), !ReadPackets(file, packets)))
        return 1;

    vmiMidiLoadGolvin(0);
    if (vmiMidiHelloGolvin(VMI_NOCONNECTIONS, nullptr, VMI_VERSION) < 1) {
        std::fprintf(stderr, "mididev: the MIDI manager refused the registration\n");
        return 1;
    }
    char name[MAXPNAMELEN];
    if (vmiMidiGetOutdevInfo(UINT(port), name, sizeof name) < 0) {
        std::fprintf(stderr, "mididev: no output port %d (%d ports)\n", port, vmiMidiGetOutdevNum());
        vmiMidiByeGolvin(nullptr);
        return 1;
    }
    if (int r = vmiMidiOutdevConnect(UINT(port)); r != 0) {
        ReportPortError(port, r);
        vmiMidiByeGolvin(nullptr);
        return 1;
    }
    std::printf("playing on port %d, %s\n", port, Utf8(name).c_str());

    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "MididevHost";
    RegisterClass(&wc);
    HWND hWnd = CreateWindowEx(0, "MididevHost", "mididev", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
    int result = 0;
    void* obj = nullptr;
    vmiMidiMakeObj(&obj, 'P', hWnd, 0, 0, nullptr);
    for (const Packet& p : packets) {
        tagMIDI_DATAPACK pk{};
        const DWORD head = p.head & MDP_DELTA;
        std::memcpy(&pk, &head, 4);
        pk.Data_Event = p.event | DWORD(port & 0xFF) << 24;
        if (vmiMidiSetPlayData(obj, &pk, nullptr, 1) < 0)
            result = 1;
    }
    tagMIDI_DATAPACK end{};
    end.Data_Event = 0xFF002FFF;
    vmiMidiSetPlayData(obj, &end, nullptr, 1);
    g_host = Host{obj, timeGetTime(), printNotices, 0, 0};
    vmiMidiRew(obj);
    vmiMidiSetTempo(obj, tempo, 96);
    vmiMidiSetRelTempo(obj, BYTE(rel));
    vmiMidiStart(obj); // the clock ticks every 5 ms from its multimedia timer
    SetTimer(hWnd, 1, 100, nullptr);
    MSG msg;
    while (result == 0 && GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    KillTimer(hWnd, 1);
    std::printf("%u ms, %u progress notices, %u packets read back\n", unsigned(timeGetTime() - g_host.start),
                unsigned(g_host.notices), unsigned(g_host.read));
    vmiMidiDelObj(obj);
    g_host = Host{};
    DestroyWindow(hWnd);
    vmiMidiOutdevDisconnect(UINT(port));
    vmiMidiByeGolvin(nullptr);
    if (wav)
        std::printf("rendered into %s\n", wav);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string cmd = argv[1];
    if (cmd == "list")
        return List();
    if (cmd == "scale")
        return Scale(argc - 2, argv + 2);
    if (cmd == "play")
        return Play(argc - 2, argv + 2, false);
    if (cmd == "play-object")
        return Play(argc - 2, argv + 2, true);
    return Usage();
}
