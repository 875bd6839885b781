// The writer and the reader against bytes laid out by hand from the format.
#include <gtest/gtest.h>

#include <cstring>

#include "plat/encoding.h"
#include "score/quelmo.h"
#include "score/quelmo_io.h"
#include "score/testing/rich_score.h"
#include "test_util.h"

using qt::Bytes;
using qt::Layout;

namespace {

// The gate is inclusive, so 4.04 has the fields introduced at 4.04. The comparison has no
// tolerance: ParseVersion must not give a double even slightly below the literal, or the field
// would drop out of the layout.
bool AtLeast(double v, double gate) { return v >= gate; }

// Appends the 128 signature bytes. They are spelled out here instead of taken from
// quelmo::FileSignature(), so a change to that constant shows up as a failure. Returning the
// layout lets calls be chained.
Layout& Signature(Layout& l)
{
    const BYTE sjis[] = {0x8A, 0x79, 0x95, 0x88, 0x8B, 0x4C, 0x8F, 0x71,
                         0x83, 0x74, 0x83, 0x40, 0x83, 0x43, 0x83, 0x8B};
    l.raw("VEMKA MUSICAL INST. MFG. CO., LTD. ", 35).raw(sjis, sizeof sjis).u8(0x1A);
    // 35 bytes of text, the 16 of sjis and the closing 0x1A make 52; zeros fill the rest of the
    // field.
    return l.zeros(128 - 52);
}

// The header and tune of a new score as the file holds them, field by field.
Bytes EmptyLayout(const char* pszVersion)
{
    // The parsed number selects the fields, while the original text is what goes into the version
    // field.
    const double v = quelmo::ParseVersion(pszVersion);
    const LOGFONT sys = qt::SystemFont();
    Layout l;
    Signature(l);
    // With 128 bytes of signature and 384 of comment, the version starts at 512, the creator at
    // 520 and the creator version at 528. The platform byte follows at 536. Other tests patch
    // files at these offsets.
    l.zeros(384).text(pszVersion, 8).zeros(8).zeros(8);
    l.u8(0).u8(5).i16(210).i16(297).u8(0);
    l.i16(15).i16(20).i16(15).i16(15).i16(144);
    l.rect(0, 0, 0, 0).u8(2).zeros(64).font(sys);
    // From 4.04 a colour of 4 bytes follows each font of the header. It has its own gate because
    // most of these fonts are older than their colours, and it must sit directly behind its font,
    // not at the end of the record.
    if (AtLeast(v, 4.04))
        l.i32(0);
    l.rect(0, 0, 0, 0).u8(1).zeros(64).font(sys);
    if (AtLeast(v, 4.04))
        l.i32(0);
    l.font(sys);
    if (AtLeast(v, 4.04))
        l.i32(0);
    l.font(sys);
    if (AtLeast(v, 4.04))
        l.i32(0);
    l.text("Nimb", 32).i16(0).i16(0).i16(0).i16(0);
    if (AtLeast(v, 1.7))
        l.i16(0).font(sys);
    if (AtLeast(v, 4.04))
        l.i32(0);
    if (AtLeast(v, 1.72))
        l.font(sys);
    if (AtLeast(v, 4.04))
        l.i32(0);
    // 1.8 brings two fonts and a 16-bit value, together 102 bytes, which is the step from 1592 to
    // 1694 in the size table below.
    if (AtLeast(v, 1.8))
        l.font(sys);
    if (AtLeast(v, 4.04))
        l.i32(0);
    if (AtLeast(v, 1.8))
        l.font(sys).i16(1);
    if (AtLeast(v, 4.04))
        l.i32(0);
    // The tune.
    l.rect(0, 0, 0, 0).zeros(64).font(sys);
    // The tune's first four colours arrive at 4.0 and its last only at 4.04. A 4.0 file therefore
    // has 16 bytes of colours, and 4.04 adds eight in the header and one here, 36 bytes.
    if (AtLeast(v, 4.0))
        l.i32(0);
    l.rect(0, 0, 0, 0).rect(0, 0, 0, 0).rect(0, 0, 0, 0).zeros(3 * 64).font(sys).font(sys).font(sys);
    if (AtLeast(v, 4.0))
        l.i32(0).i32(0).i32(0);
    l.i16(0).u8(1).u8(4).u8(4).u8(0).u8(0).u8(0).u8(0).i16(0).font(sys);
    if (AtLeast(v, 4.04))
        l.i32(0);
    // The page count, 0 for a new score. It is the last field, so in a 4.04 file of 1746 bytes it
    // lies at offset 1744.
    l.i16(0);
    return l.b;
}

// Stores the record, compares it with the layout, loads the layout and
// stores the result again.
template <class T>
void CheckRecord(T& obj, const Bytes& layout, const char* pszVersion = "4.04")
{
    SCOPED_TRACE(pszVersion);
    qt::ExpectSameBytes(qt::StoreRecord(obj, pszVersion), layout);
    // The type must be default constructible. Fields that a version does not carry keep the
    // constructor's values here.
    T back;
    EXPECT_EQ(qt::LoadRecord(back, layout, quelmo::ParseVersion(pszVersion)), 0u);
    // Compares bytes rather than members, so one helper serves every record type. A member that
    // the format leaves out is not noticed; tests that care about one check it separately.
    qt::ExpectSameBytes(qt::StoreRecord(back, pszVersion), layout);
}

} // namespace

TEST(Format, EmptyScoreSizePerStoreVersion)
{
    // The sizes change only where a gate adds fields: 1.71 to 1.72 adds one font of 50 bytes, 1.5
    // to 1.7 a font and a 16-bit value. 4.99 equals 4.04 because no gate lies between them.
    const struct {
        const char* version;
        size_t size;
    } cases[] = {
        {"4.04", 1746}, {"4.99", 1746}, {"4.0", 1710}, {"3.0", 1694}, {"1.81", 1694}, {"1.8", 1694},
        {"1.72", 1592}, {"1.71", 1542}, {"1.7", 1542}, {"1.5", 1490}, {"1.0", 1490},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes b = qt::EmptyScore(c.version);
        EXPECT_EQ(b.size(), c.size);
        qt::ExpectSameBytes(b, EmptyLayout(c.version));
        // LoadCause answers -1 when the load raises no archive exception.
        EXPECT_EQ(qt::LoadCause(b), -1);
    }
}

