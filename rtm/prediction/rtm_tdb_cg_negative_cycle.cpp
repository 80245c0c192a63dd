// Negative cycles of the constraint graph's solves, and its dumps.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/fio/fio_path.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"

namespace {

using CFG = RTM_CFG;
using CG = RTM_TDB_CG_ADAPTER;
using EDGE = CG::EDGE_TDB_CG;
using FACTOR = CG::WEIGHT_PERIOD_ADJ_FACTOR;

// The edge's ends as the unflipped graph has them.
void l_unflipped_ends(const EDGE& e, bool flipped, int& src, int& dst)
{
    // A flipped graph stores each edge reversed, so a stored 5 to 9 comes back as src 9, dst 5.
    // Host and keeper tests on an end depend on this direction.
    src = flipped ? e.get_dst_node_id() : e.get_src_node_id();
    dst = flipped ? e.get_src_node_id() : e.get_dst_node_id();
}

}  // namespace

// Collects the super cts in two tiers. Edges whose period factor is not ZERO decide the result
// alone; the others count only if the first tier gives nothing. If each edge has super ct -1, the
// result has no bit set.
void CG::find_super_cts_from_negative_cycle(const NEW_NEG_CYCLE& negative_cycle, KTL_BOOL_VECTOR& super_cts) const
{
    const unsigned int num_scts = m_rtm_racad->get_racad_timing_analysis().get_domain_mgr().get_num_superct();
    // Shrinking to zero first drops bits left from an earlier use, so that each bit starts as
    // false.
    super_cts.resize(0, false);
    super_cts.resize(num_scts, false);
    RTM_ASSERT(negative_cycle.size() > 0);
    // The cycle lists its edges from last to first: A to B to C to A comes as C-A, B-C, A-B, so
    // the first edge's destination and the last edge's source are both A. Only this closing point
    // is checked, not the links in between.
    RTM_ASSERT(get_edge(negative_cycle[0]).get_dst_node_id() == get_edge(negative_cycle.back()).get_src_node_id());
    std::vector<short> not_adjustable;
    for (unsigned long i : negative_cycle) {
        const EDGE& e = get_edge(i);
        const short s = e.get_super_ct();
        if (s == -1) continue;
        if (e.get_adjustment_weight_period_factor() == FACTOR::ZERO)
            not_adjustable.push_back(s);
        else
            super_cts.set(static_cast<unsigned int>(s));
    }
    // With super ct 5 on an adjustable edge and 2 on a ZERO edge, only 5 is returned; 2 would be
    // returned only if the adjustable edge were absent.
    if (super_cts.any()) return;
    RTM_DBG::msg(" negative cycle has no weight adjustable edges; obtain super_cts from all edges.");
    for (short s : not_adjustable) super_cts.set(static_cast<unsigned int>(s));
}

