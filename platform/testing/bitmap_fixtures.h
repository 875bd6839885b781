// Bitmap headers laid out field by field, as a file holds them, for tests
// of the DIB utilities and the picture decoder.
#pragma once

#include <initializer_list>
#include <vector>

#include "plat/bitmap.h"

namespace plat::test {

inline void Append(std::vector<BYTE>& v, std::initializer_list<BYTE> b) { v.insert(v.end(), b.begin(), b.end()); }
inline void Append(std::vector<BYTE>& v, const std::vector<BYTE>& b) { v.insert(v.end(), b.begin(), b.end()); }
inline void AppendDword(std::vector<BYTE>& v, DWORD d)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(BYTE(d >> (8 * i)));
}

// A BITMAPINFOHEADER (or a longer header of nSize bytes, zero past the
// first 40) with planes 1.
inline std::vector<BYTE> InfoHeader(LONG w, LONG h, WORD bits, DWORD comp = BI_RGB, DWORD sizeImage = 0,
                                    DWORD clrUsed = 0, DWORD nSize = 40)
{
    std::vector<BYTE> v(nSize);
    WriteLE<DWORD>(v.data(), 0, nSize);
    WriteLE<LONG>(v.data(), 4, w);
    WriteLE<LONG>(v.data(), 8, h);
    WriteLE<WORD>(v.data(), 12, 1);
    WriteLE<WORD>(v.data(), 14, bits);
    WriteLE<DWORD>(v.data(), 16, comp);
    WriteLE<DWORD>(v.data(), 20, sizeImage);
    WriteLE<DWORD>(v.data(), 32, clrUsed);
    return v;
}

inline std::vector<BYTE> CoreHeader(WORD w, WORD h, WORD bits)
{
    std::vector<BYTE> v(12);
    WriteLE<DWORD>(v.data(), 0, 12);
    WriteLE<WORD>(v.data(), 4, w);
    WriteLE<WORD>(v.data(), 6, h);
    WriteLE<WORD>(v.data(), 8, 1);
    WriteLE<WORD>(v.data(), 10, bits);
    return v;
}

} // namespace plat::test
