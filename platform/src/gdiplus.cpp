// The GDI+ flat interface on cairo with anti-aliasing.
#include "plat/gdiplus.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gdi_internal.h"

// Ties drawing calls to a device context. The mapping is a snapshot, so later changes to the DC's
// mapping do not reach this object, while the handle is resolved again on each draw. The DC is not
// owned: deleting the object leaves it alone.
struct GpGraphics {
    HDC hdc = nullptr;
    plat::gdi::Xform xf; // the DC's mapping when the object was made
    bool antialias = false;
};

// Width is in logical units and is scaled by the graphics object's mapping when stroked. The
// defaults describe an opaque black solid line one unit wide.
struct GpPen {
    ARGB color = 0xFF000000;
    REAL width = 1;
    GpDashStyle dash = DashStyleSolid;
};


using namespace plat::gdi;

namespace {

// Drops alpha and reorders the channels: 0x80112233 becomes RGB(0x11, 0x22, 0x33), which is stored
// as 0x00332211.
COLORREF ToColorRef(ARGB c) { return RGB(BYTE(c >> 16), BYTE(c >> 8), BYTE(c)); }

// Keeps alpha, unlike ToColorRef, which is what lets shapes blend with what lies beneath.
void SetSource(cairo_t* cr, ARGB c)
{
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          ((c >> 24) & 0xFF) / 255.0);
}

// Device bounding box of logical points, grown by a margin.
RECT Box(const GpGraphics& g, const std::vector<GpPointF>& pts, double grow)
{
    // The limits start inverted so the first point replaces all four. With no points they would
    // stay inverted, so Draw refuses an empty list beforehand. Taking minimum and maximum after
    // mapping also copes with mirrored scales and negative sizes.
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const GpPointF& p : pts) {
        double x = p.X * g.xf.sx + g.xf.ox, y = p.Y * g.xf.sy + g.xf.oy;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    // The margin is the whole pen width in device pixels plus 2: a width of 3 at scale 2 gives 8
    // on each side.
    double gx = grow * std::fabs(g.xf.sx) + 2, gy = grow * std::fabs(g.xf.sy) + 2;
    // Limits the value before the cast, because converting a double outside LONG's range is
    // undefined.
    auto clampL = [](double v) { return LONG(std::max(-1e9, std::min(1e9, v))); };
    return RECT{clampL(std::floor(x0 - gx)), clampL(std::floor(y0 - gy)), clampL(std::ceil(x1 + gx)),
                clampL(std::ceil(y1 + gy))};
}

// Common end of the shape functions. The points serve for the bounding box and for recording,
// while the callback builds the path and also strokes or fills it. The callback works in logical
// coordinates and does not run for a recording DC. A grow of 0 means a fill; a positive one is the
// pen width.
GpStatus Draw(GpGraphics* g, ARGB color, const std::vector<GpPointF>& pts, double grow, DcOp op,
              const std::function<void(cairo_t*)>& path)
{
    if (!g || pts.empty())
        return InvalidParameter;
    Dc* dc = GetDcPtr(g->hdc);
    if (!dc)
        return InvalidParameter;
    if (dc->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dc, op);
        // Points are stored in device pixels with the mapping already applied. Rectangles and
        // ellipses are recorded as two opposite corners.
        for (const GpPointF& p : pts)
            rec.pts.push_back(POINT{LONG(std::lround(p.X * g->xf.sx + g->xf.ox)), LONG(std::lround(p.Y * g->xf.sy + g->xf.oy))});
        rec.penColor = rec.brushColor = ToColorRef(color);
        // A thin stroke is kept at one pixel or more: width 1 at scale 0.25 rounds to 0 and is
        // raised to 1.
        if (grow > 0) // a stroke: its width in device pixels
            rec.penWidth = std::max(1, int(std::lround(grow * std::fabs(g->xf.sx))));
        rec.antialiased = g->antialias;
        Record(*dc, std::move(rec));
        return Ok;
    }
    Render(*dc, ToColorRef(color), R2_COPYPEN, Box(*g, pts, grow), g->antialias, [&](cairo_t* cr) {
        // Sets the source again inside the callback because the COLORREF handed to Render has no
        // alpha.
        SetSource(cr, color);
        cairo_save(cr);
        // Translate comes before scale, so the offset is in device pixels and is not scaled
        // itself: a point becomes p * s + o, the same formula as in Box.
        cairo_translate(cr, g->xf.ox, g->xf.oy);
        cairo_scale(cr, g->xf.sx, g->xf.sy);
        path(cr);
        cairo_restore(cr);
    });
    return Ok;
}

