// CDrawNimb: the beams of beamed groups, and slurs and ties.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "display/drawnimb.h"
#include "display/settings.h"
#include "plat/profile.h"

// ---- CBeamData ------------------------------------------------------------------

void CBeamData::Add(int x, int y, int nStemAtX, int nStemDown, int nStemLength, BYTE byBeams, int nHeadShift)
{
    m_adwPoints.Add(DWORD(MAKELONG(WORD(x), WORD(y))));
    m_awStemAtX.Add(WORD(nStemAtX));
    m_awStemDown.Add(WORD(nStemDown));
    m_awStemLength.Add(WORD(nStemLength));
    m_abyBeams.Add(byBeams);
    m_awHeadShift.Add(WORD(nHeadShift));
}

void CBeamData::RemoveAll()
{
    m_adwPoints.RemoveAll();
    m_awStemAtX.RemoveAll();
    m_awStemDown.RemoveAll();
    m_awStemLength.RemoveAll();
    m_abyBeams.RemoveAll();
    m_awHeadShift.RemoveAll();
}

void CBeamData::RemoveAt(int nIndex)
{
    auto drop = [nIndex](auto& a) {
        if (nIndex >= 0 && nIndex < a.GetSize())
            a.RemoveAt(nIndex);
    };
    drop(m_adwPoints);
    drop(m_awStemAtX);
    drop(m_awStemDown);
    drop(m_awStemLength);
    drop(m_abyBeams);
    drop(m_awHeadShift);
}

// ---- Beams ----------------------------------------------------------------------

namespace {

using Mask = unsigned; // beam levels 0-15, one bit each

int Low(BYTE b) { return b & 0x0F; }
int High(BYTE b) { return b >> 4; }

// c levels from the base level L: upwards in number for stems up, downwards
// for stems down, as far as the sixteen levels reach.
Mask Levels(int L, int c, bool bStemUp)
{
    Mask m = 0;
    for (int i = 0; i < c; ++i) {
        if (L + i > 15 || L - i < 0)
            break;
        m |= 1u << (bStemUp ? L + i : L - i);
    }
    return m;
}

// What differs between the beams of normal and small notes, device pixels.
struct BeamMetrics {
    int headShift[5];   // x offset of each head-shift code
    int half;           // half the head width
    int head;           // the head width: a stem-up stem is at x - half + head
    int thickness;
    int spacing;
    int hook;           // hook length
    bool halveHooks;    // a hook is at most half the distance to its neighbour
    bool useStemAtX;
    int defaultStem[3]; // lengths for up to 2, 3 and 4 beams at the ends
};

// Group order and beam bytes: false when the group cannot be drawn. Notes of
// equal x are dropped from the group.
bool CheckGroup(CBeamData& g)
{
    const int n = g.m_abyBeams.GetSize();
    if (n < 2 || g.m_adwPoints.GetSize() == 0)
        return false;
    // Arrays of other lengths than the beam bytes are no group at all.
    for (int size : {g.m_adwPoints.GetSize(), g.m_awStemAtX.GetSize(), g.m_awStemDown.GetSize(),
                     g.m_awStemLength.GetSize(), g.m_awHeadShift.GetSize()})
        if (size != n)
            return false;
    for (int j = 1; j < g.GetCount();) {
        if (g.GetX(j) < g.GetX(j - 1))
            return false;
        if (g.GetX(j) == g.GetX(j - 1))
            g.RemoveAt(j);
        else
            ++j;
    }
    const int m = g.GetCount();
    if (m < 2)
        return false;
    if (High(g.m_abyBeams[0]) != 0 || Low(g.m_abyBeams[m - 1]) != 0)
        return false;
    for (int i = 1; i + 1 < m; ++i)
        if (Low(g.m_abyBeams[i]) == 0 || High(g.m_abyBeams[i]) == 0)
            return false;
    return true;
}

} // namespace

