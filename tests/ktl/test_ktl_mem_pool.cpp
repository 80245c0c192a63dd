// KTL_MEM_POOL: size classes, bump allocation, block growth and the order of
// the block list.
#include "ktl_mem_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

unsigned int l_block_size(const KTL_MEM_BLOCK* block)
{
    return static_cast<unsigned int>(block->m_cursor - block->m_data) + block->m_free_bytes;
}

std::vector<KTL_MEM_BLOCK*> l_blocks(const KTL_MEM_POOL& pool)
{
    std::vector<KTL_MEM_BLOCK*> blocks;
    for (KTL_MEM_BLOCK* b = pool.m_head; b != nullptr; b = b->m_next) blocks.push_back(b);
    return blocks;
}

// Sizes of the blocks in the order they were opened, while allocating count
// chunks of chunk bytes.
std::vector<unsigned int> l_opened_sizes(KTL_MEM_POOL& pool, unsigned int chunk, int count)
{
    std::vector<KTL_MEM_BLOCK*> seen;
    std::vector<unsigned int> sizes;
    for (int i = 0; i < count; ++i) {
        pool.allocate(chunk);
        for (KTL_MEM_BLOCK* b : l_blocks(pool)) {
            bool known = false;
            for (KTL_MEM_BLOCK* s : seen) known = known || s == b;
            if (!known) {
                seen.push_back(b);
                sizes.push_back(l_block_size(b));
            }
        }
    }
    return sizes;
}

// A block of size bytes with free bytes left, as if partly used.
KTL_MEM_BLOCK* l_block_with_free(unsigned int size, unsigned int free)
{
    KTL_MEM_BLOCK* b = KTL_MEM_POOL::create_block_of_size(size);
    b->m_cursor = b->m_data + (size - free);
    b->m_free_bytes = free;
    return b;
}

KTL_MEM_POOL l_map_pool() { return KTL_MEM_POOL(512, 4, 4096, 7); }

}  // namespace

TEST(KtlMemPool, SizeClassBoundaries)
{
    struct CASE
    {
        unsigned int n;
        unsigned int expected;
    };
    const CASE cases[] = {
        {0, 8},         {8, 8},         {9, 16},        {256, 256},     {257, 288},     {512, 512},     {513, 576},
        {768, 768},     {769, 896},     {1040, 1152},   {1536, 1536},   {1537, 1792},   {2080, 2304},   {3328, 3328},
        {3329, 4096},   {4096, 4096},   {4097, 4608},   {5120, 5120},   {5121, 6144},   {6145, 6656},   {6657, 8192},
        {8193, 9216},   {10240, 10240}, {10241, 12288}, {12289, 13312}, {13313, 16384}, {16385, 20480}, {24576, 24576},
        {24577, 26624}, {26624, 26624}, {26625, 32768}, {40000, 40960},
    };
    for (const CASE& c : cases) EXPECT_EQ(KTL_MEM_POOL::mem_optimal_pool_allocation_size(c.n), c.expected) << c.n;
}

TEST(KtlMemPool, FirstBlockServesConsecutiveZeroedChunks)
{
    KTL_MEM_POOL pool = l_map_pool();
    auto* first = static_cast<unsigned char*>(pool.allocate(16));
    ASSERT_NE(pool.m_head, nullptr);
    EXPECT_EQ(first, pool.m_head->m_data);
    EXPECT_EQ(l_block_size(pool.m_head), 512u);
    for (int i = 1; i < 32; ++i) {
        auto* p = static_cast<unsigned char*>(pool.allocate(16));
        EXPECT_EQ(p, first + 16 * i);
        for (int j = 0; j < 16; ++j) ASSERT_EQ(p[j], 0);
    }
    EXPECT_EQ(pool.m_head->m_free_bytes, 0u);
    EXPECT_EQ(pool.m_head, pool.m_tail);

    // A full head is retired to the tail behind the new block.
    KTL_MEM_BLOCK* full = pool.m_head;
    pool.allocate(16);
    EXPECT_NE(pool.m_head, full);
    EXPECT_EQ(pool.m_tail, full);
}

TEST(KtlMemPool, RequestsRoundUpToEightBytes)
{
    KTL_MEM_POOL pool = l_map_pool();
    auto* a = static_cast<unsigned char*>(pool.allocate(12));
    auto* b = static_cast<unsigned char*>(pool.allocate(1));
    auto* c = static_cast<unsigned char*>(pool.allocate(8));
    EXPECT_EQ(b - a, 16);
    EXPECT_EQ(c - b, 8);
    EXPECT_EQ(pool.m_head->m_free_bytes, 512u - 32u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 8, 0u);
}

