// CDrawNimb: tempo words and metronome marks, written crescendos, repeat and
// jump words, chord symbols and chord names, rehearsal marks, fingerings,
// instrument marks and multi-line texts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "display/drawnimb.h"
#include "plat/encoding.h"

namespace {

// Select indexes of the text fonts.
constexpr int kTempoFont1 = 3, kTempoFont2 = 4, kRepeatFont = 7, kChordRootFont = 8, kChordTypeFont = 9,
              kInstrumentFont = 10, kMetronomFont = 11;

// The stored LOGFONT entry of repeat_font.
constexpr int kRepeatEntry = kRepeatFont - 3;

// A word and the select index of its font. Callers pass the row number, so words that are not
// drawn keep their rows; removing one would shift all that follow.
struct TempoWord {
    const char* word;
    int font; // 0: never drawn
};

// "piu" carries u with a grave accent (0xF9 of the western code page).
const TempoWord kTempoWords[35] = {
    {"Grave", kTempoFont1},      {"Largo", kTempoFont1},        {"Lento", kTempoFont1},
    {"Adagio", kTempoFont1},     {"Larghetto", kTempoFont1},    {"Andante", kTempoFont1},
    {"Andantino", kTempoFont1},  {"Moderato", kTempoFont1},     {"Commodo", kTempoFont1},
    {"Allegretto", kTempoFont1}, {"Allegro", kTempoFont1},      {"Presto", kTempoFont1},
    {"Prestissimo", kTempoFont1}, {"accel.", kTempoFont2},      {"rit.", kTempoFont2},
    {"rallentando", 0},          {"allargando", kTempoFont1},   {"smorzando", kTempoFont1},
    {"calando", 0},              {"rubato", 0},                 {"vivace", 0},
    {"vivo", 0},                 {"stretto", 0},                {"a tempo", kTempoFont2},
    {"Tempo I", kTempoFont1},    {"pi\xF9 mosso", kTempoFont2}, {"meno mosso", kTempoFont2},
    {"con moto", 0},             {"non troppo", 0},             {"assai", 0},
    {"poco", 0},                 {"poco a poco", 0},            {"molto", 0},
    {"L'istesso tempo", 0},      {"ritenuto", 0},
};

// Bytes of the CP932 character at s (1 or 2; 0 at the end).
int CharBytes(LPCSTR s)
{
    // Null and the empty string both give 0, which callers can use as the end test.
    if (!s || !*s)
        return 0;
    // A lead byte right before the terminator counts as one byte, so stepping by this result
    // cannot jump over the end.
    return plat::IsDBCSLeadByte(BYTE(*s)) && s[1] ? 2 : 1;
}

// The accidental of a root or bass written after its letter: the text is the
// letter and "#" or "b" and nothing more.
int WrittenAccidental(LPCSTR s)
{
    // Answers 0 for a sharp, 1 for a flat and -1 for neither: "C#" gives 0, "Bb" gives 1, "C#m"
    // gives -1. The letter may be a two-byte character.
    const int n = CharBytes(s);
    if (n == 0 || !s[n] || s[n + 1])
        return -1;
    return s[n] == '#' ? 0 : s[n] == 'b' ? 1 : -1;
}

} // namespace

// ---- Tempo and metronome marks ------------------------------------------------------

void CDrawNimb::DrawTempo(int nIndex, int x, int y)
{
    // An index outside the table and a word with font 0 are both ignored.
    if (nIndex < 0 || nIndex >= int(std::size(kTempoWords)) || kTempoWords[nIndex].font == 0)
        return;
    const TempoWord& t = kTempoWords[nIndex];
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    // The methods here name their first font with UseIndexFont before Enter; changes after Enter
    // go through SwitchIndexFont.
    frame.UseIndexFont(t.font);
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    m_pDC->SetTextAlign(TA_BASELINE);
    m_pDC->TextOut(p.x, p.y, t.word, int(std::strlen(t.word)));
}

