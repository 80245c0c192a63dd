// Location cells of report tables.
#include <string>

#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"

// Makes a heap-allocated location cell for an instance name, using one short path string both to
// construct the cell and as its hierarchy path.
RDB_TABLE_LOCATION_SCHEMA_ELEMENT* rdb_create_table_element_from_iname(const HDB_INSTANCE_NAME* iname)
{
    if (iname == nullptr) MSG_INTERNAL_ERROR::report("iname", "RDB", __FILE__, __LINE__);
    const std::string path = iname->get_short_hpath(0);
    auto* cell = new RDB_TABLE_LOCATION_SCHEMA_ELEMENT(path);
    cell->set_hierarchy_path(path);
    return cell;
}
