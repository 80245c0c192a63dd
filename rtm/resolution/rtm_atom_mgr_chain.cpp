// Moving input terms between drivers, and connecting one input term.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_atom_iter.h"
#include "host/dygr/dygr.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/nvd/nvd_rtm_database.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/report/rtm_nvd_database_builder.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

using CFG = RTM_CFG;

// Builds flip-flops for recorded registers and splices them between a driver and its input terms.
// insert_sh_atoms_at_slot and insert_sh_atoms_at_iterm look up the records of a slot and call
// insert_ff_atom_for_promoted_re once per record, working from opposite ends but giving the same
// chain. That method creates the atom, connects its data input to the present driver, and uses
// change_iterms_source_to_oterm to hang the terms on the new Q. In the early flow it passes the
// work to insert_ff_atom_for_early_rtm instead. The order matters throughout, since each step
// reads the driver that the step before it left behind.
constexpr int l_iport_clk = 7;
constexpr int l_iport_d = 20;
constexpr int l_oport_reg_out = 10;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// The name of register i of a slot's chain.
std::string l_chain_name(const std::string& suffix, size_t i)
{
    // Index 0 keeps the plain suffix and the numbering starts one later: index 1 gives EXTRA_0 and
    // index 2 gives EXTRA_1 after the suffix.
    return i == 0 ? suffix : suffix + "EXTRA_" + std::to_string(i - 1);
}

}  // namespace

// Moves the terms to oterm in one move_fanouts call when they share a driver, else term by term
// with each term's own old driver. In the second case a failure stops the loop, and the terms
// before it stay on the new driver.
bool RTM_ATOM_MGR::change_iterms_source_to_oterm(std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* oterm)
{
    AMM_ATOM_MOD_UTILITY* amu = m_flow_state->amm_atom_mod_utility();
    // With no terms there is no old driver to read, so null is passed and move_fanouts decides the
    // result.
    if (iterms.empty()) return amu->move_fanouts(iterms, nullptr, oterm, false);
    CDB_ATOM_OTERM* old_oterm = iterms[0]->get_source(0);
    if (old_oterm == nullptr) l_internal_error("old_oterm != nullptr", __LINE__);
    bool one_driver = true;
    for (const CDB_ATOM_ITERM* iterm : iterms)
        if (iterm->get_source(0) != old_oterm) {
            one_driver = false;
            break;
        }
    if (one_driver) return amu->move_fanouts(iterms, old_oterm, oterm, false);
    for (CDB_ATOM_ITERM* iterm : iterms) {
        std::vector<CDB_ATOM_ITERM*> single{iterm};
        if (!amu->move_fanouts(single, iterm->get_source(0), oterm, false)) return false;
    }
    return true;
}

// Connects a term to oterm, or to the equivalent driver behind it when oterm belongs to an output
// port. If that port has no valid input term, or no equivalent is found, oterm itself is used.
void RTM_ATOM_MGR::insert_fanout(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm)
{
    CDB_ATOM_OTERM* driver = oterm;
    const CDB_ATOM_NODE* atom = oterm->get_my_node();
    if (atom != nullptr && atom->is_port() && atom->is_output()) {
        // An output port stands for the signal that drives it.
        CDB_ATOM_VALID_ITERM_ITER first(atom, true);
        const CDB_ATOM_VALID_ITERM_ITER last(atom, false);
        if (first != last) {
            CDB_ATOM_OTERM* equivalent = cdb_hier_get_equivalent_oterm(*first);
            if (equivalent != nullptr) driver = equivalent;
        }
    }
    if (!driver->insert_fanout(iterm)) l_internal_error("success", __LINE__);
}

