/*
 * Unpacks run-length coded bitmap data into a pixel array and checks the bit masks that describe
 * colour channels. ExpandRle reads two-byte codes in a loop and moves a row and column cursor,
 * through which its put lambda writes pixels. ColorMaskShape stands alone and reduces a mask to a
 * shift and a width.
 */
#include "plat/bitmap.h"

#include <algorithm>
#include <bit>

namespace plat {

RleResult ExpandRle(const BYTE* pSrc, size_t nSrc, UINT nBitCount, LONG nWidth, LONG nHeight, BYTE* pDst,
                    size_t nDst, bool bAllowDelta)
{
    // Returning here also keeps rows above zero for the division below.
    if (nWidth <= 0 || nHeight <= 0 || (nBitCount != 8 && nBitCount != 4))
        return RleResult::Ok;
    const bool b8 = nBitCount == 8;
    const ULONGLONG stride = DibStride(nBitCount, nWidth);
    const ULONGLONG rows = ULONGLONG(nHeight);
    // Compares by division because stride * rows could overflow. With nDst 100 and 10 rows, a
    // stride of 8 gives 80 writable bytes, while 12 exceeds 100 / 10 and caps the total at nDst.
    const ULONGLONG total = stride > nDst / rows ? nDst : stride * rows;

    // Positions are 64-bit: runs and deltas from the data can push them far
    // past the array, and every write is checked against its end.
    ULONGLONG row = 0;
    ULONGLONG col = 0; // in pixels
    auto put = [&](BYTE pixel) {
        // At 4 bits two pixels share a byte, the even column in the high half: column 5 goes to
        // the low half of byte 2 and keeps its neighbour.
        const ULONGLONG off = row * stride + (b8 ? col : col / 2);
        if (off < total) {
            if (b8)
                pDst[off] = pixel;
            else if (col & 1)
                pDst[off] = BYTE((pDst[off] & 0xF0) | (pixel & 0x0F));
            else
                pDst[off] = BYTE((pDst[off] & 0x0F) | (pixel << 4));
        }
        ++col;
    };

    size_t pos = 0;
    while (pos + 2 <= nSrc && row < rows) {
        const BYTE n = pSrc[pos];
        const BYTE v = pSrc[pos + 1];
        pos += 2;
        if (n > 0) {
            for (int i = 0; i < n; ++i)
                put(b8 ? v : (i & 1) ? BYTE(v & 0x0F) : BYTE(v >> 4));
        } else if (v == 0) {
            col = 0;
            ++row;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (!bAllowDelta)
                return RleResult::Delta;
            if (pos + 2 > nSrc)
                break;
            col += pSrc[pos];
            row += pSrc[pos + 1];
            pos += 2;
        } else {
            // An absolute run of v pixels; it may not read past the data.
            bool bCut = false;
            for (size_t i = 0; i < v && !bCut; ++i) {
                const size_t at = pos + (b8 ? i : i / 2);
                if (at >= nSrc)
                    bCut = true;
                else
                    put(b8 ? pSrc[at] : (i & 1) ? BYTE(pSrc[at] & 0x0F) : BYTE(pSrc[at] >> 4));
            }
            if (bCut)
                break;
            const size_t nBytes = b8 ? v : (size_t(v) + 1) / 2;
            pos += nBytes;
            // Codes start at even offsets, so an odd run is followed by a pad byte: three 8-bit
            // pixels read from offset 2 end at 5 and move on to 6.
            pos += pos & 1;
        }
    }
    return RleResult::Ok;
}

bool ColorMaskShape(DWORD dwMask, UINT nBitCount, int& nShift, int& nBits)
{
    // countr_zero gives 32 for zero, and shifting a DWORD by 32 is undefined.
    if (dwMask == 0)
        return false;
    const int shift = std::countr_zero(dwMask);
    const DWORD run = dwMask >> shift;
    const int bits = std::countr_one(run);
    // Bits left above the first run mean a gap. 0xF800 gives shift 11 and 5 bits, which fits 16; a
    // full 32-bit run must skip the shift.
    if (bits < 32 && (run >> bits) != 0)
        return false;
    if (UINT(shift + bits) > std::min<UINT>(nBitCount, 32))
        return false;
    nShift = shift;
    nBits = bits;
    return true;
}

} // namespace plat
