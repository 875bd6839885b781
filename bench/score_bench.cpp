// Storing and loading a large score: about 200 pages and 130 000 symbols.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

#include "score/quelmo_io.h"
#include "score/testing/rich_score.h"

namespace {

// Measures turning a large score into bytes and reading it back. Both benchmarks share one score,
// which Large builds on first use and keeps until the program ends; they ask for it before their
// timed loops, so building it is not measured. Loading works from bytes stored once beforehand and
// fills a new Score in each iteration. Throughput is given in bytes and in tree elements as
// CountElements finds them.
struct Score {
    CQuelmoHeader header;
    CQuelmoTune tune;
};

quelmo::testing::RichScoreShape LargeShape()
{
    // 200 pages of 6 systems, 4 parts and 4 measures give 19200 measures, and 7 symbols in each
    // give 134400.
    quelmo::testing::RichScoreShape s;
    s.nPages = 200;
    s.nSystemsPerPage = 6;
    s.nPartsPerSystem = 4;
    s.nMeasuresPerPart = 4;
    s.nSymbolsPerMeasure = 7;
    return s;
}

// Elements of the tree: every page, system, part, part name, lyric line,
// measure, symbol, lyric, measure item and page object.
long long CountElements(const CQuelmoTune& t)
{
    long long n = 0;
    for (const auto& page : t.m_arPages) {
        // The 1 stands for the page itself; the same holds for the part and the measure below.
        n += 1 + page->m_arTexts.GetSize() + page->m_arLines.GetSize() + page->m_arBitmaps.GetSize() +
             page->m_arStamps.GetSize();
        for (const auto& sys : page->m_arSystems) {
            ++n;
            for (const auto& part : sys->m_arParts) {
                n += 1 + part->m_arPartNames.GetSize() + part->m_arLyricLines.GetSize();
                for (const auto& m : part->m_arMeasures)
                    n += 1 + m->m_arSymbols.GetSize() + m->m_arLyrics.GetSize() + m->m_arAcmp.GetSize() +
                         m->m_arWaves.GetSize() + m->m_arAnnAliases.GetSize() + m->m_arChordNames.GetSize() +
                         m->m_arRehearsalMarks.GetSize();
            }
        }
    }
    return n;
}

const Score& Large()
{
    // The static is initialised by the first call only, so later callers get the same tree.
    static const std::unique_ptr<Score> s = [] {
        auto p = std::make_unique<Score>();
        quelmo::testing::BuildRichScore(p->header, p->tune, LargeShape());
        return p;
    }();
    return *s;
}

void BM_StoreScore(benchmark::State& state)
{
    // The cast is only for the call's parameter types. The score is shared with the load
    // benchmark, so nothing here may change it.
    Score& s = const_cast<Score&>(Large());
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<BYTE> b = quelmo::StoreScore(s.header, s.tune);
        bytes = b.size();
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * CountElements(s.tune));
    state.counters["file_bytes"] = double(bytes);
}

void BM_LoadScore(benchmark::State& state)
{
    Score& src = const_cast<Score&>(Large());
    const std::vector<BYTE> bytes = quelmo::StoreScore(src.header, src.tune);
    for (auto _ : state) {
        auto s = std::make_unique<Score>();
        quelmo::LoadScore(bytes.data(), bytes.size(), s->header, s->tune);
        benchmark::DoNotOptimize(s.get());
        // Tearing the tree down, and the allocator's tidying after it, belong
        // to closing the previous score, not to this load.
        state.PauseTiming();
        // Must stay between the pause and the resume, otherwise s would be destroyed at the end of
        // the iteration with the timer running.
        s.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * CountElements(src.tune));
    // Repeats the numbers of LargeShape, so the two must be changed together.
    state.counters["symbols"] = 200.0 * 6 * 4 * 4 * 7;
}

BENCHMARK(BM_StoreScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScore)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
