// CDrawSwitcher: the one drawing interface of the score views. It owns the
// drawing back-end (the music-font engine CDrawNimb) and forwards each
// operation to it; without a back-end, or for an operation that the back-end
// does not offer, it says so by name in a message box (the first five times
// per switcher) and answers a neutral value.
//
// Positions and lengths are in the logical units of the DC given to Select;
// a size of 0 or less means the staff height given to Create. Operations that
// answer a rectangle or point write it to the caller's and return that
// pointer. UI thread only.
#pragma once

#include <memory>

#include "display/drawnimb.h"
#include "plat/collections.h"
#include "plat/cstring.h"
#include "plat/dc.h"

// Back-end kinds of SetDrawKind.
inline constexpr int DRAWKIND_NONE = -1;
inline constexpr int DRAWKIND_NIMB = 0;

class CDrawSwitcher : public CObject {
    DECLARE_DYNAMIC(CDrawSwitcher)
public:
    // Creates the engine; without one the kind is DRAWKIND_NONE.
    CDrawSwitcher();
    ~CDrawSwitcher() override;
    CDrawSwitcher(const CDrawSwitcher&) = delete;
    CDrawSwitcher& operator=(const CDrawSwitcher&) = delete;

    // Changes the back-end (a new kind only): the engine goes, kind 0 gets a
    // new one, and the not-supported messages may show five times again.
    void SetDrawKind(int nKind);
    int GetDrawKind() const { return m_nDrawKind; }
    void ReleaseDraw();
    // "ドロー関数 <name> はサポートされません。..." the first five times.
    void ReportUnsupported(LPCSTR lpszName);
    // The engine, null without one (tests, and the document's measurements).
    CDrawNimb* GetEngine() const { return m_pDraw.get(); }

