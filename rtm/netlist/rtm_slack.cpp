/*
 * Saturating arithmetic on a slack paired with its relationship, and on vectors of such pairs that
 * carry one enable flag per entry. Scalar addition and subtraction run through l_add_or_sub; the
 * vector operators apply the scalar rules entry by entry through l_element_wise, and vector
 * comparisons go through l_compare. 2147483647 stands for unbounded and -2147483647 for illegal
 * throughout, so results are formed in 64 bits or in double and then brought back into that range.
 * Two vectors can be combined only when their sizes and enable flags match. Comparisons skip
 * disabled entries, while the operators + - * / compute them as well.
 */
#include "rtm/netlist/rtm_slack.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"

RTM_FILE_INIT();

namespace {

// The two reserved values are symmetric around zero, so negating either one fits in 32 bits.
// -2147483648 lies just below s_illegal and is not itself the illegal marker.
constexpr int32_t s_unbounded = 2147483647;
constexpr int32_t s_illegal = -2147483647;

// A 64-bit result back in 32 bits: exact when it fits, else +-2147483647.
int32_t l_saturate(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max()) return s_unbounded;
    if (v < std::numeric_limits<int32_t>::min()) return s_illegal;
    return static_cast<int32_t>(v);
}

// Like l_saturate but -2147483648 also becomes -2147483647.
int32_t l_clamp(int64_t v)
{
    if (v > s_unbounded) return s_unbounded;
    if (v < s_illegal) return s_illegal;
    return static_cast<int32_t>(v);
}

RTM_SLACK l_add_or_sub(const RTM_SLACK& a, const RTM_SLACK& b, bool subtract)
{
    const int32_t r = a.m_relationship;
    if (r != b.m_relationship) {
        const double x = subtract ? a.get_ratio() - b.get_ratio() : a.get_ratio() + b.get_ratio();
        return RTM_SLACK(RTM_SLACK::round_to_slack(x * r), r);
    }
    // Illegal is tested before unbounded, so unbounded plus or minus illegal is illegal.
    if (a.m_slack == s_illegal || b.m_slack == s_illegal) return RTM_SLACK(s_illegal, r);
    const bool a_unbounded = a.m_slack == s_unbounded;
    const bool b_unbounded = b.m_slack == s_unbounded;
    if (!a_unbounded && !b_unbounded) {
        // Widened before the operation: 2000000000 + 2000000000 would overflow 32 bits, but here
        // becomes 4000000000 and saturates to 2147483647.
        const int64_t v =
            subtract ? static_cast<int64_t>(a.m_slack) - b.m_slack : static_cast<int64_t>(a.m_slack) + b.m_slack;
        return RTM_SLACK(l_saturate(v), r);
    }
    // Equal unbounded ends have no distance between them. range_percentage relies on this: with
    // low and high both unbounded the span is 0 and the result stays unbounded.
    if (a_unbounded && b_unbounded && subtract) return RTM_SLACK(0, r);
    // Unbounded either way, also for x - unbounded.
    return RTM_SLACK(s_unbounded, r);
}

void l_check_same_shape(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    RTM_ASSERT(a.m_slacks.size() == b.m_slacks.size());
    RTM_ASSERT(a.m_ct_enabled == b.m_ct_enabled);
}

// Entry i of the result is op(a[i], b[i]) for every entry; a's flags.
template <class OP>
RTM_SLACK_VEC l_element_wise(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b, OP op)
{
    l_check_same_shape(a, b);
    RTM_SLACK_VEC result(a);
    for (size_t i = 0; i < a.size(); ++i) result[i] = op(a[i], b[i]);
    return result;
}

// The relation holds at every enabled entry. `needs_enabled` makes it false
// when no entry is enabled (strict relations).
template <class REL>
bool l_compare(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b, bool needs_enabled, REL rel)
{
    // Returns ahead of the shape check, so two wholly disabled vectors give false here even when
    // their sizes differ. The non-strict relations go on and hold vacuously when nothing is
    // enabled.
    if (needs_enabled && a.is_all_ct_disabled() && b.is_all_ct_disabled()) return false;
    l_check_same_shape(a, b);
    for (size_t i = 0; i < a.size(); ++i) {
        // Testing a's flag is enough, because the shape check has asserted that b's flags are the
        // same.
        if (a.is_ct_enabled(i) && !rel(a[i], b[i])) return false;
    }
    return true;
}

