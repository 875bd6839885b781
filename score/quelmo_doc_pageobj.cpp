// The attributes of a page's texts, lines and figures, pictures and stamps.
// Every setter asks CanModify with the page's path and raises only the
// modified flag: page objects never reach playback.
#include <cstring>

#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {

// Both limits are themselves valid, kinds 0 to 7 and styles 0 to 6, so the setters compare with
// <=.
constexpr BYTE kMaxLineKind = 7;
constexpr SHORT kMaxLineStyle = 6;

// A DIB set through the document is the picture from then on: the source
// it was decoded from (and would be saved as) goes.
void BecomePlainDib(CQuelmoBitmap& e)
{
    // The format changes together with the source; left alone it would name a source that is no
    // longer there. Both callers come here after the new DIB or its new size is in place.
    e.m_nFormat = kFormatDib;
    e.SetSourceSize(0);
}

// The block's bytes against the caller's, as many as the block holds.
bool SameBlock(const void* pBlock, int nSize, const void* pData)
{
    // An empty or missing block counts as the same, as there is nothing to compare. pData carries
    // no length and must hold at least nSize bytes: for a block of 40 bytes, 40 are read from it.
    // Both callers turn a null pData away first.
    return nSize <= 0 || !pBlock || std::memcmp(pBlock, pData, size_t(nSize)) == 0;
}

// The field comes as a pointer to member, so one body serves a line's start and its end. A null p,
// for an element that was not found, gives the point 0, 0 instead of leaving the buffer as it was.
template <class E>
POINT* PointOut(POINT* pOut, const E* p, POINT E::*pField)
{
    // A null buffer is allowed: nothing is written and null comes back.
    if (pOut)
        *pOut = p ? p->*pField : POINT{0, 0};
    return pOut;
}

} // namespace

// The macro takes this, nPage and nIndex from the method around it, so it works just in members
// with those parameter names. The looked-up pointer goes to Edit untested, null included. The path
// holds the page but not nIndex.
#define TEXT_EDIT Edit(*this, GetText(nPage, nIndex), {nPage}, kModifiedOnly)
#define LINE_EDIT Edit(*this, GetLine(nPage, nIndex), {nPage}, kModifiedOnly)
#define BITMAP_EDIT Edit(*this, GetBitmap(nPage, nIndex), {nPage}, kModifiedOnly)
#define STAMP_EDIT Edit(*this, GetStamp(nPage, nIndex), {nPage}, kModifiedOnly)

// ---------------------------------------------------------------------------
// Texts

SHORT CQuelmoDoc::GetTextId(int nPage, int nIndex) { return ValueOf(GetText(nPage, nIndex), &CQuelmoText::m_nId); }

RECT* CQuelmoDoc::GetTextRect(RECT* pRect, int nPage, int nIndex)
{
    const CQuelmoText* p = GetText(nPage, nIndex);
    return CopyRectOut(pRect, p ? &p->m_rcText : nullptr);
}

// Hands out the address of the LOGFONT inside the text, not a copy, so the pointer is good for as
// long as the text lives. It is const because changes go through SetTextFont. Null means there is
// no such text.
const LOGFONT* CQuelmoDoc::GetTextFont(int nPage, int nIndex)
{
    const CQuelmoText* p = GetText(nPage, nIndex);
    return p ? &p->m_lfText : nullptr;
}

COLORREF CQuelmoDoc::GetTextColor(int nPage, int nIndex) { return ValueOf(GetText(nPage, nIndex), &CQuelmoText::m_crText); }
SHORT CQuelmoDoc::GetTextLayer(int nPage, int nIndex) { return ValueOf(GetText(nPage, nIndex), &CQuelmoText::m_nLayer); }
// The size of the block the text is kept in, as SetTextStringSize governs it, not a length
// measured from the string.
int CQuelmoDoc::GetTextStringSize(int nPage, int nIndex) { return ValueOf(GetText(nPage, nIndex), &CQuelmoText::m_nTextSize); }
// This is the text's own block. Writing through the pointer would bypass Edit, and with it
// CanModify and the modified flag, so changes belong in SetTextString.
LPSTR CQuelmoDoc::GetTextString(int nPage, int nIndex) { return ValueOf(GetText(nPage, nIndex), &CQuelmoText::m_pText); }
int CQuelmoDoc::GetTextLinkSize(int nPage, int nIndex) { return ValueOf(GetText(nPage, nIndex), &CQuelmoText::m_nLinkSize); }
LPSTR CQuelmoDoc::GetTextLink(int nPage, int nIndex) { return ValueOf(GetText(nPage, nIndex), &CQuelmoText::m_pLink); }
SHORT CQuelmoDoc::GetTextLinkType(int nPage, int nIndex) { return ValueOf(GetText(nPage, nIndex), &CQuelmoText::m_nLinkType); }

