// CDrawSwitcher: forwarding to the engine, and the not-supported report.
#include "display/drawswitcher.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/msgbox.h"

// Gives the score views one drawing interface and passes each call to a CDrawNimb engine that the
// object owns. Nearly every operation first asks Engine() for the back-end: a pointer means
// forward the arguments, while null means the report has been made and only a fallback value is
// left to answer. Three fields carry the state: the engine pointer, the kind and the report count.
// The constructor and SetDrawKind set up the engine, and ReleaseDraw drops it. A few operations go
// straight to ReportUnsupported and never look at the engine.
IMPLEMENT_DYNAMIC(CDrawSwitcher, CObject)

namespace {

// The neutral answer of most operations without a back-end.
constexpr int kNoBackEnd = 9999;

// Fallback for the rectangle operations: the caller's RECT becomes all zeros, so it never reads
// stale coordinates. A null pointer is accepted and handed back as null, which lets callers use
// this in one expression without a test of their own.
RECT* EmptyRect(RECT* pRect)
{
    if (pRect)
        *pRect = RECT{};
    return pRect;
}

// Same contract as EmptyRect, for the operations that answer a POINT: zeros are written when there
// is a target, and null comes back as null.
POINT* ZeroPoint(POINT* pPoint)
{
    if (pPoint)
        *pPoint = POINT{};
    return pPoint;
}

// Builds an engine, or answers null when memory runs out. The caller must handle null, because the
// nothrow form of new reports a failed allocation that way and not by an exception.
std::unique_ptr<CDrawNimb> NewEngine()
{
    // Lets the platform layer force the out-of-memory path before any allocation is tried; the
    // result looks the same to callers as a real failure.
    if (plat::AllocationShouldFail())
        return nullptr;
    return std::unique_ptr<CDrawNimb>(new (std::nothrow) CDrawNimb);
}

} // namespace

CDrawSwitcher::CDrawSwitcher()
{
    m_pDraw = NewEngine();
    // The kind moves to DRAWKIND_NIMB only once an engine exists. If NewEngine answered null, the
    // header's initial DRAWKIND_NONE stays and the object is still usable: its operations report
    // and answer fallbacks.
    if (m_pDraw)
        m_nDrawKind = DRAWKIND_NIMB;
}

CDrawSwitcher::~CDrawSwitcher() { ReleaseDraw(); }

void CDrawSwitcher::SetDrawKind(int nKind)
{
    // Asking for the current kind changes nothing: the engine keeps its settings and the report
    // count goes on. After a failed allocation the kind is DRAWKIND_NONE, so asking for kind 0
    // gets past this test and tries again.
    if (nKind == m_nDrawKind)
        return;
    // The old engine is destroyed before a new one is made, so nothing set on it carries over.
    // Pointers obtained earlier from GetEngine() dangle from here on.
    ReleaseDraw();
    // Set before the choice below, so that an unknown kind or a failed allocation both end as
    // DRAWKIND_NONE. For example, SetDrawKind(5) drops the engine and leaves the kind at -1, not
    // 5.
    m_nDrawKind = DRAWKIND_NONE;
    if (nKind == DRAWKIND_NIMB) {
        m_pDraw = NewEngine();
        if (m_pDraw)
            m_nDrawKind = DRAWKIND_NIMB;
    }
    // Runs for every request that got past the first test, even when no engine could be made.
    m_nReportCount = 0;
}

// Destroys the engine but leaves m_nDrawKind as it was; Engine() therefore tests the pointer as
// well as the kind. Calling it twice is harmless, since resetting an empty unique_ptr does
// nothing.
void CDrawSwitcher::ReleaseDraw() { m_pDraw.reset(); }

void CDrawSwitcher::ReportUnsupported(LPCSTR lpszName)
{
    // The count runs from 0, so values 0 to 4 show a box and the fifth box raises it to 5. From
    // then on the function returns silently. The count is shared by all operation names, not kept
    // for each one.
    if (m_nReportCount > 4)
        return;
    // The name is ASCII; the text around it is the system's own (CP932).
    const char* format = AnsiText("ドロー関数 %s はサポートされません。\r\n（このエラーは最初の五回だけ表示されます。）");
    char text[256];
    // snprintf cuts a long text to 255 bytes plus the terminator, so the buffer can't overflow. A
    // null name is replaced because passing null for %s is undefined.
    std::snprintf(text, sizeof text, format, lpszName ? lpszName : "");
    AfxMessageBox(text, MB_OK);
    ++m_nReportCount;
}

