// The repeat pipeline: repeat bar lines and repeat and jump signs, checked
// and expanded into the measure ranges of the playing order.
#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "playback/qo_alloc.h"
#include "playback/qo_performer.h"
#include "score/quelmo_doc.h"

namespace {

// The values must stay contiguous and in this order: the collector takes kSignDaCapo to kSignVolta
// as one range, and both it and the validator treat kSignSegno to kSignToCoda as the signs that
// carry a pairing number.
constexpr WORD kSignDaCapo = 122;
constexpr WORD kSignFine = 123;
constexpr WORD kSignSegno = 124;
constexpr WORD kSignDalSegno = 125;
constexpr WORD kSignCoda = 126;
constexpr WORD kSignToCoda = 127;
constexpr WORD kSignVolta = 128;
constexpr WORD kKindEndMark = 150;
// The record kinds share nType with the signs but come from bar lines and the end mark. Their
// values lie outside the sign range, so no symbol passing the collector's range test can pose as
// one.
constexpr WORD kRecordEnd = 155;
constexpr WORD kRecordRepeatStart = 156;
constexpr WORD kRecordRepeatEnd = 157;

// Pairing numbers 0..2 and volta numbers 1..6 are all the checks know.
constexpr int kPairings = 3;
// Volta numbers index a count table directly, so that table has kVoltas + 1 entries and entry 0
// stays unused.
constexpr int kVoltas = 6;

struct Finding {
    int nCode;
    const char* pszUtf8;
    bool bAtPlace; // the record's or measure's place; else -1 for all four
};

// A code that is missing here counts as a failure rather than a finding. Code 1, used when memory
// or a page is not available, relies on that.
const Finding kFindings[] = {
    {2, "くり返し記号を正しく解釈できません", false},
    {101, "同じ小節内にむじゅんするくり返しがあります", true},
    {201, "リピート(始め)記号が重なっています", true},
    {202, "リピート(終わり)記号が重なっています", true},
    {213, "ダル・セーニョの前にセーニョがみつかりません", true},
    {214, "ダ・カーポが重なっています", true},
    {215, "セーニョが重なっています", true},
    {216, "ダル・セーニョが重なっています", true},
    {219, "コーダの前にＴｏコーダがみつかりません", true},
    {220, "Ｔｏコーダが重なっています", true},
    {221, "コーダが重なっています", true},
    {222, "くり返しカッコが順番に並んでいません", true},
    {251, "リピートの終わりがみつかりません", false},
    {252, "セーニョがあるのに、ダル・セーニョがみつかりません", false},
    {253, "Ｔｏコーダがあるのに、コーダがみつかりません", false},
    {254, "Ｔｏコーダはくり返しがあるときに使われます", false},
    {255, "Ｔｏコーダはくり返しのときに使われます", false},
    {256, "くり返しカッコが１で終わっています", false},
    {257, "Ｔｏコーダはダ・カーポかダル・セーニョとセットで使われます", false},
    {258, "使われないくり返しカッコがあります", false},
    {401, "くり返しによって飛ばされる小節ができてしまいます", true},
};

// Two signs that cannot share a measure: the new sign against one already
// recorded there.
bool Conflicts(WORD nNew, WORD nOld)
{
    switch (nNew) {
    case kSignDaCapo:
        return nOld == kSignDalSegno || nOld == kSignToCoda || nOld == kSignFine;
    case kSignFine:
        return nOld == kSignDaCapo || nOld == kSignDalSegno || nOld == kRecordEnd;
    case kSignSegno:
        return nOld == kSignCoda;
    case kSignCoda:
        return nOld == kSignSegno;
    case kSignDalSegno:
        return nOld == kSignDaCapo || nOld == kSignToCoda || nOld == kSignFine;
    case kSignToCoda:
        return nOld == kSignDalSegno || nOld == kSignDaCapo || nOld == kSignFine;
    default:
        return false;
    }
}

bool SamePlace(const tagREPEAT_SIGN& r, int p, int s, int m)
{
    // The part is left out of the comparison, because the records made here all carry part 0.
    return r.nPage == p && r.nSystem == s && r.nMeasure == m;
}

tagREPEAT_SIGN MakeSign(WORD nType, WORD nNumber, int p, int s, int m)
{
    // The link of -1 means no partner yet. During expansion the same value, used as a jump target,
    // stands for the beginning of the score.
    return tagREPEAT_SIGN{nType, nNumber, p, s, 0, m, 0, -1};
}

} // namespace

// ---------------------------------------------------------------------------
// Walking the score

