// The playing and recording steps driven directly (DataOut, RecordIn),
// sending to capture devices through the port layer.
#include <functional>

#include "midimgr_fixture.h"
#include "ports_fixture.h"

using namespace pexatest;

namespace {

// Plays and records one step at a time, with no timer running: a test appends packets, calls
// Rewind and Start, then calls DataOut, WaveDataOut or RecordIn itself and compares the messages
// captured on each port with the object's cursor, counters and status. DataOut does not wait for a
// packet to fall due, so back-to-back calls play across deltas at once; only the Tick helper keeps
// the wait. The count it returns is of packets, including meta and end packets that send nothing.
// The recording fixtures further down build on the same clock and port setup, and the last one
// sends its input through a loopback device.
class Steps : public PortLayer {
protected:
    void SetUp() override
    {
        PortLayer::SetUp();
        UseCapture(20, 1);
        MakePorts();
        // Only outputs 0 and 1 are open for every test; a test that sends to another port opens it
        // itself.
        ASSERT_EQ(Out(0)->Open(0), 0);
        ASSERT_EQ(Out(1)->Open(0), 0);
        clock = std::make_unique<ClkMaster>();
    }

    // The object comes back filled but neither rewound nor started, so a test can still set
    // offsets, tempo or play mode before the first step. The packet list needs an End() if the
    // object is to reach its end.
    CGolvinData* Play(std::initializer_list<tagMIDI_DATAPACK> packets, UINT type = 'P', CGolvinData* parent = nullptr,
                      UINT flags = 0)
    {
        CGolvinData* o = clock->MakeObject(type, nullptr, 0, flags, parent);
        EXPECT_NE(o, nullptr);
        for (const tagMIDI_DATAPACK& p : packets)
            Append(o, p);
        return o;
    }
    // What one tick does for a playing play object.
    int Tick(CGolvinData* o)
    {
        int n = 0;
        if (o->dwIntervalCounter >= o->dwIntervalNum) {
            // DataOut replaces dwIntervalNum with the next wait, so the wait just served is saved
            // first. With 100 ticks counted against a wait of 99, one tick carries over into the
            // next wait instead of being lost.
            const DWORD wait = o->dwIntervalNum;
            n = o->DataOut(1);
            if (n > 0)
                o->dwIntervalCounter -= wait;
        }
        // The tick counts even when nothing was played. After a step that returned 0 the wait has
        // not been taken off, so the next tick tries again.
        o->dwIntervalCounter += 1;
        return n;
    }
    // The index of the packet at the output cursor, or -1.
    static int Cursor(CGolvinData* o)
    {
        // The walk compares addresses with hpOutTop and ends at hpStockBottom, so a cursor behind
        // the last stored packet gives -1, as does an empty store.
        BYTE* boundary = nullptr;
        int i = 0;
        for (BYTE* p = o->FirstPacket(); p && p != o->hpStockBottom; p = o->NextPacket(p, boundary), i++)
            if (p == o->hpOutTop)
                return i;
        return -1;
    }
};

int AppendLong(CGolvinData* o, DWORD delta, std::initializer_list<DWORD> events)
{
    // The second dword counts all dwords that follow, tempo values included, not the events: the
    // six-dword list used below gives 6. The delta shares its dword with the status bits and must
    // stay inside MDP_DELTA.
    std::vector<DWORD> buf{MDP_LONG | delta, DWORD(events.size())};
    buf.insert(buf.end(), events);
    return o->AppendPacket(reinterpret_cast<tagMIDI_DATAPACK*>(buf.data()), nullptr, nullptr, nullptr, 1, 1);
}

TEST_F(Steps, ZeroDeltasPlayInOneTickAndTheNextWaitIsComputed)
{
    CGolvinData* o = Play({Short(0, 0x90, 60, 100), Short(0, 0x90, 62, 100), Short(96, 0x90, 64, 100), End()});
    o->Rewind();
    o->Start();
    EXPECT_EQ(o->DataOut(1), 2);
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x643C90, 0x643E90}));
    EXPECT_EQ(o->DeltaTime, 96u);
    EXPECT_EQ(o->dwIntervalNum, 99u); // 64 * 5208 * 96 >> 6 = 499968 us
    // 499968 us make 99 clock ticks of 5000 us (495000) with 4968 us over. The remainder is kept
    // in its own field so that rounding does not add up from packet to packet.
    EXPECT_EQ(o->wIntervalNumMod, 4968u);
    EXPECT_EQ(Cursor(o), 2);
    EXPECT_EQ(o->dwEventCounter, 2u);
    EXPECT_EQ(o->MidiMsg, 0x643E90u);
}

