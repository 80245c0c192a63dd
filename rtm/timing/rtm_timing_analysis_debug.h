// Debug-line predicates of the timing-analysis files (private to this
// folder). An area's lines need its option and the host debug channel "RTM"
// at level 2; the `_channel` forms ask the option first, so the channel is
// not queried while the option is off.
#pragma once

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"

// The host debug channel "RTM" at level 2.
inline bool rtm_ta_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }

// RTM_NETLIST_TIMING_ANALYSIS_EXTRA_VERBOSE: the path searches.
inline bool rtm_ta_extra_verbose() { return RTM_CFG::RTM_NETLIST_TIMING_ANALYSIS_EXTRA_VERBOSE.m_value; }
inline bool rtm_ta_extra_verbose_channel() { return rtm_ta_extra_verbose() && rtm_ta_channel(); }

// RTM_DUMP_TIMING_CONSTRAINTS: every constraint added.
inline bool rtm_ta_dump() { return RTM_CFG::RTM_DUMP_TIMING_CONSTRAINTS.m_value; }
inline bool rtm_ta_dump_channel() { return rtm_ta_dump() && rtm_ta_channel(); }

// RTM_DYNAMIC_HOLD_VERBOSE and its extra-verbose twin: the hold constraints.
inline bool rtm_ta_hold_verbose() { return RTM_CFG::RTM_DYNAMIC_HOLD_VERBOSE.m_value; }
inline bool rtm_ta_hold_verbose_channel() { return rtm_ta_hold_verbose() && rtm_ta_channel(); }
inline bool rtm_ta_hold_extra_verbose_channel()
{
    return RTM_CFG::RTM_DYNAMIC_HOLD_EXTRA_VERBOSE.m_value && rtm_ta_channel();
}

// RTM_DONT_TOUCH_VERBOSE: the don't-touch marks of the restriction pass.
inline bool rtm_ta_dont_touch_verbose() { return RTM_CFG::RTM_DONT_TOUCH_VERBOSE.m_value; }
inline bool rtm_ta_dont_touch_verbose_channel() { return rtm_ta_dont_touch_verbose() && rtm_ta_channel(); }
