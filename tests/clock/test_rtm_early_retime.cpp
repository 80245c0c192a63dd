// The early-retime support object: the minimum-register flip-flops (the
// placement-independent rule, the post-placement rule with its INI key read
// once per process), the driver of a flip-flop's data input, the
// routing-register gid cache and the slot registration over a classified
// host netlist, and the average clock interconnect delays.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
constexpr unsigned int l_none = DEV_ILLEGAL_GLOBAL_ID;
const RTM_EARLY_RETIME::ITERM_SET l_no_iterms;

// Every input term but a clock may hold a register, every routing element
// with a register site too.
struct L_SLOT_CAPACITY : RTM_NODE_CAPACITY
{
    unsigned int get_iterm_register_capacity(const CDB_ATOM_ITERM* iterm) const override
    {
        return iterm->get_port_type() == DB_IPORT_CLK ? 0 : 1;
    }
    unsigned int get_re_register_capacity(unsigned int) const override { return 1; }
    unsigned int get_lutcell_oterm_register_capacity(const CDB_ATOM_OTERM*) const override { return 0; }
    unsigned int get_drix_placeholder_reg_capacity() const override { return 0; }
    unsigned int get_non_drix_register_capacity() const override { return 1; }
};

// A hand-made host netlist with the a2c service the lock rule reads.
class RtmEarlyRetime : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    void SetUp() override
    {
        rtm_create_a2c_inst_if_needed();
        msg_clear_records();
    }
    void TearDown() override
    {
        A2C_INTERFACE::destroy_instance();
        CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = false;
        CFG::RTM_EARLY_RETIMING_FREEZE_NON_CHAINS.m_value = true;
        cfg_clear_all();
    }

    // A flip-flop atom with a data input fed by `driver` (null: unconnected).
    CDB_ATOM_NODE* ff_atom(const std::string& name, CDB_ATOM_OTERM* driver = nullptr)
    {
        CDB_ATOM_NODE* ff = m_atoms.create_atom(CDB_ATOM_KIND_FF, name);
        CDB_ATOM_ITERM* d = m_atoms.add_iterm(ff, DB_IPORT_D, 0, "d");
        m_atoms.add_oterm(ff, DB_OPORT_REG_OUT, 0, "q");
        if (driver != nullptr) m_atoms.connect(driver, d);
        return ff;
    }
    CDB_ATOM_OTERM* lut_out(const std::string& name)
    {
        CDB_ATOM_NODE* lut = m_atoms.create_atom(CDB_ATOM_KIND_LUT, name);
        return m_atoms.add_oterm(lut, DB_OPORT_COMBOUT, 0, "o");
    }
    static void mark(CDB_ATOM_NODE* ff) { ff->set_element_kind(CUT_REGISTER_KIND_DRIX); }
};

// ---------------------------------------------------------------------------
// Minimum-register flip-flops
// ---------------------------------------------------------------------------