// The gate in front of the forwarded operations. A null answer has already used up one of the five
// messages, so callers must not report again. The name is used only for the message and has no
// part in choosing the operation.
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
    // The last two parameters are accepted for the interface's sake and dropped here; the engine
    // gets only the staff height and the font block.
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

// Reports even when an engine is present, so calling it uses up a message on a working switcher
// too.
void CDrawSwitcher::SetColorID(int) { ReportUnsupported("Set Color ID"); }

COLORREF CDrawSwitcher::SetColor(COLORREF crColor)
{
    // Must be read before the engine's colour is changed, or the caller would get back the new
    // colour. Without an engine this function reports twice, once through GetColor and once below,
    // and answers 0.
    COLORREF previous = GetColor();
    if (CDrawNimb* e = Engine("Set Color COLORREF"))
        e->SetColor(crColor);
    return previous;
}

COLORREF CDrawSwitcher::GetColor()
{
    CDrawNimb* e = Engine("Get Color COLORREF");
    // The fallback is 0 and not kNoBackEnd. As a COLORREF, 0 is black, so the answer alone doesn't
    // tell a black pen colour from a lack of engine.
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
    // The cast loses nothing: 9999 fits in a short, whose largest value is 32767.
    return e ? e->GetHeight() : short(kNoBackEnd);
}

RECT* CDrawSwitcher::GetDrawRectSpan(RECT* pRect, int nKind, int x1, int y1, int x2, int y2, int nSize)
{
    CDrawNimb* e = Engine("GetDrawRect");
    // The engine is called only with a real target. Engine() runs before pRect is tested, so a
    // lack of engine is reported even for a null pRect. This and GetDrawRect report under the same
    // name.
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
    // The second argument is fixed at TRUE, so users of this interface can't choose the engine's
    // other setting; that takes a direct call through GetEngine().
    return e ? e->GetDrawInfo(nItem, TRUE) : kNoBackEnd;
}

BOOL CDrawSwitcher::IsPrinting()
{
    CDrawNimb* e = Engine("IsPrinting");
    // Without an engine the answer is 9999, which is neither TRUE nor FALSE.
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
    // The four arrays are passed on as pointers, with no check here of null or of matching
    // lengths.
    if (CDrawNimb* e = Engine("DrawMeasureBar"))
        e->DrawMeasureBar(nType, x, pTops, pHeights, pConnections, pKinds);
}

void CDrawSwitcher::DrawInterMeasureBar(int nType, int x, int y, int nHeight, int nConnection)
{
    if (CDrawNimb* e = Engine("DrawInterMeasureBar"))
        e->DrawInterMeasureBar(nType, x, y, nHeight, nConnection);
}

// Shares its report name with the real DrawMeasureBar, so the message alone doesn't show which of
// the two was called.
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
    // All eleven arguments are int, so a swapped pair would compile without a warning. When the
    // signature changes, compare the order here with CDrawNimb's by eye.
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
    // Cleared before the engine is asked for, so the caller gets a zeroed LOGFONT when there is
    // none.
    if (pLogFont)
        *pLogFont = LOGFONT{};
    // The engine serves only as a gate here; the font comes from a free function in disp and not
    // from the engine object.
    if (Engine("GetChordNameFontStatic") && pLogFont)
        disp::GetChordRootLogFont(pLogFont);
    return pLogFont;
}

void CDrawSwitcher::SetDoremiLarge(BOOL bLarge)
{
    if (CDrawNimb* e = Engine("SetDoremiLarge"))
        e->SetDoremiLarge(bLarge);
}

// ---- Beams, slurs and ties -----------------------------------------------------------

void CDrawSwitcher::DrawBeam(CBeamData* pBeam)
{
    if (CDrawNimb* e = Engine("DrawBeam"))
        e->DrawBeam(pBeam);
}

void CDrawSwitcher::DrawSmallBeam(CBeamData* pBeam)
{
    if (CDrawNimb* e = Engine("DrawSmallBeam"))
        e->DrawSmallBeam(pBeam);
}

void CDrawSwitcher::DrawSlurTie(int x1, int y1, int x2, int y2, int nHeight)
{
    // The engine takes one more argument than this interface offers, and it is fixed at 1 for
    // every slur and tie drawn through here.
    if (CDrawNimb* e = Engine("DrawSlurTie"))
        e->DrawSlurTie(x1, y1, x2, y2, nHeight, 1);
}

// ---- Marks, lines, ornaments and stamps ------------------------------------------------

