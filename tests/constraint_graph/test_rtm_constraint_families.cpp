// The constraint families of the constraint graph: structural, setup and
// hold, add-pipelining latency, power-up, don't-touch, block, synchronizer,
// exception, variable-latency and RAM read/write latency edges.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_constraint_graph_dont_touch.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/hold/rtm_ram_rw_latency_info.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_synchronizer.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
using CFG = RTM_CFG;
using KEY = RTM_CONSTRAINT_GRAPH::POWER_UP_KEY;
constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr auto CLOCK_EDGE = TDB_EDGE_FANIN_TYPE_CLOCK;
constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;

using BOOL_OPTION = SCOPED_OPTION<RTM_CFG_BOOL, bool>;

bool l_logged(const std::string& text)
{
    for (const std::string& l : rtm_channel_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// "src->dst:w" of an edge, the form the expectations compare.
std::string l_text(const RBF_EDGE& e)
{
    return std::to_string(static_cast<int>(e.get_src_node_id())) + "->" +
           std::to_string(static_cast<int>(e.get_dst_node_id())) + ":" + std::to_string(e.get_weight());
}

// A hand-built host netlist of flip-flops and RAM cells in the host's
// shapes, classified by a slot manager, and a dual graph laid over its
// register slots by each test.
class RtmConstraintFamilies : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    RtmConstraintFamilies() { msg_clear_records(); }
    ~RtmConstraintFamilies() override
    {
        m_cg.reset();
        m_rdg.reset();
        m_dt.reset();
        m_sync.reset();
        m_mgr.reset();
    }

    // The output node of a clock source atom.
    TDB_NODE* clock_source(const std::string& name)
    {
        CDB_ATOM_NODE* atom = m_atoms.create_atom(CDB_ATOM_KIND_LUT, name);
        TDB_NODE* n = cell_node(atom, "out", 0);
        m_tdb.set_node_oterm(n, m_atoms.add_oterm(atom, DB_OPORT_COMBOUT, 0, "out"));
        return n;
    }
    // A simple dual-port RAM with two unconnected buried registers, each
    // clocked through its own clock input from the given source.
    std::pair<TDB_NODE*, TDB_NODE*> ram(const std::string& name, TDB_NODE* clock_w, TDB_NODE* clock_r)
    {
        CDB_ATOM_NODE* atom = m_atoms.create_atom(CDB_ATOM_KIND_RAM, name);
        atom->set_param("operation_mode", "simple_dual_port");
        TDB_NODE* regs[2] = {nullptr, nullptr};
        TDB_NODE* clocks[2] = {clock_w, clock_r};
        const int clock_ports[2] = {DB_IPORT_CLK0, DB_IPORT_CLK1};
        const int addr_ports[2] = {DB_IPORT_ADDR, DB_IPORT_ADDR_B};
        TDB_NODE* out = cell_node(atom, "q", 0);
        m_tdb.set_node_oterm(out, m_atoms.add_oterm(atom, DB_OPORT_DATAOUT_B, 0, "q"));
        for (int k = 0; k < 2; ++k) {
            const std::string side = std::to_string(k);
            TDB_NODE* clk = cell_node(atom, "clk" + side, 0);
            m_tdb.set_node_iterm(clk, m_atoms.add_iterm(atom, clock_ports[k], 0, "clk" + side));
            TDB_NODE* addr = cell_node(atom, "addr" + side, 0);
            m_tdb.set_node_iterm(addr, m_atoms.add_iterm(atom, addr_ports[k], 0, "addr" + side));
            regs[k] = cell_node(atom, "reg" + side, TDB_NODE_FLAG_REG);
            m_tdb.create_edge_internal(addr, regs[k], SYN);
            m_tdb.create_edge_internal(clk, regs[k], CLOCK_EDGE);
            m_tdb.create_edge_internal(clocks[k], clk, COMB);
        }
        m_tdb.create_edge_internal(regs[1], out, COMB);
        return {regs[0], regs[1]};
    }

    // The slot manager, the stores and an empty dual graph over the netlist
    // as it is now.
    void classify()
    {
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
        m_mgr->initialize_rtm_drix_slot_info(&m_tdb, m_cap, &m_atoms);
        m_dt = std::make_unique<RTM_DONT_TOUCH_MGR>(nullptr, nullptr, nullptr, *m_mgr, &m_atoms, false, false, false);
        AMM_ATOM_MOD_MANAGER::get(true);  // the synchronizer search asks it
        m_sync = std::make_unique<RTM_SYNCHRONIZER>(*m_mgr);
        m_rdg = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
        m_rdg->create_host_node();
    }
    int slot(const TDB_NODE* keeper) const { return m_mgr->get_id_from_keeper_site(RNL_NODE_P(keeper)); }
    unsigned int edge(const TDB_NODE* keeper, int count = 1, int capacity = 1, int min = 0)
    {
        return m_rdg->create_edge(rtm_test_slot_params(slot(keeper), count, capacity, min));
    }
    unsigned int node(const std::vector<unsigned int>& in, const std::vector<unsigned int>& out)
    {
        return m_rdg->create_node(in, out).get_id();
    }
    // Finishes the dual graph and builds the constraint graph (with its base
    // constraints).
    RTM_CONSTRAINT_GRAPH& graph()
    {
        m_rdg->finalize_edges();
        m_cg = std::make_unique<RTM_CONSTRAINT_GRAPH>(m_rdg.get(), m_dt.get(), &m_info, m_sync.get(), *m_mgr, nullptr);
        return *m_cg;
    }
    // The live edges of one kind in id order, as text.
    std::vector<std::string> kind(int type) const
    {
        std::vector<std::string> out;
        for (uint32_t id = 0; id < m_cg->get_num_edges(); ++id) {
            const RBF_EDGE* e = m_cg->get_edge_ptr(id);
            if (e != nullptr && e->get_int_type() == type) out.push_back(l_text(*e));
        }
        return out;
    }
    const RBF_EDGE* find(uint32_t src, uint32_t dst, int type) const
    {
        return m_cg->find_edge_by_type(src, dst, type, -1);
    }

    RTM_NODE_CAPACITY_NO_RES m_cap{false};
    RBF_EDGE_INFO_MGR m_info;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
    std::unique_ptr<RTM_DONT_TOUCH_MGR> m_dt;
    std::unique_ptr<RTM_SYNCHRONIZER> m_sync;
    std::unique_ptr<RTM_DUAL_GRAPH> m_rdg;
    std::unique_ptr<RTM_CONSTRAINT_GRAPH> m_cg;
};

// n flip-flops r0 .. r(n-1), classified; no dual-graph edges yet.
class RtmFamiliesRegs : public RtmConstraintFamilies
{
protected:
    void regs(int n)
    {
        for (int i = 0; i < n; ++i) m_regs.push_back(ff("r" + std::to_string(i)));
        classify();
    }
    // A chain 1 -e0-> 2 -e1-> 3 ... of `n` slot edges over r0 .. r(n-1).
    void chain(int n)
    {
        for (int i = 0; i < n; ++i) m_e.push_back(edge(m_regs[i].reg));
        node({}, {m_e[0]});
        for (int i = 1; i < n; ++i) node({m_e[i - 1]}, {m_e[i]});
        node({m_e[n - 1]}, {});
    }
    int s(int i) const { return slot(m_regs[i].reg); }
    // The chain 1 -> 2 -> 3 over three registers, with a record of reason 0
    // on the first slot and a failed early analysis on node 3: don't-touch
    // pairs on nodes 1, 2 and 3.
    RTM_CONSTRAINT_GRAPH& dont_touch_graph()
    {
        regs(3);
        chain(2);
        RTM_DONT_TOUCH slot_dt(0, s(0));
        m_dt->add_dont_touch(slot_dt);
        m_dt->add_failed_ea(3u);
        return graph();
    }
    std::vector<FF> m_regs;
    std::vector<unsigned int> m_e;
};
}  // namespace

