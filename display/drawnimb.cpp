// CDrawNimb: taking over a DC, the fonts at drawing sizes, glyph metrics and
// the common frame of the drawing operations.
#include "display/drawnimb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plat/encoding.h"
#include "plat/msgbox.h"

using namespace disp;

namespace {

// Select index 1-12 to its font.
int IndexFontId(int nIndex) { return nIndex + 1; }

// Device pixels as logical units until RestoreDC with the answer: fonts are
// measured and glyphs drawn at their device sizes.
int EnterDeviceUnits(CDC* pDC)
{
    // SaveDC also records the selected objects, so RestoreDC takes out any font, pen or brush
    // selected in between. With MM_TEXT and both origins at 0, one logical unit is one pixel.
    int saved = pDC->SaveDC();
    pDC->SetMapMode(MM_TEXT);
    pDC->SetViewportOrg(0, 0);
    pDC->SetWindowOrg(0, 0);
    return saved;
}

} // namespace

CDrawNimb::CDrawNimb() = default;

CDrawNimb::~CDrawNimb()
{
    // Give the DC its own objects back before the engine's pen and brush go.
    RestoreFonts();
    if (m_bCreated)
        Delete();
}

int CDrawNimb::Create(int nStaffHeight, const LOGFONT* pFontBlock)
{
    // A second Create without clean-up is reported and then recovered from: the old selection is
    // undone first, then the old state is dropped, and the call goes on as a fresh one.
    if (m_nSelectMode != 0 || m_pDC) {
        AfxMessageBox(AnsiText("ニンブフォントはすでにセレクトされています。>> デバッグしなさい！"), MB_OK);
        // Auto-select mode holds no fonts between operations: nothing to undo.
        if (m_nSelectMode != 1)
            UnSelect();
    }
    if (m_bCreated) {
        AfxMessageBox(AnsiText("ニンブフォントはすでにクリエートされています。>> デバッグしなさい！"), MB_OK);
        Delete();
    }
    if (pFontBlock) {
        // The block must hold kTextFontCount entries. They are copied with width 0, which lets GDI
        // choose the width that suits the height.
        for (int i = 0; i < kTextFontCount; ++i) {
            LOGFONT lf = pFontBlock[i];
            lf.lfWidth = 0;
            StoredTextLogFont(i) = lf;
        }
        m_byIndexFonts = 0; // the text fonts are built again from the new faces
    }
    m_bCreated = TRUE;
    m_nStaffHeight = nStaffHeight;
    return 1;
}

// Clears the state only; it gives nothing back to a DC, so the selection has to be undone first,
// as Create and the destructor do. A staff height of 0 also stops every later CFrame from becoming
// ready.
int CDrawNimb::Delete()
{
    // The font cache key was stored when font was built, so it names the
    // size font really has even when several engines take turns.
    m_bCreated = FALSE;
    m_nStaffHeight = 0;
    return 1;
}

int CDrawNimb::Select(CDC* pDC, void*)
{
    // In auto-select mode each operation selects for itself, and a DC that is still held must
    // first go through UnSelect.
    if (!m_bCreated || m_nSelectMode == 1 || m_pDC || !pDC)
        return 0;
    m_pDC = pDC;
    // SelectFonts needs m_pDC already set, and the measuring after it reads whatever font is then
    // on the DC.
    int ok = SelectFonts();
    MeasureGlyphWidths();
    // Held either way; a substituted face is not reported as success.
    return ok ? NIMB_SELECTED : NIMB_SELECTED_SUBSTITUTE;
}

int CDrawNimb::UnSelect()
{
    if (m_nSelectMode == 1 || !m_pDC)
        return 0;
    // RestoreFonts works through m_pDC, so the pointer is cleared only afterwards.
    RestoreFonts();
    m_pDC = nullptr;
    return 1;
}

int CDrawNimb::SetSelectMode(int nMode, CDC* pDC)
{
    // A DC taken with Select gets its own objects back first.
    RestoreFonts();
    // Set before measuring, because QueryMusicFont selects the fonts for itself only when it sees
    // mode 1. With a null DC the mode still changes, though the answer is 0.
    m_nSelectMode = nMode;
    if (nMode != 1) {
        m_pDC = nullptr;
        return 1;
    }
    m_pDC = pDC;
    if (!pDC)
        return 0;
    MeasureGlyphWidths();
    return 1;
}

