// CQuelmoView: construction, window messages, page space, refreshing by
// hints, zoom and scroll sizes, invalidation, end and break marks, settings.
#include "display/quelmo_view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string_view>
#include <utility>

#include "display/settings.h"
#include "plat/frame.h"
#include "plat/memory.h"
#include "plat/profile.h"
#include "score/quelmo_doc.h"

IMPLEMENT_DYNCREATE(CQuelmoView, CFendrelView)

BEGIN_MESSAGE_MAP(CQuelmoView, CFendrelView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_VSCROLL()
    ON_WM_KEYDOWN()
    ON_WM_MOUSEWHEEL()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

// The largest coordinate ToView hands out, in either direction.
constexpr LONGLONG kShortMax = 0x7FFF;
// One below the smallest valid coordinate of -32767, so it cannot be mistaken for a converted
// point.
constexpr LONG kOffRange = -0x8000;
constexpr COLORREF kInactiveColor = 0xC0C0C0;

// Values beyond the int range stick to its nearest end instead of wrapping to the other sign.
int ClampToInt(LONGLONG v) { return int(std::clamp<LONGLONG>(v, INT_MIN, INT_MAX)); }

// Rounds down where C++ division rounds towards zero, so points above the first page get a
// negative page: -1 / 1000 is 0 with a remainder of -1, the signs differ, and the result is -1.
// The divisor must not be 0.
LONGLONG FloorDiv(LONGLONG a, LONGLONG b)
{
    LONGLONG q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

CQuelmoView::CQuelmoView()
{
    for (int i = 0; i < kKeyCommands; ++i) {
        // A key code of -1 marks a command without a key; the commands set below replace it.
        m_anKey[i] = -1;
        m_abCtrl[i] = FALSE;
        m_abShift[i] = FALSE;
        m_abKeyEnabled[i] = TRUE;
    }
    m_anKey[KC_PAGEUP] = VK_PRIOR;
    m_anKey[KC_PAGEDOWN] = VK_NEXT;
    m_anKey[KC_LEFT] = VK_LEFT;
    m_anKey[KC_RIGHT] = VK_RIGHT;
    m_anKey[KC_UP] = VK_UP;
    m_anKey[KC_DOWN] = VK_DOWN;
    m_anKey[KC_TOP] = VK_HOME;
    m_anKey[KC_BOTTOM] = VK_END;
    m_anKey[KC_REPAINT] = VK_BACK;

    // Anything but exactly "OFF" keeps the anti-aliased drawing.
    char value[16] = {};
    GetPrivateProfileString("Quelmo", "UseGDIPlus", "ON", value, sizeof value, disp::kControlProfile);
    m_bUseGdiPlus = std::string_view(value) != "OFF";
}

CQuelmoView::~CQuelmoView()
{
    // There is no switcher if the window was never created or OnCreate failed early.
    if (m_pDrawSwitcher)
        m_pDrawSwitcher->SetDrawKind(DRAWKIND_NONE);
}

// Null both without a document and with one of another class, so one null test in the callers
// covers both.
CQuelmoDoc* CQuelmoView::GetDocument() const
{
    CDocument* pDoc = CFendrelView::GetDocument();
    return pDoc && pDoc->IsKindOf(RUNTIME_CLASS(CQuelmoDoc)) ? static_cast<CQuelmoDoc*>(pDoc) : nullptr;
}

// False before OnCreate has made the switcher, and as long as the switcher holds another kind of
// drawing.
BOOL CQuelmoView::HasEngine() const
{
    return m_pDrawSwitcher && m_pDrawSwitcher->GetDrawKind() == DRAWKIND_NIMB;
}

namespace {

// The views of the document other than pSelf that are of class T (pClass).
template <class T>
std::vector<T*> OtherViewsOf(const CView* pSelf, CDocument* pDoc, const CRuntimeClass* pClass)
{
    std::vector<T*> views;
    if (pDoc)
        for (POSITION pos = pDoc->GetFirstViewPosition(); pos;) {
            CView* pView = pDoc->GetNextView(pos);
            // IsKindOf accepts derived classes too, and it is what makes the static_cast valid.
            if (pView != pSelf && pView->IsKindOf(pClass))
                views.push_back(static_cast<T*>(pView));
        }
    return views;
}

} // namespace

std::vector<CQuelmoView*> CQuelmoView::GetOtherScoreViews() const
{
    return OtherViewsOf<CQuelmoView>(this, CFendrelView::GetDocument(), RUNTIME_CLASS(CQuelmoView));
}

// Score views derive from CFendrelView, so this list holds them as well as the plainer views of
// the document.
std::vector<CFendrelView*> CQuelmoView::GetOtherFendrelViews() const
{
    return OtherViewsOf<CFendrelView>(this, CFendrelView::GetDocument(), RUNTIME_CLASS(CFendrelView));
}

// ---- Window messages ---------------------------------------------------------------

int CQuelmoView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // A return of -1 makes the creation of the window fail.
    if (CFendrelView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // An existing switcher is kept.
    if (!m_pDrawSwitcher) {
        if (plat::AllocationShouldFail())
            return -1;
        m_pDrawSwitcher.reset(new (std::nothrow) CDrawSwitcher);
        if (!m_pDrawSwitcher)
            return -1;
    }
    return 0;
}

void CQuelmoView::OnDestroy() { CFendrelView::OnDestroy(); }

void CQuelmoView::OnSize(UINT nType, int cx, int cy)
{
    CFendrelView::OnSize(nType, cx, cy);
    // With this hint RefreshView recomputes the scroll sizes and staff metrics and neither rereads
    // the end mark nor calls the base update.
    RefreshView(nullptr, QVH_SIZE, nullptr, TRUE);
}

// The base class gets its update from within RefreshView, in the case for a new score.
void CQuelmoView::OnInitialUpdate() { RefreshView(nullptr, QVH_NEWSCORE, nullptr, TRUE); }

void CQuelmoView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) { RefreshView(pSender, lHint, pHint, TRUE); }

void CQuelmoView::OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd)
{
    if (nState == WA_CLICKACTIVE)
        m_bClickActivated = TRUE;
    CFendrelView::OnActivateFrame(nState, pFrameWnd);
}

