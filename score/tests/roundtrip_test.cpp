// Rich scores through the writer and the reader at every store version.
#include <gtest/gtest.h>

#include <cstring>

#include "plat/encoding.h"
#include "plat/memory.h"
#include "score/quelmo.h"
#include "score/quelmo_io.h"
#include "score/testing/rich_score.h"
#include "test_util.h"

using qt::Bytes;

namespace {

// The counts expected below, such as 3 pages, 16 symbols in the first measure and one wave, come
// from the defaults of this shape and change with them.
quelmo::testing::RichScoreShape Shape()
{
    return quelmo::testing::RichScoreShape();
}

// Header and tune travel as a pair, because loading and storing a score takes both.
struct Score {
    CQuelmoHeader header;
    CQuelmoTune tune;
    void Load(const Bytes& b) { quelmo::LoadScore(b.data(), b.size(), header, tune); }
    Bytes Store(const char* v = "4.04") { return quelmo::StoreScoreAtVersion(header, tune, v); }
    // Valid only once a score has been built or loaded, as the first page, system, part and
    // measure must exist. The reference points into the tune and must not be used after another
    // load.
    CQuelmoMeasure& Measure0() { return *tune.m_arPages[0]->m_arSystems[0]->m_arParts[0]->m_arMeasures[0]; }
    CQuelmoPart& Part(int i) { return *tune.m_arPages[0]->m_arSystems[0]->m_arParts[i]; }
};

} // namespace

TEST(RoundTrip, RichScoreSurvivesStoreAndLoad)
{
    Score a;
    quelmo::testing::BuildRichScore(a.header, a.tune, Shape());
    Bytes first = a.Store();
    Score b;
    b.Load(first);
    // Comparing the stored bytes covers each field the writer emits. The checks after it make sure
    // the values also arrived in the right members, which equal bytes alone would not show.
    qt::ExpectSameBytes(b.Store(), first);

    EXPECT_STREQ(b.tune.m_szTitle, a.tune.m_szTitle);
    EXPECT_STREQ(b.header.m_szComment, a.header.m_szComment);
    ASSERT_EQ(b.tune.m_arPages.GetSize(), 3);
    EXPECT_STREQ(b.Part(0).m_arPartNames[0]->m_pText, AnsiText("ピアノ"));
    EXPECT_EQ(b.Measure0().m_arSymbols.GetSize(), 16);
    EXPECT_EQ(b.Measure0().m_arWaves.GetSize(), 1);
    EXPECT_EQ(b.header.m_arAppData.GetSize(), 1);
    EXPECT_EQ(b.header.m_arAppData[0]->m_pData[15], 0xFF);
}

