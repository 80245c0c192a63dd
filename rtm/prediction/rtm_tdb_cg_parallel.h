// What the constraint graph's parallel passes over its edges and side
// records share (rtm_tdb_cg_edit.cpp, rtm_tdb_cg_generate.cpp): when a pass
// takes the workers, their part size, and uninitialised room for records
// filled out of place and copied back.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "host/put/put.h"
#include "rtm/config/rtm_cfg.h"

// Parts of this many records: whole 32-bit words of a bit per edge.
constexpr size_t RTM_TDB_CG_PART = size_t{1} << 14;

// The threads a pass over `n` records takes: 1, the calling thread, below
// `min_records`, with one worker, or with the adapter's parallel option off.
inline int rtm_tdb_cg_threads(size_t n, size_t min_records)
{
    if (n < min_records || !RTM_CFG::RTM_PARALLELIZE_RTM_TDB_CG_ADAPTER.m_value) return 1;
    return PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX);
}

// The room of one T, left unset: filled before it is read.
template <class T>
struct RTM_TDB_CG_ROOM
{
    static_assert(std::is_trivially_copyable<T>::value, "records are copied bytewise");
    alignas(T) unsigned char bytes[sizeof(T)];
};

// Copies n records from rooms into place, in parts on the workers.
template <class T>
void rtm_tdb_cg_copy_rooms(T* to, const RTM_TDB_CG_ROOM<T>* from, size_t n)
{
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, RTM_TDB_CG_PART), [&](const tbb::blocked_range<size_t>& r) {
        std::memcpy(static_cast<void*>(to + r.begin()), from + r.begin(), r.size() * sizeof(T));
    });
}
