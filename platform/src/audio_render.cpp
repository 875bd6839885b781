/*
 * Prepares FluidSynth settings, picks a SoundFont and an audio driver by probing the machine, and
 * writes rendered sound to a WAV file. The WAV writer puts down a header on opening, appends
 * frames behind it, and rewrites the header in place on Flush and Close. The timeline turns
 * elapsed clock time into the number of frames due by now.
 */
#include "audio_render.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>

#include "midi_backend.h"
#include "plat/time.h"

namespace plat::audio {
namespace {

void QuietLog(int, const char*, void*) {}

// Writes the low byte first whatever the host's byte order: 44100 (0xAC44) in 4 bytes becomes 44
// AC 00 00.
void WriteLe(FILE* f, DWORD v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

} // namespace

bool Exists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Only these three levels are silenced; FluidSynth's errors keep their own log function.
void QuietFluidLog()
{
    fluid_set_log_function(FLUID_WARN, QuietLog, nullptr);
    fluid_set_log_function(FLUID_INFO, QuietLog, nullptr);
    fluid_set_log_function(FLUID_DBG, QuietLog, nullptr);
}

// The caller owns the result and frees it with delete_fluid_settings, after the synthesizer made
// from it.
fluid_settings_t* NewSynthSettings(int rate, double gain, int polyphony)
{
    QuietFluidLog();
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings)
        return nullptr;
    fluid_settings_setnum(settings, "synth.sample-rate", double(rate));
    fluid_settings_setnum(settings, "synth.gain", gain);
    fluid_settings_setint(settings, "synth.polyphony", polyphony);
    return settings;
}

std::string FindGmSoundFont()
{
    std::string set = midi::Setting("synth", "soundfont", "");
    // A configured font that does not exist gives an empty result, with no fall back to the
    // installed ones.
    if (!set.empty())
        return Exists(set) ? set : std::string();
    for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                          "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3"})
        if (Exists(p))
            return p;
    return {};
}

std::string AudioDriver(const char* section)
{
    std::string mode = midi::Setting(section, "audio", "auto");
    if (mode == "file")
        return {};
    if (mode != "auto")
        return mode; // a FluidSynth driver name
    // The sound server is tried before ALSA. A non-empty PULSE_SERVER is enough; whether the
    // server answers is not checked here.
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server)
        return "pulseaudio";
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && Exists(std::string(run) + "/pulse/native"))
        return "pulseaudio";
    if (Exists("/dev/snd"))
        return "alsa";
    return {};
}

bool CWavWriter::Open(const std::string& path, int rate)
{
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        return false;
    m_rate = rate;
    m_frames = 0;
    // Takes up the header's 44 bytes now, so that the samples start behind it.
    WriteHeader();
    return true;
}

void CWavWriter::Write(const int16_t* pFrames, size_t nFrames)
{
    if (!m_file)
        return;
    std::fwrite(pFrames, sizeof(int16_t) * 2, nFrames, m_file);
    m_frames += nFrames;
}

void CWavWriter::Flush()
{
    if (!m_file)
        return;
    WriteHeader();
    std::fflush(m_file);
}

void CWavWriter::Close()
{
    if (!m_file)
        return;
    WriteHeader();
    std::fclose(m_file);
    m_file = nullptr;
}

void CWavWriter::WriteHeader()
{
    // A frame is 4 bytes, two 16-bit samples. The cap leaves room for the 36 header bytes added
    // below, so the RIFF size cannot wrap past 0xFFFFFFFF.
    DWORD data = DWORD(std::min<ULONGLONG>(m_frames * 4, 0xFFFFFFFFull - 36));
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite("RIFF", 1, 4, m_file);
    WriteLe(m_file, 36 + data, 4);
    std::fwrite("WAVEfmt ", 1, 8, m_file);
    WriteLe(m_file, 16, 4);
    WriteLe(m_file, 1, 2); // PCM
    WriteLe(m_file, 2, 2); // stereo
    WriteLe(m_file, DWORD(m_rate), 4);
    WriteLe(m_file, DWORD(m_rate) * 4, 4);
    WriteLe(m_file, 4, 2);
    WriteLe(m_file, 16, 2);
    std::fwrite("data", 1, 4, m_file);
    WriteLe(m_file, data, 4);
    // Back to the end, so that the next Write appends instead of overwriting samples.
    std::fseek(m_file, 0, SEEK_END);
}

void CClockTimeline::Start(int rate)
{
    m_rate = rate;
    m_startUs = ClockMicros();
}

ULONGLONG CClockTimeline::FramesNow() const
{
    // Counting from the start each time keeps rounding from adding up, and multiplying first keeps
    // the fraction: 1500 microseconds at 44100 give 66 frames.
    return (ClockMicros() - m_startUs) * ULONGLONG(m_rate) / 1000000;
}

int16_t ToS16(float f)
{
    long s = std::lround(f * 32768.0f);
    // 1.0 scales to 32768, one more than int16_t holds, and becomes 32767; -1.0 fits exactly as
    // -32768.
    return int16_t(std::clamp<long>(s, -32768, 32767));
}

} // namespace plat::audio