// Builds the chain from the sink end, so record 0 feeds the original terms. With three records the
// result is driver, r2, r1, r0, sinks: first is the Q of r0 and second is the atom r2. An empty
// record list returns two nulls and leaves iterms alone. Otherwise iterms is overwritten, and on
// return it holds just the data input of the last register.
std::pair<CDB_ATOM_OTERM*, CDB_ATOM_NODE*>
RTM_ATOM_MGR::insert_sh_atoms_at_slot(std::vector<CDB_ATOM_ITERM*>& iterms, unsigned int gid, const RTM_DRIX_SLOT& slot,
                                      CDB_ATOM_NODE* atom_node, std::string& suffix, RTM_NVD_DATABASE_BUILDER* nvd,
                                      bool name_preserving)
{
    const std::vector<RTM_DRIX_CONVERT_INFO>* found = find_convert_infos(slot.get_id());
    if (found == nullptr) l_internal_error("m_slot_to_convert_info_vec_hash.exists(slot.get_id())", __LINE__);
    // The records stay put: the application adds and erases none, and the
    // map's entries never move.
    const std::vector<RTM_DRIX_CONVERT_INFO>& convert_info_vec = *found;
    if (CFG::RTM_ATOM_MGR_VERBOSE.m_value)
        RTM_DBG::msg("  Making RE %s %lu register(s)", slot.get_detailed_string(*m_flow_state->drix_slot_mgr()).c_str(),
                     static_cast<unsigned long>(convert_info_vec.size()));
    std::pair<CDB_ATOM_OTERM*, CDB_ATOM_NODE*> result(nullptr, nullptr);
    std::string extra_name;
    for (size_t i = 0; i < convert_info_vec.size(); ++i) {
        if (i != 0) extra_name = l_chain_name(suffix, i);
        std::string& name = i == 0 ? suffix : extra_name;
        if (!convert_info_vec[i].get_is_reg()) l_internal_error("convert_info.get_is_reg() == true", __LINE__);
        CDB_ATOM_NODE* new_ff = insert_ff_atom_for_promoted_re(iterms, gid, convert_info_vec[i], atom_node, name, slot,
                                                               nvd, static_cast<int>(i), name_preserving);
        if (new_ff == nullptr) l_internal_error("new_ff", __LINE__);
        CDB_ATOM_OTERM* ff_q = new_ff->get_output_term_by_type(l_oport_reg_out, 0);
        if (ff_q == nullptr) l_internal_error("ff_q", __LINE__);
        if (i == 0) result.first = ff_q;
        if (i + 1 == convert_info_vec.size()) result.second = new_ff;
        CDB_ATOM_ITERM* new_ff_iterm = new_ff->get_input_term_by_type(l_iport_d, 0);
        if (new_ff_iterm == nullptr) l_internal_error("new_ff_iterm", __LINE__);
        // The register just made becomes the sink of the next one, which therefore lands between
        // it and the driver.
        iterms.assign(1, new_ff_iterm);
    }
    return result;
}

// Builds the chain in front of a single term, counting the records down. With three records r2
// goes in first, then r1 between r2 and the term, then r0, which gives driver, r2, r1, r0, term.
// Counting up would reverse the registers against their records and names. The caller's term stays
// the sink throughout.
void RTM_ATOM_MGR::insert_sh_atoms_at_iterm(CDB_ATOM_ITERM* iterm, unsigned int gid, const RTM_DRIX_SLOT& slot,
                                            CDB_ATOM_NODE* atom_node, std::string& suffix,
                                            RTM_NVD_DATABASE_BUILDER* nvd)
{
    if (CFG::RTM_ATOM_MGR_EXTRA_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2))
        RTM_DBG::msg("insert_sh_atoms_at_iterm: slot %s, atom %s, iterm %s:%s",
                     slot.get_string(*m_flow_state->drix_slot_mgr()).c_str(), atom_node->get_string_hpath().c_str(),
                     iterm->get_my_node()->get_string_hpath().c_str(), iterm->get_port_name().c_str());
    const auto found = m_slot_to_convert_info_vec_hash.find(slot.get_id());
    if (found == m_slot_to_convert_info_vec_hash.end())
        l_internal_error("m_slot_to_convert_info_vec_hash.exists(slot.get_id())", __LINE__);
    const std::vector<RTM_DRIX_CONVERT_INFO>& convert_info_vec = found->second;
    // From the driver's end: each new register goes right in front of the term.
    for (size_t i = convert_info_vec.size(); i-- > 0;) {
        std::string name = l_chain_name(suffix, i);
        if (!convert_info_vec[i].get_is_reg()) l_internal_error("convert_info.get_is_reg() == true", __LINE__);
        std::vector<CDB_ATOM_ITERM*> iterms{iterm};
        CDB_ATOM_NODE* new_ff = insert_ff_atom_for_promoted_re(iterms, gid, convert_info_vec[i], atom_node, name, slot,
                                                               nvd, static_cast<int>(i), false);
        if (new_ff == nullptr) l_internal_error("new_ff", __LINE__);
        if (new_ff->get_output_term_by_type(l_oport_reg_out, 0) == nullptr) l_internal_error("ff_q", __LINE__);
    }
}

