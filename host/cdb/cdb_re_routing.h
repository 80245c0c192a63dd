// Routed nets as the chip database holds them: per net a tree of nodes (int
// ids, -1 none) rooted at the node of the net's source output term, with the
// routing elements of the route below it and the sinks' input pins as leaves;
// the routing-register pairs of registers placed in routing elements; and the
// editor through which the engine changes the trees.
//
// A node's element value, read as a signed 32-bit number, is a routing-
// element gid when negative and not -1 (those gids have the top bit set), an
// index into the port table when zero or positive, and -1 for none. Nodes
// have a first and a last child, a previous and a next sibling and a parent;
// nodes without a parent are the tops, kept in one sibling list.
//
// A register placed in a routing element appears as a pair of routing-
// register nodes: the upper one (the register's input pin) is a child of the
// element, the lower one (its output pin) the upper one's child, and the nodes
// the register drives hang below the lower one. Each knows its partner through
// a signed 16-bit offset kept with its port record; the offset -32768 sends
// the lookup to a dense hash map of partners. In the view
// CDB_RE_ROUTING_DRIX_SKIP the pairs are transparent: their children stand
// in their place.
//
// The nodes are made on first use: the first read or edit builds them from
// the routing's own data (build_nodes; CDB_RE_ROUTING: its route trees).
//
// Reads are safe from several threads at once, the first one included;
// edits are not.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "h/ktl_dense_hash.h"
#include "host/cdb/cdb_route_update.h"
#include "host/cdb/cdb_term_table.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CDB_RE_ROUTING;

// Name spaces of the port symbols of routing port records.
enum CDB_RE_ROUTING_PORT_NAMESPACE
{
    CDB_RE_ROUTING_NAMESPACE_INPUT = 8,
    CDB_RE_ROUTING_NAMESPACE_OUTPUT = 9,
};

// An atom term as the routing names it: atom id, name space, port type and
// index.
struct CDB_ATOM_LOGICAL_PORT
{
    int atom_id = -1;
    int name_space = -1;
    int port_type = -1;
    int index = -1;

    CDB_ATOM_LOGICAL_PORT() = default;
    explicit CDB_ATOM_LOGICAL_PORT(const CDB_ATOM_ITERM* iterm);
    explicit CDB_ATOM_LOGICAL_PORT(const CDB_ATOM_OTERM* oterm);
    bool operator==(const CDB_ATOM_LOGICAL_PORT& o) const
    {
        return atom_id == o.atom_id && name_space == o.name_space && port_type == o.port_type && index == o.index;
    }
    bool operator!=(const CDB_ATOM_LOGICAL_PORT& o) const { return !(*this == o); }
};

// The view in which routing-register pairs are transparent.
struct CDB_RE_ROUTING_DRIX_SKIP
{};

// The node store and its navigation; CDB_RE_ROUTING adds the per-net route
// trees the design file holds.
class CDB_RE_ROUTING_BASE
{
public:
    // The offset value that sends a partner lookup to the hash map.
    static constexpr short DRIX_OFFSET_IN_HASH = -32768;

    struct PORT
    {
        CDB_ATOM_LOGICAL_PORT port;
        short drix_offset = 0;  // 0: not a routing-register node
    };

    CDB_RE_ROUTING_BASE() = default;
    virtual ~CDB_RE_ROUTING_BASE() = default;
    CDB_RE_ROUTING_BASE(const CDB_RE_ROUTING_BASE&) = delete;
    CDB_RE_ROUTING_BASE& operator=(const CDB_RE_ROUTING_BASE&) = delete;

