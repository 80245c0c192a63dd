// Set-up shared by the engine's netlist and graph tests: a hand-built host
// timing netlist in the host's shapes, the objects a dual-graph build reads
// (over that netlist or over a bundled example design), hand-made dual graphs
// and constraint graphs over them.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/restrictions/rtm_synchronizer.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "tests/support/rtm_test_run_state.h"

// Sets an engine option for the scope.
template <class OPTION, class VALUE = decltype(OPTION::m_value)>
class SCOPED_OPTION
{
public:
    SCOPED_OPTION(OPTION& option, VALUE value) : m_option(option), m_old(option.m_value) { option.m_value = value; }
    ~SCOPED_OPTION() { m_option.m_value = m_old; }
    SCOPED_OPTION(const SCOPED_OPTION&) = delete;
    SCOPED_OPTION& operator=(const SCOPED_OPTION&) = delete;

private:
    OPTION& m_option;
    VALUE m_old;
};

// ---------------------------------------------------------------------------
// Host netlists
// ---------------------------------------------------------------------------

// A host timing netlist built by hand in the host's shapes (a flip-flop is
// its data and clock input nodes, a register node and an output-term node; a
// LUT its input and output nodes; a pin one node with one term), with its
// atoms, a host view over it, and the device and timing database made
// current for the object's lifetime.
class RTM_TEST_HOST_NETLIST
{
public:
    struct FF
    {
        CDB_ATOM_NODE* atom = nullptr;
        TDB_NODE* d = nullptr;
        TDB_NODE* clk = nullptr;
        TDB_NODE* reg = nullptr;
        TDB_NODE* q = nullptr;  // null when made without an output node
    };
    struct LUT
    {
        CDB_ATOM_NODE* atom = nullptr;
        TDB_NODE* in = nullptr;
        TDB_NODE* out = nullptr;
    };
    // Two flip-flops a and b, a.q -> l -> b.d.
    struct CHAIN
    {
        FF a;
        LUT l;
        FF b;
    };

    // `debug_log`: the "rtm" debug channel records at level 2 meanwhile.
    explicit RTM_TEST_HOST_NETLIST(bool debug_log = true, int sites_per_block = 12)
        : m_device(4, 3, sites_per_block),
          m_view(&m_tdb, nullptr),
          m_debug_log(debug_log)
    {
        DMGR_UTILITY::set_current_device(&m_device);
        m_tdb.add_corner("slow");
        sta_get_db_mgr()->set_current(&m_tdb, nullptr);
        if (m_debug_log) msg_set_debug_channel("rtm", 2);
    }
    ~RTM_TEST_HOST_NETLIST()
    {
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        DMGR_UTILITY::set_current_device(nullptr);
        if (m_debug_log) msg_set_debug_channel("rtm", -1);
    }
    RTM_TEST_HOST_NETLIST(const RTM_TEST_HOST_NETLIST&) = delete;
    RTM_TEST_HOST_NETLIST& operator=(const RTM_TEST_HOST_NETLIST&) = delete;

