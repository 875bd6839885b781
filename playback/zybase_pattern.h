// The accompaniment pattern file: its layout and its reader.
//
// All numbers are little-endian. The file starts with a 12-byte header:
//   0  4  magic 0x00004341 ("AC", 0, 0)
//   4  2  not read
//   6  2  version, 1
//   8  4  offset of the directory
// The directory (64 bytes at its offset):
//   0  4  not read
//   4  2  style count S
//   6  2  variation count V (at most 64)
//   8  2  chord-type count K
//  10  6  not read
//  16  4  offset of the style index: S blob offsets, then S blob sizes (4 bytes each)
//  20  4  offset of the style names: S zero-terminated texts back to back
//  24  4  offset of the variation names: V texts
//  28  4  offset of the chord-type names: K texts
//  32  4  offset of the root table: S bytes, per style the highest root played
//         without an octave drop
//  36  4  offset of the shift-mode table: S bytes, per style the mode of track 3
//  40  4  offset of the section table: V bytes, per variation its section
//  44 20  not read
// A style blob (at most 32768 bytes):
//   0  2  style word
//   2 64  section lengths: blocks of section k; sections follow each other
//  66  1  track count T
//  67     T tracks: block count (1), per block a step count (2) and that many
//         11-byte events: status, data 1, data 2, tick (4, signed), value (4)
//
// The file comes from outside: every count, offset and size is checked
// against the bytes present before it is used; a file that does not hold
// what its directory promises is malformed.
#pragma once

#include <cstdint>
#include <vector>

#include "plat/collections.h"
#include "plat/file.h"
#include "plat/types.h"

class CPolvane;

namespace zy {

inline constexpr DWORD kPatternMagic = 0x00004341;
inline constexpr WORD kPatternVersion = 1;
inline constexpr int kHeaderSize = 12;
inline constexpr int kDirectorySize = 64;
inline constexpr int kStyleHeadSize = 67;
inline constexpr int kEventSize = 11;
inline constexpr int kSectionCount = 64;
inline constexpr int kMaxVariations = 64;
inline constexpr DWORD kMaxStyleSize = 32768;

// The default file name of the document, and the one the control ships.
inline constexpr const char* kDefaultPatternFile = "Vantrix.ACC";
inline constexpr const char* kControlPatternFile = "Vantrixj.acc";

// Offsets of the directory's fields.
enum DirectoryField : int {
    kDirStyleCount = 4,
    kDirVariationCount = 6,
    kDirChordTypeCount = 8,
    kDirStyleIndex = 16,
    kDirStyleNames = 20,
    kDirVariationNames = 24,
    kDirChordTypeNames = 28,
    kDirRootTable = 32,
    kDirShiftTable = 36,
    kDirSectionTable = 40,
};

inline WORD ReadWord(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
inline DWORD ReadDword(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// What the reader keeps of a file: header and directory as read, the names
// and the three byte tables.
struct tagPATTERN_CATALOG {
    BYTE byHeader[kHeaderSize];
    BYTE byDirectory[kDirectorySize];
    CStringArray arStyleNames;
    CStringArray arVariationNames;
    CStringArray arChordTypeNames;
    CByteArray arRoots;
    CByteArray arShiftModes;
    CByteArray arSections;

    // Before a file: 100 styles, 8 variations, 32 chord types, no tables.
    tagPATTERN_CATALOG();
    WORD Word(int nField) const { return ReadWord(byDirectory + nField); }
    DWORD Dword(int nField) const { return ReadDword(byDirectory + nField); }
    int StyleCount() const { return Word(kDirStyleCount); }
    int VariationCount() const { return Word(kDirVariationCount); }
    int ChordTypeCount() const { return Word(kDirChordTypeCount); }
};

enum class PatternResult {
    kOk,
    kBadMagic,   // not a pattern file (also a header cut short)
    kBadVersion, // a version other than 1
    kMalformed,  // the directory or a table lies outside the file, V above 64
};

// Reads a file's header, directory, names and tables into catalog; catalog
// changes only on kOk. Reads only inside the file's length.
PatternResult ReadPatternCatalog(CFile& file, tagPATTERN_CATALOG& catalog);

// The blob of a style of the catalog's directory: FALSE when the style index
// or the blob lies outside the file, or the blob's size is 0 or above 32768.
BOOL ReadStyleBlob(CFile& file, const tagPATTERN_CATALOG& catalog, int nStyle, std::vector<BYTE>& blob);

// The blob's style word, section lengths and tracks. The pattern is emptied
// first; FALSE, the pattern left empty, when the tracks run past the blob's
// end or the sequence is out of memory.
BOOL ParseStyleBlob(const BYTE* pBlob, size_t nSize, WORD& wStyleWord, BYTE* pSectionLengths, CPolvane& pattern);

} // namespace zy