void CDrawNimb::SetColor(COLORREF crColor)
{
    if (crColor == m_crColor)
        return;
    m_crColor = crColor;
    if (!m_pDC)
        return;
    // In auto-select mode this is enough: the next SelectFonts makes its pen and brush from the
    // DC's text colour. Otherwise both are already on the DC and are replaced below.
    m_pDC->SetTextColor(crColor);
    if (m_nSelectMode != 1 && m_bFontsSelected) {
        COLORREF cr = m_pDC->GetTextColor();
        ReplacePen(m_nPenWidth, cr);
        ReplaceBrush(cr);
    }
}

short CDrawNimb::GetHeight()
{
    TEXTMETRIC tm{};
    // Without a DC tm stays zeroed and the height is 0. The value is in device pixels.
    QueryMusicFont(tm, nullptr);
    return short(tm.tmHeight);
}

BOOL CDrawNimb::IsPrinting() const { return m_pDC ? m_pDC->IsPrinting() : FALSE; }

// ---- Fonts --------------------------------------------------------------------

int CDrawNimb::SelectFonts()
{
    if (!m_pDC)
        return 0;
    RestoreFonts(); // never two selections on top of each other
    m_pPrevIndexFont = nullptr;

    // The origins are set to 0 so that LPtoDP yields a length, not a position: at 2 pixels per
    // unit a staff height of 50 becomes 100. SaveDC and RestoreDC keep the caller's origins.
    int saved = m_pDC->SaveDC();
    m_pDC->SetViewportOrg(0, 0);
    m_pDC->SetWindowOrg(0, 0);
    POINT size{m_nStaffHeight, m_nStaffHeight};
    m_pDC->LPtoDP(&size);
    m_pDC->RestoreDC(saved);
    m_nDevStaffWidth = size.x > 0 ? size.x : 1;
    // At least 1, since DrawDashLine divides by it and a font height of 0 would ask GDI for its
    // default size.
    m_nDevStaffHeight = size.y > 0 ? size.y : 1;
    const int u = m_nDevStaffHeight;

    BOOL created = TRUE;
    MusicFontKey& key = GetMusicFontKey();
    FontRef font = GetNimbFont(NF_FONT);
    // The font is reused only for the same DC and size. A rebuild also clears m_byIndexFonts,
    // because the index fonts were made for the old size.
    if (!font || key.pDC != m_pDC || key.nWidth != m_nDevStaffWidth || key.nHeight != u) {
        m_byIndexFonts = 0;
        font = RebuildNimbFont(NF_FONT, MusicLogFont(4 * u), &created);
        key = MusicFontKey{m_pDC, m_nDevStaffWidth, u};
    }
    m_spFont = font;
    m_pPrevFont = m_pDC->SelectObject(font.get());
    // GetTextFace names the face GDI really chose, which shows a substitution when the music font
    // is not installed.
    char face[LF_FACESIZE + 1] = {};
    m_pDC->GetTextFace(LF_FACESIZE, face);

    m_nPrevBkMode = m_pDC->SetBkMode(TRANSPARENT);
    m_nPrevTextAlign = int(m_pDC->SetTextAlign(TA_BASELINE | TA_CENTER));

    // Staves of 100 pixels get a 2-pixel pen. Below 48 pixels the width is 0, which GDI draws one
    // pixel wide.
    m_nPenWidth = u / 48;
    m_crColor = m_pDC->GetTextColor();
    m_pen.DeleteObject();
    m_pen.CreatePen(PS_SOLID, m_nPenWidth, m_crColor);
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(m_crColor);
    m_pPrevPen = m_pDC->SelectObject(&m_pen);
    m_pPrevBrush = m_pDC->SelectObject(&m_brush);
    m_bFontsSelected = true;

    // At 5 pixels or less a substituted face is accepted.
    bool faceOk = std::strcmp(face, kMusicFace) == 0 || u <= 5;
    return faceOk && m_pPrevFont && created ? 1 : 0;
}

