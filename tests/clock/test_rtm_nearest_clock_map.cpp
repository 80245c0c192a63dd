// The nearest clock map: grids, their multi-source fill, the scan over a
// design, the slot lookups, clock delays and spine taps, and the clock-source
// walks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/clk/clk.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
// As a signed int this is -2147483647, one above the smallest int. ClockDelayOfTheLeaf expects the
// same value back when a delay is missing, so a real delay in picoseconds cannot be mistaken for
// it.
constexpr int INV_DELAY = static_cast<int>(0x80000001u);
using MAP = RTM_NEAREST_CLOCK_MAP;
using COORDS = RTM_LOCATION_MAP::COORDS;

std::string iscas(const char* name) { return std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name; }

// --- One grid ----------------------------------------------------------------------

// Plants seeds (in order) into a fresh grid over [-1, 4] x [-1, 3].
RTM_LOCATION_MAP l_grid(const std::vector<std::pair<COORDS, unsigned int>>& seeds)
{
    // The grid has to be resized before planting, because the loop writes into cells and they
    // exist only inside the bounds. The bounds are inclusive, which makes this grid 6 cells wide
    // and 5 high.
    RTM_LOCATION_MAP grid;
    grid.resize(-1, 4, -1, 3);
    for (const auto& s : seeds) {
        CLOCK_DATA& cell = grid.get_nearest_clock_data(s.first);
        // The first seed at a cell keeps it. A later seed at the same coordinates is neither
        // written nor queued, so planting 7 and then 8 at (1, 1) leaves 7 and one queue entry.
        if (cell.is_valid()) continue;
        cell = CLOCK_DATA(s.second);
        // The cell gets its value before it is queued, so the fill starts from cells that are
        // already valid.
        grid.push_seed(s.first, &cell);
    }
    return grid;
}

TEST(RtmLocationMap, NearestSeedWinsAndTiesGoToTheEarlierSeed)
{
    // The planting order matters here: 10 goes in before 20, and the ties below are expected to
    // fall to 10.
    RTM_LOCATION_MAP grid = l_grid({{COORDS(0, 0), 10}, {COORDS(2, 0), 20}});
    grid.multi_source_bfs();
    EXPECT_EQ(grid.num_queued(), 0u);
    EXPECT_EQ(grid.get_nearest_clock_data(COORDS(1, 0)).get(), 10u);  // tie: A was planted first
    EXPECT_EQ(grid.get_nearest_clock_data(COORDS(3, 0)).get(), 20u);
    // A second tie, off the seeds' row: (1, 1) is two steps from (0, 0) and two from (2, 0), so
    // the earlier seed wins again.
    EXPECT_EQ(grid.get_nearest_clock_data(COORDS(1, 1)).get(), 10u);
    EXPECT_EQ(grid.get_nearest_clock_data(COORDS(-1, 3)).get(), 10u);  // border corner
    // From (4, -1) the first seed is 5 steps away and the second 3, so the border cell takes 20.
    // The opposite corner (-1, 3) has 4 against 6 and takes 10.
    EXPECT_EQ(grid.get_nearest_clock_data(COORDS(4, -1)).get(), 20u);
    // Every cell holds a seed's leaf at minimal Manhattan distance.
    for (int x = -1; x <= 4; ++x)
        for (int y = -1; y <= 3; ++y) {
            // Distances are recomputed directly from the two seed positions, (0, 0) and (2, 0), so
            // the check does not depend on how the fill travelled.
            const int da = std::abs(x) + std::abs(y);
            const int db = std::abs(x - 2) + std::abs(y);
            const unsigned int v = grid.get_nearest_clock_data(COORDS(x, y)).get();
            // The owner's distance must equal the smaller of the two. On a tie both owners pass,
            // for example (1, 2) with 3 and 3, so tie-breaking rests on the explicit checks above.
            EXPECT_EQ(v == 10u ? da : db, std::min(da, db)) << x << "," << y;
        }
}

TEST(RtmLocationMap, ASecondSeedAtAnOwnedCellPlantsNothing)
{
    RTM_LOCATION_MAP grid = l_grid({{COORDS(1, 1), 7}, {COORDS(1, 1), 8}});
    EXPECT_EQ(grid.num_queued(), 1u);
    grid.multi_source_bfs();
    // (4, 3) is the corner farthest from the seed. Finding 7 there shows that the fill reached the
    // whole grid and that the refused 8 left no trace.
    EXPECT_EQ(grid.get_nearest_clock_data(COORDS(4, 3)).get(), 7u);
}

TEST(RtmLocationMap, RefusedShapesAndBounds)
{
    RTM_LOCATION_MAP sized;
    sized.resize(-1, 2, -1, 2);
    // A grid can be sized once. Even identical bounds raise an internal error the second time.
    EXPECT_FALSE(internal_error_text([&] { sized.resize(-1, 2, -1, 2); }).empty());
    RTM_LOCATION_MAP narrow;
    // The x range 0 to 0 is a single column, which resize refuses. The refusal must leave the grid
    // empty rather than half sized, as the next check confirms.
    EXPECT_FALSE(internal_error_text([&] { narrow.resize(0, 0, -1, 2); }).empty());
    EXPECT_TRUE(narrow.is_empty());
    // The upper bound is inclusive, so x = 2 would still be valid and x = 3 is the first value
    // outside. The message carries both the coordinates and the bounds.
    EXPECT_EQ(internal_error_text([&] { sized.get_nearest_clock_data(COORDS(3, 0)); }),
              "coords=3, 0, bounds=x:-1 to 2, y:-1 to 2");
    // A grid without seeds cannot be filled.
    EXPECT_EQ(internal_error_text([&] { sized.multi_source_bfs(); }),
              "get_nearest_clock_data(COORDS(x, y)).is_valid()");
}

// --- The map over a design -------------------------------------------------------

class RtmNearestClockMap : public testing::Test
{
protected:
    // Opens the small benchmark with default options. ASSERT failures inside open() are fatal, so
    // gtest skips the test body when this setup fails.
    void SetUp() override { open(iscas("s27.blif")); }

    // Tears down in reverse order of construction: the map was built from the state, and the state
    // from the session. Clearing the configuration drops what a test set with cfg_set_value, so
    // the next test starts from the defaults.
    void TearDown() override
    {
        m_map.reset();
        m_state.reset();
        cfg_clear_all();
        m_session.reset();
    }

    void open(const std::string& path)
    {
        std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
        // The timing is built from the design while this function still owns it. The next line
        // moves both into the session, after which the local design pointer is empty.
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        // The state is built from the session object and therefore must not outlive it. This is
        // also where the state's own clock map comes into being, so options meant for that map
        // have to be set before open() is called.
        m_state = rtm_test_build_post_fit_state(*m_session);
        ASSERT_NE(m_state->drix_slot_mgr(), nullptr);
    }

