// Logic-block slot registers: routing-fabric register sites inside logic
// blocks that retiming fills, keeps or empties.
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_dsym.h"
#include "host/cut/cut_atom_util.h"
#include "host/dbs/dbs_translator.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

using CFG = RTM_CFG;

// Settles the register sites inside logic blocks after retiming: a loop looks up the conversion
// result of a site and then removes the register there, updates it in place, or builds a new one.
// For a new register, the retiming netlist is walked forward from the site to the atom input terms
// it feeds. Those terms must agree on driver and port class, and they yield the base atom and name
// suffix that the insertion step needs. The term list and the suffix are buffers shared by all
// iterations, so the loop clears them before the walk appends to them.
constexpr int l_iport_clr = 6;
constexpr int l_iport_sclr = 30;
constexpr int l_iport_sclr1 = 31;

// Declared noreturn, so the code after a failed check may rely on the tested condition, such as a
// pointer not being null.
[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Port types 30 and 31 are one class.
int l_port_class(int port_type) { return port_type == l_iport_sclr1 ? l_iport_sclr : port_type; }

}  // namespace

// The first conversion entry of a site picks the branch: not a register at the end means removal,
// a register on a pre-placed RE slot means update, and anything else means a new register. Must
// run after early retiming. A site without an entry, or with an empty vector, is an internal error
// rather than a site to skip.
void RTM_ATOM_MGR::handle_lab_drixs(RTM_NVD_DATABASE_BUILDER* nvd, CDB_RE_ROUTING_MODIFIER* modifier)
{
    RTM_PROFILE_BIN bin("RTM_ATOM_MGR::handle_lab_drixs", 0x7FFFFFFFu);
    RTM_DBG::msg("Performing Lab RE-to-FF promotion");
    if (m_flow_state->is_in_early_rtm()) l_internal_error("!m_flow_state->is_in_early_rtm()", __LINE__);
    RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    const DBS_TRANSLATOR translator;
    const bool extra = CFG::RTM_ATOM_MGR_EXTRA_VERBOSE.m_value;

    std::vector<CDB_ATOM_ITERM*> iterms;
    std::string suffix;
    for (const auto& entry : m_lab_gid_to_slot_hash) {
        const unsigned int gid = entry.first;
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(entry.second);
        if (extra) RTM_DBG::msg("    Processing lab drix %u %s", gid, slot.get_detailed_string(slot_mgr).c_str());
        const auto found = m_slot_to_convert_info_vec_hash.find(slot.get_id());
        if (found == m_slot_to_convert_info_vec_hash.end())
            l_internal_error("m_slot_to_convert_info_vec_hash.exists(slot.get_id())", __LINE__);
        const std::vector<RTM_DRIX_CONVERT_INFO> convert_info_vec = found->second;
        if (convert_info_vec.empty()) l_internal_error("!convert_info_vec.empty()", __LINE__);

        // Later entries are not consulted for this choice. A site that ends empty must have
        // exactly one entry, while a site that gets a new register may have more.
        if (!convert_info_vec[0].get_is_reg()) {
            // The site ends without a register.
            if (convert_info_vec.size() != 1) l_internal_error("convert_info_vec.size() == 1", __LINE__);
            if (extra && MSG_D::debug_messages_enabled("RTM", 2))
                RTM_DBG::msg("Removing lab drix %s", slot.get_detailed_string(slot_mgr).c_str());
            CDB_ATOM_NODE* atom = slot.get_atom_node(slot_mgr);
            if (atom == nullptr) l_internal_error("atom != nullptr", __LINE__);
            // Removal is meant for a placed register only, so an atom at this site that is not
            // marked as one stops the run before anything is changed.
            if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true))
                l_internal_error("CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true)", __LINE__);
            // In this flow the atom is turned into a bypass where it stands, and the rip-out and
            // the erasing of its location entry below are both skipped.
            if (m_flow_state->is_force_ea_flow()) {
                convert_ff_to_bypass(atom);
                continue;
            }
            // Read before the rip-out, because the atom is not touched again afterwards and the
            // location is still needed as the key to erase.
            const unsigned int location = static_cast<unsigned int>(atom->get_location_index());
            if (!rip_out_simple_ff_for_bypass(atom, modifier)) l_internal_error("removed", __LINE__);
            // The slot manager must forget the atom at this location too, or a later lookup by
            // location would still lead to the ripped-out register. A missing entry means the two
            // records had already drifted apart.
            if (!slot_mgr.erase_drix_atom_from_gid(location))
                l_internal_error("m_re_gid_to_atom_node_hash.exists(gid)", __LINE__);
            continue;
        }

        // Both conditions are needed: a slot of another type, or an RE slot without a placed
        // register, falls through to the creation path below.
        if (slot.get_type() == RTM_NODE_TYPE_RE && slot.is_drix_pre_placed()) {
            // A register already placed here stays.
            if (CFG::RTM_ATOM_MGR_VERBOSE.m_value)
                RTM_DBG::msg(" RE is a reg converted to reg: %s (count %lu)", slot.get_string(slot_mgr).c_str(),
                             static_cast<unsigned long>(convert_info_vec.size()));
            if (!convert_info_vec[0].get_was_reg()) l_internal_error("convert_info_vec[0].get_was_reg()", __LINE__);
            if (convert_info_vec.size() > 1)
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                "Don't support multiple registers in slot %s",
                                                slot.get_string(slot_mgr).c_str());
            CDB_ATOM_NODE* atom = slot.get_atom_node(slot_mgr);
            if (atom == nullptr) l_internal_error("atom != nullptr", __LINE__);
            if (!CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true))
                l_internal_error("CUT_ATOM_UTIL::is_drix_marked_reg_with_place_check(atom, true)", __LINE__);
            // The atom found through the slot must sit at the slot's own location; otherwise the
            // update below would change a register that belongs to another site.
            if (static_cast<unsigned int>(atom->get_location_index()) != slot.get_re_gid())
                l_internal_error("atom->get_location_index() == slot.get_re_gid_safe()", __LINE__);
            update_ff(atom, convert_info_vec[0]);
            if (CFG::RTM_ENABLE_ONESPIN_FV.m_value) {
                const RTM_RETIME_OFFSETS& offset = m_flow_state->get_retime_offset(slot.get_id());
                CDB_ATOM_OTERM* golden = const_cast<CDB_ATOM_OTERM*>(offset.m_oterm);
                // The vector holds one entry here, so the index comes down to m_dst_r: with
                // m_dst_r 3 it is 3 + 1 - 1 = 3. The same term stands on both sides of the pair
                // because the register stays where it was.
                m_mapping_groups[offset.m_dst_r + static_cast<int>(convert_info_vec.size()) - 1].push_back(
                    {golden, golden, true});
            }
            continue;
        }

        // An existing register should have been taken by the pre-placed branch above, so from here
        // on the site has to start out without one.
        if (convert_info_vec[0].get_was_reg())
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Slot was reg: %s",
                                            slot.get_string(slot_mgr).c_str());
        // The walk appends to this vector and the suffix is built with +=, so leftovers from the
        // previous site would become false sinks and a wrong name.
        iterms.clear();
        suffix.clear();
        CDB_ATOM_NODE* base_atom = nullptr;
        // A missing netlist gives an empty node, so that case and an unknown slot end in the same
        // check below.
        const RNL_NODE_P anchor_node = rnl != nullptr ? rnl->find_node(slot.get_id()) : RNL_NODE_P();
        if (!anchor_node) l_internal_error("anchor_node != nullptr", __LINE__);
        handle_single_lab_drix(gid, anchor_node, iterms, suffix, base_atom, translator);
        // The base atom stays null when the site leads only to registers; no register is then
        // created for it.
        if (base_atom == nullptr) continue;
        if (extra)
            RTM_DBG::msg("Creating drix atom with base_atom %s and suffix %s", base_atom->get_string_hpath().c_str(),
                         suffix.c_str());
        insert_sh_atoms_at_slot(iterms, gid, slot, base_atom, suffix, nvd, false);
    }
    RTM_DBG::msg("Done performing Lab RE-to-FF promotion");
}