TEST_F(Steps, TheRunawayGuardStopsALoopOfZeroDeltas)
{
    CGolvinData* o = Play({Short(0, 0x90, 60, 100), Short(0, 0x80, 60, 0), End()});
    o->SetPlayMode(0x100); // loop
    o->Rewind();
    o->Start();
    // With every delta 0 and the loop bit set, no packet ever asks for a wait, so a single call
    // would go on forever without the limit.
    EXPECT_EQ(o->DataOut(1), 10001);
    // The guard leaves the object stopped but not ended, at its first packet and with key 60 no
    // longer marked as sounding.
    EXPECT_EQ(o->GetStatus() & (GOS_STARTED | GOS_STOPPED | GOS_ENDED), GOS_STOPPED);
    EXPECT_EQ(Cursor(o), 0);
    EXPECT_EQ(o->GetOutTable(0)->m_bSounding[0][60], 0);
}

TEST_F(Steps, AChildWaitsAtItsSyncMarkersForItsParent)
{
    // The second markers lie at tick 96 in the parent and at tick 10 in the child, so the child
    // gets there first and has to be held.
    CGolvinData* parent =
        Play({Short(0, 0x90, 60, 100, 0, MDP_SYNC), Short(96, 0x80, 60, 0), Short(0, 0x90, 62, 100, 0, MDP_SYNC),
              Short(96, 0xFF, 0x2F, 0, 0xFF)});
    CGolvinData* child =
        Play({Short(0, 0x90, 70, 100, 1, MDP_SYNC), Short(10, 0x80, 70, 0, 1), Short(0, 0x90, 72, 100, 1, MDP_SYNC),
              End()},
             'P', parent);
    // Rewinding and starting the parent is enough; the child is playing without a Start of its
    // own.
    parent->Rewind();
    parent->Start();
    ASSERT_TRUE(child->IsPlaying());
    EXPECT_EQ(parent->DataOut(1), 1);
    EXPECT_EQ(child->DataOut(1), 1);
    // Passing a marker flips bSyncSw. Both objects now hold 0, which keeps the child in front of
    // its second marker until the parent's value changes to 1.
    EXPECT_EQ(child->bSyncSw, 0);
    // The child reaches its second marker first: it waits, and the tick it
    // ran in does not count.
    EXPECT_EQ(child->DataOut(1), 1);
    EXPECT_EQ(child->bSyncSw, 0);
    // 0xFFFFFFFF is one below zero in a DWORD: the clock's increment after the step brings the
    // counter to 0.
    EXPECT_EQ(child->dwIntervalCounter, 0xFFFFFFFFu);
    EXPECT_EQ(Cursor(child), 2);
    EXPECT_EQ(Messages(1), (std::vector<DWORD>{0x644690, 0x004680}));
    // The parent reaches it: the child's wait is cleared and it plays on.
    child->dwIntervalCounter = 40;
    // The parent plays its note-off and the marker note; its end is another 96 ticks away. The 40
    // ticks set by hand give the marker something to clear in the child.
    EXPECT_EQ(parent->DataOut(1), 2);
    EXPECT_EQ(parent->bSyncSw, 1);
    EXPECT_EQ(child->dwIntervalNum, 0u);
    EXPECT_EQ(child->dwIntervalCounter, 0u);
    // The marker note and the end packet, of which only the note adds a message.
    EXPECT_EQ(child->DataOut(1), 2);
    EXPECT_EQ(Messages(1), (std::vector<DWORD>{0x644690, 0x004680, 0x644890}));
    EXPECT_TRUE(child->GetStatus() & GOS_ENDED);
}