BOOL CQuelmoView::OnEraseBkgnd(CDC* pDC)
{
    // The painting covers every pixel; erasing first would only flicker.
    if (HasEngine() || !pDC)
        return TRUE;
    // Without an engine the background is filled here, limited to the clip box; returning TRUE
    // tells the system that the erasing is done.
    OnBeginDraw(pDC);
    CRect rc;
    pDC->GetClipBox(&rc);
    pDC->FillSolidRect(&rc, m_crBackground);
    OnEndDraw(pDC);
    return TRUE;
}

// ---- Page space --------------------------------------------------------------------

void CQuelmoView::GetPageRect(int nPage, RECT* pRect)
{
    if (!pRect)
        return;
    // Pages are stacked without a gap in one tall space, and the rectangle ends two units short of
    // the next page: at a height of 1000, page 2 runs from 2000 to 2998. The product is taken in
    // 64 bits because many tall pages can exceed an int.
    const LONGLONG top = LONGLONG(nPage) * m_nPageHeight;
    *pRect = RECT{0, ClampToInt(top), m_nPageWidth, ClampToInt(top + m_nPageHeight - 2)};
}

void CQuelmoView::GetPageOrigin(int nPage, POINT* pOrigin)
{
    if (pOrigin)
        *pOrigin = POINT{0, ClampToInt(LONGLONG(nPage) * m_nPageHeight)};
}

// Writes *pPoint on failure too, with both coordinates at kOffRange. For example, y = 50 on page 2
// with a page height of 1000 and a scroll origin of 1900 gives 2050 - 1900 = 150.
BOOL CQuelmoView::ToView(int nPage, LONGLONG x, LONGLONG y, POINT* pPoint) const
{
    x -= m_ptScrollOrigin.x;
    y += LONGLONG(nPage) * m_nPageHeight - m_ptScrollOrigin.y;
    if (x < -kShortMax || x > kShortMax || y < -kShortMax || y > kShortMax) {
        *pPoint = POINT{kOffRange, kOffRange};
        return FALSE;
    }
    *pPoint = POINT{LONG(x), LONG(y)};
    return TRUE;
}

void CQuelmoView::PageRectToView(int nPage, RECT* pRect)
{
    // On the printer neither page stacking nor scrolling applies; the line shift is all that is
    // added.
    if (pRect && m_bPrinting)
        *pRect = RECT{pRect->left + m_ptLineShift.x, pRect->top + m_ptLineShift.y, pRect->right + m_ptLineShift.x,
                      pRect->bottom + m_ptLineShift.y};
    if (!pRect || m_bPrinting)
        return;
    POINT a, b;
    // If one corner is out of range the whole rectangle collapses to the off-range point. Keeping
    // the good corner would stretch it across the view.
    if (!ToView(nPage, pRect->left, pRect->top, &a) || !ToView(nPage, pRect->right, pRect->bottom, &b)) {
        *pRect = RECT{kOffRange, kOffRange, kOffRange, kOffRange};
        return;
    }
    *pRect = RECT{a.x, a.y, b.x, b.y};
}

