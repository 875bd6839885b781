/*
 * Serialises a style description into one little-endian byte image, and builds the sample
 * description that ships. Write first asks LayoutOf for the absolute offset of each part, fills a
 * fixed 76-byte head with those offsets, then appends the parts. Nothing is patched afterwards, so
 * the append order in Write and the sums in LayoutOf must change together. Both call Blob, one for
 * the size and one for the bytes, which keeps the two in step. SampleFile goes through MakeStyle,
 * which composes drum, harmony and guide blocks section by section and sorts their events.
 */
#include "playback/tests/acc_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace acc {

namespace {

// Overwrites two bytes that must already exist, low byte first. Only the low 16 bits of v are
// kept, so callers check the range beforehand. 0x0304 is stored as 04 03.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out[at + size_t(k)] = uint8_t(v >> (8 * k));
}

void Append16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Append32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
}

// Each text ends in one zero byte, so an empty text still takes a byte. TextsSize counts the same
// way and has to follow any change here.
void AppendTexts(std::vector<uint8_t>& out, const std::vector<std::string>& texts)
{
    for (const std::string& s : texts) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
}

// Serialises one style: 2 bytes of word, 64 section counts, a track count byte, then for each
// track a block count byte and its blocks. A block is a 16-bit event count followed by 11 bytes
// per event (three single bytes, a 32-bit tick, a 32-bit value). One track with one block of two
// events gives 66 + 1 + 1 + 2 + 22 = 92 bytes.
std::vector<uint8_t> Blob(const Style& style)
{
    std::vector<uint8_t> b(66);
    Put16(b, 0, style.word);
    std::memcpy(b.data() + 2, style.sections, 64);
    // The count is stored in one byte, so 256 tracks would read back as 0; throwing avoids that.
    // LayoutOf calls Blob as well, so the exception can come from there.
    if (style.tracks.size() > 255)
        throw std::length_error("more than 255 tracks");
    b.push_back(uint8_t(style.tracks.size()));
    for (const Track& t : style.tracks) {
        if (t.size() > 255)
            throw std::length_error("more than 255 blocks");
        b.push_back(uint8_t(t.size()));
        for (const Block& block : t) {
            Append16(b, uint32_t(block.size()));
            for (const Event& e : block) {
                b.push_back(e.status);
                b.push_back(e.data1);
                b.push_back(e.data2);
                Append32(b, uint32_t(e.tick));
                Append32(b, e.value);
            }
        }
    }
    return b;
}

std::vector<std::string> StyleNames(const File& file)
{
    std::vector<std::string> names;
    for (const Style& s : file.styles)
        names.push_back(s.name);
    return names;
}

size_t TextsSize(const std::vector<std::string>& texts)
{
    size_t n = 0;
    for (const std::string& s : texts)
        n += s.size() + 1;
    return n;
}

} // namespace

// Adds up the part sizes in file order, without writing anything. With the four sample styles the
// index takes 32 bytes, so the style names start at 108; they take 7 + 6 + 11 + 10 = 34 bytes,
// which puts the variation names at 142.
Layout LayoutOf(const File& file)
{
    const size_t S = file.styles.size(), V = file.variations.size();
    Layout l;
    // The 12-byte header plus 64 bytes of directory. Write starts its buffer at this same size.
    l.styleIndex = 76;
    // Eight bytes per style: a 32-bit blob offset and a 32-bit blob size.
    l.styleNames = l.styleIndex + 8 * S;
    l.variationNames = l.styleNames + TextsSize(StyleNames(file));
    l.chordTypeNames = l.variationNames + TextsSize(file.variations);
    l.rootTable = l.chordTypeNames + TextsSize(file.chordTypes);
    l.shiftTable = l.rootTable + S;
    l.sectionTable = l.shiftTable + S;
    // Reserves one byte per variation, which holds only if sectionOfVariation is as long as
    // variations. Write checks that before it calls this; a direct caller has to see to it.
    size_t at = l.sectionTable + V;
    for (const Style& s : file.styles) {
        l.blobs.push_back(at);
        l.blobSizes.push_back(Blob(s).size());
        at += l.blobSizes.back();
    }
    l.end = at;
    return l;
}

