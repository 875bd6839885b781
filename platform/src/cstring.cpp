/*
 * Implements a byte string over the std::string m_str, with int positions and -1 for not found.
 * Searches and slices count bytes and clamp or reject indexes before they reach the standard
 * library, while the case changes step over double-byte pairs. FormatV does the formatting for
 * Format and AppendFormat. GetBuffer and ReleaseBuffer belong together around direct writes to the
 * text.
 */
#include "plat/cstring.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "plat/encoding.h"
#include "plat/exceptions.h"

namespace {

// Fixed ASCII ranges keep case folding independent of the locale and leave bytes above 127 alone.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

} // namespace

char CString::GetAt(int nIndex) const
{
    // An index equal to the length throws too, so the terminator cannot be read here or
    // overwritten in SetAt.
    if (nIndex < 0 || nIndex >= GetLength())
        AfxThrowInvalidArgException();
    return m_str[size_t(nIndex)];
}

void CString::SetAt(int nIndex, char ch)
{
    if (nIndex < 0 || nIndex >= GetLength())
        AfxThrowInvalidArgException();
    m_str[size_t(nIndex)] = ch;
}

int CString::Compare(LPCSTR psz) const
{
    // Only the sign of strcmp's result is defined, so it is reduced to -1, 0 or 1.
    int r = std::strcmp(m_str.c_str(), psz ? psz : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CString::CompareNoCase(LPCSTR psz) const
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(psz ? psz : "");
    for (;; ++a, ++b) {
        int ca = AsciiLower(char(*a)), cb = AsciiLower(char(*b));
        // Bytes are ordered as unsigned, so one above 127 sorts after the ASCII letters even where
        // char is signed.
        if (ca != cb)
            return (unsigned char)ca < (unsigned char)cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

CString CString::Left(int nCount) const
{
    if (nCount < 0)
        nCount = 0;
    // substr cuts the count at the end, so asking for too much returns the whole string.
    return CString(std::string_view(m_str).substr(0, size_t(nCount)));
}

CString CString::Right(int nCount) const
{
    if (nCount < 0)
        nCount = 0;
    if (nCount >= GetLength())
        return *this;
    return CString(std::string_view(m_str).substr(m_str.size() - size_t(nCount)));
}

CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const
{
    if (nFirst < 0)
        nFirst = 0;
    // substr throws for a start past the end, so that case returns an empty string here.
    if (nCount < 0 || nFirst >= GetLength())
        return CString();
    return CString(std::string_view(m_str).substr(size_t(nFirst), size_t(nCount)));
}

int CString::Find(char ch, int nStart) const
{
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    size_t p = m_str.find(ch, size_t(nStart));
    return p == std::string::npos ? -1 : int(p);
}

int CString::Find(LPCSTR pszSub, int nStart) const
{
    // Unlike in the single-character search, a start equal to the length is allowed: an empty
    // pszSub is found there.
    if (!pszSub || nStart < 0 || nStart > GetLength())
        return -1;
    size_t p = m_str.find(pszSub, size_t(nStart));
    return p == std::string::npos ? -1 : int(p);
}

int CString::ReverseFind(char ch) const
{
    size_t p = m_str.rfind(ch);
    return p == std::string::npos ? -1 : int(p);
}

// Case folding and trimming step over double-byte characters, whose trail
// bytes can look like ASCII letters.
CString& CString::MakeUpper()
{
    for (size_t i = 0; i < m_str.size(); ++i) {
        if (plat::IsDBCSLeadByte(BYTE(m_str[i]))) {
            // Together with the loop's own step this skips the trail byte; a lead byte at the very
            // end just ends the loop.
            ++i;
            continue;
        }
        m_str[i] = AsciiUpper(m_str[i]);
    }
    return *this;
}

CString& CString::MakeLower()
{
    for (size_t i = 0; i < m_str.size(); ++i) {
        if (plat::IsDBCSLeadByte(BYTE(m_str[i]))) {
            ++i;
            continue;
        }
        m_str[i] = AsciiLower(m_str[i]);
    }
    return *this;
}

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_str.size() && IsSpace(m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_str.empty() && IsSpace(m_str.back()))
        m_str.pop_back();
    return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

int CString::Replace(LPCSTR pszOld, LPCSTR pszNew)
{
    // An empty pattern matches everywhere, so the loop below would not end.
    if (!pszOld || !*pszOld)
        return 0;
    std::string_view from(pszOld), to(pszNew ? pszNew : "");
    int n = 0;
    // The search resumes after the inserted text, so replacing a with aa turns aba into aabaa and
    // returns 2.
    for (size_t p = m_str.find(from); p != std::string::npos; p = m_str.find(from, p + to.size())) {
        m_str.replace(p, from.size(), to);
        ++n;
    }
    return n;
}

int CString::Delete(int nIndex, int nCount)
{
    // erase stops at the end of the text when nCount is too large; other bad arguments leave the
    // string unchanged.
    if (nIndex >= 0 && nIndex < GetLength() && nCount > 0)
        m_str.erase(size_t(nIndex), size_t(nCount));
    return GetLength();
}

int CString::Insert(int nIndex, LPCSTR psz)
{
    if (nIndex < 0)
        nIndex = 0;
    // An index past the end appends, as a negative one inserts at the front.
    if (nIndex > GetLength())
        nIndex = GetLength();
    m_str.insert(size_t(nIndex), psz ? psz : "");
    return GetLength();
}

void CString::FormatV(LPCSTR pszFormat, va_list args)
{
    va_list copy;
    // The measuring pass uses up a va_list, so it gets a copy and args stays fresh for the second
    // pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n < 0) {
        m_str.clear();
        return;
    }
    // A separate buffer lets an argument point at this string's own text. Formatting 42 with %d
    // needs 2 characters plus the terminator, which the resize then drops.
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), pszFormat, args);
    out.resize(size_t(n));
    m_str = std::move(out);
}

void CString::Format(LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(LPCSTR pszFormat, ...)
{
    CString tail;
    va_list args;
    va_start(args, pszFormat);
    tail.FormatV(pszFormat, args);
    va_end(args);
    // A failed format leaves tail empty and so appends nothing.
    m_str += tail.m_str;
}

LPSTR CString::GetBuffer(int nMinBufLength)
{
    size_t want = nMinBufLength > 0 ? size_t(nMinBufLength) : 0;
    // Growing pads with NULs and changes GetLength until ReleaseBuffer is called; a smaller
    // request keeps the text and its length.
    if (want > m_str.size())
        m_str.resize(want, '\0');
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    // A negative length measures the text up to its first NUL: after GetBuffer(260) and writing
    // abc, the length goes from 260 to 3. A length beyond the buffer is ignored.
    if (nNewLength < 0)
        m_str.resize(std::strlen(m_str.c_str()));
    else if (size_t(nNewLength) <= m_str.size())
        m_str.resize(size_t(nNewLength));
}
