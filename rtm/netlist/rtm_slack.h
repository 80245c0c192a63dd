// Slack values and per-transfer slack vectors.
//
// RTM_SLACK is a timing slack in picoseconds together with the relationship
// (required time) it was measured against. Values of different
// relationships are ordered by their ratio slack / relationship, compared
// exactly by 64-bit cross products with each relationship floored at 1.
// Equality is stricter: it uses the raw relationships, so {-5, 0} and
// {-5, 1} are ordered neither way (both <= and >= hold) yet are not equal.
//
// The arithmetic recognises two special values by their slack field alone:
// 2147483647 is unbounded (MAX_SLACK) and -2147483647 is illegal
// (ILLEGAL_SLACK), whatever the relationship. MIN_SLACK (-2147483648) is an
// ordinary number to the arithmetic.
//
// RTM_SLACK_VEC holds one slack per clock transfer or super clock transfer
// and an enabled bit each; comparisons look only at enabled entries. Two
// vectors combined or compared must have the same size and the same enabled
// bits: a mismatch is an internal error.
//
// Both are plain values without locks; a vector belongs to one thread at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "ktl_bool_vector_sys.h"

class RTM_DOMAIN_MGR;

class RTM_SLACK
{
public:
    static const RTM_SLACK MAX_SLACK;      // {2147483647, 1}: unbounded
    static const RTM_SLACK MIN_SLACK;      // {-2147483648, 1}: the smallest slack
    static const RTM_SLACK ILLEGAL_SLACK;  // {-2147483647, 1}: invalid or unknown

    // A value nobody has set yet is unknown: ILLEGAL_SLACK.
    constexpr RTM_SLACK() : m_slack(-2147483647), m_relationship(1) {}
    constexpr RTM_SLACK(int32_t slack, int32_t relationship) : m_slack(slack), m_relationship(relationship) {}

    // slack / relationship, or -2147483647.0 when the relationship is below 1.
    double get_ratio() const
    {
        return m_relationship >= 1 ? static_cast<double>(m_slack) / m_relationship : -2147483647.0;
    }

    // Slack := relationship * ratio, rounded to the nearest slack and
    // saturated at +-2147483647 (a NaN gives -2147483647).
    void set_slack_ratio(double ratio);

    // 2^64 - 1 (unbounded) when slack >= relationship, 0 when the
    // relationship is below 1, else 10^12 / (relationship - slack) rounded.
    uint64_t get_frequency_in_hz() const;

    // "(slack, relationship, ratio, frequency in MHz)".
    std::string get_string() const;

    // (this + epsilon) >= b.
    bool plus_epsilon_geq(const RTM_SLACK& epsilon, const RTM_SLACK& b) const;
    // At most 2 ps (in b's relationship) below b.
    bool plus_epsilon_geq(const RTM_SLACK& b) const;

    // The point between a and b with weights weight_a and weight_b by ratio,
    // stated in a's relationship and kept within [a, b]. Requires a <= b and
    // non-negative weights with a positive sum.
    static RTM_SLACK weighted_average(const RTM_SLACK& a, const RTM_SLACK& b, int weight_a, int weight_b);
    // The point weight / denominator of the way from low to high, in low's
    // relationship and kept within [low, high]. Requires low <= high and
    // 0 <= weight <= denominator with denominator > 0.
    static RTM_SLACK range_percentage(const RTM_SLACK& low, const RTM_SLACK& high, int weight, int denominator);

    // Nearest 32-bit slack of x: floor(x + 0.5), saturated at +-2147483647
    // (never -2147483648); a NaN gives -2147483647.
    static int32_t round_to_slack(double x);
    // The slack a transfer of that relationship has at a clock of hz (not
    // 0): round_to_slack(relationship - 1e12 / hz).
    static int32_t slack_at_frequency(int32_t relationship, uint64_t hz)
    {
        return round_to_slack(static_cast<double>(relationship) - 1e12 / static_cast<double>(hz));
    }

    int32_t m_slack;         // ps
    int32_t m_relationship;  // ps; normally at least 1

private:
    static int64_t floored_relationship(const RTM_SLACK& v) { return v.m_relationship < 1 ? 1 : v.m_relationship; }
    static int64_t cross(const RTM_SLACK& a, const RTM_SLACK& b)
    {
        return static_cast<int64_t>(a.m_slack) * floored_relationship(b);
    }

    friend bool operator<(const RTM_SLACK& a, const RTM_SLACK& b) { return cross(a, b) < cross(b, a); }
    friend bool operator<=(const RTM_SLACK& a, const RTM_SLACK& b) { return cross(a, b) <= cross(b, a); }
    friend bool operator>(const RTM_SLACK& a, const RTM_SLACK& b) { return cross(a, b) > cross(b, a); }
    friend bool operator>=(const RTM_SLACK& a, const RTM_SLACK& b) { return cross(a, b) >= cross(b, a); }
    friend bool operator==(const RTM_SLACK& a, const RTM_SLACK& b)
    {
        return static_cast<int64_t>(a.m_slack) * b.m_relationship == static_cast<int64_t>(b.m_slack) * a.m_relationship;
    }
    friend bool operator!=(const RTM_SLACK& a, const RTM_SLACK& b) { return !(a == b); }
};

// Constant-initialised, so other files' static initialisers may use them.
inline constexpr RTM_SLACK RTM_SLACK::MAX_SLACK{2147483647, 1};
inline constexpr RTM_SLACK RTM_SLACK::MIN_SLACK{-2147483647 - 1, 1};
inline constexpr RTM_SLACK RTM_SLACK::ILLEGAL_SLACK{-2147483647, 1};

