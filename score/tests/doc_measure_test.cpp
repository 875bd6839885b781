// Measures, symbols and lyrics through the document.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "score/quelmo_doc.h"
#include "doc_test_util.h"
#include "test_support.h"
#include "test_util.h"

namespace {

using Path = qt::HookPath;
using qt::HookDoc;

// Measure (0, 0, 0, 1) with two symbols and two lyrics, built through the
// interface; measure 0 stays empty.
void BuildMeasure(CQuelmoDoc& doc)
{
    // Each level is inserted before the one inside it, because an insert needs its parent to
    // exist. The ASSERT macros return without a value, so this helper has to be void.
    ASSERT_TRUE(doc.InsertPage(0));
    ASSERT_TRUE(doc.InsertSystem(0, 0));
    ASSERT_TRUE(doc.InsertPart(0, 0, 0));
    ASSERT_TRUE(doc.InsertMeasure(0, 0, 0, 0));
    ASSERT_TRUE(doc.InsertMeasure(0, 0, 0, 1));
    for (int i = 0; i < 2; ++i) {
        // The index equals the number of elements already there, so these inserts append.
        ASSERT_TRUE(doc.InsertSymbol(0, 0, 0, 1, i));
        ASSERT_TRUE(doc.InsertLyric(0, 0, 0, 1, i));
    }
}

// A path is page, system, part, measure and symbol, with -1 where the change concerns the measure
// as a whole. Changes to lyrics are reported with this measure path too.
const Path kMeasure{0, 0, 0, 1, -1};
const Path kSymbol1{0, 0, 0, 1, 1};
const int kPath[4] = {0, 0, 0, 1};

// Saves one document and opens the file in the other, replacing whatever that one held, so the
// same target can be used repeatedly.
void Reload(CQuelmoDoc& doc, CQuelmoDoc& other)
{
    const std::string path = plat::test::TempPath("reload.qdf");
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    ASSERT_TRUE(other.OnOpenDocument(path.c_str()));
}

// Tells what a setter does when called again with the value already stored, and whether its change
// also raises the score flag. The flag stays down for lyrics and the symbol colour, which are of
// the kind Modified.
enum class Kind {
    Score,      // compared, both flags
    Modified,   // compared, the modified flag only
    Uncompared, // both flags even for the stored value
};

// One settable value with its own check. The check runs before the change, after it and on a
// document read back from the file, so the value written must differ from the default.
struct Attribute {
    const char* name;
    std::function<BOOL(CQuelmoDoc&)> set;
    std::function<bool(CQuelmoDoc&)> stored;
    Kind kind;
    Path hook;
};

// The order of the entries matters: the reference count of 3 must come before the reference at
// index 2, and the data size of 2 before the byte at index 1. Since all the checks run again after
// the reload, no entry may disturb the value of an earlier one.
std::vector<Attribute> MeasureSymbolLyric()
{
    using D = CQuelmoDoc;
    // The getter fills the point and returns a pointer to it. The dereference copies the value out
    // before the local point goes out of scope.
    auto pos = [](D& d, int i) {
        POINT pt;
        return *d.GetSymbolPosition(&pt, 0, 0, 0, 1, 1, i);
    };
    // Several values sit where a wrong width or sign would show: 40000 is above the signed 16-bit
    // limit, 0xAB has its top bit set, 384 does not fit a byte, and some positions are negative.
    return {
        {"number", [](D& d) { return d.SetMeasureNumber(0, 0, 0, 1, 40000); },
         [](D& d) { return d.GetMeasureNumber(0, 0, 0, 1) == 40000; }, Kind::Score, kMeasure},
        {"x", [](D& d) { return d.SetMeasureX(0, 0, 0, 1, -12); }, [](D& d) { return d.GetMeasureX(0, 0, 0, 1) == -12; },
         Kind::Score, kMeasure},
        {"start bar", [](D& d) { return d.SetMeasureBar(0, 0, 0, 1, 0, 4); },
         [](D& d) { return d.GetMeasureBar(0, 0, 0, 1, 0) == 4; }, Kind::Score, kMeasure},
        {"end bar", [](D& d) { return d.SetMeasureBar(0, 0, 0, 1, 1, 6); },
         [](D& d) { return d.GetMeasureBar(0, 0, 0, 1, 1) == 6; }, Kind::Score, kMeasure},
        {"bar setting", [](D& d) { return d.SetMeasureBarSetting(0, 0, 0, 1, 1, 9); },
         [](D& d) { return d.GetMeasureBarSetting(0, 0, 0, 1, 1) == 9; }, Kind::Score, kMeasure},
        {"clef", [](D& d) { return d.SetMeasureClef(0, 0, 0, 1, 1, 2); },
         [](D& d) { return d.GetMeasureClef(0, 0, 0, 1, 1) == 2; }, Kind::Uncompared, kMeasure},
        {"clef position", [](D& d) { return d.SetMeasureClefPosition(0, 0, 0, 1, 0, 4); },
         [](D& d) { return d.GetMeasureClefPosition(0, 0, 0, 1, 0) == 4; }, Kind::Uncompared, kMeasure},
        {"key", [](D& d) { return d.SetMeasureKeySignature(0, 0, 0, 1, -6); },
         [](D& d) { return d.GetMeasureKeySignature(0, 0, 0, 1) == -6; }, Kind::Uncompared, kMeasure},
        {"key setting", [](D& d) { return d.SetMeasureKeySetting(0, 0, 0, 1, 0); },
         [](D& d) { return d.GetMeasureKeySetting(0, 0, 0, 1) == FALSE; }, Kind::Uncompared, kMeasure},
        {"time", [](D& d) {
             // The denominator 129 is a code and not a note value; GetMeasureMeter turns this pair
             // into 2/2. The plain getter must hand back the code unchanged.
             const BYTE ts[2] = {2, 129};
             return d.SetMeasureTimeSignature(0, 0, 0, 1, ts);
         },
         [](D& d) {
             BYTE ts[2] = {};
             return d.GetMeasureTimeSignature(0, 0, 0, 1, ts) && ts[0] == 2 && ts[1] == 129;
         },
         Kind::Uncompared, kMeasure},
        {"symbol kind", [](D& d) { return d.SetSymbolKind(0, 0, 0, 1, 1, 130); },
         [](D& d) { return d.GetSymbolKind(0, 0, 0, 1, 1) == 130; }, Kind::Score, kSymbol1},
        {"symbol position", [](D& d) { return d.SetSymbolPosition(0, 0, 0, 1, 1, 3, -16, 300); },
         [pos](D& d) { return pos(d, 3) == POINT{-16, 300}; }, Kind::Score, kSymbol1},
        {"symbol reference count", [](D& d) { return d.SetSymbolRefCount(0, 0, 0, 1, 1, 3); },
         [](D& d) { return d.GetSymbolRefCount(0, 0, 0, 1, 1) == 3; }, Kind::Score, kSymbol1},
        {"symbol reference", [](D& d) { return d.SetSymbolRef(0, 0, 0, 1, 1, 2, 77); },
         [](D& d) { return d.GetSymbolRef(0, 0, 0, 1, 1, 2) == 77; }, Kind::Score, kSymbol1},
        {"symbol option", [](D& d) { return d.SetSymbolOption(0, 0, 0, 1, 1, 15, 0xAB); },
         [](D& d) { return d.GetSymbolOption(0, 0, 0, 1, 1, 15) == 0xAB; }, Kind::Score, kSymbol1},
        {"symbol end tick", [](D& d) { return d.SetSymbolTime(0, 0, 0, 1, 1, 1, 384); },
         [](D& d) { return d.GetSymbolTime(0, 0, 0, 1, 1, 1) == 384; }, Kind::Score, kSymbol1},
        {"symbol colour", [](D& d) { return d.SetSymbolColor(kPath, 1, RGB(0, 0, 255)); },
         [](D& d) { return d.GetSymbolColor(kPath, 1) == RGB(0, 0, 255); }, Kind::Modified, kSymbol1},
        {"lyric hyphen", [](D& d) { return d.SetLyricHyphenOffset(0, 0, 0, 1, 1, -7); },
         [](D& d) { return d.GetLyricHyphenOffset(0, 0, 0, 1, 1) == -7; }, Kind::Modified, kMeasure},
        {"lyric position", [](D& d) { return d.SetLyricPosition(0, 0, 0, 1, 1, 25, -30); },
         [](D& d) {
             POINT pt;
             return *d.GetLyricPosition(&pt, 0, 0, 0, 1, 1) == POINT{25, -30};
         },
         Kind::Modified, kMeasure},
        {"lyric line", [](D& d) { return d.SetLyricLineIndex(0, 0, 0, 1, 1, 2); },
         [](D& d) { return d.GetLyricLineIndex(0, 0, 0, 1, 1) == 2; }, Kind::Modified, kMeasure},
        {"lyric data size", [](D& d) { return d.SetLyricDataSize(0, 0, 0, 1, 1, 2); },
         [](D& d) { return d.GetLyricDataSize(0, 0, 0, 1, 1) == 2; }, Kind::Modified, kMeasure},
        {"lyric data byte", [](D& d) { return d.SetLyricDataByte(0, 0, 0, 1, 1, 1, 0xEE); },
         [](D& d) { return d.GetLyricDataByte(0, 0, 0, 1, 1, 1) == 0xEE; }, Kind::Modified, kMeasure},
        {"lyric text", [](D& d) { return d.SetLyricText(0, 0, 0, 1, 1, AnsiText("あいう")); },
         [](D& d) {
             // The null check comes first because a lyric without a block has no text pointer. The
             // size is that of the block, 8, and not the 6 bytes the three characters take.
             const char* p = d.GetLyricText(0, 0, 0, 1, 1);
             return p && std::string(p) == AnsiText("あいう") && d.GetLyricTextSize(0, 0, 0, 1, 1) == 8;
         },
         Kind::Modified, kMeasure},
    };
}

TEST(DocMeasureSymbolLyric, EveryAttributeGoesThroughTheProtocolAndTheFile)
{
    HookDoc doc;
    BuildMeasure(doc);
    // A text goes only into a block that holds it.
    ASSERT_TRUE(doc.SetLyricTextSize(0, 0, 0, 1, 1, 8));
    const std::vector<Attribute> attributes = MeasureSymbolLyric();
    for (const Attribute& a : attributes) {
        SCOPED_TRACE(a.name);
        // If the value were there already, the refused call could not be told from a successful
        // one, and the test would prove nothing about the setter.
        ASSERT_FALSE(a.stored(doc)) << "the value must differ from the default";

        // The hook must see the path of the changed element. The last argument says whether the
        // score flag is expected along with the modified flag, which holds for the compared score
        // values and for the uncompared ones.
        doc.ExpectRefusedThenWritten([&] { return a.set(doc); }, [&] { return a.stored(doc); }, a.hook,
                                     a.kind != Kind::Modified);

        // Again: only the uncompared ones ask and raise their flags.
        doc.Quiet();
        // The same value is set a second time. A compared setter returns TRUE without asking the
        // hook or raising a flag; an uncompared one goes through the whole protocol again.
        EXPECT_TRUE(a.set(doc));
        const bool bAgain = a.kind == Kind::Uncompared;
        EXPECT_EQ(doc.calls.size(), bAgain ? 1u : 0u);
        EXPECT_EQ(doc.IsModified(), bAgain);
        EXPECT_EQ(doc.IsScoreChanged(), bAgain);
    }

    CQuelmoDoc reloaded;
    Reload(doc, reloaded);
    // All values are checked together after one save, so a field that overlapped another in the
    // file would be noticed here.
    for (const Attribute& a : attributes) {
        SCOPED_TRACE(a.name);
        EXPECT_TRUE(a.stored(reloaded));
    }
    // The mark colour is never stored.
    EXPECT_TRUE(doc.SetSymbolMarkColor(0, 0, 0, 1, 0, 255));
    Reload(doc, reloaded);
    // Symbol 0 still has kind 0, so the collecting of end and break marks at load does not colour
    // it either. The 255 set above would be seen here if it had been written to the file.
    EXPECT_EQ(reloaded.GetSymbolMarkColor(0, 0, 0, 1, 0), 0u);
}

TEST(DocMeasureSymbolLyric, MissingElementsAnswerZeroAndFalseWithoutTheHook)
{
    HookDoc doc;
    BuildMeasure(doc);
    // Building the measure has itself called the hook and raised the flags. Quiet clears that
    // record, so the checks at the end see only what this test does.
    doc.Quiet();
    // Both buffers start with recognizable values because the getters treat them differently: a
    // missing symbol gives the point (0, 0), while a missing measure leaves the time signature
    // untouched and returns FALSE.
    POINT pt{5, 5};
    BYTE ts[2] = {9, 9};
    EXPECT_EQ(doc.GetMeasureNumber(0, 0, 1, 0), 0);
    EXPECT_EQ(doc.GetSymbolCount(0, 0, 0, 2), 0);
    EXPECT_EQ(doc.GetSymbolPositionCount(0, 0, 0, 1, 2), 0);
    EXPECT_EQ(doc.GetSymbolOptionCount(0, 0, 0, 1, 2), 0);
    EXPECT_EQ(doc.GetSymbolTimeCount(0, 0, 0, 1, -1), 0);
    EXPECT_EQ(*doc.GetSymbolPosition(&pt, 0, 0, 0, 1, 2, 0), (POINT{0, 0}));
    EXPECT_EQ(doc.GetLyricText(0, 0, 0, 1, 2), nullptr);
    EXPECT_FALSE(doc.GetMeasureTimeSignature(1, 0, 0, 0, ts));
    EXPECT_EQ(ts[0], 9);
    EXPECT_EQ(doc.GetSymbolColor(nullptr, 0), 0u);
    // An existing symbol has fixed counts of 16 options, 4 positions and 2 ticks, while a missing
    // one answers 0. A caller can therefore loop over the count without testing for the symbol
    // first.
    EXPECT_EQ(doc.GetSymbolOptionCount(0, 0, 0, 1, 1), 16);
    EXPECT_EQ(doc.GetSymbolPositionCount(0, 0, 0, 1, 1), 4);
    EXPECT_EQ(doc.GetSymbolTimeCount(0, 0, 0, 1, 1), 2);

    // Most of these name a measure, system, symbol or lyric that is not there. The others hand
    // over a null pointer: the colour setter for its path, and the last two for their data
    // although the measure and the lyric exist.
    const std::function<BOOL()> setters[] = {
        [&] { return doc.SetMeasureClef(0, 0, 0, 2, 0, 1); },
        [&] { return doc.SetMeasureKeySignature(0, 1, 0, 0, 1); },
        [&] { return doc.InsertSymbol(0, 0, 0, 2, 0); },
        [&] { return doc.DeleteAllLyrics(0, 0, 0, 2); },
        [&] { return doc.SetSymbolKind(0, 0, 0, 1, 2, 5); },
        [&] { return doc.SetSymbolPositionCount(0, 0, 0, 1, 2, 4); },
        [&] { return doc.SetSymbolColor(nullptr, 0, 1); },
        [&] { return doc.SetSymbolMarkColor(0, 0, 0, 1, 2, 1); },
        [&] { return doc.AppendSymbolRef(0, 0, 0, 1, 5, 1); },
        [&] { return doc.SetLyricText(0, 0, 0, 1, 2, "a"); },
        [&] { return doc.SetLyricTextSize(0, 0, 0, 1, 2, 4); },
        [&] { return doc.SetMeasureTimeSignature(0, 0, 0, 1, nullptr); },
        [&] { return doc.SetLyricText(0, 0, 0, 1, 0, nullptr); },
    };
    for (size_t i = 0; i < std::size(setters); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(setters[i]());
    }
    // Checked once after the loop: a single setter that asked the hook before looking for its
    // element would leave an entry here.
    EXPECT_TRUE(doc.calls.empty());
    EXPECT_FALSE(doc.IsModified());
}

TEST(DocMeasureSymbolLyric, ValuesOutsideTheirRangeStillAnswerTrue)
{
    HookDoc doc;
    BuildMeasure(doc);
    struct Case {
        const char* name;
        std::function<BOOL()> set;
    };
    // Each setter asks the hook, raises the modified flag and returns TRUE, but drops the value.
    // TRUE is therefore no proof that something was stored. Keys 9 and -8 lie beyond seven sharps
    // or flats, and the sides and staves have the indexes 0 and 1.
    const Case cases[] = {
        {"key 9", [&] { return doc.SetMeasureKeySignature(0, 0, 0, 1, 9); }},
        {"key -8", [&] { return doc.SetMeasureKeySignature(0, 0, 0, 1, -8); }},
        {"bar side 2", [&] { return doc.SetMeasureBar(0, 0, 0, 1, 2, 3); }},
        {"bar setting 2", [&] { return doc.SetMeasureBarSetting(0, 0, 0, 1, 2, 3); }},
        {"clef of staff 2", [&] { return doc.SetMeasureClef(0, 0, 0, 1, 2, 3); }},
        {"clef position of staff -1", [&] { return doc.SetMeasureClefPosition(0, 0, 0, 1, -1, 3); }},
        {"lyric byte outside", [&] { return doc.SetLyricDataByte(0, 0, 0, 1, 0, 5, 1); }},
        {"lyric text too long", [&] { return doc.SetLyricText(0, 0, 0, 1, 0, "abc"); }},
        {"3 positions", [&] { return doc.SetSymbolPositionCount(0, 0, 0, 1, 0, 3); }},
        {"0 options", [&] { return doc.SetSymbolOptionCount(0, 0, 0, 1, 0, 0); }},
        {"1 tick", [&] { return doc.SetSymbolTimeCount(0, 0, 0, 1, 0, 1); }},
    };
    // Three bytes hold "ok" with its terminator. The "abc" of the case above would need four, so
    // the old text must survive.
    ASSERT_TRUE(doc.SetLyricTextSize(0, 0, 0, 1, 0, 3));
    ASSERT_TRUE(doc.SetLyricText(0, 0, 0, 1, 0, "ok"));
    // This refers to the live measure, so the checks after the loop see its present fields. The
    // old bar lines and key are copied now for comparison.
    const CQuelmoMeasure& m = *doc.GetMeasure(0, 0, 0, 1);
    const BYTE bars[2] = {m.m_byBarLine[0], m.m_byBarLine[1]};
    const int key = m.m_nKeySignature;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.Quiet();
        EXPECT_TRUE(c.set());
        EXPECT_EQ(doc.calls.size(), 1u);
        EXPECT_TRUE(doc.IsModified());
    }
    EXPECT_EQ(m.m_nKeySignature, key);
    EXPECT_EQ(m.m_byBarLine[0], bars[0]);
    EXPECT_EQ(m.m_byBarLine[1], bars[1]);
    EXPECT_STREQ(doc.GetLyricText(0, 0, 0, 1, 0), "ok");
    // Writing byte 5 of an empty list must not make the list grow.
    EXPECT_EQ(doc.GetLyricDataSize(0, 0, 0, 1, 0), 0);
    EXPECT_EQ(doc.GetSymbolOptionCount(0, 0, 0, 1, 0), 16);

