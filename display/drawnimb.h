// CDrawNimb: the music-font drawing engine. It takes over a device context at
// a staff height, selects the music font "Nimb" and its text fonts at drawing
// sizes, measures the glyphs, answers drawing metrics and symbol rectangles,
// and runs every drawing operation in one common frame (CDrawNimb::CFrame).
//
// Callers work in the logical units of their DC (dots of the page space); the
// engine draws in device pixels. UI thread only: the fonts it selects are the
// process-wide ones of display/nimbfonts.h, shared by all engines.
#pragma once

#include "display/beamdata.h"
#include "display/nimbfonts.h"
#include "plat/collections.h"
#include "plat/dc.h"

// Select's answers besides 0 (refused): the DC is held either way and must be
// given back with UnSelect.
inline constexpr int NIMB_SELECTED = 1;            // drawing with the music font
inline constexpr int NIMB_SELECTED_SUBSTITUTE = 2; // the DC put another face in its place

class CDrawNimb : public CObject {
public:
    CDrawNimb();
    ~CDrawNimb() override;
    CDrawNimb(const CDrawNimb&) = delete;
    CDrawNimb& operator=(const CDrawNimb&) = delete;

    // Life cycle: Create, then Select ... UnSelect (or auto-select mode with
    // SetSelectMode(1, pDC): each drawing operation selects by itself), then
    // Delete. pFontBlock (ten LOGFONTs) replaces the stored text LOGFONTs.
    int Create(int nStaffHeight, const LOGFONT* pFontBlock);
    int Delete();
    // 0 when refused (not created, auto-select mode, a DC already held);
    // otherwise NIMB_SELECTED or NIMB_SELECTED_SUBSTITUTE.
    int Select(CDC* pDC, void* pReserved);
    int UnSelect();
    int SetSelectMode(int nMode, CDC* pDC);

    void SetColor(COLORREF crColor);
    COLORREF GetColor() const { return m_crColor; }
    int GetStaffHeight() const { return m_nStaffHeight; }
    // tmHeight of the music font on the DC, device pixels.
    short GetHeight();
    BOOL IsPrinting() const;
    void SetDoremiLarge(BOOL bLarge) { m_bDoremiLarge = bLarge; }

    // A drawing metric in device pixels, or in logical units with bLogical.
    int GetDrawInfo(int nItem, BOOL bLogical);
    // Bounding rectangles of symbols around their reference points, in the
    // caller's units; nSize 0 or less means the staff height. They need no DC.
    RECT* GetDrawRect(RECT* pRect, int nKind, int x, int y, int nSize) const;
    RECT* GetDrawRectSpan(RECT* pRect, int nKind, int x1, int y1, int x2, int y2, int nSize) const;
    // Relative to the point, not offset by it.
    RECT* GetCursorDrawRect(RECT* pRect, int nType, int x, int y, int nSize) const;

    // One music-font glyph centred on its baseline point (logical units), in
    // the common frame: what the single-glyph marks are made of.
    void DrawCentredGlyph(int nCode, int x, int y) { DrawCentredGlyphBelow(nCode, x, y, 0, 1); }
    // The same moved down by u·nNum/nDen device pixels (the glyph's baseline
    // below the caller's reference line).
    void DrawCentredGlyphBelow(int nCode, int x, int y, int nNum, int nDen);

    // ---- Staff, bar lines and notes ---------------------------------------
    // Positions and lengths in the caller's logical units. Nothing is drawn
    // without a DC or with a staff height of 0.

