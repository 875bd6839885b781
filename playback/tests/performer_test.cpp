// The performance builder: measures and tracks, tempo, fermatas, dynamics
// and expression ramps, measure-repeat signs, the build's states.
#include <gtest/gtest.h>

#include "plat/memory.h"
#include "play_score.h"

namespace {

using qo::test::Notes;
using qo::test::Played;
using qo::test::PlayScore;
using qo::test::Step;
using qo::test::Steps;
using qo::test::StepsOf;

constexpr int kQuarter = 4;

// A C major scale from middle C in quarter notes over two measures (G clef
// steps -2 .. 5).
void Scale(PlayScore& doc, int t = 0)
{
    for (int k = 0; k < 8; ++k)
        doc.Note(t, k / 4, kQuarter, 96 * (k % 4), 96 * (k % 4) + 96, k - 2, 40 + 100 * (k % 4));
}

std::vector<long> TempoValues(const CPolvane& seq)
{
    std::vector<long> v;
    for (const Step& s : StepsOf(seq, 0, 0xFF, 0x51))
        v.push_back(s.end);
    return v;
}

TEST(Performer, ScaleWithoutMarksPlaysAtTheDefaults)
{
    PlayScore doc(1, 2);
    Scale(doc);
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Prepare());
    EXPECT_EQ(perf.GetState(), 5) << "no tempo events: straight to propagation";
    while (perf.RunStep() == 6) {
    }
    ASSERT_EQ(perf.GetState(), 7);
    const CPolvane& seq = *perf.GetSequence();
    ASSERT_EQ(seq.GetTrackCount(), 2);
    ASSERT_EQ(seq.GetBlockCount(0), 2);
    EXPECT_EQ(seq.GetBlockLength(0, 0), 384);
    EXPECT_EQ(seq.GetBlockLength(1, 1), 384);
    // Gate 90 percent: a quarter lasts 86 ticks; velocity 88.
    const int keys[8] = {60, 62, 64, 65, 67, 69, 71, 72};
    std::vector<Played> expected;
    for (int k = 0; k < 8; ++k)
        expected.push_back({k / 4, keys[k], 88, 96 * (k % 4), 96 * (k % 4) + 86, 0});
    EXPECT_EQ(Notes(seq, 1), expected);
    // Every measure start carries the default tempo.
    for (int b = 0; b < 2; ++b) {
        const std::vector<Step> t0 = Steps(seq, 0, b);
        ASSERT_GE(t0.size(), 2u);
        EXPECT_EQ(t0[0], (Step{16, b, 0, 0, 500000, 0}));
        EXPECT_EQ(t0[1], (Step{18, b, 0, 0, 0, 0}));
    }
    EXPECT_TRUE(TempoValues(seq).empty());
    EXPECT_EQ(qo::test::Findings(perf).size(), 0u);
}

// A measure of four quarter notes (E F G A on the G clef) at x 40, 140,
// 240, 340; answers their indexes.
std::vector<int> FourQuarters(PlayScore& doc, int t, int m)
{
    std::vector<int> v;
    for (int k = 0; k < 4; ++k)
        v.push_back(doc.Note(t, m, kQuarter, 96 * k, 96 * k + 96, k, 40 + 100 * k));
    return v;
}

// A score of one measure with one tempo mark at x (before its notes) and
// the tempo steps of the build.
std::vector<Step> TempoOf(int nKind, std::initializer_list<std::pair<int, int>> options, int x = 0)
{
    PlayScore doc(1, 2);
    doc.Add(0, 0, nKind, x, options);
    FourQuarters(doc, 0, 0);
    FourQuarters(doc, 0, 1);
    CQoPerformer perf(&doc);
    EXPECT_TRUE(perf.Build());
    return StepsOf(*perf.GetSequence(), 0, 0xFF, 0x51);
}

TEST(Performer, TempoMarks)
{
    struct Case {
        int nKind;
        std::initializer_list<std::pair<int, int>> options;
        long nTempo; // 0: no tempo step
    };
    const Case cases[] = {
        {102, {{1, 5}, {2, 80}}, 500000},   // dotted quarter = 80: 750000 x 2 / 3
        {102, {{1, 4}, {2, 60}}, 1000000},  // quarter = 60
        {102, {{1, 2}, {2, 120}}, 250000},  // eighth = 120
        {102, {{1, 9}, {2, 1}}, 0xFFFFFF},  // dotted whole = 1: beyond 24 bits, held at the most
        {102, {{1, 4}, {2, 0}}, 0},         // a count of 0 has no tempo
        {102, {{1, 12}, {2, 60}}, 500000},  // an unknown note value
        {77, {{1, 2}}, 379746},             // 132 x 120 % = 158 per minute
        {68, {}, 1304347},                  // 46 per minute
        {73, {}, 500000},                   // a word without its own speed: 120
        {78, {{1, 1}}, 60000000 / 202},     // 184 x 110 %
        {95, {}, 0},                        // a tempo kind without a tempo
    };
    for (const Case& c : cases) {
        const std::vector<Step> steps = TempoOf(c.nKind, c.options);
        if (c.nTempo == 0) {
            EXPECT_TRUE(steps.empty()) << c.nKind;
            continue;
        }
        ASSERT_EQ(steps.size(), 1u) << c.nKind;
        EXPECT_EQ(steps[0], (Step{0xFF, 0x51, 2, 0, c.nTempo, 0})) << c.nKind;
    }
}