    // The grid map without tap-offs (the family map is built elsewhere).
    MAP& grid_map()
    {
        // Both overrides end when this function returns. That is enough because the map takes
        // these two options at construction, so a later scan() still runs in grid form without
        // tap-offs.
        SCOPED_OPTION<decltype(CFG::RTM_ENABLE_T10_CLOCK_MAP)> t10(CFG::RTM_ENABLE_T10_CLOCK_MAP, false);
        SCOPED_OPTION<decltype(CFG::RTM_CLOCK_MAP_USE_ROWCLK_TAPOFF_MAP)> tap(CFG::RTM_CLOCK_MAP_USE_ROWCLK_TAPOFF_MAP,
                                                                              false);
        // Replaces any map from an earlier call, so references returned before become dangling.
        // The new map is not scanned yet; callers do that themselves when they need grids.
        m_map = std::make_unique<MAP>(m_state.get());
        return *m_map;
    }

    TDB_NETLIST* netlist() const { return m_state->tdb_netlist(); }
    const RTM_DRIX_SLOT_MGR& slots() const { return *m_state->drix_slot_mgr(); }

    // The register nodes of the design's flip-flops.
    std::vector<const TDB_NODE*> registers() const { return rtm_test_flip_flop_registers(*m_session); }

    // The FF slot of a register node.
    RTM_DRIX_SLOT slot_of(const TDB_NODE* reg) const
    {
        // The slot manager expects the node of the RTM netlist when there is one. Without that
        // netlist the timing node itself is wrapped.
        RNL_NODE_P node(reg);
        if (m_state->rtm_netlist() != nullptr) node = RNL_NODE_P(m_state->rtm_netlist()->rtm_node_from_tdb_node(reg));
        // This has to be EXPECT rather than ASSERT, because gtest's fatal assertions need a
        // function that returns void.
        EXPECT_TRUE(slots().is_node_keeper_site(node));
        return RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, node, slots());
    }

    const CDB_ATOM_OTERM* clock_of(const TDB_NODE* reg) const
    {
        return MAP::get_clock_oterm_from_keeper_node(reg, slots().drix_util());
    }

    int leaf_of(const TDB_NODE* reg) const
    {
        // Reads the leaf hop from the netlist through the register's clock connection, without
        // touching a grid. That makes it an independent reference for the map's answers, with -1
        // meaning no leaf.
        return MAP::keeper_tdb_node_to_clock_re_hop_id(netlist(), reg, slots().drix_util());
    }

    // Declaration order matters: members are destroyed in reverse, so the map goes before the
    // state and the state before the session, even if TearDown did not run.
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::unique_ptr<MAP> m_map;
};

TEST_F(RtmNearestClockMap, EveryRegisterFindsTheLeafOfItsOwnBlock)
{
    MAP& map = grid_map();
    const std::vector<const TDB_NODE*> regs = registers();
    // The later checks use regs[0] and compare all registers against one clock, so the count is a
    // fatal check before anything is indexed.
    ASSERT_EQ(regs.size(), 3u);
    const RTM_DRIX_SLOT slot = slot_of(regs[0]);
    // Before the scan every lookup answers none.
    EXPECT_EQ(map.get_nearest_clock_re_hop_id(clock_of(regs[0]), slot), -1);
    map.scan();
    // One grid, of FF_LAB, for the one clock.
    EXPECT_EQ(map.get_location_maps(MAP::FF_LAB).size(), 1u);
    // Kind 0 is FF_LAB, checked just above, so the loop covers the remaining kinds. The design has
    // flip-flops and nothing that would call for another kind of grid.
    for (int k = 1; k < MAP::NUM_LAB_TYPES; ++k)
        EXPECT_EQ(map.get_location_maps(static_cast<MAP::LAB_TYPE>(k)).size(), 0u);
    const TDB_RE_HOP_MANAGER& hops = netlist()->get_re_hop_manager();
    for (const TDB_NODE* reg : regs) {
        ASSERT_NE(leaf_of(reg), -1);
        // The grid keeps one leaf per block: one under the register's tap-off.
        const int leaf = map.get_nearest_clock_re_hop_id(clock_of(reg), slot_of(reg));
        ASSERT_NE(leaf, -1);
        // The leaves themselves may differ, since a grid cell holds one leaf while a block's
        // registers may use several. Comparing the parents checks that both hang under the same
        // tap-off.
        EXPECT_EQ(hops.get_parent(leaf), hops.get_parent(leaf_of(reg)));
        // The two lookups must agree. The cell stores the hop id as unsigned, hence the cast,
        // which is harmless because -1 was ruled out above.
        EXPECT_EQ(map.get_nearest_clock_data(clock_of(reg), slot_of(reg), false).get(),
                  static_cast<unsigned int>(leaf));
        // The spine tap above the leaf.
        int spine = hops.get_parent(leaf_of(reg));
        // Climbs from the leaf's parent until it meets an element of kind 318, the root's missing
        // parent, or an illegal global id. The id is tested before find_route_info so that the
        // result of an illegal lookup is not dereferenced.
        while (spine != -1 && netlist()->get_re_hop_manager().get_gid(spine) != DEV_ILLEGAL_GLOBAL_ID &&
               DMGR_UTILITY::get_current_device()->find_route_info(hops.get_gid(spine))->element != 318)
            spine = hops.get_parent(spine);
        // A walk that ran off the root ends with -1, which get_gid on the next line must not
        // receive.
        ASSERT_NE(spine, -1);
        EXPECT_EQ(map.get_spine_tap_re(netlist(), clock_of(reg), slot_of(reg)), static_cast<int>(hops.get_gid(spine)));
    }
    // The clock's one id lists its source once.
    ASSERT_EQ(map.get_clock_id_to_oterm_vec().size(), 1u);
    // All three registers share this clock, yet its source appears a single time, so the scan has
    // to filter duplicates.
    EXPECT_EQ(map.get_clock_id_to_oterm_vec()[0], (std::vector<const CDB_ATOM_OTERM*>{clock_of(regs[0])}));
    // A data signal is no clock of the map.
    const CDB_ATOM_OTERM* data = slots().get_ff_oterm_from_atom(slot.get_atom_node(slots()));
    // The flip-flop's own output is a valid terminal but not a clock, so the lookup answers -1
    // even though the slot has a leaf in the grid.
    EXPECT_EQ(map.get_nearest_clock_re_hop_id(data, slot), -1);
}

