// KTL_PAGED_VECTOR: page arithmetic, on-demand pages and stable elements.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "host/msg/msg.h"
#include "ktl_paged_vector_sys.h"

namespace {

// A record as its users keep them: the default constructor marks the slot free.
struct RECORD
{
    int id = -1;
    int value = 0;
};

using PAGED = KTL_PAGED_VECTOR<RECORD, 8>;

// The host reads page tables of this type as a standard vector of pointers.
static_assert(sizeof(PAGED) == sizeof(std::vector<RECORD*>), "page table must be the only member");

// Counts constructions and destructions, and records each element's
// construction order.
struct COUNTED
{
    static int s_constructed;
    static int s_destroyed;
    int order;
    COUNTED() : order(s_constructed++) {}
    ~COUNTED() { ++s_destroyed; }
};
int COUNTED::s_constructed = 0;
int COUNTED::s_destroyed = 0;

bool l_raises_missing_page(const PAGED& pv, int id)
{
    try {
        (void)pv[id];
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "page_exists_at_index(id)");
        EXPECT_EQ(e.sub_system(), "RTM");
        EXPECT_EQ(e.file(), "ktl_paged_vector_sys");
        return true;
    }
    return false;
}

}  // namespace

TEST(KtlPagedVector, IdSplitsIntoPageAndSlot)
{
    PAGED pv;
    for (int p = 0; p < 6; ++p) pv.create_page(p);
    struct CASE
    {
        int id;
        int page;
        int slot;
    };
    for (const CASE& c : {CASE{0, 0, 0}, CASE{255, 0, 255}, CASE{256, 1, 0}, CASE{257, 1, 1}, CASE{1279, 4, 255},
                          CASE{1280, 5, 0}, CASE{1535, 5, 255}}) {
        EXPECT_EQ(PAGED::page_index_of(c.id), c.page) << c.id;
        EXPECT_EQ(PAGED::slot_of(c.id), c.slot) << c.id;
        EXPECT_EQ(&pv[c.id], pv.page_table()[c.page] + c.slot) << c.id;
    }
}

TEST(KtlPagedVector, OnlyIdsOfCreatedPagesAreValid)
{
    PAGED pv;
    EXPECT_EQ(pv.page_count(), 0);
    EXPECT_TRUE(l_raises_missing_page(pv, 0));

    pv.create_page(5);
    ASSERT_EQ(pv.page_count(), 6);
    for (int p = 0; p < 6; ++p) EXPECT_EQ(pv.page_table()[p] != nullptr, p == 5) << "entry " << p;

    int raised = 0;
    for (int id = 0; id < 1280; ++id) {
        EXPECT_FALSE(pv.page_exists_at_index(id));
        raised += l_raises_missing_page(pv, id);
    }
    EXPECT_EQ(raised, 1280);
    for (int id = 1280; id < 1536; ++id) {
        ASSERT_TRUE(pv.page_exists_at_index(id));
        EXPECT_EQ(pv[id].id, -1);  // default-constructed: a free slot
        EXPECT_EQ(pv[id].value, 0);
    }

    // Page index equal to the page count, and negative ids (-1 >> 8 is still -1).
    for (int id : {1536, 2000, -1, -256, -257, INT_MIN, INT_MAX}) {
        EXPECT_FALSE(pv.page_exists_at_index(id)) << id;
        EXPECT_TRUE(l_raises_missing_page(pv, id)) << id;
    }
}

TEST(KtlPagedVector, NegativePageIndexIsAnInternalError)
{
    PAGED pv;
    try {
        pv.create_page(-1);
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.file(), "ktl_paged_vector_sys");
    }
    EXPECT_EQ(pv.page_count(), 0);
}

