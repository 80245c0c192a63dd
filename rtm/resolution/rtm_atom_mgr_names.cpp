// Names and creation of the register atoms the atom manager makes.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/amm/amm_atom_mod_utility.h"
#include "host/cdb/cdb_dsym.h"
#include "host/cut/cut_atom_util.h"
#include "host/ffv/ffv.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/rtm_env/rtm_env.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

// Creates register and LUT atoms, derives their names, and keeps the link between timing netlist
// names and atom names. A new name is an existing instance name plus a suffix, often the part of a
// keeper site's name that follows its atom's name. Renaming a register also renames its output
// term and rebuilds the timing cell data, in that order. Name links are first queued and enter the
// lookup table in one batch when a lookup, or a verbose booking, needs it, so the table must not
// be read without flushing the queue.
constexpr int l_oport_reg_out = 10;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

}  // namespace

// The result is never null. Callers get an atom that is already counted, reported to the
// environment if there is one, and recorded in m_new_atoms. With a null base_atom the new atom is
// created without a parent netlist.
CDB_ATOM_NODE* RTM_ATOM_MGR::create_atom_from_hdb_name(const CDB_ATOM_NODE* base_atom, HDB_INSTANCE_NAME* iname,
                                                       int basic_type, int port_type, std::string_view path)
{
    // Converting a port type to its symbol is done only when the type differs from the last call.
    // Symbol and type have to change together, or a later call with the remembered type would pick
    // up the wrong symbol.
    if (port_type != m_oport_symbol_type) {
        m_oport_symbol = dsym_enum_to_symbol<DB_OUTPUT_PORT_TYPE>(port_type);
        m_oport_symbol_type = port_type;
    }
    const KSYM oport = m_oport_symbol;
    if (basic_type == 31)
        ++m_num_ff_created;
    else if (basic_type == 202)
        ++m_num_lut_created;
    else
        ++m_num_unknown_created;
    CDB_ATOM_NODE* new_atom = m_flow_state->amm_atom_mod_utility()->create_atom(
        basic_type, oport, iname, base_atom != nullptr ? base_atom->get_parent_netlist() : nullptr, path);
    if (new_atom == nullptr) l_internal_error("new_atom != nullptr", __LINE__);
    if (m_flow_state->env() != nullptr) m_flow_state->env()->report_new_atom(base_atom, new_atom, 0, 0);
    m_new_atoms.insert(new_atom);
    return new_atom;
}

// An underscore separates the extension from a name that is itself derived from another. For such
// a name "SCLR_dff" becomes "_SCLR_dff"; a name that is its own original takes the extension
// unchanged.
HDB_INSTANCE_NAME* RTM_ATOM_MGR::create_unique_synthesized_name(HDB_INSTANCE_NAME* iname, const char* ext)
{
    if (iname == nullptr) l_internal_error("iname", __LINE__);
    if (ext == nullptr) l_internal_error("ext", __LINE__);
    std::string text = ext;
    if (iname->get_original_iname() != iname) text = "_" + text;
    return HDB_INSTANCE_NAME::create_synthesized_name(iname, text.c_str(), true, false, nullptr);
}

// Neither half of the returned pair is ever empty. The slot must have a node in the retiming
// netlist as well as a keeper site with an atom, and a gap in any of these is an internal error.
std::pair<CDB_ATOM_NODE*, RNL_NODE_P> RTM_ATOM_MGR::get_atom_and_the_node_from_slot(const RTM_DRIX_SLOT& slot)
{
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    if (rnl == nullptr || !rnl->find_node(slot.get_id())) l_internal_error("anchor_node != nullptr", __LINE__);
    const RTM_DRIX_SLOT_MGR& slot_mgr = *m_flow_state->drix_slot_mgr();
    const RNL_NODE_P the_node = slot.get_keeper_site(slot_mgr);
    if (!the_node) l_internal_error("the_node", __LINE__);
    CDB_ATOM_NODE* atom_node = slot.get_atom_node(slot_mgr, the_node);
    if (atom_node == nullptr) l_internal_error("atom_node", __LINE__);
    return {atom_node, the_node};
}

void RTM_ATOM_MGR::make_name_suffix_for_re_slot(const CDB_ATOM_NODE* atom_node, RNL_NODE_P the_node,
                                                std::string& suffix)
{
    if (atom_node == nullptr) l_internal_error("atom_node", __LINE__);
    if (!the_node) l_internal_error("the_node", __LINE__);
    make_name_suffix_from_keeper_name(atom_node, the_node.get_string_name(m_flow_state->rnl_netlist()), suffix);
}

