// The clock-transfer filter of the nearest-register search, on a run state
// with two clock domains.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "ktl_bool_vector_sys.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/resolution/rtm_resolution_internal.h"
#include "tests/support/rtm_test_resolution_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

using namespace rtm_resolution_detail;

// Domain c1: l0 -> l -> n -> k1 -> k4; domain c2: m0 -> l2 -> k2 -> k3, and
// l2 also feeds n. Transfers: 0 = (c1,c1), 1 = (c2,c2), 2 = (c2,c1). The
// regions after k2 and k3 see only transfer 1, the region around n only 0
// and 2.
const char* const l_two_domain_blif = R"(.model two_domains
.inputs a b c1 c2
.outputs z
.latch a l0 re c1 0
.latch l0 l re c1 0
.latch b m0 re c2 0
.latch m0 l2 re c2 0
.names l l2 n
11 1
.latch n k1 re c1 0
.latch l2 k2 re c2 0
.latch k2 k3 re c2 0
.latch k1 k4 re c1 0
.names k3 k4 z
11 1
.end
)";

// A vector of `size` bits with the given ones set.
KTL_BOOL_VECTOR l_bits(unsigned int size, std::vector<unsigned int> ones)
{
    KTL_BOOL_VECTOR v;
    v.resize(size, false);
    for (const unsigned int i : ones) v.set(i);
    return v;
}

class RtmResolutionSearch : public ::testing::Test
{
protected:
    RtmResolutionSearch() : m_run("two_domains", l_two_domain_blif) { msg_set_debug_channel("rtm", 2); }
    ~RtmResolutionSearch() override { msg_set_debug_channel("rtm", -1); }

    RTM_FLOW_STATE* state() { return &m_run.state(); }
    // The node of the run's netlist view with this printable name.
    RNL_NODE_P node(const std::string& name)
    {
        const RNL_NETLIST* view = m_run.rnl();
        for (int id = 0; id < state()->rtm_netlist()->get_num_nodes(); ++id) {
            const RNL_NODE_P n = view->find_node(id);
            if (n && n.get_string_name(view) == name) return n;
        }
        ADD_FAILURE() << "no node " << name;
        return RNL_NODE_P();
    }
    // Gives a register a clock source outside the global clock networks.
    void make_clock_local(const std::string& reg)
    {
        const TDB_NODE* clk = node(reg + "|clk").get_rtm_node()->get_tdb_node();
        clk->get_iterm()->set_global_kind(1);
    }
    std::string name(RNL_NODE_P n) { return n ? n.get_string_name(m_run.rnl()) : std::string("<none>"); }
    std::string search(const std::string& start, RTM_RESOLUTION* resolution)
    {
        return name(RTM_RESOLUTION::find_next_register(node(start), m_run.rnl(), state()->skip(), m_run.slots(), false,
                                                       resolution));
    }

    RTM_TEST_RESOLUTION_RUN m_run;
};

