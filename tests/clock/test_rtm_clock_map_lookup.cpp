// The family clock map's slot lookups: the nearest filled tap-off offset,
// the walk up the clock network with its recording, the owner lookups and
// the present leaf of a slot on a bundled example.
#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/clk/clk.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/clock/rtm_clock_map_walks.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using MAP = RTM_NEAREST_CLOCK_MAP;
using T10 = RTM_LOCATION_MAP_T10;
using namespace RTM_CLOCK_MAP_WALKS;

// --- The nearest filled offset ------------------------------------------------------
// "rtm_clock_map_fill_in_vec" is read once per process: one test per value.

const std::vector<int> l_gappy = {-1, 7, -1, 9};

// An entry of -1 is empty. A base past the end is first cut to the last offset; from an empty base
// the search then widens one step at a time, upper side before lower.
TEST(RtmClockMapNearestOffset, WithoutFillInTheHigherOffsetWinsATie)
{
    // Has to come before the first lookup of the process, since the value read then stays in
    // force.
    cfg_set_value("rtm_clock_map_fill_in_vec", "off");
    struct CASE
    {
        std::vector<int> vec;
        int base;
        int expected;
    };
    const CASE cases[] = {
        {l_gappy, 2, 3},          // offset 3 is looked at before offset 1
        {l_gappy, 0, 1},          // only upward
        {l_gappy, 5, 3},          // beyond the end: the last offset, no search
        {l_gappy, 1, 1},          // filled base
        {{-1}, 0, 0},             // one entry answers every offset
        {{-1, -1, -1, 4}, 0, 3},  // far
        {{4, -1, -1, -1}, 3, 0},  // only downward
    };
    for (const CASE& c : cases)
        EXPECT_EQ(T10::find_nearest_valid_offset(c.base, c.vec), c.expected) << "base " << c.base;
    // With no filled entry on either side the search raises an error instead of answering an
    // offset.
    EXPECT_EQ(rtm_internal_error([] { T10::find_nearest_valid_offset(0, {-1, -1}); }), "Failed to find entry in map");
    cfg_clear_all();
}

// Sets no option, so this is the default behaviour: a base past the end is still cut to the last
// offset, but an empty entry there is not searched around.
TEST(RtmClockMapNearestOffset, WithFillInAnEmptyEntryIsAnError)
{
    // Offset 5 is cut to 3 in a vector of four, and entry 3 holds 9, so it is accepted.
    EXPECT_EQ(T10::find_nearest_valid_offset(5, l_gappy), 3);
    EXPECT_EQ(T10::find_nearest_valid_offset(3, l_gappy), 3);
    EXPECT_EQ(rtm_internal_error([] { T10::find_nearest_valid_offset(2, l_gappy); }),
              "Current sclk_vec entry is not valid");
    // An empty vector and a negative base are refused as broken preconditions; the expected text
    // is the asserted condition itself.
    EXPECT_EQ(rtm_internal_error([] { T10::find_nearest_valid_offset(0, {}); }), "!re_hop_vec.empty()");
    EXPECT_EQ(rtm_internal_error([] { T10::find_nearest_valid_offset(-1, l_gappy); }), "base_offset >= 0");
}

// --- Walks on a hand-built clock network ----------------------------------------------

std::string iscas(const char* name) { return std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name; }

// Fixture for a clock map that no scan has filled. Tests write the spine map and the block vectors
// by hand, build a small network on the device, and see which of them answers a walk.
class RtmClockMapWalk : public testing::Test
{
protected:
    void SetUp() override
    {
        std::unique_ptr<DESIGN> design = design_load(iscas("s27.blif"), {}, nullptr);
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        // No clock and an empty location map are enough here, because the walks start from a gid
        // and not from a slot.
        m_map = std::make_unique<T10>(nullptr, m_x_y);
    }
    void TearDown() override
    {
        m_map.reset();
        CLK::reset_block_db_overrides();
        cfg_clear_all();
        m_session.reset();
    }

    DEV_DEVICE& device() { return *m_session->design().device; }
    const TDB_RE_HOP_MANAGER* hops() { return &m_session->timing().netlist->get_re_hop_manager(); }

