// CDrawNimb: bounding rectangles of symbols, from the symbol extent table.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "display/drawnimb.h"

namespace {

// Works out the rectangles that enclose drawn symbols, given a kind, a position and a size. The
// rows below state each kind's reach from its anchor point in quarters of the staff height; they
// are expanded at compile time into an array indexed by kind. The methods scale an entry by the
// size, or by the engine's staff height when none is given, and add one unit of margin. Some kinds
// then adjust or bypass the table. Each result goes through Set, which clamps it and hands the
// caller's pointer back.
struct Extent {
    int left, top, right, bottom; // quarters of the staff height
};

// Kinds first to last: left, top, right, bottom.
struct ExtentRow {
    // Both ends are inclusive, so a row for a single kind repeats its number.
    int first, last;
    Extent e;
};
// Rows need not be in order, because BuildExtents places them by kind: 30, 37 and 44 stand
// together as they share one extent.
constexpr ExtentRow kExtentRows[] = {
    {0, 0, {0, 0, 0, 0}},
    {1, 2, {2, 1, 3, 1}},
    {3, 7, {2, 4, 3, 4}},
    {8, 8, {2, 6, 3, 5}},
    {9, 12, {2, 3, 2, 3}},
    {13, 13, {2, 4, 2, 4}},
    {14, 15, {1, 0, 2, 1}},
    {16, 16, {1, 1, 2, 0}},
    {17, 20, {1, 2, 2, 2}},
    {21, 21, {2, 3, 2, 2}},
    {22, 22, {2, 5, 2, 1}},
    {23, 23, {0, 2, 0, 2}},
    {24, 24, {3, 2, 3, 2}},
    {25, 27, {1, 2, 1, 2}},
    {28, 28, {1, 1, 1, 1}},
    {29, 29, {1, 2, 1, 2}},
    {30, 30, {1, 5, 1, 5}},
    {37, 37, {1, 5, 1, 5}},
    {44, 44, {1, 5, 1, 5}},
    {31, 31, {1, 5, 2, 5}},
    {38, 38, {1, 5, 2, 5}},
    {45, 45, {1, 5, 2, 5}},
    {32, 32, {1, 5, 3, 5}},
    {39, 39, {1, 5, 3, 5}},
    {46, 46, {1, 5, 3, 5}},
    {33, 33, {1, 5, 4, 5}},
    {40, 40, {1, 5, 4, 5}},
    {47, 47, {1, 5, 4, 5}},
    {34, 34, {1, 5, 5, 5}},
    {41, 41, {1, 5, 5, 5}},
    {48, 48, {1, 5, 5, 5}},
    {35, 35, {1, 5, 6, 5}},
    {42, 42, {1, 5, 6, 5}},
    {49, 49, {1, 5, 6, 5}},
    {36, 36, {1, 5, 7, 5}},
    {43, 43, {1, 5, 7, 5}},
    {50, 50, {1, 5, 7, 5}},
    {51, 51, {2, 7, 2, 5}},
    {52, 52, {2, 3, 2, 5}},
    {53, 53, {2, 4, 2, 4}},
    {54, 54, {1, 1, 1, 1}},
    {55, 55, {1, 2, 1, 2}},
    {56, 56, {2, 2, 2, 2}},
    {57, 60, {1, 1, 1, 1}},
    {61, 61, {0, 2, 9, 1}},
    {62, 64, {0, 2, 6, 1}},
    {65, 65, {1, 1, 1, 1}},
    {66, 66, {2, 2, 2, 2}},
    {67, 69, {0, 3, 8, 1}},
    {70, 70, {0, 3, 9, 1}},
    {71, 71, {0, 3, 12, 1}},
    {72, 72, {0, 3, 11, 1}},
    {73, 73, {0, 3, 13, 1}},
    {74, 74, {0, 3, 12, 1}},
    {75, 75, {0, 3, 11, 1}},
    {76, 76, {0, 3, 15, 1}},
    {77, 77, {0, 3, 11, 1}},
    {78, 78, {0, 3, 9, 1}},
    {79, 79, {0, 3, 16, 1}},
    {80, 80, {0, 3, 6, 1}},
    {81, 81, {0, 2, 4, 1}},
    {82, 82, {0, 2, 5, 1}},
    {83, 83, {0, 3, 15, 1}},
    {84, 84, {0, 3, 13, 1}},
    {85, 85, {0, 3, 11, 1}},
    {86, 86, {0, 3, 9, 1}},
    {87, 87, {0, 2, 9, 1}},
    {88, 88, {0, 2, 6, 1}},
    {89, 89, {0, 2, 11, 1}},
    {90, 90, {0, 2, 8, 1}},
    {91, 91, {0, 3, 11, 1}},
    {92, 92, {1, 2, 10, 1}},
    {93, 94, {0, 2, 12, 1}},
    {95, 95, {0, 2, 15, 1}},
    {96, 96, {0, 2, 8, 1}},
    {97, 97, {0, 2, 4, 1}},
    {98, 98, {0, 2, 11, 1}},
    {99, 99, {0, 3, 5, 1}},
    {100, 100, {0, 3, 22, 1}},
    {101, 101, {0, 2, 12, 1}},
    {102, 102, {0, 4, 10, 0}},
    {103, 103, {4, 2, 4, 1}},
    {104, 104, {3, 2, 3, 1}},
    {105, 105, {2, 2, 2, 1}},
    {106, 106, {1, 2, 1, 1}},
    {107, 110, {2, 2, 2, 1}},
    {111, 111, {3, 2, 2, 1}},
    {112, 112, {3, 2, 3, 1}},
    {113, 113, {2, 2, 2, 1}},
    {114, 114, {3, 2, 3, 1}},
    {115, 116, {2, 2, 2, 1}},
    {117, 118, {0, 1, 0, 1}},
    {119, 119, {0, 2, 6, 1}},
    {120, 120, {0, 2, 8, 1}},
    {121, 121, {0, 2, 5, 1}},
    {122, 123, {0, 2, 6, 0}},
    {124, 124, {3, 3, 3, 0}},
    {125, 125, {0, 2, 7, 0}},
    {126, 126, {7, 3, 9, 0}},
    {127, 127, {0, 3, 7, 0}},
    {128, 128, {0, 3, 4, 0}},
    {129, 129, {0, 3, 0, 0}},
    {130, 131, {0, 3, 0, 3}},
    {132, 132, {0, 2, 6, 4}},
    {133, 133, {0, 2, 7, 4}},
    {134, 134, {2, 3, 2, 1}},
    {135, 135, {2, 3, 2, 3}},
    {136, 136, {1, 3, 1, 3}},
    {137, 137, {2, 3, 2, 3}},
    {138, 138, {1, 1, 1, 3}},
    {139, 139, {0, 0, 0, 0}},
    {140, 140, {2, 1, 3, 1}},
    {141, 141, {1, 1, 1, 1}},
    {142, 144, {0, 2, 11, 1}},
    {145, 145, {0, 2, 5, 1}},
    {146, 146, {0, 2, 9, 1}},
    {147, 147, {0, 2, 5, 1}},
    {148, 148, {2, 2, 2, 0}},
    {149, 149, {0, 3, 3, 0}},
    {150, 150, {3, 1, 1, 4}},
    {151, 151, {3, 1, 3, 4}},
    {152, 153, {0, 0, 0, 4}},
    {154, 154, {1, 0, 1, 4}},
    {155, 155, {2, 0, 1, 4}},
    {156, 156, {0, 0, 2, 4}},
    {157, 157, {2, 0, 1, 4}},
    {158, 158, {2, 0, 2, 4}},
};

// One more than the highest kind in the rows. A new kind 159 needs both a row and a larger count
// here, or the file does not compile.
constexpr int kTableKinds = 159;

// Copies each row to every kind in its range, so a lookup is one index: row {3, 7} fills entries 3
// to 7.
constexpr std::array<Extent, kTableKinds> BuildExtents()
{
    std::array<Extent, kTableKinds> t{};
    for (const ExtentRow& r : kExtentRows)
        for (int k = r.first; k <= r.last; ++k)
            t[size_t(k)] = r.e;
    return t;
}
constexpr std::array<Extent, kTableKinds> kExtents = BuildExtents();

// Every kind has exactly one row.
constexpr bool CoversEveryKindOnce()
{
    // Counts the rows that name each kind. A gap would leave a zero extent and an overlap would
    // let the later row win, both without any sign at run time.
    int seen[kTableKinds] = {};
    for (const ExtentRow& r : kExtentRows)
        for (int k = r.first; k <= r.last; ++k) {
            // Must come before the count, which would otherwise index outside seen.
            if (k < 0 || k >= kTableKinds)
                return false;
            ++seen[k];
        }
    for (int n : seen)
        if (n != 1)
            return false;
    return true;
}
static_assert(CoversEveryKindOnce());

// Sizes come from score files: products are formed wide, then narrowed.
LONG Clamp(int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Writes through r without a test, so r must point to a RECT. Returning r lets callers fill and
// return in one statement.
RECT* Set(RECT* r, int64_t l, int64_t t, int64_t rt, int64_t b)
{
    *r = RECT{Clamp(l), Clamp(t), Clamp(rt), Clamp(b)};
    return r;
}

} // namespace

RECT* CDrawNimb::GetDrawRect(RECT* pRect, int nKind, int x, int y, int nSize) const
{
    // Held in 64 bits, so the products and sums below cannot overflow before Set clamps them.
    const int64_t s = nSize > 0 ? nSize : m_nStaffHeight;
    const int64_t q = s / 4;
    // Kinds 181 and 182 lie outside the table and are tested before the range check. For s = 48,
    // 181 spans x ± 13 and y ± 25.
    if (nKind == 181)
        return Set(pRect, x - q - 1, y - s / 2 - 1, x + q + 1, y + s / 2 + 1);
    if (nKind == 182)
        return Set(pRect, x - q - 1, y - s / 2 - 1, x + q + 1, y + q + 1);
    // An unknown kind gives an empty rectangle at the point, without the margin.
    if (nKind < 0 || nKind >= kTableKinds)
        return Set(pRect, x, y, x, y);

    const Extent& k = kExtents[size_t(nKind)];
    // These kinds get another sixteenth of the size, on the right side only.
    const bool widened = (nKind >= 14 && nKind <= 21) || (nKind >= 152 && nKind <= 158);
    const int64_t e = widened ? s / 16 : 0;
    // Multiplying before dividing rounds once: with s = 50 and three quarters the reach is 150 / 4
    // = 37, where 3 * q would give 36.
    int64_t left = x - s * k.left / 4 - 1;
    int64_t top = y - s * k.top / 4 - 1;
    int64_t right = x + s * k.right / 4 + 1 + e;
    int64_t bottom = y + s * k.bottom / 4 + 1;
    // Below a size of 16, e is 0; the cases that use e1 still move their edge by at least one
    // unit.
    const int64_t e1 = std::max<int64_t>(e, 1);
    switch (nKind) {
    // Adds to the widening already in right: for s = 48, e is 3 and right becomes x + 1 + 3 + 3.
    case 153: right += e1; break;
    // From here to 157 the edge is replaced, not extended, so the table's value for that side has
    // no effect. For s = 48 left is x - 8 - 3.
    case 154: left = x - s / 6 - e1; break;
    case 155: left = x - q - e1; break;
    case 156: right = x + 2 * s / 5 + e1; break;
    case 157: left = x - 2 * s / 5 - e1; break;
    // Exactly s wide with no side margin, when s divides by 8: x - 18 to x + 30 for s = 48.
    case 158:
        left = x - s * 3 / 8;
        right = x + s * 5 / 8;
        break;
    default: break;
    }
    return Set(pRect, left, top, right, bottom);
}

RECT* CDrawNimb::GetDrawRectSpan(RECT* pRect, int nKind, int x1, int y1, int x2, int y2, int nSize) const
{
    const int64_t s = nSize > 0 ? nSize : m_nStaffHeight;
    // The ends may come in either order; the vertical limits below rely on this sorting.
    const int64_t minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const int64_t minY = std::min(y1, y2), maxY = std::max(y1, y2);
    if (nKind == 181)
        return Set(pRect, minX - s / 4 - 1, minY - s / 2 - 1, maxX + s / 4 + 1, maxY + s / 2 + 1);
    // The margin grows with the square root of the diagonal, so four times the length doubles it.
    // A level span from 0 to 298 has a diagonal of 300 and a margin of 45. Kind 131 takes it above
    // and below only, 130 on all four sides.
    if (nKind == 130 || nKind == 131) {
        int64_t left = minX - 1, top = minY - 1, right = maxX + 1, bottom = maxY + 1;
        const double bw = double(right - left), bh = double(bottom - top);
        const int64_t l = int64_t(std::sqrt(bw * bw + bh * bh));
        const int64_t m = int64_t(2.6 * std::sqrt(double(l)));
        top -= m;
        bottom += m;
        if (nKind == 130) {
            left -= m;
            right += m;
        }
        return Set(pRect, left, top, right, bottom);
    }
    if (nKind < 0 || nKind >= kTableKinds)
        return Set(pRect, x1, y1, x2, y2);

    const Extent& k = kExtents[size_t(nKind)];
    // The table's left and right both count from x1. The right edge goes on to x2, but keeps at
    // least the symbol's own width when the span is shorter.
    int64_t left = x1 - s * k.left / 4 - 1;
    int64_t right = std::max<int64_t>(x2, x1 + s * k.right / 4) + 1;
    const int64_t top = minY - s * k.top / 4 - 1;
    const int64_t bottom = maxY + s * k.bottom / 4 + 1;
    if (right < left)
        std::swap(left, right);
    return Set(pRect, left, top, right, bottom);
}

RECT* CDrawNimb::GetCursorDrawRect(RECT* pRect, int nType, int, int, int nSize) const
{
    // Both results lie around the origin, not around a position; the two position arguments have
    // no effect. Any type but 0 gets a fixed two-unit square.
    if (nType != 0)
        return Set(pRect, -1, -1, 1, 1);
    const int64_t s = nSize > 0 ? nSize : m_nStaffHeight;
    return Set(pRect, -s / 2 - 1, -s / 2 - 1, s / 2 + 1, s / 2 + 1);
}
