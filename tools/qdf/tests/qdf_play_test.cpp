// The qdf verbs of timing and playing order.
#include <gtest/gtest.h>

#include <sstream>

#include "playback/tests/acc_writer.h"
#include "qdf_cli.h"
#include "qdf_run.h"
#include "qdf_score.h"
#include "score/quelmo_io.h"
#include "test_support.h"

namespace {

using qdf::test::Qdf;
using qdf::test::Result;
using qdf::test::Score;

TEST(QdfPlay, OrderOfARepeat)
{
    Score score(3);
    score.M(1).m_byBarLine[0] = 4;
    score.M(2).m_byBarLine[1] = 5;
    Result r = Qdf({"order", score.Write("repeat.qdf")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "ranges:\n"
                     "  page 0, system 0, measure 0 to page 0, system 0, measure 1 (numbers 1-2)\n"
                     "  page 0, system 0, measure 0 to page 0, system 0, measure 1 (numbers 1-2)\n"
                     "  page 0, system 0, measure 2 to page 0, system 0, measure 2 (numbers 3-3)\n"
                     "measures played: 5\n"
                     "order: 1 2 1 2 3\n"
                     "findings: none\n");
}

// Two signs of the same kind clash. The verb reports this at the later one, falls back to the
// score order and still exits with 0, since a finding is a result and not a failure. Signs are
// placed by number: 3 here is measure 2 in the output, which counts from 0.
TEST(QdfPlay, OrderWithAFinding)
{
    Score score(3);
    score.Sign(2, 122);
    score.Sign(3, 122);
    Result r = Qdf({"order", score.Write("dc.qdf")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "ranges: none (score order)\n"
                     "measures played: 3\n"
                     "order: 1 2 3\n"
                     "finding: page 0, system 0, part 0, measure 2 (number 3): ダ・カーポが重なっています\n");
}

// Shows the ticks as stored and then as worked out anew. An eighth is 48 ticks, so 6/8 is 6 x 48 =
// 288 long and the three eighths fill 144 of it; the pass does not stretch them to the full
// measure.
TEST(QdfPlay, TicksBeforeAndAfterTheTimingPass)
{
    Score score(1);
    CQuelmoMeasure& m = score.M(1);
    m.m_byTimeSigNum = 6;
    m.m_byTimeSigDen = 8;
    // Changes the kind only. The stored ticks stay 0-96, which is what the first run must print.
    m.m_arSymbols[0]->m_nKind = 5;
    for (int x : {20, 30}) {
        CQuelmoSymbol* s = m.InsertSymbol(m.m_arSymbols.GetSize());
        s->m_nKind = 5;
        s->SetPosition(0, x, 0);
    }
    // Put in front of the notes, so that they move to indexes 1 to 3. The clef itself takes no
    // time and is not listed, but it still counts in the numbering.
    CQuelmoSymbol* clef = m.InsertSymbol(0);
    clef->m_nKind = 51;
    const std::string path = score.Write("ticks.qdf");
    Result stored = Qdf({"ticks", path});
    EXPECT_EQ(stored.code, 0) << stored.err;
    EXPECT_EQ(stored.out, "page 0, system 0, part 0, measure 0 (number 1): 6/8, length 288, filled 96\n"
                          "  symbol 1: kind 5 at x 10, ticks 0-96\n"
                          "  symbol 2: kind 5 at x 20, ticks 0-0\n"
                          "  symbol 3: kind 5 at x 30, ticks 0-0\n");
    Result retimed = Qdf({"ticks", path, "--retime"});
    EXPECT_EQ(retimed.code, 0) << retimed.err;
    EXPECT_EQ(retimed.out, "page 0, system 0, part 0, measure 0 (number 1): 6/8, length 288, filled 144, retimed\n"
                           "  symbol 1: kind 5 at x 10, ticks 0-48\n"
                           "  symbol 2: kind 5 at x 20, ticks 48-96\n"
                           "  symbol 3: kind 5 at x 30, ticks 96-144\n"
                           "retimed: 1 of 1 measures changed\n");
    EXPECT_EQ(Qdf({"ticks", path, "--again"}).code, 2);
    EXPECT_EQ(Qdf({"order", plat::test::TempPath("none.qdf")}).code, 1);
}

} // namespace

// Writes a small pattern file, lists it, then plays one style over a chord.
TEST(QdfPlay, AccompanimentPatternFile)
{
    acc::File f;
    acc::Style s{};
    s.name = "Swing";
    s.root = 5;
    s.word = 0x0404;
    s.sections[0] = 1;
    s.sections[1] = 1;
    // Drums, bass, a chord track and a guide track that never sounds.
    s.tracks = {{{{0x90, 36, 100, 0, 48}}, {{0x90, 38, 100, 96, 144}}},
                {{{0x90, 64, 90, 0, 96}}, {}},
                {{{0x90, 60, 80, 0, 96}, {0x90, 62, 80, 0, 96}}, {}},
                {{}, {}}};
    // Each note above is status, key, velocity, start and end, and each inner list is one block of
    // a track: the five notes are the 5 events of the listing.
    f.styles = {s};
    f.variations = {"Main", "Fill"};
    f.sectionOfVariation = {0, 1};
    f.chordTypes = {"", "sus4", "add9", "(b5)", "aug", "m"};
    const std::string path = plat::test::TempPath("Swing.Acc");
    plat::test::WriteFileBytes(path, acc::Write(f));

    Result r = Qdf({"acc", path});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "file: " + path +
                         "\n"
                         "styles: 1\n"
                         "  0: \"Swing\", highest root 5, shift mode 0, word 0x0404, 142 bytes, 4 tracks, 5 events, "
                         "sections 1 1\n"
                         "variations: 2\n"
                         "  0: \"Main\", section 0\n"
                         "  1: \"Fill\", section 1\n"
                         "chord types: 6\n"
                         "  0: \"\"\n"
                         "  1: \"sus4\"\n"
                         "  2: \"add9\"\n"
                         "  3: \"(b5)\"\n"
                         "  4: \"aug\"\n"
                         "  5: \"m\"\n");

    // A minor chord on A: the root drops an octave above F; the bass's E
    // becomes E flat, the chord track's C the top note of the nearest voicing
    // (255 60 63 67) and its D no note.
    r = Qdf({"acc", path, "0", "0", "9", "5"});
    // The arguments are style, variation, root and chord type. Root 9 lies above the highest root
    // 5, so it becomes 9 - 12 = -3. The keys are printed before that shift: the bass's 63 would
    // sound as 60, the minor third of A. Variation 0 uses section 0, so the second drum block is
    // absent.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "file: " + path +
                         "\n"
                         "style 0 \"Swing\", variation 0 \"Main\", root 9, chord type 5 \"m\"\n"
                         "transposition -3, voicing 1, style word 0x0404\n"
                         "track 0, block 0:\n"
                         "  tick 0: 0x90 36 100, end 48\n"
                         "track 1, block 0:\n"
                         "  tick 0: 0x90 63 90, end 96\n"
                         "track 2, block 0:\n"
                         "  tick 0: 0x90 67 80, end 96\n");

    // The file exists but holds two bytes that are no pattern, so the message names its content
    // rather than a failure to open it.
    const std::string bad = plat::test::TempPath("bad.acc");
    plat::test::WriteFileBytes(bad, {'X', 'Y'});
    r = Qdf({"acc", bad});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "qdf: " + bad + ": not a pattern file this reader takes\n");
    // The variation is not a number: a usage error, although the file itself is good.
    EXPECT_EQ(Qdf({"acc", path, "0", "x", "0", "0"}).code, 2);
}