BOOL CQuelmoDoc::SetTextId(int nPage, int nIndex, SHORT nId) { return TEXT_EDIT.Field(&CQuelmoText::m_nId, nId); }
BOOL CQuelmoDoc::SetTextRect(int nPage, int nIndex, RECT rc) { return TEXT_EDIT.Field(&CQuelmoText::m_rcText, rc); }

BOOL CQuelmoDoc::SetTextFont(int nPage, int nIndex, const LOGFONT* pLogFont)
{
    // The first lambda gives Edit the address of the font to change. The last one is empty because
    // nothing besides the font has to be done here.
    return TEXT_EDIT.LogFont([](CQuelmoText& e) { return &e.m_lfText; }, pLogFont, [] {});
}

BOOL CQuelmoDoc::SetTextColor(int nPage, int nIndex, COLORREF cr) { return TEXT_EDIT.Field(&CQuelmoText::m_crText, cr); }
BOOL CQuelmoDoc::SetTextLayer(int nPage, int nIndex, SHORT n) { return TEXT_EDIT.Field(&CQuelmoText::m_nLayer, n); }
BOOL CQuelmoDoc::SetTextStringSize(int nPage, int nIndex, int n) { return TEXT_EDIT.BlockSize(&CQuelmoText::SetTextSize, n); }

BOOL CQuelmoDoc::SetTextString(int nPage, int nIndex, LPCSTR psz)
{
    // The caller gives no length; the block's pointer goes in together with its own size field.
    return TEXT_EDIT.BlockText(&CQuelmoText::m_pText, &CQuelmoText::m_nTextSize, psz);
}

BOOL CQuelmoDoc::SetTextLinkSize(int nPage, int nIndex, int n) { return TEXT_EDIT.BlockSize(&CQuelmoText::SetLinkSize, n); }

BOOL CQuelmoDoc::SetTextLink(int nPage, int nIndex, LPCSTR psz)
{
    // The link has a block and a size apart from the text's, so a new text size does nothing for
    // it.
    return TEXT_EDIT.BlockText(&CQuelmoText::m_pLink, &CQuelmoText::m_nLinkSize, psz);
}

BOOL CQuelmoDoc::SetTextLinkType(int nPage, int nIndex, SHORT n) { return TEXT_EDIT.Field(&CQuelmoText::m_nLinkType, n); }

// ---------------------------------------------------------------------------
// Lines and figures

SHORT CQuelmoDoc::GetLineId(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_nId); }
POINT* CQuelmoDoc::GetLineStart(POINT* pPoint, int nPage, int nIndex)
{
    return PointOut(pPoint, GetLine(nPage, nIndex), &CQuelmoLine::m_ptStart);
}
POINT* CQuelmoDoc::GetLineEnd(POINT* pPoint, int nPage, int nIndex)
{
    return PointOut(pPoint, GetLine(nPage, nIndex), &CQuelmoLine::m_ptEnd);
}
BYTE CQuelmoDoc::GetLineKind(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_byKind); }
SHORT CQuelmoDoc::GetLineStyle(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_nStyle); }
SHORT CQuelmoDoc::GetLineWidth(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_nWidth); }
COLORREF CQuelmoDoc::GetLineColor(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_crLine); }
// Setting1 is the BYTE field m_byLineSetting, Setting2 the SHORT field m_nLineSetting. They are
// separate values with names easily swapped; the setters keep the same pairing.
BYTE CQuelmoDoc::GetLineSetting1(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_byLineSetting); }
COLORREF CQuelmoDoc::GetLineFillColor(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_crFill); }
SHORT CQuelmoDoc::GetLineSetting2(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_nLineSetting); }
int CQuelmoDoc::GetLineDataSize(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_nDataSize); }
LPBYTE CQuelmoDoc::GetLineData(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_pData); }
SHORT CQuelmoDoc::GetLineLayer(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_nLayer); }
int CQuelmoDoc::GetLineLinkSize(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_nLinkSize); }
LPSTR CQuelmoDoc::GetLineLink(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_pLink); }
SHORT CQuelmoDoc::GetLineLinkType(int nPage, int nIndex) { return ValueOf(GetLine(nPage, nIndex), &CQuelmoLine::m_nLinkType); }

