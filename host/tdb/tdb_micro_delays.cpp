// Register timing: micro delays of timing nodes, register timing of cells.
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"

#define TDB_MICRO_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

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

void TDB_NODE::set_micro_delay(TDB_MICRO_DELAY_TYPE type, int value, const TDB_CORNER* corner)
{
    TDB_MICRO_CHECK(type >= 0 && type < TDB_NUM_MICRO_DELAY_TYPES);
    TDB_MICRO_CHECK(corner != nullptr && corner->get_index() >= 0 && corner->get_index() < TDB_MAX_CORNERS);
    // The delays are the netlist's: a node outside one has none to set.
    TDB_NETLIST* nl = get_netlist();
    TDB_MICRO_CHECK(nl != nullptr);
    {
        std::lock_guard<std::mutex> guard(nl->m_micro_lock);
        nl->m_micro_delays[m_id][static_cast<size_t>(corner->get_index())][static_cast<size_t>(type)] = value;
    }
    nl->count_delay_edit();
}

const HDB_INSTANCE_NAME* TDB_NODE::get_iname() const
{
    const TDB_NETLIST* nl = get_netlist();
    if (nl == nullptr) return nullptr;
    auto it = nl->m_node_iname.find(m_id);
    return it == nl->m_node_iname.end() ? nullptr : it->second;
}

void TDB_NODE::set_iname(const HDB_INSTANCE_NAME* iname)
{
    TDB_NETLIST* nl = get_netlist();
    TDB_MICRO_CHECK(nl != nullptr);
    if (iname == nullptr)
        nl->m_node_iname.erase(m_id);
    else
        nl->m_node_iname[m_id] = iname;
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
    if (ref == -1)
        nl->m_node_port_ref.erase(m_id);
    else
        nl->m_node_port_ref[m_id] = ref;
}

void TDB_NETLIST_CELL::set_sta_cell_info(std::unique_ptr<TDB_STA_CELL_INFO> info)
{
    m_info = std::move(info);
    if (m_in_netlist && m_id >= 0)
        static_cast<TDB_NETLIST*>(const_cast<void*>(TDB_RECORD_PAGES<TDB_NETLIST_CELL>::owner_of(this, m_id)))
            ->count_delay_edit();
}