BOOL CQoPerformer::NextMeasure(int& nPage, int& nSystem, int& nMeasure)
{
    CQuelmoDoc& doc = *m_pDoc;
    // The search starts one measure on and rolls over to the next system or page when it runs off
    // the end. With four measures in system 0, measure 3 gives m = 4, which fails the count test
    // and becomes measure 0 of system 1. A negative page means before the first measure.
    int p = nPage, s = nSystem, m = nMeasure + 1;
    if (p < 0)
        p = s = m = 0;
    const int nPages = doc.GetPageCount();
    for (;;) {
        if (p >= nPages)
            return FALSE;
        if (s < 0)
            s = m = 0;
        if (s < doc.GetSystemCount(p)) {
            m = std::max(m, 0);
            if (m < doc.GetMeasureCount(p, s, 0))
                break;
            ++s;
            m = 0;
            continue;
        }
        ++p;
        s = m = 0;
    }
    // Measures behind the end mark do not exist for the walk. The arguments are written only after
    // this test, so a caller keeps its last good place on FALSE.
    if (doc.IsAfterEndMark(p, s, m))
        return FALSE;
    nPage = p;
    nSystem = s;
    nMeasure = m;
    return TRUE;
}

BOOL CQoPerformer::PrevMeasure(int& nPage, int& nSystem, int& nMeasure)
{
    CQuelmoDoc& doc = *m_pDoc;
    constexpr int kLast = INT_MAX;
    int p = nPage, s = nSystem, m = nMeasure - 1;
    if (p >= doc.GetPageCount()) {
        p = doc.GetPageCount() - 1;
        s = m = kLast;
    }
    for (;;) {
        if (p < 0)
            return FALSE;
        const int nSystems = doc.GetSystemCount(p);
        if (s >= nSystems) {
            s = nSystems - 1;
            m = kLast;
        }
        if (s >= 0) {
            // Clips kLast to the last measure. An empty system gives -1 here, as does stepping
            // back from measure 0, and both move the walk to the system before.
            m = std::min(m, doc.GetMeasureCount(p, s, 0) - 1);
            if (m >= 0)
                break;
            --s;
            m = kLast;
            continue;
        }
        --p;
        s = m = kLast;
    }
    nPage = p;
    nSystem = s;
    nMeasure = m;
    return TRUE;
}

BOOL CQoPerformer::FirstMeasure(int& nPage, int& nSystem, int& nMeasure)
{
    // Page -1 makes NextMeasure start at the very beginning, which also skips leading empty pages
    // and systems.
    int p = -1, s = 0, m = 0;
    if (!NextMeasure(p, s, m))
        return FALSE;
    nPage = p;
    nSystem = s;
    nMeasure = m;
    return TRUE;
}

int CQoPerformer::GetEndMeasureNumber()
{
    // Counts by walking the score instead of reading m_nMeasureTotal, so the result does not
    // depend on IndexMeasures having succeeded.
    int n = 0;
    for (int p = -1, s = 0, m = 0; NextMeasure(p, s, m);)
        ++n;
    return n;
}

BOOL CQoPerformer::NextPlayedMeasure(int& nPage, int& nSystem, int& nMeasure, BOOL bAdvance)
{
    // Only the last measure of the current range needs the range list; elsewhere the plain walk
    // gives the next measure. With no ranges the test fails at once and the score plays straight
    // through.
    if (m_nRangeIndex >= 0 && m_nRangeIndex < GetRangeCount()) {
        const tagMEASURE_RANGE& r = m_arRanges[size_t(m_nRangeIndex)];
        if (nPage == r.nEndPage && nSystem == r.nEndSystem && nMeasure == r.nEndMeasure) {
            if (m_nRangeIndex + 1 >= GetRangeCount())
                return FALSE;
            const tagMEASURE_RANGE& next = m_arRanges[size_t(m_nRangeIndex) + 1];
            nPage = next.nStartPage;
            nSystem = next.nStartSystem;
            nMeasure = next.nStartMeasure;
            // Without bAdvance the caller can look ahead across a jump while the current range
            // stays selected. When playing on, the index must move, or the end of the old range
            // would be compared again.
            if (bAdvance)
                ++m_nRangeIndex;
            return TRUE;
        }
    }
    return NextMeasure(nPage, nSystem, nMeasure);
}

const tagMEASURE_RANGE* CQoPerformer::GetRange(int nIndex) const
{
    // The pointer leads into m_arRanges, so it must not be kept across a new run of the pipeline,
    // which clears and refills that vector.
    return nIndex >= 0 && nIndex < GetRangeCount() ? &m_arRanges[size_t(nIndex)] : nullptr;
}

