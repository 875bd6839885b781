// Header and tune attributes through the document.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plat/encoding.h"
#include "plat/gdi.h"
#include "score/quelmo_doc.h"
#include "doc_test_util.h"
#include "test_support.h"
#include "test_util.h"

namespace {

using Path = qt::HookPath;
using qt::HookDoc;

// The hook path expected for changes to the header and the tune: all five positions are -1, and
// the tests compare the recorded calls against it.
const Path kRoot{-1, -1, -1, -1, -1};

// Starts from the system font so that the fields not set here hold ordinary values. The face is
// cleared before the copy, so no tail of the old name stays behind the new terminator. The name
// has to fit lfFaceName with its terminator, as strcpy checks no length.
LOGFONT Font(const char* pszFace, LONG nHeight, LONG nWeight = FW_NORMAL)
{
    LOGFONT lf = qt::SystemFont();
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::strcpy(lf.lfFaceName, pszFace);
    lf.lfHeight = nHeight;
    lf.lfWeight = nWeight;
    return lf;
}

// Compares just the three fields that Font() sets, so a difference in any other LOGFONT field goes
// unnoticed. A null pointer counts as a mismatch instead of being read through.
bool SameFont(const LOGFONT* a, const LOGFONT& b)
{
    return a && a->lfHeight == b.lfHeight && a->lfWeight == b.lfWeight && std::strcmp(a->lfFaceName, b.lfFaceName) == 0;
}

// Saves the document and opens the file in the other one.
void Reload(CQuelmoDoc& doc, CQuelmoDoc& other)
{
    const std::string path = plat::test::TempPath("reload.qdf");
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // checks still run.
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    ASSERT_TRUE(other.OnOpenDocument(path.c_str()));
}

// Building a std::string from a null pointer is undefined, so null becomes a visible text that
// differs from every text expected here, and the check fails with a readable message.
std::string Text(LPCSTR p) { return p ? p : "(null)"; }

// A setter paired with a check of its result. Both take the document as an argument because the
// check runs twice: on the document that was changed and on the one loaded from the file.
struct Attribute {
    const char* name;
    std::function<BOOL(CQuelmoDoc&)> set;
    std::function<bool(CQuelmoDoc&)> stored;
    bool bScore;             // score data; else modified only
    // When false, setting the stored value again must return before the hook is called. When true,
    // that same repeat must produce one hook call.
    bool bHookFirst = false; // asks the hook before comparing
};

// Every attribute of the header and the tune that the file keeps, each set
// to a value other than its default.
std::vector<Attribute> HeaderAndTune()
{
    // The values used inside the lambdas are static because the lambdas run after this function
    // has returned. They name them without capturing them, so ordinary locals would not do.
    static const LOGFONT partName = Font("Liberation Serif", 13, FW_BOLD);
    static const LOGFONT tuneText = Font("IPAGothic", -17);
    static const LOGFONT measureNumber = Font("Liberation Sans", 9, FW_LIGHT);
    // The longest comment that can be stored: 383 characters and the terminator fill the field of
    // 384 bytes.
    static const std::string comment(383, 'c');
    static const RECT rcHeader{10, 20, 300, 60};
    static const RECT rcFooter{11, 1500, 301, 1540};
    static const RECT rcTitle{40, 50, 900, 120};
    static const RECT rcTune{41, 51, 901, 121};
    using D = CQuelmoDoc;
    // Builds the check for a rectangle getter that takes no index. The getter and the wanted
    // rectangle are copied into the returned lambda, since the parameters are gone by the time it
    // runs.
    auto rect = [](RECT* (D::*get)(RECT*), const RECT& want) {
        return [get, want](D& d) {
            RECT rc;
            return *(d.*get)(&rc) == want;
        };
    };
    // The entries are applied in this order to one document and then all checked again after
    // loading, so no entry may undo an earlier one. The order also matters for the paper: the
    // width of 420 expected with orientation 1 belongs to size 7, set just before; the default
    // sheet turned sideways would be 297 wide. Of the measure-number values, only the colour
    // counts as score data.
    return {
        {"resolution", [](D& d) { return d.SetResolution(300); }, [](D& d) { return d.GetResolution() == 300; }, true},
        {"comment", [](D& d) { return d.SetFileComment(comment.c_str()); },
         [](D& d) { return Text(d.GetFileComment()) == comment; }, true},
        {"creator", [](D& d) { return d.SetCreatorName("QUELMO7"); },
         [](D& d) { return Text(d.GetCreatorName()) == "QUELMO7"; }, true},
        {"creator version", [](D& d) { return d.SetCreatorVersion("2.10b"); },
         [](D& d) { return Text(d.GetCreatorVersion()) == "2.10b"; }, true},
        {"paper size", [](D& d) { return d.SetPaperSize(7); },
         [](D& d) { return d.GetPaperSize() == 7; }, true},
        {"paper orientation", [](D& d) { return d.SetPaperOrientation(1); },
         [](D& d) { return d.GetPaperOrientation() == 1 && d.GetPaperWidth() == 420; }, true},
        {"margin 1", [](D& d) { return d.SetPageMargin1(-3); }, [](D& d) { return d.GetPageMargin1() == -3; }, true},
        {"margin 2", [](D& d) { return d.SetPageMargin2(31); }, [](D& d) { return d.GetPageMargin2() == 31; }, true},
        {"margin 3", [](D& d) { return d.SetPageMargin3(32); }, [](D& d) { return d.GetPageMargin3() == 32; }, true},
        {"margin 4", [](D& d) { return d.SetPageMargin4(33); }, [](D& d) { return d.GetPageMargin4() == 33; }, true},
        {"page header rect", [](D& d) { return d.SetPageHeaderRect(rcHeader); }, rect(&D::GetPageHeaderRect, rcHeader),
         true},
        {"page footer rect", [](D& d) { return d.SetPageFooterRect(rcFooter); }, rect(&D::GetPageFooterRect, rcFooter),
         true},
        {"part-name font", [](D& d) { return d.SetPartNameLogFont(&partName); },
         [](D& d) { return SameFont(d.GetPartNameLogFont(), partName); }, true},
        {"part-name colour", [](D& d) { return d.SetPartNameColor(RGB(1, 2, 3)); },
         [](D& d) { return d.GetPartNameColor() == RGB(1, 2, 3); }, true},
        {"music font", [](D& d) { return d.SetMusicFontName("Nimb Two"); },
         [](D& d) { return Text(d.GetMusicFontName()) == "Nimb Two"; }, true},
        {"header setting 1", [](D& d) { return d.SetHeaderSetting1(-1); }, [](D& d) { return d.GetHeaderSetting1() == -1; },
         true},
        {"header setting 2", [](D& d) { return d.SetHeaderSetting2(2); }, [](D& d) { return d.GetHeaderSetting2() == 2; },
         true},
        {"header setting 3", [](D& d) { return d.SetHeaderSetting3(3); }, [](D& d) { return d.GetHeaderSetting3() == 3; },
         true},
        {"header setting 4", [](D& d) { return d.SetHeaderSetting4(0x7FFF); },
         [](D& d) { return d.GetHeaderSetting4() == 0x7FFF; }, true},
        {"title rect", [](D& d) { return d.SetTitleRect(rcTitle); }, rect(&D::GetTitleRect, rcTitle), true},
        {"tune text rect", [](D& d) { return d.SetTuneTextRect(2, rcTune); },
         [](D& d) {
             // The rect helper does not fit here, because this getter takes the index of the text
             // as well.
             RECT rc;
             return *d.GetTuneTextRect(&rc, 2) == rcTune;
         },
         true},
        {"tune text", [](D& d) { return d.SetTuneText(1, AnsiText("作曲　山田")); },
         [](D& d) { return Text(d.GetTuneText(1)) == AnsiText("作曲　山田"); }, true},
        {"tune text font", [](D& d) { return d.SetTuneTextLogFont(0, &tuneText); },
         [](D& d) { return SameFont(d.GetTuneTextLogFont(0), tuneText); }, true},
        {"tune text colour", [](D& d) { return d.SetTuneTextColor(2, RGB(9, 8, 7)); },
         [](D& d) { return d.GetTuneTextColor(2) == RGB(9, 8, 7); }, true},
        {"tune setting 2", [](D& d) { return d.SetTuneSetting2(FALSE); },
         [](D& d) { return d.GetTuneSetting2() == FALSE; }, true, true},
        {"tune setting 3", [](D& d) { return d.SetTuneSetting3(TRUE); }, [](D& d) { return d.GetTuneSetting3() == TRUE; },
         true},
        {"measure-number setting 1", [](D& d) { return d.SetMeasureNumberSetting1(4); },
         [](D& d) { return d.GetMeasureNumberSetting1() == 4; }, false},
        {"measure number boxed", [](D& d) { return d.SetMeasureNumberBoxed(TRUE); },
         [](D& d) { return d.IsMeasureNumberBoxed() == TRUE; }, false},
        {"measure-number setting 2", [](D& d) { return d.SetMeasureNumberSetting2(TRUE); },
         [](D& d) { return d.GetMeasureNumberSetting2() == TRUE; }, false},
        {"measure-number distance", [](D& d) { return d.SetMeasureNumberDistance(-40); },
         [](D& d) { return d.GetMeasureNumberDistance() == -40; }, false},
        {"measure-number font", [](D& d) { return d.SetMeasureNumberLogFont(&measureNumber); },
         [](D& d) { return SameFont(d.GetMeasureNumberLogFont(), measureNumber); }, false},
        {"measure-number colour", [](D& d) { return d.SetMeasureNumberColor(RGB(200, 0, 1)); },
         [](D& d) { return d.GetMeasureNumberColor() == RGB(200, 0, 1); }, true},
    };
}

// Takes each attribute through its default, a refused and an accepted change and a repeated one,
// all on the same document, and then saves once and compares the loaded copy.
TEST(DocHeaderTune, EveryAttributeGoesThroughTheProtocolAndTheFile)
{
    HookDoc doc;
    const std::vector<Attribute> attributes = HeaderAndTune();
    for (const Attribute& a : attributes) {
        SCOPED_TRACE(a.name);
        // If the default already matched, the checks after the write and after loading would pass
        // even with a setter or a file field that does nothing.
        ASSERT_FALSE(a.stored(doc)) << "the value must differ from the default";

        doc.ExpectRefusedThenWritten([&] { return a.set(doc); }, [&] { return a.stored(doc); }, kRoot, a.bScore);

        // Set again: no change, no flag.
        doc.Quiet();
        EXPECT_TRUE(a.set(doc));
        // Equal values normally end the setter before the hook, giving 0 calls. An attribute
        // marked bHookFirst gives 1, yet still leaves the modified flag down.
        EXPECT_EQ(doc.calls.size(), a.bHookFirst ? 1u : 0u);
        EXPECT_FALSE(doc.IsModified());
    }

    CQuelmoDoc reloaded;
    // One save carries all the values together, so two attributes that landed on the same place in
    // the file would show up as a mismatch below.
    Reload(doc, reloaded);
    for (const Attribute& a : attributes) {
        SCOPED_TRACE(a.name);
        EXPECT_TRUE(a.stored(reloaded));
    }
}

TEST(DocHeaderTune, FontSettersRebuildTheirFontObject)
{
    CQuelmoDoc doc;
    // The setter and the getter of one font, both bound to the same document, so that each case
    // can feed in a LOGFONT and look at the font object that results.
    struct Case {
        const char* name;
        std::function<BOOL(const LOGFONT*)> set;
        std::function<CFont*()> font;
    };
    const Case cases[] = {
        {"part name", [&](const LOGFONT* p) { return doc.SetPartNameLogFont(p); }, [&] { return doc.GetPartNameFont(); }},
        {"tune text 1", [&](const LOGFONT* p) { return doc.SetTuneTextLogFont(1, p); },
         [&] { return doc.GetTuneTextFont(1); }},
        {"measure number", [&](const LOGFONT* p) { return doc.SetMeasureNumberLogFont(p); },
         [&] { return doc.GetMeasureNumberFont(); }},
    };
    // The height is in points: 20 points at 144 dots per inch are 20 * 144 / 72 = 40 dots, and the
    // negative sign is kept, hence the -40 expected below.
    const LOGFONT lf = Font("Liberation Serif", -20, FW_BOLD);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.set(&lf));
        LOGFONT made{};
        // The font object is fetched after the set, so this looks at the rebuilt one. Without a
        // successful read the zeros in made would be compared, so the test stops here.
        ASSERT_NE(c.font()->GetLogFont(&made), 0);
        // The object holds the font scaled from points to dots (144 dpi).
        EXPECT_EQ(made.lfHeight, -40);
        EXPECT_EQ(made.lfWeight, FW_BOLD);
        EXPECT_STREQ(made.lfFaceName, "Liberation Serif");
        // A face nothing provides still answers TRUE.
        const LOGFONT unknown = Font("No Such Face At All", -20);
        EXPECT_TRUE(c.set(&unknown));
        EXPECT_FALSE(c.set(nullptr));
    }
    // The other tune texts keep their fonts.
    LOGFONT other{};
    // Index 0 is a neighbour of text 1, which was given this face in the loop. Only the face is
    // compared.
    doc.GetTuneTextFont(0)->GetLogFont(&other);
    EXPECT_STRNE(other.lfFaceName, "Liberation Serif");
}

