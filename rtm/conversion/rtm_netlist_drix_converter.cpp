/*
 * Rewires the retiming netlist when a slot gains a register, loses one or keeps the one it has,
 * using the timing nodes that the timing-side converter leaves in the record. Each record is
 * routed by its target state, its earlier state and whether it is of the FF kind, and the chosen
 * handler moves edges between nodes and normally stores the result in m_new_rtm_node. drix_convert
 * does the retiming half alone, so the timing half must already be done; drix_convert_no_tdb_re
 * runs both halves record by record, timing first. Depending on the slot, a replaced node is
 * deleted at once or kept in m_rz_helper for the next flip. clean_up ends the work by deleting the
 * kept nodes still marked unused.
 */
#include "rtm/conversion/rtm_netlist_drix_converter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/conversion/rtm_convert_prefetch.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

// The reported file and line are those of this helper, whoever calls it, so the text alone has to
// identify the failed condition.
void l_internal_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

// A plain function, not a macro: the condition is evaluated in every build. Call sites dereference
// the pointer they have just checked, so they count on a failed check not coming back.
void l_check(bool ok, const char* text)
{
    if (!ok) l_internal_error(text);
}

// The format attribute lets the compiler match the arguments against the format string. The
// noreturn promise matters to callers: after the cache error in find_or_create_register_bundle,
// for instance, control would otherwise run on and build a second bundle for the slot.
[[noreturn]] void l_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void l_error(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 2047 characters plus the terminator. va_end has to come before the
    // report, because control does not come back from it.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__);
}

// Needs both the configuration switch and message level 2. Callers test this before they build a
// record's description, so a quiet run does not pay for the strings.
bool l_verbose() { return RTM_CFG::RTM_DRIX_CONVERT_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }
bool l_extra_verbose()
{
    return RTM_CFG::RTM_DRIX_CONVERT_EXTRA_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2);
}

void l_log_node(const RTM_NODE* node, const RTM_NETLIST& netlist)
{
    if (l_extra_verbose())
        RTM_DBG::msg("RTM: created node %d: %s", node->get_id(), node->get_string_name(&netlist).c_str());
}

void l_log_edge(const char* what, const RTM_EDGE* edge, const RTM_NETLIST& netlist)
{
    // Leaves before the edge's name is put together, which would be wasted work on every edge
    // created or deleted.
    if (!l_extra_verbose()) return;
    std::string text;
    edge_string_name<const RTM_EDGE*, RTM_NETLIST>(edge, &netlist, text);
    RTM_DBG::msg("RTM: %s edge %s", what, text.c_str());
}

// The fan-ins of one kind; a node that is neither register nor latch has
// only the any kind.
RTM_EDGE_ITER l_begin_fanin(const RTM_NODE* node, TDB_EDGE_FANIN_TYPE type, const RTM_NETLIST& netlist)
{
    if (!node->is_reg_or_latch()) type = TDB_EDGE_FANIN_TYPE_ANY;
    return node->fanin_edges().begin(&netlist, type);
}

// Picks the kind by the same rule as l_begin_fanin, so a count of one here means that the iterator
// from there can be dereferenced.
int l_fanin_size(const RTM_NODE* node, TDB_EDGE_FANIN_TYPE type, const RTM_NETLIST& netlist)
{
    if (!node->is_reg_or_latch()) type = TDB_EDGE_FANIN_TYPE_ANY;
    return node->fanin_edges().size(&netlist, type);
}

// For a register just the synchronous inputs count: one data edge plus one clock edge gives 1 and
// passes. For a node that is neither register nor latch every input counts.
RTM_NODE* l_get_the_only_fanin_node(const RTM_NODE* node, const RTM_NETLIST& netlist)
{
    const int count = l_fanin_size(node, TDB_EDGE_FANIN_TYPE_SYNCH, netlist);
    if (count != 1)
        l_error("node should have exactly one fanin (has %lu): %s", static_cast<unsigned long>(count),
                node->get_string_name(&netlist).c_str());
    RTM_NODE* fanin_node = (*l_begin_fanin(node, TDB_EDGE_FANIN_TYPE_SYNCH, netlist))->get_src_node(&netlist);
    l_check(fanin_node != nullptr, "fanin_node != nullptr");
    return fanin_node;
}

// Has no general body; the two specialisations below serve the retiming and the timing netlist,
// and a call with any other pair of types does not build.
template <class NODE, class NETLIST>
NODE* l_get_the_only_fanout_node(const NODE* node, const NETLIST& netlist);

template <>
RTM_NODE* l_get_the_only_fanout_node(const RTM_NODE* node, const RTM_NETLIST& netlist)
{
    const int count = node->fanout_edges_size(&netlist);
    if (count != 1)
        l_error("node should have exactly one fanout (has %lu): %s", static_cast<unsigned long>(count),
                node->get_string_name(&netlist).c_str());
    RTM_NODE* fanout_node = (*node->fanout_edges().begin(&netlist))->get_dst_node(&netlist);
    l_check(fanout_node != nullptr, "fanout_node != nullptr");
    return fanout_node;
}

// The netlist argument goes unused, since timing nodes and edges are followed here without one. It
// is there so that both specialisations are called alike.
template <>
TDB_NODE* l_get_the_only_fanout_node(const TDB_NODE* node, const TDB_NETLIST&)
{
    const int count = node->fanout_edges_size();
    if (count != 1) {
        std::string name;
        node->get_string_name(name, 0);
        l_error("node should have exactly one fanout (has %lu): %s", static_cast<unsigned long>(count), name.c_str());
    }
    TDB_NODE* fanout_node = (*node->begin_fanout())->get_dst_node();
    l_check(fanout_node != nullptr, "fanout_node != nullptr");
    return fanout_node;
}

using L_DELAY = MC_MICRO_DELAYS_WITH_UNATENESS;
using L_ENDPOINTS = std::vector<RTM_TDB_DRIX_CONVERTER::DELAYED_NODE>;

// Four zeros per loaded corner, positive unateness.
L_DELAY l_zero_delay()
{
    if (MC_MICRO_DELAYS::s_num_corners == 0) MSG_INTERNAL_ERROR::report("s_num_corners > 0", "RTM", __FILE__, __LINE__);
    return L_DELAY(0, 0);
}

