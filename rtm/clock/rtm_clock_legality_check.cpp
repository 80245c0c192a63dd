/*
 * Translates the chip model's overuse records into slot ids and takes clocks out of overused
 * regions by restricting their slots in the constraint graph. handle_conflicts drives a pass
 * through two virtual steps, first filling the clock map, then detecting overuse. The victim
 * choice ranks a region's clocks, has l_victim_slots accept or refuse each one as a whole, and
 * restricts the accepted slots. No register moves here: the effect lies in the constraint graph,
 * and the count of regions without a victim is kept in the object.
 */
#include "rtm/clock/rtm_clock_legality_check.h"

#include <algorithm>
#include <cstdarg>
#include <tuple>

#include "host/cdb/cdb_atom.h"
#include "host/lchip/lchip.h"
#include "host/msg/msg.h"
#include "rtm/clock/rtm_clock_legality_check_t10.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// The victim choice takes at most this many clocks out of one region.
constexpr uint32_t l_max_victims_per_region = 100;
// "Number of locations disabled due to clock overuse".
constexpr int l_stat_locations_disabled = 23;

bool l_verbose() { return CFG::RTM_CLOCK_COUNT_RESTRICTIONS_VERBOSE.m_value; }
// Per-slot skip messages need level 2 debug output as well as the verbose setting.
bool l_verbose_channel() { return l_verbose() && MSG_D::debug_messages_enabled("RTM", 2); }

// The caller passes its own __LINE__, so the report points at the failed check and not at this
// helper.
[[noreturn]] void l_internal_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// The slot id of a routing-element gid, -1 (with the warning) when the gid
// leads to no slot.
int l_slot_id_of_gid(unsigned int gid, const RTM_DRIX_SLOT_MGR& mgr)
{
    // The view wraps either an RTM or a TDB netlist, and the gid has to be looked up in the one it
    // is based on.
    const RNL_NETLIST* view = mgr.rnl_netlist();
    RNL_NODE_P node;
    if (view->is_rtm_based()) {
        node = RNL_NODE_P(static_cast<const RTM_NODE*>(view->get_rtm_netlist()->get_node_for_re_gid(gid)));
    } else {
        // The manager's own TDB netlist goes before the view's; with neither, the node stays null
        // and the gid ends in the warning below.
        const TDB_NETLIST* tdb = mgr.tdb_netlist() != nullptr ? mgr.tdb_netlist() : view->get_tdb_netlist();
        node = RNL_NODE_P(static_cast<const TDB_NODE*>(tdb == nullptr ? nullptr : tdb->get_node_for_re_gid(gid)));
    }
    if (node != nullptr) {
        // A node that is no anchor site is not yet a failure: the search goes on with the register
        // placed at this gid.
        if (mgr.is_node_anchor_site(node)) return node.get_id();
        // A register the fit placed at the gid: the slot of the keeper that
        // feeds its output node.
        const auto& placed = mgr.re_gid_to_atom_node_hash();
        const auto it = placed.empty() ? placed.end() : placed.find(gid);
        const CDB_ATOM_NODE* atom = it == placed.end() ? nullptr : it->second;
        if (atom != nullptr && rtm_atom_is_lab_or_drix_ff(atom)) {
            const CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
            RNL_NODE_P q;
            if (oterm != nullptr) {
                if (view->is_rtm_based())
                    q = RNL_NODE_P(
                        static_cast<const RTM_NODE*>(view->get_rtm_netlist()->get_rtm_node_from_oterm(oterm)));
                else if (view->get_tdb_netlist() != nullptr)
                    q = RNL_NODE_P(
                        static_cast<const TDB_NODE*>(view->get_tdb_netlist()->get_tdb_node_from_oterm(oterm)));
            }
            // The loop counts all fan-ins but keeps the first source. Only a count of exactly one
            // names the keeper without doubt; an output node with two fan-ins leads to the warning
            // and -1.
            RNL_NODE_P src;
            int num_fanins = 0;
            if (q != nullptr) {
                for (RNL_EDGE_ITER e = q.begin_fanin(view); e != RNL_NODE_P::end_fanin(); ++e) {
                    if (++num_fanins == 1) src = (*e).get_src_node(view);
                }
            }
            if (num_fanins == 1 && src != nullptr) {
                // From here on a missing or wrong anchor is an internal error and not a -1,
                // because a keeper that feeds a placed register is expected to have an anchor
                // site.
                const int anchor_id = mgr.keeper_to_anchor().get(static_cast<unsigned int>(src.get_id()));
                if (anchor_id == RTM_GENERIC_VECTOR_MAP::EMPTY) l_internal_error("anchor", __LINE__);
                const RNL_NODE_P anchor = view->find_node(anchor_id);
                if (!mgr.is_node_anchor_site(anchor)) l_internal_error("is_node_anchor_site(anchor)", __LINE__);
                return anchor.get_id();
            }
        }
    }
    // Reached when the gid has no node, and also when its node is no anchor site and no usable
    // placed register was found.
    RTM_DBG::msg("WARNING: No node for gid %u", gid);
    return -1;
}

}  // namespace

