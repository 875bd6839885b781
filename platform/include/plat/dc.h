// The class library's drawing objects and device contexts over plat/gdi.h.
//
// A wrapper that created or attached a handle deletes it with itself.
// FromHandle answers the wrapper attached to a handle, or a lasting
// non-owning wrapper for handles that have none (stock objects, handles from
// the flat functions), as SelectObject returns the previous object.
#pragma once

#include <cstddef>

#include "plat/cstring.h"
#include "plat/gdi.h"
#include "plat/geometry.h"
#include "plat/object.h"

// Puts GDI handles and device contexts behind objects that own them. The object classes hand what
// a global create function returns to Attach, and it is kept in the one m_hObject that derived
// classes cast back to their own handle type. CDC passes its m_hDC to the global drawing
// functions, so colours, modes and selections live in the DC and not in the wrapper. The two sides
// meet in SelectObject, which yields the previous object; callers keep it and select it again
// before their own object is destroyed. The window DCs at the end obtain their handle in the
// constructor, through Init.
class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    // Copying is ruled out because two wrappers holding one handle would both delete it.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Null while no object is held. The derived classes cast it without a check, so it must be of
    // the kind the class stands for.
    HGDIOBJ m_hObject = nullptr;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    // The Create members return this result, so it is where their callers learn whether an object
    // was made.
    BOOL Attach(HGDIOBJ hObject);
    // Gives up ownership: the caller has to delete the returned handle, since the destructor no
    // longer knows it.
    HGDIOBJ Detach();
    BOOL DeleteObject();
    BOOL CreateStockObject(int nIndex);
    // nCount is the size in bytes of the structure at lpObject; the typed getters below pass the
    // sizeof that fits their kind.
    int GetObject(int nCount, LPVOID lpObject) const;
    UINT GetObjectType() const;

    // The derived versions cast this result down unchecked, so ask for a handle through the class
    // of its own kind, a pen through CPen.
    static CGdiObject* FromHandle(HGDIOBJ hObject);

private:
    bool m_bTemporary = false;
    friend struct GdiWrapperAccess;
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // The BOOL of CreatePen is dropped here; a caller who must know whether the pen exists tests
    // GetSafeHandle() afterwards.
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    // The :: is needed: inside the class the plain name would find this member and not the global
    // function.
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) { return Attach(::CreatePen(nPenStyle, nWidth, crColor)); }
    BOOL CreatePenIndirect(const LOGPEN* lpLogPen) { return Attach(::CreatePenIndirect(lpLogPen)); }
    int GetLogPen(LOGPEN* pLogPen) const { return GetObject(sizeof(LOGPEN), pLogPen); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN hPen) { return static_cast<CPen*>(CGdiObject::FromHandle(hPen)); }
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    // Explicit, so that a bare colour number is not silently turned into a brush.
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    BOOL CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
    BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush) { return Attach(::CreateBrushIndirect(lpLogBrush)); }
    int GetLogBrush(LOGBRUSH* pLogBrush) const { return GetObject(sizeof(LOGBRUSH), pLogBrush); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH hBrush) { return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush)); }
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    // There is no creating constructor for fonts: declare the object first, then call one of the
    // two creation members.
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont) { return Attach(::CreateFontIndirect(lpLogFont)); }
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCSTR lpszFacename)
    {
        return Attach(::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                                   cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily,
                                   lpszFacename));
    }
    int GetLogFont(LOGFONT* pLogFont) const { return GetObject(sizeof(LOGFONT), pLogFont); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT hFont) { return static_cast<CFont*>(CGdiObject::FromHandle(hFont)); }
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
    BOOL CreateRectRgnIndirect(LPCRECT lpRect) { return Attach(::CreateRectRgnIndirect(lpRect)); }
    // This object must already hold a region, because its handle is the destination whose contents
    // are replaced. pRgn1 is dereferenced and may not be null; pRgn2 may be, which suits RGN_COPY,
    // as that mode reads one source.
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode)
    {
        return ::CombineRgn(*this, *pRgn1, pRgn2 ? HRGN(*pRgn2) : nullptr, nCombineMode);
    }
    // Reshapes the region already held and keeps its handle, unlike CreateRectRgn, which makes a
    // new one; so a region has to be created first.
    void SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(*this, x1, y1, x2, y2); }
    void SetRectRgn(LPCRECT lpRect) { SetRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    int GetRgnBox(LPRECT lpRect) const { return ::GetRgnBox(*this, lpRect); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    int OffsetRgn(int x, int y) { return ::OffsetRgn(*this, x, y); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN hRgn) { return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn)); }
};

