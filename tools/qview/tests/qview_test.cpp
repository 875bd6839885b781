// qview on the rich score: the pictures it writes, and the one-line reasons
// of bad arguments and unreadable scores.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "plat/image.h"
#include "qview_cli.h"
#include "score/quelmo_io.h"
#include "score/testing/rich_score.h"
#include "test_support.h"

namespace {

struct Result {
    int code;
    std::string out, err;
};

// Runs the tool inside the test process with string streams in place of the console, so that exit
// code, output and errors can be checked together.
Result Qview(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = qview::Run(args, out, err);
    return {code, out.str(), err.str()};
}

// Counts newline characters, so a last line without one would not be counted.
size_t Lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

// Builds the score in memory and stores it as rich.qdf again on each call, so a test does not
// depend on another having run first.
std::string RichScore()
{
    CQuelmoHeader h;
    CQuelmoTune t;
    quelmo::testing::BuildRichScore(h, t);
    const std::string path = plat::test::TempPath("rich.qdf");
    plat::test::WriteFileBytes(path, quelmo::StoreScore(h, t));
    return path;
}

struct Picture {
    int width = 0, height = 0;
    size_t ink = 0; // dark pixels
    std::vector<BYTE> dib;
};

// Anything that is not a decodable PNG gives a Picture of size 0 x 0 without pixels, so a bad file
// shows up as a failed size check in the caller.
Picture Read(const std::string& path)
{
    Picture p;
    const std::vector<BYTE> png = plat::test::ReadFileBytes(path);
    // The PNG header as laid down: signature, then IHDR's big-endian size.
    const BYTE signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes are the signature (8), the chunk's length and type (4 each) and the width and
    // height (4 each). The size check comes first so that the reads below stay inside the data.
    if (png.size() < 24 || !std::equal(signature, signature + 8, png.begin()) ||
        std::string(png.begin() + 12, png.begin() + 16) != "IHDR")
        return p;
    // The highest byte comes first: 00 00 02 D8 is 2 * 256 + 216 = 728.
    auto be32 = [&](size_t o) { return int(png[o] << 24 | png[o + 1] << 16 | png[o + 2] << 8 | png[o + 3]); };
    p.width = be32(16);
    p.height = be32(20);
    if (plat::DecodeImageToDib24(png.data(), png.size(), p.dib, nullptr) != plat::ImageDecode::Ok)
        return Picture{};
    // Rows of a 24-bit DIB are padded to a multiple of four bytes: 5 pixels take 15 bytes and a
    // stride of 16, while 728 pixels take 2184 and need no padding.
    const size_t stride = (size_t(p.width) * 3 + 3) & ~size_t(3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The pixels start after the 40 bytes of the DIB's header. Whether rows run up or down
            // makes no difference to a count.
            const BYTE* px = p.dib.data() + 40 + stride * size_t(y) + size_t(x) * 3;
            // A pixel is ink when even its brightest channel is below 100, so light greys and
            // strong colours are not counted. The comparison adds 0 or 1.
            p.ink += std::max({px[0], px[1], px[2]}) < 100;
        }
    return p;
}

// The expected sizes are rounded down: 1457 / 2 gives 728. The first case passes no --zoom and so
// also checks the default of 100 percent.
TEST(Qview, FirstPageOfTheRichScoreAtTwoZooms)
{
    const std::string score = RichScore();
    struct Case {
        std::vector<std::string> zoom;
        int width, height;
    } cases[] = {
        // B4 at 144 dots per inch: 1457 x 2064 dots, two dots a pixel.
        {{}, 728, 1032},
        {{"--zoom", "50"}, 364, 516},
    };
    for (const Case& c : cases) {
        const std::string png = plat::test::TempPath("page.png");
        // Both cases write to the same name; without the removal, a run that wrote nothing could
        // be judged by the picture before it.
        std::filesystem::remove(png);
        std::vector<std::string> args = c.zoom;
        args.insert(args.end(), {"--out", png, score});
        const Result r = Qview(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Lines(r.out), 1u);
        EXPECT_NE(r.out.find("page 1 of 3"), std::string::npos) << r.out;
        const Picture p = Read(png);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        // The border, staves, clefs and bars; far from an empty sheet.
        EXPECT_GT(p.ink, size_t(c.width + c.height) * 2);
    }
}

TEST(Qview, EveryPageOrOneOfThem)
{
    const std::string score = RichScore();
    const std::string out = plat::test::TempPath("all.png");
    const Result r = Qview({"--all", "--out", out, score});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out), 3u);
    std::vector<Picture> pages;
    for (int n = 1; n <= 3; ++n) {
        pages.push_back(Read(qview::PagePicturePath(out, n)));
        EXPECT_EQ(pages.back().width, 728) << n;
    }
    // With --all the name given is only a pattern for the numbered files; no picture is written
    // under it.
    EXPECT_FALSE(std::filesystem::exists(out));
    // Page 1 alone is the first of them; the title makes it differ from page 2.
    const std::string one = plat::test::TempPath("one.png");
    ASSERT_EQ(Qview({"--page", "2", "--out", one, score}).code, 0);
    // Page 2 on the command line is pages[1] in the vector. Decoded pixels are compared, not the
    // bytes of the PNG files.
    EXPECT_EQ(Read(one).dib, pages[1].dib);
    // Keeps the comparison above meaningful: if every page looked the same, a wrong page number
    // would go unnoticed.
    EXPECT_NE(pages[0].dib, pages[1].dib);

    const Result beyond = Qview({"--page", "4", "--out", one, score});
    EXPECT_EQ(beyond.code, 1);
    EXPECT_EQ(beyond.err, "qview: " + score + ": no page 4 (the score shows 3)\n");
}

