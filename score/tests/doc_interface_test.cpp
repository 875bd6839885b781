// The document interface: navigation by path, the setter protocol, paper
// sizes, conversions and font comparison.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "score/quelmo_doc.h"
#include "score/testing/rich_score.h"
#include "doc_test_util.h"
#include "test_util.h"

namespace {

using Path = qt::HookPath;
using qt::HookDoc;


// Page 0: two systems; system 0 two parts; part 0 two part names and two
// measures; measure 0 two symbols and a lyric; one page object of each kind.
void BuildSmallScore(CQuelmoDoc& doc)
{
    // The score is built on the elements themselves, not through the document's InsertPage and
    // InsertSystem, whose protocol is under test below.
    CQuelmoPage* page = doc.GetTune()->InsertPage(0);
    CQuelmoSystem* s0 = page->InsertSystem(0);
    // System 1 stays without parts, which gives the navigation test an empty container and the
    // setter table a place to insert a part and delete it again.
    page->InsertSystem(1);
    CQuelmoPart* part = s0->InsertPart(0);
    // Part 1 gets no names and no measures, so index 0 is already past the end there.
    s0->InsertPart(1);
    part->InsertPartName(0);
    part->InsertPartName(1);
    CQuelmoMeasure* m = part->InsertMeasure(0);
    part->InsertMeasure(1);
    m->InsertSymbol(0);
    m->InsertSymbol(1);
    m->InsertLyric(0);
    page->InsertText(0);
    page->InsertLine(0);
    page->InsertBitmap(0);
    page->InsertStamp(0);
}

// The bounds come from the counts in BuildSmallScore. With two systems, index 1 is the last that
// answers and index 2, equal to the count, is the first that must give null. A bad index higher up
// the path must give null too, instead of being followed.
TEST(DocNavigation, EveryPathComponentOutOfRangeAnswersNull)
{
    CQuelmoDoc doc;
    BuildSmallScore(doc);
    // Page, system, part, measure: the last entry picks measure 1, the second of two, while beyond
    // asks for measure 2.
    const int four[4] = {0, 0, 0, 1};
    const int beyond[4] = {0, 0, 0, 2};
    struct Case {
        const char* name;
        // The getters return pointers to different element types; const void* lets them share one
        // table, since only null or not null matters.
        std::function<const void*()> get;
        bool bFound;
    };
    const Case cases[] = {
        {"page", [&] { return doc.GetPage(0); }, true},
        {"page -1", [&] { return doc.GetPage(-1); }, false},
        {"page = count", [&] { return doc.GetPage(1); }, false},
        {"system", [&] { return doc.GetSystem(0, 1); }, true},
        {"system of page -1", [&] { return doc.GetSystem(-1, 0); }, false},
        {"system = count", [&] { return doc.GetSystem(0, 2); }, false},
        {"part", [&] { return doc.GetPart(0, 0, 1); }, true},
        {"part = count", [&] { return doc.GetPart(0, 0, 2); }, false},
        {"part of a system without parts", [&] { return doc.GetPart(0, 1, 0); }, false},
        {"part name", [&] { return doc.GetPartName(0, 0, 0, 1); }, true},
        {"part name = count", [&] { return doc.GetPartName(0, 0, 0, 2); }, false},
        {"part name of a part without names", [&] { return doc.GetPartName(0, 0, 1, 0); }, false},
        {"measure", [&] { return doc.GetMeasure(0, 0, 0, 1); }, true},
        {"measure -1", [&] { return doc.GetMeasure(0, 0, 0, -1); }, false},
        {"measure by path", [&] { return doc.GetMeasureByPath(four); }, true},
        {"measure by path past the end", [&] { return doc.GetMeasureByPath(beyond); }, false},
        {"measure by no path", [&] { return doc.GetMeasureByPath(nullptr); }, false},
        {"symbol", [&] { return doc.GetSymbol(0, 0, 0, 0, 1); }, true},
        {"symbol = count", [&] { return doc.GetSymbol(0, 0, 0, 0, 2); }, false},
        {"symbol of a measure past the end", [&] { return doc.GetSymbol(0, 0, 0, 2, 0); }, false},
        {"symbol of a missing page", [&] { return doc.GetSymbol(3, 0, 0, 0, 0); }, false},
        {"lyric", [&] { return doc.GetLyric(0, 0, 0, 0, 0); }, true},
        {"lyric = count", [&] { return doc.GetLyric(0, 0, 0, 0, 1); }, false},
        {"lyric of part -1", [&] { return doc.GetLyric(0, 0, -1, 0, 0); }, false},
        {"text", [&] { return doc.GetText(0, 0); }, true},
        {"text = count", [&] { return doc.GetText(0, 1); }, false},
        {"text of a missing page", [&] { return doc.GetText(1, 0); }, false},
        {"line", [&] { return doc.GetLine(0, 0); }, true},
        {"line -1", [&] { return doc.GetLine(0, -1); }, false},
        {"bitmap", [&] { return doc.GetBitmap(0, 0); }, true},
        {"bitmap = count", [&] { return doc.GetBitmap(0, 1); }, false},
        {"stamp", [&] { return doc.GetStamp(0, 0); }, true},
        {"stamp of page -1", [&] { return doc.GetStamp(-1, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.get() != nullptr, c.bFound);
    }
    EXPECT_NE(doc.GetHeader(), nullptr);
    EXPECT_NE(doc.GetTune(), nullptr);
}

TEST(DocNavigation, AfterAnInsertAPathNamesTheElementNowThere)
{
    CQuelmoDoc doc;
    BuildSmallScore(doc);
    // Taken before the insert, so that the same object can be recognised at its new index.
    CQuelmoSystem* first = doc.GetSystem(0, 0);
    ASSERT_TRUE(doc.InsertSystem(0, 0));
    EXPECT_NE(doc.GetSystem(0, 0), first);
    // The insert shifts the index, not the object: the old system 0 answers at 1, and a pointer
    // held across the insert still names it.
    EXPECT_EQ(doc.GetSystem(0, 1), first);
}

// ---------------------------------------------------------------------------
// The setter protocol

TEST(SetterProtocol, CompareAskWriteRaise)
{
    HookDoc doc;
    BuildSmallScore(doc);
    CQuelmoPart* part = doc.GetPart(0, 0, 0);

    // Equal: TRUE at once, no hook, no flag.
    doc.Quiet();
    // Passing the stored value back makes the comparison equal whatever volume a new part starts
    // with.
    EXPECT_TRUE(doc.SetPartVolume(0, 0, 0, part->m_byVolume));
    EXPECT_TRUE(doc.calls.empty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.IsScoreChanged());

    // Missing element: FALSE before the hook.
    EXPECT_FALSE(doc.SetPartVolume(0, 0, 5, 1));
    EXPECT_TRUE(doc.calls.empty());

    // Refused: FALSE, nothing changed.
    doc.bAllow = FALSE;
    EXPECT_FALSE(doc.SetPartVolume(0, 0, 0, 7));
    // This relies on a new part not having volume 7. With 7 already stored, the call above would
    // have compared equal and answered TRUE.
    EXPECT_NE(part->m_byVolume, 7);
    // No Quiet call has come since the equal and missing cases, so a count of one also confirms
    // that neither of them asked the hook.
    ASSERT_EQ(doc.calls.size(), 1u);
    // The path runs from the page downwards, and levels below the changed element are -1. A part
    // is named by its first three entries.
    EXPECT_EQ(doc.calls[0], (Path{0, 0, 0, -1, -1}));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.IsScoreChanged());

    // Written: both flags.
    doc.bAllow = TRUE;
    EXPECT_TRUE(doc.SetPartVolume(0, 0, 0, 7));
    EXPECT_EQ(part->m_byVolume, 7);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.IsScoreChanged());

    // A flag of 2 differs from a stored 1 and is stored as a set bit.
    part->m_byFlags = 0x03;
    doc.Quiet();
    EXPECT_TRUE(doc.SetPartHidden(0, 0, 0, 2));
    EXPECT_EQ(doc.calls.size(), 1u);
    EXPECT_EQ(part->m_byFlags, 0x03);
    EXPECT_TRUE(doc.IsScoreChanged());
    // Clearing takes 0x03 to 0x01: only the hidden bit goes.
    EXPECT_TRUE(doc.SetPartHidden(0, 0, 0, FALSE));
    EXPECT_EQ(part->m_byFlags, 0x01);
    part->m_bAudible = TRUE;
    doc.Quiet();
    EXPECT_TRUE(doc.SetPartAudible(0, 0, 0, 5));
    // The argument 5 differs from the stored 1, so the hook is asked, yet what gets stored is 1
    // again. The comparison uses the raw argument, the write a normalised one.
    EXPECT_EQ(part->m_bAudible, 1);
    EXPECT_EQ(doc.calls.size(), 1u);
}

// The document compares, asks and raises the flags without learning whether the element took the
// value. TRUE therefore doesn't prove that anything was stored; a caller who needs to know must
// read the value back.
TEST(SetterProtocol, ValuesTheElementRefusesStillAnswerTrueAndRaiseTheFlags)
{
    HookDoc doc;
    BuildSmallScore(doc);
    CQuelmoPart* part = doc.GetPart(0, 0, 0);
    // A key other than the refused 8 makes the comparison differ, and finding 3 again afterwards
    // shows that the write was dropped.
    part->m_nKeySignature = 3;
    struct Case {
        const char* name;
        std::function<BOOL()> set;
    };
    const Case cases[] = {
        {"key 8", [&] { return doc.SetPartKeySignature(0, 0, 0, 8); }},
        {"clef of staff 2", [&] { return doc.SetPartClef(0, 0, 0, 2, 5); }},
        {"clef position of staff -1", [&] { return doc.SetPartClefPosition(0, 0, 0, -1, 5); }},
        {"rhythm note 3", [&] { return doc.SetPartRhythmNote(0, 0, 0, 3, 36); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the flags and the recorded call of the previous case would let the next
        // one pass or fail wrongly.
        doc.Quiet();
        EXPECT_TRUE(c.set());
        EXPECT_EQ(doc.calls.size(), 1u);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(doc.IsScoreChanged());
    }
    EXPECT_EQ(part->m_nKeySignature, 3);
    EXPECT_EQ(part->m_byClef[0], 0);
    // Staff 1 is the last valid staff; its clef must not be overwritten by the write aimed at
    // staff 2.
    EXPECT_EQ(part->m_byClef[1], 1);
    EXPECT_EQ(part->m_byClefPosition[0], 2);
    // Note 2 sits just below the refused index 3 and must not have caught the 36.
    EXPECT_EQ(part->m_byRhythmNote[2], 0);

    // Staff 2 reads as clef 0: setting 0 there is no change at all.
    doc.Quiet();
    // The getter answers 0 for a staff that doesn't exist, and the setter compares against that.
    // So 5 on staff 2 went through the hook in the table above, while 0 ends at the comparison.
    EXPECT_EQ(doc.GetPartClef(0, 0, 0, 2), 0);
    EXPECT_TRUE(doc.SetPartClef(0, 0, 0, 2, 0));
    EXPECT_TRUE(doc.calls.empty());
    EXPECT_FALSE(doc.IsModified());

    // A staff height of 0 is refused before the hook.
    EXPECT_FALSE(doc.SetPartStaffHeight(0, 0, 0, 0));
    EXPECT_TRUE(doc.calls.empty());
}

// An insert or delete names the container, not the new or removed element: a system inserted on
// page 0 reports {0, -1, ...}, and a page reports only -1. Changes to texts, lines, bitmaps and
// stamps raise the modified flag alone.
TEST(SetterProtocol, EachChangeNamesItsPathAndRaisesItsFlags)
{
    HookDoc doc;
    BuildSmallScore(doc);
    const BYTE timeSig[2] = {3, 8};
    struct Case {
        const char* name;
        std::function<BOOL()> change;
        Path path;
        bool bScore; // raises the score-changed flag too
    };
    const Case cases[] = {
        {"insert a page", [&] { return doc.InsertPage(1); }, {-1, -1, -1, -1, -1}, true},
        {"delete a page", [&] { return doc.DeletePage(1); }, {-1, -1, -1, -1, -1}, true},
        {"insert a system", [&] { return doc.InsertSystem(0, 2); }, {0, -1, -1, -1, -1}, true},
        {"insert a text", [&] { return doc.InsertText(0, 1); }, {0, -1, -1, -1, -1}, false},
        {"delete a line", [&] { return doc.DeleteLine(0, 0); }, {0, -1, -1, -1, -1}, false},
        {"delete all bitmaps", [&] { return doc.DeleteAllBitmaps(0); }, {0, -1, -1, -1, -1}, false},
        {"insert a stamp", [&] { return doc.InsertStamp(0, 0); }, {0, -1, -1, -1, -1}, false},
        {"system rectangle", [&] { return doc.SetSystemRect(0, 1, RECT{1, 2, 3, 4}); }, {0, 1, -1, -1, -1}, true},
        {"insert a part", [&] { return doc.InsertPart(0, 1, 0); }, {0, 1, -1, -1, -1}, true},
        {"delete a part", [&] { return doc.DeletePart(0, 1, 0); }, {0, 1, -1, -1, -1}, true},
        {"part program", [&] { return doc.SetPartProgram(0, 0, 1, 12); }, {0, 0, 1, -1, -1}, true},
        {"part time signature", [&] { return doc.SetPartTimeSignature(0, 0, 1, timeSig); }, {0, 0, 1, -1, -1}, true},
        {"insert a part name", [&] { return doc.InsertPartName(0, 0, 0, 2); }, {0, 0, 0, -1, -1}, true},
        {"part-name rectangle", [&] { return doc.SetPartNameRect(0, 0, 0, 1, RECT{0, 0, 9, 9}); }, {0, 0, 0, -1, -1}, true},
        {"part-name text size", [&] { return doc.SetPartNameTextSize(0, 0, 0, 1, 6); }, {0, 0, 0, -1, -1}, true},
        {"insert a measure", [&] { return doc.InsertMeasure(0, 0, 1, 0); }, {0, 0, 1, -1, -1}, true},
        {"lyric line count", [&] { return doc.SetPartLyricLineCount(0, 0, 1, 1); }, {0, 0, 1, -1, -1}, false},
        {"lyric line rectangle", [&] { return doc.SetPartLyricLineRect(0, 0, 1, 0, RECT{5, 5, 6, 6}); }, {0, 0, 1, -1, -1}, true},
        {"store version into the header", [&] { return doc.SetStoreVersion("1.8") && doc.ApplyStoreVersion(); }, {-1, -1, -1, -1, -1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.Quiet();
        EXPECT_TRUE(c.change());
        // ASSERT, not EXPECT, because the next line indexes calls[0]. For the store version it
        // also shows that setting and applying together ask only once.
        ASSERT_EQ(doc.calls.size(), 1u);
        EXPECT_EQ(doc.calls[0], c.path);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.IsScoreChanged() != FALSE, c.bScore);
    }
    // A null destination is answered with FALSE instead of being written through.
    EXPECT_EQ(doc.GetPartTimeSignature(0, 0, 1, nullptr), FALSE);
    BYTE got[2] = {};
    // Reads back what the table's time-signature case stored in part 1, so it depends on that case
    // having run.
    EXPECT_TRUE(doc.GetPartTimeSignature(0, 0, 1, got));
    EXPECT_EQ(got[0], 3);
    EXPECT_EQ(got[1], 8);
}

TEST(SetterProtocol, OutOfMemoryShowsTheSystemModalMessage)
{
    HookDoc doc;
    doc.Quiet();
    // The argument 1 makes the next allocation fail and 0 switches the failure off. It is armed
    // right around the call so that no other allocation takes the hit.
    plat::FailAllocationAfter(1);
    EXPECT_FALSE(doc.InsertPage(0));
    plat::FailAllocationAfter(0);
    // The failed insert must not leave a null entry in the page array.
    EXPECT_EQ(doc.GetTune()->m_arPages.GetSize(), 0);
    const auto boxes = plat::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The message is held in code page 932 and is converted to compare with this UTF-8 source
    // text.
    EXPECT_EQ(plat::Cp932ToUtf8(boxes[0].text), "メモリが足りません。");
    EXPECT_EQ(boxes[0].flags, MB_SYSTEMMODAL);
    EXPECT_FALSE(doc.IsModified());

    // A text block that cannot be allocated leaves the old block and size.
    BuildSmallScore(doc);
    ASSERT_TRUE(doc.SetPartNameTextSize(0, 0, 0, 0, 4));
    // Three letters and the terminator fill the 4-byte block exactly.
    std::memcpy(doc.GetPartNameText(0, 0, 0, 0), "Vla", 4);
    doc.Quiet();
    plat::FailAllocationAfter(1);
    EXPECT_FALSE(doc.SetPartNameTextSize(0, 0, 0, 0, 64));
    plat::FailAllocationAfter(0);
    EXPECT_EQ(plat::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(doc.GetPartNameTextSize(0, 0, 0, 0), 4);
    // The old text is still readable, so the old block may be released only once the new one has
    // been obtained.
    EXPECT_STREQ(doc.GetPartNameText(0, 0, 0, 0), "Vla");

    // Size 0 frees the block.
    EXPECT_TRUE(doc.SetPartNameTextSize(0, 0, 0, 0, 0));
    EXPECT_EQ(doc.GetPartNameText(0, 0, 0, 0), nullptr);
    EXPECT_EQ(doc.GetPartNameTextSize(0, 0, 0, 0), 0);
}

// ---------------------------------------------------------------------------
// Paper, conversions, fonts, zoom

TEST(DocPaper, SidesCodeAndOrientationChangeTogether)
{
    CQuelmoHeader h;
    ASSERT_EQ(h.m_byPaperSize, 5);
    // Checks the four fields together, since a write to one of them may change the others.
    auto expect = [&](int code, int w, int ht, int orientation) {
        EXPECT_EQ(h.m_byPaperSize, code);
        EXPECT_EQ(h.m_nPaperWidth, w);
        EXPECT_EQ(h.m_nPaperHeight, ht);
        EXPECT_EQ(h.m_byOrientation, orientation);
    };
    // Only the width is written. 297 by 297 matches no standard size, so the code falls from 5 to
    // 0.
    quelmo::WritePaperWidth(h, 297); // equal sides are upright
    expect(0, 297, 297, 0);
    // 297 by 210 is size 5 lying on its side: the match ignores which side is longer, and the
    // longer width sets the orientation to 1.
    quelmo::WritePaperHeight(h, 210);
    expect(5, 297, 210, 1);
    // Changing the orientation swaps the sides, and the size code stays.
    quelmo::WritePaperOrientation(h, 0);
    expect(5, 210, 297, 0);
    quelmo::WritePaperOrientation(h, 2); // not an orientation
    expect(5, 210, 297, 0);
    quelmo::WritePaperOrientation(h, 1);
    expect(5, 297, 210, 1);
    // The header is landscape at this point, so the size goes in with its long side as the width,
    // and the orientation is kept.
    quelmo::WritePaperSize(h, 9); // landscape Letter
    expect(9, 279, 216, 1);
    quelmo::WritePaperSize(h, 15); // no such code
    expect(9, 279, 216, 1);
    // The code isn't derived again here: 279 by 216 would match size 9, but the 0 asked for is
    // kept.
    quelmo::WritePaperSize(h, 0); // a size of its own keeps the sides
    expect(0, 279, 216, 1);
    // Taken while still landscape; the next call then turns it to 100 by 148.
    quelmo::WritePaperSize(h, 12);
    quelmo::WritePaperOrientation(h, 0);
    expect(12, 100, 148, 0);
    // Sides compare unsigned: a "negative" side is a long one.
    quelmo::WritePaperWidth(h, -1);
    // Read as unsigned, -1 is the largest value, so the width counts as longer than 148 and the
    // paper as landscape. The field itself keeps -1.
    expect(0, -1, 148, 1);

    int w = 0, ht = 0;
    EXPECT_TRUE(quelmo::GetStandardPaperSize(1, w, ht));
    // Packs both sides into one number: 105 * 1000 + 148 is 105 by 148.
    EXPECT_EQ(w * 1000 + ht, 105148);
    EXPECT_TRUE(quelmo::GetStandardPaperSize(14, w, ht));
    EXPECT_EQ(w * 1000 + ht, 188254);
    EXPECT_FALSE(quelmo::GetStandardPaperSize(0, w, ht));
    // Codes run from 1 to 14. Code 0 means a size of its own, so it has no entry to look up
    // either.
    EXPECT_FALSE(quelmo::GetStandardPaperSize(15, w, ht));
}

TEST(DocUtilities, MillimetresAndDots)
{
    CQuelmoDoc doc;
    EXPECT_EQ(doc.MMToDots(210.0), 1191); // 1190.55 + 0.5, truncated
    // 8.5 * 144 / 25.4 is 48.19; adding 0.5 gives 48.69, which truncates to 48.
    EXPECT_EQ(doc.MMToDots(8.5), 48);
    EXPECT_EQ(doc.MMToDots(0.0), 0);
    // 144 dots make 25.4 mm, so a new document starts at 144 dots per inch.
    EXPECT_DOUBLE_EQ(doc.DotsToMM(144), 25.4);
    doc.GetHeader()->m_nResolution = 72;
    EXPECT_EQ(doc.MMToDots(25.4), 72);
    EXPECT_DOUBLE_EQ(doc.DotsToMM(36), 12.7);
    // Kept to 16 bits.
    doc.GetHeader()->m_nResolution = 60000;
    // 60000 doesn't fit a signed 16-bit value and wraps to 60000 - 65536 = -5536.
    EXPECT_EQ(doc.MMToDots(25.4), SHORT(60000));
    doc.GetHeader()->m_nResolution = 0;
    // With no resolution the answer is 0.0 in place of a division by zero.
    EXPECT_EQ(doc.DotsToMM(100), 0.0);
}

// CompareLogFont answers TRUE when the fonts differ, in the sense of memcmp rather than of an
// equality test.
TEST(DocUtilities, CompareLogFontTellsEveryDifference)
{
    CQuelmoDoc doc;
    const LOGFONT base = qt::SystemFont();
    std::vector<std::function<void(LOGFONT&)>> changes = {
        [](LOGFONT& f) { f.lfHeight++; },         [](LOGFONT& f) { f.lfWidth++; },
        [](LOGFONT& f) { f.lfEscapement++; },     [](LOGFONT& f) { f.lfOrientation++; },
        [](LOGFONT& f) { f.lfWeight++; },         [](LOGFONT& f) { f.lfItalic++; },
        [](LOGFONT& f) { f.lfUnderline++; },      [](LOGFONT& f) { f.lfStrikeOut++; },
        [](LOGFONT& f) { f.lfCharSet++; },        [](LOGFONT& f) { f.lfOutPrecision++; },
        [](LOGFONT& f) { f.lfClipPrecision++; },  [](LOGFONT& f) { f.lfQuality++; },
        [](LOGFONT& f) { f.lfPitchAndFamily++; }, [](LOGFONT& f) { f.lfFaceName[0] = 's'; }, // case counts
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        // A fresh copy for each change, so that exactly one field differs and a field left out of
        // the comparison shows up by its index.
        LOGFONT other = base;
        changes[i](other);
        EXPECT_TRUE(doc.CompareLogFont(&base, &other));
    }
    LOGFONT same = base;
    EXPECT_FALSE(doc.CompareLogFont(&base, &same));
    // Bytes after the face name's terminator are not the name.
    same.lfFaceName[LF_FACESIZE - 1] = 'x';
    // The face name must be compared as a string. Comparing the whole array byte by byte would see
    // the x and report a difference.
    EXPECT_FALSE(doc.CompareLogFont(&base, &same));
}

TEST(DocUtilities, ZoomRefusesValuesHitTestsCannotDivideBy)
{
    CQuelmoDoc doc;
    // SetZoom returns the zoom in force before the call, so each line checks the effect of the one
    // before. The 100 here is the starting value.
    EXPECT_EQ(doc.SetZoom(150), 100);
    EXPECT_EQ(doc.SetZoom(0), 150);
    EXPECT_EQ(doc.SetZoom(-25), 150);
    // Still 150, which shows that neither 0 nor -25 was stored.
    EXPECT_EQ(doc.SetZoom(25), 150);
    EXPECT_EQ(doc.SetZoom(100), 25);

    // The object lives on the stack, so the document may only hold the pointer; clearing must drop
    // it without deleting what it points to.
    CByteArray object;
    EXPECT_EQ(doc.SetUserObject(&object), &object);
    EXPECT_EQ(doc.GetUserObject(), &object);
    doc.ClearUserObject();
    EXPECT_EQ(doc.GetUserObject(), nullptr);
    // The user value starts at 1, not 0, and takes negative numbers as they are.
    EXPECT_EQ(doc.GetUserValue(), 1);
    doc.SetUserValue(-4);
    EXPECT_EQ(doc.GetUserValue(), -4);
    // A new document has built no performance.
    EXPECT_FALSE(doc.IsScoreChanged());
}

} // namespace
