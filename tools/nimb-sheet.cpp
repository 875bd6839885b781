// nimb-sheet: checks the music font "Nimb" through the platform's font layer
// and draws every code on a five-line staff where the drawing engine puts it.
//
//   nimb-sheet [--font FILE] [--out SHEET.png] [--staff PIXELS] [--crop X Y W H] [--no-sheet]
//   nimb-sheet --engine [--out SHEET.png]
//   nimb-sheet --music [--out LINES.png]
//   nimb-sheet --snapshots DIR
//
// The font is taken from --font, from the platform's fonts folder, or from
// Nimb.ttf beside this program. Every code is checked at cell heights 4 to 800
// pixels: present, ink inside the advance where the engine clips, heads as
// wide as their advance, positive advances for the trill segment and the
// head; at a few sizes the glyphs are drawn to check stems, flags, the
// bracket segment, the arpeggio segment and the brace halves. The exit code
// is 0 when every check passed.
//
// With --engine it runs the drawing engine instead (nimb-sheet-engine.cpp).
// --music draws the sample lines of music through the drawing interface,
// and --snapshots DIR writes the pictures of them that the display tests
// compare with (display/tests/data) (nimb-sheet-music.cpp).
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plat/encoding.h"
#include "plat/gdi.h"
#include "plat/root.h"
#include "plat/surface.h"

