// The qdf verbs that go through the score document.
#include <gtest/gtest.h>

#include <sstream>

#include "plat/encoding.h"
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
    EXPECT_EQ(bad.err.rfind(kFormatLines, 0), 0u);
}

} // namespace
