// Shared set-up of the retiming-aware prediction's tests.
#pragma once

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

// A prediction test starts as a fresh process would: the engine's log
// written, the "rtm" debug channel at level 2, no prediction call counted.
inline void rtm_test_racad_fresh_start()
{
    RTM_CFG::RTM_WRITE_LOG_FILE.m_value = true;
    msg_set_debug_channel("rtm", 2);
    RTM_RACAD_RETIMING_PREDICTION::m_num_racad_calls = 0;
    RTM_RACAD_RETIMING_PREDICTION::m_num_calls_in_router = 0;
}
