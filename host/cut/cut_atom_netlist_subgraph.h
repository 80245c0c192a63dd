// Host export of a part of the atom netlist as JSON, for debugging tools.
#pragma once

#include <unordered_set>

#include <nlohmann/json.hpp>

class CDB_ATOM_NETLIST;

struct CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT
{
    // The atoms whose ids are in `atom_ids`, as one object:
    //   {"atoms": [{"id", "name", "kind", "focus", "inputs", "outputs"}...]}
    // in id order. "focus" is whether the id is in `focus_ids` as well.
    // Each input is {"port", "index", "source"}, the source being
    // {"atom", "port", "index"} of the driving output, "VCC", "GND" or null;
    // each output is {"port", "index", "sinks"} with one {"atom", "port",
    // "index"} per sink. Drivers and sinks outside `atom_ids` are referenced
    // by id only. Ids that name no atom are skipped. Traversal 1 looks
    // through hierarchy ports.
    static nlohmann::json filter_and_export_subgraph(const std::unordered_set<int>& atom_ids,
                                                     const std::unordered_set<int>& focus_ids,
                                                     CDB_ATOM_NETLIST* netlist, int traversal);
};
