// Routing-element expansion of the host timing netlist on small hand-built
// netlists: chains from the routing hops, the filters, names and gid
// registration, marks, the early-retiming pieces and the logic-block sites.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/khd/khd.h"
#include "host/khd/khd_partition.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "h/ktl_hash_set_lite_sys.h"
#include "rtm/conversion/rtm_tdb_drix_utils.h"
#include "rtm/conversion/rtm_tdb_drix_utils_internal.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Builds small timing netlists by hand, runs the routing-element expansion once or more on them,
// and checks the nodes, edges, marks, log text and internal errors that result. A bench owns a
// device, an atom netlist and a timing netlist; derived benches add a ready-made route, an
// early-retiming pair or logic-block sites, and the fixtures inherit a bench so that its helpers
// can be called directly. A typical test builds atoms, terms, edges and hops, calls run(), then
// looks up new nodes by gid and follows single fan-in edges back to the source. The current
// device, the message records, the settings and the partition root are shared by the whole
// process, so tests reset them or use a child run with its own settings.
constexpr const char* l_child = "RTM_TDB_DRIX_UTILS_CHILD";
// Expected value of an edge delay that could not be computed, as distinct from a real delay of 0.
constexpr int INV = TDB_MISSING_DELAY;

using OTERM_SET = KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>;
using ITERM_SET = KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>;

// Cumulative hop delays in ps, table order: max rise, max fall, min rise,
// min fall.
using HOP_PS = std::array<int, 4>;

// The four delays of an edge in the slow corner, in the table order.
HOP_PS l_delays(const TDB_EDGE* e, const TDB_CORNER* corner)
{
    int max_rise, min_rise, max_fall, min_fall;
    // get_4_delays hands back max rise, min rise, max fall, min fall, while HOP_PS keeps both max
    // values first. The reordering in the return statement is what lets edge delays be compared
    // slot by slot with hop delays.
    e->get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
    return {max_rise, max_fall, min_rise, min_fall};
}

// A 6x6 device with four sites a block as the current device, an atom
// netlist on it and a one-corner timing netlist whose cells and nodes the
// tests add by hand.
class L_BENCH
{
public:
    // The device must be made current before anything is built on it. The constructor also empties
    // the message records, so a bench created inside a test wipes what the fixture's own run
    // logged; check those lines before creating it.
    L_BENCH() : m_device(6, 6, 4)
    {
        DMGR_UTILITY::set_current_device(&m_device);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        // The first corner added gets index 0, which hop() relies on when it writes delays for
        // corner 0.
        m_slow = m_tdb.add_corner("slow");
    }
    // Clears the current device rather than restoring an earlier one. The fixture is a bench too,
    // so once a nested bench has gone out of scope the fixture's device is no longer current, and
    // run() on the fixture belongs before that.
    ~L_BENCH() { DMGR_UTILITY::set_current_device(nullptr); }
    L_BENCH(const L_BENCH&) = delete;
    L_BENCH& operator=(const L_BENCH&) = delete;

    // An atom at LUT or flip-flop site `index` of block (x, y) (unplaced for
    // x < 0), with its timing cell.
    CDB_ATOM_NODE* atom(CDB_ATOM_KIND kind, const std::string& name, int x, int y, int index = 0)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(kind, name);
        // A negative x leaves the location unset. Routing registers start this way, because their
        // location is a routing-element gid that the test sets afterwards and not a site of a
        // block.
        if (x >= 0)
            a->set_location_index(static_cast<int>(kind == CDB_ATOM_KIND_FF ? m_device.get_ff_site(x, y, index)
                                                                            : m_device.get_lut_site(x, y, index)));
        // The cell is keyed by the atom id, and the nodes made by out() and in() pass the same id,
        // so the cell has to exist before them.
        m_tdb.create_cell(a->get_id(), a);
        return a;
    }
    // The node of an output term of the atom (a new term and node).
    TDB_NODE* out(CDB_ATOM_NODE* a, int port_type = DB_OPORT_COMBOUT, unsigned flags = 0)
    {
        CDB_ATOM_OTERM* o = m_atoms.add_oterm(a, port_type, 0, "o" + std::to_string(port_type));
        // The node name is built from the port type alone, so two outputs of one type on one atom
        // would share a name; in() adds the index to keep its names apart.
        TDB_NODE* n = m_tdb.create_node(a->get_string_hpath() + "|o" + std::to_string(port_type), flags, a->get_id());
        m_tdb.set_node_oterm(n, o);
        return n;
    }
    // The node of a new input term of the atom, driven by `driver`'s term.
    TDB_NODE* in(CDB_ATOM_NODE* a, int port_type, TDB_NODE* driver, unsigned flags = 0, int index = 0)
    {
        CDB_ATOM_ITERM* t = m_atoms.add_iterm(a, port_type, index, "i" + std::to_string(port_type));
        // This connects only the atom terms. The timing edge is separate and comes from ic(),
        // which lets a test have a connected term with no edge, or several edges into one term.
        if (driver != nullptr) m_atoms.connect(driver->get_oterm(), t);
        TDB_NODE* n = m_tdb.create_node(
            a->get_string_hpath() + "|i" + std::to_string(port_type) + "_" + std::to_string(index), flags, a->get_id());
        m_tdb.set_node_iterm(n, t);
        return n;
    }
    // An interconnect edge with the same four delays in every value.
    TDB_EDGE* ic(TDB_NODE* src, TDB_NODE* dst, int delay = 100, unsigned extra_flags = 0)
    {
        // The fan-in type follows the destination: an edge into a register or latch node is
        // synchronous, and another edge is asynchronous or combinational.
        TDB_EDGE* e = m_tdb.create_edge_internal(
            src, dst, dst->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        // Without the in-cell flag the edge counts as interconnect, which is what the expansion
        // replaces. Extra flags are added after this, so a caller can still set others.
        e->clear_flags(TDB_EDGE_FLAG_IN_CELL);
        e->add_flags(extra_flags);
        e->set_4_delays(delay, delay, delay, delay, m_slow);
        return e;
    }
    // A hop with its cumulative delays (ps) in the slow corner.
    int hop(int parent, unsigned gid, int unateness, HOP_PS ps)
    {
        TDB_RE_HOP_MANAGER& hops = m_tdb.get_re_hop_manager();
        const int h = hops.create_hop(parent, gid, unateness);
        // Slot k of the hop table is slot k of HOP_PS: 0 max rise, 1 max fall, 2 min rise, 3 min
        // fall. The values are given in picoseconds and stored in seconds, so 110 becomes 110e-12.
        // They are cumulative from the root, so a child's values normally exceed its parent's.
        for (int k = 0; k < 4; ++k) hops.override_re_hop_delay(h, 0, k, static_cast<float>(ps[k]) * 1e-12f);
        return h;
    }
    unsigned re(int x, int y, bool reg_site = true)
    {
        // Returns the gid of the new element. With reg_site true the element can hold a register,
        // which the early-retiming tests need for their pieces.
        return m_device.add_routing_element(x, y, DEV_RE_KIND_WIRE, reg_site);
    }
    void leaf(TDB_NODE* term_node, int hop_id)
    {
        // The leaf hop ties a term to its route: from it the expansion climbs the parents to the
        // root. Calling this again for the same term replaces the route used.
        m_tdb.get_re_hop_manager().set_leaf_hop_for_iterm(term_node->get_iterm(), hop_id);
    }
    void run(bool early = false, const OTERM_SET* globals = nullptr, const ITERM_SET* dedicated = nullptr)
    {
        // Instance names have to be assigned after the last atom is created and before the
        // expansion, since creating a buried node for an atom without one is an internal error
        // ("iname != nullptr").
        m_atoms.assign_instance_names();
        // The dedicated terms are passed by reference and so need a real set even when there are
        // none; the global nets are passed as a pointer and may be null.
        static const ITERM_SET s_none;
        RTM_TDB_DRIX_UTILS::update_netlist_with_res(&m_tdb, &m_facade, early, globals,
                                                    dedicated != nullptr ? *dedicated : s_none);
    }
    std::string text(unsigned gid) const
    {
        std::string s;
        static_cast<const DYGR_DIE_INFO*>(m_device.get_die_info())->get_location_user_string(gid, s);
        return s;
    }
    // Null when no node is registered under the gid. The tests use that as the sign that a hop was
    // not expanded.
    TDB_NODE* node_of(unsigned gid) const { return m_tdb.get_node_for_re_gid(gid); }
    // The only fan-in edge of a node (null unless exactly one).
    TDB_EDGE* only_fanin(const TDB_NODE* n) const { return n->fanin_edges_size() == 1 ? *n->begin_fanin() : nullptr; }
    int live_nodes() const
    {
        int k = 0;
        // Ids of deleted nodes stay in the range and give null, so only non-null entries count as
        // live.
        for (int i = 0; i < m_tdb.get_node_count(); ++i) k += m_tdb.get_node(i) != nullptr;
        return k;
    }

    DEV_DEVICE m_device;
    CDB_ATOM_NETLIST m_atoms;
    TDB_NETLIST m_tdb;
    TDB_CORNER* m_slow = nullptr;
    CMP_FACADE m_facade;
};

