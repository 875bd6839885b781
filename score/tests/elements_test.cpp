/*
 * Exercises the in-memory score classes without the file reader or writer: the state a constructor
 * leaves, the bounds of indexed access, the lists of owned children, the buffers held in global
 * memory and creation by class name. The tests read public fields directly, so they fix the values
 * as well as the accessors. Several run one script over a table of rows, with SCOPED_TRACE naming
 * the row that failed. Two tests arm plat::FailAllocationAfter with 1 and set it back to 0 before
 * the next check, because a setting left armed could reach allocations that have nothing to do
 * with the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "plat/memory.h"
#include "score/quelmo.h"
#include "test_util.h"

namespace {

// One row of expected part geometry: the resolution handed to the constructor and the sizes it
// must produce. Only the bottom of the part rectangle is listed, as its other sides are expected
// to be 0.
struct PartDefaults {
    int nResolution;
    SHORT nStaffHeight, nStaffTop, nStaffDistance, nStaffLeft;
    LONG nPartBottom;
};

} // namespace

TEST(Elements, PartStaffDefaultsFollowTheResolution)
{
    // The sizes scale with the resolution: 72 is half of 144, so 48, 60, 168 and 28 become 24, 30,
    // 84 and 14. A resolution of 0 gives the same sizes as 144. In each row the part bottom equals
    // the staff distance.
    const PartDefaults cases[] = {
        {0, 48, 60, 168, 28, 168},
        {144, 48, 60, 168, 28, 168},
        {72, 24, 30, 84, 14, 84},
    };
    for (const PartDefaults& c : cases) {
        SCOPED_TRACE(c.nResolution);
        CQuelmoPart p(c.nResolution);
        EXPECT_EQ(p.m_nStaffHeight, c.nStaffHeight);
        EXPECT_EQ(p.m_nStaffTop, c.nStaffTop);
        EXPECT_EQ(p.m_nStaffDistance, c.nStaffDistance);
        EXPECT_EQ(p.m_nStaffLeft, c.nStaffLeft);
        // The parentheses around the RECT are needed: the preprocessor would otherwise split the
        // braces at their commas into extra macro arguments.
        EXPECT_EQ(p.m_rcPart, (RECT{0, 0, 0, c.nPartBottom}));
        // From here on the values do not depend on the resolution, so the same constants must hold
        // in every row.
        EXPECT_EQ(p.m_byFlags, 1);
        EXPECT_TRUE(p.m_bAudible);
        EXPECT_EQ(p.m_byClef[0], 0);
        EXPECT_EQ(p.m_byClef[1], 1);
        EXPECT_EQ(p.m_byClefPosition[0], 2);
        EXPECT_EQ(p.m_byClefPosition[1], 6);
        EXPECT_TRUE(p.m_bPartSetting);
        EXPECT_TRUE(p.m_bActive);
        EXPECT_EQ(p.m_byBarMode, 1);
        EXPECT_EQ(p.m_byVolume, 100);
        EXPECT_EQ(p.m_byGateTime, 90);
        EXPECT_EQ(p.m_byTimeSigNum, 4);
        EXPECT_EQ(p.m_byTimeSigDen, 4);
    }
}

TEST(Elements, HeaderDefaults)
{
    CQuelmoHeader h;
    EXPECT_STREQ(h.m_szVersion, "4.04");
    // Compared as 128 raw bytes because a string comparison would stop at the first zero and miss
    // the rest of the field.
    EXPECT_EQ(0, std::memcmp(h.m_szSignature, quelmo::FileSignature(), 128));
    EXPECT_EQ(h.m_byPaperSize, 5);
    EXPECT_EQ(h.m_nPaperWidth, 210);
    EXPECT_EQ(h.m_nPaperHeight, 297);
    EXPECT_EQ(h.m_byOrientation, 0);
    EXPECT_EQ(h.m_nPageMargin1, 15);
    EXPECT_EQ(h.m_nPageMargin2, 20);
    EXPECT_EQ(h.m_nPageMargin3, 15);
    EXPECT_EQ(h.m_nPageMargin4, 15);
    EXPECT_EQ(h.m_nResolution, 144);
    EXPECT_STREQ(h.m_szMusicFont, "Nimb");
    EXPECT_EQ(h.m_byPageHeaderSetting, 2);
    EXPECT_EQ(h.m_byPageFooterSetting, 1);
    EXPECT_EQ(h.m_nRehearsalMarkFrame, 1);
    for (COLORREF cr : {h.m_crPageHeader, h.m_crPageFooter, h.m_crPartName, h.m_crLyric, h.m_crAcmp,
                        h.m_crInstrumentMark, h.m_crExtra, h.m_crRehearsalMark})
        EXPECT_EQ(cr, 0u);
    EXPECT_EQ(h.m_lfLyric.lfQuality, 0);
    // The whole structure is compared, including the bytes of the face name behind its terminator,
    // so a default font has to be copied as a block rather than by its visible name.
    EXPECT_EQ(0, std::memcmp(&h.m_lfAcmp, &quelmo::DefaultLogFont(), sizeof(LOGFONT)));
    // An explicit resolution replaces the 144 that the default constructor uses.
    EXPECT_EQ(CQuelmoHeader(72).m_nResolution, 72);
}

TEST(Elements, OtherDefaults)
{
    CQuelmoMeasure m;
    EXPECT_EQ(m.GetBarLine(0), 1);
    EXPECT_EQ(m.GetBarLine(1), 1);
    EXPECT_EQ(m.GetBarSetting(0), 1);
    EXPECT_EQ(m.GetBarSetting(1), 1);
    // Index 1 is the informative one: a clef of 1 with position 6 matches what a new part holds at
    // the same index.
    EXPECT_EQ(m.GetClef(1), 1);
    EXPECT_EQ(m.GetClefPosition(1), 6);
    EXPECT_EQ(m.m_byKeySetting, 1);
    EXPECT_EQ(m.m_byTimeSigNum, 4);

    CQuelmoAcmp a;
    // These fields start at -1, so clearing the object's memory to zero would not bring back the
    // state of a new one.
    for (SHORT v : {a.m_nStyle, a.m_nVariation, a.m_nChordType, a.m_nRootStep, a.m_nRootAccidental})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(CQuelmoAnnAlias().m_nType, -1);
    EXPECT_EQ(CQuelmoBitmap().m_nBitmapResolution, 144);

    CQuelmoTune t;
    EXPECT_TRUE(t.m_bTuneSetting2);
    EXPECT_FALSE(t.m_bTuneSetting3);
    EXPECT_EQ(t.m_byTimeSigNum, 4);
    EXPECT_EQ(t.m_byTimeSigDen, 4);
}

// Runs one script of insertions and deletions against every list in the table. A new list type
// needs only a row of lambdas, provided its insertion answers null for a bad index and its
// deletions answer a BOOL.
TEST(Elements, InsertAcceptsTheEndAndDeleteDoesNot)
{
    // One row per owned list: insert at index, delete at index, count.
    struct Ops {
        const char* name;
        // The insert functions return a pointer to the new element; the rows reduce it to whether
        // it is null. The element itself stays with its list.
        std::function<bool(int)> insert;
        std::function<BOOL(int)> erase;
        std::function<BOOL()> eraseAll;
        std::function<int()> count;
    };
    // The lambdas below capture these objects by reference, so they must be declared before the
    // table and outlive it. Each container stands alone here; the page, for instance, is not part
    // of the tune.
    CQuelmoTune tune;
    CQuelmoPage page;
    CQuelmoSystem sys;
    CQuelmoPart part;
    CQuelmoMeasure m;
    CQuelmoHeader h;
    // Application data is the one row whose insertion takes more than an index. It passes the name
    // PLAY_STEPLOG, since InsertAppData refuses other names and the row would then fail for the
    // wrong reason.
    const Ops ops[] = {
        {"pages", [&](int i) { return tune.InsertPage(i) != nullptr; }, [&](int i) { return tune.DeletePage(i); },
         [&] { return tune.DeleteAllPages(); }, [&] { return tune.m_arPages.GetSize(); }},
        {"systems", [&](int i) { return page.InsertSystem(i) != nullptr; },
         [&](int i) { return page.DeleteSystem(i); }, [&] { return page.DeleteAllSystems(); },
         [&] { return page.m_arSystems.GetSize(); }},
        {"texts", [&](int i) { return page.InsertText(i) != nullptr; }, [&](int i) { return page.DeleteText(i); },
         [&] { return page.DeleteAllTexts(); }, [&] { return page.m_arTexts.GetSize(); }},
        {"lines", [&](int i) { return page.InsertLine(i) != nullptr; }, [&](int i) { return page.DeleteLine(i); },
         [&] { return page.DeleteAllLines(); }, [&] { return page.m_arLines.GetSize(); }},
        {"bitmaps", [&](int i) { return page.InsertBitmap(i) != nullptr; },
         [&](int i) { return page.DeleteBitmap(i); }, [&] { return page.DeleteAllBitmaps(); },
         [&] { return page.m_arBitmaps.GetSize(); }},
        {"stamps", [&](int i) { return page.InsertStamp(i) != nullptr; },
         [&](int i) { return page.DeleteStamp(i); }, [&] { return page.DeleteAllStamps(); },
         [&] { return page.m_arStamps.GetSize(); }},
        {"parts", [&](int i) { return sys.InsertPart(i) != nullptr; }, [&](int i) { return sys.DeletePart(i); },
         [&] { return sys.DeleteAllParts(); }, [&] { return sys.m_arParts.GetSize(); }},
        {"part names", [&](int i) { return part.InsertPartName(i) != nullptr; },
         [&](int i) { return part.DeletePartName(i); }, [&] { return part.DeleteAllPartNames(); },
         [&] { return part.m_arPartNames.GetSize(); }},
        {"measures", [&](int i) { return part.InsertMeasure(i) != nullptr; },
         [&](int i) { return part.DeleteMeasure(i); }, [&] { return part.DeleteAllMeasures(); },
         [&] { return part.m_arMeasures.GetSize(); }},
        {"symbols", [&](int i) { return m.InsertSymbol(i) != nullptr; }, [&](int i) { return m.DeleteSymbol(i); },
         [&] { return m.DeleteAllSymbols(); }, [&] { return m.m_arSymbols.GetSize(); }},
        {"lyrics", [&](int i) { return m.InsertLyric(i) != nullptr; }, [&](int i) { return m.DeleteLyric(i); },
         [&] { return m.DeleteAllLyrics(); }, [&] { return m.m_arLyrics.GetSize(); }},
        {"acmp", [&](int i) { return m.InsertAcmp(i) != nullptr; }, [&](int i) { return m.DeleteAcmp(i); },
         [&] { return m.DeleteAllAcmp(); }, [&] { return m.m_arAcmp.GetSize(); }},
        {"app data", [&](int i) { return h.InsertAppData(i, "PLAY_STEPLOG") != nullptr; },
         [&](int i) { return h.DeleteAppData(i); }, [&] { return h.DeleteAllAppData(); },
         [&] { return h.m_arAppData.GetSize(); }},
    };
    for (const Ops& o : ops) {
        SCOPED_TRACE(o.name);
        EXPECT_FALSE(o.insert(-1));
        // The highest index an insertion accepts is the current count. The list is empty here, so
        // 1 is refused, yet the same index succeeds two lines down once one element exists.
        EXPECT_FALSE(o.insert(1));
        EXPECT_TRUE(o.insert(0));
        EXPECT_TRUE(o.insert(1));
        EXPECT_TRUE(o.insert(2));
        EXPECT_EQ(o.count(), 3);
        // A deletion needs an existing element: with three present, 0 to 2 are valid and 3, which
        // an insertion would accept, is not.
        EXPECT_FALSE(o.erase(3));
        EXPECT_FALSE(o.erase(-1));
        EXPECT_TRUE(o.erase(1));
        EXPECT_EQ(o.count(), 2);
        EXPECT_TRUE(o.eraseAll());
        EXPECT_EQ(o.count(), 0);
        // After everything is deleted even index 0 has no element, so the deletion must answer
        // FALSE.
        EXPECT_FALSE(o.erase(0));
    }
}

TEST(Elements, InsertedElementsKeepTheirPlace)
{
    CQuelmoMeasure m;
    m.InsertSymbol(0)->m_nKind = 1;
    m.InsertSymbol(1)->m_nKind = 3;
    // The second insertion at index 1 moves kind 3 up to index 2. The list goes from 1, 3 to 1, 2,
    // 3, which is why the loop expects i + 1 at index i.
    m.InsertSymbol(1)->m_nKind = 2;
    ASSERT_EQ(m.m_arSymbols.GetSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.GetSymbol(i)->m_nKind, i + 1);
    // One past the end and a negative index both answer null, so callers can probe an index
    // without checking the count first.
    EXPECT_EQ(m.GetSymbol(3), nullptr);
    EXPECT_EQ(m.GetSymbol(-1), nullptr);
}

TEST(Elements, InsertSymbolThrowsWhenMemoryRunsOut)
{
    CQuelmoMeasure m;
    // Armed with 1, the allocation made by the insertion fails. The setting goes back to 0
    // straight after the throw, before the list is examined.
    plat::FailAllocationAfter(1);
    EXPECT_THROW(m.InsertSymbol(0), CMemoryException);
    plat::FailAllocationAfter(0);
    // A failed insertion must leave the list as it was; an entry without a symbol behind it would
    // break later walks over the list.
    EXPECT_EQ(m.m_arSymbols.GetSize(), 0);
}

TEST(Elements, FindFreeSymbolId)
{
    CQuelmoMeasure m;
    EXPECT_EQ(m.FindFreeSymbolId(), 1);
    // The id of a symbol is its first option byte. With 1, 2 and 4 in use the search answers 3,
    // the lowest gap, and not 5, the next one after the highest.
    for (BYTE id : {1, 2, 4})
        m.InsertSymbol(m.m_arSymbols.GetSize())->m_byOption[0] = id;
    EXPECT_EQ(m.FindFreeSymbolId(), 3);

    CQuelmoMeasure full;
    // Uses up every id from 255 down to 1. A byte has no further value to offer, so the answer 0
    // means that no id is free, and 0 itself is never handed out as one.
    for (int id = 255; id >= 1; --id)
        full.InsertSymbol(0)->m_byOption[0] = BYTE(id);
    EXPECT_EQ(full.FindFreeSymbolId(), 0);
}

TEST(Elements, FindSymbolByIdComparesEightBits)
{
    CQuelmoMeasure m;
    // The ids 7, 1, 1 land at indexes 0, 1 and 2. The search answers an index and not an id, and
    // the first match wins, so looking for 1 gives 1 and not 2.
    for (BYTE id : {7, 1, 1})
        m.InsertSymbol(m.m_arSymbols.GetSize())->m_byOption[0] = id;
    EXPECT_EQ(m.FindSymbolById(1), 1);
    // Only the low eight bits take part: 0x101 is cut to 0x01 and finds the same symbol as 1 does.
    EXPECT_EQ(m.FindSymbolById(0x101), 1);
    EXPECT_EQ(m.FindSymbolById(7), 0);
    // Not found has to be -1, because 0 is the valid index of the first symbol.
    EXPECT_EQ(m.FindSymbolById(9), -1);
}

TEST(Elements, IndexedReadsOutsideTheRangeAnswerZero)
{
    CQuelmoSymbol s;
    // A position packs x into the low 16 bits and y into the high 16, both signed. 65520 is
    // 0xFFF0, which reads back as -16.
    s.m_nPos[2] = LONG(DWORD(16) | (DWORD(65520) << 16));
    EXPECT_EQ(s.GetPosition(2), (POINT{16, -16}));
    // The extremes of both halves: 0x7FFF is 32767 and 0x8000 is -32768, so neither half may
    // disturb the sign of the other.
    s.m_nPos[3] = LONG(0x80007FFF);
    EXPECT_EQ(s.GetPosition(3), (POINT{32767, -32768}));
    // The fields set here sit at the last valid index of their arrays, so that the next index is
    // the first one outside.
    s.m_byOption[15] = 9;
    s.m_nTick[1] = 500;
    s.m_arRefs.Add(4);

    CQuelmoMeasure m;
    // Clef, clef position and bar setting need no assignment, as a new measure already holds
    // nonzero values at index 1.
    m.m_byBarLine[1] = 5;
    CQuelmoPart p;
    p.m_byClef[1] = 2;

    struct Case {
        const char* name;
        // The value at a valid index must be nonzero, or a getter that always answered 0 would
        // pass. The position row therefore uses x alone: its x and y are 16 and -16, and their sum
        // would be 0.
        long long inside, below, above;
    };
    const Case cases[] = {
        {"position", s.GetPosition(2).x, s.GetPosition(-1).x + s.GetPosition(-1).y,
         s.GetPosition(4).x + s.GetPosition(4).y},
        {"option", s.GetOption(15), s.GetOption(-1), s.GetOption(16)},
        {"tick", s.GetTick(1), s.GetTick(-1), s.GetTick(2)},
        {"link id", s.GetLinkId(0), s.GetLinkId(-1), s.GetLinkId(1)},
        {"part clef", p.GetClef(1), p.GetClef(-1), p.GetClef(2)},
        {"measure clef", m.GetClef(1), m.GetClef(-1), m.GetClef(2)},
        {"clef position", m.GetClefPosition(1), m.GetClefPosition(-1), m.GetClefPosition(2)},
        {"bar line", m.GetBarLine(1), m.GetBarLine(-1), m.GetBarLine(2)},
        {"bar setting", m.GetBarSetting(1), m.GetBarSetting(-1), m.GetBarSetting(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.inside, 0);
        EXPECT_EQ(c.below, 0);
        EXPECT_EQ(c.above, 0);
    }
}

TEST(Elements, LyricLines)
{
    CQuelmoPart p;
    // An empty list has no last line to remove and no line to change; both calls answer FALSE and
    // create nothing.
    EXPECT_FALSE(p.RemoveLastLyricLine());
    EXPECT_FALSE(p.SetLyricLine(0, 1, 2, 3, 4));
    for (int i = 0; i < 3; ++i)
        p.m_arLyricLines.Add(std::make_unique<RECT>(RECT{i, i, i, i}));
    EXPECT_TRUE(p.SetLyricLine(1, 10, 20, 30, 40));
    EXPECT_EQ(p.GetLyricLine(1), (RECT{10, 20, 30, 40}));
    // A read outside the list gives an all-zero rectangle, so a caller cannot tell it from a
    // stored line of that shape.
    EXPECT_EQ(p.GetLyricLine(3), RECT{});
    EXPECT_EQ(p.GetLyricLine(-1), RECT{});
    EXPECT_FALSE(p.SetLyricLine(3, 1, 1, 1, 1));
    EXPECT_TRUE(p.RemoveLastLyricLine());
    EXPECT_EQ(p.m_arLyricLines.GetSize(), 2);
    // Two lines are left at this point. Deleting the first moves the edited one from index 1 to 0
    // and makes index 1 invalid for the next deletion.
    EXPECT_TRUE(p.DeleteLyricLine(0));
    EXPECT_EQ(p.GetLyricLine(0), (RECT{10, 20, 30, 40}));
    EXPECT_FALSE(p.DeleteLyricLine(1));
    EXPECT_TRUE(p.DeleteAllLyricLines());
    EXPECT_EQ(p.m_arLyricLines.GetSize(), 0);
}

TEST(Elements, AppDataTakesOnlyTheStepLogName)
{
    CQuelmoHeader h;
    // Near misses of the accepted name: one letter short, one too many, lower case. The comparison
    // covers the whole name and its case, and a refusal leaves the list empty.
    for (const char* name : {"PLAY_STEPLO", "PLAY_STEPLOGX", "play_steplog", ""})
        EXPECT_EQ(h.InsertAppData(0, name), nullptr) << name;
    EXPECT_EQ(h.InsertAppData(0, nullptr), nullptr);
    EXPECT_EQ(h.m_arAppData.GetSize(), 0);
    CQuelmoAppData* p = h.InsertAppData(0, "PLAY_STEPLOG");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->m_szName, "PLAY_STEPLOG");

    // SetName is less strict than InsertAppData and takes any text that fits. 31 characters and
    // the terminator fill the 32 bytes; one more is refused and the earlier name stays.
    EXPECT_TRUE(p->SetName("0123456789012345678901234567890"));   // 31 bytes
    EXPECT_FALSE(p->SetName("01234567890123456789012345678901")); // 32 bytes
    EXPECT_STREQ(p->m_szName, "0123456789012345678901234567890");
}

TEST(Elements, AppDataOffsetsAreBoundedAndUnsigned)
{
    CQuelmoAppData a;
    // Without a buffer there is nothing to point to, so reads give null and writes fail even at
    // offset 0.
    EXPECT_EQ(a.GetData(0), nullptr);
    EXPECT_FALSE(a.WriteData("x", 1, 0));
    ASSERT_TRUE(a.SetDataSize(16));
    const BYTE src[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // At offset 10 of 16 bytes, a count of 20 writes 6.
    EXPECT_TRUE(a.WriteData(src, 20, 10));
    // Bytes 0 to 9 still hold the zeros of the new buffer. Byte 10 received src[0], which is 1,
    // hence i - 9, up to 6 at byte 15.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.m_pData[i], i < 10 ? 0 : i - 9);
    EXPECT_NE(a.GetData(15), nullptr);
    EXPECT_EQ(*a.GetData(15), 6);
    EXPECT_EQ(a.GetData(16), nullptr);
    EXPECT_FALSE(a.WriteData(src, 1, 16));
    // A negative offset from a caller is a huge unsigned one.
    EXPECT_EQ(a.GetData(DWORD(-1)), nullptr);
    EXPECT_FALSE(a.WriteData(src, 1, DWORD(-1)));
    // The offset is valid, so the huge count is cut to the one byte left. The limit must not be
    // computed as offset plus count: 15 + 0xFFFFFFFF wraps to 14 in 32 bits and would look as if
    // it fitted.
    EXPECT_TRUE(a.WriteData(src, DWORD(-1), 15));
    EXPECT_EQ(a.m_pData[15], 1);
}

TEST(Elements, BufferSettersReplaceTheBlockWhole)
{
    // Blocks are counted against this starting value, so blocks that already exist elsewhere do
    // not matter. The inner scope ends before the last check, so the destructors have to bring the
    // count back.
    const size_t before = plat::GlobalBlockCount();
    {
        CQuelmoLine line;
        EXPECT_TRUE(line.SetDataSize(4));
        const BYTE data[4] = {9, 8, 7, 6};
        line.SetData(data);
        EXPECT_EQ(line.m_pData[3], 6);
        EXPECT_EQ(plat::GlobalBlockCount(), before + 1);
        // Shrinking does not keep the old content: the first byte reads 0 instead of 9. The block
        // count stays one above the start, so the earlier block was released.
        EXPECT_TRUE(line.SetDataSize(2));
        EXPECT_EQ(line.m_nDataSize, 2);
        EXPECT_EQ(line.m_pData[0], 0);
        EXPECT_EQ(plat::GlobalBlockCount(), before + 1);
        // A negative size is refused and changes nothing, while 0 is a valid request that releases
        // the block and clears both pointer and handle.
        EXPECT_FALSE(line.SetDataSize(-1));
        EXPECT_EQ(line.m_nDataSize, 2);
        EXPECT_TRUE(line.SetDataSize(0));
        EXPECT_EQ(line.m_pData, nullptr);
        EXPECT_EQ(line.m_hData, nullptr);
        EXPECT_EQ(plat::GlobalBlockCount(), before);

        CQuelmoText text;
        EXPECT_TRUE(text.SetTextSize(3));
        std::memset(text.m_pText, 'A', 3);
        // A text block stays terminated past its size.
        EXPECT_STREQ(text.m_pText, "AAA");
        EXPECT_TRUE(text.SetLinkSize(0));
        EXPECT_EQ(text.m_pLink, nullptr);

        CQuelmoPartName name;
        name.SetTextSize(2);
        std::memset(name.m_pText, 'B', 2);
        EXPECT_STREQ(name.m_pText, "BB");
        // The low byte of GlobalFlags is the lock count. One lock is held for as long as the part
        // name keeps its text pointer.
        EXPECT_EQ(GlobalFlags(name.m_hText) & 0xFF, 1u);

        CQuelmoBitmap pic;
        plat::FailAllocationAfter(1);
        EXPECT_THROW(pic.SetDibSize(100), CMemoryException);
        plat::FailAllocationAfter(0);
        // The size must not run ahead of the allocation: after the throw it is still 0, not 100,
        // so it never promises bytes that do not exist.
        EXPECT_EQ(pic.m_nDibSize, 0);
    }
    EXPECT_EQ(plat::GlobalBlockCount(), before);
}

TEST(Elements, SymbolCopyTakesEveryFieldAndResetClearsThem)
{
    CQuelmoSymbol a;
    a.m_nKind = 131;
    for (int i = 0; i < 4; ++i)
        a.m_nPos[i] = 0x10001 * (i + 1);
    a.m_arRefs.Add(3);
    a.m_arRefs.Add(5);
    for (int i = 0; i < 16; ++i)
        a.m_byOption[i] = BYTE(i + 1);
    a.m_nTick[0] = 96;
    a.m_nTick[1] = 191;
    a.m_crColor = RGB(1, 2, 3);
    a.m_crMark = RGB(4, 5, 6);
    a.m_arWork.Add(77);
    a.m_nWork1 = 11;
    a.m_nWork2 = -12;

    // The target starts with more list entries than the source, so a Copy that appended or only
    // overwrote would leave the wrong counts: three links must become two and two work entries
    // one.
    CQuelmoSymbol b;
    b.m_arRefs.Add(9);
    b.m_arRefs.Add(9);
    b.m_arRefs.Add(9);
    b.m_arWork.Add(1);
    b.m_arWork.Add(2);
    b.Copy(a);
    EXPECT_EQ(b.m_nKind, 131);
    EXPECT_EQ(0, std::memcmp(b.m_nPos, a.m_nPos, sizeof a.m_nPos));
    ASSERT_EQ(b.m_arRefs.GetSize(), 2);
    EXPECT_EQ(b.m_arRefs[1], 5);
    EXPECT_EQ(0, std::memcmp(b.m_byOption, a.m_byOption, 16));
    EXPECT_EQ(b.m_nTick[1], 191);
    EXPECT_EQ(b.m_crColor, a.m_crColor);
    EXPECT_EQ(b.m_crMark, a.m_crMark);
    ASSERT_EQ(b.m_arWork.GetSize(), 1);
    EXPECT_EQ(b.m_arWork[0], 77);
    EXPECT_EQ(b.m_nWork1, 11);
    EXPECT_EQ(b.m_nWork2, -12);

    // Reset has to match a newly built symbol and also empty both lists. Code that reuses one
    // symbol for several cases depends on that.
    b.Reset();
    CQuelmoSymbol fresh;
    EXPECT_EQ(b.m_nKind, 0);
    EXPECT_EQ(0, std::memcmp(b.m_nPos, fresh.m_nPos, sizeof b.m_nPos));
    EXPECT_EQ(b.m_arRefs.GetSize(), 0);
    EXPECT_EQ(0, std::memcmp(b.m_byOption, fresh.m_byOption, 16));
    EXPECT_EQ(b.m_nTick[0] + b.m_nTick[1], 0);
    EXPECT_EQ(b.m_crColor + b.m_crMark, 0u);
    EXPECT_EQ(b.m_arWork.GetSize(), 0);
    EXPECT_EQ(b.m_nWork1 + b.m_nWork2, 0);
}

TEST(Elements, ClassesAreCreatedByName)
{
    for (const char* name : {"CQuelmoHeader", "CQuelmoTune", "CQuelmoPage", "CQuelmoSystem", "CQuelmoPart",
                             "CQuelmoPartName", "CQuelmoMeasure", "CQuelmoSymbol", "CQuelmoLyric", "CQuelmoText",
                             "CQuelmoLine", "CQuelmoBitmap", "CQuelmoStamp", "CQuelmoAppData", "CQuelmoAcmp",
                             "CQuelmoWave", "CQuelmoAnnAlias", "CQuelmoChordName", "CQuelmoRehearsalMark"}) {
        const CRuntimeClass* rc = CRuntimeClass::FromName(name);
        // Fatal on purpose, as the next lines use the pointer; it ends the test at the first class
        // that is not registered.
        ASSERT_NE(rc, nullptr) << name;
        EXPECT_EQ(rc->m_wSchema, 5u);
        // CreateObject hands over ownership. The object is deleted through CObject, and
        // GetRuntimeClass then reports the class really built, not just the one asked for.
        std::unique_ptr<CObject> p(rc->CreateObject());
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->GetRuntimeClass()->m_lpszClassName, name);
    }
}
