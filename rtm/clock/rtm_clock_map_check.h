// One gid of the clock network's self-check (internal to the component).
#pragma once

#include <vector>

#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"

class DYGR_DIE_INFO;
namespace CLK {
class BLOCK_DB;
}
namespace DRIX {
class UTIL;
}

namespace RTM_CLOCK_MAP_WALKS {

using RTM_CLOCK_MAP_GID_SET = KTL_HASH_SET_LITE<unsigned int>;

// (l_check_all_valid_gids, the whole check, is declared with the walks.)

// Checks one gid: a register-slot location or tap-off reaches a tap-off, a
// row-clock mux and a spine tap the clock block database knows. The seen
// sets skip the deeper checks under a tap-off or spine tap checked before;
// the mux maps collect the muxes of each tap-off block. True when nothing
// failed.
bool l_check_gid(unsigned int gid, const DRIX::UTIL& drix_util, const DYGR_DIE_INFO* die, const CLK::BLOCK_DB& block_db,
                 RTM_CLOCK_MAP_GID_SET& seen_tapoffs, RTM_CLOCK_MAP_GID_SET& seen_spine_taps,
                 KTL_HASH_LITE<unsigned int, int>& mux_block,
                 KTL_HASH_LITE<int, std::vector<unsigned int>>& block_muxes);

}  // namespace RTM_CLOCK_MAP_WALKS
