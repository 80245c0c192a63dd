// Dual-graph node rules, the prediction-mode node pass and the
// atom-modification rules of the don't-touch store.
#include <string>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/gen/gen_profile_bins.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/restrictions/rtm_dont_touch.h"

#include "rtm/recommendations/rtm_shc.h"
#include "rtm/restrictions/rtm_dont_touch_internal.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/netlist/rtm_netlist.h"

// Works out which dual-graph nodes the retimer must leave alone and stores the reasons as records.
// Two passes share determine_rdg_node_dont_touch: the serial one keys its records by dual-graph
// node id and also freezes nodes in the constraint graph, while the racad one runs in parallel and
// keys by host node id. Host refusal flags go through is_dont_touch_amm, which drops the ignored
// ones, before amm_flag_to_rtm_dt_type turns the rest into reasons. A keeper site stands for a
// slot, which is an edge of the dual graph, so its rules act on the nodes at the edge's ends.
RTM_FILE_INIT();

namespace {

// Atom-modification flags the rules name.
enum : unsigned int
{
    // These values are bit positions, not masks: AMM_FLAG_PRESERVE is 3, so its mask is l_flag(3)
    // = 8. Combining the enumerators directly with | would select the wrong flags.
    AMM_FLAG_1 = 1,
    AMM_FLAG_USER_DONT_TOUCH = 2,
    AMM_FLAG_PRESERVE = 3,
    AMM_FLAG_P2C = 4,
    AMM_FLAG_6 = 6,
    AMM_FLAG_DRIVES_CLOCK = 8,
    AMM_FLAG_10 = 10,
    AMM_FLAG_16 = 16,
    AMM_FLAG_TRANSITIVE_DRIVES_ASYNC_SIGNALS = 31,
    AMM_FLAG_IS_SYNCHRONIZATION_REGISTER = 35,
    AMM_FLAG_37 = 37,
    AMM_FLAG_DONT_RETIME = 38,
    // Upper bound of the scans over flag numbers 0 to 39. Since positions go past 31, masks have
    // to be built in 64 bits, which is why l_flag shifts 1ull.
    AMM_NUM_FLAGS = 40,
};

// Per-instance settings the rules read.
constexpr int ACF_ADD_PIPELINING_COUNT = 1226;

// The reasons the Skyhop exploration may not relax (every type 0 to 58
// except 1, 2, 20, 41 and 54), as loaded.

constexpr unsigned long long l_flag(unsigned int n) { return 1ull << n; }

bool l_verbose() { return RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value; }

// Lines that also need the host debug channel.
bool l_channel_verbose() { return l_verbose() && MSG_D::debug_messages_enabled("RTM", 2); }

std::string l_atom_path(const CDB_ATOM_NODE* atom)
{
    // A null atom gives an empty string, so log lines can be built without a check at the call. An
    // atom without an instance name falls back to its own path string.
    if (atom == nullptr) return std::string();
    const HDB_INSTANCE_NAME* inst = atom->get_instance_name();
    return inst != nullptr ? inst->get_hpath_to_root() : atom->get_string_hpath();
}

// The atom behind a node: of its output term, else (when asked) of its
// input term, else the view's answer.
const CDB_ATOM_NODE* l_node_atom(RNL_NODE_P node, const RNL_NETLIST* rnl, bool with_iterm)
{
    // The first term found settles the answer, even if its get_my_node gives null; the later
    // sources are not tried then.
    if (const CDB_ATOM_OTERM* oterm = node.get_oterm()) return oterm->get_my_node();
    if (with_iterm)
        if (const CDB_ATOM_ITERM* iterm = node.get_iterm()) return iterm->get_my_node();
    return rnl->get_atom_from_node(node);
}

// The dual-graph edge of a keeper site's slot (by the dual graph's own slot
// manager), -1 for none.
int l_keeper_edge(RNL_NODE_P keeper, const RTM_DUAL_GRAPH* dual_graph)
{
    // The slot manager comes from the dual graph and not from the store's m_slot_mgr, because the
    // slot id found here is looked up among that graph's edges.
    const RTM_DRIX_SLOT_MGR& slot_mgr = dual_graph->get_drix_slot_mgr();
    if (slot_mgr.get_anchor_node_from_keeper_site(keeper) == nullptr) return -1;
    const int edge_id = dual_graph->find_edge(slot_mgr.get_id_from_keeper_site(keeper));
    // A negative id is an ordinary answer for a slot without an edge and goes back to the caller.
    // A non-negative id that the graph does not accept is an internal error.
    if (edge_id >= 0 && !dual_graph->is_valid_edge_id(static_cast<unsigned int>(edge_id)))
        MSG_INTERNAL_ERROR::report("is_valid_edge_id(edge_id)", "RTM", __FILE__, __LINE__);
    return edge_id;
}

const RDG_NODE& l_rdg_node(const RTM_DUAL_GRAPH* dual_graph, unsigned int id)
{
    // Ids are unsigned, so this one comparison also catches an invalid id that is larger than the
    // node count.
    if (id >= dual_graph->get_num_nodes())
        MSG_INTERNAL_ERROR::report("node_id < static_cast<RDG_NODE_ID>(m_nodes.size())", "RTM", __FILE__, __LINE__);
    return dual_graph->get_node(id);
}

// Freezes a node at the host node's retiming value; the host node itself
// and the invalid id are passed over (a slot next to a pin has the host node
// at one end).
void l_make_node_unmovable(RTM_CONSTRAINT_GRAPH* constraint_graph, const RTM_DUAL_GRAPH* dual_graph, unsigned int id)
{
    if (constraint_graph == nullptr || id == RDG_INVALID_NODE_ID) return;
    if (dual_graph->has_host_node() && id == dual_graph->get_host_node_id()) return;
    constraint_graph->make_node_unmovable(id);
}

}  // namespace

