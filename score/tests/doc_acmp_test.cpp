// Accompaniment marks, application data and score positions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plat/msgbox.h"
#include "score/quelmo_doc.h"
#include "doc_test_util.h"

namespace {

using qt::HookDoc;
using qt::HookPath;

// Page 0, system 0, part 0 with measures 0..1; measure 1 holds one mark.
void Build(CQuelmoDoc& doc)
{
    // Builds through the tune and not through the document's own editing calls, which are what the
    // tests examine.
    CQuelmoPart* part = doc.GetTune()->InsertPage(0)->InsertSystem(0)->InsertPart(0);
    part->InsertMeasure(0);
    part->InsertMeasure(1)->InsertAcmp(0);
}

// Page, system, part and measure; Build puts its mark in this measure 1.
const int kPath[4] = {0, 0, 0, 1};
// Edits of marks are expected to ask with the measure's path and -1 in the last place; edits of
// application data ask with -1 throughout.
const HookPath kMeasureHook{0, 0, 0, 1, -1};
const HookPath kHeaderHook{-1, -1, -1, -1, -1};

// One setter with its check. set takes the mark index so that the same row can also be tried on a
// mark that does not exist, while stored looks at mark 0.
struct Row {
    const char* name;
    std::function<BOOL(CQuelmoDoc&, int)> set; // on mark nIndex of kPath
    std::function<bool(CQuelmoDoc&)> stored;
    // True when writing the value already held returns without asking the hook; false when the
    // call asks each time.
    bool bCompared = true;
};

TEST(DocAcmp, SettersAskWithTheMeasurePathAndRaiseOnlyTheModifiedFlag)
{
    using D = CQuelmoDoc;
    // The order of the rows matters, as they share one document. The data byte at index 1 needs
    // the size 3 set just before, and the reset row proves its clearing on the 0xAB left there.
    const Row rows[] = {
        {"position", [](D& d, int i) { return d.SetAcmpPosition(kPath, i, 70000, -3); },
         [](D& d) {
             // 70000 does not fit 16 bits, so a coordinate cut to a SHORT would fail here.
             POINT pt;
             return *d.GetAcmpPosition(&pt, kPath, 0) == POINT{70000, -3};
         }},
        {"style", [](D& d, int i) { return d.SetAcmpStyle(kPath, i, 12); }, [](D& d) { return d.GetAcmpStyle(kPath, 0) == 12; }},
        {"variation", [](D& d, int i) { return d.SetAcmpVariation(kPath, i, 3); },
         [](D& d) { return d.GetAcmpVariation(kPath, 0) == 3; }},
        {"chord type", [](D& d, int i) { return d.SetAcmpChordType(kPath, i, 5); },
         [](D& d) { return d.GetAcmpChordType(kPath, 0) == 5; }},
        {"root step", [](D& d, int i) { return d.SetAcmpRootStep(kPath, i, 4); },
         [](D& d) { return d.GetAcmpRootStep(kPath, 0) == 4; }},
        {"root accidental", [](D& d, int i) { return d.SetAcmpRootAccidental(kPath, i, -2); },
         [](D& d) { return d.GetAcmpRootAccidental(kPath, 0) == -2; }},
        {"data size", [](D& d, int i) { return d.SetAcmpDataSize(kPath, i, 3); },
         [](D& d) { return d.GetAcmpDataSize(kPath, 0) == 3; }},
        {"data byte", [](D& d, int i) { return d.SetAcmpDataByte(kPath, i, 1, 0xAB); },
         [](D& d) { return d.GetAcmpDataByte(kPath, 0, 1) == 0xAB; }},
        {"data reset", [](D& d, int i) { return d.ResetAcmpData(kPath, i, 5); },
         [](D& d) { return d.GetAcmpDataSize(kPath, 0) == 5 && d.GetAcmpDataByte(kPath, 0, 1) == 0; }, false},
    };
    HookDoc doc;
    Build(doc);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        doc.ExpectRefusedThenWritten([&] { return r.set(doc, 0); }, [&] { return r.stored(doc); }, kMeasureHook, false);
        doc.Quiet();
        // The value is already stored, so this still succeeds, but a comparing setter does not ask
        // the hook. The data reset asks once more.
        EXPECT_TRUE(r.set(doc, 0));
        EXPECT_EQ(doc.calls.size(), r.bCompared ? 0u : 1u);
        doc.Quiet();
        // Build makes a single mark, so index 1 is missing. The call fails before the hook is
        // asked.
        EXPECT_FALSE(r.set(doc, 1));
        EXPECT_TRUE(doc.calls.empty());
    }
}