BOOL CQuelmoDoc::SetLineId(int nPage, int nIndex, SHORT nId) { return LINE_EDIT.Field(&CQuelmoLine::m_nId, nId); }

BOOL CQuelmoDoc::SetLineStart(int nPage, int nIndex, int x, int y)
{
    return LINE_EDIT.Field(&CQuelmoLine::m_ptStart, POINT{x, y});
}

BOOL CQuelmoDoc::SetLineEnd(int nPage, int nIndex, int x, int y)
{
    return LINE_EDIT.Field(&CQuelmoLine::m_ptEnd, POINT{x, y});
}

// A kind above the limit is not stored: 7 goes in, 8 leaves the line as it was. The range test
// sits in the change step, so such a kind still goes through Apply.
BOOL CQuelmoDoc::SetLineKind(int nPage, int nIndex, BYTE byKind)
{
    // The first lambda tells whether the line has this kind already, the second writes it. The
    // other Apply calls for page objects are built the same way.
    return LINE_EDIT.Apply([&](CQuelmoLine& e) { return e.m_byKind == byKind; },
                           [&](CQuelmoLine& e) {
                               if (byKind <= kMaxLineKind)
                                   e.m_byKind = byKind;
                           });
}

BOOL CQuelmoDoc::SetLineStyle(int nPage, int nIndex, SHORT nStyle)
{
    return LINE_EDIT.Apply([&](CQuelmoLine& e) { return e.m_nStyle == nStyle; },
                           [&](CQuelmoLine& e) {
                               // A SHORT can be negative, so both ends are tested: -1 and 7 leave
                               // the style alone, 0 and 6 are stored.
                               if (nStyle >= 0 && nStyle <= kMaxLineStyle)
                                   e.m_nStyle = nStyle;
                           });
}

BOOL CQuelmoDoc::SetLineWidth(int nPage, int nIndex, SHORT n) { return LINE_EDIT.Field(&CQuelmoLine::m_nWidth, n); }
BOOL CQuelmoDoc::SetLineColor(int nPage, int nIndex, COLORREF cr) { return LINE_EDIT.Field(&CQuelmoLine::m_crLine, cr); }
BOOL CQuelmoDoc::SetLineSetting1(int nPage, int nIndex, BYTE b) { return LINE_EDIT.Field(&CQuelmoLine::m_byLineSetting, b); }
BOOL CQuelmoDoc::SetLineFillColor(int nPage, int nIndex, COLORREF cr) { return LINE_EDIT.Field(&CQuelmoLine::m_crFill, cr); }
BOOL CQuelmoDoc::SetLineSetting2(int nPage, int nIndex, SHORT n) { return LINE_EDIT.Field(&CQuelmoLine::m_nLineSetting, n); }
BOOL CQuelmoDoc::SetLineDataSize(int nPage, int nIndex, int n) { return LINE_EDIT.BlockSize(&CQuelmoLine::SetDataSize, n); }

