// CQoBrowseView: cursor modes, the popup menu, the links of page objects
// with their tool tip, dragging the score, and the magnifier's zooms.
#include "display/browse_view.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "display/browse_cursors.h"
#include "plat/encoding.h"
#include "plat/menu.h"
#include "plat/msgbox.h"
#include "plat/shellapi.h"
#include "plat/time.h"
#include "score/quelmo_doc.h"

// Turns mouse, key and menu messages into the action of the current cursor mode, as long as the
// mouse modes are enabled, and then mostly hands them on to the base view. A button press sets a
// flag for its mode, moves follow or cancel it, and the release acts on it and clears it. Cursor
// pictures are chosen in one place from the mode and these flags, so a flag has to change before
// the cursor is refreshed. Testing for a link also builds the hidden tool tip and starts its
// timer; a nonzero timer id marks a link as hovered until the pointer leaves its rectangle.
IMPLEMENT_DYNCREATE(CQoBrowseView, CQuelmoView)

BEGIN_MESSAGE_MAP(CQoBrowseView, CQuelmoView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_SETCURSOR()
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

// Cursor indexes.
constexpr int kCursorLink = 3;
// These numbers are positions in the picture table of GetBrowseCursorImage and must change
// together with it.
constexpr int kCursorHand = 4;
constexpr int kCursorGrab = 5;
constexpr int kCursorZoomIn = 6;
constexpr int kCursorZoomOut = 7;
constexpr int kCursorPlay = 8;
constexpr int kCursorStop = 9;

constexpr COLORREF kBandColor = 0x7F7F7F;
// Milliseconds. The timer merely polls; the delay itself is measured with timeGetTime.
constexpr UINT kTipTimerPeriod = 10;
constexpr int kTipBelowCursor = 24;
// A magnifier band smaller than this (logical units) is a click.
constexpr int kClickBand = 6;
constexpr int kZoomStep = 25;
// The lower limit of a Ctrl click; the fits and the band may go down to 1.
constexpr int kMinStepZoom = 25;
constexpr int kMaxZoom = 500;

// Reads the key as it is now, so it works from handlers whose message carries no key flags.
bool CtrlDown() { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }

int ClampToInt(LONGLONG v) { return int(std::clamp<LONGLONG>(v, INT_MIN, INT_MAX)); }

// Zoom values of the fits: up to 500, at least 1.
int ClampZoom(LONGLONG z) { return int(std::clamp<LONGLONG>(z, 1, kMaxZoom)); }

LPCSTR MsgNoBrowser() { return AnsiText("Webブラウザが起動できませんでした"); }

} // namespace

CQoBrowseView::CQoBrowseView() : m_pRubberBand(std::make_unique<CIrdelEditSelect>()) {}

CQoBrowseView::~CQoBrowseView() = default;

// ---- Window lifetime ---------------------------------------------------------------

int CQoBrowseView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CQuelmoView::OnCreate(lpCreateStruct) == -1)
        return -1;
    for (int i = 0; i < kCursors; ++i) {
        const disp::CursorImage& img = disp::GetBrowseCursorImage(i);
        // A cursor that cannot be made stays NULL, and UpdateCursor then shows the arrow.
        m_hCursors[i] = CreateCursor(nullptr, img.hotSpot.x, img.hotSpot.y, disp::kCursorSide, disp::kCursorSide,
                                     img.andPlane, img.xorPlane);
    }
    return 0;
}

void CQoBrowseView::OnDestroy()
{
    CQuelmoView::OnDestroy();
    for (HCURSOR& h : m_hCursors) {
        if (h) {
            // A cursor must not be destroyed while it is in use, so the arrow replaces it first.
            if (GetCursor() == h)
                SetCursor(LoadCursor(nullptr, IDC_ARROW));
            DestroyCursor(h);
        }
        h = nullptr;
    }
    // Done while the window handle still exists, as DropTip needs it to stop the timer.
    DropTip();
}

// ---- Modes and cursors ---------------------------------------------------------------

