// Text output and measurement: TextOut, ExtTextOut, DrawText, extents,
// metrics and widths. Glyphs stand on whole device pixels, one advance after
// the other.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi_internal.h"
#include "plat/encoding.h"

namespace plat::gdi {

namespace {

// Converts a device length to logical units by dividing by the scale's size, so a mirrored
// (negative) scale does not flip the sign of a length. A zero scale skips the division and returns
// the rounded device value. Halves round away from zero: 15 pixels at scale 2 give 7.5, hence 8.
LONG ToLogicalLen(double dev, double scale)
{
    double s = std::fabs(scale);
    return LONG(std::lround(s > 0 ? dev / s : dev));
}

int CharExtraDevice(const Dc& dc) { return dc.st.charExtra ? int(std::lround(dc.st.charExtra * GetXform(dc.st).sx)) : 0; }

// Advance of each glyph: the caller's widths (one per byte, logical) or the font's plus the character extra.
std::vector<int> Advances(const Dc& dc, const std::vector<Glyph>& glyphs, const INT* dx)
{
    // The result runs parallel to the glyphs, one entry each, and DrawGlyphs relies on that when
    // it indexes both with the same i.
    std::vector<int> adv(glyphs.size());
    int extra = CharExtraDevice(dc);
    double sx = std::fabs(GetXform(dc.st).sx);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (dx) {
            long sum = 0;
            // A double-byte character owns two entries of dx, so both are added. Rounding happens
            // once on the sum: widths 3 and 3 at scale 1.5 give 9, where rounding each first would
            // give 10.
            for (int k = 0; k < glyphs[i].byteCount; ++k)
                sum += dx[glyphs[i].byteIndex + k];
            adv[i] = int(std::lround(sum * sx));
        } else
            adv[i] = glyphs[i].advance + (glyphs[i].draw ? extra : 0);
    }
    return adv;
}

int Sum(const std::vector<int>& v)
{
    int s = 0;
    for (int a : v)
        s += a;
    return s;
}

void SetColour(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

void FillBackground(Dc& dc, const RECT& r)
{
    // NormaliseRect works on this copy, so the caller's rectangle keeps its values. When it
    // returns false nothing is painted.
    RECT n = r;
    if (!NormaliseRect(n))
        return;
    Render(dc, dc.st.bkColor, R2_COPYPEN, n, false, [&](cairo_t* cr) {
        cairo_rectangle(cr, n.left, n.top, n.right - n.left, n.bottom - n.top);
        cairo_fill(cr);
    });
}

} // namespace

// Draws laid-out glyphs with the baseline origin at device point (x, y). ExtTextOut and DrawText
// both end here, having already settled alignment, background and advances. The advances need one
// entry per glyph; clip may be null, which leaves only the DC's own clip in force.
void DrawGlyphs(Dc& dc, const RealFont& rf, const std::vector<Glyph>& glyphs, const std::vector<int>& advances,
                int x, int y, const RECT* clip, const char* text, int count)
{
    // This branch comes before the target check because a recording stores the call instead of
    // drawing it. The record keeps the raw bytes and the device advances, so positions can be
    // reproduced without measuring again.
    if (dc.kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(dc, DcOp::Text);
        rec.pts = {POINT{x, y}};
        rec.text.assign(text, size_t(std::max(count, 0)));
        rec.advances = advances;
        rec.face = rf.faceName;
        rec.fontHeight = rf.tm.tmHeight;
        if (clip) {
            rec.clipped = true;
            rec.clip = *clip;
        }
        Record(dc, std::move(rec));
        return;
    }
    if (!dc.Target() || glyphs.empty())
        return;
    // The caller's rectangle can only narrow the DC's clip, never widen it. An empty intersection
    // leaves before the cairo state is touched.
    Region region = dc.EffectiveClip();
    if (clip)
        region.Intersect(Region::FromRect(*clip));
    if (region.Empty())
        return;
    cairo_t* cr = dc.Cairo();
    cairo_save(cr);
    ApplyClip(cr, region);
    SetColour(cr, dc.st.textColor);
    cairo_matrix_t fm;
    // Horizontal and vertical sizes are scaled separately, so a font can be stretched in one
    // direction.
    cairo_matrix_init_scale(&fm, rf.ppemX, rf.ppemY);
    std::vector<cairo_glyph_t> run;
    int pen = x;
    const Face* current = nullptr;
    // Cairo shows glyphs with one face at a time, so neighbours sharing a face are gathered in run
    // and shown together. The lambda reads current when it is called, which is why the loop must
    // flush before it assigns the new face.
    auto flush = [&] {
        if (!run.empty()) {
            cairo_set_font_face(cr, CairoFace(current, rf.synthBold, rf.synthItalic));
            cairo_set_font_matrix(cr, &fm);
            cairo_show_glyphs(cr, run.data(), int(run.size()));
            run.clear();
        }
    };
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        if (g.draw) {
            if (g.face != current) {
                flush();
                current = g.face;
            }
            run.push_back(cairo_glyph_t{g.index, double(pen), double(y)});
        }
        // The pen moves for glyphs that are not drawn as well, so their advance still leaves a gap
        // and counts towards the underline's width.
        pen += advances[i];
    }
    // The loop flushes only on a change of face, so the last run is still waiting here.
    flush();
    int width = pen - x;
    // Device y grows downwards: underlinePos is added to go below the baseline and strikePos
    // subtracted to go above it. Both rectangles join one path, which the single fill below
    // paints; with neither style set the path is empty and the fill does nothing.
    if (rf.underline)
        cairo_rectangle(cr, x, y + rf.underlinePos, width, rf.underlineSize);
    if (rf.strikeOut)
        cairo_rectangle(cr, x, y - rf.strikePos, width, rf.strikeSize);
    // Turned off for the bars so that their edges stay hard. The restore brings back the earlier
    // setting together with the clip, colour and font.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace plat::gdi

using namespace plat::gdi;

// Measures the string first, because right, centred and bottom alignment need its width and the
// font's metrics before the origin is known. Background is painted next and glyphs last, so the
// text stays on top. Everything between the conversion of the start point and the update of the
// current position is in device pixels.
BOOL ExtTextOut(HDC hdc, int X, int Y, UINT fuOptions, const RECT* lprc, LPCSTR lpString, UINT cbCount,
                const INT* lpDx)
{
    Dc* dc = GetDcPtr(hdc);
    // A null string is accepted with a zero count, which permits a call that only fills the
    // rectangle.
    if (!dc || (!lpString && cbCount))
        return FALSE;
    auto rf = CurrentFont(*dc);
    if (!rf)
        return FALSE;
    // Capped so that a huge unsigned count cannot turn negative as an int.
    int count = int(std::min<UINT>(cbCount, 0x7FFFFFFF));
    std::vector<Glyph> glyphs = LayoutText(*rf, lpString, count);
    std::vector<int> adv = Advances(*dc, glyphs, lpDx);
    int width = Sum(adv);
    UINT align = dc->st.textAlign;
    POINT start = (align & TA_UPDATECP) ? dc->st.cp : POINT{X, Y};
    POINT p = ToDevice(*dc, start.x, start.y);
    int left = p.x;
    // TA_CENTER contains the TA_RIGHT bit, so it must be compared as a whole and tested first;
    // otherwise centred text would be taken for right-aligned. TA_BASELINE and TA_BOTTOM overlap
    // in the same way below.
    if ((align & TA_CENTER) == TA_CENTER)
        left = p.x - width / 2;
    else if (align & TA_RIGHT)
        left = p.x - width;
    int base = p.y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        base = p.y;
    else if (align & TA_BOTTOM)
        base = p.y - rf->tm.tmDescent;
    else
        base = p.y + rf->tm.tmAscent;

    RECT clip{};
    // The rectangle counts only when a flag asks for it; passing one without ETO_OPAQUE or
    // ETO_CLIPPED has no effect.
    bool haveRect = lprc && (fuOptions & (ETO_OPAQUE | ETO_CLIPPED));
    if (haveRect)
        clip = RectToDevice(*dc, *lprc);
    if (dc->kind != DcKind::Recording) {
        // An opaque rectangle takes the place of the text cell's own background, so only one of
        // the two fills runs.
        if (haveRect && (fuOptions & ETO_OPAQUE))
            FillBackground(*dc, clip);
        else if (dc->st.bkMode == OPAQUE && width > 0)
            FillBackground(*dc, RECT{left, base - rf->tm.tmAscent, left + width, base + rf->tm.tmDescent});
    }
    DrawGlyphs(*dc, *rf, glyphs, adv, left, base, haveRect && (fuOptions & ETO_CLIPPED) ? &clip : nullptr,
               lpString, count);
    // Only x of the current position moves, and it is converted back to logical units.
    // Left-aligned text from 100 with width 30 leaves it at 130, right-aligned text at 70, and
    // centred text leaves it alone.
    if (align & TA_UPDATECP) {
        if ((align & TA_CENTER) == TA_CENTER)
            ;
        else if (align & TA_RIGHT)
            dc->st.cp.x = ToLogical(*dc, left, p.y).x;
        else
            dc->st.cp.x = ToLogical(*dc, left + width, p.y).x;
    }
    return TRUE;
}

BOOL TextOut(HDC hdc, int nXStart, int nYStart, LPCSTR lpString, int cbString)
{
    // Must be refused here, since the cast to UINT would turn a negative count into a very large
    // one.
    if (cbString < 0)
        return FALSE;
    return ExtTextOut(hdc, nXStart, nYStart, 0, nullptr, lpString, UINT(cbString), nullptr);
}

// Uses the same layout and advances as ExtTextOut without dx, so the measured width agrees with
// what is drawn. The sum is taken in device pixels and converted once. Height comes from the font
// alone: an empty string gives width 0 and the full height.
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR lpString, int c, LPSIZE lpSize)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !lpSize || c < 0 || (!lpString && c))
        return FALSE;
    auto rf = CurrentFont(*dc);
    if (!rf)
        return FALSE;
    std::vector<Glyph> glyphs = LayoutText(*rf, lpString, c);
    Xform t = GetXform(dc->st);
    lpSize->cx = ToLogicalLen(Sum(Advances(*dc, glyphs, nullptr)), t.sx);
    lpSize->cy = ToLogicalLen(rf->tm.tmHeight, t.sy);
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC lptm)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !lptm)
        return FALSE;
    auto rf = CurrentFont(*dc);
    if (!rf)
        return FALSE;
    Xform t = GetXform(dc->st);
    *lptm = rf->tm;
    // The font's metrics are in device pixels. Vertical fields are divided by the y scale and
    // horizontal ones by the x scale, as the two may differ.
    auto v = [&](LONG& f) { f = ToLogicalLen(f, t.sy); };
    auto h = [&](LONG& f) { f = ToLogicalLen(f, t.sx); };
    v(lptm->tmHeight);
    v(lptm->tmAscent);
    v(lptm->tmDescent);
    v(lptm->tmInternalLeading);
    v(lptm->tmExternalLeading);
    h(lptm->tmAveCharWidth);
    h(lptm->tmMaxCharWidth);
    return TRUE;
}

