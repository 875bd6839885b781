/*
 * Keeps a score header's paper code, side lengths and orientation in step, and gives access by
 * index to the score tree, along with small document settings and unit conversions. The paper
 * writers change one header property and then adjust what depends on it: a code sets both sides, a
 * new side recomputes orientation and code, and a new orientation turns the sides. The navigation
 * methods descend from the tune through page, system, part and measure, each level calling the one
 * above it. Both conversions between millimetres and dots rest on the resolution in the header.
 */
#include <cmath>
#include <cstring>
#include <utility>

#include "plat/msgbox.h"
#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace quelmo {

namespace {

struct PaperSize {
    WORD nWidth;
    WORD nHeight;
};

// Upright sides in mm of codes 1..14: A6, JIS B6, A5, JIS B5, A4, JIS B4,
// A3, JIS B3, Letter, Legal, 190 x 254, postcard, 218 x 304, 188 x 254.
constexpr PaperSize kPaperSizes[kPaperSizeCount] = {
    {105, 148}, {128, 182}, {148, 210}, {182, 257}, {210, 297}, {257, 364}, {297, 420},
    {364, 515}, {216, 279}, {216, 356}, {190, 254}, {100, 148}, {218, 304}, {188, 254},
};

// The first row whose sides match (compared crosswise for landscape paper),
// 0 when none does. Sides compare as unsigned 16-bit values.
BYTE MatchPaperSize(const CQuelmoHeader& h)
{
    const WORD w = WORD(h.m_nPaperWidth);
    const WORD ht = WORD(h.m_nPaperHeight);
    for (int i = 0; i < kPaperSizeCount; ++i) {
        const PaperSize& s = kPaperSizes[i];
        // Rows are stored upright, so orientation 1 compares the width with the row's height: 297
        // x 210 matches {210, 297} at index 4 and gives code 5. With orientation 0 the same sides
        // match no row.
        const bool bMatch = h.m_byOrientation == 1 ? (w == s.nHeight && ht == s.nWidth)
                                                   : (w == s.nWidth && ht == s.nHeight);
        if (bMatch)
            return BYTE(i + 1);
    }
    return 0;
}

void FollowSides(CQuelmoHeader& h)
{
    // The orientation has to be settled first because MatchPaperSize reads it. Equal sides count
    // as upright, so 297 x 297 gives orientation 0 and, with no such row, code 0.
    h.m_byOrientation = WORD(h.m_nPaperWidth) > WORD(h.m_nPaperHeight) ? 1 : 0;
    h.m_byPaperSize = MatchPaperSize(h);
}

} // namespace

BOOL GetStandardPaperSize(int nCode, int& nWidth, int& nHeight)
{
    // Codes count from 1 and rows from 0, hence the minus one below. A refused code leaves both
    // outputs unwritten, so callers must test the result before reading them.
    if (nCode < 1 || nCode > kPaperSizeCount)
        return FALSE;
    nWidth = kPaperSizes[nCode - 1].nWidth;
    nHeight = kPaperSizes[nCode - 1].nHeight;
    return TRUE;
}

void WritePaperSize(CQuelmoHeader& h, int nCode)
{
    if (nCode < 0 || nCode > kPaperSizeCount)
        return;
    h.m_byPaperSize = BYTE(nCode);
    int w, ht;
    if (!GetStandardPaperSize(nCode, w, ht))
        return; // no row: the sides stay
    // The orientation already in the header decides which way round the sides go: code 5 under
    // orientation 1 writes 297 x 210.
    if (h.m_byOrientation == 1)
        std::swap(w, ht);
    h.m_nPaperWidth = SHORT(w);
    h.m_nPaperHeight = SHORT(ht);
}

// A change of both sides passes through an in-between state. From 210 x 297, width 297 gives 297 x
// 297 with code 0, and height 210 then gives orientation 1 and code 5.
void WritePaperWidth(CQuelmoHeader& h, SHORT nWidth)
{
    h.m_nPaperWidth = nWidth;
    FollowSides(h);
}

void WritePaperHeight(CQuelmoHeader& h, SHORT nHeight)
{
    h.m_nPaperHeight = nHeight;
    FollowSides(h);
}

void WritePaperOrientation(CQuelmoHeader& h, int nOrientation)
{
    if (nOrientation != 0 && nOrientation != 1)
        return;
    h.m_byOrientation = BYTE(nOrientation);
    // The sides are swapped only when they disagree with the wanted orientation, so repeating a
    // call changes nothing. Turning sides and orientation together keeps the same table row, which
    // is why the paper code is left alone.
    const bool bWidthLonger = WORD(h.m_nPaperWidth) > WORD(h.m_nPaperHeight);
    if (bWidthLonger != (nOrientation == 1))
        std::swap(h.m_nPaperWidth, h.m_nPaperHeight);
}

} // namespace quelmo

// ---- User object, zoom, roots ----

void CQuelmoDoc::ClearUserObject() { m_pUserObject = nullptr; }

CObject* CQuelmoDoc::SetUserObject(CObject* pObject)
{
    m_pUserObject = pObject;
    return pObject;
}

CObject* CQuelmoDoc::GetUserObject() { return m_pUserObject; }

int CQuelmoDoc::SetZoom(int nZoom)
{
    // Zero and negative values are ignored but still return the current zoom, so passing 0 reads
    // it without a change.
    const int nOld = m_nZoom;
    if (nZoom > 0)
        m_nZoom = nZoom;
    return nOld;
}

CQuelmoHeader* CQuelmoDoc::GetHeader() { return m_pHeader.get(); }
CQuelmoTune* CQuelmoDoc::GetTune() { return m_pTune.get(); }

// ---- Navigation: every level resolves its parent afresh ----

