#pragma once

#include <cstddef>

// Loops of plain record writes (initialisations and resets, a few stores a
// record) over fewer records than this run on the calling thread: for them,
// waking the pool's workers costs more than the workers save.
constexpr size_t RTM_PRL_MIN_RECORDS = size_t{1} << 19;
