#include "rtm/recommendations/rtm_shc.h"

uint64_t RTM_SHC::s_non_shc_dt_reasons = 0x7BFFDFFFFEFFFF9ull;