// The beams of a checked group: the frame is entered once the points are
// converted.
static void DrawBeamLevels(CDrawNimb& e, CDrawNimb::CFrame& frame, const CBeamData& g, const BeamMetrics& bm)
{
    const int n = g.GetCount();
    const size_t count = static_cast<size_t>(n);
    std::vector<int> x(count), y(count), stem(count), length(count);
    std::vector<bool> down(count);
    for (int i = 0; i < n; ++i) {
        const POINT p = frame.ToDevice(g.GetX(i), g.GetY(i));
        const int shift = g.m_awHeadShift[i];
        x[size_t(i)] = p.x + (shift >= 1 && shift <= 4 ? bm.headShift[shift] : 0);
        y[size_t(i)] = p.y;
        down[size_t(i)] = g.m_awStemDown[i] != 0;
        stem[size_t(i)] = bm.useStemAtX && g.m_awStemAtX[i] ? x[size_t(i)]
                          : down[size_t(i)]                ? x[size_t(i)] - bm.half
                                                           : x[size_t(i)] - bm.half + bm.head;
        length[size_t(i)] = frame.LengthToDevice(short(g.m_awStemLength[i]));
    }
    // A default length at the ends by the number of beams there; more than
    // four keep the length given.
    auto end = [&](int i, int nBeams) {
        const int given = short(g.m_awStemLength[i]);
        if (given < 0 && nBeams <= 4)
            length[size_t(i)] = bm.defaultStem[std::max(0, nBeams - 2)];
    };
    end(0, Low(g.m_abyBeams[0]));
    end(n - 1, High(g.m_abyBeams[n - 1]));
    frame.Enter();

    // The levels leaving and arriving on each segment.
    std::vector<Mask> leave(count - 1), arrive(count - 1);
    int L = 8;
    bool up = !down[0];
    for (int i = 0; i + 1 < n; ++i) {
        const int c = Low(g.m_abyBeams[i]);
        leave[size_t(i)] = Levels(L, c, up);
        if (down[size_t(i + 1)] == up) { // the stems change direction
            const int shared = std::min(c, High(g.m_abyBeams[i + 1]));
            L += up ? shared - 1 : -(shared - 1);
            up = !down[size_t(i + 1)];
        }
        arrive[size_t(i)] = Levels(L, High(g.m_abyBeams[i + 1]), up);
    }

    const int t = bm.thickness, s = bm.spacing;
    const int xs = stem[0], xe = stem[size_t(n - 1)];
    const int ys = down[0] ? y[0] + length[0] : y[0] - length[0];
    int ye = (down[size_t(n - 1)] ? y[size_t(n - 1)] + length[size_t(n - 1)] : y[size_t(n - 1)] - length[size_t(n - 1)]) +
             (8 - L) * s;
    if (!down[0] && down[size_t(n - 1)])
        ye -= t;
    else if (down[0] && !down[size_t(n - 1)])
        ye += t;
    if (xs == xe)
        return;
    auto lineY = [&](int px) { return int(ys + (long long)(px - xs) * (ye - ys) / (xe - xs)); };
    auto hookLength = [&](int i, int neighbour) {
        const int gap = std::abs(stem[size_t(neighbour)] - stem[size_t(i)]);
        return bm.halveHooks && gap < 2 * bm.hook ? gap / 2 : bm.hook;
    };

    CDC* pDC = e.GetDC();
    for (int j = 0; j < 16; ++j) {
        const Mask bit = 1u << j;
        // Beams of level j hang on the stem side of note 0's direction.
        auto edge = [&](int px) { return down[0] ? lineY(px) - (8 - j) * s : lineY(px) + (j - 8) * s; };
        const int across = down[0] ? -t : t;
        int a = 0;
        while (a + 1 < n) {
            int start;
            bool leftHook = false;
            if (leave[size_t(a)] & bit)
                start = a;
            else if (arrive[size_t(a)] & bit) {
                start = a + 1;
                leftHook = true;
            } else {
                ++a;
                continue;
            }
            int last = start;
            bool rightHook = false;
            while (last + 1 < n && (leave[size_t(last)] & bit)) {
                if (!(arrive[size_t(last)] & bit)) {
                    rightHook = true;
                    break;
                }
                ++last;
            }
            const int x1 = stem[size_t(start)] - (leftHook ? hookLength(start, start - 1) : 0);
            const int x2 = stem[size_t(last)] + (rightHook ? hookLength(last, last + 1) : 0);
            const int e1 = edge(x1), e2 = edge(x2);
            const POINT corners[4] = {{x1, e1}, {x1, e1 + across}, {x2, e2 + across}, {x2, e2}};
            pDC->Polygon(corners, 4);
            a = rightHook ? last + 1 : last;
        }
    }
}

