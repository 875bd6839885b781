// CQuelmoView: the lyrics of a page, each syllable centred on its x with its
// bottom on its lyric line, and the hyphens after syllables.
#include <cstring>

#include "display/quelmo_view.h"
#include "score/quelmo_doc.h"

namespace {

constexpr UINT kLyricFormat = DT_NOCLIP | DT_SINGLELINE | DT_BOTTOM | DT_CENTER; // 0x129

// The text in a rectangle of its own extent, centred on x, its bottom on y
// (view coordinates).
void DrawCentred(CDrawSwitcher* pSwitcher, CDC* pDC, CFont* pFont, LPCSTR lpszText, int x, int y)
{
    CFont* pOldFont = pFont ? pDC->SelectObject(pFont) : nullptr;
    const CSize size = pDC->GetTextExtent(lpszText, int(std::strlen(lpszText)));
    if (pOldFont)
        pDC->SelectObject(pOldFont);
    RECT rc{x - size.cx / 2, y - size.cy, x - size.cx / 2 + size.cx, y};
    pSwitcher->DrawTextCount(pDC, pFont, lpszText, -1, &rc, kLyricFormat);
}

} // namespace

void CQuelmoView::DrawLyrics(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !pDC || !HasEngine())
        return;
    CFont* pFont = pDoc->GetLyricFont();
    const int nSystems = pDoc->GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        RECT rcSystem{};
        pDoc->GetSystemRect(&rcSystem, nPage, s);
        const int nParts = pDoc->GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t) {
            const BOOL bHidden = pDoc->IsPartHidden(nPage, s, t);
            if (!IsDrawnInPass(bHidden))
                continue;
            const COLORREF crOld = pDC->SetTextColor(bHidden ? m_crHiddenItem : pDoc->GetLyricColor());
            RECT rcPart{};
            pDoc->GetPartRect(&rcPart, nPage, s, t);
            const int xPart = rcSystem.left + rcPart.left + pDoc->GetPartStaffLeft(nPage, s, t);
            const int nMeasures = pDoc->GetMeasureCount(nPage, s, t);
            for (int m = 0; m < nMeasures && !IsAfterEndMark(nPage, s, m); ++m) {
                const int xMeasure = xPart + pDoc->GetMeasureX(nPage, s, t, m);
                const int nLyrics = pDoc->GetLyricCount(nPage, s, t, m);
                for (int i = 0; i < nLyrics; ++i) {
                    LPCSTR pText = pDoc->GetLyricText(nPage, s, t, m, i);
                    if (!pText || !*pText)
                        continue;
                    POINT pos{};
                    pDoc->GetLyricPosition(&pos, nPage, s, t, m, i);
                    RECT rcLine{};
                    pDoc->GetPartLyricLineRect(&rcLine, nPage, s, t, pDoc->GetLyricLineIndex(nPage, s, t, m, i));
                    POINT pt{xMeasure + pos.x, rcSystem.top + rcLine.bottom + pos.y};
                    const int nHyphen = pDoc->GetLyricHyphenOffset(nPage, s, t, m, i);
                    POINT hyphen{pt.x + nHyphen, pt.y};
                    PagePointsToView(nPage, &pt, 1);
                    PagePointsToView(nPage, &hyphen, 1);
                    DrawCentred(m_pDrawSwitcher.get(), pDC, pFont, pText, pt.x, pt.y);
                    if (nHyphen != 0)
                        DrawCentred(m_pDrawSwitcher.get(), pDC, pFont, "-", hyphen.x, hyphen.y);
                }
            }
            pDC->SetTextColor(crOld);
        }
    }
}
