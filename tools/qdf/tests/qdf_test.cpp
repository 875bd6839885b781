/*
 * Runs the qdf command line in process on score files and checks exit codes, the JSON of dump and
 * the text of the other verbs. Input comes from three sources: bytes laid out by hand, bytes of an
 * empty score damaged at fixed offsets, and the rich score that the sample verb writes. Each test
 * puts its files under the temporary folder first and then passes their paths to Qdf, which
 * returns the code with both output streams. Exit code 0 stands for success, 1 for a file that
 * cannot be used and 2 for bad arguments.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "plat/encoding.h"
#include "qdf_cli.h"
#include "qdf_run.h"
#include "qdf_dump.h"
#include "score/quelmo_io.h"
#include "score/testing/layout.h"
#include "score/testing/rich_score.h"
#include "test_support.h"

using quelmo::testing::Bytes;
using quelmo::testing::Layout;

namespace {

using qdf::test::Qdf;
using qdf::test::Result;

std::string Write(const std::string& name, const Bytes& b)
{
    std::string path = plat::test::TempPath(name);
    plat::test::WriteFileBytes(path, b);
    return path;
}

// Serves both as the smallest good file and as raw material: HandLaidFile extends its bytes, and
// the check test damages copies of them.
Bytes EmptyScore()
{
    CQuelmoHeader h;
    CQuelmoTune t;
    return quelmo::StoreScore(h, t);
}

// A 4.04 file with one page, system, part and measure holding one symbol and
// one lyric, laid out by hand after the header and tune of a new score.
Bytes HandLaidFile()
{
    // An empty score ends with a two-byte page count of zero. Dropping it lets the layout below
    // write a count of one and go on with the page's own data.
    Bytes e = EmptyScore();
    e.resize(e.size() - 2);
    Layout l;
    l.raw(e).i16(1);                                // one page
    l.i16(1).rect(100, 200, 1100, 600).i16(1);      // a system with one part
    // 0xFE is a signed byte here, so the dump must show the transpose as -2.
    l.i16(2).u8(1).u8(1).u8(0).u8(3).u8(40).u8(0).u8(0).u8(0).u8(0xFE).rect(0, 0, 1000, 168);
    // The stored text length is 5 because it counts the closing zero after the four CP932 bytes.
    // The dump keeps that 5 in m_nTextSize, while m_pText holds just the two characters.
    l.i16(1).rect(-90, 10, -5, 30).u8(0).i32(5).raw("\x83\x74\x83\x8B", 4).u8(0); // "フル"
    l.u8(0).i16(28).i16(0).i16(60).i16(48).i16(168).i16(0).u8(0).u8(1).u8(2).u8(6).i16(-1).u8(1).u8(4).u8(4);
    l.u8(1).u8(1).i16(0);                           // active, bar mode, no lyric lines
    l.i16(1);                                       // one measure
    l.i16(1).i16(0).u8(1).u8(1).u8(1).u8(1);
    // Lists carry their own counts: no refs, which dump as an empty string, then 16 option bytes
    // of which the first is 1. The four 32-bit values before them are m_nPos.
    l.i16(1).i16(4).i16(4).i32(0x00100020).i32(-1).i32(0).i32(0).i16(0).i16(16).u8(1).zeros(15);
    l.i16(2).i16(0).i16(95).i32(0x0000FF);          // a quarter note
    // The one data byte 0x7F dumps as the hex text "7f". The text length is 3 without a closing
    // zero, and its last byte 0xFF is deliberately not valid CP932.
    l.i16(1).i16(10).i16(-5).i16(0).i16(1).u8(0x7F).i32(3).raw("\x82\xA0\xFF", 3).i16(0); // a lyric
    l.u8(0).u8(1).u8(2).u8(6).i16(-1).u8(1).u8(4).u8(4);
    // Each list needs its zero count even when empty, since the reader would otherwise take the
    // following volume and gate time bytes for a count.
    l.i16(0).i16(0).i16(0).i16(0).i16(0);           // no measure items
    l.u8(100).u8(90);                               // volume, gate time
    l.i16(0).i16(0).i16(0).i16(0);                  // no page objects
    return l.b;
}

} // namespace

// Compares the dump with the values laid out in HandLaidFile, so a change to either has to be
// matched in the other.
TEST(Qdf, DumpFollowsTheSchema)
{
    std::string path = Write("hand.qdf", HandLaidFile());
    Result r = Qdf({"dump", path});
    ASSERT_EQ(r.code, 0) << r.err;
    qdf::Json j = qdf::Json::parse(r.out);
    const qdf::Json& h = j["header"];
    // The order of members matters, not just their presence: the signature must come first and
    // m_crRehearsalMark last. Alphabetical order would put m_arAppData ahead of the signature.
    EXPECT_EQ(h.begin().key(), "m_szSignature");
    EXPECT_EQ(h["m_szSignature"], "VEMKA MUSICAL INST. MFG. CO., LTD. 楽譜記述ファイル\x1A");
    EXPECT_EQ(h["m_szVersion"], "4.04");
    EXPECT_EQ(h["m_nResolution"], 144);
    EXPECT_EQ(h["m_rcPageHeader"], qdf::Json::array({0, 0, 0, 0}));
    EXPECT_EQ(h["m_lfPartName"]["lfFaceName"], "System");
    EXPECT_EQ(h["m_lfPartName"].begin().key(), "lfHeight");
    EXPECT_EQ(h["m_arAppData"], qdf::Json::array());
    EXPECT_EQ(h.back(), 0);
    EXPECT_EQ((--h.end()).key(), "m_crRehearsalMark");

    const qdf::Json& part = j["tune"]["m_arPages"][0]["m_arSystems"][0]["m_arParts"][0];
    EXPECT_EQ(j["tune"]["m_arPages"][0]["m_arSystems"][0]["m_rcSystem"], qdf::Json::array({100, 200, 1100, 600}));
    EXPECT_EQ(part["m_nAttribIndex"], 2);
    EXPECT_EQ(part["m_chTranspose"], -2);
    EXPECT_EQ(part["m_arPartNames"][0]["m_nTextSize"], 5);
    EXPECT_EQ(part["m_arPartNames"][0]["m_pText"], "フル");
    EXPECT_EQ(part["m_nKeySignature"], -1);
    const qdf::Json& m = part["m_arMeasures"][0];
    const qdf::Json& s = m["m_arSymbols"][0];
    EXPECT_EQ(s["m_nKind"], 4);
    EXPECT_EQ(s["m_nPos"], qdf::Json::array({0x00100020, -1, 0, 0}));
    EXPECT_EQ(s["m_arRefs"], "");
    EXPECT_EQ(s["m_byOption"][0], 1);
    EXPECT_EQ(s["m_nTick"], qdf::Json::array({0, 95}));
    EXPECT_EQ(s["m_crColor"], 255);
    const qdf::Json& ly = m["m_arLyrics"][0];
    EXPECT_EQ(ly["m_arData"], "7f");
    // Bytes that are not CP932 come out as U+FFFD.
    EXPECT_EQ(ly["m_pText"], "あ\xEF\xBF\xBD");
    EXPECT_EQ(m["m_nKeySignature"], -1);
    EXPECT_EQ(part["m_byGateTime"], 90);
}

TEST(Qdf, DumpOfTheRichSampleNamesEveryList)
{
    std::string path = plat::test::TempPath("rich.qdf");
    // Three tests use the name rich.qdf or build on it, and each writes the file itself first, so
    // none depends on another having run.
    ASSERT_EQ(Qdf({"sample", path}).code, 0);
    Result r = Qdf({"dump", path});
    ASSERT_EQ(r.code, 0) << r.err;
    qdf::Json j = qdf::Json::parse(r.out);
    EXPECT_EQ(j["tune"]["m_szTitle"], "テスト曲　第１番");
    EXPECT_EQ(j["header"]["m_arAppData"][0]["m_szName"], "PLAY_STEPLOG");
    // Binary data dumps as two lower-case hex digits per byte, so these 32 digits are 16 bytes.
    EXPECT_EQ(j["header"]["m_arAppData"][0]["m_pData"], "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const qdf::Json& page = j["tune"]["m_arPages"][0];
    for (const char* key : {"m_arSystems", "m_arTexts", "m_arLines", "m_arBitmaps", "m_arStamps"})
        EXPECT_FALSE(page[key].empty()) << key;
    const qdf::Json& part = page["m_arSystems"][0]["m_arParts"][0];
    EXPECT_EQ(part["m_arLyricLines"][0], qdf::Json::array({0, 170, 1000, 200}));
    const qdf::Json& m = part["m_arMeasures"][0];
    for (const char* key : {"m_arSymbols", "m_arLyrics", "m_arAcmp", "m_arWaves", "m_arAnnAliases",
                            "m_arChordNames", "m_arRehearsalMarks"})
        EXPECT_FALSE(m[key].empty()) << key;
    EXPECT_EQ(page["m_arTexts"][0]["m_pLink"], "https://example.com/score");
    EXPECT_EQ(page["m_arLines"][0]["m_pData"], "0102030405060708");
    EXPECT_EQ(page["m_arBitmaps"][1]["m_nFormat"], 7);
    EXPECT_EQ(page["m_arBitmaps"][1]["m_pSource"], "0102030405");
    // Optional members are left out of the JSON rather than written as null. The second bitmap has
    // source bytes and no m_pDib, and the first has an m_pDib.
    EXPECT_FALSE(page["m_arBitmaps"][1].contains("m_pDib"));
    EXPECT_TRUE(page["m_arBitmaps"][0].contains("m_pDib"));
    EXPECT_FALSE(m["m_arSymbols"][0].contains("m_crMark"));
}

TEST(Qdf, InfoSummarises)
{
    std::string path = plat::test::TempPath("rich.qdf");
    ASSERT_EQ(Qdf({"sample", path}).code, 0);
    Result r = Qdf({"info", path});
    ASSERT_EQ(r.code, 0);
    // The counts are totals over the whole score: 3 pages hold 6 systems, 12 parts and 24
    // measures, and 384 symbols make 16 a measure on average.
    for (const char* line : {"version:      4.04\n", "creator:      QDFTEST 1.2.3\n", "title:        テスト曲　第１番\n",
                             "pages:        3\n", "systems:      6\n", "parts:        12\n", "measures:     24\n",
                             "symbols:      384\n", "page objects: 8\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

TEST(Qdf, CheckGivesAOneLineReason)
{
    Bytes good = EmptyScore();
    Bytes newer = good;
    // The version text starts at offset 512. The fourth byte, a zero, is needed: with three bytes
    // the old "4.04" would turn into "5.04" instead of "5.0".
    std::memcpy(&newer[512], "5.0\0", 4);
    Bytes badSig = good;
    badSig[3] = 'x';
    // 1200 bytes reach past the signature and version, so the reader gets into the content before
    // the data ends. The 300-byte case below stops before the version and gets a different reason.
    Bytes cut(good.begin(), good.begin() + 1200);
    Bytes zeroRes = good;
    zeroRes[551] = zeroRes[552] = 0;
    const struct {
        const char* name;
        Bytes bytes;
        int code;
        const char* reason;
    } cases[] = {
        {"good.qdf", good, 0, ""},
        {"newer.qdf", newer, 1, "version 5.0 is newer than 4.99"},
        {"sig.qdf", badSig, 1, "no score-file signature"},
        {"cut.qdf", cut, 1, "ends early"},
        {"short.qdf", Bytes(good.begin(), good.begin() + 300), 1, "too short"},
        {"res.qdf", zeroRes, 1, "resolution 0"},
    };
    for (const auto& c : cases) {
        Result r = Qdf({"check", Write(c.name, c.bytes)});
        EXPECT_EQ(r.code, c.code) << c.name;
        // An empty reason is found in any text, so for the good file the real test is the next
        // one, which wants no line on stderr. Failures must give exactly one.
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.code ? 1 : 0) << c.name;
    }
    Result missing = Qdf({"check", plat::test::TempPath("missing.qdf")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
}

TEST(Qdf, ConvertWritesEveryStoreVersion)
{
    std::string rich = plat::test::TempPath("rich.qdf");
    ASSERT_EQ(Qdf({"sample", rich}).code, 0);
    for (const char* v : {"1.5", "1.7", "1.71", "1.72", "1.8", "1.81", "3.0", "4.0", "4.04", "4.99"}) {
        SCOPED_TRACE(v);
        std::string out = plat::test::TempPath(std::string("conv-") + v + ".qdf");
        Result r = Qdf({"convert", "--version", v, rich, out});
        ASSERT_EQ(r.code, 0) << r.err;
        Result c = Qdf({"check", out});
        EXPECT_EQ(c.code, 0) << c.err;
        // The closing bracket makes the match exact. The byte comparison below covers only the
        // length of v, so by itself it would accept "1.71" where "1.7" was asked for.
        EXPECT_NE(c.out.find(std::string("(version ") + v + ")"), std::string::npos);
        Bytes b = plat::test::ReadFileBytes(out);
        EXPECT_EQ(0, std::memcmp(&b[512], v, std::strlen(v)));
        EXPECT_EQ(Qdf({"dump", out}).code, 0);
    }
    // A malformed or out-of-range version is an argument error, hence 2 and not the 1 of an
    // unusable file.
    for (const char* bad : {"5.0", "abc", "1.", ".5", "123456789", "", "-1"})
        EXPECT_EQ(Qdf({"convert", "--version", bad, rich, plat::test::TempPath("x.qdf")}).code, 2) << bad;
}

TEST(Qdf, FileNamesAreUtf8)
{
    // The same UTF-8 path goes to the writer, the file system check and the reader, so a wrong
    // conversion on one side shows up as a missing file.
    std::string path = plat::test::TempPath("楽譜.qdf");
    ASSERT_EQ(Qdf({"sample", path, "--version", "1.8"}).code, 0);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(path)));
    Result r = Qdf({"info", path});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("version:      1.8\n"), std::string::npos);
}

TEST(Qdf, UsageErrors)
{
    // In order: no verb, no file, an unknown verb, a version given without its option, one file
    // too many, an unknown option and an option without its value.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"dump"}, {"frobnicate", "x"}, {"convert", "1.8", "a", "b"}, {"info", "a", "b"},
             {"sample", "x", "--bogus"}, {"sample", "x", "--version"}})
        EXPECT_EQ(Qdf(args).code, 2);
}