    TDB_NODE* node(const std::string& name, unsigned int flags = 0, const CDB_ATOM_NODE* atom = nullptr)
    {
        return m_tdb.create_node(name, flags, atom == nullptr ? -1 : atom->get_id());
    }
    // Timed (worst-case slack 0) when m_timed_edges is set.
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB)
    {
        TDB_EDGE* e = m_tdb.create_edge_internal(s, d, t);
        if (m_timed_edges) e->set_wc_slack(0);
        return e;
    }
    // A node of the atom's cell (made on first use), named "hpath|name".
    TDB_NODE* cell_node(CDB_ATOM_NODE* atom, const std::string& name, unsigned int flags)
    {
        TDB_NETLIST_CELL* cell = m_tdb.get_cell_from_atom_id(atom->get_id());
        if (cell == nullptr) cell = m_tdb.create_cell(atom->get_id(), atom);
        TDB_NODE* n = node(atom->get_string_hpath() + "|" + name, flags, atom);
        m_tdb.add_node_to_cell(cell, n);
        return n;
    }
    FF ff(const std::string& name, bool with_q = true, int location = -1)
    {
        FF f;
        f.atom = m_atoms.create_atom(CDB_ATOM_KIND_FF, name);
        f.atom->set_location_index(location);
        CDB_ATOM_ITERM* d = m_atoms.add_iterm(f.atom, DB_IPORT_D, 0, "d");
        CDB_ATOM_ITERM* c = m_atoms.add_iterm(f.atom, DB_IPORT_CLK, 0, "clk");
        CDB_ATOM_OTERM* q = m_atoms.add_oterm(f.atom, DB_OPORT_REG_OUT, 0, "q");
        f.d = cell_node(f.atom, "d", 0);
        m_tdb.set_node_iterm(f.d, d);
        f.clk = cell_node(f.atom, "clk", 0);
        m_tdb.set_node_iterm(f.clk, c);
        f.reg = cell_node(f.atom, "reg", TDB_NODE_FLAG_REG);
        edge(f.d, f.reg, TDB_EDGE_FANIN_TYPE_SYNCH);
        edge(f.clk, f.reg, TDB_EDGE_FANIN_TYPE_CLOCK);
        if (with_q) {
            f.q = cell_node(f.atom, "q", 0);
            m_tdb.set_node_oterm(f.q, q);
            edge(f.reg, f.q);
        }
        return f;
    }
    LUT lut(const std::string& name, int location = -1)
    {
        LUT l;
        l.atom = m_atoms.create_atom(CDB_ATOM_KIND_LUT, name);
        l.atom->set_location_index(location);
        CDB_ATOM_ITERM* in = m_atoms.add_iterm(l.atom, DB_IPORT_DATAIN, 0, "in");
        CDB_ATOM_OTERM* out = m_atoms.add_oterm(l.atom, DB_OPORT_COMBOUT, 0, "out");
        l.in = cell_node(l.atom, "in", 0);
        m_tdb.set_node_iterm(l.in, in);
        l.out = cell_node(l.atom, "out", 0);
        m_tdb.set_node_oterm(l.out, out);
        edge(l.in, l.out);
        return l;
    }
    // An input pin (one output term) or an output pin (one input term).
    TDB_NODE* pin(const std::string& name, bool with_oterm)
    {
        CDB_ATOM_NODE* atom = m_atoms.create_atom(with_oterm ? CDB_ATOM_KIND_INPUT : CDB_ATOM_KIND_OUTPUT, name);
        TDB_NODE* n = cell_node(atom, "pad", TDB_NODE_FLAG_PIN);
        if (with_oterm)
            m_tdb.set_node_oterm(n, m_atoms.add_oterm(atom, 0, 0, "o"));
        else
            m_tdb.set_node_iterm(n, m_atoms.add_iterm(atom, DB_IPORT_PADIN, 0, "i"));
        return n;
    }
    // A routing-element node with a register site: a keeper anchored at
    // itself.
    TDB_NODE* re_site(const std::string& name)
    {
        const unsigned int gid = m_device.add_routing_element(1, 0, DEV_RE_KIND_WIRE, true);
        TDB_NODE* n = node(name);
        m_tdb.register_node_with_re_gid(n, gid);
        return n;
    }
    // a.q -> l -> b.d; with m_join_atoms the atom terms are connected too.
    void join(const FF& a, const LUT& l, const FF& b)
    {
        if (m_join_atoms) {
            m_atoms.connect(a.atom->get_output_term_by_type(DB_OPORT_REG_OUT),
                            l.atom->get_input_term_by_type(DB_IPORT_DATAIN));
            m_atoms.connect(l.atom->get_output_term_by_type(DB_OPORT_COMBOUT),
                            b.atom->get_input_term_by_type(DB_IPORT_D));
        }
        edge(a.q, l.in);
        edge(l.out, b.d);
    }
    // Flip-flops "a" and "b" joined by LUT "l", made in that order. (C++17
    // lambdas cannot capture structured bindings: tests whose lambdas use
    // the parts declare them one by one.)
    CHAIN chain()
    {
        CHAIN c;
        c.a = ff("a");
        c.l = lut("l");
        c.b = ff("b");
        join(c.a, c.l, c.b);
        return c;
    }

    DEV_DEVICE m_device;
    CDB_ATOM_NETLIST m_atoms;
    TDB_NETLIST m_tdb;
    RNL_NETLIST m_view;
    bool m_timed_edges = false;  // edge() sets worst-case slack 0
    bool m_join_atoms = false;   // join() connects the atom terms too

private:
    bool m_debug_log;
};

// ---------------------------------------------------------------------------
// Dual graphs
// ---------------------------------------------------------------------------