// The timing nodes reached from the node over retiming-only nodes, once per
// distinct path, depth first in edge-list order, each with its path's delay
// summed in path order. The frames on the stack are the nodes of the
// current path; a node met again on its own path is a loop and ends that
// branch. An explicit stack keeps the recursion's order: an edge is looked
// at only after the paths through the edges before it are done. The frames'
// edges share one list (a frame's edges lie above its parent's) and their
// delays one pool by depth, so a walk allocates only as it grows deeper.
void l_find_tdb_nodes_from_rtm_node(const RTM_NODE* start, bool forward, const L_DELAY& start_delay,
                                    L_ENDPOINTS& endpoints, const RTM_NETLIST& netlist)
{
    // One node of the current path. Say the start has 2 edges: first_edge 0, next 0, list length
    // 2. Taking its first edge sets next to 1, and a child with 3 edges gets first_edge 2 while
    // the list grows to 5. When the child's next reaches 5, the list is cut back to 2 and the
    // start goes on with edge 1.
    struct L_FRAME
    {
        size_t first_edge = 0;
        size_t next = 0;
        int node_id = 0;
    };
    // Working storage for a walk. delays is not cleared between walks: entries beyond the current
    // depth are stale, but enter overwrites each before it is read. edge_delay and path_delay are
    // scratch values for the step in hand.
    struct L_WALK
    {
        std::vector<L_FRAME> frames;
        std::vector<const RTM_EDGE*> edges;
        std::vector<L_DELAY> delays;
        L_DELAY edge_delay;
        L_DELAY path_delay;
    };
    // Outlives the call so that later walks on the same thread reuse its memory. The stack and
    // edge list are emptied on entry, so nothing left from an earlier walk is seen. A nested walk
    // on the same thread would wipe the outer one's stack.
    thread_local L_WALK walk;
    std::vector<L_FRAME>& stack = walk.frames;
    std::vector<const RTM_EDGE*>& edges = walk.edges;
    stack.clear();
    edges.clear();

    const TDB_NETLIST* tdb_netlist = netlist.get_tdb_netlist();
    const RTM_CORNER_MGR* corner_mgr = netlist.get_rtm_corner_mgr();
    l_check(corner_mgr != nullptr, "rtm_netlist->get_rtm_corner_mgr()");
    l_check(MC_MICRO_DELAYS::s_num_corners > 0, "s_num_corners > 0");
    const unsigned long num_corners = corner_mgr->get_num_corners();
    // Corners past the manager's stay unknown, as in a fresh value.
    if (walk.edge_delay.size() != MC_MICRO_DELAYS::s_num_corners) walk.edge_delay = L_DELAY();

    // Handles a node reached with the given path delay: a loop is dropped, a timing node is
    // recorded, anything else opens a frame. The loop test looks at the current path alone, so a
    // node where two branches meet again is entered once for each branch and its endpoints are
    // listed twice.
    auto enter = [&](const RTM_NODE* node, const L_DELAY& delay) {
        const int id = node->get_id();
        if (std::any_of(stack.begin(), stack.end(), [id](const L_FRAME& f) { return f.node_id == id; })) {
            RTM_DEV_ASSERT(false, "    Hit loop at %s", node->get_string_name(&netlist).c_str());
            return;
        }
        // Ends the branch: the walk does not go past a timing node. If the start itself has one,
        // it becomes the sole endpoint, with the start delay unchanged.
        if (TDB_NODE* tdb_node = const_cast<TDB_NODE*>(node->get_tdb_node(tdb_netlist))) {
            endpoints.emplace_back(tdb_node, delay);
            return;
        }
        L_FRAME frame;
        frame.first_edge = edges.size();
        frame.next = edges.size();
        frame.node_id = id;
        if (forward) {
            for (RTM_EDGE_ITER it = node->fanout_edges().begin(&netlist); it != RTM_EDGE_ITER(); ++it)
                edges.push_back(*it);
        } else {
            // Going backward through a register or latch follows its data inputs only; its clock
            // source must not turn up as a source of the path.
            const TDB_EDGE_FANIN_TYPE type =
                node->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ANY;
            for (RTM_EDGE_ITER it = node->fanin_edges().begin(&netlist, type); it != RTM_EDGE_ITER(); ++it)
                edges.push_back(*it);
        }
        // The depth is the index the new frame is about to get, so delays[k] belongs to frames[k].
        // Depth grows by one at a time, hence one extra pool entry is enough. Growing the pool may
        // move it, so the delay passed in must not refer to one of its entries; both callers pass
        // a value held elsewhere.
        const size_t depth = stack.size();
        if (walk.delays.size() <= depth) walk.delays.emplace_back();
        walk.delays[depth] = delay;
        stack.push_back(frame);
    };

    enter(start, start_delay);
    while (!stack.empty()) {
        L_FRAME& top = stack.back();
        // The top frame's edges end the list: its children have left.
        if (top.next == edges.size()) {
            edges.resize(top.first_edge);
            stack.pop_back();
            continue;
        }
        // The index moves on before the edge is followed, so the continue below cannot meet the
        // same edge again. It also has to happen before enter, which may grow the stack and leave
        // this reference to the top frame dangling; the frame is not touched after this line.
        const RTM_EDGE* rtm_edge = edges[top.next++];
        if ((rtm_edge->get_flags() & TDB_EDGE_FLAG_ADDED_TPD) != 0) {
            std::string text;
            edge_string_name<const RTM_EDGE*, RTM_NETLIST>(rtm_edge, &netlist, text);
            RTM_DEV_ASSERT(false, "    Hit 'added_tpd' edge %s", text.c_str());
            continue;
        }
        const RTM_NODE* next_node = forward ? rtm_edge->get_dst_node(&netlist) : rtm_edge->get_src_node(&netlist);
        RTM_ASSERT(next_node);
        // The node being left never has a timing node, since enter opens no frame for one. An edge
        // without a hop id is therefore accepted solely as the last step of a path, into a timing
        // node, and not between two retiming-only nodes.
        if (rtm_edge->get_re_hop_id() == KGL::INVALID_ID && next_node->get_tdb_node(tdb_netlist) == nullptr)
            l_internal_error("(rtm_edge->get_re_hop_id() != KGL::INVALID_ID) || "
                             "(next_node->get_tdb_node(rtm_netlist.get_tdb_netlist()))");
        L_DELAY& edge_delay = walk.edge_delay;
        RTM_ASSERT(num_corners <= edge_delay.size());
        if (num_corners > 0) rtm_edge->get_corner_delays(&edge_delay[0], num_corners, &netlist);
        edge_delay.unateness = static_cast<unsigned char>(rtm_edge->get_unateness());
        const L_DELAY& top_delay = walk.delays[stack.size() - 1];
        L_DELAY& delay = walk.path_delay;
        // The part nearer the source is always the left operand. Walking back from c over a->b->c
        // first gives (b->c) + start and then (a->b) + that sum, so the edges are added in signal
        // order just as in a forward walk. The result goes into path_delay, because top_delay
        // refers into the pool that enter may enlarge.
        if (forward) {
            delay = top_delay;
            delay.sum_with_unateness(edge_delay);
        } else {
            delay = edge_delay;
            delay.sum_with_unateness(top_delay);
        }
        enter(next_node, delay);
    }
}

}  // namespace

