/*
 * Holds a netlist's routing in two forms: route trees kept per output term in tables indexed by
 * uid, and a linked view of nodes (elements, source pins, sink pins) built from those trees.
 * Readers and editors of the nodes go through ensure_nodes, which runs the build under a mutex on
 * first use; the build calls the same editing methods, let through by a thread-local mark. Editors
 * change the nodes and leave the trees alone, so a rebuild drops their work. After trees change,
 * cdb_update_routing_nodes brings built nodes up to date, in place where it can and otherwise by a
 * full build. The arrays of the trees can draw their room from a chunk store, which therefore has
 * to outlive them.
 */
#include "host/cdb/cdb_re_routing.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_route_update.h"
#include "host/cdb/cdb_routing_nodes.h"
#include "host/msg/msg.h"

// Failures name the routing's own source, as the host's library does.
#define CDB_ROUTING_CHECK(expr) MSG_CHECK_IN(expr, "RTM", "cdb_re_routing_sys")

// The name space keeps an input and an output apart when port type and index are equal.
// new_pin_node checks it against the kind of term it is given.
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
// Building on first use
// ---------------------------------------------------------------------------

namespace {

// The routing whose build runs on this thread: its own reads and edits go
// through while the others wait.
thread_local const CDB_RE_ROUTING_BASE* t_building = nullptr;

}  // namespace

void CDB_RE_ROUTING_BASE::ensure_nodes_slow() const
{
    // The build itself calls clear_nodes, insert_source and others that ask for the nodes. Without
    // this return the building thread would lock a mutex it already holds.
    if (t_building == this) return;
    std::lock_guard<std::mutex> lock(m_build_mutex);
    // Another thread may have finished the build while this one waited for the lock. The mutex
    // already orders the two, so a relaxed load is enough.
    if (m_nodes_ready.load(std::memory_order_relaxed)) return;
    // The view is logically const: it stands for the routing's data.
    const_cast<CDB_RE_ROUTING_BASE*>(this)->run_build();
}

void CDB_RE_ROUTING_BASE::rebuild_nodes()
{
    // A rebuild started from inside the same routing's build would wait for its own lock.
    CDB_ROUTING_CHECK(t_building != this);
    std::lock_guard<std::mutex> lock(m_build_mutex);
    // Cleared under the lock, so a thread that sees the flag down waits in ensure_nodes_slow until
    // the new build is done. If build_nodes returns false the flag stays down.
    m_nodes_ready.store(false, std::memory_order_relaxed);
    run_build();
}

void CDB_RE_ROUTING_BASE::run_build()
{
    // Puts the mark back on every way out, an exception from build_nodes included. The previous
    // value matters when one routing is built during the build of another: the outer one must
    // still be recognised afterwards.
    struct L_SCOPE
    {
        const CDB_RE_ROUTING_BASE* prev = t_building;
        ~L_SCOPE() { t_building = prev; }
    } scope;
    t_building = this;
    // The release store publishes the nodes written before it. After a false result the flag stays
    // unset, and a later use tries the build again.
    if (build_nodes()) m_nodes_ready.store(true, std::memory_order_release);
}

bool CDB_RE_ROUTING_BASE::is_valid_after_build(int node) const
{
    ensure_nodes();
    // The cast turns a negative node into a huge index, so one comparison rejects both ends of the
    // range. An element of -1 marks a slot that holds no node, as erase_source leaves behind.
    return static_cast<size_t>(node) < m_nodes.size() && m_nodes[static_cast<size_t>(node)].element != -1;
}

// ---------------------------------------------------------------------------
// Term records
// ---------------------------------------------------------------------------

int CDB_RE_ROUTING_BASE::oterm_node(const CDB_ATOM_OTERM* oterm) const { return m_oterm_node.find(oterm); }

void CDB_RE_ROUTING_BASE::set_oterm_node(const CDB_ATOM_OTERM* oterm, int node) { m_oterm_node.set(oterm, node); }

// This is the head of a chain: one input term can have several pin nodes, linked through
// next_of_iterm in the order they were added.
int CDB_RE_ROUTING_BASE::iterm_first(const CDB_ATOM_ITERM* iterm) const { return m_iterm_first.find(iterm); }

void CDB_RE_ROUTING_BASE::set_iterm_first(const CDB_ATOM_ITERM* iterm, int node) { m_iterm_first.set(iterm, node); }

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

CDB_ATOM_NETLIST* CDB_RE_ROUTING_BASE::checked_atom_netlist() const
{
    if (m_atom_netlist == nullptr) MSG_INTERNAL_ERROR::report("m_atom_netlist", "RTM", "cdb_re_routing_sys", __LINE__);
    return m_atom_netlist;
}

// An element of zero or more is an index into m_pins; for a routing element the result is null.
// The pointer goes into a vector, so adding a pin node can invalidate it.
const CDB_RE_ROUTING_BASE::PORT* CDB_RE_ROUTING_BASE::get_port(int node) const
{
    const int e = get_element(node);
    return e >= 0 ? &m_pins[static_cast<size_t>(e)] : nullptr;
}

// A nonzero offset marks either half of a register's pair: the upper node for its data input or
// the lower node for its output.
bool CDB_RE_ROUTING_BASE::is_drix_node(int node) const
{
    const PORT* p = get_port(node);
    return p != nullptr && p->drix_offset != 0;
}

// The partner is found by distance. With an upper node 10 and a lower node 11 the offsets are 1
// and -1, so 10 + 1 gives 11 and 11 - 1 gives 10. A distance that was not stored in the pin is
// looked up in m_drix_partners. Callers must ask is_drix_node first, since a node outside a pair
// throws.
int CDB_RE_ROUTING_BASE::get_corresponding_drix_id(int node) const
{
    const PORT* p = get_port(node);
    if (p == nullptr || p->drix_offset == 0) throw std::out_of_range("Key not found");
    if (p->drix_offset == DRIX_OFFSET_IN_HASH) return m_drix_partners.at(node);
    return node + p->drix_offset;
}