TEST(Performer, MeasureStartsCarryTheTempoInForceBeforeThem)
{
    PlayScore doc(1, 3);
    for (int m = 0; m < 3; ++m)
        FourQuarters(doc, 0, m);
    doc.Add(0, 1, 102, 0, {{1, 4}, {2, 60}});
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Prepare());
    EXPECT_EQ(perf.GetState(), 3);
    ASSERT_EQ(perf.RunStep(), 5) << "one event: written in one step";
    ASSERT_EQ(perf.RunStep(), 6);
    const CPolvane& seq = *perf.GetSequence();
    EXPECT_EQ(Steps(seq, 0, 0)[0].end, 500000);
    EXPECT_EQ(Steps(seq, 0, 1)[0].end, 500000);
    EXPECT_EQ(Steps(seq, 0, 1)[2], (Step{0xFF, 0x51, 2, 0, 1000000, 0}));
    EXPECT_EQ(Steps(seq, 0, 2)[0].end, 1000000);
}

// x of a mark that acts at tick: x / width of the measure = tick / 384.
int XAt(int nTick) { return nTick * PlayScore::kWidth / 384; }

TEST(Performer, GradualTempoChangesRampEvery24Ticks)
{
    // A ritardando at tick 0 up to a metronome mark at tick 96.
    {
        PlayScore doc(1, 1);
        doc.Add(0, 0, 81, 0);
        doc.Add(0, 0, 102, XAt(96), {{1, 4}, {2, 80}});
        FourQuarters(doc, 0, 0);
        CQoPerformer perf(&doc);
        ASSERT_TRUE(perf.Build());
        std::vector<std::pair<long, long>> v;
        for (const Step& s : StepsOf(*perf.GetSequence(), 0, 0xFF, 0x51))
            v.push_back({s.tick, s.end});
        EXPECT_EQ(v, (std::vector<std::pair<long, long>>{
                         {0, 500000}, {24, 562500}, {48, 625000}, {72, 687500}, {96, 750000}}));
    }
    // An accelerando (kind 80, degree 2: half the time per quarter) from the
    // last beat of measure 1 to a tempo word of measure 3: the ramp goes on
    // in the next block.
    {
        PlayScore doc(1, 3);
        for (int m = 0; m < 3; ++m)
            FourQuarters(doc, 0, m);
        doc.Add(0, 0, 80, XAt(288), {{1, 2}});
        doc.Add(0, 2, 71, 0);
        CQoPerformer perf(&doc);
        ASSERT_TRUE(perf.Build());
        const CPolvane& seq = *perf.GetSequence();
        const std::vector<tagTEMPO_EVENT>& ev = perf.GetTempoEvents();
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[0].dwSpan, 96u + 384u);
        EXPECT_EQ(ev[0].dwTempo, 250000u);
        const std::vector<Step> b0 = StepsOf(seq, 0, 0xFF, 0x51);
        ASSERT_EQ(b0.size(), 21u) << "20 ramp steps and the word";
        EXPECT_EQ(b0[0], (Step{0xFF, 0x51, 2, 288, 500000, 0}));
        EXPECT_EQ(b0[4], (Step{0xFF, 0x51, 2, 0, 500000 - 2500 * 96 / 480 * 100, 0})) << "block 1 from its start";
        EXPECT_EQ(Steps(seq, 0, 1)[0].end, 500000 - 2500 * 72 / 480 * 100) << "block 1 starts at the tempo before it";
        EXPECT_EQ(b0.back(), (Step{0xFF, 0x51, 2, 0, 1000000, 0}));
    }
}

TEST(Performer, RelativeAndReturningTempoMarks)
{
    // Quarter = 60, a change to 80 percent of the time per quarter, then
    // "a tempo" returns to the last mark's own tempo, and tempo primo takes
    // the first.
    PlayScore doc(1, 4);
    for (int m = 0; m < 4; ++m)
        FourQuarters(doc, 0, m);
    doc.Add(0, 0, 102, 0, {{1, 4}, {2, 60}});
    doc.Add(0, 1, 92, 0);
    doc.Add(0, 2, 90, 0);
    doc.Add(0, 3, 91, 0);
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    std::vector<long> v;
    for (const Step& s : StepsOf(*perf.GetSequence(), 0, 0xFF, 0x51))
        v.push_back(s.end);
    EXPECT_EQ(v, (std::vector<long>{1000000, 800000, 1000000, 1000000}));
}