namespace {

// The kind selects which rule CheckWidths applies to a code's ink. Free has no rule there and
// falls to the default branch; Blank turns the test round, so that ink is the failure.
enum Kind {
    Centred, // drawn centred and clipped to the advance box (plus one pixel)
    Left,    // drawn from its origin and clipped to its advance
    Right,   // drawn right-aligned and clipped to its advance
    Free,    // drawn from its origin, not clipped (flags, trill line, dynamics)
    Head,    // a note head: the advance is the visible width
    Brace,   // a brace half: right-aligned, the ink ends at the advance
    Blank,   // no ink
};

// One row of the font's table. The code indexes arrays of 256 entries and is sent to the text
// calls as one byte, so it must stay within 0 to 255; the text appears in failure messages and
// under the glyph on the sheet.
struct Code {
    int code;
    Kind kind;
    const char* what;
};

// The table drives the checks and the sheet alike, and its order is the order of the cells on the
// sheet. A code added here is checked by its kind at once, and DrawCode puts it above the staff
// unless it gets a case there.
const Code kCodes[] = {
    {0, Blank, "blank"},
    {32, Blank, "space"},
    {33, Centred, "clef octave mark"},
    {35, Centred, "sharp"},
    {37, Right, "segno"},
    {38, Centred, "G clef"},
    {39, Centred, "staccatissimo"},
    {40, Centred, "( of (v)"},
    {41, Centred, ") of (v)"},
    {42, Centred, "pedal release"},
    {43, Centred, "pizzicato"},
    {45, Centred, "tenuto"},
    {46, Centred, "dot"},
    {48, Centred, "0"},
    {49, Centred, "1"},
    {50, Centred, "2"},
    {51, Centred, "3"},
    {52, Centred, "4"},
    {53, Centred, "5"},
    {54, Centred, "6"},
    {55, Centred, "7"},
    {56, Centred, "8"},
    {57, Centred, "9"},
    {62, Centred, "accent"},
    {63, Centred, "F clef"},
    {64, Right, "end mark"},
    {65, Centred, "break mark"},
    {66, Centred, "C clef"},
    {67, Centred, "cut time"},
    {69, Centred, "8th down"},
    {70, Centred, "mf"},
    {72, Centred, "half down"},
    {73, Centred, "small sharp"},
    {74, Free, "flag 1 down"},
    {75, Free, "flag 2 down"},
    {76, Left, "bracket bottom"},
    {77, Centred, "mordent"},
    {79, Head, "head shape 1"},
    {80, Centred, "mp"},
    {81, Centred, "quarter down"},
    {82, Centred, "32nd down"},
    {84, Centred, "turn form 2"},
    {85, Centred, "fermata"},
    {86, Centred, "turn"},
    {87, Head, "double whole"},
    {88, Centred, "16th down"},
    {89, Head, "head shape 2"},
    {91, Left, "bracket segment"},
    {94, Centred, "marcato"},
    {98, Centred, "flat"},
    {99, Centred, "common time"},
    {101, Left, "8th up"},
    {102, Free, "f"},
    {103, Centred, "arpeggio"},
    {104, Centred, "half up"},
    {105, Centred, "small flat"},
    {109, Centred, "prall"},
    {110, Centred, "natural"},
    {111, Centred, "harmonic"},
    {112, Free, "p"},
    {113, Centred, "quarter up"},
    {114, Left, "32nd up"},
    {117, Centred, "fermata below"},
    {118, Centred, "breath"},
    {119, Head, "whole"},
    {120, Left, "16th up"},
    {126, Free, "trill line"},
    {130, Free, "flag 3 down"},
    {131, Free, "flag 4 down"},
    {138, Left, "to (Coda)"},
    {145, Centred, "stem mark 2"},
    {146, Left, "15ma"},
    {147, Left, "bassa"},
    {150, Free, "flag 1 up"},
    {151, Free, "flag 2 up"},
    {152, Free, "flag 3 up"},
    {153, Free, "flag 4 up"},
    {159, Head, "head shape 3"},
    {161, Centred, "pedal"},
    {167, Brace, "brace upper"},
    {168, Centred, "32nd rest"},
    {174, Centred, "martellato"},
    {180, Centred, "turn 1/2"},
    {181, Centred, "turn 0/2"},
    {182, Centred, "fz"},
    {186, Centred, "double flat"},
    {194, Left, "bracket top"},
    {195, Left, "8va"},
    {197, Centred, "16th rest"},
    {198, Left, "64th up"},
    {206, Centred, "quarter rest"},
    {207, Head, "black head"},
    {208, Centred, "breve rest"},
    {212, Centred, "repeat 1 bar"},
    {216, Centred, "small dbl flat"},
    {217, Centred, "trill sign"},
    {218, Centred, "small dbl sharp"},
    {219, Right, "Coda"},
    {220, Centred, "double sharp"},
    {222, Right, "coda sign"},
    {223, Left, "double dot"},
    {228, Centred, "8th rest"},
    {230, Centred, "tremolo"},
    {233, Centred, "small natural"},
    {234, Brace, "brace lower"},
    {235, Centred, "sf"},
    {239, Centred, "64th down"},
    {244, Centred, "64th rest"},
    {250, Head, "half head"},
    {251, Centred, "repeat 2 bars"},
    {252, Centred, "repeat 4 bars"},
};

// Counts every failure, also those no longer printed; main turns a count above zero into exit code
// 1.
int g_failures = 0;

// The separate declaration carries the format attribute, which lets the compiler check each call's
// arguments against its format string.
void Fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints the first 60 failures and only counts the rest, since one bad glyph can fail at hundreds
// of cell heights.
void Fail(const char* fmt, ...)
{
    if (++g_failures > 60)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::fputs("nimb-sheet: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}

// Makes the font for a cell height in pixels. A positive lfHeight asks for the whole cell, where a
// negative one would ask for the character height; width 0 leaves the natural proportions. The
// caller owns the font and must select it out of its DC before deleting it.
HFONT MakeNimb(int height, int width = 0)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfPitchAndFamily = VARIABLE_PITCH;
    std::strcpy(lf.lfFaceName, "Nimb");
    return CreateFontIndirect(&lf);
}

std::string FaceOf(HDC dc)
{
    char face[64] = {};
    GetTextFace(dc, sizeof face, face);
    return face;
}

// Creating a font succeeds even when the face is absent, because the mapper then picks a
// substitute. So the font is selected into a DC and the name of the face really in use is read
// back.
bool NimbInstalled()
{
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT f = MakeNimb(100);
    HGDIOBJ old = SelectObject(dc, f);
    bool ok = FaceOf(dc) == "Nimb";
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    return ok;
}

std::string ProgramDir()
{
    char buf[4096];
    // readlink writes no terminator, so one byte is held back for the zero set below. On failure
    // the current directory stands in.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = '\0';
    std::string p(buf);
    return p.substr(0, p.rfind('/'));
}

// ---- Checks on the widths, at every cell height ------------------------------------

void CheckWidths()
{
    // Metrics need no picture, so a plain memory DC serves for all the heights.
    HDC dc = CreateCompatibleDC(nullptr);
    for (int h = 4; h <= 800; ++h) {
        HFONT f = MakeNimb(h);
        HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        // The cell height asked for must be the one delivered, or the staff positions derived from
        // it would be off.
        if (tm.tmHeight != h)
            Fail("cell %d: tmHeight is %d", h, int(tm.tmHeight));
        ABC abc[256];
        GetCharABCWidths(dc, 0, 255, abc);
        // The advance is the sum A + B + C, where A and C may be negative: A = -1, B = 12, C = 1
        // gives 12. abcB is unsigned, hence the cast before adding.
        auto W = [&](int c) { return abc[c].abcA + int(abc[c].abcB) + abc[c].abcC; };
        // Trill lines are laid segment after segment by this advance, and the arpeggio on the
        // sheet uses it as its step, so it has to be positive even in the smallest cell.
        if (W(126) <= 0)
            Fail("cell %d: the trill segment has no advance", h);
        // Half of this advance places heads and stems in the drawing code below.
        if (W(207) <= 0)
            Fail("cell %d: the black head has no advance", h);
        for (const Code& c : kCodes) {
            const ABC& a = abc[c.code];
            int w = W(c.code), right = a.abcA + int(a.abcB);
            bool ink = a.abcB > 0;
            // Absence is reported only at the largest cell. At smaller heights a code without ink
            // is passed over by the continue below.
            if (h == 800 && c.kind != Blank && !ink)
                Fail("code %d (%s) is missing", c.code, c.what);
            if (c.kind == Blank && ink)
                Fail("cell %d: code %d should be blank", h, c.code);
            if (!ink)
                continue;
            switch (c.kind) {
            case Centred:
            case Left:
            case Right:
                // One pixel of rounding is allowed on each side: with an advance of 20, ink from
                // -1 to 21 passes, while -2 or 22 would lose pixels to the clipping.
                if (a.abcA < -1 || right > w + 1)
                    Fail("cell %d: code %d (%s) has ink %d..%d outside its advance %d", h, c.code, c.what, a.abcA,
                         right, w);
                break;
            case Head:
                // Stems are placed from the advance of a head, so its ink may differ from that
                // advance by one pixel at most, or the stem would stand off the head.
                if (a.abcA < -1 || std::abs(int(a.abcB) - w) > 1)
                    Fail("cell %d: head %d is %u wide with an advance of %d", h, c.code, a.abcB, w);
                break;
            case Brace:
                // The halves are drawn right-aligned, so the ink has to end at the advance for the
                // brace to reach the x it is given.
                if (std::abs(right - w) > 1 || a.abcA < -1)
                    Fail("cell %d: brace %d ends at %d, its advance at %d", h, c.code, right, w);
                break;
            // Free glyphs are drawn unclipped and may reach outside their advance.
            default:
                break;
            }
        }
        // The font must leave the DC before it is deleted; the order matters on each of the 797
        // passes.
        SelectObject(dc, old);
        DeleteObject(f);
    }
    DeleteDC(dc);
}

// ---- Checks on drawn glyphs ----------------------------------------------------------

struct Ink {
    // Right and bottom lie one past the last ink pixel, so right - left is the width in pixels.
    int left, top, right, bottom;
    // While this is false the edges still hold their starting values and mean nothing.
    bool any;
};

Ink InkOf(HDC dc, int w, int h)
{
    // The box starts inside out, left and top at the far edge and right and bottom at -1, so the
    // first ink pixel sets all four sides.
    Ink k{w, h, -1, -1, false};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            // Only the red channel is read. Values of 224 and above count as paper, which keeps
            // the faintest edge pixels of a smoothed glyph out of the box.
            if (GetRValue(c) < 224) {
                k.left = std::min(k.left, x);
                k.right = std::max(k.right, x + 1);
                k.top = std::min(k.top, y);
                k.bottom = std::max(k.bottom, y + 1);
                k.any = true;
            }
        }
    return k;
}

// Draws one code from (ox, base) and answers its ink.
Ink Drawn(int cell, int code, int& ox, int& base)
{
    int w = cell + 8, h = cell + cell / 4; // two spaces of room above and below the cell
    HDC dc = plat::CreateImageDC(w, h);
    HFONT f = MakeNimb(cell);
    HGDIOBJ old = SelectObject(dc, f);
    // Without this, TextOut would also paint the background of the character cell.
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    // The origin stands a quarter cell in, so that ink left of it still shows. For cell 64 the
    // picture is 72 x 80, the origin at x = 16 and the baseline at 40, with the cell reaching from
    // 8 to 72.
    ox = cell / 4;
    base = h / 2;
    char ch = char(code);
    TextOut(dc, ox, base, &ch, 1);
    Ink k = InkOf(dc, w, h);
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    return k;
}

// Compares two positions in pixels; a difference of exactly tol still passes.
void Near(const char* what, int code, int cell, double got, double want, double tol)
{
    if (std::fabs(got - want) > tol)
        Fail("cell %d: code %d %s at %.1f, expected %.1f", cell, code, what, got, want);
}

void CheckDrawn()
{
    for (int cell : {64, 160, 480}) {
        // A cell is four staff heights, hence 16 staff spaces, and S is one space in pixels. The
        // tolerance grows slowly with the size: cell 64 gives S = 4 and 2.24 pixels, cell 480
        // gives S = 30 and 3.8.
        double S = cell / 16.0, tol = 2 + 0.06 * S;
        // Both are filled in by Drawn and are valid for the glyph drawn last.
        int ox, base;
        for (const Code& c : kCodes) {
            if (c.kind == Blank)
                continue;
            Ink k = Drawn(cell, c.code, ox, base);
            if (!k.any) {
                Fail("cell %d: code %d (%s) draws nothing", cell, c.code, c.what);
                continue;
            }
            // The baseline halves the cell, so ink may reach 8 spaces either way plus a pixel.
            // Brace halves are left to their own, tighter check at the end of the loop.
            if (c.kind != Brace && (k.top < base - 8 * S - 1 || k.bottom > base + 8 * S + 1))
                Fail("cell %d: code %d (%s) leaves the cell", cell, c.code, c.what);
        }
        // Heads sit centred on the baseline.
        for (int code : {207, 250, 119, 87, 79, 89})
            if (Ink k = Drawn(cell, code, ox, base); k.any)
                Near("centre", code, cell, (k.top + k.bottom) / 2.0, base, tol);
        // Stems of the engine's default lengths; flags on the stem at the default length.
        struct Stem {
            int code;
            // Distance from the baseline to the far end of the stem, in staff spaces.
            double spaces;
            // True compares the top of the ink, false its bottom.
            bool up;
        } stems[] = {{113, 3.5, true},  {81, 3.5, false},  {104, 3.5, true},  {72, 3.5, false}, {101, 3.5, true},
                     {69, 3.5, false},  {120, 3.5, true},  {88, 3.5, false},  {114, 4, true},   {82, 4, false},
                     {198, 5, true},    {239, 5, false},   {150, 3.5, true},  {151, 3.5, true}, {152, 4, true},
                     {153, 5, true},    {74, 3.5, false},  {75, 3.5, false},  {130, 4, false},  {131, 5, false}};
        // For code 113 at cell 160, S is 10 and the baseline 100, so the stem top is expected at
        // 100 - 35 = 65, give or take 2.6 pixels.
        for (const Stem& s : stems) {
            Ink k = Drawn(cell, s.code, ox, base);
            if (s.up)
                Near("stem top", s.code, cell, k.top, base - s.spaces * S, tol);
            else
                Near("stem end", s.code, cell, k.bottom, base + s.spaces * S, tol);
            if (s.code >= 150 || (s.code >= 74 && s.code <= 75) || s.code == 130 || s.code == 131)
                Near("flag start", s.code, cell, k.left, ox, tol); // the flag's origin lies on the stem
        }
        // The bracket segment tiles at two spaces; the arpeggio segment lies above its baseline.
        Ink seg = Drawn(cell, 91, ox, base);
        // The tolerance is a single pixel here, tighter than for stems, because a short segment
        // would leave visible gaps in a bracket built from a stack of them.
        Near("segment top", 91, cell, seg.top, base - 2 * S, 1);
        Near("segment bottom", 91, cell, seg.bottom, base, 1);
        Ink arp = Drawn(cell, 103, ox, base);
        if (arp.top < base - 4 * S - 1 || arp.bottom > base + 1)
            Fail("cell %d: the arpeggio segment leaves its staff height", cell);
        // Each brace half spans half the cell around its baseline.
        for (int code : {167, 234}) {
            Ink k = Drawn(cell, code, ox, base);
            // Two halves whose baselines lie half a cell apart then meet in the middle, which is
            // how Sheet::Brace places them.
            Near("brace top", code, cell, k.top, base - cell / 4.0, tol);
            Near("brace bottom", code, cell, k.bottom, base + cell / 4.0, tol);
        }
    }
}

// ---- The sheet -----------------------------------------------------------------------

struct Sheet {
    // The sheet borrows its DC, fonts and pens from WriteSheet, which creates and deletes them.
    // Its methods take pixel coordinates, and the ones drawing music glyphs expect the music font
    // to be selected.
    HDC dc;
    int u;   // staff height in pixels
    // Cell height 4 * u, which makes a staff space of the glyphs equal to u / 4.
    HFONT music;
    HFONT label;
    HPEN thin;
    HPEN stemPen;
    // Advances by code, measured once with the music font; they don't hold for the stretched font
    // that Brace makes.
    int W[256];
    ABC abc[256];

