/*
 * Flattens the routing trees of three networks into one list of nodes linked by parent, then finds
 * the node of a sink input term through its atom port. The build fills m_network, m_ports and
 * m_port_node together, and the map step reads the last two, so it has to run after the build and
 * on the network that build returned. get_sink_node answers from the map alone, which keeps its
 * old node ids until it is built again.
 */
#include "host/cdb/cdb_stitched_network.h"

#include <utility>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"

KTK_NETLIST_TO_STITCHED_NETWORK_UTIL::NETWORK*
KTK_NETLIST_TO_STITCHED_NETWORK_UTIL::get_stitched_network(const CDB_ATOM_NETLIST* /*netlist*/,
                                                           const CDB_RE_NETWORK& crf, const CDB_RE_NETWORK& blc,
                                                           const CDB_RE_NETWORK& fcd)
{
    m_network.clear();
    m_ports.clear();
    m_port_node.clear();
    constexpr CDB_RE_ROUTING_DRIX_SKIP skip{};
    for (const CDB_RE_NETWORK* part : {&crf, &blc, &fcd}) {
        const CDB_RE_ROUTING* r = part->routing;
        if (r == nullptr) continue;
        // Depth first from each top, children in order.
        for (int top = r->get_first_top(); top != -1; top = r->get_next_sibling(top)) {
            std::vector<std::pair<int, unsigned int>> stack{{top, CDB_RE_STITCHED_NETWORK_NODE::NONE}};
            while (!stack.empty()) {
                const auto [node, parent] = stack.back();
                stack.pop_back();
                CDB_RE_STITCHED_NETWORK_NODE n;
                n.parent = parent;
                if (r->is_routing_element(node)) {
                    n.gid = r->get_gid(node);
                } else if (const CDB_RE_ROUTING_BASE::PORT* port = r->get_port(node)) {
                    n.port = static_cast<unsigned int>(m_ports.size());
                    m_ports.push_back(port->port);
                } else {
                    // Drops the node and all below it, as its children are never pushed.
                    continue;
                }
                const int id = m_network.add(n);
                // Grows in step with m_ports, so m_port_node[ref] is the node of m_ports[ref].
                if (n.port != CDB_RE_STITCHED_NETWORK_NODE::NONE) m_port_node.push_back(id);
                std::vector<int> children;
                for (int c = r->get_first_child(node, skip); c != -1; c = r->get_next_sibling(c, skip))
                    children.push_back(c);
                // Pushed in reverse so that the first child is popped first: children a, b, c get
                // their ids in that order, with a's subtree before b.
                for (auto it = children.rbegin(); it != children.rend(); ++it)
                    stack.emplace_back(*it, static_cast<unsigned int>(id));
            }
        }
    }
    return &m_network;
}

void KTK_NETLIST_TO_STITCHED_NETWORK_UTIL::build_netlist_to_stitched_network_maps(const CDB_ATOM_NETLIST* netlist,
                                                                                  const NETWORK* network)
{
    m_sink_node.clear();
    // Compared by address: another network leaves the map empty.
    if (netlist == nullptr || network != &m_network) return;
    for (size_t ref = 0; ref < m_ports.size(); ++ref) {
        const CDB_ATOM_LOGICAL_PORT& p = m_ports[ref];
        if (p.name_space != CDB_RE_ROUTING_NAMESPACE_INPUT) continue;
        const CDB_ATOM_NODE* atom = netlist->get_atom(p.atom_id);
        const CDB_ATOM_ITERM* sink = atom != nullptr ? atom->get_input_term_by_type(p.port_type, p.index) : nullptr;
        if (sink == nullptr || m_sink_node.find(sink) != -1) continue;
        m_sink_node.set(sink, m_port_node[ref]);
    }
}

int KTK_NETLIST_TO_STITCHED_NETWORK_UTIL::get_sink_node(const CDB_ATOM_ITERM* sink) const
{
    return m_sink_node.find(sink);
}
