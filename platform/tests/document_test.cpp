/*
 * Drives CDocument through a small text document whose Serialize can be told to fail, and checks
 * the file bytes, the message boxes and the modified flag after each save or open. The document
 * counts its own calls, so the tests can see how often the base class emptied it and loaded it.
 * Saving is judged from outside, by reading the file back and listing its folder, which shows
 * whether a failed save harmed the old file or left another beside it. A second helper, a view
 * that logs its notifications, serves the tests of the list of views. Message boxes are collected
 * in one shared list, so a test that provokes several clears the list between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <tuple>

#include "plat/document.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "test_support.h"

using plat::test::MessageBoxes;
using plat::test::ReadFileBytes;
using plat::test::TempPath;
using Bytes = std::vector<BYTE>;

namespace {

// A document of one text: a DWORD length and the bytes.
class CNoteDoc : public CDocument {
public:
    // Chooses the failure that Serialize raises once its normal reading or writing is done. The
    // same value works in both directions, so one document can fail on opening and on saving.
    enum Fault { none, formatWithOwnMessage, memory, fileError, allocation };

    CString m_strText;
    Fault m_fault = none;
    // Counts the calls of DeleteContents. A load that succeeds gives 1 and a load that fails after
    // the file was opened gives 2.
    int m_nDeleted = 0;
    int m_nSerialized = 0;
    // Holds the result of the latest Serialize call: whether the archive pointed back at this very
    // document.
    bool m_bArchiveKnewMe = false;

    void DeleteContents() override
    {
        m_strText.Empty();
        ++m_nDeleted;
    }

    // Stores the length as four bytes, low byte first, and then the text without a terminator, so
    // "hello" becomes 5 0 0 0 h e l l o. The counter goes up before anything can throw, so a load
    // that breaks off at the first read still counts as one call.
    void Serialize(CArchive& ar) override
    {
        ++m_nSerialized;
        m_bArchiveKnewMe = ar.m_pDocument == this;
        if (ar.IsStoring()) {
            ar << DWORD(m_strText.GetLength());
            ar.Write(m_strText.GetString(), UINT(m_strText.GetLength()));
            ar.Flush(); // the failures below come after bytes reached the file
        } else {
            DWORD n = 0;
            ar >> n;
            // The length comes from the file, so it is compared with what is left before a string
            // of that size is made. With 9 0 0 0 'a' it asks for 9 bytes where 1 remains, and the
            // load ends here as an end-of-file error.
            if (n > ar.GetBytesRemaining())
                AfxThrowArchiveException(CArchiveException::endOfFile);
            std::string s(n, '\0');
            ar.Read(s.data(), n);
            m_strText = CString(std::string_view(s));
        }
        // By now a load has already filled m_strText. When a fault is thrown from here, the text
        // can only disappear because the caller empties the document again.
        switch (m_fault) {
        case none:
            break;
        case formatWithOwnMessage:
            // The document speaks first and throws afterwards. The tests expect this one box and
            // no second one from the code that catches the exception.
            AfxMessageBox("not a note", MB_OK);
            AfxThrowArchiveException(CArchiveException::genericException);
        case memory:
            AfxThrowMemoryException();
        case fileError:
            AfxThrowFileException(CFileException::hardIO, 5);
        case allocation:
            // A standard C++ exception, unlike the ones raised through the AfxThrow functions, so
            // the caller has to catch this kind too.
            throw std::bad_alloc();
        }
    }
};

// Records what it is told.
class CLogView : public CView {
public:
    // One entry for each notification, in order of arrival: the sender, the hint number and the
    // hint object.
    std::vector<std::tuple<CView*, LPARAM, CObject*>> m_updates;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override { m_updates.emplace_back(pSender, lHint, pHint); }
};

// Returns bare file names in sorted order, because a directory iterator gives no fixed order and
// the tests compare whole lists.
std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Dir() { return TempPath("docs"); }

// Creates the folder on each call, which does no harm if it exists, so a test can write to the
// path at once.
std::string PathIn(const char* name)
{
    std::filesystem::create_directories(Dir());
    return Dir() + "/" + name;
}

} // namespace

TEST(Document, SaveAndOpenThroughSerialize)
{
    const std::string path = PathIn("note.txt");
    CNoteDoc doc;
    doc.m_strText = "hello";
    doc.SetModifiedFlag();
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.m_bArchiveKnewMe);
    // Five bytes of text after a four-byte length, nine in all, with no terminator.
    EXPECT_EQ(ReadFileBytes(path), (Bytes{5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'}));
    // The folder holds just the saved file, so a helper file used while saving must be gone by
    // now.
    EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"note.txt"});

    // This document starts with text and a set modified flag, so the open has something to replace
    // and something to clear.
    CNoteDoc other;
    other.m_strText = "previous";
    other.SetModifiedFlag();
    ASSERT_TRUE(other.OnOpenDocument(path.c_str()));
    EXPECT_EQ(other.m_strText, "hello");
    EXPECT_EQ(other.m_nDeleted, 1);
    EXPECT_TRUE(other.m_bArchiveKnewMe);
    EXPECT_FALSE(other.IsModified());
    EXPECT_TRUE(MessageBoxes().empty());

    // Saving again replaces the file whole.
    other.m_strText = "hi";
    // The new content has 6 bytes where the old had 9. Had the file been overwritten in place
    // without being cut, "llo" would still stand at its end.
    ASSERT_TRUE(other.OnSaveDocument(path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), (Bytes{2, 0, 0, 0, 'h', 'i'}));
}

// Each case gets a file that opens but does not load. The old text must be gone, and the only
// message allowed is one shown by the document itself.
TEST(Document, FailedOpenEmptiesTheDocumentAndAddsNoMessage)
{
    const std::string path = PathIn("note.txt");
    plat::test::WriteFileBytes(path, {3, 0, 0, 0, 'a', 'b', 'c'});
    plat::test::WriteFileBytes(PathIn("cut.txt"), {9, 0, 0, 0, 'a'});
    plat::test::WriteFileBytes(PathIn("empty.txt"), {});
    struct Case {
        const char* name;
        std::string path;
        CNoteDoc::Fault fault;
        size_t boxes; // all of them the document's own
    } cases[] = {
        {"format error with the document's message", path, CNoteDoc::formatWithOwnMessage, 1},
        {"memory", path, CNoteDoc::memory, 0},
        {"allocation", path, CNoteDoc::allocation, 0},
        {"cut short", PathIn("cut.txt"), CNoteDoc::none, 0},
        {"empty file", PathIn("empty.txt"), CNoteDoc::none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat::test::ClearMessageBoxes();
        // A new document for each case starts both counters at zero.
        CNoteDoc doc;
        doc.m_strText = "kept?";
        doc.m_fault = c.fault;
        EXPECT_FALSE(doc.OnOpenDocument(c.path.c_str()));
        // This holds for the empty file as well: the failure comes from reading the length, inside
        // Serialize.
        EXPECT_EQ(doc.m_nSerialized, 1);
        EXPECT_TRUE(doc.m_strText.IsEmpty());
        EXPECT_EQ(doc.m_nDeleted, 2); // before the load and after its failure
        EXPECT_EQ(MessageBoxes().size(), c.boxes);
    }
}

// Errors of the file itself do get a message from the framework, exactly one. Three places are
// tried: opening a file that is not there, an I/O error while loading, and saving into a folder
// that does not exist.
TEST(Document, FileErrorsAreReportedOnce)
{
    const std::string missing = PathIn("missing.txt");
    CNoteDoc doc;
    doc.m_strText = "kept";
    EXPECT_FALSE(doc.OnOpenDocument(missing.c_str()));
    // A file that cannot be opened leaves the document as it was.
    EXPECT_EQ(doc.m_strText, "kept");
    // Zero calls means the file is opened before the old contents are dropped. The other order
    // would lose the user's text to a mistyped name.
    EXPECT_EQ(doc.m_nDeleted, 0);
    ASSERT_EQ(MessageBoxes().size(), 1u);
    // The message is in CP932, so the expected sentence goes through AnsiText before the path is
    // added.
    EXPECT_EQ(MessageBoxes()[0].text, std::string(AnsiText("ファイルを開けませんでした。\n")) + missing);

    plat::test::ClearMessageBoxes();
    const std::string path = PathIn("note.txt");
    plat::test::WriteFileBytes(path, {1, 0, 0, 0, 'x'});
    doc.m_fault = CNoteDoc::fileError;
    EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
    EXPECT_EQ(MessageBoxes().size(), 1u);

    plat::test::ClearMessageBoxes();
    const std::string nowhere = Dir() + "/no-such-folder/note.txt";
    doc.m_fault = CNoteDoc::none;
    EXPECT_FALSE(doc.OnSaveDocument(nowhere.c_str()));
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].text, std::string(AnsiText("ファイルを保存できませんでした。\n")) + nowhere);
}

// A save that fails after bytes were flushed must leave the old file byte for byte, its folder
// tidy and the document still marked as modified.
TEST(Document, FailedSaveKeepsThePreviousFile)
{
    const std::string path = PathIn("note.txt");
    CNoteDoc doc;
    doc.m_strText = "old";
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    ::chmod(path.c_str(), 0640);
    const Bytes old = ReadFileBytes(path);

    for (CNoteDoc::Fault fault : {CNoteDoc::formatWithOwnMessage, CNoteDoc::memory, CNoteDoc::fileError}) {
        plat::test::ClearMessageBoxes();
        // This text takes 4 + 22 = 26 bytes against 7 for "old". Serialize flushes before it
        // throws, so writing straight into the target would show in the comparison below.
        doc.m_strText = "a much longer new text";
        doc.m_fault = fault;
        doc.SetModifiedFlag();
        EXPECT_FALSE(doc.OnSaveDocument(path.c_str())) << fault;
        // The flag must survive the failure, since the new text exists only in memory.
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(ReadFileBytes(path), old) << fault;
        EXPECT_EQ(FilesIn(Dir()), std::vector<std::string>{"note.txt"}) << "nothing left beside it";
        // The format error shows the document's own box and the file error shows the framework's.
        // The memory error passes without one.
        EXPECT_EQ(MessageBoxes().size(), fault == CNoteDoc::memory ? 0u : 1u) << fault;
    }

    // The replacement keeps the file's permissions.
    doc.m_fault = CNoteDoc::none;
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the nine permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A file that may not be written is not replaced.
    ::chmod(path.c_str(), 0440);
    if (::access(path.c_str(), W_OK) != 0) { // root may write anyway
        plat::test::ClearMessageBoxes();
        EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
        EXPECT_EQ(MessageBoxes().size(), 1u);
    }
    ::chmod(path.c_str(), 0640);
}

// Follows one list of views through adding, notifying, moving and destruction from either side.
// The views have no windows, so only the links between document and view are at work.
TEST(Document, ViewsAreNotifiedButTheSender)
{
    CNoteDoc doc;
    CLogView a, b, c;
    doc.AddView(&a);
    doc.AddView(&b);
    doc.AddView(&c);
    doc.AddView(&b); // already there
    EXPECT_EQ(b.GetDocument(), &doc);
    EXPECT_EQ(b.m_hWnd, nullptr);

    std::vector<CView*> order;
    // GetNextView returns the view at the position and moves the position on. It becomes null
    // after the last view, which ends the loop.
    for (POSITION pos = doc.GetFirstViewPosition(); pos;)
        order.push_back(doc.GetNextView(pos));
    EXPECT_EQ(order, (std::vector<CView*>{&a, &b, &c}));

    // Any CObject can serve as the hint. Only its address is compared.
    CNoteDoc hint;
    doc.UpdateAllViews(&b, 3, &hint);
    EXPECT_EQ(a.m_updates, (std::vector<std::tuple<CView*, LPARAM, CObject*>>{{&b, 3, &hint}}));
    EXPECT_TRUE(b.m_updates.empty());
    EXPECT_EQ(c.m_updates.size(), 1u);
    // With no sender there is nobody to leave out, so b gets its first entry here, with the
    // default hint of 0 and no object.
    doc.UpdateAllViews(nullptr);
    EXPECT_EQ(b.m_updates, (std::vector<std::tuple<CView*, LPARAM, CObject*>>{{nullptr, 0, nullptr}}));

    c.OnInitialUpdate();
    EXPECT_EQ(c.m_updates.back(), std::make_tuple(static_cast<CView*>(nullptr), LPARAM(0), static_cast<CObject*>(nullptr)));

    // A view moves to another document; a view that goes leaves its document.
    CNoteDoc other;
    other.AddView(&a);
    EXPECT_EQ(a.GetDocument(), &other);
    {
        // Added last, so it comes after b and c. It is destroyed at the closing brace while still
        // attached, and the walk after the block must find b and c only.
        CLogView d;
        doc.AddView(&d);
        POSITION pos = doc.GetFirstViewPosition();
        doc.GetNextView(pos);
        EXPECT_EQ(doc.GetNextView(pos), &c);
        EXPECT_EQ(doc.GetNextView(pos), &d);
        EXPECT_EQ(pos, nullptr);
    }
    POSITION pos = doc.GetFirstViewPosition();
    EXPECT_EQ(doc.GetNextView(pos), &b);
    EXPECT_EQ(doc.GetNextView(pos), &c);
    EXPECT_EQ(pos, nullptr);
    // Asking with a position that has already run out gives null again.
    EXPECT_EQ(doc.GetNextView(pos), nullptr);
    doc.RemoveView(&c);
    EXPECT_EQ(c.GetDocument(), nullptr);

    // A document that goes leaves its views without one.
    auto temp = std::make_unique<CNoteDoc>();
    CLogView e;
    temp->AddView(&e);
    temp.reset();
    EXPECT_EQ(e.GetDocument(), nullptr);
    // A document without views starts with a null position, so the usual loop does not run at all.
    EXPECT_EQ(CNoteDoc().GetFirstViewPosition(), nullptr);
}

TEST(Document, NewDocumentPathAndTitle)
{
    CNoteDoc doc;
    EXPECT_TRUE(doc.IsKindOf(RUNTIME_CLASS(CDocument)));
    EXPECT_TRUE(doc.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_FALSE(doc.IsKindOf(RUNTIME_CLASS(CView)));

    // Setting the path also sets the title to the last part of it. The title can then be changed
    // on its own, even to nothing.
    doc.SetPathName("/home/user/scores/tune.qdf");
    EXPECT_EQ(doc.GetPathName(), "/home/user/scores/tune.qdf");
    EXPECT_EQ(doc.GetTitle(), "tune.qdf");
    doc.SetTitle("");
    EXPECT_TRUE(doc.GetTitle().IsEmpty());

    doc.m_strText = "x";
    doc.SetModifiedFlag();
    EXPECT_TRUE(doc.IsModified());
    // A new document empties the contents once and clears both the path and the modified flag.
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(doc.m_strText.IsEmpty());
    EXPECT_EQ(doc.m_nDeleted, 1);
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    EXPECT_FALSE(doc.IsModified());
}
