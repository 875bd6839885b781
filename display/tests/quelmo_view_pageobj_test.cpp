// The score view's page objects: arrow heads and dashes, line kinds on both
// drawing paths, layers and the order of pictures, the pass rule of anchored
// objects, links, stamps, checked pictures and the shared palette.
#include <algorithm>
#include <cstring>

#include "display/dib.h"
#include "pageobj_fixture.h"
#include "plat/memory.h"
#include "plat/profile.h"
#include "plat/window.h"

namespace {

using plat::DcOp;
using plat::DcRecord;
using pot::Anchor;
using pot::CObjectView;
using pot::PlainDC;
using qvt::DrawCall;

constexpr COLORREF kHidden = 0xEFEFEF;

class QuelmoViewObjects : public pot::ObjectTest {};

std::vector<int> Pts(const DcRecord& r)
{
    std::vector<int> v;
    for (const POINT& p : r.pts)
        v.insert(v.end(), {int(p.x), int(p.y)});
    return v;
}

TEST_F(QuelmoViewObjects, ArrowHeadsAndDashes)
{
    CObjectView* pView = OpenView();
    struct Case {
        POINT tail, tip;
        BOOL ok;
        POINT c1, c2, base;
    } cases[] = {
        {{5, 5}, {5, 5}, FALSE, {}, {}, {}},
        // A line of 10: the head is cut to 10, its base 5 from the tip.
        {{0, 0}, {10, 0}, TRUE, {1, 3}, {1, -3}, {5, 0}},
        // 15 long on a longer line, corners rotated by -20 and +20 degrees.
        {{100, 0}, {0, 0}, TRUE, {14, -5}, {14, 5}, {7, 0}},
        {{0, 100}, {0, 0}, TRUE, {5, 14}, {-5, 14}, {0, 7}},
    };
    for (const Case& c : cases) {
        POINT c1{-1, -1}, c2{-1, -1}, base{-1, -1};
        EXPECT_EQ(pView->CalcArrowHead(c.tail.x, c.tail.y, c.tip.x, c.tip.y, 20, 15, &c1, &c2, &base), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(CPoint(c1), CPoint(c.c1));
        EXPECT_EQ(CPoint(c2), CPoint(c.c2));
        EXPECT_EQ(CPoint(base), CPoint(c.base));
    }

    PlainDC dc;
    struct Dash {
        int x2, y2;
        std::vector<std::vector<int>> dashes;
    } dashes[] = {
        {4, 0, {}},
        {10, 0, {{0, 0, 5, 0}}},
        {25, 0, {{0, 0, 5, 0}, {10, 0, 15, 0}, {20, 0, 25, 0}}},
        {30, 40, {{0, 0, 3, 4}, {6, 8, 9, 12}, {12, 16, 15, 20}, {18, 24, 21, 28}, {24, 32, 27, 36}}},
    };
    for (const Dash& d : dashes) {
        dc.Clear();
        pView->DrawDashedLine(&dc.dc, 0, 0, d.x2, d.y2, 1);
        std::vector<std::vector<int>> got;
        for (const DcRecord* r : dc.Of(DcOp::Line))
            got.push_back(Pts(*r));
        EXPECT_EQ(got, d.dashes) << d.x2 << "," << d.y2;
    }
}

TEST_F(QuelmoViewObjects, LineKindsOnBothPaths)
{
    CObjectView* pView = OpenView([](CQuelmoHeader&, CQuelmoTune& t) {
        CQuelmoLine* pLine = t.m_arPages[0]->InsertLine(0);
        pLine->m_crLine = RGB(10, 20, 30);
        pLine->m_crFill = RGB(40, 50, 60);
        pLine->m_nWidth = 2;
    });
    auto draw = [&](BYTE kind, SHORT style, bool bGdiPlus, RECT rc) {
        m_doc->SetLineKind(0, 0, kind);
        m_doc->SetLineStyle(0, 0, style);
        pView->m_bPrinting = !bGdiPlus;
        pView->m_bUseGdiPlus = bGdiPlus;
        PlainDC dc;
        pView->DrawLineObject(&dc.dc, 0, 0, rc.left, rc.top, rc.right, rc.bottom, FALSE);
        pView->m_bPrinting = FALSE;
        return std::vector<DcRecord>(dc.Records());
    };

    // A filled rectangle whose second corner lies left of and above the
    // first: normalised with GDI+, as received with GDI.
    auto plus = draw(6, 0, true, RECT{100, 80, 20, 10});
    ASSERT_EQ(plus.size(), 2u);
    EXPECT_EQ(plus[0].op, DcOp::FillRect);
    EXPECT_EQ(plus[1].op, DcOp::Rectangle);
    for (const DcRecord& r : plus) {
        EXPECT_TRUE(r.antialiased);
        EXPECT_EQ(Pts(r), (std::vector<int>{20, 10, 100, 80}));
    }
    EXPECT_EQ(plus[0].brushColor, RGB(40, 50, 60));
    EXPECT_EQ(plus[1].penColor, RGB(10, 20, 30));
    auto gdi = draw(6, 0, false, RECT{100, 80, 20, 10});
    ASSERT_EQ(gdi.size(), 1u);
    EXPECT_EQ(gdi[0].op, DcOp::Rectangle);
    EXPECT_FALSE(gdi[0].antialiased);
    EXPECT_EQ(gdi[0].brushColor, RGB(40, 50, 60));
    EXPECT_EQ(gdi[0].penWidth, 2);

    // With GDI the outline's edges stop one unit inside the second corner.
    auto edges = draw(4, 0, false, RECT{10, 20, 50, 60});
    std::vector<std::vector<int>> lines;
    for (const DcRecord& r : edges)
        if (r.op == DcOp::Line)
            lines.push_back(Pts(r));
    EXPECT_EQ(lines, (std::vector<std::vector<int>>{{10, 20, 49, 20}, {49, 20, 49, 59}, {49, 59, 10, 59}, {10, 59, 10, 20}}));

    // An arrow at the second point: the line stops at the head's base, the
    // head is filled in the pen's colour.
    for (bool bGdiPlus : {true, false}) {
        SCOPED_TRACE(bGdiPlus ? "GDI+" : "GDI");
        auto arrow = draw(2, 0, bGdiPlus, RECT{0, 0, 100, 0});
        ASSERT_EQ(arrow.size(), 2u);
        EXPECT_EQ(Pts(arrow[0]), (std::vector<int>{0, 0, 93, 0}));
        EXPECT_EQ(arrow[1].op, DcOp::Polygon);
        EXPECT_EQ(Pts(arrow[1]), (std::vector<int>{100, 0, 86, 5, 86, -5}));
        EXPECT_EQ(arrow[1].brushColor, RGB(10, 20, 30));
    }
    // Both heads; none on a line of length 0.
    auto both = draw(3, 0, true, RECT{0, 0, 100, 0});
    ASSERT_EQ(both.size(), 3u);
    EXPECT_EQ(Pts(both[0]), (std::vector<int>{7, 0, 93, 0}));
    auto none = draw(3, 0, true, RECT{40, 40, 40, 40});
    EXPECT_TRUE(std::none_of(none.begin(), none.end(), [](const DcRecord& r) { return r.op == DcOp::Polygon; }));
    // A dashed line with GDI is drawn in dashes of about 5 units.
    auto dashed = draw(0, 1, false, RECT{0, 0, 50, 0});
    EXPECT_EQ(dashed.size(), 5u);
}

// Page 0: four pictures (layers 0, 0, 1 and 2) and a fifth whose header
// claims more pixels than its bytes hold.
void Pictures(CQuelmoHeader&, CQuelmoTune& t)
{
    CQuelmoPage* page = t.m_arPages[0];
    const struct {
        SHORT id, layer;
        RECT rc;
    } pictures[] = {
        {1, 0, {100, 100, 140, 130}},
        {2, 0, {200, 100, 240, 130}},
        {3, 1, {300, 100, 340, 130}},
        {4, 2, {400, 100, 440, 130}},
        {5, 0, {500, 100, 540, 130}},
    };
    for (const auto& p : pictures) {
        CQuelmoBitmap* b = page->InsertBitmap(page->m_arBitmaps.GetSize());
        b->m_nId = p.id;
        b->m_nLayer = p.layer;
        b->m_rcBitmap = p.rc;
        std::vector<BYTE> dib = quelmo::testing::MakeDib24(4, 3);
        if (p.id == 5) {
            const LONG lWidth = 4000;
            std::memcpy(dib.data() + 4, &lWidth, 4);
        }
        b->SetDibSize(int(dib.size()));
        std::memcpy(b->m_pDib, dib.data(), dib.size());
    }
    page->m_arBitmaps[1]->SetLinkSize(4);
    page->m_arBitmaps[1]->m_nLinkType = 1;
}

TEST_F(QuelmoViewObjects, PicturesByLayerTheLastFirstAndCheckedBeforeTheyAreDrawn)
{
    CObjectView* pView = OpenView(Pictures);
    PlainDC dc;
    auto images = [&] {
        std::vector<LONG> lefts;
        for (const DcRecord* r : dc.Of(DcOp::Image))
            lefts.push_back(r->rc.left);
        return lefts;
    };
    pView->DrawPageObjects(&dc.dc, 0, 0);
    EXPECT_EQ(images(), (std::vector<LONG>{200, 100})); // the broken one is left out
    // The link's blue frame, 4 units larger, before its picture.
    const auto rects = dc.Of(DcOp::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(CRect(rects[0]->rc), CRect(196, 96, 244, 134));
    EXPECT_EQ(rects[0]->brushColor, 0xFF0000u);
    EXPECT_EQ(rects[0]->penColor, 0xFF0000u);
    dc.Clear();
    pView->DrawPageObjects(&dc.dc, 0, 1);
    EXPECT_EQ(images(), (std::vector<LONG>{300}));

    // A paint draws layer 0 once before the passes and layer 1 in each pass;
    // layer 2 never (the page stands some pixels into the window, two dots
    // to a pixel).
    dc.Clear();
    pView->OnPrepareDC(&dc.dc);
    pView->OnDraw(&dc.dc);
    const std::vector<LONG> painted = images();
    ASSERT_EQ(painted.size(), 4u);
    const LONG x0 = painted[1];
    EXPECT_EQ(painted, (std::vector<LONG>{x0 + 50, x0, x0 + 100, x0 + 100}));
}

// Texts 11 (anchored to the hidden part 1), 12 (anchored to part 0) and 13
// (free, a web link) in layer 1.
void Texts(CQuelmoHeader&, CQuelmoTune& t)
{
    CQuelmoPage* page = t.m_arPages[0];
    const struct {
        SHORT id;
        const char* text;
    } texts[] = {{11, "hidden"}, {12, "shown"}, {13, "free"}};
    for (const auto& x : texts) {
        CQuelmoText* p = page->InsertText(page->m_arTexts.GetSize());
        p->m_nId = x.id;
        p->m_nLayer = 1;
        p->m_crText = RGB(5, 6, 7);
        p->m_rcText = RECT{10, 10, 200, 40};
        quelmo::testing::SetTextText(*p, x.text);
    }
    page->m_arTexts[2]->m_nLinkType = 1;
    pot::Anchor(page->m_arSystems[0]->m_arParts[1]->m_arMeasures[0], 0, 11);
    pot::Anchor(page->m_arSystems[0]->m_arParts[0]->m_arMeasures[1], 0, 12);
}

TEST_F(QuelmoViewObjects, AnchoredObjectsByPassAndLinks)
{
    CObjectView* pView = OpenView(Texts);
    ASSERT_TRUE(m_doc->IsPartHidden(0, 0, 1));
    struct Case {
        BOOL hiddenPass, hide, printing;
        std::vector<std::pair<std::string, COLORREF>> drawn;
    } cases[] = {
        {FALSE, TRUE, FALSE, {{"shown", RGB(5, 6, 7)}, {"free", 0xFF0000}}},
        {TRUE, TRUE, FALSE, {{"free", 0xFF0000}}},
        {TRUE, FALSE, FALSE, {{"hidden", kHidden}, {"free", 0xFF0000}}},
        {TRUE, FALSE, TRUE, {{"free", 0xFF0000}}},
        {FALSE, FALSE, TRUE, {{"shown", RGB(5, 6, 7)}, {"free", 0xFF0000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hiddenPass << c.hide << c.printing);
        pView->m_bHiddenPass = c.hiddenPass;
        pView->m_bPrinting = c.printing;
        pView->SetHideHiddenItems(c.hide);
        pView->Clear();
        PlainDC dc;
        pView->DrawPageObjects(&dc.dc, 0, 1);
        std::vector<std::pair<std::string, COLORREF>> drawn;
        const auto calls = pView->Obj().Of("DrawTextCount");
        for (const DrawCall& t : calls) {
            drawn.emplace_back(t.text, COLORREF(t.args[5]));
            EXPECT_EQ(t.args[4], int(DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX));
        }
        EXPECT_EQ(drawn, c.drawn);
        // Only the web link is underlined.
        ASSERT_EQ(pView->Obj().underlined.size(), calls.size());
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(pView->Obj().underlined[i], calls[i].text == "free");
    }
    pView->m_bHiddenPass = FALSE;
    pView->m_bPrinting = FALSE;
}

TEST_F(QuelmoViewObjects, StampsAtTheirHeightAndColour)
{
    CObjectView* pView = OpenView([](CQuelmoHeader&, CQuelmoTune& t) {
        CQuelmoStamp* s = t.m_arPages[0]->InsertStamp(0);
        s->m_nId = 21;
        s->m_nCode = 66;
        s->m_nX = 700;
        s->m_nY = 900;
        s->m_nStaffHeight = 60;
        s->m_crStamp = RGB(1, 2, 3);
        pot::Anchor(t.m_arPages[0]->m_arSystems[0]->m_arParts[1]->m_arMeasures[0], 3, 21);
        t.m_arPages[0]->InsertStamp(1)->m_nLayer = 1; // another layer
    });
    PlainDC dc;
    pView->SetHideHiddenItems(FALSE);
    for (BOOL bHiddenPass : {FALSE, TRUE}) {
        pView->m_bHiddenPass = bHiddenPass;
        pView->Clear();
        pView->DrawPageObjects(&dc.dc, 0, 0);
        const auto stamps = pView->Obj().Of("DrawStamp");
        if (!bHiddenPass) {
            EXPECT_TRUE(stamps.empty()); // its part is hidden
            continue;
        }
        ASSERT_EQ(stamps.size(), 1u);
        EXPECT_EQ(stamps[0].args, (std::vector<int>{66, 700, 900}));
        EXPECT_EQ(stamps[0].color, kHidden);
        const auto creates = pView->Obj().Of("Create");
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].args[0], 60);
    }
    pView->m_bHiddenPass = FALSE;
    // The interface is given back: no fonts stay selected.
    EXPECT_EQ(pView->GetDrawSwitcher()->GetEngine()->GetDC(), nullptr);
}

TEST_F(QuelmoViewObjects, PicturesOfAHiddenPartAreGreyBlocks)
{
    CObjectView* pView = OpenView([](CQuelmoHeader& h, CQuelmoTune& t) {
        Pictures(h, t);
        pot::Anchor(t.m_arPages[0]->m_arSystems[0]->m_arParts[1]->m_arMeasures[0], 2, 1);
    });
    pView->SetHideHiddenItems(FALSE);
    pView->m_bHiddenPass = TRUE;
    PlainDC dc;
    pView->DrawBitmapObject(&dc.dc, 0, 0, 100, 100, 140, 130, TRUE);
    pView->m_bHiddenPass = FALSE;
    EXPECT_TRUE(dc.Of(DcOp::Image).empty());
    const auto rects = dc.Of(DcOp::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(CRect(rects[0]->rc), CRect(96, 96, 144, 134));
    EXPECT_EQ(rects[0]->brushColor, kHidden);
    dc.Clear();
    pView->DrawBitmapObject(&dc.dc, 0, 0, 100, 100, 140, 130, TRUE); // the normal pass: nothing
    EXPECT_TRUE(dc.Records().empty());
}

// An 8-bit picture whose colour table holds n colours from a seed.
std::vector<BYTE> PaletteDib(int nColors, int nSeed)
{
    HGLOBAL h = CreateDIB(8, 2, 2);
    const auto* p = static_cast<const BYTE*>(GlobalLock(h));
    std::vector<BYTE> dib(p, p + GetDIBSize(p));
    GlobalUnlock(h);
    GlobalFree(h);
    auto* pInfo = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    pInfo->biClrUsed = DWORD(nColors);
    BYTE* pTable = dib.data() + 40;
    for (int c = 0; c < 256; ++c) {
        const int v = nSeed + c;
        pTable[c * 4 + 0] = BYTE(v);          // blue
        pTable[c * 4 + 1] = BYTE(v >> 8);     // green
        pTable[c * 4 + 2] = BYTE(7 + nSeed);  // red
    }
    return dib;
}

TEST_F(QuelmoViewObjects, SharedPaletteByMode)
{
    CObjectView* pView = OpenView();
    auto setPicture = [&](int nIndex, const std::vector<BYTE>& dib) {
        ASSERT_TRUE(m_doc->SetBitmapDataSize(0, nIndex, int(dib.size())));
        ASSERT_TRUE(m_doc->SetBitmapData(0, nIndex, dib.data()));
    };
    PlainDC dc;
    // No pictures: no palette.
    pView->BuildBitmapPalette(&dc.dc, m_doc.get(), TRUE);
    EXPECT_EQ(pView->GetBitmapPalette(), nullptr);

    ASSERT_TRUE(m_doc->InsertBitmap(0, 0));
    ASSERT_TRUE(m_doc->InsertBitmap(0, 1));
    setPicture(0, PaletteDib(100, 0));
    setPicture(1, PaletteDib(200, 0)); // its first 100 colours are the first picture's
    auto entries = [&] {
        std::vector<std::vector<int>> v;
        PALETTEENTRY pe[256] = {};
        const UINT n = pView->GetBitmapPalette()->GetPaletteEntries(0, 256, pe);
        for (UINT i = 0; i < n; ++i)
            v.push_back({pe[i].peRed, pe[i].peGreen, pe[i].peBlue});
        return v;
    };
    auto picture = [](int c) { return std::vector<int>{7, (c >> 8) & 0xFF, c & 0xFF}; };
    struct Case {
        const char* mode;
        std::vector<std::pair<int, std::vector<int>>> probes; // entry and its colour
    } cases[] = {
        {"256Color", {{0, picture(0)}, {199, picture(199)}, {200, {0, 0, 0}}, {255, {0, 0, 0}}}},
        {"256Gray", {{0, {0, 0, 0}}, {77, {77, 77, 77}}, {255, {255, 255, 255}}}},
        // The cube of five levels, then the pictures' colours to the 256th.
        {"125Color", {{0, {0, 0, 0}}, {1, {0, 0, 64}}, {31, {64, 64, 64}}, {124, {255, 255, 255}},
                      {125, picture(0)}, {255, picture(130)}}},
    };
    const HGDIOBJ hDefault = GetStockObject(DEFAULT_PALETTE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WritePrivateProfileString("Quelmo", "BitmapPaletteMode", c.mode, "Virlan.ini");
        pView->BuildBitmapPalette(&dc.dc, m_doc.get(), TRUE);
        ASSERT_NE(pView->GetBitmapPalette(), nullptr);
        EXPECT_EQ(GetCurrentObject(dc.dc, OBJ_PAL), HGDIOBJ(HPALETTE(*pView->GetBitmapPalette())));
        const auto e = entries();
        ASSERT_EQ(e.size(), 256u);
        for (const auto& [i, colour] : c.probes)
            EXPECT_EQ(e[size_t(i)], colour) << "entry " << i;
        // Selected again: the one it holds stays.
        CPalette* pHeld = pView->GetBitmapPalette();
        pView->BuildBitmapPalette(&dc.dc, m_doc.get(), TRUE);
        EXPECT_EQ(pView->GetBitmapPalette(), pHeld);
        // Released: the DC's own palette is back, and the next paint builds anew.
        pView->BuildBitmapPalette(&dc.dc, m_doc.get(), FALSE);
        EXPECT_EQ(pView->GetBitmapPalette(), nullptr);
        EXPECT_EQ(GetCurrentObject(dc.dc, OBJ_PAL), hDefault);
    }
    for (const char* mode : {"BitmapColor", "256color", ""}) {
        WritePrivateProfileString("Quelmo", "BitmapPaletteMode", mode, "Virlan.ini");
        pView->BuildBitmapPalette(&dc.dc, m_doc.get(), TRUE);
        EXPECT_EQ(pView->GetBitmapPalette(), nullptr) << mode;
    }
}

TEST_F(QuelmoViewObjects, LayerZeroLiesUnderTheStaffAndLayerOneOverIt)
{
    // A red filled rectangle over the first staff of page 0 (no symbols on
    // it), in each layer.
    quelmo::testing::RichScoreShape shape;
    shape.nSymbolsPerMeasure = 0;
    for (SHORT layer : {0, 1}) {
        SCOPED_TRACE(layer);
        CObjectView* pView = OpenView([&](CQuelmoHeader&, CQuelmoTune& t) {
            CQuelmoLine* pLine = t.m_arPages[0]->InsertLine(0);
            pLine->m_byKind = 6;
            pLine->m_ptStart = POINT{300, 340};
            pLine->m_ptEnd = POINT{400, 420};
            pLine->m_crLine = pLine->m_crFill = RGB(255, 0, 0);
            pLine->m_nLayer = layer;
        }, shape);
        pView->UpdateWindow();
        auto surface = plat::GetWindowSurface(*pView);
        ASSERT_TRUE(surface);
        auto at = [&](int x, int y) { return surface->Pixel(x, y) & 0xFFFFFF; };
        const DWORD red = 0xFF0000; // BGRA in memory
        // The page stands 155 pixels into the window; two dots to a pixel:
        // the rectangle covers y 170..209 of the window, the five lines of the
        // staff inside it.
        const int x = 155 + 175;
        int lines = 0, fill = 0;
        for (int y = 170; y < 210; ++y) {
            lines += at(x, y) == 0;
            fill += at(x, y) == red;
        }
        EXPECT_EQ(lines, layer == 0 ? 5 : 0);
        EXPECT_EQ(fill, layer == 0 ? 35 : 40);
        m_frames.back()->DestroyWindow();
        m_frames.pop_back();
    }
}

} // namespace
