// Images for the wave tests, owned so that no test leaks a block, and a
// fixture that checks no operation left a block behind.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "midimgr/wave/waveedit.h"
#include "plat/memory.h"
#include "wavebytes.h"

namespace wavetest {

struct WaveFree {
    void operator()(HWAVE h) const { GlobalFree(wave::ToGlobal(h)); }
};
using WavePtr = std::unique_ptr<HWAVE__, WaveFree>;

// An image block holding exactly these bytes.
inline WavePtr MakeImage(const Bytes& bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    if (!bytes.empty())
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return WavePtr(wave::ToWave(h));
}

inline WavePtr Image16(unsigned channels, const std::vector<int>& samples, uint32_t rate = 22050)
{
    return MakeImage(Canonical({.channels = channels, .rate = rate, .bits = 16}, Samples16(samples)));
}
inline WavePtr Image8(unsigned channels, const Bytes& samples, uint32_t rate = 11025)
{
    return MakeImage(Canonical({.channels = channels, .rate = rate, .bits = 8}, samples));
}

// The whole block.
inline Bytes BlockBytes(HWAVE h)
{
    wave::CWaveLock lock(h);
    return Bytes(lock.Bytes(), lock.Bytes() + lock.Size());
}
// The samples the header covers.
inline Bytes DataBytes(HWAVE h)
{
    wave::CWaveLock lock(h);
    return Bytes(lock.Samples(), lock.Samples() + lock.Top()->dwDataSize);
}
inline std::vector<int> Data16(HWAVE h)
{
    Bytes b = DataBytes(h);
    std::vector<int> v;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        v.push_back(int16_t(b[i] | b[i + 1] << 8));
    return v;
}
inline WAVETOP Top(HWAVE h)
{
    wave::CWaveLock lock(h);
    WAVETOP top;
    std::memcpy(&top, lock.Bytes(), sizeof top);
    return top;
}

class WaveTest : public testing::Test {
protected:
    void SetUp() override { m_nBlocks = plat::GlobalBlockCount(); }
    void TearDown() override { EXPECT_EQ(plat::GlobalBlockCount(), m_nBlocks) << "a global block was left behind"; }

private:
    size_t m_nBlocks = 0;
};

} // namespace wavetest