    int Space() const { return u / 4; }

    // The pixels left over from u / 4 go one each to the first gaps, so the last line falls
    // exactly on top + u. With u = 50 the lines lie at 0, 13, 26, 38 and 50.
    void Staff(int x1, int x2, int top)
    {
        HGDIOBJ old = SelectObject(dc, thin);
        for (int k = 0; k < 5; ++k) {
            int y = top + k * (u / 4) + std::min(k, u % 4);
            MoveToEx(dc, x1, y, nullptr);
            LineTo(dc, x2, y);
        }
        SelectObject(dc, old);
    }

    // Draws a run of codes with explicit advances, by default those in W. A caller passes adv to
    // put extra room between glyphs, with one entry per code; a null clip draws the ink whole.
    void Glyphs(const std::vector<int>& codes, int x, int y, UINT align, const RECT* clip,
                const std::vector<int>* adv = nullptr)
    {
        std::string s;
        std::vector<int> dx;
        for (int c : codes) {
            s += char(c);
            dx.push_back(W[c]);
        }
        SetTextAlign(dc, align);
        ExtTextOut(dc, x, y, clip ? ETO_CLIPPED : 0, clip, s.data(), UINT(s.size()), adv ? adv->data() : dx.data());
    }

    // The engine's centred glyph: clipped to its advance box and two staff heights.
    void Centre(int code, int x, int y)
    {
        // The extra pixel on each side is the allowance CheckWidths grants. An advance of 21 gives
        // a box from x - 11 to x + 11.
        RECT clip{x - W[code] / 2 - 1, y - 2 * u, x + W[code] / 2 + 1, y + 2 * u};
        Glyphs({code}, x, y, TA_BASELINE | TA_CENTER, &clip);
    }
    // x is the glyph's origin. Flags and plain heads pass false, since clipping to the advance
    // would cut a flag whose ink runs past it.
    void LeftAt(int code, int x, int y, bool clipped = true)
    {
        RECT clip{x, y - 2 * u, x + W[code], y + 2 * u};
        Glyphs({code}, x, y, TA_BASELINE | TA_LEFT, clipped ? &clip : nullptr);
    }
    void RightAt(int code, int x, int y, bool clipped = true)
    {
        RECT clip{x - W[code], y - 2 * u, x, y + 2 * u};
        Glyphs({code}, x, y, TA_BASELINE | TA_RIGHT, clipped ? &clip : nullptr);
    }
    void Line(int x1, int y1, int x2, int y2, HPEN pen)
    {
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        SelectObject(dc, old);
    }

