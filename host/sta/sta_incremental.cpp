// Incremental updates of the timing engine: re-analysis of the last run's
// types and corners, and the keepers whose slack records it changed.
#include <algorithm>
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
    const size_t n = static_cast<size_t>(num_nodes);
    std::vector<std::uint64_t> sig(n, 0);
    std::vector<unsigned char> present(n, 0);
    for (int id = 0; id < num_nodes; ++id) present[static_cast<size_t>(id)] = m_netlist->get_node(id) != nullptr;
    // A node's records mix in analysis order, then sub-domain order; the
    // sub-domains run over all nodes at once, their own part mixed once.
    std::vector<unsigned char> any(n, 0);
    std::vector<std::pair<int, int>> slacks;
    for (int a = 0; a < get_num_analyses(); ++a) {
        const ANALYSIS& an = get_analysis(a);
        const std::uint64_t corner =
            an.corner == nullptr ? 0xFFFFu : static_cast<std::uint64_t>(an.corner->get_index());
        std::fill(any.begin(), any.end(), 0);
        for (size_t d = 0; d < an.sub_domains.size(); ++d) {
            const STA_SUB_DOMAIN& sd = an.sub_domains[d];
            std::uint64_t base = l_mix(static_cast<std::uint64_t>(an.type), corner);
            base = l_mix(base, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.src_clock)));
            base = l_mix(base, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.dst_clock)));
            base = l_mix(base, (sd.src_inverted ? 1u : 0u) | (sd.dst_inverted ? 2u : 0u) | (sd.false_path ? 4u : 0u));
            base = l_mix(base, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.exception)));
            base = l_mix(base, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.requirement)));
            an.node_slacks(d, slacks);
            for (const auto& [id, slack] : slacks) {
                const size_t i = static_cast<size_t>(id);
                if (i >= n || !present[i]) continue;
                const int p = an.position_of(id);
                std::uint64_t r = l_mix(base, static_cast<std::uint64_t>(static_cast<std::uint32_t>(slack)));
                r = l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(an.arrival_at(d, p))));
                r = l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(an.required_at(d, p, slack))));
                sig[i] = l_mix(sig[i], r);
                any[i] = 1;
            }
        }
        // A node with records never signs as 0, so "none" stays distinct.
        for (size_t i = 0; i < n; ++i)
            if (any[i] && sig[i] == 0) sig[i] = 1;
    }
    return sig;
}

void STA_TIMER_ENGINE::incremental_update_netlist()
{
    if (m_last_types == 0) {
        m_pending_signatures.clear();
    } else if (m_signed_run == m_run_serial) {
        // The records are those the last update signed: only the nodes the
        // netlist no longer holds, or did not hold then, sign differently.
        m_pending_signatures.swap(m_run_signatures);
        m_signed_run = 0;
        const int num_nodes = m_netlist->get_node_count();
        m_pending_signatures.resize(static_cast<size_t>(num_nodes), 0);
        for (int id = 0; id < num_nodes; ++id)
            if (m_netlist->get_node(id) == nullptr) m_pending_signatures[static_cast<size_t>(id)] = 0;
    } else {
        m_pending_signatures = l_node_signatures();
    }
    m_has_pending_signatures = true;
    // Edits that change neither the edit count nor the delay count (flags,
    // clock sources) are found by the next run's check of the structure.
    m_check_shape_next = true;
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

    m_run_signatures = l_node_signatures();
    m_signed_run = m_run_serial;
    const std::vector<std::uint64_t>& after = m_run_signatures;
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
