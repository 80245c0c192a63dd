/*
 * Finds paths too short to meet the hold requirement of their destination by walking synchronous
 * fanins backwards from each candidate keeper site and summing delay. l_walk_destination sets up
 * the requirement and clock, l_walk drives the depth-first search, l_enter decides whether a node
 * ends the path, and l_attribute_failure turns a short path into a hold constraint, a classified
 * path or a path of interest, depending on mode. The global pass runs this serially or on TBB
 * workers. While the graph is batching, constraints over placeholder slots are queued by slot ids
 * and resolved to edges after the batch ends, so that clear_drix_reg_constraints can disable them
 * later.
 */
#include "rtm/hold/rtm_hold.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_race_check.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow/rtm_parallel_pass_guard.h"
#include "rtm/hold/rtm_hold_internal.h"
#include "rtm/netlist/rtm_netlist.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// INT_MIN + 1, the "no delay" marker of this code. get_clock_delay returns it, and callers must
// test for it before doing arithmetic with a delay.
constexpr int l_invalid = static_cast<int>(0x80000001u);
constexpr int l_unbounded = 0x7FFFFFFF;
// RBF_EDGE::ALL_CLOCK_TRANSFERS as the graph's adders take it.
constexpr int l_all_clock_transfers = -1;

bool l_is_legal(int d) { return d != l_invalid && d != l_unbounded; }

bool l_is_register_type(RTM_NODE_TYPE t)
{
    return t == RTM_NODE_TYPE_FF || t == RTM_NODE_TYPE_BURIED || t == RTM_NODE_TYPE_LATCH || t == RTM_NODE_TYPE_FREE_FF;
}

bool l_is_ff_or_buried(RTM_NODE_TYPE t) { return t == RTM_NODE_TYPE_FF || t == RTM_NODE_TYPE_BURIED; }

// Delay sums are formed in 64 bits and saturated here instead of wrapping: 2147483600 + 100
// becomes 2147483647. A wrapped sum would turn a very long path into an apparent hold failure.
int l_clamp(int64_t v)
{
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The contribution of one node to a path's register count; latches count like registers.
int l_r(RNL_NODE_P node) { return node.is_reg_or_latch() ? 1 : 0; }

}  // namespace

// The clock lookups find a keeper's dual-graph edge through the id of its anchor node, so a
// missing anchor, or one that is not an anchor site, is reported here before the id is used.
RNL_NODE_P rtm_hold_checked_anchor(const RTM_DRIX_SLOT_MGR& mgr, RNL_NODE_P keeper)
{
    const RNL_NODE_P anchor = mgr.get_anchor_node_from_keeper_site(keeper);
    RTM_ASSERT(anchor);
    if (!mgr.is_node_anchor_site(anchor))
        MSG_INTERNAL_ERROR::report("is_node_anchor_site(anchor)", "RTM", __FILE__, __LINE__);
    return anchor;
}

// The larger of the legal values, or dflt when neither is legal. With dflt 0, (3, 7) gives 7, (5,
// l_invalid) gives 5 and (l_invalid, l_unbounded) gives 0. The legality test on b matters even
// when b is larger, because l_unbounded would otherwise win over any legal a.
int rtm_max_if_legal(int a, int b, int dflt)
{
    if (!l_is_legal(a)) return l_is_legal(b) ? b : dflt;
    return (a < b && l_is_legal(b)) ? b : a;
}

// ---------------------------------------------------------------------------
// Walk state
// ---------------------------------------------------------------------------

// One destination of a walk.
struct RTM_STATIC_HOLD::DEST
{
    RNL_NODE_P m_node;
    RTM_DRIX_SLOT m_slot;
    const CDB_ATOM_OTERM* m_clock = nullptr;
    // l_invalid means that no clock delay is known; l_enter then leaves skew out of the path
    // total.
    int m_clock_delay = l_invalid;
    // A path meets hold when its total is strictly greater than this value.
    int m_th = 0;
    unsigned int m_src_node_of_interest = NO_NODE_OF_INTEREST;
    NC_PATHS* m_paths = nullptr;
};

// One node of the current path whose fanins are being walked.
struct RTM_STATIC_HOLD::FRAME
{
    RNL_NODE_P m_node;
    RNL_EDGE_P m_edge;
    // Delay summed from this node down to the destination, before clock skew and the node's own
    // clock-to-output delay are added.
    int m_delay = 0;
    int m_num_reg = 0;
    // Set once the path has passed through a placeholder slot, and inherited by the frames further
    // upstream.
    bool m_over_placeholder = false;
    uint64_t m_depth = 0;
    int m_tot = 0;
    int m_slack = 0;
    bool m_keeper = false;
    // Set in classification mode when the total already meets the requirement but the walk goes on
    // to find a source site; it keeps the node from being treated as a failure later.
    bool m_met = false;
    // True when some path further upstream has already been settled by a constraint, so this node
    // need not be tried as a source.
    bool m_result = false;
    // The next fanin to visit. Keeping the position in the frame lets the walk resume here after a
    // child's subtree is finished.
    RNL_EDGE_ITER m_it;
    RNL_EDGE_ITER m_end;
};

// The scratch of one walker: the visited set and path stack (the caller's or
// its own), its frames, and where batch-mode records over placeholder slots
// go.
struct RTM_STATIC_HOLD::WALKER
{
    VISITED* m_visited = nullptr;
    PATH_STACK* m_stack = nullptr;
    std::vector<FRAME> m_frames;
    std::vector<PENDING_DRIX_REG>* m_pending = nullptr;
};

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