void CQuelmoView::PagePointsToView(int nPage, POINT* pPoints, int nCount)
{
    if (pPoints && m_bPrinting)
        for (int i = 0; i < nCount; ++i)
            pPoints[i] = POINT{pPoints[i].x + m_ptLineShift.x, pPoints[i].y + m_ptLineShift.y};
    if (!pPoints || m_bPrinting)
        return;
    // Each point stands or falls by itself here, unlike the corners of a rectangle. ToView takes
    // the coordinates by value, so it may write its result over its own input.
    for (int i = 0; i < nCount; ++i)
        ToView(nPage, pPoints[i].x, pPoints[i].y, &pPoints[i]);
}

// The reverse of ToView, without regard to printing. At a page height of 1000 and a scroll origin
// of 1900, y = 150 becomes 2050, which is y = 50 on page 2; a sum of -1 becomes y = 999 on page
// -1.
void CQuelmoView::ViewPointToPage(POINT* pPoint, int* pPage)
{
    if (!pPoint)
        return;
    const LONGLONG x = LONGLONG(pPoint->x) + m_ptScrollOrigin.x;
    const LONGLONG y = LONGLONG(pPoint->y) + m_ptScrollOrigin.y;
    // Without a page size everything is on page 0 (a size of 0 comes from a
    // file and must not divide).
    const LONGLONG page = m_nPageHeight > 0 ? FloorDiv(y, m_nPageHeight) : 0;
    *pPoint = POINT{ClampToInt(x), ClampToInt(y - page * m_nPageHeight)};
    if (pPage)
        *pPage = ClampToInt(page);
}

void CQuelmoView::ViewRectToPage(RECT* pRect, int* pPage)
{
    if (!pRect)
        return;
    POINT a{pRect->left, pRect->top}, b{pRect->right, pRect->bottom};
    int nPageA = 0, nPageB = 0;
    ViewPointToPage(&a, &nPageA);
    ViewPointToPage(&b, &nPageB);
    *pRect = RECT{a.x, a.y, b.x, b.y};
    // Each corner was made relative to its own page; the page handed back is that of the bottom
    // right one.
    if (pPage)
        *pPage = nPageB;
}

// Lasts until the next RefreshView with an engine, which puts in one default staff height across
// and two down.
void CQuelmoView::SetLayoutHint(POINT pt) { m_ptLayoutHint = pt; }

POINT CQuelmoView::GetLayoutHint() { return m_ptLayoutHint; }

// RefreshView derives the limit from the page height: 1000 gives 32767 / 1000 - 3 = 29 pages.
// Without a page height the limit is 0 and counts as reached.
BOOL CQuelmoView::IsPageLimitReached() { return m_nPageCount >= m_nPageLimit; }

// ---- Refreshing ----------------------------------------------------------------------

