// Records of the Windows bitmap format (packed DIBs and .bmp files), the
// palette records, and the bounded pixel helpers that the DIB utilities and
// the picture decoder share.
//
// These records cross files: every one keeps its exact layout. Bytes from a
// file are read field by field (plat::ReadLE), never cast to a record.
#pragma once

#include <cstring>

#include "plat/types.h"

// biCompression values.
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr DWORD BI_JPEG = 4;
inline constexpr DWORD BI_PNG = 5;

// Colour-table use of StretchDIBits and friends.
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;

// "BM", the bfType of a .bmp file.
inline constexpr WORD BFT_BITMAP = 0x4D42;

// The file header of a .bmp file; packed, as on disk.
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

// The OS/2 core header: 16-bit dimensions, RGBTRIPLE colour table.
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

using FXPT2DOT30 = LONG;

struct CIEXYZ {
    FXPT2DOT30 ciexyzX;
    FXPT2DOT30 ciexyzY;
    FXPT2DOT30 ciexyzZ;
};

struct CIEXYZTRIPLE {
    CIEXYZ ciexyzRed;
    CIEXYZ ciexyzGreen;
    CIEXYZ ciexyzBlue;
};

struct BITMAPV4HEADER {
    DWORD bV4Size;
    LONG bV4Width;
    LONG bV4Height;
    WORD bV4Planes;
    WORD bV4BitCount;
    DWORD bV4V4Compression;
    DWORD bV4SizeImage;
    LONG bV4XPelsPerMeter;
    LONG bV4YPelsPerMeter;
    DWORD bV4ClrUsed;
    DWORD bV4ClrImportant;
    DWORD bV4RedMask;
    DWORD bV4GreenMask;
    DWORD bV4BlueMask;
    DWORD bV4AlphaMask;
    DWORD bV4CSType;
    CIEXYZTRIPLE bV4Endpoints;
    DWORD bV4GammaRed;
    DWORD bV4GammaGreen;
    DWORD bV4GammaBlue;
};

struct BITMAPV5HEADER {
    DWORD bV5Size;
    LONG bV5Width;
    LONG bV5Height;
    WORD bV5Planes;
    WORD bV5BitCount;
    DWORD bV5Compression;
    DWORD bV5SizeImage;
    LONG bV5XPelsPerMeter;
    LONG bV5YPelsPerMeter;
    DWORD bV5ClrUsed;
    DWORD bV5ClrImportant;
    DWORD bV5RedMask;
    DWORD bV5GreenMask;
    DWORD bV5BlueMask;
    DWORD bV5AlphaMask;
    DWORD bV5CSType;
    CIEXYZTRIPLE bV5Endpoints;
    DWORD bV5GammaRed;
    DWORD bV5GammaGreen;
    DWORD bV5GammaBlue;
    DWORD bV5Intent;
    DWORD bV5ProfileData;
    DWORD bV5ProfileSize;
    DWORD bV5Reserved;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAPCOREINFO {
    BITMAPCOREHEADER bmciHeader;
    RGBTRIPLE bmciColors[1];
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

using LPBITMAPFILEHEADER = BITMAPFILEHEADER*;
using LPBITMAPCOREHEADER = BITMAPCOREHEADER*;
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;
using LPBITMAPV4HEADER = BITMAPV4HEADER*;
using LPBITMAPV5HEADER = BITMAPV5HEADER*;
using LPBITMAPINFO = BITMAPINFO*;
using LPRGBQUAD = RGBQUAD*;
using LPLOGPALETTE = LOGPALETTE*;
using LPPALETTEENTRY = PALETTEENTRY*;

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(offsetof(BITMAPFILEHEADER, bfSize) == 2);
static_assert(offsetof(BITMAPFILEHEADER, bfOffBits) == 10);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == 16);
static_assert(offsetof(BITMAPINFOHEADER, biClrUsed) == 32);
static_assert(sizeof(CIEXYZTRIPLE) == 36);
static_assert(sizeof(BITMAPV4HEADER) == 108);
static_assert(offsetof(BITMAPV4HEADER, bV4RedMask) == 40);
static_assert(sizeof(BITMAPV5HEADER) == 124);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(RGBTRIPLE) == 3);
static_assert(sizeof(BITMAPINFO) == 44);
static_assert(sizeof(BITMAPCOREINFO) == 16);
static_assert(sizeof(PALETTEENTRY) == 4);
static_assert(sizeof(LOGPALETTE) == 8);

namespace plat {

// The largest packed DIB the layer makes or decodes: pictures come from
// downloaded files, and a header may ask for any size.
inline constexpr size_t kMaxDibBytes = size_t(256) << 20;

// A little-endian field at byte offset nOff; the caller has checked the bounds.
template <class T>
inline T ReadLE(const void* p, size_t nOff)
{
    T v;
    std::memcpy(&v, static_cast<const BYTE*>(p) + nOff, sizeof(T));
    return v;
}
template <class T>
inline void WriteLE(void* p, size_t nOff, T v)
{
    std::memcpy(static_cast<BYTE*>(p) + nOff, &v, sizeof(T));
}

// Bytes of one pixel row padded to 4 bytes, computed in 64 bits; 0 for a
// width that is not positive.
constexpr ULONGLONG DibStride(UINT nBitCount, LONGLONG nWidth)
{
    return nWidth > 0 ? (ULONGLONG(nBitCount) * ULONGLONG(nWidth) + 31) / 32 * 4 : 0;
}

// Expands 8-bit (nBitCount 8) or 4-bit (4) run-length data into a zeroed
// bottom-up pixel array of nHeight rows of DibStride bytes. Reads stay within
// the nSrc bytes given and writes within nDst; runs that pass a row's end go
// on into the next row, as the format's decoders always did, and stop at the
// end of the array. Decoding ends at the end-of-bitmap escape, after the last
// row, or when the data runs out (what was decoded is kept).
enum class RleResult {
    Ok,
    Delta, // a delta escape, and bAllowDelta was false
};
RleResult ExpandRle(const BYTE* pSrc, size_t nSrc, UINT nBitCount, LONG nWidth, LONG nHeight, BYTE* pDst,
                    size_t nDst, bool bAllowDelta);

// The shape of a colour mask of a BI_BITFIELDS pixel: the position of its
// lowest set bit and the length of its run of set bits. FALSE for a mask that
// is zero, not one run, or reaches beyond nBitCount bits.
bool ColorMaskShape(DWORD dwMask, UINT nBitCount, int& nShift, int& nBits);

// A masked channel widened or narrowed to 8 bits as the format's converters
// do: shifted left by 8 - bits (low bits zero), or right when the mask is wider.
inline BYTE ScaleMaskedChannel(DWORD dwPixel, DWORD dwMask, int nShift, int nBits)
{
    DWORD v = (dwPixel & dwMask) >> nShift;
    return BYTE(nBits <= 8 ? v << (8 - nBits) : v >> (nBits - 8));
}

} // namespace plat
