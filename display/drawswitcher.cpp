// CDrawSwitcher: forwarding to the engine, and the not-supported report.
#include "display/drawswitcher.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/msgbox.h"

IMPLEMENT_DYNAMIC(CDrawSwitcher, CObject)

namespace {

// The neutral answer of most operations without a back-end.
constexpr int kNoBackEnd = 9999;

RECT* EmptyRect(RECT* pRect)
{
    if (pRect)
        *pRect = RECT{};
    return pRect;
}

POINT* ZeroPoint(POINT* pPoint)
{
    if (pPoint)
        *pPoint = POINT{};
    return pPoint;
}

std::unique_ptr<CDrawNimb> NewEngine()
{
    if (plat::AllocationShouldFail())
        return nullptr;
    return std::unique_ptr<CDrawNimb>(new (std::nothrow) CDrawNimb);
}

} // namespace

CDrawSwitcher::CDrawSwitcher()
{
    m_pDraw = NewEngine();
    if (m_pDraw)
        m_nDrawKind = DRAWKIND_NIMB;
}

CDrawSwitcher::~CDrawSwitcher() { ReleaseDraw(); }

void CDrawSwitcher::SetDrawKind(int nKind)
{
    if (nKind == m_nDrawKind)
        return;
    ReleaseDraw();
    m_nDrawKind = DRAWKIND_NONE;
    if (nKind == DRAWKIND_NIMB) {
        m_pDraw = NewEngine();
        if (m_pDraw)
            m_nDrawKind = DRAWKIND_NIMB;
    }
    m_nReportCount = 0;
}

void CDrawSwitcher::ReleaseDraw() { m_pDraw.reset(); }

void CDrawSwitcher::ReportUnsupported(LPCSTR lpszName)
{
    if (m_nReportCount > 4)
        return;
    // The name is ASCII; the text around it is the system's own (CP932).
    const char* format = AnsiText("ドロー関数 %s はサポートされません。\r\n（このエラーは最初の五回だけ表示されます。）");
    char text[256];
    std::snprintf(text, sizeof text, format, lpszName ? lpszName : "");
    AfxMessageBox(text, MB_OK);
    ++m_nReportCount;
}

CDrawNimb* CDrawSwitcher::Engine(LPCSTR lpszName)
{
    if (m_nDrawKind == DRAWKIND_NIMB && m_pDraw)
        return m_pDraw.get();
    ReportUnsupported(lpszName);
    return nullptr;
}

// ---- Engine core ------------------------------------------------------------------

int CDrawSwitcher::Create(int nStaffHeight, const LOGFONT* pFontBlock, int, int)
{
    CDrawNimb* e = Engine("Create");
    return e ? e->Create(nStaffHeight, pFontBlock) : kNoBackEnd;
}

int CDrawSwitcher::Delete()
{
    CDrawNimb* e = Engine("Delete");
    return e ? e->Delete() : kNoBackEnd;
}

int CDrawSwitcher::Select(CDC* pDC, void* pReserved)
{
    CDrawNimb* e = Engine("Select");
    return e ? e->Select(pDC, pReserved) : kNoBackEnd;
}

int CDrawSwitcher::UnSelect()
{
    CDrawNimb* e = Engine("UnSelect");
    return e ? e->UnSelect() : kNoBackEnd;
}

int CDrawSwitcher::SetSelectMode(int nMode, CDC* pDC)
{
    CDrawNimb* e = Engine("SetSelectMode");
    return e ? e->SetSelectMode(nMode, pDC) : kNoBackEnd;
}

void CDrawSwitcher::SetColorID(int) { ReportUnsupported("Set Color ID"); }

COLORREF CDrawSwitcher::SetColor(COLORREF crColor)
{
    COLORREF previous = GetColor();
    if (CDrawNimb* e = Engine("Set Color COLORREF"))
        e->SetColor(crColor);
    return previous;
}

COLORREF CDrawSwitcher::GetColor()
{
    CDrawNimb* e = Engine("Get Color COLORREF");
    return e ? e->GetColor() : 0;
}

int CDrawSwitcher::GetStaffHeight()
{
    CDrawNimb* e = Engine("GetStaffHeight");
    return e ? e->GetStaffHeight() : kNoBackEnd;
}

short CDrawSwitcher::GetHeight()
{
    CDrawNimb* e = Engine("GetHeight");
    return e ? e->GetHeight() : short(kNoBackEnd);
}

RECT* CDrawSwitcher::GetDrawRectSpan(RECT* pRect, int nKind, int x1, int y1, int x2, int y2, int nSize)
{
    CDrawNimb* e = Engine("GetDrawRect");
    return e && pRect ? e->GetDrawRectSpan(pRect, nKind, x1, y1, x2, y2, nSize) : EmptyRect(pRect);
}

