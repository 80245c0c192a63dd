// Negative-cycle analyzer: path entries, chain types, texts, marks and
// classification.
#include "rtm/hold/rtm_nc_analyzer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cut_dev_drix_util.h"
#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_nc_analyzer_internal.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/restrictions/rtm_dont_touch.h"

RTM_FILE_INIT();

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

std::string rtm_nc_format(const char* format, ...)
{
    // Formats in two passes, first to measure and then to write. The measuring pass works on a
    // copy because a va_list that vsnprintf has consumed cannot be read again.
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A format error (negative n) and an empty result (0) both return an empty string. Otherwise
    // the buffer gets one extra byte for the terminator, which is cut off after writing: for "42"
    // the sizes are 2, then 3, then 2.
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

bool rtm_nc_is_kind(const RBF_EDGE* e, std::initializer_list<int> kinds)
{
    // Null matches no kind, so callers can pass a constraint slot without testing it first.
    // Several conditions below rely on this before they read the weight.
    if (e == nullptr) return false;
    const int t = e->get_int_type();
    for (int k : kinds)
        if (t == k) return true;
    return false;
}

// A setup constraint of weight 0 does not count. mark_critical_nodes uses this test to open and
// close critical sections, and prioritize_constraints ranks such a constraint above all others.
bool rtm_nc_is_negative_setup(const RBF_EDGE* e) { return e != nullptr && e->is_setup() && e->get_weight() < 0; }

// These are the kinds whose weights print_short_long adds up as capacity. find_short_paths and
// find_unusable_nodes use the same test to pick the constraint that limits a short path.
bool rtm_nc_is_short_kind(const RBF_EDGE* e)
{
    return rtm_nc_is_kind(
        e, {RBF_EDGE::ARCHITECTURAL, RBF_EDGE::STATIC_HOLD, RBF_EDGE::DYNAMIC_HOLD, RBF_EDGE::RESTRICT_SLOT_USE});
}

// Kinds listed here are attached to register sites through their dual-graph edges;
// initialize_constraints puts any other kind into the node slot. A kind added to the enumeration
// therefore lands in the node slot unless it is listed here.
bool rtm_nc_is_path_kind(int t)
{
    switch (t) {
        case RBF_EDGE::BASIC:
        case RBF_EDGE::SETUP:
        case RBF_EDGE::HEURISTIC_SETUP:
        case RBF_EDGE::ARCHITECTURAL:
        case RBF_EDGE::STATIC_HOLD:
        case RBF_EDGE::DYNAMIC_HOLD:
        case RBF_EDGE::RAM_RW_LATENCY_LIMIT:
        case RBF_EDGE::RESTRICT_SLOT_USE:
            return true;
        default:
            return false;
    }
}

// Not the complement of rtm_nc_is_path_kind: EXCEPTION, LATENCY and TIED belong to neither set, so
// a false result from one function does not imply true from the other.
bool rtm_nc_is_node_kind(int t)
{
    switch (t) {
        case RBF_EDGE::DONT_TOUCH:
        case RBF_EDGE::BACKWARD_ONLY:
        case RBF_EDGE::FORWARD_ONLY:
        case RBF_EDGE::BOUNDED:
        case RBF_EDGE::POWER_UP:
        case RBF_EDGE::VLAT_LIMIT:
        case RBF_EDGE::SYNCHRONIZER_FW_ONLY:
            return true;
        default:
            return false;
    }
}

bool rtm_nc_verbose() { return RTM_CFG::RTM_NC_ANALYZER_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

namespace {

// The printed kind of a slot: empty for none and for kind 19.
const char* l_slot_kind_name(const RBF_EDGE* e)
{
    if (e == nullptr || e->get_int_type() == RBF_EDGE::NUM_EDGE_TYPES) return "";
    return RBF_EDGE::get_type_name(e->get_int_type());
}

// A present node of the entry that is a register site.
bool l_is_site(RNL_NODE_P node, const RTM_DRIX_SLOT_MGR& slot_mgr)
{
    // The presence test comes first so that the slot manager is not asked about an absent node.
    return node.is_present() && slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) != RTM_NODE_TYPE_UNKNOWN;
}

}  // namespace

// ---------------------------------------------------------------------------
// Chain types
// ---------------------------------------------------------------------------

const char* RTM_CHAIN::get_type_string(TYPE type)
{
    switch (type) {
        case NONE_TYPE:
            return "None";
        case LACK_REG_TYPE:
            return "Insufficient Registers";
        case SHORT_LONG_TYPE:
            return "Short Path/Long Path";
        case RETIMING_DEPENDENCY_TYPE:
            return "Retiming Dependency Loop";
        case RTL_LOOP_TYPE:
            return "RTL Loop";
        case PATH_LIMIT_TYPE:
            return "Path Limit";
        default:
            break;
    }
    MSG_INTERNAL_ERROR::report("type >= NONE_TYPE && type <= PATH_LIMIT_TYPE", "RTM", __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

RTM_NC_PATH_ENTRY::RTM_NC_PATH_ENTRY(RNL_NODE_P node, const RTM_DUAL_GRAPH* dual_graph,
                                     const RTM_DRIX_SLOT_MGR& slot_mgr, const RBF_EDGE* constraint)
    : m_rnl_node(node)
{
    // Without a dual graph the constraint is ignored and the entry carries only its node, because
    // matching a constraint to a node needs the graph's edges.
    if (dual_graph != nullptr) initialize_constraints(dual_graph, slot_mgr, constraint);
}

// | kind                         | first edge's keeper here | second edge's keeper here |
// | basic                        | begin                    | -                         |
// | setup, h_setup, ram_latency  | begin                    | end                       |
// | arch, restrict               | end                      | -                         |
// | s_hold, d_hold               | end                      | begin                     |
// | any other kind               | node slot, unconditionally                           |
void RTM_NC_PATH_ENTRY::initialize_constraints(const RTM_DUAL_GRAPH* dual_graph, const RTM_DRIX_SLOT_MGR& slot_mgr,
                                               const RBF_EDGE* constraint)
{
    RTM_ASSERT(constraint != nullptr);
    m_constraints[NODE_SLOT] = m_constraints[BEGIN_SLOT] = m_constraints[END_SLOT] = nullptr;
    const int t = constraint->get_int_type();
    // Non-path kinds are stored without checking that the constraint concerns this node, so the
    // caller has to pair them correctly.
    if (!rtm_nc_is_path_kind(t)) {
        m_constraints[NODE_SLOT] = constraint;
        return;
    }
    // Setup-like kinds begin at their first edge, while hold and architectural kinds end there.
    // For a node that keeps the first edge, a SETUP constraint goes into BEGIN_SLOT and a
    // STATIC_HOLD constraint into END_SLOT.
    const bool begin_at_first = t == RBF_EDGE::BASIC || t == RBF_EDGE::SETUP || t == RBF_EDGE::HEURISTIC_SETUP ||
                                t == RBF_EDGE::RAM_RW_LATENCY_LIMIT;
    // An invalid edge id or an edge without a keeper counts as "not here". If the node keeps
    // neither edge, all three slots stay null; if it keeps both edges of a two-ended kind, BEGIN
    // and END hold the same constraint.
    auto keeper_is_here = [&](uint32_t rdg_edge_id) {
        if (rdg_edge_id == RDG_INVALID_EDGE_ID) return false;
        const RNL_NODE_P keeper = dual_graph->get_edge(rdg_edge_id).get_keeper_node(slot_mgr);
        return keeper.is_present() && keeper == m_rnl_node;
    };
    if (keeper_is_here(constraint->get_edge1())) m_constraints[begin_at_first ? BEGIN_SLOT : END_SLOT] = constraint;
    // These three kinds are tied to one edge only, so the second edge must not fill another slot.
    if (t == RBF_EDGE::BASIC || t == RBF_EDGE::ARCHITECTURAL || t == RBF_EDGE::RESTRICT_SLOT_USE) return;
    if (keeper_is_here(constraint->get_edge2())) m_constraints[begin_at_first ? END_SLOT : BEGIN_SLOT] = constraint;
}

void RTM_NC_PATH_ENTRY::update_constraints(const RTM_NC_PATH_ENTRY& other)
{
    // Merges slot by slot, so an empty slot takes over the other entry's constraint and an
    // occupied one keeps the higher-ranked of the two. The argument's order matters only for ties,
    // where this entry wins.
    for (int s = 0; s < 3; ++s) m_constraints[s] = prioritize_constraints(m_constraints[s], other.m_constraints[s]);
}

void RTM_NC_PATH_ENTRY::copy_constraints_from(const RTM_NC_PATH_ENTRY& other)
{
    // Unlike update_constraints this overwrites, so an empty slot in other clears the slot here.
    for (int s = 0; s < 3; ++s) m_constraints[s] = other.m_constraints[s];
}

void RTM_NC_PATH_ENTRY::update_criticality(const RTM_NC_PATH_ENTRY& other)
{
    // The flag can only be raised by a merge. An uncritical duplicate does not take the mark away
    // from a critical entry.
    if (other.m_is_critical) m_is_critical = true;
}

bool RTM_NC_PATH_ENTRY::is_exception_entry() const
{
    return m_constraints[NODE_SLOT] != nullptr && m_constraints[NODE_SLOT]->get_int_type() == RBF_EDGE::EXCEPTION;
}

unsigned int RTM_NC_PATH_ENTRY::KTL_OPS::hash(const RTM_NC_PATH_ENTRY& key) noexcept
{
    // Must agree with equal: entries with a node are keyed by its id alone, the others by the end
    // nodes of their node-slot constraint. XOR ignores direction, so 3 to 5 and 5 to 3 both hash
    // to 6, and equal tells them apart.
    if (key.m_rnl_node.is_present()) return static_cast<unsigned int>(key.m_rnl_node.get_id());
    const RBF_EDGE* c = key.m_constraints[NODE_SLOT];
    return c == nullptr ? 0u : c->get_src_node_id() ^ c->get_dst_node_id();
}

bool RTM_NC_PATH_ENTRY::KTL_OPS::equal(const RTM_NC_PATH_ENTRY& a, const RTM_NC_PATH_ENTRY& b) noexcept
{
    if (a.m_rnl_node != b.m_rnl_node) return false;
    // Two entries for the same node are equal even when their constraints differ, so a lookup can
    // find the entry that l_merge_entry should add to.
    if (a.m_rnl_node.is_present()) return true;
    // Node-less keys compare by their node-slot constraints, null-safely.
    const RBF_EDGE* ca = a.m_constraints[NODE_SLOT];
    const RBF_EDGE* cb = b.m_constraints[NODE_SLOT];
    if (ca == nullptr || cb == nullptr) return ca == cb;
    // Only the end nodes are compared, not the kind. Two node-less entries with constraints of
    // different kinds between the same pair of nodes therefore count as one key.
    return ca->get_src_node_id() == cb->get_src_node_id() && ca->get_dst_node_id() == cb->get_dst_node_id();
}

const RBF_EDGE* prioritize_constraints(const RBF_EDGE* a, const RBF_EDGE* b)
{
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    // A negative setup constraint outranks everything, DONT_TOUCH included. If a merge dropped it,
    // mark_critical_nodes would miss the start or end of a critical section.
    if (rtm_nc_is_negative_setup(a)) return a;
    if (rtm_nc_is_negative_setup(b)) return b;
    if (a->get_int_type() == RBF_EDGE::DONT_TOUCH) return a;
    if (b->get_int_type() == RBF_EDGE::DONT_TOUCH) return b;
    static const int order[] = {RBF_EDGE::VLAT_LIMIT,
                                RBF_EDGE::BACKWARD_ONLY,
                                RBF_EDGE::FORWARD_ONLY,
                                RBF_EDGE::BOUNDED,
                                RBF_EDGE::SYNCHRONIZER_FW_ONLY,
                                RBF_EDGE::POWER_UP,
                                RBF_EDGE::LATENCY,
                                RBF_EDGE::ARCHITECTURAL,
                                RBF_EDGE::DYNAMIC_HOLD,
                                RBF_EDGE::STATIC_HOLD,
                                RBF_EDGE::SETUP,
                                RBF_EDGE::HEURISTIC_SETUP,
                                RBF_EDGE::BASIC,
                                RBF_EDGE::RAM_RW_LATENCY_LIMIT,
                                RBF_EDGE::TIED};
    // The first kind in the list that either side has decides, and a wins when both have it. A
    // SETUP of weight 0 against a STATIC_HOLD gives the hold, since it stands earlier in the list.
    for (int kind : order) {
        if (a->get_int_type() == kind) return a;
        if (b->get_int_type() == kind) return b;
    }
    // Reached only when neither kind is in the list, as with EXCEPTION against RESTRICT_SLOT_USE.
    // If just one side is listed, that side has already won in the loop.
    return a;
}

// Returns index pairs with both ends included. Critical flags 0, 1, 1, 0, 1 give (1, 2) and (4,
// 4): the first pair is closed by the entry after it, the second by the check after the loop.
std::vector<std::pair<uint32_t, uint32_t>> l_find_critical_sections(const RTM_NC_PATH& path)
{
    std::vector<std::pair<uint32_t, uint32_t>> sections;
    bool open = false;
    uint32_t first = 0;
    for (uint32_t i = 0; i < path.size(); ++i) {
        if (path[i].m_is_critical && !open) {
            open = true;
            first = i;
        } else if (!path[i].m_is_critical && open) {
            open = false;
            sections.emplace_back(first, i - 1);
        }
    }
    // A section that runs to the end of the path has no uncritical entry to close it. An empty
    // path never opens one, so size() - 1 cannot wrap here.
    if (open) sections.emplace_back(first, static_cast<uint32_t>(path.size() - 1));
    return sections;
}

void l_reverse_path(RTM_NC_PATH& path)
{
    std::reverse(path.begin(), path.end());
    // The direction flag has to turn with the order, because later steps use it to tell which end
    // of a stored path comes first along the cycle.
    for (RTM_NC_PATH_ENTRY& e : path) e.m_is_bwd = !e.m_is_bwd;
}

// ---------------------------------------------------------------------------
// Entry texts
// ---------------------------------------------------------------------------

std::string RTM_NC_PATH_ENTRY::get_string(const RTM_DUAL_GRAPH* dual_graph, const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                                          const RTM_DRIX_SLOT_MGR& slot_mgr) const
{
    const RBF_EDGE* node_c = m_constraints[NODE_SLOT];
    // An empty node slot is given the out-of-range kind so that it falls through to the default
    // case and gets a full node row. The cases above that return early do not read m_rnl_node, so
    // node-less entries can be printed.
    const int node_kind = node_c == nullptr ? RBF_EDGE::NUM_EDGE_TYPES : node_c->get_int_type();
    switch (node_kind) {
        case RBF_EDGE::DONT_TOUCH:
            return dont_touch_string(node_c->get_dst_node_id(), node_c->get_src_node_id(), dual_graph, dont_touch_mgr,
                                     slot_mgr);
        case RBF_EDGE::BACKWARD_ONLY:
            return rtm_nc_format("%-8s rdg_node=%d", l_slot_kind_name(node_c),
                                 static_cast<int>(node_c->get_dst_node_id()));
        case RBF_EDGE::FORWARD_ONLY:
            return rtm_nc_format("%-8s rdg_node=%d", l_slot_kind_name(node_c),
                                 static_cast<int>(node_c->get_src_node_id()));
        case RBF_EDGE::BOUNDED:
        case RBF_EDGE::POWER_UP:
        case RBF_EDGE::VLAT_LIMIT:
        case RBF_EDGE::SYNCHRONIZER_FW_ONLY: {
            RTM_ASSERT(dual_graph != nullptr);
            const uint32_t host = dual_graph->get_host_node_id();
            // One end of these constraints may be the host node, which says nothing about the
            // location, so the other end is printed. With host 0, source 7 and destination 0 the
            // row shows 7; if the destination is not the host, the destination is shown.
            const uint32_t n =
                node_c->get_dst_node_id() == host ? node_c->get_src_node_id() : node_c->get_dst_node_id();
            return rtm_nc_format("%-8s rdg_node=%d", l_slot_kind_name(node_c), static_cast<int>(n));
        }
        default:
            break;
    }
    // An exception has no begin or end constraint to show. Its row puts the word "exception" in
    // the begin column and leaves the LONG, SHORT and end columns blank, which keeps the later
    // columns aligned.
    const bool exception_row = node_kind == RBF_EDGE::EXCEPTION;
    if (!m_rnl_node.is_present()) MSG_INTERNAL_ERROR::report("m_rnl_node", "RTM", __FILE__, __LINE__);
    const bool site = l_is_site(m_rnl_node, slot_mgr);
    // "REG" marks a node that holds a register, "byp" a register site that does not. The type
    // column is filled only for register sites.
    const char* reg_col = m_rnl_node.is_keeper() ? "REG" : (site ? "byp" : "");
    const char* type_col =
        site ? RTM_DRIX_SLOT::get_node_type_string(slot_mgr.get_drix_type_if_keeper_site(m_rnl_node)) : "";
    const std::string name = m_rnl_node.get_string_name(slot_mgr.rnl_netlist());
    return rtm_nc_format("%-4s %-5s %-9s %-9s TDB %-8d %-3s %-10s %-3s %-3s %s",
                         exception_row ? "" : (m_is_long ? "LONG" : ""),
                         exception_row ? "" : (m_is_short ? "SHORT" : ""),
                         exception_row ? "exception" : l_slot_kind_name(m_constraints[BEGIN_SLOT]),
                         exception_row ? "" : l_slot_kind_name(m_constraints[END_SLOT]), m_rnl_node.get_id(), reg_col,
                         type_col, m_is_bwd ? "BWD" : "", m_is_extension ? "EXT" : "", name.c_str());
}

void RTM_NC_PATH_ENTRY::print(const RTM_DUAL_GRAPH* dual_graph, const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                              const RTM_DRIX_SLOT_MGR& slot_mgr) const
{
    RTM_DBG::msg("%s", get_string(dual_graph, dont_touch_mgr, slot_mgr).c_str());
}

std::string RTM_NC_PATH_ENTRY::dont_touch_string(unsigned int dst, unsigned int src, const RTM_DUAL_GRAPH* dual_graph,
                                                 const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                                                 const RTM_DRIX_SLOT_MGR& slot_mgr) const
{
    RTM_ASSERT(dual_graph != nullptr);
    RTM_ASSERT(dont_touch_mgr != nullptr);
    const unsigned int host_node_id = dual_graph->get_host_node_id();
    std::string out;
    unsigned int n = 0;
    // One end of the constraint is the host and the other is the node to report. The prefix tells
    // which side the host was on, and n carries the real node into the lookups below.
    if (dst == host_node_id) {
        const unsigned int dst_dont_touch = src;
        RTM_ASSERT(dst_dont_touch != host_node_id);
        out = "DST_DONT_TOUCH (rdg_node=" + std::to_string(src) + ")";
        n = src;
    } else {
        out = "SRC_DONT_TOUCH (rdg_node=" + std::to_string(dst) + ")";
        n = dst;
    }
    const RDG_NODE& node = dual_graph->get_node(n);

    // Many edges of one node can give the same reason. The set prints each reason once and in
    // sorted order, however the edges are arranged.
    std::set<std::string> reasons;
    dont_touch_edges_reason_strings(node.in_begin(), node.in_end(), reasons, dual_graph, dont_touch_mgr, slot_mgr);
    dont_touch_edges_reason_strings(node.out_begin(), node.out_end(), reasons, dual_graph, dont_touch_mgr, slot_mgr);
    RTM_DONT_TOUCH own;
    const bool has_own = dont_touch_mgr->find_dont_touch(n, own);
    // The node's own record adds reasons only if it names a dual-graph node, or if it names no
    // netlist node and its types belong to the dual-graph group. The record text further down is
    // added for any own record, so it may show one that gave no reason here.
    if (has_own && (own.m_rdg_node_id != RDG_INVALID_NODE_ID ||
                    (own.m_tdb_node_id == -1 &&
                     RTM_DONT_TOUCH::get_type_group(own.m_types, false) == RTM_DONT_TOUCH::RDG_NODE_ID_TYPE)))
        dont_touch_reason_strings(own.get_atom(), own, reasons, dual_graph, dont_touch_mgr, slot_mgr);
    for (const std::string& r : reasons) out += " " + r;
    out += "\n";

    // The record texts, one per line.
    std::string records = dont_touch_edges_string(node.in_begin(), node.in_end(), dual_graph, dont_touch_mgr, slot_mgr);
    const std::string out_records =
        dont_touch_edges_string(node.out_begin(), node.out_end(), dual_graph, dont_touch_mgr, slot_mgr);
    // dont_touch_edges_string returns no trailing newline, so separators are added here, and only
    // between parts that are not empty. This avoids blank lines when the node has records on just
    // one side.
    if (!out_records.empty()) records += (records.empty() ? "" : "\n") + out_records;
    if (has_own) {
        if (!records.empty()) records += "\n";
        records += "    " + own.get_string(slot_mgr, slot_mgr.tdb_netlist(), nullptr, false);
    }
    return out + records;
}

namespace {

// The register slot of the dual-graph edge at a combined-list offset, and
// whether it has a don't-touch record.
bool l_slot_record(unsigned int offset, const RTM_DUAL_GRAPH* dual_graph, const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                   const RTM_DRIX_SLOT_MGR& slot_mgr, RTM_DRIX_SLOT& slot, RTM_DONT_TOUCH& record)
{
    const unsigned int edge_id = dual_graph->get_combined_edge_from_offset(offset);
    const RDG_EDGE& edge = dual_graph->get_edge(edge_id);
    const int slot_id = edge.get_drix_slot_id();
    // An edge without a register slot has no record to look up. The callers use slot and record
    // only after a true result, so both may be left unset here.
    if (slot_id == RTM_DRIX_SLOT::INVALID_SLOT_ID) return false;
    // A slot id doubles as the netlist id of the slot's anchor node, which is why the node can be
    // found from it directly. The assertion guards that correspondence.
    const RNL_NODE_P anchor_node = slot_mgr.rnl_netlist()->find_node(slot_id);
    RTM_ASSERT(slot_mgr.is_node_anchor_site(anchor_node));
    slot.init_drix_slot_from_anchor_node(anchor_node, nullptr, nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID, slot_mgr);
    return dont_touch_mgr->find_dont_touch(slot.get_id(), record);
}

}  // namespace

void RTM_NC_PATH_ENTRY::dont_touch_edges_reason_strings(unsigned int first, unsigned int last,
                                                        std::set<std::string>& reasons,
                                                        const RTM_DUAL_GRAPH* dual_graph,
                                                        const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                                                        const RTM_DRIX_SLOT_MGR& slot_mgr) const
{
    // The range is half open and counts positions in the combined edge list, so the same function
    // serves a node's incoming and outgoing edges.
    for (unsigned int off = first; off < last; ++off) {
        RTM_DRIX_SLOT slot;
        RTM_DONT_TOUCH record;
        if (l_slot_record(off, dual_graph, dont_touch_mgr, slot_mgr, slot, record))
            dont_touch_reason_strings(slot.get_atom_node(slot_mgr), record, reasons, dual_graph, dont_touch_mgr,
                                      slot_mgr);
    }
}

std::string RTM_NC_PATH_ENTRY::dont_touch_edges_string(unsigned int first, unsigned int last,
                                                       const RTM_DUAL_GRAPH* dual_graph,
                                                       const RTM_DONT_TOUCH_MGR* dont_touch_mgr,
                                                       const RTM_DRIX_SLOT_MGR& slot_mgr) const
{
    std::string out;
    for (unsigned int off = first; off < last; ++off) {
        RTM_DRIX_SLOT slot;
        RTM_DONT_TOUCH record;
        if (!l_slot_record(off, dual_graph, dont_touch_mgr, slot_mgr, slot, record)) continue;
        if (!out.empty()) out += "\n";
        out += "    " + record.get_string(slot_mgr, slot_mgr.tdb_netlist(), nullptr, false);
    }
    return out;
}

void RTM_NC_PATH_ENTRY::dont_touch_reason_strings(const CDB_ATOM_NODE* atom, const RTM_DONT_TOUCH& record,
                                                  std::set<std::string>& reasons, const RTM_DUAL_GRAPH*,
                                                  const RTM_DONT_TOUCH_MGR*, const RTM_DRIX_SLOT_MGR&) const
{
    // One record can carry several types at once, and each set bit adds its own reason. The upper
    // bound is included, so a type placed after it in the enumeration would not be reported until
    // the bound is moved.
    for (int t = 0; t <= RTM_DONT_TOUCH::DT_OUTSIDE_SKYHOP_HIERARCHY; ++t) {
        if (!record.m_types.test(t)) continue;
        std::string name = CUT_DEV_DRIX_DONT_TOUCH_REASONS::get_type_string(t);
        // For the two buried types the suffix tells which kind of block hides the register: a RAM
        // or LUT RAM atom adds "-RAM", a MAC atom "-DSP". With no atom, or with another kind, the
        // plain name is used.
        if ((t == RTM_DONT_TOUCH::DT_BURIED || t == RTM_DONT_TOUCH::DT_SKYHOPABLE_BURIED) && atom != nullptr) {
            if (atom->is_ram() || atom->is_lutram())
                name += "-RAM";
            else if (CUT_DRIX_UTIL::is_a_mac(atom))
                name += "-DSP";
        }
        reasons.insert(name);
    }
}

// ---------------------------------------------------------------------------
// The analyzer object and its run structures
// ---------------------------------------------------------------------------

RTM_NC_ANALYZER::RTM_NC_ANALYZER(RTM_FLOW_STATE* flow_state) : m_flow_state(flow_state)
{
    RTM_ASSERT(m_flow_state != nullptr);
}

const RTM_DUAL_GRAPH* RTM_NC_ANALYZER::l_dual_graph() const
{
    // Read from the flow state on each call and not cached in the constructor, so the analyzer
    // follows a graph that is set or replaced later. The next three accessors work the same way.
    const RTM_DUAL_GRAPH* dual_graph = m_flow_state->dual_graph();
    RTM_ASSERT(dual_graph != nullptr);
    return dual_graph;
}

const RTM_DRIX_SLOT_MGR& RTM_NC_ANALYZER::l_slot_mgr() const
{
    const RTM_DRIX_SLOT_MGR* slot_mgr = m_flow_state->drix_slot_mgr();
    RTM_ASSERT(slot_mgr != nullptr);
    return *slot_mgr;
}

const RNL_NETLIST* RTM_NC_ANALYZER::l_view() const
{
    const RNL_NETLIST* view = m_flow_state->rnl_netlist();
    RTM_ASSERT(view != nullptr);
    return view;
}

const RTM_DONT_TOUCH_MGR* RTM_NC_ANALYZER::l_dont_touch_mgr() const
{
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = m_flow_state->dont_touch_mgr();
    RTM_ASSERT(dont_touch_mgr != nullptr);
    return dont_touch_mgr;
}

const RBF_EDGE* RTM_NC_ANALYZER::l_edge(unsigned long id) const
{
    const RTM_CONSTRAINT_GRAPH* graph = m_flow_state->constraint_graph();
    RTM_ASSERT(graph != nullptr);
    // Cycles hold edge ids, not pointers. An id whose edge is gone from the constraint graph means
    // the cycle no longer fits the graph, and that is reported as an internal error with the id.
    const RBF_EDGE* edge = graph->get_edge_ptr(id);
    if (edge == nullptr)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                        "Negative cycle names edge %lu, which has no live edge", id);
    return edge;
}

RNL_NODE_P RTM_NC_ANALYZER::l_keeper(unsigned int rdg_edge_id) const
{
    // An invalid edge id gives an absent node and no error, so callers have to test is_present on
    // the result.
    if (rdg_edge_id == RDG_INVALID_EDGE_ID) return RNL_NODE_P();
    return l_dual_graph()->get_edge(rdg_edge_id).get_keeper_node(l_slot_mgr());
}

bool RTM_NC_ANALYZER::l_is_register_site(RNL_NODE_P node) const
{
    // Does not test for an absent node. The callers here check is_present first and rely on
    // short-circuit evaluation.
    return l_slot_mgr().get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) != RTM_NODE_TYPE_UNKNOWN;
}

std::string RTM_NC_ANALYZER::l_name(RNL_NODE_P node) const
{
    return node.is_present() ? node.get_string_name(l_view()) : std::string("<none>");
}

void RTM_NC_ANALYZER::l_merge_entry(RTM_NC_PATH_ENTRY& into, const RTM_NC_PATH_ENTRY& from)
{
    // Both halves are needed when two entries for one node become one: the constraints are ranked
    // slot by slot, and the critical mark survives if either entry had it.
    into.update_constraints(from);
    into.update_criticality(from);
}

// ---------------------------------------------------------------------------
// Analyzer texts
// ---------------------------------------------------------------------------

void RTM_NC_ANALYZER::print_nc(const RTM_NC_CYCLE& cycle) const
{
    RTM_DBG::msg("Negative Cycle Summary:");
    for (unsigned long id : cycle) {
        std::ostringstream os;
        l_edge(id)->dump(os, false, m_flow_state->rbf_edge_info_mgr());
        RTM_DBG::msg("    %s", os.str().c_str());
    }
}

void RTM_NC_ANALYZER::print_detail(const RTM_NC_CYCLE& cycle, const RTM_NC_PATHS& paths) const
{
    // The chain type has to be set before printing. A value outside the known range means no
    // analysis has stored one, and it is caught here because the switch would skip it silently.
    if (m_chain_type > RTM_CHAIN::PATH_LIMIT_TYPE || m_chain_type < RTM_CHAIN::NONE_TYPE)
        MSG_INTERNAL_ERROR::report("negative cycle unanalyzed!", "RTM", __FILE__, __LINE__);
    switch (m_chain_type) {
        case RTM_CHAIN::NONE_TYPE: {
            RTM_DBG::msg("Zero-length negative cycle found");
            const RTM_NC_CYCLE& negative_cycle = cycle;
            MSG_CHECK_IN(negative_cycle.size() == 0, "RTM", __FILE__);
            break;
        }
        case RTM_CHAIN::LACK_REG_TYPE:
            print_lack_reg(cycle);
            break;
        case RTM_CHAIN::SHORT_LONG_TYPE:
            print_short_long(cycle);
            break;
        case RTM_CHAIN::RETIMING_DEPENDENCY_TYPE:
        case RTM_CHAIN::RTL_LOOP_TYPE:
            RTM_DBG::msg("***Break the following loop:***");
            break;
        case RTM_CHAIN::PATH_LIMIT_TYPE:
            RTM_DBG::msg("***This is the limit of a path (no available slots)***");
            break;
        default:
            break;
    }
    // The paths are printed for every chain type, after the heading that explains them.
    print_path(paths);
}

void RTM_NC_ANALYZER::print_lack_reg(const RTM_NC_CYCLE& cycle) const
{
    RTM_DBG::msg("***Need more registers in the following path:***");
    int sum = 0;
    for (unsigned long id : cycle) sum += l_edge(id)->get_weight();
    // The shortage is the amount by which the cycle's weights fall below zero: weights -3 and 1
    // add up to -2, so 2 registers are needed. The assertion fails for a cycle whose sum is zero
    // or more.
    const int num_lack_reg = -sum;
    RTM_ASSERT(num_lack_reg > 0);
    RTM_DBG::msg("In total %d registers are needed", num_lack_reg);
}

void RTM_NC_ANALYZER::print_short_long(const RTM_NC_CYCLE& cycle) const
{
    RTM_DBG::msg("***Short Path / Long Path:***");
    int required = 0;
    int capacity = 0;
    for (unsigned long id : cycle) {
        const RBF_EDGE* e = l_edge(id);
        // The weights are split so that capacity minus required equals the cycle's total. A hold
        // of weight 1 and a setup of weight -3 print as required 3 > capacity 1, and the
        // inequality holds for any cycle with a negative sum.
        if (rtm_nc_is_short_kind(e))
            capacity += e->get_weight();
        else
            required -= e->get_weight();
    }
    RTM_DBG::msg("required %d > capacity %d", required, capacity);
}

void RTM_NC_ANALYZER::print_architecture_limit(const RTM_NC_CYCLE&) const
{
    RTM_DBG::msg("***This is the limit of a path (no available slots)***");
}

void RTM_NC_ANALYZER::print_loop(const RTM_NC_CYCLE&) const { RTM_DBG::msg("***Break the following loop:***"); }

void RTM_NC_ANALYZER::print_path(const RTM_NC_PATH& path) const
{
    const RTM_DUAL_GRAPH* dual_graph = l_dual_graph();
    const RTM_DONT_TOUCH_MGR* dont_touch_mgr = l_dont_touch_mgr();
    const RTM_DRIX_SLOT_MGR& slot_mgr = l_slot_mgr();
    for (const RTM_NC_PATH_ENTRY& e : path)
        RTM_DBG::msg("%s", e.get_string(dual_graph, dont_touch_mgr, slot_mgr).c_str());
}

void RTM_NC_ANALYZER::print_path(const RTM_NC_PATHS& paths) const
{
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) RTM_DBG::msg(" ");
        print_path(paths[i]);
    }
}

