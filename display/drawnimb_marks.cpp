// CDrawNimb: articulations, dynamics and hairpins, ornaments, tremolos,
// octave lines, trills, arpeggios, ending and tuplet brackets, bowing marks
// and slashes, end marks, the image cursor, wave objects and stamps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "display/drawnimb.h"
#include "plat/gdiplus.h"
#include "plat/shellapi.h"

namespace {

// Takes device pixels, so callers convert their points through a CFrame first. LineTo leaves the
// end pixel out: with a thin pen, a line from x 10 to x 20 covers 10 to 19.
void Line(CDC* pDC, int x1, int y1, int x2, int y2)
{
    pDC->MoveTo(x1, y1);
    pDC->LineTo(x2, y2);
}

// Glyph codes drawn as one text at the point with the engine's alignment
// (baseline centred), not clipped.
void PlainGlyphs(CDrawNimb& e, const char* pszCodes, int x, int y)
{
    // A frame that is not ready means nothing can be drawn, so the functions here test it before
    // any conversion or measurement.
    CDrawNimb::CFrame frame(e);
    if (!frame.IsReady())
        return;
    // The order matters: logical coordinates are converted before Enter, and what follows Enter
    // works in device pixels.
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    e.TextGlyphs(pszCodes, p.x, p.y, nullptr);
}

void PlainGlyph(CDrawNimb& e, int nCode, int x, int y)
{
    // The cast keeps the byte of codes above 127, such as 174, even where char is signed. The zero
    // ends the one-character text.
    const char codes[2] = {char(nCode), 0};
    PlainGlyphs(e, codes, x, y);
}

// A glyph from x to the right on the baseline, clipped at nRight.
void LeftGlyph(CDrawNimb& e, int nCode, int x, int y, int nRight)
{
    const int u = e.GetDeviceStaffHeight();
    // Two staff heights up and down leave ample vertical room, so in practice the clip cuts only
    // sideways, at x and nRight.
    const RECT clip{x, y - 2 * u, nRight, y + 2 * u};
    const char codes[2] = {char(nCode), 0};
    CDC* pDC = e.GetDC();
    // TA_BASELINE alone implies left alignment, replacing the engine's centring for this one text.
    // The old value goes back because later glyphs rely on it.
    const UINT old = pDC->SetTextAlign(TA_BASELINE);
    e.TextGlyphs(codes, x, y, &clip);
    pDC->SetTextAlign(old);
}

// Offsets of tremolo strokes from the point, device pixels; 0 strokes for
// counts other than 1 to 4.
int StrokeOffsets(int u, int nStrokes, int* pOffsets)
{
    // With u = 48 this gives a = 4, b = 8 and v = 12. Two strokes lie at -4 and 4, three at -8, 0
    // and 8, four at -12, -4, 4 and 12, so neighbours are 8 pixels apart in each case.
    const int a = u / 12, b = u / 6, v = (u / 6) * 3 / 2;
    switch (nStrokes) {
    case 1: pOffsets[0] = 0; return 1;
    case 2: pOffsets[0] = -a, pOffsets[1] = a; return 2;
    case 3: pOffsets[0] = -b, pOffsets[1] = 0, pOffsets[2] = b; return 3;
    case 4: pOffsets[0] = -v, pOffsets[1] = -a, pOffsets[2] = a, pOffsets[3] = v; return 4;
    default: return 0;
    }
}

// The shapes of the bowing marks and slashes, device pixels: polylines and
// filled polygons.
struct Shapes {
    // Lines stay open polylines, while fills are closed by the polygon call, so a fill need not
    // repeat its first point.
    std::vector<std::vector<POINT>> lines;
    std::vector<std::vector<POINT>> fills;
};

} // namespace

