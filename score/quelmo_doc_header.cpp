// Header and tune attributes of the document interface.
#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {

// The four paper setters lay the pages out again once they wrote.
template <class Same, class Write>
BOOL EditPaper(CQuelmoDoc& doc, CQuelmoHeader* pHeader, Same&& same, Write&& write)
{
    // Set only from inside the write callback, so it tells a write that really ran from an Apply
    // that returned nonzero without calling it. The BOOL result alone cannot tell the two apart.
    bool bWritten = false;
    // The lambdas hold references to locals of this call and of the setter above it, so they are
    // valid only while Apply runs and must not be kept.
    const BOOL b = Edit(doc, pHeader, {}).Apply(same, [&](CQuelmoHeader& h) {
        write(h);
        bWritten = true;
    });
    // Both conditions are needed: an unchanged value then costs no new layout, and a failed edit
    // refreshes nothing. The null sender means that no view is left out of the update.
    if (b && bWritten)
        doc.UpdateAllViews(nullptr, 0, nullptr);
    return b;
}

// Valid indexes are 0, 1 and 2. The accessors here that index a tune text array themselves ask
// this first, so -1 or 3 never forms an element address.
bool IsTuneTextIndex(int nIndex) { return nIndex >= 0 && nIndex < 3; }

} // namespace

// Header and tune data go to the hook with every level -1.
#define HEADER_EDIT Edit(*this, m_pHeader.get(), {})
// The rule is chosen setter by setter: kScoreData for the title and the tune texts, kModifiedOnly
// for most of the measure number settings. The macro expands to this and m_pTune, so it works only
// inside CQuelmoDoc members.
#define TUNE_EDIT(rule) Edit(*this, m_pTune.get(), {}, rule)

// ---------------------------------------------------------------------------
// Header

