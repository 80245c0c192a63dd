// The clock network's gid self-check: one gid at a time on hand-built
// chains, and the whole device of a bundled example.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/clk/clk.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/dygr/dygr.h"
#include "rtm/clock/rtm_clock_map_check.h"
#include "rtm/clock/rtm_clock_map_walks.h"
#include "rtm/config/rtm_cfg.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using namespace RTM_CLOCK_MAP_WALKS;

std::string iscas(const char* name) { return std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name; }

// Fixture that owns a loaded s27 design and the collections l_check_gid works on. Tests hang
// hand-made routing elements on the device at (0, 0) and pass single gids to check().
class RtmClockMapCheck : public testing::Test
{
protected:
    void SetUp() override
    {
        std::unique_ptr<DESIGN> design = design_load(iscas("s27.blif"), {}, nullptr);
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        // The check reports through debug lines, so the channel has to be on. Clearing the records
        // afterwards drops what loading wrote, and lines() starts out empty.
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    void TearDown() override
    {
        msg_set_debug_channel("rtm", -1);
        // Node and block records are set through static calls and not on this session, so they are
        // dropped here to keep them out of the next test.
        CLK::reset_block_db_overrides();
        cfg_clear_all();
        m_session.reset();
    }

    DEV_DEVICE& device() { return *m_session->design().device; }

    // A chain is built from the top down: the fanin is the element above, which must exist
    // already. Leaving it out gives an element with no driver.
    unsigned int element(int kind, unsigned int fanin = DEV_ILLEGAL_GLOBAL_ID)
    {
        const unsigned int gid = device().add_routing_element(0, 0, static_cast<DEV_RE_KIND>(kind), false);
        if (fanin != DEV_ILLEGAL_GLOBAL_ID) device().add_route_fanin(gid, fanin);
        return gid;
    }
    unsigned int tapoff(int block, unsigned int above)
    {
        const unsigned int gid = element(l_rowclk_tapoff_kind, above);
        CLK::BLOCK_DB::set_node(gid, m_next_node++, block, 4, 14);
        return gid;
    }
    // A spine tap with a block-database record.
    unsigned int spine(int block, int direction = 0, int node_type = 0, int block_type = 0, bool known = true)
    {
        const unsigned int gid = element(l_spine_tap_kind);
        // With known false the gid gets no node record, which is how a test reaches the "no node
        // id" line.
        if (known) CLK::BLOCK_DB::set_node(gid, m_next_node++, block, direction, node_type);
        // Block -1 stands for a node without a block, so there is nothing to give a type to.
        if (block != -1) CLK::BLOCK_DB::set_block_type(block, block_type);
        return gid;
    }

    // The same four collections go into each call, so a result depends on the gids checked earlier
    // in the test. The order of calls matters.
    bool check(unsigned int gid)
    {
        return l_check_gid(gid, m_util, l_get_die_info(), *CLK::obtain_block_db(&device(), false), m_tapoffs, m_spines,
                           m_mux_block, m_block_muxes);
    }
    // The debug lines written since the last call.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out = debug_line_texts();
        msg_clear_records();
        return out;
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
    // Starts on a null device because the session does not exist yet at construction; the tests
    // that call check() assign a real one first.
    DRIX::UTIL m_util{nullptr};
    RTM_CLOCK_MAP_GID_SET m_tapoffs;
    RTM_CLOCK_MAP_GID_SET m_spines;
    // The block that first claimed a mux, by mux gid. A later tap-off of another block that
    // reaches the same mux is an error.
    KTL_HASH_LITE<unsigned int, int> m_mux_block;
    // The reverse view: the distinct muxes of a block, in the order the checks met them.
    KTL_HASH_LITE<int, std::vector<unsigned int>> m_block_muxes;
    int m_next_node = 80000;
};

TEST_F(RtmClockMapCheck, ATapOffChainPassesOnceAndItsMuxesAreCollected)
{
    m_util = DRIX::UTIL(&device());
    const unsigned int s = spine(7);
    const unsigned int m1 = element(l_sclk_to_rowclk_buf_kind, s);
    // The full chain from the top is spine tap, mux, row clock, tap-off. The later tap-offs sit
    // directly on a mux, which must pass as well.
    const unsigned int t1 = tapoff(100, element(l_rowclk_kind, m1));
    EXPECT_TRUE(check(t1));
    EXPECT_TRUE(check(t1));  // a seen tap-off
    // A second tap-off of the block with a mux of its own, under the seen
    // spine tap.
    const unsigned int m2 = element(l_sclk_to_rowclk_buf_kind, s);
    EXPECT_TRUE(check(tapoff(100, m2)));
    // m1 is listed once although t1 was checked twice, so a repeated tap-off adds nothing.
    EXPECT_EQ(m_block_muxes.find(100)->second, (std::vector<unsigned int>{m1, m2}));
    EXPECT_TRUE(lines().empty());
    // The first mux under another block.
    const unsigned int t3 = tapoff(200, m1);
    EXPECT_FALSE(check(t3));
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 1u);
    // The block that claimed the mux first comes before the new one. rfind with position 0 is a
    // starts-with test, so the text after the dash is left open.
    EXPECT_EQ(written[0].rfind("   ERROR: 100 != 200 for " + l_get_gid_string(t3, l_get_die_info()) + " - ", 0), 0u);
}

