/*
 * Reads, checks, builds and converts packed DIBs, each one block of memory. Small readers choose
 * field offsets from the header's size, and the accessors add those fields up to find the table,
 * the pixels and the total size. CheckDIB does the same sums against a byte count, so that a bare
 * pointer can be vetted first. The run-length and 24-bit conversions lock the source handle, get
 * the destination from CreateDIB and fill it; on failure they return NULL. No state is kept
 * between calls.
 */
#include "display/dib.h"

#include <algorithm>

using plat::ReadLE;
using plat::WriteLE;

namespace {

// Field offsets of the headers (BITMAPINFOHEADER / BITMAPCOREHEADER).
constexpr size_t kWidth = 4;
constexpr size_t kHeight = 8;
constexpr size_t kBitCount = 14;
constexpr size_t kCompression = 16;
constexpr size_t kSizeImage = 20;
constexpr size_t kClrUsed = 32;
constexpr size_t kCoreWidth = 4;
constexpr size_t kCoreHeight = 6;
constexpr size_t kCoreBitCount = 10;
constexpr size_t kInfoSize = sizeof(BITMAPINFOHEADER);
constexpr size_t kMaskBytes = 3 * sizeof(DWORD);

// All three layouts begin with the same 40 bytes, so one set of offsets serves them.
bool IsWindowsHeaderSize(DWORD dwSize)
{
    return dwSize == sizeof(BITMAPINFOHEADER) || dwSize == sizeof(BITMAPV4HEADER) || dwSize == sizeof(BITMAPV5HEADER);
}

DWORD HeaderSize(LPCVOID p) { return ReadLE<DWORD>(p, 0); }
bool IsWindows(LPCVOID p) { return IsWindowsHeaderSize(HeaderSize(p)); }

WORD BitCount(LPCVOID p) { return ReadLE<WORD>(p, IsWindows(p) ? kBitCount : kCoreBitCount); }
// A core header has no compression field; reading offset 16 there would pick up bytes beyond its
// 12.
DWORD Compression(LPCVOID p) { return IsWindows(p) ? ReadLE<DWORD>(p, kCompression) : BI_RGB; }

// A 40-byte header with BI_BITFIELDS keeps its three masks between the
// header and the pixels; the longer headers hold them inside.
size_t MaskBytes(LPCVOID p)
{
    return HeaderSize(p) == kInfoSize && ReadLE<DWORD>(p, kCompression) == BI_BITFIELDS ? kMaskBytes : 0;
}

bool IsPixelBitCount(WORD w) { return w == 1 || w == 4 || w == 8 || w == 16 || w == 24 || w == 32; }

// 1, 4 and 8 bits give 2, 16 and 256 entries; deeper pixels carry their own colour and give 0.
UINT TableEntries(WORD wBitCount) { return wBitCount <= 8 ? 1u << wBitCount : 0; }

// A locked global block with its size; unlocks when it goes.
class LockedBlock {
public:
    // A null handle or a failed lock leaves a null pointer and size 0, which HasWindowsHeader
    // turns down before it reads anything.
    explicit LockedBlock(HGLOBAL h)
        : m_h(h), m_p(h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr), m_n(m_p ? GlobalSize(h) : 0)
    {
    }
    ~LockedBlock()
    {
        if (m_p)
            GlobalUnlock(m_h);
    }
    // A copy would unlock the same block a second time.
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;

