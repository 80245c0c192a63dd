// Routing-element expansion of the retiming netlist over small hand-built
// routed netlists: the chains, their marks, the register outputs in routing
// slots, the filters and the unsupported roads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/conversion/rtm_netlist_drix_utils.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_netlist.h"
#include "tests/support/rtm_test_support.h"

namespace {

// The gid handed to create_hop for a route's root hop, which names no routing element.
// registered() also expects it for nodes that must not hold any gid.
constexpr unsigned int NO_GID = DEV_ILLEGAL_GLOBAL_ID;
// Tests that need settings from an ini text branch on this key. The parent process only starts the
// child and returns, so the assertions on the netlist run in the child.
const char* const l_child_env = "RTM_TEST_NETLIST_DRIX_UTILS_CHILD";
// Compared in full with the text of the internal error, so it has to match the failing condition
// down to its spaces and parentheses.
const char* const l_gid_taken =
    "(rtm_netlist->get_node_for_re_gid(gid) == nullptr) && (tdb_netlist->get_node_for_re_gid(gid) == nullptr)";

// One end of a connection: the atom and its term node.
struct L_PIN
{
    // input() fills iterm and output() fills oterm; the other one stays null. connect() reads
    // from.oterm and to.iterm, so its first argument has to come from output() and its second from
    // input().
    CDB_ATOM_NODE* atom = nullptr;
    TDB_NODE* node = nullptr;
    CDB_ATOM_ITERM* iterm = nullptr;
    CDB_ATOM_OTERM* oterm = nullptr;
};

class RtmNetlistDrixUtils : public RTM_TEST_NETLIST_FIXTURE
{
protected:
    RtmNetlistDrixUtils() : m_device(8, 8, 2) {}

    void SetUp() override
    {
        RTM_TEST_NETLIST_FIXTURE::SetUp();
        DMGR_UTILITY::set_current_device(&m_device);
        // Made once the device is current. The fixture owns it because each RTM_NETLIST built in
        // expand() gets only a raw pointer, so it has to outlive them.
        m_dygr = std::make_unique<RTM_DYGR>(false, nullptr, nullptr);
        make_corner_mgr();
        // The setting is static and would carry over into later tests. second_signal_case()
        // overwrites it, so the value found here is put back in TearDown().
        m_saved_expand_tdb_res = RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value;
    }
    void TearDown() override
    {
        RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = m_saved_expand_tdb_res;
        RTM_CFG::RTM_NETLIST_EXTRA_VERBOSE.m_value = false;
        msg_set_debug_channel("rtm", -1);
        // The base teardown runs while m_dygr and the current device still exist. Both go
        // afterwards, because the retiming netlist was constructed with a pointer to m_dygr.
        RTM_TEST_NETLIST_FIXTURE::TearDown();
        m_dygr.reset();
        DMGR_UTILITY::set_current_device(nullptr);
    }

    // Returns the gid of the added element. Tests keep it to build a route from it and to ask
    // later whether the expansion made a node for it.
    unsigned int wire(int x, int y) { return m_device.add_routing_element(x, y, DEV_RE_KIND_WIRE, true); }

