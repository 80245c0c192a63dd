// Register-capacity policies (placed design, no routing elements, early
// retiming) and the free flip-flops behind LUT outputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/amm/amm.h"
#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/ksym/ksym.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "tests/support/rtm_test_child_run.h"
#include "tests/support/rtm_test_support.h"

namespace {
// Environment variable by which a test recognises that it is running in the child process.
constexpr const char* l_child_env = "RTM_NODE_CAPACITY_CHILD";

KSYM l_sym(const char* text) { return KSYM::use(4, text); }

// A device of 12 sites per block (columns 1 and 2 are logic blocks) as the
// current device, and an atom netlist to place atoms on it.
class RtmNodeCapacity : public ::testing::Test
{
protected:
    RtmNodeCapacity() : m_device(4, 3, 12)
    {
        // Much of the policy code finds the device through this global pointer, so it is set
        // before a test body runs. Debug output of the channel is switched on for the tests that
        // read messages, and records left from earlier are dropped.
        DMGR_UTILITY::set_current_device(&m_device);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    ~RtmNodeCapacity() override
    {
        // A destructor body runs before the members are destroyed, so the global pointer and the
        // two singletons are gone before the device and the atoms they refer to.
        DMGR_UTILITY::set_current_device(nullptr);
        AMM_ATOM_MOD_MANAGER::destroy();
        A2C_INTERFACE::destroy_instance();
    }

    // Creates a LUT with one combinational output, at site index of block (x, y), or unplaced when
    // index is negative. The atom count in the name keeps names distinct.
    CDB_ATOM_NODE* lut(int x, int y, int index)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "lut" + std::to_string(m_atoms.num_atoms()));
        if (index >= 0) a->set_location_index(static_cast<int>(m_device.get_lut_site(x, y, index)));
        m_atoms.add_oterm(a, DB_OPORT_COMBOUT, 0, "combout");
        return a;
    }
    // Counterpart of lut() for flip-flops. LUT and flip-flop sites are numbered separately, so
    // equal indexes mean neighbouring sites and not the same one.
    CDB_ATOM_NODE* ff(int x, int y, int index)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(CDB_ATOM_KIND_FF, "ff" + std::to_string(m_atoms.num_atoms()));
        if (index >= 0) a->set_location_index(static_cast<int>(m_device.get_ff_site(x, y, index)));
        m_atoms.add_oterm(a, DB_OPORT_REG_OUT, 0, "q");
        return a;
    }
    CDB_ATOM_NODE* atom(CDB_ATOM_KIND kind, CDB_ATOM_TRAIT trait = CDB_ATOM_TRAIT_GENERIC, bool with_trait = false)
    {
        CDB_ATOM_NODE* a = m_atoms.create_atom(kind, "a" + std::to_string(m_atoms.num_atoms()));
        // Tables use -1 for "no trait" and cast it, so the value may be applied only when
        // with_trait is set.
        if (with_trait) a->set_trait(trait, true);
        return a;
    }
    CDB_ATOM_ITERM* input(CDB_ATOM_NODE* a, int type, CDB_ATOM_NODE* driver = nullptr)
    {
        CDB_ATOM_ITERM* t = m_atoms.add_iterm(a, type, 0, "in" + std::to_string(type));
        // Takes the driver's first output, so a driver has to come from lut() or ff(); atoms made
        // by atom() have no output.
        if (driver != nullptr) m_atoms.connect(driver->oterms().front().get(), t);
        return t;
    }

    DEV_DEVICE m_device;
    CDB_ATOM_NETLIST m_atoms;
};

// ---------------------------------------------------------------------------
// Placed-design policy
// ---------------------------------------------------------------------------

TEST_F(RtmNodeCapacity, PlacedDesignDefaults)
{
    const unsigned int reg_wire = m_device.add_routing_element(1, 0, DEV_RE_KIND_WIRE, true);
    const unsigned int wire = m_device.add_routing_element(1, 0, DEV_RE_KIND_WIRE, false);
    CDB_ATOM_NODE* l = lut(1, 0, 0);
    // With false as the first argument the factory builds the placed-design policy. The cast
    // checks which class was chosen, since the capacities alone could coincide with those of
    // another policy.
    const std::unique_ptr<RTM_NODE_CAPACITY> cap = RTM_NODE_CAPACITY::create(false, nullptr, nullptr, &m_atoms);
    ASSERT_NE(dynamic_cast<RTM_NODE_CAPACITY_TORVEX10*>(cap.get()), nullptr);
    // The two wires differ only in the last argument of add_routing_element, and that alone
    // decides between one register and none.
    EXPECT_EQ(cap->get_re_register_capacity(reg_wire), 1u);
    EXPECT_EQ(cap->get_re_register_capacity(wire), 0u);
    EXPECT_EQ(cap->get_iterm_register_capacity(input(l, DB_IPORT_DATAIN)), 0u);
    EXPECT_EQ(cap->get_drix_placeholder_reg_capacity(), 0u);
    EXPECT_EQ(cap->get_non_drix_register_capacity(), 1u);
    // Free flip-flops are off: the output is not even looked up in a map.
    EXPECT_EQ(cap->get_lutcell_oterm_register_capacity(l->oterms().front().get()), 0u);

    // The counts are taken from the options when the policy is built; the
    // device-graph wrapper answers for routing elements when there is one.
    RTM_CFG::RTM_BASE_NUM_REG_PER_NODE.m_value = 3;
    RTM_CFG::RTM_NON_DRIX_BASE_NUM_REG_PER_NODE.m_value = 2;
    const RTM_DYGR dygr(false, nullptr, nullptr);
    const RTM_NODE_CAPACITY_TORVEX10 with_dygr(&dygr, nullptr);
    // Changed after with_dygr was built: it must still answer 3, the value at construction, and
    // not 1.
    RTM_CFG::RTM_BASE_NUM_REG_PER_NODE.m_value = 1;
    EXPECT_EQ(with_dygr.get_re_register_capacity(reg_wire), 3u);
    EXPECT_EQ(with_dygr.get_re_register_capacity(wire), 0u);
    EXPECT_EQ(with_dygr.get_non_drix_register_capacity(), 2u);
    // Options are process-wide objects, so the default is put back for whatever runs next.
    RTM_CFG::RTM_NON_DRIX_BASE_NUM_REG_PER_NODE.m_value = 1;

    DMGR_UTILITY::set_current_device(nullptr);
    // The policy cannot be built without a current device, even when neither a wrapper nor a map
    // is passed.
    EXPECT_EQ(internal_error_text([] { RTM_NODE_CAPACITY_TORVEX10(nullptr, nullptr); }), "m_dygr_die_info != nullptr");
}

