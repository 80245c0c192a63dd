// The routing-register clock legality model: regions of routing-register
// sites by row-clock tap-off block, the region limit, the order of regions,
// clocks and gids, the excess count, replacement on a second place, and the
// registers the fit placed, and a gid read again on another device.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/clk/clk.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/lchip/lchip.h"
#include "host/msg/msg.h"

namespace {

// A 9x8 device (sectors of 4x4 blocks: columns 0-3, 4-7 and 8; rows 0-3
// and 4-7) with three clock sources and routing registers placed by tests.
class HostLchip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CLK::reset_block_db_overrides();
        DMGR_UTILITY::set_current_device(&m_device);
        for (int c = 0; c < 3; ++c) {
            CDB_ATOM_NODE* a = m_atoms.create_atom(CDB_ATOM_KIND_INPUT, "clk" + std::to_string(c));
            m_clocks.push_back(m_atoms.add_oterm(a, DB_OPORT_COMBOUT, 0, "o"));
        }
        m_chip.set_atom_netlist(&m_atoms);
    }
    void TearDown() override { DMGR_UTILITY::set_current_device(nullptr); }

    unsigned int reg(int x, int y) { return m_device.add_routing_element(x, y, DEV_RE_KIND_WIRE, true); }
    // The tap-off block of a routing register: the region the model should use.
    int block_of(unsigned int gid) const
    {
        const std::vector<unsigned int> muxes = DRIX::UTIL(&m_device).get_drix_clk_muxes(gid);
        EXPECT_EQ(muxes.size(), 1u);
        const CLK::BLOCK_DB* db = CLK::obtain_block_db(&m_device, 0);
        const std::vector<unsigned int>& taps = m_device.get_route_fanins(muxes.at(0));
        EXPECT_FALSE(taps.empty());
        return db->get_block_id(db->get_node_id(taps.at(0)));
    }
    using CLOCK = LCHIP_DRIX_CONFLICT::CLOCK;

    DEV_DEVICE m_device{9, 8, 2};
    CDB_ATOM_NETLIST m_atoms;
    CDB_CHIP_DB_ENTRY m_chip;
    std::vector<const CDB_ATOM_OTERM*> m_clocks;
};

}  // namespace

TEST_F(HostLchip, RegionsFollowTheTapoffBlocks)
{
    const unsigned int a = reg(1, 0), b = reg(3, 0), c = reg(5, 0), d = reg(1, 1);
    EXPECT_EQ(block_of(a), block_of(b));  // one sector row
    EXPECT_NE(block_of(a), block_of(c));  // next sector
    EXPECT_NE(block_of(a), block_of(d));  // next row
    EXPECT_NE(block_of(c), block_of(d));

    m_device.set_drix_region_clock_limit(1);
    LCHIP_DRIX_MANAGER m(&m_chip);
    // Two clocks per region only where a and b share one.
    m.place(a, m_clocks[0], false, true);
    m.place(c, m_clocks[0], false, true);
    m.place(d, m_clocks[1], false, true);
    EXPECT_TRUE(m.get_illegal_drix_re_gids().empty());
    m.place(b, m_clocks[1], false, true);
    const std::vector<LCHIP_DRIX_CONFLICT> out = m.get_illegal_drix_re_gids();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].get_region(), block_of(a));
    EXPECT_EQ(out[0].get_type(), LCHIP_DRIX_CONFLICT::TYPE_TAPOFF_BLOCK_CLOCK_OVERUSE);
    EXPECT_EQ(out[0].get_num_clocks_to_remove(), 1u);
    const std::vector<CLOCK> expected = {CLOCK{m_clocks[0], false, {a}}, CLOCK{m_clocks[1], false, {b}}};
    EXPECT_EQ(out[0].get_clocks(), expected);
}

