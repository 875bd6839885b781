// Symbol kinds and step codes that the performance builder's sources share.
#pragma once

#include "plat/types.h"

namespace qo {

// Symbol kinds.
inline bool IsNote(int k) { return k >= 1 && k <= 8; }
inline bool IsGrace(int k) { return k >= 9 && k <= 13; }
inline bool IsRest(int k) { return k >= 14 && k <= 21; }
inline bool IsNoteOrRest(int k) { return IsNote(k) || IsRest(k); }
inline bool IsAccidental(int k) { return k >= 25 && k <= 29; }
inline bool IsTempoKind(int k) { return k >= 67 && k <= 102; }
inline bool IsDynamicMark(int k) { return k >= 103 && k <= 112; }
inline bool IsNoteDynamic(int k) { return k >= 113 && k <= 116; }
inline bool IsHairpinStart(int k) { return k >= 117 && k <= 121; }
inline bool IsHairpinEnd(int k) { return k >= 159 && k <= 163; }
// Words that change tempo and loudness together.
inline bool IsDynamicTempoWord(int k) { return k == 83 || k == 84; }
inline bool IsGradualTempo(int k) { return k >= 80 && k <= 85; }
inline bool IsArticulation(int k) { return k >= 57 && k <= 60; }
// What the dynamic lists hold.
inline bool IsDynamicItemKind(int k)
{
    return IsDynamicTempoWord(k) || IsDynamicMark(k) || IsHairpinStart(k) || IsHairpinEnd(k);
}
// The items that start an expression ramp.
inline bool IsRampStart(int k) { return IsDynamicTempoWord(k) || IsHairpinStart(k); }
// Jump signs that end a pass through the measure.
inline bool IsJumpSign(int k) { return k == 122 || k == 123 || k == 125 || k == 127; }

inline constexpr int kKindMultiRest = 22;
inline constexpr int kKindTuplet = 23;
inline constexpr int kKindMeasureRepeat = 24;
inline constexpr int kKindClefG = 51;
inline constexpr int kKindClefF = 52;
inline constexpr int kKindClefC = 53;
inline constexpr int kKindAccent = 65;
inline constexpr int kKindFermata = 66;
inline constexpr int kKindSlur = 130;
inline constexpr int kKindTie = 131;
inline constexpr int kKindOctava = 132;
inline constexpr int kKindOctava15 = 133;
inline constexpr int kKindTrill = 134;
inline constexpr int kKindTurn = 135;
inline constexpr int kKindMordent = 136;
inline constexpr int kKindMordentLong = 137;
inline constexpr int kKindArpeggio = 138;
inline constexpr int kKindPedalDown = 140;
inline constexpr int kKindPedalUp = 141;
inline constexpr int kKindBreath = 148;
inline constexpr int kKindSlurEnd = 166;
inline constexpr int kKindTieEnd = 167;
inline constexpr int kKindOctavaEnd = 168;
inline constexpr int kKindOctava15End = 169;
inline constexpr int kKindInstrument = 180;
inline constexpr int kKindTremolo = 181;

// Step statuses of the sequence below the MIDI range.
inline constexpr BYTE kStepMeasureStart = 16;
inline constexpr BYTE kStepNextSystem = 17;
inline constexpr BYTE kStepMeasureLocation = 18;
inline constexpr BYTE kStepMeasureMark = 19;
inline constexpr BYTE kStepMeta = 0xFF;
inline constexpr BYTE kMetaTempo = 0x51;
inline constexpr BYTE kMetaMeter = 0x58;

// Flag bits of a note-on step.
inline constexpr BYTE kFlagNoStepMark = 0x20;
inline constexpr BYTE kFlagSilentOn = 0x40;
inline constexpr BYTE kFlagSilentOff = 0x80;

// Controllers the builder writes.
inline constexpr BYTE kControlVolume = 7;
inline constexpr BYTE kControlExpression = 11;
inline constexpr BYTE kControlSustain = 64;

// The low 24 bits of a step's value.
inline constexpr DWORD kValueMask = 0xFFFFFF;

// The scaling of a degree (option byte) that tempo words, dynamic marks and
// hairpins share: the percent of each degree 1, 2, -2 (254) and -1 (255), or
// the default.
inline int DegreePercent(BYTE byDegree, int nDefault, int n1, int n2, int nMinus2, int nMinus1)
{
    switch (byDegree) {
    case 1: return n1;
    case 2: return n2;
    case 254: return nMinus2;
    case 255: return nMinus1;
    default: return nDefault;
    }
}

} // namespace qo