// ---------------------------------------------------------------------------
// Flag to reason mapping
// ---------------------------------------------------------------------------

RTM_DONT_TOUCH::TYPE RTM_DONT_TOUCH::amm_flag_to_rtm_dt_type(int flag)
{
    // The numbers on the left are host flag positions, those on the right reason types. Gaps such
    // as 1 and 16 have no reason and end in the internal error below, so is_dont_touch_amm must
    // clear those two before its result is mapped.
    switch (flag) {
        case 2:
            return 1;
        case 3:
            return 2;
        case 4:
            return 3;
        case 5:
            return 4;
        case 6:
            return 5;
        case 8:
            return 6;
        case 10:
            return 7;
        case 25:
            return 8;
        case 26:
            return 9;
        case 27:
            return 10;
        case 28:
            return 11;
        case 30:
            return 12;
        case 31:
            return 13;
        case 32:
            return 14;
        case 35:
            return 15;
        case 37:
            return 16;
        case 38:
            return 17;
        // Flag 39 shares reason 3 with flag 4, so a reason cannot be turned back into one
        // particular flag.
        case 39:
            return 3;
        default:
            break;
    }
    // No return follows this call, so the function relies on the report not coming back.
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unsupported AMM type: %d", flag);
}

RTM_DONT_TOUCH::REASONS RTM_DONT_TOUCH::amm_to_rtm_dt(const GEN_BITSET<unsigned long long>& flags)
{
    // Being a set, the result merges flags that share a reason: flags 4, 8 and 39 give types 3 and
    // 6. A set flag without a reason type raises the internal error of the mapping.
    REASONS types;
    for (unsigned int flag = 0; flag < AMM_NUM_FLAGS; ++flag)
        if (flags.test(flag)) types.set(amm_flag_to_rtm_dt_type(static_cast<int>(flag)));
    return types;
}

// ---------------------------------------------------------------------------
// Atom lists and the unremovable query
// ---------------------------------------------------------------------------

void RTM_DONT_TOUCH_MGR::add_atom_for_rdg_node_id(const CDB_ATOM_NODE* atom, unsigned int rdg_node_id)
{
    // A node without an atom (a retiming-only node) adds nothing.
    if (atom == nullptr) return;
    // The subscript creates the list on the first atom for this id. The scan below keeps a list
    // free of duplicates and in order of first arrival, at a cost linear in its length, since
    // several nodes may report the same atom for one dual-graph node.
    std::vector<const CDB_ATOM_NODE*>& atoms = m_rdg_node_atoms[rdg_node_id];
    for (const CDB_ATOM_NODE* a : atoms)
        if (a == atom) return;
    atoms.push_back(atom);
}

void RTM_DONT_TOUCH_MGR::add_atom_for_rdg_node_id(RNL_NODE_P node, unsigned int rdg_node_id)
{
    // A node for which the view has no atom arrives at the other overload as null and is dropped
    // there.
    add_atom_for_rdg_node_id(m_rnl_netlist->get_atom_from_node(node), rdg_node_id);
}

const std::vector<const CDB_ATOM_NODE*>* RTM_DONT_TOUCH_MGR::get_atoms_for_rdg_node_id(unsigned int rdg_node_id) const
{
    // The lookup uses find so that a query does not create an empty list. The caller gets a
    // pointer to the stored list itself, not a copy, and null when no atom was recorded for the
    // id.
    auto it = m_rdg_node_atoms.find(rdg_node_id);
    return it == m_rdg_node_atoms.end() ? nullptr : &it->second;
}

bool RTM_DONT_TOUCH_MGR::is_node_unremoveable_dont_touch(RNL_NODE_P node) const
{
    // Slot records are found by the id of the keeper site, so another kind of node has no slot
    // record to ask about and answers false.
    if (!m_slot_mgr.is_node_keeper_site(node)) return false;
    const RTM_DONT_TOUCH* dt = get_dont_touch(m_slot_mgr.get_id_from_keeper_site(node));
    if (dt == nullptr) return false;
    // One reason inside the mask is enough. A keeper site whose reasons all lie outside it has a
    // record and still answers false here.
    const uint64_t mask =
        RTM_CFG::RTM_ENABLE_SKYHOP_COMPILE ? RTM_SHC::s_non_shc_dt_reasons : RTM_DONT_TOUCH::s_unremoveable_dt_reasons;
    return (dt->m_types.to_ullong() & mask) != 0;
}

