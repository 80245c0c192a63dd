// Shared scratch of the Bellman-Ford node tree.
#include "rtm/rtm_bf_support.h"

#include "rtm/rtm_file_init.h"

RTM_FILE_INIT();

namespace rtm_bf_detail {

std::vector<int32_t>& disassembly_stack()
{
    // One per thread: parallel per-transfer solves each walk their own trees.
    thread_local std::vector<int32_t> s_stack;
    return s_stack;
}

}  // namespace rtm_bf_detail
