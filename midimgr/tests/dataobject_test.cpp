#include <atomic>
#include <thread>

#include "midimgr_fixture.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"

using namespace pexatest;

namespace {

// An object with a few packets and the end packet.
CGolvinData* Filled(CGolvinData* o, int n = 3)
{
    for (int i = 0; i < n; i++)
        Append(o, Short(DWORD(i * 48), 0x90, BYTE(60 + i), 100));
    Append(o, End());
    return o;
}

TEST_F(MidiManager, WaitsAndTempoArithmetic)
{
    struct Case {
        DWORD tempo;
        UINT timebase;
        BYTE rel;
        DWORD delta;
        DWORD stdInterval;
        DWORD ticks;
        DWORD carry;
    } cases[] = {
        {500000, 96, 60, 96, 5208, 99, 4968},  // (64 * 5208 * 96) >> 6 = 499968 us
        {500000, 96, 124, 96, 5208, 199, 4936}, // twice as long
        {500000, 96, 28, 96, 5208, 49, 4984},   // half
        {600000, 480, 60, 240, 1250, 60, 0},
        {500000, 96, 60, 0, 5208, 0, 0},
        // A delta whose product passes 32 bits still waits its full time.
        {500000, 96, 60, 20000, 5208, 20832, 0},
        // A tempo below the timebase keeps one microsecond per tick.
        {50, 96, 60, 96, 1, 0, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        CGolvinData* o = Make();
        o->SetTempo(c.tempo, c.timebase);
        o->SetRelTempo(c.rel);
        EXPECT_EQ(o->dwStdInterval, c.stdInterval);
        o->wIntervalNumMod = 0;
        o->ComputeWait(c.delta);
        EXPECT_EQ(o->dwIntervalNum, c.ticks);
        EXPECT_EQ(o->wIntervalNumMod, c.carry);
    }

    // The remainder is carried: ten quarters cost 999 ticks, not 990.
    CGolvinData* o = Make();
    o->SetTempo(500000, 96);
    o->wIntervalNumMod = 0;
    DWORD total = 0;
    for (int i = 0; i < 10; i++) {
        o->ComputeWait(96);
        total += o->dwIntervalNum;
    }
    EXPECT_EQ(total, 999u);
    // A timebase of 0 keeps the old one; a tempo of 0 changes nothing.
    o->SetTempo(250000, 0);
    EXPECT_EQ(o->wTimebase, 96);
    EXPECT_EQ(o->dwStdInterval, 2604u);
    o->SetTempo(0, 48);
    EXPECT_EQ(o->wTimebase, 48);
    EXPECT_EQ(o->dwStdInterval, 2604u);
}

TEST_F(MidiManager, TheFirstPacketSetsTheDefaultTempo)
{
    CGolvinData* o = Make();
    EXPECT_EQ(o->dwStdInterval, 0u);
    Append(o, Short(0, 0x90, 60, 100));
    EXPECT_EQ(o->dwStdInterval, 500000u / 96);
}

TEST_F(MidiManager, StartStopAndRewind)
{
    CGolvinData* o = Make();
    o->Start(); // nothing stored: nothing happens
    EXPECT_EQ(o->GetStatus(), GOS_BUILDING);
    Filled(o);
    EXPECT_EQ(o->GetStatus(), GOS_STOPPED);
    o->Start();
    EXPECT_EQ(o->GetStatus(), GOS_STARTED);
    EXPECT_TRUE(o->IsPlaying());
    // Rewinding a playing object keeps it playing from the first packet.
    o->hpOutTop = o->GetSection(0)->hpPoint[1];
    o->dwEventCounter = 3;
    o->Rewind();
    EXPECT_EQ(o->GetStatus(), GOS_STARTED);
    EXPECT_EQ(o->hpOutTop, o->FirstPacket());
    EXPECT_EQ(o->GetStartPos(), 0u);
    o->Stop();
    EXPECT_EQ(o->GetStatus(), GOS_STARTED | GOS_STOPPED);
    EXPECT_FALSE(o->IsPlaying());
    // A stopped object stays stopped and is no longer started.
    o->Rewind();
    EXPECT_EQ(o->GetStatus(), GOS_STOPPED);
    o->wStatus |= GOS_ENDED;
    o->Rewind();
    EXPECT_EQ(o->GetStatus() & GOS_ENDED, 0u);
}

TEST_F(MidiManager, StartPosition)
{
    CGolvinData* o = Filled(Make(), 4); // deltas 0, 48, 96, 144, then the end
    o->SetTempo(500000, 96);
    EXPECT_EQ(o->SetStartPos(2), 1);
    EXPECT_EQ(LoadDword(o->hpOutTop) & MDP_DELTA, 96u);
    EXPECT_EQ(o->wOutTblNo, 0);
    EXPECT_EQ(o->dwIntervalNum, 99u);
    EXPECT_EQ(o->GetStatus(), GOS_STOPPED);
    // The end packet cannot be a start position; the status comes back.
    o->Start();
    EXPECT_EQ(o->SetStartPos(100), 0);
    EXPECT_EQ(o->GetStatus(), GOS_STARTED);
    EXPECT_EQ(Make()->SetStartPos(0), 0);
}

TEST_F(MidiManager, PlayModes)
{
    CGolvinData* o = Make();
    o->SetVelocityLock(64, 0xFF);
    o->SetPlayMode(0x102);
    EXPECT_EQ(o->GetStatus() & 0x0F00u, GOS_LOOP | GOS_STEPPLAY | GOS_STEPVELOCITY);
    EXPECT_EQ(o->m_bVelocityLock[3], 64);
    o->SetPlayMode(0x201);
    EXPECT_EQ(o->GetStatus() & 0x0F00u, GOS_HISTORY | GOS_STEPPLAY);
    o->SetPlayMode(0);
    EXPECT_EQ(o->GetStatus() & 0x0F00u, 0u);
    EXPECT_EQ(o->m_bVelocityLock[3], 0xFF);
    o->SetPlayMode(7);
    EXPECT_EQ(o->GetStatus() & 0x0F00u, 0u);
}

TEST_F(MidiManager, TransformsMaskTheirIndexesAndKeepTheStatus)
{
    CGolvinData* o = Filled(Make());
    o->Start();
    o->SetVelocityLock(40, 0x13); // channel 3
    EXPECT_EQ(o->m_bVelocityLock[3], 40);
    o->SetVelocityOffset(-5, 0xFF);
    EXPECT_EQ(o->m_nVelocityOffset[15], -5);
    o->SetVelocityOffset(12, 0x21);
    EXPECT_EQ(o->m_nVelocityOffset[1], 12);
    o->SetControlRate(0x87, 50); // controller 7
    EXPECT_EQ(o->m_nControlRate[7], 50);
    EXPECT_EQ(o->m_nControlRate[0], -1);
    EXPECT_EQ(o->GetStatus(), GOS_STARTED); // stopped for the change, then restored
}

TEST(MidiTable, BookkeepingWithBytesOutOfRange)
{
    CGolvinMidiTable t;
    t.Record(0x643C90);
    t.Record(0x643C90);
    t.Record(0x503E91);
    EXPECT_EQ(t.m_bSounding[0][60], 2);
    EXPECT_EQ(t.m_bVelocity[1][62], 0x50);
    t.Record(0x003C90); // note-on 0 ends one
    t.Record(0x003C80);
    t.Record(0x003C80); // never below 0
    EXPECT_EQ(t.m_bSounding[0][60], 0);
    t.Record(0x7F07B2);
    EXPECT_EQ(t.m_Channel[2].bControl[7], 0x7F);
    EXPECT_EQ(t.m_Channel[2].wFlgCtrl, 1);
    t.Record(0x05C3);
    EXPECT_EQ(t.m_Channel[3].bProgChange, 5);
    EXPECT_EQ(t.wFlgProg, 1);
    t.Record(0x4000E0);
    EXPECT_EQ(t.m_Channel[0].wPitchBend, 0x2000);
    // Data bytes of 0x80 and above (outside input) are masked, never used as indexes.
    t.Record(0xFFFFB0);
    EXPECT_EQ(t.m_Channel[0].bControl[0x7F], 0x7F);
    t.Record(0xC8FA90);
    EXPECT_EQ(t.m_bSounding[0][0x7A], 1);
    t.Reset();
    EXPECT_EQ(t.wFlgUsed, 0);
    EXPECT_EQ(t.m_Channel[2].bControl[7], 0xFF);
    EXPECT_EQ(t.m_bSounding[0][0x7A], 0);
}

TEST_F(MidiManager, SilenceEndsEverySoundingNote)
{
    CGolvinData* o = Make();
    o->SendThroughTable(0x643C90, 0, 1);
    o->SendThroughTable(0x643C90, 0, 1);
    o->SendThroughTable(0x504091, 1, 1);
    EXPECT_EQ(o->SendThroughTable(0x643C90, 7, 1), -1); // no such port: no table touched
    EXPECT_EQ(o->SendThroughTable(0x643C90, MDP_WAVEPORT, 1), 0); // the wave path has no table
    ports.sent.clear();
    o->Silence();
    EXPECT_EQ(ports.sent, (std::vector<Sent>{{0, 0x3C90, 0}, {0, 0x3C90, 0}, {1, 0x4091, 0}}));
    EXPECT_EQ(o->GetOutTable(0)->m_bSounding[0][60], 0);
    ports.sent.clear();
    o->Silence();
    EXPECT_TRUE(ports.sent.empty());
    // A refused send (-10) is not recorded: the note still sounds.
    o->SendThroughTable(0x643C90, 0, 1);
    ports.refuse = true;
    o->Silence();
    EXPECT_EQ(o->GetOutTable(0)->m_bSounding[0][60], 1);
}

TEST_F(MidiManager, AKeyOffsetChangeStrikesSoundingNotesAgainOnce)
{
    CGolvinData* o = Filled(Make());
    o->SendThroughTable(0x643C90, 0, 1); // 60
    o->SendThroughTable(0x503E90, 0, 1); // 62: moved to 64, must not move on to 66
    o->SendThroughTable(0x4030B1, 1, 1); // channel 1: untouched
    ports.sent.clear();
    o->SetKeyOffset(2, 0);
    EXPECT_EQ(o->m_nKeyOffset[0], 2);
    EXPECT_EQ(ports.sent, (std::vector<Sent>{{0, 0x003C90, 0}, {0, 0x643E90, 0}, {0, 0x003E90, 0}, {0, 0x504090, 0}}));
    EXPECT_EQ(o->GetOutTable(0)->m_bSounding[0][62], 1);
    EXPECT_EQ(o->GetOutTable(0)->m_bSounding[0][64], 1);
    ports.sent.clear();
    o->SetKeyOffset(2, 0); // no change, no notes
    EXPECT_TRUE(ports.sent.empty());
    // Held within 0..127.
    o->Silence();
    o->SendThroughTable(0x647E90, 0, 1);
    ports.sent.clear();
    o->SetKeyOffset(10, 0);
    EXPECT_EQ(ports.sent, (std::vector<Sent>{{0, 0x007E90, 0}, {0, 0x647F90, 0}}));
}

TEST_F(MidiManager, MakingObjects)
{
    EXPECT_EQ(clock->MakeObject('X', nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(clock->MakeObject('P', nullptr, 0x10000, 0, nullptr), nullptr);
    clock->SetPlayBlockSize(20);
    EXPECT_EQ(clock->dwPlayBlockSize, 10240u);
    clock->SetPlayBlockSize(100000);
    EXPECT_EQ(clock->dwPlayBlockSize, 65536u);
    clock->SetRecBlockSize(4096);
    CGolvinData* r = Make(0x1252); // the low byte chooses the kind
    EXPECT_EQ(r->m_dwBlockSize, 4096u);
    EXPECT_TRUE(clock->IsRecObject(r));
    EXPECT_FALSE(clock->IsPlayObject(r));
    CGolvinData* w = Make('W', 24, 1);
    EXPECT_EQ(w->m_dwBlockSize, 65536u);
    EXPECT_TRUE(clock->IsPlayObject(w));
    EXPECT_EQ(w->wGrowSize, 24);
    EXPECT_EQ(w->fPrivateData, 3);
    EXPECT_EQ(w->m_bVersion, 4);
    EXPECT_EQ(w->m_OutTables.size(), 2u); // one per port, none past the last
    EXPECT_EQ(w->GetOutTable(0)->UsedObj, w);
    EXPECT_EQ(clock->GetObjectCount(), 2);
    clock->DeleteObject(r);
    EXPECT_FALSE(clock->IsObject(r));
    EXPECT_EQ(clock->GetObjectCount(), 1);
    clock->DeleteObject(r); // stale handle: nothing
    EXPECT_EQ(w->SetType('R'), UINT('W'));
    EXPECT_EQ(w->GetType(), UINT('R'));
    HWND h = plat::MakeHandle<HWND>(77);
    w->wPostedFlg = 1;
    EXPECT_EQ(w->SetPostWnd(h), nullptr);
    EXPECT_EQ(w->wPostedFlg, 0);
    EXPECT_EQ(w->SetPostWnd(nullptr), h);
}

TEST_F(MidiManager, ParentsAndChildren)
{
    CGolvinData* grand = Filled(Make());
    CGolvinData* child = Filled(Make());
    CGolvinData* parent = Filled(Make());
    EXPECT_TRUE(grand->SetParent(child));
    EXPECT_TRUE(child->SetParent(parent));
    EXPECT_EQ(grand->GetOutTable(1)->UsedObj, child);
    // The list is ordered parents first, grandchildren included.
    EXPECT_EQ(clock->GetObjectAt(0), parent);
    EXPECT_EQ(clock->GetObjectAt(1), child);
    EXPECT_EQ(clock->GetObjectAt(2), grand);

    // Cycles and dead parents are refused; nothing changes.
    EXPECT_FALSE(parent->SetParent(grand));
    EXPECT_FALSE(parent->SetParent(parent));
    int dead = 0;
    EXPECT_FALSE(parent->SetParent(reinterpret_cast<CGolvinData*>(&dead)));
    EXPECT_EQ(parent->GetParent(), nullptr);

    parent->Start();
    EXPECT_TRUE(child->IsPlaying());
    EXPECT_TRUE(grand->IsPlaying());
    parent->Stop();
    EXPECT_EQ(grand->GetStatus() & GOS_STOPPED, GOS_STOPPED);
    parent->Start();
    parent->SetTempo(600000, 480);
    EXPECT_EQ(grand->dwStdInterval, 600000u / 96); // the children keep their timebases
    parent->SetRelTempo(124);
    EXPECT_EQ(grand->bRelTempo, 124);
    parent->Stop();
    parent->Rewind();
    EXPECT_EQ(grand->GetStatus(), GOS_STOPPED);

    // Deleting a parent leaves its children in the list without parent.
    clock->DeleteObject(child);
    EXPECT_EQ(grand->GetParent(), nullptr);
    EXPECT_TRUE(clock->IsObject(grand));
    EXPECT_EQ(clock->GetObjectCount(), 2);
    EXPECT_EQ(grand->GetOutTable(0)->UsedObj, grand);
}

TEST_F(MidiManager, TempoWaitsWhileARecordChildPlays)
{
    CGolvinData* parent = Filled(Make());
    CGolvinData* rec = Make('R', 0, 0, parent);
    ASSERT_EQ(rec->SetRecFormat(2, FALSE, nullptr), 1);
    rec->Start(); // now a playing record object
    const DWORD before = parent->dwStdInterval;
    parent->SetTempo(250000, 96);
    EXPECT_EQ(parent->dwStdInterval, before);
    parent->SetTempo(250000, 96, TRUE);
    EXPECT_EQ(parent->dwStdInterval, 250000u / 96);
    // Rewinding a family with a record object forces the default tempo.
    parent->Rewind();
    EXPECT_EQ(parent->dwStdInterval, 500000u / 96);
}

TEST_F(MidiManager, HostAndClockThreadsShareObjects)
{
    CGolvinData* o = Make('P', 24, 1);
    CGolvinData* child = Make('P', 0, 0, o);
    std::atomic<bool> done{false};
    // The clock's side: walks the store and reads the status as a tick would.
    std::thread clockThread([&] {
        while (!done) {
            pexa::Guard lock(pexa::ObjectLock());
            DWORD n = 0;
            BYTE* boundary = nullptr;
            for (BYTE* p = o->FirstPacket(); p && p != o->hpStockBottom; p = o->NextPacket(p, boundary))
                n++;
            EXPECT_LE(n, o->GetPacketNum() + 1);
            (void)o->GetStatus();
        }
    });
    for (int i = 0; i < 2000; i++) {
        Append(o, Short(1, 0x90, BYTE(i & 0x7F), 100));
        if (i % 100 == 0) {
            o->Start();
            o->Rewind();
            child->SetParent(i % 200 ? o : nullptr);
        }
    }
    done = true;
    clockThread.join();
    EXPECT_EQ(o->GetPacketNum(), 2000u);
    EXPECT_EQ(WalkDeltas(o).size(), 2000u);
}

} // namespace