RTM_STATIC_HOLD::RTM_STATIC_HOLD(RTM_DUAL_GRAPH* dual_graph, RTM_CONSTRAINT_GRAPH* constraint_graph, RTM_SKIP* skip,
                                 RTM_NEAREST_CLOCK_MAP* nearest_clock_map, const RTM_DOMAIN_MGR* domain_mgr,
                                 RTM_DELAY_MODEL* delay_model, const RTM_DRIX_SLOT_MGR& drix_slot_mgr,
                                 RTM_CORNER_MGR* corner_mgr)
    : m_dual_graph(dual_graph),
      m_constraint_graph(constraint_graph),
      m_skip(skip),
      m_nearest_clock_map(nearest_clock_map),
      m_rtm_domain_mgr(domain_mgr),
      m_delay_model(delay_model),
      m_drix_slot_mgr(&drix_slot_mgr),
      m_rnl_netlist(drix_slot_mgr.rnl_netlist()),
      m_hold_corner_index(corner_mgr != nullptr ? corner_mgr->get_hold_corner_index() : 0),
      m_rtm_corner_mgr(corner_mgr)
{
    // The clock map and domain manager are not required here. Clock lookups cope with a missing
    // map by reporting no clock or delay, and get_clock_oterm asserts the domain manager at the
    // point of use.
    RTM_ASSERT(m_dual_graph != nullptr);
    RTM_ASSERT(m_constraint_graph != nullptr);
    RTM_ASSERT(m_skip != nullptr);
    RTM_ASSERT(m_delay_model != nullptr);
    RTM_ASSERT(m_rnl_netlist != nullptr);
    RTM_ASSERT(m_rtm_corner_mgr != nullptr);
    const DEV_DEVICE* dev_device = DMGR_UTILITY::get_current_device();
    RTM_ASSERT(dev_device);
    DEV_DIE_INFO* die = dev_device->get_die_info();
    m_die_info = die != nullptr ? die->get_dygr_die_info() : nullptr;
    RTM_ASSERT(m_die_info);
    // The interconnect names of routing elements (classification mode).
    die->request_data(DEV_DIE_INFO_TYPE_ROUTE_IC_NAME, "");
    m_route_info = m_die_info->get_route_info();
    RTM_ASSERT(m_route_info);
}

RTM_STATIC_HOLD::~RTM_STATIC_HOLD() = default;

// The visited sets of the global pass are sized with this count and indexed by node id, so it must
// be greater than any id the walk can reach. With neither kind of netlist it is 0 and the pass
// visits nothing.
unsigned int RTM_STATIC_HOLD::get_num_view_nodes() const
{
    if (m_rnl_netlist->is_rtm_based())
        return static_cast<unsigned int>(m_rnl_netlist->get_rtm_netlist()->get_num_nodes());
    const TDB_NETLIST* tdb = m_rnl_netlist->get_tdb_netlist();
    return tdb != nullptr ? static_cast<unsigned int>(tdb->get_node_count()) : 0u;
}

const TDB_CORNER* RTM_STATIC_HOLD::l_hold_corner() const
{
    return m_rtm_corner_mgr->get_corner(static_cast<unsigned long>(m_hold_corner_index));
}

// ---------------------------------------------------------------------------
// Global pass
// ---------------------------------------------------------------------------

bool RTM_STATIC_HOLD::l_is_candidate(RNL_NODE_P node) const
{
    if (!node || !m_drix_slot_mgr->is_node_keeper_site(node)) return false;
    return !(CFG::RTM_SKIP_USELESS_NODES.m_value && m_skip->is_useless_node(node));
}

// Walks every candidate destination in apply mode, since no source of interest is given. Both
// branches visit the same ids; they differ in when the graph takes in the constraints and in how
// edges over placeholder slots are collected.
void RTM_STATIC_HOLD::apply_global_hold_constraints(RTM_PERF* perf)
{
    RTM_PROFILE_BIN bin("apply global hold constraints");
    rtm_create_a2c_inst_if_needed();
    const unsigned int n = get_num_view_nodes();

    if (!CFG::RTM_PARALLELIZE_ADD_HOLD_TIMING_CONSTRAINTS.m_value) {
        RTM_DBG::msg("Doing serial hold constraints");
        VISITED visited;
        visited.resize(n, false);
        PATH_STACK stack;
        WALKER walker;
        walker.m_visited = &visited;
        walker.m_stack = &stack;
        // Outside batch mode l_attribute_failure has the edge pointer at hand and stores it
        // directly, so this queue is used only if the graph happens to be batching.
        walker.m_pending = &m_pending;
        for (unsigned int id = 0; id < n; ++id) {
            const RNL_NODE_P node = m_rnl_netlist->find_node(static_cast<int>(id));
            if (l_is_candidate(node)) l_walk_destination(node, walker, NO_NODE_OF_INTEREST, nullptr);
        }
        l_sort_drix_reg_constraints();
    } else {
        RTM_PARALLEL_PASS_GUARD guard(m_constraint_graph, perf);
        guard.stop_counter();
        RTM_DBG::msg("Doing parallel hold constraints");
        // From here the graph is in batch mode, so the workers' walks leave counting to the end of
        // the batch and queue slot ids instead of edge pointers.
        guard.start_batch();
        guard.start_multi_threaded();
        // One scratch per worker: every walk clears the bits it sets and
        // pops what it pushes, so the next destination starts clean.
        struct SCRATCH
        {
            VISITED m_visited;
            PATH_STACK m_stack;
            std::vector<PENDING_DRIX_REG> m_pending;
            WALKER m_walker;
        };
        // Holding a pointer means the visited bits, one for each of n nodes, are allocated only
        // for threads that actually take a range.
        tbb::enumerable_thread_specific<std::unique_ptr<SCRATCH>> scratch;
        RTM_RACE_CHECK_ORDER order;
        if (n > 0) {
            tbb::task_group_context context;
            order.fork();
            // A range is split only while it holds more than 4096 ids, so small netlists may run
            // as a single task.
            tbb::parallel_for(
                tbb::blocked_range<unsigned int>(0, n, 4096),
                [&](const tbb::blocked_range<unsigned int>& range) {
                    order.enter();
                    std::unique_ptr<SCRATCH>& own = scratch.local();
                    if (!own) {
                        own = std::make_unique<SCRATCH>();
                        own->m_visited.resize(n, false);
                        // The walker points into its own scratch object. The object sits on the
                        // heap behind a unique_ptr and does not move, so these pointers stay good
                        // for the whole pass.
                        own->m_walker.m_visited = &own->m_visited;
                        own->m_walker.m_stack = &own->m_stack;
                        own->m_walker.m_pending = &own->m_pending;
                    }
                    for (unsigned int id = range.begin(); id != range.end(); ++id) {
                        const RNL_NODE_P node = m_rnl_netlist->find_node(static_cast<int>(id));
                        if (l_is_candidate(node)) l_walk_destination(node, own->m_walker, NO_NODE_OF_INTEREST, nullptr);
                    }
                    order.leave();
                },
                tbb::auto_partitioner(), context);
            order.join();
        }
        guard.end_multi_threaded();
        // l_attribute_failure does not count while the graph is batching, so m_num_added is handed
        // over here, where the batch is closed.
        m_constraint_graph->end_batch_constraint_update_for_hold(m_num_added);
        std::vector<PENDING_DRIX_REG> pending;
        // The order of the workers' scratches varies from run to run; l_resolve_pending sorts the
        // edges afterwards, so the merge order does not show in the list.
        for (const std::unique_ptr<SCRATCH>& s : scratch)
            if (s) pending.insert(pending.end(), s->m_pending.begin(), s->m_pending.end());
        l_resolve_pending(pending);
        guard.restart_counter();
    }
    RTM_DBG::msg("Added %u HOLD constraints", m_num_added);
}