// Strokes the current path and consumes it. It must run while Draw's scale is in force, so that
// line width and dashes are scaled along with the shape.
void Stroke(cairo_t* cr, const GpPen& pen)
{
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    // Gives dashes a non-zero unit for a pen of width 0; cairo puts the context in an error state
    // when every dash length is zero.
    double w = pen.width > 0 ? pen.width : 1;
    // Lengths alternate between drawn and skipped, in pen widths. A dash-dot pen of width 2 gives
    // 6 on, 2 off, 2 on, 2 off.
    static const double dash[] = {3, 1}, dot[] = {1, 1}, dashdot[] = {3, 1, 1, 1}, dashdotdot[] = {3, 1, 1, 1, 1, 1};
    const double* d = nullptr;
    int n = 0;
    switch (pen.dash) {
    case DashStyleDash:
        d = dash, n = 2;
        break;
    case DashStyleDot:
        d = dot, n = 2;
        break;
    case DashStyleDashDot:
        d = dashdot, n = 4;
        break;
    case DashStyleDashDotDot:
        d = dashdotdot, n = 6;
        break;
    default:
        break;
    }
    std::vector<double> scaled;
    for (int i = 0; i < n; ++i)
        scaled.push_back(d[i] * w); // dash lengths are multiples of the width
    // With n at 0 this switches dashing off, which is how solid and unlisted styles are drawn.
    cairo_set_dash(cr, scaled.data(), n, 0);
    cairo_stroke(cr);
}

// A null pointer or a count of zero or less gives an empty vector. The integer wrappers pass its
// size on, so the float versions reject such input through their own count check.
std::vector<GpPointF> Floats(const GpPoint* p, INT n)
{
    std::vector<GpPointF> v;
    for (INT i = 0; p && i < n; ++i)
        v.push_back(GpPointF{REAL(p[i].X), REAL(p[i].Y)});
    return v;
}

// Two opposite corners are enough for Box and for a record. A negative width or height only swaps
// which corner is the smaller.
std::vector<GpPointF> RectPoints(REAL x, REAL y, REAL w, REAL h) { return {{x, y}, {x + w, y + h}}; }

} // namespace

// There is no global state to set up, so the token is a fixed non-zero value and GdiplusShutdown
// has nothing to release.
GpStatus GdiplusStartup(uintptr_t* token, const GdiplusStartupInput*, void*)
{
    if (token)
        *token = 1;
    return Ok;
}

void GdiplusShutdown(uintptr_t) {}

GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !graphics)
        return InvalidParameter;
    // The caller owns the object and releases it through GdipDeleteGraphics. Antialiasing starts
    // off until GdipSetSmoothingMode turns it on.
    auto* g = new GpGraphics;
    g->hdc = hdc;
    g->xf = GetXform(dc->st);
    *graphics = g;
    return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics)
{
    // Deleting null does nothing, so a null argument only changes the status returned.
    delete graphics;
    return graphics ? Ok : InvalidParameter;
}

GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode smoothingMode)
{
    if (!graphics || smoothingMode == SmoothingModeInvalid)
        return InvalidParameter;
    // The mode is reduced to a flag: the two named here turn it on and the rest turn it off. A
    // caller that sets SmoothingModeHighQuality therefore reads back SmoothingModeAntiAlias.
    graphics->antialias = smoothingMode == SmoothingModeHighQuality || smoothingMode == SmoothingModeAntiAlias;
    return Ok;
}