// Lines and fills with the engine's pen and brush when printing, otherwise
// anti-aliased through GDI+ in the engine colour. Drawn in an entered frame.
static void DrawShapes(CDrawNimb& e, const Shapes& shapes)
{
    CDC* pDC = e.GetDC();
    // The printer path uses plain GDI with the selected pen and brush, so its fills also get an
    // outline in the pen's width. The GDI+ path below fills without an outline.
    if (pDC->IsPrinting()) {
        for (const auto& l : shapes.lines)
            pDC->Polyline(l.data(), int(l.size()));
        for (const auto& f : shapes.fills)
            pDC->Polygon(f.data(), int(f.size()));
        return;
    }
    GpGraphics* g = nullptr;
    if (GdipCreateFromHDC(pDC->GetSafeHdc(), &g) != Ok)
        return;
    GdipSetSmoothingMode(g, SmoothingModeHighQuality);
    // The points are device pixels already, so the GDI+ page unit must not scale them again.
    GdipSetPageUnit(g, UnitPixel);
    const COLORREF cr = e.GetColor();
    // COLORREF holds red in its low byte and ARGB holds it in bits 16 to 23, so the channels are
    // moved one by one. Pure red, 0x000000FF, becomes 0xFFFF0000, with the top byte making it
    // opaque.
    const ARGB argb = 0xFF000000u | (DWORD(GetRValue(cr)) << 16) | (DWORD(GetGValue(cr)) << 8) | GetBValue(cr);
    GpPen* pen = nullptr;
    GpSolidFill* brush = nullptr;
    // A pen below one pixel would not show at small sizes.
    GdipCreatePen1(argb, std::max(1.0f, float(e.GetDeviceStaffHeight()) / 24), UnitPixel, &pen);
    GdipCreateSolidFill(argb, &brush);
    // GDI's POINT holds LONGs and GpPoint holds INTs, so the points are copied one by one instead
    // of casting the array.
    auto points = [](const std::vector<POINT>& v) {
        std::vector<GpPoint> out;
        for (const POINT& p : v)
            out.push_back(GpPoint{INT(p.x), INT(p.y)});
        return out;
    };
    for (const auto& l : shapes.lines) {
        auto v = points(l);
        GdipDrawLinesI(g, pen, v.data(), INT(v.size()));
    }
    for (const auto& f : shapes.fills) {
        auto v = points(f);
        GdipFillPolygonI(g, brush, v.data(), INT(v.size()), FillModeAlternate);
    }
    // The flat GDI+ API has no destructors: whatever was created above has to be deleted here, the
    // graphics object last because it was made first.
    GdipDeleteBrush(brush);
    GdipDeletePen(pen);
    GdipDeleteGraphics(g);
}

namespace {

// A bowing mark or slash at the point, built by make from the device point.
template <class Make>
void DrawMark(CDrawNimb& e, int x, int y, int nPrinterPen, Make make)
{
    CDrawNimb::CFrame frame(e);
    if (!frame.IsReady())
        return;
    // The width matters only to the GDI path of DrawShapes. On screen the GDI+ pen takes its width
    // from the staff height, so the engine's pen is left alone.
    if (e.IsPrinting())
        e.SetPenWidth(nPrinterPen);
    const POINT p = frame.ToDevice(x, y);
    // The shape is computed from the converted point and the device staff size, so the make
    // functions need no knowledge of the mapping. They receive the staff width before the height.
    const Shapes shapes = make(p.x, p.y, e.GetDeviceStaffWidth(), e.GetDeviceStaffHeight());
    frame.Enter();
    DrawShapes(e, shapes);
}

} // namespace

// ---- Single glyphs ------------------------------------------------------------------

void CDrawNimb::DrawStaccato(int nType, int x, int y)
{
    // Types 0 to 2 index this table and are set on the baseline at y. Type 3 takes the centred
    // path instead, and other values draw nothing.
    static const int kCodes[3] = {46, 45, 39};
    if (nType >= 0 && nType < 3)
        PlainGlyph(*this, kCodes[nType], x, y);
    else if (nType == 3)
        DrawCentredGlyph(174, x, y);
}

void CDrawNimb::DrawAccent(int x, int y, int nType)
{
    if (nType == 0 || nType == 1)
        PlainGlyph(*this, nType == 0 ? 62 : 94, x, y);
}

void CDrawNimb::DrawFermata(int x, int y, int nType)
{
    if (nType == 0 || nType == 1)
        PlainGlyph(*this, nType == 0 ? 85 : 117, x, y);
}

void CDrawNimb::DrawPizzicato(int x, int y) { PlainGlyph(*this, 43, x, y); }
void CDrawNimb::DrawHarmonics(int x, int y) { PlainGlyph(*this, 111, x, y); }
void CDrawNimb::DrawMartellato(int x, int y) { PlainGlyph(*this, 174, x, y); }

