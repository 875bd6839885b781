// Writes the seeds of the RIFF reader's fuzz target into a folder: wave
// files in the layouts the reader takes, and a few that it refuses.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "../tests/wavebytes.h"

using namespace wavetest;

namespace {

// Samples are interleaved by frame, and the channel number shifts the phase so that the channels
// differ. 30 stereo frames give 60 samples, or 120 bytes.
Bytes Tone16(int frames, int channels)
{
    std::vector<int> v;
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++)
            v.push_back(int(20000 * std::sin(i * 0.3 + c)));
    return Samples16(v);
}

// 8-bit wave samples are unsigned with silence at 128, so the values run from 28 to 228 and fit a
// byte.
Bytes Tone8(int frames, int channels)
{
    Bytes b;
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++)
            b.push_back(BYTE(128 + 100 * std::sin(i * 0.3 + c)));
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wave_seeds FOLDER\n");
        return 2;
    }
    const Fmt mono16{}, stereo16{.channels = 2}, mono8{.bits = 8}, stereo8{.channels = 2, .bits = 8};
    // The inner size of 5 counts "tone" and its terminator. The last 0 is the pad byte, which
    // makes the body 18 bytes.
    const Bytes list = Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 5, 0, 0, 0, 't', 'o', 'n', 'e', 0, 0});
    // The odd seed has 41 data bytes and so gets a pad byte. The truncated one claims 400 bytes
    // but holds 16.
    const struct {
        const char* name;
        Bytes file;
    } seeds[] = {
        {"mono16.wav", Canonical(mono16, Tone16(40, 1))},
        {"stereo16.wav", Canonical(stereo16, Tone16(30, 2))},
        {"mono8-odd.wav", Riff({Chunk("fmt ", FmtBody(mono8)), Chunk("data", Tone8(41, 1))})},
        {"stereo8.wav", Canonical(stereo8, Tone8(30, 2))},
        {"fact.wav", Riff({Chunk("fmt ", FmtBody(mono16, {0, 0})), Chunk("fact", {40, 0, 0, 0}),
                           Chunk("data", Tone16(40, 1))})},
        {"list.wav", Riff({list, Chunk("fmt ", FmtBody(stereo16)), list, Chunk("data", Tone16(20, 2)), list})},
        {"data-first.wav", Riff({Chunk("data", Tone8(25, 2)), Chunk("fmt ", FmtBody(stereo8))})},
        {"extensible.wav", Riff({Chunk("fmt ", FmtBody({.tag = 0xFFFE}, Bytes(24, 0))), Chunk("data", Tone16(8, 1))})},
        {"truncated.wav", Riff({Chunk("fmt ", FmtBody(mono16)), Chunk("data", Tone16(8, 1), true, 400)})},
    };
    for (const auto& seed : seeds) {
        // The folder has to exist, as a stream does not create it. A failed open also shows in the
        // test after the write.
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.file.data()), std::streamsize(seed.file.size()));
        if (!out) {
            std::fprintf(stderr, "wave_seeds: cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