BOOL CQoBrowseView::UpdateCursor()
{
    // Staying at -1 means the system arrow: no link, a player that cannot play, or an unknown
    // mode.
    int nCursor = -1;
    switch (m_nCursorMode) {
    case MODE_BROWSE:
        // Not a pure test: over a link it also creates the tip and starts the timer, so refreshing
        // the cursor is what begins a hover.
        if (HitTestLink(nullptr, nullptr))
            nCursor = kCursorLink;
        break;
    case MODE_HAND: nCursor = m_bHandDragging ? kCursorGrab : kCursorHand; break;
    case MODE_MAGNIFIER: nCursor = CtrlDown() ? kCursorZoomOut : kCursorZoomIn; break;
    case MODE_PLAYER:
        if (CanPlay())
            nCursor = IsPlaying() ? kCursorStop : kCursorPlay;
        break;
    default: break;
    }
    HCURSOR h = nCursor >= 0 ? m_hCursors[nCursor] : nullptr;
    SetCursor(h ? h : LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

int CQoBrowseView::ReservedModeQuery() { return 0; }

HCURSOR CQoBrowseView::GetModeCursor(int nIndex)
{
    return nIndex >= 0 && nIndex < kCursors ? m_hCursors[nIndex] : nullptr;
}

void CQoBrowseView::EnableMouseModes(BOOL bEnable) { m_bMouseModes = bEnable; }

// Stores the mode without a range check and leaves the picture alone; it changes at the next
// UpdateCursor.
void CQoBrowseView::SetCursorMode(int nMode) { m_nCursorMode = nMode; }

BOOL CQoBrowseView::CanPlay() { return FALSE; }

BOOL CQoBrowseView::IsPlaying() { return FALSE; }

void CQoBrowseView::PlayFromPoint(int, int) {}

// ---- Commands and keys ---------------------------------------------------------------

BOOL CQoBrowseView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The four mode commands end here with TRUE. The zoom commands break out and reach the base
    // class as well.
    if (m_bMouseModes) {
        switch (LOWORD(DWORD(wParam))) {
        case ID_QOBROWSE_BROWSE: SetCursorMode(MODE_BROWSE); return TRUE;
        case ID_QOBROWSE_HAND:
            // Clears a drag left over from before, so that the mode starts with the open hand.
            m_bHandDragging = FALSE;
            SetCursorMode(MODE_HAND);
            return TRUE;
        case ID_QOBROWSE_MAGNIFIER:
            m_bMagnifierBand = FALSE;
            SetCursorMode(MODE_MAGNIFIER);
            return TRUE;
        case ID_QOBROWSE_PLAYER: SetCursorMode(MODE_PLAYER); return TRUE;
        case ID_QOBROWSE_ZOOM100: ChangeZoom(100, TRUE); break;
        case ID_QOBROWSE_FITPAGE: ZoomToFit(FALSE); break;
        case ID_QOBROWSE_FITWIDTH: ZoomToFit(TRUE); break;
        default: break;
        }
    }
    return CQuelmoView::OnCommand(wParam, lParam);
}

void CQoBrowseView::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (!m_bMouseModes) {
        CQuelmoView::OnRButtonDown(nFlags, point);
        return;
    }
    CPoint pt = point;
    // TrackPopupMenu wants screen coordinates.
    ClientToScreen(&pt);
    // With its owner in the foreground, the menu closes when the user clicks elsewhere.
    SetForegroundWindow();
    HMENU hMenu = CreatePopupMenu();
    if (!hMenu)
        return;
    static const char* const kModeItems[] = {"ブラウズ", "手のひら", "虫めがね", "プレーヤー"};
    for (int i = 0; i < 4; ++i) {
        UINT uFlags = MF_STRING;
        // Modes and command ids both run in the order of the items: i = 2 is mode 3 and command
        // 33003, the magnifier.
        if (m_nCursorMode == MODE_BROWSE + i)
            uFlags |= MF_CHECKED;
        if (MODE_BROWSE + i == MODE_PLAYER && !CanPlay())
            uFlags |= MF_GRAYED;
        AppendMenu(hMenu, uFlags, ID_QOBROWSE_BROWSE + UINT(i), AnsiText(kModeItems[i]));
    }
    if (m_nCursorMode == MODE_MAGNIFIER) {
        AppendMenu(hMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(hMenu, MF_STRING, ID_QOBROWSE_ZOOM100, AnsiText("倍率100%"));
        AppendMenu(hMenu, MF_STRING, ID_QOBROWSE_FITPAGE, AnsiText("ページ全体を表示"));
        AppendMenu(hMenu, MF_STRING, ID_QOBROWSE_FITWIDTH, AnsiText("幅に合わせる"));
    }
    // Without a return flag the choice arrives as WM_COMMAND at this window, and so in OnCommand.
    TrackPopupMenu(hMenu, TPM_RIGHTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
    DestroyMenu(hMenu);
}

void CQoBrowseView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_bMouseModes) {
        if (nChar == UINT(VK_SPACE)) {
            // Steps 1, 2, 3, 4 and back to 1; a mode outside this range also goes to 1.
            SetCursorMode(m_nCursorMode >= MODE_BROWSE && m_nCursorMode < MODE_PLAYER ? m_nCursorMode + 1
                                                                                     : MODE_BROWSE);
            UpdateCursor();
        } else if (nChar == UINT(VK_CONTROL) && m_nCursorMode == MODE_MAGNIFIER) {
            // Pressing Ctrl moves no mouse and so brings no WM_SETCURSOR; the switch from plus to
            // minus has to be made here, and back again in OnKeyUp.
            UpdateCursor();
        }
    }
    CQuelmoView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CQoBrowseView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_bMouseModes && nChar == UINT(VK_CONTROL) && m_nCursorMode == MODE_MAGNIFIER)
        UpdateCursor();
    CQuelmoView::OnKeyUp(nChar, nRepCnt, nFlags);
}