TEST_F(RtmNearestClockMap, ClockDelayOfTheLeaf)
{
    MAP& map = grid_map();
    map.scan();
    const TDB_NODE* reg = registers()[0];
    const int leaf = leaf_of(reg);
    const TDB_CORNER* corner = netlist()->get_corner(0);
    // The leaf's delay from the clock source: its hops' own delays summed.
    int max_rise = 0, min_rise = 0, max_fall = 0, min_fall = 0;
    // Walks from the leaf up to the root, whose parent is -1, adding each hop's own delay. The
    // four sums are kept apart because the maximum or minimum is taken over whole paths and not
    // hop by hop.
    for (int h = leaf; h != -1; h = netlist()->get_re_hop_manager().get_parent(h)) {
        int a, b, c, d;
        // The outputs come as max rise, min rise, max fall, min fall. This differs from the
        // cumulative table further down, which lists both maxima first, so the two orders must not
        // be mixed.
        netlist()->get_re_hop_manager().get_hop_delays(h, 0, a, b, c, d);
        max_rise += a;
        min_rise += b;
        max_fall += c;
        min_fall += d;
    }
    // The latest arrival is the larger of the summed maximum rise and fall; the earliest, checked
    // next, is the smaller of the summed minimum rise and fall.
    EXPECT_EQ(map.get_clock_delay(netlist(), clock_of(reg), slot_of(reg), TDB_MAX, corner),
              std::max(max_rise, max_fall));
    EXPECT_EQ(map.get_clock_delay(netlist(), clock_of(reg), slot_of(reg), TDB_MIN, corner),
              std::min(min_rise, min_fall));

    // Conversions of the cumulative table's values (seconds, in table order
    // max rise, max fall, min rise, min fall).
    TDB_RE_HOP_MANAGER& hops = netlist()->get_re_hop_manager();
    // Marks an absent entry in the cumulative table. What it does to the result depends on its
    // position, as the cases below show.
    const float missing = TDB_RE_HOP_DELAYS::NO_DELAY;
    struct CASE
    {
        // Indexed like the table: 0 max rise, 1 max fall, 2 min rise, 3 min fall. TDB_MAX looks at
        // the first pair and TDB_MIN at the second.
        float v[4];
        TDB_MAXMIN maxmin;
        int expected;
    };
    // Seconds become whole picoseconds: 1.3e-10 gives 130. Halves round away from zero, so -2.5 ps
    // gives -3 and 2.5 ps gives 3. A missing max fall is passed over and max rise gives 100, while
    // a missing min fall makes the whole minimum missing.
    const CASE cases[] = {
        {{1.2345e-10f, 1.3e-10f, 0.0f, 0.0f}, TDB_MAX, 130},
        {{1.0e-10f, missing, 0.0f, 0.0f}, TDB_MAX, 100},
        {{1.0e-10f, 0.0f, 0.0f, missing}, TDB_MIN, static_cast<int>(0x80000001u)},
        {{1.0e-10f, 0.0f, -2.5e-12f, 2.5e-12f}, TDB_MIN, -3},
        {{1.0e-10f, 0.0f, 2.5e-12f, 3.0e-12f}, TDB_MIN, 3},
    };
    for (const CASE& c : cases) {
        // Each case overwrites all four entries of the same leaf, so nothing carries over from the
        // previous case. The maximum rise stays present throughout, which the missing-entry check
        // after the loop relies on.
        for (int p = 0; p < 4; ++p) hops.override_re_hop_delay(leaf, 0, p, c.v[p]);
        EXPECT_EQ(map.get_clock_delay(netlist(), clock_of(reg), slot_of(reg), c.maxmin, corner), c.expected)
            << c.v[0] << " " << c.v[1] << " " << c.v[2] << " " << c.v[3];
    }
    // Index 0 alone decides whether the table counts the hop as present. With max rise missing,
    // even the minimum query fails, although the minimum entries of the last case are still there.
    hops.override_re_hop_delay(leaf, 0, 0, missing);
    for (TDB_MAXMIN m : {TDB_MAX, TDB_MIN})
        EXPECT_EQ(internal_error_text([&] { map.get_clock_delay(netlist(), clock_of(reg), slot_of(reg), m, corner); }),
                  "has_re_hop(id)");
    // No leaf: the missing-delay value.
    EXPECT_EQ(map.get_clock_delay(netlist(), nullptr, slot_of(reg), TDB_MAX, corner), static_cast<int>(0x80000001u));
}

TEST_F(RtmNearestClockMap, OptionsAreFixedAtConstructionAndClockMapsCanBeOff)
{
    // Built directly instead of through grid_map(), which would override the very options whose
    // defaults are being checked.
    m_map = std::make_unique<MAP>(m_state.get());  // the defaults: family map, tap-offs
    EXPECT_TRUE(m_map->uses_t10_clock_map());
    EXPECT_TRUE(m_map->uses_rowclk_tapoff_map());
    EXPECT_FALSE(m_map->is_dspf_base_device());
    // The family build runs (it stops only where the device falls short).
    const std::string scan_text = internal_error_text([&] { m_map->scan(); });
    EXPECT_EQ(scan_text.find("not built yet"), std::string::npos) << scan_text;

    MAP& map = grid_map();
    // Turned on after the map was built, and it stays on for the rest of the test. The map must
    // still report the grid form, since that choice was taken at construction.
    SCOPED_OPTION<decltype(CFG::RTM_ENABLE_T10_CLOCK_MAP)> t10(CFG::RTM_ENABLE_T10_CLOCK_MAP, true);
    EXPECT_FALSE(map.uses_t10_clock_map());
    {
        // Unlike the form of the map, this switch is read when scan() runs. The inner scope limits
        // it to one scan, which must leave no grids behind.
        SCOPED_OPTION<decltype(CFG::RTM_ENABLE_CLOCK_MAP)> off(CFG::RTM_ENABLE_CLOCK_MAP, false);
        map.scan();
    }
    const TDB_NODE* reg = registers()[0];
    EXPECT_EQ(map.get_location_maps(MAP::FF_LAB).size(), 0u);
    // With no grid for the clock the lookup falls back to -1, the same answer as before a scan.
    EXPECT_EQ(map.get_nearest_clock_re_hop_id(clock_of(reg), slot_of(reg)), -1);
    // A second scan rebuilds from nothing and gives the same answers.
    map.scan();
    // Remembered so that the repeated scan can be compared with it. If old seeds survived a scan,
    // grids could pile up or the tie order could change the leaf.
    const int first = map.get_nearest_clock_re_hop_id(clock_of(reg), slot_of(reg));
    map.scan();
    EXPECT_EQ(map.get_location_maps(MAP::FF_LAB).size(), 1u);
    EXPECT_EQ(map.get_nearest_clock_re_hop_id(clock_of(reg), slot_of(reg)), first);
}

TEST_F(RtmNearestClockMap, RowClockTapOffsLocateTheGrid)
{
    // With tap-offs the build locates each register by the tap-off (the
    // stand-in's block clock leaf) above its leaf: the same grid as by
    // placement, because each leaf serves its own block.
    SCOPED_OPTION<decltype(CFG::RTM_ENABLE_T10_CLOCK_MAP)> t10(CFG::RTM_ENABLE_T10_CLOCK_MAP, false);
    // Only the family form is switched off here. The tap-off option keeps its default, which is
    // on, so this map differs from grid_map() in just that option.
    MAP with_tapoffs(m_state.get());
    with_tapoffs.scan();
    MAP& plain = grid_map();
    plain.scan();
    const auto& a = with_tapoffs.get_location_maps(MAP::FF_LAB);
    const auto& b = plain.get_location_maps(MAP::FF_LAB);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    const RTM_LOCATION_MAP& ga = a.begin()->second;
    const RTM_LOCATION_MAP& gb = b.begin()->second;
    // The loops below take their ranges from the first grid and index the second with them. A
    // second grid that was smaller would raise the out-of-bounds error instead of failing a
    // comparison.
    ASSERT_EQ(ga.max_x(), gb.max_x());
    for (int x = ga.min_x(); x <= ga.max_x(); ++x)
        for (int y = ga.min_y(); y <= ga.max_y(); ++y)
            EXPECT_EQ(ga.get_nearest_clock_data(COORDS(x, y)), gb.get_nearest_clock_data(COORDS(x, y)));
    // A register slot is looked up at the tap-off above its own leaf, which
    // lies in its own block.
    for (const TDB_NODE* reg : registers()) {
        // The two maps look the slot up by different routes, one by the tap-off above the leaf and
        // the other by placement. Equal grids alone would not prove that these lookups agree.
        const int leaf = with_tapoffs.get_nearest_clock_re_hop_id(clock_of(reg), slot_of(reg));
        EXPECT_NE(leaf, -1);
        EXPECT_EQ(leaf, plain.get_nearest_clock_re_hop_id(clock_of(reg), slot_of(reg)));
    }
}