TEST_F(RtmNodeCapacity, PlacedDesignFreeFlipFlopsNeedTheMap)
{
    RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = true;
    CDB_ATOM_NODE* l = lut(1, 0, 7);
    const CDB_ATOM_OTERM* out = l->oterms().front().get();
    const RTM_NODE_CAPACITY_TORVEX10 no_map(nullptr, nullptr);
    // A null output is answered with 0 before the map is needed. A real output with the option on
    // requires the map, so the next call ends in an internal error.
    EXPECT_EQ(no_map.get_lutcell_oterm_register_capacity(nullptr), 0u);
    EXPECT_EQ(internal_error_text([&] { no_map.get_lutcell_oterm_register_capacity(out); }),
              "m_lutcell_oterm_to_free_ff");

    // The mapping is recorded before the map object is built. By the rules for family 28 checked
    // below, site 7 with b1leout[0] leads to flip-flop 10, so this output holds one register. The
    // second LUT is placed but has no mapping and holds none.
    A2C_INTERFACE::create_instance()->set_atom_mapping(out, {l_sym("b1leout[0]")});
    CDB_ATOM_NODE* unmapped = lut(2, 0, 7);
    const RTM_LUTCELL_OTERM_TO_FREE_FF map(&m_atoms, m_device.get_die_info()->get_dygr_die_info());
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, &map);
    EXPECT_EQ(cap.get_lutcell_oterm_register_capacity(out), 1u);
    EXPECT_EQ(cap.get_lutcell_oterm_register_capacity(unmapped->oterms().front().get()), 0u);
}

// ---------------------------------------------------------------------------
// No-routing-element policy and the input-terminal tests
// ---------------------------------------------------------------------------

TEST_F(RtmNodeCapacity, FlipFlopDataInputAfterItsOwnLut)
{
    // The D input has no capacity when its driver is a LUT at 3 and the flip-flop sits at 4 or 5
    // of the same block. At 6, at 2 or in another block it holds one register. An unplaced LUT
    // counts as close by, whereas a register driver never blocks in this table.
    struct CASE
    {
        const char* what;
        int lut_x, lut_index, ff_index;  // -1: unplaced
        bool driver_is_lut;
        unsigned int expected;
    };
    const CASE cases[] = {
        {"directly after its LUT", 1, 3, 4, true, 0},
        {"two after its LUT", 1, 3, 5, true, 0},
        {"three after", 1, 3, 6, true, 1},
        {"before its LUT", 1, 3, 2, true, 1},
        {"other block", 2, 3, 4, true, 1},
        {"unplaced LUT", 1, -1, 4, true, 0},
        {"unplaced register driver", 1, -1, 4, false, 1},
        {"register driver", 1, 3, 4, false, 1},
    };
    const RTM_NODE_CAPACITY_NO_RES depop(false);
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* driver = c.driver_is_lut ? lut(c.lut_x, 0, c.lut_index) : ff(c.lut_x, 0, c.lut_index);
        // The register stays in column 1, so lut_x = 2 puts the driver in a different block.
        CDB_ATOM_NODE* reg = ff(1, 0, c.ff_index);
        EXPECT_EQ(depop.get_iterm_register_capacity(input(reg, DB_IPORT_D, driver)), c.expected) << c.what;
    }
    EXPECT_EQ(depop.get_iterm_register_capacity(input(ff(1, 0, 9), DB_IPORT_D)), 1u) << "no driver";

    // The prediction in its special mode always takes the D input, and an
    // output buffer's input as well.
    CDB_ATOM_NODE* reg = ff(1, 0, 4);
    CDB_ATOM_ITERM* d = input(reg, DB_IPORT_D, lut(1, 0, 3));
    CDB_ATOM_ITERM* pad = input(atom(CDB_ATOM_KIND_OUTPUT), DB_IPORT_PADIN);
    // The constructor argument alone changes nothing: both inputs still give 0 until the option is
    // on as well.
    const RTM_NODE_CAPACITY_NO_RES racad(true);
    EXPECT_EQ(racad.get_iterm_register_capacity(d), 0u);
    EXPECT_EQ(racad.get_iterm_register_capacity(pad), 0u);
    RTM_CFG::RTM_DUAL_GRAPH_SPECIAL_RACAD_MODE.m_value = true;
    // The policy was built while the option was off, so the option is evaluated at each query. The
    // policy built with false ignores it and keeps answering 0 for the same D input.
    EXPECT_EQ(racad.get_iterm_register_capacity(d), 1u);
    EXPECT_EQ(racad.get_iterm_register_capacity(pad), 1u);
    EXPECT_EQ(depop.get_iterm_register_capacity(d), 0u);
    RTM_CFG::RTM_DUAL_GRAPH_SPECIAL_RACAD_MODE.m_value = false;

    // This policy works without routing elements, so asking for one is a programming error and not
    // a capacity of 0.
    EXPECT_EQ(internal_error_text([&] { depop.get_re_register_capacity(0); }), "Shouldn't call this method!");
    EXPECT_EQ(internal_error_text([&] { depop.get_iterm_register_capacity(nullptr); }), "iterm != NULL");
    // Flip-flop outputs offer no free register here, and unlike the early policy this one reports
    // no placeholder capacity.
    EXPECT_EQ(depop.get_lutcell_oterm_register_capacity(reg->oterms().front().get()), 0u);
    EXPECT_EQ(depop.get_drix_placeholder_reg_capacity(), 0u);
    EXPECT_EQ(depop.get_non_drix_register_capacity(), 1u);
}

