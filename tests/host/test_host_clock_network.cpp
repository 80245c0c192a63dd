// The stand-in device's clock network: its elements and fan-ins, the clock
// block database, the register locations' clock search, and the clock hop
// trees of the timing build.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/clk/clk.h"
#include "host/design/design.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"

namespace {

// Scope guard for the process-wide current device. The destructor sets it to null instead of
// restoring an earlier one, so two guards must not be nested. Declare a guard after the device it
// names, so that it is destroyed first and the global pointer never outlives the device.
struct CURRENT_DEVICE
{
    explicit CURRENT_DEVICE(DEV_DEVICE* d) { DMGR_UTILITY::set_current_device(d); }
    ~CURRENT_DEVICE() { DMGR_UTILITY::set_current_device(nullptr); }
};

// Returns the stored element kind of a gid, or 0 when the device has no record of it. 0 is not a
// valid element, since dsym_enum_to_symbol rejects it, so an unknown gid compares unequal to every
// kind the tests look for.
int l_kind(const DEV_DEVICE& d, unsigned int gid)
{
    const DEV_ROUTE_INFO* r = d.find_route_info(gid);
    return r == nullptr ? 0 : r->element;
}

// The engine's reading of an SCLKMUX_RE mux by its node type.
int l_remapped(const DEV_DEVICE& d, const CLK::BLOCK_DB& db, unsigned int gid)
{
    const int kind = l_kind(d, gid);
    if (kind != DEV_ELEMENT_SCLKMUX_RE) return kind;
    // The node type comes from the block database, so the same raw kind can stand for several
    // roles: type 21 reads as a row clock, type 19 as a pass-through. A mux with an unlisted type,
    // or with no node at all, keeps its raw kind and so matches none of the roles.
    switch (db.get_node_type(db.get_node_id(gid))) {
        case 18:
            return DEV_ELEMENT_SCLK_TO_ROWCLK_BUF;
        case 21:
            return DEV_ELEMENT_ROWCLK;
        case 25:
            return DEV_ELEMENT_ROW_CLOCK_TAPOFF;
        case 19:
        case 20:
        case 22:
        case 23:
        case 24:
            return DEV_ELEMENT_CLKMUX_PASS;
        default:
            return kind;
    }
}

// Picks the first fan-in, in list order, that is not a pass-through mux. It skips such muxes and
// does not walk through them, so the result is a direct fan-in of gid. An element with no fan-ins,
// or with pass-through ones only, gives DEV_ILLEGAL_GLOBAL_ID.
unsigned int l_first_fanin(const DEV_DEVICE& d, const CLK::BLOCK_DB& db, unsigned int gid)
{
    for (unsigned int f : d.get_route_fanins(gid))
        if (l_remapped(d, db, f) != DEV_ELEMENT_CLKMUX_PASS) return f;
    return DEV_ILLEGAL_GLOBAL_ID;
}

}  // namespace

// A 6x3 grid, two sites per block, sector size 4x4: two sectors side by side.
class HostClockNetwork : public testing::Test
{
protected:
    // Members are initialised in declaration order, so m_dev exists before the guard takes its
    // address, and the guard is in place before any site is added or the block database is
    // obtained. Destruction runs the other way: the current device is cleared before m_dev goes.
    HostClockNetwork() : m_current(&m_dev) {}
    // Overrides are set through static functions and would leak into the next test, so they are
    // dropped here even when an ASSERT has ended the test early.
    ~HostClockNetwork() override { CLK::reset_block_db_overrides(); }

    DEV_DEVICE m_dev{6, 3, 2};
    CURRENT_DEVICE m_current;
    // Three gids the tests tell apart: m_lab is a LAB register site, m_wire a routing element with
    // a register site, and m_bare a routing element at the same block without one. Only the first
    // two have a clock mux.
    const unsigned int m_lab = m_dev.add_lab_reg_site(2, 1, 2);
    const unsigned int m_wire = m_dev.add_routing_element(4, 2, DEV_RE_KIND_WIRE, true);
    const unsigned int m_bare = m_dev.add_routing_element(4, 2, DEV_RE_KIND_WIRE, false);
    const CLK::BLOCK_DB& m_db = *CLK::obtain_block_db(&m_dev, false);
    DRIX::UTIL m_util{&m_dev};
};

TEST_F(HostClockNetwork, EveryRegisterLocationReachesATapOffOfItsBlockWithinTenSteps)
{
    // Covers each sort of register location: the LAB site, the routing register, the site at (5,
    // 2) in the last column, and the 4 * 3 * 2 = 24 flip-flop sites of columns 1 to 4, which makes
    // 27 in all.
    std::vector<unsigned int> locations = {m_lab, m_wire, m_dev.get_site_gid(5, 2, 0)};
    for (int x = 1; x <= 4; ++x)
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < 2; ++i) locations.push_back(m_dev.get_ff_site(x, y, i));
    for (unsigned int gid : locations) {
        SCOPED_TRACE(m_dev.get_location_string(gid));
        const std::vector<unsigned int> muxes = m_util.get_drix_clk_muxes(gid);
        // An ASSERT, because muxes[0] is read in the lines that follow.
        ASSERT_EQ(muxes.size(), 1u);
        EXPECT_EQ(m_util.get_drix_clk_mux(gid), muxes[0]);
        EXPECT_EQ(l_kind(m_dev, muxes[0]), DEV_ELEMENT_REG_CLKMUX);
        const unsigned int tapoff = m_util.get_any_clk_re_gid_for_drix(gid, {DEV_ELEMENT_ROW_CLOCK_TAPOFF}, 10);
        ASSERT_NE(tapoff, DEV_ILLEGAL_GLOBAL_ID);
        const DEV_ROUTE_INFO* mux = m_dev.find_route_info(muxes[0]);
        const DEV_ROUTE_INFO* t = m_dev.find_route_info(tapoff);
        EXPECT_EQ(t->x, mux->x);
        EXPECT_EQ(t->y, mux->y);
        // The channels in order feed the mux.
        std::vector<unsigned int> expected;
        // The whole fan-in list is compared, so the mux must list one tap-off per channel of its
        // own block, in channel order, and nothing else.
        for (int c = 0; c < m_dev.get_clock_channels(); ++c) expected.push_back(m_dev.get_tapoff_gid(t->x, t->y, c));
        EXPECT_EQ(m_dev.get_route_fanins(muxes[0]), expected);
        // Further up: the spine tap of the sector row, within the bound.
        const unsigned int spine = m_util.get_any_clk_re_gid_for_drix(gid, {DEV_ELEMENT_SPINE_TAP}, 10);
        EXPECT_EQ(spine, m_dev.get_spine_tap_gid(m_db.get_sclk_region_for_block(t->x, t->y), t->y));
        // The mux itself is step 0, the tap-off 1, the row clock stage 2, the buffer 3 and the
        // spine tap 4. A bound of 2 therefore stops at the stage and finds no spine tap, while the
        // bound of 10 above reaches it.
        EXPECT_EQ(m_util.get_any_clk_re_gid_for_drix(gid, {DEV_ELEMENT_SPINE_TAP}, 2), DEV_ILLEGAL_GLOBAL_ID);
    }
    // No clock for what is no register location.
    for (unsigned int gid : {m_bare, m_dev.get_lut_site(1, 0, 0), m_dev.get_site_gid(0, 0, 0), DEV_ILLEGAL_GLOBAL_ID}) {
        EXPECT_TRUE(m_util.get_drix_clk_muxes(gid).empty()) << gid;
        EXPECT_EQ(m_util.get_drix_clk_mux(gid), DEV_ILLEGAL_GLOBAL_ID) << gid;
        EXPECT_EQ(m_util.get_any_clk_re_gid_for_drix(gid, {DEV_ELEMENT_ROW_CLOCK_TAPOFF}, 10), DEV_ILLEGAL_GLOBAL_ID);
    }
}