// A driver LUT in block (1, 1) feeding a LUT input in block (4, 4) through a
// route root -> a -> b -> leaf; a and b are routing elements with register
// sites, the leaf is the sink's input mux.
class L_CHAIN_BENCH : public L_BENCH
{
public:
    // With src_reg the driver is a register placed in b's routing slot.
    void build(int ua, int ub, int ul, bool src_reg = false, const std::string& src_name = "top|src")
    {
        // The gids are kept because a test later finds the new nodes through them: a at (2, 1), b
        // at (3, 3) and the leaf mux at (4, 4).
        m_ga = re(2, 1);
        m_gb = re(3, 3);
        m_gl = m_device.add_routing_element(4, 4, DEV_RE_KIND_LEIM, true);
        if (src_reg) {
            m_src_atom = atom(CDB_ATOM_KIND_FF, src_name, -1, 0);
            m_src_atom->set_element_kind(CUT_REGISTER_KIND_DRIX);
            // For a register of this element kind the location index is a routing-element gid.
            // Giving it b's gid puts the driver in the middle of its own route, so hop a lies
            // before it.
            m_src_atom->set_location_index(static_cast<int>(m_gb));
            m_s = out(m_src_atom, DB_OPORT_REG_OUT);
        } else {
            m_src_atom = atom(CDB_ATOM_KIND_LUT, src_name, 1, 1);
            m_s = out(m_src_atom);
        }
        m_dst_atom = atom(CDB_ATOM_KIND_LUT, "top|dst", 4, 4);
        m_n = in(m_dst_atom, DB_IPORT_DATAIN, m_s);
        // The direct edge from source to sink that the expansion should replace. Its 300 ps does
        // not enter the chain, whose delays come from the hops.
        m_edge = ic(m_s, m_n, 300);
        // The root hop carries no routing element and all-zero delays, so it gets no node; the
        // chain hangs directly from the source term's node.
        m_root = hop(KGL::INVALID_ID, DEV_ILLEGAL_GLOBAL_ID, 2, {0, 0, 0, 0});
        // With these values the edge from a to b is 100/120/50/60 when rise follows rise (110 -
        // 10, 140 - 20, 55 - 5, 66 - 6), and 90/130/49/61 when rise follows fall (110 - 20, 140 -
        // 10, 55 - 6, 66 - 5). The slots differ on purpose so that a mixed-up pair shows.
        m_a = hop(m_root, m_ga, ua, {10, 20, 5, 6});
        m_b = hop(m_a, m_gb, ub, {110, 140, 55, 66});
        m_l = hop(m_b, m_gl, ul, {300, 320, 200, 210});
        leaf(m_n, m_l);
    }

    CDB_ATOM_NODE* m_src_atom = nullptr;
    CDB_ATOM_NODE* m_dst_atom = nullptr;
    TDB_NODE* m_s = nullptr;
    TDB_NODE* m_n = nullptr;
    TDB_EDGE* m_edge = nullptr;
    unsigned m_ga = 0, m_gb = 0, m_gl = 0;
    int m_root = -1, m_a = -1, m_b = -1, m_l = -1;
};

// GoogleTest makes a new fixture object for each test, so each starts with its own empty device
// and netlists.
class RtmTdbDrixUtils : public ::testing::Test, public L_BENCH
{};
class RtmTdbDrixChain : public ::testing::Test, public L_CHAIN_BENCH
{};

// ---------------------------------------------------------------------------
// Chains
// ---------------------------------------------------------------------------

TEST_F(RtmTdbDrixChain, GivesOneNodePerHopBetweenRootAndLeafWithHopDifferencesAndUnateness)
{
    // Hop unateness values and the two chain edges they give: the top edge
    // (a's node to b's node) keeps b's value and crosses where a and b
    // differ; the edge into the term is 1 and crossed where b and the leaf
    // differ.
    struct CASE
    {
        // ua, ub and ul are the unateness of hops a, b and the leaf. The rest are the expected
        // unateness and delays of the edge between a's and b's nodes (top) and of the edge into
        // the term (low).
        int ua, ub, ul;
        int top_u;
        HOP_PS top;
        int low_u;
        HOP_PS low;
    };
    const HOP_PS top_straight{100, 120, 50, 60}, top_crossed{90, 130, 49, 61};
    // Leaf minus b: straight is 300 - 110, 320 - 140, 200 - 55, 210 - 66. Crossed takes b's
    // opposite transition: 300 - 140, 320 - 110, 200 - 66, 210 - 55.
    const HOP_PS low_straight{190, 180, 145, 144}, low_crossed{160, 210, 134, 155};
    // In the row 1, 1, 0 the top edge has unateness 1 yet straight delays, because a and b agree.
    // In the row 1, 0, 0 it has unateness 0 and crossed delays. So on the top edge the two answers
    // come from different rules and must not be derived from each other.
    const CASE cases[] = {
        {0, 0, 0, 0, top_straight, 0, low_straight}, {0, 1, 1, 1, top_crossed, 0, low_straight},
        {0, 0, 1, 0, top_straight, 1, low_crossed},  {1, 1, 0, 1, top_straight, 1, low_crossed},
        {1, 0, 0, 0, top_crossed, 0, low_straight},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.ua) + std::to_string(c.ub) + std::to_string(c.ul));
        // A fresh bench for each row, since the expansion changes the netlist in place.
        L_CHAIN_BENCH t;
        t.build(c.ua, c.ub, c.ul);
        t.run();
        TDB_NODE* na = t.node_of(t.m_ga);
        TDB_NODE* nb = t.node_of(t.m_gb);
        ASSERT_NE(na, nullptr);
        ASSERT_NE(nb, nullptr);
        // The leaf hop gives delays to the last edge but no node of its own; the term's node
        // already stands at that point.
        EXPECT_EQ(t.node_of(t.m_gl), nullptr);
        // Looked up by id, since the pointer may no longer be used once the edge has been deleted;
        // only its id is read before the lookup.
        EXPECT_EQ(t.m_tdb.get_edge(t.m_edge->get_id()), nullptr) << "the replaced edge is deleted";
        TDB_EDGE* first = t.only_fanin(na);
        TDB_EDGE* top = t.only_fanin(nb);
        TDB_EDGE* low = t.only_fanin(t.m_n);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(top, nullptr);
        ASSERT_NE(low, nullptr);
        EXPECT_EQ(first->get_src_node(&t.m_tdb), t.m_s);
        // The edge from the source into a's node is zero and does not carry a's own 10/20/5/6.
        // Delay is counted between neighbouring hops, starting at the first node.
        EXPECT_EQ(l_delays(first, t.m_slow), (HOP_PS{0, 0, 0, 0}));
        EXPECT_EQ(top->get_src_node(&t.m_tdb), na);
        EXPECT_EQ(low->get_src_node(&t.m_tdb), nb);
        EXPECT_EQ(static_cast<int>(top->get_unateness()), c.top_u);
        EXPECT_EQ(l_delays(top, t.m_slow), c.top);
        EXPECT_EQ(static_cast<int>(low->get_unateness()), c.low_u);
        EXPECT_EQ(l_delays(low, t.m_slow), c.low);
        for (TDB_EDGE* e : {first, top, low}) EXPECT_EQ(e->get_flags() & TDB_EDGE_FLAG_IN_CELL, 0u);
    }
}

TEST_F(RtmTdbDrixChain, TopEdgeKeepsANonElementValueOfTwo)
{
    // b and the leaf both hold 2, so they do not differ and the edge into the term gets 0, while
    // the top edge copies b's 2 unchanged.
    build(0, 2, 2);
    run();
    EXPECT_EQ(static_cast<int>(only_fanin(node_of(m_gb))->get_unateness()), 2);
    EXPECT_EQ(static_cast<int>(only_fanin(m_n)->get_unateness()), 0);
}

TEST_F(RtmTdbDrixChain, MissingHopDelayGivesTheMissingValueNotZero)
{
    build(0, 0, 0);
    // The leaf's max rise is missing at this corner after all.
    m_tdb.get_re_hop_manager().override_re_hop_delay(m_l, 0, 1, TDB_RE_HOP_DELAYS::NO_DELAY);
    // Slot 1 of the leaf and slot 3 of b are both fall values. Max fall loses its minuend and min
    // fall its subtrahend, and either gives the missing value; the rises stay 300 - 110 = 190 and
    // 200 - 55 = 145.
    m_tdb.get_re_hop_manager().override_re_hop_delay(m_b, 0, 3, TDB_RE_HOP_DELAYS::NO_DELAY);
    run();
    EXPECT_EQ(l_delays(only_fanin(m_n), m_slow), (HOP_PS{190, INV, 145, INV}));
}

TEST_F(RtmTdbDrixChain, TermWithoutHopOrBelowTheRootGetsOneZeroEdge)
{
    struct CASE
    {
        const char* what;
        bool below_root;
    };
    for (const CASE& c : {CASE{"no hop", false}, CASE{"leaf below the root", true}}) {
        SCOPED_TRACE(c.what);
        L_CHAIN_BENCH t;
        t.build(0, 0, 0);
        // The hop set up by build() is erased first, so that the first case has no route at all
        // and the second has only the short one set next.
        t.m_tdb.get_re_hop_manager().erase_iterm_re_hop(t.m_n->get_iterm());
        // With a as the leaf, its parent is the root and no hop lies between them. No node is
        // made, and a's own delays 10/20/5/6 are not used either: the single edge is zero.
        if (c.below_root) t.leaf(t.m_n, t.m_a);
        const int before = t.live_nodes();
        t.run();
        // The old edge is replaced by a zero edge, so an unchanged node count alone does not mean
        // that the term was skipped.
        EXPECT_EQ(t.live_nodes(), before);
        TDB_EDGE* e = t.only_fanin(t.m_n);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->get_src_node(&t.m_tdb), t.m_s);
        EXPECT_EQ(l_delays(e, t.m_slow), (HOP_PS{0, 0, 0, 0}));
    }
}