void RTM_NC_ANALYZER::print_negative_cycle(const RTM_NC_CYCLE& cycle)
{
    RTM_NC_PATHS paths;
    get_path_for_negative_cycle(cycle, paths);
    print_path(paths);
}

void print_short_paths(const std::vector<RTM_NC_SHORT_PATH>& records, const RNL_NETLIST* view)
{
    for (const RTM_NC_SHORT_PATH& r : records) {
        RTM_DBG::msg("Short path associated with a %s constraint",
                     RBF_EDGE::get_type_name(r.m_constraint == nullptr ? -1 : r.m_constraint->get_int_type()));
        for (const RTM_NC_PATH_ENTRY& e : r.m_path) {
            if (e.get_rnl_node().is_present())
                RTM_DBG::msg("   %s", e.get_rnl_node().get_string_name(view).c_str());
            else
                RTM_DBG::msg("   %s", "nullptr");
        }
    }
}

// ---------------------------------------------------------------------------
// Marks and classification
// ---------------------------------------------------------------------------

void RTM_NC_ANALYZER::mark_critical_nodes(RTM_NC_PATH& path) const
{
    int open = 0;
    for (RTM_NC_PATH_ENTRY& e : path) {
        // Opening before the mark and closing after it makes both end nodes critical: with the
        // begin at entry 1 and the end at entry 3, entries 1 to 3 are marked. The counter keeps
        // overlapping sections open until the last of them ends.
        if (rtm_nc_is_negative_setup(e.m_constraints[RTM_NC_PATH_ENTRY::BEGIN_SLOT])) ++open;
        if (open > 0) e.m_is_critical = true;
        if (rtm_nc_is_negative_setup(e.m_constraints[RTM_NC_PATH_ENTRY::END_SLOT])) --open;
    }
    // The setting is read on the first call and kept for the life of the process, so changing it
    // later has no effect. The rest of the function only checks; the marks are already complete.
    static const bool s_check = cfg_is_on("rtm_critical_chain_start_end_dev_assert", false);
    if (!s_check) return;
    const RTM_NC_PATH_ENTRY* first = nullptr;
    const RTM_NC_PATH_ENTRY* last = nullptr;
    // Takes the first and last critical entries of the whole path, not of each section, and skips
    // entries without a node. Gaps between sections are not examined.
    for (const RTM_NC_PATH_ENTRY& e : path) {
        if (!e.m_is_critical || !e.get_rnl_node().is_present()) continue;
        if (first == nullptr) first = &e;
        last = &e;
    }
    if (first != nullptr) {
        const RNL_NODE_P first_critical_node = first->get_rnl_node();
        if (!first_critical_node.is_reg_or_latch()) {
            RTM_DBG::msg("NC_ANALYZER: Critical Section does not START on a REG!: %s",
                         l_name(first_critical_node).c_str());
            RTM_DEV_ASSERT(false, "%s", "first_critical_node->is_reg_or_latch()");
        }
        const RNL_NODE_P last_critical_node = last->get_rnl_node();
        if (!last_critical_node.is_reg_or_latch()) {
            RTM_DBG::msg("NC_ANALYZER: Critical Section does not END on a REG!: %s",
                         l_name(last_critical_node).c_str());
            RTM_DEV_ASSERT(false, "%s", "last_critical_node->is_reg_or_latch()");
        }
    }
}