BOOL CQoBrowseView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Borders and scroll bars keep the cursors of the base class.
    if (m_bMouseModes && nHitTest == UINT(HTCLIENT))
        return UpdateCursor();
    return CQuelmoView::OnSetCursor(pWnd, nHitTest, message);
}

// ---- The mouse ----------------------------------------------------------------------

void CQoBrowseView::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_bMouseModes) {
        switch (m_nCursorMode) {
        // Remembers that the press began on a link; the link opens at the release.
        case MODE_BROWSE: m_bLinkPressed = HitTestLink(nullptr, nullptr); break;
        case MODE_HAND:
            m_bHandDragging = TRUE;
            UpdateCursor();
            m_ptHandLast = point;
            break;
        case MODE_MAGNIFIER: {
            m_bMagnifierBand = TRUE;
            m_pRubberBand->SetPenColor(kBandColor);
            CClientDC dc(this);
            // Sets the view's mapping on the DC before the band draws with it.
            OnPrepareDC(&dc);
            m_pRubberBand->StartRubberBand(&dc, this, point.x, point.y);
            break;
        }
        case MODE_PLAYER: PlayFromPoint(point.x, point.y); break;
        default: break;
        }
    }
    CQuelmoView::OnLButtonDown(nFlags, point);
}

// Windows sends this in place of the second button-down, so hand, magnifier and player repeat
// their press here. Browse mode has no case: the second click of a double click does not open the
// link again.
void CQoBrowseView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (m_bMouseModes) {
        switch (m_nCursorMode) {
        case MODE_HAND:
            m_bHandDragging = TRUE;
            UpdateCursor();
            m_ptHandLast = point;
            break;
        // No new band: the button-up that follows counts as a click.
        case MODE_MAGNIFIER: m_bMagnifierBand = TRUE; break;
        case MODE_PLAYER: PlayFromPoint(point.x, point.y); break;
        default: break;
        }
    }
    CQuelmoView::OnLButtonDblClk(nFlags, point);
}

void CQoBrowseView::OnMouseMove(UINT nFlags, CPoint point)
{
    // Runs in every mode, even with the mouse modes disabled. The rectangle is in page
    // coordinates, which repeat from page to page, so the page has to match too. Dropping the tip
    // lets the next link get its own.
    if (m_nTipTimer) {
        POINT pt;
        int nPage;
        ClientToPage(point, &pt, &nPage);
        if (nPage != m_nLinkPage || !m_rcLink.PtInRect(pt))
            DropTip();
    }
    if (m_bMouseModes) {
        switch (m_nCursorMode) {
        case MODE_HAND:
            if (nFlags & MK_LBUTTON) {
                const CPoint pos = GetDeviceScrollPosition();
                // The content follows the pointer: at scroll position 50, a move from x = 100 to
                // 110 scrolls to 40.
                ScrollToDevicePosition(pos.x + m_ptHandLast.x - point.x, pos.y + m_ptHandLast.y - point.y, FALSE);
                // Each step is measured from the previous move, not from the start of the drag.
                m_ptHandLast = point;
                if (!m_bHandDragging) {
                    m_bHandDragging = TRUE;
                    UpdateCursor();
                }
            } else if (m_bHandDragging) {
                // The button is up although the drag flag is still set: the release never reached
                // OnLButtonUp in this mode.
                m_bHandDragging = FALSE;
                UpdateCursor();
            }
            break;
        case MODE_MAGNIFIER:
            if (m_bMagnifierBand) {
                CClientDC dc(this);
                OnPrepareDC(&dc);
                m_pRubberBand->TrackRubberBand(&dc, point.x, point.y);
            }
            break;
        case MODE_BROWSE:
            // Leaving the link cancels the press, and coming back does not restore it.
            if (m_bLinkPressed && !HitTestLink(nullptr, nullptr))
                m_bLinkPressed = FALSE;
            break;
        default: break;
        }
    }
    CQuelmoView::OnMouseMove(nFlags, point);
}