int CQoPerformer::GetMeasureOrdinal(int p, int s, int m) const
{
    // Turns a place into a zero-based position in the whole score, so that places can be compared
    // and subtracted. With systems of 4 and 3 measures, nFirst is 0 and 4, and measure 2 of the
    // second system gives 6. Places outside the index give -1.
    if (p < 0 || size_t(p) >= m_arMeasureIndex.size() || s < 0 || size_t(s) >= m_arMeasureIndex[size_t(p)].size())
        return -1;
    const SystemMeasures& sys = m_arMeasureIndex[size_t(p)][size_t(s)];
    return m >= 0 && m < sys.nCount ? sys.nFirst + m : -1;
}

BOOL CQoPerformer::IndexMeasures()
{
    CQuelmoDoc& doc = *m_pDoc;
    m_arMeasureIndex.clear();
    m_nMeasureTotal = 0;
    // The flag stays false until the whole index is built, so a failure part-way never leaves it
    // set.
    m_bMeasuresIndexed = false;
    try {
        const int nPages = doc.GetShownPageCount();
        qo::ReserveOrThrow(m_arMeasureIndex, size_t(std::max(nPages, 0)));
        for (int p = 0; p < nPages; ++p) {
            m_arMeasureIndex.emplace_back();
            std::vector<SystemMeasures>& systems = m_arMeasureIndex.back();
            const int nSystems = doc.GetSystemCount(p);
            qo::ReserveOrThrow(systems, size_t(nSystems));
            for (int s = 0; s < nSystems; ++s) {
                int n = doc.GetMeasureCount(p, s, 0);
                // Measures behind the end mark are trimmed from the back. A system entirely behind
                // it keeps an entry with a count of 0, so page and system numbers still match the
                // index positions.
                while (n > 0 && doc.IsAfterEndMark(p, s, n - 1))
                    --n;
                systems.push_back({m_nMeasureTotal, n});
                m_nMeasureTotal += n;
            }
        }
    } catch (const CMemoryException&) {
        m_arMeasureIndex.clear();
        m_nMeasureTotal = 0;
        doc.ShowMessageBox(quelmo::MsgNoMemory(), MB_SYSTEMMODAL, 0);
        return FALSE;
    }
    m_bMeasuresIndexed = true;
    return TRUE;
}

// ---------------------------------------------------------------------------
// The pipeline

int CQoPerformer::ReportRepeatError(int nCode, int p, int s, int t, int m)
{
    // The return value is the stage result used throughout the pipeline: 1 for a finding put on
    // the error list, 2 for a failure shown in a message box. Callers hand it straight on.
    for (const Finding& f : kFindings) {
        if (f.nCode != nCode)
            continue;
        if (!f.bAtPlace)
            p = s = t = m = -1;
        m_errors.Add(AnsiText(f.pszUtf8), p, s, t, m, 1);
        return 1;
    }
    m_pDoc->ShowMessageBox(AnsiText("くり返しエラー"), MB_OK | MB_ICONHAND, 0);
    return 2;
}

void CQoPerformer::ClearRepeats()
{
    // The measure index and m_nPlayedMeasures are left alone, so whoever clears must set the
    // played count anew.
    m_arRepeatSigns.clear();
    m_arRanges.clear();
    m_nRangeIndex = 0;
}

BOOL CQoPerformer::RunRepeatPipeline()
{
    ClearRepeats();
    // The index has to come first, because expansion and the coverage check both work with measure
    // ordinals. Each later stage runs only while the result is still 0.
    int nResult = IndexMeasures() ? CollectRepeatSigns() : ReportRepeatError(1, -1, -1, -1, -1);
    if (nResult == 0 && m_arRepeatSigns.empty()) {
        m_nPlayedMeasures = GetEndMeasureNumber();
        return TRUE;
    }
    if (nResult == 0)
        nResult = ValidateRepeats();
    if (nResult == 0)
        nResult = ExpandRepeats();
    if (nResult == 0)
        nResult = CheckRepeatCoverage();
    if (nResult == 0)
        return TRUE;
    // A finding plays the score straight through; so does a failure, so
    // that no caller is left with a count of an earlier score.
    ClearRepeats();
    m_nPlayedMeasures = GetEndMeasureNumber();
    // A finding still counts as success, since the score can be played without its repeats; only a
    // failure gives FALSE.
    return nResult == 1 ? TRUE : FALSE;
}

BOOL CQoPerformer::IsStartSign(WORD nType)
{
    // These signs act at the beginning of their measure. The range before them therefore ends one
    // measure earlier, and a jump to them starts at their own measure, while after the other kinds
    // play goes on with the following measure.
    return nType == kSignSegno || nType == kSignCoda || nType == kSignVolta || nType == kRecordRepeatStart;
}

