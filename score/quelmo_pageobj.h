// The objects of a page: free texts, lines and figures, pictures, stamps.
#pragma once

#include "plat/collections.h"
#include "plat/image.h"
#include "score/quelmo_common.h"

class CQuelmoText : public CObject {
    DECLARE_SERIAL(CQuelmoText)
public:
    CQuelmoText();
    ~CQuelmoText() override;
    QUELMO_NO_COPY(CQuelmoText);

    void Serialize(CArchive& ar) override;
    BOOL SetTextSize(int nSize);
    BOOL SetLinkSize(int nSize);

    SHORT m_nId;
    RECT m_rcText;
    LOGFONT m_lfText;
    COLORREF m_crText;
    SHORT m_nLayer;
    int m_nTextSize;
    LPSTR m_pText;
    int m_nLinkSize;
    LPSTR m_pLink;
    SHORT m_nLinkType;
};

class CQuelmoLine : public CObject {
    DECLARE_SERIAL(CQuelmoLine)
public:
    CQuelmoLine();
    ~CQuelmoLine() override;
    QUELMO_NO_COPY(CQuelmoLine);

    void Serialize(CArchive& ar) override;
    BOOL SetDataSize(int nSize);
    // Copies m_nDataSize bytes from the source: it must hold that many.
    void SetData(const void* pSource);
    BOOL SetLinkSize(int nSize);

    SHORT m_nId;
    POINT m_ptStart;
    POINT m_ptEnd;
    BYTE m_byKind;
    SHORT m_nStyle;
    SHORT m_nWidth;
    COLORREF m_crLine;
    BYTE m_byLineSetting;
    COLORREF m_crFill;
    SHORT m_nLineSetting;
    int m_nDataSize;
    LPBYTE m_pData;
    HGLOBAL m_hData;
    SHORT m_nLayer;
    int m_nLinkSize;
    LPSTR m_pLink;
    SHORT m_nLinkType;
};

class CQuelmoBitmap : public CObject {
    DECLARE_SERIAL(CQuelmoBitmap)
public:
    CQuelmoBitmap();
    ~CQuelmoBitmap() override;
    QUELMO_NO_COPY(CQuelmoBitmap);

    void Serialize(CArchive& ar) override;
    BOOL SetDibSize(int nSize);
    BOOL SetSourceSize(int nSize);
    BOOL SetLinkSize(int nSize);

    // Copies m_nDibSize bytes into the DIB block; a 16- or 32-bit bit-field
    // DIB becomes 24 bits. When the conversion yields nothing the DIB stays.
    BOOL SetDib(const void* pBytes);
    // Format 1: the run-length encoded source becomes the drawn DIB.
    BOOL DecodeRle();
    // Format 2: the source picture becomes a 24-bit DIB. The reason of a
    // failure goes to *pResult (a format this platform does not decode, or
    // bad data) when it is given.
    BOOL ConvertImage(plat::ImageDecode* pResult = nullptr);

    SHORT m_nId;
    RECT m_rcBitmap;
    SHORT m_nLayer;
    int m_nDibSize;
    LPBYTE m_pDib;
    HGLOBAL m_hDib;
    SHORT m_nFormat;
    int m_nSourceSize;
    LPBYTE m_pSource;
    HGLOBAL m_hSource;
    WORD m_nBitmapResolution; // run time
    int m_nLinkSize;
    LPSTR m_pLink;
    SHORT m_nLinkType;
};

class CQuelmoStamp : public CObject {
    DECLARE_SERIAL(CQuelmoStamp)
public:
    CQuelmoStamp();
    ~CQuelmoStamp() override;
    QUELMO_NO_COPY(CQuelmoStamp);

    void Serialize(CArchive& ar) override;
    BOOL SetLinkSize(int nSize);

    // The symbol kind that the stamp's code shows (0 for a code without
    // one), and the rectangle of its glyph at the stamp's position and staff
    // height (quelmo_doc_metrics.cpp).
    int GetSymbolKind() const;
    RECT* GetGlyphRect(RECT* pRect) const;

    SHORT m_nId;
    SHORT m_nCode;
    CByteArray m_arData;
    int m_nX;
    int m_nY;
    SHORT m_nStaffHeight;
    SHORT m_nStampSetting;
    COLORREF m_crStamp;
    SHORT m_nLayer;
    int m_nLinkSize;
    LPSTR m_pLink;
    SHORT m_nLinkType;
};

namespace quelmo {

// Picture formats of the bitmap record.
inline constexpr SHORT kFormatDib = 0;
inline constexpr SHORT kFormatRle = 1;
inline constexpr SHORT kFormatImage = 2;

// Largest picture the reader expands: width and height each, and the pixel
// bytes of the result.
inline constexpr LONG kMaxPictureDimension = 16384;
inline constexpr size_t kMaxPictureBytes = size_t(256) << 20;

} // namespace quelmo
