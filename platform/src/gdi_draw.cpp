// Lines, shapes, fills and pixel copies on cairo. Shapes are drawn without
// anti-aliasing and on pixel centres, as the platform's GDI drew them; mix
// modes other than plain copying are applied to the pixels themselves.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi_internal.h"

namespace plat::gdi {

// Draws lines, shapes, fills and pixel copies for a DC. A typical entry point looks up the DC,
// maps logical coordinates to device ones, and either stores a DcRecord for a recording DC or
// draws. Shapes pass a paint callback to Render, which clips, then paints directly with cairo or
// combines pixels through a coverage mask when the mix mode depends on the destination. BitBlt and
// PatBlt meet in Blit, while SetPixel and GetPixel reach image memory through PixelAt. Pen, brush,
// mix mode, clip and current position come from the DC's state, and code that touches pixels
// directly must flush the surface first and mark it dirty after writing.
DWORD ApplyRop2(int rop2, DWORD pen, DWORD dst)
{
    // The code minus one is the truth table, indexed by (pen << 1) | dst.
    unsigned t = unsigned(rop2 - 1) & 0xF;
    DWORD r = 0;
    // Each set bit of t adds one pen and destination combination. R2_XORPEN is 7, so t is 6
    // (binary 0110) and the result is (pen & ~dst) | (~pen & dst).
    if (t & 8)
        r |= pen & dst;
    if (t & 4)
        r |= pen & ~dst;
    if (t & 2)
        r |= ~pen & dst;
    if (t & 1)
        r |= ~pen & ~dst;
    // The complements also set the top byte, which is not part of the colour.
    return r & 0xFFFFFF;
}

// Builds the result from bits 16 to 23 of rop, one bit for each combination of pattern, source and
// destination. SRCCOPY has 0xCC there, which sets entries 2, 3, 6 and 7, exactly those with the
// source bit, so the result is src.
DWORD ApplyRop3(DWORD rop, DWORD pat, DWORD src, DWORD dst)
{
    unsigned t = (rop >> 16) & 0xFF; // indexed by (pattern << 2) | (source << 1) | destination
    DWORD r = 0;
    for (unsigned i = 0; i < 8; ++i)
        if (t & (1u << i))
            r |= ((i & 4) ? pat : ~pat) & ((i & 2) ? src : ~src) & ((i & 1) ? dst : ~dst);
    return r & 0xFFFFFF;
}

// Narrows the context's clip to the union of the region's rectangles, moved by dx and dy. An empty
// region leaves nothing drawable. Cairo can only shrink a clip, so callers that go on using the
// context wrap this in cairo_save and cairo_restore.
void ApplyClip(cairo_t* cr, const Region& clip, int dx, int dy)
{
    // cairo_clip uses the whole current path, so leftovers from earlier drawing would widen the
    // clip.
    cairo_new_path(cr);
    for (const RECT& r : clip.rects)
        cairo_rectangle(cr, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
}

static void SetColour(cairo_t* cr, COLORREF c)
{
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Direct pixel access works on image surfaces alone; this also answers false for a null surface.
static bool IsImage(cairo_surface_t* s) { return s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE; }

// Runs paint under the DC's clip, cut to bbox, with color and rop2 applied. The box must therefore
// cover everything paint draws, line width included, or the shape is cut off. The callback starts
// with an empty path, does its own fill or stroke, and must not set a source, since on the mask
// path the source is opaque alpha rather than the colour.
void Render(Dc& dc, COLORREF color, int rop2, const RECT& bbox, bool antialias,
            const std::function<void(cairo_t*)>& paint)
{
    if (rop2 == R2_NOP)
        return;
    cairo_surface_t* target = dc.Target();
    if (!target)
        return;
    Region clip = dc.DrawClip();
    RECT box = bbox;
    if (!NormaliseRect(box))
        return;
    clip.Intersect(Region::FromRect(box));
    if (clip.Empty())
        return;
    // These three modes don't depend on the destination, so they become a plain copy of a changed
    // colour and skip the mask. R2_NOTCOPYPEN turns 0x0000FF into 0xFFFF00.
    if (rop2 == R2_BLACK)
        color = 0, rop2 = R2_COPYPEN;
    else if (rop2 == R2_WHITE)
        color = 0xFFFFFF, rop2 = R2_COPYPEN;
    else if (rop2 == R2_NOTCOPYPEN)
        color = ~color & 0xFFFFFF, rop2 = R2_COPYPEN;

    // A surface without readable pixels can't be combined with, so there the remaining mix modes
    // are painted as a plain copy.
    if (rop2 == R2_COPYPEN || !IsImage(target)) {
        cairo_t* cr = dc.Cairo();
        cairo_save(cr);
        ApplyClip(cr, clip);
        cairo_new_path(cr);
        cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        SetColour(cr, color);
        paint(cr);
        cairo_restore(cr);
        return;
    }

    // Mix modes: the shape's coverage first, then each covered pixel combined.
    RECT b = clip.Box();
    // The mask is only as large as the clip's bounding box; mask pixel (0, 0) stands for target
    // pixel (b.left, b.top).
    int w = b.right - b.left, h = b.bottom - b.top;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* m = cairo_create(mask);
    ApplyClip(m, clip, -b.left, -b.top);
    cairo_new_path(m);
    if (dc.kind == DcKind::Printer)
        cairo_scale(m, 72.0 / dc.dpi, 72.0 / dc.dpi);
    // Shifts the origin so that paint can use the same device coordinates as on the target.
    cairo_translate(m, -b.left, -b.top);
    cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    paint(m);
    cairo_destroy(m);
    cairo_surface_flush(mask);
    // Pending cairo drawing has to reach the memory before the loop reads it.
    cairo_surface_flush(target);
    const unsigned char* md = cairo_image_surface_get_data(mask);
    int ms = cairo_image_surface_get_stride(mask);
    unsigned char* td = cairo_image_surface_get_data(target);
    int ts = cairo_image_surface_get_stride(target);
    DWORD pen = ToPixel(color);
    for (int y = 0; y < h; ++y) {
        // Target pixels are indexed straight from the clip's box, so the region from DrawClip must
        // lie within the surface.
        auto* row = reinterpret_cast<uint32_t*>(td + size_t(b.top + y) * size_t(ts)) + b.left;
        const unsigned char* mrow = md + size_t(y) * size_t(ms);
        // Without anti-aliasing the coverage is either none or full, and 128 separates the two.
        // The target's top byte is carried over unchanged.
        for (int x = 0; x < w; ++x)
            if (mrow[x] >= 128)
                row[x] = (row[x] & 0xFF000000u) | ApplyRop2(rop2, pen, row[x] & 0xFFFFFF);
    }
    cairo_surface_mark_dirty(target);
    cairo_surface_destroy(mask);
}

namespace {

struct PenSpec {
    bool none = true;
    int width = 1; // device pixels
    int style = PS_SOLID;
    COLORREF color = 0;
};

// Resolves the selected pen to device terms. A missing or PS_NULL pen returns the defaults, where
// none is true.
PenSpec GetPen(const Dc& dc)
{
    PenSpec p;
    if (!dc.st.pen || dc.st.pen->style == PS_NULL)
        return p;
    p.none = false;
    p.style = dc.st.pen->style;
    p.color = dc.st.pen->color;
    // Width 0 means one device pixel under any mapping; other widths are scaled but don't drop
    // below 1.
    p.width = dc.st.pen->width ? std::max(1, LenToDeviceX(dc, dc.st.pen->width)) : 1;
    // PS_INSIDEFRAME is kept on wide pens because DrawBox needs it to work out the inset.
    if (p.width > 1 && p.style != PS_INSIDEFRAME)
        p.style = PS_SOLID; // wide pens of these styles draw solid
    return p;
}

void SetPenStroke(cairo_t* cr, const PenSpec& p)
{
    cairo_set_line_width(cr, p.width);
    // Thin lines need butt caps: any cap that reaches past the end would cover the last pixel,
    // which LinePath leaves out on purpose.
    if (p.width > 1) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    } else {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    }
    // Lengths alternate between drawn and skipped, so PS_DASH is 18 on and 6 off. They needn't
    // grow with the pen, since GetPen turns wide dashed pens solid.
    static const double dash[] = {18, 6};
    static const double dot[] = {3, 3};
    static const double dashdot[] = {9, 6, 3, 6};
    static const double dashdotdot[] = {9, 3, 3, 3, 3, 3};
    switch (p.style) {
    case PS_DASH:
        cairo_set_dash(cr, dash, 2, 0);
        break;
    case PS_DOT:
        cairo_set_dash(cr, dot, 2, 0);
        break;
    case PS_DASHDOT:
        cairo_set_dash(cr, dashdot, 4, 0);
        break;
    case PS_DASHDOTDOT:
        cairo_set_dash(cr, dashdotdot, 6, 0);
        break;
    default:
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

// Bounding box of the points, widened by grow on each side. The extra 1 is there because right and
// bottom are exclusive: (2,3) and (10,3) with grow 2 give left 0, top 1, right 13, bottom 6. The
// list must not be empty.
RECT PointsBox(const std::vector<POINT>& pts, int grow)
{
    RECT b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const POINT& p : pts) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    return RECT{b.left - grow, b.top - grow, b.right + grow + 1, b.bottom + grow + 1};
}

std::vector<POINT> ToDevicePoints(const Dc& dc, const POINT* pts, int n)
{
    std::vector<POINT> v(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = ToDevice(dc, pts[i].x, pts[i].y);
    return v;
}

// A one-pixel line leaves out its last pixel, as the platform's did.
void LinePath(cairo_t* cr, const std::vector<POINT>& pts, const PenSpec& pen, bool closed)
{
    cairo_new_path(cr);
    // Each segment runs between pixel centres and is moved back half a pixel along its own
    // direction. From (0,0) to (4,0), the centres 0.5 and 4.5 become 0 and 4, which covers pixels
    // 0 to 3.
    if (pen.width <= 1 && !closed && pts.size() >= 2) {
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            double x1 = pts[i].x + 0.5, y1 = pts[i].y + 0.5, x2 = pts[i + 1].x + 0.5, y2 = pts[i + 1].y + 0.5;
            double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
            // A segment of no length has no direction, and dividing by len would give invalid
            // coordinates.
            if (len == 0)
                continue;
            double ux = dx / len * 0.5, uy = dy / len * 0.5;
            cairo_move_to(cr, x1 - ux, y1 - uy);
            cairo_line_to(cr, x2 - ux, y2 - uy);
        }
        return;
    }
    // Wide or closed lines form one connected path, so that joins are drawn at the corners.
    cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
    for (size_t i = 1; i < pts.size(); ++i)
        cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
    if (closed)
        cairo_close_path(cr);
}

// Strokes device points with the DC's pen and mix mode; no pen or fewer than two points draws
// nothing. The box grows by more than half the pen's width, leaving room for round caps and joins.
void StrokePoints(Dc& dc, const std::vector<POINT>& pts, bool closed)
{
    PenSpec pen = GetPen(dc);
    if (pen.none || pts.size() < 2)
        return;
    Render(dc, pen.color, dc.st.rop2, PointsBox(pts, pen.width + 1), false, [&](cairo_t* cr) {
        SetPenStroke(cr, pen);
        LinePath(cr, pts, pen, closed);
        cairo_stroke(cr);
    });
}

bool HasBrush(const Dc& dc) { return dc.st.brush && dc.st.brush->style != BS_NULL; }

void FillDeviceRect(Dc& dc, const RECT& r, COLORREF c, int rop2)
{
    RECT n = r;
    if (!NormaliseRect(n))
        return;
    Render(dc, c, rop2, n, false, [&](cairo_t* cr) {
        cairo_rectangle(cr, n.left, n.top, n.right - n.left, n.bottom - n.top);
        cairo_fill(cr);
    });
}

// A box shape (rectangle or ellipse): the interior with the brush, the
// outline with the pen, both inside (left, top)-(right - 1, bottom - 1).
void DrawBox(Dc& dc, int l, int t, int r, int b, bool ellipse)
{
    RECT d = RectToDevice(dc, RECT{l, t, r, b});
    if (dc.kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(dc, ellipse ? DcOp::Ellipse : DcOp::Rectangle);
        rec.rc = d;
        Record(dc, std::move(rec));
        return;
    }
    PenSpec pen = GetPen(dc);
    double inset = 0;
    // A stroke is centred on its path, so moving the path in by half the width makes the outline
    // grow inwards. A width of 4 gives an inset of 2.
    if (!pen.none && pen.style == PS_INSIDEFRAME)
        inset = pen.width / 2.0;
    auto shape = [&](cairo_t* cr, double x0, double y0, double x1, double y1) {
        // An ellipse with no extent would need a scale of 0, which puts the cairo context into an
        // error state.
        if (x1 <= x0 || y1 <= y0)
            return;
        if (ellipse) {
            // The circle's points are transformed as they are added, and the path survives the
            // restore. Restoring before the stroke keeps the pen equally wide all round instead of
            // stretching it with the ellipse.
            cairo_save(cr);
            cairo_translate(cr, (x0 + x1) / 2, (y0 + y1) / 2);
            cairo_scale(cr, (x1 - x0) / 2, (y1 - y0) / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
        } else
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    };
    // The interior goes first so that the outline lies on top. With left 10 and right 20 the fill
    // ends at 19, making column 18 its last; column 19 is left to the pen.
    if (HasBrush(dc))
        Render(dc, dc.st.brush->color, dc.st.rop2, d, false, [&](cairo_t* cr) {
            shape(cr, d.left + inset, d.top + inset, d.right - 1 - inset, d.bottom - 1 - inset);
            cairo_fill(cr);
        });
    if (!pen.none)
        Render(dc, pen.color, dc.st.rop2, RECT{d.left - pen.width, d.top - pen.width, d.right + pen.width, d.bottom + pen.width},
               false, [&](cairo_t* cr) {
                   SetPenStroke(cr, pen);
                   // With left 10 and right 20 and no inset, the path runs from 10.5 to 19.5, so a
                   // one-pixel stroke covers columns 10 to 19.
                   shape(cr, d.left + 0.5 + inset, d.top + 0.5 + inset, d.right - 0.5 - inset, d.bottom - 0.5 - inset);
                   cairo_stroke(cr);
               });
}

} // namespace

} // namespace plat::gdi

using namespace plat::gdi;

BOOL LineTo(HDC hdc, int nXEnd, int nYEnd)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return FALSE;
    std::vector<POINT> pts{ToDevice(*dc, dc->st.cp.x, dc->st.cp.y), ToDevice(*dc, nXEnd, nYEnd)};
    // The position changes only after the start point has been taken from it. It is kept in
    // logical units, so a later change of mapping applies to it too, and it moves even when the
    // line is only recorded.
    dc->st.cp = POINT{nXEnd, nYEnd};
    if (dc->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dc, DcOp::Line);
        rec.pts = pts;
        Record(*dc, std::move(rec));
        return TRUE;
    }
    StrokePoints(*dc, pts, false);
    return TRUE;
}

// Draws from the given points alone: the current position is neither used nor moved.
BOOL Polyline(HDC hdc, const POINT* lppt, int cPoints)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !lppt || cPoints < 2)
        return FALSE;
    auto pts = ToDevicePoints(*dc, lppt, cPoints);
    if (dc->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dc, DcOp::Polyline);
        rec.pts = pts;
        Record(*dc, std::move(rec));
        return TRUE;
    }
    StrokePoints(*dc, pts, false);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* lpPoints, int nCount)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !lpPoints || nCount < 2)
        return FALSE;
    auto pts = ToDevicePoints(*dc, lpPoints, nCount);
    if (dc->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dc, DcOp::Polygon);
        rec.pts = pts;
        Record(*dc, std::move(rec));
        return TRUE;
    }
    // The interior is filled by the DC's polygon mode, which decides whether self-overlapping
    // parts are filled or left as holes. The closed outline follows on top.
    if (HasBrush(*dc))
        Render(*dc, dc->st.brush->color, dc->st.rop2, PointsBox(pts, 1), false, [&](cairo_t* cr) {
            cairo_set_fill_rule(cr, dc->st.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_move_to(cr, pts[0].x, pts[0].y);
            for (size_t i = 1; i < pts.size(); ++i)
                cairo_line_to(cr, pts[i].x, pts[i].y);
            cairo_close_path(cr);
            cairo_fill(cr);
        });
    StrokePoints(*dc, pts, true);
    return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT* lppt, DWORD cPoints)
{
    Dc* dc = GetDcPtr(hdc);
    // A curve needs a start point plus three points per segment, so 4, 7 or 10 are accepted, while
    // 5 fails because 4 % 3 is 1. Testing for fewer than 4 first keeps the unsigned subtraction
    // from wrapping at 0.
    if (!dc || !lppt || cPoints < 4 || (cPoints - 1) % 3 != 0)
        return FALSE;
    auto pts = ToDevicePoints(*dc, lppt, int(cPoints));
    if (dc->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dc, DcOp::Bezier);
        rec.pts = pts;
        Record(*dc, std::move(rec));
        return TRUE;
    }
    PenSpec pen = GetPen(*dc);
    if (pen.none)
        return TRUE;
    // A Bezier curve stays within the hull of its control points, so their box, plus room for the
    // pen, is enough.
    Render(*dc, pen.color, dc->st.rop2, PointsBox(pts, pen.width + 1), false, [&](cairo_t* cr) {
        SetPenStroke(cr, pen);
        cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
        // Takes two control points and an end point per step; the previous end is the next start.
        for (size_t i = 1; i + 2 < pts.size(); i += 3)
            cairo_curve_to(cr, pts[i].x + 0.5, pts[i].y + 0.5, pts[i + 1].x + 0.5, pts[i + 1].y + 0.5,
                           pts[i + 2].x + 0.5, pts[i + 2].y + 0.5);
        cairo_stroke(cr);
    });
    return TRUE;
}