    // Creates the atom, places it and gives it a cell in the timing netlist under the atom's id.
    // cell_node() finds the cell through that id, so an atom that is to carry timing nodes has to
    // be made here and not directly through m_atoms.
    CDB_ATOM_NODE* atom(CDB_ATOM_KIND kind, const std::string& name, unsigned int location)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(kind, name);
        a->set_location_index(static_cast<int>(location));
        m_tdb.create_cell(a->get_id(), a);
        return a;
    }
    // A register atom placed in a routing slot.
    CDB_ATOM_NODE* slot_register(const std::string& name, unsigned int location)
    {
        // Also used with a gid from add_lab_reg_site(), which places the register in a logic-block
        // register location instead of on a wire. The expansion treats the two differently: a wire
        // location gives a retiming-only node, the other a real timing node.
        CDB_ATOM_NODE* a = atom(CDB_ATOM_KIND_FF, name, location);
        a->set_element_kind(401);
        return a;
    }
    TDB_NODE* cell_node(CDB_ATOM_NODE* a, const std::string& port, unsigned int flags = 0)
    {
        TDB_NODE* n = m_tdb.create_node(a->get_string_hpath() + "~" + port, flags, a->get_id());
        m_tdb.add_node_to_cell(m_tdb.get_cell_from_atom_id(a->get_id()), n);
        return n;
    }
    L_PIN output(CDB_ATOM_NODE* a, int port_type = DB_OPORT_COMBOUT)
    {
        L_PIN p;
        p.atom = a;
        // The atom's term and the timing node are two objects. They are made one after the other
        // and then tied together with set_node_oterm(), so that the node leads back to its term.
        p.oterm = m_atoms.add_oterm(a, port_type, 0, "o" + std::to_string(port_type));
        p.node = cell_node(a, p.oterm->get_prim_port_name());
        m_tdb.set_node_oterm(p.node, p.oterm);
        return p;
    }
    L_PIN input(CDB_ATOM_NODE* a, int port_type = DB_IPORT_DATAIN, int index = 0)
    {
        L_PIN p;
        p.atom = a;
        // Port type and index both go into the name, so several inputs of one atom can be told
        // apart.
        p.iterm = m_atoms.add_iterm(a, port_type, index, "i" + std::to_string(port_type) + "_" + std::to_string(index));
        p.node = cell_node(a, p.iterm->get_port_name());
        m_tdb.set_node_iterm(p.node, p.iterm);
        return p;
    }
    // The interconnect edge of a connection.
    TDB_EDGE* connect(const L_PIN& from, const L_PIN& to)
    {
        // The connection is made twice, between the terms in the atom netlist and as an edge in
        // the timing netlist. Tests that want a driver in the timing netlist alone call
        // create_edge_internal() themselves.
        m_atoms.connect(from.oterm, to.iterm);
        TDB_EDGE* e = m_tdb.create_edge_internal(from.node, to.node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        // None of the four delays is zero, so this edge cannot be mistaken for the zero-delay edge
        // that second_signal_case() looks for.
        e->set_4_delays(100, 90, 110, 95, m_slow);
        return e;
    }
    // A route root -> gids... ending at the term's hop, hanging below `parent`
    // (a fresh root when -1). Returns the hops, the term's last.
    std::vector<int> route(const CDB_ATOM_ITERM* t, const std::vector<unsigned int>& gids, int parent = -1)
    {
        // For gids {a, b, leaf} and no parent this makes a root, then a below the root, b below a
        // and leaf below b, and returns three hop ids with a's first. The root's own id is not
        // returned. With a parent no root is made, which lets a second term branch off an existing
        // route. gids must not be empty when a term is given, because its leaf hop is out.back().
        TDB_RE_HOP_MANAGER& hops = m_tdb.get_re_hop_manager();
        std::vector<int> out;
        if (parent == -1) parent = hops.create_hop(-1, NO_GID, 2);
        for (unsigned int g : gids) out.push_back(parent = hops.create_hop(parent, g, 0));
        if (t != nullptr) hops.set_leaf_hop_for_iterm(t, out.back());
        return out;
    }

    void expand(bool early = false, const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>* global = nullptr)
    {
        m_atoms.assign_instance_names();
        // An existing m_rtm is used again, which is how taken_gid_error() gets its prepared
        // netlist into the run. A test that expands a second time resets m_rtm first, so that a
        // new mirror is built from m_tdb as it is by then, earlier connections included.
        if (m_rtm == nullptr) {
            m_rtm = std::make_unique<RTM_NETLIST>(m_cm.get(), m_dygr.get());
            m_rtm->initialize(&m_tdb);
        }
        RTM_NETLIST_DRIX_UTILS::update_netlist_with_res(m_rtm.get(), &m_tdb, &m_facade, early, global,
                                                        rtm_netlist_drix_utils_dedicated_iterms_empty_set);
    }
    std::string taken_gid_error(bool in_tdb);
    void second_signal_case(bool expand_tdb_res, bool sink_first);
    void missing_start_case(int num_gids);
    std::string expand_error(bool early = false)
    {
        // m_rtm is set before the update call that raises the error, so tests can still look at
        // the mirror after the failure.
        return rtm_internal_error([&] { expand(early); });
    }

    // Maps a timing node to its counterpart in the retiming netlist. Valid only after m_rtm has
    // been built, which normally happens in expand().
    RTM_NODE* r(const TDB_NODE* n) const { return m_rtm->rtm_node_from_tdb_node(n); }

    // The chain into a node, from its top: each step is the source's gid
    // ("S" for a host-backed source) and the hop the edge stands for, up to
    // the first host-backed node; "!" marks a branch or a dead end.
    std::string chain_into(const TDB_NODE* n) const
    {
        // The walk goes upwards and puts each step in front of the text. With elements 5 and 9
        // between source and term and hops 7 and 8, it grows from "9-8->" over "5-7->9-8->" to
        // "S--1->5-7->9-8->".
        std::string out;
        const RTM_NODE* x = r(n);
        // The bound ends the walk if added nodes drive each other in a circle and no host-backed
        // node is ever met. The result then starts with "!" and matches no expected chain.
        for (int guard = 0; guard < 64; ++guard) {
            if (x->fanin_edges_size(m_rtm.get()) != 1) return "!" + out;
            const RTM_EDGE* e = *x->fanin_edges().begin(m_rtm.get());
            const RTM_NODE* s = e->get_src_node(m_rtm.get());
            if (s == nullptr) return "!" + out;
            const std::string step = "-" + std::to_string(e->get_re_hop_id()) + "->";
            if (s->is_tdb_backed()) return "S" + step + out;
            out = std::to_string(s->get_gid()) + step + out;
            x = s;
        }
        return "!" + out;
    }
    // The text chain_into gives for a top edge into the node of gids[0] and
    // an edge for hops[i] out of the node of gids[i].
    static std::string chain(const std::vector<unsigned int>& gids, const std::vector<int>& hops)
    {
        // The double dash is the separator followed by the minus sign of hop -1, the value on a
        // top edge. Empty lists therefore give "S--1->", a single edge from source to term. Both
        // lists need the same length, since hops is indexed by the position in gids.
        std::string out = "S--1->";
        for (size_t i = 0; i < gids.size(); ++i) out += std::to_string(gids[i]) + "-" + std::to_string(hops[i]) + "->";
        return out;
    }

    DEV_DEVICE m_device;
    std::unique_ptr<RTM_DYGR> m_dygr;
    CDB_ATOM_NETLIST m_atoms;
    CMP_FACADE m_facade;
    bool m_saved_expand_tdb_res = true;
};

// A two-atom connection a -> b with its route through `gids`.
struct L_LINK
{
    // edge is the connection in the timing netlist, through which tests look up its mirror. hops
    // has one id per gid, the term's last, and stays empty when the connection has no route.
    L_PIN src;
    L_PIN dst;
    TDB_EDGE* edge = nullptr;
    std::vector<int> hops;
};

class RtmNetlistDrixChains : public RtmNetlistDrixUtils
{
protected:
    L_LINK link(const std::vector<unsigned int>& gids)
    {
        // Atom names and sites are the same at each call. Tests that call this in a loop add
        // another connection to the same netlists and tell the results apart by the returned pins,
        // not by name.
        L_LINK l;
        l.src = output(atom(CDB_ATOM_KIND_LUT, "top|a", m_device.get_lut_site(1, 1, 0)));
        l.dst = input(atom(CDB_ATOM_KIND_LUT, "top|b", m_device.get_lut_site(5, 5, 0)));
        l.edge = connect(l.src, l.dst);
        // route() takes the last hop as the term's, so it cannot be called with an empty list.
        // Skipping it leaves the term without any hop.
        if (!gids.empty()) l.hops = route(l.dst.iterm, gids);
        return l;
    }
};

}  // namespace

TEST_F(RtmNetlistDrixChains, EveryRoutingElementBetweenRootAndTermGetsOneNode)
{
    // The hop of a, l.hops[0], shows up nowhere in the result: an edge carries the hop of the
    // element it leads into, but the top edge carries -1 instead.
    const unsigned int a = wire(2, 2);
    const unsigned int b = wire(3, 3);
    const unsigned int leaf = wire(4, 4);
    L_LINK l = link({a, b, leaf});
    expand();
    // Top edge S -> a (no hop), a -> b for hop b, b -> term for the term's hop.
    EXPECT_EQ(chain_into(l.dst.node), chain({a, b}, {l.hops[1], l.hops[2]}));
    // The last element of the route gets no node, because the term's own node stands in that
    // place. Its hop id survives on the edge into the term.
    EXPECT_EQ(m_rtm->get_node_for_re_gid(leaf), nullptr);
    ASSERT_NE(m_rtm->get_node_for_re_gid(a), nullptr);
    // A null timing node marks an element that exists in the retiming netlist alone; the lookup in
    // m_tdb further down confirms it from the other side.
    EXPECT_EQ(m_rtm->get_node_for_re_gid(a)->get_tdb_node(), nullptr);
    // The host keeps its interconnect edge; only the mirror went.
    EXPECT_EQ(m_tdb.get_edge(l.edge->get_id()), l.edge);
    EXPECT_EQ(m_rtm->rtm_edge_from_tdb_edge(l.edge), nullptr);
    EXPECT_EQ(m_tdb.get_node_for_re_gid(a), nullptr);
    EXPECT_TRUE(m_rtm->is_res_expanded());
}

