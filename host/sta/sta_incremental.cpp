// Incremental updates of the timing engine: re-analysis of the last run's
// types and corners, and the keepers whose slack records it changed.
#include <algorithm>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/put/put_ranges.h"
#include "host/sta/sta.h"

namespace {

// Ids per range of the passes over every node, and keepers per range of
// the signing, which reads each keeper's records of every analysis.
constexpr size_t l_range = 16384;
constexpr size_t l_sign_range_size = 1024;
// Ids per range of the pass over every node that signs the keepers it finds.
constexpr size_t l_sign_node_range = 4096;

std::uint64_t l_mix(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// A sub-domain's part of its records' signatures.
std::uint64_t l_sub_domain_base(int type, std::uint64_t corner, const STA_SUB_DOMAIN& sd)
{
    std::uint64_t base = l_mix(static_cast<std::uint64_t>(type), corner);
    base = l_mix(base, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.src_clock)));
    base = l_mix(base, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.dst_clock)));
    base = l_mix(base, (sd.src_inverted ? 1u : 0u) | (sd.dst_inverted ? 2u : 0u) | (sd.false_path ? 4u : 0u));
    base = l_mix(base, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.exception)));
    return l_mix(base, static_cast<std::uint64_t>(static_cast<std::uint32_t>(sd.requirement)));
}

std::uint64_t l_record_sign(std::uint64_t base, int slack, int arrival, int required)
{
    std::uint64_t r = l_mix(base, static_cast<std::uint64_t>(static_cast<std::uint32_t>(slack)));
    r = l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(arrival)));
    return l_mix(r, static_cast<std::uint64_t>(static_cast<std::uint32_t>(required)));
}

}  // namespace

std::vector<unsigned char> STA_TIMER_ENGINE::l_present_nodes() const
{
    const size_t num_nodes = static_cast<size_t>(m_netlist->get_node_count());
    std::vector<unsigned char> present(num_nodes, 0);
    put_for_ranges(num_nodes, l_range, [&](size_t first, size_t last) {
        for (size_t id = first; id < last; ++id) present[id] = m_netlist->get_node(static_cast<int>(id)) != nullptr;
    });
    return present;
}

std::vector<std::uint64_t> STA_TIMER_ENGINE::l_node_signatures(const std::vector<unsigned char>& present) const
{
    const size_t n = present.size();
    std::vector<std::uint64_t> sig(n, 0);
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
            const std::uint64_t base = l_sub_domain_base(an.type, corner, an.sub_domains[d]);
            an.node_slacks(d, slacks);
            for (const auto& [id, slack] : slacks) {
                const size_t i = static_cast<size_t>(id);
                if (i >= n || !present[i]) continue;
                const int p = an.position_of(id);
                sig[i] = l_mix(sig[i], l_record_sign(base, slack, an.arrival_at(d, p), an.required_at(d, p, slack)));
                any[i] = 1;
            }
        }
        // A node with records never signs as 0, so "none" stays distinct.
        for (size_t i = 0; i < n; ++i)
            if (any[i] && sig[i] == 0) sig[i] = 1;
    }
    return sig;
}

std::vector<std::vector<std::uint64_t>> STA_TIMER_ENGINE::l_sign_bases() const
{
    std::vector<std::vector<std::uint64_t>> all_bases(static_cast<size_t>(get_num_analyses()));
    for (int a = 0; a < get_num_analyses(); ++a) {
        const ANALYSIS& an = get_analysis(a);
        const std::uint64_t corner =
            an.corner == nullptr ? 0xFFFFu : static_cast<std::uint64_t>(an.corner->get_index());
        for (const STA_SUB_DOMAIN& sd : an.sub_domains)
            all_bases[static_cast<size_t>(a)].push_back(l_sub_domain_base(an.type, corner, sd));
    }
    return all_bases;
}