// Fills one entry per code, both ends included, so the buffer must hold uLastChar - uFirstChar + 1
// entries.
BOOL GetCharABCWidths(HDC hdc, UINT uFirstChar, UINT uLastChar, LPABC lpabc)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !lpabc || uFirstChar > uLastChar)
        return FALSE;
    auto rf = CurrentFont(*dc);
    if (!rf)
        return FALSE;
    double sx = GetXform(dc->st).sx;
    for (UINT c = uFirstChar; c <= uLastChar; ++c) {
        ABC a = CharABC(*rf, c);
        a.abcA = int(ToLogicalLen(a.abcA, sx));
        a.abcB = UINT(ToLogicalLen(a.abcB, sx));
        a.abcC = int(ToLogicalLen(a.abcC, sx));
        lpabc[c - uFirstChar] = a;
        // With the largest UINT as the last code, c <= uLastChar can never turn false and ++c
        // would wrap to 0, so the loop has to leave here.
        if (c == 0xFFFFFFFF)
            break;
    }
    return TRUE;
}

BOOL GetCharWidth32(HDC hdc, UINT iFirstChar, UINT iLastChar, LPINT lpBuffer)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !lpBuffer || iFirstChar > iLastChar)
        return FALSE;
    auto rf = CurrentFont(*dc);
    if (!rf)
        return FALSE;
    double sx = GetXform(dc->st).sx;
    for (UINT c = iFirstChar; c <= iLastChar; ++c) {
        ABC a = CharABC(*rf, c);
        // The three parts are added in device units and rounded once. The sum can therefore differ
        // by a unit from adding the rounded values of GetCharABCWidths.
        lpBuffer[c - iFirstChar] = int(ToLogicalLen(a.abcA + int(a.abcB) + a.abcC, sx));
        if (c == 0xFFFFFFFF)
            break;
    }
    return TRUE;
}