void CQoBrowseView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_bMouseModes) {
        switch (m_nCursorMode) {
        case MODE_BROWSE:
            if (m_bLinkPressed) {
                // Cleared before OpenLink, which can show a message box and let further messages
                // in. The base class does not see this release.
                m_bLinkPressed = FALSE;
                OpenLink();
                return;
            }
            break;
        case MODE_HAND:
            if (m_bHandDragging) {
                m_bHandDragging = FALSE;
                UpdateCursor();
            }
            break;
        case MODE_MAGNIFIER:
            if (m_bMagnifierBand)
                EndMagnifier(point);
            break;
        default: break;
        }
    }
    CQuelmoView::OnLButtonUp(nFlags, point);
}

// Ends the band and zooms: a band with either side under kClickBand counts as a click, so 200 by 4
// is one too. The rectangle is copied out before EndRubberBand and normalised, since dragging up
// or left gives negative sizes that would pass for a click.
void CQoBrowseView::EndMagnifier(CPoint point)
{
    CClientDC dc(this);
    OnPrepareDC(&dc);
    m_pRubberBand->EndDragAt(&dc, point.x, point.y);
    CRect rc = m_pRubberBand->GetCurrentRect();
    rc.NormalizeRect();
    m_pRubberBand->EndRubberBand(&dc);
    m_bMagnifierBand = FALSE;

    const int z = GetZoom();
    if (std::min(rc.Width(), rc.Height()) < kClickBand) {
        // From 100 a click gives 125 and a Ctrl click 75.
        const int nZoom = CtrlDown() ? std::max(z - kZoomStep, kMinStepZoom) : std::min(z + kZoomStep, kMaxZoom);
        ZoomAtPoint(nZoom, point.x, point.y);
        return;
    }
    // The band's size on the screen decides the zoom, so it fills the
    // window at any zoom and resolution.
    CRect rcDevice = rc;
    dc.LPtoDP(&rcDevice);
    rcDevice.NormalizeRect();
    // At least 1, as both are divisors below.
    const LONGLONG w = std::max<LONGLONG>(rcDevice.Width(), 1), h = std::max<LONGLONG>(rcDevice.Height(), 1);
    CRect rcClient;
    GetClientRect(&rcClient);
    const LONGLONG cw = rcClient.Width(), ch = rcClient.Height();
    // Takes the smaller of the two ratios, compared by cross multiplication, so the whole band
    // fits. For a client area of 800 by 600, a band of 200 by 100 and zoom 100, 80000 < 120000
    // picks the width: 800 * 100 / 200 = 400.
    const LONGLONG nZoom = cw * h < w * ch ? cw * z / w : ch * z / h;
    ZoomToRect(&dc, ClampZoom(nZoom), rc.left, rc.top);
}

// ---- Zooming ------------------------------------------------------------------------

void CQoBrowseView::ZoomAtPoint(int nZoom, int x, int y)
{
    const int z = GetZoom();
    // The old zoom is a divisor below.
    if (nZoom <= 0 || z <= 0)
        return;
    // Read before ChangeZoom, because the formula needs the position that belongs to the old zoom.
    const CPoint pos = GetDeviceScrollPosition();
    ChangeZoom(nZoom, FALSE);
    // The zoom the content could take.
    const LONGLONG zNew = GetZoom();
    // Scales the content point under (x, y) and takes x off again. From zoom 100 to 200 with x =
    // 50 and scroll position 30, content point 80 moves to 160, and 100 + 60 - 50 = 110 puts it
    // back at 50. The 64-bit products are clamped before they become int.
    ScrollToDevicePosition(ClampToInt(zNew * x / z + zNew * pos.x / z - x),
                           ClampToInt(zNew * y / z + zNew * pos.y / z - y), FALSE);
}

