// Incremental updates of the timing engine: re-analysis of the last run's
// types and corners, and the keepers whose slack records it changed.
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/sta/sta.h"

namespace {

std::uint64_t l_mix(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

}  // namespace

std::vector<std::uint64_t> STA_TIMER_ENGINE::l_node_signatures() const
{
    const int num_nodes = m_netlist->get_node_count();
    std::vector<std::uint64_t> sig(static_cast<size_t>(num_nodes), 0);
    for (int a = 0; a < get_num_analyses(); ++a) {
        const ANALYSIS& an = get_analysis(a);
        const std::uint64_t corner =
            an.corner == nullptr ? 0xFFFFu : static_cast<std::uint64_t>(an.corner->get_index());
        for (int id = 0; id < num_nodes; ++id) {
            if (m_netlist->get_node(id) == nullptr) continue;
            std::uint64_t h = sig[static_cast<size_t>(id)];
            bool any = false;
            for_each_node_record(a, id, [&](const STA_SUB_DOMAIN& sd, int slack, int arrival, int required) {
                any = true;
                std::uint64_t r = l_mix(static_cast<std::uint64_t>(an.type), corner);
                r = l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.src_clock)));
                r = l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.dst_clock)));
                r = l_mix(r, (sd.src_inverted ? 1u : 0u) | (sd.dst_inverted ? 2u : 0u) | (sd.false_path ? 4u : 0u));
                r = l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.exception)));
                r = l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.requirement)));
                r = l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(slack)));
                r = l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(arrival)));
                r = l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(required)));
                h = l_mix(h, r);
            });
            // A node with records never signs as 0, so "none" stays distinct.
            if (any && h == 0) h = 1;
            sig[static_cast<size_t>(id)] = h;
        }
    }
    return sig;
}

void STA_TIMER_ENGINE::incremental_update_netlist()
{
    m_pending_signatures = m_last_types != 0 ? l_node_signatures() : std::vector<std::uint64_t>();
    m_has_pending_signatures = true;
    // The analysis graph holds the delays of its preparation; delay edits do
    // not count as structural edits, so the next run prepares it afresh.
    m_prepare_graph_next = true;
}

bool STA_TIMER_ENGINE::incremental_update_slacks()
{
    if (!m_has_pending_signatures) incremental_update_netlist();
    const bool had_run = m_last_types != 0;
    std::vector<std::uint64_t> before;
    before.swap(m_pending_signatures);
    m_has_pending_signatures = false;
    m_affected_endpoints.clear();
    m_affected_startpoints.clear();

    const std::vector<const TDB_CORNER*> corners = m_last_corners;
    const bool ok = perform_analysis(had_run ? m_last_types : 3u, corners);
    if (!ok) return false;

    const std::vector<std::uint64_t> after = l_node_signatures();
    const int num_nodes = m_netlist->get_node_count();
    for (int id = 0; id < num_nodes; ++id) {
        const TDB_NODE* node = m_netlist->get_node(id);
        if (node == nullptr || !node->is_keeper()) continue;
        const size_t i = static_cast<size_t>(id);
        const std::uint64_t old_sig = i < before.size() ? before[i] : 0;
        if (had_run && old_sig == after[i]) continue;
        // Without any record before or after there is nothing to report.
        if (old_sig == 0 && after[i] == 0) continue;
        if (node->begin_synch_edges() != TDB_NODE::end_edges()) m_affected_endpoints.push_back(id);
        if (!node->fanout_edges_empty()) m_affected_startpoints.push_back(id);
    }
    return true;
}

void STA_TIMER_ENGINE::dump_affected_endpoints() const
{
    for (int id : m_affected_endpoints) {
        const TDB_NODE* node = m_netlist->get_node(id);
        std::string name;
        if (node != nullptr) node->get_string_name(m_netlist, name);
        msg_local_debug("STA", MSG_D_LEVEL_2, "affected endpoint %d %s", id, name.c_str());
    }
}
