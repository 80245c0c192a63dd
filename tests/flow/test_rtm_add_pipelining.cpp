// Add-pipelining groups: membership, naming, the group value and the checks
// that disable a group, in hierarchical atom order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dtrait/dtrait.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "rtm/flow/rtm_add_pipelining.h"
#include "rtm/restrictions/rtm_bport.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/config/rtm_misc.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

// The debug-log lines that contain `text`, in order.
std::vector<std::string> l_lines_with(const std::string& text)
{
    // Repeated lines are kept, so callers can check how often a message was written as well as its
    // order. The search is a plain substring match, and an empty text would match each line.
    std::vector<std::string> out;
    for (const std::string& l : rtm_channel_lines())
        if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
}

// Registers under a small hierarchy: top / u1, top / u2. Every register is
// preserved and user don't-touch unless a test says otherwise.
class RtmAddPipelining : public ::testing::Test
{
protected:
    RtmAddPipelining() : m_top("top"), m_u1("u1", &m_top), m_u2("u2", &m_top)
    {
        // Any manager left from an earlier test is dropped before a new one is created over this
        // fixture's netlist. m_atoms is declared ahead of the other members and is fully built by
        // the time its address is handed over here.
        AMM_ATOM_MOD_MANAGER::destroy();
        AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, &m_atoms);
        m_amm = AMM_ATOM_MOD_MANAGER::get(false);
        m_amm->set_mode(1);
        msg_set_debug_channel("rtm", 2);
        // Tests count log lines exactly, so records from earlier tests have to go before the first
        // build.
        msg_clear_records();
    }
    ~RtmAddPipelining() override
    {
        // The trait table is global and outlives the fixture, so values and defaults set by a test
        // would change group values in later tests. This runs in the destructor body because
        // m_atoms, and so the atom pointers used as keys, still exist here. The loop covers atoms
        // of m_atoms; a test that puts trait values on atoms of another netlist has to reset them
        // itself.
        DTRAIT::TRAIT_TABLE& traits = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
        const DTRAIT::DETAIL::DEFINITION def = rtm_get_auto_pipeline_trait_definition();
        traits.clear_default_value(def);
        for (const auto& atom : m_atoms.atom_list()) traits.reset_value(def, atom.get());
        AMM_ATOM_MOD_MANAGER::destroy();
        msg_set_debug_channel("rtm", -1);
    }

    // A simple register `name` under `parent` with assignment 1226 = count
    // (none when count is INT_MIN) and, when given, a group assignment.
    CDB_ATOM_NODE* reg(const std::string& name, HDB_INSTANCE_NAME* parent, int count, const std::string& group = "",
                       CDB_ATOM_NETLIST* netlist = nullptr)
    {
        // Passing a netlist places the register elsewhere, such as in a black box or a netlist
        // local to one test case. The modification flags below still go through the fixture's
        // m_amm.
        CDB_ATOM_NETLIST* nl = netlist != nullptr ? netlist : &m_atoms;
        CDB_ATOM_NODE* atom = nl->create_atom(CDB_ATOM_KIND_FF, name);
        nl->add_iterm(atom, DB_IPORT_D, 0, "d");
        nl->add_iterm(atom, DB_IPORT_CLK, 0, "clk");
        nl->add_oterm(atom, DB_OPORT_REG_OUT, 0, "q");
        // The atom is given a raw pointer to the name, so the name is held by unique_ptr and keeps
        // its address when the vector grows. Entries follow the order of the reg calls, and some
        // tests use that index to edit a register's assignments later.
        m_names.push_back(std::make_unique<HDB_INSTANCE_NAME>(name, parent));
        HDB_INSTANCE_NAME* inst = m_names.back().get();
        // A count of 0 or below is still written as an assignment, which lets tests tell an
        // explicit 0 from no assignment.
        if (count != kNoCount) inst->get_option_interface()->set_int(ACF_ADD_PIPELINING, count);
        if (!group.empty()) inst->get_option_interface()->set_string(ACF_ADD_PIPELINING_GROUP, group);
        atom->set_instance_name(inst);
        // With both flags set a register passes the preserve and don't-touch check by default. A
        // later call for the same atom with fewer flags replaces this set, which is how tests make
        // the check fail.
        m_amm->set_atom_modification_flags(atom, AMM_ADD_PIPELINING_MOD_KIND, "DRIX",
                                           AMM_FLAG_PRESERVE | AMM_FLAG_USER_DONT_TOUCH);
        return atom;
    }

    ADD_PIPELINING_MGR& build(bool early = false)
    {
        // The boundary information is made anew from m_atoms on each call and lives just for that
        // call, so a test must finish connecting terminals before it calls build.
        RTM_BPORT bport(&m_atoms);
        m_mgr.build(&m_atoms, m_amm, bport, early);
        return m_mgr;
    }

    // The group has to exist: asking for an unknown name raises an internal error, whereas find
    // returns null.
    int value_of(const std::string& group) const { return m_mgr.get_group_value(group); }

    // This equals -2147483647, one above INT_MIN. Callers should pass the constant itself, since
    // reg compares against exactly this value and would store any other number as a count.
    static constexpr int kNoCount = -0x7FFFFFFF;

    CDB_ATOM_NETLIST m_atoms;
    HDB_INSTANCE_NAME m_top;
    HDB_INSTANCE_NAME m_u1;
    HDB_INSTANCE_NAME m_u2;
    // Declared after the hierarchy instances, so these names are destroyed before the parents they
    // point to.
    std::vector<std::unique_ptr<HDB_INSTANCE_NAME>> m_names;
    AMM_ATOM_MOD_MANAGER* m_amm = nullptr;
    ADD_PIPELINING_MGR m_mgr;
};

