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
#include "score/testing/layout.h"

namespace qt {

using Bytes = std::vector<BYTE>;

using quelmo::testing::Layout;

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
