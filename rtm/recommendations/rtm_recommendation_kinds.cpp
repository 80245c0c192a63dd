/*
 * Resolves stored recommendations into keepers, netlist nodes, clock domains and report lines. The
 * objects hold little more than ids, an atom pointer and end point limits, and look the rest up in
 * the flow state on each query, so answers follow that state. Texts are built in two steps:
 * get_string returns a printf format with an open "%s", and get_strings fills it and adds detail
 * lines. The don't-touch kinds share one get_strings, which reaches the atom, record and name
 * through methods that the edge and non-register kinds define in their own way. Node
 * recommendations instead choose between two keeper lists by their ingress and egress flags.
 */
#include "rtm/recommendations/rtm_recommendation_kinds.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

RTM_FILE_INIT();

namespace {

[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// printf of a format with one "%s" (or none) and one text argument.
std::string l_format(const char* format, const std::string& arg) { return rtm_format(format, arg.c_str()); }

// An argument of "%s" is copied as plain text, so the result can keep a placeholder for a later
// formatting step; the node kind uses this.
std::string l_format2(const char* format, const std::string& a, const std::string& b)
{
    return rtm_format(format, a.c_str(), b.c_str());
}

// Some detail lines belong to reason messages only. Test mode lets the other message class through
// as well.
void l_check_mc_reason(RTM_RECOMMENDATION::MESSAGE_CLASS mc)
{
    if (!(mc == RTM_RECOMMENDATION::REASON_MESSAGE || RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR.m_value))
        l_error("mc == REASON_MESSAGE || RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR", __LINE__);
}

// The keeper node of a slot: the slot's anchor and the keeper mapped to it.
RNL_NODE_P l_keeper_node(const RTM_DRIX_SLOT_MGR& slots, int slot_id)
{
    // A slot without an anchor is an internal error and not skipped, so callers that map a list of
    // slots get exactly one node per slot, in the same order.
    const RNL_NODE_P anchor = slots.get_slot_from_slot_id(slot_id).get_anchor_node_no_id(slots);
    if (!anchor.is_present()) l_error("anchor_node != nullptr", __LINE__);
    return slots.get_keeper_site_from_anchor_node(anchor);
}

// The text of a DSP basic mode.
const char* l_basic_mode_name(int mode)
{
    // A mode without a case gives "UNKNOWN", so the result is never null and can go straight into
    // a "%s".
    switch (mode) {
        case 2:
            return "CDB_MAC_MODE_M18X18_FULL";
        case 4:
            return "CDB_MAC_MODE_M18X18_PLUS36";
        case 5:
            return "CDB_MAC_MODE_M18X18_SYSTOLIC";
        case 7:
            return "CDB_MAC_MODE_M18X18_SUMOF2";
        case 9:
            return "CDB_MAC_MODE_M27X27";
        default:
            return "UNKNOWN";
    }
}

const char* const l_global_signal_link =
    "  Refer to <a href=\"telvora_help.html#logicops/logicops/def_global_signal\">Telvora Help: Global Signal logic "
    "option</a> for more information.";

// The promotion advice of a locally routed clock: the clock at the node
// itself (`own`) or, for a neighbour, the first timing end point behind the
// node, forward and then backward, that a local clock drives.
void l_local_clock_lines(std::vector<std::string>& out, RTM_FLOW_STATE& fs, const CDB_ATOM_NODE* atom, RNL_NODE_P n,
                         bool own)
{
    const RTM_DONT_TOUCH_MGR* dt_mgr = fs.dont_touch_mgr();
    if (dt_mgr == nullptr) l_error("dont_touch_mgr", __LINE__);
    const RNL_NETLIST* rnl = fs.rnl_netlist();
    std::string clock;
    bool found = false;
    if (own) {
        found = dt_mgr->driven_by_local_clock(atom, rtm_recommendation_host_node(n, rnl), clock);
    } else {
        const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
        const RTM_SKIP* skip = fs.skip();
        // Without a skip object no edge is left out of the traversal.
        const RTM_TRANSFER_SKIP skip_edge = [skip](RNL_EDGE_P e) {
            return skip != nullptr && skip->should_skip_edge_for_traversal(e);
        };
        // Forward end points are all tried before any backward one. If both directions hold a
        // locally clocked end point, the forward one is named.
        for (const bool forward : {true, false}) {
            for (const RNL_NODE_P e : rtm_get_transfers(n, forward, slots, skip_edge)) {
                std::string name;
                if (!dt_mgr->driven_by_local_clock(rnl->get_atom_from_node(e), rtm_recommendation_host_node(e, rnl),
                                                   name))
                    continue;
                // The clock name is extended to a phrase that fits the sentence below, such as
                // "promote the clock clk_a that drives reg_b to be a global signal".
                clock = name + " that drives " + rtm_get_instance_based_string_for_node(e, slots, true);
                found = true;
                break;
            }
            // The break above leaves only the inner loop; this one stops the search from going on
            // backward and replacing the match.
            if (found) break;
        }
    }
    RTM_DEV_ASSERT(found, "clock_locally_routed");
    // If execution gets past the assertion, this return keeps out an advice line that would name
    // no clock.
    if (!found) return;
    out.push_back(l_format("  To allow retiming, promote the clock %s to be a global signal.", clock));
    out.push_back(l_global_signal_link);
}

}  // namespace

// --- Node recommendation ------------------------------------------------------------------------

std::vector<RTM_KEEPER_KEY> RTM_NODE_RECOMMENDATION::get_keepers(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e) const
{
    const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
    const RTM_VLAT_INFO_NODE::PER_VLAT_TYPE_INFO& info =
        fs.vlat_info()->get_rtm_vlat_info_node(m_node_id)->get_info(get_vlat_type());
    // Maps the caller's view to a keeper list. For an ingress node its own side is the
    // from-keepers and the other side the to-keepers; for an egress node it is the reverse.
    const bool input_side = (e == ENDPOINT_MY_DOMAIN && m_ingress) || (e == ENDPOINT_OTHER_DOMAIN && m_egress);
    const std::vector<RTM_KEEPER_KEY>& chosen = input_side ? info.m_from_keepers : info.m_to_keepers;
    bool input_port_seen = false;
    if (e == ENDPOINT_MY_DOMAIN) {
        // Looks at the list opposite to the chosen one. If an input port is found there, output
        // ports are dropped from the chosen list below, which keeps port-to-port pairs out of the
        // own side. For the other domain the flag stays false and nothing is dropped.
        const std::vector<RTM_KEEPER_KEY>& look = m_egress ? info.m_from_keepers : info.m_to_keepers;
        for (const RTM_KEEPER_KEY& k : look) {
            const HDB_INSTANCE_NAME* n = k.get_iname(fs.tdb_netlist_mgr(), slots);
            if (n != nullptr && n->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_INPUT)) input_port_seen = true;
        }
    }
    const RTM_ENDPOINT& endpoint = m_endpoint[e];
    std::vector<RTM_KEEPER_KEY> out;
    for (const RTM_KEEPER_KEY& k : chosen) {
        const HDB_INSTANCE_NAME* my_iname = k.get_iname(fs.tdb_netlist_mgr(), slots);
        // The parent is needed for both end point comparisons below, so a keeper without one is an
        // internal error even if no limit is set.
        if (my_iname == nullptr || my_iname->get_parent() == nullptr)
            l_error("my_iname && my_iname->get_parent()", __LINE__);
        if (endpoint.is_entity_set()) {
            const HDB_INSTANCE_NAME* ent = endpoint.get_entity_iname();
            if (ent == nullptr || ent->get_parent() == nullptr)
                l_error("endpoint_iname && endpoint_iname->get_parent()", __LINE__);
            const std::string* a = ent->get_parent()->get_source_component();
            const std::string* b = my_iname->get_parent()->get_source_component();
            // Entities match by component name, not by address. Two parents that both lack a
            // component also match, through a == b; if only one lacks it the keeper is left out.
            if (!(a == b || (a != nullptr && b != nullptr && *a == *b))) continue;
        }
        if (endpoint.is_instance_set()) {
            const HDB_INSTANCE_NAME* inst = endpoint.get_instance_iname();
            if (inst == nullptr || inst->get_parent() == nullptr)
                l_error("endpoint_iname && endpoint_iname->get_parent()", __LINE__);
            // Instances match only if the parent is the very same object. With both limits set, a
            // keeper must pass both.
            if (inst->get_parent() != my_iname->get_parent()) continue;
        }
        if (input_port_seen && my_iname->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT)) continue;
        out.push_back(k);
    }
    return out;
}

