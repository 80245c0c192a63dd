// The stitched routing network: the chip's routing-element networks joined
// into one forest of routing-element and atom-port nodes, and the map from
// sink input terms to their nodes. Derived from the routed trees in the
// view without routing-register pairs (a register placed in an element is
// passed over, as the router's own nets see it).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/cdb/cdb_re_routing.h"
#include "host/cdb/cdb_term_table.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
struct CDB_RE_NETWORK;

// A node: a routing element (gid set, no port) or an atom port (port
// reference set); 0xFFFFFFFF means none.
struct CDB_RE_STITCHED_NETWORK_NODE
{
    static constexpr unsigned int NONE = 0xFFFFFFFFu;
    unsigned int gid = NONE;
    unsigned int port = NONE;
    unsigned int parent = NONE;

    bool is_routing_element() const { return gid != NONE && port == NONE; }
};

namespace KGL {
// Nodes by index, each knowing its parent.
template <class ID, class NODE>
class FOREST
{
public:
    ID add(const NODE& node)
    {
        m_nodes.push_back(node);
        return static_cast<ID>(m_nodes.size() - 1);
    }
    size_t size() const { return m_nodes.size(); }
    bool is_valid(ID id) const { return id >= 0 && static_cast<size_t>(id) < m_nodes.size(); }
    const NODE& operator[](ID id) const { return m_nodes[static_cast<size_t>(id)]; }
    NODE& operator[](ID id) { return m_nodes[static_cast<size_t>(id)]; }
    void clear() { m_nodes.clear(); }

private:
    std::vector<NODE> m_nodes;
};
}  // namespace KGL

class KTK_NETLIST_TO_STITCHED_NETWORK_UTIL
{
public:
    using NETWORK = KGL::FOREST<int, CDB_RE_STITCHED_NETWORK_NODE>;

    // The network of the three networks' routed nets, built afresh on every
    // call (the utility owns it).
    NETWORK* get_stitched_network(const CDB_ATOM_NETLIST* netlist, const CDB_RE_NETWORK& crf, const CDB_RE_NETWORK& blc,
                                  const CDB_RE_NETWORK& fcd);
    // Fills the map from sink input terms to their nodes in `network`
    // (the first node of a term with several).
    void build_netlist_to_stitched_network_maps(const CDB_ATOM_NETLIST* netlist, const NETWORK* network);

    // The node of a sink, -1 when it has none.
    int get_sink_node(const CDB_ATOM_ITERM* sink) const;
    // The atom port a port reference names.
    const CDB_ATOM_LOGICAL_PORT& get_port(unsigned int port) const { return m_ports.at(port); }

private:
    NETWORK m_network;
    std::vector<CDB_ATOM_LOGICAL_PORT> m_ports;
    std::vector<int> m_port_node;  // by port reference
    CDB_TERM_TABLE<CDB_ATOM_ITERM, int> m_sink_node{-1};
};