std::vector<uint8_t> Write(const File& file)
{
    const size_t S = file.styles.size(), V = file.variations.size(), K = file.chordTypes.size();
    // The three counts go into 16-bit directory fields, and a section table of another length than
    // V would shift every blob away from its recorded offset.
    if (S > 0xFFFF || V > 0xFFFF || K > 0xFFFF || file.sectionOfVariation.size() != V)
        throw std::invalid_argument("counts");
    const Layout l = LayoutOf(file);
    // Header and directory exist in full from the start so that Put16 and Put32 can index into
    // them. Fields not set below stay zero.
    std::vector<uint8_t> out(76, 0);
    // Header: magic "AC", version 1, the directory at 12.
    out[0] = 'A';
    out[1] = 'C';
    Put16(out, 6, 1);
    Put32(out, 8, 12);
    // Directory.
    const size_t d = 12;
    // Directory fields are relative to d: the counts land at 16, 18 and 20 of the file, the seven
    // offsets at 28 to 52. The offsets themselves count from the start of the file.
    Put16(out, d + 4, uint32_t(S));
    Put16(out, d + 6, uint32_t(V));
    Put16(out, d + 8, uint32_t(K));
    Put32(out, d + 16, uint32_t(l.styleIndex));
    Put32(out, d + 20, uint32_t(l.styleNames));
    Put32(out, d + 24, uint32_t(l.variationNames));
    Put32(out, d + 28, uint32_t(l.chordTypeNames));
    Put32(out, d + 32, uint32_t(l.rootTable));
    Put32(out, d + 36, uint32_t(l.shiftTable));
    Put32(out, d + 40, uint32_t(l.sectionTable));
    // All offsets come first and all sizes after them, not pairs. The size of style i is therefore
    // at styleIndex + 4 * (S + i).
    for (size_t i = 0; i < S; ++i)
        Append32(out, uint32_t(l.blobs[i]));
    for (size_t i = 0; i < S; ++i)
        Append32(out, uint32_t(l.blobSizes[i]));
    AppendTexts(out, StyleNames(file));
    AppendTexts(out, file.variations);
    AppendTexts(out, file.chordTypes);
    for (const Style& s : file.styles)
        out.push_back(s.root);
    for (const Style& s : file.styles)
        out.push_back(s.shiftMode);
    out.insert(out.end(), file.sectionOfVariation.begin(), file.sectionOfVariation.end());
    for (const Style& s : file.styles) {
        const std::vector<uint8_t> b = Blob(s);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// ---------------------------------------------------------------------------
// The shipped file

namespace {

// Sections of every sample style, in block order: two main patterns, two
// fills, an intro and an ending (drums only: variations above 3 are played
// as written, unmapped), a rhythm-only pattern and a break.
enum Section { kMainA, kMainB, kFillA, kFillB, kIntro, kEnding, kRhythm, kBreak, kSections };
// Indexed by Section. The counts add up to 11, so each track of a sample style has 11 blocks;
// kFillA, for example, is block 4, after the two blocks of each main pattern.
constexpr uint8_t kSectionBlocks[kSections] = {2, 2, 1, 1, 1, 1, 2, 1};

struct Meter {
    int beats;
    int beatTicks; // at 96 ticks per quarter
    int subdivisions; // hi-hat strokes per beat
};

enum TrackRole { kDrums, kBass, kChord, kLine, kPad, kGuide, kTracks };

constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kControl = 0xB0;
constexpr uint8_t kProgram = 0xC0;
constexpr uint8_t kMeta = 0xFF;

// Takes a length but stores an end tick, masked to 24 bits so that the flag bits on top stay zero.
// Tick 288 with length 48 gives the value 336.
Event Note(uint8_t key, uint8_t velocity, int tick, int length)
{
    return Event{kNoteOn, key, velocity, tick, uint32_t(tick + length) & 0xFFFFFF};
}

// Relies on the enum order: the two main patterns and the two fills come first. A new section
// placed among them would get harmony too.
bool HasHarmony(int section) { return section <= kFillB; }

Block DrumBlock(const Meter& m, int section, int blockInSection)
{
    Block b;
    const int bar = m.beats * m.beatTicks;
    if (blockInSection == 0)
        b.push_back(Event{kMeta, 0x06, 1, 0, 0}); // a marker that generation drops
    if (section == kBreak) {
        b.push_back(Note(49, 110, 0, m.beatTicks));
        b.push_back(Note(36, 110, 0, m.beatTicks / 2));
        return b;
    }
    if (section == kEnding) {
        b.push_back(Note(49, 120, 0, bar));
        b.push_back(Note(36, 120, 0, m.beatTicks));
        return b;
    }
    // Ticks between strokes: 96 / 2 = 48, or 144 / 3 = 48. The division must give at least 1, or
    // the loop below would never advance, and it should be exact so that strokes meet the beats
    // and get the accent of 90.
    const int step = m.beatTicks / m.subdivisions;
    for (int t = 0; t < bar; t += step)
        b.push_back(Note(section == kIntro ? 37 : 42, t % m.beatTicks == 0 ? 90 : 64, t, step / 2));
    if (section == kIntro)
        return b;
    for (int beat = 0; beat < m.beats; ++beat) {
        const int t = beat * m.beatTicks;
        // A fill replaces only the last beat with four strokes a quarter of a beat apart. In a bar
        // of 4 x 96 they fall at 288, 312, 336 and 360; kFillB steps down through keys 47, 45, 43,
        // 41, while kFillA repeats 38.
        const bool bFill = (section == kFillA || section == kFillB) && beat == m.beats - 1;
        if (bFill) {
            for (int k = 0; k < 4; ++k)
                b.push_back(Note(section == kFillA ? 38 : 47 - 2 * k, 100, t + k * m.beatTicks / 4, m.beatTicks / 8));
        } else if (beat == 0 || (m.beats == 4 && beat == 2)) {
            b.push_back(Note(36, 110, t, m.beatTicks / 2));
        } else {
            b.push_back(Note(38, m.beats == 3 ? 70 : 100, t, m.beatTicks / 2));
        }
    }
    // Added last although it sounds at tick 0; the sort in MakeStyle moves it up behind the other
    // events of that tick.
    if (section == kMainB && blockInSection == 1)
        b.push_back(Note(49, 100, 0, m.beatTicks));
    return b;
}

// Pattern notes are written for C: the bass on C and G, chord tones C E G
// (with B where the chord has a seventh), the line on scale notes.
Block HarmonyBlock(TrackRole role, const Meter& m, int section, int blockInSection, uint8_t program)
{
    Block b;
    // The empty block is still added to the track, so block numbers stay aligned with the drum
    // track.
    if (!HasHarmony(section))
        return b;
    const int bar = m.beats * m.beatTicks;
    // Program and volume are set once per section, in its first block. They are pushed before the
    // notes, and the stable sort in MakeStyle keeps them ahead of notes at tick 0.
    if (blockInSection == 0) {
        b.push_back(Event{uint8_t(kProgram), program, 1, 0, 0});
        b.push_back(Event{kControl, 7, 100, 0, 0});
    }
    const uint8_t vel = section == kMainB ? 96 : 84;
    switch (role) {
    case kBass:
        for (int beat = 0; beat < m.beats; ++beat) {
            // Key 0 means no note on this beat. The second note falls on beat 2 in both metres: 4
            // / 2 + 0 = 2 and 3 / 2 + 1 = 2.
            const uint8_t key = beat == 0 ? 36 : (beat == m.beats / 2 + m.beats % 2 ? 43 : 0);
            if (key)
                b.push_back(Note(key, vel + 10, beat * m.beatTicks, m.beatTicks - 8));
        }
        if (section == kFillA || section == kFillB)
            b.push_back(Note(40, vel, (m.beats - 1) * m.beatTicks + m.beatTicks / 2, m.beatTicks / 2 - 4));
        break;
    case kChord:
        // Three beats to the bar put the chord on beats 1 and 2 and leave the first to the bass;
        // four put it on beats 0 and 2.
        for (int beat = m.beats == 3 ? 1 : 0; beat < m.beats; beat += m.beats == 3 ? 1 : 2)
            for (uint8_t key : {60, 64, 67, 71})
                b.push_back(Note(key, vel, beat * m.beatTicks, m.beatTicks - 8));
        break;
    case kLine:
        for (int beat = 0; beat < m.beats; ++beat) {
            static constexpr uint8_t kLineNotes[] = {72, 76, 79, 74};
            // The second block of a section starts one note later: 72 76 79 74 becomes 76 79 74
            // 72. The modulo keeps the index inside the table.
            b.push_back(Note(kLineNotes[(beat + blockInSection) % 4], uint8_t(vel - 20), beat * m.beatTicks,
                             m.beatTicks / 2));
        }
        break;
    case kPad:
        for (uint8_t key : {60, 64, 67})
            b.push_back(Note(key, uint8_t(vel - 30), 0, bar - 4));
        break;
    default: break;
    }
    return b;
}

// One single-tick note of velocity 1 per beat, in each block of every section, including those
// without harmony.
Block GuideBlock(const Meter& m)
{
    Block b;
    for (int beat = 0; beat < m.beats; ++beat)
        b.push_back(Note(60, 1, beat * m.beatTicks, 1));
    return b;
}

Style MakeStyle(const char* name, uint8_t root, uint8_t shift, uint16_t word, Meter m,
                const uint8_t (&programs)[kTracks])
{
    Style s{};
    s.name = name;
    s.root = root;
    s.shiftMode = shift;
    s.word = word; // the metre: numerator and denominator
    std::memset(s.sections, 0, sizeof s.sections);
    // Fills the first 8 of the 64 entries; the rest stay zero, meaning sections without blocks.
    std::memcpy(s.sections, kSectionBlocks, sizeof kSectionBlocks);
    s.tracks.resize(kTracks);
    // Blocks are appended in section order, k counting within the section, so a section's first
    // block number is the sum of the counts before it. This order must match sections.
    for (int section = 0; section < kSections; ++section) {
        for (int k = 0; k < kSectionBlocks[section]; ++k) {
            s.tracks[kDrums].push_back(DrumBlock(m, section, k));
            for (TrackRole r : {kBass, kChord, kLine, kPad})
                s.tracks[r].push_back(HarmonyBlock(r, m, section, k, programs[r]));
            s.tracks[kGuide].push_back(GuideBlock(m));
        }
    }
    // Each block in time order, as a sequence keeps its steps.
    for (Track& t : s.tracks)
        for (Block& b : t)
            std::stable_sort(b.begin(), b.end(), [](const Event& a, const Event& c) { return a.tick < c.tick; });
    return s;
}

} // namespace

File SampleFile()
{
    File f;
    f.styles.push_back(MakeStyle("8 Beat", 7, 0, 0x0404, Meter{4, 96, 2}, {0, 33, 4, 26, 48, 0}));
    f.styles.push_back(MakeStyle("Waltz", 7, 1, 0x0304, Meter{3, 96, 1}, {0, 32, 0, 73, 48, 0}));
    f.styles.push_back(MakeStyle("Bossa Nova", 5, 0, 0x0404, Meter{4, 96, 2}, {0, 32, 24, 11, 49, 0}));
    // A beat of 144 ticks is three eighths of 48, so four beats make 576 ticks, the 12/8 that
    // 0x0C08 states. The word and the Meter are given separately and have to agree.
    f.styles.push_back(MakeStyle("Slow Rock", 7, 1, 0x0C08, Meter{4, 144, 3}, {0, 33, 0, 29, 48, 0}));
    f.variations = {"Main A", "Main B", "Fill In A", "Fill In B", "Intro", "Ending", "Rhythm Only", "Break"};
    // Runs parallel to the names above: entry i is the section that variation i plays.
    f.sectionOfVariation = {kMainA, kMainB, kFillA, kFillB, kIntro, kEnding, kRhythm, kBreak};
    f.chordTypes = {"",     "sus4",  "add9",  "(b5)",   "aug",      "m",      "madd9",   "M7",
                    "M7(b5)", "M9",  "6",     "69",     "m7",       "m9",     "m7(#5)",  "mM7",
                    "mM9",  "m6",    "m69",   "7",      "7(b5)",    "7sus4",  "9",       "9sus4",
                    "13",   "7(b9)", "7(#9)", "9(#11)", "aug7(b9)", "m7(b5)", "dim7",    "dim(M7)"};
    return f;
}

} // namespace acc