RECT* CDrawSwitcher::GetDrawRect(RECT* pRect, int nKind, int x, int y, int nSize)
{
    CDrawNimb* e = Engine("GetDrawRect");
    return e && pRect ? e->GetDrawRect(pRect, nKind, x, y, nSize) : EmptyRect(pRect);
}

RECT* CDrawSwitcher::GetCursorDrawRect(RECT* pRect, int nType, int x, int y, int nSize)
{
    CDrawNimb* e = Engine("GetCursorDrawRect");
    return e && pRect ? e->GetCursorDrawRect(pRect, nType, x, y, nSize) : EmptyRect(pRect);
}

int CDrawSwitcher::GetDrawInfo(int nItem)
{
    CDrawNimb* e = Engine("GetDrawInfo");
    return e ? e->GetDrawInfo(nItem, TRUE) : kNoBackEnd;
}

BOOL CDrawSwitcher::IsPrinting()
{
    CDrawNimb* e = Engine("IsPrinting");
    return e ? e->IsPrinting() : kNoBackEnd;
}

// ---- Staff, bar lines and notes -----------------------------------------------------

void CDrawSwitcher::DrawStaff(int x1, int x2, int y, int nMode)
{
    if (CDrawNimb* e = Engine("DrawStaff"))
        e->DrawStaff(x1, x2, y, nMode);
}

void CDrawSwitcher::DrawMeasureBar(int nType, int x, const CWordArray* pTops, const CWordArray* pHeights,
                                   const CWordArray* pConnections, const CWordArray* pKinds)
{
    if (CDrawNimb* e = Engine("DrawMeasureBar"))
        e->DrawMeasureBar(nType, x, pTops, pHeights, pConnections, pKinds);
}

void CDrawSwitcher::DrawInterMeasureBar(int nType, int x, int y, int nHeight, int nConnection)
{
    if (CDrawNimb* e = Engine("DrawInterMeasureBar"))
        e->DrawInterMeasureBar(nType, x, y, nHeight, nConnection);
}

void CDrawSwitcher::DrawMeasureBarReserved(int, int, int, int) { ReportUnsupported("DrawMeasureBar"); }

void CDrawSwitcher::DrawClef(int nType, int x, int y, int nOctave, int nSmall)
{
    if (CDrawNimb* e = Engine("DrawClef"))
        e->DrawClef(nType, x, y, nOctave, nSmall);
}

void CDrawSwitcher::DrawRest(int nType, int x, int y)
{
    if (CDrawNimb* e = Engine("DrawRest"))
        e->DrawRest(nType, x, y);
}

void CDrawSwitcher::DrawStandardNote(int nType, int x, int y, int nStemDown, int nSyllable)
{
    if (CDrawNimb* e = Engine("DrawStandardNote"))
        e->DrawStandardNote(nType, x, y, nStemDown, nSyllable);
}

void CDrawSwitcher::DrawLegerLine(int x, int y, int nStaffTop, int nSwap, int nWidthType, int nHeadShift, int nSmall)
{
    if (CDrawNimb* e = Engine("DrawLegerLine"))
        e->DrawLegerLine(x, y, nStaffTop, nSwap, nWidthType, nHeadShift, nSmall);
}

void CDrawSwitcher::DrawDot(int x, int y, int nCount)
{
    if (CDrawNimb* e = Engine("DrawDot"))
        e->DrawDot(x, y, nCount);
}

void CDrawSwitcher::DrawNoteLegerDot(int nType, int x, int y, int nStaffTop, int nStemDown, int nDots, int nSmall)
{
    if (CDrawNimb* e = Engine("DrawNoteLegerDot"))
        e->DrawNoteLegerDot(nType, x, y, nStaffTop, nStemDown, nDots, nSmall);
}

void CDrawSwitcher::DrawAbbreviation(int x, int y, int nBars)
{
    if (CDrawNimb* e = Engine("DrawAbbreviation"))
        e->DrawAbbreviation(x, y, nBars);
}

void CDrawSwitcher::DrawAccidental(int nType, int x, int y, int nSmall)
{
    if (CDrawNimb* e = Engine("DrawAccidental"))
        e->DrawAccidental(nType, x, y, nSmall);
}

void CDrawSwitcher::DrawKeySignature(int nType, int x, int y, int nLimit, int nCount)
{
    if (CDrawNimb* e = Engine("DrawKeySignature"))
        e->DrawKeySignature(nType, x, y, nLimit, nCount);
}

void CDrawSwitcher::DrawTimeSignature(int nType, int x, int y, int nNumerator, int nDenominator)
{
    if (CDrawNimb* e = Engine("DrawTimeSignature"))
        e->DrawTimeSignature(nType, x, y, nNumerator, nDenominator);
}