TEST_F(RtmResolutionSearch, RelevantTransfersOfNetlistNodes)
{
    const struct
    {
        const char* node;
        const char* cts;
    } cases[] = {
        // Keeper sites: the region their slot feeds, not the one before.
        {"k2", "<(1,1)>"},
        {"l", "<(0,0),(1,0)>"},
        {"l0", "<(0,0)>"},
        // Other nodes: the region that holds them.
        {"l2|q", "<(1,1),(1,0)>"},
        {"n", "<(0,0),(1,0)>"},
        {"k2|q", "<(1,1)>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(l_relevant_cts_to_string(l_find_relevant_cts(node(c.node), state()), state()), c.cts) << c.node;

    // Outside every region (the untimed output path): none.
    EXPECT_EQ(l_find_relevant_cts(node("z"), state()), nullptr);
    EXPECT_EQ(internal_error_text([&] { l_find_relevant_cts(RNL_NODE_P(), state()); }), "rnl_node != nullptr");
    // A keeper site whose slot has no dual-graph edge (an input pin).
    EXPECT_EQ(internal_error_text([&] { l_find_relevant_cts(node("a"), state()); }), "rdg_edge != nullptr");
}

TEST_F(RtmResolutionSearch, RelevantTransfersText)
{
    EXPECT_EQ(l_relevant_cts_to_string(nullptr, state()), "<>");
    const KTL_BOOL_VECTOR none = l_bits(3, {});
    EXPECT_EQ(l_relevant_cts_to_string(&none, state()), "<>");
    const KTL_BOOL_VECTOR two = l_bits(3, {0, 2});
    EXPECT_EQ(l_relevant_cts_to_string(&two, state()), "<(0,0),(1,0)>");
    const KTL_BOOL_VECTOR beyond = l_bits(5, {1, 3});
    EXPECT_EQ(internal_error_text([&] { l_relevant_cts_to_string(&beyond, state()); }),
              "ct_index < m_reverse_ct_mapper.size()");
}

TEST(RtmResolutionSearchOverlap, VectorsOfAnySize)
{
    const struct
    {
        KTL_BOOL_VECTOR a, b;
        bool overlap;
    } cases[] = {
        {l_bits(5, {3}), l_bits(40, {3, 39}), true},
        {l_bits(40, {3}), l_bits(5, {3}), true},
        {l_bits(5, {3}), l_bits(40, {35}), false},  // bit 35 lies beyond the short vector
        {l_bits(40, {}), l_bits(5, {0, 1, 2, 3, 4}), false},
        {l_bits(33, {32}), l_bits(33, {32}), true},  // the second word counts
        {l_bits(33, {0}), l_bits(33, {32}), false},
        {KTL_BOOL_VECTOR(), KTL_BOOL_VECTOR(), false},
        {KTL_BOOL_VECTOR(), l_bits(8, {2}), false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(l_has_overlap_with_safe(&cases[i].a, &cases[i].b), cases[i].overlap) << "case " << i;
}

// From n, with k1 and l not on global clocks, the nearest register is k2 in
// the other domain; with a resolution it is passed over for l2, whose region
// shares transfer 2 with n's.
TEST_F(RtmResolutionSearch, RegistersOfDisjointTransfersArePassedOver)
{
    make_clock_local("k1");
    make_clock_local("l");
    EXPECT_EQ(search("n", nullptr), "k2");

    const std::unique_ptr<RTM_RESOLUTION> resolution = m_run.make_resolution();
    EXPECT_EQ(search("n", resolution.get()), "l2");
    EXPECT_TRUE(rtm_logged("    Skipping k2 because different relevant cts: <(0,0),(1,0)> vs <(1,1)>"));

    // Start transfers as the recursive step takes them: without a set bit
    // the filter does not apply; otherwise the shared bit decides, whatever
    // the sizes.
    const struct
    {
        const char* label;
        std::vector<unsigned int> bits;
        unsigned int size;
        bool given;
        const char* found;
    } cases[] = {
        {"no vector", {}, 0, false, "k2"},
        {"empty vector", {}, 0, true, "k2"},
        {"no set bit", {}, 3, true, "k2"},
        {"transfer 2 only", {2}, 3, true, "l2"},
        {"transfer 1 in a longer vector", {1, 2}, 40, true, "k2"},
        // n itself shares nothing with transfer 1.
        {"transfer 1 only", {1}, 3, true, "<none>"},
    };
    for (const auto& c : cases) {
        const KTL_BOOL_VECTOR start_cts = l_bits(c.size, c.bits);
        KTL_HASH_LITE<int, bool, KTL_OPS<int, void>> visited;
        const RNL_NODE_P found =
            RTM_RESOLUTION::find_next_register_recurse(node("n"), m_run.rnl(), state()->skip(), m_run.slots(), false,
                                                       c.given ? &start_cts : nullptr, visited, resolution.get());
        EXPECT_EQ(name(found), c.found) << c.label;
    }
}

}  // namespace
