// Accompaniment parts: the accompaniment engine's output for the measure's
// marks, copied into the five accompaniment tracks.
#include <algorithm>
#include <concepts>

#include "playback/polvane.h"
#include "playback/qo_kinds.h"
#include "playback/qo_performer.h"
#include "playback/zybase_doc.h"
#include "score/quelmo_doc.h"

using namespace qo;

namespace {

// What the builder needs of the accompaniment document. Until the document
// offers it, accompaniment parts render nothing.
template <class Z>
concept AccompanimentDoc = requires(Z& z, int n, BYTE by) {
    { z.SelectStyle(n) } -> std::convertible_to<CPolvane*>;
    { z.SetChordRoot(n, n) } -> std::convertible_to<int>;
    z.Generate(n, n, n, n);
    { z.GetReferenceNote() } -> std::convertible_to<int>;
    z.SetReferenceNote(by);
};

// Forwards the virtual engine interface to a document that meets AccompanimentDoc. It holds a
// reference and does not own the document, so the document must outlive the engine.
template <class Z>
class CDocEngine final : public CQoAcmpEngine {
public:
    explicit CDocEngine(Z& doc) : m_doc(doc) {}
    CPolvane* SelectStyle(int nStyle) override { return m_doc.SelectStyle(nStyle); }
    int SetChordRoot(int nRoot, int nStyle) override { return int(m_doc.SetChordRoot(nRoot, nStyle)); }
    int Generate(int nVariation, int nChordType, int nIgnored, int nLimit) override
    {
        return int(m_doc.Generate(nVariation, nChordType, nIgnored, nLimit));
    }
    BYTE GetReferenceNote() override { return BYTE(m_doc.GetReferenceNote()); }
    void SetReferenceNote(BYTE byNote) override { m_doc.SetReferenceNote(byNote); }

private:
    Z& m_doc;
};

// For a document type without the needed calls the first branch is discarded at compile time, so
// CDocEngine is not instantiated for it and the program still builds. A null document also gives
// no engine.
template <class Z>
std::unique_ptr<CQoAcmpEngine> MakeEngine(Z* pDoc)
{
    if constexpr (AccompanimentDoc<Z>)
        return pDoc ? std::make_unique<CDocEngine<Z>>(*pDoc) : nullptr;
    else
        return nullptr;
}

// Indexed by the engine's track number. Channels count from 0, so track 0 plays on 9, the General
// MIDI percussion channel.
constexpr int kAcmpChannels[5] = {9, 12, 13, 14, 15};
constexpr int kLetterSemitone[7] = {0, 2, 4, 5, 7, 9, 11};

// Gives the root as a pitch class from 0 to 11; a step outside 0 to 6 counts as 0. The second
// modulo is needed because % keeps the sign: step 0 with accidental -1 gives -1, then 11.
int RootOf(const CQuelmoAcmp& a)
{
    const int nStep = a.m_nRootStep >= 0 && a.m_nRootStep < 7 ? a.m_nRootStep : 0;
    const int n = kLetterSemitone[nStep] + a.m_nRootAccidental;
    return ((n % 12) + 12) % 12;
}

} // namespace

bool CQoPerformer::HasAccompanimentDocEngine() { return AccompanimentDoc<CZyBaseDoc>; }

std::unique_ptr<CQoAcmpEngine> CQoPerformer::MakeDocEngine()
{
    return MakeEngine(m_pDoc ? m_pDoc->GetAccompanimentDoc() : nullptr);
}

