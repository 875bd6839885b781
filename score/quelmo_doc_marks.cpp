// Running texts, text extents, span partners, end and break marks.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "plat/encoding.h"
#include "plat/gdi.h"
#include "plat/time.h"
#include "plat/window.h"
#include "score/quelmo_doc_dc.h"
#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {

// A COLORREF keeps red in its lowest byte, so 255 is full red without green or blue.
constexpr COLORREF kMarkColor = 255; // red
// Bar lines are measured as the glyph kind 152 + their kind.
constexpr int kKindBarLineGlyph = 152;

// Spanning symbols keep their end's id in option byte 1 and the measures
// to it in option byte 2; span ends the same towards their start.
bool IsSpanStart(WORD nKind) { return (nKind >= 117 && nKind <= 121) || (nKind >= 128 && nKind <= 134); }

// The source field of a running text: 64 bytes, read up to its terminator.
constexpr size_t kRunningTextField = 64;
// What one date or time code formats into at most.
constexpr size_t kTimeCodeBuffer = 128;

// Appends to a buffer of a fixed capacity, never past it and never through
// the middle of a double-byte character.
class TextOut {
public:
    // The capacity must be at least 1: one byte is held back for the terminator, and 0 would wrap
    // round to a huge room. ExpandRunningText1 and ExpandRunningText2 refuse 0 before a TextOut is
    // made.
    TextOut(LPSTR p, size_t nCapacity) : m_p(p), m_nRoom(nCapacity - 1) { *m_p = '\0'; }

    void Put(const char* p, size_t n)
    {
        size_t nFit = 0;
        while (nFit < n) {
            // A lead byte and its follower are counted as one step of 2, so they fit together or
            // not at all. With room for 3 bytes, two single bytes and a double-byte character stop
            // after 2. A lead byte that ends the input counts as 1.
            const size_t nChar = plat::IsDBCSLeadByte(BYTE(p[nFit])) && nFit + 1 < n ? 2 : 1;
            if (m_nUsed + nFit + nChar > m_nRoom)
                break;
            nFit += nChar;
        }
        std::memcpy(m_p + m_nUsed, p, nFit);
        m_nUsed += nFit;
        m_p[m_nUsed] = '\0';
    }
    void Put(const char* psz) { Put(psz, std::strlen(psz)); }

private:
    LPSTR m_p;
    size_t m_nRoom;
    size_t m_nUsed = 0;
};

} // namespace

