// The "racad_cg" section of the prediction snapshot.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/prediction/rtm_prediction_json.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"

namespace {

using CG = RTM_TDB_CG_ADAPTER;
using EDGE = CG::EDGE_TDB_CG;

// A number of this section in [lo, hi).
long long l_number(const json::Object& value, const char* key, long long lo, long long hi)
{
    return rtm_prediction_json_number(value, "racad_cg", key, lo, hi);
}

// Both bounds are long long because one past the largest int, 2147483648, does not fit in an int.
// The exclusive end lets l_number accept 2147483647 itself.
constexpr long long l_int32_min = std::numeric_limits<int32_t>::min();
constexpr long long l_int32_end = static_cast<long long>(std::numeric_limits<int32_t>::max()) + 1;

// One edge as read, before anything is written.
struct L_EDGE
{
    CG::EDGE_SECONDARY secondary;
    int src, dst, edge_id;
    // Ids wait here because their index into m_compressed_edges is known only once the list is
    // appended to the graph.
    std::vector<int> compressed;
};

}  // namespace

// Writes the edges in unflipped direction whatever the current state, so the text never depends on
// m_is_flipped. Optional keys are left out rather than written empty, and load_data_from_json
// relies on that.
json::Object CG::to_json() const
{
    json::Object obj = json::Object::object();
    obj["host_node_id"] = static_cast<double>(get_host_node_id());
    obj["num_cg_edges"] = static_cast<double>(m_edge_vec.size());
    obj["is_node_connected_bool_vec"] = m_is_node_connected.to_string();
    // Created as an explicit array so that a graph without edges still yields an array, which the
    // loader asks for.
    json::Array edges = json::Array::array();
    for (const EDGE& e : m_edge_vec) {
        const EDGE_SECONDARY& s = e.get_secondary();
        json::Object o = json::Object::object();
        o["edge_type"] = static_cast<double>(s.m_edge_type);
        // While the graph is flipped the stored ends are reversed, so they are swapped back: a
        // stored 5 to 9 is written as src 9, dst 5.
        o["src_id"] = static_cast<double>(m_is_flipped ? e.get_dst_node_id() : e.get_src_node_id());
        o["dst_id"] = static_cast<double>(m_is_flipped ? e.get_src_node_id() : e.get_dst_node_id());
        o["edge_id"] = static_cast<double>(e.get_edge_id());
        // Derived from edge_type, so it carries no extra information; the loader only cross-checks
        // it.
        o["is_sp_simple_pipeline"] = s.m_edge_type == EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE;
        o["sct"] = static_cast<double>(s.m_super_ct);
        o["weight"] = static_cast<double>(s.m_weight);
        o["period_factor"] = static_cast<double>(static_cast<int>(s.m_period_factor));
        if (e.has_compressed_edge_list() && !e.get_compressed_edge_list().empty()) {
            json::Array list = json::Array::array();
            for (int id : e.get_compressed_edge_list()) list.push_back(static_cast<double>(id));
            o["compressed_edges"] = std::move(list);
        }
        // Written for comparison on load. The loader does not take the list over into the graph.
        if (const SCT_LIST* list = e.get_sct_list(); list != nullptr) {
            json::Array scts = json::Array::array();
            for (short sct : *list) scts.push_back(static_cast<double>(sct));
            o["sct_list"] = std::move(scts);
        }
        edges.push_back(std::move(o));
    }
    obj["edges_info"] = std::move(edges);
    return obj;
}