TEST(Performer, FermataHoldsItsNote)
{
    // The fermata of default type on the second quarter doubles the time of
    // its note and restores the tempo where the note ends.
    PlayScore doc(1, 1);
    const std::vector<int> notes = FourQuarters(doc, 0, 0);
    doc.Add(0, 0, 66, 140, {}, {0, 0}, {doc.Id(0, 0, notes[1])});
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    std::vector<std::pair<long, long>> v;
    for (const Step& s : StepsOf(*perf.GetSequence(), 0, 0xFF, 0x51))
        v.push_back({s.tick, s.end});
    EXPECT_EQ(v, (std::vector<std::pair<long, long>>{{96, 1000000}, {192, 500000}}));

    // Types: 1 three times, 254 one and a half; a fermata on the last note
    // restores the tempo at the bar line, for the measures after it.
    PlayScore doc2(1, 1);
    const std::vector<int> n2 = FourQuarters(doc2, 0, 0);
    doc2.Add(0, 0, 66, 40, {{2, 1}}, {0, 0}, {doc2.Id(0, 0, n2[0])});
    doc2.Add(0, 0, 66, 340, {{2, 254}}, {0, 0}, {doc2.Id(0, 0, n2[3])});
    CQoPerformer perf2(&doc2);
    ASSERT_TRUE(perf2.Build());
    v.clear();
    for (const Step& s : StepsOf(*perf2.GetSequence(), 0, 0xFF, 0x51))
        v.push_back({s.tick, s.end});
    EXPECT_EQ(v, (std::vector<std::pair<long, long>>{{0, 1500000}, {96, 500000}, {288, 750000}, {384, 500000}}));
    // A fermata that names no note holds nothing.
    PlayScore doc3(1, 1);
    FourQuarters(doc3, 0, 0);
    doc3.Add(0, 0, 66, 40, {}, {0, 0}, {99});
    CQoPerformer perf3(&doc3);
    ASSERT_TRUE(perf3.Build());
    EXPECT_TRUE(StepsOf(*perf3.GetSequence(), 0, 0xFF, 0x51).empty());
}

TEST(Performer, TempoWordAfterAnotherMarkIsAFinding)
{
    PlayScore doc(1, 1);
    doc.Add(0, 0, 102, XAt(192), {{1, 4}, {2, 100}});
    doc.Add(0, 0, 72, 300);
    FourQuarters(doc, 0, 0);
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    EXPECT_EQ(qo::test::Findings(perf),
              std::vector<std::string>{"小節の先頭から働く速度標語より前に、別の速度記号があります。"});
    // Both still count: the word at 0 before the mark at 192.
    std::vector<std::pair<long, long>> v;
    for (const Step& s : StepsOf(*perf.GetSequence(), 0, 0xFF, 0x51))
        v.push_back({s.tick, s.end});
    EXPECT_EQ(v, (std::vector<std::pair<long, long>>{{0, 909090}, {192, 600000}}));
}

TEST(Performer, DynamicMarksSetTheVelocity)
{
    struct Case {
        int nKind, nDegree, nVelocity;
    };
    const Case cases[] = {{103, 0, 8}, {105, 0, 40}, {107, 0, 78}, {108, 0, 88}, {109, 0, 96},
                          {112, 0, 120}, {112, 2, 127}, {106, 254, 51}, {104, 1, 26}};
    for (const Case& c : cases) {
        PlayScore doc(2, 1);
        doc.Add(0, 0, c.nKind, 40, {{1, c.nDegree}});
        FourQuarters(doc, 0, 0);
        FourQuarters(doc, 1, 0);
        CQoPerformer perf(&doc);
        ASSERT_TRUE(perf.Build());
        for (const Played& n : Notes(*perf.GetSequence(), 1))
            EXPECT_EQ(n.velocity, c.nVelocity) << c.nKind;
        // The other part has no marks: 88.
        for (const Played& n : Notes(*perf.GetSequence(), 2))
            EXPECT_EQ(n.velocity, 88);
    }
}

// A hairpin from the first to the last of four quarters, optionally
// followed by a dynamic mark.
struct Hairpin {
    explicit Hairpin(int nKind, int nMark = 0, int nDegree = 0) : doc(1, 1)
    {
        const int nStart = doc.Add(0, 0, nKind, 40, {{3, nDegree}});
        doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
        doc.Note(0, 0, kQuarter, 96, 192, 1, 140);
        doc.Note(0, 0, kQuarter, 192, 288, 2, 240);
        const int nEnd = doc.Add(0, 0, 159, 340);
        doc.SetSymbolOption(0, 0, 0, 0, nStart, 1, BYTE(doc.Id(0, 0, nEnd)));
        if (nMark)
            doc.Add(0, 0, nMark, 340);
        doc.Note(0, 0, kQuarter, 288, 384, 3, 340);
    }
    PlayScore doc;
};

