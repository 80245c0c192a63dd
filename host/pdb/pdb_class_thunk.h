// The class-record functions of a persistent class T, for the segment type
// SEG its operator<< takes. T must be default-constructible, with an
// alignment of at most 8.
//
// Heap memory comes from ::operator new and is zero-filled, so an object made
// by allocate_fn and constructor_fn may be released with delete.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "host/mem/mem_chunk_alloc.h"
#include "host/msg/msg.h"
#include "host/pdb/pdb.h"

template <class T, class SEG = PDB_SEGMENT_TEMPLATE<PDB_RTM_SEG_BASE>>
struct PDB_CLASS_THUNK
{
    static_assert(alignof(T) <= 8, "persistent classes are 8-byte aligned at most");

    static void* malloc_fn(const PDB_THUNK_INFO& /*thunk*/, size_t size)
    {
        void* p = ::operator new(size);
        std::memset(p, 0, size);
        return p;
    }

    static void* allocate_fn(const PDB_THUNK_INFO& thunk, MEM_UTILS_CHUNK_ALLOC* chunk_alloc)
    {
        if (chunk_alloc != nullptr) return chunk_alloc->allocate(thunk.size(), 8);
        return malloc_fn(thunk, thunk.size());
    }

    // A block of a 64-bit count header holding n, then n empty objects;
    // the address of the first. Release it with free_array.
    static void* allocate_array_fn(const PDB_THUNK_INFO& thunk, uint64_t n, MEM_UTILS_CHUNK_ALLOC* chunk_alloc)
    {
        const size_t bytes = sizeof(uint64_t) + static_cast<size_t>(n) * thunk.size();
        const bool from_chunks = chunk_alloc != nullptr && chunk_alloc->is_chunk_allocation_enabled();
        unsigned char* block =
            static_cast<unsigned char*>(from_chunks ? chunk_alloc->allocate(bytes, 8) : malloc_fn(thunk, bytes));
        std::memcpy(block, &n, sizeof n);
        T* first = reinterpret_cast<T*>(block + sizeof(uint64_t));
        uint64_t made = 0;
        try {
            for (; made < n; ++made) new (first + made) T();
        } catch (...) {
            for (uint64_t i = 0; i < made; ++i) first[i].~T();
            if (!from_chunks) ::operator delete(block);
            throw;
        }
        return first;
    }

    // Destroys the objects of a heap block from allocate_array_fn and frees
    // it.
    static void free_array(void* first)
    {
        if (first == nullptr) return;
        unsigned char* block = static_cast<unsigned char*>(first) - sizeof(uint64_t);
        uint64_t n = 0;
        std::memcpy(&n, block, sizeof n);
        for (uint64_t i = 0; i < n; ++i) static_cast<T*>(first)[i].~T();
        ::operator delete(block);
    }

    static void constructor_fn(void* address)
    {
        if (address != nullptr) new (address) T();
    }

    static void destructor_fn(void* address) { static_cast<T*>(address)->~T(); }

    static void serializer_fn(PDB_BASE_SEGMENT& segment, void* address)
    {
        SEG* typed = dynamic_cast<SEG*>(&segment);
        if (typed == nullptr) MSG_INTERNAL_ERROR::report("typed_segment", "PDB", __FILE__, __LINE__);
        *static_cast<T*>(address) << *typed;
    }

    static const PDB_THUNK_INFO* virtual_thunk_fn(const void* /*address*/) { return &T::s_thunk; }

    static void* this_ptr_fn(void* address) { return address; }
};
