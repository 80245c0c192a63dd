/*
 * Edits atom netlists: creates and copies atoms, rewires input terms and removes atoms.
 * move_fanouts and remove_atoms check their whole input before the first edit, so a refusal leaves
 * the netlist as it was. Rewiring goes through the netlist's disconnect and connect, apart from
 * long lists in move_fanouts, which leave the old fanout in one direct pass. remove_atoms
 * remembers what it took out, so that delete_atom can later report success for those atoms.
 */
#include "host/amm/amm_atom_mod_utility.h"

#include <algorithm>
#include <cctype>

#include "host/cdb/cdb_dsym.h"
#include "host/msg/msg.h"

namespace {

// An atom in no netlist counts as not modifiable, so callers may use the parent netlist without a
// null check once this returns true.
bool l_modifiable(const CDB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_modifiable() && atom->get_parent_netlist() != nullptr &&
           atom->get_parent_netlist()->is_modifiable();
}

bool l_term_modifiable(const CDB_ATOM_ITERM* iterm) { return iterm != nullptr && l_modifiable(iterm->get_my_node()); }

bool l_term_modifiable(const CDB_ATOM_OTERM* oterm) { return oterm != nullptr && l_modifiable(oterm->get_my_node()); }

// The port name of a new output term, interned.
const std::string* l_oterm_name(int port_type)
{
    // The two names handled here are interned once, on first use; other port types take their enum
    // name in lower case.
    static const std::string* const s_q = cdb_intern_port_name("q");
    static const std::string* const s_out = cdb_intern_port_name("out");
    if (port_type == DB_OPORT_REG_OUT) return s_q;
    if (port_type == DB_OPORT_COMBOUT) return s_out;
    std::string name = dsym_enum_to_string<DB_OUTPUT_PORT_TYPE>(port_type);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return cdb_intern_port_name(std::move(name));
}

bool l_has_connection(const CDB_ATOM_NODE* atom)
{
    for (const auto& t : atom->iterms())
        if (t->is_connected()) return true;
    for (const auto& t : atom->oterms())
        if (t->has_fanout(CDB_TRAVERSE::LOCAL)) return true;
    return false;
}

}  // namespace

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::create_atom(int basic_type, KSYM oport, const HDB_INSTANCE_NAME* iname,
                                                 CDB_ATOM_NETLIST* netlist, std::string_view path)
{
    if (iname == nullptr || netlist == nullptr || !netlist->is_modifiable()) return nullptr;
    CDB_ATOM_KIND kind;
    if (basic_type == 31)
        kind = CDB_ATOM_KIND_FF;
    else if (basic_type == 202)
        kind = CDB_ATOM_KIND_LUT;
    else
        return nullptr;
    // The last symbol and its port type are kept, so a run of atoms with the same port skips the
    // lookup. A failed lookup leaves m_oport_type negative, which forces a new lookup next time.
    if (m_oport_type < 0 || oport != m_oport_symbol) {
        m_oport_type = dsym_symbol_to_enum<DB_OUTPUT_PORT_TYPE>(oport);
        m_oport_symbol = oport;
    }
    const int port_type = m_oport_type;
    if (port_type < 0) return nullptr;
    CDB_ATOM_NODE* atom = netlist->create_atom(kind, path.empty() ? iname->get_short_hpath(0) : std::string(path));
    atom->set_instance_name(iname);
    // A new register gets its clock and data inputs next.
    CDB_ATOM_NETLIST::reserve_terms(atom, kind == CDB_ATOM_KIND_FF ? 2 : 0, 1);
    CDB_ATOM_OTERM* oterm = netlist->add_oterm(atom, port_type, 0, l_oterm_name(port_type));
    oterm->set_instance_name(iname);
    return atom;
}