BOOL Rectangle(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return FALSE;
    DrawBox(*dc, nLeftRect, nTopRect, nRightRect, nBottomRect, false);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return FALSE;
    DrawBox(*dc, nLeftRect, nTopRect, nRightRect, nBottomRect, true);
    return TRUE;
}

// Uses the brush passed in, not the selected one, and copies plainly whatever the DC's mix mode
// is. A BS_NULL brush paints nothing but still counts as success.
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    Dc* dc = GetDcPtr(hDC);
    auto brush = LookupAs<BrushObj>(hbr, OBJ_BRUSH);
    if (!dc || !lprc || !brush)
        return 0;
    RECT d = RectToDevice(*dc, *lprc);
    if (dc->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dc, DcOp::FillRect);
        rec.rc = d;
        // The record must carry the brush of this call, so its brush fields are set here after
        // MakeRecord.
        rec.brushHollow = brush->style == BS_NULL;
        rec.brushColor = brush->color;
        Record(*dc, std::move(rec));
        return 1;
    }
    if (brush->style != BS_NULL)
        FillDeviceRect(*dc, d, brush->color, R2_COPYPEN);
    return 1;
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    Dc* dc = GetDcPtr(hDC);
    auto brush = LookupAs<BrushObj>(hbr, OBJ_BRUSH);
    if (!dc || !lprc || !brush)
        return 0;
    RECT d = RectToDevice(*dc, *lprc);
    if (brush->style == BS_NULL || d.right <= d.left || d.bottom <= d.top)
        return 1;
    // The four edges are one device pixel thick under any mapping. They overlap at the corners,
    // which is harmless for a plain copy but would not be for a mode such as R2_NOT, where the
    // second pass undoes the first.
    FillDeviceRect(*dc, RECT{d.left, d.top, d.right, d.top + 1}, brush->color, R2_COPYPEN);
    FillDeviceRect(*dc, RECT{d.left, d.bottom - 1, d.right, d.bottom}, brush->color, R2_COPYPEN);
    FillDeviceRect(*dc, RECT{d.left, d.top, d.left + 1, d.bottom}, brush->color, R2_COPYPEN);
    FillDeviceRect(*dc, RECT{d.right - 1, d.top, d.right, d.bottom}, brush->color, R2_COPYPEN);
    return 1;
}

