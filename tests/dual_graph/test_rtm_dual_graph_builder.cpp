// The serial dual-graph builder: the emitter/accepter-set search, the
// serial flow with its ids, don't-touch records and statistics, the
// edge-creation parameters, the variable-latency flags of new nodes and the
// RAM read/write latency pairs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/hold/rtm_ram_rw_latency_info.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
// Fan-in kinds for edges wired by hand. SYN and CLK are the data and clock edges into a register;
// COMB into a register is what NonRetimableEdgeFailsTheRegion uses to make an edge that the search
// will not cross.
constexpr auto CLK = TDB_EDGE_FANIN_TYPE_CLOCK;
constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;
using TRAVERSAL_MODE = RTM_DUAL_GRAPH_COMMON::TRAVERSAL_MODE;
using NODE_SET = KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>;

// The search lists a slot each time it reaches it; the distinct ids, sorted.
std::vector<int> l_distinct(std::vector<int> ids)
{
    // Sorting must come first because std::unique drops adjacent repeats only: {7, 3, 7} becomes
    // {3, 7, 7} and then {3, 7}.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// A hand-built host netlist in the host's shapes, whose joins connect the
// atoms as well, and every object a build reads, made on demand by
// build_objects().
class RtmDualGraphBuilder : public ::testing::Test, protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
protected:
    RtmDualGraphBuilder()
    {
        m_join_atoms = true;
        // The statistics are static counters that outlive a test. Without the reset, the exact
        // values expected below would include the builds of earlier tests.
        RTM_STATS::reset_stats();
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
    }

    // A flip-flop whose register node has no fan-out: a buried keeper.
    TDB_NODE* buried_ff(const std::string& name, bool ddio)
    {
        CDB_ATOM_NODE* atom = m_atoms.create_atom(CDB_ATOM_KIND_FF, name);
        // The trait is the one difference between the two buried registers in
        // VariableLatencyTerminals, so it alone accounts for one of them making a node
        // variable-latency and the other not.
        atom->set_trait(CDB_ATOM_TRAIT_DDIO_OUT, ddio);
        TDB_NODE* d = cell_node(atom, "d", 0);
        m_tdb.set_node_iterm(d, m_atoms.add_iterm(atom, DB_IPORT_D, 0, "d"));
        TDB_NODE* clk = cell_node(atom, "clk", 0);
        m_tdb.set_node_iterm(clk, m_atoms.add_iterm(atom, DB_IPORT_CLK, 0, "clk"));
        TDB_NODE* reg = cell_node(atom, "reg", TDB_NODE_FLAG_REG);
        edge(d, reg, SYN);
        edge(clk, reg, CLK);
        return reg;
    }
    // A block RAM cell: a write register fed by its address input, a read
    // register fed by its read address, joined by `bridges` nodes (none: a
    // direct edge), the read register driving the data output.
    struct RAM
    {
        CDB_ATOM_NODE* atom;
        TDB_NODE* addr;
        TDB_NODE* w;
        TDB_NODE* r;
        TDB_NODE* out;
        std::vector<TDB_NODE*> bridges;
    };
    // Builds the nodes, terms and edges of one RAM. The mode and the clocks come from params,
    // while read_clock decides whether the second clock input is driven. Call it before
    // build_objects(), since the builder's flags cover the edges present at that time.
    RAM ram(const std::string& name, const std::map<std::string, std::string>& params, bool read_clock, int bridges)
    {
        // The drivers are created at the first RAM and shared by later ones. Write and read clock
        // come from two different atoms, so a RAM with both connected really has two clocks.
        if (m_clk_w == nullptr) {
            m_clk_w = m_atoms.add_oterm(m_atoms.create_atom(CDB_ATOM_KIND_LUT, "clk_w"), DB_OPORT_COMBOUT, 0, "out");
            m_clk_r = m_atoms.add_oterm(m_atoms.create_atom(CDB_ATOM_KIND_LUT, "clk_r"), DB_OPORT_COMBOUT, 0, "out");
            m_data = m_atoms.add_oterm(m_atoms.create_atom(CDB_ATOM_KIND_LUT, "data"), DB_OPORT_COMBOUT, 0, "out");
        }
        RAM c;
        c.atom = m_atoms.create_atom(CDB_ATOM_KIND_RAM, name);
        for (const auto& p : params) c.atom->set_param(p.first, p.second);
        // Makes the atom term and the netlist node of one input and ties them together. With a
        // null driver the term still exists but stays unconnected, which is how a RAM without a
        // read clock is modelled.
        auto input = [&](int type, CDB_ATOM_OTERM* driver) {
            CDB_ATOM_ITERM* t = m_atoms.add_iterm(c.atom, type, 0, "in" + std::to_string(type));
            if (driver != nullptr) m_atoms.connect(driver, t);
            TDB_NODE* n = cell_node(c.atom, "in" + std::to_string(type), 0);
            m_tdb.set_node_iterm(n, t);
            return n;
        };
        TDB_NODE* clk0 = input(DB_IPORT_CLK0, m_clk_w);
        c.addr = input(DB_IPORT_ADDR, m_data);
        TDB_NODE* clk1 = input(DB_IPORT_CLK1, read_clock ? m_clk_r : nullptr);
        TDB_NODE* addr_b = input(DB_IPORT_ADDR_B, m_data);
        c.w = cell_node(c.atom, "w", TDB_NODE_FLAG_REG);
        c.r = cell_node(c.atom, "r", TDB_NODE_FLAG_REG);
        edge(c.addr, c.w, SYN);
        edge(addr_b, c.r, SYN);
        // With no bridges the write register feeds the read register directly. Otherwise the
        // bridges lie side by side, not in a row: two bridges give two separate paths w -> bridge0
        // -> r and w -> bridge1 -> r between the same pair of registers.
        if (bridges == 0) edge(c.w, c.r);
        for (int i = 0; i < bridges; ++i) {
            TDB_NODE* bridge = cell_node(c.atom, "bridge" + std::to_string(i), 0);
            edge(c.w, bridge);
            edge(bridge, c.r, SYN);
            c.bridges.push_back(bridge);
        }
        edge(clk0, c.w, CLK);
        edge(clk1, c.r, CLK);
        c.out = cell_node(c.atom, "q", 0);
        // The output term makes q a data output of the RAM, in contrast to the buried registers,
        // which have none. KindOfACutEdge depends on this difference.
        m_tdb.set_node_oterm(c.out, m_atoms.add_oterm(c.atom, DB_OPORT_DATAOUT_B, 0, "q"));
        edge(c.r, c.out);
        return c;
    }
    // The parameters the builder computes for a keeper's slot.
    PARAMS_FOR_EDGE_CREATION params_of(const TDB_NODE* keeper)
    {
        PARAMS_FOR_EDGE_CREATION params;
        // The slot id and the valid flag are inputs that the caller supplies; the call below fills
        // in count, capacity and minimum. It reads the environment of the current builder, so a
        // test changes the rules by replacing the builder or setting an option first.
        params.m_drix_slot_id = slot_of(keeper);
        params.m_is_valid = true;
        params.figure_out_non_drix_slot_fields(RNL_NODE_P(keeper), m_builder->get_env());
        return params;
    }

    // Every object of a build, over the netlist as it is now.
    void build_objects(bool early = false)
    {
        // Every build creates it first; direct calls below need it too.
        rtm_create_a2c_inst_if_needed();
        // The inputs must exist before the builder that refers to them, and the netlist must be
        // complete before either. An edge added later has no build flag and ends in an internal
        // error.
        make_build_inputs(&m_view, &m_tdb, &m_atoms, nullptr, early);
        make_builder(false, false, early);
    }
    // Builds a new builder over the current inputs. It is bound to the graph and don't-touch
    // manager of this moment, so a test that replaces m_rdg or m_dt has to call this again before
    // building.
    void make_builder(bool prediction, bool depopulation, bool early)
    {
        m_builder.reset();
        // The node map and the pipelining groups are handed over for an ordinary build only.
        // Prediction and depopulation builders get null for both, which is why they add no
        // pipelining stages.
        m_builder = std::make_unique<RTM_DUAL_GRAPH_BUILDER>(m_rdg.get(), *m_skip, *m_dt, m_ksf, *m_cap, *m_mgr,
                                                             prediction, depopulation, nullptr, *m_vlat, *m_sync,
                                                             prediction || depopulation ? nullptr : &m_node_map,
                                                             prediction || depopulation ? nullptr : &m_groups, early);
    }
    void build(NODE_SET* dt_node_set = nullptr) { m_builder->build_dual_graph(false, dt_node_set, false); }

    // The incoming and outgoing edge ids of a node.
    std::vector<unsigned int> in_edges(unsigned int id) const { return rtm_test_node_edges(*m_rdg, id, true); }
    std::vector<unsigned int> out_edges(unsigned int id) const { return rtm_test_node_edges(*m_rdg, id, false); }
    // Gives -1 when the keeper's slot has no edge. Comparisons with edge lists therefore cast the
    // result to unsigned.
    int edge_of(const TDB_NODE* keeper) const { return m_rdg->find_edge(slot_of(keeper)); }
    // Runs one search from a keeper.
    bool search(const TDB_NODE* start, TRAVERSAL_MODE mode, std::vector<int>& emitters, std::vector<int>& accepters,
                bool& hit_scc, RTM_DUAL_GRAPH_BUILDER::VISITED_MAP* visited_out = nullptr)
    {
        // A fresh visited map and fresh kind flags make each call independent of earlier ones, so
        // searches from different starts can be compared.
        RTM_DUAL_GRAPH_BUILDER::VISITED_MAP visited;
        std::array<bool, 4ul> kinds{};
        // Cleared here so that a true value afterwards comes from this search and not from an
        // earlier one that shared the variable.
        hit_scc = false;
        const bool ok = m_builder->find_one_emitter_accepter_set(RNL_NODE_P(start), emitters, accepters, mode, visited,
                                                                 kinds, hit_scc);
        if (visited_out != nullptr) *visited_out = visited;
        return ok;
    }

    // The builder receives the address of this member. Tests can therefore swap the group table by
    // plain assignment, without making a new builder.
    ADD_PIPELINING_MGR m_groups;
    // These three stay null until the first call of ram(), which creates them together and tests
    // just this one.
    CDB_ATOM_OTERM* m_clk_w = nullptr;
    CDB_ATOM_OTERM* m_clk_r = nullptr;
    CDB_ATOM_OTERM* m_data = nullptr;
    std::unique_ptr<RTM_DUAL_GRAPH_BUILDER> m_builder;
};
}  // namespace

