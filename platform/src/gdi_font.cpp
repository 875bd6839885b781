// Fonts: LOGFONT requests resolved through fontconfig to font files, metrics
// and glyph advances from FreeType (in font units, scaled here, so that widths
// are whole device pixels and text is placed advance by advance), enumeration,
// and the fonts of the platform root's fonts folder.
//
// Faces the system asks for by their platform names are served by installed
// free fonts through the alias table; the DC then reports the name asked for.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cairo-ft.h>
#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "gdi_internal.h"
#include "plat/encoding.h"
#include "plat/root.h"
#include "plat/testhooks.h"

namespace plat::gdi {

// Measurements of one glyph in unscaled font units, so a single entry serves every size of the
// face. ink stays false for a glyph with no outline extent, such as a space, and CharABC then
// leaves out the bearings.
struct GlyphUnits {
    int advance = 0;
    int xMin = 0;
    int xMax = 0;
    bool ink = false;
};

// One opened font file face with its metrics in font units. LoadFace creates it and it is never
// freed: RealFont, Match and the cairo faces hold plain pointers to it, so it has to outlive every
// cache that is cleared.
struct Face {
    FT_Face ft = nullptr;
    std::string path;
    int index = 0;
    int upem = 2048;
    int winAscent = 0;
    int winDescent = 0;
    int hheaAscent = 0;
    int hheaDescent = 0;
    int lineGap = 0;
    int xAvg = 0;
    int maxAdvance = 0;
    int weight = 400;
    bool italic = false;
    bool fixed = false;
    bool symbol = false;
    bool japanese = false;
    int underlinePos = 0;
    int underlineSize = 0;
    int strikePos = 0;
    int strikeSize = 0;
    // Indexed by style bits, 1 for synthetic bold and 2 for synthetic oblique; CairoFace fills
    // each slot on first use.
    cairo_font_face_t* cairo[4] = {};
    mutable std::unordered_map<unsigned, GlyphUnits> glyphs;

    unsigned Index(unsigned code) const
    {
        // Symbol fonts usually keep their glyphs at 0xF000 plus the byte, so 0x41 is looked up as
        // 0xF041 first and as plain 0x41 only if that yields glyph 0.
        if (symbol) {
            unsigned gi = FT_Get_Char_Index(ft, 0xF000 + code);
            return gi ? gi : FT_Get_Char_Index(ft, code);
        }
        return FT_Get_Char_Index(ft, code);
    }

    // Measures a glyph once and remembers it. The returned reference stays good while more glyphs
    // are added, because unordered_map does not move its elements on a rehash.
    const GlyphUnits& Units(unsigned gi) const
    {
        auto it = glyphs.find(gi);
        if (it != glyphs.end())
            return it->second;
        GlyphUnits u;
        // Unscaled loading makes the result independent of whatever size or transform cairo has
        // set on the shared FT_Face. A glyph that fails to load is stored with zero advance and no
        // ink, so it is not tried again.
        if (FT_Load_Glyph(ft, gi, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_TRANSFORM) == 0) {
            u.advance = int(ft->glyph->metrics.horiAdvance);
            if (ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && ft->glyph->outline.n_points > 0) {
                FT_BBox box;
                // The control box comes straight from the outline's points without solving the
                // curves, so it can be slightly wider than the ink but never narrower.
                FT_Outline_Get_CBox(&ft->glyph->outline, &box);
                u.xMin = int(box.xMin);
                u.xMax = int(box.xMax);
                u.ink = box.xMax > box.xMin;
            }
        }
        return glyphs.emplace(gi, u).first->second;
    }