std::vector<RNL_NODE_P> RTM_NODE_RECOMMENDATION::get_keeper_nodes(RTM_FLOW_STATE& fs,
                                                                  const std::vector<RTM_KEEPER_KEY>& keepers) const
{
    std::vector<RNL_NODE_P> out;
    // One node per keeper, in the same order as the input.
    for (const RTM_KEEPER_KEY& k : keepers) out.push_back(l_keeper_node(*fs.drix_slot_mgr(), k.get_slot_id()));
    return out;
}

std::vector<RNL_NODE_P> RTM_NODE_RECOMMENDATION::get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e)
{
    return get_keeper_nodes(fs, get_keepers(fs, e));
}

std::vector<const HDB_INSTANCE_NAME*> RTM_NODE_RECOMMENDATION::get_inames(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e)
{
    std::vector<const HDB_INSTANCE_NAME*> out;
    for (const RTM_KEEPER_KEY& k : get_keepers(fs, e))
        out.push_back(k.get_iname(fs.tdb_netlist_mgr(), *fs.drix_slot_mgr()));
    return out;
}

std::vector<std::string> RTM_NODE_RECOMMENDATION::get_iname_based_strings(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e)
{
    std::vector<std::string> out;
    for (const RTM_KEEPER_KEY& k : get_keepers(fs, e))
        out.push_back(k.get_string(fs.tdb_netlist_mgr(), *fs.drix_slot_mgr()));
    return out;
}

