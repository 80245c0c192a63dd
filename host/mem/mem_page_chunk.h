// Large chunks of memory for stores that fill them over time: a chunk of a
// few huge pages or more is a mapping of its own, in huge pages where the
// system gives them, so that filling it takes few page faults.
#pragma once

#include <cstddef>

void* mem_page_chunk_allocate(size_t bytes);
// `bytes` as given to the allocation.
void mem_page_chunk_free(void* chunk, size_t bytes);
// Faults in the pages of unused chunk memory ahead of its use, in small
// pages, on several threads where the host allows more than one (else
// nothing is done): the memory's first touch then costs the user nothing.
// The contents are undefined after.
void mem_page_chunk_touch(void* memory, size_t bytes);