// The helper with the cached nodes is created once per converter, not once per pass, so a slot
// flipped in one pass can find its old nodes again in a later one.
RTM_NETLIST_DRIX_CONVERTER::RTM_NETLIST_DRIX_CONVERTER(RTM_DRIX_SLOT_MGR& slot_mgr,
                                                       RTM_TDB_DRIX_CONVERTER& tdb_converter,
                                                       const RTM_CORNER_MGR& corner_mgr, bool is_early_retiming)
    : m_slot_mgr(slot_mgr),
      m_tdb_converter(tdb_converter),
      m_corner_mgr(corner_mgr),
      m_is_early_retiming(is_early_retiming),
      m_rz_helper(std::make_unique<RTM_NETLIST_BUILDER_DRIX_RZ_HELPER>())
{}

// Touches the retiming side alone. Records that get a new node must arrive with m_new_tdb_node
// set, and those that end as registers with m_clk_src_node set; the handlers check for both. The
// results are written back into the same records.
void RTM_NETLIST_DRIX_CONVERTER::drix_convert(RTM_DRIX_CONVERT_INFO_COLLECTION& collection)
{
    GEN_SCOPED_PROFILE_BIN bin("drix_convert", "RTM");
    RTM_DBG::msg("rtm_netlist_drix_convert (size %lu) [%s]", static_cast<unsigned long>(collection.size()),
                 RTM_CFG::RTM_DRIX_CACHE_NODES.m_value ? "CACHE NODES" : "FREE NODES");
    for (RTM_DRIX_CONVERT_INFO& info : collection) drix_convert_one(info);
    RTM_DBG::msg("rtm_netlist_drix_convert: done");
}

void RTM_NETLIST_DRIX_CONVERTER::drix_convert_one(RTM_DRIX_CONVERT_INFO& info)
{
    if (l_verbose()) RTM_DBG::msg("   converting %s", info.get_string(m_slot_mgr).c_str());
    if (info.get_is_reg())
        convert_to_reg(info);
    else
        convert_to_comb(info);
}

// The earlier state is tested first, so an FF slot that was a register and stays one gets the
// clock update and no rebuild.
void RTM_NETLIST_DRIX_CONVERTER::convert_to_reg(RTM_DRIX_CONVERT_INFO& info)
{
    if (info.get_was_reg())
        convert_reg_to_reg(info);
    else if (info.get_is_ff())
        ff_convert_back_to_reg(info);
    else
        non_ff_convert_to_reg(info);
}

// There is no case for a slot that was comb already: both handlers require the slot's present node
// to be a register and report an error if it is not.
void RTM_NETLIST_DRIX_CONVERTER::convert_to_comb(RTM_DRIX_CONVERT_INFO& info)
{
    if (info.get_is_ff())
        ff_convert_to_comb(info);
    else
        non_ff_convert_back_to_comb(info);
}

void RTM_NETLIST_DRIX_CONVERTER::drix_convert_no_tdb_re(RTM_DRIX_CONVERT_INFO_COLLECTION& collection)
{
    // The way back to comb needs the bundles' q nodes.
    if (!RTM_CFG::RTM_DRIX_INCLUDE_Q_NODE.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DRIX_INCLUDE_Q_NODE", "RTM", __FILE__, __LINE__);
    GEN_SCOPED_PROFILE_BIN bin("drix_convert_no_tdb_re", "RTM");
    RTM_DBG::msg("rtm_netlist_drix_convert_no_tdb_re (size %lu) [%s]", static_cast<unsigned long>(collection.size()),
                 RTM_CFG::RTM_DRIX_CACHE_NODES.m_value ? "CACHE NODES" : "FREE NODES");
    const RTM_NETLIST* netlist = m_slot_mgr.rtm_netlist();
    for (size_t i = 0; i < collection.size(); ++i) {
        rtm_prefetch_convert_anchor(netlist, collection, i);
        drix_convert_one_no_tdb_re(collection[i]);
        // Runs once both halves of the record are through, since the retiming half still reads the
        // timing nodes and edges that the timing half has just set up.
        m_tdb_converter.clean_up_deleted_lists();
    }
    RTM_DBG::msg("rtm_netlist_drix_convert_no_tdb_re: done");
}

// In each branch the timing half goes first, because the retiming half reads what it leaves in the
// record. ff_convert_to_comb, for one, fails without m_new_tdb_node.
void RTM_NETLIST_DRIX_CONVERTER::drix_convert_one_no_tdb_re(RTM_DRIX_CONVERT_INFO& info)
{
    if (l_verbose()) RTM_DBG::msg("   converting %s", info.get_string(m_slot_mgr).c_str());
    RTM_TDB_DRIX_CONVERTER& tdb = m_tdb_converter;
    const bool is_ff = info.get_is_ff();
    // Worked out before either half changes anything. It stays false for FF slots and for slot
    // types other than RE, which then take the ordinary timing calls.
    bool is_re_outside_lab = false;
    if (!is_ff && info.get_slot_type() == RTM_NODE_TYPE_RE) {
        // The slot's gid as get_slot_from_slot_id would give it, without the
        // rest of the slot.
        const RNL_NETLIST* view = m_slot_mgr.rnl_netlist();
        const RNL_NODE_P anchor = view->find_node(info.m_slot_id);
        const RTM_NODE_TYPE type = m_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_ANCHOR, anchor);
        l_check(type != RTM_NODE_TYPE_UNKNOWN, "is_node_anchor_site(anchor_node)");
        const unsigned int gid = type == RTM_NODE_TYPE_RE ? view->get_re_gid_for_node(anchor) : DEV_ILLEGAL_GLOBAL_ID;
        const RTM_DYGR* dygr = m_slot_mgr.dygr();
        RTM_ASSERT(dygr != nullptr);
        // A gid that is no drix gid at all leaves the flag false as well; it takes a drix gid that
        // does not belong to a lab to choose the *_no_tdb_re calls.
        is_re_outside_lab = dygr->is_drix_gid(gid) && !dygr->is_drix_lab_gid(gid);
    }
    if (info.get_is_reg()) {
        if (info.get_was_reg()) {
            tdb.convert_reg_to_reg(info);
            convert_reg_to_reg(info);
        } else if (is_ff) {
            tdb.ff_convert_back_to_reg(info);
            ff_convert_back_to_reg(info);
        } else {
            // This call walks the site's retiming edges as they are before the register goes in,
            // so it must come ahead of non_ff_convert_to_reg, which moves the site's inputs away.
            if (is_re_outside_lab)
                re_convert_to_reg_no_tdb_re(info);
            else
                tdb.non_ff_convert_to_reg(info);
            non_ff_convert_to_reg(info);
        }
    } else if (is_ff) {
        tdb.ff_convert_to_comb(info);
        ff_convert_to_comb(info);
    } else {
        if (is_re_outside_lab)
            tdb.re_convert_to_comb_no_tdb_re(info);
        else
            tdb.non_ff_convert_back_to_comb(info);
        non_ff_convert_back_to_comb(info);
    }
}