    BYTE* data() const { return m_p; }
    size_t size() const { return m_n; }
    // TRUE when the block holds a whole Windows header.
    bool HasWindowsHeader() const
    {
        // The order matters: the size field is read only once 40 bytes are known to exist, and a
        // 108- or 124-byte header must then fit as well.
        return m_p && m_n >= kInfoSize && IsWindowsHeaderSize(HeaderSize(m_p)) && HeaderSize(m_p) <= m_n;
    }

private:
    HGLOBAL m_h;
    BYTE* m_p;
    size_t m_n;
};

// Locks a block just made; frees it (h becomes NULL) when it cannot be locked.
BYTE* LockNew(HGLOBAL& h)
{
    BYTE* p = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
    if (!p && h) {
        GlobalFree(h);
        h = nullptr;
    }
    return p;
}

// Shared by the two run-length expanders.
HGLOBAL ExpandRle(HGLOBAL hDIB, WORD wBitCount, DWORD dwCompression)
{
    // The destructor unlocks the source on every return below; the destination has to be unlocked
    // by hand.
    LockedBlock src(hDIB);
    if (!src.HasWindowsHeader())
        return nullptr;
    const BYTE* p = src.data();
    if (BitCount(p) != wBitCount || Compression(p) != dwCompression)
        return nullptr;
    const LONG width = GetDIBWidth(p);
    const LONG height = GetDIBHeight(p);
    if (width <= 0 || height <= 0)
        return nullptr;

    const size_t nColors = GetDIBColorCount(p);
    // The data starts after the table as the header counts it. An 8-bit DIB with a 40-byte header
    // and biClrUsed 16 has its data at 40 + 16 * 4 = 104; with biClrUsed 0 it is at 40 + 256 * 4 =
    // 1064.
    const size_t dataOff = HeaderSize(p) + nColors * sizeof(RGBQUAD);
    if (dataOff > src.size())
        return nullptr;
    // biSizeImage is the length of the encoded data; a header that claims
    // more than the block holds (or 0) gets what the block holds.
    const size_t avail = src.size() - dataOff;
    const DWORD dwSizeImage = ReadLE<DWORD>(p, kSizeImage);
    const size_t nData = dwSizeImage == 0 ? avail : std::min<size_t>(dwSizeImage, avail);

    HGLOBAL hNew = CreateDIB(wBitCount, height, width);
    BYTE* q = LockNew(hNew);
    if (!q)
        return nullptr;
    // The new table has 2^bits entries whatever biClrUsed says.
    const size_t nTable = TableEntries(wBitCount);
    // The smaller count protects both tables: 16 used colours leave the other 240 entries on
    // CreateDIB's grey ramp, and a claimed 300 are cut to 256.
    std::copy_n(p + HeaderSize(p), std::min(nColors, nTable) * sizeof(RGBQUAD), q + kInfoSize);
    BYTE* pBits = q + kInfoSize + nTable * sizeof(RGBQUAD);
    // CreateDIB succeeded with the same dimensions, so this size did not saturate and is the one
    // it allocated.
    const size_t nBits = size_t(CalcDIBBitsSize(wBitCount, height, width));
    const plat::RleResult r = plat::ExpandRle(p + dataOff, nData, wBitCount, width, height, pBits, nBits, false);
    GlobalUnlock(hNew);
    // Partly expanded rows are not handed out: any result but Ok frees the new block.
    if (r != plat::RleResult::Ok) {
        GlobalFree(hNew);
        return nullptr;
    }
    return hNew;
}

} // namespace

LONG GetDIBWidth(LPCVOID lpDIB)
{
    // Core dimensions are unsigned 16-bit values, so they widen to 0-65535 and are never negative.
    return IsWindows(lpDIB) ? ReadLE<LONG>(lpDIB, kWidth) : LONG(ReadLE<WORD>(lpDIB, kCoreWidth));
}

LONG GetDIBHeight(LPCVOID lpDIB)
{
    // The negative height of a top-down Windows DIB is passed on as it stands; the conversions and
    // CheckDIB refuse it.
    return IsWindows(lpDIB) ? ReadLE<LONG>(lpDIB, kHeight) : LONG(ReadLE<WORD>(lpDIB, kCoreHeight));
}