void CDrawNimb::DrawPedalSenza(int nType, int x, int y)
{
    if (nType == 0 || nType == 1)
        DrawCentredGlyph(nType == 0 ? 161 : 42, x, y);
}

void CDrawNimb::DrawDynamicNote(int nType, int x, int y)
{
    // Type 1 has no glyph here and draws nothing, like values outside 0 to 3.
    if (nType == 0 || nType == 2)
        DrawCentredGlyph(nType == 0 ? 235 : 182, x, y);
    else if (nType == 3)
        PlainGlyphs(*this, "pf", x, y);
}

void CDrawNimb::DrawEndMark(int nType, int x, int y)
{
    if (nType != 0 && nType != 1)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const POINT p = frame.ToDevice(x, y);
    // The baseline goes three quarters of a staff height below the point, 36 pixels for a staff of
    // 48.
    const int yd = p.y + m_nDevStaffHeight * 3 / 4;
    frame.Enter();
    // Type 0 is right-aligned and so ends at x, while type 1 uses the engine's own alignment and
    // is centred on x.
    if (nType == 0)
        TextAligned(64, p.x, yd, TA_BASELINE | TA_RIGHT, false);
    else
        TextGlyphs("A", p.x, yd, nullptr);
}

void CDrawNimb::DrawVide(int x, int y)
{
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    TextAligned(222, p.x, p.y, TA_BASELINE | TA_RIGHT, true);
}

void CDrawNimb::DrawBreath(int x, int y, int nType)
{
    // Types 0 and 1 are complete after the helper, which opens its own frame. Only type 2 goes on
    // to the frame below, so two frames are never open at once here.
    if (nType == 0)
        PlainGlyph(*this, 118, x, y);
    else if (nType == 1)
        PlainGlyphs(*this, "(v)", x, y);
    if (nType != 2)
        return;
    // A comma of the text font.
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    // The font is chosen before Enter, as in the other functions here that need an index font.
    frame.UseIndexFont(5);
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    // The text is raised by a quarter of the staff height, 12 pixels for a staff of 48.
    m_pDC->TextOut(p.x, p.y - m_nDevStaffHeight / 4, ",", 1);
}

// ---- Dynamics and hairpins ----------------------------------------------------------

void CDrawNimb::DrawDynamicMarks(int nIndex, int x, int y)
{
    static const char* const kTexts[10] = {"pppp", "ppp", "pp", "p", "P", "F", "f", "ff", "fff", "ffff"};
    if (nIndex < 0 || nIndex > 9)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    RECT box{};
    // The boxes of the ten marks have consecutive numbers, so index 0 asks for 103 and index 9 for
    // 112. The box comes back in logical units and its two corners are converted like the point
    // itself.
    GetDrawRect(&box, nIndex + 103, x, y, 0);
    const POINT tl = frame.ToDevice(box.left, box.top), br = frame.ToDevice(box.right, box.bottom);
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    // The glyphs are cut at the same box that GetDrawRect reports, so the ink stays within the
    // area given for the mark.
    const RECT clip{tl.x, tl.y, br.x, br.y};
    TextGlyphs(kTexts[nIndex], p.x, p.y, &clip);
}

void CDrawNimb::DrawLineCresc(int nType, int x1, int y1, int x2, int y2, int nGap)
{
    if (nType < 0 || nType > 3)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight;
    SetPenWidth(u / 48);
    POINT a = frame.ToDevice(x1, y1), b = frame.ToDevice(x2, y2);
    // Half the opening at the wide end. With u = 48 it is 8 pixels, so the lines end 16 pixels
    // apart.
    const int d = u / 6;
    // Half the opening at the narrow end. Types 2 and 3 stay clearly open, by 4 pixels each way
    // for u = 48. Types 0 and 1 close to a point, or keep one pixel each way when nGap is set.
    const int e = nType >= 2 ? u / 10 : nGap ? 1 : 0;
    // Decrescendos (1, 3) open at the first point, crescendos at the second.
    if (nType == 0 || nType == 2)
        std::swap(a, b);
    // From here a is the wide end and b the narrow one for all four types, so a single pair of
    // lines serves them.
    frame.Enter();
    Line(m_pDC, a.x, a.y - d, b.x, b.y - e);
    Line(m_pDC, b.x, b.y + e, a.x, a.y + d);
}