// Widens the question from one slot to a dual-graph node: true if a slot on an outgoing or
// incoming edge is unremovable, or else if the node has a don't-touch of its own. The scan stops
// at the first slot that says yes.
bool RTM_DONT_TOUCH_MGR::is_dont_touch_unremoveable_extended(const RTM_DUAL_GRAPH* dual_graph,
                                                             unsigned int rdg_node_id) const
{
    const RDG_NODE& node = l_rdg_node(dual_graph, rdg_node_id);
    auto slot_answers = [&](unsigned int offset) {
        const unsigned int edge_id = dual_graph->get_combined_edge_from_offset(offset);
        if (!dual_graph->is_valid_edge_id(edge_id))
            MSG_INTERNAL_ERROR::report("is_valid_edge_id(edge_id)", "RTM", __FILE__, __LINE__);
        // The slot id is also the node id of the slot's anchor, so it goes straight into
        // find_node. The anchor then leads to the keeper site, which is the handle that
        // is_node_unremoveable_dont_touch expects. A missing anchor is an internal error, a
        // missing keeper just means no.
        const int slot_id = dual_graph->get_edge(edge_id).get_drix_slot_id();
        const RNL_NODE_P anchor = m_rnl_netlist->find_node(slot_id);
        if (!anchor.is_present()) MSG_INTERNAL_ERROR::report("anchor_node != nullptr", "RTM", __FILE__, __LINE__);
        if (!m_slot_mgr.is_node_anchor_site(anchor))
            MSG_INTERNAL_ERROR::report("is_node_anchor_site(anchor_node)", "RTM", __FILE__, __LINE__);
        const RNL_NODE_P keeper = m_slot_mgr.get_keeper_site_from_anchor_node(anchor);
        return keeper.is_present() && is_node_unremoveable_dont_touch(keeper);
    };
    for (unsigned int i = node.out_begin(); i < node.out_end(); ++i)
        if (slot_answers(i)) return true;
    for (unsigned int i = node.in_begin(); i < node.in_end(); ++i)
        if (slot_answers(i)) return true;
    return is_dont_touch(rdg_node_id);
}

// ---------------------------------------------------------------------------
// Atom-modification rules
// ---------------------------------------------------------------------------