// Negating -2147483648 would overflow, so it is mapped explicitly. The illegal value -2147483647
// also comes out as 2147483647.
int32_t l_abs(int32_t v) { return v == std::numeric_limits<int32_t>::min() ? s_unbounded : (v < 0 ? -v : v); }

}  // namespace

// ---------------------------------------------------------------------------
// RTM_SLACK
// ---------------------------------------------------------------------------

int32_t RTM_SLACK::round_to_slack(double x)
{
    // NaN must be caught first: it fails both range tests below, and converting it to an integer
    // is undefined.
    if (std::isnan(x)) return s_illegal;
    // Halves round upward, not away from zero: 2.5 gives 3 and -2.5 gives -2.
    const double y = std::floor(x + 0.5);
    if (y >= 2147483647.0) return s_unbounded;
    if (y <= -2147483647.0) return s_illegal;
    return static_cast<int32_t>(y);
}

void RTM_SLACK::set_slack_ratio(double ratio) { m_slack = round_to_slack(static_cast<double>(m_relationship) * ratio); }

// Slack is in picoseconds, and the achievable period is relationship minus slack: relationship
// 1000 with slack 200 leaves 800 ps, which is 1250000000 Hz.
uint64_t RTM_SLACK::get_frequency_in_hz() const
{
    // A zero or negative period counts as unlimited frequency. This test comes before the one on
    // the relationship, so relationship 0 with slack 0 gives the maximum, while relationship 0
    // with slack -5 gives 0.
    if (m_slack >= m_relationship) return std::numeric_limits<uint64_t>::max();
    if (m_relationship < 1) return 0;
    // The difference is taken in 64 bits because a large negative slack would overflow it in 32.
    const double period = static_cast<double>(static_cast<int64_t>(m_relationship) - m_slack);
    return static_cast<uint64_t>(std::floor((1.0 / period) * 1e12 + 0.5));
}

// The last field is the frequency in MHz, with the cases tested in the same order as in
// get_frequency_in_hz: slack 200 at relationship 1000 prints 1250.000000.
std::string RTM_SLACK::get_string() const
{
    double mhz;
    if (m_slack >= m_relationship)
        mhz = static_cast<double>(std::numeric_limits<uint64_t>::max()) / 1e6;
    else if (m_relationship < 1)
        mhz = 0.0;
    else
        mhz = static_cast<double>(get_frequency_in_hz()) / 1e6;
    return rtm_format("(%d, %d, %f, %f)", m_slack, m_relationship, get_ratio(), mhz);
}

bool RTM_SLACK::plus_epsilon_geq(const RTM_SLACK& epsilon, const RTM_SLACK& b) const { return (*this + epsilon) >= b; }

// The fixed tolerance is 2 slack units at b's relationship. With equal relationships, slack 98
// passes against 100 and 97 does not; with different ones the 2 is rescaled through its ratio.
bool RTM_SLACK::plus_epsilon_geq(const RTM_SLACK& b) const { return (*this + RTM_SLACK(2, b.m_relationship)) >= b; }

