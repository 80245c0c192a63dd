/*
 * Writes the atom netlist of a chip database entry as plain text, walking atoms, then each atom's
 * inputs, then its outputs. Both ends of a connection are printed in the same ID.PORT[INDEX] form,
 * so a driver can be matched to its sinks by text search.
 */
#include "host/cut/cut_atom_dumper.h"

#include <fstream>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"

namespace {

// Output 0 of port type 41 on atom 12 gives "12.41[0]". The term must not be null.
std::string l_oterm_text(const CDB_ATOM_OTERM* oterm)
{
    return std::to_string(oterm->get_my_node()->get_id()) + "." + std::to_string(oterm->get_port_type()) + "[" +
           std::to_string(oterm->get_index()) + "]";
}

}  // namespace

bool CUT_ATOM_DUMPER::dump_current_atom_netlist(const std::string& file_name, bool with_locations) const
{
    const CDB_ATOM_NETLIST* netlist = m_chip_db_entry == nullptr ? nullptr : m_chip_db_entry->get_atom_netlist();
    if (netlist == nullptr) return false;
    std::ofstream out(file_name, std::ios::trunc);
    if (!out) return false;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::LOCAL)) {
        out << "atom " << atom->get_id() << ' ' << cut_atom_kind_name(atom->get_kind()) << ' '
            << atom->get_string_hpath();
        if (with_locations) out << " @" << atom->get_location_index();
        out << '\n';
        for (const auto& iterm : atom->iterms()) {
            // Term lists can hold empty slots, which are left out without a placeholder line.
            if (iterm == nullptr) continue;
            out << "  in " << iterm->get_port_type() << '[' << iterm->get_index() << "] <- ";
            // The order of the tests matters: a driving term wins, and only a connected input
            // without one is a constant, whose inversion flag tells GND from VCC.
            if (const CDB_ATOM_OTERM* src = iterm->get_source(CDB_TRAVERSE::LOCAL))
                out << l_oterm_text(src);
            else if (iterm->is_connected())
                out << (iterm->is_inverted() ? "GND" : "VCC");
            else
                out << '-';
            out << '\n';
        }
        for (const auto& oterm : atom->oterms()) {
            if (oterm == nullptr) continue;
            out << "  out " << oterm->get_port_type() << '[' << oterm->get_index() << "] ->";
            for (const CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE::LOCAL))
                out << ' ' << sink->get_my_node()->get_id() << '.' << sink->get_port_type() << '[' << sink->get_index()
                    << ']';
            out << '\n';
        }
    }
    // Buffered text may fail to reach the disk only now, so flushing first lets the returned
    // stream state cover it. On such a failure a partial file can remain.
    out.flush();
    return static_cast<bool>(out);
}