// Draws a note, an equals sign and one or two values. The index packs two things: its half plus
// one is the note kind, and an odd index adds a dot, so 5 means kind 3 dotted.
void CDrawNimb::DrawMetronome(int x, int y, int nNoteIndex, int nValue, int nSecondValue)
{
    if (nNoteIndex < 0 || nNoteIndex > 9)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    // The width of this glyph is the unit for the layout of the whole mark.
    const int W = GlyphWidth(207);
    const bool dotted = nNoteIndex % 2 == 1;
    const POINT p = frame.ToDevice(x, y);
    // The offset is computed in device units, but the note method takes logical coordinates, so
    // the point is converted back.
    const POINT note = frame.ToLogical(POINT{p.x + W / 2, p.y - W / 2});
    {
        // The block ends the pause as soon as the note is drawn, before the text font is chosen
        // and this frame is entered.
        CAutoSelectPause pause(*this);
        DrawNoteLegerDot(nNoteIndex / 2 + 1, note.x, note.y, 0, 0, dotted ? 1 : 0, 1);
    }
    // The longest text, with two eleven-character numbers, takes 27 characters, so n stays a true
    // length and the second call has room.
    char text[48];
    int n = std::snprintf(text, sizeof text, "= %d", nValue);
    // A range is written only for a different, nonzero second value: 120 and 132 give "= 120 ~
    // 132", 120 and 120 give "= 120".
    if (nSecondValue != 0 && nSecondValue != nValue)
        n += std::snprintf(text + n, sizeof text - size_t(n), " ~ %d", nSecondValue);
    frame.UseIndexFont(kMetronomFont);
    frame.Enter();
    // With TA_UPDATECP the text starts at the current position set by MoveTo, and the zeros passed
    // to TextOut are ignored.
    m_pDC->SetTextAlign(TA_BASELINE | TA_UPDATECP);
    // The text starts one and a half units from x, or two after a dotted note: 30 or 40 for W =
    // 20.
    m_pDC->MoveTo(p.x + W * 6 / 4 + (dotted ? W / 2 : 0), p.y);
    m_pDC->TextOut(0, 0, text, n);
}

// ---- Written crescendos and repeat words --------------------------------------------

void CDrawNimb::DrawCharCresc(int nType, int x1, int y1, int x2, int y2, int nShowWord)
{
    static const char* const kWords[3] = {"cresc.", "decresc.", "dim."};
    // Type 10 is the dashed line alone; it has no word and reserves no room.
    if ((nType < 0 || nType > 2) && nType != 10)
        return;
    const char* word = nType == 10 ? nullptr : kWords[nType];
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    if (word)
        frame.UseIndexFont(kTempoFont2);
    const POINT a = frame.ToDevice(x1, y1), b = frame.ToDevice(x2, y2);
    frame.Enter();
    int reserved = 0;
    if (word) {
        const int n = int(std::strlen(word));
        const CSize size = m_pDC->GetTextExtent(word, n);
        // The dashes start a fifth of the staff width after the word. The room is kept even when
        // nShowWord leaves the word out, so the line begins at the same place either way.
        reserved = size.cx + m_nDevStaffWidth / 5;
        if (nShowWord == 1) {
            m_pDC->SetTextAlign(TA_LEFT | TA_TOP);
            // Raising the top by half the text height centres the word on the line.
            m_pDC->TextOut(a.x, a.y - size.cy / 2, word, n);
        }
    }
    // No line is drawn when the word fills the span. The line is level at the first point's
    // height; y2 does not tilt it.
    if (a.x + reserved < b.x)
        DrawDashLineInTextColour(a.x + reserved, a.y, b.x, a.y);
}