// A missing engine, mark or style is no error and returns TRUE. FALSE means that a step or its
// data could not be stored; steps copied before that stay.
BOOL CQoPerformer::RenderAccompaniment(const CQuelmoMeasure& measure)
{
    CQoAcmpEngine* pEngine = m_pAcmpEngine;
    const int nItems = measure.m_arAcmp.GetSize();
    if (nItems == 0 || !pEngine || !m_bAcmpPart)
        return TRUE;
    const Cursor& c = m_cursor;
    BYTE meter[2] = {4, 4};
    m_pDoc->GetMeasureMeter(c.nPage, c.nSystem, c.nPart, c.nMeasure, meter);
    // With a resolution of 480, 6/8 gives beats of 240 and a measure end of 1440. A zero
    // denominator gives 0, which leaves every window below empty, so no step is copied.
    const DWORD dwBeat = meter[1] ? DWORD(m_pSequence->GetResolution()) * 4 / meter[1] : 0;
    const DWORD dwMeasureEnd = meter[0] * dwBeat;

    const CQuelmoAcmp& first = *measure.m_arAcmp.GetAt(0);
    CPolvane* pOut = pEngine->SelectStyle(first.m_nStyle);
    if (!pOut)
        return TRUE;
    // Later marks are generated in the first mark's style too, and only the first one moves the
    // reference note. The chord recorded here lets the loop below skip repeats.
    auto generate = [&](const CQuelmoAcmp& a) {
        const int nShift = pEngine->SetChordRoot(RootOf(a), first.m_nStyle);
        if (&a == &first)
            pEngine->SetReferenceNote(BYTE(pEngine->GetReferenceNote() - nShift));
        pEngine->Generate(a.m_nVariation, a.m_nChordType, 0, 255);
        m_nPrevChordType = a.m_nChordType;
        m_nPrevRoot = RootOf(a);
        return nShift;
    };
    int nShift = generate(first);

    const int nBars = pOut->GetTrackCount() > 0 ? pOut->GetBlockCount(0) : 0;
    // The pattern moves on one bar while style and variation stay the same, and wraps: with 4
    // bars, 3 is followed by 0. A chord change does not restart it. The test must come before the
    // two previous values are updated.
    if (first.m_nStyle == m_nPrevStyle && first.m_nVariation == m_nPrevVariation)
        m_nPatternBar = nBars > 0 ? (m_nPatternBar + 1) % nBars : 0;
    else
        m_nPatternBar = 0;
    m_nPrevStyle = first.m_nStyle;
    m_nPrevVariation = first.m_nVariation;

    const int nFirstTrack = m_nMostParts + 1;
    for (int i = 0; i < 5 && i < pOut->GetTrackCount(); ++i)
        if (pOut->GetBlockCount(i) > 0 && pOut->GetBlock(i, 0))
            m_pSequence->SetBlockLength(nFirstTrack + i, m_nBlock, pOut->GetBlockLength(i, 0));

    for (int k = 0; k < nItems; ++k) {
        const CQuelmoAcmp& a = *measure.m_arAcmp.GetAt(k);
        if (k > 0 && (a.m_nChordType != m_nPrevChordType || RootOf(a) != m_nPrevRoot))
            nShift = generate(a);
        // An item lasts until the next one, the last to the end of the
        // measure.
        const DWORD dwFrom = DWORD(k) * dwBeat;
        // Mark k starts on beat k: with 480-tick beats in 4/4, two marks cover 0 to 480 and 480 to
        // 1920. The cap gives marks beyond the last beat an empty window.
        const DWORD dwTo = std::min(k + 1 < nItems ? DWORD(k + 1) * dwBeat : dwMeasureEnd, dwMeasureEnd);
        // The engine's output may have fewer tracks and bars than it should.
        for (int i = 0; i < 5 && i < pOut->GetTrackCount(); ++i) {
            if (m_nPatternBar >= pOut->GetBlockCount(i) || !pOut->GetBlock(i, m_nPatternBar))
                continue;
            const int nTrack = nFirstTrack + i;
            const BYTE byChannel = BYTE(kAcmpChannels[i]);
            const int nSteps = pOut->GetStepCount(i, m_nPatternBar);
            for (int j = 0; j < nSteps; ++j) {
                const CPolvaneStep& ev = *pOut->GetStep(i, m_nPatternBar, j);
                const DWORD dwTick = ev.GetTick();
                // Only channel messages pass. The window excludes its end, so a step on the border
                // belongs to the later mark and is not copied twice.
                if (ev.GetStatus() < 0x80 || ev.GetStatus() >= 0xF0 || dwTick < dwFrom || dwTick >= dwTo)
                    continue;
                const BYTE byKind = ev.GetStatus() & 0xF0;
                BYTE byData1 = ev.GetData1(), byData2 = ev.GetData2();
                DWORD dwValue = ev.GetValue();
                if (byKind == 0xC0 && i == 0)
                    continue;
                // Volume becomes expression, scaled so that 100 is full: 80 gives 101, and values
                // above 100 stop at 127.
                if (byKind == 0xB0 && byData1 == kControlVolume) {
                    byData1 = kControlExpression;
                    byData2 = BYTE(std::min(unsigned(byData2) * 127 / 100, 127u));
                } else if (byKind == 0x90) {
                    if (i != 0) {
                        int nKey = byData1 + nShift;
                        if (nKey > 127)
                            nKey -= 12;
                        byData1 = BYTE(FoldKey(nKey));
                    }
                    // A note is cut at the measure's end but lasts at least one tick. The end tick
                    // takes the low 24 bits of the value, the flags the top byte.
                    const DWORD dwEnd = std::max(std::min(ev.GetEndTick(), dwMeasureEnd), dwTick + 1);
                    dwValue = dwEnd | DWORD(ev.GetFlags() | kFlagNoStepMark) << 24;
                }
                const int n = AppendStep(nTrack, m_nBlock, BYTE(byKind | byChannel), byData1, byData2, dwTick, dwValue,
                                         nullptr, false);
                if (n < 0)
                    return FALSE;
                if (ev.GetVarLength() > 0 &&
                    !m_pSequence->GetStep(nTrack, m_nBlock, n)->SetVarData(ev.GetVarLength(), ev.GetVarData()))
                    return FALSE;
            }
        }
    }
    return TRUE;
}
