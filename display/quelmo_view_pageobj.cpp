// CQuelmoView: the page objects of a page (texts, lines and shapes,
// pictures, stamps) in their two layers, and the pictures' shared palette.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "display/dib.h"
#include "display/quelmo_view.h"
#include "display/settings.h"
#include "plat/gdiplus.h"
#include "plat/profile.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_pageobj.h"
#include "score/quelmo_tune.h"

namespace {

// Page-object types of the anchors.
enum { kTypeText = 0, kTypeLine = 1, kTypeBitmap = 2, kTypeStamp = 3 };

// Link type 1 is a web link: blue, texts underlined, pictures framed.
constexpr int kLinkWeb = 1;
// A COLORREF holds its bytes as 0x00BBGGRR, so 0xFF0000 is full blue here, not red.
constexpr COLORREF kLinkColor = 0xFF0000;
// DT_NOPREFIX keeps an ampersand in a text as a plain character instead of turning it into an
// underline.
constexpr UINT kTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
constexpr int kArrowHalfAngle = 20;
// The greatest head length in view units; CalcArrowHead cuts it down to the line's own length when
// that is shorter.
constexpr int kArrowLength = 15;
// How far a picture's link frame and hidden mark reach beyond it.
constexpr int kPictureMargin = 4;
constexpr double kPi = 3.14159265358979323846;

// Line kinds.
enum {
    kLinePlain = 0,
    // The three arrow kinds must stay next to each other: DrawLineObject finds them with a range
    // test from kLineArrowStart to kLineArrowBoth.
    kLineArrowStart = 1,
    kLineArrowEnd = 2,
    kLineArrowBoth = 3,
    kLineRect = 4,
    kLineEllipse = 5,
    kLineFilledRect = 6,
    kLineFilledEllipse = 7,
};

// Reads the profile on each call and gives "256Color" when the key is absent. Callers compare the
// result exactly, case included, so a value they don't know matches none of their modes.
std::string BitmapPaletteMode()
{
    char value[32] = {};
    GetPrivateProfileString("Quelmo", "BitmapPaletteMode", "256Color", value, sizeof value, disp::kControlProfile);
    return value;
}

// Turns the byte order round, since COLORREF keeps red lowest and ARGB keeps blue lowest, and sets
// full alpha. kLinkColor 0xFF0000 becomes 0xFF0000FF, still blue.
ARGB Opaque(COLORREF cr)
{
    return 0xFF000000u | (DWORD(GetRValue(cr)) << 16) | (DWORD(GetGValue(cr)) << 8) | GetBValue(cr);
}

// The picture's DIB when it holds what its header says, else NULL: a file
// may carry any header over any number of bytes.
LPCVOID CheckedDib(CQuelmoDoc* pDoc, int nPage, int nIndex)
{
    LPCVOID p = pDoc->GetBitmapData(nPage, nIndex);
    const int nSize = pDoc->GetBitmapDataSize(nPage, nIndex);
    // The sign is tested before the cast, because a negative size would become a huge size_t and
    // make the length check meaningless.
    return p && nSize > 0 && disp::CheckDIB(p, size_t(nSize)) ? p : nullptr;
}

// One page loop's DC state: clipped to the page and transparent text,
// given back as it was (a caller's clip region included).
class CPageLoopState {
public:
    // SaveDC runs before any change to the DC, so the one RestoreDC in the destructor takes back
    // the clip region, the background mode and whatever else the loop changed.
    CPageLoopState(CQuelmoView& view, CDC* pDC, int nPage, BOOL bClip) : m_pDC(pDC), m_nSaved(pDC->SaveDC())
    {
        if (bClip) {
            // An empty rectangle is mapped just to learn where the page's corner lies in the view;
            // the paper size in dots then gives the other corner.
            RECT rc{0, 0, 0, 0};
            view.PageRectToView(nPage, &rc);
            SIZE paper{};
            view.GetDocument()->GetPaperSizeInDots(&paper);
            rc.right = rc.left + paper.cx;
            rc.bottom = rc.top + paper.cy;
            // Clip regions are in device units while the drawing is in logical ones, hence the
            // conversion. A mapping mode may turn an axis round, so the result is normalized
            // before the region is made.
            pDC->LPtoDP(&rc);
            CRect device(rc);
            device.NormalizeRect();
            CRgn rgn;
            rgn.CreateRectRgnIndirect(&device);
            // GDI copies the region on selection, so rgn may go at the end of this block while the
            // clipping stays in force.
            pDC->SelectClipRgn(&rgn);
        }
        pDC->SetBkMode(TRANSPARENT);
    }
    ~CPageLoopState() { m_pDC->RestoreDC(m_nSaved); }
    // A copy would call RestoreDC a second time with the same saved state.
    CPageLoopState(const CPageLoopState&) = delete;
    CPageLoopState& operator=(const CPageLoopState&) = delete;

private:
    CDC* m_pDC;
    int m_nSaved;
};

// A triangle of three points.
struct Triangle {
    // DrawLineObject puts the tip in pts[0] and the two corners from CalcArrowHead in pts[1] and
    // pts[2].
    POINT pts[3];
};

} // namespace