// Two registers joined by one LUT: the ids, lists, records and statistics
// of the serial flow.
TEST_F(RtmDualGraphBuilder, SerialFlowOnTwoRegistersJoinedByALut)
{
    const auto [a, l, b] = chain();
    build_objects();
    ASSERT_TRUE(m_mgr->is_node_keeper_site(RNL_NODE_P(a.reg)));
    ASSERT_TRUE(m_mgr->is_node_keeper_site(RNL_NODE_P(b.reg)));
    build();

    ASSERT_EQ(m_rdg->get_num_nodes(), 4u);
    ASSERT_EQ(m_rdg->get_num_edges(), 2u);
    EXPECT_EQ(m_rdg->get_host_node_id(), 0u);
    // Edge ids follow the order of discovery: the forward round of a starts from a's slot and then
    // reaches b, so a gets 0 and b gets 1.
    EXPECT_EQ(edge_of(a.reg), 0);
    EXPECT_EQ(edge_of(b.reg), 1);
    // Node 1: forward round of a; node 2: backward round of a; node 3:
    // forward round of b (b is already an accepter, so no backward round).
    EXPECT_EQ(in_edges(1), std::vector<unsigned int>{0});
    EXPECT_EQ(out_edges(1), std::vector<unsigned int>{1});
    EXPECT_TRUE(in_edges(2).empty());
    EXPECT_EQ(out_edges(2), std::vector<unsigned int>{0});
    EXPECT_EQ(in_edges(3), std::vector<unsigned int>{1});
    EXPECT_TRUE(out_edges(3).empty());

    // Node 3 is fed by b and drives nothing, so it is constant. Node 2 is the mirror case, driving
    // a without being fed, and is left unmarked while retiming of constants is on.
    EXPECT_TRUE(has_dt(3, RTM_DONT_TOUCH::DT_CONSTANT));
    EXPECT_FALSE(m_dt->dont_touch_exists(2u));
    EXPECT_FALSE(m_dt->dont_touch_exists(1u));
    // In these tests counter 6 matches the number of nodes with the host included, here 4, and
    // counter 5 the number of edges, here 2. Counter 7 rises for a region that failed on a
    // non-retimable edge, as NonRetimableEdgeFailsTheRegion shows.
    EXPECT_EQ(RTM_STATS::INT_STATS[6].load(), 4);
    EXPECT_EQ(RTM_STATS::INT_STATS[5].load(), 2);
    EXPECT_EQ(RTM_STATS::INT_STATS[7].load(), 0);

    // The node map: the LUT lies in node 1.
    EXPECT_EQ(m_node_map.get_id(l.in->get_id()), 1u);
    EXPECT_EQ(m_node_map.get_id(l.out->get_id()), 1u);

    // Without retiming of constants a region fed by no register is constant
    // as well.
    m_dt = std::make_unique<RTM_DONT_TOUCH_MGR>(m_skip.get(), &m_ksf, nullptr, *m_mgr, &m_atoms, false, false, false);
    m_rdg = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
    make_builder(false, false, false);
    // Options written through m_value are global and are not restored on their own. The old value
    // has to be put back by hand, or later tests would run with the changed one.
    RTM_CFG::RTM_RETIME_CONSTANTS.m_value = false;
    build();
    RTM_CFG::RTM_RETIME_CONSTANTS.m_value = true;
    // Node 1 has a on one side and b on the other, so the option does not affect it. Node 2 is the
    // one that changes compared with the first build.
    EXPECT_FALSE(has_dt(1, RTM_DONT_TOUCH::DT_CONSTANT));
    EXPECT_TRUE(has_dt(2, RTM_DONT_TOUCH::DT_CONSTANT));
    EXPECT_TRUE(has_dt(3, RTM_DONT_TOUCH::DT_CONSTANT));
}

TEST_F(RtmDualGraphBuilder, NetlistWithoutKeeperSitesGivesTheHostNodeOnly)
{
    // A LUT has neither a register nor a pin, hence no keeper site to start a round from. What
    // remains is the host, which counts as one node.
    lut("l");
    build_objects();
    build();
    EXPECT_EQ(m_rdg->get_num_nodes(), 1u);
    EXPECT_EQ(m_rdg->get_num_edges(), 0u);
    EXPECT_EQ(RTM_STATS::INT_STATS[6].load(), 1);
    EXPECT_EQ(RTM_STATS::INT_STATS[5].load(), 0);
}

