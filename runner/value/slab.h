// Blocks of things freed together.
#pragma once

#include "value/memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// Things made one at a time and freed together (an object's events and their
// code entries, the rooms' creation codes), laid side by side in blocks: one
// allocation for a run of them instead of one each. Nothing made here moves;
// Free destroys everything newest first and gives the blocks back.
template <class T>
class CSlab {
public:
    CSlab() = default;
    CSlab(const CSlab&) = delete;
    CSlab& operator=(const CSlab&) = delete;
    ~CSlab() { Free(); }

    // A T made from the arguments in the newest block, or in a new block of
    // `room` slots (at least one) when that is full; null when no memory.
    template <class... Args>
    T* Make(int32_t room, Args&&... args)
    {
        if (head_ == nullptr || head_->used == head_->capacity) {
            const int32_t slots = room > 0 ? room : 1;
            auto* block = static_cast<Block*>(Memory_Alloc(kSlotsAt + sizeof(T) * size_t(slots), MEM_HERE, false));
            if (block == nullptr)
                return nullptr;
            *block = Block{head_, slots, 0, false};
            head_ = block;
        }
        T* item = new (head_->Slot(head_->used)) T(static_cast<Args&&>(args)...);
        ++head_->used; // counted once made: a constructor that throws leaves nothing to destroy
        return item;
    }

    // The bytes of a block of `slots` slots (at least one), as Lend takes it.
    static constexpr size_t BlockBytes(int32_t slots) { return kSlotsAt + sizeof(T) * size_t(slots > 0 ? slots : 1); }

    // The next things are made in the caller's storage of BlockBytes(slots)
    // bytes, aligned for a pointer and for T, until it is full: a caller that
    // makes many slabs at once lays their blocks side by side. Free ends its
    // things and leaves the storage to the caller, who gives it back after.
    void Lend(void* storage, int32_t slots)
    {
        head_ = new (storage) Block{head_, slots > 0 ? slots : 1, 0, true};
    }

    // How many things were made.
    int32_t Count() const
    {
        int32_t n = 0;
        for (const Block* b = head_; b != nullptr; b = b->next)
            n += b->used;
        return n;
    }

    // Calls f(thing) for every thing made, in the order they were made.
    template <class F>
    void ForEach(F&& f) const
    {
        ForEachFrom(head_, f);
    }

    void Free()
    {
        while (Block* b = head_) {
            for (int32_t i = b->used - 1; i >= 0; --i)
                b->Slot(i)->~T();
            head_ = b->next;
            if (!b->lent)
                Memory_Free(b);
        }
    }

private:
    struct Block {
        Block* next;
        int32_t capacity;
        int32_t used;
        bool lent; // the caller's storage (Lend), not given back
        T* Slot(int32_t i) { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kSlotsAt + sizeof(T) * size_t(i)); }
    };
    template <class F>
    static void ForEachFrom(Block* b, F& f)
    {
        if (b == nullptr)
            return;
        ForEachFrom(b->next, f); // the older blocks first
        for (int32_t i = 0; i < b->used; ++i)
            f(*b->Slot(i));
    }

    static constexpr size_t kSlotsAt = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);
    Block* head_ = nullptr;
};

// Bytes handed out side by side from large blocks and given back all at
// once (the loaded objects' first blocks of events, the name map's copies of
// its keys): a block each was an allocation a thing. Its owner frees it:
// no destructor, so a table held at the process's end stays whole.
class CBlockArena {
public:
    CBlockArena() = default;
    CBlockArena(const CBlockArena&) = delete;
    CBlockArena& operator=(const CBlockArena&) = delete;

    // Bytes for the caller at a multiple of `align` (a power of two, at most
    // 16; the default suits any of the slabs' things); null when no memory.
    void* Take(size_t bytes, size_t align = kAlign)
    {
        const size_t skip = size_t(-reinterpret_cast<uintptr_t>(at_)) & (align - 1);
        if (at_ == nullptr || left_ < skip || left_ - skip < bytes) {
            const size_t size = std::max(kBlockBytes, kAlign + bytes);
            auto* block = static_cast<char*>(Memory_Alloc(size, MEM_HERE, false));
            if (block == nullptr)
                return nullptr;
            std::memcpy(block, &blocks_, sizeof blocks_); // the older blocks' chain
            blocks_ = block;
            at_ = block + kAlign;
            left_ = size - kAlign;
        } else {
            at_ += skip;
            left_ -= skip;
        }
        void* taken = at_;
        at_ += bytes;
        left_ -= bytes;
        return taken;
    }
    void Free()
    {
        while (char* block = blocks_) {
            std::memcpy(&blocks_, block, sizeof blocks_);
            Memory_Free(block);
        }
        at_ = nullptr;
        left_ = 0;
    }

private:
    static constexpr size_t kAlign = 16;
    static constexpr size_t kBlockBytes = 16384 - 64; // within the heap's block of the next size
    char* blocks_ = nullptr;
    char* at_ = nullptr;
    size_t left_ = 0;
};