    // The atom netlist whose terms the ports name. Source lookups and edits
    // need one (internal error "m_atom_netlist").
    void bind_atom_netlist(CDB_ATOM_NETLIST* netlist) { m_atom_netlist = netlist; }
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }

    // Builds the nodes unless they are built; reads and edits do so first.
    void ensure_nodes() const
    {
        if (!m_nodes_ready.load(std::memory_order_acquire)) ensure_nodes_slow();
    }
    // Drops the nodes and builds them afresh.
    void rebuild_nodes();
    // Whether the nodes are built.
    bool nodes_built() const { return m_nodes_ready.load(std::memory_order_acquire); }

    // Node ids run from 0 to num_nodes() - 1; an erased node keeps its id
    // and reads as -1 everywhere.
    int num_nodes() const
    {
        ensure_nodes();
        return static_cast<int>(m_nodes.size());
    }
    bool is_valid_node(int node) const
    {
        if (node < 0) return false;
        // An id beyond the nodes may name one the first use builds.
        if (static_cast<size_t>(node) >= m_nodes.size()) return is_valid_after_build(node);
        return m_nodes[static_cast<size_t>(node)].element != -1;
    }
    int get_element(int node) const { return valid(node) ? m_nodes[static_cast<size_t>(node)].element : -1; }
    bool is_routing_element(int node) const { return get_element(node) < -1; }
    unsigned int get_gid(int node) const { return static_cast<unsigned int>(get_element(node)); }
    // The port record of a pin node, null for other nodes.
    const PORT* get_port(int node) const;
    int get_parent(int node) const { return link(node, &NODE::parent); }
    int get_first_child(int node) const { return link(node, &NODE::first_child); }
    int get_last_child(int node) const { return link(node, &NODE::last_child); }
    int get_prev_sibling(int node) const { return link(node, &NODE::prev_sibling); }
    int get_next_sibling(int node) const { return link(node, &NODE::next_sibling); }
    // The tops, through get_next_sibling.
    int get_first_top() const
    {
        ensure_nodes();
        return m_first_top;
    }

    // Routing-register nodes and their partners. A node that has no partner
    // the routing can find throws std::out_of_range("Key not found").
    bool is_drix_node(int node) const;
    int get_corresponding_drix_id(int node) const;

    // The view without routing-register pairs.
    int get_parent(int node, CDB_RE_ROUTING_DRIX_SKIP) const;
    int get_first_child(int node, CDB_RE_ROUTING_DRIX_SKIP) const;
    int get_next_sibling(int node, CDB_RE_ROUTING_DRIX_SKIP) const;

    // The first node recorded for the input term: -1 when it has none, when
    // that node is a routing-register node or when its port is not `port`.
    template <class VIEW>
    int get_first_iterm_mapping(const CDB_ATOM_ITERM* iterm, const CDB_ATOM_LOGICAL_PORT& port) const;
    // The net's source node of the output term: -1 when the routing has none,
    // when it is a routing-register node or when its port does not match.
    int get_source_node(const CDB_ATOM_OTERM* oterm) const;
    // The same query by the output term's logical port (-1 when the node's
    // port is not `port`).
    int get_oterm_mapping(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_LOGICAL_PORT& port,
                          CDB_RE_ROUTING_DRIX_SKIP) const
    {
        return port == CDB_ATOM_LOGICAL_PORT(oterm) ? get_source_node(oterm) : -1;
    }
    // The number of children of the node in the view without pairs.
    int get_num_children(int node, CDB_RE_ROUTING_DRIX_SKIP) const
    {
        int n = 0;
        for (int c = get_first_child(node, CDB_RE_ROUTING_DRIX_SKIP()); c != -1;
             c = get_next_sibling(c, CDB_RE_ROUTING_DRIX_SKIP()))
            ++n;
        return n;
    }
    // The routing elements (in the view without pairs) that hold a pin node
    // of the input term with that port, in the order the pins were made.
    std::vector<int> get_elements_with_sink(const CDB_ATOM_ITERM* iterm, const CDB_ATOM_LOGICAL_PORT& port) const;

    // Edits. insert_source: the output term's node, made as a new top when
    // there is none (second: whether it was made). insert_sink: a new pin node
    // of the input term, last child of `element`.
    std::pair<int, bool> insert_source(const CDB_ATOM_OTERM* oterm);
    int insert_sink(int element, const CDB_ATOM_ITERM* iterm);
    // Removes the output term's node with everything below it; false when
    // the routing holds no node of the term.
    bool erase_source(const CDB_ATOM_OTERM* oterm);
    // Moves `node` (with its subtree) to be the last child of `parent` (-1:
    // the last top).
    void move_node(int node, int parent);

    // Edits counted by the routing's editors.
    int get_change_count() const { return m_change_count; }
    void note_change() { ++m_change_count; }

    // Host side: a routing-element node below `parent` (-1: a new top), and
    // the routing-register pair of a register placed in `element`: the
    // upper node (the register's data input d) becomes the element's last
    // child, the lower one (its output q) the upper one's child. With
    // in_hash the partners are kept in the hash map. Returns (upper, lower).
    int add_element_node(int parent, unsigned int gid);
    std::pair<int, int> add_drix_pair(int element, const CDB_ATOM_ITERM* d, const CDB_ATOM_OTERM* q,
                                      bool in_hash = false);
    // Host side (tests): forgets the hash map's partner entry of the node.
    void forget_drix_partner(int node)
    {
        ensure_nodes();
        m_drix_partners.erase(node);
    }
    // Drops every node, port and record (not the binding).
    void clear_nodes();
    // Room for `nodes` nodes, `ports` pin nodes and `sinks` input terms in
    // all, so that adding them does not reallocate (the term records take
    // the bound netlist's term uids, whatever `sinks`).
    void reserve_nodes(size_t nodes, size_t ports, size_t sinks);

    // Editor commits, in order: (editor name, whether it made changes).
    const std::vector<std::pair<std::string, bool>>& get_commits() const { return m_commits; }
    void record_commit(const std::string& name, bool changed) { m_commits.emplace_back(name, changed); }
    // What an editor's commit hands on besides its record: a routing that
    // keeps per-net route trees updates them from the atom netlist.
    virtual void commit_route_trees() {}

