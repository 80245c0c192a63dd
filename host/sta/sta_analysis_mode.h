// Host static timing analysis: the engine's switches of the analysis mode.
//
// Calling thread only.
#pragma once

#include <vector>

#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"

// While an object of this class exists, the host timing engine updates its
// analysis incrementally after netlist edits. Objects nest.
class STA_TIMER_ENGINE_INCREMENTAL_MODE
{
public:
    STA_TIMER_ENGINE_INCREMENTAL_MODE();
    ~STA_TIMER_ENGINE_INCREMENTAL_MODE();
    STA_TIMER_ENGINE_INCREMENTAL_MODE(const STA_TIMER_ENGINE_INCREMENTAL_MODE&) = delete;
    STA_TIMER_ENGINE_INCREMENTAL_MODE& operator=(const STA_TIMER_ENGINE_INCREMENTAL_MODE&) = delete;
};

// Host side: whether an incremental-mode object exists now.
bool sta_is_in_incremental_mode();

// Tells the analysis which timing models to analyse, each with its kind of
// analysis (entry i of `types` for model i). The lists must have equal sizes.
void sta_set_corners_for_analysis(const std::vector<TDB_TIMING_MODEL>& models,
                                  const std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>& types);

// Host side: the lists of the last call (empty before any).
const std::vector<TDB_TIMING_MODEL>& sta_get_models_for_analysis();
const std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>& sta_get_analysis_types();
