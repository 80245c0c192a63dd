// The id-addressed store of constraint edges: ids chunk * 256 + slot, blank
// records on new chunks, lookups that never read outside live records.
#include <gtest/gtest.h>

#include "host/tdb/tdb_chunked_vector.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "tests/support/rtm_test_support.h"

TEST(HostTdbChunkedVector, EdgeIdsAreChunkAndSlot)
{
    TDB_CHUNKED_VECTOR<RBF_EDGE> store;
    EXPECT_EQ(store.find(0), nullptr);
    int id = -1;
    RBF_EDGE* first = &store.alloc(id);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(first->get_id(), 0u);
    for (int i = 1; i < 256; ++i) store.alloc(id);
    EXPECT_EQ(store.pages().page_count(), 1);
    RBF_EDGE& e256 = store.alloc(id);
    EXPECT_EQ(id, 256);
    EXPECT_EQ(store.pages().page_count(), 2);
    EXPECT_EQ(&e256, &store.pages().page_table()[1][0]);

    // Every other record of the new chunk is blank, and so is the fresh one
    // apart from its id.
    RBF_EDGE blank;
    blank.set_debug_id(256);
    EXPECT_TRUE(e256.same_fields(blank));
    EXPECT_EQ(store.pages().page_table()[1][1].get_debug_id(), -1);

    // Records never move while the store grows.
    for (int i = 0; i < 2000; ++i) store.alloc(id);
    EXPECT_EQ(store.find(0), first);

    // Beyond the page table, past the ids handed out, and on a free record.
    EXPECT_EQ(store.find(1 << 20), nullptr);
    EXPECT_EQ(store.find(store.size()), nullptr);
    EXPECT_EQ(store.find(-1), nullptr);
    store.free(10);
    EXPECT_EQ(store.find(10), nullptr);
    store.alloc(id);
    EXPECT_EQ(id, 10);
}

TEST(HostTdbChunkedVector, OccupiedRecordIsAnInternalError)
{
    TDB_CHUNKED_VECTOR<RBF_EDGE> store;
    int id = -1;
    store.alloc(id);
    // The next never-used slot carries an id although nobody allocated it.
    store.pages()[1].set_debug_id(7);
    EXPECT_EQ(internal_error_text([&] { store.alloc(id); }), "val.get_debug_id() == TDB_ILLEGAL_ID");
}