bool AMM_ATOM_MOD_UTILITY::duplicate_atom(CDB_ATOM_NODE* atom, CDB_ATOM_NODE*& copy, bool keep_name)
{
    copy = nullptr;
    if (atom == nullptr || !atom->is_ff() || !l_modifiable(atom)) return false;
    CDB_ATOM_NETLIST* netlist = atom->get_parent_netlist();
    const HDB_INSTANCE_NAME* name = atom->get_instance_name();
    // An original without an instance name also skips the renaming; its copy then takes the
    // original's path string and a null name.
    if (!keep_name && name != nullptr) {
        const HDB_INSTANCE_NAME* made = HDB_INSTANCE_NAME::create_synthesized_name(name, "", true, false, nullptr);
        // Nothing has been created yet, so this failure leaves the netlist unchanged.
        if (made == nullptr) return false;
        name = made;
    }
    CDB_ATOM_NODE* dup =
        netlist->create_atom(atom->get_kind(), name != nullptr ? name->get_short_hpath(0) : atom->get_string_hpath());
    dup->set_instance_name(name);
    dup->set_powers_up(atom->powers_up());
    dup->m_element_kind = atom->m_element_kind;
    dup->m_traits = atom->m_traits;
    dup->m_dont_care_set = atom->m_dont_care_set;
    dup->m_dont_care_value = atom->m_dont_care_value;
    // m_rare may be null, and it is filled in the copy just when the original has one. The fields
    // listed here are the ones carried over.
    if (atom->m_rare != nullptr) {
        dup->rare().params = atom->m_rare->params;
        dup->rare().settings = atom->m_rare->settings;
        dup->rare().atom_type = atom->m_rare->atom_type;
        dup->rare().atom_type_set = atom->m_rare->atom_type_set;
        dup->rare().prim_type = atom->m_rare->prim_type;
    }
    for (const auto& t : atom->iterms()) {
        CDB_ATOM_ITERM* d = netlist->add_iterm(dup, t->get_port_type(), t->get_index(), &t->get_port_name());
        d->m_usage = t->m_usage;
        d->m_global_kind = t->m_global_kind;
        d->m_direct = t->m_direct;
        d->m_state = t->m_state;
        // Connecting makes the copy's input a further sink of the original's driver. A term
        // without a source has its tie copied instead.
        if (t->get_source() != nullptr)
            netlist->connect(t->get_source(), d);
        else if (t->m_tied)
            d->m_tied = true;
        d->m_inverted = t->m_inverted;
    }
    for (const auto& t : atom->oterms()) {
        CDB_ATOM_OTERM* d = netlist->add_oterm(dup, t->get_port_type(), t->get_index(), &t->get_prim_port_name());
        d->m_usage = t->m_usage;
        // A term that carried the atom's name follows the copy to its name; a term with a
        // different name keeps it.
        d->set_instance_name(t->get_instance_name() == atom->get_instance_name() ? name : t->get_instance_name());
    }
    copy = dup;
    return true;
}

bool AMM_ATOM_MOD_UTILITY::move_fanouts(std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* old_source,
                                        CDB_ATOM_OTERM* new_source, bool move_routing)
{
    if (move_routing) MSG_INTERNAL_ERROR::report("!move_routing", "AMM", __FILE__, __LINE__);
    if (iterms.empty()) return true;
    if (!l_term_modifiable(new_source) || old_source == nullptr) return false;
    for (CDB_ATOM_ITERM* t : iterms)
        if (t == nullptr || t->get_source() != old_source || !l_term_modifiable(t)) return false;
    // A term listed twice is refused before anything moves. Short lists
    // leave the old fanout one by one; long ones in one pass (the addresses
    // only decide membership).
    constexpr size_t l_short_list = 8;
    std::vector<CDB_ATOM_ITERM*> sorted;
    if (iterms.size() <= l_short_list) {
        // The search range ends just before the entry itself, so a first occurrence yields the end
        // of the range. For a, b, a the search for the third entry stops at position 0 instead of
        // 2, and the list is refused.
        for (size_t i = 1; i < iterms.size(); ++i)
            if (std::find(iterms.begin(), iterms.begin() + static_cast<std::ptrdiff_t>(i), iterms[i]) !=
                iterms.begin() + static_cast<std::ptrdiff_t>(i))
                return false;
    } else {
        sorted.assign(iterms.begin(), iterms.end());
        std::sort(sorted.begin(), sorted.end());
        // Sorting puts equal addresses side by side. It is done on a copy because the reconnect
        // below must follow the caller's order.
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    }
    CDB_ATOM_NETLIST* netlist = new_source->get_my_node()->get_parent_netlist();
    // An empty sorted vector marks the short path, since iterms is known to be non-empty here: 8
    // terms leave it empty, 9 fill it.
    if (sorted.empty()) {
        for (CDB_ATOM_ITERM* t : iterms) t->get_my_node()->get_parent_netlist()->disconnect(t);
    } else {
        old_source->m_fanout.erase_if(
            [&sorted](CDB_ATOM_ITERM* t) { return std::binary_search(sorted.begin(), sorted.end(), t); });
        // This path bypasses disconnect, so the back pointers must be cleared here for both ends
        // to agree before connect runs.
        for (CDB_ATOM_ITERM* t : iterms) t->m_source = nullptr;
    }
    CDB_ATOM_NETLIST::reserve_fanout(new_source, iterms.size());
    for (CDB_ATOM_ITERM* t : iterms) netlist->connect(new_source, t);
    return true;
}

bool AMM_ATOM_MOD_UTILITY::move_iterm_to_oterm(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* driver, int flags)
{
    MSG_CHECK_IN(flags == 0, "AMM", __FILE__);
    if (iterm == nullptr || iterm->get_source() == nullptr || !l_term_modifiable(iterm) || !l_term_modifiable(driver))
        return false;
    // Returning before the disconnect keeps the term's place in the driver's fanout.
    if (iterm->get_source() == driver) return true;
    iterm->get_my_node()->get_parent_netlist()->disconnect(iterm);
    driver->get_my_node()->get_parent_netlist()->connect(driver, iterm);
    return true;
}