TEST(DocAcmp, ListsAndDataBytes)
{
    HookDoc doc;
    Build(doc);
    EXPECT_EQ(doc.GetAcmpCount(0, 0, 0, 1), 1);
    EXPECT_EQ(doc.GetAcmpStyle(kPath, 0), -1); // a new mark names no style
    doc.Quiet();
    // Index 2 lies past the end of a list of one. The hook is asked before the index is refused,
    // yet the document stays unmodified. Index 1, equal to the count, appends.
    EXPECT_FALSE(doc.InsertAcmp(0, 0, 0, 1, 2));
    EXPECT_EQ(doc.calls, std::vector<HookPath>{kMeasureHook});
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.InsertAcmp(0, 0, 0, 1, 1));
    EXPECT_EQ(doc.GetAcmpCount(0, 0, 0, 1), 2);
    EXPECT_FALSE(doc.IsScoreChanged());
    EXPECT_FALSE(doc.InsertAcmp(0, 0, 0, 5, 0));

    // Appending, removing, a byte outside the list.
    for (BYTE b : {1, 2, 3})
        EXPECT_TRUE(doc.AddAcmpDataByte(kPath, 0, b));
    // The list 1 2 3 becomes 2 3, so index 2 is now outside and byte 0 reads 2.
    EXPECT_TRUE(doc.RemoveAcmpDataByte(kPath, 0, 0));
    EXPECT_FALSE(doc.RemoveAcmpDataByte(kPath, 0, 2));
    EXPECT_EQ(doc.GetAcmpDataSize(kPath, 0), 2);
    EXPECT_EQ(doc.GetAcmpDataByte(kPath, 0, 0), 2);
    doc.Quiet();
    EXPECT_TRUE(doc.SetAcmpDataByte(kPath, 0, 9, 7)); // outside: TRUE, nothing stored
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetAcmpDataSize(kPath, 0), 2);
    // Reading outside the list also gives 0, so the size check above is what shows that nothing
    // was added.
    EXPECT_EQ(doc.GetAcmpDataByte(kPath, 0, 9), 0);
    // Growing keeps the old bytes and fills with zeros: 2 3 becomes 2 3 0 0. ResetAcmpData, by
    // contrast, clears them.
    EXPECT_TRUE(doc.SetAcmpDataSize(kPath, 0, 4));
    EXPECT_EQ(doc.GetAcmpDataByte(kPath, 0, 1), 3); // kept
    EXPECT_EQ(doc.GetAcmpDataByte(kPath, 0, 3), 0);
    EXPECT_FALSE(doc.SetAcmpDataSize(kPath, 0, -1));
    EXPECT_FALSE(doc.ResetAcmpData(kPath, 0, -1));
    EXPECT_TRUE(doc.ResetAcmpData(kPath, 0, 0));
    EXPECT_EQ(doc.GetAcmpDataSize(kPath, 0), 0);

    EXPECT_TRUE(doc.DeleteAcmp(0, 0, 0, 1, 1));
    EXPECT_FALSE(doc.DeleteAcmp(0, 0, 0, 1, 1));
    EXPECT_TRUE(doc.DeleteAllAcmp(0, 0, 0, 1));
    doc.Quiet();
    EXPECT_TRUE(doc.DeleteAllAcmp(0, 0, 0, 1)); // empty: at once
    EXPECT_TRUE(doc.calls.empty());
    // Starts at 5,5 so that the result 0,0 proves the getter writes the point even when the mark
    // is missing.
    POINT pt{5, 5};
    EXPECT_EQ(*doc.GetAcmpPosition(&pt, kPath, 0), (POINT{0, 0}));
    EXPECT_EQ(doc.GetAcmp(0, 0, 0, 1, 0), nullptr);
    EXPECT_EQ(doc.GetAcmpDataSize(kPath, 0), 0);
}