int CQoPerformer::CollectRepeatSigns()
{
    CQuelmoDoc& doc = *m_pDoc;
    // A conflict sets the result but does not stop the walk, so conflicts in later measures are
    // reported in the same run.
    int nResult = 0;
    const int nPages = doc.GetShownPageCount();
    for (int p = 0; p < nPages; ++p) {
        if (!doc.GetPage(p))
            return ReportRepeatError(1, -1, -1, -1, -1);
        for (int s = 0; s < doc.GetSystemCount(p); ++s) {
            for (int m = 0; m < doc.GetMeasureCount(p, s, 0) && !doc.IsAfterEndMark(p, s, m); ++m) {
                const size_t nFirst = m_arRepeatSigns.size();
                auto add = [&](WORD nType, WORD nNumber) {
                    return Append(m_arRepeatSigns, MakeSign(nType, nNumber, p, s, m));
                };
                bool bAdded = true;
                const BYTE byStart = doc.GetMeasureBar(p, s, 0, m, 0);
                const BYTE byEnd = doc.GetMeasureBar(p, s, 0, m, 1);
                // Bar value 6 counts on both sides: at the start of a measure it opens a repeat,
                // at the end it closes one.
                if (byStart == 4 || byStart == 6)
                    bAdded = bAdded && add(kRecordRepeatStart, 0);
                if (byEnd == 3)
                    bAdded = bAdded && add(kRecordEnd, 0);
                else if (byEnd == 5 || byEnd == 6)
                    bAdded = bAdded && add(kRecordRepeatEnd, 0);
                const int nSymbols = doc.GetSymbolCount(p, s, 0, m);
                int nSigns = 0;
                for (int i = 0; i < nSymbols && bAdded; ++i) {
                    const WORD nKind = doc.GetSymbolKind(p, s, 0, m, i);
                    if (nKind < kSignDaCapo || nKind > kSignVolta)
                        continue;
                    // The option byte that holds the number depends on the kind: byte 3 for a
                    // volta, byte 1 for Segno, D.S., Coda and To Coda. Da Capo and Fine have none
                    // and get 0.
                    const int nByte = nKind == kSignVolta ? 3 : nKind >= kSignSegno ? 1 : -1;
                    const WORD nNumber = nByte < 0 ? 0 : doc.GetSymbolOption(p, s, 0, m, i, nByte);
                    const tagREPEAT_SIGN sign = MakeSign(nKind, nNumber, p, s, m);
                    // The conflict check starts with the second sign of the measure. A plain
                    // duplicate is dropped. A conflicting sign is reported but still recorded,
                    // which does no harm because the pipeline clears the records after a finding.
                    if (++nSigns >= 2) {
                        const int nConflict = CheckSignConflict(sign, nFirst);
                        if (nConflict == 1)
                            continue;
                        if (nConflict == 2)
                            nResult = ReportRepeatError(101, p, s, 0, m);
                    }
                    bAdded = Append(m_arRepeatSigns, sign);
                }
                // End marks get a pass of their own, so their record follows the signs of the
                // measure. Number 1 makes the record stop playing, while the 0 of a bar line
                // record only closes a range.
                for (int i = 0; i < nSymbols && bAdded; ++i)
                    if (doc.GetSymbolKind(p, s, 0, m, i) == kKindEndMark)
                        bAdded = add(kRecordEnd, 1);
                if (!bAdded)
                    return ReportRepeatError(1, -1, -1, -1, -1);
                // The size test also protects OrderMeasureSigns, whose size minus one would wrap
                // around on an empty list.
                if (m_arRepeatSigns.size() - nFirst >= 2)
                    OrderMeasureSigns(nFirst);
            }
        }
    }
    return nResult;
}

int CQoPerformer::CheckSignConflict(const tagREPEAT_SIGN& sign, size_t nFirst)
{
    int nResult = 0;
    // Counts down without going below nFirst, although the index is unsigned. The result is 0 for
    // a new sign, 1 for a duplicate and 2 for a conflict; a conflict returns at once and so
    // outranks a duplicate already found.
    for (size_t j = m_arRepeatSigns.size(); j-- > nFirst;) {
        tagREPEAT_SIGN& r = m_arRepeatSigns[j];
        if (r.nType == sign.nType) {
            // Brackets of two numbers in one measure are shared, not doubled.
            if (sign.nType == kSignVolta && r.nNumber != sign.nNumber)
                r.nFlags |= kRepeatShared;
            else
                nResult = 1;
        } else if (Conflicts(sign.nType, r.nType)) {
            return 2;
        }
    }
    return nResult;
}