// A register feeding itself through a LUT: one region in which its slot is
// emitter and accepter, found alike from either direction.
TEST_F(RtmDualGraphBuilder, RegisterLoopingThroughLogicIsBothEmitterAndAccepter)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    join(a, l, a);
    build_objects();

    // Both directions must describe the same region, because the builder runs just one round for
    // it and has to get the full lists from whichever comes first.
    for (const TRAVERSAL_MODE mode :
         {RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL, RTM_DUAL_GRAPH_COMMON::BACKWARD_TRAVERSAL}) {
        std::vector<int> emitters, accepters;
        bool hit_scc = false;
        RTM_DUAL_GRAPH_BUILDER::VISITED_MAP visited;
        EXPECT_TRUE(search(a.reg, mode, emitters, accepters, hit_scc, &visited));
        EXPECT_EQ(l_distinct(emitters), std::vector<int>{a.reg->get_id()}) << mode;
        EXPECT_EQ(l_distinct(accepters), std::vector<int>{a.reg->get_id()}) << mode;
        // The register is reached as the driver and as the receiver of the region. The other four
        // nodes lie inside it, which makes the five visited entries: the register, a.q, l.in,
        // l.out and a.d.
        EXPECT_EQ(visited.at(a.reg->get_id()), RTM_DUAL_GRAPH_BUILDER::VISITED_AS_BOTH) << mode;
        for (const TDB_NODE* n : {a.q, l.in, l.out, a.d})
            EXPECT_EQ(visited.at(n->get_id()), RTM_DUAL_GRAPH_BUILDER::VISITED_IN_REGION) << mode;
        EXPECT_EQ(visited.size(), 5u) << mode;
    }

    build();
    // The forward round already lists a as an accepter, so its incoming side is settled. A second
    // node would try to claim the same end of edge 0 and be refused.
    ASSERT_EQ(m_rdg->get_num_nodes(), 2u) << "the backward round of a is skipped";
    EXPECT_EQ(in_edges(1), std::vector<unsigned int>{0});
    EXPECT_EQ(out_edges(1), std::vector<unsigned int>{0});
    EXPECT_TRUE(m_rdg->get_edge(0).is_self_loop());
}

TEST_F(RtmDualGraphBuilder, SearchesFromEitherEndOfARegionAgree)
{
    const auto [a, l, b] = chain();
    build_objects();
    std::vector<int> e1, a1, e2, a2;
    bool scc = false;
    RTM_DUAL_GRAPH_BUILDER::VISITED_MAP v1, v2;
    // The forward search starts at the emitter and the backward one at the accepter. Each lists
    // its own start again when the walk returns to it, so the raw lists differ and the distinct
    // ids are compared.
    EXPECT_TRUE(search(a.reg, RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL, e1, a1, scc, &v1));
    EXPECT_TRUE(search(b.reg, RTM_DUAL_GRAPH_COMMON::BACKWARD_TRAVERSAL, e2, a2, scc, &v2));
    EXPECT_EQ(l_distinct(e1), l_distinct(e2));
    EXPECT_EQ(l_distinct(a1), l_distinct(a2));
    EXPECT_EQ(l_distinct(a1), std::vector<int>{b.reg->get_id()});
    // The visited maps are copied into ordered maps, so equality depends on the contents and not
    // on the order in which each search filled them.
    std::map<int, int> m1, m2;
    for (const auto& e : v1) m1[e.first] = e.second;
    for (const auto& e : v2) m2[e.first] = e.second;
    EXPECT_EQ(m1, m2);
}

// Regions that cannot be retimed still become nodes, marked by the reason:
// a non-retimable edge (failed EA, counted) or an scc edge (not counted).
TEST_F(RtmDualGraphBuilder, NonRetimableEdgeFailsTheRegion)
{
    const auto [a, l, b] = chain();
    // The LUT output now reaches b by two ways: the proper one through b.d and this direct one.
    // The second blocks retiming of the region without changing which registers border it.
    edge(l.out, b.reg, COMB);  // into a register, not synchronous data
    build_objects();
    build();
    // Node 1 is the forward round of a; the edge is not crossed, b is still
    // reached through its data input.
    EXPECT_EQ(in_edges(1), std::vector<unsigned int>{static_cast<unsigned int>(edge_of(a.reg))});
    EXPECT_EQ(out_edges(1), std::vector<unsigned int>{static_cast<unsigned int>(edge_of(b.reg))});
    EXPECT_TRUE(has_dt(1, RTM_DONT_TOUCH::DT_FAILED_EA));
    EXPECT_FALSE(has_dt(1, RTM_DONT_TOUCH::DT_NON_SLOT_SCC));
    // One region failed, so the counter is 1. The scc case in the next test leaves it at 0, which
    // keeps the two reasons apart.
    EXPECT_EQ(RTM_STATS::INT_STATS[7].load(), 1);
}

TEST_F(RtmDualGraphBuilder, SccEdgeFailsTheRegionWithoutCountingIt)
{
    const auto [a, l, b] = chain();
    // The flag goes on the edge inside the LUT, so the search meets it in the middle of the
    // region, after leaving a.
    m_tdb.find_edge(l.in, l.out)->add_flags(TDB_EDGE_FLAG_SCC);
    build_objects();
    build();
    EXPECT_EQ(in_edges(1), std::vector<unsigned int>{static_cast<unsigned int>(edge_of(a.reg))});
    EXPECT_TRUE(has_dt(1, RTM_DONT_TOUCH::DT_NON_SLOT_SCC));
    EXPECT_FALSE(has_dt(1, RTM_DONT_TOUCH::DT_FAILED_EA));
    // The search over the filled build flags reports the scc edge.
    std::vector<int> emitters, accepters;
    bool hit_scc = false;
    // A false result alone says that the region cannot be retimed; hit_scc gives the reason. The
    // builder needs both to choose between the scc and the failed-EA record.
    EXPECT_FALSE(search(a.reg, RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL, emitters, accepters, hit_scc));
    EXPECT_TRUE(hit_scc);
    EXPECT_EQ(RTM_STATS::INT_STATS[7].load(), 0);
}

// The minimum of a slot: synchronizer and clock-transfer-source slots first,
// then the register's own rule.
TEST_F(RtmDualGraphBuilder, EdgeParametersOfSynchronizerAndClockTransferSlots)
{
    const auto [a, l, b] = chain();
    // An input pin in front of a gives a keeper site without a register. Its count is 0, in
    // contrast to a's 1, and the rules below treat the two differently.
    TDB_NODE* p = pin("p", true);
    edge(p, a.d);
    build_objects();
    ASSERT_TRUE(m_mgr->is_node_keeper_site(RNL_NODE_P(p)));

    const PARAMS_FOR_EDGE_CREATION plain = params_of(a.reg);
    EXPECT_EQ(plain.m_count, 1);
    EXPECT_EQ(plain.m_capacity,
              static_cast<int>(m_mgr->get_reg_capacity(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(a.reg), *m_cap)));
    // For a slot in neither special set the minimum is whatever the general register rule says, so
    // the test compares with that function and not with a fixed number.
    EXPECT_EQ(plain.m_min, rtm_get_node_min_reg(RNL_NODE_P(a.reg), slot_of(a.reg), *m_mgr, false));
    EXPECT_EQ(plain.m_drix_slot_id, slot_of(a.reg)) << "the slot id stays";
    EXPECT_TRUE(plain.is_valid());
    EXPECT_EQ(params_of(p).m_count, 0);

    // Clock-transfer source: 1 exactly when the keeper holds a register.
    m_sync->add_ct_source_slot(slot_of(p));
    m_sync->add_ct_source_slot(slot_of(a.reg));
    EXPECT_EQ(params_of(p).m_min, 0);
    EXPECT_EQ(params_of(a.reg).m_min, 1);
    // Synchronizer: the option's value, register or not; before the
    // clock-transfer rule.
    m_sync->add_synchronizer_slot(slot_of(p));
    EXPECT_EQ(params_of(p).m_min, 1);
    RTM_CFG::RTM_MIN_REG_PER_VARIABLE_LATENCY_SLOT.m_value = 3;
    // The option is taken as it is: minimum 3 with count 0. A minimum above the present count is
    // thus a legal outcome for such a slot.
    EXPECT_EQ(params_of(p).m_min, 3);
    EXPECT_EQ(params_of(p).m_count, 0);
    RTM_CFG::RTM_MIN_REG_PER_VARIABLE_LATENCY_SLOT.m_value = 1;
}