TEST(DocAppData, OnlyTheStepLogIsInsertedAndAllAskTheHeaderHook)
{
    HookDoc doc;
    // The name must match exactly: a longer one, another case, a prefix and an empty one all fail.
    // The recorded call shows that the hook is asked before the name is judged.
    for (const char* name : {"PLAY_STEPLOGX", "play_steplog", "PLAY_STEP", ""}) {
        doc.Quiet();
        EXPECT_FALSE(doc.InsertAppData(0, name)) << name;
        EXPECT_EQ(doc.calls, std::vector<HookPath>{kHeaderHook});
    }
    EXPECT_FALSE(doc.InsertAppData(0, nullptr));
    EXPECT_EQ(doc.GetAppDataCount(), 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.InsertAppData(0, "PLAY_STEPLOG"));
    EXPECT_FALSE(doc.InsertAppData(2, "PLAY_STEPLOG"));
    // The same name may occur twice; entries are told apart by index.
    EXPECT_TRUE(doc.InsertAppData(1, "PLAY_STEPLOG"));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.IsScoreChanged());
    EXPECT_STREQ(doc.GetAppDataName(1), "PLAY_STEPLOG");
    EXPECT_EQ(doc.GetAppDataName(2), nullptr);

    doc.ExpectRefusedThenWritten([&] { return doc.SetAppDataWord(0, -5); }, [&] { return doc.GetAppDataWord(0) == -5; },
                                 kHeaderHook, false);
    // Renaming is not bound to the one name that InsertAppData accepts.
    doc.ExpectRefusedThenWritten([&] { return doc.SetAppDataName(0, "X"); },
                                 [&] { return std::strcmp(doc.GetAppDataName(0), "X") == 0; }, kHeaderHook, false);
    // A name of 32 bytes does not fit: not stored, the document modified all the same.
    doc.Quiet();
    EXPECT_TRUE(doc.SetAppDataName(0, std::string(32, 'n').c_str()));
    EXPECT_STREQ(doc.GetAppDataName(0), "X");
    EXPECT_TRUE(doc.IsModified());
    // 31 characters and the terminating zero exactly fill 32 bytes, the longest name that is
    // stored.
    EXPECT_TRUE(doc.SetAppDataName(0, std::string(31, 'n').c_str()));
    EXPECT_EQ(std::string(doc.GetAppDataName(0)), std::string(31, 'n'));

    EXPECT_FALSE(doc.DeleteAppData(2));
    EXPECT_TRUE(doc.DeleteAppData(1));
    EXPECT_TRUE(doc.DeleteAllAppData());
    doc.Quiet();
    EXPECT_TRUE(doc.DeleteAllAppData());
    EXPECT_TRUE(doc.calls.empty());
}