// Makes one register and puts it between the driver of iterms[0] and all the terms in iterms. The
// driver of the first term serves as the source for the whole list. For a driver A with sinks x
// and y, the outcome is A to the new D, and the new Q to x and y.
CDB_ATOM_NODE* RTM_ATOM_MGR::insert_ff_atom_for_promoted_re(std::vector<CDB_ATOM_ITERM*>& iterms, unsigned int re_gid,
                                                            const RTM_DRIX_CONVERT_INFO& record,
                                                            CDB_ATOM_NODE* base_atom, std::string& suffix,
                                                            const RTM_DRIX_SLOT& slot, RTM_NVD_DATABASE_BUILDER* nvd,
                                                            int index, bool preserve_name)
{
    if (m_flow_state->is_in_early_rtm())
        return insert_ff_atom_for_early_rtm(iterms, re_gid, record, base_atom, suffix, slot, index);
    AMM_ATOM_MOD_UTILITY* amu = m_flow_state->amm_atom_mod_utility();
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();

    CDB_ATOM_NODE* ff = nullptr;
    const bool preserved = CFG::RTM_ENABLE_NAME_PRESERVING.m_value && preserve_name;
    if (preserved) {
        // A duplicate arrives with its own input terms, while a synthesized atom has its clock and
        // data terms added further down. The later tests on preserved depend on this difference.
        amu->duplicate_atom(base_atom, ff, false);
        if (ff != nullptr) m_new_atoms.insert(ff);
    } else {
        HDB_INSTANCE_NAME* iname = HDB_INSTANCE_NAME::create_synthesized_name(base_atom->get_instance_name(),
                                                                              suffix.c_str(), false, true, nullptr);
        if (iname == nullptr) l_internal_error("iname", __LINE__);
        // The path made up front for the first register of the decision.
        std::string_view path;
        // The ready-made path is used when it belongs to this base atom, this is the first
        // register, and the path ends in the suffix. For a path of 12 characters and a suffix of
        // 4, the comparison starts at position 8; the size test keeps that subtraction from
        // wrapping.
        if (m_re_path_atom == base_atom && index == 0 && m_re_path.size() > suffix.size() &&
            m_re_path.compare(m_re_path.size() - suffix.size(), suffix.size(), suffix) == 0)
            path = m_re_path;
        // Cleared whether or not the path was used, so it can serve one synthesized register at
        // most.
        m_re_path_atom = nullptr;
        ff = create_atom_from_hdb_name(base_atom, iname, 31, l_oport_reg_out, path);
    }
    if (ff == nullptr) l_internal_error("ff != nullptr", __LINE__);

    // The keeper's name, made and booked once per slot while its decision
    // runs (a name booked before keeps its register).
    const bool keeper_name_scoped = m_keeper_name_slot_id == slot.get_id();
    if (!keeper_name_scoped || !m_keeper_name_mapped) {
        std::string made_name;
        if (!keeper_name_scoped || !m_keeper_name_made) {
            const std::pair<CDB_ATOM_NODE*, RNL_NODE_P> atom_and_node = get_atom_and_the_node_from_slot(slot);
            if (!atom_and_node.second) l_internal_error("the_node", __LINE__);
            atom_and_node.second.get_string_name(m_flow_state->rnl_netlist(),
                                                 keeper_name_scoped ? m_keeper_name : made_name);
            if (keeper_name_scoped) {
                // The view points into m_keeper_name, so that string must stay unchanged for as
                // long as the view is in use.
                m_keeper_name_view = m_keeper_name;
                m_keeper_name_in_slot_names = false;
                m_keeper_name_made = true;
            }
        }
        const std::string_view node_name = keeper_name_scoped ? m_keeper_name_view : std::string_view(made_name);
        // Nothing is booked when the register already bears the name or has no instance name. The
        // mapped flag then stays false, and the next register of the slot tries again.
        if (ff->get_string_hpath() != node_name && ff->get_instance_name() != nullptr) {
            book_tdb_name(node_name, ff, keeper_name_scoped && m_keeper_name_in_slot_names);
            if (keeper_name_scoped) m_keeper_name_mapped = true;
        }
    }
    if (!ff->is_ff()) l_internal_error("ff->is_ff()", __LINE__);
    ff->set_element_kind(
        CFG::RTM_CREATE_NEW_FF_ATOM_AS_DRIX_TYPE.m_value && slot.get_type() != RTM_NODE_TYPE_FREE_FF ? 401 : 392);
    CDB_ATOM_OTERM* ff_q = ff->get_output_term_by_type(l_oport_reg_out, 0);
    if (ff_q == nullptr) l_internal_error("ff_q != nullptr", __LINE__);

    CDB_ATOM_ITERM* ff_d = nullptr;
    if (preserved) {
        if (ff->get_input_term_by_type(l_iport_clk, 0) == nullptr) l_internal_error("ff_clk != nullptr", __LINE__);
        ff_d = ff->get_input_term_by_type(l_iport_d, 0);
        if (ff_d == nullptr) l_internal_error("ff_d != nullptr", __LINE__);
    } else {
        CDB_ATOM_NETLIST* netlist = ff->get_parent_netlist();
        RTM_ASSERT(netlist != nullptr);
        // The port names, interned once.
        static const std::string* const s_clk = cdb_intern_port_name("clk");
        static const std::string* const s_d = cdb_intern_port_name("d");
        netlist->add_iterm(ff, l_iport_clk, 0, s_clk);
        ff_d = netlist->add_iterm(ff, l_iport_d, 0, s_d);
    }

    if (CFG::RTM_ENABLE_ONESPIN_FV.m_value) {
        const RTM_RETIME_OFFSETS& offset = m_flow_state->get_retime_offset(slot.get_id());
        // The group is the slot's m_dst_r plus the position in the chain: with m_dst_r at 2,
        // registers 0 and 1 go to groups 2 and 3.
        m_mapping_groups[offset.m_dst_r + index].push_back({const_cast<CDB_ATOM_OTERM*>(offset.m_oterm), ff_q, true});
    }

    if (iterms.empty()) l_internal_error("iterms.size() > 0", __LINE__);
    // Must be read before the terms move, because afterwards their source is ff_q and the register
    // would be fed from itself.
    CDB_ATOM_OTERM* driver_oterm = iterms[0]->get_source(0);
    if (driver_oterm == nullptr) l_internal_error("driver_oterm != nullptr", __LINE__);
    // The two source lookups may disagree only when the routing element has the LAB location type.
    if (driver_oterm != iterms[0]->get_source(1) &&
        slot_mgr.drix_util().get_drix_loc_type(re_gid) != DRIX::LOC_TYPE_LAB)
        l_internal_error("driver_oterm == iterms[0]->get_source() || rtm_is_drix_lab_gid(re_gid, drix_util)", __LINE__);
    // A data input that already has a source, as a duplicate's may, is moved from it; one without
    // a source is simply added to the driver's fan-out.
    if (ff_d->get_source(1) != nullptr) {
        if (!amu->move_iterm_to_oterm(ff_d, driver_oterm, 0)) l_internal_error("success", __LINE__);
    } else if (!driver_oterm->insert_fanout(ff_d)) {
        l_internal_error("Failed to insert fanout", __LINE__);
    }
    change_iterms_source_to_oterm(iterms, ff_q);
    update_ff(ff, record);

    // The largest unsigned value stands for no routing element, and the register then gets no
    // location here.
    if (re_gid != static_cast<unsigned int>(-1)) {
        const RTM_DYGR* dygr = m_flow_state->rtm_dygr();
        RTM_ASSERT(dygr != nullptr);
        // The element cached for m_re_element_gid spares a lookup when the ids match.
        const DEV_ELEMENT_ENUM element_enum =
            re_gid == m_re_element_gid ? static_cast<DEV_ELEMENT_ENUM>(m_re_element) : dygr->get_element_enum(re_gid);
        if (element_enum == DEV_ELEMENT_INVALID) l_internal_error("element_enum != DEV_ELEMENT_INVALID", __LINE__);
        ff->set_location(static_cast<int>(element_enum), static_cast<int>(re_gid));
    }

    if (nvd != nullptr) {
        const HDB_NAME_GUID guid(ff->get_instance_name());
        // The register is recorded under the routing element or under the input term of its slot.
        // Other slot types add nothing to the database.
        if (slot.get_type() == RTM_NODE_TYPE_RE) {
            nvd->add_drix_re_reg(guid, slot.get_re_gid());
        } else if (slot.get_type() == RTM_NODE_TYPE_ITERM) {
            const CDB_ATOM_ITERM* slot_iterm = slot.get_iterm_safe(slot_mgr);
            if (slot_iterm == nullptr) l_internal_error("iterm", __LINE__);
            NVD_RTM_ITERM_INFO info;
            info.m_atom_name = HDB_NAME_GUID(slot_iterm->get_my_node()->get_instance_name());
            info.m_port_type = static_cast<std::uint16_t>(slot_iterm->get_port_type());
            info.m_port_index = static_cast<std::uint16_t>(slot_iterm->get_index());
            nvd->add_drix_iterm_reg(guid, info);
        }
    }
    return ff;
}