void RTM_NC_ANALYZER::find_unusable_nodes(const RTM_NC_PATH& path, KTL_HASH_SET_LITE<int>& ids) const
{
    // A limit of weight 0 or less leaves no room for a register. The kind test rejects null, so
    // the weight is read only from a real constraint.
    auto limits = [](const RBF_EDGE* c) { return rtm_nc_is_short_kind(c) && c->get_weight() <= 0; };
    bool inside = false;
    for (const RTM_NC_PATH_ENTRY& e : path) {
        const bool opens = limits(e.m_constraints[RTM_NC_PATH_ENTRY::BEGIN_SLOT]);
        if (opens || inside) {
            const RNL_NODE_P n = e.get_rnl_node();
            // Only empty register sites are collected; a site that already holds a register is
            // left out. The entries that carry the opening and closing constraints are part of the
            // range too.
            if (n.is_present() && l_is_register_site(n) && !n.is_keeper()) ids.insert(n.get_id());
            inside = true;
        }
        // Closing after the insertion keeps the last entry in the range. This is a plain flag, not
        // a counter, so the first end constraint closes the range however many begins came before
        // it.
        if (limits(e.m_constraints[RTM_NC_PATH_ENTRY::END_SLOT])) inside = false;
    }
}

void RTM_NC_ANALYZER::find_restricted_nodes(const RTM_NC_PATH& path, KTL_HASH_SET_LITE<int>& ids) const
{
    for (const RTM_NC_PATH_ENTRY& e : path) {
        // Only the end slot is examined because initialize_constraints never puts a
        // RESTRICT_SLOT_USE constraint into the begin slot.
        const RBF_EDGE* c = e.m_constraints[RTM_NC_PATH_ENTRY::END_SLOT];
        if (rtm_nc_is_kind(c, {RBF_EDGE::RESTRICT_SLOT_USE}) && c->get_weight() <= 0 && e.get_rnl_node().is_present())
            ids.insert(e.get_rnl_node().get_id());
    }
}