void CDrawNimb::DrawRepeatSignature(int nType, int x, int y, int nNumber)
{
    // Only entries 0, 1 and 3 are drawn from this table. The other types are drawn by glyph code,
    // and their entries hold the places.
    static const char* const kWords[6] = {"D.C.", "Fine", "$", "D.S.", "Coda", "to Coda"};
    if (nType < 0 || nType > 5)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const int u = m_nDevStaffHeight, w = m_nDevStaffWidth;
    const bool word = nType == 0 || nType == 1 || nType == 3;
    if (word)
        frame.UseIndexFont(kRepeatFont);
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    // Default place of the number, a little right of and above the point. Types 2 and 4 keep it,
    // since their glyphs end at the point.
    int labelX = p.x + w / 8, labelY = p.y - u / 16;
    if (word) {
        const int n = int(std::strlen(kWords[nType]));
        m_pDC->SetTextAlign(TA_BASELINE);
        m_pDC->TextOut(p.x, p.y, kWords[nType], n);
        // Measured while the word's font is still selected, so the number follows directly after
        // the word.
        labelX = p.x + m_pDC->GetTextExtent(kWords[nType], n).cx;
        labelY = p.y;
    } else if (nType == 2) {
        TextAligned(37, p.x, p.y, TA_BASELINE | TA_RIGHT, true);
    } else if (nType == 4) {
        // The sign and the word "Coda", ending at x.
        INT dx[2] = {GlyphWidth(222) + w / 8, GlyphWidth(219)};
        // The explicit advances in dx replace the font's own spacing.
        m_pDC->SetTextAlign(TA_BASELINE | TA_RIGHT);
        m_pDC->ExtTextOut(p.x, p.y, 0, nullptr, "\xDE\xDB", 2, dx);
    } else {
        INT dx[2] = {GlyphWidth(138), GlyphWidth(222)};
        const int left = p.x + w / 8;
        // Exactly as wide as the two advances, so ink past the second cell is cut; two staff
        // heights each way leave room vertically.
        const RECT clip{left, p.y - 2 * u, left + dx[0] + dx[1], p.y + 2 * u};
        m_pDC->SetTextAlign(TA_BASELINE);
        m_pDC->ExtTextOut(left, p.y, ETO_CLIPPED, &clip, "\x8A\xDE", 2, dx);
        // Past both glyphs: one eighth of the width for the shifted start and one for the gap
        // before the number.
        labelX = p.x + GlyphWidth(222) + GlyphWidth(138) + w / 8 + w / 8;
    }
    if (nNumber <= 0)
        return;
    // The label is upright, but after D.S.; the stored font goes back to
    // italic and is built again next time.
    LOGFONT& stored = disp::StoredTextLogFont(kRepeatEntry);
    // stored refers to the shared entry itself, not to a copy, so this change outlives the call
    // unless it is undone below.
    stored.lfItalic = nType == 3 ? 1 : 0;
    // Each index font has one bit here. Clearing bit 7 makes the switch build the font from the
    // changed entry instead of using the one already made.
    m_byIndexFonts &= BYTE(~(1u << kRepeatFont));
    frame.SwitchIndexFont(kRepeatFont);
    char label[16];
    const int n = std::snprintf(label, sizeof label, "%d.", nNumber);
    m_pDC->SetTextAlign(TA_BASELINE);
    m_pDC->TextOut(labelX, labelY, label, n);
    // Must follow the drawing of the label, and the bit is cleared again so that the upright font
    // is not taken for the words next time.
    stored.lfItalic = 1;
    m_byIndexFonts &= BYTE(~(1u << kRepeatFont));
}

// ---- Chord symbols ----------------------------------------------------------------------