// ---- Pass rule ---------------------------------------------------------------------

int CQuelmoView::GetAnchoredObjectPass(int nPage, int nType, int nId, BOOL bCheckHidden)
{
    // Decides how an object is shown in the current pass by looking at the part its anchor belongs
    // to. Without the check, or when no anchor is found, the object counts as normal and
    // IsDrawnInPass isn't asked.
    if (!bCheckHidden)
        return kObjectNormal;
    CQuelmoDoc* pDoc = GetDocument();
    int path[4] = {};
    if (!pDoc->FindAnchorMeasure(nPage, nType, nId, path))
        return kObjectNormal;
    const BOOL bHidden = pDoc->IsPartHidden(path[0], path[1], path[2]);
    // The pass is asked with the part's hidden state, so a hidden part's object is either left out
    // or reported as kObjectHidden, which callers paint in m_crHiddenItem.
    if (!IsDrawnInPass(bHidden))
        return kObjectSkipped;
    return bHidden ? kObjectHidden : kObjectNormal;
}

// ---- Geometry ----------------------------------------------------------------------

BOOL CQuelmoView::CalcArrowHead(int xTail, int yTail, int xTip, int yTip, int nHalfAngle, int nLength,
                                POINT* pCorner1, POINT* pCorner2, POINT* pBase)
{
    // Worked out in 64 bits because the squares below leave the 32-bit range once a difference
    // passes 46340.
    const long long dx = (long long)xTail - xTip, dy = (long long)yTail - yTip;
    // Two equal points give no direction. The outputs are left untouched, so a caller must test
    // the result before using them.
    if (dx == 0 && dy == 0)
        return FALSE;
    const long long d = std::max(1LL, (long long)std::sqrt(double(dx * dx + dy * dy)));
    // The head is never longer than the line, and a negative length counts as zero.
    const long long l = std::min<long long>(std::max(nLength, 0), d);
    // The vector from the tip towards the tail, cut to length l. With tail (100,0), tip (0,0),
    // length 15 and half angle 20 it is (15,0), the corners come to (14,-5) and (14,5), and the
    // base to (7,0).
    const long long vx = dx * l / d, vy = dy * l / d;
    // The base lies half the head's length behind the tip. At the half angle used here the corners
    // lie further back, so a line ending at the base stops inside the filled head and its
    // thickness doesn't show beside the tip.
    if (pBase)
        *pBase = POINT{LONG(xTip + dx * l / 2 / d), LONG(yTip + dy * l / 2 / d)};
    auto rotate = [&](double a) {
        const double r = a * kPi / 180.0;
        return POINT{LONG(xTip + (long long)(double(vx) * std::cos(r) - double(vy) * std::sin(r))),
                     LONG(yTip + (long long)(double(vx) * std::sin(r) + double(vy) * std::cos(r)))};
    };
    if (pCorner1)
        *pCorner1 = rotate(-nHalfAngle);
    if (pCorner2)
        *pCorner2 = rotate(nHalfAngle);
    return TRUE;
}