void CQuelmoView::RefreshView(CView* pSender, LPARAM lHint, CObject* pHint, BOOL bAllViews)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    const BOOL bEngine = HasEngine();
    m_nPageCount = pDoc->GetPageCount();
    m_nLastPage = pDoc->GetLastPageIndex();
    m_nShownPages = pDoc->GetShownPageCount();
    // An empty document gets empty scroll ranges, and the return also skips the other views and
    // the base update.
    if (m_nPageCount <= 0) {
        const SIZE none{0, 0};
        SetScrollSizes(MM_TEXT, 0, 0, &none, &none, m_nAlignment, pDoc->GetResolution());
        return;
    }
    // Comes before the limit and the staff metrics because it reads the page height from the
    // document and may lower the zoom, on which the device sizes depend.
    RecalcScrollSizes(m_nZoom, FALSE);
    // The paper height comes from the file: without one there is no limit to
    // compute (and nothing to divide by).
    m_nPageLimit = m_nPageHeight > 0 ? int(kShortMax / m_nPageHeight) - 3 : 0;
    if (bEngine) {
        m_nDefaultStaffHeight = pDoc->GetPartStaffHeight(0, 0, 0);
        // A step is an eighth of the staff height, so a height of 80 gives 10. The device step is
        // taken from the rounded device height, not converted from this one.
        m_nStaffStep = m_nDefaultStaffHeight / 8;
        m_nDevStaffHeight = DotsToDevice(m_nDefaultStaffHeight);
        m_nDevStaffStep = m_nDevStaffHeight / 8;
        m_ptLayoutHint = POINT{m_nDefaultStaffHeight, 2 * m_nDefaultStaffHeight};
    }

    auto toTop = [&] {
        // Already at the top, no scroll is started.
        if (GetScrollPos(SB_VERT) != 0)
            DoVScroll(SB_TOP, 0, nullptr);
    };
    switch (lHint) {
    case QVH_NEWSCORE:
        if (bEngine) {
            // The end mark has to be read before NotifyViews, whose code depends on whether there
            // is one; the base update follows once this state is complete.
            CollectUsedChannels();
            ReadEndMark();
            NotifyViews(m_bEndMark ? QVN_ENDMARK : QVN_NOENDMARK, 0, 0, TRUE);
        }
        CFendrelView::OnUpdate(pSender, lHint, pHint);
        toTop();
        break;
    case QVH_ENDMARK:
        // Without an engine the base update is all there is to do. With one, that call is left to
        // the case below, so it happens once.
        if (!bEngine) {
            CFendrelView::OnUpdate(pSender, lHint, pHint);
            break;
        }
        ReadEndMark();
        NotifyViews(m_bEndMark ? QVN_ENDMARK : QVN_NOENDMARK, 0, 0, TRUE);
        [[fallthrough]];
    case QVH_ENDMARKPAGE:
        if (bEngine) {
            // Goes by the stored page. The page hint alone does not read the mark from the
            // document again.
            NotifyViews(QVN_ENDMARKPAGE, m_nEndMarkPage, 0, TRUE);
            CFendrelView::OnUpdate(pSender, lHint, pHint);
        }
        break;
    case QVH_REPAINT:
        CFendrelView::OnUpdate(pSender, lHint, pHint);
        break;
    default: // QVH_SIZE: the sizes above are all
        break;
    }

    // The other views are called with FALSE, so they do not pass the refresh back and the calls
    // end after one level. While printing, the other views are left as they are.
    if (bAllViews && !m_bPrinting)
        for (CQuelmoView* pView : GetOtherScoreViews())
            pView->RefreshView(pSender, lHint, pHint, FALSE);
}

BOOL CQuelmoView::RefreshWithHint(int nHint)
{
    RefreshView(nullptr, nHint, nullptr, TRUE);
    return TRUE;
}

// Returns TRUE when the sizes fit and, with bSetZoom, the view ended at the zoom asked for.
// Without bSetZoom the nZoom argument has no effect and the view's present zoom counts. Even then
// the zoom is lowered when the sizes do not fit.
BOOL CQuelmoView::RecalcScrollSizes(int nZoom, BOOL bSetZoom)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc)
        return FALSE;
    // Kept apart because SetZoom gets nZoom by address.
    const int nAsked = nZoom;
    if (bSetZoom)
        SetZoom(&nZoom);
    SIZE paper{};
    pDoc->GetPaperSizeInDots(&paper);
    m_nPageWidth = paper.cx;
    m_nPageHeight = paper.cy;
    // A resolution of 0 would turn the page steps below into 0.
    const int nResolution = pDoc->GetResolution() ? pDoc->GetResolution() : 72;
    // The document is given the zoom the view now has, which need not be the one asked for.
    pDoc->SetZoom(m_nZoom);

    // A page step of one window, a line step of a sixteenth of the page.
    CRect rcClient;
    GetClientRect(&rcClient);
    // Without an engine a page step is one whole page.
    SIZE page{m_nPageWidth, m_nPageHeight};
    if (HasEngine() && m_nZoom > 0) {
        // Converts window pixels to dots at 72 pixels per inch: 800 pixels at 300 dots per inch
        // and 50 percent are 300 * 800 / 72 * 100 / 50 = 6666.7, cut to 6666.
        page.cx = ClampToInt(LONGLONG(std::trunc(double(nResolution) * rcClient.Width() / 72.0 * 100.0 / m_nZoom)));
        page.cy = ClampToInt(LONGLONG(std::trunc(double(nResolution) * rcClient.Height() / 72.0 * 100.0 / m_nZoom)));
    }
    const SIZE line{m_nPageWidth / 16, m_nPageHeight / 16};
    // The stacked height of many pages may not fit an int: SetScrollSizes
    // then sees an overflow and the zoom is lowered.
    const int nTotalHeight = ClampToInt(LONGLONG(m_nShownPages) * m_nPageHeight);
    if (SetScrollSizes(MM_TEXT, m_nPageWidth, nTotalHeight, &page, &line, m_nAlignment, nResolution))
        // The new zoom changes the bars, and the size refresh that follows
        // may have lowered the zoom already.
        return !bSetZoom || m_nZoom == nAsked;

    // Too large at this zoom: down by 10 up to 100 percent, else to 100, and
    // never below 1 percent (a zoom of 0 would divide by zero below).
    const int nOld = m_nZoom;
    // So 250 goes to 100, 80 to 70, and 5 would go to -5 but stops at 1. At 1 nothing lower is
    // left and the second attempt is skipped.
    int nNew = nOld <= 100 ? nOld - 10 : 100;
    nNew = std::max(nNew, 1);
    if (nNew != nOld) {
        SetZoom(&nNew);
        pDoc->SetZoom(m_nZoom);
        // A lower zoom shows more dots in the same window, so the step grows in proportion: 5000
        // dots at 200 percent become 10000 at 100.
        page.cx = ClampToInt(LONGLONG(page.cx) * nOld / m_nZoom);
        page.cy = ClampToInt(LONGLONG(page.cy) * nOld / m_nZoom);
        // The result is not looked at, since FALSE is returned in any case: the view is not at the
        // zoom it was meant to have.
        SetScrollSizes(MM_TEXT, m_nPageWidth, nTotalHeight, &page, &line, m_nAlignment, nResolution);
    }
    return FALSE;
}