    // DrawNote with shape 0: head left at x - W(207)/2, stem drawn, flag glyph.
    void Note(int x, int y, bool up, int flag, int m, int headCode = 207)
    {
        // x is the centre of a black head and T the cell height. With an advance of 15 the head
        // starts at x - 7; an upward stem stands at its right edge, x + 8, and a downward one at
        // its left edge, x - 7.
        int h = W[207] / 2, T = 4 * u;
        LeftAt(headCode, x - h, y, false);
        int stemX = up ? x - h + W[headCode] : x - h;
        // The stem starts this far from the baseline, inside the head, so its end doesn't show on
        // the other side.
        int g = T / 80;
        Line(stemX, up ? y - g : y + g, stemX, up ? y - m : y + m, stemPen);
        // The flag's origin lies on the stem and its baseline on the note's; its own shape carries
        // it to the stem's end. That fits only if m is the default length for the flag, and flag 0
        // means none.
        if (flag)
            LeftAt(flag, stemX, y, false); // at y -/+ length +/- m with the default length
    }

    // DrawNote with a head shape 1-3: the head centred on the stem.
    void ShapeNote(int code, int x, int y)
    {
        int h = W[207] / 2, T = 4 * u;
        // Here x is the left edge a black head would have, not its centre as in Note. With
        // advances of 15 and 25, l is 12 - 7 = 5, so the shape covers x - 5 to x + 20 and the stem
        // at x + 8 runs through its middle.
        int l = W[code] / 2 - h;
        LeftAt(code, x - l, y);
        int stemX = x + W[207] - h;
        // Shape 79 has its stem start further from the baseline than the others: 4 pixels against
        // 1 at u = 48.
        int g = code == 79 ? T / 40 : T / 120;
        Line(stemX, y - g, stemX, y - T * 7 / 32, stemPen);
    }

    void DashLine(int x1, int y1, int x2, int y2)
    {
        double len = std::hypot(x2 - x1, y2 - y1);
        // One dash for each eighth of a staff height, and at least one however short the line. At
        // u = 48 the period is 6 pixels, so a line of 60 gets 10 dashes.
        int n = std::max(1, int(int(len) / (u * 0.125)));
        int dx = x2 - x1, dy = y2 - y1;
        // Each dash fills the first half of its period. Multiplying by i before dividing keeps
        // rounding errors from adding up along the line.
        for (int i = 0; i < n; ++i)
            Line(x1 + i * dx / n, y1 + i * dy / n, x1 + i * dx / n + (dx / 2) / n, y1 + i * dy / n + (dy / 2) / n, stemPen);
    }