// Walks all route elements through the die info and follows each tap-off up to its spine tap,
// comparing every stage with the device's direct lookups. The sets and the flag filled on the way
// are checked after the loop, to show that each variant of the chain really occurred.
TEST_F(HostClockNetwork, EachTapOffHangsOnAnAcceptedChainUpToItsChannelsBuffer)
{
    std::set<int> stage_kinds;
    bool met_pass = false;
    std::map<int, std::set<unsigned int>> block_buffers;
    const DYGR_ROUTE_INFO* ri = m_dev.get_die_info()->get_dygr_die_info()->get_route_info();
    for (int i = 0; i < ri->get_num_route_elements(); ++i) {
        const unsigned int gid = ri->get_gid_of_index(i);
        // Both access paths must give the same record by address, not just equal contents.
        ASSERT_EQ(ri->get_dygr_route_element(i), m_dev.find_route_info(gid));
        if (l_kind(m_dev, gid) != DEV_ELEMENT_ROW_CLOCK_TAPOFF) continue;
        DEV_CLOCK_ELEMENT e;
        ASSERT_TRUE(m_dev.get_clock_element(gid, e));
        // Notes whether some tap-off lists a pass-through mux first. Without such a case
        // l_first_fanin would never have anything to skip, and the walk below would prove less.
        met_pass = met_pass || l_remapped(m_dev, m_db, m_dev.get_route_fanins(gid).front()) == DEV_ELEMENT_CLKMUX_PASS;
        // The engine's walk: row clock or inverter, then the buffer.
        const unsigned int stage = l_first_fanin(m_dev, m_db, gid);
        const int stage_kind = l_remapped(m_dev, m_db, stage);
        ASSERT_TRUE(stage_kind == DEV_ELEMENT_ROWCLK || stage_kind == DEV_ELEMENT_CLOCK_INVERT) << stage_kind;
        // The raw kind is recorded here although the check above used the remapped one. A row
        // clock made from an SCLKMUX_RE mux of node type 21 passes as DEV_ELEMENT_ROWCLK but
        // appears in the set as SCLKMUX_RE, which is why the set expected at the end holds three
        // kinds and not two.
        stage_kinds.insert(l_kind(m_dev, stage));
        const unsigned int buffer = l_first_fanin(m_dev, m_db, stage);
        ASSERT_EQ(l_remapped(m_dev, m_db, buffer), DEV_ELEMENT_SCLK_TO_ROWCLK_BUF);
        EXPECT_EQ(buffer, m_dev.get_clock_buffer_gid(e.sector, e.sector_row, e.channel));
        EXPECT_EQ(l_first_fanin(m_dev, m_db, buffer), m_dev.get_spine_tap_gid(e.sector, e.sector_row));
        // Tap-off offset: the x distance from the buffer, inside the sector.
        const int offset = m_dev.find_route_info(gid)->x - m_dev.find_route_info(buffer)->x;
        EXPECT_GE(offset, 0);
        EXPECT_LT(offset, CLK::get_sector_columns());
        // Block database: tap-offs and buffers of a sector row share a block.
        const int node = m_db.get_node_id(gid);
        ASSERT_NE(node, -1);
        const int block = m_db.get_block_id(node);
        EXPECT_EQ(block, m_db.get_block_id(m_db.get_node_id(buffer)));
        EXPECT_NE(m_db.get_block_type(block), CLK::BLOCK_TYPE_NONE);
        // Many tap-offs lead to the same buffer, and the set folds them: a block ends up with one
        // entry per distinct buffer, however many columns its sector row has.
        block_buffers[block].insert(buffer);
        // The spine tap has a block, a direction and a type of its own.
        const int spine = m_db.get_node_id(m_dev.get_spine_tap_gid(e.sector, e.sector_row));
        EXPECT_NE(m_db.get_block_id(spine), -1);
        EXPECT_NE(m_db.get_block_id(spine), block);
        EXPECT_NE(m_db.get_node_direction(spine), CLK::NODE_DIRECTION_NONE);
        EXPECT_NE(m_db.get_node_type(spine), CLK::NODE_TYPE_NONE);
        EXPECT_NE(m_db.get_block_type(m_db.get_block_id(spine)), CLK::BLOCK_TYPE_NONE);
    }
    EXPECT_EQ(stage_kinds, (std::set<int>{DEV_ELEMENT_ROWCLK, DEV_ELEMENT_CLOCK_INVERT, DEV_ELEMENT_SCLKMUX_RE}));
    EXPECT_TRUE(met_pass);
    // Two sectors by three rows, each with one buffer per channel.
    EXPECT_EQ(block_buffers.size(), 6u);
    for (const auto& b : block_buffers) EXPECT_EQ(b.second.size(), 6u) << b.first;
}

// Checks that the database uses -1 and the NONE values as its answers for unknown input, and that
// test records override them. The answers can be chained without checks, because -1 from
// get_node_id is itself accepted by the node queries.
TEST_F(HostClockNetwork, BlockDatabaseAnswersNoneForOtherGidsAndTakesTestRecords)
{
    const unsigned int mux = m_dev.get_clock_mux_gid(m_wire);
    for (unsigned int gid : {m_wire, m_bare, mux, m_dev.get_ff_site(1, 0, 0), DEV_ILLEGAL_GLOBAL_ID})
        EXPECT_EQ(m_db.get_node_id(gid), -1) << gid;
    EXPECT_EQ(m_db.get_block_id(-1), -1);
    EXPECT_EQ(m_db.get_node_direction(-1), CLK::NODE_DIRECTION_NONE);
    EXPECT_EQ(m_db.get_node_type(-1), CLK::NODE_TYPE_NONE);
    EXPECT_EQ(m_db.get_block_type(-1), CLK::BLOCK_TYPE_NONE);
    EXPECT_EQ(m_db.get_block_type(1000), CLK::BLOCK_TYPE_NONE);
    // The setters are static, yet the records show through the reference the fixture took earlier.
    // Node 900 and block 901 differ on purpose, so an answer that mixed up the two ids would fail.
    CLK::BLOCK_DB::set_node(m_bare, 900, 901, CLK::NODE_DIRECTION_UP, 18);
    CLK::BLOCK_DB::set_block_type(901, 3);
    EXPECT_EQ(m_db.get_node_id(m_bare), 900);
    EXPECT_EQ(m_db.get_block_id(900), 901);
    EXPECT_EQ(m_db.get_node_direction(900), CLK::NODE_DIRECTION_UP);
    EXPECT_EQ(m_db.get_node_type(900), 18);
    EXPECT_EQ(m_db.get_block_type(901), 3);
    CLK::reset_block_db_overrides();
    // The destructor resets the overrides as well; the reset is called here so that its effect can
    // be observed.
    EXPECT_EQ(m_db.get_node_id(m_bare), -1);
}

