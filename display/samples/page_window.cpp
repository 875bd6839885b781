/*
 * Puts a score view into a frame window, sizes it to one page at a given zoom and copies what it
 * shows into an image. Open must succeed first, because it sets the view and the page size on
 * which the other steps depend. ShowPage then scrolls a page to the top and paints it, and
 * Snapshot copies the window as it stands at that moment.
 */
#include "display/samples/page_window.h"

#include "plat/surface.h"
#include "score/quelmo_doc.h"

namespace disp::sample {

CPageWindow::~CPageWindow()
{
    // Only the frame is closed here; the view belongs to its own window inside it.
    if (m_pFrame)
        m_pFrame->DestroyWindow();
}

bool CPageWindow::Open(CQuelmoDoc& doc, int nZoom, std::string* pError, CQuelmoView* pView)
{
    auto fail = [&](const char* pszReason) {
        if (pError)
            *pError = pszReason;
        return false;
    };
    m_pFrame = new CFrameWnd;
    if (!m_pFrame->Create(nullptr, "page", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 800, 600))) {
        m_pFrame = nullptr;
        // Open has taken over pView, and no window exists yet that could delete it.
        delete pView;
        return fail("cannot make the frame window");
    }
    m_pView = pView ? pView : new CQuelmoView;
    CCreateContext context;
    context.m_pCurrentDoc = &doc;
    // The page sits at the window's top left whatever room is left.
    m_pView->SetAlignFlags(FENDREL_ALIGN_LEFT | FENDREL_ALIGN_TOP);
    if (!m_pView->Create(nullptr, "score", WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 800, 600), m_pFrame,
                         AFX_IDW_PANE_FIRST, &context)) {
        m_pView = nullptr;
        return fail("cannot make the score view");
    }
    m_pFrame->SetActiveView(m_pView);
    m_pFrame->RecalcLayout();
    m_pView->OnInitialUpdate();
    // As the host does after a load: the pieces of spans that cross systems.
    m_pView->RedrawSpanningSymbols(TRUE);
    // A failure from here on leaves the frame open until the destructor closes it.
    if (m_pView->GetPageCount() <= 0 || m_pView->GetPageWidth() <= 0 || m_pView->GetPageHeight() <= 0)
        return fail("the score has no page to show");
    if (!m_pView->ChangeZoom(nZoom, FALSE) || m_pView->GetZoom() != nZoom)
        return fail("the zoom does not fit the score");

    // One page wide beside the vertical bar, one page high.
    m_size = SIZE{m_pView->DotsToDevice(m_pView->GetPageWidth()), m_pView->DotsToDevice(m_pView->GetPageHeight())};
    if (m_size.cx <= 0 || m_size.cy <= 0)
        return fail("the page is too small at this zoom");
    // The vertical bar takes its width from the window, so it is added to keep the full page width
    // visible.
    const int cxBar = m_pView->GetShownPageCount() > 1 ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    m_pFrame->MoveWindow(0, 0, m_size.cx + cxBar, m_size.cy);
    plat::test::PumpMessages();
    return true;
}

bool CPageWindow::ShowPage(int nPage)
{
    if (!m_pView || nPage < 0 || nPage >= m_pView->GetShownPageCount())
        return false;
    // Where the page's top lands on the device when nothing is scrolled.
    CPoint top(0, 0);
    {
        CClientDC dc(m_pView);
        // Must come before OnPrepareDC: an old scroll offset would enter the mapping and shift the
        // position that LPtoDP yields.
        m_pView->ScrollToDevicePosition(0, 0, FALSE);
        m_pView->OnPrepareDC(&dc);
        RECT rc{};
        m_pView->GetPageRect(nPage, &rc);
        top = CPoint(0, rc.top);
        dc.LPtoDP(&top);
    }
    m_pView->ScrollToDevicePosition(0, top.y, FALSE);
    m_pView->Invalidate(TRUE);
    m_pView->UpdateWindow();
    plat::test::PumpMessages();
    return true;
}

HDC CPageWindow::Snapshot(SIZE* pSize)
{
    if (!m_pView)
        return nullptr;
    HDC hdc = plat::CreateImageDC(m_size.cx, m_size.cy);
    if (!hdc)
        return nullptr;
    CClientDC dc(m_pView);
    BitBlt(hdc, 0, 0, m_size.cx, m_size.cy, dc, 0, 0, SRCCOPY);
    if (pSize)
        *pSize = m_size;
    return hdc;
}

} // namespace disp::sample