TEST_F(RtmNetlistDrixChains, RoutesWithoutInnerElementsGetOneEdgeFromTheSource)
{
    // Both rows end in the same single edge with hop -1. Without a hop there is no route to
    // follow, and with one hop the only element is the term's own, which gets no node. The mirror
    // edge is replaced all the same.
    struct CASE
    {
        const char* what;
        int num_gids;  // 0: no hop at all
    };
    for (const CASE& c : {CASE{"no hop", 0}, CASE{"hop right below the root", 1}}) {
        SCOPED_TRACE(c.what);
        // The netlist of the previous row is dropped so that expand() mirrors m_tdb again, now
        // with this row's connection in it.
        m_rtm.reset();
        std::vector<unsigned int> gids;
        for (int i = 0; i < c.num_gids; ++i) gids.push_back(wire(2, 2 + i));
        L_LINK l = link(gids);
        expand();
        EXPECT_EQ(chain_into(l.dst.node), chain({}, {}));
        EXPECT_EQ(m_rtm->rtm_edge_from_tdb_edge(l.edge), nullptr);
    }
}

TEST_F(RtmNetlistDrixChains, SecondTermOfANetStitchesIntoTheFirstChain)
{
    const unsigned int a = wire(2, 2);
    const unsigned int b = wire(3, 3);
    const unsigned int leaf1 = wire(4, 4);
    const unsigned int c = wire(2, 5);
    const unsigned int leaf2 = wire(2, 6);
    L_LINK l = link({a, b, leaf1});
    L_PIN dst2 = input(atom(CDB_ATOM_KIND_LUT, "top|c", m_device.get_lut_site(2, 7, 0)));
    TDB_EDGE* e2 = connect(l.src, dst2);
    // No new root is made: c hangs below the hop of a, so the two routes share the root and a.
    // h2[0] is the hop of c and h2[1] that of leaf2.
    const std::vector<int> h2 = route(dst2.iterm, {c, leaf2}, l.hops[0]);
    // Debug output has to be on before expand(), since the stitch message is written during the
    // run. Records are cleared so that the checks see this run alone.
    msg_set_debug_channel("rtm", 2);
    RTM_CFG::RTM_NETLIST_EXTRA_VERBOSE.m_value = true;
    msg_clear_records();
    expand();
    EXPECT_EQ(chain_into(dst2.node), chain({a, c}, {h2[0], h2[1]}));
    // One top edge leaves the source: the second chain entered a's node.
    EXPECT_EQ(r(l.src.node)->fanout_edges_size(m_rtm.get()), 1);
    // One edge goes on to b for the first term and one to c for the second.
    EXPECT_EQ(m_rtm->get_node_for_re_gid(a)->fanout_edges_size(m_rtm.get()), 2);
    EXPECT_EQ(m_rtm->rtm_edge_from_tdb_edge(e2), nullptr);
    EXPECT_TRUE(rtm_logged("    Found stitch point"));
    EXPECT_TRUE(rtm_logged("Adding REs to rtm_netlist"));
}

TEST_F(RtmNetlistDrixChains, SourceRegisterInARoutingSlotStartsTheChainAtItsLocation)
{
    const unsigned int a = wire(2, 2);
    const unsigned int b = wire(3, 3);
    const unsigned int c = wire(4, 4);
    const unsigned int leaf = wire(5, 5);
    // A source register placed at b: the chain starts at its own location.
    L_PIN src = output(slot_register("top|s", b), DB_OPORT_REG_OUT);
    L_PIN dst = input(atom(CDB_ATOM_KIND_LUT, "top|d", m_device.get_lut_site(6, 6, 0)));
    connect(src, dst);
    const std::vector<int> h = route(dst.iterm, {a, b, c, leaf});
    expand();
    // The route is {a, b, c, leaf} and the register sits at b, so only b and c get nodes. The edge
    // into c carries h[2] and the edge into the term h[3]. Element a lies above the register's
    // location and is left out, as the next check confirms.
    EXPECT_EQ(chain_into(dst.node), chain({b, c}, {h[2], h[3]}));
    EXPECT_EQ(m_rtm->get_node_for_re_gid(a), nullptr);
}

TEST_F(RtmNetlistDrixChains, DestinationRegisterInARoutingSlotGetsNodesAboveItsLocationOnly)
{
    const unsigned int a = wire(2, 2);
    const unsigned int b = wire(3, 3);
    const unsigned int c = wire(4, 4);
    const unsigned int leaf = wire(5, 5);
    // The register sits at c; its data input's route goes on to leaf.
    L_PIN src = output(atom(CDB_ATOM_KIND_LUT, "top|s", m_device.get_lut_site(1, 1, 0)));
    L_PIN dst = input(slot_register("top|r", c), DB_IPORT_D);
    connect(src, dst);
    const std::vector<int> h = route(dst.iterm, {a, b, c, leaf});
    expand();
    // The mirror image of the source case: the register's own node stands for c, so the edge from
    // b into it carries h[2], the hop of c. The part of the route from c downwards adds neither
    // nodes nor edges.
    EXPECT_EQ(chain_into(dst.node), chain({a, b}, {h[1], h[2]}));
    EXPECT_EQ(m_rtm->get_node_for_re_gid(c), nullptr);
    EXPECT_EQ(m_rtm->get_node_for_re_gid(leaf), nullptr);
}

