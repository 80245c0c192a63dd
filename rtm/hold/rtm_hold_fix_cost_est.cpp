/*
 * Implements a stateless estimate: construction ignores its inputs and the query returns one
 * constant.
 */
#include "rtm/hold/rtm_hold_fix_cost_est.h"

RTM_HOLD_FIX_COST_EST::RTM_HOLD_FIX_COST_EST(const CDB_CHIP_DB_ENTRY&, const DEV_DEVICE&) {}

RTM_HOLD_FIX_COST_EST::~RTM_HOLD_FIX_COST_EST() = default;

float RTM_HOLD_FIX_COST_EST::get_cost_est(unsigned int) const { return 1.0f; }