TEST(Performer, HairpinRampsTheExpressionToTheNextMark)
{
    Hairpin h(117, 111);
    CQoPerformer perf(&h.doc);
    ASSERT_TRUE(perf.Build());
    const std::vector<tagDYNAMIC_ITEM>& items = perf.GetDynamicItems(0);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].byLevel, 112);
    EXPECT_EQ(items[0].dwTick, 0u);
    EXPECT_EQ(items[0].dwSpan, 288u);
    EXPECT_EQ(items[1].byLevel, 112);
    const CPolvane& seq = *perf.GetSequence();
    std::vector<std::pair<long, int>> cc;
    for (const Step& s : StepsOf(seq, 1, 0xB0, 11))
        cc.push_back({s.tick, s.data2});
    ASSERT_EQ(cc.size(), 13u);
    // (88 + position x 24 / 288) x 127 / 112 every 24 ticks, then 127.
    EXPECT_EQ(cc[0], (std::pair<long, int>{0, 99}));
    EXPECT_EQ(cc[1], (std::pair<long, int>{24, 102}));
    EXPECT_EQ(cc[6], (std::pair<long, int>{144, 113}));
    EXPECT_EQ(cc[12], (std::pair<long, int>{288, 127}));
    // The notes under the ramp sound at its louder level, and so do the
    // ones after it.
    for (const Played& n : Notes(seq, 1))
        EXPECT_EQ(n.velocity, 112);
    // The steps of the block are in time order.
    const std::vector<Step> all = Steps(seq, 1, 0);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].tick, all[i].tick);
}

TEST(Performer, HairpinTargets)
{
    struct Case {
        int nKind, nMark, nDegree, nLevel;
    };
    const Case cases[] = {
        {117, 0, 0, 117},   // 133 percent of 88
        {117, 0, 2, 127},   // 175 percent, at most 127
        {118, 0, 0, 66},    // 75 percent
        {118, 0, 254, 80},  // -2: 91 percent
        {121, 0, 0, 44},    // half
        {121, 0, 1, 35},    // 40 percent
        {118, 104, 0, 24},  // a quieter mark after a diminuendo
        {117, 104, 0, 117}, // a quieter mark does not end a crescendo
    };
    for (const Case& c : cases) {
        Hairpin h(c.nKind, c.nMark, c.nDegree);
        CQoPerformer perf(&h.doc);
        ASSERT_TRUE(perf.Build());
        EXPECT_EQ(perf.GetDynamicItems(0)[0].byLevel, c.nLevel) << c.nKind << " " << c.nMark << " " << c.nDegree;
    }
}

TEST(Performer, DecrescendoHoldsUntilItsNotesEnd)
{
    Hairpin h(118);
    CQoPerformer perf(&h.doc);
    ASSERT_TRUE(perf.Build());
    const CPolvane& seq = *perf.GetSequence();
    std::vector<std::pair<long, int>> cc;
    for (const Step& s : StepsOf(seq, 1, 0xB0, 11))
        cc.push_back({s.tick, s.data2});
    ASSERT_GE(cc.size(), 3u);
    // (88 - position x 22 / 288) x 127 / 88 falling from 127.
    EXPECT_EQ(cc[0], (std::pair<long, int>{0, 127}));
    EXPECT_EQ(cc[6], (std::pair<long, int>{144, 111}));
    EXPECT_EQ(cc[11].second, (88 - 264 * 22 / 288) * 127 / 88);
    // Back to full expression once the notes before the end have sounded:
    // the third quarter ends at 288, where the ramp ends.
    EXPECT_EQ(cc.back(), (std::pair<long, int>{288, 127}));
    // After the hairpin end the notes play at the level reached.
    EXPECT_EQ(Notes(seq, 1).back().velocity, 66);
}

TEST(Performer, DynamicWordChangesTempoAndLoudnessTogether)
{
    // A crescendo-and-slower word (83) over measure 1, up to a metronome
    // mark at the start of measure 2.
    PlayScore doc(1, 2);
    doc.Add(0, 0, 83, 0);
    FourQuarters(doc, 0, 0);
    doc.Add(0, 1, 102, 0, {{1, 4}, {2, 120}});
    FourQuarters(doc, 0, 1);
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    const CPolvane& seq = *perf.GetSequence();
    const std::vector<Step> tempo = StepsOf(seq, 0, 0xFF, 0x51);
    ASSERT_EQ(tempo.size(), 17u) << "a step every 24 ticks, then the mark";
    EXPECT_EQ(tempo[0].end, 500000);
    EXPECT_EQ(tempo[8].end, 500000 + 250000 / 100 * 192 / 384 * 100);
    EXPECT_EQ(perf.GetDynamicItems(0)[0].dwSpan, 384u) << "the tempo change's length";
    std::vector<std::pair<long, int>> cc;
    for (const Step& s : Steps(seq, 1, 0))
        if (s.status == 0xB0 && s.data1 == 11)
            cc.push_back({s.tick, s.data2});
    ASSERT_GE(cc.size(), 2u);
    EXPECT_EQ(cc.front(), (std::pair<long, int>{0, 88}));
    EXPECT_EQ(cc.back(), (std::pair<long, int>{384, 127}));
    for (size_t i = 1; i < cc.size(); ++i)
        EXPECT_LE(cc[i - 1].second, cc[i].second);
    // Under the ramp the notes sound at its louder level; the word leaves
    // the level itself as it was.
    for (const Played& n : Notes(seq, 1))
        EXPECT_EQ(n.velocity, n.block == 0 ? 127 : 88) << n;
}