// Basic and architectural edges of the construction, bounds on one node.
TEST_F(RtmFamiliesRegs, BaseEdgesAndBounds)
{
    regs(3);
    const unsigned int e0 = edge(m_regs[0].reg, 2, 3, 1);
    const unsigned int e1 = edge(m_regs[1].reg, 2, 5, 0);
    const unsigned int e2 = edge(m_regs[2].reg, 1, 1, 0);
    node({}, {e0});
    node({e0}, {e1});
    node({e1, e2}, {e2});
    RTM_CONSTRAINT_GRAPH& g = graph();
    // Self-loops get neither edge; basic edges come first.
    EXPECT_EQ(kind(RBF_EDGE::BASIC), (std::vector<std::string>{"1->2:1", "2->3:2"}));
    EXPECT_EQ(kind(RBF_EDGE::ARCHITECTURAL), (std::vector<std::string>{"2->1:1", "3->2:3"}));
    EXPECT_EQ(g.get_edge(0).get_edge1(), e0);

    EXPECT_TRUE(g.add_reg_compatibility_constraint(2, true, 2, e0, e1));
    EXPECT_FALSE(g.add_reg_compatibility_constraint(2, true, 2, e0, e1));
    EXPECT_TRUE(g.add_reg_compatibility_constraint(2, false, 2, NONE, NONE));
    EXPECT_TRUE(g.add_buried_bounded_constraint(3, true, 1));
    EXPECT_EQ(kind(RBF_EDGE::BOUNDED), (std::vector<std::string>{"0->2:2", "2->0:-2", "0->3:1"}));
    EXPECT_EQ(find(0, 2, RBF_EDGE::BOUNDED)->get_edge2(), e1);

    // Capacity rewrite: weight - capacity + new capacity; below 0 fails.
    g.update_arch_hold_capacity(6);
    EXPECT_EQ(kind(RBF_EDGE::ARCHITECTURAL), (std::vector<std::string>{"2->1:4", "3->2:4"}));
    EXPECT_EQ(internal_error_text([&] { g.update_arch_hold_capacity(0); }), "new_weight >= 0");

    g.disable_basic_and_arch_constraints_for_rdg_edge(m_rdg->get_edge(e0));
    EXPECT_EQ(kind(RBF_EDGE::BASIC), (std::vector<std::string>{"2->3:2"}));
    EXPECT_EQ(g.get_edge(0).get_int_type(), RBF_EDGE::DISABLED);
    EXPECT_EQ(g.get_edge(0).get_weight(), 16383);
}

// Variable-latency boundary nodes share one lag per side.
TEST_F(RtmFamiliesRegs, DomainHostConstraintsTieToTheLowestNode)
{
    regs(0);
    for (int i = 0; i < 5; ++i) node({}, {});
    for (unsigned int n : {2u, 3u, 4u}) m_rdg->get_node(n).set_variable_latency_type(IN_VLAT);
    m_rdg->get_node(5).set_variable_latency_type(OUT_VLAT);
    RTM_CONSTRAINT_GRAPH& g = graph();
    g.add_domain_host_constraints();
    EXPECT_EQ(kind(RBF_EDGE::LATENCY), (std::vector<std::string>{"2->3:0", "3->2:0", "2->4:0", "4->2:0"}));
}

// Frozen nodes and slots, ties.
TEST_F(RtmFamiliesRegs, UnmovableAndTied)
{
    regs(3);
    const unsigned int ea = edge(m_regs[0].reg);
    const unsigned int eb = edge(m_regs[1].reg);
    node({}, {ea, eb});
    node({ea}, {});
    node({eb}, {});
    RTM_CONSTRAINT_GRAPH& g = graph();
    EXPECT_EQ(internal_error_text([&] { g.make_node_unmovable(0); }), "rdg_node_id != host_node_id");
    EXPECT_EQ(internal_error_text([&] { g.make_node_unmovable(NONE); }), "rdg_node_id != RDG_INVALID_EDGE_ID");
    g.make_node_unmovable(2);
    EXPECT_EQ(kind(RBF_EDGE::DONT_TOUCH), (std::vector<std::string>{"2->0:0", "0->2:0"}));

    g.tie_nodes_together(1, 1, ea, eb);
    EXPECT_TRUE(kind(RBF_EDGE::TIED).empty());
    // Common sources: only the destinations are tied.
    g.tie_edges_together(&m_rdg->get_edge(ea), &m_rdg->get_edge(eb));
    EXPECT_EQ(kind(RBF_EDGE::TIED), (std::vector<std::string>{"2->3:0", "3->2:0"}));
    EXPECT_EQ(find(3, 2, RBF_EDGE::TIED)->get_edge1(), eb);
    EXPECT_EQ(find(3, 2, RBF_EDGE::TIED)->get_edge2(), ea);

    g.make_reg_unmovable(s(2));  // no dual-graph edge: nothing
    g.make_reg_unmovable(s(1));
    EXPECT_EQ(kind(RBF_EDGE::DONT_TOUCH),
              (std::vector<std::string>{"2->0:0", "0->2:0", "1->0:0", "0->1:0", "3->0:0", "0->3:0"}));
}