TEST_F(RtmClockMapCheck, EachBrokenStageHasItsLine)
{
    m_util = DRIX::UTIL(&device());
    struct CASE
    {
        const char* what;
        unsigned int spine;  // above the mux; -1 for a tap-off without one
        bool with_mux;
        const char* line;
    };
    // Each row breaks one stage and leaves the stages before it whole, so exactly one line is
    // expected. Direction 4, node type 14 and block type 6 on a spine tap are reported as missing,
    // although tapoff() gives its own records 4 and 14 without complaint.
    const CASE cases[] = {
        {"no mux", spine(1), false, "   ERROR: no rowclk_mux for drix "},
        {"no spine", DEV_ILLEGAL_GLOBAL_ID, true, "   ERROR: no spine_tap for drix "},
        {"unknown spine", spine(2, 0, 0, 0, false), true, "   ERROR: no node id for drix "},
        {"no direction", spine(3, 4), true, "   ERROR: no node direction for drix "},
        {"no node type", spine(4, 0, 14), true, "   ERROR: no node type for drix "},
        {"no block", spine(-1), true, "   ERROR: no block id for node "},
        {"no block type", spine(5, 0, 0, 6), true, "   ERROR: no block type for drix "},
    };
    int block = 300;
    for (const CASE& c : cases) {
        // Without a mux the tap-off hangs directly on the spine tap.
        const unsigned int above = c.with_mux ? element(l_sclk_to_rowclk_buf_kind, c.spine) : c.spine;
        // A fresh block for each case, 300 to 306, keeps the collections of one case from
        // affecting the next.
        EXPECT_FALSE(check(tapoff(block++, above))) << c.what;
        const std::vector<std::string> written = lines();
        ASSERT_EQ(written.size(), 1u) << c.what;
        EXPECT_EQ(written[0].rfind(c.line, 0), 0u) << c.what << ": " << written[0];
    }
    // A loop above a tap-off ends the walk: no spine tap.
    const unsigned int loop_mux = element(l_sclk_to_rowclk_buf_kind);
    const unsigned int loop = tapoff(399, loop_mux);
    // Closes the loop once both ends exist: the tap-off is fed by the mux and the mux by the
    // tap-off.
    device().add_route_fanin(loop_mux, loop);
    EXPECT_FALSE(check(loop));
    const std::vector<std::string> loop_lines = lines();
    ASSERT_EQ(loop_lines.size(), 1u);
    EXPECT_EQ(loop_lines[0].rfind("   ERROR: no spine_tap for drix ", 0), 0u);
    // Gids that are neither register locations nor tap-offs are not checked.
    EXPECT_TRUE(check(element(l_wire_kind)));
    EXPECT_TRUE(lines().empty());
}

// On an unchanged device the full check writes two progress lines and the verdict, with no block
// listed in between.
TEST_F(RtmClockMapCheck, ABundledExampleEndsWithSuccess)
{
    l_check_all_valid_gids();
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 3u) << written.back();
    EXPECT_EQ(written[0].rfind("Checking place block gids: ", 0), 0u);
    EXPECT_EQ(written[1], "Checking routing gids");
    EXPECT_EQ(written[2], "SUCCESS");
}

TEST_F(RtmClockMapCheck, ABlockWithAnExtraMuxIsListedYetSucceeds)
{
    // One more channel on the tap-off block of block (0, 0). Clock gids
    // follow the device's own routing elements: add those first.
    const unsigned int mux = element(l_sclk_to_rowclk_buf_kind);
    const unsigned int extra = element(l_rowclk_tapoff_kind);
    const unsigned int first = device().get_tapoff_gid(0, 0, 0);
    const CLK::BLOCK_DB& db = *CLK::obtain_block_db(&device(), false);
    // The block is looked up from the tap-off of channel 0, so the extra tap-off can join a block
    // the device already has.
    const int block = db.get_block_id(db.get_node_id(first));
    // The new mux gets a real spine tap above it, so its chain is complete and the larger mux
    // count is the one thing that stands out.
    device().add_route_fanin(mux, device().get_spine_tap_gid(0, 0));
    device().add_route_fanin(extra, mux);
    CLK::BLOCK_DB::set_node(extra, m_next_node++, block, 4, 14);
    l_check_all_valid_gids();
    const std::vector<std::string> written = lines();
    const unsigned long channels = static_cast<unsigned long>(device().get_clock_channels());
    // Three lines as in a plain run, one header for the block, and one line for each of its
    // channels + 1 muxes. With 4 channels that makes 3 + 1 + 5 = 9.
    ASSERT_EQ(written.size(), 3u + 1u + channels + 1u);
    EXPECT_EQ(written[2], "-- " + std::to_string(block) + " = " + std::to_string(channels + 1));
    const std::vector<std::string> listed(written.begin() + 3, written.begin() + 3 + channels + 1);
    // The new mux is searched for among the listed lines, so the test does not depend on their
    // order.
    EXPECT_NE(std::find(listed.begin(), listed.end(), "    " + l_get_gid_string(mux, l_get_die_info())), listed.end());
    EXPECT_EQ(written.back(), "SUCCESS");
}

}  // namespace
