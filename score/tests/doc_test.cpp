// The score document's core: open, save, the store version, header peeks,
// reset and the display fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plat/encoding.h"
#include "plat/gdi.h"
#include "plat/window.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_io.h"
#include "score/testing/rich_score.h"
#include "doc_test_util.h"
#include "test_support.h"
#include "test_util.h"

namespace {

using qt::Bytes;
using quelmo::testing::BuildRichScore;

// Builds the sample score and stores it in the file format of the given version, so tests can open
// old files without keeping any on disk.
Bytes RichScoreBytes(const char* pszVersion = "4.04")
{
    CQuelmoHeader h;
    CQuelmoTune t;
    BuildRichScore(h, t);
    return quelmo::StoreScoreAtVersion(h, t, pszVersion);
}

// The bytes of the rich score's header alone.
size_t RichHeaderSize()
{
    CQuelmoHeader h;
    CQuelmoTune t;
    BuildRichScore(h, t);
    CMemFile f;
    CArchive ar(&f, CArchive::store);
    h.Serialize(ar, FALSE);
    // The archive buffers what is written. Without the Close the file length could be read before
    // the last bytes have arrived.
    ar.Close();
    return size_t(f.GetLength());
}

// Returns the path, so that a test can write a file and open it in one expression.
std::string WriteTemp(const std::string& name, const Bytes& bytes)
{
    const std::string path = plat::test::TempPath(name);
    plat::test::WriteFileBytes(path, bytes);
    return path;
}

// Message texts and titles are held in code page 932, while the literals in this file are UTF-8.
// They are converted before they are compared.
std::string Utf8(const std::string& cp932) { return plat::Cp932ToUtf8(cp932); }

std::string FailedLoadText(const char* pszVersion, const char* pszCreator)
{
    // The message for a failed load is the general text, then a second line with the file version
    // and the creating application in brackets. Either can be empty if the load failed before
    // reading it.
    return Utf8(quelmo::MsgBadFormat()) + "\nファイルバージョン[" + pszVersion + "] 作成アプリケーション[" +
           pszCreator + "]";
}

class RecordingView : public CView {
public:
    // Keeps the hint of each update, so a test can check how many updates the views got as well as
    // what they were told.
    void OnUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(int(lHint)); }
    std::vector<int> hints;
};