BOOL CQoPerformer::OrderSignPair(tagREPEAT_SIGN& q, tagREPEAT_SIGN& r)
{
    // TRUE asks the caller to swap the two records. The function may also move the shared flag
    // between them, so it must be called only when a TRUE is followed by the swap.
    if (!SamePlace(q, r.nPage, r.nSystem, r.nMeasure))
        return FALSE;
    if (IsStartSign(r.nType) && !IsStartSign(q.nType))
        return TRUE;
    // Two ends keep their order, so that a final bar line before the end
    // mark of its measure still closes a final range.
    if (q.nType == kRecordEnd && r.nType != kRecordEnd)
        return TRUE;
    if (r.nType == kSignVolta && q.nType == kRecordRepeatStart)
        return TRUE;
    if (q.nType == kSignVolta && r.nType == kSignVolta && r.nNumber < q.nNumber) {
        // The shared mark stays with the earlier bracket.
        if ((q.nFlags & kRepeatShared) && !(r.nFlags & kRepeatShared)) {
            q.nFlags &= WORD(~kRepeatShared);
            r.nFlags |= kRepeatShared;
        }
        return TRUE;
    }
    return FALSE;
}

// Start signs first, volta brackets before a repeat start and by number,
// end records last.
void CQoPerformer::OrderMeasureSigns(size_t nFirst)
{
    const size_t nLast = m_arRepeatSigns.size() - 1;
    // An insertion sort from the back: the records behind k are already in order, and record k
    // moves right until it fits. Swapping is possible only because no links exist yet; they are
    // list positions, set later by ValidateRepeats.
    for (size_t k = nLast; k-- > nFirst;)
        for (size_t j = k; j < nLast && OrderSignPair(m_arRepeatSigns[j], m_arRepeatSigns[j + 1]); ++j)
            std::swap(m_arRepeatSigns[j], m_arRepeatSigns[j + 1]);
}

