// The logic-block step of the atom manager: new registers at logic-block
// register sites, named after the atom they feed or, for carry sites, the
// atom that drives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cdb/cdb_re_routing.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/resolution/rtm_atom_mgr.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_resolution_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Terminal types for flip-flop atoms: l_clk and l_d pick the clock and data inputs, l_q the
// output.
constexpr int l_clk = 7;
constexpr int l_d = 20;
constexpr int l_q = 10;

// The run views the host timing netlist directly, so that slot ids are host
// node ids and gids can be given to them.
struct L_HOST_VIEW
{
    // The refresh is what makes RTM_CFG take up the new value, so it follows both the set here and
    // the unset in the destructor.
    L_HOST_VIEW()
    {
        cfg_set_value("RTM_NETLIST_ENABLE", "off");
        RTM_CFG::refresh_all_cfgs();
    }
    ~L_HOST_VIEW()
    {
        cfg_unset_value("RTM_NETLIST_ENABLE");
        RTM_CFG::refresh_all_cfgs();
    }
};

// The base class is built before the members and destroyed after them, so the option is already
// off when m_run sets up its netlist and stays off until m_run is gone. Holding L_HOST_VIEW as a
// member after m_run would break this.
class RtmAtomMgrLab : public ::testing::Test, private L_HOST_VIEW
{
protected:
    RtmAtomMgrLab() : m_run("s27")
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        const RTM_DRIX_SLOT_MGR& mgr = m_run.slots();
        // Takes the first routing-element slot and the clock source of the first flip-flop slot
        // found along the edges. Edges with a negative slot id carry no slot. Either result can
        // stay unset, so a test asserts what it needs before using it.
        for (unsigned int e = 0; e < m_run.graph().get_num_edges(); ++e) {
            const int slot_id = m_run.graph().get_edge(e).get_drix_slot_id();
            if (slot_id < 0) continue;
            const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(slot_id);
            if (slot.get_type() == RTM_NODE_TYPE_RE && m_re_slot.get_id() == RTM_DRIX_SLOT::INVALID_SLOT_ID)
                m_re_slot = slot;
            if (slot.get_type() == RTM_NODE_TYPE_FF && m_clock == nullptr)
                m_clock = slot.get_atom_node(mgr)->get_input_term_by_type(l_clk, 0)->get_source(0);
        }
    }
    ~RtmAtomMgrLab() override { msg_set_debug_channel("rtm", -1); }

    // Moves the routing-element slot to a new logic-block site of the type
    // and records one new register there.
    unsigned int make_lab_site(RTM_ATOM_MGR& mgr, int lab_type)
    {
        DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        int x = 0;
        while (x < device->get_columns() && device->get_block_kind(x) != DEV_SITE_LUT) ++x;
        const unsigned int gid = device->add_lab_reg_site(x, 0, lab_type);
        TDB_NETLIST* tdb = m_run.state().tdb_netlist();
        // The node has to carry the new gid before populate_gid_to_slot_hash runs below, since
        // that call is what makes the site known to the logic-block step.
        tdb->register_node_with_re_gid(tdb->get_node(m_re_slot.get_id()), gid);
        RTM_DRIX_CONVERT_INFO info;
        info.m_slot_id = m_re_slot.get_id();
        info.set_is_reg(true);
        info.m_clk_src_node = tdb->get_tdb_node_from_oterm(m_clock);
        // Assigning a one-element list replaces earlier records of the slot, so a site starts with
        // exactly one.
        mgr.slot_to_convert_info_vec_hash()[m_re_slot.get_id()] = {info};
        mgr.populate_gid_to_slot_hash();
        return gid;
    }
    // Returns the internal error text, or an empty string when the step ran through. The routing
    // modifier lives for this one call.
    std::string run_lab(RTM_ATOM_MGR& mgr)
    {
        CDB_RE_ROUTING_MODIFIER modifier(m_run.state().chip_db()->get_atom_netlist()->get_routing(), "test");
        return internal_error_text([&] { mgr.handle_lab_drixs(nullptr, &modifier); });
    }

    RTM_TEST_RESOLUTION_RUN m_run;
    RTM_DRIX_SLOT m_re_slot;
    CDB_ATOM_OTERM* m_clock = nullptr;
};