// ---- Ornaments and tremolos ---------------------------------------------------------

void CDrawNimb::DrawTurnMordent(int nType, int x, int y, int nForm, int nAbove, int nBelow)
{
    if (nType < 0 || nType > 2)
        return;
    static const int kCodes[3][3] = {{86, 109, 181}, {0, 77, 180}, {84, 0, 0}};
    // Rows are forms and columns are types. Zero marks a pair without a glyph, and a form outside
    // 0 to 2 also gives zero. The accidentals below are still drawn in that case.
    const int code = nForm >= 0 && nForm <= 2 ? kCodes[nForm][nType] : 0;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    TextCentred(code, p.x, p.y);
    // DrawAccidental takes logical coordinates and does its own conversion, so device drawing has
    // to end before the calls.
    frame.Leave();
    CAutoSelectPause pause(*this);
    const int H = m_nStaffHeight;
    // The arguments count from 1, with 0 for no accidental: 0 becomes -1, for which AccidentalCode
    // returns 0 and nothing is drawn. Above and below are half a staff height from the point.
    DrawAccidental(nAbove - 1, x, y - H / 2, 1);
    DrawAccidental(nBelow - 1, x, y + H / 2, 1);
}

void CDrawNimb::DrawTremolo(int x, int y, int nSuppress, int nStrokes)
{
    int offsets[4];
    // This call with a height of 1 only checks the count, so that a wrong one leaves before a
    // frame is made. The real offsets are computed once the frame is ready.
    if (nSuppress || StrokeOffsets(1, nStrokes, offsets) == 0)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int n = StrokeOffsets(m_nDevStaffHeight, nStrokes, offsets);
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    for (int i = 0; i < n; ++i)
        TextCentred(230, p.x, p.y + offsets[i]);
}

void CDrawNimb::DrawTremoloSpan(int x1, int y1, int x2, int y2, int nStrokes)
{
    int offsets[4];
    if (StrokeOffsets(1, nStrokes, offsets) == 0)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight;
    const int n = StrokeOffsets(u, nStrokes, offsets);
    SetPenWidth(u / 48);
    const POINT a = frame.ToDevice(x1, y1), b = frame.ToDevice(x2, y2);
    frame.Enter();
    for (int i = 0; i < n; ++i) {
        const int o = offsets[i];
        // Each stroke is a slanted bar with upright ends, its corners listed in order around the
        // edge. It reaches u/24 above and below its centre line: with u = 48 that is 4 pixels
        // thick, and the centre lines are 8 apart.
        const POINT stroke[4] = {
            {a.x, a.y + o - u / 24}, {a.x, a.y + o + u / 24}, {b.x, b.y + o + u / 24}, {b.x, b.y + o - u / 24}};
        m_pDC->Polygon(stroke, 4);
    }
}

// ---- Octave lines, trills and arpeggios ---------------------------------------------

void CDrawNimb::DrawOctaver(int nType, int x1, int y1, int x2, int y2, int nVariant, int nShowLabel)
{
    // Type 10 is the line alone: it gets no label, and so no space is kept for one.
    if (nType != 0 && nType != 1 && nType != 10)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight, w = m_nDevStaffWidth;
    SetPenWidth(u / 48);
    const POINT a = frame.ToDevice(x1, y1), b = frame.ToDevice(x2, y2);
    const int label = nType == 0 ? 195 : nType == 1 ? 146 : 0;
    const int W = label ? GlyphWidth(label) : 0;
    // Variants 0 and 2 show only the figure, the left part of the label.
    const int shape = nVariant % 5;
    const bool figureOnly = label && (shape == 0 || shape == 2);
    // The share of the label that holds the figure differs between the two glyphs. For type 0 and
    // W = 50, p is 20, and LeftGlyph cuts the rest off there.
    const int p = figureOnly ? int((nType == 0 ? 0.4 : 0.48) * W) : W;
    // The label's space is kept even when nShowLabel hides it, so the line starts at the same
    // place either way. With w = 40 and p = 20 it starts 28 pixels to the right.
    const int occupied = label ? w / 5 + p : 0;
    frame.Enter();
    if (label && nShowLabel == 1) {
        LeftGlyph(*this, label, a.x, a.y, a.x + p);
        if (shape == 4)
            LeftGlyph(*this, 147, a.x, a.y + u * 2 / 3, a.x + GlyphWidth(147));
    }
    // When no more than two pixels would be left for the line, both the line and its hook are
    // dropped, but the label drawn above remains.
    if (a.x + occupied + 2 >= b.x)
        return;
    DrawDashLineInTextColour(a.x + occupied, a.y, b.x, b.y);
    // Device y grows downwards, so variants 0 and 1 turn the hook down and 2 to 4 turn it up.
    if (nVariant >= 0 && nVariant <= 1)
        DrawDashLineInTextColour(b.x, b.y, b.x, b.y + u / 2);
    else if (nVariant >= 2 && nVariant <= 4)
        DrawDashLineInTextColour(b.x, b.y, b.x, b.y - u / 2);
}

