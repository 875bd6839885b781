// Running texts, text extents, span partners, end and break marks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "plat/dc.h"
#include "plat/encoding.h"
#include "plat/time.h"
#include "plat/window.h"
#include "score/quelmo_doc.h"
#include "doc_test_util.h"
#include "test_support.h"

namespace {

using qt::HookDoc;

// Wednesday 1 May 2024, 14:05:09 UTC.
std::tm FixedTime()
{
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 mean May 2024. The fields not
    // assigned here stay 0 from the initializer, which agrees with the "+0000" wanted for %z.
    t.tm_year = 124;
    t.tm_mon = 4;
    t.tm_mday = 1;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_wday = 3;
    // Nothing here normalizes the struct, so the weekday and the day of the year must be set to
    // match the date by hand. January to April of a leap year have 31 + 29 + 31 + 30 = 121 days,
    // and %j prints that plus one, 122. The week numbers also follow from these two fields: (121 +
    // 7 - 3) / 7 = 17 for %U and (121 + 7 - 2) / 7 = 18 for %W.
    t.tm_yday = 121;
    t.tm_zone = "UTC";
    return t;
}

// Writes straight into the header fields, past the document's setters. Both fields are cleared
// first, so nothing of a longer earlier text is left behind the new one, and a call without a
// footer empties the footer.
void SetRunningTexts(CQuelmoDoc& doc, const char* pszHeader, const char* pszFooter = "")
{
    CQuelmoHeader& h = *doc.GetHeader();
    std::memset(h.m_szPageHeader, 0, sizeof h.m_szPageHeader);
    std::memset(h.m_szPageFooter, 0, sizeof h.m_szPageFooter);
    // The copy stops one byte short of the field, so the last zero from memset stays as the
    // terminator however long the text is. A text that is too long is cut without a message.
    std::strncpy(h.m_szPageHeader, pszHeader, sizeof h.m_szPageHeader - 1);
    std::strncpy(h.m_szPageFooter, pszFooter, sizeof h.m_szPageFooter - 1);
}

// Expands the header text with the default capacity, which is why the buffer must have
// kRunningTextBufferSize bytes. The page is an index from 0, while %P prints it from 1.
std::string Header(CQuelmoDoc& doc, int nPage)
{
    char sz[quelmo::kRunningTextBufferSize];
    EXPECT_TRUE(doc.ExpandRunningText1(sz, nPage));
    return sz;
}

TEST(DocRunningTexts, EveryMacro)
{
    const std::tm now = FixedTime();
    // The clock is fixed before any expansion, since the time codes take the date from there and
    // not from an argument.
    plat::test::SetLocalTime(&now);
    CQuelmoDoc doc;
    // The title goes through AnsiText just as the wanted strings do, because the comparison is
    // made byte by byte.
    std::strcpy(doc.GetTune()->m_szTitle, AnsiText("夜想曲"));
    doc.SetTitle("nocturne.qdf");
    struct Case {
        const char* text;
        std::string want;
    };
    // Case matters in the codes: %P is the page and %p the half of the day, %T the title and %F
    // the document's name. An unknown code disappears together with its percent sign, so
    // "a%qb%ec%Ed%0" leaves "abcd". The literal before "3" is split because a hex escape would
    // otherwise take the digit as its own.
    const Case cases[] = {
        {"- %P -", "- 3 -"},
        {"%T", AnsiText("夜想曲")},
        {"%F", "nocturne.qdf"},
        {"%Y %y %m %d", "2024 24 05 01"},
        {"%H:%M:%S %I %p", "14:05:09 02 PM"},
        {"%a %A %b %B", "Wed Wednesday May May"},
        {"%c|%x|%X", "05/01/24 14:05:09|05/01/24|14:05:09"},
        {"%j %w %U %W", "122 3 17 18"},
        {"%Z %z", "UTC +0000"},
        {"100%%", "100%"},
        {"end%", "end"},             // a percent sign that ends the text
        {"a%qb%ec%Ed%0", "abcd"},    // codes the runtime does not know
        {"%\x82\xa0x", "x"},         // a double-byte character after % goes whole
        {"\x82\xa0%P", "\x82\xa0" "3"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases run through the footer with an empty header, so a mix-up of the two fields
        // would give empty results. The header gets its own check after the loop.
        SetRunningTexts(doc, "", c.text);
        char sz[quelmo::kRunningTextBufferSize];
        EXPECT_TRUE(doc.ExpandRunningText2(sz, 2));
        EXPECT_EQ(std::string(sz), c.want);
    }
    SetRunningTexts(doc, "%P/%T", "");
    EXPECT_EQ(Header(doc, 0), "1/" + std::string(AnsiText("夜想曲")));
}

TEST(DocRunningTexts, TheRealClockGivesTheYear)
{
    CQuelmoDoc doc;
    SetRunningTexts(doc, "%Y");
    std::tm now{};
    // The wanted year comes from the same clock that the expansion reads, so no date has to be
    // fixed. Without a valid reading there is nothing to compare with, hence the ASSERT.
    ASSERT_TRUE(plat::LocalTimeNow(now));
    EXPECT_EQ(Header(doc, 0), std::to_string(now.tm_year + 1900));
}

TEST(DocRunningTexts, AnExpansionStaysInsideItsBuffer)
{
    const std::tm now = FixedTime();
    plat::test::SetLocalTime(&now);
    CQuelmoDoc doc;
    // 21 dates of 17 characters: 357 for a buffer of 320.
    SetRunningTexts(doc, "%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c");
    // The 80 bytes past the capacity of 320 act as a guard zone: a single write beyond the limit
    // would replace a 'Z'.
    std::vector<char> buffer(400, 'Z');
    EXPECT_TRUE(doc.ExpandRunningText1(buffer.data(), 0));
    // The buffer is filled up to its terminator: 319 characters are 18 whole dates (306) and the
    // first 13 characters of the next one. A result may therefore be cut in the middle of a macro.
    EXPECT_EQ(std::strlen(buffer.data()), quelmo::kRunningTextBufferSize - 1);
    EXPECT_EQ(std::string(buffer.data(), 17), "05/01/24 14:05:09");
    for (size_t i = quelmo::kRunningTextBufferSize; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 'Z') << i;

    // A smaller stated capacity; a double-byte character is not cut.
    std::strcpy(doc.GetTune()->m_szTitle, AnsiText("あいう"));
    // The title has three characters of two bytes. Capacity 6 leaves 5 bytes for text, so two
    // characters fit and the odd byte stays unused; capacity 4 leaves 3 bytes and room for one
    // character; capacity 1 holds the terminator alone.
    SetRunningTexts(doc, "%T");
    char sz[8];
    std::memset(sz, 'Z', sizeof sz);
    EXPECT_TRUE(doc.ExpandRunningText1(sz, 0, 6));
    EXPECT_EQ(std::string(sz), AnsiText("あい"));
    EXPECT_EQ(sz[6], 'Z');
    EXPECT_TRUE(doc.ExpandRunningText1(sz, 0, 4));
    EXPECT_EQ(std::string(sz), AnsiText("あ"));
    EXPECT_TRUE(doc.ExpandRunningText1(sz, 0, 1));
    EXPECT_EQ(std::string(sz), "");
    // With no capacity there is no room even for the terminator, so the call fails instead of
    // giving an empty text. A null buffer is answered the same way.
    EXPECT_FALSE(doc.ExpandRunningText1(sz, 0, 0));
    EXPECT_FALSE(doc.ExpandRunningText1(nullptr, 0));

    // A source without its terminator is read to the end of its field.
    CQuelmoHeader& h = *doc.GetHeader();
    // The whole field is overwritten, its terminator included. The footer gets another letter so
    // that a read running on into it would show up as 'b' in the result.
    std::memset(h.m_szPageHeader, 'a', sizeof h.m_szPageHeader);
    std::memset(h.m_szPageFooter, 'b', sizeof h.m_szPageFooter);
    EXPECT_EQ(Header(doc, 0), std::string(64, 'a'));
}

TEST(DocRunningTexts, TimeCodesOfTheFormatter)
{
    const std::tm now = FixedTime();
    char sz[128];
    EXPECT_TRUE(quelmo::FormatTimeCode('Y', now, sz, sizeof sz));
    EXPECT_STREQ(sz, "2024");
    // A result that does not fit is empty.
    EXPECT_TRUE(quelmo::FormatTimeCode('c', now, sz, 10));
    // The date needs 17 characters and a terminator, more than the 10 bytes given. The call still
    // returns TRUE because the code is known, and the empty string shows that the earlier "2024"
    // was cleared.
    EXPECT_STREQ(sz, "");
    // FALSE means an unknown code, as opposed to a result that is too long. Several of these
    // letters are valid for strftime but are refused here; F and T have a meaning of their own in
    // the running texts. The zero character is what follows a percent sign at the end of a text.
    for (char c : {'e', 'D', 'F', 'T', 'n', 'q', 'E', 'O', '\0'}) {
        SCOPED_TRACE(int(c));
        EXPECT_FALSE(quelmo::FormatTimeCode(c, now, sz, sizeof sz));
        EXPECT_STREQ(sz, "");
    }
}

// ---------------------------------------------------------------------------
// Text of several lines

TEST(DocTextSize, LinesWithFixedMetrics)
{
    // Every character 10 wide, every line 20 high.
    const auto extent = [](LPCSTR, int n) { return SIZE{10 * n, 20}; };
    struct Case {
        const char* text;
        SIZE want;
    };
    // A carriage return ends a line, while a line feed is dropped and has no width. So "ab\ncd" is
    // one line of four characters, and "ab\r" has a second, empty line. The width is that of the
    // widest line: "a\r\rbcd" has three lines of 1, 0 and 3 characters, giving 30 by 60.
    const Case cases[] = {
        {"ab\r\nc", {20, 40}}, {"", {0, 20}},         {"ab\r", {20, 40}}, {"a\r\rbcd", {30, 60}},
        {"ab\ncd", {40, 20}},  {"\r\n\r\n", {0, 60}}, {"abc", {30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quelmo::MeasureTextLines(c.text, extent, 20), c.want);
    }
    EXPECT_EQ(quelmo::MeasureTextLines(nullptr, extent, 20), (SIZE{0, 0}));
    // The line handed over is the line without its line feeds.
    std::vector<std::string> lines;
    // The callback records what it is handed. The line feed sits inside the first line, so the
    // text has to be joined around it before measuring: "x\ny" arrives as "xy" with length 2.
    quelmo::MeasureTextLines(
        "x\ny\rz",
        [&](LPCSTR p, int n) {
            lines.emplace_back(p, size_t(n));
            return SIZE{};
        },
        1);
    EXPECT_EQ(lines, (std::vector<std::string>{"xy", "z"}));
}

TEST(DocTextSize, LinesOnTheScreensFont)
{
    CQuelmoDoc doc;
    LOGFONT lf = quelmo::DefaultLogFont();
    std::strcpy(lf.lfFaceName, "Liberation Sans");
    lf.lfHeight = -20;
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));

    // A client DC for no window covers the screen. The reference sizes are measured on it directly
    // with the same font, so the test does not depend on the pixel sizes of an installed font.
    CClientDC dc(nullptr);
    CFont* pOld = dc.SelectObject(&font);
    SIZE ab{}, abc{};
    ::GetTextExtentPoint32(dc, "ab", 2, &ab);
    ::GetTextExtentPoint32(dc, "abcdef", 6, &abc);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    // The old font goes back before the CFont is destroyed, since GDI does not delete a font that
    // is still selected into a DC.
    dc.SelectObject(pOld);
    // These floors keep the comparisons below from passing on measurements that are all zero.
    ASSERT_GT(ab.cx, 5);
    ASSERT_GT(tm.tmHeight, 10);

    SIZE sz{-1, -1};
    EXPECT_EQ(doc.GetMultiLineTextSize(&sz, "ab\r\nc", &font), &sz);
    EXPECT_EQ(sz.cx, ab.cx); // "ab" is wider than "c"
    // The tolerance is one pixel for each line, here two lines and below three, because the line
    // height used may differ slightly from tmHeight. The widths must agree exactly.
    EXPECT_GE(sz.cy, 2 * tm.tmHeight - 2);
    EXPECT_LE(sz.cy, 2 * tm.tmHeight + 2);
    doc.GetMultiLineTextSize(&sz, "c\r\nabcdef\r", &font);
    EXPECT_EQ(sz.cx, abc.cx);
    EXPECT_GE(sz.cy, 3 * tm.tmHeight - 3);
    EXPECT_LE(sz.cy, 3 * tm.tmHeight + 3);
    doc.GetMultiLineTextSize(&sz, "", &font);
    EXPECT_EQ(sz, (SIZE{0, tm.tmHeight}));
    doc.GetMultiLineTextSize(&sz, nullptr, &font);
    EXPECT_EQ(sz, (SIZE{0, 0}));
    EXPECT_EQ(doc.GetMultiLineTextSize(nullptr, "a", &font), nullptr);
}

// ---------------------------------------------------------------------------
// Spans

using Path5 = std::array<int, 5>;

// Appends, so a symbol's index is the number of symbols added to that measure before it, and the
// paths in the tests depend on the order of these calls. The option bytes are the symbol's own id,
// the id of its partner and the distance to the partner in measures.
CQuelmoSymbol* AddSymbol(CQuelmoDoc& doc, int p, int s, int t, int m, WORD nKind, BYTE byId, BYTE byPartner,
                         BYTE byMeasures)
{
    CQuelmoMeasure* pMeasure = doc.GetMeasure(p, s, t, m);
    CQuelmoSymbol* pSymbol = pMeasure->InsertSymbol(pMeasure->m_arSymbols.GetSize());
    pSymbol->m_nKind = nKind;
    pSymbol->m_byOption[0] = byId;
    pSymbol->m_byOption[1] = byPartner;
    pSymbol->m_byOption[2] = byMeasures;
    return pSymbol;
}

// Pages 0 and 1, each with two systems of parts 0 and 1 of 2 measures.
void BuildPages(CQuelmoDoc& doc, int nPages = 2)
{
    for (int p = 0; p < nPages; ++p) {
        CQuelmoPage* page = doc.GetTune()->InsertPage(p);
        for (int s = 0; s < 2; ++s) {
            CQuelmoSystem* system = page->InsertSystem(s);
            for (int t = 0; t < 2; ++t) {
                CQuelmoPart* part = system->InsertPart(t);
                // Both parts get the same numbers, with gaps between systems and pages so that a
                // wrong position shows in the number. Page 1, system 1, measure 1 gives 10 + 4 + 1
                // + 1 = 16.
                for (int m = 0; m < 2; ++m)
                    part->InsertMeasure(m)->m_nNumber = SHORT(10 * p + 4 * s + m + 1);
            }
        }
    }
}

TEST(DocSpans, PartnersAcrossMeasuresSystemsAndPages)
{
    CQuelmoDoc doc;
    BuildPages(doc);
    AddSymbol(doc, 0, 0, 1, 0, 4, 1, 0, 0); // something else first
    // The two ends point at each other: id 2 looks for partner 7, and the end below has id 7 and
    // looks for 2. Both carry the same distance, which is counted forward from the start and
    // backward from the end.
    CQuelmoSymbol* slur = AddSymbol(doc, 0, 0, 1, 0, 130, 2, 7, 1);
    CQuelmoSymbol* slurEnd = AddSymbol(doc, 0, 0, 1, 1, 166, 7, 2, 1);
    CQuelmoSymbol* hairpin = AddSymbol(doc, 0, 0, 1, 1, 117, 3, 5, 1); // into the next system
    AddSymbol(doc, 0, 1, 1, 0, 4, 1, 0, 0);
    CQuelmoSymbol* hairpinEnd = AddSymbol(doc, 0, 1, 1, 0, 159, 5, 3, 1);
    // The distance runs through the measures of the same part without regard to systems and pages.
    // From the last measure of page 0, one step reaches measure 0 of page 1 and the second step
    // measure 1, where the end is.
    CQuelmoSymbol* volta = AddSymbol(doc, 0, 1, 1, 1, 128, 4, 9, 2); // onto the next page
    CQuelmoSymbol* voltaEnd = AddSymbol(doc, 1, 0, 1, 1, 170, 9, 4, 2);
    struct Case {
        const char* name;
        Path5 from;
        bool bForward;
        CQuelmoSymbol* want;
        Path5 at;
    };
    const Case cases[] = {
        {"slur", {0, 0, 1, 0, 1}, true, slurEnd, {0, 0, 1, 1, 0}},
        {"slur back", {0, 0, 1, 1, 0}, false, slur, {0, 0, 1, 0, 1}},
        {"over a system end", {0, 0, 1, 1, 1}, true, hairpinEnd, {0, 1, 1, 0, 1}},
        {"back over a system end", {0, 1, 1, 0, 1}, false, hairpin, {0, 0, 1, 1, 1}},
        {"over a page end", {0, 1, 1, 1, 0}, true, voltaEnd, {1, 0, 1, 1, 0}},
        {"back over a page end", {1, 0, 1, 1, 0}, false, volta, {0, 1, 1, 1, 0}},
        {"not a span", {0, 0, 1, 0, 0}, true, nullptr, {}},
        {"an end has no end", {0, 0, 1, 1, 0}, true, nullptr, {}},
        {"a start has no start", {0, 0, 1, 0, 1}, false, nullptr, {}},
        {"no such symbol", {0, 0, 1, 0, 5}, true, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The -9 values show whether the search wrote its out parameters. When it finds nothing it
        // must leave all five as they were.
        Path5 at{-9, -9, -9, -9, -9};
        const auto& f = c.from;
        CQuelmoSymbol* got = c.bForward
                                 ? doc.FindSpanEnd(f[0], f[1], f[2], f[3], f[4], &at[0], &at[1], &at[2], &at[3], &at[4])
                                 : doc.FindSpanStart(f[0], f[1], f[2], f[3], f[4], &at[0], &at[1], &at[2], &at[3], &at[4]);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(at, (c.want ? c.at : Path5{-9, -9, -9, -9, -9}));
    }
    // Out pointers are optional.
    EXPECT_EQ(doc.FindSpanEnd(0, 0, 1, 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr), slurEnd);

    // A partner id that is not there, and an offset past the score.
    slur->m_byOption[1] = 8;
    // Part 1 has four more measures after this one, all on page 1, so a distance of 5 runs off the
    // end of the score.
    volta->m_byOption[2] = 5;
    int page = -9;
    EXPECT_EQ(doc.FindSpanEnd(0, 0, 1, 0, 1, &page, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(doc.FindSpanEnd(0, 1, 1, 1, 0, &page, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(page, -9);
}

// ---------------------------------------------------------------------------
// End and break marks

TEST(DocMarks, CollectedAfterALoadAndColoured)
{
    CQuelmoDoc doc;
    BuildPages(doc, 3);
    AddSymbol(doc, 0, 0, 0, 1, 150, 1, 0, 0);               // an earlier end mark
    AddSymbol(doc, 0, 1, 0, 0, 151, 1, 0, 0);               // a break mark
    AddSymbol(doc, 0, 1, 1, 0, 151, 1, 0, 0);               // its partner in part 1
    AddSymbol(doc, 1, 0, 0, 0, 4, 1, 0, 0);
    AddSymbol(doc, 1, 0, 0, 0, 150, 2, 0, 0);               // the end mark
    AddSymbol(doc, 1, 0, 1, 0, 150, 1, 0, 0);               // in part 1: the first of two
    AddSymbol(doc, 1, 0, 1, 0, 150, 2, 0, 0);               // the last one, coloured
    AddSymbol(doc, 1, 1, 0, 1, 151, 1, 0, 0);               // a break after the end
    AddSymbol(doc, 2, 0, 1, 0, 150, 1, 0, 0);               // part 1 alone gives no position
    const std::string path = plat::test::TempPath("marks.qdf");
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));

    CQuelmoDoc loaded;
    // No CollectEndMarks call follows, so the positions and colours checked below must come from
    // the load itself.
    ASSERT_TRUE(loaded.OnOpenDocument(path.c_str()));
    int p = -9, s = -9, m = -9;
    EXPECT_TRUE(loaded.GetEndMarkPos(&p, &s, &m));
    // The position is that of the last end mark in part 0. The earlier one on page 0 gives way to
    // it, and the one on page 2 is in part 1 only.
    EXPECT_EQ((std::array<int, 3>{p, s, m}), (std::array<int, 3>{1, 0, 0}));
    // The pages shown stop at the end mark, index 1 and thus 2 pages, while the last page index
    // still counts the whole score. The last measure number is likewise that of the marked
    // measure, 10 + 0 + 0 + 1.
    EXPECT_EQ(loaded.GetShownPageCount(), 2);
    EXPECT_EQ(loaded.GetLastPageIndex(), 2);
    EXPECT_EQ(loaded.GetLastMeasureNumber(), 11);
    CUIntArray pages, systems, measures;
    EXPECT_TRUE(loaded.GetBreakMarks(pages, systems, measures));
    ASSERT_EQ(pages.GetSize(), 2);
    ASSERT_EQ(systems.GetSize(), 2);
    ASSERT_EQ(measures.GetSize(), 2);
    // The three arrays run in parallel, one entry for each break. The mark in part 1 adds no
    // second entry for its measure, and a break behind the end mark is still listed.
    EXPECT_EQ((std::array<UINT, 6>{pages[0], systems[0], measures[0], pages[1], systems[1], measures[1]}),
              (std::array<UINT, 6>{0, 1, 0, 1, 1, 1}));

    struct Colour {
        Path5 at;
        COLORREF want;
    };
    // 255 is pure red in a COLORREF. The three zeros are an ordinary symbol, an end mark followed
    // by another in the same measure, and a mark in part 1 on a page where part 0 has none.
    const Colour colours[] = {
        {{0, 0, 0, 1, 0}, 255}, {{0, 1, 0, 0, 0}, 255}, {{0, 1, 1, 0, 0}, 255}, {{1, 0, 0, 0, 0}, 0},
        {{1, 0, 0, 0, 1}, 255}, {{1, 0, 1, 0, 0}, 0},   {{1, 0, 1, 0, 1}, 255}, {{1, 1, 0, 1, 0}, 255},
        {{2, 0, 1, 0, 0}, 0},
    };
    for (const Colour& c : colours) {
        SCOPED_TRACE(testing::Message() << c.at[0] << c.at[1] << c.at[2] << c.at[3] << c.at[4]);
        EXPECT_EQ(loaded.GetSymbolMarkColor(c.at[0], c.at[1], c.at[2], c.at[3], c.at[4]), c.want);
    }

    // The marks describe the score as it was collected.
    ASSERT_TRUE(loaded.DeleteSymbol(1, 0, 0, 0, 1));
    // The deleted mark still counts until the marks are collected again, so measure 1 remains
    // behind it. Collecting then falls back to the earlier mark on page 0.
    EXPECT_TRUE(loaded.IsAfterEndMark(1, 0, 1));
    loaded.CollectEndMarks();
    EXPECT_TRUE(loaded.GetEndMarkPos(&p, &s, &m));
    EXPECT_EQ((std::array<int, 3>{p, s, m}), (std::array<int, 3>{0, 0, 1}));
}

TEST(DocMarks, WithoutMarks)
{
    CQuelmoDoc doc;
    int p = -9, s = -9, m = -9;
    // An empty score.
    EXPECT_FALSE(doc.GetEndMarkPos(&p, &s, &m));
    // FALSE does not mean that the out parameters were left alone: an empty score sets them to -1,
    // and a score without an end mark sets them to its last measure.
    EXPECT_EQ((std::array<int, 3>{p, s, m}), (std::array<int, 3>{-1, -1, -1}));
    EXPECT_EQ(doc.GetLastMeasureNumber(), 0);
    EXPECT_EQ(doc.GetShownPageCount(), 0);
    EXPECT_EQ(doc.GetLastPageIndex(), -1);

    BuildPages(doc);
    doc.CollectEndMarks();
    EXPECT_FALSE(doc.GetEndMarkPos(&p, &s, &m));
    EXPECT_EQ((std::array<int, 3>{p, s, m}), (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(doc.GetLastMeasureNumber(), 16);
    EXPECT_EQ(doc.GetShownPageCount(), 2);
    EXPECT_FALSE(doc.IsAfterEndMark(1, 1, 5));
    EXPECT_FALSE(doc.GetEndMarkPos(nullptr, nullptr, nullptr));
    CUIntArray pages, systems, measures;
    // The leftover 7 shows that the arrays are not cleared when there are no break marks, so a
    // caller must go by the return value.
    pages.Add(7);
    EXPECT_FALSE(doc.GetBreakMarks(pages, systems, measures));
    ASSERT_EQ(pages.GetSize(), 1);
    EXPECT_EQ(pages[0], 7u);
}

TEST(DocMarks, DefaultStaffHeight)
{
    CQuelmoDoc doc;
    // 8.5 / 25.4 * 144 is 48.19, rounded to 48. This height applies while the score has no part;
    // after that, part (0, 0, 0) supplies it.
    EXPECT_EQ(doc.GetDefaultStaffHeight(), 48); // 8.5 mm at 144 dpi
    BuildPages(doc, 1);
    doc.GetPart(0, 0, 0)->m_nStaffHeight = 60;
    EXPECT_EQ(doc.GetDefaultStaffHeight(), 60);
}

} // namespace
