/*
 * Checks the fonts the whole process shares: music fonts, and ten text fonts whose descriptions
 * sit in a stored block. InitDrawNimb first wants the music font installed, then tries the
 * preferred text faces; where one is missing it puts substitutes into the block and says so in a
 * message box. The tests read the outcome back through StoredTextLogFont, GetNimbFont and the
 * recorded boxes. Since the store outlives a test, it is released before and after each one, and a
 * test that needs the music font installs it before calling InitDrawNimb.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/font/install.h"
#include "display/nimbfonts.h"
#include "display/settings.h"
#include "plat/encoding.h"
#include "plat/gdi.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "plat/profile.h"

using plat::test::MessageBoxes;

namespace {

const char kNotInstalled[] = "Nimbフォントが登録されていません。\nコントロールパネルでNimbフォントを追加してください。";
const char kSubstitute[] = "必要なフォントが見つかりません。代替フォントで表示します。";
const char kNoneAtAll[] = "必要なフォントがまったく見つかりません。アプリケーションを終了します。";
const char kDiagnostic[] = "InitDrawNimb エラーメッセージ出力モードです。";

// A name that fills all LF_FACESIZE characters has no terminator, so the length is bounded by the
// array.
std::string Face(const LOGFONT& lf) { return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)); }

// The boxes hold CP932 text while the expected messages are UTF-8, so the texts are converted
// before they are compared.
std::vector<std::string> Texts()
{
    std::vector<std::string> out;
    for (const auto& m : MessageBoxes())
        out.push_back(plat::Cp932ToUtf8(m.text));
    return out;
}

LOGFONT Family(const char* utf8Face, LONG weight = 400, BYTE italic = 0)
{
    LOGFONT lf{};
    lf.lfHeight = 16;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    std::strncpy(lf.lfFaceName, AnsiText(utf8Face), LF_FACESIZE - 1);
    return lf;
}

class NimbFonts : public testing::Test {
protected:
    void SetUp() override { disp::ReleaseNimbFonts(); }
    void TearDown() override { disp::ReleaseNimbFonts(); }

    // A null value deletes the key, which gives the case of no setting at all.
    static void SetDiagnostic(const char* value)
    {
        WritePrivateProfileString("Nimb", "InitDrawNimbErrMsg", value, disp::kControlProfile);
    }
    static void ExpectFaces(const std::vector<int>& entries, const char* utf8Face)
    {
        for (int e : entries)
            EXPECT_EQ(Face(disp::StoredTextLogFont(e)), AnsiText(utf8Face)) << "entry " << e;
    }
};

} // namespace

TEST_F(NimbFonts, DefaultBlockAsLaidOut)
{
    LOGFONT block[10];
    // The 0xAB fill exposes any field that GetDefaultFontBlock leaves unwritten. The bytes after a
    // name must be zero too, since other tests compare whole LOGFONTs with memcmp.
    std::memset(block, 0xAB, sizeof block);
    GetDefaultFontBlock(block);
    const struct {
        const char* face;
        LONG weight;
        BYTE italic;
    } want[10] = {{"Times New Roman", 600, 0}, {"Times New Roman", 600, 1}, {"Times New Roman", 400, 0},
                  {"Times New Roman", 400, 1}, {"Times New Roman", 600, 1}, {"Arial", 400, 0},
                  {"Arial", 400, 0},           {"", 400, 0},                {"Times New Roman", 400, 0},
                  {"", 700, 0}};
    // "ＭＳ ゴシック" as CP932 bytes, laid out by hand.
    const char gothic[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
    for (int i = 0; i < 10; ++i) {
        const LOGFONT& lf = block[i];
        EXPECT_EQ(lf.lfHeight, -11);
        EXPECT_EQ(lf.lfWidth, 5);
        EXPECT_EQ(lf.lfEscapement, 0);
        EXPECT_EQ(lf.lfOrientation, 0);
        EXPECT_EQ(lf.lfWeight, want[i].weight);
        EXPECT_EQ(lf.lfItalic, want[i].italic);
        EXPECT_EQ(lf.lfUnderline | lf.lfStrikeOut | lf.lfOutPrecision | lf.lfClipPrecision | lf.lfQuality, 0);
        EXPECT_EQ(lf.lfCharSet, 1);
        EXPECT_EQ(lf.lfPitchAndFamily, 2);
        EXPECT_EQ(Face(lf), i == 7 || i == 9 ? gothic : want[i].face) << i;
        for (size_t k = Face(lf).size(); k < LF_FACESIZE; ++k)
            EXPECT_EQ(lf.lfFaceName[k], 0);
    }
}

// The value is compared with its case and at full length. Releasing the fonts and clearing the
// boxes on each round keeps the result to one value. The diagnostic notice comes before the
// complaint about the music font.
TEST_F(NimbFonts, DiagnosticModeOnlyForOnExactly)
{
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"ON", true}, {"on", false}, {"On", false}, {"ONE", false}, {"OFF", false}, {nullptr, false}};
    for (const auto& c : cases) {
        disp::ReleaseNimbFonts();
        plat::test::ClearMessageBoxes();
        SetDiagnostic(c.value);
        EXPECT_FALSE(InitDrawNimb(nullptr)); // the music font is not installed here
        EXPECT_EQ(disp::IsNimbDiagnosticMode(), c.on) << (c.value ? c.value : "(none)");
        std::vector<std::string> want{kNotInstalled};
        if (c.on)
            want.insert(want.begin(), kDiagnostic);
        EXPECT_EQ(Texts(), want) << (c.value ? c.value : "(none)");
    }
}

TEST_F(NimbFonts, NotInstalledCreatesNothing)
{
    EXPECT_FALSE(IsNimbFontInstalled());
    EXPECT_FALSE(InitDrawNimb(nullptr));
    auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, AnsiText(kNotInstalled));
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONERROR);
    // The loop covers the text fonts as well: without the music font neither kind is created.
    for (int id = 0; id < disp::NF_COUNT; ++id)
        EXPECT_EQ(disp::GetNimbFont(id), nullptr) << disp::NimbFontName(id);
}

TEST_F(NimbFonts, AllFacesThroughAliases)
{
    ASSERT_TRUE(disp::InstallNimbFont());
    EXPECT_TRUE(IsNimbFontInstalled());
    EXPECT_TRUE(InitDrawNimb(nullptr));
    EXPECT_TRUE(MessageBoxes().empty());

    const LONG heights[10] = {25, 20, 32, 20, 20, 20, 20, 20, 20, 20};
    LOGFONT block[10];
    GetDefaultFontBlock(block);
    for (int i = 0; i < 10; ++i) {
        // The default block is only a start: stored entries get their own height and a width of 0,
        // which lets GDI choose the width that suits the face. The rest must match byte for byte.
        LOGFONT want = block[i];
        want.lfHeight = heights[i];
        want.lfWidth = 0;
        EXPECT_EQ(std::memcmp(&disp::StoredTextLogFont(i), &want, sizeof want), 0) << "entry " << i;
    }
    const LONG musicHeights[4] = {50, 50, 37, 32};
    for (int id = 0; id < disp::NF_COUNT; ++id) {
        auto font = disp::GetNimbFont(id);
        ASSERT_NE(font, nullptr) << disp::NimbFontName(id);
        LOGFONT lf{};
        font->GetLogFont(&lf);
        // Ids below kFirstTextFont are music fonts. The others follow the block in order, so id -
        // kFirstTextFont is the entry.
        if (id < disp::kFirstTextFont) {
            EXPECT_EQ(lf.lfHeight, musicHeights[id]);
            EXPECT_EQ(Face(lf), "Nimb");
            EXPECT_EQ(lf.lfCharSet, 0);
            EXPECT_EQ(lf.lfPitchAndFamily, VARIABLE_PITCH);
        } else {
            EXPECT_EQ(std::memcmp(&lf, &disp::StoredTextLogFont(id - disp::kFirstTextFont), sizeof lf), 0);
        }
    }
    EXPECT_EQ(disp::StoredTextLogFont(3).lfItalic, 1); // tuplet_font
    LOGFONT root{};
    disp::GetChordRootLogFont(&root);
    EXPECT_EQ(Face(root), "Arial");
    EXPECT_EQ(root.lfHeight, 20);
}

// Entries 0 to 4 and 8 ask for Times New Roman, so six fonts fail and diagnostic mode names each.
// The substitute message follows once, after them.
TEST_F(NimbFonts, MissingSerifTakesArialAndNamesEachFailure)
{
    ASSERT_TRUE(disp::InstallNimbFont());
    SetDiagnostic("ON");
    plat::test::SetHiddenFontFaces({"Times New Roman"});
    EXPECT_TRUE(InitDrawNimb(nullptr));
    std::vector<std::string> want{kDiagnostic};
    for (const char* name : {"tempo_font1", "tempo_font2", "tempo_font3", "tuplet_font", "repeat_font", "metronom_font"})
        want.push_back(std::string("【 ") + name + ".SelectObject( &font ) 】で失敗");
    want.push_back(kSubstitute);
    EXPECT_EQ(Texts(), want);
    ExpectFaces({0, 1, 2, 3, 4, 8, 5, 6}, "Arial");
    ExpectFaces({7, 9}, "ＭＳ ゴシック");
    // -1 marks entries that take the weight of the family found. It depends on the installed
    // Arial, so it is not checked.
    const LONG weights[10] = {600, 600, 400, -1, 600, 400, 400, 400, -1, 700};
    for (int i = 0; i < 10; ++i) {
        if (weights[i] >= 0) {
            EXPECT_EQ(disp::StoredTextLogFont(i).lfWeight, weights[i]) << i;
        }
    }
    EXPECT_EQ(disp::StoredTextLogFont(1).lfItalic, 1);
    EXPECT_EQ(disp::StoredTextLogFont(4).lfItalic, 1);
}

TEST_F(NimbFonts, SyllablesFollowTheInstrumentFace)
{
    // A machine without the Japanese default face still starts: the
    // syllable font takes the same substitute as the instrument marks.
    ASSERT_TRUE(disp::InstallNimbFont());
    plat::test::SetHiddenFontFaces({"ＭＳ ゴシック"});
    EXPECT_TRUE(InitDrawNimb(nullptr));
    // Two entries are replaced but one box is shown, and without diagnostic mode no font is named.
    EXPECT_EQ(Texts(), std::vector<std::string>{kSubstitute});
    ExpectFaces({7, 9}, "ＭＳ 明朝");
    EXPECT_EQ(disp::StoredTextLogFont(9).lfWeight, 700);
    ExpectFaces({0, 1, 2, 3, 4, 8}, "Times New Roman");
}

// The block is still filled, with System in each entry, but InitDrawNimb fails and a second box
// follows the substitute message.
TEST_F(NimbFonts, NoPreferredFaceAtAll)
{
    ASSERT_TRUE(disp::InstallNimbFont());
    plat::test::SetHiddenFontFaces({"Times New Roman", "Arial", "ＭＳ ゴシック", "Courier New", "ＭＳ 明朝", "System"});
    EXPECT_FALSE(InitDrawNimb(nullptr));
    EXPECT_EQ(Texts(), (std::vector<std::string>{kSubstitute, kNoneAtAll}));
    ExpectFaces({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "System");
}

TEST_F(NimbFonts, FallbackChoiceTable)
{
    LOGFONT block[10];
    GetDefaultFontBlock(block);
    // 650 differs from the default 700, so the checks below show that entry 9 keeps the weight it
    // came with, even when the same block is used again.
    block[9].lfWeight = 650;

    // The preferences per entry, the first family of a name, exact names.
    std::vector<LOGFONT> fams{Family("arial"), Family("Courier New", 300, 1), Family("Arial", 500, 1),
                              Family("Arial", 800), Family("ＭＳ 明朝", 200)};
    disp::ChooseFallbackFontBlock(fams.data(), fams.size(), block);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 8})
        EXPECT_EQ(Face(block[i]), "Arial") << i;
    EXPECT_EQ(Face(block[7]), AnsiText("ＭＳ 明朝"));
    EXPECT_EQ(Face(block[9]), AnsiText("ＭＳ 明朝"));
    const LONG weights[10] = {600, 600, 400, 500, 600, 400, 400, 400, 500, 650};
    const BYTE italics[10] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 0};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(block[i].lfWeight, weights[i]) << i;
        EXPECT_EQ(block[i].lfItalic, italics[i]) << i;
    }

    // The order of the list does not decide: Times New Roman wins over the Courier New before it,
    // also for entries that prefer Arial or a Japanese face.
    fams = {Family("Courier New"), Family("Times New Roman")};
    disp::ChooseFallbackFontBlock(fams.data(), fams.size(), block);
    EXPECT_EQ(Face(block[0]), "Times New Roman");
    EXPECT_EQ(Face(block[5]), "Times New Roman");
    EXPECT_EQ(Face(block[7]), "Times New Roman");

    // With no family to copy from, entry 3, whose weight follows the family, ends at 0.
    disp::ChooseFallbackFontBlock(nullptr, 0, block);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Face(block[i]), "System") << i;
        EXPECT_EQ(block[i].lfPitchAndFamily, 2);
        EXPECT_EQ(block[i].lfHeight, 0);
        EXPECT_EQ(block[i].lfCharSet, 0);
    }
    EXPECT_EQ(block[3].lfWeight, 0);
    EXPECT_EQ(block[9].lfWeight, 650);
}

TEST_F(NimbFonts, FallbackFromTheInstalledFamilies)
{
    size_t blocks = plat::GlobalBlockCount();
    LOGFONT block[10];
    GetDefaultFontBlock(block);
    BuildFallbackFontBlock(block);
    EXPECT_EQ(plat::GlobalBlockCount(), blocks); // the enumeration memory is freed
    EXPECT_EQ(Face(block[0]), "Times New Roman");
    EXPECT_EQ(Face(block[5]), "Arial");
    EXPECT_EQ(Face(block[7]), AnsiText("ＭＳ ゴシック"));
    EXPECT_EQ(Face(block[9]), AnsiText("ＭＳ ゴシック"));
}

// The id is the entry plus 3, so 3 to 12 are valid: 10 writes entry 7. Ids outside that and a null
// LOGFONT are refused and change nothing. No default entry uses Courier New, so finding it shows
// where a write landed.
TEST_F(NimbFonts, SetTextLogFontBounds)
{
    LOGFONT lf = Family("Courier New", 300);
    const LOGFONT before0 = disp::StoredTextLogFont(0);
    EXPECT_FALSE(SetTextLogFont(2, &lf));
    EXPECT_FALSE(SetTextLogFont(13, &lf));
    EXPECT_FALSE(SetTextLogFont(-1, &lf));
    EXPECT_FALSE(SetTextLogFont(5, nullptr));
    EXPECT_EQ(std::memcmp(&disp::StoredTextLogFont(0), &before0, sizeof lf), 0);
    for (int n = 0; n < 10; ++n)
        EXPECT_NE(Face(disp::StoredTextLogFont(n)), "Courier New");

    EXPECT_TRUE(SetTextLogFont(3, &lf));
    EXPECT_EQ(Face(disp::StoredTextLogFont(0)), "Courier New");
    EXPECT_TRUE(SetTextLogFont(12, &lf));
    EXPECT_EQ(Face(disp::StoredTextLogFont(9)), "Courier New");
    EXPECT_TRUE(SetTextLogFont(10, &lf)); // the instrument marks
    EXPECT_EQ(std::memcmp(&disp::StoredTextLogFont(7), &lf, sizeof lf), 0);
}
