// DSPF delay corners of the open design: one per timing model, found by the
// model's conditions; each answers the last clock hop the timing build gives
// the connection; markers, removed model data and no-connection pairs.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_operating_conditions.h"
#include "host/dmgr/dmgr.h"
#include "host/dspf/dspf.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_corner_manager.h"

namespace {

// Runs delay-corner lookups against a real session built from the s27 example with planted clock
// last-hop delays. SetUp writes different delays into each corner before the timing build, so an
// answer from the wrong corner, edge or site type shows up as a wrong number. The helpers turn a
// timing model into the four-part key the corner manager is asked with, and pick a real clock
// connection to ask about. The manager is reached through a static getter and answers for the open
// session, so the tests drop m_session and call SetUp again to see state come and go.
class HostDspf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::unique_ptr<DESIGN> d =
            design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif", {}, nullptr);
        // Distinct last-hop delays per corner, for flip-flop and routing-register sites.
        for (size_t c = 0; c < d->corners.size(); ++c) {
            // Corners lie 10 apart: the flip-flop max rise is 31, 41 and 51 for corners 0, 1 and
            // 2.
            const int k = static_cast<int>(c) * 10;
            // The order is max rise, min rise, max fall, min fall, which differs from the order
            // four() returns.
            d->corners[c].clock_last_hop = {31 + k, 23 + k, 35 + k, 21 + k};
            d->corners[c].clock_last_hop_drix = {61 + k, 43 + k, 65 + k, 41 + k};
        }
        // The delays above must be in place before this call, as the build takes the hop delays
        // from the design.
        DESIGN_TIMING t = design_build_timing(*d);
        // The session takes ownership of both objects; d is empty from here on.
        m_session = std::make_unique<DESIGN_SESSION>(std::move(d), std::move(t));
    }
    void TearDown() override { m_session.reset(); }

    std::vector<TDB_TIMING_MODEL> models() const
    {
        return m_session->timing().netlist->get_corner_manager()->get_part_timing_models();
    }
    // Speed grade, voltage in mV, temperature in C and grade revision, in the order get_corner and
    // check_corner take them. The conditions are looked up on each call, so a key taken before an
    // override goes stale while a new call sees the override.
    static std::tuple<int, int, int, int> key(const TDB_TIMING_MODEL& m)
    {
        int v = 0, t = 0;
        EXPECT_TRUE(DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(m.get_corner(), v, t));
        return {m.get_speed_grade(), v, t, DMGR_UTILITY::get_grade_revision_enum_for_model(m)};
    }
    // Null when no corner with data matches the key, as after remove_model_data; a caller that
    // dereferences the result needs the model's data present.
    static const DSPF_DELAY_CORNER* corner_of(const TDB_TIMING_MODEL& m)
    {
        const auto k = key(m);
        return DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()->get_corner(std::get<0>(k), std::get<1>(k),
                                                                                      std::get<2>(k), std::get<3>(k));
    }
    static bool check(const TDB_TIMING_MODEL& m)
    {
        const auto k = key(m);
        return DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()->check_corner(std::get<0>(k), std::get<1>(k),
                                                                                        std::get<2>(k), std::get<3>(k));
    }
    // A (tap-off, clock mux) connection of a flip-flop's clock leaf hop.
    std::pair<unsigned int, unsigned int> ff_connection(int* leaf_hop = nullptr) const
    {
        const TDB_RE_HOP_MANAGER& hops = m_session->timing().netlist->get_re_hop_manager();
        for (const CDB_ATOM_NODE* a : m_session->design().atoms->nodes()) {
            // Atoms that are no flip-flop get a null terminal and so a leaf of -1, which the check
            // below skips.
            const CDB_ATOM_ITERM* clk = a->is_ff() ? a->get_input_term_by_type(DB_IPORT_CLK, 0) : nullptr;
            const int leaf = clk != nullptr ? hops.get_leaf_hop_for_iterm(clk) : -1;
            if (leaf < 0) continue;
            if (leaf_hop != nullptr) *leaf_hop = leaf;
            // Driver first, then sink: the parent hop's element is the tap-off and the leaf's own
            // element is the clock mux. Swapped, the pair is no connection.
            return {hops.get_gid(hops.get_parent(leaf)), hops.get_gid(leaf)};
        }
        ADD_FAILURE() << "no clocked flip-flop";
        return {DEV_ILLEGAL_GLOBAL_ID, DEV_ILLEGAL_GLOBAL_ID};
    }
    // Places 0 to 3 are min rise, min fall, max rise, max fall; plant_marker counts its places the
    // same way, so place 2 is max rise.
    static std::vector<float> four(const DSPF_DELAY& d)
    {
        return {d.get_min_rise(), d.get_min_fall(), d.get_max_rise(), d.get_max_fall()};
    }

    std::unique_ptr<DESIGN_SESSION> m_session;
};

}  // namespace

