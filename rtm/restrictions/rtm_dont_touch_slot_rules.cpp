// The register-slot don't-touch pass, its per-node rule driver, the
// clock-source rules and the PLL-driver search.
//
// The pass is a parallel loop over node ids. Each worker builds the record
// of one keeper site on its stack and stores it under the store lock; the
// companion records a node makes for other slots are stored after the loop,
// in node order, so that they always merge into the slot's own record (a
// merge keeps the stored record's user masks) and the store's content does
// not depend on the thread count.

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/concurrent_vector.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/cga/cga.h"
#include "host/cut/cut_atom_util.h"
#include "host/gen/gen_profile_bins.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/restrictions/rtm_dont_touch_internal.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/dual_graph/rtm_skip.h"

RTM_FILE_INIT();

namespace {

// The host's don't-touch flag of a timing node.
constexpr unsigned int l_tdb_node_flag_dont_touch = 0x2000u;

bool l_verbose() { return RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value; }
// Detail messages need both the verbose setting and level 2 debug output on the "RTM" channel;
// l_verbose alone is enough for the one-line verdict of most rules.
bool l_channel_verbose() { return l_verbose() && MSG_D::debug_messages_enabled("RTM", 2); }

}  // namespace

// The timing nodes a node exchanges data with: along fan-outs (forward) or
// synchronous fan-ins, through nodes that are not timing nodes, stopping at
// the first timing node of each path. `edge_filter` says which edges to
// follow, `node_test` which host nodes are timing nodes. A node reached by
// several paths is appended once per path.
template <class NODE, class EDGE_FILTER, class NODE_TEST>
void rtm_get_transfers_recurse(NODE node, bool forward, std::vector<NODE>& out, std::set<int>& visited,
                               const RTM_DRIX_SLOT_MGR& slot_mgr, const EDGE_FILTER& edge_filter,
                               const NODE_TEST& node_test)
{
    // Depth first with an explicit stack (cones can be deeper than a worker
    // thread's stack), in the order of a recursive walk.
    const RNL_NETLIST* rnl = slot_mgr.rnl_netlist();
    // An edge range that is partly walked. `it` is the next edge to look at, so a node resumes
    // where it stopped once the nodes entered from it are finished.
    struct FRAME
    {
        RNL_EDGE_ITER it, end;
    };
    std::vector<FRAME> stack;
    // The id goes into `visited` before the frame is pushed, which ends the walk on loops and
    // expands a shared node once. A start node whose id is already in the set gives an empty walk,
    // so a caller that reuses the set for a second direction has to clear it first.
    auto enter = [&](const NODE& n) {
        if (!visited.insert(n.get_debug_id()).second) return;
        const RNL_EDGE_RANGE edges = forward ? n.fanouts(rnl) : n.synch_edges(rnl);
        stack.push_back({edges.first, edges.second});
    };
    enter(node);
    while (!stack.empty()) {
        // This reference points into the vector, and enter() may push and reallocate it. The edge
        // is therefore copied and the iterator advanced first, and `top` is not used after
        // enter().
        FRAME& top = stack.back();
        if (top.it == top.end) {
            stack.pop_back();
            continue;
        }
        const RNL_EDGE_P edge = *top.it;
        // Advancing comes before the tests because each of them leaves by `continue`; a rejected
        // edge would otherwise be read again without end.
        ++top.it;
        if (!edge.is_present()) continue;
        if ((edge.get_flags() & (TDB_EDGE_FLAG_CUT | TDB_EDGE_FLAG_SCC)) != 0) continue;
        if (!edge_filter(edge)) continue;
        const NODE next = forward ? edge.get_dst_node(rnl) : edge.get_src_node(rnl);
        if (!next.is_present()) continue;
        // An RTM node with no timing node behind it has nothing for node_test to judge, so the
        // walk goes straight through it.
        if (next.is_rtm() && !next.is_tdb_backed()) {
            enter(next);
            continue;
        }
        // A timing node goes to `out` without entering `visited`, which is where the repeats come
        // from. With start feeding A and B, and both feeding register R, R is appended twice,
        // while a plain node behind A and B would be expanded once.
        if (node_test(rtm_dt_tdb_node_of(next)))
            out.push_back(next);
        else
            enter(next);
    }
}

