// The qdf verbs that go through the score document.
#include <gtest/gtest.h>

#include <sstream>

#include "qdf_cli.h"
#include "score/quelmo_io.h"
#include "score/testing/rich_score.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Result {
    int code;
    std::string out, err;
};

Result Qdf(std::vector<std::string> args)
{
    std::ostringstream out, err;
    int code = qdf::Run(args, out, err);
    return {code, out.str(), err.str()};
}

Bytes Rich(const char* pszVersion = "4.04")
{
    CQuelmoHeader h;
    CQuelmoTune t;
    quelmo::testing::BuildRichScore(h, t);
    return quelmo::StoreScoreAtVersion(h, t, pszVersion);
}

std::string Write(const std::string& name, const Bytes& b)
{
    std::string path = plat::test::TempPath(name);
    plat::test::WriteFileBytes(path, b);
    return path;
}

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
    b.resize(1000);
    Result r = Qdf({"open", Write("cut.qdf", b)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, std::string(kFormatLines) +
                         "         ファイルバージョン[4.04] 作成アプリケーション[QDFTEST]\nresult: FALSE\n");
}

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

    Result missing = Qdf({"creator", plat::test::TempPath("none.qdf")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
}

} // namespace