void CDrawSwitcher::DrawBreath(int x, int y, int nType)
{
    // The type comes last here, as in DrawAccent and DrawFermata, but first in DrawStaccato. All
    // three are int, so the compiler won't catch a mix-up.
    if (CDrawNimb* e = Engine("DrawBreath"))
        e->DrawBreath(x, y, nType);
}

void CDrawSwitcher::DrawStaccato(int nType, int x, int y)
{
    if (CDrawNimb* e = Engine("DrawStaccato"))
        e->DrawStaccato(nType, x, y);
}

void CDrawSwitcher::DrawAccent(int x, int y, int nType)
{
    if (CDrawNimb* e = Engine("DrawAccent"))
        e->DrawAccent(x, y, nType);
}

void CDrawSwitcher::DrawFermata(int x, int y, int nType)
{
    if (CDrawNimb* e = Engine("DrawFermata"))
        e->DrawFermata(x, y, nType);
}

void CDrawSwitcher::DrawDynamicMarks(int nIndex, int x, int y)
{
    if (CDrawNimb* e = Engine("DrawDynamicMarks"))
        e->DrawDynamicMarks(nIndex, x, y);
}

void CDrawSwitcher::DrawDynamicNote(int nType, int x, int y)
{
    if (CDrawNimb* e = Engine("DrawDynamicNote"))
        e->DrawDynamicNote(nType, x, y);
}

void CDrawSwitcher::DrawLineCresc(int nType, int x1, int y1, int x2, int y2, int nGap)
{
    if (CDrawNimb* e = Engine("DrawLineCresc"))
        e->DrawLineCresc(nType, x1, y1, x2, y2, nGap);
}

void CDrawSwitcher::DrawOctaver(int nType, int x1, int y1, int x2, int y2, int nVariant, int nShowLabel)
{
    if (CDrawNimb* e = Engine("DrawOctaver"))
        e->DrawOctaver(nType, x1, y1, x2, y2, nVariant, nShowLabel);
}

POINT* CDrawSwitcher::DrawTrill(POINT* pPoint, int nNoSign, int x1, int y1, int x2, int y2, int nAccidental,
                                int nDashed)
{
    CDrawNimb* e = Engine("DrawTrill");
    // Unlike the GetDrawRect pair, pPoint is not tested first: with an engine it is forwarded as
    // it is, and only the ZeroPoint path handles null here.
    return e ? e->DrawTrill(pPoint, nNoSign, x1, y1, x2, y2, nAccidental, nDashed) : ZeroPoint(pPoint);
}

void CDrawSwitcher::DrawTurnMordent(int nType, int x, int y, int nForm, int nAbove, int nBelow)
{
    if (CDrawNimb* e = Engine("DrawTurnMordent"))
        e->DrawTurnMordent(nType, x, y, nForm, nAbove, nBelow);
}

void CDrawSwitcher::DrawTremoloSpan(int x1, int y1, int x2, int y2, int nStrokes)
{
    // Reports as "DrawTremolo", the same name as the single-position form below.
    if (CDrawNimb* e = Engine("DrawTremolo"))
        e->DrawTremoloSpan(x1, y1, x2, y2, nStrokes);
}

void CDrawSwitcher::DrawTremolo(int x, int y, int nSuppress, int nStrokes)
{
    if (CDrawNimb* e = Engine("DrawTremolo"))
        e->DrawTremolo(x, y, nSuppress, nStrokes);
}

void CDrawSwitcher::DrawPedalSenza(int nType, int x, int y)
{
    if (CDrawNimb* e = Engine("DrawPedalSenza"))
        e->DrawPedalSenza(nType, x, y);
}

void CDrawSwitcher::DrawRepeatParenthesisNumbers(int x1, int y1, int x2, int y2, const int* pNumbers, int nCount,
                                                 int nBracketType, int nShowNumbers)
{
    if (CDrawNimb* e = Engine("DrawRepeatParenthesis"))
        e->DrawRepeatParenthesisNumbers(x1, y1, x2, y2, pNumbers, nCount, nBracketType, nShowNumbers);
}

void CDrawSwitcher::DrawRepeatParenthesis(int x1, int y1, int x2, int y2, int nNumber, int nBracketType,
                                          int nShowNumber)
{
    // Treats one number as a list of length 1. The pointer refers to this call's own parameter, so
    // it is valid only until the call returns. Going through the virtual list form means an
    // override of that form also serves this one, and the engine is asked for only once.
    DrawRepeatParenthesisNumbers(x1, y1, x2, y2, &nNumber, 1, nBracketType, nShowNumber);
}

