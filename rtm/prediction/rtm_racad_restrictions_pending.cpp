// Restriction passes that are not built yet: each stops with its internal
// error "not built yet: NAME".
#include <string>

#include "host/msg/msg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

[[noreturn]] void l_not_built(const char* name)
{
    const std::string text = std::string("not built yet: ") + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "RTM", __FILE__, __LINE__);
}

}  // namespace

void RTM_RACAD_MISC::DSP_COMPRESSOR::find_dsp_nodes_and_edges()
{
    l_not_built("RTM_RACAD_MISC::DSP_COMPRESSOR::find_dsp_nodes_and_edges");
}