    // The height in font units that a positive lfHeight is fitted to. The hhea descent is negative
    // below the baseline, hence the subtraction. The last resort, the em size, keeps the divisor
    // in RealiseFont above zero.
    int CellUnits() const
    {
        if (winAscent + winDescent > 0)
            return winAscent + winDescent;
        if (hheaAscent - hheaDescent > 0)
            return hheaAscent - hheaDescent;
        return upem;
    }
};

namespace {

// Platform faces and the free fonts that stand for them (UTF-8).
struct Alias {
    const char* name;
    const char* target;
    // Passed on as the language hint for matching, and makes the enumerated family report
    // SHIFTJIS_CHARSET.
    bool japanese;
};
const Alias kAliases[] = {
    {"Times New Roman", "Liberation Serif", false},
    {"Arial", "Liberation Sans", false},
    {"Courier New", "Liberation Mono", false},
    {"ＭＳ ゴシック", "IPAGothic", true},
    {"ＭＳ 明朝", "IPAMincho", true},
    {"ＭＳ Ｐゴシック", "IPAPGothic", true},
    {"ＭＳ Ｐ明朝", "IPAPMincho", true},
    {"MS Gothic", "IPAGothic", true},
    {"MS Mincho", "IPAMincho", true},
    {"MS PGothic", "IPAPGothic", true},
    {"MS PMincho", "IPAPMincho", true},
    {"System", "IPAGothic", true},
};
// Where a character is missing from the face asked for.
const char* const kFallbackFamilies[] = {"IPAGothic", "DejaVu Sans"};

// Everything that decides a fontconfig match. Size, underline and charset bytes are left out, so
// requests that differ only in those share one Match.
struct MatchKey {
    std::string family;
    int weight;
    bool italic;
    bool japanese;
    bool operator<(const MatchKey& o) const
    {
        return std::tie(family, weight, italic, japanese) < std::tie(o.family, o.weight, o.italic, o.japanese);
    }
};

// Outcome of one fontconfig query. fontconfig answers nearly any name with some font, so served
// tells whether the family asked for was really found or something else stands in.
struct Match {
    const Face* face = nullptr;
    bool served = false;
    std::string realFamily; // UTF-8: the face's family as found
    bool synthBold = false;
    bool synthItalic = false;
};

// All shared state of the font code. faces only grows, while matches, realised and the fallback
// pair are derived from the current font set and must be dropped through ClearCaches whenever that
// set or the hidden list changes.
struct FontState {
    FT_Library lib = nullptr;
    bool rootDirty = true;
    std::map<std::pair<std::string, int>, Face*> faces;
    std::map<MatchKey, Match> matches;
    // Keyed by the raw bytes of the LOGFONT. Holders of a RealFont keep it alive through the
    // shared_ptr after this map is cleared.
    std::unordered_map<std::string, std::shared_ptr<const RealFont>> realised;
    std::vector<std::string> resources; // AddFontResource files
    const Face* fallback[2] = {};
    bool fallbackLooked = false;
    std::vector<std::string> hidden; // faces this machine pretends not to have (tests)
};

FontState& State()
{
    static FontState* s = new FontState; // process lifetime: faces are shared with cairo
    return *s;
}

// The sizes are compared first, so a name that is only a prefix of another does not match.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Only marks the state; the reload itself waits for the next Ready call, so a root change costs
// nothing until fonts are used.
void OnRootChanged() { State().rootDirty = true; }

bool IsHidden(const FontState& s, const std::string& utf8)
{
    for (const std::string& h : s.hidden)
        if (EqualNoCase(h, utf8))
            return true;
    return false;
}

// Adds each regular file of the folder to fontconfig's application fonts. Dot names are skipped,
// which also covers "." and "..", subfolders are not entered, and a folder that cannot be opened
// simply adds nothing.
void AddFolderFonts(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::string p = dir + "/" + e->d_name;
        struct stat st;
        if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
    }
    closedir(d);
}

// Drops what was derived from the font set but keeps the opened faces, since RealFonts still in
// use point to them. The fallback pointers are not reset here; clearing the flag makes Fallback
// look them up again.
void ClearCaches(FontState& s)
{
    s.matches.clear();
    s.realised.clear();
    s.fallbackLooked = false;
}

// Rebuilds the application font set from nothing: first the root's fonts folder, then the files
// added at run time. fontconfig can only clear these fonts as a whole, which is why
// RemoveFontResource comes through here as well.
void ReloadAppFonts(FontState& s)
{
    FcConfigAppFontClear(nullptr);
    AddFolderFonts(plat::GetPlatformDir("fonts"));
    for (const std::string& f : s.resources)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(f.c_str()));
    ClearCaches(s);
}

// Entry point for code that needs working fonts: it starts the libraries on the first call and
// applies a pending root change. Calling State directly skips both.
FontState& Ready()
{
    FontState& s = State();
    if (!s.lib) {
        FcInit();
        FT_Init_FreeType(&s.lib);
        plat::AddRootChangedHook(OnRootChanged);
    }
    if (s.rootDirty) {
        s.rootDirty = false;
        s.resources.clear(); // added fonts belong to the machine that the root stands for
        ReloadAppFonts(s);
    }
    return s;
}

