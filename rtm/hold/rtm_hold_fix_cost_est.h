// The estimated cost of fixing a hold violation at a device location, for
// the hold cost of the min-cost-flow retimer. Every location costs the same.
#pragma once

class CDB_CHIP_DB_ENTRY;
class DEV_DEVICE;

class RTM_HOLD_FIX_COST_EST
{
public:
    // Keeps nothing of the chip database entry or the device.
    RTM_HOLD_FIX_COST_EST(const CDB_CHIP_DB_ENTRY& chip_db, const DEV_DEVICE& device);
    ~RTM_HOLD_FIX_COST_EST();
    RTM_HOLD_FIX_COST_EST(const RTM_HOLD_FIX_COST_EST&) = delete;
    RTM_HOLD_FIX_COST_EST& operator=(const RTM_HOLD_FIX_COST_EST&) = delete;

    // 1.0 for every location gid. Safe from several threads at once.
    float get_cost_est(unsigned int gid) const;
};