// Replaces suffix with what remains of the keeper name after the atom's name. The atom's name must
// occur in it, or the run stops after logging both names.
void RTM_ATOM_MGR::make_name_suffix_from_keeper_name(const CDB_ATOM_NODE* atom_node, std::string_view the_node_name,
                                                     std::string& suffix)
{
    const std::string& atom_node_name = atom_node->get_string_hpath();
    if (the_node_name.find(atom_node_name) == std::string_view::npos) {
        RTM_DBG::msg("Keeper site %s does not carry the name of its atom %s", std::string(the_node_name).c_str(),
                     atom_node_name.c_str());
        l_internal_error("the_node_name.find(atom_node_name) != std::string::npos", __LINE__);
    }
    // With atom "top|a" of 5 characters and keeper "top|a~reg", this leaves "~reg". If both names
    // are equal the suffix is empty, which is why the tilde test looks at the length first.
    suffix.assign(the_node_name, atom_node_name.size(), std::string::npos);
    const bool starts_with_tilde = !suffix.empty() && suffix[0] == '~';
    // Early retiming keeps a leading tilde; the later flow drops it, so "~reg" is returned as
    // "reg".
    if (m_flow_state->is_in_early_rtm()) return;
    if (RTM_CFG::RTM_DRIX_NAME_OBFUSCATION.m_value)
        suffix = "~MY_FOO_BAR_" + std::to_string(m_fallback_name_counter++) + "_dff";
    if (starts_with_tilde) suffix.erase(0, 1);
}

void RTM_ATOM_MGR::update_ff_atom_names()
{
    for (const auto& update : m_ff_name_updates) update_ff_atom_name(update.first, update.second);
    RTM_DBG::msg("Updated %lu register names", static_cast<unsigned long>(m_ff_name_updates.size()));
    RTM_DBG::msg("Preserved %d names out of %d DRIX registers created", m_num_names_preserved, m_num_drix_regs_created);
}

// Gives a register a name built from its current one plus the given extension. The old name is
// fetched first because the output term is compared with it and it is recorded as the golden name
// further down.
void RTM_ATOM_MGR::update_ff_atom_name(CDB_ATOM_NODE* ff_node, const std::string& name)
{
    if (!ff_node->is_ff()) l_internal_error("ff_node->is_ff()", __LINE__);
    HDB_INSTANCE_NAME* old_iname = const_cast<HDB_INSTANCE_NAME*>(ff_node->get_instance_name());
    if (old_iname == nullptr) l_internal_error("old_iname", __LINE__);
    const bool early = m_flow_state->is_in_early_rtm();
    // The flow decides how a name is derived, and the node and its output term both go through
    // this helper so that they follow the same rule. Only the early flow may add the separating
    // underscore.
    auto derive = [&](HDB_INSTANCE_NAME* base) {
        return early ? create_unique_synthesized_name(base, name.c_str())
                     : HDB_INSTANCE_NAME::create_synthesized_name(base, name.c_str(), false, true, nullptr);
    };
    HDB_INSTANCE_NAME* new_iname = derive(old_iname);
    ff_node->set_instance_name(new_iname);

    CDB_ATOM_OTERM* ff_q = ff_node->get_output_term_by_type(l_oport_reg_out, 0);
    if (ff_q == nullptr) l_internal_error("ff_q", __LINE__);
    // A term that shared the node's name, or had none, takes the node's new name. A term with a
    // name of its own gets a new one derived from that, so the two stay distinct.
    if (ff_q->get_instance_name() == old_iname || ff_q->get_instance_name() == nullptr)
        ff_q->set_instance_name(new_iname);
    else
        ff_q->set_instance_name(derive(const_cast<HDB_INSTANCE_NAME*>(ff_q->get_instance_name())));

    TDB_NETLIST* netlist =
        m_flow_state->tdb_netlist_mgr() != nullptr ? m_flow_state->tdb_netlist_mgr()->tdb_netlist() : nullptr;
    TDB_NETLIST_CELL* cell = netlist != nullptr ? netlist->get_cell_from_atom_id(ff_node->get_id()) : nullptr;
    if (cell == nullptr) l_internal_error("cell != nullptr", __LINE__);
    // Rebuilt after both renames, because the cell info is made from the atom node and should be
    // made from it in its renamed state.
    cell->set_sta_cell_info(std::make_unique<TDB_STA_CELL_INFO>(netlist, ff_node));

    if (RTM_CFG::RTM_ENABLE_ONESPIN_FV.m_value) {
        // Verification has to match the renamed register with its counterpart under the earlier
        // name, hence old_iname and not the new one.
        m_golden_name_hash[ff_q] = old_iname;
        if (early && !m_early_retime_onespin_legacy) {
            FITTER::FFV::EARLY_RTM_FV_HINT_MANAGER* hints = FITTER::FFV::EARLY_RTM_FV_HINT_MANAGER::get_instance();
            if (hints->is_enabled()) hints->update_golden_reg_iname(new_iname, old_iname);
        }
    }
}

