// The unified netlist view over the host timing netlist and over the
// retiming netlist: handles, walks, names, kind checks and the timing-node
// predicate. Walks are checked on both view kinds over the same host netlist.
#include <gtest/gtest.h>

#include "tests/support/rtm_test_support.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "tests/support/rtm_test_netlist.h"

namespace {

constexpr auto CLK = TDB_EDGE_FANIN_TYPE_CLOCK;
constexpr auto SYN = TDB_EDGE_FANIN_TYPE_SYNCH;
constexpr auto COMB = TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB;

// The static pointer type of the argument selects the kind of handle that is built, so each kind
// needs its own typed null. The two give different handles: word 1 for the retiming kind, word 0
// for the host kind.
const RTM_NODE* const RTM_NULL_NODE = nullptr;
const TDB_NODE* const TDB_NULL_NODE = nullptr;

// A test first fills the host netlist m_tdb through node() and edge(), then calls build_views().
// The retiming netlist m_rtm is a mirror taken at that moment: host edges created later are not in
// it, and some tests rely on that. Both views share m_tdb, so a host id or name can serve as the
// expected value for either of them.
class RtmRnlNetlist : public RTM_TEST_NETLIST_FIXTURE
{
protected:
    void TearDown() override
    {
        // The engine was built over m_tdb, so it is released before the base class takes down its
        // own state.
        m_engine.reset();
        RTM_TEST_NETLIST_FIXTURE::TearDown();
    }

    TDB_NODE* node(const std::string& name, unsigned int flags = 0) { return m_tdb.create_node(name, flags); }
    TDB_EDGE* edge(TDB_NODE* s, TDB_NODE* d, TDB_EDGE_FANIN_TYPE t) { return m_tdb.create_edge_internal(s, d, t); }