static_assert(std::is_trivially_copyable<RTM_SLACK>::value && sizeof(RTM_SLACK) == 8,
              "RTM_SLACK is a pair of 32-bit integers passed by value");

// Equal relationships: an illegal operand gives illegal; an unbounded one
// gives unbounded, except unbounded - unbounded = 0; otherwise the plain sum
// or difference, saturated at +-2147483647 when it leaves the 32-bit range.
// Different relationships: (ratio(a) op ratio(b)) * a.relationship rounded,
// with no special values. The result carries a's relationship.
RTM_SLACK operator+(const RTM_SLACK& a, const RTM_SLACK& b);
RTM_SLACK operator-(const RTM_SLACK& a, const RTM_SLACK& b);

class RTM_SLACK_VEC
{
public:
    RTM_SLACK_VEC() = default;
    // n copies of value, all enabled.
    RTM_SLACK_VEC(size_t n, const RTM_SLACK& value);
    // n copies of value, every flag equal to enabled.
    RTM_SLACK_VEC(size_t n, const RTM_SLACK& value, bool enabled);
    // n copies of fill, all disabled, except entry index (< n), which holds
    // value and is enabled.
    RTM_SLACK_VEC(size_t n, size_t index, const RTM_SLACK& value, const RTM_SLACK& fill);
    // The size and flags of shape; each enabled entry is {slack, shape's
    // relationship there}, each disabled one ILLEGAL_SLACK.
    RTM_SLACK_VEC(const RTM_SLACK_VEC& shape, int slack);

    size_t size() const { return m_slacks.size(); }
    // Grows to n entries (never shrinks); new entries MAX_SLACK, enabled.
    void grow(size_t n)
    {
        if (size() >= n) return;
        m_slacks.resize(n, RTM_SLACK::MAX_SLACK);
        m_ct_enabled.resize(static_cast<unsigned int>(n), true);
    }
    RTM_SLACK& operator[](size_t i) { return m_slacks[i]; }
    const RTM_SLACK& operator[](size_t i) const { return m_slacks[i]; }
    bool is_ct_enabled(size_t i) const { return m_ct_enabled[static_cast<unsigned int>(i)]; }
    void set_ct_enabled(size_t i, bool enabled) { m_ct_enabled.set(static_cast<unsigned int>(i), enabled); }

    // Entry by entry over all entries, enabled or not; the result takes a's
    // flags. Ties keep a's entry.
    static RTM_SLACK_VEC element_wise_max(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b);
    static RTM_SLACK_VEC element_wise_min(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b);
    // RTM_SLACK::weighted_average per entry, so its preconditions hold for
    // disabled entries too.
    static RTM_SLACK_VEC weighted_average(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b, int weight_a, int weight_b);

    // (this + epsilon) >= b.
    bool plus_epsilon_geq(const RTM_SLACK_VEC& epsilon, const RTM_SLACK_VEC& b) const;
    // Every enabled entry at most 2 ps (in b's relationship) below b.
    bool plus_epsilon_geq(const RTM_SLACK_VEC& b) const;

    // Enabled entries only.
    void set_abs_slacks(int v);
    // Saturates at +-2147483647 when the difference leaves the 32-bit range.
    void subtract_abs_slack(int v);
    // Disabled entries only.
    void set_disabled_slacks(RTM_SLACK s);
    // Every entry: slack := relationship (infinite frequency).
    void set_to_logical_max();
    // Every entry: slack := |slack| (2147483647 for -2147483648).
    void set_to_absolute_value();
    // Enabled entries: the slack that meets frequency f (Hz) at the entry's
    // relationship, rounded and saturated at +-2147483647; -2147483647 when
    // f is 0 or the relationship is not positive.
    void set_slacks_as_frequency_in_hz(uint64_t f);

    RTM_SLACK_VEC absolute_value() const;
    bool is_all_ct_disabled() const { return !m_ct_enabled.any(); }
    // Some entry, enabled or not, has a slack field above value.
    static bool has_one_entry_greater_than_value(const RTM_SLACK_VEC& v, int value);

    // Reduces a per-clock-transfer vector to one entry per super clock
    // transfer: the smallest of its transfers' entries. A super clock
    // transfer takes the enabled state of its lowest-numbered transfer; once
    // that one is disabled the others are not looked at, and when it is
    // enabled all the others must be too.
    RTM_SLACK_VEC min_across_supercts(const RTM_DOMAIN_MGR& domain_mgr) const;

    // "[" + every entry's RTM_SLACK::get_string, ", "-separated + "]".
    std::string get_string() const;

    std::vector<RTM_SLACK> m_slacks;
    KTL_BOOL_VECTOR m_ct_enabled;  // one bit per entry of m_slacks
};

// Entry by entry (see RTM_SLACK's + and -); the result takes a's flags.
RTM_SLACK_VEC operator+(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b);
RTM_SLACK_VEC operator-(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b);
// slack * k in 64 bits, saturated at +-2147483647; no special values.
RTM_SLACK_VEC operator*(const RTM_SLACK_VEC& v, int k);
// slack / k truncated toward zero; k must not be 0.
RTM_SLACK_VEC operator/(const RTM_SLACK_VEC& v, int k);

// Over enabled entries only. < and > are false when no entry is enabled,
// <=, >= and == true; they are not complements of each other.
bool operator<(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b);
bool operator>(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b);
bool operator<=(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b);
bool operator>=(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b);
bool operator==(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b);