CQuelmoPage* CQuelmoDoc::GetPage(int nPage) { return ChildOf(m_pTune.get(), &CQuelmoTune::m_arPages, nPage); }
CQuelmoSystem* CQuelmoDoc::GetSystem(int nPage, int nSystem)
{
    return ChildOf(GetPage(nPage), &CQuelmoPage::m_arSystems, nSystem);
}
CQuelmoPart* CQuelmoDoc::GetPart(int nPage, int nSystem, int nPart)
{
    return ChildOf(GetSystem(nPage, nSystem), &CQuelmoSystem::m_arParts, nPart);
}
CQuelmoPartName* CQuelmoDoc::GetPartName(int nPage, int nSystem, int nPart, int nIndex)
{
    return ChildOf(GetPart(nPage, nSystem, nPart), &CQuelmoPart::m_arPartNames, nIndex);
}
CQuelmoMeasure* CQuelmoDoc::GetMeasureByPath(const int* pPath)
{
    // The path must hold four ints in the order page, system, part, measure.
    return pPath ? GetMeasure(pPath[0], pPath[1], pPath[2], pPath[3]) : nullptr;
}
CQuelmoMeasure* CQuelmoDoc::GetMeasure(int nPage, int nSystem, int nPart, int nMeasure)
{
    return ChildOf(GetPart(nPage, nSystem, nPart), &CQuelmoPart::m_arMeasures, nMeasure);
}
CQuelmoSymbol* CQuelmoDoc::GetSymbol(int nPage, int nSystem, int nPart, int nMeasure, int nIndex)
{
    return ChildOf(GetMeasure(nPage, nSystem, nPart, nMeasure), &CQuelmoMeasure::m_arSymbols, nIndex);
}
CQuelmoLyric* CQuelmoDoc::GetLyric(int nPage, int nSystem, int nPart, int nMeasure, int nIndex)
{
    return ChildOf(GetMeasure(nPage, nSystem, nPart, nMeasure), &CQuelmoMeasure::m_arLyrics, nIndex);
}
CQuelmoText* CQuelmoDoc::GetText(int nPage, int nIndex) { return ChildOf(GetPage(nPage), &CQuelmoPage::m_arTexts, nIndex); }
CQuelmoLine* CQuelmoDoc::GetLine(int nPage, int nIndex) { return ChildOf(GetPage(nPage), &CQuelmoPage::m_arLines, nIndex); }
CQuelmoBitmap* CQuelmoDoc::GetBitmap(int nPage, int nIndex)
{
    return ChildOf(GetPage(nPage), &CQuelmoPage::m_arBitmaps, nIndex);
}
CQuelmoStamp* CQuelmoDoc::GetStamp(int nPage, int nIndex)
{
    return ChildOf(GetPage(nPage), &CQuelmoPage::m_arStamps, nIndex);
}

// ---- User value ----

int CQuelmoDoc::GetUserValue() { return m_nUserValue; }
void CQuelmoDoc::SetUserValue(int nValue) { m_nUserValue = nValue; }

// ---- Utilities ----

BOOL CQuelmoDoc::CompareLogFont(const LOGFONT* pA, const LOGFONT* pB)
{
    // TRUE means different, as the last line shows. Two null pointers count as equal, one null as
    // a difference.
    if (!pA || !pB)
        return pA != pB;
    const bool bSame = pA->lfHeight == pB->lfHeight && pA->lfWidth == pB->lfWidth &&
                       pA->lfEscapement == pB->lfEscapement && pA->lfOrientation == pB->lfOrientation &&
                       pA->lfWeight == pB->lfWeight && pA->lfItalic == pB->lfItalic &&
                       pA->lfUnderline == pB->lfUnderline && pA->lfStrikeOut == pB->lfStrikeOut &&
                       pA->lfCharSet == pB->lfCharSet && pA->lfOutPrecision == pB->lfOutPrecision &&
                       pA->lfClipPrecision == pB->lfClipPrecision && pA->lfQuality == pB->lfQuality &&
                       pA->lfPitchAndFamily == pB->lfPitchAndFamily &&
                       std::strncmp(pA->lfFaceName, pB->lfFaceName, LF_FACESIZE) == 0;
    return bSame ? FALSE : TRUE;
}

SHORT CQuelmoDoc::MMToDots(double dMM)
{
    // With 25.4 mm to the inch, the resolution counts dots per inch. At 300, 8.5 mm is 100.39
    // dots; adding 0.5 gives 100.89, which is cut to 100.
    const double d = m_pHeader->m_nResolution * (dMM / 25.4) + 0.5;
    // Truncated toward zero and cut to 16 bits; no value gives 0.
    const long long n = std::isfinite(d) && std::fabs(d) < 9.0e18 ? (long long)(d) : 0;
    return SHORT(n);
}

double CQuelmoDoc::DotsToMM(int nDots)
{
    // The reader refuses resolution 0; a score made in memory may still hold it.
    if (m_pHeader->m_nResolution == 0)
        return 0.0;
    // Multiplying by 25.4 first makes the whole expression floating point: 100 dots at 300 give
    // about 8.47 mm, where an integer division would give 0.
    return nDots * 25.4 / m_pHeader->m_nResolution;
}

// ---- Score-changed flag, may-modify hook, message box ----

void CQuelmoDoc::SetScoreChanged(BOOL bChanged) { m_bScoreChanged = bChanged; }
BOOL CQuelmoDoc::IsScoreChanged() { return m_bScoreChanged; }

BOOL CQuelmoDoc::CanModify(int, int, int, int, int) { return TRUE; }

int CQuelmoDoc::ShowMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp)
{
    return AfxMessageBox(lpszText, nType, nIDHelp);
}