// Cuts the line into n steps of about five units and draws every second one, starting with the
// first. The width argument is unused, as the pen selected in the DC sets the thickness.
void CQuelmoView::DrawDashedLine(CDC* pDC, int x1, int y1, int x2, int y2, int)
{
    const long long dx = (long long)x2 - x1, dy = (long long)y2 - y1;
    const long long n = (long long)(std::sqrt(double(dx * dx + dy * dy)) / 5);
    // A line shorter than five units draws nothing; this also keeps n from being a zero divisor
    // below.
    if (n == 0)
        return;
    // Rounding up lets an odd n finish with a dash on the end point: length 25 gives n = 5 and
    // dashes 0-5, 10-15 and 20-25. Length 50 gives n = 10 and five dashes, the last from 40 to 45.
    for (long long i = 0; i < (n + 1) / 2; ++i) {
        pDC->MoveTo(int(x1 + 2 * i * dx / n), int(y1 + 2 * i * dy / n));
        pDC->LineTo(int(x1 + (2 * i + 1) * dx / n), int(y1 + (2 * i + 1) * dy / n));
    }
}

// ---- Page loops --------------------------------------------------------------------

void CQuelmoView::DrawPageObjects(CDC* pDC, int nPage, int nLayer)
{
    // The order is the stacking order within a layer: lines lie lowest, then pictures, then
    // stamps, with texts on top.
    DrawPageLines(pDC, nPage, nLayer);
    DrawPageBitmaps(pDC, nPage, nLayer);
    DrawPageStamps(pDC, nPage, nLayer);
    DrawPageTexts(pDC, nPage, nLayer);
}

void CQuelmoView::DrawPageTexts(CDC* pDC, int nPage, int nLayer)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int n = pDoc->GetTextCount(nPage);
    if (n <= 0)
        return;
    // Without the engine the DC is the drawing interface's business.
    std::unique_ptr<CPageLoopState> state;
    // Held by pointer so that the state, when there is one, lasts until the loop is over. In
    // preview the state is still saved but no page clip is set.
    if (HasEngine())
        state = std::make_unique<CPageLoopState>(*this, pDC, nPage, !m_bPreview);
    for (int i = 0; i < n; ++i) {
        if (pDoc->GetTextLayer(nPage, i) != nLayer)
            continue;
        RECT rc{};
        pDoc->GetTextRect(&rc, nPage, i);
        PageRectToView(nPage, &rc);
        // The final TRUE makes the object follow the pass rule; a call with FALSE draws it as
        // normal whatever its part's state.
        DrawTextObject(pDC, nPage, i, rc.left, rc.top, rc.right, rc.bottom, TRUE);
    }
}

void CQuelmoView::DrawPageStamps(CDC* pDC, int nPage, int nLayer)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int n = pDoc->GetStampCount(nPage);
    if (n <= 0)
        return;
    CPageLoopState state(*this, pDC, nPage, !m_bPreview);
    for (int i = 0; i < n; ++i) {
        if (pDoc->GetStampLayer(nPage, i) != nLayer)
            continue;
        POINT pt{};
        pDoc->GetStampPosition(&pt, nPage, i);
        // Stored positions are relative to the page; the object methods expect view coordinates,
        // so each loop converts before it draws.
        PagePointsToView(nPage, &pt, 1);
        DrawStampObject(pDC, nPage, i, pt.x, pt.y, TRUE);
    }
}

void CQuelmoView::DrawPageLines(CDC* pDC, int nPage, int nLayer)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int n = pDoc->GetLineCount(nPage);
    if (n <= 0)
        return;
    CPageLoopState state(*this, pDC, nPage, !m_bPreview);
    for (int i = 0; i < n; ++i) {
        if (pDoc->GetLineLayer(nPage, i) != nLayer)
            continue;
        POINT pts[2] = {};
        pDoc->GetLineStart(&pts[0], nPage, i);
        pDoc->GetLineEnd(&pts[1], nPage, i);
        PagePointsToView(nPage, pts, 2);
        DrawLineObject(pDC, nPage, i, pts[0].x, pts[0].y, pts[1].x, pts[1].y, TRUE);
    }
}