TEST_F(RtmDualGraphBuilder, AskingTwiceForAKeeperGivesOneEdge)
{
    const auto [a, l, b] = chain();
    build_objects();
    const unsigned int first = m_builder->create_or_find_edge_in_graph(RNL_NODE_P(b.reg));
    // The second call has to find the existing edge. Creating another one for the same slot would
    // run into the graph's check that a slot has a single edge. The shared function called next
    // obeys the same rule.
    EXPECT_EQ(m_builder->create_or_find_edge_in_graph(RNL_NODE_P(b.reg)), first);
    EXPECT_EQ(RTM_DUAL_GRAPH_COMMON::create_or_find_edge_in_graph(RNL_NODE_P(b.reg), params_of(b.reg), *m_rdg), first);
    EXPECT_EQ(m_rdg->get_num_edges(), 1u);
    EXPECT_EQ(m_rdg->get_edge(first).get_drix_slot_id(), slot_of(b.reg));
    EXPECT_EQ(m_rdg->get_edge(first).get_reg_count(), 1);
}

// Add-pipelining adds the group's stages to a flip-flop slot: count 1 + g
// for a positive group value g, never fewer than the register itself.
TEST_F(RtmDualGraphBuilder, AddPipeliningStages)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    const FF b = ff("b");
    join(a, l, b);
    // The instance name keeps the pipelining assignment, and its parent is passed by address, so
    // the parent is declared first and lives longer.
    const HDB_INSTANCE_NAME parent("top_unit");
    HDB_INSTANCE_NAME instance("a_reg", &parent);
    // This 2 shows up as "ksf 2" in the message. It does not enter the count, which follows the
    // group value alone.
    instance.get_option_interface()->set_int(ACF_ADD_PIPELINING, 2);
    a.atom->set_instance_name(&instance);
    a.atom->set_modifiable(true);
    const std::string group = ADD_PIPELINING_MGR::get_group_name(&instance);
    build_objects();
    // Taken while the option is still off, so it is the baseline that capacity and minimum are
    // compared with once stages are added.
    const PARAMS_FOR_EDGE_CREATION without = params_of(a.reg);
    RTM_CFG::RTM_SUPPORT_ADD_PIPELINING.m_value = true;

    struct CASE
    {
        int group_value;
        int count;
    };
    // The group value g gives 1 + max(g, 0) registers: 3 gives 4, 1 gives 2, and both 0 and -2
    // give 1. A negative value does not take the register itself away.
    for (const CASE c : {CASE{3, 4}, CASE{1, 2}, CASE{0, 1}, CASE{-2, 1}}) {
        // The groups start empty for each row, so add_member enters the row's value instead of
        // meeting the one left by the previous row.
        m_groups = ADD_PIPELINING_MGR();
        int old = 0;
        m_groups.add_member(group, a.atom, c.group_value, old);
        msg_clear_records();
        const PARAMS_FOR_EDGE_CREATION params = params_of(a.reg);
        EXPECT_EQ(params.m_count, c.count) << c.group_value;
        // The capacity must keep up with the added stages, since a slot may not start with more
        // registers than it can hold; nor may it fall below the baseline.
        EXPECT_GE(params.m_capacity, c.count) << c.group_value;
        EXPECT_GE(params.m_capacity, without.m_capacity) << c.group_value;
        EXPECT_EQ(params.m_min, 1) << c.group_value;
        const std::string line = "Found add_pipelining ksf 2 on " + RNL_NODE_P(a.reg).get_string_name(&m_view) +
                                 "; add_pipelining group = " + group +
                                 "; group value = " + std::to_string(c.group_value);
        const std::vector<std::string> lines = rtm_channel_lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }

    // Fixed depth outside early retiming keeps the register's own minimum.
    RTM_CFG::RTM_ADD_PIPELINING_FIXED_DEPTH.m_value = true;
    EXPECT_EQ(params_of(a.reg).m_min, without.m_min);
    RTM_CFG::RTM_ADD_PIPELINING_FIXED_DEPTH.m_value = false;

    // A register whose group is missing from the table.
    m_groups = ADD_PIPELINING_MGR();
    // The expected text is the lookup's own check: the assignment exists but its group does not.
    // This is treated as an internal error, not as zero stages.
    EXPECT_EQ(internal_error_text([&] { params_of(a.reg); }), "get_ret");

    // Prediction and depopulation ignore the assignments.
    for (const bool prediction : {true, false}) {
        // One of the two modes is on in each pass. The group table is still empty from the step
        // above, so a lookup would raise the same error; the plain count of 1 shows that none
        // takes place.
        make_builder(prediction, !prediction, false);
        EXPECT_EQ(params_of(a.reg).m_count, 1);
    }
    // A slot that holds no register gets no stages.
    make_builder(false, false, false);
    // b was given neither an instance name nor the modifiable mark. Even with the option on and an
    // ordinary builder it keeps the one register it has, and the empty group table raises no
    // error.
    EXPECT_EQ(params_of(b.reg).m_count, 1);
    RTM_CFG::RTM_SUPPORT_ADD_PIPELINING.m_value = false;
}

// Early retiming keeps a logic-block flip-flop with a clock enable unless
// enables may be demultiplexed.
TEST_F(RtmDualGraphBuilder, EarlyRetimingFlipFlopWithClockEnable)
{
    const auto [a, l, b] = chain();
    const LUT enable = lut("enable");
    // Wiring a driver to the enable term is what sets b apart from a. It is done before
    // build_objects(), so the objects see the flip-flop with its enable.
    m_atoms.connect(enable.atom->get_output_term_by_type(DB_OPORT_COMBOUT),
                    m_atoms.add_iterm(b.atom, DB_IPORT_ENA, 0, "ena"));
    const RTM_EARLY_RETIME early_retime({}, {});
    // The early-retiming object is a local, published through the global pointer. The pointer is
    // set back to null at the end, because it would otherwise refer to an object that is gone.
    RTM_EARLY_RETIME::m_singleton = const_cast<RTM_EARLY_RETIME*>(&early_retime);
    build_objects(true);
    ASSERT_TRUE(rtm_ff_has_enable(b.atom));
    ASSERT_EQ(m_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(b.reg)), RTM_NODE_TYPE_FF);
    // The enable forces the minimum to 1 here. With the demultiplexing option set, the value falls
    // back to the general register rule, which is what the next check compares with.
    EXPECT_EQ(params_of(b.reg).m_min, 1);
    RTM_CFG::RTM_EARLY_RETIMING_DEMUX_ENA.m_value = true;
    EXPECT_EQ(params_of(b.reg).m_min, rtm_get_node_min_reg(RNL_NODE_P(b.reg), slot_of(b.reg), *m_mgr, true));
    RTM_CFG::RTM_EARLY_RETIMING_DEMUX_ENA.m_value = false;
    // A flip-flop without an enable keeps the register's own minimum.
    EXPECT_EQ(params_of(a.reg).m_min, rtm_get_node_min_reg(RNL_NODE_P(a.reg), slot_of(a.reg), *m_mgr, true));
    RTM_EARLY_RETIME::m_singleton = nullptr;
}