int GetTextFace(HDC hdc, int nCount, LPSTR lpFaceName)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return 0;
    auto rf = CurrentFont(*dc);
    if (!rf)
        return 0;
    const std::string& name = rf->faceName;
    // A null buffer asks for the size needed, terminator included.
    if (!lpFaceName)
        return int(name.size()) + 1;
    if (nCount <= 0)
        return 0;
    // One byte is kept for the terminator: a six-letter name with nCount 5 copies four letters and
    // returns 5.
    size_t n = std::min(name.size(), size_t(nCount - 1));
    std::memcpy(lpFaceName, name.data(), n);
    lpFaceName[n] = '\0';
    return int(n) + 1;
}

// ---- DrawText ----------------------------------------------------------------

namespace {

// One output line of DrawText. Glyphs, adv and width are derived from text by Measure and are in
// device pixels; changing the text means measuring again.
struct Line {
    std::string text;
    std::vector<Glyph> glyphs;
    std::vector<int> adv;
    int width = 0;
};

// Advances with tabs expanded to stops of eight average widths.
void Measure(const Dc& dc, const RealFont& rf, Line& line, bool expandTabs)
{
    line.glyphs = LayoutText(rf, line.text.data(), int(line.text.size()));
    line.adv = Advances(dc, line.glyphs, nullptr);
    int tab = std::max<LONG>(1, rf.tm.tmAveCharWidth * 8);
    int x = 0;
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
        // A tab replaces its own advance with the distance to the next stop. With stops every 40
        // pixels, a tab at x = 50 advances (50 / 40 + 1) * 40 - 50 = 30; one exactly on a stop at
        // 40 moves a full 40.
        if (expandTabs && line.glyphs[i].code == '\t')
            line.adv[i] = (x / tab + 1) * tab - x;
        x += line.adv[i];
    }
    line.width = x;
}