// The route links of routing elements: an element's lists keep the order of
// the links, a repeated fan-out link is recorded once, and one element's
// lists growing from one id to many leave the others' lists as they were.
TEST(HostRouteLinks, ListsKeepTheirOrderAndGrowApart)
{
    DEV_DEVICE dev(4, 2, 2);
    std::vector<unsigned int> re;
    for (int i = 0; i < 6; ++i) re.push_back(dev.add_routing_element(1, 1, DEV_RE_KIND_WIRE, false));
    // Strips the routing-element bit from a gid, leaving the index that the fan-out lists use.
    const auto index = [](unsigned int gid) { return static_cast<int>(gid & ~DEV_RE_GID_BIT); };
    dev.add_route_fanout(re[0], re[1]);
    dev.add_route_fanout(re[2], re[3]);
    // The span is taken while re[2] has a single fan-out and is read again only after other lists
    // have grown. It must still show re[3] then, so growth elsewhere may not move or overwrite the
    // storage it views.
    const DEV_ID_SPAN<int> one = dev.get_route_fanouts(re[2]);
    // re[1] is already linked and re[4] comes twice, so of these four calls only the first 4 and
    // the 5 add something. The list becomes 1, 4, 5, in the order of first linking.
    for (int k : {4, 1, 4, 5}) dev.add_route_fanout(re[0], re[static_cast<size_t>(k)]);
    dev.add_route_fanin(re[5], re[3]);
    dev.add_route_fanout(re[5], re[0]);  // the table grows past re[2]
    EXPECT_EQ(dev.get_route_fanouts(re[0]), (std::vector<int>{index(re[1]), index(re[4]), index(re[5])}));
    EXPECT_EQ(one, std::vector<int>{index(re[3])});
    EXPECT_TRUE(dev.get_route_fanouts(re[1]).empty());
    // A gid past the last element gives an empty list, not an error.
    EXPECT_TRUE(dev.get_route_fanouts(re[5] + 100).empty());
    EXPECT_EQ(dev.get_route_fanins(re[1]), std::vector<unsigned int>{re[0]});
    EXPECT_EQ(dev.get_route_fanins(re[4]), std::vector<unsigned int>{re[0]});
    // re[0] comes first through the fan-out link made above, and re[3] second through
    // add_route_fanin. Both ways of linking append to the same list.
    EXPECT_EQ(dev.get_route_fanins(re[5]), (std::vector<unsigned int>{re[0], re[3]}));
    EXPECT_TRUE(dev.has_route_fanin(re[5], re[3]));
    EXPECT_FALSE(dev.has_route_fanin(re[5], re[2]));
    EXPECT_EQ(dev.get_route_fanins(re[0]), std::vector<unsigned int>{re[5]});
    EXPECT_TRUE(dev.get_route_fanins(re[2]).empty());
}

TEST_F(HostClockNetwork, TestMadeFaninsAndTheBoundedSearch)
{
    // A chain wire -> a -> b: found within the bound only.
    const unsigned int a = m_dev.add_routing_element(1, 1, DEV_RE_KIND_WIRE, true);
    // The element kind is cast to a routing kind, which yields an ordinary routing element that a
    // search for DEV_ELEMENT_SPINE_TAP would accept.
    const unsigned int b = m_dev.add_routing_element(1, 1, static_cast<DEV_RE_KIND>(DEV_ELEMENT_SPINE_TAP), false);
    m_dev.add_route_fanin(a, m_bare);
    m_dev.add_route_fanin(a, b);
    m_dev.add_route_fanin(b, a);  // a cycle is visited once
    EXPECT_EQ(m_dev.get_route_fanins(a), (std::vector<unsigned int>{m_bare, b}));
    const DYGR_ROUTE_INFO* ri = m_dev.get_die_info()->get_dygr_die_info()->get_route_info();
    EXPECT_EQ(std::vector<unsigned int>(ri->begin_fanin_gids(a), ri->end_fanin_gids(a)),
              (std::vector<unsigned int>{m_bare, b}));
    // An element without fan-ins gives an empty range, so a loop over begin and end does nothing.
    EXPECT_EQ(ri->begin_fanin_gids(m_bare), ri->end_fanin_gids(m_bare));
    // The search starts at a's clock mux, whose tap-offs lead to a spine tap
    // two stages before b is met (b hangs off a itself, not the mux).
    EXPECT_EQ(m_util.get_any_clk_re_gid_for_drix(a, {DEV_ELEMENT_LAB_DRIX}, 10), DEV_ILLEGAL_GLOBAL_ID);
    // The bound counts steps away from the clock mux, so with 0 the mux itself is still tested and
    // found.
    EXPECT_EQ(m_util.get_any_clk_re_gid_for_drix(a, {DEV_ELEMENT_REG_CLKMUX}, 0), m_dev.get_clock_mux_gid(a));
    // Routing-register walk in gid order with the site numbers.
    std::vector<std::pair<unsigned int, unsigned int>> drix(ri->get_begin_itr_drix_hash(), ri->get_end_itr_drix_hash());
    // Only routing elements with a register site are listed, and they are numbered among
    // themselves: m_bare and b take no number, so a gets 1 right after m_wire. The LAB site m_lab
    // is not part of this walk.
    EXPECT_EQ(drix, (std::vector<std::pair<unsigned int, unsigned int>>{{m_wire, 0}, {a, 1}}));
}

