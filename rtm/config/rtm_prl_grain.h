#pragma once

#include <cstddef>

// Loops of plain record writes (initialisations and resets, a few stores a
// record) over fewer records than this run on the calling thread: for them,
// waking the pool's workers costs more than the workers save.
constexpr size_t RTM_PRL_MIN_RECORDS = size_t{1} << 19;

// Loops that work out a value or two per edge (tens of instructions each)
// over fewer edges than this run on the calling thread: their whole work is
// then about what waking the pool's workers costs.
constexpr size_t RTM_PRL_MIN_EDGES_WORKED = size_t{1} << 13;

// Sorts of edge lists bucket by bucket over fewer edges than this run on the
// calling thread.
constexpr size_t RTM_PRL_MIN_EDGES_SORTED = size_t{1} << 16;

// Passes that walk the netlist or the dual graph element by element (slot
// and transfer queries, hundreds of instructions each) work in parts of
// this many elements on the workers, their results taken in element order;
// with a single part or a single worker they run on the calling thread.
constexpr size_t RTM_PRL_PART_WALKED = size_t{1} << 12;