TEST_F(RtmTdbDrixChain, SecondTermOfTheNetJoinsTheFirstChain)
{
    build(0, 0, 0);
    CDB_ATOM_NODE* other = atom(CDB_ATOM_KIND_LUT, "top|dst2", 3, 4);
    TDB_NODE* n2 = in(other, DB_IPORT_DATAIN, m_s);
    ic(m_s, n2, 250);
    const unsigned g2 = m_device.add_routing_element(3, 4, DEV_RE_KIND_LEIM, true);
    // The second leaf hangs from the same hop b and adds 1 ps in every slot (111 - 110, 141 - 140,
    // 56 - 55, 67 - 66), so an edge that started anywhere but at b's node would show larger
    // delays.
    leaf(n2, hop(m_b, g2, 0, {111, 141, 56, 67}));
    run();
    TDB_NODE* nb = node_of(m_gb);
    TDB_EDGE* into_n2 = only_fanin(n2);
    ASSERT_NE(into_n2, nullptr);
    EXPECT_EQ(into_n2->get_src_node(&m_tdb), nb);
    EXPECT_EQ(l_delays(into_n2, m_slow), (HOP_PS{1, 1, 1, 1}));
    // A second chain from the source would give it a second fan-out edge. Instead both sinks
    // branch at b's node, which therefore has two.
    EXPECT_EQ(m_s->fanout_edges_size(), 1) << "only the first chain starts at the source";
    EXPECT_EQ(nb->fanout_edges_size(), 2);
}

TEST_F(RtmTdbDrixChain, RepopSourceRegisterGetsTheChainUpToItsLocation)
{
    build(0, 0, 0, true);
    TDB_NODE* q = m_s;
    run();
    // The driver sits at b, so the climb from the leaf ends there: b still gets a node, fed by the
    // register output, and a, which lies upstream of the register, gets none.
    EXPECT_EQ(node_of(m_ga), nullptr);
    TDB_NODE* nb = node_of(m_gb);
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(only_fanin(nb)->get_src_node(&m_tdb), q);
    EXPECT_EQ(only_fanin(m_n)->get_src_node(&m_tdb), nb);
}

TEST_F(RtmTdbDrixChain, RepopDestinationRegisterGetsNodesOnlyAboveItsLocation)
{
    build(0, 0, 0);
    // The sink is a register placed in b's routing slot, reached through its
    // data input.
    CDB_ATOM_NODE* reg = atom(CDB_ATOM_KIND_FF, "top|reg", -1, 0);
    reg->set_element_kind(CUT_REGISTER_KIND_DRIX);
    reg->set_location_index(static_cast<int>(m_gb));
    TDB_NODE* d = in(reg, DB_IPORT_D, m_s, TDB_NODE_FLAG_REG);
    ic(m_s, d, 300);
    // The register's data input uses the full route down to the leaf, though the register itself
    // sits at b. The expansion has to find b on the way up and start the chain from there.
    leaf(d, m_l);
    // Removes the route of the ordinary LUT sink on the same net. Otherwise its chain would create
    // b's node and the check that b has none could not hold.
    m_tdb.get_re_hop_manager().erase_iterm_re_hop(m_n->get_iterm());
    run();
    TDB_NODE* na = node_of(m_ga);
    ASSERT_NE(na, nullptr);
    EXPECT_EQ(node_of(m_gb), nullptr);
    TDB_EDGE* into_d = only_fanin(d);
    ASSERT_NE(into_d, nullptr);
    EXPECT_EQ(into_d->get_src_node(&m_tdb), na);
    // These are the delays from a to b, 110 - 10 and so on. Nothing below the register's location,
    // such as the leaf's 300, is counted.
    EXPECT_EQ(l_delays(into_d, m_slow), (HOP_PS{100, 120, 50, 60}));
}

TEST_F(RtmTdbDrixChain, RepopDestinationRegisterOffItsRouteIsAnInternalError)
{
    build(0, 0, 0);
    CDB_ATOM_NODE* reg = atom(CDB_ATOM_KIND_FF, "top|reg", -1, 0);
    reg->set_element_kind(CUT_REGISTER_KIND_DRIX);
    // The register is placed at an element in (5, 5) that is on none of the hops, so the climb
    // reaches the root without meeting the register's location. The expected text is the condition
    // that then fails.
    reg->set_location_index(static_cast<int>(re(5, 5)));
    TDB_NODE* d = in(reg, DB_IPORT_D, m_s, TDB_NODE_FLAG_REG);
    ic(m_s, d, 300);
    leaf(d, m_l);
    m_tdb.get_re_hop_manager().erase_iterm_re_hop(m_n->get_iterm());
    EXPECT_EQ(rtm_internal_error([&] { run(); }), "found_start_point");
}

TEST_F(RtmTdbDrixChain, HopWithoutDelaysIsAnInternalError)
{
    build(0, 0, 0);
    // Losing slot 0 makes the hop count as absent, and a parent on the route must be present, so
    // this is an error. A lost slot 3, as in the missing-delay test, only gives one missing edge
    // value.
    m_tdb.get_re_hop_manager().override_re_hop_delay(m_b, 0, 0, TDB_RE_HOP_DELAYS::NO_DELAY);
    EXPECT_EQ(rtm_internal_error([&] { run(); }), "has_re_hop(parent_id)");
}

TEST_F(RtmTdbDrixChain, PlainBuilderGivesOneZeroEdgeFromARoutingRegisterSource)
{
    // The parent process only starts the child and returns; the checks below run in the child,
    // which starts with the given setting. Without the return they would also run in the parent
    // under the default setting.
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "fmorl_force_repop_ea=off\n");
        return;
    }
    build(0, 0, 0, true);
    TDB_NODE* q = m_s;
    run();
    EXPECT_EQ(node_of(m_ga), nullptr);
    EXPECT_EQ(node_of(m_gb), nullptr);
    TDB_EDGE* e = only_fanin(m_n);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->get_src_node(&m_tdb), q);
    // With this setting off, a source register in a routing slot gets no chain at all, not even
    // b's node: the 300 ps edge is replaced by one zero edge.
    EXPECT_EQ(l_delays(e, m_slow), (HOP_PS{0, 0, 0, 0}));
}

TEST_F(RtmTdbDrixChain, PlainBuilderStillBuildsOrdinaryChains)
{
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "fmorl_force_repop_ea=off\n");
        return;
    }
    build(0, 0, 1);
    run();
    ASSERT_NE(node_of(m_ga), nullptr);
    ASSERT_NE(node_of(m_gb), nullptr);
    // b and the leaf differ in unateness, so the last edge is crossed: 300 - 140, 320 - 110, 200 -
    // 66, 210 - 55. The setting changes only routing-register cases, not this arithmetic.
    EXPECT_EQ(l_delays(only_fanin(m_n), m_slow), (HOP_PS{160, 210, 134, 155}));
}

TEST_F(RtmTdbDrixChain, StitchAndBuilderDebugLines)
{
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "pti_drix_enable_debug=on\n");
        return;
    }
    build(0, 0, 0);
    CDB_ATOM_NODE* other = atom(CDB_ATOM_KIND_LUT, "top|dst2", 3, 4);
    TDB_NODE* n2 = in(other, DB_IPORT_DATAIN, m_s);
    ic(m_s, n2, 250);
    // The second sink shares hop b, so its climb meets a node that already exists; that meeting is
    // what writes the stitch line.
    leaf(n2, hop(m_b, m_device.add_routing_element(3, 4, DEV_RE_KIND_LEIM, true), 0, {111, 141, 56, 67}));
    run();
    EXPECT_TRUE(rtm_logged("    Found stitch point"));
    // Buried nodes print after their atom: "ATOM~LOCATION".
    bool new_node = false;
    // The new-node line has to begin with the fixed prefix and end in "~" plus a's location text.
    // The size test comes first because the subtraction in compare() is unsigned and would wrap on
    // a shorter line.
    for (const std::string& l : rtm_channel_lines())
        new_node = new_node || (l.rfind("        New node: ", 0) == 0 && l.size() > text(m_ga).size() &&
                                l.compare(l.size() - text(m_ga).size() - 1, std::string::npos, "~" + text(m_ga)) == 0);
    EXPECT_TRUE(new_node);
    // The four numbers are in table order, max rise, max fall, min rise, min fall, and match the
    // straight edge from b to the leaf.
    EXPECT_TRUE(rtm_logged_containing("    new edge (slow(0)): delay 190/180/145/144: "));
    EXPECT_TRUE(rtm_logged_containing("~" + text(m_gb)));
}

// ---------------------------------------------------------------------------
// Filters
// ---------------------------------------------------------------------------