    // Mirrors the host netlist as it stands and returns both views.
    void build_views()
    {
        // The retiming netlist takes the pointer of the corner manager in its constructor, so the
        // manager has to be made first.
        make_corner_mgr();
        m_rtm = std::make_unique<RTM_NETLIST>(m_cm.get(), nullptr);
        m_rtm->initialize(&m_tdb);
        // The second argument decides the view kind: null gives a host-based view, a retiming
        // netlist gives an RTM-based one.
        m_host_view = RNL_NETLIST(&m_tdb, nullptr);
        m_rtm_view = RNL_NETLIST(&m_tdb, m_rtm.get());
    }
    // A host node as a handle of the view's kind.
    RNL_NODE_P handle(const RNL_NETLIST& view, const TDB_NODE* t) const
    {
        if (!view.is_rtm_based()) return RNL_NODE_P(t);
        // The host node must have existed when build_views() ran, because the lookup goes through
        // the mirror.
        return RNL_NODE_P(static_cast<const RTM_NODE*>(m_rtm->rtm_node_from_tdb_node(t)));
    }
    // The host edge ids a walk visits, sorted.
    static std::vector<int> walk(const RNL_NETLIST& view, RNL_EDGE_ITER it, RNL_EDGE_ITER end = RNL_EDGE_ITER())
    {
        std::vector<int> ids;
        // Retiming edges are mapped back to their host edge, so one expected id list fits both
        // view kinds. The result is dereferenced unchecked: a walk passed in here may only visit
        // edges that have a host edge.
        for (; it != end; ++it) ids.push_back((*it).get_tdb_edge(&view)->get_id());
        // Sorting drops the visiting order but keeps duplicates, so a walk that visits an edge
        // twice still fails the comparison.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::unique_ptr<STA_TIMER_ENGINE> m_engine;
    RNL_NETLIST m_host_view;
    RNL_NETLIST m_rtm_view;
};

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------

TEST_F(RtmRnlNetlist, NullHandlesAreAbsentAndUnequal)
{
    const RNL_NODE_P rtm_null(RTM_NULL_NODE);
    const RNL_NODE_P host_null(TDB_NULL_NODE);
    // The lowest bit of the word is the kind tag and is set even when the address is null. That is
    // why a null retiming handle reads 1 and not 0.
    EXPECT_EQ(rtm_null.get_word(), 1u);
    EXPECT_EQ(host_null.get_word(), 0u);
    // Comparing with nullptr looks past the tag, while comparing two handles includes it. Both
    // handles therefore equal nullptr and yet differ from each other.
    EXPECT_TRUE(rtm_null == nullptr);
    EXPECT_TRUE(host_null == nullptr);
    EXPECT_FALSE(rtm_null.is_present());
    EXPECT_NE(rtm_null, host_null);
    EXPECT_TRUE(rtm_null.is_rtm());

    const RNL_EDGE_P rtm_edge_null(static_cast<const RTM_EDGE*>(nullptr));
    EXPECT_EQ(rtm_edge_null.get_word(), 1u);
    EXPECT_TRUE(rtm_edge_null == nullptr);
    EXPECT_NE(rtm_edge_null, RNL_EDGE_P(static_cast<const TDB_EDGE*>(nullptr)));

    // Taking a retiming record out of a host handle.
    TDB_NODE* t = node("t");
    // internal_error_text returns the text of the internal error raised inside the lambda, or an
    // empty string if there was none. Here it is the condition that failed.
    EXPECT_EQ(internal_error_text([&] { RNL_NODE_P(t).get_rtm_node(); }), "is_rtm()");
    EXPECT_EQ(RNL_NODE_P(t).get_tdb_node(), t);
}

TEST_F(RtmRnlNetlist, OrderIsRecordAddressOrderAndHashIgnoresTheTag)
{
    node("a");
    node("b");
    build_views();
    const RTM_NODE* r0 = m_rtm->find_node(0);
    const RTM_NODE* r1 = m_rtm->find_node(1);
    // Which of the two records has the lower address is not fixed, so the expected value is
    // computed from the raw pointers instead of being written as true or false.
    EXPECT_EQ(RNL_NODE_P(r0) < RNL_NODE_P(r1), r0 < r1);
    EXPECT_EQ(RNL_NODE_P(r1) < RNL_NODE_P(r0), r1 < r0);
    const TDB_NODE* t0 = m_tdb.get_node(0);
    const TDB_NODE* t1 = m_tdb.get_node(1);
    EXPECT_EQ(RNL_NODE_P(t0) < RNL_NODE_P(t1), t0 < t1);
    EXPECT_EQ(RNL_NODE_P(r0)->get_debug_id(), 0);
    EXPECT_EQ(RNL_NODE_P(t1)->get_debug_id(), 1);

    const RNL_NODE_P tagged(r0);
    // Clearing bit 0 gives a host-kind handle that carries the address of a retiming record, for
    // example 0x1001 becomes 0x1000. It is good for hashing and comparing only; following it would
    // read an RTM_NODE as a TDB_NODE.
    const RNL_NODE_P untagged = RNL_NODE_P::from_word(tagged.get_word() & ~static_cast<std::uintptr_t>(1));
    using OPS = KTL_OPS<RNL_NODE_P>;
    EXPECT_EQ(OPS::hash(tagged), OPS::hash(untagged));
    // The cast keeps only the low bits that fit in an unsigned int, so on a 64-bit platform the
    // upper half of the address does not take part in the hash.
    EXPECT_EQ(OPS::hash(tagged), static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(r0)));
    EXPECT_FALSE(OPS::equal(tagged, untagged));
    KTL_HASH_SET_LITE<RNL_NODE_P> set;
    // The two handles collide on their hash but are not equal, so the set has to keep both. The
    // third insert repeats the first and leaves the size at 2.
    set.insert(tagged);
    set.insert(untagged);
    set.insert(tagged);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.exists(untagged));
}

TEST_F(RtmRnlNetlist, FindNodeOfFreedRetimingIdAndDeletedHostId)
{
    TDB_NODE* a = node("a");
    node("b");
    build_views();
    RTM_NODE* extra = m_rtm->create_node(nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID);
    const int freed = extra->get_id();
    m_rtm->create_node(nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID);  // keeps the freed id inside the store
    m_rtm->remove_node_from_netlist(extra);
    // A freed id that is still inside the store gives the retiming null handle, not an error.
    EXPECT_EQ(m_rtm_view.find_node(freed).get_word(), 1u);
    EXPECT_EQ(m_rtm_view.find_node(1).get_rtm_node(), m_rtm->find_node(1));
    // An id past the end of the store is treated differently from a freed one: it trips the range
    // check.
    EXPECT_EQ(internal_error_text([&] { m_rtm_view.find_node(m_rtm->get_num_nodes()); }),
              "rtm_node_id >= 0 && rtm_node_id < m_rtm_nodes.size()");

    m_rtm.reset();  // the mirror would keep the deleted host record
    m_tdb.delete_node(a);
    // m_rtm_view still holds the pointer of the retiming netlist just destroyed, so only a host
    // view may be used from here on.
    const RNL_NETLIST host_view(&m_tdb, nullptr);
    // The host view raises no error for a bad id. Deleted, negative and too large ids all give the
    // host null handle, word 0.
    for (int id : {0, -1, m_tdb.get_node_count(), 1000}) EXPECT_EQ(host_view.find_node(id).get_word(), 0u) << id;
    EXPECT_EQ(host_view.find_node(1).get_tdb_node(), m_tdb.get_node(1));
}

