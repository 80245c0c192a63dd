// The clock-transfer filter of the nearest-register search
// (rtm_resolution.cpp), used by no other component.
#pragma once

#include <string>

#include "ktl_bool_vector_sys.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

class RTM_FLOW_STATE;

namespace rtm_resolution_detail {

// The relevant clock transfers of the dual-graph node that owns a netlist
// node: for a keeper site the destination node of its slot's edge, for
// another node the region that contains it. Null when the node lies in no
// dual-graph node.
const KTL_BOOL_VECTOR* l_find_relevant_cts(RNL_NODE_P rnl_node, RTM_FLOW_STATE* flow_state);
// Whether the two vectors share a set bit; vectors of different sizes are
// compared with the shorter one extended by clear bits.
bool l_has_overlap_with_safe(const KTL_BOOL_VECTOR* a, const KTL_BOOL_VECTOR* b);
// "<(src,dst),...>" with the clock pair of every set bit, "<>" for none.
std::string l_relevant_cts_to_string(const KTL_BOOL_VECTOR* cts, RTM_FLOW_STATE* flow_state);

}  // namespace rtm_resolution_detail