    // x is the right edge and y the top. The glyph is stretched by making a font whose cell is as
    // high as the brace.
    void Brace(int x, int y, int height)
    {
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        // The width is pinned to the average width of the font selected now, the music font, so a
        // tall brace doesn't grow wide as well.
        HFONT brace = MakeNimb(height, tm.tmAveCharWidth);
        HGDIOBJ old = SelectObject(dc, brace);
        ABC a{};
        GetCharABCWidths(dc, 167, 167, &a);
        // Each half reaches a quarter of the height either side of its baseline. For height 48 the
        // baselines are y + 13 and y + 36, and the halves overlap by a pixel at the middle, so no
        // gap shows.
        int b1 = y + height / 4 + 1, b2 = y + height * 3 / 4;
        RECT c1{x - int(a.abcB), b1 - height / 2, x, b1 + height / 2};
        char ch = char(167);
        SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
        ExtTextOut(dc, x, b1, ETO_CLIPPED, &c1, &ch, 1, nullptr);
        // The lower half is measured anew, as its ink may have another width than the upper one.
        GetCharABCWidths(dc, 234, 234, &a);
        RECT c2{x - int(a.abcB), b2 - height / 2, x, b2 + height / 2};
        ch = char(234);
        ExtTextOut(dc, x, b2, ETO_CLIPPED, &c2, &ch, 1, nullptr);
        SelectObject(dc, old);
        DeleteObject(brace);
    }

    void Bracket(int x, int y, int height)
    {
        // All pieces share the left edge x0: taking off each one's own abcA lines up their ink,
        // not their origins.
        int x0 = x - W[194];
        LeftAt(194, x0 - abc[194].abcA, y, false);
        LeftAt(76, x0 - abc[76].abcA, y + height, false);
        int step = u / 2;
        // Segments are two spaces high and are stacked from the bottom up. For height 3 * u at u =
        // 48 their baselines are 144, 120, 96, 72 and 48 below y, and the stretch above y + 24 is
        // left to the top piece.
        for (int i = 0; i < height / step - 1; ++i)
            LeftAt(91, x0 - abc[91].abcA, y + height - i * step, false);
        // When the height is no multiple of the step, the stack ends a little low; this segment at
        // a fixed place closes the remainder, overlapping where there is none.
        LeftAt(91, x0 - abc[91].abcA, y + u, false);
    }