void CQuelmoView::DrawPageBitmaps(CDC* pDC, int nPage, int nLayer)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int n = pDoc->GetBitmapCount(nPage);
    if (n <= 0)
        return;
    CPageLoopState state(*this, pDC, nPage, !m_bPreview);
    // In preview one palette serves all pictures of the loop. It is selected after the DC state is
    // saved and must be given back by the matching FALSE call before that state is restored.
    if (m_bPreview)
        BuildBitmapPalette(pDC, pDoc, TRUE);
    // The last first, so that an earlier picture lies on top.
    for (int i = n - 1; i >= 0; --i) {
        if (pDoc->GetBitmapLayer(nPage, i) != nLayer)
            continue;
        RECT rc{};
        pDoc->GetBitmapRect(&rc, nPage, i);
        PageRectToView(nPage, &rc);
        DrawBitmapObject(pDC, nPage, i, rc.left, rc.top, rc.right, rc.bottom, TRUE);
    }
    if (m_bPreview)
        BuildBitmapPalette(pDC, pDoc, FALSE);
}

// ---- Objects -----------------------------------------------------------------------

void CQuelmoView::DrawTextObject(CDC* pDC, int nPage, int nIndex, int nLeft, int nTop, int nRight, int nBottom,
                                 BOOL bCheckHidden)
{
    CQuelmoDoc* pDoc = GetDocument();
    const LOGFONT* pStored = pDoc->GetTextFont(nPage, nIndex);
    LPCSTR pText = pDoc->GetTextString(nPage, nIndex);
    if (!pStored || !m_pDrawSwitcher)
        return;
    const int nPass = GetAnchoredObjectPass(nPage, kTypeText, pDoc->GetTextId(nPage, nIndex), bCheckHidden);
    if (nPass == kObjectSkipped)
        return;
    // A copy, because scaling, underlining and the terminator below must not reach the document's
    // stored font.
    LOGFONT lf = *pStored;
    lf.lfFaceName[LF_FACESIZE - 1] = '\0'; // a face from a file need not end
    pDoc->ScalePointsToDots(lf.lfHeight, lf.lfWidth);
    const BOOL bEngine = HasEngine();
    COLORREF cr = pDoc->GetTextColor(nPage, nIndex);
    if (bEngine && pDoc->GetTextLinkType(nPage, nIndex) == kLinkWeb) {
        cr = kLinkColor;
        lf.lfUnderline = 1;
    }
    // Comes after the link colour so that a hidden part's text wins over it; a web link keeps its
    // underline even then.
    if (nPass == kObjectHidden)
        cr = m_crHiddenItem;
    // The text colour lives in the DC with an engine and in the draw switcher without one. It must
    // be put back by the same route at the end.
    COLORREF crOld = 0;
    if (bEngine)
        crOld = pDC->SetTextColor(cr);
    else
        crOld = m_pDrawSwitcher->SetColor(cr);
    CFont font;
    font.CreateFontIndirect(&lf);
    RECT rc{nLeft, nTop, nRight, nBottom};
    // The text block need not hold a terminator within its size.
    const int nSize = pDoc->GetTextStringSize(nPage, nIndex);
    const int nLength = pText && nSize > 0 ? int(strnlen(pText, size_t(nSize))) : 0;
    if (nLength > 0)
        m_pDrawSwitcher->DrawTextCount(pDC, &font, pText, nLength, &rc, kTextFormat);
    font.DeleteObject();
    if (bEngine)
        pDC->SetTextColor(crOld);
    else
        m_pDrawSwitcher->SetColor(crOld);
}