namespace quelmo {

BOOL FormatTimeCode(char c, const std::tm& time, LPSTR pszOut, size_t nCapacity)
{
    if (!pszOut || nCapacity == 0)
        return FALSE;
    *pszOut = '\0';
    // The codes of the classic C runtime, with its "C" locale forms of the
    // date and time: nothing else is handed to strftime, whose other codes
    // differ between runtimes.
    const char* pszFormat = nullptr;
    switch (c) {
    case 'c': pszFormat = "%m/%d/%y %H:%M:%S"; break;
    case 'x': pszFormat = "%m/%d/%y"; break;
    case 'X': pszFormat = "%H:%M:%S"; break;
    case 'a': pszFormat = "%a"; break;
    case 'A': pszFormat = "%A"; break;
    case 'b': pszFormat = "%b"; break;
    case 'B': pszFormat = "%B"; break;
    case 'd': pszFormat = "%d"; break;
    case 'H': pszFormat = "%H"; break;
    case 'I': pszFormat = "%I"; break;
    case 'j': pszFormat = "%j"; break;
    case 'm': pszFormat = "%m"; break;
    case 'M': pszFormat = "%M"; break;
    case 'p': pszFormat = "%p"; break;
    case 'S': pszFormat = "%S"; break;
    case 'U': pszFormat = "%U"; break;
    case 'w': pszFormat = "%w"; break;
    case 'W': pszFormat = "%W"; break;
    case 'y': pszFormat = "%y"; break;
    case 'Y': pszFormat = "%Y"; break;
    case 'z': pszFormat = "%z"; break;
    case 'Z': pszFormat = "%Z"; break;
    case '%': pszFormat = "%%"; break;
    default: return FALSE;
    }
    // A result that does not fit is empty.
    if (std::strftime(pszOut, nCapacity, pszFormat, &time) == 0)
        *pszOut = '\0';
    // TRUE says that the code is known, even when the result is empty, as it is for a time that
    // has no zone name to give.
    return TRUE;
}

// Gathers bytes into a line until a carriage return or the terminator, then measures that line;
// the width is the widest line and the height the sum of all lines. Only a carriage return breaks
// a line: "A\r\nB" is two lines, while "A\nB" is measured as the single line "AB".
SIZE MeasureTextLines(LPCSTR pszText, const std::function<SIZE(LPCSTR, int)>& extent, int nLineHeight)
{
    SIZE total{0, 0};
    if (!pszText)
        return total;
    std::string line; // the current line without its line feeds
    for (const char* p = pszText;; ++p) {
        if (*p == '\n')
            continue;
        if (*p != '\r' && *p != '\0') {
            line.push_back(*p);
            continue;
        }
        // An empty line has no text to take a height from, so it adds nLineHeight. Empty text
        // therefore counts as one line, and a closing carriage return adds one more. With 16 for
        // every line, "A\r\n\r\nB" comes to 48.
        if (line.empty()) {
            total.cy += nLineHeight;
        } else {
            const SIZE sz = extent(line.c_str(), int(line.size()));
            if (sz.cx > total.cx)
                total.cx = sz.cx;
            total.cy += sz.cy;
        }
        line.clear();
        // The terminator is tested only after the line is added, so the last line counts without a
        // carriage return behind it.
        if (*p == '\0')
            return total;
    }
}

} // namespace quelmo

// ---------------------------------------------------------------------------
// Layout measures

int CQuelmoDoc::GetDefaultStaffHeight()
{
    // The first part of the first system sets the default; a score without one falls back to 8.5
    // mm at the header's resolution.
    const CQuelmoPart* pPart = GetPart(0, 0, 0);
    return pPart ? GetPartStaffHeight(0, 0, 0) : MMToDots(8.5);
}

int CQuelmoDoc::GetMeasureWidth(int p, int s, int t, int m)
{
    POINT o;
    // The width runs from the measure's origin, not from the left edge of its rectangle. A measure
    // without an origin gives 0 before the rectangle is asked for.
    if (!GetMeasureOrigin(p, s, t, m, &o))
        return 0;
    RECT rc;
    return GetMeasureRect(&rc, p, s, t, m)->right - o.x;
}

int CQuelmoDoc::GetBarLineExtraWidth(int p, int s, int m, int nSide)
{
    if (nSide != 0 && nSide != 1)
        return 0;
    // Repeat bars take their glyph's width on the side they face.
    const BYTE byBar = GetMeasureBar(p, s, 0, m, nSide);
    // A lambda, so that the glyph is measured only for the bar kinds that need it.
    auto width = [&] {
        SIZE sz{0, 0};
        return GetGlyphSize(&sz, kKindBarLineGlyph + byBar, GetPartStaffHeight(p, s, 0))->cx;
    };
    switch (byBar) {
    case 2:
    case 3:
    case 5: return nSide == 1 ? width() : 0;
    case 4: return nSide == 0 ? width() : 0;
    // Kind 6 counts on both sides, half its glyph on each. The halves are whole numbers, so a
    // glyph 9 wide gives 4 and 4.
    case 6: return width() / 2;
    default: return 0;
    }
}

POINT* CQuelmoDoc::GetNoteHeadPos(POINT* pPoint, int p, int s, int t, int m, int i)
{
    if (!pPoint)
        return nullptr;
    *pPoint = POINT{0, 0};
    const CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
    // Anything but a note or grace note leaves the point at 0, 0, and the caller gets its own
    // pointer back, so a non-null result does not show that a head was found.
    if (!pSymbol || !IsNoteOrGraceKind(pSymbol->m_nKind))
        return pPoint;
    const int nKind = pSymbol->m_nKind;
    const bool bGrace = IsGraceKind(nKind);
    const BYTE* opt = pSymbol->m_byOption;
    const int h = GetPartStaffHeight(p, s, t);
    POINT pt = pSymbol->GetPosition(0);
    // The width to shift by depends on the head: grace notes come first whatever their kind, then
    // kinds 1 and 2 have entries of their own, and the rest share entry 19. Option byte 10 then
    // moves the head one such width right for 1 or left for 2.
    const int w = GetDrawInfo(h, bGrace ? 22 : nKind == 1 ? 21 : nKind == 2 ? 20 : 19);
    if (opt[10] == 1)
        pt.x += w;
    else if (opt[10] == 2)
        pt.x -= w;
    const int g = GetDrawInfo(h, bGrace ? 17 : 16);
    // This second shift adds to the first. Values 2 and 3 of option byte 4 move by two units
    // whatever byte 3 holds; other values count only while byte 3 is 3 to 5, odd ones going left
    // and even ones right by one unit. With g = 7, byte 4 = 1 and byte 3 = 4, x drops by 7.
    const BYTE a = opt[4];
    if (a == 2)
        pt.x += 2 * g;
    else if (a == 3)
        pt.x -= 2 * g;
    else if (opt[3] >= 3 && opt[3] <= 5)
        pt.x += (a & 1) ? -g : g;
    *pPoint = pt;
    return pPoint;
}

BOOL CQuelmoDoc::PlaceKeySignature(int p, int s, int t, int m)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    // A measure is reached through its part, so a measure that was found also vouches for pPart,
    // which is used below without a test of its own.
    if (!pMeasure || !CanModify(p, s, t, m, -1))
        return FALSE;
    // The first two key signatures are the upper and the lower staff's; the
    // last one found says whether they are flats.
    int found[2] = {-1, -1};
    int nFound = 0, k = 0;
    bool bNaturalsOfFlats = false;
    for (int i = 0; i < pMeasure->m_arSymbols.GetSize() && nFound < 2; ++i) {
        const CQuelmoSymbol* pSymbol = pMeasure->m_arSymbols[i];
        const int nKind = pSymbol->m_nKind;
        if (nKind < 30 || nKind > 50)
            continue;
        found[nFound++] = i;
        // Kinds 30 to 36 become 1 to 7, kinds 37 to 43 become -1 to -7, and 44 to 50 become 0:
        // kind 32 gives 3 and kind 39 gives -3. Only the sign is used later. For the zero kinds,
        // option byte 1 tells whether flats are meant.
        k = nKind <= 36 ? nKind - 29 : nKind <= 43 ? 36 - nKind : 0;
        bNaturalsOfFlats = nKind >= 44 && pSymbol->m_byOption[1] == 1;
    }
    if (nFound == 0)
        return FALSE;
    const bool bFlats = k < 0 || bNaturalsOfFlats;
    // Staff kind 0 has one staff and kind 1 has two. For other kinds the loop below moves nothing.
    const int nStaves = pPart->m_byStaffKind == 0 ? 1 : pPart->m_byStaffKind == 1 ? 2 : 0;
    return GuardMemory(*this, [&]() -> BOOL {
        for (int staff = 0; staff < nStaves; ++staff) {
            if (found[staff] < 0)
                continue;
            const int d = GetKeySignatureStartStep(pMeasure->m_byClef[staff], pMeasure->m_byClefPosition[staff],
                                                   bFlats ? TRUE : FALSE);
            // Steps count upwards from the bottom of the staff while y grows downwards, eight
            // steps to the staff height. At height 80, step 8 gives y 0 and step 3 gives 50; the
            // second staff adds the staff distance, so 120 makes that 170.
            const int y = (8 - d) * (pPart->m_nStaffHeight / 8) + (staff == 1 ? pPart->m_nStaffDistance : 0);
            const POINT pt = pMeasure->m_arSymbols[found[staff]]->GetPosition(0);
            // Only y is recomputed; x is passed back as it was.
            SetSymbolPosition(p, s, t, m, found[staff], 0, pt.x, y);
        }
        SetScoreChanged(TRUE);
        SetModifiedFlag(TRUE);
        return TRUE;
    });
}

// ---------------------------------------------------------------------------
// Running texts

namespace {

// Copies the source byte by byte and replaces each percent sign and the byte after it. P, F and T
// are handled here, and other single-byte codes go to FormatTimeCode, where a second percent sign
// yields one percent sign. Unknown codes put out nothing. With nPage 2, "- %P -" becomes "- 3 -".
void ExpandRunningText(CQuelmoDoc& doc, LPCSTR pszSource, LPSTR pszOut, int nPage, UINT nCapacity)
{
    TextOut out(pszOut, nCapacity);
    const size_t n = strnlen(pszSource, kRunningTextField);
    std::tm now{};
    bool bHaveTime = false, bTimeRead = false;
    for (size_t i = 0; i < n; ++i) {
        const char c = pszSource[i];
        if (c != '%') {
            out.Put(&c, 1);
            continue;
        }
        if (++i >= n)
            break; // a percent sign that ends the text
        const char code = pszSource[i];
        if (code == 'P') {
            char sz[16];
            std::snprintf(sz, sizeof sz, "%d", nPage + 1);
            out.Put(sz);
        } else if (code == 'F') {
            // The qualified call picks the base class's title; a plain GetTitle on the document,
            // as used for T, gives a different text.
            const CString& strTitle = doc.CDocument::GetTitle();
            out.Put(strTitle.GetString(), size_t(strTitle.GetLength()));
        } else if (code == 'T') {
            const LPCSTR pszTitle = doc.GetTitle();
            out.Put(pszTitle, strnlen(pszTitle, kRunningTextField));
        } else if (plat::IsDBCSLeadByte(BYTE(code))) {
            ++i; // a double-byte character is no code: it goes whole
        } else {
            // The clock is read at the first time code and then reused, so "%H:%M" cannot mix two
            // moments and a text without such codes never asks for the time. If the reading fails,
            // these codes put out nothing and it is not tried again.
            if (!bTimeRead) {
                bHaveTime = plat::LocalTimeNow(now);
                bTimeRead = true;
            }
            char sz[kTimeCodeBuffer];
            if (bHaveTime && FormatTimeCode(code, now, sz, sizeof sz))
                out.Put(sz);
        }
    }
}

} // namespace

BOOL CQuelmoDoc::ExpandRunningText1(LPSTR pszOut, int nPage, UINT nCapacity)
{
    // The check must come before the expansion, because TextOut writes a terminator at once and
    // needs room for it.
    if (!pszOut || nCapacity == 0)
        return FALSE;
    ExpandRunningText(*this, GetPageHeaderText(), pszOut, nPage, nCapacity);
    return TRUE;
}

BOOL CQuelmoDoc::ExpandRunningText2(LPSTR pszOut, int nPage, UINT nCapacity)
{
    if (!pszOut || nCapacity == 0)
        return FALSE;
    ExpandRunningText(*this, GetPageFooterText(), pszOut, nPage, nCapacity);
    return TRUE;
}

SIZE* CQuelmoDoc::GetMultiLineTextSize(SIZE* pSize, LPCSTR pszText, CFont* pFont)
{
    if (!pSize)
        return nullptr;
    *pSize = SIZE{0, 0};
    if (!pszText)
        return pSize;
    MeasureDC dc(GetMeasureWindow(), false);
    if (!dc.IsValid())
        return pSize;
    // The font has to be selected before the metrics are read, since both the empty-line height
    // and the extents of the text come from the font in the device context.
    FontSelection selected(dc, pFont);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    *pSize = MeasureTextLines(
        pszText,
        [&](LPCSTR p, int n) {
            SIZE sz{0, 0};
            ::GetTextExtentPoint32(dc, p, n, &sz);
            return sz;
        },
        tm.tmHeight);
    return pSize;
}

