// Buried nodes, edge clones and end swaps, store trimming.
#include <cstdio>
#include <type_traits>

#include "host/cdb/cdb_atom.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"

TDB_EDGE_FANIN_TYPE TDB_NODE::deprecated_get_edge_fanin_type(const TDB_NETLIST* netlist) const
{
    // The walk follows the next-fanout ids and stops at the first clock edge. Any other outcome
    // gives SYNCH, including a node with no fanout and a walk cut short by an id that has no edge.
    for (int id = m_fanout_head; id != -1;) {
        const TDB_EDGE* e = netlist->get_edge(id);
        if (e == nullptr) break;
        if (e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) return TDB_EDGE_FANIN_TYPE_CLOCK;
        id = e->get_next_fanout_id();
    }
    return TDB_EDGE_FANIN_TYPE_SYNCH;
}

TDB_EDGE* TDB_EDGE::clone(TDB_NETLIST* netlist, TDB_NODE* src, TDB_NODE* dst, TDB_EDGE_FANIN_TYPE type) const
{
    MSG_CHECK_IN(netlist != nullptr, "RTM", __FILE__);
    // ANY keeps this edge's own fanin type; any other value overrides it in the copy.
    const TDB_EDGE_FANIN_TYPE kind = type == TDB_EDGE_FANIN_TYPE_ANY ? get_fanin_type() : type;
    TDB_EDGE* copy = netlist->create_edge_internal(src, dst, kind, -1);
    // The type bits stay as the new edge was created with them, so an overriding type survives;
    // the remaining flag bits come from this edge.
    copy->m_flags = (m_flags & ~TDB_EDGE_FANIN_TYPE_MASK) | (copy->m_flags & TDB_EDGE_FANIN_TYPE_MASK);
    const TDB_NETLIST* own = get_netlist();
    TDB_EDGE_DELAYS d;
    // Each corner is copied separately, and a corner whose delays cannot be read from this edge's
    // own netlist is not written for the copy.
    for (int c = 0; c < TDB_MAX_CORNERS; ++c)
        if (own != nullptr && own->l_read_edge_delays(m_id, c, d)) netlist->l_write_edge_delays(copy->m_id, c, d);
    return copy;
}

void TDB_EDGE::swap_src_node(TDB_NETLIST* netlist, TDB_NODE* new_src)
{
    MSG_CHECK_IN(netlist != nullptr, "RTM", __FILE__);
    netlist->swap_src_node(this, new_src);
}

void TDB_EDGE::swap_dst_node(TDB_NETLIST* netlist, TDB_NODE* new_dst, TDB_EDGE_FANIN_TYPE type)
{
    MSG_CHECK_IN(netlist != nullptr, "RTM", __FILE__);
    netlist->swap_dst_node(this, new_dst, type);
}

TDB_NODE* TDB_NETLIST_CELL::find_node(const TDB_NETLIST* netlist, const HDB_INSTANCE_NAME*, const std::string& name,
                                      bool is_reg) const
{
    return find_node(netlist, name, is_reg);
}

TDB_NODE* TDB_NETLIST::create_buried_node(int kind, CDB_ATOM_NODE* atom, const HDB_INSTANCE_NAME* iname,
                                          const std::string& name)
{
    MSG_CHECK_IN(kind == 0 || kind == 1, "RTM", __FILE__);
    // Kind 1 sets the register flag, kind 0 sets none, and a null atom is recorded as id -1.
    TDB_NODE* node = create_node(name, kind == 1 ? TDB_NODE_FLAG_REG : 0u, atom == nullptr ? -1 : atom->get_id());
    node->set_iname(iname);
    return node;
}

void TDB_NETLIST::shrink_to_fit()
{
    // The pool shrinks first because the page bound is worked out from its size. If the last id
    // lies on page 3, pages from 4 on are released; an empty pool releases from page 0.
    m_nodes.shrink_to_fit();
    m_name_positions.release_pages_from(
        m_nodes.size() == 0 ? 0 : decltype(m_name_positions)::page_index_of(m_nodes.size() - 1) + 1);
    m_edges.shrink_to_fit();
    const int edge_pages = m_edges.size() == 0 ? 0 : EDGE_DELAY_STORE::page_index_of(m_edges.size() - 1) + 1;
    for (EDGE_DELAY_STORE& store : m_edge_delays) store.release_pages_from(edge_pages);
    for (WIDE_DELAY_STORE& store : m_wide_delays) store.release_pages_from(edge_pages);
    while (m_cell_slots > 0 && get_cell_from_cell_id(m_cell_slots - 1) == nullptr) --m_cell_slots;
    // The loop above dropped trailing empty slots only. An empty slot before the last cell stays,
    // because a cell's id is its slot position.
    m_cells.release_pages_from(m_cell_slots == 0 ? 0 : decltype(m_cells)::page_index_of(m_cell_slots - 1) + 1);
    // Hop entries count from edge id m_edge_hop_base: with base 100 and 130 edge ids, at most 30
    // are kept. The comparison keeps a negative difference from becoming a huge size_t.
    const size_t hop_ids = m_edges.size() > m_edge_hop_base ? static_cast<size_t>(m_edges.size() - m_edge_hop_base) : 0;
    if (m_edge_hop.size() > hop_ids) m_edge_hop.resize(hop_ids);
    m_edge_hop.shrink_to_fit();
}

void TDB_NETLIST::debug_dump_memory_usage() const
{
    const auto pages_bytes = [](const auto& store, size_t record) {
        size_t pages = 0;
        // Allocated pages count at full size, so the byte figures include unused records inside a
        // page.
        for (const auto* page : store.pages().page_table()) pages += page != nullptr;
        return pages * static_cast<size_t>(std::decay_t<decltype(store)>::CHUNK_SIZE) * record;
    };
    msg_local_debug("TDB_MEMORY", MSG_D_LEVEL_0, "nodes: %d ids, %d free, %zu bytes", m_nodes.size(),
                    m_nodes.num_free(), pages_bytes(m_nodes, sizeof(TDB_NODE)));
    msg_local_debug("TDB_MEMORY", MSG_D_LEVEL_0, "edges: %d ids, %d free, %zu bytes", m_edges.size(),
                    m_edges.num_free(), pages_bytes(m_edges, sizeof(TDB_EDGE)));
    msg_local_debug("TDB_MEMORY", MSG_D_LEVEL_0, "cells: %d slots; gids: %zu; edge hops: %zu", m_cell_slots,
                    m_gid_to_node.size(), m_edge_hop.size());
}
