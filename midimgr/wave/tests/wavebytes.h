// Wave files and images laid out byte by byte, for the tests and the fuzz
// seeds. Nothing here uses the code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plat/types.h"

namespace wavetest {

using Bytes = std::vector<BYTE>;

inline void Put16(Bytes& b, unsigned v)
{
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutTag(Bytes& b, const char* tag)
{
    for (int i = 0; i < 4; i++)
        b.push_back(BYTE(tag[i]));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline Bytes Cat(Bytes a, const Bytes& b)
{
    Append(a, b);
    return a;
}

// A chunk: its id, its size (the body's unless given) and its body, with the
// pad byte after an odd body unless told otherwise.
inline Bytes Chunk(const char* id, const Bytes& body, bool pad = true, int64_t size = -1)
{
    Bytes b;
    PutTag(b, id);
    Put32(b, size < 0 ? uint32_t(body.size()) : uint32_t(size));
    Append(b, body);
    if (pad && body.size() % 2)
        b.push_back(0);
    return b;
}

struct Fmt {
    unsigned tag = 1;
    unsigned channels = 1;
    uint32_t rate = 22050;
    unsigned bits = 16;
    int align = -1; // channels * bits / 8 unless given
    int64_t bytesPerSecond = -1; // rate * align unless given

    unsigned Align() const { return align < 0 ? channels * bits / 8 : unsigned(align); }
    uint32_t BytesPerSecond() const
    {
        return bytesPerSecond < 0 ? uint32_t(rate * Align()) : uint32_t(bytesPerSecond);
    }
};

// The 16 bytes of a PCM format chunk's body, and extra bytes after them.
inline Bytes FmtBody(const Fmt& f, const Bytes& extra = {})
{
    Bytes b;
    Put16(b, f.tag);
    Put16(b, f.channels);
    Put32(b, f.rate);
    Put32(b, f.BytesPerSecond());
    Put16(b, f.Align());
    Put16(b, f.bits);
    Append(b, extra);
    return b;
}

// "RIFF", the form's size (the chunks' plus 4 unless given), "WAVE", chunks.
inline Bytes Riff(const std::vector<Bytes>& chunks, int64_t riffSize = -1)
{
    Bytes body;
    for (const Bytes& c : chunks)
        Append(body, c);
    Bytes b;
    PutTag(b, "RIFF");
    Put32(b, riffSize < 0 ? uint32_t(body.size() + 4) : uint32_t(riffSize));
    PutTag(b, "WAVE");
    Append(b, body);
    return b;
}

// The 44-byte image header followed by the samples, field by field.
inline Bytes Canonical(const Fmt& f, const Bytes& samples)
{
    Bytes b;
    PutTag(b, "RIFF");
    Put32(b, uint32_t(samples.size() + 36));
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Append(b, FmtBody(f));
    PutTag(b, "data");
    Put32(b, uint32_t(samples.size()));
    Append(b, samples);
    return b;
}

inline Bytes Samples16(const std::vector<int>& v)
{
    Bytes b;
    for (int s : v)
        Put16(b, unsigned(s) & 0xFFFF);
    return b;
}

} // namespace wavetest
