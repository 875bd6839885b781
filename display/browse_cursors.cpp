// The browse view's cursor pictures, drawn from simple shapes: each shape's
// border pixels become black, its inside white, and marks inside (a plus, a
// fold, a dot) are inked black.
#include "display/browse_cursors.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

namespace disp {

namespace {

using Test = std::function<bool(int x, int y)>;

// Collects one picture as two pixel maps, the covered area and the inked marks, and turns them
// into the two cursor planes. A cursor function draws shapes in turn on a fresh canvas and calls
// Make last, since outlines are worked out from the union of the shapes and not per shape. Pixels
// are added and never taken away, so the order of the drawing calls does not matter.
class Canvas {
public:
    void Shape(const Test& inside)
    {
        for (int y = 0; y < kCursorSide; ++y)
            for (int x = 0; x < kCursorSide; ++x)
                if (inside(x, y))
                    m_shape[y][x] = true;
    }
    // Ink marks the shape as well, because Make leaves pixels outside the shape transparent
    // whatever their ink.
    void Ink(const Test& inside)
    {
        for (int y = 0; y < kCursorSide; ++y)
            for (int x = 0; x < kCursorSide; ++x)
                if (inside(x, y))
                    m_shape[y][x] = m_ink[y][x] = true;
    }
    void Rect(int x0, int y0, int x1, int y1)
    {
        Shape([=](int x, int y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; });
    }
    void InkRect(int x0, int y0, int x1, int y1)
    {
        Ink([=](int x, int y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; });
    }
    void Disk(int cx, int cy, int r)
    {
        Shape([=](int x, int y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
    }

    // Outside the shape a pixel gets AND 1 and XOR 0 and the screen shows through. White is AND 0
    // with XOR 1; black is both bits 0, which the zeroed image already holds.
    CursorImage Make(POINT hotSpot) const
    {
        CursorImage img{};
        img.hotSpot = hotSpot;
        for (int y = 0; y < kCursorSide; ++y) {
            for (int x = 0; x < kCursorSide; ++x) {
                // Four bytes a row, high bit leftmost: pixel (10, 2) is bit 0x20 of byte 9.
                const int nByte = y * (kCursorSide / 8) + x / 8;
                const BYTE bit = BYTE(0x80 >> (x % 8));
                if (!m_shape[y][x]) {
                    img.andPlane[nByte] |= bit;
                    continue;
                }
                if (!m_ink[y][x] && !IsBorder(x, y))
                    img.xorPlane[nByte] |= bit;
            }
        }
        return img;
    }

private:
    // Points off the canvas count as outside, so a shape touching the edge still gets its black
    // outline there.
    bool At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < kCursorSide && y < kCursorSide && m_shape[y][x];
    }
    bool IsBorder(int x, int y) const { return !At(x - 1, y) || !At(x + 1, y) || !At(x, y - 1) || !At(x, y + 1); }

    bool m_shape[kCursorSide][kCursorSide] = {};
    bool m_ink[kCursorSide][kCursorSide] = {};
};

CursorImage Pencil()
{
    Canvas c;
    // Along the diagonal, pointed at (0, 0).
    c.Shape([](int x, int y) { return std::abs(x - y) <= std::min(3, (x + y) / 2) && x + y <= 44; });
    // Four pixels from (3, 6) to (6, 3), a line across the shaft just behind the point.
    c.Ink([](int x, int y) { return x + y == 9 && std::abs(x - y) <= 3; });
    return c.Make({0, 0});
}

CursorImage CrossAndPot()
{
    Canvas c;
    c.InkRect(4, 0, 4, 8);
    c.InkRect(0, 4, 8, 4);
    // A pot tilted by 45 degrees, its mouth to the upper left, and a drip.
    c.Shape([](int x, int y) { return std::abs((x - 19) + (y - 19)) <= 8 && std::abs((x - 19) - (y - 19)) <= 10; });
    c.Ink([](int x, int y) { return (x - 19) + (y - 19) == -6 && std::abs((x - 19) - (y - 19)) <= 8; });
    // Its lower end meets the left corner of the pot at (10, 20), so both share one outline.
    c.Rect(9, 14, 11, 20);
    return c.Make({4, 4});
}

CursorImage Sheet()
{
    Canvas c;
    // The upper right corner folded down.
    c.Shape([](int x, int y) { return x >= 2 && x <= 22 && y >= 2 && y <= 28 && (x - 16) - (y - 2) <= 0; });
    // The shape is cut from (16, 2) to (22, 8); these two lines close the triangle of the fold.
    c.Ink([](int x, int y) { return (x == 16 && y >= 2 && y <= 8) || (y == 8 && x >= 16 && x <= 22); });
    c.Ink([](int x, int y) { return (x - 7) * (x - 7) + (y - 23) * (y - 23) <= 4; });
    return c.Make({2, 2});
}

CursorImage PointingHand()
{
    Canvas c;
    c.Rect(5, 0, 8, 13);   // the index finger, its tip at (6, 0)
    c.Rect(9, 8, 11, 13);  // the folded fingers
    c.Rect(12, 9, 14, 13);
    c.Rect(15, 10, 17, 13);
    c.Rect(5, 12, 17, 24); // the palm
    c.Rect(1, 14, 5, 19);  // the thumb
    // The finger rectangles touch, so no border arises between them; these lines part them.
    c.InkRect(9, 11, 9, 13);
    c.InkRect(12, 11, 12, 13);
    c.InkRect(15, 11, 15, 13);
    return c.Make({6, 0});
}

CursorImage OpenHand()
{
    Canvas c;
    for (int x : {3, 6, 9, 12})
        c.Rect(x, 1, x + 2, 9); // four fingers
    c.Rect(3, 8, 14, 18);       // the palm
    c.Shape([](int x, int y) { return y >= 10 && y <= 16 && x >= 0 && x <= 3 && x + 14 >= y; }); // the thumb
    c.Rect(5, 18, 12, 21);      // the wrist
    for (int x : {5, 8, 11})
        c.InkRect(x, 2, x, 8);
    return c.Make({8, 4});
}

CursorImage GrabbingHand()
{
    Canvas c;
    for (int x : {3, 6, 9, 12})
        c.Rect(x, 3, x + 2, 7); // knuckles of the closed fingers
    c.Rect(3, 6, 14, 16);
    c.Rect(1, 9, 3, 13);
    c.Rect(5, 16, 12, 19);
    for (int x : {5, 8, 11})
        c.InkRect(x, 4, x, 7);
    return c.Make({8, 6});
}

CursorImage Magnifier(bool bPlus)
{
    Canvas c;
    // The disk reaches (12, 12), where the handle starts, so lens and handle join without a line
    // between.
    c.Disk(8, 8, 7);
    // The handle, to the lower right.
    c.Shape([](int x, int y) { return std::abs(x - y) <= 2 && x + y >= 24 && x + y <= 46; });
    c.InkRect(5, 8, 11, 8);
    if (bPlus)
        c.InkRect(8, 5, 8, 11);
    return c.Make({8, 8});
}

CursorImage Play()
{
    Canvas c;
    // A triangle pointing right: 17 pixels high at x = 5, a single pixel at x = 19.
    c.Shape([](int x, int y) { return x >= 5 && x <= 19 && std::abs(y - 8) * 14 <= (19 - x) * 8; });
    return c.Make({12, 8});
}

CursorImage Stop()
{
    Canvas c;
    c.Rect(6, 2, 18, 14);
    return c.Make({12, 8});
}

} // namespace

// An index out of range gives picture 0, the pencil. The table order is the numbering that the
// view's cursor constants rely on, so a new picture must not shift the others.
const CursorImage& GetBrowseCursorImage(int nIndex)
{
    static const std::array<CursorImage, kBrowseCursorCount> images = {
        Pencil(),   CrossAndPot(),     Sheet(),          PointingHand(), OpenHand(),
        GrabbingHand(), Magnifier(true), Magnifier(false), Play(),         Stop(),
    };
    return images[size_t(nIndex >= 0 && nIndex < kBrowseCursorCount ? nIndex : 0)];
}

} // namespace disp
