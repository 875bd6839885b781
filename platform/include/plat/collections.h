// Arrays of the class library: bounds-checked, growing on demand.
//
// Out-of-range element access throws CInvalidArgException; a growth that the
// allocator refuses (or failure injection) throws CMemoryException.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "plat/cstring.h"
#include "plat/exceptions.h"
#include "plat/memory.h"
#include "plat/object.h"

namespace plat {

// The element store shared by the typed arrays.
template <class T>
class ArrayCore {
public:
    int GetSize() const { return int(m_data.size()); }
    int GetCount() const { return int(m_data.size()); }
    int GetUpperBound() const { return int(m_data.size()) - 1; }
    BOOL IsEmpty() const { return m_data.empty(); }

    const T& GetAt(int nIndex) const { return m_data[Check(nIndex)]; }
    T& ElementAt(int nIndex) { return m_data[Check(nIndex)]; }
    void SetAt(int nIndex, const T& v) { m_data[Check(nIndex)] = v; }
    T& operator[](int nIndex) { return ElementAt(nIndex); }
    const T& operator[](int nIndex) const { return GetAt(nIndex); }
    T* GetData() { return m_data.empty() ? nullptr : m_data.data(); }
    const T* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }

    // New elements are value-initialised (zero for the integer arrays).
    void SetSize(int nNewSize, int /*nGrowBy*/ = -1)
    {
        if (nNewSize < 0)
            AfxThrowInvalidArgException();
        Reserve(size_t(nNewSize));
        m_data.resize(size_t(nNewSize));
    }
    void SetAtGrow(int nIndex, const T& v)
    {
        if (nIndex < 0)
            AfxThrowInvalidArgException();
        if (nIndex >= GetSize())
            SetSize(nIndex + 1);
        m_data[size_t(nIndex)] = v;
    }
    int Add(const T& v)
    {
        Reserve(m_data.size() + 1);
        m_data.push_back(v);
        return GetSize() - 1;
    }
    // Inserts nCount copies at nIndex; an index past the end grows the array.
    void InsertAt(int nIndex, const T& v, int nCount = 1)
    {
        if (nIndex < 0 || nCount < 0)
            AfxThrowInvalidArgException();
        if (nIndex >= GetSize()) {
            SetSize(nIndex + nCount);
            std::fill(m_data.begin() + nIndex, m_data.end(), v);
            return;
        }
        Reserve(m_data.size() + size_t(nCount));
        m_data.insert(m_data.begin() + nIndex, size_t(nCount), v);
    }
    void RemoveAt(int nIndex, int nCount = 1)
    {
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > GetSize())
            AfxThrowInvalidArgException();
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }
    void RemoveAll() { std::vector<T>().swap(m_data); }
    void FreeExtra() { m_data.shrink_to_fit(); }
    void Copy(const ArrayCore& src) { m_data = src.m_data; }
    int Append(const ArrayCore& src)
    {
        int old = GetSize();
        Reserve(m_data.size() + src.m_data.size());
        m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        return old;
    }

protected:
    size_t Check(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= int(m_data.size()))
            AfxThrowInvalidArgException();
        return size_t(nIndex);
    }
    void Reserve(size_t n)
    {
        if (n <= m_data.capacity())
            return;
        if (AllocationShouldFail() || n > m_data.max_size())
            AfxThrowMemoryException();
        try {
            m_data.reserve(std::max(n, m_data.capacity() * 2));
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    }

    std::vector<T> m_data;
};

} // namespace plat

class CObArray : public CObject, public plat::ArrayCore<CObject*> {
    DECLARE_DYNAMIC(CObArray)
};

class CPtrArray : public CObject, public plat::ArrayCore<void*> {
    DECLARE_DYNAMIC(CPtrArray)
};

class CStringArray : public CObject, public plat::ArrayCore<CString> {
    DECLARE_DYNAMIC(CStringArray)
};

// Element counts are stored as a WORD, or 0xFFFF and a DWORD from 0xFFFF up.
class CByteArray : public CObject, public plat::ArrayCore<BYTE> {
    DECLARE_SERIAL(CByteArray)
public:
    void Serialize(CArchive& ar) override;
};

class CWordArray : public CObject, public plat::ArrayCore<WORD> {
    DECLARE_SERIAL(CWordArray)
public:
    void Serialize(CArchive& ar) override;
};

class CDWordArray : public CObject, public plat::ArrayCore<DWORD> {
    DECLARE_SERIAL(CDWordArray)
public:
    void Serialize(CArchive& ar) override;
};

class CUIntArray : public CObject, public plat::ArrayCore<UINT> {
    DECLARE_DYNAMIC(CUIntArray)
};

// A typed array that owns its elements: removing an element deletes it.
// Elements are handed out as plain pointers that do not own.
template <class T>
class COwningArray {
public:
    int GetSize() const { return int(m_items.size()); }
    int GetCount() const { return int(m_items.size()); }
    int GetUpperBound() const { return int(m_items.size()) - 1; }
    BOOL IsEmpty() const { return m_items.empty(); }

    T* GetAt(int nIndex) const { return m_items[Check(nIndex)].get(); }
    T* operator[](int nIndex) const { return GetAt(nIndex); }
    // The element, or nullptr when the index is out of range.
    T* Find(int nIndex) const
    {
        return nIndex >= 0 && nIndex < GetSize() ? m_items[size_t(nIndex)].get() : nullptr;
    }

    // Takes ownership; 0 <= nIndex <= GetSize().
    T* InsertAt(int nIndex, std::unique_ptr<T> p)
    {
        if (nIndex < 0 || nIndex > GetSize())
            AfxThrowInvalidArgException();
        Grow(m_items.size() + 1);
        T* raw = p.get();
        m_items.insert(m_items.begin() + nIndex, std::move(p));
        return raw;
    }
    T* Add(std::unique_ptr<T> p) { return InsertAt(GetSize(), std::move(p)); }
    // Room for nCount elements in all, so that adding up to that many moves
    // nothing. Throws CMemoryException when the allocator refuses.
    void Reserve(int nCount)
    {
        if (nCount <= 0 || size_t(nCount) <= m_items.capacity())
            return;
        if (plat::AllocationShouldFail())
            AfxThrowMemoryException();
        try {
            m_items.reserve(size_t(nCount));
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    }
    // Deletes the element.
    void RemoveAt(int nIndex) { m_items.erase(m_items.begin() + std::ptrdiff_t(Check(nIndex))); }
    // Removes the element without deleting it.
    std::unique_ptr<T> DetachAt(int nIndex)
    {
        std::unique_ptr<T> p = std::move(m_items[Check(nIndex)]);
        m_items.erase(m_items.begin() + nIndex);
        return p;
    }
    // Deletes every element, the last first.
    void RemoveAll()
    {
        while (!m_items.empty())
            m_items.pop_back();
    }
    void FreeExtra() { m_items.shrink_to_fit(); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    size_t Check(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= int(m_items.size()))
            AfxThrowInvalidArgException();
        return size_t(nIndex);
    }
    void Grow(size_t n)
    {
        if (n <= m_items.capacity())
            return;
        if (plat::AllocationShouldFail())
            AfxThrowMemoryException();
        try {
            m_items.reserve(std::max(n, m_items.capacity() * 2));
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    }

    std::vector<std::unique_ptr<T>> m_items;
};
