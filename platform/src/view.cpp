/*
 * Connects a window to a document and uses one drawing routine for both screen and paper. A view
 * joins its document in OnCreate and leaves it in the destructor, while OnPaint and the default
 * OnPrint both end in OnDraw. RunPrintJob drives the printing overrides in a fixed order: prepare,
 * begin, then prepare DC and print for each page, then end. The CPrintInfo carries the page range,
 * the current page and the printer DC between these steps.
 */
#include "plat/document.h"
#include "plat/frame.h"
#include "plat/surface.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo)
{
    // A maximum of 0xFFFF stands for an unknown length. In that case this default stops after page
    // 1, and an override must set m_bContinuePrinting itself to go on.
    if (pInfo)
        pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnActivateFrame(UINT, CFrameWnd*) {}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    if (m_hWnd)
        Invalidate(TRUE);
}

void CView::OnDraw(CDC*) {}

// This default creates no printer DC, so RunPrintJob returns -1 unless the DC is already set or an
// override calls DoPreparePrinting.
BOOL CView::OnPreparePrinting(CPrintInfo*) { return TRUE; }

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* pDC, CPrintInfo*) { OnDraw(pDC); }

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The view's own handlers come first, and the document sees just the commands they leave
    // unhandled.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = plat::FrameOrViewClass();
    return cs.lpszClass != nullptr;
}

// The view deletes itself with its window, so it must be created with new.
void CView::PostNcDestroy() { delete this; }

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The creation parameter is cast unchecked, so it must be null or point to a CCreateContext.
    auto* pContext = lpCreateStruct ? static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams) : nullptr;
    if (pContext && pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // The frame must drop its active view here, or it would keep a pointer to an object about to
    // be deleted.
    if (CFrameWnd* pFrame = GetParentFrame(); pFrame && pFrame->GetActiveView() == this)
        pFrame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo)
        return FALSE;
    const PRINTERSPEC& p = pInfo->m_printer;
    if (!pInfo->m_hPrinterDC) {
        if (pInfo->m_bPreview)
            pInfo->m_hPrinterDC = plat::CreatePreviewDC(p.nWidthPx, p.nHeightPx, p.nDpi);
        else if (!p.strOutput.IsEmpty())
            pInfo->m_hPrinterDC = plat::CreatePrinterDC(p.strOutput, p.nWidthPx, p.nHeightPx, p.nDpi);
    }
    if (!pInfo->m_hPrinterDC)
        return FALSE;
    const UINT nMin = pInfo->GetMinPage(), nMax = pInfo->GetMaxPage();
    // The range is pulled into the document's limits. With pages 1 to 5, a request for 0 to 9
    // becomes 1 to 5.
    if (pInfo->m_nFromPage < nMin || pInfo->m_nFromPage > nMax)
        pInfo->m_nFromPage = nMin;
    if (pInfo->m_nToPage < pInfo->m_nFromPage || pInfo->m_nToPage > nMax)
        pInfo->m_nToPage = nMax;
    return TRUE;
}

namespace plat {

int RunPrintJob(CView* pView, CPrintInfo* pInfo)
{
    if (!pView || !pInfo)
        return -1;
    // Deletes the printer DC on every return path. It is declared before the CDC, so it is
    // destroyed after it.
    struct DcOwner {
        CPrintInfo* pInfo;
        ~DcOwner()
        {
            if (pInfo->m_hPrinterDC)
                ::DeleteDC(pInfo->m_hPrinterDC);
            pInfo->m_hPrinterDC = nullptr;
        }
    } owner{pInfo};
    if (!pView->OnPreparePrinting(pInfo) || !pInfo->m_hPrinterDC)
        return -1;
    CDC dc;
    dc.Attach(pInfo->m_hPrinterDC);
    CString title;
    if (CDocument* pDoc = pView->GetDocument())
        title = pDoc->GetTitle();
    if (dc.StartDoc(title) <= 0) {
        dc.Detach();
        return -1;
    }
    pView->OnBeginPrinting(&dc, pInfo);
    pInfo->m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    int nPages = 0;
    BOOL bOk = TRUE;
    for (UINT n = pInfo->m_nFromPage; n <= pInfo->m_nToPage; ++n) {
        pInfo->m_nCurPage = n;
        pView->OnPrepareDC(&dc, pInfo);
        // OnPrepareDC can end the job here before StartPage, so no blank page comes out and the
        // document still closes normally.
        if (!pInfo->m_bContinuePrinting)
            break;
        if (dc.StartPage() <= 0) {
            bOk = FALSE;
            break;
        }
        pView->OnPrint(&dc, pInfo);
        if (dc.EndPage() <= 0) {
            bOk = FALSE;
            break;
        }
        ++nPages;
        if (n >= 0xFFFF)
            break;
    }
    if (bOk)
        bOk = dc.EndDoc() > 0;
    else
        dc.AbortDoc();
    pView->OnEndPrinting(&dc, pInfo);
    // Detaching leaves the handle to DcOwner; otherwise the CDC would delete it as well.
    dc.Detach();
    return bOk ? nPages : -1;
}

} // namespace plat