protected:
    // The bound netlist, else the internal error "m_atom_netlist".
    CDB_ATOM_NETLIST* checked_atom_netlist() const;
    // Makes the nodes from the routing's own data; false when it cannot yet
    // (the nodes then count as not built). The base has no data of its own:
    // its nodes are the ones its edits make.
    virtual bool build_nodes() { return true; }

private:
    // A live node's element is never -1: an erased node is all -1.
    struct NODE
    {
        int element = -1;
        int parent = -1, first_child = -1, last_child = -1, prev_sibling = -1, next_sibling = -1;
    };
    // A pin node's port record with its term: an input term in the input
    // name space, else an output term. Only pin nodes have one, so the nodes
    // stay small. The pin nodes of one input term are chained in creation
    // order from m_iterm_first.
    struct PIN : PORT
    {
        int next_of_iterm = -1;  // node id
        const void* term = nullptr;

        const CDB_ATOM_ITERM* iterm() const
        {
            return port.name_space == CDB_RE_ROUTING_NAMESPACE_INPUT ? static_cast<const CDB_ATOM_ITERM*>(term)
                                                                     : nullptr;
        }
        const CDB_ATOM_OTERM* oterm() const
        {
            return port.name_space == CDB_RE_ROUTING_NAMESPACE_INPUT ? nullptr
                                                                     : static_cast<const CDB_ATOM_OTERM*>(term);
        }
    };

    bool valid(int node) const { return is_valid_node(node); }
    bool is_valid_after_build(int node) const;
    void ensure_nodes_slow() const;
    // Runs build_nodes with m_build_mutex held.
    void run_build();
    // The node recorded for a term (-1: none) and its update (-1 forgets).
    int oterm_node(const CDB_ATOM_OTERM* oterm) const;
    void set_oterm_node(const CDB_ATOM_OTERM* oterm, int node);
    int iterm_first(const CDB_ATOM_ITERM* iterm) const;
    void set_iterm_first(const CDB_ATOM_ITERM* iterm, int node);
    int link(int node, int NODE::*field) const { return valid(node) ? m_nodes[static_cast<size_t>(node)].*field : -1; }
    int new_node(int element);
    int new_pin_node(const CDB_ATOM_LOGICAL_PORT& port, const CDB_ATOM_ITERM* iterm, const CDB_ATOM_OTERM* oterm);
    // The pin record of a live pin node, else null.
    const PIN* pin_of(int node) const;
    void unlink(int node);
    void append(int node, int parent);
    // The upper node of the pair `node` belongs to.
    int upper_of_pair(int node) const;
    // From the raw candidate c: the first node of the view, in view order.
    int view_first_from(int c) const;
    // The raw node after c in view order, climbing out of pairs.
    int view_next_raw(int c) const;

    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    std::vector<NODE> m_nodes;
    std::vector<PIN> m_pins;  // by port index
    int m_first_top = -1;
    int m_last_top = -1;
    KTL::DENSE_HASH<int, int> m_drix_partners;
    // By term uid (-1: none); terms made outside a netlist have no uid and
    // are kept by address.
    CDB_TERM_TABLE<CDB_ATOM_OTERM> m_oterm_node;
    CDB_TERM_TABLE<CDB_ATOM_ITERM> m_iterm_first;
    mutable std::atomic<bool> m_nodes_ready{false};
    mutable std::mutex m_build_mutex;
    int m_change_count = 0;
    std::vector<std::pair<std::string, bool>> m_commits;
};