TEST(DocAppData, WritesStayInsideTheBlock)
{
    HookDoc doc;
    ASSERT_TRUE(doc.InsertAppData(0, "PLAY_STEPLOG"));
    EXPECT_EQ(doc.GetAppDataAddress(0, 0), nullptr); // no block yet
    ASSERT_TRUE(doc.SetAppDataSize(0, 16));
    EXPECT_EQ(doc.GetAppDataSize(0), 16);
    // Kept for the comparisons below, which hold as long as the writes do not move the block. It
    // must not be read after the size changes at the end.
    LPBYTE p = doc.GetAppDataAddress(0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(doc.GetAppDataAddress(0, 15), p + 15);
    EXPECT_EQ(doc.GetAppDataAddress(0, 16), nullptr);
    EXPECT_EQ(doc.GetAppDataAddress(0, -1), nullptr);
    EXPECT_EQ(doc.GetAppDataAddress(1, 0), nullptr);

    std::vector<BYTE> src(20);
    for (int i = 0; i < 20; ++i)
        src[size_t(i)] = BYTE(0xA0 + i);
    // Starting at 10 in a block of 16 leaves room for 6 of the 20 bytes, so 0xA0 to 0xA5 land at
    // 10 to 15 and the rest is dropped.
    EXPECT_TRUE(doc.WriteAppData(0, src.data(), 20, 10)); // 6 bytes
    // The ten leading zeros also check that a newly sized block starts out cleared.
    std::vector<BYTE> want(16, 0);
    for (int i = 0; i < 6; ++i)
        want[size_t(10 + i)] = BYTE(0xA0 + i);
    EXPECT_EQ(std::vector<BYTE>(p, p + 16), want);

    // An offset of 16 is just past the end and is refused, not cut to zero bytes. A negative
    // offset, a negative count and a null source are refused as well, without marking the document
    // modified.
    struct Case {
        const void* src;
        int count, offset;
    } refused[] = {{src.data(), 1, 16}, {src.data(), 1, -1}, {src.data(), -1, 0}, {nullptr, 4, 0}};
    for (const Case& c : refused) {
        doc.Quiet();
        EXPECT_FALSE(doc.WriteAppData(0, c.src, c.count, c.offset)) << c.count << " at " << c.offset;
        EXPECT_FALSE(doc.IsModified());
    }
    EXPECT_EQ(std::vector<BYTE>(p, p + 16), want);
    EXPECT_FALSE(doc.SetAppDataSize(0, -1));
    // Size 0 takes the entry back to having no block, so its address is null again.
    EXPECT_TRUE(doc.SetAppDataSize(0, 0));
    EXPECT_EQ(doc.GetAppDataSize(0), 0);
    EXPECT_EQ(doc.GetAppDataAddress(0, 0), nullptr);
}

TEST(DocAppData, FontsOfTheHeader)
{
    CQuelmoDoc doc;
    doc.GetHeader()->m_crAcmp = 0x102030;
    doc.GetHeader()->m_crInstrumentMark = 0x405060;
    // Compares addresses: the getters return the header's own LOGFONT, not a copy.
    EXPECT_EQ(doc.GetAcmpLogFont(), &doc.GetHeader()->m_lfAcmp);
    EXPECT_EQ(doc.GetInstrumentMarkLogFont(), &doc.GetHeader()->m_lfInstrumentMark);
    EXPECT_EQ(doc.GetAcmpFontColor(), 0x102030u);
    EXPECT_EQ(doc.GetInstrumentMarkFontColor(), 0x405060u);
}

TEST(DocPositions, OrderByPageSystemMeasureWithoutThePart)
{
    CQuelmoDoc doc;
    using P = std::vector<int>;
    struct Case {
        P a, b, earlier, later;
    } cases[] = {
        {{0, 1, 0, 5}, {1, 0, 0, 0}, {0, 1, 0, 5}, {1, 0, 0, 0}},
        {{0, 1, 0, 5}, {0, 0, 3, 9}, {0, 0, 3, 9}, {0, 1, 0, 5}},
        {{0, 0, 0, 2}, {0, 0, 0, -1}, {0, 0, 0, -1}, {0, 0, 0, 2}}, // signed
        {{2, 1, 0, 4}, {2, 1, 3, 4}, {2, 1, 0, 4}, {2, 1, 3, 4}},   // only the part differs: a, then b
    };
    // Each pair is checked both ways, since a tie must give a as the earlier and b as the later
    // position; returning the same one twice would lose a part.
    for (const Case& c : cases) {
        int out[4];
        doc.GetEarlierPos(out, c.a.data(), c.b.data());
        EXPECT_EQ(P(out, out + 4), c.earlier);
        doc.GetLaterPos(out, c.a.data(), c.b.data());
        EXPECT_EQ(P(out, out + 4), c.later);
    }
    const int a[4] = {0, 0, 4, 0}, b[4] = {0, 0, 1, 0};
    EXPECT_EQ(doc.GetMinPart(a, b), 1);
    EXPECT_EQ(doc.GetMaxPart(a, b), 4);
    // Counts both ends: parts 1 to 4 are 4 parts, although a names the higher one.
    EXPECT_EQ(doc.GetPartSpan(a, b), 4);
}

TEST(DocPositions, SpansOfSystemsAndMeasures)
{
    CQuelmoDoc doc;
    // Two pages of two systems, each with one part of three measures.
    for (int p = 0; p < 2; ++p) {
        CQuelmoPage* page = doc.GetTune()->InsertPage(p);
        for (int s = 0; s < 2; ++s) {
            CQuelmoPart* part = page->InsertSystem(s)->InsertPart(0);
            for (int m = 0; m < 3; ++m)
                part->InsertMeasure(m);
        }
    }
    const int a[4] = {0, 1, 0, 2}, b[4] = {1, 0, 7, 1}, missing[4] = {3, 0, 0, 0};
    // Counts both ends across the page break: system 1 of page 0 and system 0 of page 1. Swapping
    // the arguments gives the same result.
    EXPECT_EQ(doc.GetSystemSpan(a, b), 2);
    EXPECT_EQ(doc.GetSystemSpan(b, a), 2);
    // Measure 2 of the first system, then measures 0 and 1 of the next, make 3. Part 7 does not
    // exist, but that has no effect.
    EXPECT_EQ(doc.GetMeasureSpan(a, b), 3); // the part is not read: part 0
    // Page 3 does not exist, and a missing end gives 0 for either span.
    EXPECT_EQ(doc.GetMeasureSpan(a, missing), 0);
    EXPECT_EQ(doc.GetSystemSpan(a, missing), 0);
}

} // namespace
