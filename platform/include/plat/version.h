// The operating-system version the system sees.
//
// It is a setting of the platform root, so that the paths the system keeps
// for older platforms can be exercised: "version.ini" in the root,
//   [version]  platform=nt|9x  major=N  minor=N  build=N  csd=TEXT
// Without the file (or for a value left out) the layer reports a current NT
// version, 10.0 build 19045. The file is read at every call.
#pragma once

#include "plat/types.h"

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1; // the 9x family
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize; // the caller sets sizeof(OSVERSIONINFO)
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using OSVERSIONINFOA = OSVERSIONINFO;
using LPOSVERSIONINFO = OSVERSIONINFO*;
static_assert(sizeof(OSVERSIONINFO) == 148);

// FALSE when the record is missing or its size field is not sizeof(OSVERSIONINFO).
BOOL GetVersionEx(LPOSVERSIONINFO lpVersionInfo);
// Major version in the low byte, minor in the next; on NT the build number
// in the high word (bit 31 clear), on the 9x family bit 31 set.
DWORD GetVersion();