TEST_F(RtmEarlyRetime, PlacementIndependentRuleTakesTheFirstRuleThatApplies)
{
    enum DRIVER
    {
        NONE,
        LUT,
        FF,
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct CASE
    {
        const char* name;
        bool marked;
        bool locked;
        float x;
        float y;
        bool located;
        bool freeze_non_chains;
        DRIVER driver;
        bool expected;
    };
    const std::vector<CASE> cases = {
        // The routing-register mark decides alone.
        {"marked_locked", true, true, nan, nan, false, true, FF, true},
        {"marked_locked_unfrozen", true, true, nan, nan, false, false, FF, true},
        {"marked_only_placed", true, false, 0.0f, 0.0f, true, true, NONE, false},
        // Placement estimates and locations.
        {"at_origin", false, false, 0.0f, 0.0f, false, true, FF, true},
        {"negative_x", false, false, -1.0f, 5.0f, false, true, FF, false},
        {"negative_x_lut_driver", false, false, -1.0f, 5.0f, false, true, LUT, true},
        {"nan_y", false, false, 3.0f, nan, false, true, FF, false},
        {"located", false, false, nan, nan, true, true, FF, true},
        // The chain rule.
        {"unfrozen", false, false, nan, nan, false, false, LUT, false},
        {"lut_driver", false, false, nan, nan, false, true, LUT, true},
        {"ff_driver", false, false, nan, nan, false, true, FF, false},
        {"no_driver", false, false, nan, nan, false, true, NONE, true},
    };
    RTM_EARLY_RETIME er(l_no_iterms, l_no_iterms);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_OTERM* driver = nullptr;
        if (c.driver == LUT) driver = lut_out(std::string(c.name) + "_lut");
        if (c.driver == FF) driver = ff_atom(std::string(c.name) + "_src")->get_output_term_by_type(DB_OPORT_REG_OUT);
        CDB_ATOM_NODE* ff = ff_atom(c.name, driver);
        if (c.marked) mark(ff);
        if (c.locked) set_rtm_lock_a2c(ff);
        ff->set_analytic_xy(c.x, c.y);
        if (c.located) ff->set_location_index(static_cast<int>(m_device.get_ff_site(1, 0, 0)));
        CFG::RTM_EARLY_RETIMING_FREEZE_NON_CHAINS.m_value = c.freeze_non_chains;
        EXPECT_EQ(er.should_ff_be_min_reg(ff), c.expected);
    }
    CDB_ATOM_NODE* lut = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "not_a_ff");
    CFG::RTM_EARLY_RETIMING_FREEZE_NON_CHAINS.m_value = true;
    EXPECT_EQ(rtm_internal_error([&] { er.should_ff_be_min_reg(lut); }), "ff_atom && ff_atom->is_ff()");
}

TEST_F(RtmEarlyRetime, DriverOfARegisterLooksThroughHierarchyPorts)
{
    CDB_ATOM_OTERM* outer = lut_out("outer");
    // outer -> port boundary | port inside -> inner.d
    CDB_ATOM_NODE* port = m_atoms.create_atom(CDB_ATOM_KIND_INPUT, "child|in");
    CDB_ATOM_ITERM* boundary = m_atoms.add_iterm(port, DB_IPORT_PADIN, 0, "i");
    CDB_ATOM_OTERM* inside = m_atoms.add_oterm(port, DB_OPORT_COMBOUT, 0, "o");
    m_atoms.set_hier_boundary(boundary, inside);
    m_atoms.connect(outer, boundary);
    const CDB_ATOM_NODE* inner = ff_atom("child|ff", inside);
    EXPECT_EQ(RTM_DEPOP_UTIL::get_driver_atom_of_register(inner), outer->get_my_node());

    EXPECT_EQ(RTM_DEPOP_UTIL::get_driver_atom_of_register(ff_atom("undriven")), nullptr);
    EXPECT_EQ(RTM_DEPOP_UTIL::get_driver_atom_of_register(m_atoms.create_atom(CDB_ATOM_KIND_FF, "no_d")), nullptr);
    EXPECT_EQ(rtm_internal_error([&] { RTM_DEPOP_UTIL::get_driver_atom_of_register(nullptr); }),
              "ff_atom && ff_atom->is_ff()");
}

// The flip-flops of the post-placement tests: marked and locked, marked only,
// placed, and a LUT.
struct L_POST_PLACEMENT_ATOMS
{
    const CDB_ATOM_NODE* marked_locked;
    const CDB_ATOM_NODE* marked_only;
    const CDB_ATOM_NODE* placed;
    const CDB_ATOM_NODE* lut;
};