// A destination register in a routing slot whose route never passes its
// own location.
void RtmNetlistDrixUtils::missing_start_case(int num_gids)
{
    // The register is placed at (7, 7) while the route's wires lie at x = 2, so no hop of the
    // route names the register's location. num_gids has to be at least 1, because route() needs a
    // last hop for the term.
    L_PIN src = output(atom(CDB_ATOM_KIND_LUT, "top|s", m_device.get_lut_site(1, 1, 0)));
    L_PIN dst = input(slot_register("top|r", wire(7, 7)), DB_IPORT_D);
    connect(src, dst);
    std::vector<unsigned int> gids;
    for (int i = 0; i < num_gids; ++i) gids.push_back(wire(2, i));
    route(dst.iterm, gids);
    EXPECT_EQ(expand_error(), "found_start_point");
}

TEST_F(RtmNetlistDrixUtils, WalkToTheRootWithoutTheDestinationLocationIsAnInternalError) { missing_start_case(3); }

TEST_F(RtmNetlistDrixUtils, TermHopBelowTheRootWithoutTheDestinationLocationIsAnInternalError)
{
    // With a single hop there is no inner element to walk over, and an ordinary sink would simply
    // get one edge from the source. A register in a routing slot still has to find its location on
    // the route, so this short route fails in the same way.
    missing_start_case(1);
}

TEST_F(RtmNetlistDrixChains, MarksFollowTheReplacedEdge)
{
    struct CASE
    {
        const char* what;
        bool src_scc, dst_scc, edge_cut;
        // Expected marks from the term node up: node scc of term, b, a; edge
        // scc and cut of the edges into term, b, a.
        const char* nodes;
        const char* scc_edges;
        const char* cut_edges;
    };
    // An scc mark reaches the added nodes and edges only when both ends of the connection have it.
    // In the last row the term keeps its own mark, giving nodes "100", while the edges get none,
    // giving "000". A cut lands on the edge into the term alone, so one cut edge is replaced by a
    // chain with exactly one cut.
    const CASE cases[] = {
        {"scc", true, true, false, "111", "111", "000"},
        {"cut", false, false, true, "000", "000", "100"},
        {"both", true, true, true, "111", "111", "100"},
        {"source outside the scc", false, true, true, "100", "000", "100"},
    };
    int row = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m_rtm.reset();
        ++row;
        // The row number is the y coordinate, so each case routes through wires of its own.
        // Earlier rows stay in m_tdb and are expanded again, but the walk below starts at this
        // row's term.
        L_LINK l = link({wire(2, row), wire(3, row), wire(4, row)});
        // Marks go onto the timing netlist before expand(), because the mirror that takes them
        // over is built in there.
        if (c.src_scc) l.src.node->add_flags(TDB_NODE_FLAG_SCC);
        if (c.dst_scc) l.dst.node->add_flags(TDB_NODE_FLAG_SCC);
        if (c.edge_cut) l.edge->add_flags(TDB_EDGE_FLAG_CUT);
        expand();
        std::string nodes, scc, cut;
        const RTM_NODE* x = r(l.dst.node);
        // Three gids give two added nodes, so there are three edges: into the term, into b and
        // into a. After the third step x has to be the source.
        for (int i = 0; i < 3; ++i) {
            const RTM_EDGE* e = *x->fanin_edges().begin(m_rtm.get());
            nodes += (x->get_flags() & TDB_NODE_FLAG_SCC) != 0 ? '1' : '0';
            scc += (e->get_flags() & TDB_EDGE_FLAG_SCC) != 0 ? '1' : '0';
            cut += (e->get_flags() & TDB_EDGE_FLAG_CUT) != 0 ? '1' : '0';
            x = e->get_src_node(m_rtm.get());
        }
        EXPECT_EQ(x, r(l.src.node));
        // The source keeps its own scc bit and gets nothing else.
        EXPECT_EQ((x->get_flags() & TDB_NODE_FLAG_SCC) != 0, c.src_scc);
        EXPECT_EQ(nodes, c.nodes);
        EXPECT_EQ(scc, c.scc_edges);
        EXPECT_EQ(cut, c.cut_edges);
    }
}

TEST_F(RtmNetlistDrixChains, OnlyOnItermSettingsStopTheMarksAfterTheFirstEdge)
{
    // The settings come from an ini text given to a fresh process, so the parent returns here and
    // the child runs the rest.
    if (!rtm_test_is_child(l_child_env)) {
        rtm_test_run_in_child(l_child_env, "rtm_drix_set_scc_flags_only_on_iterm_edge=on\n"
                                           "rtm_drix_set_cut_flags_only_on_iterm_edge=on\n");
        return;
    }
    L_LINK l = link({wire(2, 2), wire(3, 3), wire(4, 4)});
    l.src.node->add_flags(TDB_NODE_FLAG_SCC);
    l.dst.node->add_flags(TDB_NODE_FLAG_SCC);
    l.edge->add_flags(TDB_EDGE_FLAG_CUT);
    expand();
    const RTM_NODE* x = r(l.dst.node);
    const RTM_EDGE* first = *x->fanin_edges().begin(m_rtm.get());
    EXPECT_EQ(first->get_flags() & (TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_CUT), TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_CUT);
    EXPECT_NE(x->get_flags() & TDB_NODE_FLAG_SCC, 0u);
    const RTM_NODE* b = first->get_src_node(m_rtm.get());
    // This is where the result departs from the default, under which both added nodes and all
    // three edges take the scc mark. Here the term and the edge into it keep the marks, and
    // nothing further up the chain gets any.
    EXPECT_EQ(b->get_flags() & TDB_NODE_FLAG_SCC, 0u);
    EXPECT_EQ((*b->fanin_edges().begin(m_rtm.get()))->get_flags() & (TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_CUT), 0u);
}

TEST_F(RtmNetlistDrixChains, TwoNonAddedFaninsOnTheMarkingWalkAreAnInternalError)
{
    L_LINK l = link({wire(2, 2), wire(3, 3)});
    // This driver gets an edge in the timing netlist but no connection in the atom netlist, where
    // the term still has the single driver from link().
    L_PIN other = output(atom(CDB_ATOM_KIND_LUT, "top|o", m_device.get_lut_site(1, 2, 0)));
    // A second driver of the term node: the first fan-in is expanded, the
    // other stays and meets the marking walk.
    m_tdb.create_edge_internal(other.node, l.dst.node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB)
        ->add_flags(TDB_EDGE_FLAG_CUT);
    l.edge->add_flags(TDB_EDGE_FLAG_CUT);
    EXPECT_EQ(expand_error(), "more_than_one == false");
}

