/*
 * Turns a timing node into the port name or clock kind that the host reports for it. A node's atom
 * terms are consulted first, the input before the output, and the node's own name is parsed only
 * when it has neither. The results copy names or term pointers and leave the node unchanged.
 */
#include "host/tdb/tdb_node_info.h"

#include "host/cdb/cdb_atom.h"
#include "host/tdb/tdb_netlist.h"

void TDB_NODE_TERM_INFO::write_string(std::string& out) const
{
    if (m_iterm != nullptr)
        out = m_iterm->get_port_name();
    else if (m_oterm != nullptr)
        out = m_oterm->get_prim_port_name();
    else
        out.clear();
}

std::unique_ptr<TDB_NODE_TERM_INFO> tdb_get_node_term_info(const TDB_NODE* node)
{
    if (node == nullptr || (node->get_iterm() == nullptr && node->get_oterm() == nullptr)) return nullptr;
    return std::make_unique<TDB_NODE_TERM_INFO>(node->get_iterm(), node->get_oterm());
}

std::unique_ptr<TDB_NODE_INFO> tdb_get_node_info(const TDB_NODE* node)
{
    if (node == nullptr) return nullptr;
    if (node->get_iterm() != nullptr || node->get_oterm() != nullptr) {
        std::string name;
        TDB_NODE_TERM_INFO(node->get_iterm(), node->get_oterm()).write_string(name);
        return std::make_unique<TDB_NODE_INFO>(name);
    }
    // Searching from the end makes "a~b~q" give "q". A name ending in '~' gives an empty port
    // name, not null.
    const size_t cut = node->get_name().rfind('~');
    if (cut == std::string::npos) return nullptr;
    return std::make_unique<TDB_NODE_INFO>(node->get_name().substr(cut + 1));
}

bool tdb_get_clock_network_kind(const TDB_NODE* node, int& kind)
{
    if (node == nullptr || node->get_iterm() == nullptr) return false;
    kind = node->get_iterm()->get_global_kind();
    return true;
}
