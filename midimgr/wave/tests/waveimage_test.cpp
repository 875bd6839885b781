/*
 * Checks the wave image itself: the byte layout of its header, creating and copying images,
 * reading their format and sizes, and refusing handles or headers that do not describe an image.
 * Expected blocks are mostly built by hand with the fixture's Canonical and compared byte for
 * byte, so the functions under test do not supply their own expected values. The refusal cases run
 * one bad handle through many functions, since each of them has to check for itself.
 */
#include "wave_fixture.h"

using namespace wavetest;

namespace {

using WaveImage = WaveTest;

// The derived fields follow from the other three: stereo at 16 bits gives 2 * 16 / 8 = 4 bytes per
// frame, and at 44100 Hz 176400 bytes per second.
WAVEFORMATEX Format(WORD channels, DWORD rate, WORD bits)
{
    WORD align = WORD(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

TEST(WaveLayout, RecordsAreLaidOutAsTheFormatFixes)
{
    // 16-bit stereo at 44100 Hz with one frame, byte by byte.
    const Bytes want = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                        16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,
                        4, 0, 16, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 0, 0, 0};
    // One frame is 4 bytes, so the RIFF size is 36 + 4 = 40. The rate 44100 is 0xAC44 and stands
    // low byte first.
    WAVEFORMATEX f = Format(2, 44100, 16);
    WavePtr w(CreateWaveImage(&f, 1));
    ASSERT_TRUE(w);
    EXPECT_EQ(BlockBytes(w.get()), want);

    // A value with two different bytes shows both the place of cbSize, bytes 16 and 17, and its
    // byte order.
    f.cbSize = 0x1234;
    BYTE raw[18];
    std::memcpy(raw, &f, sizeof raw);
    EXPECT_EQ(Bytes(raw, raw + 18), (Bytes{1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0x34, 0x12}));
}

TEST_F(WaveImage, CreateMakesSilenceInEveryFormat)
{
    // Silence is the middle of the range: 128 for unsigned 8-bit samples and 0 for signed 16-bit
    // ones. Zero frames is allowed and gives a bare 44-byte header.
    struct Case {
        WORD channels, bits;
        DWORD rate, frames;
        BYTE silence;
    } cases[] = {
        {1, 8, 11025, 3, 128},
        {2, 8, 22050, 2, 128},
        {1, 16, 22050, 5, 0},
        {2, 16, 44100, 4, 0},
        {1, 16, 8000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        WAVEFORMATEX f = Format(c.channels, c.rate, c.bits);
        WavePtr w(CreateWaveImage(&f, c.frames));
        ASSERT_TRUE(w);
        size_t dataSize = size_t(c.frames) * c.channels * c.bits / 8;
        Fmt hand{.channels = c.channels, .rate = c.rate, .bits = c.bits};
        EXPECT_EQ(BlockBytes(w.get()), Canonical(hand, Bytes(dataSize, c.silence)));
        EXPECT_EQ(GetWaveFrameCount(w.get()), c.frames);
        EXPECT_EQ(GetWaveDataSize(w.get()), dataSize);
        EXPECT_EQ(wave::CheckImage(w.get()), wave::WaveError::None);
    }
}

TEST_F(WaveImage, CreateRefusesWhatCannotBeAnImage)
{
    WAVEFORMATEX f = Format(2, 22050, 16);
    EXPECT_EQ(CreateWaveImage(nullptr, 10), nullptr);
    WAVEFORMATEX zero = f;
    zero.nBlockAlign = 0;
    EXPECT_EQ(CreateWaveImage(&zero, 10), nullptr);
    // 4 * 0x3FFFFFFF bytes of samples leave no room for the header in 32 bits.
    EXPECT_EQ(CreateWaveImage(&f, 0x3FFFFFFF), nullptr);
    // In 32 bits 4 * 0xFFFFFFFF wraps to 0xFFFFFFFC, and 44 more wraps to 40. A size computed that
    // way would ask for a tiny block and succeed.
    EXPECT_EQ(CreateWaveImage(&f, 0xFFFFFFFF), nullptr);
    plat::FailAllocationAfter(1);
    EXPECT_EQ(CreateWaveImage(&f, 10), nullptr);
    plat::FailAllocationAfter(0);
}

TEST_F(WaveImage, CopyTakesTheWholeBlock)
{
    WavePtr w = Image16(1, {1, 2, 3, 4, 5, 6});
    // Four frames, 8 bytes, remain in a block of 44 + 12. The copy must have the same 56 bytes,
    // including the unused ones at the end.
    ASSERT_TRUE(DeleteWaveFrames(w.get(), 0, 1)); // the block stays longer than the header says
    WavePtr copy(CopyWaveImage(w.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), w.get());
    EXPECT_EQ(BlockBytes(copy.get()), BlockBytes(w.get()));
    EXPECT_EQ(GlobalSize(wave::ToGlobal(copy.get())), 44u + 12u);

    // Editing the copy must not show in the source, which still has its four frames.
    ASSERT_TRUE(DeleteWaveFrames(copy.get(), 0, 0));
    EXPECT_EQ(GetWaveFrameCount(w.get()), 4u); // the copy is its own block

    plat::FailAllocationAfter(1);
    EXPECT_EQ(CopyWaveImage(w.get()), nullptr);
    plat::FailAllocationAfter(0);
}

TEST_F(WaveImage, QueriesReadTheHeader)
{
    // The true rate would be 32000 * 2 = 64000 bytes per second. The odd number proves that the
    // field is read from the header and not computed.
    Fmt hand{.channels = 2, .rate = 32000, .bits = 8, .bytesPerSecond = 12345};
    WavePtr w = MakeImage(Canonical(hand, Bytes(10, 128)));
    WAVEFORMATEX f;
    // The filler makes a field that is left unset visible, above all cbSize, which has no place in
    // the 16-byte format of the header.
    std::memset(&f, 0xEE, sizeof f);
    ASSERT_TRUE(GetWaveFormat(w.get(), &f));
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 32000u);
    EXPECT_EQ(f.nAvgBytesPerSec, 12345u);
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.wBitsPerSample, 8);
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_EQ(GetWaveDataSize(w.get()), 10u);
    EXPECT_EQ(GetWaveFrameCount(w.get()), 5u);
    EXPECT_FALSE(GetWaveFormat(w.get(), nullptr));
}

TEST_F(WaveImage, NoImageGivesNothing)
{
    // One byte less than the 44-byte header, so not even the header can be read.
    WavePtr shortBlock = MakeImage(Bytes(43, 0));
    WavePtr good = Image16(1, {1, 2, 3});
    // Nothing below allocates, so no block takes the freed handle's place.
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 64);
    GlobalFree(freed);
    for (HWAVE h : {HWAVE(nullptr), shortBlock.get(), wave::ToWave(freed)}) {
        WAVEFORMATEX f{};
        EXPECT_FALSE(GetWaveFormat(h, &f));
        EXPECT_EQ(GetWaveDataSize(h), 0u);
        EXPECT_EQ(GetWaveFrameCount(h), 0u);
        EXPECT_FALSE(DeleteWaveFrames(h, 0, 0));
        EXPECT_FALSE(KeepWaveFrames(h, 0, 0));
        EXPECT_EQ(ScaleWaveVolume(h, 0, 100), nullptr);
        EXPECT_EQ(CopyWaveFrames(h, 0, 0), nullptr);
        // The bad handle is tried as destination and as source, with a good image on the other
        // side each time.
        EXPECT_FALSE(CopyFramesBetweenImages(h, 0, 0, good.get(), 0, 0));
        EXPECT_FALSE(CopyFramesBetweenImages(good.get(), 0, 0, h, 0, 0));
        EXPECT_NE(wave::CheckImage(h), wave::WaveError::None);
    }
    EXPECT_EQ(CopyWaveImage(nullptr), nullptr);
    EXPECT_EQ(CopyWaveImage(wave::ToWave(freed)), nullptr);
}

