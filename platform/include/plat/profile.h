// Private profile (.INI) files. A file name without a folder lives in the
// platform root's windows/ folder. Sections and keys compare without regard
// to ASCII case; key texts are kept as written (':', '/', '[' and inner runs
// of spaces included); spaces around keys and values are trimmed.
#pragma once

#include <string>

#include "plat/types.h"

// Copies the value (or lpDefault) into the buffer and answers its length.
// With lpKeyName NULL it lists the section's keys, with lpAppName NULL the
// sections, each NUL-terminated and the list ended by a second NUL.
DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                              DWORD nSize, LPCSTR lpFileName);
// The value as a decimal number (leading digits), else nDefault.
UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// Writes the value; a NULL value deletes the key, a NULL key the section.
BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

namespace plat {
// The file-system path (UTF-8) of a profile file name.
std::string ProfilePath(LPCSTR lpFileName);
} // namespace plat