// Fields of the given size: the longest text stored is one byte shorter.
TEST(DocHeaderTune, TextsAreStoredOnlyWithTheirTerminator)
{
    HookDoc doc;
    // nField is the whole size of the field in bytes, terminator included.
    struct Case {
        const char* name;
        size_t nField;
        std::function<BOOL(LPCSTR)> set;
        std::function<LPCSTR()> get;
    };
    const Case cases[] = {
        {"signature", 128, [&](LPCSTR p) { return doc.SetFileSignature(p); }, [&] { return doc.GetFileSignature(); }},
        {"comment", 384, [&](LPCSTR p) { return doc.SetFileComment(p); }, [&] { return doc.GetFileComment(); }},
        {"creator", 8, [&](LPCSTR p) { return doc.SetCreatorName(p); }, [&] { return doc.GetCreatorName(); }},
        {"creator version", 8, [&](LPCSTR p) { return doc.SetCreatorVersion(p); },
         [&] { return doc.GetCreatorVersion(); }},
        {"music font", 32, [&](LPCSTR p) { return doc.SetMusicFontName(p); }, [&] { return doc.GetMusicFontName(); }},
        {"tune text 0", 64, [&](LPCSTR p) { return doc.SetTuneText(0, p); }, [&] { return doc.GetTuneText(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the creator, with a field of 8, this gives 7 characters that fit with the terminator
        // at index 7, while tooLong has 8 characters and leaves no room for it.
        const std::string longest(c.nField - 1, 'a');
        const std::string tooLong(c.nField, 'b');
        EXPECT_TRUE(c.set(longest.c_str()));
        EXPECT_EQ(std::string(c.get()), longest);
        EXPECT_EQ(c.get()[c.nField - 1], '\0');

        // Too long: TRUE and both flags, the field as it was.
        doc.Quiet();
        EXPECT_TRUE(c.set(tooLong.c_str()));
        EXPECT_EQ(doc.calls.size(), 1u);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(doc.IsScoreChanged());
        // Neither the return value nor the flags tell the caller that the text was dropped; only
        // reading it back does. The old text stays whole and is not replaced by a shortened new
        // one.
        EXPECT_EQ(std::string(c.get()), longest);

        // A shorter text clears the rest of the field.
        EXPECT_TRUE(c.set("xy"));
        // The field held a run of 'a' before. Copying just "xy" and its terminator would leave an
        // 'a' at index 3, so the fourth byte shows that the rest was cleared too.
        EXPECT_EQ(std::memcmp(c.get(), "xy\0\0", 4), 0);

        // No text: refused before the hook.
        doc.Quiet();
        EXPECT_FALSE(c.set(nullptr));
        EXPECT_TRUE(doc.calls.empty());
    }
    // Case counts.
    doc.Quiet();
    // The loop left "xy" in this field, so the new text differs in case alone. The single hook
    // call shows that it was not taken for the stored value.
    EXPECT_TRUE(doc.SetCreatorName("XY"));
    EXPECT_EQ(doc.calls.size(), 1u);
    EXPECT_STREQ(doc.GetCreatorName(), "XY");
}

// The valid indexes are 0 to 2. Beyond them the getters answer with an empty rectangle, null or 0,
// and the setters answer TRUE while changing nothing.
TEST(DocHeaderTune, TuneTextsOutsideTheirRangeReadAsNothingAndStoreNothing)
{
    HookDoc doc;
    // Filled with other numbers first, so that a getter leaving it untouched could not pass for
    // one that returns an empty rectangle.
    RECT rc{1, 2, 3, 4};
    EXPECT_EQ(*doc.GetTuneTextRect(&rc, 3), RECT{});
    EXPECT_EQ(doc.GetTuneText(-1), nullptr);
    EXPECT_EQ(doc.GetTuneTextLogFont(3), nullptr);
    EXPECT_EQ(doc.GetTuneTextColor(5), 0u);

    const LOGFONT lf = Font("Liberation Serif", 10);
    // Read straight from the field before the out-of-range calls, to be compared with rectangle 0
    // at the end.
    const RECT rcBefore = doc.GetTune()->m_rcTuneText[0];
    struct Case {
        const char* name;
        std::function<BOOL()> set;
        bool bAtOnce; // the value equals what the index reads as
    };
    // The setters compare with what the index reads as. Index 3 has colour 0, so setting 0 returns
    // at once with no call and no flag, while RGB(1, 1, 1) asks the hook and raises both flags,
    // though nothing is stored. An empty text counts as equal even though the getter answers null.
    const Case cases[] = {
        {"colour 0", [&] { return doc.SetTuneTextColor(3, 0); }, true},
        {"colour", [&] { return doc.SetTuneTextColor(3, RGB(1, 1, 1)); }, false},
        {"empty text", [&] { return doc.SetTuneText(-1, ""); }, true},
        {"text", [&] { return doc.SetTuneText(3, "x"); }, false},
        {"empty rect", [&] { return doc.SetTuneTextRect(3, RECT{}); }, true},
        {"rect", [&] { return doc.SetTuneTextRect(3, RECT{0, 0, 5, 5}); }, false},
        {"font", [&] { return doc.SetTuneTextLogFont(4, &lf); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.Quiet();
        EXPECT_TRUE(c.set());
        EXPECT_EQ(doc.calls.size(), c.bAtOnce ? 0u : 1u);
        EXPECT_EQ(doc.IsModified(), !c.bAtOnce);
        EXPECT_EQ(doc.IsScoreChanged(), !c.bAtOnce);
    }
    // The three real texts must still be as in a new document, which shows that no write to index
    // -1, 3 or 4 ended up in one of them.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.GetTuneTextColor(i), 0u);
        EXPECT_STREQ(doc.GetTuneText(i), "");
        EXPECT_FALSE(doc.CompareLogFont(doc.GetTuneTextLogFont(i), &quelmo::DefaultLogFont()));
    }
    EXPECT_EQ(*doc.GetTuneTextRect(&rc, 0), rcBefore);
}

TEST(DocHeaderTune, TuneSetting2AsksFirstAndStoresAFlag)
{
    HookDoc doc;
    // Written directly to the field, so the starting value does not depend on the setter under
    // test.
    doc.GetTune()->m_bTuneSetting2 = TRUE;

    // Refused even for the stored value.
    doc.Quiet();
    doc.bAllow = FALSE;
    // With an equal value a setter that compared first would answer TRUE. FALSE together with one
    // recorded call shows that the hook comes before the comparison.
    EXPECT_FALSE(doc.SetTuneSetting2(TRUE));
    EXPECT_EQ(doc.calls, std::vector<Path>{kRoot});
    doc.bAllow = TRUE;

    // The stored value: the hook is asked, no flag is raised.
    doc.Quiet();
    EXPECT_TRUE(doc.SetTuneSetting2(TRUE));
    EXPECT_EQ(doc.calls.size(), 1u);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.IsScoreChanged());

    // 2 differs from the stored 1 and is stored as 1.
    doc.Quiet();
    EXPECT_TRUE(doc.SetTuneSetting2(2));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.IsScoreChanged());
    // The comparison uses the argument as passed, before it is reduced to 0 or 1. So both flags go
    // up although the field holds 1 before and after.
    EXPECT_EQ(doc.GetTune()->m_bTuneSetting2, 1);

    // A stored value other than 0 and 1 reads as 1.
    doc.GetTune()->m_bTuneSetting2 = 7;
    EXPECT_EQ(doc.GetTuneSetting2(), TRUE);
    doc.Quiet();
    EXPECT_TRUE(doc.SetTuneSetting2(FALSE));
    EXPECT_TRUE(doc.IsScoreChanged());
    EXPECT_EQ(doc.GetTune()->m_bTuneSetting2, 0);
}

// Keeps the hint of each update in order of arrival, so a test can check both how many updates
// came and what they carried. The list grows until the test clears it.
struct CountingView : CView {
    void OnUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(int(lHint)); }
    std::vector<int> hints;
};

TEST(DocHeaderTune, PaperSettersChangeTheSidesTogetherAndTellTheViews)
{
    HookDoc doc;
    CountingView view;
    doc.AddView(&view);
    // The call to make and the full paper state expected after it. bViews also stands for the
    // score-changed flag, as the two are expected to go together.
    struct Step {
        const char* name;
        std::function<BOOL()> set;
        int code, width, height, orientation;
        bool bViews;
    };
    // Each step starts from the paper the one before left, so the order matters. A4 is 210 by 297:
    // a width of 297 makes a square that has code 0, and a height of 210 then gives A4 on its
    // side, code 5 with orientation 1. Values that are not stored still tell the views and raise
    // the flag, whereas repeating the current orientation does neither.
    const Step steps[] = {
        {"width of A4 to 297", [&] { return doc.SetPaperWidth(297); }, 0, 297, 297, 0, true},
        {"height to 210", [&] { return doc.SetPaperHeight(210); }, 5, 297, 210, 1, true},
        {"upright", [&] { return doc.SetPaperOrientation(0); }, 5, 210, 297, 0, true},
        {"orientation 2: not stored", [&] { return doc.SetPaperOrientation(2); }, 5, 210, 297, 0, true},
        {"the same orientation", [&] { return doc.SetPaperOrientation(0); }, 5, 210, 297, 0, false},
        {"code 15: not stored", [&] { return doc.SetPaperSize(15); }, 5, 210, 297, 0, true},
        {"Letter", [&] { return doc.SetPaperSize(9); }, 9, 216, 279, 0, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        doc.Quiet();
        view.hints.clear();
        EXPECT_TRUE(st.set());
        EXPECT_EQ(doc.GetPaperSize(), st.code);
        EXPECT_EQ(doc.GetPaperWidth(), st.width);
        EXPECT_EQ(doc.GetPaperHeight(), st.height);
        EXPECT_EQ(doc.GetPaperOrientation(), st.orientation);
        // The whole list is compared, so a change must send exactly one update with hint 0. A
        // setter that told the views once per side would fail.
        EXPECT_EQ(view.hints, st.bViews ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(doc.IsScoreChanged(), st.bViews);
    }
    // Refused: no views told.
    doc.bAllow = FALSE;
    // The last step left its update in the list, which has to go before the refused call is
    // checked.
    view.hints.clear();
    EXPECT_FALSE(doc.SetPaperSize(3));
    EXPECT_TRUE(view.hints.empty());
    // The view was declared after the document and is destroyed first, so it is taken off the
    // document's list while both still exist.
    doc.RemoveView(&view);
}

TEST(DocHeaderTune, RefusedAndUnstoredHeaderValues)
{
    HookDoc doc;
    // Resolution 0 would leave a file that cannot be read back.
    doc.Quiet();
    EXPECT_FALSE(doc.SetResolution(0));
    EXPECT_TRUE(doc.calls.empty());
    // The resolution of a new document, still in place after the refused 0.
    EXPECT_EQ(doc.GetResolution(), 144);

    // Platform 2 is no platform: TRUE, flags, not stored.
    EXPECT_TRUE(doc.SetPlatform(2));
    EXPECT_TRUE(doc.IsScoreChanged());
    // TRUE and the raised flag do not mean that the value was taken: the platform still reads 0.
    // The next call, with 1, is stored.
    EXPECT_EQ(doc.GetPlatform(), 0);
    EXPECT_TRUE(doc.SetPlatform(1));
    EXPECT_EQ(doc.GetPlatform(), 1);

    // The writer puts its own signature block and the reader marks the
    // score as read here.
    EXPECT_TRUE(doc.SetFileSignature("another signature"));
    // Within the open document the signature that was set can be read back; it is the save and
    // load below that replace it.
    EXPECT_STREQ(doc.GetFileSignature(), "another signature");
    doc.SetPlatform(0);
    CQuelmoDoc reloaded;
    Reload(doc, reloaded);
    // Compares the full block by its size and not as a string, so bytes after a first terminator
    // count as well.
    EXPECT_EQ(std::memcmp(reloaded.GetFileSignature(), quelmo::FileSignature(), quelmo::kSignatureBlockSize), 0);
    EXPECT_EQ(reloaded.GetPlatform(), 0);
    EXPECT_STREQ(reloaded.GetFileVersion(), "4.04");
    EXPECT_STREQ(reloaded.GetStoreVersion(), "4.04");
}

TEST(DocHeaderTune, GettersReadTheStoredFields)
{
    CQuelmoDoc doc;
    // References into the document's own objects. The test writes the fields through them and
    // skips the setters, so only the getters are being checked.
    CQuelmoHeader& h = *doc.GetHeader();
    CQuelmoTune& t = *doc.GetTune();
    h.m_byPageHeaderSetting = 7;
    std::strcpy(h.m_szPageHeader, "%P");
    h.m_crPageHeader = 5;
    h.m_byPageFooterSetting = 8;
    std::strcpy(h.m_szPageFooter, "%T");
    h.m_crPageFooter = 6;
    h.m_crLyric = 7;
    h.m_crExtra = 8;
    h.m_nRehearsalMarkFrame = 1;
    h.m_crRehearsalMark = 9;
    std::strcpy(t.m_szTitle, "Title");
    t.m_crTitle = 10;
    // Too large for 16 bits and negative, so a getter that narrowed the value or lost its sign
    // would fail.
    t.m_nTuneSetting1 = -70000;
    t.m_byTimeSigNum = 6;
    t.m_byTimeSigDen = 8;
    t.InsertPage(0);
    t.InsertPage(1);
    EXPECT_EQ(doc.GetPageHeaderSetting(), 7);
    EXPECT_STREQ(doc.GetPageHeaderText(), "%P");
    EXPECT_EQ(doc.GetPageHeaderColor(), 5u);
    // The address is compared, not the contents: the font getters hand out a pointer to the
    // document's own field and not to a copy.
    EXPECT_EQ(doc.GetPageHeaderLogFont(), &h.m_lfPageHeader);
    EXPECT_EQ(doc.GetPageFooterSetting(), 8);
    EXPECT_STREQ(doc.GetPageFooterText(), "%T");
    EXPECT_EQ(doc.GetPageFooterColor(), 6u);
    EXPECT_EQ(doc.GetPageFooterLogFont(), &h.m_lfPageFooter);
    EXPECT_EQ(doc.GetLyricColor(), 7u);
    EXPECT_EQ(doc.GetLyricLogFont(), &h.m_lfLyric);
    EXPECT_EQ(doc.GetExtraFontColor(), 8u);
    EXPECT_EQ(doc.GetExtraLogFont(), &h.m_lfExtra);
    EXPECT_EQ(doc.GetRehearsalMarkFrame(), 1);
    EXPECT_EQ(doc.GetRehearsalMarkColor(), 9u);
    EXPECT_EQ(doc.GetRehearsalMarkLogFont(), &h.m_lfRehearsalMark);
    EXPECT_STREQ(doc.GetTitle(), "Title");
    EXPECT_EQ(doc.GetTitleColor(), 10u);
    EXPECT_EQ(doc.GetTitleLogFont(), &t.m_lfTitle);
    EXPECT_EQ(doc.GetTuneSetting1(), -70000);
    BYTE ts[2] = {};
    // Fills two bytes, the numerator first and the denominator second, so the caller's buffer
    // needs room for both.
    doc.GetTuneTimeSignature(ts);
    EXPECT_EQ(ts[0], 6);
    EXPECT_EQ(ts[1], 8);
    // A null buffer is accepted: the call must simply return.
    doc.GetTuneTimeSignature(nullptr);
    // The two pages inserted above are the whole count, so a new document starts without pages.
    EXPECT_EQ(doc.GetPageCount(), 2);
}

} // namespace