void CDrawNimb::DrawChord(int x, int y, LPCSTR lpszRoot, LPCSTR lpszType, LPCSTR lpszBass)
{
    // Null and empty parts count alike as absent. A bass alone draws nothing.
    const bool root = lpszRoot && *lpszRoot, type = lpszType && *lpszType, bass = lpszBass && *lpszBass;
    if (!root && !type)
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    const POINT p = frame.ToDevice(x, y);
    // The running left edge. The lambdas below share it by reference, so the order of their calls
    // is the order of the parts on the page.
    int cx = p.x;
    // Text fonts draw from the point; the accidentals are centred glyphs of
    // the music font.
    auto textFont = [&](int nIndex) {
        frame.SwitchIndexFont(nIndex);
        m_pDC->SetTextAlign(TA_BASELINE);
    };
    // Draws only the first character of s, moves cx past it and returns its height, by which the
    // accidental is sized.
    auto letter = [&](LPCSTR s) {
        const int n = CharBytes(s);
        const CSize size = m_pDC->GetTextExtent(s, n);
        m_pDC->TextOut(cx, p.y, s, n);
        cx += size.cx;
        return int(size.cy);
    };
    // Takes the whole root or bass text and draws nothing unless it is a letter and one sign. For
    // a height of 40 the sign is centred 5 right of cx and 20 above the baseline, and cx moves on
    // by 10. It leaves the music font selected, so textFont must be called before any further
    // text.
    auto accidental = [&](LPCSTR s, int nHeight) {
        const int kind = WrittenAccidental(s);
        if (kind < 0)
            return;
        frame.SwitchIndexFont(0);
        TextCentred(AccidentalCode(kind, 1), cx + nHeight / 8, p.y - nHeight / 2);
        cx += nHeight / 4;
    };

    frame.UseIndexFont(kChordRootFont);
    frame.Enter();
    m_pDC->SetTextAlign(TA_BASELINE);
    // A chord without a root still needs a letter height to raise the second part of its type.
    int h = int(m_pDC->GetTextExtent("C", 1).cy);
    if (root) {
        h = letter(lpszRoot);
        accidental(lpszRoot, h);
    }
    int mainWidth = 0, raisedWidth = 0, m = 0;
    if (type) {
        textFont(kChordTypeFont);
        // The first dot splits the type: "m7.b5" gives "m7" on the baseline and "b5" raised.
        // Without a dot the raised part is empty.
        const char* dot = std::strchr(lpszType, '.');
        const int mainLength = dot ? int(dot - lpszType) : int(std::strlen(lpszType));
        const char* raised = dot ? dot + 1 : "";
        // After a leading m the raised part starts behind that letter instead of above it.
        if (lpszType[0] == 'm')
            m = m_pDC->GetTextExtent("m", 1).cx;
        mainWidth = m_pDC->GetTextExtent(lpszType, mainLength).cx;
        raisedWidth = m_pDC->GetTextExtent(raised, int(std::strlen(raised))).cx;
        // cx stays at the start of the type, because both parts are placed from there.
        m_pDC->TextOut(cx, p.y, lpszType, mainLength);
        if (*raised)
            m_pDC->TextOut(cx + m, p.y - h / 2, raised, int(std::strlen(raised)));
    }
    if (!bass)
        return;
    // The slash must clear whichever part reaches further right; the raised one counts with its
    // shift m.
    cx += std::max(mainWidth, raisedWidth + m);
    textFont(kChordRootFont);
    letter("/");
    // The argument is evaluated first, so the bass letter is drawn and cx moved before its
    // accidental is placed.
    accidental(lpszBass, letter(lpszBass));
}

// ---- Instrument marks and fingerings -------------------------------------------------

void CDrawNimb::DrawInstrumentMark(int x, int y, LPCSTR lpszText, const LOGFONT* pLogFont)
{
    if (!lpszText)
        return;
    if (pLogFont) {
        // The face and style; the size is the engine's (u/3), and a width
        // given for the caller's units would distort it.
        LOGFONT lf = *pLogFont;
        lf.lfWidth = 0;
        // Stored entries are numbered three below the select indexes, so font 10 is entry 7. The
        // entry keeps the face after this call.
        disp::StoredTextLogFont(kInstrumentFont - 3) = lf;
    }
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    frame.UseIndexFont(kInstrumentFont);
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    // Bottom alignment puts the text above y, as GetDrawInstrumentMarkRect assumes.
    m_pDC->SetTextAlign(TA_LEFT | TA_BOTTOM);
    m_pDC->TextOut(p.x, p.y, lpszText, int(std::strlen(lpszText)));
}

RECT* CDrawNimb::GetDrawInstrumentMarkRect(RECT* pRect, int x, int y, LPCSTR lpszText, const LOGFONT*,
                                           int nSize) const
{
    if (!pRect)
        return pRect;
    // An estimate without a DC or font: each byte counts as a square of a third of the staff
    // height. Two bytes at height 48 give x to x + 32 and y - 16 to y. Null text gives zero width.
    const int s = (nSize > 0 ? nSize : m_nStaffHeight) / 3;
    const int length = lpszText ? int(std::strlen(lpszText)) : 0;
    *pRect = RECT{x, y - s, x + s * length, y};
    return pRect;
}

void CDrawNimb::DrawFingering(int x, int y, const CByteArray* pFingers)
{
    if (!pFingers)
        return;
    // Values outside 1 to 5 are skipped without leaving a gap: 1, 0, 3 becomes "13".
    std::string digits;
    for (int i = 0; i < pFingers->GetSize(); ++i)
        if (pFingers->GetAt(i) >= 1 && pFingers->GetAt(i) <= 5)
            digits += char('0' + pFingers->GetAt(i));
    if (digits.empty())
        return;
    CFrame frame(*this);
    if (!frame.IsReady())
        return;
    frame.UseIndexFont(2);
    const POINT p = frame.ToDevice(x, y);
    frame.Enter();
    m_pDC->SetTextAlign(TA_BASELINE | TA_CENTER);
    // Adds one unit to whatever spacing is set, rather than replacing it.
    m_pDC->SetTextCharacterExtra(m_pDC->GetTextCharacterExtra() + 1);
    m_pDC->TextOut(p.x, p.y, digits.data(), int(digits.size()));
}