// Describes the site to the timing converter by the nearest timing nodes around it. If timing node
// A reaches the site over some hops and the site drives B and C, the converter is given A with the
// delay from A to the site, and B and C with the delays from the site to each.
void RTM_NETLIST_DRIX_CONVERTER::re_convert_to_reg_no_tdb_re(RTM_DRIX_CONVERT_INFO& convert_info)
{
    const RNL_NODE_P rnl_re_node = m_slot_mgr.get_keeper_from_slot_id(convert_info.m_slot_id);
    RTM_ASSERT(rnl_re_node != nullptr && !rnl_re_node->is_reg());
    if (!rnl_re_node.is_rtm()) l_internal_error("is_rtm()");
    const RTM_NETLIST* rtm_netlist = m_slot_mgr.rtm_netlist();
    RTM_ASSERT(rtm_netlist != nullptr);
    const RTM_NODE* re_node = rnl_re_node.get_rtm_node();

    L_ENDPOINTS src_node_delay_vec;
    l_find_tdb_nodes_from_rtm_node(re_node, false, l_zero_delay(), src_node_delay_vec, *rtm_netlist);
    // One source exactly, since only the front entry is passed on and a second one would be lost.
    RTM_ASSERT(src_node_delay_vec.size() == 1);
    L_ENDPOINTS dst_node_delay_vec;
    l_find_tdb_nodes_from_rtm_node(re_node, true, l_zero_delay(), dst_node_delay_vec, *rtm_netlist);
    RTM_ASSERT(dst_node_delay_vec.size() >= 1);
    // A sink reached over two paths would be re-sourced twice. A sorted copy
    // of the ids tells whether one repeats; the set then names the first.
    bool repeats = false;
    if (dst_node_delay_vec.size() > 1) {
        std::vector<int> ids;
        ids.reserve(dst_node_delay_vec.size());
        for (const auto& sink : dst_node_delay_vec) ids.push_back(sink.first->get_id());
        std::sort(ids.begin(), ids.end());
        repeats = std::adjacent_find(ids.begin(), ids.end()) != ids.end();
    }
    // For sink ids 7, 3, 7 the sorted copy is 3, 7, 7 and the equal neighbours set the flag. The
    // set then goes through the sinks in walk order and reports the third entry, the first whose
    // id is already present. The usual case without repeats never builds the set.
    if (repeats) {
        std::set<int> sink_ids;
        for (const auto& sink : dst_node_delay_vec) {
            if (sink_ids.insert(sink.first->get_id()).second) continue;
            std::string name;
            sink.first->get_string_name(name, 0);
            const std::string text = "timing sink " + name + " is reached over more than one path from " +
                                     convert_info.get_string(m_slot_mgr);
            MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
        }
    }
    m_tdb_converter.re_convert_to_reg_no_tdb_re(convert_info, src_node_delay_vec.front(), dst_node_delay_vec);
    // non_ff_convert_to_reg runs next and builds its register bundle from this node.
    if (convert_info.m_new_tdb_node == nullptr) l_internal_error("convert_info.get_new_tdb_node() != nullptr");
}

// Asks the slot manager each time instead of keeping a pointer, so the handlers work on the
// netlist the manager holds at that moment. clean_up does not use this, because it has to cope
// with there being none.
RTM_NETLIST& RTM_NETLIST_DRIX_CONVERTER::rtm_netlist() const
{
    RTM_NETLIST* netlist = m_slot_mgr.rtm_netlist();
    RTM_ASSERT(netlist != nullptr);
    return *netlist;
}

// Decides whether the slot's replaced nodes are kept for the next flip or deleted. With the switch
// off, that holds for FF slots whose invariant oterm is not a pseudo type and for pre-placed RE
// slots. The answer must stay the same for a slot from one flip to the next: a cached node found
// for a slot that should have none is reported as an error.
bool RTM_NETLIST_DRIX_CONVERTER::cache_slot_nodes(int slot_id) const
{
    if (RTM_CFG::RTM_DRIX_CACHE_NODES.m_value) return true;
    const RTM_DRIX_SLOT slot = m_slot_mgr.get_slot_from_slot_id(slot_id);
    switch (slot.get_type()) {
        case RTM_NODE_TYPE_FF:
            return !slot.get_invariant_oterm().is_pseudo_type();
        case RTM_NODE_TYPE_RE:
            return slot.is_drix_pre_placed();
        default:
            return false;
    }
}

// Tells whether the register drives its site through a node of its own (reg -> q -> site) or
// directly (reg -> site). Both non-FF handlers use it to decide how many steps lie between the
// two, so a wrong answer would make them take q for the site or go one node too far.
bool RTM_NETLIST_DRIX_CONVERTER::have_q_node(int slot_id) const
{
    if (RTM_CFG::RTM_DRIX_INCLUDE_Q_NODE.m_value) return true;
    const RTM_DRIX_SLOT slot = m_slot_mgr.get_slot_from_slot_id(slot_id);
    return slot.get_type() == RTM_NODE_TYPE_FF || (slot.get_type() == RTM_NODE_TYPE_RE && slot.is_drix_pre_placed());
}

