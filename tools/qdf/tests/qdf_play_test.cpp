// The qdf verbs of timing and playing order.
#include <gtest/gtest.h>

#include <sstream>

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

TEST(QdfPlay, TicksBeforeAndAfterTheTimingPass)
{
    Score score(1);
    CQuelmoMeasure& m = score.M(1);
    m.m_byTimeSigNum = 6;
    m.m_byTimeSigDen = 8;
    m.m_arSymbols[0]->m_nKind = 5;
    for (int x : {20, 30}) {
        CQuelmoSymbol* s = m.InsertSymbol(m.m_arSymbols.GetSize());
        s->m_nKind = 5;
        s->SetPosition(0, x, 0);
    }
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
