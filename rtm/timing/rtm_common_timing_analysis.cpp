// The clock-transfer view of the host timing analysis: dispatchers, the
// requirement clamp, super-clock-transfer grouping and node predicates.
#include "rtm/timing/rtm_common_timing_analysis.h"

#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/gen/gen_profile_bins.h"
#include "host/sta/sta.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/netlist/rtm_netlist.h"

// Answers clock-transfer questions through handles that wrap either a retiming or a host object,
// and groups transfers into super clock transfers. The handle overloads unwrap their argument and
// call the overload the derived mode implements. identify_super_cts walks the node universe,
// collects the transfers at eligible keeper sites and unites them in disjoint sets, which the
// domain manager then finalizes. The worst-slack getters reduce the per-transfer vectors over
// those groups, so grouping has to come first. The creator must have filled in the managers and
// the netlist view before these passes run.
RTM_FILE_INIT();

using CFG = RTM_CFG;

// ---------------------------------------------------------------------------
// RTM_SLACK_CALCULATOR_CALLBACK_BASE
// ---------------------------------------------------------------------------

void RTM_SLACK_CALCULATOR_CALLBACK_BASE::callback_on_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper)
{
    (void)helper;
}

// Maximum-skew records are dropped here, before a callback sees them, so they add neither
// transfers nor requirements nor slacks.
bool RTM_SLACK_CALCULATOR_CALLBACK_BASE::is_valid_slack(const STA_SLACK_CALCULATOR_HELPER& helper) const
{
    return STA_KX2::is_valid_slack_for_tdc(helper) && !helper.is_max_skew_constraint();
}

// ---------------------------------------------------------------------------
// Dispatchers
// ---------------------------------------------------------------------------

RTM_COMMON_TIMING_ANALYSIS::~RTM_COMMON_TIMING_ANALYSIS() = default;

// Only unwraps the handle. Whether ct_list is cleared or extended is decided by the mode's
// overload that receives the call.
void RTM_COMMON_TIMING_ANALYSIS::get_ct_id_list(RNL_EDGE_P edge, CT_LIST& ct_list) const
{
    if (edge.is_rtm())
        get_ct_id_list(edge.get_rtm_edge(), ct_list);
    else
        get_ct_id_list(edge.get_tdb_edge(), ct_list);
}

void RTM_COMMON_TIMING_ANALYSIS::get_cts_for_node(RNL_NODE_P node, CT_LIST& ct_list, DIRECTION direction) const
{
    if (node.is_rtm())
        get_cts_for_node(node.get_rtm_node(), ct_list, direction);
    else
        get_cts_for_node(node.get_tdb_node(), ct_list, direction);
}

RTM_COMMON_TIMING_ANALYSIS::EDGE_REQS RTM_COMMON_TIMING_ANALYSIS::get_edge_reqs(RNL_EDGE_P edge) const
{
    if (edge.is_rtm()) return get_edge_reqs(edge.get_rtm_edge());
    return get_edge_reqs(edge.get_tdb_edge());
}

// ---------------------------------------------------------------------------
// Requirements and sub-domains
// ---------------------------------------------------------------------------

int RTM_COMMON_TIMING_ANALYSIS::calculate_adjusted_sub_domain_requirement(int requirement) const
{
    // With a minimum of 500, a maximum of 4000 and both clamps on, 200 becomes 500, 9000 becomes
    // 4000 and 1200 passes unchanged. The minimum is tested first and returns at once, so it wins
    // even if the configured maximum is smaller.
    const int min_req = CFG::RTM_MIN_ALLOWABLE_REQUIREMENT.m_value;
    if (m_clamp_min_requirement && requirement < min_req) return min_req;
    if (m_clamp_max_requirement) {
        const int max_req = CFG::RTM_MAX_ALLOWABLE_REQUIREMENT.m_value;
        return requirement < max_req ? requirement : max_req;
    }
    return requirement;
}

bool RTM_COMMON_TIMING_ANALYSIS::should_analyze_domain_type(e_tdc_accessories_domain_type domain_type)
{
    switch (static_cast<int>(domain_type)) {
        case 0:
        case 6:
            return true;
        case 4:
            return false;
        // An unlisted type is reported and refused, so a further host type takes part in the
        // analysis only once it has a case here.
        default:
            RTM_DEV_ASSERT(false, "WARNING: unexpected domain_type %d in rtm tdc subdomain callback",
                           static_cast<int>(domain_type));
            return false;
    }
}

