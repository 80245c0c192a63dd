// Host container support: bucket counts of the chained hash containers and the
// string comparison of the string-keyed hash.
//
// The bucket counts are deterministic, and so is the iteration order of every
// hash container built on them:
//   ktl_hash_lite_get_next_prime(n)          smallest prime >= n (2 for n < 2)
//   ktl_hash_lite_50_percent_increase_size(c) ktl_hash_lite_get_next_prime(c + c/2 + 1)
//   ktl_hash_50_percent_increase_size(c)      the same growth, for KTL_HASH
// None of them returns 0. Near the top of the 32-bit range the answer is
// capped at the largest 32-bit prime, 4294967291.
// For example: next_prime(60) = 61, growth(61) = 97, growth(97) = 149.
#pragma once

#include <cstdint>

unsigned int ktl_hash_lite_get_next_prime(unsigned int n);
unsigned int ktl_hash_lite_50_percent_increase_size(unsigned int count);
unsigned int ktl_hash_50_percent_increase_size(unsigned int count);

// strcmp by content; a null pointer compares as the empty string.
int gen_strcmp(const char* a, const char* b);
