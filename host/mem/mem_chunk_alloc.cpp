#include "host/mem/mem_chunk_alloc.h"

#include <cstdint>
#include <cstring>

void* MEM_UTILS_CHUNK_ALLOC::allocate(size_t size, size_t alignment)
{
    if (alignment == 0) alignment = 1;
    auto aligned = [&](size_t used) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_chunks.back().get());
        const uintptr_t at = (base + used + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
        return static_cast<size_t>(at - base);
    };
    if (m_chunks.empty() || aligned(m_used) + size > m_capacity) {
        m_capacity = size + alignment > m_chunk_size ? size + alignment : m_chunk_size;
        m_chunks.emplace_back(new unsigned char[m_capacity]);
        m_used = 0;
    }
    const size_t offset = aligned(m_used);
    m_used = offset + size;
    unsigned char* p = m_chunks.back().get() + offset;
    std::memset(p, 0, size);
    return p;
}