TEST_F(RtmTdbDrixChain, FilterLinesAreAlwaysWritten)
{
    build(0, 0, 0);
    OTERM_SET globals;
    CDB_ATOM_NODE* g = atom(CDB_ATOM_KIND_LUT, "top|g", 2, 2);
    // This output drives nothing, yet it is counted below: the number logged does not depend on
    // the net having sinks.
    globals.insert(out(g)->get_oterm());
    // The fixture's run and its log checks come before the nested bench, whose constructor clears
    // the records and takes over the current device.
    run(false, &globals);
    EXPECT_TRUE(rtm_logged("Found 0 read-only partitions (expand_read_only=0)"));
    EXPECT_TRUE(rtm_logged("Skipping RE expansion for 0 cross-partition nets"));
    EXPECT_TRUE(rtm_logged("Skipping RE expansion for 1 global nets"));
    msg_clear_records();
    // With this setting on, the same set of global outputs yields a count of 0. It is unset right
    // after the run so that later tests in the process see the default.
    cfg_set_value("pti_drix_expand_res_for_global_nets", "on");
    L_CHAIN_BENCH t;
    t.build(0, 0, 0);
    t.run(false, &globals);
    cfg_unset_value("pti_drix_expand_res_for_global_nets");
    EXPECT_TRUE(rtm_logged("Skipping RE expansion for 0 global nets"));
}

TEST_F(RtmTdbDrixChain, RoutingKindsZeroOneThreeAndFourAreOrdinary)
{
    // Kinds 2, 5, 17 and 31 are the ones that block expansion here. Kind 2 lies between ordinary
    // values, so a simple upper bound on the kind would be wrong.
    for (int kind : {0, 1, 2, 3, 4, 5, 17, 31}) {
        SCOPED_TRACE(kind);
        L_CHAIN_BENCH t;
        t.build(0, 0, 0);
        t.m_n->get_iterm()->set_global_kind(kind);
        t.run();
        const bool ordinary = kind == 0 || kind == 1 || kind == 3 || kind == 4;
        EXPECT_EQ(t.node_of(t.m_ga) != nullptr, ordinary);
        // A skipped term keeps its original edge; an expanded one loses it. Both are checked, so
        // that a half-done expansion would not pass.
        EXPECT_EQ(t.m_tdb.get_edge(t.m_edge->get_id()) != nullptr, !ordinary);
    }
}

TEST_F(RtmTdbDrixChain, GlobalNetDriversAndReadOnlyAtomsAreSkipped)
{
    struct CASE
    {
        const char* what;
        bool global_driver;
        bool read_only;
        bool expand_ro;
        bool expanded;
    };
    const CASE cases[] = {
        {"plain", false, false, false, true},
        {"global-net driver", true, false, false, false},
        {"read-only sink", false, true, false, false},
        {"read-only sink, expand_ro", false, true, true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        L_CHAIN_BENCH t;
        t.build(0, 0, 0);
        OTERM_SET globals;
        // The set holds driver outputs, not sinks, so one entry stops expansion for the whole net.
        if (c.global_driver) globals.insert(t.m_s->get_oterm());
        // Only the sink atom is made read-only; the driver stays modifiable, and that is already
        // enough to skip the term unless the setting allows it.
        t.m_dst_atom->set_modifiable(!c.read_only);
        if (c.expand_ro) cfg_set_value("pti_drix_expand_read_only_partitions", "on");
        t.run(false, &globals);
        // Runs for every row, including those that did not set the value, so the setting cannot
        // leak into the next row.
        cfg_unset_value("pti_drix_expand_read_only_partitions");
        EXPECT_EQ(t.node_of(t.m_ga) != nullptr, c.expanded);
    }
}

TEST_F(RtmTdbDrixChain, CrossPartitionDriverBlocksEveryTermItDrives)
{
    build(0, 0, 0);
    // The root partition sees the driver through a hierarchy port on some
    // other term: every term of that driver stays unexpanded.
    CDB_ATOM_NODE* port = m_atoms.create_atom(CDB_ATOM_KIND_OUTPUT, "top|port");
    CDB_ATOM_ITERM* boundary = m_atoms.add_iterm(port, DB_IPORT_PADIN, 0, "i");
    CDB_ATOM_OTERM* inner = m_atoms.add_oterm(port, DB_OPORT_COMBOUT, 0, "o");
    m_atoms.connect(m_s->get_oterm(), boundary);
    // Ties the port's input to its inner output, so the path runs from the driver through the
    // boundary to the LUT "far". The sink under test is not on that path, which shows that the
    // block applies to the driver and not only to the crossing term.
    m_atoms.set_hier_boundary(boundary, inner);
    CDB_ATOM_NODE* far = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "top|far");
    m_atoms.connect(inner, m_atoms.add_iterm(far, DB_IPORT_DATAIN, 0, "i"));
    KHD_PARTITION* root = KHD_ROOT::get()->add_partition("|");
    // The root partition is given the address of the fixture's netlist, so the partitions have to
    // be cleared before the fixture goes away.
    root->set_atom_netlist(KHD_PARTITION::s_unspecified, &m_atoms);
    run();
    EXPECT_TRUE(rtm_logged("Skipping RE expansion for 1 cross-partition nets"));
    EXPECT_EQ(node_of(m_ga), nullptr);
    cfg_set_value("pti_drix_expand_res_on_cross_partition_paths", "on");
    L_CHAIN_BENCH t;
    t.build(0, 0, 0);
    t.run();
    cfg_unset_value("pti_drix_expand_res_on_cross_partition_paths");
    KHD_ROOT::get()->clear_partitions();
    EXPECT_NE(t.node_of(t.m_ga), nullptr);
}

TEST_F(RtmTdbDrixChain, ReadOnlyPartitionsAreCounted)
{
    build(0, 0, 0);
    CDB_ATOM_NETLIST frozen;
    // Only the partition with this netlist counts as read-only. The second one holds the bench's
    // modifiable netlist, so the expected count is 1 and not 2.
    frozen.set_modifiable(false);
    KHD_ROOT::get()->add_partition("a")->set_atom_netlist(KHD_PARTITION::s_unspecified, &frozen);
    KHD_ROOT::get()->add_partition("b")->set_atom_netlist(KHD_PARTITION::s_unspecified, &m_atoms);
    run();
    KHD_ROOT::get()->clear_partitions();
    EXPECT_TRUE(rtm_logged("Found 1 read-only partitions (expand_read_only=0)"));
}

TEST_F(RtmTdbDrixChain, FaninChoiceAndSkips)
{
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "pti_drix_enable_debug=on\n");
        return;
    }
    build(0, 0, 0);
    // Only an added edge into a second term: skipped.
    CDB_ATOM_NODE* a2 = atom(CDB_ATOM_KIND_LUT, "top|added", 2, 2);
    TDB_NODE* n2 = in(a2, DB_IPORT_DATAIN, m_s);
    // The added flag keeps this edge from being a candidate, so the term is left with nothing to
    // replace. The skip line still reports one fan-in under num_sync.
    ic(m_s, n2, 10, TDB_EDGE_FLAG_ADDED_TPD);
    // Two candidate fan-ins: the first is used.
    TDB_NODE* s2 = out(atom(CDB_ATOM_KIND_LUT, "top|src2", 1, 2));
    TDB_EDGE* second = ic(s2, m_n, 200);
    run();
    char line[128];
    // The term's address is part of the logged text, so the expected line has to be formatted at
    // run time.
    std::snprintf(line, sizeof line, "skipping: iterm=%p num_sync=%lu", static_cast<const void*>(n2->get_iterm()), 1ul);
    EXPECT_TRUE(rtm_logged(line));
    // The newest fan-in comes first in the list.
    EXPECT_EQ(m_tdb.get_edge(second->get_id()), nullptr);
    EXPECT_NE(m_tdb.get_edge(m_edge->get_id()), nullptr);
    EXPECT_NE(node_of(m_ga), nullptr);
}

TEST_F(RtmTdbDrixChain, SecondFaninSkipsTheNodeWhenAsked)
{
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "pti_drix_skip_nodes_with_more_than_one_fanin=on\n");
        return;
    }
    build(0, 0, 0);
    ic(out(atom(CDB_ATOM_KIND_LUT, "top|src2", 1, 2)), m_n, 200);
    run();
    EXPECT_EQ(node_of(m_ga), nullptr);
    // With the setting on, both original edges survive and no chain is made; compare the default
    // above, where the first candidate is expanded.
    EXPECT_EQ(m_n->fanin_edges_size(), 2);
}