TEST_F(HostDspf, OneCornerPerTimingModelWithConditionsOfItsOwn)
{
    const std::vector<TDB_TIMING_MODEL> ms = models();
    ASSERT_EQ(ms.size(), 3u);
    // Sets drop duplicates, so a size of three below proves that no two models share a corner or a
    // key.
    std::set<const DSPF_DELAY_CORNER*> corners;
    std::set<std::tuple<int, int, int, int>> keys;
    for (const TDB_TIMING_MODEL& m : ms) {
        EXPECT_TRUE(check(m));
        corners.insert(corner_of(m));
        keys.insert(key(m));
        EXPECT_EQ(corner_of(m)->get_corner_index(), m.get_corner());
    }
    EXPECT_EQ(corners.size(), 3u);
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(corners.count(nullptr), 0u);
    DSPF_DELAY_CORNER_MANAGER* mgr = DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
    EXPECT_FALSE(mgr->check_corner(2, 900, 85, 0));  // no such speed grade
    EXPECT_EQ(mgr->get_corner(1, 900, 86, 0), nullptr);

    // A failed lookup must leave both outputs untouched, hence start values other than 0.
    int v = 1, t = 2;
    EXPECT_FALSE(DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(-1, v, t));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(t, 2);

    // Conditions set for a corner move its key.
    const auto old_key = key(ms[1]);
    const DSPF_DELAY_CORNER* c1 = corner_of(ms[1]);
    DEV_OPERATING_CONDITIONS::set_vt_for_timing_model_enum(ms[1].get_corner(), 850, -40);
    EXPECT_FALSE(
        mgr->check_corner(std::get<0>(old_key), std::get<1>(old_key), std::get<2>(old_key), std::get<3>(old_key)));
    EXPECT_TRUE(mgr->check_corner(std::get<0>(old_key), 850, -40, std::get<3>(old_key)));
    // The same corner object is found under the new key: an override changes how a corner is
    // looked up, not which object holds its data.
    EXPECT_EQ(corner_of(ms[1]), c1);
    // Overrides are set through static calls and not through the session, so they are cleared here
    // to keep them out of later checks.
    DEV_OPERATING_CONDITIONS::clear_vt_overrides();
    EXPECT_EQ(key(ms[1]), old_key);
}

TEST_F(HostDspf, ConnectionDelaysAreTheTimingBuildsLastHop)
{
    int leaf = -1;
    const auto conn = ff_connection(&leaf);
    const TDB_RE_HOP_MANAGER& hops = m_session->timing().netlist->get_re_hop_manager();
    for (const TDB_TIMING_MODEL& m : models()) {
        SCOPED_TRACE(m.get_debug_string());
        int max_rise, min_rise, max_fall, min_fall;
        // The outputs come max before min for each edge; the vector below reorders them to match
        // four().
        hops.get_hop_delays(leaf, m.get_corner(), max_rise, min_rise, max_fall, min_fall);
        const std::vector<float> expected = {float(min_rise), float(min_fall), float(max_rise), float(max_fall)};
        EXPECT_EQ(four(corner_of(m)->get_routing_delay_by_gid(conn.first, conn.second, true, 0)), expected);
        const int k = m.get_corner() * 10;
        // Ties the build's answer to the planted numbers, so that build and corner cannot agree on
        // a wrong value. For corner 1, k is 10 and the planted {41, 33, 45, 31} reads as {33, 31,
        // 41, 45}.
        EXPECT_EQ(expected, (std::vector<float>{float(23 + k), float(21 + k), float(31 + k), float(35 + k)}));
    }
}

