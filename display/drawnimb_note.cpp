// CDrawNimb: rests, accidentals, dots, ledger lines and the three forms of
// notes (one glyph, full note with head, stem and flags, small note).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "display/drawnimb.h"
#include "plat/encoding.h"

namespace {

// Works in device pixels, so it is called only after the points have been converted.
void Line(CDC* pDC, int x1, int y1, int x2, int y2)
{
    pDC->MoveTo(x1, y1);
    pDC->LineTo(x2, y2);
}

// Stem-length items of GetDrawInfo by note type 2-7: up to two flags, three, four.
int StemItem(int nType) { return nType <= 5 ? 0 : nType == 6 ? 1 : 2; }
// The same for small notes, types 0-4.
int SmallStemItem(int nType) { return nType <= 2 ? 3 : nType == 3 ? 4 : 5; }

// Flags by stem direction for note types 4-7 (small types 1-4).
constexpr int kFlagsDown[4] = {74, 75, 130, 131};
// Both tables are indexed by the type less its first flagged one: DrawNote subtracts 4 and
// DrawSmallNote subtracts 1.
constexpr int kFlagsUp[4] = {150, 151, 152, 153};

} // namespace

void CDrawNimb::DrawRest(int nType, int x, int y)
{
    if (nType < 0 || nType > 7)
        return;
    // Types 1 and 2 have no glyph, hence the zeros in the table, and are built from a line and a
    // block below.
    if (nType != 1 && nType != 2) {
        static const int kCodes[8] = {208, 0, 0, 206, 228, 197, 168, 244};
        DrawCentredGlyphBelow(kCodes[nType], x, y, nType == 0 ? 3 : 1, nType == 0 ? 4 : 2);
        return;
    }
    // The whole rest hangs from the line, the half rest stands on it.
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight, w = m_nDevStaffWidth;
    SetPenWidth(u / 48);
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    // The line is wider than the block, 0.6 against 0.375 of the staff width, so it shows on both
    // sides and the rest stays readable away from the staff lines.
    Line(m_pDC, p.x - w * 3 / 10, p.y, p.x + w * 3 / 10, p.y);
    // Rectangle leaves out its bottom row. The extra 1 makes up for that in the hanging block,
    // while the standing block ends just above the line's y.
    if (nType == 1)
        m_pDC->Rectangle(p.x - w * 3 / 16, p.y, p.x + w * 3 / 16, p.y + u / 8 + 1);
    else
        m_pDC->Rectangle(p.x - w * 3 / 16, p.y - u / 8, p.x + w * 3 / 16, p.y);
}

void CDrawNimb::DrawLongRest(int x1, int y1, int x2, int y2, int nCount)
{
    // The ends are put in order from left to right, each keeping its own height.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight;
    SetPenWidth(u / 24);
    const POINT a = frame.ToDevice(x1, y1), b = frame.ToDevice(x2, y2);
    frame.Enter();
    // The number is centred between the ends, 7/12 of a staff height above the first: 28 pixels
    // for u = 48. A count of zero or less draws the bar alone.
    if (nCount > 0)
        TextNumber(nCount, (a.x + b.x) / 2, a.y - u / 2 - u / 12);
    Line(m_pDC, a.x, a.y - u / 4, a.x, a.y + u / 4);
    Line(m_pDC, b.x, b.y - u / 4, b.x, b.y + u / 4);
    // Below a staff height of 10 pixels the division gives 0 and the bar would lose its height, so
    // at least one pixel each way is kept.
    const int g = std::max(1, u / 10);
    m_pDC->Rectangle(a.x, a.y - g, b.x, b.y + g);
}

void CDrawNimb::DrawAbbreviation(int x, int y, int nBars)
{
    // Only one, two and four bars have a sign. Any other count draws nothing.
    const int code = nBars == 1 ? 212 : nBars == 2 ? 251 : nBars == 4 ? 252 : 0;
    if (code)
        DrawCentredGlyphBelow(code, x, y, 1, 2);
}

