/*
 * Exercises the fading, deleting, keeping, scaling and copying of frames in wave images held in
 * memory. A typical case builds a small image with the fixture, runs one edit and compares the
 * samples, and often the header sizes, with numbers worked out by hand. Gains and products are
 * whole numbers truncated toward zero, so an expected value is often one below the rounded one.
 * Cases about refusals compare the whole block before and after. Where an allocation is made to
 * fail, FailAllocationAfter(0) has to follow, or the setting would still be in force for later
 * calls.
 */
#include <algorithm>
#include <numeric>

#include "wave_fixture.h"

using namespace wavetest;

namespace {

using WaveDelete = WaveTest;
using WaveKeep = WaveTest;
using WaveVolume = WaveTest;
using WaveCopy = WaveTest;

// Distinct values show which source frame landed where: Ramp(3, 10) gives 10, 20, 30, so 30 in a
// result can only come from frame 2.
std::vector<int> Ramp(int n, int step) // step, 2 step, 3 step...
{
    std::vector<int> v(n);
    for (int i = 0; i < n; i++)
        v[i] = step * (i + 1);
    return v;
}

// Frames whose samples differ from the constant the image was made of.
std::vector<int> Changed(const std::vector<int>& samples, int constant)
{
    // Indices come out ascending, so the result compares directly with Range or Join. An edited
    // sample that happens to equal the constant would not be listed.
    std::vector<int> at;
    for (size_t i = 0; i < samples.size(); i++)
        if (samples[i] != constant)
            at.push_back(int(i));
    return at;
}

// Both ends count, so Range(30, 39) has ten elements. The caller keeps to at least from - 1, as a
// negative size would be converted to a huge one.
std::vector<int> Range(int from, int to) // from..to inclusive
{
    std::vector<int> v(to - from + 1);
    std::iota(v.begin(), v.end(), from);
    return v;
}

// The first list is taken by value and extended, which leaves the caller's list as it was.
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gains of a 5-frame fade at full 32767: 0, 6553, 13106, 19660, 26213.
TEST(WaveFades, SixteenBitSamplesSampleBySample)
{
    // Frame 1 gives 10000 * 6553 / 32767 = 1999.88, truncated to 1999. The arguments after the
    // pointer are the frame count, the bytes per frame and the channels.
    Bytes up = Samples16({10000, 10000, 10000, 10000, 10000});
    FadeInFrames(up.data(), 5, 2, 1);
    EXPECT_EQ(up, Samples16({0, 1999, 3999, 5999, 7999}));

    // Backwards from the last frame; negative samples truncate toward zero.
    Bytes down = Samples16({-10000, -10000, -10000, -10000, -10000});
    // The pointer names the last frame, here frame 4 at byte 4 * 2 = 8. From there the fade works
    // backwards, so the last frame becomes 0.
    FadeOutFrames(down.data() + 8, 5, 2, 1);
    EXPECT_EQ(down, Samples16({-7999, -5999, -3999, -1999, 0}));

    // Stereo scales both samples of every frame.
    Bytes stereo = Samples16({10000, -10000, 10000, -10000, 10000, -10000, 10000, -10000, 10000, -10000});
    // Five frames of four bytes make ten samples. A gain that advanced per sample instead of per
    // frame would give the two channels of a frame different sizes.
    FadeInFrames(stereo.data(), 5, 4, 2);
    EXPECT_EQ(stereo, Samples16({0, 0, 1999, -1999, 3999, -3999, 5999, -5999, 7999, -7999}));

    // At most 20 frames: the 21st and later keep their samples; frame 19 gets 31128 / 32767.
    std::vector<int> flat(30, 10000);
    // Thirty frames are more than the fade covers, so its length is 20 and the gain of frame 19 is
    // 32767 * 19 / 20 = 31128.
    Bytes longer = Samples16(flat);
    FadeInFrames(longer.data(), 30, 2, 1);
    // The bytes are joined low byte first, and the cast to int16_t brings back the sign that the
    // int arithmetic would lose.
    std::vector<int> got;
    for (size_t i = 0; i < longer.size(); i += 2)
        got.push_back(int16_t(longer[i] | longer[i + 1] << 8));
    EXPECT_EQ(Changed(got, 10000), Range(0, 19));
    EXPECT_EQ(got[19], 9499);
}

TEST(WaveFades, EightBitSamplesAroundTheirMiddle)
{
    // Mono at full 127 over 4 frames: gains 0, 31, 63, 95; sample 228 is +100, 28 is -100.
    Bytes up = {228, 228, 228, 228};
    // The sample is taken relative to 128, scaled and moved back: 100 * 31 / 127 = 24, so frame 1
    // becomes 152.
    FadeInFrames(up.data(), 4, 1, 1);
    EXPECT_EQ(up, (Bytes{128, 152, 177, 202}));
    Bytes down = {28, 28, 28, 28};
    // Data plus 3 is the last of four one-byte frames. Frame 0 keeps the most: -100 * 95 / 127 =
    // -74, which gives 54.
    FadeOutFrames(down.data() + 3, 4, 1, 1);
    EXPECT_EQ(down, (Bytes{54, 79, 104, 128}));

    // Stereo (block align 2) fades with full 32767: gains 0, 8191, 16383, 24575.
    Bytes stereo = {228, 28, 228, 28, 228, 28, 228, 28};
    // The finer gain gives the same results here: 100 * 8191 / 32767 = 24.99, truncated to 24, so
    // the pair becomes 152 and 104.
    FadeInFrames(stereo.data(), 4, 2, 2);
    EXPECT_EQ(stereo, (Bytes{128, 128, 152, 104, 177, 79, 202, 54}));
}

TEST(WaveFades, LayoutsWeDoNotEditAreLeftAlone)
{
    // Twelve bytes hold four frames of three bytes, the largest layout tried below. A single
    // written byte shows up in the final comparison.
    Bytes b(12, 0x55);
    FadeInFrames(b.data(), 4, 3, 1); // 24-bit mono
    FadeInFrames(b.data(), 4, 2, 0); // no channels: no sample width to divide by
    // Three bytes do not divide evenly between two channels. The pointer is at byte 6, the last of
    // three such frames.
    FadeOutFrames(b.data() + 6, 3, 3, 2);
    FadeInFrames(nullptr, 4, 2, 1);
    EXPECT_EQ(b, Bytes(12, 0x55));
}

TEST_F(WaveDelete, FromTheStartFadesInWhatRemains)
{
    // Gains over 6 frames: 0, 5461, 10922, 16383, 21844, 27305.
    WavePtr w = Image16(1, std::vector<int>(8, 1000));
    // First and last are both included, so 0 to 1 removes two frames and leaves six. The data size
    // becomes 6 * 2 = 12 and the file length 36 + 12 = 48.
    ASSERT_TRUE(DeleteWaveFrames(w.get(), 0, 1));
    EXPECT_EQ(Data16(w.get()), (std::vector<int>{0, 166, 333, 499, 666, 833}));
    EXPECT_EQ(Top(w.get()).dwDataSize, 12u);
    EXPECT_EQ(Top(w.get()).dwFileLen, 48u);
    EXPECT_EQ(GlobalSize(wave::ToGlobal(w.get())), 44u + 16u); // the block keeps its size
}

TEST_F(WaveDelete, ToTheEndFadesOutWhatStays)
{
    WavePtr w = Image16(1, std::vector<int>(8, 1000));
    // The gains of the test above in reverse order: the frame before the cut ends at 0, so the
    // shortened sound does not stop with a click.
    ASSERT_TRUE(DeleteWaveFrames(w.get(), 6, 7));
    EXPECT_EQ(Data16(w.get()), (std::vector<int>{833, 666, 499, 333, 166, 0}));
}

TEST_F(WaveDelete, InTheMiddleBlendsTheRemovedEdgesUnderTheJoin)
{
    // Frames 3..6 of ten go; c = 2. Frames 0..4 fade out towards frame 4 and
    // frames 5..9 fade in from frame 5, both over 5 frames; then frame 2 gets
    // frame 6 added, frame 1 frame 5, frame 7 frame 3 and frame 8 frame 4.
    WavePtr w = Image16(1, Ramp(10, 1000));
    ASSERT_TRUE(DeleteWaveFrames(w.get(), 3, 6));
    // Frame 0 gives 1000 * 26213 / 32767 = 799. Source frames 4 and 5 are the silent ends of their
    // fades, so what they add to frames 8 and 1 is 0, and 5399 and 1199 stand without a second
    // term.
    EXPECT_EQ(Data16(w.get()), (std::vector<int>{799, 1199, 1199 + 1399, 3199 + 799, 5399, 7999}));
    EXPECT_EQ(Top(w.get()).dwDataSize, 12u);

    // The same in 8-bit: gains 0, 25, 50, 76, 101 of 127 over samples 10..100 above 128.
    Bytes ramp;
    // The largest value is 128 + 100 = 228, so the whole ramp fits a byte.
    for (int s : Ramp(10, 10))
        ramp.push_back(BYTE(128 + s));
    WavePtr e = Image8(1, ramp);
    ASSERT_TRUE(DeleteWaveFrames(e.get(), 3, 6));
    // Frame 2 is 30 * 50 / 127 = 11, plus 70 * 25 / 127 = 13 from frame 6. The offset of 128 is
    // counted once, not once for each part of the sum.
    EXPECT_EQ(DataBytes(e.get()), (Bytes{128 + 7, 128 + 11, 128 + 11 + 13, 128 + 31 + 7, 128 + 53, 128 + 79}));
}

TEST_F(WaveDelete, LongImagesFadeTwentyFramesAndBlendTen)
{
    struct Case {
        DWORD first, last;
        std::vector<int> changed; // frames of the result
    } cases[] = {
        {0, 9, Range(0, 19)},
        {90, 99, Range(70, 89)},
        // The fades reach 10 frames past the 10 blended ones on each side.
        {40, 59, Join(Range(30, 39), Range(40, 49))},
    };
    // A constant level makes the touched frames stand out. Blended ones are seen too: frame 39
    // keeps 4999 and gets 4499 from frame 59, which makes 9498 and not 10000.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frames " << c.first << ".." << c.last);
        WavePtr w = Image16(1, std::vector<int>(100, 10000));
        ASSERT_TRUE(DeleteWaveFrames(w.get(), c.first, c.last));
        std::vector<int> got = Data16(w.get());
        ASSERT_EQ(got.size(), 100u - (c.last - c.first + 1));
        EXPECT_EQ(Changed(got, 10000), c.changed);
    }
}

