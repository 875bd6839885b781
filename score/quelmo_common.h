// Pieces that every score element shares.
#pragma once

#include "plat/object.h"
#include "plat/types.h"

// The compact 50-byte font record of the file.
inline constexpr int kPackedLogFontSize = 50;

// LOGFONT to the 50-byte record: the five LONGs cut to 16 bits, the eight
// bytes, the face name padded with zeros.
void PackLogFont(const LOGFONT& lf, BYTE* pPacked);
// The 50-byte record to a LOGFONT, converted from the Macintosh form while
// the reader's switch is on. The face name is always terminated.
void UnpackLogFont(const BYTE* pPacked, LOGFONT& lf);

namespace quelmo {

// The serial schema every element class declares; the file itself carries
// neither class names nor schemas.
inline constexpr UINT kSerialSchema = 5;

// The default resolution of a score in dots per inch.
inline constexpr int kDefaultResolution = 144;

// The platform's stock system font with lfQuality 0: the default of every
// LOGFONT field of the score.
const LOGFONT& DefaultLogFont();

// 8.5 mm in dots at the resolution: the unit of the staff defaults.
inline double StaffUnit(int nResolution) { return nResolution * 8.5 / 25.4; }

// Symbol kinds the element classes and the file format treat specially.
inline constexpr WORD kKindSlur = 130;
inline constexpr WORD kKindTie = 131;
inline constexpr WORD kKindFingering = 182;
inline constexpr WORD kKindEndMark = 150;
inline constexpr WORD kKindBreakMark = 151;

// Staff kinds of a part: a single staff (0), a grand staff (two staves), the
// rhythm staves (2 and 3) and an accompaniment part without a staff.
inline constexpr BYTE kStaffGrand = 1;
inline constexpr BYTE kStaffRhythm = 2;
inline constexpr BYTE kStaffAcmp = 4;

} // namespace quelmo

// The delete-only copy rule of the elements that own raw buffers.
#define QUELMO_NO_COPY(class_name)                 \
    class_name(const class_name&) = delete;        \
    class_name& operator=(const class_name&) = delete