TEST(Performer, OverlappingMarkAndHairpinIsAFinding)
{
    PlayScore doc(1, 1);
    const int nStart = doc.Add(0, 0, 117, 40);
    doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
    doc.Add(0, 0, 109, 140);
    doc.Note(0, 0, kQuarter, 96, 192, 1, 140);
    const int nEnd = doc.Add(0, 0, 159, 240);
    doc.SetSymbolOption(0, 0, 0, 0, nStart, 1, BYTE(doc.Id(0, 0, nEnd)));
    doc.Note(0, 0, kQuarter, 192, 288, 2, 240);
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    EXPECT_EQ(qo::test::Findings(perf), std::vector<std::string>{"(デ)クレシェンドと強弱記号が重なっています"});
}

TEST(Performer, HairpinWithoutItsEndHasNoRamp)
{
    PlayScore doc(1, 1);
    doc.Add(0, 0, 117, 40, {{1, 77}});
    FourQuarters(doc, 0, 0);
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    EXPECT_TRUE(StepsOf(*perf.GetSequence(), 1, 0xB0, 11).empty());
    for (const Played& n : Notes(*perf.GetSequence(), 1))
        EXPECT_EQ(n.velocity, 88);
}

TEST(Performer, TracksBlocksAndTrackZeroSteps)
{
    // Two systems on two pages: 2 parts, then 1 part of 3/4; the next-system
    // step stands in the last measure of the first system, the meter step
    // where the meter changes.
    PlayScore doc(2, 2);
    doc.InsertPage(1);
    doc.CreateSystems(1, 1);
    doc.CreateParts(1, 0, 1);
    doc.SetPartRect(1, 0, 0, RECT{0, 0, 1000, 150});
    doc.CreateMeasures(1, 0, 0, 1);
    const BYTE three[2] = {3, 4};
    doc.SetMeasureTimeSignature(1, 0, 0, 0, three);
    for (int m = 0; m < 2; ++m) {
        FourQuarters(doc, 0, m);
        FourQuarters(doc, 1, m);
    }
    doc.SetMeasureNumber(1, 0, 0, 0, 3);
    doc.page = 1;
    for (int k = 0; k < 3; ++k)
        doc.Note(0, 0, kQuarter, 96 * k, 96 * k + 96, k, 40 + 100 * k);
    doc.page = 0;
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    const CPolvane& seq = *perf.GetSequence();
    EXPECT_EQ(perf.GetTrackCount(), 3);
    EXPECT_EQ(perf.GetMostParts(), 2);
    ASSERT_EQ(seq.GetBlockCount(2), 3);
    EXPECT_EQ(seq.GetBlockLength(0, 2), 288);
    EXPECT_EQ(seq.GetBlockLength(2, 2), 0) << "the second part is missing on page 1";
    const std::vector<Step> b1 = Steps(seq, 0, 1);
    ASSERT_EQ(b1.size(), 3u);
    EXPECT_EQ(b1[2].status, 17);
    RECT rc;
    doc.GetMeasureRect(&rc, 1, 0, 0, 0);
    EXPECT_EQ(seq.GetStepVarDword(0, 1, 2, 0), 1u);
    EXPECT_EQ(LONG(seq.GetStepVarDword(0, 1, 2, 1)), rc.left);
    EXPECT_EQ(LONG(seq.GetStepVarDword(0, 1, 2, 4)), rc.bottom);
    const std::vector<Step> b2 = Steps(seq, 0, 2);
    ASSERT_EQ(b2.size(), 3u);
    EXPECT_EQ(b2[2], (Step{0xFF, 0x58, 0, 0, 3 | 4 << 8, 0}));
    // The measure start's location: page, system, measure, left, top.
    doc.GetMeasureRect(&rc, 0, 0, 0, 1);
    const int32_t want[5] = {0, 0, 1, rc.left, rc.top};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(int32_t(seq.GetStepVarDword(0, 1, 0, k)), want[k]);
    const int32_t where[5] = {1, 0, 0, 0, -1};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(int32_t(seq.GetStepVarDword(0, 2, 1, k)), where[k]);
}

