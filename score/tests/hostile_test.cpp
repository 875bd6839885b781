// Bad input: a score file comes from a web page, so every byte is hostile.
#include <gtest/gtest.h>

#include <cstring>

#include "plat/memory.h"
#include "score/quelmo.h"
#include "score/quelmo_io.h"
#include "score/testing/rich_score.h"
#include "test_util.h"

using qt::Bytes;
using qt::Layout;

namespace {

// Loads the record with allocation failure armed: a size the reader refused
// before allocating gives end-of-file, one it tried to allocate gives a
// memory exception.
template <class T>
int LoadCauseNoAlloc(const Bytes& b)
{
    // The record is built before the failure is armed, so only allocations made while loading
    // count, not those of its constructor.
    T obj;
    plat::FailAllocationAfter(1);
    // Stays -1 when the load ends without an exception. -2 stands for a memory exception, so
    // neither can be mistaken for the end-of-file cause the caller expects.
    int cause = -1;
    try {
        qt::LoadRecord(obj, b);
    } catch (const CArchiveException& e) {
        cause = e.m_cause;
    } catch (const CMemoryException&) {
        cause = -2;
    }
    // Disarmed after both catch blocks, whichever way the load went; otherwise the failure would
    // carry over into the next case of the table.
    plat::FailAllocationAfter(0);
    return cause;
}

} // namespace

TEST(Hostile, CountsAndSizesBeyondTheDataAreEndOfFile)
{
    constexpr int kEof = CArchiveException::endOfFile;
    // The fields a lyric holds before its byte list. In the cases below the next i16 is the
    // byte-list count (0 for none) and the i32 after it the text size. 0xFFFF as the count
    // announces a 32-bit count instead. Each case extends its own copy of this prefix.
    const Layout lyric = Layout().i16(0).i16(0).i16(0);
    const struct {
        const char* name;
        // A plain function pointer lets a single table cover different record types, one template
        // instance each.
        int (*load)(const Bytes&);
        Bytes bytes;
    } cases[] = {
        {"lyric text size -1", LoadCauseNoAlloc<CQuelmoLyric>, Layout(lyric).i16(0).i32(-1).zeros(8).b},
        {"lyric text size 2^31-1", LoadCauseNoAlloc<CQuelmoLyric>, Layout(lyric).i16(0).i32(0x7FFFFFFF).zeros(8).b},
        {"lyric text larger than the rest", LoadCauseNoAlloc<CQuelmoLyric>, Layout(lyric).i16(0).i32(9).zeros(8).b},
        {"byte list of 2^32-1", LoadCauseNoAlloc<CQuelmoLyric>,
         Layout(lyric).i16(0xFFFF).i32(0xFFFFFFFF).zeros(8).b},
        {"byte list larger than the rest", LoadCauseNoAlloc<CQuelmoLyric>, Layout(lyric).i16(1000).zeros(8).b},
        {"position count -1", LoadCauseNoAlloc<CQuelmoSymbol>, Layout().i16(4).i16(-1).zeros(40).b},
        {"position count 30000", LoadCauseNoAlloc<CQuelmoSymbol>, Layout().i16(4).i16(30000).zeros(40).b},
        {"option count -5", LoadCauseNoAlloc<CQuelmoSymbol>, Layout().i16(4).i16(0).i16(0).i16(-5).zeros(40).b},
        {"tick count 32767", LoadCauseNoAlloc<CQuelmoSymbol>,
         Layout().i16(4).i16(0).i16(0).i16(0).i16(32767).zeros(40).b},
        {"symbol count -1", LoadCauseNoAlloc<CQuelmoMeasure>, Layout().zeros(8).i16(-1).zeros(40).b},
        {"symbol count 32767", LoadCauseNoAlloc<CQuelmoMeasure>, Layout().zeros(8).i16(32767).zeros(400).b},
        {"lyric-line count 65535", LoadCauseNoAlloc<CQuelmoPart>,
         Layout().zeros(2 + 8 + 8).i16(0).zeros(1 + 12 + 8 + 3).i16(0xFFFF).zeros(100).b},
        {"part-name count -3", LoadCauseNoAlloc<CQuelmoPart>, Layout().zeros(2 + 8 + 8).i16(-3).zeros(100).b},
        {"app data size 2^31-16", LoadCauseNoAlloc<CQuelmoAppData>, Layout().zeros(34).i32(0x7FFFFFF0).zeros(8).b},
        {"app data size -1", LoadCauseNoAlloc<CQuelmoAppData>, Layout().zeros(34).i32(-1).zeros(8).b},
        {"picture size 2^30", LoadCauseNoAlloc<CQuelmoBitmap>, Layout().zeros(12).i16(1).i32(1 << 30).zeros(8).b},
        {"line data size -7", LoadCauseNoAlloc<CQuelmoLine>, Layout().zeros(26).i32(-7).zeros(8).b},
        {"wave data size -1", LoadCauseNoAlloc<CQuelmoWave>, Layout().zeros(10).i32(-1).zeros(8).b},
        {"text count -2", LoadCauseNoAlloc<CQuelmoPage>, Layout().i16(0).i16(-2).zeros(40).b},
        {"page count 20000", LoadCauseNoAlloc<CQuelmoTune>, [] {
             Bytes e = qt::EmptyScore();
             // The tune record of an empty score without its last two bytes, which are its page
             // count. The next line puts 20000 there, with only 64 bytes behind it.
             Bytes tune(e.begin() + 1175, e.end() - 2);
             return Layout().raw(tune).i16(20000).zeros(64).b;
         }()},
    };
    // A reader that tried to allocate for the bad count would return -2 here and not end-of-file,
    // so the order of check and allocation is tested too.
    for (const auto& c : cases)
        EXPECT_EQ(c.load(c.bytes), kEof) << c.name;
}