    // Shows one code in its musical setting, with x the middle of its sheet cell and top the upper
    // staff line. Codes that mean little alone are drawn with their companions.
    void DrawCode(int code, int x, int top)
    {
        int mid = top + u / 2, sp = u / 4;
        int T = 4 * u;
        switch (code) {
        case 38:
            // The baseline is the G line plus one space, so it falls on the bottom line.
            Centre(38, x, top + 3 * u / 4 + u / 4);
            break;
        case 33:
            // The octave mark is shown under a G clef, 30 pixels below the bottom line at u = 48.
            Centre(38, x, top + 3 * u / 4 + u / 4);
            Centre(33, x, top + 3 * u / 4 + u * 7 / 8);
            break;
        case 63:
            Centre(63, x, top + u / 4 + 3 * u / 4);
            break;
        case 66:
            Centre(66, x, mid + u / 2);
            break;
        case 48: case 49: case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 57:
            // Each digit appears twice, as numerator and denominator, centred on the second and
            // fourth lines.
            Centre(code, x, mid - u / 4);
            Centre(code, x, mid + u / 4);
            break;
        case 99:
        case 67:
        case 212:
        case 251:
        case 252:
            Centre(code, x, mid + u / 2);
            break;
        case 208: // hangs from the fourth line
            Centre(code, x, top + u / 4 + 3 * u / 4);
            break;
        case 206: case 228: case 197: case 168: case 244:
            Centre(code, x, mid + u / 2);
            break;
        case 207:
        case 250:
        case 119:
        case 87:
            LeftAt(code, x - W[code] / 2, mid, false);
            break;
        case 79:
        case 89:
        case 159:
            ShapeNote(code, x, mid);
            break;
        case 101: case 120: case 114: case 198:
            // These glyphs include their head, so moving left by half the black head's ink centres
            // the head on x, not the whole glyph with its flag.
            LeftAt(code, x - int(abc[207].abcB) / 2, top + 3 * u / 4);
            break;
        case 113: case 104: case 69: case 88: case 82: case 239: case 81: case 72:
            // Upward stems start from the second line from the bottom and downward ones from the
            // second from the top, which keeps the notes close to the staff.
            Centre(code, x, (code == 113 || code == 104) ? top + 3 * u / 4 : top + u / 4);
            break;
        case 150: case 151: case 152: case 153: {
            // The default stem lengths of 3.5, 4 and 5 spaces that CheckDrawn also expects: 42, 48
            // and 60 pixels at u = 48. One more flag needs a longer stem from the third on.
            int m = code == 152 ? T / 4 : code == 153 ? T * 5 / 16 : T * 7 / 32;
            Note(x, top + 3 * u / 4 + sp / 2 * 0, true, code, m);
            break;
        }
        case 74: case 75: case 130: case 131: {
            int m = code == 130 ? T / 4 : code == 131 ? T * 5 / 16 : T * 7 / 32;
            Note(x, top + u / 4, false, code, m);
            break;
        }
        case 46:
            // One and a half spaces down is the middle of a space, where no staff line hides the
            // dot.
            Centre(46, x, top + 3 * sp / 2);
            break;
        case 223:
            LeftAt(223, x - u / 24, top + 3 * sp / 2);
            break;
        case 35: case 98: case 110: case 220: case 186: case 73: case 105: case 233: case 218: case 216:
            Centre(code, x, top + 3 * sp / 2);
            break;
        case 37:
            RightAt(37, x + W[37] / 2, top - sp);
            break;
        case 222:
            RightAt(222, x + W[222] / 2, top - sp);
            break;
        case 219: {
            // The first advance is widened by u / 8 to part the sign from the word that follows
            // it.
            std::vector<int> adv{W[222] + u / 8, W[219]};
            Glyphs({222, 219}, x + (W[222] + W[219]) / 2, top - sp, TA_BASELINE | TA_RIGHT, nullptr, &adv);
            break;
        }
        case 138: {
            int x1 = x - (W[138] + W[222]) / 2;
            LeftAt(138, x1, top - sp);
            LeftAt(222, x1 + W[138], top - sp);
            break;
        }
        case 195:
        case 146:
        case 147: {
            // Code 147 is no label of its own, so it is set below the label 195.
            int lab = code == 147 ? 195 : code;
            int x1 = x - u / 2, y1 = top - sp;
            LeftAt(lab, x1, y1);
            if (code == 147)
                LeftAt(147, x1, y1 + u * 2 / 3);
            // The dashes begin after the label and a gap of a fifth of the staff height.
            int occ = W[lab] + u / 5;
            DashLine(x1 + occ, y1, x + u, y1);
            // The closing hook turns up for 147 and down for the other two.
            DashLine(x + u, y1, x + u, y1 + (code == 147 ? -u / 2 : u / 2));
            break;
        }
        case 194:
        case 76:
        case 91:
            Bracket(x, top, u);
            break;
        case 167:
        case 234:
            Brace(x, top, u);
            break;
        case 126: {
            Centre(217, x - u / 2, top - sp);
            // With TA_UPDATECP the coordinates given to ExtTextOut are ignored and each call moves
            // the current position by the advance, so the four segments join up. The next glyph
            // sets its own alignment again.
            SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
            MoveToEx(dc, x - u / 2 + (u + 1) / 2, top - sp, nullptr);
            char ch = char(126);
            for (int i = 0; i < 4; ++i)
                ExtTextOut(dc, 0, 0, 0, nullptr, &ch, 1, nullptr);
            break;
        }
        case 103: {
            // Pieces are stacked downwards by the trill segment's advance, ending within half a
            // step of the bottom line. With e = 10 and u = 48 the baselines are 10, 20, 30, 40 and
            // 50 below top.
            int e = W[126];
            int y2 = top + u + e / 2;
            for (int y = top + e; y < y2; y += e) {
                RECT clip{x - W[103], y - u, x + W[103], y};
                Glyphs({103}, x, y, TA_BASELINE | TA_CENTER, &clip);
            }
            break;
        }
        case 230:
            Centre(113, x, mid + sp);
            // Two strokes cross the quarter's stem, a sixth of a staff height apart.
            Centre(230, x + W[207] / 2 - 2, mid - u / 2 - u / 12);
            Centre(230, x + W[207] / 2 - 2, mid - u / 2 + u / 12);
            break;
        case 40:
        case 41:
        case 118:
            if (code == 118)
                Centre(118, x, top - sp);
            else
                Glyphs({40, 118, 41}, x, top - sp, TA_BASELINE | TA_CENTER, nullptr);
            break;
        case 112:
        case 102:
            Glyphs({code, code}, x, top + u + u / 2, TA_BASELINE | TA_CENTER, nullptr);
            break;
        case 80: case 70: case 235: case 182: case 161: case 42:
            Centre(code, x, top + u + u / 2);
            break;
        case 64:
            RightAt(64, x, top + 3 * u / 4);
            break;
        case 65:
            Centre(65, x, top + 3 * u / 4);
            break;
        case 145:
        case 111: {
            Centre(113, x, mid + sp);
            int stemX = x + W[207] / 2 - 1;
            // Goes from the head to the stem's end, then T / 20 back towards the head. At u = 48
            // the stem ends 30 pixels above the middle line and the mark sits 21 above it.
            Centre(code, stemX, mid + sp - T * 7 / 32 + T / 20);
            break;
        }
        case 0:
        case 32:
            break;
        default:
            Centre(code, x, top - sp); // marks above the staff
        }
    }