void CDrawNimb::RestoreFonts()
{
    if (!m_bFontsSelected)
        return;
    // Cleared first, so a second call does nothing. The DC pointer must still be the one the
    // objects were selected into.
    m_bFontsSelected = false;
    // The index font goes first: releasing it puts the main music font back, which is then
    // replaced by the DC's own font. The other way round the music font would stay on the DC.
    ReleaseIndexFont();
    if (m_pDC) {
        if (m_pPrevPen)
            m_pDC->SelectObject(m_pPrevPen);
        if (m_pPrevBrush)
            m_pDC->SelectObject(m_pPrevBrush);
        m_pDC->SetTextAlign(UINT(m_nPrevTextAlign));
        m_pDC->SetBkMode(m_nPrevBkMode);
        if (m_pPrevFont)
            m_pDC->SelectObject(m_pPrevFont);
    }
    // Deleted only now that the DC has its old pen and brush back; GDI does not delete objects
    // that are still selected.
    m_pen.DeleteObject();
    m_brush.DeleteObject();
    m_pPrevPen = nullptr;
    m_pPrevBrush = nullptr;
    m_pPrevFont = nullptr;
    m_nPenWidth = 0;
    m_spFont.reset();
}

// Puts one of the fonts 1-12 over the main one, a single one at a time. The answer is 1 only for a
// font built in this call with the wanted face; a reused font is selected but gives 0, so look at
// m_spIndexFont to learn whether one is held.
int CDrawNimb::SelectIndexFont(int nIndex)
{
    if (m_spIndexFont || !m_pDC || nIndex < 1 || nIndex > 12)
        return 0;
    const int u = m_nDevStaffHeight;
    const int id = IndexFontId(nIndex);
    // Fonts 1-7 use bits 1-7 of one byte, from 0x02 to 0x80. Fonts 8-12 have no bit and are built
    // at every selection.
    const BYTE bit = nIndex <= 7 ? BYTE(1u << nIndex) : 0;

    // Fonts 1-7 stay while this engine's DC and size do, unless another engine
    // has rebuilt them since (at its own size).
    bool build = true;
    if (bit && (m_byIndexFonts & bit) && GetNimbFont(id) && m_anIndexGeneration[nIndex] == GetNimbFontGeneration(id))
        build = false;

    std::string want = kMusicFace;
    if (nIndex > 2) {
        const LOGFONT& stored = StoredTextLogFont(nIndex - 3);
        // strnlen because a name that fills lfFaceName has no terminating zero.
        want.assign(stored.lfFaceName, strnlen(stored.lfFaceName, LF_FACESIZE));
    }
    int result = 0;
    FontRef font = GetNimbFont(id);
    if (build) {
        LOGFONT lf;
        // The main font is 4 * u high; for u = 60 that is 240, against 180 for font 1 and 160 for
        // font 2.
        if (nIndex <= 2)
            lf = MusicLogFont(nIndex == 1 ? 3 * u : 8 * u / 3);
        else {
            // Height of each text font as a fraction of the staff height. For u = 60, font 3 gets
            // 60 * 3 / 4 = 45, and font 12 gets 40, or 20 when m_bDoremiLarge is not set.
            // Multiplying first keeps the precision of the integer division.
            static const int kNum[13] = {0, 0, 0, 3, 3, 3, 3, 2, 1, 2, 1, 3, 2};
            static const int kDen[13] = {1, 1, 1, 4, 5, 2, 5, 3, 1, 3, 3, 5, 3};
            int num = kNum[nIndex], den = kDen[nIndex];
            if (nIndex == 12 && !m_bDoremiLarge)
                num = 1, den = 3;
            // A reference: the height and, for fonts 6 and 11, the italic flag are written back
            // into the stored entry. The other fonts keep the italic flag they were given.
            LOGFONT& stored = StoredTextLogFont(nIndex - 3);
            stored.lfHeight = u * num / den;
            if (nIndex == 6)
                stored.lfItalic = 1;
            else if (nIndex == 11)
                stored.lfItalic = 0;
            lf = stored;
        }
        BOOL created = FALSE;
        font = RebuildNimbFont(id, lf, &created);
        result = created ? 1 : 0;
        if (bit) {
            // The bit and the generation belong together: the bit says this engine built the font,
            // the generation shows whether it has been rebuilt since.
            m_byIndexFonts |= bit;
            m_anIndexGeneration[nIndex] = GetNimbFontGeneration(id);
        }
    }
    m_spIndexFont = font;
    m_nIndexFont = nIndex;
    m_pPrevIndexFont = m_pDC->SelectObject(font.get());
    // Measured only when font 2 is built; the width outlives the selection, and GetDrawInfo relies
    // on that.
    if (nIndex == 2 && build) {
        int saved = EnterDeviceUnits(m_pDC);
        ABC abc{};
        m_pDC->GetCharABCWidths(207, 207, &abc);
        m_nSmallHeadWidth = abc.abcA + int(abc.abcB) + abc.abcC;
        m_pDC->RestoreDC(saved);
    }
    char face[LF_FACESIZE + 1] = {};
    m_pDC->GetTextFace(LF_FACESIZE, face);
    if ((want != face && u > 5) || !m_pPrevIndexFont)
        result = 0;
    return result;
}