int CDrawNimb::AccidentalCode(int nType, int nSmall)
{
    // Zero stands for no accidental. DrawAccidental tests for it, so callers may pass -1 for none,
    // as DrawTurnMordent does.
    if (nType < 0 || nType > 4)
        return 0;
    // The small forms go above and below ornaments and into chord symbols.
    static const int kNormal[5] = {35, 98, 110, 220, 186};
    static const int kSmall[5] = {73, 105, 233, 218, 216};
    return nSmall ? kSmall[nType] : kNormal[nType];
}

void CDrawNimb::DrawAccidental(int nType, int x, int y, int nSmall)
{
    if (const int code = AccidentalCode(nType, nSmall))
        DrawCentredGlyph(code, x, y);
}

void CDrawNimb::DrawDot(int x, int y, int nCount)
{
    if (nCount == 1)
        DrawCentredGlyph(46, x, y);
    if (nCount != 2)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    // Both dots are one glyph, which starts slightly left of the point instead of being centred on
    // it.
    TextAligned(223, p.x - m_nDevStaffWidth / 24, p.y, TA_BASELINE, true);
}

void CDrawNimb::DrawStandardNote(int nType, int x, int y, int nStemDown, int nSyllable)
{
    if (nType < 0 || nType > 7)
        return;
    static const int kDown[8] = {87, 119, 72, 81, 69, 88, 82, 239};
    static const int kUp[8] = {87, 119, 104, 113, 101, 120, 114, 198};
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    if (nType >= 4 && !nStemDown) {
        // The flag reaches right of the head: the glyph starts at the head.
        const int head = int(CurrentGlyphABC(207).abcB);
        TextAligned(kUp[nType], p.x - head / 2, p.y, TA_BASELINE, true);
    } else
        TextCentred(nStemDown ? kDown[nType] : kUp[nType], p.x, p.y);
    // The syllable is drawn while the frame is still entered, since DrawDoremi takes device
    // coordinates.
    DrawDoremi(p.x, p.y, nSyllable);
}

void CDrawNimb::DrawLegerLine(int x, int y, int nStaffTop, int nSwap, int nWidthType, int nHeadShift, int nSmall)
{
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int H = m_nStaffHeight;
    // Compared in logical units, as both values arrive. A note on or between the outer staff lines
    // needs no ledger line.
    if (nStaffTop <= y && y <= nStaffTop + H)
        return;
    const int u = m_nDevStaffHeight, w = m_nDevStaffWidth;
    const int W = GetDrawInfo(19, TRUE);
    // Shifts 1 and 2 move by a whole head, 3 and 4 by half of one, matching the shifts in
    // DrawNote. They are applied in logical units, before the conversion.
    switch (nHeadShift) {
    case 1: x += W; break;
    case 2: x -= W; break;
    case 3: x += W / 2; break;
    case 4: x -= W / 2; break;
    default: break;
    }
    // How far the lines reach left (e) and right (d) of the note: further on
    // the side of a second head beside the stem.
    int e, d, pen;
    if (nSmall) {
        pen = u / 36;
        e = d = w / 6;
        if (nWidthType != 0) {
            // One side is lengthened for a head beyond the stem: the left when nSwap is set,
            // otherwise the right after the exchange.
            e = w / 6 + 2 * GetDrawInfo(17, FALSE);
            if (!nSwap)
                std::swap(e, d);
        }
    } else {
        pen = u / 30;
        e = d = w / 4;
        if (nWidthType == 1) {
            e = w / 4 + 2 * GetDrawInfo(16, FALSE);
            if (!nSwap)
                std::swap(e, d);
        } else if (nWidthType == 2) {
            const int s = GetDrawInfo(16, FALSE);
            // Type 2 moves the line sideways without lengthening it: e + d remains twice w/4.
            e = nSwap ? w / 4 + s : w / 4 - s;
            d = nSwap ? w / 4 - s : w / 4 + s;
        }
    }
    SetPenWidth(pen);
    const POINT note = frame.ToDevice(x, y);
    const POINT top = frame.ToDevice(x, nStaffTop);
    // Up to five lines, each while the note reaches within H/16 of it.
    int lines[5], n = 0;
    if (note.y < top.y) {
        // With H = 64 and nStaffTop = 100 the lines lie at 84, 68 and so on. A note at 84 gets
        // one, a note at 76 still one, and a note at 92, in the space next to the staff, none.
        for (int k = 1; k <= 5; ++k) {
            const int ly = nStaffTop - k * H / 4;
            if (ly + H / 16 < y)
                break;
            lines[n++] = frame.ToDevice(x, ly).y;
        }
    } else if (note.y > top.y + u) {
        for (int k = 1; k <= 5; ++k) {
            // The bottom staff line is k = 0 here, at nStaffTop + H, so the first ledger line lies
            // a quarter of the staff height below it.
            const int ly = nStaffTop + (k + 4) * H / 4;
            if (y < ly - H / 16)
                break;
            lines[n++] = frame.ToDevice(x, ly).y;
        }
    }
    frame.Enter();
    for (int i = 0; i < n; ++i)
        Line(m_pDC, note.x - e, lines[i], note.x + d, lines[i]);
}