// The key "rtm_ppr_min_reg_non_drix" is read at its first use in the
// process: one test per value.
class RtmEarlyRetimePostPlacement : public RtmEarlyRetime
{
protected:
    L_POST_PLACEMENT_ATOMS atoms()
    {
        L_POST_PLACEMENT_ATOMS a{};
        CDB_ATOM_NODE* ml = ff_atom("marked_locked");
        mark(ml);
        set_rtm_lock_a2c(ml);
        CDB_ATOM_NODE* mo = ff_atom("marked_only");
        mark(mo);
        CDB_ATOM_NODE* placed = ff_atom("placed");
        placed->set_analytic_xy(1.0f, 2.0f);
        CDB_ATOM_NODE* lut = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");
        lut->set_analytic_xy(1.0f, 2.0f);
        a = {ml, mo, placed, lut};
        return a;
    }
    // The set load_min_reg_ff fills, as membership of the four atoms.
    std::vector<bool> loaded(const L_POST_PLACEMENT_ATOMS& a)
    {
        RTM_EARLY_RETIME er(l_no_iterms, l_no_iterms);
        er.load_min_reg_ff(&m_atoms);
        return {er.is_atom_min_reg_for_early_retime(a.marked_locked),
                er.is_atom_min_reg_for_early_retime(a.marked_only), er.is_atom_min_reg_for_early_retime(a.placed),
                er.is_atom_min_reg_for_early_retime(a.lut)};
    }
};

TEST_F(RtmEarlyRetimePostPlacement, WithTheKeyOffOnlyMarkedLockedFlipFlopsCount)
{
    const L_POST_PLACEMENT_ATOMS a = atoms();
    EXPECT_EQ(loaded(a), (std::vector<bool>{true, false, true, false})) << "before placement";
    CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = true;
    EXPECT_EQ(loaded(a), (std::vector<bool>{true, false, false, false}));
    // Read once: a later value changes nothing.
    cfg_set_value("rtm_ppr_min_reg_non_drix", "on");
    EXPECT_EQ(loaded(a), (std::vector<bool>{true, false, false, false}));
}

TEST_F(RtmEarlyRetimePostPlacement, WithTheKeyOnBothRulesDecide)
{
    cfg_set_value("rtm_ppr_min_reg_non_drix", "on");
    const L_POST_PLACEMENT_ATOMS a = atoms();
    CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = true;
    EXPECT_EQ(loaded(a), (std::vector<bool>{true, false, true, false}));
    cfg_set_value("rtm_ppr_min_reg_non_drix", "off");
    EXPECT_EQ(loaded(a), (std::vector<bool>{true, false, true, false}));
    // The post-placement rule alone.
    RTM_EARLY_RETIME er(l_no_iterms, l_no_iterms);
    EXPECT_TRUE(er.should_ff_be_min_reg_post_placement(a.marked_locked));
    EXPECT_FALSE(er.should_ff_be_min_reg_post_placement(a.marked_only));
}

// ---------------------------------------------------------------------------
// Routing-register locations of slots
// ---------------------------------------------------------------------------

// A routing element with a register site at (x, y).
unsigned int l_register_element(DEV_DEVICE& device, int x, int y, DEV_RE_KIND kind, int route_index,
                                bool register_site = true)
{
    const unsigned int gid = device.add_routing_element(x, y, kind, register_site);
    device.set_route_index(gid, route_index);
    return gid;
}

TEST_F(RtmEarlyRetime, GidCacheKeepsWiresAndInputMuxesAtEveryEighthIndex)
{
    const unsigned int leim0 = l_register_element(m_device, 1, 0, DEV_RE_KIND_LEIM, 0);
    l_register_element(m_device, 1, 0, DEV_RE_KIND_LEIM, 4);
    const unsigned int leim8 = l_register_element(m_device, 1, 0, DEV_RE_KIND_LEIM, 8);
    l_register_element(m_device, 1, 0, DEV_RE_KIND_DRIVER, 0);
    l_register_element(m_device, 1, 0, DEV_RE_KIND_LEIM, 24, false);  // no register site
    const unsigned int leim16 = l_register_element(m_device, 1, 0, DEV_RE_KIND_LEIM, 16);
    const unsigned int wire = l_register_element(m_device, 2, 1, DEV_RE_KIND_WIRE, 0);

    RTM_EARLY_RETIME before(l_no_iterms, l_no_iterms);
    before.load_drix_gid_cache();
    EXPECT_EQ(before.get_num_cached_locations(), 0u) << "before placement nothing is cached";

    CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = true;
    RTM_EARLY_RETIME er(l_no_iterms, l_no_iterms);
    er.load_drix_gid_cache();
    EXPECT_EQ(er.get_num_cached_locations(), 2u);
    EXPECT_EQ(er.get_cached_drix_gids(1, 0), (std::vector<unsigned int>{leim0, leim8, leim16}));
    EXPECT_EQ(er.get_cached_drix_gids(2, 1), std::vector<unsigned int>{wire});
    EXPECT_TRUE(er.get_cached_drix_gids(0, 0).empty());
}