// ---- Texts on a caller's DC ---------------------------------------------------------------

int CDrawNimb::MultiLineDrawText(CDC* pDC, LPCSTR lpszText, int nCount, RECT* pRect, UINT nFormat, int nLineHeight)
{
    if (!pDC || !lpszText || !pRect)
        return 0;
    // Works on a copy, so the caller's rectangle neither widens nor moves.
    RECT r = *pRect;
    TEXTMETRIC tm{};
    pDC->GetTextMetrics(&tm);
    // A negative count means the whole string; otherwise reading stops at the count or the
    // terminator, whichever comes first.
    const size_t n = nCount < 0 ? std::strlen(lpszText) : strnlen(lpszText, size_t(nCount));
    // Room for a glyph that overhangs its cell.
    if (!(nFormat & DT_WORDBREAK)) {
        // The room goes where the alignment stays true: both sides for centred text, the left for
        // right-aligned, the right for left-aligned. Word-broken text keeps its width, which
        // decides the breaks, but any line feed in it turns word breaking off.
        if (nFormat & DT_CENTER) {
            r.left -= tm.tmMaxCharWidth;
            r.right += tm.tmMaxCharWidth;
        } else if (nFormat & DT_RIGHT)
            r.left -= tm.tmMaxCharWidth;
        else
            r.right += tm.tmMaxCharWidth;
    } else if (std::memchr(lpszText, '\n', n))
        nFormat &= ~DT_WORDBREAK;
    // -1 takes the height of the font now selected in the DC, so the font must be selected before
    // the call.
    const int step = nLineHeight == -1 ? tm.tmHeight : nLineHeight;
    // Pieces begin at a line break; one that begins with CR is not drawn.
    size_t i = 0;
    // "A", CR, LF, "B" splits into "A", a lone CR and LF with "B". The CR piece is dropped, and
    // the LF moves down one step before "B" is drawn.
    while (i < n) {
        size_t j = i;
        // Stepping over the break that begins the piece also ensures that every pass advances.
        if (lpszText[j] == '\r' || lpszText[j] == '\n')
            ++j;
        // Two-byte characters are passed whole. A lead byte cut off by the count is taken alone,
        // so j never passes n.
        while (j < n && lpszText[j] != '\r' && lpszText[j] != '\n')
            j += plat::IsDBCSLeadByte(BYTE(lpszText[j])) && j + 1 < n ? 2 : 1;
        if (lpszText[i] != '\r') {
            size_t start = i;
            if (lpszText[i] == '\n') {
                r.top += step;
                ++start;
            }
            // An empty line still moves down, but has nothing to draw.
            if (j > start)
                pDC->DrawText(lpszText + start, int(j - start), &r, nFormat);
        }
        i = j;
    }
    return 1;
}

int CDrawNimb::DrawTextCount(CDC* pDC, CFont* pFont, LPCSTR lpszText, int nCount, RECT* pRect, UINT nFormat)
{
    if (!lpszText || !pDC || !pRect)
        return 0;
    const int oldBk = pDC->SetBkMode(TRANSPARENT);
    // Without a font the DC keeps its own, lf stays zero and the line height falls to -1, the
    // metrics of that font.
    CFont* old = pFont ? pDC->SelectObject(pFont) : nullptr;
    LOGFONT lf{};
    if (pFont)
        pFont->GetLogFont(&lf);
    // Lines one font height apart, whichever sign the height has; a height of
    // 0 leaves the choice to the font.
    const int lineHeight = lf.lfHeight ? std::abs(int(lf.lfHeight)) : -1;
    MultiLineDrawText(pDC, lpszText, nCount, pRect, nFormat, lineHeight);
    if (old)
        pDC->SelectObject(old);
    pDC->SetBkMode(oldBk);
    return 1;
}

