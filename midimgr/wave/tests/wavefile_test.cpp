/*
 * Checks how wave files are parsed, read and written. Files are put together from chunks with the
 * fixture's helpers and either handed to CheckWaveHeader as bytes or stored under a temporary path
 * for ReadWaveFile and WriteWaveFile. An accepted file ends up in one fixed layout, a 44-byte
 * header followed by the samples, whatever chunks it came with. A refused one gives its cause, and
 * its bytes stay as they were. Most cases are compared with kImage, which is that layout for
 * kSamples.
 */
#include "midimgr/wave/wavefile.h"

#include <filesystem>

#include "plat/file.h"
#include "test_support.h"
#include "wave_fixture.h"

using namespace wavetest;
using wave::WaveError;

namespace {

using WaveFile = WaveTest;

// These three build on one another and are initialised in the order they stand in. The default
// format is 16-bit mono, so kSamples is four frames or 8 bytes and kImage has 44 + 8 = 52 bytes.
const Fmt kMono16{};
const Bytes kSamples = Samples16({100, -200, 300, -400});
const Bytes kImage = Canonical(kMono16, kSamples);

// The extra bytes follow the 16 of the basic format: two of them make the 18-byte form, 24 make
// the 40-byte form.
Bytes FmtChunk(const Fmt& f = kMono16, const Bytes& extra = {}) { return Chunk("fmt ", FmtBody(f, extra)); }
Bytes DataChunk(const Bytes& samples = kSamples) { return Chunk("data", samples); }
// The inner ISFT entry has an odd length of 3 and therefore a pad byte, which brings the body to 4
// + 8 + 3 + 1 = 16 bytes.
Bytes List() { return Chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'a', 'b', 0, 0}); }

// CheckWaveHeader over a copy; the refusal's cause, and the bytes afterwards.
WaveError Check(Bytes& bytes)
{
    // The preset is a value that these checks do not expect, so a call that failed to set the
    // cause could not pass for None.
    WaveError e = WaveError::ReadFailed;
    CheckWaveHeader(bytes.data(), DWORD(bytes.size()), &e);
    return e;
}

TEST(WaveHeaderCheck, TheImageLayoutPassesUnchanged)
{
    // The check may rewrite the bytes it is given, so it gets a copy and the shared constant stays
    // intact.
    Bytes b = kImage;
    ASSERT_EQ(Check(b), WaveError::None);
    EXPECT_EQ(b, kImage);
}

TEST(WaveHeaderCheck, OtherLayoutsBecomeTheImageLayout)
{
    Bytes fact = Chunk("fact", {4, 0, 0, 0});
    Bytes tail = Samples16({7}); // a second chunk after data and junk after the form
    // Besides chunk order and extra chunks, the cases fix how sizes are cut: nine bytes of 16-bit
    // mono data become four whole frames of 8 bytes, while three bytes of 8-bit data are three
    // frames and stay.
    struct Case {
        const char* what;
        Bytes file;
        Bytes image;
    } cases[] = {
        {"format of 18 bytes with fact", Riff({FmtChunk(kMono16, {0, 0}), fact, DataChunk()}), kImage},
        {"format of 18 bytes without fact", Riff({FmtChunk(kMono16, {0, 0}), DataChunk()}), kImage},
        {"format of 40 bytes", Riff({FmtChunk(kMono16, Bytes(24, 9)), DataChunk()}), kImage},
        {"a list before the format", Riff({List(), FmtChunk(), DataChunk()}), kImage},
        {"a list between format and data", Riff({FmtChunk(), List(), DataChunk()}), kImage},
        {"an odd chunk with its pad byte", Riff({FmtChunk(), Chunk("junk", {1, 2, 3}), DataChunk()}), kImage},
        {"data before the format", Riff({DataChunk(), FmtChunk()}), kImage},
        {"chunks after data", Riff({FmtChunk(), DataChunk(), Chunk("cue ", tail)}), kImage},
        {"bytes after the RIFF form", [&] {
             Bytes b = Riff({FmtChunk(), DataChunk()});
             // The junk looks like a chunk header with an enormous size. It lies behind the length
             // given in the RIFF header, so it must not be followed.
             b.insert(b.end(), {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF, 1});
             return b;
         }(),
         kImage},
        {"a partial last frame", Riff({FmtChunk(), DataChunk(Cat(kSamples, {0x55}))}), kImage},
        {"odd 8-bit data, padded", Riff({FmtChunk({.bits = 8}), DataChunk({1, 2, 3})}),
         Canonical({.bits = 8}, {1, 2, 3})},
        {"odd 8-bit data, pad missing at the end", Riff({FmtChunk({.bits = 8}), Chunk("data", {1, 2, 3}, false)}),
         Canonical({.bits = 8}, {1, 2, 3})},
        {"no samples", Riff({FmtChunk({.channels = 2}), DataChunk({})}), Canonical({.channels = 2}, {})},
    };
    // The loop takes a plain reference because the rearranging happens in the file's own bytes.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Check(c.file), WaveError::None);
        // The image lies at the start of the bytes that were the file.
        ASSERT_GE(c.file.size(), c.image.size());
        // Just the length of the image is compared. What remains of a longer file behind it is not
        // part of the image.
        EXPECT_EQ(Bytes(c.file.begin(), c.file.begin() + long(c.image.size())), c.image);
    }
}