// An accompaniment engine whose pattern is fixed: the root's semitone is
// its transposition.
struct FakeEngine : CQoAcmpEngine {
    explicit FakeEngine(int nTracks, int nBars)
    {
        for (int t = 0; t < nTracks; ++t) {
            out.AddTrack();
            out.SetBlockCount(t, nBars);
            for (int b = 0; b < nBars; ++b) {
                out.NewBlockAt(t, b);
                out.SetBlockLength(t, b, 384);
            }
        }
    }
    void Put(int t, int b, BYTE status, BYTE d1, BYTE d2, DWORD tick, DWORD value)
    {
        const int i = out.AddStep(t, b);
        CPolvaneStep& st = *out.GetStep(t, b, i);
        st.SetStatus(status);
        st.SetData1(d1);
        st.SetData2(d2);
        st.SetTick(tick);
        st.SetValue(value);
    }
    CPolvane* SelectStyle(int) override { return &out; }
    int SetChordRoot(int nRoot, int) override { return nRoot; }
    int Generate(int, int nChordType, int, int) override
    {
        generated.push_back(nChordType);
        return 0;
    }
    BYTE GetReferenceNote() override { return reference; }
    void SetReferenceNote(BYTE by) override { reference = by; }
    CPolvane out;
    std::vector<int> generated;
    BYTE reference = 0;
};

TEST(Performer, AccompanimentPartsFillFiveTracks)
{
    // Two parts: a melody and an accompaniment part with one mark per
    // measure (F, then G, same style and variation).
    PlayScore doc(2, 2);
    doc.SetPartStaffKind(0, 0, 1, quelmo::kStaffAcmp);
    for (int m = 0; m < 2; ++m) {
        FourQuarters(doc, 0, m);
        CQuelmoAcmp* a = doc.GetMeasure(0, 0, 1, m)->InsertAcmp(0);
        a->m_nStyle = 1;
        a->m_nRootStep = SHORT(3 + m);
        a->m_nRootAccidental = 0;
    }
    FakeEngine engine(5, 2);
    engine.Put(0, 0, 0x90, 36, 100, 0, 48);
    engine.Put(0, 0, 0xC0, 5, 1, 0, 0);
    engine.Put(1, 0, 0x90, 48, 90, 0, 500);
    engine.Put(1, 0, 0xB0, 7, 100, 96, 0);
    engine.Put(1, 1, 0x90, 50, 90, 0, 96);
    CQoPerformer perf(&doc);
    perf.SetAccompanimentEngine(&engine);
    ASSERT_TRUE(perf.Build());
    EXPECT_EQ(perf.GetTrackCount(), 8) << "0, the two parts and five accompaniment tracks";
    const CPolvane& seq = *perf.GetSequence();
    ASSERT_EQ(seq.GetTrackCount(), 8);
    EXPECT_EQ(Steps(seq, 3, 0), (std::vector<Step>{{0x99, 36, 100, 0, 48, 0x20}})) << "drums keep their key";
    EXPECT_EQ(Steps(seq, 4, 0), (std::vector<Step>{{0x9C, 53, 90, 0, 384, 0x20}, {0xBC, 11, 127, 96, 0, 0}}))
        << "transposed to F, within the measure; volume as expression";
    EXPECT_EQ(Steps(seq, 4, 1), (std::vector<Step>{{0x9C, 57, 90, 0, 96, 0x20}})) << "the pattern's next bar, in G";
    EXPECT_EQ(seq.GetBlockLength(4, 0), 384);
    EXPECT_EQ(Notes(seq, 2).size(), 0u) << "the accompaniment part's own track stays empty";

    // An engine with fewer tracks and bars than a pattern should have
    // renders what there is.
    FakeEngine small(2, 1);
    small.Put(1, 0, 0x90, 48, 90, 0, 96);
    CQoPerformer perf2(&doc);
    perf2.SetAccompanimentEngine(&small);
    ASSERT_TRUE(perf2.Build());
    EXPECT_EQ(Steps(*perf2.GetSequence(), 4, 0).size(), 1u);
    EXPECT_EQ(Steps(*perf2.GetSequence(), 4, 1).size(), 1u);
    EXPECT_TRUE(Steps(*perf2.GetSequence(), 5, 0).empty());
}

TEST(Performer, TooManyNotesIsAFindingAndTheMeasurePlaysWhole)
{
    PlayScore doc(1, 1);
    FourQuarters(doc, 0, 0);
    doc.Note(0, 0, kQuarter, 384, 480, 4, 440);
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    EXPECT_EQ(qo::test::Findings(perf), std::vector<std::string>{"小節の中の音符(休符)が多すぎます"});
    EXPECT_EQ(perf.GetSequence()->GetBlockLength(0, 0), 480);
    EXPECT_EQ(Notes(*perf.GetSequence(), 1).size(), 5u);
}