// Opens a face of a file and fills in its metrics, once per path and index. A failure is cached as
// null too, so a broken file is not opened again at each match.
const Face* LoadFace(FontState& s, const std::string& path, int index)
{
    auto key = std::make_pair(path, index);
    auto it = s.faces.find(key);
    if (it != s.faces.end())
        return it->second;
    FT_Face ft = nullptr;
    if (FT_New_Face(s.lib, path.c_str(), index, &ft) != 0 || !ft) {
        s.faces[key] = nullptr;
        return nullptr;
    }
    auto* f = new Face;
    f->ft = ft;
    f->path = path;
    f->index = index;
    f->upem = ft->units_per_EM ? ft->units_per_EM : 2048;
    f->hheaAscent = ft->ascender;
    f->hheaDescent = ft->descender;
    // FreeType's height is the baseline distance, so what exceeds ascent plus descent is the gap.
    // With ascender 1900, descender -500 and height 2450 the gap is 50.
    f->lineGap = std::max(0, ft->height - (ft->ascender - ft->descender));
    f->maxAdvance = ft->max_advance_width;
    f->underlinePos = ft->underline_position;
    f->underlineSize = ft->underline_thickness;
    f->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    f->weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    f->fixed = FT_IS_FIXED_WIDTH(ft);
    // FreeType gives version 0xFFFF when the font has no usable OS/2 table; the values taken from
    // the face flags above then stand.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
        f->winAscent = os2->usWinAscent;
        f->winDescent = os2->usWinDescent;
        f->xAvg = os2->xAvgCharWidth;
        f->weight = os2->usWeightClass ? os2->usWeightClass : f->weight;
        f->strikePos = os2->yStrikeoutPosition;
        f->strikeSize = os2->yStrikeoutSize;
    }
    // Without usable Windows ascent and descent, take the general ones, with the descent turned
    // positive and neither allowed below zero.
    if (f->winAscent + f->winDescent <= 0) {
        f->winAscent = std::max<int>(0, ft->ascender);
        f->winDescent = std::max<int>(0, -ft->descender);
    }
    if (f->strikeSize <= 0) {
        f->strikeSize = f->upem / 20;
        f->strikePos = f->upem * 3 / 10;
    }
    for (int i = 0; i < ft->num_charmaps; ++i)
        if (ft->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL)
            f->symbol = true;
    // The charmap must be selected and symbol settled before the average width is worked out
    // below, because Index depends on both.
    if (f->symbol)
        FT_Select_Charmap(ft, FT_ENCODING_MS_SYMBOL);
    else {
        FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
        // U+3042 is hiragana A; a font that has it is taken as Japanese, which later decides the
        // reported charset.
        f->japanese = FT_Get_Char_Index(ft, 0x3042) != 0;
    }
    // With upem 1000, an average above 600 counts as full-width and is replaced by the advance of
    // 'x'. Left as it is, it would make tmAveCharWidth too large and any font asked for by lfWidth
    // too narrow.
    if (f->japanese && f->xAvg > f->upem * 6 / 10) {
        // An average over full-width characters: the platform's is the half-width one.
        f->xAvg = f->Units(f->Index('x')).advance;
    }
    if (f->xAvg <= 0) {
        unsigned gi = f->Index(f->symbol ? 0x30 : 'x');
        f->xAvg = gi ? f->Units(gi).advance : f->upem / 2;
    }
    s.faces[key] = f;
    return f;
}

// Asks fontconfig for the best scalable font and records how well it fits the key. Results are
// cached, including those without a face.
Match FindFace(FontState& s, const MatchKey& key)
{
    auto it = s.matches.find(key);
    if (it != s.matches.end())
        return it->second;
    Match m;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(key.weight));
    FcPatternAddInteger(pat, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    if (key.japanese)
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    // Both substitutions have to run before FcFontMatch: the first applies the configured rules,
    // the second fills in the properties still unset.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* found = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (found) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(found, FC_INDEX, 0, &index);
            m.face = LoadFace(s, reinterpret_cast<const char*>(file), index);
        }
        FcChar8* fam = nullptr;
        // A font may list its family in several languages. Any of them equal to the name asked for
        // counts as served; otherwise the first one is kept as the real name.
        for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
            std::string f = reinterpret_cast<const char*>(fam);
            if (i == 0)
                m.realFamily = f;
            if (EqualNoCase(f, key.family)) {
                m.served = true;
                m.realFamily = f;
                break;
            }
        }
        // What the face itself is, not what fontconfig would synthesise.
        if (m.face) {
            // Bold is synthesised only when at least 600 is wanted and the face is lighter. A
            // request for 700 met by a 400 face is emboldened, one met by a 600 face is not.
            m.synthBold = key.weight >= FW_SEMIBOLD && m.face->weight < FW_SEMIBOLD;
            m.synthItalic = key.italic && !m.face->italic;
        }
        FcPatternDestroy(found);
    }
    s.matches[key] = m;
    return m;
}

const Face* Fallback(FontState& s, int i)
{
    if (!s.fallbackLooked) {
        s.fallbackLooked = true;
        for (int k = 0; k < 2; ++k) {
            Match m = FindFace(s, MatchKey{kFallbackFamilies[k], 400, false, k == 0});
            s.fallback[k] = m.served ? m.face : nullptr;
        }
    }
    return s.fallback[i];
}

// The CP932 form of a face name, cut to fit a LOGFONT.
std::string FaceNameCp932(const std::string& utf8)
{
    std::string s = plat::Utf8ToCp932(utf8);
    size_t n = 0;
    while (n < s.size()) {
        // Steps over a double-byte character as a unit so that the cut never splits one. With a
        // limit of 31 bytes, a pair that would start after byte 30 is dropped whole and the name
        // ends at 30.
        size_t step = (plat::IsDBCSLeadByte(BYTE(s[n])) && n + 1 < s.size()) ? 2 : 1;
        if (n + step > size_t(LF_FACESIZE - 1))
            break;
        n += step;
    }
    return s.substr(0, n);
}

std::string RequestedFamily(const LOGFONT& lf)
{
    // Bounded by the array size, since a name that fills lfFaceName has no terminating null.
    size_t n = strnlen(lf.lfFaceName, LF_FACESIZE);
    return plat::Cp932ToUtf8(std::string_view(lf.lfFaceName, n));
}