// Averages the ratios, not the raw slacks, and expresses the result in a's relationship: ratios
// 0.1 and 0.2 with weights 1 and 3 give 0.175, which is slack 175 at relationship 1000. One weight
// may be 0, but not both.
RTM_SLACK RTM_SLACK::weighted_average(const RTM_SLACK& a, const RTM_SLACK& b, int weight_a, int weight_b)
{
    RTM_ASSERT(a <= b);
    // The sum is formed in 64 bits: two large weights must not overflow.
    const int64_t weight_sum = static_cast<int64_t>(weight_a) + weight_b;
    if (!(weight_a >= 0 && weight_b >= 0 && weight_sum > 0))
        MSG_INTERNAL_ERROR::report("weight_a >= 0 && weight_b >= 0 && (weight_a + weight_b > 0)", "RTM", __FILE__,
                                   __LINE__);
    const double x = (weight_a * a.get_ratio() + weight_b * b.get_ratio()) / static_cast<double>(weight_sum);
    const RTM_SLACK v(round_to_slack(x * a.m_relationship), a.m_relationship);
    // Rounding can push the average just outside [a, b], so it is pulled back. v shares a's
    // relationship, which allows the raw comparison; b may have another, and returning b then
    // returns that relationship too.
    if (v.m_slack < a.m_slack) return a;
    if (v > b) return b;
    return v;
}

// Moves weight/denominator of the way from low to high. The integer division truncates: from 100
// to 200 with 1/3 the step is 100 / 3 = 33, giving 133.
RTM_SLACK RTM_SLACK::range_percentage(const RTM_SLACK& low, const RTM_SLACK& high, int weight, int denominator)
{
    RTM_ASSERT(low <= high);
    RTM_ASSERT(denominator > 0);
    RTM_ASSERT(weight >= 0);
    RTM_ASSERT(weight <= denominator);
    const RTM_SLACK d = high - low;
    // Clamped before the division: an unbounded span gives 2147483647 / denominator.
    const int32_t p = l_clamp(static_cast<int64_t>(d.m_slack) * weight);
    const RTM_SLACK s = low + RTM_SLACK(p / denominator, high.m_relationship);
    // The sum is in low's relationship and may be rounded when high's differs, so the result is
    // held within [low, high].
    const RTM_SLACK above_low = low <= s ? s : low;
    return above_low <= high ? above_low : high;
}

RTM_SLACK operator+(const RTM_SLACK& a, const RTM_SLACK& b) { return l_add_or_sub(a, b, false); }

RTM_SLACK operator-(const RTM_SLACK& a, const RTM_SLACK& b) { return l_add_or_sub(a, b, true); }

// ---------------------------------------------------------------------------
// RTM_SLACK_VEC
// ---------------------------------------------------------------------------

RTM_SLACK_VEC::RTM_SLACK_VEC(size_t n, const RTM_SLACK& value) : RTM_SLACK_VEC(n, value, true) {}

RTM_SLACK_VEC::RTM_SLACK_VEC(size_t n, const RTM_SLACK& value, bool enabled) : m_slacks(n, value)
{
    m_ct_enabled.resize(static_cast<unsigned int>(n), enabled);
}

// Only the entry at index is enabled; the others hold fill and are disabled. The index must be
// below n.
RTM_SLACK_VEC::RTM_SLACK_VEC(size_t n, size_t index, const RTM_SLACK& value, const RTM_SLACK& fill)
    : RTM_SLACK_VEC(n, fill, false)
{
    m_slacks[index] = value;
    set_ct_enabled(index, true);
}

// Enabled entries keep the shape's relationship and take the given slack. Disabled ones are
// replaced whole, relationship included, so nothing of the shape's disabled values carries over.
RTM_SLACK_VEC::RTM_SLACK_VEC(const RTM_SLACK_VEC& shape, int slack)
    : m_slacks(shape.m_slacks),
      m_ct_enabled(shape.m_ct_enabled)
{
    for (size_t i = 0; i < size(); ++i) {
        if (is_ct_enabled(i))
            m_slacks[i].m_slack = slack;
        else
            m_slacks[i] = RTM_SLACK::ILLEGAL_SLACK;
    }
}

// A tie keeps a's entry, which matters when the two relationships differ; element_wise_min does
// the same.
RTM_SLACK_VEC RTM_SLACK_VEC::element_wise_max(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    return l_element_wise(a, b, [](const RTM_SLACK& x, const RTM_SLACK& y) { return y <= x ? x : y; });
}

RTM_SLACK_VEC RTM_SLACK_VEC::element_wise_min(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    return l_element_wise(a, b, [](const RTM_SLACK& x, const RTM_SLACK& y) { return x <= y ? x : y; });
}