TEST_F(RtmNearestClockMap, SpineTapAboveALeaf)
{
    // Hops above a hand-built leaf: wire-free chains of spine taps.
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Two separate elements of the same spine-tap kind, so the test can tell which tap of a run
    // the walk returns.
    const unsigned int tap1 = device->add_routing_element(1, 0, static_cast<DEV_RE_KIND>(318), false);
    const unsigned int tap2 = device->add_routing_element(1, 0, static_cast<DEV_RE_KIND>(318), false);
    const unsigned int wire = device->add_routing_element(1, 0, DEV_RE_KIND_WIRE, false);
    const unsigned int other = device->add_routing_element(1, 0, DEV_RE_KIND_DRIVER, false);
    const unsigned int leaf_gid = device->get_clock_leaf_gid(1, 0);
    // A private hop manager keeps these chains out of the netlist. Parents are created before
    // children, because create_hop takes the parent's id, and KGL::INVALID_ID makes a root.
    TDB_RE_HOP_MANAGER hops;
    // root other <- tap1 <- tap2 <- leaf: the last spine tap of the run.
    const int h_other = hops.create_hop(KGL::INVALID_ID, other, 0);
    const int h_tap1 = hops.create_hop(h_other, tap1, 0);
    const int h_tap2 = hops.create_hop(h_tap1, tap2, 0);
    const int leaf_a = hops.create_hop(h_tap2, leaf_gid, 0);
    // Climbing from the leaf meets tap2, then tap1, then another element. The walk goes on through
    // consecutive spine taps and answers the last one, tap1, not the first one it met.
    EXPECT_EQ(MAP::get_spine_tap_re_from_leaf(hops, leaf_a), static_cast<int>(tap1));
    // A wire before any spine tap ends the walk.
    const int h_wire = hops.create_hop(h_tap1, wire, 0);
    const int leaf_b = hops.create_hop(h_wire, leaf_gid, 0);
    // The path is leaf, wire, tap1. The wire comes first, so the walk gives up with -1 although a
    // spine tap lies right above it.
    EXPECT_EQ(MAP::get_spine_tap_re_from_leaf(hops, leaf_b), -1);
    // A spine-tap run ends at the first other element.
    const int h_tap3 = hops.create_hop(h_other, tap2, 0);
    const int h_mid = hops.create_hop(h_tap3, other, 0);
    const int h_tap4 = hops.create_hop(h_mid, tap1, 0);
    const int leaf_c = hops.create_hop(h_tap4, leaf_gid, 0);
    // From the leaf the path is tap1, other, tap2, other. The run consists of tap1 alone, and tap2
    // beyond the break is not considered.
    EXPECT_EQ(MAP::get_spine_tap_re_from_leaf(hops, leaf_c), static_cast<int>(tap1));
    EXPECT_EQ(MAP::get_spine_tap_re_from_leaf(hops, -1), -1);
}

TEST_F(RtmNearestClockMap, ClockIdMap)
{
    MAP& map = grid_map();
    // Reset gives the table one entry for each clock, so ids can be added without a scan having
    // run. The design has a single clock, hence the size of 1.
    map.reset_clock_id_to_oterm_map();
    ASSERT_EQ(map.get_clock_id_to_oterm_vec().size(), 1u);
    const CDB_ATOM_OTERM* clk = clock_of(registers()[0]);
    map.add_clock_id_to_oterm_map(0, clk);
    // The repeated pair is deliberate: adding the same source to the same id again must not
    // lengthen the list.
    map.add_clock_id_to_oterm_map(0, clk);
    EXPECT_EQ(map.get_clock_id_to_oterm_vec()[0].size(), 1u);
    // Adding does not grow the table. With one entry the valid id is 0, and id 1 is refused by the
    // bound check.
    EXPECT_EQ(internal_error_text([&] { map.add_clock_id_to_oterm_map(1, clk); }),
              "clock_id < m_clock_id_to_oterm_vec.size()");
    map.reset_clock_id_to_oterm_map();
    // Reset empties the lists but keeps the entries, so index 0 stays valid.
    EXPECT_TRUE(map.get_clock_id_to_oterm_vec()[0].empty());
}

