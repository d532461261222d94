#pragma once
// Vectors whose blocks the memory manager hands out uncleared. The runner's
// operator new clears every block; a vector constructs each element it holds
// before anything reads it, so the clearing of its blocks is work (and, for a
// large reserve, pages faulted in) that nothing uses.
#include "value/memory.h"

#include <cstddef>
#include <new>
#include <vector>

template <class T>
struct UnclearedAllocator {
    using value_type = T;
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t count)
    {
        if (count > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        void* block = Memory_Alloc(count != 0 ? count * sizeof(T) : 1, MEM_HERE, false);
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { Memory_Free(block); }
    template <class U>
    bool operator==(const UnclearedAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using UnclearedVector = std::vector<T, UnclearedAllocator<T>>;