TEST_F(RtmNodeCapacity, InputTerminalTestsByAtomKind)
{
    // Each row gives an atom kind, an optional trait, a port type and the expected capacity. The
    // same port type can differ by trait: 412 holds a register on a plain DSP atom but not on one
    // with the FP_MAC trait.
    struct CASE
    {
        CDB_ATOM_KIND kind;
        int trait;  // -1: none
        int port_type;
        unsigned int expected;
    };
    const CASE cases[] = {
        {CDB_ATOM_KIND_LUT, -1, 12, 1},
        {CDB_ATOM_KIND_LUT, -1, 19, 1},
        {CDB_ATOM_KIND_FF, -1, 30, 1},
        {CDB_ATOM_KIND_FF, -1, 33, 1},
        {CDB_ATOM_KIND_FF, -1, 8, 1},  // "rtm_clock_enable_is_drix" is on by default
        {CDB_ATOM_KIND_FF, -1, 7, 0},
        {CDB_ATOM_KIND_FF, -1, 6, 0},
        {CDB_ATOM_KIND_DSP, -1, 8, 1},
        {CDB_ATOM_KIND_DSP, -1, 412, 1},
        {CDB_ATOM_KIND_DSP, -1, 3670, 1},
        {CDB_ATOM_KIND_DSP, -1, 244, 0},
        {CDB_ATOM_KIND_DSP, CDB_ATOM_TRAIT_FP_MAC, 3665, 1},
        {CDB_ATOM_KIND_DSP, CDB_ATOM_TRAIT_FP_MAC, 412, 0},  // no floating-point input: a warning
        {CDB_ATOM_KIND_DSP, CDB_ATOM_TRAIT_FP_MAC, 3608, 0},
        {CDB_ATOM_KIND_RAM, -1, 41, 0},  // "rtm_ram_input_is_drix" is off by default
        {CDB_ATOM_KIND_RAM, -1, 35, 0},
        {CDB_ATOM_KIND_RAM, CDB_ATOM_TRAIT_LUTRAM, 83, 0},
        {CDB_ATOM_KIND_RAM, CDB_ATOM_TRAIT_LUTRAM, 53, 0},
        {CDB_ATOM_KIND_INPUT, -1, 12, 0},
    };
    // Some rows take the warning path, which is an internal error while developer assertions are
    // active and would stop the table half way.
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    const RTM_NODE_CAPACITY_NO_RES cap(false);
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* a = atom(c.kind, static_cast<CDB_ATOM_TRAIT>(c.trait), c.trait >= 0);
        EXPECT_EQ(cap.get_iterm_register_capacity(input(a, c.port_type)), c.expected)
            << "kind " << c.kind << " port type " << c.port_type;
    }
    // A flip-flop marked for a routing-fabric register has no capacity at any
    // input.
    CDB_ATOM_NODE* marked = atom(CDB_ATOM_KIND_FF);
    // Port type 30 gives 1 for an ordinary flip-flop in the table above, so the 0 below comes from
    // the mark alone.
    marked->set_element_kind(401);
    EXPECT_EQ(cap.get_iterm_register_capacity(input(marked, 30)), 0u);
    // A terminal without an owning atom is answered with 0 before anything is read from the atom.
    const CDB_ATOM_ITERM orphan(nullptr, DB_IPORT_DATAIN, 0, "orphan");
    EXPECT_EQ(cap.get_iterm_register_capacity(&orphan), 0u);
}

TEST_F(RtmNodeCapacity, LutCarryInputsOnlyAtTheEndsOfTheBlock)
{
    const RTM_NODE_CAPACITY_NO_RES cap(false);
    // Inputs at 0 and 5 can hold a register, those at 6 and 11 cannot.
    for (int index : {0, 5, 6, 11}) {
        CDB_ATOM_NODE* l = lut(1, 0, index);
        EXPECT_EQ(cap.get_iterm_register_capacity(input(l, DB_IPORT_CARRY_IN)), index <= 5 ? 1u : 0u) << index;
    }
    // Without a location the position rule cannot exclude the input, so it keeps its capacity.
    EXPECT_EQ(cap.get_iterm_register_capacity(input(lut(1, 0, -1), 273)), 1u) << "unplaced";
    // Placing the LUT still works because lut() asks m_device directly. The policy, however, needs
    // the current device to turn the location into a position in the block.
    DMGR_UTILITY::set_current_device(nullptr);
    EXPECT_EQ(internal_error_text([&] { cap.get_iterm_register_capacity(input(lut(1, 0, 6), 3)); }), "dev_device != 0");
}

TEST_F(RtmNodeCapacity, UnrecognisedPortTypeIsADeveloperAssertion)
{
    const RTM_NODE_CAPACITY_NO_RES cap(false);
    // Port type 9 is not known for DSP atoms. The message contains the atom kind, the number and
    // the name of the port type.
    CDB_ATOM_ITERM* mac9 = input(atom(CDB_ATOM_KIND_DSP), 9);
    EXPECT_EQ(internal_error_text([&] { cap.get_iterm_register_capacity(mac9); }),
              "Unrecognized mac port_type 9: PORT_TYPE_9");
}

