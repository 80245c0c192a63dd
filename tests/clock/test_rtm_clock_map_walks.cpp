// Clock-network walks of the clock map on hand-built device elements: names
// and kinds, the clock-mux remapping, first fan-ins, the chain above a
// tap-off, clock blocks and spine-tap keys, the DSPF conversion and both
// last-hop searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/clk/clk.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dspf/dspf.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/clock/rtm_clock_map_walks.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

using namespace RTM_CLOCK_MAP_WALKS;

namespace {

using CFG = RTM_CFG;
constexpr const char* l_child_env = "RTM_CLOCK_MAP_WALKS_CHILD";

// Sets the process-wide corner count for one test.
class CORNER_COUNT
{
public:
    // The old count is saved in the initializer, before the body overwrites it. Because the
    // destructor puts it back, a test that leaves early through a failed ASSERT restores it too.
    explicit CORNER_COUNT(unsigned long n) : m_old(MC_MICRO_DELAYS::s_num_corners)
    {
        MC_MICRO_DELAYS::s_num_corners = n;
    }
    ~CORNER_COUNT() { MC_MICRO_DELAYS::s_num_corners = m_old; }

private:
    unsigned long m_old;
};

class RtmClockMapWalks : public testing::Test
{
protected:
    // The helpers work through m_device, which starts at m_own and moves to the design's device in
    // open_design(). The same helpers thus serve tests with and without a design.
    RtmClockMapWalks() : m_own(8, 4, 2), m_device(&m_own)
    {
        DMGR_UTILITY::set_current_device(m_device);
        msg_set_debug_channel("rtm", 2);
    }
    ~RtmClockMapWalks() override
    {
        msg_set_debug_channel("rtm", -1);
        CLK::reset_block_db_overrides();
        // Tested before the session is reset. Without a design the current device is m_own, which
        // is about to be destroyed, so the process-wide pointer has to be cleared here.
        if (m_session == nullptr) DMGR_UTILITY::set_current_device(nullptr);
        m_session.reset();
        cfg_clear_all();
    }

    // Works on the device of an open design instead (the DSPF data needs one).
    void open_design()
    {
        const std::string path = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif";
        std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
        DESIGN_TIMING timing = design_build_timing(*design);
        m_session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        // The session's design owns this device, so the pointer holds only while m_session lives.
        // Elements made earlier belong to m_own, which is why tests call open_design() before
        // their first re().
        m_device = m_session->design().device.get();
        DMGR_UTILITY::set_current_device(m_device);
    }

    // A test-made routing element of a kind at (x, 0), x within the device.
    unsigned int re(int kind, int x = 1)
    {
        // An opened design may have fewer columns than a test asks for: x 5 on a device of four
        // columns becomes 3.
        x = std::min(x, m_device->get_columns() - 1);
        return m_device->add_routing_element(x, 0, static_cast<DEV_RE_KIND>(kind), false);
    }
    // A clock mux element of a block-database node type.
    unsigned int mux(int node_type, int x = 1)
    {
        const unsigned int gid = re(SCLKMUX_RE_ENUM, x);
        // With block -1 and no direction, the node type is what tells these muxes apart.
        node(gid, -1, l_no_node_direction, node_type);
        return gid;
    }
    // Gives a gid a block-database node of its own.
    void node(unsigned int gid, int block, int direction, int node_type = 14)
    {
        // The node number is new on each call, so a second call for a gid replaces what the first
        // one set. TapOffBlocksAndSpineTapKeys goes through its cases on one gid this way.
        CLK::BLOCK_DB::set_node(gid, m_next_node++, block, direction, node_type);
    }
    // `to` gets `from` as its next fan-in.
    void link(unsigned int to, unsigned int from) { m_device->add_route_fanin(to, from); }

    const DYGR_DIE_INFO* die() const { return l_get_die_info(); }
    const DYGR_ROUTE_INFO* route() const { return die()->get_route_info(); }
    const CLK::BLOCK_DB& db() const { return *CLK::obtain_block_db(m_device, false); }

    DEV_DEVICE m_own;
    DEV_DEVICE* m_device;
    std::unique_ptr<DESIGN_SESSION> m_session;
    int m_next_node = 1000000;
};

}  // namespace

