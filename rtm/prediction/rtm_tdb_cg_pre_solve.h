// The solver weights of the constraint graph's edges for a slack-target
// vector: a template over the solver's skip policy, included where the
// policies are instantiated.
//
// Threads: one TBB loop over the edges (grain 1), each body writing its own
// entry; several solver threads may build their own vectors at once. The
// worst slacks come from the graph's copy, in side-record order.
#pragma once

#include <cstddef>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"

// Gives one weight per edge, at the edge's own index, and leaves 0 for an edge that takes no part.
// With ct -1 it weighs the edges of all enabled targets together and does not consult POLICY; with
// another ct it weighs for that target alone, and POLICY::skip_index decides which edges drop out.
// Such a ct must be in range and enabled.
template <class POLICY>
void RTM_TDB_CG_ADAPTER::build_recalculated_edge_weight_vector_pre_solve(std::vector<int>& weights,
                                                                         const RTM_SLACK_VEC& slack_target_vec,
                                                                         short ct) const
{
    const size_t num_edges = m_edge_vec.size();
    const size_t num_targets = slack_target_vec.size();
    if (ct != -1) {
        if (!(ct >= 0 && static_cast<size_t>(ct) < num_targets))
            MSG_INTERNAL_ERROR::report("ct >= 0 && ct < slack_target_vec.size()", "RTM", __FILE__, __LINE__);
        if (!slack_target_vec.is_ct_enabled(static_cast<size_t>(ct)))
            MSG_INTERNAL_ERROR::report("slack_target_vec.is_ct_enabled(ct) == true", "RTM", __FILE__, __LINE__);
    }
    // Zeroed before the early return and the loop, so old contents do not survive and a body may
    // simply return for an edge it does not weigh.
    weights.assign(num_edges, 0);
    if (num_edges == 0) return;

    std::vector<float> ratio(num_targets, 0.0f);
    const auto ratio_of = [&](size_t j) {
        const RTM_SLACK& t = slack_target_vec[j];
        // Slack 2 on a relationship of 8 gives 1 - 0.25 = 0.75; slack -2 gives 1.25, so a negative
        // slack target pushes the ratio above 1.
        ratio[j] = 1.0f - static_cast<float>(t.m_slack) / static_cast<float>(t.m_relationship);
    };
    if (ct == -1) {
        for (size_t j = 0; j < num_targets; ++j)
            if (slack_target_vec.is_ct_enabled(j)) ratio_of(j);
    } else {
        ratio_of(static_cast<size_t>(ct));
    }

    const std::vector<RTM_SLACK>& wc_slacks = get_pre_solve_wc_slacks();
    const auto adjusted = [&](const EDGE_TDB_CG& e, float r) {
        RTM_ASSERT(e.get_edge_id() >= 0);
        const RTM_SLACK& wc_slack = wc_slacks[e.get_secondary_idx()];
        RTM_ASSERT(wc_slack != RTM_SLACK::MAX_SLACK);
        return e.compute_recalculated_weight_pre_solve(r, wc_slack.m_relationship);
    };
    const auto body = [&](size_t i) {
        const EDGE_TDB_CG& e = m_edge_vec[i];
        const EDGE_SECONDARY& s = e.get_secondary();
        const bool zero = s.m_period_factor == WEIGHT_PERIOD_ADJ_FACTOR::ZERO;
        if (ct == -1) {
            // An edge with a negative super ct has no single target whose ratio could be applied,
            // so it must have the ZERO period factor and keeps its plain weight.
            if (s.m_super_ct < 0) {
                const bool unique_domain = zero;
                RTM_ASSERT(unique_domain);
                weights[i] = s.m_weight;
            } else if (static_cast<size_t>(s.m_super_ct) < num_targets &&
                       slack_target_vec.is_ct_enabled(static_cast<size_t>(s.m_super_ct))) {
                weights[i] = zero ? s.m_weight : adjusted(e, ratio[static_cast<size_t>(s.m_super_ct)]);
            }
            return;
        }
        if (POLICY::skip_index(*this, ct, i)) return;
        if (zero) {
            weights[i] = s.m_weight;
            return;
        }
        const short edge_ct = s.m_super_ct;
        // Past the policy, an edge that depends on the period must belong to ct itself: only
        // ratio[ct] was filled, and the other entries are still 0.
        RTM_ASSERT(edge_ct == ct);
        weights[i] = adjusted(e, ratio[static_cast<size_t>(ct)]);
    };
    // Small graphs stay on the calling thread. Both ways run the same body, and each index writes
    // only weights[i], so no locking is needed.
    if (num_edges < RTM_PRL_MIN_EDGES_WORKED) {
        for (size_t i = 0; i < num_edges; ++i) body(i);
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, num_edges, 1),
        [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) body(i);
        },
        tbb::auto_partitioner());
}
