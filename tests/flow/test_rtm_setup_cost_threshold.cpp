// The setup price of relaxed setup constraints and the collection threshold
// the flow driver derives from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow_retimers/rtm_min_cost_flow_retimer.h"
#include "rtm/netlist/rtm_slack.h"

namespace {

using CFG = RTM_CFG;

// Both run modes minimise setup cost for the scope.
struct SETUP_COST_ON
{
    bool m_early = CFG::RTM_MINIMIZE_SETUP_COST_IN_EARLY_RETIMER.m_value;
    bool m_post_fit = CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER.m_value;
    explicit SETUP_COST_ON(bool on)
    {
        CFG::RTM_MINIMIZE_SETUP_COST_IN_EARLY_RETIMER.m_value = on;
        CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER.m_value = on;
    }
    ~SETUP_COST_ON()
    {
        CFG::RTM_MINIMIZE_SETUP_COST_IN_EARLY_RETIMER.m_value = m_early;
        CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER.m_value = m_post_fit;
    }
};

// At and beyond the clamped ends the price is the power's, for any
// exponent (0 included) and scale.
TEST(RtmSetupCost, ClampedEndsPriceAsThePower)
{
    for (int exponent : {0, 1, 2, 14})
        for (int scale : {0, 1, 16, 1000, -3})
            for (double above : {-0.5, 0.0, 1.0, 1.7}) {
                const double s = std::min(1.0, std::max(0.0, above));
                EXPECT_EQ(RTM_MIN_COST_FLOW_RETIMER::compute_setup_cost(0.3 + above, 0.3, exponent, scale),
                          std::lround(std::pow(1.0 - s, exponent) * scale))
                    << exponent << " " << scale << " " << above;
            }
}

// Between the clamped ends the price is the rounded power, also at the
// distances where it steps and right next to them, and when the exponent
// or scale changes from one call to the next.
TEST(RtmSetupCost, PriceIsTheRoundedPowerAtAndAroundItsSteps)
{
    for (int exponent : {1, 2, 14, 30})
        for (int scale : {1, 3, 16, 1000}) {
            std::vector<double> aboves;
            for (int i = 1; i < 2000; ++i) aboves.push_back(i / 2000.0);
            for (int k = 0; k < scale; ++k) {
                const double step = 1.0 - std::pow((k + 0.5) / scale, 1.0 / exponent);
                for (double d : {0.0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-10, -1e-10, 1e-8, -1e-8})
                    aboves.push_back(step + d);
            }
            for (double above : aboves) {
                if (above <= 0.0 || above >= 1.0) continue;
                const double s = (0.3 + above) - 0.3;
                EXPECT_EQ(RTM_MIN_COST_FLOW_RETIMER::compute_setup_cost(0.3 + above, 0.3, exponent, scale),
                          std::lround(std::pow(1.0 - s, exponent) * scale))
                    << exponent << " " << scale << " " << above;
            }
        }
}

TEST(RtmSetupCost, PriceFallsWithTheDistanceAboveTheTarget)
{
    struct CASE
    {
        double above;
        long price;
    };
    // Exponent 14, scale 16 (the defaults).
    for (const CASE& c :
         {CASE{-0.5, 16}, CASE{0.0, 16}, CASE{0.05, 8}, CASE{0.1, 4}, CASE{0.2, 1}, CASE{0.22, 0}, CASE{2.0, 0}})
        EXPECT_EQ(RTM_MIN_COST_FLOW_RETIMER::compute_setup_cost(0.3 + c.above, 0.3, 14, 16), c.price) << c.above;
}

TEST(RtmSetupCost, BoundaryIsWherePriceBecomesZero)
{
    for (double target : {-0.5, 0.0, 0.25}) {
        const double b = RTM_MIN_COST_FLOW_RETIMER::compute_setup_slack_ratio_threshold(target, 14, 16);
        EXPECT_NEAR(b - target, 1.0 - std::pow(0.5 / 16, 1.0 / 14), 1e-12);
        EXPECT_NEAR(b - target, 0.2193, 1e-4);
        EXPECT_EQ(RTM_MIN_COST_FLOW_RETIMER::compute_setup_cost(b + 1e-9, target, 14, 16), 0);
        EXPECT_GT(RTM_MIN_COST_FLOW_RETIMER::compute_setup_cost(b - 0.01, target, 14, 16), 0);
    }
}

TEST(RtmSetupCost, NormalisedSlackRatiosScaleByTheDistanceToOne)
{
    const bool old = CFG::RTM_MINIMIZE_SETUP_COST_USE_NORMALIZED_SR.m_value;
    CFG::RTM_MINIMIZE_SETUP_COST_USE_NORMALIZED_SR.m_value = true;
    struct CASE
    {
        double above;  // in units of 1 - target
        long price;
    };
    // Target 0.5: s = (ratio - 0.5) / 0.5.
    for (const CASE& c : {CASE{-0.5, 16}, CASE{0.0, 16}, CASE{0.05, 8}, CASE{0.1, 4}, CASE{0.2, 1}, CASE{0.22, 0}})
        EXPECT_EQ(RTM_MIN_COST_FLOW_RETIMER::compute_setup_cost(0.5 + 0.5 * c.above, 0.5, 14, 16), c.price) << c.above;
    for (double target : {-0.5, 0.0, 0.5}) {
        const double b = RTM_MIN_COST_FLOW_RETIMER::compute_setup_slack_ratio_threshold(target, 14, 16);
        EXPECT_NEAR((b - target) / (1.0 - target), 1.0 - std::pow(0.5 / 16, 1.0 / 14), 1e-12) << target;
        EXPECT_EQ(RTM_MIN_COST_FLOW_RETIMER::compute_setup_cost(b + 1e-9, target, 14, 16), 0) << target;
    }
    CFG::RTM_MINIMIZE_SETUP_COST_USE_NORMALIZED_SR.m_value = old;
}

TEST(RtmSetupCost, ThresholdMovesOnlyWhenSetupCostIsMinimised)
{
    RTM_SLACK_VEC base(2, RTM_SLACK(-100, 1000));
    base[1] = RTM_SLACK(300, 1000);
    {
        SETUP_COST_ON off(false);
        const RTM_SLACK_VEC same = RTM_FLOW::adjust_timing_constraint_threshold(base, 0, true);
        EXPECT_EQ(same[0].m_slack, -100);
        EXPECT_EQ(same[1].m_slack, 300);
    }
    SETUP_COST_ON on(true);
    // -0.1 + 0.2193 of 1000 ps; without the absolute target the second entry
    // moves too.
    RTM_SLACK_VEC moved = RTM_FLOW::adjust_timing_constraint_threshold(base, 0, false);
    EXPECT_EQ(moved[0].m_slack, 119);
    EXPECT_EQ(moved[0].m_relationship, 1000);
    EXPECT_EQ(moved[1].m_slack, 519);
    // An entry above the absolute target stays.
    moved = RTM_FLOW::adjust_timing_constraint_threshold(base, 200, true);
    EXPECT_EQ(moved[0].m_slack, 119);
    EXPECT_EQ(moved[1].m_slack, 300);
}

}  // namespace