void CQoBrowseView::ZoomToRect(CDC*, int nZoom, int left, int top)
{
    if (nZoom <= 0)
        return;
    // The logical point in dots of the whole page space (large mode keeps
    // the scroll origin out of the DC), placed at the window's corner.
    const LONGLONG x = LONGLONG(left) + m_ptScrollOrigin.x;
    const LONGLONG y = LONGLONG(top) + m_ptScrollOrigin.y;
    // The point was worked out above with the scroll origin from before the zoom change.
    ChangeZoom(nZoom, FALSE);
    ScrollToDevicePosition(DotsToDevice(ClampToInt(x)), DotsToDevice(ClampToInt(y)), FALSE);
}

void CQoBrowseView::ZoomToFit(BOOL bWidthOnly)
{
    const LONGLONG nResolution = m_nResolution > 0 ? m_nResolution : 72;
    // The page size at zoom 100, 72 dots to the inch: 4960 dots at resolution 600 give 595.
    const LONGLONG pw = LONGLONG(m_nPageWidth) * 72 / nResolution;
    const LONGLONG ph = LONGLONG(m_nPageHeight) * 72 / nResolution;
    // A page size of 0 comes from a file: nothing to fit.
    if (pw <= 0 || ph <= 0)
        return;
    POINT pt;
    int nPage = 0;
    // The page is chosen before zooming, since afterwards another one may lie under the cursor.
    ClientToPage(CursorClientPoint(), &pt, &nPage);
    // The inner max keeps the upper bound at 0 when no page is shown; std::clamp needs bounds in
    // order.
    nPage = std::clamp(nPage, 0, std::max(GetShownPageCount() - 1, 0));
    // Twice: the first change may show or hide a scroll bar.
    for (int nPass = 0; nPass < 2; ++nPass) {
        CRect rc;
        GetClientRect(&rc);
        const LONGLONG cw = rc.Width(), ch = rc.Height();
        // The tighter side decides unless the width alone counts. A page of 595 by 842 in a window
        // of 800 by 600 gives 71 by height, or 134 with bWidthOnly.
        const LONGLONG z = bWidthOnly || cw * ph < pw * ch ? cw * 100 / pw : ch * 100 / ph;
        const int nZoom = ClampZoom(z);
        if (nZoom != GetZoom())
            ChangeZoom(nZoom, FALSE);
    }
    // Pages lie below one another, each ph high at zoom 100: page 2 with ph 842 at zoom 71 starts
    // at 1195.
    ScrollToDevicePosition(0, ClampToInt(ph * GetZoom() * nPage / 100), FALSE);
}

// ---- Links and the tool tip ---------------------------------------------------------------

CPoint CQoBrowseView::CursorClientPoint() const
{
    // Stays a defined point if the cursor position cannot be read.
    POINT pt{0, 0};
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    return CPoint(pt);
}

void CQoBrowseView::ClientToPage(CPoint point, POINT* pPage, int* pPageIndex)
{
    CClientDC dc(this);
    OnPrepareDC(&dc);
    POINT pt = point;
    // Two steps: the DC's mapping gives a point of the view, then ViewPointToPage splits it into
    // page and point on that page.
    dc.DPtoLP(&pt);
    ViewPointToPage(&pt, pPageIndex);
    *pPage = pt;
}

// May be called with no tip present. It puts back every hover field, above all the timer id, whose
// 0 lets HitTestLink make a new tip.
void CQoBrowseView::DropTip()
{
    if (m_nTipTimer && m_hWnd)
        KillTimer(m_nTipTimer);
    m_nTipTimer = 0;
    m_dwHoverTime = 0;
    m_rcLink.SetRectEmpty();
    m_nLinkPage = -1;
    if (m_pTip) {
        // The window goes before the object that wraps it.
        if (m_pTip->m_hWnd)
            m_pTip->DestroyWindow();
        m_pTip.reset();
    }
}