bool RTM_DONT_TOUCH_MGR::is_dont_touch_amm(const TDB_NODE* tdb_node, const CDB_ATOM_NODE* atom,
                                           const AMM_ATOM_MOD_MANAGER* amm, GEN_BITSET<unsigned long long>* amm_reasons,
                                           GEN_BITSET<unsigned long long>* ignored) const
{
    // The reasons are both the output of the host query and the input of the masking below, so the
    // caller must supply the set; ignored is optional and may be null.
    if (amm_reasons == nullptr) MSG_INTERNAL_ERROR::report("amm_reasons != nullptr", "RTM", __FILE__, __LINE__);
    // Without an atom or a manager there is nothing to ask. The ignored set is cleared on this
    // path but amm_reasons keeps what the caller had in it, so read it only after a true result.
    if (atom == nullptr || amm == nullptr) {
        if (ignored != nullptr) ignored->reset();
        return false;
    }
    if (amm->is_modification_allowed(atom, RTM_DT_AMM_RETIME_MOD_KIND, RTM_DT_AMM_REQUESTER, amm_reasons, 0, 0)) {
        if (ignored != nullptr) ignored->reset();
        return false;
    }
    // The rules below test this snapshot of the raised flags and gather what to drop in mask.
    // Masking one flag therefore does not hide it from a later rule, and the order of the rules
    // does not change the result.
    const unsigned long long present = amm_reasons->to_ullong();
    auto has = [present](unsigned int flag) { return (present & l_flag(flag)) != 0; };
    // Turns off just the block of exemptions guarded by it further down. The exemptions with their
    // own settings and the pipelining one still apply in early retiming.
    const bool honor_all = m_is_early_rtm && RTM_CFG::RTM_EARLY_RETIMING_HONOR_ALL_AMM.m_value;

    // Flag 16 is dropped in all cases. It has no reason type, so letting it through would raise
    // the internal error in amm_flag_to_rtm_dt_type.
    unsigned long long mask = l_flag(AMM_FLAG_16);
    if (RTM_CFG::RTM_AMM_IGNORE_DRIVES_CLOCK.m_value) mask |= l_flag(AMM_FLAG_DRIVES_CLOCK);
    if (RTM_CFG::RTM_AMM_IGNORE_USER_DONT_TOUCH.m_value)
        mask |= l_flag(AMM_FLAG_USER_DONT_TOUCH) | l_flag(AMM_FLAG_PRESERVE);
    if (RTM_CFG::RTM_AMM_IGNORE_DONT_RETIME.m_value) mask |= l_flag(AMM_FLAG_DONT_RETIME);
    if (RTM_CFG::RTM_AMM_IGNORE_IS_SYNCHRONIZATION_REGISTER.m_value)
        mask |= l_flag(AMM_FLAG_IS_SYNCHRONIZATION_REGISTER);
    if (RTM_CFG::RTM_AMM_IGNORE_LUTRAM_USER_DONT_TOUCH.m_value && rtm_is_lutram_reg(atom)) {
        mask |= l_flag(AMM_FLAG_USER_DONT_TOUCH) | l_flag(AMM_FLAG_PRESERVE);
        if (l_verbose())
            RTM_DBG::msg("Ignoring AMM_FLAG_USER_DONT_TOUCH and AMM_FLAG_PRESERVE on %s ",
                         rtm_tdb_node_name(tdb_node).c_str());
    }
    // Flag 1 masks the user don't-touch flag and has no reason type of its
    // own: it goes too.
    if (has(AMM_FLAG_1)) mask |= l_flag(AMM_FLAG_USER_DONT_TOUCH) | l_flag(AMM_FLAG_1);

    if (!honor_all) {
        // These three do have reason types (5, 7 and 16) but count only when honor_all is set.
        mask |= l_flag(AMM_FLAG_6) | l_flag(AMM_FLAG_10) | l_flag(AMM_FLAG_37);
        const bool skyhop = m_ksf != nullptr && (m_ksf->m_is_skyhop_flow || m_ksf->m_is_skyhop_emulate_enabled);
        // The host flag is transitive and may be raised with no clear that matters. The fan-out
        // walk is the costly part, so it comes last, after the two cheap tests.
        if (has(AMM_FLAG_TRANSITIVE_DRIVES_ASYNC_SIGNALS) && skyhop && !drives_at_least_one_real_aclear(tdb_node)) {
            mask |= l_flag(AMM_FLAG_TRANSITIVE_DRIVES_ASYNC_SIGNALS);
            if (l_verbose())
                RTM_DBG::msg("Ignoring AMM_FLAG_TRANSITIVE_DRIVES_ASYNC_SIGNALS on %s because doesn't drive any "
                             "aclears",
                             rtm_tdb_node_name(tdb_node).c_str());
        }
        if (RTM_CFG::RTM_AMM_IGNORE_IS_P2C.m_value && has(AMM_FLAG_P2C) && rtm_is_c2p_p2c(atom)) {
            // Flag 4 is waived just for an atom that is locked. Without the lock the flag stays in
            // force as a reason, and the assertion names the atom.
            const bool locked = rtm_is_locked_by_a2c(atom);
            if (locked)
                mask |= l_flag(AMM_FLAG_P2C);
            else
                RTM_DEV_ASSERT(locked, "atom %s has p2c flag but is not retimer-locked", l_atom_path(atom).c_str());
        }
    }

    // Needs both user flags raised: an atom with flag 2 alone keeps it even if a pipelining count
    // is assigned. In racad mode the extra setting must be on as well, and in depop mode the rule
    // is off.
    if (RTM_CFG::RTM_SUPPORT_ADD_PIPELINING.m_value && !m_depop_mode && has(AMM_FLAG_USER_DONT_TOUCH) &&
        has(AMM_FLAG_PRESERVE) && (RTM_CFG::RTM_RACAD_ADD_PIPELINING_IGNORE_PRESERVE.m_value || !m_racad_mode)) {
        const TDB_NETLIST* netlist = m_rnl_netlist != nullptr ? m_rnl_netlist->get_tdb_netlist() : nullptr;
        // The atom is looked up again from the timing node rather than taken from the parameter,
        // and this one decides both modifiability and the assignment. With no node or no host
        // netlist the exemption does not apply.
        const CDB_ATOM_NODE* host_atom =
            tdb_node != nullptr && netlist != nullptr ? tdb_get_atom_from_node(netlist, tdb_node) : nullptr;
        if (host_atom != nullptr && host_atom->is_modifiable()) {
            int count = 0;
            // Both a found option and a count of at least 1 are required, so an explicit 0 leaves
            // the user flags in force.
            if (RTM_KSF::get_node_int_option(host_atom->get_instance_name(),
                                             static_cast<ACF_VARIABLE_TYPE_ENUM>(ACF_ADD_PIPELINING_COUNT), count) &&
                count >= 1) {
                mask |= l_flag(AMM_FLAG_USER_DONT_TOUCH) | l_flag(AMM_FLAG_PRESERVE);
                if (l_channel_verbose())
                    RTM_DBG::msg("Ignoring AMM_FLAG_PRESERVE and AMM_FLAG_USER_DONT_TOUCH on %s because node has "
                                 "add_pipelining ksf assigned",
                                 rtm_tdb_node_name(tdb_node).c_str());
            }
        }
    }

    // Intersecting with present reports just the flags that were really raised and dropped. With
    // flags 1, 2 and 3 raised and no exemption but the flag 1 rule, present is 14, ignored becomes
    // 6 (flags 1 and 2), amm_reasons becomes 8 (flag 3) and the result is true. With flag 16 alone
    // the result is false.
    if (ignored != nullptr) ignored->assign(mask & present);
    amm_reasons->assign(present & ~mask);
    return amm_reasons->any();
}