std::string rtm_clock_invert_pair_name(const RTM_CLOCK_INVERT_PAIR& pair)
{
    if (pair.clock_oterm == nullptr) return "<null>";
    std::string name = pair.clock_oterm->get_string_hpath();
    if (pair.inverted) name += ", NEG";
    return name;
}

// ---------------------------------------------------------------------------
// Conflict record
// ---------------------------------------------------------------------------

RTM_DRIX_CONFLICT::RTM_DRIX_CONFLICT(const LCHIP_DRIX_CONFLICT& conflict, const RTM_DRIX_SLOT_MGR& drix_slot_mgr)
{
    // Each clock gets an entry even when its gid list is empty, and unresolved gids stay in as -1.
    // Slot counts and positions thus match the chip model's record, which matters because the
    // victim order is sorted by both.
    for (const LCHIP_DRIX_CONFLICT::CLOCK& clock : conflict.get_clocks()) {
        std::vector<int> slot_ids;
        slot_ids.reserve(std::get<2>(clock).size());
        for (const unsigned int gid : std::get<2>(clock)) slot_ids.push_back(l_slot_id_of_gid(gid, drix_slot_mgr));
        illegal_drix_slots.emplace_back(RTM_CLOCK_INVERT_PAIR(std::get<0>(clock), std::get<1>(clock)),
                                        std::move(slot_ids));
    }
    conflict_type = static_cast<uint32_t>(conflict.get_type());
    num_excess_clocks = static_cast<uint32_t>(conflict.get_num_clocks_to_remove());
}

// ---------------------------------------------------------------------------
// The check
// ---------------------------------------------------------------------------

std::unique_ptr<RTM_CLOCK_LEGALITY_CHECK> RTM_CLOCK_LEGALITY_CHECK::create(RTM_FLOW_STATE* flow_state)
{
    return std::make_unique<RTM_CLOCK_LEGALITY_CHECK_T10>(flow_state);
}

// The three pointers are read once, so the structures must outlive the check, and one that the
// flow state replaces later is not picked up.
RTM_CLOCK_LEGALITY_CHECK::RTM_CLOCK_LEGALITY_CHECK(RTM_FLOW_STATE* flow_state)
    : m_constraint_graph(flow_state->constraint_graph()),
      m_dual_graph(flow_state->dual_graph()),
      m_drix_slot_mgr(flow_state->drix_slot_mgr())
{}

// The destructor is pure virtual but still needs this body, since destructors of derived classes
// call it.
RTM_CLOCK_LEGALITY_CHECK::~RTM_CLOCK_LEGALITY_CHECK() = default;

bool RTM_CLOCK_LEGALITY_CHECK::handle_conflicts(const RTM_RETIMING_SOLUTION* solution)
{
    // Reset here and not in fix_single_clock_overuse, so that the count adds up over all regions
    // handled in one pass.
    m_num_unfixable_regions = 0;
    // Must come before detection, which judges the clock map filled here.
    populate_clock_map(solution);
    return detect_clock_overuse(solution);
}

