// Shared run utilities of the engine.
#pragma once

// Compile-stage queries: where in the host's compile the engine runs, from
// the current target snapshot of the current design. Each call asks the host
// again. An empty or unknown snapshot name is an internal error.

// The value of the current target snapshot: the index of its name in the
// host's table ("none" 0, ..., "routed" 9, "retimed" 10, "skyhop" 11,
// "final" 12, ..., "invalid" 16). Used by the queries below.
int get_current_target_snapshot();

bool rtm_is_in_tesso_retimer();  // "retimed", "skyhop" or "final"
bool rtm_is_kfit_skyhop();       // "skyhop"
bool rtm_is_kfit_retime();       // "retimed" or "final"
bool rtm_is_kfit_finalize();     // "final"
bool rtm_is_kfit_route();        // "routed"

// Whether the current design has a partial-reconfiguration partition.
bool rtm_has_a_pr_partition();