    // Five lines from y down to y + H (mode 1: the middle line alone).
    void DrawStaff(int x1, int x2, int y, int nMode);
    // A bar line of type 1-6 at x over staves given by their tops and heights;
    // connection code 5 joins a staff to the next; line kind 1 is a one-line
    // staff. The optional arrays may be null; all given arrays have one count.
    void DrawMeasureBar(int nType, int x, const CWordArray* pTops, const CWordArray* pHeights,
                        const CWordArray* pConnections, const CWordArray* pKinds);
    // The piece of a bar line between two connected staves (connection 5).
    void DrawInterMeasureBar(int nType, int x, int y, int nHeight, int nConnection);
    // 0 system line, 1 brace, 2 bracket of glyphs, 3 square bracket; x is the
    // right edge, y the top.
    void DrawSystemParenthesis(int nType, int x, int y, int nHeight);
    // 0 G, 1 F, 2 C clef on its line y; octave 1 above, 2 below.
    void DrawClef(int nType, int x, int y, int nOctave, int nSmall);
    // 0 sharps, 1 flats, 2/3 naturals cancelling sharps/flats; y is the first
    // sign's step, nLimit its staff step (8 the top line).
    void DrawKeySignature(int nType, int x, int y, int nLimit, int nCount);
    // 0 common, 1 cut, 2 numerator over denominator; y the middle line.
    void DrawTimeSignature(int nType, int x, int y, int nNumerator, int nDenominator);
    // Types 0-7: double whole to 64th.
    void DrawRest(int nType, int x, int y);
    void DrawLongRest(int x1, int y1, int x2, int y2, int nCount);
    // The measure-repeat sign for 1, 2 or 4 bars.
    void DrawAbbreviation(int x, int y, int nBars);
    // 0 sharp, 1 flat, 2 natural, 3 double sharp, 4 double flat.
    void DrawAccidental(int nType, int x, int y, int nSmall);
    void DrawDot(int x, int y, int nCount);
    // A note of one glyph (head, stem and flags), types 0-7.
    void DrawStandardNote(int nType, int x, int y, int nStemDown, int nSyllable);
    // The ledger lines of a note at y outside the staff whose top line is at
    // nStaffTop.
    void DrawLegerLine(int x, int y, int nStaffTop, int nSwap, int nWidthType, int nHeadShift, int nSmall);
    // A one-glyph note with its ledger lines (staff top 0: none) and dots.
    void DrawNoteLegerDot(int nType, int x, int y, int nStaffTop, int nStemDown, int nDots, int nSmall);
    // The full note: head (shape 0 by type; 1-3 glyph heads; 4 a box), stem
    // (stem length -1: the default), stem mark and flags (beam mode 0 only).
    void DrawNote(int nType, int x, int y, int nHeadShape, int nStemMark, int nStemDown, int nStemLength,
                  int nBeamMode, int nHeadSide, int nHeadShift, int nSyllable);
    // A grace or cue note, types 0-4 (quarter to 64th).
    void DrawSmallNote(int nType, int nSlash, int x, int y, int nStemDown, int nStemLength, int nFlagMode,
                       int nHeadPosition, int nHeadShift);

    // ---- Beams, slurs and ties ---------------------------------------------
    // A group that is out of order or whose beam bytes do not fit together is
    // not drawn. Notes of equal x count once (the later entries are dropped
    // from the group).
    void DrawBeam(CBeamData* pBeam);
    void DrawSmallBeam(CBeamData* pBeam);
    // A curve from one point to the other bent by nHeight (percent of the
    // square root of its length; positive bends towards growing y),
    // nThicken: thicker in the middle.
    void DrawSlurTie(int x1, int y1, int x2, int y2, int nHeight, int nThicken);

