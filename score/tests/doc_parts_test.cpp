// Pages, systems, parts and part names through the document; the part
// attribute table and the percussion map.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plat/archive.h"
#include "score/quelmo_doc.h"
#include "score/testing/layout.h"
#include "score/testing/rich_score.h"
#include "doc_test_util.h"
#include "test_util.h"

namespace {

using Path = qt::HookPath;
using qt::HookDoc;


// A page with one system of n parts, each with one measure.
CQuelmoSystem* OneSystem(CQuelmoDoc& doc, int nParts)
{
    // Adds the page behind the existing ones, so a second call makes page 1 and so on. The
    // returned system belongs to the document and is valid only while the document keeps it.
    CQuelmoSystem* s = doc.GetTune()->InsertPage(doc.GetTune()->m_arPages.GetSize())->InsertSystem(0);
    for (int i = 0; i < nParts; ++i)
        s->InsertPart(i)->InsertMeasure(0);
    return s;
}

void SetName(CQuelmoPart& part, const char* psz)
{
    // Puts a new name in front and does not replace one that is there, so calling this twice
    // leaves the part with two names.
    quelmo::testing::SetPartNameText(*part.InsertPartName(0), psz);
}

// Runs one set of bounds checks over nine lists, from pages down to measures, so that they all
// keep the same rules for indexes, hooks and flags.
TEST(DocLists, InsertAndDeleteBounds)
{
    HookDoc doc;
    // Two parts, because the part name and measure lists below belong to part 1.
    OneSystem(doc, 2);
    // Hides the differing number of parent indexes: each lambda fixes the parents and leaves just
    // the index within the list open.
    struct List {
        const char* name;
        std::function<BOOL(int)> insert, erase;
        std::function<BOOL()> eraseAll;
        std::function<int()> count;
    };
    // The lambdas refer to the document and look its objects up again on each call, so they hold
    // no pointers that an insert or delete could leave dangling.
    const List lists[] = {
        {"pages", [&](int i) { return doc.InsertPage(i); }, [&](int i) { return doc.DeletePage(i); },
         [&] { return doc.DeleteAllPages(); }, [&] { return doc.GetTune()->m_arPages.GetSize(); }},
        {"systems", [&](int i) { return doc.InsertSystem(0, i); }, [&](int i) { return doc.DeleteSystem(0, i); },
         [&] { return doc.DeleteAllSystems(0); }, [&] { return doc.GetSystemCount(0); }},
        {"texts", [&](int i) { return doc.InsertText(0, i); }, [&](int i) { return doc.DeleteText(0, i); },
         [&] { return doc.DeleteAllTexts(0); }, [&] { return doc.GetTextCount(0); }},
        {"lines", [&](int i) { return doc.InsertLine(0, i); }, [&](int i) { return doc.DeleteLine(0, i); },
         [&] { return doc.DeleteAllLines(0); }, [&] { return doc.GetLineCount(0); }},
        {"bitmaps", [&](int i) { return doc.InsertBitmap(0, i); }, [&](int i) { return doc.DeleteBitmap(0, i); },
         [&] { return doc.DeleteAllBitmaps(0); }, [&] { return doc.GetBitmapCount(0); }},
        {"stamps", [&](int i) { return doc.InsertStamp(0, i); }, [&](int i) { return doc.DeleteStamp(0, i); },
         [&] { return doc.DeleteAllStamps(0); }, [&] { return doc.GetStampCount(0); }},
        {"parts", [&](int i) { return doc.InsertPart(0, 0, i); }, [&](int i) { return doc.DeletePart(0, 0, i); },
         [&] { return doc.DeleteAllParts(0, 0); }, [&] { return doc.GetPartCount(0, 0); }},
        {"part names", [&](int i) { return doc.InsertPartName(0, 0, 1, i); },
         [&](int i) { return doc.DeletePartName(0, 0, 1, i); }, [&] { return doc.DeleteAllPartNames(0, 0, 1); },
         [&] { return doc.GetPartNameCount(0, 0, 1); }},
        {"measures", [&](int i) { return doc.InsertMeasure(0, 0, 1, i); },
         [&](int i) { return doc.DeleteMeasure(0, 0, 1, i); }, [&] { return doc.DeleteAllMeasures(0, 0, 1); },
         [&] { return doc.GetMeasureCount(0, 0, 1); }},
    };
    // The page list goes last: the others live on page 0, parts on system 0.
    for (int k = int(std::size(lists)) - 1; k >= 0; --k) {
        const List& l = lists[k];
        SCOPED_TRACE(l.name);
        // The count differs from list to list: 2 for parts, 1 for measures, 0 for texts. The
        // bounds are therefore worked out from it.
        const int n = l.count();
        // Out of range: FALSE, but only after the hook agreed.
        for (int i : {-1, n + 1}) {
            doc.Quiet();
            EXPECT_FALSE(l.insert(i));
            // One call shows that the hook was asked before the index was checked. An owner that
            // reacts to the hook must expect that no change follows.
            EXPECT_EQ(doc.calls.size(), 1u);
            EXPECT_FALSE(doc.IsModified());
        }
        // Inserting at the count itself is allowed and appends, which is why the loop above takes
        // n + 1 as the first bad index.
        EXPECT_TRUE(l.insert(n));
        EXPECT_TRUE(l.insert(0));
        EXPECT_EQ(l.count(), n + 2);
        // The list holds n + 2 items now, so n + 1 is the last that can be deleted and n + 2 the
        // first that can't. With two parts at the start, there are four, and index 4 is refused.
        for (int i : {-1, n + 2}) {
            doc.Quiet();
            EXPECT_FALSE(l.erase(i));
            EXPECT_EQ(doc.calls.size(), 1u);
        }
        // Takes away the appended item and then the one in front, which leaves the original items
        // in place for the lists still to come.
        EXPECT_TRUE(l.erase(n + 1));
        EXPECT_TRUE(l.erase(0));
        EXPECT_EQ(l.count(), n);
        if (k == 0)
            continue; // deleting every page would take the other lists' owner
        EXPECT_TRUE(l.eraseAll());
        EXPECT_EQ(l.count(), 0);
        // Already empty: TRUE at once, no hook, no flag.
        doc.Quiet();
        // Compare the out-of-range delete above, which does ask the hook: here the empty list is
        // noticed first.
        EXPECT_TRUE(l.eraseAll());
        EXPECT_TRUE(doc.calls.empty());
        EXPECT_FALSE(doc.IsModified());
    }
    doc.Quiet();
    // When the owner of the list is missing, the methods give up before the hook. That is the
    // difference from a bad index within an existing list.
    EXPECT_FALSE(doc.DeleteAllSystems(7));
    EXPECT_FALSE(doc.InsertText(-1, 0));
    EXPECT_FALSE(doc.DeleteAllParts(0, 9));
    EXPECT_FALSE(doc.InsertPartName(0, 0, 9, 0));
    EXPECT_TRUE(doc.calls.empty());
    // Left out of the loop, and done here because no later check needs page 0.
    EXPECT_TRUE(doc.DeleteAllPages());
    EXPECT_EQ(doc.GetTune()->m_arPages.GetSize(), 0);
}

// Objects anchored to a part's measures have to go while the part can still be reached by its
// path. The test records each request together with the number of parts at that moment.
TEST(DocLists, DeletingAPartDeletesItsAnchoredObjectsFirst)
{
    // Listens in on the virtual call that DeletePart makes for each measure.
    struct Doc : HookDoc {
        BOOL DeleteAnchoredObjects(const int* pPath, RECT* pRect) override
        {
            // The fifth place of the path is borrowed for the part count, so one comparison checks
            // both the target and the timing.
            seen.push_back({pPath[0], pPath[1], pPath[2], pPath[3], GetPartCount(pPath[0], pPath[1])});
            // Passes the call on, so the deletion runs its normal course and is only watched.
            return CQuelmoDoc::DeleteAnchoredObjects(pPath, pRect);
        }
        std::vector<Path> seen; // path and the part count at the time
    } doc;
    CQuelmoSystem* s = OneSystem(doc, 2);
    // Gives part 1 a second measure, so that two requests are expected and a loop stopping after
    // the first is noticed.
    s->m_arParts[1]->InsertMeasure(1);
    EXPECT_TRUE(doc.DeletePart(0, 0, 1));
    // Measures 0 and 1 of part 1 in rising order, each with a count of 2, so the part was still in
    // the list both times.
    EXPECT_EQ(doc.seen, (std::vector<Path>{{0, 0, 1, 0, 2}, {0, 0, 1, 1, 2}}));
    EXPECT_EQ(doc.GetPartCount(0, 0), 1);
    doc.seen.clear();
    // Part 4 does not exist, so the index must be rejected before the objects are touched.
    EXPECT_FALSE(doc.DeletePart(0, 0, 4));
    EXPECT_TRUE(doc.seen.empty());
}

// Compares pages by number of systems and, on request, by hidden parts and by the title on page 0.
TEST(DocPages, SamePageLayout)
{
    CQuelmoDoc doc;
    // Pages 0 and 1 get two systems of two parts each, page 2 two systems of one part, and page 3
    // a single system of two parts.
    for (int p = 0; p < 4; ++p) {
        CQuelmoPage* page = doc.GetTune()->InsertPage(p);
        for (int s = 0; s < (p == 3 ? 1 : 2); ++s) {
            CQuelmoSystem* sys = page->InsertSystem(s);
            for (int t = 0; t < (p == 2 ? 1 : 2); ++t)
                sys->InsertPart(t);
        }
    }
    // The same part, the second of the second system, is hidden on pages 0 and 1. The two pages
    // therefore agree when hidden parts are compared.
    doc.GetPart(1, 1, 1)->m_byFlags |= 0x02;
    doc.GetPart(0, 1, 1)->m_byFlags |= 0x02;
    doc.GetTune()->m_rcTitle = RECT{10, 10, 200, 50};
    // The two flags switch the comparison of hidden parts and of the title on or off.
    struct Case {
        int a, b;
        BOOL bHidden, bTitle;
        BOOL bSame;
    };
    // The order of the two pages matters when hidden parts are compared. From page 1, its hidden
    // part (1, 1) has no partner on page 2 and the answer is FALSE. From page 2, each of its parts
    // finds a partner on page 1 that is not hidden, and the answer is TRUE.
    const Case cases[] = {
        {2, 2, TRUE, TRUE, TRUE},   // a page and itself
        {0, 1, FALSE, TRUE, FALSE}, // page 0 carries the title
        {0, 1, TRUE, FALSE, TRUE},
        {0, 3, FALSE, FALSE, FALSE}, // other system count
        {1, 2, FALSE, FALSE, TRUE},  // part counts are not compared
        {1, 2, TRUE, FALSE, FALSE},  // part (1, 1) hidden, missing on page 2
        {2, 1, TRUE, FALSE, TRUE},   // page 2's parts all exist on page 1
        {5, 6, TRUE, TRUE, TRUE},    // no systems on either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "," << c.b << "," << c.bHidden << "," << c.bTitle);
        EXPECT_EQ(doc.IsSamePageLayout(c.a, c.b, c.bHidden, c.bTitle), c.bSame);
    }
    // Left and right are both 10, so the rectangle has no width and counts as no title. Pages 0
    // and 1 then match even with the title taken into account.
    doc.GetTune()->m_rcTitle = RECT{10, 10, 10, 50}; // empty
    EXPECT_TRUE(doc.IsSamePageLayout(0, 1, FALSE, TRUE));
}

// The last argument of the three IsLast methods says whether the end mark is to be respected. The
// first block has no mark, so both settings give the plain last position.
TEST(DocPages, LastPageSystemAndPartAroundTheEndMark)
{
    HookDoc doc;
    for (int p = 0; p < 3; ++p) {
        CQuelmoPage* page = doc.GetTune()->InsertPage(p);
        for (int s = 0; s < 3; ++s)
            page->InsertSystem(s)->InsertPart(0);
    }
    EXPECT_TRUE(doc.IsLastPage(2, TRUE));
    EXPECT_FALSE(doc.IsLastPage(1, FALSE));
    EXPECT_TRUE(doc.IsFirstPage(0));
    EXPECT_TRUE(doc.IsLastSystem(0, 2, TRUE));
    EXPECT_TRUE(doc.IsLastPart(1, 1, 0, TRUE));

    // The mark sits on page 1, system 1, measure 3, in the middle of the score, so there are
    // positions before and after it on each level.
    doc.SetEndMark(1, 1, 3);
    // The marked measure itself still belongs to the piece; the next one is the first behind the
    // mark.
    EXPECT_FALSE(doc.IsAfterEndMark(1, 1, 3));
    EXPECT_TRUE(doc.IsAfterEndMark(1, 1, 4));
    // Page is compared first, then system, then measure. System 2 lies behind system 1, so measure
    // 0 there is after the mark although 0 is less than 3.
    EXPECT_TRUE(doc.IsAfterEndMark(1, 2, 0));
    EXPECT_TRUE(doc.IsAfterEndMark(2, 0, 0));
    EXPECT_FALSE(doc.IsAfterEndMark(0, 2, 9));
    EXPECT_FALSE(doc.IsLastPage(2, TRUE)); // after the end mark
    EXPECT_TRUE(doc.IsLastPage(2, FALSE));
    // The mark is on this page, yet the answer stays FALSE: respecting the mark rules positions
    // out but does not move the end forward.
    EXPECT_FALSE(doc.IsLastPage(1, TRUE)); // not the last page either
    EXPECT_FALSE(doc.IsLastSystem(1, 2, TRUE));
    // With the mark ignored, the last system of the page is found by position alone.
    EXPECT_TRUE(doc.IsLastSystem(1, 2, FALSE));
    EXPECT_TRUE(doc.IsLastPart(1, 1, 0, TRUE));
    // The whole of page 2 lies behind the mark, so its parts are ruled out too.
    EXPECT_FALSE(doc.IsLastPart(2, 0, 0, TRUE));
}

// Reads from an empty document first and then from one with a single new part, to separate the
// answers for a missing part from a part's default values.
TEST(DocParts, GettersOfAMissingPartAnswerZero)
{
    CQuelmoDoc doc;
    RECT rc{1, 2, 3, 4};
    // The getter returns the caller's own pointer even when there is no part, so its result can be
    // dereferenced without a test.
    EXPECT_EQ(doc.GetPartRect(&rc, 0, 0, 0), &rc);
    EXPECT_EQ(rc, (RECT{0, 0, 0, 0}));
    rc = RECT{1, 2, 3, 4};
    doc.GetSystemRect(&rc, 0, 0);
    EXPECT_EQ(rc, (RECT{0, 0, 0, 0}));
    EXPECT_EQ(doc.GetPartVolume(0, 0, 0), 0);
    EXPECT_EQ(doc.GetPartStaffHeight(0, 0, 0), 0);
    EXPECT_EQ(doc.GetPartNameText(0, 0, 0, 0), nullptr);
    EXPECT_FALSE(doc.IsPartAudible(0, 0, 0));
    BYTE ts[2] = {9, 9};
    EXPECT_FALSE(doc.GetPartTimeSignature(0, 0, 0, ts));
    // Unlike the rectangles, the time signature buffer is left alone on failure. Callers must look
    // at the return value before they use it.
    EXPECT_EQ(ts[0], 9);
    // Without a part the default staff height is 8.5 mm.
    EXPECT_EQ(doc.GetDefaultStaffHeight(), 48);

    OneSystem(doc, 1);
    // A new part leaves the answer at 48; the change to 30 below shows that the part's own height
    // is used once there is one.
    EXPECT_EQ(doc.GetDefaultStaffHeight(), 48);
    doc.GetPart(0, 0, 0)->m_nStaffHeight = 30;
    EXPECT_EQ(doc.GetDefaultStaffHeight(), 30);
    EXPECT_EQ(doc.GetPartClef(0, 0, 0, 1), 1);
    EXPECT_EQ(doc.GetPartClefPosition(0, 0, 0, 1), 6);
    // A part has two clef places, 0 and 1, so index 2 answers 0 and not the default 6 of place 1.
    EXPECT_EQ(doc.GetPartClefPosition(0, 0, 0, 2), 0);
    // Rhythm notes have places 0 to 2, and 3 is the first outside.
    EXPECT_EQ(doc.GetPartRhythmNote(0, 0, 0, 3), 0);
    // The part exists but has no lyric lines yet, which is handled like a missing part: zeros when
    // reading and FALSE when writing.
    EXPECT_EQ(doc.GetPartLyricLineRect(&rc, 0, 0, 0, 0), &rc);
    EXPECT_EQ(rc, (RECT{0, 0, 0, 0}));
    EXPECT_FALSE(doc.SetPartLyricLineRect(0, 0, 0, 0, RECT{1, 1, 2, 2}));
}

// Changing the line count has two sides: new lines need a place on the page, and removed lines
// must take their lyrics with them in all measures of the part.
TEST(DocParts, LyricLinesGrowBelowThePartAndShrinkWithTheirLyrics)
{
    HookDoc doc;
    OneSystem(doc, 1);
    CQuelmoPart* part = doc.GetPart(0, 0, 0);
    // A second measure makes sure that lyrics are removed beyond the first one.
    part->InsertMeasure(1);
    // The bottom edge, 188, is where the first lyric line starts, and left and right give its
    // width.
    part->m_rcPart = RECT{10, 20, 1000, 188};
    const int h = doc.CalcFontHeight(&doc.GetHeader()->m_lfLyric);
    // With a height of zero, the stacked rectangles below would coincide and the checks would
    // prove nothing.
    ASSERT_GT(h, 0);

    doc.Quiet();
    EXPECT_TRUE(doc.SetPartLyricLineCount(0, 0, 0, 3));
    // Three lines are added under a single request that names the part, with no measure in its
    // path.
    EXPECT_EQ(doc.calls, (std::vector<Path>{{0, 0, 0, -1, -1}}));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.IsScoreChanged());
    ASSERT_EQ(doc.GetPartLyricLineCount(0, 0, 0), 3);
    RECT rc;
    EXPECT_EQ(*doc.GetPartLyricLineRect(&rc, 0, 0, 0, 0), (RECT{10, 188, 1000, 188 + h}));
    EXPECT_EQ(*doc.GetPartLyricLineRect(&rc, 0, 0, 0, 2), (RECT{10, 188 + 2 * h, 1000, 188 + 3 * h}));
    // A line moved by hand: the next line follows it.
    EXPECT_TRUE(doc.SetPartLyricLineRect(0, 0, 0, 2, RECT{50, 400, 900, 420}));
    EXPECT_TRUE(doc.SetPartLyricLineCount(0, 0, 0, 4));
    // The new line takes left, right and top from the moved line above it, but its height from the
    // font, not the 20 units of that line.
    EXPECT_EQ(*doc.GetPartLyricLineRect(&rc, 0, 0, 0, 3), (RECT{50, 420, 900, 420 + h}));