void CQuelmoView::DrawStampObject(CDC* pDC, int nPage, int nIndex, int x, int y, BOOL bCheckHidden)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc->GetStamp(nPage, nIndex) || !m_pDrawSwitcher)
        return;
    const int nPass = GetAnchoredObjectPass(nPage, kTypeStamp, pDoc->GetStampId(nPage, nIndex), bCheckHidden);
    if (nPass == kObjectSkipped)
        return;
    // A stamp with no usable height of its own takes the document's default staff height.
    int nHeight = pDoc->GetStampStaffHeight(nPage, nIndex);
    if (nHeight <= 0)
        nHeight = pDoc->GetDefaultStaffHeight();
    // The switcher is shared, so what it held is released before it is set up at this stamp's
    // height. It is left unselected and deleted at the end, and the next user has to create it
    // again.
    m_pDrawSwitcher->UnSelect();
    m_pDrawSwitcher->Delete();
    m_pDrawSwitcher->Create(nHeight, nullptr, m_nPageWidth, m_nPageHeight);
    m_pDrawSwitcher->Select(pDC, nullptr);
    const COLORREF crOld =
        m_pDrawSwitcher->SetColor(nPass == kObjectHidden ? m_crHiddenItem : pDoc->GetStampColor(nPage, nIndex));
    m_pDrawSwitcher->DrawStamp(pDoc->GetStampCode(nPage, nIndex), x, y);
    m_pDrawSwitcher->SetColor(crOld);
    m_pDrawSwitcher->UnSelect();
    m_pDrawSwitcher->Delete();
}

