// Appending short packets to a play object and walking them back.
#include <benchmark/benchmark.h>

#include "midimgr/clock.h"

namespace {

// Measures the packet store of a play object as appending followed by a walk, appending alone, and
// walking alone. The two that append make a new ClkMaster and object in each iteration while the
// timer is paused, so creating the object and DeleteObject stay out of the figures. The walk-only
// run fills one object before its loop and reads that same object in each iteration.
void AppendAndWalk(benchmark::State& state)
{
    const DWORD count = DWORD(state.range(0));
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClkMaster clock;
        CGolvinData* obj = clock.MakeObject('P', nullptr, 0, 0, nullptr);
        tagMIDI_DATAPACK p{};
        state.ResumeTiming();
        for (DWORD i = 0; i < count; i++) {
            // The delta cycles through 0 to 63, so packet 64 has delta 0 again.
            p.Data_Deltatime = i & 0x3F;
            p.Data_Event = 0x00643C90u | ((i & 0x7F) << 8);
            obj->AppendPacket(&p, nullptr, nullptr, nullptr, 1, 1);
        }
        state.PauseTiming();
        // Block memory held, divided by the packets appended. Each iteration overwrites it, so the
        // counter shows the last one.
        bytes = double(obj->GetBlockCount()) * clock.dwPlayBlockSize / count;
        state.ResumeTiming();
        DWORD walked = 0;
        BYTE* boundary = nullptr;
        // The walk ends at hpStockBottom or at a null packet; boundary must live outside the loop
        // because NextPacket is given the same variable at each step.
        for (BYTE* q = obj->FirstPacket(); q && q != obj->hpStockBottom; q = obj->NextPacket(q, boundary))
            walked++;
        benchmark::DoNotOptimize(walked);
        state.PauseTiming();
        clock.DeleteObject(obj);
        state.ResumeTiming();
    }
    // A packet counts once here, though it is both appended and walked.
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.counters["bytes_per_packet"] = bytes;
}
BENCHMARK(AppendAndWalk)->Arg(1000000)->Unit(benchmark::kMillisecond);

void AppendOnly(benchmark::State& state)
{
    const DWORD count = DWORD(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ClkMaster clock;
        CGolvinData* obj = clock.MakeObject('P', nullptr, 0, 0, nullptr);
        tagMIDI_DATAPACK p{};
        p.Data_Event = 0x00643C90u;
        state.ResumeTiming();
        for (DWORD i = 0; i < count; i++)
            obj->AppendPacket(&p, nullptr, nullptr, nullptr, 1, 1);
        state.PauseTiming();
        clock.DeleteObject(obj);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(AppendOnly)->Arg(1000000)->Unit(benchmark::kMillisecond);

void WalkOnly(benchmark::State& state)
{
    const DWORD count = DWORD(state.range(0));
    ClkMaster clock;
    CGolvinData* obj = clock.MakeObject('P', nullptr, 0, 0, nullptr);
    tagMIDI_DATAPACK p{};
    p.Data_Event = 0x00643C90u;
    for (DWORD i = 0; i < count; i++)
        obj->AppendPacket(&p, nullptr, nullptr, nullptr, 1, 1);
    for (auto _ : state) {
        DWORD walked = 0;
        BYTE* boundary = nullptr;
        for (BYTE* q = obj->FirstPacket(); q && q != obj->hpStockBottom; q = obj->NextPacket(q, boundary))
            walked++;
        benchmark::DoNotOptimize(walked);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(WalkOnly)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
