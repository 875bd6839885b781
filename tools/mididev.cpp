// mididev: the MIDI devices of this machine, back-end by back-end.
//
//   mididev list                        every back-end with its devices and capabilities
//   mididev scale [DEVICE] [options]    plays a C major scale on an output device
//       DEVICE           a device number (default 0) or "mapper"
//       --backend NAME   use only this back-end (as PLATFORM_MIDI_BACKENDS would)
//       --wav FILE       synth back-end: render into FILE instead of the audio output
//       --note MS        length of each note (default 250)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat/encoding.h"
#include "plat/mmsystem.h"
#include "plat/time.h"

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
                         "       mididev scale [DEVICE|mapper] [--backend NAME] [--wav FILE] [--note MS]\n");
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

int Scale(int argc, char** argv)
{
    UINT device = 0;
    DWORD noteMs = 250;
    const char* wav = nullptr;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--backend" && i + 1 < argc) {
            plat::SetMidiSetting("devices", "backends", argv[++i]);
        } else if (a == "--wav" && i + 1 < argc) {
            wav = argv[++i];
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
    if (wav) {
        plat::SetMidiSetting("synth", "audio", "file");
        plat::SetMidiSetting("synth", "wav", wav);
    }
    if (!CheckBackends())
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
    return Usage();
}