// ---------------------------------------------------------------------------
// Node universe
// ---------------------------------------------------------------------------

int RTM_COMMON_TIMING_ANALYSIS::get_node_universe_size() const
{
    RTM_ASSERT(m_rnl_netlist != nullptr);
    // The ids counted here are looked up by get_universe_node in the same view, so the count has
    // to come from the netlist that view is based on.
    if (m_rnl_netlist->is_rtm_based()) return m_rnl_netlist->get_rtm_netlist()->get_num_nodes();
    const TDB_NETLIST* tdb = m_rnl_netlist->get_tdb_netlist();
    // Without a host netlist the universe is empty and the loops over it do nothing.
    return tdb == nullptr ? 0 : tdb->get_node_count();
}

RNL_NODE_P RTM_COMMON_TIMING_ANALYSIS::get_universe_node(int id) const { return m_rnl_netlist->find_node(id); }

// ---------------------------------------------------------------------------
// Super clock transfers
// ---------------------------------------------------------------------------

void RTM_COMMON_TIMING_ANALYSIS::identify_super_cts(RTM_DOMAIN_MGR& domain_mgr)
{
    GEN_SCOPED_PROFILE_BIN bin("identify_super_cts", "RTM");
    const unsigned int num_ct = domain_mgr.get_num_ct();
    DISJOINT_SETS sets(num_ct);
    const STA_CLOCK_UTIL* clock_util = tdc_get_clock_util();

    // With fewer than two transfers there is nothing to unite, so the node walk is skipped. The
    // sets are still finalized below, which gives a single transfer its own group.
    if (num_ct >= 2) {
        RTM_ASSERT(m_drix_slot_mgr != nullptr);
        const int n = get_node_universe_size();
        CT_LIST list;
        std::string name;
        for (int id = 0; id < n; ++id) {
            const RNL_NODE_P node = get_universe_node(id);
            if (!node.is_present()) continue;
            if (skip_node(node)) continue;
            if (!m_drix_slot_mgr->is_node_keeper_site(node)) continue;
            // A site frozen for good does not tie its transfers together. Don't-touch records
            // therefore have to exist before this pass if they are to keep groups apart.
            if (get_dont_touch_mgr()->is_node_unremoveable_dont_touch(node)) continue;

            list.clear();
            get_cts_for_node(node, list, DIRECTION_BOTH);

            // A register's own clocks may have self transfers that none of its edges carry. Adding
            // them to the list makes them join the group of the transfers that pass through the
            // register.
            if (CFG::RTM_ENABLE_SKYHOP_COMPILE && (node.get_flags() & TDB_NODE_FLAG_REG) != 0) {
                const TDB_NODE* tdb_node = node.is_rtm() ? node.get_rtm_node()->get_tdb_node() : node.get_tdb_node();
                RTM_ASSERT(tdb_node);
                // Without a clock utility the register contributes no clocks and only the edge
                // transfers are united.
                const std::vector<int> clocks =
                    clock_util != nullptr ? clock_util->get_clock_ids(tdb_node) : std::vector<int>();
                for (int c : clocks) {
                    unsigned int t = 0;
                    bool found = false;
                    domain_mgr.find_ct_index(c, c, t, found);
                    if (!found) {
                        RTM_DBG::msg("WARNING in identify_super_cts: Didn't find any tranfser between %d and itself",
                                     c);
                        continue;
                    }
                    // Only the first entry is checked. A repeat further down the list is harmless,
                    // because uniting the same two transfers twice changes nothing.
                    if (!list.empty() && list[0] == t) continue;
                    tdb_node->get_string_name(name, 0);
                    RTM_DBG::msg("Adding ct %d [%d->%d] to list for %d %s", static_cast<int>(t), c, c,
                                 tdb_node->get_id(), name.c_str());
                    list.push_back(t);
                }
            }

            // The first entry acts as the hub: a list of 2, 5 and 7 unites 2 with 5 and 2 with 7,
            // which puts all three in one set. Lists with fewer than two entries unite nothing.
            for (size_t k = 1; k < list.size(); ++k) {
                if (CFG::RTM_SUPER_CT_VERBOSE.m_value)
                    RTM_DBG::msg("merge clock transfers %u and %u; rnl_node=%d", list[k], list[0], id);
                sets.make_union(list[0], list[k]);
            }
        }
    }
    // Runs for any number of transfers, since the worst-slack getters depend on the groups it sets
    // up.
    domain_mgr.finalize_super_ct_sets(sets);
}