// A register is inserted between the site's driver and its sink. Site type 0 names it after the
// sink atom with "_dff", type 2 after the driving atom with "tesso_reg".
TEST_F(RtmAtomMgrLab, NewRegisterIsNamedByTheSiteKind)
{
    ASSERT_NE(m_re_slot.get_id(), RTM_DRIX_SLOT::INVALID_SLOT_ID);
    ASSERT_NE(m_clock, nullptr);
    struct CASE
    {
        int lab_type;
        bool named_by_driver;
        const char* suffix;
    };
    const CASE cases[] = {{0, false, "_dff"}, {2, true, "tesso_reg"}};
    for (const CASE& c : cases) {
        RTM_ATOM_MGR mgr(&m_run.state());
        const unsigned int gid = make_lab_site(mgr, c.lab_type);
        ASSERT_EQ(mgr.lab_gid_to_slot_hash().size(), 1u);
        // The sinks the site's node feeds, and their driver.
        std::vector<CDB_ATOM_ITERM*> sinks;
        bool reaches_register = false;
        // Has to run before the edit: the driver read from the sink here is the one the new
        // register must take over as its data source.
        mgr.find_iterms_fed_by_the_node(m_run.rnl()->find_node(m_re_slot.get_id()), sinks, reaches_register);
        ASSERT_EQ(sinks.size(), 1u);
        EXPECT_FALSE(reaches_register);
        CDB_ATOM_OTERM* driver = sinks[0]->get_source(1);
        ASSERT_NE(driver, nullptr);

        msg_clear_records();
        EXPECT_EQ(run_lab(mgr), "") << c.lab_type;
        EXPECT_TRUE(rtm_logged("Performing Lab RE-to-FF promotion"));
        EXPECT_TRUE(rtm_logged("Done performing Lab RE-to-FF promotion"));
        const std::vector<CDB_ATOM_NODE*> created = mgr.get_new_atoms();
        ASSERT_EQ(created.size(), 1u) << c.lab_type;
        CDB_ATOM_NODE* reg = created[0];
        // Together these two lines prove the insertion: the sink now reads the register's output,
        // and the register's data input reads the former driver.
        EXPECT_EQ(sinks[0]->get_source(1), reg->get_output_term_by_type(l_q, 0));
        EXPECT_EQ(reg->get_input_term_by_type(l_d, 0)->get_source(1), driver);
        EXPECT_EQ(static_cast<unsigned int>(reg->get_location_index()), gid);
        const CDB_ATOM_NODE* base = c.named_by_driver ? driver->get_my_node() : sinks[0]->get_my_node();
        const std::string& name = reg->get_string_hpath();
        // rfind with position 0 matches at the start alone, so this is a prefix test; the suffix
        // may sit anywhere in the name.
        EXPECT_EQ(name.rfind(base->get_string_hpath(), 0), 0u) << name;
        EXPECT_NE(name.find(c.suffix), std::string::npos) << name;
        // Undo the edit for the next case.
        std::vector<CDB_ATOM_ITERM*> back{sinks[0]};
        // Puts the sink back on its old driver, so the second case finds the same wiring. The
        // register atom stays, but the next manager counts just its own new atoms.
        ASSERT_TRUE(mgr.change_iterms_source_to_oterm(back, driver));
    }
}

TEST_F(RtmAtomMgrLab, SiteStatesThatStop)
{
    ASSERT_NE(m_re_slot.get_id(), RTM_DRIX_SLOT::INVALID_SLOT_ID);
    RTM_ATOM_MGR mgr(&m_run.state());
    make_lab_site(mgr, 0);
    // A reference into the manager's hash: the changes made below are what the next run_lab call
    // sees.
    std::vector<RTM_DRIX_CONVERT_INFO>& records = mgr.slot_to_convert_info_vec_hash()[m_re_slot.get_id()];
    // A site that held a register without being pre-placed.
    records[0].set_was_reg(true);
    const RTM_DRIX_SLOT site = m_run.slots().get_slot_from_slot_id(m_re_slot.get_id());
    // The record is marked as a register both before and after, which the step refuses for this
    // site, naming the slot in the message.
    EXPECT_EQ(run_lab(mgr), "Slot was reg: " + site.get_string(m_run.slots()));
    // A removed site with two records.
    records[0].set_is_reg(false);
    // Now the record says the register is removed, and a removed site must have exactly one
    // record; the copy makes it two.
    records.push_back(records[0]);
    EXPECT_EQ(run_lab(mgr), "convert_info_vec.size() == 1");
    // Early retiming has no logic-block step.
    m_run.state().set_early_rtm(true);
    // The two records are still in place, yet the early-retiming message comes out, so the flow is
    // checked before the records are looked at.
    EXPECT_EQ(run_lab(mgr), "!m_flow_state->is_in_early_rtm()");
    m_run.state().set_early_rtm(false);
    // None of the three stops may leave a register behind.
    EXPECT_TRUE(mgr.get_new_atoms().empty());
}

}  // namespace
