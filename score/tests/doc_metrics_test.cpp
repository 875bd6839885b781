// The symbol option block and the glyph metrics of the document.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "display/drawnimb.h"
#include "plat/dc.h"
#include "plat/geometry.h"
#include "score/quelmo_doc.h"
#include "display/tests/nimb_font_fixture.h"
#include "doc_layout.h"
#include "doc_test_util.h"
#include "test_support.h"

namespace {

using qt::AddSymbolAt;
using qt::BuildLayout;

// ---------------------------------------------------------------------------
// The option block

// A symbol of the kind whose option bytes are 0x10 + i.
void FillSymbol(CQuelmoSymbol& sym, WORD nKind)
{
    // Gives byte i the value 0x10 + i, so an unpacked value shows which byte it came from: 0x19
    // can have come from byte 9 alone.
    sym.m_nKind = nKind;
    for (int i = 0; i < 16; ++i)
        sym.m_byOption[i] = BYTE(0x10 + i);
}

// The option fields widened to int. With ten members of one type there is no padding, which the
// memcmp in operator== relies on; a member of another size could bring in padding bytes and make
// equal values compare unequal.
struct Fields {
    int staff, p1, p2, p3, p4, p5, p6, p7, p8, stem;
};

Fields FieldsOf(const tagSYMOPTION& o)
{
    return {o.byStaff, o.byParam1, o.byParam2, o.byParam3, o.byParam4, o.byParam5,
            o.byParam6, o.byParam7, o.byParam8, o.wStemLength};
}

bool operator==(const Fields& a, const Fields& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Google Test finds this overload through the argument's namespace and uses it when EXPECT_EQ
// fails; without it the struct would be printed as raw bytes.
void PrintTo(const Fields& f, std::ostream* os)
{
    *os << "staff " << f.staff << " params " << f.p1 << " " << f.p2 << " " << f.p3 << " " << f.p4 << " " << f.p5
        << " " << f.p6 << " " << f.p7 << " " << f.p8 << " stem " << f.stem;
}

// For the notes (4 and 11) the fields come from scattered bytes: staff from byte 9, byParam3 from
// byte 11, and the stem from bytes 5 and 6, low byte first, so 0x15 and 0x16 read as 0x1615. Their
// byParam1 is 0 because byte 4 holds 0x14, whose lowest bit is clear.
TEST(SymOptInfo, UnpacksEachKindFromItsOptionBytes)
{
    struct Case {
        WORD kind;
        // The expected result of Load without an extra record. FALSE doesn't mean that nothing was
        // read: the notes fail for want of the record, yet their fields are unpacked and compared.
        bool bKnown;
        Fields want;
    };
    // The untouched fields keep the defaults of the kind.
    const Case cases[] = {
        {4, false, {0x19, 0, 0x12, 0x1B, 0, 0x1A, 0x1D, 0x17, 0x18, 0x1615}}, // no extra record
        {11, false, {0x19, 0, 0x12, 0x1B, 0, 0x1A, 0x1D, 0x17, 0x18, 0x1615}},
        {15, true, {0x12, 0, 0x11, 0, 0, 0, 0x13, 0, 0, 0}},
        {22, true, {0x12, 0x11, 0, 0, 0, 0, 0, 0, 0, 0}},
        {24, true, {0x13, 0, 0, 0x11, 0x12, 0, 0, 0, 0, 0}},
        {27, true, {2, 0, 0, 0x11, 0, 0, 0, 0, 0, 0}},
        {52, true, {0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {119, true, {2, 0x11, 0x13, 0, 0, 0, 0x12, 0, 0, 0}},
        {128, true, {2, 0x11, 0x13, 0x14, 0, 0, 0x12, 0, 0, 0}},
        {131, true, {2, 0x11, 0, 0x13, 0, 0, 0x12, 0, 0, 0}},
        {134, true, {2, 0x11, 0x14, 0, 0x13, 0, 0x12, 0, 0, 0}},
        {136, true, {2, 0, 0x14, 0x13, 0x11, 0x12, 0, 0, 0, 0}},
        {180, true, {2, 0x11, 0, 0, 0, 0, 0, 0, 0, 0}},
        {181, true, {2, 0x12, 0x13, 0x11, 0, 0, 0, 0, 0, 0}},
        {182, true, {2, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0, 0, 0}},
        {23, false, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // not a kind of the view
        {166, false, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CQuelmoSymbol sym;
        FillSymbol(sym, c.kind);
        CSymOptInfo info(nullptr, nullptr);
        EXPECT_EQ(info.Load(&sym, nullptr), c.bKnown ? TRUE : FALSE);
        // Kind and id are taken over even where Load answers FALSE, as for kinds 23 and 166.
        EXPECT_EQ(info.wKind, c.kind);
        EXPECT_EQ(info.byId, 0x10);
        EXPECT_EQ(FieldsOf(info), c.want);
        EXPECT_EQ(info.nValue1, 1);
        EXPECT_EQ(info.nValue3, 1);
    }
}

TEST(SymOptInfo, ExtraNoteBytesAreSignExtendedAndStoredAsLowBytes)
{
    CQuelmoSymbol sym;
    FillSymbol(sym, 3);
    sym.m_byOption[3] = 0xF0;
    sym.m_byOption[4] = 0xF1; // stem down, and other bits
    // Starts as unset in all four places, so the values compared below must have been written by
    // Load.
    tagSYMOPTION_EXTRA extra{{quelmo::kExtraUnset, quelmo::kExtraUnset, quelmo::kExtraUnset, quelmo::kExtraUnset}};
    CSymOptInfo info(&sym, &extra);
    EXPECT_TRUE(info.Load(&sym, &extra));
    EXPECT_EQ(info.byParam1, 1);
    // The four values come from option bytes 1, 3, 4 and 14. Sign extension turns 0xF0 into -16
    // and 0xF1 into -15, while 0x11 and 0x1E stay positive.
    EXPECT_EQ((std::array<int32_t, 4>{extra.nValue[0], extra.nValue[1], extra.nValue[2], extra.nValue[3]}),
              (std::array<int32_t, 4>{0x11, -16, -15, 0x1E}));

    // Packing replaces only the stem bit of option byte 4 ...
    info.byParam1 = 0;
    info.wStemLength = 0x1234;
    // Store answers FALSE for a note without its extra record but still writes the packed bytes.
    // Clearing the lowest bit of 0xF1 leaves 0xF0, and the stem 0x1234 is split into 0x34 in byte
    // 5 and 0x12 in byte 6.
    EXPECT_FALSE(info.Store(&sym, nullptr));
    EXPECT_EQ(sym.m_byOption[4], 0xF0);
    EXPECT_EQ(sym.m_byOption[5], 0x34);
    EXPECT_EQ(sym.m_byOption[6], 0x12);
    // ... and then the extra record writes the whole byte.
    extra.nValue[2] = 0x125;
    extra.nValue[1] = -1;
    // The record has the last word on byte 4: byParam1 is still 0, yet the byte ends as 0x25, the
    // low byte of 0x125, with the stem bit set. In the same way -1 becomes 0xFF.
    EXPECT_TRUE(info.Store(&sym, &extra));
    EXPECT_EQ(sym.m_byOption[4], 0x25);
    EXPECT_EQ(sym.m_byOption[3], 0xFF);
}

TEST(SymOptInfo, ResetGivesTheDefaultsOfTheKind)
{
    // One object serves all the cases, so Reset must also clear what the kind before it left: the
    // stem 0x7FFF of kind 13 has to be 0 again for kind 181.
    CSymOptInfo info(nullptr, nullptr);
    struct Case {
        WORD kind;
        int p1, p3, stem;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 2, 0, 0x7FFF}, Case{13, 2, 0, 0x7FFF}, Case{181, 1, 0, 0},
                          Case{24, 0, 1, 0}, Case{14, 0, 0, 0}}) {
        SCOPED_TRACE(c.kind);
        info.wKind = c.kind;
        // Gives Reset a link to remove; on an empty array the IsEmpty check below would prove
        // nothing.
        info.arLinks.Add(3);
        info.Reset();
        EXPECT_EQ(info.wKind, c.kind);
        EXPECT_EQ(info.byStaff, 2);
        EXPECT_EQ(info.byParam1, c.p1);
        EXPECT_EQ(info.byParam3, c.p3);
        EXPECT_EQ(info.wStemLength, c.stem);
        EXPECT_TRUE(info.arLinks.IsEmpty());
        EXPECT_EQ(info.nValue2, 1);
    }
}

TEST(SymOptInfo, LinksAndPositionsAndTheirWayBack)
{
    CQuelmoSymbol sym;
    FillSymbol(sym, 181);
    // Six ids of which the last two are zero. Load cuts the list after the 7, which leaves four
    // entries, and keeps the zeros in between so that the positions of 5 and 7 don't shift.
    for (BYTE id : {0, 5, 0, 7, 0, 0})
        sym.m_arRefs.Add(id);
    // Setting points 0 and 3 makes the array four entries long, with 1 and 2 as the gap. An entry
    // holds a whole point packed into one LONG.
    sym.SetPosition(0, -3, 40);
    sym.SetPosition(3, 100, -2);
    CSymOptInfo info(&sym, nullptr);
    // Zeros after the last id are not taken.
    ASSERT_EQ(info.arLinks.GetSize(), 4);
    EXPECT_EQ(info.arLinks[1], 5u);
    EXPECT_EQ(info.arLinks[3], 7u);
    EXPECT_TRUE(info.HasLink(7));
    EXPECT_TRUE(info.HasLink(0)); // the gap
    EXPECT_FALSE(info.HasLink(9));
    ASSERT_EQ(info.arPositions.GetSize(), 4);
    EXPECT_EQ(LONG(info.arPositions[0]), sym.m_nPos[0]);
    EXPECT_EQ(LONG(info.arPositions[3]), sym.m_nPos[3]);

    // The tremolo's byParam2 goes back where it was read from.
    CQuelmoSymbol copy;
    // 300 doesn't fit the byte-wide references of a symbol, so Store keeps its low byte, 300 - 256
    // = 44.
    info.arLinks.Add(300);
    // Cuts off points 2 and 3, to show that Store leaves alone the positions of the target for
    // which it has no entry.
    info.arPositions.SetSize(2);
    EXPECT_TRUE(info.Store(&copy, nullptr));
    EXPECT_EQ(copy.m_nKind, 181);
    ASSERT_EQ(copy.m_arRefs.GetSize(), 5);
    EXPECT_EQ(copy.m_arRefs[4], BYTE(300 & 0xFF));
    EXPECT_EQ(copy.GetPosition(0), (POINT{-3, 40}));
    EXPECT_EQ(copy.GetPosition(3), (POINT{0, 0})); // not given: as it was
    // For kind 181 Load spreads bytes 1, 2 and 3 over byParam3, byParam1 and byParam2; Store must
    // reverse exactly that order to give the same bytes.
    for (int b : {0, 1, 2, 3})
        EXPECT_EQ(copy.m_byOption[b], sym.m_byOption[b]) << b;

    // A null symbol is refused by all three calls with FALSE, whatever the object holds from
    // before.
    EXPECT_FALSE(info.Load(nullptr, nullptr));
    EXPECT_FALSE(info.Store(nullptr, nullptr));
    EXPECT_FALSE(info.Convert(TRUE, nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// Metrics against the engine on this machine's music font

// The music font's own metrics at a cell height, straight from GDI.
struct FontWidths {
    int T = 0;
    // The full advance of each character code, side bearings included, not the width of the black
    // box.
    int W[256] = {};
};

// Takes the numbers from GDI without going through the document or the engine, so that it can
// serve as an independent reference for both.
FontWidths MeasureFont(LONG nCell)
{
    FontWidths m;
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONT lf = disp::MusicLogFont(nCell);
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    m.T = tm.tmHeight;
    ABC abc[256] = {};
    GetCharABCWidths(dc, 0, 255, abc);
    // abcB is unsigned while the bearings abcA and abcC can be negative; the cast keeps the sum in
    // signed arithmetic.
    for (int c = 0; c < 256; ++c)
        m.W[c] = abc[c].abcA + int(abc[c].abcB) + abc[c].abcC;
    // The font must be out of the DC before it is deleted, and the DC goes last.
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    return m;
}

// Counts the cache's rebuilds.
struct CountingDoc : CQuelmoDoc {
    void BuildDrawInfoCache(int nStaffHeight) override
    {
        // Notes the height and then lets the base class build as usual, so the list gives the
        // number, the order and the heights of the rebuilds without changing the cached values.
        heights.push_back(nStaffHeight);
        CQuelmoDoc::BuildDrawInfoCache(nStaffHeight);
    }
    std::vector<int> heights;
};

using DocMetrics = WithNimbFont;

TEST_F(DocMetrics, CachedItemsAreTheEnginesAtTwoStaffHeights)
{
    CountingDoc doc;
    for (int h : {24, 48}) {
        SCOPED_TRACE(h);
        const FontWidths f = MeasureFont(4 * h);
        // The small font has two thirds of the full cell height: for h = 48 the cells are 192 and
        // 128, for h = 24 they are 96 and 64.
        const FontWidths small = MeasureFont(8 * h / 3);
        // The head widths the document's picks use.
        EXPECT_EQ(doc.GetDrawInfo(h, 19), f.W[207]);
        // The halves are cut to whole numbers before they are added. Widths of 7 and 9 give 3 + 4
        // = 7, not 8, so the sum can't be rewritten as (a + b) / 2. The next item, (w / 2) * 2,
        // likewise turns 9 into 8.
        EXPECT_EQ(doc.GetDrawInfo(h, 20), f.W[119] / 2 + f.W[87] / 2);
        EXPECT_EQ(doc.GetDrawInfo(h, 21), (f.W[87] / 2) * 2);
        EXPECT_EQ(doc.GetDrawInfo(h, 17), small.W[207] / 2);
        EXPECT_EQ(doc.GetDrawInfo(h, 16), f.W[207] / 2);
        EXPECT_EQ(doc.GetDrawInfo(h, 3), f.T * 7 / 48);
        EXPECT_EQ(doc.GetDrawInfo(h, 18), h * 3 / 10);
        EXPECT_GT(f.W[207], h / 4); // the font is there: heads are wider than a quarter space
        // Every item as a fresh engine on a memory DC has it.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CDrawNimb e;
        e.Create(h, nullptr);
        // An assertion and not an expectation, because the items compared below depend on the font
        // being selected.
        ASSERT_EQ(e.Select(&dc, nullptr), NIMB_SELECTED);
        for (int item = 0; item < quelmo::kDrawInfoItems; ++item) {
            // Two routes must agree with the engine: the cache filled by the GetDrawInfo calls
            // above, and CalcDrawInfo, which is given the height itself.
            EXPECT_EQ(doc.GetCachedDrawInfo(item), e.GetDrawInfo(item, TRUE)) << item;
            EXPECT_EQ(doc.CalcDrawInfo(h, item), e.GetDrawInfo(item, TRUE)) << item;
        }
        e.UnSelect();
    }
    // One rebuild per height in spite of the many requests. It also shows that GetCachedDrawInfo
    // and CalcDrawInfo don't go through BuildDrawInfoCache.
    EXPECT_EQ(doc.heights, (std::vector<int>{24, 48}));
}

TEST_F(DocMetrics, TheCacheHoldsOneStaffHeight)
{
    CountingDoc doc;
    doc.GetDrawInfo(48, 19);
    doc.GetDrawInfo(48, 20);
    EXPECT_EQ(doc.heights, std::vector<int>{48});
    // Another item than 0..22 answers 0 and leaves the cache alone.
    EXPECT_EQ(doc.GetDrawInfo(24, 23), 0);
    EXPECT_EQ(doc.GetDrawInfo(24, -1), 0);
    EXPECT_EQ(doc.GetCachedDrawInfo(23), 0);
    EXPECT_EQ(doc.heights, std::vector<int>{48});
    const int w48 = doc.GetCachedDrawInfo(19);
    doc.GetDrawInfo(24, 19);
    doc.GetDrawInfo(48, 19);
    // Going back to 48 costs a third build, since the one for 24 replaced the first. The value of
    // item 19 must come out the same as before.
    EXPECT_EQ(doc.heights, (std::vector<int>{48, 24, 48}));
    EXPECT_EQ(doc.GetCachedDrawInfo(19), w48);
}

TEST_F(DocMetrics, ALoadBuildsTheCacheForTheDefaultStaffHeight)
{
    CQuelmoDoc made;
    BuildLayout(made);
    // The height is set on the first part of the first system on the first page. After loading,
    // the cache is expected to be built for it.
    made.GetTune()->m_arPages[0]->m_arSystems[0]->m_arParts[0]->m_nStaffHeight = 52;
    const std::string path = plat::test::TempPath("metrics.qdf");
    ASSERT_TRUE(made.OnSaveDocument(path.c_str()));
    CountingDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    // Checked before any item is requested, so the single build must come from the load itself.
    EXPECT_EQ(doc.heights, std::vector<int>{52});
    EXPECT_EQ(doc.GetCachedDrawInfo(19), MeasureFont(4 * 52).W[207]);
    // 52 * 3 / 10 is 15 in whole numbers, the same formula as for item 18.
    EXPECT_EQ(doc.GetPickTolerance(52), 52 * 3 / 10);
}

// ---------------------------------------------------------------------------
// Rectangles that need no font

TEST(DocGlyphs, RectanglesAtAPoint)
{
    CQuelmoDoc doc;
    RECT rc;
    // The point isn't the middle of the box: it reaches 25 to the left and 37 to the right, but 49
    // both up and down. The size below is the same box without its place, 137 - 75 = 62 by 249 -
    // 151 = 98.
    EXPECT_EQ(*doc.GetGlyphRect(&rc, 4, 100, 200, 48), (RECT{75, 151, 137, 249}));
    SIZE sz;
    EXPECT_EQ(*doc.GetGlyphSize(&sz, 4, 48), (SIZE{62, 98}));
    // Both ends lie on one point, so what remains is the margin around a span: 1 sideways and 4 up
    // and down at this height.
    EXPECT_EQ(*doc.GetSpanGlyphRect(&rc, 131, 50, 60, 50, 60, 48), (RECT{49, 56, 51, 64}));
    // The instrument mark: the name of program 0 ("Program 0"), a third of
    // the staff height per character.
    EXPECT_EQ(*doc.GetGlyphRect(&rc, 180, 10, 100, 48), (RECT{10, 84, 10 + 16 * 9, 100}));
    // The functions return the caller's own pointer, which is why the results can be dereferenced
    // above; a null pointer comes back as null.
    EXPECT_EQ(doc.GetGlyphRect(nullptr, 4, 0, 0, 48), nullptr);
}

TEST(DocGlyphs, StampsAreMeasuredAsTheKindOfTheirCode)
{
    struct Case {
        int code, kind;
    };
    // Several codes can share a kind, as 80 and 84 do with 65, and neighbours can differ, as 84
    // and 85 do. Codes without a symbol, among them -1 and 90, give kind 0.
    const Case cases[] = {{-1, 0}, {0, 0},   {1, 51},  {3, 53},  {4, 0},   {9, 0},    {10, 2},   {12, 3},
                          {14, 4}, {16, 5},  {18, 6},  {19, 0},  {29, 0},  {30, 15},  {34, 19},  {35, 0},
                          {50, 25}, {54, 29}, {60, 57}, {71, 148}, {80, 65}, {84, 65}, {85, 66}, {87, 135},
                          {88, 24}, {89, 24}, {90, 0}};
    CQuelmoDoc doc;
    doc.GetTune()->InsertPage(0);
    CQuelmoStamp* stamp = doc.GetTune()->m_arPages[0]->InsertStamp(0);
    stamp->m_nX = 300;
    stamp->m_nY = 400;
    stamp->m_nStaffHeight = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        stamp->m_nCode = SHORT(c.code);
        EXPECT_EQ(stamp->GetSymbolKind(), c.kind);
        RECT got, want;
        doc.GetStampRect(&got, 0, 0);
        // Expected is the plain glyph at the stamp's own position and staff height, so a stamp
        // adds no offset of its own.
        doc.GetGlyphRect(&want, c.kind, 300, 400, 40);
        EXPECT_EQ(got, want);
    }
    // Filled with other numbers first, so the empty result for a missing stamp or page must really
    // be written.
    RECT rc{1, 2, 3, 4};
    EXPECT_EQ(*doc.GetStampRect(&rc, 0, 1), (RECT{}));
    EXPECT_EQ(*doc.GetStampRect(&rc, 1, 0), (RECT{}));
}

// Origins of the layout: x 130 + 300 m, y 361 + 500 s (part 0), 681 + 500 s
// (part 1).
POINT Origin(int s, int t, int m) { return POINT{130 + 300 * m, (t == 0 ? 361 : 681) + 500 * s}; }

// Takes a rectangle relative to a measure's origin to paper coordinates.
RECT Moved(RECT rc, POINT o)
{
    CRect r(rc);
    r.OffsetRect(o.x, o.y);
    return r;
}

TEST(DocGlyphs, NotesReachTheirStemAndTheStaff)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    const int h = qt::kLayoutStaffHeight, D = qt::kLayoutStaffDistance;
    struct Case {
        const char* name;
        int y0;
        bool bDown;
        int stem;
        int top, bottom;
    };
    // q = 17; c = 34 + stem. Up: y0 - c .. y0 + q; down: y0 - 34 .. y0 - 17 + c.
    const Case cases[] = {
        {"above the staff, stem up: reaches the top line", -20, false, 0, -54, 0},
        {"in the staff", 30, false, 10, -14, 47},
        {"stem down", 30, true, 0, -4, 47},
        {"below the upper staff", 110, true, 0, h, 127},        // top raised to h
        {"above the lower staff", 130, false, 0, 96, D},        // bottom lowered to D
        {"below the lower staff", 300, false, 0, h + D, 317},   // top raised to h + D
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQuelmoSymbol* note = AddSymbolAt(doc, 0, 1, 0, 1, 4, 1, POINT{40, c.y0});
        note->m_byOption[4] = c.bDown ? 1 : 0;
        note->m_byOption[5] = BYTE(c.stem);
        RECT glyph, got;
        // Only the left and right edges are taken from the glyph; top and bottom come from the
        // stem and the staff lines.
        doc.GetGlyphRect(&glyph, 4, 40, c.y0, h);
        doc.GetSymbolRect(&got, 0, 1, 0, 1, 0);
        EXPECT_EQ(got, Moved(RECT{glyph.left, c.top, glyph.right, c.bottom}, Origin(1, 0, 1)));
        // The next note must again be symbol 0 of the measure, the index that GetSymbolRect is
        // asked for.
        doc.DeleteAllSymbols(0, 1, 0, 1);
    }
}

TEST(DocGlyphs, SpansWithinAndAcrossSystems)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    const int h = qt::kLayoutStaffHeight;
    SIZE paper;
    doc.GetPaperSizeInDots(&paper);
    // Pinned because the expectations further down add paper.cy for the next page and use paper.cx
    // as the full width.
    ASSERT_EQ(paper, (SIZE{1191, 1684}));
    auto span = [&](int kind, POINT a, POINT b) {
        RECT r;
        doc.GetSpanGlyphRect(&r, kind, a.x, a.y, b.x, b.y, h);
        return CRect(r);
    };
    auto add = [](POINT a, POINT b) { return POINT{a.x + b.x, a.y + b.y}; };
    RECT got;

    // A slur to the next measure of its system.
    CQuelmoSymbol* slur = AddSymbolAt(doc, 0, 0, 1, 0, 130, 1, POINT{10, 5}, POINT{20, 8});
    // Option byte 2 says how many measures ahead the end lies, and the second point is relative to
    // that measure: 20 becomes 20 + 430 = 450 on the paper.
    slur->m_byOption[2] = 1;
    doc.GetSymbolRect(&got, 0, 0, 1, 0, 0);
    EXPECT_EQ(got, span(130, add(POINT{10, 5}, Origin(0, 1, 0)), add(POINT{20, 8}, Origin(0, 1, 1))));

    // Its end is measured as the slur; an end without a start is nothing.
    CQuelmoSymbol* end = AddSymbolAt(doc, 0, 0, 1, 1, 166, 2, POINT{0, 0});
    // Slur and end name each other in option byte 1: the slur was added with id 1 and its end with
    // id 2. Changing this to 9, an id not used here, breaks the link and gives an empty rectangle.
    end->m_byOption[1] = 1;
    end->m_byOption[2] = 1;
    slur->m_byOption[1] = 2;
    RECT viaEnd;
    doc.GetSymbolRect(&viaEnd, 0, 0, 1, 1, 0);
    EXPECT_EQ(viaEnd, got);
    end->m_byOption[1] = 9;
    EXPECT_EQ(*doc.GetSymbolRect(&viaEnd, 0, 0, 1, 1, 0), (RECT{}));
    // A missing symbol too.
    EXPECT_EQ(*doc.GetSymbolRect(&viaEnd, 0, 0, 1, 1, 5), (RECT{}));

    // A volta two systems on, on the next page: from the staff end of its
    // system and from the start of the end's system (one paper lower), over
    // the paper's width.
    CQuelmoSymbol* volta = AddSymbolAt(doc, 0, 0, 0, 2, 128, 3, POINT{15, -30}, POINT{25, -28});
    volta->m_byOption[2] = 4; // (0,0,2) -> (0,1,0..2) -> (1,0,0)
    doc.GetSymbolRect(&got, 0, 0, 0, 2, 0);
    const POINT a = add(POINT{15, -30}, Origin(0, 0, 2));
    // In its own system the volta runs level to x = 1088, which is 12 short of the staff end at
    // 1100.
    CRect want = span(128, a, POINT{100 + 1000 - 12, a.y});
    const POINT start = Origin(0, 0, 0); // measure 0 of the end's system (page 1, system 0)
    const CRect b = span(128, POINT{start.x, start.y + paper.cy - 30},
                         POINT{Origin(0, 0, 0).x + 25, Origin(0, 0, 0).y + paper.cy - 28});
    // The union settles the top and bottom; left and right are then widened to the paper, because
    // the two parts lie on opposite sides of it.
    want.UnionRect(&want, &b);
    want.left = 0;
    want.right = paper.cx;
    EXPECT_EQ(got, RECT(want));
    EXPECT_GT(want.bottom, paper.cy);

    // An end past the score: the part in its own system alone.
    volta->m_byOption[2] = 40;
    doc.GetSymbolRect(&got, 0, 0, 0, 2, 0);
    EXPECT_EQ(got, RECT(span(128, a, POINT{1088, a.y})));

    // A slur of a grand staff into the next system grows by the lower staff
    // distance there.
    doc.GetTune()->m_arPages[0]->m_arSystems[1]->m_arParts[0]->m_nStaffDistance = 200;
    CQuelmoSymbol* slur2 = AddSymbolAt(doc, 0, 0, 0, 1, 130, 4, POINT{10, 5}, POINT{20, 8});
    slur2->m_byOption[2] = 2;
    RECT grown;
    doc.GetSymbolRect(&grown, 0, 0, 0, 1, 0);
    // The same symbol with its points and option bytes unchanged, measured as another kind that
    // also crosses into the next system.
    slur2->m_nKind = 132;
    RECT plain;
    doc.GetSymbolRect(&plain, 0, 0, 0, 1, 0);
    EXPECT_EQ(grown.left, 0);
    EXPECT_EQ(grown.right, paper.cx);
    const CRect aSlur = span(130, add(POINT{10, 5}, Origin(0, 0, 1)), POINT{1088, Origin(0, 0, 1).y + 5});
    // The second part starts at measure 0 of the next system with the slur's starting height of 5,
    // now counted from that system's origin, and ends at the second point.
    const CRect bSlur = span(130, POINT{Origin(1, 0, 0).x, Origin(1, 0, 0).y + 5}, add(POINT{20, 8}, Origin(1, 0, 0)));
    CRect unionSlur;
    unionSlur.UnionRect(&aSlur, &bSlur);
    // The growth is added to the bottom edge of the union of both parts.
    EXPECT_EQ(grown.bottom, unionSlur.bottom + 30);
    EXPECT_EQ(plain.left, 0);
}

TEST(DocGlyphs, OtherShapesOfSymbols)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    const int h = qt::kLayoutStaffHeight;
    const POINT o = Origin(0, 1, 0);
    auto glyph = [&](int kind, POINT pt) {
        RECT r;
        doc.GetGlyphRect(&r, kind, pt.x, pt.y, h);
        return CRect(r);
    };
    auto span = [&](int kind, POINT a, POINT b) {
        RECT r;
        doc.GetSpanGlyphRect(&r, kind, a.x, a.y, b.x, b.y, h);
        return CRect(r);
    };
    // Tuplet, multi-measure rest, arpeggio and a two-note tremolo span their
    // two points; a one-note tremolo is a glyph; a break mark both glyphs.
    const POINT p0{10, 20}, p1{90, 30};
    struct Case {
        WORD kind;
        BYTE byOption1;
        bool bSpan;
    };
    for (const Case& c : {Case{23, 0, true}, Case{22, 0, true}, Case{138, 0, true}, Case{181, 2, true},
                          Case{181, 1, false}, Case{51, 0, false}, Case{105, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << int(c.byOption1));
        CQuelmoSymbol* sym = AddSymbolAt(doc, 0, 0, 1, 0, c.kind, 1, p0, p1);
        sym->m_byOption[1] = c.byOption1;
        // Both conditions must hold: kind 181 and a 2 in option byte 1. A 1 there makes the same
        // kind a plain glyph at the first point.
        EXPECT_EQ(doc.IsTwoNoteTremolo(sym), c.kind == 181 && c.byOption1 == 2 ? TRUE : FALSE);
        RECT got;
        doc.GetSymbolRect(&got, 0, 0, 1, 0, 0);
        EXPECT_EQ(got, Moved(c.bSpan ? span(c.kind, p0, p1) : glyph(c.kind, p0), o));
        doc.DeleteAllSymbols(0, 0, 1, 0);
    }
    AddSymbolAt(doc, 0, 0, 1, 0, 151, 1, p0, p1);
    CRect both;
    const CRect g0 = glyph(151, p0), g1 = glyph(151, p1);
    // The box of a break mark holds a glyph at each of its two points, which differs from a span
    // drawn between them.
    both.UnionRect(&g0, &g1);
    RECT got;
    doc.GetSymbolRect(&got, 0, 0, 1, 0, 0);
    EXPECT_EQ(got, Moved(both, o));
    EXPECT_FALSE(doc.IsTwoNoteTremolo(nullptr));
    EXPECT_FALSE(doc.IsTwoNoteTremoloInfo(nullptr));
}

TEST_F(DocMetrics, PickRectanglesOfHeadsAndSpans)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    const int h = qt::kLayoutStaffHeight, q = h / 4;
    const POINT o = Origin(0, 1, 2);
    AddSymbolAt(doc, 0, 0, 1, 2, 4, 1, POINT{50, 17});
    AddSymbolAt(doc, 0, 0, 1, 2, 1, 2, POINT{80, 17});
    AddSymbolAt(doc, 0, 0, 1, 2, 10, 3, POINT{20, 34});
    AddSymbolAt(doc, 0, 0, 1, 2, 131, 4, POINT{60, -5}, POINT{200, -5});
    AddSymbolAt(doc, 0, 0, 1, 2, 52, 5, POINT{5, 0});
    // The widths are taken from the document, so this test checks which item a head uses and where
    // the box lies, not the font values.
    const int w19 = doc.GetDrawInfo(h, 19), w21 = doc.GetDrawInfo(h, 21), g17 = doc.GetDrawInfo(h, 17);
    ASSERT_GT(w19, 0);
    RECT got;
    doc.GetSymbolPickRect(&got, 0, 0, 1, 2, 0);
    // The left edge is moved by the halved width, then the full width is added, so an odd width
    // isn't lost: 15 at x = 50 gives 43 to 58. The height works the same way, 17 - 8 = 9 to 26.
    EXPECT_EQ(got, Moved(RECT{50 - w19 / 2, 17 - q / 2, 50 - w19 / 2 + w19, 17 - q / 2 + q}, o));
    doc.GetSymbolPickRect(&got, 0, 0, 1, 2, 1);
    EXPECT_EQ(got, Moved(RECT{80 - w21 / 2, 17 - q / 2, 80 - w21 / 2 + w21, 17 - q / 2 + q}, o));
    doc.GetSymbolPickRect(&got, 0, 0, 1, 2, 2);
    // This kind takes item 17 as a half width on both sides. Its height is twice q / 2, so 16 and
    // not 17.
    EXPECT_EQ(got, Moved(RECT{20 - g17, 34 - q / 2, 20 + g17, 34 + q / 2}, o));
    doc.GetSymbolPickRect(&got, 0, 0, 1, 2, 3);
    // A span is picked by a square around its first point, q to each side; the second point at x =
    // 200 plays no part.
    EXPECT_EQ(got, Moved(RECT{60 - q, -5 - q, 60 + q, -5 + q}, o));
    RECT whole;
    doc.GetSymbolPickRect(&got, 0, 0, 1, 2, 4);
    EXPECT_EQ(got, *doc.GetSymbolRect(&whole, 0, 0, 1, 2, 4));
    EXPECT_EQ(*doc.GetSymbolPickRect(&got, 0, 0, 1, 2, 5), (RECT{}));

    // A head shifted right by its width.
    doc.GetSymbol(0, 0, 1, 2, 0)->m_byOption[10] = 1;
    doc.GetSymbolPickRect(&got, 0, 0, 1, 2, 0);
    EXPECT_EQ(got.left, o.x + 50 + w19 - w19 / 2);
}

TEST(DocGlyphs, BarLinesOverTheStaff)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    const int h = qt::kLayoutStaffHeight;
    CQuelmoMeasure* measure = doc.GetMeasure(0, 0, 0, 1);
    // Part 0 is a grand staff: from the top line of the upper staff to the
    // lowest line of the lower one.
    const LONG top = 300 + 61, bottom = 300 + 61 + qt::kLayoutStaffDistance + h;
    struct Case {
        BYTE bar;
        int side;
        LONG x;
        int glyph; // -1: no glyph
    };
    // Side 0 is the left edge of measure 1 at 430 and side 1 its right edge at 730. Here the glyph
    // kind is 152 plus the bar code, so 6 gives 158; codes 29 and 200 have no glyph.
    for (const Case& c : {Case{1, 0, 430, 153}, Case{6, 1, 730, 158}, Case{0, 1, 730, 152}, Case{29, 0, 430, -1},
                          Case{200, 1, 730, -1}}) {
        SCOPED_TRACE(testing::Message() << int(c.bar) << " side " << c.side);
        measure->m_byBarLine[c.side] = c.bar;
        RECT got, glyph;
        doc.GetBarLineRect(&got, 0, 0, 0, 1, c.side);
        doc.GetGlyphRect(&glyph, c.glyph, c.x, 361, h);
        EXPECT_EQ(got, (RECT{glyph.left, top, glyph.right, bottom}));
        if (c.glyph < 0) {
            // Without a glyph the rectangle has no width but still the full height from top to
            // bottom.
            EXPECT_EQ(got.left, got.right);
        }
    }
    RECT rc{1, 1, 1, 1};
    // Neither a third side nor a fourth measure exists; the ones put in beforehand must be
    // overwritten with an empty rectangle.
    EXPECT_EQ(*doc.GetBarLineRect(&rc, 0, 0, 0, 1, 2), (RECT{}));
    EXPECT_EQ(*doc.GetBarLineRect(&rc, 0, 0, 0, 3, 0), (RECT{}));
}

TEST(DocGlyphs, RehearsalMarkBoxAtTheResolution)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    CQuelmoMeasure* measure = doc.GetMeasure(0, 0, 0, 0);
    CQuelmoRehearsalMark* mark = measure->m_arRehearsalMarks.Add(std::make_unique<CQuelmoRehearsalMark>());
    // Must come before the copy, which writes two of these three bytes into m_pText.
    mark->SetTextSize(3);
    std::memcpy(mark->m_pText, "AB", 2);
    LOGFONT lf = quelmo::DefaultLogFont();
    std::strcpy(lf.lfFaceName, "Liberation Sans");
    // A negative height asks GDI for the character height instead of the cell height, so the line
    // height has to be measured and can't be taken as 20.
    lf.lfHeight = -20;
    doc.GetHeader()->m_lfRehearsalMark = lf;

    CFont font;
    font.CreateFontIndirect(&lf);
    CClientDC dc(nullptr);
    CFont* pOld = dc.SelectObject(&font);
    SIZE text{}, w{};
    ::GetTextExtentPoint32(dc, "AB", 2, &text);
    ::GetTextExtentPoint32(dc, "W", 1, &w);
    dc.SelectObject(pOld);
    ASSERT_GT(text.cx, 0);

    const int path[4] = {0, 0, 0, 0};
    SIZE sz{};
    // Width comes from the text but height from a "W", so the box doesn't depend on which letters
    // the mark has. Margins of 12 and 6 are added before doubling: a text 30 wide gives 2 * 42 =
    // 84.
    EXPECT_EQ(*doc.GetRehearsalMarkSize(&sz, path, 0), (SIZE{2 * (text.cx + 12), 2 * (w.cy + 6)}));
    EXPECT_EQ(*doc.GetRehearsalMarkSize(&sz, path, 1), (SIZE{0, 0}));
    // The path runs page, system, part, measure, and there is no measure 9. A missing measure,
    // mark or chord name gives a zero size.
    const int none[4] = {0, 0, 0, 9};
    EXPECT_EQ(*doc.GetRehearsalMarkSize(&sz, none, 0), (SIZE{0, 0}));
    EXPECT_EQ(*doc.GetChordNameSize(&sz, path, 0), (SIZE{0, 0}));
}

} // namespace