void CDrawNimb::ReleaseIndexFont()
{
    if (!m_spIndexFont)
        return;
    // The main font goes back on the DC before the reference to the index font is dropped.
    if (m_pDC && m_pPrevIndexFont)
        m_pDC->SelectObject(m_pPrevIndexFont);
    m_pPrevIndexFont = nullptr;
    m_spIndexFont.reset();
    m_nIndexFont = 0;
}

int CDrawNimb::SetPenWidth(int nWidth)
{
    if (nWidth == m_nPenWidth || !m_bFontsSelected)
        return 0;
    ReplacePen(nWidth, m_crColor);
    return 1;
}

// The new pen is selected before the old one is deleted, because a selected pen cannot be deleted.
// Detach and Attach then move the handle to m_pen, so the local object does not destroy it on
// return. m_pPrevPen is left alone, so RestoreFonts still gives back the DC's own pen.
void CDrawNimb::ReplacePen(int nWidth, COLORREF crColor)
{
    CPen pen;
    pen.CreatePen(PS_SOLID, nWidth, crColor);
    m_pDC->SelectObject(&pen);
    m_pen.DeleteObject();
    m_pen.Attach(pen.Detach());
    m_nPenWidth = nWidth;
}

// Same order and handle transfer as in ReplacePen.
void CDrawNimb::ReplaceBrush(COLORREF crColor)
{
    CBrush brush;
    brush.CreateSolidBrush(crColor);
    m_pDC->SelectObject(&brush);
    m_brush.DeleteObject();
    m_brush.Attach(brush.Detach());
}

// pABC, when given, must have room for 256 entries. Without a DC, tm is left untouched.
bool CDrawNimb::QueryMusicFont(TEXTMETRIC& tm, ABC* pABC)
{
    if (!m_pDC)
        return false;
    // Inside a drawing operation the fonts are already there.
    bool autoSelect = m_nSelectMode == 1 && !m_bFontsSelected;
    if (autoSelect)
        SelectFonts();
    int saved = EnterDeviceUnits(m_pDC);
    bool ok = m_pDC->GetTextMetrics(&tm) && (!pABC || m_pDC->GetCharABCWidths(0, 255, pABC));
    // RestoreDC comes before RestoreFonts: it brings back the objects selected at the save, which
    // would put the music font on the DC again.
    m_pDC->RestoreDC(saved);
    if (autoSelect)
        RestoreFonts();
    return ok;
}

void CDrawNimb::MeasureGlyphWidths()
{
    TEXTMETRIC tm{};
    if (!QueryMusicFont(tm, m_abc))
        std::fill(std::begin(m_abc), std::end(m_abc), ABC{});
    m_nTextHeight = tm.tmHeight;
    m_nAveWidth = tm.tmAveCharWidth;
    // The advance is the sum of the three parts, of which abcA and abcC may be negative: -2, 20
    // and 1 give 19. abcB is unsigned, hence the cast to int.
    for (int n = 0; n < 256; ++n)
        m_anGlyphWidth[n] = m_abc[n].abcA + int(m_abc[n].abcB) + m_abc[n].abcC;
    m_nHeadWidthB = int(m_abc[207].abcB);
}