    // Equal count: nothing asked.
    doc.Quiet();
    EXPECT_TRUE(doc.SetPartLyricLineCount(0, 0, 0, 4));
    EXPECT_TRUE(doc.calls.empty());

    // Appends lyrics straight to the measure, so the document's hooks and flags are not involved
    // in the setup.
    auto addLyrics = [&](int m, std::initializer_list<int> lines) {
        for (int line : lines) {
            CQuelmoMeasure* pm = doc.GetMeasure(0, 0, 0, m);
            pm->InsertLyric(pm->m_arLyrics.GetSize())->m_nLineIndex = SHORT(line);
        }
    };
    // Lists the line numbers in stored order, so the checks see which lyrics are left and whether
    // their order was kept.
    auto linesOf = [&](int m) {
        std::vector<int> v;
        for (const auto& l : doc.GetMeasure(0, 0, 0, m)->m_arLyrics)
            v.push_back(l->m_nLineIndex);
        return v;
    };
    // Neighbours that must both go, such as the two 2s, catch a loop that skips an item after
    // deleting the one before it.
    addLyrics(0, {0, 1, 2, 2, 1, 0, 3});
    addLyrics(1, {2, 2, 1});
    EXPECT_TRUE(doc.SetPartLyricLineCount(0, 0, 0, 1));
    EXPECT_EQ(doc.GetPartLyricLineCount(0, 0, 0), 1);
    EXPECT_EQ(linesOf(0), (std::vector<int>{0, 0}));
    EXPECT_TRUE(linesOf(1).empty());
    // A negative count is none.
    EXPECT_TRUE(doc.SetPartLyricLineCount(0, 0, 0, -2));
    EXPECT_EQ(doc.GetPartLyricLineCount(0, 0, 0), 0);
    EXPECT_TRUE(linesOf(0).empty());
    // Part 5 does not exist, so there is nothing to resize.
    EXPECT_FALSE(doc.SetPartLyricLineCount(0, 0, 5, 1));
}