TEST_F(WaveDelete, ShortSidesAndOneFrameRanges)
{
    // One frame removed: c = 0, nothing blended, but frames 0..3 fade out
    // (gains 0, 8191, 16383, 24575) and 5..9 fade in.
    WavePtr w = Image16(1, Ramp(10, 1000));
    ASSERT_TRUE(DeleteWaveFrames(w.get(), 4, 4));
    // The two zeros in the middle are source frames 3 and 5, the end of one fade and the start of
    // the other. Source frame 4 is gone.
    EXPECT_EQ(Data16(w.get()), (std::vector<int>{749, 999, 749, 0, 0, 1399, 3199, 5399, 7999}));

    // Three frames before the cut: c = 3, and frames 0..5 fade out over 6
    // (gains 27305, 21844, 16383 of 32767 on the kept three), the fade-in
    // after the join over 20.
    WavePtr s = Image16(1, std::vector<int>(60, 10000));
    ASSERT_TRUE(DeleteWaveFrames(s.get(), 3, 29));
    // The fade-in starts at source frame 27, three before the end of the cut. Frames 27, 28 and 29
    // add 0, 499 and 999 to the three kept frames, and source frames 30 to 46 become result frames
    // 3 to 19.
    std::vector<int> got = Data16(s.get());
    ASSERT_EQ(got.size(), 33u);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 3), (std::vector<int>{8333, 6666 + 499, 4999 + 999}));
    EXPECT_EQ(Changed(got, 10000), Range(0, 19));
}