TEST_F(HostClockNetwork, ClockMuxesOfABlockShareItsTapOffsAndAnAddedFaninStaysWithItsMux)
{
    // Block (4, 2): its flip-flop sites and the register site of m_wire.
    const unsigned int muxes[] = {m_dev.get_clock_mux_gid(m_dev.get_ff_site(4, 2, 0)),
                                  m_dev.get_clock_mux_gid(m_dev.get_ff_site(4, 2, 1)), m_dev.get_clock_mux_gid(m_wire)};
    // A copy of the gids, built from the direct lookup. It stays usable after the fan-in is added
    // further down, which a reference to a device list might not.
    std::vector<unsigned int> taps;
    for (int c = 0; c < m_dev.get_clock_channels(); ++c) taps.push_back(m_dev.get_tapoff_gid(4, 2, c));
    for (unsigned int mux : muxes) {
        ASSERT_NE(mux, DEV_ILLEGAL_GLOBAL_ID);
        EXPECT_EQ(m_dev.get_route_fanins(mux), taps);
    }
    EXPECT_EQ(m_dev.get_clock_mux_gid(m_bare), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_NE(m_dev.get_clock_mux_gid(m_lab), DEV_ILLEGAL_GLOBAL_ID);
    // The network is built afresh with the added fan-in on the second mux only.
    m_dev.add_route_fanin(muxes[1], m_bare);
    std::vector<unsigned int> more = taps;
    more.push_back(m_bare);
    EXPECT_EQ(m_dev.get_route_fanins(muxes[0]), taps);
    EXPECT_EQ(m_dev.get_route_fanins(muxes[1]), more);
    EXPECT_EQ(m_dev.get_route_fanins(muxes[2]), taps);
}

TEST(HostClockElements, SymbolsAndKinds)
{
    EXPECT_EQ(dsym_symbol_to_enum("SCLKMUX_RE"), DEV_ELEMENT_SCLKMUX_RE);
    // The two directions treat unknown input differently: an unknown name maps to
    // DEV_ELEMENT_INVALID, while an unknown number makes dsym_enum_to_symbol throw.
    EXPECT_EQ(dsym_symbol_to_enum("NO_SUCH_KIND"), DEV_ELEMENT_INVALID);
    for (DEV_ELEMENT_ENUM k : {DEV_ELEMENT_ROW_CLOCK_TAPOFF, DEV_ELEMENT_SCLK_TO_ROWCLK_BUF, DEV_ELEMENT_SPINE_TAP,
                               DEV_ELEMENT_CLOCK_INVERT, DEV_ELEMENT_SCLKMUX_RE, DEV_ELEMENT_ROWCLK,
                               DEV_ELEMENT_CLKMUX_PASS, DEV_ELEMENT_REG_CLKMUX, DEV_ELEMENT_LAB_DRIX})
        EXPECT_EQ(dsym_symbol_to_enum(dsym_enum_to_symbol(k)), k) << k;
    // The values just outside the valid range on both sides, and one far beyond it. ADD_FAILURE is
    // reached only if the call returns normally.
    for (int bad : {0, static_cast<int>(DEV_ELEMENT_COUNT), 5000}) {
        try {
            dsym_enum_to_symbol(static_cast<DEV_ELEMENT_ENUM>(bad));
            ADD_FAILURE() << bad;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.expression(), "Invalid element " + std::to_string(bad));
        }
    }
}

TEST(HostClockElements, PlacementGidsAtABlockAndSubLocations)
{
    DEV_DEVICE dev(4, 2, 2);
    const unsigned int site = dev.add_lab_reg_site(1, 1, 2);
    const DYGR_PLACE_INFO* pi = dev.get_die_info()->get_dygr_die_info()->get_place_info();
    const std::vector<unsigned int> gids = pi->get_gids_at(1, 1);
    EXPECT_EQ(gids, (std::vector<unsigned int>{dev.get_lut_site(1, 1, 0), dev.get_lut_site(1, 1, 1),
                                               dev.get_ff_site(1, 1, 0), dev.get_ff_site(1, 1, 1), site}));
    // The sub-location is the position in the list above: LUT sites 0 and 1, flip-flop sites 2 and
    // 3, and the LAB register site 4.
    for (size_t i = 0; i < gids.size(); ++i) EXPECT_EQ(pi->get_sub_location(gids[i]), static_cast<int>(i));
    EXPECT_EQ(pi->get_sub_location(DEV_ILLEGAL_GLOBAL_ID), -1);
    // Columns run from 0 to 3, so x = 4 lies outside the grid and gives an empty list.
    EXPECT_TRUE(pi->get_gids_at(4, 0).empty());
    const DRIX::UTIL util(&dev);
    // The device has one LAB register site of type 2, and it gets coordinate 0. On a device
    // without such a site the same query falls back to the type number itself, as the bare device
    // at the end shows with 2.
    EXPECT_EQ(util.get_lab_drix_z_coords({2}), std::vector<int>{0});
    // Types the device lists no site of: their default indexes.
    EXPECT_EQ(util.get_lab_drix_z_coords({1, 0}), (std::vector<int>{0, 1}));
    // Const and without any LAB register site, so each answer about it has to come from the
    // defaults.
    const DEV_DEVICE bare(4, 2, 4);
    EXPECT_EQ(DRIX::UTIL(&bare).get_lab_drix_z_coords({2}), std::vector<int>{2});
}

// The clock hop trees of a built design.
TEST(HostClockHops, TreePerClockNetWithOneSinkPerLeafAndTheBlockDelay)
{
    const std::string path = RTM_SOURCE_DIR "/examples/iscas89/s298.blif";
    std::unique_ptr<DESIGN> d = blif_import(path, BLIF_IMPORT_OPTIONS{}, nullptr);
    DEV_DEVICE& dev = *d->device;
    // Declared after the design that owns the device, so the current device is cleared before the
    // design is destroyed.
    CURRENT_DEVICE current(&dev);
    DESIGN_TIMING t = design_build_timing(*d);
    const TDB_RE_HOP_MANAGER& hops = t.netlist->get_re_hop_manager();
    int sinks = 0;
    for (CDB_ATOM_NODE* a : d->atoms->nodes())
        for (const auto& term : a->iterms()) {
            // Clock inputs without a source have no clock net and so no leaf hop; they are left
            // out here and in the other hop tests.
            if (term->get_port_type() != DB_IPORT_CLK || term->get_source() == nullptr) continue;
            ++sinks;
            const int leaf = hops.get_leaf_hop_for_iterm(term.get());
            ASSERT_NE(leaf, -1);
            // The way back from the leaf must return this very terminal. As this holds for each
            // sink, no two sinks can share a leaf.
            EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(leaf), term.get());
            EXPECT_EQ(hops.get_first_child(leaf), -1);
            EXPECT_EQ(hops.get_gid(leaf), dev.get_clock_mux_gid(static_cast<unsigned int>(a->get_location_index())));
            // Up the tree: tap-off, stage, buffer, spine tap, root of the source.
            std::vector<int> kinds;
            int h = hops.get_parent(leaf);
            // Stops at the hop without a parent, so h ends as the root and the root's kind is not
            // collected. That leaves exactly four hops between leaf and root. kinds[1], the row
            // clock stage, is not compared because it may be one of several kinds.
            for (; hops.get_parent(h) != -1; h = hops.get_parent(h)) kinds.push_back(l_kind(dev, hops.get_gid(h)));
            ASSERT_EQ(kinds.size(), 4u);
            EXPECT_EQ(kinds[0], DEV_ELEMENT_ROW_CLOCK_TAPOFF);
            EXPECT_EQ(kinds[2], DEV_ELEMENT_SCLK_TO_ROWCLK_BUF);
            EXPECT_EQ(kinds[3], DEV_ELEMENT_SPINE_TAP);
            // The root stands for the clock source and not for a routing element, so it carries no
            // gid.
            EXPECT_EQ(hops.get_gid(h), DEV_ILLEGAL_GLOBAL_ID);
            EXPECT_EQ(hops.get_root_hop_for_oterm(term->get_source()), h);
            EXPECT_EQ(hops.get_oterm_for_re_hop(h), term->get_source());
            // The tap-off is one of the fan-ins of the leaf's mux.
            const std::vector<unsigned int>& fanins = dev.get_route_fanins(hops.get_gid(leaf));
            EXPECT_NE(std::find(fanins.begin(), fanins.end(), hops.get_gid(hops.get_parent(leaf))), fanins.end());
            // Cumulative delay: the block's clock delay in every corner.
            DEV_PLACE_INFO p;
            ASSERT_TRUE(dev.get_place_info(static_cast<unsigned int>(a->get_location_index()), p));
            for (size_t c = 0; c < d->corners.size(); ++c) {
                const std::array<float, 4>& cum = hops.get_re_hop_delays(static_cast<int>(c)).get_re_hop(leaf);
                const DESIGN_CORNER_TIMING& k = d->corners[c];
                // Table order: max rise, max fall, min rise, min fall.
                const int expected[4] = {
                    k.clock_base[0] + k.clock_step[0] * (p.x + p.y), k.clock_base[2] + k.clock_step[2] * (p.x + p.y),
                    k.clock_base[1] + k.clock_step[1] * (p.x + p.y), k.clock_base[3] + k.clock_step[3] * (p.x + p.y)};
                // The corner values are whole picoseconds and the hop table holds seconds as
                // floats. 125 becomes 1.25e-10, and the tolerance is a thousandth of a picosecond.
                for (int v = 0; v < 4; ++v) EXPECT_NEAR(cum[static_cast<size_t>(v)], expected[v] * 1e-12, 1e-15);
                // No last-hop delay is configured in this import, so the hop from tap-off to mux
                // adds four zeros.
                EXPECT_EQ(design_clock_last_hop_delay(k, dev, hops.get_gid(hops.get_parent(leaf)), hops.get_gid(leaf)),
                          (std::array<int, 4>{}));
            }
        }
    // Without this the test would pass if no clock sink were found and the loop body never ran.
    EXPECT_GT(sinks, 1);
}

