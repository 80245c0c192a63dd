/*
 * Zeroes a die's device-graph user count, but only when die and device belong together.
 */
#include "host/cut/cut_dev_unload.h"

#include "host/dygr/dygr.h"

void cut_dev_allow_unload_dygr_dbcm_util(DYGR_DIE_INFO* die_info, const DEV_DEVICE* device)
{
    if (die_info == nullptr || device == nullptr || die_info->get_device() != device) return;
    die_info->set_dygr_user_count(0, false);
}