// Returns the slot's register node and whether the caller still has to cache it: false when it
// came from the cache, true when it was found through its timing node or built here. A non-FF
// bundle is d -> reg with a clock node and, if configured, a q node, each made from its timing
// counterpart around m_new_tdb_node. The site is not connected here.
std::pair<RTM_NODE*, bool> RTM_NETLIST_DRIX_CONVERTER::find_or_create_register_bundle(RTM_DRIX_CONVERT_INFO& info,
                                                                                      bool is_ff)
{
    RTM_NETLIST& netlist = rtm_netlist();
    const int slot_id = info.m_slot_id;
    if (RTM_NODE* cached = m_rz_helper->get_reg_node_from_slot_id(slot_id)) {
        if (cache_slot_nodes(slot_id)) return {cached, false};
        const RNL_NODE_P keeper = m_slot_mgr.get_keeper_from_slot_id(slot_id);
        const std::string name = keeper ? keeper.get_string_name(m_slot_mgr.rnl_netlist()) : std::string();
        l_error("Found keeper node for comb %d/%s in cache", slot_id, name.c_str());
    }
    const RTM_DRIX_SLOT slot = m_slot_mgr.get_slot_from_slot_id(slot_id);
    l_check(is_ff == (slot.get_type() == RTM_NODE_TYPE_FF), "is_ff == (slot.get_type() == RTM_NODE_TYPE_FF)");
    const TDB_NODE* tdb_keeper = info.m_new_tdb_node;
    l_check(tdb_keeper != nullptr && tdb_keeper->is_reg(), "tdb_keeper_node != nullptr && tdb_keeper_node->is_reg()");
    RTM_NODE* existing = netlist.rtm_node_from_tdb_node(tdb_keeper);
    // Such a slot may already have its register in the retiming netlist, and that one is reused.
    // For all others a register that exists without being cached means that the two netlists have
    // come apart.
    if (is_ff && !slot.get_invariant_oterm().is_pseudo_type()) {
        if (existing != nullptr) return {existing, true};
    } else {
        l_check(existing == nullptr, "rtm_keeper_node == nullptr");
    }
    // A timing node that already has its retiming node keeps it.
    auto node_for = [&](const TDB_NODE* tdb_node, const char* what) {
        RTM_NODE* node = netlist.rtm_node_from_tdb_node(tdb_node);
        if (node != nullptr) return node;
        node = netlist.create_node(tdb_node, nullptr, DEV_ILLEGAL_GLOBAL_ID);
        l_check(node != nullptr, what);
        l_log_node(node, netlist);
        return node;
    };
    RTM_NODE* reg = node_for(tdb_keeper, "rtm_keeper_node");
    l_check(tdb_keeper->deprecated_clock_edges_size() == 1, "tdb_keeper_node->deprecated_clock_edges_size() == 1");
    const TDB_EDGE* tdb_clk_edge = *tdb_keeper->begin_clock_edges();
    // The source gets its node before the edge is made: create_edge is given nothing but the
    // timing edge, so both ends have to be found from it.
    node_for(tdb_clk_edge->get_src_node(), "rtm_clk_node");
    netlist.create_edge(tdb_clk_edge);
    // An FF register needs no more than its clock here. Its data inputs and fanouts are moved over
    // from the comb node by ff_convert_back_to_reg, so a data edge made now would be there twice.
    if (is_ff) return {reg, true};

    l_check(tdb_keeper->deprecated_synch_edges_size() == 1, "tdb_keeper_node->deprecated_synch_edges_size() == 1");
    const TDB_EDGE* tdb_d_edge = *tdb_keeper->begin_synch_edges();
    node_for(tdb_d_edge->get_src_node(), "rtm_d_node");
    const RTM_EDGE* d_edge = netlist.create_edge(tdb_d_edge);
    l_check(d_edge != nullptr, "rtm_d_edge");
    l_log_edge("created", d_edge, netlist);
    if (RTM_CFG::RTM_DRIX_INCLUDE_Q_NODE.m_value) {
        l_check(tdb_keeper->fanout_edges_size() == 1, "tdb_keeper_node->fanout_edges_size() == 1");
        const TDB_EDGE* tdb_q_edge = *tdb_keeper->begin_fanout();
        node_for(tdb_q_edge->get_dst_node(), "rtm_q_node");
        const RTM_EDGE* q_edge = netlist.create_edge(tdb_q_edge);
        l_check(q_edge != nullptr, "rtm_q_edge");
        l_log_edge("created", q_edge, netlist);
    }
    return {reg, true};
}

// The clock runs source -> clock node -> register. The edge changed is the one into the clock
// node; the register's own clock edge stays. That edge is kept and given another source, not
// deleted and made anew.
void RTM_NETLIST_DRIX_CONVERTER::handle_possible_reg_clock_change(RTM_NODE* reg, const RTM_DRIX_CONVERT_INFO& info)
{
    RTM_NETLIST& netlist = rtm_netlist();
    l_check(reg != nullptr, "rtm_node != nullptr");
    l_check(reg->is_reg(), "rtm_node->is_reg()");
    l_check(reg->deprecated_clock_edges_size(&netlist) == 1,
            "rtm_node->deprecated_clock_edges_size(&rtm_netlist()) == 1");
    RTM_NODE* clk_node = (*reg->fanin_edges().begin(&netlist, TDB_EDGE_FANIN_TYPE_CLOCK))->get_src_node(&netlist);
    RTM_ASSERT(clk_node != nullptr);
    RTM_EDGE_ITER it = l_begin_fanin(clk_node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, netlist);
    RTM_EDGE* clk_input_edge = it == RTM_EDGE_ITER() ? nullptr : *it;
    // A bundle fresh from find_or_create_register_bundle has the clock node and its edge to the
    // register, but may lack the edge into the clock node. It is then made from the first matching
    // timing edge.
    if (clk_input_edge == nullptr) {
        const TDB_NODE* tdb_clk_node = netlist.tdb_node_from_rtm_node(clk_node);
        l_check(tdb_clk_node != nullptr, "tdb_clk_node != nullptr");
        l_check(!tdb_clk_node->fanin_edges_empty(), "!tdb_clk_node->fanin_edges_empty(tdb_netlist())");
        const TDB_EDGE_FANIN_TYPE type =
            tdb_clk_node->is_reg_or_latch() ? TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB : TDB_EDGE_FANIN_TYPE_ANY;
        const TDB_EDGE_ITER tdb_it = tdb_clk_node->fanin_edges().begin(type);
        if (tdb_it != TDB_NODE::end_edges()) {
            clk_input_edge = netlist.create_edge(*tdb_it);
            if (clk_input_edge != nullptr) l_log_edge("created", clk_input_edge, netlist);
        }
    }
    l_check(clk_input_edge != nullptr, "clk_input_edge != nullptr");
    RTM_NODE* new_src = netlist.rtm_node_from_tdb_node(info.m_clk_src_node);
    l_check(new_src != nullptr, "new_clk_src != nullptr");
    RTM_NODE* cur_src = clk_input_edge->get_src_node(&netlist);
    // Nothing to do when the source is already right, as it can be for an edge just made from the
    // timing netlist.
    if (cur_src == new_src) return;
    if (cur_src != nullptr) {
        // An edge's source id and the fanout list that holds it have to agree. So it leaves the
        // old list while its id still names that node, then takes the new id, and then joins the
        // new list. The clock node's fan-in list needs no change, as the destination is the same.
        cur_src->fanout_edges().remove_edge(&netlist, clk_input_edge);
        clk_input_edge->set_src_node_id(-1);
    }
    clk_input_edge->set_src_node_id(new_src->get_id());
    new_src->fanout_edges().add_edge(&netlist, clk_input_edge);
}

