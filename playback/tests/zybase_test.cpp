// The accompaniment document and its pattern file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "plat/encoding.h"
#include "plat/module.h"
#include "plat/msgbox.h"
#include "plat/root.h"
#include "test_support.h"
#include "playback/tests/acc_writer.h"
#include "playback/zybase_doc.h"

namespace {

// The tests compare these through AnsiText, because the message boxes hold the converted text.
// Each one must match character for character, including the space before 。 in the bad-format
// text.
const char* const kMsgMissing = "伴奏パターンファイル がありません。";
const char* const kMsgMissingAgain = "伴奏パターンファイル がありません。プログラムを終了し、再度インストールを行ってください。";
const char* const kMsgBadFormat = "異常なフォーマットの伴奏パターンファイルです 。使用できません。";
const char* const kMsgBadVersion = "このバージョンの伴奏パターンファイルは使用できません。";

// Reading also empties the list, so each call reports only the boxes shown since the previous read
// or clear. Calling it twice to look at the same messages gives an empty second answer.
std::vector<std::string> Messages()
{
    std::vector<std::string> v;
    for (const auto& m : plat::test::MessageBoxes())
        v.push_back(m.text);
    plat::test::ClearMessageBoxes();
    return v;
}

// Builds a note-on with status 0x90. The defaults of tick 0 and value 48 serve tests that look
// only at key and velocity.
acc::Event On(uint8_t key, uint8_t velocity, int32_t tick = 0, uint32_t end = 48)
{
    return acc::Event{0x90, key, velocity, tick, end};
}

// A style of T tracks whose blocks each hold the events the maker gives.
acc::Style StyleOf(const char* name, int nTracks, std::vector<uint8_t> sections,
                   const std::function<acc::Block(int track, int block)>& make)
{
    // Value-initialised, so shiftMode stays 0 unless a test sets it afterwards. The word 0x1234 is
    // what tests later expect back from Generate, which returns 0 when the style could not be
    // read.
    acc::Style s{};
    s.name = name;
    s.root = 7;
    s.word = 0x1234;
    // The section lengths lie end to end in one run of blocks, so each track needs as many blocks
    // as their sum: lengths 4, 4 and 2 make ten blocks, and section 2 starts at block 8.
    int nBlocks = 0;
    for (size_t k = 0; k < sections.size(); ++k) {
        s.sections[k] = sections[k];
        nBlocks += sections[k];
    }
    for (int t = 0; t < nTracks; ++t) {
        acc::Track track;
        for (int b = 0; b < nBlocks; ++b)
            track.push_back(make(t, b));
        s.tracks.push_back(track);
    }
    return s;
}

// Makes one variation per entry of sectionOfVariation, where entry v is the index of the section
// that variation v plays. The default is a single variation on section 0.
acc::File FileOf(std::vector<acc::Style> styles, std::vector<uint8_t> sectionOfVariation = {0})
{
    acc::File f;
    f.styles = std::move(styles);
    for (size_t v = 0; v < sectionOfVariation.size(); ++v)
        f.variations.push_back("V" + std::to_string(v));
    // The move has to follow the loop above, which still reads the size of this vector.
    f.sectionOfVariation = std::move(sectionOfVariation);
    // Borrows the chord names of the sample file, since the tests using this helper care about
    // styles and variations rather than names.
    f.chordTypes = acc::SampleFile().chordTypes;
    return f;
}

// Each test's pattern files live in its own platform root.
class ZyBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = plat::GetPlatformDir("temp");
        // The folder is set through a free function and not on a document, so it outlives each
        // test's documents and TearDown has to put it back.
        zy::SetPatternFolder(m_folder);
        // Drops boxes left by an earlier test, so that message counts start from zero.
        plat::test::ClearMessageBoxes();
    }
    void TearDown() override { zy::SetPatternFolder(""); }

    void Put(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        plat::test::WriteFileBytes(m_folder + "/" + name, bytes);
    }
    // The document on a file of these bytes.
    void Use(CZyBaseDoc& doc, const std::vector<uint8_t>& bytes, const char* name = "Test.acc")
    {
        // The file is written first, but nothing is read yet: the document opens it on the first
        // load, whether through LoadPatternFile or through a style request such as SelectStyle or
        // LoadStyle.
        Put(name, bytes);
        doc.SetPatternFileName(name);
    }

    // The output's (key, velocity) of one track and block.
    static std::vector<std::pair<int, int>> Notes(const CPolvane* seq, int t, int b)
    {
        // Status, tick and value are left out of the comparison; tests that care about them read
        // those steps directly. A block without steps gives an empty list.
        std::vector<std::pair<int, int>> v;
        for (int i = 0; i < seq->GetStepCount(t, b); ++i)
            v.emplace_back(seq->GetStepData1(t, b, i), seq->GetStepData2(t, b, i));
        return v;
    }

    std::string m_folder;
};

} // namespace

