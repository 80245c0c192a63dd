// The clock utility's clock delays of a node: the analysis' own clock
// arrivals, following the clock network's delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"

namespace {

// Checks the clock delays that a utility reports per node against the register clock entries of
// the timing engine behind it, on a small imported netlist. The fixture imports the design, builds
// its timing and runs the analysis before it creates the utility. One test compares each
// register's earliest and latest arrival with the engine's entries; the other raises a delay, runs
// the analysis again and expects the same utility to follow. The constant is what both outputs
// must hold when the node has no arrival for the clock asked for.
constexpr int l_none = static_cast<int>(0x80000001u);

class StaClockUtil : public testing::Test
{
protected:
    void SetUp() override
    {
        BLIF_IMPORT_OPTIONS options;
        m_design = blif_import(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif", options, nullptr);
        m_timing = design_build_timing(*m_design);
        ASSERT_TRUE(m_timing.engine->perform_analysis(3));
        m_util = std::make_unique<STA_CLOCK_UTIL>(m_timing.engine.get());
    }
    const TDB_NETLIST& netlist() const { return *m_timing.netlist; }

    // Members are destroyed in reverse order, so the utility, which is given a raw engine pointer,
    // goes before the timing that owns the engine.
    std::unique_ptr<DESIGN> m_design;
    DESIGN_TIMING m_timing;
    std::unique_ptr<STA_CLOCK_UTIL> m_util;
};

TEST_F(StaClockUtil, RegisterDelaysAreItsClockArrivals)
{
    const TDB_CORNER* corner = netlist().get_current_internal_corner();
    int registers = 0;
    for (int id = 0; id < netlist().get_node_count(); ++id) {
        const TDB_NODE* n = netlist().get_node(id);
        if (n == nullptr) continue;
        int min = 0, max = 0;
        if (!n->is_reg()) {
            if (!n->is_pin()) {
                m_util->get_min_max_clock_delay(n, 0, min, max);
                EXPECT_EQ(min, l_none) << id;
                EXPECT_EQ(max, l_none) << id;
            }
            continue;
        }
        ++registers;
        const std::vector<STA_REG_CLOCK> entries = m_timing.engine->get_register_clocks(id, corner);
        ASSERT_FALSE(entries.empty()) << id;
        for (int clock : m_util->get_clock_ids(n)) {
            // A clock may have several entries at one register, so the least early and the
            // greatest late are taken. With no matching entry the seeds stay crossed and the order
            // check below cannot pass along with the equalities.
            int early = INT32_MAX, late = INT32_MIN;
            for (const STA_REG_CLOCK& rc : entries)
                if (rc.clock == clock) {
                    early = std::min(early, rc.early);
                    late = std::max(late, rc.late);
                }
            m_util->get_min_max_clock_delay(n, clock, min, max);
            EXPECT_EQ(min, early) << id;
            EXPECT_EQ(max, late) << id;
            EXPECT_LE(min, max) << id;
            EXPECT_GT(max, 0) << "the clock network has delay";
        }
        // Both variables still hold earlier values here, so the call has to overwrite them.
        m_util->get_min_max_clock_delay(n, 7, min, max);
        EXPECT_EQ(min, l_none) << "a clock that does not reach the register";
        EXPECT_EQ(max, l_none);
    }
    // Without a register the loop would compare no arrivals and still pass.
    EXPECT_GT(registers, 0);
}

TEST_F(StaClockUtil, DelayAddedOnARegistersClockEdgeMovesItsLatestArrival)
{
    const TDB_NODE* reg = nullptr;
    for (int id = 0; id < netlist().get_node_count() && reg == nullptr; ++id)
        if (netlist().get_node(id) != nullptr && netlist().get_node(id)->is_reg()) reg = netlist().get_node(id);
    ASSERT_NE(reg, nullptr);
    TDB_EDGE* clock_edge = *reg->begin_clock_edges();
    ASSERT_NE(clock_edge, nullptr);
    const int clock = m_util->get_clock_ids(reg).front();
    int min_before = 0, max_before = 0;
    m_util->get_min_max_clock_delay(reg, clock, min_before, max_before);

    // Only the maximum delay grows, so the late arrival moves by 37 and the early one stays.
    clock_edge->set_or_add_delay(37, TDB_MAX, TDB_DELAY_EDGE_BOTH, true, netlist().get_current_internal_corner());
    ASSERT_TRUE(m_timing.engine->perform_analysis(3));
    int min = 0, max = 0;
    m_util->get_min_max_clock_delay(reg, clock, min, max);
    EXPECT_EQ(max, max_before + 37);
    EXPECT_EQ(min, min_before);
}

}  // namespace