    // ---- Marks, lines, ornaments and stamps --------------------------------
    void DrawStaccato(int nType, int x, int y);
    void DrawAccent(int x, int y, int nType);
    void DrawFermata(int x, int y, int nType);
    void DrawPizzicato(int x, int y);
    void DrawHarmonics(int x, int y);
    void DrawMartellato(int x, int y);
    // 0 pedal down, 1 release.
    void DrawPedalSenza(int nType, int x, int y);
    // 0 sf, 2 fz, 3 pf.
    void DrawDynamicNote(int nType, int x, int y);
    // Index 0-9: pppp to ffff, centred on x.
    void DrawDynamicMarks(int nIndex, int x, int y);
    // 0 crescendo, 1 decrescendo; 2 and 3 the same continuing from another
    // system (a small gap at the closed end). nGap: no point at the closed end.
    void DrawLineCresc(int nType, int x1, int y1, int x2, int y2, int nGap);
    // An ornament by form and type, with accidentals (1-5) above and below.
    void DrawTurnMordent(int nType, int x, int y, int nForm, int nAbove, int nBelow);
    void DrawTremolo(int x, int y, int nSuppress, int nStrokes);
    void DrawTremoloSpan(int x1, int y1, int x2, int y2, int nStrokes);
    // 0 8va, 1 15ma, 10 a continued line (no label); variant mod 5 chooses the
    // label's form, variants 0-4 the end hook (0, 1 down; 2-4 up).
    void DrawOctaver(int nType, int x1, int y1, int x2, int y2, int nVariant, int nShowLabel);
    // The trill sign (unless nNoSign) and its wavy or dashed line; answers
    // where the line ends, in logical units.
    POINT* DrawTrill(POINT* pPoint, int nNoSign, int x1, int y1, int x2, int y2, int nAccidental, int nDashed);
    // The arpeggio's wavy line from y1 down to y2 (x2 is not used); answers
    // its lower end (below the arrow head with nArrow).
    POINT* DrawArpeggioSpan(POINT* pPoint, int x, int y1, int x2, int y2, int nArrow);
    // The ending bracket over a volta: bracket type 0 both hooks, 1 left, 2
    // right, others the line alone; the numbers as "1.2." when nShowNumbers is 1.
    void DrawRepeatParenthesisNumbers(int x1, int y1, int x2, int y2, const int* pNumbers, int nCount,
                                      int nBracketType, int nShowNumbers);
    // Types 1-6: odd above, even below; 3-6 with a bracket where it fits.
    void DrawTuplet(int x1, int y1, int x2, int y2, int nNumber, int nType);
    // Up-bow, down-bow, the double chevron and the slashes: anti-aliased on
    // the screen, plain when printing.
    void DrawAufstrich(int x, int y);
    void DrawAbstrich(int x, int y);
    void DrawTavosh(int x, int y);
    void DrawSlash1(int x, int y);
    void DrawSlash2(int x, int y);
    // 0 the end mark, 1 the break mark.
    void DrawEndMark(int nType, int x, int y);
    void DrawImageCursor(int nType, int x, int y);
    void DrawVide(int x, int y);
    // 0 v, 1 (v), 2 a comma.
    void DrawBreath(int x, int y, int nType);
    // The icon of a wave file, its lower left corner at the point.
    void DrawWaveObject(int x, int y);
    // Where DrawWaveObject draws: 32 pixels square, in the selected DC's
    // units (32 units without a DC).
    RECT* GetDrawWaveObjectRect(RECT* pRect, int x, int y) const;
    // A stamp of a page by its code; unknown codes draw nothing.
    void DrawStamp(int nCode, int x, int y);

    // ---- Texts, tempo and chord names -------------------------------------
    // Tempo words 0-34 (some are never drawn).
    void DrawTempo(int nIndex, int x, int y);
    // A small note (index 0-9: whole to 16th, odd dotted) and "= value" or
    // "= value ~ second".
    void DrawMetronome(int x, int y, int nNoteIndex, int nValue, int nSecondValue);
    // 0 cresc., 1 decresc., 2 dim., 10 the dashes alone.
    void DrawCharCresc(int nType, int x1, int y1, int x2, int y2, int nShowWord);
    // 0 D.C., 1 Fine, 2 segno, 3 D.S., 4 coda, 5 to coda, with "n." after it
    // for a number above 0.
    void DrawRepeatSignature(int nType, int x, int y, int nNumber);
    // Root ("C", "Bb"...), type ("m7", "7.9": after the full stop raised) and
    // bass; each may be null.
    void DrawChord(int x, int y, LPCSTR lpszRoot, LPCSTR lpszType, LPCSTR lpszBass);
    // The text (CP932) from (x, y) up; pLogFont gives the face.
    void DrawInstrumentMark(int x, int y, LPCSTR lpszText, const LOGFONT* pLogFont);
    RECT* GetDrawInstrumentMarkRect(RECT* pRect, int x, int y, LPCSTR lpszText, const LOGFONT* pLogFont,
                                    int nSize) const;
    // Finger numbers 1-5 centred at the point (other values are left out).
    void DrawFingering(int x, int y, const CByteArray* pFingers);