// ---------------------------------------------------------------------------
// Clock-source rules
// ---------------------------------------------------------------------------

bool RTM_DONT_TOUCH_MGR::driven_by_local_clock(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                               std::string& clock_name) const
{
    // The search stops at the first input term that qualifies, and clock_name describes that
    // term's source. On a false return clock_name keeps whatever the caller had in it.
    if (atom == nullptr) return false;
    for (const auto& owned : atom->iterms()) {
        const CDB_ATOM_ITERM* term = owned.get();
        if (term == nullptr || !term->is_connected() || term->get_source() == nullptr) continue;
        bool clock = CUT_ATOM_UTIL::is_iterm_clock(term);
        // A RAM atom can have several clock terms that belong to different timing nodes, so a
        // clock term counts here only if this timing node implements its port type. With a null
        // tdb_node no clock term of a RAM or LUTRAM qualifies.
        if ((atom->is_ram() || atom->is_lutram()) && clock)
            clock = tdb_node != nullptr && rtm_tdb_node_implements_input_type(
                                               tdb_node, static_cast<DB_INPUT_PORT_TYPE>(term->get_port_type()));
        const int kind = term->get_global_kind();
        // A clock term of kind 0, 3 or 4 is taken as locally routed. For example, a clock of kind
        // 2 is passed over and the loop goes on to the next term, so one atom with a kind 2 and a
        // kind 0 clock still returns true.
        if (!clock || (kind != 0 && kind != 3 && kind != 4)) continue;
        clock_name.clear();
        // The flattened source may be missing although the direct source was found. The name then
        // stays empty, but the result is still true, since it rests on the term's kind alone.
        const CDB_ATOM_OTERM* driver = term->get_source(CDB_TRAVERSE::FLATTEN);
        if (driver != nullptr && driver->get_my_node() != nullptr) {
            const HDB_INSTANCE_NAME* instance = driver->get_my_node()->get_instance_name();
            clock_name = instance != nullptr ? instance->get_short_hpath(0) : driver->get_my_node()->get_string_hpath();
        }
        if (l_verbose())
            RTM_DBG::msg("tdb_node %d (%s) has locally routed clock %s ... global_enum %d don't touch.",
                         tdb_node != nullptr ? tdb_node->get_id() : -1, rtm_tdb_node_name(tdb_node).c_str(),
                         clock_name.c_str(), kind);
        return true;
    }
    return false;
}

// Works in two stages: the node's own record gets its reason first, then both directions are
// searched for the registers it exchanges data with. Those belong to other slots, so they are
// handed back as companions instead of being stored from a worker. The vector is appended to, not
// cleared; determine_slot_dont_touch clears it.
void RTM_DONT_TOUCH_MGR::determine_dont_touch_driven_by_local_clock(const CDB_ATOM_NODE* atom, const TDB_NODE* tdb_node,
                                                                    RTM_DONT_TOUCH& dt,
                                                                    std::vector<RTM_DONT_TOUCH>& companions) const
{
    if (!RTM_CFG::RTM_LOCALLY_ROUTED_CLOCK_IS_DONT_TOUCH.m_value) return;
    std::string clock_name;
    if (!driven_by_local_clock(atom, tdb_node, clock_name)) return;
    const std::string name = rtm_tdb_node_name(tdb_node);
    if (l_verbose())
        RTM_DBG::msg("tdb_node %d (%s) is driven by local clock... don't touch.",
                     tdb_node != nullptr ? tdb_node->get_id() : -1, name.c_str());
    rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_LOCAL_CLOCK);
    // The node's own reason is already in `dt` at this point, so leaving here gives up only the
    // companion records.
    if (!RTM_CFG::RTM_LOCALLY_ROUTED_CLOCK_TRANSFER_IS_DONT_TOUCH.m_value || tdb_node == nullptr) return;
    if (l_channel_verbose()) RTM_DBG::msg("Marking source/dest of %s DT as well", name.c_str());

    RNL_NODE_P start(tdb_node);
    // The walk has to start from the same kind of node that the netlist's edges connect. With an
    // RTM-based netlist the timing node is translated first, and a timing node without an RTM
    // counterpart ends the rule without companions.
    if (m_rnl_netlist->is_rtm_based())
        start = RNL_NODE_P(
            static_cast<const RTM_NODE*>(m_rnl_netlist->get_rtm_netlist()->rtm_node_from_tdb_node(tdb_node)));
    if (!start.is_present()) return;

    // Without a skip manager no edge is filtered out here, and only the cut and SCC tests inside
    // the walk remain.
    const auto edge_filter = [this](RNL_EDGE_P edge) {
        return m_skip == nullptr || !m_skip->should_skip_edge_helper(edge, true, true, true, false, nullptr, nullptr);
    };
    const auto node_test = [](const TDB_NODE* node) { return rtm_is_timing_node(node); };
    std::vector<RNL_NODE_P> found;
    std::set<int> visited;
    rtm_get_transfers_recurse(start, true, found, visited, m_slot_mgr, edge_filter, node_test);
    // The forward walk left the start node's id in the set; without the clear the backward walk
    // would return at once and find nothing. `found` is kept, so it gathers both directions.
    visited.clear();
    rtm_get_transfers_recurse(start, false, found, visited, m_slot_mgr, edge_filter, node_test);
    for (const RNL_NODE_P n : found) {
        // A timing node that is not a keeper site has no slot to attach a record to. A slot found
        // on several paths gives several equal records here, which merge when they are stored.
        if (m_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, n) == RTM_NODE_TYPE_UNKNOWN) continue;
        companions.emplace_back(37, m_slot_mgr.get_id_from_keeper_site(n));
    }
}

