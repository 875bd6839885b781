// Packed DIBs in global memory: a bitmap header, the colour table and the
// pixel array in one block. Sizes, palettes, a new empty DIB, and the
// conversions the score reader applies to pictures when it loads them.
//
// A header is recognised by its first field: 40, 108 and 124 are Windows
// headers (RGBQUAD colour table), anything else is read as the 12-byte core
// header (RGBTRIPLE table).
//
// Pictures come from downloaded score files. The functions that take a handle
// bound every read by the block's size and refuse what does not fit. The
// accessors that take a header pointer read the header and, where they say
// so, the colour table: hand them only a DIB that disp::CheckDIB accepted.
//
// The conversions never change or free their argument; the caller frees
// what it no longer needs. All of this runs on the user-interface thread.
#pragma once

#include "plat/bitmap.h"
#include "plat/memory.h"
#include "plat/palette.h"

// biWidth, or bcWidth of a core header.
LONG GetDIBWidth(LPCVOID lpDIB);
// biHeight, or bcHeight of a core header.
LONG GetDIBHeight(LPCVOID lpDIB);
// Entries of the colour table: biClrUsed of a Windows header when it is not
// 0 (kept to 16 bits), else 2, 16 or 256 for 1, 4 or 8 bits, else 0.
WORD GetDIBColorCount(LPCVOID lpDIB);
// Bytes of a pixel array, ((bit count * width + 31) / 32) * 4 * height, in
// 64 bits (saturating); 0 when the width or the height is not positive.
ULONGLONG CalcDIBBitsSize(WORD wBitCount, LONG lHeight, LONG lWidth);
// Bytes of the colour table: 4 per colour after a Windows header, 3 after a
// core header.
DWORD GetDIBPaletteSize(LPCVOID lpDIB);
// The pixel array: after the header, the colour table and, for a 40-byte
// BI_BITFIELDS header, its three masks.
BYTE* GetDIBBits(LPVOID lpDIB);
const BYTE* GetDIBBits(LPCVOID lpDIB);
// Bytes of the whole DIB (header, colour table and masks, then biSizeImage or
// the computed pixel bytes); 0 for a core header.
ULONGLONG GetDIBSize(LPCVOID lpDIB);
// Non-zero when the handle is not null, can be locked, and its block holds a
// Windows header.
BOOL IsWindowsDIB(HGLOBAL hDIB);
// Builds a logical palette from the colour table (reads it) and attaches it
// to pPal. FALSE when the DIB has no colour table or memory runs out.
BOOL CreateDIBPalette(LPCVOID lpDIB, CPalette* pPal);
// A new movable, zeroed DIB (40-byte header, BI_RGB, biSizeImage set, a grey
// ramp colour table for 1, 4 and 8 bits), or NULL: also for a bit count that
// is not 1, 4, 8, 16, 24 or 32, a width or height that is not positive, and
// a block that would pass plat::kMaxDibBytes.
HGLOBAL CreateDIB(WORD wBitCount, LONG lHeight, LONG lWidth);
// The uncompressed 8-bit DIB of a Windows-header BI_RLE8 DIB, or NULL (also
// when the data holds a delta escape).
HGLOBAL ExpandDIBRLE8(HGLOBAL hDIB);
// The uncompressed 4-bit DIB of a Windows-header BI_RLE4 DIB, or NULL.
HGLOBAL ExpandDIBRLE4(HGLOBAL hDIB);
// The 24-bit DIB of a 16- or 32-bit BI_BITFIELDS DIB with a Windows header,
// or NULL.
HGLOBAL ConvertDIBTo24Bit(HGLOBAL hDIB);

namespace disp {

// TRUE when nSize bytes at lpDIB hold a DIB the accessors can use safely: a
// Windows header or a 12-byte core header; positive dimensions; a bit count
// of 1, 4, 8, 16, 24 or 32 that fits the compression; a colour table of at
// most 2^bits entries for 8 bits and less; and header, colour table, masks
// and pixel array (computed, or biSizeImage for run-length data) within the
// block. Pixel arrays above plat::kMaxDibBytes are refused.
bool CheckDIB(LPCVOID lpDIB, size_t nSize);

} // namespace disp
