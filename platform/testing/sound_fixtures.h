// Sound fixtures for tests: a small SoundFont laid out by hand, and the
// samples of a 16-bit WAV file such as the sound output renders.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plat/mmreg.h"

namespace plat::test {

// A PCM format record with its block align and byte rate.
WAVEFORMATEX PcmFormat(WORD channels, DWORD rate, WORD bits);

// A SoundFont 2 file whose presets, one per (bank, program), all play one
// looped 441 Hz sine instrument.
std::vector<BYTE> MakeSoundFont(const std::vector<std::pair<int, int>>& presets);

// A downloadable-sounds (DLS level 1) collection of the same sine, one
// instrument per patch (program in bits 0..6, bank LSB in 8..14, bank MSB in
// 16..22, bit 31 for a drum kit).
std::vector<BYTE> MakeDlsCollection(const std::vector<DWORD>& patches);

// The 16-bit samples of a PCM WAV file (interleaved), with its channel count
// and rate; empty when the file is no 16-bit PCM WAV file.
struct WavSamples {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;
    size_t Frames() const { return channels ? samples.size() / size_t(channels) : 0; }
    // The root mean square of frames [first, last) over every channel.
    double Rms(size_t first, size_t last) const;
    // Of the frames from ms0 to ms1 after the start.
    double RmsMs(int ms0, int ms1) const { return Rms(size_t(ms0) * size_t(rate) / 1000, size_t(ms1) * size_t(rate) / 1000); }
};
WavSamples ReadWav16(const std::string& path);

} // namespace plat::test