// A clock net's row clocks cover every sector row of the bounding box of its
// sinks and of the register sites on the routes its registers drive, sinks
// or not: a spine tap under the root, a buffer, a stage. Some routes leave
// the sinks' own box (toward the pads), and their sites get the clock too.
TEST(HostClockHops, RowClocksSpanTheRegionOfTheRegistersAndTheirRoutes)
{
    // Count the cases, out of three circuits times two placements, in which the routes enlarge the
    // box and in which the box holds rows without sinks.
    int grown = 0, gaps = 0;
    for (const char* name : {"s298", "s5378", "s9234"})
        for (const BLIF_PLACEMENT placement : {BLIF_PLACEMENT_WIRELENGTH, BLIF_PLACEMENT_FILE_ORDER}) {
            SCOPED_TRACE(std::string(name) + (placement == BLIF_PLACEMENT_FILE_ORDER ? " file-order" : ""));
            BLIF_IMPORT_OPTIONS options;
            options.placement = placement;
            std::unique_ptr<DESIGN> d =
                blif_import(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name + ".blif", options, nullptr);
            DEV_DEVICE& dev = *d->device;
            CURRENT_DEVICE current(&dev);
            DESIGN_TIMING t = design_build_timing(*d);
            const TDB_RE_HOP_MANAGER& hops = t.netlist->get_re_hop_manager();
            const CLK::BLOCK_DB& db = *CLK::obtain_block_db(&dev, false);
            const CDB_ATOM_OTERM* clock = nullptr;
            std::set<std::pair<int, int>> sink_rows, route_rows;  // (sector column, y)
            for (CDB_ATOM_NODE* a : d->atoms->nodes())
                for (const auto& term : a->iterms()) {
                    if (term->get_port_type() != DB_IPORT_CLK || term->get_source() == nullptr) continue;
                    // Ends as the source of the last clock sink seen. The rows are gathered over
                    // all sinks but only this source's tree is examined, so the comparison relies
                    // on each circuit having a single clock net.
                    clock = term->get_source();
                    DEV_PLACE_INFO p;
                    ASSERT_TRUE(dev.get_place_info(static_cast<unsigned int>(a->get_location_index()), p));
                    // Integer division turns a block column into a sector column: with sectors
                    // four wide, x = 5 gives 1.
                    sink_rows.insert({p.x / CLK::get_sector_columns(), p.y});
                    for (const auto& out : a->oterms()) {
                        const CDB_RE_ROUTE_TREE* tree = d->atoms->get_routing().find_tree(out.get());
                        // An output without a route tree adds no rows.
                        if (tree == nullptr) continue;
                        for (const CDB_RE_ROUTE_TREE::NODE& n : tree->nodes) {
                            DEV_ROUTE_INFO r;
                            // Only route nodes with a register site extend the region. A plain
                            // wire outside the sinks' box does not call for a clock there.
                            if (dev.get_route_info(n.gid, r) && r.has_register_site)
                                route_rows.insert({r.x / CLK::get_sector_columns(), r.y});
                        }
                    }
                }
            ASSERT_NE(clock, nullptr);
            std::set<unsigned int> spines;
            const int root = hops.get_root_hop_for_oterm(clock);
            // Visits the root's children through the sibling links. Each has to be a spine tap
            // with a buffer below it, and that buffer a stage below it, so no branch ends halfway.
            for (int h = hops.get_first_child(root); h != -1; h = hops.get_next_sibling(h)) {
                EXPECT_EQ(l_kind(dev, hops.get_gid(h)), DEV_ELEMENT_SPINE_TAP);
                const int buffer = hops.get_first_child(h);
                ASSERT_NE(buffer, -1);
                EXPECT_EQ(l_kind(dev, hops.get_gid(buffer)), DEV_ELEMENT_SCLK_TO_ROWCLK_BUF);
                EXPECT_NE(hops.get_first_child(buffer), -1);
                spines.insert(hops.get_gid(h));
            }
            // Turns a set of rows into the spine taps of their bounding box. The rows {(0, 1), (1,
            // 3)} span sector columns 0 to 1 and y 1 to 3, which gives six taps although only two
            // rows were passed in.
            auto box = [&](const std::set<std::pair<int, int>>& rows) {
                // The lower limits start above the upper ones, so an empty set yields no taps:
                // neither loop runs.
                int sx_lo = 1 << 30, sx_hi = -1, y_lo = 1 << 30, y_hi = -1;
                for (const auto& r : rows) {
                    sx_lo = std::min(sx_lo, r.first);
                    sx_hi = std::max(sx_hi, r.first);
                    y_lo = std::min(y_lo, r.second);
                    y_hi = std::max(y_hi, r.second);
                }
                std::set<unsigned int> taps;
                for (int y = y_lo; y <= y_hi; ++y)
                    for (int sx = sx_lo; sx <= sx_hi; ++sx)
                        taps.insert(
                            dev.get_spine_tap_gid(db.get_sclk_region_for_block(sx * CLK::get_sector_columns(), y), y));
                return taps;
            };
            std::set<std::pair<int, int>> rows = sink_rows;
            rows.insert(route_rows.begin(), route_rows.end());
            const std::set<unsigned int> expected = box(rows);
            EXPECT_EQ(spines, expected);
            // The box of all rows contains that of the sinks, so a smaller tap count means that
            // the routes really widened it.
            grown += box(sink_rows).size() < expected.size() ? 1 : 0;
            gaps += sink_rows.size() < expected.size() ? 1 : 0;
        }
    // The cases hold rows without registers, and routes beyond the sinks' box.
    EXPECT_GT(gaps, 0);
    EXPECT_GT(grown, 0);
}

