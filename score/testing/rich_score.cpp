/*
 * Fills a header and a tune with fixed values that depend on nothing but the shape. BuildRichScore
 * first resets both objects and sets their own fields, then walks pages, systems and parts.
 * BuildPart goes on to the measures, and BuildPageObjects adds texts, lines, pictures and stamps
 * to a page. Many values are derived from an index or a seed, so neighbours differ and a mixed-up
 * field shows. A running measure count links the systems, and the parts of one system share it.
 * Buffers are sized before bytes are copied into them.
 */
#include "score/testing/rich_score.h"

#include <cstring>

#include "plat/encoding.h"

namespace quelmo::testing {

namespace {

// Spreads one seed over the style fields, so fonts with different seeds can be told apart. Seed 5
// gives width 5, escapement 20, orientation 5, weight 500, italic and strikeout on, underline off,
// and pitch and family 22. The height is negated because GDI reads a negative lfHeight as
// character height, not cell height.
LOGFONT Font(int nHeight, const char* pszFace, BYTE byCharSet, int nSeed)
{
    LOGFONT lf{};
    lf.lfHeight = -nHeight;
    lf.lfWidth = nSeed % 7;
    lf.lfEscapement = 10 * (nSeed % 3);
    lf.lfOrientation = 5 * (nSeed % 2);
    lf.lfWeight = 400 + 100 * (nSeed % 4);
    lf.lfItalic = BYTE(nSeed & 1);
    lf.lfUnderline = BYTE((nSeed >> 1) & 1);
    lf.lfStrikeOut = BYTE((nSeed >> 2) & 1);
    lf.lfCharSet = byCharSet;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = BYTE(17 + nSeed);
    // Copies at most LF_FACESIZE - 1 bytes; the zeroed struct supplies the terminator when a long
    // name is cut.
    std::strncpy(lf.lfFaceName, pszFace, LF_FACESIZE - 1);
    return lf;
}

// Clears the whole field first, so the bytes after the text are zero and no earlier content is
// left behind. At most nSize - 1 bytes are copied, which keeps the last one as terminator. nSize
// must be at least 1. The cut counts bytes, so it can fall inside a double-byte character.
void Copy(char* pField, size_t nSize, const char* psz)
{
    std::memset(pField, 0, nSize);
    std::memcpy(pField, psz, strnlen(psz, nSize - 1));
}

// Puts x in the low word and y in the high word. The WORD casts keep a negative value's sign bits
// out of the other half: Pack(10, -20) gives 0xFFEC000A.
LONG Pack(int x, int y) { return LONG(DWORD(WORD(SHORT(x))) | (DWORD(WORD(SHORT(y))) << 16)); }

// Kinds of many families: notes, rests, grace notes, accidentals (with the
// note they belong to), spans and their ends, slur and tie (option byte 3),
// clef, key and time signatures, tempo, dynamics, marks, fingering, tremolo,
// instrument mark and a kind without meaning.
const WORD kKinds[] = {4, 26, 5, 130, 131, 16, 10, 23, 52, 33, 56, 70, 105, 182, 160, 200,
                       1, 117, 128, 150, 151, 180, 181, 66, 24, 22, 138, 148};

// nSerial is the zero-based running number of the measure. Parts of one system pass the same
// serials, so their measures are filled alike apart from the items that bItems adds.
void BuildMeasure(CQuelmoMeasure& m, int nSerial, int nLines, const RichScoreShape& shape, bool bItems)
{
    m.m_nNumber = SHORT(nSerial + 1);
    m.m_nX = SHORT(120 + 200 * (nSerial % 4));
    m.m_byBarLine[0] = BYTE(nSerial % 7);
    m.m_byBarLine[1] = 3;
    m.m_nBarSetting[0] = 2;
    m.m_nBarSetting[1] = 5;
    m.m_byClef[0] = 2;
    m.m_byClef[1] = 4;
    m.m_byClefPosition[0] = 4;
    m.m_byClefPosition[1] = 7;
    // Cycles through -3 to 1, so flats, no accidentals and sharps all occur once a score has five
    // serials.
    m.m_nKeySignature = -3 + nSerial % 5;
    m.m_byKeySetting = 0;
    m.m_byTimeSigNum = 3;
    m.m_byTimeSigDen = 8;

    for (int i = 0; i < shape.nSymbolsPerMeasure; ++i) {
        CQuelmoSymbol* s = m.InsertSymbol(m.m_arSymbols.GetSize());
        // i restarts at 0 in each measure, so the kind depends on the position alone. The table
        // has 28 entries, and symbol 28 would take the kind of symbol 0 again.
        WORD kind = kKinds[i % (sizeof kKinds / sizeof kKinds[0])];
        s->m_nKind = kind;
        for (int k = 0; k < 4; ++k)
            s->m_nPos[k] = Pack(10 * i + k, -20 + 4 * k - nSerial % 3);
        s->m_byOption[0] = BYTE(m.FindFreeSymbolId());
        // Starts at 1 to leave the id in byte 0 alone. The slur and tie values for byte 3 have to
        // be set after this loop, which would overwrite them.
        for (int k = 1; k < 16; ++k)
            s->m_byOption[k] = BYTE(k * 7 + i);
        if (kind == kKindSlur)
            s->m_byOption[3] = 20;
        // Stored as the byte 0xF8, a negative value that a reader must sign-extend to get -8 back.
        if (kind == kKindTie)
            s->m_byOption[3] = BYTE(int8_t(-8));
        // Accidentals, tuplets and tremolos name the symbols they apply to.
        if (kind == 26 || kind == 23 || kind == 181 || kind == kKindTie) {
            s->m_arRefs.Add(1);
            if (kind == 23)
                s->m_arRefs.Add(3);
        }
        // Each symbol takes 48 ticks with no gap or overlap: symbol 2 runs from 96 to 143.
        s->m_nTick[0] = WORD(48 * i);
        s->m_nTick[1] = WORD(48 * i + 47);
        // Every third symbol is coloured. Green and blue are fixed, so even symbol 0, whose red is
        // 0, gets a colour other than the default 0.
        s->m_crColor = i % 3 == 0 ? RGB(BYTE(i * 9), 0x20, 0x40) : 0;
    }

    for (int line = 0; line < nLines; ++line) {
        CQuelmoLyric* l = m.InsertLyric(m.m_arLyrics.GetSize());
        l->m_nPosX = 30 + line;
        l->m_nPosY = -4 - line;
        l->m_nLineIndex = SHORT(line);
        l->m_arData.Add(BYTE(line + 1));
        l->m_arData.Add(0xFE);
        SetLyricText(*l, line == 0 ? AnsiText("あい") : AnsiText("ラ"));
        l->m_nHyphenOffset = SHORT(12 + line);
    }

    // Measures without items end here, with just their symbols and lyrics.
    if (!bItems)
        return;
    CQuelmoAcmp* a = m.InsertAcmp(0);
    a->m_nPosX = 40;
    a->m_nPosY = -60;
    a->m_nStyle = 2;
    a->m_nVariation = 1;
    a->m_nChordType = 7;
    a->m_nRootStep = 4;
    a->m_nRootAccidental = 0;
    a->m_arData.Add(0x11);
    a->m_arData.Add(0x22);

    // Waves, anchors, chord names and rehearsal marks have no insert of their
    // own (only the reader makes them): add them to the lists directly.
    CQuelmoWave* w = m.m_arWaves.Add(std::make_unique<CQuelmoWave>());
    w->m_nId = 3;
    w->m_rcIcon = RECT{5, -30, 21, -14};
    // The size call provides the buffer that the loop fills. The last value is 23 * 11 = 253, so
    // the 24 bytes are distinct and none wraps.
    w->SetDataSize(24);
    for (int k = 0; k < 24; ++k)
        w->m_pData[k] = BYTE(k * 11);

    // Type 0 with id 1 refers to the text that BuildPageObjects puts on the same page with id 1.
    // Change the two together, or the anchor is left dangling.
    CQuelmoAnnAlias* an = m.m_arAnnAliases.Add(std::make_unique<CQuelmoAnnAlias>());
    an->m_nType = 0;
    an->m_nId = 1;
    an->m_nAliasValue1 = 7;
    an->m_nAliasValue2 = -2;

    CQuelmoChordName* c = m.m_arChordNames.Add(std::make_unique<CQuelmoChordName>());
    c->m_nId = 1;
    c->m_rcBox = RECT{0, -50, 40, -30};
    SetBoxText(*c, "Cm7");

    CQuelmoRehearsalMark* r = m.m_arRehearsalMarks.Add(std::make_unique<CQuelmoRehearsalMark>());
    r->m_nId = 2;
    r->m_rcBox = RECT{0, -80, 20, -60};
    SetBoxText(*r, AnsiText("Ａ"));
}

// Fills one part and its measures. The part at index 1 is the odd one out: other flags, not
// audible, not active and transposed by -2, so both states of these fields occur once a system has
// two parts.
void BuildPart(CQuelmoPart& p, int nIndex, int nFirstMeasure, const RichScoreShape& shape, bool bItems)
{
    p.m_nAttribIndex = SHORT(nIndex);
    p.m_byFlags = nIndex == 1 ? 3 : 1;
    p.m_bAudible = nIndex != 1;
    p.m_byPartSetting = 4;
    p.m_byChannel = BYTE(nIndex);
    p.m_byProgram = BYTE(nIndex == 0 ? 0 : 40 + nIndex);
    p.m_byRhythmNote[0] = 36;
    p.m_byRhythmNote[1] = 38;
    p.m_byRhythmNote[2] = 42;
    p.m_chTranspose = int8_t(nIndex == 1 ? -2 : 0);
    // Parts are stacked 200 units apart and are 168 high, so part 1 spans 200 to 368.
    p.m_rcPart = RECT{0, 200 * nIndex, 1000, 200 * nIndex + 168};

    CQuelmoPartName* n0 = p.InsertPartName(0);
    n0->m_rcName = RECT{-100, 20, -10, 40};
    SetPartNameText(*n0, nIndex == 0 ? AnsiText("ピアノ") : AnsiText("ヴァイオリン"));
    // Name 0 is the long form and name 1 the hidden short form, so the two slots differ in text,
    // box and flag.
    CQuelmoPartName* n1 = p.InsertPartName(1);
    n1->m_rcName = RECT{-60, 20, -10, 40};
    n1->m_bHidden = 1;
    SetPartNameText(*n1, nIndex == 0 ? "Pf." : "Vn.");

    p.m_byStaffKind = BYTE(nIndex == 0 ? 1 : 0);
    p.m_nStaffLeft = 30;
    p.m_nStaffRightMargin = 12;
    p.m_nStaffTop = 61;
    p.m_nStaffHeight = 47;
    p.m_nStaffDistance = 170;
    p.m_nGroupNumber = 1;
    p.m_byClef[0] = 0;
    p.m_byClef[1] = 4;
    p.m_byClefPosition[0] = 3;
    p.m_byClefPosition[1] = 5;
    p.m_nKeySignature = -2;
    p.m_bPartSetting = FALSE;
    p.m_byTimeSigNum = 6;
    p.m_byTimeSigDen = 8;
    p.m_bActive = nIndex != 1;
    p.m_byBarMode = 3;

    // Also passed to BuildMeasure, so each lyric's line index, 0 or 1, has a lyric line rectangle
    // in the part.
    const int nLines = 2;
    for (int i = 0; i < nLines; ++i)
        p.m_arLyricLines.Add(std::make_unique<RECT>(RECT{0, 170 + 30 * i, 1000, 200 + 30 * i}));

    // Just the first measure of the part can receive the items.
    for (int i = 0; i < shape.nMeasuresPerPart; ++i)
        BuildMeasure(*p.InsertMeasure(i), nFirstMeasure + i, nLines, shape, bItems && i == 0);

    p.m_byVolume = BYTE(80 + nIndex);
    p.m_byGateTime = 75;
}

// Ids run from 1 to 8 across all object types, so no two objects on a page share one. The objects
// are the same on each page that gets them, except for the text's font, which follows nPage.
void BuildPageObjects(CQuelmoPage& page, int nPage, const RichScoreShape& shape)
{
    CQuelmoText* t = page.InsertText(0);
    t->m_nId = 1;
    t->m_rcText = RECT{100, 50, 400, 90};
    t->m_lfText = Font(14, AnsiText("ＭＳ 明朝"), 128, nPage + 3);
    t->m_crText = RGB(0x10, 0x20, 0x30);
    t->m_nLayer = 1;
    SetTextText(*t, AnsiText("作曲：テスト"));
    SetLink(*t, "https://example.com/score");
    t->m_nLinkType = 1;

    CQuelmoLine* l0 = page.InsertLine(0);
    l0->m_nId = 2;
    l0->m_ptStart = POINT{10, 20};
    l0->m_ptEnd = POINT{300, -20};
    l0->m_byKind = 3;
    l0->m_nStyle = 1;
    l0->m_nWidth = 2;
    l0->m_crLine = RGB(0xFF, 0, 0);
    l0->m_byLineSetting = 5;
    l0->m_crFill = RGB(0, 0xFF, 0);
    l0->m_nLineSetting = 9;
    // SetData is given no length, so the size has to be set first and must match the 8-byte array.
    l0->SetDataSize(8);
    const BYTE data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    l0->SetData(data);
    l0->m_nLayer = -1;
    SetLink(*l0, "https://example.com/line");
    l0->m_nLinkType = 1;

    // A filled figure: before 4.0 its outline took the fill colour.
    CQuelmoLine* l1 = page.InsertLine(1);
    l1->m_nId = 3;
    l1->m_ptStart = POINT{50, 60};
    l1->m_ptEnd = POINT{90, 120};
    l1->m_byKind = 6;
    l1->m_nStyle = 2;
    l1->m_nWidth = 3;
    l1->m_crLine = RGB(0x11, 0x22, 0x33);
    l1->m_crFill = RGB(0x44, 0x55, 0x66);

    CQuelmoBitmap* b0 = page.InsertBitmap(0);
    b0->m_nId = 4;
    b0->m_rcBitmap = RECT{500, 500, 540, 530};
    b0->m_nLayer = 1;
    // Three pixels by two give a stride of 12 and a block of 40 + 24 = 64 bytes.
    std::vector<BYTE> dib = MakeDib24(3, 2);
    b0->SetDibSize(int(dib.size()));
    std::memcpy(b0->m_pDib, dib.data(), dib.size());
    SetLink(*b0, "https://example.com/picture");
    b0->m_nLinkType = 1;

    // A format this system does not know: its bytes are kept.
    CQuelmoBitmap* b1 = page.InsertBitmap(1);
    b1->m_nId = 5;
    b1->m_rcBitmap = RECT{600, 500, 640, 530};
    b1->m_nFormat = 7;
    b1->SetSourceSize(5);
    std::memcpy(b1->m_pSource, "\x01\x02\x03\x04\x05", 5);

    // Without these pictures ids 6 and 7 stay unused; the stamp keeps id 8 either way.
    if (shape.bDecodedPictures) {
        CQuelmoBitmap* b2 = page.InsertBitmap(2);
        b2->m_nId = 6;
        b2->m_rcBitmap = RECT{700, 500, 740, 530};
        b2->m_nFormat = kFormatRle;
        std::vector<BYTE> rle = MakeRle8Dib();
        b2->SetSourceSize(int(rle.size()));
        std::memcpy(b2->m_pSource, rle.data(), rle.size());
        // Takes no arguments, so the format and the source bytes must be in place before the call.
        // The same holds for ConvertImage below.
        b2->DecodeRle();

        CQuelmoBitmap* b3 = page.InsertBitmap(3);
        b3->m_nId = 7;
        b3->m_rcBitmap = RECT{800, 500, 840, 530};
        b3->m_nFormat = kFormatImage;
        const std::vector<BYTE>& png = SamplePng();
        b3->SetSourceSize(int(png.size()));
        std::memcpy(b3->m_pSource, png.data(), png.size());
        b3->ConvertImage();
    }

    CQuelmoStamp* s = page.InsertStamp(0);
    s->m_nId = 8;
    s->m_nCode = 66;
    s->m_arData.Add(0xAB);
    s->m_arData.Add(0xCD);
    s->m_nX = 700;
    s->m_nY = 900;
    s->m_nStaffHeight = 48;
    s->m_nStampSetting = 2;
    s->m_crStamp = RGB(1, 2, 3);
    s->m_nLayer = 1;
    SetLink(*s, "https://example.com/stamp");
    s->m_nLinkType = 1;
}

} // namespace

// The counts give 2 * 1 * 2 * 1 = 4 measures with 64 symbols, against 24 measures and 384 symbols
// by default. The flags keep their defaults, so the decoded pictures stay in.
RichScoreShape CompactShape()
{
    RichScoreShape s;
    s.nPages = 2;
    s.nSystemsPerPage = 1;
    s.nPartsPerSystem = 2;
    s.nMeasuresPerPart = 1;
    s.nSymbolsPerMeasure = 16;
    return s;
}

// Reserves one byte more than the text but copies the text alone, so the terminator relies on
// SetTextSize leaving that byte zero. psz must not be null.
void SetPartNameText(CQuelmoPartName& name, const char* psz)
{
    name.SetTextSize(int(std::strlen(psz)) + 1);
    std::memcpy(name.m_pText, psz, std::strlen(psz));
}

void SetLyricText(CQuelmoLyric& lyric, const char* psz) { SetBoxText(lyric, psz); }
void SetTextText(CQuelmoText& text, const char* psz) { SetBoxText(text, psz); }

std::vector<BYTE> MakeDib24(int nWidth, int nHeight)
{
    // Rows are padded to whole 4-byte units. Width 3 needs 72 bits, rounded up to 3 units or 12
    // bytes: 9 for pixels and 3 of padding.
    const int stride = (nWidth * 24 + 31) / 32 * 4;
    std::vector<BYTE> dib(40 + size_t(stride) * nHeight, 0);
    // memcpy writes the value at any byte offset without an alignment requirement, in the byte
    // order of the machine.
    auto put32 = [&](size_t off, DWORD v) { std::memcpy(&dib[off], &v, 4); };
    auto put16 = [&](size_t off, WORD v) { std::memcpy(&dib[off], &v, 2); };
    // The fields left out stay zero, including the compression at offset 16, which means
    // uncompressed. The positive height at offset 8 marks the rows as bottom-up.
    put32(0, 40);
    put32(4, DWORD(nWidth));
    put32(8, DWORD(nHeight));
    put16(12, 1);
    put16(14, 24);
    put32(20, DWORD(stride * nHeight));
    // x counts bytes, not pixels, so the padding stays zero. Sums above 255 wrap: row 1, byte 8 is
    // 320 + 90 = 410, stored as 154.
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth * 3; ++x)
            dib[40 + size_t(y) * stride + x] = BYTE(x * 40 + y * 90);
    return dib;
}