TEST_F(Steps, AChildStartedByATransportMarkWaitsForItsParentsNextMarker)
{
    // A count-in: the parent's first marker and its start mark come before
    // the child's music.
    CGolvinData* parent = Play({Short(0, 0x90, 60, 100, 0, MDP_SYNC), Short(0, 0xFF, 0x70, 2),
                                Short(96, 0x90, 62, 100, 0, MDP_SYNC), Short(96, 0x80, 62, 0), End()});
    CGolvinData* child = Play({Short(0, 0x90, 70, 100, 1, MDP_SYNC), End()}, 'P', parent);
    parent->Rewind();
    // Unlike a plain Start(), these arguments leave the child waiting until the parent plays its
    // FF 70 packet with data 2.
    parent->Start(TRUE, FALSE);
    EXPECT_EQ(parent->DataOut(1), 2);
    ASSERT_TRUE(child->IsPlaying());
    // The child takes over the parent's switch value when it is started. Otherwise its first
    // marker would count as the one the parent has already passed, and key 70 would sound during
    // the count-in.
    EXPECT_EQ(child->bSyncSw, parent->bSyncSw);
    EXPECT_EQ(child->DataOut(1), 0) << "its marker is the parent's next one";
    EXPECT_EQ(parent->DataOut(1), 1);
    EXPECT_EQ(child->DataOut(1), 2);
    EXPECT_EQ(Messages(1), (std::vector<DWORD>{0x644690}));
}

TEST_F(Steps, StepPlayStopsInFrontOfAStepStop)
{
    CGolvinData* o = Play({Short(0, 0x90, 60, 100), Short(48, 0x90, 62, 100, 0, MDP_STEPSTOP),
                           Short(48, 0x90, 64, 100, 0, MDP_STEPSTOP), End()});
    o->SetPlayMode(1);
    o->Rewind();
    o->Start(); // the step advance: one packet, the object was stopped
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x643C90}));
    EXPECT_EQ(o->GetStatus() & (GOS_STARTED | GOS_STOPPED), GOS_STARTED);
    // The wait is 0 despite the next packet's delta of 48, so the very next tick reaches the step
    // stop.
    EXPECT_EQ(o->dwIntervalNum, 0u);
    // The next tick meets the step stop: the object stops in front of it.
    EXPECT_EQ(Tick(o), 0);
    EXPECT_TRUE(o->GetStatus() & GOS_STOPPED);
    EXPECT_EQ(o->bStepSw, 1);
    EXPECT_EQ(Cursor(o), 1);
    // A start outputs it, and the object plays on to the next stop.
    o->Start();
    // Start itself sends the held packet; no tick lies between it and this check.
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x643C90, 0x643E90}));
    EXPECT_EQ(Cursor(o), 2);
    EXPECT_EQ(o->bStepSw, 0);
    EXPECT_EQ(Tick(o), 0);
    EXPECT_TRUE(o->GetStatus() & GOS_STOPPED);
    EXPECT_EQ(Messages(0).size(), 2u);
}

