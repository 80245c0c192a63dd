// The eight-value view of edge delays and the single-delay setter.
#include <algorithm>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"

namespace {

// The combination of two values of one kind, missing ones ignored.
int l_fold(int a, int b, bool is_max)
{
    if (a == TDB_MISSING_DELAY) return b;
    if (b == TDB_MISSING_DELAY) return a;
    return is_max ? std::max(a, b) : std::min(a, b);
}

int l_set_or_add(int present, int value, bool add)
{
    // Setting writes the value even when it is missing, so it can clear a delay. Adding skips a
    // missing value and counts a missing present delay as 0: missing plus 30 gives 30.
    if (!add) return value;
    if (value == TDB_MISSING_DELAY) return present;
    return (present == TDB_MISSING_DELAY ? 0 : present) + value;
}

}  // namespace

TDB_ALL_DELAYS TDB_EDGE::get_all_delays(const TDB_EDGE* edge, const TDB_CORNER* corner)
{
    int max_rise, min_rise, max_fall, min_fall;
    edge->get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
    // Indices 0 to 3 are max and 4 to 7 min, even ones rise and odd ones fall. Each delay appears
    // twice, two places apart.
    return {max_rise, max_fall, max_rise, max_fall, min_rise, min_fall, min_rise, min_fall};
}

void TDB_EDGE::set_or_add_all_delays(const TDB_ALL_DELAYS& d, bool add, const TDB_CORNER* corner)
{
    int max_rise, min_rise, max_fall, min_fall;
    get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
    // Each pair folds into one stored delay: d[0] = 120 and d[2] = 150 give a max rise of 150.
    set_4_delays(l_set_or_add(max_rise, l_fold(d[0], d[2], true), add),
                 l_set_or_add(min_rise, l_fold(d[4], d[6], false), add),
                 l_set_or_add(max_fall, l_fold(d[1], d[3], true), add),
                 l_set_or_add(min_fall, l_fold(d[5], d[7], false), add), corner);
}

void TDB_EDGE::set_or_add_delay(int value, TDB_MAXMIN maxmin, TDB_DELAY_EDGE transition, bool add,
                                const TDB_CORNER* corner)
{
    const int t = static_cast<int>(transition);
    MSG_CHECK_IN(t >= 0 && t <= 6, "RTM", __FILE__);
    // Values 0 and 5 touch rise alone, 1, 4 and 6 fall alone, and 2 and 3 both.
    const bool rise = t != 1 && t != 4 && t != 6;
    const bool fall = t != 0 && t != 5;
    int d[4];  // max rise, min rise, max fall, min fall
    // set_4_delays takes all four, so the untouched ones are read first and written back.
    get_4_delays(d[0], d[1], d[2], d[3], corner);
    const int m = maxmin == TDB_MAX ? 0 : 1;
    if (rise) d[m] = l_set_or_add(d[m], value, add);
    if (fall) d[2 + m] = l_set_or_add(d[2 + m], value, add);
    set_4_delays(d[0], d[1], d[2], d[3], corner);
}