// The version of the opened file and the version used for saving are separate. Opening leaves the
// file's version in the header, and the save replaces it with the store version.
TEST(DocOpen, OldFileOpensAtItsVersionAndSavesAtTheStoreVersion)
{
    Bytes file = RichScoreBytes("1.8");
    // Bytes after the tune are not the score's.
    file.insert(file.end(), {1, 2, 3, 4, 5});
    const std::string path = WriteTemp("old.qdf", file);

    CQuelmoDoc doc;
    RecordingView view;
    doc.AddView(&view);
    // The flag is cleared first, so that the TRUE expected below must come from the open.
    doc.SetScoreChanged(FALSE);
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    EXPECT_TRUE(plat::test::MessageBoxes().empty());
    // The view gets a single update with hint 0 for the whole load.
    EXPECT_EQ(view.hints, std::vector<int>{0});
    EXPECT_STREQ(doc.GetHeader()->m_szVersion, "1.8");
    EXPECT_STREQ(doc.GetStoreVersion(), "4.04");
    EXPECT_FALSE(doc.IsModified());
    // After the open the two flags differ: there is nothing to save, but the score is a different
    // one.
    EXPECT_TRUE(doc.IsScoreChanged());
    EXPECT_STREQ(doc.GetHeader()->m_szCreator, "QDFTEST");
    EXPECT_EQ(doc.GetTune()->m_arPages.GetSize(), 3);

    // The fonts are those of the file, scaled from points to dots.
    LOGFONT lf;
    ASSERT_GT(doc.GetTitleFont()->GetLogFont(&lf), 0);
    // The factor 2 is 144 dots per inch over 72 points per inch.
    EXPECT_EQ(lf.lfHeight, doc.GetTune()->m_lfTitle.lfHeight * 2);
    EXPECT_STREQ(lf.lfFaceName, doc.GetTune()->m_lfTitle.lfFaceName);
    ASSERT_GT(doc.GetTuneTextFont(2)->GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfHeight, doc.GetTune()->m_lfTuneText[2].lfHeight * 2);
    ASSERT_GT(doc.GetAcmpFont()->GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfHeight, doc.GetHeader()->m_lfAcmp.lfHeight * 2);

    // The save writes the store version and the header takes it.
    const std::string saved = plat::test::TempPath("saved.qdf");
    ASSERT_TRUE(doc.OnSaveDocument(saved.c_str()));
    EXPECT_STREQ(doc.GetHeader()->m_szVersion, "4.04");
    EXPECT_FALSE(doc.IsModified());
    const Bytes written = plat::test::ReadFileBytes(saved);
    // The version field is the 8 bytes from offset 512, so the file must reach past 520 before
    // they are compared.
    ASSERT_GT(written.size(), 520u);
    // All 8 bytes are compared, which also checks that the field is filled up with zeros after the
    // text.
    EXPECT_EQ(0, std::memcmp(&written[512], "4.04\0\0\0\0", 8));

    // What was saved is the score that was opened.
    CQuelmoDoc again;
    ASSERT_TRUE(again.OnOpenDocument(saved.c_str()));
    EXPECT_STREQ(again.GetHeader()->m_szVersion, "4.04");
    // Both documents are stored again and compared as bytes, which covers the whole score without
    // listing its fields.
    qt::ExpectSameBytes(quelmo::StoreScore(*again.GetHeader(), *again.GetTune()),
                        quelmo::StoreScore(*doc.GetHeader(), *doc.GetTune()));
    // The view was declared after the document and is destroyed before it, so it is detached while
    // both still exist.
    doc.RemoveView(&view);
}

// One document is used for several files in a row. A version 1.5 file has no list that could
// replace the old one, so the open itself has to empty it.
TEST(DocOpen, NextScoreInheritsNoApplicationData)
{
    CQuelmoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteTemp("rich.qdf", RichScoreBytes()).c_str()));
    ASSERT_EQ(doc.GetHeader()->m_arAppData.GetSize(), 1);
    // Files before 1.7 carry no application-data list at all.
    ASSERT_TRUE(doc.OnOpenDocument(WriteTemp("old.qdf", qt::EmptyScore("1.5")).c_str()));
    EXPECT_EQ(doc.GetHeader()->m_arAppData.GetSize(), 0);

    // The rich score is loaded again so that ResetContents has application data to remove.
    ASSERT_TRUE(doc.OnOpenDocument(WriteTemp("rich2.qdf", RichScoreBytes()).c_str()));
    doc.ResetContents();
    EXPECT_EQ(doc.GetHeader()->m_arAppData.GetSize(), 0);
}

