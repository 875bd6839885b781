// Shared state of the GDI layer: objects behind handles, device contexts,
// realised fonts. Private to the platform library.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plat/gdi.h"
#include "plat/surface.h"

typedef struct FT_FaceRec_* FT_Face;

namespace plat::gdi {

using plat::DcOp;
using plat::DcRecord;

// ---- Regions: a union of rectangles (device units) --------------------------

struct Region {
    std::vector<RECT> rects;

    static Region FromRect(const RECT& r);
    bool Empty() const { return rects.empty(); }
    RECT Box() const;
    void Intersect(const Region& other);
    void Subtract(const Region& other);
    void Unite(const Region& other);
    void Offset(int dx, int dy);
    bool Contains(int x, int y) const;
    bool Overlaps(const RECT& r) const;
    int Type() const;
};

bool NormaliseRect(RECT& r); // FALSE when empty after ordering the corners

// ---- Objects -----------------------------------------------------------------

struct Object {
    DWORD type = 0; // OBJ_*
    bool stock = false;
    virtual ~Object() = default;
};

struct PenObj : Object {
    int style = PS_SOLID;
    int width = 0;
    COLORREF color = 0;
};

struct BrushObj : Object {
    UINT style = BS_SOLID;
    COLORREF color = 0;
};

struct FontObj : Object {
    LOGFONT lf{};
};

struct RegionObj : Object {
    Region rgn;
};

struct PaletteObj : Object {
    std::vector<PALETTEENTRY> entries;
};

struct BitmapObj : Object {
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    int bitsPixel = 32;
    DWORD selectedIn = 0; // id of the DC holding it, 0 when none
    ~BitmapObj() override;
};

HGDIOBJ Register(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Lookup(HGDIOBJ h);
template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ h, DWORD type)
{
    auto o = Lookup(h);
    if (!o || o->type != type)
        return nullptr;
    return std::static_pointer_cast<T>(o);
}
HGDIOBJ StockHandle(int index);

// ---- Fonts ---------------------------------------------------------------------

struct Face; // a loaded font file (gdi_font.cpp)

// A LOGFONT resolved to a face, at a device size.
struct RealFont {
    const Face* face = nullptr;
    const Face* fallback = nullptr; // for characters the face lacks
    double ppemX = 16;
    double ppemY = 16;
    bool synthBold = false;
    bool synthItalic = false;
    bool symbol = false;         // glyph codes, no code-page conversion
    BYTE charset = ANSI_CHARSET; // what the request asked for
    std::string faceName;        // what GetTextFace reports (CP932)
    TEXTMETRIC tm{};             // device pixels
    int underlinePos = 0;        // below the baseline, device pixels
    int underlineSize = 1;
    int strikePos = 0;           // above the baseline
    int strikeSize = 1;
    BOOL underline = FALSE;
    BOOL strikeOut = FALSE;
};

// lfHeight/lfWidth in device pixels already.
std::shared_ptr<const RealFont> RealiseFont(const LOGFONT& lfDevice);

struct Glyph {
    const Face* face = nullptr;
    unsigned index = 0;  // glyph index in the face
    int advance = 0;     // device pixels
    int byteIndex = 0;   // first byte of the character in the text
    int byteCount = 1;
    bool draw = true;    // false for control characters
    unsigned code = 0;   // the character (Unicode) or glyph code
};

// Characters of a text with their glyphs and advances (without char extra).
std::vector<Glyph> LayoutText(const RealFont& rf, const char* text, int count);
// ABC widths of one character code in device pixels.
ABC CharABC(const RealFont& rf, UINT code);
cairo_font_face_t* CairoFace(const Face* face, bool bold, bool italic);
double FaceScaleX(const RealFont& rf, const Face* face);
double FaceScaleY(const RealFont& rf, const Face* face);
void FontsRootChanged();

// ---- Device contexts -----------------------------------------------------------

enum class DcKind { Screen, Memory, Surface, Image, Printer, Recording };

struct Caps {
    int horzRes = 1600;
    int vertRes = 1200;
    int horzSize = 160;
    int vertSize = 120;
    int logPixels = 96;
    bool printer = false;
};

struct DcState {
    int mapMode = MM_TEXT;
    POINT wndOrg{0, 0};
    POINT vpOrg{0, 0};
    SIZE wndExt{1, 1};
    SIZE vpExt{1, 1};
    std::shared_ptr<PenObj> pen;
    std::shared_ptr<BrushObj> brush;
    std::shared_ptr<FontObj> font;
    std::shared_ptr<PaletteObj> palette;
    std::shared_ptr<BitmapObj> bitmap;
    HGDIOBJ hPen = nullptr;
    HGDIOBJ hBrush = nullptr;
    HGDIOBJ hFont = nullptr;
    HGDIOBJ hPalette = nullptr;
    HGDIOBJ hBitmap = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = 0;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int charExtra = 0;
    POINT cp{0, 0};
    std::optional<Region> clip; // application clip, device units
};

struct Dc {
    DcKind kind = DcKind::Screen;
    DWORD id = 0;
    DcState st;
    std::vector<DcState> saved;
    Caps caps;
    cairo_surface_t* surface = nullptr; // own or referenced surface (not the memory DC's bitmap)
    cairo_t* cr = nullptr;              // on the current target
    cairo_surface_t* crTarget = nullptr;
    std::optional<Region> visible;      // SetDCVisibleRects
    HWND hwnd = nullptr;
    std::shared_ptr<void> keepAlive; // the window surface under a window's DC
    // Printer.
    std::string pdfPath;
    bool preview = false; // a printer DC whose document is written nowhere
    int dpi = 96;
    bool inDoc = false;
    int pages = 0;
    // Recording.
    std::vector<DcRecord> records;

