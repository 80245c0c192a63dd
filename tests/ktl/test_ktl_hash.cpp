// KTL_HASH with the string key policy: hash values, lookup by content,
// regrowth that keeps every value in place, and chain links.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/ktl/ktl_support.h"
#include "ktl_hash.h"

namespace {

using NAME_TABLE = KTL_HASH<char const*, int, KTL_CSTR_OPS>;

// Checks that every chain is consistently doubly linked and holds only keys
// of its bucket; returns the number of nodes.
unsigned int l_check_chains(const NAME_TABLE& table)
{
    unsigned int nodes = 0;
    for (unsigned int b = 0; b < table.bucket_count(); ++b) {
        // The head of a chain must have a null back link; after that, a node's back link must name
        // the node just visited.
        const NAME_TABLE::NODE* prev = nullptr;
        for (const NAME_TABLE::NODE* node = table.bucket_head(b); node; node = node->m_next) {
            EXPECT_EQ(node->m_prev, prev) << "bucket " << b;
            EXPECT_EQ(table.bucket_of(node->m_key), b) << node->m_key;
            prev = node;
            ++nodes;
        }
    }
    return nodes;
}

}  // namespace

// The expected bucket is the hash modulo the 61 buckets of a new table: 110586 = 61 * 1812 + 54.
// The byte 0xE9 is taken as signed, so its hash wraps to 2^32 - 23, which leaves 34.
TEST(KtlCstrOps, HashAndBucketOf61)
{
    struct CASE
    {
        const char* key;
        unsigned int hash;
        unsigned int bucket;
    };
    const CASE cases[] = {
        {"", 0u, 0u}, {"abc", 110586u, 54u}, {"\xE9", 4294967273u, 34u},  // the byte counts as -23
    };
    NAME_TABLE table;
    for (const CASE& c : cases) {
        EXPECT_EQ(KTL_CSTR_OPS::hash(c.key), c.hash) << c.key;
        EXPECT_EQ(table.bucket_of(c.key), c.bucket) << c.key;
    }
}

TEST(KtlCstrOps, EqualityIsByContent)
{
    // Two arrays have two addresses, so a policy that compared pointers would fail the first
    // check.
    char a[] = "name";
    char b[] = "name";
    EXPECT_TRUE(KTL_CSTR_OPS::equal(a, b));
    EXPECT_FALSE(KTL_CSTR_OPS::equal(a, "names"));
    EXPECT_FALSE(KTL_CSTR_OPS::equal("", "x"));
}

TEST(KtlHash, FreshTableAndSmallResizes)
{
    NAME_TABLE table;
    EXPECT_EQ(table.bucket_count(), 61u);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find("abc"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);

    // Neither request needs more than the 61 buckets already there: for 20 the figure is 5 * (20 /
    // 4) = 25.
    table.resize(0);
    table.resize(20);
    EXPECT_EQ(table.bucket_count(), 61u);
    EXPECT_EQ(table.size(), 0u);
}

TEST(KtlHash, SubscriptAddsZeroOnceAndMatchesByContent)
{
    NAME_TABLE table;
    char first[] = "-period";
    char second[] = "-period";
    // Guards the premise: with equal addresses the lookups through the second array would prove
    // nothing about content.
    ASSERT_NE(static_cast<const char*>(first), static_cast<const char*>(second));

    int& value = table[first];
    EXPECT_EQ(value, 0);
    EXPECT_EQ(table.size(), 1u);
    value = 7;

    // The same address coming back shows that the existing node was found, not that a new one was
    // made with an equal value.
    EXPECT_EQ(&table[first], &value);
    EXPECT_EQ(&table[second], &value);
    EXPECT_EQ(table.size(), 1u);
    ASSERT_NE(table.find(second), nullptr);
    EXPECT_EQ(*table.find(second), 7);
    EXPECT_FALSE(table.exists("-perio"));

    // The stored key is the caller's pointer, not a copy.
    EXPECT_EQ(table.bucket_head(table.bucket_of(first))->m_key, static_cast<const char*>(first));
}