// The engine's editor of a routing. Destruction commits: the routing updates
// its route trees (commit_route_trees) and records the editor's name and
// whether it changed anything. An editor destroyed by an exception commits
// nothing.
class CDB_RE_ROUTING_MODIFIER
{
public:
    CDB_RE_ROUTING_MODIFIER(CDB_RE_ROUTING_BASE& routing, std::string name)
        : m_routing(routing),
          m_name(std::move(name))
    {}
    ~CDB_RE_ROUTING_MODIFIER()
    {
        if (std::uncaught_exceptions() > 0) return;
        m_routing.commit_route_trees();
        m_routing.record_commit(m_name, m_changed);
    }
    CDB_RE_ROUTING_MODIFIER(const CDB_RE_ROUTING_MODIFIER&) = delete;
    CDB_RE_ROUTING_MODIFIER& operator=(const CDB_RE_ROUTING_MODIFIER&) = delete;

    // Moves the net of old_oterm to new_oterm: the children of the old source
    // node (view without pairs) go below the new source node, which is made
    // when missing, and the old source is erased. Returns the new source
    // node, or -1 (nothing changed) when the routing holds no source node
    // for old_oterm. Giving the same term twice changes nothing.
    int replace_source(const CDB_ATOM_OTERM* old_oterm, const CDB_ATOM_OTERM* new_oterm);
    void erase(const CDB_ATOM_OTERM* oterm);
    // Places the routing-register pair of a flip-flop at a routing-element
    // node: the pair becomes the node's last child and the node's other
    // children go below the pair's lower node, so that the register drives
    // what the element drove. False, and nothing changes, for a node that
    // is no routing element or a register without data input or output.
    bool split_at_routing_register(const CDB_ATOM_NODE* reg, int node);
    // Marks the editor changed and counts one edit on the routing.
    void note_change()
    {
        m_changed = true;
        m_routing.note_change();
    }
    bool has_changes() const { return m_changed; }
    const std::string& get_name() const { return m_name; }
    CDB_RE_ROUTING_BASE& get_routing() const { return m_routing; }

private:
    CDB_RE_ROUTING_BASE& m_routing;
    std::string m_name;
    bool m_changed = false;
};

// Host side: rebuilds the routing's nodes from its per-net route trees, as
// their first use does:
// nets in atom id and output-term order; per net the source node, one node
// per tree element (in tree order) and, in the source's fan-out order, one
// pin node per routed sink below its leaf element (below the source when the
// sink's route has no element). A routing-fabric register (element kind 401)
// whose data input's route ends at the element leading its output's route
// is the routing-register pair of that element instead of a pin: its
// output's route hangs below the pair's lower node, which stands for the
// element, and has no source node of its own. A net routed around marked,
// unplaced registers (element kind 401 without a location) lists the sinks
// reached through their data inputs: those sinks, in depth-first fan-out
// order, are pins of the driver's tree.
void cdb_build_routing_nodes(CDB_RE_ROUTING& routing);