TEST(Qview, BadArgumentsAreToldOnOneLine)
{
    const std::string score = RichScore();
    const std::string png = plat::test::TempPath("bad.png");
    // The values -50 and 99999999999 fail on their characters and their length, before the range
    // is looked at; 9 and 401 lie just outside the range. "--page 1" with --all must be refused
    // although 1 is the default page.
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{}, "--out FILE.png or --pdf FILE.pdf is missing"},
        {{"--out", png}, "the score file is missing"},
        {{"--out", png, score, score}, "one score only"},
        {{"--page", "0", "--out", png, score}, "--page wants a page number from 1"},
        {{"--page", "x", "--out", png, score}, "--page wants a page number from 1"},
        {{"--page", "1", "--all", "--out", png, score}, "--page and --all exclude each other"},
        {{"--zoom", "9", "--out", png, score}, "--zoom wants a percent from 10 to 400"},
        {{"--zoom", "401", "--out", png, score}, "--zoom wants a percent from 10 to 400"},
        {{"--zoom", "-50", "--out", png, score}, "--zoom wants a percent"},
        {{"--zoom", "99999999999", "--out", png, score}, "--zoom wants a percent"},
        {{"--out"}, "--out wants a value"},
        {{"--size", "3", "--out", png, score}, "unknown option --size"},
        {{"--pdf", png, "--out", png, score}, "--pdf prints the score: no --out, --page or --all"},
        {{"--pdf", png, "--all", score}, "--pdf prints the score: no --out, --page or --all"},
        {{"--part", "1", "--out", png, score}, "--part goes with --pdf"},
        {{"--pdf", png, "--part", "0", score}, "--part wants a part number from 1"},
        {{"--pdf"}, "--pdf wants a value"},
    };
    for (const Case& c : cases) {
        const Result r = Qview(c.args);
        EXPECT_EQ(r.code, 2) << c.reason;
        // Searching backwards from position 0 can match only there, so this asks whether the
        // message starts with the reason. The usage text that follows is left open.
        EXPECT_EQ(r.err.rfind(std::string("qview: ") + c.reason, 0), 0u) << r.err;
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(png));
}

TEST(Qview, AnUnreadableScoreIsToldOnOneLineAndWritesNothing)
{
    std::vector<BYTE> bytes = plat::test::ReadFileBytes(RichScore());
    const std::string missing = plat::test::TempPath("missing.qdf");
    const std::string cut = plat::test::TempPath("cut.qdf");
    // Keeps the first 300 bytes, which requires the stored score to be at least that long.
    plat::test::WriteFileBytes(cut, std::vector<BYTE>(bytes.begin(), bytes.begin() + 300));
    const std::string noise = plat::test::TempPath("noise.qdf");
    plat::test::WriteFileBytes(noise, std::vector<BYTE>(4096, 0xA5));
    const std::string empty = plat::test::TempPath("empty.qdf");
    plat::test::WriteFileBytes(empty, {});
    const std::string png = plat::test::TempPath("unread.png");
    // The missing file is stopped by the trial opening; the other three exist and have to be
    // refused by the document itself.
    for (const std::string& score : {missing, cut, noise, empty}) {
        const Result r = Qview({"--out", png, score});
        EXPECT_EQ(r.code, 1) << score;
        // Only the start is compared, because what follows depends on the cause: the system's text
        // or the document's own message.
        EXPECT_EQ(r.err.rfind("qview: " + score + ": cannot read the score", 0), 0u) << r.err;
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(png));
}

TEST(Qview, PdfOfTheScoreOrOfOnePart)
{
    const std::string score = RichScore();
    const std::string all = plat::test::TempPath("all.pdf");
    const Result r = Qview({"--pdf", all, score});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "qview: 3 pages -> " + all + "\n");
    EXPECT_EQ(plat::test::CountPdfPageObjects(all), 3);

    // The rich score's six systems of part 1 fit on one output page.
    const std::string part = plat::test::TempPath("part.pdf");
    const Result p = Qview({"--pdf", part, "--part", "1", score});
    ASSERT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(p.out, "qview: part 1, 1 page -> " + part + "\n");
    EXPECT_EQ(plat::test::CountPdfPageObjects(part), 1);
    const int nRead = plat::test::ReadPdfPageCount(part);
    // On a result of -2 the second count is skipped; the number of page objects has been checked
    // in any case.
    if (nRead != -2) {
        EXPECT_EQ(nRead, 1);
    }

    const std::string none = plat::test::TempPath("none.pdf");
    // The part is refused before the print job starts, which is why no file may exist at the end
    // of the test.
    const Result missing = Qview({"--pdf", none, "--part", "3", score});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "qview: " + score + ": no part 3 (the first system has 2)\n");
    // The arguments themselves are valid, so the failure comes from printing and the code is 1,
    // not 2.
    const Result unwritable = Qview({"--pdf", plat::test::TempPath("no/such/x.pdf"), score});
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_EQ(Lines(unwritable.err), 1u) << unwritable.err;
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
    EXPECT_FALSE(std::filesystem::exists(none));
}

TEST(Qview, PicturePathsOfEveryPage)
{
    // Covers a bare name, an extension below a directory with a dot, no extension below such a
    // directory, and a name that begins with its only dot. In the last, the dot at 4 directly
    // follows the slash at 3, so the number goes to the end.
    struct Case {
        const char* out;
        int page;
        const char* want;
    } cases[] = {
        {"p.png", 1, "p-1.png"},
        {"/tmp/a.b/page.png", 12, "/tmp/a.b/page-12.png"},
        {"/tmp/a.b/page", 2, "/tmp/a.b/page-2"},
        {"dir/.png", 3, "dir/.png-3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qview::PagePicturePath(c.out, c.page), c.want);
}

} // namespace