TEST_F(WaveDelete, FullScaleSamplesDoNotWrapAtTheJoin)
{
    // A 16-bit sum that wrapped would change its sign, so testing the sign is enough. The two
    // gains under this join add up to 19/20, for example 10/20 plus 9/20 at frame 49.
    for (int level : {32767, -32768}) {
        SCOPED_TRACE(level);
        WavePtr w = Image16(2, std::vector<int>(400, level));
        ASSERT_TRUE(DeleteWaveFrames(w.get(), 50, 149));
        for (int s : Data16(w.get()))
            ASSERT_TRUE(level > 0 ? s >= 0 : s <= 0) << s;
    }
}

TEST_F(WaveDelete, RangesOutsideTheImageAreRefused)
{
    WavePtr w = Image16(1, Ramp(10, 1000));
    Bytes before = BlockBytes(w.get());
    // The pairs are a reversed range, a last frame equal to the count, a first frame past the end,
    // and the largest DWORD, where last + 1 would wrap to 0.
    for (auto [first, last] : {std::pair<DWORD, DWORD>{5, 4}, {0, 10}, {10, 10}, {0xFFFFFFFF, 0xFFFFFFFF}}) {
        EXPECT_FALSE(DeleteWaveFrames(w.get(), first, last));
        EXPECT_FALSE(KeepWaveFrames(w.get(), first, last));
        EXPECT_EQ(CopyWaveFrames(w.get(), first, last), nullptr);
    }
    EXPECT_EQ(BlockBytes(w.get()), before);

    ASSERT_TRUE(DeleteWaveFrames(w.get(), 0, 9)); // everything: an empty image remains
    EXPECT_EQ(GetWaveFrameCount(w.get()), 0u);
    EXPECT_EQ(Top(w.get()).dwFileLen, 36u);
    // With no frames left even frame 0 is outside the image, so a further deletion is refused.
    EXPECT_FALSE(DeleteWaveFrames(w.get(), 0, 0));
}

