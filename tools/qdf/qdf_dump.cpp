/*
 * Turns a loaded score into a JSON tree by walking it from the top: DumpScore asks for the header
 * and the tune, the tune for its pages, and those go down through systems, parts and measures to
 * symbols and lyrics. Each level is a small function that builds and returns its own object and
 * hands its child lists to List together with the function for one child. Texts pass through
 * FieldText and come out as UTF-8, while raw bytes pass through Hex. Json is an ordered type, so
 * the order of the statements here is the order of the keys in the output. The score is taken by
 * const reference throughout and no state is kept between calls.
 */
#include "qdf_dump.h"

#include <cstring>

#include "plat/encoding.h"

namespace qdf {

namespace {

// The four numbers carry no keys, so their order (left, top, right, bottom) is part of the output
// format and must stay as it is.
Json Rect(const RECT& rc) { return Json::array({rc.left, rc.top, rc.right, rc.bottom}); }
Json Point(const POINT& pt) { return Json::array({pt.x, pt.y}); }

Json Font(const LOGFONT& lf)
{
    // nlohmann makes an object of a braced list when each entry is a pair that starts with a
    // string. One entry of another shape would turn the whole value into an array.
    return Json{{"lfHeight", lf.lfHeight},
                {"lfWidth", lf.lfWidth},
                {"lfEscapement", lf.lfEscapement},
                {"lfOrientation", lf.lfOrientation},
                {"lfWeight", lf.lfWeight},
                {"lfItalic", lf.lfItalic},
                {"lfUnderline", lf.lfUnderline},
                {"lfStrikeOut", lf.lfStrikeOut},
                {"lfCharSet", lf.lfCharSet},
                {"lfOutPrecision", lf.lfOutPrecision},
                {"lfClipPrecision", lf.lfClipPrecision},
                {"lfQuality", lf.lfQuality},
                {"lfPitchAndFamily", lf.lfPitchAndFamily},
                {"lfFaceName", FieldText(lf.lfFaceName, LF_FACESIZE)}};
}

// The test for n > 0 comes before the cast because a negative int would become a huge size_t. A
// null pointer or a size of 0 gives an empty string. The text also ends at its first NUL, so a
// buffer of size 10 with a NUL at index 4 gives four bytes of text, while the size printed beside
// it still says 10.
std::string BufferText(const char* p, int n) { return p && n > 0 ? FieldText(p, size_t(n)) : std::string(); }
// Has the same guard as BufferText but does not stop at a zero byte, so a buffer of n bytes gives
// exactly 2 * n digits.
std::string BufferHex(const BYTE* p, int n) { return p && n > 0 ? Hex(p, size_t(n)) : std::string(); }
// No size key goes with these lists: the byte count is half the length of the string, and an empty
// array gives an empty string.
std::string ByteList(const CByteArray& a) { return Hex(a.GetData(), size_t(a.GetSize())); }

// Applies f to the object behind each entry. An entry that is null becomes a JSON null instead of
// being skipped, so the position in the output equals the index in the score's list.
template <class T, class F>
Json List(const COwningArray<T>& list, F f)
{
    // A default Json is null, so without this an empty list would be dumped as null and not as [].
    Json a = Json::array();
    for (const auto& p : list)
        a.push_back(p ? f(*p) : Json());
    return a;
}

// Adds the link fields to an object that its caller has already filled, which puts them after the
// caller's own keys. It works for any type that has these three members; Page uses it for texts,
// lines, bitmaps and stamps. The link is written as text, so it ends at its first NUL even if
// m_nLinkSize is larger.
template <class T>
void Link(Json& j, const T& o)
{
    j["m_nLinkSize"] = o.m_nLinkSize;
    j["m_pLink"] = BufferText(o.m_pLink, o.m_nLinkSize);
    j["m_nLinkType"] = o.m_nLinkType;
}

Json Symbol(const CQuelmoSymbol& s)
{
    // m_nPos and m_byOption are copied by way of std::begin and std::end, so the number of values
    // follows the declared size of the array. A vector of BYTE becomes an array of numbers here,
    // not a string, unlike m_arRefs, which ByteList writes as hex.
    return Json{{"m_nKind", s.m_nKind},
                {"m_nPos", Json(std::vector<LONG>(std::begin(s.m_nPos), std::end(s.m_nPos)))},
                {"m_arRefs", ByteList(s.m_arRefs)},
                {"m_byOption", Json(std::vector<BYTE>(std::begin(s.m_byOption), std::end(s.m_byOption)))},
                {"m_nTick", Json::array({s.m_nTick[0], s.m_nTick[1]})},
                {"m_crColor", s.m_crColor}};
}

Json Lyric(const CQuelmoLyric& l)
{
    // m_arData holds bytes and is written as hex, whereas m_pText is decoded as text within the
    // bound of m_nTextSize.
    return Json{{"m_nPosX", l.m_nPosX},
                {"m_nPosY", l.m_nPosY},
                {"m_nLineIndex", l.m_nLineIndex},
                {"m_arData", ByteList(l.m_arData)},
                {"m_nTextSize", l.m_nTextSize},
                {"m_pText", BufferText(l.m_pText, l.m_nTextSize)},
                {"m_nHyphenOffset", l.m_nHyphenOffset}};
}

// One body serves chord names and rehearsal marks because both have these four members. A field
// that only one of them has cannot be added here without breaking the other.
template <class T>
Json BoxedText(const T& c)
{
    return Json{{"m_nId", c.m_nId},
                {"m_rcBox", Rect(c.m_rcBox)},
                {"m_nTextSize", c.m_nTextSize},
                {"m_pText", BufferText(c.m_pText, c.m_nTextSize)}};
}

Json Measure(const CQuelmoMeasure& m)
{
    // Starts as null and becomes an object at the first assignment by key.
    Json j;
    j["m_nNumber"] = m.m_nNumber;
    j["m_nX"] = m.m_nX;
    j["m_byBarLine"] = Json::array({m.m_byBarLine[0], m.m_byBarLine[1]});
    j["m_nBarSetting"] = Json::array({m.m_nBarSetting[0], m.m_nBarSetting[1]});
    j["m_arSymbols"] = List(m.m_arSymbols, Symbol);
    j["m_arLyrics"] = List(m.m_arLyrics, Lyric);
    j["m_byClef"] = Json::array({m.m_byClef[0], m.m_byClef[1]});
    j["m_byClefPosition"] = Json::array({m.m_byClefPosition[0], m.m_byClefPosition[1]});
    j["m_nKeySignature"] = m.m_nKeySignature;
    j["m_byKeySetting"] = m.m_byKeySetting;
    j["m_byTimeSigNum"] = m.m_byTimeSigNum;
    j["m_byTimeSigDen"] = m.m_byTimeSigDen;
    // Types that occur in a single place are written out as lambdas where they are used; those
    // with a longer body or several users have functions of their own.
    j["m_arAcmp"] = List(m.m_arAcmp, [](const CQuelmoAcmp& a) {
        return Json{{"m_nPosX", a.m_nPosX},         {"m_nPosY", a.m_nPosY},
                    {"m_nStyle", a.m_nStyle},       {"m_nVariation", a.m_nVariation},
                    {"m_nChordType", a.m_nChordType}, {"m_nRootStep", a.m_nRootStep},
                    {"m_nRootAccidental", a.m_nRootAccidental}, {"m_arData", ByteList(a.m_arData)}};
    });
    j["m_arWaves"] = List(m.m_arWaves, [](const CQuelmoWave& w) {
        return Json{{"m_nId", w.m_nId},
                    {"m_rcIcon", Rect(w.m_rcIcon)},
                    {"m_nDataSize", w.m_nDataSize},
                    {"m_pData", BufferHex(w.m_pData, w.m_nDataSize)}};
    });
    j["m_arAnnAliases"] = List(m.m_arAnnAliases, [](const CQuelmoAnnAlias& a) {
        return Json{{"m_nType", a.m_nType},
                    {"m_nId", a.m_nId},
                    {"m_nAliasValue1", a.m_nAliasValue1},
                    {"m_nAliasValue2", a.m_nAliasValue2}};
    });
    // The template argument has to be spelled out: List deduces the type of f from what it is
    // given, and the bare name of a template has no type to deduce.
    j["m_arChordNames"] = List(m.m_arChordNames, BoxedText<CQuelmoChordName>);
    j["m_arRehearsalMarks"] = List(m.m_arRehearsalMarks, BoxedText<CQuelmoRehearsalMark>);
    return j;
}

Json Part(const CQuelmoPart& p)
{
    Json j;
    j["m_nAttribIndex"] = p.m_nAttribIndex;
    j["m_byFlags"] = p.m_byFlags;
    j["m_bAudible"] = p.m_bAudible;
    j["m_byPartSetting"] = p.m_byPartSetting;
    j["m_byChannel"] = p.m_byChannel;
    j["m_byProgram"] = p.m_byProgram;
    j["m_byRhythmNote"] = Json::array({p.m_byRhythmNote[0], p.m_byRhythmNote[1], p.m_byRhythmNote[2]});
    j["m_chTranspose"] = int(p.m_chTranspose);
    j["m_rcPart"] = Rect(p.m_rcPart);
    j["m_arPartNames"] = List(p.m_arPartNames, [](const CQuelmoPartName& n) {
        return Json{{"m_rcName", Rect(n.m_rcName)},
                    {"m_bHidden", n.m_bHidden},
                    {"m_nTextSize", n.m_nTextSize},
                    {"m_pText", BufferText(n.m_pText, n.m_nTextSize)}};
    });
    j["m_byStaffKind"] = p.m_byStaffKind;
    j["m_nStaffLeft"] = p.m_nStaffLeft;
    j["m_nStaffRightMargin"] = p.m_nStaffRightMargin;
    j["m_nStaffTop"] = p.m_nStaffTop;
    j["m_nStaffHeight"] = p.m_nStaffHeight;
    j["m_nStaffDistance"] = p.m_nStaffDistance;
    j["m_nGroupNumber"] = p.m_nGroupNumber;
    j["m_byClef"] = Json::array({p.m_byClef[0], p.m_byClef[1]});
    j["m_byClefPosition"] = Json::array({p.m_byClefPosition[0], p.m_byClefPosition[1]});
    j["m_nKeySignature"] = p.m_nKeySignature;
    j["m_bPartSetting"] = p.m_bPartSetting;
    j["m_byTimeSigNum"] = p.m_byTimeSigNum;
    j["m_byTimeSigDen"] = p.m_byTimeSigDen;
    j["m_bActive"] = p.m_bActive;
    j["m_byBarMode"] = p.m_byBarMode;
    // A lyric line is stored as a plain rectangle, so Rect itself serves as the function for one
    // entry.
    j["m_arLyricLines"] = List(p.m_arLyricLines, Rect);
    j["m_arMeasures"] = List(p.m_arMeasures, Measure);
    j["m_byVolume"] = p.m_byVolume;
    j["m_byGateTime"] = p.m_byGateTime;
    return j;
}

Json Page(const CQuelmoPage& page)
{
    Json j;
    // A system adds just its rectangle to the list of its parts, so most of the depth of the dump
    // comes from Part and Measure.
    j["m_arSystems"] = List(page.m_arSystems, [](const CQuelmoSystem& s) {
        return Json{{"m_rcSystem", Rect(s.m_rcSystem)}, {"m_arParts", List(s.m_arParts, Part)}};
    });
    j["m_arTexts"] = List(page.m_arTexts, [](const CQuelmoText& t) {
        // The object is built under a name, not returned at once, because Link still has to add
        // its keys to it. Lines, bitmaps and stamps below follow the same pattern.
        Json o{{"m_nId", t.m_nId},
               {"m_rcText", Rect(t.m_rcText)},
               {"m_lfText", Font(t.m_lfText)},
               {"m_crText", t.m_crText},
               {"m_nLayer", t.m_nLayer},
               {"m_nTextSize", t.m_nTextSize},
               {"m_pText", BufferText(t.m_pText, t.m_nTextSize)}};
        Link(o, t);
        return o;
    });
    j["m_arLines"] = List(page.m_arLines, [](const CQuelmoLine& l) {
        Json o{{"m_nId", l.m_nId},
               {"m_ptStart", Point(l.m_ptStart)},
               {"m_ptEnd", Point(l.m_ptEnd)},
               {"m_byKind", l.m_byKind},
               {"m_nStyle", l.m_nStyle},
               {"m_nWidth", l.m_nWidth},
               {"m_crLine", l.m_crLine},
               {"m_byLineSetting", l.m_byLineSetting},
               {"m_crFill", l.m_crFill},
               {"m_nLineSetting", l.m_nLineSetting},
               {"m_nDataSize", l.m_nDataSize},
               {"m_pData", BufferHex(l.m_pData, l.m_nDataSize)},
               {"m_nLayer", l.m_nLayer}};
        Link(o, l);
        return o;
    });
    j["m_arBitmaps"] = List(page.m_arBitmaps, [](const CQuelmoBitmap& b) {
        Json o{{"m_nId", b.m_nId}, {"m_rcBitmap", Rect(b.m_rcBitmap)}, {"m_nLayer", b.m_nLayer}};
        // The DIB is stored for format 0; other formats store their source
        // and make the DIB when they are read.
        if (b.m_nFormat == quelmo::kFormatDib) {
            o["m_nDibSize"] = b.m_nDibSize;
            o["m_pDib"] = BufferHex(b.m_pDib, b.m_nDibSize);
        }
        // The keys around this one depend on the format. With kFormatDib the DIB size and data
        // stand before m_nFormat; otherwise the source size and data follow it. A consumer should
        // therefore look fields up by key and test m_nFormat, not rely on their position.
        o["m_nFormat"] = b.m_nFormat;
        if (b.m_nFormat != quelmo::kFormatDib) {
            o["m_nSourceSize"] = b.m_nSourceSize;
            o["m_pSource"] = BufferHex(b.m_pSource, b.m_nSourceSize);
        }
        Link(o, b);
        return o;
    });
    j["m_arStamps"] = List(page.m_arStamps, [](const CQuelmoStamp& s) {
        Json o{{"m_nId", s.m_nId},
               {"m_nCode", s.m_nCode},
               {"m_arData", ByteList(s.m_arData)},
               {"m_nX", s.m_nX},
               {"m_nY", s.m_nY},
               {"m_nStaffHeight", s.m_nStaffHeight},
               {"m_nStampSetting", s.m_nStampSetting},
               {"m_crStamp", s.m_crStamp},
               {"m_nLayer", s.m_nLayer}};
        Link(o, s);
        return o;
    });
    return j;
}

Json Header(const CQuelmoHeader& h)
{
    Json j;
    // sizeof gives the length of the field because these members are char arrays. If one became a
    // pointer, this would still compile but cut the text at the size of a pointer.
    j["m_szSignature"] = FieldText(h.m_szSignature, sizeof h.m_szSignature);
    j["m_szComment"] = FieldText(h.m_szComment, sizeof h.m_szComment);
    j["m_szVersion"] = FieldText(h.m_szVersion, sizeof h.m_szVersion);
    j["m_szCreator"] = FieldText(h.m_szCreator, sizeof h.m_szCreator);
    j["m_szCreatorVersion"] = FieldText(h.m_szCreatorVersion, sizeof h.m_szCreatorVersion);
    j["m_byPlatform"] = h.m_byPlatform;
    j["m_byPaperSize"] = h.m_byPaperSize;
    j["m_nPaperWidth"] = h.m_nPaperWidth;
    j["m_nPaperHeight"] = h.m_nPaperHeight;
    j["m_byOrientation"] = h.m_byOrientation;
    j["m_nPageMargin1"] = h.m_nPageMargin1;
    j["m_nPageMargin2"] = h.m_nPageMargin2;
    j["m_nPageMargin3"] = h.m_nPageMargin3;
    j["m_nPageMargin4"] = h.m_nPageMargin4;
    j["m_nResolution"] = h.m_nResolution;
    j["m_rcPageHeader"] = Rect(h.m_rcPageHeader);
    j["m_byPageHeaderSetting"] = h.m_byPageHeaderSetting;
    j["m_szPageHeader"] = FieldText(h.m_szPageHeader, sizeof h.m_szPageHeader);
    j["m_lfPageHeader"] = Font(h.m_lfPageHeader);
    j["m_crPageHeader"] = h.m_crPageHeader;
    j["m_rcPageFooter"] = Rect(h.m_rcPageFooter);
    j["m_byPageFooterSetting"] = h.m_byPageFooterSetting;
    j["m_szPageFooter"] = FieldText(h.m_szPageFooter, sizeof h.m_szPageFooter);
    j["m_lfPageFooter"] = Font(h.m_lfPageFooter);
    j["m_crPageFooter"] = h.m_crPageFooter;
    j["m_lfPartName"] = Font(h.m_lfPartName);
    j["m_crPartName"] = h.m_crPartName;
    j["m_lfLyric"] = Font(h.m_lfLyric);
    j["m_crLyric"] = h.m_crLyric;
    j["m_szMusicFont"] = FieldText(h.m_szMusicFont, sizeof h.m_szMusicFont);
    j["m_nHeaderSetting1"] = h.m_nHeaderSetting1;
    j["m_nHeaderSetting2"] = h.m_nHeaderSetting2;
    j["m_nHeaderSetting3"] = h.m_nHeaderSetting3;
    j["m_nHeaderSetting4"] = h.m_nHeaderSetting4;
    // The name is a fixed text field, but the data is written as hex, so zero bytes inside it are
    // kept.
    j["m_arAppData"] = List(h.m_arAppData, [](const CQuelmoAppData& a) {
        return Json{{"m_szName", FieldText(a.m_szName, sizeof a.m_szName)},
                    {"m_nWord", a.m_nWord},
                    {"m_nDataSize", a.m_nDataSize},
                    {"m_pData", BufferHex(a.m_pData, a.m_nDataSize)}};
    });
    j["m_lfAcmp"] = Font(h.m_lfAcmp);
    j["m_crAcmp"] = h.m_crAcmp;
    j["m_lfInstrumentMark"] = Font(h.m_lfInstrumentMark);
    j["m_crInstrumentMark"] = h.m_crInstrumentMark;
    j["m_lfExtra"] = Font(h.m_lfExtra);
    j["m_crExtra"] = h.m_crExtra;
    j["m_lfRehearsalMark"] = Font(h.m_lfRehearsalMark);
    j["m_nRehearsalMarkFrame"] = h.m_nRehearsalMarkFrame;
    j["m_crRehearsalMark"] = h.m_crRehearsalMark;
    return j;
}

Json Tune(const CQuelmoTune& t)
{
    Json j;
    j["m_rcTitle"] = Rect(t.m_rcTitle);
    j["m_szTitle"] = FieldText(t.m_szTitle, sizeof t.m_szTitle);
    j["m_lfTitle"] = Font(t.m_lfTitle);
    j["m_crTitle"] = t.m_crTitle;
    // The three tune texts are dumped as four parallel arrays under their member names. Index 1 of
    // m_rcTuneText, m_szTuneText, m_lfTuneText and m_crTuneText thus describes the same text, and
    // the loop must push to each array once per turn to keep them aligned.
    Json rects = Json::array(), texts = Json::array(), fonts = Json::array(), colors = Json::array();
    for (int i = 0; i < 3; ++i) {
        rects.push_back(Rect(t.m_rcTuneText[i]));
        texts.push_back(FieldText(t.m_szTuneText[i], sizeof t.m_szTuneText[i]));
        fonts.push_back(Font(t.m_lfTuneText[i]));
        colors.push_back(t.m_crTuneText[i]);
    }
    j["m_rcTuneText"] = rects;
    j["m_szTuneText"] = texts;
    j["m_lfTuneText"] = fonts;
    j["m_crTuneText"] = colors;
    j["m_nTuneSetting1"] = t.m_nTuneSetting1;
    j["m_bTuneSetting2"] = t.m_bTuneSetting2;
    j["m_byTimeSigNum"] = t.m_byTimeSigNum;
    j["m_byTimeSigDen"] = t.m_byTimeSigDen;
    j["m_bTuneSetting3"] = t.m_bTuneSetting3;
    j["m_byMeasureNumberSetting1"] = t.m_byMeasureNumberSetting1;
    j["m_bMeasureNumberBoxed"] = t.m_bMeasureNumberBoxed;
    j["m_bMeasureNumberSetting2"] = t.m_bMeasureNumberSetting2;
    j["m_nMeasureNumberDistance"] = t.m_nMeasureNumberDistance;
    j["m_lfMeasureNumber"] = Font(t.m_lfMeasureNumber);
    j["m_crMeasureNumber"] = t.m_crMeasureNumber;
    j["m_arPages"] = List(t.m_arPages, Page);
    return j;
}

} // namespace

// strnlen keeps the read inside the field when no NUL is there: with nMax 4, the bytes "ABCD" give
// "ABCD", and "AB", NUL, "D" gives "AB". The cut is made on the CP932 bytes, before decoding.
std::string FieldText(const char* p, size_t nMax) { return plat::Cp932ToUtf8(std::string_view(p, strnlen(p, nMax))); }

// Writes the high half of each byte first: 0xA7 gives 10 and then 7, so "a7". When n is 0, p is
// not read, so a null pointer is then allowed.
std::string Hex(const BYTE* p, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// The two top-level keys are created in this order, so the short header part stands before the
// pages of the tune.
Json DumpScore(const CQuelmoHeader& header, const CQuelmoTune& tune)
{
    Json j;
    j["header"] = Header(header);
    j["tune"] = Tune(tune);
    return j;
}

} // namespace qdf
