// Shared by the files of RTM_STATIC_HOLD (rtm_hold.cpp, rtm_hold_classify.cpp).
#pragma once

#include "host/msg/msg.h"

class RNL_NODE_P;
class RTM_DRIX_SLOT_MGR;

// The host debug channel "RTM" at level 2, which verbose lines need besides
// their option.
inline bool rtm_hold_channel() { return MSG_D::debug_messages_enabled("RTM", 2); }

// The anchor of a keeper site; a missing anchor is the internal error
// "anchor", one that is not an anchor site "is_node_anchor_site(anchor)".
RNL_NODE_P rtm_hold_checked_anchor(const RTM_DRIX_SLOT_MGR& mgr, RNL_NODE_P keeper);