TEST_F(HostLchip, ExcessCountsDistinctClockPolarityPairsAgainstTheLimit)
{
    const unsigned int r[] = {reg(1, 2), reg(2, 2), reg(3, 2), reg(1, 2), reg(2, 2)};
    struct CASE
    {
        int limit;                                 // 0: the default
        std::vector<std::pair<int, bool>> clocks;  // per register: clock, inverted
        unsigned int excess;                       // 0: legal
    };
    const CASE cases[] = {
        {1, {{0, false}, {0, false}, {0, false}}, 0},
        {1, {{0, false}, {0, true}}, 1},  // polarity makes a pair of its own
        {2, {{0, false}, {1, false}, {2, false}, {0, true}}, 2},
        {3, {{0, false}, {1, false}, {2, false}, {0, true}, {2, false}}, 1},
        {4, {{0, false}, {1, false}, {2, false}, {0, true}}, 0},
        {0, {{0, false}, {1, false}, {2, false}, {0, true}, {1, true}}, 0},  // six channels
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.limit);
        m_device.set_drix_region_clock_limit(c.limit);
        LCHIP_DRIX_MANAGER m(&m_chip);
        for (size_t i = 0; i < c.clocks.size(); ++i)
            m.place(r[i], m_clocks[c.clocks[i].first], c.clocks[i].second, true);
        const std::vector<LCHIP_DRIX_CONFLICT> out = m.get_illegal_drix_re_gids();
        if (c.excess == 0) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].get_num_clocks_to_remove(), c.excess);
    }
    EXPECT_EQ(m_device.get_drix_region_clock_limit(), m_device.get_clock_channels());
}

TEST_F(HostLchip, RegionsComeInOrderWithClocksAndGidsInPlacementOrder)
{
    m_device.set_drix_region_clock_limit(1);
    // Three regions, placed out of region order; one stays legal.
    const unsigned int p = reg(6, 5), q = reg(5, 5), s = reg(2, 3), t = reg(1, 3), u = reg(1, 7), v = reg(3, 7),
                       w = reg(3, 3);
    LCHIP_DRIX_MANAGER m(&m_chip);
    m.place(p, m_clocks[2], false, true);
    m.place(t, m_clocks[1], true, true);
    m.place(s, m_clocks[0], false, true);
    m.place(q, m_clocks[1], false, true);
    m.place(w, m_clocks[1], true, true);
    m.place(u, m_clocks[0], false, true);
    m.place(v, m_clocks[0], false, true);
    std::vector<LCHIP_DRIX_CONFLICT> out = m.get_illegal_drix_re_gids();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_LT(out[0].get_region(), out[1].get_region());
    std::map<int, std::vector<CLOCK>> expected = {
        {block_of(p), {CLOCK{m_clocks[2], false, {p}}, CLOCK{m_clocks[1], false, {q}}}},
        {block_of(t), {CLOCK{m_clocks[1], true, {t, w}}, CLOCK{m_clocks[0], false, {s}}}},
    };
    for (const LCHIP_DRIX_CONFLICT& c : out) {
        SCOPED_TRACE(c.get_region());
        ASSERT_TRUE(expected.count(c.get_region()));
        EXPECT_EQ(c.get_clocks(), expected[c.get_region()]);
    }

    // A second place of a gid replaces the first and comes last.
    m.place(t, m_clocks[0], false, true);
    out = m.get_illegal_drix_re_gids();
    ASSERT_EQ(out.size(), 2u);
    expected[block_of(t)] = {CLOCK{m_clocks[0], false, {s, t}}, CLOCK{m_clocks[1], true, {w}}};
    for (const LCHIP_DRIX_CONFLICT& c : out) EXPECT_EQ(c.get_clocks(), expected[c.get_region()]);
    m.place(w, m_clocks[0], false, true);
    out = m.get_illegal_drix_re_gids();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].get_region(), block_of(p));

    m.unplace_all();
    EXPECT_EQ(m.get_num_placed(), 0u);
    EXPECT_TRUE(m.get_illegal_drix_re_gids().empty());
}

