// Scores for the performance builder's tests, built through the document
// interface, and the built sequence read back as plain records.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "playback/polvane.h"
#include "playback/qo_performer.h"
#include "score/quelmo_doc.h"

namespace qo::test {

inline constexpr int kPlayWidth = 480;

// One page with one system of nParts parts, each with nMeasures measures 4/4
// of kPlayWidth dots numbered from 1; part t plays on channel t.
inline void LayOutOneSystem(CQuelmoDoc& doc, int nParts, int nMeasures)
{
    doc.CreatePages(1);
    doc.CreateSystems(0, 1);
    doc.CreateParts(0, 0, nParts);
    for (int t = 0; t < nParts; ++t) {
        doc.SetPartRect(0, 0, t,
                        RECT{0, 200 * t, doc.GetPartStaffLeft(0, 0, t) + kPlayWidth * nMeasures, 200 * t + 150});
        doc.SetPartChannel(0, 0, t, BYTE(t));
        doc.CreateMeasures(0, 0, t, nMeasures);
        for (int m = 0; m < nMeasures; ++m) {
            doc.SetMeasureNumber(0, 0, t, m, WORD(m + 1));
            doc.SetMeasureX(0, 0, t, m, SHORT(kPlayWidth * m));
        }
    }
}

// The score of LayOutOneSystem, with symbols added by the tests.
struct PlayScore : CQuelmoDoc {
    static constexpr int kWidth = kPlayWidth;

    PlayScore(int nParts, int nMeasures) { LayOutOneSystem(*this, nParts, nMeasures); }

    // The page and system that Add, Note and Id address.
    int page = 0, system = 0;

    // A symbol at the end of the measure with its ticks, option bytes and
    // links; its id is the measure's first free one. Answers its index.
    int Add(int t, int m, int nKind, int x, std::initializer_list<std::pair<int, int>> options = {},
            std::pair<int, int> ticks = {0, 0}, std::initializer_list<int> links = {}, int y = 0)
    {
        const int i = GetSymbolCount(page, system, t, m);
        InsertSymbol(page, system, t, m, i);
        SetSymbolKind(page, system, t, m, i, WORD(nKind));
        SetSymbolOption(page, system, t, m, i, 0, BYTE(FindFreeSymbolId(page, system, t, m)));
        for (auto [k, v] : options)
            SetSymbolOption(page, system, t, m, i, k, BYTE(v));
        SetSymbolPosition(page, system, t, m, i, 0, x, y);
        SetSymbolTime(page, system, t, m, i, 0, WORD(ticks.first));
        SetSymbolTime(page, system, t, m, i, 1, WORD(ticks.second));
        for (int id : links)
            AppendSymbolRef(page, system, t, m, i, BYTE(id));
        return i;
    }
    // A note of the kind on the staff step (G clef: 0 the bottom line, E).
    int Note(int t, int m, int nKind, int nStart, int nEnd, int nStep, int x,
             std::initializer_list<std::pair<int, int>> options = {})
    {
        const int i = Add(t, m, nKind, x, options, {nStart, nEnd});
        SetSymbolOption(page, system, t, m, i, 1, BYTE(nStep));
        return i;
    }
    int Id(int t, int m, int i) { return GetSymbolOption(page, system, t, m, i, 0); }

    int ShowMessageBox(LPCSTR lpszText, UINT, UINT) override
    {
        boxes.push_back(plat::Cp932ToUtf8(lpszText));
        return IDOK;
    }
    std::vector<std::string> boxes;
};

// A step as the tests compare it.
struct Step {
    int status, data1, data2;
    long tick, end; // end: the low 24 bits of the value
    int flags;
    bool operator==(const Step&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Step& s)
{
    return os << "{0x" << std::hex << s.status << std::dec << ", " << s.data1 << ", " << s.data2 << ", " << s.tick
              << ", " << s.end << ", 0x" << std::hex << s.flags << std::dec << "}";
}

inline std::vector<Step> Steps(const CPolvane& seq, int nTrack, int nBlock)
{
    std::vector<Step> v;
    for (int i = 0; i < seq.GetStepCount(nTrack, nBlock); ++i) {
        const CPolvaneStep& s = *seq.GetStep(nTrack, nBlock, i);
        v.push_back({s.GetStatus(), s.GetData1(), s.GetData2(), long(s.GetTick()), long(s.GetEndTick()),
                     s.GetFlags()});
    }
    return v;
}

// The note-ons that sound (velocity above 0) of a track over all blocks,
// each with its block.
struct Played {
    int block, key, velocity;
    long tick, end;
    int flags;
    bool operator==(const Played&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Played& p)
{
    return os << "{b" << p.block << " key " << p.key << " vel " << p.velocity << " " << p.tick << "-" << p.end
              << " flags 0x" << std::hex << p.flags << std::dec << "}";
}

inline std::vector<Played> Notes(const CPolvane& seq, int nTrack)
{
    std::vector<Played> v;
    for (int b = 0; b < seq.GetBlockCount(nTrack); ++b)
        for (const Step& s : Steps(seq, nTrack, b))
            if ((s.status & 0xF0) == 0x90 && s.data2 != 0)
                v.push_back({b, s.data1, s.data2, s.tick, s.end, s.flags});
    return v;
}

// The steps of a status (high nibble for channel messages) on a track.
inline std::vector<Step> StepsOf(const CPolvane& seq, int nTrack, int nStatus, int nData1 = -1)
{
    std::vector<Step> v;
    for (int b = 0; b < seq.GetBlockCount(nTrack); ++b)
        for (const Step& s : Steps(seq, nTrack, b)) {
            const int nMatch = nStatus < 0xF0 ? (s.status & 0xF0) : s.status;
            if (nMatch == nStatus && (nData1 < 0 || s.data1 == nData1))
                v.push_back(s);
        }
    return v;
}

// The findings as UTF-8 texts.
inline std::vector<std::string> Findings(CQoPerformer& perf)
{
    std::vector<std::string> v;
    CQuelmoError& e = perf.GetFindings();
    for (int i = 0; i < e.GetCount(); ++i) {
        int p, s, t, m;
        const char* psz = nullptr;
        e.GetAt(i, p, s, t, m, psz);
        v.push_back(plat::Cp932ToUtf8(psz ? psz : ""));
    }
    return v;
}

} // namespace qo::test