// ---------------------------------------------------------------------------
// Walks, on both view kinds
// ---------------------------------------------------------------------------

TEST_F(RtmRnlNetlist, WalksFollowTheFaninTypeRunsOnBothViewKinds)
{
    TDB_NODE* ck = node("ck");
    TDB_NODE* d1 = node("d1");
    TDB_NODE* d2 = node("d2");
    TDB_NODE* clr = node("clr");
    TDB_NODE* reg = node("reg", TDB_NODE_FLAG_REG);
    // The edges into reg are created grouped by type: clock, then synchronous, then the rest. The
    // walks pick out one such run of the fan-in list.
    const int e_clk = edge(ck, reg, CLK)->get_id();
    const int e_s1 = edge(d1, reg, SYN)->get_id();
    const int e_s2 = edge(d2, reg, SYN)->get_id();
    const int e_async = edge(clr, reg, COMB)->get_id();
    TDB_NODE* only_clock = node("only_clock", TDB_NODE_FLAG_REG);
    edge(ck, only_clock, CLK);
    // comb gets the same mix of fan-in types as reg but lacks the register flag, which shows that
    // the flag, and not the edge types alone, decides how the fan-in is split.
    TDB_NODE* comb = node("comb");
    const int m1 = edge(d1, comb, CLK)->get_id();
    const int m2 = edge(d2, comb, SYN)->get_id();
    const int m3 = edge(clr, comb, COMB)->get_id();
    build_views();

    for (const RNL_NETLIST* view : {&m_host_view, &m_rtm_view}) {
        SCOPED_TRACE(view->is_rtm_based() ? "RTM-based" : "TDB-based");
        const RNL_NODE_P r = handle(*view, reg);
        EXPECT_EQ(r.is_rtm(), view->is_rtm_based());
        EXPECT_TRUE(r.is_reg());
        // On a register the synchronous walk gives just the SYN edges, and the plain fan-in walk
        // below gives just the asynchronous one. The clock edge shows up in neither.
        EXPECT_EQ(walk(*view, r.synch_edges(view).first, r.synch_edges(view).second), std::vector<int>({e_s1, e_s2}));
        EXPECT_EQ(r.deprecated_synch_edges_size(view), 2);
        EXPECT_EQ(walk(*view, r.begin_fanin(view), r.end_fanin()), std::vector<int>({e_async}));

        const RNL_NODE_P oc = handle(*view, only_clock);
        // A register with nothing but a clock edge has an empty synchronous walk. Its begin
        // iterator equals a default-built one although it still carries the SYN filter.
        EXPECT_EQ(oc.begin_synch_edges(view), RNL_EDGE_ITER());
        EXPECT_EQ(oc.begin_synch_edges(view).m_type_filter, SYN);
        EXPECT_EQ(oc.deprecated_synch_edges_size(view), 0);
        EXPECT_EQ(oc.begin_fanin(view), oc.end_fanin());

        const RNL_NODE_P c = handle(*view, comb);
        // Without the register flag there is no split: both walks return all three edges, whatever
        // their type, and the size below counts 3.
        EXPECT_EQ(walk(*view, c.begin_synch_edges(view)), std::vector<int>({m1, m2, m3}));
        EXPECT_EQ(walk(*view, c.begin_fanin(view)), std::vector<int>({m1, m2, m3}));
        EXPECT_EQ(c.deprecated_synch_edges_size(view), 3);

        const RNL_NODE_P k = handle(*view, ck);
        // ck drives reg and only_clock, hence two fan-out edges.
        EXPECT_EQ(k.fanout_edges_size(view), 2);
        EXPECT_EQ(walk(*view, k.fanouts(view).first, k.fanouts(view).second).size(), 2u);
        const RNL_EDGE_P first = *k.fanouts(view).first;
        EXPECT_EQ(first.get_src_node(view), k);
        EXPECT_EQ(first.get_src_node(view).get_string_name(view), "ck");

        // Dereferencing an end iterator gives the view kind's null handle.
        const RNL_EDGE_ITER end = k.fanouts(view).second;
        EXPECT_EQ((*end).get_word(), view->is_rtm_based() ? 1u : 0u);
    }
    // The clock edge of reg is the first edge created, so its id is 0. It is missing from both id
    // lists expected for reg above.
    EXPECT_EQ(e_clk, 0);
}