TEST_F(HostLchip, InitializePlacesTheRoutingRegistersTheFitPlaced)
{
    m_device.set_drix_region_clock_limit(1);
    const unsigned int a = reg(1, 4), b = reg(2, 4), c = reg(3, 4);
    struct REG
    {
        unsigned int gid;
        int clock;  // -1: unclocked
        bool marked;
        bool inverted;
    };
    // Only marked registers count; an unclocked one needs no clock.
    const REG regs[] = {{a, 0, true, false}, {b, 1, true, true}, {c, 2, false, false}, {c, -1, true, false}};
    for (const REG& r : regs) {
        CDB_ATOM_NODE* ff = m_atoms.create_atom(CDB_ATOM_KIND_FF, "ff" + std::to_string(m_atoms.num_atoms()));
        CDB_ATOM_ITERM* clk = m_atoms.add_iterm(ff, DB_IPORT_CLK, 0, "clk");
        m_atoms.add_oterm(ff, DB_OPORT_REG_OUT, 0, "q");
        if (r.clock >= 0) m_atoms.connect(const_cast<CDB_ATOM_OTERM*>(m_clocks[static_cast<size_t>(r.clock)]), clk);
        if (r.marked) ff->set_element_kind(CUT_REGISTER_KIND_DRIX);
        ff->set_clock_inverted(r.inverted);
        ff->set_location_index(static_cast<int>(r.gid));
    }
    LCHIP_DRIX_MANAGER m(&m_chip);
    m.initialize(false, false, false);
    EXPECT_EQ(m.get_num_placed(), 0u);
    m.initialize(true, false, false);
    EXPECT_EQ(m.get_num_placed(), 2u);
    const std::vector<LCHIP_DRIX_CONFLICT> out = m.get_illegal_drix_re_gids();
    ASSERT_EQ(out.size(), 1u);
    const std::vector<CLOCK> expected = {CLOCK{m_clocks[0], false, {a}}, CLOCK{m_clocks[1], true, {b}}};
    EXPECT_EQ(out[0].get_clocks(), expected);
}