// Puts a register in front of the site: a -> site -> b becomes a -> d -> reg -> q -> site -> b, or
// the same without q. The site keeps its fanouts; just its synchronous inputs change.
void RTM_NETLIST_DRIX_CONVERTER::non_ff_convert_to_reg(RTM_DRIX_CONVERT_INFO& info)
{
    RTM_NETLIST& netlist = rtm_netlist();
    const int slot_id = info.m_slot_id;
    const bool cache = cache_slot_nodes(slot_id);
    const RNL_NODE_P rnl_re_node = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    l_check(static_cast<bool>(rnl_re_node), "rnl_re_node != nullptr");
    if (!rnl_re_node.is_rtm()) l_internal_error("is_rtm()");
    RTM_NODE* site = const_cast<RTM_NODE*>(rnl_re_node.get_rtm_node());

    const std::pair<RTM_NODE*, bool> made = find_or_create_register_bundle(info, false);
    RTM_NODE* reg = made.first;
    l_check(reg == netlist.rtm_node_from_tdb_node(info.m_new_tdb_node),
            "rtm_keeper_node == rtm_netlist().rtm_node_from_tdb_node(convert_info.get_new_tdb_node())");
    // A bundle that came from the cache is already entered there, so only a new one is inserted,
    // together with the site it belongs to.
    if (cache && made.second) {
        m_rz_helper->insert_reg_node_from_slot_id(slot_id, reg);
        m_rz_helper->insert_comb_node_from_slot_id(slot_id, site);
    }
    RTM_NODE* d = l_get_the_only_fanin_node(reg, netlist);
    // Leaves the site without synchronous inputs, so the edge made below from the end of the
    // bundle becomes its only one. The way back relies on that when it removes all of the site's
    // synchronous edges.
    netlist.move_synch_edges(site, d);
    const bool has_q = have_q_node(slot_id);
    RTM_NODE* last = has_q ? l_get_the_only_fanout_node(reg, netlist) : reg;

    const TDB_NODE* site_tdb = site->get_tdb_node();
    // A site with a timing node of its own also has a timing edge from the end of the bundle, and
    // the new retiming edge must be made from that one. Otherwise a plain edge without a hop id
    // will do: the bundle's end node stands for a timing node, which is where
    // l_find_tdb_nodes_from_rtm_node accepts such an edge.
    if (site_tdb != nullptr && netlist.rtm_node_from_tdb_node(site_tdb) == site) {
        const TDB_NODE* tdb_last = info.m_new_tdb_node;
        l_check(tdb_last != nullptr, "tdb_last_node");
        if (has_q) tdb_last = l_get_the_only_fanout_node(tdb_last, *netlist.get_tdb_netlist());
        l_check(last == netlist.rtm_node_from_tdb_node(tdb_last),
                "rtm_last_node == rtm_netlist().rtm_node_from_tdb_node(tdb_last_node)");
        const TDB_EDGE* tdb_edge = site_tdb->synch_edges_find_edge_with_source(tdb_last);
        l_check(tdb_edge != nullptr, "tdb_edge != nullptr");
        RTM_EDGE* edge = netlist.create_edge(tdb_edge);
        l_check(edge != nullptr, "edge");
        l_log_edge("created", edge, netlist);
        l_check(edge->get_src_node(&netlist) == last, "re_edge->get_src_node(&rtm_netlist()) == rtm_last_node");
        l_check(edge->get_dst_node(&netlist) == site, "re_edge->get_dst_node(&rtm_netlist()) == rtm_re_node");
    } else {
        RTM_EDGE* edge = netlist.create_edge(last, site, KGL::INVALID_ID);
        l_check(edge != nullptr, "edge");
        l_log_edge("created", edge, netlist);
    }
    // Needed for a reused bundle too: it still has the clock source from the last time it was in
    // use.
    handle_possible_reg_clock_change(reg, info);
    if (cache) m_rz_helper->set_used(reg);
    info.m_new_rtm_node = reg;
}