void RTM_NC_ANALYZER::mark_unusable_nodes(RTM_NC_PATHS& paths, const KTL_HASH_SET_LITE<int>& ids) const
{
    // Ids are collected first and applied to all paths afterwards, so a node found unusable on one
    // path is flagged wherever else it appears.
    for (RTM_NC_PATH& p : paths)
        for (RTM_NC_PATH_ENTRY& e : p)
            if (e.get_rnl_node().is_present() && ids.exists(e.get_rnl_node().get_id())) e.m_is_unusable = true;
}

void RTM_NC_ANALYZER::mark_restricted_nodes(RTM_NC_PATHS& paths, const KTL_HASH_SET_LITE<int>& ids) const
{
    for (RTM_NC_PATH& p : paths)
        for (RTM_NC_PATH_ENTRY& e : p)
            if (e.get_rnl_node().is_present() && ids.exists(e.get_rnl_node().get_id())) e.m_is_restricted = true;
}

void RTM_NC_ANALYZER::mark_shared_nodes(RTM_NC_PATHS& paths) const
{
    const size_t n = paths.size();
    // A single path would be its own neighbour on both sides, so nothing can be shared.
    if (n < 2) return;
    for (size_t i = 0; i < n; ++i) {
        RTM_NC_PATH& path = paths[i];
        // The paths form a ring along the cycle. With three paths, path 0 has path 2 before it and
        // path 1 after it; adding n first keeps the unsigned index from wrapping. With two paths
        // both neighbours are the same path.
        const RTM_NC_PATH& before_path = paths[(i + n - 1) % n];
        const RTM_NC_PATH& after_path = paths[(i + 1) % n];
        RTM_ASSERT(!path.empty());
        RTM_ASSERT(!before_path.empty());
        RTM_ASSERT(!after_path.empty());
        const bool b = path[0].is_on_bwd_path();
        // A forward path is followed from its first entry to its last, a backward path from its
        // last to its first. A backward path's first entry therefore meets the path after it, and
        // a forward path's first entry the path before it.
        const RTM_NC_PATH& head = b ? after_path : before_path;
        const RTM_NC_PATH& tail = b ? before_path : after_path;
        // Heads: both start at one node and run apart in opposite directions.
        if (head[0].get_rnl_node().is_present() && head[0].get_rnl_node() == path[0].get_rnl_node() &&
            head[0].is_on_bwd_path() != b) {
            path[0].m_is_shared = true;
            // The shared stretch ends at the first difference or at an entry without a node. Heads
            // A, B, C and A, B, D share A and B. Only this path is flagged; the neighbour gets its
            // flags on its own turn.
            for (size_t k = 1; k < path.size() && k < head.size(); ++k) {
                const RNL_NODE_P node = path[k].get_rnl_node();
                if (!node.is_present() || node != head[k].get_rnl_node()) break;
                path[k].m_is_shared = true;
            }
        }
        // Tails: compared backwards from both ends.
        if (tail.back().get_rnl_node().is_present() && tail.back().get_rnl_node() == path.back().get_rnl_node() &&
            tail[0].is_on_bwd_path() != b) {
            // Starts at distance 0, so the common last node is flagged by the loop itself. The two
            // paths may differ in length, because each index counts from its own end.
            for (size_t d = 0; d < path.size() && d < tail.size(); ++d) {
                RTM_NC_PATH_ENTRY& e = path[path.size() - 1 - d];
                const RNL_NODE_P node = e.get_rnl_node();
                if (!node.is_present() || node != tail[tail.size() - 1 - d].get_rnl_node()) break;
                e.m_is_shared = true;
            }
        }
    }
}

