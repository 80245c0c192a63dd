/*
 * Turns a chosen set of atoms into a JSON object that lists each atom with its drivers and sinks.
 * The traversal argument is handed to both the source and the fanout lookups, so the two
 * directions are seen at the same hierarchy level.
 */
#include "host/cut/cut_atom_netlist_subgraph.h"

#include <algorithm>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"

namespace {

nlohmann::json l_term_ref(const CDB_ATOM_NODE* atom, int port, int index)
{
    return nlohmann::json{{"atom", atom->get_id()}, {"port", port}, {"index", index}};
}

}  // namespace

nlohmann::json
CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT::filter_and_export_subgraph(const std::unordered_set<int>& atom_ids,
                                                                    const std::unordered_set<int>& focus_ids,
                                                                    CDB_ATOM_NETLIST* netlist, int traversal)
{
    // Created as an array up front, so a null netlist or an empty id set still yields {"atoms":
    // []} and not a null member.
    nlohmann::json atoms = nlohmann::json::array();
    if (netlist != nullptr) {
        std::vector<int> ids(atom_ids.begin(), atom_ids.end());
        // An unordered set has no stable order; sorting makes exports of the same selection
        // comparable.
        std::sort(ids.begin(), ids.end());
        for (int id : ids) {
            const CDB_ATOM_NODE* atom = netlist->get_atom(id);
            if (atom == nullptr) continue;
            nlohmann::json inputs = nlohmann::json::array();
            for (const auto& iterm : atom->iterms()) {
                if (iterm == nullptr) continue;
                // Declared inside the loop so that each input starts as null and cannot inherit
                // the previous input's driver.
                nlohmann::json source;  // null: not connected
                if (const CDB_ATOM_OTERM* src = iterm->get_source(traversal))
                    source = l_term_ref(src->get_my_node(), src->get_port_type(), src->get_index());
                else if (iterm->is_connected())
                    source = iterm->is_inverted() ? "GND" : "VCC";
                inputs.push_back({{"port", iterm->get_port_type()}, {"index", iterm->get_index()}, {"source", source}});
            }
            nlohmann::json outputs = nlohmann::json::array();
            for (const auto& oterm : atom->oterms()) {
                if (oterm == nullptr) continue;
                nlohmann::json sinks = nlohmann::json::array();
                // Sinks are not filtered by the selection, so a reader must expect ids here that
                // have no entry of their own in "atoms". An output without sinks gets an empty
                // array.
                for (const CDB_ATOM_ITERM* sink : oterm->fanout(traversal))
                    sinks.push_back(l_term_ref(sink->get_my_node(), sink->get_port_type(), sink->get_index()));
                outputs.push_back({{"port", oterm->get_port_type()}, {"index", oterm->get_index()}, {"sinks", sinks}});
            }
            // The focus ids only set a flag. An id found in the focus set but not in the atom set
            // is not exported.
            atoms.push_back({{"id", id},
                             {"name", atom->get_string_hpath()},
                             {"kind", cut_atom_kind_name(atom->get_kind())},
                             {"focus", focus_ids.count(id) != 0},
                             {"inputs", inputs},
                             {"outputs", outputs}});
        }
    }
    return nlohmann::json{{"atoms", atoms}};
}