// Each clock sink's clock input edge runs from the clock source, is tied to
// the sink's leaf hop and carries that hop's cumulative delay; the last clock
// hop only splits the delay between the leaf and the hops above it, so the
// clock arrivals stay those of a model without last hops.
TEST(HostClockHops, ClockInputEdgeCarriesItsLeafHopsCumulativeDelay)
{
    const std::string path = RTM_SOURCE_DIR "/examples/iscas89/s298.blif";
    std::unique_ptr<DESIGN> plain = blif_import(path, BLIF_IMPORT_OPTIONS{}, nullptr);
    std::unique_ptr<DESIGN> split = blif_import(path, BLIF_IMPORT_OPTIONS{}, nullptr);
    for (size_t c = 0; c < split->corners.size(); ++c) {
        const int k = static_cast<int>(c);
        // Set before design_build_timing so that the build sees it. The four values differ from
        // each other and shift with the corner (31, 23, 35, 21, then 32, 24, 36, 22), so a swapped
        // value or the wrong corner would show.
        split->corners[c].clock_last_hop = {31 + k, 23 + k, 35 + k, 21 + k};
    }
    CURRENT_DEVICE current(split->device.get());
    DESIGN_TIMING a = design_build_timing(*plain);
    DESIGN_TIMING b = design_build_timing(*split);
    ASSERT_TRUE(a.engine->perform_analysis(3));
    ASSERT_TRUE(b.engine->perform_analysis(3));
    const TDB_NETLIST& nl = *b.netlist;
    const TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    int sinks = 0;
    for (CDB_ATOM_NODE* atom : split->atoms->nodes())
        for (const auto& term : atom->iterms()) {
            if (term->get_port_type() != DB_IPORT_CLK || term->get_source() == nullptr) continue;
            SCOPED_TRACE(atom->get_string_hpath());
            ++sinks;
            const TDB_EDGE* e = nl.get_ic_edge_to_iterm(term.get());
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->get_src_node(&nl), nl.get_tdb_node_from_oterm(term->get_source()));
            const int leaf = hops.get_leaf_hop_for_iterm(term.get());
            EXPECT_EQ(nl.get_re_hop_for_ic_edge(e), leaf);
            for (int c = 0; c < nl.get_num_corners(); ++c) {
                const TDB_CORNER* corner = nl.get_corner(c);
                const std::array<float, 4>& cum = nl.get_re_hop_delays(corner).get_re_hop(leaf);
                int max_rise, min_rise, max_fall, min_fall;
                // The edge returns min rise before max fall, unlike the hop table, so the values
                // are put into table order before they are compared.
                e->get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
                // Table order: max rise, max fall, min rise, min fall.
                EXPECT_EQ((std::array<int, 4>{max_rise, max_fall, min_rise, min_fall}),
                          (std::array<int, 4>{static_cast<int>(std::lround(cum[0] * 1e12)),
                                              static_cast<int>(std::lround(cum[1] * 1e12)),
                                              static_cast<int>(std::lround(cum[2] * 1e12)),
                                              static_cast<int>(std::lround(cum[3] * 1e12))}));
                int own[4];
                // Reads the delay of the leaf hop alone, not the sum from the root. It must equal
                // the configured last hop, while the sum checked above still matches the edge.
                hops.get_hop_delays(leaf, c, own[0], own[1], own[2], own[3]);
                EXPECT_EQ((std::array<int, 4>{own[0], own[1], own[2], own[3]}), split->corners[c].clock_last_hop);
            }
        }
    EXPECT_GT(sinks, 1);
    // Same nodes in both builds: the same clock arrival at every register.
    int regs = 0;
    // A node id means the same register in both netlists because both come from the same file.
    // Corners are not interchangeable, so each engine is asked with a corner of its own netlist.
    for (int id = 0; id < nl.get_node_count(); ++id) {
        const TDB_NODE* n = nl.get_node(id);
        if (n == nullptr || !n->is_reg()) continue;
        for (int c = 0; c < nl.get_num_corners(); ++c) {
            const std::vector<STA_REG_CLOCK> got = b.engine->get_register_clocks(id, nl.get_corner(c));
            const std::vector<STA_REG_CLOCK> want = a.engine->get_register_clocks(id, a.netlist->get_corner(c));
            // An ASSERT, since the loop below indexes both vectors with the same i.
            ASSERT_EQ(got.size(), want.size()) << n->get_name();
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].late, want[i].late) << n->get_name();
                EXPECT_EQ(got[i].early, want[i].early) << n->get_name();
            }
            // Counts pairs of register and corner that have at least one clock, so that comparing
            // empty lists everywhere cannot pass.
            regs += got.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(regs, 1);
}

TEST(HostClockHops, HopChildrenInCreationOrderAndDeletedMarker)
{
    TDB_RE_HOP_MANAGER hops(1);
    // A parent of -1 makes a root.
    const int root = hops.create_hop(-1, DEV_ILLEGAL_GLOBAL_ID, 2);
    const int a = hops.create_hop(root, 1, 0);
    const int b = hops.create_hop(root, 2, 0);
    // c hangs below a and is created between b and d. It must not enter the root's chain, which
    // stays a, b, d.
    const int c = hops.create_hop(a, 3, 0);
    const int d = hops.create_hop(root, 4, 0);
    EXPECT_EQ(hops.get_first_child(root), a);
    EXPECT_EQ(hops.get_next_sibling(a), b);
    EXPECT_EQ(hops.get_next_sibling(b), d);
    EXPECT_EQ(hops.get_next_sibling(d), -1);
    EXPECT_EQ(hops.get_first_child(a), c);
    EXPECT_EQ(hops.get_first_child(c), -1);
    EXPECT_FALSE(hops.is_deleted(b));
    hops.set_deleted(b);
    EXPECT_TRUE(hops.is_deleted(b));
    // These hops were made by hand and tied to no terminal, so the lookups return -1 or null in
    // both directions.
    EXPECT_EQ(hops.get_root_hop_for_oterm(nullptr), -1);
    EXPECT_EQ(hops.get_oterm_for_re_hop(root), nullptr);
    EXPECT_EQ(hops.get_sink_iterm_for_leaf_hop(c), nullptr);
}

