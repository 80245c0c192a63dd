// The keeper key of the variable-latency records and its hash-key policy.
#include <gtest/gtest.h>

#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/hold/rtm_vlat_info.h"

TEST(RtmVlatInfo, KeeperKeyPolicyHashesTheSlotId)
{
    using OPS = RTM_KEEPER_KEY::KTL_OPS;
    EXPECT_EQ(OPS::hash(RTM_KEEPER_KEY(0)), 0u);
    EXPECT_EQ(OPS::hash(RTM_KEEPER_KEY(12345)), 12345u);
    EXPECT_EQ(OPS::hash(RTM_KEEPER_KEY(-1)), 0xFFFFFFFFu);
    EXPECT_TRUE(OPS::equal(RTM_KEEPER_KEY(9), RTM_KEEPER_KEY(9)));
    EXPECT_FALSE(OPS::equal(RTM_KEEPER_KEY(9), RTM_KEEPER_KEY(10)));

    // Keys of one slot are one entry.
    KTL_HASH_LITE<RTM_KEEPER_KEY, int, OPS> map;
    KTL_HASH_SET_LITE<RTM_KEEPER_KEY, OPS> set;
    for (int id = 0; id < 200; ++id) {
        map[RTM_KEEPER_KEY(id)] = id;
        map[RTM_KEEPER_KEY(id)] += 1000;
        set.insert(RTM_KEEPER_KEY(id % 50));
    }
    EXPECT_EQ(map.size(), 200u);
    EXPECT_EQ(set.size(), 50u);
    for (int id = 0; id < 200; ++id) EXPECT_EQ(map.at(RTM_KEEPER_KEY(id)), id + 1000) << id;
    EXPECT_FALSE(map.exists(RTM_KEEPER_KEY(200)));
    EXPECT_EQ(map.erase(RTM_KEEPER_KEY(17)), 1u);
    EXPECT_FALSE(map.exists(RTM_KEEPER_KEY(17)));
    EXPECT_TRUE(set.exists(RTM_KEEPER_KEY(49)));
}
