// Device contexts: the table of DCs, their kinds (screen, memory, window
// surface, image, printer, recording), the saved states, mapping modes,
// attributes, clipping and the printer's pages.
#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "gdi_internal.h"
#include "plat/encoding.h"
#include "plat/testhooks.h"
#include "plat/window.h"

namespace plat::gdi {

namespace {

// Owns every live Dc under the id that its HDC carries. The lock guards the map, not the Dc
// objects reached through it.
struct DcTable {
    std::mutex lock;
    std::unordered_map<DWORD, std::unique_ptr<Dc>> dcs;
    // Counts up for every DC, so the handle of a deleted one finds nothing instead of a newer DC,
    // until the counter wraps.
    DWORD next = 0x10000;
};

DcTable& Dcs()
{
    // Allocated once and never deleted, so DCs can still be looked up and deleted while static
    // objects are being destroyed.
    static DcTable* t = new DcTable;
    return *t;
}

// Must use the same stock index that InitDcDefaults stores in hBitmap, or handle and object would
// disagree.
std::shared_ptr<BitmapObj> StockBitmap() { return LookupAs<BitmapObj>(StockHandle(18), OBJ_BITMAP); }

} // namespace

Caps ScreenCaps() { return Caps{}; }

// The context goes before the surface it draws on. A printer surface still present belongs to a
// document that was never ended, and finishing it completes the PDF output. A memory DC leaves
// surface null, because its pixels belong to the selected bitmap.
Dc::~Dc()
{
    if (cr)
        cairo_destroy(cr);
    if (surface) {
        if (kind == DcKind::Printer)
            cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
}

// What drawing goes to: the selected bitmap for a memory DC, the DC's own surface otherwise. It is
// null for a printer DC outside a document. The pointer is borrowed.
cairo_surface_t* Dc::Target() const
{
    if (kind == DcKind::Memory)
        return st.bitmap ? st.bitmap->surface : nullptr;
    return surface;
}

// Answers the cairo context for the current target, or null when there is none. The context is
// kept between calls, but its matrix is reset each time, so a transformation set by one drawing
// call does not reach the next.
cairo_t* Dc::Cairo()
{
    cairo_surface_t* t = Target();
    if (!t)
        return nullptr;
    // A memory DC changes its target when another bitmap is selected. The old context holds a
    // reference to its surface, so that address cannot have been taken by a new one and the
    // comparison is reliable.
    if (cr && crTarget != t) {
        cairo_destroy(cr);
        cr = nullptr;
    }
    if (!cr) {
        cr = cairo_create(t);
        crTarget = t;
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr, fo);
        cairo_font_options_destroy(fo);
    }
    cairo_identity_matrix(cr);
    // PDF surfaces are measured in points, 72 to the inch: at 300 dpi, 300 device pixels become 72
    // points.
    if (kind == DcKind::Printer)
        cairo_scale(cr, 72.0 / dpi, 72.0 / dpi); // device pixels on PDF points
    return cr;
}

// The drawable area in device units. Printer, recording and screen DCs take it from their caps,
// whatever surface they hold; the other kinds use the size of their image, and fall back to the
// caps without one.
RECT Dc::Bounds() const
{
    switch (kind) {
    case DcKind::Printer:
    case DcKind::Recording:
    case DcKind::Screen:
        return RECT{0, 0, caps.horzRes, caps.vertRes};
    default:
        break;
    }
    cairo_surface_t* t = Target();
    if (t && cairo_surface_get_type(t) == CAIRO_SURFACE_TYPE_IMAGE)
        return RECT{0, 0, cairo_image_surface_get_width(t), cairo_image_surface_get_height(t)};
    return RECT{0, 0, caps.horzRes, caps.vertRes};
}

// Bounds cut by the visible region, then by the clip the program selected, all in device units.
// The two are kept apart so that resetting the program's clip cannot open up parts outside the
// visible region.
Region Dc::EffectiveClip() const
{
    Region r = Region::FromRect(Bounds());
    if (visible)
        r.Intersect(*visible);
    if (st.clip)
        r.Intersect(*st.clip);
    return r;
}

// Narrows the clip further to the real pixels. This matters for a screen DC, whose bounds are the
// whole screen while its surface is 1 x 1.
Region Dc::DrawClip() const
{
    Region r = EffectiveClip();
    cairo_surface_t* t = Target();
    if (t && cairo_surface_get_type(t) == CAIRO_SURFACE_TYPE_IMAGE)
        r.Intersect(Region::FromRect(
            RECT{0, 0, cairo_image_surface_get_width(t), cairo_image_surface_get_height(t)}));
    return r;
}

// The lock is released on return, so the pointer is good only until DeleteDC is called for the
// handle. Rehashing the map does not move the Dc, since the map holds pointers.
Dc* GetDcPtr(HDC h)
{
    if (!h)
        return nullptr;
    DcTable& t = Dcs();
    std::lock_guard g(t.lock);
    auto it = t.dcs.find(plat::HandleId(h));
    return it == t.dcs.end() ? nullptr : it->second.get();
}

HDC RegisterDc(std::unique_ptr<Dc> dc)
{
    DcTable& t = Dcs();
    std::lock_guard g(t.lock);
    DWORD id = t.next++;
    dc->id = id;
    t.dcs[id] = std::move(dc);
    return plat::MakeHandle<HDC>(id);
}

// Selects the stock objects. Each is stored twice, as the handle to give back to callers and as a
// shared pointer that keeps the object alive while selected. The kind must be set before this
// call, because only a memory DC gets the stock bitmap.
void InitDcDefaults(Dc& dc)
{
    DcState& s = dc.st;
    s.hPen = StockHandle(BLACK_PEN);
    s.pen = LookupAs<PenObj>(s.hPen, OBJ_PEN);
    s.hBrush = StockHandle(WHITE_BRUSH);
    s.brush = LookupAs<BrushObj>(s.hBrush, OBJ_BRUSH);
    s.hFont = StockHandle(SYSTEM_FONT);
    s.font = LookupAs<FontObj>(s.hFont, OBJ_FONT);
    s.hPalette = StockHandle(DEFAULT_PALETTE);
    s.palette = LookupAs<PaletteObj>(s.hPalette, OBJ_PAL);
    if (dc.kind == DcKind::Memory) {
        s.hBitmap = StockHandle(18);
        s.bitmap = StockBitmap();
    }
}

// Takes over the caller's reference to the surface; ~Dc drops it.
static HDC NewDc(DcKind kind, cairo_surface_t* surface)
{
    auto dc = std::make_unique<Dc>();
    dc->kind = kind;
    dc->surface = surface;
    InitDcDefaults(*dc);
    return RegisterDc(std::move(dc));
}

// ---- Mapping -------------------------------------------------------------------

Xform GetXform(const DcState& st)
{
    // The mapping is device = logical * scale + offset. With extents 200 over 100, window origin
    // 10 and viewport origin 50, the scale is 2 and the offset 50 - 20 = 30, so logical 20 lands
    // on 70. A window extent of 0 gives scale 1 and no division by zero.
    Xform x;
    if (st.mapMode != MM_TEXT) {
        x.sx = st.wndExt.cx ? double(st.vpExt.cx) / st.wndExt.cx : 1.0;
        x.sy = st.wndExt.cy ? double(st.vpExt.cy) / st.wndExt.cy : 1.0;
    }
    x.ox = st.vpOrg.x - st.wndOrg.x * x.sx;
    x.oy = st.vpOrg.y - st.wndOrg.y * x.sy;
    return x;
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. Rounding away from zero would
// make the step between neighbouring points uneven where coordinates change sign.
static LONG RoundL(double v) { return LONG(std::floor(v + 0.5)); }

POINT ToDevice(const Dc& dc, int x, int y)
{
    Xform t = GetXform(dc.st);
    return POINT{RoundL(x * t.sx + t.ox), RoundL(y * t.sy + t.oy)};
}

POINT ToLogical(const Dc& dc, int x, int y)
{
    // Divides by the scale; SetExtent refuses extents of 0 for this reason.
    Xform t = GetXform(dc.st);
    return POINT{RoundL((x - t.ox) / t.sx), RoundL((y - t.oy) / t.sy)};
}

RECT RectToDevice(const Dc& dc, const RECT& r)
{
    POINT a = ToDevice(dc, r.left, r.top), b = ToDevice(dc, r.right, r.bottom);
    RECT d{a.x, a.y, b.x, b.y};
    // An axis that runs the other way, as y does in the metric modes, swaps the edges, so they are
    // put back in order.
    NormaliseRect(d);
    return d;
}

// A length uses only the scale and loses its sign; origins play no part. Short lengths can round
// to 0.
int LenToDeviceX(const Dc& dc, int len) { return int(std::lround(std::fabs(len * GetXform(dc.st).sx))); }
int LenToDeviceY(const Dc& dc, int len) { return int(std::lround(std::fabs(len * GetXform(dc.st).sy))); }

// Makes one logical unit equally long on both axes by shrinking the viewport extent of the longer
// one; it never enlarges. With square pixels, a window of 100 x 100 and a viewport of 200 x 100, x
// is twice as long as y and its extent becomes 200 * 1 / 2 = 100. The sign, which is the axis
// direction, is kept, and the result is at least 1.
static void FixIsotropic(Dc& dc)
{
    DcState& s = dc.st;
    if (s.mapMode != MM_ISOTROPIC || !s.wndExt.cx || !s.wndExt.cy || !s.vpExt.cx || !s.vpExt.cy)
        return;
    // Size of one logical unit on each axis, in millimetres of the device.
    double xmm = std::fabs(double(s.vpExt.cx) * dc.caps.horzSize / (double(s.wndExt.cx) * dc.caps.horzRes));
    double ymm = std::fabs(double(s.vpExt.cy) * dc.caps.vertSize / (double(s.wndExt.cy) * dc.caps.vertRes));
    if (xmm > ymm) {
        LONG v = RoundL(std::fabs(s.vpExt.cx) * ymm / xmm);
        s.vpExt.cx = (s.vpExt.cx < 0 ? -1 : 1) * std::max<LONG>(v, 1);
    } else if (ymm > xmm) {
        LONG v = RoundL(std::fabs(s.vpExt.cy) * xmm / ymm);
        s.vpExt.cy = (s.vpExt.cy < 0 ? -1 : 1) * std::max<LONG>(v, 1);
    }
}

std::shared_ptr<const RealFont> CurrentFont(const Dc& dc)
{
    // Works on a copy, so the selected font keeps its logical size and is scaled anew after each
    // mapping change.
    LOGFONT lf = dc.st.font ? dc.st.font->lf : LOGFONT{};
    Xform t = GetXform(dc.st);
    // Sizes come from score files too: keep them within what a device can show.
    auto device = [](double v) { return std::max<LONG>(1, RoundL(std::min(std::fabs(v), 32767.0))); };
    // A height of 0 asks for the default and stays 0. The sign is taken off for scaling and put
    // back, because a negative height means character height and a positive one cell height. The
    // scaled size is held within 1 to 32767.
    if (lf.lfHeight)
        lf.lfHeight = (lf.lfHeight < 0 ? -1 : 1) * device(double(lf.lfHeight) * t.sy);
    if (lf.lfWidth)
        lf.lfWidth = device(double(lf.lfWidth) * t.sx);
    return RealiseFont(lf);
}

// ---- Records --------------------------------------------------------------------

DcRecord MakeRecord(const Dc& dc, DcOp op)
{
    DcRecord r;
    r.op = op;
    const DcState& s = dc.st;
    if (s.pen) {
        r.penStyle = s.pen->style;
        // Width 0 is recorded as one pixel, and a scaled width never falls below 1, so a thin pen
        // does not vanish at small scales.
        r.penWidth = s.pen->width ? std::max(1, LenToDeviceX(dc, s.pen->width)) : 1;
        r.penColor = s.pen->color;
    }
    if (s.brush) {
        r.brushHollow = s.brush->style == BS_NULL;
        r.brushColor = s.brush->color;
    }
    r.textColor = s.textColor;
    r.textAlign = s.textAlign;
    r.rop2 = s.rop2;
    return r;
}

void Record(Dc& dc, DcRecord rec) { dc.records.push_back(std::move(rec)); }

} // namespace plat::gdi

using namespace plat::gdi;

// ---- Creation -------------------------------------------------------------------

HDC GetWindowDC(HWND hWnd) { return GetDC(hWnd); }

namespace {

// The window system's seam: DCs over window surfaces.
HDC CreateWindowDC(HWND hWnd, const std::shared_ptr<plat::WindowSurface>& surface, const RECT* pClip)
{
    // A window without pixels still gets a working DC: a screen DC on a 1 x 1 dummy image, so
    // callers can measure and set attributes.
    if (!surface || !surface->bits || surface->width <= 0 || surface->height <= 0) {
        HDC h = NewDc(DcKind::Screen, cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
        GetDcPtr(h)->hwnd = hWnd;
        return h;
    }
    cairo_surface_t* s = cairo_image_surface_create_for_data(surface->bits.get(), CAIRO_FORMAT_ARGB32,
                                                             surface->width, surface->height, surface->stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    HDC h = NewDc(DcKind::Surface, s);
    Dc* dc = GetDcPtr(h);
    dc->hwnd = hWnd;
    // Cairo uses these pixels without owning them. The shared pointer holds them until the DC is
    // gone, even if the window replaces its surface meanwhile.
    dc->keepAlive = surface;
    // pClip is taken in device units, without any mapping.
    if (pClip)
        dc->visible = Region::FromRect(*pClip);
    return h;
}

void ReleaseWindowDC(HWND, HDC hDC) { DeleteDC(hDC); }

// The class background: a brush, or a system colour's number plus one.
BOOL FillWindowRect(HDC hDC, const RECT* pRect, HBRUSH hBrush)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(hBrush);
    if (!hBrush || !pRect)
        return FALSE;
    // Small values are colour numbers plus one, not handles: COLOR_WINDOW is 5, so 6 selects it.
    // The plus one keeps colour 0 apart from a null brush. The brush made here is deleted after
    // the fill.
    if (v <= 64) {
        HBRUSH b = CreateSolidBrush(GetSysColor(int(v) - 1));
        int r = FillRect(hDC, pRect, b);
        DeleteObject(b);
        return r != 0;
    }
    return FillRect(hDC, pRect, hBrush) != 0;
}

void RegisterWithWindows()
{
    // Static, so the address handed over stays valid for the whole run.
    static const plat::WindowDCProvider provider{CreateWindowDC, ReleaseWindowDC, FillWindowRect};
    plat::SetWindowDCProvider(&provider);
}

// The layer serves windows from the start, and again after a test replaced it.
[[maybe_unused]] const bool g_registered = [] {
    RegisterWithWindows();
    plat::test::AddResetHook(RegisterWithWindows);
    return true;
}();

} // namespace

HDC CreateCompatibleDC(HDC hdc)
{
    // NULL asks for a DC with the default caps; a handle that is not in the table fails.
    Dc* ref = GetDcPtr(hdc);
    if (hdc && !ref)
        return nullptr;
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Memory;
    // The caps are copied, so the memory DC reports the same resolution as its reference and
    // mapping modes scale alike on both.
    if (ref)
        dc->caps = ref->caps;
    InitDcDefaults(*dc);
    return RegisterDc(std::move(dc));
}

BOOL DeleteDC(HDC hdc)
{
    std::unique_ptr<Dc> dc;
    {
        DcTable& t = Dcs();
        std::lock_guard g(t.lock);
        auto it = t.dcs.find(plat::HandleId(hdc));
        if (it == t.dcs.end())
            return FALSE;
        // Taken out of the table under the lock but destroyed at the end of the function, so
        // cairo's cleanup does not run while the table is locked.
        dc = std::move(it->second);
        t.dcs.erase(it);
    }
    // Frees the bitmaps of the current and all saved states for other DCs; a mark left behind
    // would make SelectObject refuse them from then on.
    if (dc->st.bitmap)
        dc->st.bitmap->selectedIn = 0;
    for (auto& s : dc->saved)
        if (s.bitmap)
            s.bitmap->selectedIn = 0;
    return TRUE;
}

namespace plat {

HDC CreateImageDC(int nWidth, int nHeight, COLORREF crBackground)
{
    if (nWidth <= 0 || nHeight <= 0)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, nWidth, nHeight);
    // Cairo reports failure by the status of the returned object, not by null, so the error object
    // is destroyed as well.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, GetRValue(crBackground) / 255.0, GetGValue(crBackground) / 255.0,
                         GetBValue(crBackground) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return NewDc(DcKind::Image, s);
}

HDC CreateSurfaceDC(cairo_surface_t* pSurface)
{
    if (!pSurface)
        return nullptr;
    // The DC takes its own reference, so the caller keeps its own and must still release it.
    return NewDc(DcKind::Surface, cairo_surface_reference(pSurface));
}

void SetDCVisibleRects(HDC hdc, const RECT* pRects, int nCount)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return;
    // No rectangles means no restriction, not that nothing is visible.
    if (!pRects || nCount <= 0) {
        dc->visible.reset();
        return;
    }
    Region r;
    for (int i = 0; i < nCount; ++i)
        r.Unite(Region::FromRect(pRects[i]));
    dc->visible = r;
}

HDC CreatePrinterDC(LPCSTR lpszPath, int nWidthPx, int nHeightPx, int nDpi)
{
    if (nWidthPx <= 0 || nHeightPx <= 0 || nDpi <= 0)
        return nullptr;
    auto dc = std::make_unique<Dc>();
    // There is no surface yet: StartDoc creates it, and until then nothing can be drawn.
    dc->kind = DcKind::Printer;
    dc->dpi = nDpi;
    dc->pdfPath = lpszPath ? plat::Cp932ToUtf8(lpszPath) : "";
    dc->caps.horzRes = nWidthPx;
    dc->caps.vertRes = nHeightPx;
    // Millimetres from pixels: 2480 pixels at 300 dpi are 2480 * 25.4 / 300 = 209.97, rounded to
    // 210. The metric mapping modes rely on this size.
    dc->caps.horzSize = int(std::lround(nWidthPx * 25.4 / nDpi));
    dc->caps.vertSize = int(std::lround(nHeightPx * 25.4 / nDpi));
    dc->caps.logPixels = nDpi;
    dc->caps.printer = true;
    InitDcDefaults(*dc);
    return RegisterDc(std::move(dc));
}

HDC CreatePreviewDC(int nWidthPx, int nHeightPx, int nDpi)
{
    HDC hdc = CreatePrinterDC(nullptr, nWidthPx, nHeightPx, nDpi);
    // With this flag StartDoc needs no path and writes no file.
    if (Dc* dc = GetDcPtr(hdc))
        dc->preview = true;
    return hdc;
}

HDC CreateRecordingDC()
{
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Recording;
    InitDcDefaults(*dc);
    return RegisterDc(std::move(dc));
}

const std::vector<DcRecord>& GetRecords(HDC hdc)
{
    // An unknown handle gets this shared empty list, so the result can always be read. For a valid
    // DC the reference points into the DC and ends with it.
    static const std::vector<DcRecord> none;
    Dc* dc = GetDcPtr(hdc);
    return dc ? dc->records : none;
}

void ClearRecords(HDC hdc)
{
    if (Dc* dc = GetDcPtr(hdc))
        dc->records.clear();
}

cairo_surface_t* GetDCSurface(HDC hdc)
{
    Dc* dc = GetDcPtr(hdc);
    // Printer and screen DCs have no pixels worth reading. For a memory DC this is the selected
    // bitmap's surface; the pointer is borrowed and must not be destroyed.
    if (!dc || dc->kind == DcKind::Printer || dc->kind == DcKind::Screen)
        return nullptr;
    return dc->Target();
}

BOOL SaveSurfaceToPng(cairo_surface_t* pSurface, const char* pszPath)
{
    if (!pSurface || !pszPath)
        return FALSE;
    // Finishes pending drawing so that the file shows it.
    cairo_surface_flush(pSurface);
    return cairo_surface_write_to_png(pSurface, pszPath) == CAIRO_STATUS_SUCCESS;
}

BOOL SaveDCToPng(HDC hdc, const char* pszPath) { return SaveSurfaceToPng(GetDCSurface(hdc), pszPath); }

BOOL IsPrinterDC(HDC hdc)
{
    Dc* dc = GetDcPtr(hdc);
    return dc && dc->kind == DcKind::Printer;
}

} // namespace plat

