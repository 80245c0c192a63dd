// Entry points of the prediction whose bodies are not in this tree yet.
#include <memory>

#include "host/msg/msg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

int RTM_RACAD_RETIMING_PREDICTION::adjust_clock_skews_to_balance_slacks(const RTM_SLACK_VEC& /*targets*/,
                                                                        bool /*use_prev*/)
{
    MSG_INTERNAL_ERROR::report("not built yet: RTM_RACAD_RETIMING_PREDICTION::adjust_clock_skews_to_balance_slacks",
                               "RTM", __FILE__, __LINE__);
}

void RTM_RACAD_RETIMING_PREDICTION::run_continuous_retiming_using_min_cost_flow(
    RTM_SLACK_VEC& /*targets*/, RTM_RACAD_CALL_STATS& /*call*/,
    std::unique_ptr<const RTM_RETIMING_SOLUTION> /*solution*/)
{
    MSG_INTERNAL_ERROR::report(
        "not built yet: RTM_RACAD_RETIMING_PREDICTION::run_continuous_retiming_using_min_cost_flow", "RTM", __FILE__,
        __LINE__);
}