TEST_F(RtmNetlistDrixUtils, FilteredConnectionsKeepTheirMirror)
{
    struct CASE
    {
        const char* what;
        int global_kind;
        bool read_only;
        bool global_driver;
        bool added_only;
        // Null means that the connection must be expanded. Otherwise it is a piece of the log line
        // expected for the skipped connection.
        const char* skip_line;
    };
    const CASE cases[] = {
        {"ordinary kind 3", 3, false, false, false, nullptr},
        {"global kind", 2, false, false, false, "skipping: global"},
        {"global kind 5", 5, false, false, false, "skipping: global"},
        {"global-net driver", 0, false, true, false, "skipping: global net"},
        {"read-only sink", 0, true, false, false, "skipping: read-only"},
        {"only an added fan-in", 0, false, false, true, "skipping: iterm=top|d"},
    };
    msg_set_debug_channel("rtm", 2);
    RTM_CFG::RTM_NETLIST_EXTRA_VERBOSE.m_value = true;
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh mirror and an empty log for each row: a message left from the previous row could
        // otherwise satisfy this row's check.
        m_rtm.reset();
        msg_clear_records();
        ++n;
        L_PIN src = output(atom(CDB_ATOM_KIND_LUT, "top|s", m_device.get_lut_site(1, n % 8, 0)));
        L_PIN dst = input(atom(CDB_ATOM_KIND_LUT, "top|d", m_device.get_lut_site(6, n % 8, 0)));
        TDB_EDGE* e = connect(src, dst);
        route(dst.iterm, {wire(2, n % 8), wire(3, n % 8), wire(4, n % 8)});
        dst.iterm->set_global_kind(c.global_kind);
        dst.atom->set_modifiable(!c.read_only);
        // With its only fan-in flagged as added, the term has no edge left that could be expanded,
        // so the log names the term and not a property of the net.
        if (c.added_only) e->add_flags(TDB_EDGE_FLAG_ADDED_TPD);
        KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*> drivers;
        if (c.global_driver) drivers.insert(src.oterm);
        expand(false, &drivers);
        // Expansion replaces the mirror edge, so a missing mirror is the sign that the connection
        // was expanded.
        const bool expanded = m_rtm->rtm_edge_from_tdb_edge(e) == nullptr;
        EXPECT_EQ(expanded, c.skip_line == nullptr);
        if (c.skip_line != nullptr) {
            EXPECT_TRUE(rtm_logged_containing(c.skip_line));
        }
        // The count covers drivers handed in through the set. The two rows with a global kind are
        // skipped as well but leave the count at 0, which sets them apart from the global-net
        // driver row.
        EXPECT_TRUE(rtm_logged(c.global_driver ? "Skipping RE expansion for 1 global nets"
                                               : "Skipping RE expansion for 0 global nets"));
    }
}

TEST_F(RtmNetlistDrixUtils, FirstOfTwoCandidateFaninsIsExpanded)
{
    L_PIN src = output(atom(CDB_ATOM_KIND_LUT, "top|s", m_device.get_lut_site(1, 1, 0)));
    L_PIN other = output(atom(CDB_ATOM_KIND_LUT, "top|o", m_device.get_lut_site(1, 2, 0)));
    L_PIN dst = input(atom(CDB_ATOM_KIND_LUT, "top|d", m_device.get_lut_site(6, 6, 0)));
    TDB_EDGE* first = connect(src, dst);
    TDB_EDGE* second = m_tdb.create_edge_internal(other.node, dst.node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
    route(dst.iterm, {wire(2, 2), wire(3, 3)});
    // Read before expand(), so the test does not depend on the end at which new fan-in edges are
    // inserted. If the second edge is at the head, it is the one to be expanded and the first
    // keeps its mirror; otherwise the other way round.
    const TDB_EDGE* head = *dst.node->fanin_edges().begin();
    expand();
    const TDB_EDGE* kept = head == first ? second : first;
    EXPECT_EQ(m_rtm->rtm_edge_from_tdb_edge(head), nullptr);
    EXPECT_NE(m_rtm->rtm_edge_from_tdb_edge(kept), nullptr);
}

TEST_F(RtmNetlistDrixUtils, UnsupportedRoadsStopBeforeTheMirrorIsTouched)
{
    // Early retiming: a netlist without connections completes, the first
    // connection to expand is an internal error.
    output(atom(CDB_ATOM_KIND_LUT, "top|lonely", m_device.get_lut_site(1, 1, 0)));
    expand(true);
    EXPECT_TRUE(m_rtm->is_res_expanded());
    // The first run used this mirror and marked it as expanded. The connection added next needs a
    // new one.
    m_rtm.reset();
    L_PIN src = output(atom(CDB_ATOM_KIND_LUT, "top|s", m_device.get_lut_site(2, 2, 0)));
    L_PIN dst = input(atom(CDB_ATOM_KIND_LUT, "top|d", m_device.get_lut_site(6, 6, 0)));
    TDB_EDGE* e = connect(src, dst);
    route(dst.iterm, {wire(3, 3), wire(4, 4)});
    EXPECT_EQ(expand_error(true), "early retiming re expansion not supported");
    // The mirror is still linked at both ends.
    const RTM_EDGE* mirror = m_rtm->rtm_edge_from_tdb_edge(e);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->get_src_node(m_rtm.get()), r(src.node));
    // Both lists are checked because an edge could be taken off one end and still hang on the
    // other. The error has to come before either is touched.
    EXPECT_TRUE(r(dst.node)->fanin_edges().found(m_rtm.get(), mirror, TDB_EDGE_FANIN_TYPE_ANY));
    EXPECT_TRUE(r(src.node)->fanout_edges().found(m_rtm.get(), mirror));
}

TEST_F(RtmNetlistDrixUtils, OldBuilderIsAnInternalError)
{
    if (!rtm_test_is_child(l_child_env)) {
        // The setting is given to the child at its start. The parent's own netlists stay empty.
        rtm_test_run_in_child(l_child_env, "fmorl_force_repop_ea=off\n");
        return;
    }
    L_PIN src = output(atom(CDB_ATOM_KIND_LUT, "top|s", m_device.get_lut_site(2, 2, 0)));
    L_PIN dst = input(atom(CDB_ATOM_KIND_LUT, "top|d", m_device.get_lut_site(6, 6, 0)));
    TDB_EDGE* e = connect(src, dst);
    route(dst.iterm, {wire(3, 3), wire(4, 4)});
    EXPECT_EQ(expand_error(), "old re expansion not supported");
    EXPECT_NE(m_rtm->rtm_edge_from_tdb_edge(e), nullptr);
    // The failed run must not leave the netlist marked as expanded.
    EXPECT_FALSE(m_rtm->is_res_expanded());
}