// ---- Objects in DCs --------------------------------------------------------------

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj)
{
    // Handle and shared pointer are replaced together, and the previous handle is returned for
    // restoring. Palettes end in the default branch and fail, since they have their own function.
    Dc* dc = GetDcPtr(hdc);
    auto o = Lookup(hgdiobj);
    if (!dc || !o)
        return nullptr;
    DcState& s = dc->st;
    HGDIOBJ prev = nullptr;
    switch (o->type) {
    case OBJ_PEN:
        prev = s.hPen;
        s.hPen = hgdiobj;
        s.pen = std::static_pointer_cast<PenObj>(o);
        break;
    case OBJ_BRUSH:
        prev = s.hBrush;
        s.hBrush = hgdiobj;
        s.brush = std::static_pointer_cast<BrushObj>(o);
        break;
    case OBJ_FONT:
        prev = s.hFont;
        s.hFont = hgdiobj;
        s.font = std::static_pointer_cast<FontObj>(o);
        break;
    case OBJ_BITMAP: {
        auto b = std::static_pointer_cast<BitmapObj>(o);
        // Only memory DCs take bitmaps, and a bitmap may be in one DC at a time, because two would
        // draw on the same pixels. The stock bitmap is exempt: every new memory DC starts with it.
        if (dc->kind != DcKind::Memory || (b->selectedIn && b->selectedIn != dc->id && !b->stock))
            return nullptr;
        // The outgoing bitmap is marked free before the new one is marked with this DC's id.
        // Selecting the same bitmap again leaves the mark as it is.
        if (s.bitmap && s.bitmap != b)
            s.bitmap->selectedIn = 0;
        prev = s.hBitmap;
        s.hBitmap = hgdiobj;
        s.bitmap = b;
        if (!b->stock)
            b->selectedIn = dc->id;
        break;
    }
    case OBJ_REGION:
        // For a region the result is the clip's type cast to a handle, not a previous object.
        return reinterpret_cast<HGDIOBJ>(uintptr_t(SelectClipRgn(hdc, static_cast<HRGN>(hgdiobj))));
    default:
        return nullptr;
    }
    return prev;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL)
{
    Dc* dc = GetDcPtr(hdc);
    auto p = LookupAs<PaletteObj>(hpal, OBJ_PAL);
    if (!dc || !p)
        return nullptr;
    HGDIOBJ prev = dc->st.hPalette;
    dc->st.hPalette = hpal;
    dc->st.palette = p;
    return static_cast<HPALETTE>(prev);
}

