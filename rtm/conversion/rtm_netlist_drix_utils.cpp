#include "rtm/conversion/rtm_netlist_drix_utils.h"

#include "host/msg/msg.h"

const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*> rtm_netlist_drix_utils_dedicated_iterms_empty_set;

void RTM_NETLIST_DRIX_UTILS::update_netlist_with_res(RTM_NETLIST*, TDB_NETLIST*, CMP_FACADE*, bool,
                                                     const KTL_HASH_SET_LITE<const CDB_ATOM_OTERM*>*,
                                                     const KTL_HASH_SET_LITE<const CDB_ATOM_ITERM*>&)
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_NETLIST_DRIX_UTILS::update_netlist_with_res", "RTM", __FILE__,
                               __LINE__);
}
