/*
 * Loads and stores number arrays through an archive as an element count followed by the elements'
 * raw bytes. The Serialize methods share SerializeElements and differ in element size. Loading
 * checks the count, sizes the array, then fills it in one read.
 */
#include "plat/collections.h"

#include "plat/archive.h"

IMPLEMENT_DYNAMIC(CObArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CStringArray, CObject)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)

namespace {

// Counts come from the data: a load refuses one that the rest of the data
// cannot hold before it allocates anything.
template <class Array>
void SerializeElements(Array& a, CArchive& ar, size_t elemSize)
{
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD(a.GetSize()));
        if (a.GetSize() > 0)
            ar.Write(a.GetData(), UINT(size_t(a.GetSize()) * elemSize));
        return;
    }
    DWORD n = ar.ReadCount();
    // The product is taken in 64 bits so it cannot wrap; the second test keeps the byte count
    // within int range, so four-byte elements stop at 536870911.
    if (ULONGLONG(n) * elemSize > ar.GetBytesRemaining() || n > 0x7FFFFFFFu / elemSize)
        AfxThrowArchiveException(CArchiveException::endOfFile);
    a.SetSize(int(n));
    // A short read throws after SetSize, so the array then has its new size but incomplete
    // contents.
    if (n > 0 && ar.Read(a.GetData(), UINT(n * elemSize)) != n * elemSize)
        AfxThrowArchiveException(CArchiveException::endOfFile);
}

} // namespace

void CByteArray::Serialize(CArchive& ar) { SerializeElements(*this, ar, sizeof(BYTE)); }
void CWordArray::Serialize(CArchive& ar) { SerializeElements(*this, ar, sizeof(WORD)); }
void CDWordArray::Serialize(CArchive& ar) { SerializeElements(*this, ar, sizeof(DWORD)); }