// Nothing is ever remapped, so a valid DC reports 0 changed entries.
UINT RealizePalette(HDC hdc) { return GetDcPtr(hdc) ? 0 : GDI_ERROR; }

HGDIOBJ GetCurrentObject(HDC hdc, UINT uObjectType)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return nullptr;
    switch (uObjectType) {
    case OBJ_PEN:
        return dc->st.hPen;
    case OBJ_BRUSH:
        return dc->st.hBrush;
    case OBJ_FONT:
        return dc->st.hFont;
    case OBJ_PAL:
        return dc->st.hPalette;
    case OBJ_BITMAP:
        return dc->st.hBitmap;
    default:
        return nullptr;
    }
}

int SaveDC(HDC hdc)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->st);
    // The depth after saving doubles as the number to restore: the first save returns 1.
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || nSavedDC == 0)
        return FALSE;
    // Negative numbers count back from the latest save. With three states saved, -1 gives 3 + 1 -
    // 1 = 3, the last one, and -3 gives 1.
    int level = nSavedDC < 0 ? int(dc->saved.size()) + 1 + nSavedDC : nSavedDC;
    if (level < 1 || level > int(dc->saved.size()))
        return FALSE;
    auto oldBitmap = dc->st.bitmap;
    dc->st = dc->saved[size_t(level - 1)];
    // Drops the restored state and the ones saved after it. Restoring level 1 of three empties the
    // stack, so a level can be restored only once.
    dc->saved.resize(size_t(level - 1));
    // The restored state may hold another bitmap, so the marks follow: the old one is freed and
    // the restored one is marked as belonging to this DC.
    if (oldBitmap && oldBitmap != dc->st.bitmap)
        oldBitmap->selectedIn = 0;
    if (dc->st.bitmap && !dc->st.bitmap->stock)
        dc->st.bitmap->selectedIn = dc->id;
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int nIndex)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return 0;
    const Caps& c = dc->caps;
    switch (nIndex) {
    case DRIVERVERSION:
        return 0x400;
    case TECHNOLOGY:
        return c.printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE:
        return c.horzSize;
    case VERTSIZE:
        return c.vertSize;
    // Physical and printable size are the same, and the physical offsets below are 0: a page has
    // no unprintable margin.
    case HORZRES:
    case PHYSICALWIDTH:
        return c.horzRes;
    case VERTRES:
    case PHYSICALHEIGHT:
        return c.vertRes;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
        return -1;
    case NUMFONTS:
        return 0;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        // The diagonal for 36 by 36: the square root of 2592 is 50.9, rounded to 51.
        return 51;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return c.logPixels;
    case SIZEPALETTE:
    case NUMRESERVED:
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
        return 0;
    case COLORRES:
        return 24;
    default:
        return 0;
    }
}

