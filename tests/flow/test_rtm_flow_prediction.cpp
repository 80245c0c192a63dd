// The slack the final solve of a retiming request predicts for each super
// clock transfer is the slack measured on the netlists the request leaves:
// by the engine's own re-analysis and by a fresh analysis of the host.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/ztcl/ztcl.h"
#include "rtm/flow/rtm_flow.h"
#include "tests/support/rtm_test_ram_design.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_two_clock_design.h"

namespace {

// The slack of each entry of a logged slack vector "[(s, r, ...), ...]".
std::vector<int> l_slacks(const std::string& vec)
{
    std::vector<int> out;
    for (size_t at = vec.find('('); at != std::string::npos; at = vec.find('(', at + 1))
        out.push_back(static_cast<int>(std::strtol(vec.c_str() + at + 1, nullptr, 10)));
    return out;
}

// The "Low (effective)" vector of the last binary solve that found a
// solution; empty when none did.
std::vector<int> l_last_predicted(const std::vector<std::string>& lines)
{
    const std::string low = "BINARY_SOLVER: Low (effective): ";
    std::vector<int> predicted;
    bool found = false;
    for (const std::string& l : lines) {
        if (l.rfind("BINARY_SOLVER: Done in iteration", 0) == 0)
            found = l.find("found_solution=1") != std::string::npos;
        if (found && l.rfind(low, 0) == 0) predicted = l_slacks(l.substr(low.size()));
    }
    return predicted;
}

// The search step of the last binary solve that found a solution: its
// "Low (effective)" bound holds, a bound one step higher failed.
std::vector<int> l_last_epsilon(const std::vector<std::string>& lines)
{
    const std::string eps = "BINARY_SOLVER: epsilon: ";
    std::vector<int> last, kept;
    for (const std::string& l : lines) {
        if (l.rfind(eps, 0) == 0) last = l_slacks(l.substr(eps.size()));
        if (l.rfind("BINARY_SOLVER: Done in iteration", 0) == 0 && l.find("found_solution=1") != std::string::npos)
            kept = last;
    }
    return kept;
}

// The destination clock of each super clock transfer, from the logged
// clock pairs ("clk pair index I assigned to src/dst pair (S, D)") and their
// super clock transfers ("Map clk id I to super clock transfer id T"); a
// super clock transfer of several pairs must latch one clock.
std::vector<int> l_sct_dst_clocks(const std::vector<std::string>& lines)
{
    std::vector<int> pair_dst;
    std::vector<int> sct_dst;
    for (const std::string& l : lines) {
        int index = 0;
        int src = 0;
        int dst = 0;
        if (std::sscanf(l.c_str(), "clk pair index %d assigned to src/dst pair (%d, %d)", &index, &src, &dst) == 3) {
            pair_dst.resize(std::max<size_t>(pair_dst.size(), index + 1), -1);
            pair_dst[index] = dst;
        }
        int sct = 0;
        if (std::sscanf(l.c_str(), "Map clk id %d to super clock transfer id %d", &index, &sct) == 2) {
            sct_dst.resize(std::max<size_t>(sct_dst.size(), sct + 1), -1);
            EXPECT_LT(static_cast<size_t>(index), pair_dst.size());
            if (static_cast<size_t>(index) >= pair_dst.size()) continue;
            EXPECT_TRUE(sct_dst[sct] == -1 || sct_dst[sct] == pair_dst[index]) << l;
            sct_dst[sct] = pair_dst[index];
        }
    }
    return sct_dst;
}

// The corners the engine keeps loaded in the session's timing netlist.
std::vector<const TDB_CORNER*> l_loaded_corners(const DESIGN_TIMING& timing)
{
    const TDB_CORNER_MANAGER* manager = timing.netlist->get_corner_manager();
    std::vector<const TDB_CORNER*> corners;
    for (const TDB_TIMING_MODEL& m : manager->get_loaded_timing_models())
        corners.push_back(manager->get_internal_corner(m));
    return corners;
}

// The worst setup slack of each clock over the loaded corners (the engine
// keeps only those up to date), as the host measures it on the session's
// timing netlist now.
std::vector<int> l_host_setup_slacks(DESIGN_SESSION& session)
{
    DESIGN_TIMING& timing = session.timing();
    const std::vector<const TDB_CORNER*> corners = l_loaded_corners(timing);
    EXPECT_TRUE(timing.engine->perform_analysis(STA_ANALYSIS_SETUP, corners)) << timing.engine->get_error_text();
    std::vector<int> worst(session.design().clocks.size(), TDB_UNCONSTRAINED_SLACK);
    for (const TDB_CORNER* corner : corners) {
        const std::vector<STA_CLOCK_RESULT>& results =
            timing.engine->get_clock_results(timing.engine->find_analysis(STA_ANALYSIS_SETUP, corner));
        for (size_t c = 0; c < worst.size(); ++c) worst[c] = std::min(worst[c], results[c].setup_wns);
    }
    return worst;
}

// Per corner, in corner order: the worst setup and hold slack of each clock
// as the host measures them on `timing`.
using CORNER_SLACKS = std::vector<std::vector<std::pair<int, int>>>;
CORNER_SLACKS l_corner_slacks(DESIGN_TIMING& timing, const std::vector<const TDB_CORNER*>& corners, size_t clocks)
{
    EXPECT_TRUE(timing.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD, corners))
        << timing.engine->get_error_text();
    CORNER_SLACKS out;
    for (const TDB_CORNER* corner : corners) {
        const std::vector<STA_CLOCK_RESULT>& s =
            timing.engine->get_clock_results(timing.engine->find_analysis(STA_ANALYSIS_SETUP, corner));
        const std::vector<STA_CLOCK_RESULT>& h =
            timing.engine->get_clock_results(timing.engine->find_analysis(STA_ANALYSIS_HOLD, corner));
        out.emplace_back();
        for (size_t c = 0; c < clocks; ++c) out.back().emplace_back(s[c].setup_wns, h[c].hold_wns);
    }
    return out;
}

