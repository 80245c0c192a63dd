// Host chunk allocator: memory handed out from large chunks and released
// all at once when the allocator is destroyed (objects in it are never
// freed one by one).
//
// Calling thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class MEM_UTILS_CHUNK_ALLOC
{
public:
    explicit MEM_UTILS_CHUNK_ALLOC(size_t chunk_size = 64 * 1024) : m_chunk_size(chunk_size) {}
    MEM_UTILS_CHUNK_ALLOC(const MEM_UTILS_CHUNK_ALLOC&) = delete;
    MEM_UTILS_CHUNK_ALLOC& operator=(const MEM_UTILS_CHUNK_ALLOC&) = delete;

    // `size` zero-filled bytes aligned to `alignment` (a power of two).
    void* allocate(size_t size, size_t alignment);
    // Whether arrays may come from the chunks too.
    bool is_chunk_allocation_enabled() const { return m_chunk_allocation_enabled; }
    void set_chunk_allocation_enabled(bool on) { m_chunk_allocation_enabled = on; }

private:
    size_t m_chunk_size;
    bool m_chunk_allocation_enabled = true;
    std::vector<std::unique_ptr<unsigned char[]>> m_chunks;
    size_t m_used = 0;      // bytes of the last chunk handed out
    size_t m_capacity = 0;  // size of the last chunk
};