BOOL CQuelmoView::ChangeZoom(int nZoom, BOOL bKeepPosition)
{
    // The zoom may come from a page's script: no zoom of 0 or less.
    if (nZoom <= 0)
        return FALSE;
    if (nZoom == m_nZoom)
        return TRUE;
    // Position and extents are taken before RecalcScrollSizes replaces them; the ratio of new to
    // old is needed below.
    const CPoint pos = GetDeviceScrollPosition();
    const LONGLONG oldWidth = DotsToDevice(m_nPageWidth);
    const LONGLONG oldHeight = m_sizeTotal.cy;
    const BOOL bFits = RecalcScrollSizes(nZoom, TRUE);
    // The staff metrics follow the zoom the view has now, lowered or not.
    m_nDevStaffHeight = DotsToDevice(m_nDefaultStaffHeight);
    m_nDevStaffStep = m_nDevStaffHeight / 8;
    // A lowered zoom remains in force, but the old position is not restored.
    if (!bFits)
        return FALSE;
    if (bKeepPosition && oldWidth > 0 && oldHeight > 0) {
        const LONGLONG newWidth = DotsToDevice(m_nPageWidth);
        const LONGLONG newHeight = m_sizeTotal.cy;
        // Keeps the same share of the score in view: position 500 in a height of 10000 becomes
        // 1000 in one of 20000. The products are 64 bits wide and are divided last, which keeps
        // their precision.
        ScrollToDevicePosition(ClampToInt(pos.x * newWidth / oldWidth), ClampToInt(pos.y * newHeight / oldHeight),
                               FALSE);
    }
    return TRUE;
}

// ---- Invalidating ------------------------------------------------------------------

void CQuelmoView::InvalidateAll(BOOL bErase, BOOL bAllViews)
{
    // Before its creation and after its destruction the view has no window to invalidate.
    if (m_hWnd)
        Invalidate(bErase);
    if (bAllViews && !m_bPrinting)
        for (CFendrelView* pView : GetOtherFendrelViews())
            if (pView->m_hWnd)
                pView->Invalidate(bErase);
}

void CQuelmoView::InvalidateArea(const RECT* pRect, BOOL bErase, BOOL bAllViews)
{
    if (m_hWnd) {
        if (pRect) {
            CRect rc(*pRect);
            // One unit wider on each side, so 10,10,20,20 becomes 9,9,21,21. The caller's
            // rectangle is not touched.
            rc.InflateRect(1, 1);
            // The background is erased just when the view also paints at once.
            InvalidateRect(&rc, bErase && m_bImmediateUpdate);
        } else {
            Invalidate(bErase);
        }
    }
    // The rectangle is in this window's coordinates and means nothing in the others, so they are
    // invalidated as a whole.
    if (bAllViews && !m_bPrinting)
        for (CFendrelView* pView : GetOtherFendrelViews())
            if (pView->m_hWnd)
                pView->Invalidate(bErase);
}

// Paints the invalidated area now instead of with the next paint message; with nothing invalid it
// has no effect.
void CQuelmoView::UpdateNow()
{
    if (m_hWnd && m_bImmediateUpdate && !m_bPrinting)
        UpdateWindow();
}