TEST(KtlHash, CollidingKeysChainFromTheNewestAndCountCollisions)
{
    // Find three keys of one bucket, and a fourth of another.
    NAME_TABLE probe;
    std::vector<std::string> same;
    std::string other;
    // The first key, k0, fixes the bucket to match. Later keys of that bucket are taken until
    // there are three, and the first key that falls elsewhere becomes the odd one out. Bucket
    // numbers carry over to the second table because both have the same bucket count.
    for (int i = 0; same.size() < 3 || other.empty(); ++i) {
        std::string key = "k" + std::to_string(i);
        if (same.empty() || probe.bucket_of(key.c_str()) == probe.bucket_of(same[0].c_str())) {
            if (same.size() < 3) same.push_back(key);
        } else if (other.empty()) {
            other = key;
        }
    }

    NAME_TABLE table;
    // The table keeps the pointers it is given, so the strings must stay where they are from here
    // on.
    for (int i = 0; i < 3; ++i) table[same[i].c_str()] = i + 1;
    table[other.c_str()] = 9;
    // Only the second and third keys of the shared bucket met an occupied one; the fourth key went
    // into an empty bucket.
    EXPECT_EQ(table.collision_count(), 2u);

    const NAME_TABLE::NODE* node = table.bucket_head(table.bucket_of(same[0].c_str()));
    for (int i = 2; i >= 0; --i, node = node->m_next) {
        ASSERT_NE(node, nullptr);
        // Compares addresses, not text: the node must hold the very pointer that was passed in.
        EXPECT_EQ(node->m_key, same[i].c_str());
        EXPECT_EQ(node->m_value, i + 1);
    }
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(l_check_chains(table), 4u);
}

TEST(KtlHash, RegrowsAtTheFiftySecondEntryKeepingValuesInPlace)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 60; ++i) keys.push_back("-arg_" + std::to_string(i * 7919));
    // The copies have the same text at other addresses. They serve for lookups by content below,
    // and at the end to show that the table did not alter or free the caller's strings.
    const std::vector<std::string> original = keys;

    {
        NAME_TABLE table;
        // Addresses of the values, taken before regrowth. They stay usable only if regrowth
        // relinks the nodes instead of moving them.
        std::vector<int*> refs;
        for (int i = 0; i < 51; ++i) {
            refs.push_back(&table[keys[i].c_str()]);
            *refs.back() = i;
        }
        EXPECT_EQ(table.bucket_count(), 61u);
        EXPECT_GT(table.collision_count(), 0u);

        // With 51 entries the needed size is 5 * (51 / 4) = 60, which 61 buckets cover; the 52nd
        // raises it to 5 * 13 = 65 and forces the regrowth.
        refs.push_back(&table[keys[51].c_str()]);
        *refs.back() = 51;
        EXPECT_EQ(table.bucket_count(), ktl_hash_50_percent_increase_size(65));
        // The count was above zero just before, so regrowth has to clear it; it does not run on
        // over the table's life.
        EXPECT_EQ(table.collision_count(), 0u);
        EXPECT_EQ(table.size(), 52u);

        for (int i = 0; i < 52; ++i) {
            EXPECT_EQ(&table[keys[i].c_str()], refs[i]);
            ASSERT_NE(table.find(original[i].c_str()), nullptr);
            EXPECT_EQ(*table.find(original[i].c_str()), i);
        }
        EXPECT_EQ(table.size(), 52u);
        EXPECT_EQ(l_check_chains(table), 52u);
    }
    // Destroying the table leaves the key strings alone.
    EXPECT_EQ(keys, original);
}

TEST(KtlHash, ResizeBeforeFillingGrowsOnlyPastTheBucketCount)
{
    struct CASE
    {
        // Number of entries asked for; the division by 4 drops the remainder, so 48 to 51 all come
        // to the same size.
        unsigned int n;
        unsigned int buckets;
    };
    // 5 * (n / 4) against 61: 48 and 51 give 60, 52 gives 65.
    const CASE cases[] = {{48, 61},
                          {51, 61},
                          {52, ktl_hash_50_percent_increase_size(65)},
                          {1000, ktl_hash_50_percent_increase_size(1250)}};
    for (const CASE& c : cases) {
        NAME_TABLE table;
        // One entry is present beforehand, so a resize that regrows must also carry it over to its
        // new bucket.
        table["x"] = 1;
        table.resize(c.n);
        EXPECT_EQ(table.bucket_count(), c.buckets) << c.n;
        ASSERT_NE(table.find("x"), nullptr);
        EXPECT_EQ(*table.find("x"), 1);
    }
}
