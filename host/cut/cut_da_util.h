// Host design-attribute utilities: the definitions of the traits tools keep
// on atoms.
#pragma once

#include "host/dtrait/dtrait.h"

struct CUT_DA_UTIL
{
    // The per-atom don't-touch code of the retimer: a 64-bit value (bit n:
    // don't-touch reason n) in the trait category 7, which any atom may
    // carry (read-only atoms too).
    static DTRAIT::DETAIL::DEFINITION get_rtm_dont_touch_trait_def();
};