void STA_TIMER_ENGINE::l_sign_nodes(const std::vector<int>& ids, const std::vector<unsigned char>& present,
                                    std::vector<std::uint64_t>& sig) const
{
    // Per analysis, its sub-domains' parts; the nodes sign apart, each
    // over the analyses in order, in ranges of the list on the host's
    // threads.
    const std::vector<std::vector<std::uint64_t>> all_bases = l_sign_bases();
    put_for_ranges(ids.size(), l_sign_range_size, [&](size_t first, size_t last) {
        for (int a = 0; a < get_num_analyses(); ++a)
            l_sign_range(get_analysis(a), all_bases[static_cast<size_t>(a)], ids.data() + first, ids.data() + last,
                         present, sig);
    });
}

void STA_TIMER_ENGINE::l_sign_range(const ANALYSIS& an, const std::vector<std::uint64_t>& bases, const int* first,
                                    const int* last, const std::vector<unsigned char>& present,
                                    std::vector<std::uint64_t>& sig)
{
    for (const int* at = first; at != last; ++at) {
        const int id = *at;
        const size_t i = static_cast<size_t>(id);
        if (i >= present.size() || !present[i]) continue;
        const int p = an.position_of(id);
        if (p < 0) continue;
        std::uint64_t& s = sig[i];
        bool any = false;
        auto sign = [&](size_t d) {
            const int slack = an.node_slack_at(d, p);
            if (slack == STA_INVALID_SLACK) return;
            s = l_mix(s, l_record_sign(bases[d], slack, an.arrival_at(d, p), an.required_at(d, p, slack)));
            any = true;
        };
        if (!an.pos_sd_off.empty()) {
            const size_t at = static_cast<size_t>(p);
            for (int k = an.pos_sd_off[at], end = an.pos_sd_off[at + 1]; k < end; ++k)
                sign(static_cast<size_t>(an.pos_sd[static_cast<size_t>(k)]));
        } else {
            for (size_t d = 0; d < an.sub_domains.size(); ++d) sign(d);
        }
        if (any && s == 0) s = 1;
    }
}

void STA_TIMER_ENGINE::l_take_pending_signatures()
{
    m_pending_signatures = l_node_signatures(m_pending_present);
    m_pending_deferred = false;
    std::vector<unsigned char>().swap(m_pending_present);
}

void STA_TIMER_ENGINE::incremental_update_netlist()
{
    put_on_at_most(MAX_THREADS, [&] { l_incremental_update_netlist(); });
}

void STA_TIMER_ENGINE::l_incremental_update_netlist()
{
    m_pending_deferred = false;
    m_pending_from_signed = false;
    std::vector<unsigned char>().swap(m_pending_present);
    m_pending_signatures.clear();
    if (m_last_types != 0) {
        // The current run's records stay until the next run: the second
        // step signs what it compares, the nodes present now (and, when the
        // last update signed these records, present then).
        m_pending_present = l_present_nodes();
        if (m_signed_run == m_run_serial) {
            m_signed_run = 0;
            m_pending_from_signed = true;
            for (size_t i = 0; i < m_pending_present.size(); ++i)
                if (i >= m_signed_present.size() || !m_signed_present[i]) m_pending_present[i] = 0;
        }
        m_pending_deferred = true;
    }
    m_has_pending_signatures = true;
    // Edits that change neither the edit count nor the delay count (flags,
    // clock sources) are found by the next run's check of the structure.
    m_check_shape_next = true;
}

bool STA_TIMER_ENGINE::incremental_update_slacks()
{
    return put_on_at_most(MAX_THREADS, [&] { return l_incremental_update_slacks(); });
}