void CQuelmoView::DrawLineObject(CDC* pDC, int nPage, int nIndex, int x1, int y1, int x2, int y2, BOOL bCheckHidden)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc->GetLine(nPage, nIndex))
        return;
    const int nPass = GetAnchoredObjectPass(nPage, kTypeLine, pDoc->GetLineId(nPage, nIndex), bCheckHidden);
    if (nPass == kObjectSkipped)
        return;
    const int nKind = pDoc->GetLineKind(nPage, nIndex);
    const int nStyle = pDoc->GetLineStyle(nPage, nIndex);
    // A negative width is raised to zero, which a GDI pen draws one pixel wide.
    const int nWidth = std::max<int>(pDoc->GetLineWidth(nPage, nIndex), 0);
    COLORREF crPen = pDoc->GetLineColor(nPage, nIndex);
    COLORREF crFill = pDoc->GetLineFillColor(nPage, nIndex);
    if (nPass == kObjectHidden)
        crPen = crFill = m_crHiddenItem;
    const bool bArrows = nKind >= kLineArrowStart && nKind <= kLineArrowBoth;
    // Heads take the line's own colour, and the stored fill colour is ignored for arrows. Coming
    // after the hidden override, this greys the heads as well.
    if (bArrows)
        crFill = crPen;

    // The heads, and the line between their bases.
    POINT from{x1, y1}, to{x2, y2};
    std::vector<Triangle> heads;
    if (bArrows) {
        Triangle h1{}, h2{};
        POINT base1{}, base2{};
        // Each head points away from the other end: the first has its tip at (x1,y1), the second
        // at (x2,y2).
        const BOOL b1 = CalcArrowHead(x2, y2, x1, y1, kArrowHalfAngle, kArrowLength, &h1.pts[1], &h1.pts[2], &base1);
        const BOOL b2 = CalcArrowHead(x1, y1, x2, y2, kArrowHalfAngle, kArrowLength, &h2.pts[1], &h2.pts[2], &base2);
        h1.pts[0] = POINT{x1, y1};
        h2.pts[0] = POINT{x2, y2};
        // Both calls fail together when the two points coincide; the line is then drawn without
        // heads.
        if (b1 && b2) {
            // For kLineArrowEnd from (0,0) to (100,0) just the second head is kept: the line runs
            // to (93,0) and the triangle has its tip at (100,0).
            if (nKind != kLineArrowEnd) {
                from = base1;
                heads.push_back(h1);
            }
            if (nKind != kLineArrowStart) {
                to = base2;
                heads.push_back(h2);
            }
        }
    }

    // GDI+ is used for everything but printing, and for printing when m_bUseGdiPlus is set. The
    // plain GDI code further down therefore serves printing alone.
    const bool bGdiPlus = !m_bPrinting || m_bUseGdiPlus;
    if (bGdiPlus) {
        GpGraphics* g = nullptr;
        if (GdipCreateFromHDC(pDC->GetSafeHdc(), &g) != Ok)
            return;
        GdipSetSmoothingMode(g, SmoothingModeHighQuality);
        GdipSetPageUnit(g, UnitPixel);
        GpPen* pen = nullptr;
        GpSolidFill* brush = nullptr;
        GdipCreatePen1(Opaque(crPen), REAL(nWidth), UnitPixel, &pen);
        GdipSetPenDashStyle(pen, nStyle == 1 ? DashStyleDash : nStyle == 2 ? DashStyleDot : DashStyleSolid);
        GdipCreateSolidFill(Opaque(crFill), &brush);
        // The end points may come in any order, but GDI+ wants a corner and positive sizes:
        // (50,40) and (10,20) give left 10, top 20, width 40, height 20.
        const INT left = std::min(x1, x2), top = std::min(y1, y2);
        const INT cx = std::max(x1, x2) - left, cy = std::max(y1, y2) - top;
        switch (nKind) {
        case kLineFilledRect:
            // Filled first, so that the outline lies on top of the fill.
            GdipFillRectangleI(g, brush, left, top, cx, cy);
            GdipDrawRectangleI(g, pen, left, top, cx, cy);
            break;
        case kLineRect:
            GdipDrawRectangleI(g, pen, left, top, cx, cy);
            break;
        case kLineFilledEllipse:
            GdipFillEllipseI(g, brush, left, top, cx, cy);
            GdipDrawEllipseI(g, pen, left, top, cx, cy);
            break;
        case kLineEllipse:
            GdipDrawEllipseI(g, pen, left, top, cx, cy);
            break;
        // Plain lines, the arrow kinds and any unknown kind end up here; heads is empty unless the
        // kind is an arrow.
        default:
            GdipDrawLineI(g, pen, from.x, from.y, to.x, to.y);
            for (const Triangle& t : heads) {
                const GpPoint pts[3] = {{t.pts[0].x, t.pts[0].y}, {t.pts[1].x, t.pts[1].y}, {t.pts[2].x, t.pts[2].y}};
                GdipFillPolygonI(g, brush, pts, 3, FillModeAlternate);
            }
            break;
        }
        // These are bare handles with no owner object, so they must be deleted by hand before
        // leaving.
        GdipDeleteBrush(brush);
        GdipDeletePen(pen);
        GdipDeleteGraphics(g);
        return;
    }

    // GDI honours the dash and dot styles just for pens up to one unit wide and draws wider ones
    // solid. Lines and the open rectangle are therefore cut into dashes by DrawDashedLine, alike
    // for both styles.
    const bool bDashed = nStyle == 1 || nStyle == 2;
    CPen pen(nStyle == 1 ? PS_DASH : nStyle == 2 ? PS_DOT : PS_SOLID, nWidth, crPen);
    CBrush brush(crFill);
    // GDI's Ellipse fills with the selected brush, so the open ellipse needs a hollow one to leave
    // what lies beneath it visible.
    LOGBRUSH lbHollow{BS_HOLLOW, crFill, 0};
    CBrush hollow;
    hollow.CreateBrushIndirect(&lbHollow);
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    auto line = [&](int ax, int ay, int bx, int by) {
        if (bDashed) {
            DrawDashedLine(pDC, ax, ay, bx, by, nWidth);
        } else {
            pDC->MoveTo(ax, ay);
            pDC->LineTo(bx, by);
        }
    };
    switch (nKind) {
    case kLineRect:
        // Rectangle leaves out the right and bottom edges, and taking one off makes the open shape
        // match the filled one: for (10,10) to (50,30) the sides lie at x = 49 and y = 29.
        line(x1, y1, x2 - 1, y1);
        line(x2 - 1, y1, x2 - 1, y2 - 1);
        line(x2 - 1, y2 - 1, x1, y2 - 1);
        line(x1, y2 - 1, x1, y1);
        break;
    case kLineEllipse:
        // The returned brush may be dropped, since pOldBrush already holds the one to put back.
        pDC->SelectObject(&hollow);
        pDC->Ellipse(x1, y1, x2, y2);
        break;
    case kLineFilledRect:
        pDC->Rectangle(x1, y1, x2, y2);
        break;
    case kLineFilledEllipse:
        pDC->Ellipse(x1, y1, x2, y2);
        break;
    default:
        line(from.x, from.y, to.x, to.y);
        for (const Triangle& t : heads)
            pDC->Polygon(t.pts, 3);
        break;
    }
    // The old objects go back before pen and brush are destroyed, as GDI can't delete an object
    // still selected in a DC.
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
}