const Alias* FindAlias(const std::string& utf8)
{
    for (const Alias& a : kAliases)
        if (EqualNoCase(utf8, a.name))
            return &a;
    return nullptr;
}

// CP1252 code points of 0x80-0x9F.
const unsigned short kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Only 0x80-0x9F differ from Latin-1, so other bytes are their own code points: 0x93 becomes
// 0x201C, while 0xE9 stays 0xE9. Unassigned bytes give 0xFFFD.
unsigned Cp1252(BYTE b) { return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b; }

bool IsTrailByte(BYTE b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Tells whether the whole text can be read as CP932: ASCII, half-width katakana (0xA1-0xDF), or a
// lead byte followed by a trail byte. A lead byte at the very end makes it invalid.
bool ValidCp932(const char* t, int n)
{
    for (int i = 0; i < n; ++i) {
        BYTE b = BYTE(t[i]);
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF))
            continue;
        if (plat::IsDBCSLeadByte(b) && i + 1 < n && IsTrailByte(BYTE(t[i + 1]))) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// Decodes the first UTF-8 character; the input is expected to be well formed. For E3 81 82, n is 2
// and the mask 0x0F leaves 3, then the two trailing bytes give 0xC1 and 0x3042. An empty string
// yields the replacement character.
unsigned FirstCodePoint(const std::string& u)
{
    if (u.empty())
        return 0xFFFD;
    BYTE c = BYTE(u[0]);
    if (c < 0x80)
        return c;
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    unsigned cp = c & (0x3F >> n);
    for (int i = 1; i <= n && i < int(u.size()); ++i)
        cp = (cp << 6) | (BYTE(u[i]) & 0x3F);
    return cp;
}

unsigned Cp932Pair(BYTE lead, BYTE trail)
{
    char pair[2] = {char(lead), char(trail)};
    return FirstCodePoint(plat::Cp932ToUtf8(std::string_view(pair, 2)));
}

} // namespace

// Returns the cairo face for a style, owned by the Face and kept for good, so callers borrow it.
// Hinting is off to keep the shapes in line with the unhinted advances that the layout uses.
cairo_font_face_t* CairoFace(const Face* face, bool bold, bool italic)
{
    auto* f = const_cast<Face*>(face);
    int v = (bold ? 1 : 0) | (italic ? 2 : 0);
    if (!f->cairo[v]) {
        f->cairo[v] = cairo_ft_font_face_create_for_ft_face(f->ft, FT_LOAD_NO_HINTING);
        unsigned synth = (bold ? CAIRO_FT_SYNTHESIZE_BOLD : 0) | (italic ? CAIRO_FT_SYNTHESIZE_OBLIQUE : 0);
        if (synth)
            cairo_ft_font_face_set_synthesize(f->cairo[v], synth);
    }
    return f->cairo[v];
}

// Pixels per font unit across. Each face is divided by its own em size, so a fallback glyph from a
// font of 2048 units matches a main font of 1000 units at the same ppem.
double FaceScaleX(const RealFont& rf, const Face* face)
{
    return rf.ppemX / (face == rf.face ? rf.face->upem : face->upem);
}

double FaceScaleY(const RealFont& rf, const Face* face)
{
    return rf.ppemY / (face == rf.face ? rf.face->upem : face->upem);
}

void FontsRootChanged() { State().rootDirty = true; }

