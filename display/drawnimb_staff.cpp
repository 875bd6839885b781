// CDrawNimb: staff lines, bar lines, system brackets and braces, clefs, key
// and time signatures.
#include <algorithm>
#include <vector>

#include "display/drawnimb.h"

namespace {

// Staff spans of a bar line, device pixels.
struct Span {
    int top;
    int bottom;
};

// A group joins at most this many staves under one bar line.
constexpr int kMaxGroupStaves = 16;

void Line(CDC* pDC, int x1, int y1, int x2, int y2)
{
    pDC->MoveTo(x1, y1);
    pDC->LineTo(x2, y2);
}

// The lines, filled bars and repeat dots of one bar type over staves that
// share it, in device pixels.
void DrawBarGroup(CDrawNimb& e, int nType, int x, const Span* pStaves, int nCount, bool bDots)
{
    if (nCount <= 0)
        return;
    CDC* pDC = e.GetDC();
    const int u = e.GetDeviceStaffHeight(), w = e.GetDeviceStaffWidth();
    const int top = pStaves[0].top, bottom = pStaves[nCount - 1].bottom;
    const int fillBottom = bottom + u / 72;
    auto line = [&](int lx) { Line(pDC, lx, top, lx, bottom); };
    auto fill = [&](int l, int r) { pDC->Rectangle(l, top, r, fillBottom); };
    int dotsRight = 0, dotsLeft = 0;
    bool right = false, left = false;
    switch (nType) {
    case 1: line(x); break;
    case 2:
        line(x);
        line(x - w / 6);
        break;
    case 3:
        line(x);
        line(x - w / 4);
        fill(x - w / 7, x);
        break;
    case 4:
        line(x + w / 7);
        line(x + w / 4);
        fill(x, x + w / 7);
        right = true, dotsRight = x + 2 * w / 5;
        break;
    case 5:
        line(x);
        line(x - w / 4);
        fill(x - w / 7, x);
        left = true, dotsLeft = x - 2 * w / 5;
        break;
    case 6:
        line(x + w / 6);
        line(x);
        fill(x - w / 12, x);
        fill(x + w / 12, x + w / 6);
        right = true, dotsRight = x + w / 4;
        left = true, dotsLeft = x - w / 6;
        break;
    default: return;
    }
    if (!bDots)
        return;
    // In the second and third spaces of every staff.
    for (int i = 0; i < nCount; ++i) {
        const int t = pStaves[i].top, h = pStaves[i].bottom - pStaves[i].top;
        auto dots = [&](int dx) {
            e.TextCentred(46, dx, t + h * 3 / 8);
            e.TextCentred(46, dx, t + h * 5 / 8);
        };
        if (right)
            dots(dotsRight);
        if (left)
            dots(dotsLeft);
    }
}

// Coordinates travel in word arrays; they are page positions within ±0x7FFF.
int Word(const CWordArray& a, int i) { return short(a.GetAt(i)); }

} // namespace

void CDrawNimb::DrawStaff(int x1, int x2, int y, int nMode)
{
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    SetPenWidth(m_nDevStaffHeight / 48);
    // The remainder of a height that 4 does not divide goes to the lower
    // lines, one unit each, so that the bottom line lies at y + H.
    const int H = m_nStaffHeight, e = H / 4, r = H % 4;
    POINT from[5], to[5];
    for (int k = 0; k < 5; ++k) {
        const int ly = y + k * e + std::min(k, r);
        from[k] = frame.ToDevice(x1, ly);
        to[k] = frame.ToDevice(x2, ly);
    }
    frame.Enter();
    for (int k = 0; k < 5; ++k)
        if (nMode != 1 || k == 2)
            Line(m_pDC, from[k].x, from[k].y, to[k].x, to[k].y);
}

void CDrawNimb::DrawMeasureBar(int nType, int x, const CWordArray* pTops, const CWordArray* pHeights,
                               const CWordArray* pConnections, const CWordArray* pKinds)
{
    if (!pTops || !pHeights)
        return;
    const int n = pTops->GetSize();
    if (n < 1 || pHeights->GetSize() != n || (pConnections && pConnections->GetSize() != n) ||
        (pKinds && pKinds->GetSize() != n))
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    SetPenWidth(m_nDevStaffHeight / 36);
    const int H = m_nStaffHeight;
    std::vector<Span> staves(static_cast<size_t>(n));
    int xd = 0;
    for (int i = 0; i < n; ++i) {
        int top = Word(*pTops, i), height = Word(*pHeights, i);
        if (pKinds && pKinds->GetAt(i) == 1) { // a one-line staff
            top += H / 4;
            height -= 2 * (H / 4);
        }
        POINT p = frame.ToDevice(x, top);
        xd = p.x;
        staves[size_t(i)] = Span{p.y, p.y + frame.LengthToDevice(height)};
    }
    frame.Enter();
    for (int i = 0; i < n;) {
        int last = n - 1;
        if (pConnections) {
            last = i;
            while (last < n - 1 && pConnections->GetAt(last) == 5)
                ++last;
        }
        DrawBarGroup(*this, nType, xd, &staves[size_t(i)], std::min(last - i + 1, kMaxGroupStaves), true);
        i = last + 1;
    }
}