int CQoPerformer::ValidateRepeats()
{
    auto& recs = m_arRepeatSigns;
    const int n = int(recs.size());
    auto atSign = [&](int nCode, int i) {
        const tagREPEAT_SIGN& r = recs[size_t(i)];
        return ReportRepeatError(nCode, r.nPage, r.nSystem, r.nPart, r.nMeasure);
    };
    auto whole = [&](int nCode) { return ReportRepeatError(nCode, -1, -1, -1, -1); };

    // These hold positions in the record list, with -1 for a sign not yet met. The links made from
    // them are positions too, so from here on records may be appended but not reordered or
    // removed.
    int iDaCapo = -1;
    int iSegno[kPairings] = {-1, -1, -1}, iDalSegno[kPairings] = {-1, -1, -1};
    int iToCoda[kPairings] = {-1, -1, -1}, iCoda[kPairings] = {-1, -1, -1};
    int nVoltaCount[kVoltas + 1] = {};
    int nLastVolta = 0;
    bool bVoltaMet = false, bSharedMet = false, bSequence = false;
    // iOpenStart is the repeat start still waiting for its end. iLastStart survives the closing,
    // so that a further repeat end under a later bracket can go back to the same start.
    int iOpenStart = -1, iLastStart = -1;
    bool bRepeatEndMet = false;
    // The second of a pair (D.S. after its Segno, Coda after its To Coda):
    // not twice, not without the first; the two link each other.
    auto pairWith = [&](int i, int& iSecond, int iFirst, int nTwice, int nMissing) {
        if (iSecond >= 0)
            return atSign(nTwice, i);
        if (iFirst < 0)
            return atSign(nMissing, i);
        iSecond = i;
        recs[size_t(i)].nLink = iFirst;
        recs[size_t(iFirst)].nLink = i;
        return 0;
    };

    for (int i = 0; i < n; ++i) {
        tagREPEAT_SIGN& r = recs[size_t(i)];
        const int k = r.nNumber;
        const bool bPaired = r.nType >= kSignSegno && r.nType <= kSignToCoda;
        // Numbers beyond the checks' tables cannot be read.
        if ((bPaired && k >= kPairings) || (r.nType == kSignVolta && (k < 1 || k > kVoltas)))
            return whole(2);
        switch (r.nType) {
        case kSignDaCapo:
            if (iDaCapo >= 0)
                return atSign(214, i);
            iDaCapo = i;
            r.nLink = -1;
            break;
        case kSignSegno:
            if (iSegno[k] >= 0)
                return atSign(215, i);
            iSegno[k] = i;
            break;
        case kSignDalSegno:
            if (const int nCode = pairWith(i, iDalSegno[k], iSegno[k], 216, 213))
                return nCode;
            break;
        case kSignCoda:
            if (const int nCode = pairWith(i, iCoda[k], iToCoda[k], 221, 219))
                return nCode;
            break;
        case kSignToCoda:
            if (iToCoda[k] >= 0)
                return atSign(220, i);
            iToCoda[k] = i;
            break;
        case kSignVolta: {
            if (r.nFlags & kRepeatShared)
                bSharedMet = true;
            ++nVoltaCount[k];
            bVoltaMet = true;
            if (k == 1) {
                if (nLastVolta != 1)
                    bSequence = true;
            } else {
                // Brackets must count upwards by one: 1, 2, 1, 2 passes, while 1, 3 is reported at
                // the 3. The rule is relaxed once a shared measure has been met, because shared
                // brackets can recur out of step.
                if (k != nLastVolta + 1 && !(bSharedMet && bSequence))
                    return atSign(222, i);
                int j = i - 1;
                // Finds the bracket numbered one lower, nearest first going back, then going
                // forward. That bracket gets the link to this one, so brackets 1, 2, 3 form a
                // chain and the last keeps -1.
                while (j >= 0 && !(recs[size_t(j)].nType == kSignVolta && recs[size_t(j)].nNumber == k - 1))
                    --j;
                if (j < 0) {
                    j = i + 1;
                    while (j < n && !(recs[size_t(j)].nType == kSignVolta && recs[size_t(j)].nNumber == k - 1))
                        ++j;
                    if (j >= n)
                        return atSign(222, i);
                }
                recs[size_t(j)].nLink = i;
            }
            nLastVolta = k;
            break;
        }
        case kRecordRepeatStart:
            if (iOpenStart >= 0)
                return atSign(201, i);
            iOpenStart = iLastStart = i;
            break;
        case kRecordRepeatEnd:
            if (iOpenStart >= 0) {
                r.nLink = iOpenStart;
                recs[size_t(iOpenStart)].nLink = i;
                iOpenStart = -1;
            } else if (bRepeatEndMet) {
                // A second end without a new start is valid only when volta brackets are in use,
                // as with a repeat end under each of several brackets. It returns to the last
                // start, or to the beginning if there was none.
                if (!bVoltaMet)
                    return atSign(202, i);
                r.nLink = iLastStart;
            } else {
                r.nLink = -1; // from the beginning
            }
            bRepeatEndMet = true;
            break;
        default:
            break;
        }
    }

    if (iOpenStart >= 0)
        return whole(251);
    const bool bJumpBack = iDaCapo >= 0 || iDalSegno[0] >= 0 || iDalSegno[1] >= 0;
    for (int k = 0; k < kPairings; ++k) {
        if (iSegno[k] >= 0 && iDalSegno[k] < 0)
            return whole(252);
        if (iToCoda[k] >= 0 && iCoda[k] < 0)
            return whole(253);
        if (iToCoda[k] >= 0 && !bJumpBack)
            return whole(bRepeatEndMet ? 257 : 254);
        // Record positions follow the score, so comparing them tells whether To Coda stands behind
        // the jump back. There it would never be reached on the repeated pass before the jump
        // sign.
        if (k == 0 && iToCoda[0] >= 0 &&
            ((iDaCapo >= 0 && iToCoda[0] > iDaCapo) || (iDalSegno[0] >= 0 && iToCoda[0] > iDalSegno[0])))
            return whole(255);
    }
    if (nLastVolta == 1)
        return whole(256);
    if (nLastVolta >= 2 && !bRepeatEndMet)
        return whole(258);
    // No bracket may occur more often than the one numbered below it. Two 1s with one 2 pass; one
    // 1 with two 2s leaves a bracket that nothing leads to.
    for (int k = 1; k < kVoltas; ++k)
        if (nVoltaCount[k] < nVoltaCount[k + 1])
            return whole(258);

    // Expansion finishes at an end record numbered 1 or at a Fine, so a score without an end mark
    // gets such a record here. It is appended last, after the loop whose references into the list
    // an append could invalidate.
    if (!m_pDoc->GetEndMarkPos(nullptr, nullptr, nullptr)) {
        // The end of the score closes the walk: at its last measure.
        int p = -1, s = 0, m = 0;
        for (int q = p, t = s, u = m; NextMeasure(q, t, u);) {
            p = q;
            s = t;
            m = u;
        }
        if (p >= 0 && !Append(m_arRepeatSigns, MakeSign(kRecordEnd, 1, p, s, m)))
            return whole(1);
    }
    return 0;
}