POINT* CDrawNimb::DrawTrill(POINT* pPoint, int nNoSign, int x1, int y1, int x2, int y2, int nAccidental, int nDashed)
{
    // The start point is the answer when the frame is not ready or no line is drawn. Otherwise it
    // is replaced by the place where the line really ended.
    POINT end{x1, y1};
    CFrame frame(*this);
    if (frame.IsReady()) {
        const int u = m_nDevStaffHeight, w = m_nDevStaffWidth;
        SetPenWidth(u / 48);
        const POINT a = frame.ToDevice(x1, y1), b = frame.ToDevice(x2, y2);
        // Half the staff width, rounded up, is kept free for the sign. Without a sign the line
        // starts at the point itself.
        const int d = nNoSign == 0 ? (w + 1) / 2 : 0;
        frame.Enter();
        if (nNoSign == 0) {
            TextCentred(217, a.x, a.y);
            // nAccidental counts from 1, with 0 for none, and is shifted to the 0 to 4 that
            // AccidentalCode expects. The small form sits two fifths of a staff height above the
            // sign.
            if (const int code = nAccidental >= 1 && nAccidental <= 5 ? AccidentalCode(nAccidental - 1, 1) : 0)
                TextCentred(code, a.x, a.y - u * 2 / 5);
        }
        bool drawn = false;
        POINT last = a;
        if (a.x + d < b.x && nDashed) {
            // The dashes start after the sign, as the wavy line does.
            DrawDashLineInTextColour(a.x + d, a.y, b.x, b.y);
            last = b;
            drawn = true;
        } else if (a.x + d < b.x) {
            const int step = GlyphStep(126);
            // Only whole waves are drawn. From a.x = 100 to b.x = 400 with d = 20 and a step of
            // 12, 280 / 12 gives 23 waves, which end at 396.
            const int n = (b.x - a.x - d) / step;
            if (n > 0) {
                char run[10];
                INT dx[10];
                std::fill(std::begin(run), std::end(run), '~');
                std::fill(std::begin(dx), std::end(dx), step);
                // With TA_UPDATECP the text calls ignore their coordinates and continue at the
                // current position. That joins the runs without computing each start, and MoveTo
                // sets the first.
                const UINT old = m_pDC->SetTextAlign(TA_BASELINE | TA_UPDATECP);
                m_pDC->MoveTo(a.x + d, a.y);
                // The odd waves go first and then runs of ten: 23 waves are one run of 3 and two
                // of 10. The fixed advances in dx keep the drawn length equal to n * step.
                if (n % 10)
                    m_pDC->ExtTextOut(0, 0, 0, nullptr, run, UINT(n % 10), dx);
                for (int k = 0; k < n / 10; ++k)
                    m_pDC->ExtTextOut(0, 0, 0, nullptr, run, 10, dx);
                m_pDC->SetTextAlign(old);
                // The wavy line is level, so its end keeps the y of the start. The dashed line
                // above runs to b and may slope.
                last = POINT{a.x + d + n * step, a.y};
                drawn = true;
            }
        }
        // The way back to logical units mirrors the way in: it is done only after the frame is
        // left.
        frame.Leave();
        if (drawn)
            end = frame.ToLogical(last);
    }
    if (pPoint)
        *pPoint = end;
    return pPoint;
}

