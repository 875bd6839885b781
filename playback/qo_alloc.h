// Allocation steps of the playback that report out-of-memory as the class
// library does: a refused allocation (failure injection included) throws
// CMemoryException before anything changes.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "plat/exceptions.h"
#include "plat/memory.h"

namespace qo {

template <class T>
std::unique_ptr<T> MakeOrThrow()
{
    if (plat::AllocationShouldFail())
        AfxThrowMemoryException();
    try {
        return std::make_unique<T>();
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

// Room for n elements without moving them again.
template <class T>
void ReserveOrThrow(std::vector<T>& v, size_t n)
{
    if (n <= v.capacity())
        return;
    if (plat::AllocationShouldFail())
        AfxThrowMemoryException();
    try {
        v.reserve(std::max(n, v.capacity() * 2));
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

// Appends a copy; out of memory throws before the vector changes.
template <class T>
void AppendOrThrow(std::vector<T>& v, const T& item)
{
    ReserveOrThrow(v, v.size() + 1);
    v.push_back(item);
}

} // namespace qo
