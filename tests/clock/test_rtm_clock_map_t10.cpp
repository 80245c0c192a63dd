// The family clock map: the leaf walk, the root pass and the row-clock
// completion on a hand-built clock tree, the sector clock of a leaf, and the
// whole build on a bundled example.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/clk/clk.h"
#include "host/cut/cut_atom_util.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/put/put.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dspf/dspf.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/clock/rtm_clock_map_walks.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

using namespace RTM_CLOCK_MAP_WALKS;

namespace {

using CFG = RTM_CFG;
using T10 = RTM_LOCATION_MAP_T10;
using MAP = RTM_NEAREST_CLOCK_MAP;
// Both child-run helpers get this same name: the check at the top of a test and the call that
// starts the child have to agree on it. The tests that change an option with cfg_set_value use it.
constexpr const char* l_child_env = "RTM_CLOCK_MAP_T10_CHILD";
// The six tap-offs share this block, so their leaves land in one row-clock vector, indexed by
// offset. The spine tap has its own block number, which together with direction 0 forms the key
// (500, 0).
constexpr int l_block = 7;
constexpr int l_spine_block = 500;

// One clock tree by hand: root -> spine tap -> buffer (x 2) -> row clock ->
// tap-offs at x 0..5 (offsets 2, 1, 0, 1, 2, 3) -> leaves.
class RtmClockMapT10Tree : public testing::Test
{
protected:
    // The tree is built in two forms over the same gids: as fan-ins between device elements, and
    // as hops with parent links. The leaf walk is handed hops, whereas fill_in_rowclk_vec is
    // handed a gid, so a stage added to one form alone would leave the two in disagreement.
    RtmClockMapT10Tree() : m_device(8, 4, 2)
    {
        // The current device is process-wide and points at a member here, so the destructor has to
        // clear it before m_device is destroyed.
        DMGR_UTILITY::set_current_device(&m_device);
        m_spine = re(l_spine_tap_kind, 2);
        // A spine tap needs both a block and a direction to have a key. Without either one no leaf
        // could claim it, and the root pass would have nothing to hand down.
        node(m_spine, l_spine_block, 0);
        m_buf = re(l_sclk_to_rowclk_buf_kind, 2);
        m_device.add_route_fanin(m_buf, m_spine);
        m_row = re(l_rowclk_kind, 2);
        m_device.add_route_fanin(m_row, m_buf);
        for (int x = 0; x < 6; ++x) {
            m_taps.push_back(re(l_rowclk_tapoff_kind, x));
            // A tap-off gets a block but no direction. Its distance from the buffer at x 2 is the
            // index into the block's vector, so the one at x 5 fills index 5 - 2 = 3.
            node(m_taps.back(), l_block, l_no_node_direction);
            m_device.add_route_fanin(m_taps.back(), m_row);
        }
        // The root hop belongs to no routing element, hence the illegal gid. Its parent -1 is what
        // ends a climb.
        m_root = m_hops.create_hop(-1, DEV_ILLEGAL_GLOBAL_ID, 0);
        m_spine_hop = m_hops.create_hop(m_root, m_spine, 0);
        m_buf_hop = m_hops.create_hop(m_spine_hop, m_buf, 0);
        m_row_hop = m_hops.create_hop(m_buf_hop, m_row, 0);
        // The tap-off hops are stored in x order, so leaf(x) can use x itself as the index.
        for (unsigned int tap : m_taps) m_tap_hops.push_back(m_hops.create_hop(m_row_hop, tap, 0));
    }
    // The map goes first, while the device and the node overrides are still in place. Overrides,
    // current device and options are shared by the whole process and would otherwise carry over
    // into the next test.
    ~RtmClockMapT10Tree() override
    {
        m_map.reset();
        CLK::reset_block_db_overrides();
        DMGR_UTILITY::set_current_device(nullptr);
        cfg_clear_all();
    }

    // Each call adds a new element, even for a kind and x used before. The sector test relies on
    // this for two distinct spine taps at x 2.
    unsigned int re(int kind, int x)
    {
        return m_device.add_routing_element(x, 1, static_cast<DEV_RE_KIND>(kind), false);
    }
    // Takes a fresh node number per call, so calling it again for the same gid gives that gid a
    // new block and direction. The test of the spine tap without a key changes the tree this way.
    void node(unsigned int gid, int block, int direction)
    {
        CLK::BLOCK_DB::set_node(gid, m_next_node++, block, direction, 14);
    }
    // A leaf hop under the tap-off at x.
    int leaf(int x) { return m_hops.create_hop(m_tap_hops[static_cast<size_t>(x)], re(3248, x), 0); }
    // Builds the map on first use, so a test that resets m_map gets an empty one from the next
    // call. Tests that set options do so before their first call.
    T10& map()
    {
        if (!m_map) m_map = std::make_unique<T10>(nullptr, m_xy);
        return *m_map;
    }
    // Reads m_map directly, so map() must have run before. A block without a vector and a block
    // with an empty one both come back as an empty vector.
    std::vector<int> vec() const
    {
        const auto it = m_map->get_rowclk_vec_map().find(l_block);
        return it == m_map->get_rowclk_vec_map().end() ? std::vector<int>{} : it->second;
    }