TEST_F(RtmAddPipelining, MembershipAndNaming)
{
    reg("absent", &m_u1, kNoCount);
    reg("zero", &m_u1, 0);
    reg("negative", &m_u1, -2);
    CDB_ATOM_NODE* a = reg("a", &m_u1, 2);
    CDB_ATOM_NODE* b = reg("b", &m_u1, 2);
    CDB_ATOM_NODE* c = reg("c", &m_top, 1);
    CDB_ATOM_NODE* d = reg("d", &m_u2, 1, "named");
    // Its count of 1 would otherwise create a fourth group for u2, so the size check below also
    // proves that an unmodifiable register is left out.
    CDB_ATOM_NODE* unmodifiable = reg("locked", &m_u2, 1);
    unmodifiable->set_modifiable(false);
    m_atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");

    build();
    ASSERT_EQ(m_mgr.size(), 3u);
    const ADD_PIPELINING_MGR::GROUP* u1 = m_mgr.find("add_pipelining_group_u1");
    ASSERT_NE(u1, nullptr);
    // A group is a pair: first is the group value, second maps each member atom to the stages
    // added to it, which start at 0 after a build.
    EXPECT_EQ(u1->first, 2);
    ASSERT_EQ(u1->second.size(), 2u);
    EXPECT_EQ(u1->second.begin()->first, a);
    EXPECT_EQ(u1->second.rbegin()->first, b);
    for (const auto& member : u1->second) EXPECT_EQ(member.second, 0);
    // Directly under the root, and an explicit name.
    ASSERT_NE(m_mgr.find("add_pipelining_group"), nullptr);
    EXPECT_EQ(m_mgr.find("add_pipelining_group")->second.begin()->first, c);
    ASSERT_NE(m_mgr.find("named"), nullptr);
    EXPECT_EQ(m_mgr.find("named")->second.begin()->first, d);
    EXPECT_EQ(l_lines_with("Creating add_pipelining group").size(), 3u);
    EXPECT_EQ(internal_error_text([&] { (void)m_mgr.get_group_value("missing"); }), "get_ret");

    // A second build replaces the table.
    m_names[3]->get_option_interface()->remove(ACF_ADD_PIPELINING);
    // Indices 0 to 2 belong to absent, zero and negative, so 3 and 4 are a and b. Creating another
    // register ahead of them would shift these numbers.
    m_names[4]->get_option_interface()->remove(ACF_ADD_PIPELINING);
    // With a and b gone, u1 still holds registers but none with a positive count, so its group
    // vanishes and the root group and "named" remain. The pointer u1 must not be used after this
    // call, because the table it points into is rebuilt.
    build();
    EXPECT_EQ(m_mgr.find("add_pipelining_group_u1"), nullptr);
    EXPECT_EQ(m_mgr.size(), 2u);
}

TEST_F(RtmAddPipelining, LowerValueIsTakenInVisitOrder)
{
    struct CASE
    {
        int first;
        int second;
        const char* line;  // for the second register; null when none
    };
    // The text is the same whichever side is lower. For {2, 3} the second register's 3 is compared
    // with the group's 2 and the value stays 2; for {3, 2} it drops from 3 to 2.
    const std::vector<CASE> cases = {
        {3, 2,
         "Node g1 has different add_pipelining value than group g. node_value = 2, group_value = 3. Lower value is "
         "taken."},
        {2, 3,
         "Node g1 has different add_pipelining value than group g. node_value = 3, group_value = 2. Lower value is "
         "taken."},
        {2, 2, nullptr},
    };
    for (const CASE& c : cases) {
        // A netlist per case keeps registers of earlier cases out of group g. The fixture's build
        // helper reads m_atoms, so the manager is called directly below.
        CDB_ATOM_NETLIST atoms;
        reg("g0", &m_u1, c.first, "g", &atoms);
        reg("g1", &m_u1, c.second, "g", &atoms);
        msg_clear_records();
        RTM_BPORT bport(&atoms);
        m_mgr.build(&atoms, m_amm, bport, false);
        EXPECT_EQ(value_of("g"), 2) << c.first << " " << c.second;
        const std::vector<std::string> lines = l_lines_with("has different add_pipelining value");
        if (c.line == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.line);
        }
    }
}