void CQuelmoView::DrawBitmapObject(CDC* pDC, int nPage, int nIndex, int nLeft, int nTop, int nRight, int nBottom,
                                   BOOL bCheckHidden)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc->GetBitmap(nPage, nIndex))
        return;
    const std::string mode = BitmapPaletteMode();
    // A picture from 100 to 200 gets an outer rectangle from 96 to 204, used for both the link
    // frame and the hidden mark.
    const RECT rcOuter{nLeft - kPictureMargin, nTop - kPictureMargin, nRight + kPictureMargin,
                       nBottom + kPictureMargin};
    const int nPass = GetAnchoredObjectPass(nPage, kTypeBitmap, pDoc->GetBitmapId(nPage, nIndex), bCheckHidden);
    if (nPass == kObjectSkipped)
        return;
    // A picture of a hidden part shows as a grey block in the hidden pass.
    auto block = [&](COLORREF cr) {
        CPen pen(PS_SOLID, 0, cr);
        CBrush brush(cr);
        CPen* pOldPen = pDC->SelectObject(&pen);
        CBrush* pOldBrush = pDC->SelectObject(&brush);
        pDC->Rectangle(&rcOuter);
        pDC->SelectObject(pOldBrush);
        pDC->SelectObject(pOldPen);
    };
    if (nPass == kObjectHidden) {
        // Returning here keeps the picture and its link frame out of the hidden pass.
        block(m_crHiddenItem);
        return;
    }
    // The frame is a filled block painted first; the picture then covers its middle and leaves a
    // rim of kPictureMargin. Swapping the two would hide the picture.
    if (pDoc->GetBitmapLinkType(nPage, nIndex) == kLinkWeb)
        block(kLinkColor);
    LPCVOID pDib = CheckedDib(pDoc, nPage, nIndex);
    if (!pDib)
        return;
    CPalette palette;
    CPalette* pOldPalette = nullptr;
    // In this mode each picture brings its own palette. BuildBitmapPalette makes no shared one for
    // it, so the two don't compete for the DC.
    if (mode == "BitmapColor" && CreateDIBPalette(pDib, &palette)) {
        pOldPalette = pDC->SelectPalette(&palette, FALSE);
        pDC->RealizePalette();
    }
    const int nOldMode = pDC->SetStretchBltMode(COLORONCOLOR);
    pDC->StretchDIBits(nLeft, nTop, nRight - nLeft, nBottom - nTop, 0, 0, GetDIBWidth(pDib), GetDIBHeight(pDib),
                       GetDIBBits(pDib), static_cast<const BITMAPINFO*>(pDib), DIB_RGB_COLORS, SRCCOPY);
    pDC->SetStretchBltMode(nOldMode);
    // The local palette must leave the DC before its destructor runs at the end of this method.
    if (pOldPalette)
        pDC->SelectPalette(pOldPalette, FALSE);
}

// ---- The shared palette ------------------------------------------------------------

