// Slack values: ordering by ratio with raw-relationship equality, special
// values in the arithmetic, saturation, frequencies and texts, and the
// clamped averages. Slack vectors: enabled-only comparisons, shape checks,
// element-wise arithmetic, the modifiers and the reduction to super clock
// transfers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/netlist/rtm_slack.h"

namespace {

// The largest int32_t, used below both as the top special slack value and as the ceiling for
// results that grow too big.
constexpr int32_t MAXS = 2147483647;
// Exactly minus MAXS, one above MINS. It is the illegal slack and also the floor for results that
// are too negative, so a saturated result reads the same as an illegal one.
constexpr int32_t ILL = -2147483647;
// Written as a subtraction because 2147483648 does not fit a 32-bit int, so the minimum cannot be
// spelled as a negated int literal.
constexpr int32_t MINS = -2147483647 - 1;

// The internal-error text raised by f, or "<none>".
std::string internal_error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        // A non-fatal check, because gtest's ASSERT macros compile only in functions that return
        // void. The expression is returned even when the subsystem differs.
        EXPECT_EQ(e.sub_system(), "RTM");
        return e.expression();
    }
    // Reached when f returns normally. The placeholder turns a missing error into a readable text
    // mismatch, while exceptions of unrelated types propagate to gtest.
    return "<none>";
}

// Compares the two raw fields instead of using ==, which would accept {1, 2} for {2, 4} and {3, 0}
// for {7, 0}. A wrong relationship therefore fails here even when the ratio is right.
void expect_slack(const RTM_SLACK& got, int32_t slack, int32_t relationship, const std::string& what)
{
    EXPECT_EQ(got.m_slack, slack) << what;
    EXPECT_EQ(got.m_relationship, relationship) << what;
}

// One vector entry as a plain literal. It serves both to build inputs in make_vec and to state
// expected results in expect_vec.
struct ENTRY
{
    int32_t slack;
    int32_t relationship;
    bool enabled;
};

RTM_SLACK_VEC make_vec(const std::vector<ENTRY>& entries)
{
    // The (0, 1) fill and the disabled flags are placeholders; the loop replaces the value and the
    // flag of each entry.
    RTM_SLACK_VEC v(entries.size(), RTM_SLACK(0, 1), false);
    for (size_t i = 0; i < entries.size(); ++i) {
        v[i] = RTM_SLACK(entries[i].slack, entries[i].relationship);
        v.set_ct_enabled(i, entries[i].enabled);
    }
    return v;
}