// Never below 1, even when measuring failed and the widths are 0, so a position stepped by it
// always moves on.
int CDrawNimb::GlyphStep(int nCode) const { return std::max(1, GlyphWidth(nCode)); }

// ---- Metrics ------------------------------------------------------------------

int CDrawNimb::GetDrawInfo(int nItem, BOOL bLogical)
{
    if (!m_pDC)
        return 0;
    const int T = m_nTextHeight;
    auto W = [this](int code) { return m_anGlyphWidth[code]; };
    // Rounds where the plain divisions below cut off: for T = 200, 200 / 72 = 2.78 gives 3, not 2.
    auto rounded = [T](int d) { return int(std::lround(double(T) / d)); };
    auto smallHead = [this] {
        // Inside a drawing operation the fonts (and maybe small_font2 itself)
        // are selected already: only what is selected here is let go.
        bool autoSelect = m_nSelectMode == 1 && !m_bFontsSelected;
        if (autoSelect)
            SelectFonts();
        if (!m_spIndexFont) {
            // Selecting font 2 measures the glyph if the font has to be built; otherwise the width
            // from the last build still holds.
            SelectIndexFont(2);
            ReleaseIndexFont();
        }
        if (autoSelect)
            RestoreFonts();
        return m_nSmallHeadWidth;
    };
    int v;
    switch (nItem) {
    case 0: v = T * 7 / 32; break;
    case 1: v = T / 4; break;
    case 2: v = T * 5 / 16; break;
    case 3: v = T * 7 / 48; break;
    case 4: v = T / 6; break;
    case 5: v = T * 10 / 48; break;
    case 6:
    case 8:
    case 19: v = W(207); break;
    case 7: v = 2 * W(207); break;
    case 9:
    case 10: v = W(167); break;
    case 11: v = m_nDevStaffWidth / 4; break;
    case 12: v = rounded(24); break;
    case 13: v = rounded(60); break;
    case 14: v = rounded(32); break;
    case 15: v = rounded(72); break;
    case 16: v = W(207) / 2; break;
    // Each half is cut off separately: widths 15 and 11 give 7 + 5 = 12, not 13.
    case 17: v = smallHead() / 2; break;
    // Twice the truncated half, so it agrees with the halves used in the items around it: 15 gives
    // 14.
    case 18: v = m_nDevStaffHeight * 3 / 10; break;
    case 20: v = W(119) / 2 + W(87) / 2; break;
    case 21: v = (W(87) / 2) * 2; break;
    case 22: v = smallHead() / 2 + W(87) / 2; break;
    default: return 0;
    }
    if (bLogical) {
        // A length: the scroll position of the view does not enter it.
        CSize size(v, v);
        m_pDC->DPtoLP(&size);
        v = size.cx;
    }
    return v;
}

// ---- The common frame ---------------------------------------------------------

CDrawNimb::CFrame::CFrame(CDrawNimb& engine) : m_engine(engine)
{
    // Staff heights come from score files: 0 would divide by zero, and no
    // page coordinate exceeds 0x7FFF.
    if (!engine.m_pDC || engine.m_nStaffHeight <= 0 || engine.m_nStaffHeight > 0x7FFF)
        return;
    // In the other modes Select has already put the fonts on the DC. In auto-select mode frames
    // must not nest: SelectFonts in the inner one first undoes the outer selection, and its end
    // leaves the outer frame without fonts.
    if (engine.m_nSelectMode == 1) {
        engine.SelectFonts();
        m_bAutoSelected = true;
    }
    m_bReady = true;
}

CDrawNimb::CFrame::~CFrame()
{
    // Undone in reverse order. Leaving last would let RestoreDC select the fonts, pen and brush
    // again after they were given up.
    Leave();
    if (m_bIndexFont)
        m_engine.ReleaseIndexFont();
    if (m_bAutoSelected)
        m_engine.RestoreFonts();
}

