/*
 * Builds small sound files in memory, field by field, and reads rendered 16-bit WAV files back for
 * measuring. The little-endian put helpers fill chunk bodies, the chunk helper frames a body with
 * its id and size, and the list helper joins framed chunks under a type. Both makers work from the
 * inside out: the bodies come first, then the lists, then the RIFF wrapper, because a size can be
 * written only once its content is complete. The WAV reader walks the same framing in the other
 * direction and returns the samples whose loudness a test can then compare.
 */
#include "sound_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "test_support.h"

namespace plat::test {
namespace {

// Writes the low byte first and drops anything above bit 15, so 0x1234 becomes 34 12.
void Put16(std::vector<BYTE>& b, unsigned v)
{
    b.push_back(BYTE(v & 0xFF));
    b.push_back(BYTE((v >> 8) & 0xFF));
}
void Put32(std::vector<BYTE>& b, DWORD v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// The field has a fixed 20 bytes. At most 19 are copied into the zeroed array, so the name stays
// terminated and the rest is zero.
void PutName(std::vector<BYTE>& b, const char* name)
{
    char field[20] = {};
    std::strncpy(field, name, sizeof field - 1);
    b.insert(b.end(), field, field + sizeof field);
}
// The size counts the body alone, without the 8 header bytes or the pad byte. An odd body gets one
// zero so that the next chunk starts at an even offset: 3 bytes of body give 12 bytes in all, with
// 3 as the size.
std::vector<BYTE> Chunk(const char* id, const std::vector<BYTE>& body)
{
    std::vector<BYTE> c(id, id + 4);
    Put32(c, DWORD(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() & 1)
        c.push_back(0);
    return c;
}
// The chunks must already be framed. The four type letters are part of the body, so a list around
// one 12-byte chunk states a size of 16.
std::vector<BYTE> List(const char* type, const std::vector<std::vector<BYTE>>& chunks)
{
    std::vector<BYTE> body(type, type + 4);
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    return Chunk("LIST", body);
}

// Each byte is widened to DWORD before its shift; as a plain int, a top byte of 0x80 or more would
// be shifted into the sign bit.
DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

} // namespace

WAVEFORMATEX PcmFormat(WORD channels, DWORD rate, WORD bits)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // For stereo at 16 bits this is 2 * 16 / 8 = 4 bytes a frame. The byte rate on the next line
    // is computed from it (176400 at 44100 Hz), so this must be set first.
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

std::vector<BYTE> MakeSoundFont(const std::vector<std::pair<int, int>>& presets)
{
    // Ten cycles of 100 samples at 44100 Hz, looped; then the 46 zero
    // samples the format asks for after every sample.
    constexpr int kLength = 1000;
    std::vector<BYTE> smpl;
    for (int i = 0; i < kLength; i++)
        Put16(smpl, unsigned(int16_t(std::lround(20000 * std::sin(2 * M_PI * i / 100.0)))) & 0xFFFF);
    for (int i = 0; i < 46; i++)
        Put16(smpl, 0);

    std::vector<BYTE> ifil, isng, inam;
    Put16(ifil, 2);
    Put16(ifil, 1);
    const char* engine = "EMU8000";
    // Seven letters and the terminator make 8 bytes, already an even length. The name below takes
    // 9 with its terminator and so gets one more zero.
    isng.assign(engine, engine + 8);
    const char* name = "Test set";
    inam.assign(name, name + 9);
    inam.push_back(0);

    // Every preset has one zone whose one generator names instrument 0.
    std::vector<BYTE> phdr, pbag, pmod(10, 0), pgen;
    // Zone i and generator i belong to preset i, so the loop index serves as the start index in
    // both tables. The record takes the program before the bank, the reverse of the pair's order.
    for (size_t i = 0; i < presets.size(); i++) {
        PutName(phdr, ("Preset " + std::to_string(i)).c_str());
        Put16(phdr, unsigned(presets[i].second));
        Put16(phdr, unsigned(presets[i].first));
        Put16(phdr, unsigned(i));
        Put32(phdr, 0);
        Put32(phdr, 0);
        Put32(phdr, 0);
        Put16(pbag, unsigned(i));
        Put16(pbag, 0);
        Put16(pgen, 41); // instrument
        Put16(pgen, 0);
    }
    // The closing record holds the first zone index past the last preset. A preset's zones run
    // from its own index up to that of the next record, so the last real preset needs this one to
    // end its range.
    PutName(phdr, "EOP");
    for (int i = 0; i < 3; i++)
        Put16(phdr, i == 2 ? unsigned(presets.size()) : 0);
    for (int i = 0; i < 3; i++)
        Put32(phdr, 0);
    // The closing zone ends the last preset's generators in the same way, and the zero generator
    // closes that table.
    Put16(pbag, unsigned(presets.size()));
    Put16(pbag, 0);
    Put32(pgen, 0);

    std::vector<BYTE> inst, ibag, imod(10, 0), igen;
    PutName(inst, "Sine");
    Put16(inst, 0);
    PutName(inst, "EOI");
    Put16(inst, 1);
    Put16(ibag, 0);
    Put16(ibag, 0);
    // The closing zone starts at generator 2, which gives the only real zone generators 0 and 1:
    // the loop mode and the sample.
    Put16(ibag, 2);
    Put16(ibag, 0);
    Put16(igen, 54); // sample modes: loop
    Put16(igen, 1);
    Put16(igen, 53); // sample 0, last
    Put16(igen, 0);
    Put32(igen, 0);

    std::vector<BYTE> shdr;
    PutName(shdr, "Sine");
    // Start, end, loop start and loop end are counted in samples. The loop spans exactly ten
    // cycles, so the wave continues in phase when it wraps.
    Put32(shdr, 0);
    Put32(shdr, kLength);
    Put32(shdr, 0);
    Put32(shdr, kLength);
    Put32(shdr, 44100);
    shdr.push_back(69); // 441 Hz is near A4
    shdr.push_back(0);
    Put16(shdr, 0);
    Put16(shdr, 1); // mono
    PutName(shdr, "EOS");
    // With the 20-byte name this makes 46 bytes, the same length as the record of the real sample.
    shdr.resize(shdr.size() + 26, 0);

    std::vector<BYTE> body{'s', 'f', 'b', 'k'};
    for (const auto& part : {List("INFO", {Chunk("ifil", ifil), Chunk("isng", isng), Chunk("INAM", inam)}),
                             List("sdta", {Chunk("smpl", smpl)}),
                             List("pdta", {Chunk("phdr", phdr), Chunk("pbag", pbag), Chunk("pmod", pmod),
                                           Chunk("pgen", pgen), Chunk("inst", inst), Chunk("ibag", ibag),
                                           Chunk("imod", imod), Chunk("igen", igen), Chunk("shdr", shdr)})})
        body.insert(body.end(), part.begin(), part.end());
    return Chunk("RIFF", body);
}

std::vector<BYTE> MakeDlsCollection(const std::vector<DWORD>& patches)
{
    constexpr DWORD kLength = 1000;
    std::vector<BYTE> fmt, data;
    for (unsigned v : {1u, 1u})
        Put16(fmt, v); // PCM, mono
    Put32(fmt, 44100);
    Put32(fmt, 88200);
    Put16(fmt, 2);
    Put16(fmt, 16);
    for (DWORD i = 0; i < kLength; i++)
        Put16(data, unsigned(int16_t(std::lround(20000 * std::sin(2 * M_PI * i / 100.0)))) & 0xFFFF);

    std::vector<std::vector<BYTE>> instruments;
    for (DWORD patch : patches) {
        std::vector<BYTE> insh, rgnh, wsmp, wlnk;
        Put32(insh, 1); // one region
        // The bank LSB moves to bits 0..6 and the MSB to bits 8..14, while the drum bit stays at
        // 31. Patch 0x00010205 gives bank 0x0102 here and program 5 on the next line.
        Put32(insh, (patch & 0x80000000u) | ((patch >> 16) & 0x7F) << 8 | ((patch >> 8) & 0x7F));
        Put32(insh, patch & 0x7F);
        for (unsigned v : {0u, 127u, 0u, 127u, 0u, 0u}) // every key and velocity
            Put16(rgnh, v);
        // The header's own length: 4 + 2 + 2 + 4 + 4 + 4 bytes. The loop record that follows
        // states its length of 16 likewise.
        Put32(wsmp, 20);
        Put16(wsmp, 69); // unity note
        Put16(wsmp, 0);
        Put32(wsmp, 0);
        Put32(wsmp, 0);
        Put32(wsmp, 1); // one loop over the whole sample
        for (DWORD v : {16u, 0u, 0u, kLength})
            Put32(wsmp, v);
        Put16(wlnk, 0);
        Put16(wlnk, 0);
        Put32(wlnk, 1); // the left (mono) channel
        Put32(wlnk, 0); // wave 0 of the pool
        std::vector<BYTE> rgn = List("rgn ", {Chunk("rgnh", rgnh), Chunk("wsmp", wsmp), Chunk("wlnk", wlnk)});
        instruments.push_back(List("ins ", {Chunk("insh", insh), List("lrgn", {rgn})}));
    }
    std::vector<BYTE> colh, ptbl;
    Put32(colh, DWORD(patches.size()));
    // The table has an 8-byte header, one entry, and then that entry's offset. The regions' wave
    // index 0 selects this entry, which leads to the first wave of the pool.
    Put32(ptbl, 8);
    Put32(ptbl, 1);
    Put32(ptbl, 0); // the wave's offset in the pool
    std::vector<BYTE> body{'D', 'L', 'S', ' '};
    for (const auto& part : {Chunk("colh", colh), List("lins", instruments), Chunk("ptbl", ptbl),
                             List("wvpl", {List("wave", {Chunk("fmt ", fmt), Chunk("data", data)})})})
        body.insert(body.end(), part.begin(), part.end());
    return Chunk("RIFF", body);
}

double WavSamples::Rms(size_t first, size_t last) const
{
    // A range that reaches past the end is cut to the frames present. One that is empty or starts
    // past the end gives 0, which also keeps the division below from a zero count.
    last = std::min(last, Frames());
    if (first >= last)
        return 0;
    double sum = 0;
    for (size_t i = first * size_t(channels); i < last * size_t(channels); i++)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double((last - first) * size_t(channels)));
}

WavSamples ReadWav16(const std::string& path)
{
    WavSamples out;
    // A file that cannot be opened throws here, whereas one of another format gives an empty
    // result.
    std::vector<BYTE> b = ReadFileBytes(path);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return out;
    int channels = 0, rate = 0, bits = 0;
    for (size_t pos = 12; b.size() - pos >= 8;) {
        DWORD size = Le32(&b[pos + 4]);
        if (size > b.size() - pos - 8)
            break;
        const BYTE* body = &b[pos + 8];
        // Other format tags are passed over, which leaves bits at 0 and makes the data branch
        // refuse. For the same reason the format chunk must come before the data.
        if (std::memcmp(&b[pos], "fmt ", 4) == 0 && size >= 16 && (body[0] | body[1] << 8) == 1) {
            channels = body[2] | body[3] << 8;
            rate = int(Le32(body + 4));
            bits = body[14] | body[15] << 8;
        } else if (std::memcmp(&b[pos], "data", 4) == 0 && bits == 16 && channels > 0) {
            out.channels = channels;
            out.rate = rate;
            // An odd last byte is dropped. The copy takes the file's bytes as they are, so it
            // relies on a little-endian host.
            out.samples.resize(size / 2);
            std::memcpy(out.samples.data(), body, out.samples.size() * 2);
            return out;
        }
        pos += 8 + size + (size & 1);
    }
    return out;
}

} // namespace plat::test