// Turns the cycle's total weight into a slack below the target of one super ct. The weight is
// shared among the counted keepers, scaled from the tightest local requirement to the target's
// relationship, and added to the target slack. The caller's edge_weights are used, not the weights
// stored in the edges.
RTM_SLACK CG::get_max_slack_of_negative_cycle(const NEW_NEG_CYCLE& negative_cycle, const RTM_SLACK_VEC& slack_targets,
                                              const std::vector<int>* edge_weights, int* out_ct) const
{
    RTM_ASSERT(edge_weights != nullptr);
    // Without a netlist, keeper and node data must come from the JSON info, which is accepted only
    // in unit test mode.
    if (m_tdb_netlist == nullptr) {
        RTM_ASSERT(m_rtm_racad->m_unit_test_mode);
        const bool has_info = m_rtm_racad->get_racad_timing_analysis().get_json_tdb_info() != nullptr;
        if (!has_info) MSG_INTERNAL_ERROR::report("m_json_tdb_info != nullptr", "RTM", __FILE__, __LINE__);
    }
    const RTM_RACAD_TIMING_ANALYSIS& ta = m_rtm_racad->get_racad_timing_analysis();
    const int host_id = get_host_node_id();
    const int n = l_tdb_node_count();
    // Summed in 64 bits because many int weights together can exceed an int.
    int64_t cumulative_weight = 0;
    int keeper_count = 0;
    int adj_ct = -1, adj_req = 0, other_ct = -1, other_req = 0;
    for (unsigned long i : negative_cycle) {
        const EDGE& e = get_edge(i);
        // The weight vector is indexed by graph edge index, the same index get_edge takes; at()
        // throws if the vector is too short.
        cumulative_weight += edge_weights->at(i);
        int src = 0, dst = 0;
        l_unflipped_ends(e, m_is_flipped, src, dst);
        // Each keeper is counted on its outgoing edge. The host counts in place of a keeper, but
        // not next to one: host to K to X gives 1, from K to X, and K to host to X also gives 1,
        // from host to X. Ids from n up are not tested as keepers.
        if (src < n && l_is_tdb_keeper(src)) {
            if (dst != host_id) ++keeper_count;
        } else if (src == host_id) {
            const int dst_id = dst;
            RTM_ASSERT(dst_id != host_id);
            if (!(dst < n && l_is_tdb_keeper(dst))) ++keeper_count;
        }
        const short s = e.get_super_ct();
        if (s == -1) continue;
        const RTM_SLACK& wc_slack = ta.get_edge_wc_slack(e.get_edge_id());
        if (e.get_adjustment_weight_period_factor() != FACTOR::ZERO) {
            RTM_ASSERT(wc_slack != RTM_SLACK::MAX_SLACK);
            // Keeps the smallest relationship, the first one on a tie. Super ct and requirement
            // are always taken from the same edge.
            if (adj_ct == -1 || wc_slack.m_relationship < adj_req) {
                adj_ct = s;
                adj_req = wc_slack.m_relationship;
            }
        } else if (other_ct == -1 || (wc_slack != RTM_SLACK::MAX_SLACK && wc_slack.m_relationship < other_req)) {
            other_ct = s;
            other_req = wc_slack.m_relationship;
        }
    }
    if (adj_ct == -1) {
        if (CFG::RTM_SOLVER_VERBOSE.m_value)
            RTM_DBG::msg("  neg cycle has no weight-adjustable edges; obtain ct/requirement from all edges instead.");
        adj_ct = other_ct;
        adj_req = other_req;
    }
    const int local_ct_index = adj_ct, local_requirement = adj_req;
    // Fails when no edge of the cycle has a super ct, in which case both candidates are still -1.
    RTM_ASSERT(local_ct_index >= 0);
    // The requirement and the keeper count are both divisors below, so neither may be zero.
    RTM_ASSERT(local_requirement > 0);
    if (out_ct != nullptr) *out_ct = local_ct_index;
    RTM_ASSERT(cumulative_weight <= 0);
    RTM_ASSERT(keeper_count > 0);
    const RTM_SLACK& target = slack_targets[static_cast<size_t>(local_ct_index)];
    // Integer division rounds toward zero: -700 over 3 keepers gives -233.
    const int64_t share = cumulative_weight / keeper_count;
    // The share is rescaled in floating point, so the division by the local requirement loses
    // nothing before the final rounding. With share -233, target relationship 800 and local
    // requirement 500 it is -372.8, then -373.8, cut to -373. The extra -1.0 lowers the slack even
    // for a share of 0, which gives -1.
    const int reduction = static_cast<int>(
        std::trunc(static_cast<double>(share) * target.m_relationship / local_requirement - 1.0));
    if (CFG::RTM_SOLVER_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2))
        RTM_DBG::msg("  original slack of neg cycle was %d, reduction is %d (after converting from %d local "
                     "requirement at ct %d)",
                     target.m_slack, reduction, local_requirement, local_ct_index);
    // Continuing the example, a target slack of 50 becomes -323. The relationship stays that of
    // the target.
    return RTM_SLACK(target.m_slack + reduction, target.m_relationship);
}

