// The input and output ranges of a timing cell's node list.
#include "host/tdb/tdb_netlist.h"

std::vector<int> TDB_NETLIST_CELL::get_input_node_ids(const TDB_NETLIST* netlist) const
{
    std::vector<int> out;
    for (int id : m_node_ids) {
        const TDB_NODE* node = netlist->get_node(id);
        if (node != nullptr && node->get_iterm() != nullptr) out.push_back(id);
    }
    return out;
}

std::vector<int> TDB_NETLIST_CELL::get_output_node_ids(const TDB_NETLIST* netlist) const
{
    std::vector<int> out;
    for (int id : m_node_ids) {
        const TDB_NODE* node = netlist->get_node(id);
        if (node != nullptr && node->get_iterm() == nullptr && node->get_oterm() != nullptr) out.push_back(id);
    }
    return out;
}

std::vector<int> TDB_NETLIST_CELL::get_internal_node_ids(const TDB_NETLIST* netlist) const
{
    std::vector<int> out;
    for (int id : m_node_ids) {
        const TDB_NODE* node = netlist->get_node(id);
        if (node != nullptr && node->get_iterm() == nullptr && node->get_oterm() == nullptr) out.push_back(id);
    }
    return out;
}