// Works in two phases: the first fills a local vector of L_EDGE and checks each value, the second
// replaces the edges. A json::Exception thrown for a bad type in the first phase therefore leaves
// the current graph as it was.
void CG::load_data_from_json(const json::Object& obj)
{
    // Everything is read and checked first; the graph changes only after.
    const json::Object& host_value = rtm_prediction_json_member(obj, "host_node_id");
    if (!host_value.is_number()) throw json::Exception("Bad cast");
    // The fraction is dropped before the comparison, so 7.9 matches host node 7.
    const double host_id = std::trunc(host_value.get<double>());
    if (get_host_node_id() != static_cast<int>(host_id))
        MSG_INTERNAL_ERROR::report("get_host_node_id() == static_cast<int>(host_id)", "RTM", __FILE__, __LINE__);
    const long long num_cg_edges = l_number(rtm_prediction_json_member(obj, "num_cg_edges"), "num_cg_edges", 0, l_int32_end);
    const json::Object& bits = rtm_prediction_json_member(obj, "is_node_connected_bool_vec");
    if (!bits.is_string()) throw json::Exception("Bad cast");
    const std::string bit_str = bits.get<std::string>();
    // The string is assigned to the bool vector as it stands further down, so characters other
    // than 0 and 1 must be caught here, before the old edges are cleared.
    for (char c : bit_str)
        if (c != '0' && c != '1')
            MSG_INTERNAL_ERROR::report("Invalid character seen in KTL_BOOL_VECTOR::operator =", "RTM", __FILE__,
                                       __LINE__);
    const json::Object& list = rtm_prediction_json_array(rtm_prediction_json_member(obj, "edges_info"));

    const long long num_nodes = get_node_count();
    const long long num_scts = m_rtm_racad->get_racad_timing_analysis().get_domain_mgr().get_num_superct();
    const RTM_RACAD_TIMING_ANALYSIS::JSON_TDB_INFO* info = m_rtm_racad->get_racad_timing_analysis().get_json_tdb_info();
    // The netlist count wins, then the count from the JSON info, then 0. With 0, an edge_id can
    // only be -1, since its range becomes [-1, 0), and no compressed edge id is accepted, since
    // that range is empty.
    const long long num_tdb_edges = m_tdb_netlist != nullptr ? m_tdb_netlist->get_edge_count()
                                    : info != nullptr        ? info->m_num_tdb_edges
                                                             : 0;
    const int host = get_host_node_id();
    std::vector<L_EDGE> read;
    read.reserve(list.size());
    for (const json::Object& element : list) {
        L_EDGE e;
        const auto type = static_cast<EDGE_TDB_CG_TYPE>(l_number(rtm_prediction_json_member(element, "edge_type"), "edge_type", 0, 11));
        e.src = static_cast<int>(l_number(rtm_prediction_json_member(element, "src_id"), "src_id", 0, num_nodes));
        e.dst = static_cast<int>(l_number(rtm_prediction_json_member(element, "dst_id"), "dst_id", 0, num_nodes));
        // -1 is a legal id for an edge without a TDB edge; dump looks up a slack only for ids from
        // 0 up.
        e.edge_id = static_cast<int>(l_number(rtm_prediction_json_member(element, "edge_id"), "edge_id", -1, num_tdb_edges));
        const json::Object& simple = rtm_prediction_json_member(element, "is_sp_simple_pipeline");
        if (!simple.is_boolean()) throw json::Exception("Bad cast");
        // -1 marks an edge without a super ct, and the negative cycle code skips such edges.
        const auto sct = static_cast<short>(l_number(rtm_prediction_json_member(element, "sct"), "sct", -1, num_scts));
        const auto weight = static_cast<int>(l_number(rtm_prediction_json_member(element, "weight"), "weight", l_int32_min, l_int32_end));
        const auto factor = static_cast<WEIGHT_PERIOD_ADJ_FACTOR>(
            l_number(rtm_prediction_json_member(element, "period_factor"), "period_factor", 0, 3));
        e.secondary = EDGE_SECONDARY(sct, weight, type, factor);
        if (const auto it = element.find("sct_list"); it != element.end()) {
            const json::Object& scts = rtm_prediction_json_array(*it);
            SCT_LIST given;
            for (const json::Object& v : scts) given.push_back(static_cast<short>(l_number(v, "sct_list", -1, num_scts)));
            // The list is compared only when exactly one end is the host, because the other end
            // then names the node whose own list must match. For other edges the values are only
            // range checked.
            if ((e.src == host) != (e.dst == host)) {
                const int sct_node_id = e.src == host ? e.dst : e.src;
                const SCT_LIST* own = get_sct_list_for_tdb_node(sct_node_id);
                const SCT_LIST& sct_list = given;
                // Sizes are compared first because std::equal walks the full length of own and
                // would run past a shorter given list.
                const bool same = own->size() == sct_list.size() && std::equal(own->begin(), own->end(), sct_list.begin());
                if (!same)
                    MSG_INTERNAL_ERROR::report("sct_list == get_sct_list_for_tdb_node(sct_node_id)", "RTM", __FILE__,
                                               __LINE__);
            }
        }
        // The check goes one way: true with another type is reported, while false with the simple
        // pipeline type passes.
        if (simple.get<bool>() && type != EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE)
            MSG_INTERNAL_ERROR::report(
                "m_edge_vec[edge_idx].get_edge_type() == EDGE_TDB_CG_TIMING_SHORT_PATH_SIMPLE_PIPELINE", "RTM",
                __FILE__, __LINE__);
        if (const auto it = element.find("compressed_edges"); it != element.end())
            for (const json::Object& v : rtm_prediction_json_array(*it))
                e.compressed.push_back(static_cast<int>(l_number(v, "compressed_edges", 0, num_tdb_edges)));
        read.push_back(std::move(e));
    }
    // Catches a list that disagrees with its stated length while the old graph is still in place.
    if (read.size() != static_cast<size_t>(num_cg_edges))
        MSG_INTERNAL_ERROR::report("m_edge_vec.size() == (size_t)num_cg_edges", "RTM", __FILE__, __LINE__);

    m_edge_vec.clear();
    m_edge_vec_cache.clear();
    m_edges_secondary.clear();
    invalidate_pre_solve_wc_slacks();
    // The ends just read are unflipped, as to_json writes them, so the flag has to match.
    m_is_flipped = false;
    m_is_node_connected = bit_str.c_str();
    RTM_DBG::msg("host_node=%d, num_cg=%d", static_cast<int>(host_id), static_cast<int>(num_cg_edges));
    for (L_EDGE& e : read) {
        EDGE_SECONDARY s = e.secondary;
        if (!e.compressed.empty()) {
            // The index is the list size before the append: with 3 lists present the new one gets
            // index 3. Edges without compressed ids keep the index set by the EDGE_SECONDARY
            // constructor.
            s.m_compressed_edge_idx = static_cast<COMPRESSED_EDGE_IDX>(m_compressed_edges.size());
            COMPRESSED_LIST compressed;
            for (int id : e.compressed) compressed.push_back(id);
            m_compressed_edges.push_back(std::move(compressed));
        }
        // The secondary record goes in first so that size() - 1 is its index when the edge is
        // built. The vector was cleared above, so the first edge gets index 0.
        m_edges_secondary.push_back(s);
        m_edge_vec.emplace_back(e.src, e.dst, e.edge_id,
                                static_cast<EDGE_TDB_CG::SECONDARY_IDX>(m_edges_secondary.size() - 1));
    }
    // Must follow the loop, since the adjacency list has to cover all the loaded edges; the dump
    // after it then shows the finished graph.
    sort_and_rebuild_adj_list();
    dump_graph_if_needed("load_from_json", 0);
}