// Turns a LOGFONT into a face, scale and text metrics. The name goes through the alias table and
// the hidden list, FindFace picks the file, and the metrics are scaled to pixels. Returns null
// only when not even a sans-serif face can be loaded.
std::shared_ptr<const RealFont> RealiseFont(const LOGFONT& lfIn)
{
    FontState& s = Ready();
    LOGFONT lf = lfIn;
    // Terminated before the key is built, so the key and the name lookup see the same bytes.
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
    if (auto it = s.realised.find(key); it != s.realised.end())
        return it->second;

    std::string asked = RequestedFamily(lf);
    const Alias* alias = FindAlias(asked);
    std::string family = alias ? alias->target : asked;
    if (IsHidden(s, asked)) {
        // As on a machine without the face: what stands in for an unknown name.
        alias = nullptr;
        family = "sans-serif";
    }
    // An empty name is chosen by pitch and family bits: fixed pitch or FF_MODERN gives monospace,
    // then FF_ROMAN gives serif, and the rest sans-serif.
    if (family.empty())
        family = (lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN
                     ? "monospace"
                 : (lf.lfPitchAndFamily & 0xF0) == FF_ROMAN ? "serif"
                                                            : "sans-serif";
    bool japanese = lf.lfCharSet == SHIFTJIS_CHARSET || (alias && alias->japanese);
    int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<int>(lf.lfWeight, 1000);
    Match m = FindFace(s, MatchKey{family, weight, lf.lfItalic != 0, japanese});
    if (!m.face)
        m = FindFace(s, MatchKey{"sans-serif", weight, lf.lfItalic != 0, japanese});
    if (!m.face)
        return nullptr;

    auto rf = std::make_shared<RealFont>();
    const Face& f = *m.face;
    rf->face = m.face;
    rf->symbol = f.symbol;
    rf->charset = lf.lfCharSet;
    rf->synthBold = m.synthBold;
    rf->synthItalic = m.synthItalic;
    rf->underline = lf.lfUnderline != 0;
    rf->strikeOut = lf.lfStrikeOut != 0;
    if (!f.symbol)
        rf->fallback = Fallback(s, 0) != m.face ? Fallback(s, 0) : Fallback(s, 1);
    // A served alias reports the platform name in the table's spelling, so "arial" comes back as
    // "Arial". A substitute reports its own family, which lets the program see that the name was
    // not available.
    if (m.served && alias)
        rf->faceName = FaceNameCp932(alias->name);
    else
        rf->faceName = FaceNameCp932(m.served ? m.realFamily : (m.realFamily.empty() ? family : m.realFamily));

    double cell = f.CellUnits();
    LONG h = lf.lfHeight;
    // A positive height is the whole cell, a negative one the em alone, and zero means a cell of
    // 16. With upem 2048 and a cell of 2560 units, height 20 gives a ppem of 16, and so does
    // height -16.
    if (h > 0)
        rf->ppemY = double(h) * f.upem / cell;
    else if (h < 0)
        rf->ppemY = -double(h);
    else
        rf->ppemY = 16.0 * f.upem / cell;
    double sy = rf->ppemY / f.upem;
    TEXTMETRIC& tm = rf->tm;
    tm.tmAscent = LONG(std::lround(f.winAscent * sy));
    // For a cell height the descent is the remainder, so ascent and descent add up exactly to the
    // height asked for; rounding both separately could miss it by a pixel. In the other cases the
    // height is the sum of the rounded parts.
    if (h > 0) {
        tm.tmHeight = h;
        tm.tmAscent = std::min(tm.tmAscent, h);
        tm.tmDescent = h - tm.tmAscent;
    } else {
        tm.tmDescent = LONG(std::lround(f.winDescent * sy));
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
    }
    rf->ppemX = rf->ppemY;
    // A width asked for sets the horizontal scale by itself, so that the average character gets
    // that width: lfWidth 8 with upem 2048 and xAvg 1024 gives ppemX 16, whatever the height.
    if (lf.lfWidth != 0)
        rf->ppemX = std::abs(double(lf.lfWidth)) * f.upem / f.xAvg;
    double sx = rf->ppemX / f.upem;
    tm.tmInternalLeading = tm.tmHeight - LONG(std::lround(rf->ppemY));
    // The hhea line spacing beyond the Windows cell, never negative.
    tm.tmExternalLeading =
        std::max<LONG>(0, LONG(std::lround((f.hheaAscent - f.hheaDescent + f.lineGap - cell) * sy)));
    tm.tmAveCharWidth = LONG(std::lround(f.xAvg * sx));
    tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, LONG(std::lround(f.maxAdvance * sx)));
    tm.tmWeight = m.synthBold ? FW_BOLD : f.weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = f.symbol ? 0x00 : 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = f.symbol ? 0x00 : 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    // The TMPF_FIXED_PITCH bit means the reverse of its name: set, it marks a variable pitch font.
    tm.tmPitchAndFamily = BYTE((f.fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE | (lf.lfPitchAndFamily & 0xF0));
    tm.tmCharSet = f.symbol ? SYMBOL_CHARSET
                   : (f.japanese && lf.lfCharSet != ANSI_CHARSET) ? SHIFTJIS_CHARSET
                                                                   : ANSI_CHARSET;
    // Font units count upwards and pixels downwards, so the sign is turned: -200 units at 1/128
    // pixel each lie 2 pixels below the baseline. The minimum of 1 keeps the underline off the
    // baseline at small sizes.
    rf->underlinePos = std::max(1, int(std::lround(-f.underlinePos * sy)));
    rf->underlineSize = std::max(1, int(std::lround(f.underlineSize * sy)));
    rf->strikePos = int(std::lround(f.strikePos * sy));
    rf->strikeSize = std::max(1, int(std::lround(f.strikeSize * sy)));

    // Bounds the cache by emptying it whole; fonts still selected somewhere live on through their
    // own shared_ptr.
    if (s.realised.size() > 4096)
        s.realised.clear();
    s.realised[key] = rf;
    return rf;
}

// Finds the face, glyph index and advance for one code. A character missing from the main face is
// taken from the fallback; if that lacks it too, the main face's glyph 0 is used.
static void GlyphFor(const RealFont& rf, unsigned code, Glyph& g)
{
    g.code = code;
    g.face = rf.face;
    g.index = rf.face->Index(code);
    if (!g.index && !rf.symbol) {
        // Control characters without a glyph take no room and draw nothing, instead of showing the
        // missing-glyph box.
        if (code < 0x20) {
            g.draw = false;
            g.advance = 0;
            return;
        }
        if (rf.fallback && rf.fallback->Index(code)) {
            g.face = rf.fallback;
            g.index = rf.fallback->Index(code);
        }
    }
    // A glyph that advances at all advances by a pixel at least, at any size.
    const GlyphUnits& u = g.face->Units(g.index);
    // Rounding each advance here makes a text's width the exact sum of its glyphs. At 1/128 pixel
    // per unit, 1200 units give 9 pixels, and 10 units give 1 instead of 0. Zero-advance marks
    // stay at 0.
    g.advance = u.advance > 0 ? std::max(1, int(std::lround(u.advance * FaceScaleX(rf, g.face)))) : 0;
}

// Splits a byte string into glyphs, each carrying the offset of its first byte, so callers can map
// glyphs back to bytes. A double-byte character yields one glyph with byteCount 2. The code page
// is chosen once for the whole text.
std::vector<Glyph> LayoutText(const RealFont& rf, const char* text, int count)
{
    std::vector<Glyph> out;
    if (!text || count <= 0)
        return out;
    out.reserve(size_t(count));
    // Symbol fonts are addressed byte by byte; no code page applies.
    if (rf.symbol) {
        for (int i = 0; i < count; ++i) {
            Glyph g;
            g.byteIndex = i;
            GlyphFor(rf, BYTE(text[i]), g);
            out.push_back(g);
        }
        return out;
    }
    // DEFAULT_CHARSET texts are CP932; a text that is not CP932 at all is read
    // as the western code page (the tempo words carry such a byte).
    bool cp1252 = rf.charset == ANSI_CHARSET || (rf.charset != SHIFTJIS_CHARSET && !ValidCp932(text, count));
    for (int i = 0; i < count; ++i) {
        Glyph g;
        g.byteIndex = i;
        BYTE b = BYTE(text[i]);
        unsigned code;
        if (cp1252)
            code = Cp1252(b);
        else if (b < 0x80)
            code = b;
        else if (b >= 0xA1 && b <= 0xDF)
            code = 0xFF61 + (b - 0xA1);
        else if (plat::IsDBCSLeadByte(b) && i + 1 < count) {
            code = Cp932Pair(b, BYTE(text[i + 1]));
            g.byteCount = 2;
            ++i;
        } else
            code = 0xFFFD;
        GlyphFor(rf, code, g);
        out.push_back(g);
    }
    return out;
}

// Computes the spacing of one character such that A + B + C equals the advance LayoutText would
// give. Codes above 0xFF are read as a CP932 pair, lead byte high.
ABC CharABC(const RealFont& rf, UINT code)
{
    Glyph g;
    if (rf.symbol || code < 0x80)
        GlyphFor(rf, rf.symbol ? (code & 0xFF) : code, g);
    else if (code > 0xFF)
        GlyphFor(rf, Cp932Pair(BYTE(code >> 8), BYTE(code)), g);
    else {
        // A single byte from 0x80 to 0xFF depends on the code page, so it goes through LayoutText
        // to get the same reading as in a text.
        char c = char(code);
        std::vector<Glyph> v = LayoutText(rf, &c, 1);
        g = v[0];
    }
    ABC abc{0, 0, g.advance};
    if (!g.draw)
        return abc;
    const GlyphUnits& u = g.face->Units(g.index);
    if (u.ink) {
        double sx = FaceScaleX(rf, g.face);
        // Rounded outwards so that B covers all the ink. With xMin 100, xMax 1100 and 1/128 pixel
        // per unit, A is 0 and B is 9; an advance of 9 then leaves C at 0. A and C may be negative
        // where ink overhangs.
        int a = int(std::floor(u.xMin * sx));
        int right = int(std::ceil(u.xMax * sx));
        abc.abcA = a;
        abc.abcB = UINT(std::max(1, right - a));
        abc.abcC = g.advance - a - int(abc.abcB);
    }
    return abc;
}

} // namespace plat::gdi

