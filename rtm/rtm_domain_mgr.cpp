/*
 * Gives clock pairs dense numbers and gathers those numbers into super transfers. Pairs are
 * registered first; a union-find over their indexes is then turned into group tables, which the
 * final lookup reads. Pairs registered later stay outside those tables until grouping runs again.
 */
#include "rtm/rtm_domain_mgr.h"

#include <limits>
#include <stdexcept>

#include "host/msg/msg.h"
#include "rtm/rtm_assert.h"
#include "rtm/rtm_dbg.h"
#include "rtm/rtm_disjoint_sets.h"
#include "rtm/rtm_file_init.h"
#include "rtm/rtm_stats.h"

RTM_FILE_INIT();

namespace {

// RTM_STATS::INT_STATS entry "Number of BF clock transfers".
constexpr int s_stat_num_bf_clock_transfers = 1;

} // namespace

unsigned int RTM_DOMAIN_MGR::find_or_create_ct_index(int src_clk_id, int dst_clk_id, bool& found)
{
    const std::pair<int, int> clk_pair(src_clk_id, dst_clk_id);
    const auto it = m_ct_mapper.find(clk_pair);
    if (it != m_ct_mapper.end()) {
        found = true;
        return it->second;
    }
    found = false;
    RTM_STATS::INT_STATS[s_stat_num_bf_clock_transfers].fetch_add(1);

    // Taken before the insertion, the map size is the next free index: with two pairs stored, the
    // new one gets 2 and lands at position 2 of the reverse table. Both containers must grow
    // together for this to hold.
    const unsigned int ct_index = m_ct_mapper.size();
    m_ct_mapper.insert(clk_pair, ct_index);
    m_reverse_ct_mapper.push_back(clk_pair);
    RTM_ASSERT(m_reverse_ct_mapper.size() == m_ct_mapper.size());
    RTM_DBG::msg("clk pair index %d assigned to src/dst pair (%d, %d)", static_cast<int>(ct_index),
                 src_clk_id, dst_clk_id);
    return ct_index;
}

void RTM_DOMAIN_MGR::find_ct_index(int src_clk_id, int dst_clk_id, unsigned int& ct_index,
                                   bool& found) const
{
    const auto it = m_ct_mapper.find(std::pair<int, int>(src_clk_id, dst_clk_id));
    found = it != m_ct_mapper.end();
    ct_index = found ? it->second : std::numeric_limits<unsigned int>::max();
}

void RTM_DOMAIN_MGR::finalize_super_ct_sets(const DISJOINT_SETS& sets)
{
    const unsigned int n = sets.size();
    m_ct_to_super_ct_mapper.assign(n, 0);
    m_ct_to_parent_ct_mapper.assign(n, 0);

    KTL_HASH_LITE<unsigned int, unsigned int> root_to_sct;
    unsigned int num_scts = 0;
    for (unsigned int ct = 0; ct < n; ++ct) {
        const unsigned int root = sets.find(ct);
        m_ct_to_parent_ct_mapper[ct] = root;
        // A group's SCT is fixed by its first member in index order.
        const unsigned int sct = root_to_sct.insert(root, num_scts).first->second;
        // Only a root not seen before receives num_scts itself, and only then does the counter
        // move. Roots 2, 1, 2, 1 for transfers 0 to 3 give SCTs 0, 1, 0, 1 and a count of 2.
        if (sct == num_scts) ++num_scts;
        m_ct_to_super_ct_mapper[ct] = sct;
        RTM_DBG::msg("Map clk id %u to super clock transfer id %u", ct, sct);
    }
    m_num_superct = num_scts;
}

unsigned int RTM_DOMAIN_MGR::find_super_ct_index(unsigned int ct_index) const
{
    // Before the first grouping the table is empty, so even index 0 is rejected.
    if (ct_index >= m_ct_to_super_ct_mapper.size())
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "ct_index = %d size = %ld",
                                        static_cast<int>(ct_index),
                                        static_cast<long>(m_ct_to_super_ct_mapper.size()));
    return m_ct_to_super_ct_mapper[ct_index];
}