// Logs one line per edge in unflipped direction, then the total weight and the worst slack. When
// edge_weights is null, the weights stored in the edges are used.
void CG::dump_negative_cycle(const NEW_NEG_CYCLE& negative_cycle, const std::vector<int>* edge_weights) const
{
    const RTM_RACAD_TIMING_ANALYSIS& ta = m_rtm_racad->get_racad_timing_analysis();
    const int host_id = get_host_node_id();
    const int n = l_tdb_node_count();
    RTM_DBG::msg("Negative cycle of length %lu", static_cast<unsigned long>(negative_cycle.size()));
    // Name and tag of one end.
    const auto describe = [&](int id, bool is_src, std::string& name, std::string& tag) {
        name.clear();
        tag.clear();
        if (id == host_id) {
            name = "HOST_NODE";
            return;
        }
        const int tid = id % n;
        if (m_tdb_netlist == nullptr) {
            if (ta.is_json_tdb_node_keeper(tid)) tag = " [KEEPER]";
            return;
        }
        const TDB_NODE* node = m_tdb_netlist->get_node(tid);
        // A node whose own id is -1 is treated as absent, so the assertions below fail for it.
        if (node != nullptr && node->get_id() == -1) node = nullptr;
        if (is_src) {
            const bool is_src_host_node = false;
            const TDB_NODE* src_node = node;
            RTM_ASSERT(is_src_host_node || (src_node || m_tdb_netlist == nullptr));
        } else {
            const bool is_dst_host_node = false;
            const TDB_NODE* dst_node = node;
            RTM_ASSERT(is_dst_host_node || (dst_node || m_tdb_netlist == nullptr));
        }
        node->get_string_name(m_tdb_netlist, name, 0);
        // With a netlist only the unfolded ids carry the tag, so id 130 of the example stays
        // untagged even if node 30 is a keeper.
        if (id < n && node->is_keeper()) tag = " [KEEPER]";
    };
    int64_t total = 0;
    // Stays -1 when no long path edge has a slack below MAX_SLACK. Otherwise it is a position in
    // the cycle, matching the n[...] of the log lines, not a graph edge index.
    long wc_pos = -1;
    RTM_SLACK wc_slack = RTM_SLACK::MAX_SLACK;
    short wc_sct = -1;
    std::string src_name, src_tag, dst_name, dst_tag;
    for (size_t k = 0; k < negative_cycle.size(); ++k) {
        const EDGE& e = get_edge(negative_cycle[k]);
        const EDGE_TDB_CG_TYPE type = e.get_edge_type();
        int src = 0, dst = 0;
        l_unflipped_ends(e, m_is_flipped, src, dst);
        describe(src, true, src_name, src_tag);
        describe(dst, false, dst_name, dst_tag);
        const int weight = edge_weights != nullptr ? edge_weights->at(negative_cycle[k]) : e.get_weight();
        total += weight;
        std::string slack_text = "NONE";
        // Only plain long path edges look up a slack; for the other types the text remains NONE.
        if (type == EDGE_TDB_CG_TIMING_LONG_PATH) {
            RTM_SLACK slack = ta.get_edge_wc_slack(e.get_edge_id());
            // Not stored: computed on the spot from the host analysis.
            if (m_tdb_netlist != nullptr && ta.get_edge_wc_ct(e.get_edge_id()) == RTM_RACAD_TIMING_ANALYSIS::INVALID_CLOCK_CT) {
                // The result lands in a local pair whose second part is the slack, so this dump
                // does not fill in the stored value.
                RTM_RACAD_TIMING_ANALYSIS::WC_SLACK_DATA data{-1, RTM_SLACK::MAX_SLACK};
                ta.compute_edge_wc_slack(m_tdb_netlist->get_edge(e.get_edge_id()), data);
                slack = data.second;
            }
            if (slack != RTM_SLACK::MAX_SLACK) slack_text = slack.get_string();
            // The strict comparison keeps the first of several equal slacks.
            if (slack < wc_slack) {
                wc_slack = slack;
                wc_pos = static_cast<long>(k);
                wc_sct = e.get_super_ct();
            }
        }
        // Everything that is not one of the two short path types is labelled LONG, whether or not
        // it is a timing edge.
        const bool is_short =
            type == EDGE_TDB_CG_TIMING_SHORT_PATH || type == EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE;
        RTM_DBG::msg("  n[%lu] = %s-%s from %d (%s)%s to %d (%s)%s, weight %d (orig: %d), superct %d, slack %s",
                     static_cast<unsigned long>(k), EDGE::edge_string[type], is_short ? "SHORT" : "LONG", src,
                     src_name.c_str(), src_tag.c_str(), dst, dst_name.c_str(), dst_tag.c_str(), weight, e.get_weight(),
                     e.get_super_ct(), slack_text.c_str());
    }
    RTM_DBG::msg("Total Weight = %d", static_cast<int>(total));
    RTM_DBG::msg("wc_slack at %d: %s (isct = %d)", static_cast<int>(wc_pos), wc_slack.get_string().c_str(), wc_sct);
}

