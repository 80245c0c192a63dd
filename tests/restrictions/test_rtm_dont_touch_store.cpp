// Don't-touch records and their store on the register chain's slots: the
// masks, adding and merging reasons, the out-of-line details, texts, storing
// and removing, the combined reasons of a constraint edge, the unremovable
// query, the dump and the trait written onto atoms.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/cut/cut_da_util.h"
#include "host/dtrait/dtrait.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/recommendations/rtm_shc.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_temp_dir.h"

namespace {

using DT = RTM_DONT_TOUCH;
using TYPE = DT::TYPE;

// The tests name reasons by number, and that number is also the bit position inside m_types, so
// one integer serves for both the enum value and the mask.
TYPE l_t(int t) { return static_cast<TYPE>(t); }
// Builds the expected mask from reason numbers, so {1, 3} gives 0xA. The shift is on a 64-bit one
// because reasons go beyond 31.
uint64_t l_bits(std::initializer_list<int> types)
{
    uint64_t bits = 0;
    for (int t : types) bits |= 1ull << t;
    return bits;
}
// Sets the bits straight into m_types, past the group and stacking checks of add_type, so a test
// can start from any combination. A slot of -1 gives a record without a key, since -1 is the
// invalid slot id.
DT l_slot_record(int slot, std::initializer_list<int> types)
{
    DT dt;
    dt.m_drix_slot_id = slot;
    for (int t : types) dt.m_types.set(l_t(t));
    return dt;
}

class RtmDontTouchStore : public RTM_TEST_TEMP_DIR_FIXTURE
{
protected:
    // The dual graph has to be built before a test runs, because ff_edge and slot_of find their
    // slots by searching its edges. The message records are cleared last, so that what the build
    // logged does not enter the line counts of the tests.
    void SetUp() override
    {
        RTM_TEST_TEMP_DIR_FIXTURE::SetUp();
        m_session = rtm_test_blif_session("chain.blif", s_register_chain_blif);
        m_in = std::make_unique<RTM_TEST_DESIGN_INPUTS>(*m_session);
        RTM_DUAL_GRAPH_BUILDER builder(m_in->m_rdg.get(), *m_in->m_skip, *m_in->m_dt, m_in->m_ksf, *m_in->m_cap,
                                       *m_in->m_mgr, false, false, nullptr, *m_in->m_vlat, *m_in->m_sync,
                                       &m_in->m_node_map, nullptr, false);
        KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> dt_nodes;
        builder.build_dual_graph(false, &dt_nodes, false);
        m_store = store(false, false);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    // Releases in the reverse of the build order: the store was made over the slot manager in
    // m_in, and m_in was made over the session.
    void TearDown() override
    {
        m_store.reset();
        m_in.reset();
        m_session.reset();
        RTM_TEST_TEMP_DIR_FIXTURE::TearDown();
    }
    // Gives a separate store over the same slots, so a case can begin empty while m_store keeps
    // its records. The first three arguments are null because the tests put finished records in by
    // hand and do not run the rules that derive them.
    std::unique_ptr<RTM_DONT_TOUCH_MGR> store(bool prediction, bool depopulation) const
    {
        return std::make_unique<RTM_DONT_TOUCH_MGR>(nullptr, nullptr, nullptr, *m_in->m_mgr, m_in->m_atoms, prediction,
                                                    depopulation, false);
    }
    // The dual-graph edge of the flip-flop slot of the atom.
    const RDG_EDGE& ff_edge(const std::string& atom) const
    {
        const RTM_DUAL_GRAPH& g = *m_in->m_rdg;
        for (unsigned int e = 0; e < g.get_num_edges(); ++e) {
            const RTM_DRIX_SLOT slot = m_in->m_mgr->get_slot_from_slot_id(g.get_edge(e).get_drix_slot_id());
            // The slot type is tested first, so an atom is asked for just on flip-flop slots;
            // edges with other slots leave a null and are passed over.
            const CDB_ATOM_NODE* a = slot.get_type() == RTM_NODE_TYPE_FF ? slot.get_atom_node(*m_in->m_mgr) : nullptr;
            if (a != nullptr && a->get_string_hpath() == atom) return g.get_edge(e);
        }
        // A reference has to be returned even when nothing matches, so the failure is recorded and
        // edge 0 stands in. The test goes on with the wrong slot, which makes later failures in it
        // secondary to this one.
        ADD_FAILURE() << "no flip-flop slot of " << atom;
        return g.get_edge(0);
    }
    int slot_of(const std::string& atom) const { return ff_edge(atom).get_drix_slot_id(); }
    const CDB_ATOM_NODE* atom(const std::string& name) const { return rtm_test_atom(*m_session, name); }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_TEST_DESIGN_INPUTS> m_in;
    std::unique_ptr<RTM_DONT_TOUCH_MGR> m_store;
};

}  // namespace

TEST_F(RtmDontTouchStore, MasksAndTheExplorationsReasons)
{
    // The first mask covers bits 1 to 17. The second has bits 24, 58 and 63 clear. The third has
    // bits 1, 2, 20, 41, 54 and 59 upwards clear. A new or renumbered reason shifts these values,
    // so they are pinned as literals.
    EXPECT_EQ(DT::s_amm_reasons, 0x3FFFEull);
    EXPECT_EQ(DT::s_unremoveable_dt_reasons, 0x7BFFFFFFFEFFFFFull);
    EXPECT_EQ(RTM_SHC::s_non_shc_dt_reasons, 0x7BFFDFFFFEFFFF9ull);
    // Of these five, bits 1, 41 and 54 are clear in s_non_shc_dt_reasons, which leaves 3 and 19.
    const DT dt = l_slot_record(1, {1, 3, 19, 41, 54});
    EXPECT_EQ(dt.get_non_shc_types(), l_bits({3, 19}));
    EXPECT_TRUE(dt.test_non_shc_type(l_t(19)));
    EXPECT_FALSE(dt.test_non_shc_type(l_t(41)));  // relaxable
    EXPECT_FALSE(dt.test_non_shc_type(l_t(5)));   // not in the record
}

TEST_F(RtmDontTouchStore, AddingAndMergingReasons)
{
    DT a = l_slot_record(7, {25});
    // Reason 26 does not stack on 25, and the refusal is a plain false that leaves the record as
    // it was. Reason 40 does stack, and adding it a second time still reports success.
    EXPECT_FALSE(a.add_type(l_t(26)));
    EXPECT_EQ(a.m_types.to_ullong(), l_bits({25}));
    EXPECT_TRUE(a.add_type(l_t(40)));
    EXPECT_TRUE(a.add_type(l_t(40)));

    DT node;
    // The key set here makes this a dual-graph node record. Reason 5 belongs to that group, while
    // 40 is a slot reason, and mixing the groups is an internal error and not a false return.
    node.m_rdg_node_id = 3;
    EXPECT_TRUE(node.add_type(l_t(5)));
    EXPECT_EQ(rtm_internal_error([&] { node.add_type(l_t(40)); }),
              "m_types.none() || get_type_group() == get_type_group(type) || (get_type_group() == TDB_NODE_ID_TYPE "
              "&& get_type_group(type) == RDG_NODE_ID_TYPE)");

    // All or nothing.
    DT target = l_slot_record(7, {26});
    // Reason 40 alone would be accepted by the target, but 25 clashes with 26, so the merge must
    // not leave 40 behind as a half-applied result.
    DT both = l_slot_record(7, {25, 40});
    EXPECT_FALSE(target.merge(both));
    EXPECT_EQ(target.m_types.to_ullong(), l_bits({26}));
    // A record without a slot key keeps the target's; two keys conflict.
    DT keyless = l_slot_record(-1, {40});
    EXPECT_TRUE(target.merge(keyless));
    EXPECT_EQ(target.m_drix_slot_id, 7);
    // The reasons would be compatible here, as the target already holds 40; it is the keys 7 and 8
    // that differ.
    EXPECT_NE(rtm_internal_error([&] { target.merge(l_slot_record(8, {40})); }), "<no internal error>");

    EXPECT_EQ(DT().get_reason_string(), "NONE");
    GEN_BITSET<unsigned long long> flags;
    // Flags are numbered differently from reasons: 2 and 39 together come out as reasons 1 and 3,
    // both within s_amm_reasons. A flag without a counterpart, such as 0, raises an error and is
    // not dropped silently.
    flags.set(2);
    flags.set(39);
    EXPECT_EQ(DT::amm_to_rtm_dt(flags).to_ullong(), l_bits({1, 3}));
    GEN_BITSET<unsigned long long> zero;
    zero.set(0);
    EXPECT_EQ(rtm_internal_error([&] { (void)DT::amm_to_rtm_dt(zero); }), "Unsupported AMM type: 0");
}

// The details sit out of line: a copy owns its own, a merge takes the ones
// unset here (and allocates none for a record without any), and a detail
// set on both sides must agree.
TEST(RtmDontTouchRecord, DetailsAreCopiedMergedAndCompared)
{
    // Reading a detail that was never set must work without allocating: the const accessors answer
    // with an uninitialized requirement or an empty list.
    DT plain = l_slot_record(4, {40});
    EXPECT_FALSE(plain.has_detail());
    EXPECT_FALSE(plain.req_1().is_initialized());
    EXPECT_TRUE(plain.multi_ct_list().empty());

    // Details beside a reason that stacks, so that merges get to them.
    DT with = l_slot_record(4, {40});
    with.mutable_req_1().m_value = 300;
    with.mutable_req_1().m_has_dst = true;
    with.mutable_req_1().m_dst_name = "top|b";
    with.mutable_req_2().m_value = 600;
    with.mutable_cross_clk_info().m_cross_ct_id = 2;
    with.mutable_cross_clk_info().m_is_fanout = true;
    // Pushed out of numeric order on purpose of the later check, which expects 5, 1 and so shows
    // that a merge keeps the order of the list.
    with.mutable_multi_ct_list().push_back(5);
    with.mutable_multi_ct_list().push_back(1);

    // A copy is deep.
    DT copy = with;
    // Were the detail block shared between copies, these two writes would show up in the source as
    // well.
    copy.mutable_req_1().m_dst_name = "top|c";
    copy.mutable_multi_ct_list().push_back(9);
    EXPECT_EQ(with.req_1().m_dst_name, "top|b");
    EXPECT_EQ(with.multi_ct_list().size(), 2u);
    EXPECT_NE(copy, with);
    copy = with;
    EXPECT_EQ(copy, with);

    // Merging takes the details; the source keeps its own.
    DT target = plain;
    ASSERT_TRUE(target.merge(with));
    EXPECT_EQ(target.req_1(), with.req_1());
    EXPECT_EQ(target.cross_clk_info().m_cross_ct_id, 2);
    EXPECT_TRUE(target.cross_clk_info().m_is_fanout);
    EXPECT_EQ(std::vector<unsigned int>(target.multi_ct_list().begin(), target.multi_ct_list().end()),
              (std::vector<unsigned int>{5, 1}));
    // No detail on either side allocates none.
    DT bare = plain;
    // Reason 41 stacks on 40, so the merge runs to its end and still has no detail to create.
    ASSERT_TRUE(bare.merge(l_slot_record(4, {41})));
    EXPECT_FALSE(bare.has_detail());
    // A default detail reads as none.
    DT touched = plain;
    (void)touched.mutable_req_2();
    // The mutable accessor has allocated a block, yet equality goes by content, so an untouched
    // detail must not make two records differ.
    EXPECT_EQ(touched, plain);

    // A detail set on both sides and differing.
    struct CASE
    {
        const char* m_name;
        std::function<void(DT&)> m_change;
        const char* m_error;
    };
    // Each change touches one detail and leaves the other three equal, so the error text tells
    // which comparison failed. The lists must match as a whole: 5, 1 against 5, 1, 3 is a conflict
    // and not a union.
    const CASE cases[] = {
        {"requirement 1", [](DT& d) { d.mutable_req_1().m_value = 301; },
         "!other.m_req_1.is_initialized() || m_req_1 == other.m_req_1"},
        {"requirement 2", [](DT& d) { d.mutable_req_2().m_value = 700; },
         "!other.m_req_2.is_initialized() || m_req_2 == other.m_req_2"},
        {"cross clock", [](DT& d) { d.mutable_cross_clk_info().m_is_fanout = false; },
         "!other.m_cross_clk_info.is_initialized() || m_cross_clk_info == other.m_cross_clk_info"},
        {"clock transfers", [](DT& d) { d.mutable_multi_ct_list().push_back(3); },
         "other.m_multi_ct_list.empty() || m_multi_ct_list == other.m_multi_ct_list"},
    };
    for (const CASE& c : cases) {
        DT here = with;
        DT other = with;
        c.m_change(other);
        EXPECT_EQ(rtm_internal_error([&] { here.merge(other); }), c.m_error) << c.m_name;
    }
}

TEST_F(RtmDontTouchStore, StoringAndRemoving)
{
    const int q1 = slot_of("q1"), q2 = slot_of("q2"), q3 = slot_of("q3");
    {
        // The message about an additional reason is checked below, so the verbose option is held
        // on for just these two insertions.
        SCOPED_OPTION<RTM_CFG_BOOL_DFLT, bool> verbose(RTM_CFG::RTM_DONT_TOUCH_VERBOSE, true);
        DT first = l_slot_record(q1, {40}), second = l_slot_record(q1, {23});
        m_store->add_dont_touch(first);
        m_store->add_dont_touch(second);
    }
    EXPECT_EQ(m_store->slot_dont_touches().size(), 1u);
    EXPECT_EQ(m_store->get_dont_touch(q1)->m_types.to_ullong(), l_bits({23, 40}));
    int additional = 0;
    // A position of 0 from rfind means the line starts with the text, and the comparison adds 0 or
    // 1. The first insertion creates the record, so just the second one, which adds 23 to 40, logs
    // a line.
    for (const std::string& l : rtm_channel_lines()) additional += l.rfind("Additional dont_touch reason: <", 0) == 0;
    EXPECT_EQ(additional, 1);

    // New records count as don't-touch nodes and as useless ones (51, 52).
    struct COUNT
    {
        std::initializer_list<int> types;
        int64_t nodes, useless;
    };
    // Reason 51 alone counts as useless and not as don't-touch, 40 alone the other way round, and
    // a record with both counts once in each.
    for (const COUNT& c : {COUNT{{51}, 0, 1}, COUNT{{51, 40}, 1, 1}, COUNT{{40}, 1, 0}}) {
        std::unique_ptr<RTM_DONT_TOUCH_MGR> s = store(false, false);
        // The counters are static and shared by all stores, so earlier insertions would otherwise
        // be included in the expected values.
        RTM_STATS::INT_STATS[17].store(0);
        RTM_STATS::INT_STATS[18].store(0);
        DT dt = l_slot_record(q3, {});
        for (int t : c.types) dt.m_types.set(l_t(t));
        s->add_dont_touch(dt);
        EXPECT_EQ(RTM_STATS::INT_STATS[17].load(), c.nodes);
        EXPECT_EQ(RTM_STATS::INT_STATS[18].load(), c.useless);
    }
    // A reason held only as user-ignored: stored, but not don't-touch.
    DT ignored = l_slot_record(q2, {40});
    ignored.m_user_ignored_types = l_bits({40});
    m_store->add_dont_touch(ignored);
    EXPECT_TRUE(m_store->dont_touch_exists(q2));
    EXPECT_FALSE(m_store->is_dont_touch(q2));
    std::vector<int> slots;
    // The list of slots follows is_dont_touch and not mere existence, so q2 is left out although
    // its record is stored.
    m_store->get_dont_touch_drix_slots(slots);
    EXPECT_EQ(slots, std::vector<int>{q1});

    DT holding = l_slot_record(q1, {40});
    // False covers two cases: the record for q1 still has reasons, and q3 has no record at all.
    EXPECT_FALSE(m_store->remove_dont_touch_if_empty(holding));
    DT absent = l_slot_record(q3, {});
    EXPECT_FALSE(m_store->remove_dont_touch_if_empty(absent));
    // This edits the stored record in place through the returned pointer. Its user-ignored mask
    // still has bit 40, and the removal below succeeds all the same.
    m_store->get_dont_touch(q2)->m_types.reset();
    DT emptied = l_slot_record(q2, {});
    EXPECT_TRUE(m_store->remove_dont_touch_if_empty(emptied));
    EXPECT_FALSE(m_store->dont_touch_exists(q2));

    // A record without a key is refused, not stored under the invalid id.
    DT keyless = l_slot_record(-1, {40});
    EXPECT_EQ(rtm_internal_error([&] { m_store->add_dont_touch(keyless); }),
              "dt.get_drix_slot_id() != RTM_DRIX_SLOT::INVALID_SLOT_ID");
    DT keyless_empty = l_slot_record(-1, {});
    EXPECT_EQ(rtm_internal_error([&] { m_store->remove_dont_touch_if_empty(keyless_empty); }),
              "dt.get_drix_slot_id() != RTM_DRIX_SLOT::INVALID_SLOT_ID");
    EXPECT_FALSE(m_store->dont_touch_exists(-1));
    // Timing-node records need prediction or depopulation.
    DT timing;
    // The store was made with both modes off, so even a lookup is refused, before any question of
    // whether node 0 has a record.
    EXPECT_EQ(rtm_internal_error([&] { (void)m_store->find_dont_touch_tdb_comb_node(0, timing); }),
              "m_racad_mode || m_depop_mode");
}

TEST_F(RtmDontTouchStore, TimingNodeRecordsCopyOut)
{
    std::unique_ptr<RTM_DONT_TOUCH_MGR> prediction = store(true, false);
    DT rec;
    rec.m_tdb_node_id = 5;
    rec.m_types.set(l_t(27));
    prediction->add_dont_touch(rec);
    DT out = l_slot_record(9, {40});
    EXPECT_FALSE(prediction->find_dont_touch_tdb_comb_node(6, out));
    EXPECT_EQ(out.m_drix_slot_id, 9);  // untouched
    ASSERT_TRUE(prediction->find_dont_touch_tdb_comb_node(5, out));
    // The hit replaces the whole output record: the old reason 40 is gone, so this is a copy and
    // not a merge.
    EXPECT_EQ(out.m_tdb_node_id, 5);
    EXPECT_EQ(out.m_types.to_ullong(), l_bits({27}));
}

TEST_F(RtmDontTouchStore, CombinedReasonsOfAConstraintEdge)
{
    const RDG_EDGE& q2 = ff_edge("q2");
    const RTM_DUAL_GRAPH& g = *m_in->m_rdg;
    // A constraint edge from the host node to the node q2's slot leaves.
    RBF_EDGE edge;
    // The host end of the edge is passed over, so the node must be a different one for the query
    // to have an end to look at.
    const RDG_NODE_ID node = q2.get_src_node_id();
    ASSERT_NE(node, g.get_host_node_id());
    edge.set_src_node_id(g.get_host_node_id());
    edge.set_dst_node_id(node);
    struct CASE
    {
        const char* name;
        uint64_t preserved, ignored;
        uint64_t reasons;
        bool unfixable;
    };
    // The same reason 41 in three states: preserved makes the edge unfixable, unmarked still
    // reports the reason but leaves it fixable, and ignored drops it even when it is preserved
    // too.
    const CASE cases[] = {
        {"preserved", l_bits({41}), 0, l_bits({41}), true},
        {"relaxable", 0, 0, l_bits({41}), false},
        {"ignored", l_bits({41}), l_bits({41}), 0, false},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<RTM_DONT_TOUCH_MGR> s = store(false, false);
        DT dt = l_slot_record(q2.get_drix_slot_id(), {41});
        dt.m_user_preserved_types = c.preserved;
        dt.m_user_ignored_types = c.ignored;
        s->add_dont_touch(dt);
        // Starts as the opposite of the expected answer, so a call that forgot to write the output
        // would fail the check.
        bool unfixable = !c.unfixable;
        EXPECT_EQ(s->get_combined_dt_reasons(&edge, unfixable, &g), c.reasons) << c.name;
        EXPECT_EQ(unfixable, c.unfixable) << c.name;
    }
    // The node's own record counts too.
    std::unique_ptr<RTM_DONT_TOUCH_MGR> s = store(false, false);
    // Keyed by the dual-graph node and not by a slot, in a store with no slot record, so the
    // reason 5 found below can come from nowhere else.
    DT own;
    own.m_rdg_node_id = node;
    own.m_types.set(l_t(5));
    s->add_dont_touch(own);
    bool unfixable = true;
    EXPECT_EQ(s->get_combined_dt_reasons(&edge, unfixable, &g), l_bits({5}));
    EXPECT_FALSE(unfixable);
    // With the host at both ends there is no node left to read reasons from, which is an internal
    // error and not an empty mask.
    RBF_EDGE host_only;
    host_only.set_src_node_id(g.get_host_node_id());
    host_only.set_dst_node_id(g.get_host_node_id());
    EXPECT_EQ(rtm_internal_error([&] { (void)s->get_combined_dt_reasons(&host_only, unfixable, &g); }),
              "rdg_node_id != host_node_id");
}

TEST_F(RtmDontTouchStore, UnremovableReasons)
{
    const RNL_NODE_P keeper = ff_edge("q2").get_keeper_node(*m_in->m_mgr);
    ASSERT_TRUE(keeper.is_present());
    struct CASE
    {
        int type;
        bool skyhop, unremovable;
    };
    // Reason 20 does not make the keeper unremovable although its bit is set in
    // s_unremoveable_dt_reasons, so the query is more than a test against that mask. Reason 41
    // depends on the skyhop option.
    for (const CASE& c : {CASE{20, false, false}, CASE{41, true, false}, CASE{41, false, true}}) {
        // The option is a plain static, so it is saved and put back by hand at the end of each
        // round.
        const bool saved = RTM_CFG::RTM_ENABLE_SKYHOP_COMPILE;
        RTM_CFG::RTM_ENABLE_SKYHOP_COMPILE = c.skyhop;
        std::unique_ptr<RTM_DONT_TOUCH_MGR> s = store(false, false);
        DT dt = l_slot_record(slot_of("q2"), {c.type});
        s->add_dont_touch(dt);
        EXPECT_EQ(s->is_node_unremoveable_dont_touch(keeper), c.unremovable) << c.type << " " << c.skyhop;
        RTM_CFG::RTM_ENABLE_SKYHOP_COMPILE = saved;
    }
}

TEST_F(RtmDontTouchStore, DumpOfAnEmptyStore)
{
    for (bool prediction : {false, true}) {
        std::unique_ptr<RTM_DONT_TOUCH_MGR> s = store(prediction, false);
        msg_clear_records();
        s->dump(nullptr, nullptr);
        // The headings are printed even when there is nothing beneath them; the one for timing
        // nodes comes with prediction mode.
        std::vector<std::string> expected = {"DON'T TOUCH LIST:", "  drix_slot_dont_touch:", "  rdg_node_dont_touch:"};
        if (prediction) expected.push_back("  tdb_node_dont_touch:");
        EXPECT_EQ(rtm_channel_lines(), expected);
    }
    // Depopulation mode permits timing-node lookups as well, but its dump stays at three lines.
    std::unique_ptr<RTM_DONT_TOUCH_MGR> depop = store(false, true);
    msg_clear_records();
    depop->dump(nullptr, nullptr);
    EXPECT_EQ(rtm_channel_lines().size(), 3u);
}

TEST_F(RtmDontTouchStore, TraitCodesOnAtoms)
{
    const DTRAIT::DETAIL::DEFINITION def = CUT_DA_UTIL::get_rtm_dont_touch_trait_def();
    // The table is global and outlives the store, which is why values of an earlier run can still
    // be on atoms and have to be cleared.
    DTRAIT::TRAIT_TABLE& table = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
    // q1 {41, 57}; q2 relaxed-only; q3 left from an earlier run.
    DT q1 = l_slot_record(slot_of("q1"), {41, 57});
    DT q2 = l_slot_record(slot_of("q2"), {23});
    // Relaxing does not take the reason out of m_types, and the code written for q2 below still
    // contains bit 23.
    q2.m_relaxed_types = l_bits({23});
    m_store->add_dont_touch(q1);
    m_store->add_dont_touch(q2);
    table.set_value(def, atom("q3"), 99);
    // An atom of a black box's child netlist that no record names.
    CDB_ATOM_BLACKBOX* box = m_in->m_atoms->create_blackbox("box");
    // Sits in a child netlist, so clearing its old value requires the pass to go down into black
    // boxes and not just over the top-level atoms.
    CDB_ATOM_NODE* inner = box->get_child_netlist()->create_atom(CDB_ATOM_KIND_LUT, "box|inner");
    table.set_value(def, inner, 7);
    // A read-only atom keeps its value... unless any atom may carry the
    // trait, as this one may.
    const_cast<CDB_ATOM_NODE*>(atom("q2"))->set_modifiable(false);
    // The key is global configuration, so it is unset directly after the call and before the first
    // assertion that could leave the test.
    cfg_set_value("fitter_log_criticality_verbose", "on");
    m_store->log_dont_touch_info_to_trait(m_in->m_atoms);
    cfg_unset_value("fitter_log_criticality_verbose");
    long long v = 0;
    ASSERT_TRUE(table.get_value(def, atom("q1"), v));
    // The code is the reason mask itself: 2 to the 57th plus 2 to the 41st, 144115188075855872 +
    // 2199023255552.
    EXPECT_EQ(static_cast<unsigned long long>(v), 144117387099111424ull);
    ASSERT_TRUE(table.get_value(def, atom("q2"), v));
    EXPECT_EQ(static_cast<unsigned long long>(v), l_bits({23}));
    EXPECT_FALSE(table.get_value(def, atom("q3"), v));
    EXPECT_FALSE(table.get_value(def, inner, v));
    EXPECT_TRUE(rtm_logged_containing("Tag atom q1 with DT: "));
    EXPECT_TRUE(rtm_logged_containing(", code=144117387099111424"));
}