// Undoes non_ff_convert_to_reg: a -> d -> reg -> q -> site becomes a -> site again. The slot's
// present node is the register, so the site is found by following the single fanout once, or twice
// if there is a q node.
void RTM_NETLIST_DRIX_CONVERTER::non_ff_convert_back_to_comb(RTM_DRIX_CONVERT_INFO& info)
{
    RTM_NETLIST& netlist = rtm_netlist();
    const int slot_id = info.m_slot_id;
    const bool cache = cache_slot_nodes(slot_id);
    const RNL_NODE_P rnl_keeper = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    l_check(rnl_keeper && rnl_keeper->is_reg(), "rnl_keeper != nullptr && rnl_keeper->is_reg()");
    if (!rnl_keeper.is_rtm()) l_internal_error("is_rtm()");
    RTM_NODE* reg = const_cast<RTM_NODE*>(rnl_keeper.get_rtm_node());
    RTM_NODE* site = l_get_the_only_fanout_node(reg, netlist);
    l_check(site != nullptr, "rtm_re_node != nullptr");
    if (have_q_node(slot_id)) site = l_get_the_only_fanout_node(site, netlist);
    RTM_NODE* d = l_get_the_only_fanin_node(reg, netlist);
    // The bundle's edge into the site must go before the inputs of d move in; in the other order
    // the moved edges would be removed with it. It also parts the register from the site, so that
    // clean_up_bundle, which deletes what the register's output leads to, cannot reach the site
    // when there is no q node.
    netlist.remove_synch_edges(site);
    netlist.move_synch_edges(d, site);
    if (cache) {
        // Inserted on this way as well, since a register that was there from the start has not
        // been through non_ff_convert_to_reg. Marking the register alone is enough:
        // clean_up_bundle finds the other nodes of the bundle from it.
        m_rz_helper->insert_reg_node_from_slot_id(slot_id, reg);
        m_rz_helper->insert_comb_node_from_slot_id(slot_id, site);
        m_rz_helper->set_unused(reg);
    } else {
        clean_up_bundle(reg);
    }
    info.m_new_rtm_node = site;
}

// Puts a comb node in the register's place: it takes over the synchronous inputs and the fanouts,
// while the register keeps its clock side.
void RTM_NETLIST_DRIX_CONVERTER::ff_convert_to_comb(RTM_DRIX_CONVERT_INFO& info)
{
    RTM_NETLIST& netlist = rtm_netlist();
    const int slot_id = info.m_slot_id;
    const bool cache = cache_slot_nodes(slot_id);
    const RNL_NODE_P rnl_keeper = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    l_check(rnl_keeper && rnl_keeper->is_reg(), "rnl_keeper != nullptr && rnl_keeper->is_reg()");
    if (!rnl_keeper.is_rtm()) l_internal_error("is_rtm()");
    RTM_NODE* reg = const_cast<RTM_NODE*>(rnl_keeper.get_rtm_node());
    if (reg->deprecated_clock_edges_size(&netlist) == 0) {
        RTM_DBG::msg("Warning: No clock input found on FF %s when trying to convert to comb.  Skipping...",
                     reg->get_string_name(&netlist).c_str());
        // Nothing has been moved yet, and m_new_rtm_node keeps whatever value it had.
        return;
    }
    const TDB_NODE* tdb_comb = info.m_new_tdb_node;
    l_check(tdb_comb != nullptr && !tdb_comb->is_keeper(), "tdb_comb_node != nullptr && !tdb_comb_node->is_keeper()");
    RTM_NODE* comb = m_rz_helper->get_comb_node_from_slot_id(slot_id);
    // A comb node is found here if the slot has been comb before and its nodes were cached; its
    // edges were moved off when the register came back. Without one, a node is made from the
    // timing side's comb node.
    if (comb != nullptr) {
        if (!cache) l_error("Found comb node for slot %d/%s in cache", slot_id, reg->get_string_name(&netlist).c_str());
    } else {
        comb = netlist.create_node(tdb_comb, nullptr, DEV_ILLEGAL_GLOBAL_ID);
        l_check(comb != nullptr, "rtm_comb_node");
        l_log_node(comb, netlist);
        if (cache) {
            m_rz_helper->insert_reg_node_from_slot_id(slot_id, reg);
            m_rz_helper->insert_comb_node_from_slot_id(slot_id, comb);
        }
    }
    netlist.move_synch_edges(reg, comb);
    netlist.move_fanouts(reg, comb);
    if (cache) {
        m_rz_helper->set_unused(reg);
        // A reused comb node was marked unused when the register came back. Without this, clean_up
        // would treat it as left over while it is in use.
        m_rz_helper->set_used(comb);
    } else {
        // With the data inputs and fanouts moved off, the register no longer leads to neighbours
        // in the design, and its clock side is what goes with it.
        clean_up_bundle(reg);
    }
    info.m_new_rtm_node = comb;
}

// The reverse of ff_convert_to_comb: the register takes back the comb node's synchronous inputs
// and fanouts, then gets the clock source named in the record.
void RTM_NETLIST_DRIX_CONVERTER::ff_convert_back_to_reg(RTM_DRIX_CONVERT_INFO& info)
{
    RTM_NETLIST& netlist = rtm_netlist();
    const int slot_id = info.m_slot_id;
    const bool cache = cache_slot_nodes(slot_id);
    const RNL_NODE_P rnl_comb = m_slot_mgr.get_keeper_from_slot_id(slot_id);
    l_check(static_cast<bool>(rnl_comb), "rnl_comb_node != nullptr");
    if (!rnl_comb.is_rtm()) l_internal_error("is_rtm()");
    RTM_NODE* comb = const_cast<RTM_NODE*>(rnl_comb.get_rtm_node());

    RTM_NODE* reg = m_rz_helper->get_reg_node_from_slot_id(slot_id);
    bool first_time = false;
    if (reg != nullptr) {
        if (!cache) l_error("Found keeper node for comb %s in cache", reg->get_string_name(&netlist).c_str());
    } else {
        const std::pair<RTM_NODE*, bool> made = find_or_create_register_bundle(info, true);
        // The cache was searched just above without success, and a hit there is the one case in
        // which find_or_create_register_bundle returns false.
        l_check(made.second, "first_time");
        reg = made.first;
        first_time = true;
        l_check(reg != nullptr, "rtm_keeper != nullptr");
    }
    // A cached register must still stand for the very timing node that the timing half has put
    // back; otherwise the two netlists would go on with different registers.
    l_check(info.m_new_tdb_node == netlist.tdb_node_from_rtm_node(reg),
            "convert_info.get_new_tdb_node() == rtm_netlist().tdb_node_from_rtm_node(rtm_keeper)");
    if (cache && first_time) {
        m_rz_helper->insert_reg_node_from_slot_id(slot_id, reg);
        m_rz_helper->insert_comb_node_from_slot_id(slot_id, comb);
    }
    netlist.move_synch_edges(comb, reg);
    netlist.move_fanouts(comb, reg);
    handle_possible_reg_clock_change(reg, info);
    if (cache) {
        m_rz_helper->set_unused(comb);
        m_rz_helper->set_used(reg);
    } else {
        // A comb node takes the branch of clean_up_bundle that insists on empty edge lists, so
        // this has to follow both moves.
        clean_up_bundle(comb);
    }
    info.m_new_rtm_node = reg;
}