    // The fixed counts themselves are no change; larger ones fail after the hook.
    doc.Quiet();
    // A count below the fixed one is accepted and ignored, as in the cases above. The exact count
    // returns at once without the hook, and a larger one asks the hook and then fails without
    // raising a flag.
    EXPECT_TRUE(doc.SetSymbolPositionCount(0, 0, 0, 1, 0, 4));
    EXPECT_TRUE(doc.SetSymbolOptionCount(0, 0, 0, 1, 0, 16));
    EXPECT_TRUE(doc.SetSymbolTimeCount(0, 0, 0, 1, 0, 2));
    EXPECT_TRUE(doc.calls.empty());
    EXPECT_FALSE(doc.SetSymbolPositionCount(0, 0, 0, 1, 0, 5));
    EXPECT_FALSE(doc.SetSymbolOptionCount(0, 0, 0, 1, 0, 17));
    EXPECT_FALSE(doc.SetSymbolTimeCount(0, 0, 0, 1, 0, 3));
    EXPECT_EQ(doc.calls.size(), 3u);
    EXPECT_FALSE(doc.IsModified());
}

TEST(DocMeasureSymbolLyric, IndexesOutsideASymbolsListsFailAfterTheComparison)
{
    HookDoc doc;
    BuildMeasure(doc);
    struct Case {
        const char* name;
        std::function<BOOL()> set;
        bool bAtOnce; // the value equals the 0 that the index reads as
    };
    // The setters compare first, and an index outside the list reads as 0. Writing 0 there looks
    // like no change and gives TRUE without the hook. Another value passes the comparison, asks
    // the hook and only then fails on the index. For position -1 the y of 1 is enough to differ
    // from (0, 0).
    const Case cases[] = {
        {"position 4 to (0, 0)", [&] { return doc.SetSymbolPosition(0, 0, 0, 1, 0, 4, 0, 0); }, true},
        {"position 4", [&] { return doc.SetSymbolPosition(0, 0, 0, 1, 0, 4, 1, 0); }, false},
        {"position -1", [&] { return doc.SetSymbolPosition(0, 0, 0, 1, 0, -1, 0, 1); }, false},
        {"reference 0 of none", [&] { return doc.SetSymbolRef(0, 0, 0, 1, 0, 0, 3); }, false},
        {"option 16", [&] { return doc.SetSymbolOption(0, 0, 0, 1, 0, 16, 3); }, false},
        {"tick 2", [&] { return doc.SetSymbolTime(0, 0, 0, 1, 0, 2, 3); }, false},
        {"tick 2 to 0", [&] { return doc.SetSymbolTime(0, 0, 0, 1, 0, 2, 0); }, true},
        {"remove reference 0 of none", [&] { return doc.RemoveSymbolRef(0, 0, 0, 1, 0, 0); }, false},
        {"reset 5 positions", [&] { return doc.ResetSymbolPositions(0, 0, 0, 1, 0, 5); }, false},
        {"reset 17 options", [&] { return doc.ResetSymbolOptions(0, 0, 0, 1, 0, 17); }, false},
        {"reset 3 ticks", [&] { return doc.ResetSymbolTimes(0, 0, 0, 1, 0, 3); }, false},
        {"remove lyric byte 0 of none", [&] { return doc.RemoveLyricDataByte(0, 0, 0, 1, 0, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.Quiet();
        EXPECT_EQ(c.set(), c.bAtOnce ? TRUE : FALSE);
        EXPECT_EQ(doc.calls.size(), c.bAtOnce ? 0u : 1u);
        EXPECT_FALSE(doc.IsModified());
    }
    // Negative sizes are refused before anything.
    doc.Quiet();
    // A negative size is caught ahead of the hook, unlike the indexes and counts that are too
    // large in the cases above.
    EXPECT_FALSE(doc.SetSymbolRefCount(0, 0, 0, 1, 0, -1));
    EXPECT_FALSE(doc.ResetSymbolRefs(0, 0, 0, 1, 0, -2));
    EXPECT_FALSE(doc.SetLyricDataSize(0, 0, 0, 1, 0, -1));
    EXPECT_FALSE(doc.ResetLyricData(0, 0, 0, 1, 0, -1));
    EXPECT_FALSE(doc.SetLyricTextSize(0, 0, 0, 1, 0, -1));
    EXPECT_TRUE(doc.calls.empty());
}

TEST(DocMeasureSymbolLyric, ByteListsResizeResetRemoveAndAppend)
{
    HookDoc doc;
    BuildMeasure(doc);
    // Lets one sequence of steps run over two lists that should behave alike. They differ in
    // bScore: symbol references raise the score flag, lyric bytes do not.
    struct List {
        const char* name;
        std::function<BOOL(int)> size, reset, remove;
        std::function<BOOL(int, BYTE)> set;
        std::function<BOOL(BYTE)> append;
        std::function<std::vector<int>()> get;
        bool bScore;
    };
    // Reads the list afresh through the document's getters at each call, so the comparison covers
    // the count as well as the entries.
    auto refs = [&] {
        std::vector<int> v;
        for (int i = 0; i < doc.GetSymbolRefCount(0, 0, 0, 1, 0); ++i)
            v.push_back(doc.GetSymbolRef(0, 0, 0, 1, 0, i));
        return v;
    };
    auto bytes = [&] {
        std::vector<int> v;
        for (int i = 0; i < doc.GetLyricDataSize(0, 0, 0, 1, 1); ++i)
            v.push_back(doc.GetLyricDataByte(0, 0, 0, 1, 1, i));
        return v;
    };
    const List lists[] = {
        {"symbol references", [&](int n) { return doc.SetSymbolRefCount(0, 0, 0, 1, 0, n); },
         [&](int n) { return doc.ResetSymbolRefs(0, 0, 0, 1, 0, n); },
         [&](int i) { return doc.RemoveSymbolRef(0, 0, 0, 1, 0, i); },
         [&](int i, BYTE b) { return doc.SetSymbolRef(0, 0, 0, 1, 0, i, b); },
         [&](BYTE b) { return doc.AppendSymbolRef(0, 0, 0, 1, 0, b); }, refs, true},
        {"lyric bytes", [&](int n) { return doc.SetLyricDataSize(0, 0, 0, 1, 1, n); },
         [&](int n) { return doc.ResetLyricData(0, 0, 0, 1, 1, n); },
         [&](int i) { return doc.RemoveLyricDataByte(0, 0, 0, 1, 1, i); },
         [&](int i, BYTE b) { return doc.SetLyricDataByte(0, 0, 0, 1, 1, i, b); },
         [&](BYTE b) { return doc.AppendLyricDataByte(0, 0, 0, 1, 1, b); }, bytes, false},
    };
    for (const List& l : lists) {
        SCOPED_TRACE(l.name);
        EXPECT_TRUE(l.append(5));
        EXPECT_TRUE(l.append(6));
        EXPECT_TRUE(l.size(4)); // grows with zeros
        EXPECT_EQ(l.get(), (std::vector<int>{5, 6, 0, 0}));
        // The list is now 5, 6, 0, 9. The 9 at the end makes the following removal visible: taking
        // out index 1 gives 5, 0, 9, where a list merely cut at its end would give 5, 6, 0.
        EXPECT_TRUE(l.set(3, 9));
        EXPECT_TRUE(l.remove(1)); // the rest moves up
        EXPECT_EQ(l.get(), (std::vector<int>{5, 0, 9}));
        EXPECT_TRUE(l.size(2)); // keeps the leading entries
        EXPECT_EQ(l.get(), (std::vector<int>{5, 0}));
        doc.Quiet();
        // A reset sets the length and zeroes every entry, where the resize above kept the 5.
        // Growing from two entries to three here gives three zeros.
        EXPECT_TRUE(l.reset(3));
        EXPECT_EQ(l.get(), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(doc.IsScoreChanged(), l.bScore);
        // A reset asks and raises even when it changes nothing.
        doc.Quiet();
        EXPECT_TRUE(l.reset(3));
        EXPECT_EQ(doc.calls.size(), 1u);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(l.reset(0));
        EXPECT_TRUE(l.get().empty());
    }
}

TEST(DocMeasureSymbolLyric, ResetsZeroTheFixedLists)
{
    HookDoc doc;
    BuildMeasure(doc);
    // The fields are filled through the reference, past the setters, so that each of them has
    // something to lose in the reset.
    CQuelmoSymbol& s = *doc.GetSymbol(0, 0, 0, 1, 0);
    for (int i = 0; i < 4; ++i)
        s.SetPosition(i, i + 1, -i - 1);
    std::memset(s.m_byOption, 7, sizeof s.m_byOption);
    s.m_nTick[0] = s.m_nTick[1] = 96;
    doc.Quiet();
    EXPECT_TRUE(doc.ResetSymbolPositions(0, 0, 0, 1, 0, 2)); // any count up to 4 zeroes all
    // The three counts 2, 16 and 0 are all accepted, and none of them changes the length of a
    // fixed list. Each call reports the path of the symbol, not that of its measure.
    EXPECT_TRUE(doc.ResetSymbolOptions(0, 0, 0, 1, 0, 16));
    EXPECT_TRUE(doc.ResetSymbolTimes(0, 0, 0, 1, 0, 0));
    EXPECT_EQ(doc.calls, (std::vector<Path>(3, Path{0, 0, 0, 1, 0})));
    EXPECT_TRUE(doc.IsScoreChanged());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.m_nPos[i], 0);
    for (BYTE b : s.m_byOption)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(s.m_nTick[0] + s.m_nTick[1], 0);
}

TEST(DocMeasureSymbolLyric, PositionsAreStoredAsTwoHalvesOfOneWord)
{
    HookDoc doc;
    BuildMeasure(doc);
    EXPECT_TRUE(doc.SetSymbolPosition(0, 0, 0, 1, 0, 0, -16, 5));
    // x is in the low half and y in the high half: -16 is FFF0 in 16 bits and 5 is 0005. The sign
    // of x must not spill into the upper half.
    EXPECT_EQ(DWORD(doc.GetSymbol(0, 0, 0, 1, 0)->m_nPos[0]), 0x0005FFF0u);
    // Cut to 16 bits; the comparison is in the stored width.
    EXPECT_TRUE(doc.SetSymbolPosition(0, 0, 0, 1, 0, 1, 70000, -70000));
    POINT pt;
    // 70000 - 65536 is 4464, and -70000 comes out as -4464. Writing these cut values again counts
    // as no change, because the comparison uses what is stored.
    EXPECT_EQ(*doc.GetSymbolPosition(&pt, 0, 0, 0, 1, 0, 1), (POINT{SHORT(70000), SHORT(-70000)}));
    doc.Quiet();
    EXPECT_TRUE(doc.SetSymbolPosition(0, 0, 0, 1, 0, 1, SHORT(70000), SHORT(-70000)));
    EXPECT_TRUE(doc.calls.empty());
}

TEST(DocMeasureSymbolLyric, InsertsAndDeletes)
{
    HookDoc doc;
    BuildMeasure(doc);
    doc.Quiet();
    // An empty measure's delete-all answers at once.
    EXPECT_TRUE(doc.DeleteAllSymbols(0, 0, 0, 0));
    EXPECT_TRUE(doc.DeleteAllLyrics(0, 0, 0, 0));
    EXPECT_TRUE(doc.calls.empty());

    // Out of range: FALSE after the hook, the measure unchanged.
    EXPECT_FALSE(doc.InsertSymbol(0, 0, 0, 1, 3));
    // An insert may use the index just behind the last symbol, here 2, so 3 is the first one
    // refused. A delete needs an existing symbol and already fails at 2.
    EXPECT_FALSE(doc.DeleteSymbol(0, 0, 0, 1, 2));
    EXPECT_FALSE(doc.InsertLyric(0, 0, 0, 1, -1));
    // Inserting and deleting change the measure's list, so the hook gets the measure path even
    // where a symbol index was passed.
    EXPECT_EQ(doc.calls, (std::vector<Path>(3, kMeasure)));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetSymbolCount(0, 0, 0, 1), 2);

    // A new symbol has every field zero; the following ones move up.
    doc.GetSymbol(0, 0, 0, 1, 0)->m_nKind = 4;
    EXPECT_TRUE(doc.InsertSymbol(0, 0, 0, 1, 0));
    EXPECT_TRUE(doc.IsScoreChanged());
    EXPECT_EQ(doc.GetSymbolKind(0, 0, 0, 1, 0), 0);
    EXPECT_EQ(doc.GetSymbolKind(0, 0, 0, 1, 1), 4);
    EXPECT_EQ(doc.GetSymbolRefCount(0, 0, 0, 1, 0), 0);

    // Lyrics do not reach playback.
    doc.Quiet();
    // Index 2 equals the count and therefore appends. The three steps take the lyrics from 2 to 3,
    // back to 2 and then to 0, raising the modified flag but not the score flag.
    EXPECT_TRUE(doc.InsertLyric(0, 0, 0, 1, 2));
    EXPECT_TRUE(doc.DeleteLyric(0, 0, 0, 1, 0));
    EXPECT_TRUE(doc.DeleteAllLyrics(0, 0, 0, 1));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.IsScoreChanged());
    EXPECT_EQ(doc.GetLyricCount(0, 0, 0, 1), 0);

    EXPECT_TRUE(doc.DeleteSymbol(0, 0, 0, 1, 1));
    EXPECT_TRUE(doc.DeleteAllSymbols(0, 0, 0, 1));
    EXPECT_EQ(doc.GetSymbolCount(0, 0, 0, 1), 0);

    // Out of memory (the empty measure's list needs room): the message once,
    // FALSE, the measure as it was.
    doc.Quiet();
    // Measure 0 has never held a symbol, so its list must allocate for the first one. Measure 1
    // might have spare room left, and its insert could then succeed.
    plat::FailAllocationAfter(1);
    EXPECT_FALSE(doc.InsertSymbol(0, 0, 0, 0, 0));
    // The failure is switched off before the checks, which need memory of their own.
    plat::FailAllocationAfter(0);
    EXPECT_EQ(doc.GetSymbolCount(0, 0, 0, 0), 0);
    const auto boxes = plat::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The message box receives its text in code page 932, so it is converted before being compared
    // with the UTF-8 literal.
    EXPECT_EQ(plat::Cp932ToUtf8(boxes[0].text), "メモリが足りません。");
    EXPECT_EQ(boxes[0].flags, MB_SYSTEMMODAL);
    EXPECT_FALSE(doc.IsModified());
}

TEST(DocMeasureSymbolLyric, UncomparedMeasureSettersRaiseTheFlagsForTheStoredValue)
{
    HookDoc doc;
    BuildMeasure(doc);
    const CQuelmoMeasure& m = *doc.GetMeasure(0, 0, 0, 1);
    // The measure's present signature is read from its fields, so the setter below gets exactly
    // what is already stored.
    const BYTE ts[2] = {m.m_byTimeSigNum, m.m_byTimeSigDen};
    // Each setter hands back the stored value. The key setting starts out nonzero, so 1 is its
    // stored value.
    const std::function<BOOL()> setters[] = {
        [&] { return doc.SetMeasureClef(0, 0, 0, 1, 0, m.m_byClef[0]); },
        [&] { return doc.SetMeasureClefPosition(0, 0, 0, 1, 1, m.m_byClefPosition[1]); },
        [&] { return doc.SetMeasureKeySignature(0, 0, 0, 1, m.m_nKeySignature); },
        [&] { return doc.SetMeasureKeySetting(0, 0, 0, 1, 1); },
        [&] { return doc.SetMeasureTimeSignature(0, 0, 0, 1, ts); },
    };
    for (size_t i = 0; i < std::size(setters); ++i) {
        SCOPED_TRACE(i);
        doc.Quiet();
        EXPECT_TRUE(setters[i]());
        // Comparing the whole list checks two things at once: the hook ran a single time, and it
        // was given the measure path.
        EXPECT_EQ(doc.calls, std::vector<Path>{kMeasure});
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(doc.IsScoreChanged());
    }
    // Any flag but 0 is stored as 1.
    EXPECT_TRUE(doc.SetMeasureKeySetting(0, 0, 0, 1, 5));
    EXPECT_EQ(m.m_byKeySetting, 1);
}

TEST(DocMeasureSymbolLyric, MeterCountsCommonAndCutTime)
{
    CQuelmoDoc doc;
    BuildMeasure(doc);
    struct Case {
        BYTE num, den;
        BYTE meterNum, meterDen;
    };
    // The codes 128 and 129 give 4/4 and 2/2. A denominator of 0 gives 4/4 whatever the numerator,
    // so {3, 0} does not become 3/4. 130 is not a special code and passes through like 6/8.
    const Case cases[] = {{2, 129, 2, 2}, {4, 128, 4, 4}, {3, 0, 4, 4}, {6, 8, 6, 8}, {5, 130, 5, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.num) << "/" << int(c.den));
        const BYTE ts[2] = {c.num, c.den};
        ASSERT_TRUE(doc.SetMeasureTimeSignature(0, 0, 0, 1, ts));
        BYTE stored[2], meter[2];
        ASSERT_TRUE(doc.GetMeasureTimeSignature(0, 0, 0, 1, stored));
        // The meter is worked out when it is asked for. The stored pair stays as it was written,
        // so the codes for common and cut time are not lost.
        ASSERT_TRUE(doc.GetMeasureMeter(0, 0, 0, 1, meter));
        EXPECT_EQ(stored[0], c.num);
        EXPECT_EQ(stored[1], c.den);
        EXPECT_EQ(meter[0], c.meterNum);
        EXPECT_EQ(meter[1], c.meterDen);
    }
    EXPECT_FALSE(doc.GetMeasureMeter(0, 0, 0, 9, nullptr));
}

