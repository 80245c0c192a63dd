// A timing cell's node list and its input and output ranges.
#include <numeric>

#include "host/tdb/tdb_netlist.h"

TDB_NETLIST* TDB_NETLIST_CELL::l_netlist() const
{
    if (m_in_netlist == 0 || m_id < 0) return nullptr;
    // The owner comes from the header of the page holding this record. m_id must be the record's
    // real id, because the start of the page is worked out from it.
    return static_cast<TDB_NETLIST*>(const_cast<void*>(TDB_RECORD_PAGES<TDB_NETLIST_CELL>::owner_of(this, m_id)));
}

std::vector<int> TDB_NETLIST_CELL::get_node_ids() const
{
    TDB_NETLIST* netlist = l_netlist();
    if (netlist == nullptr || m_count == 0) return {};
    // With m_room 0, m_first is itself the first node id: m_first 40 and m_count 3 mean nodes 40,
    // 41 and 42. Otherwise m_first is an offset into the netlist's shared m_cell_nodes.
    if (m_room == 0) {
        std::vector<int> ids(m_count);
        std::iota(ids.begin(), ids.end(), static_cast<int>(m_first));
        return ids;
    }
    const int* first = netlist->m_cell_nodes.data() + m_first;
    return std::vector<int>(first, first + m_count);
}

bool TDB_NETLIST_CELL::l_has_node(int node_id) const
{
    // The unsigned subtraction tests both ends at once: with m_first 40, id 39 wraps to 4294967295
    // and fails the comparison.
    if (m_room == 0) return node_id >= 0 && static_cast<std::uint32_t>(node_id) - m_first < m_count;
    const TDB_NETLIST* netlist = l_netlist();
    if (netlist == nullptr) return false;
    const int* first = netlist->m_cell_nodes.data() + m_first;
    return std::find(first, first + m_count, node_id) != first + m_count;
}

void TDB_NETLIST_CELL::reserve_nodes(size_t count)
{
    // Consecutive ids need no room.
    if (m_room == 0) return;
    if (TDB_NETLIST* netlist = l_netlist()) netlist->l_cell_room(*this, count);
}

// Moves the cell's list to the end of m_cell_nodes with the new room and counts its old room as
// unused. Pointers into m_cell_nodes taken before the call may dangle after it.
void TDB_NETLIST::l_cell_room(TDB_NETLIST_CELL& cell, size_t room)
{
    if (room <= cell.m_room) return;
    MSG_CHECK_IN(room < (1u << 31), "RTM", __FILE__);
    if (m_cell_nodes_unused > (1u << 16) && 2 * m_cell_nodes_unused > m_cell_nodes.size()) {
        // Compaction: the lists in cell id order, each keeping its room.
        std::vector<int> packed;
        packed.reserve(m_cell_nodes.size() - m_cell_nodes_unused + room);
        for (int id = 0; id < m_cell_slots; ++id) {
            TDB_NETLIST_CELL* c = get_cell_from_cell_id(id);
            // A range cell owns no slots, and its m_first is a node id that must not be rewritten
            // as an offset.
            if (c == nullptr || c->m_room == 0) continue;
            const int* from = m_cell_nodes.data() + c->m_first;
            c->m_first = static_cast<std::uint32_t>(packed.size());
            packed.insert(packed.end(), from, from + c->m_count);
            packed.resize(packed.size() + (c->m_room - c->m_count));
        }
        m_cell_nodes = std::move(packed);
        m_cell_nodes_unused = 0;
    }
    const size_t first = m_cell_nodes.size();
    MSG_CHECK_IN(first + room <= 0xFFFFFFFFu, "RTM", __FILE__);
    // The resize may move the array, so the iterators below are taken after it. cell.m_first is
    // also read afresh, since compaction may have changed it.
    m_cell_nodes.resize(first + room);
    // A range has no stored ids to copy, so they are written out from m_first.
    if (cell.m_count > 0 && cell.m_room == 0)
        std::iota(m_cell_nodes.begin() + static_cast<std::ptrdiff_t>(first),
                  m_cell_nodes.begin() + static_cast<std::ptrdiff_t>(first + cell.m_count),
                  static_cast<int>(cell.m_first));
    else if (cell.m_count > 0)
        std::copy(m_cell_nodes.begin() + cell.m_first, m_cell_nodes.begin() + cell.m_first + cell.m_count,
                  m_cell_nodes.begin() + static_cast<std::ptrdiff_t>(first));
    m_cell_nodes_unused += cell.m_room;
    cell.m_first = static_cast<std::uint32_t>(first);
    cell.m_room = static_cast<std::uint32_t>(room) & 0x7FFFFFFFu;
}