    // A line of music that mixes the codes as the engine would.
    void Phrase(int x, int top, int width)
    {
        Staff(x, x + width, top);
        int sp = u / 4, T = 4 * u, m = T * 7 / 32;
        // cx runs along the staff and is moved on by fractions of u after each item, so inserting
        // one shifts everything after it.
        int cx = x + u / 3;
        Centre(38, cx, top + u);
        cx += u * 2 / 3;
        // Offsets in half spaces from the top line: 0 is the line itself, 3 the second space below
        // it.
        static const int sharps[] = {0, 3};
        for (int i = 0; i < 2; ++i)
            Centre(35, cx + i * (u / 4), top + sharps[i] * u / 8);
        cx += u * 3 / 4;
        Centre(52, cx, top + u / 4);
        Centre(52, cx, top + 3 * u / 4);
        cx += u * 2 / 3;
        auto step = [&](int s) { return top + u - s * u / 8; }; // s = 0 is the bottom line
        Centre(113, cx, step(2)); // quarter G
        cx += u / 2;
        // The accidental stands one head's advance to the left of the note's place, and the note
        // moves u / 8 right to clear it.
        Centre(35, cx - W[207], step(3)); // accidental before a note
        Centre(113, cx + u / 8, step(3));
        cx += u * 2 / 3;
        Note(cx, step(4), true, 0, m);         // beamed-looking pair drawn as separate flags
        Note(cx + u / 2, step(5), true, 150, m);
        cx += u;
        LeftAt(101, cx - int(abc[207].abcB) / 2, step(4)); // eighth up
        cx += u / 2;
        LeftAt(120, cx - int(abc[207].abcB) / 2, step(6)); // 16th up
        Centre(46, cx + W[207] + u / 12, step(6) - sp / 2 * 0 + 0); // a dot in the space
        cx += u * 2 / 3;
        Centre(69, cx, step(10)); // eighth down, high
        cx += u / 2;
        Centre(88, cx, step(9)); // 16th down
        cx += u / 2;
        Line(cx, top, cx, top + u, stemPen); // bar line
        cx += u / 3;
        Centre(206, cx, top + u / 2 + u / 2); // quarter rest
        cx += u / 2;
        Centre(228, cx, top + u); // eighth rest
        cx += u / 2;
        Centre(104, cx, step(3)); // half
        Centre(85, cx, top - sp); // fermata above
        cx += u * 2 / 3;
        Centre(72, cx, step(7)); // half down
        Centre(62, cx, top + u + sp); // accent below
        cx += u / 2;
        // Also used for the thin line of the final bar, so it lives until the end of the method.
        HPEN bar = CreatePen(PS_SOLID, std::max(1, u / 36), 0);
        Line(cx, top, cx, top + u, bar);
        cx += u / 3;
        LeftAt(119, cx - W[119] / 2, step(1)); // whole
        cx += u * 2 / 3;
        Centre(98, cx - W[207], step(6));
        LeftAt(207, cx - W[207] / 2 + u / 8, step(6), false);
        // This stem is drawn by hand, so its x repeats the head's left edge from the line above
        // plus the head's advance; both have to change together.
        Line(cx - W[207] / 2 + u / 8 + W[207], step(6) - T / 80, cx - W[207] / 2 + u / 8 + W[207], step(6) - m, stemPen);
        cx += u * 2 / 3;
        LeftAt(114, cx - int(abc[207].abcB) / 2, step(4));
        cx += u / 2;
        LeftAt(198, cx - int(abc[207].abcB) / 2, step(3));
        cx += u * 2 / 3;
        // Final bar: thin and thick.
        RECT thick{cx - u / 7, top, cx, top + u + u / 72};
        HBRUSH black = CreateSolidBrush(0);
        FillRect(dc, &thick, black);
        Line(cx - u / 4, top, cx - u / 4, top + u, bar);
        DeleteObject(black);
        DeleteObject(bar);
    }

    void GrandStaff(int x, int top, int width)
    {
        // The staves lie one staff height apart, so brace, bracket and the line joining them span
        // 2 * u + gap, three staff heights in all.
        int gap = u;
        Staff(x, x + width, top);
        Staff(x, x + width, top + u + gap);
        Line(x, top, x, top + 2 * u + gap, stemPen);
        Brace(x - u / 8, top, 2 * u + gap);
        Bracket(x - u / 2, top, 2 * u + gap);
        Centre(38, x + u / 3, top + u);
        Centre(63, x + u / 3, top + u + gap + u / 4 + 3 * u / 4);
        Centre(99, x + u, top + u / 2 + u / 2);
        Centre(99, x + u, top + u + gap + u / 2 + u / 2);
        int cx = x + u * 3 / 2;
        // Both hands rise by half a space per note. cx keeps its value after the loop and places
        // the pedal release just past the last note.
        for (int i = 0; i < 4; ++i, cx += u / 2) {
            Centre(113, cx, top + u - (2 + i) * u / 8);
            Centre(81, cx, top + u + gap + (3 - i) * u / 8);
        }
        Centre(161, x + u * 2, top + 2 * u + gap + u / 2 + u / 4);
        Centre(42, cx, top + 2 * u + gap + u / 2 + u / 4);
        Glyphs({112, 112}, x + u * 3, top + u + gap / 2 + u / 8, TA_BASELINE | TA_CENTER, nullptr);
    }
};

struct Crop {
    // A width or height of 0 means no crop, and the whole sheet is saved.
    int x = 0, y = 0, w = 0, h = 0;
};

// Lays out one cell per code in twelve columns, then the phrase and the grand staff below, and
// answers 0 or 1 as an exit code.
int WriteSheet(const char* path, int u, const Crop& crop)
{
    const int cols = 12, cellW = 3 * u, cellH = 6 * u;
    // Rounds up, so a last row that is only partly filled is still counted: 25 codes give 36 / 12
    // = 3 rows.
    int rows = int((std::size(kCodes) + cols - 1) / cols);
    // The 9 * u below the cells hold the phrase, starting 2 * u down, and the grand staff,
    // starting at 5 * u, whose pedal marks have their baseline at 8.75 * u.
    int width = cols * cellW + u, height = rows * cellH + 9 * u;
    HDC dc = plat::CreateImageDC(width, height);
    Sheet s{};
    s.dc = dc;
    s.u = u;
    s.music = MakeNimb(4 * u);
    LOGFONT lf{};
    lf.lfHeight = -std::max(10, u / 3);
    std::strcpy(lf.lfFaceName, "Arial");
    s.label = CreateFontIndirect(&lf);
    // Below u = 48 the width comes out as 0, which GDI draws as one pixel.
    s.thin = CreatePen(PS_SOLID, u / 48, 0);
    s.stemPen = CreatePen(PS_SOLID, u / 48, 0);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, s.music);
    // Has to run with the music font selected, and before any drawing, since every placement reads
    // these widths.
    GetCharABCWidths(dc, 0, 255, s.abc);
    for (int c = 0; c < 256; ++c)
        s.W[c] = s.abc[c].abcA + int(s.abc[c].abcB) + s.abc[c].abcC;
    for (size_t i = 0; i < std::size(kCodes); ++i) {
        // Code number 13 in the table, counted from 0, lands in column 1 of row 1.
        int cx = int(i % cols) * cellW + u / 2, cy = int(i / cols) * cellH;
        int top = cy + 2 * u + u / 2;
        s.Staff(cx + u / 8, cx + cellW - u / 8, top);
        // The previous pass left the label font selected, and DrawCode would draw its glyphs from
        // that.
        SelectObject(dc, s.music);
        s.DrawCode(kCodes[i].code, cx + cellW / 2, top);
        SelectObject(dc, s.label);
        SetTextAlign(dc, TA_TOP | TA_CENTER);
        char text[64];
        std::snprintf(text, sizeof text, "%d %s", kCodes[i].code, kCodes[i].what);
        TextOut(dc, cx + cellW / 2, cy + cellH - u * 2 / 3, text, int(std::strlen(text)));
    }
    SelectObject(dc, s.music);
    int py = rows * cellH + u * 2;
    s.Phrase(u, py, width - 2 * u);
    s.GrandStaff(u * 2, py + u * 3, width / 2);
    SelectObject(dc, old);
    BOOL ok;
    // The crop must start inside the sheet; a part reaching past the right or bottom edge is cut
    // down to what is there.
    if (crop.w > 0 && crop.h > 0 && crop.x < width && crop.y < height) {
        // A part of the sheet, to look at closely.
        HDC part = plat::CreateImageDC(std::min(crop.w, width - crop.x), std::min(crop.h, height - crop.y));
        BitBlt(part, 0, 0, crop.w, crop.h, dc, crop.x, crop.y, SRCCOPY);
        ok = plat::SaveDCToPng(part, path);
        DeleteDC(part);
    } else
        ok = plat::SaveDCToPng(dc, path);
    // The music font was selected out just above, and Staff and Line put back the old pen after
    // each use, so none of these is still held by the DC.
    DeleteObject(s.music);
    DeleteObject(s.label);
    DeleteObject(s.thin);
    DeleteObject(s.stemPen);
    DeleteDC(dc);
    return ok ? 0 : 1;
}

} // namespace