// A classified host netlist with register slots on input terms and routing
// elements, and the block (1, 0) holding 12 cached routing-register gids.
class RtmEarlyRetimeSlots : public RtmEarlyRetime
{
protected:
    void SetUp() override
    {
        RtmEarlyRetime::SetUp();
        CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = true;
        for (int i = 0; i < 12; ++i) m_cached.push_back(l_register_element(m_device, 1, 0, DEV_RE_KIND_LEIM, 8 * i));
    }
    // A LUT at LUT site `site` of (x, y) with an input of the port type.
    TDB_NODE* lut_input(const std::string& name, int x, int y, int site, int port_type)
    {
        const LUT l = lut(name, static_cast<int>(m_device.get_lut_site(x, y, site)));
        CDB_ATOM_ITERM* in = m_atoms.add_iterm(l.atom, port_type, 0, "p" + std::to_string(port_type));
        TDB_NODE* n = cell_node(l.atom, "p" + std::to_string(port_type), 0);
        m_tdb.set_node_iterm(n, in);
        edge(n, l.out);
        return n;
    }
    std::unique_ptr<RTM_DRIX_SLOT_MGR> classify()
    {
        auto mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&m_view, true, nullptr, nullptr, nullptr, nullptr);
        mgr->initialize_rtm_drix_slot_info(&m_tdb, m_cap, &m_atoms);
        return mgr;
    }
    static RTM_DRIX_SLOT slot_of(const RTM_DRIX_SLOT_MGR& mgr, const TDB_NODE* keeper)
    {
        return mgr.get_slot_from_slot_id(mgr.get_id_from_keeper_site(RNL_NODE_P(keeper)));
    }
    // Loads the cache and registers the slots of a fresh object.
    std::unique_ptr<RTM_EARLY_RETIME> registered(const RTM_DRIX_SLOT_MGR& mgr)
    {
        auto er = std::make_unique<RTM_EARLY_RETIME>(l_no_iterms, l_no_iterms);
        er->load_drix_gid_cache();
        er->register_tdb_nodes_with_drix_gids(&m_tdb, m_cap, mgr);
        return er;
    }

    std::vector<unsigned int> m_cached;
    L_SLOT_CAPACITY m_cap;
};

