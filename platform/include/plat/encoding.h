// The ANSI code page is CP932 (Shift-JIS): every char text of the system is
// CP932 in memory and in files. UTF-8 appears only at the edges (terminal,
// file names, drawing text, JSON).
#pragma once

#include <string>
#include <string_view>

#include "plat/types.h"

namespace plat {

// CP932 to UTF-8; a byte or pair that is not CP932 becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);
// UTF-8 to CP932; FALSE in *pOk (when given) if a character has no CP932 form
// or the input is not UTF-8, and '?' stands in for it.
std::string Utf8ToCp932(std::string_view utf8, bool* pOk = nullptr);

// A CP932 text from a UTF-8 literal of the source. The result lives for the
// whole process, so it can stand where a literal stood.
LPCSTR AnsiText(const char* utf8Literal);

// TRUE when the byte starts a CP932 double-byte character.
constexpr bool IsDBCSLeadByte(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

} // namespace plat

using plat::AnsiText;

inline BOOL IsDBCSLeadByte(BYTE b) { return plat::IsDBCSLeadByte(b); }