// Collects the sinks of one site and derives the base atom and suffix from them. The caller passes
// an empty list, an empty suffix and a null base atom. The null is left in place when the fanout
// ends at registers, which is how the caller learns that there is nothing to insert.
void RTM_ATOM_MGR::handle_single_lab_drix(unsigned int gid, RNL_NODE_P node, std::vector<CDB_ATOM_ITERM*>& iterms,
                                          std::string& suffix, CDB_ATOM_NODE*& base_atom,
                                          const DBS_TRANSLATOR& translator)
{
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    bool reaches_register = false;
    find_iterms_fed_by_the_node(node, iterms, reaches_register);
    const std::string node_name = node.get_string_name(rnl);
    if (reaches_register) {
        // A site may feed registers or atom input terms but not a mixture, since the early return
        // below would drop the terms.
        if (!iterms.empty())
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                            "drix tdb_node %s (gid %d) hit case 410843 but has iterm fanouts",
                                            node_name.c_str(), static_cast<int>(gid));
        return;
    }
    if (iterms.empty())
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "drix tdb_node %s (gid %d) has no iterm fanouts",
                                        node_name.c_str(), static_cast<int>(gid));
    // The bound is inclusive: with is_ht() set, two terms pass and a third is reported; otherwise
    // four pass.
    const size_t limit = m_flow_state->is_ht() ? 2 : 4;
    if (iterms.size() > limit)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "drix tdb_node %s has %lu iterm fanouts",
                                        node_name.c_str(), static_cast<unsigned long>(iterms.size()));

    const CDB_ATOM_ITERM* first = iterms[0];
    const CDB_ATOM_OTERM* ref_source = nullptr;
    int ref_type = -1;
    for (const CDB_ATOM_ITERM* iterm : iterms) {
        if (CFG::RTM_ATOM_MGR_EXTRA_VERBOSE.m_value)
            RTM_DBG::msg("        Found lab drix iterm %s/%s", iterm->get_my_node()->get_string_hpath().c_str(),
                         dsym_enum_to_string<DB_INPUT_PORT_TYPE>(iterm->get_port_type(), 1).c_str());
        const CDB_ATOM_OTERM* source = iterm->get_source(1);
        if (iterm == first) {
            ref_source = source;
            ref_type = iterm->get_port_type();
            // Only the leading term is tested. Type 31 is accepted after a leading type 30,
            // because both map to class 30: the order 30, 31 passes, while 31 in front is
            // reported.
            if (ref_type == l_iport_sclr1)
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Found unsupported sclr1 on %s",
                                                iterm->get_my_node()->get_string_hpath().c_str());
            continue;
        }
        // One register will feed these terms, so they must carry the same signal. Terms that all
        // lack a source compare equal here; the null is caught below only where the driver is
        // needed.
        if (source != ref_source)
            MSG_INTERNAL_ERROR::report_varg(
                "RTM", __FILE__, __LINE__, "drix node %s has iterms driven by multiple oterms (%s and %s)",
                node_name.c_str(), ref_source != nullptr ? ref_source->get_string_hpath().c_str() : "<none>",
                source != nullptr ? source->get_string_hpath().c_str() : "<none>");
        if (l_port_class(iterm->get_port_type()) != l_port_class(ref_type))
            MSG_INTERNAL_ERROR::report_varg(
                "RTM", __FILE__, __LINE__, "drix node %s has iterms of different classes (%s and %s)",
                node_name.c_str(), dsym_enum_to_string<DB_INPUT_PORT_TYPE>(ref_type, 1).c_str(),
                dsym_enum_to_string<DB_INPUT_PORT_TYPE>(iterm->get_port_type(), 1).c_str());
    }

    // For this site type the register is named after the atom that drives the signal, not after
    // the atom that receives it, so a driver must exist.
    if (m_flow_state->drix_slot_mgr()->drix_util().get_lab_drix_type(gid) == 2) {
        if (ref_source == nullptr) l_internal_error("source_oterm", __LINE__);
        base_atom = ref_source->get_my_node();
        suffix = "tesso_reg";
        return;
    }
    base_atom = first->get_my_node();
    // A clear port can be used as a synchronous clear; the name then says so instead of following
    // the port type. Such a register gets the suffix "SCLR_dff".
    if (ref_type == l_iport_clr && CUT_ATOM_UTIL::is_clear_iterm_sclear(first))
        suffix += "SCLR";
    else
        suffix += translator.get_debug_string_name(static_cast<DB_INPUT_PORT_TYPE>(ref_type));
    suffix += "_dff";
}

