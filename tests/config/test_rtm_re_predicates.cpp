// Routing-element kind predicates: the kind sets, the gid forms through the
// current device's route graph, and the carry test.
#include <gtest/gtest.h>

#include <string>

#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_misc.h"
#include "tests/support/rtm_test_support.h"

namespace {
DEV_ELEMENT_ENUM l_kind(int value) { return static_cast<DEV_ELEMENT_ENUM>(value); }

class RtmRePredicates : public ::testing::Test
{
protected:
    RtmRePredicates() : m_device(4, 3, 2) { DMGR_UTILITY::set_current_device(&m_device); }
    ~RtmRePredicates() override { DMGR_UTILITY::set_current_device(nullptr); }

    unsigned int add_re(int kind, int route_index = 0)
    {
        const unsigned int gid = m_device.add_routing_element(1, 1, static_cast<DEV_RE_KIND>(kind), false);
        m_device.set_route_index(gid, route_index);
        return gid;
    }
    const DYGR_DIE_INFO* die() const { return m_device.get_die_info()->get_dygr_die_info(); }

    DEV_DEVICE m_device;
};
}  // namespace

TEST(RtmReKinds, DimSetBoundaries)
{
    for (int k : {271, 275, 278, 292, 300, 1112, 1637, 1638}) EXPECT_TRUE(rtm_is_dim_re(l_kind(k))) << k;
    for (int k : {0, 270, 279, 282, 291, 301, 1111, 1113, 1636, 1639}) EXPECT_FALSE(rtm_is_dim_re(l_kind(k))) << k;
}

TEST(RtmReKinds, LimAndLeimAreSingleKinds)
{
    EXPECT_TRUE(rtm_is_lim_re(l_kind(279)));
    EXPECT_FALSE(rtm_is_leim_re(l_kind(279)));
    EXPECT_FALSE(rtm_is_dim_re(l_kind(279)));
    EXPECT_TRUE(rtm_is_leim_re(l_kind(282)));
    EXPECT_FALSE(rtm_is_lim_re(l_kind(282)));
    EXPECT_FALSE(rtm_is_dim_re(l_kind(282)));
    for (int k : {278, 280, 281, 283}) EXPECT_FALSE(rtm_is_lim_re(l_kind(k)) || rtm_is_leim_re(l_kind(k))) << k;
}

TEST_F(RtmRePredicates, GidFormsReadTheRouteGraphKind)
{
    struct CASE
    {
        int kind;
        bool dim, lim, leim;
    };
    const CASE cases[] = {{271, true, false, false},
                          {1638, true, false, false},
                          {279, false, true, false},
                          {282, false, false, true},
                          {281, false, false, false}};
    for (const CASE& c : cases) {
        const unsigned int gid = add_re(c.kind);
        EXPECT_EQ(rtm_get_enum_from_gid(gid), c.kind);
        EXPECT_EQ(rtm_is_dim_re(gid), c.dim) << c.kind;
        EXPECT_EQ(rtm_is_lim_re(gid), c.lim) << c.kind;
        EXPECT_EQ(rtm_is_leim_re(gid), c.leim) << c.kind;
    }
    // A placement gid answers its site's kind: a flip-flop site is in no set.
    const unsigned int ff = m_device.get_ff_site(1, 0, 0);
    EXPECT_EQ(rtm_get_enum_from_gid(ff), DEV_ELEMENT_LAB_FF);
    EXPECT_FALSE(rtm_is_dim_re(ff) || rtm_is_lim_re(ff) || rtm_is_leim_re(ff));
}

TEST_F(RtmRePredicates, InvalidKindIsAnInternalErrorOfEveryKindForm)
{
    const unsigned int invalid = add_re(0);
    const char* const expected = "dev_enum != DEV_ELEMENT_INVALID";
    EXPECT_EQ(rtm_internal_error([&] { rtm_get_enum_from_gid(invalid); }), expected);
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_dim_re(invalid); }), expected);
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_lim_re(invalid); }), expected);
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_leim_re(invalid); }), expected);
    // A gid that names nothing has no kind either.
    EXPECT_EQ(rtm_internal_error([] { rtm_is_dim_re(DEV_ILLEGAL_GLOBAL_ID); }), expected);
}

TEST_F(RtmRePredicates, CarryTestReadsTheKindOnlyAtRouteIndex133)
{
    EXPECT_TRUE(rtm_is_carry_re(add_re(281, 133)));
    EXPECT_FALSE(rtm_is_carry_re(add_re(281, 132)));
    // An invalid kind does not matter away from index 133 ...
    EXPECT_FALSE(rtm_is_carry_re(add_re(0, 7)));
    // ... and is fatal there, since the element type must exist.
    const unsigned int bad_carry = add_re(0, 133);
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_carry_re(bad_carry); }), "success");
    // A gid that names no routing element.
    EXPECT_EQ(rtm_internal_error([] { rtm_is_carry_re(DEV_RE_GID_BIT | 999u); }), "route_element");
}

TEST_F(RtmRePredicates, QueriesNeedTheActiveRouteGraphAndADevice)
{
    const unsigned int gid = add_re(271, 133);
    DYGR_ROUTE_INFO_SINGLETON_MANAGER::get().deactivate(die()->get_route_info());
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_carry_re(gid); }), "m_active.is_valid()");
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_dim_re(gid); }), "m_active.is_valid()");
    // Placement gids do not need the route graph.
    EXPECT_EQ(rtm_get_enum_from_gid(m_device.get_lut_site(1, 0, 0)), DEV_ELEMENT_LCELL);

    DMGR_UTILITY::set_current_device(nullptr);
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_dim_re(gid); }), "dev_device != 0");
    EXPECT_EQ(rtm_internal_error([&] { rtm_is_carry_re(gid); }), "dev_device != 0");
}
