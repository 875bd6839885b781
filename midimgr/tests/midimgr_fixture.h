// A clock with a recording port layer, and packet makers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "midimgr/clock.h"
#include "midimgr/golvin.h"
#include "plat/time.h"

namespace pexatest {

struct Sent {
    int port;
    DWORD msg;
    int mode;
    bool operator==(const Sent&) const = default;
};

class RecordingPorts : public pexa::CPortOutput {
public:
    // Ports 0 .. 1 and the wave path 254.
    int MidiOut(DWORD dwMsg, int nPort, int nMode, CGolvinMidiTable*) override
    {
        if ((nPort < 0 || nPort >= GetOutPortCount()) && nPort != 254)
            return -1;
        if (refuse)
            return -10;
        sent.push_back({nPort, dwMsg, nMode});
        return 0;
    }
    int GetOutPortCount() override { return 2; }
    int GetInPortCount() override { return 1; }

    std::vector<Sent> sent;
    bool refuse = false;
};

// The clock's timer runs on the test clock, so it ticks only when a test
// drives it.
inline bool UseTestClock(DWORD startMs = 1000)
{
    plat::test::UseTestClock(true, startMs);
    return true;
}

// Deletes every object the clock still has (a clock going away with objects
// left shows a notice and waits).
inline void DeleteObjects(ClkMaster& clock)
{
    while (clock.GetObjectCount() > 0)
        clock.DeleteObject(clock.GetObjectAt(clock.GetObjectCount() - 1));
}

class MidiManager : public testing::Test {
protected:
    void SetUp() override { pexa::SetPortOutput(&ports); }
    void TearDown() override
    {
        DeleteObjects(*clock);
        clock.reset();
        pexa::SetPortOutput(nullptr);
    }

    // A play object with its store begun by the packets given.
    CGolvinData* Make(UINT type = 'P', UINT grow = 0, UINT flags = 0, CGolvinData* parent = nullptr)
    {
        CGolvinData* o = clock->MakeObject(type, nullptr, grow, flags, parent);
        EXPECT_NE(o, nullptr);
        return o;
    }

    bool testClock = UseTestClock();
    RecordingPorts ports;
    std::unique_ptr<ClkMaster> clock = std::make_unique<ClkMaster>();
};

inline tagMIDI_DATAPACK Short(DWORD delta, BYTE status, BYTE d1 = 0, BYTE d2 = 0, BYTE port = 0, DWORD headBits = 0)
{
    tagMIDI_DATAPACK p{};
    DWORD head = headBits | (delta & MDP_DELTA);
    std::memcpy(&p, &head, 4);
    p.Data_Event = DWORD(status) | DWORD(d1) << 8 | DWORD(d2) << 16 | DWORD(port) << 24;
    return p;
}

inline tagMIDI_DATAPACK End() { return Short(0, 0xFF, 0x2F, 0x00, 0xFF); }

// Appends with uMode 1 and count 1; the result of AppendPacket.
inline int Append(CGolvinData* o, tagMIDI_DATAPACK p, const void* grow = nullptr)
{
    return o->AppendPacket(&p, nullptr, nullptr, grow, 1, 1);
}

// The deltas of every stored packet, walking the store from the first.
inline std::vector<DWORD> WalkDeltas(CGolvinData* o)
{
    std::vector<DWORD> deltas;
    BYTE* boundary = nullptr;
    for (BYTE* p = o->FirstPacket(); p && p != o->hpStockBottom; p = o->NextPacket(p, boundary)) {
        deltas.push_back(LoadDword(p) & MDP_DELTA);
        if (PacketKind(p) == MDK_END)
            break;
    }
    return deltas;
}

} // namespace pexatest