TEST(Format, FixedOffsetsOfTheHeader)
{
    CQuelmoHeader h;
    CQuelmoTune t;
    // The values have different bytes in every place, so a swapped byte order cannot pass: 0x1234
    // must be stored as 34 12, and the lyric colour as C3 B2 A1 00.
    h.m_nResolution = 0x1234;
    h.m_crLyric = 0xA1B2C3;
    std::strcpy(h.m_szMusicFont, "Zz");
    std::strcpy(t.m_szTitle, "T");
    t.m_crMeasureNumber = 0x0C0B0A;
    Bytes b = quelmo::StoreScore(h, t);
    EXPECT_EQ(0, std::memcmp(&b[512], "4.04\0\0\0\0", 8));
    EXPECT_EQ(b[551], 0x34);
    EXPECT_EQ(b[552], 0x12);
    EXPECT_EQ((Bytes(b.begin() + 911, b.begin() + 915)), (Bytes{0xC3, 0xB2, 0xA1, 0x00}));
    EXPECT_EQ(b[915], 'Z');
    EXPECT_EQ(b[1183], 'T');
    // The measure number colour fills the four bytes from 1740 and ends right before the page
    // count at 1744.
    EXPECT_EQ((Bytes(b.begin() + 1740, b.begin() + 1744)), (Bytes{0x0A, 0x0B, 0x0C, 0x00}));
}

TEST(Format, SymbolRecord)
{
    CQuelmoSymbol s;
    s.m_nKind = 0x8004;
    s.m_nPos[0] = 0x00020001;
    s.m_nPos[3] = -1;
    s.m_arRefs.Add(7);
    s.m_arRefs.Add(9);
    for (int i = 0; i < 16; ++i)
        s.m_byOption[i] = BYTE(0xA0 + i);
    s.m_nTick[0] = 0x0180;
    s.m_nTick[1] = 0xFFFF;
    s.m_crColor = 0x00112233;
    s.m_crMark = 0x00FF00FF;
    // Set although the layout below has no place for it: the work value belongs to memory only.
    // The same goes for m_crMark above.
    s.m_nWork1 = 5;

    Layout base;
    // Every group is preceded by a 16-bit count: 4 positions, 2 links of one byte each, 16 options
    // and 2 ticks. The next test uses counts other than these.
    base.i16(0x8004).i16(4).i32(0x00020001).i32(0).i32(0).i32(-1).i16(2).u8(7).u8(9).i16(16);
    for (int i = 0; i < 16; ++i)
        base.u8(0xA0 + i);
    base.i16(2).i16(0x0180).i16(0xFFFF);
    // The colour is present from 1.72 on, so the record at 1.71 ends after the ticks.
    Layout withColor = base;
    withColor.i32(0x00112233);
    CheckRecord(s, withColor.b, "1.72");
    CheckRecord(s, base.b, "1.71");
}

TEST(Format, SymbolCountsDifferingFromFourSixteenTwo)
{
    // Six positions, twenty options, three ticks: the first ones are kept and
    // the stream stays in step.
    Layout more;
    // Surplus entries must be read and dropped. The colour 0x55 at the end proves it: had the
    // reader stopped after four positions, it would take the fifth for the next count and never
    // reach 0x55.
    more.i16(4).i16(6);
    for (int i = 1; i <= 6; ++i)
        more.i32(i * 0x10001);
    more.i16(0).i16(20);
    for (int i = 0; i < 20; ++i)
        more.u8(i + 1);
    more.i16(3).i16(10).i16(20).i16(30).i32(0x55);
    CQuelmoSymbol a;
    EXPECT_EQ(qt::LoadRecord(a, more.b), 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.m_nPos[i], (i + 1) * 0x10001);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.m_byOption[i], i + 1);
    EXPECT_EQ(a.m_nTick[0], 10);
    EXPECT_EQ(a.m_nTick[1], 20);
    EXPECT_EQ(a.m_crColor, 0x55u);

    // Two positions, no options, one tick: the rest keeps its defaults.
    Layout fewer;
    // The counts 2, 0 and 1 are honoured as they stand. Reading the usual 4, 16 and 2 here would
    // run into the following fields.
    fewer.i16(4).i16(2).i32(0x30003).i32(0x40004).i16(0).i16(0).i16(1).i16(99).i32(0);
    CQuelmoSymbol b;
    EXPECT_EQ(qt::LoadRecord(b, fewer.b), 0u);
    EXPECT_EQ(b.m_nPos[1], 0x40004);
    EXPECT_EQ(b.m_nPos[2], 0);
    EXPECT_EQ(b.m_nPos[3], 0);
    EXPECT_EQ(b.m_byOption[0], 0);
    EXPECT_EQ(b.m_nTick[0], 99);
    EXPECT_EQ(b.m_nTick[1], 0);
}

