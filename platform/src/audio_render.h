// What the software synthesizers of the layer share (not installed): the
// FluidSynth set-up, the General MIDI SoundFont of the machine, the choice of
// an audio driver, and the WAV file that stands in for the audio output when
// there is none: it is rendered on the platform clock's time line, so that a
// score played on the test clock renders the same as in real time.
#pragma once

#include <fluidsynth.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "plat/types.h"

namespace plat::audio {

// TRUE when path names something that exists.
bool Exists(const std::string& path);

// Keeps FluidSynth's warnings and information off the terminal.
void QuietFluidLog();

// Settings for a synthesizer rendering at rate frames per second.
// NULL when memory fails.
fluid_settings_t* NewSynthSettings(int rate, double gain, int polyphony);

// The General MIDI SoundFont: the MIDI setting [synth] soundfont= when set
// (empty when it names nothing), else the first GM font Debian installed.
std::string FindGmSoundFont();

// The FluidSynth audio driver for a section's "audio" setting (auto, file or
// a FluidSynth driver name): auto takes the sound server or ALSA where the
// machine has one. Empty: render into a file.
std::string AudioDriver(const char* section);

// A 16-bit stereo WAV file written as it is rendered; the header is kept
// true by Flush and Close. The data size is capped at what a RIFF size holds.
class CWavWriter {
public:
    ~CWavWriter() { Close(); }
    bool Open(const std::string& path, int rate);
    bool IsOpen() const { return m_file != nullptr; }
    void Write(const int16_t* pFrames, size_t nFrames);
    // Rewrites the header for the frames written so far.
    void Flush();
    void Close();
    ULONGLONG Frames() const { return m_frames; }

private:
    void WriteHeader();

    FILE* m_file = nullptr;
    int m_rate = 44100;
    ULONGLONG m_frames = 0;
};

// Frames on the platform clock's time line since Start, at a fixed rate.
class CClockTimeline {
public:
    void Start(int rate);
    ULONGLONG FramesNow() const;
    int Rate() const { return m_rate; }

private:
    int m_rate = 44100;
    ULONGLONG m_startUs = 0;
};

// Converts float samples (-1..1) to 16-bit with clipping.
int16_t ToS16(float f);

} // namespace plat::audio