TEST_F(RtmAddPipelining, StagesAlreadyAddedAreSubtracted)
{
    DTRAIT::TRAIT_TABLE& traits = DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get();
    const DTRAIT::DETAIL::DEFINITION def = rtm_get_auto_pipeline_trait_definition();
    traits.set_value(def, reg("equal", &m_u1, 3, "eq"), 3);
    // The difference is not clamped at zero: a count of 2 with 5 stages already recorded gives 2 -
    // 5 = -3.
    traits.set_value(def, reg("exceeds", &m_u1, 2, "neg"), 5);
    reg("plain", &m_u1, 4, "plain");
    build();
    EXPECT_EQ(value_of("eq"), 0);
    EXPECT_EQ(value_of("neg"), -3);
    EXPECT_EQ(value_of("plain"), 4);  // no value and no default: the count

    traits.set_default_value(def, 1);
    // The subtraction happens during the build, so a changed default shows up only after another
    // one: plain goes from 4 to 4 - 1 = 3.
    build();
    EXPECT_EQ(value_of("plain"), 3);
    EXPECT_EQ(value_of("eq"), 0);  // its own value wins over the default
}

TEST_F(RtmAddPipelining, ChecksDisableTheGroup)
{
    CDB_ATOM_NODE* unpreserved = reg("unpreserved", &m_u1, 3, "p");
    m_amm->set_atom_modification_flags(unpreserved, AMM_ADD_PIPELINING_MOD_KIND, "DRIX", AMM_FLAG_PRESERVE);
    // This register passes the checks with a count of 3, yet p must still end at 0: one failing
    // member is enough to disable the whole group.
    reg("ok", &m_u1, 3, "p");

    CDB_ATOM_NODE* enabled = reg("enabled", &m_u1, 3, "s");
    CDB_ATOM_NODE* driver = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "driver");
    CDB_ATOM_OTERM* driver_out = m_atoms.add_oterm(driver, DB_OPORT_COMBOUT, 0, "o");
    // A driven enable input is what counts as a secondary signal here. The register named all uses
    // a synchronous clear instead, so two terminal types are covered.
    m_atoms.connect(driver_out, m_atoms.add_iterm(enabled, DB_IPORT_ENA, 0, "ena"));

    // A register whose data enters through a hierarchy port.
    CDB_ATOM_NODE* crossing = reg("crossing", &m_u2, 3, "b");
    CDB_ATOM_NODE* port = m_atoms.create_atom(CDB_ATOM_KIND_INPUT, "u2|in");
    CDB_ATOM_ITERM* boundary = m_atoms.add_iterm(port, DB_IPORT_PADIN, 0, "i");
    CDB_ATOM_OTERM* inner = m_atoms.add_oterm(port, DB_OPORT_COMBOUT, 0, "o");
    // Pairing the two terminals makes the port a hierarchy crossing. The data path then runs from
    // driver_out to boundary, across to inner, and on to the D input of crossing.
    m_atoms.set_hier_boundary(boundary, inner);
    m_atoms.connect(driver_out, boundary);
    m_atoms.connect(inner, crossing->get_input_term_by_type(DB_IPORT_D));

    // All three checks at once write all three lines.
    CDB_ATOM_NODE* all = reg("all", &m_u2, 3, "all");
    m_amm->set_atom_modification_flags(all, AMM_ADD_PIPELINING_MOD_KIND, "DRIX", 0);
    m_atoms.connect(driver_out, m_atoms.add_iterm(all, DB_IPORT_SCLR, 0, "sclr"));
    m_atoms.connect(inner, all->get_input_term_by_type(DB_IPORT_D));

    build();
    EXPECT_EQ(value_of("p"), 0);
    EXPECT_EQ(value_of("s"), 0);
    EXPECT_EQ(value_of("b"), 0);
    EXPECT_EQ(value_of("all"), 0);
    EXPECT_EQ(m_mgr.find("p")->second.size(), 2u);  // a disabled register still joins
    // The comparison covers order too. Lines follow the visit of the registers, not the group
    // names, which is why s comes before b; for a single register the order is flags, secondary
    // signals, then partition crossing.
    const std::vector<std::string> expected = {
        "Setting add_pipelining value to 0 on group p because either preserve or don't touch is not set on "
        "unpreserved.",
        "Setting add_pipelining value to 0 on group s because register enabled has secondary signals.",
        "Setting add_pipelining value to 0 on group b because register crossing feeds partition-crossing path.",
        "Setting add_pipelining value to 0 on group all because either preserve or don't touch is not set on all.",
        "Setting add_pipelining value to 0 on group all because register all has secondary signals.",
        "Setting add_pipelining value to 0 on group all because register all feeds partition-crossing path.",
    };
    EXPECT_EQ(l_lines_with("Setting add_pipelining value to 0"), expected);
}