// Works from the cursor's present position, not from a message's point. Both out parameters may be
// NULL and are written only when the result is TRUE.
BOOL CQoBrowseView::HitTestLink(int* pLinkType, CString* pLink)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !m_hWnd)
        return FALSE;
    POINT pt;
    int nPage = 0;
    ClientToPage(CursorClientPoint(), &pt, &nPage);
    // The object found by its type and index: its id may be another's too.
    int nType = -1, nIndex = -1;
    if (!pDoc->HitTestPageObject(nPage, pt.x, pt.y, &nType, &nIndex))
        return FALSE;
    // The link of each kind of page object: text, line, picture, stamp.
    struct LinkAccess {
        LPSTR (CQuelmoDoc::*pfnLink)(int, int);
        int (CQuelmoDoc::*pfnSize)(int, int);
        SHORT (CQuelmoDoc::*pfnType)(int, int);
        RECT* (CQuelmoDoc::*pfnRect)(RECT*, int, int);
    };
    // Indexed by the object type, so the rows must keep the order 0 text, 1 line, 2 picture, 3
    // stamp. A type beyond the table has no link.
    static constexpr LinkAccess kAccess[] = {
        {&CQuelmoDoc::GetTextLink, &CQuelmoDoc::GetTextLinkSize, &CQuelmoDoc::GetTextLinkType, &CQuelmoDoc::GetTextRect},
        {&CQuelmoDoc::GetLineLink, &CQuelmoDoc::GetLineLinkSize, &CQuelmoDoc::GetLineLinkType, &CQuelmoDoc::GetLineRect},
        {&CQuelmoDoc::GetBitmapLink, &CQuelmoDoc::GetBitmapLinkSize, &CQuelmoDoc::GetBitmapLinkType,
         &CQuelmoDoc::GetBitmapRect},
        {&CQuelmoDoc::GetStampLink, &CQuelmoDoc::GetStampLinkSize, &CQuelmoDoc::GetStampLinkType,
         &CQuelmoDoc::GetStampRect},
    };
    if (nType < 0 || nType >= int(std::size(kAccess)))
        return FALSE;
    const LinkAccess& a = kAccess[nType];
    LPCSTR pszLink = (pDoc->*a.pfnLink)(nPage, nIndex);
    const int nSize = (pDoc->*a.pfnSize)(nPage, nIndex);
    const int nLinkType = (pDoc->*a.pfnType)(nPage, nIndex);
    RECT rc{};
    (pDoc->*a.pfnRect)(&rc, nPage, nIndex);
    // The text up to its terminator, within its buffer.
    const CString link = pszLink && nSize > 0 ? CString(pszLink, int(strnlen(pszLink, size_t(nSize)))) : CString();
    if (link.IsEmpty())
        return FALSE;
    if (pLinkType)
        *pLinkType = nLinkType;
    if (pLink)
        *pLink = link;
    // A running timer means the hover has already begun, so repeated tests during mouse moves
    // neither rebuild the tip nor restart its delay.
    if (!m_nTipTimer) {
        // If SetTimer failed earlier, a tip can exist with timer id 0; this removes it.
        DropTip();
        auto pTip = std::make_unique<CEasyTip>();
        // If the tip cannot be created the timer still starts, which keeps each further test from
        // trying again; OnTimer copes with the missing tip.
        if (pTip->Create(this, QOBROWSE_TIP_ID)) {
            pTip->SetText(link);
            m_pTip = std::move(pTip);
        }
        m_dwHoverTime = timeGetTime();
        m_rcLink = rc;
        m_nLinkPage = nPage;
        m_nTipTimer = SetTimer(QOBROWSE_TIP_TIMER, kTipTimerPeriod, nullptr);
    }
    return TRUE;
}

void CQoBrowseView::OpenLink()
{
    int nLinkType = 0;
    CString link;
    // Tests again at the release, so the link opened is the one now under the cursor.
    if (!HitTestLink(&nLinkType, &link))
        return;
    // Only web addresses reach the browser; anything else (a file, a
    // command) opens nothing, silently.
    if (!plat::IsWebAddress(link))
        return;
    // ShellExecute reports success with a value above 32.
    if (reinterpret_cast<uintptr_t>(ShellExecute(m_hWnd, "open", link, nullptr, nullptr, SW_SHOWDEFAULT)) <= 32)
        AfxMessageBox(MsgNoBrowser(), MB_OK);
}

void CQoBrowseView::OnTimer(UINT_PTR nIDEvent)
{
    // Shows the hidden tip once the delay is over. The visibility test makes this happen once per
    // hover, while the timer runs on as the hover mark until DropTip. The unsigned difference
    // stays right when timeGetTime wraps round to 0.
    if (m_nTipTimer && nIDEvent == m_nTipTimer && m_pTip && m_pTip->m_hWnd && !m_pTip->IsWindowVisible() &&
        timeGetTime() - m_dwHoverTime > kTipDelay) {
        // Placed by where the pointer is now, which may have moved within the link since the hover
        // began.
        const CPoint pt = CursorClientPoint();
        m_pTip->MoveTip(pt.x, pt.y + kTipBelowCursor, TRUE);
        m_pTip->ShowWindow(SW_SHOW);
    }
    CQuelmoView::OnTimer(nIDEvent);
}
