// Multi-corner delay values: four signed picosecond delays per timing corner
// of the run, a variant that carries the unateness of a path segment, and a
// compact 16-bit store of many such values addressed by id.
//
// The corner count is process-wide (MC_MICRO_DELAYS::s_num_corners): the run
// state sets it from the corner manager before anything that holds delays is
// built, and every value built while it is n holds n records. Corner c of a
// value is corner c of the corner manager's list.
//
// Two field values are markers: 0x80000001 (no delay known) and 0x7FFFFFFF
// (unbounded). Arithmetic turns any marker operand into 0x80000001; finite
// sums wrap in 32 bits.
//
// Plain data without locks: concurrent reads are safe, writes need the
// caller's exclusion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

// Picoseconds of a host delay in seconds: times 1e12 and rounded half away
// from zero, all in single precision. The missing-delay value -3.0e38, a
// value that is not finite and one whose scaled value lies beyond the signed
// 32-bit range give 0x80000001.
int mc_seconds_to_ps(float seconds);
// The hold form of a setup arc's minimum: +3.0e38 gives 0x80000001,
// otherwise mc_seconds_to_ps(-seconds).
int mc_seconds_to_hold_ps(float seconds);
// Picoseconds of the difference of two cumulative routing-hop delays in
// seconds, a - b in single precision converted as mc_seconds_to_ps: either
// operand the missing-delay value -3.0e38, or a result beyond the signed
// 32-bit range, gives 0x80000001.
int mc_hop_difference_ps(float a, float b);

// One corner's delays in ps.
struct MICRO_DELAYS
{
    int min_rise;
    int min_fall;
    int max_rise;
    int max_fall;
};

class MC_MICRO_DELAYS
{
public:
    static constexpr int INVALID_DELAY = static_cast<int>(0x80000001u);
    static constexpr int UNBOUNDED_DELAY = 0x7FFFFFFF;

    // Corners of the current run; written only while no other thread runs.
    static unsigned long s_num_corners;
    static unsigned long get_num_corners() { return s_num_corners; }

    // s_num_corners records, every field 0x80000001. An internal error while
    // s_num_corners is 0.
    MC_MICRO_DELAYS();
    // s_num_corners records, every field `fill`.
    explicit MC_MICRO_DELAYS(int fill);

    // The record of corner c; c must be below s_num_corners.
    MICRO_DELAYS& operator[](unsigned long c);
    const MICRO_DELAYS& operator[](unsigned long c) const;

    // Records this value holds (s_num_corners when it was built).
    unsigned long size() const { return m_delays.size(); }

    // Per corner "%s%*d %*d %*d %*d": no prefix for corner 0, four spaces for
    // later corners; no line end.
    std::string get_string(int width) const;
    // Clamps negative fields (the invalid marker among them) to 0; true when
    // any field was negative.
    bool ensure_non_negative();

    MC_MICRO_DELAYS& operator+=(const MC_MICRO_DELAYS& rhs);

    friend MC_MICRO_DELAYS operator+(const MC_MICRO_DELAYS& a, const MC_MICRO_DELAYS& b);
    friend MC_MICRO_DELAYS operator-(const MC_MICRO_DELAYS& a, const MC_MICRO_DELAYS& b);

protected:
    static void check_index(unsigned long c);

private:
    // Two corners inline: values are made by the million, many of them on
    // worker threads, and a heap block each would cost more than the value.
    boost::container::small_vector<MICRO_DELAYS, 2> m_delays;
};

// Delays accumulated along a path, with whether the path so far inverts
// (0 non-inverting; any other value of a segment counts as inverting).
class MC_MICRO_DELAYS_WITH_UNATENESS : public MC_MICRO_DELAYS
{
public:
    MC_MICRO_DELAYS_WITH_UNATENESS() = default;
    explicit MC_MICRO_DELAYS_WITH_UNATENESS(int fill, unsigned char u = 0) : MC_MICRO_DELAYS(fill), unateness(u) {}

    // Appends the next segment: an inverting segment first swaps rise and
    // fall of this value and flips its unateness (0 <-> 1); then the
    // segment's delays are added with the marker rule.
    void sum_with_unateness(const MC_MICRO_DELAYS_WITH_UNATENESS& next);

    unsigned char unateness = 0;
};

// One corner's delays in 16 bits.
struct MICRO_DELAYS_16
{
    std::int16_t min_rise;
    std::int16_t min_fall;
    std::int16_t max_rise;
    std::int16_t max_fall;
};

// Many multi-corner delays as 16-bit values: one column per corner, entry i
// of every column together the value with id i. Ids are handed out densely
// from 0 and never released. Values are clamped to [-32768, 32767] when
// stored, so markers do not survive.
class MC_MICRO_DELAYS_VEC_16
{
public:
    using DELAY_ID = int;

    // One empty column per corner.
    explicit MC_MICRO_DELAYS_VEC_16(unsigned long num_columns = MC_MICRO_DELAYS::s_num_corners) : m_columns(num_columns)
    {}

    unsigned long num_columns() const { return m_columns.size(); }
    // Entries per column.
    unsigned long size() const { return m_columns.empty() ? 0 : m_columns[0].size(); }

    // Appends an all-zero entry to every column; returns its id.
    DELAY_ID allocate();
    // Widens entry id; corners without a column stay 0x80000001. An id
    // outside the columns throws std::out_of_range.
    MC_MICRO_DELAYS get(DELAY_ID id) const;
    // Clamps and stores; an id outside the columns throws std::out_of_range.
    void set(DELAY_ID id, const MC_MICRO_DELAYS& delays);
    // Trims every column's storage to its entries.
    void shrink_to_fit()
    {
        for (auto& column : m_columns) column.shrink_to_fit();
    }

private:
    std::vector<std::vector<MICRO_DELAYS_16>> m_columns;
};