// The line recorded on the "rtm" channel, with or without a suffix.
bool l_channel_has(const std::string& text)
{
    for (const std::string& l : rtm_channel_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(RtmNearestClockMap, ClockOtermsAndSectorAnswers)
{
    MAP& map = grid_map();
    map.reset_clock_id_to_oterm_map();
    const CDB_ATOM_OTERM* clk = clock_of(registers()[0]);
    map.add_clock_id_to_oterm_map(0, clk);
    EXPECT_EQ(map.get_clock_oterms(0).front(), clk);
    EXPECT_EQ(internal_error_text([&] { map.get_clock_oterms(1); }), "clock_id < m_clock_id_to_oterm_vec.size()");
    // The same bound check catches the negative id: compared with an unsigned size, -1 turns into
    // a huge number and fails the test.
    EXPECT_EQ(internal_error_text([&] { map.get_clock_oterms(-1); }), "clock_id < m_clock_id_to_oterm_vec.size()");
    // The grid form has no sectors; an unscanned family form has no map of
    // the clock.
    const RTM_DRIX_SLOT slot = slot_of(registers()[0]);
    SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK)> cross(
        CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK, true);
    EXPECT_EQ(map.get_sector_clock_re_gid_from_slot(clk, slot), -1);
    SCOPED_OPTION<decltype(CFG::RTM_ENABLE_T10_CLOCK_MAP)> t10(CFG::RTM_ENABLE_T10_CLOCK_MAP, true);
    // Built while the family option is on, so it takes that form, but scan() is not called. The
    // sector query must cope with having no map for the clock.
    MAP family(m_state.get());
    EXPECT_EQ(family.get_sector_clock_re_gid_from_slot(clk, slot), -1);
    // Nested inside the override that switched the check on. Scoped objects unwind in reverse
    // order, so this one restores true before the outer one restores the original value.
    SCOPED_OPTION<decltype(CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK)> off(
        CFG::RTM_HEURISTIC_CONSTRAINTS_CROSS_SECTOR_CHECK, false);
    EXPECT_EQ(family.get_sector_clock_re_gid_from_slot(clk, slot), -1);
}

// The run's own map: built after the slot manager and scanned once after the
// slot classification, in either form.
class RtmRunClockMap : public RtmNearestClockMap
{
protected:
    // Leaves out the base SetUp on purpose, so no design is open yet. The tests can then set
    // options before open(), and the channel is already on when the state builds and scans its
    // map.
    void SetUp() override { msg_set_debug_channel("rtm", 2); }
    void TearDown() override
    {
        // The base teardown runs while the channel is still on; the channel is switched off last,
        // so the next fixture does not inherit it.
        RtmNearestClockMap::TearDown();
        msg_set_debug_channel("rtm", -1);
    }
};

TEST_F(RtmRunClockMap, FamilyFormIsScannedByDefault)
{
    open(iscas("s27.blif"));
    ASSERT_NE(m_state->clock_map(), nullptr);
    EXPECT_TRUE(m_state->clock_map()->uses_t10_clock_map());
    int scans = 0;
    for (const std::string& l : rtm_channel_lines()) {
        // A found substring adds 1, so the sum counts matching lines. Checking for exactly one
        // catches a second scan as well as a missing one.
        scans += l.find("Initializing T10 clock map") != std::string::npos;
        EXPECT_EQ(l.find("clock map (skipped)"), std::string::npos) << l;
        EXPECT_EQ(l.find("initialize_maps_t10 (skipped)"), std::string::npos) << l;
    }
    EXPECT_EQ(scans, 1);
    EXPECT_FALSE(l_channel_has("Initializing regular clock map"));
}

TEST_F(RtmRunClockMap, GridFormIsScannedAndAnswersEveryRegistersLeaf)
{
    // Both options must be in place before open(), because the state builds its own map in there.
    // TearDown clears them again.
    cfg_set_value("RTM_ENABLE_T10_CLOCK_MAP", "off");
    cfg_set_value("RTM_CLOCK_MAP_USE_ROWCLK_TAPOFF_MAP", "off");
    open(iscas("s27.blif"));
    const MAP* map = m_state->clock_map();
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->uses_t10_clock_map());
    int scans = 0;
    for (const std::string& l : rtm_channel_lines())
        scans += l.find("Initializing regular clock map") != std::string::npos;
    EXPECT_EQ(scans, 1);
    // Each flip-flop's own leaf: clock base plus step per block of x + y.
    const TDB_CORNER* slow = netlist()->get_corner(0);
    for (const TDB_NODE* reg : registers()) {
        // The expected delay is derived from the placement: the register's atom gives a location
        // index, and the device turns that into block coordinates.
        const CDB_ATOM_NODE* atom = m_session->design().atoms->get_atom(reg->get_atom_id());
        DEV_PLACE_INFO place;
        ASSERT_TRUE(
            m_session->design().device->get_place_info(static_cast<unsigned int>(atom->get_location_index()), place));
        // A flip-flop at block (2, 3), for instance, has x + y = 5, so its maximum is 800 + 6 * 5
        // = 830 ps and its minimum 700 + 4 * 5 = 720 ps.
        EXPECT_EQ(map->get_clock_delay(netlist(), clock_of(reg), slot_of(reg), TDB_MAX, slow),
                  800 + 6 * (place.x + place.y));
        EXPECT_EQ(map->get_clock_delay(netlist(), clock_of(reg), slot_of(reg), TDB_MIN, slow),
                  700 + 4 * (place.x + place.y));
        // The spine tap of the register's sector row.
        const DEV_DEVICE& dev = *m_session->design().device;
        const CLK::BLOCK_DB* db = CLK::obtain_block_db(&dev, false);
        // The expected tap comes from the device's own clock regions: the block's region and its
        // row y select the spine tap. The map reaches the same element by climbing from the leaf.
        EXPECT_EQ(map->get_spine_tap_re(netlist(), clock_of(reg), slot_of(reg)),
                  static_cast<int>(dev.get_spine_tap_gid(db->get_sclk_region_for_block(place.x, place.y), place.y)));
    }
}

TEST_F(RtmRunClockMap, EarlyBuildHasNoMap)
{
    std::unique_ptr<DESIGN> design = design_load(iscas("s27.blif"), {}, nullptr);
    DESIGN_TIMING timing = design_build_timing(*design);
    m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    // Constructs the state directly, with null for its last two arguments, instead of through
    // open(). No clock map is built in that case, so users of clock_map() must expect null.
    m_state = std::make_unique<RTM_FLOW_STATE>(m_session->design().atoms.get(), &m_session->facade(), nullptr, nullptr);
    EXPECT_EQ(m_state->clock_map(), nullptr);
}

TEST_F(RtmRunClockMap, FlipFlopRegisterDelaysComeFromItsArcs)
{
    open(iscas("s27.blif"));
    const RTM_TDB_NETLIST_MGR* mgr = m_state->tdb_netlist_mgr();
    // registers() hands out const nodes, so the node is fetched again by id to get one whose edges
    // can be changed.
    TDB_NODE* reg = netlist()->get_node(registers()[0]->get_id());
    // The preparation saved the flip-flops' arcs, and the query reads them
    // before the current ones.
    auto saved_max = [&](TDB_EDGE_ITER it) {
        // Starting from 0 means that negative values, the missing-delay value among them, do not
        // count, and that a register without arcs yields 0.
        int best = 0;
        for (; it != TDB_NODE::end_edges(); ++it) {
            const auto found = mgr->original_ff_delays().find((*it)->get_id());
            // The check reports an arc that was not saved, and the condition after it keeps the
            // loop from dereferencing the end iterator. EXPECT does not leave the lambda, so both
            // are needed.
            EXPECT_NE(found, mgr->original_ff_delays().end());
            if (found != mgr->original_ff_delays().end())
                best = std::max({best, found->second[0].max_rise, found->second[0].max_fall});
        }
        return best;
    };
    // Clock-to-output comes from the fan-out arcs and setup from the synchronous edges, each as
    // the worst of rise and fall in corner 0.
    const int tco = saved_max(reg->begin_fanout());
    const int tsu = saved_max(reg->begin_synch_edges());
    RNL_NODE_P node(reg);
    if (m_state->rtm_netlist() != nullptr) node = RNL_NODE_P(m_state->rtm_netlist()->rtm_node_from_tdb_node(reg));
    const TDB_CORNER* slow = netlist()->get_corner(0);
    // Spoils the current fan-out delays after the expected values were taken. If the query read
    // the live edges it would now see the missing value, so an unchanged answer has to come from
    // the saved arcs.
    for (TDB_EDGE_ITER it = reg->begin_fanout(); it != TDB_NODE::end_edges(); ++it)
        (*it)->set_4_delays(INV_DELAY, INV_DELAY, INV_DELAY, INV_DELAY, slow);
    // The flag picks the quantity: true asks for the clock-to-output time and false for the setup
    // time. The last argument is the corner index.
    EXPECT_EQ(mgr->get_drix_tco_or_tsu(node, true, 0), tco);
    EXPECT_EQ(mgr->get_drix_tco_or_tsu(node, false, 0), tsu);
}