void CDrawNimb::CFrame::UseIndexFont(int nIndex)
{
    // Selected in the caller's state, so that leaving the device state does
    // not take it out under the engine.
    if (!m_bReady || m_nSavedDC || m_engine.m_spIndexFont)
        return;
    m_engine.SelectIndexFont(nIndex);
    // Taken from the pointer, since SelectIndexFont also answers 0 for a reused font. An index
    // font that was there before belongs to someone else, and this frame does not release it.
    m_bIndexFont = bool(m_engine.m_spIndexFont);
}

// Steps out of the device state for the change and back in afterwards, because a font selected
// inside it would be lost at Leave. 0 returns to the main font.
void CDrawNimb::CFrame::SwitchIndexFont(int nIndex)
{
    if (!m_bReady)
        return;
    const bool entered = m_nSavedDC != 0;
    Leave();
    if (m_bIndexFont) {
        m_engine.ReleaseIndexFont();
        m_bIndexFont = false;
    }
    if (nIndex)
        UseIndexFont(nIndex);
    if (entered)
        Enter();
}

// Call it before Enter: in device units the DC maps a point to itself, and a page coordinate would
// come back unconverted.
POINT CDrawNimb::CFrame::ToDevice(int x, int y) const
{
    POINT p{x, y};
    if (m_bReady)
        m_engine.m_pDC->LPtoDP(&p);
    return p;
}

int CDrawNimb::CFrame::LengthToDevice(int nLength) const
{
    CSize size(nLength, nLength);
    if (m_bReady)
        m_engine.m_pDC->LPtoDP(&size);
    // The vertical scale is the one used, which matters where the two axes differ.
    return size.cy;
}

void CDrawNimb::CFrame::Enter()
{
    if (!m_bReady || m_nSavedDC)
        return;
    // A non-zero value doubles as the sign that the device state is active, which makes Enter and
    // Leave harmless to repeat.
    m_nSavedDC = EnterDeviceUnits(m_engine.m_pDC);
}

void CDrawNimb::CFrame::Leave()
{
    if (!m_nSavedDC)
        return;
    m_engine.m_pDC->RestoreDC(m_nSavedDC);
    m_nSavedDC = 0;
}

// Reverses ToDevice, so it too needs the caller's mapping and belongs outside Enter and Leave.
POINT CDrawNimb::CFrame::ToLogical(POINT pt) const
{
    if (m_bReady)
        m_engine.m_pDC->DPtoLP(&pt);
    return pt;
}

void CDrawNimb::TextCentred(int nCode, int x, int y)
{
    const int w = CurrentGlyphWidth(nCode), u = m_nDevStaffHeight;
    // The extra pixel on each side makes up for the halved width: w = 21 gives 10 + 1 each way, 22
    // pixels in all. x is the centre and y the baseline, as SelectFonts set the alignment.
    RECT clip{x - w / 2 - 1, y - 2 * u, x + w / 2 + 1, y + 2 * u};
    char ch = char(nCode);
    INT dx = w;
    m_pDC->ExtTextOut(x, y, ETO_CLIPPED, &clip, &ch, 1, &dx);
}

void CDrawNimb::TextAligned(int nCode, int x, int y, UINT nAlign, bool bClip)
{
    const int w = CurrentGlyphWidth(nCode), u = m_nDevStaffHeight;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so testing that bit alone would take centred
    // text for right-aligned.
    const bool right = (nAlign & TA_RIGHT) && !((nAlign & TA_CENTER) == TA_CENTER);
    RECT clip = right ? RECT{x - w, y - 2 * u, x, y + 2 * u} : RECT{x, y - 2 * u, x + w, y + 2 * u};
    char ch = char(nCode);
    INT dx = w;
    UINT old = m_pDC->SetTextAlign(nAlign);
    m_pDC->ExtTextOut(x, y, bClip ? ETO_CLIPPED : 0, bClip ? &clip : nullptr, &ch, 1, &dx);
    m_pDC->SetTextAlign(old);
}

