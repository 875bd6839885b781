/*
 * Runs CDrawNimb through its life cycle and compares its results with metrics read straight from
 * the font, with hand-worked rectangles, or with the log a recording DC keeps. An engine is given
 * a staff height by Create, borrows a DC between Select and UnSelect, and in auto-select mode
 * borrows it for single operations instead. Music fonts live in a cache outside the engines, so
 * several tests watch the generation counter to see whether a font was built or reused. The
 * rectangle tests need Create alone, with no DC and no font.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/drawnimb.h"
#include "display/font/install.h"
#include "nimb_font_fixture.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "plat/surface.h"

using plat::DcOp;
using plat::DcRecord;

namespace {

// A DC wrapper that owns its handle.
std::unique_ptr<CDC> Wrap(HDC h)
{
    // Attach hands the DC to the CDC, whose destructor deletes it, so the tests never call
    // DeleteDC on a wrapped handle. An engine under test only borrows the pointer, and must let go
    // of it before the wrapper dies.
    auto dc = std::make_unique<CDC>();
    dc->Attach(h);
    return dc;
}

// The font's own metrics: the music font at a cell height on a plain DC.
struct FontMetrics {
    // T is the cell height and W the full advance of a character code. The ABC parts are kept as
    // well because the engine's head width is the ink part alone, without the side bearings.
    int T = 0;
    int W[256] = {};
    ABC abc[256] = {};
};

// Reads the metrics through plain GDI calls, with no engine involved, so that the expected values
// do not come from the code under test. A positive cell value asks for the cell height, which is
// why T comes out equal to it.
FontMetrics Measure(LONG cell)
{
    FontMetrics m;
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONT lf = disp::MusicLogFont(cell);
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    m.T = tm.tmHeight;
    GetCharABCWidths(dc, 0, 255, m.abc);
    // The advance is A + B + C. A and C can be negative where a glyph overhangs, so the unsigned B
    // is cast to keep the sum signed: -1 + 10 - 1 gives 8.
    for (int c = 0; c < 256; ++c)
        m.W[c] = m.abc[c].abcA + int(m.abc[c].abcB) + m.abc[c].abcC;
    // The old font goes back first, since GDI does not delete a font properly while it is selected
    // into a DC.
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    return m;
}

// Two logical units per device pixel, scrolled: the views' mapping at 50 percent.
void HalfScale(CDC& dc, POINT scroll)
{
    // The order matters: extents are ignored in the fixed mapping modes, and in MM_ISOTROPIC the
    // window extent has to be set before the viewport extent, which is adjusted to it. The result
    // is device = (logical - origin) / 2.
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(2, 2);
    dc.SetViewportExt(1, 1);
    dc.SetWindowOrg(scroll.x, scroll.y);
}

// Reads the height back from the font object itself, so it shows what was really created and not
// what the engine reports. The structure starts zeroed, so a handle that is no font gives 0.
LONG FontHeightOf(HGDIOBJ font)
{
    LOGFONT lf{};
    GetObject(font, sizeof lf, &lf);
    return lf.lfHeight;
}

class Engine : public WithNimbFont {};

// Fonts are released before the test, because an earlier one may have left them installed, and
// again afterwards so that nothing loaded meanwhile reaches the next test.
class EngineWithoutFont : public testing::Test {
protected:
    void SetUp() override { disp::ReleaseNimbFonts(); }
    void TearDown() override { disp::ReleaseNimbFonts(); }
};

} // namespace

// Without a mapping, logical and device units are the same, so the staff height given to Create is
// also the device one. Two sizes are tried so that a constant that fits one height by chance is
// caught by the other.
TEST_F(Engine, MetricsAgainstTheFontAtTwoStaffHeights)
{
    for (int H : {24, 48}) {
        SCOPED_TRACE(H);
        // The music font is four staff heights high and the small one 8/3 of a staff: 96 and 64
        // for a staff of 24, 192 and 128 for 48.
        FontMetrics f = Measure(4 * H);
        FontMetrics small = Measure(8 * H / 3);
        auto dc = Wrap(CreateCompatibleDC(nullptr));
        CDrawNimb e;
        e.Create(H, nullptr);
        ASSERT_EQ(e.Select(dc.get(), nullptr), NIMB_SELECTED);
        EXPECT_EQ(e.GetDeviceStaffHeight(), H);
        EXPECT_EQ(e.GetDeviceStaffWidth(), H);
        EXPECT_EQ(f.T, 4 * H);
        EXPECT_EQ(e.GetHeight(), f.T);
        // The head width is the ink of glyph 207 only. Item 6 of the table below uses the full
        // advance of the same glyph, so the two may differ by the side bearings.
        EXPECT_EQ(e.GetHeadWidthB(), int(f.abc[207].abcB));
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(e.GlyphWidth(c), f.W[c]) << c;
        const int T = f.T;
        // The position in the array is the item number. The place of each division counts: widths
        // 9 and 7 halved apart give 4 + 3 = 7, not 8, and (15 / 2) * 2 gives 14. Items 12 to 15
        // are rounded and not cut off: with T = 96, 96 / 60 = 1.6 becomes 2 and 96 / 72 = 1.33
        // becomes 1.
        const int want[23] = {T * 7 / 32,
                              T / 4,
                              T * 5 / 16,
                              T * 7 / 48,
                              T / 6,
                              T * 10 / 48,
                              f.W[207],
                              2 * f.W[207],
                              f.W[207],
                              f.W[167],
                              f.W[167],
                              H / 4,
                              int(std::lround(T / 24.0)),
                              int(std::lround(T / 60.0)),
                              int(std::lround(T / 32.0)),
                              int(std::lround(T / 72.0)),
                              f.W[207] / 2,
                              small.W[207] / 2,
                              H * 3 / 10,
                              f.W[207],
                              f.W[119] / 2 + f.W[87] / 2,
                              (f.W[87] / 2) * 2,
                              small.W[207] / 2 + f.W[87] / 2};
        for (int item = 0; item < 23; ++item)
            EXPECT_EQ(e.GetDrawInfo(item, FALSE), want[item]) << "item " << item;
        // Items run from 0 to 22. A number just outside either end answers 0, whichever unit is
        // asked for.
        EXPECT_EQ(e.GetDrawInfo(23, FALSE), 0);
        EXPECT_EQ(e.GetDrawInfo(-1, TRUE), 0);
        EXPECT_EQ(e.UnSelect(), 1);
    }
}

TEST_F(Engine, MetricsInTheViewsMapping)
{
    // H = 96 dots at two dots per pixel: u = 48, lfHeight 192; logical
    // results are twice the device ones, whatever the scroll position.
    FontMetrics f = Measure(192);
    auto dc = Wrap(plat::CreateRecordingDC());
    // The scroll position is large and uneven on purpose: lengths must not pick up any part of the
    // window origin.
    HalfScale(*dc, POINT{300, 5000});
    CDrawNimb e;
    e.Create(96, nullptr);
    ASSERT_EQ(e.Select(dc.get(), nullptr), NIMB_SELECTED);
    EXPECT_EQ(e.GetDeviceStaffHeight(), 48);
    // The height is answered in device units, 4 * 48 = 192, although the staff was created as 96
    // logical units.
    EXPECT_EQ(e.GetHeight(), 192);
    EXPECT_EQ(FontHeightOf(GetCurrentObject(*dc, OBJ_FONT)), 192);
    EXPECT_EQ(e.GetDrawInfo(6, FALSE), f.W[207]);
    // The second argument chooses the unit: FALSE gives device pixels and TRUE the caller's
    // logical units. The device value is computed first and then scaled, so item 11 is 2 * (48 /
    // 4) = 24.
    EXPECT_EQ(e.GetDrawInfo(6, TRUE), 2 * f.W[207]);
    EXPECT_EQ(e.GetDrawInfo(0, TRUE), 2 * (192 * 7 / 32));
    EXPECT_EQ(e.GetDrawInfo(11, TRUE), 2 * (48 / 4));
    EXPECT_EQ(e.UnSelect(), 1);
}

// Walks one engine through its states in order, so each step depends on the one before. Refusals
// return 0 and leave the state as it was: after the refused second Select the first DC is still
// held.
TEST_F(Engine, SelectAndUnSelectRefusals)
{
    auto dc = Wrap(plat::CreateRecordingDC());
    auto other = Wrap(plat::CreateRecordingDC());
    CDrawNimb e;
    EXPECT_EQ(e.Select(dc.get(), nullptr), 0); // not created
    EXPECT_EQ(e.UnSelect(), 0);                // no DC
    EXPECT_EQ(e.Create(32, nullptr), 1);
    EXPECT_EQ(e.Select(nullptr, nullptr), 0);
    EXPECT_EQ(e.Select(dc.get(), nullptr), NIMB_SELECTED);
    EXPECT_EQ(e.Select(other.get(), nullptr), 0); // a DC is held
    EXPECT_EQ(e.GetDC(), dc.get());
    EXPECT_EQ(e.UnSelect(), 1);
    EXPECT_EQ(e.UnSelect(), 0);

    // Auto-select mode needs a DC to work on, so switching it on with null is refused and the
    // engine stays in the normal mode.
    EXPECT_EQ(e.SetSelectMode(1, nullptr), 0);
    EXPECT_EQ(e.SetSelectMode(1, dc.get()), 1);
    EXPECT_EQ(e.GetHeight(), 128); // measured by selecting for the query
    EXPECT_EQ(e.Select(other.get(), nullptr), 0); // auto-select mode
    // In auto-select mode no selection stays open between calls, so there is nothing for UnSelect
    // to end.
    EXPECT_EQ(e.UnSelect(), 0);
    EXPECT_EQ(e.SetSelectMode(0, nullptr), 1);
    // Leaving the mode also drops its DC; a normal Select is needed before the next drawing.
    EXPECT_EQ(e.GetDC(), nullptr);
    EXPECT_TRUE(plat::test::MessageBoxes().empty());

    // Create on a selected and created engine says so and repairs the state.
    EXPECT_EQ(e.Select(dc.get(), nullptr), NIMB_SELECTED);
    // Both conditions hold here: the DC was selected just above, and the engine still has its
    // staff height of 32 with no Delete in between. That gives two messages, the one about the
    // selection first.
    EXPECT_EQ(e.Create(48, nullptr), 1);
    auto boxes = plat::test::MessageBoxes();
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, AnsiText("ニンブフォントはすでにセレクトされています。>> デバッグしなさい！"));
    EXPECT_EQ(boxes[1].text, AnsiText("ニンブフォントはすでにクリエートされています。>> デバッグしなさい！"));
    // The repair has let go of the DC and taken the new height, so the engine can be selected
    // again straight away.
    EXPECT_EQ(e.GetDC(), nullptr);
    EXPECT_EQ(e.GetStaffHeight(), 48);
    EXPECT_EQ(e.Select(dc.get(), nullptr), NIMB_SELECTED);
    EXPECT_EQ(e.GetDeviceStaffHeight(), 48);
    e.UnSelect();
}

TEST_F(Engine, UnSelectGivesTheDcItsObjectsBack)
{
    auto dc = Wrap(plat::CreateRecordingDC());
    // The handles are noted before Select. Comparing them afterwards proves that the very same
    // objects are back, not just equal ones.
    HGDIOBJ font = GetCurrentObject(*dc, OBJ_FONT), pen = GetCurrentObject(*dc, OBJ_PEN);
    HGDIOBJ brush = GetCurrentObject(*dc, OBJ_BRUSH);
    // Values that differ from a fresh DC's defaults are set, so that putting defaults back would
    // not pass for restoring the caller's state.
    dc->SetTextAlign(TA_TOP | TA_RIGHT);
    dc->SetBkMode(OPAQUE);
    dc->SetTextColor(0x123456);
    CDrawNimb e;
    e.Create(48, nullptr);
    e.Select(dc.get(), nullptr);
    EXPECT_EQ(dc->GetTextAlign(), TA_BASELINE | TA_CENTER);
    EXPECT_EQ(dc->GetBkMode(), TRANSPARENT);
    // Select takes its colour from the DC's text colour and makes a pen of width 1 in it, so lines
    // and glyphs start out in the caller's colour.
    EXPECT_EQ(e.GetColor(), 0x123456u);
    EXPECT_EQ(e.GetPenWidth(), 1);
    LOGPEN lp{};
    GetObject(GetCurrentObject(*dc, OBJ_PEN), sizeof lp, &lp);
    EXPECT_EQ(lp.lopnWidth.x, 1);
    EXPECT_EQ(lp.lopnColor, 0x123456u);
    e.UnSelect();
    EXPECT_EQ(GetCurrentObject(*dc, OBJ_FONT), font);
    EXPECT_EQ(GetCurrentObject(*dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(*dc, OBJ_BRUSH), brush);
    EXPECT_EQ(dc->GetTextAlign(), TA_TOP | TA_RIGHT);
    EXPECT_EQ(dc->GetBkMode(), OPAQUE);
}

TEST_F(EngineWithoutFont, SubstitutedMusicFontIsNotSuccess)
{
    auto dc = Wrap(plat::CreateRecordingDC());
    CDrawNimb e;
    e.Create(32, nullptr);
    // A substitute font is reported by its own code, but the selection stands: the DC is held and
    // UnSelect succeeds. A caller must therefore not treat every result other than NIMB_SELECTED
    // as a refusal.
    EXPECT_EQ(e.Select(dc.get(), nullptr), NIMB_SELECTED_SUBSTITUTE);
    EXPECT_EQ(e.GetDC(), dc.get()); // drawing goes on with the DC's face
    EXPECT_EQ(e.UnSelect(), 1);
    // Below six pixels a staff shows no face worth checking.
    e.Create(5, nullptr);
    EXPECT_EQ(e.Select(dc.get(), nullptr), NIMB_SELECTED);
    e.UnSelect();
}

TEST_F(Engine, SetColor)
{
    auto dc = Wrap(plat::CreateRecordingDC());
    dc->SetTextColor(0x00AA00);
    CDrawNimb e;
    e.Create(48, nullptr);
    // COLORREF keeps red in the low byte, so 0x0000FF is red and 0xFF0000 blue. This red is lost
    // at the Select below, which overwrites it with the DC's green.
    e.SetColor(0x0000FF); // no DC: nothing else is touched
    EXPECT_EQ(e.GetColor(), 0x0000FFu);
    EXPECT_EQ(dc->GetTextColor(), 0x00AA00u);

    e.Select(dc.get(), nullptr); // the engine takes the DC's colour
    EXPECT_EQ(e.GetColor(), 0x00AA00u);
    HGDIOBJ pen = GetCurrentObject(*dc, OBJ_PEN);
    e.SetColor(0x00AA00); // the same colour: not even the pen changes
    EXPECT_EQ(GetCurrentObject(*dc, OBJ_PEN), pen);
    // A real change has to reach three places, the text colour for glyphs, the pen for lines and
    // the brush for fills. Were one left out, parts of one symbol would differ in colour.
    e.SetColor(0xFF0000);
    EXPECT_EQ(dc->GetTextColor(), 0xFF0000u);
    LOGPEN lp{};
    GetObject(GetCurrentObject(*dc, OBJ_PEN), sizeof lp, &lp);
    EXPECT_EQ(lp.lopnColor, 0xFF0000u);
    LOGBRUSH lb{};
    GetObject(GetCurrentObject(*dc, OBJ_BRUSH), sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, 0xFF0000u);
    e.DrawCentredGlyph(207, 10, 10);
    ASSERT_FALSE(plat::GetRecords(*dc).empty());
    EXPECT_EQ(plat::GetRecords(*dc).back().textColor, 0xFF0000u);
    e.UnSelect();
    e.SetColor(0x0000FF); // after UnSelect the DC is left alone again
    EXPECT_EQ(dc->GetTextColor(), 0xFF0000u);
}

TEST_F(Engine, CentredGlyphInTheCommonFrame)
{
    auto dc = Wrap(plat::CreateRecordingDC());
    // With the origin at (100, 40) and two units per pixel, logical (300, 200) lands at ((300 -
    // 100) / 2, (200 - 40) / 2) = (100, 80). The staff of 96 becomes u = 48 pixels.
    HalfScale(*dc, POINT{100, 40});
    CDrawNimb e;
    e.Create(96, nullptr);
    ASSERT_EQ(e.Select(dc.get(), nullptr), NIMB_SELECTED);
    const int u = 48, W = e.GlyphWidth(207);
    ASSERT_GT(W, 0);
    e.DrawCentredGlyph(207, 300, 200); // device (100, 80)
    // Held by reference, so the checks made after ClearRecords read the same log with its new
    // content.
    const auto& log = plat::GetRecords(*dc);
    ASSERT_EQ(log.size(), 1u);
    const DcRecord& r = log[0];
    EXPECT_EQ(r.op, DcOp::Text);
    // 0xCF is 207, the code passed in. The advance is handed over explicitly, so the spacing is
    // the engine's own measured width.
    EXPECT_EQ(r.text, "\xCF");
    EXPECT_EQ(r.advances, std::vector<int>{W});
    EXPECT_EQ(r.face, "Nimb");
    EXPECT_EQ(r.fontHeight, 4 * u);
    EXPECT_EQ(r.textAlign, TA_BASELINE | TA_CENTER);
    ASSERT_TRUE(r.clipped);
    // The clip leaves half the advance plus one pixel on either side, and two staff heights above
    // and below the baseline: 80 - 96 = -16 to 80 + 96 = 176.
    EXPECT_EQ(r.clip.left, 100 - W / 2 - 1);
    EXPECT_EQ(r.clip.top, 80 - 2 * u);
    EXPECT_EQ(r.clip.right, 100 + W / 2 + 1);
    EXPECT_EQ(r.clip.bottom, 80 + 2 * u);
    EXPECT_EQ(r.pts[0].y, 80);
    // The recorded point is the left end of the glyph, already worked out from the centre
    // alignment, hence half a width left of 100.
    EXPECT_EQ(r.pts[0].x, 100 - W / 2);
    // The caller's mapping is back.
    EXPECT_EQ(dc->GetMapMode(), MM_ISOTROPIC);
    EXPECT_EQ(dc->GetWindowOrg().x, 100);
    e.UnSelect();

    // Auto-select mode selects and restores around the operation.
    plat::ClearRecords(*dc);
    HGDIOBJ font = GetCurrentObject(*dc, OBJ_FONT);
    e.SetSelectMode(1, dc.get());
    e.DrawCentredGlyph(35, 300, 200);
    // One record again, at the same height as before, though no Select was called. The DC's own
    // font is back by the time the call returns.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].fontHeight, 4 * u);
    EXPECT_EQ(log[0].advances, std::vector<int>{e.GlyphWidth(35)});
    EXPECT_EQ(GetCurrentObject(*dc, OBJ_FONT), font);
    e.SetSelectMode(0, nullptr);
}

TEST_F(Engine, StaffHeightZeroDrawsNothing)
{
    auto dc = Wrap(plat::CreateRecordingDC());
    CDrawNimb e;
    // Two rules meet here: the device height is raised to 1 so that font sizes stay above zero,
    // while drawing is still refused for a staff height of 0.
    e.Create(0, nullptr); // a part's height read from a file
    EXPECT_EQ(e.Select(dc.get(), nullptr), NIMB_SELECTED); // u is taken as 1
    EXPECT_EQ(e.GetDeviceStaffHeight(), 1);
    EXPECT_EQ(e.GetDeviceStaffWidth(), 1);
    e.DrawCentredGlyph(207, 10, 10);
    EXPECT_TRUE(plat::GetRecords(*dc).empty());
    {
        // Drawing code opens a CFrame and asks IsReady before it goes on. The block ends the frame
        // before UnSelect takes the DC away.
        CDrawNimb::CFrame frame(e);
        EXPECT_FALSE(frame.IsReady());
    }
    e.UnSelect();
    CDrawNimb none; // no DC either
    // Created but never selected: drawing is skipped quietly, and the queries answer 0 or false
    // without touching a DC.
    none.Create(32, nullptr);
    none.DrawCentredGlyph(207, 10, 10);
    EXPECT_EQ(none.GetDrawInfo(0, TRUE), 0);
    EXPECT_EQ(none.GetHeight(), 0);
    EXPECT_FALSE(none.IsPrinting());
}

TEST_F(Engine, GlyphStepsAreNeverZero)
{
    auto dc = Wrap(CreateCompatibleDC(nullptr));
    CDrawNimb e;
    e.Create(1, nullptr); // lfHeight 4: the smallest music font
    e.Select(dc.get(), nullptr);
    EXPECT_EQ(e.GlyphWidth(1), 0); // no glyph at code 1
    // A loop that lays glyphs side by side moves on by the step. With a width of 0 it would never
    // reach its end, so the step is the width but at least 1.
    EXPECT_EQ(e.GlyphStep(1), 1);
    EXPECT_GE(e.GlyphStep(126), 1); // the trill segment, the arpeggio step
    EXPECT_EQ(e.GlyphStep(126), std::max(1, e.GlyphWidth(126)));
    e.UnSelect();
}

TEST_F(Engine, MusicFontCachedAcrossEnginesAndSizes)
{
    auto dc = Wrap(plat::CreateRecordingDC());
    auto other = Wrap(plat::CreateRecordingDC());
    // The counter goes up when a font is built and stays put when a cached one is used, so
    // differences from a noted value count the builds.
    auto gen = [] { return disp::GetNimbFontGeneration(disp::NF_FONT); };
    {
        // The first engine fills the cache for this DC and size and is gone before the second one
        // starts; the font must outlast it.
        CDrawNimb a;
        a.Create(32, nullptr);
        a.Select(dc.get(), nullptr);
        a.UnSelect();
        a.Delete();
    }
    unsigned g = gen();
    CDrawNimb b;
    b.Create(32, nullptr);
    b.Select(dc.get(), nullptr); // same DC and size: font is reused
    EXPECT_EQ(gen(), g);
    // The result is 1 for a newly built font and 0 for a reused one. A refused call also gives 0,
    // as index 9 shows below while index 8 is still held.
    EXPECT_EQ(b.SelectIndexFont(1), 1); // built
    b.ReleaseIndexFont();
    EXPECT_EQ(b.SelectIndexFont(1), 0); // reused
    b.ReleaseIndexFont();
    unsigned g8 = disp::GetNimbFontGeneration(disp::NF_CHORD_ROOT_FONT);
    EXPECT_EQ(b.SelectIndexFont(8), 1);
    EXPECT_EQ(b.SelectIndexFont(9), 0); // one index font at a time
    b.ReleaseIndexFont();
    EXPECT_EQ(b.SelectIndexFont(8), 1);
    b.ReleaseIndexFont();
    // Index 8 was selected twice and built twice; the refused request for 9 in between added
    // nothing to this count.
    EXPECT_EQ(disp::GetNimbFontGeneration(disp::NF_CHORD_ROOT_FONT), g8 + 2); // anew at every call
    EXPECT_EQ(disp::StoredTextLogFont(5).lfHeight, 32);
    b.UnSelect();

    b.Delete();
    b.Create(48, nullptr);
    b.Select(dc.get(), nullptr);
    EXPECT_EQ(gen(), g + 1); // a new size
    EXPECT_EQ(b.SelectIndexFont(1), 1); // the index fonts go with it
    b.ReleaseIndexFont();
    b.UnSelect();
    b.Select(other.get(), nullptr);
    // The size is still 48 here. A change of DC alone is enough for a rebuild, as the cache is
    // keyed by both.
    EXPECT_EQ(gen(), g + 2); // another DC
    b.UnSelect();
}

// Two engines overlap at different sizes, a at 24 with a font of 96 and b at 48 with one of 192.
// When b replaces the cached font, the old one must live on until a lets go of it, or a would draw
// with a deleted handle.
TEST_F(Engine, NoFontIsDeletedUnderAnotherEngine)
{
    auto dcA = Wrap(plat::CreateRecordingDC());
    auto dcB = Wrap(CreateCompatibleDC(nullptr));
    HGDIOBJ own = GetCurrentObject(*dcA, OBJ_FONT);
    CDrawNimb a, b;
    a.Create(24, nullptr);
    ASSERT_EQ(a.Select(dcA.get(), nullptr), NIMB_SELECTED);
    HGDIOBJ fontA = GetCurrentObject(*dcA, OBJ_FONT);
    EXPECT_EQ(a.SelectIndexFont(1), 1);
    a.ReleaseIndexFont();

    // A document engine measures at another size while the view's is selected.
    b.Create(48, nullptr);
    ASSERT_EQ(b.Select(dcB.get(), nullptr), NIMB_SELECTED);
    EXPECT_EQ(b.SelectIndexFont(1), 1);
    b.ReleaseIndexFont();
    EXPECT_EQ(b.UnSelect(), 1);
    b.Delete();

    // The view's engine still draws with its own font, alive and at its size.
    EXPECT_EQ(GetCurrentObject(*dcA, OBJ_FONT), fontA);
    EXPECT_EQ(GetObjectType(fontA), OBJ_FONT);
    EXPECT_EQ(FontHeightOf(fontA), 96);
    a.DrawCentredGlyph(207, 50, 50);
    ASSERT_EQ(plat::GetRecords(*dcA).size(), 1u);
    EXPECT_EQ(plat::GetRecords(*dcA)[0].fontHeight, 96);
    // Its small font was rebuilt at the other size: it builds its own again.
    EXPECT_EQ(a.SelectIndexFont(1), 1);
    // Index font 1 is three staff heights: 3 * 24 = 72. Had b's version been reused, it would be
    // 144.
    EXPECT_EQ(FontHeightOf(GetCurrentObject(*dcA, OBJ_FONT)), 72);
    a.ReleaseIndexFont();
    EXPECT_EQ(GetCurrentObject(*dcA, OBJ_FONT), fontA);
    EXPECT_EQ(a.UnSelect(), 1);
    EXPECT_EQ(GetCurrentObject(*dcA, OBJ_FONT), own);
    // GetObjectType answers 0 for a handle that is no longer an object, so this shows the delayed
    // deletion did take place.
    EXPECT_EQ(GetObjectType(fontA), 0u); // gone once nobody uses it

    // The cache key names the size font really has: this engine rebuilds.
    unsigned g = disp::GetNimbFontGeneration(disp::NF_FONT);
    CDrawNimb c;
    c.Create(24, nullptr);
    c.Select(dcA.get(), nullptr);
    // The last size built was b's 192 on the other DC, so a request for 96 cannot be met from the
    // cache and counts one build.
    EXPECT_EQ(disp::GetNimbFontGeneration(disp::NF_FONT), g + 1);
    EXPECT_EQ(FontHeightOf(GetCurrentObject(*dcA, OBJ_FONT)), 96);
    c.UnSelect();
}

TEST(EngineRect, ExtentTable)
{
    CDrawNimb e;
    e.Create(32, nullptr);
    // Rectangles around the point (100, 200) for a staff of 32. Kinds without an entry, here 159,
    // 200 and -1, give an empty rectangle at the point itself.
    const struct {
        int kind;
        RECT want;
    } cases[] = {
        {1, {83, 191, 125, 209}},   {8, {83, 151, 125, 241}},   {14, {91, 199, 119, 209}},
        {22, {83, 159, 117, 209}},  {102, {99, 167, 181, 201}}, {150, {75, 191, 109, 233}},
        {153, {99, 199, 105, 233}}, {154, {93, 199, 111, 233}}, {155, {90, 199, 111, 233}},
        {156, {99, 199, 114, 233}}, {157, {86, 199, 111, 233}}, {158, {88, 199, 120, 233}},
        {159, {100, 200, 100, 200}}, {200, {100, 200, 100, 200}}, {-1, {100, 200, 100, 200}},
        {181, {91, 183, 109, 217}}, {182, {91, 183, 109, 209}},
    };
    for (const auto& c : cases) {
        // A size of 0 or less stands for the staff height given to Create, so all three sizes have
        // to give the same rectangle.
        for (int size : {32, 0, -5}) {
            RECT r{};
            EXPECT_EQ(e.GetDrawRect(&r, c.kind, 100, 200, size), &r);
            EXPECT_EQ(r.left, c.want.left) << c.kind << " size " << size;
            EXPECT_EQ(r.top, c.want.top) << c.kind;
            EXPECT_EQ(r.right, c.want.right) << c.kind;
            EXPECT_EQ(r.bottom, c.want.bottom) << c.kind;
        }
    }
    // At a small size e is 0 and the 153 rule widens by 1.
    RECT r{};
    e.GetDrawRect(&r, 153, 100, 200, 8);
    EXPECT_EQ(r.right, 102);
    EXPECT_EQ(r.bottom, 209);
}

TEST(EngineRect, SpansAndCursor)
{
    CDrawNimb e;
    e.Create(32, nullptr);
    // The size argument is 0 throughout, so the extents are those of the created staff height, 32.
    auto span = [&](int kind, int x1, int y1, int x2, int y2) {
        RECT r{};
        e.GetDrawRectSpan(&r, kind, x1, y1, x2, y2, 0);
        return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
    };
    EXPECT_EQ(span(131, 100, 200, 100, 200), (std::vector<LONG>{99, 196, 101, 204})); // L = 2, m = 3
    EXPECT_EQ(span(130, 100, 200, 100, 200), (std::vector<LONG>{96, 196, 104, 204}));
    // The end points may come in either order. They are sorted first, then widened by m + 1 = 19:
    // 0 - 19 = -19, 30 + 19 = 49, 40 + 19 = 59. L is the distance between the ends plus 2, here 50
    // + 2.
    EXPECT_EQ(span(130, 30, 40, 0, 0), (std::vector<LONG>{-19, -19, 49, 59}));       // L = 52, m = 18
    // A short span keeps the width the kind has at a single point, so the right edge stays at 181
    // although the end is at 150. The next case reaches past it, and the edge follows to 300 + 1.
    EXPECT_EQ(span(102, 100, 200, 150, 180), (std::vector<LONG>{99, 147, 181, 201}));
    EXPECT_EQ(span(102, 100, 200, 300, 180), (std::vector<LONG>{99, 147, 301, 201}));
    EXPECT_EQ(span(181, 100, 200, 50, 220), (std::vector<LONG>{41, 183, 109, 237}));
    // A kind without span extents gives the coordinates back as they came, unsorted, so left can
    // be greater than right.
    EXPECT_EQ(span(170, 100, 200, 50, 220), (std::vector<LONG>{100, 200, 50, 220}));

    // The rectangle is relative to the cursor, so the position must not show in it. The half width
    // is size / 2 + 1: 17 for the staff of 32 that size 0 stands for, and 6 for size 10.
    for (POINT p : {POINT{0, 0}, POINT{500, -70}}) {
        RECT c{};
        e.GetCursorDrawRect(&c, 0, p.x, p.y, 0);
        EXPECT_EQ(std::vector<LONG>({c.left, c.top, c.right, c.bottom}), (std::vector<LONG>{-17, -17, 17, 17}));
        e.GetCursorDrawRect(&c, 0, p.x, p.y, 10);
        EXPECT_EQ(std::vector<LONG>({c.left, c.top, c.right, c.bottom}), (std::vector<LONG>{-6, -6, 6, 6}));
        e.GetCursorDrawRect(&c, 2, p.x, p.y, 10);
        EXPECT_EQ(std::vector<LONG>({c.left, c.top, c.right, c.bottom}), (std::vector<LONG>{-1, -1, 1, 1}));
    }
}