// The scalar precondition a <= b applies to every entry, disabled ones included, because
// l_element_wise visits them all.
RTM_SLACK_VEC RTM_SLACK_VEC::weighted_average(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b, int weight_a,
                                              int weight_b)
{
    return l_element_wise(a, b, [=](const RTM_SLACK& x, const RTM_SLACK& y) {
        return RTM_SLACK::weighted_average(x, y, weight_a, weight_b);
    });
}

bool RTM_SLACK_VEC::plus_epsilon_geq(const RTM_SLACK_VEC& epsilon, const RTM_SLACK_VEC& b) const
{
    return (*this + epsilon) >= b;
}

bool RTM_SLACK_VEC::plus_epsilon_geq(const RTM_SLACK_VEC& b) const
{
    // Copying b supplies matching flags and the relationship of each entry, so the tolerance is 2
    // units at b's relationship, as in the scalar form.
    RTM_SLACK_VEC epsilon(b);
    epsilon.set_abs_slacks(2);
    return (*this + epsilon) >= b;
}

void RTM_SLACK_VEC::set_abs_slacks(int v)
{
    for (size_t i = 0; i < size(); ++i) {
        if (is_ct_enabled(i)) m_slacks[i].m_slack = v;
    }
}

// Plain saturating arithmetic, without the special cases of operator-: 2147483647 less 10 becomes
// 2147483637.
void RTM_SLACK_VEC::subtract_abs_slack(int v)
{
    for (size_t i = 0; i < size(); ++i) {
        if (is_ct_enabled(i)) m_slacks[i].m_slack = l_saturate(static_cast<int64_t>(m_slacks[i].m_slack) - v);
    }
}

void RTM_SLACK_VEC::set_disabled_slacks(RTM_SLACK s)
{
    for (size_t i = 0; i < size(); ++i) {
        if (!is_ct_enabled(i)) m_slacks[i] = s;
    }
}

// Slack equal to the relationship leaves a period of zero, which get_frequency_in_hz reports as
// its maximum. Disabled entries are set too.
void RTM_SLACK_VEC::set_to_logical_max()
{
    for (RTM_SLACK& s : m_slacks) s.m_slack = s.m_relationship;
}

void RTM_SLACK_VEC::set_to_absolute_value()
{
    for (RTM_SLACK& s : m_slacks) s.m_slack = l_abs(s.m_slack);
}

void RTM_SLACK_VEC::set_slacks_as_frequency_in_hz(uint64_t f)
{
    for (size_t i = 0; i < size(); ++i) {
        if (!is_ct_enabled(i)) continue;
        RTM_SLACK& s = m_slacks[i];
        // Frequency 0 has no finite period, and a relationship below 1 gives no usable base, so
        // both cases mark the entry illegal.
        if (f != 0 && s.m_relationship > 0)
            s.m_slack = RTM_SLACK::slack_at_frequency(s.m_relationship, f);
        else
            s.m_slack = s_illegal;
    }
}

RTM_SLACK_VEC RTM_SLACK_VEC::absolute_value() const
{
    RTM_SLACK_VEC result(*this);
    result.set_to_absolute_value();
    return result;
}

// Looks at disabled entries as well; callers that want them ignored must first give them a low
// value, for instance with set_disabled_slacks. An empty vector gives false.
bool RTM_SLACK_VEC::has_one_entry_greater_than_value(const RTM_SLACK_VEC& v, int value)
{
    for (const RTM_SLACK& s : v.m_slacks) {
        if (s.m_slack > value) return true;
    }
    return false;
}