using namespace plat::gdi;

namespace {

// A path of the system (CP932, perhaps with backslashes) as a file of this
// machine, matching each name without regard to case when it is not exact.
std::string ResolveFontPath(LPCSTR lpsz)
{
    std::string p = plat::Cp932ToUtf8(lpsz);
    std::replace(p.begin(), p.end(), '\\', '/');
    struct stat st;
    if (stat(p.c_str(), &st) == 0)
        return p;
    // A relative path is walked from ".", an absolute one from the empty string, so joining with
    // "/" gives the right start in both cases.
    std::string out = p.empty() || p[0] != '/' ? "." : "";
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        std::string part = p.substr(i, j - i);
        i = j + 1;
        if (part.empty())
            continue;
        std::string next = out + "/" + part;
        // Only a part that does not exist as written is searched for in its folder. If no entry
        // matches, the name is kept as it was, and the caller finds out when opening the file.
        if (stat(next.c_str(), &st) != 0) {
            DIR* d = opendir(out.empty() ? "/" : out.c_str());
            if (d) {
                while (dirent* e = readdir(d))
                    if (strcasecmp(e->d_name, part.c_str()) == 0) {
                        next = out + "/" + e->d_name;
                        break;
                    }
                closedir(d);
            }
        }
        out = next;
    }
    return out;
}

