/*
 * Implements a packed record list and an owning list of findings. In CArrayTulv the pool, the
 * offsets, the lengths and the base pointers must stay in step; the offsets are authoritative, and
 * Repoint derives the pointers from them whenever the pool may have moved. CQuelmoError owns its
 * heap entries but not their texts, and frees the entries in RemoveAll.
 */
#include "score/containers/containers.h"

#include <cstring>
#include <new>
#include <utility>

CArrayTulv::CArrayTulv() { RemoveAll(); }

CArrayTulv::~CArrayTulv() = default;

void CArrayTulv::RemoveAll()
{
    CPtrArray::RemoveAll();
    m_pool.RemoveAll();
    m_offsets.RemoveAll();
    m_lengths.RemoveAll();
}

// Each record has at least one byte, so a valid offset lies below the pool size; one at or past it
// throws.
void CArrayTulv::Repoint()
{
    BYTE* base = m_pool.GetData();
    for (int j = 0; j < m_offsets.GetSize(); j++) {
        int off = m_offsets.GetAt(j);
        if (off >= m_pool.GetSize())
            AfxThrowInvalidArgException();
        SetAt(j, base + off);
    }
}

int CArrayTulv::Add(const void* pRecord, int nSize)
{
    if (nSize < 1 || pRecord == nullptr)
        AfxThrowInvalidArgException();
    // With lists of different lengths, a new record's pointer, offset and length would land at
    // different indexes.
    if (m_offsets.GetSize() != GetSize() || m_lengths.GetSize() != GetSize())
        return -1;
    const int a = m_pool.GetSize();
    // Written as a subtraction so a large nSize cannot overflow. With 60000 bytes used, 5535 still
    // fit; passing this test also means both WORD casts below lose nothing.
    if (nSize > kPoolLimit - a)
        return -1;

    // The record may lie inside our own pool: copy it out before it moves.
    const bool inside = m_pool.GetSize() > 0 && pRecord >= m_pool.GetData() &&
                        pRecord < m_pool.GetData() + m_pool.GetSize();
    CByteArray copy;
    const BYTE* src = static_cast<const BYTE*>(pRecord);
    if (inside) {
        copy.SetSize(nSize);
        std::memcpy(copy.GetData(), src, size_t(nSize));
        src = copy.GetData();
    }

    // Grown before the try: if this throws, no list has an entry to take back.
    m_pool.SetSize(a + nSize);
    std::memcpy(m_pool.GetData() + a, src, size_t(nSize));
    const int index = GetSize();
    // The base pointer is added last, so when any of the three adds throws, only the offset and
    // length may need undoing.
    try {
        m_offsets.Add(WORD(a));
        m_lengths.Add(WORD(nSize));
        CPtrArray::Add(m_pool.GetData() + a);
    } catch (...) {
        // Back to the state before the call.
        if (m_offsets.GetSize() > index)
            m_offsets.SetSize(index);
        if (m_lengths.GetSize() > index)
            m_lengths.SetSize(index);
        m_pool.SetSize(a);
        Repoint();
        throw;
    }
    // Growth may have moved the pool, which makes the earlier records' pointers stale as well.
    Repoint();
    return index;
}

void CArrayTulv::RemoveAt(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetSize())
        return;
    // Build the new list aside; only a finished one replaces ours.
    CArrayTulv rest;
    // Adding again closes the gap: sizes 16, 52 and 8 without index 1 get offsets 0 and 16.
    for (int i = 0; i < GetSize(); i++) {
        if (i != nIndex)
            rest.Add(GetAt(i), m_lengths.GetAt(i));
    }
    // Moving the arrays keeps their buffers, so rest's pointers stay right.
    static_cast<CPtrArray&>(*this) = std::move(static_cast<CPtrArray&>(rest));
    m_pool = std::move(rest.m_pool);
    m_offsets = std::move(rest.m_offsets);
    m_lengths = std::move(rest.m_lengths);
    Repoint();
}

// In a destructor the virtual call runs this class's RemoveAll, not a derived override.
CQuelmoError::~CQuelmoError() { RemoveAll(); }

int CQuelmoError::GetCount() { return m_entries.GetSize(); }

BOOL CQuelmoError::GetAt(int nIndex, int& nPage, int& nSystem, int& nPart, int& nMeasure, const char*& pszText)
{
    auto* e = static_cast<tagERROR_ENTRY*>(m_entries.GetAt(nIndex));
    if (e == nullptr)
        return FALSE;
    nPage = e->page;
    nSystem = e->system;
    nPart = e->part;
    nMeasure = e->measure;
    pszText = e->text;
    return TRUE;
}

void CQuelmoError::Clear() { RemoveAll(); }

void CQuelmoError::RemoveAll()
{
    // The array holds bare pointers, so the entries go first; deleting a null entry does nothing.
    for (int i = 0; i < m_entries.GetSize(); i++)
        delete static_cast<tagERROR_ENTRY*>(m_entries.GetAt(i));
    m_entries.RemoveAll();
}

static bool SameText(const char* a, const char* b)
{
    // Two null texts are equal and null differs from any text, which keeps strcmp away from null.
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// A 0 can be the first entry's index, a skipped duplicate or a failed allocation; comparing
// GetCount before and after shows whether an entry was added.
int CQuelmoError::Add(const char* pszText, int nPage, int nSystem, int nPart, int nMeasure, int bSkipSame)
{
    if (bSkipSame) {
        for (int i = 0; i < m_entries.GetSize(); i++) {
            auto* e = static_cast<tagERROR_ENTRY*>(m_entries.GetAt(i));
            if (e && e->page == nPage && e->system == nSystem && e->part == nPart && e->measure == nMeasure &&
                SameText(e->text, pszText))
                return 0;
        }
    }
    if (plat::AllocationShouldFail())
        return 0;
    auto* e = new (std::nothrow) tagERROR_ENTRY{nPage, nSystem, nPart, nMeasure, pszText};
    if (e == nullptr)
        return 0;
    try {
        return m_entries.Add(e);
    } catch (const CMemoryException&) {
        // The entry is not in the list yet, so RemoveAll would never free it.
        delete e;
        return 0;
    }
}
