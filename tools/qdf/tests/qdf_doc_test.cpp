// The qdf verbs that go through the score document.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "plat/encoding.h"
#include "plat/time.h"
#include "qdf_cli.h"
#include "qdf_run.h"
#include "score/quelmo_io.h"
#include "score/testing/rich_score.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

using qdf::test::Qdf;
using qdf::test::Result;

// Stores the rich score in the layout of the version given; the default is the store version that
// the open verb prints. Each call builds the score anew, so a test can cut the bytes it gets
// without touching another's.
Bytes Rich(const char* pszVersion = "4.04")
{
    CQuelmoHeader h;
    CQuelmoTune t;
    quelmo::testing::BuildRichScore(h, t);
    return quelmo::StoreScoreAtVersion(h, t, pszVersion);
}

// Returns the path, so that a call can stand inside the argument list of a run.
std::string Write(const std::string& name, const Bytes& b)
{
    std::string path = plat::test::TempPath(name);
    plat::test::WriteFileBytes(path, b);
    return path;
}

// The two lines shared by the format failures below. The open verb prints them on the standard
// output with a version line after them; title and parts print them on the error output and leave
// the standard output empty.
const char kFormatLines[] =
    "message: ファイルフォーマットが違います。\n"
    "         ファイルが壊れているか、対応するバージョンのアプリケーションで作成されていない可能性があります。\n";

TEST(QdfDocument, OpenPrintsTheResultAndTheVersions)
{
    Result r = Qdf({"open", Write("old.qdf", Rich("1.8"))});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "result: TRUE\nfile version: 1.8\nstore version: 4.04\npages: 3\n");
}

TEST(QdfDocument, OpenOfADamagedFilePrintsTheDocumentsMessage)
{
    Bytes b = Rich();
    // Leaves enough of the file for its version and creator to be read, which is why the message
    // can name both although the load fails.
    b.resize(1000);
    Result r = Qdf({"open", Write("cut.qdf", b)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, std::string(kFormatLines) +
                         "         ファイルバージョン[4.04] 作成アプリケーション[QDFTEST]\nresult: FALSE\n");
}

// One file cut at 1300 bytes serves both verbs: creator succeeds on it and title fails. This holds
// creator to reading no further than it needs; loading the whole score for it would break the
// first half of the test.
TEST(QdfDocument, TitleAndCreatorComeFromTheHeaderAlone)
{
    // The rich score's header ends before byte 1300, its title after it.
    Bytes b = Rich();
    b.resize(1300);
    const std::string path = Write("cut.qdf", b);
    Result creator = Qdf({"creator", path});
    EXPECT_EQ(creator.code, 0);
    EXPECT_EQ(creator.out, "creator: QDFTEST\ncreator version: 1.2.3\n");

    Result title = Qdf({"title", Write("whole.qdf", Rich())});
    EXPECT_EQ(title.code, 0);
    EXPECT_EQ(title.out, "テスト曲　第１番\n");

    // Ends inside the title's 64 bytes.
    Result cut = Qdf({"title", path});
    EXPECT_EQ(cut.code, 1);
    EXPECT_EQ(cut.out, "");
    EXPECT_EQ(cut.err, kFormatLines);

    // A file that is not there is told apart from a damaged one by its message, while the exit
    // code is 1 for both.
    Result missing = Qdf({"creator", plat::test::TempPath("none.qdf")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
}

// The score is built by hand, so that fields left alone show their defaults: the drums set neither
// volume nor key and print 100 and 0, and the piano's clefs print as 0/1 at 2/6. Only index 0 of
// the drums' clef and position is set, so the second number of each pair stays as it was.
TEST(QdfDocument, PartsOfTheFirstSystem)
{
    CQuelmoHeader h;
    CQuelmoTune t;
    CQuelmoSystem* s = t.InsertPage(0)->InsertSystem(0);
    CQuelmoPart* piano = s->InsertPart(0);
    piano->m_byStaffKind = 1;
    piano->m_nKeySignature = -3;
    piano->m_byProgram = 1;
    piano->m_byVolume = 110;
    // The score holds its texts in code page 932 and the verbs print UTF-8, so the name is
    // converted here and compared as UTF-8 below.
    quelmo::testing::SetPartNameText(*piano->InsertPartName(0), plat::Utf8ToCp932("ピアノ").c_str());
    CQuelmoPart* drums = s->InsertPart(1);
    drums->m_byStaffKind = 3;
    drums->m_byChannel = 9;
    drums->m_byClef[0] = 2;
    drums->m_byClefPosition[0] = 4;
    t.InsertPage(1)->InsertSystem(0)->InsertPart(0); // not the score's part list
    Result r = Qdf({"parts", Write("parts.qdf", quelmo::StoreScore(h, t))});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "parts of system 0 of page 0: 2\n"
                     "part 0: staff kind 1, clefs 0/1 at 2/6, key -3, channel 0, program 1, volume 110, "
                     "name \"ピアノ\"\n"
                     "part 1: staff kind 3, clefs 2/1 at 4/6, key 0, channel 9, program 0, volume 100, name \"\"\n");

    Bytes cut = quelmo::StoreScore(h, t);
    cut.resize(100);
    Result bad = Qdf({"parts", Write("cut.qdf", cut)});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.out, "");
    // A search backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves open what follows the two lines.
    EXPECT_EQ(bad.err.rfind(kFormatLines, 0), 0u);
}

// One value is set in each group, so that a mixed-up index shows: the third margin alone is -2,
// which also proves that the sign survives storing, and only the last of the three tune texts is
// filled.
TEST(QdfDocument, HeaderPrintsThePaperAndTheTexts)
{
    CQuelmoHeader h;
    CQuelmoTune t;
    h.m_nResolution = 300;
    h.m_nPageMargin3 = -2;
    std::strcpy(t.m_szTitle, plat::Utf8ToCp932("題名").c_str());
    std::strcpy(t.m_szTuneText[2], "arr.");
    Result r = Qdf({"header", Write("h.qdf", quelmo::StoreScore(h, t))});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "resolution: 300 dpi\n"
                     "paper: code 5, 210 x 297 mm, upright\n"
                     "margins: 15 20 -2 15 mm\n"
                     "title: \"題名\"\n"
                     "tune text 0: \"\"\n"
                     "tune text 1: \"\"\n"
                     "tune text 2: \"arr.\"\n");
}