// Fills iterms by appending and only ever sets reaches_register to true, so the caller must
// initialize both. Paths end at input terms and at registers; other nodes are passed through. The
// starting node is not itself tested for being a register.
void RTM_ATOM_MGR::find_iterms_fed_by_the_node(RNL_NODE_P node, std::vector<CDB_ATOM_ITERM*>& iterms,
                                               bool& reaches_register)
{
    // Depth first in fanout order, with an explicit stack; a node is entered
    // once, so a combinational loop ends.
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    KTL_HASH_SET_LITE<RNL_NODE_P> visited;
    std::vector<std::pair<RNL_EDGE_RANGE, RNL_NODE_P>> stack;
    // The start counts as entered, so a loop that leads back to it is not walked a second time.
    visited.insert(node);
    stack.emplace_back(node.fanouts(rnl), node);
    while (!stack.empty()) {
        RNL_EDGE_RANGE& range = stack.back().first;
        if (range.first == range.second) {
            stack.pop_back();
            continue;
        }
        const RNL_EDGE_P edge = *range.first;
        // Advanced before the edge is handled, so that after a deeper node is finished the walk
        // resumes at the next edge. The reference must not be used after the emplace_back below,
        // which can move the stack's elements.
        ++range.first;
        const RNL_NODE_P from = stack.back().second;
        if (edge == nullptr) l_internal_error("edge != nullptr", __LINE__);
        const RNL_NODE_P dst_node = edge.get_dst_node(rnl);
        if (!dst_node)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "tdb_node %s has edge %d with no dst",
                                            from.get_string_name(rnl).c_str(), edge.get_debug_id());
        // Terms bypass the visited set, so a term reached over two edges is listed twice and
        // counts twice towards the caller's limit.
        if (const CDB_ATOM_ITERM* iterm = dst_node.get_iterm()) {
            iterms.push_back(const_cast<CDB_ATOM_ITERM*>(iterm));
            continue;
        }
        if (dst_node.get_oterm() != nullptr) l_internal_error("dst_node->get_oterm() == nullptr", __LINE__);
        if (dst_node.is_reg()) {
            reaches_register = true;
            continue;
        }
        if (!visited.insert(dst_node).second) continue;
        stack.emplace_back(dst_node.fanouts(rnl), dst_node);
    }
}