struct Family {
    std::string name; // CP932
    bool japanese = false;
    bool fixed = false;
};

// Lists each family once: first the platform names that have a real font behind them, in table
// order, then the installed outline families sorted by their CP932 bytes.
std::vector<Family> ListFamilies(FontState& s)
{
    std::vector<Family> out;
    std::set<std::string> seen;
    for (const Alias& a : kAliases) {
        if (IsHidden(s, a.name))
            continue;
        Match m = FindFace(s, MatchKey{a.target, 400, false, a.japanese});
        if (m.served || !std::strcmp(a.name, "System")) {
            out.push_back(Family{FaceNameCp932(a.name), a.japanese, false});
            seen.insert(out.back().name);
        }
    }
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_LANG, FC_OUTLINE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    std::vector<Family> found;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* fam = nullptr;
        FcBool outline = FcFalse;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch)
            continue;
        FcPatternGetBool(set->fonts[i], FC_OUTLINE, 0, &outline);
        if (!outline || IsHidden(s, reinterpret_cast<const char*>(fam)))
            continue;
        bool ok = false;
        std::string cp = plat::Utf8ToCp932(reinterpret_cast<const char*>(fam), &ok);
        // A name that has no CP932 form or is too long for a LOGFONT is left out, as a program
        // could not ask for it by that name. seen also folds the several styles of a family into
        // one entry.
        if (!ok || cp.size() > size_t(LF_FACESIZE - 1) || seen.count(cp))
            continue;
        seen.insert(cp);
        Family f{cp, false, false};
        FcLangSet* ls = nullptr;
        if (FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &ls) == FcResultMatch)
            f.japanese = FcLangSetHasLang(ls, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        f.fixed = spacing == FC_MONO;
        found.push_back(f);
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::sort(found.begin(), found.end(), [](const Family& a, const Family& b) { return a.name < b.name; });
    out.insert(out.end(), found.begin(), found.end());
    return out;
}

// Calls the program once per font until it returns 0, and returns its last answer, or 1 when there
// was nothing to report. The list holds copies, so the callback may add fonts or realise others
// while it runs.
int Enumerate(const std::vector<LOGFONT>& fonts, FONTENUMPROC proc, LPARAM lParam)
{
    int ret = 1;
    for (const LOGFONT& lf : fonts) {
        ENUMLOGFONT elf{};
        elf.elfLogFont = lf;
        // The structure was zeroed, so the shorter strings copied into it remain terminated.
        std::memcpy(elf.elfFullName, lf.lfFaceName, LF_FACESIZE);
        const char* style = lf.lfWeight >= FW_BOLD ? (lf.lfItalic ? "Bold Italic" : "Bold")
                                                    : (lf.lfItalic ? "Italic" : "Regular");
        std::memcpy(elf.elfStyle, style, std::strlen(style));
        NEWTEXTMETRIC ntm{};
        if (auto rf = RealiseFont(lf)) {
            // The NEWTEXTMETRIC extras stay in font units, unlike the TEXTMETRIC part, which is in
            // pixels for the requested height.
            static_cast<TEXTMETRIC&>(ntm) = rf->tm;
            ntm.ntmSizeEM = UINT(rf->face->upem);
            ntm.ntmCellHeight = UINT(rf->face->CellUnits());
            ntm.ntmAvgWidth = UINT(rf->face->xAvg);
        }
        ret = proc(&elf.elfLogFont, &ntm, TRUETYPE_FONTTYPE, lParam);
        if (ret == 0)
            break;
    }
    return ret;
}

// The template reported for a family, at a cell height of 16. Zeroing it first keeps the face name
// terminated after the bounded copy.
LOGFONT FamilyLogFont(const Family& f)
{
    LOGFONT lf{};
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = f.japanese ? SHIFTJIS_CHARSET : ANSI_CHARSET;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = f.fixed ? FIXED_PITCH : VARIABLE_PITCH;
    std::memcpy(lf.lfFaceName, f.name.c_str(), std::min(f.name.size(), size_t(LF_FACESIZE - 1)));
    return lf;
}