// ---------------------------------------------------------------------------
// PLL drivers
// ---------------------------------------------------------------------------

void RTM_DONT_TOUCH_MGR::find_all_pll_drivers()
{
    // The set is rebuilt from nothing on each call. The rule driver looks atoms up in it from the
    // worker threads without a lock, so it has to be complete before the parallel loop starts.
    m_pll_drivers.clear();
    m_pll_drivers.resize_set(ktl_hash_lite_get_next_prime(60));
    if (m_atom_netlist == nullptr) return;
    // One visited set serves all PLLs. Logic shared by two PLLs is walked for the first one only,
    // which loses nothing because its drivers are already in the set.
    std::set<int> visited;
    for (const CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::FLATTEN)) {
        if (atom == nullptr || !rtm_atom_is_pll(atom)) continue;
        if (l_channel_verbose()) RTM_DBG::msg("Found PLL %s", atom->get_string_hpath().c_str());
        find_all_pll_drivers_recurse(atom, m_pll_drivers, visited);
    }
}

// Walks backwards from the atom's inputs and stops each path at the first atom that has a keeper
// timing node. For a PLL fed by a LUT that is fed by a flip-flop, the LUT is walked through, the
// flip-flop's atom id is inserted, and the flip-flop's own inputs are not examined.
void RTM_DONT_TOUCH_MGR::find_all_pll_drivers_recurse(const CDB_ATOM_NODE* atom,
                                                      KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>& drivers,
                                                      std::set<int>& visited) const
{
    const TDB_NETLIST* tdb = m_slot_mgr.tdb_netlist();
    // Depth first with an explicit stack, in the order of a recursive walk:
    // each entry is an atom and the next of its input terms to look at.
    std::vector<std::pair<const CDB_ATOM_NODE*, size_t>> stack{{atom, 0}};
    while (!stack.empty()) {
        // The emplace_back further down can reallocate the stack and leave this reference
        // dangling. The term index is therefore stepped when the term is read, and `top` is not
        // touched after that.
        auto& top = stack.back();
        if (top.second >= top.first->iterms().size()) {
            stack.pop_back();
            continue;
        }
        const CDB_ATOM_ITERM* term = top.first->iterms()[top.second++].get();
        if (term == nullptr) continue;
        const CDB_ATOM_OTERM* source = term->get_source(CDB_TRAVERSE::FLATTEN);
        const CDB_ATOM_NODE* driver = source != nullptr ? source->get_my_node() : nullptr;
        // The driver is marked visited before it is classified, so an atom that feeds many terms
        // is judged once whatever the outcome.
        if (driver == nullptr || !visited.insert(driver->get_id()).second) continue;
        const TDB_NETLIST_CELL* cell = tdb != nullptr ? tdb->get_cell_from_atom_id(driver->get_id()) : nullptr;
        // An atom without a timing cell ends its path: it is neither recorded nor walked through.
        // With no timing netlist this holds for every driver, and the set stays empty.
        if (cell == nullptr) continue;
        bool has_keeper = false;
        // One keeper among the cell's nodes is enough to make the whole atom a driver, because the
        // set is kept per atom and not per timing node.
        for (const int id : cell->get_node_ids()) {
            const TDB_NODE* n = tdb->get_node(id);
            if (n != nullptr && n->is_keeper()) {
                has_keeper = true;
                break;
            }
        }
        if (has_keeper) {
            drivers.insert(driver->get_id());
            if (l_channel_verbose()) RTM_DBG::msg("    Found driver %s", driver->get_string_hpath().c_str());
        } else {
            stack.emplace_back(driver, 0);
        }
    }
}

