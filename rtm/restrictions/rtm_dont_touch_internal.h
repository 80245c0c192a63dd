// Shared by the don't-touch record store and its rule files only: the host
// constants the rules query, the timing node behind a view handle and the
// strict form of adding a reason.
#pragma once

#include "host/amm/amm.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"

class TDB_NODE;

// Host atom-modification query: the retimer's kind and requester.
constexpr int RTM_DT_AMM_RETIME_MOD_KIND = AMM_MOD_KIND_RETIME;
constexpr const char* RTM_DT_AMM_REQUESTER = "DRIX";

// Values of the per-instance keep-or-ignore settings (asynchronous clear,
// user preserve).
constexpr int RTM_DT_ACF_KEEP = 430;
constexpr int RTM_DT_ACF_IGNORE = 431;

// Adds a reason that the record must take (its key kind fits); a refusal
// is the internal error "type_added".
void rtm_dt_add_type_strict(RTM_DONT_TOUCH& dt, RTM_DONT_TOUCH::TYPE type);

// The host timing node behind a view handle: a host handle's own node, a
// retiming node's backing node, else null.
const TDB_NODE* rtm_dt_tdb_node_of(RNL_NODE_P node);