    DEV_DEVICE m_device;
    int m_next_node = 2000000;
    unsigned int m_spine = 0, m_buf = 0, m_row = 0;
    std::vector<unsigned int> m_taps;
    TDB_RE_HOP_MANAGER m_hops;
    int m_root = -1, m_spine_hop = -1, m_buf_hop = -1, m_row_hop = -1;
    std::vector<int> m_tap_hops;
    T10::X_Y_TO_TAPOFF_MAP m_xy;
    std::unique_ptr<T10> m_map;
};

}  // namespace

// Three leaves are walked upwards in turn, then the claims are handed down from the root. An
// offset or spine tap that has a leaf keeps it, so the order of the three calls decides the
// result.
TEST_F(RtmClockMapT10Tree, FirstLeafClaimsOffsetSpineAndHopsAboveIt)
{
    // a and b both sit at x 3 and thus at offset 1; c sits at x 5, offset 3.
    const int a = leaf(3), b = leaf(3), c = leaf(5);
    map().fill_in_maps_from_leaves(a, &m_hops);
    // The vector grows only as far as the offset needs: offset 1 gives length 2, with -1 marking
    // offset 0 as unfilled.
    EXPECT_EQ(vec(), (std::vector<int>{-1, a}));
    EXPECT_EQ(map().get_spine_map().at(T10::SPINE_TAP_MUX(l_spine_block, 0)), a);
    // The spine tap and everything above it take the leaf; below it nothing.
    EXPECT_EQ(map().get_re_hop_to_leaf_map().size(), 2u);
    EXPECT_EQ(map().get_re_hop_to_leaf_map().at(m_spine_hop), a);
    EXPECT_EQ(map().get_re_hop_to_leaf_map().at(m_root), a);
    // A second leaf at the same offset ends there; a third ends at the
    // claimed spine tap after filling its own offset.
    map().fill_in_maps_from_leaves(b, &m_hops);
    map().fill_in_maps_from_leaves(c, &m_hops);
    // c lengthens the vector from two entries to four and leaves offset 2 at -1. b has left no
    // trace, as offset 1 already held a.
    EXPECT_EQ(vec(), (std::vector<int>{-1, a, -1, c}));
    EXPECT_EQ(map().get_re_hop_to_leaf_map().size(), 2u);
    // With rtm_clock_map_no_default left alone, no leaf becomes the default, not even the first.
    EXPECT_EQ(map().get_default_clock_re_hop_id(), -1);

    // The root pass hands the claimed leaf down to the unclaimed stages and
    // completes the vectors of the tap-offs it reaches (offset 2 is as far
    // from 1 as from 3 and takes the higher one).
    map().fill_in_re_hop_map_from_root(m_root, -1, nullptr, &m_hops);
    // Offset 0 has a at offset 1 as its nearest filled neighbour and copies it.
    EXPECT_EQ(vec(), (std::vector<int>{a, a, c, c}));
    // The row clock had no leaf after the upward walks and receives a from the spine tap above it.
    // The pass makes no entry for the tap-off hop at x 3 below it.
    EXPECT_EQ(map().get_re_hop_to_leaf_map().at(m_row_hop), a);
    EXPECT_FALSE(map().get_re_hop_to_leaf_map().exists(m_tap_hops[3]));
    map().post_init_cleanup();
    EXPECT_TRUE(map().get_re_hop_to_leaf_map().empty());
    // The finalize releases the walk maps, twice without change.
    for (int i = 0; i < 2; ++i) {
        map().pre_cache_leaf_clock_re_hop_id_from_slot_finalize();
        EXPECT_TRUE(map().get_rowclk_vec_map().empty());
        EXPECT_TRUE(map().get_spine_map().empty());
    }
}

