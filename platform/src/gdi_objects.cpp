// Drawing objects behind handles: pens, brushes, fonts, regions, palettes and
// bitmaps, with the stock objects and the region arithmetic.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "gdi_internal.h"

namespace plat::gdi {

// ---- Regions ---------------------------------------------------------------

bool NormaliseRect(RECT& r)
{
    // Corners may come in either order: {10,5,2,9} becomes {2,5,10,9}. The caller's rectangle is
    // reordered even when the answer is false.
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    // Right and bottom edges are exclusive, so equal edges hold no pixel and count as empty.
    return r.left < r.right && r.top < r.bottom;
}

// An empty rectangle gives a region with no pieces rather than one empty piece. Empty() and Type()
// rely on this, since they look only at the number of pieces.
Region Region::FromRect(const RECT& r)
{
    Region g;
    RECT n = r;
    if (NormaliseRect(n))
        g.rects.push_back(n);
    return g;
}

RECT Region::Box() const
{
    if (rects.empty())
        return RECT{0, 0, 0, 0};
    // Starts from the first piece, not from zeros, which would stretch the box to the origin. For
    // {5,5,8,8} alone the box is {5,5,8,8}.
    RECT b = rects[0];
    for (const RECT& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

// Cuts each piece with each piece of the other region and keeps the non-empty overlaps. If the
// pieces of both operands are disjoint, so are the results. An empty operand leaves an empty
// region.
void Region::Intersect(const Region& other)
{
    std::vector<RECT> out;
    for (const RECT& a : rects)
        for (const RECT& b : other.rects) {
            RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
            if (r.left < r.right && r.top < r.bottom)
                out.push_back(r);
        }
    rects = std::move(out);
}

// Appends what is left of a once b is cut out, as up to four disjoint pieces: full-width strips
// above and below, then left and right parts limited to the rows between them. Cutting {3,3,6,6}
// from {0,0,10,10} gives {0,0,10,3}, {0,6,10,10}, {0,3,3,6} and {6,3,10,6}.
static void SubtractRect(const RECT& a, const RECT& b, std::vector<RECT>& out)
{
    // Rectangles that merely share an edge do not overlap, so a is kept whole.
    if (b.left >= a.right || b.right <= a.left || b.top >= a.bottom || b.bottom <= a.top) {
        out.push_back(a);
        return;
    }
    if (b.top > a.top)
        out.push_back(RECT{a.left, a.top, a.right, b.top});
    if (b.bottom < a.bottom)
        out.push_back(RECT{a.left, b.bottom, a.right, a.bottom});
    // The side pieces take only the rows common to a and b; using a's full height would cover the
    // corners twice.
    LONG top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
    if (b.left > a.left)
        out.push_back(RECT{a.left, top, b.left, bottom});
    if (b.right < a.right)
        out.push_back(RECT{b.right, top, a.right, bottom});
}

// Each rectangle of the other region is cut from what the previous ones left. The argument must be
// a different object, because rects is replaced while other.rects is still being walked.
void Region::Subtract(const Region& other)
{
    for (const RECT& b : other.rects) {
        std::vector<RECT> out;
        for (const RECT& a : rects)
            SubtractRect(a, b, out);
        rects = std::move(out);
    }
}

void Region::Unite(const Region& other)
{
    // Keep the pieces disjoint so that later subtractions stay exact.
    Region add = other;
    // Trims the copy, not this region, so existing pieces stay as they are and only the newly
    // covered area is appended. Neighbouring pieces are not merged.
    add.Subtract(*this);
    rects.insert(rects.end(), add.rects.begin(), add.rects.end());
}

void Region::Offset(int dx, int dy)
{
    for (RECT& r : rects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

// Left and top edges belong to a piece, right and bottom do not: {0,0,10,10} contains (9,9) but
// not (10,10).
bool Region::Contains(int x, int y) const
{
    for (const RECT& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

bool Region::Overlaps(const RECT& q) const
{
    for (const RECT& r : rects)
        if (q.left < r.right && q.right > r.left && q.top < r.bottom && q.bottom > r.top)
            return true;
    return false;
}

// Classifies by the number of pieces, not by the outline: two touching pieces that together form
// one rectangle still report COMPLEXREGION.
int Region::Type() const
{
    if (rects.empty())
        return NULLREGION;
    return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// ---- The handle table --------------------------------------------------------

namespace {

// Maps handle ids to objects and holds one reference to each. The mutex guards the map and the
// counter, not the contents of the objects.
struct Table {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<Object>> objects;
    // Only counts up, so the id of a deleted object is not handed out again until the counter
    // wraps, and an old handle fails in Lookup instead of reaching a newer object.
    DWORD next = 0x100;
};

Table& GetTable()
{
    static Table* t = new Table; // lives for the process: DCs may outlive static destruction
    return *t;
}

} // namespace

// The table shares ownership from here until Unregister. A null object gives a null handle and
// uses up no id.
HGDIOBJ Register(std::shared_ptr<Object> obj)
{
    if (!obj)
        return nullptr;
    Table& t = GetTable();
    std::lock_guard g(t.lock);
    DWORD id = t.next++;
    t.objects[id] = std::move(obj);
    return plat::MakeHandle<HGDIOBJ>(id);
}

// The returned pointer is copied under the lock, so the object stays alive for the caller even if
// its handle is deleted meanwhile.
std::shared_ptr<Object> Lookup(HGDIOBJ h)
{
    if (!h)
        return nullptr;
    Table& t = GetTable();
    std::lock_guard g(t.lock);
    auto it = t.objects.find(plat::HandleId(h));
    return it == t.objects.end() ? nullptr : it->second;
}

static void Unregister(HGDIOBJ h)
{
    Table& t = GetTable();
    std::lock_guard g(t.lock);
    t.objects.erase(plat::HandleId(h));
}

BitmapObj::~BitmapObj()
{
    if (surface)
        cairo_surface_destroy(surface);
}

// The result is not yet registered; the caller does that. RGB24 surfaces use four bytes per pixel,
// which the bmWidthBytes figure in GetObject depends on.
static std::shared_ptr<BitmapObj> MakeBitmap(int w, int h)
{
    auto b = std::make_shared<BitmapObj>();
    b->type = OBJ_BITMAP;
    b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    // Cairo reports failure through an error surface, not a null pointer, hence the status check.
    // The early return drops b, whose destructor releases that surface.
    if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    b->width = w;
    b->height = h;
    return b;
}

static std::shared_ptr<PenObj> NewPen(int style, int width, COLORREF color, bool stock = false)
{
    auto p = std::make_shared<PenObj>();
    p->type = OBJ_PEN;
    p->stock = stock;
    p->style = style;
    p->width = width;
    // Keeps the three colour bytes and drops the high byte of the COLORREF: 0x020000FF is stored
    // as 0x0000FF.
    p->color = color & 0xFFFFFF;
    return p;
}

static std::shared_ptr<BrushObj> NewBrush(UINT style, COLORREF color, bool stock = false)
{
    auto b = std::make_shared<BrushObj>();
    b->type = OBJ_BRUSH;
    b->stock = stock;
    b->style = style;
    b->color = color & 0xFFFFFF;
    return b;
}

// The table is built once, on the first call, and its handles stay the same afterwards. Objects
// made here carry the stock flag, which makes DeleteObject leave them registered.
HGDIOBJ StockHandle(int index)
{
    static HGDIOBJ* stock = [] {
        // The trailing parentheses zero the array, so slot 9, which is never filled, yields a null
        // handle.
        auto* s = new HGDIOBJ[19]();
        auto brush = [](UINT style, COLORREF c) { return Register(NewBrush(style, c, true)); };
        auto pen = [](int style, COLORREF c) { return Register(NewPen(style, 0, c, true)); };
        // A positive height asks for a cell height, a negative one for a character height, as
        // usual in a LOGFONT; width 0 leaves the width to the font.
        auto font = [](LONG h, LONG w, LONG weight, BYTE charset, BYTE pitch, const char* face) {
            auto f = std::make_shared<FontObj>();
            f->type = OBJ_FONT;
            f->stock = true;
            f->lf.lfHeight = h;
            f->lf.lfWidth = w;
            f->lf.lfWeight = weight;
            f->lf.lfCharSet = charset;
            f->lf.lfOutPrecision = OUT_STRING_PRECIS;
            f->lf.lfClipPrecision = CLIP_STROKE_PRECIS;
            f->lf.lfQuality = DRAFT_QUALITY;
            f->lf.lfPitchAndFamily = pitch;
            // Copies at most LF_FACESIZE - 1 bytes into a zeroed LOGFONT, so the name stays
            // terminated.
            std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
            return Register(f);
        };
        s[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
        s[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
        s[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
        s[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
        s[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
        s[NULL_BRUSH] = brush(BS_NULL, 0);
        s[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
        s[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
        s[NULL_PEN] = pen(PS_NULL, 0);
        // The system font of a Japanese system: 16 pixels, half-width 8.
        s[SYSTEM_FONT] = font(16, 8, FW_BOLD, SHIFTJIS_CHARSET, VARIABLE_PITCH | FF_SWISS, "System");
        s[SYSTEM_FIXED_FONT] = font(16, 8, FW_NORMAL, SHIFTJIS_CHARSET, FIXED_PITCH | FF_MODERN, "System");
        // An alias: both indices return the same handle, so SYSTEM_FONT must be filled in first.
        s[DEVICE_DEFAULT_FONT] = s[SYSTEM_FONT];
        s[OEM_FIXED_FONT] = s[SYSTEM_FIXED_FONT];
        s[ANSI_FIXED_FONT] = font(-12, 0, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Courier New");
        s[ANSI_VAR_FONT] = font(-12, 0, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "Arial");
        s[DEFAULT_GUI_FONT] = font(-12, 0, FW_NORMAL, SHIFTJIS_CHARSET, VARIABLE_PITCH | FF_SWISS,
                                   "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e"); // ＭＳ Ｐゴシック
        auto pal = std::make_shared<PaletteObj>();
        pal->type = OBJ_PAL;
        pal->stock = true;
        static const BYTE sys[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                        {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                        {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        for (auto& c : sys)
            pal->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
        s[DEFAULT_PALETTE] = Register(pal);
        // The one-pixel bitmap of a new memory DC.
        auto bmp = MakeBitmap(1, 1);
        bmp->stock = true;
        // Changes only the depth that GetObject reports; the surface itself is RGB24 like that of
        // other bitmaps.
        bmp->bitsPixel = 1;
        s[18] = Register(bmp);
        return s;
    }();
    if (index < 0 || index > 18)
        return nullptr;
    return stock[index];
}

} // namespace plat::gdi

using namespace plat::gdi;

HGDIOBJ GetStockObject(int fnObject)
{
    if (fnObject == 9 || fnObject == 18)
        return nullptr; // unused numbers; 18 is the layer's own stock bitmap
    return StockHandle(fnObject);
}

// Stores a copy of the request, so the caller's structure may go away. No typeface is matched at
// this point.
HFONT CreateFontIndirect(const LOGFONT* lplf)
{
    if (!lplf)
        return nullptr;
    auto f = std::make_shared<FontObj>();
    f->type = OBJ_FONT;
    f->lf = *lplf;
    f->lf.lfFaceName[LF_FACESIZE - 1] = '\0'; // a face from a file may lack its terminator
    return static_cast<HFONT>(Register(f));
}

HFONT CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int fnWeight, DWORD fdwItalic,
                 DWORD fdwUnderline, DWORD fdwStrikeOut, DWORD fdwCharSet, DWORD fdwOutputPrecision,
                 DWORD fdwClipPrecision, DWORD fdwQuality, DWORD fdwPitchAndFamily, LPCSTR lpszFace)
{
    // Zeroed first, so a null face name leaves an empty string and the bounded copy below stays
    // terminated.
    LOGFONT lf{};
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = fnWeight;
    lf.lfItalic = BYTE(fdwItalic);
    lf.lfUnderline = BYTE(fdwUnderline);
    lf.lfStrikeOut = BYTE(fdwStrikeOut);
    lf.lfCharSet = BYTE(fdwCharSet);
    lf.lfOutPrecision = BYTE(fdwOutputPrecision);
    lf.lfClipPrecision = BYTE(fdwClipPrecision);
    lf.lfQuality = BYTE(fdwQuality);
    lf.lfPitchAndFamily = BYTE(fdwPitchAndFamily);
    if (lpszFace)
        std::strncpy(lf.lfFaceName, lpszFace, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

HPEN CreatePen(int fnPenStyle, int nWidth, COLORREF crColor)
{
    // The test relies on the pen styles being consecutive numbers. Anything outside them becomes a
    // solid pen, and a negative width becomes 0.
    if (fnPenStyle < PS_SOLID || fnPenStyle > PS_INSIDEFRAME)
        fnPenStyle = PS_SOLID;
    return static_cast<HPEN>(Register(NewPen(fnPenStyle, nWidth < 0 ? 0 : nWidth, crColor)));
}

// The width in a LOGPEN is a POINT of which only x counts.
HPEN CreatePenIndirect(const LOGPEN* lplgpn)
{
    return lplgpn ? CreatePen(int(lplgpn->lopnStyle), lplgpn->lopnWidth.x, lplgpn->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF crColor)
{
    return static_cast<HBRUSH>(Register(NewBrush(BS_SOLID, crColor)));
}

// Only BS_NULL survives as a style. Any other is stored as BS_SOLID with lbColor, so GetObject
// later reports BS_SOLID, not the style that was asked for.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lplb)
{
    if (!lplb)
        return nullptr;
    // Hatched brushes draw solid.
    return static_cast<HBRUSH>(Register(NewBrush(lplb->lbStyle == BS_NULL ? BS_NULL : BS_SOLID, lplb->lbColor)));
}

// Corners may be given in any order. An empty rectangle still yields a valid handle, to an empty
// region, which can serve as the destination of CombineRgn.
HRGN CreateRectRgn(int nLeftRect, int nTopRect, int nRightRect, int nBottomRect)
{
    auto r = std::make_shared<RegionObj>();
    r->type = OBJ_REGION;
    r->rgn = Region::FromRect(RECT{nLeftRect, nTopRect, nRightRect, nBottomRect});
    return static_cast<HRGN>(Register(r));
}

HRGN CreateRectRgnIndirect(LPCRECT lprc)
{
    return lprc ? CreateRectRgn(lprc->left, lprc->top, lprc->right, lprc->bottom) : nullptr;
}

// The destination must already be a region; its old contents are replaced. The second source is
// ignored for RGN_COPY. On ERROR the destination keeps its contents.
int CombineRgn(HRGN hrgnDest, HRGN hrgnSrc1, HRGN hrgnSrc2, int fnCombineMode)
{
    auto d = LookupAs<RegionObj>(hrgnDest, OBJ_REGION);
    auto a = LookupAs<RegionObj>(hrgnSrc1, OBJ_REGION);
    auto b = LookupAs<RegionObj>(hrgnSrc2, OBJ_REGION);
    if (!d || !a || (fnCombineMode != RGN_COPY && !b))
        return ERROR;
    // Working on a copy lets the destination be the same region as either source.
    Region r = a->rgn;
    switch (fnCombineMode) {
    case RGN_AND:
        r.Intersect(b->rgn);
        break;
    case RGN_OR:
        r.Unite(b->rgn);
        break;
    case RGN_DIFF:
        r.Subtract(b->rgn);
        break;
    // Joins a without b to b without a. For {0,0,10,10} and {5,0,15,10} that is {0,0,5,10} and
    // {10,0,15,10}, reported as COMPLEXREGION.
    case RGN_XOR: {
        Region other = b->rgn;
        other.Subtract(a->rgn);
        r.Subtract(b->rgn);
        r.Unite(other);
        break;
    }
    case RGN_COPY:
        break;
    default:
        return ERROR;
    }
    d->rgn = std::move(r);
    return d->rgn.Type();
}

BOOL SetRectRgn(HRGN hrgn, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect)
{
    auto r = LookupAs<RegionObj>(hrgn, OBJ_REGION);
    if (!r)
        return FALSE;
    r->rgn = Region::FromRect(RECT{nLeftRect, nTopRect, nRightRect, nBottomRect});
    return TRUE;
}

// An empty region writes an all-zero box and returns NULLREGION; on ERROR nothing is written.
int GetRgnBox(HRGN hrgn, LPRECT lprc)
{
    auto r = LookupAs<RegionObj>(hrgn, OBJ_REGION);
    if (!r || !lprc)
        return ERROR;
    *lprc = r->rgn.Box();
    return r->rgn.Type();
}

BOOL PtInRegion(HRGN hrgn, int X, int Y)
{
    auto r = LookupAs<RegionObj>(hrgn, OBJ_REGION);
    return r && r->rgn.Contains(X, Y);
}

int OffsetRgn(HRGN hrgn, int nXOffset, int nYOffset)
{
    auto r = LookupAs<RegionObj>(hrgn, OBJ_REGION);
    if (!r)
        return ERROR;
    r->rgn.Offset(nXOffset, nYOffset);
    return r->rgn.Type();
}

HPALETTE CreatePalette(const LOGPALETTE* lplgpl)
{
    // Refuses a palette without entries, so a palette made here has at least one.
    if (!lplgpl || lplgpl->palNumEntries == 0)
        return nullptr;
    auto p = std::make_shared<PaletteObj>();
    p->type = OBJ_PAL;
    p->entries.assign(lplgpl->palPalEntry, lplgpl->palPalEntry + lplgpl->palNumEntries);
    return static_cast<HPALETTE>(Register(p));
}

// Without a buffer it returns the total number of entries, whatever the start index. Otherwise it
// returns how many were copied: with 20 entries, start 18 and a request for 5, that is 2. A start
// past the end copies none.
UINT GetPaletteEntries(HPALETTE hpal, UINT iStartIndex, UINT nEntries, PALETTEENTRY* lppe)
{
    auto p = LookupAs<PaletteObj>(hpal, OBJ_PAL);
    if (!p)
        return 0;
    if (!lppe)
        return UINT(p->entries.size());
    UINT n = 0;
    for (UINT i = iStartIndex; i < p->entries.size() && n < nEntries; ++i)
        lppe[n++] = p->entries[i];
    return n;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight)
{
    // The product is taken in 64 bits because 65536 x 65536 would overflow an int. The limit is
    // 2^28 pixels, so 16384 x 16384 just passes. The DC need only exist; its format is not
    // consulted.
    if (!GetDcPtr(hdc) || nWidth < 0 || nHeight < 0 || (int64_t(nWidth) * nHeight) > (int64_t(1) << 28))
        return nullptr;
    // A zero width or height becomes one pixel, so the surface is never empty.
    auto b = MakeBitmap(std::max(nWidth, 1), std::max(nHeight, 1));
    return b ? static_cast<HBITMAP>(Register(b)) : nullptr;
}

BOOL DeleteObject(HGDIOBJ hObject)
{
    // This reference outlives the call to Unregister, so if it is the last one, the destructor
    // runs after the table lock has been released.
    auto o = Lookup(hObject);
    if (!o)
        return FALSE;
    // Deleting a stock object reports success but changes nothing, so its shared handle keeps
    // working.
    if (o->stock)
        return TRUE;
    // A DC that still holds the object keeps it alive until it is selected out.
    Unregister(hObject);
    return TRUE;
}

// Object handles are looked up first, then DC handles. Every DC kind except Memory reports OBJ_DC,
// including printer and recording ones.
DWORD GetObjectType(HGDIOBJ h)
{
    if (auto o = Lookup(h))
        return o->type;
    if (Dc* dc = GetDcPtr(reinterpret_cast<HDC>(h)))
        return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    return 0;
}

// Types without a case below, such as regions, return 0, the same as an unknown handle.
int GetObject(HGDIOBJ hgdiobj, int cbBuffer, LPVOID lpvObject)
{
    auto o = Lookup(hgdiobj);
    if (!o)
        return 0;
    // With no buffer, returns the size needed; otherwise copies as much as fits and returns that
    // count. A palette's 2-byte answer in an 8-byte buffer returns 2, and a buffer size of 0 or
    // less returns 0.
    auto give = [&](const void* p, int n) {
        if (!lpvObject)
            return n;
        int c = std::min(n, cbBuffer);
        if (c <= 0)
            return 0;
        std::memcpy(lpvObject, p, size_t(c));
        return c;
    };
    switch (o->type) {
    case OBJ_FONT:
        return give(&static_cast<FontObj&>(*o).lf, int(sizeof(LOGFONT)));
    case OBJ_PEN: {
        auto& p = static_cast<PenObj&>(*o);
        LOGPEN lp{UINT(p.style), POINT{p.width, 0}, p.color};
        return give(&lp, int(sizeof lp));
    }
    case OBJ_BRUSH: {
        auto& b = static_cast<BrushObj&>(*o);
        LOGBRUSH lb{b.style, b.color, 0};
        return give(&lb, int(sizeof lb));
    }
    case OBJ_PAL: {
        // A palette gives only its entry count; the colours come from GetPaletteEntries.
        WORD n = WORD(static_cast<PaletteObj&>(*o).entries.size());
        return give(&n, int(sizeof n));
    }
    case OBJ_BITMAP: {
        auto& b = static_cast<BitmapObj&>(*o);
        // The row size is four bytes per pixel whatever depth is reported, and the bits pointer is
        // null because pixels are not exposed here.
        BITMAP bm{0, b.width, b.height, b.width * 4, 1, WORD(b.bitsPixel), nullptr};
        return give(&bm, int(sizeof bm));
    }
    default:
        return 0;
    }
}