    // The column is a parameter because the walk takes the distance in x between a tap-off and its
    // buffer as the offset into the block's vector.
    unsigned int element(int x, int kind, unsigned int fanin = DEV_ILLEGAL_GLOBAL_ID)
    {
        const unsigned int gid = device().add_routing_element(x, 0, static_cast<DEV_RE_KIND>(kind), false);
        if (fanin != DEV_ILLEGAL_GLOBAL_ID) device().add_route_fanin(gid, fanin);
        return gid;
    }
    // A spine tap the block database knows (its own block, direction 0).
    unsigned int spine(int key_block)
    {
        const unsigned int gid = element(0, l_spine_tap_kind);
        // Different blocks give the spine taps of a test different keys in the spine map, so one
        // can have a leaf while the other has none.
        CLK::BLOCK_DB::set_node(gid, m_next_node++, key_block, 0, 0);
        return gid;
    }
    // A tap-off of a block at x, fed by a buffer at x 0.
    unsigned int tapoff(int x, int block, unsigned int above)
    {
        // The buffer stays at x 0, so the x given to the tap-off is at the same time its offset.
        const unsigned int buffer = element(0, l_sclk_to_rowclk_buf_kind, above);
        const unsigned int gid = element(x, l_rowclk_tapoff_kind, buffer);
        CLK::BLOCK_DB::set_node(gid, m_next_node++, block, 4, 14);
        return gid;
    }
    // The update argument alone records nothing: the option RTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP has
    // to be on too.
    int walk(unsigned int start, bool update = true)
    {
        return m_map->get_leaf_clock_re_hop_id_from_clock_gid(start, hops(), update);
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    T10::X_Y_TO_TAPOFF_MAP m_x_y;
    std::unique_ptr<T10> m_map;
    int m_next_node = 90000;
};

TEST_F(RtmClockMapWalk, ATapOffBlockWithLeavesAnswersItsNearestOffset)
{
    const unsigned int s = spine(500);
    const unsigned int t = tapoff(2, 100, s);
    // The spine tap gets a leaf as well, so the answer tells where the walk stopped: 55 means it
    // went past the block.
    m_map->mutable_spine_map()[T10::get_spine_tap_mux(s, *CLK::obtain_block_db(&device(), false))] = 55;
    // The tap-off lies at x 2, so entry 2 of this vector, 13, is the expected answer.
    m_map->mutable_rowclk_vec_map()[100] = {11, 12, 13, 14};
    EXPECT_EQ(walk(t), 13);  // offset |2 - 0|
    m_map->mutable_rowclk_vec_map()[100] = {21};
    EXPECT_EQ(walk(t), 21);  // one entry, any offset
    // A block without leaves walks on to the spine tap.
    m_map->mutable_rowclk_vec_map()[100] = {};
    // An entry with an empty vector counts as no leaves, the same as a block that is not in the
    // map at all.
    EXPECT_EQ(walk(t), 55);
    EXPECT_TRUE(m_map->get_rowclk_vec_map().find(100)->second.empty());  // recording is off
}

TEST_F(RtmClockMapWalk, RecordingFillsLeaflessBlocksAndMissingSpineKeys)
{
    SCOPED_OPTION<decltype(CFG::RTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP)> rec(CFG::RTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP, true);
    const CLK::BLOCK_DB& db = *CLK::obtain_block_db(&device(), false);
    const unsigned int known = spine(500);
    const unsigned int unknown = spine(501);
    const unsigned int t1 = tapoff(1, 100, known);
    const unsigned int t2 = tapoff(1, 101, unknown);
    // Shares block 101 with t2 but lies at another x. It is walked last, to see whether the record
    // left by t2 answers for the whole block.
    const unsigned int t3 = tapoff(0, 101, unknown);
    m_map->mutable_spine_map()[T10::get_spine_tap_mux(known, db)] = 55;

    // Without update nothing is recorded.
    EXPECT_EQ(walk(t1, false), 55);
    // Asks with exists, which must find no entry at all, not even an empty one.
    EXPECT_FALSE(m_map->get_rowclk_vec_map().exists(100));
    // The passed leafless block takes the answer, as a one-entry vector.
    EXPECT_EQ(walk(t1), 55);
    // Recorded as a single entry and not at the offset of t1, so it answers tap-offs of the block
    // at any x.
    EXPECT_EQ(m_map->get_rowclk_vec_map().find(100)->second, std::vector<int>{55});
    // A spine tap without a leaf answers the default; key and block record it.
    m_map->set_default_clock_re_hop_id(9);
    // The walk passes leafless block 101 and reaches a spine tap whose key is not in the map, so
    // the default 9 is the answer.
    EXPECT_EQ(walk(t2), 9);
    EXPECT_EQ(m_map->get_spine_map().find(T10::get_spine_tap_mux(unknown, db))->second, 9);
    EXPECT_EQ(m_map->get_rowclk_vec_map().find(101)->second, std::vector<int>{9});
    // The first recording stays: later walks stop at the recorded block.
    m_map->set_default_clock_re_hop_id(-1);
    // The default is -1 by now, so 9 can come from the recording alone. The offset of t3 is 0 and
    // that of t2 was 1, which makes no difference to a one-entry vector.
    EXPECT_EQ(walk(t3), 9);
    EXPECT_EQ(m_map->get_spine_map().find(T10::get_spine_tap_mux(unknown, db))->second, 9);
}

// A walk can end in three ways without a leaf: the default for an element outside the clock kinds,
// and an error for a clock stage without fanin or a spine tap without a key.
TEST_F(RtmClockMapWalk, TheWalkEndsOutsideTheClockKinds)
{
    const unsigned int s = spine(500);
    m_map->mutable_spine_map()[T10::get_spine_tap_mux(s, *CLK::obtain_block_db(&device(), false))] = 55;
    const unsigned int row = element(0, l_rowclk_kind, element(0, l_sclk_to_rowclk_buf_kind, s));
    const unsigned int inv = element(0, l_clock_invert_kind, row);
    EXPECT_EQ(walk(inv), 55);  // through an inverter, a row clock and a buffer
    m_map->set_default_clock_re_hop_id(8);
    // The wire is the start of the walk, so the default 8 is answered although its fanin leads on
    // to a spine tap with leaf 55.
    EXPECT_EQ(walk(element(0, l_wire_kind, inv)), 8);  // a wire is no clock stage
    // A buffer must have something above it. A missing driver is raised as an error and not
    // answered with the default.
    const unsigned int lonely = element(0, l_sclk_to_rowclk_buf_kind);
    EXPECT_EQ(rtm_internal_error([&] { walk(lonely); }).rfind("No fanin for ", 0), 0u);
    // Made with element() and not spine(), so the block database has no record from which a key
    // could be formed.
    const unsigned int keyless = element(0, l_spine_tap_kind);
    EXPECT_EQ(rtm_internal_error([&] { walk(keyless); }), "spine_tap_mux != INVALID_SPINE_TAP_MUX");
}

// --- Owner lookups on a bundled example ---------------------------------------------------

// One carry register site (type 2) in every logic block, the site the family
// build takes its z from.
void add_carry_sites(DEV_DEVICE& device)
{
    // Blocks that already have register sites are skipped, so calling this twice adds no second
    // site.
    for (int x = 0; x < device.get_columns(); ++x)
        for (int y = 0; y < device.get_rows(); ++y)
            if (device.get_block_kind(x) == DEV_SITE_LUT && device.get_lab_reg_sites(x, y).empty())
                device.add_lab_reg_site(x, y, 2);
}

// Fixture for the map as scan() builds it from a design with its run state, in contrast to the
// hand-filled map above.
class RtmClockMapLookup : public testing::Test
{
protected:
    void SetUp() override
    {
        std::unique_ptr<DESIGN> design = design_load(iscas("s27.blif"), {}, nullptr);
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        // Must happen before the state and the map are built, since the scan reads these sites.
        add_carry_sites(*m_session->design().device);
        m_state = rtm_test_build_post_fit_state(*m_session);
        // slots() dereferences this pointer without a test, so the fixture stops here when there
        // is no slot manager.
        ASSERT_NE(m_state->drix_slot_mgr(), nullptr);
        m_map = std::make_unique<MAP>(m_state.get());
        m_map->scan();
    }
    void TearDown() override
    {
        // Released in the reverse order of building: the map holds a plain pointer to the state,
        // and the state was built on the session.
        m_map.reset();
        m_state.reset();
        cfg_clear_all();
        m_session.reset();
    }