void CDrawNimb::DrawNoteLegerDot(int nType, int x, int y, int nStaffTop, int nStemDown, int nDots, int nSmall)
{
    if (nType < 0 || nType > 7)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    if (nSmall)
        frame.UseIndexFont(2);
    // The parts draw in this operation's selection, small font included.
    CAutoSelectPause pause(*this);

    DrawStandardNote(nType, x, y, nStemDown, 0);
    // A staff top of 0 means no staff is given: there are then no ledger lines and the dot keeps
    // the note's height.
    if (nStaffTop)
        DrawLegerLine(x, y, nStaffTop, 0, 0, 0, nSmall);
    if (nDots <= 0)
        return;
    const int H = m_nStaffHeight;
    const int g = GetDrawInfo(6, TRUE);
    int dotY = y;
    if (nStaffTop) {
        // A note on a line has its dot in the space above.
        const int l = (y - nStaffTop) * 4 / H;
        for (int k = l - 1; k <= l + 1; ++k)
            if (std::abs(y - (nStaffTop + k * H / 4)) < H / 8) {
                dotY = y - H / 8;
                break;
            }
    }
    // Small notes have their dot at three quarters of the usual distance.
    DrawDot(nSmall ? x + g * 3 / 4 : x + g, dotY, nDots);
}

