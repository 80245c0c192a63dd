// Registers at atom input terms and free flip-flops after LUT outputs.
#include <string>
#include <utility>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/dbs/dbs_translator.h"
#include "host/dev/dev_device.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

using CFG = RTM_CFG;

// Inserts registers at two kinds of place: in front of atom input terms, and directly behind LUT
// outputs. Both loops turn a slot id into its slot, find the live terms on the atom, build a name
// suffix and hand over to an insertion routine. Afterwards they look at the changed netlist: the
// first loop confirms that a register now drives the term, and the second moves the LUT output's
// name mappings to the register behind it. The slot lists and conversion results must therefore be
// complete before either loop runs.
constexpr int l_oport_reg_out = 10;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

}  // namespace

// Works on the slots in m_iterm_slots. The atom is reached in two ways, through the slot and
// through its keeper site, and both must agree before a register is inserted, because the suffix
// is cut from the keeper's name using the atom's name.
void RTM_ATOM_MGR::iterm_to_ff_promotion(RTM_NVD_DATABASE_BUILDER* nvd)
{
    RTM_PROFILE_BIN bin("iterm_to_ff_promotion", 0x7FFFFFFFu);
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    for (const int slot_id : m_iterm_slots) {
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(slot_id);
        if (slot.get_type() != RTM_NODE_TYPE_ITERM && slot.get_type() != RTM_NODE_TYPE_I_TERMINAL)
            l_internal_error("iterm", __LINE__);
        if (!slot.is_rtm_invariant_iterm()) l_internal_error("is_rtm_invariant_iterm()", __LINE__);
        const CDB_ATOM_ITERM* stored = slot.get_invariant_iterm().m_iterm;
        CDB_ATOM_NODE* atom_node = slot.get_atom_node(slot_mgr);
        if (stored == nullptr || atom_node == nullptr) l_internal_error("iterm", __LINE__);
        // The term as the atom holds it now.
        CDB_ATOM_ITERM* iterm = atom_node->get_input_term_by_type(stored->get_port_type(), stored->get_index());
        // The stored term serves only as a key of port type and index. The atom may no longer have
        // such a term, in which case there is nothing to attach a register to.
        if (iterm == nullptr) l_internal_error("iterm", __LINE__);
        const std::pair<CDB_ATOM_NODE*, RNL_NODE_P> atom_and_node = get_atom_and_the_node_from_slot(slot);
        if (atom_and_node.first == nullptr) l_internal_error("atom_node2", __LINE__);
        if (iterm->get_my_node() != atom_and_node.first) l_internal_error("atom_node == atom_node2", __LINE__);
        if (!atom_and_node.second) l_internal_error("the_node", __LINE__);
        std::string suffix;
        make_name_suffix_for_re_slot(iterm->get_my_node(), atom_and_node.second, suffix);
        insert_sh_atoms_at_iterm(iterm, static_cast<unsigned int>(iterm->get_my_node()->get_location_index()), slot,
                                 iterm->get_my_node(), suffix, nvd);
        // The term is now driven by the chain's first register.
        const CDB_ATOM_OTERM* ff_q = iterm->get_source(0);
        // Checks the result of the insertion: the source must exist and be a register output, so a
        // term still driven by its former source is caught here.
        if (ff_q == nullptr || ff_q->get_port_type() != l_oport_reg_out) l_internal_error("ff_q", __LINE__);
    }
}