// ---------------------------------------------------------------------------
// Part attribute table

TEST(PartAttrib, FillTakesTheFirstSystemsParts)
{
    CQuelmoDoc doc;
    CQuelmoSystem* s = OneSystem(doc, 3);
    // Part 0 goes to entry 0, and parts 1 and 2 share entry 1. Most values grow with the part's
    // index, so a number in the table tells which part it came from: program 12 can only be from
    // part 2.
    for (int i = 0; i < 3; ++i) {
        CQuelmoPart& p = *s->m_arParts[i];
        p.m_nAttribIndex = SHORT(i == 0 ? 0 : 1);
        p.m_byProgram = BYTE(10 + i);
        p.m_byVolume = BYTE(90 + i);
        p.m_byGateTime = BYTE(70 + i);
        p.m_chTranspose = int8_t(-i);
        p.m_byStaffKind = BYTE(i);
        p.m_byRhythmNote[2] = BYTE(36 + i);
        p.m_byClef[1] = BYTE(4 + i);
        p.m_byClefPosition[1] = BYTE(5 + i);
        // Bit 0 is set on part 2 alone, while bit 1 is set on all three. The entries below show 0
        // and 1, so just bit 0 reaches the table.
        p.m_byFlags = BYTE(i == 2 ? 0x03 : 0x02);
        p.m_bAudible = i != 1;
        p.m_arLyricLines.Add(std::make_unique<RECT>());
    }
    // Part 1 stays without a name on purpose, so entry 1 can get its name from part 2 alone.
    SetName(*s->m_arParts[0], "Fl");
    SetName(*s->m_arParts[2], "Vc");

    CQuelmoPartAttrib table;
    ASSERT_TRUE(doc.FillPartAttrib(&table));
    EXPECT_EQ(table.IsEntryUsed(0), 1);
    EXPECT_EQ(table.GetPartIndex(0), 0);
    EXPECT_STREQ(table.GetEntry(0)->pszName, "Fl");
    EXPECT_EQ(table.GetEntry(0)->byFlag, 0);
    // Two parts share entry 1: the later one's values stand.
    const CQuelmoPartAttrib::Entry* e = table.GetEntry(1);
    // A mark that the entry is in use, not a count, so it is 1 although two parts wrote to it.
    EXPECT_EQ(e->nUsed, 1);
    EXPECT_EQ(e->nPartIndex, 2);
    EXPECT_EQ(e->byProgram, 12);
    EXPECT_EQ(e->byVolume, 92);
    EXPECT_EQ(e->byGateTime, 72);
    EXPECT_EQ(e->chTranspose, -2);
    EXPECT_EQ(e->byStaffKind, 2);
    EXPECT_EQ(e->byRhythmNote[2], 38);
    EXPECT_EQ(e->byClef[1], 6);
    EXPECT_EQ(e->byClefPosition[1], 7);
    EXPECT_EQ(e->byFlag, 1);
    EXPECT_TRUE(e->bAudible);
    EXPECT_EQ(e->nLyricLineCount, 1);
    EXPECT_STREQ(e->pszName, "Vc");
    // There are three parts, but entries are chosen by the attribute index and not by position, so
    // entry 2 is never filled.
    EXPECT_EQ(table.IsEntryUsed(2), 0);
    EXPECT_EQ(table.GetPartIndex(2), -1);

    // A part without a name leaves none, also over an earlier part's.
    s->m_arParts[2]->DeleteAllPartNames();
    // The same table is filled again, so the "Vc" from the first run must be released and not
    // merely left standing.
    ASSERT_TRUE(doc.FillPartAttrib(&table));
    EXPECT_EQ(table.GetEntry(1)->pszName, nullptr);
}

