// The variable-latency report: per pair of clock domains, the most
// registers the run's cumulative solution inserts at the inputs and at the
// outputs of variable-latency regions, as two report tables and debug-log
// listings.
//
// Matrices: for n clocks of the host's clock utility, (n + 2) x (n + 2)
// cells (min, max), row-major; index k stands for domain k - 2 (0 "input",
// 1 "output", k >= 2 the clock domain k - 2). (100, -100) marks a pair of
// domains that no variable-latency node crosses.
//
// Single-threaded: runs on the host's calling thread.
#pragma once

#include <utility>
#include <vector>

class RDB_TCL_TABLE_OBJECT;
class RDG_NODE;
class RTM_FLOW_STATE;

// Merges the node's IN_VLAT and OUT_VLAT register counts (lag, and -lag,
// when positive) into matrices[0] and matrices[1] at each clock transfer of
// the node's per-type records, and returns the node's register count. The
// matrix size gives n; a transfer with a domain below -2 or at or above n
// is logged as a problem and skipped.
int dump_vlat_node_info(const RTM_FLOW_STATE& flow_state, const RDG_NODE& node, int lag,
                        std::vector<std::pair<int, int>>* matrices);

// Creates the input table into tables[0] and the output table into
// tables[1] (the caller owns them), titles followed by `title_suffix` when
// it is not null, from every dual-graph node and its lag in the cumulative
// solution; logs both matrices and the keepers without a clock domain.
// Returns the sum of dump_vlat_node_info over the nodes. Null `tables`:
// internal error "rdb_table".
int build_legacy_variable_latency_report(const RTM_FLOW_STATE& flow_state, RDB_TCL_TABLE_OBJECT** tables,
                                         const char* title_suffix);

// Logs the variable-latency nodes with their lags and register slots, and
// the slots per latency.
void dump_legacy_variable_latency_report(const RTM_FLOW_STATE& flow_state);