BOOL CQuelmoDoc::SetLineData(int nPage, int nIndex, const void* pData)
{
    // Null is refused before Edit is built, since SameBlock would hand it to memcmp.
    if (!pData)
        return FALSE;
    // The test reads m_nDataSize bytes, so pData must be at least that long. With a data size of 0
    // it is true at once; SetLineDataSize therefore has to come before this call.
    return LINE_EDIT.Apply([&](CQuelmoLine& e) { return SameBlock(e.m_pData, e.m_nDataSize, pData); },
                           [&](CQuelmoLine& e) { e.SetData(pData); });
}

BOOL CQuelmoDoc::SetLineLayer(int nPage, int nIndex, SHORT n) { return LINE_EDIT.Field(&CQuelmoLine::m_nLayer, n); }
BOOL CQuelmoDoc::SetLineLinkSize(int nPage, int nIndex, int n) { return LINE_EDIT.BlockSize(&CQuelmoLine::SetLinkSize, n); }

BOOL CQuelmoDoc::SetLineLink(int nPage, int nIndex, LPCSTR psz)
{
    return LINE_EDIT.BlockText(&CQuelmoLine::m_pLink, &CQuelmoLine::m_nLinkSize, psz);
}

BOOL CQuelmoDoc::SetLineLinkType(int nPage, int nIndex, SHORT n) { return LINE_EDIT.Field(&CQuelmoLine::m_nLinkType, n); }

// ---------------------------------------------------------------------------
// Pictures

SHORT CQuelmoDoc::GetBitmapId(int nPage, int nIndex) { return ValueOf(GetBitmap(nPage, nIndex), &CQuelmoBitmap::m_nId); }

RECT* CQuelmoDoc::GetBitmapRect(RECT* pRect, int nPage, int nIndex)
{
    const CQuelmoBitmap* p = GetBitmap(nPage, nIndex);
    return CopyRectOut(pRect, p ? &p->m_rcBitmap : nullptr);
}

SHORT CQuelmoDoc::GetBitmapLayer(int nPage, int nIndex) { return ValueOf(GetBitmap(nPage, nIndex), &CQuelmoBitmap::m_nLayer); }
int CQuelmoDoc::GetBitmapDataSize(int nPage, int nIndex) { return ValueOf(GetBitmap(nPage, nIndex), &CQuelmoBitmap::m_nDibSize); }
LPBYTE CQuelmoDoc::GetBitmapData(int nPage, int nIndex) { return ValueOf(GetBitmap(nPage, nIndex), &CQuelmoBitmap::m_pDib); }
int CQuelmoDoc::GetBitmapLinkSize(int nPage, int nIndex) { return ValueOf(GetBitmap(nPage, nIndex), &CQuelmoBitmap::m_nLinkSize); }
LPSTR CQuelmoDoc::GetBitmapLink(int nPage, int nIndex) { return ValueOf(GetBitmap(nPage, nIndex), &CQuelmoBitmap::m_pLink); }
SHORT CQuelmoDoc::GetBitmapLinkType(int nPage, int nIndex) { return ValueOf(GetBitmap(nPage, nIndex), &CQuelmoBitmap::m_nLinkType); }

BOOL CQuelmoDoc::SetBitmapId(int nPage, int nIndex, SHORT nId) { return BITMAP_EDIT.Field(&CQuelmoBitmap::m_nId, nId); }
BOOL CQuelmoDoc::SetBitmapRect(int nPage, int nIndex, RECT rc) { return BITMAP_EDIT.Field(&CQuelmoBitmap::m_rcBitmap, rc); }
BOOL CQuelmoDoc::SetBitmapLayer(int nPage, int nIndex, SHORT n) { return BITMAP_EDIT.Field(&CQuelmoBitmap::m_nLayer, n); }

BOOL CQuelmoDoc::SetBitmapDataSize(int nPage, int nIndex, int n)
{
    // A negative size gives FALSE from the && before Edit exists, so CanModify is not asked. Size
    // 0 goes on to SetDibSize.
    return n >= 0 && BITMAP_EDIT.ChangeList([&](CQuelmoBitmap& e) {
        // If the resize fails, format and source stay as they are. Dropping them first would lose
        // the source for a change that did not happen.
        if (!e.SetDibSize(n))
            return false;
        BecomePlainDib(e);
        return true;
    });
}