// Turns queued slot pairs into edge pointers. It must run after the batch has ended, when the
// constraints can be found in the graph. The search uses the same type, register count, weight 1
// and clock-transfer setting that l_attribute_failure passed when adding.
void RTM_STATIC_HOLD::l_resolve_pending(std::vector<PENDING_DRIX_REG>& pending)
{
    for (const PENDING_DRIX_REG& p : pending) {
        RBF_EDGE* added_edge = m_constraint_graph->find_hold_constraint(
            p.m_src_slot, p.m_dst_slot, RBF_EDGE::STATIC_HOLD, p.m_num_reg, 1, l_all_clock_transfers);
        // A refused constraint is never queued, so each queued record is expected to have an edge.
        RTM_ASSERT(added_edge != nullptr);
        m_drix_reg_constraints.push_back(added_edge);
    }
    pending.clear();
    l_sort_drix_reg_constraints();
    if (CFG::RTM_STATIC_HOLD_VERBOSE.m_value && rtm_hold_channel())
        for (const RBF_EDGE* e : m_drix_reg_constraints)
            RTM_DBG::msg("Added hold constraint over drix reg: %s", e->dump(nullptr).c_str());
}

// Several paths can lead to the same constraint, so an edge may be listed more than once. Sorting
// by id brings the duplicates together, which std::unique needs, and fixes the order in which the
// edges are later logged and disabled.
void RTM_STATIC_HOLD::l_sort_drix_reg_constraints()
{
    std::sort(m_drix_reg_constraints.begin(), m_drix_reg_constraints.end(),
              [](const RBF_EDGE* a, const RBF_EDGE* b) { return a->get_id() < b->get_id(); });
    m_drix_reg_constraints.erase(std::unique(m_drix_reg_constraints.begin(), m_drix_reg_constraints.end()),
                                 m_drix_reg_constraints.end());
}

bool RTM_STATIC_HOLD::clear_drix_reg_constraints()
{
    // Records queued by a walk started from outside the global pass while
    // the graph was batching.
    if (!m_pending.empty() && !m_constraint_graph->is_batch_mode()) l_resolve_pending(m_pending);
    // The result tells the caller whether anything was disabled; an empty list changes nothing and
    // gives false.
    if (m_drix_reg_constraints.empty()) return false;
    RTM_DBG::msg("Clearing %lu drix reg hold constraints", static_cast<unsigned long>(m_drix_reg_constraints.size()));
    const bool verbose = CFG::RTM_STATIC_HOLD_VERBOSE.m_value && rtm_hold_channel();
    for (RBF_EDGE* e : m_drix_reg_constraints) {
        if (verbose) RTM_DBG::msg("    %s", e->dump(nullptr).c_str());
        m_constraint_graph->disable_constraint(e);
    }
    // Once disabled, the edges are forgotten, so a second call does not disable them again.
    m_drix_reg_constraints.clear();
    return true;
}

// ---------------------------------------------------------------------------
// Destination set-up
// ---------------------------------------------------------------------------

bool RTM_STATIC_HOLD::l_is_placeholder(RNL_NODE_P node) const
{
    // Only flip-flop slots can be placeholders; the slot is built for them
    // alone.
    if (m_drix_slot_mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) != RTM_NODE_TYPE_FF) return false;
    return RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, node, *m_drix_slot_mgr).is_drix_placeholder();
}

// Register capacity of the keeper's dual-graph edge. Callers leave a site alone when this exceeds
// 1, both as a destination and as a node on a path.
int RTM_STATIC_HOLD::l_capacity(RNL_NODE_P keeper) const
{
    const unsigned int edge_id = static_cast<unsigned int>(m_dual_graph->find_edge(keeper));
    if (!m_dual_graph->is_valid_edge_id(edge_id))
        MSG_INTERNAL_ERROR::report("is_valid_edge_id(edge_id)", "RTM", __FILE__, __LINE__);
    return m_dual_graph->get_edge(edge_id).get_reg_capacity();
}

// Shared by the first step from the destination and the steps further upstream, so both ignore the
// same edges. The extra slack check is on in racad or depop mode, and otherwise only while
// variable-latency extended cut transfers are off.
bool RTM_STATIC_HOLD::l_skip_edge(RNL_EDGE_P edge) const
{
    const bool wc_slack_check =
        m_skip->is_racad_mode() || m_skip->is_depop_mode() || !CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS.m_value;
    return m_skip->should_skip_edge_helper(edge, wc_slack_check, true, false, true, nullptr, nullptr);
}

void RTM_STATIC_HOLD::apply_or_find_hold_constraints_to_node(RNL_NODE_P dst, VISITED& visited, PATH_STACK& stack,
                                                             unsigned int src_node_of_interest, NC_PATHS* paths)
{
    // The caller lends the visited set and path stack. The set must cover all node ids the walk
    // can reach, and both are back in their entry state on return. Records made during batching go
    // to the shared m_pending, so batch-mode calls through this entry must not run concurrently.
    WALKER walker;
    walker.m_visited = &visited;
    walker.m_stack = &stack;
    walker.m_pending = &m_pending;
    l_walk_destination(dst, walker, src_node_of_interest, paths);
}