// Pins the file format to bytes typed by hand, then feeds the same bytes to the reader. Without
// this, a matching mistake in writer and reader would go unnoticed by the other tests, which build
// their files with the writer.
TEST_F(ZyBase, WriterLaysOutTheFormatByHand)
{
    acc::File f;
    acc::Style s{};
    s.name = "Swing";
    s.root = 5;
    s.shiftMode = 1;
    s.word = 0xBEEF;
    s.sections[0] = 1;
    // Tick -1 and a value with a high bit set are chosen to show that all four bytes of both
    // fields survive writing and reading.
    s.tracks = {{{On(60, 100, -1, 0x40000030)}}, {{{0xC0, 7, 1, 0, 0}}}};
    f.styles = {s};
    f.variations = {"Go"};
    f.sectionOfVariation = {0};
    f.chordTypes = {"", "m"};

    const std::vector<uint8_t> expected = [] {
        std::vector<uint8_t> v = {
            // header: magic, 2 bytes not read, version 1, directory at 12
            0x41, 0x43, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x00, 0x00,
            // directory: not read, S 1, V 1, K 2, not read
            0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            // style index 76, style names 84, variation names 90, chord names 93
            0x4C, 0x00, 0x00, 0x00, 0x54, 0x00, 0x00, 0x00, 0x5A, 0x00, 0x00, 0x00, 0x5D, 0x00, 0x00, 0x00,
            // root table 96, shift table 97, section table 98, 20 bytes not read
            0x60, 0x00, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00};
        // The bytes so far end at 56: a 12-byte header, then 44 bytes of directory. The padding
        // supplies the 20 unread bytes that bring the directory to its 64 and the style index to
        // 76.
        v.resize(76, 0);
        // 76: blob at 99, 95 bytes
        for (uint8_t b : {0x63, 0x00, 0x00, 0x00, 0x5F, 0x00, 0x00, 0x00})
            v.push_back(b);
        // 84 "Swing", 90 "Go", 93 "" and "m"
        for (char b : {'S', 'w', 'i', 'n', 'g', '\0', 'G', 'o', '\0', '\0', 'm', '\0'})
            v.push_back(b);
        // 96 root 5, 97 shift 1, 98 section 0
        for (uint8_t b : {5, 1, 0})
            v.push_back(b);
        // 99: style word, section lengths 1 0 ... , two tracks
        v.push_back(0xEF);
        v.push_back(0xBE);
        v.push_back(1);
        // The length of section 0 is already in place, so 63 zeros complete the 64 length bytes.
        // The track count then sits at offset 66 of the blob.
        v.resize(v.size() + 63, 0);
        // A track is a block count in one byte, then for each block a 16-bit step count and 11
        // bytes per step. Both tracks here take 3 + 11 = 14 bytes, so the blob is 2 + 64 + 1 + 28
        // = 95 bytes.
        v.push_back(2);
        // track 0: one block of one event: 90 3C 64, tick -1, value 0x40000030
        for (uint8_t b : {1, 1, 0, 0x90, 0x3C, 0x64, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x00, 0x00, 0x40})
            v.push_back(b);
        // track 1: one block of a program change
        for (uint8_t b : {1, 1, 0, 0xC0, 0x07, 0x01, 0, 0, 0, 0, 0, 0, 0, 0})
            v.push_back(b);
        return v;
    }();
    ASSERT_EQ(acc::Write(f), expected);
    const acc::Layout l = acc::LayoutOf(f);
    EXPECT_EQ(l.sectionTable, 98u);
    EXPECT_EQ(l.blobs[0], 99u);
    EXPECT_EQ(l.blobSizes[0], 95u);
    EXPECT_EQ(l.end, expected.size());

    // The reader takes the bytes laid out by hand.
    CZyBaseDoc doc;
    Use(doc, expected);
    EXPECT_EQ(doc.GetStyleName(0), std::string("????????")); // not loaded yet
    ASSERT_EQ(doc.LoadPatternFile(), 0xFF);
    EXPECT_EQ(doc.GetStyleCount(), 1);
    EXPECT_EQ(doc.GetVariationCount(), 1);
    EXPECT_EQ(doc.GetChordTypeCount(), 2);
    EXPECT_STREQ(doc.GetStyleName(0), "Swing");
    EXPECT_STREQ(doc.GetVariationName(0), "Go");
    EXPECT_STREQ(doc.GetChordTypeName(0), "");
    EXPECT_STREQ(doc.GetChordTypeName(1), "m");
    EXPECT_STREQ(doc.GetChordTypeName(2), "????????");
    EXPECT_STREQ(doc.GetStyleName(-1), "????????");
    // The shift mode and root tables belong to the catalog, so they answer before any style blob
    // has been read.
    EXPECT_EQ(doc.GetStyleShiftMode(0), 1);
    EXPECT_EQ(doc.SetChordRoot(6, 0), -6); // above the root byte 5

    CPolvane* pattern = doc.GetPatternSequence();
    // A fresh read returns the size of the blob, a repeated request for the same style returns 1
    // and a failure returns 0. Tests use this to tell a real read from a cache hit.
    ASSERT_EQ(doc.LoadStyle(0, pattern), 95);
    EXPECT_EQ(doc.GetStyleWord(), 0xBEEF);
    EXPECT_EQ(doc.GetSectionLength(0), 1);
    ASSERT_EQ(pattern->GetTrackCount(), 2);
    ASSERT_EQ(pattern->GetStepCount(0, 0), 1);
    EXPECT_EQ(pattern->GetStepStatus(0, 0, 0), 0x90);
    EXPECT_EQ(pattern->GetStepData1(0, 0, 0), 60);
    EXPECT_EQ(pattern->GetStepData2(0, 0, 0), 100);
    // The tick comes back unsigned, so the stored -1 reads as all ones.
    EXPECT_EQ(pattern->GetStepTick(0, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pattern->GetStepValue(0, 0, 0), 0x40000030u);
    // The flags are the top byte of the step value: 0x40000030 gives 0x40.
    EXPECT_EQ(pattern->GetStepFlags(0, 0, 0), 0x40);
    EXPECT_EQ(pattern->GetStepStatus(1, 0, 0), 0xC0);
    EXPECT_EQ(doc.LoadStyle(0, pattern), 1); // the cached style
    EXPECT_TRUE(Messages().empty());
}

// Runs the reader on every proper prefix of a valid file, from empty to one byte short, to show
// that each length is either refused or read up to the last style that is complete.
TEST_F(ZyBase, FileCutAtEveryOffsetFailsCleanly)
{
    const acc::File f = FileOf({StyleOf("A", 3, {1, 1}, [](int t, int b) { return acc::Block{On(uint8_t(40 + t + b), 90)}; }),
                                StyleOf("B", 2, {2}, [](int, int) { return acc::Block{On(50, 90), On(52, 90)}; })},
                               {0, 1});
    const std::vector<uint8_t> bytes = acc::Write(f);
    const acc::Layout l = acc::LayoutOf(f);
    // The section table, with one byte per variation, closes the catalog. From this length on the
    // file loads, even though style blobs may still be cut.
    const size_t nCatalogEnd = l.sectionTable + f.variations.size();
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        CZyBaseDoc doc;
        Use(doc, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
        const bool bCatalog = n >= nCatalogEnd;
        ASSERT_EQ(doc.LoadPatternFile(), bCatalog ? 0xFF : 0);
        EXPECT_EQ(Messages(), bCatalog ? std::vector<std::string>{} : std::vector<std::string>{AnsiText(kMsgBadFormat)});
        if (!bCatalog) {
            EXPECT_STREQ(doc.GetStyleName(0), "????????");
            // After a failed load SelectStyle tries the file again, which is why one more message
            // appears here.
            EXPECT_EQ(doc.SelectStyle(0), nullptr);
            EXPECT_EQ(Messages().size(), 1u) << "again on every attempt";
            continue;
        }
        for (int s = 0; s < 2; ++s) {
            // Each style is judged by its own end only: a cut inside one blob must not spoil
            // another that is wholly present.
            const bool bWhole = n >= l.blobs[size_t(s)] + l.blobSizes[size_t(s)];
            CPolvane* pattern = doc.GetPatternSequence();
            EXPECT_EQ(doc.LoadStyle(s, pattern), bWhole ? int(l.blobSizes[size_t(s)]) : 0);
            // Style 0 was built with 3 tracks and style 1 with 2, hence 3 - s. A style that cannot
            // be read leaves the pattern empty instead of showing the previous one.
            EXPECT_EQ(pattern->GetTrackCount(), bWhole ? 3 - s : 0);
            EXPECT_EQ(doc.Generate(0, 0, 0, 255), bWhole ? 0x1234 : 0);
        }
        // A cut style blob fails silently; only a broken catalog shows a box.
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(ZyBase, MalformedFilesAreRefused)
{
    const acc::File f = FileOf({StyleOf("A", 2, {1}, [](int, int) { return acc::Block{On(40, 90)}; })});
    const std::vector<uint8_t> good = acc::Write(f);
    const acc::Layout l = acc::LayoutOf(f);
    // Overwrites bytes in a copy of the good file without changing its length, so every other
    // offset stays valid and each case differs only where it is patched.
    auto with = [&good](std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> patches) {
        std::vector<uint8_t> v = good;
        for (const auto& [at, bytes] : patches)
            std::copy(bytes.begin(), bytes.end(), v.begin() + long(at));
        return v;
    };
    // The low two bytes of the blob size, used to store a size that is one too small.
    const uint8_t lo = uint8_t(l.blobSizes[0]), hi = uint8_t(l.blobSizes[0] >> 8);
    // One chord type whose name starts at the old end and has no terminator.
    std::vector<uint8_t> unterminated = with({{12 + 8, {1, 0}}, {12 + 28, {uint8_t(good.size()), uint8_t(good.size() >> 8), 0, 0}}});
    // The patched name offset equals the old file length, so the name begins with these three
    // letters and reaches the end of the file without a zero byte.
    unterminated.insert(unterminated.end(), {'a', 'b', 'c'});
    // Patch offsets follow the layout: 1 is in the magic, 6 the version, 8 the directory offset,
    // and 12 + n a directory field. With one style, 76 holds the blob offset and 80 its size.
    // Inside the blob, 66 is the track count and 68 the step count of the first block. Size 66
    // fails because word, lengths and track count alone need 67 bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message; // of LoadPatternFile; NULL when it loads
        bool bStyle;         // LoadStyle(0) reads the style
    } cases[] = {
        {"the good file", good, nullptr, true},
        {"magic", with({{1, {'D'}}}), kMsgBadFormat, false},
        {"version 2", with({{6, {2}}}), kMsgBadVersion, false},
        {"directory past the end", with({{8, {0xF0, 0xFF, 0xFF, 0x7F}}}), kMsgBadFormat, false},
        {"65 variations", with({{18, {65}}}), kMsgBadFormat, false},
        {"65535 styles", with({{16, {0xFF, 0xFF}}}), kMsgBadFormat, false},
        {"names run off the end", with({{12 + 28, {uint8_t(good.size() - 1), uint8_t((good.size() - 1) >> 8)}}}),
         kMsgBadFormat, false},
        {"section table past the end", with({{12 + 40, {0xFF, 0xFF, 0xFF, 0xFF}}}), kMsgBadFormat, false},
        {"style index past the end", with({{12 + 16, {0xFF, 0xFF, 0xFF, 0x7F}}}), nullptr, false},
        {"blob size 0", with({{80, {0, 0, 0, 0}}}), nullptr, false},
        {"blob size 40000", with({{80, {0x40, 0x9C, 0, 0}}}), nullptr, false},
        {"blob past the end", with({{76, {0xF0, 0xFF, 0xFF, 0xFF}}}), nullptr, false},
        {"more tracks than the blob holds", with({{l.blobs[0] + 66, {3}}}), nullptr, false},
        {"more steps than the blob holds", with({{l.blobs[0] + 68, {3}}}), nullptr, false},
        {"a name without its terminator at the end", unterminated, kMsgBadFormat, false},
        {"blob shorter than its head", with({{80, {66, 0, 0, 0}}}), nullptr, false},
        {"blob size one byte short", with({{80, {uint8_t(lo - 1), hi}}}), nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The SelectStyle call at the end of a refused case shows its box again, so the list is
        // emptied before the next case.
        plat::test::ClearMessageBoxes();
        CZyBaseDoc doc;
        Use(doc, c.bytes);
        EXPECT_EQ(doc.LoadPatternFile(), c.message ? 0 : 0xFF);
        EXPECT_EQ(Messages(), c.message ? std::vector<std::string>{AnsiText(c.message)} : std::vector<std::string>{});
        CPolvane* pattern = doc.GetPatternSequence();
        // Above 1 means the blob was read just now; 0 is a failure and 1 would be a cache hit.
        EXPECT_EQ(doc.LoadStyle(0, pattern) > 1, c.bStyle);
        EXPECT_EQ(pattern->GetTrackCount(), c.bStyle ? 2 : 0);
        // A failed style stays cached, with an empty pattern.
        EXPECT_EQ(doc.SelectStyle(0) != nullptr, c.message == nullptr);
        EXPECT_EQ(pattern->GetTrackCount(), c.bStyle ? 2 : 0);
    }
    // A malformed file shows its message on every attempt.
    plat::test::ClearMessageBoxes();
    CZyBaseDoc doc;
    Use(doc, with({{6, {2}}}));
    doc.LoadPatternFile();
    doc.LoadPatternFile();
    EXPECT_EQ(Messages().size(), 2u);
}

// An absent file is treated differently from a malformed one: its boxes stop after two, while a
// malformed file complains on every attempt.
TEST_F(ZyBase, MissingFileShowsTwoMessagesThenBehavesAsWithout)
{
    CZyBaseDoc doc;
    // The path is filled in only when a load is attempted; until then it reads as a question mark.
    EXPECT_STREQ(doc.GetPatternFilePath(), "?");
    EXPECT_EQ(doc.LoadPatternFile(), 0); // the default name: not in this folder
    EXPECT_EQ(std::string(doc.GetPatternFilePath()), m_folder + "/Vantrix.ACC");
    EXPECT_EQ(doc.Generate(0, 0, 0, 255), 0);
    EXPECT_EQ(doc.SelectStyle(0), nullptr);
    EXPECT_STREQ(doc.GetVariationName(0), "????????");
    // Without a file the answer for root 3 is 12, not the root itself.
    EXPECT_EQ(doc.SetChordRoot(3, 0), 12);
    EXPECT_EQ(doc.GetStyleShiftMode(0), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{AnsiText(kMsgMissing), AnsiText(kMsgMissingAgain)}));

    // The file found later, under another case, loads.
    Put("vantrix.acc", acc::Write(acc::SampleFile()));
    // An earlier miss is not final: the next load looks again, and the name matches whatever its
    // case.
    EXPECT_EQ(doc.LoadPatternFile(), 0xFF);
    EXPECT_STREQ(doc.GetStyleName(1), "Waltz");
}

// No file is loaded, so these mappings come from tables built into the document. A voicing row
// holds four notes from low to high, and the pitch class of the pattern note picks one: C the
// last, E the third, G the second. In voicing 1 of chord 0 that gives 67, 64 and 60. Unmatched
// notes and rows outside the voicing table give 255, while the shift functions return the note
// unchanged for a row outside theirs.
TEST_F(ZyBase, NoteTables)
{
    CZyBaseDoc doc;
    // All lookups run while the array is built; the loop below only compares. The byte arithmetic
    // case raises 255 by one, which wraps to 0.
    struct Case {
        const char* what;
        int got, want;
    } cases[] = {
        {"voicing pc 0", doc.MapPatternNote(60, 0, 1, 0, 0), 67},
        {"voicing pc 4", doc.MapPatternNote(64, 0, 1, 0, 0), 64},
        {"voicing pc 7", doc.MapPatternNote(67, 0, 1, 0, 0), 60},
        {"voicing other", doc.MapPatternNote(62, 0, 1, 0, 0), 255},
        {"octave plays no part", doc.MapPatternNote(48, 0, 1, 0, 0), 67},
        {"four-note voicing", doc.MapPatternNote(71, 7, 2, 0, 0), 60},
        {"irregular row", doc.GetVoicingNote(60, 14, 1, 3, FALSE), 68},
        {"top only", doc.GetVoicingNote(0, 6, 3, 7, TRUE), 79},
        {"variation 4 unmapped", doc.MapPatternNote(62, 0, 1, 4, 0), 62},
        {"shift on low byte", doc.MapPatternNote(61, 0, 1, 0, 0x101), 62},
        {"no shift on the high byte", doc.MapPatternNote(61, 0, 1, 0, 0x100), 255},
        {"chord shift", doc.ShiftChordNote(61, 0, 0), 62},
        {"chord shift down", doc.ShiftChordNote(64, 5, 0), 63},
        {"chord shift variation 4", doc.ShiftChordNote(61, 0, 4), 61},
        {"chord shift row 32", doc.ShiftChordNote(61, 32, 0), 61},
        {"bass row replaced", doc.ShiftBassNote(69, 5, 0), 67},
        {"chord row of the same", doc.ShiftChordNote(69, 5, 0), 68},
        {"bass row kept", doc.ShiftBassNote(61, 0, 0), 62},
        {"bass shift variation 4", doc.ShiftBassNote(69, 5, 4), 69},
        {"byte arithmetic", doc.ShiftChordNote(255, 0, 0), 0},
        {"chord type outside the table", doc.GetVoicingNote(60, 32, 0, 0, FALSE), 255},
        {"voicing outside the table", doc.GetVoicingNote(60, 0, 4, 0, TRUE), 255},
        {"shift outside the table", doc.ShiftChordNote(61, 40, 0), 61},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(ZyBase, ChordRootTransposition)
{
    acc::File f = FileOf({StyleOf("5", 2, {1}, [](int, int) { return acc::Block{}; }),
                          StyleOf("11", 2, {1}, [](int, int) { return acc::Block{}; })});
    // A chord root above the style's root byte drops an octave, and one equal to it stays. Root 9
    // therefore becomes 9 - 12 = -3 with byte 5 but stays 9 with byte 11, and root 12 exceeds both
    // and becomes 0.
    f.styles[0].root = 5;
    f.styles[1].root = 11;
    CZyBaseDoc doc;
    Use(doc, acc::Write(f));
    ASSERT_EQ(doc.LoadPatternFile(), 0xFF);
    EXPECT_EQ(doc.SetChordRoot(9, 0), -3);
    EXPECT_EQ(doc.SetChordRoot(9, 1), 9);
    EXPECT_EQ(doc.SetChordRoot(12, 0), 0);
    EXPECT_EQ(doc.SetChordRoot(12, 1), 0);
    EXPECT_EQ(doc.SetChordRoot(5, 0), 5);
    EXPECT_EQ(doc.SetChordRoot(11, 7), 11) << "a style outside the table drops no root";
}

TEST_F(ZyBase, GenerationTakesTheVariationsBlocksAndFiltersSteps)
{
    // Sections of 4, 4 and 2 blocks; block b of track t holds a drum note
    // 30 + b and the steps that generation must drop.
    auto make = [](int t, int b) {
        // The tick carries the block number and the value is 999, so the assertions can tell which
        // block was copied and that both fields come through.
        acc::Block blk{On(uint8_t(30 + b), 100, b, 999)};
        if (t == 0) {
            blk.push_back(acc::Event{0xFF, 0x51, 2, 0, 0});     // a meta event
            blk.push_back(On(31, 0));                           // velocity 0
            blk.push_back(acc::Event{0x70, 1, 1, 0, 0});        // not a status
            blk.push_back(acc::Event{0xC0, 5, 0, 0, 0});        // data 2 zero
            blk.push_back(acc::Event{0xB0, 7, 100, 5, 0});      // volume
        }
        return blk;
    };
    CZyBaseDoc doc;
    Use(doc, acc::Write(FileOf({StyleOf("S", 3, {4, 4, 2}, make)}, {1, 2, 0, 70})));
    // No explicit load is needed: SelectStyle reads the file and then the style.
    ASSERT_NE(doc.SelectStyle(0), nullptr);
    // The table {1, 2, 0, 70} sends variation 1 to section 2. Sections 0 and 1 take 4 blocks each,
    // so it plays blocks 8 and 9, whose notes are 38 and 39. A variation outside the file answers
    // -1.
    EXPECT_EQ(doc.GetVariationSection(1), 2);
    EXPECT_EQ(doc.GetVariationSection(4), -1);

    EXPECT_EQ(doc.Generate(1, 0, 0, 255), 0x1234);
    // The same sequence is refilled by each Generate, so this pointer is kept and read again after
    // the later calls.
    const CPolvane* out = doc.GetOutputSequence();
    ASSERT_EQ(out->GetTrackCount(), 2) << "the last pattern track never reaches the output";
    ASSERT_EQ(out->GetBlockCount(0), 2);
    EXPECT_EQ(Notes(out, 0, 0), (std::vector<std::pair<int, int>>{{38, 100}, {7, 100}}));
    EXPECT_EQ(Notes(out, 0, 1), (std::vector<std::pair<int, int>>{{39, 100}, {7, 100}}));
    EXPECT_EQ(out->GetStepTick(0, 1, 0), 9u);
    EXPECT_EQ(out->GetStepValue(0, 1, 0), 999u);
    EXPECT_EQ(out->GetStepStatus(0, 1, 1), 0xB0);

    // A lower status limit drops the controller too.
    doc.Generate(1, 0, 0, 0xB0);
    EXPECT_EQ(Notes(out, 0, 0), (std::vector<std::pair<int, int>>{{38, 100}}));
    // Section 0 starts at block 0.
    doc.Generate(2, 0, 0, 255);
    EXPECT_EQ(out->GetBlockCount(0), 4);
    EXPECT_EQ(Notes(out, 0, 3).front().first, 33);
    // A section beyond the 64 and a variation outside the file play nothing.
    for (int v : {3, 4, -1}) {
        doc.Generate(v, 0, 0, 255);
        // The output keeps its tracks but they hold no blocks, so an unplayable variation also
        // clears what the previous one left.
        EXPECT_EQ(out->GetTrackCount(), 2);
        EXPECT_EQ(out->GetBlockCount(0), 0) << v;
    }
}

TEST_F(ZyBase, TracksMapTheirNotesByRole)
{
    // Tracks 0..5 each play C and E; track 3 by the style's shift mode.
    auto make = [](int, int) { return acc::Block{On(60, 90), On(64, 90), On(62, 90)}; };
    // Seven pattern tracks are needed to see six in the output, since the last one is not copied.
    acc::File f = FileOf({StyleOf("voicing", 7, {1}, make), StyleOf("shift", 7, {1}, make)});
    f.styles[1].shiftMode = 1;
    CZyBaseDoc doc;
    Use(doc, acc::Write(f));
    for (int style = 0; style < 2; ++style) {
        SCOPED_TRACE(style);
        ASSERT_NE(doc.SelectStyle(style), nullptr);
        // Root 0 means no transposition, so the expected notes are the plain table values.
        doc.SetChordRoot(0, style);
        doc.Generate(0, 5, 0, 255); // minor: voicing 0 of chord 5 is 255 55 60 63
        const CPolvane* out = doc.GetOutputSequence();
        ASSERT_EQ(out->GetTrackCount(), 6);
        using V = std::vector<std::pair<int, int>>;
        EXPECT_EQ(Notes(out, 0, 0), (V{{60, 90}, {64, 90}, {62, 90}}));
        EXPECT_EQ(Notes(out, 1, 0), (V{{60, 90}, {63, 90}, {62, 90}}));
        // Tracks 2 and 4 use the voicing: C becomes the top note 63, E the next one, 60, and D has
        // no voice and is dropped. Track 1 shifts instead, lowering E to 63 and keeping D, while
        // tracks 0 and 5 play as written.
        EXPECT_EQ(Notes(out, 2, 0), (V{{63, 90}, {60, 90}}));
        EXPECT_EQ(Notes(out, 3, 0), (style == 0 ? V{{63, 90}, {60, 90}} : V{{60, 90}, {63, 90}, {62, 90}}));
        EXPECT_EQ(Notes(out, 4, 0), (V{{63, 90}, {60, 90}}));
        EXPECT_EQ(Notes(out, 5, 0), (V{{60, 90}, {64, 90}, {62, 90}}));
    }
}

// When the root changes, the voicing chosen is the one whose top note, once transposed, lies
// nearest to the previous top. The rows form one sequence, because each starts from the top note
// the row before it left; reordering them changes the expected values.
TEST_F(ZyBase, NearestVoicingFollowsTheRoot)
{
    CZyBaseDoc doc;
    Use(doc, acc::Write(acc::SampleFile()));
    ASSERT_NE(doc.SelectStyle(0), nullptr);
    // Top notes of chord 0: 64, 67, 72, 76; the previous top starts at 64.
    struct Step {
        int root, chord, transposition, voicing, top;
    } steps[] = {
        {0, 0, 0, 0, 64},  // |64 - 0 - 64| = 0
        {5, 0, 5, 0, 69},  // |64 - 5 - 64| = 5 beats |59 - 67| = 8
        {7, 0, 7, 0, 71},  // 2
        {9, 0, -3, 2, 69}, // |71 + 3 - 72| = 2
        {9, 6, -3, 2, 69}, // the same root keeps the voicing, though chord 6's voicing 1 is nearer
        {2, 7, 2, 1, 69},  // chord 7 tops 64 67 71 76: |69 - 2 - 67| = 0
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.root);
        EXPECT_EQ(doc.SetChordRoot(s.root, 0), s.transposition);
        // For root 9 the target is 71 + 3 = 74, equally far from tops 72 and 76; the earlier
        // voicing, 2, wins. The new top is then 72 - 3 = 69, which the next root change measures
        // from.
        doc.Generate(0, s.chord, 0, 255);
        EXPECT_EQ(doc.GetVoicingInUse(), s.voicing);
        EXPECT_EQ(doc.GetPreviousTopNote(), s.top);
    }
}

TEST_F(ZyBase, StyleCacheAndCodes)
{
    acc::File f = FileOf({StyleOf("0", 2, {1}, [](int, int) { return acc::Block{On(40, 90)}; }),
                          StyleOf("1", 2, {1}, [](int, int) { return acc::Block{On(60, 90), On(64, 90), On(67, 90)}; }),
                          StyleOf("2", 2, {1}, [](int, int) { return acc::Block{}; })});
    std::vector<uint8_t> bytes = acc::Write(f);
    const acc::Layout l = acc::LayoutOf(f);
    // The style index holds all blob offsets first and then all sizes. With three styles the sizes
    // start at 76 + 12, and style 2's is 8 bytes further.
    bytes[76 + 4 * 3 + 2 * 4] = 0; // style 2's size 0
    bytes[76 + 4 * 3 + 2 * 4 + 1] = 0;
    CZyBaseDoc doc;
    Use(doc, bytes);
    CPolvane* pattern = doc.GetPatternSequence();

    // The cache also starts at -1, so a bare comparison with the cached number would wrongly
    // report a hit here.
    EXPECT_EQ(doc.LoadStyle(-1, pattern), 0) << "-1 is no style";
    EXPECT_EQ(doc.LoadStyle(3, pattern), 0);
    EXPECT_EQ(doc.GetCachedStyle(), -1);
    EXPECT_EQ(doc.LoadStyle(0, pattern), int(l.blobSizes[0]));
    EXPECT_EQ(doc.LoadStyle(0, pattern), 1);
    EXPECT_EQ(doc.LoadStyle(1, pattern), int(l.blobSizes[1]));
    EXPECT_EQ(pattern->GetStepData1(0, 0, 0), 60);
    EXPECT_EQ(doc.LoadStyle(2, pattern), 0);
    EXPECT_EQ(doc.GetCachedStyle(), 2) << "a failed style is cached";
    EXPECT_EQ(pattern->GetTrackCount(), 0);
    // A result of 1 says only that the style is the cached one; after a failed read the pattern
    // behind it is still empty.
    EXPECT_EQ(doc.LoadStyle(2, pattern), 1);

    // Codes load the file and answer NULL without that many styles.
    for (int code : {10001, 10002, 10003, 10005})
        EXPECT_EQ(doc.SelectStyle(code), nullptr) << code;
    // The warm-up generates variation 0 of every chord type from style 1.
    doc.SetReferenceNote(0);
    EXPECT_EQ(doc.SelectStyle(10004), nullptr);
    EXPECT_EQ(doc.GetReferenceNote(), 52);
    // The warm-up leaves its style in the cache and its last result in the output sequence.
    EXPECT_EQ(doc.GetCachedStyle(), 1);
    // Track 0 plays as written.
    EXPECT_EQ(Notes(doc.GetOutputSequence(), 0, 0), (std::vector<std::pair<int, int>>{{60, 90}, {64, 90}, {67, 90}}));

    // Another file forgets the cached style.
    Use(doc, acc::Write(FileOf({StyleOf("x", 2, {1}, [](int, int) { return acc::Block{On(70, 90)}; }),
                                StyleOf("y", 2, {1}, [](int, int) { return acc::Block{On(71, 90)}; })})),
        "Other.acc");
    // Style 1 was the cached number before the file changed, so a result of 1 here would mean the
    // old file's pattern was being reused.
    EXPECT_GT(doc.LoadStyle(1, pattern), 1);
    EXPECT_EQ(pattern->GetStepData1(0, 0, 0), 71);
}

TEST_F(ZyBase, ShippedFileBesideTheLibrary)
{
    zy::SetPatternFolder(""); // the module's own folder: where the build put the file
    CZyBaseDoc doc;
    doc.SetPatternFileName(zy::kControlPatternFile);
    ASSERT_EQ(doc.LoadPatternFile(), 0xFF) << doc.GetPatternFilePath();
    EXPECT_EQ(doc.GetStyleCount(), 4);
    EXPECT_EQ(doc.GetVariationCount(), 8);
    EXPECT_EQ(doc.GetChordTypeCount(), 32);
    EXPECT_STREQ(doc.GetStyleName(3), "Slow Rock");
    EXPECT_STREQ(doc.GetChordTypeName(12), "m7");
    // Generates from each style on one document, so a style that leaves state behind would disturb
    // the next.
    for (int style = 0; style < 4; ++style) {
        ASSERT_NE(doc.SelectStyle(style), nullptr);
        doc.SetChordRoot(2, style);
        EXPECT_NE(doc.Generate(1, 12, 0, 255), 0);
        const CPolvane* out = doc.GetOutputSequence();
        // Five output tracks come from six in the pattern. Each must have at least one step in its
        // first block.
        ASSERT_EQ(out->GetTrackCount(), 5);
        for (int t = 0; t < 5; ++t)
            EXPECT_GT(out->GetStepCount(t, 0), 0) << style << " " << t;
    }
    EXPECT_TRUE(Messages().empty());
}
