// The run state's don't-touch echo file: the slot records of the unified
// netlist's keeper and anchor nodes, then the atoms the atom-modification
// manager forbids to retime, with its reasons.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/amm/amm.h"
#include "host/cfg/cfg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow_state.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_temp_dir.h"

namespace {
class RtmDontTouchEcho : public RTM_TEST_TEMP_DIR_FIXTURE
{};
}  // namespace

TEST_F(RtmDontTouchEcho, SlotRecordsThenForbiddenAtoms)
{
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_blif_session("chain.blif", s_register_chain_blif);
    AMM_ATOM_MOD_MANAGER* amm = AMM_ATOM_MOD_MANAGER::get(false);
    ASSERT_NE(amm, nullptr);
    // q2 carries the user's don't-touch flag (2).
    amm->set_atom_modification_flags(rtm_test_atom(*session, "q2"), AMM_MOD_KIND_RETIME, "DRIX", 1ull << 2);
    // The run reads its options from the settings.
    cfg_set_value("RTM_DONT_TOUCH_VERBOSE", "on");
    rtm_test_build_post_fit_state(*session).reset();
    cfg_unset_value("RTM_DONT_TOUCH_VERBOSE");
    const std::string text = read("rtm_dont_touch_and_amm.echo");
    EXPECT_EQ(
        text.rfind("Only dumping TDB nodes that have don't touch and their associated reasons and atom names\n\n", 0),
        0u);
    const size_t amm_part =
        text.find("\n\nNow dumping raw AMM don't touch rules on atoms.  Only dump atoms that are don't touch\n\n");
    ASSERT_NE(amm_part, std::string::npos);
    EXPECT_NE(text.find(" ATOM: q2"), std::string::npos);
    EXPECT_LT(text.find("\nRNL NODE ID: "), amm_part);
    EXPECT_NE(text.find("\nATOM IS AMM DON'T TOUCH: q2\n\tREASON: modification flag 2 (kind 41, DRIX)", amm_part),
              std::string::npos);
    EXPECT_EQ(text.find("ATOM IS AMM DON'T TOUCH: q1"), std::string::npos);
    // The reasons were released and the collection switched back off.
    EXPECT_TRUE(amm->take_collected_reasons().empty());
    EXPECT_FALSE(amm->set_reason_collection(false));
}