void RTM_STATIC_HOLD::l_walk_destination(RNL_NODE_P dst, WALKER& walker, unsigned int src_node_of_interest,
                                         NC_PATHS* paths)
{
    // Settles the hold requirement first, since several kinds of destination drop out before any
    // fanin is looked at, then walks the fanins with the destination marked as visited.
    RTM_ASSERT(dst);
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    DEST dest;
    dest.m_node = dst;
    dest.m_src_node_of_interest = src_node_of_interest;
    dest.m_paths = paths;

    // 1. The destination's slot and hold requirement.
    const bool dst_is_reg = dst.is_reg_or_latch();
    dest.m_slot = RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, dst, mgr);
    const RTM_DRIX_SLOT& slot = dest.m_slot;
    const int corner = static_cast<int>(m_hold_corner_index);
    // The margin is added to the requirement, so a larger margin makes more paths count as too
    // short.
    int th = m_delay_model->get_drix_th(slot, corner) + CFG::RTM_STATIC_HOLD_TH_MARGIN.m_value;

    // 2. Destinations left alone.
    const RTM_NODE_TYPE type = slot.get_type();
    // A placeholder is not a destination in its own right; walks from other destinations may pass
    // through it.
    if (type == RTM_NODE_TYPE_FF && slot.is_drix_placeholder()) return;
    const CDB_ATOM_NODE* atom = m_rnl_netlist->get_atom_from_node(dst);
    if (CFG::RTM_HOLD_DISALLOW_POSSIBLY_UNFIXABLE_CONSTRAINTS.m_value && dst_is_reg && atom != nullptr &&
        rtm_is_locked_by_a2c(atom))
        return;
    // Three cases decide the requirement. ITERM and RE sites keep the model's value unless LEIM or
    // carry sites are switched off. With non-drix destinations included, an FF, RAM, LUTRAM or MAC
    // atom gets its configured value in place of the model's value and margin, while other atoms
    // keep the model's. Anything left must be an FF, free FF or LUTRAM with RTM_HOLD_FF_IS_TBFF
    // on, or it is skipped.
    if (type == RTM_NODE_TYPE_ITERM || type == RTM_NODE_TYPE_RE) {
        if (!CFG::RTM_HOLD_LEIM_IS_TBFF.m_value && slot.is_leim()) return;
        if (!CFG::RTM_HOLD_CARRY_IS_TBFF.m_value && slot.is_carry(mgr)) return;
    } else if (atom != nullptr && CFG::RTM_HOLD_STATIC_INCLUDE_NON_DRIX.m_value) {
        if (atom->is_ff())
            th = CFG::RTM_HOLD_STATIC_FF_TH.m_value;
        else if (atom->is_ram())
            th = CFG::RTM_HOLD_STATIC_RAM_TH.m_value;
        else if (atom->is_lutram())
            th = CFG::RTM_HOLD_STATIC_LUTRAM_TH.m_value;
        else if (CUT_DRIX_UTIL::is_a_mac(atom))
            th = CFG::RTM_HOLD_STATIC_MAC_TH.m_value;
    } else if (!(CFG::RTM_HOLD_FF_IS_TBFF.m_value && (type == RTM_NODE_TYPE_FF || type == RTM_NODE_TYPE_FREE_FF ||
                                                      (atom != nullptr && atom->is_lutram())))) {
        return;
    }
    if (l_capacity(dst) > 1) return;

    // 3.
    if (CFG::RTM_HOLD_USE_REGULAR_TCO.m_value)
        th -= CFG::RTM_HOLD_USE_MAX_DELAY.m_value ? m_delay_model->get_drix_max_tco(slot, corner)
                                                  : m_delay_model->get_drix_min_tco(slot, corner);
    // With RTM_HOLD_USE_REGULAR_TCO the slot's clock-to-output delay has been taken off, so the
    // value can be negative: a requirement of 30 and a delay of 50 give -20. get_edge_delay
    // correspondingly counts a source register's delay relative to the plain one.
    dest.m_th = th;

    // 4.
    const RNL_NETLIST* rnl = m_rnl_netlist;
    if (CFG::RTM_STATIC_HOLD_EXTRA_VERBOSE.m_value && rtm_hold_channel())
        RTM_DBG::msg("HOLD check: %s (tid=%d)", dst.get_string_name(rnl).c_str(), dst.get_id());

    // 5. The destination's clock.
    if (CFG::RTM_HOLD_INCLUDE_CLOCK_SKEW.m_value) {
        // The source delays in l_enter are measured from this same clock term, so that the
        // difference is a skew between two points of one clock.
        dest.m_clock = get_clock_oterm(dst);
        dest.m_clock_delay = get_clock_delay(dst, dest.m_clock);
    }

    // 6./7. Every synchronous fanin.
    VISITED& visited = *walker.m_visited;
    PATH_STACK& stack = *walker.m_stack;
    const unsigned int dst_id = static_cast<unsigned int>(dst.get_id());
    RTM_ASSERT(dst_id < visited.size());
    // Marking the destination makes a path that loops back to it end as a cycle instead of being
    // walked again.
    visited.set(dst_id, true);
    const RNL_EDGE_RANGE fanins = dst.synch_edges(rnl);
    for (RNL_EDGE_ITER it = fanins.first; it != fanins.second; ++it) {
        const RNL_EDGE_P edge = *it;
        if (!edge) MSG_INTERNAL_ERROR::report("edge != nullptr", "RTM", __FILE__, __LINE__);
        if (l_skip_edge(edge)) continue;
        const RNL_NODE_P src = edge.get_src_node(rnl);
        if (!src) continue;
        const int d = get_edge_delay(edge);
        // A stack entry pairs a node with the delay of the edge entering it. The node being
        // examined is not on the stack, so code that reports a path adds it itself.
        stack.emplace_back(dst, d);
        // The count starts with both ends of the edge: a combinational source feeding a register
        // starts at 1. Registers found further upstream add one each.
        l_walk(dest, walker, src, edge, d, l_r(src) + l_r(dst), false, 1);
        stack.pop_back();
    }
    // Clears the one bit this function set, as the next destination expects a clean set.
    visited.set(dst_id, false);
}

// ---------------------------------------------------------------------------
// The walk
// ---------------------------------------------------------------------------

bool RTM_STATIC_HOLD::check_node(RNL_NODE_P dst, const CDB_ATOM_OTERM* dst_clock, int dst_clock_delay, RNL_NODE_P node,
                                 RNL_EDGE_P edge, int th, int delay, int num_reg, bool over_placeholder,
                                 VISITED& visited, PATH_STACK& stack, unsigned int src_node_of_interest,
                                 NC_PATHS* paths, uint64_t depth)
{
    // Enters the walk in the middle, with the delay, register count and depth summed so far
    // supplied by the caller. The caller also owns the path stack entries below this node and the
    // visited marks of the nodes on it. The result is true when a constraint settled the path.
    DEST dest;
    dest.m_node = dst;
    dest.m_slot = RTM_DRIX_SLOT(RTM_DRIX_NODE_TRAIT_KEEPER, dst, *m_drix_slot_mgr);
    dest.m_clock = dst_clock;
    dest.m_clock_delay = dst_clock_delay;
    dest.m_th = th;
    dest.m_src_node_of_interest = src_node_of_interest;
    dest.m_paths = paths;
    WALKER walker;
    walker.m_visited = &visited;
    walker.m_stack = &stack;
    walker.m_pending = &m_pending;
    return l_walk(dest, walker, node, edge, delay, num_reg, over_placeholder, depth);
}