// The result is signed, positive for a forward move and negative for a backward one. Text callers
// take the absolute value, while hash keeps the sign.
int RTM_NODE_RECOMMENDATION::get_latency(RTM_FLOW_STATE& fs) const
{
    // A matched recommendation reports a fixed 1 and asks neither the test formula nor the
    // solution.
    if (m_hash_matched) return 1;
    if (RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR.m_value) {
        const RTM_DUAL_GRAPH* dg = fs.dual_graph();
        if (m_node_id >= dg->get_num_nodes()) l_error("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())", __LINE__);
        const RDG_NODE& node = dg->get_node(m_node_id);
        // The same formula as in the generator's node pass, so that text and classification agree:
        // node 7 gives 3 for IN_VLAT and -3 for OUT_VLAT. A node with neither type falls through
        // to its real lag.
        const int synthetic = static_cast<int>(m_node_id % 5) + 1;
        if (node.is_variable_latency_type(IN_VLAT)) return synthetic;
        if (node.is_variable_latency_type(OUT_VLAT)) return -synthetic;
    }
    return fs.cumulative_solution()->get_r(m_node_id);
}

// For each keeper on the node's own side, compares the worst slack at its cell's edges with the
// adjusted slack of the keeper clock's transfer to itself. The smallest difference decides: below
// the threshold means that the stages proposed might not be enough.
bool RTM_NODE_RECOMMENDATION::get_might_need_more_latency(RTM_FLOW_STATE& fs) const
{
    const RNL_NETLIST* rnl = fs.rnl_netlist();
    const TDB_NETLIST* tdb = fs.tdb_netlist();
    const RTM_DOMAIN_MGR& domains = rtm_recommendation_domain_mgr(fs);
    RTM_COMMON_TIMING_ANALYSIS* cta = fs.timing_analysis()->m_common_timing_analysis;
    RTM_SLACK_VEC slacks;
    cta->get_adjusted_wc_slack_vec(slacks);
    const STA_CLOCK_UTIL* clock_util = tdc_get_clock_util();
    // Differences of slacks, an unconstrained one among them, need 64 bits.
    int64_t smallest = INT64_MAX;
    for (RNL_NODE_P node : get_keeper_nodes(fs, get_keepers(fs, ENDPOINT_MY_DOMAIN))) {
        const TDB_NODE* host = rtm_recommendation_host_node(node, rnl);
        // Each continue in this loop leaves out a keeper that lacks some data. If all are left
        // out, the smallest difference stays at INT64_MAX, which is below no threshold, and the
        // answer is false.
        if (host == nullptr || clock_util == nullptr) continue;
        const std::vector<int> clocks = clock_util->get_clock_ids(host);
        if (clocks.empty()) continue;
        unsigned int ct = 0;
        bool found = false;
        // Only the first clock of the keeper is used, as both source and destination of the
        // transfer.
        domains.find_ct_index(clocks.front(), clocks.front(), ct, found);
        if (!found) continue;
        const int ct_slack = slacks[domains.find_super_ct_index(ct)].m_slack;
        // INT_MAX marks an unconstrained transfer, which gives no slack to compare with.
        if (ct_slack == INT_MAX) continue;
        const CDB_ATOM_NODE* atom = rnl->get_atom_from_node(node);
        const TDB_NETLIST_CELL* cell =
            atom != nullptr && tdb != nullptr ? tdb->get_cell_from_atom_id(atom->get_id()) : nullptr;
        if (cell == nullptr) continue;
        // An ingress node looks at the cell's input pins and an egress node at its output pins;
        // the edge range below is switched by the same flag, so the two choices must change
        // together.
        const std::vector<int> run = m_ingress ? cell->get_input_node_ids(tdb) : cell->get_output_node_ids(tdb);
        int min_edge = INT_MAX;
        bool any_edge = false;
        for (int id : run) {
            const TDB_NODE* cell_node = tdb->get_node(id);
            if (cell_node == nullptr) continue;
            // The handle has to be of the kind the netlist is built on, so the TDB node is
            // translated first when the netlist is RTM based.
            const RNL_NODE_P handle = rnl->is_rtm_based()
                                          ? RNL_NODE_P(rnl->get_rtm_netlist()->rtm_node_from_tdb_node(cell_node))
                                          : RNL_NODE_P(cell_node);
            if (!handle.is_present()) continue;
            const RNL_EDGE_RANGE range = m_ingress ? handle.fanouts(rnl) : handle.synch_edges(rnl);
            for (RNL_EDGE_ITER it = range.first; it != range.second; ++it) {
                const TDB_EDGE* edge = (*it).get_tdb_edge(rnl);
                if (edge == nullptr) continue;
                any_edge = true;
                min_edge = std::min(min_edge, cta->get_wc_slack(edge, true));
            }
        }
        // Without an edge min_edge would still be INT_MAX, which is no measured slack.
        if (!any_edge) continue;
        // The cast comes before the subtraction, so the difference is formed in 64 bits. A worst
        // edge of -200 against a transfer slack of 150 gives -350.
        smallest = std::min(smallest, static_cast<int64_t>(min_edge) - ct_slack);
    }
    return smallest < RTM_CFG::RTM_REPORTING_SLACK_DELTA_THRESHOLD.m_value;
}

