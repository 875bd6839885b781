// The sample lines: a small score view's worth of layout, in staff spaces.
#include "display/samples/sample_lines.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "plat/surface.h"

namespace disp::sample {
namespace {

// Note and rest types of the engine.
enum Value { Whole = 1, Half, Quarter, Eighth, Sixteenth, ThirtySecond, SixtyFourth };
enum Accidental { NoAccidental = -1, Sharp = 0, Flat, Natural, DoubleSharp, DoubleFlat };

struct Staff {
    int top;
    int H;
    // Staff steps: 0 the bottom line, 8 the top line, one step half a space.
    int Y(int step) const { return top + (8 - step) * H / 8; }
};

// A left-to-right cursor over one system of one or two staves.
class Line {
public:
    Line(CDrawSwitcher& sw, int x, int H) : m_sw(sw), m_x(x), m_sp(H / 4), m_H(H) {}

    int X() const { return m_x; }
    int Space() const { return m_sp; }
    void Skip(int quarters) { m_x += quarters * m_sp / 4; }

    void Clef(const Staff& s, int type, int step, int octave = 0)
    {
        m_sw.DrawClef(type, m_x + 6 * m_sp / 4, s.Y(step), octave, 0);
    }
    void Key(const Staff& s, int type, int step, int count)
    {
        m_sw.DrawKeySignature(type, m_x + 2 * m_sp / 4, s.Y(step), step, count);
    }
    void Time(const Staff& s, int type, int num, int den) { m_sw.DrawTimeSignature(type, m_x + m_sp, s.Y(4), num, den); }

    // A note at the cursor, its stem by the usual rule (down from the middle
    // line up), with its accidental, dots and ledger lines.
    void Note(const Staff& s, Value v, int step, Accidental acc = NoAccidental, int dots = 0, int headSide = 0,
              int beamMode = 0)
    {
        const int x = m_x, y = s.Y(step);
        const bool down = step >= 4;
        if (acc != NoAccidental)
            m_sw.DrawAccidental(acc, x - 7 * m_sp / 4, y, 0);
        m_sw.DrawNote(v, x, y, 0, 0, down, -1, beamMode, headSide, 0, 0);
        if (dots)
            m_sw.DrawDot(x + 6 * m_sp / 4, s.Y(step | 1), dots); // a dot on a line goes to the space above
        m_sw.DrawLegerLine(x, y, s.top, down, 0, 0, 0);
    }
    // Rests stand on the middle line; the whole rest hangs from the fourth.
    void Rest(const Staff& s, Value v) { m_sw.DrawRest(v, m_x, s.Y(v == Whole ? 6 : 4)); }
    void Grace(const Staff& s, int step)
    {
        m_sw.DrawSmallNote(1, 1, m_x, s.Y(step), 0, -1, 0, 0, 0);
        m_sw.DrawLegerLine(m_x, s.Y(step), s.top, 0, 0, 0, 1);
    }
    void Bar(int type, const std::vector<Staff>& staves)
    {
        CWordArray tops, heights, connections;
        for (size_t i = 0; i < staves.size(); ++i) {
            tops.Add(WORD(staves[i].top));
            heights.Add(WORD(staves[i].H));
            connections.Add(i + 1 < staves.size() ? 5 : 0); // one bar line through the system
        }
        // Start repeats stand after the bar position, the others before it.
        m_sw.DrawMeasureBar(type, type == 4 ? m_x - m_sp : m_x, &tops, &heights, &connections, nullptr);
    }
    void Staves(const std::vector<Staff>& staves, int x0)
    {
        for (const Staff& s : staves)
            m_sw.DrawStaff(x0, m_x, s.top, 0);
    }