// ---- Mapping ---------------------------------------------------------------------

int SetMapMode(HDC hdc, int fnMapMode)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || fnMapMode < MM_TEXT || fnMapMode > MM_ANISOTROPIC)
        return 0;
    DcState& s = dc->st;
    int prev = s.mapMode;
    const Caps& c = dc->caps;
    // Sets the window to the device's size in logical units and the viewport to its size in
    // pixels. The viewport height is negative, so y grows upwards. For a device 320 mm wide,
    // MM_LOMETRIC with 10 units per mm gives a window extent of 3200.
    auto metric = [&](double unitsPerMm) {
        s.wndExt = SIZE{RoundL(c.horzSize * unitsPerMm), RoundL(c.vertSize * unitsPerMm)};
        s.vpExt = SIZE{c.horzRes, -c.vertRes};
    };
    switch (fnMapMode) {
    case MM_TEXT:
        s.wndExt = s.vpExt = SIZE{1, 1};
        break;
    case MM_LOMETRIC:
        metric(10);
        break;
    case MM_HIMETRIC:
        metric(100);
        break;
    case MM_LOENGLISH:
        metric(100 / 25.4);
        break;
    case MM_HIENGLISH:
        metric(1000 / 25.4);
        break;
    case MM_TWIPS:
        // A twip is 1/1440 inch, and an inch has 25.4 mm.
        metric(1440 / 25.4);
        break;
    case MM_ISOTROPIC:
        // Entering the mode starts from the MM_LOMETRIC extents; setting it again keeps the
        // extents already chosen.
        if (prev != MM_ISOTROPIC)
            metric(10);
        break;
    // Keeps the extents of the previous mode until the caller sets new ones. No mode change
    // touches the origins.
    case MM_ANISOTROPIC:
        break;
    }
    s.mapMode = fnMapMode;
    return prev;
}

