/*
 * Collects, for dual-graph nodes with variable-latency cut edges, the keepers on either side of
 * those edges, and derives clock transfers and pipeline limits from them. Each cut edge starts a
 * forward walk from its destination and a backward walk from its source; both stop at the first
 * timing nodes, and the keepers found are appended to the node's record under the edge's kind.
 * Finalisation turns these raw lists into sorted sets and looks up their domains in a map that
 * must have been built by then. Limit queries start from a default, which constraint settings on
 * the recorded keepers may replace.
 */
#include "rtm/hold/rtm_vlat_info.h"

#include <algorithm>

#include "host/gen/gen_profile_bins.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/netlist/rtm_netlist.h"

RTM_FILE_INIT();

namespace {

// Pseudo domains of keepers without clocks.
constexpr int DOMAIN_OUTPUT = -1;
constexpr int DOMAIN_INPUT = -2;
// Stored in the domain map as a placeholder only: a pin may be met from either side, so
// keeper_to_domain_set replaces it with the input or output value once the side is known.
constexpr int DOMAIN_PIN = -3;
constexpr int DOMAIN_NONE = -4;

bool l_verbose_channel()
{
    return RTM_CFG::RTM_VARIABLE_LATENCY_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
}

// The host timing node behind a view node; null for a retiming-only node.
const TDB_NODE* l_tdb_node(RNL_NODE_P node, const RNL_NETLIST* rnl)
{
    if (!node.is_present()) return nullptr;
    if (rnl->is_rtm_based()) return node.get_rtm_node()->get_tdb_node();
    return node.get_tdb_node();
}

// Gives the bound for node ids in the view, used both to size the visit stamps and to loop over
// all ids. A missing netlist counts as 0 nodes.
unsigned int l_view_node_count(const RNL_NETLIST* rnl)
{
    if (rnl == nullptr) return 0;
    if (rnl->is_rtm_based()) return static_cast<unsigned int>(rnl->get_rtm_netlist()->get_num_nodes());
    return rnl->get_tdb_netlist() != nullptr ? static_cast<unsigned int>(rnl->get_tdb_netlist()->get_node_count()) : 0;
}

// Only the input side forward and the output side backward have configured
// limits.
bool l_has_configured_limit(VLAT_TYPE vlat_type, VLAT_DIRECTION direction)
{
    const bool forward = direction == VLAT_FORWARD;
    return (vlat_type == IN_VLAT && forward) || (vlat_type == OUT_VLAT && !forward);
}

}  // namespace

// ---------------------------------------------------------------------------
// Keeper keys
// ---------------------------------------------------------------------------

RTM_KEEPER_KEY::RTM_KEEPER_KEY(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr)
{
    // Presence is tested before the slot manager is asked, because both the site test and the name
    // in the second message need a real node.
    if (!node.is_present()) MSG_INTERNAL_ERROR::report("rnl_node != nullptr", "RTM", __FILE__, __LINE__);
    if (!slot_mgr.is_node_keeper_site(node)) {
        const std::string name = node.get_string_name(slot_mgr.rnl_netlist());
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "%s is not keeper site", name.c_str());
    }
    m_slot_id = slot_mgr.get_id_from_keeper_site(node);
}

RNL_NODE_P RTM_KEEPER_KEY::get_keeper_site(const RTM_DRIX_SLOT_MGR& slot_mgr) const
{
    return slot_mgr.get_slot_from_slot_id(m_slot_id).get_keeper_site(slot_mgr);
}

// A keeper whose slot held an original register is named by that register's
// saved record, also after the retiming moved the register away.
namespace {
const RTM_ORIGINAL_NODE_INFO* l_original(const RTM_TDB_NETLIST_MGR* tdb_mgr, int slot_id)
{
    if (tdb_mgr == nullptr || !tdb_mgr->has_original_node_info(slot_id)) return nullptr;
    return &tdb_mgr->get_original_node_info(slot_id);
}
}  // namespace

// Prefers the saved record of the original register and returns its name as it stands, even if
// that is null; the current site is consulted only when the slot has no saved record. Callers that
// need a name must check for null.
const HDB_INSTANCE_NAME* RTM_KEEPER_KEY::get_iname(RTM_TDB_NETLIST_MGR* tdb_mgr,
                                                   const RTM_DRIX_SLOT_MGR& slot_mgr) const
{
    if (const RTM_ORIGINAL_NODE_INFO* original = l_original(tdb_mgr, m_slot_id)) return original->m_iname;
    return rtm_get_instance_name_for_node(get_keeper_site(slot_mgr), slot_mgr, false);
}