TEST_F(RtmNetlistDrixUtils, DanglingRegisterOutputGetsARetimingOnlyNode)
{
    const unsigned int site = wire(3, 3);
    // The output has no sink, so there is no connection to expand. It still gets a node at its
    // location, driven by the output's own node.
    L_PIN q = output(slot_register("top|r", site), DB_OPORT_REG_OUT);
    msg_set_debug_channel("rtm", 2);
    RTM_CFG::RTM_NETLIST_EXTRA_VERBOSE.m_value = true;
    expand();
    const RTM_NODE* re = m_rtm->get_node_for_re_gid(site);
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(re->get_tdb_node(), nullptr);
    ASSERT_EQ(re->fanin_edges_size(m_rtm.get()), 1);
    EXPECT_EQ((*re->fanin_edges().begin(m_rtm.get()))->get_src_node(m_rtm.get()), r(q.node));
    // The new node belongs to the retiming netlist alone, unlike the one in second_signal_case(),
    // which is backed by a timing node.
    EXPECT_EQ(m_tdb.get_node_for_re_gid(site), nullptr);
    EXPECT_TRUE(rtm_logged_containing("Found dangling DRIX oterm on atom top|r. Created RE node "));
    std::string q_name;
    q.node->get_string_name(q_name);
    EXPECT_TRUE(rtm_logged("skipping unconnected iterm: " + q_name + " (0)"));
}

TEST_F(RtmNetlistDrixUtils, NullNetlistsAndFamiliesWithoutSlotsChangeNothing)
{
    // Calls the update directly instead of through expand(), because expand() builds the netlists
    // itself and could not pass a null one.
    auto call = [this](RTM_NETLIST* rtm, TDB_NETLIST* tdb) {
        return rtm_internal_error([&] {
            RTM_NETLIST_DRIX_UTILS::update_netlist_with_res(rtm, tdb, &m_facade, false, nullptr,
                                                            rtm_netlist_drix_utils_dedicated_iterms_empty_set);
        });
    };
    RTM_NETLIST nl(m_cm.get(), m_dygr.get());
    nl.initialize(&m_tdb);
    EXPECT_EQ(call(nullptr, &m_tdb), "rtm_netlist != nullptr");
    EXPECT_EQ(call(&nl, nullptr), "tdb_netlist != nullptr");
    // Changed after the two null calls, so that those meet the null checks under a supported
    // family. The device belongs to the fixture, so the change ends with the test.
    m_device.get_basic_info()->set_family_enum(5);
    EXPECT_EQ(call(&nl, &m_tdb), "DRIX::is_drix_family(facade->get_base_family_enum())");
    EXPECT_FALSE(nl.is_res_expanded());
}

// A register output in a logic-block register location with one routed
// sink; the sink node is created (and so visited) first when asked.
void RtmNetlistDrixUtils::second_signal_case(bool expand_tdb_res, bool sink_first)
{
    RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = expand_tdb_res;
    const unsigned int site = m_device.add_lab_reg_site(3, 3, 0);
    L_PIN sink;
    // The order in which nodes are created decides the order in which they are visited. Creating
    // the sink first means that its chain already hangs below the output when the new node is put
    // in between.
    if (sink_first) sink = input(atom(CDB_ATOM_KIND_LUT, "top|d", m_device.get_lut_site(6, 6, 0)));
    L_PIN q = output(slot_register("top|q~x", site), DB_OPORT_REG_OUT);
    if (!sink_first) sink = input(atom(CDB_ATOM_KIND_LUT, "top|d", m_device.get_lut_site(6, 6, 0)));
    TDB_EDGE* e = connect(q, sink);
    const unsigned int first = wire(4, 4);
    // Of the two elements only the first gets a node, the second being the term's own. The
    // finished path is output, new node, first, sink.
    route(sink.iterm, {first, wire(5, 5)});
    expand();

    const RTM_NODE* re = m_rtm->get_node_for_re_gid(site);
    ASSERT_NE(re, nullptr);
    const TDB_NODE* t = re->get_tdb_node();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->is_sta_type(TDB_BURIED_TYPE));
    EXPECT_EQ(t->get_name(), "_" + m_dygr->get_location_user_string(site));
    // The timing node exists either way, as the edge check below shows. The setting only decides
    // whether the timing netlist can also find it by gid.
    EXPECT_EQ(m_tdb.get_node_for_re_gid(site), expand_tdb_res ? t : nullptr);
    // The host edge now leaves the new node; the output drives it alone
    // through a zero-delay interconnect edge, mirrored.
    EXPECT_EQ(e->get_src_id(), t->get_id());
    ASSERT_EQ(q.node->fanout_edges_size(), 1);
    const TDB_EDGE* zero = *q.node->begin_fanout();
    EXPECT_EQ(zero->get_dst_id(), t->get_id());
    // Without the in-cell flag the edge counts as interconnect, although it joins an output to a
    // node at the register's own location.
    EXPECT_EQ(zero->get_flags() & TDB_EDGE_FLAG_IN_CELL, 0u);
    int d[4];
    zero->get_4_delays(d[0], d[1], d[2], d[3], m_slow);
    EXPECT_EQ(std::vector<int>(d, d + 4), std::vector<int>(4, 0));
    ASSERT_EQ(r(q.node)->fanout_edges_size(m_rtm.get()), 1);
    const RTM_EDGE* mirror = *r(q.node)->fanout_edges().begin(m_rtm.get());
    EXPECT_EQ(m_rtm->rtm_edge_from_tdb_edge(zero), mirror);
    EXPECT_EQ(mirror->get_dst_node(m_rtm.get()), re);
    // The sink's chain hangs below the new node, whichever came first.
    ASSERT_EQ(re->fanout_edges_size(m_rtm.get()), 1);
    // This edge starts at the new node and not at the output, yet it is a chain's top edge and so
    // has hop -1. It leads to the node of the first wire.
    const RTM_EDGE* top = *re->fanout_edges().begin(m_rtm.get());
    EXPECT_EQ(top->get_re_hop_id(), -1);
    EXPECT_EQ(m_rtm->get_re_gid_for_node(top->get_dst_node(m_rtm.get())), first);
}

TEST_F(RtmNetlistDrixUtils, SecondSignalOutputGetsARealBuriedNodeInBothNetlists) { second_signal_case(true, false); }