// Returns the port part of a path, starting with a slash. Boxes skip the special cases for
// registers and LUTs and use their primitive port name, whatever their atom type.
std::string RTM_ATOM_MGR::get_oterm_name(const CDB_ATOM_OTERM* oterm, bool flag) const
{
    if (oterm == nullptr) l_internal_error("oterm != nullptr", __LINE__);
    const CDB_ATOM_NODE* atom = oterm->get_my_node();
    if (atom == nullptr) l_internal_error("atom != nullptr", __LINE__);
    const unsigned short type = atom->get_atom_type();
    const bool reg_type = (type >= 46 && type <= 51) || (type >= 73 && type <= 78);
    // The conditional applies to the whole "or": the long path is returned when the register is
    // enabled or flag is false. Only a disabled register with flag set gives "/q".
    if (!atom->is_box() && reg_type)
        return CUT_DRIX_UTIL::is_ff_enabled(atom) || !flag ? "/ff_inst/0_instance/q" : "/q";
    if (!atom->is_box() && type == 45) {
        switch (oterm->get_any_usage_as()) {
            case 8:
                return "/sumout";
            case 9:
                return "/combout";
            case 252:
                return "/shareout";
            case 0:
                return "/cout";
            default:
                l_internal_error("Unknown LUT oterm type!", __LINE__);
        }
    }
    std::string port = oterm->get_prim_port_name();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : port) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "/" + port;
}

void RTM_ATOM_MGR::map_tdb_name_to_hdb_name(std::string_view node_name, const CDB_ATOM_NODE* ff)
{
    book_tdb_name(node_name, ff, false);
}

// Queues one link from a timing name to the register's instance name. With in_slot_names set only
// the pointer to the text is kept, so the caller's characters must stay in place and unchanged
// until the next flush; otherwise the text is copied.
void RTM_ATOM_MGR::book_tdb_name(std::string_view node_name, const CDB_ATOM_NODE* ff, bool in_slot_names)
{
    HDB_INSTANCE_NAME* iname = const_cast<HDB_INSTANCE_NAME*>(ff->get_instance_name());
    if (RTM_CFG::RTM_LOCATE_VERBOSE.m_value) {
        // The queue goes in first, so that the insertion below can tell whether the name was
        // booked earlier, and only a new link is logged.
        flush_tdb_name_bookings();
        if (m_tdb_name_to_hdb_name_hash.insert(std::string(node_name), iname).second)
            RTM_DBG::msg("Mapping TDB_NODE %s to ATOM_NODE %s", std::string(node_name).c_str(),
                         ff->get_string_hpath().c_str());
        return;
    }
    // The length is stored in 32 bits; a longer name would be cut silently by the cast below.
    if (node_name.size() > 0xFFFFFFFFu) l_internal_error("node_name.size() <= 0xFFFFFFFFu", __LINE__);
    PENDING_TDB_NAME& booking = m_pending_tdb_bookings.emplace_back();
    booking.m_iname = iname;
    booking.m_size = static_cast<unsigned int>(node_name.size());
    booking.m_in_place = in_slot_names;
    if (in_slot_names) {
        booking.m_text = node_name.data();
        return;
    }
    // An offset is stored and not a pointer, since appending can move the buffer. It must be taken
    // before the append: with 10 characters queued, a name of 3 gets offset 10 and the buffer
    // grows to 13.
    booking.m_begin = m_pending_tdb_names.size();
    m_pending_tdb_names += node_name;
}

void RTM_ATOM_MGR::flush_tdb_name_bookings() const
{
    if (m_pending_tdb_bookings.empty()) return;
    // Room for every booking at once, so that the table does not grow (and
    // rehash every entry) again and again.
    const size_t room =
        std::min<size_t>(m_tdb_name_to_hdb_name_hash.size() + m_pending_tdb_bookings.size(), 0x7FFFFFFFu);
    // The sum is capped at 0x7FFFFFFF, so the narrowing cast cannot change it.
    m_tdb_name_to_hdb_name_hash.reserve(static_cast<unsigned int>(room));
    for (const PENDING_TDB_NAME& booking : m_pending_tdb_bookings) {
        // Neither source is terminated after a name, so the stored length is what bounds the copy
        // into the string.
        const char* text = booking.m_in_place ? booking.m_text : m_pending_tdb_names.data() + booking.m_begin;
        m_tdb_name_to_hdb_name_hash.insert(std::string(text, booking.m_size), booking.m_iname);
    }
    // Text and bookings are cleared together because the offsets in the bookings are only valid
    // for this text.
    m_pending_tdb_names.clear();
    m_pending_tdb_bookings.clear();
}

// Flushes first, so names booked since the last lookup are found as well. When the result is
// false, iname is left as the caller set it.
bool RTM_ATOM_MGR::get_hdb_name_from_tdb_string_name(const std::string& name, HDB_INSTANCE_NAME*& iname) const
{
    flush_tdb_name_bookings();
    if (m_tdb_name_to_hdb_name_hash.size() == 0) return false;
    const auto found = m_tdb_name_to_hdb_name_hash.find(name);
    if (found == m_tdb_name_to_hdb_name_hash.end()) return false;
    iname = found->second;
    return true;
}