TEST(PartAttrib, FillStopsAtAnIndexPastTheTable)
{
    // The table has entries 0 to 15, and these are the nearest values outside on either side.
    for (SHORT bad : {SHORT(16), SHORT(-1)}) {
        SCOPED_TRACE(bad);
        CQuelmoDoc doc;
        CQuelmoSystem* s = OneSystem(doc, 3);
        // A good index before the bad one and another after it show how far the filling gets:
        // entry 3 is written and entry 4 is not. A caller that gets FALSE has a partly filled
        // table.
        s->m_arParts[0]->m_nAttribIndex = 3;
        s->m_arParts[1]->m_nAttribIndex = bad;
        s->m_arParts[2]->m_nAttribIndex = 4;
        CQuelmoPartAttrib table;
        EXPECT_FALSE(doc.FillPartAttrib(&table));
        EXPECT_EQ(table.GetPartIndex(3), 0);
        EXPECT_EQ(table.IsEntryUsed(4), 0);
    }
    // No parts: every entry stays as it was made.
    CQuelmoDoc empty;
    CQuelmoPartAttrib table;
    EXPECT_TRUE(empty.FillPartAttrib(&table));
    for (int i = 0; i < 16; ++i) {
        // An empty score is no failure, so callers have to look at the used mark or at part index
        // -1 to learn that an entry has no part.
        EXPECT_EQ(table.IsEntryUsed(i), 0);
        EXPECT_EQ(table.GetPartIndex(i), -1);
        EXPECT_EQ(table.GetEntry(i)->byClefPosition[1], 2);
    }
    // No table to fill is refused rather than treated as an empty one.
    EXPECT_FALSE(empty.FillPartAttrib(nullptr));
}

