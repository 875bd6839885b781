// CQuelmoView: the lyrics of a page, each syllable centred on its x with its
// bottom on its lyric line, and the hyphens after syllables.
#include <cstring>

#include "display/quelmo_view.h"
#include "score/quelmo_doc.h"

namespace {

// DT_NOCLIP lets strokes that reach beyond the measured extent show in full.
constexpr UINT kLyricFormat = DT_NOCLIP | DT_SINGLELINE | DT_BOTTOM | DT_CENTER; // 0x129

// The text in a rectangle of its own extent, centred on x, its bottom on y
// (view coordinates).
void DrawCentred(CDrawSwitcher* pSwitcher, CDC* pDC, CFont* pFont, LPCSTR lpszText, int x, int y)
{
    // The extent has to be measured in the font used for drawing. The old font returns at once,
    // since DrawTextCount is given the font itself. Without a font the DC's current one is
    // measured.
    CFont* pOldFont = pFont ? pDC->SelectObject(pFont) : nullptr;
    const CSize size = pDC->GetTextExtent(lpszText, int(std::strlen(lpszText)));
    if (pOldFont)
        pDC->SelectObject(pOldFont);
    // The right edge is the left edge plus the full width, so an odd width loses nothing. With x
    // 100, y 50 and an extent of 31 by 12 the rectangle is 85, 38, 116, 50.
    RECT rc{x - size.cx / 2, y - size.cy, x - size.cx / 2 + size.cx, y};
    pSwitcher->DrawTextCount(pDC, pFont, lpszText, -1, &rc, kLyricFormat);
}

} // namespace

void CQuelmoView::DrawLyrics(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    // DrawPartSyllables uses the document and the DC without testing them again, so it relies on
    // this check.
    if (!pDoc || !pDC || !HasEngine())
        return;
    const int nSystems = pDoc->GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        const int nParts = pDoc->GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t) {
            const BOOL bHidden = pDoc->IsPartHidden(nPage, s, t);
            if (!IsDrawnInPass(bHidden))
                continue;
            // Set once for the part and put back after it; syllables and hyphens share this
            // colour.
            const COLORREF crOld = pDC->SetTextColor(bHidden ? m_crHiddenItem : pDoc->GetLyricColor());
            DrawPartSyllables(pDC, nPage, s, t);
            pDC->SetTextColor(crOld);
        }
    }
}

// Adds up each syllable's place in page coordinates and converts the sum to the view at the end,
// so that rounding happens once.
void CQuelmoView::DrawPartSyllables(CDC* pDC, int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    CFont* pFont = pDoc->GetLyricFont();
    RECT rcSystem{}, rcPart{};
    pDoc->GetSystemRect(&rcSystem, nPage, nSystem);
    pDoc->GetPartRect(&rcPart, nPage, nSystem, nPart);
    const int xPart = rcSystem.left + rcPart.left + pDoc->GetPartStaffLeft(nPage, nSystem, nPart);
    const int nMeasures = pDoc->GetMeasureCount(nPage, nSystem, nPart);
    for (int m = 0; m < nMeasures && !IsAfterEndMark(nPage, nSystem, m); ++m) {
        const int xMeasure = xPart + pDoc->GetMeasureX(nPage, nSystem, nPart, m);
        const int nLyrics = pDoc->GetLyricCount(nPage, nSystem, nPart, m);
        for (int i = 0; i < nLyrics; ++i) {
            LPCSTR pText = pDoc->GetLyricText(nPage, nSystem, nPart, m, i);
            // An empty syllable draws nothing, not even its hyphen.
            if (!pText || !*pText)
                continue;
            POINT pos{};
            pDoc->GetLyricPosition(&pos, nPage, nSystem, nPart, m, i);
            RECT rcLine{};
            pDoc->GetPartLyricLineRect(&rcLine, nPage, nSystem, nPart,
                                       pDoc->GetLyricLineIndex(nPage, nSystem, nPart, m, i));
            // The lyric line's rectangle is added to the system's top, not to the part's, so
            // rcPart.top must not be added here.
            POINT pt{xMeasure + pos.x, rcSystem.top + rcLine.bottom + pos.y};
            const int nHyphen = pDoc->GetLyricHyphenOffset(nPage, nSystem, nPart, m, i);
            // The offset is added before the conversion and so scales with the page: 40 after a
            // syllable at 500 puts the hyphen at 540. An offset of 0 means no hyphen.
            POINT hyphen{pt.x + nHyphen, pt.y};
            PagePointsToView(nPage, &pt, 1);
            PagePointsToView(nPage, &hyphen, 1);
            DrawCentred(m_pDrawSwitcher.get(), pDC, pFont, pText, pt.x, pt.y);
            if (nHyphen != 0)
                DrawCentred(m_pDrawSwitcher.get(), pDC, pFont, "-", hyphen.x, hyphen.y);
        }
    }
}