// ---------------------------------------------------------------------------
// Names, terms, delays, atoms
// ---------------------------------------------------------------------------

TEST_F(RtmRnlNetlist, EdgeTextsWriteNullForWhatIsAbsent)
{
    TDB_NODE* a = node("a");
    TDB_NODE* b = node("b");
    const TDB_EDGE* ab = edge(a, b, COMB);
    build_views();
    std::string out;
    // A null edge is written as one "<null>", without an id or an arrow.
    edge_string_name(RNL_EDGE_P(static_cast<const RTM_EDGE*>(nullptr)), &m_rtm_view, out);
    EXPECT_EQ(out, "<null>");
    EXPECT_EQ(edge_string_name(RNL_EDGE_P(ab), &m_host_view), "0: a => b");

    RTM_NODE* rb = m_rtm->rtm_node_from_tdb_node(b);
    // A retiming edge may be created without a source. Its text then keeps the id and the arrow
    // and puts "<null>" only in place of the missing end.
    const RTM_EDGE* dangling = m_rtm->create_edge(nullptr, rb, -1);
    EXPECT_EQ(edge_string_name(RNL_EDGE_P(dangling), &m_rtm_view),
              std::to_string(dangling->get_id()) + ": <null> => b");
    // The absent source comes back as the null handle of the view's own kind, word 1.
    EXPECT_EQ(RNL_EDGE_P(dangling).get_src_node(&m_rtm_view).get_word(), 1u);
}

TEST_F(RtmRnlNetlist, TermsAtomsDelaysAndDomainsGoThroughTheHostNode)
{
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* lut = atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");
    CDB_ATOM_ITERM* in = atoms.add_iterm(lut, DB_IPORT_DATAIN, 0, "a");
    // The cell is registered under the atom's id. The node is created with the same id and put
    // into the cell found by it, which links the node to its atom.
    m_tdb.create_cell(lut->get_id(), lut);
    TDB_NODE* a = m_tdb.create_node("lut|a", 0, lut->get_id());
    m_tdb.add_node_to_cell(m_tdb.get_cell_from_cell_id(lut->get_id()), a);
    m_tdb.set_node_iterm(a, in);
    TDB_NODE* b = node("b");
    TDB_EDGE* ab = edge(a, b, COMB);
    // Four different values make a mixed-up delay visible: the maximum over both transitions must
    // be 300, and the minimum for the falling one 50.
    ab->set_4_delays(300, 100, 200, 50, m_slow);
    build_views();

    const RNL_NODE_P ra = handle(m_rtm_view, a);
    EXPECT_EQ(ra.get_iterm(), in);
    EXPECT_EQ(ra.get_oterm(), nullptr);
    EXPECT_EQ(m_rtm_view.get_atom_from_node(ra), lut);
    EXPECT_EQ(m_host_view.get_atom_from_node(RNL_NODE_P(a)), lut);
    const RNL_EDGE_P rab(static_cast<const RTM_EDGE*>(m_rtm->rtm_edge_from_tdb_edge(ab)));
    EXPECT_EQ(rab.get_src_iterm(&m_rtm_view), in);
    EXPECT_EQ(RNL_EDGE_P(ab).get_src_iterm(&m_host_view), in);
    EXPECT_EQ(m_rtm_view.get_edge_delay(rab, TDB_MAX, TDB_DELAY_EDGE_BOTH), 300);
    EXPECT_EQ(m_host_view.get_edge_delay(RNL_EDGE_P(ab), TDB_MIN, TDB_DELAY_EDGE_FALL), 50);

    // A retiming-only node has no terms, and neither has an edge out of it.
    RTM_NODE* ro = m_rtm->create_node(nullptr, nullptr, 0x80000005u);
    const RTM_EDGE* out = m_rtm->create_edge(ro, m_rtm->rtm_node_from_tdb_node(b), -1);
    EXPECT_EQ(RNL_NODE_P(ro).get_iterm(), nullptr);
    EXPECT_EQ(RNL_NODE_P(ro).get_oterm(), nullptr);
    EXPECT_EQ(RNL_EDGE_P(out).get_src_iterm(&m_rtm_view), nullptr);
    // The global id given at creation is kept in the retiming node and returned unchanged, even
    // though there is no host node behind it.
    EXPECT_EQ(m_rtm_view.get_re_gid_for_node(RNL_NODE_P(ro)), 0x80000005u);
    EXPECT_EQ(m_rtm_view.get_atom_from_node(RNL_NODE_P(ro)), nullptr);

    EXPECT_FALSE(m_rtm_view.not_only_in_default_domain(ra));
    // ro has no host node to ask about domains, so the flag on its own record has to supply the
    // answer.
    ro->add_flags(RTM_NODE::FLAG_NOT_ONLY_IN_DEFAULT_DOMAIN);
    EXPECT_TRUE(m_rtm_view.not_only_in_default_domain(RNL_NODE_P(ro)));
    EXPECT_FALSE(m_host_view.not_only_in_default_domain(RNL_NODE_P(a)));  // no analysis: default only
}