    // Texts on a DC in its own mapping and font, without the engine's state.
    // 0 for a null text (or DC or rectangle), else 1.
    static int DrawTextCount(CDC* pDC, CFont* pFont, LPCSTR lpszText, int nCount, RECT* pRect, UINT nFormat);
    // The system's DrawText line by line (CR and LF break lines), nLineHeight
    // apart (-1: the font's height); at most nCount bytes (-1: all).
    static int MultiLineDrawText(CDC* pDC, LPCSTR lpszText, int nCount, RECT* pRect, UINT nFormat,
                                 int nLineHeight);
    // A chord name with its markup ("<" and ">" change level, "#" and "b" are
    // accidentals, "$", "@" and "^" symbols), centred in the rectangle.
    static void DrawChordName(CDC* pDC, CFont* pFont, LPCSTR lpszText, RECT* pRect);
    // (-width, -height, width, height) of the chord name; empty for none.
    static RECT* GetDrawChordNameRectSize(RECT* pRect, CDC* pDC, CFont* pFont, LPCSTR lpszText);
    // Style 1: in a white box framed in the text colour.
    static void DrawRehearsalMark(CDC* pDC, CFont* pFont, LPCSTR lpszText, RECT* pRect, int nStyle);

    // ---- For the drawing operations --------------------------------------

    // The frame every drawing operation runs in. Construct it on entry (it
    // selects the fonts in auto-select mode), convert the caller's points and
    // lengths with ToDevice/LengthToDevice, then Enter to draw in device
    // pixels (MM_TEXT, origins 0); the DC and fonts are restored when it goes.
    // Without a DC, or with a staff height of 0 or above 0x7FFF (a part's
    // height comes from the file), IsReady is false and the operation draws
    // nothing.
    class CFrame {
    public:
        explicit CFrame(CDrawNimb& engine);
        ~CFrame();
        CFrame(const CFrame&) = delete;
        CFrame& operator=(const CFrame&) = delete;

        bool IsReady() const { return m_bReady; }
        POINT ToDevice(int x, int y) const;
        int LengthToDevice(int nLength) const;
        // Selects a secondary font (SelectIndexFont) for the operation, before
        // Enter; it is released after Leave. Nothing when one is already held.
        void UseIndexFont(int nIndex);
        // Changes the secondary font in the middle of an operation (0: back
        // to the music font), entered or not; the device state is kept.
        void SwitchIndexFont(int nIndex);
        void Enter();
        // Back to the caller's mapping (for results in logical units).
        void Leave();
        POINT ToLogical(POINT pt) const;

    private:
        CDrawNimb& m_engine;
        bool m_bReady = false;
        bool m_bAutoSelected = false;
        bool m_bIndexFont = false;
        int m_nSavedDC = 0;
    };

    // Nested drawing operations of an operation in auto-select mode draw in
    // its selection: the mode is off while this lives.
    class CAutoSelectPause {
    public:
        explicit CAutoSelectPause(CDrawNimb& engine) : m_engine(engine), m_nSaved(engine.m_nSelectMode)
        {
            engine.m_nSelectMode = 0;
        }
        ~CAutoSelectPause() { m_engine.m_nSelectMode = m_nSaved; }
        CAutoSelectPause(const CAutoSelectPause&) = delete;
        CAutoSelectPause& operator=(const CAutoSelectPause&) = delete;

    private:
        CDrawNimb& m_engine;
        int m_nSaved;
    };

    int SelectFonts();
    void RestoreFonts();
    int SelectIndexFont(int nIndex);
    void ReleaseIndexFont();
    int SetPenWidth(int nWidth);
    void MeasureGlyphWidths();

