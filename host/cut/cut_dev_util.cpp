#include "host/cut/cut_dev_util.h"

#include "host/dygr/dygr.h"

int cut_dev_get_count_dygr_dbcm_util(const DYGR_DIE_INFO* die_info, const DEV_DEVICE* device, bool* private_ref)
{
    const bool ours = die_info != nullptr && device != nullptr && die_info->get_device() == device;
    if (private_ref != nullptr) *private_ref = ours && die_info->has_private_ref();
    return ours ? die_info->get_dygr_user_count() : 0;
}