// All or nothing: the first unacceptable slot ends the test. On false, `kept` may hold the ids
// accepted so far, for example 12 and 15 from the list 12, 15, -1, so the caller must not use it
// then.
bool RTM_CLOCK_LEGALITY_CHECK::l_victim_slots(const RTM_DRIX_CONFLICT::CLOCK_SLOTS& element,
                                              std::vector<int>& kept) const
{
    const std::string clock = rtm_clock_invert_pair_name(element.first);
    // The caller reuses one vector for all clocks; without the clear, slots of an earlier clock
    // would be restricted along with this one's.
    kept.clear();
    for (const int slot_id : element.second) {
        if (slot_id == RTM_DRIX_SLOT::INVALID_SLOT_ID) {
            RTM_DBG::msg("Skipping clock %s; victim slot %d is not identifiable", clock.c_str(), slot_id);
            return false;
        }
        const RTM_DRIX_SLOT slot = m_drix_slot_mgr->get_slot_from_slot_id(slot_id);
        switch (slot.get_type()) {
            case RTM_NODE_TYPE_ITERM:
            case RTM_NODE_TYPE_RE: {
                // A negative id means no edge, and it has to be caught before the cast to unsigned
                // below.
                const int edge_id = m_dual_graph->find_edge(slot);
                if (edge_id < 0) {
                    RTM_DBG::msg("Skipping clock %s; victim slot %s not in dual graph", clock.c_str(),
                                 slot.get_string(*m_drix_slot_mgr).c_str());
                    return false;
                }
                // An edge that must hold at least one register cannot also be barred from holding
                // any, so the clock has to stay.
                if (m_dual_graph->get_edge(static_cast<unsigned int>(edge_id)).get_reg_min() > 0) {
                    if (l_verbose_channel())
                        RTM_DBG::msg("Skipping victim slot slot %s because min_reg > 0",
                                     slot.get_string(*m_drix_slot_mgr).c_str());
                    return false;
                }
                // The pre-placed test applies to routing-element slots; an ITERM slot is accepted
                // without it.
                if (slot.get_type() == RTM_NODE_TYPE_RE && slot.is_drix_pre_placed()) {
                    if (l_verbose_channel())
                        RTM_DBG::msg("Skipping victim slot slot %s because is pre-placed",
                                     slot.get_string(*m_drix_slot_mgr).c_str());
                    return false;
                }
                kept.push_back(slot_id);
                break;
            }
            case RTM_NODE_TYPE_BURIED:
                if (l_verbose_channel())
                    RTM_DBG::msg("Skipping victim slot slot %s because is buried",
                                 slot.get_string(*m_drix_slot_mgr).c_str());
                return false;
            // Printed without the verbose setting, unlike the buried case, and with the slot's gid
            // in place of its slot id.
            case RTM_NODE_TYPE_UNKNOWN:
                RTM_DBG::msg("Skipping clock %s; victim slot %d is not identifiable", clock.c_str(),
                             static_cast<int>(slot.get_re_gid()));
                return false;
            // An FF slot is reported as an internal error, not treated as a reason to pass over
            // the clock.
            case RTM_NODE_TYPE_FF:
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                "Do not support clock pulse restrictions on FF slot %s",
                                                slot.get_string(*m_drix_slot_mgr).c_str());
            default:
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                "Unexpected slot in clock pulse restriction check: %s",
                                                slot.get_string(*m_drix_slot_mgr).c_str());
        }
    }
    return true;
}