// Whatever the reason for the failure, the user sees one message and the document ends up as a new
// score, with nothing left of the earlier score or of the part already read.
TEST(DocOpen, FailuresShowOneMessageAndLeaveTheDocumentEmpty)
{
    const Bytes rich = RichScoreBytes();
    Bytes badSignature = rich;
    // Changing a single bit of one signature byte is enough for the file to be refused.
    badSignature[3] ^= 0x20;
    Bytes tooNew = rich;
    std::memcpy(&tooNew[512], "5.0\0\0\0\0\0", 8);
    // The cut is 100 bytes into the tune, so the header is complete and the message can still name
    // the creator.
    const Bytes truncated(rich.begin(), rich.begin() + long(RichHeaderSize()) + 100);
    // A damaged picture (a PNG cut short) fails the whole score.
    Bytes undecodable;
    {
        CQuelmoHeader h;
        CQuelmoTune t;
        BuildRichScore(h, t);
        CQuelmoBitmap* b = t.m_arPages[0]->InsertBitmap(0);
        b->m_nFormat = quelmo::kFormatImage;
        b->SetSourceSize(40);
        // The first 40 bytes of the sample picture are stored at a matching source size, so the
        // score file itself is well formed and the picture alone cannot be decoded.
        std::memcpy(b->m_pSource, quelmo::testing::SamplePng().data(), 40);
        undecodable = quelmo::StoreScore(h, t);
    }

    struct Case {
        const char* name;
        Bytes bytes;
        // 0 means that no failure is injected, 1 that the first allocation of the open fails.
        int nFailAfter; // allocation failure injected into the open
        const char* version;
        const char* creator;
    };
    // The expected version and creator show how far each load came. A bad signature or version 5.0
    // stops it after the version but before the creator, while an empty file or a lack of memory
    // stops it before either is known.
    const Case cases[] = {
        {"bad signature", badSignature, 0, "4.04", ""},
        {"version 5.0", tooNew, 0, "5.0", ""},
        {"truncated", truncated, 0, "4.04", "QDFTEST"},
        {"undecodable picture", undecodable, 0, "4.04", "QDFTEST"},
        {"out of memory", rich, 1, "", ""},
        {"empty file", Bytes{}, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQuelmoDoc doc;
        // A good score is opened first, so anything the failing open does not clear will be seen
        // in the checks below.
        ASSERT_TRUE(doc.OnOpenDocument(WriteTemp("good.qdf", rich).c_str()));
        const std::string path = WriteTemp("bad.qdf", c.bytes);
        plat::test::ClearMessageBoxes();
        // The failure is set up after the file has been written and the messages cleared, so that
        // it hits the open and not the preparation.
        plat::FailAllocationAfter(c.nFailAfter);
        EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
        plat::FailAllocationAfter(0);

        const auto boxes = plat::test::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(Utf8(boxes[0].text), FailedLoadText(c.version, c.creator));
        EXPECT_EQ(boxes[0].flags, MB_OK);

        EXPECT_EQ(doc.GetTune()->m_arPages.GetSize(), 0);
        // This is the version of a new score, also for the file that claimed 5.0.
        EXPECT_STREQ(doc.GetHeader()->m_szVersion, "4.04");
        EXPECT_STREQ(doc.GetHeader()->m_szCreator, "");
        EXPECT_STREQ(doc.GetTune()->m_szTitle, "");
        EXPECT_EQ(doc.GetHeader()->m_nResolution, 144);
        EXPECT_EQ(doc.GetHeader()->m_arAppData.GetSize(), 0);
        EXPECT_STREQ(doc.GetStoreVersion(), "4.04");
    }
}

// A save first builds the file in memory. If that copy cannot be allocated, the score goes
// straight to the file, with no message and with the same bytes.
TEST(DocSave, WithoutMemoryForTheCopyTheScoreIsWrittenDirectly)
{
    CQuelmoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteTemp("rich.qdf", RichScoreBytes()).c_str()));
    const std::string normal = plat::test::TempPath("normal.qdf");
    ASSERT_TRUE(doc.OnSaveDocument(normal.c_str()));

    // The first allocation of the save is the memory copy's.
    const std::string direct = plat::test::TempPath("direct.qdf");
    plat::FailAllocationAfter(1);
    EXPECT_TRUE(doc.OnSaveDocument(direct.c_str()));
    plat::FailAllocationAfter(0);
    EXPECT_TRUE(plat::test::MessageBoxes().empty());
    qt::ExpectSameBytes(plat::test::ReadFileBytes(direct), plat::test::ReadFileBytes(normal));
}

// ---------------------------------------------------------------------------
// Store version

