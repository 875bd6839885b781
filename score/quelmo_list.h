// Insert and delete of the owned element lists.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "plat/collections.h"
#include "plat/exceptions.h"

namespace quelmo {

template <class T, class... A>
std::unique_ptr<T> NewElement(A&&... args)
{
    try {
        return std::make_unique<T>(std::forward<A>(args)...);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

// A new default element at 0 <= nIndex <= count; NULL for any other index.
template <class T, class... A>
T* InsertElement(COwningArray<T>& list, int nIndex, A&&... args)
{
    if (nIndex < 0 || nIndex > list.GetSize())
        return nullptr;
    return list.InsertAt(nIndex, NewElement<T>(std::forward<A>(args)...));
}

template <class T>
BOOL DeleteElement(COwningArray<T>& list, int nIndex)
{
    if (nIndex < 0 || nIndex >= list.GetSize())
        return FALSE;
    list.RemoveAt(nIndex);
    return TRUE;
}

// Deletes from the last element to the first.
template <class T>
BOOL DeleteAllElements(COwningArray<T>& list)
{
    for (int i = list.GetSize() - 1; i >= 0; --i)
        if (!DeleteElement(list, i))
            return FALSE;
    return TRUE;
}

} // namespace quelmo
