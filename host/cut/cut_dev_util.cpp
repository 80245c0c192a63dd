/*
 * Answers queries about a die's device graph, treating a missing die as one with no users and no
 * ports.
 */
#include "host/cut/cut_dev_util.h"

#include "host/dygr/dygr.h"
#include "host/u2b2/u2b2.h"

int cut_dev_get_count_dygr_dbcm_util(const DYGR_DIE_INFO* die_info, const DEV_DEVICE* device, bool* private_ref)
{
    const bool ours = die_info != nullptr && device != nullptr && die_info->get_device() == device;
    // Written on a mismatch too, as false, so the caller's flag need not be initialized.
    if (private_ref != nullptr) *private_ref = ours && die_info->has_private_ref();
    return ours ? die_info->get_dygr_user_count() : 0;
}

unsigned int CUT_DEV_DYGR_DBCM_UTIL::get_top_level_dygr_port_gid(unsigned int port_id) const
{
    if (m_die_info == nullptr) return DEV_ILLEGAL_GLOBAL_ID;
    // The id packs a block and a port number, which are split before either is used.
    const U2B2_PORT_MAP_VALUE value = U2B2_PORT_MAP_CONTAINER::storage_to_value(port_id);
    if (value.block != DEV_TOP_LEVEL_PORT_BLOCK) return DEV_ILLEGAL_GLOBAL_ID;
    return m_die_info->get_device()->get_top_level_port_gid(value.port);
}

CUT_DEV_DYGR_DBCM_UTIL cut_dev_obtain_dygr_dbcm_util(const DYGR_DIE_INFO* die_info)
{
    return CUT_DEV_DYGR_DBCM_UTIL(die_info);
}