TEST_F(Steps, EventsAreTransformedOnTheWayOut)
{
    struct Case {
        const char* what;
        std::function<void(CGolvinData*)> setup;
        tagMIDI_DATAPACK packet;
        // The status is in the low byte and the data bytes follow: 0x643C90 is status 90, key 60
        // (3C), velocity 100 (64).
        DWORD sent;
    };
    // Results are held in the MIDI range. Velocity 100 + 40 becomes 127, and 100 - 120 becomes 1
    // rather than 0, because a note-on with velocity 0 means note-off. A lock wins over an offset.
    // Controller rates are percentages: 100 at 50 gives 50 (0x32), at 200 it is held at 127. Key
    // 125 + 5 is held at 127. The second argument of the velocity and key setters is the channel.
    const Case cases[] = {
        {"velocity offset +40", [](CGolvinData* o) { o->SetVelocityOffset(40, 0); }, Short(0, 0x90, 60, 100), 0x7F3C90},
        {"velocity offset -120", [](CGolvinData* o) { o->SetVelocityOffset(-120, 0); }, Short(0, 0x90, 60, 100),
         0x013C90},
        {"velocity lock 64", [](CGolvinData* o) { o->SetVelocityOffset(40, 0), o->SetVelocityLock(64, 0); },
         Short(0, 0x90, 60, 100), 0x403C90},
        {"lock leaves velocity 0", [](CGolvinData* o) { o->SetVelocityLock(64, 0); }, Short(0, 0x90, 60, 0),
         0x003C90},
        {"other channel", [](CGolvinData* o) { o->SetVelocityLock(64, 1); }, Short(0, 0x90, 60, 100), 0x643C90},
        {"controller rate 50", [](CGolvinData* o) { o->SetControlRate(7, 50); }, Short(0, 0xB0, 7, 100), 0x3207B0},
        {"controller rate 200", [](CGolvinData* o) { o->SetControlRate(7, 200); }, Short(0, 0xB0, 7, 100),
         0x7F07B0},
        {"key offset +2", [](CGolvinData* o) { o->SetKeyOffset(2, 0); }, Short(0, 0x90, 60, 100), 0x643E90},
        {"key offset held at 127", [](CGolvinData* o) { o->SetKeyOffset(5, 0); }, Short(0, 0x80, 125, 0), 0x007F80},
        {"absent data byte", [](CGolvinData*) {}, Short(0, 0xC0, 5, 0xFF), 0x05C0},
    };
    for (const Case& c : cases) {
        // The capture is emptied for each case, so exactly one message is compared.
        plat::test::ClearCaptureEvents(0);
        CGolvinData* o = Play({c.packet, End()});
        c.setup(o);
        o->Rewind();
        o->Start();
        o->DataOut(1);
        EXPECT_EQ(Messages(0), std::vector<DWORD>{c.sent}) << c.what;
        clock->DeleteObject(o);
    }
}

TEST_F(Steps, PortBytesOfSixteenAndAboveReachTheirPorts)
{
    ASSERT_EQ(Out(17)->Open(0), 0);
    CGolvinData* o = Play({Short(0, 0x90, 60, 100, 17), Short(0, 0x90, 61, 100, 1), Short(0, 0x90, 62, 100, 40),
                           End()});
    o->Rewind();
    o->Start();
    // All four packets count, the one for the port that does not exist included: a bad port sets
    // the error below but does not hold up the packets after it.
    EXPECT_EQ(o->DataOut(1), 4);
    EXPECT_EQ(Messages(17), (std::vector<DWORD>{0x643C90}));
    // Cut to four bits, port 17 would become 1 and key 60 would turn up here beside key 61.
    EXPECT_EQ(Messages(1), (std::vector<DWORD>{0x643D90}));
    EXPECT_TRUE(Messages(0).empty());
    EXPECT_EQ(o->GetOutTable(17)->m_bSounding[0][60], 1);
    EXPECT_EQ(dll.m_nLibLastError, GPE_BADPORT); // port 40 does not exist
}

TEST_F(Steps, LongPacketsCarryEventsAndTheTempo)
{
    CGolvinData* o = clock->MakeObject('P', nullptr, 0, 0, nullptr);
    // The dword after 0x51FF is the tempo's value and must not be read as an event. The 0xF0 and
    // 0x30 dwords are passed over without being sent, and the note behind them still goes out.
    ASSERT_EQ(AppendLong(o, 0, {0x05C0, 0x51FF, 600000, 0xF0, 0x30, 0x643C90}), 0);
    ASSERT_EQ(AppendLong(o, 0, {0x643E90, 0x51FF}), 0); // a tempo without its dword
    ASSERT_EQ(Append(o, Short(96, 0x80, 60, 0)), 0);
    Append(o, End());
    o->Rewind();
    o->Start();
    // Each long packet counts once, however many events it carries: two packets, three messages.
    EXPECT_EQ(o->DataOut(1), 2);
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x05C0, 0x643C90, 0x643E90}));
    EXPECT_EQ(o->dwStdInterval, 600000u / 96);
    // 600000 us per quarter over 96 gives 6250 us per tick; 96 ticks are 600000 us, or 120 clock
    // ticks of 5000 us.
    EXPECT_EQ(o->dwIntervalNum, (64ull * 6250 * 96 >> 6) / 5000);
}