// A 72-dpi score whose first system has parts of the given staff kinds.
void MakeScoreAt72(CQuelmoDoc& doc, std::initializer_list<BYTE> kinds)
{
    // The resolution is one of the two conditions for store versions below 1.7. The kinds of the
    // parts are the other.
    doc.GetHeader()->m_nResolution = 72;
    CQuelmoSystem* s = doc.GetTune()->InsertPage(0)->InsertSystem(0);
    int i = 0;
    for (BYTE k : kinds)
        s->InsertPart(i++)->m_byStaffKind = k;
}

// A store version can be refused in two ways: quietly when the text is not a version that can be
// read back, and with a message when this score cannot be stored in so old a format.
TEST(StoreVersion, SettingIsCheckedAndShared)
{
    struct Case {
        const char* name;
        int nResolution; // 72: a score with parts of kind 0 and 3; 144: a new score
        const char* text;
        bool bTaken;
        const char* stored; // the store version afterwards
        bool bMessage;
    };
    // From 1.7 up to 4.99 the resolution does not matter. A text that is too long is accepted but
    // cut to 7 characters, because the 8-byte field in the file also has to hold the terminator.
    const Case cases[] = {
        {"1.6 at 144 dpi", 144, "1.6", false, "4.04", true},
        {"1.6 at 72 dpi", 72, "1.6", true, "1.6", false},
        {"1.7 at 144 dpi", 144, "1.7", true, "1.7", false},
        {"newest readable", 144, "4.99", true, "4.99", false},
        {"too new to read back", 144, "5.0", false, "4.04", false},
        {"not a number", 144, "abc", false, "4.04", false},
        {"empty", 144, "", false, "4.04", false},
        {"trailing point", 144, "1.", false, "4.04", false},
        {"trailing text", 144, "4.04a", false, "4.04", false},
        {"sign", 144, "-1.8", false, "4.04", false},
        {"10 characters keep the 7 the file holds", 144, "1.81234567", true, "1.81234", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQuelmoDoc doc;
        // The part of kind 0 is what allows 1.6 here: kinds 3 and 4 alone do not, as the check
        // after the loop shows.
        if (c.nResolution == 72)
            MakeScoreAt72(doc, {3, 0});
        plat::test::ClearMessageBoxes();
        EXPECT_EQ(doc.SetStoreVersion(c.text), c.bTaken ? TRUE : FALSE);
        EXPECT_STREQ(doc.GetStoreVersion(), c.stored);
        const auto boxes = plat::test::MessageBoxes();
        ASSERT_EQ(boxes.size(), c.bMessage ? 1u : 0u);
        if (c.bMessage) {
            EXPECT_STREQ(boxes[0].text.c_str(), quelmo::MsgStoreVersionLocked());
            EXPECT_EQ(boxes[0].flags, MB_OK);
        }
        // The store version outlives the document, so it is put back by hand or the next case
        // would start with this one's value.
        quelmo::SetStoreVersion("4.04");
    }

    // Rhythm and accompaniment parts alone do not allow a version below 1.7.
    CQuelmoDoc rhythm;
    MakeScoreAt72(rhythm, {3, 4});
    EXPECT_FALSE(rhythm.CanChangeStoreVersion());
    EXPECT_FALSE(rhythm.SetStoreVersion("1.6"));

    // One store version for the whole process.
    CQuelmoDoc a, b;
    // The version is set through one document and read through the other. Null is then refused
    // like any other unusable text.
    EXPECT_TRUE(a.SetStoreVersion("1.81"));
    EXPECT_STREQ(b.GetStoreVersion(), "1.81");
    EXPECT_FALSE(a.SetStoreVersion(nullptr));
}

// The version is cut to 7 characters in two places, in the document's setter and in the writer,
// and each is checked separately.
TEST(StoreVersion, TheFileAlwaysHoldsATerminatedVersion)
{
    CQuelmoDoc doc;
    ASSERT_TRUE(doc.SetStoreVersion("1.812345678"));
    const std::string path = plat::test::TempPath("v.qdf");
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    EXPECT_STREQ(doc.GetHeader()->m_szVersion, "1.81234");
    const Bytes b = plat::test::ReadFileBytes(path);
    ASSERT_GT(b.size(), 520u);
    // The eighth byte is part of the comparison, so a field without its terminator would fail
    // here.
    EXPECT_EQ(0, std::memcmp(&b[512], "1.81234\0", 8));

    // The writer itself never fills the field: even a store version set
    // below the document keeps its terminator in the file.
    quelmo::SetStoreVersion("1.812345");
    const Bytes direct = quelmo::StoreScore(*doc.GetHeader(), *doc.GetTune());
    EXPECT_EQ(0, std::memcmp(&direct[512], "1.81234\0", 8));
}

// Setting the store version does not touch the header. ApplyStoreVersion copies it there, and
// since that changes the score it first asks CanModify with a path of all -1.
TEST(StoreVersion, ApplyAsksTheHookWithTheHeaderPath)
{
    qt::HookDoc doc;
    ASSERT_TRUE(doc.SetStoreVersion("1.8"));
    doc.Quiet();
    doc.bAllow = FALSE;
    EXPECT_FALSE(doc.ApplyStoreVersion());
    // The refused call leaves the header at the version it had before.
    EXPECT_STREQ(doc.GetHeader()->m_szVersion, "4.04");
    EXPECT_EQ(doc.calls, (std::vector<qt::HookPath>{{-1, -1, -1, -1, -1}}));
    doc.bAllow = TRUE;
    EXPECT_TRUE(doc.ApplyStoreVersion());
    EXPECT_STREQ(doc.GetHeader()->m_szVersion, "1.8");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.IsScoreChanged());
    // Equal: nothing asked.
    EXPECT_TRUE(doc.ApplyStoreVersion());
    // The two entries are the refused and the allowed call. The third finds the versions equal and
    // returns TRUE without asking.
    EXPECT_EQ(doc.calls.size(), 2u);
}