WORD GetDIBColorCount(LPCVOID lpDIB)
{
    if (IsWindows(lpDIB)) {
        // A count in the header wins at every depth, so even a 24-bit DIB can have a table.
        // CheckDIB refuses counts above 0xFFFF, which keeps the cast exact for a DIB it accepted.
        const DWORD dwUsed = ReadLE<DWORD>(lpDIB, kClrUsed);
        if (dwUsed != 0)
            return WORD(dwUsed);
    }
    switch (BitCount(lpDIB)) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

ULONGLONG CalcDIBBitsSize(WORD wBitCount, LONG lHeight, LONG lWidth)
{
    if (lHeight <= 0 || lWidth <= 0)
        return 0;
    ULONGLONG n;
    // A 1-bit row of 10 pixels takes ((10 + 31) / 32) * 4 = 4 bytes, so 3 rows take 12. An
    // overflow gives the largest value, which fails the callers' limit checks where a wrapped,
    // small number could pass.
    if (__builtin_mul_overflow(plat::DibStride(wBitCount, lWidth), ULONGLONG(lHeight), &n))
        return ~ULONGLONG(0);
    return n;
}

DWORD GetDIBPaletteSize(LPCVOID lpDIB)
{
    return DWORD(GetDIBColorCount(lpDIB)) * (IsWindows(lpDIB) ? sizeof(RGBQUAD) : sizeof(RGBTRIPLE));
}

const BYTE* GetDIBBits(LPCVOID lpDIB)
{
    // With 40-byte headers, an 8-bit DIB with a full table has its pixels at 40 + 1024 = 1064, and
    // a 16-bit BI_BITFIELDS one without a table at 40 + 12 = 52.
    return static_cast<const BYTE*>(lpDIB) + HeaderSize(lpDIB) + GetDIBPaletteSize(lpDIB) + MaskBytes(lpDIB);
}

BYTE* GetDIBBits(LPVOID lpDIB)
{
    // The cast picks the const overload; without it this function would call itself without end.
    return static_cast<BYTE*>(lpDIB) + (GetDIBBits(static_cast<LPCVOID>(lpDIB)) - static_cast<const BYTE*>(lpDIB));
}

ULONGLONG GetDIBSize(LPCVOID lpDIB)
{
    if (!IsWindows(lpDIB))
        return 0;
    const DWORD dwSizeImage = ReadLE<DWORD>(lpDIB, kSizeImage);
    const ULONGLONG nBits = dwSizeImage != 0
                                ? dwSizeImage
                                : CalcDIBBitsSize(BitCount(lpDIB), GetDIBHeight(lpDIB), GetDIBWidth(lpDIB));
    const ULONGLONG nHead = ULONGLONG(HeaderSize(lpDIB)) + GetDIBPaletteSize(lpDIB) + MaskBytes(lpDIB);
    // The test subtracts because nBits may already be the largest value, and adding the header to
    // that would wrap.
    return nBits > ~ULONGLONG(0) - nHead ? ~ULONGLONG(0) : nHead + nBits;
}

BOOL IsWindowsDIB(HGLOBAL hDIB)
{
    LockedBlock b(hDIB);
    return b.HasWindowsHeader() ? TRUE : FALSE;
}

BOOL CreateDIBPalette(LPCVOID lpDIB, CPalette* pPal)
{
    if (!lpDIB || !pPal)
        return FALSE;
    const WORD n = GetDIBColorCount(lpDIB);
    if (n == 0)
        return FALSE;
    // LOGPALETTE is declared with a single entry, so the size is counted from the offset of the
    // entries: 4 + 256 * 4 = 1028 bytes for 256 colours.
    HGLOBAL hMem = GlobalAlloc(GHND, offsetof(LOGPALETTE, palPalEntry) + size_t(n) * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(LockNew(hMem));
    if (!lp)
        return FALSE;
    lp->palVersion = 0x300;
    lp->palNumEntries = n;
    const BYTE* table = static_cast<const BYTE*>(lpDIB) + HeaderSize(lpDIB);
    const size_t step = IsWindows(lpDIB) ? sizeof(RGBQUAD) : sizeof(RGBTRIPLE);
    PALETTEENTRY* pe = lp->palPalEntry;
    for (size_t i = 0; i < n; ++i) {
        const BYTE* c = table + i * step; // blue, green, red
        // The order is turned round: table bytes 10, 20, 30 become red 30, green 20, blue 10.
        pe[i] = PALETTEENTRY{c[2], c[1], c[0], 0};
    }
    const BOOL bOk = pPal->CreatePalette(lp);
    GlobalUnlock(hMem);
    GlobalFree(hMem);
    return bOk;
}

HGLOBAL CreateDIB(WORD wBitCount, LONG lHeight, LONG lWidth)
{
    if (!IsPixelBitCount(wBitCount) || lHeight <= 0 || lWidth <= 0)
        return nullptr;
    const size_t nColors = TableEntries(wBitCount);
    const ULONGLONG nBits = CalcDIBBitsSize(wBitCount, lHeight, lWidth);
    const ULONGLONG nHead = kInfoSize + nColors * sizeof(RGBQUAD);
    // The header is taken off the limit, not added to nBits, because a saturated nBits would wrap.
    if (nBits > plat::kMaxDibBytes - nHead)
        return nullptr;
    // An 8-bit DIB 3 wide and 2 high takes 40 + 1024 + 2 * 4 = 1072 bytes.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(nHead + nBits));
    BYTE* p = LockNew(h);
    if (!p)
        return nullptr;
    BITMAPINFOHEADER bih{};
    bih.biSize = kInfoSize;
    bih.biWidth = lWidth;
    bih.biHeight = lHeight;
    bih.biPlanes = 1;
    bih.biBitCount = wBitCount;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = DWORD(nBits);
    std::memcpy(p, &bih, sizeof bih);
    for (size_t i = 0; i < nColors; ++i) {
        const BYTE v = BYTE(i);
        const RGBQUAD q{v, v, v, 0};
        std::memcpy(p + kInfoSize + i * sizeof(RGBQUAD), &q, sizeof q);
    }
    GlobalUnlock(h);
    return h;
}

HGLOBAL ExpandDIBRLE8(HGLOBAL hDIB) { return ExpandRle(hDIB, 8, BI_RLE8); }

HGLOBAL ExpandDIBRLE4(HGLOBAL hDIB) { return ExpandRle(hDIB, 4, BI_RLE4); }

HGLOBAL ConvertDIBTo24Bit(HGLOBAL hDIB)
{
    LockedBlock src(hDIB);
    if (!src.HasWindowsHeader())
        return nullptr;
    const BYTE* p = src.data();
    const WORD wBits = BitCount(p);
    if ((wBits != 16 && wBits != 32) || Compression(p) != BI_BITFIELDS)
        return nullptr;
    // Top-down DIBs are refused like every other non-positive dimension.
    const LONG width = GetDIBWidth(p);
    const LONG height = GetDIBHeight(p);
    if (width <= 0 || height <= 0)
        return nullptr;

    // The masks follow a 40-byte header and sit inside the longer ones (at the
    // same offset); the pixels follow the masks or the header.
    const size_t pixOff = HeaderSize(p) + MaskBytes(p);
    // This must precede the mask reads: behind a 40-byte header it proves that the 12 mask bytes
    // exist.
    if (pixOff > src.size())
        return nullptr;
    DWORD masks[3];
    for (size_t i = 0; i < 3; ++i)
        masks[i] = ReadLE<DWORD>(p, kInfoSize + i * sizeof(DWORD));
    int shift[3];
    int bits[3];
    bool bMasks = true;
    // The call stands left of && so that it runs for all three masks, even after one has failed.
    for (size_t i = 0; i < 3; ++i)
        bMasks = plat::ColorMaskShape(masks[i], wBits, shift[i], bits[i]) && bMasks;
    // A 16-bit pixel means nothing without its masks. 32-bit pixels with
    // unusable masks are taken as blue, green, red bytes.
    if (!bMasks && wBits == 16)
        return nullptr;

    const ULONGLONG srcStride = plat::DibStride(wBits, width);
    // The check of pixOff above keeps the subtraction from wrapping. Passing this one keeps the
    // loops below inside the source.
    if (CalcDIBBitsSize(wBits, height, width) > src.size() - pixOff)
        return nullptr;

    HGLOBAL hNew = CreateDIB(24, height, width);
    BYTE* q = LockNew(hNew);
    if (!q)
        return nullptr;
    const ULONGLONG dstStride = plat::DibStride(24, width);
    // Both strides include the padding to 4 bytes: 5 pixels fill 15 bytes of a 16-byte destination
    // row, and the spare byte keeps its zero from CreateDIB.
    for (ULONGLONG y = 0; y < ULONGLONG(height); ++y) {
        const BYTE* s = p + pixOff + y * srcStride;
        BYTE* d = q + kInfoSize + y * dstStride;
        for (ULONGLONG x = 0; x < ULONGLONG(width); ++x, d += 3) {
            if (!bMasks) {
                d[0] = s[x * 4];
                d[1] = s[x * 4 + 1];
                d[2] = s[x * 4 + 2];
                continue;
            }
            const DWORD w = wBits == 16 ? ReadLE<WORD>(s, x * 2) : ReadLE<DWORD>(s, x * 4);
            // The masks come as red, green, blue, but a 24-bit pixel is stored blue first, hence
            // the reversed indexes.
            d[0] = plat::ScaleMaskedChannel(w, masks[2], shift[2], bits[2]);
            d[1] = plat::ScaleMaskedChannel(w, masks[1], shift[1], bits[1]);
            d[2] = plat::ScaleMaskedChannel(w, masks[0], shift[0], bits[0]);
        }
    }
    GlobalUnlock(hNew);
    return hNew;
}

namespace disp {

bool CheckDIB(LPCVOID lpDIB, size_t nSize)
{
    if (!lpDIB || nSize < sizeof(BITMAPCOREHEADER))
        return false;
    const DWORD dwHead = HeaderSize(lpDIB);
    const bool bWin = IsWindowsHeaderSize(dwHead);
    // The accessors would read an unknown size such as 64 as a core header, so it is refused here.
    // The whole header must fit before its other fields are read.
    if ((!bWin && dwHead != sizeof(BITMAPCOREHEADER)) || dwHead > nSize)
        return false;
    const LONG width = GetDIBWidth(lpDIB);
    const LONG height = GetDIBHeight(lpDIB);
    const WORD wBits = BitCount(lpDIB);
    const DWORD dwComp = Compression(lpDIB);
    if (width <= 0 || height <= 0 || !IsPixelBitCount(wBits))
        return false;
    const bool bRle = dwComp == BI_RLE8 || dwComp == BI_RLE4;
    if (!(dwComp == BI_RGB || (dwComp == BI_RLE8 && wBits == 8) || (dwComp == BI_RLE4 && wBits == 4) ||
          (dwComp == BI_BITFIELDS && (wBits == 16 || wBits == 32))))
        return false;
    if (bWin) {
        const DWORD dwUsed = ReadLE<DWORD>(lpDIB, kClrUsed);
        if (dwUsed > 0xFFFF || (wBits <= 8 && dwUsed > TableEntries(wBits)))
            return false;
    }
    const ULONGLONG nPixels = CalcDIBBitsSize(wBits, height, width);
    // This covers run-length DIBs too, so their expanded size is bounded and not just the data in
    // the block.
    if (nPixels > plat::kMaxDibBytes)
        return false;
    const ULONGLONG nHead = ULONGLONG(dwHead) + GetDIBPaletteSize(lpDIB) + MaskBytes(lpDIB);
    const ULONGLONG nData = bRle ? ReadLE<DWORD>(lpDIB, kSizeImage) : nPixels;
    // The length of run-length data does not follow from the dimensions, so without biSizeImage
    // there is nothing to check.
    if (bRle && nData == 0)
        return false;
    // The first comparison keeps the subtraction in the second from wrapping.
    return nHead <= nSize && nData <= nSize - nHead;
}

} // namespace disp