TEST_F(Steps, ACollisionInALongPacketLeavesItCurrent)
{
    CGolvinData* o = clock->MakeObject('P', nullptr, 0, 0, nullptr);
    // The top byte of an event is its port, so the second note goes to port 1 and the first to
    // port 0.
    ASSERT_EQ(AppendLong(o, 0, {0x643C90, 0x01643E90}), 0);
    Append(o, End());
    o->Rewind();
    o->Start();
    Out(1)->m_bUseFORE = 1; // the host is sending on port 1
    // The first note has already gone out, yet the result is 0 because only finished packets
    // count. The cursor stays, so a later step takes the whole packet again.
    EXPECT_EQ(o->DataOut(1), 0);
    EXPECT_EQ(Cursor(o), 0);
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x643C90}));
    Out(1)->m_bUseFORE = 0;
    EXPECT_EQ(o->DataOut(1), 2);
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x643C90, 0x643C90})); // sent again from its first event
    EXPECT_EQ(Messages(1), (std::vector<DWORD>{0x643E90}));
}

TEST_F(Steps, MetaPacketsAndTheEndOfData)
{
    CGolvinData* o = Play({Short(0, 0xFF, 0x71, 124), Short(0, 0x90, 60, 100), Short(0, 0xFF, 0x70, 2),
                           Short(10, 0x80, 60, 0), End()});
    CGolvinData* child = Play({Short(0, 0x90, 70, 100, 1), Short(500, 0x80, 70, 0, 1), End()}, 'P', o);
    o->Rewind();
    o->Start(TRUE, FALSE); // the child waits for the transport packet
    EXPECT_FALSE(child->IsPlaying());
    // The two meta packets and the note. FF 71 sets the relative tempo, here 124, on the object
    // and its child; FF 70 with data 2 starts the child.
    EXPECT_EQ(o->DataOut(1), 3);
    EXPECT_EQ(o->bRelTempo, 124);
    EXPECT_EQ(child->bRelTempo, 124);
    EXPECT_TRUE(child->IsPlaying());
    EXPECT_EQ(child->DataOut(1), 1);
    EXPECT_EQ(child->GetOutTable(1)->m_bSounding[0][70], 1);
    // The end without the loop bit: ended, not playing, the children
    // stopped with silence.
    o->dwIntervalNum = 0;
    EXPECT_EQ(o->DataOut(1), 2);
    EXPECT_TRUE(o->GetStatus() & GOS_ENDED);
    EXPECT_FALSE(o->IsPlaying());
    EXPECT_FALSE(child->IsPlaying());
    // The child never reached its own note-off 500 ticks on. The silence is a note-on with
    // velocity 0 (0x004690), not the stored 0x004680.
    EXPECT_EQ(Messages(1), (std::vector<DWORD>{0x644690, 0x004690}));
    // Ended: nothing more comes out.
    EXPECT_EQ(Cursor(o), 4);
}

TEST_F(Steps, PlayingWhileBuildingGoesOnWithPacketsAppendedLater)
{
    CGolvinData* o = Play({Short(0, 0x90, 60, 100), Short(0, 0x80, 60, 0)});
    o->Rewind();
    o->Start();
    EXPECT_EQ(o->DataOut(1), 2);
    // Without an end packet, running out of data means "caught up", not "ended": the object keeps
    // playing and needs no new Start when packets arrive.
    EXPECT_EQ(o->DataOut(1), 0);
    EXPECT_TRUE(o->GetStatus() & GOS_CAUGHTUP);
    Append(o, Short(0, 0x90, 62, 100));
    Append(o, Short(0, 0x80, 62, 0));
    EXPECT_EQ(o->DataOut(1), 2);
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x643C90, 0x003C80, 0x643E90, 0x003E80}));
}

TEST_F(Steps, HistoryModeTakesTheRecordedVelocity)
{
    CGolvinData* o = Play({Short(0, 0x90, 60, 100), End()}, 'P', nullptr, 1);
    o->SetPlayMode(0x200);
    o->Rewind();
    o->Start();
    o->DataOut(1);
    // The recorded velocity is still "none" (0xFF): every lock becomes 0x7F.
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x7F3C90}));
    // The packet is on channel 0, but the lock is set on the other channels too, as channel 9
    // shows. The packet's own velocity of 100 is not used.
    EXPECT_EQ(o->m_bVelocityLock[9], 0x7F);
}