// The register and its data edges stay as they are; its clock source is all that may change.
void RTM_NETLIST_DRIX_CONVERTER::convert_reg_to_reg(RTM_DRIX_CONVERT_INFO& info)
{
    l_check(info.get_was_reg(), "convert_info.get_was_reg()");
    const RNL_NODE_P rnl_keeper = m_slot_mgr.get_keeper_from_slot_id(info.m_slot_id);
    l_check(rnl_keeper && rnl_keeper->is_reg(), "rnl_keeper_node && rnl_keeper_node->is_reg()");
    if (!rnl_keeper.is_rtm()) l_internal_error("is_rtm()");
    RTM_NODE* reg = const_cast<RTM_NODE*>(rnl_keeper.get_rtm_node());
    handle_possible_reg_clock_change(reg, info);
    info.m_new_rtm_node = reg;
}

void RTM_NETLIST_DRIX_CONVERTER::clean_up_edge_list(RTM_EDGE_ITER begin, RTM_EDGE_ITER end)
{
    RTM_NETLIST& netlist = rtm_netlist();
    m_edge_buffer.clear();
    // The edges are copied out first because deleting one changes the list that the iterators are
    // walking. The buffer is a member so that its memory is reused from call to call.
    for (RTM_EDGE_ITER it = begin; it != end; ++it) m_edge_buffer.push_back(*it);
    for (RTM_EDGE* edge : m_edge_buffer) {
        l_log_edge("deleting", edge, netlist);
        netlist.delete_edge(edge);
    }
    m_edge_buffer.clear();
}

void RTM_NETLIST_DRIX_CONVERTER::clean_up_node(RTM_NODE* node)
{
    RTM_NETLIST& netlist = rtm_netlist();
    if (l_extra_verbose()) {
        const TDB_NODE* tdb_node = node->get_tdb_node();
        RTM_DBG::msg("RTM: clean up node %d (tdb %d)", node->get_id(), tdb_node != nullptr ? tdb_node->get_id() : -1);
    }
    // Each iterator is fetched after the previous list is gone. For a node that is neither
    // register nor latch all three kinds mean any fan-in, so the first call deletes every input
    // and the next two find nothing left.
    clean_up_edge_list(l_begin_fanin(node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, netlist), RTM_EDGE_ITER());
    clean_up_edge_list(l_begin_fanin(node, TDB_EDGE_FANIN_TYPE_CLOCK, netlist), RTM_EDGE_ITER());
    clean_up_edge_list(l_begin_fanin(node, TDB_EDGE_FANIN_TYPE_SYNCH, netlist), RTM_EDGE_ITER());
    clean_up_edge_list(node->fanout_edges().begin(&netlist), RTM_EDGE_ITER());
    netlist.remove_node_from_netlist(node);
}

// Deletes a register with the nodes at the far ends of its data, clock, asynchronous and output
// edges, or a lone non-register that has no edges left. Whatever is still attached to the register
// is deleted too, so callers must first detach anything that has to survive.
void RTM_NETLIST_DRIX_CONVERTER::clean_up_bundle(RTM_NODE* node)
{
    RTM_NETLIST& netlist = rtm_netlist();
    if (!node->is_reg()) {
        l_check(node->fanin_edges_empty(), "rtm_node->fanin_edges_empty(&rtm_netlist())");
        l_check(node->fanout_edges_empty(), "rtm_node->fanout_edges_empty()");
        clean_up_node(node);
        return;
    }
    // With at most one edge of each kind, the first edge found below is the only one, and no
    // neighbour is left behind.
    l_check(node->deprecated_synch_edges_size(&netlist) <= 1,
            "rtm_node->deprecated_synch_edges_size(&rtm_netlist()) <= 1");
    l_check(node->deprecated_clock_edges_size(&netlist) <= 1,
            "rtm_node->deprecated_clock_edges_size(&rtm_netlist()) <= 1");
    l_check(l_fanin_size(node, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB, netlist) <= 1,
            "rtm_node->fanin_edges_size(&rtm_netlist()) <= 1");
    l_check(node->fanout_edges_size(&netlist) <= 1, "rtm_node->fanout_edges_size(&rtm_netlist()) <= 1");
    auto source = [&](TDB_EDGE_FANIN_TYPE type) -> RTM_NODE* {
        const RTM_EDGE_ITER it = l_begin_fanin(node, type, netlist);
        return it == RTM_EDGE_ITER() ? nullptr : (*it)->get_src_node(&netlist);
    };
    // Collected before the register goes, because its edges, the only way to these nodes, are
    // deleted with it. An entry stays null where there is no such edge.
    RTM_NODE* related[4] = {source(TDB_EDGE_FANIN_TYPE_SYNCH), source(TDB_EDGE_FANIN_TYPE_CLOCK),
                            source(TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB), nullptr};
    const RTM_EDGE_ITER out = node->fanout_edges().begin(&netlist);
    if (out != RTM_EDGE_ITER()) related[3] = (*out)->get_dst_node(&netlist);
    clean_up_node(node);
    for (RTM_NODE* other : related)
        if (other != nullptr) clean_up_node(other);
}

// Meant for the end of a run of conversions: the cached nodes that no slot uses any more are
// deleted, and those in use stay in the netlist.
void RTM_NETLIST_DRIX_CONVERTER::clean_up()
{
    RTM_DBG::msg("RTM_NETLIST_DRIX_CONVERTER::clean_up");
    RTM_NETLIST* netlist = m_slot_mgr.rtm_netlist();
    // Gathered first and deleted afterwards, so that the node store does not change while it is
    // searched. A marked id that no longer has a node there is skipped.
    std::vector<RTM_NODE*> unused;
    if (netlist != nullptr) {
        const KTL_BOOL_VECTOR& bits = m_rz_helper->unused_nodes();
        for (unsigned int id = 0; id < bits.size(); ++id) {
            if (!bits[id]) continue;
            if (RTM_NODE* node = netlist->node_store().find(static_cast<int>(id))) unused.push_back(node);
        }
    }
    for (RTM_NODE* node : unused) clean_up_bundle(node);
    // Happens even without a netlist. The helper must not go on handing out nodes that have just
    // been deleted.
    m_rz_helper->forget();
    RTM_DBG::msg("RTM_NETLIST_DRIX_CONVERTER::clean_up -- DONE");
}