void RTM_NC_ANALYZER::mark_nodes_as_short_or_long(RTM_NC_PATHS& paths) const
{
    for (RTM_NC_PATH& path : paths) {
        RTM_ASSERT(!path.empty());
        const bool is_on_bwd_path = path[0].is_on_bwd_path();
        // Direction is a property of the whole path. The steps that look only at path[0] depend on
        // its entries not being mixed.
        for (const RTM_NC_PATH_ENTRY& entry : path) RTM_ASSERT(entry.is_on_bwd_path() == is_on_bwd_path);
        if (!is_on_bwd_path) {
            for (RTM_NC_PATH_ENTRY& e : path) {
                e.m_is_short = false;
                e.m_is_long = true;
            }
            continue;
        }
        // A backward path is short only if it has a register site strictly inside that no
        // neighbour shares, so mark_shared_nodes has to run first. If there is none, the flags are
        // left as they were and the path may later count as a retiming dependency.
        bool has_site = false;
        // Comparing k + 1 with the size avoids subtracting from an unsigned size. A path of five
        // entries has entries 1 to 3 examined, and one of two entries has none.
        for (size_t k = 1; k + 1 < path.size() && !has_site; ++k) {
            const RNL_NODE_P node = path[k].get_rnl_node();
            has_site = node.is_present() && l_is_register_site(node) && !path[k].m_is_shared;
        }
        if (has_site)
            for (RTM_NC_PATH_ENTRY& e : path) {
                e.m_is_short = true;
                e.m_is_long = false;
            }
    }
}

