// The class library's wrappers of drawing objects and device contexts.
#include <map>
#include <memory>

#include "plat/memory.h"

#include "plat/dc.h"
#include "plat/palette.h"
#include "plat/window.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CClientDC)

struct GdiWrapperAccess {
    // Handle -> wrapper that owns it; handle -> lasting wrapper made by FromHandle.
    std::map<HGDIOBJ, CGdiObject*> attached;
    // These wrappers are flagged temporary and do not own their handles. They stay until an object
    // attaches the same handle.
    std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> temporary;
    // The same pair of maps for device contexts.
    std::map<HDC, CDC*> dcs;
    std::map<HDC, std::unique_ptr<CDC>> temporaryDcs;

    static GdiWrapperAccess& Get()
    {
        static auto* m = new GdiWrapperAccess; // wrappers may be destroyed during static destruction
        return *m;
    }
    static void SetTemporary(CGdiObject* o) { o->m_bTemporary = true; }
    static void SetTemporary(CDC* d) { d->m_bTemporary = true; }
};

// Only an owning wrapper destroys its handle; one made by FromHandle leaves it to whoever created
// it.
CGdiObject::~CGdiObject()
{
    if (!m_bTemporary)
        DeleteObject();
}

// Makes this object the owner of hObject. Erasing the temporary entry destroys that wrapper, so a
// pointer FromHandle gave earlier for the same handle must not be used afterwards. A null handle,
// as from a failed create call, changes nothing and gives FALSE.
BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (!hObject)
        return FALSE;
    auto& m = GdiWrapperAccess::Get();
    m.attached[hObject] = this;
    m.temporary.erase(hObject);
    m_hObject = hObject;
    return TRUE;
}

// Hands the handle and the duty to delete it to the caller, and takes this object out of the map
// so that FromHandle no longer finds it.
HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    if (h)
        GdiWrapperAccess::Get().attached.erase(h);
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach runs before the handle is freed, so the map never holds a dead handle that a later
    // object might be given again.
    return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int nIndex)
{
    // Set directly and not through Attach, so the shared stock handle is not entered as owned by
    // this object.
    m_hObject = ::GetStockObject(nIndex);
    return m_hObject != nullptr;
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const { return ::GetObject(m_hObject, nCount, lpObject); }

UINT CGdiObject::GetObjectType() const { return ::GetObjectType(m_hObject); }

// Looks for the owner first, then for a wrapper made earlier, and builds one only when both fail.
// Repeated calls thus give the same pointer while the handle's registration is unchanged. The
// class is chosen by the object's type, so the result can be cast to the matching wrapper.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject)
{
    if (!hObject)
        return nullptr;
    auto& m = GdiWrapperAccess::Get();
    if (auto it = m.attached.find(hObject); it != m.attached.end())
        return it->second;
    if (auto it = m.temporary.find(hObject); it != m.temporary.end())
        return it->second.get();
    std::unique_ptr<CGdiObject> w;
    switch (::GetObjectType(hObject)) {
    case OBJ_PEN:
        w = std::make_unique<CPen>();
        break;
    case OBJ_BRUSH:
        w = std::make_unique<CBrush>();
        break;
    case OBJ_FONT:
        w = std::make_unique<CFont>();
        break;
    case OBJ_REGION:
        w = std::make_unique<CRgn>();
        break;
    case OBJ_PAL:
        w = std::make_unique<CPalette>();
        break;
    case OBJ_BITMAP:
        w = std::make_unique<CBitmap>();
        break;
    default:
        w = std::make_unique<CGdiObject>();
    }
    // Flagged before it gets the handle: should the map insertion throw, the wrapper's destructor
    // then leaves the caller's object alone.
    GdiWrapperAccess::SetTemporary(w.get());
    // Attach would enter it as the owner, so the member is set directly.
    w->m_hObject = hObject;
    CGdiObject* p = w.get();
    m.temporary[hObject] = std::move(w);
    return p;
}

BOOL CPalette::CreatePalette(const LOGPALETTE* lpLogPalette)
{
    // A palette that already holds a handle is refused, not replaced. AllocationShouldFail comes
    // last and is asked only for calls that would otherwise go ahead.
    if (m_hObject || !lpLogPalette || lpLogPalette->palNumEntries == 0 || plat::AllocationShouldFail())
        return FALSE;
    return Attach(::CreatePalette(lpLogPalette));
}

int CPalette::GetEntryCount() const
{
    // For a palette, GetObject writes the entry count as a WORD. The zero stays if nothing is
    // written.
    WORD n = 0;
    GetObject(sizeof n, &n);
    return n;
}

UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const
{
    if (!lpPaletteColors)
        return 0;
    return ::GetPaletteEntries(*this, nStartIndex, nNumEntries, lpPaletteColors);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

// ---- CDC ----------------------------------------------------------------------

CDC::~CDC()
{
    // For a CClientDC the derived destructor has already run and detached the handle, so m_hDC is
    // null here and the window's DC is not deleted a second time.
    if (!m_bTemporary && m_hDC)
        DeleteDC();
}

BOOL CDC::Attach(HDC hDC)
{
    if (!hDC)
        return FALSE;
    // Output and attribute queries use the same context.
    m_hDC = m_hAttribDC = hDC;
    auto& m = GdiWrapperAccess::Get();
    m.dcs[hDC] = this;
    // Destroys any wrapper FromHandle made for this DC, so pointers to it end here.
    m.temporaryDcs.erase(hDC);
    m_bPrinting = ::GetDeviceCaps(hDC, TECHNOLOGY) == DT_RASPRINTER;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    if (h)
        GdiWrapperAccess::Get().dcs.erase(h);
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr)); }

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    // Detached first, as in CGdiObject::DeleteObject, so no map entry outlives the DC.
    return ::DeleteDC(Detach());
}