int CQoPerformer::ExpandRepeats()
{
    auto& recs = m_arRepeatSigns;
    const int n = int(recs.size());
    // The start of the range being built. Each visited record closes that range and chooses the
    // record to go on from, which then sets the next start.
    int sp = 0, ss = 0, sm = 0;
    if (!FirstMeasure(sp, ss, sm))
        return ReportRepeatError(2, -1, -1, -1, -1);
    const int fp = sp, fs = ss, fm = sm;
    // FALSE once the next range would start past the last measure.
    bool bStart = true;
    bool bDaCapo = false, bDalSegno[kPairings] = {}, bSegno[kPairings] = {};
    bool bRepeatJump = false, bShared = false;
    // nExpected is the number of the bracket due next. bShared is on while a shared bracket
    // measure is being played, which lets the same repeat end jump back more than once.
    int nExpected = 1;
    int nPlayed = 0;
    // Each visit adds a range or walks on towards the next one; a score
    // that would loop without end runs into this bound.
    const long long nMaxVisits = (long long)(kMaxRanges + 1) * (n + 1);
    auto valid = [n](int i) { return i >= 0 && i < n; };

    int i = 0;
    for (long long nVisits = 0;; ++nVisits) {
        if (i >= n || nVisits > nMaxVisits)
            return ReportRepeatError(2, -1, -1, -1, -1);
        tagREPEAT_SIGN& r = recs[size_t(i)];
        const int k = r.nNumber;
        const bool bAtFirst = SamePlace(r, fp, fs, fm);
        bool bPassOver = false;
        int ep = r.nPage, es = r.nSystem, em = r.nMeasure;
        // The range before a start sign ends with the measure ahead of it. At the first measure
        // there is nothing ahead, so no range is added.
        if (IsStartSign(r.nType)) {
            if (bAtFirst)
                bPassOver = true;
            else if (!PrevMeasure(ep, es, em))
                bPassOver = true;
        }

        // A target equal to i means walk on, -1 means the beginning of the score, and another
        // value is the record to jump to.
        int nTarget = i;
        bool bFinish = false;
        switch (r.nType) {
        case kSignDaCapo:
            // The taken flag lets the jump happen once. When the repeated pass reaches the sign
            // again, play goes on past it.
            if (!(r.nFlags & kRepeatTaken)) {
                nTarget = -1;
                r.nFlags |= kRepeatTaken;
                bDaCapo = true;
            } else {
                r.nFlags |= kRepeatPassed;
            }
            break;
        case kSignFine: {
            // Fine is ignored on the first pass. It ends the piece only after a jump back, and
            // only when each Segno passed so far has had its D.S. taken.
            bool bAll = bDaCapo || bDalSegno[0] || bDalSegno[1];
            for (int q = 0; q < kPairings; ++q)
                bAll = bAll && (!bSegno[q] || bDalSegno[q]);
            bFinish = bAll;
            break;
        }
        case kSignSegno:
            bSegno[k] = true;
            break;
        case kSignDalSegno:
            if (!(r.nFlags & kRepeatTaken)) {
                if (!valid(r.nLink))
                    return ReportRepeatError(2, -1, -1, -1, -1);
                nTarget = r.nLink;
                r.nFlags |= kRepeatTaken;
                bDalSegno[k] = true;
                recs[size_t(r.nLink)].nFlags |= kRepeatTaken;
            } else {
                r.nFlags |= kRepeatPassed;
            }
            break;
        case kSignToCoda:
            // To Coda is passed by until a D.C., or the D.S. of its own pairing, has been taken.
            if ((bDaCapo || bDalSegno[k]) && valid(r.nLink)) {
                nTarget = r.nLink;
                r.nFlags |= kRepeatTaken;
                recs[size_t(r.nLink)].nFlags |= kRepeatTaken;
            } else {
                r.nFlags |= kRepeatPassed;
            }
            break;
        case kSignVolta:
            // The first visit plays the bracket and marks it passed if it is the one expected. A
            // later visit, after a jump back, skips to the linked bracket instead. Being here
            // again without such a jump means the signs make no sense, and expansion fails.
            if (!(r.nFlags & kRepeatPassed)) {
                if (k == nExpected)
                    r.nFlags |= kRepeatPassed;
                if (r.nFlags & kRepeatShared)
                    bShared = true;
            } else if ((bDaCapo || bDalSegno[0] || bRepeatJump) && valid(r.nLink)) {
                const int t = r.nLink;
                nTarget = t;
                r.nFlags |= kRepeatTaken;
                // A linked bracket without a link of its own is the last of its chain, so the
                // count starts over: 0 here becomes 1 below, ready for the next group.
                if (!valid(recs[size_t(t)].nLink)) {
                    bShared = false;
                    nExpected = 0;
                } else {
                    // Moves the link one bracket on for the next pass. With 1, 2 and 3, bracket 1
                    // first leads to 2, and on the third pass to 3.
                    r.nLink = recs[size_t(t)].nLink;
                }
                if (!(r.nFlags & kRepeatShared)) {
                    recs[size_t(t)].nFlags |= kRepeatPassed;
                    bShared = false;
                }
                ++nExpected;
            } else {
                return ReportRepeatError(2, -1, -1, -1, -1);
            }
            break;
        case kRecordEnd:
            bFinish = k == 1;
            break;
        case kRecordRepeatStart:
            r.nFlags |= kRepeatPassed;
            break;
        case kRecordRepeatEnd:
            // A repeat end jumps back once and is then passed. While a shared bracket is active it
            // jumps again, and it is not marked taken until the sharing is over.
            if ((r.nFlags & kRepeatTaken) && !bShared) {
                r.nFlags |= kRepeatPassed;
                bRepeatJump = false;
            } else {
                if (r.nLink != -1 && !valid(r.nLink))
                    return ReportRepeatError(2, -1, -1, -1, -1);
                nTarget = r.nLink;
                if (!bShared)
                    r.nFlags |= kRepeatTaken;
                if (valid(r.nLink))
                    recs[size_t(r.nLink)].nFlags |= kRepeatTaken;
                bRepeatJump = true;
            }
            break;
        default:
            break;
        }

        if (!bPassOver && bStart) {
            const int nFrom = GetMeasureOrdinal(sp, ss, sm), nTo = GetMeasureOrdinal(ep, es, em);
            // Several signs in one measure would give empty ranges, which this drops. After a
            // Segno at ordinal 4 the start is 4, and a volta in the same measure would end the
            // range at 3.
            if (nFrom >= 0 && nTo >= nFrom) {
                if (GetRangeCount() >= kMaxRanges)
                    return ReportRepeatError(2, -1, -1, -1, -1);
                // Marks a range that closes at a final bar line, as opposed to one closed by the
                // end mark or the end of the score.
                const int nFinal = r.nType == kRecordEnd && k == 0 ? 1 : 0;
                if (!Append(m_arRanges, tagMEASURE_RANGE{sp, ss, sm, ep, es, em, nFinal}))
                    return ReportRepeatError(1, -1, -1, -1, -1);
                nPlayed += nTo - nFrom + 1;
            }
        }
        if (bFinish) {
            m_nPlayedMeasures = nPlayed;
            return 0;
        }

        if (nTarget == -1) {
            sp = fp;
            ss = fs;
            sm = fm;
            bStart = true;
            i = 0;
            continue;
        }
        const tagREPEAT_SIGN& target = recs[size_t(nTarget)];
        sp = target.nPage;
        ss = target.nSystem;
        sm = target.nMeasure;
        // A start sign begins the next range at its own measure; the other kinds begin it one
        // measure later. Past a repeat end at ordinal 7 the start is 8. At the end of the score
        // NextMeasure fails and leaves the place unchanged, and bStart keeps that measure from
        // being added twice.
        bStart = IsStartSign(target.nType) || NextMeasure(sp, ss, sm);
        if (target.nType == kSignVolta && (target.nFlags & kRepeatShared) && !bShared)
            bShared = true;
        // Goes on behind the target, so the record jumped to is not handled a second time.
        i = nTarget + 1;
    }
}

