/*
 * Changes one attribute of a score document, given as three strings for target, field and value,
 * and lists the attributes that can be changed. Both jobs read one table, built on first use,
 * whose rows pair a setter that parses text with a getter that prints the stored value, so the
 * printed list and the accepted names come from the same rows. SetAttribute first turns the target
 * into a kind and a set of indexes, finds the row by kind and name, adds the field's index if it
 * has one, runs the setter and, if that succeeds, the getter. Malformed input leaves by a
 * SetUsageError exception, while a change the document itself refuses is reported as FALSE and a
 * false return.
 */
#include "qdf_set.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "plat/encoding.h"
#include "score/quelmo_doc.h"

namespace qdf {

namespace {

// The kinds of thing an attribute can belong to. A new kind has to be added to TargetName, to the
// list in SetFieldList and to ParseTarget, which takes the page objects from kObjectTargets;
// nothing here ties the four together.
enum class Target { Header, Tune, Measure, Symbol, Text, Line, Bitmap, Stamp };

// Where the attribute is: the path of a measure or symbol (a page object: its
// page and index in p and i), and the index of an indexed field.
struct Loc {
    // An index stays -1 when the target does not use it: a measure leaves i unset, and a page
    // object leaves s, t and m unset. ParseTarget refuses negative numbers, so -1 cannot come from
    // the command's target.
    int p = -1, s = -1, t = -1, m = -1, i = -1;
    // The number after the point in the field, 2 for "margin.2". SetAttribute fills it in after
    // the row is found, because the row tells whether an index is allowed.
    int n = -1;
};

using D = CQuelmoDoc;
using Setter = std::function<BOOL(D&, const Loc&, const std::string&)>;
using Getter = std::function<std::string(D&, const Loc&)>;

// One settable attribute. Values go in and come out as text, so SetAttribute needs no knowledge of
// their types; parsing and range checks sit in the setter. Names are unique only within a target:
// "position" is an indexed field of a symbol and a plain one of a stamp.
struct Field {
    Target target;
    const char* name;
    bool bIndexed;
    Setter set;
    Getter get;
};

// Reports bad input by throwing. Being noreturn, it can end a function or lambda that has a return
// value, and the code after a check may rely on the check having passed.
[[noreturn]] void Bad(const std::string& what) { throw SetUsageError(what); }

// Parses the whole of v as an integer between lo and hi, both included. Callers cast the result to
// BYTE, SHORT or WORD, so the bounds they pass are what keeps a value from being cut short: with
// 0..255, "256" is refused here, where a cast to BYTE would make it 0.
long long Int(const std::string& v, long long lo, long long hi)
{
    // Gives an empty value, or an empty piece such as the middle of "1,,2", a message of its own.
    if (v.empty())
        Bad("a number is needed");
    size_t used = 0;
    long long n = 0;
    try {
        // Base 0 lets the prefix choose the base: "0x10" is 16, "010" is octal 8 and "10" is ten.
        // It also means that "08" is refused, since parsing stops after the 0.
        n = std::stoll(v, &used, 0);
    } catch (const std::exception&) {
        // stoll throws both for text without digits and for a number too large for 64 bits, so the
        // latter is also reported as not a number and not as outside the range.
        Bad("not a number: " + v);
    }
    // stoll stops quietly at the first character it cannot use. For "12ab" used is 2 and the size
    // is 4, so the value is refused and not taken as 12.
    if (used != v.size())
        Bad("not a number: " + v);
    if (n < lo || n > hi)
        Bad(v + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return n;
}

// Splits v at sep and parses each piece as a signed 16-bit number. Exactly count pieces are
// needed, so callers can index the result up to count - 1 without a check of their own.
std::vector<long long> Ints(const std::string& v, char sep, size_t count)
{
    std::vector<long long> out;
    size_t start = 0;
    for (;;) {
        const size_t end = v.find(sep, start);
        // For the last piece end is npos; end - start is then still at least the length that
        // remains, and substr cuts it to the end of the string. A separator at the very end leaves
        // an empty piece, which Int refuses.
        out.push_back(Int(v.substr(start, end - start), -32768, 32767));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Counted after the loop, so a bad number is reported before a wrong count.
    if (out.size() != count)
        Bad(std::to_string(count) + " numbers separated by '" + sep + "' are needed: " + v);
    return out;
}

// Converts a text argument to the code page the score's strings are in. A text that does not
// convert completely is refused, so it is not stored with characters lost or replaced.
std::string Cp932(const std::string& utf8)
{
    bool ok = true;
    std::string s = plat::Utf8ToCp932(utf8, &ok);
    if (!ok)
        Bad("the text has characters that a score cannot hold");
    return s;
}

// Reads "LEFT,TOP,RIGHT,BOTTOM", the order ShowRect prints. The corners are not compared, so a
// right edge smaller than the left one is passed on as given.
RECT Rect(const std::string& v)
{
    const auto n = Ints(v, ',', 4);
    return RECT{LONG(n[0]), LONG(n[1]), LONG(n[2]), LONG(n[3])};
}

// Takes a colour in two notations with opposite byte orders. "#FF0000" is red, written red first;
// any other form is the COLORREF number itself, with red in the lowest byte, so 255 is red and
// 0xFF0000 is blue.
COLORREF Color(const std::string& v)
{
    if (v.size() == 7 && v[0] == '#') {
        // The six characters are parsed as one hex number. A character that is not a hex digit
        // stops the parse early and Int refuses the value, so "#12345G" does not pass.
        const long long rgb = Int("0x" + v.substr(1), 0, 0xFFFFFF);
        // For "#FF8000" the shifts give 0xFF, 0x80 and 0x00, which RGB packs as 0x0080FF.
        return RGB(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb));
    }
    return COLORREF(Int(v, 0, 0xFFFFFFFFLL));
}

// "FACE,HEIGHT" on the system font.
LOGFONT Font(const std::string& v)
{
    // The last comma is the one that counts, so a face name may itself contain commas.
    const size_t comma = v.rfind(',');
    if (comma == std::string::npos)
        Bad("FACE,HEIGHT is needed: " + v);
    const std::string face = Cp932(v.substr(0, comma));
    // The limit is in bytes after conversion, and one byte of the field is kept for the
    // terminator. Sixteen two-byte characters make 32 bytes and are refused; fifteen make 30 and
    // fit.
    if (face.size() >= LF_FACESIZE)
        Bad("the face name is longer than 31 bytes");
    // All but the face and the height comes from this default, not from the font the score has at
    // present, so a weight or slant set earlier is not carried over into the new value.
    LOGFONT lf = quelmo::DefaultLogFont();
    // Clears the default face first. The copy below brings no terminator, so without this the end
    // of a longer default name would remain behind a shorter new one.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, face.data(), face.size());
    // The sign is kept because it has a meaning in a LOGFONT: a negative height measures the
    // characters, a positive one the whole cell.
    lf.lfHeight = LONG(Int(v.substr(comma + 1), -32768, 32767));
    return lf;
}

std::string ShowInt(long long n) { return std::to_string(n); }
// A null pointer prints as (none) and an empty string as a pair of quotes, so the two can be told
// apart in the output.
std::string ShowText(LPCSTR p) { return p ? "\"" + plat::Cp932ToUtf8(p) + "\"" : "(none)"; }
std::string ShowRect(const RECT& rc)
{
    return ShowInt(rc.left) + "," + ShowInt(rc.top) + "," + ShowInt(rc.right) + "," + ShowInt(rc.bottom);
}
// Prints the #RRGGBB form that Color reads. The top byte of the COLORREF is not shown: 0x01000005
// prints as #050000.
std::string ShowColor(COLORREF cr)
{
    char sz[16];
    // Seven characters and the terminator, well within the buffer.
    std::snprintf(sz, sizeof sz, "#%02X%02X%02X", GetRValue(cr), GetGValue(cr), GetBValue(cr));
    return sz;
}
// Prints the FACE,HEIGHT form that Font reads, without quotes, or (none) for a null pointer.
std::string ShowFont(const LOGFONT* p)
{
    // The name is measured with a limit because a face that fills the whole array need have no
    // terminator.
    return p ? plat::Cp932ToUtf8(std::string(p->lfFaceName, strnlen(p->lfFaceName, LF_FACESIZE))) + "," +
                   ShowInt(p->lfHeight)
             : "(none)";
}

// Makers of the common rows.
Field HeaderNumber(const char* name, long long lo, long long hi, std::function<BOOL(D&, long long)> set,
                   std::function<long long(D&)> get)
{
    // The lambdas copy the bounds and both functions, since the row outlives this call. Int runs
    // before set, so the document is not touched when the number is refused, and the cast inside
    // set gets a value already within lo..hi.
    return {Target::Header, name, false, [=](D& d, const Loc&, const std::string& v) { return set(d, Int(v, lo, hi)); },
            [=](D& d, const Loc&) { return ShowInt(get(d)); }};
}

Field TuneNumber(const char* name, long long lo, long long hi, std::function<BOOL(D&, long long)> set,
                 std::function<long long(D&)> get)
{
    // The lambdas do not depend on the target, so the header's row serves once its target is
    // changed.
    Field f = HeaderNumber(name, lo, hi, std::move(set), std::move(get));
    f.target = Target::Tune;
    return f;
}

// A row for a text of the header. The converted string is a temporary that lives until the call of
// set returns, so the pointer is valid just for that call.
Field HeaderText(const char* name, std::function<BOOL(D&, LPCSTR)> set, std::function<LPCSTR(D&)> get)
{
    return {Target::Header, name, false,
            [=](D& d, const Loc&, const std::string& v) { return set(d, Cp932(v).c_str()); },
            [=](D& d, const Loc&) { return ShowText(get(d)); }};
}

// A row for a number of a measure. Here the functions get the whole Loc, because they need the
// four-part path and, for an indexed field, l.n as well.
Field MeasureNumber(const char* name, bool bIndexed, long long lo, long long hi,
                    std::function<BOOL(D&, const Loc&, long long)> set, std::function<long long(D&, const Loc&)> get)
{
    return {Target::Measure, name, bIndexed,
            [=](D& d, const Loc& l, const std::string& v) { return set(d, l, Int(v, lo, hi)); },
            [=](D& d, const Loc& l) { return ShowInt(get(d, l)); }};
}

Field SymbolNumber(const char* name, bool bIndexed, long long lo, long long hi,
                   std::function<BOOL(D&, const Loc&, long long)> set, std::function<long long(D&, const Loc&)> get)
{
    // A symbol's row differs from a measure's in its target alone; its functions read l.i in
    // addition to the path.
    Field f = MeasureNumber(name, bIndexed, lo, hi, std::move(set), std::move(get));
    f.target = Target::Symbol;
    return f;
}

// The rows of a page object's attributes: numbers, rectangles, points,
// colours and texts of object l.i on page l.p.
template <class Set, class Get>
Field ObjectNumber(Target t, const char* name, long long lo, long long hi, Set set, Get get)
{
    // The casts in the functions passed as set rely on lo and hi matching the type they cast to;
    // ShowInt widens whatever integer type get returns.
    return {t, name, false, [=](D& d, const Loc& l, const std::string& v) { return set(d, l.p, l.i, Int(v, lo, hi)); },
            [=](D& d, const Loc& l) { return ShowInt(get(d, l.p, l.i)); }};
}

template <class Set, class Get>
Field ObjectColor(Target t, Set set, Get get)
{
    return {t, "color", false, [=](D& d, const Loc& l, const std::string& v) { return set(d, l.p, l.i, Color(v)); },
            [=](D& d, const Loc& l) { return ShowColor(get(d, l.p, l.i)); }};
}

template <class Set, class Get>
Field ObjectText(Target t, const char* name, Set set, Get get)
{
    return {t, name, false,
            [=](D& d, const Loc& l, const std::string& v) { return set(d, l.p, l.i, Cp932(v).c_str()); },
            [=](D& d, const Loc& l) { return ShowText(get(d, l.p, l.i)); }};
}

template <class Set, class Get>
Field ObjectRect(Target t, Set set, Get get)
{
    return {t, "rect", false, [=](D& d, const Loc& l, const std::string& v) { return set(d, l.p, l.i, Rect(v)); },
            [=](D& d, const Loc& l) {
                // The getter is handed this buffer and returns the pointer that is then read;
                // ShowRect has built its string before rc goes out of scope.
                RECT rc;
                return ShowRect(*get(d, &rc, l.p, l.i));
            }};
}

template <class Set, class Get>
Field ObjectPoint(Target t, const char* name, Set set, Get get)
{
    return {t, name, false,
            [=](D& d, const Loc& l, const std::string& v) {
                // Exactly two numbers in the 16-bit range, such as "120,-40", so both elements
                // used below exist.
                const auto xy = Ints(v, ',', 2);
                return set(d, l.p, l.i, int(xy[0]), int(xy[1]));
            },
            [=](D& d, const Loc& l) {
                POINT pt;
                get(d, &pt, l.p, l.i);
                return ShowInt(pt.x) + "," + ShowInt(pt.y);
            }};
}

// The rows every kind of page object has: id, layer and link.
#define QDF_OBJECT_COMMON(T, Kind)                                                                                  \
    ObjectNumber(T, "id", -32768, 32767, [](D& d, int p, int i, long long n) { return d.Set##Kind##Id(p, i, SHORT(n)); }, \
                 [](D& d, int p, int i) { return d.Get##Kind##Id(p, i); }),                                         \
        ObjectNumber(T, "layer", -32768, 32767,                                                                     \
                     [](D& d, int p, int i, long long n) { return d.Set##Kind##Layer(p, i, SHORT(n)); },            \
                     [](D& d, int p, int i) { return d.Get##Kind##Layer(p, i); }),                                  \
        ObjectNumber(T, "link-size", 0, 0x7FFFFFF0,                                                                 \
                     [](D& d, int p, int i, long long n) { return d.Set##Kind##LinkSize(p, i, int(n)); },           \
                     [](D& d, int p, int i) { return d.Get##Kind##LinkSize(p, i); }),                               \
        ObjectText(T, "link", [](D& d, int p, int i, LPCSTR s) { return d.Set##Kind##Link(p, i, s); },              \
                   [](D& d, int p, int i) { return d.Get##Kind##Link(p, i); }),                                     \
        ObjectNumber(T, "link-type", -32768, 32767,                                                                 \
                     [](D& d, int p, int i, long long n) { return d.Set##Kind##LinkType(p, i, SHORT(n)); },         \
                     [](D& d, int p, int i) { return d.Get##Kind##LinkType(p, i); })

// The table of all settable attributes, built at the first call and then kept. SetAttribute takes
// the first row that fits target and name, and SetFieldList prints the rows in this order within a
// target. Each QDF_OBJECT_COMMON stands for five rows separated by commas, so a row that follows
// it needs a comma between them.
const std::vector<Field>& Fields()
{
    static const std::vector<Field> fields = {
        HeaderNumber("resolution", 0, 0xFFFF, [](D& d, long long n) { return d.SetResolution(WORD(n)); },
                     [](D& d) { return d.GetResolution(); }),
        HeaderText("comment", [](D& d, LPCSTR p) { return d.SetFileComment(p); },
                   [](D& d) { return d.GetFileComment(); }),
        HeaderText("creator", [](D& d, LPCSTR p) { return d.SetCreatorName(p); },
                   [](D& d) { return d.GetCreatorName(); }),
        HeaderText("creator-version", [](D& d, LPCSTR p) { return d.SetCreatorVersion(p); },
                   [](D& d) { return d.GetCreatorVersion(); }),
        HeaderNumber("paper-size", 0, 255, [](D& d, long long n) { return d.SetPaperSize(BYTE(n)); },
                     [](D& d) { return d.GetPaperSize(); }),
        HeaderNumber("paper-width", -32768, 32767, [](D& d, long long n) { return d.SetPaperWidth(SHORT(n)); },
                     [](D& d) { return d.GetPaperWidth(); }),
        HeaderNumber("paper-height", -32768, 32767, [](D& d, long long n) { return d.SetPaperHeight(SHORT(n)); },
                     [](D& d) { return d.GetPaperHeight(); }),
        HeaderNumber("orientation", 0, 255, [](D& d, long long n) { return d.SetPaperOrientation(BYTE(n)); },
                     [](D& d) { return d.GetPaperOrientation(); }),
        {Target::Header, "margin", true,
         [](D& d, const Loc& l, const std::string& v) {
             // The number is parsed before the index is looked at, so with both wrong the message
             // is about the number.
             const SHORT n = SHORT(Int(v, -32768, 32767));
             switch (l.n) {
             case 1: return d.SetPageMargin1(n);
             case 2: return d.SetPageMargin2(n);
             case 3: return d.SetPageMargin3(n);
             case 4: return d.SetPageMargin4(n);
             }
             Bad("margins are numbered 1..4");
         },
         [](D& d, const Loc& l) {
             // margin.1 is m[0]. The subtraction is within the array because SetAttribute calls
             // the getter only after the setter has succeeded, and the setter throws for an index
             // outside 1..4. A caller that read without setting first would need that check
             // itself.
             const SHORT m[] = {d.GetPageMargin1(), d.GetPageMargin2(), d.GetPageMargin3(), d.GetPageMargin4()};
             return ShowInt(m[l.n - 1]);
         }},
        {Target::Header, "page-header-rect", false,
         [](D& d, const Loc&, const std::string& v) { return d.SetPageHeaderRect(Rect(v)); },
         [](D& d, const Loc&) {
             RECT rc;
             return ShowRect(*d.GetPageHeaderRect(&rc));
         }},
        {Target::Header, "page-footer-rect", false,
         [](D& d, const Loc&, const std::string& v) { return d.SetPageFooterRect(Rect(v)); },
         [](D& d, const Loc&) {
             RECT rc;
             return ShowRect(*d.GetPageFooterRect(&rc));
         }},
        {Target::Header, "part-name-font", false,
         [](D& d, const Loc&, const std::string& v) {
             // A named copy is needed because the document takes the font by address; it lives
             // until the call has returned.
             const LOGFONT lf = Font(v);
             return d.SetPartNameLogFont(&lf);
         },
         [](D& d, const Loc&) { return ShowFont(d.GetPartNameLogFont()); }},
        {Target::Header, "part-name-color", false,
         [](D& d, const Loc&, const std::string& v) { return d.SetPartNameColor(Color(v)); },
         [](D& d, const Loc&) { return ShowColor(d.GetPartNameColor()); }},
        HeaderText("music-font", [](D& d, LPCSTR p) { return d.SetMusicFontName(p); },
                   [](D& d) { return d.GetMusicFontName(); }),
        {Target::Header, "header-setting", true,
         [](D& d, const Loc& l, const std::string& v) {
             const SHORT n = SHORT(Int(v, -32768, 32767));
             switch (l.n) {
             case 1: return d.SetHeaderSetting1(n);
             case 2: return d.SetHeaderSetting2(n);
             case 3: return d.SetHeaderSetting3(n);
             case 4: return d.SetHeaderSetting4(n);
             }
             Bad("header settings are numbered 1..4");
         },
         [](D& d, const Loc& l) {
             // As with the margins, the index has been limited to 1..4 by the setter before this
             // array is read.
             const SHORT m[] = {d.GetHeaderSetting1(), d.GetHeaderSetting2(), d.GetHeaderSetting3(),
                                d.GetHeaderSetting4()};
             return ShowInt(m[l.n - 1]);
         }},

        {Target::Tune, "title-rect", false,
         [](D& d, const Loc&, const std::string& v) { return d.SetTitleRect(Rect(v)); },
         [](D& d, const Loc&) {
             RECT rc;
             return ShowRect(*d.GetTitleRect(&rc));
         }},
        {Target::Tune, "tune-text", true,
         [](D& d, const Loc& l, const std::string& v) { return d.SetTuneText(l.n, Cp932(v).c_str()); },
         [](D& d, const Loc& l) { return ShowText(d.GetTuneText(l.n)); }},
        {Target::Tune, "tune-text-rect", true,
         [](D& d, const Loc& l, const std::string& v) { return d.SetTuneTextRect(l.n, Rect(v)); },
         [](D& d, const Loc& l) {
             RECT rc;
             return ShowRect(*d.GetTuneTextRect(&rc, l.n));
         }},
        {Target::Tune, "tune-text-font", true,
         [](D& d, const Loc& l, const std::string& v) {
             const LOGFONT lf = Font(v);
             return d.SetTuneTextLogFont(l.n, &lf);
         },
         [](D& d, const Loc& l) { return ShowFont(d.GetTuneTextLogFont(l.n)); }},
        {Target::Tune, "tune-text-color", true,
         [](D& d, const Loc& l, const std::string& v) { return d.SetTuneTextColor(l.n, Color(v)); },
         [](D& d, const Loc& l) { return ShowColor(d.GetTuneTextColor(l.n)); }},
        TuneNumber("tune-setting2", -0x80000000LL, 0x7FFFFFFF, [](D& d, long long n) { return d.SetTuneSetting2(BOOL(n)); },
                   [](D& d) { return d.GetTuneSetting2(); }),
        TuneNumber("tune-setting3", -0x80000000LL, 0x7FFFFFFF, [](D& d, long long n) { return d.SetTuneSetting3(BOOL(n)); },
                   [](D& d) { return d.GetTuneSetting3(); }),
        TuneNumber("measure-number-setting1", 0, 255,
                   [](D& d, long long n) { return d.SetMeasureNumberSetting1(BYTE(n)); },
                   [](D& d) { return d.GetMeasureNumberSetting1(); }),
        TuneNumber("measure-number-boxed", -0x80000000LL, 0x7FFFFFFF,
                   [](D& d, long long n) { return d.SetMeasureNumberBoxed(BOOL(n)); },
                   [](D& d) { return d.IsMeasureNumberBoxed(); }),
        TuneNumber("measure-number-setting2", -0x80000000LL, 0x7FFFFFFF,
                   [](D& d, long long n) { return d.SetMeasureNumberSetting2(BOOL(n)); },
                   [](D& d) { return d.GetMeasureNumberSetting2(); }),
        TuneNumber("measure-number-distance", -32768, 32767,
                   [](D& d, long long n) { return d.SetMeasureNumberDistance(SHORT(n)); },
                   [](D& d) { return d.GetMeasureNumberDistance(); }),
        {Target::Tune, "measure-number-font", false,
         [](D& d, const Loc&, const std::string& v) {
             const LOGFONT lf = Font(v);
             return d.SetMeasureNumberLogFont(&lf);
         },
         [](D& d, const Loc&) { return ShowFont(d.GetMeasureNumberLogFont()); }},
        {Target::Tune, "measure-number-color", false,
         [](D& d, const Loc&, const std::string& v) { return d.SetMeasureNumberColor(Color(v)); },
         [](D& d, const Loc&) { return ShowColor(d.GetMeasureNumberColor()); }},

        MeasureNumber("number", false, 0, 0xFFFF,
                      [](D& d, const Loc& l, long long n) { return d.SetMeasureNumber(l.p, l.s, l.t, l.m, WORD(n)); },
                      [](D& d, const Loc& l) { return d.GetMeasureNumber(l.p, l.s, l.t, l.m); }),
        MeasureNumber("x", false, -32768, 32767,
                      [](D& d, const Loc& l, long long n) { return d.SetMeasureX(l.p, l.s, l.t, l.m, SHORT(n)); },
                      [](D& d, const Loc& l) { return d.GetMeasureX(l.p, l.s, l.t, l.m); }),
        MeasureNumber(
            "bar", true, 0, 255,
            [](D& d, const Loc& l, long long n) { return d.SetMeasureBar(l.p, l.s, l.t, l.m, l.n, BYTE(n)); },
            [](D& d, const Loc& l) { return d.GetMeasureBar(l.p, l.s, l.t, l.m, l.n); }),
        MeasureNumber(
            "bar-setting", true, -0x80000000LL, 0x7FFFFFFF,
            [](D& d, const Loc& l, long long n) { return d.SetMeasureBarSetting(l.p, l.s, l.t, l.m, l.n, int(n)); },
            [](D& d, const Loc& l) { return d.GetMeasureBarSetting(l.p, l.s, l.t, l.m, l.n); }),
        MeasureNumber(
            "clef", true, 0, 255,
            [](D& d, const Loc& l, long long n) { return d.SetMeasureClef(l.p, l.s, l.t, l.m, l.n, BYTE(n)); },
            [](D& d, const Loc& l) { return d.GetMeasureClef(l.p, l.s, l.t, l.m, l.n); }),
        MeasureNumber(
            "clef-position", true, 0, 255,
            [](D& d, const Loc& l, long long n) { return d.SetMeasureClefPosition(l.p, l.s, l.t, l.m, l.n, BYTE(n)); },
            [](D& d, const Loc& l) { return d.GetMeasureClefPosition(l.p, l.s, l.t, l.m, l.n); }),
        MeasureNumber(
            "key", false, -0x80000000LL, 0x7FFFFFFF,
            [](D& d, const Loc& l, long long n) { return d.SetMeasureKeySignature(l.p, l.s, l.t, l.m, int(n)); },
            [](D& d, const Loc& l) { return d.GetMeasureKeySignature(l.p, l.s, l.t, l.m); }),
        MeasureNumber(
            "key-setting", false, -0x80000000LL, 0x7FFFFFFF,
            [](D& d, const Loc& l, long long n) { return d.SetMeasureKeySetting(l.p, l.s, l.t, l.m, int(n)); },
            [](D& d, const Loc& l) { return d.GetMeasureKeySetting(l.p, l.s, l.t, l.m); }),
        {Target::Measure, "time", false,
         [](D& d, const Loc& l, const std::string& v) {
             // Splits at the first slash: "6/8" becomes the bytes 6 and 8. In "3/4/4" the second
             // part is "4/4", which Int refuses, and a missing number on either side is refused as
             // empty.
             const size_t slash = v.find('/');
             if (slash == std::string::npos)
                 Bad("N/D is needed: " + v);
             // Each half is checked against 0..255 before the cast, so 256 is an error and does
             // not turn into 0. No other rule is applied here to the two numbers.
             const BYTE ts[2] = {BYTE(Int(v.substr(0, slash), 0, 255)), BYTE(Int(v.substr(slash + 1), 0, 255))};
             return d.SetMeasureTimeSignature(l.p, l.s, l.t, l.m, ts);
         },
         [](D& d, const Loc& l) {
             // Starts at zero, so a byte the call does not write prints as 0.
             BYTE ts[2] = {};
             d.GetMeasureTimeSignature(l.p, l.s, l.t, l.m, ts);
             return ShowInt(ts[0]) + "/" + ShowInt(ts[1]);
         }},

        SymbolNumber(
            "kind", false, 0, 0xFFFF,
            [](D& d, const Loc& l, long long n) { return d.SetSymbolKind(l.p, l.s, l.t, l.m, l.i, WORD(n)); },
            [](D& d, const Loc& l) { return d.GetSymbolKind(l.p, l.s, l.t, l.m, l.i); }),
        {Target::Symbol, "color", false,
         [](D& d, const Loc& l, const std::string& v) {
             // The colour calls take the path to the measure as an array of four, in the order
             // page first, measure last, with the symbol's index apart.
             const int path[4] = {l.p, l.s, l.t, l.m};
             return d.SetSymbolColor(path, l.i, Color(v));
         },
         [](D& d, const Loc& l) {
             const int path[4] = {l.p, l.s, l.t, l.m};
             return ShowColor(d.GetSymbolColor(path, l.i));
         }},
        {Target::Symbol, "position", true,
         [](D& d, const Loc& l, const std::string& v) {
             // l.n, from "position.N", chooses which point of the symbol is set; the value gives
             // its x and y.
             const auto xy = Ints(v, ',', 2);
             return d.SetSymbolPosition(l.p, l.s, l.t, l.m, l.i, l.n, int(xy[0]), int(xy[1]));
         },
         [](D& d, const Loc& l) {
             POINT pt;
             d.GetSymbolPosition(&pt, l.p, l.s, l.t, l.m, l.i, l.n);
             return ShowInt(pt.x) + "," + ShowInt(pt.y);
         }},
        SymbolNumber(
            "ref-count", false, 0, 0xFFFF,
            [](D& d, const Loc& l, long long n) { return d.SetSymbolRefCount(l.p, l.s, l.t, l.m, l.i, int(n)); },
            [](D& d, const Loc& l) { return d.GetSymbolRefCount(l.p, l.s, l.t, l.m, l.i); }),
        SymbolNumber(
            "ref", true, 0, 255,
            [](D& d, const Loc& l, long long n) { return d.SetSymbolRef(l.p, l.s, l.t, l.m, l.i, l.n, BYTE(n)); },
            [](D& d, const Loc& l) { return d.GetSymbolRef(l.p, l.s, l.t, l.m, l.i, l.n); }),
        SymbolNumber(
            "option", true, 0, 255,
            [](D& d, const Loc& l, long long n) { return d.SetSymbolOption(l.p, l.s, l.t, l.m, l.i, l.n, BYTE(n)); },
            [](D& d, const Loc& l) { return d.GetSymbolOption(l.p, l.s, l.t, l.m, l.i, l.n); }),
        SymbolNumber(
            "time", true, 0, 0xFFFF,
            [](D& d, const Loc& l, long long n) { return d.SetSymbolTime(l.p, l.s, l.t, l.m, l.i, l.n, WORD(n)); },
            [](D& d, const Loc& l) { return d.GetSymbolTime(l.p, l.s, l.t, l.m, l.i, l.n); }),

        QDF_OBJECT_COMMON(Target::Text, Text),
        ObjectRect(Target::Text, [](D& d, int p, int i, RECT rc) { return d.SetTextRect(p, i, rc); },
                   [](D& d, RECT* r, int p, int i) { return d.GetTextRect(r, p, i); }),
        {Target::Text, "font", false,
         [](D& d, const Loc& l, const std::string& v) {
             const LOGFONT lf = Font(v);
             return d.SetTextFont(l.p, l.i, &lf);
         },
         [](D& d, const Loc& l) { return ShowFont(d.GetTextFont(l.p, l.i)); }},
        ObjectColor(Target::Text, [](D& d, int p, int i, COLORREF c) { return d.SetTextColor(p, i, c); },
                    [](D& d, int p, int i) { return d.GetTextColor(p, i); }),
        ObjectNumber(Target::Text, "size", 0, 0x7FFFFFF0,
                     [](D& d, int p, int i, long long n) { return d.SetTextStringSize(p, i, int(n)); },
                     [](D& d, int p, int i) { return d.GetTextStringSize(p, i); }),
        ObjectText(Target::Text, "text", [](D& d, int p, int i, LPCSTR s) { return d.SetTextString(p, i, s); },
                   [](D& d, int p, int i) { return d.GetTextString(p, i); }),

        QDF_OBJECT_COMMON(Target::Line, Line),
        ObjectPoint(Target::Line, "start", [](D& d, int p, int i, int x, int y) { return d.SetLineStart(p, i, x, y); },
                    [](D& d, POINT* pt, int p, int i) { return d.GetLineStart(pt, p, i); }),
        ObjectPoint(Target::Line, "end", [](D& d, int p, int i, int x, int y) { return d.SetLineEnd(p, i, x, y); },
                    [](D& d, POINT* pt, int p, int i) { return d.GetLineEnd(pt, p, i); }),
        ObjectNumber(Target::Line, "kind", 0, 255, [](D& d, int p, int i, long long n) { return d.SetLineKind(p, i, BYTE(n)); },
                     [](D& d, int p, int i) { return d.GetLineKind(p, i); }),
        ObjectNumber(Target::Line, "style", -32768, 32767,
                     [](D& d, int p, int i, long long n) { return d.SetLineStyle(p, i, SHORT(n)); },
                     [](D& d, int p, int i) { return d.GetLineStyle(p, i); }),
        ObjectNumber(Target::Line, "width", -32768, 32767,
                     [](D& d, int p, int i, long long n) { return d.SetLineWidth(p, i, SHORT(n)); },
                     [](D& d, int p, int i) { return d.GetLineWidth(p, i); }),
        ObjectColor(Target::Line, [](D& d, int p, int i, COLORREF c) { return d.SetLineColor(p, i, c); },
                    [](D& d, int p, int i) { return d.GetLineColor(p, i); }),
        {Target::Line, "fill", false,
         [](D& d, const Loc& l, const std::string& v) { return d.SetLineFillColor(l.p, l.i, Color(v)); },
         [](D& d, const Loc& l) { return ShowColor(d.GetLineFillColor(l.p, l.i)); }},

        QDF_OBJECT_COMMON(Target::Bitmap, Bitmap),
        ObjectRect(Target::Bitmap, [](D& d, int p, int i, RECT rc) { return d.SetBitmapRect(p, i, rc); },
                   [](D& d, RECT* r, int p, int i) { return d.GetBitmapRect(r, p, i); }),

        QDF_OBJECT_COMMON(Target::Stamp, Stamp),
        ObjectNumber(Target::Stamp, "code", -32768, 32767,
                     [](D& d, int p, int i, long long n) { return d.SetStampCode(p, i, SHORT(n)); },
                     [](D& d, int p, int i) { return d.GetStampCode(p, i); }),
        ObjectPoint(Target::Stamp, "position",
                    [](D& d, int p, int i, int x, int y) { return d.SetStampPosition(p, i, x, y); },
                    [](D& d, POINT* pt, int p, int i) { return d.GetStampPosition(pt, p, i); }),
        ObjectNumber(Target::Stamp, "staff-height", -32768, 32767,
                     [](D& d, int p, int i, long long n) { return d.SetStampStaffHeight(p, i, SHORT(n)); },
                     [](D& d, int p, int i) { return d.GetStampStaffHeight(p, i); }),
        ObjectColor(Target::Stamp, [](D& d, int p, int i, COLORREF c) { return d.SetStampColor(p, i, c); },
                    [](D& d, int p, int i) { return d.GetStampColor(p, i); }),
        ObjectNumber(Target::Stamp, "data-size", 0, 0xFFFF,
                     [](D& d, int p, int i, long long n) { return d.SetStampDataSize(p, i, int(n)); },
                     [](D& d, int p, int i) { return d.GetStampDataSize(p, i); }),
        {Target::Stamp, "data", true,
         [](D& d, const Loc& l, const std::string& v) { return d.SetStampDataByte(l.p, l.i, l.n, BYTE(Int(v, 0, 255))); },
         [](D& d, const Loc& l) { return ShowInt(d.GetStampDataByte(l.p, l.i, l.n)); }},
    };
    return fields;
}

// The page objects' targets: "text:P.I" and so on.
struct ObjectTarget {
    const char* prefix;
    Target target;
};
// The colon is part of the prefix, so a target of bare numbers cannot match one of these and goes
// on to the path parser.
constexpr ObjectTarget kObjectTargets[] = {
    {"text:", Target::Text}, {"line:", Target::Line}, {"bitmap:", Target::Bitmap}, {"stamp:", Target::Stamp}};

// "header", "tune", four or five indexes separated by points, or a page
// object's kind with its page and index.
Target ParseTarget(const std::string& s, Loc& loc)
{
    if (s == "header")
        return Target::Header;
    if (s == "tune")
        return Target::Tune;
    for (const ObjectTarget& o : kObjectTargets) {
        const std::string prefix = o.prefix;
        if (s.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = s.substr(prefix.size());
        const size_t dot = rest.find('.');
        // Exactly one point is required: "text:2.0" gives page 2 and index 0, while "text:2" and
        // "text:2.0.1" are refused.
        if (dot == std::string::npos || rest.find('.', dot + 1) != std::string::npos)
            Bad("the target is " + prefix + "P.I: " + s);
        loc.p = int(Int(rest.substr(0, dot), 0, 0x7FFFFFFF));
        loc.i = int(Int(rest.substr(dot + 1), 0, 0x7FFFFFFF));
        return o.target;
    }
    std::vector<long long> n;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find('.', start);
        // Parsed as long long with int's maximum as the upper bound, so the casts to int below
        // lose nothing.
        n.push_back(Int(s.substr(start, end - start), 0, 0x7FFFFFFF));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (n.size() != 4 && n.size() != 5)
        Bad("the target is header, tune, P.S.T.M, P.S.T.M.I, text:P.I, line:P.I, bitmap:P.I or stamp:P.I: " + s);
    loc.p = int(n[0]);
    loc.s = int(n[1]);
    loc.t = int(n[2]);
    loc.m = int(n[3]);
    if (n.size() == 5)
        loc.i = int(n[4]);
    return n.size() == 4 ? Target::Measure : Target::Symbol;
}

// The form of a target as the user writes it, for the field list and for error messages.
const char* TargetName(Target t)
{
    switch (t) {
    case Target::Header: return "header";
    case Target::Tune: return "tune";
    case Target::Measure: return "P.S.T.M";
    case Target::Symbol: return "P.S.T.M.I";
    case Target::Text: return "text:P.I";
    case Target::Line: return "line:P.I";
    case Target::Bitmap: return "bitmap:P.I";
    case Target::Stamp: return "stamp:P.I";
    }
    return "";
}

} // namespace

// Builds the text that lists the fields by target, one block for each, going through the whole
// table once per target. Indexed fields are shown with ".N", the form SetAttribute demands for
// them.
std::string SetFieldList()
{
    std::string s;
    for (Target t : {Target::Header, Target::Tune, Target::Measure, Target::Symbol, Target::Text, Target::Line,
                     Target::Bitmap, Target::Stamp}) {
        std::string line = std::string("         ") + TargetName(t) + ":";
        for (const Field& f : Fields()) {
            if (f.target != t)
                continue;
            const std::string name = std::string(" ") + f.name + (f.bIndexed ? ".N" : "");
            // The line is wrapped before a name that would take it past 79 characters. The new
            // line has ten spaces and each name brings one of its own, so continued names start in
            // the twelfth column.
            if (line.size() + name.size() > 79) {
                s += line + "\n";
                line = "          ";
            }
            line += name;
        }
        // Writes out the last line of the block, which the wrapping above has not yet added.
        s += line + "\n";
    }
    return s;
}

// Returns whether the document accepted the change, and throws SetUsageError if the target, field,
// index or value is malformed. Nothing is written to out in the second case, because the setter
// parses the value before the result line is begun.
bool SetAttribute(CQuelmoDoc& doc, const std::string& target, const std::string& field, const std::string& value,
                  std::ostream& out)
{
    Loc loc;
    const Target t = ParseTarget(target, loc);
    const size_t dot = field.find('.');
    // Without a point dot is npos and the whole field is the name; "bar.1" gives the name "bar".
    const std::string name = field.substr(0, dot);
    for (const Field& f : Fields()) {
        if (f.target != t || name != f.name)
            continue;
        // The presence of a point has to agree with the row, so both "margin" and "number.1" are
        // refused, each with its own message.
        if (f.bIndexed != (dot != std::string::npos))
            Bad(f.bIndexed ? field + " needs an index: " + name + ".N" : field + " takes no index");
        // Takes the full range of int, negative numbers included; limits on the index are up to
        // the row or the document. The LL suffix matters: without it the literal is unsigned and
        // its negation would be 2147483648.
        if (f.bIndexed)
            loc.n = int(Int(field.substr(dot + 1), -0x80000000LL, 0x7FFFFFFF));
        // The document's calls return a BOOL, in which any value other than zero means success.
        const bool ok = f.set(doc, loc, value) != FALSE;
        out << field << ": " << (ok ? "TRUE" : "FALSE");
        // The value is read back from the document and not echoed from the argument, so the line
        // shows what was stored: a resolution given as 0x1E0 is shown in decimal. After a failure
        // the getter is not run, which the getters of margin and header-setting depend on.
        if (ok)
            out << ", now " << f.get(doc, loc);
        out << "\n";
        return ok;
    }
    // Reached when no row has both this target and this name, which includes a name that exists
    // only for another target.
    Bad("no field " + name + " of " + TargetName(t));
}

} // namespace qdf