std::vector<BYTE> MakeRle8Dib()
{
    // Two rows of four pixels: a run of 4 (colour 1), end of line, an
    // absolute run of 0 1 0 1... written as two runs of 2, end of bitmap.
    const BYTE data[] = {0x04, 0x01, 0x00, 0x00, 0x02, 0x00, 0x02, 0x01, 0x00, 0x01};
    // The 40-byte header is followed by two 4-byte colours and then the stream, which therefore
    // starts at offset 48.
    std::vector<BYTE> dib(40 + 2 * 4 + sizeof data, 0);
    auto put32 = [&](size_t off, DWORD v) { std::memcpy(&dib[off], &v, 4); };
    auto put16 = [&](size_t off, WORD v) { std::memcpy(&dib[off], &v, 2); };
    put32(0, 40);
    put32(4, 4);
    put32(8, 2);
    put16(12, 1);
    put16(14, 8);
    put32(16, 1); // BI_RLE8
    put32(20, sizeof data);
    // A zero here would mean a full table of 256 colours, and a decoder would look for the stream
    // at 40 + 1024 = 1064 instead of 48.
    put32(32, 2); // colours used
    const BYTE colours[8] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(&dib[40], colours, sizeof colours);
    std::memcpy(&dib[48], data, sizeof data);
    return dib;
}