POINT* CDrawNimb::DrawArpeggioSpan(POINT* pPoint, int x, int y1, int x2, int y2, int nArrow)
{
    POINT end{x, y1};
    CFrame frame(*this);
    if (y2 >= y1 && frame.IsReady()) {
        const int u = m_nDevStaffHeight, w = m_nDevStaffWidth;
        SetPenWidth(u / 48);
        const POINT a = frame.ToDevice(x, y1), b = frame.ToDevice(x2, y2);
        const int e = GlyphStep(126), W = GlyphWidth(103);
        // Half a step of tolerance rounds the length to the nearest segment. With a.y = 100 and e
        // = 10, an end at 134 gives segments at 110, 120 and 130, and an end at 136 adds one at
        // 140.
        const int bottom = b.y + e / 2;
        frame.Enter();
        // The first segment whatever the length, then one a step while above
        // the end.
        int last = a.y + e;
        for (int yy = last;;) {
            // The clip ends at the segment's baseline, so no ink hangs below the last segment.
            const RECT clip{a.x - W, yy - u, a.x + W, yy};
            TextGlyphs("g", a.x, yy, &clip);
            last = yy;
            yy += e;
            if (yy >= bottom)
                break;
        }
        if (nArrow) {
            // A head pointing down, with a notch in its upper edge. Its tip lies u/4 below the
            // last segment, and last moves there so that the returned end includes the arrow.
            const POINT head[4] = {
                {a.x, last - u / 30}, {a.x - w / 10, last - u / 15}, {a.x, last + u / 4}, {a.x + w / 10, last - u / 15}};
            m_pDC->Polygon(head, 4);
            last += u / 4;
        }
        frame.Leave();
        end = frame.ToLogical(POINT{a.x, last});
    }
    if (pPoint)
        *pPoint = end;
    return pPoint;
}

// ---- Brackets -----------------------------------------------------------------------

void CDrawNimb::DrawRepeatParenthesisNumbers(int x1, int y1, int x2, int y2, const int* pNumbers, int nCount,
                                             int nBracketType, int nShowNumbers)
{
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight, w = m_nDevStaffWidth;
    SetPenWidth(u / 24);
    // "1.2.3." in a buffer of fifty: a number that would not fit is left out,
    // and so are those after it.
    char text[50] = {};
    int length = 0;
    for (int i = 0; nShowNumbers == 1 && pNumbers && i < nCount; ++i) {
        char number[16];
        const int n = std::snprintf(number, sizeof number, "%d.", pNumbers[i]);
        // One byte stays free for a terminator. With numbers like "10.", sixteen take 48 bytes and
        // the seventeenth, needing 51, ends the loop.
        if (length + n >= int(sizeof text))
            break;
        std::memcpy(text + length, number, size_t(n));
        length += n;
    }
    if (length)
        frame.UseIndexFont(3);
    const POINT a = frame.ToDevice(x1, y1), b = frame.ToDevice(x2, y2);
    // The height comes from the first point alone, so the bracket's top stays level even if the
    // two points differ in y.
    const int top = a.y - u * 3 / 4;
    frame.Enter();
    Line(m_pDC, a.x, top, b.x, top);
    // Type 0 closes both ends, 1 only the left and 2 only the right. Other values leave just the
    // top line.
    if (nBracketType == 0 || nBracketType == 1)
        Line(m_pDC, a.x, a.y, a.x, top);
    if (nBracketType == 0 || nBracketType == 2)
        Line(m_pDC, b.x, top, b.x, b.y);
    if (length) {
        const UINT old = m_pDC->SetTextAlign(TA_BASELINE);
        m_pDC->TextOut(a.x + w / 4, a.y - u / 6, text, length);
        m_pDC->SetTextAlign(old);
    }
}