void CDrawNimb::TextNumber(int nValue, int x, int y)
{
    if (nValue < 0) // no minus sign among the digits
        return;
    // Room enough for the 10 digits of the largest int and the terminating zero.
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%d", nValue);
    INT dx[16];
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += dx[i] = CurrentGlyphWidth(digits[i]);
    const int u = m_nDevStaffHeight;
    // The clip is centred on the whole number: three digits of 11 pixels make 33, so it runs from
    // x - 17 to x + 17.
    RECT clip{x - total / 2 - 1, y - 2 * u, x + total / 2 + 1, y + 2 * u};
    m_pDC->ExtTextOut(x, y, ETO_CLIPPED, &clip, digits, UINT(n), dx);
}

void CDrawNimb::TextGlyphs(const char* pszCodes, int x, int y, const RECT* pClip)
{
    INT dx[32];
    // At most 32 codes are drawn; the rest of a longer string is dropped.
    const int n = int(strnlen(pszCodes, sizeof dx / sizeof dx[0]));
    for (int i = 0; i < n; ++i)
        dx[i] = CurrentGlyphWidth(BYTE(pszCodes[i]));
    m_pDC->ExtTextOut(x, y, pClip ? ETO_CLIPPED : 0, pClip, pszCodes, UINT(n), dx);
}

void CDrawNimb::DrawDashLine(int x1, int y1, int x2, int y2)
{
    const long long dx = x2 - x1, dy = y2 - y1;
    const double length = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    // One dash for each eighth of the staff height. For u = 40 and a length of 100 the pitch is 5,
    // so n = 20 and each dash covers 100 / 2 / 20 = 2 pixels. At least one keeps a line of length
    // 0 from dividing by zero.
    const long long n = std::max(1LL, (long long)(std::floor(length) / (m_nDevStaffHeight * 0.125)));
    for (long long i = 0; i < n; ++i) {
        // Each start is worked out from the whole line, so rounding errors do not add up along it.
        const int sx = int(x1 + i * dx / n), sy = int(y1 + i * dy / n);
        m_pDC->MoveTo(sx, sy);
        m_pDC->LineTo(sx + int((dx / 2) / n), sy + int((dy / 2) / n));
    }
}

void CDrawNimb::DrawDashLineInTextColour(int x1, int y1, int x2, int y2)
{
    CPen pen(PS_SOLID, m_nDevStaffHeight / 48, m_pDC->GetTextColor());
    CPen* old = m_pDC->SelectObject(&pen);
    DrawDashLine(x1, y1, x2, y2);
    // The old pen goes back before the local one is destroyed at the end of the function.
    m_pDC->SelectObject(old);
}

ABC CDrawNimb::CurrentGlyphABC(int nCode)
{
    // The small music fonts are measured on the DC: the table holds the main
    // font, and a small glyph centred by its width would sit off its point.
    if ((m_nIndexFont == 1 || m_nIndexFont == 2) && m_pDC) {
        ABC abc{};
        // SaveDC levels nest, so this also works while a frame is in device units.
        int saved = EnterDeviceUnits(m_pDC);
        m_pDC->GetCharABCWidths(UINT(nCode & 0xFF), UINT(nCode & 0xFF), &abc);
        m_pDC->RestoreDC(saved);
        return abc;
    }
    // The mask turns a code that came from a signed char back into a table index: -49 becomes 207.
    return m_abc[nCode & 0xFF];
}

int CDrawNimb::CurrentGlyphWidth(int nCode)
{
    if (m_nIndexFont == 1 || m_nIndexFont == 2) {
        ABC abc = CurrentGlyphABC(nCode);
        return abc.abcA + int(abc.abcB) + abc.abcC;
    }
    return GlyphWidth(nCode);
}

void CDrawNimb::DrawCentredGlyphBelow(int nCode, int x, int y, int nNum, int nDen)
{
    CFrame frame(*this);
    if (!frame.IsReady() || nDen == 0)
        return;
    // The usual order of a drawing operation: convert while the caller's mapping is in force, then
    // enter device units, then draw. The frame's destructor undoes it all.
    POINT p = frame.ToDevice(x, y);
    frame.Enter();
    // The offset is a fraction of the staff height in pixels, downwards when positive: 3/4 of a
    // 40-pixel staff is 30.
    TextCentred(nCode, p.x, p.y + m_nDevStaffHeight * nNum / nDen);
}