TEST_F(RtmRunClockMap, FlipFlopRegisterDelaysAreTheDesignsRegisterTiming)
{
    open(iscas("s27.blif"));
    const RTM_TDB_NETLIST_MGR* mgr = m_state->tdb_netlist_mgr();
    const RTM_CORNER_MGR* corners = mgr->get_corner_mgr();
    const std::vector<DESIGN_CORNER_TIMING>& timing = m_session->design().corners;
    ASSERT_GT(corners->get_num_corners(), 0u);
    ASSERT_FALSE(registers().empty());
    for (const TDB_NODE* reg : registers()) {
        RNL_NODE_P node(netlist()->get_node(reg->get_id()));
        if (m_state->rtm_netlist() != nullptr) node = RNL_NODE_P(m_state->rtm_netlist()->rtm_node_from_tdb_node(reg));
        for (unsigned long c = 0; c < corners->get_num_corners(); ++c) {
            const std::string& name = corners->get_corner(c)->get_name();
            // Corners are matched by name and not by position, so the test does not assume that
            // the two lists share an order. Despite its name, the result is an iterator to a
            // corner's timing.
            const auto design = std::find_if(timing.begin(), timing.end(),
                                             [&](const DESIGN_CORNER_TIMING& t) { return t.name == name; });
            // Fatal, since the iterator is dereferenced right after.
            ASSERT_NE(design, timing.end()) << name;
            EXPECT_EQ(mgr->get_drix_tco_or_tsu(node, true, c), design->reg.tco_max) << reg->get_name() << " " << name;
            EXPECT_EQ(mgr->get_drix_tco_or_tsu(node, false, c), design->reg.tsu) << reg->get_name() << " " << name;
        }
    }
}

TEST_F(RtmNearestClockMap, Dumps)
{
    MAP& map = grid_map();
    map.scan();
    msg_set_debug_channel("rtm", 2);
    // The scan ran before the channel was switched on and older records are dropped here, so the
    // recorded lines come from the two dumps alone and can be checked by position.
    msg_clear_records();
    map.dump_clock_id_to_oterm_map(netlist());
    map.dump();
    msg_set_debug_channel("rtm", -1);
    const std::vector<std::string> lines = rtm_channel_lines();
    const CDB_ATOM_OTERM* clk = clock_of(registers()[0]);
    const TDB_NODE* clk_node = netlist()->get_tdb_node_from_oterm(clk);
    std::string name;
    clk_node->get_string_name(netlist(), name);
    const RTM_LOCATION_MAP& grid = map.get_location_maps(MAP::FF_LAB).begin()->second;
    const int rows = grid.max_y() - grid.min_y() + 1;
    // Two lines for the id table, two titles, one line of bounds, one line per grid row, and four
    // titles for the kinds without grids. A grid from y = -1 to 3 has 5 rows and gives 14 lines.
    ASSERT_EQ(lines.size(), static_cast<size_t>(2 + 2 + 1 + rows + 4));
    EXPECT_EQ(lines[0], "Clock ID to OTERM map:");
    EXPECT_EQ(lines[1], "    Clock id 0: " + std::to_string(clk_node->get_id()) + ":" + name);
    EXPECT_EQ(lines[2], "labtype: FF_LAB");
    EXPECT_EQ(lines[3].rfind("clock map for clock with atom ", 0), 0u);
    EXPECT_EQ(lines[4], "x: -1 to " + std::to_string(grid.max_x()) + ", y: -1 to " + std::to_string(grid.max_y()));
    std::string row;
    // Rebuilds the first row written, which is the one at y = -1. Each value is followed by a tab,
    // the last one too, so the trailing tab belongs to the expected text.
    for (int x = grid.min_x(); x <= grid.max_x(); ++x)
        row += std::to_string(grid.get_nearest_clock_data(COORDS(x, -1)).get()) + "\t";
    EXPECT_EQ(lines[5], row);
    // Kinds without grids write only their title.
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 4, lines.end()),
        (std::vector<std::string>{"labtype: RAM_LAB", "labtype: DSP_LAB", "labtype: LUTRAM_LAB", "labtype: DDIO_LAB"}));
}

TEST_F(RtmNearestClockMap, ClockTreeDrawing)
{
    // The process id keeps parallel test runs apart. mkdir must succeed, so a leftover directory
    // of the same name fails the test at once.
    const std::string dir = testing::TempDir() + "rtm_clock_trees_" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    char old_dir[4096];
    // The dump writes into the current directory, so the test changes into its own one for the
    // call and needs the old path to come back.
    ASSERT_NE(::getcwd(old_dir, sizeof(old_dir)), nullptr);
    // One register's clock leaf gets a spine tap above it.
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const unsigned int tap = device->add_routing_element(1, 0, static_cast<DEV_RE_KIND>(318), false);
    TDB_RE_HOP_MANAGER& hops = netlist()->get_re_hop_manager();
    // The tap is created as a root with the leaf below it, which adds one more tree to the forest
    // without changing the existing ones.
    const int tap_hop = hops.create_hop(KGL::INVALID_ID, tap, 0);
    const int leaf_hop = hops.create_hop(tap_hop, device->get_clock_leaf_gid(1, 0), 0);
    const TDB_NODE* reg = registers()[0];
    const TDB_EDGE* clock_edge = MAP::get_clock_edge_from_keeper(reg, netlist(), slots().drix_util());
    const TDB_NODE* clk_pin = clock_edge->get_src_node(netlist());
    // The leaf hop belongs to the edge that feeds the register's clock pin, not to the edge from
    // the pin to the register. Redirecting that fan-in makes this register use the new leaf.
    netlist()->override_re_hop_for_ic_edge(netlist()->get_edge(clk_pin->fanin_edges().head()), leaf_hop);
    const DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
    std::string tap_name, leaf_name;
    die->get_location_user_string(tap, tap_name);
    die->get_location_user_string(device->get_clock_leaf_gid(1, 0), leaf_name);
    const std::string link = "\"" + tap_name + "\" -> \"" + leaf_name + "\"";

    ASSERT_EQ(::chdir(dir.c_str()), 0);
    MAP::dump_re_clock_trees();
    ASSERT_EQ(::chdir(old_dir), 0);
    std::ifstream dot(dir + "/re_forest.dot");
    std::vector<std::string> lines;
    for (std::string l; std::getline(dot, l);) lines.push_back(l);
    // The register's leaf link, then each tree from its root, the added one
    // among them.
    ASSERT_GT(lines.size(), 6u);
    // Four header lines come first and then the redirected register's link, so registers()[0] has
    // to be the first register the dump visits.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"digraph drc {", "size=\"7.5,10\"", "fontsize=30", "center=true", link}));
    // The link is written once in the per-register part and once more when the added tree is drawn
    // from its root.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), link), 2);
    EXPECT_EQ(lines.back(), "}");
    std::ifstream hop_dump(dir + "/re_hop.dump");
    std::string first;
    std::getline(hop_dump, first);
    EXPECT_EQ(first.rfind("hop 0 parent ", 0), 0u);
    // Both files have to go before the rmdir below, which removes only empty directories.
    std::remove((dir + "/re_forest.dot").c_str());
    std::remove((dir + "/re_hop.dump").c_str());
    ::rmdir(dir.c_str());
}