TEST(Hostile, TextBuffersAreTerminatedWhateverTheFileHeld)
{
    Layout l;
    // Size 4 followed by exactly four characters and no zero. The strlen check below holds only if
    // the reader adds a terminator of its own, beyond the four bytes counted in m_nTextSize.
    l.i16(0).i16(0).i16(0).i16(0).i32(4).text("ABCD", 4).i16(0);
    CQuelmoLyric lyric;
    qt::LoadRecord(lyric, l.b);
    EXPECT_EQ(lyric.m_nTextSize, 4);
    EXPECT_EQ(std::strlen(lyric.m_pText), 4u);
    // What is written back is what was read.
    EXPECT_EQ(qt::StoreRecord(lyric), l.b);

    CQuelmoPartName name;
    qt::LoadRecord(name, Layout().rect(0, 0, 0, 0).u8(0).i32(2).text("XY", 2).b);
    EXPECT_STREQ(name.m_pText, "XY");

    CQuelmoText text;
    Layout t;
    // Text and link each carry their own size, 1 and 3, and neither has a zero in the file, so
    // each buffer needs its own terminator.
    t.i16(0).rect(0, 0, 0, 0).font(qt::SystemFont()).i32(0).i16(0).i32(1).u8('T').i32(3).text("abc", 3).i16(1);
    qt::LoadRecord(text, t.b);
    EXPECT_STREQ(text.m_pText, "T");
    EXPECT_STREQ(text.m_pLink, "abc");
}

TEST(Hostile, StoringTooLongAListFails)
{
    CQuelmoMeasure m;
    // 32767 is the largest count a signed 16-bit field holds. One more would read back as -32768,
    // so the writer has to refuse it before it produces a file the reader rejects.
    for (int i = 0; i < 32767; ++i)
        m.InsertSymbol(i);
    EXPECT_NO_THROW(qt::StoreRecord(m));
    m.InsertSymbol(32767);
    try {
        qt::StoreRecord(m);
        ADD_FAILURE() << "stored 32768 symbols";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::genericException);
    }

    // The lyric-line count is unsigned, so its limit is 65535 and not 32767. Here 0xFFFF is an
    // ordinary count, not the mark of a longer one.
    CQuelmoPart p;
    for (int i = 0; i < 65535; ++i)
        p.m_arLyricLines.Add(std::make_unique<RECT>());
    EXPECT_NO_THROW(qt::StoreRecord(p));
    p.m_arLyricLines.Add(std::make_unique<RECT>());
    EXPECT_THROW(qt::StoreRecord(p), CArchiveException);
}

TEST(Hostile, StoringAMissingElementFails)
{
    CQuelmoPage page;
    // The list takes a null pointer without complaint; it is the store that must notice it and
    // throw rather than follow it.
    page.m_arTexts.Add(nullptr);
    try {
        qt::StoreRecord(page);
        ADD_FAILURE() << "stored a missing text";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::genericException);
    }
    CQuelmoMeasure m;
    m.m_arSymbols.Add(nullptr);
    // Below 4.0 the writer leaves out fingering symbols, so 3.0 also covers the store that has to
    // tell symbols apart by kind, which a null element cannot answer.
    EXPECT_THROW(qt::StoreRecord(m, "3.0"), CArchiveException);
}

TEST(Hostile, LoadingIntoAStoringArchiveAndBack)
{
    CQuelmoHeader h;
    CMemFile f;
    CArchive store(&f, CArchive::store);
    // A loading operation on a storing archive, and the reverse.
    quelmo::SetFileVersion(4.04);
    BYTE b = 0;
    try {
        // The cause names the archive's mode, not the attempted operation: reading from a storing
        // archive gives writeOnly, and writing to a loading one gives readOnly.
        store >> b;
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    store.Close();
    Bytes bytes = qt::EmptyScore();
    CMemFile in(bytes.data(), UINT(bytes.size()));
    CArchive load(&in, CArchive::load);
    try {
        load << b;
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
}

TEST(Hostile, ApplicationDataOfAnEarlierScoreDoesNotSurviveALoad)
{
    CQuelmoHeader h;
    CQuelmoTune t;
    // Gives the header one entry before the load. A 1.5 file brings no list to overwrite it with,
    // so the count can reach 0 only if loading clears the old list first.
    h.InsertAppData(0, "PLAY_STEPLOG")->SetDataSize(8);
    // A 1.5 file has no application-data list of its own.
    Bytes old = qt::EmptyScore("1.5");
    quelmo::LoadScore(old.data(), old.size(), h, t);
    EXPECT_EQ(h.m_arAppData.GetSize(), 0);
}