BOOL CQuelmoView::ReservedQuery() { return TRUE; }

// ---- Hooks ---------------------------------------------------------------------------

void CQuelmoView::OnCurrentPageChanged(int) {}
void CQuelmoView::OnBeforeScroll(CDC*) {}
void CQuelmoView::OnAfterScroll(CDC*) {}
// This and OnEndDraw bracket the background fill in OnEraseBkgnd, so what one sets on the DC the
// other can take back.
void CQuelmoView::OnBeginDraw(CDC*) {}
void CQuelmoView::OnEndDraw(CDC*) {}
void CQuelmoView::OnDrawRequest(int, BOOL) {}
void CQuelmoView::OnPageDrawn(CDC*, int) {}
void CQuelmoView::OnPageBackgroundDrawn(CDC*, int) {}

// Returns 1 when the request was passed to OnDrawRequest, and -1 for another code or without an
// engine.
int CQuelmoView::RequestDraw(int nCode)
{
    if (nCode != QVR_DRAWNOW || !HasEngine())
        return -1;
    OnDrawRequest(nCode, TRUE);
    return 1;
}

// ---- Colours and modes -----------------------------------------------------------------

BOOL CQuelmoView::IsMeasureColored(int, int, int, int) { return TRUE; }
COLORREF CQuelmoView::GetKeepColor() { return m_crKeep; }
// The setters in this group just store their value. Nothing is invalidated, so the caller has to
// ask for the repaint.
void CQuelmoView::SetKeepColor(COLORREF crColor) { m_crKeep = crColor; }
BOOL CQuelmoView::IsGreyInactiveParts() { return m_bGreyInactive; }
void CQuelmoView::SetGreyInactiveParts(BOOL bGrey) { m_bGreyInactive = bGrey; }
COLORREF CQuelmoView::GetInactiveColor() { return kInactiveColor; }
BOOL CQuelmoView::IsEndMarkHidden() { return m_bEndMarksHidden; }
void CQuelmoView::SetEndMarkHidden(BOOL bHidden) { m_bEndMarksHidden = bHidden; }
BOOL CQuelmoView::GetHideHiddenItems() { return m_bHideHiddenItems; }
void CQuelmoView::SetHideHiddenItems(BOOL bHide) { m_bHideHiddenItems = bHide; }
COLORREF CQuelmoView::GetHiddenItemColor() { return m_crHiddenItem; }
void CQuelmoView::SetHiddenItemColor(COLORREF crColor) { m_crHiddenItem = crColor; }

// ---- End mark and break marks --------------------------------------------------------

void CQuelmoView::SetEndMark(int nPage, int nSystem, int nMeasure, BOOL bAllViews)
{
    // Changes the views' own record and not the document, so a later ReadEndMark replaces it.
    m_bEndMark = TRUE;
    m_nEndMarkPage = nPage;
    m_nEndMarkSystem = nSystem;
    m_nEndMarkMeasure = nMeasure;
    if (bAllViews && !m_bPrinting)
        for (CQuelmoView* pView : GetOtherScoreViews())
            pView->SetEndMark(nPage, nSystem, nMeasure, FALSE);
}

// Compares page, then system, then measure, and the first difference decides. With the mark at
// 2,1,3 the measure itself is not after it, 2,1,4 and 2,2,0 are, and 1,9,9 is not.
BOOL CQuelmoView::IsAfterEndMark(int nPage, int nSystem, int nMeasure)
{
    if (!m_bEndMark)
        return FALSE;
    if (nPage != m_nEndMarkPage)
        return nPage > m_nEndMarkPage;
    if (nSystem != m_nEndMarkSystem)
        return nSystem > m_nEndMarkSystem;
    return nMeasure > m_nEndMarkMeasure;
}

BOOL CQuelmoView::HasEndMark() { return m_bEndMark; }

BOOL CQuelmoView::IsEndMarkSystem(int nPage, int nSystem)
{
    return m_bEndMark && nPage == m_nEndMarkPage && nSystem == m_nEndMarkSystem;
}

// The system that bears the mark does not count as after it, even though measures in it may.
BOOL CQuelmoView::IsSystemAfterEndMark(int nPage, int nSystem)
{
    return m_bEndMark && (nPage > m_nEndMarkPage || (nPage == m_nEndMarkPage && nSystem > m_nEndMarkSystem));
}