RTM_CHAIN::TYPE RTM_NC_ANALYZER::analyze_type_from_paths(const RTM_NC_CYCLE& cycle, const RTM_NC_PATHS& paths) const
{
    // The tests below run in order and the first match decides. They read the short marks, so
    // mark_nodes_as_short_or_long has to run before this.
    if (cycle.empty() || paths.empty()) return RTM_CHAIN::NONE_TYPE;
    for (const RTM_NC_PATH& p : paths)
        for (const RTM_NC_PATH_ENTRY& e : p)
            if (e.m_is_short) return RTM_CHAIN::SHORT_LONG_TYPE;
    if (paths.size() == 1 && is_path_limit_nc(cycle, paths[0])) return RTM_CHAIN::PATH_LIMIT_TYPE;
    const RTM_NC_PATH& first = paths.front();
    const RTM_NC_PATH& last = paths.back();
    RTM_ASSERT(!first.empty() && !last.empty());
    // Start and end are taken in cycle order, so a backward path starts at its last entry and ends
    // at its first. A forward path stored A to B followed by a backward path stored A to B starts
    // and ends at A, which closes the chain.
    const RNL_NODE_P start = first[0].is_on_bwd_path() ? first.back().get_rnl_node() : first[0].get_rnl_node();
    const RNL_NODE_P end = last[0].is_on_bwd_path() ? last[0].get_rnl_node() : last.back().get_rnl_node();
    // An absent start node cannot prove a loop, so such a chain counts as open, as does one whose
    // two ends differ.
    if (!start.is_present() || start != end) return RTM_CHAIN::LACK_REG_TYPE;
    // A single path that closes on itself is a loop in the design. A closed chain of several paths
    // depends on forward and backward paths meeting, and is reported as a dependency.
    return paths.size() == 1 ? RTM_CHAIN::RTL_LOOP_TYPE : RTM_CHAIN::RETIMING_DEPENDENCY_TYPE;
}