TEST_F(RtmNetlistDrixUtils, SecondSignalNodeIsNotRegisteredInTheTimingNetlistWithoutTimingRes)
{
    second_signal_case(false, false);
}

// The sink is visited first, so the output's only fan-out has already been replaced by the chain
// when the new node arrives. The chain has to move below that node, or the output would drive
// both.
TEST_F(RtmNetlistDrixUtils, InsertAfterMovesAChainThatReplacedTheOnlyFanout) { second_signal_case(false, true); }

// A second-signal output whose location gid another node holds already.
std::string RtmNetlistDrixUtils::taken_gid_error(bool in_tdb)
{
    const unsigned int site = m_device.add_lab_reg_site(2, 2, 0);
    L_PIN q = output(slot_register("top|q", site), DB_OPORT_REG_OUT);
    L_PIN sink = input(atom(CDB_ATOM_KIND_LUT, "top|d", m_device.get_lut_site(6, 6, 0)));
    connect(q, sink);
    TDB_NODE* holder = m_tdb.create_node("holder", 0);
    // Built here and not in expand(), so that the gid can be taken before the run; expand() then
    // keeps this netlist. The holder node is created earlier, so it is there when the mirror is
    // made.
    m_rtm = std::make_unique<RTM_NETLIST>(m_cm.get(), m_dygr.get());
    m_rtm->initialize(&m_tdb);
    if (in_tdb)
        m_tdb.register_node_with_re_gid(holder, site);
    else
        m_rtm->register_tdb_node_with_re_gid(holder, site);
    return expand_error();
}

TEST_F(RtmNetlistDrixUtils, SecondSignalGidTakenInTheTimingNetlistIsAnInternalError)
{
    EXPECT_EQ(taken_gid_error(true), l_gid_taken);
}

TEST_F(RtmNetlistDrixUtils, SecondSignalGidTakenInTheRetimingNetlistIsAnInternalError)
{
    EXPECT_EQ(taken_gid_error(false), l_gid_taken);
}

// ---------------------------------------------------------------------------
// Logic-block register sites
// ---------------------------------------------------------------------------

namespace {

// Sites of one block: a clear site used by a flip-flop's buried node, and
// carry sites on LUT carry outputs (device port references), the first
// without fan-out, the second feeding its own sector, the third another one.
class RtmNetlistDrixLabSites : public RtmNetlistDrixUtils
{
protected:
    void build()
    {
        sclr = m_device.add_lab_reg_site(1, 1, 0);
        CDB_ATOM_NODE* ff = atom(CDB_ATOM_KIND_FF, "top|f", m_device.get_ff_site(1, 1, 0));
        // A buried node: it belongs to the flip-flop's cell but is tied to no input or output
        // term, unlike the nodes from input() and output().
        sclr_node = cell_node(ff, "sclr0");
        for (int i = 0; i < 3; ++i) {
            carry[i] = m_device.add_lab_reg_site(1, 1, 2);
            CDB_ATOM_NODE* lut = atom(CDB_ATOM_KIND_LUT, "top|c" + std::to_string(i), m_device.get_lut_site(1, 1, i));
            L_PIN co = output(lut, DB_OPORT_CARRY_OUT);
            // The reference is what links the carry output to its site. build() later puts the
            // reference of carry[0] on a flip-flop output too, to show that the reference alone is
            // not enough.
            co.node->set_device_port_ref(m_device.get_lab_reg_port_ref(carry[i]));
            carry_node[i] = co.node;
            if (i == 0) continue;
            // Sectors are 4 x 4 blocks: (2, 2) shares (1, 1)'s, (6, 6) does not.
            const int at = i == 1 ? 2 : 6;
            L_PIN sink = input(atom(CDB_ATOM_KIND_LUT, "top|s" + std::to_string(i), m_device.get_lut_site(at, at, 0)));
            connect(co, sink);
        }
        // Not sites: a flip-flop output carrying a site's reference (no
        // combinational cell), and a LUT output whose reference names nothing.
        L_PIN q = output(ff, DB_OPORT_REG_OUT);
        q.node->set_device_port_ref(m_device.get_lab_reg_port_ref(carry[0]));
        ff_q = q.node;
        L_PIN other = output(atom(CDB_ATOM_KIND_LUT, "top|x", m_device.get_lut_site(1, 1, 3)));
        other.node->set_device_port_ref(12345);
        no_slash = other.node;
    }
    // Which of: clear site, carry sites 0 to 2 are registered with their gid.
    std::string registered() const
    {
        // One digit per site, clear site first, then carry 0 to 2. "1110" means that all but the
        // last carry site are registered. A digit is 1 only if the gid leads to the mirror of that
        // very node, not merely to some node.
        std::string out;
        out += m_rtm->get_node_for_re_gid(sclr) == r(sclr_node) ? '1' : '0';
        for (int i = 0; i < 3; ++i) out += m_rtm->get_node_for_re_gid(carry[i]) == r(carry_node[i]) ? '1' : '0';
        // Checked at each call: neither the flip-flop output nor the LUT output with the unknown
        // reference may hold a gid, whatever the settings.
        EXPECT_EQ(m_rtm->get_re_gid_for_node(r(ff_q)), NO_GID);
        EXPECT_EQ(m_rtm->get_re_gid_for_node(r(no_slash)), NO_GID);
        return out;
    }
    // Returns "parent" in the process that only starts the child, so callers compare the digits
    // just when the text is something else. The ini text applies to the whole child, which runs
    // build() and expand() under it.
    std::string registered_in_child(const char* ini)
    {
        if (!rtm_test_is_child(l_child_env)) {
            rtm_test_run_in_child(l_child_env, ini);
            return "parent";
        }
        build();
        expand();
        return registered();
    }

    unsigned int sclr = NO_GID;
    unsigned int carry[3] = {NO_GID, NO_GID, NO_GID};
    TDB_NODE* sclr_node = nullptr;
    TDB_NODE* carry_node[3] = {};
    TDB_NODE* ff_q = nullptr;
    TDB_NODE* no_slash = nullptr;
};

}  // namespace

TEST_F(RtmNetlistDrixLabSites, DefaultsLeaveOutOnlyCarrySitesFeedingAnotherSector)
{
    build();
    msg_set_debug_channel("rtm", 2);
    RTM_CFG::RTM_NETLIST_EXTRA_VERBOSE.m_value = true;
    expand();
    // Carry 0 has no fan-out and carry 1 feeds (2, 2) in the same sector, so both stay. Carry 2
    // feeds (6, 6) in another sector and is left out.
    EXPECT_EQ(registered(), "1110");
    EXPECT_TRUE(rtm_logged("    carry chain " + carry_node[0]->get_name() + " drix has no fanout, so ok to include"));
    EXPECT_TRUE(rtm_logged_containing("    Not considering cross-sector carry chain " + carry_node[2]->get_name()));
}

