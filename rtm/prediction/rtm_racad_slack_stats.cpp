// The slack histogram of the prediction's debug log.
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

// The print code multiplies a bin number by this width to recover its lower edge, so both
// directions must use the same value. Integer division truncates toward zero, which would put -199
// and 199 in one bin; l_bin therefore shifts zero and negative slacks down by one.
constexpr int l_bin_width = 200;
// Bins from this slack on are summed into one remainder line.
constexpr int l_remainder_low = 9999999;

// (-200, 0] is bin -1, (0, 200) bin 0, [200, 400) bin 1.
int l_bin(int slack) { return slack / l_bin_width - (slack <= 0 ? 1 : 0); }

// Running totals and a histogram for one group of slacks. The vector starts at index 0, so callers
// pass a bin number already shifted by the lowest bin of the scan and give that same lowest bin to
// print, which undoes the shift.
struct L_STATS
{
    // Both sums are 64-bit because the square of a 32-bit slack does not fit an int.
    int64_t m_sum = 0;
    int64_t m_sum_of_squares = 0;
    // The limits start reversed so that the first slack takes over both. An empty group prints
    // them as they stand, with Num = 0.
    int m_min = 2147483647;
    int m_max = -2147483647;
    int m_count = 0;
    std::vector<int> m_histogram;

    void add(int slack, int index)
    {
        m_sum += slack;
        m_sum_of_squares += static_cast<int64_t>(slack) * slack;
        m_min = std::min(m_min, slack);
        m_max = std::max(m_max, slack);
        ++m_count;
        // The vector grows to the highest index seen and fills the gap with zeros. With lowest bin
        // -1, a slack of 1000000 is bin 5000, lands at index 5001 and needs 5002 counters.
        if (static_cast<size_t>(index) >= m_histogram.size()) m_histogram.resize(static_cast<size_t>(index) + 1, 0);
        ++m_histogram[static_cast<size_t>(index)];
    }

    void print(int lowest_bin) const
    {
        // Fewer than two slacks: no spread to show (and no division by 0).
        const double avg = m_count > 0 ? static_cast<double>(m_sum) / m_count : 0.0;
        // Sample deviation from the running sums. Slacks 100 and 300 average 200 and their squares
        // sum to 100000, so (100000 - 2 * 40000) / 1 = 20000, and the root is about 141.4.
        const double std_dev =
            m_count > 1 ? std::sqrt((static_cast<double>(m_sum_of_squares) - m_count * avg * avg) / (m_count - 1)) : 0.0;
        RTM_DBG::msg("Avg Slack = %.0f, Std dev = %f, Min = %d, Max = %d, Num = %d", avg, std_dev, m_min, m_max,
                     m_count);
        double remainder = 0.0;
        for (size_t i = 0; i < m_histogram.size(); ++i) {
            const int low = (lowest_bin + static_cast<int>(i)) * l_bin_width;
            // The count cannot be 0 here: add raises it together with a bin, so an empty group has
            // no bins to loop over.
            const double percent = 100.0 * m_histogram[i] / m_count;
            if (low >= l_remainder_low)
                remainder += percent;
            else if (m_histogram[i] > 0)
                RTM_DBG::msg("%lu: %d - %d : %.4f%%", static_cast<unsigned long>(i), low, low + l_bin_width, percent);
        }
        if (remainder > 0.0) RTM_DBG::msg("%d+ : %.4f%%", l_remainder_low, remainder);
        RTM_DBG::msg("\n");
    }
};

}  // namespace

void RTM_RACAD_RETIMING_PREDICTION::print_slack_stats(const char* title)
{
    if (!RTM_CFG::RTM_RACAD_DUMP_SLACK_HISTORGRAM.m_value) return;
    RTM_ASSERT(m_tdb_netlist != nullptr);
    const RTM_RACAD_TIMING_ANALYSIS& ta = *m_racad_timing_analysis;
    const int num_edges = m_tdb_netlist->get_edge_count();
    // Connection edges only: neither leaving a cell input nor entering a cell
    // output.
    const auto counted_by_terms = [&](int id) -> const TDB_EDGE* {
        const TDB_EDGE* edge = m_tdb_netlist->get_edge(id);
        if (edge == nullptr || edge->get_id() == -1) return nullptr;
        return edge->get_src_iterm() == nullptr && edge->get_dst_oterm() == nullptr ? edge : nullptr;
    };

    // Starting from 0 keeps the lowest bin at -1 or below. With a worst slack of -350 the lowest
    // bin is -2; a slack of 50, bin 0, then goes to index 2, which print turns back into 0 - 200.
    int min_slack = 0;
    for (int id = 0; id < num_edges; ++id)
        if (counted_by_terms(id) != nullptr) min_slack = std::min(min_slack, ta.get_edge_wc_slack(id).m_slack);
    const int lowest_bin = l_bin(min_slack);

    L_STATS overall;
    // Per (SCT, requirement), numbered in the order the scan meets them.
    KTL_HASH_LITE<std::pair<int, int>, int> pair_index;
    std::vector<L_STATS> per_pair;
    const RTM_DOMAIN_MGR& domain_mgr = ta.get_domain_mgr();
    for (int id = 0; id < num_edges; ++id) {
        if (counted_by_terms(id) == nullptr) continue;
        const RTM_SLACK& slack = ta.get_edge_wc_slack(id);
        // An edge without an entry in the worst-slack table also reads as MAX_SLACK, so it is left
        // out of the counts and percentages.
        if (slack == RTM_SLACK::MAX_SLACK) continue;
        const unsigned int u = domain_mgr.find_super_ct_index(static_cast<unsigned int>(ta.get_edge_wc_ct(id)));
        RTM_ASSERT(u < (unsigned) std::numeric_limits<short>::max());
        const std::pair<int, int> key(static_cast<int>(u), slack.m_relationship);
        // A new key gets the next free number and its L_STATS is appended at once, which keeps
        // numbers and vector positions in step. Numbers are stored rather than pointers because
        // emplace_back may move the elements.
        const auto found = pair_index.insert(key, static_cast<int>(per_pair.size()));
        if (found.second) per_pair.emplace_back();
        const int abs_slack_bin = l_bin(slack.m_slack) - lowest_bin;
        RTM_ASSERT(abs_slack_bin >= 0);
        overall.add(slack.m_slack, abs_slack_bin);
        per_pair[static_cast<size_t>(found.first->second)].add(slack.m_slack, abs_slack_bin);
    }

    RTM_DBG::msg("=== %s - Slack Historgram ===", title);
    RTM_DBG::msg("--- Overall Slacks ---");
    overall.print(lowest_bin);
    for (const auto& entry : pair_index) {
        RTM_DBG::msg("--- SCT=%d Requirement=%d", entry.first.first, entry.first.second);
        per_pair[static_cast<size_t>(entry.second)].print(lowest_bin);
    }
    RTM_DBG::msg("=== END Slack Historgram ===");
}