// The record of a valid slot edge.
inline PARAMS_FOR_EDGE_CREATION rtm_test_slot_params(int slot, int count = 0, int capacity = 1, int min = 0)
{
    PARAMS_FOR_EDGE_CREATION p;
    p.m_drix_slot_id = slot;
    p.m_count = count;
    p.m_capacity = capacity;
    p.m_min = min;
    p.m_is_valid = true;
    return p;
}

// One slot edge of a hand-made dual graph: its ends, register numbers and
// slot (negative: the edge's id).
struct RTM_TEST_EDGE
{
    unsigned int src;
    unsigned int dst;
    int count = 0;
    int capacity = 1;
    int min = 0;
    int slot = -1;
};

// Fills an empty graph with the host node 0, nodes 1 .. num_nodes-1 and the
// edges (a node at both ends of an edge holds it as a self-loop), and
// finalizes its edges.
inline void rtm_test_fill_dual_graph(RTM_DUAL_GRAPH& graph, unsigned int num_nodes,
                                     const std::vector<RTM_TEST_EDGE>& edges)
{
    graph.create_host_node();
    std::vector<std::vector<unsigned int>> in(num_nodes), out(num_nodes);
    for (unsigned int e = 0; e < edges.size(); ++e) {
        const RTM_TEST_EDGE& plan = edges[e];
        const int slot = plan.slot < 0 ? static_cast<int>(e) : plan.slot;
        graph.create_edge(rtm_test_slot_params(slot, plan.count, plan.capacity, plan.min));
        out[plan.src].push_back(e);
        in[plan.dst].push_back(e);
    }
    for (unsigned int n = 1; n < num_nodes; ++n) graph.create_node(in[n], out[n]);
    graph.finalize_edges();
}

// The incoming (`in`) or outgoing edge ids of a dual-graph node.
inline std::vector<unsigned int> rtm_test_node_edges(const RTM_DUAL_GRAPH& graph, unsigned int id, bool in)
{
    const RDG_NODE& n = graph.get_node(id);
    const unsigned int end = in ? n.in_end() : n.out_end();
    std::vector<unsigned int> out;
    for (unsigned int o = in ? n.in_begin() : n.out_begin(); o < end; ++o)
        out.push_back(graph.get_combined_edge_from_offset(o));
    return out;
}

// A built dual graph as data, in id order: per node its edge lists and
// variable-latency flags, per edge its slot, ends and register numbers; and
// the netlist-node map.
struct RTM_TEST_GRAPH_DATA
{
    std::vector<std::tuple<std::vector<unsigned int>, std::vector<unsigned int>, unsigned int>> nodes;
    std::vector<std::tuple<int, unsigned int, unsigned int, int, int, int>> edges;
    std::vector<unsigned int> node_map;

    RTM_TEST_GRAPH_DATA(const RTM_DUAL_GRAPH& graph, const NODE_TO_RDG_NODE_ID& map)
    {
        for (unsigned int n = 0; n < graph.get_num_nodes(); ++n)
            nodes.emplace_back(rtm_test_node_edges(graph, n, true), rtm_test_node_edges(graph, n, false),
                               graph.get_node(n).get_vlat_flags());
        for (unsigned int e = 0; e < graph.get_num_edges(); ++e) {
            const RDG_EDGE& edge = graph.get_edge(e);
            edges.emplace_back(edge.get_drix_slot_id(), edge.get_src_node_id(), edge.get_dst_node_id(),
                               edge.get_reg_count(), edge.get_reg_capacity(), edge.get_reg_min());
        }
        for (unsigned int i = 0; i < map.size(); ++i) node_map.push_back(map.get_id(static_cast<int>(i)));
    }
    bool operator==(const RTM_TEST_GRAPH_DATA& o) const
    {
        return nodes == o.nodes && edges == o.edges && node_map == o.node_map;
    }
};

// ---------------------------------------------------------------------------
// Dual-graph build inputs
// ---------------------------------------------------------------------------

// Empties the sets an analysis filled, for tests that fill them by hand.
inline void rtm_test_clear_vlat_cuts(RTM_VARIABLE_LATENCY& vlat)
{
    vlat.m_cut_nodes.clear();
    vlat.m_input_extended_cut_nodes.clear();
    vlat.m_output_extended_cut_nodes.clear();
    vlat.m_traversed_nodes.clear();
    vlat.m_extended_cut_edges.clear();
}