// The number of the measure with the end mark or, without one, of the last measure of the last
// system on the last page. It is read from the last part of that system.
int CQuelmoView::GetLastMeasureNumber()
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc)
        return 0;
    int nPage = m_nEndMarkPage, nSystem = m_nEndMarkSystem, nMeasure = m_nEndMarkMeasure;
    if (!m_bEndMark) {
        nPage = pDoc->GetPageCount() - 1;
        nSystem = pDoc->GetSystemCount(nPage) - 1;
    }
    // The part count depends on page and system, so those have to be settled first; the measure
    // count in turn needs the part.
    const int nPart = pDoc->GetPartCount(nPage, nSystem) - 1;
    if (!m_bEndMark)
        nMeasure = pDoc->GetMeasureCount(nPage, nSystem, nPart) - 1;
    return pDoc->GetMeasureNumber(nPage, nSystem, nPart, nMeasure);
}

BOOL CQuelmoView::GetLastMeasureLocation(int* pPage, int* pSystem, int* pMeasure)
{
    CQuelmoDoc* pDoc = GetDocument();
    // A number no measure has is not a location: FALSE, not a success with
    // the outputs left as they were.
    return pDoc && pDoc->FindMeasureByNumber(WORD(GetLastMeasureNumber()), pPage, pSystem, pMeasure);
}

void CQuelmoView::ReadEndMark()
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    // Starting from 0 gives the members a defined position even if the document has no mark to
    // report.
    int nPage = 0, nSystem = 0, nMeasure = 0;
    m_bEndMark = pDoc->GetEndMarkPos(&nPage, &nSystem, &nMeasure);
    m_nEndMarkPage = nPage;
    m_nEndMarkSystem = nSystem;
    m_nEndMarkMeasure = nMeasure;
    // Every reading of the end mark reloads the break marks, so the two stay in step.
    LoadBreakMarks();
}

void CQuelmoView::UpdateEndMark()
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    int nPage = 0, nSystem = 0, nMeasure = 0;
    const BOOL bExists = pDoc->GetEndMarkPos(&nPage, &nSystem, &nMeasure);
    // Compared before the member is overwritten. Just the appearance or disappearance of the mark
    // starts a refresh; a mark that merely moved is stored quietly.
    const BOOL bChanged = bExists != m_bEndMark;
    m_bEndMark = bExists;
    m_nEndMarkPage = nPage;
    m_nEndMarkSystem = nSystem;
    m_nEndMarkMeasure = nMeasure;
    if (bChanged)
        RefreshView(nullptr, QVH_ENDMARK, nullptr, TRUE);
    // Needed here because an unchanged state starts no refresh, and a refresh without an engine
    // does not load them.
    LoadBreakMarks();
}

void CQuelmoView::LoadBreakMarks()
{
    // The three arrays run in parallel, one index per mark. Emptying them first means that a view
    // without a document has no marks.
    m_arBreakPages.RemoveAll();
    m_arBreakSystems.RemoveAll();
    m_arBreakMeasures.RemoveAll();
    if (CQuelmoDoc* pDoc = GetDocument())
        pDoc->GetBreakMarks(m_arBreakPages, m_arBreakSystems, m_arBreakMeasures);
    m_bBreakMarks = m_arBreakPages.GetSize() > 0;
}

BOOL CQuelmoView::FollowsBreakMark(int nPage, int nSystem, int nMeasure) const
{
    // Going by the shortest array keeps each index valid in all three.
    const int n = std::min({m_arBreakPages.GetSize(), m_arBreakSystems.GetSize(), m_arBreakMeasures.GetSize()});
    // A mark on measure 3 answers for measure 4 of the same system; the first measure of the next
    // system is not matched. The addition is done in 64 bits so that it cannot wrap at the largest
    // value.
    for (int i = 0; i < n; ++i)
        if (int(m_arBreakPages[i]) == nPage && int(m_arBreakSystems[i]) == nSystem &&
            LONGLONG(m_arBreakMeasures[i]) + 1 == nMeasure)
            return TRUE;
    return FALSE;
}

BOOL CQuelmoView::IsCursorOutsideView(RECT* pClient, POINT* pCursor)
{
    CRect rc;
    GetClientRect(&rc);
    POINT pt{};
    GetCursorPos(&pt);
    // WindowFromPoint needs screen coordinates, so it is asked before the conversion. The cursor
    // can lie within the client area and still be over another window that covers it, which counts
    // as outside.
    const BOOL bOver = CWnd::WindowFromPoint(pt) == this;
    ScreenToClient(&pt);
    if (pClient)
        *pClient = rc;
    if (pCursor)
        *pCursor = pt;
    return !(rc.PtInRect(pt) && bOver);
}