bool IsSpace(const Glyph& g) { return g.code == ' ' || g.code == '\t'; }

// Breaks a measured line to the width: after blanks, and between double-byte
// characters; a word wider than the line stays whole.
std::vector<Line> Wrap(const Dc& dc, const RealFont& rf, const Line& in, int width, bool expandTabs)
{
    std::vector<Line> out;
    size_t start = 0;
    const auto& g = in.glyphs;
    while (start < g.size()) {
        int x = 0;
        // lastBreak is the index of the glyph that would open the next line, not of the one that
        // ends this line.
        size_t i = start, lastBreak = std::string::npos;
        for (; i < g.size(); ++i) {
            // The break point is noted before the overflow test, so a double-byte glyph that does
            // not fit can itself begin the next line.
            if (IsSpace(g[i]))
                lastBreak = i + 1;
            else if (g[i].byteCount == 2 && i > start)
                lastBreak = i;
            // Blanks may hang over the edge without forcing a break, and i > start guarantees at
            // least one glyph per line, so the outer loop always advances. With advances of 10 and
            // width 25, "ab cd" stops at c, breaks after the blank and yields "ab" and "cd".
            if (x + in.adv[i] > width && !IsSpace(g[i]) && i > start)
                break;
            x += in.adv[i];
        }
        size_t end = i;
        // If the loop reached the end, the remainder fits and earlier break points are ignored.
        if (i < g.size() && lastBreak != std::string::npos && lastBreak > start)
            end = lastBreak;
        size_t visibleEnd = end;
        while (visibleEnd > start && IsSpace(g[visibleEnd - 1]))
            --visibleEnd;
        Line l;
        int b0 = g[start].byteIndex;
        int b1 = visibleEnd > start ? g[visibleEnd - 1].byteIndex + g[visibleEnd - 1].byteCount : b0;
        l.text = in.text.substr(size_t(b0), size_t(b1 - b0));
        // Measured afresh because byte indexes and tab stops count from the start of the new line.
        Measure(dc, rf, l, expandTabs);
        out.push_back(std::move(l));
        start = end;
        while (start < g.size() && g[start].code == ' ')
            ++start;
    }
    // Empty input still yields one line, so a blank line keeps its height.
    if (out.empty())
        out.push_back(Line{});
    return out;
}

} // namespace