// The styles of one family, under the name asked for.
std::vector<LOGFONT> FamilyStyles(FontState& s, const std::string& askedCp932)
{
    std::vector<LOGFONT> out;
    std::string asked = plat::Cp932ToUtf8(askedCp932);
    if (IsHidden(s, asked))
        return out;
    const Alias* alias = FindAlias(asked);
    std::string family = alias ? alias->target : asked;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_LANG, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    // Weight and slant pairs already reported, so the same style present in two files is listed
    // once.
    std::set<std::pair<int, int>> seen;
    for (int i = 0; set && i < set->nfont; ++i) {
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
        FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        // fontconfig has its own weight scale; its bold of 200 becomes the 700 that LOGFONT uses.
        int w = FcWeightToOpenType(weight);
        if (!seen.insert({w, slant}).second)
            continue;
        // Styles of an alias keep the platform name and the table's japanese flag; for other
        // families the flag comes from the font's languages.
        Family f{alias ? FaceNameCp932(alias->name) : FaceNameCp932(family), alias && alias->japanese,
                 spacing == FC_MONO};
        FcLangSet* ls = nullptr;
        if (!alias && FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &ls) == FcResultMatch)
            f.japanese = FcLangSetHasLang(ls, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
        LOGFONT lf = FamilyLogFont(f);
        lf.lfWeight = w;
        lf.lfItalic = slant != FC_SLANT_ROMAN;
        out.push_back(lf);
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    // ListFamilies offers "System" without a font behind it, so asking for its styles is answered
    // with the stock system font.
    if (out.empty() && asked == "System") {
        LOGFONT lf{};
        GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
        out.push_back(lf);
    }
    return out;
}

} // namespace

// Without a family name it reports one entry per family, with a name the styles of that family.
// Ready runs first so that the listing reflects the current root.
int EnumFontFamilies(HDC hdc, LPCSTR lpszFamily, FONTENUMPROC lpEnumFontFamProc, LPARAM lParam)
{
    if (!GetDcPtr(hdc) || !lpEnumFontFamProc)
        return 0;
    FontState& s = Ready();
    std::vector<LOGFONT> fonts;
    if (lpszFamily && *lpszFamily)
        fonts = FamilyStyles(s, lpszFamily);
    else
        for (const Family& f : ListFamilies(s))
            fonts.push_back(FamilyLogFont(f));
    return Enumerate(fonts, lpEnumFontFamProc, lParam);
}

int EnumFontFamiliesEx(HDC hdc, LOGFONT* lpLogfont, FONTENUMPROC lpEnumFontFamExProc, LPARAM lParam, DWORD)
{
    if (!GetDcPtr(hdc) || !lpLogfont || !lpEnumFontFamExProc)
        return 0;
    FontState& s = Ready();
    std::string face(lpLogfont->lfFaceName, strnlen(lpLogfont->lfFaceName, LF_FACESIZE));
    std::vector<LOGFONT> fonts;
    if (!face.empty())
        fonts = FamilyStyles(s, face);
    else
        for (const Family& f : ListFamilies(s))
            if (lpLogfont->lfCharSet != SHIFTJIS_CHARSET || f.japanese)
                fonts.push_back(FamilyLogFont(f));
    return Enumerate(fonts, lpEnumFontFamExProc, lParam);
}

// Returns the number of faces in the file, or 0 if it holds none or cannot be added. The scan into
// a temporary set is needed for the count, since adding a file to fontconfig only reports success.
int AddFontResource(LPCSTR lpszFilename)
{
    if (!lpszFilename || !*lpszFilename)
        return 0;
    FontState& s = Ready();
    std::string path = ResolveFontPath(lpszFilename);
    FcFontSet* set = FcFontSetCreate();
    FcFileScan(set, nullptr, nullptr, nullptr, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue);
    int n = set->nfont;
    FcFontSetDestroy(set);
    if (n <= 0 || !FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())))
        return 0;
    // Remembered so that ReloadAppFonts can add it again. A path added twice is stored once, so a
    // single RemoveFontResource takes it away.
    if (std::find(s.resources.begin(), s.resources.end(), path) == s.resources.end())
        s.resources.push_back(path);
    // A new font can be a better answer to names already matched, so the cached results must go.
    ClearCaches(s);
    return n;
}

// Finds the file by its resolved path, so another spelling of the same name still matches. A path
// that was never added, or was dropped by a root change, returns FALSE.
BOOL RemoveFontResource(LPCSTR lpFileName)
{
    if (!lpFileName)
        return FALSE;
    FontState& s = Ready();
    std::string path = ResolveFontPath(lpFileName);
    auto it = std::find(s.resources.begin(), s.resources.end(), path);
    if (it == s.resources.end())
        return FALSE;
    s.resources.erase(it);
    ReloadAppFonts(s);
    return TRUE;
}

namespace {

// Reset hook of the tests. It uses State rather than Ready so that a reset does not start the font
// libraries, and leaves the caches alone when nothing was hidden.
void ShowAllFaces()
{
    FontState& s = State();
    if (s.hidden.empty())
        return;
    s.hidden.clear();
    ClearCaches(s);
}

// Registers the hook during static initialisation; the comma expression only gives the constant a
// value.
const bool g_resetAdded = (plat::test::AddResetHook(ShowAllFaces), true);

} // namespace

namespace plat::test {

// Replaces the whole list of hidden names. The caches have to be cleared because a font realised
// earlier would otherwise still be returned for a name that is now hidden.
void SetHiddenFontFaces(const std::vector<std::string>& names)
{
    FontState& s = Ready();
    s.hidden = names;
    ClearCaches(s);
}

} // namespace plat::test
