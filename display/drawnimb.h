// CDrawNimb: the music-font drawing engine. It takes over a device context at
// a staff height, selects the music font "Nimb" and its text fonts at drawing
// sizes, measures the glyphs, answers drawing metrics and symbol rectangles,
// and runs every drawing operation in one common frame (CDrawNimb::CFrame).
//
// Callers work in the logical units of their DC (dots of the page space); the
// engine draws in device pixels. UI thread only: the fonts it selects are the
// process-wide ones of display/nimbfonts.h, shared by all engines.
#pragma once

#include "display/nimbfonts.h"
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
    void DrawCentredGlyph(int nCode, int x, int y);

    // ---- For the drawing operations --------------------------------------

    // The frame every drawing operation runs in. Construct it on entry (it
    // selects the fonts in auto-select mode), convert the caller's points and
    // lengths with ToDevice/LengthToDevice, then Enter to draw in device
    // pixels (MM_TEXT, origins 0); the DC and fonts are restored when it goes.
    // Without a DC, or with a staff height of 0 (a part's height comes from
    // the file), IsReady is false and the operation draws nothing.
    class CFrame {
    public:
        explicit CFrame(CDrawNimb& engine);
        ~CFrame();
        CFrame(const CFrame&) = delete;
        CFrame& operator=(const CFrame&) = delete;

        bool IsReady() const { return m_bReady; }
        POINT ToDevice(int x, int y) const;
        int LengthToDevice(int nLength) const;
        void Enter();
        // Back to the caller's mapping (for results in logical units).
        void Leave();
        POINT ToLogical(POINT pt) const;

    private:
        CDrawNimb& m_engine;
        bool m_bReady = false;
        bool m_bAutoSelected = false;
        int m_nSavedDC = 0;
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
    bool m_bFontsSelected = false;
    // Rebuild counts of the secondary fonts 1-7 as this engine built them.
    unsigned m_anIndexGeneration[8] = {};
};