    ~Dc();
    cairo_surface_t* Target() const;
    cairo_t* Cairo(); // the context on Target(), identity matrix but for the printer's scale
    RECT Bounds() const; // device rectangle of the target
    Region EffectiveClip() const;
    // The clip limited to the target's pixels: what drawing may touch.
    Region DrawClip() const;
};

Dc* GetDcPtr(HDC h);
HDC RegisterDc(std::unique_ptr<Dc> dc);
void InitDcDefaults(Dc& dc);
Caps ScreenCaps();

// Mapping.
struct Xform {
    double sx = 1, sy = 1, ox = 0, oy = 0;
};
Xform GetXform(const DcState& st);
POINT ToDevice(const Dc& dc, int x, int y);
POINT ToLogical(const Dc& dc, int x, int y);
RECT RectToDevice(const Dc& dc, const RECT& r); // normalised
// A logical length along one axis in device pixels (absolute value).
int LenToDeviceX(const Dc& dc, int len);
int LenToDeviceY(const Dc& dc, int len);

// The selected font at the DC's current mapping.
std::shared_ptr<const RealFont> CurrentFont(const Dc& dc);

// Pixel access for ROP drawing.
inline DWORD ToPixel(COLORREF c) { return (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c); }
inline COLORREF FromPixel(DWORD p) { return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)); }
DWORD ApplyRop2(int rop2, DWORD pen, DWORD dst);
DWORD ApplyRop3(DWORD rop, DWORD pat, DWORD src, DWORD dst);

// Paints through the DC's clip: with R2_COPYPEN (or on a PDF) in the colour
// on cairo directly; with any other mix mode into a mask whose covered pixels
// are then combined with the colour. bbox bounds the shape (device units).
void Render(Dc& dc, COLORREF color, int rop2, const RECT& bbox, bool antialias,
            const std::function<void(cairo_t*)>& paint);
void ApplyClip(cairo_t* cr, const Region& clip, int dx = 0, int dy = 0);
void Record(Dc& dc, DcRecord rec);
DcRecord MakeRecord(const Dc& dc, DcOp op);

// Text output in device pixels, shared by TextOut, ExtTextOut and DrawText.
// Draws the glyphs with their left end at x and the baseline at y.
void DrawGlyphs(Dc& dc, const RealFont& rf, const std::vector<Glyph>& glyphs, const std::vector<int>& advances,
                int x, int y, const RECT* clip, const char* text, int count);

} // namespace plat::gdi