TEST(Format, SlurAndTieOptionThreeBefore172)
{
    // (kind, stored byte, value in memory, version)
    const struct {
        WORD kind;
        BYTE stored;
        BYTE memory;
        const char* version;
    } cases[] = {
        {130, 0xF0, 0xF8, "1.7"},  {131, 0xF0, 0xF8, "1.71"}, {130, 0x28, 0x14, "1.7"},
        {130, 0x7E, 0x3F, "1.7"},  {130, 0x80, 0xC0, "1.7"},  {130, 0xF0, 0xF0, "1.72"},
        {4, 0xF0, 0xF0, "1.7"},    {129, 0xF0, 0xF0, "1.7"},
    };
    // Below 1.72 the kinds 130 and 131 keep option 3 doubled, as a signed byte: stored 0xF0 is -16
    // and becomes -8, or 0xF8, and 0x80 is -128 and becomes -64, or 0xC0. Other kinds, and files
    // from 1.72, are left alone. The stored bytes are even, so halving and doubling returns them
    // exactly.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << int(c.stored) << " " << c.version);
        Layout l;
        l.i16(c.kind).i16(4).zeros(16).i16(0).i16(16).u8(1).u8(2).u8(3).u8(c.stored).zeros(12).i16(2).i16(0).i16(0);
        if (quelmo::ParseVersion(c.version) >= 1.72)
            l.i32(0);
        // CheckRecord takes a reference that is not const, so the lambda fills a static symbol and
        // returns its address. Reset clears what the previous row left.
        CheckRecord(*[&] {
            static CQuelmoSymbol s;
            s.Reset();
            s.m_nKind = c.kind;
            s.m_byOption[0] = 1;
            s.m_byOption[1] = 2;
            s.m_byOption[2] = 3;
            s.m_byOption[3] = c.memory;
            return &s;
        }(), l.b, c.version);
        // The helper compares stored bytes only, so a reader and writer that both left the byte
        // alone would pass it. The value in memory is checked here on its own.
        CQuelmoSymbol back;
        qt::LoadRecord(back, l.b, quelmo::ParseVersion(c.version));
        EXPECT_EQ(back.m_byOption[3], c.memory);
    }

    // Storing below 1.72 doubles with saturation.
    const struct {
        // Doubling is limited to the signed byte range: 64 would give 128 and is held at 127, or
        // 0x7F, and -65 would give -130 and is held at -128, or 0x80. Without the limit the sign
        // would flip.
        int8_t memory;
        BYTE stored;
    } store[] = {{-8, 0xF0}, {-64, 0x80}, {-65, 0x80}, {-100, 0x80}, {63, 0x7E}, {64, 0x7F}, {100, 0x7F}, {0, 0}};
    for (const auto& c : store) {
        CQuelmoSymbol s;
        s.m_nKind = 131;
        s.m_byOption[3] = BYTE(c.memory);
        Bytes b = qt::StoreRecord(s, "1.7");
        // Option 3 sits at offset 27: kind 2, position count 2, positions 16, link count 2, option
        // count 2, then three options before it.
        EXPECT_EQ(b[2 + 2 + 16 + 2 + 2 + 3], c.stored) << int(c.memory);
    }
}

TEST(Format, ByteListEscapeAtSixtyFiveThousandFiveHundredThirtyFive)
{
    // 65534 is the largest count the short form can hold. 65535 would fit in 16 bits too, but
    // 0xFFFF is the marker for the long form, so it already needs the 32-bit count behind it.
    for (int n : {65534, 65535, 70000}) {
        SCOPED_TRACE(n);
        CQuelmoStamp st;
        st.m_arData.SetSize(n);
        st.m_arData[n - 1] = 0x5A;
        Bytes b = qt::StoreRecord(st);
        // The list count comes after the id and the code of the stamp, two bytes each.
        size_t at = 4;
        if (n < 65535) {
            EXPECT_EQ(b[at] | (b[at + 1] << 8), n);
            at += 2;
        } else {
            EXPECT_EQ(b[at], 0xFF);
            EXPECT_EQ(b[at + 1], 0xFF);
            DWORD dw;
            std::memcpy(&dw, &b[at + 2], 4);
            EXPECT_EQ(dw, DWORD(n));
            at += 6;
        }
        EXPECT_EQ(b[at + size_t(n) - 1], 0x5A);
        // After the list come four 16-bit values, a 4-byte colour, the 2-byte layer and the last 4
        // and 2 bytes of the record. The exact size shows that nothing else grows with the list.
        EXPECT_EQ(b.size(), at + size_t(n) + 8 + 4 + 2 + 4 + 2);
        CQuelmoStamp back;
        EXPECT_EQ(qt::LoadRecord(back, b), 0u);
        EXPECT_EQ(back.m_arData.GetSize(), n);
        EXPECT_EQ(back.m_arData[n - 1], 0x5A);
    }
}

TEST(Format, LyricRecord)
{
    CQuelmoLyric l;
    l.m_nPosX = -3;
    l.m_nPosY = 0x12345; // an int field cut to 16 bits
    l.m_nLineIndex = 2;
    l.m_arData.Add(0xEE);
    // The character takes two bytes in the ANSI code page, 0x82 0xA0. The stored length is 3
    // because it counts the terminator as well.
    quelmo::testing::SetLyricText(l, AnsiText("あ"));
    l.m_nHyphenOffset = 17;
    Layout base;
    base.i16(-3).i16(0x2345).i16(2).i16(1).u8(0xEE).i32(3).u8(0x82).u8(0xA0).u8(0);
    // The hyphen offset exists from 1.71 on, so the 1.7 record is the same without its last two
    // bytes.
    Layout with = base;
    with.i16(17);
    EXPECT_EQ(qt::StoreRecord(l, "1.71"), with.b);
    EXPECT_EQ(qt::StoreRecord(l, "1.7"), base.b);
    CQuelmoLyric back;
    EXPECT_EQ(qt::LoadRecord(back, with.b), 0u);
    // The high bits of the position are gone after a store, 0x12345 coming back as 0x2345, while
    // -3 keeps its sign because the 16 bits are read as signed.
    EXPECT_EQ(back.m_nPosY, 0x2345);
    EXPECT_EQ(back.m_nPosX, -3);
    EXPECT_STREQ(back.m_pText, AnsiText("あ"));
    EXPECT_EQ(back.m_nHyphenOffset, 17);
    CheckRecord(back, base.b, "1.7");
}

TEST(Format, MeasureItemRecords)
{
    CQuelmoAcmp a;
    a.m_nPosX = 1;
    a.m_nPosY = -2;
    a.m_nStyle = 3;
    a.m_nRootAccidental = 7;
    a.m_arData.Add(0x42);
    // The three fields that were not set appear as -1, the value a new object starts with, and are
    // stored like any other number.
    CheckRecord(a, Layout().i16(1).i16(-2).i16(3).i16(-1).i16(-1).i16(-1).i16(7).i16(1).u8(0x42).b);

    CQuelmoWave w;
    w.m_nId = 9;
    w.m_rcIcon = RECT{1, 2, 3, 4};
    w.SetDataSize(3);
    std::memcpy(w.m_pData, "\x10\x20\x30", 3);
    CheckRecord(w, Layout().i16(9).rect(1, 2, 3, 4).i32(3).u8(0x10).u8(0x20).u8(0x30).b);
    CQuelmoWave wb;
    qt::LoadRecord(wb, qt::StoreRecord(w));
    EXPECT_EQ(GlobalFlags(wb.m_hData) & 0xFF, 0u) << "the wave block is unlocked after the read";
    EXPECT_EQ(wb.m_pData[2], 0x30);

    CQuelmoAnnAlias an;
    an.m_nType = 2;
    an.m_nId = 300;
    an.m_nAliasValue1 = -1;
    an.m_nAliasValue2 = 4;
    // The page is set to a nonzero value but has no field in the layout, so the record must not
    // grow because of it.
    an.m_nPage = 5;
    CheckRecord(an, Layout().i16(2).i16(300).i16(-1).i16(4).b);

    CQuelmoChordName c;
    c.m_nId = 4;
    c.m_rcBox = RECT{-1, -2, 30, 40};
    // The text length covers the terminator: "C7" is stored with length 3.
    quelmo::testing::SetBoxText(c, "C7");
    CheckRecord(c, Layout().i16(4).rect(-1, -2, 30, 40).i32(3).text("C7", 3).b);
    CQuelmoRehearsalMark r;
    r.m_nId = 5;
    quelmo::testing::SetBoxText(r, "B");
    CheckRecord(r, Layout().i16(5).rect(0, 0, 0, 0).i32(2).text("B", 2).b);
}