std::string RTM_KEEPER_KEY::get_string(RTM_TDB_NETLIST_MGR* tdb_mgr, const RTM_DRIX_SLOT_MGR& slot_mgr) const
{
    // Unlike get_iname, a saved record with a null name does not end the search here: control
    // falls through to the current site's printable name, so there is text to show either way.
    if (const RTM_ORIGINAL_NODE_INFO* original = l_original(tdb_mgr, m_slot_id))
        if (original->m_iname != nullptr) return original->m_iname->get_short_hpath(0);
    return get_keeper_site(slot_mgr).get_string_name(slot_mgr.rnl_netlist());
}

// Clocks of an original register come from its saved record without looking at what occupies the
// site now. Otherwise the site must be a register or latch with a host timing node behind it,
// which is asserted. Without a clock utility the result is empty; no pseudo domain is put in, in
// contrast to the domain map.
std::vector<int> RTM_KEEPER_KEY::get_clocks(RTM_TDB_NETLIST_MGR* tdb_mgr, const RTM_DRIX_SLOT_MGR& slot_mgr) const
{
    std::vector<int> clocks;
    if (const RTM_ORIGINAL_NODE_INFO* original = l_original(tdb_mgr, m_slot_id))
        return std::vector<int>(original->m_clocks.begin(), original->m_clocks.end());
    const RNL_NODE_P site = get_keeper_site(slot_mgr);
    if (!site.is_reg_or_latch()) return clocks;
    const TDB_NODE* tdb_node = l_tdb_node(site, slot_mgr.rnl_netlist());
    RTM_ASSERT(tdb_node);
    if (const STA_CLOCK_UTIL* util = tdc_get_clock_util()) clocks = util->get_clock_ids(tdb_node);
    return clocks;
}

// ---------------------------------------------------------------------------
// Node records
// ---------------------------------------------------------------------------

void RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO::append_from_to_keeper_sets(const std::vector<RTM_KEEPER_KEY>& from_keepers,
                                                                        const std::vector<RTM_KEEPER_KEY>& to_keepers)
{
    m_from_keepers.insert(m_from_keepers.end(), from_keepers.begin(), from_keepers.end());
    m_to_keepers.insert(m_to_keepers.end(), to_keepers.begin(), to_keepers.end());
}

// Sorting has to come first, since std::unique drops only adjacent repeats: slots 7, 3, 7 become
// 3, 7, 7 and then 3, 7. The domains are computed from the reduced lists, so a keeper behind
// several cut edges is looked up once per side.
void RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO::finalize_info(RTM_VLAT_INFO* vlat_info)
{
    for (std::vector<RTM_KEEPER_KEY>* keepers : {&m_from_keepers, &m_to_keepers}) {
        std::sort(keepers->begin(), keepers->end());
        keepers->erase(std::unique(keepers->begin(), keepers->end()), keepers->end());
    }
    compute_clock_transfer_set(vlat_info);
}

// Forms the full cross product of both sides' domains: from {0, 1} and to {1, 2} give (0,1),
// (0,2), (1,1) and (1,2). If either side has no keepers, there are no pairs. Pairs are appended
// without clearing the list, so a second finalisation would store them again.
void RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO::compute_clock_transfer_set(RTM_VLAT_INFO* vlat_info)
{
    std::vector<int> from_domains;
    std::vector<int> to_domains;
    compute_union_of_domains_of_keepers(m_from_keepers, true, vlat_info, from_domains);
    compute_union_of_domains_of_keepers(m_to_keepers, false, vlat_info, to_domains);
    for (int from : from_domains)
        for (int to : to_domains) m_clock_transfers.emplace_back(from, to);
}

void RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO::compute_union_of_domains_of_keepers(
    const std::vector<RTM_KEEPER_KEY>& keepers, bool from_side, RTM_VLAT_INFO* m_vlat_info, std::vector<int>& domains)
{
    RTM_ASSERT(m_vlat_info);
    std::vector<int> keeper_domains;
    for (const RTM_KEEPER_KEY& keeper : keepers) {
        // The call overwrites keeper_domains, so the buffer can be reused between keepers without
        // being cleared. The side matters because a pin without clocks resolves to a different
        // pseudo domain on each.
        m_vlat_info->keeper_to_domain_set(keeper, from_side, keeper_domains);
        if (keeper_domains.empty()) {
            if (std::find(m_domainless_keepers.begin(), m_domainless_keepers.end(), keeper) ==
                m_domainless_keepers.end())
                m_domainless_keepers.push_back(keeper);
            continue;
        }
        // Keeps the union free of repeats while preserving the order of first appearance, which in
        // turn fixes the order of the clock transfers.
        for (int d : keeper_domains)
            if (std::find(domains.begin(), domains.end(), d) == domains.end()) domains.push_back(d);
    }
}