TEST_F(WaveImage, HeadersThatLieAreNotFollowed)
{
    // A block align of 0, and samples claimed past the block: no frames, no edits.
    WavePtr zeroAlign = MakeImage(Canonical({.align = 0}, Bytes(8, 0)));
    Bytes lying = Canonical({}, Bytes(8, 0));
    // The header now claims 200 bytes of samples where 8 exist.
    lying[40] = 200;
    WavePtr pastEnd = MakeImage(lying);
    for (HWAVE h : {zeroAlign.get(), pastEnd.get()}) {
        Bytes before = BlockBytes(h);
        // Zero frames is what keeps the edits out: no range fits an image without frames, and
        // nothing is divided by the block align of 0.
        EXPECT_EQ(GetWaveFrameCount(h), 0u);
        EXPECT_FALSE(DeleteWaveFrames(h, 0, 0));
        EXPECT_FALSE(KeepWaveFrames(h, 0, 0));
        EXPECT_EQ(ScaleWaveVolume(h, 0, 50), nullptr);
        EXPECT_EQ(CopyWaveFrames(h, 0, 0), nullptr);
        EXPECT_EQ(BlockBytes(h), before);
    }
    // The frame count is 0 in both cases. CheckImage is what tells the two faults apart.
    EXPECT_EQ(wave::CheckImage(zeroAlign.get()), wave::WaveError::BadBlockAlign);
    EXPECT_EQ(wave::CheckImage(pastEnd.get()), wave::WaveError::DataPastEnd);
}

TEST(WaveCheck, ImagesOutsideTheSystemsFormatsAreNamed)
{
    using wave::WaveError;
    // Each failing entry changes the default format in one respect. Stereo at 16 bits needs 4
    // bytes per frame, so an align of 2 is refused although it would suit mono.
    struct Case {
        Fmt fmt;
        WaveError want;
    } cases[] = {
        {{}, WaveError::None},
        {{.channels = 2, .bits = 8}, WaveError::None},
        {{.tag = 3, .bits = 32}, WaveError::NotPcm},
        {{.tag = 0xFFFE}, WaveError::Extensible},
        {{.channels = 0}, WaveError::BadChannels},
        {{.channels = 6}, WaveError::BadChannels},
        {{.bits = 24}, WaveError::BadBits},
        {{.channels = 2, .align = 2}, WaveError::BadBlockAlign},
        {{.rate = 0}, WaveError::ZeroRate},
    };
    for (const Case& c : cases) {
        Bytes b = Canonical(c.fmt, Bytes(12, 0));
        EXPECT_EQ(wave::CheckImage(b.data(), b.size()), c.want) << wave::WaveErrorText(c.want);
    }
    Bytes b = Canonical({}, Bytes(12, 0));
    // Byte 36 begins the data tag. Tags are compared with their case, so a capital D is not
    // recognised.
    b[36] = 'D';
    EXPECT_EQ(wave::CheckImage(b.data(), b.size()), WaveError::NoData);
    EXPECT_EQ(wave::CheckImage(b.data(), 43), WaveError::Truncated);
}

} // namespace