TEST(Performer, RepeatsRenderInPlayingOrder)
{
    // |: m1 m2 :| m3: blocks m1 m2 m1 m2 m3, each note located in its own
    // measure.
    PlayScore doc(1, 3);
    for (int m = 0; m < 3; ++m)
        doc.Note(0, m, 2, 0, 384, m, 40);
    doc.SetMeasureBar(0, 0, 0, 0, 0, 4);
    doc.SetMeasureBar(0, 0, 0, 1, 1, 5);
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    const CPolvane& seq = *perf.GetSequence();
    ASSERT_EQ(seq.GetBlockCount(1), 5);
    const int measures[5] = {0, 1, 0, 1, 2};
    const int keys[3] = {64, 65, 67};
    for (int b = 0; b < 5; ++b) {
        ASSERT_EQ(seq.GetStepCount(1, b), 1) << b;
        EXPECT_EQ(seq.GetStepData1(1, b, 0), keys[measures[b]]);
        EXPECT_EQ(int(seq.GetStepVarDword(1, b, 0, 3)), measures[b]);
        EXPECT_EQ(int(seq.GetStepVarDword(0, b, 0, 2)), measures[b]);
        EXPECT_EQ(seq.GetStepData1(0, b, 0), b) << "the block number";
    }
}

TEST(Performer, MeasureRepeatSignPlaysTheMeasureBefore)
{
    PlayScore doc(1, 3);
    FourQuarters(doc, 0, 0);
    doc.Add(0, 1, 24, 100, {{1, 1}});
    doc.Note(0, 2, 2, 0, 384, 4, 40);
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    const CPolvane& seq = *perf.GetSequence();
    EXPECT_EQ(seq.GetBlockLength(0, 1), 384) << "at least the filled length of the measure it repeats";
    std::vector<int> keys;
    for (const Played& n : Notes(seq, 1))
        keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int>{64, 65, 67, 69, 64, 65, 67, 69, 71}));
    // The repeated notes are located at the sign.
    ASSERT_EQ(seq.GetStepCount(1, 1), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(int(seq.GetStepVarDword(1, 1, i, 3)), 1);
        EXPECT_EQ(int(seq.GetStepVarDword(1, 1, i, 4)), 0);
    }
    EXPECT_TRUE(qo::test::Findings(perf).empty());
}

TEST(Performer, MeasureRepeatSignEndsAtTheLengthOfWhatItRepeats)
{
    // A pedal released after the last note comes up at the end of the
    // measure played, in the sign's block too.
    PlayScore doc(1, 2);
    FourQuarters(doc, 0, 0);
    doc.Add(0, 0, 140, 340);
    doc.Add(0, 0, 141, 400);
    doc.Add(0, 1, 24, 100, {{1, 1}});
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    std::vector<std::pair<long, int>> pedal[2];
    for (int b = 0; b < 2; ++b)
        for (const Step& s : Steps(*perf.GetSequence(), 1, b))
            if (s.status == 0xB0 && s.data1 == 64)
                pedal[b].push_back({s.tick, s.data2});
    const std::vector<std::pair<long, int>> want = {{288, 127}, {384, 0}};
    EXPECT_EQ(pedal[0], want);
    EXPECT_EQ(pedal[1], want);
}

TEST(Performer, MeasureRepeatSignFindings)
{
    struct Case {
        int nBack;      // option byte 1 of the sign in measure 2
        bool bMultiRest; // measure 1 holds a multi-measure rest
        bool bEmpty;     // measure 1 is empty
        const char* pszFinding;
    };
    const Case cases[] = {
        {0, false, false, "略号の位置が無効です"},
        {5, false, false, "略号の位置が無効です"},
        {1, true, false, "略号の直前に長休符があります"},
        {1, false, true, "略号の親の小節に記号がありません"},
    };
    for (const Case& c : cases) {
        PlayScore doc(1, 2);
        if (c.bMultiRest)
            doc.Add(0, 0, 22, 40, {{1, 2}});
        else if (!c.bEmpty)
            FourQuarters(doc, 0, 0);
        doc.Add(0, 1, 24, 100, {{1, c.nBack}});
        CQoPerformer perf(&doc);
        ASSERT_TRUE(perf.Build());
        EXPECT_EQ(qo::test::Findings(perf), std::vector<std::string>{c.pszFinding}) << c.nBack;
        EXPECT_EQ(perf.GetSequence()->GetStepCount(1, 1), 0) << "the sign plays nothing";
    }
    // A sign that points at another sign follows it; two signs pointing at
    // each other would loop, and are a finding.
    PlayScore doc(1, 3);
    FourQuarters(doc, 0, 0);
    doc.Add(0, 1, 24, 100, {{1, 1}});
    doc.Add(0, 2, 24, 100, {{1, 1}});
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    EXPECT_EQ(Notes(*perf.GetSequence(), 1).size(), 12u);
}

