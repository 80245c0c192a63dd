#include "host/cdb/cdb_re_routing.h"

#include <algorithm>
#include <stdexcept>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"

// Failures name the routing's own source, as the host's library does.
#define CDB_ROUTING_CHECK(expr) MSG_CHECK_IN(expr, "RTM", "cdb_re_routing_sys")

CDB_ATOM_LOGICAL_PORT::CDB_ATOM_LOGICAL_PORT(const CDB_ATOM_ITERM* iterm)
    : atom_id(iterm->get_my_node()->get_id()),
      name_space(CDB_RE_ROUTING_NAMESPACE_INPUT),
      port_type(iterm->get_port_type()),
      index(iterm->get_index())
{}

CDB_ATOM_LOGICAL_PORT::CDB_ATOM_LOGICAL_PORT(const CDB_ATOM_OTERM* oterm)
    : atom_id(oterm->get_my_node()->get_id()),
      name_space(CDB_RE_ROUTING_NAMESPACE_OUTPUT),
      port_type(oterm->get_port_type()),
      index(oterm->get_index())
{}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

CDB_ATOM_NETLIST* CDB_RE_ROUTING_BASE::checked_atom_netlist() const
{
    if (m_atom_netlist == nullptr) MSG_INTERNAL_ERROR::report("m_atom_netlist", "RTM", "cdb_re_routing_sys", __LINE__);
    return m_atom_netlist;
}

const CDB_RE_ROUTING_BASE::PORT* CDB_RE_ROUTING_BASE::get_port(int node) const
{
    const int e = get_element(node);
    return e >= 0 ? &m_ports[static_cast<size_t>(e)] : nullptr;
}

bool CDB_RE_ROUTING_BASE::is_drix_node(int node) const
{
    const PORT* p = get_port(node);
    return p != nullptr && p->drix_offset != 0;
}

int CDB_RE_ROUTING_BASE::get_corresponding_drix_id(int node) const
{
    const PORT* p = get_port(node);
    if (p == nullptr || p->drix_offset == 0) throw std::out_of_range("Key not found");
    if (p->drix_offset == DRIX_OFFSET_IN_HASH) return m_drix_partners.at(node);
    return node + p->drix_offset;
}

int CDB_RE_ROUTING_BASE::upper_of_pair(int node) const
{
    const int partner = get_corresponding_drix_id(node);
    return get_parent(node) == partner ? partner : node;
}

int CDB_RE_ROUTING_BASE::get_parent(int node, CDB_RE_ROUTING_DRIX_SKIP) const
{
    int p = get_parent(node);
    // Step over pairs (the upper node's parent); nested pairs in one call.
    while (p != -1 && is_drix_node(p)) p = get_parent(upper_of_pair(p));
    return p;
}

int CDB_RE_ROUTING_BASE::view_next_raw(int c) const
{
    int next = get_next_sibling(c);
    while (next == -1) {
        const int parent = get_parent(c);
        if (parent == -1 || !is_drix_node(parent)) return -1;
        c = upper_of_pair(parent);
        next = get_next_sibling(c);
    }
    return next;
}

int CDB_RE_ROUTING_BASE::view_first_from(int c) const
{
    while (c != -1) {
        if (!is_drix_node(c)) return c;
        if (get_parent(c) == -1) {
            // Among the tops a pair is skipped, not entered.
            c = get_next_sibling(c);
            continue;
        }
        // The pair's children stand in its place; an empty pair gives none.
        const int upper = upper_of_pair(c);
        const int lower = get_corresponding_drix_id(upper);
        const int first = get_first_child(lower);
        c = first != -1 ? first : view_next_raw(upper);
    }
    return -1;
}

int CDB_RE_ROUTING_BASE::get_first_child(int node, CDB_RE_ROUTING_DRIX_SKIP) const
{
    return view_first_from(get_first_child(node));
}

int CDB_RE_ROUTING_BASE::get_next_sibling(int node, CDB_RE_ROUTING_DRIX_SKIP) const
{
    if (!valid(node)) return -1;
    return view_first_from(view_next_raw(node));
}

template <class VIEW>
int CDB_RE_ROUTING_BASE::get_first_iterm_mapping(const CDB_ATOM_ITERM* iterm, const CDB_ATOM_LOGICAL_PORT& port) const
{
    auto it = m_iterm_first.find(iterm);
    if (it == m_iterm_first.end()) return -1;
    const int node = it->second;
    if (is_drix_node(node) || get_port(node) == nullptr || get_port(node)->port != port) return -1;
    return node;
}
template int CDB_RE_ROUTING_BASE::get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(const CDB_ATOM_ITERM*,
                                                                                    const CDB_ATOM_LOGICAL_PORT&) const;