void CDrawNimb::DrawRehearsalMark(CDC* pDC, CFont* pFont, LPCSTR lpszText, RECT* pRect, int nStyle)
{
    if (!lpszText || !pDC || !pRect)
        return;
    // Only the low word selects the frame; higher bits of nStyle have no effect here. The box is
    // filled, so it must be drawn before the text.
    if (LOWORD(DWORD(nStyle)) == 1) {
        CPen pen(PS_SOLID, 0, pDC->GetTextColor());
        CBrush brush(0xFFFFFF);
        CPen* oldPen = pDC->SelectObject(&pen);
        CBrush* oldBrush = pDC->SelectObject(&brush);
        // Three units wider on each side, while top and bottom both move down by three, so the
        // height is unchanged.
        pDC->Rectangle(pRect->left - 3, pRect->top + 3, pRect->right + 3, pRect->bottom + 3);
        // The old objects go back before the pen and brush are destroyed at the end of the block;
        // GDI objects must not be deleted while selected.
        pDC->SelectObject(oldBrush);
        pDC->SelectObject(oldPen);
    }
    DrawTextCount(pDC, pFont, lpszText, -1, pRect, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP);
}

// ---- Chord names ------------------------------------------------------------------------

namespace {

// The fonts of one chord name, made as the characters ask for them.
class ChordFonts {
public:
    explicit ChordFonts(const LOGFONT& base) : m_base(base) {}
    // Returns a font owned by the map. The pointer holds as long as this object does, and equal
    // requests share one font.
    CFont* Get(const LOGFONT& lf)
    {
        // The raw bytes are the key, so two descriptions match only if every byte does, including
        // those after the end of the face name.
        std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
        auto& font = m_fonts[key];
        if (!font) {
            font = std::make_unique<CFont>();
            font->CreateFontIndirect(&lf);
        }
        return font.get();
    }
    const LOGFONT& Base() const { return m_base; }

private:
    LOGFONT m_base;
    std::map<std::string, std::unique_ptr<CFont>> m_fonts;
};

// Goes through a chord name: measures it, and draws it from pDraw's left
// edge on its bottom when pDraw is given. Answers (width, height above the
// bottom).
SIZE ChordNameRun(CDC* pDC, const LOGFONT& base, CFont* pGiven, LPCSTR lpszText, const RECT* pDraw)
{
    ChordFonts fonts(base);
    SIZE total{0, 0};
    // "<" and ">" switch levels and are not drawn. From 0, "<" goes to 2 and ">" to 1; the
    // opposite sign returns to 0, and repeating the same sign changes nothing, so levels do not
    // nest.
    int state = 0; // 0 normal, 1 and 2 the two other levels
    int x = pDraw ? pDraw->left : 0;
    const int oldBk = pDC->SetBkMode(TRANSPARENT);
    CFont* original = pDC->GetCurrentFont();
    for (LPCSTR s = lpszText; *s;) {
        // Whole characters are stepped over because the second byte of a CP932 character can equal
        // "@" or "^" and would be taken for a symbol.
        const int bytes = CharBytes(s);
        const char c = *s;
        if (c == '<' || c == '>') {
            if (c == '<')
                state = state == 0 ? 2 : state == 1 ? 0 : state;
            else
                state = state == 0 ? 1 : state == 2 ? 0 : state;
            s += bytes;
            continue;
        }
        // Every "#" and small "b" becomes a music sign, wherever it stands in the name.
        const bool accidental = c == '#' || c == 'b';
        const bool symbol = c == '$' || c == '@' || c == '^';
        LOGFONT lf = base;
        std::string text(s, size_t(bytes));
        if (accidental) {
            // The music font needs a much larger height than the text: a base of 20 gives 90 for a
            // sharp and 101 for a flat.
            lf = disp::MusicLogFont(c == 'b' ? base.lfHeight * 9 / 2 * 9 / 8 : base.lfHeight * 9 / 2);
        } else if (symbol) {
            std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
            // The face and character set change together, since the replacement characters are
            // Japanese double-byte ones. The last byte of the cleared name stays zero.
            std::strncpy(lf.lfFaceName, AnsiText("ＭＳ ゴシック"), LF_FACESIZE - 1);
            lf.lfCharSet = SHIFTJIS_CHARSET;
            lf.lfHeight = c == '$' ? base.lfHeight : base.lfHeight * 4 / 5;
            text = AnsiText(c == '$' ? "φ" : c == '@' ? "○" : "△");
        }
        // Applied after the scaling above, so signs and symbols shrink with the text: 90 becomes
        // 60.
        if (state != 0)
            lf.lfHeight = lf.lfHeight * 2 / 3;
        // The caller's own font serves only plain characters at level 0; all others need a changed
        // height or face.
        const bool given = !accidental && !symbol && state == 0;
        // Must precede the measurement, which uses the selected font.
        pDC->SelectObject(given && pGiven ? pGiven : fonts.Get(lf));
        const CSize size = pDC->GetTextExtent(text.data(), int(text.size()));
        const int h = size.cy;
        // Offset of the character's bottom from the common bottom, positive downwards. A sharp 77
        // high at level 0 moves down 28 and a flat of that height 31.
        int down = 0;
        if (accidental) {
            down = state == 1 ? 3 * h / 7 : 4 * h / 11;
            if (c == 'b')
                down = down * 9 / 8;
        } else if (c == '@' || c == '^')
            down = -(h / 5);
        else if (given && (c == '(' || c == ')'))
            down = -(h / 8);
        // For a base height of 28, level 1 moves up by 16. Level 2 is only smaller and stays on
        // the common bottom.
        if (state == 1)
            down += -base.lfHeight * 4 / 7;
        if (pDraw) {
            RECT r{x, pDraw->bottom + down - h, x + size.cx, pDraw->bottom + down};
            CDrawNimb::MultiLineDrawText(pDC, text.data(), int(text.size()), &r,
                                         DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP, -1);
        }
        // x and the total grow alike, so the measuring pass gives the width the drawing pass uses.
        // Each character adds one unit, the last one too: widths 10 and 8 give 20.
        x += size.cx + 1;
        total.cx += size.cx + 1;
        // A raised character reaches higher: 40 high and moved up 5 gives 45.
        total.cy = std::max<LONG>(total.cy, h - down);
        s += bytes;
    }
    // The DC must let go of the last chord font before fonts is destroyed on return.
    if (original)
        pDC->SelectObject(original);
    pDC->SetBkMode(oldBk);
    return total;
}

// The description all sizes are derived from: the given font, else the one selected in the DC,
// else all zeros.
LOGFONT FontOf(CDC* pDC, CFont* pFont)
{
    LOGFONT lf{};
    if (pFont)
        pFont->GetLogFont(&lf);
    else if (CFont* current = pDC->GetCurrentFont())
        current->GetLogFont(&lf);
    return lf;
}

} // namespace