void CDrawSwitcher::DrawNote(int nType, int x, int y, int nHeadShape, int nStemMark, int nStemDown, int nStemLength,
                             int nBeamMode, int nHeadSide, int nHeadShift, int nSyllable)
{
    if (CDrawNimb* e = Engine("DrawNote"))
        e->DrawNote(nType, x, y, nHeadShape, nStemMark, nStemDown, nStemLength, nBeamMode, nHeadSide, nHeadShift,
                    nSyllable);
}

void CDrawSwitcher::DrawSmallNote(int nType, int nSlash, int x, int y, int nStemDown, int nStemLength,
                                  int nFlagMode, int nHeadPosition, int nHeadShift)
{
    if (CDrawNimb* e = Engine("DrawSmallNote"))
        e->DrawSmallNote(nType, nSlash, x, y, nStemDown, nStemLength, nFlagMode, nHeadPosition, nHeadShift);
}

void CDrawSwitcher::DrawLongRest(int x1, int y1, int x2, int y2, int nCount)
{
    if (CDrawNimb* e = Engine("DrawLongRest"))
        e->DrawLongRest(x1, y1, x2, y2, nCount);
}

void CDrawSwitcher::DrawSystemParenthesis(int nType, int x, int y, int nHeight)
{
    if (CDrawNimb* e = Engine("DrawSystemParenthesis"))
        e->DrawSystemParenthesis(nType, x, y, nHeight);
}

// ---- Fonts and syllables ------------------------------------------------------------

LOGFONT* CDrawSwitcher::GetChordNameFontStatic(LOGFONT* pLogFont)
{
    if (pLogFont)
        *pLogFont = LOGFONT{};
    if (Engine("GetChordNameFontStatic") && pLogFont)
        disp::GetChordRootLogFont(pLogFont);
    return pLogFont;
}

void CDrawSwitcher::SetDoremiLarge(BOOL bLarge)
{
    if (CDrawNimb* e = Engine("SetDoremiLarge"))
        e->SetDoremiLarge(bLarge);
}

// ---- Not offered by the engine yet: texts, beams, slurs, marks and stamps ----------
// Each reports itself by name, with or without the engine, and answers its
// neutral value.

void CDrawSwitcher::DrawBreath(int, int, int) { ReportUnsupported("DrawBreath"); }
void CDrawSwitcher::DrawStaccato(int, int, int) { ReportUnsupported("DrawStaccato"); }
void CDrawSwitcher::DrawAccent(int, int, int) { ReportUnsupported("DrawAccent"); }
void CDrawSwitcher::DrawFermata(int, int, int) { ReportUnsupported("DrawFermata"); }
void CDrawSwitcher::DrawDynamicMarks(int, int, int) { ReportUnsupported("DrawDynamicMarks"); }
void CDrawSwitcher::DrawDynamicNote(int, int, int) { ReportUnsupported("DrawDynamicNote"); }
void CDrawSwitcher::DrawLineCresc(int, int, int, int, int, int) { ReportUnsupported("DrawLineCresc"); }
void CDrawSwitcher::DrawCharCresc(int, int, int, int, int, int) { ReportUnsupported("DrawCharCresc"); }
void CDrawSwitcher::DrawOctaver(int, int, int, int, int, int, int) { ReportUnsupported("DrawOctaver"); }

POINT* CDrawSwitcher::DrawTrill(POINT* pPoint, int, int, int, int, int, int, int)
{
    ReportUnsupported("DrawTrill");
    return ZeroPoint(pPoint);
}

void CDrawSwitcher::DrawTurnMordent(int, int, int, int, int, int) { ReportUnsupported("DrawTurnMordent"); }
void CDrawSwitcher::DrawTremoloSpan(int, int, int, int, int) { ReportUnsupported("DrawTremolo"); }
void CDrawSwitcher::DrawTremolo(int, int, int, int) { ReportUnsupported("DrawTremolo"); }
void CDrawSwitcher::DrawPedalSenza(int, int, int) { ReportUnsupported("DrawPedalSenza"); }
void CDrawSwitcher::DrawRepeatSignature(int, int, int, int) { ReportUnsupported("DrawRepeatSignature"); }

void CDrawSwitcher::DrawRepeatParenthesisNumbers(int, int, int, int, const int*, int, int, int)
{
    ReportUnsupported("DrawRepeatParenthesis");
}

void CDrawSwitcher::DrawRepeatParenthesis(int x1, int y1, int x2, int y2, int nNumber, int nBracketType,
                                          int nShowNumber)
{
    DrawRepeatParenthesisNumbers(x1, y1, x2, y2, &nNumber, 1, nBracketType, nShowNumber);
}

