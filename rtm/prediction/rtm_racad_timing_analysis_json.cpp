// The "tdb_info" section of the prediction snapshot.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/prediction/rtm_prediction_json.h"
#include "rtm/prediction/rtm_racad_timing_analysis.h"

namespace {

using TA = RTM_RACAD_TIMING_ANALYSIS;

// A number of this section in [lo, hi).
long long l_number(const json::Object& value, const char* key, long long lo, long long hi)
{
    return rtm_prediction_json_number(value, "tdb_info", key, lo, hi);
}

// A missing key or a value of another type counts as false. to_json() depends on this, since it
// leaves out flags that are not set.
bool l_is_true(const json::Object& obj, const char* key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

constexpr long long l_int32_min = std::numeric_limits<int32_t>::min();
// One past the largest int32_t, 2147483648, because l_number() takes a half-open range. The cast
// comes before the addition so that the sum is formed in 64 bits.
constexpr long long l_int32_end = static_cast<long long>(std::numeric_limits<int32_t>::max()) + 1;

}  // namespace

// Writes a sparse snapshot: the two counts cover all ids, while the arrays hold just the nodes and
// edges with something to record. Without a netlist it works from the data kept by
// load_data_from_json(), so a loaded section can be written out again.
json::Object TA::to_json() const
{
    RTM_ASSERT(m_tdb_netlist != nullptr || m_json_tdb_info != nullptr);
    const int num_edges = m_tdb_netlist != nullptr ? m_tdb_netlist->get_edge_count() : m_json_tdb_info->m_num_tdb_edges;
    const int num_nodes = m_tdb_netlist != nullptr ? m_tdb_netlist->get_node_count() : m_json_tdb_info->m_num_tdb_nodes;
    json::Object obj = json::Object::object();
    obj["num_tdb_edges"] = num_edges;
    obj["num_tdb_nodes"] = num_nodes;

    // Super CT indices run from 0 to the count minus one, so the count itself stands for "no
    // single SCT". With 5 super CTs, a 5 from get_node_single_sct() sends the node to the list
    // branch.
    const short no_single_sct = static_cast<short>(get_domain_mgr().get_num_superct());
    json::Array nodes = json::Array::array();
    for (int id = 0; id < num_nodes; ++id) {
        json::Object node = json::Object::object();
        node["node_id"] = id;
        bool listed = false;
        const short s = get_node_single_sct(id);
        if (s != no_single_sct) {
            node["single_sct"] = s;
            listed = true;
        } else if (const SCT_LIST* list = get_node_sct_list(id); list != nullptr && !list->empty()) {
            json::Array scts = json::Array::array();
            for (short sct : *list) scts.push_back(sct);
            node["sct_list"] = std::move(scts);
            // Comb nodes with several SCTs are read back by the graph's
            // list edges, so every non-empty list is written.
            listed = true;
        }
        bool keeper = false;
        if (m_tdb_netlist != nullptr) {
            const TDB_NODE* n = m_tdb_netlist->get_node(id);
            keeper = n != nullptr && n->get_id() != -1 && (n->get_flags() & TDB_NODE_KEEPER_MASK) != 0;
        } else {
            keeper = is_json_tdb_node_keeper(id);
        }
        if (keeper) node["is_keeper"] = true;
        // A keeper without SCTs is still written, with its id and flag alone. A node left out
        // reads back with no SCT list and as no keeper.
        if (listed || keeper) nodes.push_back(std::move(node));
    }
    obj["tdb_nodes_data"] = std::move(nodes);

    json::Array edges = json::Array::array();
    for (int id = 0; id < num_edges; ++id) {
        json::Object edge = json::Object::object();
        edge["edge_id"] = id;
        bool written = false;
        const RTM_SLACK& slack = get_edge_wc_slack(id);
        // MAX_SLACK is the "nothing recorded" value, so the three slack fields are written
        // together or not at all. The loader relies on that.
        if (slack != RTM_SLACK::MAX_SLACK) {
            edge["wc_slack__abs"] = slack.m_slack;
            edge["wc_slack__req"] = slack.m_relationship;
            edge["wc_slack__ct"] = get_edge_wc_ct(id);
            written = true;
        }
        // Independent of the slack: an edge may be written with its id and this flag alone.
        if (does_edge_has_multi_reqs_or_cts(id)) {
            edge["has_multi_reqs_or_cts"] = true;
            written = true;
        }
        if (written) edges.push_back(std::move(edge));
    }
    obj["tdb_edges_data"] = std::move(edges);
    return obj;
}

void TA::load_data_from_json(const json::Object& obj)
{
    // Everything is read into fresh containers first; the object changes
    // only once the whole section has passed.
    auto info = std::make_unique<JSON_TDB_INFO>();
    // The counts are read first because they bound the ids below: with num_tdb_nodes 10, node ids
    // 0 to 9 pass.
    info->m_num_tdb_edges = static_cast<int32_t>(l_number(rtm_prediction_json_member(obj, "num_tdb_edges"), "num_tdb_edges", 0, l_int32_end));
    info->m_num_tdb_nodes = static_cast<int32_t>(l_number(rtm_prediction_json_member(obj, "num_tdb_nodes"), "num_tdb_nodes", 0, l_int32_end));
    const RTM_DOMAIN_MGR& domain_mgr = get_domain_mgr();
    // SCT and CT ids are stored as 16 bits.
    const long long num_sct = std::min<long long>(domain_mgr.get_num_superct(), std::numeric_limits<short>::max());
    const long long num_ct = std::min<long long>(domain_mgr.get_num_ct(), std::numeric_limits<short>::max());

    KTL_HASH_LITE<int, SCT_LIST> node_lists;
    for (const json::Object& element : rtm_prediction_json_array(rtm_prediction_json_member(obj, "tdb_nodes_data"))) {
        if (!element.is_object()) throw json::Exception("Bad cast");
        const int id = static_cast<int>(l_number(rtm_prediction_json_member(element, "node_id"), "node_id", 0, info->m_num_tdb_nodes));
        // Both forms end up as a list; single_sct gives one entry and wins if both keys are
        // present. A repeated node_id appends to the same list.
        if (const auto single = element.find("single_sct"); single != element.end()) {
            node_lists[id].push_back(static_cast<short>(l_number(*single, "sct", 0, num_sct)));
        } else if (const auto list = element.find("sct_list"); list != element.end()) {
            SCT_LIST& scts = node_lists[id];
            for (const json::Object& sct : rtm_prediction_json_array(*list)) scts.push_back(static_cast<short>(l_number(sct, "sct", 0, num_sct)));
        }
        if (l_is_true(element, "is_keeper")) info->m_keeper_node_ids.insert(id);
    }

    KTL_BOOL_VECTOR multi;
    // Sized for all edges up front, since the snapshot lists only some of them; the rest stay
    // false.
    multi.resize(static_cast<unsigned int>(info->m_num_tdb_edges), false);
    KTL_HASH_LITE<int, WC_SLACK_DATA> slacks;
    for (const json::Object& element : rtm_prediction_json_array(rtm_prediction_json_member(obj, "tdb_edges_data"))) {
        if (!element.is_object()) throw json::Exception("Bad cast");
        const int id = static_cast<int>(l_number(rtm_prediction_json_member(element, "edge_id"), "edge_id", 0, info->m_num_tdb_edges));
        // wc_slack__abs decides whether the edge has a slack. Without it, the other two slack
        // fields are ignored.
        if (const auto abs = element.find("wc_slack__abs"); abs != element.end()) {
            const int32_t slack = static_cast<int32_t>(l_number(*abs, "wc_slack__abs", l_int32_min, l_int32_end));
            const int32_t req = static_cast<int32_t>(
                l_number(rtm_prediction_json_member(element, "wc_slack__req"), "wc_slack__req", l_int32_min, l_int32_end));
            const short ct = static_cast<short>(l_number(rtm_prediction_json_member(element, "wc_slack__ct"), "wc_slack__ct", 0, num_ct));
            // For a repeated edge_id the last slack wins, whereas the multi flag stays set once
            // any element sets it.
            slacks[id] = WC_SLACK_DATA(ct, RTM_SLACK(slack, req));
        }
        if (l_is_true(element, "has_multi_reqs_or_cts")) multi.set(static_cast<unsigned int>(id), true);
    }

    m_json_tdb_info = std::move(info);
    m_node_id_to_sct_list_hash = node_lists;
    m_edges_has_multi_reqs_or_cts = multi;
    m_edge_id_to_wc_slack_data_hash = slacks;
    // Comes after the slacks are replaced, so that copies keyed on the stamp, such as the
    // constraint graph's pre-solve slacks, are seen as stale.
    l_new_wc_slack_stamp();
}