WORD CQuelmoDoc::GetResolution() { return m_pHeader->m_nResolution; }
// The header getters read through m_pHeader with no null check, so a header has to exist first. A
// string getter returns a pointer to the header's own text; copy it to keep it beyond a later
// change.
LPCSTR CQuelmoDoc::GetFileSignature() { return m_pHeader->m_szSignature; }
LPCSTR CQuelmoDoc::GetFileComment() { return m_pHeader->m_szComment; }
LPCSTR CQuelmoDoc::GetFileVersion() { return m_pHeader->m_szVersion; }
LPCSTR CQuelmoDoc::GetCreatorName() { return m_pHeader->m_szCreator; }
LPCSTR CQuelmoDoc::GetCreatorVersion() { return m_pHeader->m_szCreatorVersion; }
BYTE CQuelmoDoc::GetPlatform() { return m_pHeader->m_byPlatform; }
BYTE CQuelmoDoc::GetPaperSize() { return m_pHeader->m_byPaperSize; }
SHORT CQuelmoDoc::GetPaperWidth() { return m_pHeader->m_nPaperWidth; }
SHORT CQuelmoDoc::GetPaperHeight() { return m_pHeader->m_nPaperHeight; }
BYTE CQuelmoDoc::GetPaperOrientation() { return m_pHeader->m_byOrientation; }
SHORT CQuelmoDoc::GetPageMargin1() { return m_pHeader->m_nPageMargin1; }
SHORT CQuelmoDoc::GetPageMargin2() { return m_pHeader->m_nPageMargin2; }
SHORT CQuelmoDoc::GetPageMargin3() { return m_pHeader->m_nPageMargin3; }
SHORT CQuelmoDoc::GetPageMargin4() { return m_pHeader->m_nPageMargin4; }
// The result goes out through the caller's RECT, and the pointer comes back so that the call can
// stand inside an expression.
RECT* CQuelmoDoc::GetPageHeaderRect(RECT* pRect) { return CopyRectOut(pRect, &m_pHeader->m_rcPageHeader); }
BYTE CQuelmoDoc::GetPageHeaderSetting() { return m_pHeader->m_byPageHeaderSetting; }
LPCSTR CQuelmoDoc::GetPageHeaderText() { return m_pHeader->m_szPageHeader; }
// This is the address of the live LOGFONT, not a snapshot: it dies with the header and shows later
// font changes.
const LOGFONT* CQuelmoDoc::GetPageHeaderLogFont() { return &m_pHeader->m_lfPageHeader; }
COLORREF CQuelmoDoc::GetPageHeaderColor() { return m_pHeader->m_crPageHeader; }
RECT* CQuelmoDoc::GetPageFooterRect(RECT* pRect) { return CopyRectOut(pRect, &m_pHeader->m_rcPageFooter); }
BYTE CQuelmoDoc::GetPageFooterSetting() { return m_pHeader->m_byPageFooterSetting; }
LPCSTR CQuelmoDoc::GetPageFooterText() { return m_pHeader->m_szPageFooter; }
const LOGFONT* CQuelmoDoc::GetPageFooterLogFont() { return &m_pHeader->m_lfPageFooter; }
COLORREF CQuelmoDoc::GetPageFooterColor() { return m_pHeader->m_crPageFooter; }
const LOGFONT* CQuelmoDoc::GetPartNameLogFont() { return &m_pHeader->m_lfPartName; }
COLORREF CQuelmoDoc::GetPartNameColor() { return m_pHeader->m_crPartName; }
const LOGFONT* CQuelmoDoc::GetLyricLogFont() { return &m_pHeader->m_lfLyric; }
COLORREF CQuelmoDoc::GetLyricColor() { return m_pHeader->m_crLyric; }
const LOGFONT* CQuelmoDoc::GetExtraLogFont() { return &m_pHeader->m_lfExtra; }
COLORREF CQuelmoDoc::GetExtraFontColor() { return m_pHeader->m_crExtra; }
const LOGFONT* CQuelmoDoc::GetRehearsalMarkLogFont() { return &m_pHeader->m_lfRehearsalMark; }
SHORT CQuelmoDoc::GetRehearsalMarkFrame() { return m_pHeader->m_nRehearsalMarkFrame; }
COLORREF CQuelmoDoc::GetRehearsalMarkColor() { return m_pHeader->m_crRehearsalMark; }
LPCSTR CQuelmoDoc::GetMusicFontName() { return m_pHeader->m_szMusicFont; }
SHORT CQuelmoDoc::GetHeaderSetting1() { return m_pHeader->m_nHeaderSetting1; }
SHORT CQuelmoDoc::GetHeaderSetting2() { return m_pHeader->m_nHeaderSetting2; }
SHORT CQuelmoDoc::GetHeaderSetting3() { return m_pHeader->m_nHeaderSetting3; }
SHORT CQuelmoDoc::GetHeaderSetting4() { return m_pHeader->m_nHeaderSetting4; }

// Zero is turned down before an Edit is even built, so the hook is not asked about it and the
// stored resolution stays.
BOOL CQuelmoDoc::SetResolution(WORD n) { return n != 0 && HEADER_EDIT.Field(&CQuelmoHeader::m_nResolution, n); }
BOOL CQuelmoDoc::SetFileSignature(LPCSTR psz) { return HEADER_EDIT.Text(&CQuelmoHeader::m_szSignature, psz); }
BOOL CQuelmoDoc::SetFileComment(LPCSTR psz) { return HEADER_EDIT.Text(&CQuelmoHeader::m_szComment, psz); }
BOOL CQuelmoDoc::SetCreatorName(LPCSTR psz) { return HEADER_EDIT.Text(&CQuelmoHeader::m_szCreator, psz); }
BOOL CQuelmoDoc::SetCreatorVersion(LPCSTR psz) { return HEADER_EDIT.Text(&CQuelmoHeader::m_szCreatorVersion, psz); }

BOOL CQuelmoDoc::SetPlatform(BYTE b)
{
    // The comparison runs on the raw argument, before the range test in the write callback.
    return HEADER_EDIT.Apply([&](CQuelmoHeader& h) { return h.m_byPlatform == b; },
                             [&](CQuelmoHeader& h) {
                                 // Only 0 and 1 are stored. With b = 2 the comparison finds a
                                 // difference, yet the callback leaves the field as it was.
                                 if (b == 0 || b == 1)
                                     h.m_byPlatform = b;
                             });
}

