// The Bellman-Ford node tree is header-only (templates over the graph type).
#include "rtm/solver/rtm_bf_support.h"

#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();
