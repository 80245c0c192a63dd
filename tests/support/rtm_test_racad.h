// Shared set-up of the retiming-aware prediction's tests.
#pragma once

#include <array>
#include <memory>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"
#include "tests/support/rtm_test_random_timing_netlist.h"

// A prediction test starts as a fresh process would: the engine's log
// written, the "rtm" debug channel at level 2, no prediction call counted.
inline void rtm_test_racad_fresh_start()
{
    RTM_CFG::RTM_WRITE_LOG_FILE.m_value = true;
    msg_set_debug_channel("rtm", 2);
    RTM_RACAD_RETIMING_PREDICTION::m_num_racad_calls = 0;
    RTM_RACAD_RETIMING_PREDICTION::m_num_calls_in_router = 0;
}

// Four delays per clock edge and corner.
using RTM_TEST_FOUR_DELAYS = std::vector<std::array<int, 4>>;

// Every clock edge's four delays at every corner, in node, edge and corner
// order.
inline RTM_TEST_FOUR_DELAYS rtm_test_clock_edge_delays(TDB_NETLIST* tdb)
{
    RTM_TEST_FOUR_DELAYS out;
    for (int i = 0; i < tdb->get_node_count(); ++i)
        for (TDB_EDGE_ITER it = tdb->get_node(i)->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it)
            for (int c = 0; c < tdb->get_num_corners(); ++c) {
                std::array<int, 4> v{};
                (*it)->get_4_delays(v[0], v[1], v[2], v[3], tdb->get_corner(c));
                out.push_back(v);
            }
    return out;
}

// `original` (in the order of rtm_test_clock_edge_delays) with what the
// prediction's adjustment map says is on each clock edge: minus the stored
// value, on all four delays.
inline RTM_TEST_FOUR_DELAYS rtm_test_expected_clock_edge_delays(TDB_NETLIST* tdb,
                                                                const RTM_RACAD_RETIMING_PREDICTION& p,
                                                                const RTM_TEST_FOUR_DELAYS& original)
{
    RTM_TEST_FOUR_DELAYS out;
    size_t k = 0;
    for (int i = 0; i < tdb->get_node_count(); ++i)
        for (TDB_EDGE_ITER it = tdb->get_node(i)->begin_clock_edges(); it != TDB_NODE::end_edges(); ++it) {
            const auto found = p.m_clock_edge_adjustments.find(*it);
            const int added = found == p.m_clock_edge_adjustments.end() ? 0 : -found->second;
            for (int c = 0; c < tdb->get_num_corners(); ++c, ++k) {
                std::array<int, 4> v = original[k];
                for (int& d : v) d += added;
                out.push_back(v);
            }
        }
    return out;
}

// tests/support's random timing netlist of two clocks, with the registers
// and combinational nodes per clock given, under a prediction in unit-test
// mode, analysed as the host would: one transfer per clock, every edge's
// worst slack 0 at `period`, one movable register per transfer.
inline void rtm_test_racad_two_clock_netlist(RTM_RACAD_RETIMING_PREDICTION& p, TDB_NETLIST& tdb, std::mt19937& rng,
                                             int regs_per_clock, int comb_per_clock, int period)
{
    using TA = RTM_RACAD_TIMING_ANALYSIS;
    std::vector<short> cts;
    rtm_test_random_timing_netlist(tdb, rng, 2, regs_per_clock, comb_per_clock, cts);
    p.m_tdb_netlist = &tdb;
    TA& ta = p.get_racad_timing_analysis();
    ta.get_domain_mgr().load_data_from_json(json::Object::parse(R"({"num_sct": 2, "ct_sct_list": [
        {"src_clk_id": 0, "dst_clk_id": 0, "ct": 0, "sct": 0},
        {"src_clk_id": 1, "dst_clk_id": 1, "ct": 1, "sct": 1}]})"));
    ta.edges_single_ct() = cts;
    ta.edges_has_multi_reqs_or_cts().resize(static_cast<unsigned int>(cts.size()), false);
    for (int id = 0; id < static_cast<int>(cts.size()); ++id) {
        ta.edge_id_to_wc_slack_data_hash()[id] = TA::WC_SLACK_DATA(cts[static_cast<size_t>(id)], RTM_SLACK(0, period));
        const TDB_EDGE* e = tdb.get_edge(id);
        for (int end : {e->get_src_id(), e->get_dst_id()}) {
            RTM_TDB_CG_ADAPTER::SCT_LIST& list = ta.node_id_to_sct_list_hash()[end];
            if (list.empty()) list.push_back(cts[static_cast<size_t>(id)]);
        }
    }
    p.m_num_movable_registers_per_sct = {1, 1};
    p.m_wc_slack_per_sct = RTM_SLACK_VEC(2, RTM_SLACK(0, period));
}

// The same, sized by `seed`: small netlists whose shape varies with it.
inline void rtm_test_racad_random_two_clocks(RTM_RACAD_RETIMING_PREDICTION& p, TDB_NETLIST& tdb, unsigned int seed,
                                             int period)
{
    std::mt19937 rng(seed);
    rtm_test_racad_two_clock_netlist(p, tdb, rng, 4 + static_cast<int>(seed % 4), 10 + static_cast<int>(seed % 7),
                                     period);
}

// The prediction's constraint graph, generated and adjusted on its short
// paths as a call does.
inline std::unique_ptr<RTM_TDB_CG_ADAPTER> rtm_test_racad_generate(RTM_RACAD_RETIMING_PREDICTION& p)
{
    auto cg = std::make_unique<RTM_TDB_CG_ADAPTER>(&p);
    RTM_TDB_CG_ADAPTER::EDGE_TDB_CG::s_tdb_cg = cg.get();
    cg->generate_graph(nullptr);
    cg->adjust_negative_weight_on_short_path_timing_edges();
    cg->adjust_short_path_weight(p.m_short_path_weight_relaxation_scaling_factor, p.m_short_path_adjustment_delta,
                                 p.m_relax_drix_short_path_weight);
    return cg;
}