int GetMapMode(HDC hdc)
{
    Dc* dc = GetDcPtr(hdc);
    return dc ? dc->st.mapMode : 0;
}

namespace {

// The member pointer picks the field, so one body serves all the plain getters. Nothing is written
// to out on failure.
template <class T>
BOOL ReadState(HDC hdc, T* out, T DcState::*field)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->st.*field;
    return TRUE;
}

BOOL SetOrigin(HDC hdc, int x, int y, LPPOINT lpOld, POINT DcState::*field)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return FALSE;
    // Reads the old value before it is overwritten; a null lpOld means the caller does not want
    // it.
    if (lpOld)
        *lpOld = dc->st.*field;
    dc->st.*field = POINT{x, y};
    return TRUE;
}

BOOL SetExtent(HDC hdc, int cx, int cy, LPSIZE lpOld, SIZE DcState::*field)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return FALSE;
    if (lpOld)
        *lpOld = dc->st.*field;
    // In the fixed modes the call succeeds without effect. The old extent has been reported by
    // then, as it has when a zero extent is refused below.
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC)
        return TRUE; // fixed by the mapping mode
    if (cx == 0 || cy == 0)
        return FALSE;
    dc->st.*field = SIZE{cx, cy};
    // Only the viewport is ever shrunk, so in MM_ISOTROPIC the window extent should be set first
    // and the viewport extent last; otherwise the fit starts from a viewport already reduced.
    FixIsotropic(*dc);
    return TRUE;
}

} // namespace