BOOL InvertRect(HDC hDC, const RECT* lprc)
{
    Dc* dc = GetDcPtr(hDC);
    if (!dc || !lprc)
        return FALSE;
    // R2_NOT ignores the pen, so the colour 0 has no effect on image pixels. Inverting the same
    // rectangle twice restores them.
    FillDeviceRect(*dc, RectToDevice(*dc, *lprc), 0, R2_NOT);
    return TRUE;
}

// Returns the address of a pixel given in device coordinates, or null if the target is not an
// image, the point is off the surface, or the visible region or clip excludes it. The surface is
// flushed here, but a caller that writes must mark it dirty itself, as SetPixel does.
static uint32_t* PixelAt(Dc& dc, int x, int y)
{
    cairo_surface_t* t = dc.Target();
    if (!IsImage(t))
        return nullptr;
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(t) || y >= cairo_image_surface_get_height(t))
        return nullptr;
    if ((dc.visible && !dc.visible->Contains(x, y)) || (dc.st.clip && !dc.st.clip->Contains(x, y)))
        return nullptr;
    cairo_surface_flush(t);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(t) +
                                       size_t(y) * size_t(cairo_image_surface_get_stride(t))) +
           x;
}

COLORREF SetPixel(HDC hdc, int X, int Y, COLORREF crColor)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return CLR_INVALID;
    POINT p = ToDevice(*dc, X, Y);
    if (dc->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dc, DcOp::Pixel);
        rec.pts = {p};
        rec.penColor = crColor;
        Record(*dc, std::move(rec));
        return crColor & 0xFFFFFF;
    }
    uint32_t* px = PixelAt(*dc, p.x, p.y);
    // Null can mean a clipped pixel or a target without pixel memory. In the second case the pixel
    // is painted as a 1 by 1 rectangle; CLR_INVALID is returned for both.
    if (!px) {
        if (dc->Target() && !IsImage(dc->Target()))
            FillDeviceRect(*dc, RECT{p.x, p.y, p.x + 1, p.y + 1}, crColor, R2_COPYPEN);
        return CLR_INVALID;
    }
    *px = 0xFF000000u | ToPixel(crColor);
    cairo_surface_mark_dirty(dc->Target());
    return crColor & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int nXPos, int nYPos)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return CLR_INVALID;
    POINT p = ToDevice(*dc, nXPos, nYPos);
    uint32_t* px = PixelAt(*dc, p.x, p.y);
    return px ? FromPixel(*px) : CLR_INVALID;
}