TEST_F(WaveKeep, KeepsTheRangeFadedAtBothEnds)
{
    // Four frames: faded in (0, 2499, 4999, 7499), then out from the last.
    WavePtr w = Image16(1, std::vector<int>(10, 10000));
    // Both fades cover all four frames and multiply: frame 1 is 2499 * 16383 / 32767 = 1249, and
    // frame 2 is 4999 * 8191 / 32767 = 1249.
    ASSERT_TRUE(KeepWaveFrames(w.get(), 3, 6));
    EXPECT_EQ(Data16(w.get()), (std::vector<int>{0, 1249, 1249, 0}));
    EXPECT_EQ(Top(w.get()).dwDataSize, 8u);
    EXPECT_EQ(Top(w.get()).dwFileLen, 44u);

    WavePtr l = Image16(2, Ramp(200, 100));
    // Eighty stereo frames make 160 samples, so sample 40 is the left one of kept frame 20.
    // Samples 39 and 120 lie just outside the untouched middle and must differ from their source.
    ASSERT_TRUE(KeepWaveFrames(l.get(), 10, 89));
    std::vector<int> got = Data16(l.get());
    ASSERT_EQ(got.size(), 160u);
    std::vector<int> src = Ramp(200, 100);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[159], 0);
    // Kept frames 20..59 (source frames 30..69) are untouched.
    EXPECT_TRUE(std::equal(got.begin() + 40, got.begin() + 120, src.begin() + 60));
    EXPECT_NE(got[39], src[59]);
    EXPECT_NE(got[120], src[140]);
}

TEST_F(WaveVolume, ScalesEverySampleAndClipsAtTheLimits)
{
    // Results truncate toward zero: -1001 * 80 / 100 = -800.8 becomes -800. The extreme levels
    // test the width of the product, as 32767 * 65535 = 2147385345 only just fits a signed 32-bit
    // number.
    struct Case16 {
        int in;
        WORD level;
        int want;
    } cases16[] = {
        {30000, 120, 32767}, {-30000, 120, -32768}, {-32768, 80, -26214}, {1000, 80, 800},
        {-1001, 80, -800},   {12345, 0, 0},         {32767, 65535, 32767}, {-2, 65535, -1310},
    };
    for (const Case16& c : cases16) {
        WavePtr w = Image16(1, {c.in});
        WavePtr v(ScaleWaveVolume(w.get(), 0, c.level));
        ASSERT_TRUE(v);
        EXPECT_EQ(Data16(v.get()), std::vector<int>{c.want}) << c.in << " at " << c.level << "%";
        EXPECT_EQ(Data16(w.get()), std::vector<int>{c.in}); // the argument stays as it was
    }
    // Scaling works on the distance from 128: 200 is +72, 72 * 80 / 100 = 57, so the result is
    // 185. Silence at 128 stays put at whatever level.
    struct Case8 {
        BYTE in;
        WORD level;
        BYTE want;
    } cases8[] = {
        {250, 120, 255}, {5, 120, 0}, {200, 80, 185}, {56, 80, 71}, {128, 300, 128}, {129, 65535, 255},
    };
    for (const Case8& c : cases8) {
        WavePtr w = Image8(1, {c.in});
        WavePtr v(ScaleWaveVolume(w.get(), 0, c.level));
        ASSERT_TRUE(v);
        EXPECT_EQ(DataBytes(v.get()), Bytes{c.want}) << int(c.in) << " at " << c.level << "%";
    }
}

TEST_F(WaveVolume, BothChannelsAndOnlyTheSystemsFormats)
{
    WavePtr s16 = Image16(2, {1000, -2000, 3, -3});
    WavePtr v16(ScaleWaveVolume(s16.get(), 0, 120));
    // Small samples lose the fraction: 3 * 120 / 100 = 3.6 stays 3, and -3 stays -3.
    EXPECT_EQ(Data16(v16.get()), (std::vector<int>{1200, -2400, 3, -3}));
    WavePtr s8 = Image8(2, {138, 118});
    WavePtr v8(ScaleWaveVolume(s8.get(), 0, 120));
    EXPECT_EQ(DataBytes(v8.get()), (Bytes{140, 116}));

    // 24-bit and an unknown kind: a copy with the samples as they were, and nothing.
    WavePtr deep = MakeImage(Canonical({.bits = 24}, {1, 2, 3, 4, 5, 6}));
    WavePtr same(ScaleWaveVolume(deep.get(), 0, 50));
    ASSERT_TRUE(same);
    EXPECT_EQ(BlockBytes(same.get()), BlockBytes(deep.get()));
    EXPECT_EQ(ScaleWaveVolume(s16.get(), 1, 120), nullptr);

    // With the allocation failing the result must be null. The source is a plain 16-bit image that
    // was scaled above, so nothing else can be the reason.
    plat::FailAllocationAfter(1);
    EXPECT_EQ(ScaleWaveVolume(s16.get(), 0, 120), nullptr);
    plat::FailAllocationAfter(0);
}

