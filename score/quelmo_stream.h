// Stream pieces shared by the element records of the score file.
//
// Every count and size read from a file is checked against the bytes the
// archive still holds before anything is allocated: a count that is negative
// or larger than what is left ends the read as end-of-file.
#pragma once

#include "plat/archive.h"
#include "plat/collections.h"
#include "plat/types.h"
#include "score/quelmo_common.h"

namespace quelmo {

[[noreturn]] void ThrowEndOfFile();
[[noreturn]] void ThrowBadFormat();
[[noreturn]] void ThrowStoreError();

// Fixed text fields: N raw bytes; after a read the last byte is zero.
void LoadFixedText(CArchive& ar, char* pField, UINT nSize);
void StoreFixedText(CArchive& ar, const char* pField, UINT nSize);
void SerializeFixedText(CArchive& ar, char* pField, UINT nSize);
// A value in its own width, either way.
template <class T>
void SerializeValue(CArchive& ar, T& v)
{
    if (ar.IsStoring())
        ar << v;
    else
        ar >> v;
}

void SerializeRect(CArchive& ar, RECT& rc);
void SerializePoint(CArchive& ar, POINT& pt);
void SerializeLogFont(CArchive& ar, LOGFONT& lf);
// A colour that came with the gate version: files before it have none and
// read as 0.
void SerializeGatedColor(CArchive& ar, COLORREF& cr, double dGate);

// A 16-bit value into or out of an int field: sign-extended on load, cut to
// the low 16 bits on store.
template <class T>
void SerializeShort(CArchive& ar, T& v)
{
    if (ar.IsStoring()) {
        ar << SHORT(v);
    } else {
        SHORT s;
        ar >> s;
        v = T(s);
    }
}
// A byte into or out of a wider field (BOOL flags, counts of bytes).
template <class T>
void SerializeByte(CArchive& ar, T& v)
{
    if (ar.IsStoring()) {
        ar << BYTE(v);
    } else {
        BYTE b;
        ar >> b;
        v = T(b);
    }
}

// A list count as a signed short. Load: refused unless 0 <= n and
// n * nMinRecord <= bytes left. Store: refused above 32767.
inline int LoadListCount(CArchive& ar, ULONGLONG nMinRecord = 1)
{
    SHORT n;
    ar >> n;
    if (n < 0 || (n > 0 && !ar.HasBytesLeft(ULONGLONG(n) * nMinRecord)))
        ThrowEndOfFile();
    return n;
}
// A count of values the reader keeps at most nKeep of and reads past the
// rest: refused when negative, checked against the bytes left only when
// there is more than is kept.
inline int LoadValueCount(CArchive& ar, int nKeep, ULONGLONG nValueSize)
{
    SHORT n;
    ar >> n;
    if (n < 0 || (n > nKeep && !ar.HasBytesLeft(ULONGLONG(n) * nValueSize)))
        ThrowEndOfFile();
    return n;
}
void StoreListCount(CArchive& ar, int nCount);

// The size of a buffer (an int), checked against the bytes left.
inline int LoadBufferSize(CArchive& ar)
{
    int n;
    ar >> n;
    if (n < 0 || (n > 0 && !ar.HasBytesLeft(ULONGLONG(n))))
        ThrowEndOfFile();
    return n;
}
// Reads exactly n bytes or ends the read as end-of-file.
inline void LoadBytes(CArchive& ar, void* p, UINT n)
{
    if (n > 0 && ar.Read(p, n) != n)
        ThrowEndOfFile();
}
// Skips n bytes.
void SkipBytes(CArchive& ar, ULONGLONG n);

// The byte array's own serial form: a WORD count, or 0xFFFF and a DWORD.
void SerializeByteList(CArchive& ar, CByteArray& ar2);

} // namespace quelmo

#include "score/quelmo_buffer.h"

namespace quelmo {

// Buffers: an int size, then the bytes. Loading replaces the block through
// resize(n) before the bytes are read into it.
template <class P, class F>
void SerializeBuffer(CArchive& ar, P*& p, int& nSize, F resize)
{
    if (ar.IsStoring()) {
        int n = p ? nSize : 0;
        ar << n;
        if (n > 0)
            ar.Write(p, UINT(n));
    } else {
        int n = LoadBufferSize(ar);
        resize(n);
        LoadBytes(ar, p, UINT(n));
    }
}

inline void SerializeHeapBuffer(CArchive& ar, LPSTR& p, int& nSize)
{
    SerializeBuffer(ar, p, nSize, [&](int n) { SetHeapBlock(p, nSize, n); });
}

template <class P>
void SerializeGlobalBuffer(CArchive& ar, HGLOBAL& h, P*& p, int& nSize, bool bText = false)
{
    SerializeBuffer(ar, p, nSize, [&](int n) { SetGlobalBlock(h, p, nSize, n, bText); });
}

// Stores an owned list: the count, then each element's record. A missing
// element is a store error.
template <class T>
void StoreList(CArchive& ar, const COwningArray<T>& list)
{
    StoreListCount(ar, list.GetSize());
    for (const auto& p : list) {
        if (!p)
            ThrowStoreError();
        p->Serialize(ar);
    }
}

// Loads an owned list: the children held so far are deleted first; each new
// child is appended before it reads itself, so a failed read leaves what was
// read in the tree for the owner to delete.
template <class T>
void LoadList(CArchive& ar, COwningArray<T>& list, ULONGLONG nMinRecord)
{
    list.RemoveAll();
    int n = LoadListCount(ar, nMinRecord);
    // The count is bounded by the bytes left: room for all of it at once.
    list.Reserve(n);
    for (int i = 0; i < n; ++i)
        list.Add(std::make_unique<T>())->Serialize(ar);
}

template <class T>
void SerializeList(CArchive& ar, COwningArray<T>& list, ULONGLONG nMinRecord)
{
    if (ar.IsStoring())
        StoreList(ar, list);
    else
        LoadList(ar, list, nMinRecord);
}

} // namespace quelmo