// Relies on add_drix_pair hanging the lower node directly below the upper one: if the parent is
// the partner, the node given was the lower half.
int CDB_RE_ROUTING_BASE::upper_of_pair(int node) const
{
    const int partner = get_corresponding_drix_id(node);
    return get_parent(node) == partner ? partner : node;
}

// For an element E with a pair U over L below it and an element X below L, the parent of X is L. L
// is half of a pair, so the walk goes on from U and returns E.
int CDB_RE_ROUTING_BASE::get_parent(int node, CDB_RE_ROUTING_DRIX_SKIP) const
{
    int p = get_parent(node);
    // Step over pairs (the upper node's parent); nested pairs in one call.
    while (p != -1 && is_drix_node(p)) p = get_parent(upper_of_pair(p));
    return p;
}

// Gives the next node in the pair-skipping order, which may itself be half of a pair;
// view_first_from resolves that. When c is the last child below a pair, the search goes on after
// the pair's upper node. If E has the children U and Y, and X is the last child below U's lower
// node, the node after X is Y.
int CDB_RE_ROUTING_BASE::view_next_raw(int c) const
{
    int next = get_next_sibling(c);
    while (next == -1) {
        const int parent = get_parent(c);
        // The climb ends at a parent outside any pair: running out of siblings there means the
        // real end of the list.
        if (parent == -1 || !is_drix_node(parent)) return -1;
        c = upper_of_pair(parent);
        next = get_next_sibling(c);
    }
    return next;
}

// Turns a raw position into the first visible node at or after it, or -1 at the end of the list.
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
        // For an empty pair the search continues behind its upper node. view_next_raw may climb
        // further there, when this pair was itself the last child of an enclosing one.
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
    // Both steps are needed: the first finds the next raw position, the second opens a pair
    // standing there.
    return view_first_from(view_next_raw(node));
}

// Looks at the head of the term's chain and no further. If that pin belongs to a pair or carries
// another port, the answer is -1 even when a later pin would match.
template <class VIEW>
int CDB_RE_ROUTING_BASE::get_first_iterm_mapping(const CDB_ATOM_ITERM* iterm, const CDB_ATOM_LOGICAL_PORT& port) const
{
    ensure_nodes();
    const int node = iterm_first(iterm);
    if (node == -1) return -1;
    if (is_drix_node(node) || get_port(node) == nullptr || get_port(node)->port != port) return -1;
    return node;
}
// The template's body is in this source file, so other files can link to the instantiation named
// here.
template int CDB_RE_ROUTING_BASE::get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(const CDB_ATOM_ITERM*,
                                                                                    const CDB_ATOM_LOGICAL_PORT&) const;

// A term whose node is the lower half of a pair counts as having no source node, although
// oterm_node still knows it. replace_source and cdb_update_routing_nodes build on this -1.
int CDB_RE_ROUTING_BASE::get_source_node(const CDB_ATOM_OTERM* oterm) const
{
    checked_atom_netlist();
    ensure_nodes();
    const int node = oterm_node(oterm);
    if (node == -1) return -1;
    if (is_drix_node(node) || get_port(node) == nullptr || get_port(node)->port != CDB_ATOM_LOGICAL_PORT(oterm))
        return -1;
    return node;
}