// Walks the clocks in ranked order until enough have left. With an excess of 2 and clocks of 3, 1
// and 2 slots, the clocks with 1 and 2 slots are taken; if the 1-slot clock is refused, the 3-slot
// clock goes in its place.
void RTM_CLOCK_LEGALITY_CHECK::fix_single_clock_overuse(const RTM_DRIX_CONFLICT& conflict)
{
    // This return is needed for more than speed. With zero victims wanted, the counter below would
    // be 1 at its first comparison and never equal 0, so every acceptable clock would be
    // restricted.
    if (conflict.num_excess_clocks == 0) {
        if (l_verbose()) RTM_DBG::msg("no conflicts to fix");
        return;
    }

    // (element, its index in the record)
    std::vector<std::pair<const RTM_DRIX_CONFLICT::CLOCK_SLOTS*, size_t>> order;
    // Pointers into the record are sorted, not the slot lists themselves; the record stays
    // unchanged and must live through the call.
    order.reserve(conflict.illegal_drix_slots.size());
    for (size_t i = 0; i < conflict.illegal_drix_slots.size(); ++i)
        order.emplace_back(&conflict.illegal_drix_slots[i], i);
    if (CFG::RTM_CLOCK_COUNT_RESTRICTIONS_EXTRA_VERBOSE.m_value) {
        RTM_DBG::msg("Overused type %d; clock list:", static_cast<int>(conflict.conflict_type));
        for (const auto& entry : order)
            RTM_DBG::msg("    [%lu]: %s", static_cast<unsigned long>(entry.second),
                         rtm_clock_invert_pair_name(entry.first->first).c_str());
    }

    // Fewest slots first, then the clock's identity (a null clock before any
    // other), the polarity and, last, the record order.
    const auto key = [](const std::pair<const RTM_DRIX_CONFLICT::CLOCK_SLOTS*, size_t>& entry) {
        const RTM_CLOCK_INVERT_PAIR& pair = entry.first->first;
        const CDB_ATOM_OTERM* oterm = pair.clock_oterm;
        // False sorts before true, which puts null clocks first among equal slot counts; the zeros
        // below stand in for fields that cannot be read without a term.
        const bool has_clock = oterm != nullptr;
        const int atom_id = has_clock ? oterm->get_my_node()->get_id() : 0;
        const int port_type = has_clock ? oterm->get_any_usage_as() : 0;
        const unsigned int index = has_clock ? static_cast<uint16_t>(oterm->get_index()) : 0u;
        // Atom id, port type and index identify the clock instead of its address, which could
        // differ between runs. The record index makes each key unique, so std::sort, which is not
        // stable, still has just one possible result.
        return std::make_tuple(entry.first->second.size(), has_clock, atom_id, port_type, index, pair.inverted,
                               entry.second);
    };
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });

    // With an excess of 150 this gives 100 victims, so one call can leave the region with clocks
    // still to remove.
    const uint32_t num_victims = std::min(conflict.num_excess_clocks, l_max_victims_per_region);
    // A record cannot ask for more victims than it lists clocks. The capped number is compared, so
    // an excess of 150 with 120 clocks listed passes.
    if (!(num_victims <= conflict.illegal_drix_slots.size()))
        l_internal_error("num_victims <= conflict.illegal_drix_slots.size()", __LINE__);

    uint32_t victim_clocks = 0;
    std::vector<int> kept;
    for (const auto& entry : order) {
        const RTM_DRIX_CONFLICT::CLOCK_SLOTS& element = *entry.first;
        // Empty lists sort to the front. Counting one as a victim would use up a place without
        // freeing any slot.
        if (element.second.empty()) {
            if (l_verbose())
                RTM_DBG::msg("Skipping empty clock conflict vector for clock %s",
                             rtm_clock_invert_pair_name(element.first).c_str());
            continue;
        }
        if (l_verbose()) RTM_DBG::msg("Victimizing clock %s", rtm_clock_invert_pair_name(element.first).c_str());
        // A refused clock does not count towards num_victims, so the next one in order gets its
        // turn. The message above is printed before this test and does not prove that the clock
        // was restricted.
        if (!l_victim_slots(element, kept)) continue;
        for (const int slot_id : kept) {
            if (l_verbose())
                RTM_DBG::msg("Making SLOT %s a bridge",
                             m_drix_slot_mgr->get_slot_from_slot_id(slot_id).get_string(*m_drix_slot_mgr).c_str());
            // Counts restricted slots, not clocks: a victim with 5 slots adds 5.
            RTM_STATS::INT_STATS[l_stat_locations_disabled].fetch_add(1);
            m_constraint_graph->restrict_used_slot_use(slot_id, RBF_EDGE::RESTRICT_SLOT_USE);
        }
        if (++victim_clocks == num_victims) break;
    }

    // Only a region with no victim at all counts as unfixable; one that needed 3 and found 1 does
    // not, since that restriction already changes the constraint graph.
    if (victim_clocks == 0) {
        ++m_num_unfixable_regions;
        RTM_DBG::msg("Cannot fix clock overuse of type %u: no clock can leave the region", conflict.conflict_type);
    }
}