TEST(PartAttrib, NamesAreBoundedByTheirBlock)
{
    CQuelmoDoc doc;
    CQuelmoSystem* s = OneSystem(doc, 1);
    CQuelmoPartName* name = s->m_arParts[0]->InsertPartName(0);
    // Exactly as long as the name, which leaves no room for a terminator. The copy must go by the
    // block size, since a string function would run past the end.
    name->SetTextSize(3);
    std::memcpy(name->m_pText, "Obo", 3); // no terminator within the block
    CQuelmoPartAttrib table;
    ASSERT_TRUE(doc.FillPartAttrib(&table));
    // The table's copy does have a terminator, so its users may treat it as an ordinary string.
    EXPECT_STREQ(table.GetEntry(0)->pszName, "Obo");
    // The size counts the three bytes of the name, without the terminator added to the copy.
    EXPECT_EQ(table.GetEntry(0)->nNameSize, 3);
}

TEST(PartAttrib, AccessorsCheckTheirIndexes)
{
    CQuelmoPartAttrib t;
    for (int bad : {-1, 16}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(t.SetEntryUsed(bad, 1));
        EXPECT_FALSE(t.SetProgram(bad, 1));
        EXPECT_FALSE(t.SetVolume(bad, 1));
        EXPECT_FALSE(t.SetName(bad, "x"));
        EXPECT_EQ(t.GetProgram(bad), 0);
        // Here 0 stands for a bad index, although it is also a real part index. An unused entry
        // answers -1, so the two cases differ and the caller must check the range itself.
        EXPECT_EQ(t.GetPartIndex(bad), 0);
        EXPECT_EQ(t.GetEntry(bad), nullptr);
    }
    // Three rhythm notes and two clefs with their positions per entry. The inner index is checked
    // as well as the entry.
    EXPECT_FALSE(t.SetRhythmNote(0, 3, 1));
    EXPECT_FALSE(t.SetClef(0, 2, 1));
    EXPECT_FALSE(t.SetClefPosition(0, -1, 1));
    EXPECT_FALSE(t.SetName(0, nullptr));
    // Entry 15 with note 2 is the last valid pair, the counterpart to the refusals above.
    EXPECT_TRUE(t.SetRhythmNote(15, 2, 40));
    EXPECT_TRUE(t.SetProgram(15, 7));
    EXPECT_EQ(t.GetProgram(15), 7);
    EXPECT_TRUE(t.SetName(15, "Tuba"));
    // The source lies inside the buffer that is being replaced. The new copy has to be made before
    // the old one is freed, or it would be read from released memory.
    EXPECT_TRUE(t.SetName(15, t.GetEntry(15)->pszName + 1)); // from its own copy
    EXPECT_STREQ(t.GetEntry(15)->pszName, "uba");
}