// The latest clock arrival at a register node at `corner`: its clock input
// edge and its clock edge.
int l_clock_arrival(const TDB_NETLIST& nl, const TDB_NODE* reg, const TDB_CORNER* corner)
{
    int arrival = 0;
    for (TDB_EDGE_ITER it = reg->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it) {
        const TDB_NODE* clock = (*it)->get_src_node(&nl);
        int a = (*it)->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE_OR_FALL, corner);
        if (clock != nullptr && !clock->fanin_edges_empty())
            a += (*clock->begin_fanin())->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE_OR_FALL, corner);
        arrival = std::max(arrival, a);
    }
    return arrival;
}

// The block (x, y) of a placement or routing location.
std::pair<int, int> l_block(const DEV_DEVICE& device, unsigned int location)
{
    if (const DEV_ROUTE_INFO* r = device.find_route_info(location)) return {r->x, r->y};
    DEV_PLACE_INFO p;
    device.get_place_info(location, p);
    return {p.x, p.y};
}

class RtmFlowPrediction : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testing::TempDir() + "rtm_flow_prediction_" + std::to_string(::getpid());
        std::filesystem::create_directories(m_dir);
        m_old_dir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        ztcl_set_interpreter(m_interp);
        msg_set_debug_channel("rtm", 2);
    }
    void TearDown() override
    {
        m_flow.reset();
        m_session.reset();
        ztcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        std::error_code ec;
        std::filesystem::current_path(m_old_dir, ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    // The design: a bundled example by name, "two_clocks" for the generated
    // two-clock design (file-order placement), "ram_end" and
    // "ram_after_stage" (file-order placement) for the designs whose paths
    // end at a RAM, else the generated RAM design; every clock
    // at `period` ps, the RAM ports' hold time `m_ram_hold_ps` when set.
    // Blocks without input mux sites (but the RAM design's): routing
    // registers go into wires, as the cases' written_agrees flags take them.
    std::unique_ptr<DESIGN_SESSION> open(const std::string& design, int period, const std::string& file) const
    {
        BLIF_IMPORT_OPTIONS options = rtm_test_no_input_mux_sites();
        options.clock_periods["clk"] = period;
        std::string blif;
        if (design.empty()) {
            blif = rtm_test_ram_design_blif(3, 4, 11);
            options.input_mux_sites = true;
        } else if (design == "two_clocks") {
            blif = rtm_test_two_clock_blif();
            options.clock_periods = {{"clka", period}, {"clkb", period}};
            options.placement = BLIF_PLACEMENT_FILE_ORDER;
        } else if (design == "ram_end") {
            blif = rtm_test_ram_endpoint_blif();
        } else if (design == "ram_after_stage") {
            blif = rtm_test_ram_after_stage_blif();
            options.placement = BLIF_PLACEMENT_FILE_ORDER;
        } else {
            blif = read_text_file(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + design + ".blif");
        }
        const int ram_hold = m_ram_hold_ps;
        return rtm_test_blif_session(m_dir + "/" + file, blif.c_str(), options, [ram_hold](DESIGN& d) {
            if (ram_hold > 0)
                for (DESIGN_CORNER_TIMING& corner : d.corners) corner.ram.th = ram_hold;
        });
    }

    // Opens the design and runs the whole request on it.
    void retime(const std::string& design, int period)
    {
        m_session = open(design, period, "design.blif");
        msg_clear_records();
        m_flow.reset(static_cast<RTM_FLOW*>(rtm_utility_factory(&m_session->env())));
        ASSERT_NE(m_flow, nullptr);
        ASSERT_TRUE(m_flow->retime());
        ASSERT_EQ(msg_posted_internal_error_count(), 0);
    }

    std::string m_dir;
    std::filesystem::path m_old_dir;
    Tcl_Interp* m_interp = nullptr;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW> m_flow;
    int m_ram_hold_ps = 0;  // the RAM ports' hold time when not 0
};

// Paths that end at a RAM's ports end at the registers behind the port pins,
// buried slots of the RAM: a setup search (the longest path ends at the
// address) or a hold search (the register that retiming leaves in the chain
// before the RAM fails hold once the RAM's hold time is raised) constrains
// them like any register's, and the request completes without making setup
// worse.
struct RAM_END_CASE
{
    const char* label;
    const char* design;
    int period;
    int ram_hold_ps;  // 0 keeps the built-in model's
};

class RtmFlowRamEnd : public RtmFlowPrediction, public testing::WithParamInterface<RAM_END_CASE>
{};

TEST_P(RtmFlowRamEnd, APathEndingAtARamPortIsConstrainedAtItsRegister)
{
    const RAM_END_CASE& c = GetParam();
    cfg_set_value("RTM_INITIAL_CONDITION_DONT_CARE", "on");
    m_ram_hold_ps = c.ram_hold_ps;
    const std::vector<int> before = l_host_setup_slacks(*open(c.design, c.period, "before.blif"));
    ASSERT_LT(before[0], 0);
    retime(c.design, c.period);
    EXPECT_FALSE(rtm_logged("WARNING: node single_port_ram_0~addr[0] is not a keeper site but is a timing "
                            "node (likely a clock) so we can't create constraints for it"));
    EXPECT_FALSE(rtm_logged("has no fanout; path from oterm"));
    EXPECT_GE(l_host_setup_slacks(*m_session), before);
}

INSTANTIATE_TEST_SUITE_P(Searches, RtmFlowRamEnd,
                         testing::Values(RAM_END_CASE{"setup", "ram_end", 500, 0},
                                         RAM_END_CASE{"hold", "ram_after_stage", 1500, 300}),
                         [](const testing::TestParamInfo<RAM_END_CASE>& info) { return info.param.label; });

// One request per process: the engine reads some settings once.
struct PREDICTION_CASE
{
    const char* design;  // empty for the generated RAM design
    const char* option;
    const char* value;
    int period;
    // The written design has the engine's slacks. Not so when a register
    // that matters moves into a routing element in a block no clock route
    // reached: the engine clocks it through the row's nearest tap-off that
    // has a route, the written design through its own block's tap-off.
    bool written_agrees;
};

class RtmFlowPredictionCase : public RtmFlowPrediction, public testing::WithParamInterface<PREDICTION_CASE>
{};

// Registers move (power-ups don't-care, or power-ups left to resolution
// where no slot powers up high) and the clock is tight enough that every
// solve has something to gain.
TEST_P(RtmFlowPredictionCase, FinalSolvePredictsTheSlackBothAnalysesMeasure)
{
    const PREDICTION_CASE& c = GetParam();
    cfg_set_value(c.option, c.value);
    std::set<std::pair<int, int>> clocked_blocks;
    std::vector<int> before;
    {
        const std::unique_ptr<DESIGN_SESSION> original = open(c.design, c.period, "before.blif");
        before = l_host_setup_slacks(*original);
        const DESIGN& d = original->design();
        // Blocks holding a clocked register: a RAM's clock route does not
        // reach the clock mux a routing register of its block would use.
        for (const CDB_ATOM_NODE* a : d.atoms->nodes())
            if (a->is_ff() && a->get_input_term_by_type(DB_IPORT_CLK) != nullptr)
                clocked_blocks.insert(l_block(*d.device, static_cast<unsigned int>(a->get_location_index())));
    }
    retime(c.design, c.period);
    EXPECT_GT(rtm_int_stat("Number of register moves"), 0);

    std::vector<int> predicted = l_last_predicted(rtm_channel_lines());
    std::vector<int> engine;
    for (size_t i = 0; i < m_flow->wc_slack().size(); ++i) engine.push_back(m_flow->wc_slack()[i].m_slack);
    const std::vector<int> host = l_host_setup_slacks(*m_session);
    const std::vector<int> dst_clocks = l_sct_dst_clocks(rtm_channel_lines());
    const std::vector<int> epsilon = l_last_epsilon(rtm_channel_lines());
    ASSERT_EQ(predicted.size(), dst_clocks.size());
    ASSERT_EQ(engine.size(), predicted.size());
    ASSERT_EQ(epsilon.size(), predicted.size());
    // The solve's bound holds, and one search step more does not.
    for (size_t sct = 0; sct < predicted.size(); ++sct) {
        EXPECT_GE(engine[sct], predicted[sct]) << "transfer " << sct;
        EXPECT_LT(engine[sct], predicted[sct] + epsilon[sct]) << "transfer " << sct;
    }
    // The host measures per latching clock: the worst of its transfers.
    std::vector<int> engine_per_clock(host.size(), TDB_UNCONSTRAINED_SLACK);
    for (size_t sct = 0; sct < engine.size(); ++sct) {
        ASSERT_LT(static_cast<size_t>(dst_clocks[sct]), host.size());
        int& worst = engine_per_clock[static_cast<size_t>(dst_clocks[sct])];
        worst = std::min(worst, engine[sct]);
    }
    EXPECT_EQ(host, engine_per_clock);
    ASSERT_EQ(host.size(), before.size());
    for (size_t k = 0; k < host.size(); ++k) EXPECT_GT(host[k], before[k]) << "clock " << k;

    // The written design, read back and analysed afresh.
    DESIGN& design = m_session->design();
    const std::vector<const TDB_CORNER*> loaded = l_loaded_corners(m_session->timing());
    ASSERT_FALSE(loaded.empty());
    const CORNER_SLACKS in_engine = l_corner_slacks(m_session->timing(), loaded, design.clocks.size());
    design_update_routes_at_routing_registers(design);
    design_write_file(design, m_dir + "/retimed.design.json");
    const std::unique_ptr<DESIGN> written = design_read_file(m_dir + "/retimed.design.json");
    DESIGN_TIMING fresh = design_build_timing(*written);
    std::vector<const TDB_CORNER*> same;
    for (const TDB_CORNER* corner : loaded) same.push_back(fresh.netlist->get_corner(corner->get_index()));

    // Registers in routing elements have the clock arrival the engine gave
    // them, except in blocks that no register's clock route reached before.
    const TDB_NETLIST& edited = *m_session->timing().netlist;
    std::map<std::string, const TDB_NODE*> engine_regs;
    for (int id = 0; id < edited.get_node_count(); ++id) {
        const TDB_NODE* n = edited.get_node(id);
        if (n != nullptr && n->is_reg()) engine_regs.emplace(n->get_name(), n);
    }
    const DYGR_DIE_INFO* die = dynamic_cast<const DYGR_DIE_INFO*>(design.device->get_die_info());
    ASSERT_NE(die, nullptr);
    int moved_off_routes = 0;
    for (const CDB_ATOM_NODE* a : written->atoms->nodes()) {
        const unsigned int gid = static_cast<unsigned int>(a->get_location_index());
        if (!a->is_ff() || !written->device->is_routing_gid(gid)) continue;
        std::string site;
        die->get_location_user_string(gid, site);
        const auto at = engine_regs.find(site + "_dff");
        ASSERT_NE(at, engine_regs.end()) << a->get_string_hpath() << " at " << site;
        const TDB_NODE* in_engine_reg = at->second;
        const TDB_NODE* reg = fresh.netlist->get_node(fresh.atom_registers[static_cast<size_t>(a->get_id())].front());
        for (size_t i = 0; i < loaded.size(); ++i) {
            if (l_clock_arrival(edited, in_engine_reg, loaded[i]) == l_clock_arrival(*fresh.netlist, reg, same[i]))
                continue;
            EXPECT_EQ(clocked_blocks.count(l_block(*written->device, gid)), 0u) << a->get_string_hpath();
            ++moved_off_routes;
        }
    }
    // Only those, and clock credit the engine's analysis cannot count on
    // (a register timed with a clock leaf no route brought it shares none),
    // can keep the slacks apart: setup and hold agree at every corner the
    // engine kept loaded, or the written design is nowhere worse.
    const CORNER_SLACKS written_slacks = l_corner_slacks(fresh, same, design.clocks.size());
    if (c.written_agrees) {
        EXPECT_EQ(written_slacks, in_engine);
    } else if (moved_off_routes == 0) {
        ASSERT_EQ(written_slacks.size(), in_engine.size());
        for (size_t i = 0; i < written_slacks.size(); ++i) {
            ASSERT_EQ(written_slacks[i].size(), in_engine[i].size());
            for (size_t k = 0; k < written_slacks[i].size(); ++k) {
                EXPECT_GE(written_slacks[i][k].first, in_engine[i][k].first) << "corner " << i << " clock " << k;
                EXPECT_GE(written_slacks[i][k].second, in_engine[i][k].second) << "corner " << i << " clock " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, RtmFlowPredictionCase,
                         // The RAM design's moves put routing registers in the
                         // RAM's block, whose clock route serves no register.
                         testing::Values(PREDICTION_CASE{"", "RTM_INITIAL_CONDITION_DONT_CARE", "on", 3000, false},
                                         PREDICTION_CASE{"", "RTM_INITIAL_CONDITION_DONT_CARE", "on", 2000, false},
                                         PREDICTION_CASE{"", "RTM_DRIX_POWER_UP_HIGH", "off", 3000, false},
                                         PREDICTION_CASE{"s5378", "RTM_INITIAL_CONDITION_DONT_CARE", "on", 2000, true},
                                         PREDICTION_CASE{"s5378", "RTM_DRIX_POWER_UP_HIGH", "off", 8000, false},
                                         PREDICTION_CASE{"s5378", "RTM_INITIAL_CONDITION_DONT_CARE", "on", 4000, true},
                                         PREDICTION_CASE{"s5378", "RTM_DRIX_POWER_UP_HIGH", "off", 2000, true},
                                         PREDICTION_CASE{"two_clocks", "RTM_INITIAL_CONDITION_DONT_CARE", "on", 1500,
                                                         false}),
                         [](const testing::TestParamInfo<PREDICTION_CASE>& info) {
                             const PREDICTION_CASE& p = info.param;
                             return std::string(*p.design != '\0' ? p.design : "ram") + "_" + std::to_string(p.period) +
                                    "_" + std::to_string(info.index);
                         });

}  // namespace