TEST(KtlPagedVector, CreatingAnExistingPageChangesNothing)
{
    PAGED pv;
    pv.create_page(1);
    for (int id = 256; id < 512; ++id) pv[id] = RECORD{id, id * 3};
    RECORD* const page = pv.page_table()[1];

    pv.create_page(1);
    pv.create_page(0);
    pv.create_page(1);
    EXPECT_EQ(pv.page_table()[1], page);
    for (int id = 256; id < 512; ++id) {
        EXPECT_EQ(pv[id].id, id);
        EXPECT_EQ(pv[id].value, id * 3);
    }
}

TEST(KtlPagedVector, ElementsStayPutWhilePagesAndTableGrow)
{
    PAGED pv;
    pv.create_page(3);
    std::vector<RECORD*> taken;
    for (int id = 768; id < 1024; id += 17) {
        pv[id] = RECORD{id, -id};
        taken.push_back(&pv[id]);
    }
    const RECORD* const* table_before = pv.page_table().data();

    // Lower and higher pages, and enough of them to reallocate the table.
    for (int p : {0, 10, 2, 1000, 4, 5000}) pv.create_page(p);
    EXPECT_NE(pv.page_table().data(), table_before);
    EXPECT_EQ(pv.page_count(), 5001);

    size_t k = 0;
    for (int id = 768; id < 1024; id += 17, ++k) {
        EXPECT_EQ(&pv[id], taken[k]);
        EXPECT_EQ(taken[k]->id, id);
        EXPECT_EQ(taken[k]->value, -id);
    }
    // Pages between the created ones stay absent.
    EXPECT_FALSE(pv.page_exists_at_index(1 * 256));
    EXPECT_FALSE(pv.page_exists_at_index(999 * 256));
}

TEST(KtlPagedVector, ReservedTableLetsThreadsMakeDistinctPages)
{
    PAGED pv;
    pv.create_page(1);
    pv[300] = RECORD{300, 7};
    pv.reserve_page_table(64);
    EXPECT_EQ(pv.page_count(), 64);
    EXPECT_FALSE(pv.page_exists_at_index(2 * 256));
    const RECORD* const* table = pv.page_table().data();
    // Each thread makes every fourth page; the table never moves.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pv, t] {
            for (int p = t; p < 64; p += 4) pv.create_page(p);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(pv.page_table().data(), table);
    for (int p = 0; p < 64; ++p) EXPECT_EQ(pv[p * 256 + 5].id, -1) << "page " << p;
    EXPECT_EQ(pv[300].value, 7);
    // A smaller table asked for keeps the larger one.
    pv.reserve_page_table(10);
    EXPECT_EQ(pv.page_count(), 64);
}

TEST(KtlPagedVector, TableCapacityAtLeastDoubles)
{
    PAGED pv;
    struct STEP
    {
        int page;
        size_t capacity;
    };
    // New capacity: old count + max(old count, entries added).
    for (const STEP& s :
         {STEP{0, 1}, STEP{1, 2}, STEP{2, 4}, STEP{3, 4}, STEP{9, 10}, STEP{10, 20}, STEP{5, 20}, STEP{100, 101}}) {
        pv.create_page(s.page);
        EXPECT_EQ(pv.page_table().capacity(), s.capacity) << "after page " << s.page;
    }
}

TEST(KtlPagedVector, PagesAreBuiltInSlotOrderAndOnlyExistingOnesReleased)
{
    COUNTED::s_constructed = 0;
    COUNTED::s_destroyed = 0;
    {
        KTL_PAGED_VECTOR<COUNTED, 8> pv;
        pv.create_page(4);
        pv.create_page(1);
        pv.create_page(4);
        EXPECT_EQ(COUNTED::s_constructed, 512);
        for (int slot = 0; slot < 256; ++slot) {
            EXPECT_EQ(pv[4 * 256 + slot].order, slot);
            EXPECT_EQ(pv[1 * 256 + slot].order, 256 + slot);
        }
        EXPECT_EQ(COUNTED::s_destroyed, 0);
    }
    EXPECT_EQ(COUNTED::s_destroyed, 512);
}