void CDrawNimb::DrawNote(int nType, int x, int y, int nHeadShape, int nStemMark, int nStemDown, int nStemLength,
                         int nBeamMode, int nHeadSide, int nHeadShift, int nSyllable)
{
    if (nType < 0 || nType > 7)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight, T = m_nTextHeight, H = m_nStaffHeight;
    SetPenWidth(u / 48);
    const POINT p = frame.ToDevice(x, y);
    // x0 keeps the place of the note itself, while xs follows the shifted head. The stem needs
    // both.
    const int x0 = p.x;
    const bool down = nStemDown != 0;
    // Any negative length becomes -1, meaning the default for the note type, which is filled in
    // once the stem is known to be drawn.
    int length = nStemLength < 0 ? -1 : frame.LengthToDevice(nStemLength);

    const int h = GlyphWidth(207) / 2;
    int xs = x0;
    switch (nHeadShift) {
    case 1: xs += 2 * h; break;
    case 2: xs -= 2 * h; break;
    case 3: xs += h; break;
    case 4: xs -= h; break;
    default: break;
    }
    // Shapes past the box head draw the normal one.
    const int shape = nHeadShape >= 1 && nHeadShape <= 4 ? nHeadShape : 0;
    static const int kShapes[4] = {0, 79, 89, 159};
    const int head = shape == 0 ? (nType == 0 ? 87 : nType == 1 ? 119 : nType == 2 ? 250 : 207)
                     : shape == 4 ? 87
                                  : kShapes[shape];
    const int Wh = GlyphWidth(head);
    int l; // the head is drawn from x - l
    if (shape == 0)
        l = nType == 0 ? GlyphWidth(87) / 2 : nType == 1 ? GlyphWidth(119) / 2 : h;
    else if (shape == 4)
        l = GlyphWidth(87) / 2;
    else // centred on the stem
        l = down ? Wh / 2 + h : Wh / 2 - h;

    frame.Enter();
    if (shape == 4) {
        const int f = std::max(1, u / 12);
        Line(m_pDC, xs - l, p.y - u / 4, xs - l, p.y + u / 4);
        Line(m_pDC, xs + l, p.y - u / 4, xs + l, p.y + u / 4);
        // The +1 in the lower bar balances the row that Rectangle leaves out. With u = 48 and f =
        // 4 the bars cover rows -6 to -3 and 3 to 6 around p.y.
        m_pDC->Rectangle(xs - l, p.y - u / 8, xs + l, p.y - u / 8 + f);
        m_pDC->Rectangle(xs - l, p.y + u / 8 - f + 1, xs + l, p.y + u / 8 + 1);
    } else if (shape != 0)
        TextAligned(head, xs - l, p.y, TA_BASELINE, true);
    else if (nHeadSide == 1) // the head on the other side of the stem
        TextAligned(head, down ? xs - l - Wh : xs - l + Wh, p.y, TA_BASELINE, false);
    else
        TextAligned(head, xs - l, p.y, TA_BASELINE, false);
    DrawDoremi(xs, p.y, nSyllable);

    // Types 0 and 1 have no stem, and a beam mode other than 0 or 1 asks for the head alone.
    if (nType < 2 || (nBeamMode != 0 && nBeamMode != 1))
        return;
    const int item = StemItem(nType);
    if (length < 0)
        length = GetDrawInfo(item, FALSE);
    // u / H is the number of whole pixels in a logical unit, so a beamed stem gets shorter by half
    // a unit. At fewer than two pixels a unit this is 0.
    if (nBeamMode == 1 && nType >= 4)
        length -= (u / H) / 2;
    // A shifted glyph head leaves the stem where the note is.
    const int stemX = shape == 0 ? (down ? xs - l : xs - l + Wh) : (down ? x0 - h : x0 + GlyphWidth(207) - h);
    // The stem starts a little away from the head's middle, by an amount suited to the head's
    // shape.
    const int inset = shape == 1 ? T / 40 : shape == 2 || shape == 3 ? T / 120 : T / 80;
    int start = down ? p.y + inset : p.y - inset;
    // With the head across the stem the offset is reversed, so the stem begins slightly beyond the
    // middle of the head.
    if (nHeadSide == 1)
        start = down ? p.y - inset : p.y + inset;
    const int end = down ? p.y + length : p.y - length;
    Line(m_pDC, stemX, start, stemX, end);

    if (nStemMark == 1 || nStemMark == 2) {
        const int code = nStemMark == 1 ? 111 : 145;
        TextAligned(code, stemX - GlyphWidth(code) / 2, down ? end + T / 20 : end - T / 20, TA_BASELINE, false);
    }
    if (nBeamMode == 0 && nType >= 4) {
        // The flag glyph fits a stem of the default length m from the note's baseline. A longer
        // stem moves it by the difference: 52 against m = 40 shifts it 12 pixels towards the
        // stem's end.
        const int m = GetDrawInfo(item, FALSE);
        const int fx = shape == 0 ? stemX : xs - l + Wh / 2;
        if (down)
            TextAligned(kFlagsDown[nType - 4], fx, p.y + length - m, TA_BASELINE, false);
        else
            TextAligned(kFlagsUp[nType - 4], fx, p.y - length + m, TA_BASELINE, false);
    }
}