void RTM_DONT_TOUCH_MGR::determine_dont_touch_amm(const TDB_NODE* tdb_node, const CDB_ATOM_NODE* atom,
                                                  const AMM_ATOM_MOD_MANAGER* amm, RTM_DONT_TOUCH& dt) const
{
    GEN_BITSET<unsigned long long> flags;
    // False leaves dt as it was. After true the remaining flags are free of 1 and 16, as the
    // mapping in the loop below needs.
    if (!is_dont_touch_amm(tdb_node, atom, amm, &flags, nullptr)) return;
    for (unsigned int flag = 0; flag < AMM_NUM_FLAGS; ++flag)
        if (flags.test(flag)) dt.add_type(RTM_DONT_TOUCH::amm_flag_to_rtm_dt_type(static_cast<int>(flag)));
    if (l_verbose()) RTM_DBG::msg("  atom %d (%s) is dont touch", atom->get_id(), l_atom_path(atom).c_str());
    // An instance setting can mark the user directives as kept or ignored. The reasons stay in
    // m_types either way; the choice is noted beside them in the preserved or ignored set.
    if ((dt.m_types.test(RTM_DONT_TOUCH::DT_USER_DONT_TOUCH) || dt.m_types.test(RTM_DONT_TOUCH::DT_PRESERVE)) &&
        m_ksf != nullptr) {
        ACF_ENUM_VALUE_ENUM value = static_cast<ACF_ENUM_VALUE_ENUM>(RTM_DT_ACF_IGNORE);
        if (m_ksf->shc_user_preserve(atom->get_instance_name(), value, nullptr)) {
            // Both user types are marked together, even when just one of them is set in m_types,
            // so a type that is absent from the record can still have its bit here.
            const uint64_t user_types =
                (uint64_t{1} << RTM_DONT_TOUCH::DT_USER_DONT_TOUCH) | (uint64_t{1} << RTM_DONT_TOUCH::DT_PRESERVE);
            if (static_cast<int>(value) == RTM_DT_ACF_KEEP) {
                dt.m_user_preserved_types |= user_types;
                if (l_verbose())
                    RTM_DBG::msg("   atom %d (%s) KSF: never masking user directive", atom->get_id(),
                                 l_atom_path(atom).c_str());
            } else {
                dt.m_user_ignored_types |= user_types;
                if (l_verbose())
                    RTM_DBG::msg("   atom %d (%s) KSF: ignoring user directive", atom->get_id(),
                                 l_atom_path(atom).c_str());
            }
        }
    }
}

bool RTM_DONT_TOUCH_MGR::drives_at_least_one_real_aclear(const TDB_NODE* tdb_node) const
{
    // A null node counts as driving no clear, which lets the caller drop the transitive flag for
    // it.
    if (tdb_node == nullptr) return false;
    KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> visited;
    return drives_at_least_one_real_aclear_helper(tdb_node, visited);
}