// Walks all pins of the term and reports the element above each, looking through pairs. A pin
// directly below a source pin has no routing element above it and is left out.
std::vector<int> CDB_RE_ROUTING_BASE::get_elements_with_sink(const CDB_ATOM_ITERM* iterm,
                                                             const CDB_ATOM_LOGICAL_PORT& port) const
{
    ensure_nodes();
    std::vector<int> out;
    for (int node = iterm_first(iterm); node != -1; node = pin_of(node)->next_of_iterm) {
        if (get_port(node) == nullptr || get_port(node)->port != port) continue;
        const int e = get_parent(node, CDB_RE_ROUTING_DRIX_SKIP());
        if (e == -1 || !is_routing_element(e)) continue;
        // Two pins of the term below one element give that element once. The result keeps the
        // order of the chain.
        bool seen = false;
        for (int x : out) seen = seen || x == e;
        if (!seen) out.push_back(e);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

void CDB_RE_ROUTING_BASE::reserve_nodes(size_t nodes, size_t ports, size_t /*sinks*/)
{
    ensure_nodes();
    m_nodes.reserve(nodes);
    m_pins.reserve(ports);
    // The term tables cover the netlist's terms.
    if (m_atom_netlist != nullptr) {
        m_oterm_node.reserve(static_cast<size_t>(m_atom_netlist->get_oterm_uid_bound()));
        m_iterm_first.reserve(static_cast<size_t>(m_atom_netlist->get_iterm_uid_bound()));
    }
}

// The node's id is its index: with five slots in use the new id is 5. Erased slots are not filled
// again, so ids of other nodes stay good until clear_nodes. The node comes back unlinked, and the
// caller has to append it.
int CDB_RE_ROUTING_BASE::new_node(int element)
{
    m_nodes.push_back(NODE());
    m_nodes.back().element = element;
    return static_cast<int>(m_nodes.size()) - 1;
}

// Creates the pin and its node without placing it in the tree. An input term is entered on its
// chain here, but for an output term the caller must call set_oterm_node.
int CDB_RE_ROUTING_BASE::new_pin_node(const CDB_ATOM_LOGICAL_PORT& port, const CDB_ATOM_ITERM* iterm,
                                      const CDB_ATOM_OTERM* oterm)
{
    CDB_ROUTING_CHECK((iterm != nullptr) == (port.name_space == CDB_RE_ROUTING_NAMESPACE_INPUT));
    m_pins.emplace_back();
    PIN& pin = m_pins.back();
    pin.port = port;
    pin.term = iterm != nullptr ? static_cast<const void*>(iterm) : static_cast<const void*>(oterm);
    // The index of the new pin serves as the node's element, which is why elements of zero or more
    // mean pins.
    const int node = new_node(static_cast<int>(m_pins.size()) - 1);
    if (iterm != nullptr) {
        // Last on the term's chain.
        int at = iterm_first(iterm);
        if (at == -1) {
            set_iterm_first(iterm, node);
        } else {
            // The chain has no tail pointer, so each added pin walks over the term's earlier ones.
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

// Takes the node out of its sibling list with its subtree still attached. The node must be linked:
// a fresh one, with no parent and no siblings, would be taken for the sole top and the list of
// tops would be emptied.
void CDB_RE_ROUTING_BASE::unlink(int node)
{
    NODE& n = m_nodes[static_cast<size_t>(node)];
    // Head and tail are references, so the same code serves a parent's child list and the list of
    // tops.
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

// Adds the node as the last child, or as the last top for a parent of -1, so siblings stand in the
// order they were added. The node must not be linked elsewhere, as its old neighbours are not
// updated here.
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

// Moves the whole subtree. Moving a node to the parent it already has puts it at the end of that
// parent's list.
void CDB_RE_ROUTING_BASE::move_node(int node, int parent)
{
    ensure_nodes();
    CDB_ROUTING_CHECK(valid(node) && (parent == -1 || valid(parent)));
    // A node hung below its own descendant would form a ring cut off from the tops, and walks up
    // through the parents would not end.
    for (int a = parent; a != -1; a = get_parent(a)) CDB_ROUTING_CHECK(a != node);  // not below itself
    unlink(node);
    append(node, parent);
}

std::pair<int, bool> CDB_RE_ROUTING_BASE::insert_source(const CDB_ATOM_OTERM* oterm)
{
    checked_atom_netlist();
    CDB_ROUTING_CHECK(oterm != nullptr);
    ensure_nodes();
    const int known = oterm_node(oterm);
    // The known node may be the lower half of a pair. The flag tells the caller whether anything
    // was added.
    if (known != -1) return {known, false};
    const int node = new_pin_node(CDB_ATOM_LOGICAL_PORT(oterm), nullptr, oterm);
    append(node, -1);
    set_oterm_node(oterm, node);
    return {node, true};
}

// Does not look for an earlier pin: a second call with the same element and term adds a second pin
// node, chained behind the first.
int CDB_RE_ROUTING_BASE::insert_sink(int element, const CDB_ATOM_ITERM* iterm)
{
    checked_atom_netlist();
    ensure_nodes();
    CDB_ROUTING_CHECK(valid(element) && iterm != nullptr);
    const int node = new_pin_node(CDB_ATOM_LOGICAL_PORT(iterm), iterm, nullptr);
    append(node, element);
    return node;
}

bool CDB_RE_ROUTING_BASE::erase_source(const CDB_ATOM_OTERM* oterm)
{
    checked_atom_netlist();
    ensure_nodes();
    const int root = oterm_node(oterm);
    if (root == -1) return false;
    // Done while the root still has its sibling links, which are wiped when its slot is reset
    // below.
    unlink(root);
    // Depth first over the subtree; every node's records go with it.
    std::vector<int> stack{root};
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        NODE& n = m_nodes[static_cast<size_t>(id)];
        // The children go on the stack before this slot is reset, because the reset loses
        // first_child. Their own sibling links are still whole, as a child is reset when it is
        // popped.
        for (int c = n.first_child; c != -1; c = m_nodes[static_cast<size_t>(c)].next_sibling) stack.push_back(c);
        const PIN* pin = pin_of(id);
        const CDB_ATOM_OTERM* pin_oterm = pin != nullptr ? pin->oterm() : nullptr;
        const CDB_ATOM_ITERM* pin_iterm = pin != nullptr ? pin->iterm() : nullptr;
        // The record is cleared if it names this very node, so a term recorded at another node
        // keeps its entry.
        if (pin_oterm != nullptr && oterm_node(pin_oterm) == id) set_oterm_node(pin_oterm, -1);
        if (pin_iterm != nullptr) {
            // Off the term's chain.
            const int first = iterm_first(pin_iterm);
            if (first != -1) {
                if (first == id) {
                    // When the last pin of the term goes, next_of_iterm is -1 and the term is back
                    // to having no pins.
                    set_iterm_first(pin_iterm, pin->next_of_iterm);
                } else {
                    for (int at = first; at != -1; at = pin_of(at)->next_of_iterm) {
                        PIN& p = m_pins[static_cast<size_t>(get_element(at))];
                        if (p.next_of_iterm != id) continue;
                        p.next_of_iterm = pin->next_of_iterm;
                        break;
                    }
                }
            }
        }
        m_drix_partners.erase(id);
        // This has to come last, since pin_of finds the pin through the node's element. The entry
        // in m_pins stays, because other nodes hold indices into that array.
        n = NODE();
    }
    return true;
}

int CDB_RE_ROUTING_BASE::add_element_node(int parent, unsigned int gid)
{
    ensure_nodes();
    CDB_ROUTING_CHECK(parent == -1 || valid(parent));
    // As an int the gid must lie below -1 to be told from a pin index and from the empty mark.
    // 0x80000005 becomes -2147483643 and passes; 5 would be read as pin 5, and 0xFFFFFFFF as -1,
    // no node.
    CDB_ROUTING_CHECK(static_cast<int>(gid) < -1);
    const int node = new_node(static_cast<int>(gid));
    append(node, parent);
    return node;
}

// Hangs the register below the element as two pins, the data input above the output, and returns
// upper and lower. What the register drives belongs below the lower node.
std::pair<int, int> CDB_RE_ROUTING_BASE::add_drix_pair(int element, const CDB_ATOM_ITERM* d, const CDB_ATOM_OTERM* q,
                                                       bool in_hash)
{
    ensure_nodes();
    // An output term has one recorded node, so q must not have a source or a pair yet.
    CDB_ROUTING_CHECK(valid(element) && d != nullptr && q != nullptr && oterm_node(q) == -1);
    const int upper = new_pin_node(CDB_ATOM_LOGICAL_PORT(d), d, nullptr);
    const int lower = new_pin_node(CDB_ATOM_LOGICAL_PORT(q), nullptr, q);
    set_oterm_node(q, lower);
    append(upper, element);
    append(lower, upper);
    // The lower node is made after the upper one, so the distance is positive; made back to back
    // as here, it is 1.
    const int delta = lower - upper;
    // A short holds at most 32767. A larger distance, or a caller's in_hash, puts both directions
    // into the map, since a lookup can start from either half.
    if (in_hash || delta >= 32768) {
        m_pins[static_cast<size_t>(get_element(upper))].drix_offset = DRIX_OFFSET_IN_HASH;
        m_pins[static_cast<size_t>(get_element(lower))].drix_offset = DRIX_OFFSET_IN_HASH;
        m_drix_partners[upper] = lower;
        m_drix_partners[lower] = upper;
    } else {
        m_pins[static_cast<size_t>(get_element(upper))].drix_offset = static_cast<short>(delta);
        m_pins[static_cast<size_t>(get_element(lower))].drix_offset = static_cast<short>(-delta);
    }
    return {upper, lower};
}

// Outside a build the nodes are built first and then emptied. Once that build has succeeded the
// ready flag stays set, so the next read finds an empty view instead of building from the trees
// again.
void CDB_RE_ROUTING_BASE::clear_nodes()
{
    ensure_nodes();
    m_nodes.clear();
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
    // Moves what the old source drives below the new one and then erases the old source. The
    // result is the new source's node, or -1 with nothing changed when the old term has no source
    // node of its own.
    CDB_RE_ROUTING_BASE& r = m_routing;
    if (r.get_atom_netlist() == nullptr)
        MSG_INTERNAL_ERROR::report("m_atom_netlist", "RTM", "cdb_re_routing_sys", __LINE__);
    const int old_node = r.get_source_node(old_oterm);
    if (old_node == -1) return -1;
    // The same term: moving its net onto itself and erasing the old source
    // would drop the whole net.
    if (old_oterm == new_oterm) return old_node;
    // The new term may already have a net. Its node is then used as it is, and the moved children
    // join those already there.
    const std::pair<int, bool> inserted = r.insert_source(new_oterm);
    const int new_node = inserted.first;
    if (inserted.second) note_change();

    // Collected before any move, because move_node rewrites the sibling links this loop follows.
    std::vector<int> children;
    for (int c = r.get_first_child(old_node, CDB_RE_ROUTING_DRIX_SKIP()); c != -1;
         c = r.get_next_sibling(c, CDB_RE_ROUTING_DRIX_SKIP()))
        children.push_back(c);
    for (int c : children) {
        if (r.get_parent(c, CDB_RE_ROUTING_DRIX_SKIP()) == new_node) continue;
        note_change();
        // When the new source is the lower half of a pair below the old one, its children also
        // show up in the skipping view of the old source. They already hang where they belong and
        // stay there.
        if (c == new_node || r.get_parent(c) == new_node) continue;
        r.move_node(c, new_node);
    }
    // A new source that sat below the old one must not go with it.
    for (int a = r.get_parent(new_node); a != -1; a = r.get_parent(a))
        if (a == old_node) {
            r.move_node(new_node, -1);
            break;
        }
    // Takes along whatever is left below the old source, such as pairs whose children have moved
    // away.
    erase(old_oterm);
    return new_node;
}

void CDB_RE_ROUTING_MODIFIER::erase(const CDB_ATOM_OTERM* oterm)
{
    // A change count other than zero makes cdb_update_routing_nodes choose a full build.
    if (m_routing.erase_source(oterm)) note_change();
}

// Puts the register's pair between the element and its children. In the pair-skipping view the
// children keep the same parent. A false result means nothing was changed.
bool CDB_RE_ROUTING_MODIFIER::split_at_routing_register(const CDB_ATOM_NODE* reg, int node)
{
    CDB_RE_ROUTING_BASE& r = m_routing;
    const CDB_ATOM_ITERM* d = reg != nullptr ? reg->get_input_term_by_type(DB_IPORT_D, 0) : nullptr;
    const CDB_ATOM_OTERM* q = reg != nullptr ? reg->get_output_term_by_type(DB_OPORT_REG_OUT, 0) : nullptr;
    if (d == nullptr || q == nullptr || !r.is_routing_element(node)) return false;
    std::vector<int> children;
    // The list is made before the pair is added. Afterwards the pair's upper node would be among
    // the children, and moving it below its own lower node would fail the check in move_node.
    for (int c = r.get_first_child(node); c != -1; c = r.get_next_sibling(c)) children.push_back(c);
    const int lower = r.add_drix_pair(node, d, q).second;
    for (int c : children) r.move_node(c, lower);
    note_change();
    return true;
}

// ---------------------------------------------------------------------------
// Building from the route trees
// ---------------------------------------------------------------------------

namespace {

// The same for a flip-flop also marked as routing-fabric register.
bool l_routing_register_terms(const CDB_ATOM_NODE* a, const CDB_ATOM_ITERM*& d, const CDB_ATOM_OTERM*& q)
{
    if (a->get_element_kind() == 401) return cdb_placed_register_terms(a, d, q);
    d = nullptr;
    q = nullptr;
    return false;
}

// Turns route trees into nodes, one output term at a time, going down into the tree of a routing
// register when it meets the register's data input. The caller fills paired before the first
// build, and built keeps a tree from being made twice. The scratch lists are shared by nested
// builds, each of which uses the part above its starting size and cuts it off again.
struct L_NODE_BUILDER
{
    CDB_RE_ROUTING& routing;
    // Whether the output term's tree hangs below its register's pair, and
    // whether it is built.
    CDB_TERM_TABLE<CDB_ATOM_OTERM, char> paired{0};
    CDB_TERM_TABLE<CDB_ATOM_OTERM, char> built{0};

    // Whether the tree of q continues the route above its routing register:
    // the route of the register's data input ends at the element that leads
    // q's route.
    bool continues_above(const CDB_ATOM_OTERM* q) const
    {
        const CDB_ATOM_ITERM* d = nullptr;
        const CDB_ATOM_OTERM* q2 = nullptr;
        if (!l_routing_register_terms(q->get_my_node(), d, q2) || q2 != q) return false;
        // The register's location index is compared with the gids of the trees. For a register at
        // gid G, the lower tree must start with G, and the upper tree's leaf for d, say node 4,
        // must also have gid G.
        const unsigned int gid = static_cast<unsigned int>(q->get_my_node()->get_location_index());
        const CDB_RE_ROUTE_TREE* lower = routing.find_tree(q);
        if (lower == nullptr || lower->nodes.empty() || lower->nodes.front().gid != gid) return false;
        const CDB_ATOM_OTERM* above = d->get_source(CDB_TRAVERSE::LOCAL);
        const CDB_RE_ROUTE_TREE* upper = above == nullptr ? nullptr : routing.find_tree(above);
        // A register that feeds its own data input would otherwise be hung below itself.
        if (upper == nullptr || above == q) return false;
        // A leaf value is an index into the tree's nodes; a negative one means the sink hangs
        // directly on the source, with no element to share.
        auto leaf = upper->sink_leaf.find(d);
        return leaf != upper->sink_leaf.end() && leaf->second >= 0 &&
               upper->nodes[static_cast<size_t>(leaf->second)].gid == gid;
    }

    // Scratch lists, kept from tree to tree: the node ids and reached sinks
    // of the trees being built (a tree's own part on top, cut off when it
    // is done), and the walk of reached_sinks.
    std::vector<int> ids{};
    std::vector<CDB_ATOM_ITERM*> sinks{};
    std::vector<const CDB_ATOM_NODE*> seen{};
    std::vector<std::pair<const CDB_ATOM_OTERM*, size_t>> stack{};

    // Appends to sinks the fan-out of o, with the data input of a marked,
    // unplaced register standing for that register's own fan-out (depth
    // first, each register once).
    void reached_sinks(const CDB_ATOM_OTERM* o)
    {
        seen.clear();
        // Each entry holds a term and the position of its next sink, so a term is resumed where it
        // was left when the register below it is done.
        stack.assign(1, {o, 0});
        while (!stack.empty()) {
            auto& [term, at] = stack.back();
            const auto& fanout = term->fanout(CDB_TRAVERSE::LOCAL);
            if (at == fanout.size()) {
                stack.pop_back();
                continue;
            }
            // The position is advanced before anything is pushed: emplace_back may move the
            // stack's entries, and the references term and at are not used after it.
            CDB_ATOM_ITERM* sink = fanout[at++];
            const CDB_ATOM_NODE* a = sink->get_my_node();
            const bool through = a != nullptr && a->is_ff() && a->get_element_kind() == 401 &&
                                 a->get_location_index() == -1 && sink->get_port_type() == DB_IPORT_D;
            const CDB_ATOM_OTERM* q = through ? a->get_output_term_by_type(DB_OPORT_REG_OUT, 0) : nullptr;
            // A register met again lists its data input but is not entered a second time, which
            // ends loops of registers.
            if (q == nullptr || std::find(seen.begin(), seen.end(), a) != seen.end()) {
                sinks.push_back(sink);
                continue;
            }
            seen.push_back(a);
            // The data input is listed as well as the fan-out behind it, because a tree may have a
            // leaf for either.
            sinks.push_back(sink);
            stack.emplace_back(q, 0);
        }
    }

    // The nodes of o's tree: below its own source node, or, with lower set,
    // below the lower node of its register's pair, which stands for the
    // element leading the tree.
    void build(const CDB_ATOM_OTERM* o, int lower)
    {
        if (built.find(o) != 0) return;
        // Set before the work starts, so registers that lead back to this term do not build it
        // again from within.
        built.set(o, 1);
        const CDB_RE_ROUTE_TREE* tree = routing.find_tree(o);
        // The term must have a tree, which the callers make sure of. insert_source returns the
        // existing node when the source was kept, as in an update in place.
        const int source = lower >= 0 ? lower : routing.insert_source(o).first;
        const size_t first_id = ids.size();
        for (size_t i = 0; i < tree->nodes.size(); ++i) {
            const CDB_RE_ROUTE_TREE::NODE& n = tree->nodes[i];
            // The leading element already exists as the last one of the tree above. The lower node
            // takes its place, and children of node 0 are hung below the pair.
            if (lower >= 0 && i == 0) {
                ids.push_back(lower);
                continue;
            }
            // A parent has to come before its children in tree->nodes. If this tree's ids start at
            // 10, a parent index of 2 is read from ids[12].
            const int parent = n.parent < 0 ? source : ids[first_id + static_cast<size_t>(n.parent)];
            ids.push_back(routing.add_element_node(parent, n.gid));
        }
        const size_t first_sink = sinks.size();
        reached_sinks(o);
        const size_t last_sink = sinks.size();
        // Works with indices, since the nested build below appends to both ids and sinks and may
        // move their storage.
        for (size_t k = first_sink; k < last_sink; ++k) {
            CDB_ATOM_ITERM* sink = sinks[k];
            auto leaf = tree->sink_leaf.find(sink);
            // Fan-out for which this tree has no leaf is not routed by it and gets no node.
            if (leaf == tree->sink_leaf.end()) continue;
            const int at = leaf->second < 0 ? source : ids[first_id + static_cast<size_t>(leaf->second)];
            const CDB_ATOM_ITERM* d = nullptr;
            const CDB_ATOM_OTERM* q = nullptr;
            if (leaf->second >= 0 && l_routing_register_terms(sink->get_my_node(), d, q) && d == sink &&
                paired.find(q) != 0 && built.find(q) == 0) {
                // The register's data input becomes the upper half of the pair, so it gets no sink
                // node of its own. Its tree is built at once below the lower half.
                build(q, routing.add_drix_pair(at, d, q).second);
                continue;
            }
            routing.insert_sink(at, sink);
        }
        // Returns the lists to the size the enclosing build left them at, which its indices count
        // on.
        ids.resize(first_id);
        sinks.resize(first_sink);
    }
};

}  // namespace

// Builds even when the nodes are up to date, and so throws away edits made to the nodes.
void cdb_build_routing_nodes(CDB_RE_ROUTING& routing)
{
    if (routing.get_atom_netlist() == nullptr)
        MSG_INTERNAL_ERROR::report("m_atom_netlist", "RTM", "cdb_re_routing_sys", __LINE__);
    routing.rebuild_nodes();
}

// The terms are those whose trees were remade or removed. In place, a remade tree is emptied and
// filled again below its old source node. One term in four is the limit: with 40 trees, up to 10
// changed terms are handled this way.
void cdb_update_routing_nodes(CDB_RE_ROUTING& routing, const std::vector<const CDB_ATOM_OTERM*>& terms)
{
    // Nodes that are not built yet will come from the current trees at their first use.
    if (!routing.nodes_built() || terms.empty()) return;
    CDB_ATOM_NETLIST* nl = routing.get_atom_netlist();
    // Editors' changes live in the nodes alone; a build drops them. Where
    // many nets changed, a build costs less than taking them out one by one.
    bool incremental = nl != nullptr && routing.get_change_count() == 0 && routing.get_commits().empty() &&
                       terms.size() * 4 <= routing.num_trees();
    L_NODE_BUILDER b{routing};
    // A term whose tree is gone: its source node lends itself as the bin
    // that takes the old nodes below the remade trees' sources.
    const CDB_ATOM_OTERM* bin = nullptr;
    std::vector<int> stack;
    for (const CDB_ATOM_OTERM* o : terms) {
        if (!incremental) break;
        const CDB_ATOM_ITERM* d = nullptr;
        const CDB_ATOM_OTERM* q = nullptr;
        // A routing register's route may hang below the route above it.
        if (l_routing_register_terms(o->get_my_node(), d, q)) incremental = false;
        const CDB_RE_ROUTE_TREE* tree = routing.find_tree(o);
        const int old = routing.get_source_node(o);
        if (old == -1) {
            // The term has a tree but no source node of its own: either it is new, or it sits in a
            // pair below another route. Both are left to a full build. With neither tree nor node
            // there is nothing to do.
            if (tree != nullptr) incremental = false;
            continue;
        }
        if (tree == nullptr && bin == nullptr) bin = o;
        // A source that is not among the tops belongs to another net's subtree.
        if (routing.get_parent(old) != -1) incremental = false;
        // A pair below takes another route's nodes with it.
        stack.assign(1, old);
        while (incremental && !stack.empty()) {
            const int n = stack.back();
            stack.pop_back();
            if (routing.is_drix_node(n)) incremental = false;
            for (int c = routing.get_first_child(n); c != -1; c = routing.get_next_sibling(c)) stack.push_back(c);
        }
        // The remade tree's routing registers as a build pairs them.
        if (tree != nullptr)
            for (const auto& leaf : tree->sink_leaf)
                if (l_routing_register_terms(leaf.first->get_my_node(), d, q) && d == leaf.first &&
                    routing.find_tree(q) != nullptr && b.continues_above(q))
                    incremental = false;
    }
    // Without a term whose tree is gone there is no node to collect the old ones, so a full build
    // is done. Up to here nothing has been changed, which makes the fallback possible at any point
    // of the checks.
    if (!incremental || bin == nullptr) {
        routing.rebuild_nodes();
        return;
    }
    // Each remade tree keeps its source node, so its place among the tops;
    // the nodes below it go to the bin, and the bin and the sources of the
    // trees that are gone are erased.
    const int bin_node = routing.get_source_node(bin);
    for (const CDB_ATOM_OTERM* o : terms) {
        const int source = routing.get_source_node(o);
        // The bin is skipped because its nodes are already where they should go, and terms without
        // a tree because they are erased whole.
        if (source == -1 || o == bin || routing.find_tree(o) == nullptr) continue;
        while (routing.get_first_child(source) != -1) routing.move_node(routing.get_first_child(source), bin_node);
    }
    // All moved nodes go with the bin. A term listed twice does no harm, as erase_source finds no
    // node the second time.
    for (const CDB_ATOM_OTERM* o : terms)
        if (routing.find_tree(o) == nullptr) routing.erase_source(o);
    const size_t bound = static_cast<size_t>(nl->get_oterm_uid_bound());
    b.paired.reserve(bound);
    b.built.reserve(bound);
    // paired is left empty, so no register is entered here; the checks above have sent every such
    // case to a full build.
    for (const CDB_ATOM_OTERM* o : terms)
        if (routing.find_tree(o) != nullptr) b.build(o, -1);
}

bool CDB_RE_ROUTING::build_nodes()
{
    // Unbound, the trees name terms of no netlist yet.
    CDB_ATOM_NETLIST* nl = get_atom_netlist();
    // False leaves the nodes marked as not ready, so a use after a netlist is bound builds them.
    if (nl == nullptr) return false;
    CDB_RE_ROUTING& routing = *this;
    routing.clear_nodes();
    size_t elements = 0, sinks = 0;
    for (const auto& net : routing.trees()) {
        elements += net.second.nodes.size();
        sinks += net.second.sink_leaf.size();
    }
    // With room for later edits: an edit that adds nodes then moves none
    // (room not written to takes no memory).
    const size_t nodes = routing.num_trees() + elements + sinks, pins = routing.num_trees() + sinks;
    // An eighth is added on top: 800 counted nodes reserve room for 900.
    routing.reserve_nodes(nodes + nodes / 8, pins + pins / 8, sinks);
    // Every routed output term has a uid below the bound (CDB_RE_ROUTING::tree).
    const size_t bound = static_cast<size_t>(nl->get_oterm_uid_bound());
    L_NODE_BUILDER b{routing};
    b.paired.reserve(bound);
    b.built.reserve(bound);
    const std::vector<CDB_ATOM_NODE*> atoms = nl->nodes(CDB_TRAVERSE::LOCAL);
    // All pairings must be known before the first tree is built, since build asks paired when it
    // reaches a register.
    for (CDB_ATOM_NODE* atom : atoms)
        for (const auto& o : atom->oterms())
            if (routing.find_tree(o.get()) != nullptr && b.continues_above(o.get())) b.paired.set(o.get(), 1);
    // Trees led by a source first (each taking the trees of the routing
    // registers it reaches), then any paired tree no source reached.
    for (int pass = 0; pass < 2; ++pass)
        for (CDB_ATOM_NODE* atom : atoms)
            for (const auto& o : atom->oterms())
                if (routing.find_tree(o.get()) != nullptr && (pass == 1 || b.paired.find(o.get()) == 0))
                    b.build(o.get(), -1);
    return true;
}

// ---------------------------------------------------------------------------
// Route trees
// ---------------------------------------------------------------------------

int CDB_RE_SINK_LEAVES::uid_of(const CDB_ATOM_ITERM* sink)
{
    const int uid = sink->get_uid();
    // Leaves are ordered and searched by uid, so a sink without one has no place in the list.
    if (uid < 0) MSG_INTERNAL_ERROR::report("sink->get_uid() >= 0", "RTM", "cdb_re_routing_sys", __LINE__);
    return uid;
}

CDB_RE_SINK_LEAVES::iterator CDB_RE_SINK_LEAVES::lower(const CDB_ATOM_ITERM* sink)
{
    const int uid = uid_of(sink);
    // Short cut for sinks arriving in uid order: with a last uid of 7, a request for 9 goes
    // straight to the end without a search.
    if (!m_leaves.empty() && m_leaves.back().uid < uid) return end();
    return std::lower_bound(begin(), end(), uid, [](const LEAF& l, int u) { return l.uid < u; });
}

int CDB_RE_SINK_LEAVES::at(const CDB_ATOM_ITERM* sink) const
{
    const const_iterator it = find(sink);
    if (it == end()) throw std::out_of_range("CDB_RE_SINK_LEAVES::at");
    return it->second;
}

// A sink not yet listed gets the value 0, which is also the index of a tree's first node, so the
// caller should assign the real leaf. The reference holds until the list changes.
int& CDB_RE_SINK_LEAVES::operator[](const CDB_ATOM_ITERM* sink)
{
    const iterator at = lower(sink);
    if (at != end() && at->first == sink) return at->second;
    // The position is kept as an index because the insertion can move the storage and invalidate
    // the iterator.
    const size_t k = static_cast<size_t>(at - begin());
    m_leaves.insert(m_leaves.begin() + static_cast<std::ptrdiff_t>(k), LEAF{sink, 0, sink->get_uid()});
    return m_leaves[k].second;
}

size_t CDB_RE_SINK_LEAVES::erase(const CDB_ATOM_ITERM* sink)
{
    const iterator it = find(sink);
    if (it == end()) return 0;
    erase(it);
    return 1;
}

// Replaces the whole list. The input may be in any order and may name a sink more than once.
void CDB_RE_SINK_LEAVES::assign(const std::vector<std::pair<const CDB_ATOM_ITERM*, int>>& leaves)
{
    m_leaves.clear();
    m_leaves.reserve(leaves.size());
    for (const auto& l : leaves) m_leaves.push_back(LEAF{l.first, l.second, uid_of(l.first)});
    const auto by_uid = [](const LEAF& a, const LEAF& b) { return a.uid < b.uid; };
    // Leaves mostly come in uid order already; small lists are sorted in
    // place (stable) so no sort buffer is allocated per tree.
    if (!std::is_sorted(m_leaves.begin(), m_leaves.end(), by_uid)) {
        if (m_leaves.size() <= 32) {
            for (size_t i = 1; i < m_leaves.size(); ++i) {
                const LEAF l = m_leaves[i];
                size_t j = i;
                // The strict comparison leaves equal uids in their input order, which the step
                // that keeps the last one needs.
                for (; j > 0 && l.uid < m_leaves[j - 1].uid; --j) m_leaves[j] = m_leaves[j - 1];
                m_leaves[j] = l;
            }
        } else {
            std::stable_sort(m_leaves.begin(), m_leaves.end(), by_uid);
        }
    }
    // Of equal sinks (adjacent now) the last one stays.
    size_t out = 0;
    // Uids 3, 3, 5 with leaves 1, 4, 2 become 3 with 4 and 5 with 2. The write position does not
    // pass the read position, so no unread leaf is overwritten.
    for (size_t i = 0; i < m_leaves.size(); ++i) {
        if (i + 1 < m_leaves.size() && m_leaves[i + 1].uid == m_leaves[i].uid) continue;
        m_leaves[out++] = m_leaves[i];
    }
    m_leaves.resize(out);
}

bool CDB_RE_SINK_LEAVES::operator==(const CDB_RE_SINK_LEAVES& o) const
{
    return std::equal(begin(), end(), o.begin(), o.end(),
                      [](const LEAF& a, const LEAF& b) { return a.first == b.first && a.second == b.second; });
}

// Returns the driver's tree, making an empty one if there is none. Trees sit in separately
// allocated blocks, so growing the tables moves pointers to blocks and leaves references to trees
// valid.
CDB_RE_ROUTE_TREE& CDB_RE_ROUTING::tree(const CDB_ATOM_OTERM* driver)
{
    const int uid = driver->get_uid();
    if (uid < 0) MSG_INTERNAL_ERROR::report("driver->get_uid() >= 0", "RTM", "cdb_re_routing_sys", __LINE__);
    const size_t at = static_cast<size_t>(uid);
    if (at >= m_owner.size()) {
        const CDB_ATOM_NETLIST* nl = get_atom_netlist();
        const size_t bound = nl == nullptr ? 0 : static_cast<size_t>(nl->get_oterm_uid_bound());
        // Grows to the netlist's bound in one step: for uid 5 and a bound of 100 there are 100
        // entries, and later drivers below it need no resize. The number of blocks is rounded up
        // to cover the last, partly used one.
        m_owner.resize(std::max(at + 1, bound), nullptr);
        m_trees.resize((m_owner.size() + TREE_BLOCK - 1) / TREE_BLOCK);
    }
    if (m_owner[at] == nullptr) {
        std::unique_ptr<CDB_RE_ROUTE_TREE[]>& block = m_trees[at / TREE_BLOCK];
        // A block is allocated when its first tree is asked for, so uid ranges without routes cost
        // one pointer per block.
        if (block == nullptr) block.reset(new CDB_RE_ROUTE_TREE[TREE_BLOCK]());
        m_owner[at] = driver;
        ++m_num_trees;
    }
    return tree_at(at);
}

// For callers that know the sizes beforehand: the tree's arrays are given room through m_store,
// which makes the order of release in erase_all matter.
CDB_RE_ROUTE_TREE& CDB_RE_ROUTING::tree(const CDB_ATOM_OTERM* driver, size_t nodes, size_t sinks)
{
    CDB_RE_ROUTE_TREE& t = tree(driver);
    m_store.lend(t.nodes, nodes);
    t.sink_leaf.reserve(sinks, m_store);
    return t;
}

CDB_RE_ARRAY_STORE::~CDB_RE_ARRAY_STORE() { release(); }

// Frees every chunk with the size it was allocated with. Room handed out by take is gone
// afterwards, so nothing may still use it.
void CDB_RE_ARRAY_STORE::release()
{
    for (const auto& chunk : m_chunks) mem_page_chunk_free(chunk.first, chunk.second);
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_next = nullptr;
    m_left = 0;
    m_total = 0;
}

// Takes over the chunks of o, so arrays that already hold room from it stay valid and now live as
// long as this store. The unused rest of o's last chunk is given up.
void CDB_RE_ARRAY_STORE::adopt(CDB_RE_ARRAY_STORE& o)
{
    // Adopting itself would append the chunk list to itself and then clear it.
    if (&o == this || o.m_chunks.empty()) return;
    // This store goes on carving its own last chunk.
    m_chunks.insert(m_chunks.end(), o.m_chunks.begin(), o.m_chunks.end());
    m_total += o.m_total;
    o.m_chunks.clear();
    o.m_chunks.shrink_to_fit();
    o.m_next = nullptr;
    o.m_left = 0;
    o.m_total = 0;
}

void* CDB_RE_ARRAY_STORE::take(size_t bytes)
{
    // Rounds up to a multiple of ALIGN, so the next piece starts aligned too. If ALIGN were 16, a
    // request for 20 bytes would take 32.
    bytes = (bytes + ALIGN - 1) / ALIGN * ALIGN;
    // The rest of the old chunk is given up. A new chunk is as large as the store so far, but at
    // least 64 KiB and at most 1 MiB: 64, 64, 128, 256 KiB and so on. A request above that gets a
    // chunk of its own size.
    if (m_left < bytes) {
        // Chunks grow with the store: few of them, and little unused room.
        const size_t chunk =
            std::max(bytes, std::min<size_t>(std::max<size_t>(size_t{64} << 10, m_total), size_t{1} << 20));
        m_chunks.emplace_back(mem_page_chunk_allocate(chunk), chunk);
        m_next = static_cast<char*>(m_chunks.back().first);
        m_left = chunk;
        m_total += chunk;
    }
    void* room = m_next;
    m_next += bytes;
    m_left -= bytes;
    return room;
}

void CDB_RE_ROUTING::erase(const CDB_ATOM_OTERM* driver)
{
    const int uid = driver->get_uid();
    // A driver without a tree is ignored, which also keeps the count right when a term is erased
    // twice.
    if (uid < 0 || static_cast<size_t>(uid) >= m_owner.size() || m_owner[static_cast<size_t>(uid)] == nullptr) return;
    m_owner[static_cast<size_t>(uid)] = nullptr;
    // The slot gets an empty tree and the block stays, so references to neighbouring trees remain
    // good.
    tree_at(static_cast<size_t>(uid)) = CDB_RE_ROUTE_TREE();
    --m_num_trees;
}

// Drops the trees but does not touch nodes that are already built; those stay until the next build
// or update.
void CDB_RE_ROUTING::erase_all()
{
    // The trees go before the store whose room they may hold.
    m_trees.clear();
    m_trees.shrink_to_fit();
    m_owner.clear();
    m_owner.shrink_to_fit();
    m_num_trees = 0;
    m_store.release();
}

void CDB_RE_ROUTING::commit_route_trees()
{
    // Without a bound netlist the call does nothing.
    if (get_atom_netlist() != nullptr) cdb_update_routes_at_routing_registers(*this);
}