// Defined in nimb-sheet-engine.cpp and nimb-sheet-music.cpp. No header ties them together, so a
// changed signature has to be changed here too.
int RunEngineSheet(const char* pszOut);
int RunMusicSheet(const char* pszOut);
int WriteSnapshots(const char* pszDir);

int main(int argc, char** argv)
{
    std::string font, out = "nimb-sheet.png";
    // Staff height in pixels. --staff raises anything below 8, including text that is no number,
    // to 8, so that u / 8, the half space, never becomes 0.
    int u = 48;
    bool sheet = true, checks = true, engine = false, music = false;
    std::string snapshots;
    Crop crop;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option whose value is missing fails its own test, falls through the chain and ends at
        // the usage message.
        if (a == "--font" && i + 1 < argc)
            font = argv[++i];
        else if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--staff" && i + 1 < argc)
            u = std::max(8, std::atoi(argv[++i]));
        else if (a == "--crop" && i + 4 < argc) {
            crop.x = std::atoi(argv[++i]);
            crop.y = std::atoi(argv[++i]);
            crop.w = std::atoi(argv[++i]);
            crop.h = std::atoi(argv[++i]);
        } else if (a == "--no-checks")
            checks = false;
        else if (a == "--no-sheet")
            sheet = false;
        else if (a == "--engine")
            engine = true;
        else if (a == "--music")
            music = true;
        else if (a == "--snapshots" && i + 1 < argc)
            snapshots = argv[++i];
        else {
            std::fprintf(stderr, "usage: nimb-sheet [--font FILE] [--out SHEET.png] [--staff PIXELS] [--crop X Y W H] [--no-sheet]\n"
                                 "       nimb-sheet --engine [--out SHEET.png]\n"
                                 "       nimb-sheet --music [--out LINES.png]\n"
                                 "       nimb-sheet --snapshots DIR\n");
            return 2;
        }
    }
    // The three other modes return before the font lookup and the checks. If several are given,
    // the engine comes first, then the music, then the snapshots.
    if (engine)
        return RunEngineSheet(out.c_str());
    if (music)
        return RunMusicSheet(out.c_str());
    if (!snapshots.empty())
        return WriteSnapshots(snapshots.c_str());
    // An installed face wins over the file beside the program; only --font forces a certain file.
    if (font.empty() && !NimbInstalled())
        font = ProgramDir() + "/Nimb.ttf";
    if (!font.empty() && AddFontResource(plat::Utf8ToCp932(font).c_str()) <= 0) {
        std::fprintf(stderr, "nimb-sheet: cannot load %s\n", font.c_str());
        return 1;
    }
    // Asked again after loading, because a file can load well and still hold a face of another
    // name.
    if (!NimbInstalled()) {
        std::fprintf(stderr, "nimb-sheet: the face \"Nimb\" is not served (from %s)\n", font.empty() ? "the fonts folder" : font.c_str());
        return 1;
    }
    std::printf("nimb-sheet: Nimb from %s\n", font.empty() ? "the platform's fonts folder" : font.c_str());
    if (checks) {
        CheckWidths();
        CheckDrawn();
    }
    int rc = 0;
    if (sheet) {
        rc = WriteSheet(out.c_str(), u, crop);
        std::printf("nimb-sheet: sheet %s %s\n", out.c_str(), rc ? "NOT written" : "written");
    }
    std::printf("nimb-sheet: %zu codes checked at cell heights 4 to 800: %d failure(s)\n", std::size(kCodes), g_failures);
    // Failed checks and an unwritten sheet both give 1; the sheet is still drawn after failed
    // checks, to help see what is wrong.
    return g_failures || rc ? 1 : 0;
}