TEST_F(WaveCopy, CopiesARangeOfFramesIntoANewImage)
{
    WavePtr w = Image16(2, Ramp(12, 10), 44100);
    // Frames 2 to 4 start at sample 2 * 2 = 4, whose value is 50. The comparison covers the header
    // as well, so the new block has no spare bytes at its end.
    WavePtr part(CopyWaveFrames(w.get(), 2, 4));
    ASSERT_TRUE(part);
    EXPECT_EQ(BlockBytes(part.get()),
              Canonical({.channels = 2, .rate = 44100}, Samples16({50, 60, 70, 80, 90, 100})));

    plat::FailAllocationAfter(1);
    EXPECT_EQ(CopyWaveFrames(w.get(), 2, 4), nullptr);
    plat::FailAllocationAfter(0);

    // Sixteen bytes are four frames of 32 bits, so the range 0 to 1 exists and the format tag is
    // what gets the copy refused.
    WavePtr deep = MakeImage(Canonical({.tag = 3, .bits = 32}, Bytes(16, 1)));
    EXPECT_EQ(CopyWaveFrames(deep.get(), 0, 1), nullptr); // not PCM
}

TEST_F(WaveCopy, BetweenImagesOnlyWithEqualFormatsAndRanges)
{
    WavePtr mono = Image16(1, Ramp(8, 1));
    WavePtr dest = Image16(1, std::vector<int>(8, 0));
    WavePtr stereo = Image16(2, Ramp(8, 1));
    WavePtr rate = Image16(1, Ramp(8, 1), 44100);
    // Eight-bit stereo and 16-bit mono both use two bytes per frame, so comparing the block align
    // alone would let this pair through.
    WavePtr bits = Image8(2, Bytes(8, 1));
    WavePtr bytesPerSecond = MakeImage(Canonical({.bytesPerSecond = 1}, Samples16(Ramp(8, 1))));
    WavePtr notPcm = MakeImage(Canonical({.tag = 2}, Samples16(Ramp(8, 1))));
    struct Case {
        const char* what;
        HWAVE source;
        DWORD first, last, sourceFirst, sourceLast;
    } refused[] = {
        {"mono into stereo", stereo.get(), 0, 1, 0, 1},
        {"another rate", rate.get(), 0, 1, 0, 1},
        {"8 bits stereo into 16 bits mono", bits.get(), 0, 1, 0, 1},
        {"other bytes per second", bytesPerSecond.get(), 0, 1, 0, 1},
        {"not PCM", notPcm.get(), 0, 1, 0, 1},
        {"destination past its end", mono.get(), 6, 8, 0, 2},
        {"source past its end", mono.get(), 0, 2, 6, 8},
        {"reversed", mono.get(), 3, 1, 3, 1},
        {"ranges of other lengths", mono.get(), 0, 3, 0, 1},
    };
    // The bytes are compared after each refusal, so a copy that wrote something before noticing
    // the mismatch would fail too.
    Bytes before = BlockBytes(dest.get());
    for (const Case& c : refused) {
        EXPECT_FALSE(CopyFramesBetweenImages(dest.get(), c.first, c.last, c.source, c.sourceFirst, c.sourceLast))
            << c.what;
        EXPECT_EQ(BlockBytes(dest.get()), before) << c.what;
    }
    ASSERT_TRUE(CopyFramesBetweenImages(dest.get(), 5, 7, mono.get(), 0, 2));
    EXPECT_EQ(Data16(dest.get()), (std::vector<int>{0, 0, 0, 0, 0, 1, 2, 3}));
    // Within one image, overlapping.
    ASSERT_TRUE(CopyFramesBetweenImages(mono.get(), 2, 5, mono.get(), 0, 3));
    // Source frames 2 and 3 are overwritten by the copy itself. A plain forward copy would read
    // them back too late and give 1, 2, 1, 2, 1, 2 at the start.
    EXPECT_EQ(Data16(mono.get()), (std::vector<int>{1, 2, 1, 2, 3, 4, 7, 8}));
}

} // namespace