int DrawText(HDC hDC, LPCSTR lpString, int nCount, LPRECT lpRect, UINT uFormat)
{
    Dc* dc = GetDcPtr(hDC);
    if (!dc || !lpRect || !lpString)
        return 0;
    auto rf = CurrentFont(*dc);
    if (!rf)
        return 0;
    int n = nCount < 0 ? int(std::strlen(lpString)) : nCount;
    std::string text(lpString, size_t(n));
    // A single '&' is dropped and a doubled one becomes one: "a&&b&c" turns into "a&bc".
    // Double-byte pairs are copied whole, so a trail byte is never examined as a prefix.
    if (!(uFormat & DT_NOPREFIX)) {
        std::string t;
        for (size_t i = 0; i < text.size(); ++i) {
            if (plat::IsDBCSLeadByte(BYTE(text[i])) && i + 1 < text.size()) {
                t += text[i];
                t += text[++i];
            } else if (text[i] == '&') {
                if (i + 1 < text.size() && text[i + 1] == '&')
                    t += text[++i];
            } else
                t += text[i];
        }
        text = t;
    }
    bool tabs = (uFormat & DT_EXPANDTABS) != 0;
    RECT r = RectToDevice(*dc, *lpRect);
    std::vector<Line> lines;
    if (uFormat & DT_SINGLELINE) {
        Line l;
        l.text = text;
        Measure(*dc, *rf, l, tabs);
        lines.push_back(std::move(l));
    } else {
        size_t i = 0;
        // The end is tested after a line is stored, so empty text gives one line and text ending
        // in a newline gives a last empty one. A CR LF pair counts as one break, as does either
        // character alone.
        while (true) {
            size_t j = i;
            while (j < text.size() && text[j] != '\r' && text[j] != '\n') {
                if (plat::IsDBCSLeadByte(BYTE(text[j])) && j + 1 < text.size())
                    ++j;
                ++j;
            }
            Line l;
            l.text = text.substr(i, j - i);
            Measure(*dc, *rf, l, tabs);
            if (uFormat & DT_WORDBREAK) {
                for (Line& w : Wrap(*dc, *rf, l, r.right - r.left, tabs))
                    lines.push_back(std::move(w));
            } else
                lines.push_back(std::move(l));
            if (j >= text.size())
                break;
            if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n')
                ++j;
            i = j + 1;
        }
    }
    int lineHeight = rf->tm.tmHeight + ((uFormat & DT_EXTERNALLEADING) ? rf->tm.tmExternalLeading : 0);
    int total = lineHeight * int(lines.size());
    int top = r.top;
    // Vertical placement applies to single-line text only. In a rectangle 100 high with a line
    // height of 16, DT_BOTTOM gives an offset of 84 and DT_VCENTER 42.
    if (uFormat & DT_SINGLELINE) {
        if (uFormat & DT_BOTTOM)
            top = r.bottom - lineHeight;
        else if (uFormat & DT_VCENTER)
            top = r.top + (r.bottom - r.top - lineHeight) / 2;
    }
    Xform t = GetXform(dc->st);
    // Measures only: it returns before anything is drawn. Two converted points are subtracted so
    // that the mapping's origin cancels out; left and top stay as given.
    if (uFormat & DT_CALCRECT) {
        int w = 0;
        for (const Line& l : lines)
            w = std::max(w, l.width);
        POINT br = ToLogical(*dc, r.left + w, r.top + total);
        POINT tl = ToLogical(*dc, r.left, r.top);
        lpRect->right = lpRect->left + (br.x - tl.x);
        lpRect->bottom = lpRect->top + (br.y - tl.y);
        return int(ToLogicalLen(total, t.sy));
    }
    RECT clip = r;
    bool clipped = !(uFormat & DT_NOCLIP);
    int y = top;
    for (const Line& l : lines) {
        int x = r.left;
        if (uFormat & DT_CENTER)
            x = r.left + (r.right - r.left - l.width) / 2;
        else if (uFormat & DT_RIGHT)
            x = r.right - l.width;
        if (dc->kind != DcKind::Recording && dc->st.bkMode == OPAQUE && l.width > 0)
            FillBackground(*dc, RECT{x, y, x + l.width, y + lineHeight});
        // An empty line draws nothing, but y still moves on below.
        if (!l.glyphs.empty())
            DrawGlyphs(*dc, *rf, l.glyphs, l.adv, x, y + rf->tm.tmAscent, clipped ? &clip : nullptr, l.text.data(),
                       int(l.text.size()));
        y += lineHeight;
    }
    // Distance from the rectangle's top to the end of the text, so bottom alignment includes the
    // gap above it: 84 + 16 = 100 in the example above.
    return int(ToLogicalLen(top - r.top + total, t.sy));
}
