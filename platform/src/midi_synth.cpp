// The synth back-end: one General MIDI software synthesizer (FluidSynth with
// a GM SoundFont). It plays to the machine's audio output where there is one;
// otherwise, or with audio=file, it renders into a WAV file on the platform
// clock's time line: every message is placed at the time it arrived, so a
// score played on the test clock renders the same as in real time.
//
// midi.ini:  [synth]  name=FluidSynth GM  soundfont=FILE  audio=auto|file
//                     wav=FILE (default: synth.wav in the platform root)
//                     rate=44100  gain=0.5
#include <algorithm>
#include <cstdlib>

#include "audio_render.h"
#include "midi_backend.h"
#include "plat/root.h"

namespace plat::midi {
namespace {

class SynthOut : public OutDevice {
public:
    SynthOut(std::string name, std::string soundFont) : m_name(std::move(name)), m_soundFont(std::move(soundFont)) {}
    ~SynthOut() override { Release(); }

    MMRESULT GetCaps(MIDIOUTCAPS& caps) override
    {
        caps = MIDIOUTCAPS{};
        caps.wMid = 0;
        caps.wPid = 0;
        caps.vDriverVersion = MMVERSION((FLUIDSYNTH_VERSION_MAJOR << 8) | FLUIDSYNTH_VERSION_MINOR);
        SetCapsName(caps.szPname, m_name);
        caps.wTechnology = MOD_SWSYNTH;
        caps.wVoices = 256;
        caps.wNotes = 256;
        caps.wChannelMask = 0xFFFF;
        return MMSYSERR_NOERROR;
    }

    MMRESULT Open() override
    {
        Release();
        int rate = std::clamp(SettingInt("synth", "rate", 44100), 8000, 96000);
        m_settings = audio::NewSynthSettings(rate, std::atof(Setting("synth", "gain", "0.5").c_str()), 256);
        if (!m_settings)
            return MMSYSERR_NOMEM;
        m_synth = new_fluid_synth(m_settings);
        if (!m_synth || fluid_synth_sfload(m_synth, m_soundFont.c_str(), 1) == FLUID_FAILED) {
            Release();
            return MMSYSERR_NODRIVER;
        }
        std::string driver = audio::AudioDriver("synth");
        if (!driver.empty()) {
            fluid_settings_setstr(m_settings, "audio.driver", driver.c_str());
            m_driver = new_fluid_audio_driver(m_settings, m_synth);
        }
        if (!m_driver) {
            std::string path = Setting("synth", "wav", "");
            if (path.empty())
                path = GetPlatformRoot() + "/synth.wav";
            if (!m_wav.Open(path, rate)) {
                Release();
                return MMSYSERR_NOTENABLED;
            }
            m_timeline.Start(rate);
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT Close() override
    {
        if (m_wav.IsOpen()) {
            // Let the last notes ring out.
            RenderTo(m_timeline.FramesNow() + ULONGLONG(m_timeline.Rate()) * 3 / 2);
        }
        Release();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Send(DWORD dwMsg) override
    {
        if (!m_synth)
            return MMSYSERR_INVALHANDLE;
        CatchUp();
        BYTE status = BYTE(dwMsg);
        int ch = status & 0x0F;
        int d1 = (dwMsg >> 8) & 0x7F;
        int d2 = (dwMsg >> 16) & 0x7F;
        switch (status & 0xF0) {
        case 0x80: fluid_synth_noteoff(m_synth, ch, d1); break;
        case 0x90: fluid_synth_noteon(m_synth, ch, d1, d2); break; // velocity 0 is a note-off
        case 0xA0: fluid_synth_key_pressure(m_synth, ch, d1, d2); break;
        case 0xB0: fluid_synth_cc(m_synth, ch, d1, d2); break;
        case 0xC0: fluid_synth_program_change(m_synth, ch, d1); break;
        case 0xD0: fluid_synth_channel_pressure(m_synth, ch, d1); break;
        case 0xE0: fluid_synth_pitch_bend(m_synth, ch, d1 | (d2 << 7)); break;
        case 0xF0:
            if (status == 0xFF)
                fluid_synth_system_reset(m_synth);
            break;
        default: break; // running status is not part of a short message
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT SendLong(const BYTE* pData, size_t cb) override
    {
        if (!m_synth)
            return MMSYSERR_INVALHANDLE;
        CatchUp();
        // FluidSynth takes the bytes between F0 and F7.
        if (cb >= 2 && pData[0] == 0xF0) {
            size_t end = 1;
            while (end < cb && pData[end] != 0xF7)
                end++;
            fluid_synth_sysex(m_synth, reinterpret_cast<const char*>(pData + 1), int(end - 1), nullptr, nullptr,
                              nullptr, 0);
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT Reset() override
    {
        if (!m_synth)
            return MMSYSERR_INVALHANDLE;
        CatchUp();
        fluid_synth_all_notes_off(m_synth, -1);
        return MMSYSERR_NOERROR;
    }

private:
    // Renders the file up to the present before a message takes effect.
    void CatchUp()
    {
        if (m_wav.IsOpen())
            RenderTo(m_timeline.FramesNow());
    }

    void RenderTo(ULONGLONG frames)
    {
        int16_t buf[2 * 1024];
        while (m_wav.Frames() < frames) {
            int n = int(std::min<ULONGLONG>(frames - m_wav.Frames(), 1024));
            fluid_synth_write_s16(m_synth, n, buf, 0, 2, buf, 1, 2);
            m_wav.Write(buf, size_t(n));
        }
    }

    void Release()
    {
        if (m_driver)
            delete_fluid_audio_driver(m_driver);
        m_driver = nullptr;
        m_wav.Close();
        if (m_synth)
            delete_fluid_synth(m_synth);
        m_synth = nullptr;
        if (m_settings)
            delete_fluid_settings(m_settings);
        m_settings = nullptr;
    }

    std::string m_name;
    std::string m_soundFont;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    fluid_audio_driver_t* m_driver = nullptr;
    audio::CWavWriter m_wav;
    audio::CClockTimeline m_timeline;
};

class SynthBackend : public Backend {
public:
    void Enumerate(std::vector<std::shared_ptr<OutDevice>>& outs, std::vector<std::shared_ptr<InDevice>>&,
                   std::string& status) override
    {
        std::string sf = audio::FindGmSoundFont();
        if (sf.empty()) {
            status = "no General MIDI SoundFont found (install timgm6mb-soundfont or set [synth] soundfont=)";
            return;
        }
        outs.push_back(std::make_shared<SynthOut>(Setting("synth", "name", "FluidSynth GM"), sf));
    }
};

} // namespace

std::unique_ptr<Backend> MakeSynthBackend() { return std::make_unique<SynthBackend>(); }

} // namespace plat::midi
