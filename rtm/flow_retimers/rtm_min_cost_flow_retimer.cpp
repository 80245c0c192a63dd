#include "rtm/flow_retimers/rtm_min_cost_flow_retimer.h"

#include <algorithm>
#include <cmath>

#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

long RTM_MIN_COST_FLOW_RETIMER::compute_setup_cost(double slack_ratio, double threshold_ratio, int exponent, int scale)
{
    double s = slack_ratio - threshold_ratio;
    if (RTM_CFG::RTM_MINIMIZE_SETUP_COST_USE_NORMALIZED_SR.m_value) s /= 1.0 - threshold_ratio;
    s = std::min(1.0, std::max(0.0, s));
    return std::lround(std::pow(1.0 - s, exponent) * scale);
}

double RTM_MIN_COST_FLOW_RETIMER::compute_setup_slack_ratio_threshold(double threshold_ratio, int exponent, int scale)
{
    const double d = std::pow(0.5 / scale, 1.0 / exponent);
    const double boundary = RTM_CFG::RTM_MINIMIZE_SETUP_COST_USE_NORMALIZED_SR.m_value
                                ? threshold_ratio + (1.0 - threshold_ratio) * (1.0 - d)
                                : threshold_ratio + 1.0 - d;
    const double above = boundary + 0.01;
    const long cost_above = compute_setup_cost(above, threshold_ratio, exponent, scale);
    RTM_DEV_ASSERT(cost_above == 0, "slack ratio threshold + espilon != 0: %f %f %d %d => %d", above, threshold_ratio,
                   exponent, scale, static_cast<int>(cost_above));
    const double below = boundary - 0.01;
    const long cost_below = compute_setup_cost(below, threshold_ratio, exponent, scale);
    RTM_DEV_ASSERT(cost_below > 0, "slack ratio threshold + espilon <= 0: %f %f %d %d => %d", below, threshold_ratio,
                   exponent, scale, static_cast<int>(cost_below));
    return boundary;
}
