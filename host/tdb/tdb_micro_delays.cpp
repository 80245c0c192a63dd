// Register timing: micro delays of timing nodes, register timing of cells.
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"

#define TDB_MICRO_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

// Looks up with find, so a read adds no entry. A result of 0 can mean a stored zero, a node
// without micro delays or a node outside a netlist.
int TDB_NODE::get_micro_delay(TDB_MICRO_DELAY_TYPE type, const TDB_CORNER* corner) const
{
    TDB_MICRO_CHECK(type >= 0 && type < TDB_NUM_MICRO_DELAY_TYPES);
    TDB_MICRO_CHECK(corner != nullptr && corner->get_index() >= 0 && corner->get_index() < TDB_MAX_CORNERS);
    const TDB_NETLIST* nl = get_netlist();
    if (nl == nullptr) return 0;
    std::lock_guard<std::mutex> guard(nl->m_micro_lock);
    auto it = nl->m_micro_delays.find(m_id);
    return it == nl->m_micro_delays.end()
               ? 0
               : it->second[static_cast<size_t>(corner->get_index())][static_cast<size_t>(type)];
}

// The first value set for a node creates its entry for all corners and types. Each call counts as
// a delay edit, even when the value is unchanged.
void TDB_NODE::set_micro_delay(TDB_MICRO_DELAY_TYPE type, int value, const TDB_CORNER* corner)
{
    TDB_MICRO_CHECK(type >= 0 && type < TDB_NUM_MICRO_DELAY_TYPES);
    TDB_MICRO_CHECK(corner != nullptr && corner->get_index() >= 0 && corner->get_index() < TDB_MAX_CORNERS);
    // The delays are the netlist's: a node outside one has none to set.
    TDB_NETLIST* nl = get_netlist();
    TDB_MICRO_CHECK(nl != nullptr);
    {
        // One lock serves the micro delays of all nodes in the netlist, because an insert may
        // rearrange the map under a reader.
        std::lock_guard<std::mutex> guard(nl->m_micro_lock);
        nl->m_micro_delays[m_id][static_cast<size_t>(corner->get_index())][static_cast<size_t>(type)] = value;
    }
    nl->count_delay_edit();
}

const HDB_INSTANCE_NAME* TDB_NODE::get_iname() const
{
    const TDB_NETLIST* nl = get_netlist();
    if (nl == nullptr) return nullptr;
    // A negative id turns into a huge size_t, fails the range test and gives null.
    const size_t id = static_cast<size_t>(m_id);
    return id < nl->m_node_iname.size() ? nl->m_node_iname[id] : nullptr;
}

// The table is indexed by node id and grows on demand. Only the pointer is stored, so the name
// must outlive its use here.
void TDB_NODE::set_iname(const HDB_INSTANCE_NAME* iname)
{
    TDB_NETLIST* nl = get_netlist();
    TDB_MICRO_CHECK(nl != nullptr);
    TDB_MICRO_CHECK(m_id >= 0);
    const size_t id = static_cast<size_t>(m_id);
    if (id >= nl->m_node_iname.size()) {
        // A slot past the end already reads as null, so clearing it needs no growth.
        if (iname == nullptr) return;
        // With 3 slots and id 7 the table grows to 8, and slots 3 to 6 stay null.
        nl->m_node_iname.resize(id + 1, nullptr);
    }
    nl->m_node_iname[id] = iname;
}

long long TDB_NODE::get_device_port_ref() const
{
    const TDB_NETLIST* nl = get_netlist();
    if (nl == nullptr) return -1;
    auto it = nl->m_node_port_ref.find(m_id);
    return it == nl->m_node_port_ref.end() ? -1 : it->second;
}

void TDB_NODE::set_device_port_ref(long long ref)
{
    TDB_NETLIST* nl = get_netlist();
    TDB_MICRO_CHECK(nl != nullptr);
    // -1 is the "no reference" value the getter returns, so it is kept as a missing entry and
    // cannot be stored as a real reference.
    if (ref == -1)
        nl->m_node_port_ref.erase(m_id);
    else
        nl->m_node_port_ref[m_id] = ref;
}

namespace {

// The timing information of cells outside a netlist, by cell.
struct L_LOOSE_INFOS
{
    std::mutex lock;
    // Keyed by the cell's address, so an entry must not outlive its cell.
    std::unordered_map<const TDB_NETLIST_CELL*, std::unique_ptr<TDB_STA_CELL_INFO>> infos;
};

L_LOOSE_INFOS& l_loose_infos()
{
    static L_LOOSE_INFOS s_infos;
    return s_infos;
}

}  // namespace

// Removes the side-table entry, as a later cell at the same address would otherwise inherit it.
// Cells without information skip the lock; those in a netlist have their entry in its map, by id.
TDB_NETLIST_CELL::~TDB_NETLIST_CELL()
{
    if (m_has_info == 0 || (m_in_netlist != 0 && m_id >= 0)) return;
    L_LOOSE_INFOS& loose = l_loose_infos();
    std::lock_guard<std::mutex> guard(loose.lock);
    loose.infos.erase(this);
}

// The choice between netlist map and side table must match the one in the setter and the
// destructor. The pointer stays owned by the table and is valid only until the information is
// replaced or erased, as the lock ends on return.
const TDB_STA_CELL_INFO* TDB_NETLIST_CELL::l_info() const
{
    if (m_in_netlist != 0 && m_id >= 0) {
        const TDB_NETLIST* nl = l_netlist();
        TDB_MICRO_CHECK(nl != nullptr);
        const auto it = nl->m_cell_infos.find(m_id);
        return it == nl->m_cell_infos.end() ? nullptr : it->second.get();
    }
    L_LOOSE_INFOS& loose = l_loose_infos();
    std::lock_guard<std::mutex> guard(loose.lock);
    const auto it = loose.infos.find(this);
    return it == loose.infos.end() ? nullptr : it->second.get();
}

void TDB_NETLIST_CELL::set_sta_cell_info(std::unique_ptr<TDB_STA_CELL_INFO> info)
{
    // The destructor relies on this flag to know whether there is an entry to erase.
    m_has_info = info != nullptr ? 1 : 0;
    if (m_in_netlist && m_id >= 0) {
        TDB_NETLIST* nl = l_netlist();
        if (info != nullptr)
            nl->m_cell_infos[m_id] = std::move(info);
        else
            nl->m_cell_infos.erase(m_id);
        // Register timing counts as a delay edit, also when it is removed; a loose cell has no
        // netlist to count it in.
        nl->count_delay_edit();
        return;
    }
    L_LOOSE_INFOS& loose = l_loose_infos();
    std::lock_guard<std::mutex> guard(loose.lock);
    if (info != nullptr)
        loose.infos[this] = std::move(info);
    else
        loose.infos.erase(this);
}