void CDrawNimb::DrawChordName(CDC* pDC, CFont* pFont, LPCSTR lpszText, RECT* pRect)
{
    if (!pDC || !lpszText || !pRect)
        return;
    const LOGFONT base = FontOf(pDC, pFont);
    // The first pass only measures; the second repeats it with the same inputs and draws, so both
    // must take the same font and text.
    const SIZE size = ChordNameRun(pDC, base, pFont, lpszText, nullptr);
    const int centre = (pRect->left + pRect->right) / 2;
    // An odd width gives its spare unit to the right: 25 becomes 12 left and 13 right of the
    // centre. The run reads only the left edge and the bottom.
    const RECT r{centre - size.cx / 2, pRect->top, centre + size.cx / 2 + (size.cx % 2), pRect->bottom};
    ChordNameRun(pDC, base, pFont, lpszText, &r);
}

RECT* CDrawNimb::GetDrawChordNameRectSize(RECT* pRect, CDC* pDC, CFont* pFont, LPCSTR lpszText)
{
    if (!pRect)
        return pRect;
    *pRect = RECT{};
    // A missing DC or text leaves the rectangle empty, already zeroed above.
    if (!pDC || !lpszText)
        return pRect;
    // The result lies around the origin and reaches the full size each way: a name 30 wide and 20
    // high gives -30, -20, 30, 20, twice its measure in both directions.
    const SIZE size = ChordNameRun(pDC, FontOf(pDC, pFont), pFont, lpszText, nullptr);
    *pRect = RECT{-size.cx, -size.cy, size.cx, size.cy};
    return pRect;
}
