// Picoseconds of the difference of two cumulative routing-hop delays: the
// single-precision rounding and the missing-delay and overflow rules.
#include <gtest/gtest.h>

#include "rtm/delay/rtm_mc_micro_delays.h"

namespace {

constexpr int INV = MC_MICRO_DELAYS::INVALID_DELAY;
constexpr float MARKER = -3.0e38f;

TEST(RtmHopDifference, RoundsInSinglePrecisionAndMarksMissingOrOutOfRangeValues)
{
    struct CASE
    {
        float a;
        float b;
        int ps;
    };
    const CASE cases[] = {
        {5e-13f, 0.0f, 1},         {-5e-13f, 0.0f, -1},  {1.25e-10f, 0.0f, 125}, {1.0e-9f, 4.0e-10f, 600},
        {4.0e-10f, 1.0e-9f, -600}, {0.0f, 0.0f, 0},      {MARKER, 0.0f, INV},    {1.0e-9f, MARKER, INV},
        {MARKER, MARKER, INV},     {3e-3f, -3e-3f, INV}, {-3e-3f, 3e-3f, INV},   {3.0e38f, -2.0e38f, INV},
    };
    for (const CASE& c : cases) EXPECT_EQ(mc_hop_difference_ps(c.a, c.b), c.ps) << c.a << " - " << c.b;
}

}  // namespace