bool AMM_ATOM_MOD_UTILITY::reconnect_iterm_to_atom(CDB_ATOM_ITERM* iterm, CDB_ATOM_NODE* atom)
{
    // Unlike move_iterm_to_oterm, this accepts a term that has no driver yet.
    if (atom == nullptr || !l_term_modifiable(iterm) || !l_modifiable(atom)) return false;
    CDB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_OPORT_REG_OUT, 0);
    if (q == nullptr) return false;
    if (iterm->get_source() == q) return true;
    iterm->get_my_node()->get_parent_netlist()->disconnect(iterm);
    atom->get_parent_netlist()->connect(q, iterm);
    return true;
}

bool AMM_ATOM_MOD_UTILITY::remove_atoms(const std::vector<CDB_ATOM_NODE*>& atoms, DB_INPUT_PORT_TYPE bridge_port)
{
    const bool bridge = bridge_port != dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
    for (const CDB_ATOM_NODE* atom : atoms) {
        // The lookup by id confirms that the netlist still holds this very atom.
        if (!l_modifiable(atom) || atom->get_parent_netlist()->get_atom(atom->get_id()) != atom) return false;
        if (!bridge) continue;
        const CDB_ATOM_ITERM* in = atom->get_input_term_by_type(bridge_port, 0);
        // An atom that feeds its own input is refused, because its sinks would move to an output
        // that is about to go.
        if (in == nullptr || in->get_source() == nullptr || in->get_source()->get_my_node() == atom) return false;
        for (const auto& o : atom->oterms())
            for (const CDB_ATOM_ITERM* sink : o->fanout(CDB_TRAVERSE::LOCAL))
                if (!l_term_modifiable(sink)) return false;
    }
    for (CDB_ATOM_NODE* atom : atoms) {
        CDB_ATOM_NETLIST* netlist = atom->get_parent_netlist();
        if (netlist == nullptr) continue;  // listed twice
        if (bridge) {
            // The source is read now and not in the first pass, because earlier removals may have
            // changed it. Take a chain from s through A and B to a sink. With A removed first, B's
            // input already hangs on s; with B first, the sink moves to A and then on to s.
            CDB_ATOM_OTERM* source = atom->get_input_term_by_type(bridge_port, 0)->get_source();
            for (const auto& o : atom->oterms()) {
                const CDB_ATOM_FANOUT_LIST& fanout = o->fanout(CDB_TRAVERSE::LOCAL);
                // The sinks are copied first, because disconnect changes the fanout that would
                // otherwise be walked.
                const std::vector<CDB_ATOM_ITERM*> sinks(fanout.begin(), fanout.end());
                for (CDB_ATOM_ITERM* sink : sinks) {
                    netlist->disconnect(sink);
                    source->get_my_node()->get_parent_netlist()->connect(source, sink);
                }
            }
        }
        netlist->delete_atom(atom);
        m_removed.push_back(atom);
    }
    return true;
}

bool AMM_ATOM_MOD_UTILITY::delete_atom(CDB_ATOM_NODE* atom, bool require_unconnected)
{
    if (atom == nullptr) return false;
    // An atom without a netlist succeeds just when remove_atoms took it out; the list is searched
    // by address, without reading the atom further.
    if (atom->get_parent_netlist() == nullptr)
        return std::find(m_removed.begin(), m_removed.end(), atom) != m_removed.end();
    if (!l_modifiable(atom)) return false;
    if (require_unconnected && l_has_connection(atom)) return false;
    return atom->get_parent_netlist()->delete_atom(atom);
}

bool AMM_ATOM_MOD_UTILITY::fill_connection_from_iterm(const CDB_ATOM_ITERM* iterm,
                                                      AMM_CONNECTION_DESCRIPTOR& connection)
{
    if (iterm == nullptr || iterm->get_source() == nullptr) return false;
    // m_sink is left as it was, so the caller must set it before passing the descriptor to
    // connect.
    connection.m_source = iterm->get_source();
    return true;
}

bool AMM_ATOM_MOD_UTILITY::disconnect_iterm(CDB_ATOM_ITERM* iterm)
{
    if (!l_term_modifiable(iterm)) return false;
    iterm->get_my_node()->get_parent_netlist()->disconnect(iterm);
    return true;
}

bool AMM_ATOM_MOD_UTILITY::connect(const AMM_CONNECTION_DESCRIPTOR& connection)
{
    return connection.m_source != nullptr && connection.m_source->insert_fanout(connection.m_sink);
}