TEST(Performer, SpansOpenAtARepeatAreFindingsAndClosed)
{
    // |: m1 :| m2 with an 8va line that is never ended in measure 1: each
    // pass of measure 1 plays it, measure 2 plays unshifted.
    {
        PlayScore doc(1, 2);
        doc.SetMeasureBar(0, 0, 0, 0, 1, 5);
        doc.Add(0, 0, 132, 20, {{3, 0}});
        doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
        doc.Note(0, 1, kQuarter, 0, 96, 0, 40);
        CQoPerformer perf(&doc);
        ASSERT_TRUE(perf.Build());
        std::vector<int> keys;
        for (const Played& n : Notes(*perf.GetSequence(), 1))
            keys.push_back(n.key);
        EXPECT_EQ(keys, (std::vector<int>{76, 76, 64}));
        EXPECT_EQ(qo::test::Findings(perf), std::vector<std::string>{"オッターヴァの途中にくり返しがあります"});
    }
    // A hairpin that runs into the repeat sign's measure end.
    {
        PlayScore doc(1, 3);
        doc.SetMeasureBar(0, 0, 0, 0, 1, 5);
        const int nStart = doc.Add(0, 0, 117, 40, {{2, 2}});
        FourQuarters(doc, 0, 0);
        FourQuarters(doc, 0, 1);
        const int nEnd = doc.Add(0, 2, 159, 40);
        doc.SetSymbolOption(0, 0, 0, 0, nStart, 1, BYTE(doc.Id(0, 2, nEnd)));
        FourQuarters(doc, 0, 2);
        CQoPerformer perf(&doc);
        ASSERT_TRUE(perf.Build());
        EXPECT_EQ(qo::test::Findings(perf), std::vector<std::string>{"(デ)クレシェンドの途中にくり返しがあります"});
        EXPECT_EQ(perf.GetTrackState(1)->nOpenHairpins, 0);
    }
}

TEST(Performer, ScoreChangedWhileBuildingAsksForAnotherPreparation)
{
    PlayScore doc(1, 2);
    Scale(doc);
    doc.Note(0, 1, kQuarter, 384, 480, 7, 440);
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Prepare());
    EXPECT_FALSE(doc.IsScoreChanged());
    EXPECT_EQ(perf.RunStep(), 6);
    EXPECT_EQ(perf.RunStep(), 6);
    doc.SetSymbolOption(0, 0, 0, 1, 4, 1, 3);
    EXPECT_EQ(perf.RunStep(), 2);
    EXPECT_EQ(perf.GetFindings().GetCount(), 1);
    ASSERT_TRUE(perf.Build());
    EXPECT_EQ(perf.GetFindings().GetCount(), 1) << "the findings of the new preparation only";
    EXPECT_EQ(perf.GetSequence()->GetTrackCount(), 2);
    EXPECT_EQ(Notes(*perf.GetSequence(), 1).size(), 9u);
    // Outside 3..7 a step does nothing.
    perf.SetState(2);
    EXPECT_EQ(perf.RunStep(), 0);
}

TEST(Performer, BuildsStayWithinTheirBudget)
{
    PlayScore doc(1, 20);
    for (int m = 0; m < 20; ++m)
        FourQuarters(doc, 0, m);
    {
        CQoPerformer perf(&doc);
        perf.SetBudget(30, 1000, 1000);
        EXPECT_FALSE(perf.Prepare()) << "2 tracks of 20 blocks";
        EXPECT_EQ(perf.GetSequence()->GetTrackCount(), 0);
        EXPECT_EQ(doc.boxes.back(), "メモリが足りません。");
    }
    {
        CQoPerformer perf(&doc);
        perf.SetBudget(1000, 60, 1000);
        EXPECT_FALSE(perf.Build()) << "40 marker steps and 80 notes";
        EXPECT_EQ(perf.RunStep(), 0);
    }
}

TEST(Performer, OutOfMemoryAnywhereFailsCleanly)
{
    PlayScore doc(2, 2);
    Scale(doc);
    Scale(doc, 1);
    doc.Add(0, 0, 102, 0, {{1, 4}, {2, 90}});
    doc.Add(0, 1, 81, XAt(96));
    const int nStart = doc.Add(1, 0, 117, 40);
    const int nEnd = doc.Add(1, 1, 159, 340);
    doc.SetSymbolOption(0, 0, 1, 0, nStart, 1, BYTE(doc.Id(1, 1, nEnd)));
    doc.SetSymbolOption(0, 0, 1, 0, nStart, 2, 1);
    size_t nFull = 0;
    {
        CQoPerformer perf(&doc);
        ASSERT_TRUE(perf.Build());
        for (int t = 0; t < 3; ++t)
            for (int b = 0; b < 2; ++b)
                nFull += Steps(*perf.GetSequence(), t, b).size();
    }
    for (int n = 1; n < 400; ++n) {
        CQoPerformer perf(&doc);
        plat::FailAllocationAfter(n);
        const BOOL bBuilt = perf.Build();
        plat::FailAllocationAfter(0);
        if (bBuilt) {
            size_t nSteps = 0;
            for (int t = 0; t < 3; ++t)
                for (int b = 0; b < 2; ++b)
                    nSteps += Steps(*perf.GetSequence(), t, b).size();
            EXPECT_EQ(nSteps, nFull) << n;
        }
    }
}

} // namespace
