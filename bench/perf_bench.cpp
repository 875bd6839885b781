// The performance builder: a score of 4 parts and 200 measures of eighth
// notes with a dynamic mark and a hairpin per measure, built into the
// playback sequence.
#include <benchmark/benchmark.h>

#include "plat/msgbox.h"
#include "playback/polvane.h"
#include "playback/qo_performer.h"
#include "score/quelmo_doc.h"

namespace {

// Measures how long CQoPerformer::Build takes on a score made in memory. BenchScore fills a
// CQuelmoDoc in its constructor, before the timed loop, and one performer then rebuilds from that
// document in each iteration. The steps of the last sequence are counted afterwards, outside the
// timing.
constexpr int kParts = 4;
constexpr int kMeasures = 200;
constexpr int kWidth = 480;

struct BenchScore : CQuelmoDoc {
    BenchScore()
    {
        CreatePages(1);
        CreateSystems(0, 1);
        CreateParts(0, 0, kParts);
        for (int t = 0; t < kParts; ++t) {
            SetPartRect(0, 0, t, RECT{0, 200 * t, kWidth * kMeasures, 200 * t + 150});
            CreateMeasures(0, 0, t, kMeasures);
            for (int m = 0; m < kMeasures; ++m) {
                SetMeasureNumber(0, 0, t, m, WORD(m + 1));
                SetMeasureX(0, 0, t, m, SHORT(kWidth * m));
                // The kind cycles through 105 to 110, so measure 6 has the same mark as measure 0.
                Add(t, m, 105 + m % 6, 5);
                const int nHairpin = Add(t, m, 117, 10);
                for (int k = 0; k < 8; ++k) {
                    const int i = Add(t, m, 5, 20 + 55 * k);
                    SetSymbolOption(0, 0, t, m, i, 1, BYTE(k));
                    // Times 0 and 1 are start and end: note k = 3 runs from 144 to 192, and the
                    // eight notes fill 0 to 384 without a gap.
                    SetSymbolTime(0, 0, t, m, i, 0, WORD(48 * k));
                    SetSymbolTime(0, 0, t, m, i, 1, WORD(48 * k + 48));
                }
                const int nEnd = Add(t, m, 159, 470);
                // The hairpin refers to its end symbol by the id in that symbol's option 0, so the
                // end has to be added first. nHairpin is still valid because Add only appends.
                SetSymbolOption(0, 0, t, m, nHairpin, 1, GetSymbolOption(0, 0, t, m, nEnd, 0));
            }
        }
        // One mark, one hairpin, eight notes and one hairpin end make 11 a measure, 8800 in all.
        m_nSymbols = kParts * kMeasures * 11;
    }
    int Add(int t, int m, int nKind, int x)
    {
        const int i = GetSymbolCount(0, 0, t, m);
        InsertSymbol(0, 0, t, m, i);
        SetSymbolKind(0, 0, t, m, i, WORD(nKind));
        SetSymbolOption(0, 0, t, m, i, 0, BYTE(FindFreeSymbolId(0, 0, t, m)));
        SetSymbolPosition(0, 0, t, m, i, 0, x, 0);
        return i;
    }
    // Answers at once, so a message cannot stop the run to wait for a user.
    int ShowMessageBox(LPCSTR, UINT, UINT) override { return IDOK; }
    int m_nSymbols = 0;
};

void BM_BuildScore(benchmark::State& state)
{
    BenchScore doc;
    CQoPerformer perf(&doc);
    long long nSteps = 0;
    for (auto _ : state) {
        if (!perf.Build())
            state.SkipWithError("the build failed");
        benchmark::DoNotOptimize(perf.GetSequence());
    }
    const CPolvane& seq = *perf.GetSequence();
    for (int t = 0; t < seq.GetTrackCount(); ++t)
        for (int b = 0; b < seq.GetBlockCount(t); ++b)
            nSteps += seq.GetStepCount(t, b);
    state.counters["steps"] = double(nSteps);
    state.SetItemsProcessed(state.iterations() * doc.m_nSymbols);
}
BENCHMARK(BM_BuildScore)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