TEST(DocMeasureSymbolLyric, SymbolIdsAndTheMarkColour)
{
    HookDoc doc;
    BuildMeasure(doc);
    // Option 0 holds the symbol's id. New symbols have 0 there, which does not count as taken, so
    // the first free id is 1; once 1 and 2 are in use it is 3. For a missing measure the answer is
    // 0.
    EXPECT_EQ(doc.FindFreeSymbolId(0, 0, 0, 1), 1);
    ASSERT_TRUE(doc.SetSymbolOption(0, 0, 0, 1, 0, 0, 1));
    ASSERT_TRUE(doc.SetSymbolOption(0, 0, 0, 1, 1, 0, 2));
    EXPECT_EQ(doc.FindFreeSymbolId(0, 0, 0, 1), 3);
    EXPECT_EQ(doc.FindFreeSymbolId(0, 0, 0, 7), 0);

    // The mark colour bypasses the protocol altogether.
    doc.Quiet();
    // The hook would now refuse any change, so the TRUE that follows shows that the mark colour
    // setter does not ask it.
    doc.bAllow = FALSE;
    EXPECT_TRUE(doc.SetSymbolMarkColor(0, 0, 0, 1, 1, 255));
    EXPECT_EQ(doc.GetSymbolMarkColor(0, 0, 0, 1, 1), 255u);
    EXPECT_TRUE(doc.SetSymbolMarkColor(0, 0, 0, 1, 1, 255));
    EXPECT_TRUE(doc.calls.empty());
    EXPECT_FALSE(doc.IsModified());
}