    // Inside an entered frame, device pixels: a glyph drawn with the current
    // alignment, clipped as a centred glyph.
    void TextCentred(int nCode, int x, int y);
    // A glyph drawn from x (TA_LEFT) or to x (TA_RIGHT) on the baseline y,
    // clipped to its advance when bClip; the alignment is put back.
    void TextAligned(int nCode, int x, int y, UINT nAlign, bool bClip);
    // Decimal digits (codes 48-57) centred at x as one string.
    void TextNumber(int nValue, int x, int y);
    // Glyph codes of the music font drawn now as one string with the current
    // alignment, each advancing by its width; clipped to pClip when given.
    void TextGlyphs(const char* pszCodes, int x, int y, const RECT* pClip);
    // Device units: dashes of half a step, one step about an eighth of the
    // staff height, with the selected pen.
    void DrawDashLine(int x1, int y1, int x2, int y2);
    // The same with a pen of u/48 in the DC's text colour.
    void DrawDashLineInTextColour(int x1, int y1, int x2, int y2);
    // The glyph of an accidental (0-4), normal or small; 0 for other types.
    static int AccidentalCode(int nType, int nSmall);
    // A do-re-mi syllable 1-7 on a head at device (x, y) in scale_font.
    void DrawDoremi(int x, int y, int nSyllable);
    // Width and ABC widths of a code in the music font drawn now: the main
    // font's table, or the small music font that is selected.
    int CurrentGlyphWidth(int nCode);
    ABC CurrentGlyphABC(int nCode);
    // A glyph's width as a step or divisor: at least 1 pixel, so that a font
    // without the glyph (or a tiny size) cannot stop a loop or divide by 0.
    int GlyphStep(int nCode) const;
    int GlyphWidth(int nCode) const { return m_anGlyphWidth[nCode & 0xFF]; }
    const ABC& GlyphABC(int nCode) const { return m_abc[nCode & 0xFF]; }
    int GetTextHeight() const { return m_nTextHeight; }
    int GetHeadWidthB() const { return m_nHeadWidthB; }
    int GetSmallHeadWidth() const { return m_nSmallHeadWidth; }
    int GetAverageWidth() const { return m_nAveWidth; }
    int GetDeviceStaffWidth() const { return m_nDevStaffWidth; }
    int GetDeviceStaffHeight() const { return m_nDevStaffHeight; }
    int GetPenWidth() const { return m_nPenWidth; }
    CDC* GetDC() const { return m_pDC; }
    // The select index of the secondary font held, 0 for none.
    int GetIndexFont() const { return m_nIndexFont; }

private:
    // The music font's metrics on the DC, device pixels; the fonts are
    // selected for the query in auto-select mode. pABC (codes 0-255) may be null.
    bool QueryMusicFont(TEXTMETRIC& tm, ABC* pABC);
    void ReplacePen(int nWidth, COLORREF crColor);
    void ReplaceBrush(COLORREF crColor);

    CPen m_pen;
    CPen* m_pPrevPen = nullptr;
    CBrush m_brush;
    CBrush* m_pPrevBrush = nullptr;
    BOOL m_bCreated = FALSE;
    int m_nSelectMode = 0;
    CDC* m_pDC = nullptr;
    int m_nTextHeight = 0;
    int m_anGlyphWidth[256] = {};
    int m_nHeadWidthB = 0;
    int m_nSmallHeadWidth = 0;
    int m_nAveWidth = 0;
    CFont* m_pPrevFont = nullptr;
    CFont* m_pPrevIndexFont = nullptr;
    int m_nPenWidth = 0;
    int m_nPrevBkMode = 0;
    int m_nPrevTextAlign = 0;
    int m_nStaffHeight = 0;
    int m_nDevStaffWidth = 0;
    int m_nDevStaffHeight = 0;
    BYTE m_byIndexFonts = 0;
    COLORREF m_crColor = 0;
    BOOL m_bDoremiLarge = FALSE;
    ABC m_abc[256] = {};

    // The font objects this engine has selected: they stay alive while it
    // uses them, whatever another engine rebuilds meanwhile.
    disp::FontRef m_spFont;
    disp::FontRef m_spIndexFont;
    int m_nIndexFont = 0;
    bool m_bFontsSelected = false;
    // Rebuild counts of the secondary fonts 1-7 as this engine built them.
    unsigned m_anIndexGeneration[8] = {};
};
