// The teardown's record of the pipeline stages each add-pipelining group
// received: the "auto_pipeline" trait of the group's registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dtrait/dtrait.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/flow/rtm_flow.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

class RtmAddPipeliningTrait : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    void SetUp() override
    {
        SCOPED_OPTION fixed(CFG::RTM_ADD_PIPELINING_FIXED_DEPTH, true);
        state().setup_add_pipelining_groups(nullptr);
        ASSERT_TRUE(groups().empty());
        for (CDB_ATOM_NODE* atom : session().design().atoms->nodes())
            if (atom->is_ff()) m_ffs.push_back(atom);
        std::sort(m_ffs.begin(), m_ffs.end(), ADD_PIPELINING_MGR::MY_ATOM_COMP());
        ASSERT_EQ(m_ffs.size(), 4u);
    }
    void TearDown() override
    {
        for (CDB_ATOM_NODE* atom : m_ffs) {
            traits().reset_value(trait(), atom);
            atom->set_modifiable(true);
        }
        traits().clear_default_value(trait());
    }

    static DTRAIT::TRAIT_TABLE& traits() { return DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get(); }
    static DTRAIT::DETAIL::DEFINITION trait() { return rtm_get_auto_pipeline_trait_definition(); }
    ADD_PIPELINING_MGR& groups() { return *state().add_pipelining_mgr(); }
    // Enters flip-flop `ff` into the group with the stages this run added.
    void add(const std::string& group, size_t ff, int stages)
    {
        int old = 0;
        groups().add_member(group, m_ffs[ff], 1, old);
        groups().find(group)->second[m_ffs[ff]] = stages;
    }
    // The trait value of flip-flop `ff`, -1 when it has none of its own.
    long long value(size_t ff)
    {
        long long v = -1;
        return traits().get_value(trait(), m_ffs[ff], v) ? v : -1;
    }
    static std::string line(long long total, int stages, const std::string& group)
    {
        return "Added " + std::to_string(total) + " (" + std::to_string(stages) +
               " from current retiming stage) pipelining stages for add_pipelining group " + group;
    }

    std::vector<CDB_ATOM_NODE*> m_ffs;
};

}  // namespace

TEST_F(RtmAddPipeliningTrait, TheFirstRegistersStagesGoToEveryRegisterOfItsGroup)
{
    // "b": the first register recorded 3 earlier stages and this run adds 2.
    traits().set_value(trait(), m_ffs[0], 3);
    add("b", 0, 2);
    add("b", 1, 1);
    // "a": the first register adds nothing, so nothing changes, although a
    // later one has stages.
    add("a", 2, 0);
    add("a", 3, 4);
    // A group without registers has no line.
    add("empty", 3, 4);
    groups().find("empty")->second.clear();

    flow().write_add_pipelining_info_to_atom_trait();
    EXPECT_EQ(value(0), 5);
    EXPECT_EQ(value(1), 5);
    EXPECT_EQ(value(2), -1);
    EXPECT_EQ(value(3), -1);
    // One line per group with registers, by group name.
    EXPECT_TRUE(debug_logged_in_order({line(0, 0, "a"), line(5, 2, "b")}));
    EXPECT_FALSE(debug_logged_containing("group empty"));
}

TEST_F(RtmAddPipeliningTrait, WithoutAValueTheTraitsDefaultCounts)
{
    traits().set_default_value(trait(), 1);
    add("g", 1, 2);
    add("g", 2, 2);
    flow().write_add_pipelining_info_to_atom_trait();
    EXPECT_EQ(value(1), 3);
    EXPECT_EQ(value(2), 3);
    EXPECT_TRUE(debug_logged_containing(line(3, 2, "g")));
    // Run again: the recorded stages become the base.
    msg_clear_records();
    flow().write_add_pipelining_info_to_atom_trait();
    EXPECT_EQ(value(1), 5);
    EXPECT_TRUE(debug_logged_containing(line(5, 2, "g")));
}

TEST_F(RtmAddPipeliningTrait, AnAtomThatMayNotBeModifiedEndsTheRun)
{
    add("g", 0, 1);
    m_ffs[0]->set_modifiable(false);
    EXPECT_EQ(rtm_internal_error([&] { flow().write_add_pipelining_info_to_atom_trait(); }),
              "Atom " + m_ffs[0]->get_string_hpath() + " may not be modified");
    EXPECT_EQ(value(0), -1);
}