TEST(WaveHeaderCheck, MalformedFilesAreRefusedAndLeftAsTheyWere)
{
    // This file has 52 bytes: 12 for the RIFF header, 24 for the format chunk and 16 for the data
    // chunk. The cases below cut it or overwrite bytes in it, which leaves one thing wrong at a
    // time.
    Bytes good = Riff({FmtChunk(), DataChunk()});
    // Dropping the last two of 16 bytes removes the bits per sample, so such a format cannot be
    // understood.
    Bytes shortFormat = FmtBody(kMono16);
    shortFormat.resize(14);
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + long(n)); };
    // Offset 0 holds the RIFF tag, 4 the size of the form and 8 the WAVE tag.
    auto with = [&](size_t at, std::initializer_list<BYTE> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        return b;
    };
    // Truncated and ChunkPastEnd are different causes: the first means that the file is shorter
    // than its RIFF header says, the second that a chunk claims more than the form holds, such as
    // 9 bytes where 8 follow.
    struct Case {
        const char* what;
        Bytes file;
        WaveError want;
    } cases[] = {
        {"empty", {}, WaveError::Truncated},
        {"shorter than the RIFF header", cut(11), WaveError::Truncated},
        {"a header cut inside the format", cut(30), WaveError::Truncated},
        {"samples cut short", cut(good.size() - 1), WaveError::Truncated},
        {"not RIFF", with(0, {'R', 'I', 'F', 'X'}), WaveError::NotRiff},
        {"not WAVE", with(8, {'A', 'V', 'I', ' '}), WaveError::NotWave},
        {"a RIFF size too small for WAVE", with(4, {3, 0, 0, 0}), WaveError::Truncated},
        {"a RIFF size past the end", with(4, {0xFF, 0xFF, 0xFF, 0xFF}), WaveError::Truncated},
        {"a format chunk past the end", Riff({Chunk("fmt ", FmtBody(kMono16), true, 0x7FFFFFF0)}),
         WaveError::ChunkPastEnd},
        {"a data chunk past the end", Riff({FmtChunk(), Chunk("data", kSamples, true, 9)}), WaveError::ChunkPastEnd},
        {"a huge data size", Riff({FmtChunk(), Chunk("data", kSamples, true, 0xFFFFFFF0)}), WaveError::ChunkPastEnd},
        {"a list past the end", Riff({FmtChunk(), Chunk("LIST", {1, 2}, true, 0xFFFFFFFF), DataChunk()}),
         WaveError::ChunkPastEnd},
        {"a format of 14 bytes", Riff({Chunk("fmt ", shortFormat), DataChunk()}), WaveError::FormatTooShort},
        {"zero channels", Riff({FmtChunk({.channels = 0}), DataChunk()}), WaveError::BadChannels},
        {"three channels", Riff({FmtChunk({.channels = 3}), DataChunk()}), WaveError::BadChannels},
        {"24 bits", Riff({FmtChunk({.bits = 24}), DataChunk()}), WaveError::BadBits},
        {"a block align of 0", Riff({FmtChunk({.align = 0}), DataChunk()}), WaveError::BadBlockAlign},
        {"a block align that does not fit", Riff({FmtChunk({.align = 4}), DataChunk()}), WaveError::BadBlockAlign},
        {"a rate of 0", Riff({FmtChunk({.rate = 0}), DataChunk()}), WaveError::ZeroRate},
        {"extensible", Riff({FmtChunk({.tag = 0xFFFE}, Bytes(24, 0)), DataChunk()}), WaveError::Extensible},
        {"floating point", Riff({FmtChunk({.tag = 3, .bits = 32}), DataChunk()}), WaveError::NotPcm},
        {"no data chunk", Riff({FmtChunk(), List()}), WaveError::NoData},
        {"no format chunk", Riff({DataChunk()}), WaveError::NoFormat},
        {"two format chunks", Riff({FmtChunk(), FmtChunk(), DataChunk()}), WaveError::DuplicateFormat},
        {"two data chunks", Riff({FmtChunk(), DataChunk(), DataChunk()}), WaveError::DuplicateData},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refusal in the middle of the parse must not leave chunks already moved, so the bytes
        // are compared as well as the cause.
        Bytes before = c.file;
        EXPECT_EQ(Check(c.file), c.want) << wave::WaveErrorText(c.want);
        EXPECT_EQ(c.file, before);
    }
    EXPECT_FALSE(CheckWaveHeader(nullptr, 100));
    // The size is one more than 32 bits can hold while the buffer has just 52 bytes, so the parser
    // has to refuse on the size before reading on.
    EXPECT_EQ(wave::ParseWaveFile(good.data(), size_t(0x100000000), nullptr), WaveError::TooLarge);
}

