// Helpers of the score tests: byte buffers laid out by hand, archives over
// them, and single records stored or loaded at a chosen version.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plat/archive.h"
#include "score/quelmo.h"
#include "score/quelmo_io.h"

namespace qt {

using Bytes = std::vector<BYTE>;

// Lays out little-endian fields in order, as the file has them.
class Layout {
public:
    Layout& u8(int v)
    {
        b.push_back(BYTE(v));
        return *this;
    }
    Layout& i16(int v)
    {
        b.push_back(BYTE(v & 0xFF));
        b.push_back(BYTE((v >> 8) & 0xFF));
        return *this;
    }
    Layout& i32(long long v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(BYTE((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Layout& rect(int l, int t, int r, int bo) { return i16(l).i16(t).i16(r).i16(bo); }
    // A fixed text field of n bytes, zero-padded.
    Layout& text(const char* s, size_t n)
    {
        size_t len = std::strlen(s);
        for (size_t i = 0; i < n; ++i)
            b.push_back(i < len ? BYTE(s[i]) : 0);
        return *this;
    }
    Layout& raw(const Bytes& v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Layout& raw(const void* p, size_t n)
    {
        const BYTE* q = static_cast<const BYTE*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
    Layout& zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // A 50-byte font record.
    Layout& font(const LOGFONT& lf)
    {
        i16(lf.lfHeight).i16(lf.lfWidth).i16(lf.lfEscapement).i16(lf.lfOrientation).i16(lf.lfWeight);
        u8(lf.lfItalic).u8(lf.lfUnderline).u8(lf.lfStrikeOut).u8(lf.lfCharSet);
        u8(lf.lfOutPrecision).u8(lf.lfClipPrecision).u8(lf.lfQuality).u8(lf.lfPitchAndFamily);
        return text(lf.lfFaceName, 32);
    }
    Bytes b;
};

// Stores one record at the version and answers its bytes.
template <class T>
Bytes StoreRecord(T& obj, const char* pszVersion = "4.04")
{
    char saved[9] = {};
    std::strncpy(saved, quelmo::GetStoreVersion(), 8);
    quelmo::SetStoreVersion(pszVersion);
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        obj.Serialize(ar);
        ar.Close();
    }
    quelmo::SetStoreVersion(saved);
    return Bytes(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength());
}

// Loads one record as a file of the version would hold it; answers the
// bytes left over.
template <class T>
size_t LoadRecord(T& obj, const Bytes& bytes, double dVersion = 4.04)
{
    quelmo::SetFileVersion(dVersion);
    Bytes copy = bytes;
    CMemFile f(copy.data(), UINT(copy.size()));
    CArchive ar(&f, CArchive::load);
    obj.Serialize(ar);
    size_t left = size_t(ar.GetBytesRemaining());
    ar.Close();
    return left;
}

// The archive exception's cause of a load of the whole score, or -1 when
// the load succeeds, -2 for a memory exception.
int LoadCause(const Bytes& bytes);

// A stored empty score at the version.
Bytes EmptyScore(const char* pszVersion = "4.04");

LOGFONT SystemFont();

// Equal sizes and bytes, with the offset of the first difference.
void ExpectSameBytes(const Bytes& got, const Bytes& want);

} // namespace qt
