// Names and creation of the register atoms the atom manager makes.
#include <string>
#include <utility>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_dsym.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/rtm_env/rtm_env.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

}  // namespace

CDB_ATOM_NODE* RTM_ATOM_MGR::create_atom_from_hdb_name(const CDB_ATOM_NODE* base_atom, HDB_INSTANCE_NAME* iname,
                                                       int basic_type, int port_type)
{
    const KSYM oport = dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(port_type);
    if (basic_type == 31)
        ++m_num_ff_created;
    else if (basic_type == 202)
        ++m_num_lut_created;
    else
        ++m_num_unknown_created;
    CDB_ATOM_NODE* new_atom = m_flow_state->amm_atom_mod_utility()->create_atom(
        basic_type, oport, iname, base_atom != nullptr ? base_atom->get_parent_netlist() : nullptr);
    if (new_atom == nullptr) l_internal_error("new_atom != nullptr", __LINE__);
    if (m_flow_state->env() != nullptr) m_flow_state->env()->report_new_atom(base_atom, new_atom, 0, 0);
    m_new_atoms.insert(new_atom);
    return new_atom;
}

HDB_INSTANCE_NAME* RTM_ATOM_MGR::create_unique_synthesized_name(HDB_INSTANCE_NAME* iname, const char* ext)
{
    if (iname == nullptr) l_internal_error("iname", __LINE__);
    if (ext == nullptr) l_internal_error("ext", __LINE__);
    std::string text = ext;
    if (iname->get_original_iname() != iname) text = "_" + text;
    return HDB_INSTANCE_NAME::create_synthesized_name(iname, text.c_str(), true, false, nullptr);
}

std::pair<CDB_ATOM_NODE*, RNL_NODE_P> RTM_ATOM_MGR::get_atom_and_the_node_from_slot(const RTM_DRIX_SLOT& slot)
{
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    if (rnl == nullptr || !rnl->find_node(slot.get_id())) l_internal_error("anchor_node != nullptr", __LINE__);
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const RNL_NODE_P the_node = slot.get_keeper_site(slot_mgr);
    if (!the_node) l_internal_error("the_node", __LINE__);
    CDB_ATOM_NODE* atom_node = slot.get_atom_node(slot_mgr);
    if (atom_node == nullptr) l_internal_error("atom_node", __LINE__);
    return {atom_node, the_node};
}

void RTM_ATOM_MGR::make_name_suffix_for_re_slot(const CDB_ATOM_NODE* atom_node, RNL_NODE_P the_node,
                                                std::string& suffix)
{
    if (atom_node == nullptr) l_internal_error("atom_node", __LINE__);
    if (!the_node) l_internal_error("the_node", __LINE__);
    const std::string the_node_name = the_node.get_string_name(m_flow_state->rnl_netlist());
    const std::string& atom_node_name = atom_node->get_string_hpath();
    if (the_node_name.find(atom_node_name) == std::string::npos)
        l_internal_error("the_node_name.find(atom_node_name) != std::string::npos", __LINE__);
    suffix = the_node_name.substr(atom_node_name.size());
    const bool starts_with_tilde = !suffix.empty() && suffix[0] == '~';
    if (m_flow_state->is_in_early_rtm()) return;
    if (RTM_CFG::RTM_DRIX_NAME_OBFUSCATION.m_value)
        suffix = "~MY_FOO_BAR_" + std::to_string(m_fallback_name_counter++) + "_dff";
    if (starts_with_tilde) suffix.erase(0, 1);
}