RTM_VLAT_INFO_NODE::RTM_VLAT_INFO_NODE(unsigned int rdg_node_id, RTM_VLAT_INFO* owner)
    : m_rdg_node_id(rdg_node_id),
      m_vlat_info(owner),
      m_per_type(MAX_VLAT)
{}

// The per-kind vector is given MAX_VLAT entries at construction and is not resized here, so a kind
// that passes the assertion has an entry, even when no cut edge of that kind was recorded.
RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& RTM_VLAT_INFO_NODE::get_info(VLAT_TYPE vlat_type)
{
    RTM_ASSERT(vlat_type < MAX_VLAT);
    return m_per_type[vlat_type];
}

const RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& RTM_VLAT_INFO_NODE::get_info(VLAT_TYPE vlat_type) const
{
    RTM_ASSERT(vlat_type < MAX_VLAT);
    return m_per_type[vlat_type];
}

// May be called repeatedly for the same kind; the lists of later cut edges are added to the
// earlier ones and repeats stay until finalisation.
void RTM_VLAT_INFO_NODE::add_cut_edge(const std::vector<RTM_KEEPER_KEY>& from_keepers,
                                      const std::vector<RTM_KEEPER_KEY>& to_keepers, VLAT_TYPE vlat_type)
{
    get_info(vlat_type).append_from_to_keeper_sets(from_keepers, to_keepers);
}

void RTM_VLAT_INFO_NODE::finalize_info(RTM_VLAT_INFO* vlat_info)
{
    for (PER_VLAT_TYPE_INFO& info : m_per_type) info.finalize_info(vlat_info);
}

namespace {

using L_LIMITS = int[2];

// The smallest non-negative entry of one limit field for a direction over
// the kinds, -1 when none.
int l_smallest_limit(const std::vector<RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO>& per_type,
                     L_LIMITS RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO::*field, VLAT_DIRECTION direction)
{
    const int d = direction == VLAT_FORWARD ? 0 : 1;
    int limit = -1;
    for (const RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& info : per_type) {
        const int value = (info.*field)[d];
        // Zero is a real limit and the tightest one, whereas a negative value means unlimited and
        // must not win the comparison. With entries -1, 3, 0, -1 the result goes from -1 to 3 to 0
        // and stays there.
        if (value >= 0 && (limit < 0 || value < limit)) limit = value;
    }
    return limit;
}

}  // namespace

int RTM_VLAT_INFO_NODE::get_node_limit(VLAT_DIRECTION direction) const
{
    return l_smallest_limit(m_per_type, &PER_VLAT_TYPE_INFO::m_limit, direction);
}

int RTM_VLAT_INFO_NODE::get_node_limit_max(VLAT_DIRECTION direction) const
{
    return l_smallest_limit(m_per_type, &PER_VLAT_TYPE_INFO::m_limit_max, direction);
}

// Looks for the kind by comparing with the computed node limit, so ties go to the lowest kind
// number. If no kind has a limit, the node limit is -1 and the first kind storing exactly -1 is
// returned; a caller that needs a true limit should check get_node_limit first. The error is
// reached when all stored limits are negative but none is -1.
VLAT_TYPE RTM_VLAT_INFO_NODE::get_limiting_type(VLAT_DIRECTION direction) const
{
    const int d = direction == VLAT_FORWARD ? 0 : 1;
    const int limit = get_node_limit(direction);
    for (int t = 0; t < MAX_VLAT; ++t)
        if (m_per_type[t].m_limit[d] == limit) return static_cast<VLAT_TYPE>(t);
    MSG_INTERNAL_ERROR::report("Vlat node bad state - no type is limiting", "RTM", __FILE__, __LINE__);
    return MAX_VLAT;
}

// ---------------------------------------------------------------------------
// The information
// ---------------------------------------------------------------------------

