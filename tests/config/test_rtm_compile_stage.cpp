// Compile-stage queries over the host's current target snapshot.
#include <gtest/gtest.h>

#include <string>

#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_misc.h"
#include "tests/support/rtm_test_support.h"

namespace {
// Checks how the stage queries answer for the snapshot name held by the host's design. A test
// writes a name through the helper here and then calls the queries, which read it back from the
// design. The design is shared state that the helper does not put back, so a test has to set its
// own name before it asks. Known names give a table index or a set of yes/no answers, while other
// names end in an internal error.
void l_set_snapshot(const std::string& name)
{
    KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(name);
}

}  // namespace

TEST(RtmCompileStage, SnapshotNamesGiveTheirTableIndex)
{
    // The position in this list is the expected index: "none" is 0, "final" is 12 and "invalid" is
    // 16. A name inserted in the middle shifts the ones after it.
    const char* const names[] = {"none",    "source",       "elaborated", "partitioned", "prim",    "synthesized",
                                 "planned", "early_placed", "placed",     "routed",      "retimed", "skyhop",
                                 "final",   "_all",         "legacy",     "live",        "invalid"};
    int expected = 0;
    for (const char* name : names) {
        l_set_snapshot(name);
        EXPECT_EQ(get_current_target_snapshot(), expected) << name;
        ++expected;
    }
}

TEST(RtmCompileStage, QueriesClassifyTheSnapshot)
{
    struct CASE
    {
        const char* snapshot;
        bool in_tesso_retimer, skyhop, retime, finalize, route;
    };
    // "final" counts as retime as well as finalize, and "skyhop" is in the retimer without being
    // retime, so the flags overlap and cannot be derived from one another.
    const CASE cases[] = {
        {"retimed", true, false, true, false, false},  {"skyhop", true, true, false, false, false},
        {"final", true, false, true, true, false},     {"routed", false, false, false, false, true},
        {"placed", false, false, false, false, false}, {"none", false, false, false, false, false},
    };
    for (const CASE& c : cases) {
        l_set_snapshot(c.snapshot);
        EXPECT_EQ(rtm_is_in_tesso_retimer(), c.in_tesso_retimer) << c.snapshot;
        EXPECT_EQ(rtm_is_kfit_skyhop(), c.skyhop) << c.snapshot;
        EXPECT_EQ(rtm_is_kfit_retime(), c.retime) << c.snapshot;
        EXPECT_EQ(rtm_is_kfit_finalize(), c.finalize) << c.snapshot;
        EXPECT_EQ(rtm_is_kfit_route(), c.route) << c.snapshot;
    }
}

TEST(RtmCompileStage, EveryCallAsksTheHostAgain)
{
    l_set_snapshot("retimed");
    EXPECT_FALSE(rtm_is_kfit_finalize());
    // An answer remembered from the "retimed" call would still be false here.
    l_set_snapshot("final");
    EXPECT_TRUE(rtm_is_kfit_finalize());
}

TEST(RtmCompileStage, UnknownOrEmptyNameIsAnInternalError)
{
    // Exact match only: a different case or a prefix is not a snapshot name.
    for (const char* bad : {"Final", "fina", "finalized", "retimed "}) {
        l_set_snapshot(bad);
        EXPECT_EQ(rtm_internal_error([] { rtm_is_kfit_retime(); }),
                  std::string("Parse error: invalid enum string '") + bad + "'.");
    }
    // The empty name fails an assertion of its own, not the enum parse above.
    l_set_snapshot("");
    EXPECT_EQ(rtm_internal_error([] { rtm_is_in_tesso_retimer(); }), "!str.empty()");
}

TEST(RtmCompileStage, PartialReconfigurationPartitionComesFromTheCurrentDesign)
{
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    design->set_has_pr_partition(false);
    EXPECT_FALSE(rtm_has_a_pr_partition());
    design->set_has_pr_partition(true);
    EXPECT_TRUE(rtm_has_a_pr_partition());
}