TEST(Format, MeasureRecordPerVersion)
{
    CQuelmoMeasure m;
    m.m_nNumber = 12;
    m.m_nX = 340;
    m.m_byBarLine[0] = 2;
    m.m_byBarLine[1] = 6;
    m.m_nBarSetting[0] = 7;
    m.m_nBarSetting[1] = 8;
    // Only one entry of each pair is set. The other keeps its default, so the layout expects clefs
    // 0, 3 and positions 4, 6, and swapped entries would show.
    m.m_byClef[1] = 3;
    m.m_byClefPosition[0] = 4;
    m.m_nKeySignature = -7;
    m.m_byKeySetting = 9;
    m.m_byTimeSigNum = 5;
    m.m_byTimeSigDen = 129;
    // Empty lists throughout: each is its count of 0.
    auto layout = [](double v) {
        Layout l;
        l.i16(12).i16(340).u8(2).u8(6);
        if (v >= 1.8)
            l.u8(7).u8(8);
        l.i16(0).i16(0).u8(0).u8(3).u8(4).u8(6).i16(-7).u8(9).u8(5).u8(129);
        if (v >= 1.7)
            l.i16(0);
        if (v >= 1.8)
            l.i16(0).i16(0).i16(0).i16(0);
        return l.b;
    };
    // 19 bytes is the oldest form. 1.7 adds one list count, giving 21, and 1.8 adds two bar
    // settings and four list counts, giving 31.
    EXPECT_EQ(layout(1.8).size(), 31u);
    EXPECT_EQ(layout(1.7).size(), 21u);
    EXPECT_EQ(layout(1.5).size(), 19u);
    CheckRecord(m, layout(4.04), "4.04");
    // 1.72 is checked against the 1.7 layout because no measure field is gated between 1.7 and
    // 1.8.
    CheckRecord(m, layout(1.7), "1.72");
    CheckRecord(m, layout(1.5), "1.5");

    // Older files keep the bar settings at their defaults.
    CQuelmoMeasure old;
    qt::LoadRecord(old, layout(1.7), 1.7);
    // The default is 1, not 0: a file without the field must look like a new measure.
    EXPECT_EQ(old.m_nBarSetting[0], 1);
    EXPECT_EQ(old.m_nBarSetting[1], 1);
}

TEST(Format, FingeringIsLeftOutBelowFour)
{
    CQuelmoMeasure m;
    // Kind 182 is the one left out below 4.0. It stands between and after the other symbols, so
    // the test also shows that the remaining ones close up in order.
    for (WORD kind : {4, 182, 5, 182})
        m.InsertSymbol(m.m_arSymbols.GetSize())->m_nKind = kind;
    for (const char* v : {"3.0", "1.5"}) {
        Bytes b = qt::StoreRecord(m, v);
        // Number, x and two bar lines take 6 bytes. From 1.8 two bar settings follow, which moves
        // the symbol count to 8.
        const size_t countAt = quelmo::ParseVersion(v) >= 1.8 ? 8 : 6;
        // The count must be that of the symbols written, 2, and not of the list, 4; otherwise the
        // reader would take the fields that follow for two more symbols.
        EXPECT_EQ(b[countAt], 2) << v;
        CQuelmoMeasure back;
        EXPECT_EQ(qt::LoadRecord(back, b, quelmo::ParseVersion(v)), 0u);
        ASSERT_EQ(back.m_arSymbols.GetSize(), 2);
        EXPECT_EQ(back.GetSymbol(0)->m_nKind, 4);
        EXPECT_EQ(back.GetSymbol(1)->m_nKind, 5);
    }
    // 4.0 is the first version that keeps them, and all four symbols come back.
    CQuelmoMeasure back;
    qt::LoadRecord(back, qt::StoreRecord(m, "4.0"), 4.0);
    EXPECT_EQ(back.m_arSymbols.GetSize(), 4);
}

