/*
 * Reads and writes settings files made of sections and key=value lines. Nothing is cached: each
 * read or write takes the one mutex, loads the whole file into an IniFile, and works on its lines.
 * Writers change those lines and save them all through a temporary file that is renamed over the
 * old one. The integer reader goes through the string reader and leaves the locking to it, as the
 * mutex is not recursive.
 */
#include "plat/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "plat/encoding.h"
#include "plat/root.h"

namespace {

std::mutex g_mutex;

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Folds only A to Z, whatever the locale; all other bytes must match exactly.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The file as lines; comments and unknown lines are kept when it is rewritten.
struct IniFile {
    std::vector<std::string> lines;

    // A section header is "[name]" with no '=' in it; anything else holding
    // '=' is a key, so keys may start with '[' and still survive a reload.
    static bool IsSection(const std::string& line, std::string* name)
    {
        std::string t = Trim(line);
        // The length test keeps a lone "[" from counting as both brackets; "[]" is a section with
        // an empty name.
        if (t.size() < 2 || t.front() != '[' || t.back() != ']' || t.find('=') != std::string::npos)
            return false;
        if (name)
            *name = Trim(t.substr(1, t.size() - 2));
        return true;
    }
    static bool IsKey(const std::string& line, std::string* key, std::string* value)
    {
        if (IsSection(line, nullptr))
            return false;
        // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return false;
        std::string k = Trim(line.substr(0, eq));
        if (k.empty() || k[0] == ';')
            return false;
        if (key)
            *key = k;
        if (value) {
            std::string v = Trim(line.substr(eq + 1));
            // One matching pair of quotes is removed after trimming, which lets a value keep outer
            // blanks: k = " x " yields x with a blank on each side. A single quote character alone
            // stays as it is.
            if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
                v = v.substr(1, v.size() - 2);
            *value = v;
        }
        return true;
    }

    // [begin, end) of the section's lines after its header; begin == npos when absent.
    std::pair<size_t, size_t> FindSection(const std::string& section) const
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string name;
            // The first section of that name wins; a later one with the same name is not looked
            // at.
            if (IsSection(lines[i], &name) && EqualNoCase(name, section)) {
                size_t j = i + 1;
                while (j < lines.size() && !IsSection(lines[j], nullptr))
                    ++j;
                return {i + 1, j};
            }
        }
        return {std::string::npos, std::string::npos};
    }
};

// A file that cannot be opened yields no lines, so reads fall back to defaults and a write starts
// a new file. Carriage returns are dropped here and put back by Save, which therefore turns plain
// LF endings into CRLF.
IniFile Load(const std::string& path)
{
    IniFile f;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        f.lines.push_back(line);
    }
    return f;
}

bool Save(const std::string& path, const IniFile& f)
{
    // The temporary file sits beside the target so that rename can replace it in one step: a
    // reader finds either the old file or the new one, not half of it.
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const std::string& l : f.lines)
            out << l << "\r\n";
        // Flushing here brings write errors to light before the rename, so a full disk leaves the
        // old file in place.
        if (!out.flush())
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Copies a NUL-separated list, ended by a second NUL, as far as it fits.
DWORD CopyList(const std::vector<std::string>& items, LPSTR out, DWORD nSize)
{
    // The two ending NULs need two bytes, so a smaller buffer holds no list.
    if (nSize < 2) {
        if (nSize == 1)
            out[0] = '\0';
        return 0;
    }
    DWORD pos = 0;
    for (const std::string& it : items) {
        // The last byte is reserved for the closing NUL. For "ab" and "cd" with nSize 6, "ab"
        // fits, "cd" is cut to "c", two NULs follow and 4 is returned; with nSize 10 the result is
        // 6.
        if (pos + it.size() + 1 > nSize - 1) {
            DWORD n = nSize - 2 > pos ? DWORD(nSize - 2 - pos) : 0;
            std::memcpy(out + pos, it.data(), n);
            out[nSize - 2] = '\0';
            out[nSize - 1] = '\0';
            return nSize - 2;
        }
        std::memcpy(out + pos, it.c_str(), it.size() + 1);
        pos += DWORD(it.size() + 1);
    }
    out[pos] = '\0';
    return pos;
}

