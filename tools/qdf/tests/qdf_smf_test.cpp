// The Standard MIDI File writer against bytes laid out by hand, and the qdf
// verbs events and midi.
#include <gtest/gtest.h>

#include <string>

#include "playback/polvane.h"
#include "qdf_run.h"
#include "qdf_score.h"
#include "qdf_smf.h"
#include "test_support.h"

namespace {

using qdf::test::Qdf;
using qdf::test::Result;

void Step(CPolvane& seq, int t, int b, BYTE status, BYTE d1, BYTE d2, DWORD tick, DWORD value)
{
    const int i = seq.AddStep(t, b);
    CPolvaneStep& s = *seq.GetStep(t, b, i);
    s.SetStatus(status);
    s.SetData1(d1);
    s.SetData2(d2);
    s.SetTick(tick);
    s.SetValue(value);
}

TEST(Smf, TwoTracksOfTwoBlocks)
{
    CPolvane seq;
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(seq.AddTrack(), t);
        ASSERT_TRUE(seq.SetBlockCount(t, 2));
        seq.NewBlockAt(t, 0);
        seq.NewBlockAt(t, 1);
    }
    seq.SetBlockLength(0, 0, 384);
    seq.SetBlockLength(0, 1, 288);
    // Track 0: a measure start, the first tempo and 3/4; a tempo change in
    // the second block.
    Step(seq, 0, 0, 16, 0, 0, 0, 500000);
    const BYTE where[20] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0};
    seq.GetStep(0, 0, 0)->SetVarData(20, where);
    Step(seq, 0, 0, 0xFF, 0x51, 2, 0, 500000);
    Step(seq, 0, 0, 0xFF, 0x58, 0, 0, 3 | 4 << 8);
    Step(seq, 0, 1, 0xFF, 0x51, 2, 96, 600000);
    // Track 1: a note, a rest, a silent note, the first half of a tie; the
    // tie's second half, a program change and a one-tick note.
    Step(seq, 1, 0, 0x90, 60, 100, 0, 96);
    Step(seq, 1, 0, 0x90, 0, 0, 96, 192);
    Step(seq, 1, 0, 0x90, 62, 0, 96, 192);
    Step(seq, 1, 0, 0x90, 64, 80, 288, 384 | 0x80u << 24);
    Step(seq, 1, 1, 0x90, 64, 80, 0, 96 | 0x40u << 24);
    Step(seq, 1, 1, 0xC0, 5, 0, 96, 0);
    Step(seq, 1, 1, 0x90, 67, 90, 96, 97 | 0x20u << 24);

    const std::string marker = "page 0 system 0 measure 2";
    std::vector<BYTE> want = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
    std::vector<BYTE> t0 = {0, 0xFF, 0x06, BYTE(marker.size())};
    t0.insert(t0.end(), marker.begin(), marker.end());
    t0.insert(t0.end(), {
                            0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,             // 500000 at 0
                            0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,       // 3/4
                            0x83, 0x60, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,       // 600000 at 480
                            0x81, 0x40, 0xFF, 0x2F, 0x00,                         // the end at 672
                        });
    std::vector<BYTE> t1 = {
        0x00, 0x90, 0x3C, 0x64, // C at 0
        0x60, 0x80, 0x3C, 0x00, // off at 96
        0x81, 0x40, 0x90, 0x40, 0x50, // E at 288, no note-off
        0x81, 0x40, 0x80, 0x40, 0x00, // the tie's end at 480 comes first
        0x00, 0xC0, 0x05,
        0x00, 0x90, 0x43, 0x5A,
        0x01, 0x80, 0x43, 0x00,
        0x81, 0x3F, 0xFF, 0x2F, 0x00, // the end at 672
    };
    for (const std::vector<BYTE>* t : {&t0, &t1}) {
        want.insert(want.end(), {'M', 'T', 'r', 'k', 0, 0, 0, BYTE(t->size())});
        want.insert(want.end(), t->begin(), t->end());
    }
    EXPECT_EQ(qdf::SequenceToSmf(seq), want);
}

TEST(Smf, EmptySequenceAndLongDeltas)
{
    CPolvane empty;
    const std::vector<BYTE> none = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96,
                                    'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    EXPECT_EQ(qdf::SequenceToSmf(empty), none);

    // A delta of 0x200000 ticks takes four bytes.
    CPolvane seq;
    seq.AddTrack();
    seq.SetBlockCount(0, 64);
    for (int b = 0; b < 64; ++b) {
        seq.NewBlockAt(0, b);
        seq.SetBlockLength(0, b, 0x8000);
    }
    const std::vector<BYTE> bytes = qdf::SequenceToSmf(seq);
    const std::vector<BYTE> tail = {0x81, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00};
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - std::ptrdiff_t(tail.size())));
}

// Two measures of one quarter note each (E, velocity 88, gate 90).
std::string TwoNotes(const std::string& name) { return qdf::test::Score(2).Write(name); }

TEST(QdfPlay, EventsOfTheBuiltSequence)
{
    Result r = Qdf({"events", TwoNotes("events.qdf")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string lines[] = {
        "tracks 2, blocks 2, resolution 96, length 192 ticks\n",
        "track 0, tick 0 (block 0 + 0): 10 00 00, measure start, tempo 500000 (page 0, system 0, measure 0, ",
        "track 0, tick 96 (block 1 + 0): 12 01 00, measure location (page 0, system 0, part 0, measure 1, "
        "symbol -1)\n",
        "track 1, tick 0 (block 0 + 0): 90 40 58, note to 86 (page 0, system 0, part 0, measure 0, symbol 0)\n",
        "track 1, tick 96 (block 1 + 0): 90 40 58, note to 86 (page 0, system 0, part 0, measure 1, symbol 0)\n",
        "findings: none\n",
    };
    for (const std::string& line : lines)
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;
    EXPECT_EQ(Qdf({"events", plat::test::TempPath("missing.qdf")}).code, 1);
    EXPECT_EQ(Qdf({"events"}).code, 2);
}

TEST(QdfPlay, MidiFileOfTheBuiltSequence)
{
    const std::string out = plat::test::TempPath("two.mid");
    Result r = Qdf({"midi", TwoNotes("midi.qdf"), out});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<BYTE> bytes = plat::test::ReadFileBytes(out);
    const std::vector<BYTE> head = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // Track 1: E at 0 and at 96, each 86 ticks, then the end at 192.
    const std::vector<BYTE> notes = {'M',  'T',  'r',  'k',  0,    0,    0,    20,   0,    0x90, 0x40, 0x58,
                                     0x56, 0x80, 0x40, 0x00, 0x0A, 0x90, 0x40, 0x58, 0x56, 0x80, 0x40, 0x00,
                                     0x0A, 0xFF, 0x2F, 0x00};
    EXPECT_TRUE(std::equal(notes.begin(), notes.end(), bytes.end() - std::ptrdiff_t(notes.size())));
    EXPECT_NE(r.out.find("2 tracks"), std::string::npos) << r.out;

    EXPECT_EQ(Qdf({"midi", TwoNotes("midi2.qdf"), plat::test::TempPath("no/such/dir/x.mid")}).code, 1);
}

} // namespace
