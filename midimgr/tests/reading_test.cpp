// Reading played packets back and editing stored ones, through the exported
// functions, on the test clock.
#include "library_fixture.h"
#include "midimgr_fixture.h"

using namespace pexatest;

namespace {

class Reading : public Manager {
protected:
    void SetUp() override
    {
        Manager::SetUp();
        Register();
        ASSERT_EQ(vmiMidiOutdevConnect(0), 0);
    }
    // One reading call's results.
    struct Read {
        UINT letter = 0;
        UINT kind = 0;
        tagMIDI_DATAPACK* packet = nullptr;
        UINT grow = 0;
        void* pGrow = nullptr;
        DWORD count = 0;
        BYTE key = 0; // data 1 of the packet's event
    };
    template <class Fn>
    static Read Take(Fn fn, void* obj, UINT bNext = 1)
    {
        Read r;
        r.letter = fn(obj, &r.kind, &r.packet, &r.grow, &r.pGrow, &r.count, bNext);
        if (r.letter) {
            DWORD event = 0;
            EXPECT_EQ(_vmiMidiGetPacketData(obj, r.packet, nullptr, nullptr, &event, nullptr, &r.key, nullptr, nullptr),
                      1);
        }
        return r;
    }
    static Read After(void* obj, UINT bNext = 1) { return Take(_vmiMidiGetAfterData, obj, bNext); }
    static Read Now(void* obj) { return Take(_vmiMidiGetNowData, obj); }
    static Read Edit(void* obj, UINT bNext = 1) { return Take(_vmiMidiGetEditData, obj, bNext); }
    // The stored packets, walked in storage order.
    static std::vector<BYTE*> Stored(void* obj)
    {
        auto* o = static_cast<CGolvinData*>(obj);
        std::vector<BYTE*> packets;
        BYTE* boundary = nullptr;
        for (BYTE* p = o->FirstPacket(); p && p != o->hpStockBottom; p = o->NextPacket(p, boundary)) {
            packets.push_back(p);
            if (PacketKind(p) == MDK_END)
                break;
        }
        return packets;
    }
    size_t Notices() const { return window.Of(WM_VMI_OBJNOTIFY).size(); }
};

tagMIDI_DATAPACK Marker(DWORD delta) { return Short(delta, 0xB0, 0x50, 0, 0, MDP_SYNC); }

TEST_F(Reading, AfterDataReportsEachPlayedPacketOnceAndNowDataTheLast)
{
    void* obj = Play({Short(0, 0x90, 60, 100), Short(0, 0x90, 64, 100), Short(0, 0x90, 67, 100),
                      Short(96, 0x80, 60, 0), End()},
                     4);
    EXPECT_EQ(After(obj).letter, 0u); // nothing played yet
    EXPECT_EQ(Now(obj).letter, 0u);
    vmiMidiStart(obj);
    Tick(); // the three chord notes go out in one tick
    EXPECT_EQ(Notices(), 1u);
    for (BYTE i = 0; i < 3; i++) {
        const Read r = After(obj);
        EXPECT_EQ(r.letter, UINT('P'));
        EXPECT_EQ(r.kind, UINT(MDK_SHORT));
        EXPECT_EQ(r.key, BYTE(60 + (i == 0 ? 0 : i == 1 ? 4 : 7)));
        EXPECT_EQ(r.grow, 4u);
        ASSERT_NE(r.pGrow, nullptr);
        EXPECT_EQ(static_cast<BYTE*>(r.pGrow)[3], i); // the packet's own caller bytes
        EXPECT_EQ(r.count, 3u);
    }
    EXPECT_EQ(After(obj).letter, 0u);
    EXPECT_EQ(static_cast<CGolvinData*>(obj)->wPostedFlg & 1, 0); // the next output posts again
    EXPECT_EQ(Now(obj).key, 67);
    EXPECT_EQ(Now(obj).key, 67); // it moves nothing

    Tick(100); // the note-off and the end packet
    EXPECT_EQ(Notices(), 2u);
    EXPECT_EQ(After(obj).key, 60);
    const Read end = After(obj);
    EXPECT_EQ(end.kind, UINT(MDK_END));
    EXPECT_EQ(end.count, 5u);
    EXPECT_EQ(After(obj).letter, 0u);
    EXPECT_EQ(Now(obj).letter, 0u); // it has played its end

    // Caller bytes are copied out as far as they are the manager's.
    BYTE copy[4] = {};
    EXPECT_EQ(vmiMidiGetMeMem(copy, end.pGrow, 4), 1);
    EXPECT_EQ(copy[0], 4);
    BYTE local[8] = {};
    EXPECT_EQ(vmiMidiGetMeMem(copy, local, 4), 0);       // not the manager's
    EXPECT_EQ(vmiMidiGetMeMem(copy, end.pGrow, -1), 0);  // no size
    EXPECT_EQ(vmiMidiGetMeMem(copy, end.pGrow, 20000), 0); // past the block
    EXPECT_EQ(vmiMidiGetMeMem(copy, end.pGrow, 0), 1);
    // A packet that is not the object's is not read.
    void* other = Play({Short(0, 0x90, 1, 1)});
    EXPECT_EQ(_vmiMidiGetPacketData(other, end.packet, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(_vmiMidiGetPacketData(obj, reinterpret_cast<tagMIDI_DATAPACK*>(local), nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr),
              0);
    DWORD status = 0, delta = 0, event = 0;
    BYTE b[4] = {};
    EXPECT_EQ(_vmiMidiGetPacketData(obj, end.packet, &status, &delta, &event, &b[0], &b[1], &b[2], &b[3]), 1);
    EXPECT_EQ(event, 0xFF002FFFu);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0x2F);
    EXPECT_EQ(b[3], 0xFF);
}

TEST_F(Reading, ACallbackDelayHoldsPacketsBackUntilTheyAreDue)
{
    void* obj = Play({Short(0, 0x90, 60, 100), Short(96, 0x80, 60, 0), End()});
    vmiMidiSetCallbackDelay(obj, 100);
    vmiMidiStart(obj);
    Tick();
    vmiMidiStop(obj);
    Tick(8); // 40 ms after the output
    window.notices.clear();
    // Not due yet; the object is stopped, so a notice brings the host back.
    EXPECT_EQ(After(obj).letter, 0u);
    window.Pump();
    EXPECT_EQ(Notices(), 1u);
    EXPECT_EQ(Now(obj).letter, 0u);
    window.Pump();
    EXPECT_EQ(Notices(), 2u);
    Tick(12); // 100 ms
    EXPECT_EQ(After(obj).key, 60);
    EXPECT_EQ(Now(obj).key, 60);
}

TEST_F(Reading, EditDataWalksThePacketsInPlayOrder)
{
    void* obj = nullptr;
    vmiMidiMakeObj(&obj, 'P', nullptr, 0, 0, nullptr);
    for (BYTE key = 60; key < 65; key++) {
        tagMIDI_DATAPACK p = Short(10, 0x90, key, 1);
        vmiMidiSetPlayData(obj, &p, nullptr, 1);
    }
    EXPECT_EQ(Edit(obj).letter, 0u); // no rewind yet
    vmiMidiPtTblRemoveAll(obj);
    EXPECT_EQ(vmiMidiPtTblAdd(obj, 0, 2), 0);
    EXPECT_EQ(vmiMidiPtTblAdd(obj, 0, 2), 1);
    EXPECT_EQ(vmiMidiPtTblAdd(obj, 3, 4), 2);
    vmiMidiRew(obj);
    EXPECT_EQ(Edit(obj, 0).key, 60); // without moving on
    std::vector<int> keys;
    for (Read r = Edit(obj); r.letter; r = Edit(obj))
        keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<int>{60, 61, 62, 60, 61, 62, 63, 64}));
    vmiMidiRew(obj);
    EXPECT_EQ(Edit(obj).key, 60);
}