class CPalette; // plat/palette.h
class CDC;
class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    // Not inline, because CDC is just a declared name at this point and its handle cannot be read
    // yet.
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    int GetBitmap(BITMAP* pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP hBitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap)); }
};

// Starts without a DC and gets one from Attach, CreateCompatibleDC or a derived constructor. Two
// wrappers of the same handle see each other's changes, since the drawing state belongs to the DC.
class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Output and attribute handles are the same DC here.
    HDC m_hDC = nullptr;
    // The inline members pass m_hDC even when they read attributes, so changing this handle alone
    // has no effect on them.
    HDC m_hAttribDC = nullptr;
    // Set for printer DCs; the print loop may set it for others.
    BOOL m_bPrinting = FALSE;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC hDC);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    BOOL IsPrinting() const { return m_bPrinting; }
    static CDC* FromHandle(HDC hDC);

    // Returns the level to give to RestoreDC. After two saves numbered 1 and 2, RestoreDC(1)
    // undoes both, while RestoreDC(-1) undoes the latest one. Clipping, mapping and selected
    // objects come back together.
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
    int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }

    // Mapping.
    int SetMapMode(int nMapMode) { return ::SetMapMode(m_hDC, nMapMode); }
    int GetMapMode() const { return ::GetMapMode(m_hDC); }
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint OffsetWindowOrg(int nWidth, int nHeight);
    CPoint OffsetViewportOrg(int nWidth, int nHeight);
    // Window and viewport extents work as a ratio: with a window extent of 1000 and a viewport
    // extent of 500, a logical length of 200 becomes 100 device units. They count in the isotropic
    // and anisotropic map modes.
    CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
    CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
    CPoint GetWindowOrg() const;
    CPoint GetViewportOrg() const;
    CSize GetWindowExt() const;
    CSize GetViewportExt() const;
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const { ::LPtoDP(m_hDC, lpPoints, nCount); }
    // Treats the rectangle as two points, (left, top) and (right, bottom), which relies on RECT's
    // field order. The corners are not sorted afterwards, so a mapping that flips an axis can
    // leave top greater than bottom.
    void LPtoDP(LPRECT lpRect) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(lpRect), 2); }
    // Sizes convert without the origins.
    void LPtoDP(LPSIZE lpSize) const;
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const { ::DPtoLP(m_hDC, lpPoints, nCount); }
    void DPtoLP(LPRECT lpRect) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(lpRect), 2); }
    // With a window origin of 100 and a 1:1 scale, the device point 50 becomes logical 150, but a
    // width of 50 stays 50.
    void DPtoLP(LPSIZE lpSize) const;

    // Objects.
    CPen* SelectObject(CPen* pPen) { return static_cast<CPen*>(SelectGdiObject(pPen)); }
    // The cast of the result holds because selecting an object replaces one of the same kind. A
    // literal nullptr does not compile here, as it fits several overloads equally well.
    CBrush* SelectObject(CBrush* pBrush) { return static_cast<CBrush*>(SelectGdiObject(pBrush)); }
    CFont* SelectObject(CFont* pFont) { return static_cast<CFont*>(SelectGdiObject(pFont)); }
    CBitmap* SelectObject(CBitmap* pBitmap) { return static_cast<CBitmap*>(SelectGdiObject(pBitmap)); }
    // The odd one out: the region becomes the clip region, null removes clipping, and the result
    // is a region kind and not the previous object. Use SaveDC and RestoreDC to get the old
    // clipping back.
    int SelectObject(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, pRgn ? HRGN(*pRgn) : nullptr); }
    // Taken for a pointer of the base type, such as the one SelectStockObject returns. The choice
    // follows the pointer's static type, so a region passed this way does not reach SelectClipRgn.
    CGdiObject* SelectObject(CGdiObject* pObject) { return SelectGdiObject(pObject); }
    // The base type is returned because the kind of the replaced object depends on nIndex.
    CGdiObject* SelectStockObject(int nIndex);
    CPalette* SelectPalette(CPalette* pPalette, BOOL bForceBackground);
    // Acts on the palette now selected, so call SelectPalette first.
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    CFont* GetCurrentFont() const;
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;

    // Attributes.
    COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    // Like the other attribute setters, returns the former value, which a caller can keep to
    // restore it.
    COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    UINT SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
    UINT GetTextAlign() const { return ::GetTextAlign(m_hDC); }
    int SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
    int GetROP2() const { return ::GetROP2(m_hDC); }
    int SetPolyFillMode(int nPolyFillMode) { return ::SetPolyFillMode(m_hDC, nPolyFillMode); }
    int SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }
    int SetTextCharacterExtra(int nCharExtra) { return ::SetTextCharacterExtra(m_hDC, nCharExtra); }
    int GetTextCharacterExtra() const { return ::GetTextCharacterExtra(m_hDC); }

    // Lines and shapes.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    // Starts at the current position, leaves out the end pixel and moves the position there, so
    // chained calls join up.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Polyline(const POINT* lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }
    BOOL Polygon(const POINT* lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
    // The count is one start point plus three per curve: 4 points for one curve, 7 for two. It
    // must not be negative, as the cast would turn it into a huge number.
    BOOL PolyBezier(const POINT* lpPoints, int nCount) { return ::PolyBezier(m_hDC, lpPoints, DWORD(nCount)); }
    // The right and bottom edges are excluded: in pixel units (0, 0, 10, 10) covers 0 to 9 both
    // ways.
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
    BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    // Uses the brush given and not the one selected in the DC; a null pBrush is passed on as a
    // null handle.
    void FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, pBrush ? HBRUSH(*pBrush) : nullptr); }
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    // Takes a width and height where the shape calls take corners: (10, 10, 5, 5) is the rectangle
    // 10, 10, 15, 15.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush) { ::FrameRect(m_hDC, lpRect, pBrush ? HBRUSH(*pBrush) : nullptr); }
    void InvertRect(LPCRECT lpRect) { ::InvertRect(m_hDC, lpRect); }
    COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) { return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop); }
    // pSrcDC may be null for raster operations that read no source, such as BLACKNESS.
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
    {
        return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
    }
    int StretchDIBits(int x, int y, int nWidth, int nHeight, int xSrc, int ySrc, int nSrcWidth, int nSrcHeight,
                      const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage, DWORD dwRop)
    {
        return ::StretchDIBits(m_hDC, x, y, nWidth, nHeight, xSrc, ySrc, nSrcWidth, nSrcHeight, lpBits, lpBitsInfo,
                               iUsage, dwRop);
    }

    // Clipping.
    int SelectClipRgn(CRgn* pRgn) { return ::SelectClipRgn(m_hDC, pRgn ? HRGN(*pRgn) : nullptr); }
    // Can only narrow the clipping; to widen it, restore a saved state or select a null region.
    int IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
    int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int ExcludeClipRect(int x1, int y1, int x2, int y2) { return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2); }
    int ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
    int GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
    BOOL RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }
    BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }

    // Text.
    BOOL TextOut(int x, int y, LPCSTR lpszString, int nCount) { return ::TextOut(m_hDC, x, y, lpszString, nCount); }
    // The length is a count of bytes, so a double-byte character counts as two.
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount, LPINT lpDxWidths)
    {
        return ::ExtTextOut(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
    }
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths)
    {
        return ExtTextOut(x, y, nOptions, lpRect, str, UINT(str.GetLength()), lpDxWidths);
    }
    // lpRect is not const because DT_CALCRECT writes the measured size into it instead of drawing.
    int DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
    {
        return ::DrawText(m_hDC, lpszString, nCount, lpRect, nFormat);
    }
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) { return DrawText(str, str.GetLength(), lpRect, nFormat); }
    CSize GetTextExtent(LPCSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
    // The same as GetTextExtent, since there is no separate attribute DC to measure with.
    CSize GetOutputTextExtent(LPCSTR lpszString, int nCount) const { return GetTextExtent(lpszString, nCount); }
    CSize GetOutputTextExtent(const CString& str) const { return GetTextExtent(str); }
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetrics(m_hDC, lpMetrics); }
    BOOL GetOutputTextMetrics(LPTEXTMETRIC lpMetrics) const { return GetTextMetrics(lpMetrics); }
    // lpabc needs room for nLastChar - nFirstChar + 1 entries, because both ends are included: 'A'
    // to 'Z' takes 26.
    BOOL GetCharABCWidths(UINT nFirstChar, UINT nLastChar, LPABC lpabc) const
    {
        return ::GetCharABCWidths(m_hDC, nFirstChar, nLastChar, lpabc);
    }
    // Forwards to the 32-bit variant; lpBuffer needs one int per character, counted as for
    // GetCharABCWidths.
    BOOL GetCharWidth(UINT nFirstChar, UINT nLastChar, LPINT lpBuffer) const
    {
        return ::GetCharWidth32(m_hDC, nFirstChar, nLastChar, lpBuffer);
    }
    int GetTextFace(int nCount, LPSTR lpszFacename) const { return ::GetTextFace(m_hDC, nCount, lpszFacename); }
    int GetTextFace(CString& rString) const;

    // Printing.
    int StartDoc(const DOCINFO* lpDocInfo) { return ::StartDoc(m_hDC, lpDocInfo); }
    int StartDoc(LPCSTR lpszDocName);
    // Belongs between StartDoc and EndDoc, with an EndPage for each page. AbortDoc takes the place
    // of EndDoc to give up the job.
    int StartPage() { return ::StartPage(m_hDC); }
    int EndPage() { return ::EndPage(m_hDC); }
    int EndDoc() { return ::EndDoc(m_hDC); }
    int AbortDoc() { return ::AbortDoc(m_hDC); }