void CDrawNimb::DrawTuplet(int x1, int y1, int x2, int y2, int nNumber, int nType)
{
    if (nType < 1 || nType > 6)
        return;
    // The bracket code below divides by the width and expects the first point on the left, so
    // reversed ends are exchanged together with their heights.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight, w = m_nDevStaffWidth;
    SetPenWidth(u / 24);
    frame.UseIndexFont(6);
    const int c = GetDrawInfo(18, FALSE);
    const POINT a = frame.ToDevice(x1, y1), b = frame.ToDevice(x2, y2);
    // Odd types go above and even ones below. Types 1 and 2 are the number alone, 3 to 6 add the
    // bracket.
    const bool above = nType % 2 == 1;
    const int mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    char number[16];
    const int digits = std::snprintf(number, sizeof number, "%d", nNumber);
    frame.Enter();
    m_pDC->TextOut(mx, above ? my - u * 3 / 20 : my + u * 9 / 20, number, digits);
    if (nType < 3)
        return;
    // The digits are taken to be as wide as a 6, so the gap depends only on how many there are:
    // two digits of 8 pixels give half = 8.
    const int half = digits * m_pDC->GetTextExtent("6", 1).cx / 2;
    // A bracket too short for the number and its gap is left out, with the number already drawn.
    // The first test also keeps lineY from dividing by zero.
    if (b.x <= a.x || b.x - a.x < 2 * half + w / 3)
        return;
    const int lift = above ? -c : c;
    // Height of the bracket line at x, on the slope between the ends. For a = (100, 50), b = (200,
    // 70) and lift = -10, x = 140 gives 50 - 10 + 8 = 48. The product is formed in 64 bits so that
    // it cannot overflow at high resolutions.
    auto lineY = [&](int x) { return a.y + lift + int((long long)(x - a.x) * (b.y - a.y) / (b.x - a.x)); };
    const int xa = mx - half - w / 10, xb = mx + half + w / 10;
    Line(m_pDC, a.x, a.y, a.x, a.y + lift);
    // Both halves stop at the gap on the same slope, so they look like one line broken by the
    // number.
    Line(m_pDC, a.x, a.y + lift, xa, lineY(xa));
    Line(m_pDC, b.x, b.y, b.x, b.y + lift);
    Line(m_pDC, b.x, b.y + lift, xb, lineY(xb));
}

// ---- Bowing marks and slashes ---------------------------------------------------------

void CDrawNimb::DrawAufstrich(int x, int y)
{
    DrawMark(*this, x, y, m_nDevStaffHeight / 24, [](int px, int py, int w, int u) {
        // One open polyline of three points: a V, a quarter of the staff width across and half the
        // staff height tall, centred on the point.
        return Shapes{{{{px - w / 8, py - u / 4}, {px, py + u / 4}, {px + w / 8, py - u / 4}}}, {}};
    });
}

void CDrawNimb::DrawAbstrich(int x, int y)
{
    DrawMark(*this, x, y, m_nDevStaffHeight / 24, [](int px, int py, int w, int u) {
        const int l = px - w / 8, r = px + w / 8;
        // Two upright legs joined by a filled bar. The bar spans from the top of the legs down to
        // the point's own height.
        return Shapes{{{{l, py - u / 6}, {l, py + u / 4}}, {{r, py - u / 6}, {r, py + u / 4}}},
                      {{{l, py - u / 6}, {r, py - u / 6}, {r, py}, {l, py}}}};
    });
}

void CDrawNimb::DrawTavosh(int x, int y)
{
    DrawMark(*this, x, y, m_nDevStaffHeight / 24, [](int px, int py, int w, int u) {
        // Two open angles with their tips pointing outwards, and a gap of w/8 between them around
        // the point.
        return Shapes{{{{px - w / 16, py - u / 10}, {px - 2 * w / 5, py}, {px - w / 16, py + u / 10}},
                       {{px + w / 16, py - u / 10}, {px + 2 * w / 5, py}, {px + w / 16, py + u / 10}}},
                      {}};
    });
}

void CDrawNimb::DrawSlash1(int x, int y)
{
    DrawMark(*this, x, y, m_nDevStaffHeight / 48, [](int px, int py, int w, int u) {
        return Shapes{{},
                      {{{px + w / 12, py - u / 4}, {px + w / 6, py - u / 4}, {px - w / 12, py + u / 4},
                        {px - w / 6, py + u / 4}}}};
    });
}