TEST_F(Reading, SetEventParaChangesStoredEvents)
{
    // program 1, volume 100, a note of the wave path, a long packet with a
    // tempo of 600000 (whose low byte looks like a program change) and a
    // program change, a text meta event, program 3, the end.
    const DWORD tempoPacket[] = {MDP_LONG | 10, 3, 0x000051FF, 600000, 0x000002C1};
    auto make = [&] {
        void* obj = Play({Short(0, 0xC0, 1), Short(0, 0xB0, 7, 100), Short(0, 0x90, 60, 100, MDP_WAVEPORT)});
        vmiMidiSetPlayData(obj, reinterpret_cast<tagMIDI_DATAPACK*>(const_cast<DWORD*>(tempoPacket)), nullptr, 1);
        for (tagMIDI_DATAPACK p : {Short(0, 0xFF, 0x01, 0, 0xFF), Short(0, 0xC0, 3), End()})
            vmiMidiSetPlayData(obj, &p, nullptr, 1);
        return obj;
    };
    auto event = [&](void* obj, int packet, int dword = 0) { return LoadDword(Stored(obj)[size_t(packet)] + 4 + 4 * dword); };

    void* obj = make();
    EXPECT_EQ(vmiMidiSetEventPara(VMI_PARA_PROGRAM, obj, 5, DWORD(-1), nullptr), 3u);
    EXPECT_EQ(event(obj, 0), 0x000005C0u);
    EXPECT_EQ(event(obj, 3, 2), 600000u); // the tempo stays
    EXPECT_EQ(event(obj, 3, 3), 0x000005C1u);
    EXPECT_EQ(event(obj, 5), 0x000005C0u);

    obj = make();
    EXPECT_EQ(vmiMidiSetEventPara(VMI_PARA_PORT, obj, 17, DWORD(-1), nullptr), 0u); // not counted
    EXPECT_EQ(EventPort(event(obj, 0)), 17); // the whole byte: port 17, not 1
    EXPECT_EQ(EventPort(event(obj, 1)), 17);
    EXPECT_EQ(EventPort(event(obj, 2)), MDP_WAVEPORT); // the wave path keeps its notes
    EXPECT_EQ(event(obj, 3, 1), 0x000051FFu);
    EXPECT_EQ(event(obj, 3, 2), 600000u);
    EXPECT_EQ(EventPort(event(obj, 3, 3)), 17);
    EXPECT_EQ(EventPort(event(obj, 4)), 0xFF); // meta events are no events
    EXPECT_EQ(EventPort(event(obj, 6)), 0xFF);
    EXPECT_EQ(vmiMidiSetEventPara(VMI_PARA_PORT, obj, DWORD(-2), 1, nullptr), 0u);
    EXPECT_EQ(EventPort(event(obj, 1)), MDP_WAVEPORT);
    vmiMidiSetEventPara(int(VMI_PARA_PORT), obj, 0, DWORD(-1)); // the form without result
    EXPECT_EQ(EventPort(event(obj, 0)), 0);

    obj = make();
    const struct {
        UINT kind;
        DWORD value;
        DWORD index;
        int from; // a stored packet to start at, or -1
        DWORD changes;
    } cases[] = {
        {VMI_PARA_VOLUME, 64, DWORD(-1), -1, 1},
        {VMI_PARA_TEMPO, 500000, 3, -1, 1},
        {VMI_PARA_TEMPO, 500000, 2, -1, 0}, // a short packet has no tempo
        {VMI_PARA_PROGRAM, 9, 7, -1, 0},    // past the packets stored
        {VMI_PARA_PROGRAM, 9, 2, 5, 0},     // the walk meets the end first
        {VMI_PARA_PROGRAM, 9, 0, 5, 1},
    };
    for (const auto& c : cases) {
        BYTE* from = c.from < 0 ? nullptr : Stored(obj)[size_t(c.from)];
        EXPECT_EQ(vmiMidiSetEventPara(c.kind, obj, c.value, c.index, from), c.changes) << c.kind << " " << c.index;
    }
    EXPECT_EQ(EventData2(event(obj, 1)), 64);
    EXPECT_EQ(event(obj, 3, 2), 500000u);
    EXPECT_EQ(EventData1(event(obj, 5)), 9);
    BYTE local[16] = {};
    EXPECT_EQ(vmiMidiSetEventPara(VMI_PARA_PROGRAM, obj, 1, 0, local), 0u); // not a stored packet
}