// Each case runs the verb on the same untouched input, so changes do not add up: the key is still
// -2 whatever an earlier case did. The input is never the output, and a plain run at the end
// proves that the change reaches the file.
TEST(QdfDocument, SetChangesOneAttributeAndSaves)
{
    const std::string in = Write("in.qdf", Rich());
    const std::string out = plat::test::TempPath("out.qdf");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string printed;
    };
    // The code follows the setter's answer, not the stored value. It is 0 for TRUE, even when the
    // score kept its old value (key 9 leaves -2), and 1 for FALSE, as for a page that does not
    // exist. It is 2 when the target, field or value cannot be understood, such as a margin
    // without its index or a measure target of three numbers; then nothing is printed.
    const Case cases[] = {
        {{"header", "paper-width", "297"}, 0, "paper-width: TRUE, now 297\n"},
        // Too long for the field: answered TRUE, the old name stays.
        {{"header", "creator", "ABCDEFGH"}, 0, "creator: TRUE, now \"QDFTEST\"\n"},
        {{"tune", "tune-text.1", "第二"}, 0, "tune-text.1: TRUE, now \"第二\"\n"},
        {{"tune", "tune-text-rect.0", "1,2,3,4"}, 0, "tune-text-rect.0: TRUE, now 1,2,3,4\n"},
        {{"tune", "measure-number-color", "#102030"}, 0, "measure-number-color: TRUE, now #102030\n"},
        {{"0.0.0.1", "key", "9"}, 0, "key: TRUE, now -2\n"},
        {{"0.0.0.1", "time", "2/129"}, 0, "time: TRUE, now 2/129\n"},
        {{"0.0.0.1.2", "position.1", "-16,40"}, 0, "position.1: TRUE, now -16,40\n"},
        {{"0.0.0.1.2", "option.16", "1"}, 1, "option.16: FALSE\n"},
        {{"9.0.0.0", "key", "1"}, 1, "key: FALSE\n"},
        {{"header", "resolution", "0"}, 1, "resolution: FALSE\n"},
        {{"header", "nosuch", "1"}, 2, ""},
        {{"header", "margin", "1"}, 2, ""},
        {{"0.0.0", "key", "1"}, 2, ""},
        {{"0.0.0.0", "key", "x"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // The cases share one output path. Without this, a file left by an earlier case would
        // satisfy or spoil the check for existence below.
        std::filesystem::remove(std::filesystem::u8path(out));
        std::vector<std::string> args{"set", in, out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = Qdf(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.printed);
        // A file may appear only with code 0: a refused change must not leave an unchanged copy
        // behind.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::u8path(out)), c.code == 0);
    }

    // The saved score holds the change.
    ASSERT_EQ(Qdf({"set", in, out, "tune", "tune-text.0", "作詞"}).code, 0);
    // Read back by a separate run, so the value comes from the saved file and not from the
    // document that was changed.
    Result h = Qdf({"header", out});
    EXPECT_NE(h.out.find("tune text 0: \"作詞\"\n"), std::string::npos) << h.out;
}

// First without marks, then with three symbols turned into marks: kind 150 shows up as the end
// mark and kind 151 as a break mark.
TEST(QdfDocument, MarksAfterALoad)
{
    const std::string plain = Write("plain.qdf", Rich());
    Result none = Qdf({"marks", plain});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "end mark: none (the score ends at page 2, system 1, measure 1)\n"
                        "shown pages: 3 of 3\n"
                        "last measure number: 12\n"
                        "break marks: none\n");

    const std::string a = plat::test::TempPath("a.qdf"), b = plat::test::TempPath("b.qdf"),
                      c = plat::test::TempPath("c.qdf");
    // One run changes one attribute, so the files form a chain from plain through a and b to c.
    // The order of the runs matters, since each reads what the one before it saved.
    ASSERT_EQ(Qdf({"set", plain, a, "1.0.0.1.3", "kind", "150"}).code, 0);
    ASSERT_EQ(Qdf({"set", a, b, "0.0.0.0.0", "kind", "151"}).code, 0);
    ASSERT_EQ(Qdf({"set", b, c, "1.1.0.0.1", "kind", "151"}).code, 0);
    Result marks = Qdf({"marks", c});
    EXPECT_EQ(marks.code, 0);
    // The end mark cuts the score short: pages 0 and 1 stay shown, and the last number drops from
    // 12 to 6, the four measures of page 0 plus two of page 1. The break mark at (1,1,0) lies
    // behind the end mark and is listed all the same.
    EXPECT_EQ(marks.out, "end mark: page 1, system 0, measure 1\n"
                         "shown pages: 2 of 3\n"
                         "last measure number: 6\n"
                         "break marks: (0,0,0) (1,1,0)\n");
}

TEST(QdfDocument, RunningTextsOfAPage)
{
    std::tm now{};
    // Counted from 1900, so 124 is the 2024 of the footer. The clock is fixed because the footer
    // prints the current year and would otherwise change with the day of the run.
    now.tm_year = 124;
    now.tm_mon = 4;
    now.tm_mday = 1;
    plat::test::SetLocalTime(&now);
    const std::string path = Write("rich.qdf", Rich());
    Result r = Qdf({"runtext", path, "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The page argument counts from 0 and the printed page number from 1, so argument 1 gives page
    // 2. The footer also carries the file's name without its folder.
    EXPECT_EQ(r.out, "header: \"テスト曲　第１番 ページ 2\"\nfooter: \"- 2 - rich.qdf 2024\"\n");
    // The score has three pages, so 3 is the first index past the end. A bad page is a usage error
    // (2), a file that cannot be read a failure (1).
    EXPECT_EQ(Qdf({"runtext", path, "3"}).code, 2);
    EXPECT_EQ(Qdf({"runtext", path, "-1"}).code, 2);
    EXPECT_EQ(Qdf({"runtext", path, "x"}).code, 2);
    EXPECT_EQ(Qdf({"runtext", plat::test::TempPath("none.qdf"), "0"}).code, 1);
}

} // namespace

namespace {

TEST(QdfDocument, GeometryOfASystem)
{
    const std::string path = Write("rich.qdf", Rich());
    Result r = Qdf({"geometry", path, "0", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Looks for the text anywhere in the output; the line break at the start of most patterns ties
    // them to the beginning of a line.
    auto has = [&](const std::string& line) { return r.out.find(line) != std::string::npos; };
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "page 0, system 1: (100, 750, 1100, 1150), paper 1457 x 2064 dots");
    // The lines of part 0 run down to 1028, past the bottom of its own rectangle at 918, because a
    // grand staff has two staves. The single staff of part 1 spans just its height: 1058 - 1011 =
    // 47.
    EXPECT_TRUE(has("\npart 0: (100, 750, 1100, 918), grand staff, staff height 47, lines 811..1028\n")) << r.out;
    EXPECT_TRUE(has("\npart 1: (100, 950, 1100, 1118), single staff, staff height 47, lines 1011..1058\n"));
    // The last measure ends at the staff end; the gap below part 0 reaches
    // part 1's top line.
    EXPECT_TRUE(has("\n  measure 1 (number 4): (850, 750, 1088, 918), origin (850, 811), width 238, header "));
    EXPECT_TRUE(has("\n    gap above 608..750 at x 850, below 918..1011 at x 850; bar lines "));
    // Part 0's lowest line (1028) lies below the top of part 1 (950), so this gap runs from the
    // larger number to the smaller. Nothing follows the last part, hence no gap below.
    EXPECT_TRUE(has("gap above 1028..950 at x 130, below none;"));

    EXPECT_EQ(Qdf({"geometry", path, "0", "2"}).code, 2);
    EXPECT_EQ(Qdf({"geometry", path, "x", "0"}).code, 2);
    EXPECT_EQ(Qdf({"geometry", path, "0", "-1"}).code, 2);
    EXPECT_EQ(Qdf({"geometry", plat::test::TempPath("none.qdf"), "0", "0"}).code, 1);
}

} // namespace

namespace {

TEST(QdfDocument, SpanLinksAfterALoad)
{
    const std::string plain = Write("plain.qdf", Rich());
    Result none = Qdf({"spans", plain});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "span links: none\n");
    // The slur of the last measure of system 0 is made to end on the span
    // end (id 15) of the next system's first measure.
    const std::string a = plat::test::TempPath("a.qdf"), b = plat::test::TempPath("b.qdf");
    // Both options are needed for the link and each takes a run of its own. Option 1 holds the id
    // of the symbol to end on, here 15; the link is worked out when the score is loaded, so the
    // spans verb finds it in the saved file.
    ASSERT_EQ(Qdf({"set", plain, a, "0.0.0.1.3", "option.2", "1"}).code, 0);
    ASSERT_EQ(Qdf({"set", a, b, "0.0.0.1.3", "option.1", "15"}).code, 0);
    Result r = Qdf({"spans", b});
    EXPECT_EQ(r.code, 0);
    // The start and the end lie in different systems, so this also covers a link that crosses a
    // system break.
    EXPECT_EQ(r.out, "span links: 1\n"
                     "page 0, system 0, part 0, measure 1: kind 130 id 4 ends at page 0, system 1, measure 0: "
                     "kind 160 id 15\n");
    EXPECT_EQ(Qdf({"spans", plat::test::TempPath("none.qdf")}).code, 1);
}

TEST(QdfDocument, PageObjectsListedAndChanged)
{
    const std::string plain = Write("plain.qdf", Rich());
    Result r = Qdf({"objects", plain, "0"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto has = [&](const std::string& s, const std::string& line) { return s.find(line) != std::string::npos; };
    // Pieces of the listing are compared rather than the whole, so other objects on the page can
    // change without breaking the test.
    EXPECT_TRUE(has(r.out, "texts: 1\n  text 0: id 1, layer 1, (100, 50, 400, 90), #102030, font \"ＭＳ 明朝\" -14, "
                           "\"作曲：テスト\", link \"https://example.com/score\" (hyperlink)\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "\n  line 1: id 3, layer 0, kind 6, (50, 60) to (90, 120), style 2, width 3, #112233, "
                           "fill #445566, 0 data bytes\n"));
    EXPECT_TRUE(has(r.out, "\n  picture 0: id 4, layer 1, (500, 500, 540, 530), 3 x 2 at 24 bits (64 bytes), link"));
    EXPECT_TRUE(has(r.out, "\nstamps: 1\n  stamp 0: id 8, layer 1, code 66 (symbol kind 0), at (700, 900), "));

    // Changed through the document and saved: the next run reads them back.
    const std::string a = plat::test::TempPath("a.qdf"), b = plat::test::TempPath("b.qdf"),
                      c = plat::test::TempPath("c.qdf");
    // The two numbers after the colon are the page and the object's index on it, not its id: stamp
    // 0 has id 8. The symbol kind is derived from the code and not by a fixed distance, as 66
    // gives kind 0 and 88 gives kind 24.
    Result set = Qdf({"set", plain, a, "stamp:0.0", "code", "88"});
    EXPECT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(set.out, "code: TRUE, now 88\n");
    EXPECT_EQ(Qdf({"set", a, b, "text:0.0", "text", "短い"}).out, "text: TRUE, now \"短い\"\n");
    EXPECT_EQ(Qdf({"set", b, c, "line:0.0", "end", "7,-8"}).out, "end: TRUE, now 7,-8\n");
    Result after = Qdf({"objects", c, "0"});
    EXPECT_TRUE(has(after.out, "code 88 (symbol kind 24), at (700, 900)"));
    EXPECT_TRUE(has(after.out, "\"短い\", link"));
    EXPECT_TRUE(has(after.out, "(10, 20) to (7, -8)"));
    // A text longer than its buffer is not stored; the setter answers TRUE.
    EXPECT_EQ(Qdf({"set", c, a, "text:0.0", "text", "とても長い楽譜の説明文です"}).out, "text: TRUE, now \"短い\"\n");

    // A well-formed target without such a stamp is a failure (1); a target lacking its index, or a
    // field that belongs to another type of object, is a usage error (2).
    EXPECT_EQ(Qdf({"set", plain, a, "stamp:0.5", "code", "1"}).code, 1);
    EXPECT_EQ(Qdf({"set", plain, a, "stamp:0", "code", "1"}).code, 2);
    EXPECT_EQ(Qdf({"set", plain, a, "text:0.0", "code", "1"}).code, 2);
    EXPECT_EQ(Qdf({"objects", plain, "3"}).code, 2);
    EXPECT_EQ(Qdf({"objects", plain, "x"}).code, 2);
}

TEST(QdfDocument, AnchorsAndAccompanimentMarks)
{
    const std::string plain = Write("plain.qdf", Rich());
    Result r = Qdf({"objects", plain, "0"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The score's first measure anchors text id 1 (text 0).
    EXPECT_NE(r.out.find("\nanchors: 1\n  system 0, part 0, measure 0: text id 1 (text 0), values 7, -2\n"),
              std::string::npos)
        << r.out;
    // Deleting the text leaves the anchors without their object.
    const std::string a = plat::test::TempPath("a.qdf");
    // The text stays in place under id 9 while the anchor still holds id 1. Anchors are matched by
    // id and not by index, so this one is now reported as missing.
    ASSERT_EQ(Qdf({"set", plain, a, "text:0.0", "id", "9"}).code, 0);
    EXPECT_NE(Qdf({"objects", a, "0"}).out.find("measure 0: text id 1 (missing)"), std::string::npos);

    Result m = Qdf({"acmp", plain});
    ASSERT_EQ(m.code, 0) << m.err;
    EXPECT_EQ(m.out, "page 0, system 0, part 0, measure 0: mark 0 at (40, -60), style 2, variation 1, root G, "
                     "chord type 7, 2 data bytes\naccompaniment marks: 1\n");
    EXPECT_EQ(Qdf({"acmp", plat::test::TempPath("none.qdf")}).code, 1);
}

} // namespace

namespace {

// Repeated clicks on one spot must walk through the items under it and then start over: two notes
// and three clicks give 201, 202, 201.
TEST(QdfDocument, HitStepsThroughEquallyNearItems)
{
    // Two notes in measure 1 of part 1 (origin (450, 561)), heads at
    // (550, 571) and (550, 579), whose heads both hold the click halfway.
    CQuelmoHeader h;
    CQuelmoTune t;
    quelmo::testing::BuildRichScore(h, t);
    CQuelmoPart* pPart = t.m_arPages[0]->m_arSystems[0]->m_arParts[1];
    pPart->m_byFlags &= BYTE(~0x02); // shown
    CQuelmoMeasure* pMeasure = pPart->m_arMeasures[1];
    // The measure is emptied first, so that no other symbol can lie under the click.
    pMeasure->m_arSymbols.RemoveAll();
    for (int i = 0; i < 2; ++i) {
        CQuelmoSymbol* pNote = pMeasure->InsertSymbol(i);
        pNote->m_nKind = 4;
        // Ids of their own, so the output tells which of the two notes was hit.
        pNote->m_byOption[0] = BYTE(201 + i);
        pNote->SetPosition(0, 100, 10 + 8 * i);
    }
    const std::string path = Write("chord.qdf", quelmo::StoreScore(h, t));
    // The last argument is the number of clicks. At y 575 the click is 4 dots from either head, so
    // neither is nearer.
    Result r = Qdf({"hit", path, "0", "550", "575", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "part: system 0 part 1\n"
                     "measure: on a staff, system 0 part 1 measure 1\n"
                     "page object: none\n"
                     "click 1: symbol at page 0 system 0 part 1 measure 1, id 201\n"
                     "click 2: symbol at page 0 system 0 part 1 measure 1, id 202\n"
                     "click 3: symbol at page 0 system 0 part 1 measure 1, id 201\n");
    // The page objects: the first page's text.
    r = Qdf({"hit", path, "0", "250", "70"});
    // The click at (250, 70) is the middle of the text's rectangle (100, 50, 400, 90).
    EXPECT_NE(r.out.find("page object: text 0, id 1\n"), std::string::npos) << r.out;

    EXPECT_EQ(Qdf({"hit", path, "0", "x", "70"}).code, 2);
    EXPECT_EQ(Qdf({"hit", path, "0", "1", "70", "17"}).code, 2);
    EXPECT_EQ(Qdf({"hit", path, "9", "1", "70"}).code, 2);
    EXPECT_EQ(Qdf({"hit", plat::test::TempPath("none.qdf"), "0", "1", "1"}).code, 1);
}

} // namespace