TEST_F(RtmNodeCapacity, UnrecognisedPortTypeOnlyWarnsWithAssertionsOff)
{
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    const RTM_NODE_CAPACITY_NO_RES cap(false);
    CDB_ATOM_ITERM* mac9 = input(atom(CDB_ATOM_KIND_DSP), 9);
    // Drops what was logged while setting up, so that exactly one record can be expected from the
    // query.
    msg_clear_records();
    // With assertions off an unknown port type falls back to no capacity.
    EXPECT_EQ(cap.get_iterm_register_capacity(mac9), 0u);
    const std::vector<std::string> lines = rtm_channel_lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 finds the text only at the very start of the line, so this is a prefix
    // test. The message itself follows on a line of its own after the location header.
    EXPECT_EQ(lines[0].rfind("Internal Warning: Sub-system: RTM, File: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("\nUnrecognized mac port_type 9: PORT_TYPE_9"), std::string::npos) << lines[0];
    // A LUT and a flip-flop have their own texts.
    msg_clear_records();
    EXPECT_EQ(cap.get_iterm_register_capacity(input(lut(1, 0, 0), DB_IPORT_D)), 0u);
    EXPECT_EQ(cap.get_iterm_register_capacity(input(ff(1, 0, 0), DB_IPORT_DATAIN)), 0u);
    const std::vector<std::string> more = rtm_channel_lines();
    // Both queries must warn separately, in the order they were made, so the LUT text is at index
    // 0 and the flip-flop text at index 1.
    ASSERT_EQ(more.size(), 2u);
    EXPECT_NE(more[0].find("\nUnrecognized lutcell port_type 20: D"), std::string::npos);
    EXPECT_NE(more[1].find("\nUnrecognized ff port_type 12: DATAIN"), std::string::npos);
}

TEST_F(RtmNodeCapacity, LoadTimeSettingsOfTheInputTerminalTests)
{
    // These settings have to be present from program start, so changing them in a running test
    // would come too late. The parent starts this same test in a child process with the settings
    // and returns; only the child gets past this point.
    if (!rtm_test_is_child(l_child_env))
        return rtm_test_run_in_child(l_child_env, "rtm_ram_input_is_drix=on\nrtm_clock_enable_is_drix=off\n"
                                                  "rtm_d_input_might_be_drix=off\nrtm_d_input_is_drix=on\n"
                                                  "rtm_early_dsp_ram_capacity=4\n");
    const RTM_NODE_CAPACITY_NO_RES cap(false);
    CDB_ATOM_ITERM* ram41 = input(atom(CDB_ATOM_KIND_RAM), 41);
    // The same port type gives 0 with the default settings.
    EXPECT_EQ(cap.get_iterm_register_capacity(ram41), 1u);
    // The enable input loses the register that it has by default.
    EXPECT_EQ(cap.get_iterm_register_capacity(input(ff(1, 0, 4), DB_IPORT_ENA)), 0u);
    // Without the placement rule the D input takes "rtm_d_input_is_drix".
    EXPECT_EQ(cap.get_iterm_register_capacity(input(ff(1, 0, 4), DB_IPORT_D, lut(1, 0, 3))), 1u);
    // Early retiming caps RAM inputs at the DSP and RAM count.
    const RTM_NODE_CAPACITY_EARLY_RTM early(&m_atoms);
    // The early policy would give its base count of 10, limited here to 4 for RAM inputs.
    EXPECT_EQ(early.get_iterm_register_capacity(ram41), 4u);
}

// ---------------------------------------------------------------------------
// Free flip-flops
// ---------------------------------------------------------------------------

class RtmFreeFlipFlops : public RtmNodeCapacity
{
protected:
    // Runs after the base constructor, so the device is already current. The mapping interface
    // remains a singleton: m_a2c only refers to it, and the base destructor destroys it.
    RtmFreeFlipFlops()
    {
        RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = true;
        m_a2c = A2C_INTERFACE::create_instance();
    }
    ~RtmFreeFlipFlops() override { RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = false; }

    // Creates a LUT placed in block (1, 0) whose output carries the given names as its atom
    // mapping. There is no unplaced variant, so index has to be a valid site. The port type
    // matters for family 48, where it changes the flip-flop found.
    CDB_ATOM_OTERM* mapped_lut(int index, std::vector<const char*> names, int port_type = DB_OPORT_COMBOUT)
    {
        CDB_ATOM_NODE* l = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "lut" + std::to_string(m_atoms.num_atoms()));
        l->set_location_index(static_cast<int>(m_device.get_lut_site(1, 0, index)));
        CDB_ATOM_OTERM* out = m_atoms.add_oterm(l, port_type, 0, "out");
        std::vector<KSYM> syms;
        for (const char* n : names) syms.push_back(l_sym(n));
        m_a2c->set_atom_mapping(out, syms);
        return out;
    }
    unsigned int ff_site(int index) const { return m_device.get_ff_site(1, 0, index); }
    // Builds a new map on each call. Tests can therefore add neighbours, sinks or flags between
    // two lookups and see their effect, which a map kept from before might not show.
    unsigned int lookup(const CDB_ATOM_OTERM* out) const
    {
        const RTM_LUTCELL_OTERM_TO_FREE_FF map(&m_atoms, m_device.get_die_info()->get_dygr_die_info());
        return map.get_free_ff_gid_connected_to_oterm(out);
    }

    A2C_INTERFACE* m_a2c;
};

TEST_F(RtmFreeFlipFlops, OffByDefault)
{
    RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = false;
    const CDB_ATOM_OTERM* out = mapped_lut(7, {"b1leout[0]"});
    EXPECT_EQ(lookup(out), DEV_ILLEGAL_GLOBAL_ID);
    // With the option off nothing is logged either, so the scan for free flip-flops is skipped as
    // a whole.
    EXPECT_TRUE(rtm_channel_lines().empty());
}

TEST_F(RtmFreeFlipFlops, Family28GroupOfSix)
{
    // idx 7 is in the group 6..11; b1leout[0] is offset 4, so p = 10 and the
    // flip-flop sharing its controls is 11.
    const CDB_ATOM_OTERM* out = mapped_lut(7, {"b1leout[0]"});
    EXPECT_EQ(lookup(out), ff_site(10));
    EXPECT_TRUE(rtm_logged("Using free BLE FFs after LUTs"));
    EXPECT_TRUE(rtm_logged(out->get_my_node()->get_string_hpath() + " => b1leout[0]"));

    // A neighbour at 11 with a clock enable or a synchronous clear takes it.
    CDB_ATOM_NODE* neighbour = ff(1, 0, 11);
    // Merely occupying site 11 does not matter. Flip-flop 10 is lost only once the neighbour uses
    // a control signal that the two would have to share.
    EXPECT_EQ(lookup(out), ff_site(10)) << "a neighbour without control inputs";
    input(neighbour, DB_IPORT_SCLR1);
    EXPECT_EQ(lookup(out), DEV_ILLEGAL_GLOBAL_ID);

    // Offsets 1, 2 and 5, and the neighbour rule p%3 == 1 -> p+1.
    EXPECT_EQ(lookup(mapped_lut(0, {"b0leout[0]"})), ff_site(1));
    // Sites follow from group start plus offset: LUT 0 is in the group starting at 0, so
    // b0leout[1] gives 0 + 2 = 2 and b1leout[1] gives 0 + 5 = 5.
    EXPECT_EQ(lookup(mapped_lut(0, {"b0leout[1]"})), ff_site(2));
    EXPECT_EQ(lookup(mapped_lut(0, {"b1leout[1]"})), ff_site(5));
    EXPECT_EQ(lookup(mapped_lut(0, {"leimc1"})), DEV_ILLEGAL_GLOBAL_ID) << "no output mapping";

    // A sink placed in the same group of six uses its flip-flops already.
    CDB_ATOM_OTERM* busy = mapped_lut(1, {"b0leout[1]"});
    // LUT 1 with this mapping would get flip-flop 2. Its sink at 4 lies in the same group 0 to 5,
    // which is enough to rule it out even though site 2 itself is empty.
    m_atoms.connect(busy, input(ff(1, 0, 4), DB_IPORT_D));
    EXPECT_EQ(lookup(busy), DEV_ILLEGAL_GLOBAL_ID);
}

TEST_F(RtmFreeFlipFlops, Family28TwoMappingsIgnoreTheLut)
{
    const CDB_ATOM_OTERM* out = mapped_lut(0, {"b0leout[0]", "b1leout[1]"});
    // Clears earlier records so that the message can only come from the lookup below.
    msg_clear_records();
    EXPECT_EQ(lookup(out), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_TRUE(rtm_logged("    multiple mappings; ignoring lutcell"));
}

TEST_F(RtmFreeFlipFlops, ClaimedAndPartialReconfigurationLutsHaveNone)
{
    const CDB_ATOM_OTERM* out = mapped_lut(7, {"b1leout[0]"});
    const CDB_ATOM_NODE* l = out->get_my_node();
    // The manager holds modification flags per atom and per kind. A LUT counts as claimed only
    // when bit 26 is set under kind 41, so the first two calls each get one half of that condition
    // wrong.
    AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, &m_atoms);
    AMM_ATOM_MOD_MANAGER* amm = AMM_ATOM_MOD_MANAGER::get(false);
    amm->set_atom_modification_flags(l, 41, "DRIX", 1ull << 24);
    amm->set_atom_modification_flags(l, 40, "DRIX", 1ull << 26);
    EXPECT_EQ(lookup(out), ff_site(10)) << "bit 24, and another kind";
    amm->set_atom_modification_flags(l, 41, "DRIX", 1ull << 26);
    EXPECT_EQ(lookup(out), DEV_ILLEGAL_GLOBAL_ID);
    // The lookup may switch the manager's query mode while it reads the flags, but must hand it
    // back unchanged to other users.
    EXPECT_EQ(amm->get_mode(), 0) << "the query mode is restored";

    // Withdraws the claim first; otherwise the old flag would already explain the missing
    // flip-flop and bit 55 would go untested.
    amm->set_atom_modification_flags(l, 41, "DRIX", 0);
    const_cast<CDB_ATOM_NODE*>(l)->set_bit(55, true);
    EXPECT_EQ(lookup(out), DEV_ILLEGAL_GLOBAL_ID);
}

TEST_F(RtmFreeFlipFlops, Family48NarrowLuts)
{
    // Set before the lookups, because the family decides which rules the map applies.
    m_device.get_basic_info()->set_family_enum(48);
    // idx 6 starts a group: port type 9 gives p = 8, whose neighbour is 7.
    const CDB_ATOM_OTERM* out = mapped_lut(6, {"b0leout[0]"});
    EXPECT_EQ(lookup(out), ff_site(8));
    // Same LUT position and mapping, other port type: 6 + 1 = 7 instead of 6 + 2 = 8.
    EXPECT_EQ(lookup(mapped_lut(6, {"b0leout[0]"}, 8)), ff_site(7)) << "port type 8: p = idx + 1";
    CDB_ATOM_NODE* neighbour = ff(1, 0, 7);
    // A data input is not a shared control, so the neighbour at 7 leaves flip-flop 8 available.
    // The clock enable added next takes it away.
    input(neighbour, DB_IPORT_D);
    EXPECT_EQ(lookup(out), ff_site(8));
    input(neighbour, DB_IPORT_ENA);
    EXPECT_EQ(lookup(out), DEV_ILLEGAL_GLOBAL_ID);

    // Mappings of both halves of the block contradict each other.
    EXPECT_EQ(internal_error_text([&] {
                  lookup(mapped_lut(0, {"b1leout[0]", "b0leout[1]"}));
              }),
              "!found_entry || (is_output_top == true)");
}

TEST_F(RtmFreeFlipFlops, Family48SixInputLutsNeedTheSetting)
{
    m_device.get_basic_info()->set_family_enum(48);
    const CDB_ATOM_OTERM* out = mapped_lut(6, {"b1leout[1]"});
    // The metadata alone marks the LUT as a six-input one, without any input being connected.
    m_a2c->set_atom_metadata(out->get_my_node(), l_sym("LUT_MODE"), l_sym("LUT6"));
    EXPECT_EQ(lookup(out), DEV_ILLEGAL_GLOBAL_ID);
    // An input on the sixth LUT input makes a six-input LUT as well.
    const CDB_ATOM_OTERM* uses6 = mapped_lut(0, {"b1leout[0]"});
    // Even an input tied to a constant counts as use of the sixth input.
    m_atoms.tie_to_constant(m_atoms.add_iterm(uses6->get_my_node(), 18, 0, "f"), true);
    EXPECT_EQ(lookup(uses6), DEV_ILLEGAL_GLOBAL_ID);
}

TEST_F(RtmFreeFlipFlops, Family48SixInputLutsWithTheSetting)
{
    // Switched on before the first lookup of the test. It opens six-input LUTs to the search, but
    // only for second-half mappings.
    cfg_set_value("rtm_freeff_6lut", "on");
    m_device.get_basic_info()->set_family_enum(48);
    const CDB_ATOM_OTERM* out = mapped_lut(6, {"b1leout[1]"});
    m_a2c->set_atom_metadata(out->get_my_node(), l_sym("LUT_MODE"), l_sym("LUT6"));
    // b1leout[1] on the LUT at 6 leads to 6 + 4 = 10.
    EXPECT_EQ(lookup(out), ff_site(6 + 4));
    const CDB_ATOM_OTERM* bottom = mapped_lut(7, {"b0leout[1]"});
    m_a2c->set_atom_metadata(bottom->get_my_node(), l_sym("LUT_MODE"), l_sym("LUT7"));
    EXPECT_EQ(lookup(bottom), DEV_ILLEGAL_GLOBAL_ID) << "a first-half mapping";
    const CDB_ATOM_OTERM* port8 = mapped_lut(0, {"b1leout[0]"}, 8);
    m_a2c->set_atom_metadata(port8->get_my_node(), l_sym("LUT_MODE"), l_sym("LUT8"));
    // A wide LUT must not drive its output through port type 8, so this combination is an error
    // rather than a LUT without a free flip-flop.
    EXPECT_EQ(internal_error_text([&] { lookup(port8); }), "Unexpected port type 8");
}

TEST_F(RtmFreeFlipFlops, OtherFamiliesAreAnInternalError)
{
    m_device.get_basic_info()->set_family_enum(40);
    // A mapped LUT is present, and the error appears even though the query itself passes a null
    // output.
    mapped_lut(0, {"b0leout[0]"});
    EXPECT_EQ(internal_error_text([&] { lookup(nullptr); }), "m_is_ht");
    // The static test accepts null arguments and answers no, without touching a map or the device
    // family.
    EXPECT_FALSE(RTM_LUTCELL_OTERM_TO_FREE_FF::is_candidate_free_ff_after_lut_slot(nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// Early-retiming policy
// ---------------------------------------------------------------------------

class RtmEarlyCapacity : public RtmNodeCapacity
{
protected:
    // A carry chain of n LUTs in creation order; a marked register between
    // LUT k and k+1 when reg_after is k.
    std::vector<CDB_ATOM_NODE*> chain(int n, int reg_after = -1)
    {
        std::vector<CDB_ATOM_NODE*> luts;
        // Holds the output that drives the next carry input. It is null for the first LUT, whose
        // carry input stays undriven and so marks the head of the chain.
        CDB_ATOM_OTERM* prev = nullptr;
        for (int i = 1; i <= n; ++i) {
            CDB_ATOM_NODE* l = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "c" + std::to_string(i));
            CDB_ATOM_ITERM* cin = m_atoms.add_iterm(l, DB_IPORT_CARRY_IN, 0, "cin");
            if (prev != nullptr) m_atoms.connect(prev, cin);
            prev = m_atoms.add_oterm(l, DB_OPORT_CARRY_OUT, 0, "cout");
            // The register is spliced into the chain: it takes the LUT's carry output at D, and
            // its q becomes the driver of the next LUT. It is not added to luts, so element i of
            // the result is still the LUT at position i + 1.
            if (i == reg_after) {
                CDB_ATOM_NODE* r = m_atoms.create_atom(CDB_ATOM_KIND_FF, "reg" + std::to_string(i));
                // The same mark that takes the capacity from a flip-flop's inputs above; here it
                // identifies a register already placed on the carry chain.
                r->set_element_kind(401);
                m_atoms.connect(prev, m_atoms.add_iterm(r, DB_IPORT_D, 0, "d"));
                m_atoms.add_iterm(r, DB_IPORT_CLK, 0, "clk");
                prev = m_atoms.add_oterm(r, DB_OPORT_REG_OUT, 0, "q");
            }
            luts.push_back(l);
        }
        return luts;
    }
    // Returns the 1-based positions of the LUTs whose carry input the policy has stored as a
    // possible crossing. Positions count LUTs only, so they are comparable between chains with and
    // without a register.
    static std::vector<int> stored_positions(const RTM_NODE_CAPACITY_EARLY_RTM& cap,
                                             const std::vector<CDB_ATOM_NODE*>& luts)
    {
        std::vector<int> out;
        for (size_t i = 0; i < luts.size(); ++i)
            if (cap.get_viable_carry_chain_iterms().exists(luts[i]->get_input_term_by_type(DB_IPORT_CARRY_IN)))
                out.push_back(static_cast<int>(i) + 1);
        return out;
    }
};

TEST_F(RtmEarlyCapacity, DefaultsBeforePlacement)
{
    CDB_ATOM_NODE* mac = atom(CDB_ATOM_KIND_DSP);
    CDB_ATOM_ITERM* data = input(lut(1, 0, 2), DB_IPORT_DATAIN);
    const std::unique_ptr<RTM_NODE_CAPACITY> cap = RTM_NODE_CAPACITY::create(true, nullptr, nullptr, &m_atoms);
    ASSERT_NE(dynamic_cast<RTM_NODE_CAPACITY_EARLY_RTM*>(cap.get()), nullptr);
    // The early policy gives the base count of 10 where the other policies give a single register.
    EXPECT_EQ(cap->get_iterm_register_capacity(data), 10u);
    EXPECT_EQ(cap->get_iterm_register_capacity(input(mac, DB_IPORT_ENA)), 10u);
    // An input that cannot take a register stays at 0; the base count does not widen the set of
    // eligible inputs.
    EXPECT_EQ(cap->get_iterm_register_capacity(input(mac, 244)), 0u);
    EXPECT_EQ(cap->get_re_register_capacity(0x80000005u), 10u);
    // The routing-element id plays no part before placement, so even the illegal id gets the base
    // count.
    EXPECT_EQ(cap->get_re_register_capacity(DEV_ILLEGAL_GLOBAL_ID), 10u);
    EXPECT_EQ(cap->get_drix_placeholder_reg_capacity(), 1u);
    EXPECT_EQ(cap->get_non_drix_register_capacity(), 1u);
    EXPECT_EQ(cap->get_iterm_register_capacity(input(lut(1, 0, 0), DB_IPORT_CARRY_IN)), 0u) << "carry rule off";
    EXPECT_TRUE(rtm_logged("Setting EARLY RTM DRIX reg-per-node to 10"));
    // Free flip-flops on: LUT outputs of port type 8 and 9 take the base count.
    RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = true;
    // The policy was built with the option off, so the option is read at query time.
    EXPECT_EQ(cap->get_lutcell_oterm_register_capacity(lut(1, 0, 4)->oterms().front().get()), 10u);
    EXPECT_EQ(cap->get_lutcell_oterm_register_capacity(ff(1, 0, 4)->oterms().front().get()), 0u);
    RTM_CFG::RTM_USE_FREE_FF_AFTER_LUT_IN_POST_FIT_RETIMER.m_value = false;
}

TEST_F(RtmEarlyCapacity, DspAndRamCountCapsTheirInputs)
{
    // Both settings are made before the policy is constructed.
    cfg_set_value("rtm_early_rtm_base_capacity", "6");
    cfg_set_value("rtm_early_dsp_ram_capacity", "2");
    const RTM_NODE_CAPACITY_EARLY_RTM cap(&m_atoms);
    // DSP inputs take the smaller count, 2 instead of 6. LUT inputs and routing elements are not
    // limited and keep 6.
    EXPECT_EQ(cap.get_iterm_register_capacity(input(atom(CDB_ATOM_KIND_DSP), 30)), 2u);
    EXPECT_EQ(cap.get_iterm_register_capacity(input(lut(1, 0, 2), DB_IPORT_DATAIN)), 6u);
    EXPECT_EQ(cap.get_re_register_capacity(0x80000001u), 6u);
}

TEST_F(RtmEarlyCapacity, CarryChainCrossingsEveryTwentyLuts)
{
    const std::vector<CDB_ATOM_NODE*> long_chain = chain(45);
    const std::vector<CDB_ATOM_NODE*> short_chain = chain(20);
    const std::vector<CDB_ATOM_NODE*> with_reg = chain(45, 20);
    const RTM_NODE_CAPACITY_EARLY_RTM cap(&m_atoms);
    // A crossing is the carry input that follows each full group of 20 LUTs, so a chain of 45 has
    // them at 21 and 41.
    EXPECT_EQ(stored_positions(cap, long_chain), (std::vector<int>{21, 41}));
    // Twenty LUTs fill one group exactly, and no LUT follows whose input could be stored.
    EXPECT_EQ(stored_positions(cap, short_chain), std::vector<int>{});
    // A register already at the first crossing: the walk steps over it.
    EXPECT_EQ(stored_positions(cap, with_reg), std::vector<int>{41});

    // The stored inputs hold one register before placement with the option.
    const CDB_ATOM_ITERM* crossing = long_chain[20]->get_input_term_by_type(DB_IPORT_CARRY_IN);
    const CDB_ATOM_ITERM* other = long_chain[21]->get_input_term_by_type(DB_IPORT_CARRY_IN);
    // The input is in the stored set, but that counts only when the option allows registers on
    // carry chains. The set is collected regardless of the option, so turning it on later needs no
    // new policy.
    EXPECT_FALSE(cap.is_iterm_viable_carry_chain_drix_slot(crossing));
    RTM_CFG::RTM_EARLY_RTM_ALLOW_CARRY_CHAIN_DRIX_POST_PLAN.m_value = true;
    EXPECT_EQ(cap.get_iterm_register_capacity(crossing), 1u);
    EXPECT_EQ(cap.get_iterm_register_capacity(other), 0u);
    EXPECT_TRUE(cap.is_iterm_viable_carry_chain_drix_slot(crossing));
    RTM_CFG::RTM_EARLY_RTM_ALLOW_CARRY_CHAIN_DRIX_POST_PLAN.m_value = false;
}

TEST_F(RtmEarlyCapacity, MarkedRegisterInsideAGroupEndsTheChain)
{
    // The register follows LUT 7, and 7 is not a multiple of 20. The walk reports it by the name
    // of the LUT before it and gives up the chain, so positions 21 and 41 are not stored either.
    const std::vector<CDB_ATOM_NODE*> luts = chain(45, 7);
    msg_clear_records();
    const RTM_NODE_CAPACITY_EARLY_RTM cap(&m_atoms);
    EXPECT_EQ(stored_positions(cap, luts), std::vector<int>{});
    EXPECT_TRUE(
        rtm_logged("Found drix marked as reg (c7) in carry chain when the carry chain length wasn't a multiple of 20"));
}

TEST_F(RtmEarlyCapacity, AfterPlacement)
{
    RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = true;
    // All driven inputs below share this driver in block (1, 0), so their results depend on their
    // own location and on the list that holds them.
    CDB_ATOM_NODE* driver = lut(1, 0, 0);
    CDB_ATOM_ITERM* plain = input(lut(1, 0, 2), DB_IPORT_DATAIN, driver);
    CDB_ATOM_ITERM* dedicated_here = input(lut(1, 0, 3), DB_IPORT_DATAIN, driver);
    CDB_ATOM_ITERM* dedicated_far = input(lut(2, 0, 3), DB_IPORT_DATAIN, driver);
    CDB_ATOM_ITERM* shared = input(lut(2, 1, 3), DB_IPORT_DATAIN, driver);
    CDB_ATOM_ITERM* enable = input(ff(1, 0, 5), DB_IPORT_ENA, driver);
    CDB_ATOM_ITERM* undriven = input(lut(1, 1, 3), DB_IPORT_DATAIN);
    RTM_EARLY_RETIME::ITERM_SET dedicated, shared_set;
    dedicated.insert(dedicated_here);
    dedicated.insert(dedicated_far);
    shared_set.insert(shared);
    shared_set.insert(undriven);
    const RTM_NODE_CAPACITY_EARLY_RTM cap(&m_atoms);
    // After placement the policy asks the early-retiming data about a driven input, so a query
    // before that data is installed is an internal error.
    EXPECT_EQ(internal_error_text([&] { cap.get_iterm_register_capacity(plain); }), "er_data != nullptr");

    RTM_EARLY_RETIME er(dedicated, shared_set);
    // The singleton points at a local object and is therefore cleared before the test ends.
    RTM_EARLY_RETIME::m_singleton = &er;
    EXPECT_EQ(cap.get_iterm_register_capacity(plain), 1u);
    // In the dedicated list and in the driver's own block, hence no routing on which a register
    // could sit. The same entry in block (2, 0) still gets 1.
    EXPECT_EQ(cap.get_iterm_register_capacity(dedicated_here), 0u);
    EXPECT_EQ(cap.get_iterm_register_capacity(dedicated_far), 1u) << "dedicated only counts at an equal location";
    // The shared list has no such location condition: the input is in block (2, 1), away from its
    // driver, and still gives 0.
    EXPECT_EQ(cap.get_iterm_register_capacity(shared), 0u);
    EXPECT_EQ(cap.get_iterm_register_capacity(enable), 0u) << "not an obvious logic-block input";
    EXPECT_EQ(cap.get_iterm_register_capacity(undriven), 1u) << "without a driver the lists are not asked";
    EXPECT_TRUE(cap.is_iterm_potentially_dedicated_or_shared(enable));
    EXPECT_TRUE(cap.is_iterm_potentially_dedicated_or_shared(shared));
    // This input is in the shared list, yet without a driver the answer is no, matching its
    // capacity of 1 above.
    EXPECT_FALSE(cap.is_iterm_potentially_dedicated_or_shared(undriven));
    EXPECT_FALSE(cap.is_iterm_potentially_dedicated_or_shared(dedicated_far));
    EXPECT_EQ(cap.get_re_register_capacity(0x80000001u), 10u) << "routing elements keep the base setting";
    RTM_EARLY_RETIME::m_singleton = nullptr;
    RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = false;
}

TEST_F(RtmEarlyCapacity, CarryAfterPlacementNeedsTheDriverOneRowAway)
{
    RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = true;
    RTM_CFG::RTM_EARLY_RTM_ALLOW_CARRY_CHAIN_DRIX_POST_PLACE.m_value = true;
    struct CASE
    {
        int x, y;
        unsigned int expected;
    };
    // The driver is at (1, 0). Only (1, 1), the same column one row further, can hold a register;
    // two rows away, another column and the driver's own block all give 0.
    const CASE cases[] = {{1, 1, 1}, {1, 2, 0}, {2, 1, 0}, {1, 0, 0}};
    CDB_ATOM_NODE* driver = lut(1, 0, 0);
    // No early-retiming data is installed in this test, so carry inputs have to be decided without
    // the dedicated and shared lists.
    const RTM_NODE_CAPACITY_EARLY_RTM cap(&m_atoms);
    for (const CASE& c : cases)
        EXPECT_EQ(cap.get_iterm_register_capacity(input(lut(c.x, c.y, 1), DB_IPORT_CARRY_IN, driver)), c.expected)
            << c.x << "," << c.y;
    // Position (1, 1) gives 1 for DB_IPORT_CARRY_IN, so the 0 here is due to the port type alone.
    EXPECT_EQ(cap.get_iterm_register_capacity(input(lut(1, 1, 1), 3, driver)), 0u) << "port type 3";
    RTM_CFG::RTM_EARLY_RTM_ALLOW_CARRY_CHAIN_DRIX_POST_PLACE.m_value = false;
    RTM_CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value = false;
}
}  // namespace
