/*
 * Builds the document's fonts from the LOGFONTs kept in its header and tune records and measures
 * font heights. A record's size is scaled by the document's resolution over 72 on a copy, so the
 * stored record keeps its own units. The getters answer the addresses of the members that the
 * creators fill, and the creators need m_pHeader or m_pTune to be set before they run.
 */
#include "plat/gdi.h"
#include "plat/window.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_doc_dc.h"

namespace quelmo {

// A window takes precedence over bMemory: only a null window with bMemory makes an owned DC.
MeasureDC::MeasureDC(HWND hWnd, bool bMemory) : m_hWnd(hWnd), m_bOwned(!hWnd && bMemory)
{
    Attach(m_bOwned ? ::CreateCompatibleDC(nullptr) : ::GetDC(hWnd));
}

MeasureDC::~MeasureDC()
{
    if (!m_hDC)
        return;
    // A DC from CreateCompatibleDC has to be deleted and one from GetDC released, with the same
    // window handle, null for the screen.
    if (m_bOwned)
        DeleteDC();
    else
        ::ReleaseDC(m_hWnd, Detach());
}

} // namespace quelmo

BOOL CQuelmoDoc::RebuildFont(CFont& font, const LOGFONT& lf)
{
    // The old font goes first, so a failed creation leaves the member without a font.
    font.DeleteObject();
    LOGFONT scaled = lf;
    // At resolution 600 a height of -12 becomes -12 * 600 / 72 = -100.
    ScalePointsToDots(scaled.lfHeight, scaled.lfWidth);
    return font.CreateFontIndirect(&scaled) ? TRUE : FALSE;
}

CFont* CQuelmoDoc::GetPageHeaderFont() { return &m_fontPageHeader; }
CFont* CQuelmoDoc::GetPageFooterFont() { return &m_fontPageFooter; }
CFont* CQuelmoDoc::GetPartNameFont() { return &m_fontPartName; }
CFont* CQuelmoDoc::GetLyricFont() { return &m_fontLyric; }
CFont* CQuelmoDoc::GetExtraFont() { return &m_fontExtra; }
CFont* CQuelmoDoc::GetRehearsalMarkFont() { return &m_fontRehearsalMark; }
CFont* CQuelmoDoc::GetTitleFont() { return &m_fontTitle; }
CFont* CQuelmoDoc::GetTuneTextFont(int nIndex) { return nIndex >= 0 && nIndex < 3 ? &m_fontTuneText[nIndex] : nullptr; }
CFont* CQuelmoDoc::GetMeasureNumberFont() { return &m_fontMeasureNumber; }
CFont* CQuelmoDoc::GetAcmpFont() { return &m_fontAcmp; }

BOOL CQuelmoDoc::CreatePageHeaderFont() { return RebuildFont(m_fontPageHeader, m_pHeader->m_lfPageHeader); }
BOOL CQuelmoDoc::CreatePageFooterFont() { return RebuildFont(m_fontPageFooter, m_pHeader->m_lfPageFooter); }
BOOL CQuelmoDoc::CreatePartNameFont() { return RebuildFont(m_fontPartName, m_pHeader->m_lfPartName); }
BOOL CQuelmoDoc::CreateLyricFont() { return RebuildFont(m_fontLyric, m_pHeader->m_lfLyric); }
BOOL CQuelmoDoc::CreateExtraFont() { return RebuildFont(m_fontExtra, m_pHeader->m_lfExtra); }
BOOL CQuelmoDoc::CreateRehearsalMarkFont() { return RebuildFont(m_fontRehearsalMark, m_pHeader->m_lfRehearsalMark); }
BOOL CQuelmoDoc::CreateTitleFont() { return RebuildFont(m_fontTitle, m_pTune->m_lfTitle); }
BOOL CQuelmoDoc::CreateMeasureNumberFont() { return RebuildFont(m_fontMeasureNumber, m_pTune->m_lfMeasureNumber); }
BOOL CQuelmoDoc::CreateAcmpFont() { return RebuildFont(m_fontAcmp, m_pHeader->m_lfAcmp); }

BOOL CQuelmoDoc::CreateTuneTextFont(int nIndex)
{
    if (nIndex < 0 || nIndex >= 3)
        return TRUE;
    return RebuildFont(m_fontTuneText[nIndex], m_pTune->m_lfTuneText[nIndex]);
}

BOOL CQuelmoDoc::CreateAllFonts()
{
    // Creation stops at the first failure, so the fonts after it are left as they were.
    return CreatePageHeaderFont() && CreatePageFooterFont() && CreatePartNameFont() && CreateLyricFont() &&
                   CreateExtraFont() && CreateRehearsalMarkFont() && CreateTitleFont() && CreateTuneTextFont(0) &&
                   CreateTuneTextFont(1) && CreateTuneTextFont(2) && CreateMeasureNumberFont() && CreateAcmpFont()
               ? TRUE
               : FALSE;
}

HWND CQuelmoDoc::GetMeasureWindow() const
{
    POSITION pos = GetFirstViewPosition();
    CView* pView = pos ? GetNextView(pos) : nullptr;
    return pView ? pView->m_hWnd : nullptr;
}

int CQuelmoDoc::CalcFontHeight(const LOGFONT* pLogFont)
{
    if (!pLogFont)
        return 0;
    CFont font;
    if (!font.CreateFontIndirect(pLogFont))
        return 0;
    // The font is declared before the DC and the selection, so the old font is selected back
    // before either is destroyed.
    quelmo::MeasureDC dc(GetMeasureWindow(), false);
    TEXTMETRIC tm{};
    if (dc.IsValid()) {
        quelmo::FontSelection selected(dc, &font);
        dc.GetTextMetrics(&tm);
    }
    // Measured unscaled, then scaled: a tmHeight of 15 at resolution 600 gives 125; with no DC tm
    // stays zero and so does the result.
    return int(int64_t(tm.tmHeight) * m_pHeader->m_nResolution / 72);
}

int CQuelmoDoc::ScalePointsToDots(LONG& nHeight, LONG& nWidth)
{
    const int nResolution = m_pHeader->m_nResolution;
    nHeight = LONG(int64_t(nHeight) * nResolution / 72);
    nWidth = LONG(int64_t(nWidth) * nResolution / 72);
    return nWidth;
}