// Writes one edge without a line end, so that the graph dump can append the slack to the same
// line.
void EDGE::dump(std::ostream& os, const TDB_NETLIST* nl, bool flipped) const
{
    const EDGE_TDB_CG_TYPE type = get_edge_type();
    os << "<" << edge_string[type] << " (" << static_cast<int>(type) << ")>  ";
    // The host id comes through the shared s_tdb_cg, which must point to the graph this edge
    // belongs to.
    const int host = s_tdb_cg->get_host_node_id();
    const auto end = [&](int id) {
        os << id;
        // Without a netlist the bare id is written, for the host as well.
        if (nl == nullptr) return;
        if (id == host)
            os << " [HOST_NODE] ";
        else if (is_node_keeper(nl, id))
            os << " [KEEPER]";
    };
    if (!flipped) {
        end(m_src_node_id);
        os << " --> ";
        end(m_dst_node_id);
    } else {
        end(m_dst_node_id);
        os << " --> ";
        end(m_src_node_id);
    }
    const EDGE_SECONDARY& s = get_secondary();
    os << "  tdb_edge_id: " << m_edge_id
       << ", is_sp_simple_pipeline_edge: " << (type == EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE ? "T" : "F")
       << ", super_ct: " << s.m_super_ct << ", weight: " << s.m_weight
       << ", period_factor: " << static_cast<int>(s.m_period_factor) << ", compressed edges {";
    if (has_compressed_edge_list()) {
        bool first = true;
        for (int id : get_compressed_edge_list()) {
            if (!first) os << ",";
            os << id;
            first = false;
        }
    }
    os << "}, sct_list {";
    const SCT_LIST* list = get_sct_list();
    // A missing list prints as unset, while a list that exists but is empty prints as empty
    // braces.
    if (list == nullptr) {
        os << "unset";
    } else {
        bool first = true;
        for (short sct : *list) {
            if (!first) os << ",";
            os << sct;
            first = false;
        }
    }
    os << "}";
}

// Changes the caller's path by setting its extension, and overwrites an existing file of that
// name. A failed open is only logged, so a dump cannot stop the run.
void CG::dump(FIO_PATH& path) const
{
    path.extension("rcgdmp");
    const std::string full = path.fullpath();
    std::ofstream out(full, std::ios::out | std::ios::trunc);
    if (!out) {
        RTM_DBG::msg("Open failed: %s", full.c_str());
        return;
    }
    RTM_DBG::msg("Dumping RTM_TDB_CG_ADAPTER to %s", full.c_str());
    const RTM_RACAD_TIMING_ANALYSIS& ta = m_rtm_racad->get_racad_timing_analysis();
    out << "HOST_NODE: " << get_host_node_id() << "\n";
    out << "NODE_COUNT: " << get_node_count() << "\n";
    out << "NUM of EDGES: " << m_edge_vec.size() << "\n";
    // Side records of removed router-only edges, kept unreferenced.
    out << "ORPHAN SIDE RECORDS: " << m_num_orphan_secondaries << "\n";
    out << "\n";
    for (const EDGE& e : m_edge_vec) {
        e.dump(out, m_tdb_netlist, m_is_flipped);
        // An edge id of -1 has no entry to look up, so such edges end without a slack.
        if (e.get_edge_id() >= 0) out << ", wc_slack: " << ta.get_edge_wc_slack(e.get_edge_id()).get_string();
        out << "\n";
    }
}

void CG::dump_graph_if_needed(const char* name, int level) const
{
    if (!CFG::RTM_RACAD_DUMP_GRAPHS.m_value) return;
    const int verbose_call = CFG::RTM_RACAD_VERBOSE_CALL.m_value;
    const int call = RTM_RACAD_RETIMING_PREDICTION::m_num_racad_calls;
    // Dumps when level reaches the configured value or the current call number equals it. With the
    // value 3, level 0 dumps only during call 3; with the value 0, level 0 dumps on every call.
    if (level < verbose_call && verbose_call != call) return;
    char file[512];
    // For name load_from_json and call 3 the file is load_from_json_run3, to which dump adds its
    // extension. A repeated dump with the same name in the same call replaces the earlier one.
    // Names too long for the buffer are cut.
    std::snprintf(file, sizeof file, "%s_run%d", name, call);
    FIO_PATH path{std::string(file)};
    dump(path);
}
