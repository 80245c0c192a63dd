// Register timing: micro delays of timing nodes, register timing of cells.
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"

#define TDB_MICRO_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

int TDB_NODE::get_micro_delay(TDB_MICRO_DELAY_TYPE type, const TDB_CORNER* corner) const
{
    TDB_MICRO_CHECK(type >= 0 && type < TDB_NUM_MICRO_DELAY_TYPES);
    TDB_MICRO_CHECK(corner != nullptr && corner->get_index() >= 0 && corner->get_index() < TDB_MAX_CORNERS);
    return m_micro_delays[static_cast<size_t>(corner->get_index())][static_cast<size_t>(type)];
}

void TDB_NODE::set_micro_delay(TDB_MICRO_DELAY_TYPE type, int value, const TDB_CORNER* corner)
{
    TDB_MICRO_CHECK(type >= 0 && type < TDB_NUM_MICRO_DELAY_TYPES);
    TDB_MICRO_CHECK(corner != nullptr && corner->get_index() >= 0 && corner->get_index() < TDB_MAX_CORNERS);
    m_micro_delays[static_cast<size_t>(corner->get_index())][static_cast<size_t>(type)] = value;
    if (m_netlist != nullptr) m_netlist->count_delay_edit();
}

void TDB_NETLIST_CELL::set_sta_cell_info(std::unique_ptr<TDB_STA_CELL_INFO> info)
{
    m_info = std::move(info);
    if (m_netlist != nullptr) m_netlist->count_delay_edit();
}