const std::vector<BYTE>& SamplePng()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and callers need no copy.
    static const std::vector<BYTE> kPng = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD,
        0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8,
        0xCF, 0xC0, 0xC0, 0x00, 0xC2, 0x0C, 0xFF, 0x81, 0x00, 0x00, 0x1F, 0xEE, 0x05, 0xFB, 0xF1,
        0xAB, 0xBA, 0x77, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
    };
    return kPng;
}

// Replaces whatever both objects held. The defaults come first because they would overwrite values
// set earlier, and the old application data goes so that the entry inserted below is the single
// one.
void BuildRichScore(CQuelmoHeader& h, CQuelmoTune& tune, const RichScoreShape& shape)
{
    h.SetDefaults();
    h.DeleteAllAppData();
    Copy(h.m_szComment, sizeof h.m_szComment, AnsiText("テスト用の楽譜です。"));
    Copy(h.m_szCreator, sizeof h.m_szCreator, "QDFTEST");
    Copy(h.m_szCreatorVersion, sizeof h.m_szCreatorVersion, "1.2.3");
    h.m_byPaperSize = 4;
    h.m_nPaperWidth = 257;
    h.m_nPaperHeight = 364;
    h.m_byOrientation = 1;
    h.m_nPageMargin1 = 11;
    h.m_nPageMargin2 = 12;
    h.m_nPageMargin3 = 13;
    h.m_nPageMargin4 = 14;
    h.m_rcPageHeader = RECT{100, 40, 1100, 80};
    h.m_byPageHeaderSetting = 3;
    Copy(h.m_szPageHeader, sizeof h.m_szPageHeader, AnsiText("%T ページ %P"));
    // Each font of the header and the tune has its own seed, 1 to 13, and the red of its colour
    // equals that seed. Swapping two fonts or two colours therefore shows. A new font here should
    // take an unused number.
    h.m_lfPageHeader = Font(10, AnsiText("ＭＳ ゴシック"), 128, 1);
    h.m_crPageHeader = RGB(1, 0, 0);
    h.m_rcPageFooter = RECT{100, 1600, 1100, 1640};
    h.m_byPageFooterSetting = 4;
    Copy(h.m_szPageFooter, sizeof h.m_szPageFooter, "- %P - %F %Y");
    h.m_lfPageFooter = Font(9, "Arial", 0, 2);
    h.m_crPageFooter = RGB(2, 0, 0);
    h.m_lfPartName = Font(12, AnsiText("ＭＳ 明朝"), 128, 3);
    h.m_crPartName = RGB(3, 0, 0);
    h.m_lfLyric = Font(11, AnsiText("ＭＳ ゴシック"), 128, 4);
    h.m_crLyric = RGB(4, 0, 0);
    h.m_nHeaderSetting1 = 1;
    h.m_nHeaderSetting2 = -2;
    h.m_nHeaderSetting3 = 3;
    h.m_nHeaderSetting4 = 400;
    CQuelmoAppData* app = h.InsertAppData(0, "PLAY_STEPLOG");
    app->m_nWord = 8;
    app->SetDataSize(16);
    // Gives the 16 distinct bytes 0xF0 to 0xFF.
    for (DWORD i = 0; i < 16; ++i)
        *app->GetData(i) = BYTE(0xF0 | i);
    h.m_lfAcmp = Font(13, "Arial", 0, 5);
    h.m_crAcmp = RGB(5, 0, 0);
    h.m_lfInstrumentMark = Font(8, "Times New Roman", 0, 6);
    h.m_crInstrumentMark = RGB(6, 0, 0);
    h.m_lfExtra = Font(7, "Courier New", 0, 7);
    h.m_crExtra = RGB(7, 0, 0);
    h.m_lfRehearsalMark = Font(15, "Arial", 0, 8);
    h.m_nRehearsalMarkFrame = 0;
    h.m_crRehearsalMark = RGB(8, 0, 0);

    // Old pages must go before the insertions below, which count page indexes from 0.
    tune.DeleteAllPages();
    tune.SetDefaults();
    tune.m_rcTitle = RECT{200, 100, 1000, 160};
    Copy(tune.m_szTitle, sizeof tune.m_szTitle, AnsiText("テスト曲　第１番"));
    tune.m_lfTitle = Font(24, AnsiText("ＭＳ 明朝"), 128, 9);
    tune.m_crTitle = RGB(9, 0, 0);
    // The array holds two AnsiText results at once, so the first must still be valid after the
    // second call.
    const char* texts[3] = {AnsiText("作詞：だれか"), AnsiText("作曲：だれか"), "arr. QDF"};
    for (int i = 0; i < 3; ++i) {
        tune.m_rcTuneText[i] = RECT{100 + i, 170 + i, 500 + i, 200 + i};
        Copy(tune.m_szTuneText[i], sizeof tune.m_szTuneText[i], texts[i]);
        tune.m_lfTuneText[i] = Font(10 + i, "Arial", 0, 10 + i);
        tune.m_crTuneText[i] = RGB(BYTE(10 + i), 0, 0);
    }
    tune.m_nTuneSetting1 = -5;
    tune.m_bTuneSetting2 = FALSE;
    tune.m_byTimeSigNum = 3;
    // 128 does not fit a signed byte, so reading the field as signed would turn it into -128.
    tune.m_byTimeSigDen = 128;
    tune.m_bTuneSetting3 = TRUE;
    tune.m_byMeasureNumberSetting1 = 2;
    tune.m_bMeasureNumberBoxed = TRUE;
    tune.m_bMeasureNumberSetting2 = TRUE;
    tune.m_nMeasureNumberDistance = 25;
    tune.m_lfMeasureNumber = Font(8, "Arial", 0, 13);
    tune.m_crMeasureNumber = RGB(13, 0, 0);

    // Grows once per system, not per part, because the parts sound together. In the default shape
    // the sixth system starts at 10, and its measures are numbered 11 and 12.
    int nMeasure = 0;
    for (int pg = 0; pg < shape.nPages; ++pg) {
        CQuelmoPage* page = tune.InsertPage(pg);
        for (int sy = 0; sy < shape.nSystemsPerPage; ++sy) {
            CQuelmoSystem* sys = page->InsertSystem(sy);
            sys->m_rcSystem = RECT{100, 300 + 450 * sy, 1100, 700 + 450 * sy};
            // Together with the part test below and the one in BuildPart, this limits items to the
            // first measure of part 0: in the first system by default, in each system with
            // bItemsEverywhere.
            const bool bItems = shape.bItemsEverywhere || (pg == 0 && sy == 0);
            for (int pt = 0; pt < shape.nPartsPerSystem; ++pt)
                BuildPart(*sys->InsertPart(pt), pt, nMeasure, shape, bItems && pt == 0);
            nMeasure += shape.nMeasuresPerPart;
        }
        if (shape.bItemsEverywhere || pg == 0)
            BuildPageObjects(*page, pg, shape);
    }
}

} // namespace quelmo::testing