int CDB_RE_ROUTING_BASE::get_source_node(const CDB_ATOM_OTERM* oterm) const
{
    checked_atom_netlist();
    auto it = m_oterm_node.find(oterm);
    if (it == m_oterm_node.end()) return -1;
    const int node = it->second;
    if (is_drix_node(node) || get_port(node) == nullptr || get_port(node)->port != CDB_ATOM_LOGICAL_PORT(oterm))
        return -1;
    return node;
}

std::vector<int> CDB_RE_ROUTING_BASE::get_elements_with_sink(const CDB_ATOM_ITERM* iterm,
                                                             const CDB_ATOM_LOGICAL_PORT& port) const
{
    std::vector<int> out;
    auto it = m_iterm_first.find(iterm);
    if (it == m_iterm_first.end()) return out;
    for (int node = it->second; node != -1; node = pin_of(node)->next_of_iterm) {
        if (get_port(node) == nullptr || get_port(node)->port != port) continue;
        const int e = get_parent(node, CDB_RE_ROUTING_DRIX_SKIP());
        if (e == -1 || !is_routing_element(e)) continue;
        bool seen = false;
        for (int x : out) seen = seen || x == e;
        if (!seen) out.push_back(e);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

void CDB_RE_ROUTING_BASE::reserve_nodes(size_t nodes, size_t ports, size_t sinks)
{
    m_nodes.reserve(nodes);
    m_ports.reserve(ports);
    m_pins.reserve(ports);
    m_oterm_node.reserve(ports - std::min(ports, sinks));
    m_iterm_first.reserve(sinks);
}

int CDB_RE_ROUTING_BASE::new_node(int element)
{
    m_nodes.push_back(NODE());
    m_nodes.back().element = element;
    return num_nodes() - 1;
}

int CDB_RE_ROUTING_BASE::new_pin_node(const CDB_ATOM_LOGICAL_PORT& port, const CDB_ATOM_ITERM* iterm,
                                      const CDB_ATOM_OTERM* oterm)
{
    m_ports.push_back(PORT{port, 0});
    m_pins.push_back(PIN{iterm, oterm, -1});
    const int node = new_node(static_cast<int>(m_ports.size()) - 1);
    if (iterm != nullptr) {
        // Last on the term's chain.
        auto it = m_iterm_first.emplace(iterm, node);
        if (!it.second) {
            int at = it.first->second;
            while (m_pins[static_cast<size_t>(get_element(at))].next_of_iterm != -1)
                at = m_pins[static_cast<size_t>(get_element(at))].next_of_iterm;
            m_pins[static_cast<size_t>(get_element(at))].next_of_iterm = node;
        }
    }
    return node;
}

const CDB_RE_ROUTING_BASE::PIN* CDB_RE_ROUTING_BASE::pin_of(int node) const
{
    const int e = get_element(node);
    return e >= 0 ? &m_pins[static_cast<size_t>(e)] : nullptr;
}

void CDB_RE_ROUTING_BASE::unlink(int node)
{
    NODE& n = m_nodes[static_cast<size_t>(node)];
    int& head = n.parent == -1 ? m_first_top : m_nodes[static_cast<size_t>(n.parent)].first_child;
    int& tail = n.parent == -1 ? m_last_top : m_nodes[static_cast<size_t>(n.parent)].last_child;
    if (n.prev_sibling == -1)
        head = n.next_sibling;
    else
        m_nodes[static_cast<size_t>(n.prev_sibling)].next_sibling = n.next_sibling;
    if (n.next_sibling == -1)
        tail = n.prev_sibling;
    else
        m_nodes[static_cast<size_t>(n.next_sibling)].prev_sibling = n.prev_sibling;
    n.parent = n.prev_sibling = n.next_sibling = -1;
}

void CDB_RE_ROUTING_BASE::append(int node, int parent)
{
    NODE& n = m_nodes[static_cast<size_t>(node)];
    int& head = parent == -1 ? m_first_top : m_nodes[static_cast<size_t>(parent)].first_child;
    int& tail = parent == -1 ? m_last_top : m_nodes[static_cast<size_t>(parent)].last_child;
    n.parent = parent;
    n.prev_sibling = tail;
    n.next_sibling = -1;
    if (tail == -1)
        head = node;
    else
        m_nodes[static_cast<size_t>(tail)].next_sibling = node;
    tail = node;
}

void CDB_RE_ROUTING_BASE::move_node(int node, int parent)
{
    CDB_ROUTING_CHECK(valid(node) && (parent == -1 || valid(parent)));
    for (int a = parent; a != -1; a = get_parent(a)) CDB_ROUTING_CHECK(a != node);  // not below itself
    unlink(node);
    append(node, parent);
}

std::pair<int, bool> CDB_RE_ROUTING_BASE::insert_source(const CDB_ATOM_OTERM* oterm)
{
    checked_atom_netlist();
    CDB_ROUTING_CHECK(oterm != nullptr);
    auto it = m_oterm_node.find(oterm);
    if (it != m_oterm_node.end()) return {it->second, false};
    const int node = new_pin_node(CDB_ATOM_LOGICAL_PORT(oterm), nullptr, oterm);
    append(node, -1);
    m_oterm_node.emplace(oterm, node);
    return {node, true};
}

int CDB_RE_ROUTING_BASE::insert_sink(int element, const CDB_ATOM_ITERM* iterm)
{
    checked_atom_netlist();
    CDB_ROUTING_CHECK(valid(element) && iterm != nullptr);
    const int node = new_pin_node(CDB_ATOM_LOGICAL_PORT(iterm), iterm, nullptr);
    append(node, element);
    return node;
}

bool CDB_RE_ROUTING_BASE::erase_source(const CDB_ATOM_OTERM* oterm)
{
    checked_atom_netlist();
    auto at = m_oterm_node.find(oterm);
    if (at == m_oterm_node.end()) return false;
    const int root = at->second;
    unlink(root);
    // Depth first over the subtree; every node's records go with it.
    std::vector<int> stack{root};
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        NODE& n = m_nodes[static_cast<size_t>(id)];
        for (int c = n.first_child; c != -1; c = m_nodes[static_cast<size_t>(c)].next_sibling) stack.push_back(c);
        const PIN* pin = pin_of(id);
        if (pin != nullptr && pin->oterm != nullptr) {
            auto o = m_oterm_node.find(pin->oterm);
            if (o != m_oterm_node.end() && o->second == id) m_oterm_node.erase(o);
        }
        if (pin != nullptr && pin->iterm != nullptr) {
            // Off the term's chain.
            auto i = m_iterm_first.find(pin->iterm);
            if (i != m_iterm_first.end()) {
                if (i->second == id) {
                    if (pin->next_of_iterm == -1)
                        m_iterm_first.erase(i);
                    else
                        i->second = pin->next_of_iterm;
                } else {
                    for (int at = i->second; at != -1; at = pin_of(at)->next_of_iterm) {
                        PIN& p = m_pins[static_cast<size_t>(get_element(at))];
                        if (p.next_of_iterm != id) continue;
                        p.next_of_iterm = pin->next_of_iterm;
                        break;
                    }
                }
            }
        }
        m_drix_partners.erase(id);
        n = NODE();
        n.alive = false;
    }
    return true;
}

int CDB_RE_ROUTING_BASE::add_element_node(int parent, unsigned int gid)
{
    CDB_ROUTING_CHECK(parent == -1 || valid(parent));
    CDB_ROUTING_CHECK(static_cast<int>(gid) < -1);
    const int node = new_node(static_cast<int>(gid));
    append(node, parent);
    return node;
}

std::pair<int, int> CDB_RE_ROUTING_BASE::add_drix_pair(int element, const CDB_ATOM_ITERM* d, const CDB_ATOM_OTERM* q,
                                                       bool in_hash)
{
    CDB_ROUTING_CHECK(valid(element) && d != nullptr && q != nullptr && m_oterm_node.count(q) == 0);
    const int upper = new_pin_node(CDB_ATOM_LOGICAL_PORT(d), d, nullptr);
    const int lower = new_pin_node(CDB_ATOM_LOGICAL_PORT(q), nullptr, q);
    m_oterm_node.emplace(q, lower);
    append(upper, element);
    append(lower, upper);
    const int delta = lower - upper;
    if (in_hash || delta >= 32768) {
        m_ports[static_cast<size_t>(get_element(upper))].drix_offset = DRIX_OFFSET_IN_HASH;
        m_ports[static_cast<size_t>(get_element(lower))].drix_offset = DRIX_OFFSET_IN_HASH;
        m_drix_partners[upper] = lower;
        m_drix_partners[lower] = upper;
    } else {
        m_ports[static_cast<size_t>(get_element(upper))].drix_offset = static_cast<short>(delta);
        m_ports[static_cast<size_t>(get_element(lower))].drix_offset = static_cast<short>(-delta);
    }
    return {upper, lower};
}

void CDB_RE_ROUTING_BASE::clear_nodes()
{
    m_nodes.clear();
    m_ports.clear();
    m_pins.clear();
    m_first_top = m_last_top = -1;
    m_drix_partners.clear();
    m_oterm_node.clear();
    m_iterm_first.clear();
}

// ---------------------------------------------------------------------------
// The editor
// ---------------------------------------------------------------------------

int CDB_RE_ROUTING_MODIFIER::replace_source(const CDB_ATOM_OTERM* old_oterm, const CDB_ATOM_OTERM* new_oterm)
{
    CDB_RE_ROUTING_BASE& r = m_routing;
    if (r.get_atom_netlist() == nullptr)
        MSG_INTERNAL_ERROR::report("m_atom_netlist", "RTM", "cdb_re_routing_sys", __LINE__);
    const int old_node = r.get_source_node(old_oterm);
    if (old_node == -1) return -1;
    // The same term: moving its net onto itself and erasing the old source
    // would drop the whole net.
    if (old_oterm == new_oterm) return old_node;
    const std::pair<int, bool> inserted = r.insert_source(new_oterm);
    const int new_node = inserted.first;
    if (inserted.second) note_change();

    std::vector<int> children;
    for (int c = r.get_first_child(old_node, CDB_RE_ROUTING_DRIX_SKIP()); c != -1;
         c = r.get_next_sibling(c, CDB_RE_ROUTING_DRIX_SKIP()))
        children.push_back(c);
    for (int c : children) {
        if (r.get_parent(c, CDB_RE_ROUTING_DRIX_SKIP()) == new_node) continue;
        note_change();
        if (c == new_node || r.get_parent(c) == new_node) continue;
        r.move_node(c, new_node);
    }
    // A new source that sat below the old one must not go with it.
    for (int a = r.get_parent(new_node); a != -1; a = r.get_parent(a))
        if (a == old_node) {
            r.move_node(new_node, -1);
            break;
        }
    erase(old_oterm);
    return new_node;
}

void CDB_RE_ROUTING_MODIFIER::erase(const CDB_ATOM_OTERM* oterm)
{
    if (m_routing.erase_source(oterm)) note_change();
}

// ---------------------------------------------------------------------------
// Building from the route trees
// ---------------------------------------------------------------------------

void cdb_build_routing_nodes(CDB_RE_ROUTING& routing)
{
    CDB_ATOM_NETLIST* nl = routing.get_atom_netlist();
    if (nl == nullptr) MSG_INTERNAL_ERROR::report("m_atom_netlist", "RTM", "cdb_re_routing_sys", __LINE__);
    routing.clear_nodes();
    size_t elements = 0, sinks = 0;
    for (const auto& net : routing.trees()) {
        elements += net.second.nodes.size();
        sinks += net.second.sink_leaf.size();
    }
    routing.reserve_nodes(routing.num_trees() + elements + sinks, routing.num_trees() + sinks, sinks);
    for (CDB_ATOM_NODE* atom : nl->nodes(CDB_TRAVERSE::LOCAL)) {
        for (const auto& o : atom->oterms()) {
            const CDB_RE_ROUTE_TREE* tree = routing.find_tree(o.get());
            if (tree == nullptr) continue;
            const int source = routing.insert_source(o.get()).first;
            std::vector<int> ids(tree->nodes.size(), -1);
            for (size_t i = 0; i < tree->nodes.size(); ++i) {
                const CDB_RE_ROUTE_TREE::NODE& n = tree->nodes[i];
                const int parent = n.parent < 0 ? source : ids[static_cast<size_t>(n.parent)];
                ids[i] = routing.add_element_node(parent, n.gid);
            }
            for (CDB_ATOM_ITERM* sink : o->fanout(CDB_TRAVERSE::LOCAL)) {
                auto leaf = tree->sink_leaf.find(sink);
                if (leaf == tree->sink_leaf.end()) continue;
                const int at = leaf->second < 0 ? source : ids[static_cast<size_t>(leaf->second)];
                routing.insert_sink(at, sink);
            }
        }
    }
}
