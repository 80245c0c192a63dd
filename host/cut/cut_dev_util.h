// Host device utilities of the compile.
#pragma once

class DYGR_DIE_INFO;
class DEV_DEVICE;

// How many device-graph users hold the die of the device, and (in
// `private_ref`, when given) whether a private reference to it exists.
int cut_dev_get_count_dygr_dbcm_util(const DYGR_DIE_INFO* die_info, const DEV_DEVICE* device, bool* private_ref);