std::string RTM_NODE_RECOMMENDATION::get_string(RTM_FLOW_STATE& fs, MESSAGE_CLASS mc, int latency,
                                                bool /*might_need_more_latency*/)
{
    // The type indexes the text tables below, so it is checked against both ends of their range
    // first.
    if (!(get_type() < MAX_RECOMMENDATIONS && get_type() >= 0))
        l_error("get_type() < MAX_RECOMMENDATIONS && get_type() >= 0", __LINE__);
    if (mc == REASON_MESSAGE) return REASON_STR[m_type];
    if (mc != RECOMMENDATION_MESSAGE) {
        if (!RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR.m_value)
            l_error("mc == REASON_MESSAGE || RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR", __LINE__);
        return REASON_STR[m_type];
    }
    // Latency 0 means that the caller has no figure, and the node's own lag is used. Lag -3 then
    // gives "at least 3 pipeline stages ", whereas a passed latency of 1 gives "up to 1 pipeline
    // stage ".
    const int n = latency != 0 ? latency : std::abs(get_latency(fs));
    const std::string phrase = std::string(latency != 0 ? "up to " : "at least ") + std::to_string(n) +
                               " pipeline stage" + (n == 1 ? "" : "s") + " ";
    // The second argument puts a literal "%s" back into the result, so what is returned is still a
    // format that the caller must fill.
    return l_format2(RECOMMEND_STR[m_type], phrase, "%s");
}

void RTM_NODE_RECOMMENDATION::get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc)
{
    const std::vector<RTM_KEEPER_KEY> k0 = get_keepers(fs, ENDPOINT_MY_DOMAIN);
    const std::vector<RTM_KEEPER_KEY> k1 = get_keepers(fs, ENDPOINT_OTHER_DOMAIN);
    // For an ingress node its own keepers are the sources; for an egress node they are the
    // destinations, and the lists swap.
    const std::vector<RTM_KEEPER_KEY>& sources = m_ingress ? k0 : k1;
    const std::vector<RTM_KEEPER_KEY>& destinations = m_ingress ? k1 : k0;
    // The returned text is itself a format with an open placeholder, so it goes through l_format
    // and not straight into the list.
    out.push_back(l_format(get_string(fs, mc, 0, false).c_str(), ""));
    const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
    auto side = [&](const std::vector<RTM_KEEPER_KEY>& keepers, const char* one, const char* many, const char* noun,
                    bool with_note) {
        auto note = [&](const RTM_KEEPER_KEY& k) {
            std::string text;
            if (with_note) get_extra_info(text, mc, k.get_keeper_site(slots), this, fs);
            return text;
        };
        // A single keeper goes on the same line as its side. Otherwise a heading with the count
        // comes first, such as " From 3 sources:", then one indented line per keeper; an empty
        // list leaves just the heading.
        if (keepers.size() == 1) {
            out.push_back(std::string(one) + keepers[0].get_string(fs.tdb_netlist_mgr(), slots) + note(keepers[0]));
            return;
        }
        out.push_back(std::string(many) + std::to_string(keepers.size()) + " " + noun +
                      (keepers.size() == 1 ? "" : "s") + ":");
        for (const RTM_KEEPER_KEY& k : keepers)
            out.push_back("  " + k.get_string(fs.tdb_netlist_mgr(), slots) + note(k));
    };
    // Extra notes are asked for only on the node's own side: the sources of an ingress node, the
    // destinations of an egress node.
    side(sources, " From ", " From ", "source", m_ingress);
    side(destinations, " To ", " To ", "destination", !m_ingress);
}

// The domain queries below read only the domain of an end point. An entity or instance limit would
// have no effect on their result, so having one set is an internal error.
void RTM_NODE_RECOMMENDATION::check_endpoints_are_plain() const
{
    if (m_endpoint[ENDPOINT_MY_DOMAIN].is_entity_set())
        l_error("!m_endpoint[ENDPOINT_MY_DOMAIN].is_entity_set()", __LINE__);
    if (m_endpoint[ENDPOINT_MY_DOMAIN].is_instance_set())
        l_error("!m_endpoint[ENDPOINT_MY_DOMAIN].is_instance_set()", __LINE__);
    if (m_endpoint[ENDPOINT_OTHER_DOMAIN].is_entity_set())
        l_error("!m_endpoint[ENDPOINT_OTHER_DOMAIN].is_entity_set()", __LINE__);
    if (m_endpoint[ENDPOINT_OTHER_DOMAIN].is_instance_set())
        l_error("!m_endpoint[ENDPOINT_OTHER_DOMAIN].is_instance_set()", __LINE__);
}

KTL_BOOL_VECTOR RTM_NODE_RECOMMENDATION::get_relevant_supercts(RTM_FLOW_STATE& fs)
{
    check_endpoints_are_plain();
    const RTM_DOMAIN_MGR& domains = rtm_recommendation_domain_mgr(fs);
    KTL_BOOL_VECTOR out;
    // The vector is sized by super clock transfers, while the loop below runs over plain transfers
    // and maps each one.
    out.resize(domains.get_num_superct(), false);
    const int my = m_endpoint[ENDPOINT_MY_DOMAIN].get_domain();
    const int other = m_endpoint[ENDPOINT_OTHER_DOMAIN].get_domain();
    // An unset domain matches any clock domain.
    const auto matches = [](int want, int have) { return want == RTM_UNSET || want == have; };
    const KTL_BOOL_VECTOR& cts = fs.constraint_graph()->get_relevant_cts(m_node_id);
    for (unsigned int ct = 0; ct < cts.size(); ++ct) {
        if (!cts[ct]) continue;
        const std::pair<int, int> pair = domains.get_domain_pair(ct);
        // The own domain is compared with the second of the pair for egress and with the first for
        // ingress. For the pair (4, 7), own domain 4 with the other unset matches an ingress node
        // but not an egress one.
        const bool ok = m_egress ? matches(my, pair.second) && matches(other, pair.first)
                                 : matches(my, pair.first) && matches(other, pair.second);
        if (!ok) continue;
        const unsigned int sct = domains.find_super_ct_index(ct);
        // Several transfers may map to the same super transfer; setting its bit again changes
        // nothing. A stored super transfer narrows the result to that one.
        if (m_superct == RTM_UNSET || static_cast<int>(sct) == m_superct) out.set(sct);
    }
    return out;
}