// ---------------------------------------------------------------------------
// Timing nodes
// ---------------------------------------------------------------------------

TEST_F(RtmRnlNetlist, TimingNodesFollowTheClockSourceOption)
{
    TDB_NODE* pin = node("clk", TDB_NODE_FLAG_PIN);
    TDB_NODE* buf = node("buf");
    TDB_NODE* reg = node("reg", TDB_NODE_FLAG_REG);
    TDB_NODE* data = node("data");
    // The clock runs from the pin through buf to the clock input of reg, and data hangs on the
    // register's output. This gives one node for each case in the table below.
    edge(pin, buf, COMB);
    edge(buf, reg, CLK);
    edge(reg, data, COMB);
    STA_CONSTRAINTS c;
    c.clocks.push_back(STA_CLOCK{"clk", pin->get_id(), 1000, 0, 500, 0});
    m_engine = std::make_unique<STA_TIMER_ENGINE>(&m_tdb, c);
    // An assertion, not an expectation: the checks below depend on the analysis, so the test stops
    // here if it fails.
    ASSERT_TRUE(m_engine->perform_analysis(STA_ANALYSIS_SETUP));
    // rtm_is_timing_node takes no engine argument, so the analysis is made current for this
    // netlist before the predicate is called.
    sta_get_db_mgr()->set_current(&m_tdb, m_engine.get());
    build_views();
    RTM_NODE* ro = m_rtm->create_node(nullptr, nullptr, 0x80000001u);

    struct CASE
    {
        const TDB_NODE* node;
        bool with_option;
        bool without_option;
    };
    // Only buf depends on the option: it lies on the clock path but is neither a register nor the
    // clock pin. reg and pin count as timing nodes either way, data never does.
    const CASE cases[] = {{buf, true, false}, {reg, true, true}, {pin, true, true}, {data, false, false}};
    for (bool on : {true, false}) {
        RTM_CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES.m_value = on;
        for (const CASE& k : cases) {
            const bool expected = on ? k.with_option : k.without_option;
            std::string name;
            k.node->get_string_name(name, 0);
            // The host node overload and the handle overload on either view must agree for the
            // same node.
            EXPECT_EQ(rtm_is_timing_node(k.node), expected) << name << " " << on;
            EXPECT_EQ(rtm_is_timing_node(handle(m_rtm_view, k.node), &m_rtm_view), expected) << name << " " << on;
            EXPECT_EQ(rtm_is_timing_node(RNL_NODE_P(k.node), &m_host_view), expected) << name << " " << on;
        }
        // A retiming node without a host node is not a timing node, whichever way the option is
        // set.
        EXPECT_FALSE(rtm_is_timing_node(RNL_NODE_P(ro), &m_rtm_view));
    }
    // The loop ends with the option off, and the setting is shared state that outlives the loop.
    // It is switched on again before the null checks, which must give false even then.
    RTM_CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES.m_value = true;
    EXPECT_FALSE(rtm_is_timing_node(static_cast<const TDB_NODE*>(nullptr)));
    EXPECT_FALSE(rtm_is_timing_node(RNL_NODE_P(TDB_NULL_NODE), &m_host_view));
}

// ---------------------------------------------------------------------------
// Kind checks and edge conversion
// ---------------------------------------------------------------------------