GpStatus GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* smoothingMode)
{
    if (!graphics || !smoothingMode)
        return InvalidParameter;
    *smoothingMode = graphics->antialias ? SmoothingModeAntiAlias : SmoothingModeNone;
    return Ok;
}

GpStatus GdipSetPageUnit(GpGraphics* graphics, GpUnit unit)
{
    if (!graphics)
        return InvalidParameter;
    // The unit is checked but not stored. The three accepted units leave coordinates as they are;
    // others are refused instead of being drawn at the wrong size.
    return unit == UnitPixel || unit == UnitWorld || unit == UnitDisplay ? Ok : NotImplemented;
}

// The unit argument is ignored, so width is in the same logical units as the coordinates.
GpStatus GdipCreatePen1(ARGB color, REAL width, GpUnit, GpPen** pen)
{
    if (!pen)
        return InvalidParameter;
    *pen = new GpPen{color, width, DashStyleSolid};
    return Ok;
}

GpStatus GdipDeletePen(GpPen* pen)
{
    delete pen;
    return pen ? Ok : InvalidParameter;
}

GpStatus GdipSetPenDashStyle(GpPen* pen, GpDashStyle dashstyle)
{
    if (!pen)
        return InvalidParameter;
    // Not checked here; Stroke draws a style it does not list as a solid line.
    pen->dash = dashstyle;
    return Ok;
}

GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush)
{
    if (!brush)
        return InvalidParameter;
    *brush = new GpSolidFill;
    (*brush)->color = color;
    return Ok;
}

GpStatus GdipDeleteBrush(GpBrush* brush)
{
    // Cast back to the type GdipCreateSolidFill allocated, so that the delete matches the new.
    delete static_cast<GpSolidFill*>(brush);
    return brush ? Ok : InvalidParameter;
}

GpStatus GdipDrawLines(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count)
{
    // The pen is checked here because its colour is read before Draw runs; Draw itself checks the
    // graphics object.
    if (!pen || !points || count < 2)
        return InvalidParameter;
    std::vector<GpPointF> pts(points, points + count);
    return Draw(graphics, pen->color, pts, pen->width, DcOp::Polyline, [&](cairo_t* cr) {
        cairo_move_to(cr, pts[0].X, pts[0].Y);
        for (size_t i = 1; i < pts.size(); ++i)
            cairo_line_to(cr, pts[i].X, pts[i].Y);
        Stroke(cr, *pen);
    });
}

GpStatus GdipDrawLinesI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count)
{
    auto v = Floats(points, count);
    return GdipDrawLines(graphics, pen, v.data(), INT(v.size()));
}

GpStatus GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    GpPointF p[2] = {{x1, y1}, {x2, y2}};
    return GdipDrawLines(graphics, pen, p, 2);
}

GpStatus GdipDrawLineI(GpGraphics* graphics, GpPen* pen, INT x1, INT y1, INT x2, INT y2)
{
    return GdipDrawLine(graphics, pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
}

// The rectangle is the centre line of the stroke, so half the pen width falls outside it. The
// margin in Box makes room for that.
GpStatus GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height)
{
    if (!pen)
        return InvalidParameter;
    return Draw(graphics, pen->color, RectPoints(x, y, width, height), pen->width, DcOp::Rectangle, [&](cairo_t* cr) {
        cairo_rectangle(cr, x, y, width, height);
        Stroke(cr, *pen);
    });
}

GpStatus GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height)
{
    return GdipDrawRectangle(graphics, pen, REAL(x), REAL(y), REAL(width), REAL(height));
}

GpStatus GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height)
{
    if (!brush)
        return InvalidParameter;
    // A fill has no pen, so grow is 0 and the box gets only its fixed margin of 2 pixels.
    return Draw(graphics, brush->color, RectPoints(x, y, width, height), 0, DcOp::FillRect, [&](cairo_t* cr) {
        cairo_rectangle(cr, x, y, width, height);
        cairo_fill(cr);
    });
}

GpStatus GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height)
{
    return GdipFillRectangle(graphics, brush, REAL(x), REAL(y), REAL(width), REAL(height));
}