// A BLIF whose registers need more clocks in a row segment than it has
// channels fails naming the segment.
TEST(HostClockPlacement, RowSegmentTakesNoMoreClocksThanChannels)
{
    // An array and not a pointer to a literal, because mkdtemp writes the generated name into its
    // argument.
    char dir_template[] = "/tmp/clkplaceXXXXXX";
    const char* dir = mkdtemp(dir_template);
    ASSERT_NE(dir, nullptr);
    const std::string path = std::string(dir) + "/many.blif";
    {
        // The inner block closes the stream, so the text is on disk before blif_import opens the
        // file.
        std::ofstream out(path);
        out << ".model many\n.inputs";
        for (int i = 0; i < 8; ++i) out << " c" << i << " d" << i;
        out << "\n.outputs";
        for (int i = 0; i < 8; ++i) out << " q" << i;
        out << "\n";
        // Each latch gets a clock of its own, for example ".latch d0 q0 re c0 0", so eight
        // registers need eight clocks. A device built without set_clock_channels has six channels
        // per row.
        for (int i = 0; i < 8; ++i) out << ".latch d" << i << " q" << i << " re c" << i << " 0\n";
        out << ".end\n";
    }
    // Large sectors make a row segment long enough for all eight latches, and file order does not
    // spread them by clock. The size is a global setting, so it is put back below for the tests
    // that follow.
    CLK::set_sector_size(64, 64);
    BLIF_IMPORT_OPTIONS options;
    options.placement = BLIF_PLACEMENT_FILE_ORDER;
    try {
        blif_import(path, options, nullptr);
        ADD_FAILURE() << "placed";
    } catch (const DESIGN_INPUT_ERROR& e) {
        const std::string what = e.what();
        // rfind with position 0 tests for a prefix: the message has to begin with the file's path.
        EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
        EXPECT_NE(what.find("row segment X0-X"), std::string::npos) << what;
        EXPECT_NE(what.find("clock channels"), std::string::npos) << what;
    }
    CLK::set_sector_size(CLK::DEFAULT_SECTOR_COLUMNS, CLK::DEFAULT_SECTOR_ROWS);
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(path.c_str());
    rmdir(dir);
}

// The wirelength placer packs the registers of one clock per logic block.
TEST(HostClockPlacement, LogicBlockHoldsRegistersOfOneClock)
{
    char dir_template[] = "/tmp/clkpackXXXXXX";
    const char* dir = mkdtemp(dir_template);
    ASSERT_NE(dir, nullptr);
    const std::string path = std::string(dir) + "/two.blif";
    {
        // A shift chain whose stages alternate between two clocks.
        std::ofstream out(path);
        out << ".model two\n.inputs a ca cb\n.outputs q7\n";
        // Stage 0 reads the input a and each later one the output before it; even stages use ca
        // and odd ones cb. Neighbours in the chain attract each other by wirelength but never
        // share a clock, so a placer that ignored clocks would be drawn to mix them.
        for (int i = 0; i < 8; ++i)
            out << ".latch " << (i == 0 ? std::string("a") : "q" + std::to_string(i - 1)) << " q" << i << " re "
                << (i % 2 == 0 ? "ca" : "cb") << " 0\n";
        out << ".end\n";
    }
    std::unique_ptr<DESIGN> d = blif_import(path, BLIF_IMPORT_OPTIONS{}, nullptr);
    std::map<std::pair<int, int>, std::set<const CDB_ATOM_OTERM*>> block_clocks;
    for (CDB_ATOM_NODE* a : d->atoms->nodes()) {
        if (!a->is_ff() && a->get_kind() != CDB_ATOM_KIND_LATCH) continue;
        DEV_PLACE_INFO p;
        ASSERT_TRUE(d->device->get_place_info(static_cast<unsigned int>(a->get_location_index()), p));
        for (const auto& t : a->iterms())
            if (t->get_port_type() == DB_IPORT_CLK) block_clocks[{p.x, p.y}].insert(t->get_source());
    }
    // Two clocks need at least two blocks; this also rules out an empty map, for which the loop
    // below would check nothing.
    EXPECT_GE(block_clocks.size(), 2u);
    for (const auto& b : block_clocks) EXPECT_EQ(b.second.size(), 1u) << b.first.first << "," << b.first.second;
    std::remove(path.c_str());
    rmdir(dir);
}