std::vector<int> RTM_NODE_RECOMMENDATION::get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX e)
{
    check_endpoints_are_plain();
    // With both flags or neither set, the side each clock belongs to would be undecided.
    if (!(m_ingress ^ m_egress)) l_error("ingress ^ egress", __LINE__);
    std::vector<int> out;
    if (e != ENDPOINT_MY_DOMAIN && e != ENDPOINT_OTHER_DOMAIN) return out;
    const RTM_DOMAIN_MGR& domains = rtm_recommendation_domain_mgr(fs);
    const KTL_BOOL_VECTOR relevant = get_relevant_supercts(fs);
    const std::vector<std::pair<int, int>>& pairs =
        fs.vlat_info()->get_rtm_vlat_info_node(m_node_id)->get_info(get_vlat_type()).m_clock_transfers;
    const unsigned int num_ct = domains.get_num_ct();
    // The bound is tested before the vector is read, so a super transfer outside its range counts
    // as not relevant.
    const auto in_relevant = [&](unsigned int ct) {
        const unsigned int sct = domains.find_super_ct_index(ct);
        return sct < relevant.size() && relevant[sct];
    };
    if (e == ENDPOINT_MY_DOMAIN) {
        // The own domains are worked out before any partner domain is fixed, so a domain already
        // set on the other end point is an internal error.
        if (m_endpoint[ENDPOINT_OTHER_DOMAIN].get_domain() != RTM_UNSET)
            l_error("get_endpoint(ENDPOINT_OTHER_DOMAIN)->get_domain() == RTM_UNSET", __LINE__);
        const int my = m_endpoint[ENDPOINT_MY_DOMAIN].get_domain();
        // A clock is added once for each relevant transfer that matches, so the list may hold
        // duplicates and follows the order of the pairs.
        for (const std::pair<int, int>& p : pairs) {
            for (unsigned int ct = 0; ct < num_ct; ++ct) {
                const std::pair<int, int> clk = domains.get_clk_pair(ct);
                if (m_ingress && clk.first == p.first && in_relevant(ct) && (my == RTM_UNSET || my == p.first))
                    out.push_back(p.first);
                if (m_egress && clk.second == p.second && in_relevant(ct) && (my == RTM_UNSET || my == p.second))
                    out.push_back(p.second);
            }
        }
        return out;
    }
    // This call runs the own-domain branch, so its demand for an unset other domain applies to
    // this query too.
    const std::vector<int> mine = get_relevant_domains(fs, ENDPOINT_MY_DOMAIN);
    const auto has = [&mine](int clock) { return std::find(mine.begin(), mine.end(), clock) != mine.end(); };
    const auto same_pair_exists = [&](const std::pair<int, int>& p) {
        // With this option on no pair is held back, even one that already has a relevant transfer
        // of its own.
        if (RTM_CFG::RTM_ALLOW_SAME_CLOCK_PIPELINING.m_value) return false;
        for (unsigned int ct = 0; ct < num_ct; ++ct)
            if (domains.get_clk_pair(ct) == p && in_relevant(ct)) return true;
        return false;
    };
    // Returns the partner clock of each pair whose own clock is relevant, unless the pair itself
    // is a relevant transfer. Take an ingress node with pair (3, 5): if transfer 3 to 3 is
    // relevant and 3 to 5 is not, clock 5 is added; if 3 to 5 is relevant too, it is not.
    for (const std::pair<int, int>& p : pairs) {
        if (m_ingress && has(p.first) && !same_pair_exists(p)) out.push_back(p.second);
        if (m_egress && has(p.second) && !same_pair_exists(p)) out.push_back(p.first);
    }
    return out;
}

std::string RTM_NODE_RECOMMENDATION::hash(RTM_FLOW_STATE& fs)
{
    // The separator keeps the numbers apart, so node 1 with lag 23 and node 12 with lag 3 differ.
    // Node 12 with lag -2 adds "12|-2"; once the recommendation is marked as matched, the last
    // part is 1 whatever the lag.
    return RTM_RECOMMENDATION::hash(fs) + std::to_string(m_node_id) + "|" + std::to_string(get_latency(fs));
}

// --- Don't-touch kinds ---------------------------------------------------------------------------

std::string RTM_DONT_TOUCH_RECOMMENDATION::get_string(RTM_FLOW_STATE& /*fs*/, MESSAGE_CLASS mc, int /*latency*/,
                                                      bool /*might_need_more_latency*/)
{
    return get_type_text(mc);
}