int CQoPerformer::CheckRepeatCoverage()
{
    CQuelmoDoc& doc = *m_pDoc;
    std::vector<std::pair<int, int>> covered;
    try {
        qo::ReserveOrThrow(covered, m_arRanges.size());
    } catch (const CMemoryException&) {
        doc.ShowMessageBox(quelmo::MsgNoMemory(), MB_SYSTEMMODAL, 0);
        return ReportRepeatError(1, -1, -1, -1, -1);
    }
    // The ranges become inclusive pairs of ordinals, so one comparison works across systems and
    // pages.
    for (const tagMEASURE_RANGE& r : m_arRanges)
        covered.push_back({GetMeasureOrdinal(r.nStartPage, r.nStartSystem, r.nStartMeasure),
                           GetMeasureOrdinal(r.nEndPage, r.nEndSystem, r.nEndMeasure)});
    for (int p = 0; p < int(m_arMeasureIndex.size()); ++p) {
        for (int s = 0; s < int(m_arMeasureIndex[size_t(p)].size()); ++s) {
            const SystemMeasures& sys = m_arMeasureIndex[size_t(p)][size_t(s)];
            const int nParts = doc.GetPartCount(p, s);
            for (int m = 0; m < sys.nCount; ++m) {
                bool bNotes = false;
                // A measure counts as having notes if its filled length is not 0 in at least one
                // part.
                for (int t = 0; t < nParts && !bNotes; ++t)
                    bNotes = doc.GetMeasureFilledLength(p, s, t, m) != 0;
                const int o = sys.nFirst + m;
                const bool bCovered = std::any_of(covered.begin(), covered.end(),
                                                  [o](const auto& c) { return c.first <= o && o <= c.second; });
                // Only measures with notes must be reached. With ranges 0 to 3 and 5 to 7, ordinal
                // 4 is reported if it holds notes and ignored if it is empty. The first such
                // measure ends the check, and the pipeline then drops the ranges.
                if (bNotes && !bCovered)
                    return ReportRepeatError(401, p, s, 0, m);
            }
        }
    }
    return 0;
}