void CDrawSwitcher::DrawTuplet(int x1, int y1, int x2, int y2, int nNumber, int nType)
{
    if (CDrawNimb* e = Engine("DrawTuplet"))
        e->DrawTuplet(x1, y1, x2, y2, nNumber, nType);
}

POINT* CDrawSwitcher::DrawArpeggio(POINT* pPoint, int x, int y, int nArrow)
{
    // The single-position form is a span whose two ends coincide: (100, 40) is passed on as (100,
    // 40) to (100, 40). The engine check and the report happen in the span form.
    return DrawArpeggioSpan(pPoint, x, y, x, y, nArrow);
}

POINT* CDrawSwitcher::DrawArpeggioSpan(POINT* pPoint, int x1, int y1, int x2, int y2, int nArrow)
{
    CDrawNimb* e = Engine("DrawArpeggio");
    return e ? e->DrawArpeggioSpan(pPoint, x1, y1, x2, y2, nArrow) : ZeroPoint(pPoint);
}

void CDrawSwitcher::DrawPizzicato(int x, int y)
{
    if (CDrawNimb* e = Engine("DrawPizzicato"))
        e->DrawPizzicato(x, y);
}

void CDrawSwitcher::DrawHarmonics(int x, int y)
{
    if (CDrawNimb* e = Engine("DrawHarmonics"))
        e->DrawHarmonics(x, y);
}

void CDrawSwitcher::DrawAufstrich(int x, int y)
{
    if (CDrawNimb* e = Engine("DrawAufstrich"))
        e->DrawAufstrich(x, y);
}

void CDrawSwitcher::DrawAbstrich(int x, int y)
{
    if (CDrawNimb* e = Engine("DrawAbstrich"))
        e->DrawAbstrich(x, y);
}

void CDrawSwitcher::DrawMartellato(int x, int y)
{
    if (CDrawNimb* e = Engine("DrawMartellato"))
        e->DrawMartellato(x, y);
}

void CDrawSwitcher::DrawTavosh(int x, int y)
{
    if (CDrawNimb* e = Engine("DrawTavosh"))
        e->DrawTavosh(x, y);
}

void CDrawSwitcher::DrawSlash1(int x, int y)
{
    if (CDrawNimb* e = Engine("DrawSlash1"))
        e->DrawSlash1(x, y);
}

void CDrawSwitcher::DrawSlash2(int x, int y)
{
    if (CDrawNimb* e = Engine("DrawSlash2"))
        e->DrawSlash2(x, y);
}

void CDrawSwitcher::DrawEndMark(int nType, int x, int y)
{
    if (CDrawNimb* e = Engine("DrawEndMark"))
        e->DrawEndMark(nType, x, y);
}

void CDrawSwitcher::DrawImageCursor(int nType, int x, int y)
{
    if (CDrawNimb* e = Engine("DrawImageCursor"))
        e->DrawImageCursor(nType, x, y);
}

void CDrawSwitcher::DrawWaveObject(int x, int y)
{
    if (CDrawNimb* e = Engine("DrawWaveObject"))
        e->DrawWaveObject(x, y);
}

RECT* CDrawSwitcher::GetDrawWaveObjectRect(RECT* pRect, int x, int y, int)
{
    CDrawNimb* e = Engine("GetDrawWaveObjectRect");
    // The last parameter is ignored, and pRect goes to the engine without a null test.
    return e ? e->GetDrawWaveObjectRect(pRect, x, y) : EmptyRect(pRect);
}

void CDrawSwitcher::DrawStamp(int nCode, int x, int y)
{
    if (CDrawNimb* e = Engine("DrawStamp"))
        e->DrawStamp(nCode, x, y);
}

void CDrawSwitcher::DrawVide(int x, int y)
{
    if (CDrawNimb* e = Engine("DrawVide"))
        e->DrawVide(x, y);
}

// ---- Texts, tempo and chord names ------------------------------------------------------

void CDrawSwitcher::DrawCharCresc(int nType, int x1, int y1, int x2, int y2, int nShowWord)
{
    if (CDrawNimb* e = Engine("DrawCharCresc"))
        e->DrawCharCresc(nType, x1, y1, x2, y2, nShowWord);
}

void CDrawSwitcher::DrawRepeatSignature(int nType, int x, int y, int nNumber)
{
    if (CDrawNimb* e = Engine("DrawRepeatSignature"))
        e->DrawRepeatSignature(nType, x, y, nNumber);
}