// ---------------------------------------------------------------------------
// Header-only reads

TEST(HeaderPeek, ReadsTheHeaderOfCutFiles)
{
    const Bytes rich = RichScoreBytes();
    const size_t nHeader = RichHeaderSize();
    struct Case {
        const char* name;
        size_t nSize;
        bool bCreator; // creator and creator version read
        bool bTitle;
    };
    // Both creator reads need the complete header: they succeed when the file ends right after it
    // and fail when one byte is missing. The title lies at the start of the tune, so 30 bytes more
    // are too few for it and 200 are enough.
    const Case cases[] = {
        {"whole file", rich.size(), true, true},
        {"cut inside the tune", nHeader + 200, true, true},
        {"cut in the title", nHeader + 30, true, false},
        {"ends after the header", nHeader, true, false},
        {"cut inside the header", nHeader - 1, false, false},
        {"cut in the signature", 100, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteTemp("peek.qdf", Bytes(rich.begin(), rich.begin() + long(c.nSize)));
        CQuelmoDoc doc;
        // Runs one of the three read functions on a newly opened file, so that each starts at the
        // beginning, and checks that a message appears exactly when the read fails.
        auto peek = [&](auto read, CString& out) {
            CFile f(path.c_str(), CFile::modeRead);
            plat::test::ClearMessageBoxes();
            const BOOL b = (doc.*read)(&f, out);
            const auto boxes = plat::test::MessageBoxes();
            EXPECT_EQ(boxes.size(), b ? 0u : 1u);
            if (!b && !boxes.empty()) {
                EXPECT_STREQ(boxes[0].text.c_str(), quelmo::MsgBadFormat());
                EXPECT_EQ(boxes[0].flags, MB_OK);
            }
            return b;
        };
        CString creator, creatorVersion, title;
        EXPECT_EQ(peek(&CQuelmoDoc::ReadCreatorFromFile, creator), c.bCreator ? TRUE : FALSE);
        EXPECT_EQ(peek(&CQuelmoDoc::ReadCreatorVersionFromFile, creatorVersion), c.bCreator ? TRUE : FALSE);
        EXPECT_EQ(peek(&CQuelmoDoc::ReadTitleFromFile, title), c.bTitle ? TRUE : FALSE);
        // The texts are compared for successful reads alone, so nothing is promised about the
        // output after a failure.
        if (c.bCreator) {
            EXPECT_STREQ(creator, "QDFTEST");
            EXPECT_STREQ(creatorVersion, "1.2.3");
        }
        if (c.bTitle) {
            EXPECT_EQ(Utf8(title.str()), "テスト曲　第１番");
        }
    }
}

// The score starts at the file's current position, not at its beginning. The three bytes in front
// would be taken for the signature if the read went back to the start.
TEST(HeaderPeek, ReadsFromTheFilesPositionWithoutConvertingOrLoading)
{
    Bytes file = {0xEE, 0xEE, 0xEE};
    const Bytes rich = RichScoreBytes();
    file.insert(file.end(), rich.begin(), rich.end());
    const std::string path = WriteTemp("offset.qdf", file);
    CQuelmoDoc doc;
    CFile f(path.c_str(), CFile::modeRead);
    f.Seek(3, CFile::begin);
    CString title;
    EXPECT_TRUE(doc.ReadTitleFromFile(&f, title));
    EXPECT_EQ(Utf8(title.str()), "テスト曲　第１番");
    // Peeking at the title leaves the document's own tune as empty as it was.
    EXPECT_EQ(doc.GetTune()->m_arPages.GetSize(), 0);
}

// ---------------------------------------------------------------------------
// Reset and fonts

TEST(DocReset, BackToANewScore)
{
    CQuelmoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteTemp("rich.qdf", RichScoreBytes()).c_str()));
    // The store version, the user object and the resolution are moved away from their defaults, so
    // the checks below prove that the reset restores them.
    doc.SetStoreVersion("1.8");
    CByteArray marker;
    doc.SetUserObject(&marker);
    doc.GetHeader()->m_nResolution = 72;

    doc.ResetContents();
    const CQuelmoHeader& h = *doc.GetHeader();
    EXPECT_EQ(h.m_nResolution, 144);
    EXPECT_STREQ(h.m_szComment, "");
    EXPECT_STREQ(h.m_szCreator, "");
    EXPECT_EQ(h.m_byPaperSize, 5);
    EXPECT_STREQ(doc.GetTune()->m_szTitle, "");
    // This resets the value that all documents share, not just something in this one.
    EXPECT_STREQ(doc.GetStoreVersion(), "4.04");
    EXPECT_EQ(doc.GetUserObject(), nullptr);
    EXPECT_TRUE(doc.IsModified());
    // The caller deletes the pages.
    EXPECT_EQ(doc.GetTune()->m_arPages.GetSize(), 3);
    doc.DeleteContents();
    EXPECT_EQ(doc.GetTune()->m_arPages.GetSize(), 0);
}

