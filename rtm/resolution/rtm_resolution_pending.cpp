// Resolution services that are not built yet.
#include <string>

#include "host/msg/msg.h"
#include "rtm/resolution/rtm_resolution.h"

namespace {

// Each service here stops with an internal error that carries its name, so callers such as
// get_total_unateness get no value back. Since the helper does not return, a body with a result
// type needs no return statement.
[[noreturn]] void l_not_built(const std::string& name)
{
    const std::string text = "not built yet: " + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

}  // namespace

RNL_NODE_P RTM_RESOLUTION::get_keeper_node_from_rdg_edge_id(unsigned int)
{
    l_not_built("RTM_RESOLUTION::get_keeper_node_from_rdg_edge_id");
}

void RTM_RESOLUTION::dump_edge_state(uint32_t, bool) { l_not_built("RTM_RESOLUTION::dump_edge_state"); }

void RTM_RESOLUTION::verify_node_drix_slot_mapping() const
{
    l_not_built("RTM_RESOLUTION::verify_node_drix_slot_mapping");
}