// Places a register behind the LUT output of a slot and moves the output's former sinks to it. The
// conversion result must say that the slot ends as a register, and the modifier is used only when
// there are mappings to move.
void RTM_ATOM_MGR::handle_free_ffs(RTM_NVD_DATABASE_BUILDER* nvd, CDB_RE_ROUTING_MODIFIER* modifier)
{
    RTM_PROFILE_BIN bin("handle_free_ffs", 0x7FFFFFFFu);
    // With the option off no slots may have been collected, since returning here would otherwise
    // lose registers that retiming had placed.
    if (!CFG::RTM_USE_FREE_FF_AFTER_LUT.get_value()) {
        if (!m_free_ff_slots.empty()) l_internal_error("m_free_ff_slots.empty()", __LINE__);
        return;
    }
    RTM_DBG::msg("Handle FREE_FFs");
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const DBS_TRANSLATOR translator;
    for (const int slot_id : m_free_ff_slots) {
        const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(slot_id);
        CDB_ATOM_NODE* lutcell_atom = slot.get_atom_node(slot_mgr);
        if (lutcell_atom == nullptr) l_internal_error("lutcell_atom != nullptr", __LINE__);
        const auto found = m_slot_to_convert_info_vec_hash.find(slot_id);
        if (found == m_slot_to_convert_info_vec_hash.end() || found->second.empty() || !found->second[0].get_is_reg())
            l_internal_error("convert_info_vec[0].get_is_reg()", __LINE__);

        const RTM_NODE_TYPE type = slot.get_type();
        if ((type != RTM_NODE_TYPE_FF && type != RTM_NODE_TYPE_O_TERMINAL && type != RTM_NODE_TYPE_FREE_FF) ||
            !slot.is_rtm_invariant_oterm())
            l_internal_error("is_rtm_invariant_oterm()", __LINE__);
        const RTM_INVARIANT_OTERM& invariant = slot.get_invariant_oterm();
        // Pseudo types are not real ports, and the range test keeps a value beyond the port
        // enumeration out of the lookup. Both cases give null and end in the check below.
        CDB_ATOM_OTERM* lutcell_oterm =
            !invariant.is_pseudo_type() &&
                    invariant.m_type <= static_cast<unsigned int>(dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>())
                ? lutcell_atom->get_output_term_by_type(static_cast<int>(invariant.m_type), invariant.m_index)
                : nullptr;
        if (lutcell_oterm == nullptr) l_internal_error("lutcell_oterm", __LINE__);

        unsigned int ff_gid = DEV_ILLEGAL_GLOBAL_ID;
        // A free register has a location of its own, found through the output that feeds it. For
        // the other two slot types the register uses the location of the atom itself.
        if (type == RTM_NODE_TYPE_FREE_FF) {
            const CDB_ATOM_OTERM* oterm = slot.get_oterm_safe(slot_mgr);
            if (oterm == nullptr) l_internal_error("oterm", __LINE__);
            if (slot_mgr.free_ff_map() != nullptr)
                ff_gid = slot_mgr.free_ff_map()->get_free_ff_gid_connected_to_oterm(oterm);
        } else {
            ff_gid = static_cast<unsigned int>(lutcell_atom->get_location_index());
        }
        // A missing location is accepted in early retiming only; later on the register needs a
        // real place.
        if (ff_gid == DEV_ILLEGAL_GLOBAL_ID && !m_flow_state->is_in_early_rtm())
            l_internal_error("(ff_gid != DEV_ILLEGAL_GLOBAL_ID) || m_flow_state->is_in_early_rtm()", __LINE__);
        if (CFG::RTM_ATOM_MGR_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2))
            RTM_DBG::msg("    Adding FF following lutcell oterm %s", lutcell_oterm->get_string_hpath().c_str());

        // The sinks are gathered before the insertion, which rewires the output. Iterating over
        // the fanout while it changes could miss sinks or pick up the new register's input.
        std::vector<CDB_ATOM_ITERM*> sinks;
        for (CDB_ATOM_FANOUT_ITERATOR<true> it(lutcell_oterm); !it.at_end(); ++it) sinks.push_back(*it);
        std::string suffix =
            translator.get_debug_string_name(static_cast<DB_OUTPUT_PORT_TYPE>(lutcell_oterm->get_port_type())) +
            "_post_lutcell_dff";
        // A tilde in the path means the atom's name already carries a suffix, so an underscore
        // keeps the two parts apart.
        if (lutcell_atom->get_string_hpath().find('~') != std::string::npos) suffix = "_" + suffix;
        insert_sh_atoms_at_slot(sinks, ff_gid, slot, lutcell_atom, suffix, nvd, false);

        // The LUT output's mappings go with the signal to the register.
        const std::vector<KSYM> mapping = a2c->get_atom_mapping(lutcell_oterm);
        // Without mappings the remaining steps, including the source replacement, are skipped for
        // this slot.
        if (mapping.empty()) continue;
        // After the insertion the output may feed just the new register. With a second sink, the
        // first fanout used below might not be that register.
        if (!lutcell_oterm->has_fanout_exactly(1, 1))
            l_internal_error("lutcell_oterm->has_fanout_exactly(1)", __LINE__);
        CDB_ATOM_OTERM* ff_oterm =
            lutcell_oterm->get_first_fanout(1)->get_my_node()->get_output_term_by_type(l_oport_reg_out, 0);
        if (ff_oterm == nullptr) l_internal_error("ff_oterm != nullptr", __LINE__);
        // Copied to the register before the originals are deleted. The loop reads a local list, so
        // the deletion afterwards does not affect it.
        for (const KSYM symbol : mapping) a2c->set_atom_mapping(ff_oterm, symbol, false);
        a2c->delete_atom_mapping(lutcell_oterm);
        modifier->replace_source(lutcell_oterm, ff_oterm);
    }
}
