#include "host/tdb/tdb_manager.h"

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"

TDB_MANAGER* TDB_MANAGER::get()
{
    static TDB_MANAGER s_manager;
    return &s_manager;
}

TDB_NETLIST* TDB_MANAGER::get_tdb_netlist() const
{
    MSG_INTERNAL_ERROR::report("not built yet: TDB_MANAGER::get_tdb_netlist", "TDB", __FILE__, __LINE__);
}

void TDB_MANAGER::read_tdb_netlist_from_disk(bool)
{
    MSG_INTERNAL_ERROR::report("not built yet: TDB_MANAGER::read_tdb_netlist_from_disk", "TDB", __FILE__, __LINE__);
}

void TDB_MANAGER::write_tdb_netlist_to_disk()
{
    MSG_INTERNAL_ERROR::report("not built yet: TDB_MANAGER::write_tdb_netlist_to_disk", "TDB", __FILE__, __LINE__);
}

void TDB_MANAGER::install_tdb_netlist(std::unique_ptr<TDB_NETLIST>)
{
    MSG_INTERNAL_ERROR::report("not built yet: TDB_MANAGER::install_tdb_netlist", "TDB", __FILE__, __LINE__);
}

void TDB_MANAGER::set_netlist_holder(NETLIST_HOLDER holder) { m_holder = std::move(holder); }

void TDB_MANAGER::set_work_directory(const std::string& directory) { m_work_directory = directory; }

std::string TDB_MANAGER::get_disk_copy_path() const
{
    MSG_INTERNAL_ERROR::report("not built yet: TDB_MANAGER::get_disk_copy_path", "TDB", __FILE__, __LINE__);
}

bool TDB_MANAGER::has_disk_copy() const
{
    MSG_INTERNAL_ERROR::report("not built yet: TDB_MANAGER::has_disk_copy", "TDB", __FILE__, __LINE__);
}

void TDB_MANAGER::discard_disk_copy()
{
    MSG_INTERNAL_ERROR::report("not built yet: TDB_MANAGER::discard_disk_copy", "TDB", __FILE__, __LINE__);
}
