// Running texts, text extents, span partners, end and break marks.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "plat/encoding.h"
#include "plat/gdi.h"
#include "plat/time.h"
#include "plat/window.h"
#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {

constexpr WORD kKindEndMark = 150;
constexpr WORD kKindBreakMark = 151;
constexpr COLORREF kMarkColor = 255; // red

// Spanning symbols keep their end's id in option byte 1 and the measures
// to it in option byte 2; span ends the same towards their start.
bool IsSpanStart(WORD nKind) { return (nKind >= 117 && nKind <= 121) || (nKind >= 128 && nKind <= 134); }
bool IsSpanEnd(WORD nKind) { return nKind >= 159 && nKind <= 170; }

// The source field of a running text: 64 bytes, read up to its terminator.
constexpr size_t kRunningTextField = 64;
// What one date or time code formats into at most.
constexpr size_t kTimeCodeBuffer = 128;

// Appends to a buffer of a fixed capacity, never past it and never through
// the middle of a double-byte character.
class TextOut {
public:
    TextOut(LPSTR p, size_t nCapacity) : m_p(p), m_nRoom(nCapacity - 1) { *m_p = '\0'; }

    void Put(const char* p, size_t n)
    {
        size_t nFit = 0;
        while (nFit < n) {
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
    return TRUE;
}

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
        if (line.empty()) {
            total.cy += nLineHeight;
        } else {
            const SIZE sz = extent(line.c_str(), int(line.size()));
            if (sz.cx > total.cx)
                total.cx = sz.cx;
            total.cy += sz.cy;
        }
        line.clear();
        if (*p == '\0')
            return total;
    }
}

} // namespace quelmo

// ---------------------------------------------------------------------------
// Layout measures

int CQuelmoDoc::GetDefaultStaffHeight()
{
    const CQuelmoPart* pPart = GetPart(0, 0, 0);
    return pPart ? GetPartStaffHeight(0, 0, 0) : MMToDots(8.5);
}

// ---------------------------------------------------------------------------
// Running texts

namespace {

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
            const CString& strTitle = doc.CDocument::GetTitle();
            out.Put(strTitle.GetString(), size_t(strTitle.GetLength()));
        } else if (code == 'T') {
            const LPCSTR pszTitle = doc.GetTitle();
            out.Put(pszTitle, strnlen(pszTitle, kRunningTextField));
        } else if (plat::IsDBCSLeadByte(BYTE(code))) {
            ++i; // a double-byte character is no code: it goes whole
        } else {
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
    const HWND hWnd = GetMeasureWindow();
    CDC dc;
    if (!dc.Attach(::GetDC(hWnd)))
        return pSize;
    CFont* pOld = pFont ? dc.SelectObject(pFont) : nullptr;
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
    if (pOld)
        dc.SelectObject(pOld);
    ::ReleaseDC(hWnd, dc.Detach());
    return pSize;
}

// ---------------------------------------------------------------------------
// Span partners

namespace {

CQuelmoSymbol* FindSpanPartner(CQuelmoDoc& doc, int p, int s, int t, int m, int i, bool bForward, int* pP, int* pS,
                               int* pT, int* pM, int* pI)
{
    const CQuelmoSymbol* pSymbol = doc.GetSymbol(p, s, t, m, i);
    if (!pSymbol || !(bForward ? IsSpanStart(pSymbol->m_nKind) : IsSpanEnd(pSymbol->m_nKind)))
        return nullptr;
    const BYTE byId = pSymbol->m_byOption[1];
    const int n = pSymbol->m_byOption[2];
    int p2, s2, m2;
    if (!doc.OffsetMeasure(p, s, t, m, bForward ? n : -n, &p2, &s2, &m2))
        return nullptr;
    const CQuelmoMeasure* pMeasure = doc.GetMeasure(p2, s2, t, m2);
    const int i2 = pMeasure ? pMeasure->FindSymbolById(byId) : -1;
    if (i2 < 0)
        return nullptr;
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
    m_nEndMarkPage = m_nEndMarkSystem = m_nEndMarkMeasure = -1;
    m_arBreakPages.RemoveAll();
    m_arBreakSystems.RemoveAll();
    m_arBreakMeasures.RemoveAll();
    // The last mark of the kind in the measure of every other part shares
    // the colour.
    auto markOthers = [this](int p, int s, int m, WORD nKind) {
        const int nParts = GetPartCount(p, s);
        for (int t = 1; t < nParts; ++t) {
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
                        m_nEndMarkPage = p;
                        m_nEndMarkSystem = s;
                        m_nEndMarkMeasure = m;
                    } else if (nKind == kKindBreakMark) {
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

int CQuelmoDoc::GetShownPageCount() { return m_nEndMarkPage >= 0 ? m_nEndMarkPage + 1 : GetPageCount(); }

WORD CQuelmoDoc::GetLastMeasureNumber()
{
    int p, s, m;
    GetEndMarkPos(&p, &s, &m);
    return GetMeasureNumber(p, s, 0, m);
}

BOOL CQuelmoDoc::GetEndMarkPos(int* pPage, int* pSystem, int* pMeasure)
{
    int p = m_nEndMarkPage, s = m_nEndMarkSystem, m = m_nEndMarkMeasure;
    const bool bFound = p >= 0;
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
    if (nPage != m_nEndMarkPage)
        return nPage > m_nEndMarkPage;
    if (nSystem != m_nEndMarkSystem)
        return nSystem > m_nEndMarkSystem;
    return nMeasure > m_nEndMarkMeasure;
}