BOOL CQuelmoDoc::SetBitmapData(int nPage, int nIndex, const void* pData)
{
    if (!pData)
        return FALSE;
    // While the bytes match the stored DIB, the source still belongs to the picture, so
    // BecomePlainDib is left to the change step. As with line data, the size must be set
    // beforehand.
    return BITMAP_EDIT.Apply([&](CQuelmoBitmap& e) { return SameBlock(e.m_pDib, e.m_nDibSize, pData); },
                             [&](CQuelmoBitmap& e) {
                                 e.SetDib(pData);
                                 // The old source would bring back the former picture, so it goes
                                 // once the new bytes are in.
                                 BecomePlainDib(e);
                             });
}

BOOL CQuelmoDoc::SetBitmapLinkSize(int nPage, int nIndex, int n) { return BITMAP_EDIT.BlockSize(&CQuelmoBitmap::SetLinkSize, n); }

BOOL CQuelmoDoc::SetBitmapLink(int nPage, int nIndex, LPCSTR psz)
{
    return BITMAP_EDIT.BlockText(&CQuelmoBitmap::m_pLink, &CQuelmoBitmap::m_nLinkSize, psz);
}

BOOL CQuelmoDoc::SetBitmapLinkType(int nPage, int nIndex, SHORT n) { return BITMAP_EDIT.Field(&CQuelmoBitmap::m_nLinkType, n); }

// ---------------------------------------------------------------------------
// Stamps

SHORT CQuelmoDoc::GetStampId(int nPage, int nIndex) { return ValueOf(GetStamp(nPage, nIndex), &CQuelmoStamp::m_nId); }
SHORT CQuelmoDoc::GetStampCode(int nPage, int nIndex) { return ValueOf(GetStamp(nPage, nIndex), &CQuelmoStamp::m_nCode); }

int CQuelmoDoc::GetStampDataSize(int nPage, int nIndex)
{
    const CQuelmoStamp* p = GetStamp(nPage, nIndex);
    // Stamp bytes live in an array that knows its own size, so there is no size field for ValueOf
    // to read and the null test is made here.
    return p ? p->m_arData.GetSize() : 0;
}

BYTE CQuelmoDoc::GetStampDataByte(int nPage, int nIndex, int i)
{
    const CQuelmoStamp* p = GetStamp(nPage, nIndex);
    // A 0 may be a stored byte or a missing stamp; GetStampDataSize tells how many bytes there
    // are.
    return p ? ByteAt(p->m_arData, i) : 0;
}

POINT* CQuelmoDoc::GetStampPosition(POINT* pPoint, int nPage, int nIndex)
{
    const CQuelmoStamp* p = GetStamp(nPage, nIndex);
    // A stamp keeps x and y as two fields, not as a POINT, so PointOut does not fit. The rules are
    // the same: 0, 0 for a missing stamp, no write to a null buffer.
    if (pPoint)
        *pPoint = p ? POINT{p->m_nX, p->m_nY} : POINT{0, 0};
    return pPoint;
}

SHORT CQuelmoDoc::GetStampStaffHeight(int nPage, int nIndex) { return ValueOf(GetStamp(nPage, nIndex), &CQuelmoStamp::m_nStaffHeight); }
SHORT CQuelmoDoc::GetStampSetting(int nPage, int nIndex) { return ValueOf(GetStamp(nPage, nIndex), &CQuelmoStamp::m_nStampSetting); }
COLORREF CQuelmoDoc::GetStampColor(int nPage, int nIndex) { return ValueOf(GetStamp(nPage, nIndex), &CQuelmoStamp::m_crStamp); }
SHORT CQuelmoDoc::GetStampLayer(int nPage, int nIndex) { return ValueOf(GetStamp(nPage, nIndex), &CQuelmoStamp::m_nLayer); }
int CQuelmoDoc::GetStampLinkSize(int nPage, int nIndex) { return ValueOf(GetStamp(nPage, nIndex), &CQuelmoStamp::m_nLinkSize); }
LPSTR CQuelmoDoc::GetStampLink(int nPage, int nIndex) { return ValueOf(GetStamp(nPage, nIndex), &CQuelmoStamp::m_pLink); }
SHORT CQuelmoDoc::GetStampLinkType(int nPage, int nIndex) { return ValueOf(GetStamp(nPage, nIndex), &CQuelmoStamp::m_nLinkType); }