TEST_F(RtmDualGraphBuilder, KindOfACutEdge)
{
    const auto [a, l, b] = chain();
    const LUT lonely = lut("lonely");  // outside every registered component
    const std::map<std::string, std::string> sdp_rw{
        {"operation_mode", "simple_dual_port"}, {"port_a_address_clock", "clock0"}, {"port_b_address_clock", "clock1"}};
    std::map<std::string, std::string> tdp_ab{{"operation_mode", "true_dual_port"},
                                              {"port_a_address_clock", "clock0"},
                                              {"port_b_address_clock", "clock1"},
                                              {"port_a_data_out_clock", "clock0"},
                                              {"port_b_data_out_clock", "clock1"}};
    // Both RAMs have separate clocks and a direct edge from write to read register. They differ in
    // the operation mode and in the data output clocks, which leads to the two modes asserted
    // below.
    const RAM sdp = ram("sdp", sdp_rw, true, 0);
    const RAM tdp = ram("tdp", tdp_ab, true, 0);
    build_objects();
    ASSERT_EQ(rtm_get_ram_mode(m_tdb.find_edge(sdp.w, sdp.r), *m_mgr), RTM_RAM_MODE_SIMPLE_DUAL_PORT_RW_CLKS_Z20A);
    ASSERT_EQ(rtm_get_ram_mode(m_tdb.find_edge(tdp.w, tdp.r), *m_mgr), RTM_RAM_MODE_TRUE_DUAL_PORT_AB_CLKS_Z20A);
    // The LUT stands alone without registers around it and is therefore useless. The rows with
    // lonely_edge depend on this, so it is confirmed before they run.
    ASSERT_TRUE(m_skip->is_useless_node(RNL_NODE_P(lonely.in)));

    // One row is one cut edge, two option settings and the kind expected from either side.
    // MAX_VLAT stands for no kind at all.
    struct CASE
    {
        const char* what;
        const TDB_EDGE* edge;
        bool dual_clock_rams;
        bool skip_useless;
        VLAT_TYPE forward;
        VLAT_TYPE backward;
    };
    const TDB_EDGE* lut_edge = m_tdb.find_edge(l.in, l.out);
    const TDB_EDGE* lonely_edge = m_tdb.find_edge(lonely.in, lonely.out);
    // A cut seen forwards is normally the output side of a region and backwards the input side. In
    // the mode 0 RAM the write-to-read edge gives a write kind forwards and a read kind backwards,
    // while the address edge of the same RAM keeps the ordinary pair.
    const CASE cases[] = {
        {"plain edge", lut_edge, false, true, OUT_VLAT, IN_VLAT},
        {"useless ends, nodes skipped", lonely_edge, false, true, OUT_VLAT, IN_VLAT},
        {"useless ends, nodes kept", lonely_edge, false, false, MAX_VLAT, MAX_VLAT},
        {"not a RAM", lut_edge, true, true, MAX_VLAT, MAX_VLAT},
        {"mode 0 write to read", m_tdb.find_edge(sdp.w, sdp.r), true, true, RAM_WRITE_VLAT, RAM_READ_VLAT},
        {"mode 0 address to write", m_tdb.find_edge(sdp.addr, sdp.w), true, true, OUT_VLAT, IN_VLAT},
        {"mode 5 buried to buried", m_tdb.find_edge(tdp.w, tdp.r), true, true, MAX_VLAT, RAM_READ_VLAT},
        {"mode 5 read to output", m_tdb.find_edge(tdp.r, tdp.out), true, true, OUT_VLAT, IN_VLAT},
    };
    for (const CASE& c : cases) {
        // Both options are written for every row, so no row depends on what the previous one left
        // behind.
        RTM_CFG::RTM_ENABLE_SH_OF_DUAL_CLOCK_RAMS.m_value = c.dual_clock_rams;
        RTM_CFG::RTM_SKIP_USELESS_NODES.m_value = c.skip_useless;
        ASSERT_NE(c.edge, nullptr) << c.what;
        EXPECT_EQ(l_get_vlat_type(RNL_EDGE_P(c.edge), RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL, *m_skip, *m_mgr),
                  c.forward)
            << c.what;
        EXPECT_EQ(l_get_vlat_type(RNL_EDGE_P(c.edge), RTM_DUAL_GRAPH_COMMON::BACKWARD_TRAVERSAL, *m_skip, *m_mgr),
                  c.backward)
            << c.what;
    }
    RTM_CFG::RTM_ENABLE_SH_OF_DUAL_CLOCK_RAMS.m_value = false;
    RTM_CFG::RTM_SKIP_USELESS_NODES.m_value = true;
}

// The terminal checks of a new node: terminals and DDIO buried registers
// make a side variable-latency, other keepers and don't-touch slots do not.
TEST_F(RtmDualGraphBuilder, VariableLatencyTerminals)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    TDB_NODE* in_pin = pin("in_pin", true);
    TDB_NODE* out_pin = pin("out_pin", false);
    TDB_NODE* dt_pin = pin("dt_pin", false);
    TDB_NODE* lonely_pin = pin("lonely_pin", false);  // no fan-in
    TDB_NODE* plain_buried = buried_ff("plain_buried", false);
    TDB_NODE* ddio_buried = buried_ff("ddio_buried", true);
    edge(in_pin, a.d);
    edge(a.q, l.in);
    edge(l.out, out_pin);
    edge(l.out, dt_pin);
    build_objects();
    for (const TDB_NODE* n : {in_pin, out_pin, plain_buried, ddio_buried})
        ASSERT_TRUE(m_mgr->is_node_keeper_site(RNL_NODE_P(n))) << n->get_id();
    ASSERT_EQ(m_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(plain_buried)), RTM_NODE_TYPE_BURIED);
    // dt_pin is wired like out_pin and differs just in this record, which is entered under its
    // slot id. The different result for the two pins is therefore due to the record.
    m_dt->add_architectural(slot_of(dt_pin));

    struct CASE
    {
        const char* what;
        std::vector<const TDB_NODE*> emitters;
        std::vector<const TDB_NODE*> accepters;
        bool input_side;
        unsigned int flags;
    };
    // A side is checked only if the opposite list has an entry: {out_pin} without emitters gives
    // 0, and so does {in_pin} without accepters. input_side selects the list that is examined, so
    // in_pin as an emitter has no effect while the output side is checked.
    const CASE cases[] = {
        {"output terminal", {a.reg}, {out_pin}, false, 1u << OUT_VLAT},
        {"output terminal, no emitters", {}, {out_pin}, false, 0},
        {"output side ignores emitters", {in_pin}, {a.reg}, false, 0},
        {"plain buried register", {a.reg}, {plain_buried}, false, 0},
        {"DDIO buried register", {a.reg}, {ddio_buried}, false, 1u << OUT_VLAT},
        {"don't-touch terminal", {a.reg}, {dt_pin}, false, 0},
        {"input terminal", {in_pin}, {a.reg}, true, 1u << IN_VLAT},
        {"input terminal, no accepters", {in_pin}, {}, true, 0},
    };
    auto ids = [](const std::vector<const TDB_NODE*>& nodes) {
        std::vector<int> out;
        for (const TDB_NODE* n : nodes) out.push_back(n->get_id());
        return out;
    };
    for (const CASE& c : cases) {
        // The node stands alone, outside the graph, and is new for each row. Its flags are
        // therefore the result of one call.
        RDG_NODE node(0, 0, 0, 0, 5);
        l_check_if_variable_latency_terminal(&node, nullptr, ids(c.emitters), ids(c.accepters), *m_dt, *m_mgr,
                                             c.input_side);
        EXPECT_EQ(node.get_vlat_flags(), c.flags) << c.what;
    }
    // A terminal keeper needs the edges it would record.
    RDG_NODE node(0, 0, 0, 0, 5);
    // out_pin passes through the same call, with the same null argument, in the table above.
    // lonely_pin differs in having no fan-in, and that makes the search for its edge fail.
    EXPECT_EQ(internal_error_text([&] {
                  l_check_if_variable_latency_terminal(&node, nullptr, ids({a.reg}), ids({lonely_pin}), *m_dt, *m_mgr,
                                                       false);
              }),
              "it != end_it");
    EXPECT_EQ(internal_error_text([&] {
                  // The template argument is written out because it cannot be deduced from the
                  // empty braces.
                  l_check_if_variable_latency_terminal<std::vector<int>>(nullptr, nullptr, {}, {}, *m_dt, *m_mgr,
                                                                         false);
              }),
              "rdg_node");

    // The flags of a new node: the cut-edge kinds, then both sides.
    RDG_NODE fresh(0, 0, 0, 0, 6);
    // The array supplies the RAM read and write flags and leaves its first two entries false. The
    // in and out flags must therefore come from in_pin as emitter and out_pin as accepter, so all
    // four arrive from two sources.
    m_builder->set_variable_latency_node(fresh, {false, false, true, true}, ids({in_pin}), ids({out_pin}));
    EXPECT_EQ(fresh.get_vlat_flags(),
              (1u << IN_VLAT) | (1u << OUT_VLAT) | (1u << RAM_READ_VLAT) | (1u << RAM_WRITE_VLAT));
}