    // ---- The drawing operations, in the interface's order ------------------
    virtual int Create(int nStaffHeight, const LOGFONT* pFontBlock, int nReserved1, int nReserved2);
    virtual int Delete();
    virtual int Select(CDC* pDC, void* pReserved);
    virtual int UnSelect();
    virtual int SetSelectMode(int nMode, CDC* pDC);
    virtual void SetColorID(int nColorID);
    // Answers the previous colour.
    virtual COLORREF SetColor(COLORREF crColor);
    virtual COLORREF GetColor();
    virtual int GetStaffHeight();
    virtual short GetHeight();
    virtual RECT* GetDrawRectSpan(RECT* pRect, int nKind, int x1, int y1, int x2, int y2, int nSize);
    virtual RECT* GetDrawRect(RECT* pRect, int nKind, int x, int y, int nSize);
    virtual RECT* GetCursorDrawRect(RECT* pRect, int nType, int x, int y, int nSize);
    // A drawing metric in logical units.
    virtual int GetDrawInfo(int nItem);
    virtual BOOL IsPrinting();
    virtual void DrawStaff(int x1, int x2, int y, int nMode);
    virtual void DrawMeasureBar(int nType, int x, const CWordArray* pTops, const CWordArray* pHeights,
                                const CWordArray* pConnections, const CWordArray* pKinds);
    virtual void DrawInterMeasureBar(int nType, int x, int y, int nHeight, int nConnection);
    virtual void DrawMeasureBarReserved(int n1, int n2, int n3, int n4);
    virtual void DrawClef(int nType, int x, int y, int nOctave, int nSmall);
    virtual void DrawRest(int nType, int x, int y);
    virtual void DrawStandardNote(int nType, int x, int y, int nStemDown, int nSyllable);
    virtual void DrawLegerLine(int x, int y, int nStaffTop, int nSwap, int nWidthType, int nHeadShift, int nSmall);
    virtual void DrawBreath(int x, int y, int nType);
    virtual void DrawDot(int x, int y, int nCount);
    virtual void DrawNoteLegerDot(int nType, int x, int y, int nStaffTop, int nStemDown, int nDots, int nSmall);
    virtual void DrawAbbreviation(int x, int y, int nBars);
    virtual void DrawAccidental(int nType, int x, int y, int nSmall);
    virtual void DrawKeySignature(int nType, int x, int y, int nLimit, int nCount);
    virtual void DrawTimeSignature(int nType, int x, int y, int nNumerator, int nDenominator);
    virtual void DrawStaccato(int nType, int x, int y);
    virtual void DrawAccent(int x, int y, int nType);
    virtual void DrawFermata(int x, int y, int nType);
    virtual void DrawDynamicMarks(int nIndex, int x, int y);
    virtual void DrawDynamicNote(int nType, int x, int y);
    virtual void DrawLineCresc(int nType, int x1, int y1, int x2, int y2, int nGap);
    virtual void DrawCharCresc(int nType, int x1, int y1, int x2, int y2, int nShowWord);
    virtual void DrawOctaver(int nType, int x1, int y1, int x2, int y2, int nVariant, int nShowLabel);
    virtual POINT* DrawTrill(POINT* pPoint, int nNoSign, int x1, int y1, int x2, int y2, int nAccidental, int nDashed);
    virtual void DrawTurnMordent(int nType, int x, int y, int nForm, int nAccidentalAbove, int nAccidentalBelow);
    virtual void DrawTremoloSpan(int x1, int y1, int x2, int y2, int nStrokes);
    virtual void DrawTremolo(int x, int y, int nSuppress, int nStrokes);
    virtual void DrawPedalSenza(int nType, int x, int y);
    virtual void DrawRepeatSignature(int nType, int x, int y, int nNumber);
    virtual void DrawRepeatParenthesisNumbers(int x1, int y1, int x2, int y2, const int* pNumbers, int nCount,
                                              int nBracketType, int nShowNumbers);
    virtual void DrawRepeatParenthesis(int x1, int y1, int x2, int y2, int nNumber, int nBracketType,
                                       int nShowNumber);
    virtual void DrawTempo(int nIndex, int x, int y);
    virtual void DrawMetronome(int x, int y, int nNoteIndex, int nValue, int nSecondValue);
    virtual void DrawNote(int nType, int x, int y, int nHeadShape, int nStemMark, int nStemDown, int nStemLength,
                          int nBeamMode, int nHeadSide, int nHeadShift, int nSyllable);
    virtual void DrawSmallNote(int nType, int nSlash, int x, int y, int nStemDown, int nStemLength, int nFlagMode,
                               int nHeadPosition, int nHeadShift);
    virtual void DrawBeam(CBeamData* pBeam);
    virtual void DrawSmallBeam(CBeamData* pBeam);
    virtual void DrawTuplet(int x1, int y1, int x2, int y2, int nNumber, int nType);
    virtual void DrawLongRest(int x1, int y1, int x2, int y2, int nCount);
    virtual void DrawSlurTie(int x1, int y1, int x2, int y2, int nHeight);
    virtual void DrawSystemParenthesis(int nType, int x, int y, int nHeight);
    virtual POINT* DrawArpeggio(POINT* pPoint, int x, int y, int nArrow);
    virtual POINT* DrawArpeggioSpan(POINT* pPoint, int x1, int y1, int x2, int y2, int nArrow);
    virtual void DrawPizzicato(int x, int y);
    virtual void DrawHarmonics(int x, int y);
    virtual void DrawAufstrich(int x, int y);
    virtual void DrawAbstrich(int x, int y);
    virtual void DrawMartellato(int x, int y);
    virtual void DrawTavosh(int x, int y);
    virtual void DrawSlash1(int x, int y);
    virtual void DrawSlash2(int x, int y);
    virtual void DrawEndMark(int nType, int x, int y);
    virtual void DrawImageCursor(int nType, int x, int y);
    virtual void DrawInstrumentIcon(int n1, int n2, int n3, int n4, int n5);
    virtual RECT* GetRhythmRectFromMelodyRect(RECT* pRect, int n1, int n2, int n3, int n4);
    virtual void DrawInstrumentMark(int x, int y, LPCSTR lpszText, const LOGFONT* pLogFont);
    virtual RECT* GetDrawInstrumentMarkRect(RECT* pRect, int x, int y, LPCSTR lpszText, const LOGFONT* pLogFont,
                                            int nSize);
    virtual void DrawChord(int x, int y, LPCSTR lpszRoot, LPCSTR lpszType, LPCSTR lpszBass);
    virtual void DrawWaveObject(int x, int y);
    virtual RECT* GetDrawWaveObjectRect(RECT* pRect, int x, int y, int nUnused);
    virtual void DrawStamp(int nCode, int x, int y);
    virtual void DrawVide(int x, int y);
    virtual int DrawText(CDC* pDC, CFont* pFont, const CString* pText, RECT* pRect, UINT nFormat);
    virtual int DrawTextCount(CDC* pDC, CFont* pFont, LPCSTR lpszText, int nCount, RECT* pRect, UINT nFormat);
    virtual void DrawChordName(CDC* pDC, CFont* pFont, LPCSTR lpszText, RECT* pRect);
    virtual RECT* GetDrawChordNameRectSize(RECT* pRect, CDC* pDC, CFont* pFont, LPCSTR lpszText);
    virtual LOGFONT* GetChordNameFontStatic(LOGFONT* pLogFont);
    virtual void DrawRehearsalMark(CDC* pDC, CFont* pFont, LPCSTR lpszText, RECT* pRect, int nStyle);
    virtual void SetDoremiLarge(BOOL bLarge);
    virtual void DrawFingering(int x, int y, const CByteArray* pFingers);

private:
    // The engine for an operation it offers; otherwise the report, and null.
    CDrawNimb* Engine(LPCSTR lpszName);

    std::unique_ptr<CDrawNimb> m_pDraw;
    int m_nDrawKind = DRAWKIND_NONE;
    int m_nReportCount = 0;
};
