/*
 * Checks the byte layout that archives and serialized arrays write, and how reading them back
 * behaves at its limits. A typical test stores into a memory file, closes the archive, compares
 * the bytes with values worked out by hand and loads them again through a second archive. Small
 * buffers are chosen on purpose so that reads and writes cross refills. Typed reads that run short
 * throw, while raw reads return a short count. The last part covers the files underneath the
 * archives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "plat/archive.h"
#include "plat/collections.h"
#include "test_support.h"

namespace {

// Copies what has reached the file. A storing archive may still hold bytes in its buffer, so close
// it before calling this.
std::vector<BYTE> Bytes(CMemFile& f)
{
    return std::vector<BYTE>(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength());
}

// A loading archive over a copy of the bytes.
struct Loader {
    explicit Loader(std::vector<BYTE> b, int bufSize = 4096)
        : bytes(std::move(b)), file(bytes.data(), UINT(bytes.size())), ar(&file, CArchive::load, bufSize)
    {
    }
    // The order of these members matters: the file points into the bytes and the archive points to
    // the file. They are built from top to bottom and destroyed in reverse, so each outlives what
    // uses it.
    std::vector<BYTE> bytes;
    CMemFile file;
    CArchive ar;
};

} // namespace

TEST(Archive, PrimitivesAreLittleEndianAndRoundTrip)
{
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar << BYTE(0x81) << WORD(0x1234) << SHORT(-2) << DWORD(0xDEADBEEF) << LONG(-3) << INT(7) << UINT(8)
           << char('A') << true << float(1.5f) << double(-2.25) << LONGLONG(-5) << ULONGLONG(0x0102030405060708ull);
        ar.Close();
    }
    std::vector<BYTE> b = Bytes(f);
    // By hand: 1 + 2 + 2 + 4 + 4 + 4 + 4 + 1 + 1 + 4 + 8 + 8 + 8 bytes.
    ASSERT_EQ(b.size(), 51u);
    EXPECT_EQ(b[0], 0x81);
    // 0x1234 is stored as 34 12, and -2, which is 0xFFFE as 16 bits, as FE FF.
    EXPECT_EQ(b[1], 0x34);
    EXPECT_EQ(b[2], 0x12);
    EXPECT_EQ(b[3], 0xFE);
    EXPECT_EQ(b[4], 0xFF);
    EXPECT_EQ((std::vector<BYTE>(b.begin() + 5, b.begin() + 9)), (std::vector<BYTE>{0xEF, 0xBE, 0xAD, 0xDE}));

    Loader l(b);
    BYTE by;
    WORD w;
    SHORT s;
    DWORD dw;
    LONG lg;
    INT i;
    UINT u;
    char c;
    bool t;
    float fl;
    double d;
    LONGLONG ll;
    ULONGLONG ull;
    l.ar >> by >> w >> s >> dw >> lg >> i >> u >> c >> t >> fl >> d >> ll >> ull;
    EXPECT_EQ(by, 0x81);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(dw, 0xDEADBEEFu);
    EXPECT_EQ(lg, -3);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(u, 8u);
    EXPECT_EQ(c, 'A');
    EXPECT_TRUE(t);
    EXPECT_EQ(fl, 1.5f);
    EXPECT_EQ(d, -2.25);
    EXPECT_EQ(ll, -5);
    EXPECT_EQ(ull, 0x0102030405060708ull);
    // Nothing left over means that the reads together took as many bytes as the writes produced.
    EXPECT_EQ(l.ar.GetBytesRemaining(), 0u);
}

TEST(Archive, ShortTypedReadThrowsEndOfFile)
{
    // Tries 0 to 3 bytes, each too few for the four of a DWORD. An empty archive must fail in the
    // same way as a partly filled one.
    for (size_t have = 0; have < 4; ++have) {
        Loader l(std::vector<BYTE>(have, 0xAA));
        DWORD dw = 0;
        try {
            l.ar >> dw;
            FAIL() << "read a DWORD from " << have << " bytes";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }
}

TEST(Archive, WrongDirectionThrows)
{
    CMemFile f;
    CArchive st(&f, CArchive::store);
    BYTE b;
    try {
        st >> b;
        FAIL();
    } catch (const CArchiveException& e) {
        // The cause names what the archive can do, not what was tried: reading from a storing
        // archive reports writeOnly.
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    // The raw calls must refuse the wrong direction just as the operators do.
    EXPECT_THROW(st.Read(&b, 1), CArchiveException);

    Loader l({1, 2, 3});
    try {
        l.ar << BYTE(1);
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
    EXPECT_THROW(l.ar.Write(&b, 1), CArchiveException);
}

TEST(Archive, RawReadsCrossBufferBoundariesAndAnswerShortCounts)
{
    std::vector<BYTE> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = BYTE(i * 7);
    // A small buffer makes every kind of read straddle a refill.
    Loader l(data, 128);
    BYTE first[3];
    ASSERT_EQ(l.ar.Read(first, 3), 3u);
    WORD w;
    l.ar >> w;
    // The expected value comes from the pattern: bytes 3 and 4 are 21 and 28, so the word is
    // 0x1C15.
    EXPECT_EQ(w, WORD(data[3] | (data[4] << 8)));
    std::vector<BYTE> big(600);
    ASSERT_EQ(l.ar.Read(big.data(), 600), 600u);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), data.begin() + 5));
    std::vector<BYTE> rest(1000);
    // 3 + 2 + 600 bytes are gone, so 395 of the 1000 remain. A raw read answers with that count
    // instead of throwing.
    EXPECT_EQ(l.ar.Read(rest.data(), 1000), 395u);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 395, data.begin() + 605));
}

TEST(Archive, StoreThroughRealFileAndBigWrites)
{
    std::string path = plat::test::TempPath("a.bin");
    std::vector<BYTE> big(10000, 0x5A);
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        // The block written below is far larger than this buffer. The DWORD before it and the WORD
        // after it must still land on either side of it, at offsets 0 and 10004.
        CArchive ar(&f, CArchive::store, 512);
        ar << DWORD(1);
        ar.Write(big.data(), UINT(big.size()));
        ar << WORD(2);
        ar.Close();
    }
    std::vector<BYTE> b = plat::test::ReadFileBytes(path);
    ASSERT_EQ(b.size(), 4u + 10000u + 2u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[4], 0x5A);
    EXPECT_EQ(b[10004], 2);

    CFile f(path.c_str(), CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    DWORD one;
    ar >> one;
    // The file holds 10006 bytes and 4 have been read. Bytes that the archive has already fetched
    // into its buffer but not handed out count as remaining.
    EXPECT_EQ(ar.GetBytesRemaining(), 10002u);
}

// A count up to 0xFFFE is stored as one WORD. 0xFFFF is the mark that a DWORD follows, so a count
// of exactly 0xFFFF must itself take the long form.
TEST(Archive, CountEscapeAtFFFF)
{
    struct Case {
        DWORD count;
        std::vector<BYTE> bytes;
    } cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345, {0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        CMemFile f;
        CArchive ar(&f, CArchive::store);
        ar.WriteCount(c.count);
        ar.Close();
        EXPECT_EQ(Bytes(f), c.bytes) << c.count;
        Loader l(c.bytes);
        EXPECT_EQ(l.ar.ReadCount(), c.count);
    }
}

TEST(Archive, ByteArraySerializeUsesEscapeFrom65535Bytes)
{
    // 65534 is the last size with the 2-byte count and gives 65536 bytes in all; 65535 is the
    // first with the 6-byte form and gives 65541.
    for (int n : {3, 65534, 65535}) {
        CByteArray a;
        a.SetSize(n);
        for (int i = 0; i < n; ++i)
            a[i] = BYTE(i);
        CMemFile f;
        {
            CArchive ar(&f, CArchive::store);
            a.Serialize(ar);
            ar.Close();
        }
        std::vector<BYTE> b = Bytes(f);
        size_t header = n < 0xFFFF ? 2 : 6;
        ASSERT_EQ(b.size(), header + size_t(n));
        if (n == 65535) {
            EXPECT_EQ((std::vector<BYTE>(b.begin(), b.begin() + 6)),
                      (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
        }
        Loader l(b);
        CByteArray back;
        back.Serialize(l.ar);
        ASSERT_EQ(back.GetSize(), n);
        EXPECT_EQ(std::memcmp(back.GetData(), a.GetData(), size_t(n)), 0);
    }
}

TEST(Archive, ByteArrayRefusesACountLargerThanTheData)
{
    // Claims 0x7FFFFFFF bytes with 3 present: refused before allocating.
    Loader l({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
    CByteArray a;
    try {
        a.Serialize(l.ar);
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    // The refusal must leave the array empty, not sized to the claimed count.
    EXPECT_EQ(a.GetSize(), 0);
}

TEST(Archive, WordArrayRoundTrip)
{
    CWordArray a;
    a.Add(0x1234);
    a.Add(0xFFFF);
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        a.Serialize(ar);
        ar.Close();
    }
    // The leading count is in elements, not bytes: 2, followed by two words of two bytes each.
    EXPECT_EQ(Bytes(f), (std::vector<BYTE>{2, 0, 0x34, 0x12, 0xFF, 0xFF}));
    Loader l(Bytes(f));
    CWordArray b;
    b.Serialize(l.ar);
    ASSERT_EQ(b.GetSize(), 2);
    EXPECT_EQ(b[1], 0xFFFF);
}

TEST(File, OpenFailureAndMemFileSeeks)
{
    CFile f;
    CFileException e;
    // Open reports a failure through its result and the exception object passed in, whereas the
    // constructor on the next lines has no result and throws.
    EXPECT_FALSE(f.Open(plat::test::TempPath("missing").c_str(), CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_THROW(CFile(plat::test::TempPath("missing").c_str(), CFile::modeRead), CFileException);

    CMemFile m;
    m.Write("abcdef", 6);
    m.Seek(2, CFile::begin);
    char buf[8] = {};
    // From offset 2, four of the six bytes are left. The buffer was zeroed, so the text that is
    // read ends in a terminator.
    EXPECT_EQ(m.Read(buf, 8), 4u);
    EXPECT_STREQ(buf, "cdef");
    // Seeking past the end is allowed. The write then extends the file from 6 bytes to 11, with
    // offsets 6 to 9 as the gap.
    m.Seek(10, CFile::begin);
    m.Write("z", 1);
    EXPECT_EQ(m.GetLength(), 11u);
    EXPECT_EQ(m.GetBufferPtr()[7], 0); // the gap is zero
    EXPECT_THROW(m.Seek(-1, CFile::begin), CFileException);

    BYTE fixed[4] = {1, 2, 3, 4};
    // Laid over the caller's array, the file cannot grow, so a write at its end throws.
    CMemFile fx(fixed, 4);
    fx.SeekToEnd();
    EXPECT_THROW(fx.Write("x", 1), CMemoryException);
}

// Reads of mixed sizes across refills of a small buffer: the bytes come in
// order, and HasBytesLeft agrees with GetBytesRemaining at every step, on
// both sides of the exact remainder.
TEST(Archive, ReadsAcrossRefillsAndBytesLeft)
{
    std::vector<BYTE> b(1000);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = BYTE(i * 7 + 3);
    Loader l(b, 128);
    // The sizes lie on both sides of the 128-byte buffer and on it exactly, so reads end before,
    // at and after a refill.
    const UINT steps[] = {1, 2, 3, 100, 127, 128, 129, 5, 300};
    size_t pos = 0;
    for (size_t k = 0; pos < b.size(); ++k) {
        const ULONGLONG left = l.ar.GetBytesRemaining();
        ASSERT_EQ(left, b.size() - pos);
        EXPECT_TRUE(l.ar.HasBytesLeft(left));
        EXPECT_FALSE(l.ar.HasBytesLeft(left + 1));
        UINT n = steps[k % std::size(steps)];
        std::vector<BYTE> got(n);
        // One round of steps takes 795 bytes. The second round reaches 901, and its 127-byte step
        // finds only 99 left, so the final read is a short one.
        const UINT want = UINT(std::min<size_t>(n, b.size() - pos));
        ASSERT_EQ(l.ar.Read(got.data(), n), want);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + want, b.begin() + std::ptrdiff_t(pos))) << pos;
        pos += want;
    }
    EXPECT_FALSE(l.ar.HasBytesLeft(1));
    EXPECT_TRUE(l.ar.HasBytesLeft(0));
}