void CDrawNimb::DrawInterMeasureBar(int nType, int x, int y, int nHeight, int nConnection)
{
    if (nConnection != 5)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    SetPenWidth(m_nDevStaffHeight / 36);
    POINT p = frame.ToDevice(x, y);
    Span span{p.y, p.y + frame.LengthToDevice(nHeight)};
    frame.Enter();
    DrawBarGroup(*this, nType == 5 ? 3 : nType, p.x, &span, 1, false);
}

void CDrawNimb::DrawSystemParenthesis(int nType, int x, int y, int nHeight)
{
    if (nType < 0 || nType > 3)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight;
    const POINT p = frame.ToDevice(x, y);
    const int height = frame.LengthToDevice(nHeight);
    switch (nType) {
    case 0:
        SetPenWidth(u / 24);
        frame.Enter();
        Line(m_pDC, p.x, p.y + u / 48, p.x, p.y + height);
        break;
    case 1: {
        if (height <= 2)
            return;
        // The brace is a font as tall as the brace, at the music font's width.
        LOGFONT lf = disp::MusicLogFont(height);
        lf.lfWidth = m_nAveWidth;
        disp::FontRef brace = disp::RebuildNimbFont(disp::NF_BRACE_FONT, lf);
        if (!brace)
            return;
        frame.Enter();
        CFont* pPrev = m_pDC->SelectObject(brace.get());
        UINT oldAlign = m_pDC->SetTextAlign(TA_BASELINE | TA_RIGHT);
        for (auto [code, base] : {std::pair{167, p.y + height / 4 + 1}, std::pair{234, p.y + height * 3 / 4}}) {
            ABC abc{};
            m_pDC->GetCharABCWidths(UINT(code), UINT(code), &abc);
            RECT clip{p.x - int(abc.abcB), base - height / 2, p.x, base + height / 2};
            char ch = char(code);
            m_pDC->ExtTextOut(p.x, base, ETO_CLIPPED, &clip, &ch, 1, nullptr);
        }
        m_pDC->SetTextAlign(oldAlign);
        if (pPrev)
            m_pDC->SelectObject(pPrev);
        break;
    }
    case 2: {
        frame.Enter();
        UINT oldAlign = m_pDC->SetTextAlign(TA_BASELINE);
        const int x0 = p.x - GlyphWidth(194);
        auto glyph = [&](int code, int gy) {
            char ch = char(code);
            m_pDC->TextOut(x0 - m_abc[code].abcA, gy, &ch, 1);
        };
        glyph(194, p.y);
        glyph(76, p.y + height);
        if (u > 1) { // the segments tile at half a staff height
            const int step = u / 2;
            for (int i = 0; i < height / step - 1; ++i)
                glyph(91, p.y + height - i * step);
        }
        glyph(91, p.y + u);
        m_pDC->SetTextAlign(oldAlign);
        break;
    }
    case 3:
        SetPenWidth(u / 24);
        frame.Enter();
        m_pDC->MoveTo(p.x, p.y);
        m_pDC->LineTo(p.x - u / 4, p.y);
        m_pDC->LineTo(p.x - u / 4, p.y + height);
        m_pDC->LineTo(p.x, p.y + height);
        break;
    }
}

void CDrawNimb::DrawClef(int nType, int x, int y, int nOctave, int nSmall)
{
    if (nType < 0 || nType > 2)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    if (nSmall)
        frame.UseIndexFont(1);
    const int u = m_nDevStaffHeight;
    const int b = nSmall ? u * 3 / 4 : u;
    // Glyph and baseline offset, then the octave mark's offsets below and above.
    const struct {
        int code, offset, below, above;
    } clefs[3] = {
        {38, b / 4, b * 7 / 8, b * 11 / 8},
        {63, b * 3 / 4, u, u / 2},
        {66, b / 2, u * 3 / 4, u * 3 / 4},
    };
    const auto& c = clefs[nType];
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    TextCentred(c.code, p.x, p.y + c.offset);
    if (nOctave == 1)
        TextCentred(33, p.x, p.y - c.above);
    else if (nOctave == 2)
        TextCentred(33, p.x, p.y + c.below);
}

void CDrawNimb::DrawKeySignature(int nType, int x, int y, int nLimit, int nCount)
{
    if (nType < 0 || nType > 3 || nCount < 1 || nCount > 7)
        return;
    // Steps of the signs below the first, in half staff spaces: the order of
    // sharps (rising fifths) and of flats (falling fifths).
    static const int kSteps[2][7] = {{0, 3, -1, 2, 5, 1, 4}, {0, -3, 1, -2, 2, -1, 3}};
    static const int kSigns[4] = {35, 98, 110, 110};
    const int* steps = kSteps[nType == 1 || nType == 3 ? 1 : 0];
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight, w = m_nDevStaffWidth;
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    for (int i = 0; i < nCount; ++i) {
        const int d = steps[i];
        // An octave up or down keeps the signs on the staff for every clef.
        const int k = d > nLimit ? -7 : d < nLimit - 9 ? 7 : 0;
        TextCentred(kSigns[nType], p.x + i * (w / 4), p.y + (d + k) * u / 8);
    }
}

void CDrawNimb::DrawTimeSignature(int nType, int x, int y, int nNumerator, int nDenominator)
{
    if (nType == 0 || nType == 1) {
        DrawCentredGlyphBelow(nType == 0 ? 99 : 67, x, y, 1, 2);
        return;
    }
    if (nType != 2)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight;
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    TextNumber(nNumerator, p.x, p.y - u / 4);
    TextNumber(nDenominator, p.x, p.y + u / 4);
}