private:
    // The common path of the typed SelectObject overloads, which cast its result back to the type
    // they were given.
    CGdiObject* SelectGdiObject(CGdiObject* pObject);
    bool m_bTemporary = false;
    friend struct GdiWrapperAccess;
};

// A DC for a window's client area (or the screen for a null window), released
// with the object. Any window class with GetSafeHwnd() will do.
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    // A literal nullptr has no pointee type from which the template below could deduce W, so it
    // needs its own overload. A typed null pointer does reach the template and likewise ends as a
    // null window.
    explicit CClientDC(std::nullptr_t) { Init(nullptr, false); }
    template <class W>
    explicit CClientDC(W* pWnd)
    {
        Init(pWnd ? pWnd->GetSafeHwnd() : HWND(nullptr), false);
    }
    // Runs before the CDC destructor, which matters because a window's DC is released and not
    // deleted.
    ~CClientDC() override;

protected:
    // For CWindowDC: its constructors start from this empty state and call Init themselves, so no
    // client DC is obtained first.
    CClientDC() = default;
    // bWholeWindow chooses between the whole window's DC (true) and the client area's (false). The
    // constructors call it once per object.
    void Init(HWND hWnd, bool bWholeWindow);
    // Remembered because releasing a window DC takes the window as well as the DC.
    HWND m_hWnd = nullptr;
};

// The same for the whole window.
class CWindowDC : public CClientDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    // Passes true where CClientDC passes false; the release is left to the inherited destructor.
    explicit CWindowDC(std::nullptr_t) { Init(nullptr, true); }
    template <class W>
    explicit CWindowDC(W* pWnd)
    {
        Init(pWnd ? pWnd->GetSafeHwnd() : HWND(nullptr), true);
    }
};