// Cuts the text to nSize - 1 bytes and always ends it when there is room for a NUL: "abcdef" with
// nSize 5 gives "abcd" and returns 4.
DWORD CopyText(const std::string& text, LPSTR out, DWORD nSize)
{
    if (nSize == 0)
        return 0;
    DWORD n = DWORD(std::min<size_t>(text.size(), nSize - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

} // namespace

namespace plat {

std::string ProfilePath(LPCSTR lpFileName)
{
    // Converted before the search for separators, because in code page 932 the second byte of a
    // character can equal a backslash.
    std::string name = Cp932ToUtf8(lpFileName ? lpFileName : "");
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return name;
    return GetPlatformDir("windows") + "/" + name;
}

} // namespace plat

DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                              DWORD nSize, LPCSTR lpFileName)
{
    if (!lpReturnedString || nSize == 0)
        return 0;
    std::lock_guard lock(g_mutex);
    IniFile f = Load(plat::ProfilePath(lpFileName));
    // A null section name asks for the list of sections, and a null key name for the list of keys
    // in one section.
    if (!lpAppName) {
        std::vector<std::string> names;
        for (const std::string& l : f.lines) {
            std::string n;
            if (IniFile::IsSection(l, &n))
                names.push_back(n);
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    auto [b, e] = f.FindSection(lpAppName);
    if (!lpKeyName) {
        std::vector<std::string> keys;
        // An absent section has b at npos, which skips the loop and gives an empty list.
        for (size_t i = b; b != std::string::npos && i < e; ++i) {
            std::string k;
            if (IniFile::IsKey(f.lines[i], &k, nullptr))
                keys.push_back(k);
        }
        return CopyList(keys, lpReturnedString, nSize);
    }
    for (size_t i = b; b != std::string::npos && i < e; ++i) {
        std::string k, v;
        // The first matching key wins. A key with nothing after '=' returns empty text, not the
        // default.
        if (IniFile::IsKey(f.lines[i], &k, &v) && EqualNoCase(k, Trim(lpKeyName)))
            return CopyText(v, lpReturnedString, nSize);
    }
    std::string def = lpDefault ? lpDefault : "";
    // Only trailing blanks are taken off the default; leading ones stay.
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t'))
        def.pop_back();
    return CopyText(def, lpReturnedString, nSize);
}

UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    char buf[64];
    // A marker used as the default tells an absent key from a present one whose text is no number.
    // The latter gives 0, "12abc" gives 12, and "-1" wraps to 0xFFFFFFFF.
    const char* kMissing = "\x01";
    GetPrivateProfileString(lpAppName, lpKeyName, kMissing, buf, sizeof buf, lpFileName);
    if (std::strcmp(buf, kMissing) == 0)
        return UINT(nDefault);
    return UINT(std::strtol(buf, nullptr, 10));
}

BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName)
        return FALSE;
    std::lock_guard lock(g_mutex);
    std::string path = plat::ProfilePath(lpFileName);
    IniFile f = Load(path);
    auto [b, e] = f.FindSection(lpAppName);
    if (!lpKeyName) {
        // b is the line after the header, so b - 1 removes the header along with its lines.
        if (b != std::string::npos)
            f.lines.erase(f.lines.begin() + std::ptrdiff_t(b - 1), f.lines.begin() + std::ptrdiff_t(e));
        return Save(path, f);
    }
    std::string key = Trim(lpKeyName);
    if (b == std::string::npos) {
        // Deleting from a section that does not exist is already done, so the file is not
        // rewritten.
        if (!lpString)
            return TRUE;
        f.lines.push_back("[" + std::string(lpAppName) + "]");
        // The new section is empty and ends the file, so the loop below finds nothing and the key
        // is inserted right after the header.
        b = e = f.lines.size();
    }
    for (size_t i = b; i < e; ++i) {
        std::string k;
        if (IniFile::IsKey(f.lines[i], &k, nullptr) && EqualNoCase(k, key)) {
            if (lpString)
                f.lines[i] = key + "=" + lpString;
            else
                f.lines.erase(f.lines.begin() + std::ptrdiff_t(i));
            // Returning at once matters after an erase, since i and e no longer fit the shortened
            // list.
            return Save(path, f);
        }
    }
    if (!lpString)
        return TRUE;
    // New keys go after the section's last key, before trailing blank lines.
    size_t at = e;
    while (at > b && Trim(f.lines[at - 1]).empty())
        --at;
    f.lines.insert(f.lines.begin() + std::ptrdiff_t(at), key + "=" + lpString);
    return Save(path, f);
}