// Writes the headline with the node name filled in, then detail lines for the types that have
// them. Atom, nodes, record and name come from methods that the kinds define, so one switch serves
// slot-based and atom-based restrictions.
void RTM_DONT_TOUCH_RECOMMENDATION::get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc)
{
    const CDB_ATOM_NODE* atom = get_atom(fs);
    const std::vector<RNL_NODE_P> rnl_nodes = get_rnl_nodes(fs, ENDPOINT_MY_DOMAIN);
    const RTM_DONT_TOUCH dt = get_dont_touch(fs);
    const std::string name = get_node_name(fs);
    out.push_back(l_format(get_string(fs, mc, 0, false).c_str(), name));
    // A reason counts only if it is set in the record and the user has not ignored it.
    const auto has = [&dt](int reason) {
        return dt.m_types.test(reason) && ((dt.m_user_ignored_types >> reason) & 1u) == 0;
    };
    switch (get_type()) {
        case LOCAL_CLOCK:
        case LOCAL_CLOCK_NEIGHBOUR:
            l_check_mc_reason(mc);
            // front() on an empty vector is undefined, so this check must come before the next
            // line.
            if (rnl_nodes.empty()) l_error("!rnl_nodes.empty()", __LINE__);
            l_local_clock_lines(out, fs, atom, rnl_nodes.front(), get_type() == LOCAL_CLOCK);
            break;
        case MULTIPLE_REQUIREMENTS: {
            l_check_mc_reason(mc);
            if (!(has(RTM_DONT_TOUCH::DT_MULTI_REQS_REG_1) || has(RTM_DONT_TOUCH::DT_MULTI_REQS_REG_2)))
                l_error("dt.test_unmasked_type(RTM_DONT_TOUCH_REASONS::MULTI_REQS_REG_1) || "
                        "dt.test_unmasked_type(RTM_DONT_TOUCH_REASONS::MULTI_REQS_REG_2)",
                        __LINE__);
            // The source and destination lines are each optional; a relationship without names
            // gives just its value in ps.
            auto req_lines = [&out](const RTM_DONT_TOUCH::REQ& req, int number) {
                out.push_back(" Timing Relationship #" + std::to_string(number) + " was " +
                              std::to_string(req.m_value) + " ps");
                if (req.m_has_src) out.push_back("  From " + req.m_src_name);
                if (req.m_has_dst) out.push_back("  To " + req.m_dst_name);
            };
            // The first relationship is written whichever of the two reasons is set. The second
            // has a value only with its own reason, and is otherwise reported as an unanalyzed
            // path.
            req_lines(dt.req_1(), 1);
            if (has(RTM_DONT_TOUCH::DT_MULTI_REQS_REG_2))
                req_lines(dt.req_2(), 2);
            else
                out.push_back("  Timing Relationship #2 was an unanalyzed path");
            break;
        }
        case CROSS_CLOCK_TRANSFER: {
            l_check_mc_reason(mc);
            if (!has(RTM_DONT_TOUCH::DT_CROSS_CLK_TRANSFER_REG))
                l_error("dt.test_unmasked_type(RTM_DONT_TOUCH_REASONS::CROSS_CLK_TRANSFER_REG)", __LINE__);
            out.push_back(std::string(" Cross-Clock transfer is found at the node's ") +
                          (dt.cross_clk_info().m_is_fanout ? "fanouts" : "fanins"));
            const RTM_DOMAIN_MGR& domains = rtm_recommendation_domain_mgr(fs);
            // The cast turns a negative id into a very large number, -1 into 4294967295 with
            // 32-bit unsigned, so the one range check below catches both ends.
            const unsigned int ct = static_cast<unsigned int>(dt.cross_clk_info().m_cross_ct_id);
            if (ct >= domains.get_num_ct()) l_error("ct_index < m_reverse_ct_mapper.size()", __LINE__);
            const std::pair<int, int> pair = domains.get_clk_pair(ct);
            out.push_back("  SRC clock: " + RTM_DOMAIN_MGR::get_clock_name(pair.first, true));
            out.push_back("  DST clock: " + RTM_DOMAIN_MGR::get_clock_name(pair.second, false));
            break;
        }
        case MULTIPLE_CLOCK_TRANSFERS: {
            l_check_mc_reason(mc);
            if (!has(RTM_DONT_TOUCH::DT_MULTI_CLK_TRANSFERS_REG))
                l_error("dt.test_unmasked_type(RTM_DONT_TOUCH_REASONS::MULTI_CLK_TRANSFERS_REG)", __LINE__);
            // The number of listed transfers comes first, then one line for each in the order of
            // the record.
            out.push_back(" " + std::to_string(dt.multi_ct_list().size()) +
                          " clock transfers are found at fanin(s)/fanout(s) of this node");
            const RTM_DOMAIN_MGR& domains = rtm_recommendation_domain_mgr(fs);
            for (unsigned int ct : dt.multi_ct_list()) {
                if (ct >= domains.get_num_ct()) l_error("ct < domain_mgr.get_num_ct()", __LINE__);
                const std::pair<int, int> pair = domains.get_clk_pair(ct);
                out.push_back("  SRC clock: " + RTM_DOMAIN_MGR::get_clock_name(pair.first, true) +
                              " --> DST clock: " + RTM_DOMAIN_MGR::get_clock_name(pair.second, false));
            }
            break;
        }
        case NON_RETIMABLE_BLOCK:
        case DUAL_CLOCK_RAM:
            // Without an atom the block type is unknown and the report ends with the headline.
            if (atom == nullptr) break;
            // The RAM and DSP details have separate options. A RAM whose option is off goes on to
            // the DSP test.
            if (atom->is_ram() && RTM_CFG::RTM_CRITICAL_RAM_TYPE_REPORT.m_value) {
                out.push_back(l_format2(" Critical RAM type (%s,%s clock)", CUT_RAM_UTIL::get_ram_mode_string(atom),
                                        CUT_DRIX_UTIL::is_dual_clock_ram(atom) ? "dual" : "single"));
            } else if (CUT_DRIX_UTIL::is_a_mac(atom) && RTM_CFG::RTM_CRITICAL_DSP_TYPE_REPORT.m_value) {
                // Floating-point blocks get a fixed text and are not asked for a basic mode.
                if (atom->is_fp_mac())
                    out.push_back(" Critical FP DSP type UNKNOWN");
                else
                    out.push_back(l_format(" Critical DSP type %s",
                                           l_basic_mode_name(CUT_MAC_UNIFIED_UTIL::get_basic_mode(atom))));
            }
            break;
        // For all other types the headline with the node name is the whole report.
        default:
            break;
    }
}