// A single-clock RAM bridge ends both searches; after the build the regions
// on its two sides form one latency pair.
TEST_F(RtmDualGraphBuilder, RamLatencyPairs)
{
    const std::map<std::string, std::string> single{{"operation_mode", "simple_dual_port"},
                                                    {"port_a_address_clock", "clock0"}};
    // No read clock is driven and one bridge separates the registers. This is the shape that
    // is_single_clock_ram_bridge_node recognises below once the option is on.
    const RAM r = ram("single", single, false, 1);
    build_objects();
    RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value = true;
    const TDB_NODE* bridge = r.bridges.front();
    ASSERT_TRUE(is_single_clock_ram_bridge_node(RNL_NODE_P(bridge), *m_mgr));
    EXPECT_FALSE(is_single_clock_ram_bridge_node(RNL_NODE_P(r.w), *m_mgr));
    build();

    const auto& forward = m_builder->forward_sc_ram_map();
    const auto& backward = m_builder->backward_sc_ram_map();
    ASSERT_EQ(forward.size(), 1u);
    ASSERT_EQ(backward.size(), 1u);
    // Both maps use the bridge's host node id as key. The forward one gives the region that
    // reaches the bridge from the write side, the backward one the region on the read side, and
    // joining them on that key yields the pair.
    const unsigned int w_node = forward.at(bridge->get_id());
    const unsigned int r_node = backward.at(bridge->get_id());
    EXPECT_NE(w_node, r_node);
    // The bridge is not crossed: it belongs to neither region.
    EXPECT_EQ(m_node_map.get_id(bridge->get_id()), RDG_INVALID_NODE_ID);

    msg_clear_records();
    RTM_RAM_RW_LATENCY_INFO info;
    m_builder->build_ram_rw_latency_info(&info);
    ASSERT_EQ(info.m_latency_info.size(), 1u);
    // The key is ordered, write region first and read region second, so a lookup with the two
    // swapped would not find this entry.
    const RTM_RAM_RW_LATENCY_EDGE_INFO& pair = info.m_latency_info.at({w_node, r_node});
    EXPECT_EQ(pair.m_latency_limit, 0);
    EXPECT_EQ(pair.m_second, -1);
    EXPECT_EQ(pair.m_bridge_node_id, bridge->get_id());
    const std::string line = "RAM LATENCY PAIR: " + std::to_string(w_node) + ", " + std::to_string(r_node) +
                             " via node " + RNL_NODE_P(bridge).get_string_name(&m_view);
    const std::vector<std::string> lines = rtm_channel_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

    EXPECT_EQ(internal_error_text([&] { m_builder->build_ram_rw_latency_info(nullptr); }), "ram_rw_latency_info");
    RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value = false;
    // The maps are still filled from the build, yet the call is refused once the option is off.
    // The option must stay set from the build until the pairs are collected.
    EXPECT_EQ(internal_error_text([&] { m_builder->build_ram_rw_latency_info(&info); }),
              "RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
}

TEST_F(RtmDualGraphBuilder, TwoBridgesOfOnePairAreAnInternalError)
{
    const std::map<std::string, std::string> single{{"operation_mode", "simple_dual_port"},
                                                    {"port_a_address_clock", "clock0"}};
    ram("single", single, false, 2);
    build_objects();
    RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value = true;
    build();
    // The map has one entry per bridge, so both are present. Both lead to the same pair of
    // regions, however, and the second insertion meets the key already stored by the first.
    EXPECT_EQ(m_builder->forward_sc_ram_map().size(), 2u);
    RTM_RAM_RW_LATENCY_INFO info;
    EXPECT_EQ(internal_error_text([&] { m_builder->build_ram_rw_latency_info(&info); }), "!m_latency_info.exists(key)");
    RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value = false;
}

TEST_F(RtmDualGraphBuilder, RoundLinesAndStackChecks)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    const FF b = ff("b");
    join(a, l, b);
    build_objects();
    // The option makes the build log its rounds. The records are cleared afterwards, so the lines
    // collected below belong to this build.
    RTM_CFG::RTM_ENABLE_DUAL_GRAPH_GEN_DUMP1.m_value = true;
    msg_clear_records();
    build();
    RTM_CFG::RTM_ENABLE_DUAL_GRAPH_GEN_DUMP1.m_value = false;
    const std::string ida = std::to_string(a.reg->get_id());
    const std::string idb = std::to_string(b.reg->get_id());
    std::vector<std::string> lines;
    // Keeps the lines about rounds, emitters and accepters and drops whatever else the build logs.
    // rfind(text, 0) == 0 means that the line begins with the text.
    for (const std::string& line : rtm_channel_lines())
        if (line.rfind("round", 0) == 0 || line.find("successful round") != std::string::npos ||
            line.rfind("emitters", 0) == 0 || line.rfind("accepters", 0) == 0)
            lines.push_back(line);
    // A start slot is listed again when the walk comes back to it: the
    // forward round of a turns round at b and reaches a backwards.
    const std::vector<std::string> expected{"round 0",
                                            "successful round for node_id 1",
                                            "emitters: (" + ida + " " + ida + " )",
                                            "accepters: (" + idb + " )",
                                            "round 1",
                                            "successful round for node_id 2",
                                            "emitters: ()",
                                            "accepters: (" + ida + " " + ida + " )",
                                            "round 2",
                                            "successful round for node_id 3",
                                            "emitters: (" + idb + " " + idb + " )",
                                            "accepters: ()"};
    EXPECT_EQ(lines, expected);

    RTM_DUAL_GRAPH_COMMON::BACKTRACK_STACK stack;
    EXPECT_EQ(internal_error_text(
                  [&] { stack.push_node(RNL_NODE_P(), &m_view, RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL, true); }),
              "m_node");
    // 2 is neither of the two directions. The cast gets it past the compiler, and the stack has to
    // reject it at run time.
    EXPECT_EQ(
        internal_error_text([&] { stack.push_node(RNL_NODE_P(a.reg), &m_view, static_cast<TRAVERSAL_MODE>(2), true); }),
        "m_mode == FORWARD_TRAVERSAL || m_mode == BACKWARD_TRAVERSAL");
    // Both refused calls must fail before anything is stored, so the stack is still empty for the
    // checks that follow.
    EXPECT_TRUE(stack.empty());
    // A boundary element has only the cursor of its direction.
    stack.push_node(RNL_NODE_P(a.reg), &m_view, RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL, true);
    // Pushed forwards, the register offers its fan-out while its fan-in counts as used up. The
    // walk thus cannot leave the region through the register it started from.
    EXPECT_FALSE(stack.top().fanout_exhausted());
    EXPECT_TRUE(stack.top().synch_exhausted());
    stack.push_node(RNL_NODE_P(l.in), &m_view, RTM_DUAL_GRAPH_COMMON::BACKWARD_TRAVERSAL, false);
    EXPECT_FALSE(stack.top().fanout_exhausted());
    // An inner node has both cursors open whatever its direction, because a region spreads to the
    // fan-ins and the fan-outs of its nodes.
    EXPECT_FALSE(stack.top().synch_exhausted());
    // A search has to start at a keeper site, and l.in is an inner node of the LUT. The check
    // fires at once and gives no partial result.
    EXPECT_EQ(internal_error_text([&] {
                  std::vector<int> e, acc;
                  bool scc = false;
                  search(l.in, RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL, e, acc, scc);
              }),
              "m_drix_slot_mgr.is_node_keeper_site(reg_node)");
}