RTM_VLAT_INFO::RTM_VLAT_INFO(const RTM_KSF* ksf, RTM_TDB_NETLIST_MGR* tdb_mgr, const RTM_DRIX_SLOT_MGR& slot_mgr,
                             const RNL_NETLIST* netlist)
    : m_ksf(ksf),
      m_tdb_mgr(tdb_mgr),
      m_slot_mgr(slot_mgr),
      m_visit_stamps(l_view_node_count(netlist), 0)
{}

// The map owns its records, which add_rtm_vlat_info_node allocates. Pointers handed out by
// get_rtm_vlat_info_node are borrowed and end with this object.
RTM_VLAT_INFO::~RTM_VLAT_INFO()
{
    for (auto& entry : m_vlat_node_to_vlat_info_node) delete entry.second;
}

void RTM_VLAT_INFO::build_node_to_domains_map(const RNL_NETLIST* netlist)
{
    GEN_SCOPED_PROFILE_BIN bin("build_node_to_domains_map", "RTM");
    RTM_ASSERT(netlist);
    const STA_CLOCK_UTIL* util = tdc_get_clock_util();
    // Replaces the initial -1, which get_number_of_clocks rejects. Having no clock utility is a
    // valid state and counts as 0 clocks.
    m_number_of_clocks = util != nullptr ? static_cast<int>(util->get_all_clock_ids().size()) : 0;
    const unsigned int n = l_view_node_count(netlist);
    for (unsigned int id = 0; id < n; ++id) {
        const RNL_NODE_P node = netlist->find_node(static_cast<int>(id));
        if (!node.is_present()) continue;
        const TDB_NODE* tdb_node = l_tdb_node(node, netlist);
        if (tdb_node == nullptr || !rtm_is_timing_node(tdb_node)) continue;
        if (!m_slot_mgr.is_node_keeper_site(node)) continue;
        // Creates the entry if it is absent and fills it in place. Clock ids are appended to
        // whatever it already holds, so running the build again would repeat them. The reference
        // is used only until the next keeper is inserted.
        std::vector<int>& entry = m_keeper_to_domains[RTM_KEEPER_KEY(node, m_slot_mgr)];
        if (util != nullptr) {
            const std::vector<int> ids = util->get_clock_ids(tdb_node);
            entry.insert(entry.end(), ids.begin(), ids.end());
        }
        // Guarantees that a mapped keeper has at least one domain. The placeholder goes only into
        // an entry that is still empty, so it is not mixed into clock ids found for this node.
        if (entry.empty()) entry.push_back((tdb_node->get_flags() & TDB_NODE_FLAG_PIN) != 0 ? DOMAIN_PIN : DOMAIN_NONE);
        if (RTM_CFG::RTM_VARIABLE_LATENCY_EXTRA_VERBOSE.m_value) {
            std::string text;
            for (int d : entry) text += " " + std::to_string(d);
            RTM_DBG::msg("domains for node (%d)%s are %s", static_cast<int>(id), node.get_string_name(netlist).c_str(),
                         text.c_str());
        }
    }
}

void RTM_VLAT_INFO::find_reachable_keepers(RNL_EDGE_P edge, unsigned int rdg_node_id, VLAT_TYPE vlat_type)
{
    if (l_verbose_channel())
        RTM_DBG::msg("node %d is VLAT because of edge %d", static_cast<int>(rdg_node_id), edge.get_id());
    // Raising the number makes all earlier stamps stale at once, which saves clearing the whole
    // stamp array for each cut edge. It has to happen before the walks, or nodes seen for the
    // previous edge would be skipped.
    ++m_traversal_number;
    const RNL_NETLIST* rnl = m_slot_mgr.rnl_netlist();
    std::vector<RTM_KEEPER_KEY> to_keepers;
    std::vector<RTM_KEEPER_KEY> from_keepers;
    find_reachable_keepers(edge.get_dst_node(rnl), FORWARD, to_keepers);
    find_reachable_keepers(edge.get_src_node(rnl), BACKWARD, from_keepers);
    add_keeper_names_to_vlat_set(from_keepers, true);
    add_keeper_names_to_vlat_set(to_keepers, false);
    add_rtm_vlat_info_node(rdg_node_id, from_keepers, to_keepers, vlat_type);
}