TEST_F(HostLchip, BadCallsAreInternalErrorsAndTypesHaveTexts)
{
    LCHIP_DRIX_MANAGER m(&m_chip);
    const unsigned int plain = m_device.add_routing_element(1, 0, DEV_RE_KIND_WIRE, false);
    EXPECT_THROW(m.place(plain, m_clocks[0], false, true), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(m.place(reg(1, 0), nullptr, false, true), MSG_INTERNAL_ERROR_EXCEPTION);
    try {
        m.initialize(true, true, false);
        ADD_FAILURE() << "no error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "not built yet: LCHIP_DRIX_MANAGER::initialize");
    }
    EXPECT_STREQ(LCHIP_DRIX_MANAGER::describe_conflict_type(LCHIP_DRIX_CONFLICT::TYPE_TAPOFF_BLOCK_CLOCK_OVERUSE),
                 "more clocks than the row-clock tap-off block brings in");
    EXPECT_STREQ(LCHIP_DRIX_MANAGER::describe_conflict_type(static_cast<LCHIP_DRIX_CONFLICT::TYPE>(77)),
                 "unknown conflict type");
}

TEST_F(HostLchip, CanPlaceNamesTheConflictAndLeavesThePlacements)
{
    using TYPE = LCHIP_DRIX_CONFLICT::TYPE;
    m_device.set_drix_region_clock_limit(1);
    const unsigned int a = reg(1, 0), b = reg(3, 0), same_block = reg(1, 0);
    const unsigned int plain = m_device.add_routing_element(1, 0, DEV_RE_KIND_WIRE, false);
    LCHIP_DRIX_MANAGER m(&m_chip);
    TYPE type = LCHIP_DRIX_CONFLICT::TYPE_NONE;
    // Static: no clock reaches a location without a register site.
    EXPECT_FALSE(m.can_place(plain, m_clocks[0], false, false, &type));
    EXPECT_EQ(type, LCHIP_DRIX_CONFLICT::TYPE_NO_CLOCK_TAPOFF);

    EXPECT_TRUE(m.place(a, m_clocks[0], false, true));
    // The region's one clock: the same clock fits, another does not (3),
    // nor the other polarity.
    EXPECT_TRUE(m.can_place(b, m_clocks[0], false, false, &type));
    EXPECT_FALSE(m.can_place(b, m_clocks[1], false, false, &type));
    EXPECT_EQ(type, LCHIP_DRIX_CONFLICT::TYPE_TAPOFF_BLOCK_CLOCK_OVERUSE);
    EXPECT_FALSE(m.can_place(b, m_clocks[0], true, false, &type));
    // A gid does not conflict with its own placement.
    EXPECT_TRUE(m.can_place(a, m_clocks[1], false, false, &type));

    // With the region check, a block's clock line takes one clock (5),
    // whatever the region's limit.
    m_device.set_drix_region_clock_limit(4);
    EXPECT_TRUE(m.can_place(same_block, m_clocks[1], false, false, &type));
    EXPECT_FALSE(m.can_place(same_block, m_clocks[1], false, true, &type));
    EXPECT_EQ(type, LCHIP_DRIX_CONFLICT::TYPE_CLOCK_MUX_TAKEN);
    EXPECT_TRUE(m.can_place(same_block, m_clocks[0], false, true, &type));

    // place answers as can_place did and records the refused placement too.
    m_device.set_drix_region_clock_limit(1);
    EXPECT_FALSE(m.place(b, m_clocks[1], false, false));
    EXPECT_EQ(m.get_num_placed(), 2u);
    EXPECT_EQ(m.get_illegal_drix_re_gids().size(), 1u);
    m.unplace(b);
    m.unplace(b);
    EXPECT_EQ(m.get_num_placed(), 1u);
    EXPECT_TRUE(m.get_illegal_drix_re_gids().empty());
    for (TYPE t : {LCHIP_DRIX_CONFLICT::TYPE_NO_CLOCK_TAPOFF, LCHIP_DRIX_CONFLICT::TYPE_CLOCK_MUX_TAKEN})
        EXPECT_STRNE(LCHIP_DRIX_MANAGER::describe_conflict_type(t), "unknown conflict type");
}

TEST_F(HostLchip, CommittedPlacementsOutliveTheirManager)
{
    const unsigned int a = reg(1, 0), b = reg(5, 0);
    {
        LCHIP_DRIX_MANAGER m(&m_chip);
        m.place(a, m_clocks[0], false, true);
    }
    // Uncommitted placements go with the manager.
    {
        LCHIP_DRIX_MANAGER m(&m_chip);
        m.initialize(true, false, false);
        EXPECT_EQ(m.get_num_placed(), 0u);
        m.place(b, m_clocks[1], true, true);
        m.place(a, m_clocks[0], false, true);
        m.commit_clock_routing();
    }
    EXPECT_EQ(LCHIP_DRIX_MANAGER::get_num_committed(&m_chip), 2u);
    LCHIP_DRIX_MANAGER m(&m_chip);
    m.initialize(true, false, false);
    EXPECT_EQ(m.get_num_placed(), 2u);
    // b's clock is kept with its polarity: another polarity there conflicts.
    m_device.set_drix_region_clock_limit(1);
    EXPECT_FALSE(m.can_place(reg(5, 1 - 1), m_clocks[1], false, false));
    // Another chip has none.
    CDB_CHIP_DB_ENTRY other;
    EXPECT_EQ(LCHIP_DRIX_MANAGER::get_num_committed(&other), 0u);
}

TEST_F(HostLchip, AnswersFollowReplacementsAndUnplacements)
{
    using TYPE = LCHIP_DRIX_CONFLICT::TYPE;
    m_device.set_drix_region_clock_limit(1);
    const unsigned int a = reg(1, 0), b = reg(3, 0), same_block = reg(1, 0);
    LCHIP_DRIX_MANAGER m(&m_chip);
    TYPE type = LCHIP_DRIX_CONFLICT::TYPE_NONE;
    // Asked before its placement, the gid answers as place does after.
    EXPECT_TRUE(m.can_place(a, m_clocks[0], false, true, &type));
    EXPECT_TRUE(m.place(a, m_clocks[0], false, true));
    // Replaced under another clock: the region and the block's clock line
    // now hold that clock only.
    EXPECT_TRUE(m.place(a, m_clocks[1], false, true));
    EXPECT_EQ(m.get_num_placed(), 1u);
    EXPECT_FALSE(m.can_place(b, m_clocks[0], false, false, &type));
    EXPECT_EQ(type, LCHIP_DRIX_CONFLICT::TYPE_TAPOFF_BLOCK_CLOCK_OVERUSE);
    EXPECT_TRUE(m.can_place(b, m_clocks[1], false, false, &type));
    m_device.set_drix_region_clock_limit(4);
    EXPECT_FALSE(m.can_place(same_block, m_clocks[0], false, true, &type));
    EXPECT_EQ(type, LCHIP_DRIX_CONFLICT::TYPE_CLOCK_MUX_TAKEN);
    EXPECT_TRUE(m.can_place(same_block, m_clocks[1], false, true, &type));

    // Unplaced: nothing is left of it.
    m.unplace(a);
    m_device.set_drix_region_clock_limit(1);
    EXPECT_TRUE(m.can_place(b, m_clocks[0], false, false, &type));
    EXPECT_TRUE(m.can_place(same_block, m_clocks[0], false, true, &type));
    EXPECT_TRUE(m.get_illegal_drix_re_gids().empty());

    // Placed again: a later refused placement beside it conflicts with it.
    EXPECT_TRUE(m.place(a, m_clocks[0], false, true));
    EXPECT_FALSE(m.place(b, m_clocks[1], false, false));
    const std::vector<LCHIP_DRIX_CONFLICT> out = m.get_illegal_drix_re_gids();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].get_region(), block_of(a));
    EXPECT_EQ(out[0].get_clocks(), (std::vector<CLOCK>{CLOCK{m_clocks[0], false, {a}}, CLOCK{m_clocks[1], false, {b}}}));
}