TEST_F(RtmTdbDrixChain, TermBehindItsOwnCellNodesIsExpandedAtTheCellEntry)
{
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "pti_drix_enable_debug=on\n");
        return;
    }
    struct CASE
    {
        const char* what;
        int shape;  // 0 straight, 1 branching, 2 leaving the atom, 3 a loop inside the cell
        bool expanded;
    };
    const CASE cases[] = {
        {"straight", 0, true}, {"branching", 1, false}, {"leaves the atom", 2, false}, {"loop", 3, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        msg_clear_records();
        L_CHAIN_BENCH t;
        t.build(0, 0, 0);
        // s -> entry (interconnect), entry -> mid -> n inside the cell.
        t.m_tdb.delete_edge(t.m_edge);
        // For the shape that leaves the atom, the entry node is given to the driver's atom. The
        // walk back from the term may cross only nodes of the sink's own atom, so it has to give
        // up there.
        const int cell_atom = c.shape == 2 ? t.m_src_atom->get_id() : t.m_dst_atom->get_id();
        TDB_NODE* entry = t.m_tdb.create_node("top|dst|entry", 0, cell_atom);
        TDB_NODE* mid = t.m_tdb.create_node("top|dst|mid", 0, t.m_dst_atom->get_id());
        TDB_EDGE* in_edge = t.ic(t.m_s, entry, 300);
        auto cell_edge = [&t](TDB_NODE* from, TDB_NODE* to) {
            t.m_tdb.create_edge_internal(from, to, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB)
                ->add_flags(TDB_EDGE_FLAG_IN_CELL);
        };
        cell_edge(entry, mid);
        cell_edge(mid, t.m_n);
        // mid now has two fan-ins, from entry and from s, so there is no single way back to an
        // interconnect edge.
        if (c.shape == 1) cell_edge(t.m_s, mid);
        if (c.shape == 3) {
            // only_fanin(mid) is still the edge from entry at this point, so it has to be taken
            // before the next edge is added. Afterwards mid and n feed each other, and the walk
            // back has to end without finding an interconnect edge.
            t.m_tdb.delete_edge(t.only_fanin(mid));
            cell_edge(t.m_n, mid);
        }
        t.run();
        EXPECT_EQ(t.node_of(t.m_ga) != nullptr, c.expanded);
        if (c.expanded) {
            EXPECT_EQ(t.m_tdb.get_edge(in_edge->get_id()), nullptr);
            // The chain ends at the cell entry: entry takes its input from b's node, while the
            // edges inside the cell stay as they were.
            EXPECT_EQ(t.only_fanin(entry)->get_src_node(&t.m_tdb), t.node_of(t.m_gb));
        } else {
            EXPECT_TRUE(rtm_logged_containing("  edge not IC: "));
        }
    }
}

// ---------------------------------------------------------------------------
// Names and registration
// ---------------------------------------------------------------------------

TEST_F(RtmTdbDrixUtils, ReNodeNameIsTheLocationTextWithAnUnderscoreForATilde)
{
    for (const char* name : {"top|src", "top|src~reg", "top~x|src"}) {
        SCOPED_TRACE(name);
        L_CHAIN_BENCH t;
        t.build(0, 0, 0, false, name);
        const CDB_ATOM_NODE* src = t.m_src_atom;
        t.run();
        const bool tilde = std::string(name).find('~') != std::string::npos;
        // A tilde anywhere in the source atom's path, "src~reg" or "top~x", puts one underscore
        // before the location text. "top|src" has none and gives the plain text.
        EXPECT_EQ(t.node_of(t.m_ga)->get_name(), (tilde ? "_" : "") + t.text(t.m_ga));
        // The new node belongs to the atom that drives the net, not to the sink.
        EXPECT_EQ(t.node_of(t.m_ga)->get_atom_id(), src->get_id());
    }
}

TEST_F(RtmTdbDrixUtils, SecondSignalOutputGetsItsNodeOnceAndDanglingOutputsToo)
{
    const unsigned site = m_device.add_lab_reg_site(2, 2, 1);
    const unsigned site2 = m_device.add_lab_reg_site(2, 2, 0);
    CDB_ATOM_NODE* reg = atom(CDB_ATOM_KIND_FF, "top|ena", -1, 0);
    reg->set_element_kind(CUT_REGISTER_KIND_DRIX);
    reg->set_location_index(static_cast<int>(site));
    TDB_NODE* q = out(reg, DB_OPORT_REG_OUT);
    CDB_ATOM_NODE* sink = atom(CDB_ATOM_KIND_LUT, "top|sink", 2, 2);
    TDB_NODE* n = in(sink, DB_IPORT_DATAIN, q);
    ic(q, n, 40);
    // A second marked register whose output drives nothing.
    CDB_ATOM_NODE* dangling = atom(CDB_ATOM_KIND_FF, "top|sclr", -1, 0);
    dangling->set_element_kind(CUT_REGISTER_KIND_DRIX);
    dangling->set_location_index(static_cast<int>(site2));
    TDB_NODE* dq = out(dangling, DB_OPORT_REG_OUT);
    // No hops are set up, so the nodes checked below come from the registers' own locations and
    // not from a route.
    run();
    TDB_NODE* r = node_of(site);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->get_name(), text(site));
    // The site's node is put between the register output and its sink: q, then r, then n. The
    // dangling register gets the same first edge, with nothing after it.
    EXPECT_EQ(only_fanin(n)->get_src_node(&m_tdb), r);
    EXPECT_EQ(only_fanin(r)->get_src_node(&m_tdb), q);
    TDB_NODE* r2 = node_of(site2);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(only_fanin(r2)->get_src_node(&m_tdb), dq);
    const int nodes = live_nodes();
    // A second run must find the registered nodes by gid and add nothing: the same node count and
    // the same pointers.
    run();
    EXPECT_EQ(live_nodes(), nodes);
    EXPECT_EQ(node_of(site), r);
    EXPECT_EQ(node_of(site2), r2);
}

TEST_F(RtmTdbDrixUtils, NodeCreationFindsOrCreatesInTheCell)
{
    struct CASE
    {
        const char* what;
        bool reg;
        bool present;
        bool remove;
    };
    const CASE cases[] = {{"new comb", false, false, false},
                          {"new reg, removed", true, false, true},
                          {"found comb, removed", false, true, true},
                          {"found reg", true, true, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        L_BENCH t;
        CDB_ATOM_NODE* a = t.atom(CDB_ATOM_KIND_LUT, std::string("top|") + c.what, 1, 1);
        // The instance name has to be there before the buried nodes are made, as they are created
        // with it.
        t.m_atoms.assign_instance_names();
        TDB_NODE* existing = nullptr;
        // The first argument selects the kind of buried node, 1 for a register and 0 for a
        // combinational one, as the is_reg() check below confirms.
        if (c.present) existing = t.m_tdb.create_buried_node(c.reg ? 1 : 0, a, a->get_instance_name(), "x");
        // A node of the same name but the other kind is never taken.
        t.m_tdb.create_buried_node(c.reg ? 0 : 1, a, a->get_instance_name(), "x");
        TDB_NODE* n = c.reg ? RTM_TDB_DRIX_UTILS::create_reg_node(a, "x", &t.m_tdb, c.remove)
                            : RTM_TDB_DRIX_UTILS::create_non_reg_buried_node(a, "x", &t.m_tdb, c.remove);
        ASSERT_NE(n, nullptr);
        if (c.present) {
            EXPECT_EQ(n, existing);
        }
        EXPECT_EQ(n->is_reg(), c.reg);
        EXPECT_EQ(n->get_name(), "x");
        // The creation helpers do not register a gid; until the caller does that, the node cannot
        // be found through its routing element.
        EXPECT_EQ(t.m_tdb.get_re_gid_for_node(n), DEV_ILLEGAL_GLOBAL_ID);
        const std::vector<int>& ids = t.m_tdb.get_cell_from_atom_id(a->get_id())->get_node_ids();
        // With remove set, the node id is taken out of the cell's list, whether the node was found
        // or new. The node itself remains and is returned.
        EXPECT_EQ(std::find(ids.begin(), ids.end(), n->get_id()) != ids.end(), !c.remove);
    }
    // No run() and no naming step has touched this netlist, so the atom has no instance name and
    // the helper stops on its own check.
    CDB_ATOM_NODE* nameless = atom(CDB_ATOM_KIND_LUT, "top|nameless", 1, 1);
    EXPECT_EQ(rtm_internal_error([&] { RTM_TDB_DRIX_UTILS::create_reg_node(nameless, "x", &m_tdb, false); }),
              "iname != nullptr");
}

// ---------------------------------------------------------------------------
// Marks
// ---------------------------------------------------------------------------

TEST_F(RtmTdbDrixChain, MarksOnlyTheTermNodeAndTheLastEdgeByDefault)
{
    struct CASE
    {
        bool s_scc, n_scc, cut;
    };
    const CASE cases[] = {{true, true, false}, {false, true, false}, {true, true, true}, {false, false, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.s_scc) + std::to_string(c.n_scc) + std::to_string(c.cut));
        L_CHAIN_BENCH t;
        t.build(0, 0, 0);
        if (c.s_scc) t.m_s->add_flags(TDB_NODE_FLAG_SCC);
        if (c.n_scc) t.m_n->add_flags(TDB_NODE_FLAG_SCC);
        // The old edge always carries the SCC mark here, though the new last edge is expected to
        // have it only when both end nodes do. That mark is worked out again from the nodes, while
        // the CUT mark is taken over from the old edge.
        t.m_edge->add_flags(TDB_EDGE_FLAG_SCC | (c.cut ? TDB_EDGE_FLAG_CUT : 0u));
        const bool scc = c.s_scc && c.n_scc;
        t.run();
        EXPECT_EQ((t.m_n->get_flags() & TDB_NODE_FLAG_SCC) != 0, c.n_scc);
        EXPECT_EQ((t.m_s->get_flags() & TDB_NODE_FLAG_SCC) != 0, c.s_scc) << "S is never marked";
        TDB_EDGE* last = t.only_fanin(t.m_n);
        EXPECT_EQ((last->get_flags() & TDB_EDGE_FLAG_SCC) != 0, scc);
        EXPECT_EQ((last->get_flags() & TDB_EDGE_FLAG_CUT) != 0, c.cut);
        TDB_NODE* nb = t.node_of(t.m_gb);
        // The nodes and edges above the last edge stay unmarked by default, even when both ends of
        // the original edge are in the SCC.
        EXPECT_EQ(nb->get_flags() & TDB_NODE_FLAG_SCC, 0u);
        EXPECT_EQ(t.only_fanin(nb)->get_flags() & (TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_CUT), 0u);
    }
}

