// StretchDIBits: a packed DIB's pixels converted to a cairo image and scaled
// into the destination, nearest pixel (COLORONCOLOR) or smoothed (HALFTONE).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi_internal.h"
#include "plat/bitmap.h"

using namespace plat::gdi;

namespace {

// Draws a device-independent bitmap into a DC. The header is first decoded into a DibInfo, which
// puts core and info headers into one form: positive height, a direction flag, channel masks and a
// colour table. StretchDIBits then builds a cairo image of just the requested source rectangle,
// asking PixelOf for each pixel, and lets cairo scale that image into the device rectangle under
// the DC's clip. PixelOf relies on ReadInfo having succeeded, because it checks neither the bit
// depth nor the table size. A recording DC gets a record of the destination and source size
// instead of pixels.
struct DibInfo {
    LONG width = 0;
    LONG height = 0; // positive
    bool topDown = false;
    UINT bitCount = 0;
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    std::vector<uint32_t> colours; // 0x00RRGGBB
};

// Fills d from the header at bmi and returns false for a layout the pixel code can't read. On
// false, d may be partly filled and must not be used. The DC is needed for its palette when usage
// is DIB_PAL_COLORS.
bool ReadInfo(const BITMAPINFO* bmi, UINT usage, const Dc& dc, DibInfo& d)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(bmi);
    DWORD size = plat::ReadLE<DWORD>(p, 0);
    size_t tableOffset = size;
    bool core = size == sizeof(BITMAPCOREHEADER);
    // The core header has unsigned 16-bit sizes and no sign to mark direction, so such a DIB stays
    // bottom-up.
    if (core) {
        d.width = plat::ReadLE<WORD>(p, 4);
        d.height = plat::ReadLE<WORD>(p, 6);
        d.bitCount = plat::ReadLE<WORD>(p, 10);
    } else if (size >= sizeof(BITMAPINFOHEADER)) {
        d.width = plat::ReadLE<LONG>(p, 4);
        LONG h = plat::ReadLE<LONG>(p, 8);
        d.topDown = h < 0;
        d.height = h < 0 ? -h : h;
        d.bitCount = plat::ReadLE<WORD>(p, 14);
        d.compression = plat::ReadLE<DWORD>(p, 16);
        // The three masks sit at offset 40 in both cases. After a plain 40-byte header they are
        // extra data that pushes the colour table back 12 bytes; in a longer header they are
        // already counted in size.
        if (d.compression == BI_BITFIELDS) {
            for (int i = 0; i < 3; ++i)
                d.masks[i] = plat::ReadLE<DWORD>(p, 40 + 4 * size_t(i));
            if (size == sizeof(BITMAPINFOHEADER))
                tableOffset += 12;
        } else if (d.bitCount == 16) {
            d.masks[0] = 0x7C00, d.masks[1] = 0x03E0, d.masks[2] = 0x001F;
        }
    } else
        return false;
    if (d.width <= 0 || d.height <= 0 || d.height == LONG(0x80000000))
        return false;
    if (d.compression != BI_RGB && !(d.compression == BI_BITFIELDS && (d.bitCount == 16 || d.bitCount == 32)))
        return false; // compressed DIBs are expanded by the caller first
    if (d.bitCount != 1 && d.bitCount != 4 && d.bitCount != 8 && d.bitCount != 16 && d.bitCount != 24 &&
        d.bitCount != 32)
        return false;
    // Caps the bitmap at 2^28 pixels, with the product taken in 64 bits so that it can't wrap.
    // 16384 by 16384 just passes.
    if (int64_t(d.width) * d.height > (int64_t(1) << 28))
        return false;
    if (d.bitCount <= 8) {
        size_t n = size_t(1) << d.bitCount;
        DWORD used = core ? 0 : plat::ReadLE<DWORD>(p, 32);
        if (used && used < n)
            n = used;
        // The table gets its full size even when the header declares fewer colours, so any index
        // the pixel bits can hold is in range. A 4-bit DIB with 10 colours has 16 entries, and 10
        // to 15 are black.
        d.colours.assign(size_t(1) << d.bitCount, 0);
        for (size_t i = 0; i < n; ++i) {
            // Here the table holds 16-bit indices into the DC's palette rather than colours. An
            // index past the palette's end leaves its entry black.
            if (usage == DIB_PAL_COLORS) {
                WORD idx = plat::ReadLE<WORD>(p, tableOffset + 2 * i);
                const auto& pal = dc.st.palette->entries;
                if (idx < pal.size())
                    d.colours[i] = (DWORD(pal[idx].peRed) << 16) | (DWORD(pal[idx].peGreen) << 8) | pal[idx].peBlue;
            } else if (core) {
                const BYTE* c = p + tableOffset + 3 * i;
                d.colours[i] = (DWORD(c[2]) << 16) | (DWORD(c[1]) << 8) | c[0];
            } else {
                const BYTE* c = p + tableOffset + 4 * i;
                d.colours[i] = (DWORD(c[2]) << 16) | (DWORD(c[1]) << 8) | c[0];
            }
        }
    }
    return true;
}

// Extracts the channel under mask and brings it to 8 bits. With mask 0x7C00 the field is 5 bits
// wide, so a value of 16 gives 16 * 255 / 31 = 131 and 31 gives 255. Fields of 8 bits or more keep
// their top 8 bits.
BYTE Channel(DWORD pixel, DWORD mask)
{
    // A zero mask has no set bit to stop the loop below, which would then run forever.
    if (!mask)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        pixel >>= 1;
        ++shift;
    }
    int bits = 0;
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
    DWORD v = pixel & ((1u << bits) - 1);
    if (bits >= 8)
        return BYTE(v >> (bits - 8));
    return BYTE((v * 255) / ((1u << bits) - 1));
}