TEST_F(Steps, WaveObjectsPlayToTheWavePath)
{
    // The fake stands in for the wave library and logs each call as text, so the order and content
    // of the calls can be compared.
    dll.m_Sdx = FakeSondix::Binding();
    CGolvinData* w = Play({Short(0, 0x90, 36, 100, 3), Short(0, 0xFF, 0x01, 0), End()}, 'W');
    w->Rewind();
    w->Start();
    // The note, the text meta event and the end packet; only the note makes a call. Its port byte,
    // 3, is not part of the message passed on.
    EXPECT_EQ(w->WaveDataOut(1), 3);
    EXPECT_EQ(FakeSondix::calls, (std::vector<std::string>{"wave 642490"}));
    // Under a parent in step play a wave object does nothing.
    CGolvinData* parent = Play({Short(0, 0x90, 60, 100), End()});
    parent->SetPlayMode(1);
    CGolvinData* w2 = Play({Short(0, 0x90, 38, 100), End()}, 'W', parent);
    w2->Rewind();
    w2->Start();
    FakeSondix::calls.clear();
    // The result is 1 although nothing was played, so here only the empty call log and the unmoved
    // cursor show that the object held still.
    EXPECT_EQ(w2->WaveDataOut(1), 1);
    EXPECT_TRUE(FakeSondix::calls.empty());
    EXPECT_EQ(Cursor(w2), 0);
}

// ---- recording -------------------------------------------------------------

class Recording : public Steps {
protected:
    // The store has a fixed number of slots, set before the object is rewound and started. Any
    // input port is accepted until SelectIndev names one.
    CGolvinData* Record(DWORD slots)
    {
        CGolvinData* r = clock->MakeObject('R', nullptr, 0, 0, nullptr);
        EXPECT_EQ(r->SetRecFormat(slots, FALSE, nullptr), 1);
        r->Rewind();
        r->Start();
        return r;
    }
    // n clock ticks of a playing record object.
    static void Ticks(CGolvinData* r, int n)
    {
        for (int i = 0; i < n; i++) {
            // Port -1 with no message is the clock's own call. The counter moves on after it, as
            // it does for playing objects.
            r->RecordIn(-1, 0);
            r->dwIntervalCounter += 1;
        }
    }
    // Slots are 12 bytes apart, with the delta in the first dword and the event in the second. An
    // event of 0 marks a slot not yet filled.
    static DWORD SlotHead(CGolvinData* r, int i) { return LoadDword(r->FirstPacket() + 12 * i); }
    static DWORD SlotEvent(CGolvinData* r, int i) { return LoadDword(r->FirstPacket() + 12 * i + 4); }
};

TEST_F(Recording, NotesFillSlotsWithTheirDeltas)
{
    CGolvinData* r = Record(3);
    Ticks(r, 100);
    EXPECT_EQ(r->RecordIn(0, 0x4007B0), 0); // a controller is not recorded
    EXPECT_EQ(SlotEvent(r, 0), 0u);
    EXPECT_EQ(r->RecordIn(0, 0x643C90), 1);
    EXPECT_EQ(SlotHead(r, 0), 96u); // 500000 us over 5208 us per tick
    EXPECT_EQ(SlotEvent(r, 0), 0x643C90u);
    EXPECT_EQ(r->DeltaTime, 96u);
    Ticks(r, 50);
    EXPECT_EQ(r->RecordIn(0, 0x003C80), 1);
    // Deltas are taken from the running total, not from the last gap alone: 150 ticks are 750000
    // us, less the 96 * 5208 = 499968 already accounted for leaves 250032, or 48 ticks.
    EXPECT_EQ(SlotHead(r, 1), 48u);
    EXPECT_EQ(r->RecordIn(0, 0x643E90), 1); // at once: delta 0
    EXPECT_EQ(SlotHead(r, 2), 0u);
    // The refused note is dropped, and by the next tick the object has ended itself.
    EXPECT_EQ(r->RecordIn(0, 0x003E80), 0); // no slot left
    Ticks(r, 1);
    EXPECT_TRUE(r->GetStatus() & GOS_ENDED);
    EXPECT_FALSE(r->IsPlaying());
}