void RTM_COMMON_TIMING_ANALYSIS::get_adjusted_wc_slack_vec(RTM_SLACK_VEC& out) const
{
    // If transfers 0 and 3 form one group with slacks 40 and -15, the group's single entry is -15.
    // The result is indexed by super clock transfer, not by transfer id.
    out = m_adjusted_wc_slack_vec_per_ct.min_across_supercts(m_rtm_domain_mgr);
}

void RTM_COMMON_TIMING_ANALYSIS::get_original_wc_slack_vec(RTM_SLACK_VEC& out) const
{
    out = m_original_wc_slack_vec_per_ct.min_across_supercts(m_rtm_domain_mgr);
}

// ---------------------------------------------------------------------------
// Node predicates
// ---------------------------------------------------------------------------

bool RTM_COMMON_TIMING_ANALYSIS::is_node_super_ct_site(RNL_NODE_P node) const
{
    CT_LIST list;
    get_cts_for_node(node, list, DIRECTION_BOTH);
    // Counting entries is enough because get_cts_for_node returns a list without duplicates.
    return list.size() >= 2;
}

bool RTM_COMMON_TIMING_ANALYSIS::is_node_original_ff(const TDB_NODE* node) const
{
    RTM_ASSERT(m_drix_slot_mgr != nullptr);
    RNL_NODE_P view_node(node);
    const RTM_NETLIST* rtm_netlist = m_rnl_netlist != nullptr ? m_rnl_netlist->get_rtm_netlist() : nullptr;
    // With a retiming netlist the slot manager is asked about the retiming counterpart of the host
    // node. A host node without a counterpart gives an absent handle and ends in false below.
    if (rtm_netlist != nullptr) view_node = RNL_NODE_P(rtm_netlist->rtm_node_from_tdb_node(node));
    if (!view_node.is_present() || !m_drix_slot_mgr->is_node_keeper_site(view_node)) return false;
    const RNL_NODE_P anchor_node = m_drix_slot_mgr->get_anchor_node_from_keeper_site(view_node);
    RTM_ASSERT(anchor_node != nullptr);
    // The slot is rebuilt from its anchor node on each call and only its type and pre-placed state
    // are read.
    RTM_DRIX_SLOT slot;
    slot.init_drix_slot_from_anchor_node(anchor_node, nullptr, nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID,
                                         *m_drix_slot_mgr);
    return slot.get_type() == RTM_NODE_TYPE_FF || slot.is_drix_pre_placed();
}

bool RTM_COMMON_TIMING_ANALYSIS::is_ini_for_atom_skip_on() const
{
    // The iterator mode consults this before it looks up an atom's skip bit, so with both settings
    // off the skip vector has no effect there.
    return CFG::RTM_ENABLE_SKYHOP_COMPILE || CFG::RTM_SETUP_CONSTRAINT_IGNORE_NON_MODIFIABLE.m_value;
}

bool RTM_COMMON_TIMING_ANALYSIS::is_node_shc(const CDB_ATOM_NODE* atom) const
{
    RTM_ASSERT(m_ksf != nullptr);
    return m_ksf->is_shc_hierarchy_enabled(atom->get_instance_name());
}

bool RTM_COMMON_TIMING_ANALYSIS::is_corresponding_slot_dont_touch_in_shc(RNL_NODE_P rnl_node, bool* has_slot) const
{
    RTM_ASSERT(rnl_node != nullptr);
    RTM_ASSERT(m_drix_slot_mgr != nullptr);
    const bool keeper = m_drix_slot_mgr->is_node_keeper_site(rnl_node);
    // Written before the early return, so a caller can tell a node without a slot from a slot that
    // is not frozen. A null pointer is accepted.
    if (has_slot != nullptr) *has_slot = keeper;
    if (!keeper) return false;
    return get_dont_touch_mgr()->is_node_unremoveable_dont_touch(rnl_node);
}

RTM_DONT_TOUCH_MGR* RTM_COMMON_TIMING_ANALYSIS::get_dont_touch_mgr() const
{
    RTM_ASSERT(m_dont_touch_mgr != nullptr);
    return m_dont_touch_mgr;
}
