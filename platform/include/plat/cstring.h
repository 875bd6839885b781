// A byte string of the ANSI code page (CP932), as the system's class library
// kept it: texts are bytes, lengths are byte counts.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "plat/types.h"

// Wraps a single std::string in the class library's interface, so each copy owns its bytes.
// Constructors and assignment take a null pointer as empty text. The LPCSTR conversion lets an
// object stand where a C string is expected; that pointer refers to the object's own storage and
// holds only until the string changes or is destroyed. To fill the text in place, call GetBuffer,
// write, then ReleaseBuffer.
class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCSTR psz) : m_str(psz ? psz : "") {}
    // Copies exactly nLength bytes, NULs included, so pch must have that many readable: ("abc", 2)
    // gives "ab". A null pch or a length of zero or less gives an empty string.
    CString(LPCSTR pch, int nLength) : m_str(pch ? pch : "", pch && nLength > 0 ? size_t(nLength) : 0) {}
    CString(char ch, int nRepeat = 1) : m_str(nRepeat > 0 ? size_t(nRepeat) : 0, ch) {}
    explicit CString(std::string_view sv) : m_str(sv) {}

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCSTR psz)
    {
        m_str = psz ? psz : "";
        return *this;
    }
    CString& operator=(char ch)
    {
        m_str.assign(1, ch);
        return *this;
    }

    int GetLength() const { return int(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    char GetAt(int nIndex) const;
    void SetAt(int nIndex, char ch);
    char operator[](int nIndex) const { return GetAt(nIndex); }

    operator LPCSTR() const { return m_str.c_str(); }
    // Use this for printf-style arguments: the implicit conversion is not applied to values passed
    // through "...".
    LPCSTR GetString() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }

    CString& operator+=(const CString& s)
    {
        m_str += s.m_str;
        return *this;
    }
    // Null leaves the text unchanged.
    CString& operator+=(LPCSTR psz)
    {
        if (psz)
            m_str += psz;
        return *this;
    }
    CString& operator+=(char ch)
    {
        m_str += ch;
        return *this;
    }
    // Joining through a string_view keeps bytes after an embedded NUL; the LPCSTR forms below read
    // their pointer operand only up to its first NUL, and null adds nothing.
    friend CString operator+(const CString& a, const CString& b) { return CString(std::string_view(a.m_str + b.m_str)); }
    friend CString operator+(const CString& a, LPCSTR b) { return a + CString(b); }
    friend CString operator+(LPCSTR a, const CString& b) { return CString(a) + b; }

    // Byte-wise comparisons; the NoCase form folds ASCII letters only.
    int Compare(LPCSTR psz) const;
    int CompareNoCase(LPCSTR psz) const;
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
    // std::string orders bytes as unsigned, so a CP932 lead byte such as 0x83 sorts after 'z'
    // (0x7A).
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    int Find(char ch, int nStart = 0) const;
    int Find(LPCSTR pszSub, int nStart = 0) const;
    int ReverseFind(char ch) const;
    CString& MakeUpper();
    CString& MakeLower();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim();
    int Replace(LPCSTR pszOld, LPCSTR pszNew);
    int Delete(int nIndex, int nCount = 1);
    int Insert(int nIndex, LPCSTR psz);

    // printf-style formatting into the string.
    void Format(LPCSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCSTR pszFormat, va_list args);
    void AppendFormat(LPCSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));

    // A writable buffer of at least nMinBufLength bytes; ReleaseBuffer then
    // takes the length up to the first NUL (or nNewLength when given).
    LPSTR GetBuffer(int nMinBufLength);
    // Requests no extra room, so write only within the current length.
    LPSTR GetBuffer() { return GetBuffer(0); }
    void ReleaseBuffer(int nNewLength = -1);

private:
    std::string m_str;
};
