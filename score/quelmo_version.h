// Versions of the score file and the reader state that one load shares.
//
// The store version is one text for the whole process: every document writes
// its next file with it. The reader's file version and the Macintosh font
// switch live from the start of a header load until the next one. None of it
// is locked: two scores must not be loaded or stored at the same time.
#pragma once

#include <cstddef>

#include "plat/archive.h"

namespace quelmo {

// The version text this system writes by default.
inline constexpr char kDefaultStoreVersion[] = "4.04";
// The newest file version the reader accepts.
inline constexpr double kMaxFileVersion = 4.99;

// The gates at which fields were added to the format.
inline constexpr double kVer170 = 1.7;
inline constexpr double kVer171 = 1.71;
inline constexpr double kVer172 = 1.72;
inline constexpr double kVer180 = 1.8;
inline constexpr double kVer181 = 1.81;
inline constexpr double kVer400 = 4.0;
inline constexpr double kVer404 = 4.04;

// A version text as a number: leading blanks, a sign, digits, a point and
// an exponent, read in the "C" locale whatever the process locale is, over at
// most nMax bytes (a field need not be terminated). No number gives 0.
double ParseVersion(const char* pszText, size_t nMax = 8);

// The store version: at most 8 characters, always terminated.
const char* GetStoreVersion();
// Copies at most 8 characters of the text.
void SetStoreVersion(const char* pszVersion);
double GetStoreVersionNumber();

// The version of the file being read (set by the header load).
double GetFileVersion();
void SetFileVersion(double dVersion);

// Font records of the current read are converted from the Macintosh form.
bool IsMacConversion();
void SetMacConversion(bool bOn);

// The version that decides the gates of an archive: the file's when loading,
// the store version when storing.
inline double ArchiveVersion(const CArchive& ar)
{
    return ar.IsLoading() ? GetFileVersion() : GetStoreVersionNumber();
}

} // namespace quelmo
