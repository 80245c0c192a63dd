#include "host/msg/msg.h"
#include "host/sta/sta.h"

void STA_DB_MGR::install_timer_engine(std::unique_ptr<STA_TIMER_ENGINE>)
{
    MSG_INTERNAL_ERROR::report("not built yet: STA_DB_MGR::install_timer_engine", "STA", __FILE__, __LINE__);
}

void sta_delete_timing_structures()
{
    MSG_INTERNAL_ERROR::report("not built yet: sta_delete_timing_structures", "STA", __FILE__, __LINE__);
}

void sta_initialize_after_tdb_build(CMP_FACADE*, CDB_ATOM_NETLIST*)
{
    MSG_INTERNAL_ERROR::report("not built yet: sta_initialize_after_tdb_build", "STA", __FILE__, __LINE__);
}

void sta_update_tdb_netlist_after_read_sdc(bool, int, bool)
{
    MSG_INTERNAL_ERROR::report("not built yet: sta_update_tdb_netlist_after_read_sdc", "STA", __FILE__, __LINE__);
}

void sta_queue_netlist_edit_after_read_sdc(bool, int, int, TDB_EDGE_FANIN_TYPE)
{
    MSG_INTERNAL_ERROR::report("not built yet: sta_queue_netlist_edit_after_read_sdc", "STA", __FILE__, __LINE__);
}
