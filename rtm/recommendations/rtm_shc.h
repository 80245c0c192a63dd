// The Skyhop exploration.
#pragma once

#include <cstdint>

class RTM_SHC
{
public:
    // The don't-touch reason types the exploration may not relax (bit n:
    // type n): every type 0 to 58 except 1, 2, 20, 41 and 54. The
    // exploration may take more types out of it.
    static uint64_t s_non_shc_dt_reasons;
};