// ---------------------------------------------------------------------------
// The rule driver
// ---------------------------------------------------------------------------

bool RTM_DONT_TOUCH_MGR::determine_slot_dont_touch(RNL_NODE_P node, const AMM_ATOM_MOD_MANAGER* amm, RTM_DONT_TOUCH& dt,
                                                   std::vector<RTM_DONT_TOUCH>& companions) const
{
    // The rules run one after another and their reasons add up, so a record can carry several. The
    // result is true when `dt` holds at least one reason. `dt` is not reset here: the caller has
    // to pass a fresh one, or a leftover reason would make the result true.
    companions.clear();
    const RNL_NETLIST* rnl = m_rnl_netlist;
    const RTM_DRIX_SLOT slot(RTM_DRIX_NODE_TRAIT_KEEPER, node, m_slot_mgr);
    const CDB_ATOM_NODE* atom = rnl->get_atom_from_node(node);
    const int node_id = node.get_debug_id();
    const std::string node_name = node.get_string_name(rnl);
    const char* name = node_name.c_str();

    // Even this blanket reason does not end the function; the later rules still run, so the record
    // also shows the node's own reasons.
    if (RTM_CFG::RTM_DISABLE_ALL_TESSO_RETIMING.m_value && !m_is_early_rtm) {
        if (l_verbose()) RTM_DBG::msg("rnl_node %d (%s) disabling tesso retiming... don't touch", node_id, name);
        rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_ARCHITECTURAL);
    }
    if ((node.get_flags() & TDB_NODE_FLAG_SCC) != 0) {
        if (l_verbose()) RTM_DBG::msg("rnl_node %d (%s) is part of scc... don't touch", node_id, name);
        rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_SCC);
    }

    const RTM_NODE_TYPE type = slot.get_type();
    // Without a keeper slot type no further rule applies, and only the two checks already made
    // decide the result.
    if (type == RTM_NODE_TYPE_UNKNOWN) return !dt.m_types.none();

    // An RE slot takes this branch only when it is pre-placed. Any other RE slot matches none of
    // the type branches and goes on to the rules shared by all slots.
    if (type == RTM_NODE_TYPE_FF || (type == RTM_NODE_TYPE_RE && slot.is_drix_pre_placed())) {
        // Register slots.
        const TDB_NODE* tdb_node = rtm_dt_tdb_node_of(node);
        RTM_ASSERT(tdb_node != nullptr);
        determine_dont_touch_amm(tdb_node, atom, amm, dt);
        determine_dont_touch_driven_by_local_clock(atom, tdb_node, dt, companions);
        determine_dont_touch_has_asynch_clear(atom, tdb_node, dt);
        determine_dont_touch_has_inverted_clock(atom, tdb_node, dt);
        determine_dont_touch_in_pr_partition(atom, tdb_node, dt);
        determine_dont_touch_bypassed_ff(atom, tdb_node, dt);
        determine_dont_touch_duplicate_register(atom, dt);
        determine_dont_touch_shc_hierarchy(atom, dt);
        if (m_racad_mode) determine_dont_touch_partitions(atom, dt, false);
        // A routing-fabric register must never be don't-touch in the
        // depopulation flow.
        if (m_depop_mode && RTM_CFG::RTM_DEPOP_SANITY_CHECKS.m_value && dt.is_effective() &&
            CUT_ATOM_UTIL::is_drix_marked_reg(atom) && !rtm_is_locked_by_a2c(atom) && atom->is_modifiable() &&
            !CUT_ATOM_UTIL::is_latch_marked_reg(atom)) {
            RTM_DBG::msg("Error: don't touch atom %d %s (rnl_node %d %s)", atom->get_id(),
                         atom->get_string_hpath().c_str(), node_id, name);
            RTM_DBG::msg("Error: Don't touch reason: %s", dt.get_reason_string().c_str());
            MSG_INTERNAL_ERROR::report("ERROR in Depop Flow: Found don't touch on a DRIX FF!", "RTM", __FILE__,
                                       __LINE__);
        }
        // This comes after the depopulation check, so its reason is not in `dt` when that check
        // asks whether the record is effective. Only an FF slot that is a DRIX placeholder is
        // spared; a pre-placed RE slot gets the reason too.
        if (RTM_CFG::RTM_DEPOPULATE_REPOP_ONLY_DURING_RETIME.m_value &&
            !(type == RTM_NODE_TYPE_FF && slot.is_drix_placeholder())) {
            if (l_verbose()) RTM_DBG::msg("rnl_node %d (%s) is LAB FF in repop flow", node_id, name);
            rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_REPOPULATION_LAB_FF);
        }
    } else if (type == RTM_NODE_TYPE_BURIED) {
        // The first match wins, so the chain adds at most one of its three reasons. The dual-clock
        // test precedes the wider RAM and DSP test: a node that satisfies both, with both options
        // on, is recorded as DT_DUAL_CLOCK_RAM.
        if (rtm_get_node_must_register_but_can_move(node, slot.get_id(), m_slot_mgr, false)) {
            // Holds a register that may move: no buried reason.
        } else if (RTM_CFG::RTM_ENABLE_SH_OF_DUAL_CLOCK_RAMS.m_value && is_skyhopable_ram_node(atom)) {
            if (l_verbose())
                RTM_DBG::msg("rnl_node %d (%s) is a buried dual clock ram node... don't touch.", node_id, name);
            rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_DUAL_CLOCK_RAM);
        } else if (RTM_CFG::RTM_ENABLE_SH_OF_ALL_RAMS_AND_DSPS.m_value &&
                   (rtm_is_retimeable_ram(atom) || rtm_is_retimeable_dsp(atom))) {
            if (l_verbose())
                RTM_DBG::msg("rnl_node %d (%s) is a buried (skyhopable) dual clock ram or dsp node... don't touch.",
                             node_id, name);
            rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_SKYHOPABLE_BURIED);
        } else {
            if (l_verbose()) RTM_DBG::msg("rnl_node %d (%s) is buried... don't touch.", node_id, name);
            rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_BURIED);
        }
        // These rules also run for a buried node whose register may move, so such a node can still
        // become don't-touch because of its clock, clear or partition.
        const TDB_NODE* tdb_node = rtm_dt_tdb_node_of(node);
        RTM_ASSERT(tdb_node != nullptr);
        determine_dont_touch_driven_by_local_clock(atom, tdb_node, dt, companions);
        determine_dont_touch_has_asynch_clear(atom, tdb_node, dt);
        determine_dont_touch_has_inverted_clock(atom, tdb_node, dt);
        determine_dont_touch_in_pr_partition(atom, tdb_node, dt);
        determine_dont_touch_bypassed_ff(atom, tdb_node, dt);
    } else if (type == RTM_NODE_TYPE_LATCH) {
        if (l_verbose()) RTM_DBG::msg("rnl_node %d (%s) is latch... don't touch.", node_id, name);
        rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_LATCH);
    } else if (type == RTM_NODE_TYPE_I_TERMINAL || type == RTM_NODE_TYPE_O_TERMINAL ||
               type == RTM_NODE_TYPE_B_TERMINAL) {
        if (RTM_CFG::RTM_TERMINAL_IS_DONT_TOUCH.m_value) {
            if (l_verbose()) RTM_DBG::msg("rnl_node %d (%s) is terminal... don't touch.", node_id, name);
            rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_TERMINAL);
        }
    }

    // Constraint block: every kind of slot.
    if (is_dont_touch_sdc_constraints(node, rnl)) {
        if (l_verbose()) RTM_DBG::msg("rnl_node %d (%s) has constraints... don't touch", node_id, name);
        rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_SDC_CONSTRAINTS);
    }
    // A null timing node is allowed from here on, unlike in the register and buried branches,
    // since the remaining slot types reach this point without an assertion.
    const TDB_NODE* tdb_node = rtm_dt_tdb_node_of(node);
    if (tdb_node != nullptr && sta_is_clock_source_thread_safe(tdb_node)) {
        if (l_verbose()) RTM_DBG::msg("rnl_node %d (%s) is a clock source... don't touch", node_id, name);
        rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_CLOCK_SOURCE);
    }
    if (!sta_is_ok_to_modify(node)) (void)dt.add_type(RTM_DONT_TOUCH::DT_STA_NOT_MODIFIABLE);
    if (tdb_node != nullptr) {
        // For a non-keeper only its own flag matters. A keeper is also tested as a PLL driver and,
        // if its own flag is clear, through the sources of its fan-in edges.
        const bool own_flag = (tdb_node->get_flags() & l_tdb_node_flag_dont_touch) != 0;
        if (!tdb_node->is_keeper()) {
            if (own_flag) {
                if (l_channel_verbose())
                    RTM_DBG::msg("rnl_node %d (%s) has dont_touch flag... don't touch", node_id, name);
                (void)dt.add_type(RTM_DONT_TOUCH::DT_DONT_TOUCH_FLAG);
            }
        } else {
            // The set holds atom ids, not timing-node ids, so the lookup has to go through the
            // atom.
            if (atom != nullptr && m_pll_drivers.exists(atom->get_id())) {
                if (l_channel_verbose()) RTM_DBG::msg("rnl_node %d (%s) drives a pll... don't touch", node_id, name);
                (void)dt.add_type(RTM_DONT_TOUCH::DT_DRIVES_CLOCK);
            }
            if (own_flag) {
                if (l_channel_verbose())
                    RTM_DBG::msg("rnl_node %d (%s) has dont_touch flag... don't touch", node_id, name);
                (void)dt.add_type(RTM_DONT_TOUCH::DT_DONT_TOUCH_FLAG);
            } else {
                const TDB_NETLIST* tdb = tdb_node->get_netlist();
                // For a register or latch the search starts at the clock fan-in edges, because its
                // data sources say nothing about a protected clock. Other keepers start at their
                // first fan-in edge.
                const TDB_EDGE_ITER first = tdb_node->is_reg_or_latch()
                                                ? tdb_node->fanin_edges().begin(TDB_EDGE_FANIN_TYPE_CLOCK)
                                                : tdb_node->begin_fanin();
                // An edge id of -1 marks the end of the list. The loop does not stop at the first
                // flagged source, so the detail messages name each one it meets while the reason
                // stays the same.
                for (TDB_EDGE_ITER it = first; it.m_edge_id != -1; ++it) {
                    const TDB_NODE* src = (*it)->get_src_node(tdb);
                    if (src == nullptr || (src->get_flags() & l_tdb_node_flag_dont_touch) == 0) continue;
                    if (l_channel_verbose())
                        RTM_DBG::msg("rnl_node %d (%s) has clock %d (%s) with dont_touch flag... don't touch", node_id,
                                     name, src->get_id(), rtm_tdb_node_name(src).c_str());
                    (void)dt.add_type(RTM_DONT_TOUCH::DT_DONT_TOUCH_FLAG);
                }
            }
        }
    }

    // Outside the depopulation flow this rule applies only while RTM_SKIP_USELESS_NODES is off; in
    // that flow the option is not consulted.
    if ((m_depop_mode || !RTM_CFG::RTM_SKIP_USELESS_NODES.m_value) && m_skip != nullptr &&
        m_skip->is_useless_node(node)) {
        if (l_verbose()) RTM_DBG::msg("rnl_node %d (%s) is skipped... don't touch", node_id, name);
        rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_USELESS);
    }
    return !dt.m_types.none();
}

