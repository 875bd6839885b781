// qdf demo: the piece loads, and plays the notes it shows.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <tuple>

#include "qdf_run.h"
#include "test_support.h"

namespace {

using qdf::test::Qdf;

TEST(QdfDemo, WritesAPieceThatChecksAndPlaysItsFirstMeasures)
{
    const std::string path = plat::test::TempPath("demo.qdf");
    ASSERT_EQ(Qdf({"demo", path}).code, 0);
    const auto check = Qdf({"check", path});
    EXPECT_EQ(check.code, 0) << check.err;
    const std::string info = Qdf({"info", path}).out;
    EXPECT_NE(info.find("title:        Morning Song"), std::string::npos) << info;
    EXPECT_NE(info.find("pages:        1\n"), std::string::npos);
    EXPECT_NE(info.find("systems:      3\n"), std::string::npos);
    EXPECT_NE(info.find("measures:     9\n"), std::string::npos);

    const auto events = Qdf({"events", path});
    ASSERT_EQ(events.code, 0) << events.err;
    // Note-ons of the first two measures: tick, key, and the tie flags.
    const std::regex on(R"(tick (\d+) \(.*\): 90 ([0-9A-F]{2}) [0-9A-F]{2}, note to \d+(, flags ([0-9A-F]+))?)");
    std::vector<std::tuple<int, int, std::string>> got;
    std::istringstream lines(events.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, on) && std::stoi(m[1]) < 768)
            got.emplace_back(std::stoi(m[1]), std::stoi(m[2], nullptr, 16), m[4]);
    }
    std::sort(got.begin(), got.end());
    // G4 A4 B4-C5 D5 over G major chords, the D5 tied over the bar (80 then
    // 40), E5 dotted, D5 C5 over C and G major chords.
    std::vector<std::tuple<int, int, std::string>> want = {
        {0, 43, ""},   {0, 47, ""},   {0, 50, ""},   {0, 67, ""},   {96, 69, ""},  {192, 43, ""},
        {192, 47, ""}, {192, 50, ""}, {192, 71, ""}, {240, 72, ""}, {288, 74, "80"},
        {384, 48, ""}, {384, 52, ""}, {384, 55, ""}, {384, 74, "40"}, {480, 76, ""}, {576, 43, ""},
        {576, 47, ""}, {576, 50, ""}, {624, 74, ""}, {672, 72, ""},
    };
    EXPECT_EQ(got, want);
    // The dotted E5 sounds three eighths' worth (gate 90 percent of 144).
    EXPECT_NE(events.out.find("tick 480 (block 1 + 96): 90 4C 40, note to 225"), std::string::npos);
}

TEST(QdfDemo, AnUnwritablePathFailsWithTheReason)
{
    const auto r = Qdf({"demo", plat::test::TempPath("no/such/folder/demo.qdf")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("qdf: "), std::string::npos);
}

} // namespace