// A region far deeper than any call stack: the search keeps its own stack.
TEST_F(RtmDualGraphBuilder, LongChainBetweenTwoRegisters)
{
    const FF a = ff("a");
    const FF b = ff("b");
    TDB_NODE* previous = a.q;
    // One stack frame per node would exhaust an ordinary call stack at this depth, so a recursive
    // search could not pass this test.
    const int length = 300000;
    for (int i = 0; i < length; ++i) {
        TDB_NODE* n = m_tdb.create_node("chain" + std::to_string(i), 0, -1);
        edge(previous, n);
        previous = n;
    }
    edge(previous, b.d);
    build_objects();
    build();
    // The length of the path does not change the result: it is the same host plus three regions as
    // for two registers joined by one LUT. The last chain node still lies in region 1, so the walk
    // covered the whole chain.
    ASSERT_EQ(m_rdg->get_num_nodes(), 4u);
    EXPECT_EQ(out_edges(1), std::vector<unsigned int>{static_cast<unsigned int>(edge_of(b.reg))});
    EXPECT_EQ(m_node_map.get_id(previous->get_id()), 1u);
}

// A region without accepters is constant unless its only driver is a RAM
// (or DSP) buried register.
TEST_F(RtmDualGraphBuilder, RegionFedByARamIsNoConstant)
{
    const std::map<std::string, std::string> sdp_rw{
        {"operation_mode", "simple_dual_port"}, {"port_a_address_clock", "clock0"}, {"port_b_address_clock", "clock1"}};
    // The RAM output drives nothing, so the region behind its read register has one driver and no
    // accepters. The register b from chain() ends in the same way, which allows a direct
    // comparison.
    const RAM r = ram("sdp", sdp_rw, true, 0);
    const auto [a, l, b] = chain();
    build_objects();
    ASSERT_EQ(m_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(r.r)), RTM_NODE_TYPE_BURIED);
    build();
    // Looks for the region with no outgoing edges whose sole incoming edge belongs to the given
    // keeper. It starts at 1 to leave out the host and returns RDG_INVALID_NODE_ID if there is no
    // match, which the assertions below catch.
    auto node_fed_only_by = [&](const TDB_NODE* keeper) {
        for (unsigned int n = 1; n < m_rdg->get_num_nodes(); ++n)
            if (out_edges(n).empty() &&
                in_edges(n) == std::vector<unsigned int>{static_cast<unsigned int>(edge_of(keeper))})
                return n;
        return RDG_INVALID_NODE_ID;
    };
    const unsigned int after_ram = node_fed_only_by(r.r);
    const unsigned int after_b = node_fed_only_by(b.reg);
    ASSERT_NE(after_ram, RDG_INVALID_NODE_ID);
    ASSERT_NE(after_b, RDG_INVALID_NODE_ID);
    EXPECT_TRUE(l_fed_by_ram_or_dsp_buried_slot(m_rdg->get_node(after_ram), *m_rdg, *m_mgr));
    EXPECT_FALSE(l_fed_by_ram_or_dsp_buried_slot(m_rdg->get_node(after_b), *m_rdg, *m_mgr));
    // Both regions have the same shape, one incoming edge and none outgoing. The kind of the
    // driving slot alone decides which one gets the constant record.
    EXPECT_FALSE(has_dt(after_ram, RTM_DONT_TOUCH::DT_CONSTANT));
    EXPECT_TRUE(has_dt(after_b, RTM_DONT_TOUCH::DT_CONSTANT));
}

// A variable-latency node drops the useless-node reasons of its slots'
// records, and a record left without reasons.
TEST_F(RtmDualGraphBuilder, VariableLatencyNodeDropsUselessReasonsOfItsSlots)
{
    const FF a = ff("a");
    const FF c = ff("c");
    const LUT l = lut("l");
    TDB_NODE* out_pin = pin("out_pin", false);
    edge(a.q, l.in);
    edge(c.q, l.in);
    // The output pin makes the common region of a and c variable-latency, and this is what
    // triggers the clean-up of their records.
    edge(l.out, out_pin);
    build_objects();
    RTM_DONT_TOUCH only_useless(RTM_DONT_TOUCH::DT_USELESS, slot_of(a.reg));
    // The two records cover both outcomes: a has the useless reason alone and loses its record, c
    // also has an architectural reason and keeps the record with that reason.
    m_dt->add_dont_touch(only_useless);
    RTM_DONT_TOUCH mixed(RTM_DONT_TOUCH::DT_USELESS, slot_of(c.reg));
    mixed.add_type(RTM_DONT_TOUCH::DT_ARCHITECTURAL);
    m_dt->add_dont_touch(mixed);
    build();

    const unsigned int id = m_node_map.get_id(l.in->get_id());
    ASSERT_NE(id, RDG_INVALID_NODE_ID);
    EXPECT_TRUE(m_rdg->get_node(id).is_variable_latency_type(OUT_VLAT));
    EXPECT_FALSE(m_dt->dont_touch_exists(slot_of(a.reg)));
    ASSERT_TRUE(m_dt->dont_touch_exists(slot_of(c.reg)));
    // Checked separately from the existence of the record, since a record kept unchanged would
    // pass the assertion above as well.
    EXPECT_FALSE(m_dt->get_dont_touch(slot_of(c.reg))->m_types.test(RTM_DONT_TOUCH::DT_USELESS));
    EXPECT_TRUE(m_dt->get_dont_touch(slot_of(c.reg))->m_types.test(RTM_DONT_TOUCH::DT_ARCHITECTURAL));
}

// Atoms that must not be retimed: their nodes form the don't-touch node set,
// and a region holding one is marked by the atom's kind.
TEST_F(RtmDualGraphBuilder, DontTouchNodeSetAndMarkedRegions)
{
    const FF a = ff("a");
    const FF b = ff("b");
    CDB_ATOM_NODE* dsp = m_atoms.create_atom(CDB_ATOM_KIND_DSP, "dsp");
    TDB_NODE* dsp_in = cell_node(dsp, "in", 0);
    TDB_NODE* dsp_out = cell_node(dsp, "out", 0);
    // Just the output node gets an output term. That makes dsp_out a member of the set and leaves
    // dsp_in out, although both belong to the same atom.
    m_tdb.set_node_oterm(dsp_out, m_atoms.add_oterm(dsp, DB_OPORT_COMBOUT, 0, "out"));
    edge(a.q, dsp_in);
    edge(dsp_in, dsp_out);
    edge(dsp_out, b.d);
    const LUT l = lut("l");
    build_objects();
    ASSERT_FALSE(m_mgr->is_node_keeper_site(RNL_NODE_P(dsp_in)));
    ASSERT_FALSE(m_mgr->is_node_keeper_site(RNL_NODE_P(dsp_out)));

    NODE_SET set;
    m_builder->initialize_node_sets(set);
    EXPECT_TRUE(set.exists(dsp_out->get_id()));
    EXPECT_FALSE(set.exists(dsp_in->get_id())) << "no output term";
    EXPECT_FALSE(set.exists(l.out->get_id()));
    RTM_CFG::RTM_RETIME_DSPS.m_value = true;
    // The same set object is passed again, still holding dsp_out. The call has to empty it first,
    // or the id would survive the change of the option.
    m_builder->initialize_node_sets(set);
    EXPECT_FALSE(set.exists(dsp_out->get_id()));
    RTM_CFG::RTM_RETIME_DSPS.m_value = false;

    NODE_SET given;
    // An arbitrary id that the small netlist does not contain. If it were still there after the
    // build, the set would have been added to and not replaced.
    given.insert(12345);
    build(&given);
    EXPECT_TRUE(given.exists(dsp_out->get_id()));
    EXPECT_FALSE(given.exists(12345)) << "the set is replaced";
    // Neither DSP node is a keeper, so the DSP lies inside the region between a and b. That
    // region's node id is the one to look up for the record.
    const unsigned int id = m_node_map.get_id(dsp_out->get_id());
    ASSERT_NE(id, RDG_INVALID_NODE_ID);
    EXPECT_TRUE(has_dt(id, RTM_DONT_TOUCH::DT_NON_SLOT_SKYHOPABLE));
    EXPECT_FALSE(has_dt(id, RTM_DONT_TOUCH::DT_NON_SLOT_BURIED));
}

