/*
 * Holds per-corner delay records in whole picoseconds, together with the conversion from seconds,
 * the arithmetic and a packed 16-bit store for them. Each record has minimum and maximum delays
 * for rise and fall, and the static corner count sizes a value when it is built and bounds every
 * loop over corners. The conversions turn unusable times into INVALID_DELAY, and sums and
 * differences then carry that marker along. The packed store keeps one column per corner and hands
 * out row numbers as ids, so allocate must come before get or set.
 */
#include "rtm/delay/rtm_mc_micro_delays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

// Must be set before any value is constructed, since the constructor asserts that it is above
// zero.
unsigned long MC_MICRO_DELAYS::s_num_corners = 0;

namespace {

bool l_is_marker(int v) { return v == MC_MICRO_DELAYS::INVALID_DELAY || v == MC_MICRO_DELAYS::UNBOUNDED_DELAY; }

// Two's-complement wrap-around without signed overflow.
int l_wrap_add(int a, int b) { return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)); }

int l_wrap_sub(int a, int b) { return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)); }

// Works field by field, minimum with minimum and maximum with maximum. A marker on either side,
// unbounded included, gives INVALID_DELAY. Each field is read before it is written, so out may be
// the same record as a, as in operator+=.
template <class OP>
void l_combine(MICRO_DELAYS& out, const MICRO_DELAYS& a, const MICRO_DELAYS& b, OP op)
{
    auto one = [&op](int x, int y) {
        return (l_is_marker(x) || l_is_marker(y)) ? MC_MICRO_DELAYS::INVALID_DELAY : op(x, y);
    };
    out.min_rise = one(a.min_rise, b.min_rise);
    out.min_fall = one(a.min_fall, b.min_fall);
    out.max_rise = one(a.max_rise, b.max_rise);
    out.max_fall = one(a.max_fall, b.max_fall);
}

// Saturates instead of wrapping: 40000 is stored as 32767, where a plain cast would give -25536.
std::int16_t l_narrow(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

int mc_seconds_to_ps(float seconds)
{
    if (seconds == -3.0e38f || !std::isfinite(seconds)) return MC_MICRO_DELAYS::INVALID_DELAY;
    const float ps = seconds * 1e12f;
    // The cast below truncates toward zero, so adding half a unit away from zero rounds to
    // nearest: -2.6 ps becomes -3.1 and then -3.
    const float rounded = seconds >= 0.0f ? ps + 0.5f : ps - 0.5f;
    // 2^31 is exact in single precision.
    if (!std::isfinite(rounded) || rounded >= 2147483648.0f || rounded < -2147483648.0f)
        return MC_MICRO_DELAYS::INVALID_DELAY;
    return static_cast<int>(rounded);
}

int mc_hop_difference_ps(float a, float b)
{
    // Tested before subtracting, because two unset times would otherwise cancel to a believable 0
    // ps.
    if (a == -3.0e38f || b == -3.0e38f) return MC_MICRO_DELAYS::INVALID_DELAY;
    return mc_seconds_to_ps(a - b);
}

int mc_seconds_to_hold_ps(float seconds)
{
    // The unset mark is positive here, as the value is negated: 20 ps in comes out as -20.
    if (seconds == 3.0e38f) return MC_MICRO_DELAYS::INVALID_DELAY;
    return mc_seconds_to_ps(-seconds);
}

void MC_MICRO_DELAYS::check_index(unsigned long c)
{
    if (!(c < s_num_corners)) MSG_INTERNAL_ERROR::report("index < s_num_corners", "RTM", __FILE__, __LINE__);
}

MC_MICRO_DELAYS::MC_MICRO_DELAYS() : MC_MICRO_DELAYS(INVALID_DELAY) {}

MC_MICRO_DELAYS::MC_MICRO_DELAYS(int fill)
{
    RTM_ASSERT(s_num_corners > 0);
    m_delays.assign(s_num_corners, MICRO_DELAYS{fill, fill, fill, fill});
}

// A value built under a smaller corner count than the current one has no
// record for the later corners.
MICRO_DELAYS& MC_MICRO_DELAYS::operator[](unsigned long c)
{
    check_index(c);
    // The first check uses the current corner count, this one the size fixed at construction; the
    // two differ if the count has changed since.
    RTM_ASSERT(c < m_delays.size());
    return m_delays[c];
}

const MICRO_DELAYS& MC_MICRO_DELAYS::operator[](unsigned long c) const
{
    check_index(c);
    RTM_ASSERT(c < m_delays.size());
    return m_delays[c];
}

std::string MC_MICRO_DELAYS::get_string(int width) const
{
    std::string out;
    for (unsigned long c = 0; c < s_num_corners; ++c) {
        const MICRO_DELAYS& d = (*this)[c];
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s%*d %*d %*d %*d", c == 0 ? "" : "    ", width, d.min_rise, width, d.min_fall,
                      width, d.max_rise, width, d.max_fall);
        out += buf;
    }
    return out;
}

bool MC_MICRO_DELAYS::ensure_non_negative()
{
    bool changed = false;
    for (unsigned long c = 0; c < s_num_corners; ++c) {
        MICRO_DELAYS& d = (*this)[c];
        for (int* f : {&d.min_rise, &d.min_fall, &d.max_rise, &d.max_fall}) {
            if (*f < 0) {
                *f = 0;
                changed = true;
            }
        }
    }
    return changed;
}

MC_MICRO_DELAYS& MC_MICRO_DELAYS::operator+=(const MC_MICRO_DELAYS& rhs)
{
    for (unsigned long c = 0; c < s_num_corners; ++c) l_combine((*this)[c], (*this)[c], rhs[c], l_wrap_add);
    return *this;
}

MC_MICRO_DELAYS operator+(const MC_MICRO_DELAYS& a, const MC_MICRO_DELAYS& b)
{
    MC_MICRO_DELAYS out;
    for (unsigned long c = 0; c < MC_MICRO_DELAYS::s_num_corners; ++c) l_combine(out[c], a[c], b[c], l_wrap_add);
    return out;
}

MC_MICRO_DELAYS operator-(const MC_MICRO_DELAYS& a, const MC_MICRO_DELAYS& b)
{
    MC_MICRO_DELAYS out;
    for (unsigned long c = 0; c < MC_MICRO_DELAYS::s_num_corners; ++c) l_combine(out[c], a[c], b[c], l_wrap_sub);
    return out;
}

void MC_MICRO_DELAYS_WITH_UNATENESS::sum_with_unateness(const MC_MICRO_DELAYS_WITH_UNATENESS& next)
{
    // An inverting next stage makes its rising output from a falling input, so the accumulated
    // rise and fall trade places before the addition. With rise 10 and fall 20, adding an
    // inverting stage of rise 1 and fall 2 gives rise 21 and fall 12. Two inversions bring the
    // flag back to 0.
    if (next.unateness != 0) {
        for (unsigned long c = 0; c < s_num_corners; ++c) {
            MICRO_DELAYS& d = (*this)[c];
            std::swap(d.min_rise, d.min_fall);
            std::swap(d.max_rise, d.max_fall);
        }
        unateness = unateness == 0 ? 1 : 0;
    }
    *this += next;
}

MC_MICRO_DELAYS_VEC_16::DELAY_ID MC_MICRO_DELAYS_VEC_16::allocate()
{
    RTM_ASSERT(!m_columns.empty());
    const size_t n = m_columns[0].size();
    if (!(n <= static_cast<size_t>(std::numeric_limits<DELAY_ID>::max())))
        MSG_INTERNAL_ERROR::report("size <= std::numeric_limits<DELAY_ID>::max()", "RTM", __FILE__, __LINE__);
    // Every column grows together, so one id addresses the same row at each corner. New rows start
    // at zero, not at INVALID_DELAY.
    for (std::vector<MICRO_DELAYS_16>& column : m_columns) column.push_back(MICRO_DELAYS_16{0, 0, 0, 0});
    return static_cast<DELAY_ID>(n);
}

MC_MICRO_DELAYS MC_MICRO_DELAYS_VEC_16::get(DELAY_ID id) const
{
    // Starts filled with INVALID_DELAY, which remains at any corner beyond the store's columns.
    MC_MICRO_DELAYS out;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const MICRO_DELAYS_16& e = m_columns[c].at(static_cast<size_t>(id));
        out[c] = MICRO_DELAYS{e.min_rise, e.min_fall, e.max_rise, e.max_fall};
    }
    return out;
}

// Does nothing when the store has no columns. Otherwise the id is range-checked on the first
// column, so a bad one throws before anything is written.
void MC_MICRO_DELAYS_VEC_16::set(DELAY_ID id, const MC_MICRO_DELAYS& delays)
{
    if (m_columns.empty()) return;
    (void)m_columns[0].at(static_cast<size_t>(id));
    for (size_t c = 0; c < m_columns.size(); ++c) {
        MICRO_DELAYS_16& e = m_columns[c].at(static_cast<size_t>(id));
        const MICRO_DELAYS& d = delays[c];
        e = MICRO_DELAYS_16{l_narrow(d.min_rise), l_narrow(d.min_fall), l_narrow(d.max_rise), l_narrow(d.max_fall)};
    }
}