// ---- Part printing state ---------------------------------------------------------------

BOOL CQuelmoView::IsPrintPartSet() { return m_nPrintPart != -1; }
// In both part settings -1 means none. They are independent: setting or clearing the drawn part
// leaves the part to print alone, and the other way round.
BOOL CQuelmoView::IsSinglePartDrawing() { return m_nDrawnPart != -1; }
int CQuelmoView::GetDrawnPart() { return m_nDrawnPart; }
int CQuelmoView::GetPrintPart() { return m_nPrintPart; }
void CQuelmoView::SetDrawnPart(int nPart) { m_nDrawnPart = nPart; }
void CQuelmoView::SetPrintPartIndex(int nPart) { m_nPrintPart = nPart; }
void CQuelmoView::ClearDrawnPart() { m_nDrawnPart = -1; }
void CQuelmoView::ClearPrintPart() { m_nPrintPart = -1; }

// ---- Further settings -------------------------------------------------------------------

void CQuelmoView::CollectUsedChannels()
{
    // The list holds channel numbers from 1 in ascending order, with zeros after the last one
    // used.
    std::fill(std::begin(m_anUsedChannels), std::end(m_anUsedChannels), 0);
    CQuelmoDoc* pDoc = GetDocument();
    CQuelmoPartAttrib table;
    // Without a part table every channel counts as used, 1 to 16.
    if (!pDoc || !pDoc->FillPartAttrib(&table)) {
        for (int i = 0; i < 16; ++i)
            m_anUsedChannels[i] = i + 1;
        return;
    }
    bool used[16] = {};
    // The mask keeps the index within the 16 flags. Several parts on one channel set the same
    // flag, so the channel is listed once: parts on 0, 9 and 9 give 1, 10.
    for (int i = 0; i < CQuelmoPartAttrib::kEntries; ++i)
        if (table.IsEntryUsed(i))
            used[pDoc->GetScorePartChannel(table.GetPartIndex(i)) & 0x0F] = true;
    int n = 0;
    for (int ch = 0; ch < 16; ++ch)
        if (used[ch])
            m_anUsedChannels[n++] = ch + 1;
}

// This class does nothing with the code itself beyond passing it to the other score views; FALSE
// there ends the chain after one level.
BOOL CQuelmoView::NotifyViews(int nCode, int a, int b, BOOL bAllViews)
{
    if (bAllViews && !m_bPrinting)
        for (CQuelmoView* pView : GetOtherScoreViews())
            pView->NotifyViews(nCode, a, b, FALSE);
    return TRUE;
}

// This setter and the others for note names return the previous value, so a caller can put it back
// later.
BOOL CQuelmoView::SetNoteNames(BOOL bOn) { return std::exchange(m_bNoteNames, bOn); }
BOOL CQuelmoView::GetNoteNames() { return m_bNoteNames; }
BOOL CQuelmoView::SetMovableDo(BOOL bOn) { return std::exchange(m_bMovableDo, bOn); }
BOOL CQuelmoView::GetMovableDo() { return m_bMovableDo; }
BOOL CQuelmoView::SetGrandStaffNoteNames(BOOL bOn) { return std::exchange(m_bGrandStaffNoteNames, bOn); }
BOOL CQuelmoView::GetGrandStaffNoteNames() { return m_bGrandStaffNoteNames; }

BOOL CQuelmoView::SetLargeNoteNames(BOOL bOn)
{
    // The switcher has its own copy of this setting, so both are updated. Before OnCreate there is
    // no switcher and the flag alone is stored.
    if (m_pDrawSwitcher)
        m_pDrawSwitcher->SetDoremiLarge(bOn);
    return std::exchange(m_bLargeNoteNames, bOn);
}

BOOL CQuelmoView::GetLargeNoteNames() { return m_bLargeNoteNames; }

void CQuelmoView::GetChordNameLogFont(LOGFONT* pLogFont)
{
    // Without a switcher the caller's LOGFONT stays as it was.
    if (!pLogFont || !m_pDrawSwitcher)
        return;
    m_pDrawSwitcher->GetChordNameFontStatic(pLogFont);
    // The document's height replaces the switcher's, halved in whole numbers: 25 gives 12. Without
    // a document the switcher's height stands.
    if (CQuelmoDoc* pDoc = GetDocument())
        pLogFont->lfHeight = pDoc->GetAcmpFontHeight() / 2;
}