// A size in points is multiplied by the resolution and divided by 72. Height and width are changed
// in place, and the new width is also the return value.
TEST(DocFonts, PointsBecomeDotsAtTheResolution)
{
    CQuelmoDoc doc;
    struct Case {
        int nResolution;
        LONG h, w;
        LONG wantH, wantW;
    };
    // At 100 dpi, -13 becomes -1300 / 72 = -18.06 and is cut to -18, where rounding down would
    // give -19. The width 700 / 72 = 9.72 becomes 9.
    const Case cases[] = {
        {144, -12, 5, -24, 10},
        {72, -12, 5, -12, 5},
        {100, -13, 7, -18, 9}, // truncated toward zero
        {96, 15, -1, 20, -1},
    };
    for (const Case& c : cases) {
        doc.GetHeader()->m_nResolution = WORD(c.nResolution);
        LONG h = c.h, w = c.w;
        EXPECT_EQ(doc.ScalePointsToDots(h, w), c.wantW);
        EXPECT_EQ(h, c.wantH);
        EXPECT_EQ(w, c.wantW);
    }

    doc.GetHeader()->m_nResolution = 144;
    doc.GetHeader()->m_lfLyric.lfHeight = -12;
    // The font is built from the header's values at the time of the call, so both the resolution
    // and the height have to be set before it.
    ASSERT_TRUE(doc.CreateLyricFont());
    LOGFONT lf;
    ASSERT_GT(doc.GetLyricFont()->GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfHeight, -24);

    // Tune texts exist for 0..2 only.
    EXPECT_EQ(doc.GetTuneTextFont(3), nullptr);
    EXPECT_EQ(doc.GetTuneTextFont(-1), nullptr);
    EXPECT_NE(doc.GetTuneTextFont(2), nullptr);
    // An index without a tune text is not treated as an error: the call returns TRUE although
    // there is no font to get for it.
    EXPECT_TRUE(doc.CreateTuneTextFont(3));
    EXPECT_TRUE(doc.CreateAllFonts());
}