void CDrawSwitcher::DrawTempo(int, int, int) { ReportUnsupported("DrawTempo"); }
void CDrawSwitcher::DrawMetronome(int, int, int, int, int) { ReportUnsupported("DrawMetronome"); }
void CDrawSwitcher::DrawBeam(CBeamData*) { ReportUnsupported("DrawBeam"); }
void CDrawSwitcher::DrawSmallBeam(CBeamData*) { ReportUnsupported("DrawSmallBeam"); }
void CDrawSwitcher::DrawTuplet(int, int, int, int, int, int) { ReportUnsupported("DrawTuplet"); }
void CDrawSwitcher::DrawSlurTie(int, int, int, int, int) { ReportUnsupported("DrawSlurTie"); }

POINT* CDrawSwitcher::DrawArpeggio(POINT* pPoint, int x, int y, int nArrow)
{
    return DrawArpeggioSpan(pPoint, x, y, x, y, nArrow);
}

POINT* CDrawSwitcher::DrawArpeggioSpan(POINT* pPoint, int, int, int, int, int)
{
    ReportUnsupported("DrawArpeggio");
    return ZeroPoint(pPoint);
}

void CDrawSwitcher::DrawPizzicato(int, int) { ReportUnsupported("DrawPizzicato"); }
void CDrawSwitcher::DrawHarmonics(int, int) { ReportUnsupported("DrawHarmonics"); }
void CDrawSwitcher::DrawAufstrich(int, int) { ReportUnsupported("DrawAufstrich"); }
void CDrawSwitcher::DrawAbstrich(int, int) { ReportUnsupported("DrawAbstrich"); }
void CDrawSwitcher::DrawMartellato(int, int) { ReportUnsupported("DrawMartellato"); }
void CDrawSwitcher::DrawTavosh(int, int) { ReportUnsupported("DrawTavosh"); }
void CDrawSwitcher::DrawSlash1(int, int) { ReportUnsupported("DrawSlash1"); }
void CDrawSwitcher::DrawSlash2(int, int) { ReportUnsupported("DrawSlash2"); }
void CDrawSwitcher::DrawEndMark(int, int, int) { ReportUnsupported("DrawEndMark"); }
void CDrawSwitcher::DrawImageCursor(int, int, int) { ReportUnsupported("DrawImageCursor"); }
void CDrawSwitcher::DrawInstrumentIcon(int, int, int, int, int) { ReportUnsupported("DrawInstrumentIcon"); }

RECT* CDrawSwitcher::GetRhythmRectFromMelodyRect(RECT* pRect, int, int, int, int)
{
    ReportUnsupported("GetRhythmRectFromMelodyRect");
    return EmptyRect(pRect);
}

void CDrawSwitcher::DrawInstrumentMark(int, int, LPCSTR, const LOGFONT*) { ReportUnsupported("DrawInstrumentMark"); }

RECT* CDrawSwitcher::GetDrawInstrumentMarkRect(RECT* pRect, int, int, LPCSTR, const LOGFONT*, int)
{
    ReportUnsupported("DrawInstrumentMark");
    return EmptyRect(pRect);
}

void CDrawSwitcher::DrawChord(int, int, LPCSTR, LPCSTR, LPCSTR) { ReportUnsupported("DrawChord"); }
void CDrawSwitcher::DrawWaveObject(int, int) { ReportUnsupported("DrawWaveObject"); }

RECT* CDrawSwitcher::GetDrawWaveObjectRect(RECT* pRect, int, int, int)
{
    ReportUnsupported("GetDrawWaveObjectRect");
    return EmptyRect(pRect);
}

void CDrawSwitcher::DrawStamp(int, int, int) { ReportUnsupported("DrawStamp"); }
void CDrawSwitcher::DrawVide(int, int) { ReportUnsupported("DrawVide"); }

int CDrawSwitcher::DrawText(CDC* pDC, CFont* pFont, const CString* pText, RECT* pRect, UINT nFormat)
{
    return DrawTextCount(pDC, pFont, pText ? LPCSTR(*pText) : nullptr, -1, pRect, nFormat);
}

int CDrawSwitcher::DrawTextCount(CDC*, CFont*, LPCSTR, int, RECT*, UINT)
{
    ReportUnsupported("DrawText");
    return -1;
}

void CDrawSwitcher::DrawChordName(CDC*, CFont*, LPCSTR, RECT*) { ReportUnsupported("DrawChordName"); }

RECT* CDrawSwitcher::GetDrawChordNameRectSize(RECT* pRect, CDC*, CFont*, LPCSTR)
{
    ReportUnsupported("GetDrawChordNameRectSize");
    return EmptyRect(pRect);
}

void CDrawSwitcher::DrawRehearsalMark(CDC*, CFont*, LPCSTR, RECT*, int) { ReportUnsupported("DrawRehearsalMark"); }
void CDrawSwitcher::DrawFingering(int, int, const CByteArray*) { ReportUnsupported("DrawFingering"); }
