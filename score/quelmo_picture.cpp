// Picture operations of CQuelmoBitmap: the drawn DIB made from the stored
// source of run-length (format 1) and other image formats (format 2), and
// bit-field DIBs widened to 24 bits. The source comes from a downloaded file:
// its header is checked against the block before anything is expanded.
#include <cstring>
#include <string>
#include <vector>

#include "display/dib.h"
#include "plat/bitmap.h"
#include "score/quelmo_buffer.h"
#include "score/quelmo_pageobj.h"

using namespace quelmo;

namespace {

constexpr size_t kInfoSize = sizeof(BITMAPINFOHEADER);

bool IsWindowsHeaderSize(DWORD dw) { return dw == 40 || dw == 108 || dw == 124; }

// The block holds a whole Windows header.
bool HasWindowsHeader(const BYTE* p, int nSize)
{
    return p && nSize >= int(kInfoSize) && IsWindowsHeaderSize(plat::ReadLE<DWORD>(p, 0)) &&
           plat::ReadLE<DWORD>(p, 0) <= DWORD(nSize);
}

// Positive dimensions of a size the reader is willing to expand.
bool AcceptableDimensions(LONG nWidth, LONG nHeight, WORD wBitCount)
{
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxPictureDimension || nHeight > kMaxPictureDimension)
        return false;
    return CalcDIBBitsSize(wBitCount, nHeight, nWidth) <= kMaxPictureBytes;
}

} // namespace

BOOL CQuelmoBitmap::SetDib(const void* pBytes)
{
    if (!m_pDib || !pBytes)
        return FALSE;
    std::memcpy(m_pDib, pBytes, size_t(m_nDibSize));
    if (!HasWindowsHeader(m_pDib, m_nDibSize))
        return TRUE;
    const WORD wBits = plat::ReadLE<WORD>(m_pDib, 14);
    if (wBits != 16 && wBits != 32)
        return TRUE;
    if (!AcceptableDimensions(GetDIBWidth(m_pDib), GetDIBHeight(m_pDib), wBits))
        return TRUE;
    // A DIB the conversion does not take (BI_RGB, bad masks) stays as it is.
    HGLOBAL h24 = ConvertDIBTo24Bit(m_hDib);
    if (!h24)
        return TRUE;
    const LONG nWidth = GetDIBWidth(m_pDib);
    const LONG nHeight = GetDIBHeight(m_pDib);
    const ULONGLONG nSize = plat::DibStride(24, nWidth) * ULONGLONG(nHeight) + kInfoSize;
    AdoptGlobalBlock(m_hDib, m_pDib, m_nDibSize, h24, int(nSize));
    return TRUE;
}

BOOL CQuelmoBitmap::DecodeRle()
{
    if (!m_pSource || m_nSourceSize <= 0 || m_nFormat != kFormatRle)
        return FALSE;
    if (!HasWindowsHeader(m_pSource, m_nSourceSize))
        return FALSE;
    const DWORD dwCompression = plat::ReadLE<DWORD>(m_pSource, 16);
    if (dwCompression == BI_RGB)
        return FALSE;
    if (dwCompression != BI_RLE8 && dwCompression != BI_RLE4)
        return TRUE;
    const WORD wBits = dwCompression == BI_RLE8 ? 8 : 4;
    if (plat::ReadLE<WORD>(m_pSource, 14) != wBits ||
        !AcceptableDimensions(GetDIBWidth(m_pSource), GetDIBHeight(m_pSource), wBits))
        return FALSE;
    // The colour table and the encoded data lie within the source block.
    const DWORD dwUsed = plat::ReadLE<DWORD>(m_pSource, 32);
    if (dwUsed > (1u << wBits))
        return FALSE;
    const ULONGLONG nDataAt = ULONGLONG(plat::ReadLE<DWORD>(m_pSource, 0)) + ULONGLONG(GetDIBColorCount(m_pSource)) * 4;
    if (nDataAt + plat::ReadLE<DWORD>(m_pSource, 20) > ULONGLONG(m_nSourceSize))
        return FALSE;

    HGLOBAL hNew = wBits == 8 ? ExpandDIBRLE8(m_hSource) : ExpandDIBRLE4(m_hSource);
    if (!hNew)
        return FALSE;
    const BYTE* pNew = static_cast<const BYTE*>(GlobalLock(hNew));
    const ULONGLONG nSize = pNew ? GetDIBSize(pNew) : 0;
    if (pNew)
        GlobalUnlock(hNew);
    if (nSize == 0 || nSize > GlobalSize(hNew)) {
        GlobalFree(hNew);
        return FALSE;
    }
    AdoptGlobalBlock(m_hDib, m_pDib, m_nDibSize, hNew, int(nSize));
    return TRUE;
}

BOOL CQuelmoBitmap::ConvertImage(plat::ImageDecode* pResult)
{
    if (pResult)
        *pResult = plat::ImageDecode::Corrupt;
    if (!m_pSource || m_nSourceSize <= 0)
        return FALSE;
    std::vector<BYTE> dib;
    const plat::ImageDecode result = plat::DecodeImageToDib24(m_pSource, size_t(m_nSourceSize), dib);
    if (pResult)
        *pResult = result;
    if (result != plat::ImageDecode::Ok)
        return FALSE;
    // Always a 24-bit DIB behind a 40-byte header; its size is what was made.
    if (dib.size() < kInfoSize || dib.size() > size_t(kMaxBufferSize) || plat::ReadLE<DWORD>(dib.data(), 0) != kInfoSize ||
        plat::ReadLE<WORD>(dib.data(), 14) != 24) {
        if (pResult)
            *pResult = plat::ImageDecode::Corrupt;
        return FALSE;
    }
    HGLOBAL hNew = GlobalAlloc(GHND | GMEM_DDESHARE, dib.size());
    BYTE* p = hNew ? static_cast<BYTE*>(GlobalLock(hNew)) : nullptr;
    if (!p) {
        if (hNew)
            GlobalFree(hNew);
        if (pResult)
            *pResult = plat::ImageDecode::Corrupt;
        return FALSE;
    }
    std::memcpy(p, dib.data(), dib.size());
    GlobalUnlock(hNew);
    AdoptGlobalBlock(m_hDib, m_pDib, m_nDibSize, hNew, int(dib.size()));
    m_nFormat = kFormatImage;
    return TRUE;
}