TEST(PartAttrib, SerialFormAsLaidOut)
{
    CQuelmoPartAttrib t;
    // Gives nearly each field of entry 0 a value of its own, so that two swapped fields change the
    // bytes.
    t.SetEntryUsed(0, 1);
    t.SetPartIndex(0, 2);
    t.SetFlag(0, 1);
    t.SetAudible(0, TRUE);
    t.SetProgram(0, 41);
    t.SetRhythmNote(0, 1, 36);
    t.SetStaffKind(0, 1);
    t.SetClef(0, 1, 3);
    t.SetClefPosition(0, 0, 4);
    t.SetTranspose(0, -12);
    t.SetLyricLineCount(0, 2);
    t.SetVolume(0, 100);
    t.SetGateTime(0, 80);
    t.SetName(0, "Vn");

    quelmo::testing::Layout l;
    // The order in the file is used, part index, flag, audible, program, three rhythm notes, staff
    // kind, two clefs, two clef positions, transpose and lyric line count. The transpose of -12
    // becomes 0xF4, and the 2 before it is the default of the clef position not set above.
    l.i16(1).i16(2).u8(1).i32(1).u8(41).u8(0).u8(36).u8(0).u8(1).u8(0).u8(3).u8(4).u8(2).u8(0xF4).i16(2);
    // The name is written as a 16-bit length and its bare characters, with no terminator.
    l.u8(100).u8(80).i16(2).raw("Vn", 2);
    // The other 15 entries are written too, with their defaults: part index -1 and clef positions
    // 2. A record therefore has a fixed number of entries.
    for (int i = 1; i < 16; ++i)
        l.i16(0).i16(-1).u8(0).i32(0).u8(0).zeros(3).u8(0).u8(0).u8(0).u8(2).u8(2).u8(0).i16(0).u8(0).u8(0).i16(0);
    qt::ExpectSameBytes(qt::StoreRecord(t), l.b);

    CQuelmoPartAttrib back;
    EXPECT_EQ(qt::LoadRecord(back, l.b), 0u);
    EXPECT_STREQ(back.GetEntry(0)->pszName, "Vn");
    EXPECT_EQ(back.GetEntry(0)->chTranspose, -12);
    EXPECT_EQ(back.GetPartIndex(1), -1);
    // Storing the loaded table again must give the same bytes, which also covers the fields that
    // are not checked one by one.
    qt::ExpectSameBytes(qt::StoreRecord(back), l.b);

    // A negative or oversized name length ends the read.
    for (int nLength : {-1, 100}) {
        qt::Bytes bad = l.b;
        // The fields before the length take 23 bytes, so its low and high byte sit at offsets 23
        // and 24. A length of 100 is written as 0x64 and 0, and -1 as 0xFF twice.
        bad[23] = BYTE(nLength & 0xFF);
        bad[24] = BYTE((nLength >> 8) & 0xFF);
        // Cuts the data right behind the two characters of "Vn", so a length of 100 asks for far
        // more than is left.
        bad.resize(27);
        CQuelmoPartAttrib t2;
        EXPECT_THROW(qt::LoadRecord(t2, bad), CArchiveException);
    }
}