TEST(Format, PartAndPartNameRecords)
{
    CQuelmoPart p;
    p.m_nAttribIndex = 3;
    p.m_byFlags = 2;
    p.m_bAudible = FALSE;
    p.m_byPartSetting = 6;
    p.m_byChannel = 9;
    p.m_byProgram = 41;
    p.m_byRhythmNote[0] = 35;
    p.m_byRhythmNote[2] = 49;
    // A signed value in one byte: -12 is stored as 0xF4 and must come back negative.
    p.m_chTranspose = -12;
    p.m_rcPart = RECT{0, 10, 900, 178};
    CQuelmoPartName* n = p.InsertPartName(0);
    n->m_rcName = RECT{-80, 5, -5, 25};
    n->m_bHidden = 1;
    quelmo::testing::SetPartNameText(*n, "Fl.");
    p.m_byStaffKind = 2;
    p.m_nStaffLeft = 28;
    p.m_nStaffRightMargin = 4;
    p.m_nStaffTop = 60;
    p.m_nStaffHeight = 48;
    p.m_nStaffDistance = 168;
    p.m_nGroupNumber = 255;
    p.m_byClef[0] = 1;
    p.m_byClef[1] = 2;
    p.m_byClefPosition[0] = 6;
    p.m_byClefPosition[1] = 4;
    p.m_nKeySignature = 5;
    p.m_bPartSetting = FALSE;
    p.m_byTimeSigNum = 2;
    p.m_byTimeSigDen = 2;
    p.m_bActive = FALSE;
    p.m_byBarMode = 5;
    p.m_arLyricLines.Add(std::make_unique<RECT>(RECT{0, 180, 900, 200}));
    p.m_byVolume = 127;
    p.m_byGateTime = 50;

    auto layout = [](double v) {
        Layout l;
        l.i16(3).u8(2).u8(0).u8(6).u8(9).u8(41).u8(35).u8(0).u8(49).u8(0xF4).rect(0, 10, 900, 178);
        l.i16(1).rect(-80, 5, -5, 25).u8(1).i32(4).text("Fl.", 4);
        l.u8(2).i16(28).i16(4).i16(60).i16(48).i16(168).i16(255);
        l.u8(1).u8(2).u8(6).u8(4).i16(5).u8(0).u8(2).u8(2);
        // The active flag sits between the time signature and the bar mode. A wrong gate would
        // shift every field after it, not only this one.
        if (v >= 1.8)
            l.u8(0);
        // The count after the lyric line belongs to the measures, none here. Volume and gate time
        // come behind both lists.
        l.u8(5).i16(1).rect(0, 180, 900, 200).i16(0).u8(127).u8(50);
        return l.b;
    };
    // 51 bytes of fixed fields and counts, 17 for the part name (rectangle 8, hidden flag 1,
    // length 4, text 4) and 8 for the lyric line.
    EXPECT_EQ(layout(4.04).size(), 51u + 17 + 8);
    CheckRecord(p, layout(4.04), "4.04");
    CheckRecord(p, layout(1.72), "1.72");

    // Before 1.72 the flags byte is read but not kept; before 1.8 a part is
    // active.
    CQuelmoPart old;
    // The layout has flags 2, yet the part ends with 0, which is neither the stored value nor the
    // constructor's 1. The byte must still be consumed to keep the later fields in step.
    qt::LoadRecord(old, layout(1.71), 1.71);
    EXPECT_EQ(old.m_byFlags, 0);
    EXPECT_TRUE(old.m_bActive);
    EXPECT_EQ(old.m_chTranspose, -12);
    ASSERT_EQ(old.m_arPartNames.GetSize(), 1);
    EXPECT_STREQ(old.m_arPartNames[0]->m_pText, "Fl.");
    EXPECT_EQ(old.GetLyricLine(0), (RECT{0, 180, 900, 200}));
}

TEST(Format, PartRightMarginWiderThanThePartBecomesZero)
{
    const struct {
        LONG left, right;
        SHORT margin, loaded;
    } cases[] = {{0, 100, 100, 100}, {0, 100, 101, 0}, {50, 100, 51, 0}, {0, 0, 1, 0}, {0, 0, -1, -1}};
    for (const auto& c : cases) {
        CQuelmoPart p;
        p.m_rcPart = RECT{c.left, 0, c.right, 10};
        p.m_nStaffRightMargin = c.margin;
        CQuelmoPart back;
        qt::LoadRecord(back, qt::StoreRecord(p));
        EXPECT_EQ(back.m_nStaffRightMargin, c.loaded) << c.left << " " << c.right << " " << c.margin;
    }
}

TEST(Format, PageObjectRecords)
{
    CQuelmoText t;
    t.m_nId = 1;
    t.m_rcText = RECT{1, 2, 3, 4};
    t.m_lfText = qt::SystemFont();
    t.m_crText = 0x010203;
    t.m_nLayer = -1;
    quelmo::testing::SetTextText(t, "Hi");
    quelmo::testing::SetLink(t, "u");
    t.m_nLinkType = 1;
    Layout tb;
    tb.i16(1).rect(1, 2, 3, 4).font(qt::SystemFont()).i32(0x010203).i16(-1).i32(3).text("Hi", 3);
    Layout tl = tb;
    // The link, with a length that counts the terminator, and its type follow from 1.81. They come
    // last, so the older record is a plain prefix of the newer one.
    tl.i32(2).text("u", 2).i16(1);
    CheckRecord(t, tl.b, "1.81");
    CheckRecord(t, tb.b, "1.8");
    CQuelmoText told;
    qt::LoadRecord(told, tb.b, 1.8);
    // A file without the link fields leaves no link buffer at all, not an empty text.
    EXPECT_EQ(told.m_pLink, nullptr);
    EXPECT_EQ(told.m_nLinkType, 0);

    CQuelmoLine l;
    l.m_nId = 2;
    l.m_ptStart = POINT{-5, 6};
    l.m_ptEnd = POINT{7, -8};
    l.m_byKind = 5;
    l.m_nStyle = 2;
    l.m_nWidth = 3;
    l.m_crLine = 0xAA;
    l.m_byLineSetting = 4;
    l.m_crFill = 0xBB;
    l.m_nLineSetting = -9;
    // The size must be set first: SetData takes no length and relies on the buffer that
    // SetDataSize made.
    l.SetDataSize(2);
    l.SetData("\x01\x02");
    l.m_nLayer = 1;
    Layout lb;
    lb.i16(2).i16(-5).i16(6).i16(7).i16(-8).u8(5).i16(2).i16(3).i32(0xAA).u8(4).i32(0xBB).i16(-9);
    lb.i32(2).u8(1).u8(2).i16(1);
    Layout ll = lb;
    ll.i32(0).i16(0);
    CheckRecord(l, ll.b, "4.04");
    CheckRecord(l, lb.b, "1.8");

    CQuelmoStamp s;
    s.m_nId = 3;
    s.m_nCode = 66;
    s.m_arData.Add(1);
    s.m_nX = 100;
    s.m_nY = -100;
    s.m_nStaffHeight = 48;
    s.m_nStampSetting = 2;
    s.m_crStamp = 0xCC;
    s.m_nLayer = 0;
    CheckRecord(s, Layout().i16(3).i16(66).i16(1).u8(1).i16(100).i16(-100).i16(48).i16(2).i32(0xCC).i16(0).i32(0).i16(0).b);
}

