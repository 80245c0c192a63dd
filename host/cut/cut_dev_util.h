// Host device utilities of the compile.
#pragma once

class DYGR_DIE_INFO;
class DEV_DEVICE;

// How many device-graph users hold the die of the device, and (in
// `private_ref`, when given) whether a private reference to it exists.
int cut_dev_get_count_dygr_dbcm_util(const DYGR_DIE_INFO* die_info, const DEV_DEVICE* device, bool* private_ref);

// The device-graph view of the device's block ports.
class CUT_DEV_DYGR_DBCM_UTIL
{
public:
    explicit CUT_DEV_DYGR_DBCM_UTIL(const DYGR_DIE_INFO* die_info) : m_die_info(die_info) {}

    // The routing gid of a top-level device port, the port id being a port
    // map's value (U2B2_PORT_MAP_CONTAINER::STORAGE) of block
    // DEV_TOP_LEVEL_PORT_BLOCK; DEV_ILLEGAL_GLOBAL_ID for any other value
    // (a port of a block kind names no one port of the device) or a port the
    // device does not have.
    unsigned int get_top_level_dygr_port_gid(unsigned int port_id) const;

private:
    const DYGR_DIE_INFO* m_die_info;
};

// The utility on a die's device-graph information (null: every port
// answers DEV_ILLEGAL_GLOBAL_ID).
CUT_DEV_DYGR_DBCM_UTIL cut_dev_obtain_dygr_dbcm_util(const DYGR_DIE_INFO* die_info);