void CDrawNimb::DrawSlash2(int x, int y)
{
    DrawMark(*this, x, y, m_nDevStaffHeight / 48, [](int px, int py, int w, int u) {
        // Two bands rising to the right, the second being the first moved down by 3/16 of the
        // staff height. With u = 48 each is 3 pixels thick and they lie 9 apart.
        return Shapes{{},
                      {{{px + w / 4, py - u * 3 / 16}, {px + w / 4, py - u * 2 / 16}, {px - w / 4, py},
                        {px - w / 4, py - u / 16}},
                       {{px + w / 4, py}, {px + w / 4, py + u / 16}, {px - w / 4, py + u * 3 / 16},
                        {px - w / 4, py + u * 2 / 16}}}};
    });
}

// ---- Cursor, wave objects and stamps ----------------------------------------------------

void CDrawNimb::DrawImageCursor(int nType, int x, int y)
{
    if (nType != 0)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight;
    SetPenWidth(u / 48);
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    Line(m_pDC, p.x - u / 2, p.y, p.x + u / 2, p.y);
    Line(m_pDC, p.x, p.y - u / 2, p.x, p.y + u / 2);
}

void CDrawNimb::DrawWaveObject(int x, int y)
{
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const POINT p = frame.ToDevice(x, y);
    SHFILEINFO sfi{};
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the extension and the given attributes, so no
    // such file has to exist. On failure nothing has been entered or drawn yet.
    if (!SHGetFileInfo("*.wav", FILE_ATTRIBUTE_ARCHIVE, &sfi, sizeof sfi,
                       SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES) ||
        !sfi.hIcon)
        return;
    frame.Enter();
    // The icon is placed by its top left corner, so 32 pixels are taken off to rest its lower edge
    // on the point, as GetDrawWaveObjectRect reports it.
    DrawIcon(m_pDC->GetSafeHdc(), p.x, p.y - 32, sfi.hIcon);
    // The icon from SHGetFileInfo belongs to the caller and would leak at each drawing without
    // this.
    DestroyIcon(sfi.hIcon);
}

RECT* CDrawNimb::GetDrawWaveObjectRect(RECT* pRect, int x, int y) const
{
    if (!pRect)
        return pRect;
    // The icon is 32 pixels whatever the mapping: in the DC's units when one
    // is held, so that the box is where the icon is drawn.
    CSize size(32, 32);
    if (m_pDC) {
        m_pDC->DPtoLP(&size);
        // A mapping whose axis runs the other way gives a negative extent, which would turn the
        // box inside out.
        size.cx = std::abs(size.cx);
        size.cy = std::abs(size.cy);
    }
    *pRect = RECT{x, y - size.cy, x + size.cx, y};
    return pRect;
}

void CDrawNimb::DrawStamp(int nCode, int x, int y)
{
    // Stamp codes fall into ranges whose offset gives the type. Codes 11 to 18 pair up as note
    // types 2 to 5, odd with the stem up and even with it down: 14 is type 3, stem down. The -1
    // asks DrawNote for its default stem length. Unlisted codes draw nothing.
    if (nCode >= 1 && nCode <= 3)
        DrawClef(nCode - 1, x, y, 0, 0);
    else if (nCode == 10)
        DrawNote(1, x, y, 0, 0, 0, -1, 0, 0, 0, 0);
    else if (nCode >= 11 && nCode <= 18)
        DrawNote((nCode - 11) / 2 + 2, x, y, 0, 0, nCode % 2 == 0, -1, 0, 0, 0, 0);
    else if (nCode >= 30 && nCode <= 34)
        DrawRest(nCode - 29, x, y);
    else if (nCode >= 50 && nCode <= 54)
        DrawAccidental(nCode - 50, x, y, 0);
    else {
        switch (nCode) {
        case 60: DrawDot(x, y, 1); break;
        case 70:
        case 71: DrawBreath(x, y, nCode - 70); break;
        case 80: DrawPizzicato(x, y); break;
        case 81: DrawHarmonics(x, y); break;
        case 82: DrawAufstrich(x, y); break;
        case 83: DrawAbstrich(x, y); break;
        case 84: DrawMartellato(x, y); break;
        case 85: DrawFermata(x, y, 0); break;
        case 86: DrawTavosh(x, y); break;
        case 87: DrawTurnMordent(0, x, y, 0, 0, 0); break;
        case 88: DrawSlash1(x, y); break;
        case 89: DrawSlash2(x, y); break;
        default: break;
        }
    }
}