TEST(RoundTrip, GateMatrix)
{
    Score src;
    quelmo::testing::BuildRichScore(src.header, src.tune, Shape());
    // 1.5 lies below all the gates checked here, and the others stand at a gate, except 3.0, which
    // falls between 1.81 and 4.0 and must behave like 1.81.
    const char* versions[] = {"1.5", "1.7", "1.71", "1.72", "1.8", "1.81", "3.0", "4.0", "4.04"};
    for (const char* version : versions) {
        SCOPED_TRACE(version);
        // Versions compare as decimal fractions, so 1.71 is older than 1.8 although 71 is more
        // than 8.
        const double v = quelmo::ParseVersion(version);
        Bytes b = src.Store(version);
        Score r;
        r.Load(b);
        // Stable: what was read writes the same bytes at the same version
        // (once the load transforms of filled figures have run).
        Bytes again = r.Store(version);
        // Below 4.0 loading alters filled figures, so the first store may differ from the original
        // bytes. The second round, through r2, starts from the altered score and has to be stable
        // at every version.
        if (v >= 4.0)
            qt::ExpectSameBytes(again, b);
        Score r2;
        r2.Load(again);
        qt::ExpectSameBytes(r2.Store(version), again);

        const LOGFONT& sys = quelmo::DefaultLogFont();
        // Compares the whole structure, including the bytes of the face name behind its
        // terminator, so leftover characters there would count as a difference.
        auto sameFont = [](const LOGFONT& x, const LOGFONT& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
        CQuelmoHeader& h = r.header;
        // Colours an older file does not hold must read as 0, fonts as the default font. The
        // source uses other values where it can, so a field read at the wrong version shows up.
        EXPECT_EQ(h.m_crPageHeader, v >= 4.04 ? src.header.m_crPageHeader : 0u);
        EXPECT_EQ(h.m_crRehearsalMark, v >= 4.04 ? src.header.m_crRehearsalMark : 0u);
        EXPECT_EQ(r.tune.m_crMeasureNumber, v >= 4.04 ? src.tune.m_crMeasureNumber : 0u);
        EXPECT_EQ(r.tune.m_crTitle, v >= 4.0 ? src.tune.m_crTitle : 0u);
        EXPECT_EQ(r.tune.m_crTuneText[2], v >= 4.0 ? src.tune.m_crTuneText[2] : 0u);
        EXPECT_EQ(h.m_arAppData.GetSize(), v >= 1.7 ? 1 : 0);
        EXPECT_TRUE(sameFont(h.m_lfAcmp, v >= 1.7 ? src.header.m_lfAcmp : sys));
        EXPECT_TRUE(sameFont(h.m_lfInstrumentMark, v >= 1.72 ? src.header.m_lfInstrumentMark : sys));
        EXPECT_TRUE(sameFont(h.m_lfExtra, v >= 1.8 ? src.header.m_lfExtra : sys));
        EXPECT_TRUE(sameFont(h.m_lfRehearsalMark, v >= 1.8 ? src.header.m_lfRehearsalMark : sys));
        // The source has 0 and the default is 1, so a value left at its default cannot pass for
        // one that was read.
        EXPECT_EQ(h.m_nRehearsalMarkFrame, v >= 1.8 ? 0 : 1);
        EXPECT_TRUE(sameFont(h.m_lfLyric, src.header.m_lfLyric));
        EXPECT_STREQ(h.m_szVersion, version);

        EXPECT_EQ(r.Part(1).m_byFlags, v >= 1.72 ? 3 : 0);
        // The source part is inactive. Files before 1.8 do not say so, and the part comes back
        // active.
        EXPECT_EQ(r.Part(1).m_bActive, v >= 1.8 ? FALSE : TRUE);
        CQuelmoMeasure& m = r.Measure0();
        EXPECT_EQ(m.m_nBarSetting[0], v >= 1.8 ? 2 : 1);
        EXPECT_EQ(m.m_arAcmp.GetSize(), v >= 1.7 ? 1 : 0);
        for (int n : {m.m_arWaves.GetSize(), m.m_arAnnAliases.GetSize(), m.m_arChordNames.GetSize(),
                      m.m_arRehearsalMarks.GetSize()})
            EXPECT_EQ(n, v >= 1.8 ? 1 : 0);
        EXPECT_EQ(m.m_arLyrics[1]->m_nHyphenOffset, v >= 1.71 ? 13 : 0);
        // Fingering (one per 16 symbols) is gone below 4.0.
        EXPECT_EQ(m.m_arSymbols.GetSize(), v >= 4.0 ? 16 : 15);
        bool hasFingering = false;
        for (const auto& s : m.m_arSymbols)
            hasFingering |= s->m_nKind == quelmo::kKindFingering;
        EXPECT_EQ(hasFingering, v >= 4.0);
        // Symbols 0, 3 and 4 are compared by index with the source, which relies on the dropped
        // fingering standing after them.
        EXPECT_EQ(m.GetSymbol(0)->m_crColor, v >= 1.72 ? src.Measure0().GetSymbol(0)->m_crColor : 0u);
        // Slur and tie option byte 3 come back through the doubling.
        for (int i : {3, 4})
            EXPECT_EQ(m.GetSymbol(i)->m_byOption[3], src.Measure0().GetSymbol(i)->m_byOption[3]);

        CQuelmoPage& page = *r.tune.m_arPages[0];
        EXPECT_EQ(page.m_arTexts[0]->m_nLinkType, v >= 1.81 ? 1 : 0);
        EXPECT_EQ(page.m_arTexts[0]->m_pLink == nullptr, v < 1.81);
        EXPECT_EQ(page.m_arStamps[0]->m_pLink == nullptr, v < 1.81);
        CQuelmoLine& filled = *page.m_arLines[1];
        // A filled figure from a file before 4.0 takes its own fill colour as line colour, and its
        // width becomes 0. This is the change that keeps the first store below 4.0 from being
        // compared.
        EXPECT_EQ(filled.m_crLine, v >= 4.0 ? src.tune.m_arPages[0]->m_arLines[1]->m_crLine : filled.m_crFill);
        EXPECT_EQ(filled.m_nWidth, v >= 4.0 ? 3 : 0);
        // The unknown picture format keeps its bytes from 1.8; older files
        // only hold DIBs.
        CQuelmoBitmap& unknown = *page.m_arBitmaps[1];
        // Format 7 has no decoder, so before 1.8 neither its number nor its five source bytes can
        // be stored.
        EXPECT_EQ(unknown.m_nFormat, v >= 1.8 ? 7 : 0);
        EXPECT_EQ(unknown.m_nSourceSize, v >= 1.8 ? 5 : 0);
        EXPECT_EQ(page.m_arBitmaps[0]->m_nDibSize, src.tune.m_arPages[0]->m_arBitmaps[0]->m_nDibSize);
        // Run-length and PNG pictures keep their source from 1.8; older files
        // get the drawn DIB.
        for (int i : {2, 3}) {
            const CQuelmoBitmap& was = *src.tune.m_arPages[0]->m_arBitmaps[i];
            const CQuelmoBitmap& pic = *page.m_arBitmaps[i];
            EXPECT_EQ(pic.m_nFormat, v >= 1.8 ? was.m_nFormat : 0);
            EXPECT_EQ(pic.m_nSourceSize, v >= 1.8 ? was.m_nSourceSize : 0);
            // Stops the test when the sizes differ, because the comparison below would otherwise
            // read past the shorter block.
            ASSERT_EQ(pic.m_nDibSize, was.m_nDibSize);
            EXPECT_EQ(0, std::memcmp(pic.m_pDib, was.m_pDib, size_t(pic.m_nDibSize)));
        }
    }
}

TEST(RoundTrip, TruncationAtEveryOffsetEndsInAnArchiveException)
{
    Score src;
    // The score is loaded once for each of its bytes, so the work grows with the square of its
    // size and a small shape matters.
    quelmo::testing::RichScoreShape shape = quelmo::testing::CompactShape();
    quelmo::testing::BuildRichScore(src.header, src.tune, shape);
    for (const char* version : {"4.04", "1.5"}) {
        SCOPED_TRACE(version);
        const Bytes full = src.Store(version);
        // Counted after storing, with the source score still alive, so that only blocks left
        // behind by the loads can change the number.
        const size_t blocks = plat::GlobalBlockCount();
        // Starts with an empty file and stops one byte short of the full one, which is loaded on
        // its own afterwards and has to succeed.
        for (size_t n = 0; n < full.size(); ++n) {
            Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
            // A file that ends within the first 536 bytes is refused as badIndex; from there on a
            // cut is reported as end-of-file.
            const int want = n < 536 ? CArchiveException::badIndex : CArchiveException::endOfFile;
            ASSERT_EQ(qt::LoadCause(cut), want) << "cut at " << n << " of " << full.size();
        }
        EXPECT_EQ(plat::GlobalBlockCount(), blocks);
        EXPECT_EQ(qt::LoadCause(full), -1);
    }
}

TEST(RoundTrip, CorruptBytesNeverCrashTheReader)
{
    // Every byte of a compact score set to a value that makes counts and sizes
    // negative or huge, and to one off by one; any outcome but a crash or a
    // leak is fine.
    Score src;
    quelmo::testing::RichScoreShape shape = quelmo::testing::CompactShape();
    quelmo::testing::BuildRichScore(src.header, src.tune, shape);
    const Bytes full = src.Store();
    const size_t blocks = plat::GlobalBlockCount();
    int loaded = 0;
    // The first 536 bytes stay intact, so the damage reaches the records behind them.
    for (size_t i = 536; i < full.size(); ++i) {
        // 0xFF in the high byte of a signed count makes it negative. Adding one moves a count just
        // past its data, and the cast wraps 0xFF to 0.
        for (BYTE v : {BYTE(0xFF), BYTE(full[i] + 1)}) {
            Bytes b = full;
            b[i] = v;
            // -1 means loaded and -2 a memory exception; larger values are archive causes. The two
            // excluded causes would mean that the reader used its archive in the wrong direction.
            const int cause = qt::LoadCause(b);
        // A picture whose data became bad fails the load as out of memory.
        ASSERT_TRUE(cause >= -2 && cause != CArchiveException::readOnly && cause != CArchiveException::writeOnly);
        loaded += cause == -1;
        }
    }
    // Many bytes are plain values such as colours or positions, so some damaged files must still
    // load. A reader that refused everything would otherwise pass.
    EXPECT_GT(loaded, 0);
    // Covers both outcomes: a finished load frees its blocks with the score, and a failed one must
    // free what it had read so far.
    EXPECT_EQ(plat::GlobalBlockCount(), blocks);
}