    const RTM_DRIX_SLOT_MGR& slots() const { return *m_state->drix_slot_mgr(); }
    const TDB_NETLIST* netlist() const { return m_state->tdb_netlist(); }

    // Every keeper slot of the netlist.
    std::vector<RTM_DRIX_SLOT> keeper_slots() const
    {
        std::vector<RTM_DRIX_SLOT> out;
        const RNL_NETLIST* rnl = slots().rnl_netlist();
        // The node ids run over the RTM netlist when the state has one and over the TDB netlist
        // otherwise.
        const int count =
            m_state->rtm_netlist() != nullptr ? m_state->rtm_netlist()->get_num_nodes() : netlist()->get_node_count();
        for (int id = 0; id < count; ++id) {
            const RNL_NODE_P node = rnl->find_node(id);
            // Ids may have no node behind them, and not every node is a keeper site; both kinds
            // are passed over.
            if (node != nullptr && slots().is_node_keeper_site(node))
                out.emplace_back(RTM_DRIX_NODE_TRAIT_KEEPER, node, slots());
        }
        return out;
    }

    // The first tap-off (kind 310) at or above a hop, -1 when none.
    unsigned int tapoff_above(int hop) const
    {
        const TDB_RE_HOP_MANAGER& hops = netlist()->get_re_hop_manager();
        // Climbs from parent to parent, beginning with the hop itself, until a tap-off turns up or
        // the root's parent, -1, ends the loop.
        for (; hop != -1; hop = hops.get_parent(hop))
            if (l_get_dev_element_enum(hops.get_gid(hop), l_get_die_info()) == l_rowclk_tapoff_kind)
                return hops.get_gid(hop);
        return DEV_ILLEGAL_GLOBAL_ID;
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::unique_ptr<MAP> m_map;
};

// Compares two ways to a leaf: the one the register has in the netlist, and the one the map finds
// for its clock and slot.
TEST_F(RtmClockMapLookup, ARegisterSlotAnswersALeafUnderItsOwnTapOff)
{
    ASSERT_GT(m_map->get_num_t10_clock_maps(), 0u);
    int checked = 0;
    for (const RTM_DRIX_SLOT& slot : keeper_slots()) {
        if (slot.get_type() != RTM_NODE_TYPE_FF || !slot.get_keeper_site(slots()).is_reg()) continue;
        const int own = MAP::get_pre_existing_leaf_clk_re_hop_from_slot(slot, m_state->tdb_netlist_mgr(), slots());
        ASSERT_NE(own, -1);
        const TDB_NODE* keeper = netlist()->get_node(slot.get_keeper_site(slots()).get_id());
        // The map is asked by clock output, so the slot is first traced to its keeper node and
        // from there to the clock that drives it.
        const CDB_ATOM_OTERM* clock = MAP::get_clock_oterm_from_keeper_node(keeper, slots().drix_util());
        const int leaf = m_map->get_nearest_clock_re_hop_id(clock, slot);
        ASSERT_NE(leaf, -1) << slot.get_string(slots());
        // Only the tap-offs are compared. The two leaves may be different hops as long as they
        // hang under the same one.
        EXPECT_EQ(tapoff_above(leaf), tapoff_above(own)) << slot.get_string(slots());
        std::pair<int, int> xy;
        ASSERT_TRUE(MAP::get_tapoff_location_from_slot(slot, xy, m_state->tdb_netlist_mgr(), slots()));
        EXPECT_EQ(xy, l_get_gid_x_y(tapoff_above(own), l_get_die_info()));
        // Counted so that the test cannot pass by skipping all slots.
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// Pairs each mapped clock with all keeper slots, including those another clock may drive, because
// the lookup takes any clock and slot together.
TEST_F(RtmClockMapLookup, TheSectorClockIsTheSpineTapAboveTheLeaf)
{
    const std::vector<RTM_DRIX_SLOT> all = keeper_slots();
    for (const auto& entry : m_map->get_t10_clock_map()) {
        const CDB_ATOM_OTERM* clock = entry.first;
        for (const RTM_DRIX_SLOT& slot : all) {
            {
                // Turned off, the lookup answers -1 for any pair. The inner braces end this
                // override before the option is turned on below.
                SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK)> off(
                    CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK, false);
                EXPECT_EQ(m_map->get_sector_clock_re_gid_from_slot(clock, slot), -1);
            }
            SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK)> on(
                CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK, true);
            EXPECT_EQ(m_map->get_sector_clock_re_gid_from_slot(clock, slot),
                      m_map->get_spine_tap_re(netlist(), clock, slot))
                << slot.get_string(slots());
        }
    }
}

TEST_F(RtmClockMapLookup, AClockWithoutAMapAnswersNone)
{
    // A data output is no clock of the map.
    const CDB_ATOM_OTERM* data = nullptr;
    // Any LUT output serves; the last one found is kept.
    for (const CDB_ATOM_NODE* a : m_session->design().atoms->nodes())
        if (a->is_lutcell_comb() && !a->oterms().empty()) data = a->oterms().front().get();
    ASSERT_NE(data, nullptr);
    // Confirms the premise first: without it, a -1 below could have another cause than the missing
    // map.
    ASSERT_EQ(m_map->find_t10_clock_map(data), nullptr);
    const RTM_DRIX_SLOT slot = keeper_slots().front();
    EXPECT_EQ(m_map->get_nearest_clock_re_hop_id(data, slot), -1);
    // The option has to be on here, as the sector lookup answers -1 in any case while it is off.
    SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK)> on(
        CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK, true);
    EXPECT_EQ(m_map->get_sector_clock_re_gid_from_slot(data, slot), -1);
}

// --- Per-slot caches ------------------------------------------------------------------

TEST_F(RtmClockMapLookup, TheSlotCacheSwitchesToAVectorPastItsShare)
{
    const std::vector<RTM_DRIX_SLOT> all = keeper_slots();
    const unsigned long long num_ids = slots().get_num_slot_ids();
    const TDB_RE_HOP_MANAGER* hops = &netlist()->get_re_hop_manager();
    // At 0 percent the hash cache has no room and the first slot already forces the switch; at 5
    // percent it is filled up to its limit first.
    for (const int percent : {0, 5}) {
        // A new scan puts the clock map back on an empty hash cache for each round. The reference
        // is taken after it, since the scan builds the clock maps anew.
        m_map->scan();
        T10& map = *m_map->get_t10_clock_map().begin()->second;
        SCOPED_OPTION<decltype(CFG::RTM_CLOCK_MAP_HASH_CACHE_MAX_SIZE_PERCENT)> share(
            CFG::RTM_CLOCK_MAP_HASH_CACHE_MAX_SIZE_PERCENT, percent);
        // The share is cut to a whole number: 5 percent of 250 slot ids is 12.5, which gives a
        // limit of 12.
        const size_t limit = static_cast<size_t>(percent / 100.0 * static_cast<double>(num_ids));
        // Two slots beyond the limit are needed: all[limit] triggers the switch and all[limit + 1]
        // is never cached.
        ASSERT_GT(all.size(), limit + 1);
        // The expected answers come from uncached walks with update off, so collecting them
        // changes neither the caches nor the maps.
        std::vector<int> walked;
        for (const RTM_DRIX_SLOT& slot : all)
            walked.push_back(map.get_leaf_clock_re_hop_id_from_slot_no_cache(slot, hops, slots(), false));
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        for (size_t i = 0; i < limit; ++i) {
            map.pre_cache_leaf_clock_re_hop_id_from_slot(all[i], hops, slots(), true);
            // Caching the first slot a second time must not count twice against the limit; the
            // size stays 1.
            if (i == 0) map.pre_cache_leaf_clock_re_hop_id_from_slot(all[i], hops, slots(), true);
            EXPECT_EQ(map.get_leaf_clock_re_hop_id_from_slot_hash_cache().size(), i + 1);
        }
        EXPECT_TRUE(map.uses_hash_cache());
        {
            // Lookups read the pre-cached answers under this option. While the hash is in use, a
            // slot without an entry is an error.
            SCOPED_OPTION<decltype(CFG::RTM_CLOCK_MAP_PRE_CACHE)> cached(CFG::RTM_CLOCK_MAP_PRE_CACHE, true);
            if (limit > 0) {
                EXPECT_EQ(map.get_leaf_clock_re_hop_id_from_slot(all[0], hops, slots(), true), walked[0]);
            }
            EXPECT_EQ(rtm_internal_error([&] {
                          map.get_leaf_clock_re_hop_id_from_slot(all[limit + 1], hops, slots(), true);
                      }).rfind("Could not find clock map hash entry for ", 0),
                      0u);
        }
        // One slot more than the limit. The cached answers move to a vector with one entry for
        // each slot id, and the hash is emptied.
        map.pre_cache_leaf_clock_re_hop_id_from_slot(all[limit], hops, slots(), true);
        EXPECT_FALSE(map.uses_hash_cache());
        EXPECT_TRUE(map.get_leaf_clock_re_hop_id_from_slot_hash_cache().empty());
        ASSERT_EQ(map.get_leaf_clock_re_hop_id_from_slot_vec_cache().size(), num_ids);
        // The message gives the number of slots cached before the switch, which is the limit and
        // not limit + 1.
        EXPECT_TRUE(debug_logged_containing("Switching clock-map cache for " +
                                            map.get_clock_oterm()->get_string_hpath() + " to vector (" +
                                            std::to_string(limit) + " out of " + std::to_string(num_ids) + ")"));
        SCOPED_OPTION<decltype(CFG::RTM_CLOCK_MAP_PRE_CACHE)> cached(CFG::RTM_CLOCK_MAP_PRE_CACHE, true);
        // Runs up to and including the slot that caused the switch, so both the moved answers and
        // the new one are read back.
        for (size_t i = 0; i <= limit; ++i)
            EXPECT_EQ(map.get_leaf_clock_re_hop_id_from_slot(all[i], hops, slots(), true), walked[i]);
        // A slot the pre-caching never reached answers none, without assertion.
        EXPECT_EQ(map.get_leaf_clock_re_hop_id_from_slot(all[limit + 1], hops, slots(), true), -1);
    }
}

// Without pre-caching a slot's walk is kept: lookups on workers answer as the
// walks do, and a change of the maps drops what was kept.
TEST_F(RtmClockMapLookup, KeptWalksAnswerAsTheWalkUntilTheMapsChange)
{
    const std::vector<RTM_DRIX_SLOT> all = keeper_slots();
    const TDB_RE_HOP_MANAGER* hops = &netlist()->get_re_hop_manager();
    T10& map = *m_map->get_t10_clock_map().begin()->second;
    const size_t n = all.size();
    // Reference answers: these walks bypass whatever is kept and keep nothing themselves, as the
    // zero count after the first round shows.
    const auto walks = [&] {
        std::vector<int> out;
        for (const RTM_DRIX_SLOT& slot : all)
            out.push_back(map.get_leaf_clock_re_hop_id_from_slot_no_cache(slot, hops, slots(), false));
        return out;
    };
    // Asks for each slot three times from parallel tasks. With 10 slots, indices 3, 13 and 23 all
    // ask for slot 3, so a kept walk can be read while others are being stored. Each task writes
    // its own element of out, so the results need no lock.
    const auto lookups_on_workers = [&] {
        std::vector<int> out(3 * n);
        tbb::parallel_for(size_t{0}, out.size(), [&](size_t i) {
            out[i] = map.get_leaf_clock_re_hop_id_from_slot(all[i % n], hops, slots(), true);
        });
        return out;
    };
    const std::vector<int> before = walks();
    EXPECT_EQ(map.get_num_kept_walks(), 0u);
    std::vector<int> got = lookups_on_workers();
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], before[i % n]) << all[i % n].get_string(slots());
    EXPECT_GT(map.get_num_kept_walks(), 0u);

    // Every tap-off block now answers one leaf.
    std::vector<int> blocks;
    // The blocks are collected first and changed afterwards, so the map is not written while it is
    // being iterated.
    for (const auto& entry : map.get_rowclk_vec_map()) blocks.push_back(entry.first);
    ASSERT_FALSE(blocks.empty());
    for (const int block : blocks) map.mutable_rowclk_vec_map()[block] = {77};
    // Read before any new lookup: access through mutable_rowclk_vec_map was enough to drop the
    // kept walks.
    EXPECT_EQ(map.get_num_kept_walks(), 0u);
    const std::vector<int> after = walks();
    // The change must really move some answers, or stale walks would go unnoticed in the
    // comparison below.
    ASSERT_NE(after, before);
    got = lookups_on_workers();
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], after[i % n]) << all[i % n].get_string(slots());

    // Recording lookups neither read nor keep walks.
    map.set_default_clock_re_hop_id(map.get_default_clock_re_hop_id());
    SCOPED_OPTION<decltype(CFG::RTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP)> record(CFG::RTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP,
                                                                            true);
    // Recording lookups may write to the maps, and here they run one after the other instead of on
    // workers.
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(map.get_leaf_clock_re_hop_id_from_slot(all[i], hops, slots(), true), after[i]);
    // Zero requires both that the walks kept by the workers are gone and that this loop has stored
    // none.
    EXPECT_EQ(map.get_num_kept_walks(), 0u);
}