TEST_F(RtmTdbDrixChain, MarksTheWholeChainWhenNotOnlyOnTheTermEdge)
{
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "pti_drix_set_flags_only_on_iterm_edge=off\n");
        return;
    }
    build(0, 0, 0);
    m_s->add_flags(TDB_NODE_FLAG_SCC);
    m_n->add_flags(TDB_NODE_FLAG_SCC);
    // Only the CUT mark is put on the old edge. The SCC mark expected on the new edges comes from
    // both end nodes having it.
    m_edge->add_flags(TDB_EDGE_FLAG_CUT);
    run();
    TDB_NODE* na = node_of(m_ga);
    TDB_NODE* nb = node_of(m_gb);
    // Covers the term, b and a, and the fan-in edge of each, so the edge leaving the source is
    // included: every edge of the chain has to carry both marks.
    for (TDB_NODE* n : {m_n, nb, na}) {
        EXPECT_NE(n->get_flags() & TDB_NODE_FLAG_SCC, 0u) << n->get_name();
        EXPECT_EQ(only_fanin(n)->get_flags() & (TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_CUT),
                  TDB_EDGE_FLAG_SCC | TDB_EDGE_FLAG_CUT);
    }
}

TEST_F(RtmTdbDrixChain, TwoFaninsOnTheMarkingWalkAreAnInternalError)
{
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "pti_drix_set_flags_only_on_iterm_edge=off\n");
        return;
    }
    build(0, 0, 0);
    m_s->add_flags(TDB_NODE_FLAG_SCC);
    m_n->add_flags(TDB_NODE_FLAG_SCC);
    // b's node exists already with two fan-ins: the chain joins it.
    TDB_NODE* nb = m_tdb.create_node("pre_b", 0, -1);
    // Registering the node under b's gid makes the chain join it instead of creating one. The walk
    // that sets marks then climbs from the term to this node, meets two fan-ins and has no single
    // edge to follow.
    m_tdb.register_node_with_re_gid(nb, m_gb);
    ic(out(atom(CDB_ATOM_KIND_LUT, "top|x", 0, 0)), nb);
    ic(out(atom(CDB_ATOM_KIND_LUT, "top|y", 0, 1)), nb);
    EXPECT_EQ(rtm_internal_error([&] { run(); }), "more_than_one == false");
}

// ---------------------------------------------------------------------------
// Early retiming
// ---------------------------------------------------------------------------

// A driver in block (2, 2) and a sink in block (2, 2) with register sites
// around them, in early retiming: no routing hops.
class L_EARLY_BENCH : public L_BENCH
{
public:
    void build(int delay, int port_type = DB_IPORT_DATAIN)
    {
        m_src_atom = atom(CDB_ATOM_KIND_LUT, "top|src", 2, 2);
        m_dst_atom = atom(CDB_ATOM_KIND_LUT, "top|dst", 2, 2, 1);
        // No leaf hop is set for the term, so the number of pieces and their delays can come only
        // from the edge's own delay.
        m_s = out(m_src_atom);
        m_n = in(m_dst_atom, port_type, m_s);
        m_edge = ic(m_s, m_n, delay);
    }
    // Register sites: one routing element with a register site at each
    // offset from (2, 2).
    std::vector<unsigned> sites(const std::vector<std::pair<int, int>>& offsets)
    {
        std::vector<unsigned> out_gids;
        // The gids come back in the order of the offsets, so a test can name a site by its
        // position in its own list.
        for (const auto& o : offsets) out_gids.push_back(re(2 + o.first, 2 + o.second));
        return out_gids;
    }
    // The chain from S to N, top first.
    std::vector<TDB_NODE*> chain() const
    {
        std::vector<TDB_NODE*> nodes;
        for (TDB_NODE* n = m_n; n != m_s;) {
            TDB_EDGE* e = only_fanin(n);
            // Stops when a node has no fan-in or more than one, so a broken chain gives a shorter
            // list and not an endless walk.
            if (e == nullptr) break;
            n = e->get_src_node(&m_tdb);
            // Walking from the term upwards and inserting at the front puts the node next to the
            // source at index 0. The name RE_0 belongs to the other end, the last index.
            if (n != m_s) nodes.insert(nodes.begin(), n);
        }
        return nodes;
    }

    CDB_ATOM_NODE* m_src_atom = nullptr;
    CDB_ATOM_NODE* m_dst_atom = nullptr;
    TDB_NODE* m_s = nullptr;
    TDB_NODE* m_n = nullptr;
    TDB_EDGE* m_edge = nullptr;
};

class RtmTdbDrixEarly : public ::testing::Test, public L_EARLY_BENCH
{};

TEST_F(RtmTdbDrixEarly, PieceCountGrowsWithTheDelay)
{
    struct CASE
    {
        int delay;
        int pieces;
    };
    // The rows fit one piece for a delay of 0 or less, and otherwise 2 + delay / 500 in whole
    // numbers, capped at 5. So 499 gives 2, 500 gives 3, 1499 gives 2 + 2 = 4, and 90000 stops at
    // 5.
    const CASE cases[] = {{-5, 1}, {0, 1}, {1, 2}, {499, 2}, {500, 3}, {1000, 4}, {1499, 4}, {1500, 5}, {90000, 5}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.delay);
        L_EARLY_BENCH t;
        t.build(c.delay);
        // Four sites cover the largest case: five pieces need four nodes between source and term.
        t.sites({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
        t.run(true);
        EXPECT_EQ(static_cast<int>(t.chain().size()), c.pieces - 1);
    }
}

TEST_F(RtmTdbDrixEarly, SplitsTwelveHundredPicosecondsIntoFourPieces)
{
    // 1200 ps gives 2 + 1200 / 500 = 4 pieces, hence three nodes and four edges of 1200 / 4 = 300
    // ps.
    build(1200);
    const std::vector<unsigned> gids = sites({{0, 0}, {0, 0}, {0, 0}});
    run(true);
    const std::vector<TDB_NODE*> nodes = chain();
    ASSERT_EQ(nodes.size(), 3u);
    const std::string port = dsym_enum_to_string<DB_INPUT_PORT_TYPE>(DB_IPORT_DATAIN);
    for (int i = 0; i < 3; ++i) {
        // RE_0 is the node next to the term.
        TDB_NODE* n = nodes[static_cast<size_t>(2 - i)];
        // The name holds the id of the term's node, which keeps the pieces of different terms
        // apart even when their port types are equal.
        EXPECT_EQ(n->get_name(), "_" + port + "_" + std::to_string(m_n->get_id()) + "_RE_" + std::to_string(i));
        EXPECT_NE(m_tdb.get_re_gid_for_node(n), DEV_ILLEGAL_GLOBAL_ID);
    }
    for (TDB_NODE* n : {nodes[0], nodes[1], nodes[2], m_n})
        EXPECT_EQ(l_delays(only_fanin(n), m_slow), (HOP_PS{300, 300, 300, 300}));
    EXPECT_EQ(m_tdb.get_edge(m_edge->get_id()), nullptr);
}

TEST_F(RtmTdbDrixEarly, OnePieceForSpecialTermsAndEdgesWithoutDelay)
{
    struct CASE
    {
        const char* what;
        int port_type;
        int delay;
        bool dedicated;
    };
    // The first six rows have 1200 ps, enough for four pieces, so the single piece is due to the
    // port or the dedicated set. The last two rows reach one piece through the delay alone.
    const CASE cases[] = {{"carry in", 2, 1200, false},
                          {"port 3", 3, 1200, false},
                          {"port 244", 244, 1200, false},
                          {"port 273", 273, 1200, false},
                          {"port 543", 543, 1200, false},
                          {"dedicated", DB_IPORT_DATAIN, 1200, true},
                          {"zero delay", DB_IPORT_DATAIN, 0, false},
                          {"negative", DB_IPORT_DATAIN, -5, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        L_EARLY_BENCH t;
        t.build(c.delay, c.port_type);
        t.sites({{0, 0}, {0, 0}, {0, 0}});
        ITERM_SET dedicated;
        if (c.dedicated) dedicated.insert(t.m_n->get_iterm());
        t.run(true, nullptr, &dedicated);
        EXPECT_TRUE(t.chain().empty());
        TDB_EDGE* e = t.only_fanin(t.m_n);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->get_src_node(&t.m_tdb), t.m_s);
        // In early retiming the one remaining edge keeps the full original delay, even a negative
        // one, unlike the zero edge that a term without hops gets in the normal run.
        EXPECT_EQ(l_delays(e, t.m_slow), (HOP_PS{c.delay, c.delay, c.delay, c.delay}));
    }
}

TEST_F(RtmTdbDrixEarly, SpiralVisitsTheBaseThenTurnsOutward)
{
    build(1200);
    // Sites at spiral positions 4, 2 and 7: (0,1), (1,0), (-1,-1).
    const std::vector<unsigned> gids = sites({{0, 1}, {1, 0}, {-1, -1}});
    run(true);
    const std::vector<TDB_NODE*> nodes = chain();
    ASSERT_EQ(nodes.size(), 3u);
    // The sites are listed out of spiral order on purpose. Counting the base block as 1, position
    // 2 is the second entry, 4 the first and 7 the third, so RE_0, RE_1 and RE_2 take gids[1],
    // gids[0] and gids[2].
    EXPECT_EQ(m_tdb.get_re_gid_for_node(nodes[2]), gids[1]) << "RE_0";
    EXPECT_EQ(m_tdb.get_re_gid_for_node(nodes[1]), gids[0]) << "RE_1";
    EXPECT_EQ(m_tdb.get_re_gid_for_node(nodes[0]), gids[2]) << "RE_2";
}

TEST_F(RtmTdbDrixEarly, SecondTermAtTheSameBlockReusesTheChain)
{
    build(1200);
    // Three sites are just enough for the first chain. On its own the second term's 1000 ps would
    // give four pieces and need three more, so the run succeeds only if the chain is reused.
    sites({{0, 0}, {0, 0}, {0, 0}});
    CDB_ATOM_NODE* other = atom(CDB_ATOM_KIND_LUT, "top|dst2", 2, 2, 2);
    TDB_NODE* n2 = in(other, DB_IPORT_DATAIN, m_s);
    ic(m_s, n2, 1000);
    run(true);
    const std::vector<TDB_NODE*> nodes = chain();
    ASSERT_EQ(nodes.size(), 3u);
    TDB_EDGE* reuse = only_fanin(n2);
    ASSERT_NE(reuse, nullptr);
    EXPECT_EQ(reuse->get_src_node(&m_tdb), nodes[2]) << "from the chain's node next to the destination";
    EXPECT_EQ(l_delays(reuse, m_slow), (HOP_PS{100, 100, 100, 100})) << "1000 - 300 x 3";
}

TEST_F(RtmTdbDrixEarly, UnplacedDestinationPutsEveryPieceAtTheSourceBlock)
{
    m_src_atom = atom(CDB_ATOM_KIND_LUT, "top|src", 4, 4);
    m_dst_atom = atom(CDB_ATOM_KIND_LUT, "top|dst", -1, 0);
    m_s = out(m_src_atom);
    m_n = in(m_dst_atom, DB_IPORT_DATAIN, m_s);
    m_edge = ic(m_s, m_n, 1200);
    std::vector<unsigned> near{re(4, 4), re(4, 4), re(4, 4)};
    // Sites at block (0, 0), which would be used if the unplaced sink were taken to be at the
    // origin. The pieces must come from the three at the driver's block (4, 4).
    re(0, 0);
    re(0, 0);
    re(0, 0);
    run(true);
    const std::vector<TDB_NODE*> nodes = chain();
    ASSERT_EQ(nodes.size(), 3u);
    for (TDB_NODE* n : nodes) {
        const unsigned gid = m_tdb.get_re_gid_for_node(n);
        EXPECT_NE(std::find(near.begin(), near.end(), gid), near.end()) << n->get_name();
    }
}

TEST_F(RtmTdbDrixEarly, NoFreeSiteIsAnInternalError)
{
    // No register sites are added, so the search finds nothing for the first of the three nodes
    // and the run has to stop.
    build(1200);
    EXPECT_EQ(rtm_internal_error([&] { run(true); }), "drix_gid != DEV_ILLEGAL_GLOBAL_ID");
}

TEST_F(RtmTdbDrixEarly, NonPositiveInsertionDelayIsReplacedByTheDefault)
{
    if (!rtm_test_is_child(l_child)) {
        rtm_test_run_in_child(l_child, "pti_re_insertion_delay=0\n");
        return;
    }
    build(1200);
    sites({{0, 0}, {0, 0}, {0, 0}});
    run(true);
    // Three nodes mean four pieces, the same as 1200 ps gives with a step of 500, so the
    // replacement value is really used and not only logged.
    EXPECT_EQ(chain().size(), 3u);
    EXPECT_TRUE(rtm_logged("pti_re_insertion_delay=0 is not positive; using 500"));
}
}  // namespace