// The recursive step of the walk on an explicit stack of frames: a frame is
// pushed where the step continues upstream, and its result is folded into
// its parent's when its fanins are exhausted. Same visiting order and results
// as the recursion.
bool RTM_STATIC_HOLD::l_walk(const DEST& dest, WALKER& walker, RNL_NODE_P node, RNL_EDGE_P edge, int delay, int num_reg,
                             bool over_placeholder, uint64_t depth)
{
    std::vector<FRAME>& frames = walker.m_frames;
    PATH_STACK& stack = *walker.m_stack;
    // Frames above this mark belong to this walk; the loop ends when the stack is back down to it.
    const size_t base = frames.size();
    const RNL_NETLIST* rnl = m_rnl_netlist;

    FRAME root;
    root.m_node = node;
    root.m_edge = edge;
    root.m_delay = delay;
    root.m_num_reg = num_reg;
    root.m_over_placeholder = over_placeholder;
    root.m_depth = depth;
    bool result = false;
    // When the first node ends the path at once, no frame was pushed and its result is already
    // final.
    if (!l_enter(dest, walker, root, result)) return result;

    while (frames.size() > base) {
        bool descended = false;
        while (frames.back().m_it != frames.back().m_end) {
            // This reference must not be used after l_enter succeeds, because pushing the child's
            // frame can reallocate the vector.
            FRAME& top = frames.back();
            const RNL_EDGE_P f = *top.m_it;
            // Advanced before the child is entered, so that the walk resumes at the next fanin and
            // not at the same one.
            ++top.m_it;
            if (l_skip_edge(f)) continue;
            const RNL_NODE_P src = f.get_src_node(rnl);
            if (!src) continue;
            const int d = get_edge_delay(f);
            // Pushed before l_enter, which may report or record the path and needs it complete
            // down to the destination.
            stack.emplace_back(top.m_node, d);
            FRAME child;
            child.m_node = src;
            child.m_edge = f;
            // Delay grows by one edge per step: 40 at the parent and an edge of 25 give 65 at the
            // child.
            child.m_delay = l_clamp(static_cast<int64_t>(top.m_delay) + d);
            child.m_num_reg = top.m_num_reg + l_r(src);
            child.m_over_placeholder = top.m_over_placeholder;
            child.m_depth = top.m_depth + 1;
            bool child_result = false;
            if (l_enter(dest, walker, child, child_result)) {
                descended = true;
                break;
            }
            // Not expanded: `top` is still the last frame.
            stack.pop_back();
            // One settled branch is enough to mark the parent as settled, but the remaining fanins
            // are still walked, since each can lead to a different source.
            frames.back().m_result = frames.back().m_result || child_result;
        }
        if (descended) continue;

        // Every fanin done: step 9's tail.
        const FRAME done = frames.back();
        frames.pop_back();
        // The set marks only nodes on the current path. Clearing the bit lets another branch reach
        // this node again with a different delay or register count.
        walker.m_visited->set(static_cast<unsigned int>(done.m_node.get_id()), false);
        bool done_result = false;
        // A site that registers can only pass through is tried as a source after everything
        // upstream of it. If register R feeds site K and K feeds destination D, a constraint from
        // R settles the path and K is left out; if R's is refused, K is tried next.
        if (done.m_met || done.m_result)
            done_result = done.m_result;
        else if (done.m_keeper)
            done_result = l_attribute_failure(dest, walker, done);
        // The stack entry for the first node was pushed by the caller, who also pops it, so the
        // walk returns before the pop below.
        if (frames.size() == base) return done_result;
        stack.pop_back();
        frames.back().m_result = frames.back().m_result || done_result;
    }
    return false;
}

bool RTM_STATIC_HOLD::l_enter(const DEST& dest, WALKER& walker, FRAME frame, bool& result)
{
    // Returns true when the node was pushed as a frame and its fanins are still to be walked.
    // Returns false when the path ends here, with the outcome in result.
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const RNL_NETLIST* rnl = m_rnl_netlist;
    const RNL_NODE_P x = frame.m_node;
    VISITED& visited = *walker.m_visited;
    const unsigned int x_id = static_cast<unsigned int>(x.get_id());
    RTM_ASSERT(x_id < visited.size());
    const bool verbose = CFG::RTM_STATIC_HOLD_VERBOSE.m_value && rtm_hold_channel();
    const bool extra_verbose = CFG::RTM_STATIC_HOLD_EXTRA_VERBOSE.m_value && rtm_hold_channel();
    result = false;

    // 1. A cycle.
    if (visited[x_id]) {
        // A node already on the path ends this branch without a constraint; without the check a
        // combinational loop would be walked forever.
        if (verbose) {
            const std::string indent(frame.m_depth, ' ');
            RTM_DBG::msg("%sHOLD check loop detected: %s (tid=%d) to %s (tid=%d); cum_delay %d, num_reg %d",
                         indent.c_str(), x.get_string_name(rnl).c_str(), x.get_id(),
                         dest.m_node.get_string_name(rnl).c_str(), dest.m_node.get_id(), frame.m_delay,
                         frame.m_num_reg);
        }
        return false;
    }

    // 2.-4. Clock skew, clock-to-output delay, total and slack.
    frame.m_keeper = mgr.is_node_keeper_site(x);
    int d_clock = 0;
    // Skew counts only at keeper sites, and only when the delays at both ends are known; otherwise
    // it stays 0.
    if (CFG::RTM_HOLD_INCLUDE_CLOCK_SKEW.m_value && frame.m_keeper && dest.m_clock_delay != l_invalid) {
        const int c_x = get_clock_delay(x, dest.m_clock);
        // A source clocked later than the destination makes the path longer for hold: 130 at the
        // source and 100 at the destination add 30.
        if (c_x != l_invalid) d_clock = l_clamp(static_cast<int64_t>(c_x) - dest.m_clock_delay);
    }
    const int tco = CFG::RTM_HOLD_USE_ADVANCED_TCO.m_value ? get_tco(x, frame.m_edge) : 0;
    // A skew of 30, a path delay of 40 and a clock-to-output delay of 10 give a total of 80.
    // Against a requirement of 80 the slack is 0.
    frame.m_tot = l_clamp(static_cast<int64_t>(d_clock) + frame.m_delay + tco);
    frame.m_slack = l_clamp(static_cast<int64_t>(frame.m_tot) - dest.m_th);

    // 5.
    if (extra_verbose) {
        const std::string indent(frame.m_depth, ' ');
        RTM_DBG::msg("%sHOLD check: %s (tid=%d) to %s (tid=%d); delay %d, d_clock %d tco %d, Th %d, tot %d, "
                     "slack %d, num_reg %d",
                     indent.c_str(), x.get_string_name(rnl).c_str(), x.get_id(),
                     dest.m_node.get_string_name(rnl).c_str(), dest.m_node.get_id(), frame.m_delay, d_clock, tco,
                     dest.m_th, frame.m_tot, frame.m_slack, frame.m_num_reg);
    }

    // 6. Requirement met.
    if (frame.m_tot > dest.m_th) {
        if (!m_classify) return false;
        // Classification appends to member vectors without locking, so it must stay on a single
        // thread.
        RTM_ASSERT(!RTM_FLOW_STATE::is_multi_threaded());
        if (frame.m_keeper) {
            const RTM_NODE_TYPE t = mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, x);
            if (t == RTM_NODE_TYPE_FF || t == RTM_NODE_TYPE_ITERM || t == RTM_NODE_TYPE_RE ||
                t == RTM_NODE_TYPE_BURIED || t == RTM_NODE_TYPE_LATCH || t == RTM_NODE_TYPE_FREE_FF) {
                m_satisfying_paths.push_back(l_stack_path(*walker.m_stack, x));
                return false;
            }
        }
        // A satisfying path is recorded from a source site, and this node is not one of the
        // accepted types, so the walk goes on upstream until it finds one.
        frame.m_met = true;
    }

    // 8. A keeper site.
    if (frame.m_keeper) {
        if (l_capacity(x) > 1) return false;
        // A placeholder is passed through and flags the path. A register whose requirement is not
        // met ends the path and is tried as the source straight away. Other sites continue
        // upstream and are tried by l_walk once their fanins are done.
        const RTM_NODE_TYPE type = mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, x);
        if (CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value && l_is_placeholder(x)) {
            frame.m_over_placeholder = true;
        } else if (l_is_register_type(type) && !frame.m_met) {
            result = l_attribute_failure(dest, walker, frame);
            return false;
        }
    }

    // 9. Continue upstream.
    visited.set(x_id, true);
    const RNL_EDGE_RANGE fanins = x.synch_edges(rnl);
    frame.m_it = fanins.first;
    frame.m_end = fanins.second;
    frame.m_result = false;
    // A node without fanins is pushed too; l_walk finds its range empty, pops it at once and, if
    // it is a keeper site, tries it as a source.
    walker.m_frames.push_back(frame);
    return true;
}