void CDrawSwitcher::DrawTempo(int nIndex, int x, int y)
{
    if (CDrawNimb* e = Engine("DrawTempo"))
        e->DrawTempo(nIndex, x, y);
}

void CDrawSwitcher::DrawMetronome(int x, int y, int nNoteIndex, int nValue, int nSecondValue)
{
    if (CDrawNimb* e = Engine("DrawMetronome"))
        e->DrawMetronome(x, y, nNoteIndex, nValue, nSecondValue);
}

void CDrawSwitcher::DrawInstrumentMark(int x, int y, LPCSTR lpszText, const LOGFONT* pLogFont)
{
    if (CDrawNimb* e = Engine("DrawInstrumentMark"))
        e->DrawInstrumentMark(x, y, lpszText, pLogFont);
}

RECT* CDrawSwitcher::GetDrawInstrumentMarkRect(RECT* pRect, int x, int y, LPCSTR lpszText, const LOGFONT* pLogFont,
                                               int nSize)
{
    // Measuring reports under the drawing operation's name, so a message about DrawInstrumentMark
    // may come from either.
    CDrawNimb* e = Engine("DrawInstrumentMark");
    return e ? e->GetDrawInstrumentMarkRect(pRect, x, y, lpszText, pLogFont, nSize) : EmptyRect(pRect);
}

void CDrawSwitcher::DrawChord(int x, int y, LPCSTR lpszRoot, LPCSTR lpszType, LPCSTR lpszBass)
{
    if (CDrawNimb* e = Engine("DrawChord"))
        e->DrawChord(x, y, lpszRoot, lpszType, lpszBass);
}

int CDrawSwitcher::DrawText(CDC* pDC, CFont* pFont, const CString* pText, RECT* pRect, UINT nFormat)
{
    // A null CString becomes a null text pointer instead of being dereferenced. The count of -1
    // follows the Win32 DrawText convention for text that ends at its terminator.
    return DrawTextCount(pDC, pFont, pText ? LPCSTR(*pText) : nullptr, -1, pRect, nFormat);
}

int CDrawSwitcher::DrawTextCount(CDC* pDC, CFont* pFont, LPCSTR lpszText, int nCount, RECT* pRect, UINT nFormat)
{
    // DrawTextCount is a static member of CDrawNimb, so it works with the DC and font passed in
    // and has no engine object to draw on. The engine is still required, which keeps all
    // operations alike when there is no back-end. The fallback here is -1, not 9999.
    return Engine("DrawText") ? CDrawNimb::DrawTextCount(pDC, pFont, lpszText, nCount, pRect, nFormat) : -1;
}

void CDrawSwitcher::DrawChordName(CDC* pDC, CFont* pFont, LPCSTR lpszText, RECT* pRect)
{
    // Gate only, as in DrawTextCount: the returned pointer is tested and then left unused, because
    // the drawing function is static.
    if (Engine("DrawChordName"))
        CDrawNimb::DrawChordName(pDC, pFont, lpszText, pRect);
}

RECT* CDrawSwitcher::GetDrawChordNameRectSize(RECT* pRect, CDC* pDC, CFont* pFont, LPCSTR lpszText)
{
    // Measuring also needs an engine to be present, although the static function gets everything
    // it uses as arguments. Without one the size comes back as an empty rectangle.
    return Engine("GetDrawChordNameRectSize") ? CDrawNimb::GetDrawChordNameRectSize(pRect, pDC, pFont, lpszText)
                                               : EmptyRect(pRect);
}

void CDrawSwitcher::DrawRehearsalMark(CDC* pDC, CFont* pFont, LPCSTR lpszText, RECT* pRect, int nStyle)
{
    if (Engine("DrawRehearsalMark"))
        CDrawNimb::DrawRehearsalMark(pDC, pFont, lpszText, pRect, nStyle);
}

void CDrawSwitcher::DrawFingering(int x, int y, const CByteArray* pFingers)
{
    if (CDrawNimb* e = Engine("DrawFingering"))
        e->DrawFingering(x, y, pFingers);
}

// ---- Never offered: each reports itself by name, with or without the engine ----------

void CDrawSwitcher::DrawInstrumentIcon(int, int, int, int, int) { ReportUnsupported("DrawInstrumentIcon"); }

RECT* CDrawSwitcher::GetRhythmRectFromMelodyRect(RECT* pRect, int, int, int, int)
{
    // The other four arguments play no part: the caller's rectangle is emptied whatever they hold,
    // so the result must not be taken as a computed position.
    ReportUnsupported("GetRhythmRectFromMelodyRect");
    return EmptyRect(pRect);
}