void CDrawNimb::DrawBeam(CBeamData* pBeam)
{
    if (!pBeam || !CheckGroup(*pBeam))
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int W = GlyphWidth(207);
    BeamMetrics bm{{0, W, -W, W / 2, -(W / 2)},
                   W / 2,
                   W,
                   GetDrawInfo(13, FALSE),
                   GetDrawInfo(12, FALSE),
                   m_nDevStaffWidth / 4,
                   true,
                   true,
                   {GetDrawInfo(0, FALSE), GetDrawInfo(1, FALSE), GetDrawInfo(2, FALSE)}};
    SetPenWidth(m_nDevStaffHeight / 48);
    DrawBeamLevels(*this, frame, *pBeam, bm);
}

void CDrawNimb::DrawSmallBeam(CBeamData* pBeam)
{
    if (!pBeam || !CheckGroup(*pBeam))
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int shift = GetDrawInfo(22, FALSE), half = GetDrawInfo(17, FALSE);
    // Negative lengths take the small notes' own defaults, as the notes do.
    BeamMetrics bm{{0, shift, -shift, 0, 0},
                   half,
                   m_nSmallHeadWidth,
                   GetDrawInfo(15, FALSE),
                   GetDrawInfo(14, FALSE),
                   m_nDevStaffWidth / 4,
                   false,
                   false,
                   {GetDrawInfo(3, FALSE), GetDrawInfo(4, FALSE), GetDrawInfo(5, FALSE)}};
    SetPenWidth(m_nDevStaffHeight / 48);
    DrawBeamLevels(*this, frame, *pBeam, bm);
}

// ---- Slurs and ties -----------------------------------------------------------------

namespace {

// The printer's pen for slurs and ties, in device pixels; a missing value is
// written as 0 so that it can be set.
int TieSlurThickness()
{
    char value[32] = {};
    GetPrivateProfileString("Nimb", "TieSlurThickness", "", value, sizeof value, disp::kControlProfile);
    if (!value[0]) {
        WritePrivateProfileString("Nimb", "TieSlurThickness", "0", disp::kControlProfile);
        return 0;
    }
    return std::max(0, int(GetPrivateProfileInt("Nimb", "TieSlurThickness", 0, disp::kControlProfile)));
}

POINT Rounded(double x, double y) { return POINT{LONG(std::lround(x)), LONG(std::lround(y))}; }

} // namespace

void CDrawNimb::DrawSlurTie(int x1, int y1, int x2, int y2, int nHeight, int nThicken)
{
    if (x1 == x2 && y1 == y2)
        return;
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const double chord = std::sqrt(double(x2 - x1) * (x2 - x1) + double(y2 - y1) * (y2 - y1));
    const int r = int(std::sqrt(chord) * 2 * nHeight / 100);
    const POINT p = frame.ToDevice(x1, y1), q = frame.ToDevice(x2, y2);
    const int u = m_nDevStaffHeight;
    SetPenWidth(IsPrinting() ? TieSlurThickness() : u / 75);
    int h = frame.LengthToDevice(r);
    if (p.x == q.x && p.y == q.y)
        return;

    // (c, s): the unit normal of the chord; sigma turns it towards the bend.
    const double theta = std::atan2(double(p.x - q.x), double(q.y - p.y));
    const double c = std::cos(theta), s = std::sin(theta);
    const int E = nThicken ? int((float(u) / 48.0f) / 0.6) : 0;
    if (std::abs(h) <= E)
        h = h < 0 ? -E : E;
    const double sigma = h < 0 ? 1 : -1;
    const double dx = q.x - p.x, dy = q.y - p.y, nx = std::abs(h) * c, ny = std::abs(h) * s;
    auto along = [&](double f, double g) { return Rounded(p.x + f * dx + g * sigma * nx, p.y + f * dy + g * sigma * ny); };
    const POINT p1 = along(0.05, 0.4), p2 = along(0.1, 0.9), q1 = along(0.9, 0.9), q2 = along(0.95, 0.4);

    frame.Enter();
    // Each pass moves the apex one pixel: thick in the middle, thin at the ends.
    for (int k = 0; k <= E; ++k) {
        const double hk = std::abs(h - k);
        const POINT apex = Rounded((p.x + q.x) / 2.0 + sigma * hk * c, (p.y + q.y) / 2.0 + sigma * hk * s);
        const POINT first[4] = {p, p1, p2, apex}, second[4] = {apex, q1, q2, q};
        m_pDC->PolyBezier(first, 4);
        m_pDC->PolyBezier(second, 4);
    }
}