// CreateAllFonts reaches the single functions through virtual calls, so the overrides can record
// their order and make one of them fail.
TEST(DocFonts, CreateAllFontsStopsAtTheFirstFailure)
{
    struct Doc : CQuelmoDoc {
        BOOL CreateLyricFont() override
        {
            order.push_back("lyric");
            // The result comes from the flag and no font is made, which lets the test switch
            // between failure and success.
            return bLyric;
        }
        BOOL CreateExtraFont() override
        {
            order.push_back("extra");
            return CQuelmoDoc::CreateExtraFont();
        }
        BOOL CreateAcmpFont() override
        {
            order.push_back("acmp");
            return CQuelmoDoc::CreateAcmpFont();
        }
        std::vector<std::string> order;
        BOOL bLyric = FALSE;
    } doc;
    doc.order.clear();
    EXPECT_FALSE(doc.CreateAllFonts());
    // The lyric font fails, and neither of the two later functions is called.
    EXPECT_EQ(doc.order, (std::vector<std::string>{"lyric"}));
    doc.order.clear();
    doc.bLyric = TRUE;
    EXPECT_TRUE(doc.CreateAllFonts());
    EXPECT_EQ(doc.order, (std::vector<std::string>{"lyric", "extra", "acmp"}));
}

// CalcFontHeight is checked against a text height measured here directly on a screen device
// context, so the test does not depend on the metrics of the installed font.
TEST(DocFonts, FontHeightFollowsTheResolution)
{
    CQuelmoDoc doc;
    LOGFONT lf = quelmo::DefaultLogFont();
    std::strcpy(lf.lfFaceName, "Arial");
    lf.lfHeight = -20;
    HDC dc = ::GetDC(nullptr);
    HFONT font = ::CreateFontIndirect(&lf);
    // The earlier font is remembered so it can be selected back before the new one is deleted, as
    // a font must not be deleted while it is selected.
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRIC tm{};
    ::GetTextMetrics(dc, &tm);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::ReleaseDC(nullptr, dc);
    // With a height of 0 the comparisons below would hold for any resolution.
    ASSERT_GT(tm.tmHeight, 0);

    doc.GetHeader()->m_nResolution = 72;
    // At 72 dpi a point is a dot, so the measured height comes back unchanged.
    EXPECT_EQ(doc.CalcFontHeight(&lf), tm.tmHeight);
    doc.GetHeader()->m_nResolution = 144;
    EXPECT_EQ(doc.CalcFontHeight(&lf), tm.tmHeight * 2);
    doc.GetHeader()->m_nResolution = 100;
    // The product is formed before the division. For a height of 23 this gives 2300 / 72 = 31,
    // while dividing 100 by 72 first would leave it at 23.
    EXPECT_EQ(doc.CalcFontHeight(&lf), tm.tmHeight * 100 / 72);
    EXPECT_EQ(doc.CalcFontHeight(nullptr), 0);
}

} // namespace