bool RTM_NC_ANALYZER::is_path_limit_nc(const RTM_NC_CYCLE& cycle, const RTM_NC_PATH& path) const
{
    // Only a cycle made of one setup constraint qualifies; with a second constraint the shortage
    // has more than one cause.
    if (cycle.size() != 1 || !l_edge(cycle[0])->is_setup()) return false;
    if (path.size() <= 2) return true;
    for (size_t k = 1; k + 1 < path.size(); ++k) {
        const RNL_NODE_P node = path[k].get_rnl_node();
        // Skips entries that offer no free slot: absent nodes, nodes that are not register sites,
        // and sites already holding a register.
        if (!node.is_present() || !l_is_register_site(node) || node.is_keeper()) continue;
        // A free site proves that the path still has room, unless the site or one of its direct
        // neighbours belongs to an extension. The loop bounds keep k - 1 and k + 1 inside the
        // path.
        if (!path[k - 1].m_is_extension && !path[k].m_is_extension && !path[k + 1].m_is_extension) return false;
    }
    return true;
}

void RTM_NC_ANALYZER::mark_simple_short_path_as_arch_limit(RTM_NC_PATHS& paths)
{
    if (paths.size() != 2) return;
    const RTM_NC_PATH& first_path = paths[0];
    RTM_ASSERT(first_path.size() > 0);
    // Picks the backward path as the short one: index 0 if the first path runs backward, otherwise
    // index 1. The assertion further down confirms that the remaining path runs forward.
    const size_t short_i = paths[0][0].is_on_bwd_path() ? 0 : 1;
    const RTM_NC_PATH& short_path = paths[short_i];
    const RTM_NC_PATH& long_path = paths[1 - short_i];
    if (short_path.size() != long_path.size()) return;
    for (size_t k = 0; k < short_path.size(); ++k) {
        const RNL_NODE_P a = short_path[k].get_rnl_node();
        const RNL_NODE_P b = long_path[k].get_rnl_node();
        // The paths must agree at every position, and two absent nodes count as equal. Any
        // mismatch leaves the paths and the chain type unchanged.
        if (a.is_present() != b.is_present()) return;
        if (a.is_present() && a.get_id() != b.get_id()) return;
    }
    RTM_ASSERT(long_path.size() > 0);
    RTM_ASSERT(!long_path[0].is_on_bwd_path());
    // Erasing invalidates the references short_path and long_path, so both assertions come first
    // and the surviving path is reached as paths[0] from here on.
    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(short_i));
    for (RTM_NC_PATH_ENTRY& e : paths[0]) e.m_is_long = true;
    // Replaces the chain type stored so far. Storing a type from analyze_type_from_paths after
    // this call would undo it.
    m_chain_type = RTM_CHAIN::PATH_LIMIT_TYPE;
}