TEST_F(RtmClockMapWalks, NamesAndKindsOfNoneAndOfHops)
{
    EXPECT_EQ(l_get_gid_string(DEV_ILLEGAL_GLOBAL_ID, die()), "<unknown>");
    EXPECT_EQ(l_get_dev_element_enum(DEV_ILLEGAL_GLOBAL_ID, die()), 0);
    const unsigned int tap = re(l_rowclk_tapoff_kind);
    EXPECT_EQ(l_get_dev_element_enum(tap, die()), l_rowclk_tapoff_kind);
    EXPECT_EQ(SCLKMUX_RE_ENUM, static_cast<int>(DEV_ELEMENT_SCLKMUX_RE));

    TDB_RE_HOP_MANAGER hops;
    const int root = hops.create_hop(-1, DEV_ILLEGAL_GLOBAL_ID, 0);
    const int live = hops.create_hop(root, tap, 0);
    const int gone = hops.create_hop(root, tap, 0);
    // gone has the same gid as live, so its name below is unknown because of the deletion and not
    // for want of an element.
    hops.set_deleted(gone);
    EXPECT_EQ(l_get_re_hop_id_string(live, &hops, die()), l_get_gid_string(tap, die()));
    // Guards the comparison before it, which would also hold if both sides were unknown.
    EXPECT_NE(l_get_re_hop_id_string(live, &hops, die()), "<unknown>");
    for (int hop : {-1, root, gone}) EXPECT_EQ(l_get_re_hop_id_string(hop, &hops, die()), "<unknown>") << hop;
}

// A mux element's kind is refined by its block-database node type. Types 18 to 25 map to a buffer,
// a row clock, a tap-off or a pass mux; 17 and 26, on either side of that range, keep the mux
// kind, as does 14.
TEST_F(RtmClockMapWalks, ClockMuxesAreRemappedByTheirNodeType)
{
    const std::vector<std::pair<int, int>> table = {
        {18, l_sclk_to_rowclk_buf_kind}, {21, l_rowclk_kind},      {19, l_clkmux_pass_kind}, {20, l_clkmux_pass_kind},
        {22, l_clkmux_pass_kind},        {23, l_clkmux_pass_kind}, {24, l_clkmux_pass_kind}, {25, l_rowclk_tapoff_kind},
        {14, SCLKMUX_RE_ENUM},           {17, SCLKMUX_RE_ENUM},    {26, SCLKMUX_RE_ENUM},
    };
    for (const auto& row : table)
        EXPECT_EQ(l_get_remapped_re_enum(mux(row.first), route(), db()), row.second) << "node type " << row.first;
    // A mux without a node keeps its kind; other kinds are never remapped.
    EXPECT_EQ(l_get_remapped_re_enum(re(SCLKMUX_RE_ENUM), route(), db()), SCLKMUX_RE_ENUM);
    const unsigned int spine = re(l_spine_tap_kind);
    // Type 18 would turn a mux into a buffer. The spine tap keeps its kind, so the node type
    // counts for mux elements alone.
    node(spine, 3, 0, 18);
    EXPECT_EQ(l_get_remapped_re_enum(spine, route(), db()), l_spine_tap_kind);
}