// ---------------------------------------------------------------------------
// Span partners

namespace {

// Follows the link that both ends of a span carry: option byte 2 says how many measures away the
// partner is, and option byte 1 is the id to look for there. A start in a system's first measure
// with 2 in byte 2 finds its end two measures on, always in the same part t.
CQuelmoSymbol* FindSpanPartner(CQuelmoDoc& doc, int p, int s, int t, int m, int i, bool bForward, int* pP, int* pS,
                               int* pT, int* pM, int* pI)
{
    const CQuelmoSymbol* pSymbol = doc.GetSymbol(p, s, t, m, i);
    if (!pSymbol || !(bForward ? IsSpanStart(pSymbol->m_nKind) : IsSpanEndKind(pSymbol->m_nKind)))
        return nullptr;
    const BYTE byId = pSymbol->m_byOption[1];
    const int n = pSymbol->m_byOption[2];
    int p2, s2, m2;
    // An end stores the same positive distance as a start, so it is negated to walk back.
    if (!doc.OffsetMeasure(p, s, t, m, bForward ? n : -n, &p2, &s2, &m2))
        return nullptr;
    const int i2 = doc.FindSymbolById(p2, s2, t, m2, byId);
    if (i2 < 0)
        return nullptr;
    // The outputs are written only once the partner is found, so a failed search leaves the
    // caller's variables as they were. Null pointers are skipped.
    for (auto [pOut, v] : {std::pair{pP, p2}, {pS, s2}, {pT, t}, {pM, m2}, {pI, i2}})
        if (pOut)
            *pOut = v;
    return doc.GetSymbol(p2, s2, t, m2, i2);
}

} // namespace

CQuelmoSymbol* CQuelmoDoc::FindSpanEnd(int p, int s, int t, int m, int i, int* pP, int* pS, int* pT, int* pM, int* pI)
{
    return FindSpanPartner(*this, p, s, t, m, i, true, pP, pS, pT, pM, pI);
}

CQuelmoSymbol* CQuelmoDoc::FindSpanStart(int p, int s, int t, int m, int i, int* pP, int* pS, int* pT, int* pM, int* pI)
{
    return FindSpanPartner(*this, p, s, t, m, i, false, pP, pS, pT, pM, pI);
}

// ---------------------------------------------------------------------------
// End and break marks

