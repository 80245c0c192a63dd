/*
 * Checks a prime lookup against a table; above 4294967291, the largest 32-bit prime, the result
 * stays there.
 */
#include <gtest/gtest.h>

#include "host/ktl/ktl_support.h"

TEST(KtlSupport, PrimesAreSmallestNotBelow)
{
    const struct { unsigned n, prime; } cases[] = {{0, 2}, {1, 2}, {2, 2}, {60, 61}, {61, 61}, {62, 67}, {4294967291u, 4294967291u}, {4294967295u, 4294967291u}};
    for (auto c : cases) EXPECT_EQ(ktl_hash_lite_get_next_prime(c.n), c.prime) << c.n;
}