BOOL SetWindowOrgEx(HDC hdc, int X, int Y, LPPOINT lpPoint) { return SetOrigin(hdc, X, Y, lpPoint, &DcState::wndOrg); }
BOOL SetViewportOrgEx(HDC hdc, int X, int Y, LPPOINT lpPoint) { return SetOrigin(hdc, X, Y, lpPoint, &DcState::vpOrg); }

BOOL OffsetWindowOrgEx(HDC hdc, int nXOffset, int nYOffset, LPPOINT lpPoint)
{
    Dc* dc = GetDcPtr(hdc);
    // The offset is in logical units here; for the viewport origin below it is in device units.
    return dc && SetWindowOrgEx(hdc, dc->st.wndOrg.x + nXOffset, dc->st.wndOrg.y + nYOffset, lpPoint);
}

BOOL OffsetViewportOrgEx(HDC hdc, int nXOffset, int nYOffset, LPPOINT lpPoint)
{
    Dc* dc = GetDcPtr(hdc);
    return dc && SetViewportOrgEx(hdc, dc->st.vpOrg.x + nXOffset, dc->st.vpOrg.y + nYOffset, lpPoint);
}

BOOL SetWindowExtEx(HDC hdc, int nXExtent, int nYExtent, LPSIZE lpSize)
{
    return SetExtent(hdc, nXExtent, nYExtent, lpSize, &DcState::wndExt);
}