TEST_F(RtmNearestClockMap, SlotKindsAndLocations)
{
    const TDB_NODE* reg = registers()[0];
    const RTM_DRIX_SLOT slot = slot_of(reg);
    EXPECT_EQ(MAP::get_lab_type_of_slot(slot, slots()), MAP::FF_LAB);
    EXPECT_EQ(MAP::get_lab_type(slot.get_atom_node(slots())), MAP::FF_LAB);
    // Starts from coordinates outside the grid, so a call that returns true without writing its
    // result would show up in the comparison.
    std::pair<int, int> xy{-7, -7};
    ASSERT_TRUE(MAP::get_slot_location(slot, xy, slots(), false, nullptr));
    std::pair<int, int> atom_xy;
    ASSERT_TRUE(MAP::get_atom_location(slot.get_atom_node(slots()), atom_xy));
    EXPECT_EQ(xy, atom_xy);
    // Locating by tap-off needs the netlist manager to find the leaf, so a null one is refused.
    // With the flag off, as in the call above, null is accepted.
    EXPECT_EQ(internal_error_text([&] { MAP::get_slot_location(slot, xy, slots(), true, nullptr); }),
              "rtm_tdb_netlist_mgr");
    EXPECT_EQ(internal_error_text([&] { MAP::get_slot_location(RTM_DRIX_SLOT(), xy, slots(), false, nullptr); }),
              "unsupported slot type");
    // The empty slot has no kind: none, with the unconditional line.
    msg_set_debug_channel("rtm", 2);
    msg_clear_records();
    // An empty slot is answered with UNKNOWN_LAB and a log line, whereas get_slot_location raises
    // an internal error for the same slot.
    EXPECT_EQ(MAP::get_lab_type_of_slot(RTM_DRIX_SLOT(), slots()), MAP::UNKNOWN_LAB);
    EXPECT_TRUE(rtm_logged("INFO: got a request for lab type of slot " + RTM_DRIX_SLOT().get_string(slots())));
    msg_set_debug_channel("rtm", -1);
    // An input pad is no register block.
    for (const CDB_ATOM_NODE* a : m_session->design().atoms->nodes())
        if (a->is_io_ibuf()) {
            EXPECT_EQ(internal_error_text([&] { MAP::get_lab_type(a); }), "unsupported atom type for atom " +
                                                                              std::to_string(a->get_id()) + "(" +
                                                                              a->get_string_hpath() + ")");
            // One input pad is enough to show the refusal.
            break;
        }
}

TEST_F(RtmNearestClockMap, RoutingRegisterLocation)
{
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // The two wires differ only in the last flag, which decides whether the element comes with a
    // register site. That is what the tap-off lookup depends on.
    const unsigned int site = device->add_routing_element(1, 0, DEV_RE_KIND_WIRE, true);
    const unsigned int bare = device->add_routing_element(1, 0, DEV_RE_KIND_WIRE, false);
    const DRIX::UTIL util(device);
    std::pair<int, int> xy;
    // An illegal id is an ordinary negative answer, so the result is false and no error is raised.
    EXPECT_FALSE(MAP::get_re_location(DEV_ILLEGAL_GLOBAL_ID, xy, util, true));
    ASSERT_TRUE(MAP::get_re_location(site, xy, util, false));
    EXPECT_EQ(xy, std::make_pair(1, 0));
    ASSERT_TRUE(MAP::get_re_location(site, xy, util, true));  // the block's clock leaf
    EXPECT_EQ(xy, std::make_pair(1, 0));
    // No tap-off above a location without register site: a developer
    // assertion, or with those off the element's own location.
    EXPECT_EQ(internal_error_text([&] {
                  // The tail of the message varies with the element, so only the beginning is
                  // compared; rfind with position 0 returns 0 exactly when the text starts with
                  // the phrase.
                  MAP::get_re_location(bare, xy, util, true);
              }).rfind("Couldn't find tapoff for gid ", 0),
              0u);
}

// --- Clock-source walks over a hand-built netlist ------------------------------

class RtmClockSourceWalks : public testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    // clk -> n1 -> ... -> nk -> f.clk -> f.reg, the i-th buffer edge
    // inverting when inverting[i]; every edge 10 ps.
    const TDB_EDGE* clock_path(const std::vector<bool>& inverting, const std::string& name = "f")
    {
        // The path's ends are kept in members so that tests can reach them afterwards. A second
        // call overwrites them while the earlier path stays in the netlist, so each call in a test
        // needs a new name.
        m_clk = pin(name + "_clk", true);
        m_ff = ff(name);
        TDB_NODE* from = m_clk;
        // Runs once more than there are flags: the extra round connects the last buffer to the
        // clock pin and does not invert. Flags {false, true} build clk, n0, n1, f.clk with the
        // inversion on the edge from n0 to n1.
        for (size_t i = 0; i <= inverting.size(); ++i) {
            TDB_NODE* to = i == inverting.size() ? m_ff.clk : node(name + "_n" + std::to_string(i));
            TDB_EDGE* e = edge(from, to);
            if (i < inverting.size() && inverting[i]) e->set_unateness(CDB_UNATENESS_NEG);
            from = to;
        }
        // Runs after all edges exist, so the edge from clock pin to register, made by ff(), gets
        // its delay as well. Edge ids may have gaps, hence the null test.
        for (int id = 0; id < m_tdb.get_edge_count(); ++id)
            if (TDB_EDGE* e = m_tdb.get_edge(id)) e->set_4_delays(10, 10, 10, 10, m_tdb.get_corner(0));
        return MAP::get_clock_edge_from_keeper(m_ff.reg, &m_tdb, util());
    }
    const DRIX::UTIL& util()
    {
        // Created on first use and then shared, so every walk in a test sees the same object.
        if (!m_util) m_util = std::make_unique<DRIX::UTIL>(&m_device);
        return *m_util;
    }

    TDB_NODE* m_clk = nullptr;
    FF m_ff;
    std::unique_ptr<DRIX::UTIL> m_util;
};

TEST_F(RtmClockSourceWalks, InversionsAndDelayToTheSource)
{
    struct CASE
    {
        std::vector<bool> inverting;
        int unateness;
    };
    // The result is the parity of the inversions: none gives 0, one gives 1, and two cancel to 0.
    const CASE cases[] = {{{}, 0}, {{false, true}, 1}, {{true, false, true}, 0}};
    int n = 0;
    for (const CASE& c : cases) {
        const TDB_EDGE* clock_edge = clock_path(c.inverting, "f" + std::to_string(n++));
        EXPECT_EQ(MAP::get_unateness_to_logical_clock_source(clock_edge, &m_tdb, util(), true), c.unateness);
        // One edge per flag, one into the clock pin and one from the pin to the register. With
        // three flags that is 5 edges, or 50 ps.
        const int edges = static_cast<int>(c.inverting.size()) + 2;
        EXPECT_EQ(MAP::get_delay_to_logical_clock_source(clock_edge, TDB_MAX, m_tdb.get_corner(0), util()), 10 * edges);
        EXPECT_EQ(MAP::get_clock_oterm_from_keeper_node(m_ff.reg, util()), m_clk->get_oterm());
    }
}