bool RTM_NC_ANALYZER::is_retiming_dependency(const RTM_NC_PATH& path) const
{
    RTM_ASSERT(!path.empty());
    if (!path[0].is_on_bwd_path()) return false;
    // The same test as in mark_nodes_as_short_or_long, with the opposite answer: a backward path
    // with no unshared register site inside is a dependency and not a short path. The shared marks
    // must already be set.
    for (size_t k = 1; k + 1 < path.size(); ++k) {
        const RNL_NODE_P node = path[k].get_rnl_node();
        if (node.is_present() && l_is_register_site(node) && !path[k].m_is_shared) return false;
    }
    return true;
}

void find_short_paths(const RTM_NC_PATHS& paths, std::vector<RTM_NC_SHORT_PATH>& out)
{
    for (const RTM_NC_PATH& path : paths) {
        RTM_ASSERT(path.size() > 0);
        // The first entry speaks for the whole path, because mark_nodes_as_short_or_long sets the
        // flag on all entries together.
        if (!path[0].m_is_short) continue;
        const RBF_EDGE* limit = nullptr;
        for (const RTM_NC_PATH_ENTRY& e : path) {
            // The first short-kind constraint along the path becomes the record's limit, and
            // within one entry the end slot is preferred to the begin slot. A path without such a
            // constraint gives no record.
            if (rtm_nc_is_short_kind(e.m_constraints[RTM_NC_PATH_ENTRY::END_SLOT]))
                limit = e.m_constraints[RTM_NC_PATH_ENTRY::END_SLOT];
            else if (rtm_nc_is_short_kind(e.m_constraints[RTM_NC_PATH_ENTRY::BEGIN_SLOT]))
                limit = e.m_constraints[RTM_NC_PATH_ENTRY::BEGIN_SLOT];
            if (limit != nullptr) break;
        }
        if (limit == nullptr) continue;
        int first_not_shared = -1;
        int last_not_shared = -1;
        for (size_t k = 0; k < path.size(); ++k) {
            // Finds the outermost entries that belong to this path alone. Shared or extension
            // entries between them do not split the range, since only the first and last positions
            // are kept.
            if (path[k].m_is_extension || path[k].m_is_shared) continue;
            if (first_not_shared < 0) first_not_shared = static_cast<int>(k);
            last_not_shared = static_cast<int>(k);
        }
        if (first_not_shared < 0) continue;
        RTM_ASSERT(last_not_shared >= 0);
        RTM_ASSERT(static_cast<int>(first_not_shared) <= last_not_shared);
        int f = first_not_shared;
        int l = last_not_shared;
        // Widens the range by one entry on each side to take in the node where the path joins its
        // neighbour, but never an extension. With entries 0, 1, 4 and 5 of six shared, the range 2
        // to 3 becomes 1 to 4.
        if (f > 0 && !path[static_cast<size_t>(f - 1)].m_is_extension) --f;
        if (l + 1 < static_cast<int>(path.size()) && !path[static_cast<size_t>(l + 1)].m_is_extension) ++l;
        RTM_NC_SHORT_PATH record;
        record.m_constraint = limit;
        // l is the last entry to keep, and assign wants the position after it, hence the + 1.
        // Records are appended to out, so earlier contents stay.
        record.m_path.assign(path.begin() + f, path.begin() + l + 1);
        out.push_back(std::move(record));
    }
}