void TDB_NETLIST::l_cell_add_node(TDB_NETLIST_CELL& cell, int node_id)
{
    if (cell.m_room == 0) {
        // Consecutive ids stay a range.
        if (cell.m_count == 0) {
            cell.m_first = static_cast<std::uint32_t>(node_id);
            cell.m_count = 1;
            return;
        }
        // A cell holding 40 to 42 that is given 43 just counts one more. Given 50, it becomes a
        // list with room for max(4, 6) = 6 ids, and 50 goes in the fourth slot.
        if (static_cast<std::uint32_t>(node_id) == cell.m_first + cell.m_count && cell.m_count < (1u << 30)) {
            ++cell.m_count;
            return;
        }
        l_cell_room(cell, std::max<size_t>(4, 2 * static_cast<size_t>(cell.m_count)));
    } else if (cell.m_count == cell.m_room) {
        l_cell_room(cell, 2 * static_cast<size_t>(cell.m_room));
    }
    m_cell_nodes[cell.m_first + cell.m_count++] = node_id;
}

// Turns a list of consecutive ascending ids back into a range: 7, 8, 9 becomes m_first 7 with room
// 0. Other lists, and empty cells that hold room, stay as they are.
void TDB_NETLIST::l_cell_pack(TDB_NETLIST_CELL& cell)
{
    if (cell.m_room == 0 || cell.m_count == 0) return;
    const int* first = m_cell_nodes.data() + cell.m_first;
    for (std::uint32_t i = 1; i < cell.m_count; ++i)
        if (first[i] != first[0] + static_cast<int>(i)) return;
    const int start = first[0];
    m_cell_nodes_unused += cell.m_room;
    cell.m_room = 0;
    cell.m_first = static_cast<std::uint32_t>(start);
}

void TDB_NETLIST::l_cell_forget(TDB_NETLIST_CELL& cell)
{
    // The room must be counted as unused before it is zeroed, or compaction would misjudge the
    // array.
    m_cell_nodes_unused += cell.m_room;
    cell.m_first = cell.m_count = 0;
    cell.m_room = 0;
}

std::vector<int> TDB_NETLIST_CELL::get_input_node_ids(const TDB_NETLIST* netlist) const
{
    std::vector<int> out;
    for (int id : get_node_ids()) {
        const TDB_NODE* node = netlist->get_node(id);
        // The input term is tested first in all three queries, so a node with both terms counts as
        // an input and each existing node falls in exactly one group.
        if (node != nullptr && node->get_iterm() != nullptr) out.push_back(id);
    }
    return out;
}

std::vector<int> TDB_NETLIST_CELL::get_output_node_ids(const TDB_NETLIST* netlist) const
{
    std::vector<int> out;
    for (int id : get_node_ids()) {
        const TDB_NODE* node = netlist->get_node(id);
        if (node != nullptr && node->get_iterm() == nullptr && node->get_oterm() != nullptr) out.push_back(id);
    }
    return out;
}

std::vector<int> TDB_NETLIST_CELL::get_internal_node_ids(const TDB_NETLIST* netlist) const
{
    std::vector<int> out;
    for (int id : get_node_ids()) {
        const TDB_NODE* node = netlist->get_node(id);
        if (node != nullptr && node->get_iterm() == nullptr && node->get_oterm() == nullptr) out.push_back(id);
    }
    return out;
}