// Every clock element, on devices of several shapes, is named by exactly one
// of the network's lookups; its record, role and fan-ins agree with them.
TEST(HostClockNumbering, LookupsAndElementsAgreeOnEveryShape)
{
    struct SHAPE
    {
        int columns, rows, sites, channels, sector_columns, sector_rows;
    };
    for (const SHAPE& s : {SHAPE{3, 1, 1, 1, 4, 4}, SHAPE{6, 3, 2, 6, 4, 4}, SHAPE{11, 7, 3, 5, 3, 2},
                           SHAPE{13, 2, 4, 9, 5, 3}, SHAPE{5, 4, 1, 3, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << s.columns << "x" << s.rows << " S" << s.sites << " C" << s.channels);
        // Global, so it is set before the device of this shape is built, and put back after the
        // loop.
        CLK::set_sector_size(s.sector_columns, s.sector_rows);
        DEV_DEVICE dev(s.columns, s.rows, s.sites);
        dev.set_clock_channels(s.channels);
        dev.add_lab_reg_site(1, 0, 0);
        // On the 3x1 shape this is block (1, 0) again, so that block gets two LAB register sites.
        dev.add_lab_reg_site(s.columns - 2, s.rows - 1, 2);
        // Spreads 70 elements over the grid by wrapping their coordinates. Those with i % 3 == 1
        // get no register site, which leaves 47 with one and mixes both sorts in the numbering.
        for (int i = 0; i < 70; ++i) dev.add_routing_element(i % s.columns, i % s.rows, DEV_RE_KIND_WIRE, i % 3 != 1);
        const CLK::BLOCK_DB& db = *CLK::obtain_block_db(&dev, false);
        // Every element named by a lookup, with the lookup's arguments.
        std::map<unsigned int, std::string> named;
        // emplace fails on a gid that is already present, and the message then names both
        // claimants. The ASSERT leaves only the lambda, so the outer test goes on.
        auto name = [&](unsigned int gid, const std::string& what) {
            ASSERT_NE(gid, DEV_ILLEGAL_GLOBAL_ID) << what;
            EXPECT_TRUE(named.emplace(gid, what).second) << what << " and " << named[gid];
        };
        for (int sector = 0; sector < db.get_num_sector_columns(); ++sector)
            for (int y = 0; y < s.rows; ++y) {
                const std::string at = std::to_string(sector) + "," + std::to_string(y);
                name(dev.get_spine_tap_gid(sector, y), "spine " + at);
                for (int c = 0; c < s.channels; ++c) {
                    name(dev.get_clock_buffer_gid(sector, y, c), "buffer " + at);
                    name(dev.get_row_clock_stage_gid(sector, y, c), "stage " + at);
                }
            }
        // Starts with the register locations that are not placement sites of a block; the
        // flip-flop and RAM sites are added below. A location present in both groups would be
        // named twice and fail.
        std::vector<unsigned int> locations = dev.get_register_location_gids();
        for (int x = 0; x < s.columns; ++x)
            for (int y = 0; y < s.rows; ++y) {
                for (int c = 0; c < s.channels; ++c)
                    name(dev.get_tapoff_gid(x, y, c), "tapoff " + std::to_string(x) + "," + std::to_string(y));
                for (int slot = 0; slot < 2 * s.sites; ++slot) {
                    DEV_PLACE_INFO p;
                    const unsigned int site = dev.get_site_gid(x, y, slot);
                    if (dev.get_place_info(site, p) && (p.kind == DEV_SITE_FF || p.kind == DEV_SITE_RAM))
                        locations.push_back(site);
                    else
                        EXPECT_EQ(dev.get_clock_mux_gid(site), DEV_ILLEGAL_GLOBAL_ID);
                }
            }
        for (unsigned int location : locations) name(dev.get_clock_mux_gid(location), "mux");
        int passes = 0;
        for (int n = 0; n < dev.get_num_clock_elements(); ++n) {
            const unsigned int gid = dev.get_clock_element_gid(n);
            DEV_CLOCK_ELEMENT e;
            ASSERT_TRUE(dev.get_clock_element(gid, e));
            DEV_ROUTE_INFO r;
            ASSERT_TRUE(dev.get_route_info(gid, r));
            const DEV_ROUTE_INFO* stored = dev.find_route_info(gid);
            ASSERT_NE(stored, nullptr);
            // The copy filled by get_route_info and the stored record from find_route_info must
            // agree field by field.
            EXPECT_EQ(std::make_tuple(stored->x, stored->y, stored->element, stored->route_index),
                      std::make_tuple(r.x, r.y, r.element, r.route_index));
            EXPECT_EQ(e.sector, db.get_sclk_region_for_block(r.x, r.y)) << n;
            EXPECT_EQ(e.sector_row, r.y);
            // Muxes and tap-offs are mapped back through their own lookups. Spine taps, buffers
            // and stages were named above and need nothing more here, so what remains must be the
            // pass-through muxes, which no lookup returns.
            if (r.element == DEV_ELEMENT_REG_CLKMUX) {
                EXPECT_EQ(dev.get_clock_mux_gid(e.location), gid);
            } else if (r.element == DEV_ELEMENT_ROW_CLOCK_TAPOFF) {
                EXPECT_EQ(dev.get_tapoff_gid(r.x, r.y, e.channel), gid);
            } else if (named.count(gid) == 0) {
                // The pass-through mux listed first by its channel's tap-offs.
                EXPECT_EQ(r.element, DEV_ELEMENT_SCLKMUX_RE);
                // A pass-through mux is numbered directly after the stage of its channel.
                EXPECT_EQ(dev.get_row_clock_stage_gid(e.sector, e.sector_row, e.channel), gid - 1);
                name(gid, "pass");
                ++passes;
            }
            for (unsigned int f : dev.get_route_fanins(gid)) EXPECT_TRUE(dev.has_route_fanin(gid, f)) << n;
            EXPECT_FALSE(dev.has_route_fanin(gid, gid));
        }
        // Names are unique, so equal sizes mean that each element was named exactly once.
        EXPECT_EQ(named.size(), static_cast<size_t>(dev.get_num_clock_elements()));
        // Each full group of four channels brings one pass-through mux per sector row. Six
        // channels give 1, nine give 2, and three give none. The 6x3 shape has two sector columns,
        // so it expects 2 * 3 * 1 = 6.
        EXPECT_EQ(passes, db.get_num_sector_columns() * s.rows * (s.channels / 4));
    }
    CLK::set_sector_size(CLK::DEFAULT_SECTOR_COLUMNS, CLK::DEFAULT_SECTOR_ROWS);
}

// An element asked for again right after the network was numbered again is
// decoded in the new numbering: each answer is that of a device that never
// knew the old one.
TEST(HostClockNumbering, AnElementAskedForAgainUnderANewSectorSizeIsDecodedAfresh)
{
    const auto decoded = [](const DEV_DEVICE& dev, unsigned int gid) {
        DEV_CLOCK_ELEMENT e;
        DEV_ROUTE_INFO r;
        const bool found = dev.get_clock_element(gid, e) && dev.get_route_info(gid, r);
        return std::make_tuple(found, e.sector, e.sector_row, e.channel, e.location, r.x, r.y, r.element);
    };
    // Both devices get the same channels and elements, so a gid means the same on both.
    const auto make = [](DEV_DEVICE& dev) {
        dev.set_clock_channels(5);
        for (int i = 0; i < 20; ++i) dev.add_routing_element(i % 9, i % 5, DEV_RE_KIND_WIRE, i % 2 == 0);
    };
    DEV_DEVICE dev(9, 5, 2), fresh(9, 5, 2);
    make(dev);
    make(fresh);
    int renumbered = 0;
    for (int n = 0; n < 200; n += 7) {
        SCOPED_TRACE(n);
        CLK::set_sector_size(4, 4);
        const unsigned int gid = dev.get_clock_element_gid(n);
        const auto old_numbering = decoded(dev, gid);
        CLK::set_sector_size(2, 3);
        const auto now = decoded(dev, gid);
        EXPECT_EQ(now, decoded(fresh, gid));
        // Some gids may decode alike under both sizes and prove nothing. Of the 29 tried, more
        // than ten have to change for the test to count.
        if (now != old_numbering) ++renumbered;
    }
    EXPECT_GT(renumbered, 10);
    CLK::set_sector_size(CLK::DEFAULT_SECTOR_COLUMNS, CLK::DEFAULT_SECTOR_ROWS);
}

// Fan-ins added to clock elements stay with their gids when the network is
// numbered again for another sector size; a gid that names nothing then has
// none.
TEST(HostClockNumbering, AddedFaninsSurviveANewSectorSize)
{
    DEV_DEVICE dev(9, 5, 2);
    const unsigned int wire = dev.add_routing_element(2, 2, DEV_RE_KIND_WIRE, true);
    // The highest clock gid under the default size, chosen because it is the first to drop out
    // when the network shrinks.
    const unsigned int last = dev.get_clock_element_gid(dev.get_num_clock_elements() - 1);
    const unsigned int tapoff = dev.get_tapoff_gid(1, 0, 0);
    dev.add_route_fanin(last, wire);
    dev.add_route_fanin(tapoff, wire);
    // With nine columns, sectors two wide give five sector columns.
    CLK::set_sector_size(2, 3);
    // Narrower sectors: more spine taps and buffers, so the last gid lies
    // within the network and the first tap-off's gid names another element.
    EXPECT_GT(dev.get_clock_element_gid(dev.get_num_clock_elements() - 1), last);
    for (unsigned int gid : {last, tapoff}) {
        const std::vector<unsigned int>& fanins = dev.get_route_fanins(gid);
        ASSERT_FALSE(fanins.empty());
        // The network's own fan-ins are made anew for whatever element the gid now names, and the
        // added one comes after them.
        EXPECT_EQ(fanins.back(), wire);
        EXPECT_TRUE(dev.has_route_fanin(gid, wire));
    }
    // One sector now covers the whole 9x5 grid, so there are fewer spine taps, buffers and stages,
    // and the numbering ends before last. The lookups must then answer with an empty list, false
    // and null, although a fan-in was once added to that gid.
    CLK::set_sector_size(20, 20);
    EXPECT_LT(dev.get_clock_element_gid(dev.get_num_clock_elements() - 1), last);
    EXPECT_TRUE(dev.get_route_fanins(last).empty());
    EXPECT_FALSE(dev.has_route_fanin(last, wire));
    EXPECT_EQ(dev.find_route_info(last), nullptr);
    CLK::set_sector_size(CLK::DEFAULT_SECTOR_COLUMNS, CLK::DEFAULT_SECTOR_ROWS);
}