TEST(Format, FilledFiguresBeforeFourTakeTheFillColour)
{
    for (BYTE kind : {0, 5, 6, 7}) {
        for (const char* v : {"3.0", "4.0"}) {
            CQuelmoLine l;
            l.m_byKind = kind;
            l.m_nStyle = 2;
            l.m_nWidth = 3;
            l.m_crLine = 0x11;
            l.m_crFill = 0x22;
            CQuelmoLine back;
            qt::LoadRecord(back, qt::StoreRecord(l, v), quelmo::ParseVersion(v));
            // Only kinds 6 and 7 in files below 4.0 are adjusted: style and width become 0 and the
            // line colour takes the fill colour, 0x22 instead of 0x11. Kind 5 and version 4.0 are
            // the nearest cases that must stay unchanged.
            const bool fixed = (kind == 6 || kind == 7) && std::strcmp(v, "3.0") == 0;
            SCOPED_TRACE(testing::Message() << int(kind) << " " << v);
            EXPECT_EQ(back.m_nStyle, fixed ? 0 : 2);
            EXPECT_EQ(back.m_nWidth, fixed ? 0 : 3);
            EXPECT_EQ(back.m_crLine, fixed ? 0x22u : 0x11u);
        }
    }
}

TEST(Format, BitmapRecordsOfFormatZeroAndUnknownFormats)
{
    CQuelmoBitmap b;
    b.m_nId = 4;
    b.m_rcBitmap = RECT{1, 1, 2, 2};
    b.m_nLayer = 1;
    b.SetDibSize(3);
    std::memcpy(b.m_pDib, "DIB", 3);
    Layout f0;
    // The 16-bit value after the layer is the format, 0 here, followed by the size and the bytes
    // of the DIB and an empty link.
    f0.i16(4).rect(1, 1, 2, 2).i16(1).i16(0).i32(3).text("DIB", 3).i32(0).i16(0);
    CheckRecord(b, f0.b);
    // Before 1.8 there is no format and the buffer is the DIB.
    CheckRecord(b, Layout().i16(4).rect(1, 1, 2, 2).i16(1).i32(3).text("DIB", 3).b, "1.72");

    // A format above 2 keeps and writes back its source; it has no DIB.
    Layout f7;
    f7.i16(5).rect(0, 0, 0, 0).i16(0).i16(7).i32(4).text("WMF!", 4).i32(0).i16(0);
    CQuelmoBitmap u;
    EXPECT_EQ(qt::LoadRecord(u, f7.b), 0u);
    EXPECT_EQ(u.m_nFormat, 7);
    EXPECT_EQ(u.m_nSourceSize, 4);
    EXPECT_EQ(u.m_pDib, nullptr);
    // The bytes of an unknown format are kept as read, so loading and storing such a picture does
    // not lose it even though it has no DIB to show.
    EXPECT_EQ(qt::StoreRecord(u), f7.b);
    // Below 1.8 only a DIB can be written: this picture has none.
    EXPECT_EQ(qt::StoreRecord(u, "1.72"), Layout().i16(5).rect(0, 0, 0, 0).i16(0).i32(0).b);
}

TEST(Format, AppDataSystemAndPageRecords)
{
    CQuelmoAppData a;
    a.SetName("PLAY_STEPLOG");
    a.m_nWord = -2;
    a.SetDataSize(2);
    a.WriteData("\x07\x08", 2, 0);
    // The name takes a fixed 32 bytes however short it is, so the fields after it have constant
    // offsets.
    CheckRecord(a, Layout().text("PLAY_STEPLOG", 32).i16(-2).i32(2).u8(7).u8(8).b);

    CQuelmoSystem s;
    s.m_rcSystem = RECT{10, 20, 30, 40};
    CheckRecord(s, Layout().rect(10, 20, 30, 40).i16(0).b);

    CQuelmoPage p;
    p.InsertStamp(0)->m_nCode = 1;
    // Five list counts, of which the last, for the stamps, is 1. The stamp record follows its
    // count directly, beginning with id 0 and code 1.
    CheckRecord(p, Layout().i16(0).i16(0).i16(0).i16(0).i16(1).i16(0).i16(1).i16(0).zeros(8).i32(0).i16(0).i32(0).i16(0).b);
}

TEST(Format, FontRecordPacksToFiftyBytes)
{
    LOGFONT lf{};
    // -70000 is 0xEE90 in its low 16 bits, which reads back as -4464.
    lf.lfHeight = -70000; // cut to 16 bits
    lf.lfWidth = 1;
    lf.lfEscapement = 2;
    lf.lfOrientation = 3;
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    lf.lfUnderline = 2;
    lf.lfStrikeOut = 3;
    lf.lfCharSet = 128;
    lf.lfOutPrecision = 4;
    lf.lfClipPrecision = 5;
    lf.lfQuality = 6;
    lf.lfPitchAndFamily = 7;
    std::memset(lf.lfFaceName, 'F', sizeof lf.lfFaceName); // not terminated
    BYTE packed[50];
    PackLogFont(lf, packed);
    Layout want;
    // Five 16-bit values and eight single bytes make 18, so the face name starts at offset 18 and
    // its 32 bytes bring the record to 50.
    want.i16(-70000).i16(1).i16(2).i16(3).i16(700).u8(1).u8(2).u8(3).u8(128).u8(4).u8(5).u8(6).u8(7);
    want.raw(Bytes(32, 'F'));
    EXPECT_EQ(Bytes(packed, packed + 50), want.b);

    LOGFONT back{};
    UnpackLogFont(packed, back);
    EXPECT_EQ(back.lfHeight, SHORT(-70000));
    EXPECT_EQ(back.lfWeight, 700);
    EXPECT_EQ(back.lfPitchAndFamily, 7);
    // The last of the 32 bytes gives way to the terminator, leaving 31 characters of a name that
    // filled the field.
    EXPECT_EQ(std::strlen(back.lfFaceName), 31u) << "a face name is terminated after the read";
}

namespace {

// A stored empty score with the platform byte and the part-name font
// changed in place (offsets of the 4.04 header).
Bytes MacFile(const char* pszFace, BYTE heightHi, BYTE heightLo)
{
    // Offset 536 is the platform byte and 807 the part-name font. Both hold for the 4.04 layout
    // only, which is what EmptyScore writes by default.
    Bytes b = qt::EmptyScore();
    b[536] = 1;
    BYTE* f = &b[807];
    f[0] = heightHi;
    f[1] = heightLo;
    f[8] = 0x01; // weight 0x0190 = 400, big-endian
    f[9] = 0x90;
    f[2] = 9;    // width, escapement, orientation: become 0
    f[10] = 1;   // italic: copied
    // The whole name field is cleared first so that nothing of the old name remains behind a
    // shorter one. The zeros also terminate it, which needs a name of fewer than 32 bytes.
    std::memset(f + 18, 0, 32);
    std::memcpy(f + 18, pszFace, std::strlen(pszFace));
    return b;
}

} // namespace

