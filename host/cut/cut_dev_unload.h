// Host device utilities of the compile: releasing the device graph.
#pragma once

class DYGR_DIE_INFO;
class DEV_DEVICE;

// Lets the device-graph users of the die of the device release it: the
// die's user count drops to 0 and its private reference goes, so that its
// route data may be unloaded. Nothing for a die of another device.
void cut_dev_allow_unload_dygr_dbcm_util(DYGR_DIE_INFO* die_info, const DEV_DEVICE* device);