TEST_F(Reading, TheDeltaSumStopsBeforeTheEndPacket)
{
    void* obj = Play({Short(0, 0x90, 60, 1), Short(96, 0x80, 60, 0), Short(48, 0x90, 62, 1), Short(96, 0xFF, 0x2F, 0, 0xFF)});
    EXPECT_EQ(vmiMidiGetDeltatimeSum(obj), 144u);
    void* open = Play({Short(10, 0x90, 60, 1)});
    EXPECT_EQ(vmiMidiGetDeltatimeSum(open), DWORD(-1)); // no end packet
    void* empty = nullptr;
    vmiMidiMakeObj(&empty, 'P', nullptr, 0, 0, nullptr);
    EXPECT_EQ(vmiMidiGetDeltatimeSum(empty), DWORD(-1));
}

TEST_F(Reading, PrivateDataOfPlayedPackets)
{
    void* obj = Play({Short(0, 0x90, 60, 100), Short(96, 0x80, 60, 0), End()}, 2, 1);
    void* plain = Play({Short(0, 0x90, 60, 100), End()});
    vmiMidiStart(obj);
    Tick(3);
    const Read r = Now(obj);
    ASSERT_EQ(r.letter, UINT('P'));
    DWORD time = 0;
    _vmiMidiGetVarietyData(obj, VMI_VARIETY_TIME, r.packet, &time, 4);
    EXPECT_EQ(time, 1005u); // the clock's time of the tick that played it
    tagPRIVATE_VARIETY1 step{};
    _vmiMidiGetVarietyData(obj, VMI_VARIETY_STEP, r.packet, &step, 8);
    EXPECT_EQ(step.dwRecHead, 0u);
    EXPECT_EQ(step.bRecVelocity, 0xFF);
    DWORD note[2] = {7, 7};
    _vmiMidiGetVarietyData(obj, VMI_VARIETY_NOTE, nullptr, note, 4); // too small: nothing
    EXPECT_EQ(note[0], 7u);
    _vmiMidiGetVarietyData(obj, VMI_VARIETY_NOTE, nullptr, note, 8);
    EXPECT_EQ(note[1], 0x643C90u); // the last note

    const tagPRIVATE_VARIETY1 logged{96, 80, {0, 0, 0}};
    EXPECT_EQ(_vmiMidiSetVarietyData(obj, VMI_VARIETY_STEP, r.packet, &logged), 1);
    _vmiMidiGetVarietyData(obj, VMI_VARIETY_STEP, r.packet, &step, 8);
    EXPECT_EQ(step.bRecVelocity, 80);
    // Without variety 1 there is nothing to read or write; variety 2 is always there.
    BYTE* first = Stored(plain)[0];
    step = {};
    _vmiMidiGetVarietyData(plain, VMI_VARIETY_STEP, first, &step, 8);
    EXPECT_EQ(step.dwRecHead, 0u);
    EXPECT_EQ(_vmiMidiSetVarietyData(plain, VMI_VARIETY_STEP, first, &logged), 0);
    EXPECT_EQ(_vmiMidiSetVarietyData(plain, VMI_VARIETY_TIME, first, &time), 1);
    EXPECT_EQ(_vmiMidiSetVarietyData(plain, 50, first, &time), 1);
    BYTE local[32] = {};
    EXPECT_EQ(_vmiMidiSetVarietyData(plain, VMI_VARIETY_TIME, local, &time), 0);
}