TEST_F(WaveFile, WritesTheHeaderAndTheSamplesAndReadsThemBack)
{
    const std::string path = plat::test::TempPath("tone.wav");
    Fmt stereo8{.channels = 2, .rate = 11025, .bits = 8};
    // Six bytes are three stereo frames. Deleting frame 2 leaves 4 bytes of samples in a block
    // made for 6, so a writer that went by the block size would write two bytes too many.
    Bytes samples = {128, 129, 130, 131, 132, 133};
    WavePtr w = MakeImage(Canonical(stereo8, samples));
    ASSERT_TRUE(DeleteWaveFrames(w.get(), 2, 2)); // the block is longer than the image now
    ASSERT_TRUE(wave::WriteWaveFile(path.c_str(), w.get()));
    Bytes written = plat::test::ReadFileBytes(path);
    EXPECT_EQ(written, Canonical(stereo8, DataBytes(w.get())));

    WaveError e = WaveError::ReadFailed;
    WavePtr back(wave::ReadWaveFile(path.c_str(), &e));
    ASSERT_TRUE(back);
    EXPECT_EQ(e, WaveError::None);
    // The block that was read has the exact length of the file, 44 + 4 bytes.
    EXPECT_EQ(BlockBytes(back.get()), written);
}

TEST_F(WaveFile, ReadsFilesWithOtherChunksIntoTheImageLayout)
{
    const std::string path = plat::test::TempPath("listed.wav");
    plat::test::WriteFileBytes(path, Riff({FmtChunk(kMono16, {0, 0}), Chunk("fact", {4, 0, 0, 0}), List(),
                                           DataChunk(), List()}));
    WavePtr w(wave::ReadWaveFile(path.c_str()));
    ASSERT_TRUE(w);
    EXPECT_EQ(BlockBytes(w.get()), kImage); // only the header and the samples are kept

    // What was read saves as a file that reads again.
    const std::string saved = plat::test::TempPath("saved.wav");
    ASSERT_TRUE(wave::WriteWaveFile(saved.c_str(), w.get()));
    WavePtr again(wave::ReadWaveFile(saved.c_str()));
    ASSERT_TRUE(again);
    EXPECT_EQ(BlockBytes(again.get()), kImage);
}

TEST_F(WaveFile, FilesThatCannotBeTakenGiveTheirCause)
{
    // Starting from None shows that the failing call really stores a cause.
    WaveError e = WaveError::None;
    EXPECT_EQ(wave::ReadWaveFile(plat::test::TempPath("missing.wav").c_str(), &e), nullptr);
    EXPECT_EQ(e, WaveError::ReadFailed);
    EXPECT_EQ(wave::ReadWaveFile(nullptr, &e), nullptr);
    EXPECT_EQ(e, WaveError::ReadFailed);

    const std::string bad = plat::test::TempPath("extensible.wav");
    plat::test::WriteFileBytes(bad, Riff({FmtChunk({.tag = 0xFFFE}, Bytes(24, 0)), DataChunk()}));
    EXPECT_EQ(wave::ReadWaveFile(bad.c_str(), &e), nullptr);
    EXPECT_EQ(e, WaveError::Extensible);

    // An empty file can be read, there is just nothing in it. That is why the cause is Truncated
    // and not ReadFailed.
    const std::string empty = plat::test::TempPath("empty.wav");
    plat::test::WriteFileBytes(empty, {});
    EXPECT_EQ(wave::ReadWaveFile(empty.c_str(), &e), nullptr);
    EXPECT_EQ(e, WaveError::Truncated);

    // The path exists but is a directory, so looking for the name alone would not be enough to
    // refuse it.
    const std::string folder = plat::test::TempPath("folder.wav");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(wave::ReadWaveFile(folder.c_str(), &e), nullptr);
    EXPECT_EQ(e, WaveError::ReadFailed);

    // The path now holds a good file, so the failing allocation is the one reason left for null.
    plat::test::WriteFileBytes(bad, kImage);
    plat::FailAllocationAfter(1);
    EXPECT_EQ(wave::ReadWaveFile(bad.c_str(), &e), nullptr);
    plat::FailAllocationAfter(0);
}

TEST_F(WaveFile, OnlyImagesThatPassTheirCheckAreWritten)
{
    const std::string path = plat::test::TempPath("lying.wav");
    Bytes lying = kImage;
    // Byte 40 is the low byte of the data size, which becomes 240 while 8 bytes of samples are
    // there.
    lying[40] = 0xF0; // more samples than the block holds
    WavePtr w = MakeImage(lying);
    EXPECT_FALSE(wave::WriteWaveFile(path.c_str(), w.get()));
    // The image is checked before the file is created, so a refused save leaves no empty file
    // behind and does not destroy an older one.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(wave::WriteWaveFile(path.c_str(), nullptr));

    WavePtr good = MakeImage(kImage);
    // A file that cannot be created raises an exception, while an image that fails its check
    // returns false. The editor's save command shows a different message for each.
    EXPECT_THROW(wave::WriteWaveFile(plat::test::TempPath("no/such/folder.wav").c_str(), good.get()), CFileException);
}

} // namespace