TEST_F(HostDspf, RoutingRegisterSitesAnswerTheirOwnLastHop)
{
    const DESIGN& d = m_session->design();
    const DEV_DEVICE& device = *d.device;
    unsigned int site = DEV_ILLEGAL_GLOBAL_ID;
    // Stops at the first element with a register site; the global id is the element's index with
    // DEV_RE_GID_BIT set.
    for (int i = 0; i < device.get_num_routing_elements() && site == DEV_ILLEGAL_GLOBAL_ID; ++i) {
        DEV_ROUTE_INFO ri;
        const unsigned int gid = DEV_RE_GID_BIT | static_cast<unsigned int>(i);
        if (device.get_route_info(gid, ri) && ri.has_register_site) site = gid;
    }
    ASSERT_NE(site, DEV_ILLEGAL_GLOBAL_ID);
    const std::vector<unsigned int> muxes = DRIX::UTIL(&device).get_drix_clk_muxes(site);
    ASSERT_EQ(muxes.size(), 1u);
    // The mux's fanins are the tap-offs that can drive it, and each one must give the same
    // last-hop delay.
    const std::vector<unsigned int>& taps = device.get_route_fanins(muxes[0]);
    ASSERT_FALSE(taps.empty());
    for (const TDB_TIMING_MODEL& m : models()) {
        const int k = m.get_corner() * 10;
        // These come from clock_last_hop_drix: corner 0 holds {61, 43, 65, 41}, read in four()'s
        // order as {43, 41, 61, 65}. Flip-flop values here would mean the site type was ignored.
        const std::vector<float> expected = {float(43 + k), float(41 + k), float(61 + k), float(65 + k)};
        for (unsigned int tap : taps) {
            EXPECT_EQ(four(corner_of(m)->get_routing_delay_by_gid(tap, muxes[0], false, 0)), expected);
            // The site stands for its clock mux.
            EXPECT_EQ(four(corner_of(m)->get_routing_delay_by_gid(tap, site, false, 0)), expected);
        }
    }
}

TEST_F(HostDspf, PairsThatAreNoConnectionAreIllegal)
{
    const auto conn = ff_connection();
    const std::vector<float> illegal(4, DSPF_ILLEGAL_DELAY);
    const DSPF_DELAY_CORNER* c = corner_of(models()[0]);
    // In turn: the pair reversed, an element paired with itself, and an illegal driver. Each gives
    // the illegal value in all four places and does not throw.
    EXPECT_EQ(four(c->get_routing_delay_by_gid(conn.second, conn.first, true, 0)), illegal);
    EXPECT_EQ(four(c->get_routing_delay_by_gid(conn.first, conn.first, true, 0)), illegal);
    EXPECT_EQ(four(c->get_routing_delay_by_gid(DEV_ILLEGAL_GLOBAL_ID, conn.second, true, 0)), illegal);
    // A last argument of 1 is an internal error even for a real connection.
    EXPECT_THROW(c->get_routing_delay_by_gid(conn.first, conn.second, true, 1), MSG_INTERNAL_ERROR_EXCEPTION);
}

// A pair asked again after the device's clock network changed answers for
// the new network, also on the thread that asked before.
TEST_F(HostDspf, PairAskedAgainAfterTheClockNetworkChanged)
{
    const auto conn = ff_connection();
    DEV_DEVICE& device = *m_session->design().device;
    const DSPF_DELAY_CORNER* c = corner_of(models()[0]);
    const std::vector<float> illegal(4, DSPF_ILLEGAL_DELAY);
    ASSERT_TRUE(design_is_clock_last_hop(device, conn.first, conn.second));
    // Besides checking the start state, this asks the pair once, so an answer remembered from
    // before the change would show up below.
    ASSERT_NE(four(c->get_routing_delay_by_gid(conn.first, conn.second, true, 0)), illegal);
    const int channels = device.get_clock_channels();
    // With one more clock channel the same two elements no longer form a last hop; the ids
    // themselves stay as they were.
    device.set_clock_channels(channels + 1);
    ASSERT_FALSE(design_is_clock_last_hop(device, conn.first, conn.second));
    EXPECT_EQ(four(c->get_routing_delay_by_gid(conn.first, conn.second, true, 0)), illegal);
    // Restoring the count must bring the delay back, so the illegal answer may not stick either.
    device.set_clock_channels(channels);
    EXPECT_NE(four(c->get_routing_delay_by_gid(conn.first, conn.second, true, 0)), illegal);
}