TEST_F(Reading, PacketsAreOverwrittenOnlyByPacketsOfTheirSizeAndKind)
{
    const DWORD longPacket[] = {MDP_LONG | 5, 2, 0x00403C90, 0x00403E90};
    void* obj = nullptr;
    vmiMidiMakeObj(&obj, 'P', nullptr, 2, 0, nullptr);
    const BYTE grow[2] = {1, 2};
    for (tagMIDI_DATAPACK p : {Short(0, 0x90, 60, 100), Short(0, 0x90, 62, 100)})
        vmiMidiSetPlayData(obj, &p, grow, 1);
    vmiMidiSetPlayData(obj, reinterpret_cast<tagMIDI_DATAPACK*>(const_cast<DWORD*>(longPacket)), grow, 1);
    std::vector<BYTE*> p = Stored(obj);
    ASSERT_EQ(p.size(), 3u);
    auto* dst = reinterpret_cast<tagMIDI_DATAPACK*>(p[0]);

    tagMIDI_DATAPACK src = Short(7, 0x91, 61, 90, 0, MDP_RESERVED);
    const BYTE newGrow[2] = {8, 9};
    EXPECT_EQ(_vmiMidiSetPacketData(obj, dst, &src, newGrow), 1);
    EXPECT_EQ(LoadDword(p[0]), 7u); // the reserved bit does not go in
    EXPECT_EQ(LoadDword(p[0] + 4), 0x005A3D91u);
    EXPECT_EQ(p[0][8], 8);
    EXPECT_EQ(p[0][9], 9);
    // A long packet over a short one would overwrite the next packet.
    const std::vector<BYTE> before(p[1], p[1] + 14);
    EXPECT_EQ(_vmiMidiSetPacketData(obj, reinterpret_cast<tagMIDI_DATAPACK*>(p[1]),
                                    reinterpret_cast<const tagMIDI_DATAPACK*>(longPacket), nullptr),
              0);
    EXPECT_EQ(std::vector<BYTE>(p[1], p[1] + 14), before);
    EXPECT_EQ(_vmiMidiSetPacketData(obj, reinterpret_cast<tagMIDI_DATAPACK*>(p[2]), &src, nullptr), 0);
    const DWORD other[] = {MDP_LONG | 9, 2, 0x00403090, 0x00403290};
    EXPECT_EQ(_vmiMidiSetPacketData(obj, reinterpret_cast<tagMIDI_DATAPACK*>(p[2]),
                                    reinterpret_cast<const tagMIDI_DATAPACK*>(other), nullptr),
              1);
    EXPECT_EQ(LoadDword(p[2]), MDP_LONG | 9);

    // The long packet's event dwords, and no more.
    DWORD event = 0;
    BYTE key = 0;
    auto* lp = reinterpret_cast<tagMIDI_DATAPACK*>(p[2]);
    EXPECT_EQ(_vmiMidiGetExPacketData(obj, lp, 1, &event, nullptr, &key, nullptr, nullptr), 1);
    EXPECT_EQ(event, 0x00403290u);
    EXPECT_EQ(key, 0x32);
    EXPECT_EQ(_vmiMidiGetExPacketData(obj, lp, 2, &event, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(_vmiMidiGetExPacketData(obj, lp, -1, &event, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(_vmiMidiGetExPacketData(obj, dst, 0, &event, nullptr, nullptr, nullptr, nullptr), 0); // short

    // Once the store is closed its caller bytes stay as they are.
    tagMIDI_DATAPACK end = End();
    vmiMidiSetPlayData(obj, &end, grow, 1);
    plat::test::ClearMessageBoxes();
    EXPECT_EQ(_vmiMidiSetPacketData(obj, dst, nullptr, newGrow), 0);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("0004"), std::string::npos);
    EXPECT_EQ(_vmiMidiSetPacketData(obj, dst, &src, nullptr), 1);
}

TEST_F(Reading, ArrangeBringsCorrespondingSyncMarkersToOneTick)
{
    // The ticks at which an object reaches its sync markers.
    auto markerTicks = [&](void* obj) {
        std::vector<DWORD> ticks;
        DWORD t = 0;
        for (BYTE* p : Stored(obj)) {
            t += LoadDword(p) & MDP_DELTA;
            if (LoadDword(p) & MDP_SYNC)
                ticks.push_back(t);
        }
        return ticks;
    };
    auto deltas = [&](void* obj) {
        std::vector<DWORD> d;
        for (BYTE* p : Stored(obj))
            d.push_back(LoadDword(p) & MDP_DELTA);
        return d;
    };
    // Stretches of 96 against 144, then 106 (a marker of its own delta 10)
    // against 96.
    void* a = Play({Short(0, 0x90, 60, 1), Short(96, 0x90, 61, 1), Marker(0), Short(48, 0x90, 62, 1),
                    Short(48, 0x90, 63, 1), Marker(10), End()});
    void* b = Play({Short(0, 0x90, 70, 1), Short(144, 0x90, 71, 1), Marker(0), Short(96, 0x90, 72, 1), Marker(0), End()});
    vmiMidiStart(a);
    ArrangeGolvinObjFormA(a, b);
    EXPECT_EQ(deltas(a), (std::vector<DWORD>{0, 144, 0, 48, 48, 10, 0}));
    EXPECT_EQ(deltas(b), (std::vector<DWORD>{0, 144, 0, 106, 0, 0}));
    EXPECT_EQ(markerTicks(a), markerTicks(b));
    EXPECT_FALSE(vmiMidiGetStatus(a) & GOS_STARTED); // stopped and rewound
    EXPECT_EQ(Edit(a).key, 60);

    // A walk that begins with its marker lengthens the marker; a marker right
    // on the previous one in both puts b's a tick later.
    a = Play({Marker(0), Short(96, 0x90, 60, 1), Marker(0), Marker(0), End()});
    b = Play({Short(50, 0x90, 70, 1), Marker(0), Short(96, 0x90, 71, 1), Marker(0), Marker(0), End()});
    ArrangeGolvinObjFormA(a, b);
    EXPECT_EQ(deltas(a), (std::vector<DWORD>{50, 96, 0, 0, 0}));
    EXPECT_EQ(deltas(b), (std::vector<DWORD>{50, 0, 96, 0, 1, 0}));

    // A delta never grows into the status bits.
    a = Play({Short(MDP_DELTA, 0x90, 60, 1), Short(MDP_DELTA, 0x90, 61, 1), Marker(0), End()});
    b = Play({Short(0x100, 0x90, 70, 1, 0, MDP_STEPSTOP), Marker(0), End()});
    ArrangeGolvinObjFormA(a, b);
    EXPECT_EQ(LoadDword(Stored(b)[0]), MDP_STEPSTOP | MDP_DELTA);
    EXPECT_EQ(LoadDword(Stored(b)[1]), MDP_SYNC);
}

TEST_F(Reading, APlayTableEmptiedWhilePlayingEndsTheObject)
{
    void* obj = Play({Short(0, 0x90, 60, 100), Short(10, 0x80, 60, 0), End()});
    vmiMidiSetPlayMode(obj, 0x100); // loop
    vmiMidiStart(obj);
    Tick(5);
    vmiMidiPtTblRemoveAll(obj);
    Tick(50);
    EXPECT_EQ(vmiMidiGetStatus(obj) & GOS_ENDED, GOS_ENDED);
    plat::test::ClearMessageBoxes();
    EXPECT_EQ(vmiMidiSetStartPos(obj, 1), 0);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "演奏テーブルがありません");
}

} // namespace
