// CEasyTip: the tool-tip window of the browse view.
#include "display/easy_tip.h"

#include <algorithm>
#include <cstring>

#include "plat/encoding.h"

IMPLEMENT_DYNAMIC(CEasyTip, CWnd)

BEGIN_MESSAGE_MAP(CEasyTip, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {
// A COLORREF holds blue in its high byte, so this is red FF, green FF, blue E0.
constexpr COLORREF kTipBackground = 0xE0FFFF;
constexpr int kTipMargin = 3;
} // namespace

CEasyTip::CEasyTip()
{
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH;
    // The zeroed structure and the limit of LF_FACESIZE - 1 keep the name terminated, since
    // strncpy adds no terminator to a name it cuts.
    std::strncpy(lf.lfFaceName, AnsiText("ＭＳ ゴシック"), LF_FACESIZE - 1);
    m_font.CreateFontIndirect(&lf);
}

BOOL CEasyTip::Create(CWnd* pParent, UINT nID)
{
    return CWnd::Create(AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW)), "", WS_CHILD, CRect(0, 0, 0, 0),
                        pParent, nID);
}

void CEasyTip::SetText(LPCSTR lpszText)
{
    // Without a window only the text is kept; the size is taken only by a call made after Create.
    m_strText = lpszText ? lpszText : "";
    if (!m_hWnd)
        return;
    CSize size(0, 0);
    {
        // Measured in the font OnPaint draws with: an extent of 120 x 12 gives a window of 126 x
        // 18.
        CClientDC dc(this);
        CFont* pOld = dc.SelectObject(&m_font);
        size = dc.GetTextExtent(m_strText);
        dc.SelectObject(pOld);
    }
    SetWindowPos(nullptr, 0, 0, size.cx + 2 * kTipMargin, size.cy + 2 * kTipMargin,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEasyTip::MoveTip(int x, int y, BOOL bClamp)
{
    if (!m_hWnd)
        return;
    CRect rc;
    GetWindowRect(&rc);
    if (bClamp) {
        CRect rcParent;
        if (CWnd* pParent = GetParent())
            pParent->GetClientRect(&rcParent);
        // With a parent 400 wide and a tip of 126, x = 300 becomes 274.
        if (x + rc.Width() > rcParent.Width())
            x = std::max(rcParent.Width() - rc.Width(), 0);
    }
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEasyTip::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CBrush brush(kTipBackground);
    CPen pen(PS_SOLID, 0, RGB(0, 0, 0));
    CBrush* pOldBrush = dc.SelectObject(&brush);
    CPen* pOldPen = dc.SelectObject(&pen);
    dc.Rectangle(rc.left, rc.top, rc.right, rc.bottom);
    dc.SetBkMode(TRANSPARENT);
    CFont* pOldFont = dc.SelectObject(&m_font);
    dc.TextOut(kTipMargin, kTipMargin, m_strText);
    // Put back before the local brush and pen are destroyed, which must not happen while selected.
    dc.SelectObject(pOldFont);
    dc.SelectObject(pOldPen);
    dc.SelectObject(pOldBrush);
}
