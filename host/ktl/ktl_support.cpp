/*
 * Picks prime bucket counts by trial division and compares C strings with null read as empty.
 */
#include "host/ktl/ktl_support.h"

#include <cstring>

namespace {

constexpr unsigned int l_largest_prime = 4294967291u;

bool l_is_prime(uint64_t n)
{
    if (n < 2) return false;
    if (n % 2 == 0) return n == 2;
    if (n % 3 == 0) return n == 3;
    // Primes above 3 lie next to a multiple of 6, so 5, 7, 11, 13 and so on suffice: 49 passes 5
    // and fails at 7.
    for (uint64_t d = 5; d * d <= n; d += 6)
        if (n % d == 0 || n % (d + 2) == 0) return false;
    return true;
}

unsigned int l_growth(unsigned int count)
{
    // Summed in 64 bits, as 3000000000 grows to 4500000001, which 32 bits cannot hold; the cap
    // then applies.
    const uint64_t target = uint64_t(count) + count / 2 + 1;
    if (target >= l_largest_prime) return l_largest_prime;
    return ktl_hash_lite_get_next_prime(static_cast<unsigned int>(target));
}

}  // namespace

unsigned int ktl_hash_lite_get_next_prime(unsigned int n)
{
    if (n > l_largest_prime) return l_largest_prime;
    uint64_t candidate = n < 2 ? 2 : n;
    while (!l_is_prime(candidate)) ++candidate;
    return static_cast<unsigned int>(candidate);
}

unsigned int ktl_hash_lite_50_percent_increase_size(unsigned int count) { return l_growth(count); }

unsigned int ktl_hash_50_percent_increase_size(unsigned int count) { return l_growth(count); }

int gen_strcmp(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }
