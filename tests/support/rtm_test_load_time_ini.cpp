// Part of the engine library the tests link: loads the settings named by
// RTMHOST_INI before any of the engine's initialisers read one, as the host
// does before it loads the engine.
#include "host/cfg/cfg.h"

namespace {

struct RTM_TEST_LOAD_TIME_INI
{
    RTM_TEST_LOAD_TIME_INI() { cfg_load_from_environment(); }
};

__attribute__((init_priority(101))) RTM_TEST_LOAD_TIME_INI s_load_time_ini;

}  // namespace