TEST_F(Recording, LongRecordingsAndTinyTempiKeepTheirDeltas)
{
    CGolvinData* r = Record(2);
    r->RecordIn(-1, 0);
    // 75 minutes in: 4.5e9 microseconds would wrap a 32-bit product.
    r->dwIntervalCounter = 900000;
    EXPECT_EQ(r->RecordIn(0, 0x643C90), 1);
    EXPECT_EQ(SlotHead(r, 0), 4500000000ull / 5208); // 864055
    // More ticks per quarter than microseconds in the tempo: the time per
    // tick is held at 1 us, not 0.
    r->SetTempo(50, 96, TRUE);
    EXPECT_EQ(r->dwStdInterval, 1u);
    r->dwIntervalCounter += 1;
    EXPECT_EQ(r->RecordIn(0, 0x003C80), 1);
    // 900001 ticks = 4500005000 us, of which 864055 * 5208 were accounted.
    EXPECT_EQ(SlotHead(r, 1), 4500005000ull - 864055ull * 5208);
}

class LoopbackRecording : public Recording {
protected:
    void SetUp() override
    {
        // Steps::SetUp is passed over on purpose: it would build the ports on capture devices,
        // while this fixture needs the loopback setting in place before MakePorts.
        PortLayer::SetUp();
        plat::SetMidiSetting("devices", "backends", "loopback");
        MakePorts(); // output 0 arrives on input 0
        ASSERT_EQ(Out(0)->Open(0), 0);
        ASSERT_EQ(dll.GetInPort(0)->Open(0), 0);
        clock = std::make_unique<ClkMaster>();
    }
    void Send(DWORD msg)
    {
        ASSERT_EQ(dll.MidiOut(msg, 0, 0, nullptr), 0);
        // Input arrives apart from the sending call, so the wait makes sure that the ring and the
        // record object have the message before a test looks at them.
        ASSERT_TRUE(plat::test::WaitMidiInIdle(0));
    }
};

TEST_F(LoopbackRecording, InputFillsTheRingAndTheRecordObject)
{
    CGolvinData* r = Record(3); // takes any port (-1)
    ASSERT_EQ(r->nInDev, -1);
    Ticks(r, 100);
    Send(0x643C90);
    EXPECT_EQ(SlotEvent(r, 0), 0x643C90u);
    EXPECT_EQ(SlotHead(r, 0), 96u);
    EXPECT_EQ(clock->MidiInPort(255), 0);
    // The only message so far is read with index 255 while the set position is 0, so the index is
    // not the set position itself.
    EXPECT_EQ(clock->MidiInMessage(255), 0x643C90u);
    EXPECT_EQ(clock->nMidiInSetPo, 0);
    EXPECT_EQ(clock->StepPlayData(), 0x643C90u);
    EXPECT_EQ(clock->StepPlayDevno(), 0);
    Ticks(r, 50);
    Send(0x003C80);
    EXPECT_EQ(SlotHead(r, 1), 48u);
    // A record object that takes another port leaves this input alone.
    r->SelectIndev(3);
    Send(0x643E90);
    EXPECT_EQ(SlotEvent(r, 2), 0u);
    // The ring takes every message, whichever port the record objects listen to; only the slot
    // stays empty.
    EXPECT_EQ(clock->dwMidiInCount, 3u);
    EXPECT_EQ(clock->MidiInPort(1), 0);
}

TEST_F(Steps, AFullRingDropsTheMessage)
{
    for (int i = 0; i < 257; i++)
        clock->PutMidiIn(0, 0xF8);
    // The count includes the dropped message, so it can run ahead of what the 256 places hold.
    EXPECT_EQ(clock->dwMidiInCount, 257u);
    // The first message sets position 0 and the 256th position 255. Storing one more would wrap to
    // 0 and overwrite a message not yet read.
    EXPECT_EQ(clock->nMidiInSetPo, 255); // went round once: the 257th found no room
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(clock->MidiInPort(i), 0);
}

} // namespace