BOOL CQuelmoDoc::SetPaperSize(BYTE b)
{
    // Paper setters go through EditPaper instead of HEADER_EDIT because the views must follow the
    // new paper; a new paper field needs the same route.
    return EditPaper(*this, m_pHeader.get(), [&](CQuelmoHeader& h) { return h.m_byPaperSize == b; },
                     [&](CQuelmoHeader& h) { WritePaperSize(h, b); });
}

BOOL CQuelmoDoc::SetPaperWidth(SHORT n)
{
    // The no-change test looks at the stored width and n alone. What WritePaperWidth makes of n
    // plays no part in it.
    return EditPaper(*this, m_pHeader.get(), [&](CQuelmoHeader& h) { return h.m_nPaperWidth == n; },
                     [&](CQuelmoHeader& h) { WritePaperWidth(h, n); });
}

BOOL CQuelmoDoc::SetPaperHeight(SHORT n)
{
    return EditPaper(*this, m_pHeader.get(), [&](CQuelmoHeader& h) { return h.m_nPaperHeight == n; },
                     [&](CQuelmoHeader& h) { WritePaperHeight(h, n); });
}

BOOL CQuelmoDoc::SetPaperOrientation(BYTE b)
{
    return EditPaper(*this, m_pHeader.get(), [&](CQuelmoHeader& h) { return h.m_byOrientation == b; },
                     [&](CQuelmoHeader& h) { WritePaperOrientation(h, b); });
}

// Margins are plain field writes: unlike the paper setters, these make no UpdateAllViews call of
// their own.
BOOL CQuelmoDoc::SetPageMargin1(SHORT n) { return HEADER_EDIT.Field(&CQuelmoHeader::m_nPageMargin1, n); }
BOOL CQuelmoDoc::SetPageMargin2(SHORT n) { return HEADER_EDIT.Field(&CQuelmoHeader::m_nPageMargin2, n); }
BOOL CQuelmoDoc::SetPageMargin3(SHORT n) { return HEADER_EDIT.Field(&CQuelmoHeader::m_nPageMargin3, n); }
BOOL CQuelmoDoc::SetPageMargin4(SHORT n) { return HEADER_EDIT.Field(&CQuelmoHeader::m_nPageMargin4, n); }
BOOL CQuelmoDoc::SetPageHeaderRect(RECT rc) { return HEADER_EDIT.Field(&CQuelmoHeader::m_rcPageHeader, rc); }
BOOL CQuelmoDoc::SetPageFooterRect(RECT rc) { return HEADER_EDIT.Field(&CQuelmoHeader::m_rcPageFooter, rc); }

BOOL CQuelmoDoc::SetPartNameLogFont(const LOGFONT* p)
{
    // The last argument hands Edit the font creation step that belongs to this field. Writing
    // m_lfPartName directly would bypass it, along with the hook.
    return HEADER_EDIT.LogFont([](CQuelmoHeader& h) { return &h.m_lfPartName; }, p, [this] { CreatePartNameFont(); });
}

BOOL CQuelmoDoc::SetPartNameColor(COLORREF cr) { return HEADER_EDIT.Field(&CQuelmoHeader::m_crPartName, cr); }
BOOL CQuelmoDoc::SetMusicFontName(LPCSTR psz) { return HEADER_EDIT.Text(&CQuelmoHeader::m_szMusicFont, psz); }
BOOL CQuelmoDoc::SetHeaderSetting1(SHORT n) { return HEADER_EDIT.Field(&CQuelmoHeader::m_nHeaderSetting1, n); }
BOOL CQuelmoDoc::SetHeaderSetting2(SHORT n) { return HEADER_EDIT.Field(&CQuelmoHeader::m_nHeaderSetting2, n); }
BOOL CQuelmoDoc::SetHeaderSetting3(SHORT n) { return HEADER_EDIT.Field(&CQuelmoHeader::m_nHeaderSetting3, n); }
BOOL CQuelmoDoc::SetHeaderSetting4(SHORT n) { return HEADER_EDIT.Field(&CQuelmoHeader::m_nHeaderSetting4, n); }

// ---------------------------------------------------------------------------
// Tune

RECT* CQuelmoDoc::GetTitleRect(RECT* pRect) { return CopyRectOut(pRect, &m_pTune->m_rcTitle); }
LPCSTR CQuelmoDoc::GetTitle() { return m_pTune->m_szTitle; }
const LOGFONT* CQuelmoDoc::GetTitleLogFont() { return &m_pTune->m_lfTitle; }
COLORREF CQuelmoDoc::GetTitleColor() { return m_pTune->m_crTitle; }

RECT* CQuelmoDoc::GetTuneTextRect(RECT* pRect, int i)
{
    // For an index outside 0..2 the source is null, and CopyRectOut decides what the caller gets.
    // SetTuneTextRect dereferences this result, so it has to stay readable in that case too.
    return CopyRectOut(pRect, IsTuneTextIndex(i) ? &m_pTune->m_rcTuneText[i] : nullptr);
}

// A bad index gives nullptr, which differs from an existing but empty text. SetTuneText passes
// this pointer on to SameFixedText, which therefore has to accept null.
LPCSTR CQuelmoDoc::GetTuneText(int i) { return IsTuneTextIndex(i) ? m_pTune->m_szTuneText[i] : nullptr; }
const LOGFONT* CQuelmoDoc::GetTuneTextLogFont(int i) { return IsTuneTextIndex(i) ? &m_pTune->m_lfTuneText[i] : nullptr; }
// A bad index gives 0, which is also the value of black, so the caller cannot tell the two apart
// by the result.
COLORREF CQuelmoDoc::GetTuneTextColor(int i) { return IsTuneTextIndex(i) ? m_pTune->m_crTuneText[i] : 0; }
int CQuelmoDoc::GetTuneSetting1() { return m_pTune->m_nTuneSetting1; }
BOOL CQuelmoDoc::GetTuneSetting2() { return m_pTune->m_bTuneSetting2 ? TRUE : FALSE; }

void CQuelmoDoc::GetTuneTimeSignature(BYTE* pTimeSig)
{
    // A null buffer is ignored; otherwise it must have room for two bytes, the Num field at 0 and
    // the Den field at 1.
    if (!pTimeSig)
        return;
    pTimeSig[0] = m_pTune->m_byTimeSigNum;
    pTimeSig[1] = m_pTune->m_byTimeSigDen;
}

BOOL CQuelmoDoc::GetTuneSetting3() { return m_pTune->m_bTuneSetting3; }
BYTE CQuelmoDoc::GetMeasureNumberSetting1() { return m_pTune->m_byMeasureNumberSetting1; }
BOOL CQuelmoDoc::IsMeasureNumberBoxed() { return m_pTune->m_bMeasureNumberBoxed; }
BOOL CQuelmoDoc::GetMeasureNumberSetting2() { return m_pTune->m_bMeasureNumberSetting2; }
SHORT CQuelmoDoc::GetMeasureNumberDistance() { return m_pTune->m_nMeasureNumberDistance; }
const LOGFONT* CQuelmoDoc::GetMeasureNumberLogFont() { return &m_pTune->m_lfMeasureNumber; }
COLORREF CQuelmoDoc::GetMeasureNumberColor() { return m_pTune->m_crMeasureNumber; }
int CQuelmoDoc::GetPageCount() { return m_pTune->m_arPages.GetSize(); }

BOOL CQuelmoDoc::SetTitleRect(RECT rc) { return TUNE_EDIT(kScoreData).Field(&CQuelmoTune::m_rcTitle, rc); }

BOOL CQuelmoDoc::SetTuneTextRect(int i, RECT rc)
{
    return TUNE_EDIT(kScoreData)
        .Apply(
            [&](CQuelmoTune&) {
                // Scratch space for the getter; the comparison uses the rectangle it returns. The
                // index is not checked here, so t.SetTuneTextRect receives it as given.
                RECT rcStored;
                return *GetTuneTextRect(&rcStored, i) == rc;
            },
            [&](CQuelmoTune& t) { t.SetTuneTextRect(i, rc); });
}

BOOL CQuelmoDoc::SetTuneText(int i, LPCSTR psz)
{
    // Null is refused before the hook is asked. To clear a text, pass an empty string.
    if (!psz)
        return FALSE;
    // Another index has no text: only the empty text is no change there.
    return TUNE_EDIT(kScoreData)
        .Apply([&](CQuelmoTune&) { return SameFixedText(GetTuneText(i), sizeof m_pTune->m_szTuneText[0], psz); },
               [&](CQuelmoTune& t) {
                   // With index 3 and a non-empty text the callback runs but stores nothing. For a
                   // valid index WriteFixedText gets the size of that one text buffer, which is
                   // the limit it has to keep.
                   if (IsTuneTextIndex(i))
                       WriteFixedText(t.m_szTuneText[i], sizeof t.m_szTuneText[i], psz);
               });
}

BOOL CQuelmoDoc::SetTuneTextLogFont(int i, const LOGFONT* p)
{
    // The accessor returns null for a bad index, so Edit's LogFont has to cope with a missing
    // target. The font step captures i by value and recreates just that text's font.
    return TUNE_EDIT(kScoreData)
        .LogFont([i](CQuelmoTune& t) { return IsTuneTextIndex(i) ? &t.m_lfTuneText[i] : nullptr; }, p,
                 [this, i] { CreateTuneTextFont(i); });
}

BOOL CQuelmoDoc::SetTuneTextColor(int i, COLORREF cr)
{
    // The getter supplies the old value, so index 3 with colour 0 counts as no change, while index
    // 3 with colour 255 reaches the callback and is dropped there.
    return TUNE_EDIT(kScoreData)
        .Apply([&](CQuelmoTune&) { return GetTuneTextColor(i) == cr; },
               [&](CQuelmoTune& t) {
                   if (IsTuneTextIndex(i))
                       t.m_crTuneText[i] = cr;
               });
}

BOOL CQuelmoDoc::SetTuneSetting2(BOOL bValue)
{
    // The hook comes first; the value is stored (as 0 or 1) whatever it was.
    return GuardMemory(*this, [&]() -> BOOL {
        // Five times -1 names no page, system, part, measure or symbol, as for other tune data. A
        // refusal returns before any flag or value is touched.
        if (!CanModify(-1, -1, -1, -1, -1))
            return FALSE;
        // The stored side is reduced to 0 or 1 first, so passing TRUE while the setting is on
        // matches and raises neither flag.
        if (bValue != (m_pTune->m_bTuneSetting2 ? 1 : 0)) {
            SetScoreChanged(TRUE);
            SetModifiedFlag(TRUE);
        }
        m_pTune->m_bTuneSetting2 = bValue ? 1 : 0;
        return TRUE;
    });
}

BOOL CQuelmoDoc::SetTuneSetting3(BOOL b) { return TUNE_EDIT(kScoreData).Flag(&CQuelmoTune::m_bTuneSetting3, b); }

BOOL CQuelmoDoc::SetMeasureNumberSetting1(BYTE b)
{
    return TUNE_EDIT(kModifiedOnly).Field(&CQuelmoTune::m_byMeasureNumberSetting1, b);
}

BOOL CQuelmoDoc::SetMeasureNumberBoxed(BOOL b) { return TUNE_EDIT(kModifiedOnly).Flag(&CQuelmoTune::m_bMeasureNumberBoxed, b); }

BOOL CQuelmoDoc::SetMeasureNumberSetting2(BOOL b)
{
    return TUNE_EDIT(kModifiedOnly).Flag(&CQuelmoTune::m_bMeasureNumberSetting2, b);
}

BOOL CQuelmoDoc::SetMeasureNumberDistance(SHORT n)
{
    return TUNE_EDIT(kModifiedOnly).Field(&CQuelmoTune::m_nMeasureNumberDistance, n);
}

BOOL CQuelmoDoc::SetMeasureNumberLogFont(const LOGFONT* p)
{
    return TUNE_EDIT(kModifiedOnly)
        .LogFont([](CQuelmoTune& t) { return &t.m_lfMeasureNumber; }, p, [this] { CreateMeasureNumberFont(); });
}

// The colour takes kScoreData, as the tune text colours do, where the neighbouring measure number
// setters take kModifiedOnly.
BOOL CQuelmoDoc::SetMeasureNumberColor(COLORREF cr) { return TUNE_EDIT(kScoreData).Field(&CQuelmoTune::m_crMeasureNumber, cr); }

#undef HEADER_EDIT
#undef TUNE_EDIT