// ---------------------------------------------------------------------------
// Logic-block sites left out
// ---------------------------------------------------------------------------

// One row per set of load-time settings, each checked in its own child run:
// for each site type (0 sclr, 1 ena, 2 carry without fan-out) whether a
// site of a plain atom and of a LUT-RAM is left out.
struct L_LAB_ROW
{
    // Lines put into the child's settings, in addition to the debug setting that makes the reason
    // lines appear.
    const char* ini;
    // Indexed by the site type number, so the order of the three values matters.
    bool plain[3];
    bool lutram[3];
    const char* line;  // a debug line the row writes, or null
};
// The plain settings also apply to LUT-RAM atoms, as in the row for pti_disable_drix_ena, while
// the lutram settings leave plain atoms alone. An entry for a new setting needs both columns to
// show which kind it is.
const L_LAB_ROW l_lab_rows[] = {
    {"pti_disable_cross_sector_drix_carry=off\n", {false, false, false}, {false, false, false}, nullptr},
    {"", {false, false, false}, {false, false, false}, "    carry chain X drix has no fanout, so ok to include"},
    {"pti_disable_drix_carry=on\n",
     {false, false, true},
     {false, false, true},
     "    Not considering carry chain X drix"},
    {"pti_disable_drix_sclr=on\npti_disable_lutram_drix_sclr=on\n",
     {true, false, false},
     {true, false, false},
     "    Not considering sclr X drix"},
    {"pti_disable_lutram_drix_sclr=on\n",
     {false, false, false},
     {true, false, false},
     "    Not considering lutram sclr X drix"},
    {"pti_disable_drix_ena=on\n", {false, true, false}, {false, true, false}, "    Not considering ena X drix"},
    {"pti_disable_lutram_drix_ena=on\n",
     {false, false, false},
     {false, true, false},
     "    Not considering lutram ena X drix"},
    // With the plain sclr setting on, an ena site meets only the ena rules.
    {"pti_disable_drix_sclr=on\npti_disable_lutram_drix_ena=on\n", {true, false, false}, {true, true, false}, nullptr},
};

TEST_F(RtmTdbDrixUtils, LabSitesAreLeftOutBySetting)
{
    // Set only for the child runs; it tells the child which row of the table to check. In the
    // parent it may be null, and it is not used there.
    const char* row_env = std::getenv("RTM_TDB_DRIX_LAB_ROW");
    if (!rtm_test_is_child(l_child)) {
        for (size_t i = 0; i < sizeof l_lab_rows / sizeof l_lab_rows[0]; ++i) {
            SCOPED_TRACE(l_lab_rows[i].ini);
            const std::string ini = std::string("pti_drix_enable_debug=on\n") + l_lab_rows[i].ini;
            // One child for each row, because the settings are taken at load time and cannot be
            // switched between rows within one process.
            rtm_test_run_in_child(l_child, ini.c_str(), {{"RTM_TDB_DRIX_LAB_ROW", std::to_string(i)}});
        }
        return;
    }
    ASSERT_NE(row_env, nullptr);
    const L_LAB_ROW& row = l_lab_rows[std::stoul(row_env)];
    const DRIX::UTIL util(&m_device);
    DYGR_DIE_INFO* die = static_cast<DYGR_DIE_INFO*>(m_device.get_die_info());
    for (int lutram = 0; lutram < 2; ++lutram)
        for (int type = 0; type < 3; ++type) {
            SCOPED_TRACE(std::to_string(type) + (lutram ? " lutram" : ""));
            CDB_ATOM_NODE* a = atom(lutram ? CDB_ATOM_KIND_RAM : CDB_ATOM_KIND_LUT, "X", 2, 2);
            if (lutram) a->set_trait(CDB_ATOM_TRAIT_LUTRAM, true);
            // The output drives nothing, so the carry case here is the one without fan-out. The
            // sector rule has its own test further down.
            TDB_NODE* n = out(a, DB_OPORT_CARRY_OUT);
            m_tdb.get_node(n->get_id());
            const unsigned gid = m_device.add_lab_reg_site(2, 2, type);
            EXPECT_EQ(l_is_disabled_lab_drix_node(gid, &m_tdb, n, a, util, die),
                      lutram ? row.lutram[type] : row.plain[type]);
        }
    if (row.line != nullptr) {
        std::string line = row.line;
        // X in the table stands for the node, whose logged name is the atom name plus its port
        // suffix. The atoms above therefore have to stay named "X".
        line.replace(line.find('X'), 1, "X|o0");
        EXPECT_TRUE(rtm_logged(line)) << line;
    }
}

namespace {

// A flip-flop in block (2, 2) whose clear path has a register site, its
// site node "top|ff~sclr0", and a carry LUT beside it with its carry site.
class L_LAB_BENCH : public L_BENCH
{
public:
    L_LAB_BENCH()
    {
        m_sclr = m_device.add_lab_reg_site(2, 2, DRIX::LAB_DRIX_TYPE::SCLR, "sclr0");
        m_carry = m_device.add_lab_reg_site(2, 2, DRIX::LAB_DRIX_TYPE::CARRY_CHAIN, "carry0");
        m_ff = atom(CDB_ATOM_KIND_FF, "top|ff", 2, 2);
        // The site node's name is the atom's path, a tilde and the site's own name "sclr0". The
        // lookup matches on that text, so the name here and the one given to the site have to
        // agree.
        m_site = m_tdb.create_buried_node(0, m_ff, nullptr, "top|ff~sclr0");
        m_lut = atom(CDB_ATOM_KIND_LUT, "top|lut", 2, 2);
        m_carry_node = m_tdb.create_buried_node(0, m_lut, nullptr, "top|lut~carry0");
        // The carry output starts without fan-out; carry_to() adds a sink when a test needs one.
        m_cout = m_atoms.add_oterm(m_lut, DB_OPORT_CARRY_OUT, 0, "cout");
    }
    // The carry output drives a LUT in block (x, y).
    void carry_to(int x, int y)
    {
        CDB_ATOM_NODE* next = atom(CDB_ATOM_KIND_LUT, "top|next" + std::to_string(x), x, y);
        // Only the atom terms are connected and no timing edge is made, so a sector check has to
        // follow the atom netlist to find the sink.
        m_atoms.connect(m_cout, m_atoms.add_iterm(next, DB_IPORT_CARRY_IN, 0, "cin"));
    }