TEST_F(HostDspf, MarkersReplaceTheirPlacesOnly)
{
    const auto conn = ff_connection();
    DSPF_DELAY_CORNER_MANAGER* mgr = DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
    const std::vector<TDB_TIMING_MODEL> ms = models();
    // Taken before any marker is planted, as the reference for what must stay unchanged.
    const std::vector<float> real0 = four(corner_of(ms[0])->get_routing_delay_by_gid(conn.first, conn.second, true, 0));
    const std::vector<float> real1 = four(corner_of(ms[1])->get_routing_delay_by_gid(conn.first, conn.second, true, 0));

    // Names one corner and one place, so just the max rise of corner 1 changes.
    mgr->plant_marker(conn.first, conn.second, DSPF_INVALID_DELAY, ms[1].get_corner(), 2);
    std::vector<float> want1 = real1;
    want1[2] = DSPF_INVALID_DELAY;
    EXPECT_EQ(four(corner_of(ms[0])->get_routing_delay_by_gid(conn.first, conn.second, true, 0)), real0);
    EXPECT_EQ(four(corner_of(ms[1])->get_routing_delay_by_gid(conn.first, conn.second, true, 0)), want1);
    EXPECT_EQ(four(corner_of(ms[1])->get_routing_delay_by_gid(conn.first, conn.second, true, 0))[2], -2.9e38f);

    // Without a corner and place the marker covers all four places in every corner, and replaces
    // the one planted before.
    mgr->plant_marker(conn.first, conn.second, DSPF_ILLEGAL_DELAY);
    for (const TDB_TIMING_MODEL& m : ms)
        EXPECT_EQ(four(corner_of(m)->get_routing_delay_by_gid(conn.first, conn.second, true, 0)),
                  std::vector<float>(4, -3e38f));

    // A new session starts from the design's data again.
    m_session.reset();
    SetUp();
    EXPECT_EQ(four(corner_of(models()[0])->get_routing_delay_by_gid(conn.first, conn.second, true, 0)), real0);
}

TEST_F(HostDspf, RemovedModelDataFailsTheCheck)
{
    DSPF_DELAY_CORNER_MANAGER* mgr = DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
    const std::vector<TDB_TIMING_MODEL> ms = models();
    // Takes away one model's data; its check then fails and its lookup gives null, while corner 0
    // still passes.
    mgr->remove_model_data(ms[1]);
    EXPECT_TRUE(check(ms[0]));
    EXPECT_FALSE(check(ms[1]));
    EXPECT_EQ(corner_of(ms[1]), nullptr);
    // 7 is past the three corners of this design.
    EXPECT_THROW(mgr->remove_model_data(7), MSG_INTERNAL_ERROR_EXCEPTION);

    // Without an open design there are no corners.
    m_session.reset();
    // The models were copied out, so their keys can still be formed after the session is gone.
    EXPECT_FALSE(check(ms[0]));
    SetUp();
    // The new session has the removed data again: removal lasts no longer than the session.
    EXPECT_TRUE(check(ms[1]));
}

TEST_F(HostDspf, PrintsOneLinePerLoadedCorner)
{
    DSPF_DELAY_CORNER_MANAGER* mgr = DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
    const std::vector<TDB_TIMING_MODEL> ms = models();
    ASSERT_EQ(ms.size(), 3u);
    mgr->remove_model_data(ms[1]);
    std::string expected;
    for (size_t i = 0; i < ms.size(); ++i) {
        const auto k = key(ms[i]);
        // A removed corner keeps its line and its number and gains a suffix, so the corners after
        // it are not renumbered.
        expected += "DSPF corner " + std::to_string(i) + ": " + m_session->design().corners[i].name + ", speed grade " +
                    std::to_string(std::get<0>(k)) + ", " + std::to_string(std::get<1>(k)) + " mV, " +
                    std::to_string(std::get<2>(k)) + " C, grade revision " + std::to_string(std::get<3>(k)) +
                    (i == 1 ? ", data removed" : "") + "\n";
    }
    std::ostringstream out;
    mgr->print_loaded_corners(out);
    EXPECT_EQ(out.str(), expected);
    // Pins the first corner's name, which the expected text otherwise takes from the design
    // itself.
    EXPECT_EQ(expected.rfind("DSPF corner 0: slow, ", 0), 0u) << expected;

    m_session.reset();
    std::ostringstream none;
    mgr->print_loaded_corners(none);
    EXPECT_EQ(none.str(), "No DSPF corners loaded\n");
}