void CQuelmoView::BuildBitmapPalette(CDC* pDC, CQuelmoDoc* pDoc, BOOL bSelect)
{
    if (!pDC || !pDoc)
        return;
    // Releasing is harmless when nothing was built, so the caller needn't know whether the earlier
    // TRUE call made a palette.
    if (!bSelect) {
        if (!m_pBitmapPalette)
            return;
        // The old palette goes back first, because the shared one can't be deleted while the DC
        // still has it selected.
        if (m_pOldPalette)
            pDC->SelectPalette(m_pOldPalette, FALSE);
        m_pBitmapPalette.reset();
        m_logPalette.clear();
        m_logPalette.shrink_to_fit();
        m_pOldPalette = nullptr;
        return;
    }
    // All pages are searched, not just the one being drawn, so the palette has the same colours
    // for every page.
    const int nPages = pDoc->GetPageCount();
    bool bPictures = false;
    for (int p = 0; p < nPages && !bPictures; ++p)
        bPictures = pDoc->GetBitmapCount(p) > 0;
    // A second TRUE call keeps the existing palette, and with it the saved old one that the
    // release needs.
    if (!bPictures || m_pBitmapPalette)
        return;

    constexpr int kEntries = 256;
    std::vector<PALETTEENTRY> entries;
    entries.reserve(kEntries);
    const std::string mode = BitmapPaletteMode();
    bool bAddPictures = true;
    if (mode == "125Color") {
        static const BYTE kLevels[5] = {0, 64, 128, 192, 255};
        // Counts through a 5 x 5 x 5 colour cube with blue changing fastest: j = 37 gives levels
        // 1, 2 and 2, that is (64,128,128). The 131 entries left over go to the pictures' own
        // colours.
        for (int j = 0; j < 125; ++j)
            entries.push_back(PALETTEENTRY{kLevels[j / 25], kLevels[(j / 5) % 5], kLevels[j % 5], 0});
    } else if (mode == "256Gray") {
        for (int j = 0; j < kEntries; ++j)
            entries.push_back(PALETTEENTRY{BYTE(j), BYTE(j), BYTE(j), 0});
        // The grey ramp already fills all 256 entries, so no picture colours are gathered.
        bAddPictures = false;
    } else if (mode != "256Color") {
        return;
    }
    // First come, first served: colours are taken in page, picture and table order until 256 are
    // held, and later ones are left out.
    for (int p = 0; bAddPictures && p < nPages && int(entries.size()) < kEntries; ++p) {
        const int nPictures = pDoc->GetBitmapCount(p);
        for (int i = 0; i < nPictures && int(entries.size()) < kEntries; ++i) {
            LPCVOID pDib = CheckedDib(pDoc, p, i);
            if (!pDib)
                continue;
            // A core header has three-byte entries, the others four; both
            // blue, green, red.
            const DWORD dwHeader = *static_cast<const DWORD*>(pDib);
            const bool bCore = dwHeader != 40 && dwHeader != 108 && dwHeader != 124;
            // The table follows the header. Entry 2 lies at byte 48 after a 40-byte header and at
            // byte 18 after a core one.
            const BYTE* pTable = static_cast<const BYTE*>(pDib) + (bCore ? 12 : dwHeader);
            const int nStride = bCore ? 3 : 4;
            const int nColors = GetDIBColorCount(pDib);
            for (int c = 0; c < nColors && int(entries.size()) < kEntries; ++c) {
                const BYTE* q = pTable + size_t(c) * nStride;
                const PALETTEENTRY pe{q[2], q[1], q[0], 0};
                // Colours already held are passed over, so that pictures with like tables don't
                // use up the entries.
                const bool bKnown = std::any_of(entries.begin(), entries.end(), [&](const PALETTEENTRY& e) {
                    return e.peRed == pe.peRed && e.peGreen == pe.peGreen && e.peBlue == pe.peBlue;
                });
                if (!bKnown)
                    entries.push_back(pe);
            }
        }
    }
    // Entries the colours did not fill stay zero.
    m_logPalette.assign(sizeof(LOGPALETTE) + (kEntries - 1) * sizeof(PALETTEENTRY), 0);
    auto* pLog = reinterpret_cast<LOGPALETTE*>(m_logPalette.data());
    pLog->palVersion = 0x300;
    pLog->palNumEntries = kEntries;
    // With no colours gathered, data() may be null, which memcpy must not be given even for zero
    // bytes.
    if (!entries.empty())
        std::memcpy(m_logPalette.data() + offsetof(LOGPALETTE, palPalEntry), entries.data(),
                    entries.size() * sizeof(PALETTEENTRY));
    auto palette = std::make_unique<CPalette>();
    // On failure the members stay empty, so the later FALSE call finds no palette and does
    // nothing.
    if (!palette->CreatePalette(pLog)) {
        m_logPalette.clear();
        return;
    }
    // The member takes ownership before the selection, because the palette has to live for as long
    // as the DC uses it. The release call must get the same DC, where m_pOldPalette belongs.
    m_pBitmapPalette = std::move(palette);
    m_pOldPalette = pDC->SelectPalette(m_pBitmapPalette.get(), FALSE);
    pDC->RealizePalette();
}