TEST_F(RtmClockMapLookup, TheMappingDumpAgreesWithThePublicLookup)
{
    // The dump goes to the debug channel, and clearing the records leaves its heading as the first
    // line.
    msg_set_debug_channel("rtm", 2);
    msg_clear_records();
    m_map->dump_t10_mappings();
    const std::vector<std::string> lines = debug_line_texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Dumping t10 clock mapping information:");
    size_t found = 0, public_found = 0;
    for (const std::string& l : lines) {
        // Each comparison adds 0 or 1. The prefixes are matched at position 0, so a line with the
        // arrow is not counted as a plain find as well.
        found += l.rfind("  Found ", 0) == 0;
        public_found += l.rfind("  --> Found ", 0) == 0;
        EXPECT_EQ(l.find("*** diff"), std::string::npos) << l;
    }
    EXPECT_GT(found, 0u);
    // One public result for each one found directly: a slot answered on one side alone would make
    // the counts differ.
    EXPECT_EQ(found, public_found);
    // A map that was never scanned holds no clock maps, and the dump refuses to run on it.
    MAP empty(m_state.get());
    EXPECT_EQ(rtm_internal_error([&] { empty.dump_t10_mappings(); }), "!m_t10_clock_map.empty()");
}

// With the option off, the id lookup answers -1 and the delay lookup reports nothing found along
// with a zero delay.
TEST_F(RtmClockMapLookup, SlotDelaysAreOffWithTheDelayOption)
{
    const std::vector<RTM_DRIX_SLOT> all = keeper_slots();
    SCOPED_OPTION<decltype(CFG::RTM_ENABLE_CLOCK_MAP_DELAYS)> off(CFG::RTM_ENABLE_CLOCK_MAP_DELAYS, false);
    for (const RTM_DRIX_SLOT& slot : all) {
        EXPECT_EQ(m_map->get_leaf_clock_re_delay_id_from_slot(slot), -1);
        // Starts as true to show that the lookup itself sets it to false.
        bool found = true;
        const MC_MICRO_DELAYS d = m_map->get_leaf_clock_re_delay_from_slot(slot, nullptr, found);
        EXPECT_FALSE(found);
        EXPECT_EQ(d[0].max_rise, 0);
    }
}

