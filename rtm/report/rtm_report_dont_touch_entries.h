// The rows the don't-touch entries of a limiting constraint write from a
// don't-touch record itself, where the recommendation generator has no
// recommendation for them.
#pragma once

#include <vector>

#include "rtm/recommendations/rtm_recommendation.h"

class RDB_TCL_TABLE_OBJECT;
class RTM_DOMAIN_MGR;
class RTM_DONT_TOUCH;

// One row " " + the reason text per type, in order; the reset-strategies
// link line follows DRIVES_ASYNCH_SIGNAL.
void rtm_add_dont_touch_reason_rows(RDB_TCL_TABLE_OBJECT& table, const std::vector<RTM_RECOMMENDATION::TYPE>& types);
// The cluster details of a dual-graph node's record: its timing
// relationships (reasons 27, 28), its cross-clock transfer (30) and its
// clock transfers (32). A listed transfer beyond the domain manager's count
// is the internal error "ct < domain_mgr.get_num_ct()".
void rtm_add_dont_touch_cluster_rows(RDB_TCL_TABLE_OBJECT& table, const RTM_DONT_TOUCH& record,
                                     const RTM_DOMAIN_MGR& domain_mgr);