// Copies or combines device rectangles pixel by pixel (image surfaces), or
// paints the source on vector surfaces.
static BOOL Blit(Dc& dst, RECT d, Dc* src, POINT s, DWORD rop)
{
    // A rectangle with nothing to copy counts as success.
    if (!NormaliseRect(d))
        return TRUE;
    cairo_surface_t* dt = dst.Target();
    if (!dt)
        return dst.kind == DcKind::Recording || dst.kind == DcKind::Printer;
    // Tests whether the source matters by comparing each truth table entry that has the source bit
    // set with its partner that has it clear. SRCCOPY (0xCC) differs in all of them; PATCOPY
    // (0xF0) differs in none, so it works without a source DC.
    bool usesSrc = ((rop >> 2) ^ rop) & 0x330000;
    cairo_surface_t* st = usesSrc && src ? src->Target() : nullptr;
    if (usesSrc && !IsImage(st))
        return FALSE;
    // The pattern is a single solid colour, white when there is no brush or a hollow one.
    DWORD pat = dst.st.brush && dst.st.brush->style != BS_NULL ? ToPixel(dst.st.brush->color) : 0xFFFFFF;
    // Plain copies go through cairo on either kind of surface. Other operations need to read the
    // destination's pixels, so a vector target accepts just the three that amount to filling with
    // one colour.
    if (!IsImage(dt) || rop == SRCCOPY) {
        if (!IsImage(dt) && rop != SRCCOPY && rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS)
            return FALSE;
        cairo_t* cr = dst.Cairo();
        cairo_save(cr);
        ApplyClip(cr, dst.EffectiveClip());
        cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
        if (rop == SRCCOPY) {
            cairo_surface_flush(st);
            // Positions the source so that its pixel s lands on the destination's top left: with
            // d.left 100 and s.x 20, the source's origin sits at 80.
            cairo_set_source_surface(cr, st, d.left - s.x, d.top - s.y);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        } else
            SetColour(cr, FromPixel(rop == BLACKNESS ? 0 : rop == WHITENESS ? 0xFFFFFF : pat));
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_fill(cr);
        cairo_restore(cr);
        return TRUE;
    }
    Region clip = dst.DrawClip();
    clip.Intersect(Region::FromRect(d));
    cairo_surface_flush(dt);
    if (st)
        cairo_surface_flush(st);
    unsigned char* dd = cairo_image_surface_get_data(dt);
    int ds = cairo_image_surface_get_stride(dt);
    int sw = st ? cairo_image_surface_get_width(st) : 0, sh = st ? cairo_image_surface_get_height(st) : 0;
    // Read the source first: it may be the destination itself.
    for (const RECT& r : clip.rects) {
        int w = r.right - r.left;
        // A full row is buffered before the destination row is written, so a sideways copy within
        // one surface doesn't read pixels it has just changed. Without a source the buffer stays
        // 0, and the operation ignores it.
        std::vector<uint32_t> srcRow(size_t(w), 0);
        for (int y = r.top; y < r.bottom; ++y) {
            if (st) {
                int sy = y - d.top + s.y;
                for (int x = 0; x < w; ++x) {
                    // Clipping may start the row to the right of d.left, and the source has to
                    // follow: with d.left 100, r.left 110 and s.x 5, the first column read is 15.
                    // Positions outside the source read as black.
                    int sx = r.left + x - d.left + s.x;
                    srcRow[size_t(x)] = (sx >= 0 && sy >= 0 && sx < sw && sy < sh)
                                            ? reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(st) +
                                                                          size_t(sy) * size_t(cairo_image_surface_get_stride(st)))[sx]
                                            : 0;
                }
            }
            auto* row = reinterpret_cast<uint32_t*>(dd + size_t(y) * size_t(ds)) + r.left;
            for (int x = 0; x < w; ++x)
                row[x] = 0xFF000000u | ApplyRop3(rop, pat, srcRow[size_t(x)] & 0xFFFFFF, row[x] & 0xFFFFFF);
        }
    }
    cairo_surface_mark_dirty(dt);
    return TRUE;
}

