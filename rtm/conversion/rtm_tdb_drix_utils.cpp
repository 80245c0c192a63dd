#include "rtm/conversion/rtm_tdb_drix_utils.h"

#include "host/msg/msg.h"

const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*> dedicated_iterms_empty_set;

void RTM_TDB_DRIX_UTILS::update_netlist_with_res(TDB_NETLIST*, CMP_FACADE*, bool,
                                                 const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>*,
                                                 const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>&)
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_TDB_DRIX_UTILS::update_netlist_with_res", "RTM", __FILE__, __LINE__);
}

TDB_NODE* RTM_TDB_DRIX_UTILS::create_non_reg_buried_node(CDB_ATOM_NODE*, const std::string&, TDB_NETLIST*, bool)
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_TDB_DRIX_UTILS::create_non_reg_buried_node", "RTM", __FILE__,
                               __LINE__);
    return nullptr;
}

TDB_NODE* RTM_TDB_DRIX_UTILS::create_reg_node(CDB_ATOM_NODE*, const std::string&, TDB_NETLIST*, bool)
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_TDB_DRIX_UTILS::create_reg_node", "RTM", __FILE__, __LINE__);
    return nullptr;
}

void RTM_TDB_DRIX_UTILS::set_early_retiming_delays(TDB_NETLIST*)
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_TDB_DRIX_UTILS::set_early_retiming_delays", "RTM", __FILE__,
                               __LINE__);
}