void CDrawNimb::DrawSmallNote(int nType, int nSlash, int x, int y, int nStemDown, int nStemLength, int nFlagMode,
                              int nHeadPosition, int nHeadShift)
{
    if (nType < 0 || nType > 4)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    frame.UseIndexFont(2);
    const int u = m_nDevStaffHeight, T = m_nTextHeight;
    SetPenWidth(u / 48);
    const POINT p = frame.ToDevice(x, y);
    const bool down = nStemDown != 0;
    const int length = nStemLength < 0 ? GetDrawInfo(SmallStemItem(nType), FALSE) : frame.LengthToDevice(nStemLength);
    frame.Enter();
    // The width is measured in the small font if that font is really selected. Otherwise the
    // stored small width is used.
    const int s = GetIndexFont() == 2 ? CurrentGlyphWidth(207) : m_nSmallHeadWidth;
    const int half = s / 2, c = down ? 0 : s;
    int xs = p.x;
    // Half of the small head plus half of the normal one places it edge to edge beside a full-size
    // head.
    if (nHeadShift == 1)
        xs += half + GlyphWidth(207) / 2;
    else if (nHeadShift == 2)
        xs -= half + GlyphWidth(207) / 2;

    if (nHeadPosition == 0)
        TextAligned(207, xs - half, p.y, TA_BASELINE, false);
    else if (nHeadPosition == 1) // the head on the other side of the stem
        TextAligned(207, down ? xs - half : xs - half + s, p.y, down ? TA_BASELINE | TA_RIGHT : TA_BASELINE, false);

    // Mode 0 draws stem and flags, 1 the stem only, and from 2 on the head stands alone.
    if (nFlagMode >= 2)
        return;
    const int stemX = xs - half + c, t = T / 120;
    int start = down ? p.y + t : p.y - t;
    if (nHeadPosition == 1)
        start = down ? p.y - t : p.y + t;
    const int end = down ? p.y + length : p.y - length;
    Line(m_pDC, stemX, start, stemX, end);
    if (nSlash == 1 || nSlash == 3) { // the grace note's stroke through the stem
        // The smaller of the two ends is the upper one, so adding half the length finds the middle
        // for both directions. The stroke rises to the right on an upward stem and falls on a
        // downward one.
        const int mid = std::min(start, end) + length / 2, dy = down ? u / 8 : -(u / 8);
        Line(m_pDC, stemX - u / 8, mid - dy, stemX + u / 4, mid + dy);
    }
    if (nFlagMode == 0 && nType > 0) {
        const int m = GetDrawInfo(SmallStemItem(nType), FALSE);
        if (down)
            TextAligned(kFlagsDown[nType - 1], stemX, p.y + length - m, TA_BASELINE, false);
        else
            TextAligned(kFlagsUp[nType - 1], stemX, p.y - length + m, TA_BASELINE, false);
    }
}

void CDrawNimb::DrawDoremi(int x, int y, int nSyllable)
{
    // This function selects and releases an index font of its own, so it draws nothing while one
    // is already held, as it is for small notes.
    if (nSyllable < 1 || nSyllable > 7 || m_spIndexFont)
        return;
    static const char* const kSyllables[7] = {"ド", "レ", "ミ", "ﾌｧ", "ソ", "ラ", "シ"};
    const char* text = AnsiText(kSyllables[nSyllable - 1]);
    SelectIndexFont(12);
    const int u = m_nDevStaffHeight;
    COLORREF oldColor = m_pDC->SetTextColor(0x00BF00BF);
    UINT oldAlign = m_pDC->SetTextAlign(TA_BASELINE);
    // At most two bytes are drawn. In a Japanese double-byte code page that is one full-width
    // kana, or both half-width ones of the fourth syllable.
    m_pDC->TextOut(x - u / 2, y - u / 24, text, int(std::min<size_t>(2, std::strlen(text))));
    m_pDC->SetTextAlign(oldAlign);
    m_pDC->SetTextColor(oldColor);
    ReleaseIndexFont();
}