BOOL SetViewportExtEx(HDC hdc, int nXExtent, int nYExtent, LPSIZE lpSize)
{
    return SetExtent(hdc, nXExtent, nYExtent, lpSize, &DcState::vpExt);
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT lpPoint) { return ReadState(hdc, lpPoint, &DcState::wndOrg); }
BOOL GetViewportOrgEx(HDC hdc, LPPOINT lpPoint) { return ReadState(hdc, lpPoint, &DcState::vpOrg); }
BOOL GetWindowExtEx(HDC hdc, LPSIZE lpSize) { return ReadState(hdc, lpSize, &DcState::wndExt); }
BOOL GetViewportExtEx(HDC hdc, LPSIZE lpSize) { return ReadState(hdc, lpSize, &DcState::vpExt); }

BOOL LPtoDP(HDC hdc, LPPOINT lpPoints, int nCount)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || (!lpPoints && nCount > 0))
        return FALSE;
    // Converts in place, each point rounded on its own.
    for (int i = 0; i < nCount; ++i)
        lpPoints[i] = ToDevice(*dc, lpPoints[i].x, lpPoints[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT lpPoints, int nCount)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || (!lpPoints && nCount > 0))
        return FALSE;
    for (int i = 0; i < nCount; ++i)
        lpPoints[i] = ToLogical(*dc, lpPoints[i].x, lpPoints[i].y);
    return TRUE;
}

// ---- Attributes --------------------------------------------------------------------

#define PLAT_DC_ATTRIBUTE(Type, SetName, GetName, field, bad)  \
    Type SetName(HDC hdc, Type v)                              \
    {                                                          \
        Dc* dc = GetDcPtr(hdc);                                \
        if (!dc)                                               \
            return bad;                                        \
        Type prev = dc->st.field;                              \
        dc->st.field = v;                                      \
        return prev;                                           \
    }                                                          \
    Type GetName(HDC hdc)                                      \
    {                                                          \
        Dc* dc = GetDcPtr(hdc);                                \
        return dc ? dc->st.field : bad;                        \
    }

// These setters store any value unchecked and return the old one; an unknown DC gives the last
// argument. The mode setters further down also check a range, limits included, and return 0 for a
// value outside it, leaving the mode unchanged.
PLAT_DC_ATTRIBUTE(COLORREF, SetTextColor, GetTextColor, textColor, CLR_INVALID)
PLAT_DC_ATTRIBUTE(COLORREF, SetBkColor, GetBkColor, bkColor, CLR_INVALID)
PLAT_DC_ATTRIBUTE(UINT, SetTextAlign, GetTextAlign, textAlign, GDI_ERROR)
PLAT_DC_ATTRIBUTE(int, SetTextCharacterExtra, GetTextCharacterExtra, charExtra, int(0x80000000))
#undef PLAT_DC_ATTRIBUTE

#define PLAT_DC_MODE(SetName, GetName, field, lo, hi)  \
    int SetName(HDC hdc, int v)                        \
    {                                                  \
        Dc* dc = GetDcPtr(hdc);                        \
        if (!dc || v < lo || v > hi)                   \
            return 0;                                  \
        int prev = dc->st.field;                       \
        dc->st.field = v;                              \
        return prev;                                   \
    }                                                  \
    int GetName(HDC hdc)                               \
    {                                                  \
        Dc* dc = GetDcPtr(hdc);                        \
        return dc ? dc->st.field : 0;                  \
    }

PLAT_DC_MODE(SetBkMode, GetBkMode, bkMode, TRANSPARENT, OPAQUE)
PLAT_DC_MODE(SetROP2, GetROP2, rop2, R2_BLACK, R2_WHITE)
PLAT_DC_MODE(SetPolyFillMode, GetPolyFillMode, polyFillMode, ALTERNATE, WINDING)
PLAT_DC_MODE(SetStretchBltMode, GetStretchBltMode, stretchMode, BLACKONWHITE, HALFTONE)
#undef PLAT_DC_MODE

BOOL MoveToEx(HDC hdc, int X, int Y, LPPOINT lpPoint)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return FALSE;
    if (lpPoint)
        *lpPoint = dc->st.cp;
    // Stored in logical units as given, so a later change of mapping also changes which pixel it
    // means.
    dc->st.cp = POINT{X, Y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lpPoint) { return ReadState(hdc, lpPoint, &DcState::cp); }

// ---- Clipping ------------------------------------------------------------------------

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return ERROR;
    // A null region removes the program's clip; the visible region still applies.
    if (!hrgn)
        dc->st.clip.reset();
    else {
        auto r = LookupAs<RegionObj>(hrgn, OBJ_REGION);
        if (!r)
            return ERROR;
        // Region coordinates are taken as device units, with no mapping. The rectangle functions
        // below convert from logical units first.
        dc->st.clip = r->rgn;
    }
    return dc->EffectiveClip().Type();
}

int IntersectClipRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return ERROR;
    Region r = Region::FromRect(RectToDevice(*dc, RECT{nLeftRect, nTopRect, nRightRect, nBottomRect}));
    // No clip means that everything is allowed, so the rectangle itself becomes the clip.
    if (dc->st.clip)
        dc->st.clip->Intersect(r);
    else
        dc->st.clip = r;
    return dc->EffectiveClip().Type();
}

int ExcludeClipRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return ERROR;
    Region r = Region::FromRect(RectToDevice(*dc, RECT{nLeftRect, nTopRect, nRightRect, nBottomRect}));
    // Something must be there to subtract from, so an absent clip is first made explicit as the
    // full bounds.
    if (!dc->st.clip)
        dc->st.clip = Region::FromRect(dc->Bounds());
    dc->st.clip->Subtract(r);
    return dc->EffectiveClip().Type();
}

int GetClipBox(HDC hdc, LPRECT lprc)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !lprc)
        return ERROR;
    Region r = dc->EffectiveClip();
    RECT b = r.Box();
    POINT a = ToLogical(*dc, b.left, b.top), c = ToLogical(*dc, b.right, b.bottom);
    *lprc = RECT{a.x, a.y, c.x, c.y};
    // With y pointing upwards the conversion swaps top and bottom, so they are put in order for
    // the caller.
    NormaliseRect(*lprc);
    return r.Type();
}

BOOL RectVisible(HDC hdc, const RECT* lprc)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !lprc)
        return FALSE;
    // True as soon as part of the rectangle lies within the clip.
    return dc->EffectiveClip().Overlaps(RectToDevice(*dc, *lprc));
}

BOOL PtVisible(HDC hdc, int X, int Y)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc)
        return FALSE;
    POINT p = ToDevice(*dc, X, Y);
    return dc->EffectiveClip().Contains(p.x, p.y);
}

// ---- Printing -------------------------------------------------------------------------

int StartDoc(HDC hdc, const DOCINFO* lpdi)
{
    Dc* dc = GetDcPtr(hdc);
    // One document at a time: a second StartDoc before EndDoc or AbortDoc fails, so the open
    // surface is not lost.
    if (!dc || dc->kind != DcKind::Printer || dc->inDoc)
        return -1;
    // An output name in lpdi wins over the path the DC was created with. Without either, only a
    // preview can start.
    std::string path = lpdi && lpdi->lpszOutput ? plat::Cp932ToUtf8(lpdi->lpszOutput) : dc->pdfPath;
    if (path.empty() && !dc->preview)
        return -1;
    // Page size in points: 2480 pixels at 300 dpi are 2480 * 72 / 300 = 595.2.
    const double w = dc->caps.horzRes * 72.0 / dc->dpi, h = dc->caps.vertRes * 72.0 / dc->dpi;
    // With no write function cairo discards the output, so a preview takes the same drawing path
    // as a print.
    cairo_surface_t* s = dc->preview ? cairo_pdf_surface_create_for_stream(nullptr, nullptr, w, h)
                                     : cairo_pdf_surface_create(path.c_str(), w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return -1;
    }
    if (lpdi && lpdi->lpszDocName)
        cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, plat::Cp932ToUtf8(lpdi->lpszDocName).c_str());
    // Remembered because AbortDoc removes the file by this name; it also becomes the default for
    // the next document.
    dc->pdfPath = path;
    dc->surface = s;
    dc->inDoc = true;
    dc->pages = 0;
    return 1;
}

int StartPage(HDC hDC)
{
    Dc* dc = GetDcPtr(hDC);
    // Nothing to prepare: cairo starts a page with the first drawing after the last one ended.
    return dc && dc->inDoc ? 1 : -1;
}

int EndPage(HDC hdc)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !dc->inDoc)
        return -1;
    // Cairo() creates the context if the page was never drawn on, so a blank page is emitted too.
    if (cairo_t* cr = dc->Cairo())
        cairo_show_page(cr);
    ++dc->pages;
    return 1;
}

// The context is dropped first because it holds a reference to the surface. Clearing the pointers
// makes Target answer null again and keeps ~Dc from releasing them a second time.
static int FinishDoc(Dc* dc)
{
    if (dc->cr) {
        cairo_destroy(dc->cr);
        dc->cr = nullptr;
        dc->crTarget = nullptr;
    }
    cairo_surface_finish(dc->surface);
    // Read only after finishing, since that is when the rest of the PDF is written and a write
    // error such as a full disk can show.
    int ok = cairo_surface_status(dc->surface) == CAIRO_STATUS_SUCCESS ? 1 : -1;
    cairo_surface_destroy(dc->surface);
    dc->surface = nullptr;
    dc->inDoc = false;
    return ok;
}

int EndDoc(HDC hdc)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !dc->inDoc)
        return -1;
    return FinishDoc(dc);
}

int AbortDoc(HDC hdc)
{
    Dc* dc = GetDcPtr(hdc);
    if (!dc || !dc->inDoc)
        return -1;
    // The PDF is finished even when aborted, which closes the file before it is removed. A preview
    // has no file to remove.
    FinishDoc(dc);
    if (!dc->preview)
        std::remove(dc->pdfPath.c_str());
    return 1;
}