// Depth-first walk that passes through non-timing nodes and ends each branch at a timing node. The
// start node is tested like the others: if it is itself a keeper site, it is the only result.
// Found keepers are appended, so the caller supplies an empty list if it wants this walk's result
// alone.
void RTM_VLAT_INFO::find_reachable_keepers(RNL_NODE_P start, TRAVERSAL_DIRECTION direction,
                                           std::vector<RTM_KEEPER_KEY>& keepers)
{
    const RNL_NETLIST* rnl = m_slot_mgr.rnl_netlist();
    // Explicit stack: the depth is the longest combinational path.
    std::vector<RNL_NODE_P> stack{start};
    while (!stack.empty()) {
        const RNL_NODE_P node = stack.back();
        stack.pop_back();
        RTM_ASSERT(node.is_present());
        // Node ids index the stamps, so the view walked here must not have ids beyond the node
        // count taken at construction; at() throws std::out_of_range for such an id.
        int& stamp = m_visit_stamps.at(static_cast<size_t>(node.get_id()));
        // Nodes are stamped when popped, not when pushed, so one node can wait on the stack
        // several times through reconvergent paths. Later copies are dropped here, which also ends
        // the walk on a combinational loop.
        if (stamp == m_traversal_number) continue;
        stamp = m_traversal_number;
        if (rtm_is_timing_node(node, rnl)) {
            if (m_slot_mgr.is_node_keeper_site(node)) keepers.emplace_back(node, m_slot_mgr);
            // The branch ends at a timing node whether or not it is a keeper site, so keepers
            // behind it are not collected.
            continue;
        }
        const RNL_EDGE_RANGE range = direction == FORWARD ? node.fanouts(rnl) : node.synch_edges(rnl);
        // Pushed in reverse so that edges are taken in list order.
        const size_t first = stack.size();
        for (RNL_EDGE_ITER it = range.first; it != range.second; ++it) {
            const RNL_EDGE_P e = *it;
            const RNL_NODE_P next = direction == FORWARD ? e.get_dst_node(rnl) : e.get_src_node(rnl);
            if (next.is_present()) stack.push_back(next);
        }
        // Only the part pushed for this node is reversed. Neighbours A, B, C are pushed in that
        // order and turned into C, B, A, so A is popped first, and its whole subtree is explored
        // before B.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
}

// The two name sets cover all nodes and kinds together and back is_in_vlat_name_set. Index 0 is
// the driving side and index 1 the receiving side, and that query must use the same mapping. A
// keeper without an instance name trips the assertion.
void RTM_VLAT_INFO::add_keeper_names_to_vlat_set(const std::vector<RTM_KEEPER_KEY>& keepers, bool from_side)
{
    INAME_SET& names = m_keeper_inames[from_side ? 0 : 1];
    for (const RTM_KEEPER_KEY& keeper : keepers) {
        const HDB_INSTANCE_NAME* keeper_iname = keeper.get_iname(m_tdb_mgr, m_slot_mgr);
        RTM_ASSERT(keeper_iname != nullptr);
        names.insert(keeper_iname);
    }
}

void RTM_VLAT_INFO::add_rtm_vlat_info_node(unsigned int rdg_node_id, const std::vector<RTM_KEEPER_KEY>& from_keepers,
                                           const std::vector<RTM_KEEPER_KEY>& to_keepers, VLAT_TYPE vlat_type)
{
    // Bound by reference so that the new record's pointer lands directly in the map. Later cut
    // edges of the same node find it there and extend the same record, whatever their kind.
    RTM_VLAT_INFO_NODE*& record = m_vlat_node_to_vlat_info_node[rdg_node_id];
    if (record == nullptr) record = new RTM_VLAT_INFO_NODE(rdg_node_id, this);
    record->add_cut_edge(from_keepers, to_keepers, vlat_type);
}

// Needs the domain map, because looking up a recorded keeper that is not in it fails an assertion.
// Cut edges added afterwards would leave lists unsorted and transfers incomplete.
void RTM_VLAT_INFO::finalize_info()
{
    for (auto& entry : m_vlat_node_to_vlat_info_node) entry.second->finalize_info(this);
}

RTM_VLAT_INFO_NODE* RTM_VLAT_INFO::get_rtm_vlat_info_node(unsigned int rdg_node_id) const
{
    RTM_ASSERT(m_vlat_node_to_vlat_info_node.exists(rdg_node_id));
    return m_vlat_node_to_vlat_info_node.find(rdg_node_id)->second;
}

void RTM_VLAT_INFO::keeper_to_domain_set(const RTM_KEEPER_KEY& keeper_id, bool from_side,
                                         std::vector<int>& domains) const
{
    RTM_ASSERT(exists_keeper_to_domains(keeper_id));
    domains = m_keeper_to_domains.find(keeper_id)->second;
    // Turns the pin placeholder into a side-specific domain in the caller's copy; the map keeps
    // -3. A pin without clocks thus gives -2 as a from-keeper and -1 as a to-keeper, so the same
    // pin can serve on both sides.
    if (domains.size() == 1 && domains[0] == DOMAIN_PIN) domains[0] = from_side ? DOMAIN_INPUT : DOMAIN_OUTPUT;
}

std::string RTM_VLAT_INFO::keeper_to_domain_set_string(const RTM_KEEPER_KEY& keeper, bool from_side) const
{
    std::vector<int> domains;
    keeper_to_domain_set(keeper, from_side, domains);
    return domain_set_to_string(domains);
}

// Each domain is followed by a space, the last one included: {0, -2} becomes "0 input ". An empty
// set gives an empty string.
std::string RTM_VLAT_INFO::domain_set_to_string(const std::vector<int>& domains) const
{
    std::string text;
    for (int d : domains) text += domain_to_string(d) + " ";
    return text;
}

std::string RTM_VLAT_INFO::domain_to_string(int domain) const
{
    if (domain == DOMAIN_INPUT) return "input";
    if (domain == DOMAIN_OUTPUT) return "output";
    // Clock ids and the remaining pseudo domains are printed as plain numbers, so a keeper without
    // clocks that is not a pin shows up as -4.
    return std::to_string(domain);
}

bool RTM_VLAT_INFO::does_vlat_node_have_reachable_domainless_keeper(unsigned int rdg_node_id) const
{
    if (!m_vlat_node_to_vlat_info_node.exists(rdg_node_id)) return false;
    const RTM_VLAT_INFO_NODE* record = m_vlat_node_to_vlat_info_node.find(rdg_node_id)->second;
    return !record->get_info(IN_VLAT).m_domainless_keepers.empty() ||
           !record->get_info(OUT_VLAT).m_domainless_keepers.empty();
}

const std::vector<RTM_KEEPER_KEY>& RTM_VLAT_INFO::get_domainless_keepers(unsigned int rdg_node_id,
                                                                         VLAT_TYPE vlat_type) const
{
    RTM_ASSERT(does_vlat_node_have_reachable_domainless_keeper(rdg_node_id));
    return get_rtm_vlat_info_node(rdg_node_id)->get_info(vlat_type).m_domainless_keepers;
}

int RTM_VLAT_INFO::get_number_of_clocks() const
{
    RTM_ASSERT(m_number_of_clocks >= 0);
    return m_number_of_clocks;
}

// The two sides mirror each other: input-side forward and output-side backward take max_enter, the
// opposite directions take max_leave. With max_enter 2 and max_leave 0, IN_VLAT gives 2 forward
// and 0 backward, OUT_VLAT 0 forward and 2 backward. The RAM kinds return 0, which is a limit of
// none allowed, not the absence of a limit.
int RTM_VLAT_INFO::get_default_vlat_limit(VLAT_TYPE vlat_type, VLAT_DIRECTION direction, int max_enter, int max_leave)
{
    const bool forward = direction == VLAT_FORWARD;
    switch (static_cast<int>(vlat_type)) {
        case IN_VLAT:
            return forward ? max_enter : max_leave;
        case OUT_VLAT:
            return forward ? max_leave : max_enter;
        case RAM_READ_VLAT:
        case RAM_WRITE_VLAT:
            return 0;
        default:
            MSG_INTERNAL_ERROR::report("Unrecognized vlat type", "RTM", __FILE__, __LINE__);
    }
    return -1;
}

// Only the max_leave directions get a bounded maximum. The directions that take max_enter in
// get_default_vlat_limit, and both RAM kinds, return -1 for no maximum, which is why max_enter is
// not used.
int RTM_VLAT_INFO::get_default_vlat_limit_max(VLAT_TYPE vlat_type, VLAT_DIRECTION direction, int /*max_enter*/,
                                              int max_leave)
{
    const bool forward = direction == VLAT_FORWARD;
    switch (static_cast<int>(vlat_type)) {
        case IN_VLAT:
            return forward ? -1 : max_leave;
        case OUT_VLAT:
            return forward ? max_leave : -1;
        case RAM_READ_VLAT:
        case RAM_WRITE_VLAT:
            return -1;
        default:
            MSG_INTERNAL_ERROR::report("Unrecognized vlat type", "RTM", __FILE__, __LINE__);
    }
    return -1;
}

// The keepers' settings are consulted only for the two combinations that take max_enter by
// default. Others, the RAM kinds among them, return the default without requiring a record for the
// node.
int RTM_VLAT_INFO::get_configured_vlat_limit(unsigned int rdg_node_id, int default_limit, VLAT_TYPE vlat_type,
                                             VLAT_DIRECTION direction) const
{
    if (l_has_configured_limit(vlat_type, direction))
        return get_configured_vlat_limit_helper(rdg_node_id, default_limit, vlat_type, false);
    return default_limit;
}

int RTM_VLAT_INFO::get_configured_vlat_limit_max(unsigned int rdg_node_id, int default_limit, VLAT_TYPE vlat_type,
                                                 VLAT_DIRECTION direction) const
{
    if (l_has_configured_limit(vlat_type, direction))
        return get_configured_vlat_limit_helper(rdg_node_id, default_limit, vlat_type, true);
    return default_limit;
}

int RTM_VLAT_INFO::get_configured_vlat_limit_helper(unsigned int rdg_node_id, int default_limit, VLAT_TYPE vlat_type,
                                                    bool is_max) const
{
    const RTM_VLAT_INFO_NODE* record = get_rtm_vlat_info_node(rdg_node_id);
    const RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& info = record->get_info(vlat_type);
    // Settings are read from the receiving keepers for the input side and from the driving keepers
    // for the output side. An empty list keeps the default and does not need the constraint
    // source, so the assertion on it comes after this check.
    const std::vector<RTM_KEEPER_KEY>& keepers = vlat_type == IN_VLAT ? info.m_to_keepers : info.m_from_keepers;
    if (keepers.empty()) return default_limit;
    RTM_ASSERT(m_ksf);
    const char* suffix = is_max ? "_max" : "";
    int result = default_limit;
    bool first = true;
    for (const RTM_KEEPER_KEY& keeper : keepers) {
        const HDB_INSTANCE_NAME* name = keeper.get_iname(m_tdb_mgr, m_slot_mgr);
        // Starts at the default, so a lookup that leaves the value untouched makes that keeper
        // count with the default limit.
        int value = default_limit;
        const bool found = is_max ? m_ksf->shc_add_pipelining_max(name, value, nullptr)
                                  : m_ksf->shc_add_pipelining(name, value, nullptr);
        if (found && RTM_CFG::RTM_VARIABLE_LATENCY_VERBOSE.m_value) {
            const std::string path = name != nullptr ? name->get_short_hpath(0) : std::string("<none>");
            RTM_DBG::msg("get_configured_add_pipeling%s: %s %d: keeper %s ksf %d", suffix,
                         get_vlat_type_name(vlat_type), static_cast<int>(rdg_node_id), path.c_str(), value);
        }
        // The first keeper's value replaces the default outright, so a setting can loosen the
        // limit as well as tighten it: default 5 and a single keeper with 8 give 8. After that the
        // smallest non-negative value wins, so 8, 3, -1 give 3, and -1, 4 give 4. The result is
        // negative only if every keeper's value is negative.
        if (first) {
            result = value;
            first = false;
        } else if (value >= 0 && (value < result || result < 0)) {
            result = value;
        }
    }
    if (result == default_limit) return result;
    if (l_verbose_channel())
        RTM_DBG::msg("get_add_pipelining%s: Changing vlat constraint on %d from %d to %d", suffix,
                     static_cast<int>(rdg_node_id), default_limit, result);
    return result;
}

// Takes a plain int and accepts MAX_VLAT too, so the end marker can be printed in messages without
// raising the error. The returned strings are literals and need no release.
const char* RTM_VLAT_INFO::get_vlat_type_name(int vlat_type)
{
    switch (vlat_type) {
        case IN_VLAT:
            return "IN_VLAT";
        case OUT_VLAT:
            return "OUT_VLAT";
        case RAM_READ_VLAT:
            return "RAM_READ_VLAT";
        case RAM_WRITE_VLAT:
            return "RAM_WRITE_VLAT";
        case MAX_VLAT:
            return "MAX_VLAT";
        default:
            MSG_INTERNAL_ERROR::report("Invalid vlat type", "RTM", __FILE__, __LINE__);
    }
    return "";
}