uint32_t PixelOf(const DibInfo& d, const BYTE* row, LONG x)
{
    switch (d.bitCount) {
    case 1:
        // The leftmost pixel is in the high bit: x = 10 reads byte 1 and shifts it right by 5.
        return d.colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case 4:
        // Even x takes the high nibble, odd x the low one.
        return d.colours[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
    case 8:
        return d.colours[row[x]];
    case 16: {
        DWORD v = plat::ReadLE<WORD>(row, size_t(x) * 2);
        return (DWORD(Channel(v, d.masks[0])) << 16) | (DWORD(Channel(v, d.masks[1])) << 8) | Channel(v, d.masks[2]);
    }
    case 24:
        return (DWORD(row[x * 3 + 2]) << 16) | (DWORD(row[x * 3 + 1]) << 8) | row[x * 3];
    default: {
        DWORD v = plat::ReadLE<DWORD>(row, size_t(x) * 4);
        if (d.compression == BI_BITFIELDS)
            return (DWORD(Channel(v, d.masks[0])) << 16) | (DWORD(Channel(v, d.masks[1])) << 8) | Channel(v, d.masks[2]);
        return v & 0xFFFFFF;
    }
    }
}

} // namespace

int StretchDIBits(HDC hdc, int XDest, int YDest, int nDestWidth, int nDestHeight, int XSrc, int YSrc,
                  int nSrcWidth, int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage,
                  DWORD dwRop)
{
    Dc* dc = GetDcPtr(hdc);
    DibInfo d;
    if (!dc || !lpBits || !lpBitsInfo || !ReadInfo(lpBitsInfo, iUsage, *dc, d))
        return 0;
    if (nSrcWidth == 0 || nSrcHeight == 0 || nDestWidth == 0 || nDestHeight == 0)
        return 0;
    // Opposite signs in source and destination mirror the image; two negative extents cancel out.
    // The source is then put in positive form: XSrc 10 with width -4 becomes columns 6 to 9.
    bool flipX = (nSrcWidth < 0) != (nDestWidth < 0);
    bool flipY = (nSrcHeight < 0) != (nDestHeight < 0);
    int sx0 = std::min(XSrc, XSrc + nSrcWidth), sw = std::abs(nSrcWidth);
    int sy0 = std::min(YSrc, YSrc + nSrcHeight), sh = std::abs(nSrcHeight);
    RECT dest = RectToDevice(*dc, RECT{XDest, YDest, XDest + nDestWidth, YDest + nDestHeight});
    if (dc->kind == DcKind::Recording) {
        DcRecord rec = MakeRecord(*dc, DcOp::Image);
        rec.rc = dest;
        rec.pts = {POINT{sw, sh}};
        Record(*dc, std::move(rec));
        return sh;
    }
    // With a target, a raster operation other than SRCCOPY fails with 0. Without one there is
    // nothing to paint, and the call reports its rows as done.
    if (dwRop != SRCCOPY || !dc->Target())
        return dc->Target() ? 0 : sh;

    // The source rectangle, top-down, as an image; rows outside the DIB stay white.
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sw, sh);
    // Cairo reports failure through the surface's status, not a null pointer, and the error
    // surface is released like any other.
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return 0;
    }
    unsigned char* out = cairo_image_surface_get_data(img);
    int ostride = cairo_image_surface_get_stride(img);
    size_t stride = size_t(plat::DibStride(d.bitCount, d.width));
    const BYTE* bits = static_cast<const BYTE*>(lpBits);
    for (int y = 0; y < sh; ++y) {
        // Source y counts from the DIB's top row in this image; YSrc counts from
        // the bottom row of a bottom-up DIB, as the platform's did.
        LONG fromTop = d.topDown ? sy0 + y : d.height - (sy0 + sh) + y;
        auto* orow = reinterpret_cast<uint32_t*>(out + size_t(flipY ? sh - 1 - y : y) * size_t(ostride));
        if (fromTop < 0 || fromTop >= d.height) {
            std::fill(orow, orow + sw, 0xFFFFFFFFu);
            continue;
        }
        // Turns the row counted from the top into its place in memory. For a bottom-up DIB of
        // height 10 with YSrc 2 and 3 rows, fromTop runs 5, 6, 7 and the stored rows are 4, 3, 2.
        LONG stored = d.topDown ? fromTop : d.height - 1 - fromTop;
        const BYTE* row = bits + size_t(stored) * stride;
        for (int x = 0; x < sw; ++x) {
            LONG px = sx0 + x;
            uint32_t v = (px >= 0 && px < d.width) ? PixelOf(d, row, px) : 0xFFFFFF;
            orow[flipX ? sw - 1 - x : x] = 0xFF000000u | v;
        }
    }
    // Cairo must be told that the pixels were written behind its back before it uses the surface
    // as a source.
    cairo_surface_mark_dirty(img);

    cairo_t* cr = dc->Cairo();
    cairo_save(cr);
    ApplyClip(cr, dc->EffectiveClip());
    // The path is fixed in device coordinates as it is added, so it must come before the translate
    // and scale, which are meant for the source image alone.
    cairo_rectangle(cr, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top);
    cairo_translate(cr, dest.left, dest.top);
    cairo_scale(cr, double(dest.right - dest.left) / sw, double(dest.bottom - dest.top) / sh);
    cairo_set_source_surface(cr, img, 0, 0);
    // Filter and extend belong to the pattern that cairo_set_source_surface has just made, so they
    // are set after it.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             dc->st.stretchMode == HALFTONE ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    // Smoothing at the edges repeats the border pixels; otherwise it would mix in transparency
    // from outside the image.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
    return sh;
}