// Works like CGdiObject::FromHandle: owner, earlier wrapper, new wrapper. The new one is flagged
// temporary so that it never deletes the DC.
CDC* CDC::FromHandle(HDC hDC)
{
    if (!hDC)
        return nullptr;
    auto& m = GdiWrapperAccess::Get();
    if (auto it = m.dcs.find(hDC); it != m.dcs.end())
        return it->second;
    if (auto it = m.temporaryDcs.find(hDC); it != m.temporaryDcs.end())
        return it->second.get();
    auto d = std::make_unique<CDC>();
    GdiWrapperAccess::SetTemporary(d.get());
    d->m_hDC = d->m_hAttribDC = hDC;
    d->m_bPrinting = ::GetDeviceCaps(hDC, TECHNOLOGY) == DT_RASPRINTER;
    CDC* p = d.get();
    m.temporaryDcs[hDC] = std::move(d);
    return p;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    // Zeroed because the call leaves it untouched for an invalid DC; the caller then gets (0, 0).
    // The similar wrappers below do the same.
    POINT p{};
    ::SetWindowOrgEx(m_hDC, x, y, &p);
    return p;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT p{};
    ::SetViewportOrgEx(m_hDC, x, y, &p);
    return p;
}

CPoint CDC::OffsetWindowOrg(int nWidth, int nHeight)
{
    POINT p{};
    ::OffsetWindowOrgEx(m_hDC, nWidth, nHeight, &p);
    return p;
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    POINT p{};
    ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &p);
    return p;
}

CSize CDC::SetWindowExt(int cx, int cy)
{
    SIZE s{};
    ::SetWindowExtEx(m_hDC, cx, cy, &s);
    return s;
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    SIZE s{};
    ::SetViewportExtEx(m_hDC, cx, cy, &s);
    return s;
}

CPoint CDC::GetWindowOrg() const
{
    POINT p{};
    ::GetWindowOrgEx(m_hDC, &p);
    return p;
}

CPoint CDC::GetViewportOrg() const
{
    POINT p{};
    ::GetViewportOrgEx(m_hDC, &p);
    return p;
}

