/*
 * Turns a playback sequence into the bytes of a MIDI file, built wholly in memory. SequenceToSmf
 * first sums the block lengths of track 0 into start ticks, which every track then shares.
 * TrackEvents lays a track's steps out as events at absolute times; these are sorted and written
 * with the time between neighbours. Each track goes into a chunk of its own first, because its
 * byte count has to stand before its data.
 */
#include "qdf_smf.h"

#include <algorithm>
#include <string>

#include "playback/polvane.h"

namespace qdf {

namespace {

// Delta times are variable-length numbers of at most four bytes.
constexpr unsigned long long kMaxTime = 0x0FFFFFFF;

struct Event {
    // Ticks from the start of the piece, not of the block; the writing loop makes the delta from
    // it.
    unsigned long long time;
    bool bNoteOff; // goes first at its time
    std::vector<BYTE> bytes;
};

// Takes seven bits at a time, lowest first, then writes them in reverse with the high bit set on
// every byte but the last: 200 is stored as 48, 01 and written as 81 48 (hex).
void PutVarLength(std::vector<BYTE>& out, unsigned long long n)
{
    // Keeps n to 28 bits, so the loop ends within the four bytes of buf.
    n = std::min(n, kMaxTime);
    BYTE buf[4];
    int k = 0;
    // Tests at the end, so that 0 still gives one byte.
    do {
        buf[k++] = BYTE(n & 0x7F);
        n >>= 7;
    } while (n != 0);
    while (k-- > 0)
        out.push_back(BYTE(buf[k] | (k > 0 ? 0x80 : 0)));
}

void PutBig(std::vector<BYTE>& out, unsigned long long n, int nBytes)
{
    for (int k = nBytes - 1; k >= 0; --k)
        out.push_back(BYTE(n >> (8 * k)));
}

// log2 of a power of two up to 2^7, else -1.
int Log2(int n)
{
    for (int k = 0; k < 8; ++k)
        if (n == 1 << k)
            return k;
    return -1;
}

// A step's variable data read as 32-bit value i, 0 beyond it.
int VarInt(const CPolvaneStep& step, int i)
{
    // The value must lie whole within the data: with 10 bytes, i = 1 is read and i = 2 gives 0.
    return 4 * i + 4 <= step.GetVarLength() ? int(step.GetVarDword(i)) : 0;
}

void TrackEvents(const CPolvane& seq, int t, const std::vector<unsigned long long>& starts, std::vector<Event>& out)
{
    // Blocks beyond those of track 0 have no start tick and are left out.
    const int nBlocks = std::min<int>(seq.GetBlockCount(t), int(starts.size()));
    for (int b = 0; b < nBlocks; ++b) {
        const unsigned long long base = starts[size_t(b)];
        for (int i = 0; i < seq.GetStepCount(t, b); ++i) {
            const CPolvaneStep& s = *seq.GetStep(t, b, i);
            const unsigned long long at = base + s.GetTick();
            const BYTE status = s.GetStatus(), kind = status & 0xF0;
            if (kind == 0x90) {
                if (s.GetData2() == 0)
                    continue; // a rest, or a note marked silent
                const BYTE flags = s.GetFlags();
                // At least one tick after the start: a note-off sorts first at its time, so one at
                // the same tick would come before its own note-on.
                const unsigned long long end = base + std::max<unsigned long long>(s.GetEndTick(), s.GetTick() + 1);
                if (!(flags & 0x40))
                    out.push_back({at, false, {status, s.GetData1(), s.GetData2()}});
                if (!(flags & 0x80))
                    out.push_back({end, true, {BYTE(0x80 | (status & 0x0F)), s.GetData1(), 0}});
            } else if (kind == 0xC0 || kind == 0xD0) {
                out.push_back({at, false, {status, BYTE(s.GetData1() & 0x7F)}});
            } else if (status >= 0x80 && status < 0xF0) {
                out.push_back({at, kind == 0x80, {status, BYTE(s.GetData1() & 0x7F), BYTE(s.GetData2() & 0x7F)}});
            } else if (status == 0xFF && s.GetData1() == 0x51) {
                std::vector<BYTE> e = {0xFF, 0x51, 3};
                PutBig(e, s.GetEndTick(), 3);
                out.push_back({at, false, e});
            } else if (status == 0xFF && s.GetData1() == 0x58) {
                // Numerator in the low byte, denominator in the next: 0x0806 is 6/8, written as 6
                // and 3, since 8 is 2^3.
                const int nNum = int(s.GetValue() & 0xFF), nDen = Log2(int(s.GetValue() >> 8 & 0xFF));
                if (nDen >= 0 && nNum > 0)
                    out.push_back({at, false, {0xFF, 0x58, 4, BYTE(nNum), BYTE(nDen), 24, 8}});
            } else if (status == 16) {
                const std::string text = "page " + std::to_string(VarInt(s, 0)) + " system " +
                                         std::to_string(VarInt(s, 1)) + " measure " + std::to_string(VarInt(s, 2));
                std::vector<BYTE> e = {0xFF, 0x06};
                PutVarLength(e, text.size());
                e.insert(e.end(), text.begin(), text.end());
                out.push_back({at, false, e});
            }
        }
    }
}

} // namespace

std::vector<BYTE> SequenceToSmf(const CPolvane& seq)
{
    const int nTracks = seq.GetTrackCount();
    std::vector<unsigned long long> starts;
    unsigned long long total = 0;
    for (int b = 0; nTracks > 0 && b < seq.GetBlockCount(0); ++b) {
        starts.push_back(total);
        total += seq.GetBlockLength(0, b);
    }

    std::vector<BYTE> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    PutBig(out, unsigned(std::max(nTracks, 1)), 2);
    PutBig(out, seq.GetResolution(), 2);
    // Without tracks one chunk is still written, to match the count of 1 in the header.
    for (int t = 0; t < std::max(nTracks, 1); ++t) {
        std::vector<Event> events;
        if (t < nTracks)
            TrackEvents(seq, t, starts, events);
        // Must be stable, so that events equal in time and type keep the order in which
        // TrackEvents added them.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.time != b.time ? a.time < b.time : a.bNoteOff && !b.bNoteOff;
        });
        std::vector<BYTE> chunk;
        unsigned long long now = 0;
        for (const Event& e : events) {
            PutVarLength(chunk, e.time - now);
            now = e.time;
            chunk.insert(chunk.end(), e.bytes.begin(), e.bytes.end());
        }
        // Carries the end mark to the end of the last block; the test keeps the unsigned
        // difference from wrapping when an event lies later.
        PutVarLength(chunk, total > now ? total - now : 0);
        chunk.insert(chunk.end(), {0xFF, 0x2F, 0});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBig(out, chunk.size(), 4);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

} // namespace qdf