    unsigned m_sclr = 0, m_carry = 0;
    CDB_ATOM_NODE* m_ff = nullptr;
    CDB_ATOM_NODE* m_lut = nullptr;
    TDB_NODE* m_site = nullptr;
    TDB_NODE* m_carry_node = nullptr;
    CDB_ATOM_OTERM* m_cout = nullptr;
};

class RtmTdbDrixLabSites : public ::testing::Test, public L_LAB_BENCH
{};

TEST_F(RtmTdbDrixLabSites, SitesFoundByNameGetTheirGid)
{
    run();
    EXPECT_EQ(node_of(m_sclr), m_site);
    EXPECT_EQ(node_of(m_carry), m_carry_node) << "a carry site without fan-out is kept";
}

TEST_F(RtmTdbDrixLabSites, CarrySiteFeedingAnotherSectorIsLeftOut)
{
    struct CASE
    {
        int x, y;
        bool kept;
    };
    // Sectors are 4x4 blocks: (3, 3) shares (2, 2)'s sector, (5, 2) does not.
    for (const CASE& c : {CASE{3, 3, true}, CASE{5, 2, false}}) {
        SCOPED_TRACE(c.x);
        L_LAB_BENCH t;
        t.carry_to(c.x, c.y);
        t.run();
        EXPECT_EQ(t.node_of(t.m_carry) == t.m_carry_node, c.kept);
        // The clear site of the same block is still registered in both cases; leaving out the
        // carry site does not affect it.
        EXPECT_EQ(t.node_of(t.m_sclr), t.m_site);
    }
}

TEST_F(RtmTdbDrixLabSites, DevicePortReferenceIsTheFallback)
{
    // The name does not follow the path-and-tilde form for "ena0", so the lookup by name fails and
    // the node can be found only by the port reference set next.
    TDB_NODE* other = m_tdb.create_buried_node(0, m_ff, nullptr, "top|ff|unnamed");
    const unsigned site = m_device.add_lab_reg_site(2, 2, DRIX::LAB_DRIX_TYPE::CEN, "ena0");
    other->set_device_port_ref(m_device.get_lab_reg_port_ref(site));
    run();
    EXPECT_EQ(node_of(site), other);
}

TEST_F(RtmTdbDrixLabSites, NoLookupInEarlyRetimingNorForMarkedOrUnplacedAtoms)
{
    struct CASE
    {
        const char* what;
        bool early;
        bool marked;
        bool placed;
    };
    const CASE cases[] = {
        {"early", true, false, true}, {"marked", false, true, true}, {"unplaced", false, false, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        L_LAB_BENCH t;
        // The atom keeps its block location; only the element kind changes, and that alone turns
        // off the site lookup.
        if (c.marked) t.m_ff->set_element_kind(CUT_REGISTER_KIND_DRIX);
        if (!c.placed) t.m_ff->set_location_index(-1);
        t.run(c.early);
        EXPECT_EQ(t.node_of(t.m_sclr), nullptr);
    }
}

TEST_F(RtmTdbDrixLabSites, ReadOnlyRegisterKeepsOrChecksItsRegistration)
{
    // A read-only register placed at a logic-block site: its buried node.
    struct CASE
    {
        const char* what;
        int before;  // 0 nothing registered, 1 the node holds the gid, 2 a cell mate holds it, 3 the node holds another
        const char* error;
    };
    const CASE cases[] = {{"fresh", 0, nullptr},
                          {"pre-registered", 1, nullptr},
                          {"held by a cell mate", 2, nullptr},
                          {"holds another gid", 3, "registered_gid == gid"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        L_LAB_BENCH t;
        const unsigned gid = t.m_device.add_lab_reg_site(3, 3, DRIX::LAB_DRIX_TYPE::CEN, "ena1");
        CDB_ATOM_NODE* reg = t.atom(CDB_ATOM_KIND_FF, "top|ro", -1, 0);
        reg->set_element_kind(CUT_REGISTER_KIND_DRIX);
        reg->set_location_index(static_cast<int>(gid));
        reg->set_modifiable(false);
        TDB_NODE* n = t.m_tdb.create_buried_node(1, reg, nullptr, "top|ro|reg");
        TDB_NODE* mate = t.m_tdb.create_buried_node(0, reg, nullptr, "top|ro|mate");
        // The cases differ only in what is registered before the run. For the first two the
        // register's node ends up holding the gid, whether it held it already or not.
        if (c.before == 1) t.m_tdb.register_node_with_re_gid(n, gid);
        // A node of the same cell already holds the gid. That is accepted and the registration
        // stays with the mate, so the gid does not always lead to the register's own node.
        if (c.before == 2) t.m_tdb.register_node_with_re_gid(mate, gid);
        // Here the register's node is already tied to a different element. One node can stand for
        // one gid only, so the run stops instead of changing the registration.
        if (c.before == 3) t.m_tdb.register_node_with_re_gid(n, t.re(1, 1));
        if (c.error != nullptr) {
            EXPECT_EQ(rtm_internal_error([&] { t.run(); }), c.error);
            continue;
        }
        t.run();
        EXPECT_EQ(t.node_of(gid), c.before == 2 ? mate : n);
    }
}

TEST_F(RtmTdbDrixLabSites, ReadOnlyRegisterHeldOutsideItsCellIsAnInternalError)
{
    const unsigned gid = m_device.add_lab_reg_site(3, 3, DRIX::LAB_DRIX_TYPE::CEN, "ena1");
    CDB_ATOM_NODE* reg = atom(CDB_ATOM_KIND_FF, "top|ro", -1, 0);
    reg->set_element_kind(CUT_REGISTER_KIND_DRIX);
    reg->set_location_index(static_cast<int>(gid));
    reg->set_modifiable(false);
    m_tdb.create_buried_node(1, reg, nullptr, "top|ro|reg");
    // The stray node has atom id -1 and so belongs to a different cell from the register. A gid
    // held within the register's cell would be accepted; held outside it, it is an error.
    m_tdb.register_node_with_re_gid(m_tdb.create_node("stray", 0, -1), gid);
    EXPECT_EQ(rtm_internal_error([&] { run(); }), "registered_node->get_cell_id() == node->get_cell_id()");
}

// ---------------------------------------------------------------------------
// Malformed host data
// ---------------------------------------------------------------------------

TEST_F(RtmTdbDrixChain, RoutingRegistersFeedingEachOtherInALoopEndTheWalk)
{
    // The sink is the data input of a routing register whose output feeds a
    // second one, whose output feeds the first again.
    build(0, 0, 0);
    CDB_ATOM_NODE* r1 = atom(CDB_ATOM_KIND_FF, "top|r1", -1, 0);
    CDB_ATOM_NODE* r2 = atom(CDB_ATOM_KIND_FF, "top|r2", -1, 0);
    // Both registers have the routing-register kind, so neither ends the walk, which passes
    // through each of them to its first fan-out.
    for (CDB_ATOM_NODE* r : {r1, r2}) {
        r->set_element_kind(CUT_REGISTER_KIND_DRIX);
        r->set_location_index(static_cast<int>(m_gb));
    }
    TDB_NODE* d1 = in(r1, DB_IPORT_D, m_s, TDB_NODE_FLAG_REG);
    ic(m_s, d1, 300);
    TDB_NODE* q1 = out(r1, DB_OPORT_REG_OUT);
    TDB_NODE* q2 = out(r2, DB_OPORT_REG_OUT);
    // Closes the first half of the loop, q1 to r2; the connection from q2 to d1b closes the other.
    // The walk goes r1, r2, r1 and so on, and only a step limit, the node count, turns that into
    // an error.
    in(r2, DB_IPORT_D, q1, TDB_NODE_FLAG_REG);
    CDB_ATOM_ITERM* d1b = m_atoms.add_iterm(r1, DB_IPORT_D, 1, "d1b");
    m_atoms.connect(q2->get_oterm(), d1b);
    // r1's second data input is what r2 drives; its first fan-out is r2.
    EXPECT_EQ(rtm_internal_error([&] { run(); }), "marked-register walk within the node count");
}

TEST_F(RtmTdbDrixUtils, NonDrixFamilyIsAnInternalError)
{
    // The fixture's netlist is empty here, so the family check does not depend on there being
    // anything to expand.
    m_device.get_basic_info()->set_family_enum(48);
    EXPECT_EQ(rtm_internal_error([&] { run(); }), "DRIX::is_drix_family(facade->get_base_family_enum())");
}

}  // namespace
