// The keeper order of the report's keeper lists.
#pragma once

#include <vector>

#include "rtm/netlist/rtm_rnl_netlist.h"

class RTM_DRIX_SLOT_MGR;

// Sorts the keepers ascending by their instance-based string (byte-wise),
// stably, with the node id breaking ties, so that equal names keep one fixed
// order from run to run.
void l_sort_on_reported_names(std::vector<RNL_NODE_P>& keepers, const RTM_DRIX_SLOT_MGR& slot_mgr);