// The objects a dual-graph build reads over one host timing netlist: the
// slot manager, skip rules, variable-latency analysis, synchronizers,
// don't-touch store, an empty dual graph and its node map, made in the order
// a compile makes them. The owner sets m_cap first.
class RTM_TEST_BUILD_INPUTS
{
public:
    RTM_TEST_BUILD_INPUTS() = default;
    ~RTM_TEST_BUILD_INPUTS() { release_build_inputs(); }
    RTM_TEST_BUILD_INPUTS(const RTM_TEST_BUILD_INPUTS&) = delete;
    RTM_TEST_BUILD_INPUTS& operator=(const RTM_TEST_BUILD_INPUTS&) = delete;

    // Makes every input afresh over the netlist as it is now; `rtm` is the
    // retiming netlist behind `view`, if any. Hand-built netlists carry no
    // worst slacks, so the variable-latency analysis would take each of them
    // for one region: its cuts are dropped unless `keep_vlat_cuts` (tests
    // add their own by hand).
    void make_build_inputs(RNL_NETLIST* view, TDB_NETLIST* tdb, CDB_ATOM_NETLIST* atoms, RTM_DYGR* dygr = nullptr,
                           bool early = false, RTM_NETLIST* rtm = nullptr, bool keep_vlat_cuts = false)
    {
        m_mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(view, early, rtm, nullptr, dygr, nullptr);
        m_mgr->initialize_rtm_drix_slot_info(tdb, *m_cap, atoms);
        m_skip = std::make_unique<RTM_SKIP>(&m_ksf, *m_mgr, false, false);
        m_vlat = std::make_unique<RTM_VARIABLE_LATENCY>(*m_skip, *m_mgr, nullptr);
        if (!keep_vlat_cuts) rtm_test_clear_vlat_cuts(*m_vlat);
        m_skip->initialize_with_netlist(m_vlat.get());
        // The synchronizer search asks the host atom-modification manager.
        AMM_ATOM_MOD_MANAGER::get(true);
        m_sync = std::make_unique<RTM_SYNCHRONIZER>(*m_mgr);
        m_dt = std::make_unique<RTM_DONT_TOUCH_MGR>(m_skip.get(), &m_ksf, nullptr, *m_mgr, atoms, false, false, early);
        m_rdg = std::make_unique<RTM_DUAL_GRAPH>(*m_mgr);
        m_node_map = NODE_TO_RDG_NODE_ID(static_cast<unsigned int>(tdb->get_node_count()), view);
    }
    // Drops the inputs, users first.
    void release_build_inputs()
    {
        m_rdg.reset();
        m_dt.reset();
        m_sync.reset();
        if (m_skip != nullptr) m_skip->set_netlist_invalid();
        m_vlat.reset();
        m_skip.reset();
        m_mgr.reset();
    }

    int slot_of(const TDB_NODE* keeper) const { return m_mgr->get_id_from_keeper_site(RNL_NODE_P(keeper)); }
    // Whether the dual-graph node has a don't-touch record of the type.
    bool has_dt(unsigned int rdg_node_id, int type) const
    {
        const RTM_DONT_TOUCH* dt = m_dt->get_dont_touch(rdg_node_id);
        return dt != nullptr && dt->m_types.test(type);
    }

    RTM_KSF m_ksf{nullptr, true};
    std::unique_ptr<RTM_NODE_CAPACITY> m_cap;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_mgr;
    std::unique_ptr<RTM_SKIP> m_skip;
    std::unique_ptr<RTM_VARIABLE_LATENCY> m_vlat;
    std::unique_ptr<RTM_SYNCHRONIZER> m_sync;
    std::unique_ptr<RTM_DONT_TOUCH_MGR> m_dt;
    std::unique_ptr<RTM_DUAL_GRAPH> m_rdg;
    NODE_TO_RDG_NODE_ID m_node_map;
};

