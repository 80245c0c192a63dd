// The engine's options among the settings, checked before a command runs,
// and the --threads limit.
#pragma once

#include <string>

// Checks every setting that names an engine option (the engine's option
// table, compiled in): its text must read as the option's type (a boolean
// word, a signed 32-bit integer, a finite number; empty counts as unset),
// and an integer must lie in the option's range where its meaning gives
// one. The first that does not throws RTM_HOST_USAGE_ERROR naming the
// option, its value and what it takes, after "FILE:LINE: " for a settings
// file's line. Other settings are not looked at, and nothing is read.
void rtm_host_check_engine_settings();

// The cores the process may run on (its affinity mask), at least 1.
int rtm_host_core_count();

// `requested` threads, capped at rtm_host_core_count() with a note on
// stderr when it asks for more.
int rtm_host_cap_threads(int requested);
