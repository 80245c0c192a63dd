#include "host/mem/mem_page_chunk.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "host/put/put_ranges.h"

namespace {
constexpr size_t l_huge_page = size_t{2} << 20;
constexpr size_t l_page = 4096;

size_t l_mapped_bytes(size_t bytes) { return (bytes + l_page - 1) / l_page * l_page; }
}  // namespace

void* mem_page_chunk_allocate(size_t bytes)
{
    // Chunks of a few huge pages or more: a mapping of their own that starts
    // on a huge page, so that huge pages hold nothing else and go with the
    // chunk; its last part short of a huge page takes small pages.
    if (bytes < 2 * l_huge_page) return ::operator new(bytes);
    const size_t rounded = l_mapped_bytes(bytes);
    void* map = ::mmap(nullptr, rounded + l_huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(map);
    const uintptr_t aligned = (start + l_huge_page - 1) / l_huge_page * l_huge_page;
    if (aligned > start) ::munmap(map, aligned - start);
    if (aligned + rounded < start + rounded + l_huge_page)
        ::munmap(reinterpret_cast<void*>(aligned + rounded), start + l_huge_page - aligned);
    void* chunk = reinterpret_cast<void*>(aligned);
    ::madvise(chunk, rounded, MADV_HUGEPAGE);
    return chunk;
}

void mem_page_chunk_free(void* chunk, size_t bytes)
{
    if (bytes < 2 * l_huge_page) {
        ::operator delete(chunk);
        return;
    }
    ::munmap(chunk, l_mapped_bytes(bytes));
}

void mem_page_chunk_touch(void* memory, size_t bytes)
{
    // One piece a huge page, each faulted in by one thread.
    const size_t pieces = (bytes + l_huge_page - 1) / l_huge_page;
    if (pieces < 2 || PUT_PROCESSOR_MANAGER::get_max_threads(0) < 2) return;
    char* const base = static_cast<char*>(memory);
    // Small pages for the range (memory this large lies in a chunk of its
    // own): the first touch of a fresh huge page clears it whole, measured
    // at several times the cost of faulting in its small pages, and every
    // page is faulted in here anyway.
    if (bytes >= 2 * l_huge_page) {
        const uintptr_t first = (reinterpret_cast<uintptr_t>(base) + l_page - 1) / l_page * l_page;
        const uintptr_t last = (reinterpret_cast<uintptr_t>(base) + bytes) / l_page * l_page;
        if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_NOHUGEPAGE);
    }
    put_for_ranges(pieces, size_t{1}, [&](size_t first, size_t last) {
        for (size_t p = first; p != last; ++p) {
            char* const end = base + std::min(bytes, (p + 1) * l_huge_page);
            for (char* at = base + p * l_huge_page; at < end; at += l_page) *static_cast<volatile char*>(at) = 0;
        }
    });
}