int RTM_EDGE_RECOMMENDATION::get_slot_id(RTM_FLOW_STATE& fs) const
{
    const RTM_DUAL_GRAPH* dg = fs.dual_graph();
    // The edge id is checked here on each lookup, so methods that go through this one need no
    // check of their own.
    if (dg == nullptr || !dg->is_valid_edge_id(m_edge_id)) l_error("is_valid_edge_id(edge_id)", __LINE__);
    return dg->get_edge(m_edge_id).get_drix_slot_id();
}

KTL_BOOL_VECTOR RTM_EDGE_RECOMMENDATION::get_relevant_supercts(RTM_FLOW_STATE& fs)
{
    // Called only for its check of the graph and the edge id; the slot id itself is not needed.
    get_slot_id(fs);
    KTL_BOOL_VECTOR out;
    out.resize(rtm_recommendation_domain_mgr(fs).get_num_superct(), false);
    const RDG_EDGE& edge = fs.dual_graph()->get_edge(m_edge_id);
    const int domain = m_endpoint.get_domain();
    // Both end nodes add to the same vector, so the result is the union of the two. An edge with
    // one end unassigned takes its transfers from the other end alone.
    if (edge.get_src_node_id() != RDG_INVALID_NODE_ID)
        get_relevant_supercts_for_rdg_node_id(fs, edge.get_src_node_id(), false, true, out, domain, m_superct);
    if (edge.get_dst_node_id() != RDG_INVALID_NODE_ID)
        get_relevant_supercts_for_rdg_node_id(fs, edge.get_dst_node_id(), true, false, out, domain, m_superct);
    return out;
}

std::vector<int> RTM_EDGE_RECOMMENDATION::get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    // Starts from the clocks of the register slot itself and not from the end nodes, unlike the
    // super transfers above.
    const std::vector<int> clocks =
        RTM_KEEPER_KEY(get_slot_id(fs)).get_clocks(fs.tdb_netlist_mgr(), *fs.drix_slot_mgr());
    return get_relevant_domains_from_domains(fs, clocks, m_endpoint.get_domain(), m_superct);
}

std::vector<RNL_NODE_P> RTM_EDGE_RECOMMENDATION::get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    return {l_keeper_node(*fs.drix_slot_mgr(), get_slot_id(fs))};
}

std::vector<const HDB_INSTANCE_NAME*> RTM_EDGE_RECOMMENDATION::get_inames(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    return {RTM_KEEPER_KEY(get_slot_id(fs)).get_iname(fs.tdb_netlist_mgr(), *fs.drix_slot_mgr())};
}

std::vector<std::string> RTM_EDGE_RECOMMENDATION::get_iname_based_strings(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    return {get_node_name(fs)};
}

std::string RTM_EDGE_RECOMMENDATION::hash(RTM_FLOW_STATE& fs)
{
    // The edge id alone tells two recommendations of this kind apart beyond the base part; the lag
    // plays no role, unlike in the node kind.
    return RTM_RECOMMENDATION::hash(fs) + std::to_string(m_edge_id);
}

RTM_DONT_TOUCH RTM_EDGE_RECOMMENDATION::get_dont_touch(RTM_FLOW_STATE& fs)
{
    RTM_DONT_TOUCH dt;
    const int slot_id = get_slot_id(fs);
    // The key is the register slot id, whereas the non-register kind looks its record up by node
    // id. Without a manager the default-made record is returned.
    if (const RTM_DONT_TOUCH_MGR* mgr = fs.dont_touch_mgr()) mgr->find_dont_touch(slot_id, dt);
    return dt;
}

const CDB_ATOM_NODE* RTM_EDGE_RECOMMENDATION::get_atom(RTM_FLOW_STATE& fs)
{
    const RTM_DRIX_SLOT_MGR& slots = *fs.drix_slot_mgr();
    return slots.get_slot_from_slot_id(get_slot_id(fs)).get_atom_node(slots);
}

std::string RTM_EDGE_RECOMMENDATION::get_node_name(RTM_FLOW_STATE& fs)
{
    return RTM_KEEPER_KEY(get_slot_id(fs)).get_string(fs.tdb_netlist_mgr(), *fs.drix_slot_mgr());
}

