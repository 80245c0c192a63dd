// The prediction snapshot: what the solve needs, written when continuous
// retiming starts, and the unit-test mode that loads one and solves it
// without the host.
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/prediction/rtm_prediction_json.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;
using CG = RTM_TDB_CG_ADAPTER;

// The caller passes its own line so that the report names the failed check and not this helper.
// Callers go on to use the checked pointer or count without a return of their own, so control must
// not come back from here.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// One "wc_slack_per_sct" element, checked against the SCT count.
struct L_SCT_SLACK
{
    short sct;
    RTM_SLACK slack;
};

// Reads the whole array before anything is stored, which lets the loader use it first as a pure
// check and later as the source of the values. Elements may come in any order, and an SCT may be
// absent; if one is listed twice, the later element wins when the loader assigns them.
std::vector<L_SCT_SLACK> l_read_wc_slacks(const json::Object& doc, unsigned int num_scts)
{
    const json::Object& array = rtm_prediction_json_array(rtm_prediction_json_member(doc, "wc_slack_per_sct"));
    std::vector<L_SCT_SLACK> out;
    for (const json::Object& element : array) {
        const long long sct = rtm_prediction_json_number(rtm_prediction_json_member(element, "sct"),
                                                         "wc_slack_per_sct", "sct", 0, num_scts);
        // The LL suffix matters: INT32_MAX + 1 in plain int arithmetic would overflow.
        const long long slack = rtm_prediction_json_number(rtm_prediction_json_member(element, "abs_slack"),
                                                           "wc_slack_per_sct", "abs_slack", INT32_MIN, INT32_MAX + 1LL);
        const long long req = rtm_prediction_json_number(rtm_prediction_json_member(element, "req"),
                                                         "wc_slack_per_sct", "req", INT32_MIN, INT32_MAX + 1LL);
        out.push_back(L_SCT_SLACK{static_cast<short>(sct),
                                  RTM_SLACK(static_cast<int32_t>(slack), static_cast<int32_t>(req))});
    }
    return out;
}

}  // namespace

// Returns whether a snapshot was due, not whether it reached the disk: a failed open still gives
// true. A call picked by the configuration takes precedence over force, so a forced call that is
// also picked writes the numbered file and not debug_dump.json.
bool PREDICTION::snapshot_to_json_file(bool force) const
{
    const int d = CFG::RTM_RACAD_DUMP_ITERATON_SNAPSHOT.m_value;
    // A negative setting picks no call. With 3, the call numbered 3 is written to
    // racad_snapshot_iter3.json; with 0, calls made while the router count is 1 are picked as
    // well.
    const bool selected = d >= 0 && ((d == 0 && m_num_calls_in_router == 1) || m_num_racad_calls == d);
    std::string file_name;
    if (selected)
        file_name = "racad_snapshot_iter" + std::to_string(m_num_racad_calls) + ".json";
    else if (force)
        file_name = "debug_dump.json";
    else
        return false;
    // Checked after the selection, so calls that write nothing may come without a constraint
    // graph.
    if (m_racad_constraint_graph == nullptr) l_internal_error("m_racad_constraint_graph != nullptr", __LINE__);

    // The four member names are the contract with load_snapshot_from_json, which asks for the same
    // ones. The document is complete before the file is opened with trunc, so an exception while
    // building it leaves an earlier file untouched.
    json::Object doc = json::Object::object();
    doc["domain_info"] = m_racad_timing_analysis->get_domain_mgr().to_json();
    doc["tdb_info"] = m_racad_timing_analysis->to_json();
    doc["racad_cg"] = m_racad_constraint_graph->to_json();
    json::Object slacks = json::Object::array();
    for (size_t i = 0; i < m_wc_slack_per_sct.size(); ++i) {
        json::Object element = json::Object::object();
        // A double holds every 32-bit integer exactly, so slacks and requirements lose nothing in
        // the conversion.
        element["sct"] = static_cast<double>(i);
        element["abs_slack"] = static_cast<double>(m_wc_slack_per_sct[i].m_slack);
        element["req"] = static_cast<double>(m_wc_slack_per_sct[i].m_relationship);
        slacks.push_back(std::move(element));
    }
    doc["wc_slack_per_sct"] = std::move(slacks);

    std::ofstream os(file_name, std::ios::out | std::ios::trunc);
    if (!os) {
        // The prediction goes on without its snapshot.
        RTM_DBG::msg("Open failed: %s", file_name.c_str());
        return true;
    }
    RTM_DBG::msg("Dumping %s", file_name.c_str());
    os << doc.dump();
    os.flush();
    return true;
}