TEST_F(HostLchip, AGidIsReadAgainOnAnotherDevice)
{
    using TYPE = LCHIP_DRIX_CONFLICT::TYPE;
    // The same gid: a register location here, a wire without a site there.
    const unsigned int a = reg(1, 0);
    DEV_DEVICE other{9, 8, 2};
    ASSERT_EQ(other.add_routing_element(1, 0, DEV_RE_KIND_WIRE, false), a);
    LCHIP_DRIX_MANAGER m(&m_chip);
    TYPE type = LCHIP_DRIX_CONFLICT::TYPE_NONE;
    EXPECT_TRUE(m.can_place(a, m_clocks[0], false, true, &type));
    DMGR_UTILITY::set_current_device(&other);
    EXPECT_FALSE(m.can_place(a, m_clocks[0], false, true, &type));
    EXPECT_EQ(type, LCHIP_DRIX_CONFLICT::TYPE_NO_CLOCK_TAPOFF);
    EXPECT_FALSE(m.place(a, m_clocks[0], false, false));
    EXPECT_TRUE(m.get_illegal_drix_re_gids().empty());  // in no region
    DMGR_UTILITY::set_current_device(&m_device);
    m.unplace(a);
    EXPECT_TRUE(m.can_place(a, m_clocks[0], false, true, &type));
    EXPECT_TRUE(m.place(a, m_clocks[0], false, true));
    EXPECT_EQ(m.get_num_placed(), 1u);
}