// A block of -1 and a missing direction each leave the spine tap without a key. The leaf at x 0
// still fills offset 2 of its row-clock vector, but neither the spine tap nor the root is claimed.
TEST_F(RtmClockMapT10Tree, ASpineTapWithoutKeyRecordsNothing)
{
    struct CASE
    {
        int block, direction;
    };
    for (const CASE& c : {CASE{-1, 0}, CASE{l_spine_block, l_no_node_direction}}) {
        node(m_spine, c.block, c.direction);
        // With the old map the second case would find offset 2 already filled by the leaf of the
        // first. The hop tree is kept and just gains another leaf.
        m_map.reset();
        const int a = leaf(0);
        map().fill_in_maps_from_leaves(a, &m_hops);
        EXPECT_EQ(vec(), (std::vector<int>{-1, -1, a})) << c.block;
        EXPECT_TRUE(map().get_spine_map().empty());
        EXPECT_TRUE(map().get_re_hop_to_leaf_map().empty());
        // No leaf reached a spine tap: the root pass does nothing.
        map().fill_in_re_hop_map_from_root(m_root, -1, nullptr, &m_hops);
        EXPECT_EQ(vec(), (std::vector<int>{-1, -1, a}));
        // The completion of every vector at the end of the build fills it.
        map().fill_in_all_rowclk_vecs();
        // The lone leaf at offset 2 is the nearest filled entry for offsets 0 and 1 too. This
        // completion needs no claimed spine tap, unlike the root pass before it.
        EXPECT_EQ(vec(), (std::vector<int>{a, a, a}));
    }
}

// Vectors are put into the map by hand and completed through one tap-off, which checks the filling
// rule without any leaf walk. Filled entries keep their value; a -1 takes the nearest filled one,
// and the higher offset wins a tie.
TEST_F(RtmClockMapT10Tree, RowClockCompletionTakesTheNearestFilledOffset)
{
    const int A = 11, B = 12;
    struct CASE
    {
        std::vector<int> before, after;
    };
    // In the first row offset 2 is one step from A and three from B, so it gets A; offset 3 is two
    // steps from both and gets B. In the last row nothing is filled beyond offset 1, so A runs on
    // to the end. A vector with no filled entry stays as it is.
    const CASE cases[] = {
        {{-1, A, -1, -1, -1, B, -1}, {A, A, A, B, B, B, B}},
        {{A, -1, B}, {A, B, B}},
        {{-1, -1, A}, {A, A, A}},
        {{A}, {A}},
        {{-1}, {-1}},
        {{B, A, -1, -1}, {B, A, A, A}},
    };
    for (const CASE& c : cases) {
        map().mutable_rowclk_vec_map()[l_block] = c.before;
        // The tap-off serves to find the block. All six lie in l_block, so m_taps[0] leads to the
        // vector just written.
        map().fill_in_rowclk_vec(m_taps[0]);
        EXPECT_EQ(vec(), c.after) << c.before.size();
    }
    // An entry that holds an empty vector breaks a rule of the map and raises an internal error,
    // whereas a missing entry is accepted.
    map().mutable_rowclk_vec_map()[l_block].clear();
    EXPECT_EQ(internal_error_text([&] { map().fill_in_rowclk_vec(m_taps[0]); }), "!itr->second.empty()");
    // A tap-off block without a vector is left alone.
    map().mutable_rowclk_vec_map().clear();
    map().fill_in_rowclk_vec(m_taps[0]);
    EXPECT_TRUE(map().get_rowclk_vec_map().empty());
}

// The climb from a leaf passes the stages below the spine and then keeps the last spine tap before
// a stage of another kind. A wire met before any spine tap ends it with the illegal gid.
TEST_F(RtmClockMapT10Tree, SectorClockIsTheLastSpineTapOfTheFirstRun)
{
    SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK)> on(
        CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK, true);
    // A second spine tap above the first one, and a branch through a wire.
    const unsigned int upper = re(l_spine_tap_kind, 2);
    // This branch has its own root and reads, going up, m_taps[1], m_buf, m_spine, upper, root2.
    // The two spine taps in a row form one run, so the answer for tap is upper and not m_spine.
    const int root2 = m_hops.create_hop(-1, DEV_ILLEGAL_GLOBAL_ID, 0);
    const int up = m_hops.create_hop(root2, upper, 0);
    const int low = m_hops.create_hop(up, m_spine, 0);
    const int tap = m_hops.create_hop(m_hops.create_hop(low, m_buf, 0), m_taps[1], 0);
    // The wire lies between the tap-off and m_spine_hop, so the climb stops there although a spine
    // tap follows.
    const int wire = m_hops.create_hop(m_spine_hop, re(l_wire_kind, 2), 0);
    const int behind_wire = m_hops.create_hop(wire, m_taps[2], 0);
    const int a = leaf(3);
    // The id -1, which names no hop, is accepted as well and gets an entry with the illegal gid.
    for (int l : {a, tap, behind_wire, -1}) map().fill_in_leaf_clock_to_sector_map(l, &m_hops);
    const T10::SECTOR_MAP& sectors = map().get_leaf_clock_to_sector_map();
    EXPECT_EQ(sectors.at(a), m_spine);
    EXPECT_EQ(sectors.at(tap), upper);
    EXPECT_EQ(sectors.at(behind_wire), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(sectors.at(-1), DEV_ILLEGAL_GLOBAL_ID);
    // A leaf keeps its first value; with the check off nothing is recorded.
    SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK)> off(
        CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK, false);
    // A new leaf is needed: a has an entry already and would show nothing about the option. The
    // size of four checked below counts a, tap, behind_wire and -1, so fruitless climbs are
    // recorded too.
    const int d = leaf(4);
    map().fill_in_leaf_clock_to_sector_map(d, &m_hops);
    EXPECT_FALSE(sectors.exists(d));
    EXPECT_EQ(sectors.size(), 4u);
}