void CQuelmoDoc::CollectEndMarks()
{
    // Clears the earlier results first, so that a mark since removed does not linger. The methods
    // below read these members instead of searching, so they answer as of the last scan.
    m_nEndMarkPage = m_nEndMarkSystem = m_nEndMarkMeasure = -1;
    m_arBreakPages.RemoveAll();
    m_arBreakSystems.RemoveAll();
    m_arBreakMeasures.RemoveAll();
    // The last mark of the kind in the measure of every other part shares
    // the colour.
    auto markOthers = [this](int p, int s, int m, WORD nKind) {
        const int nParts = GetPartCount(p, s);
        // Part 0 is left out because the scan below colours its marks itself.
        for (int t = 1; t < nParts; ++t) {
            // Searching from the back and stopping at the first hit colours one mark for each
            // part.
            for (int i = GetSymbolCount(p, s, t, m) - 1; i >= 0; --i) {
                if (GetSymbolKind(p, s, t, m, i) == nKind) {
                    SetSymbolMarkColor(p, s, t, m, i, kMarkColor);
                    break;
                }
            }
        }
    };
    const int nPages = GetPageCount();
    for (int p = 0; p < nPages; ++p) {
        const int nSystems = GetSystemCount(p);
        for (int s = 0; s < nSystems; ++s) {
            const int nMeasures = GetMeasureCount(p, s, 0);
            for (int m = 0; m < nMeasures; ++m) {
                const int nSymbols = GetSymbolCount(p, s, 0, m);
                for (int i = 0; i < nSymbols; ++i) {
                    const WORD nKind = GetSymbolKind(p, s, 0, m, i);
                    if (nKind == kKindEndMark) {
                        // A later end mark overwrites an earlier one, so the last in page, system
                        // and measure order counts.
                        m_nEndMarkPage = p;
                        m_nEndMarkSystem = s;
                        m_nEndMarkMeasure = m;
                    } else if (nKind == kKindBreakMark) {
                        // The three arrays grow together: one index names the page, system and
                        // measure of the same break mark.
                        m_arBreakPages.Add(UINT(p));
                        m_arBreakSystems.Add(UINT(s));
                        m_arBreakMeasures.Add(UINT(m));
                    } else {
                        continue;
                    }
                    SetSymbolMarkColor(p, s, 0, m, i, kMarkColor);
                    markOthers(p, s, m, nKind);
                }
            }
        }
    }
}

int CQuelmoDoc::GetLastPageIndex() { return GetPageCount() - 1; }

// Pages after the one with the end mark are not counted: an end mark on page index 2 gives 3.
int CQuelmoDoc::GetShownPageCount() { return m_nEndMarkPage >= 0 ? m_nEndMarkPage + 1 : GetPageCount(); }

WORD CQuelmoDoc::GetLastMeasureNumber()
{
    int p, s, m;
    // The result is ignored on purpose, because the position is filled in either way: the end
    // mark's measure, or the score's last one.
    GetEndMarkPos(&p, &s, &m);
    return GetMeasureNumber(p, s, 0, m);
}

BOOL CQuelmoDoc::GetEndMarkPos(int* pPage, int* pSystem, int* pMeasure)
{
    int p = m_nEndMarkPage, s = m_nEndMarkSystem, m = m_nEndMarkMeasure;
    const bool bFound = p >= 0;
    // Without an end mark, the last measure of the last system on the last page stands in; FALSE
    // tells the caller so. Each index depends on the one before it, so the order matters.
    if (!bFound) {
        p = GetPageCount() - 1;
        s = GetSystemCount(p) - 1;
        m = GetMeasureCount(p, s, 0) - 1;
    }
    if (pPage)
        *pPage = p;
    if (pSystem)
        *pSystem = s;
    if (pMeasure)
        *pMeasure = m;
    return bFound ? TRUE : FALSE;
}

BOOL CQuelmoDoc::GetBreakMarks(CUIntArray& arPages, CUIntArray& arSystems, CUIntArray& arMeasures)
{
    // With no break marks the caller's arrays keep their old contents, so the result must be
    // tested before they are used.
    if (m_arBreakPages.IsEmpty())
        return FALSE;
    arPages.RemoveAll();
    arSystems.RemoveAll();
    arMeasures.RemoveAll();
    arPages.Copy(m_arBreakPages);
    arSystems.Copy(m_arBreakSystems);
    arMeasures.Copy(m_arBreakMeasures);
    return TRUE;
}

BOOL CQuelmoDoc::IsAfterEndMark(int nPage, int nSystem, int nMeasure)
{
    if (m_nEndMarkPage < 0)
        return FALSE;
    // Compares page, then system, then measure, and a later level counts only when the earlier
    // ones are equal. With the end mark at 1, 0, 3, the position 1, 1, 0 is after it, while 1, 0,
    // 3 itself is not.
    if (nPage != m_nEndMarkPage)
        return nPage > m_nEndMarkPage;
    if (nSystem != m_nEndMarkSystem)
        return nSystem > m_nEndMarkSystem;
    return nMeasure > m_nEndMarkMeasure;
}