TEST_F(RtmAddPipelining, FixedDepthKeepsStagesOnlyInEarlyRetimingBeforePlacement)
{
    SCOPED_OPTION fixed(RTM_CFG::RTM_ADD_PIPELINING_FIXED_DEPTH, true);
    // Fixed depth does not ask for preserve or don't-touch.
    CDB_ATOM_NODE* r = reg("r", &m_u1, 3, "g");
    // Without fixed depth these cleared flags would zero the group and write a line. Here the
    // value 3 must survive in the early case, and the zeros in the other two cases come from the
    // mode and are not logged.
    m_amm->set_atom_modification_flags(r, AMM_ADD_PIPELINING_MOD_KIND, "DRIX", 0);
    struct CASE
    {
        bool early;
        bool post_placement;
        int value;
    };
    for (const CASE& c : {CASE{false, false, 0}, CASE{true, false, 3}, CASE{true, true, 0}}) {
        SCOPED_OPTION post(RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT, c.post_placement);
        msg_clear_records();
        build(c.early);
        EXPECT_EQ(value_of("g"), c.value) << c.early << c.post_placement;
        EXPECT_TRUE(l_lines_with("Setting add_pipelining value to 0").empty());
    }
}

TEST_F(RtmAddPipelining, BlackBoxContentsAreVisitedInPlace)
{
    reg("first", &m_u1, 3, "g");
    CDB_ATOM_BLACKBOX* box = m_atoms.create_blackbox("box");
    // The count of 2 lies between its neighbours so that the log reveals the visit order. In
    // place, the group goes 3, 2, 1 and two lines appear; if the box were visited last, last would
    // be compared with 3 and inside with 1.
    reg("inside", &m_u1, 2, "g", box->get_child_netlist());
    reg("last", &m_u1, 1, "g");
    build();
    EXPECT_EQ(value_of("g"), 1);
    EXPECT_EQ(m_mgr.find("g")->second.size(), 3u);
    const std::vector<std::string> lines = l_lines_with("has different add_pipelining value");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Node inside "), std::string::npos);
    EXPECT_NE(lines[0].find("node_value = 2, group_value = 3"), std::string::npos);
    EXPECT_NE(lines[1].find("Node last "), std::string::npos);
    EXPECT_NE(lines[1].find("node_value = 1, group_value = 2"), std::string::npos);
}

TEST_F(RtmAddPipelining, RunStateOwnsTheTable)
{
    DEV_DEVICE device(4, 3, 12);
    device.get_basic_info()->set_family_enum(28);
    // The device is local to this test, so the global pointer to it is set before the run state is
    // created and cleared again at the end.
    DMGR_UTILITY::set_current_device(&device);
    reg("r", &m_u1, 2);
    {
        RTM_FLOW_STATE state(&m_atoms, nullptr, nullptr, nullptr);
        EXPECT_EQ(state.add_pipelining_mgr(), nullptr);
        state.setup_add_pipelining_groups(m_amm);
        ADD_PIPELINING_MGR* first = state.add_pipelining_mgr();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->get_group_value("add_pipelining_group_u1"), 2);
        m_names[0]->get_option_interface()->set_int(ACF_ADD_PIPELINING, 5);
        state.setup_add_pipelining_groups(m_amm);
        // The manager is fetched again instead of reusing first, since a second setup may replace
        // the table. The new value 5 shows that the changed assignment was read afresh.
        EXPECT_EQ(state.add_pipelining_mgr()->get_group_value("add_pipelining_group_u1"), 5);
    }
    const std::vector<std::string> lines = rtm_channel_lines();
    ASSERT_GE(lines.size(), 3u);
    // The log is read after the state is destroyed, so these two checks also require that neither
    // creating nor destroying it writes to this channel.
    EXPECT_EQ(lines.front(), "Setting up add_pipelining groups");
    EXPECT_EQ(lines.back(), "Done setting up add_pipelining groups");
    DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace
