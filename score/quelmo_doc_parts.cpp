// Pages, systems, parts and part names of the document interface.
#include "score/quelmo_doc_protocol.h"
#include "score/quelmo_list.h"

using namespace quelmo;

namespace {

// An area without width or height is empty, and so is one with its sides swapped: left 10 and
// right 10 make a width of 0. An empty title area stands for no title in IsSamePageLayout.
bool IsRectEmptyArea(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

} // namespace

// ---------------------------------------------------------------------------
// Pages and their contents

BOOL CQuelmoDoc::InsertPage(int i) { return Edit(*this, m_pTune.get(), {}).Insert(&CQuelmoTune::InsertPage, i); }
// The page list belongs to the tune, so the tune is the element edited and the path is empty. Edit
// gets no kModifiedOnly, unlike for the page's texts and stamps: a page takes its systems and
// their measures with it.
BOOL CQuelmoDoc::DeletePage(int i) { return Edit(*this, m_pTune.get(), {}).Delete(&CQuelmoTune::DeletePage, i); }
BOOL CQuelmoDoc::DeleteAllPages()
{
    return Edit(*this, m_pTune.get(), {}).DeleteAll(&CQuelmoTune::m_arPages, &CQuelmoTune::DeleteAllPages);
}

// Pages match when they have as many systems and, if bCompareHidden is set, parts hidden alike.
// Rectangles of systems and parts are not compared. The first difference found ends the checks.
BOOL CQuelmoDoc::IsSamePageLayout(int a, int b, BOOL bCompareHidden, BOOL bCheckTitle)
{
    // This comes before the title check, so page 0 matches itself even when it carries a title.
    if (a == b)
        return TRUE;
    // Page 0 carries the title.
    if (bCheckTitle && (a == 0 || b == 0) && !IsRectEmptyArea(m_pTune->m_rcTitle))
        return FALSE;
    // Systems are paired by index, so the counts must agree before the loop may use a's count for
    // both pages.
    const int nSystems = GetSystemCount(a);
    if (nSystems != GetSystemCount(b))
        return FALSE;
    // Parts are paired by index as well, within system i of both pages. IsPartHidden gives plain
    // TRUE or FALSE, so != compares the states themselves.
    if (bCompareHidden) {
        for (int i = 0; i < nSystems; ++i) {
            const int nParts = GetPartCount(a, i);
            for (int j = 0; j < nParts; ++j)
                if (IsPartHidden(a, i, j) != IsPartHidden(b, i, j))
                    return FALSE;
        }
    }
    return TRUE;
}

BOOL CQuelmoDoc::IsFirstPage(int p) { return p == 0; }

BOOL CQuelmoDoc::IsLastPage(int p, BOOL bStopAtEnd)
{
    // With bStopAtEnd, a page that begins past the end mark is not the last one, even as the final
    // entry of the list.
    if (bStopAtEnd && IsAfterEndMark(p, 0, 0))
        return FALSE;
    // With 5 pages, index 4 matches. With none the bound is -1, which no index from 0 up can
    // equal.
    return p == m_pTune->m_arPages.GetSize() - 1;
}

int CQuelmoDoc::GetSystemCount(int p) { return CountOf(GetPage(p), &CQuelmoPage::m_arSystems); }

int CQuelmoDoc::GetTextCount(int p) { return CountOf(GetPage(p), &CQuelmoPage::m_arTexts); }

int CQuelmoDoc::GetLineCount(int p) { return CountOf(GetPage(p), &CQuelmoPage::m_arLines); }

int CQuelmoDoc::GetBitmapCount(int p) { return CountOf(GetPage(p), &CQuelmoPage::m_arBitmaps); }

int CQuelmoDoc::GetStampCount(int p) { return CountOf(GetPage(p), &CQuelmoPage::m_arStamps); }

// The path names the page whose list changes, not the system, which has no place of its own before
// it is inserted.
BOOL CQuelmoDoc::InsertSystem(int p, int i) { return Edit(*this, GetPage(p), {p}).Insert(&CQuelmoPage::InsertSystem, i); }
BOOL CQuelmoDoc::DeleteSystem(int p, int i) { return Edit(*this, GetPage(p), {p}).Delete(&CQuelmoPage::DeleteSystem, i); }
BOOL CQuelmoDoc::DeleteAllSystems(int p)
{
    return Edit(*this, GetPage(p), {p}).DeleteAll(&CQuelmoPage::m_arSystems, &CQuelmoPage::DeleteAllSystems);
}

// From here to DeleteAllStamps the edits pass kModifiedOnly: texts, lines, pictures and stamps are
// not played, so the modified flag is enough.
BOOL CQuelmoDoc::InsertText(int p, int i)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).Insert(&CQuelmoPage::InsertText, i);
}
BOOL CQuelmoDoc::DeleteText(int p, int i)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).Delete(&CQuelmoPage::DeleteText, i);
}
BOOL CQuelmoDoc::DeleteAllTexts(int p)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).DeleteAll(&CQuelmoPage::m_arTexts, &CQuelmoPage::DeleteAllTexts);
}
BOOL CQuelmoDoc::InsertLine(int p, int i)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).Insert(&CQuelmoPage::InsertLine, i);
}
BOOL CQuelmoDoc::DeleteLine(int p, int i)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).Delete(&CQuelmoPage::DeleteLine, i);
}
BOOL CQuelmoDoc::DeleteAllLines(int p)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).DeleteAll(&CQuelmoPage::m_arLines, &CQuelmoPage::DeleteAllLines);
}
BOOL CQuelmoDoc::InsertBitmap(int p, int i)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).Insert(&CQuelmoPage::InsertBitmap, i);
}
BOOL CQuelmoDoc::DeleteBitmap(int p, int i)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).Delete(&CQuelmoPage::DeleteBitmap, i);
}
BOOL CQuelmoDoc::DeleteAllBitmaps(int p)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly)
        .DeleteAll(&CQuelmoPage::m_arBitmaps, &CQuelmoPage::DeleteAllBitmaps);
}
BOOL CQuelmoDoc::InsertStamp(int p, int i)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).Insert(&CQuelmoPage::InsertStamp, i);
}
BOOL CQuelmoDoc::DeleteStamp(int p, int i)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).Delete(&CQuelmoPage::DeleteStamp, i);
}
BOOL CQuelmoDoc::DeleteAllStamps(int p)
{
    return Edit(*this, GetPage(p), {p}, kModifiedOnly).DeleteAll(&CQuelmoPage::m_arStamps, &CQuelmoPage::DeleteAllStamps);
}

// ---------------------------------------------------------------------------
// Systems

BOOL CQuelmoDoc::IsFirstSystem(int, int s) { return s == 0; }

BOOL CQuelmoDoc::IsLastSystem(int p, int s, BOOL bStopAtEnd)
{
    // The mark is checked at the system's start, and the answer is FALSE for a system past it,
    // whatever its place on the page.
    if (bStopAtEnd && IsAfterEndMark(p, s, 0))
        return FALSE;
    return s == GetSystemCount(p) - 1;
}

RECT* CQuelmoDoc::GetSystemRect(RECT* pRect, int p, int s)
{
    const CQuelmoSystem* pSystem = GetSystem(p, s);
    return CopyRectOut(pRect, pSystem ? &pSystem->m_rcSystem : nullptr);
}

int CQuelmoDoc::GetPartCount(int p, int s) { return CountOf(GetSystem(p, s), &CQuelmoSystem::m_arParts); }

BOOL CQuelmoDoc::SetSystemRect(int p, int s, RECT rc) { return Edit(*this, GetSystem(p, s), {p, s}).Field(&CQuelmoSystem::m_rcSystem, rc); }
BOOL CQuelmoDoc::InsertPart(int p, int s, int i) { return Edit(*this, GetSystem(p, s), {p, s}).Insert(&CQuelmoSystem::InsertPart, i); }

BOOL CQuelmoDoc::DeletePart(int p, int s, int t)
{
    // ChangeList takes the whole removal as one lambda, so the tied objects and the part go in a
    // single edit.
    return Edit(*this, GetSystem(p, s), {p, s}).ChangeList([&](CQuelmoSystem& system) {
        // The page objects tied to the part's measures go first.
        if (const CQuelmoPart* pPart = system.m_arParts.Find(t)) {
            // This has to run before DeletePart: afterwards pPart is gone and t would name the
            // part that moved up. For part 1 with 3 measures, the last two path entries run from
            // 1, 0 to 1, 2.
            for (int m = 0; m < pPart->m_arMeasures.GetSize(); ++m) {
                const int path[4] = {p, s, t, m};
                DeleteAnchoredObjects(path, nullptr);
            }
        }
        // For a t outside the list Find gave null and no objects were touched; DeletePart's answer
        // is then the result.
        return system.DeletePart(t);
    });
}

BOOL CQuelmoDoc::DeleteAllParts(int p, int s)
{
    return Edit(*this, GetSystem(p, s), {p, s}).DeleteAll(&CQuelmoSystem::m_arParts, &CQuelmoSystem::DeleteAllParts);
}

// ---------------------------------------------------------------------------
// Parts

BOOL CQuelmoDoc::IsFirstPart(int, int, int t) { return t == 0; }

BOOL CQuelmoDoc::IsLastPart(int p, int s, int t, BOOL bStopAtEnd)
{
    // The mark is asked about for the system, not for part t, so the parts of one system are
    // treated alike.
    if (bStopAtEnd && IsAfterEndMark(p, s, 0))
        return FALSE;
    return t == GetPartCount(p, s) - 1;
}

SHORT CQuelmoDoc::GetPartAttribIndex(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_nAttribIndex); }
BYTE CQuelmoDoc::GetPartFlags(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_byFlags); }
BOOL CQuelmoDoc::GetPartFlag0(int p, int s, int t) { return (GetPartFlags(p, s, t) & 0x01) ? TRUE : FALSE; }
// The masked bit is turned into TRUE or FALSE: 0x03 & 0x02 is 2, which would not equal TRUE.
BOOL CQuelmoDoc::IsPartHidden(int p, int s, int t) { return (GetPartFlags(p, s, t) & 0x02) ? TRUE : FALSE; }
// A field of its own, not a bit of m_byFlags, so hiding a part leaves it as audible as before.
BOOL CQuelmoDoc::IsPartAudible(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_bAudible); }
// Reads the BYTE m_byPartSetting; GetPartSettingFlag reads a different field, the BOOL
// m_bPartSetting.
BYTE CQuelmoDoc::GetPartSetting(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_byPartSetting); }
BYTE CQuelmoDoc::GetPartChannel(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_byChannel); }
BYTE CQuelmoDoc::GetPartProgram(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_byProgram); }

BYTE CQuelmoDoc::GetPartRhythmNote(int p, int s, int t, int i)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    // Indexes 0 to 2 are served. The part is tested first, so the array is not touched for a
    // missing one; a wrong part or index gives 0.
    return pPart && i >= 0 && i < 3 ? pPart->m_byRhythmNote[i] : 0;
}

// Signed, unlike the part's BYTE values: -2 passed on through a BYTE would turn into 254.
int8_t CQuelmoDoc::GetPartTranspose(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_chTranspose); }

RECT* CQuelmoDoc::GetPartRect(RECT* pRect, int p, int s, int t)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    return CopyRectOut(pRect, pPart ? &pPart->m_rcPart : nullptr);
}

int CQuelmoDoc::GetPartNameCount(int p, int s, int t) { return CountOf(GetPart(p, s, t), &CQuelmoPart::m_arPartNames); }

BYTE CQuelmoDoc::GetPartStaffKind(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_byStaffKind); }
SHORT CQuelmoDoc::GetPartStaffLeft(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_nStaffLeft); }
SHORT CQuelmoDoc::GetPartStaffRightMargin(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_nStaffRightMargin); }
SHORT CQuelmoDoc::GetPartStaffTop(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_nStaffTop); }
SHORT CQuelmoDoc::GetPartStaffHeight(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_nStaffHeight); }
SHORT CQuelmoDoc::GetPartStaffDistance(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_nStaffDistance); }
SHORT CQuelmoDoc::GetPartGroupNumber(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_nGroupNumber); }

BYTE CQuelmoDoc::GetPartClef(int p, int s, int t, int nStaff)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    // The staff index goes to GetClef unchecked; GetPartClefPosition reads its array directly and
    // so tests for 0 and 1 itself.
    return pPart ? pPart->GetClef(nStaff) : 0;
}

BYTE CQuelmoDoc::GetPartClefPosition(int p, int s, int t, int nStaff)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    return pPart && nStaff >= 0 && nStaff < 2 ? pPart->m_byClefPosition[nStaff] : 0;
}

int CQuelmoDoc::GetPartKeySignature(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_nKeySignature); }
BOOL CQuelmoDoc::GetPartSettingFlag(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_bPartSetting); }

BOOL CQuelmoDoc::GetPartTimeSignature(int p, int s, int t, BYTE* pTimeSig)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    // pTimeSig needs room for two bytes, the numerator first. On FALSE they stay untouched, so the
    // caller must look at the result before reading them.
    if (!pPart || !pTimeSig)
        return FALSE;
    pTimeSig[0] = pPart->m_byTimeSigNum;
    pTimeSig[1] = pPart->m_byTimeSigDen;
    return TRUE;
}

BOOL CQuelmoDoc::IsPartActive(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_bActive); }
BYTE CQuelmoDoc::GetPartMeasureBarMode(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_byBarMode); }

WORD CQuelmoDoc::GetPartLyricLineCount(int p, int s, int t) { return WORD(CountOf(GetPart(p, s, t), &CQuelmoPart::m_arLyricLines)); }

RECT* CQuelmoDoc::GetPartLyricLineRect(RECT* pRect, int p, int s, int t, int nLine)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    // Find gives null for a line that is not there, so a missing part and a missing line reach
    // CopyRectOut the same way.
    return CopyRectOut(pRect, pPart ? pPart->m_arLyricLines.Find(nLine) : nullptr);
}

int CQuelmoDoc::GetMeasureCount(int p, int s, int t) { return CountOf(GetPart(p, s, t), &CQuelmoPart::m_arMeasures); }

BYTE CQuelmoDoc::GetPartVolume(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_byVolume); }
BYTE CQuelmoDoc::GetPartGateTime(int p, int s, int t) { return ValueOf(GetPart(p, s, t), &CQuelmoPart::m_byGateTime); }

// Part setters: the part's path goes to the hook; every change is score data.
#define PART_EDIT Edit(*this, GetPart(p, s, t), {p, s, t})

BOOL CQuelmoDoc::SetPartAttribIndex(int p, int s, int t, SHORT n) { return PART_EDIT.Field(&CQuelmoPart::m_nAttribIndex, n); }
// Replaces the whole byte: passing 0x01 for a hidden part also clears 0x02 and so shows it. To
// change one state, use SetPartFlag0 or SetPartHidden, which name a single bit.
BOOL CQuelmoDoc::SetPartFlags(int p, int s, int t, BYTE b) { return PART_EDIT.Field(&CQuelmoPart::m_byFlags, b); }
BOOL CQuelmoDoc::SetPartFlag0(int p, int s, int t, BOOL b) { return PART_EDIT.FlagBit(&CQuelmoPart::m_byFlags, BYTE(0x01), b); }
BOOL CQuelmoDoc::SetPartHidden(int p, int s, int t, BOOL b) { return PART_EDIT.FlagBit(&CQuelmoPart::m_byFlags, BYTE(0x02), b); }
BOOL CQuelmoDoc::SetPartAudible(int p, int s, int t, BOOL b) { return PART_EDIT.Flag(&CQuelmoPart::m_bAudible, b); }
BOOL CQuelmoDoc::SetPartSetting(int p, int s, int t, BYTE b) { return PART_EDIT.Field(&CQuelmoPart::m_byPartSetting, b); }
BOOL CQuelmoDoc::SetPartChannel(int p, int s, int t, BYTE b) { return PART_EDIT.Field(&CQuelmoPart::m_byChannel, b); }
BOOL CQuelmoDoc::SetPartProgram(int p, int s, int t, BYTE b) { return PART_EDIT.Field(&CQuelmoPart::m_byProgram, b); }

BOOL CQuelmoDoc::SetPartRhythmNote(int p, int s, int t, int i, BYTE b)
{
    // The test reads through GetPartRhythmNote, which bears any index, so i is checked just before
    // the write. The lambda's part is the one p, s and t name, hence no parameter name.
    return PART_EDIT.Apply([&](CQuelmoPart&) { return GetPartRhythmNote(p, s, t, i) == b; },
                           [&](CQuelmoPart& e) {
                               if (i >= 0 && i < 3)
                                   e.m_byRhythmNote[i] = b;
                           });
}

BOOL CQuelmoDoc::SetPartTranspose(int p, int s, int t, int8_t c) { return PART_EDIT.Field(&CQuelmoPart::m_chTranspose, c); }
BOOL CQuelmoDoc::SetPartRect(int p, int s, int t, RECT rc) { return PART_EDIT.Field(&CQuelmoPart::m_rcPart, rc); }
BOOL CQuelmoDoc::InsertPartName(int p, int s, int t, int i) { return PART_EDIT.Insert(&CQuelmoPart::InsertPartName, i); }
BOOL CQuelmoDoc::DeletePartName(int p, int s, int t, int i) { return PART_EDIT.Delete(&CQuelmoPart::DeletePartName, i); }
BOOL CQuelmoDoc::DeleteAllPartNames(int p, int s, int t)
{
    return PART_EDIT.DeleteAll(&CQuelmoPart::m_arPartNames, &CQuelmoPart::DeleteAllPartNames);
}
BOOL CQuelmoDoc::SetPartStaffKind(int p, int s, int t, BYTE b) { return PART_EDIT.Field(&CQuelmoPart::m_byStaffKind, b); }
BOOL CQuelmoDoc::SetPartStaffLeft(int p, int s, int t, SHORT n) { return PART_EDIT.Field(&CQuelmoPart::m_nStaffLeft, n); }
BOOL CQuelmoDoc::SetPartStaffRightMargin(int p, int s, int t, SHORT n) { return PART_EDIT.Field(&CQuelmoPart::m_nStaffRightMargin, n); }
BOOL CQuelmoDoc::SetPartStaffTop(int p, int s, int t, SHORT n) { return PART_EDIT.Field(&CQuelmoPart::m_nStaffTop, n); }

// Height 0 gives FALSE from the && before Edit is built, so the hook is not asked and the old
// height stays.
BOOL CQuelmoDoc::SetPartStaffHeight(int p, int s, int t, SHORT n)
{
    // Layout divides by the staff height.
    return n != 0 && PART_EDIT.Field(&CQuelmoPart::m_nStaffHeight, n);
}

BOOL CQuelmoDoc::SetPartStaffDistance(int p, int s, int t, SHORT n) { return PART_EDIT.Field(&CQuelmoPart::m_nStaffDistance, n); }
BOOL CQuelmoDoc::SetPartGroupNumber(int p, int s, int t, SHORT n) { return PART_EDIT.Field(&CQuelmoPart::m_nGroupNumber, n); }

BOOL CQuelmoDoc::SetPartClef(int p, int s, int t, int nStaff, BYTE b)
{
    return PART_EDIT.Apply([&](CQuelmoPart&) { return GetPartClef(p, s, t, nStaff) == b; },
                           [&](CQuelmoPart& e) {
                               // The write goes straight into the array, so the bound is checked
                               // here: staff 0 or 1.
                               if (nStaff >= 0 && nStaff < 2)
                                   e.m_byClef[nStaff] = b;
                           });
}

BOOL CQuelmoDoc::SetPartClefPosition(int p, int s, int t, int nStaff, BYTE b)
{
    return PART_EDIT.Apply([&](CQuelmoPart&) { return GetPartClefPosition(p, s, t, nStaff) == b; },
                           [&](CQuelmoPart& e) {
                               if (nStaff >= 0 && nStaff < 2)
                                   e.m_byClefPosition[nStaff] = b;
                           });
}

BOOL CQuelmoDoc::SetPartKeySignature(int p, int s, int t, int nKey)
{
    return PART_EDIT.Apply([&](CQuelmoPart& e) { return e.m_nKeySignature == nKey; },
                           [&](CQuelmoPart& e) {
                               // A key signature has at most seven sharps or flats, hence -7 to 7.
                               // Passing 8 leaves the old key in place.
                               if (nKey >= -7 && nKey <= 7)
                                   e.m_nKeySignature = nKey;
                           });
}

BOOL CQuelmoDoc::SetPartSettingFlag(int p, int s, int t, BOOL b) { return PART_EDIT.Flag(&CQuelmoPart::m_bPartSetting, b); }

BOOL CQuelmoDoc::SetPartTimeSignature(int p, int s, int t, const BYTE* pTimeSig)
{
    // Null is refused before Edit is built, because both lambdas read two bytes from pTimeSig.
    if (!pTimeSig)
        return FALSE;
    return PART_EDIT.Apply(
        [&](CQuelmoPart& e) { return e.m_byTimeSigNum == pTimeSig[0] && e.m_byTimeSigDen == pTimeSig[1]; },
        [&](CQuelmoPart& e) {
            // Both halves are written in one step, so going from 3/4 to 6/8 is one edit with no
            // 6/4 left in between.
            e.m_byTimeSigNum = pTimeSig[0];
            e.m_byTimeSigDen = pTimeSig[1];
        });
}

BOOL CQuelmoDoc::SetPartActive(int p, int s, int t, BOOL b) { return PART_EDIT.Flag(&CQuelmoPart::m_bActive, b); }
BOOL CQuelmoDoc::SetPartMeasureBarMode(int p, int s, int t, BYTE b) { return PART_EDIT.Field(&CQuelmoPart::m_byBarMode, b); }

// Adds lines below the last one or removes them from the end until the count fits; at most one of
// the two loops has work. Going from 2 to 4 adds two, from 4 to 1 removes three together with
// their lyrics. PART_EDIT is not used because this edit passes kModifiedOnly.
BOOL CQuelmoDoc::SetPartLyricLineCount(int p, int s, int t, int nCount)
{
    // A negative count is taken as 0 and removes the lines there are. The test and both loops go
    // by n so that they agree.
    const int n = nCount < 0 ? 0 : nCount;
    return Edit(*this, GetPart(p, s, t), {p, s, t}, kModifiedOnly)
        .Apply([&](CQuelmoPart& e) { return e.m_arLyricLines.GetSize() == n; },
               [&](CQuelmoPart& e) {
                   // Marked first: lines added before an out-of-memory stay.
                   SetModifiedFlag(TRUE);
                   if (e.m_arLyricLines.GetSize() < n) {
                       // Worked out once from the header's lyric font, so the lines added by one
                       // call are equally high. Shrinking needs no height.
                       const int h = CalcFontHeight(&m_pHeader->m_lfLyric);
                       while (e.m_arLyricLines.GetSize() < n) {
                           // Looked up again in each round, since the next line goes under the one
                           // just added. Null means the part has no lines yet.
                           const RECT* pLast = e.m_arLyricLines.Find(e.m_arLyricLines.GetUpperBound());
                           const RECT& above = pLast ? *pLast : e.m_rcPart;
                           // The first line hangs from the bottom of the part, later ones from the
                           // line above. With a part bottom of 200 and h of 12, the first runs
                           // from 200 to 212 and the second from 212 to 224.
                           const LONG top = pLast ? pLast->bottom : e.m_rcPart.bottom;
                           e.m_arLyricLines.Add(NewElement<RECT>(RECT{above.left, top, above.right, top + h}));
                       }
                   }
                   while (e.m_arLyricLines.GetSize() > n) {
                       // Read before the line goes; afterwards the upper bound names the line
                       // above it.
                       const int nLine = e.m_arLyricLines.GetUpperBound();
                       e.RemoveLastLyricLine();
                       // Lyrics name their line by index. Left in place, those of the removed line
                       // would point at nothing, or at a new line if the count grew again. Lyrics
                       // on other lines keep their index, as it is the last line that goes.
                       for (const auto& pMeasure : e.m_arMeasures) {
                           // The loop head has no step because a deletion moves the next lyric to
                           // i. With line indexes 1, 1, 0 and nLine 1, i stays 0 for two deletions
                           // and then steps past the lyric that remains.
                           for (int i = 0; i < pMeasure->m_arLyrics.GetSize();) {
                               if (pMeasure->m_arLyrics.GetAt(i)->m_nLineIndex == nLine)
                                   pMeasure->DeleteLyric(i);
                               else
                                   ++i;
                           }
                       }
                   }
               });
}

BOOL CQuelmoDoc::SetPartLyricLineRect(int p, int s, int t, int nLine, RECT rc)
{
    CQuelmoPart* pPart = GetPart(p, s, t);
    RECT* pLine = pPart ? pPart->m_arLyricLines.Find(nLine) : nullptr;
    // The element edited is the RECT itself, so there is no member for Field to name; Apply
    // compares and copies it whole. pLine is null for a missing part as well as a missing line.
    return Edit(*this, pLine, {p, s, t}).Apply([&](RECT& r) { return r == rc; }, [&](RECT& r) { r = rc; });
}

BOOL CQuelmoDoc::InsertMeasure(int p, int s, int t, int i) { return PART_EDIT.Insert(&CQuelmoPart::InsertMeasure, i); }
BOOL CQuelmoDoc::DeleteMeasure(int p, int s, int t, int i) { return PART_EDIT.Delete(&CQuelmoPart::DeleteMeasure, i); }
BOOL CQuelmoDoc::DeleteAllMeasures(int p, int s, int t)
{
    return PART_EDIT.DeleteAll(&CQuelmoPart::m_arMeasures, &CQuelmoPart::DeleteAllMeasures);
}
BOOL CQuelmoDoc::SetPartVolume(int p, int s, int t, BYTE b) { return PART_EDIT.Field(&CQuelmoPart::m_byVolume, b); }
BOOL CQuelmoDoc::SetPartGateTime(int p, int s, int t, BYTE b) { return PART_EDIT.Field(&CQuelmoPart::m_byGateTime, b); }

#undef PART_EDIT

// ---------------------------------------------------------------------------
// Part names: their data goes to the hook with the part's path

RECT* CQuelmoDoc::GetPartNameRect(RECT* pRect, int p, int s, int t, int i)
{
    const CQuelmoPartName* pName = GetPartName(p, s, t, i);
    return CopyRectOut(pRect, pName ? &pName->m_rcName : nullptr);
}

// The BYTE is given as stored, not turned into TRUE or FALSE as in IsPartHidden, so compare it
// with zero.
BYTE CQuelmoDoc::IsPartNameHidden(int p, int s, int t, int i) { return ValueOf(GetPartName(p, s, t, i), &CQuelmoPartName::m_bHidden); }
int CQuelmoDoc::GetPartNameTextSize(int p, int s, int t, int i) { return ValueOf(GetPartName(p, s, t, i), &CQuelmoPartName::m_nTextSize); }
// This is the name's own block, not a copy. SetPartNameTextSize replaces the block, so the pointer
// must not be kept across that call.
LPSTR CQuelmoDoc::GetPartNameText(int p, int s, int t, int i) { return ValueOf(GetPartName(p, s, t, i), &CQuelmoPartName::m_pText); }

BOOL CQuelmoDoc::SetPartNameRect(int p, int s, int t, int i, RECT rc)
{
    return Edit(*this, GetPartName(p, s, t, i), {p, s, t}).Field(&CQuelmoPartName::m_rcName, rc);
}

BOOL CQuelmoDoc::SetPartNameHidden(int p, int s, int t, int i, BYTE b)
{
    return Edit(*this, GetPartName(p, s, t, i), {p, s, t}).Field(&CQuelmoPartName::m_bHidden, b);
}

// The comparison lambda answers false whatever nSize is, so a call with the size the name already
// has still reaches SetTextSize; kScoreDataUncompared goes with that.
BOOL CQuelmoDoc::SetPartNameTextSize(int p, int s, int t, int i, int nSize)
{
    // The new block is allocated before the old one and its size go, so a
    // failure leaves the name as it was.
    return Edit(*this, GetPartName(p, s, t, i), {p, s, t}, kScoreDataUncompared)
        .Apply([](CQuelmoPartName&) { return false; }, [&](CQuelmoPartName& e) { e.SetTextSize(nSize); });
}
