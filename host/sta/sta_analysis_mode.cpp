/*
 * Keeps the analysis mode in file-level state without locking: a depth that scoped objects raise
 * and lower, and two parallel lists that one setter replaces together.
 */
#include "host/sta/sta_analysis_mode.h"

#include "host/msg/msg.h"

namespace {

// A count, not a flag, so nesting works: with two objects alive, destroying one leaves 1, still
// incremental.
int s_incremental_depth = 0;
std::vector<TDB_TIMING_MODEL> s_models;
std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> s_types;

}  // namespace

STA_TIMER_ENGINE_INCREMENTAL_MODE::STA_TIMER_ENGINE_INCREMENTAL_MODE() { ++s_incremental_depth; }

STA_TIMER_ENGINE_INCREMENTAL_MODE::~STA_TIMER_ENGINE_INCREMENTAL_MODE() { --s_incremental_depth; }

bool sta_is_in_incremental_mode() { return s_incremental_depth > 0; }

void sta_set_corners_for_analysis(const std::vector<TDB_TIMING_MODEL>& models,
                                  const std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>& types)
{
    if (models.size() != types.size())
        MSG_INTERNAL_ERROR::report("models.size() == types.size()", "STA", __FILE__, __LINE__);
    s_models = models;
    s_types = types;
}

// Refers to the live list, so the next sta_set_corners_for_analysis call changes what holders see.
const std::vector<TDB_TIMING_MODEL>& sta_get_models_for_analysis() { return s_models; }

const std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>& sta_get_analysis_types() { return s_types; }
