// How closely the clock keeps time: 2000 notes 10 ms apart played by a play
// object through the 5 ms multimedia timer and the port layer to a capture
// device, in real time. Each note is due 10 ms after the one before, on the
// tick grid; its lateness is measured from the grid as the earliest arrival
// of the run places it (the note that came soonest after its grid point is 0
// late). Reported: mean, 99th percentile and largest lateness, and the drift
// (the mean lateness of the last 200 notes less that of the first 200).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "midimgr/clock.h"
#include "midimgr/golvindll.h"
#include "plat/mmsystem.h"

namespace {

constexpr int kNotes = 2000;
constexpr LONGLONG kSpacingUs = 10000;

DWORD Key(int k) { return 36 + DWORD(k % 48); }

tagMIDI_DATAPACK Packet(DWORD delta, DWORD event)
{
    tagMIDI_DATAPACK p{};
    std::memcpy(&p, &delta, 4);
    p.Data_Event = event;
    return p;
}

void ClockSchedulingAccuracy(benchmark::State& state)
{
    plat::SetMidiSetting("devices", "backends", "capture");
    plat::SetMidiSetting("capture", "outputs", "1");
    plat::SetMidiSetting("capture", "inputs", "0");
    plat::SetMidiSetting("capture", "log", "");
    for (auto _ : state) {
        CGolvinDLL dll;
        dll.m_bWaitOnClose = 0;
        dll.CountPorts(FALSE, FALSE);
        dll.MakePorts();
        pexa::SetPortOutput(&dll);
        dll.GetOutPort(0)->Open(0);
        plat::test::ClearCaptureEvents(0);
        {
            ClkMaster clock; // the multimedia timer, 5 ms
            CGolvinData* obj = clock.MakeObject('P', nullptr, 0, 0, nullptr);
            // 96000 us per quarter over 96 ticks: 1000 us a tick, so 10 ticks
            // are exactly two clock periods and no remainder is carried.
            for (int k = 0; k < kNotes; k++) {
                if (k > 0) {
                    tagMIDI_DATAPACK off = Packet(10, 0x80 | Key(k - 1) << 8);
                    obj->AppendPacket(&off, nullptr, nullptr, nullptr, 1, 1);
                }
                tagMIDI_DATAPACK on = Packet(0, 0x90 | Key(k) << 8 | 100u << 16);
                obj->AppendPacket(&on, nullptr, nullptr, nullptr, 1, 1);
            }
            tagMIDI_DATAPACK off = Packet(10, 0x80 | Key(kNotes - 1) << 8);
            obj->AppendPacket(&off, nullptr, nullptr, nullptr, 1, 1);
            tagMIDI_DATAPACK end = Packet(0, 0xFF002FFF);
            obj->AppendPacket(&end, nullptr, nullptr, nullptr, 1, 1);
            obj->Rewind();
            obj->SetTempo(96000, 96);
            obj->Start();
            for (int i = 0; i < 600 && !(obj->GetStatus() & GOS_ENDED); i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            clock.DeleteObject(obj);
        }
        std::vector<ULONGLONG> arrivals;
        for (const auto& e : plat::test::CaptureEvents(0))
            if (e.kind == plat::test::CaptureEvent::shortMsg && (e.msg & 0xF0) == 0x90 && (e.msg >> 16) != 0)
                arrivals.push_back(e.timeUs);
        dll.GetOutPort(0)->Close(0);
        pexa::SetPortOutput(nullptr);
        if (arrivals.size() != size_t(kNotes)) {
            state.SkipWithError("not every note arrived");
            return;
        }
        std::vector<double> late;
        for (int k = 0; k < kNotes; k++)
            late.push_back(double(LONGLONG(arrivals[size_t(k)] - arrivals[0]) - kSpacingUs * k));
        const double grid = *std::min_element(late.begin(), late.end());
        for (double& l : late)
            l -= grid;
        std::vector<double> sorted = late;
        std::sort(sorted.begin(), sorted.end());
        const double mean = std::accumulate(late.begin(), late.end(), 0.0) / kNotes;
        const double first = std::accumulate(late.begin(), late.begin() + 200, 0.0) / 200;
        const double last = std::accumulate(late.end() - 200, late.end(), 0.0) / 200;
        state.counters["late_mean_us"] = mean;
        state.counters["late_p99_us"] = sorted[size_t(kNotes * 99 / 100)];
        state.counters["late_max_us"] = sorted.back();
        state.counters["drift_us"] = last - first;
    }
}
BENCHMARK(ClockSchedulingAccuracy)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