TEST_F(RtmClockMapT10Tree, WithNoDefaultOffTheFirstLeafIsTheDefault)
{
    // The parent process returns here; the lines below run in the child alone, and the option set
    // there ends with it. The guard must stay ahead of cfg_set_value.
    if (!rtm_test_is_child(l_child_env)) return rtm_test_run_in_child(l_child_env);
    cfg_set_value("rtm_clock_map_no_default", "off");
    const int a = leaf(3), b = leaf(4);
    map().fill_in_maps_from_leaves(a, &m_hops);
    map().fill_in_maps_from_leaves(b, &m_hops);
    // a was walked first. b fills an offset of its own, 2 instead of 1, but does not replace a as
    // the default.
    EXPECT_EQ(map().get_default_clock_re_hop_id(), a);
}

TEST_F(RtmClockMapT10Tree, WithFillInVecOffTheRootPassLeavesGaps)
{
    if (!rtm_test_is_child(l_child_env)) return rtm_test_run_in_child(l_child_env);
    cfg_set_value("rtm_clock_map_fill_in_vec", "off");
    const int a = leaf(3), c = leaf(5);
    map().fill_in_maps_from_leaves(a, &m_hops);
    map().fill_in_maps_from_leaves(c, &m_hops);
    map().fill_in_re_hop_map_from_root(m_root, -1, nullptr, &m_hops);
    // The same leaves give {a, a, c, c} with the option left alone. Here the root pass skips the
    // completion, so offsets 0 and 2 keep their -1.
    EXPECT_EQ(vec(), (std::vector<int>{-1, a, -1, c}));
}

// --- The build on a bundled example --------------------------------------------------

namespace {

// Opens a design and builds its session and flow state, but leaves the clock map to scanned(). A
// test can therefore change options, delay data or atoms once the state exists and before the map
// is made from it.
class RtmClockMapT10Build : public testing::Test
{
protected:
    void SetUp() override { open("s298.blif"); }

    void open(const std::string& name)
    {
        msg_set_debug_channel("rtm", 2);
        const std::string path = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name;
        std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
        // The build needs the z of the devices' carry register sites; the
        // examples list none, so one is given here (before the timing build:
        // a new site renumbers the clock network).
        DEV_DEVICE& device = *design->device;
        // Searches for the first column of logic blocks. The bound stops at the last column, so
        // lab_x remains a valid index even if no column matches.
        int lab_x = 0;
        while (lab_x + 1 < device.get_columns() && device.get_block_kind(lab_x) != DEV_SITE_LUT) ++lab_x;
        // A device that has register sites already keeps them as they are.
        if (device.get_num_lab_reg_sites() == 0)
            device.add_lab_reg_site(lab_x, 0, DRIX::LAB_DRIX_TYPE::CARRY_CHAIN, "carry0");
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        m_state = rtm_test_build_post_fit_state(*m_session);
        // A failure here is a fatal one inside SetUp, so the test body, which dereferences the
        // slot manager, does not run.
        ASSERT_NE(m_state->drix_slot_mgr(), nullptr);
    }

    // Releases in the reverse order of building: the map was made from the state and the state
    // from the session, so each goes before the object it was built on.
    void TearDown() override
    {
        msg_set_debug_channel("rtm", -1);
        m_map.reset();
        m_state.reset();
        cfg_clear_all();
        m_session.reset();
    }

    // Each call replaces the map, so a reference obtained from an earlier call dangles afterwards.
    // The new object is constructed before the old one is destroyed, and scan() then fills it.
    MAP& scanned()
    {
        m_map = std::make_unique<MAP>(m_state.get());
        m_map->scan();
        return *m_map;
    }