// Pass stages are skipped in both forms, as an element of the pass kind and as a mux remapped to
// it by node type 22. The first remaining fan-in is the answer.
TEST_F(RtmClockMapWalks, FirstFaninSkipsPassMuxes)
{
    const unsigned int pass_elem = re(l_clkmux_pass_kind);
    const unsigned int pass_mux = mux(22);
    const unsigned int buf = re(l_sclk_to_rowclk_buf_kind);
    const unsigned int a = re(l_rowclk_tapoff_kind);
    link(a, pass_elem);
    link(a, pass_mux);
    link(a, buf);
    EXPECT_EQ(l_get_first_fanin(a, route(), db()), buf);
    const unsigned int b = re(l_rowclk_tapoff_kind);
    link(b, pass_elem);
    link(b, pass_mux);
    // With pass stages alone, the result is the illegal gid, the same as for an element with no
    // fan-ins.
    EXPECT_EQ(l_get_first_fanin(b, route(), db()), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(l_get_first_fanin(buf, route(), db()), DEV_ILLEGAL_GLOBAL_ID);
}

// Going up from the tap-off, one unremapped mux may be stepped over, then one row clock or clock
// inverter, and the next stage has to be the buffer. A buffer met directly is accepted as well.
TEST_F(RtmClockMapWalks, TheChainsAboveATapOff)
{
    // Each chain lists the tap-off's stages upwards; the expected buffer is
    // the index into the chain, -1 for an internal error.
    struct CASE
    {
        std::vector<int> kinds;  // negative: a clock mux of that node type
        int buffer;
        const char* error;
    };
    // The text tells where a climb failed: no_sclk when the chain ends too early, not_row for a
    // wrong stage below the buffer, not_buf for a wrong stage where the buffer should be.
    const char* no_sclk = "sclk_gid != DEV_ILLEGAL_GLOBAL_ID";
    const char* not_row = "dev_enum == DEV_ELEMENT_CLOCK_INVERT || dev_enum == DEV_ELEMENT_ROWCLK";
    const char* not_buf = "dev_enum == DEV_ELEMENT_SCLK_TO_ROWCLK_BUF";
    // In {-14, l_clock_invert_kind, -18} the mux is stepped over, the inverter accepted, and the
    // type 18 mux counts as the buffer, so the index is 2. Two muxes of type 14 fail, because the
    // second one is not stepped over. A lone row clock passes its own check but has nothing above
    // it.
    const CASE cases[] = {
        {{l_sclk_to_rowclk_buf_kind}, 0, nullptr},
        {{l_rowclk_kind, l_sclk_to_rowclk_buf_kind}, 1, nullptr},
        {{l_clock_invert_kind, l_sclk_to_rowclk_buf_kind}, 1, nullptr},
        {{-14, l_rowclk_kind, l_sclk_to_rowclk_buf_kind}, 2, nullptr},
        {{-14, l_clock_invert_kind, -18}, 2, nullptr},
        {{-21, l_sclk_to_rowclk_buf_kind}, 1, nullptr},
        {{-18}, 0, nullptr},
        {{}, -1, no_sclk},
        {{l_wire_kind}, -1, not_row},
        {{l_spine_tap_kind}, -1, not_row},
        {{l_rowclk_kind}, -1, no_sclk},
        {{l_rowclk_kind, l_spine_tap_kind}, -1, not_buf},
        {{l_rowclk_kind, l_rowclk_kind}, -1, not_buf},
        {{-14}, -1, no_sclk},
        {{-14, l_wire_kind}, -1, not_row},
        {{-14, -14, l_sclk_to_rowclk_buf_kind}, -1, not_row},
    };
    for (const CASE& c : cases) {
        const unsigned int tap = re(l_rowclk_tapoff_kind);
        std::vector<unsigned int> chain;
        unsigned int below = tap;
        for (int kind : c.kinds) {
            const unsigned int gid = kind < 0 ? mux(-kind) : re(kind);
            // Each stage becomes the fan-in of the one before, so chain[0] is the stage next to
            // the tap-off.
            link(below, gid);
            chain.push_back(gid);
            below = gid;
        }
        // When the call throws, the comparison after it is not reached, so the index -1 of the
        // error cases is never used on the chain.
        const std::string text = internal_error_text([&] {
            const unsigned int sclk = l_get_sclk_from_rowclk_tapoff(tap, die(), db());
            EXPECT_EQ(sclk, chain.at(static_cast<size_t>(c.buffer)));
        });
        EXPECT_EQ(text, c.error == nullptr ? "" : c.error) << "chain of " << c.kinds.size();
    }
}

// The two lookups treat missing data differently: a tap-off without a node or block is an internal
// error, while a spine tap gives the invalid key.
TEST_F(RtmClockMapWalks, TapOffBlocksAndSpineTapKeys)
{
    const unsigned int tap = re(l_rowclk_tapoff_kind);
    const std::string id = std::to_string(tap) + " " + l_get_gid_string(tap, die());
    EXPECT_EQ(internal_error_text([&] { l_get_block_id_from_rowclk_tapoff(tap, db(), die()); }),
              "No node id for rowclk_tapoff " + id);
    // Now the node exists but has no block, which has a message of its own.
    node(tap, -1, 0);
    EXPECT_EQ(internal_error_text([&] { l_get_block_id_from_rowclk_tapoff(tap, db(), die()); }),
              "No block id for rowclk_tapoff " + id);
    node(tap, 7, 0);
    EXPECT_EQ(l_get_block_id_from_rowclk_tapoff(tap, db(), die()), 7);

    using KEY = RTM_LOCATION_MAP_T10::SPINE_TAP_MUX;
    const KEY none = RTM_LOCATION_MAP_T10::INVALID_SPINE_TAP_MUX;
    EXPECT_EQ(none, KEY(-1, 4));
    const unsigned int spine = re(l_spine_tap_kind);
    // No node, no block and no direction are tried in turn, and each alone makes the key invalid.
    // With block 3 and direction 2 both present the key is (3, 2).
    EXPECT_EQ(RTM_LOCATION_MAP_T10::get_spine_tap_mux(spine, db()), none);
    node(spine, -1, 1);
    EXPECT_EQ(RTM_LOCATION_MAP_T10::get_spine_tap_mux(spine, db()), none);
    node(spine, 3, l_no_node_direction);
    EXPECT_EQ(RTM_LOCATION_MAP_T10::get_spine_tap_mux(spine, db()), none);
    node(spine, 3, 2);
    EXPECT_EQ(RTM_LOCATION_MAP_T10::get_spine_tap_mux(spine, db()), KEY(3, 2));
}

TEST(RtmClockMapDspf, RoundingHalvesAwayFromZeroAndRefusesNonNumbers)
{
    const float inf = std::numeric_limits<float>::infinity();
    // 12.5 goes to 13 and -12.5 to -13, while 12.49 and -0.4 round towards zero. 2.0e9 still fits
    // an int.
    const std::vector<std::pair<float, int>> valid = {{12.5f, 13}, {-12.5f, -13}, {12.49f, 12},
                                                      {-0.4f, 0},  {0.0f, 0},     {2.0e9f, 2000000000}};
    for (const auto& c : valid) {
        int ps = 7;
        EXPECT_TRUE(l_round_dspf_ps(c.first, ps)) << c.first;
        EXPECT_EQ(ps, c.second) << c.first;
    }
    // As a float, 2147483647 becomes 2147483648, one more than the largest int, so it is refused
    // along with 3.0e9.
    for (float v : {std::nanf(""), inf, -inf, 3.0e9f, -3.0e9f, 2147483647.0f, DSPF_ILLEGAL_DELAY}) {
        // The 7 shows that a refused value leaves the output untouched, so callers must look at
        // the result before using ps.
        int ps = 7;
        EXPECT_FALSE(l_round_dspf_ps(v, ps)) << v;
        EXPECT_EQ(ps, 7);
    }
}

TEST_F(RtmClockMapWalks, DspfConnectionDelaysPerCornerAndInvalidResults)
{
    open_design();
    // The corner count must equal the number of DSPF corners passed, two here; the last check of
    // this test passes one and gets an internal error.
    const CORNER_COUNT two(2);
    const unsigned int tap = re(l_rowclk_tapoff_kind);
    const unsigned int to = re(l_rowclk_kind);
    DSPF_DELAY_CORNER c0(0);
    DSPF_DELAY_CORNER c1(0);
    const DSPF_CORNERS corners{&c0, &c1};
    // Each corner holds four values, planted at places 0 to 3.
    auto plant = [&](DSPF_DELAY_CORNER& c, std::vector<float> v) {
        for (int p = 0; p < 4; ++p) c.plant_marker(tap, to, v[static_cast<size_t>(p)], p);
    };
    plant(c0, {1.0f, 2.4f, 12.5f, -12.5f});
    plant(c1, {5.0f, 6.0f, 7.0f, 8.0f});
    bool found = false;
    MC_MICRO_DELAYS d = l_get_dspf_connection_delay(tap, to, corners, true, die(), found);
    EXPECT_TRUE(found);
    // Corner c0 is rounded from 1.0, 2.4, 12.5 and -12.5 to 1, 2, 13 and -13, followed by the four
    // values of c1.
    EXPECT_EQ(d.get_string(3), "  1   2  13 -13      5   6   7   8");

    // A marker or a non-number in one place invalidates every corner; only
    // the device flag makes it a developer assertion.
    const std::string name = l_get_gid_string(tap, die()) + " -> " + l_get_gid_string(to, die());
    for (float bad : {DSPF_ILLEGAL_DELAY, DSPF_INVALID_DELAY, std::nanf("")}) {
        // Only the last place of c1 is spoilt, yet the delays of c0 come back as zero too: the
        // result is valid for all corners or for none.
        c1.plant_marker(tap, to, bad, 3);
        d = l_get_dspf_connection_delay(tap, to, corners, false, die(), found);
        EXPECT_FALSE(found) << bad;
        EXPECT_EQ(d.get_string(1), "0 0 0 0    0 0 0 0");
        const std::string text =
            internal_error_text([&] { l_get_dspf_connection_delay(tap, to, corners, true, die(), found); });
        EXPECT_EQ(text.rfind("Illegal/Invalid dspf delays for " + name + ": 5.000000 6.000000 7.000000 ", 0), 0u)
            << text;
    }
    // The device flag is false here, so this check, unlike the one for bad delays, does not depend
    // on it.
    EXPECT_EQ(internal_error_text([&] { l_get_dspf_connection_delay(tap, to, {&c0}, false, die(), found); }),
              "MC_MICRO_DELAYS::get_num_corners() == dspf_corners.size()");
}

// The climb goes from the given hop up to the first tap-off, and the delay read is that of the
// connection from the tap-off to the hop below it on the path.
TEST_F(RtmClockMapWalks, LeafLastHopRunsFromTheTapOffToTheHopBelowIt)
{
    open_design();
    const CORNER_COUNT one(1);
    const unsigned int spine = re(l_spine_tap_kind);
    const unsigned int tap = re(l_rowclk_tapoff_kind);
    const unsigned int leaf_re = re(3248);
    DSPF_DELAY_CORNER c0(0);
    c0.plant_marker(tap, leaf_re, 4.0f);
    // Read when the search starts at the tap-off hop itself: no hop lies below it, so the
    // connection runs from the tap-off to itself. The different value shows which connection was
    // used.
    c0.plant_marker(tap, tap, 9.0f);
    TDB_RE_HOP_MANAGER hops;
    const int root = hops.create_hop(-1, DEV_ILLEGAL_GLOBAL_ID, 0);
    const int s = hops.create_hop(root, spine, 0);
    const int t = hops.create_hop(s, tap, 0);
    const int l = hops.create_hop(t, leaf_re, 0);
    bool found = false;
    EXPECT_EQ(l_get_clock_leaf_re_hop_id_last_hop_clock_delay(l, &hops, die(), {&c0}, false, found).get_string(1),
              "4 4 4 4");
    EXPECT_TRUE(found);
    EXPECT_EQ(l_get_clock_leaf_re_hop_id_last_hop_clock_delay(t, &hops, die(), {&c0}, false, found).get_string(1),
              "9 9 9 9");
    EXPECT_TRUE(found);
    // The spine tap lies above the tap-off and the climb only goes upwards, so nothing is found.
    // This is an internal error even with the device flag off.
    EXPECT_EQ(internal_error_text(
                  [&] { l_get_clock_leaf_re_hop_id_last_hop_clock_delay(s, &hops, die(), {&c0}, false, found); }),
              "Didn't find ROWCLK_TAPOFF for " + l_get_gid_string(spine, die()));
}

// The same failed climb as an error above, but with developer assertions off it logs the message,
// clears found and returns zero delays. The option is set in a child process only.
TEST_F(RtmClockMapWalks, WithDeveloperAssertionsOffAMissingTapOffIsNotFound)
{
    if (!rtm_test_is_child(l_child_env)) return rtm_test_run_in_child(l_child_env);
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    ASSERT_TRUE(RTM_CFG::is_dev_ie_disabled());
    const CORNER_COUNT one(1);
    TDB_RE_HOP_MANAGER hops;
    const int root = hops.create_hop(-1, DEV_ILLEGAL_GLOBAL_ID, 0);
    const int leaf = hops.create_hop(root, re(l_spine_tap_kind), 0);
    DSPF_DELAY_CORNER c0(0);
    // Starts as true, so the check below proves that the failed search writes it.
    bool found = true;
    const MC_MICRO_DELAYS d = l_get_clock_leaf_re_hop_id_last_hop_clock_delay(leaf, &hops, die(), {&c0}, false, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(d.get_string(1), "0 0 0 0");
    EXPECT_TRUE(rtm_logged_containing("Didn't find ROWCLK_TAPOFF for "));
}

// Tap-offs among an element's fan-ins are taken in listed order, whereas the other fan-ins are
// stacked and the last one listed is explored first. Changing either order would change which
// tap-off is found.
TEST_F(RtmClockMapWalks, SlotSearchIsLastInFirstOutAndStopsAtWires)
{
    struct FOUND
    {
        bool found;
        unsigned int from, to;
    };
    auto search = [&](unsigned int start) {
        FOUND f{false, DEV_ILLEGAL_GLOBAL_ID, DEV_ILLEGAL_GLOBAL_ID};
        // On success from is the tap-off and to is the element it feeds on the path, the two ends
        // of the last connection.
        f.found = l_find_tapoff_above(start, die(), f.from, f.to);
        return f;
    };
    // Two tap-offs among the first fan-ins: the first listed wins.
    const unsigned int s1 = re(3248), t1 = re(l_rowclk_tapoff_kind), t2 = re(l_rowclk_tapoff_kind);
    const unsigned int other = re(l_rowclk_kind);
    // The first fan-in is no tap-off, and it does not keep t1, listed after it, from being found
    // at this level.
    link(s1, other);
    link(s1, t1);
    link(s1, t2);
    FOUND f = search(s1);
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.from, t1);
    EXPECT_EQ(f.to, s1);
    // One level up: the fan-in listed last is searched first.
    const unsigned int s2 = re(3248), a = re(l_rowclk_kind), b = re(l_rowclk_kind);
    const unsigned int ta = re(l_rowclk_tapoff_kind), tb = re(l_rowclk_tapoff_kind);
    link(s2, a);
    link(s2, b);
    link(a, ta);
    link(b, tb);
    f = search(s2);
    // Both a and b lead to a tap-off. b was stacked last and comes off first, so tb is found and
    // ta is not reached.
    EXPECT_EQ(f.from, tb);
    EXPECT_EQ(f.to, b);
    // Never through a wire.
    const unsigned int s3 = re(3248), w = re(l_wire_kind), tw = re(l_rowclk_tapoff_kind);
    link(s3, w);
    link(w, tw);
    EXPECT_FALSE(search(s3).found);
}

TEST_F(RtmClockMapWalks, SlotSearchEndsOnCyclesAndExploresADiamondOnce)
{
    // Makes the search log a line for each element it checks, which the count of visits below
    // depends on.
    SCOPED_OPTION<decltype(CFG::RTM_CLOCK_MAP_EXTRA_VERBOSE)> ev(CFG::RTM_CLOCK_MAP_EXTRA_VERBOSE, true);
    unsigned int from = 0, to = 0;
    // s <- a <- b <- a: no tap-off, and the search ends.
    const unsigned int s = re(3248), a = re(l_rowclk_kind), b = re(l_rowclk_kind);
    link(s, a);
    link(a, b);
    // Closes the loop between a and b. Without a record of explored elements the search would go
    // round it for ever.
    link(b, a);
    EXPECT_FALSE(l_find_tapoff_above(s, die(), from, to));
    // With a tap-off behind the cycle it is found.
    const unsigned int t = re(l_rowclk_tapoff_kind);
    link(b, t);
    // b now has fan-ins a and t. The repeated a does not keep t from being found, and to is b, the
    // element t feeds.
    EXPECT_TRUE(l_find_tapoff_above(s, die(), from, to));
    EXPECT_EQ(from, t);
    EXPECT_EQ(to, b);

    // d <- {l, r} <- c <- e: c is explored once.
    const unsigned int d = re(3248, 2), l = re(l_rowclk_kind, 3), r = re(l_rowclk_kind, 4);
    const unsigned int c = re(l_rowclk_kind, 5), e = re(l_clock_invert_kind, 6);
    link(d, l);
    link(d, r);
    link(l, c);
    link(r, c);
    link(c, e);
    // Drops the lines of the earlier searches, so that the count covers this one alone.
    msg_clear_records();
    EXPECT_FALSE(l_find_tapoff_above(d, die(), from, to));
    // c is a fan-in of both l and r and so is met twice, but a single line means that it was
    // explored once.
    int visits = 0;
    for (const std::string& line : debug_line_texts())
        if (line == "    Checking " + l_get_gid_string(c, die())) ++visits;
    EXPECT_EQ(visits, 1);
    // The same tap-off as without the guard: behind the diamond's join.
    const unsigned int te = re(l_rowclk_tapoff_kind, 7);
    link(e, te);
    EXPECT_TRUE(l_find_tapoff_above(d, die(), from, to));
    EXPECT_EQ(from, te);
    EXPECT_EQ(to, e);
}

// Without a clock mux for the element there is no last connection to time, so found turns false
// and the delays are zero. Unlike the missing tap-off of a leaf, this is silent: nothing goes to
// the channel.
TEST_F(RtmClockMapWalks, SlotLastHopNeedsAClockMux)
{
    const CORNER_COUNT one(1);
    DSPF_DELAY_CORNER c0(0);
    const DRIX::UTIL util(m_device);
    bool found = true;
    msg_clear_records();
    // A routing element without a register site has no clock mux.
    const MC_MICRO_DELAYS d = l_get_gid_last_hop_clock_delay(re(l_wire_kind), util, die(), {&c0}, false, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(d.get_string(1), "0 0 0 0");
    EXPECT_TRUE(rtm_channel_lines().empty());
}
