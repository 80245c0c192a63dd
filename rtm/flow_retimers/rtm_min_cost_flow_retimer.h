// The min-cost-flow retimer. So far this holds the setup price of a relaxed
// setup constraint and the slack-ratio boundary from which that price is 0,
// which the flow driver uses to limit the setup constraints it collects.
#pragma once

class RTM_MIN_COST_FLOW_RETIMER
{
public:
    // The price of a setup constraint whose slack ratio is `slack_ratio`
    // against a target ratio `threshold_ratio`: with s the distance above
    // the target (normalised by 1 - threshold_ratio under
    // RTM_MINIMIZE_SETUP_COST_USE_NORMALIZED_SR), clamped to [0, 1],
    // (1 - s)^exponent * scale rounded half away from zero.
    static long compute_setup_cost(double slack_ratio, double threshold_ratio, int exponent, int scale);
    // The slack ratio from which compute_setup_cost is 0; checks itself
    // 0.01 either side with developer assertions.
    static double compute_setup_slack_ratio_threshold(double threshold_ratio, int exponent, int scale);
};