// Loads the file twice from one parsed document: first into a scratch prediction that is thrown
// away, then into this object. Bad content is reported by exception with the file name in front,
// so the return value is true whenever the call returns. The parts go in a fixed order because the
// SCT count from the domain data bounds the slack entries.
bool PREDICTION::load_snapshot_from_json(std::string file_name)
{
    json::Object doc;
    {
        // Parser errors are turned into json::Exception here, so callers see one exception type
        // for unreadable, malformed and wrongly shaped files.
        std::ifstream is(file_name);
        if (!is) throw json::Exception(file_name + ": cannot be read");
        try {
            doc = json::Object::parse(is);
        } catch (const nlohmann::json::exception& e) {
            throw json::Exception(file_name + ": " + e.what());
        }
    }
    if (!doc.is_object()) throw json::Exception(file_name + ": Bad cast");
    // get_domain_mgr needs either the host analysis or the unit-test manager to exist; without
    // both there is nowhere to load the domain data.
    if (m_racad_timing_analysis->get_common_timing_analysis() == nullptr &&
        !m_racad_timing_analysis->has_domain_mgr())
        l_internal_error("m_utest_domain_mgr != nullptr", __LINE__);

    // A trial load into a scratch object first: a bad file leaves this one
    // as it was.
    CG* const live_graph = CG::EDGE_TDB_CG::s_tdb_cg;
    try {
        PREDICTION scratch(nullptr, m_is_post_fit_mode, true);
        scratch.m_racad_timing_analysis->get_domain_mgr().load_data_from_json(
            rtm_prediction_json_member(doc, "domain_info"));
        const unsigned int num_scts = scratch.m_racad_timing_analysis->get_domain_mgr().get_num_superct();
        if (!(num_scts > 0)) {
            RTM_DBG::msg("Found %u SCTs", num_scts);
            l_internal_error("get_domain_mgr().get_num_superct() > 0", __LINE__);
        }
        scratch.m_racad_timing_analysis->load_data_from_json(rtm_prediction_json_member(doc, "tdb_info"));
        scratch.m_racad_constraint_graph = std::make_unique<CG>(&scratch);
        // s_tdb_cg is static and so shared by the scratch and the live graph. It has to be
        // switched to the scratch graph for the trial load and put back on each way out of the try
        // block.
        CG::EDGE_TDB_CG::s_tdb_cg = scratch.m_racad_constraint_graph.get();
        scratch.m_racad_constraint_graph->load_data_from_json(rtm_prediction_json_member(doc, "racad_cg"));
        // The result is dropped on purpose: the call is made for its checks, so a bad slack entry
        // is found before the live object changes.
        l_read_wc_slacks(doc, num_scts);
        // The scratch graph is destroyed while the static still points to it, and only then does
        // the live one return. On an exception the order is the same, since unwinding destroys the
        // scratch object before the handler runs.
        scratch.m_racad_constraint_graph.reset();
        CG::EDGE_TDB_CG::s_tdb_cg = live_graph;
    } catch (const json::Exception& e) {
        CG::EDGE_TDB_CG::s_tdb_cg = live_graph;
        throw json::Exception(file_name + ": " + e.what());
    } catch (...) {
        CG::EDGE_TDB_CG::s_tdb_cg = live_graph;
        throw;
    }

    RTM_DOMAIN_MGR& domains = m_racad_timing_analysis->get_domain_mgr();
    // Indexing is fine from here on because the trial load has shown that these members exist; on
    // a missing name it would insert a null member.
    domains.load_data_from_json(doc["domain_info"]);
    const unsigned int num_scts = domains.get_num_superct();
    RTM_DBG::msg("Found %u SCTs", num_scts);
    if (!(num_scts > 0)) l_internal_error("get_domain_mgr().get_num_superct() > 0", __LINE__);
    m_racad_timing_analysis->load_data_from_json(doc["tdb_info"]);
    const RTM_RACAD_TIMING_ANALYSIS::JSON_TDB_INFO* info = m_racad_timing_analysis->get_json_tdb_info();
    if (info == nullptr) l_internal_error("m_json_tdb_info != nullptr", __LINE__);
    RTM_DBG::msg("Loaded tdb info: num_edges=%d, num_nodes=%d", info->m_num_tdb_edges, info->m_num_tdb_nodes);
    // Assigning the new graph destroys the old one, which the static may still point to. Clearing
    // it first avoids a dangling pointer in between.
    CG::EDGE_TDB_CG::s_tdb_cg = nullptr;
    m_racad_constraint_graph = std::make_unique<CG>(this);
    CG::EDGE_TDB_CG::s_tdb_cg = m_racad_constraint_graph.get();
    m_racad_constraint_graph->load_data_from_json(doc["racad_cg"]);
    RTM_DBG::msg("Loaded tdb_cg_adapter");

    // The vector is sized before the entries are stored, since their SCT numbers are used directly
    // as indexes. An SCT the file does not list keeps what grow leaves in its place.
    m_wc_slack_per_sct.grow(num_scts);
    for (const L_SCT_SLACK& entry : l_read_wc_slacks(doc, num_scts))
        m_wc_slack_per_sct[static_cast<size_t>(entry.sct)] = entry.slack;

    RTM_DBG::msg("[CALL=%d] Worst-case slacks:", m_num_racad_calls);
    for (size_t i = 0; i < m_wc_slack_per_sct.size(); ++i) {
        RTM_DBG::msg("super clock transfer #%03lu: wc_slack: %s", static_cast<unsigned long>(i),
                     m_wc_slack_per_sct[i].get_string().c_str());
        if (!m_wc_slack_per_sct.is_ct_enabled(i))
            RTM_DBG::msg("                 : is disabled as no valid worst-case slack is found or it doesn't have "
                         "any movable registers");
    }
    return true;
}

