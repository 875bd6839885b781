/*
 * Answers the Windows version queries from the "version" section of version.ini under the platform
 * root, with built-in numbers where a key is absent. GetVersionEx reads the file on every call,
 * and GetVersion packs its result into one DWORD.
 */
#include "plat/version.h"

#include <cstring>
#include <string>

#include "plat/profile.h"
#include "plat/root.h"

namespace {

constexpr DWORD kMajor = 10;
constexpr DWORD kMinor = 0;
constexpr DWORD kBuild = 19045;

std::string SettingsFile() { return plat::GetPlatformRoot() + "/version.ini"; }

DWORD ReadNumber(const std::string& file, LPCSTR key, DWORD def)
{
    return GetPrivateProfileInt("version", key, INT(def), file.c_str());
}

} // namespace

BOOL GetVersionEx(LPOSVERSIONINFO lpVersionInfo)
{
    // The caller must set the size field first; any other size fails and leaves the structure
    // untouched.
    if (lpVersionInfo == nullptr || lpVersionInfo->dwOSVersionInfoSize != sizeof(OSVERSIONINFO))
        return FALSE;
    const std::string file = SettingsFile();
    char platform[16];
    GetPrivateProfileString("version", "platform", "nt", platform, sizeof platform, file.c_str());
    const bool nine = std::strcmp(platform, "9x") == 0 || std::strcmp(platform, "9X") == 0;
    // Without numbers of its own a 9x setting reports 4.10 (the last of the family).
    lpVersionInfo->dwPlatformId = nine ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
    lpVersionInfo->dwMajorVersion = ReadNumber(file, "major", nine ? 4 : kMajor);
    lpVersionInfo->dwMinorVersion = ReadNumber(file, "minor", nine ? 10 : kMinor);
    lpVersionInfo->dwBuildNumber = ReadNumber(file, "build", nine ? 2222 : kBuild);
    GetPrivateProfileString("version", "csd", "", lpVersionInfo->szCSDVersion,
                            sizeof lpVersionInfo->szCSDVersion, file.c_str());
    return TRUE;
}

DWORD GetVersion()
{
    OSVERSIONINFO info{};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionEx(&info);
    // Major goes in the low byte and minor in the next. On NT the build fills the upper word, so
    // 10.0 build 19045 gives 0x4A65000A; for 9x the top bit is set instead, so 4.10 gives
    // 0x80000A04.
    const DWORD low = (info.dwMajorVersion & 0xFF) | (info.dwMinorVersion & 0xFF) << 8;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT)
        return low | (info.dwBuildNumber & 0x7FFF) << 16;
    return low | 0x80000000u;
}
