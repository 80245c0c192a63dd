// Node store of the chained hash containers.
//
// KTL_MEM_POOL hands out 8-byte-rounded chunks by bump allocation from a short
// list of zero-filled blocks. It looks at no more than the first two blocks for
// room, opens new blocks whose requested size doubles every
// m_blocks_per_step blocks up to m_max_block_size, and never takes a chunk
// back: chunks keep their address until the pool is destroyed, which is what
// lets the containers promise that stored entries never move.
//
// List order: m_head is the block served last; behind it blocks are ordered
// by free bytes, largest first, and blocks with at most m_exhausted_free free
// bytes come last in the order they were retired.
//
// A pool has no lock; it belongs to one container.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

struct KTL_MEM_BLOCK
{
    KTL_MEM_BLOCK* m_next = nullptr;
    unsigned char* m_data = nullptr;
    unsigned char* m_cursor = nullptr;
    unsigned int m_free_bytes = 0;
};

class KTL_MEM_POOL
{
public:
    KTL_MEM_POOL(unsigned int block_size, unsigned char blocks_per_step, unsigned int max_block_size,
                 unsigned int exhausted_free)
        : m_blocks_left(blocks_per_step),
          m_blocks_per_step(blocks_per_step),
          m_block_size(block_size),
          m_max_block_size(max_block_size),
          m_exhausted_free(exhausted_free)
    {}

    KTL_MEM_POOL(const KTL_MEM_POOL&) = delete;
    KTL_MEM_POOL& operator=(const KTL_MEM_POOL&) = delete;

    ~KTL_MEM_POOL()
    {
        KTL_MEM_BLOCK* block = m_head;
        while (block != nullptr) {
            KTL_MEM_BLOCK* next = block->m_next;
            delete[] block->m_data;
            delete block;
            block = next;
        }
    }

    // A chunk of n bytes rounded up to a multiple of 8, zero-filled when it is
    // first handed out.
    void* allocate(unsigned int n)
    {
        if (n > 0xFFFFFFF8u) throw std::bad_alloc();
        n = (n + 7u) & ~7u;
        if (m_head != nullptr && m_head->m_free_bytes >= n) return l_carve(m_head, n);
        return allocate_slow(n);
    }

    // Links a block that is not in the list back in by its free bytes, never
    // in front of m_head.
    void reposition_block(KTL_MEM_BLOCK* block)
    {
        block->m_next = nullptr;
        if (block->m_free_bytes > m_exhausted_free && m_head != nullptr && m_head->m_next != nullptr) {
            KTL_MEM_BLOCK* prev = m_head;
            KTL_MEM_BLOCK* cur = m_head->m_next;
            while (cur != nullptr && cur->m_free_bytes > block->m_free_bytes) {
                prev = cur;
                cur = cur->m_next;
            }
            block->m_next = cur;
            prev->m_next = block;
            if (cur == nullptr) m_tail = block;
            return;
        }
        append_block(block);
    }

    // A block of n zero-filled bytes with no successor. On failure nothing is
    // left allocated.
    static KTL_MEM_BLOCK* create_block_of_size(unsigned int n)
    {
        std::unique_ptr<KTL_MEM_BLOCK> block(new KTL_MEM_BLOCK);
        block->m_data = new unsigned char[n]();
        block->m_cursor = block->m_data;
        block->m_free_bytes = n;
        return block.release();
    }

    // Size class of a standard block request of n bytes.
    static unsigned int mem_optimal_pool_allocation_size(unsigned int n)
    {
        if (n <= 8u) return 8u;
        if (n <= 256u) return l_round_up(n, 16u);
        if (n <= 512u) return l_round_up(n, 32u);
        if (n <= 768u) return l_round_up(n, 64u);
        if (n <= 1536u) return l_round_up(n, 128u);
        if (n <= 3328u) return l_round_up(n, 256u);
        if (n <= 4096u) return 4096u;
        if (n <= 5120u) return l_round_up(n, 512u);
        if (n <= 6144u) return 6144u;
        if (n <= 6656u) return 6656u;
        if (n <= 8192u) return 8192u;
        if (n <= 10240u) return l_round_up(n, 1024u);
        if (n <= 12288u) return 12288u;
        if (n <= 13312u) return 13312u;
        if (n <= 16384u) return 16384u;
        if (n <= 24576u) return l_round_up(n, 4096u);
        if (n <= 26624u) return 26624u;
        return l_round_up(n, 8192u);
    }

    unsigned char m_blocks_left;
    unsigned char m_blocks_per_step;
    unsigned int m_block_size;
    unsigned int m_max_block_size;
    unsigned int m_exhausted_free;
    KTL_MEM_BLOCK* m_head = nullptr;
    KTL_MEM_BLOCK* m_tail = nullptr;

private:
    static void* l_carve(KTL_MEM_BLOCK* block, unsigned int n)
    {
        unsigned char* chunk = block->m_cursor;
        block->m_cursor += n;
        block->m_free_bytes -= n;
        return chunk;
    }

    // Rounds up to a multiple of step; a value that cannot be rounded within
    // 32 bits is returned unchanged.
    static unsigned int l_round_up(unsigned int n, unsigned int step)
    {
        const std::uint64_t r = (static_cast<std::uint64_t>(n) + step - 1) / step * step;
        return r > 0xFFFFFFFFu ? n : static_cast<unsigned int>(r);
    }

    void append_block(KTL_MEM_BLOCK* block)
    {
        block->m_next = nullptr;
        if (m_tail == nullptr) {
            m_head = block;
            m_tail = block;
        } else {
            m_tail->m_next = block;
            m_tail = block;
        }
    }

    // n is already rounded; the head has less than n free bytes (or there is
    // no head).
    void* allocate_slow(unsigned int n)
    {
        KTL_MEM_BLOCK* head = m_head;
        if (head != nullptr && head->m_next != nullptr && head->m_next->m_free_bytes >= n) {
            KTL_MEM_BLOCK* second = head->m_next;
            void* chunk = l_carve(second, n);
            m_head = second;
            reposition_block(head);
            return chunk;
        }

        // A new block. The counters change only once the block exists, so a
        // failed allocation leaves the pool as it was.
        const bool standard = m_block_size > n;
        KTL_MEM_BLOCK* block = create_block_of_size(standard ? mem_optimal_pool_allocation_size(m_block_size) : n);
        if (standard && --m_blocks_left == 0) {
            m_blocks_left = m_blocks_per_step;
            m_block_size = static_cast<unsigned int>(
                std::min<std::uint64_t>(2 * static_cast<std::uint64_t>(m_block_size), m_max_block_size));
        }
        void* chunk = l_carve(block, n);
        if (block->m_free_bytes > m_exhausted_free) {
            if (head == nullptr) {
                m_head = block;
                m_tail = block;
            } else {
                block->m_next = head->m_next;
                if (block->m_next == nullptr) m_tail = block;
                m_head = block;
                reposition_block(head);
            }
        } else {
            append_block(block);
        }
        return chunk;
    }
};