TEST_F(RtmEarlyRetimeSlots, SlotsGetTheRoutingRegisterOfTheirLocation)
{
    // Carry sites of the block one row up: a clock-enable site first.
    m_device.add_lab_reg_site(1, 1, DRIX::LAB_DRIX_TYPE::CEN);
    const unsigned int carry_up = m_device.add_lab_reg_site(1, 1, DRIX::LAB_DRIX_TYPE::CARRY_CHAIN);
    m_device.add_lab_reg_site(1, 0, DRIX::LAB_DRIX_TYPE::CARRY_CHAIN);  // not one row up

    // Flip-flop site 1 is sub-location 12 + 1 = 13: element 13 / 6 = 2.
    const FF f = ff("f13", true, static_cast<int>(m_device.get_ff_site(1, 0, 1)));
    TDB_NODE* carry_in = lut_input("carry", 1, 0, 0, 2);
    TDB_NODE* port4 = lut_input("port4", 1, 0, 7, 4);  // sub-location 7: element 1
    TDB_NODE* re = re_site("re");
    TDB_NODE* in_pin = pin("in", true);
    CDB_ATOM_NODE* ram = m_atoms.create_atom(CDB_ATOM_KIND_RAM, "ram");
    TDB_NODE* buried = cell_node(ram, "reg", TDB_NODE_FLAG_REG);
    edge(in_pin, f.d);
    edge(f.q, carry_in);
    edge(f.q, port4);
    edge(in_pin, re);
    edge(re, buried, TDB_EDGE_FANIN_TYPE_SYNCH);

    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = classify();
    struct CASE
    {
        const char* name;
        const TDB_NODE* keeper;
        RTM_NODE_TYPE type;
        unsigned int gid;
    };
    const std::vector<CASE> cases = {
        {"ff_data_input", f.d, RTM_NODE_TYPE_ITERM, m_cached[2]},
        {"lut_carry_input", carry_in, RTM_NODE_TYPE_ITERM, carry_up},
        {"lut_port4_input", port4, RTM_NODE_TYPE_ITERM, m_cached[1]},
        {"routing_element", re, RTM_NODE_TYPE_RE, m_tdb.get_re_gid_for_node(re)},
        {"flip_flop", f.reg, RTM_NODE_TYPE_FF, l_none},
        {"terminal", in_pin, RTM_NODE_TYPE_O_TERMINAL, l_none},
        {"buried", buried, RTM_NODE_TYPE_BURIED, l_none},
    };
    const std::unique_ptr<RTM_EARLY_RETIME> er = registered(*mgr);
    // Also the data inputs of both LUTs.
    EXPECT_EQ(er->get_num_registered_slots(), 6u);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const RTM_DRIX_SLOT slot = slot_of(*mgr, c.keeper);
        ASSERT_EQ(slot.get_type(), c.type);
        EXPECT_EQ(er->get_drix_gid_for_slot(slot), c.gid);
    }
    // Before placement no slot has a location, registered or not.
    CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = false;
    for (const CASE& c : cases) EXPECT_EQ(er->get_drix_gid_for_slot(slot_of(*mgr, c.keeper)), l_none) << c.name;
}

// A slot manager over a host netlist of its own.
std::unique_ptr<RTM_DRIX_SLOT_MGR> l_classify(RTM_TEST_HOST_NETLIST& net, const RTM_NODE_CAPACITY& cap)
{
    auto mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&net.m_view, true, nullptr, nullptr, nullptr, nullptr);
    mgr->initialize_rtm_drix_slot_info(&net.m_tdb, cap, &net.m_atoms);
    return mgr;
}

// The text of the internal error of the registration of a fresh object.
std::string l_registration_error(RTM_TEST_HOST_NETLIST& net, const RTM_NODE_CAPACITY& cap, const RTM_DRIX_SLOT_MGR& mgr)
{
    RTM_EARLY_RETIME er(l_no_iterms, l_no_iterms);
    er.load_drix_gid_cache();
    return rtm_internal_error([&] { er.register_tdb_nodes_with_drix_gids(&net.m_tdb, cap, mgr); });
}

TEST(RtmEarlyRetimeLocations, LocationsWithoutARegisterForTheSlotAreInternalErrors)
{
    const SCOPED_OPTION post(RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT, true);
    const L_SLOT_CAPACITY cap;
    struct CASE
    {
        const char* name;
        bool carry_input;  // a LUT's carry input, else a flip-flop's data input
        int gids;          // cached at the block
        const char* error;
    };
    const std::vector<CASE> cases = {
        {"nine_gids", false, 9, "vec_of_gid.size() >= 10"},
        {"no_carry_site_one_row_up", true, 10, "found_gid"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        RTM_TEST_HOST_NETLIST net;
        for (int i = 0; i < c.gids; ++i) l_register_element(net.m_device, 1, 0, DEV_RE_KIND_LEIM, 8 * i);
        net.m_device.add_lab_reg_site(1, 0, DRIX::LAB_DRIX_TYPE::CARRY_CHAIN);  // its own row
        TDB_NODE* keeper = nullptr;
        if (c.carry_input) {
            const RTM_TEST_HOST_NETLIST::LUT l = net.lut("l", static_cast<int>(net.m_device.get_lut_site(1, 0, 0)));
            CDB_ATOM_ITERM* in = net.m_atoms.add_iterm(l.atom, 2, 0, "cin");
            keeper = net.cell_node(l.atom, "cin", 0);
            net.m_tdb.set_node_iterm(keeper, in);
            net.edge(keeper, l.out);
        } else {
            keeper = net.ff("f", true, static_cast<int>(net.m_device.get_ff_site(1, 0, 0))).d;
        }
        const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = l_classify(net, cap);
        ASSERT_EQ(mgr->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, RNL_NODE_P(keeper)), RTM_NODE_TYPE_ITERM);
        EXPECT_EQ(l_registration_error(net, cap, *mgr), c.error);
    }
}