bool RTM_DONT_TOUCH_MGR::drives_at_least_one_real_aclear_helper(
    const TDB_NODE* tdb_node, KTL_HASH_SET_LITE<int, KTL_OPS<int, void>>& visited) const
{
    const TDB_NETLIST* netlist = m_rnl_netlist != nullptr ? m_rnl_netlist->get_tdb_netlist() : nullptr;
    // Depth first through combinational fan-outs with an explicit stack, in
    // the order of a recursive walk.
    std::vector<TDB_EDGE_ITER> stack;
    // A node is marked when it is entered, not when it is finished, so a combinational loop ends
    // and reconvergent paths are walked once.
    auto enter = [&](const TDB_NODE* n) {
        if (visited.exists(n->get_id())) return;
        visited.insert(n->get_id());
        stack.push_back(n->begin_fanout());
    };
    enter(tdb_node);
    while (!stack.empty()) {
        TDB_EDGE_ITER& it = stack.back();
        // An edge id of -1 marks the end of this node's fan-outs; popping it resumes the parent
        // where it left off.
        if (it.m_edge_id == -1) {
            stack.pop_back();
            continue;
        }
        const TDB_EDGE* edge = *it;
        // Step on before looking at the destination: enter may grow the stack and move its
        // elements, which leaves this reference dangling. It must not be used after that call.
        ++it;
        const TDB_NODE* dst = netlist != nullptr ? edge->get_dst_node(netlist) : edge->get_dst_node();
        if (dst == nullptr || dst->is_pin()) continue;
        // Only combinational nodes are passed through. A register or latch ends the path, whether
        // or not it turns out to have a real clear.
        if (!dst->is_reg_or_latch()) {
            enter(dst);
            continue;
        }
        // Data or clock arrival at a register does not count; the edge has to enter through the
        // asynchronous or combinational kind of input.
        if (edge->get_fanin_type() != TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB) continue;
        const CDB_ATOM_NODE* atom = netlist != nullptr ? tdb_get_atom_from_node(netlist, dst) : nullptr;
        ACF_ENUM_VALUE_ENUM value = static_cast<ACF_ENUM_VALUE_ENUM>(RTM_DT_ACF_IGNORE);
        const bool applies =
            m_ksf != nullptr &&
            m_ksf->shc_asynch_clear(atom != nullptr ? atom->get_instance_name() : nullptr, value, nullptr);
        // A clear is real unless a setting was found and says something other than keep. With no
        // settings object or no assignment applies is false, so the clear counts, which is the
        // cautious answer.
        if (!applies || static_cast<int>(value) == RTM_DT_ACF_KEEP) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Dual-graph node rules
// ---------------------------------------------------------------------------

bool RTM_DONT_TOUCH_MGR::determine_rdg_node_dont_touch(RNL_NODE_P node, const AMM_ATOM_MOD_MANAGER* amm,
                                                       RTM_DONT_TOUCH& dt) const
{
    // The rules from here on add up instead of stopping at the first hit, so one record can carry
    // several reasons. The function sets no key in dt; the calling pass fills in the id that fits
    // its own store.
    if ((node.get_flags() & TDB_NODE_FLAG_SCC) != 0) {
        if (l_channel_verbose())
            RTM_DBG::msg("non-slot rnl_node %d (%s) is part of scc... don't touch", node.get_id(),
                         node.get_string_name(m_rnl_netlist).c_str());
        rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_NON_SLOT_SCC);
    }
    const CDB_ATOM_OTERM* oterm = node.get_oterm();
    // Input terms are left out of this lookup, unlike in determine_rdg_node_edge_dont_touch, which
    // asks for them too.
    const CDB_ATOM_NODE* atom = l_node_atom(node, m_rnl_netlist, false);
    if (m_racad_mode) determine_dont_touch_partitions(atom, dt, true);
    if (!RTM_CFG::RTM_RETIME_LMS.m_value && atom != nullptr && atom->is_logic_module()) {
        if (l_channel_verbose())
            RTM_DBG::msg("rnl_node %d (%s) is part of logic module... don't touch", node.get_id(),
                         node.get_string_name(m_rnl_netlist).c_str());
        rtm_dt_add_type_strict(dt, RTM_DONT_TOUCH::DT_LOGIC_MODULE);
    }
    determine_dont_touch_lacework_synthesis(atom, dt);
    m_global_net_helper.determine_dont_touch_global_nets(node, dt, m_rnl_netlist);
    // The host query is made just for nodes with an output term that belongs to an atom. Such a
    // node must have a timing node behind it, so a null one is an internal error and not a skipped
    // rule.
    if (oterm != nullptr && oterm->get_my_node() != nullptr && !RTM_CFG::RTM_IGNORE_AMM_DT_FOR_RDG_NODES.m_value) {
        const TDB_NODE* tdb_node = rtm_dt_tdb_node_of(node);
        if (tdb_node == nullptr) MSG_INTERNAL_ERROR::report("tdb_node != nullptr", "RTM", __FILE__, __LINE__);
        determine_dont_touch_amm(tdb_node, oterm->get_my_node(), amm, dt);
    }
    return dt.m_types.any();
}

void RTM_DONT_TOUCH_MGR::determine_rdg_node_edge_dont_touch(RNL_NODE_P node, RTM_DUAL_GRAPH* dual_graph,
                                                            RTM_CONSTRAINT_GRAPH* constraint_graph,
                                                            const NODE_TO_RDG_NODE_ID& node_to_rdg)
{
    if (m_racad_mode) MSG_INTERNAL_ERROR::report("!m_racad_mode", "RTM", __FILE__, __LINE__);
    RTM_ASSERT(dual_graph != nullptr);
    const bool keeper_site = dual_graph->get_drix_slot_mgr().is_node_keeper_site(node);
    auto freeze = [&](unsigned int id) { l_make_node_unmovable(constraint_graph, dual_graph, id); };

    // Two independent rules follow. The first covers read-only atoms and always runs; the second
    // covers multiple fan-in or fan-out and depends on a setting.
    const CDB_ATOM_NODE* atom = l_node_atom(node, m_rnl_netlist, true);
    if (atom != nullptr && !atom->is_modifiable()) {
        RTM_DONT_TOUCH dt;
        determine_dont_touch_partitions(atom, dt, true);
        std::vector<unsigned int> ids;
        // A read-only register in a slot pins both ends of the slot's edge, since moving either
        // end would change what sits on the edge. Elsewhere the node's own dual-graph node is
        // pinned. A slot without an edge, or a node without an id, leaves the list empty.
        if (keeper_site) {
            const int edge_id = l_keeper_edge(node, dual_graph);
            if (edge_id >= 0) {
                const RDG_EDGE& edge = dual_graph->get_edge(static_cast<unsigned int>(edge_id));
                ids.push_back(edge.get_src_node_id());
                ids.push_back(edge.get_dst_node_id());
            }
        } else {
            const unsigned int id = node_to_rdg.get_id(node);
            if (id != RDG_INVALID_NODE_ID) ids.push_back(id);
        }
        for (unsigned int id : ids) {
            if (l_channel_verbose()) RTM_DBG::msg("Setting read-only dt for rdg node id %d", static_cast<int>(id));
            if (dt.m_tdb_node_id != TDB_ILLEGAL_ID)
                MSG_INTERNAL_ERROR::report("m_tdb_node_id == TDB_ILLEGAL_ID", "RTM", __FILE__, __LINE__);
            // The same reasons are stored once per end, with just the key changed between the
            // adds.
            dt.m_rdg_node_id = id;
            add_dont_touch(dt);
            add_atom_for_rdg_node_id(atom, id);
            freeze(id);
        }
    }

    if (!RTM_CFG::RTM_NO_RETIME_ACROSS_FANIN_FANOUT.m_value) return;

    // Marks a dual-graph node as constant, then asks the store whether that made it a don't-touch.
    // The atom is recorded and the node frozen only on a yes, so the constraint graph stays in
    // step with the records.
    auto constant = [&](unsigned int id, RNL_NODE_P at) {
        add_constant(id);
        if (is_dont_touch(id)) {
            add_atom_for_rdg_node_id(at, id);
            freeze(id);
        }
    };
    if (!keeper_site) {
        const unsigned int id = node_to_rdg.get_id(node);
        if (id == RDG_INVALID_NODE_ID) return;
        const RDG_NODE& rdg_node = l_rdg_node(dual_graph, id);
        // A single edge counts as several when that side has variable latency: two in-edges
        // qualify, one in-edge with IN_VLAT qualifies, one plain in-edge or none does not. The
        // output side works alike with OUT_VLAT.
        const bool multi_in =
            rdg_node.num_in_edges() > 1 || (rdg_node.num_in_edges() == 1 && rdg_node.is_variable_latency_type(IN_VLAT));
        const bool multi_out = rdg_node.num_out_edges() > 1 ||
                               (rdg_node.num_out_edges() == 1 && rdg_node.is_variable_latency_type(OUT_VLAT));
        if (multi_in || multi_out) {
            if (l_verbose())
                RTM_DBG::msg("> 1 input/output for rdg_node %d from rnl_node %d (%s)... don't touch",
                             static_cast<int>(id), node.get_id(), node.get_string_name(m_rnl_netlist).c_str());
            constant(id, node);
        }
        return;
    }

    // Synchronous fan-ins of a register or latch, every fan-in otherwise.
    int fanins = 0;
    // The range is counted by walking it; just whether there is more than one matters below.
    const RNL_EDGE_RANGE synch = node.synch_edges(m_rnl_netlist);
    for (RNL_EDGE_ITER it = synch.first; it != synch.second; ++it) ++fanins;
    const bool single_input = fanins <= 1;
    const bool single_output = node.fanout_edges_size(m_rnl_netlist) <= 1;
    const int edge_id = l_keeper_edge(node, dual_graph);
    if (edge_id < 0) return;
    const RDG_EDGE& edge = dual_graph->get_edge(static_cast<unsigned int>(edge_id));
    const unsigned int src = edge.get_src_node_id();
    const unsigned int dst = edge.get_dst_node_id();
    // For a slot the offending side picks the end: several inputs hold the source node of the
    // edge, several outputs the destination. A register with two fan-ins and one fan-out holds the
    // source and leaves the destination to the other rules.
    if (!single_input && src != RDG_INVALID_NODE_ID) {
        if (l_verbose())
            RTM_DBG::msg("> 1 input for rnl_node %d (%s) (rdg %d)... don't touch", node.get_id(),
                         node.get_string_name(m_rnl_netlist).c_str(), static_cast<int>(src));
        constant(src, node);
    }
    if (!single_output && dst != RDG_INVALID_NODE_ID) {
        if (l_verbose())
            RTM_DBG::msg("> 1 output for rnl_node %d (%s) (rdg %d)... don't touch", node.get_id(),
                         node.get_string_name(m_rnl_netlist).c_str(), static_cast<int>(dst));
        constant(dst, node);
    }
}

void RTM_DONT_TOUCH_MGR::determine_rdg_node_dont_touches(RTM_DUAL_GRAPH* dual_graph,
                                                         RTM_CONSTRAINT_GRAPH* constraint_graph,
                                                         const NODE_TO_RDG_NODE_ID& node_to_rdg,
                                                         AMM_ATOM_MOD_MANAGER* amm)
{
    GEN_SCOPED_PROFILE_BIN bin("determine_rdg_node_dont_touches", "RTM");
    if (!(constraint_graph != nullptr || m_racad_mode))
        MSG_INTERNAL_ERROR::report("constraint_graph != nullptr || m_racad_mode", "RTM", __FILE__, __LINE__);
    RTM_ASSERT(dual_graph != nullptr);
    // Named so that the scope lasts until the function returns; an unnamed temporary would end on
    // this line, before the host queries in the loop.
    const RTM_AMM_RULE_MODE_SCOPE rule_mode(amm);

    const RTM_NETLIST* rtm_netlist = m_rnl_netlist->get_rtm_netlist();
    const TDB_NETLIST* tdb_netlist = m_rnl_netlist->get_tdb_netlist();
    // Ids run over the retiming netlist when there is one, otherwise over the host netlist, and
    // over nothing when both are absent. Ids in the range may have no node, hence the presence
    // test in the loop.
    const int n = rtm_netlist != nullptr ? rtm_netlist->get_num_nodes()
                                         : (tdb_netlist != nullptr ? tdb_netlist->get_node_count() : 0);
    for (int id = 0; id < n; ++id) {
        const RNL_NODE_P node = m_rnl_netlist->find_node(id);
        if (!node.is_present()) continue;
        // This has to come before the keeper-site skip, because it is the step that handles keeper
        // sites; the node rules below are for nodes outside slots.
        determine_rdg_node_edge_dont_touch(node, dual_graph, constraint_graph, node_to_rdg);
        if (m_slot_mgr.is_node_keeper_site(node)) continue;
        const unsigned int rdg_id = node_to_rdg.get_id(id);
        if (rdg_id == RDG_INVALID_NODE_ID) continue;
        RTM_DONT_TOUCH dt;
        if (!determine_rdg_node_dont_touch(node, amm, dt)) continue;
        // A record is keyed by one kind of id. The rules must have left the host id unset before
        // the dual-graph id goes in.
        if (dt.m_tdb_node_id != TDB_ILLEGAL_ID)
            MSG_INTERNAL_ERROR::report("m_tdb_node_id == TDB_ILLEGAL_ID", "RTM", __FILE__, __LINE__);
        dt.m_rdg_node_id = rdg_id;
        add_atom_for_rdg_node_id(node, rdg_id);
        add_dont_touch(dt);
        // The freeze follows the store's answer after the add, not the mere fact that dt holds
        // reasons.
        if (is_dont_touch(rdg_id)) l_make_node_unmovable(constraint_graph, dual_graph, rdg_id);
    }
}

// ---------------------------------------------------------------------------
// Prediction-mode node pass
// ---------------------------------------------------------------------------

void RTM_DONT_TOUCH_MGR::determine_rdg_node_dont_touches_racad_prl(const TDB_NETLIST* netlist,
                                                                   const AMM_ATOM_MOD_MANAGER* amm)
{
    GEN_SCOPED_PROFILE_BIN bin("determine_rdg_node_dont_touches_prl", "RTM");
    if (!m_racad_mode) MSG_INTERNAL_ERROR::report("m_racad_mode", "RTM", __FILE__, __LINE__);
    RTM_ASSERT(netlist != nullptr);
    const int n = netlist->get_node_count();
    // An empty netlist leaves early, before any parallel work is set up.
    if (n <= 0) return;
    const RTM_NETLIST* rtm_netlist = m_rnl_netlist->get_rtm_netlist();
    tbb::task_group_context context;
    // Iterations run concurrently, so handle and dt are local to the body and results meet in
    // add_dont_touch_thread_safe. A rule added to determine_rdg_node_dont_touch must not write
    // shared members without a guard. The grain of 1 is just the smallest split; auto_partitioner
    // picks the actual chunks.
    tbb::parallel_for(
        tbb::blocked_range<int>(0, n, 1),
        [&](const tbb::blocked_range<int>& range) {
            for (int id = range.begin(); id != range.end(); ++id) {
                const TDB_NODE* tdb_node = netlist->get_node(id);
                if (tdb_node == nullptr) continue;
                // The handle starts as a view of the host node and is swapped for the retiming
                // node when a retiming netlist exists. In that case each host node must have a
                // counterpart, and a missing one is an internal error.
                RNL_NODE_P handle(tdb_node);
                if (rtm_netlist != nullptr) {
                    const RTM_NODE* rnl_node = rtm_netlist->rtm_node_from_tdb_node(tdb_node);
                    if (rnl_node == nullptr) MSG_INTERNAL_ERROR::report("rnl_node", "RTM", __FILE__, __LINE__);
                    handle = RNL_NODE_P(rnl_node);
                }
                // Keeper sites are passed over here as in the serial pass; this pass applies the
                // node rules alone and does not touch a constraint graph.
                if (m_slot_mgr.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, handle) != RTM_NODE_TYPE_UNKNOWN) continue;
                RTM_DONT_TOUCH dt;
                if (!determine_rdg_node_dont_touch(handle, amm, dt)) continue;
                if (dt.m_rdg_node_id != RDG_INVALID_NODE_ID)
                    MSG_INTERNAL_ERROR::report("m_rdg_node_id == RDG_INVALID_NODE_ID", "RTM", __FILE__, __LINE__);
                // The key here is the host node id, where the serial pass uses the dual-graph id;
                // the check above makes sure the record does not end up with both.
                dt.m_tdb_node_id = tdb_node->get_id();
                add_dont_touch_thread_safe(dt);
            }
        },
        tbb::auto_partitioner(), context);
}