TEST_F(RtmClockSourceWalks, AStuckWalkIsUnknownOrAnError)
{
    const TDB_EDGE* clock_edge = clock_path({false});
    // With a single flag there is one buffer, and it is the source of the clock pin's only fan-in
    // edge.
    TDB_NODE* n0 = m_tdb.get_edge(m_ff.clk->fanin_edges().head())->get_src_node();
    edge(pin("other", true), n0);  // n0 now has two fan-ins
    // Finding the clock terminal treats the ambiguous fan-in as unknown and returns null, while
    // the delay walk below turns the same situation into an internal error.
    EXPECT_EQ(MAP::get_clock_oterm_from_keeper_node(m_ff.reg, util()), nullptr);
    EXPECT_EQ(internal_error_text(
                  [&] { MAP::get_delay_to_logical_clock_source(clock_edge, TDB_MAX, m_tdb.get_corner(0), util()); }),
              "tdb node " + std::to_string(n0->get_id()) + " has 2 fanins");
    std::string n0_name, start_name;
    n0->get_string_name(&m_tdb, n0_name);
    m_ff.reg->get_string_name(&m_tdb, start_name);
    // The missing space before "has" is part of the expected text. The message names both the node
    // where the walk stopped and the register it started from.
    const std::string text = "tdb node " + std::to_string(n0->get_id()) + " (" + n0_name + ")has 2 fanins start_node " +
                             std::to_string(m_ff.reg->get_id()) + " (" + start_name + ")";
    EXPECT_EQ(
        internal_error_text([&] { MAP::get_unateness_to_logical_clock_source(clock_edge, &m_tdb, util(), true); }),
        text);
    // Soft failures: unknown, with at most ten lines and then the limit
    // warning.
    msg_clear_records();
    // The last argument selects soft failure: the call returns 2 for unknown. Twelve calls exceed
    // the limit of ten, so the last two must add no further error lines.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(MAP::get_unateness_to_logical_clock_source(clock_edge, &m_tdb, util(), false), 2);
    int errors = 0, warnings = 0;
    for (const std::string& l : rtm_channel_lines()) {
        // Errors must match the whole line, while the warning is matched by its beginning because
        // what follows varies.
        errors += l == "ERROR: " + text;
        warnings += l.rfind("WARNING: message limit (10) reached for ", 0) == 0;
    }
    EXPECT_EQ(errors, 10);
    EXPECT_EQ(warnings, 1);
}

// A register at a carry-chain site of a logic block may have several clock
// fan-ins: the walk takes the first in fan-in order. At any other location, a clear site
// or an ordinary flip-flop site among them, several fan-ins stop it.
TEST_F(RtmClockSourceWalks, OnlyCarrySiteRegistersToleratesSeveralClockFanins)
{
    struct CASE
    {
        const char* what;
        unsigned int location;
        bool first_taken;
    };
    const CASE cases[] = {
        {"carry site", m_device.add_lab_reg_site(1, 0, DRIX::LAB_DRIX_TYPE::CARRY_CHAIN), true},
        {"clear site", m_device.add_lab_reg_site(1, 0, DRIX::LAB_DRIX_TYPE::SCLR), false},
        {"flip-flop site", m_device.get_ff_site(1, 0, 0), false},
        {"block input multiplexer", m_device.add_routing_element(1, 0, DEV_RE_KIND_LEIM, true), false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const FF f = ff(std::string("f_") + c.what, true, static_cast<int>(c.location));
        // The order of these two edges matters: the first becomes the head of the fan-in list, and
        // that is the edge expected for the carry site.
        edge(pin(std::string("c0_") + c.what, true), f.clk);
        edge(pin(std::string("c1_") + c.what, true), f.clk);
        const TDB_EDGE* first = m_tdb.get_edge(f.clk->fanin_edges().head());
        EXPECT_EQ(MAP::get_first_fanin_edge_if_has_exactly_one_fanin(f.clk, util()), c.first_taken ? first : nullptr);
    }
}

TEST_F(RtmClockSourceWalks, ClockLeafOfAKeeper)
{
    clock_path({});
    // The clock edge exists but carries no routing hop yet, so the answer is -1 rather than an
    // error.
    EXPECT_EQ(MAP::keeper_tdb_node_to_clock_re_hop_id(&m_tdb, m_ff.reg, util()), -1);
    const int hop = m_tdb.get_re_hop_manager().create_hop(KGL::INVALID_ID, m_device.get_clock_leaf_gid(1, 0), 0);
    // The hop is attached to the edge entering the clock pin, which is where both lookups below
    // read it.
    m_tdb.override_re_hop_for_ic_edge(m_tdb.get_edge(m_ff.clk->fanin_edges().head()), hop);
    EXPECT_EQ(MAP::keeper_tdb_node_to_clock_re_hop_id(&m_tdb, m_ff.reg, util()), hop);
    EXPECT_EQ(MAP::clock_tdb_node_to_clock_re_hop_id(&m_tdb, m_ff.clk), hop);
    // The clock source has no fan-in edge that could carry a hop, so it has no leaf.
    EXPECT_EQ(MAP::clock_tdb_node_to_clock_re_hop_id(&m_tdb, m_clk), -1);
    // A node without clock edge is no keeper.
    EXPECT_EQ(internal_error_text([&] { MAP::get_clock_edge_from_keeper(m_clk, &m_tdb, util()); }),
              "keeper->deprecated_clock_edges_size(tdb_netlist) != 0");
    // A null keeper is caught by a check of its own, before the one for clock edges.
    EXPECT_EQ(internal_error_text(
                  [&] { MAP::get_clock_edge_from_keeper(static_cast<const TDB_NODE*>(nullptr), &m_tdb, util()); }),
              "keeper != NULL");
}

TEST(RtmNearestClockMapNames, LabTypeNames)
{
    const std::pair<int, const char*> names[] = {{0, "FF_LAB"},     {1, "RAM_LAB"},  {2, "DSP_LAB"},
                                                 {3, "LUTRAM_LAB"}, {4, "DDIO_LAB"}, {6, "UNKNOWN_LAB"}};
    // The enumeration has a hole: 6 is a valid name although 5 is not, so a plain upper bound
    // would not be enough to reject bad values.
    for (const auto& n : names) EXPECT_STREQ(MAP::get_lab_type_name(static_cast<MAP::LAB_TYPE>(n.first)), n.second);
    for (int bad : {5, 7})
        EXPECT_EQ(internal_error_text([&] { MAP::get_lab_type_name(static_cast<MAP::LAB_TYPE>(bad)); }),
                  "Unknown lab type: " + std::to_string(bad));
}

}  // namespace