// The restriction of a used slot, its checks and its batch form.
TEST_F(RtmFamiliesRegs, SlotRestriction)
{
    regs(3);
    chain(2);
    RTM_CONSTRAINT_GRAPH& g = graph();
    EXPECT_TRUE(g.restrict_used_slot_use(s(0), RBF_EDGE::RESTRICT_SLOT_USE));
    EXPECT_EQ(kind(RBF_EDGE::RESTRICT_SLOT_USE), (std::vector<std::string>{"2->1:-1"}));
    const RBF_EDGE* r = find(2, 1, RBF_EDGE::RESTRICT_SLOT_USE);
    EXPECT_EQ(r->get_edge1(), m_e[0]);
    EXPECT_EQ(r->get_edge2(), m_e[0]);

    RBF_EDGE* out = nullptr;
    EXPECT_EQ(internal_error_text([&] { g.add_slot_restriction_constraint(s(0), s(1), RBF_EDGE::BASIC, 0, 1, &out); }),
              "(edge_type == RBF_EDGE::ARCHITECTURAL) || (edge_type == RBF_EDGE::RESTRICT_SLOT_USE)");
    EXPECT_EQ(internal_error_text([&] {
                  g.restrict_used_slot_use(s(2), RBF_EDGE::ARCHITECTURAL);
              }).rfind("Could not find source slot ", 0),
              0u);
    EXPECT_TRUE(g.add_slot_restriction_constraint(s(0), s(1), RBF_EDGE::ARCHITECTURAL, 1, 2, &out));
    EXPECT_EQ(l_text(*out), "3->1:1");

    // Batch mode: queued (true, out cleared), inserted at the end.
    g.start_batch_constraint_update();
    out = reinterpret_cast<RBF_EDGE*>(&g);
    EXPECT_TRUE(g.add_slot_restriction_constraint(s(1), s(1), RBF_EDGE::RESTRICT_SLOT_USE, 0, 0, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(find(3, 2, RBF_EDGE::RESTRICT_SLOT_USE), nullptr);
    unsigned int added = 0;
    g.end_batch_constraint_update_for_non_timing(added);
    EXPECT_EQ(added, 1u);
    EXPECT_NE(find(3, 2, RBF_EDGE::RESTRICT_SLOT_USE), nullptr);
}

// Setup edges between slots and of a node to itself.
TEST_F(RtmFamiliesRegs, SetupEdges)
{
    regs(3);
    chain(2);
    RTM_CONSTRAINT_GRAPH& g = graph();
    const RTM_SLACK slack{-20, 1000};
    g.add_setup_constraint(s(0), s(1), false, RBF_EDGE::SETUP, slack, 0, {});
    g.add_setup_constraint(s(0), s(1), true, RBF_EDGE::HEURISTIC_SETUP, slack, 0, {});
    EXPECT_EQ(kind(RBF_EDGE::SETUP), (std::vector<std::string>{"2->2:-1"}));
    EXPECT_EQ(kind(RBF_EDGE::HEURISTIC_SETUP), (std::vector<std::string>{"2->2:0"}));
    EXPECT_EQ(g.find_edge(2, 2, RBF_EDGE::SETUP, -1, 0)->get_edge2(), m_e[1]);

    // A slot without a dual-graph edge still gives the self-loop.
    g.add_self_setup_constraint(s(2), 3, slack, 1);
    const RBF_EDGE* self = g.find_edge(3, 3, RBF_EDGE::SETUP, -1, 1);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->get_edge1(), NONE);

    g.start_batch_constraint_update();
    EXPECT_EQ(
        internal_error_text([&] { g.add_setup_constraint(s(0), s(1), false, RBF_EDGE::SETUP, slack, 32768, {}); }),
        "super_ct <= SHRT_MAX");
    g.add_setup_constraint(s(1), s(0), false, RBF_EDGE::SETUP, slack, 0, {});
    EXPECT_EQ(g.num_queued_constraints(), 1u);
    std::vector<unsigned int> counts(1, 0);
    g.end_batch_constraint_update_for_timing(counts);
    EXPECT_EQ(counts[0], 1u);
    EXPECT_NE(g.find_edge(3, 1, RBF_EDGE::SETUP, -1, 0), nullptr);
}

// Hold edges: weight, relaxation, skipped stretches and the batch form.
TEST_F(RtmFamiliesRegs, HoldEdges)
{
    regs(3);
    const unsigned int e0 = edge(m_regs[0].reg);
    const unsigned int e1 = edge(m_regs[1].reg);
    const unsigned int e2 = edge(m_regs[2].reg);
    node({e2}, {e0});  // 1
    node({e0}, {e1});  // 2
    node({e1}, {e2});  // 3
    RTM_CONSTRAINT_GRAPH& g = graph();
    RBF_EDGE* out = nullptr;
    // a = e0.src = 1, b = e1.dst = 3.
    EXPECT_TRUE(g.add_hold_constraint(s(0), s(1), RBF_EDGE::STATIC_HOLD, 2, 1, 30, 0, &out));
    EXPECT_EQ(l_text(*out), "3->1:-1");
    {
        BOOL_OPTION relax(CFG::RTM_RELAX_HOLD_CONSTRAINTS, true);
        EXPECT_TRUE(g.add_hold_constraint(s(0), s(1), RBF_EDGE::DYNAMIC_HOLD, 2, 1, 30, 0, &out));
        EXPECT_EQ(l_text(*out), "3->1:16382");
    }
    // From e1 to e0: a = 2, b = 2, a self loop.
    EXPECT_FALSE(g.add_hold_constraint(s(1), s(0), RBF_EDGE::STATIC_HOLD, 1, 1, 30, 0, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(internal_error_text([&] { g.add_hold_constraint(s(0), s(1), RBF_EDGE::SETUP, 1, 1, 0, 0, &out); }),
              "RBF_EDGE::is_hold(hold_type)");

    g.start_batch_constraint_update();
    out = reinterpret_cast<RBF_EDGE*>(&g);
    EXPECT_FALSE(g.add_hold_constraint(s(1), s(2), RBF_EDGE::STATIC_HOLD, 1, 3, 10, 0, &out));
    EXPECT_EQ(out, nullptr);
    unsigned int added = 0;
    g.end_batch_constraint_update_for_hold(added);
    EXPECT_EQ(added, 1u);
    EXPECT_NE(g.find_edge(1, 2, RBF_EDGE::STATIC_HOLD, 2, 0), nullptr);

    // The relaxed minimum-register edge of a bypassed slot.
    g.add_relaxed_ff_constraint(s(2), 0);
    EXPECT_NE(g.find_edge(3, 1, RBF_EDGE::BASIC, -1 + 16383, -1), nullptr);
}

namespace {
// Add-pipelining groups over registers under one parent instance: r0 .. r2
// in group "g", r3 in group "h"; each slot edge i runs from node 2i+1 to
// node 2i+2.
class RtmLatency : public RtmFamiliesRegs
{
protected:
    RtmLatency() : m_parent("top"), m_support(CFG::RTM_SUPPORT_ADD_PIPELINING, true), m_flow_state() {}
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i) m_regs.push_back(ff("r" + std::to_string(i)));
        for (int i = 0; i < 4; ++i) {
            m_names.push_back(std::make_unique<HDB_INSTANCE_NAME>("r" + std::to_string(i), &m_parent));
            m_names.back()->get_option_interface()->set_int(ACF_ADD_PIPELINING, 1);
            m_names.back()->get_option_interface()->set_string(ACF_ADD_PIPELINING_GROUP, i < 3 ? "g" : "h");
            m_regs[i].atom->set_instance_name(m_names.back().get());
            m_regs[i].atom->set_modifiable(true);
        }
        classify();
        for (int i = 0; i < 5; ++i) {
            m_e.push_back(edge(m_regs[i].reg));
            node({}, {m_e[i]});
            node({m_e[i]}, {});
        }
        graph();
    }
    // A solution with r[dst] - r[src] = d[i] on slot edge i.
    RTM_RETIMING_SOLUTION solution(const std::vector<int>& d) const
    {
        RTM_RETIMING_SOLUTION sol(m_rdg->get_num_nodes(), 0);
        for (size_t i = 0; i < d.size(); ++i) sol.set_r(static_cast<unsigned int>(2 * i + 2), d[i]);
        return sol;
    }
    HDB_INSTANCE_NAME m_parent;
    std::vector<std::unique_ptr<HDB_INSTANCE_NAME>> m_names;
    BOOL_OPTION m_support;
    RTM_FLOW_STATE m_flow_state;
};
}  // namespace

// Group edges fix every slot of a group to the group's largest change, are
// lowered one stage at a time and removed together.
TEST_F(RtmLatency, GroupEdgesLoweredAndRemoved)
{
    RTM_CONSTRAINT_GRAPH& g = *m_cg;
    std::string name;
    EXPECT_TRUE(g.get_add_pipelining_group_name(m_rdg->get_edge(m_e[0]), name));
    EXPECT_EQ(name, "g");
    EXPECT_FALSE(g.get_add_pipelining_group_name(m_rdg->get_edge(m_e[4]), name));

    RTM_RETIMING_SOLUTION sol = solution({1, 3, 2, 1});
    g.add_latency_constraints(m_flow_state, &sol);
    EXPECT_EQ(kind(RBF_EDGE::LATENCY), (std::vector<std::string>{"1->2:3", "2->1:-3", "3->4:3", "4->3:-3", "5->6:3",
                                                                 "6->5:-3", "7->8:1", "8->7:-1"}));
    EXPECT_EQ(g.latency_constraints_map().at("g").first, 3);
    // Adding again before removing would keep stale edges.
    EXPECT_EQ(internal_error_text([&] { g.add_latency_constraints(m_flow_state, &sol); }),
              "m_latency_constraints_map.find(name) == m_latency_constraints_map.end()");

    EXPECT_TRUE(g.update_latency_constraints("h"));
    EXPECT_EQ(l_text(*find(7, 8, RBF_EDGE::LATENCY)), "7->8:0");
    EXPECT_EQ(l_text(*find(8, 7, RBF_EDGE::LATENCY)), "8->7:0");
    EXPECT_FALSE(g.update_latency_constraints("h"));
    EXPECT_TRUE(l_logged("add_pipelining group: h is causing illegal solver but doesn't have a positive "
                         "original_num_additional_reg (0). update_latency_constraints failed."));
    EXPECT_EQ(internal_error_text([&] { g.update_latency_constraints("x"); }),
              "find_ret != m_latency_constraints_map.end()");

    g.remove_latency_constraints();
    EXPECT_TRUE(kind(RBF_EDGE::LATENCY).empty());
    EXPECT_TRUE(g.latency_constraints_map().empty());
    RTM_RETIMING_SOLUTION zero = solution({0, 0, 0, 0});
    g.add_latency_constraints(m_flow_state, &zero);
    EXPECT_EQ(kind(RBF_EDGE::LATENCY).size(), 8u);
    EXPECT_EQ(internal_error_text([&] { g.add_latency_constraints(m_flow_state, nullptr); }),
              "current_solution != nullptr");
}

// Tied edges chain consecutive slots of a group: three slots, eight edges.
TEST_F(RtmLatency, TiedEdgesChainConsecutiveSlots)
{
    m_cg->add_tied_latency_constraints(m_flow_state);
    EXPECT_EQ(kind(RBF_EDGE::LATENCY), (std::vector<std::string>{"1->3:0", "3->1:0", "2->4:0", "4->2:0", "3->5:0",
                                                                 "5->3:0", "4->6:0", "6->4:0"}));
}

// After a failed solve: cycles with timing edges are skipped, the group of
// the first cycle of latency edges is lowered.
TEST_F(RtmLatency, WrapperLowersTheGroupOfTheFirstNonTimingCycle)
{
    RTM_CONSTRAINT_GRAPH& g = *m_cg;
    RTM_RETIMING_SOLUTION sol = solution({2, 1, 1, 1});
    g.add_latency_constraints(m_flow_state, &sol);
    const unsigned long fwd = find(1, 2, RBF_EDGE::LATENCY)->get_id();
    const unsigned long bwd = find(2, 1, RBF_EDGE::LATENCY)->get_id();
    g.add_setup_constraint(s(0), s(0), false, RBF_EDGE::SETUP, RTM_SLACK{-5, 100}, 0, {});
    const unsigned long setup = g.find_edge(2, 1, RBF_EDGE::SETUP, -1, 0)->get_id();

    RTM_CONSTRAINT_GRAPH::NEW_NEG_CYCLES cycles{{fwd, setup}};
    EXPECT_FALSE(g.update_latency_constraints_wrapper(m_flow_state, cycles));
    cycles.push_back({fwd, bwd});
    EXPECT_TRUE(g.update_latency_constraints_wrapper(m_flow_state, cycles));
    EXPECT_EQ(g.latency_constraints_map().at("g").first, 1);
    EXPECT_EQ(l_text(*find(1, 2, RBF_EDGE::LATENCY)), "1->2:1");
}

namespace {
// Power-up bounds over a chain 1 -e0-> 2 -e1-> 3 -e2-> 4 of flip-flop slots
// whose power-up records the tests set.
class RtmPowerUp : public RtmFamiliesRegs
{
protected:
    void SetUp() override
    {
        regs(4);
        chain(3);
    }
    void care(int i, bool is_care) { m_map[s(i)] = RTM_POWER_UP{!is_care, false}; }
    RTM_CONSTRAINT_GRAPH::POWER_UP_MAP m_map;
};
}  // namespace

// A care register on an input slot stops forward moves across the node, on
// an output slot backward moves; a don't-touch slot suppresses both sides.
TEST_F(RtmPowerUp, CareBoundsAndDontTouchSlots)
{
    care(0, false);
    care(1, true);
    care(2, false);
    RTM_CONSTRAINT_GRAPH& g = graph();
    g.add_power_up_care_constraints(&m_map);
    // Node 3 has the care slot e1 coming in, node 2 has it going out.
    EXPECT_EQ(kind(RBF_EDGE::POWER_UP), (std::vector<std::string>{"2->0:0", "0->3:0"}));
    const RBF_EDGE* in = find(0, 3, RBF_EDGE::POWER_UP);
    EXPECT_EQ(g.power_up_key_map().at(in), KEY(m_e[1], 3, 1));
    EXPECT_EQ(g.power_up_support_map().at(KEY(m_e[1], 3, 1)), (std::set<KEY>{KEY(m_e[1], NONE, 0)}));
    std::set<unsigned int> support;
    g.get_support_edge_set(in, support);
    EXPECT_EQ(support, (std::set<unsigned int>{m_e[1]}));
    EXPECT_TRUE(g.is_power_up_skyhopable_edge(const_cast<RBF_EDGE*>(in)));

    EXPECT_EQ(internal_error_text([&] { g.get_support_edge_set(find(1, 2, RBF_EDGE::BASIC), support); }),
              "rbf_edge->get_type() == RBF_EDGE::POWER_UP");
    RTM_CONSTRAINT_GRAPH::POWER_UP_MAP empty;
    EXPECT_EQ(internal_error_text([&] { g.add_power_up_care_constraints(&empty); }),
              "Failed to find reg powers_up state for slot!");
}

TEST_F(RtmPowerUp, DontTouchSlotSuppressesBothSides)
{
    care(0, false);
    care(1, true);
    care(2, true);
    RTM_DONT_TOUCH dt(0, s(1));
    m_dt->add_dont_touch(dt);
    RTM_CONSTRAINT_GRAPH& g = graph();
    g.add_power_up_care_constraints(&m_map);
    // Nodes 2 and 3 touch the don't-touch slot; node 4 keeps its bound.
    EXPECT_EQ(kind(RBF_EDGE::POWER_UP), (std::vector<std::string>{"0->4:0"}));
}

// Failure bounds keep their first key; support sets follow keys through
// cycles; the relaxation makes the supporting registers don't-care.
TEST_F(RtmPowerUp, SupportSetsAndRelaxation)
{
    for (int i = 0; i < 3; ++i) care(i, true);
    RTM_CONSTRAINT_GRAPH& g = graph();
    const KEY a(m_e[0], 2, 5);
    const KEY b(m_e[1], 3, 6);
    EXPECT_TRUE(g.add_power_up_failure_constraint(2, false, 1, a));
    EXPECT_FALSE(g.add_power_up_failure_constraint(2, false, 1, b));
    const RBF_EDGE* lower = find(2, 0, RBF_EDGE::POWER_UP);
    EXPECT_EQ(l_text(*lower), "2->0:-1");
    EXPECT_EQ(g.power_up_key_map().at(lower), a);

    // a and b support each other: no leaf, no register.
    g.append_support_set(a, {b});
    g.append_support_set(b, {a});
    std::set<unsigned int> support;
    g.get_support_edge_set(a, support);
    EXPECT_TRUE(support.empty());
    g.append_support_set(b, {KEY(m_e[2], NONE, 0)});
    g.get_support_edge_set(a, support);
    EXPECT_EQ(support, (std::set<unsigned int>{m_e[2]}));

    // An upper bound with support and one without.
    const KEY c(m_e[1], 3, 1);
    EXPECT_TRUE(g.add_power_up_failure_constraint(3, true, 0, c));
    g.append_support_set(c, {KEY(m_e[1], NONE, 0)});
    EXPECT_TRUE(g.add_power_up_failure_constraint(4, true, 0, KEY(m_e[2], 4, 1)));
    {
        BOOL_OPTION hybrid(CFG::RTM_ENABLE_CCYCLE_HYBRID_RETIMING, false);
        g.relax_power_up_constraints(&m_map);
    }
    // Host -> node bounds stay; the lower bound is disabled and its support
    // register made don't-care.
    EXPECT_EQ(kind(RBF_EDGE::POWER_UP), (std::vector<std::string>{"0->3:0", "0->4:0"}));
    EXPECT_TRUE(m_map[s(2)].m_dont_care);
    EXPECT_FALSE(m_map[s(1)].m_dont_care);
    EXPECT_EQ(g.relaxed_power_up_regs(), (std::set<unsigned int>{m_e[2]}));
    EXPECT_EQ(g.power_up_key_map().size(), 0u);
    EXPECT_EQ(g.power_up_support_map().size(), 0u);
}

// Don't-care register levels up to the nearest care register.
TEST_F(RtmPowerUp, DontCareDepth)
{
    struct CASE
    {
        bool care0, care1, care2;
        int depth;
    };
    for (const CASE c : {CASE{true, false, false, 0}, CASE{false, true, false, 1}, CASE{false, false, true, 2},
                         CASE{false, false, false, 0x7FFFFFFF}}) {
        care(0, c.care0);
        care(1, c.care1);
        care(2, c.care2);
        if (m_cg == nullptr) graph();
        RTM_CONSTRAINT_GRAPH::RDG_NODE_ID_SET dead_end;
        EXPECT_EQ(m_cg->find_dont_care_depth(1, true, &m_map, dead_end), c.depth) << c.depth;
        // Backward from the last node meets the registers in reverse order.
        EXPECT_EQ(m_cg->find_dont_care_depth(4, false, &m_map, dead_end), c.care2   ? 0
                                                                          : c.care1 ? 1
                                                                          : c.care0 ? 2
                                                                                    : 0x7FFFFFFF);
    }
    // Beyond RTM_RAM_DSP_BOUNDED_SEARCH_DEPTH levels nothing counts.
    SCOPED_OPTION<RTM_CFG_INT, int> depth(CFG::RTM_RAM_DSP_BOUNDED_SEARCH_DEPTH, 2);
    care(0, false);
    care(1, false);
    care(2, true);
    RTM_CONSTRAINT_GRAPH::RDG_NODE_ID_SET dead_end;
    EXPECT_EQ(m_cg->find_dont_care_depth(1, true, &m_map, dead_end), 0x7FFFFFFF);
}

// Re-deriving the don't-touch edges after reasons were masked: masked
// nodes stay relaxed, the others return to weight 0.
TEST_F(RtmFamiliesRegs, DontTouchEdgesAreReDerived)
{
    RTM_CONSTRAINT_GRAPH& g = dont_touch_graph();
    EXPECT_EQ(kind(RBF_EDGE::DONT_TOUCH),
              (std::vector<std::string>{"1->0:0", "0->1:0", "2->0:0", "0->2:0", "3->0:0", "0->3:0"}));
    EXPECT_EQ(g.update_rdg_dt_weight(2, 5, 0), 0u);

    m_dt->get_dont_touch(3u)->m_relaxed_types = uint64_t{1} << RTM_DONT_TOUCH::DT_FAILED_EA;
    g.update_dont_touch_constraints();
    EXPECT_TRUE(l_logged("update dt: 6 DT before update; put back 4 after"));
    EXPECT_EQ(kind(RBF_EDGE::DONT_TOUCH),
              (std::vector<std::string>{"1->0:0", "0->1:0", "2->0:0", "0->2:0", "3->0:16383", "0->3:16383"}));
    // A relaxed pair is found whatever its re-based weight.
    RTM_RETIMING_SOLUTION step(m_rdg->get_num_nodes(), 0);
    step.set_r(3, 2);
    g.recalculate_weights(step);
    EXPECT_EQ(g.update_rdg_dt_weight(3, 16383, 0), 2u);
    EXPECT_EQ(l_text(*find(3, 0, RBF_EDGE::DONT_TOUCH)), "3->0:0");
}

// The walk with lifts: every record of both maps is handed to its lift once,
// under its key, before the walk reads it, so each step re-derives the edges
// as a lift followed by the plain walk would.
TEST_F(RtmFamiliesRegs, DontTouchLiftsActBeforeTheWalkReadsTheRecord)
{
    RTM_CONSTRAINT_GRAPH& g = dont_touch_graph();
    const uint64_t scc = uint64_t{1} << RTM_DONT_TOUCH::DT_SCC;
    const uint64_t failed_ea = uint64_t{1} << RTM_DONT_TOUCH::DT_FAILED_EA;
    struct CASE
    {
        bool lift_slot;
        bool lift_node;
        const char* log;
        std::vector<std::string> edges;
    };
    // In sequence: each step starts from the weights the one before left.
    const std::vector<CASE> cases = {
        {false, false, "update dt: 6 DT before update; put back 6 after",
         {"1->0:0", "0->1:0", "2->0:0", "0->2:0", "3->0:0", "0->3:0"}},
        {true, false, "update dt: 6 DT before update; put back 2 after",
         {"1->0:16383", "0->1:16383", "2->0:16383", "0->2:16383", "3->0:0", "0->3:0"}},
        {false, true, "update dt: 2 DT before update; put back 4 after",
         {"1->0:0", "0->1:0", "2->0:0", "0->2:0", "3->0:16383", "0->3:16383"}},
        {true, true, "update dt: 4 DT before update; put back 0 after",
         {"1->0:16383", "0->1:16383", "2->0:16383", "0->2:16383", "3->0:16383", "0->3:16383"}},
    };
    for (const CASE& c : cases) {
        m_dt->get_dont_touch(s(0))->m_relaxed_types = 0;
        m_dt->get_dont_touch(3u)->m_relaxed_types = 0;
        std::vector<int> slots;
        std::vector<unsigned int> nodes;
        g.update_dont_touch_constraints(
            [&](int slot, RTM_DONT_TOUCH& dt) {
                slots.push_back(slot);
                if (c.lift_slot) dt.m_relaxed_types |= scc;
            },
            [&](unsigned int node, RTM_DONT_TOUCH& dt) {
                nodes.push_back(node);
                if (c.lift_node) dt.m_relaxed_types |= failed_ea;
            });
        EXPECT_EQ(slots, std::vector<int>{s(0)}) << c.log;
        EXPECT_EQ(nodes, std::vector<unsigned int>{3u}) << c.log;
        ASSERT_FALSE(rtm_channel_lines().empty());
        EXPECT_NE(rtm_channel_lines().back().find(c.log), std::string::npos) << rtm_channel_lines().back();
        EXPECT_EQ(kind(RBF_EDGE::DONT_TOUCH), c.edges) << c.log;
    }
}

// Forward-only synchronizer edges and their relaxation, once per edge.
TEST_F(RtmFamiliesRegs, SynchronizerEdges)
{
    regs(3);
    chain(2);
    m_sync->add_synchronizer_slot(s(1));
    m_sync->add_synchronizer_slot(s(2));  // no dual-graph edge: nothing
    RTM_CONSTRAINT_GRAPH& g = graph();
    EXPECT_EQ(kind(RBF_EDGE::SYNCHRONIZER_FW_ONLY), (std::vector<std::string>{"3->0:0"}));
    const RBF_EDGE* e = find(3, 0, RBF_EDGE::SYNCHRONIZER_FW_ONLY);
    EXPECT_TRUE(m_info.find(e->get_debug_id())->is_synchronizer());
    g.update_synchronizer_fw_only_constraints();
    EXPECT_TRUE(l_logged("Updated 1 forward-only synchronizer constraints"));
    EXPECT_EQ(e->get_weight(), 16383);
    msg_clear_records();
    g.update_synchronizer_fw_only_constraints();
    EXPECT_TRUE(l_logged("Updated 0 forward-only synchronizer constraints"));
    EXPECT_EQ(e->get_weight(), 16383);
}

// Exception edges and their side information, queued and direct.
TEST_F(RtmFamiliesRegs, ExceptionEdges)
{
    regs(3);
    chain(2);
    RTM_CONSTRAINT_GRAPH& g = graph();
    const RBF_EDGE_INFO_EXCEPTION min_side(RBF_EDGE_INFO_EXCEPTION::MIN_SIDE);
    const RBF_EDGE_INFO_EXCEPTION cap_side(RBF_EDGE_INFO_EXCEPTION::CAPACITY_SIDE);
    g.start_batch_constraint_update();
    EXPECT_TRUE(g.add_exception_constraint(2, 1, m_e[0], cap_side, nullptr));
    EXPECT_TRUE(g.add_exception_constraint(1, 2, m_e[0], min_side, nullptr));
    EXPECT_TRUE(g.add_exception_constraint(1, 2, m_e[0], min_side, nullptr));
    unsigned int added = 0;
    g.end_batch_constraint_update_for_non_timing(added);
    EXPECT_EQ(added, 2u);
    EXPECT_EQ(kind(RBF_EDGE::EXCEPTION), (std::vector<std::string>{"1->2:0", "2->1:0"}));
    EXPECT_EQ(m_info.find(find(1, 2, RBF_EDGE::EXCEPTION)->get_debug_id())->get_exception().m_edge_type, 0u);
    EXPECT_EQ(m_info.find(find(2, 1, RBF_EDGE::EXCEPTION)->get_debug_id())->get_exception().m_edge_type, 1u);

    // Direct: the information is recorded with or without an out pointer.
    EXPECT_TRUE(g.add_exception_constraint(2, 3, m_e[1], min_side, nullptr));
    RBF_EDGE* out = nullptr;
    EXPECT_FALSE(g.add_exception_constraint(2, 3, m_e[1], min_side, &out));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(m_info.find(out->get_debug_id())->get_exception().m_edge_type, 0u);
}

namespace {
// RAM blocks whose two buried registers are unconnected pairs.
class RtmBlocks : public RtmConstraintFamilies
{
protected:
    RtmBlocks() : m_fix(CFG::RTM_FIX_BLOCK_CONNECTIVITY_IN_CONSTRAINT_GRAPH, true) {}
    void pair_edges(const std::pair<TDB_NODE*, TDB_NODE*>& p, bool both)
    {
        const unsigned int a = edge(p.first);
        node({}, {a});
        node({a}, {});
        if (!both) return;
        const unsigned int b = edge(p.second);
        node({}, {b});
        node({b}, {});
    }
    bool has_reason(const TDB_NODE* keeper, int type) const
    {
        const RTM_DONT_TOUCH* dt = m_dt->get_dont_touch(slot(keeper));
        return dt != nullptr && dt->m_types.test(type);
    }
    BOOL_OPTION m_fix;
};
}  // namespace

// One clock: the pair is tied. Two clocks: both slots don't-touch (19) and
// frozen. A partner outside the dual graph: the other don't-touch (23).
TEST_F(RtmBlocks, PairsAreTiedOrFrozen)
{
    TDB_NODE* c1 = clock_source("c1");
    TDB_NODE* c2 = clock_source("c2");
    const auto same = ram("same", c1, c1);
    const auto dual = ram("dual", c1, c2);
    const auto half = ram("half", c2, c2);
    classify();
    pair_edges(same, true);   // nodes 1..4
    pair_edges(dual, true);   // nodes 5..8
    pair_edges(half, false);  // nodes 9, 10
    RTM_CONSTRAINT_GRAPH& g = graph();
    EXPECT_EQ(RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(dual.first, m_mgr->drix_util()), c1->get_oterm());
    EXPECT_EQ(RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(dual.second, m_mgr->drix_util()),
              c2->get_oterm());
    g.add_block_constraints();

    EXPECT_EQ(kind(RBF_EDGE::TIED), (std::vector<std::string>{"1->3:0", "3->1:0", "2->4:0", "4->2:0", "5->7:0",
                                                              "7->5:0", "6->8:0", "8->6:0"}));
    EXPECT_FALSE(m_dt->dont_touch_exists(slot(same.first)));
    EXPECT_TRUE(has_reason(dual.first, 19));
    EXPECT_TRUE(has_reason(dual.second, 19));
    EXPECT_TRUE(has_reason(half.first, 23));
    EXPECT_EQ(kind(RBF_EDGE::DONT_TOUCH),
              (std::vector<std::string>{"5->0:0", "0->5:0", "6->0:0", "0->6:0", "7->0:0", "0->7:0", "8->0:0", "0->8:0",
                                        "9->0:0", "0->9:0", "10->0:0", "0->10:0"}));

    BOOL_OPTION hacky(CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS, true);
    EXPECT_EQ(internal_error_text([&] { g.add_block_constraints(); }),
              "!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
}

// Clock sources traced from a register's clock edge.
TEST_F(RtmConstraintFamilies, ClockSourceOfAKeeper)
{
    TDB_NODE* c1 = clock_source("c1");
    TDB_NODE* c2 = clock_source("c2");
    const FF a = ff("a");
    const FF b = ff("b");
    const DRIX::UTIL util(&m_device);
    // An unconnected clock input traces to nothing.
    EXPECT_EQ(RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(a.reg, util), nullptr);
    // Through a buffer node with one fan-in.
    TDB_NODE* buf = m_tdb.create_node("buf", 0);
    m_tdb.create_edge_internal(c1, buf, COMB);
    m_tdb.create_edge_internal(buf, m_tdb.get_edge(a.reg->fanin_edges().head())->get_src_node(), COMB);
    EXPECT_EQ(RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(a.reg, util), c1->get_oterm());
    // Two clock edges from different sources.
    TDB_NODE* clk_b2 = m_tdb.create_node("b|clk2", 0);
    m_tdb.create_edge_internal(c1, m_tdb.get_edge(b.reg->fanin_edges().head())->get_src_node(), COMB);
    m_tdb.create_edge_internal(c2, clk_b2, COMB);
    m_tdb.create_edge_internal(clk_b2, b.reg, CLOCK_EDGE);
    EXPECT_EQ(internal_error_text([&] {
                  RTM_NEAREST_CLOCK_MAP::get_clock_oterm_from_keeper_node(b.reg, util);
              }).rfind("Found two different clocks driving ", 0),
              0u);
}

// Variable-latency limits per node and direction, and their relaxation.
TEST_F(RtmFamiliesRegs, VariableLatencyLimits)
{
    regs(0);
    for (int i = 0; i < 4; ++i) node({}, {});
    m_rdg->get_node(1).set_variable_latency_type(IN_VLAT);
    m_rdg->get_node(2).set_variable_latency_type(RAM_READ_VLAT);
    m_rdg->get_node(3).set_variable_latency_type(IN_VLAT);
    m_rdg->get_node(3).set_variable_latency_type(OUT_VLAT);
    RTM_VLAT_INFO info(nullptr, nullptr, *m_mgr, &m_view);
    info.add_rtm_vlat_info_node(1, {}, {}, IN_VLAT);
    info.add_rtm_vlat_info_node(2, {}, {}, RAM_READ_VLAT);
    info.add_rtm_vlat_info_node(3, {}, {}, IN_VLAT);
    RTM_CONSTRAINT_GRAPH& g = graph();
    // Enter 2, leave 3. IN: forward 2, backward 3 (max 3); OUT: forward 3
    // (max 3), backward 2; the RAM kinds 0 both ways.
    g.add_vlat_constraints(2, 3, &info, nullptr);
    EXPECT_EQ(kind(RBF_EDGE::VLAT_LIMIT),
              (std::vector<std::string>{"0->1:2", "1->0:3", "0->2:0", "2->0:0", "0->3:2", "3->0:2"}));
    EXPECT_EQ(info.get_rtm_vlat_info_node(1)->get_info(IN_VLAT).m_limit_max[VLAT_BACKWARD], 3);

    SCOPED_OPTION<decltype(CFG::RTM_SKYHOP_VERBOSE), bool> verbose(CFG::RTM_SKYHOP_VERBOSE, true);
    // Backward IN limit 3 is at its maximum 3.
    g.update_vlat_constraints(1, IN_VLAT, VLAT_BACKWARD, 1, info);
    EXPECT_TRUE(l_logged("Skyhop: NOT updating edge 1 -> 0 weight 3, vlat_limit 3, because of max limit: node 3 "
                         "group 4"));
    EXPECT_TRUE(l_logged("Updated 0 vlat constraints of type IN_VLAT and direction VLAT_BACKWARD by 1"));
    // Forward IN has no maximum: both IN nodes rise; node 3's overall
    // forward limit comes from OUT (3) after the rise, so its edge gains 1.
    g.update_vlat_constraints(1, IN_VLAT, VLAT_FORWARD, 1, info);
    EXPECT_TRUE(l_logged("Updated 2 vlat constraints of type IN_VLAT and direction VLAT_FORWARD by 1"));
    EXPECT_EQ(l_text(*find(0, 1, RBF_EDGE::VLAT_LIMIT)), "0->1:3");
    EXPECT_EQ(l_text(*find(0, 3, RBF_EDGE::VLAT_LIMIT)), "0->3:3");
    g.update_vlat_constraints(1, IN_VLAT, VLAT_FORWARD, 1, info);
    EXPECT_EQ(l_text(*find(0, 1, RBF_EDGE::VLAT_LIMIT)), "0->1:4");
    EXPECT_EQ(l_text(*find(0, 3, RBF_EDGE::VLAT_LIMIT)), "0->3:3");
    EXPECT_EQ(info.get_rtm_vlat_info_node(3)->get_info(IN_VLAT).m_limit[VLAT_FORWARD], 4);
    EXPECT_EQ(internal_error_text([&] { g.update_vlat_constraints(1, 5, VLAT_FORWARD, 1, info); }),
              "Invalid vlat type");
}

// A node's limit per direction is the smallest non-negative one over the
// kinds, taken from the limit field or from the maximum field.
TEST(RtmVlatInfoNode, NodeLimitsAreTheSmallestSetValueOfTheirField)
{
    RTM_VLAT_INFO_NODE node(1, nullptr);
    EXPECT_EQ(node.get_node_limit(VLAT_FORWARD), -1);
    EXPECT_EQ(node.get_node_limit_max(VLAT_FORWARD), -1);
    node.get_info(IN_VLAT).m_limit[VLAT_FORWARD] = 5;
    node.get_info(OUT_VLAT).m_limit[VLAT_FORWARD] = 2;
    node.get_info(OUT_VLAT).m_limit[VLAT_BACKWARD] = 7;
    node.get_info(RAM_READ_VLAT).m_limit[VLAT_BACKWARD] = 0;
    node.get_info(IN_VLAT).m_limit_max[VLAT_FORWARD] = 9;
    node.get_info(RAM_READ_VLAT).m_limit_max[VLAT_FORWARD] = 4;
    EXPECT_EQ(node.get_node_limit(VLAT_FORWARD), 2);
    EXPECT_EQ(node.get_node_limit(VLAT_BACKWARD), 0);
    EXPECT_EQ(node.get_node_limit_max(VLAT_FORWARD), 4);
    EXPECT_EQ(node.get_node_limit_max(VLAT_BACKWARD), -1);
    EXPECT_EQ(node.get_limiting_type(VLAT_FORWARD), OUT_VLAT);
    EXPECT_EQ(node.get_limiting_type(VLAT_BACKWARD), RAM_READ_VLAT);
}

// RAM read/write latency pairs and their relaxation.
TEST_F(RtmConstraintFamilies, RamReadWriteLatency)
{
    const FF a = ff("a");
    const FF b = ff("b");
    // The connect node between the pair's registers: a's output node.
    TDB_NODE* bridge = m_tdb.get_edge(a.reg->fanout_edges().head())->get_dst_node();
    m_tdb.create_edge_internal(bridge, b.reg, SYN);
    classify();
    const unsigned int ea = edge(a.reg);
    const unsigned int eb = edge(b.reg);
    node({}, {ea});
    node({ea}, {eb});
    node({eb}, {});
    RTM_RAM_RW_LATENCY_INFO table;
    table.m_latency_info[{1u, 3u}] = RTM_RAM_RW_LATENCY_EDGE_INFO(1, -1, bridge->get_id());
    RTM_CONSTRAINT_GRAPH& g = graph();
    EXPECT_EQ(internal_error_text([&] { g.add_ram_rw_latency_constraints(&table); }),
              "RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
    BOOL_OPTION hacky(CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS, true);
    EXPECT_EQ(internal_error_text([&] { g.add_ram_rw_latency_constraints(nullptr); }), "ram_rw_latency_info");
    g.add_ram_rw_latency_constraints(&table);
    const RBF_EDGE* e = find(1, 3, RBF_EDGE::RAM_RW_LATENCY_LIMIT);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(l_text(*e), "1->3:1");
    EXPECT_EQ(e->get_edge1(), ea);
    EXPECT_EQ(e->get_edge2(), eb);
    g.update_ram_rw_latency_constraints(2, &table);
    EXPECT_EQ(l_text(*e), "1->3:3");
    EXPECT_EQ((table.m_latency_info[{1u, 3u}].m_latency_limit), 3);

    // A connect node must have one fan-out.
    m_tdb.create_edge_internal(bridge, m_tdb.create_node("extra", 0), COMB);
    EXPECT_EQ(internal_error_text([&] { g.add_ram_rw_latency_constraints(&table); }),
              "connect_node->fanout_edges_size(rnl_netlist) == 1");
}

// Buried slots are bounded by the don't-care register levels around them;
// a destination reached from an earlier buried slot is not bounded again.
TEST_F(RtmConstraintFamilies, RamDspBounds)
{
    TDB_NODE* c = clock_source("c");
    const auto m = ram("m", c, c);
    const FF f = ff("f");
    classify();
    const unsigned int ew = edge(m.first);
    const unsigned int er = edge(m.second);
    const unsigned int ef = edge(f.reg);
    node({}, {ew});        // 1
    node({ew, er}, {ef});  // 2
    node({}, {er});        // 3
    node({ef}, {});        // 4
    RTM_CONSTRAINT_GRAPH::POWER_UP_MAP map;
    map[slot(f.reg)] = RTM_POWER_UP{false, false};
    RTM_CONSTRAINT_GRAPH& g = graph();
    SCOPED_OPTION<RTM_CFG_BOOL, bool> verbose(CFG::RTM_INITIAL_CONDITION_DONT_CARE_VERBOSE, true);
    g.add_ram_dsp_bounded_constraints(&map);
    EXPECT_EQ(kind(RBF_EDGE::BOUNDED), (std::vector<std::string>{"2->0:0"}));
    EXPECT_TRUE(l_logged("is forward 0, backward 2147483647"));
    EXPECT_TRUE(l_logged("is forward -1, backward 2147483647"));
}