TEST(RtmEarlyRetimeLocations, ASubLocationBeyondTheCachedGidsNamesTheSlot)
{
    const SCOPED_OPTION post(RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT, true);
    const L_SLOT_CAPACITY cap;
    // Blocks of 40 sites: flip-flop sub-locations start at 40.
    RTM_TEST_HOST_NETLIST net(true, 40);
    std::vector<unsigned int> cached;
    for (int i = 0; i < 10; ++i) cached.push_back(l_register_element(net.m_device, 1, 0, DEV_RE_KIND_LEIM, 8 * i));
    // Sub-location 40 + 19 = 59 takes element 9, the last one.
    const TDB_NODE* last = net.ff("last", true, static_cast<int>(net.m_device.get_ff_site(1, 0, 19))).d;
    {
        const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = l_classify(net, cap);
        RTM_EARLY_RETIME er(l_no_iterms, l_no_iterms);
        er.load_drix_gid_cache();
        er.register_tdb_nodes_with_drix_gids(&net.m_tdb, cap, *mgr);
        EXPECT_EQ(er.get_drix_gid_for_slot(mgr->get_slot_from_slot_id(mgr->get_id_from_keeper_site(RNL_NODE_P(last)))),
                  cached[9]);
    }
    // Sub-location 60 would take element 10 of ten.
    const TDB_NODE* beyond = net.ff("beyond", true, static_cast<int>(net.m_device.get_ff_site(1, 0, 20))).d;
    const std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr = l_classify(net, cap);
    const RTM_DRIX_SLOT slot = mgr->get_slot_from_slot_id(mgr->get_id_from_keeper_site(RNL_NODE_P(beyond)));
    const std::string text = l_registration_error(net, cap, *mgr);
    EXPECT_NE(text.find("Sub-location 60 of slot " + slot.get_string(*mgr)), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// Average clock interconnect delays
// ---------------------------------------------------------------------------

// Clock sources feeding flip-flops through interconnect edges with chosen
// delays, in a host netlist with the corners "slow" and "fast".
class RtmEarlyRetimeClockDelays : public RtmEarlyRetime
{
protected:
    void SetUp() override
    {
        RtmEarlyRetime::SetUp();
        m_tdb.add_corner("fast");
        cfg_set_value("rtm_load_num_corners", "2");
        m_corners = std::make_unique<RTM_CORNER_MGR>(nullptr, false, nullptr);
        ASSERT_EQ(m_corners->get_num_corners(), 2u);
    }
    // A clock source pin with its output term.
    const CDB_ATOM_OTERM* source(const std::string& name) { return pin(name, true)->get_oterm(); }
    // A flip-flop clocked from the source. Its clock edge has the delays
    // (d, d - 10, d + 1, d - 11) in the slow corner and twice those in the
    // fast one; d = 0 gives an edge without delays.
    void clocked_ff(const CDB_ATOM_OTERM* src, int d, int global_kind = 2)
    {
        const FF f = ff("ff" + std::to_string(m_num_ffs++));
        CDB_ATOM_ITERM* clk = f.atom->get_input_term_by_type(DB_IPORT_CLK);
        clk->set_global_kind(global_kind);
        m_atoms.connect(const_cast<CDB_ATOM_OTERM*>(src), clk);
        TDB_EDGE* e = edge(m_tdb.get_tdb_node_from_oterm(src), f.clk, TDB_EDGE_FANIN_TYPE_CLOCK);
        for (unsigned long c = 0; c < 2; ++c) {
            const int k = static_cast<int>(c) + 1;
            if (d == 0)
                e->set_4_delays(0, 0, 0, 0, m_corners->get_corner(c));
            else
                e->set_4_delays(k * d, k * d - 10, k * d + 1, k * d - 11, m_corners->get_corner(c));
        }
    }
    RTM_EARLY_RETIME::CLOCK_DELAY cached(const RTM_EARLY_RETIME& er, const CDB_ATOM_OTERM* src, unsigned long corner)
    {
        RTM_EARLY_RETIME::CLOCK_DELAY d;
        er.get_avg_clk_ic_delay(src, d, m_corners->get_corner(corner));
        return d;
    }

    std::unique_ptr<RTM_CORNER_MGR> m_corners;
    int m_num_ffs = 0;
};

RTM_EARLY_RETIME::CLOCK_DELAY l_delay(int max_rise, int min_rise, int max_fall, int min_fall)
{
    RTM_EARLY_RETIME::CLOCK_DELAY d;
    d.m_max_rise = max_rise;
    d.m_min_rise = min_rise;
    d.m_max_fall = max_fall;
    d.m_min_fall = min_fall;
    return d;
}

TEST_F(RtmEarlyRetimeClockDelays, AveragesTruncateAndSkipLoadsWithoutDelay)
{
    const CDB_ATOM_OTERM* even = source("even");
    for (int d : {100, 101, 102}) clocked_ff(even, d);
    const CDB_ATOM_OTERM* truncated = source("truncated");
    for (int d : {100, 100, 101}) clocked_ff(truncated, d);
    clocked_ff(truncated, 0);  // no delay: not counted
    const CDB_ATOM_OTERM* local = source("local");
    for (int kind : {0, 1, 3, 4}) clocked_ff(local, 500, kind);
    const CDB_ATOM_OTERM* no_delays = source("no_delays");
    clocked_ff(no_delays, 0);

    RTM_EARLY_RETIME er(l_no_iterms, l_no_iterms);
    er.cache_avg_clock_delays(m_corners.get(), &m_atoms, &m_tdb);
    // One entry per corner of each global source.
    EXPECT_EQ(er.get_num_avg_clock_delays(), 6u);
    EXPECT_EQ(cached(er, even, 0), l_delay(101, 91, 102, 90));
    EXPECT_EQ(cached(er, even, 1), l_delay(202, 192, 203, 191));
    // (100 + 100 + 101) / 3 and (90 + 90 + 91) / 3 truncate.
    EXPECT_EQ(cached(er, truncated, 0), l_delay(100, 90, 101, 89));
    EXPECT_EQ(cached(er, no_delays, 0), l_delay(0, 0, 0, 0));
    EXPECT_EQ(rtm_internal_error([&] { cached(er, local, 0); }), "find_it != m_clk_oterm_to_ic_delay_hash.end()");

    // A cached record never changes.
    clocked_ff(even, 1000);
    er.cache_avg_delay_for_clock(even, m_corners.get(), &m_tdb);
    EXPECT_EQ(cached(er, even, 0), l_delay(101, 91, 102, 90));
}

TEST_F(RtmEarlyRetimeClockDelays, TenThousandLoadsCountAndLongDelaysDoNotOverflow)
{
    // 20000 loads: the first 10000 carry 400000 ps, the rest 1 ps. A 32-bit
    // sum of 10000 * 400000 would overflow.
    const CDB_ATOM_OTERM* src = source("clk");
    for (int i = 0; i < 20000; ++i) clocked_ff(src, i < 10000 ? 400000 : 1);
    RTM_EARLY_RETIME er(l_no_iterms, l_no_iterms);
    er.cache_avg_clock_delays(m_corners.get(), &m_atoms, &m_tdb);
    EXPECT_EQ(cached(er, src, 0), l_delay(400000, 399990, 400001, 399989));
    EXPECT_EQ(cached(er, src, 1), l_delay(800000, 799990, 800001, 799989));
}

}  // namespace