TEST(KtlMemPool, LargeRequestGetsExactBlockAtTail)
{
    KTL_MEM_POOL pool = l_map_pool();
    auto* small = static_cast<unsigned char*>(pool.allocate(16));
    KTL_MEM_BLOCK* head = pool.m_head;
    const unsigned char left = pool.m_blocks_left;
    const unsigned int block_size = pool.m_block_size;

    auto* big = static_cast<unsigned char*>(pool.allocate(600));
    EXPECT_EQ(pool.m_head, head);
    ASSERT_NE(pool.m_tail, head);
    EXPECT_EQ(big, pool.m_tail->m_data);
    EXPECT_EQ(l_block_size(pool.m_tail), 600u);
    EXPECT_EQ(pool.m_tail->m_free_bytes, 0u);
    EXPECT_EQ(pool.m_blocks_left, left);
    EXPECT_EQ(pool.m_block_size, block_size);

    EXPECT_EQ(pool.allocate(16), small + 16);
}

TEST(KtlMemPool, BlockSizesDoubleEveryFourBlocksUpToCap)
{
    struct CASE
    {
        const char* name;
        unsigned int block_size;
        unsigned int chunk;
        std::vector<unsigned int> expected;
    };
    const CASE cases[] = {
        {"map of 16-byte nodes",
         512,
         16,
         {512, 512, 512, 512, 1024, 1024, 1024, 1024, 2048, 2048, 2048, 2048, 4096, 4096}},
        {"set",
         256,
         16,
         {256, 256, 256, 256, 512, 512, 512, 512, 1024, 1024, 1024, 1024, 2048, 2048, 2048, 2048, 4096, 4096}},
        {"map of 104-byte nodes", 1040, 104, {1152, 1152, 1152, 1152, 2304, 2304, 2304, 2304, 4096, 4096}},
    };
    for (const CASE& c : cases) {
        KTL_MEM_POOL pool(c.block_size, 4, 4096, 7);
        std::vector<unsigned int> sizes = l_opened_sizes(pool, c.chunk, 2000);
        sizes.resize(c.expected.size());
        EXPECT_EQ(sizes, c.expected) << c.name;
        EXPECT_EQ(pool.m_block_size, 4096u) << c.name;
    }
}

// Head with 8 free bytes, then blocks with 100, 50, 8 and 3 free bytes: a
// 16-byte request is served by the second block, which becomes the head; the
// former head goes in front of the first block with no more free bytes than
// it has, or to the tail when it has at most 7.
TEST(KtlMemPool, FormerHeadIsRepositionedByFreeBytes)
{
    struct CASE
    {
        unsigned int head_free;
        std::vector<int> order;  // indices into {A, B, C, D, E}
    };
    const CASE cases[] = {
        {8, {1, 2, 0, 3, 4}},
        {7, {1, 2, 3, 4, 0}},
    };
    for (const CASE& c : cases) {
        KTL_MEM_POOL pool = l_map_pool();
        KTL_MEM_BLOCK* blocks[] = {l_block_with_free(512, c.head_free), l_block_with_free(512, 100),
                                   l_block_with_free(512, 50), l_block_with_free(512, 8), l_block_with_free(512, 3)};
        for (int i = 0; i < 4; ++i) blocks[i]->m_next = blocks[i + 1];
        pool.m_head = blocks[0];
        pool.m_tail = blocks[4];

        unsigned char* expected = blocks[1]->m_cursor;
        EXPECT_EQ(pool.allocate(16), expected);
        std::vector<KTL_MEM_BLOCK*> want;
        for (int i : c.order) want.push_back(blocks[i]);
        EXPECT_EQ(l_blocks(pool), want) << c.head_free;
        EXPECT_EQ(pool.m_tail, want.back());
    }
}

// A request that fits neither of the first two blocks opens a new one, even
// when a later block has room; the new block becomes the head and the former
// head is repositioned behind it.
TEST(KtlMemPool, OnlyFirstTwoBlocksAreTried)
{
    KTL_MEM_POOL pool = l_map_pool();
    KTL_MEM_BLOCK* a = l_block_with_free(512, 64);
    KTL_MEM_BLOCK* b = l_block_with_free(512, 48);
    KTL_MEM_BLOCK* c = l_block_with_free(512, 200);
    a->m_next = b;
    b->m_next = c;
    pool.m_head = a;
    pool.m_tail = c;

    pool.allocate(96);
    const std::vector<KTL_MEM_BLOCK*> blocks = l_blocks(pool);
    ASSERT_EQ(blocks.size(), 4u);
    KTL_MEM_BLOCK* fresh = blocks[0];
    EXPECT_EQ(l_block_size(fresh), 512u);
    EXPECT_EQ(fresh->m_free_bytes, 512u - 96u);
    EXPECT_EQ(blocks[1], a);
    EXPECT_EQ(blocks[2], b);
    EXPECT_EQ(blocks[3], c);
    EXPECT_EQ(c->m_free_bytes, 200u);
    EXPECT_EQ(pool.m_blocks_left, 3);
}