TEST(Format, MacintoshFontsAreConverted)
{
    const struct {
        const char* stored;
        const char* face;
        BYTE charset, pitch;
    } cases[] = {
        {"Times", "Times New Roman", 0, 18},
        {"Geneva", "Arial", 0, 34},
        {"Osaka", "ＭＳ ゴシック", 128, 49},
        {"平成明朝", "ＭＳ 明朝", 128, 17},
        {"Nimb", "Nimb", 0, 2},
        {"Helvetica", "ＭＳ ゴシック", 128, 49},
        {"Times ", "ＭＳ ゴシック", 128, 49},
        {"", "ＭＳ ゴシック", 128, 49},
    };
    // Names the converter knows get a replacement face with its own character set and pitch, and
    // Nimb keeps its name. Anything else falls back to one default face. The match is exact:
    // "Times" with a trailing space already counts as unknown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Bytes b = MacFile(AnsiText(c.stored), 0x00, 0x0C);
        CQuelmoHeader h;
        CQuelmoTune t;
        quelmo::LoadScore(b.data(), b.size(), h, t);
        EXPECT_STREQ(h.m_lfPartName.lfFaceName, AnsiText(c.face));
        // The bytes 00 0C are read high byte first and give 12; in the usual order they would give
        // 3072.
        EXPECT_EQ(h.m_lfPartName.lfHeight, 12);
        EXPECT_EQ(h.m_lfPartName.lfWeight, 400);
        EXPECT_EQ(h.m_lfPartName.lfWidth, 0);
        EXPECT_EQ(h.m_lfPartName.lfEscapement, 0);
        EXPECT_EQ(h.m_lfPartName.lfItalic, 1);
        EXPECT_EQ(h.m_lfPartName.lfCharSet, c.charset);
        EXPECT_EQ(h.m_lfPartName.lfPitchAndFamily, c.pitch);
        // These three values are the same in every row: unlike character set and pitch, they do
        // not depend on the face.
        EXPECT_EQ(h.m_lfPartName.lfOutPrecision, 3);
        EXPECT_EQ(h.m_lfPartName.lfClipPrecision, 2);
        EXPECT_EQ(h.m_lfPartName.lfQuality, 1);
        EXPECT_EQ(h.m_byPlatform, 0);
        // Every font of the read is converted, the tune's too.
        EXPECT_STREQ(t.m_lfTitle.lfFaceName, AnsiText("ＭＳ ゴシック"));
    }
    // A negative height keeps its sign through the byte exchange.
    Bytes neg = MacFile("Osaka", 0xFF, 0xF4);
    CQuelmoHeader h;
    CQuelmoTune t;
    quelmo::LoadScore(neg.data(), neg.size(), h, t);
    EXPECT_EQ(h.m_lfPartName.lfHeight, -12);
}

TEST(Format, HeaderOnlyReadsDoNotConvert)
{
    Bytes b = MacFile("Osaka", 0x00, 0x0C);
    CQuelmoHeader h;
    quelmo::LoadScoreHeader(b.data(), b.size(), h);
    EXPECT_STREQ(h.m_lfPartName.lfFaceName, "Osaka");
    // Read as stored, low byte first, 00 0C is 0x0C00. Height and face stay raw, and yet the
    // platform byte below reads 0 as it does after a full load, so it does not tell whether fonts
    // were converted.
    EXPECT_EQ(h.m_lfPartName.lfHeight, 0x0C00);
    EXPECT_FALSE(quelmo::IsMacConversion());
    EXPECT_EQ(h.m_byPlatform, 0);

    // A Windows file read after a Macintosh one is not converted.
    CQuelmoHeader mac;
    CQuelmoTune t;
    quelmo::LoadScore(b.data(), b.size(), mac, t);
    // The conversion state outlives the load that set it. The next load has to set it afresh, or
    // the Windows fonts below would be converted as well.
    EXPECT_TRUE(quelmo::IsMacConversion());
    Bytes win = qt::EmptyScore();
    CQuelmoHeader w;
    quelmo::LoadScore(win.data(), win.size(), w, t);
    EXPECT_STREQ(w.m_lfPartName.lfFaceName, "System");
}