TEST_F(RtmNetlistDrixLabSites, EarlyRetimingLooksUpNoSite)
{
    build();
    // The sites come before the first connection, which stops the run.
    EXPECT_EQ(expand_error(true), "early retiming re expansion not supported");
    // Under the defaults both of these sites would be registered, so the null results come from
    // the early flag and not from the sites.
    EXPECT_EQ(m_rtm->get_node_for_re_gid(sclr), nullptr);
    EXPECT_EQ(m_rtm->get_node_for_re_gid(carry[0]), nullptr);
}

TEST_F(RtmNetlistDrixLabSites, NoDisableSettingKeepsEverySite)
{
    const std::string r = registered_in_child("pti_disable_cross_sector_drix_carry=off\n");
    if (r != "parent") {
        // With the cross-sector check off, carry 2 is registered as well.
        EXPECT_EQ(r, "1111");
    }
}

TEST_F(RtmNetlistDrixLabSites, CarrySettingLeavesOutEveryCarrySite)
{
    const std::string r = registered_in_child("pti_disable_drix_carry=on\n");
    if (r != "parent") {
        // This setting does not look at the fan-out: even carry 0, which drives nothing, is left
        // out. Only the clear site remains.
        EXPECT_EQ(r, "1000");
    }
}

TEST_F(RtmNetlistDrixLabSites, ClearSettingsLeaveOutTheClearSite)
{
    // The cross-sector setting is turned off as well, so that the three carry sites stay and the
    // clear site is the only one to change.
    const std::string r = registered_in_child("pti_disable_drix_sclr=on\npti_disable_lutram_drix_sclr=on\n"
                                              "pti_disable_cross_sector_drix_carry=off\n");
    if (r != "parent") {
        EXPECT_EQ(r, "0111");
    }
}

TEST_F(RtmNetlistDrixUtils, RegistersFeedingEachOtherWithoutRoutesEndInAnInternalError)
{
    // Two routing-slot registers, each driving the other's data input and no
    // term with a hop: following them never reaches a route.
    CDB_ATOM_NODE* r1 = slot_register("top|r1", wire(2, 2));
    CDB_ATOM_NODE* r2 = slot_register("top|r2", wire(3, 3));
    L_PIN d1 = input(r1, DB_IPORT_D);
    L_PIN d2 = input(r2, DB_IPORT_D);
    L_PIN q1 = output(r1, DB_OPORT_REG_OUT);
    L_PIN q2 = output(r2, DB_OPORT_REG_OUT);
    connect(q2, d1);
    connect(q1, d2);
    // d1 belongs to r1, whose q1 drives d2 on r2, whose q2 drives d1 again. With no routed term on
    // this circle, the step limit is what ends the search.
    EXPECT_EQ(expand_error(), "real_dst_iterm_steps <= max_steps");
}

TEST_F(RtmNetlistDrixUtils, CrossPartitionDriversAndReadOnlyPartitions)
{
    L_PIN src = output(atom(CDB_ATOM_KIND_LUT, "top|s", m_device.get_lut_site(1, 1, 0)));
    L_PIN dst = input(atom(CDB_ATOM_KIND_LUT, "top|d", m_device.get_lut_site(6, 6, 0)));
    TDB_EDGE* e = connect(src, dst);
    route(dst.iterm, {wire(2, 2), wire(3, 3)});
    // The root partition sees the driver through a hierarchy port on another
    // term: the driver's every term stays unexpanded.
    CDB_ATOM_NODE* port = m_atoms.create_atom(CDB_ATOM_KIND_OUTPUT, "top|port");
    CDB_ATOM_ITERM* boundary = m_atoms.add_iterm(port, DB_IPORT_PADIN, 0, "i");
    CDB_ATOM_OTERM* inner = m_atoms.add_oterm(port, DB_OPORT_COMBOUT, 0, "o");
    m_atoms.connect(src.oterm, boundary);
    m_atoms.set_hier_boundary(boundary, inner);
    m_atoms.connect(inner,
                    m_atoms.add_iterm(m_atoms.create_atom(CDB_ATOM_KIND_LUT, "top|far"), DB_IPORT_DATAIN, 0, "i"));
    // An empty netlist that cannot be modified is enough to make its partition count as read-only.
    CDB_ATOM_NETLIST frozen;
    frozen.set_modifiable(false);
    KHD_ROOT::get()->add_partition("|")->set_atom_netlist(KHD_PARTITION::s_unspecified, &m_atoms);
    KHD_ROOT::get()->add_partition("ro")->set_atom_netlist(KHD_PARTITION::s_unspecified, &frozen);
    msg_set_debug_channel("rtm", 2);
    expand();
    EXPECT_TRUE(rtm_logged("Found 1 read-only partitions (expand_read_only=0)"));
    EXPECT_TRUE(rtm_logged("Skipping RE expansion for 1 cross-partition nets"));
    EXPECT_NE(m_rtm->rtm_edge_from_tdb_edge(e), nullptr);
    // Allowed across partitions, the connection is expanded.
    cfg_set_value("pti_drix_expand_res_on_cross_partition_paths", "on");
    cfg_set_value("pti_drix_expand_read_only_partitions", "on");
    m_rtm.reset();
    expand();
    cfg_unset_value("pti_drix_expand_res_on_cross_partition_paths");
    cfg_unset_value("pti_drix_expand_read_only_partitions");
    // The partitions hold pointers to frozen and m_atoms, which die with this test, so they have
    // to be removed before it ends. The settings are undone ahead of the checks for the same
    // reason: later tests must not see them.
    KHD_ROOT::get()->clear_partitions();
    // The log is not cleared between the runs, but the numbers differ (expand_read_only=1, 0
    // nets), so the lines of the first run cannot satisfy these checks.
    EXPECT_TRUE(rtm_logged("Found 1 read-only partitions (expand_read_only=1)"));
    EXPECT_TRUE(rtm_logged("Skipping RE expansion for 0 cross-partition nets"));
    EXPECT_EQ(m_rtm->rtm_edge_from_tdb_edge(e), nullptr);
}