void expect_vec(const RTM_SLACK_VEC& got, const std::vector<ENTRY>& want, const std::string& what)
{
    // Fatal on purpose: the loop indexes got by want's size, so a shorter vector must stop here.
    // ASSERT leaves only this helper, and the calling test continues with its next statement.
    ASSERT_EQ(got.size(), want.size()) << what;
    ASSERT_EQ(got.m_ct_enabled.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        expect_slack(got[i], want[i].slack, want[i].relationship, what + " entry " + std::to_string(i));
        EXPECT_EQ(got.is_ct_enabled(i), want[i].enabled) << what << " entry " << i;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// RTM_SLACK
// ---------------------------------------------------------------------------

TEST(RtmSlack, Constants)
{
    expect_slack(RTM_SLACK::MAX_SLACK, MAXS, 1, "MAX");
    expect_slack(RTM_SLACK::MIN_SLACK, MINS, 1, "MIN");
    expect_slack(RTM_SLACK::ILLEGAL_SLACK, ILL, 1, "ILLEGAL");
}

TEST(RtmSlack, OrderingByRatioEqualityByRawRelationship)
{
    // Each row states the five expected answers separately, because <= is not simply "< or =="
    // here: {-5, 0} and {-5, 1} satisfy both <= and >= but are not ==.
    struct CASE
    {
        RTM_SLACK a, b;
        bool lt, le, gt, ge, eq;
    };
    // Equality cross-multiplies: {1, 2} and {2, 4} give 1*4 == 2*2. As a plain quotient {-1, -5}
    // would be 0.2, yet it is expected below {0, 1}, so a negative relationship must not flip the
    // sign. The last row needs 64-bit products, as both sides are about 4.6e18.
    const CASE cases[] = {
        // Ratio 0.15 against 0.2, though 300 > 200.
        {{300, 2000}, {200, 1000}, true, true, false, false, false},
        // Relationship 0 orders as 1, but == uses the raw products -5 and 0.
        {{-5, 0}, {-5, 1}, false, true, false, true, false},
        // Two zero relationships are always equal, yet < still orders them.
        {{3, 0}, {7, 0}, true, true, false, false, true},
        {{1, 2}, {2, 4}, false, true, false, true, true},
        {{-1, -5}, {0, 1}, true, true, false, false, false},
        {RTM_SLACK::MAX_SLACK, RTM_SLACK::ILLEGAL_SLACK, false, false, true, true, false},
        {RTM_SLACK::MIN_SLACK, RTM_SLACK::ILLEGAL_SLACK, true, true, false, false, false},
        // Products beyond 32 bits.
        {{MAXS, MAXS}, {MINS, MAXS}, false, false, true, true, false},
        {{MAXS, MAXS}, {MAXS - 1, MAXS - 1}, false, true, false, true, true},
    };
    for (const CASE& c : cases) {
        const std::string what = c.a.get_string() + " vs " + c.b.get_string();
        EXPECT_EQ(c.a < c.b, c.lt) << what;
        EXPECT_EQ(c.a <= c.b, c.le) << what;
        EXPECT_EQ(c.a > c.b, c.gt) << what;
        EXPECT_EQ(c.a >= c.b, c.ge) << what;
        EXPECT_EQ(c.a == c.b, c.eq) << what;
        // != has no column of its own, as it must be the exact negation of ==, including the rows
        // where ordering and equality disagree.
        EXPECT_EQ(c.a != c.b, !c.eq) << what;
    }
}

TEST(RtmSlack, AdditionAndSubtraction)
{
    // The operands and the operator are data, so one loop covers both operations; the expected
    // value is given as raw fields.
    struct CASE
    {
        RTM_SLACK a;
        char op;
        RTM_SLACK b;
        int32_t slack, relationship;
    };
    // With equal relationships, ILL wins over MAXS, MAXS - MAXS is 0, and 5 - MAXS stays MAXS.
    // With different ones, {1000, 2000} + {1000, 4000} is 0.5 + 0.25 = 0.75, times 2000 = 1500.
    // Swapping the operands scales by 4000 and gives 3000, so + is not symmetric in its raw
    // fields. The last row is (MAXS/2 - MAXS) * 2 = -MAXS, which reaches ILL by plain arithmetic.
    const CASE cases[] = {
        // Equal relationships: special values.
        {{MAXS, 1000}, '+', {MAXS, 1000}, MAXS, 1000},
        {{MAXS, 1000}, '-', {MAXS, 1000}, 0, 1000},
        {{5, 1000}, '-', {MAXS, 1000}, MAXS, 1000},
        {{MAXS, 1000}, '+', {5, 1000}, MAXS, 1000},
        {{ILL, 1000}, '+', {MAXS, 1000}, ILL, 1000},
        {{MAXS, 1000}, '-', {ILL, 1000}, ILL, 1000},
        {{ILL, 1000}, '-', {ILL, 1000}, ILL, 1000},
        {{7, 1000}, '-', {10, 1000}, -3, 1000},
        // MIN_SLACK is an ordinary number; in-range results are exact.
        {RTM_SLACK::MIN_SLACK, '+', {0, 1}, MINS, 1},
        // Out of the 32-bit range: saturated at +-2147483647, never MIN.
        {RTM_SLACK::MIN_SLACK, '-', {1, 1}, ILL, 1},
        {{2147483000, 1}, '+', {1000, 1}, MAXS, 1},
        {{-2147483000, 1}, '-', {2147483000, 1}, ILL, 1},
        // Different relationships: ratios, scaled by a's relationship.
        {{1000, 2000}, '+', {1000, 4000}, 1500, 2000},
        {{1000, 2000}, '-', {1000, 4000}, 500, 2000},
        {{1000, 4000}, '+', {1000, 2000}, 3000, 4000},
        {{2000000000, 1}, '+', {2000000000, 2}, MAXS, 1},
        {{-2000000000, 1}, '-', {2000000000, 2}, ILL, 1},
        // ... where special values are plain numbers (equal ones would give 0).
        {{MAXS, 2}, '-', {MAXS, 1}, ILL, 2},
    };
    for (const CASE& c : cases) {
        const RTM_SLACK got = c.op == '+' ? c.a + c.b : c.a - c.b;
        expect_slack(got, c.slack, c.relationship, c.a.get_string() + " " + c.op + " " + c.b.get_string());
    }
}

// The frequency is 1e12 divided by the period, which is relationship minus slack in picoseconds:
// {-500, 2000} has a period of 2500 ps and gives 400 MHz. The text lists slack, relationship,
// ratio and the frequency in MHz.
TEST(RtmSlack, FrequencyAndText)
{
    struct CASE
    {
        RTM_SLACK s;
        uint64_t hz;
        const char* text;
    };
    // Stands for an unlimited frequency, returned when no positive period is left. In MHz it
    // prints with the fraction .550781 instead of .551615, because a double near 1.8e13 has steps
    // of about 0.004.
    const uint64_t ALL_ONES = std::numeric_limits<uint64_t>::max();
    // {-1, 0} has a positive period of 1 ps but a zero relationship, and yields 0 Hz. The last row
    // is 1e12 / 4294967295 = 232.83, so 233 also shows that the result is rounded, not truncated.
    const CASE cases[] = {
        {{0, 1000}, 1000000000ull, "(0, 1000, 0.000000, 1000.000000)"},
        {{1000, 1000}, ALL_ONES, "(1000, 1000, 1.000000, 18446744073709.550781)"},
        {{-1, 0}, 0, "(-1, 0, -2147483647.000000, 0.000000)"},
        // slack >= relationship is tested before the relationship.
        {{0, 0}, ALL_ONES, "(0, 0, -2147483647.000000, 18446744073709.550781)"},
        {{-500, 2000}, 400000000ull, "(-500, 2000, -0.250000, 400.000000)"},
        {{-1000, 1000}, 500000000ull, "(-1000, 1000, -1.000000, 500.000000)"},
        // Period 4294967295 ps: formed in 64 bits.
        {{MINS, MAXS}, 233ull, "(-2147483648, 2147483647, -1.000000, 0.000233)"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(c.s.get_frequency_in_hz(), c.hz) << c.text;
        EXPECT_EQ(c.s.get_string(), c.text);
    }
}

TEST(RtmSlack, SetSlackRatioRoundsHalfUpAndSaturates)
{
    struct CASE
    {
        int32_t relationship;
        double ratio;
        int32_t slack;
    };
    // Halves go towards plus infinity: 2.5 becomes 3, -2.5 becomes -2, and 2 * -0.25 = -0.5
    // becomes 0. A product of -2147483648 would fit 32 bits but still ends at ILL, as does NaN.
    // Relationship 0 is used as it stands here, so the slack becomes 0.
    const CASE cases[] = {
        {1000, 0.2506, 251}, {1, 2.5, 3},        {1, -2.5, -2},           {2, -0.25, 0},
        {1000, 1e10, MAXS},  {1000, -1e10, ILL}, {1, -2147483648.0, ILL}, {1000, -INFINITY, ILL},
        {1000, NAN, ILL},    {0, 5.0, 0},
    };
    for (const CASE& c : cases) {
        // The starting slack 17 matches no expected value, so a call that leaves the slack
        // untouched fails in each row.
        RTM_SLACK s(17, c.relationship);
        s.set_slack_ratio(c.ratio);
        expect_slack(s, c.slack, c.relationship, "ratio " + std::to_string(c.ratio));
    }
}

TEST(RtmSlack, PlusEpsilonGeq)
{
    // The one-argument form grants 2 ps: 98 + 2 reaches 100, and 97 + 2 does not.
    EXPECT_TRUE(RTM_SLACK(98, 1000).plus_epsilon_geq(RTM_SLACK(100, 1000)));
    EXPECT_FALSE(RTM_SLACK(97, 1000).plus_epsilon_geq(RTM_SLACK(100, 1000)));
    // The 2 ps are in b's relationship: 0.098 + 0.001 is short of 0.1.
    EXPECT_FALSE(RTM_SLACK(98, 1000).plus_epsilon_geq(RTM_SLACK(200, 2000)));
    // 0.099 + 0.001 just reaches 0.1, and equality is enough.
    EXPECT_TRUE(RTM_SLACK(99, 1000).plus_epsilon_geq(RTM_SLACK(200, 2000)));
    // An unbounded left side has to pass against large, ordinary and very low values. Adding the 2
    // ps to MAXS must not wrap to a negative number.
    for (const RTM_SLACK b : {RTM_SLACK(MAXS, 1000), RTM_SLACK(5000, 1000), RTM_SLACK(ILL + 1, 1000)})
        EXPECT_TRUE(RTM_SLACK(MAXS, 1000).plus_epsilon_geq(b)) << b.get_string();

    // In the two-argument form the first argument is the epsilon and the second the value compared
    // against: 90 + 10 reaches 100, 89 + 10 does not.
    EXPECT_TRUE(RTM_SLACK(90, 1000).plus_epsilon_geq(RTM_SLACK(10, 1000), RTM_SLACK(100, 1000)));
    EXPECT_FALSE(RTM_SLACK(89, 1000).plus_epsilon_geq(RTM_SLACK(10, 1000), RTM_SLACK(100, 1000)));
}

TEST(RtmSlack, WeightedAverageStaysWithinItsEnds)
{
    // (0*1 + 1000*3) / 4 = 750; the weights are relative and need not add up to a fixed total.
    expect_slack(RTM_SLACK::weighted_average({0, 1000}, {1000, 1000}, 1, 3), 750, 1000, "1:3");
    // With all the weight on b the result is still not b's raw pair: ratio 0.5 is restated as 500
    // in a's relationship of 1000. For b = {2, 3} the same step gives 667/1000, which is above
    // 2/3, and that is why the result is clamped to b.
    expect_slack(RTM_SLACK::weighted_average({0, 1000}, {1000, 2000}, 0, 1), 500, 1000,
                 "b's ratio in a's relationship");
    // Rounded above b: b itself.
    expect_slack(RTM_SLACK::weighted_average({0, 1000}, {2, 3}, 0, 1), 2, 3, "above b");
    // Below a (a's ratio counts as -2147483647 with relationship 0): a itself.
    expect_slack(RTM_SLACK::weighted_average({5, 0}, {10, 1}, 1, 1), 5, 0, "below a");
    // Large weights: the sum does not overflow.
    expect_slack(RTM_SLACK::weighted_average({0, 1000}, {1000, 1000}, INT_MAX, INT_MAX), 500, 1000, "INT_MAX weights");
}

// The result lies weight/denominator of the way from low to high and is expressed in low's
// relationship, so a high with another relationship is converted.
TEST(RtmSlack, RangePercentage)
{
    const RTM_SLACK low(0, 1000), high(1000, 1000);
    expect_slack(RTM_SLACK::range_percentage(low, high, 1, 4), 250, 1000, "1/4");
    expect_slack(RTM_SLACK::range_percentage(low, high, 0, 4), 0, 1000, "0/4");
    // Full weight lands exactly on high when the span is bounded. For the unbounded span below,
    // multiplying by 4 is clamped at MAXS and the division then leaves 536870911, so full weight
    // does not reach high there.
    expect_slack(RTM_SLACK::range_percentage(low, high, 4, 4), 1000, 1000, "4/4");
    // Span {1000, 2000}, a quarter of it {250, 2000}, stated in low's relationship.
    expect_slack(RTM_SLACK::range_percentage(low, {1000, 2000}, 1, 4), 125, 1000, "mixed");
    // An unbounded span is clamped before the division.
    expect_slack(RTM_SLACK::range_percentage(low, RTM_SLACK(MAXS, 1000), 4, 4), MAXS / 4, 1000, "unbounded");
}

TEST(RtmSlack, AveragePreconditionsAreInternalErrors)
{
    const RTM_SLACK lo(0, 1000), hi(1000, 1000);
    // The error carries the text of the failed condition, and the comparison is exact. Rewording
    // or respacing a condition in the slack code requires the same change here.
    const char* const weights = "weight_a >= 0 && weight_b >= 0 && (weight_a + weight_b > 0)";
    struct CASE
    {
        std::function<void()> call;
        const char* text;
    };
    // Rows that break two conditions fix the order of the checks: (hi, lo, 0, 0) must report the
    // order of the ends before the weights, and (lo, hi, -1, 0) the denominator before the weight.
    const CASE cases[] = {
        {[&] { RTM_SLACK::weighted_average(hi, lo, 1, 1); }, "a <= b"},
        {[&] { RTM_SLACK::weighted_average(hi, lo, 0, 0); }, "a <= b"},
        {[&] { RTM_SLACK::weighted_average(lo, hi, 0, 0); }, weights},
        {[&] { RTM_SLACK::weighted_average(lo, hi, -1, 5); }, weights},
        {[&] { RTM_SLACK::weighted_average(lo, hi, 5, -1); }, weights},
        {[&] { RTM_SLACK::range_percentage(hi, lo, 1, 0); }, "low <= high"},
        {[&] { RTM_SLACK::range_percentage(lo, hi, -1, 0); }, "denominator > 0"},
        {[&] { RTM_SLACK::range_percentage(lo, hi, -1, 4); }, "weight >= 0"},
        {[&] { RTM_SLACK::range_percentage(lo, hi, 5, 4); }, "weight <= denominator"},
    };
    for (const CASE& c : cases) EXPECT_EQ(internal_error_of(c.call), c.text);
}

// ---------------------------------------------------------------------------
// RTM_SLACK_VEC
// ---------------------------------------------------------------------------

TEST(RtmSlackVec, Construction)
{
    // Entries start enabled unless the third argument says otherwise.
    expect_vec(RTM_SLACK_VEC(2, RTM_SLACK(7, 1000)), {{7, 1000, true}, {7, 1000, true}}, "(n, v)");
    expect_vec(RTM_SLACK_VEC(2, RTM_SLACK(7, 1000), false), {{7, 1000, false}, {7, 1000, false}}, "(n, v, false)");
    // Only entry 2 gets v and is enabled; the others get the fill value and are disabled.
    expect_vec(RTM_SLACK_VEC(4, 2, RTM_SLACK(5, 100), RTM_SLACK(9, 900)),
               {{9, 900, false}, {9, 900, false}, {5, 100, true}, {9, 900, false}}, "(n, index, v, fill)");
    // Three different relationships and a disabled middle entry make visible what the shape
    // constructor keeps. Enabled entries keep their relationship and take slack 42, while the
    // disabled one is reset to {ILL, 1} and loses its 2000.
    const RTM_SLACK_VEC shape = make_vec({{1, 1000, true}, {2, 2000, false}, {3, 3000, true}});
    expect_vec(RTM_SLACK_VEC(shape, 42), {{42, 1000, true}, {ILL, 1, false}, {42, 3000, true}}, "(shape, slack)");

    // Changing a value and a flag in the copy must leave the source alone, so neither array may be
    // shared between the two vectors.
    RTM_SLACK_VEC copy(shape);
    copy[0].m_slack = 99;
    copy.set_ct_enabled(1, true);
    EXPECT_EQ(shape[0].m_slack, 1);
    EXPECT_FALSE(shape.is_ct_enabled(1));
}

TEST(RtmSlackVec, ComparisonsLookOnlyAtEnabledEntries)
{
    struct CASE
    {
        const char* what;
        RTM_SLACK_VEC a, b;
        bool lt, gt, le, ge, eq;
    };
    // With nothing enabled, <= , >= and == hold vacuously while < and > are false. In the mixed
    // row 1 < 2 but 5 > 3, so no relation holds; callers cannot read a false a < b as a >= b.
    const CASE cases[] = {
        {"empty", RTM_SLACK_VEC(), RTM_SLACK_VEC(), false, false, true, true, true},
        {"all disabled", make_vec({{1, 1000, false}, {9, 1000, false}}), make_vec({{5, 1000, false}, {2, 1000, false}}),
         false, false, true, true, true},
        {"disabled entry ignored", make_vec({{10, 1000, true}, {99, 1000, false}}),
         make_vec({{20, 1000, true}, {5, 1000, false}}), true, false, true, false, false},
        {"mixed: no relation holds", make_vec({{1, 1000, true}, {5, 1000, true}}),
         make_vec({{2, 1000, true}, {3, 1000, true}}), false, false, false, false, false},
        {"raw-relationship equality", make_vec({{-5, 0, true}}), make_vec({{-5, 1, true}}), false, false, true, true,
         false},
        {"equal ratios", make_vec({{1, 2, true}, {0, 7, false}}), make_vec({{2, 4, true}, {0, 7, false}}), false, false,
         true, true, true},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(c.a < c.b, c.lt) << c.what;
        EXPECT_EQ(c.a > c.b, c.gt) << c.what;
        EXPECT_EQ(c.a <= c.b, c.le) << c.what;
        EXPECT_EQ(c.a >= c.b, c.ge) << c.what;
        EXPECT_EQ(c.a == c.b, c.eq) << c.what;
    }
}

TEST(RtmSlackVec, ShapeMismatchIsAnInternalError)
{
    // Expected texts of the two shape conditions, matched character by character.
    const char* const FLAGS = "a.m_ct_enabled == b.m_ct_enabled";
    const char* const SIZE = "a.m_slacks.size() == b.m_slacks.size()";
    // Same size and same slack, so the enabled flag is the sole difference and the size check
    // cannot be what fires.
    const RTM_SLACK_VEC a = make_vec({{0, 1000, true}});
    const RTM_SLACK_VEC b = make_vec({{0, 1000, false}});
    // Each operation is wrapped in a callable so that one loop can test them. The results are
    // discarded, since the shape check has to raise before there is a value to look at.
    const std::vector<std::pair<const char*, std::function<void(const RTM_SLACK_VEC&, const RTM_SLACK_VEC&)>>>
        operations = {
            {"+", [](auto& x, auto& y) { (void)(x + y); }},
            {"-", [](auto& x, auto& y) { (void)(x - y); }},
            {"max", [](auto& x, auto& y) { RTM_SLACK_VEC::element_wise_max(x, y); }},
            {"min", [](auto& x, auto& y) { RTM_SLACK_VEC::element_wise_min(x, y); }},
            {"average", [](auto& x, auto& y) { RTM_SLACK_VEC::weighted_average(x, y, 1, 1); }},
            {"<", [](auto& x, auto& y) { (void)(x < y); }},
            {">", [](auto& x, auto& y) { (void)(x > y); }},
            {"<=", [](auto& x, auto& y) { (void)(x <= y); }},
            {">=", [](auto& x, auto& y) { (void)(x >= y); }},
            {"==", [](auto& x, auto& y) { (void)(x == y); }},
            {"eps", [](auto& x, auto& y) { (void)x.plus_epsilon_geq(y); }},
            {"eps2", [](auto& x, auto& y) { (void)x.plus_epsilon_geq(x, y); }},
        };
    for (const auto& op : operations) {
        // Both operand orders are tried because < and > have an early false answer when nothing is
        // enabled. One vector with an enabled entry, on either side, must be enough to reach the
        // shape check.
        EXPECT_EQ(internal_error_of([&] { op.second(a, b); }), FLAGS) << op.first;
        EXPECT_EQ(internal_error_of([&] { op.second(b, a); }), FLAGS) << op.first;
    }

    // The flag arrays differ in length here too, so getting the SIZE text shows that sizes are
    // checked before flags.
    const RTM_SLACK_VEC two(2, RTM_SLACK(0, 1000));
    const RTM_SLACK_VEC three(3, RTM_SLACK(0, 1000));
    EXPECT_EQ(internal_error_of([&] { (void)(two < three); }), SIZE);
    EXPECT_EQ(internal_error_of([&] { (void)(two + three); }), SIZE);
    // Nothing enabled anywhere: < and > answer false before the shape check,
    // the others still check it.
    const RTM_SLACK_VEC two_off(2, RTM_SLACK(0, 1000), false);
    const RTM_SLACK_VEC three_off(3, RTM_SLACK(0, 1000), false);
    EXPECT_FALSE(two_off < three_off);
    EXPECT_FALSE(two_off > three_off);
    // Without the check, <= would be vacuously true for these two vectors.
    EXPECT_EQ(internal_error_of([&] { (void)(two_off <= three_off); }), SIZE);
}

TEST(RtmSlackVec, ElementWiseArithmeticCoversDisabledEntries)
{
    // Special values follow the scalar rules entry by entry: MAXS - MAXS is 0, MAXS + MAXS stays
    // MAXS, and ILL stays ILL. The flags are carried over to the result.
    const RTM_SLACK_VEC a = make_vec({{MAXS, 1000, true}, {7, 1000, true}, {ILL, 1000, false}});
    expect_vec(a - a, {{0, 1000, true}, {0, 1000, true}, {ILL, 1000, false}}, "a - a");
    expect_vec(a + a, {{MAXS, 1000, true}, {14, 1000, true}, {ILL, 1000, false}}, "a + a");

    // Ties (equal ratios) keep a's entry.
    const RTM_SLACK_VEC x = make_vec({{1, 2, true}, {5, 1000, false}, {-4, 1000, true}});
    const RTM_SLACK_VEC y = make_vec({{2, 4, true}, {3, 1000, false}, {-2, 1000, true}});
    // The disabled middle entry is computed as well: 5 against 3 yields 5 for the maximum and 3
    // for the minimum.
    expect_vec(RTM_SLACK_VEC::element_wise_max(x, y), {{1, 2, true}, {5, 1000, false}, {-2, 1000, true}}, "max");
    expect_vec(RTM_SLACK_VEC::element_wise_min(x, y), {{1, 2, true}, {3, 1000, false}, {-4, 1000, true}}, "min");
    // Swapping the operands changes just the tied entry, from {1, 2} to {2, 4}, since the first
    // operand wins ties.
    expect_vec(RTM_SLACK_VEC::element_wise_min(y, x), {{2, 4, true}, {3, 1000, false}, {-4, 1000, true}},
               "min, swapped");

    const RTM_SLACK_VEC lo = make_vec({{0, 1000, true}, {0, 1000, false}});
    const RTM_SLACK_VEC hi = make_vec({{1000, 1000, true}, {1000, 1000, false}});
    expect_vec(RTM_SLACK_VEC::weighted_average(lo, hi, 1, 3), {{750, 1000, true}, {750, 1000, false}}, "average");
    // The per-entry precondition holds for disabled entries too.
    const RTM_SLACK_VEC bad = make_vec({{0, 1000, true}, {2000, 1000, false}});
    // Entry 1 has 2000 against 1000 and is disabled, yet it still raises the error. Callers must
    // keep disabled entries in order too.
    EXPECT_EQ(internal_error_of([&] { RTM_SLACK_VEC::weighted_average(bad, hi, 1, 1); }), "a <= b");
}

TEST(RtmSlackVec, ScalingSaturatesAndDivisionTruncates)
{
    const RTM_SLACK_VEC v = make_vec({{-1000000000, 1000, true}, {MAXS, 1000, false}, {7, 500, true}});
    // -3000000000 is clamped to ILL and MAXS * 3 to MAXS. Scaling touches the slack and leaves the
    // relationship alone.
    expect_vec(v * 3, {{ILL, 1000, true}, {MAXS, 1000, false}, {21, 500, true}}, "* 3");
    // MAXS is an ordinary factor here, so multiplying by 0 clears it instead of keeping it
    // unbounded.
    expect_vec(v * 0, {{0, 1000, true}, {0, 1000, false}, {0, 500, true}}, "* 0");
    // The product fits 32 bits, but the floor is -2147483647, so multiplying by 1 is not an
    // identity for MINS.
    expect_vec(make_vec({{MINS, 1, true}}) * 1, {{ILL, 1, true}}, "MIN * 1 is clamped");

    const RTM_SLACK_VEC w = make_vec({{-5, 1000, true}, {5, 1000, false}, {MINS, 1, true}});
    // Division drops the fraction towards zero, so -5 / 2 is -2 and not -3.
    expect_vec(w / 2, {{-2, 1000, true}, {2, 1000, false}, {MINS / 2, 1, true}}, "/ 2");
    // MINS / -1 is 2147483648, one beyond the 32-bit range, so the quotient has to be formed in a
    // wider type and clamped to MAXS.
    expect_vec(w / -1, {{5, 1000, true}, {-5, 1000, false}, {MAXS, 1, true}}, "/ -1");
    EXPECT_EQ(internal_error_of([&] { (void)(w / 0); }), "k != 0");
}

TEST(RtmSlackVec, PlusEpsilonGeqIgnoresDisabledEntries)
{
    // The disabled entry would fail if it were compared, as 0 + 2 is far below 500. The true
    // results below therefore depend on skipping it.
    const RTM_SLACK_VEC b = make_vec({{100, 1000, true}, {500, 1000, false}});
    EXPECT_TRUE(make_vec({{98, 1000, true}, {0, 1000, false}}).plus_epsilon_geq(b));
    EXPECT_FALSE(make_vec({{97, 1000, true}, {0, 1000, false}}).plus_epsilon_geq(b));
    const RTM_SLACK_VEC eps = make_vec({{10, 1000, true}, {0, 1000, false}});
    EXPECT_TRUE(make_vec({{90, 1000, true}, {0, 1000, false}}).plus_epsilon_geq(eps, b));
    EXPECT_FALSE(make_vec({{89, 1000, true}, {0, 1000, false}}).plus_epsilon_geq(eps, b));
}

TEST(RtmSlackVec, InPlaceModifiers)
{
    // Differing relationships, signs and flags let each modifier show which entries and which
    // fields it touches.
    const RTM_SLACK_VEC v = make_vec({{10, 1000, true}, {-20, 2000, false}, {-30, 3000, true}});
    struct CASE
    {
        const char* what;
        std::function<void(RTM_SLACK_VEC&)> change;
        std::vector<ENTRY> want;
    };
    // The first two modifiers change enabled entries only, and set_disabled_slacks changes the
    // disabled one, replacing its relationship as well. The last two ignore the flags. The logical
    // maximum sets slack equal to relationship, which is ratio 1.
    const CASE cases[] = {
        {"set_abs_slacks",
         [](RTM_SLACK_VEC& x) { x.set_abs_slacks(5); },
         {{5, 1000, true}, {-20, 2000, false}, {5, 3000, true}}},
        {"subtract_abs_slack",
         [](RTM_SLACK_VEC& x) { x.subtract_abs_slack(7); },
         {{3, 1000, true}, {-20, 2000, false}, {-37, 3000, true}}},
        {"set_disabled_slacks",
         [](RTM_SLACK_VEC& x) { x.set_disabled_slacks(RTM_SLACK(1, 2)); },
         {{10, 1000, true}, {1, 2, false}, {-30, 3000, true}}},
        {"set_to_logical_max",
         [](RTM_SLACK_VEC& x) { x.set_to_logical_max(); },
         {{1000, 1000, true}, {2000, 2000, false}, {3000, 3000, true}}},
        {"set_to_absolute_value",
         [](RTM_SLACK_VEC& x) { x.set_to_absolute_value(); },
         {{10, 1000, true}, {20, 2000, false}, {30, 3000, true}}},
    };
    for (const CASE& c : cases) {
        // A fresh copy per row, because the modifiers work in place and would otherwise build on
        // each other.
        RTM_SLACK_VEC x(v);
        c.change(x);
        expect_vec(x, c.want, c.what);
    }
    expect_vec(v.absolute_value(), {{10, 1000, true}, {20, 2000, false}, {30, 3000, true}}, "absolute_value");
    // absolute_value returns a new vector, unlike set_to_absolute_value, so v must still hold its
    // negative slacks.
    expect_vec(v, {{10, 1000, true}, {-20, 2000, false}, {-30, 3000, true}}, "source unchanged");

    // Out of the 32-bit range.
    RTM_SLACK_VEC edge = make_vec({{-2147483600, 1, true}, {2147483600, 1, true}, {MINS, 1, false}});
    // Subtracting 100 from -2147483600 and -100 from 2147483600 both leave the 32-bit range, one
    // at each end, and must clamp instead of wrapping.
    RTM_SLACK_VEC down(edge), up(edge);
    down.subtract_abs_slack(100);
    up.subtract_abs_slack(-100);
    EXPECT_EQ(down[0].m_slack, ILL);
    EXPECT_EQ(up[1].m_slack, MAXS);
    // The magnitude of MINS is 2147483648, which does not fit, so it becomes MAXS. The entry is
    // disabled and is converted all the same.
    edge.set_to_absolute_value();
    EXPECT_EQ(edge[2].m_slack, MAXS);
}

TEST(RtmSlackVec, SlacksAsFrequency)
{
    // The slack is the relationship minus the period: at 500 MHz, 3000 - 2000 = 1000. The disabled
    // entry keeps its 0. The entry with relationship 0 becomes ILL at each frequency, even where a
    // plain subtraction would give -2000.
    const RTM_SLACK_VEC v = make_vec({{0, 3000, true}, {0, 3000, false}, {0, 0, true}});
    struct CASE
    {
        uint64_t hz;
        int32_t first;
    };
    // 1 Hz and 3 Hz ask for slacks far below the 32-bit range: saturated.
    const CASE cases[] = {{500000000ull, 1000},        {0, ILL},         {1, ILL}, {3, ILL},
                          {1000000000000000ull, 3000}, {333333333ull, 0}};
    for (const CASE& c : cases) {
        RTM_SLACK_VEC x(v);
        x.set_slacks_as_frequency_in_hz(c.hz);
        expect_vec(x, {{c.first, 3000, true}, {0, 3000, false}, {ILL, 0, true}}, "f=" + std::to_string(c.hz));
    }
}

TEST(RtmSlackVec, SmallQueries)
{
    EXPECT_TRUE(RTM_SLACK_VEC().is_all_ct_disabled());
    EXPECT_TRUE(RTM_SLACK_VEC(3, RTM_SLACK(0, 1), false).is_all_ct_disabled());
    // The one enabled entry is at index 33, so the search has to go past the first 32 flags.
    EXPECT_FALSE(RTM_SLACK_VEC(40, 33, RTM_SLACK(0, 1), RTM_SLACK(0, 1)).is_all_ct_disabled());

    // Disabled entries count; relationships do not.
    const RTM_SLACK_VEC v = make_vec({{1, 1000, true}, {5, 1, false}});
    // The 5 that exceeds 4 belongs to a disabled entry. The next check shows that the comparison
    // is strict.
    EXPECT_TRUE(RTM_SLACK_VEC::has_one_entry_greater_than_value(v, 4));
    EXPECT_FALSE(RTM_SLACK_VEC::has_one_entry_greater_than_value(v, 5));
    // An empty vector has no entry to exceed even the lowest limit.
    EXPECT_FALSE(RTM_SLACK_VEC::has_one_entry_greater_than_value(RTM_SLACK_VEC(), INT_MIN));
}

TEST(RtmSlackVec, Text)
{
    // Entries are printed in order with the scalar text. A disabled entry carries no mark, so two
    // vectors that differ only in flags print alike.
    EXPECT_EQ(RTM_SLACK_VEC().get_string(), "[]");
    EXPECT_EQ(make_vec({{0, 1000, true}, {1000, 1000, false}}).get_string(),
              "[(0, 1000, 0.000000, 1000.000000), (1000, 1000, 1.000000, 18446744073709.550781)]");
}

// Transfers 0 and 2 form super clock transfer 0, transfer 1 is alone in 1.
class RtmSlackVecSuperCt : public ::testing::Test
{
protected:
    // Runs before each test on a new manager. The three distinct pairs are created first and take
    // indices 0, 1 and 2 in that order; the sets must then be joined before
    // finalize_super_ct_sets, which fixes the grouping that min_across_supercts reads.
    void SetUp() override
    {
        bool found = false;
        m_mgr.find_or_create_ct_index(0, 0, found);
        m_mgr.find_or_create_ct_index(1, 1, found);
        m_mgr.find_or_create_ct_index(0, 1, found);
        DISJOINT_SETS sets(3);
        sets.make_union(0, 2);
        m_mgr.finalize_super_ct_sets(sets);
    }

    RTM_DOMAIN_MGR m_mgr;
};

// Three transfer entries reduce to two results, one per super clock transfer. The winner is copied
// with its own relationship, so {300, 2000} is not restated in terms of 1000.
TEST_F(RtmSlackVecSuperCt, MinimumByRatioPerSuperCt)
{
    // By ratio {300, 2000} (0.15) is below {200, 1000} (0.2).
    expect_vec(make_vec({{200, 1000, true}, {50, 1000, true}, {300, 2000, true}}).min_across_supercts(m_mgr),
               {{300, 2000, true}, {50, 1000, true}}, "all enabled");
    // Ties keep the earlier transfer's value.
    expect_vec(make_vec({{100, 1000, true}, {50, 1000, true}, {200, 2000, true}}).min_across_supercts(m_mgr),
               {{100, 1000, true}, {50, 1000, true}}, "tie");
    // {2147483647, 1000} is below MAX_SLACK by ratio, so it replaces it.
    expect_vec(make_vec({{MAXS, 1000, true}, {MAXS, 1, true}, {MAXS, 1000, true}}).min_across_supercts(m_mgr),
               {{MAXS, 1000, true}, {MAXS, 1, true}}, "unbounded");
}

TEST_F(RtmSlackVecSuperCt, FirstTransferDecidesTheEnabledState)
{
    // Transfer 0 disabled: its value is kept, transfer 2 is not looked at.
    expect_vec(make_vec({{500, 1000, false}, {50, 1000, true}, {-900, 1000, true}}).min_across_supercts(m_mgr),
               {{500, 1000, false}, {50, 1000, true}}, "first disabled");
    // -900 would win a plain minimum, but the disabled first entry settles the group and 500 is
    // kept.
    expect_vec(make_vec({{500, 1000, false}, {50, 1000, true}, {-900, 1000, false}}).min_across_supercts(m_mgr),
               {{500, 1000, false}, {50, 1000, true}}, "both disabled");
    // Transfer 0 enabled, transfer 2 disabled: mixed flags in one group.
    EXPECT_EQ(internal_error_of([&] {
                  make_vec({{500, 1000, true}, {50, 1000, true}, {-900, 1000, false}}).min_across_supercts(m_mgr);
              }),
              "result.is_ct_enabled(super_ct_index) == is_ct_enabled(ct_index)");
}

TEST_F(RtmSlackVecSuperCt, SizeMustMatchTheTransferCount)
{
    // Here the expected text contains the actual counts and not a condition: the manager holds
    // three transfers and the vector two entries.
    EXPECT_EQ(internal_error_of([&] { RTM_SLACK_VEC(2, RTM_SLACK(0, 1)).min_across_supercts(m_mgr); }),
              "num_cts=3 size()=2");
}