BOOL CQuelmoDoc::SetStampId(int nPage, int nIndex, SHORT nId) { return STAMP_EDIT.Field(&CQuelmoStamp::m_nId, nId); }
BOOL CQuelmoDoc::SetStampCode(int nPage, int nIndex, SHORT n) { return STAMP_EDIT.Field(&CQuelmoStamp::m_nCode, n); }

BOOL CQuelmoDoc::SetStampDataSize(int nPage, int nIndex, int n)
{
    // A negative n gives FALSE without an Edit being built. The array's present size is what
    // decides whether there is something to do.
    return n >= 0 && STAMP_EDIT.Apply([&](CQuelmoStamp& e) { return e.m_arData.GetSize() == n; },
                                      [&](CQuelmoStamp& e) { ResizeBytes(e.m_arData, n); });
}

BOOL CQuelmoDoc::ResetStampData(int nPage, int nIndex, int n)
{
    // Unlike SetStampDataSize this makes no comparison: ResetBytes runs even if the array already
    // holds n bytes, and the lambda reports a change by returning true.
    return n >= 0 && STAMP_EDIT.ChangeList([&](CQuelmoStamp& e) {
        ResetBytes(e.m_arData, n);
        return true;
    });
}

BOOL CQuelmoDoc::SetStampDataByte(int nPage, int nIndex, int i, BYTE b)
{
    // The test runs before the range check below, so ByteAt has to bear an index outside the data.
    return STAMP_EDIT.Apply([&](CQuelmoStamp& e) { return ByteAt(e.m_arData, i) == b; },
                            [&](CQuelmoStamp& e) {
                                // Writing a byte does not lengthen the array: with 4 bytes,
                                // indexes 0 to 3 are written and 4 is ignored. SetStampDataSize
                                // has to make the room first.
                                if (i >= 0 && i < e.m_arData.GetSize())
                                    e.m_arData.SetAt(i, b);
                            });
}

BOOL CQuelmoDoc::SetStampPosition(int nPage, int nIndex, int x, int y)
{
    // Both coordinates belong to one test: going from 10, 20 to 10, 35 the x agrees but the y does
    // not, so the position differs and both are written.
    return STAMP_EDIT.Apply([&](CQuelmoStamp& e) { return e.m_nX == x && e.m_nY == y; },
                            [&](CQuelmoStamp& e) {
                                e.m_nX = x;
                                e.m_nY = y;
                            });
}

BOOL CQuelmoDoc::SetStampStaffHeight(int nPage, int nIndex, SHORT n) { return STAMP_EDIT.Field(&CQuelmoStamp::m_nStaffHeight, n); }
BOOL CQuelmoDoc::SetStampSetting(int nPage, int nIndex, SHORT n) { return STAMP_EDIT.Field(&CQuelmoStamp::m_nStampSetting, n); }
BOOL CQuelmoDoc::SetStampColor(int nPage, int nIndex, COLORREF cr) { return STAMP_EDIT.Field(&CQuelmoStamp::m_crStamp, cr); }
BOOL CQuelmoDoc::SetStampLayer(int nPage, int nIndex, SHORT n) { return STAMP_EDIT.Field(&CQuelmoStamp::m_nLayer, n); }
BOOL CQuelmoDoc::SetStampLinkSize(int nPage, int nIndex, int n) { return STAMP_EDIT.BlockSize(&CQuelmoStamp::SetLinkSize, n); }

BOOL CQuelmoDoc::SetStampLink(int nPage, int nIndex, LPCSTR psz)
{
    return STAMP_EDIT.BlockText(&CQuelmoStamp::m_pLink, &CQuelmoStamp::m_nLinkSize, psz);
}

BOOL CQuelmoDoc::SetStampLinkType(int nPage, int nIndex, SHORT n) { return STAMP_EDIT.Field(&CQuelmoStamp::m_nLinkType, n); }