BOOL PatBlt(HDC hdc, int nXLeft, int nYLeft, int nWidth, int nHeight, DWORD dwRop)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return FALSE;
    RECT d = RectToDevice(*dc, RECT{nXLeft, nYLeft, nXLeft + nWidth, nYLeft + nHeight});
    if (dc->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dc, DcOp::FillRect);
        rec.rc = d;
        Record(*dc, std::move(rec));
        return TRUE;
    }
    // With no source DC, an operation that depends on the source makes Blit return FALSE.
    return Blit(*dc, d, nullptr, POINT{0, 0}, dwRop);
}

BOOL BitBlt(HDC hdcDest, int nXDest, int nYDest, int nWidth, int nHeight, HDC hdcSrc, int nXSrc, int nYSrc,
            DWORD dwRop)
{
    Dc* dst = GetDcPtr(hdcDest);
    Dc* src = GetDcPtr(hdcSrc);
    if (!dst)
        return FALSE;
    RECT d = RectToDevice(*dst, RECT{nXDest, nYDest, nXDest + nWidth, nYDest + nHeight});
    // The source point goes through the source DC's own mapping, while the size comes from the
    // destination's. Pixels are then copied one to one, without stretching. A missing source DC is
    // allowed here, because Blit rejects it only if the operation needs one.
    POINT s = src ? ToDevice(*src, nXSrc, nYSrc) : POINT{0, 0};
    if (dst->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dst, DcOp::Image);
        rec.rc = d;
        rec.pts = {s};
        Record(*dst, std::move(rec));
        return TRUE;
    }
    return Blit(*dst, d, src, s, dwRop);
}