bool STA_TIMER_ENGINE::l_incremental_update_slacks()
{
    if (!m_has_pending_signatures) incremental_update_netlist();
    const bool had_run = m_last_types != 0;
    // Only the keepers' signatures are compared; the run changes no node, so
    // the nodes present now are those present after it.
    std::vector<int> keepers;
    std::vector<unsigned char> present;
    std::vector<std::uint64_t> before;
    // The nodes present now, the keepers among them and, for a deferred
    // first step, the keepers' signatures of the records before the run, in
    // one pass over ranges of the node ids: a keeper signs on its own, so a
    // range signs its keepers as it finds them.
    {
        const size_t num_nodes = static_cast<size_t>(m_netlist->get_node_count());
        const bool sign = m_pending_deferred;
        const std::vector<std::vector<std::uint64_t>> all_bases =
            sign ? l_sign_bases() : std::vector<std::vector<std::uint64_t>>();
        if (sign) before.assign(m_pending_present.size(), 0);
        present.assign(num_nodes, 0);  // 1: present, 3: a keeper
        put_for_ranges(num_nodes, sign ? l_sign_node_range : l_range, [&](size_t first, size_t last) {
            std::vector<int> unsigned_keepers;
            for (size_t id = first; id < last; ++id) {
                const TDB_NODE* node = m_netlist->get_node(static_cast<int>(id));
                present[id] = node == nullptr ? 0 : node->is_keeper() ? 3 : 1;
                if (!sign || present[id] != 3) continue;
                // A keeper the last update signed (present then and now)
                // keeps its signature when the records are those it signed.
                if (m_pending_from_signed) {
                    const auto at =
                        std::lower_bound(m_signed_keepers.begin(), m_signed_keepers.end(), static_cast<int>(id));
                    if (at != m_signed_keepers.end() && *at == static_cast<int>(id)) {
                        if (id < m_pending_present.size() && m_pending_present[id] != 0)
                            before[id] = m_signed_keeper_sigs[static_cast<size_t>(at - m_signed_keepers.begin())];
                        continue;
                    }
                }
                unsigned_keepers.push_back(static_cast<int>(id));
            }
            // Without signing there are no bases (and no keepers to sign).
            if (unsigned_keepers.empty()) return;
            for (int a = 0; a < get_num_analyses(); ++a)
                l_sign_range(get_analysis(a), all_bases[static_cast<size_t>(a)], unsigned_keepers.data(),
                             unsigned_keepers.data() + unsigned_keepers.size(), m_pending_present, before);
        });
        for (size_t id = 0; id < num_nodes; ++id)
            if (present[id] == 3) {
                keepers.push_back(static_cast<int>(id));
                present[id] = 1;
            }
    }
    if (m_pending_deferred) {
        m_pending_deferred = false;
        m_pending_from_signed = false;
        std::vector<unsigned char>().swap(m_pending_present);
    } else {
        before.swap(m_pending_signatures);
    }
    m_pending_signatures.clear();
    m_has_pending_signatures = false;
    std::vector<unsigned char>().swap(m_signed_present);
    m_affected_endpoints.clear();
    m_affected_startpoints.clear();

    const std::vector<const TDB_CORNER*> corners = m_last_corners;
    // The keepers sign the new records while the run writes the edges'
    // slacks.
    std::vector<std::uint64_t> after;
    const bool ok = l_perform_analysis(had_run ? m_last_types : 3u, corners, [&] {
        after.assign(present.size(), 0);
        l_sign_nodes(keepers, present, after);
    });
    if (!ok) return false;

    m_signed_present.swap(present);
    m_signed_run = m_run_serial;
    m_signed_keeper_sigs.resize(keepers.size());
    for (size_t k = 0; k < keepers.size(); ++k) m_signed_keeper_sigs[k] = after[static_cast<size_t>(keepers[k])];
    for (int id : keepers) {
        const TDB_NODE* node = m_netlist->get_node(id);
        const size_t i = static_cast<size_t>(id);
        const std::uint64_t old_sig = i < before.size() ? before[i] : 0;
        if (had_run && old_sig == after[i]) continue;
        // Without any record before or after there is nothing to report.
        if (old_sig == 0 && after[i] == 0) continue;
        if (node->begin_synch_edges() != TDB_NODE::end_edges()) m_affected_endpoints.push_back(id);
        if (!node->fanout_edges_empty()) m_affected_startpoints.push_back(id);
    }
    m_signed_keepers.swap(keepers);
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