// ---------------------------------------------------------------------------
// Percussion map and program names

TEST(DrumMap, DefaultsAndLookups)
{
    CQuelmoDoc doc;
    // The map exists but is empty. Kinds without a map answer -1 further down, so 0 and -1 mean
    // different things.
    EXPECT_EQ(doc.GetDrumMapCount(3), 0);
    doc.BuildDefaultDrumMap(3, 0);
    ASSERT_EQ(doc.GetDrumMapCount(3), 11);
    // The columns are step, head, variant and key. The order of the rows counts too, because
    // searches return an index.
    const int kit[11][4] = {{10, 3, 4, 52}, {10, 5, 4, 50}, {9, 3, 20, 43}, {9, 3, 12, 47},
                            {7, 2, 0, 49},  {6, 2, 0, 46},  {5, 5, 4, 38},  {5, 2, 0, 39},
                            {3, 2, 0, 44},  {1, 2, 1, 37},  {-1, 3, 5, 45}};
    for (int i = 0; i < 11; ++i) {
        const tagDRUMMAP_ENTRY* e = doc.GetDrumMapEntry(3, i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ((std::array<int, 4>{e->nStep, e->nHead, e->nVariant, e->nKey}),
                  (std::array<int, 4>{kit[i][0], kit[i][1], kit[i][2], kit[i][3]}));
    }
    // A question to the map and the index it should find, with -1 for none.
    struct Find {
        int step, head, variant, key;
        int want;
    };
    // The search goes from the front and returns the first hit, so four wildcards give entry 0.
    // The number 0x1000A keeps 0x000A, which is 10, and also finds entry 0. The last question
    // agrees with entry 7 except for key 40 against 39, and one difference is enough for -1.
    const Find finds[] = {
        {5, 0x8000, 0x8000, 39, 7},      // wildcards in the question
        {0x8000, 0x8000, 0x8000, 0x8000, 0},
        {-1, 3, 5, 45, 10},
        {0xFFFF, 3, 5, 45, 10},          // compared as signed 16-bit numbers
        {0x1000A, 3, 4, 52, 0},          // only the low 16 bits count
        {5, 2, 0, 40, -1},
    };
    for (const Find& f : finds) {
        SCOPED_TRACE(testing::Message() << f.step << " " << f.head << " " << f.variant << " " << f.key);
        EXPECT_EQ(doc.FindDrumMapEntry(3, f.step, f.head, f.variant, f.key), f.want);
    }
    // A wildcard stored in an entry matches too.
    const tagDRUMMAP_ENTRY any{0x8000, 9, 9, 0x8000};
    // Replaces the third entry in place and returns its index, so success is not a plain TRUE and
    // index 0 must not be read as failure.
    EXPECT_EQ(doc.SetDrumMapEntry(3, 2, &any), 2);
    // Step 77 and key 12 match through the stored wildcards, while head and variant 9 have to be
    // equal.
    EXPECT_EQ(doc.FindDrumMapEntry(3, 77, 9, 9, 12), 2);
    // The map has 11 entries, so 11 is just past the end. Setting does not append; adding, two
    // lines below, does and returns the new index 11.
    EXPECT_EQ(doc.SetDrumMapEntry(3, 11, &any), -1);
    EXPECT_EQ(doc.SetDrumMapEntry(3, -1, &any), -1);
    EXPECT_EQ(doc.AddDrumMapEntry(3, &any), 11);

    // Building replaces what was there: the 12 entries are gone, and this choice of map has none
    // of its own.
    doc.BuildDefaultDrumMap(3, 1);
    EXPECT_EQ(doc.GetDrumMapCount(3), 0);
    doc.BuildDefaultDrumMap(3, 2);
    EXPECT_EQ(doc.GetDrumMapCount(3), 1);
    EXPECT_EQ(doc.FindDrumMapEntry(3, 10, 4, 4, 52), 0);
    // Only rhythm staves of kind 3 have a map.
    doc.BuildDefaultDrumMap(2, 0);
    // Building for kind 2 has no effect, so the single entry from the step before is still there.
    EXPECT_EQ(doc.GetDrumMapCount(3), 1);
    EXPECT_EQ(doc.GetDrumMapCount(2), -1);
    EXPECT_EQ(doc.AddDrumMapEntry(0, &any), -1);
    EXPECT_EQ(doc.GetDrumMapEntry(4, 0), nullptr);
    EXPECT_EQ(doc.FindDrumMapEntry(2, 10, 4, 4, 52), -1);
    // Clearing a kind without a map must not empty the map of kind 3.
    doc.ClearDrumMap(2);
    EXPECT_EQ(doc.GetDrumMapCount(3), 1);
    doc.ClearDrumMap(3);
    EXPECT_EQ(doc.GetDrumMapCount(3), 0);
}

TEST(DrumMap, ProgramNames)
{
    CQuelmoDoc doc;
    CString name;
    // The document supplies a name made from the number itself, so 25 appears unchanged and not
    // shifted by one.
    EXPECT_TRUE(doc.GetProgramName(25, name));
    EXPECT_STREQ(name, "Program 25");
}

// Looks parts up by their index in the first system of page 0 and ignores what later pages say.
TEST(DocParts, ScorePartsAreThoseOfTheFirstSystem)
{
    CQuelmoDoc doc;
    CQuelmoSystem* s = OneSystem(doc, 2);
    s->m_arParts[1]->m_byChannel = 9;
    s->m_arParts[1]->m_byClef[1] = 7;
    s->m_arParts[1]->m_byClefPosition[1] = 3;
    OneSystem(doc, 1)->m_arParts[0]->m_byChannel = 4; // page 1 is not the score's part list
    EXPECT_EQ(doc.GetScorePartChannel(1), 9);
    // The first system has parts 0 and 1, so part 2 is missing and the channel reads 0.
    EXPECT_EQ(doc.GetScorePartChannel(2), 0);
    BYTE clef = 0, position = 0;
    // The position is the return value and the clef comes back through the pointer.
    EXPECT_EQ(doc.GetScorePartClef(1, 1, &clef, &position), 3);
    EXPECT_EQ(clef, 7);
    // Clef place 2 does not exist. The clef is set to 0 and does not keep the 7 from the call
    // before, so a caller never works on with an old value.
    EXPECT_EQ(doc.GetScorePartClef(1, 2, &clef, &position), 0);
    EXPECT_EQ(clef, 0);
}

} // namespace
