// Bytes laid out by hand, field by field, as a score file holds them: tests
// check the writer and the reader against these rather than against each
// other.
#pragma once

#include <cstring>
#include <vector>

#include "plat/types.h"

namespace quelmo::testing {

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

} // namespace quelmo::testing