    // A beamed group from the cursor, stems all one way: the beam runs from
    // the first stem tip to the last, sloping by at most a space, and every
    // stem reaches it. The note values follow from the beam bytes. Answers
    // the notes' points and stem tips; the cursor moves past the group.
    struct BeamNote {
        int step;
        BYTE beams;
        int advance; // quarters of a space
    };
    struct Placed {
        int x, y, tip;
    };
    std::vector<Placed> Beamed(const Staff& s, std::initializer_list<BeamNote> notes, bool down)
    {
        std::vector<Placed> out;
        for (const BeamNote& n : notes) {
            out.push_back(Placed{m_x, s.Y(n.step), 0});
            m_x += n.advance * m_sp / 4;
        }
        const int dir = down ? 1 : -1, H = m_H;
        const Placed &a = out.front(), &b = out.back();
        int first = a.y + dir * 7 * H / 8;
        int last = first + std::clamp(b.y + dir * 7 * H / 8 - first, -H / 4, H / 4);
        auto tip = [&](int x) { return b.x == a.x ? first : first + (x - a.x) * (last - first) / (b.x - a.x); };
        int short_ = 0;
        for (const Placed& p : out)
            short_ = std::max(short_, 3 * H / 4 - dir * (tip(p.x) - p.y));
        first += dir * short_;
        last += dir * short_;
        CBeamData beam;
        size_t i = 0;
        for (const BeamNote& n : notes) {
            Placed& p = out[i++];
            p.tip = tip(p.x);
            const int length = dir * (p.tip - p.y);
            const int beams = std::max(n.beams & 0x0F, n.beams >> 4);
            m_sw.DrawNote(Eighth + beams - 1, p.x, p.y, 0, 0, down, length, 1, 0, 0, 0);
            m_sw.DrawLegerLine(p.x, p.y, s.top, down, 0, 0, 0);
            beam.Add(p.x, p.y, 0, down, length, n.beams, 0);
        }
        m_sw.DrawBeam(&beam);
        return out;
    }

private:
    CDrawSwitcher& m_sw;
    int m_x;
    int m_sp;
    int m_H;
};

// One symbol of a staff and the room after it, in quarters of a staff space.
struct Event {
    enum What { Note, Rest, Grace, Bar } what;
    int value; // note or rest value, bar type
    int step;
    Accidental acc;
    int dots;
    int advance;
};

void Play(Line& l, const Staff& s, std::initializer_list<Event> events)
{
    for (const Event& e : events) {
        switch (e.what) {
        case Event::Note: l.Note(s, Value(e.value), e.step, e.acc, e.dots); break;
        case Event::Rest: l.Rest(s, Value(e.value)); break;
        case Event::Grace: l.Grace(s, e.step); break;
        case Event::Bar: l.Bar(e.value, {s}); break;
        }
        l.Skip(e.advance);
    }
}

constexpr Accidental None = NoAccidental;

void TrebleInD(Line& l, const Staff& s)
{
    l.Skip(2);
    l.Clef(s, 0, 2);
    l.Skip(14);
    l.Key(s, 0, 8, 2);
    l.Skip(12);
    l.Time(s, 2, 4, 4);
    l.Skip(16);
    Play(l, s,
         {
             // | C4 (natural, ledger line) E4 G4 B4 |
             {Event::Note, Quarter, -2, Natural, 0, 16},
             {Event::Note, Eighth, 0, None, 0, 12},
             {Event::Note, Eighth, 2, None, 0, 12},
             {Event::Note, Half, 4, None, 0, 22},
             {Event::Bar, 1, 0, None, 0, 10},
             // | D5. C5 (natural) rest A5 (ledger line) ||
             {Event::Note, Quarter, 6, None, 1, 20},
             {Event::Note, Eighth, 5, Natural, 0, 12},
             {Event::Rest, Quarter, 0, None, 0, 14},
             {Event::Note, Quarter, 10, None, 0, 14},
             {Event::Bar, 2, 0, None, 0, 10},
             // | E5 D5 C#5 B4 (16ths) rest F#4 half rest |]
             {Event::Note, Sixteenth, 7, None, 0, 10},
             {Event::Note, Sixteenth, 6, None, 0, 14},
             {Event::Note, Sixteenth, 5, Sharp, 0, 10},
             {Event::Note, Sixteenth, 4, None, 0, 12},
             {Event::Rest, Eighth, 0, None, 0, 10},
             {Event::Note, Eighth, 1, None, 0, 16},
             {Event::Rest, Half, 0, None, 0, 14},
             {Event::Bar, 3, 0, None, 0, 0},
         });
}

void BassInEFlat(Line& l, const Staff& s)
{
    l.Skip(2);
    l.Clef(s, 1, 6);
    l.Skip(14);
    l.Key(s, 1, 2, 3);
    l.Skip(14);
    l.Time(s, 1, 2, 2);
    l.Skip(14);
    Play(l, s,
         {
             // | whole rest |:
             {Event::Rest, Whole, 0, None, 0, 14},
             {Event::Bar, 4, 0, None, 0, 10},
             // G2 Eb3 Bbb2 :|:
             {Event::Note, Half, 0, None, 0, 20},
             {Event::Note, Quarter, 5, None, 0, 18},
             {Event::Note, Quarter, 2, DoubleFlat, 0, 14},
             {Event::Bar, 6, 0, None, 0, 12},
             // grace, D3.. C3 (16th) quarter rest |
             {Event::Grace, 0, 3, None, 0, 8},
             {Event::Note, Quarter, 4, None, 2, 22},
             {Event::Note, Sixteenth, 3, None, 0, 14},
             {Event::Rest, Quarter, 0, None, 0, 14},
             {Event::Bar, 1, 0, None, 0, 8},
             // 16th rest, C4 (ledger line, 32nd), 32nd rest, A3 (natural), quarter and half rests :|
             {Event::Rest, Sixteenth, 0, None, 0, 10},
             {Event::Note, ThirtySecond, 10, None, 0, 10},
             {Event::Rest, ThirtySecond, 0, None, 0, 16},
             {Event::Note, Eighth, 8, Natural, 0, 14},
             {Event::Rest, Quarter, 0, None, 0, 12},
             {Event::Rest, Half, 0, None, 0, 16},
             {Event::Bar, 5, 0, None, 0, 0},
         });
}

void GrandStaffInF(CDrawSwitcher& sw, Line& l, const Staff& up, const Staff& low)
{
    const std::vector<Staff> both{up, low};
    const int height = low.top + low.H - up.top;
    sw.DrawSystemParenthesis(0, l.X(), up.top, height);
    sw.DrawSystemParenthesis(1, l.X() - sw.GetDrawInfo(16), up.top, height);
    l.Skip(2);
    l.Clef(up, 0, 2);
    l.Clef(low, 1, 6);
    l.Skip(14);
    l.Key(up, 1, 4, 1);
    l.Key(low, 1, 2, 1);
    l.Skip(8);
    l.Time(up, 2, 3, 4);
    l.Time(low, 2, 3, 4);
    l.Skip(16);
    // Upper: F4+G4 (a second, the G beside the stem), A4. Bb4 (16th), rest.
    // Lower: F3 dotted half.
    l.Note(up, Quarter, 1);
    l.Note(up, Quarter, 2, NoAccidental, 0, 1, 2);
    l.Note(low, Half, 6, NoAccidental, 1);
    l.Skip(18);
    l.Note(up, Eighth, 3, NoAccidental, 1);
    l.Skip(16);
    l.Note(up, Sixteenth, 4);
    l.Skip(14);
    l.Rest(up, Quarter);
    l.Skip(16);
    l.Bar(1, both);
    // Upper: the measure again. Lower: rests of every short value and a 64th.
    const int m2 = l.X();
    l.Skip(10);
    l.Rest(low, Quarter);
    l.Skip(10);
    l.Rest(low, Eighth);
    l.Skip(10);
    l.Rest(low, Sixteenth);
    l.Skip(10);
    l.Rest(low, ThirtySecond);
    l.Skip(10);
    l.Rest(low, SixtyFourth);
    l.Skip(10);
    l.Note(low, SixtyFourth, 3);
    l.Skip(16);
    l.Note(low, Quarter, 10, Flat);
    l.Skip(14);
    sw.DrawAbbreviation((m2 + l.X()) / 2, up.Y(4), 1);
    l.Bar(3, both);
}

// Texts drawn on the DC in its own units, as the views draw chord names and
// rehearsal marks.
class TextFont {
public:
    // A negative height is the em height, a positive one the cell height.
    TextFont(const char* face, int height, LONG weight = FW_NORMAL)
    {
        LOGFONT lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
        m_font.CreateFontIndirect(&lf);
    }
    CFont* Get() { return &m_font; }

private:
    CFont m_font;
};

// A chord name centred on x, its foot a little above the staff.
void ChordName(CDrawSwitcher& sw, CDC& dc, TextFont& font, const char* name, int x, const Staff& s)
{
    RECT r{x - 2 * s.H, s.top - 2 * s.H, x + 2 * s.H, s.top - s.H / 2};
    sw.DrawChordName(&dc, font.Get(), name, &r);
}

// Under the staff: the dynamics' baseline and the hairpins' middle.
int DynamicsY(const Staff& s) { return s.top + s.H + s.H * 3 / 4; }
int HairpinY(const Staff& s) { return DynamicsY(s) - s.H / 8; }

// Allegro in G: a rehearsal mark, tempo and metronome, chord names, beamed
// eighths and sixteenths, a slur, a tie, articulations, dynamics, hairpins
// and a trill.
void AllegroInG(CDrawSwitcher& sw, CDC& dc, Line& l, const Staff& s)
{
    const int H = s.H, sp = l.Space();
    // Chord names come with a cell height, as the views make their fonts.
    TextFont chords("Arial", H * 3 / 4), mark("Times New Roman", -(H * 3 / 4), FW_BOLD);
    const int start = l.X();
    RECT box{start, s.top - 2 * H, start + 3 * sp, s.top - H - H / 4};
    sw.DrawRehearsalMark(&dc, mark.Get(), "A", &box, 1);
    sw.DrawTempo(10, start + 5 * sp, s.top - H - H / 4);
    sw.DrawMetronome(start + 16 * sp, s.top - H - H / 4, 4, 120, 0);
    l.Skip(2);
    l.Clef(s, 0, 2);
    l.Skip(14);
    l.Key(s, 0, 8, 1);
    l.Skip(8);
    l.Time(s, 2, 4, 4);
    l.Skip(16);

    // | G A B C (eighths under a slur) D. E> |
    const int m1 = l.X();
    ChordName(sw, dc, chords, "G", m1, s);
    sw.DrawDynamicMarks(3, m1, DynamicsY(s));
    auto eighths = l.Beamed(s, {{2, 0x01, 12}, {3, 0x11, 12}, {4, 0x11, 12}, {5, 0x10, 12}}, false);
    sw.DrawSlurTie(eighths.front().x, eighths.front().y + H / 4, eighths.back().x, eighths.back().y + H / 4, 60);
    sw.DrawLineCresc(0, m1 + 2 * sp, HairpinY(s), l.X() + 20 * sp / 4, HairpinY(s), 0);
    l.Note(s, Quarter, 6);
    sw.DrawStaccato(0, l.X(), s.Y(6) - H * 3 / 8);
    l.Skip(14);
    l.Note(s, Quarter, 7);
    sw.DrawAccent(l.X(), s.Y(7) - H * 3 / 8, 0);
    l.Skip(14);
    l.Bar(1, {s});
    l.Skip(10);

    // | E D C B (sixteenths) A B C (eighth and two sixteenths) D (half, trill) |
    const int m2 = l.X();
    ChordName(sw, dc, chords, "D>7<", m2 + 8 * sp, s);
    sw.DrawDynamicMarks(6, m2, DynamicsY(s));
    l.Beamed(s, {{7, 0x02, 9}, {6, 0x22, 9}, {5, 0x22, 9}, {4, 0x20, 12}}, true);
    l.Beamed(s, {{3, 0x01, 10}, {4, 0x12, 9}, {5, 0x20, 12}}, false);
    const int trill = l.X();
    l.Note(s, Half, 6);
    l.Skip(30);
    POINT end{};
    sw.DrawTrill(&end, 0, trill, s.top - H / 2, l.X() - sp / 2, s.top - H / 2, 0, 0);
    l.Bar(1, {s});
    l.Skip(10);

    // | G (half, tied to) G (quarter) rest |]
    const int m3 = l.X();
    ChordName(sw, dc, chords, "G", m3, s);
    sw.DrawLineCresc(1, m3, HairpinY(s), m3 + 9 * sp, HairpinY(s), 0);
    l.Note(s, Half, 2);
    l.Skip(20);
    const int second = l.X();
    const int W = sw.GetDrawInfo(19);
    sw.DrawSlurTie(m3 + W / 2, s.Y(2) + H / 8, second - W / 2, s.Y(2) + H / 8, 40);
    l.Note(s, Quarter, 2);
    l.Skip(14);
    l.Rest(s, Quarter);
    l.Skip(12);
    l.Bar(3, {s});
}

// Moderato in C: a triplet under its bracket, an octave line, first and
// second endings, an ornament, an arpeggio, pedal marks and a fermata.
void EndingsInC(CDrawSwitcher& sw, Line& l, const Staff& s)
{
    const int H = s.H, sp = l.Space();
    const int start = l.X();
    sw.DrawTempo(7, start, s.top - H - H / 2);
    l.Skip(2);
    l.Clef(s, 0, 2);
    l.Skip(16);
    l.Time(s, 2, 3, 4);
    l.Skip(16);

    // | A B C (triplet) A C (under 8va) |
    const int m1 = l.X();
    sw.DrawDynamicMarks(4, m1, DynamicsY(s));
    auto triplet = l.Beamed(s, {{3, 0x01, 12}, {4, 0x11, 12}, {5, 0x10, 14}}, false);
    const int W = sw.GetDrawInfo(19);
    sw.DrawTuplet(triplet.front().x - W / 2, triplet.front().tip - H / 8, triplet.back().x + W / 2,
                  triplet.back().tip - H / 8, 3, 3);
    const int octave = l.X();
    sw.DrawChord(octave, s.top - H - H / 2, "A", "m7", nullptr);
    l.Note(s, Quarter, 10);
    l.Skip(16);
    l.Note(s, Quarter, 12);
    l.Skip(12);
    sw.DrawOctaver(0, octave - sp, s.top - H, l.X(), s.top - H, 1, 1);
    l.Skip(4);
    l.Bar(1, {s});

    // First ending: | E (half, mordent) D (staccato) :|
    const int m2 = l.X();
    l.Skip(16);
    l.Note(s, Half, 7);
    sw.DrawTurnMordent(1, l.X(), s.top - H / 4, 0, 0, 0);
    l.Skip(22);
    l.Note(s, Quarter, 6);
    sw.DrawStaccato(0, l.X(), s.Y(6) - H * 3 / 8);
    CByteArray fingers;
    fingers.Add(4);
    sw.DrawFingering(l.X(), s.Y(6) - H * 3 / 4, &fingers);
    l.Skip(18);
    l.Bar(5, {s});
    const int voltaY = s.top - H / 4;
    const int one = 1, two = 2;
    sw.DrawRepeatParenthesisNumbers(m2, voltaY, l.X(), voltaY, &one, 1, 0, 1);

    // Second ending: | C E G (an arpeggiated chord, fermata) |]
    const int m3 = l.X() + sp;
    l.Skip(26);
    sw.DrawArpeggioSpan(nullptr, l.X() - 5 * sp / 2, s.Y(9) - H / 8, 0, s.Y(5) + H / 8, 0);
    const int x = l.X();
    sw.DrawNote(Half, x, s.Y(9), 0, 0, 1, s.Y(5) - s.Y(9) + 7 * H / 8, 0, 0, 0, 0);
    for (int step : {5, 7})
        sw.DrawNote(Half, x, s.Y(step), 0, 0, 0, -1, 2, 0, 0, 0);
    for (int step : {5, 7, 9})
        sw.DrawDot(x + 6 * sp / 4, s.Y(step), 1);
    sw.DrawFermata(x, s.top - H / 8, 0);
    sw.DrawDynamicMarks(5, m3, DynamicsY(s));
    sw.DrawLineCresc(1, m3 + 3 * sp, HairpinY(s), m3 + 13 * sp, HairpinY(s), 0);
    sw.DrawPedalSenza(0, m3, DynamicsY(s) + H * 3 / 4);
    l.Skip(34);
    sw.DrawPedalSenza(1, l.X() - 2 * sp, DynamicsY(s) + H * 3 / 4);
    l.Bar(3, {s});
    sw.DrawRepeatParenthesisNumbers(m3, voltaY, l.X() - sp, voltaY, &two, 1, 1, 1);
}

} // namespace

int AboveStaffHeights(int nLine) { return nLine >= 3 ? 3 : 2; }

int BelowStaffHeights(int nLine) { return nLine == 2 ? 4 : nLine == 4 ? 3 : 2; }

int DrawLine(CDrawSwitcher& sw, CDC& dc, int nLine, int x, int top, int H)
{
    if (nLine < 0 || nLine >= kLineCount)
        return -1;
    sw.Create(H, nullptr, 0, 0);
    if (sw.Select(&dc, nullptr) != NIMB_SELECTED) {
        sw.UnSelect();
        sw.Delete();
        return -1;
    }
    Line l(sw, x, H);
    const Staff s{top, H};
    const Staff low{top + 2 * H, H};
    switch (nLine) {
    case 0: TrebleInD(l, s); break;
    case 1: BassInEFlat(l, s); break;
    case 2: GrandStaffInF(sw, l, s, low); break;
    case 3: AllegroInG(sw, dc, l, s); break;
    default: EndingsInC(sw, l, s); break;
    }
    if (nLine == 2)
        l.Staves({s, low}, x);
    else
        l.Staves({s}, x);
    int end = l.X();
    sw.UnSelect();
    sw.Delete();
    return end;
}

HDC RenderLine(int nLine, int H, int nDotsPerPixel, SIZE* pSize)
{
    if (nLine < 0 || nLine >= kLineCount || H <= 0 || nDotsPerPixel <= 0)
        return nullptr;
    // Drawn on a large picture first, then cut to the line's size.
    const int margin = H / 2;
    const int heightDots = (AboveStaffHeights(nLine) + 1 + BelowStaffHeights(nLine)) * H;
    const int bigW = 200 * H / nDotsPerPixel, bigH = heightDots / nDotsPerPixel + 2;
    CDC big;
    big.Attach(plat::CreateImageDC(bigW, bigH));
    big.SetMapMode(MM_ISOTROPIC);
    big.SetWindowExt(nDotsPerPixel, nDotsPerPixel);
    big.SetViewportExt(1, 1);
    CDrawSwitcher sw;
    int end = DrawLine(sw, big, nLine, 2 * margin, AboveStaffHeights(nLine) * H, H);
    if (end < 0)
        return nullptr;
    const int w = (end + margin) / nDotsPerPixel;
    HDC out = plat::CreateImageDC(w, bigH);
    BitBlt(out, 0, 0, w, bigH, big, 0, 0, SRCCOPY);
    if (pSize)
        *pSize = SIZE{w, bigH};
    return out;
}

} // namespace disp::sample