    TDB_NETLIST* netlist() const { return m_state->tdb_netlist(); }
    const TDB_RE_HOP_MANAGER& hops() const { return netlist()->get_re_hop_manager(); }
    const DYGR_DIE_INFO* die() const { return l_get_die_info(); }

    // The register nodes of the design's flip-flops.
    std::vector<const TDB_NODE*> registers() const { return rtm_test_flip_flop_registers(*m_session); }
    // The lookup is a static function and needs no scanned map, so a test can find a register's
    // leaf independently of the tables that scan() fills.
    int leaf_of(const TDB_NODE* reg) const
    {
        return MAP::keeper_tdb_node_to_clock_re_hop_id(netlist(), reg, m_state->drix_slot_mgr()->drix_util());
    }
    // The climb starts at the hop itself, so a tap-off hop returns its own gid. Above the root the
    // parent is -1 and the result is the illegal gid. Tests use this as a second way to the
    // tap-off, apart from the map's table.
    unsigned int tapoff_above(int hop) const
    {
        for (; hop != -1; hop = hops().get_parent(hop))
            if (l_get_dev_element_enum(hops().get_gid(hop), die()) == l_rowclk_tapoff_kind) return hops().get_gid(hop);
        return DEV_ILLEGAL_GLOBAL_ID;
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::unique_ptr<MAP> m_map;
};

}  // namespace

class RtmClockMapT10Examples : public RtmClockMapT10Build, public testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override { open(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Iscas89, RtmClockMapT10Examples,
                         testing::Values("s27.blif", "s298.blif", "s1196.blif", "s5378.blif", "s9234.blif"));

// Checks the state scan() leaves behind: one clock map with complete vectors, delay indices within
// range, and stored placements and delays that agree with the host's hop tree.
TEST_P(RtmClockMapT10Examples, TheBuildKeepsTheFamilyInvariants)
{
    MAP& map = scanned();
    EXPECT_TRUE(rtm_logged("Initializing T10 clock map"));
    ASSERT_EQ(map.get_num_t10_clock_maps(), 1u);
    for (const auto& entry : map.get_t10_clock_map()) {
        const T10& t10 = *entry.second;
        // The hop-to-leaf map is released by the end of the build, while the row-clock vectors and
        // spine taps are still there.
        EXPECT_TRUE(t10.get_re_hop_to_leaf_map().empty());
        EXPECT_GT(t10.get_num_rowclk_vecs(), 0u);
        EXPECT_GT(t10.get_num_spine_taps(), 0u);
        for (const auto& v : t10.get_rowclk_vec_map())
            for (int hop : v.second) EXPECT_NE(hop, -1) << "block " << v.first;
    }
    // The three delay tables hold indices into this one vector, so an index equal to its size or
    // above would read past the end.
    const unsigned long ids = map.get_clock_leaf_re_delays_vec().size();
    EXPECT_GT(ids, 0u);
    for (const auto& e : map.get_tdb_re_hop_id_clock_leaf_re_delays())
        EXPECT_LT(static_cast<unsigned long>(e.second), ids);
    for (const auto& e : map.get_gid_clock_leaf_re_delays_map()) EXPECT_LT(static_cast<unsigned long>(e.second), ids);
    for (const auto& e : map.get_x_y_clock_leaf_re_delays()) EXPECT_LT(static_cast<unsigned long>(e.second), ids);

    // Every register's placement maps to the tap-off above its leaf, and
    // its leaf delay is the host's delay of that last hop.
    const std::vector<const TDB_NODE*> regs = registers();
    ASSERT_FALSE(regs.empty());
    for (const TDB_NODE* reg : regs) {
        const int leaf = leaf_of(reg);
        ASSERT_NE(leaf, -1);
        const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(netlist(), reg);
        // The key is the place of the register's atom, not that of the tap-off it maps to.
        const std::pair<int, int> xy = l_get_gid_x_y(static_cast<unsigned int>(atom->get_location_index()), die());
        EXPECT_EQ(map.get_x_y_to_rowclk_tapoff_map().at(xy), tapoff_above(leaf));
        bool found = false;
        const MC_MICRO_DELAYS d = map.get_leaf_clock_re_delay_from_tdb_re_hop_id(leaf, &hops(), found);
        ASSERT_TRUE(found);
        for (unsigned long c = 0; c < d.size(); ++c) {
            int max_rise, min_rise, max_fall, min_fall;
            // The outputs come as max_rise, min_rise, max_fall, min_fall. All four are int, so a
            // swapped pair would compile and only fail in the comparisons.
            hops().get_hop_delays(leaf, static_cast<int>(c), max_rise, min_rise, max_fall, min_fall);
            EXPECT_EQ(d[c].min_rise, min_rise);
            EXPECT_EQ(d[c].min_fall, min_fall);
            EXPECT_EQ(d[c].max_rise, max_rise);
            EXPECT_EQ(d[c].max_fall, max_fall);
        }
    }
    // A hop that is no leaf has no stored delay.
    bool found = true;
    // Cleared so that the message looked for below can only come from this lookup. A miss raises
    // no error: it sets found, which starts as true, to false and logs.
    msg_clear_records();
    map.get_leaf_clock_re_delay_from_tdb_re_hop_id(hops().get_parent(leaf_of(regs[0])), &hops(), found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(rtm_logged_containing("Couldn't find delay for clock leaf "));
}

// Two separate ways to end up without delays: the option is off, or a model has no DSPF data. In
// both the clock map itself is still built, so the count stays at one.
TEST_F(RtmClockMapT10Build, WithoutDelaysOrDspfDataNoDelayIsStored)
{
    {
        SCOPED_OPTION<decltype(CFG::RTM_ENABLE_CLOCK_MAP_DELAYS)> off(CFG::RTM_ENABLE_CLOCK_MAP_DELAYS, false);
        MAP& map = scanned();
        EXPECT_FALSE(map.is_dspf_base_device());
        EXPECT_TRUE(map.get_tdb_re_hop_id_clock_leaf_re_delays().empty());
        EXPECT_EQ(map.get_clock_leaf_re_delays_vec().size(), 0u);
        EXPECT_EQ(map.get_num_t10_clock_maps(), 1u);
        bool found = true;
        map.get_leaf_clock_re_delay_from_tdb_re_hop_id(leaf_of(registers()[0]), &hops(), found);
        EXPECT_FALSE(found);
    }
    // The scope of the option has ended, so delays are back to their earlier setting and the empty
    // tables below are due to the removed model data.
    const TDB_TIMING_MODEL& model = m_state->corner_mgr()->get_models().front();
    DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()->remove_model_data(model);
    msg_clear_records();
    MAP& map = scanned();
    EXPECT_TRUE(rtm_logged("WARNING: No DSPF data for model " + model.get_debug_string()));
    EXPECT_TRUE(map.get_tdb_re_hop_id_clock_leaf_re_delays().empty());
    EXPECT_TRUE(map.get_x_y_clock_leaf_re_delays().empty());
    EXPECT_EQ(map.get_num_t10_clock_maps(), 1u);
}

namespace {
// Two blocks of the location delays, each split over the workers.
class RtmClockMapT10Large : public RtmClockMapT10Build
{
protected:
    void SetUp() override { open("s9234.blif"); }
};
}  // namespace

TEST_F(RtmClockMapT10Large, DelaysWorkedOutOnSeveralThreadsAreThoseOfOne)
{
    ASSERT_GT(netlist()->get_node_count(), 8192);
    std::vector<std::string> first;
    // The single-threaded round must come first, since its lines are the reference for the round
    // with four threads.
    for (const int threads : {1, 4}) {
        const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
        MAP& map = scanned();
        EXPECT_GT(map.get_gid_clock_leaf_re_delays_map().size(), 100u);
        // Drops the messages of the scan, so that the lines compared are those of the dump alone.
        msg_clear_records();
        map.dump_delays();
        const std::vector<std::string> lines = rtm_channel_lines();
        // Whole lists are compared, so the order of the entries must not depend on the thread
        // count either.
        if (threads == 1)
            first = lines;
        else
            EXPECT_EQ(lines, first);
    }
}

TEST_F(RtmClockMapT10Build, DelayDumpListsTheThreeTables)
{
    MAP& map = scanned();
    msg_clear_records();
    map.dump_delays();
    const std::vector<std::string> lines = rtm_channel_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "m_tdb_re_hop_id_clock_leaf_re_delays:");
    EXPECT_TRUE(debug_logged_in_order(
        {"m_tdb_re_hop_id_clock_leaf_re_delays:", "m_gid_clock_leaf_re_delays:", "m_x_y_clock_leaf_re_delays:"}));
    // One heading per table plus one line per entry: tables of 4, 3 and 2 entries would give 3 + 9
    // = 12 lines.
    const size_t expected = 3 + map.get_tdb_re_hop_id_clock_leaf_re_delays().size() +
                            map.get_gid_clock_leaf_re_delays_map().size() + map.get_x_y_clock_leaf_re_delays().size();
    EXPECT_EQ(lines.size(), expected);
    // One entry of each form: a hop's gid name, and a placement.
    const auto hop = map.get_tdb_re_hop_id_clock_leaf_re_delays().begin();
    // The table yields an index, and the vector turns that index into the delays, here printed
    // with width 5.
    const std::string delays = map.get_clock_leaf_re_delays_vec().get(hop->second).get_string(5);
    EXPECT_TRUE(rtm_logged("  " + l_get_gid_string(hops().get_gid(hop->first), die()) + " [" + delays + "]"));
    const auto xy = map.get_x_y_clock_leaf_re_delays().begin();
    char text[64];
    // A placement follows its delays, whereas a hop's name precedes them. Each coordinate is
    // padded to three places, so (3, 12) reads [  3/ 12].
    std::snprintf(text, sizeof text, " [%3u/%3u]", xy->first.first, xy->first.second);
    EXPECT_TRUE(rtm_logged("  " + map.get_clock_leaf_re_delays_vec().get(xy->second).get_string(5) + text));
}

// A placement may be entered again with a tap-off at the same location. One at another location
// raises an internal error and leaves the table as it was.
TEST_F(RtmClockMapT10Build, PlacementToTapOffChecks)
{
    MAP& map = scanned();
    const std::vector<const TDB_NODE*> regs = registers();
    const TDB_NODE* a = regs.front();
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(netlist(), a);
    const CDB_ATOM_OTERM* clk = MAP::get_clock_oterm_from_keeper_node(a, m_state->drix_slot_mgr()->drix_util());
    const std::pair<int, int> xy = l_get_gid_x_y(static_cast<unsigned int>(atom->get_location_index()), die());
    const unsigned int mapped = map.get_x_y_to_rowclk_tapoff_map().at(xy);
    // A register whose tap-off sits elsewhere.
    const TDB_NODE* b = nullptr;
    // Locations are compared, not gids, because two tap-offs at one place do not conflict. The
    // loop goes on after a match, so b ends up as the last such register.
    for (const TDB_NODE* r : regs)
        if (l_get_gid_x_y(tapoff_above(leaf_of(r)), die()) != l_get_gid_x_y(mapped, die())) b = r;
    ASSERT_NE(b, nullptr);
    // Register and atom belong to a while the leaf belongs to b, which ties the placement of a to
    // a second location.
    const std::string text = internal_error_text(
        [&] { map.fill_in_x_y_to_rowclk_tapoff_map(a, nullptr, atom, clk, leaf_of(b), netlist(), &hops()); });
    EXPECT_EQ(text.rfind("x_y tapoff: (prev) ", 0), 0u) << text;
    EXPECT_EQ(map.get_x_y_to_rowclk_tapoff_map().at(xy), mapped);
    // Another tap-off at the same place, or the same one, is accepted.
    map.fill_in_x_y_to_rowclk_tapoff_map(a, nullptr, atom, clk, leaf_of(a), netlist(), &hops());
    EXPECT_EQ(map.get_x_y_to_rowclk_tapoff_map().at(xy), mapped);

    // A leaf without a tap-off above it, and a node that is no register.
    const int root = hops().get_root_hop_for_oterm(clk);
    ASSERT_NE(root, -1);
    // The climb from the root hop meets no tap-off, so the gid is still illegal when it is
    // checked.
    EXPECT_EQ(internal_error_text(
                  [&] { map.fill_in_x_y_to_rowclk_tapoff_map(a, nullptr, atom, clk, root, netlist(), &hops()); }),
              "tapoff_gid != DEV_ILLEGAL_GLOBAL_ID");
    const TDB_NODE* clk_node = netlist()->get_tdb_node_from_oterm(clk);
    ASSERT_NE(clk_node, nullptr);
    // The leaf is a valid one here, so the node's kind alone causes the error.
    EXPECT_EQ(internal_error_text([&] {
                  map.fill_in_x_y_to_rowclk_tapoff_map(clk_node, nullptr, atom, clk, leaf_of(a), netlist(), &hops());
              }),
              "tdb_node->is_reg()");
}

// The conflict that is an internal error otherwise becomes a logged warning here: the call returns
// normally and the first tap-off stays in the table.
TEST_F(RtmClockMapT10Build, WithDeveloperAssertionsOffThePlacementKeepsItsFirstTapOff)
{
    if (!rtm_test_is_child(l_child_env)) return rtm_test_run_in_child(l_child_env);
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    ASSERT_TRUE(RTM_CFG::is_dev_ie_disabled());
    MAP& map = scanned();
    const std::vector<const TDB_NODE*> regs = registers();
    const TDB_NODE* a = regs.front();
    const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(netlist(), a);
    const std::pair<int, int> xy = l_get_gid_x_y(static_cast<unsigned int>(atom->get_location_index()), die());
    const unsigned int mapped = map.get_x_y_to_rowclk_tapoff_map().at(xy);
    for (const TDB_NODE* b : regs) {
        // A tap-off at the mapped place is accepted without a conflict, so such a register could
        // not bring out the warning.
        if (l_get_gid_x_y(tapoff_above(leaf_of(b)), die()) == l_get_gid_x_y(mapped, die())) continue;
        msg_clear_records();
        map.fill_in_x_y_to_rowclk_tapoff_map(a, nullptr, atom, nullptr, leaf_of(b), netlist(), &hops());
        EXPECT_TRUE(rtm_logged_containing("Internal Warning: Sub-system: RTM"));
        EXPECT_TRUE(rtm_logged_containing("x_y tapoff: (prev) "));
        EXPECT_EQ(map.get_x_y_to_rowclk_tapoff_map().at(xy), mapped);
        // One conflict is enough. Without any, the loop runs out and reaches FAIL, so the test
        // cannot pass without having seen the warning.
        return;
    }
    FAIL() << "no register with a tap-off elsewhere";
}

// A register atom marked with CUT_REGISTER_KIND_DRIX adds no placement to the tap-off table. The
// marks must be set before scanned(), which builds that table.
TEST_F(RtmClockMapT10Build, RoutingRegisterMarkedAtomsAreNotAttributed)
{
    // Mark every register of one placement.
    const std::vector<const TDB_NODE*> regs = registers();
    auto xy_of = [&](const TDB_NODE* r) {
        return l_get_gid_x_y(static_cast<unsigned int>(tdb_get_atom_from_node(netlist(), r)->get_location_index()),
                             die());
    };
    const std::pair<int, int> xy = xy_of(regs.front());
    // Registers can share a placement, and a single unmarked one there could still bring the entry
    // about, hence the loop over all of them.
    for (const TDB_NODE* r : regs)
        if (xy_of(r) == xy) tdb_get_atom_from_node(netlist(), r)->set_element_kind(CUT_REGISTER_KIND_DRIX);
    MAP& map = scanned();
    EXPECT_FALSE(map.get_x_y_to_rowclk_tapoff_map().exists(xy));
    // The clock still has its map and the other placements theirs.
    EXPECT_EQ(map.get_num_t10_clock_maps(), 1u);
    EXPECT_FALSE(map.get_x_y_to_rowclk_tapoff_map().empty());
}

// Compares the map's clock delay of a slot with the host's delay on the edge into the register's
// clock pin, for each corner and for both max and min.
TEST_P(RtmClockMapT10Examples, ClockDelayOfEveryFlipFlopIsItsClockNetDelay)
{
    MAP& map = scanned();
    const RTM_DRIX_SLOT_MGR& slots = *m_state->drix_slot_mgr();
    int checked = 0;
    for (const TDB_NODE* reg : registers()) {
        const CDB_ATOM_NODE* atom = tdb_get_atom_from_node(netlist(), reg);
        const CDB_ATOM_ITERM* clk_iterm = atom->get_input_term_by_type(7);
        // Registers without such a terminal, or with another global kind on it, are left out. The
        // count checked at the end keeps the test from passing when that happens to all of them.
        if (clk_iterm == nullptr || clk_iterm->get_global_kind() != 2) continue;
        const TDB_EDGE* net = netlist()->get_ic_edge_to_iterm(clk_iterm);
        ASSERT_NE(net, nullptr);
        RNL_NODE_P node(reg);
        // The slot takes the matching node of the rtm netlist if the state has one, and the host's
        // node otherwise.
        if (m_state->rtm_netlist() != nullptr) node = RNL_NODE_P(m_state->rtm_netlist()->rtm_node_from_tdb_node(reg));
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, slots);
        const CDB_ATOM_OTERM* clk = MAP::get_clock_oterm_from_keeper_node(reg, slots.drix_util());
        for (int c = 0; c < netlist()->get_num_corners(); ++c) {
            const TDB_CORNER* corner = netlist()->get_corner(c);
            for (TDB_MAXMIN m : {TDB_MAX, TDB_MIN}) {
                const int expected = net->get_delay(m, TDB_DELAY_EDGE_BOTH, corner);
                const int got = map.get_clock_delay(netlist(), clk, slot, m, corner);
                // A difference of one unit either way is accepted: 251 against 250 passes, 252
                // fails.
                EXPECT_LE(std::abs(got - expected), 1) << reg->get_id() << " corner " << c << " " << m;
            }
        }
        // The sector clock of the slot is the spine tap above its leaf.
        EXPECT_EQ(map.get_sector_clock_re_gid_from_slot(clk, slot), map.get_spine_tap_re(netlist(), clk, slot));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}