TEST_F(RtmClockMapLookup, APassStoresDelayIdsOnceAndReleasesTheBuild)
{
    const RTM_DUAL_GRAPH* graph = m_state->dual_graph();
    ASSERT_NE(graph, nullptr);
    ASSERT_GT(graph->get_num_edges(), 0u);
    // The run state's first analysis gave the edges their relevant clock
    // transfers: the pass fills the delay ids and each clock's slot cache.
    std::vector<int> expected(static_cast<size_t>(slots().get_num_slot_ids()), -1);
    std::vector<RTM_DRIX_SLOT> edge_slots;
    // Each edge names its slot by id. The expected vector is indexed by slot id, and slots without
    // an edge keep their initial -1.
    for (unsigned int e = 0; e < graph->get_num_edges(); ++e) {
        const RTM_DRIX_SLOT slot = slots().get_slot_from_slot_id(graph->get_edge(e).get_drix_slot_id());
        expected[static_cast<size_t>(slot.get_id())] = m_map->get_leaf_clock_re_delay_id_from_slot(slot);
        edge_slots.push_back(slot);
    }
    // At least one edge must have a delay id, or comparing the vectors would prove nothing.
    bool any_delay = false;
    for (const int id : expected) any_delay = any_delay || id != -1;
    EXPECT_TRUE(any_delay);
    // The delays are read now because the pass empties the tables they are looked up from.
    std::vector<MC_MICRO_DELAYS> before;
    for (const RTM_DRIX_SLOT& slot : edge_slots) {
        bool found = false;
        before.push_back(m_map->get_leaf_clock_re_delay_from_slot(slot, nullptr, found));
    }

    m_map->pre_cache_slot_maps();
    // Slots that are no dual-graph edge hold no delay id.
    EXPECT_EQ(m_map->get_slot_leaf_clock_re_delay_id_vec(), expected);
    // The pass gives up the build's working data once the per-slot answers are stored: both delay
    // tables, and the tap-off vectors and spine taps of each clock.
    EXPECT_TRUE(m_map->is_pre_cache_released());
    EXPECT_EQ(m_map->get_gid_clock_leaf_re_delays_map().size(), 0u);
    EXPECT_EQ(m_map->get_x_y_clock_leaf_re_delays().size(), 0u);
    for (const auto& entry : m_map->get_t10_clock_map()) {
        EXPECT_EQ(entry.second->get_num_rowclk_vecs(), 0u);
        EXPECT_EQ(entry.second->get_num_spine_taps(), 0u);
        // A clock still on its hash cache must have entries in it; one that has gone over to the
        // vector has an empty hash by design.
        EXPECT_TRUE(!entry.second->uses_hash_cache() ||
                    !entry.second->get_leaf_clock_re_hop_id_from_slot_hash_cache().empty());
    }
    {
        // From here on the lookups have to manage with the stored ids, as the tables behind them
        // are gone.
        SCOPED_OPTION<decltype(CFG::RTM_CLOCK_MAP_PRE_CACHE)> cached(CFG::RTM_CLOCK_MAP_PRE_CACHE, true);
        for (size_t i = 0; i < edge_slots.size(); ++i) {
            bool found = false;
            const MC_MICRO_DELAYS d = m_map->get_leaf_clock_re_delay_from_slot(edge_slots[i], nullptr, found);
            // A delay is reported as found exactly when the slot has a stored id other than -1.
            EXPECT_EQ(found, expected[static_cast<size_t>(edge_slots[i].get_id())] != -1);
            EXPECT_EQ(d.get_string(5), before[i].get_string(5));
        }
    }

    // A second pass on the released build is refused and changes nothing.
    EXPECT_EQ(rtm_internal_error([&] { m_map->pre_cache_slot_maps(); }),
              "Clock map already pre-cached; scan it again before pre-caching");
    // The refused call must leave the stored ids alone, since the emptied tables could not supply
    // them again.
    EXPECT_EQ(m_map->get_slot_leaf_clock_re_delay_id_vec(), expected);
    // A new build may be pre-cached again.
    m_map->scan();
    // Scanning clears the released mark, and a second pass on the new build gives the same ids as
    // the first.
    EXPECT_FALSE(m_map->is_pre_cache_released());
    m_map->pre_cache_slot_maps();
    EXPECT_EQ(m_map->get_slot_leaf_clock_re_delay_id_vec(), expected);
}

}  // namespace