TEST(DocMeasureSymbolLyric, LyricTextsStayInsideTheirBlock)
{
    HookDoc doc;
    BuildMeasure(doc);
    // No block: the empty text is no change; another text is not stored.
    doc.Quiet();
    // A lyric without a block reads as the empty text, so setting "" changes nothing. Setting "la"
    // asks the hook and returns TRUE, yet no block is made for it: the size has to be set first.
    EXPECT_TRUE(doc.SetLyricText(0, 0, 0, 1, 0, ""));
    EXPECT_TRUE(doc.calls.empty());
    EXPECT_TRUE(doc.SetLyricText(0, 0, 0, 1, 0, "la"));
    EXPECT_EQ(doc.calls.size(), 1u);
    EXPECT_EQ(doc.GetLyricText(0, 0, 0, 1, 0), nullptr);

    // A block as a file leaves it: full, without a terminator in its size.
    ASSERT_TRUE(doc.SetLyricTextSize(0, 0, 0, 1, 0, 4));
    // Written directly into the block, because SetLyricText would not store four characters in
    // four bytes. The text now has no terminator, so a comparison has to stop at the block's size.
    std::memcpy(doc.GetLyricText(0, 0, 0, 1, 0), "abcd", 4);
    doc.Quiet();
    EXPECT_TRUE(doc.SetLyricText(0, 0, 0, 1, 0, "abcd")); // the block's text: no change
    EXPECT_TRUE(doc.calls.empty());
    // The first four characters agree with the block, so a comparison over the block's length
    // alone would find no change. The one hook call shows that the longer text counts as
    // different, though it does not fit and is not stored.
    EXPECT_TRUE(doc.SetLyricText(0, 0, 0, 1, 0, "abcde"));
    EXPECT_EQ(doc.calls.size(), 1u);
    EXPECT_EQ(std::memcmp(doc.GetLyricText(0, 0, 0, 1, 0), "abcd", 4), 0);

    // A shorter text is stored and padded; a text as long as the block is not.
    EXPECT_TRUE(doc.SetLyricText(0, 0, 0, 1, 0, "x"));
    EXPECT_EQ(std::memcmp(doc.GetLyricText(0, 0, 0, 1, 0), "x\0\0\0", 4), 0);
    // Four characters need five bytes with the terminator, so "wxyz" is dropped and the "x" stored
    // before remains.
    EXPECT_TRUE(doc.SetLyricText(0, 0, 0, 1, 0, "wxyz"));
    EXPECT_STREQ(doc.GetLyricText(0, 0, 0, 1, 0), "x");

    // A new size replaces the block with zeros, without comparing.
    doc.Quiet();
    // The size is the same as before, yet the block is emptied, so the size must be set before the
    // text and not after it.
    EXPECT_TRUE(doc.SetLyricTextSize(0, 0, 0, 1, 0, 4));
    EXPECT_EQ(doc.calls.size(), 1u);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.IsScoreChanged());
    EXPECT_STREQ(doc.GetLyricText(0, 0, 0, 1, 0), "");
    // Size 0 takes the block away, and the text pointer becomes null again instead of pointing to
    // an empty text. A later text is then accepted with TRUE.
    EXPECT_TRUE(doc.SetLyricTextSize(0, 0, 0, 1, 0, 0));
    EXPECT_EQ(doc.GetLyricText(0, 0, 0, 1, 0), nullptr);
    EXPECT_TRUE(doc.SetLyricText(0, 0, 0, 1, 0, "after"));
}

} // namespace