// Folds one entry per transfer into one per super transfer, keeping the smallest slack: slacks 30,
// 10, 50 at one relationship, mapped to groups 0, 0, 1, give 10 and 50. A group that no transfer
// maps to stays enabled at MAX_SLACK.
RTM_SLACK_VEC RTM_SLACK_VEC::min_across_supercts(const RTM_DOMAIN_MGR& domain_mgr) const
{
    const unsigned int num_cts = domain_mgr.get_num_ct();
    if (num_cts != size())
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "num_cts=%d size()=%ld", static_cast<int>(num_cts),
                                        static_cast<long>(size()));
    const unsigned int num_scts = domain_mgr.get_num_superct();
    RTM_SLACK_VEC result(num_scts, RTM_SLACK::MAX_SLACK);
    // An element is true until the first transfer of its group has been met.
    std::vector<bool> first_seen(num_scts, true);
    for (unsigned int ct_index = 0; ct_index < num_cts; ++ct_index) {
        const unsigned int super_ct_index = domain_mgr.find_super_ct_index(ct_index);
        // Disabled by its first transfer: the others are not looked at.
        if (!result.is_ct_enabled(super_ct_index)) continue;
        if (first_seen[super_ct_index]) {
            first_seen[super_ct_index] = false;
            if (!is_ct_enabled(ct_index)) result.set_ct_enabled(super_ct_index, false);
        } else {
            // The first transfer fixed the group's flag, and the members of a group are expected
            // to agree with it.
            RTM_ASSERT(result.is_ct_enabled(super_ct_index) == is_ct_enabled(ct_index));
        }
        // Also runs for the first transfer of a disabled group, so that group's entry can hold
        // this transfer's slack although it is disabled.
        if (result[super_ct_index] > m_slacks[ct_index]) result[super_ct_index] = m_slacks[ct_index];
    }
    return result;
}

std::string RTM_SLACK_VEC::get_string() const
{
    std::string text = "[";
    for (size_t i = 0; i < size(); ++i) {
        if (i != 0) text += ", ";
        text += m_slacks[i].get_string();
    }
    text += "]";
    return text;
}

RTM_SLACK_VEC operator+(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    return l_element_wise(a, b, [](const RTM_SLACK& x, const RTM_SLACK& y) { return x + y; });
}

RTM_SLACK_VEC operator-(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    return l_element_wise(a, b, [](const RTM_SLACK& x, const RTM_SLACK& y) { return x - y; });
}

// Clamping keeps the reserved values intact for k of 1 or more: 2147483647 * 2 comes back as
// 2147483647, and illegal stays illegal.
RTM_SLACK_VEC operator*(const RTM_SLACK_VEC& v, int k)
{
    RTM_SLACK_VEC result(v);
    for (RTM_SLACK& s : result.m_slacks) s.m_slack = l_clamp(static_cast<int64_t>(s.m_slack) * k);
    return result;
}

// Truncates toward zero, so -7 / 2 gives -3. The reserved values divide like ordinary numbers:
// 2147483647 / 2 becomes 1073741823.
RTM_SLACK_VEC operator/(const RTM_SLACK_VEC& v, int k)
{
    RTM_ASSERT(k != 0);
    RTM_SLACK_VEC result(v);
    // In 64 bits: -2147483648 / -1 saturates instead of overflowing.
    for (RTM_SLACK& s : result.m_slacks) s.m_slack = l_saturate(static_cast<int64_t>(s.m_slack) / k);
    return result;
}

// Every enabled entry must be smaller, so this is only a partial order: at equal relationships,
// slacks [1, 5] and [2, 4] are neither < nor >=. Do not replace one relation by the negation of
// another.
bool operator<(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    return l_compare(a, b, true, [](const RTM_SLACK& x, const RTM_SLACK& y) { return x < y; });
}

bool operator>(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    return l_compare(a, b, true, [](const RTM_SLACK& x, const RTM_SLACK& y) { return x > y; });
}

bool operator<=(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    return l_compare(a, b, false, [](const RTM_SLACK& x, const RTM_SLACK& y) { return x <= y; });
}

bool operator>=(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    return l_compare(a, b, false, [](const RTM_SLACK& x, const RTM_SLACK& y) { return x >= y; });
}

// Disabled entries may differ and the vectors still compare equal. A difference in size or flags
// trips the shape assertion instead of being an ordinary inequality.
bool operator==(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    return l_compare(a, b, false, [](const RTM_SLACK& x, const RTM_SLACK& y) { return x == y; });
}