// ---------------------------------------------------------------------------
// The pass
// ---------------------------------------------------------------------------

void RTM_DONT_TOUCH_MGR::determine_slot_dont_touches(const AMM_ATOM_MOD_MANAGER* amm)
{
    RTM_PROFILE_BIN pass_bin("determine_slot_dont_touches", 0x7FFFFFFFu);
    {
        RTM_PROFILE_BIN setup_bin("Intialize environment before parallel DT processing", 0x7FFFFEFFu);
        // Shared helpers are set up on the calling thread before the loop: the timing database,
        // the A2C instance and the slack calculator. Moving any of this behind the loop would
        // leave the workers to meet it unprepared.
        sta_get_db_mgr()->prepare_for_parallel_queries(0);
        rtm_create_a2c_inst_if_needed();
    }
    (void)get_or_allocate_slack_calc();

    RTM_PROFILE_BIN parallel_bin("Parallel Processing", 0x7FFFFEFFu);
    const RNL_NETLIST* rnl = m_rnl_netlist;
    // Node ids run from 0 to n - 1 in whichever netlist is the base. With neither netlist present
    // n stays 0 and the loop is skipped. An id may have no node, which the worker tests for
    // itself.
    int n = 0;
    if (rnl->is_rtm_based())
        n = rnl->get_rtm_netlist()->get_num_nodes();
    else if (rnl->get_tdb_netlist() != nullptr)
        n = rnl->get_tdb_netlist()->get_node_count();

    // The counter is sampled on both sides of the loop, and the assertion that follows it demands
    // equal values: DRL data must not be initialised while the workers run.
    const unsigned int cga_accessor_drl_init_counter_before = CGA_INTERFACE::cga_family_interface_drl_data_init_counter;
    // Companion records per producing node id, stored after the loop.
    tbb::concurrent_vector<std::pair<int, std::vector<RTM_DONT_TOUCH>>> deferred;
    if (n >= 1) {
        tbb::task_group_context context;
        // A grain size of 1 lets ranges split down to a single node id, and the partitioner
        // decides how far to go. Rule cost varies a lot between nodes, so idle workers can take
        // over parts of a slow range.
        tbb::parallel_for(
            tbb::blocked_range<int>(0, n, 1),
            [&](const tbb::blocked_range<int>& range) {
                for (int id = range.begin(); id != range.end(); ++id) {
                    const RNL_NODE_P node = rnl->find_node(id);
                    if (!node.is_present()) continue;
                    if (m_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) == RTM_NODE_TYPE_UNKNOWN) continue;
                    // Both objects are created anew for each id, so no reason or companion can
                    // leak from one node's record into the next.
                    RTM_DONT_TOUCH dt;
                    std::vector<RTM_DONT_TOUCH> companions;
                    if (!determine_slot_dont_touch(node, amm, dt, companions)) continue;
                    dt.m_drix_slot_id = m_slot_mgr.get_id_from_keeper_site(node);
                    add_dont_touch_thread_safe(dt);
                    // The producing node's id travels with the records because the position in
                    // this vector depends on thread timing.
                    if (!companions.empty()) deferred.emplace_back(id, std::move(companions));
                }
            },
            tbb::auto_partitioner(), context);
    }
    const unsigned int cga_accessor_drl_init_counter_after = CGA_INTERFACE::cga_family_interface_drl_data_init_counter;
    RTM_ASSERT(cga_accessor_drl_init_counter_before == cga_accessor_drl_init_counter_after);

    // Each id is handled by one worker and appended at most once, so the keys are unique and an
    // unstable sort still yields a single order. Entries that arrived as 7, 2, 5 are stored as 2,
    // 5, 7.
    std::vector<std::pair<int, std::vector<RTM_DONT_TOUCH>>> ordered(deferred.begin(), deferred.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The workers have finished, so the plain add_dont_touch without the lock is sufficient.
    for (auto& entry : ordered)
        for (RTM_DONT_TOUCH& companion : entry.second) add_dont_touch(companion);
}