static void EllipsePath(cairo_t* cr, REAL x, REAL y, REAL w, REAL h)
{
    // Scaling by zero would give a matrix cairo cannot invert and put the context in an error
    // state. Returning leaves the path empty, so the caller's stroke or fill paints nothing.
    if (w == 0 || h == 0)
        return;
    cairo_save(cr);
    // Draws a unit circle in a space moved to the centre and scaled to the radii: x = 10 with w =
    // 20 gives centre 20 and radius 10.
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restored before the caller strokes, otherwise the pen would be stretched by the radii.
    // Cairo's path is not part of the saved state, so the ellipse survives.
    cairo_restore(cr);
}

GpStatus GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height)
{
    if (!pen)
        return InvalidParameter;
    return Draw(graphics, pen->color, RectPoints(x, y, width, height), pen->width, DcOp::Ellipse, [&](cairo_t* cr) {
        EllipsePath(cr, x, y, width, height);
        Stroke(cr, *pen);
    });
}

GpStatus GdipDrawEllipseI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height)
{
    return GdipDrawEllipse(graphics, pen, REAL(x), REAL(y), REAL(width), REAL(height));
}

GpStatus GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height)
{
    if (!brush)
        return InvalidParameter;
    return Draw(graphics, brush->color, RectPoints(x, y, width, height), 0, DcOp::Ellipse, [&](cairo_t* cr) {
        EllipsePath(cr, x, y, width, height);
        cairo_fill(cr);
    });
}

GpStatus GdipFillEllipseI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height)
{
    return GdipFillEllipse(graphics, brush, REAL(x), REAL(y), REAL(width), REAL(height));
}

GpStatus GdipDrawPolygon(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count)
{
    // Two points are accepted; closing the path then runs the line back to its start.
    if (!pen || !points || count < 2)
        return InvalidParameter;
    std::vector<GpPointF> pts(points, points + count);
    return Draw(graphics, pen->color, pts, pen->width, DcOp::Polygon, [&](cairo_t* cr) {
        cairo_move_to(cr, pts[0].X, pts[0].Y);
        for (size_t i = 1; i < pts.size(); ++i)
            cairo_line_to(cr, pts[i].X, pts[i].Y);
        // Joins the last edge to the first with a proper corner, where a line drawn back to the
        // start would leave two open ends.
        cairo_close_path(cr);
        Stroke(cr, *pen);
    });
}

GpStatus GdipDrawPolygonI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count)
{
    auto v = Floats(points, count);
    return GdipDrawPolygon(graphics, pen, v.data(), INT(v.size()));
}

GpStatus GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const GpPointF* points, INT count, GpFillMode fillMode)
{
    if (!brush || !points || count < 3)
        return InvalidParameter;
    std::vector<GpPointF> pts(points, points + count);
    return Draw(graphics, brush->color, pts, 0, DcOp::Polygon, [&](cairo_t* cr) {
        // The rule matters where the outline crosses itself: a five-pointed star drawn in one
        // stroke keeps a hollow centre with even-odd and is solid with winding. Draw's restore
        // undoes the setting afterwards.
        cairo_set_fill_rule(cr, fillMode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_move_to(cr, pts[0].X, pts[0].Y);
        for (size_t i = 1; i < pts.size(); ++i)
            cairo_line_to(cr, pts[i].X, pts[i].Y);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
}

GpStatus GdipFillPolygonI(GpGraphics* graphics, GpBrush* brush, const GpPoint* points, INT count, GpFillMode fillMode)
{
    auto v = Floats(points, count);
    return GdipFillPolygon(graphics, brush, v.data(), INT(v.size()), fillMode);
}

// The variant without a fill mode uses the alternate one, so overlapping parts of the outline can
// leave holes.
GpStatus GdipFillPolygon2(GpGraphics* graphics, GpBrush* brush, const GpPointF* points, INT count)
{
    return GdipFillPolygon(graphics, brush, points, count, FillModeAlternate);
}

GpStatus GdipFillPolygon2I(GpGraphics* graphics, GpBrush* brush, const GpPoint* points, INT count)
{
    return GdipFillPolygonI(graphics, brush, points, count, FillModeAlternate);
}