// Lists the path from source to destination. The stack has the destination at the bottom, so it is
// read from the top: entries D, A with source S give S, A, D.
RTM_STATIC_HOLD::NODE_PATH RTM_STATIC_HOLD::l_stack_path(const PATH_STACK& stack, RNL_NODE_P top) const
{
    NODE_PATH path;
    path.reserve(stack.size() + 1);
    path.push_back(top);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) path.push_back(it->first);
    return path;
}

// Handles a path that is too short, with the frame's node as its source. True means the failure is
// settled and sites nearer the destination need not be tried; false leaves them to be tried.
// Classification and find mode always return false, so they go on to consider those sites as well.
bool RTM_STATIC_HOLD::l_attribute_failure(const DEST& dest, WALKER& walker, const FRAME& frame)
{
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const RNL_NETLIST* rnl = m_rnl_netlist;
    const RNL_NODE_P x = frame.m_node;
    PATH_STACK& stack = *walker.m_stack;

    // 1.
    if (CFG::RTM_STATIC_HOLD_VERBOSE.m_value && rtm_hold_channel()) {
        const std::string indent(frame.m_depth, ' ');
        RTM_DBG::msg("%s--> Hold violation from %s (tid=%d) to %s (tid=%d); delay %d (t_hold %d) slack %d, num_reg %d",
                     indent.c_str(), x.get_string_name(rnl).c_str(), x.get_id(),
                     dest.m_node.get_string_name(rnl).c_str(), dest.m_node.get_id(), frame.m_tot, dest.m_th,
                     frame.m_slack, frame.m_num_reg);
        if (CFG::RTM_STATIC_HOLD_EXTRA_VERBOSE.m_value) {
            RTM_DBG::msg("%sHold path:", indent.c_str());
            // The source is pushed for the listing alone, with a delay of 0, and popped right
            // after it so the walk's stack stays balanced.
            stack.emplace_back(x, 0);
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                const RNL_NODE_P n = it->first;
                const bool slot = mgr.is_node_keeper_site(n) && mgr.is_registerable(RTM_DRIX_NODE_TRAIT_KEEPER, n);
                RTM_DBG::msg("%s  %s %s delay %3d %s", indent.c_str(), n.is_reg_or_latch() ? "REG" : "   ",
                             slot ? "SLOT" : "    ", it->second, n.get_string_name(rnl).c_str());
            }
            stack.pop_back();
        }
    }

    // 2.
    const RTM_DRIX_SLOT src_slot(RTM_DRIX_NODE_TRAIT_KEEPER, x, mgr);
    const RTM_DRIX_SLOT& dst_slot = dest.m_slot;
    // Paths between two FF or buried slots get no constraint and are not recorded in either of the
    // other modes. Latches and free FFs do not fall under this test.
    if (l_is_ff_or_buried(src_slot.get_type()) && l_is_ff_or_buried(dst_slot.get_type())) return false;

    // 3. Classification mode.
    if (m_classify) {
        RTM_ASSERT(!RTM_FLOW_STATE::is_multi_threaded());
        // A terminal (a pin without fanins, a clock source) is tried as a
        // source like any pass-through site; its paths are not classified.
        const RTM_NODE_TYPE t = src_slot.get_type();
        if (t == RTM_NODE_TYPE_FF || t == RTM_NODE_TYPE_FREE_FF || t == RTM_NODE_TYPE_ITERM || t == RTM_NODE_TYPE_RE ||
            t == RTM_NODE_TYPE_BURIED || t == RTM_NODE_TYPE_LATCH)
            m_violating_paths.push_back(l_stack_path(stack, x));
        else if (CFG::RTM_STATIC_HOLD_VERBOSE.m_value && rtm_hold_channel())
            RTM_DBG::msg("Not classifying hold path from %s (tid=%d), slot type %s", x.get_string_name(rnl).c_str(),
                         x.get_id(), RTM_DRIX_SLOT::get_node_type_string(t));
        return false;
    }

    // 4. Find mode.
    if (dest.m_src_node_of_interest != NO_NODE_OF_INTEREST) {
        NC_PATHS* paths_of_interest = dest.m_paths;
        RTM_ASSERT(paths_of_interest);
        // x is the source of the failing path here, while the node of interest comes from the
        // caller; the helper receives both, together with the stack that leads down to the
        // destination.
        l_add_path_of_interest(dest.m_src_node_of_interest, x, frame.m_depth, src_slot, stack, *paths_of_interest);
        return false;
    }

    // 5. Apply mode.
    if (src_slot.get_id() == dst_slot.get_id()) return true;
    // The graph's own refusals, decided the same way in both passes; a
    // constraint the graph already holds still places the step.
    const bool refused = m_constraint_graph->refuses_hold_constraint(src_slot.get_id(), dst_slot.get_id());
    RBF_EDGE* added_edge = nullptr;
    // The path's register count goes in with the constraint. A false result without a refusal
    // means the graph already held the constraint, which still settles the failure.
    const bool added =
        m_constraint_graph->add_hold_constraint(src_slot.get_id(), dst_slot.get_id(), RBF_EDGE::STATIC_HOLD,
                                                frame.m_num_reg, 1, frame.m_slack, l_all_clock_transfers, &added_edge);
    // Returning false lets l_walk try the next keeper site towards the destination as the source
    // instead.
    if (refused) return false;
    const bool batch = m_constraint_graph->is_batch_mode();
    if (!batch && added) ++m_num_added;
    if (CFG::RTM_HOLD_STATIC_CLEAR_DRIX_REG_CONSTRAINTS_ON_FAILURE.m_value && frame.m_over_placeholder) {
        if (batch) {
            // No edge pointer is relied on while batching, so the slot ids and register count are
            // kept as the key for l_resolve_pending.
            walker.m_pending->push_back(PENDING_DRIX_REG{src_slot.get_id(), dst_slot.get_id(), frame.m_num_reg});
        } else {
            RTM_ASSERT(added_edge != nullptr);
            m_drix_reg_constraints.push_back(added_edge);
            if (CFG::RTM_STATIC_HOLD_VERBOSE.m_value && rtm_hold_channel())
                RTM_DBG::msg("Added hold constraint over drix reg: %s", added_edge->dump(nullptr).c_str());
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Delays
// ---------------------------------------------------------------------------

int RTM_STATIC_HOLD::get_edge_delay(RNL_EDGE_P edge) const
{
    // The delay that one edge adds to a path. Which rule applies depends on its ends: a
    // placeholder at either end gives 0, then a register source is considered before a register
    // destination, and the remaining edges use their own timing delay.
    const RNL_NETLIST* rnl = m_rnl_netlist;
    const RNL_NODE_P u = edge.get_src_node(rnl);
    const RNL_NODE_P v = edge.get_dst_node(rnl);
    // 1.
    if (CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value && ((u && l_is_placeholder(u)) || (v && l_is_placeholder(v))))
        return 0;
    const int corner = static_cast<int>(m_hold_corner_index);
    const bool use_max = CFG::RTM_HOLD_USE_MAX_DELAY.m_value;
    int d = 0;
    if (u && u.is_reg()) {
        // 2.
        if (CFG::RTM_HOLD_USE_REGULAR_TCO.m_value) {
            const int plain =
                use_max ? m_delay_model->get_drix_max_tco(corner) : m_delay_model->get_drix_min_tco(corner);
            // The plain clock-to-output delay is already accounted for in the requirement, so only
            // the difference counts here: 70 on the edge against a plain 50 gives 20.
            d = l_clamp(static_cast<int64_t>(get_tco(u, edge)) - plain);
        } else if (!CFG::RTM_HOLD_USE_ADVANCED_TCO.m_value && CFG::RTM_RAM_BLOCK_HOLD_TCO.m_value > 0) {
            // This applies only while advanced clock-to-output delays are off. With them on,
            // l_enter adds get_tco for the source itself, and a value here would count on top of
            // it.
            const CDB_ATOM_NODE* atom = m_rnl_netlist->get_atom_from_node(u);
            if (atom != nullptr && atom->is_ram()) d = CFG::RTM_RAM_BLOCK_HOLD_TCO.m_value;
        }
    } else if (v && v.is_reg()) {
        // 3.
        d = 0;
    } else {
        // 4. The edge's own delay at the hold corner.
        const TDB_MAXMIN maxmin = use_max ? TDB_MAX : TDB_MIN;
        // An edge of the retiming netlist takes the corner as an index, while a host edge takes
        // the corner object; both refer to the same hold corner.
        auto delay_for = [&](int selector) {
            const TDB_DELAY_EDGE sel = static_cast<TDB_DELAY_EDGE>(selector);
            if (edge.is_rtm())
                return edge.get_rtm_edge()->get_delay(maxmin, sel, static_cast<unsigned long>(m_hold_corner_index),
                                                      rnl->get_rtm_netlist());
            return edge.get_tdb_edge()->get_delay(maxmin, sel, l_hold_corner());
        };
        if (!CFG::RTM_HOLD_USE_MAX_OF_RF_DELAY.m_value)
            d = delay_for(TDB_DELAY_EDGE_BOTH);
        else
            d = rtm_max_if_legal(delay_for(6), delay_for(TDB_DELAY_EDGE_RISE_OR_FALL), l_invalid);
    }
    // 5./6.
    if (!l_is_legal(d)) d = 0;
    const float factor = CFG::RTM_HOLD_DELAY_SCALING_FACTOR.m_value;
    // The conversion drops the fraction: a factor of 0.5 turns 55 into 27. A factor of exactly 1
    // skips the step, so large delays do not lose digits in the trip through float.
    if (factor != 1.0f) d = static_cast<int>(factor * static_cast<float>(d));
    return d;
}

int RTM_STATIC_HOLD::get_tco(RNL_NODE_P node, RNL_EDGE_P edge) const
{
    // Clock-to-output delay of a path's source. For a node that is not a register but is a keeper
    // site, it is the model's delay for a register in that slot; for other non-registers it is 0.
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const int corner = static_cast<int>(m_hold_corner_index);
    const bool use_max = CFG::RTM_HOLD_USE_MAX_DELAY.m_value;
    // 1. Not a register.
    if (!node.is_reg()) {
        if (!mgr.is_node_keeper_site(node)) return 0;
        const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, mgr);
        return use_max ? m_delay_model->get_drix_max_tco(slot, corner) : m_delay_model->get_drix_min_tco(slot, corner);
    }
    // 2. A register: its own clock-to-output edge.
    if (CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value && l_is_placeholder(node)) return 0;
    // Preset to l_invalid, so that a value left unfilled is ignored by the legality tests below.
    int max_rise = l_invalid, min_rise = l_invalid, max_fall = l_invalid, min_fall = l_invalid;
    if (const TDB_EDGE* tdb_edge = edge.get_tdb_edge(m_rnl_netlist)) {
        tdb_edge->get_4_delays(max_rise, min_rise, max_fall, min_fall, l_hold_corner());
    } else {
        // A retiming-netlist edge without a host edge (one the engine made)
        // carries its delays itself.
        RTM_ASSERT(edge.is_rtm());
        edge.get_rtm_edge()->get_4_delays(max_rise, min_rise, max_fall, min_fall,
                                          static_cast<unsigned long>(m_hold_corner_index),
                                          m_rnl_netlist->get_rtm_netlist());
    }
    if (use_max) return rtm_max_if_legal(max_rise, max_fall, 0);
    // With legal minimums of 30 for rise and 40 for fall this gives 40, while the branch below
    // gives 30. The smaller one makes the path shorter and so the hold check stricter.
    if (CFG::RTM_HOLD_USE_MAX_OF_RF_DELAY.m_value) return rtm_max_if_legal(min_rise, min_fall, 0);
    if (l_is_legal(min_rise) && l_is_legal(min_fall)) return std::min(min_rise, min_fall);
    if (l_is_legal(min_rise)) return min_rise;
    if (l_is_legal(min_fall)) return min_fall;
    // Neither transition has a legal delay, so the register adds nothing to the path.
    return 0;
}

const CDB_ATOM_OTERM* RTM_STATIC_HOLD::get_clock_oterm(RNL_NODE_P keeper) const
{
    // Picks one representative clock term for a keeper, going from its dual-graph edge to the
    // relevant clock transfers, then to the source clock and its terms. A null result is logged
    // and leads get_clock_delay to report l_invalid, which drops the skew.
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const RNL_NETLIST* rnl = m_rnl_netlist;
    // 1. The keeper's dual-graph edge.
    int edge_id = -1;
    if (mgr.is_node_keeper_site(keeper)) {
        edge_id = m_dual_graph->find_edge(rtm_hold_checked_anchor(mgr, keeper).get_id());
    }
    if (edge_id < 0) {
        RTM_DBG::msg("get_clock_oterm: No rdge edge for node %d:%s", keeper.get_id(),
                     keeper.get_string_name(rnl).c_str());
        return nullptr;
    }
    // 2./3. The source clock of the lowest relevant clock transfer.
    const RDG_EDGE& rdg_edge = m_dual_graph->get_edge(static_cast<unsigned int>(edge_id));
    const KTL_BOOL_VECTOR& cts = m_constraint_graph->get_relevant_cts(rdg_edge.get_dst_node_id());
    // The vector's size serves as the "none found" marker, since valid indices stop one below it.
    unsigned int ct = cts.size();
    for (unsigned int i = 0; i < cts.size(); ++i)
        if (cts[i]) {
            ct = i;
            break;
        }
    if (ct == cts.size()) {
        RTM_DBG::msg("get_clock_oterm: No relevant CTs for node %d:%s", keeper.get_id(),
                     keeper.get_string_name(rnl).c_str());
        return nullptr;
    }
    RTM_ASSERT(m_rtm_domain_mgr != nullptr);
    const int clock_id = m_rtm_domain_mgr->get_clk_pair(ct).first;
    // 4. Its first clock output term; without a clock map there is none.
    if (m_nearest_clock_map != nullptr && clock_id >= 0 &&
        static_cast<size_t>(clock_id) < m_nearest_clock_map->get_clock_id_to_oterm_vec().size()) {
        const std::vector<const CDB_ATOM_OTERM*>& oterms = m_nearest_clock_map->get_clock_oterms(clock_id);
        // A clock may have several output terms; the first one stands for it.
        if (!oterms.empty()) return oterms.front();
    }
    RTM_DBG::msg("No clock oterms for clock id %d for tdb node %d:%s", clock_id, keeper.get_id(),
                 keeper.get_string_name(rnl).c_str());
    return nullptr;
}

int RTM_STATIC_HOLD::get_clock_delay(RNL_NODE_P keeper, const CDB_ATOM_OTERM* clock) const
{
    // Delay from the given clock term to the keeper's slot at the hold corner. Each missing piece,
    // be it the term, the dual-graph edge or the clock map, gives l_invalid, which l_enter treats
    // as no known skew.
    const RTM_DRIX_SLOT_MGR& mgr = *m_drix_slot_mgr;
    const RNL_NETLIST* rnl = m_rnl_netlist;
    // 1.
    if (clock == nullptr) {
        RTM_DBG::msg("get_clock_delay: No clock oterm");
        return l_invalid;
    }
    // 2.
    int edge_id = -1;
    if (mgr.is_node_keeper_site(keeper)) {
        edge_id = m_dual_graph->find_edge(rtm_hold_checked_anchor(mgr, keeper).get_id());
    }
    if (edge_id < 0) {
        RTM_DBG::msg("get_clock_delay: No rdge edge for node %d:%s", keeper.get_id(),
                     keeper.get_string_name(rnl).c_str());
        return l_invalid;
    }
    if (m_nearest_clock_map == nullptr) {
        RTM_DBG::msg("get_clock_delay: No clock map");
        return l_invalid;
    }
    // 3./4.
    const RDG_EDGE& rdg_edge = m_dual_graph->get_edge(static_cast<unsigned int>(edge_id));
    // The slot is the one recorded on the dual-graph edge, which was found through the keeper's
    // anchor.
    const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(rdg_edge.get_drix_slot_id());
    const TDB_CORNER* corner = l_hold_corner();
    const TDB_NETLIST* tdb = mgr.tdb_netlist();
    const int min_delay = m_nearest_clock_map->get_clock_delay(tdb, clock, slot, TDB_MIN, corner);
    const int max_delay = m_nearest_clock_map->get_clock_delay(tdb, clock, slot, TDB_MAX, corner);
    // Both bounds are needed for a midpoint, so one missing bound makes the whole delay unknown.
    if (min_delay == l_invalid || max_delay == l_invalid) return l_invalid;
    // The midpoint of the two bounds, rounded towards zero: 100 and 141 give 120. The sum is
    // formed in 64 bits because two large delays could overflow an int.
    return static_cast<int>((static_cast<int64_t>(min_delay) + max_delay) / 2);
}