// Writes just the headline with the slot name; the don't-touch details do not apply to power-up.
void RTM_POWER_UP_RECOMMENDATION::get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc)
{
    out.push_back(l_format(get_string(fs, mc, 0, false).c_str(), get_node_name(fs)));
}

KTL_BOOL_VECTOR RTM_NON_REG_DT_RECOMMENDATION::get_relevant_supercts(RTM_FLOW_STATE& fs)
{
    KTL_BOOL_VECTOR out;
    out.resize(rtm_recommendation_domain_mgr(fs).get_num_superct(), false);
    // Each netlist node of the atom adds its transfers to the same vector, so the result covers
    // the whole cell and not just the node shown to the user.
    for (RNL_NODE_P node : get_all_atom_rnl_nodes(fs, m_atom)) {
        if (!node.is_present()) l_error("rnl_node != nullptr", __LINE__);
        get_relevant_supercts_for_rnl_node(fs, node, out, m_endpoint.get_domain(), m_superct);
    }
    return out;
}

std::vector<int> RTM_NON_REG_DT_RECOMMENDATION::get_relevant_domains(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    return get_relevant_domains_for_rnl_nodes(fs, get_all_atom_rnl_nodes(fs, m_atom), m_endpoint.get_domain(),
                                              m_superct);
}

std::vector<RNL_NODE_P> RTM_NON_REG_DT_RECOMMENDATION::get_rnl_nodes(RTM_FLOW_STATE& fs, ENDPOINT_INDEX /*e*/)
{
    // One node stands for the atom where a single location is wanted, while the domain queries
    // above use all of its nodes.
    return {get_representative_rnl_node_for_atom(fs, m_atom)};
}

std::vector<const HDB_INSTANCE_NAME*> RTM_NON_REG_DT_RECOMMENDATION::get_inames(RTM_FLOW_STATE& /*fs*/,
                                                                                ENDPOINT_INDEX /*e*/)
{
    return {m_atom->get_instance_name()};
}

std::vector<std::string> RTM_NON_REG_DT_RECOMMENDATION::get_iname_based_strings(RTM_FLOW_STATE& /*fs*/,
                                                                                ENDPOINT_INDEX /*e*/)
{
    const HDB_INSTANCE_NAME* iname = m_atom->get_instance_name();
    // The short path needs an instance name; an atom without one is shown by its full path.
    return {iname != nullptr ? iname->get_short_hpath(0) : m_atom->get_string_hpath()};
}

const char* RTM_NON_REG_DT_RECOMMENDATION::get_type_string() const
{
    return m_atom != nullptr && m_atom->is_primitive() ? "Primitive Cell" : "Cell";
}

std::string RTM_NON_REG_DT_RECOMMENDATION::hash(RTM_FLOW_STATE& fs)
{
    // A null atom is written as -1. Atom 40 on node 12 adds "40|12", so several atoms of one node
    // stay distinct.
    const int atom_id = m_atom != nullptr ? m_atom->get_id() : -1;
    return RTM_RECOMMENDATION::hash(fs) + std::to_string(atom_id) + "|" + std::to_string(m_node_id);
}

RTM_DONT_TOUCH RTM_NON_REG_DT_RECOMMENDATION::get_dont_touch(RTM_FLOW_STATE& fs)
{
    RTM_DONT_TOUCH dt;
    // The record belongs to the node, so recommendations for different atoms of the same node read
    // the same one.
    if (const RTM_DONT_TOUCH_MGR* mgr = fs.dont_touch_mgr()) mgr->find_dont_touch(m_node_id, dt);
    return dt;
}

std::string RTM_NON_REG_DT_RECOMMENDATION::get_node_name(RTM_FLOW_STATE& /*fs*/) { return m_atom->get_string_hpath(); }

std::string RTM_MOVE_LATENCY_RECOMMENDATION::get_string(RTM_FLOW_STATE& /*fs*/, MESSAGE_CLASS mc, int /*latency*/,
                                                        bool /*might_need_more_latency*/)
{
    // With latency 0 there is no direction or count to state, so the general reason text is used
    // for the other message class as well.
    if (mc == REASON_MESSAGE || m_latency == 0) return get_type_text(REASON_MESSAGE);
    // The sign gives the direction and the absolute value the count: -2 becomes "Retimed 2
    // registers backward across %s". The placeholder stays open for get_strings to fill with the
    // cell name.
    const char* direction = m_latency < 0 ? "backward" : "forward";
    const int n = std::abs(m_latency);
    if (n == 1) return std::string("Retimed 1 register ") + direction + " across %s";
    return "Retimed " + std::to_string(n) + " registers " + direction + " across %s";
}

const char* RTM_MOVE_LATENCY_RECOMMENDATION::get_type_string() const
{
    const CDB_ATOM_NODE* atom = get_atom_node();
    // The atom may be null here and then gets the same neutral word as a cell of no listed kind.
    // The first test that matches decides the text.
    if (atom == nullptr) return "block";
    if (atom->is_ram()) return "RAM Block";
    if (atom->is_lutram()) return "LUTRAM Block";
    if (atom->is_mac() || atom->is_fp_mac()) return "DSP Block";
    return "block";
}