CSize CDC::GetWindowExt() const
{
    SIZE s{};
    ::GetWindowExtEx(m_hDC, &s);
    return s;
}

CSize CDC::GetViewportExt() const
{
    SIZE s{};
    ::GetViewportExtEx(m_hDC, &s);
    return s;
}

// Converts a size as the difference of two points, so the origins cancel out. With a scale of 2
// and a window origin of 10, 0 maps to -20 and 5 to -10, giving 10. The sign is kept: where the y
// axis points up, a positive cy comes out negative.
void CDC::LPtoDP(LPSIZE lpSize) const
{
    POINT p[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    ::LPtoDP(m_hDC, p, 2);
    lpSize->cx = p[1].x - p[0].x;
    lpSize->cy = p[1].y - p[0].y;
}

// The reverse of LPtoDP, again by difference, so the result does not depend on the origins.
void CDC::DPtoLP(LPSIZE lpSize) const
{
    POINT p[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    ::DPtoLP(m_hDC, p, 2);
    lpSize->cx = p[1].x - p[0].x;
    lpSize->cy = p[1].y - p[0].y;
}

CGdiObject* CDC::SelectGdiObject(CGdiObject* pObject)
{
    if (!pObject || !pObject->m_hObject)
        return nullptr;
    // Returns the wrapper of the object that was selected before, which the caller passes back in
    // to restore it.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject->m_hObject));
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    HGDIOBJ h = ::GetStockObject(nIndex);
    return h ? CGdiObject::FromHandle(::SelectObject(m_hDC, h)) : nullptr;
}

CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground)
{
    if (!pPalette)
        return nullptr;
    return CPalette::FromHandle(::SelectPalette(m_hDC, *pPalette, bForceBackground));
}

CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const
{
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    // The brush lives for this one fill and is deleted here, so the caller's objects are not
    // involved.
    HBRUSH b = ::CreateSolidBrush(clr);
    ::FillRect(m_hDC, lpRect, b);
    ::DeleteObject(b);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    // Right and bottom are the edges just past the area: x 10 with cx 5 gives 10 to 15.
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT p{};
    ::MoveToEx(m_hDC, x, y, &p);
    return p;
}

CPoint CDC::GetCurrentPosition() const
{
    POINT p{};
    ::GetCurrentPositionEx(m_hDC, &p);
    return p;
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const
{
    SIZE s{};
    ::GetTextExtentPoint32(m_hDC, lpszString, nCount, &s);
    return s;
}

int CDC::GetTextFace(CString& rString) const
{
    // The first call asks only for the length, terminator included, so that the buffer can be
    // sized for the second.
    int n = ::GetTextFace(m_hDC, 0, nullptr);
    if (n <= 0) {
        rString.Empty();
        return 0;
    }
    int r = ::GetTextFace(m_hDC, n, rString.GetBuffer(n));
    // Sets the string's length again from the terminator; without it rString would not match the
    // text written.
    rString.ReleaseBuffer();
    return r;
}

int CDC::StartDoc(LPCSTR lpszDocName)
{
    // No output name is given, so ::StartDoc falls back on the path stored in the DC.
    DOCINFO di{int(sizeof(DOCINFO)), lpszDocName, nullptr, nullptr, 0};
    return ::StartDoc(m_hDC, &di);
}

// ---- Client DCs ------------------------------------------------------------------

void CClientDC::Init(HWND hWnd, bool bWholeWindow)
{
    // Kept because ReleaseDC needs the window as well. If no DC is obtained, Attach does nothing
    // and m_hDC stays null.
    m_hWnd = hWnd;
    Attach(bWholeWindow ? ::GetWindowDC(hWnd) : ::GetDC(hWnd));
}

CClientDC::~CClientDC()
{
    // Detach must come with the release: it clears m_hDC, and ~CDC would otherwise call DeleteDC
    // on the released handle.
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}