// Runs the solve and the skew adjustment on a loaded snapshot and judges the result. It needs
// unit-test mode and a constraint graph, so load_snapshot_from_json comes first. True means that
// no enabled SCT ended below its minimum target and that the adjustment reported work, unless
// there was nothing to compare.
bool PREDICTION::utest_compute_clock_skews_from_constraint_graph()
{
    if (!m_unit_test_mode) l_internal_error("m_unit_test_mode", __LINE__);
    if (m_racad_constraint_graph == nullptr) l_internal_error("m_racad_constraint_graph != nullptr", __LINE__);
    ++m_num_racad_calls;
    racad_runtime_stats.m_print_runtime_info = CFG::RTM_RACAD_PRINT_DETAILED_RUNTIME_INFO.m_value;
    racad_runtime_stats.timer.start();
    RTM_RACAD_CALL_STATS& call = racad_runtime_stats.concurrent_add_new_entry();
    call.timer.start();
    call.info.lap_timer.start();
    call.add_n_new_entries(3);

    // Two copies of the loaded slacks: min_targets, lowered by the guardband, is the pass mark,
    // while targets goes through the solve and the adjustment and is compared afterwards. The
    // loaded vector itself stays as the starting point.
    RTM_SLACK_VEC min_targets = m_wc_slack_per_sct;
    min_targets.subtract_abs_slack(CFG::RTM_RACAD_ABS_MIN_BOUND_GUARDBAND.m_value);
    RTM_SLACK_VEC targets = m_wc_slack_per_sct;
    SOLVE_RESULT solved = compute_solution_using_bf_binary_solve(targets, call);
    const int adjusted =
        adjust_clock_skews_based_on_solution(*solved.second, targets, m_racad_constraint_graph->m_is_node_connected);

    RTM_DBG::msg("Compare Worst-case slacks (%d):", m_num_racad_calls);
    bool bad = false;
    bool compared = false;
    for (size_t i = 0; i < min_targets.size(); ++i) {
        if (!min_targets.is_ct_enabled(i)) {
            RTM_DBG::msg("super clock transfer #%03lu: is disabled", static_cast<unsigned long>(i));
            continue;
        }
        compared = true;
        // As fractions slack / relationship, relationships floored at 1.
        const RTM_SLACK& lo = min_targets[i];
        const RTM_SLACK& fin = targets[i];
        const long long lo_req = lo.m_relationship < 1 ? 1 : lo.m_relationship;
        const long long fin_req = fin.m_relationship < 1 ? 1 : fin.m_relationship;
        // Cross-multiplied to avoid division; the floor of 1 keeps both factors positive, so the
        // comparison keeps its direction. A minimum of -100 / 1000 against a final -100 / 500
        // gives -50000 <= -100000, which is false: -0.2 is worse than -0.1, hence BAD.
        const bool good = static_cast<long long>(lo.m_slack) * fin_req <= static_cast<long long>(fin.m_slack) * lo_req;
        if (!good) bad = true;
        RTM_DBG::msg("super clock transfer #%03lu: min_target: %s vs final_target: %s  --- [%s]",
                     static_cast<unsigned long>(i), lo.get_string().c_str(), fin.get_string().c_str(),
                     good ? "GOOD" : "BAD");
    }
    call.timer.stop();
    racad_runtime_stats.timer.stop();
    if (bad) return false;
    // Once something was compared, an adjustment result of 0 or less fails even if all targets are
    // met. With every SCT disabled the run passes.
    return adjusted > 0 || !compared || min_targets.size() == 0;
}