// The build flags are filled for the netlist the builder was made for; an
// edge added afterwards is an internal error, not a range exception.
TEST_F(RtmDualGraphBuilder, EdgeAddedAfterTheFlagsIsAnInternalError)
{
    const FF a = ff("a");
    const LUT l = lut("l");
    const FF b = ff("b");
    join(a, l, b);
    build_objects();
    build();
    // The new edge leaves a.q, which the forward search from a reaches at once. Its id lies beyond
    // the flags that were sized when build_objects() ran.
    edge(a.q, m_tdb.create_node("late", 0, -1));
    const std::string text = internal_error_text([&] {
        std::vector<int> emitters, accepters;
        bool hit_scc = false;
        search(a.reg, RTM_DUAL_GRAPH_COMMON::FORWARD_TRAVERSAL, emitters, accepters, hit_scc);
    });
    // Just the beginning of the message is compared, so the check does not depend on the text that
    // follows it.
    EXPECT_EQ(text.rfind("build flag index", 0), 0u) << text;
}

// With RTM_RACAD_DUMP_GRAPHS a prediction build dumps its graph, numbered
// from 1; a build for the run state does not.
TEST_F(RtmDualGraphBuilder, PredictionBuildDumpsItsGraph)
{
    chain();
    build_objects();
    const std::string dir = ::testing::TempDir() + "rtm_dgb_dump_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    char cwd[4096];
    // The dump goes into the current directory under a fixed name, so the test moves into a
    // private one. The old directory is remembered because the change affects the whole process.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    RTM_CFG::RTM_RACAD_DUMP_GRAPHS.m_value = true;
    build();
    // The results are kept in variables and checked at the end, after the directory has been
    // restored and the files removed.
    const bool run_state_dumped = access("dual_graph_racad_1.rdgdmp", F_OK) == 0;
    // The first build filled the graph, so the prediction build gets an empty one, and a new
    // builder bound to it.
    m_rdg = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
    make_builder(true, false, false);
    build();
    // The prediction graph still gets number 1 although another build ran before it, so a build
    // for the run state does not use up a number.
    const bool prediction_dumped = access("dual_graph_racad_1.rdgdmp", F_OK) == 0;
    RTM_CFG::RTM_RACAD_DUMP_GRAPHS.m_value = false;
    std::remove("dual_graph_racad_1.rdgdmp");
    ASSERT_EQ(chdir(cwd), 0);
    // rmdir removes empty directories only, so the dump file has to be deleted before this call.
    rmdir(dir.c_str());
    EXPECT_FALSE(run_state_dumped);
    EXPECT_TRUE(prediction_dumped);
}

// A register whose edges in one direction are all dead ends, or that lacks
// fan-in, keeps its minimum register; one ordinary edge is enough to move.
TEST_F(RtmDualGraphBuilder, RegisterWithVariableLatencyOrConstantEdges)
{
    const auto [a, l, b] = chain();
    const FF lone = ff("lone");
    // Deleted before build_objects(), so that the flags and slot information are made without the
    // edge. The register keeps its clock but has no data input.
    m_tdb.delete_edge(m_tdb.find_edge(lone.d, lone.reg));  // no synchronous fan-in
    build_objects();
    const TDB_EDGE* dead_end = m_tdb.find_edge(a.reg, a.q);
    m_vlat->m_extended_cut_edges.insert(dead_end->get_id());
    // Flags are indexed by edge id, so both vectors need one entry per edge of the netlist. A
    // single 1 marks the dead end; the helper vector stays zero.
    RTM_BUILD_FLAGS dual_graph_skip(static_cast<size_t>(m_tdb.get_edge_count()), 0);
    const RTM_BUILD_FLAGS skip_helper(static_cast<size_t>(m_tdb.get_edge_count()), 0);
    dual_graph_skip[static_cast<size_t>(dead_end->get_id())] = 1;
    ASSERT_TRUE(m_skip->should_skip_edge_for_dual_graph_building<RNL_EDGE_P>(RNL_EDGE_P(dead_end)));

    // Tests one side of a register: its fan-out with true, its fan-in with false. The lambda below
    // asks about the register as a whole and needs its slot id as well.
    auto one_dir = [&](const TDB_NODE* reg, bool forward) {
        return l_is_reg_with_vlat_or_constant_edge_one_dir(RNL_NODE_P(reg), &m_view, dual_graph_skip, skip_helper,
                                                           m_skip.get(), forward);
    };
    auto whole = [&](const TDB_NODE* reg) {
        return l_is_reg_with_vlat_or_constant_edge(RNL_NODE_P(reg), slot_of(reg), &m_view, dual_graph_skip, skip_helper,
                                                   m_skip.get(), *m_mgr);
    };
    EXPECT_TRUE(one_dir(a.reg, true)) << "every fan-out a dead end";
    EXPECT_FALSE(one_dir(a.reg, false));
    EXPECT_FALSE(one_dir(b.reg, true));
    // One bad side is enough: a's fan-in is ordinary, yet the dead end on its fan-out makes the
    // answer true for the whole register.
    EXPECT_TRUE(whole(a.reg));
    EXPECT_FALSE(whole(b.reg));
    EXPECT_TRUE(whole(lone.reg)) << "no synchronous fan-in";
    // The same register gave true with its own slot id. With -1 the answer is false, so the test
    // applies just to registers that have a slot.
    EXPECT_FALSE(l_is_reg_with_vlat_or_constant_edge(RNL_NODE_P(a.reg), -1, &m_view, dual_graph_skip, skip_helper,
                                                     m_skip.get(), *m_mgr));
    // The edge parameters use the same test: its minimum is 1.
    EXPECT_EQ(params_of(lone.reg).m_min, 1);

    // An ordinary fan-out next to the dead end.
    edge(a.reg, l.in);
    // The new edge enlarges the netlist, so the flags are made again at the new size and the dead
    // end is marked once more. The older vectors are too short for the new edge's id.
    RTM_BUILD_FLAGS grown(static_cast<size_t>(m_tdb.get_edge_count()), 0);
    grown[static_cast<size_t>(dead_end->get_id())] = 1;
    const RTM_BUILD_FLAGS grown_helper(static_cast<size_t>(m_tdb.get_edge_count()), 0);
    // The fan-out of a now holds the dead end and the ordinary edge to l.in. The answer turns to
    // false, because it takes dead ends on all of them to hold the register in place.
    EXPECT_FALSE(l_is_reg_with_vlat_or_constant_edge_one_dir(RNL_NODE_P(a.reg), &m_view, grown, grown_helper,
                                                             m_skip.get(), true));
}
