// CBeamData: one beamed group of notes as a score view hands it to the
// drawing interface (DrawBeam, DrawSmallBeam), one entry per note in the order
// of the notes. A view builds one on its stack per group, draws it and clears
// it. Not serialisable.
#pragma once

#include "plat/collections.h"

class CBeamData : public CObject {
public:
    CBeamData() = default;
    ~CBeamData() override { RemoveAll(); }
    CBeamData(const CBeamData&) = delete;
    CBeamData& operator=(const CBeamData&) = delete;

    // Appends one note: its point (logical units, each within a signed 16-bit
    // word), stem at x (non-zero: the beam ends at x itself, not the stem
    // side), stem down, stem length (negative: the default), beam byte (low
    // nibble: beams leaving towards the next note, high nibble: beams arriving
    // from the previous one) and head shift (0 none, 1 right by a head, 2 left
    // by a head, 3 right by half a head, 4 left by half).
    void Add(int x, int y, int nStemAtX, int nStemDown, int nStemLength, BYTE byBeams, int nHeadShift);
    void RemoveAll();
    // Drops note nIndex from every array.
    void RemoveAt(int nIndex);

    int GetCount() const { return m_abyBeams.GetSize(); }
    int GetX(int nIndex) const { return short(LOWORD(m_adwPoints.GetAt(nIndex))); }
    int GetY(int nIndex) const { return short(HIWORD(m_adwPoints.GetAt(nIndex))); }

    CDWordArray m_adwPoints;     // x in the low word, y in the high word
    CWordArray m_awStemAtX;
    CWordArray m_awStemDown;
    CWordArray m_awStemLength;   // signed
    CByteArray m_abyBeams;
    CWordArray m_awHeadShift;
};