// The build inputs over a loaded design's host timing netlist, with the
// capacity policy a compile picks.
class RTM_TEST_DESIGN_INPUTS : public RTM_TEST_BUILD_INPUTS
{
public:
    explicit RTM_TEST_DESIGN_INPUTS(DESIGN_SESSION& session)
        : m_tdb(session.timing().netlist.get()),
          m_atoms(session.design().atoms.get()),
          m_view(m_tdb, nullptr),
          m_dygr(false, m_atoms, nullptr)
    {
        m_cap = RTM_NODE_CAPACITY::create(false, &m_dygr, nullptr, m_atoms);
        // The edges' worst slacks, as a run reads them: the variable-latency
        // cuts are the analysis' own.
        if (STA_TIMER_ENGINE* engine = session.timing().engine.get())
            engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD);
        make_build_inputs(&m_view, m_tdb, m_atoms, &m_dygr, false, nullptr, true);
    }
    ~RTM_TEST_DESIGN_INPUTS()
    {
        release_build_inputs();
        m_cap.reset();
    }
    // Points a common timing analysis at these inputs.
    template <class TA>
    void bind_analysis(TA& ta)
    {
        ta.m_skip = m_skip.get();
        ta.m_dont_touch_mgr = m_dt.get();
        ta.m_drix_slot_mgr = m_mgr.get();
        ta.m_rnl_netlist = &m_view;
        ta.m_ksf = &m_ksf;
        ta.m_atom_netlist = m_atoms;
    }

    TDB_NETLIST* m_tdb;
    CDB_ATOM_NETLIST* m_atoms;
    RNL_NETLIST m_view;
    RTM_DYGR m_dygr;
};

// ---------------------------------------------------------------------------
// Constraint graphs
// ---------------------------------------------------------------------------

// Clock transfers 0 .. n-1, transfer i from clock i to itself; each its own
// super clock transfer unless united.
inline void rtm_test_make_domain(RTM_DOMAIN_MGR& mgr, unsigned int n,
                                 const std::vector<std::pair<unsigned int, unsigned int>>& unions = {})
{
    bool found = false;
    for (unsigned int i = 0; i < n; ++i) mgr.find_or_create_ct_index(static_cast<int>(i), static_cast<int>(i), found);
    DISJOINT_SETS sets(n);
    for (const auto& u : unions) sets.make_union(u.first, u.second);
    mgr.finalize_super_ct_sets(sets);
}

// Plain host nodes "n0" .. with an unclassified slot manager and don't-touch
// store, and a constraint graph over a hand-made dual graph of the host node
// 0 and nodes 1 .. n-1; m_domain for the tests that keep one. `debug_log` as
// for RTM_TEST_HOST_NETLIST.
class RTM_TEST_CONSTRAINT_GRAPHS : public RTM_TEST_HOST_NETLIST
{
public:
    explicit RTM_TEST_CONSTRAINT_GRAPHS(int num_tdb_nodes, bool debug_log = true) : RTM_TEST_HOST_NETLIST(debug_log)
    {
        msg_clear_records();
        for (int i = 0; i < num_tdb_nodes; ++i) m_tdb.create_node("n" + std::to_string(i), 0);
        m_slots = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, false, nullptr, nullptr, nullptr, nullptr);
        m_dont_touch =
            std::make_unique<RTM_DONT_TOUCH_MGR>(nullptr, nullptr, nullptr, *m_slots, nullptr, false, false, false);
    }
    ~RTM_TEST_CONSTRAINT_GRAPHS()
    {
        m_graph.reset();
        m_dual.reset();
    }

    // A fresh dual graph (rtm_test_fill_dual_graph) and its constraint graph.
    void build(unsigned int num_nodes, const std::vector<RTM_TEST_EDGE>& edges = {})
    {
        m_graph.reset();
        m_dual = std::make_unique<RTM_DUAL_GRAPH>(*m_slots);
        rtm_test_fill_dual_graph(*m_dual, num_nodes, edges);
        m_graph = std::make_unique<RTM_CONSTRAINT_GRAPH>(m_dual.get(), m_dont_touch.get(), &m_info, nullptr, *m_slots,
                                                         nullptr);
    }
    // Relevant transfers per node (index = node id; none for an empty list),
    // then the super-transfer maps.
    void add_cts(const RTM_DOMAIN_MGR& domain, const std::vector<std::vector<unsigned int>>& cts)
    {
        for (unsigned int n = 0; n < cts.size(); ++n) {
            if (cts[n].empty()) continue;
            KTL_BOOL_VECTOR v;
            v.resize(domain.get_num_ct(), false);
            for (const unsigned int ct : cts[n]) v.set(ct);
            m_graph->add_relevant_cts(n, v);
        }
        m_graph->finalize_rdg_node_super_ct_maps(domain);
    }

    std::unique_ptr<RTM_DRIX_SLOT_MGR> m_slots;
    std::unique_ptr<RTM_DONT_TOUCH_MGR> m_dont_touch;
    RBF_EDGE_INFO_MGR m_info;
    RTM_DOMAIN_MGR m_domain;
    std::unique_ptr<RTM_DUAL_GRAPH> m_dual;
    std::unique_ptr<RTM_CONSTRAINT_GRAPH> m_graph;
};