TEST_F(RtmRnlNetlist, CheckTypeAcceptsTheViewKindAndNamesAMismatch)
{
    TDB_NODE* a = node("a");
    TDB_NODE* b = node("b");
    TDB_EDGE* ab = edge(a, b, COMB);
    build_views();
    const RTM_NODE* ra = m_rtm->rtm_node_from_tdb_node(a);
    const RTM_EDGE* rab = m_rtm->rtm_edge_from_tdb_edge(ab);

    // All four matching combinations run in one lambda; an empty text means that none of them
    // raised an error.
    EXPECT_EQ(internal_error_text([&] {
                  m_rtm_view.check_type(ra);
                  m_rtm_view.check_type(rab);
                  m_host_view.check_type(a);
                  m_host_view.check_type(static_cast<const TDB_EDGE*>(ab));
              }),
              "");
    EXPECT_EQ(internal_error_text([&] { m_rtm_view.check_type(a); }), "TDB node a for RTM-based RNL netlist");
    EXPECT_EQ(internal_error_text([&] { m_rtm_view.check_type(static_cast<const TDB_EDGE*>(ab)); }),
              "TDB edge 0: a => b for RTM-based RNL netlist");
    EXPECT_EQ(internal_error_text([&] { m_host_view.check_type(ra); }), "RTM node a for TDB-based RNL netlist");
    // The host view has no retiming netlist through which to find the ends of an RTM edge, so both
    // are written as "<null>" although the edge has them. Only its id is still usable in the
    // message.
    EXPECT_EQ(internal_error_text([&] { m_host_view.check_type(rab); }),
              "RTM edge " + std::to_string(rab->get_id()) + ": <null> => <null> for TDB-based RNL netlist");
}

TEST_F(RtmRnlNetlist, CheckEdgeOfAHostEdge)
{
    TDB_NODE* a = node("a");
    TDB_NODE* b = node("b");
    TDB_NODE* k = node("k");
    TDB_NODE* reg = node("reg", TDB_NODE_FLAG_REG);
    // This edge exists before build_views() and is therefore the only one with a mirrored
    // counterpart.
    TDB_EDGE* ab = edge(a, b, COMB);
    build_views();
    // Host edges the mirror lacks.
    TDB_EDGE* ba = edge(b, a, COMB);
    TDB_EDGE* clock = edge(k, reg, CLK);
    TDB_EDGE* async = edge(b, reg, COMB);
    TDB_EDGE* data = edge(a, reg, SYN);
    // A retiming edge from a to reg made directly in the mirror, not derived from a host edge. It
    // has the same ends as the host edge data and is given the same type below.
    const RTM_EDGE* parallel =
        m_rtm->create_edge(m_rtm->rtm_node_from_tdb_node(a), m_rtm->rtm_node_from_tdb_node(reg), -1);
    const_cast<RTM_EDGE*>(parallel)->set_fanin_type(SYN);  // the only fan-in of reg: the order holds

    // On a host view the edge needs no conversion and comes back as a handle to itself.
    EXPECT_EQ(m_host_view.get_check_edge(ab), RNL_EDGE_P(ab));
    EXPECT_EQ((m_rtm_view.get_check_edge<RNL_EDGE_P, const TDB_EDGE*>(ab)).get_rtm_edge(),
              m_rtm->rtm_edge_from_tdb_edge(ab));

    // With the option off, an edge without a counterpart quietly gives the retiming null handle,
    // but a null argument is an error.
    RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = false;
    EXPECT_EQ(m_rtm_view.get_check_edge(ba).get_word(), 1u);
    EXPECT_EQ(internal_error_text([&] { m_rtm_view.get_check_edge(static_cast<const TDB_EDGE*>(nullptr)); }),
              "tdb_edge != nullptr");

    // With the option on, the two outcomes swap: a null argument gives the null handle, and an
    // ordinary edge that cannot be matched is an error.
    RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value = true;
    EXPECT_EQ(m_rtm_view.get_check_edge(static_cast<const TDB_EDGE*>(nullptr)).get_word(), 1u);
    // Clock and asynchronous edges into a register are exempt from that error: they have no
    // retiming counterpart here and still give the null handle.
    EXPECT_EQ(m_rtm_view.get_check_edge(clock).get_word(), 1u);
    EXPECT_EQ(m_rtm_view.get_check_edge(async).get_word(), 1u);
    // data was never mirrored, so it cannot be looked up directly. It resolves to the parallel
    // retiming edge, which joins the same two nodes, a and reg.
    EXPECT_EQ(m_rtm_view.get_check_edge(data).get_rtm_edge(), parallel);
    // No retiming edge leads from b to a, and a is not a register, so the lookup fails with an
    // error. Only the start of the failed condition is compared.
    EXPECT_NE(internal_error_text([&] { m_rtm_view.get_check_edge(ba); }).find("(rtm_edge != nullptr) ||"),
              std::string::npos);
}

}  // namespace