TEST(Format, VersionTextIsReadInTheCLocaleAndBounded)
{
    const struct {
        const char* text;
        size_t n;
        double value;
    } cases[] = {
        {"4.04", 8, 4.04}, {"1.8", 8, 1.8}, {" 1.72", 8, 1.72}, {"+1.7", 8, 1.7}, {"-1", 8, -1.0},
        {"1.81abc", 8, 1.81}, {"abc", 8, 0.0}, {"", 8, 0.0}, {"4,04", 8, 4.0}, {"1.234567", 4, 1.23},
        {"12345678999", 8, 12345678.0}, {"1e1", 8, 10.0}, {"+-1", 8, 0.0},
    };
    // The second argument limits how many characters are looked at: "1.234567" read over 4 gives
    // 1.23. Reading ends at the first character that does not fit, so "4,04" is 4.0, and text
    // without a leading number gives 0.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(quelmo::ParseVersion(c.text, c.n), c.value) << c.text;

    // A locale with a decimal comma does not change the reading.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    // Copied because setlocale returns a pointer to storage that later calls may overwrite, and
    // the name is needed to restore the locale at the end.
    std::string saved = old ? old : "C";
    bool have = false;
    // Which locales are installed differs between systems, so the first available one is used.
    // With none of them this part is skipped without a failure.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "ru_RU.UTF-8"})
        if (setlocale(LC_NUMERIC, name)) {
            have = true;
            break;
        }
    if (have) {
        // A conversion that followed the locale would stop at the point and give 4.0, and every
        // field gated at 4.04 would then be missed.
        EXPECT_DOUBLE_EQ(quelmo::ParseVersion("4.04"), 4.04);
        Bytes b = qt::EmptyScore("4.04");
        EXPECT_EQ(qt::LoadCause(b), -1);
    }
    // The locale belongs to the whole process, so it must be put back for the tests that run after
    // this one.
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Format, RefusedFilesRaiseBadIndex)
{
    const Bytes good = qt::EmptyScore();
    constexpr int kBadIndex = CArchiveException::badIndex;
    constexpr int kEof = CArchiveException::endOfFile;
    // Each row works on a fresh copy of the good file, so a refusal can only come from the bytes
    // named in that row.
    auto patched = [&](size_t at, std::initializer_list<BYTE> bytes) {
        Bytes b = good;
        for (BYTE v : bytes)
            b[at++] = v;
        return b;
    };
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    // The cause depends on where a file ends: before the platform byte at 536 a cut counts as a
    // bad file, from there on as a premature end. -1 marks files that must load: signature bytes
    // 53 to 127 are not compared, and version 4.99 is still accepted while 4.991 is not.
    const struct {
        const char* name;
        Bytes bytes;
        int cause;
    } cases[] = {
        {"signature byte 0", patched(0, {'W'}), kBadIndex},
        {"signature byte 34", patched(34, {'_'}), kBadIndex},
        {"signature byte 35", patched(35, {0x8B}), kBadIndex},
        {"signature byte 51", patched(51, {0x1B}), kBadIndex},
        {"byte 52 not zero", patched(52, {'x'}), kBadIndex},
        {"bytes 53-127 free", patched(53, {1, 2, 3, 0xFF}), -1},
        {"byte 127 free", patched(127, {0xFF}), -1},
        {"version 5.0", patched(512, {'5', '.', '0', 0}), kBadIndex},
        {"version 4.991", patched(512, {'4', '.', '9', '9', '1'}), kBadIndex},
        {"version 4.99", patched(512, {'4', '.', '9', '9'}), -1},
        {"resolution 0", patched(551, {0, 0}), kBadIndex},
        {"empty file", Bytes{}, kBadIndex},
        {"cut in the signature", cut(100), kBadIndex},
        {"cut in the comment", cut(400), kBadIndex},
        {"cut in the version", cut(515), kBadIndex},
        {"cut in the creator", cut(525), kBadIndex},
        {"cut in the creator version", cut(535), kBadIndex},
        {"cut before the platform byte", cut(536), kEof},
        {"cut after the platform byte", cut(537), kEof},
        {"cut in the tune", cut(1500), kEof},
        {"cut before the page count", cut(1744), kEof},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qt::LoadCause(c.bytes), c.cause) << c.name;

    // Trailing bytes after the tune are ignored.
    Bytes longer = good;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_EQ(qt::LoadCause(longer), -1);
}

TEST(Format, FixedTextsAreTerminatedAfterARead)
{
    Bytes b = qt::EmptyScore();
    // Fill every fixed text field of the header and the tune's title without
    // a terminator.
    const struct {
        // Offsets in the 4.04 layout. The last entry is the face name of the page header font, 18
        // bytes into the record at 626.
        size_t at, n;
    } fields[] = {{128, 384}, {520, 8}, {528, 8}, {562, 64}, {689, 64}, {915, 32}, {1183, 64}, {626 + 18, 32}};
    for (const auto& f : fields)
        std::memset(&b[f.at], 'A', f.n);
    CQuelmoHeader h;
    CQuelmoTune t;
    quelmo::LoadScore(b.data(), b.size(), h, t);
    // Each text ends up one character shorter than its field, since the last byte is replaced by
    // the terminator.
    EXPECT_EQ(std::strlen(h.m_szComment), 383u);
    EXPECT_EQ(std::strlen(h.m_szCreator), 7u);
    EXPECT_EQ(std::strlen(h.m_szCreatorVersion), 7u);
    EXPECT_EQ(std::strlen(h.m_szPageHeader), 63u);
    EXPECT_EQ(std::strlen(h.m_szPageFooter), 63u);
    EXPECT_EQ(std::strlen(h.m_szMusicFont), 31u);
    EXPECT_EQ(std::strlen(h.m_lfPageHeader.lfFaceName), 31u);
    EXPECT_EQ(std::strlen(t.m_szTitle), 63u);

    // A version of eight digits is read over its eight bytes only.
    Bytes v = qt::EmptyScore("1.234567");
    std::memcpy(&v[512], "1.234567", 8);
    // The creator field right behind the version is filled with digits. A parser that ran past the
    // eight bytes would take them as further decimals.
    std::memset(&v[520], '9', 8);
    CQuelmoHeader hv;
    quelmo::LoadScore(v.data(), v.size(), hv, t);
    EXPECT_DOUBLE_EQ(quelmo::GetFileVersion(), 1.234567);
    // The number is taken from all eight bytes, but the text kept in the header loses its last
    // digit to the terminator.
    EXPECT_STREQ(hv.m_szVersion, "1.23456");
}

TEST(Format, StoreWritesTheConstantSignature)
{
    CQuelmoHeader h;
    CQuelmoTune t;
    // The header's own signature is spoiled both at the start and far behind the terminator. The
    // store must ignore it entirely, or the result could not be loaded again.
    std::strcpy(h.m_szSignature, "not a signature");
    h.m_szSignature[100] = 'x';
    Bytes b = quelmo::StoreScore(h, t);
    Layout sig;
    Signature(sig);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 128), sig.b);
    EXPECT_EQ(qt::LoadCause(b), -1);
}

TEST(Format, StoreWritesTheStoreVersionText)
{
    CQuelmoHeader h;
    CQuelmoTune t;
    // The version text in the header plays no part in a store; the argument of StoreScoreAtVersion
    // decides.
    std::strcpy(h.m_szVersion, "1.5");
    Bytes b = quelmo::StoreScoreAtVersion(h, t, "1.81");
    EXPECT_EQ(0, std::memcmp(&b[512], "1.81\0\0\0\0", 8));
    // The chosen version applies to that one store only. Afterwards the default is back, so a
    // later StoreScore is not written in the old format.
    EXPECT_STREQ(quelmo::GetStoreVersion(), "4.04");
    CQuelmoHeader back;
    quelmo::LoadScore(b.data(), b.size(), back, t);
    EXPECT_STREQ(back.m_szVersion, "1.81");
}
