// The device-graph wrapper: element kinds, register locations and user names
// of gids, answered from the host while the routing data is loaded and from
// the route-info cache while it is not.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_dygr.h"
#include "tests/support/rtm_test_support.h"

namespace {
// Only the text of each recorded debug line is kept, in the order of recording. Comparing this
// vector as a whole makes a missing, extra or swapped line fail.
std::vector<std::string> l_log_lines()
{
    std::vector<std::string> out;
    for (const MSG_DEBUG_LINE& l : msg_debug_lines()) out.push_back(l.text);
    return out;
}

// A device with five routing elements; one routed net uses three of them
// (plus a placement gid and an unused record, which are not routing).
class RtmDygr : public ::testing::Test
{
protected:
    // Builds the device first, since the route tree below stores the gids that the device hands
    // out. No wrapper is made here, so each test decides whether a cache exists and whether the
    // data is loaded at that moment.
    RtmDygr() : m_device(4, 3, 2)
    {
        DMGR_UTILITY::set_current_device(&m_device);
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        m_wire = m_device.add_routing_element(0, 0, DEV_RE_KIND_WIRE, false);
        m_leim = m_device.add_routing_element(1, 2, DEV_RE_KIND_LEIM, true);
        m_unrouted = m_device.add_routing_element(2, 1, DEV_RE_KIND_DRIVER, true);
        m_device.add_routing_element(3, 0, DEV_RE_KIND_WIRE, false);
        m_reg_wire = m_device.add_routing_element(1, 2, DEV_RE_KIND_WIRE, true);

        CDB_ATOM_NODE* lut = m_atoms.create_atom(CDB_ATOM_KIND_LUT, "lut");
        CDB_ATOM_NODE* ff = m_atoms.create_atom(CDB_ATOM_KIND_FF, "ff");
        CDB_ATOM_OTERM* out = m_atoms.add_oterm(lut, DB_OPORT_COMBOUT, 0, "out");
        m_atoms.connect(out, m_atoms.add_iterm(ff, DB_IPORT_D, 0, "d"));
        CDB_RE_ROUTE_TREE& tree = m_atoms.get_routing().tree(out);
        // Five entries, but the LUT site and the illegal gid are not routing gids, so a cache
        // filled from this tree holds 3. The fill follows this order, and the log test expects
        // wire, register wire, LEIM.
        tree.nodes = {{m_wire, -1},
                      {m_reg_wire, 0},
                      {m_device.get_lut_site(1, 0, 0), 1},
                      {m_leim, 1},
                      {DEV_ILLEGAL_GLOBAL_ID, 3}};
        m_chip.set_atom_netlist(&m_atoms);
    }
    // Runs before the members are destroyed, so the global current-device pointer never outlives
    // m_device.
    ~RtmDygr() override { DMGR_UTILITY::set_current_device(nullptr); }

    // The device hands out its die as const, while the tests must load and unload its data. The
    // die belongs to m_device, so the pointer is good for the life of the fixture.
    DYGR_DIE_INFO* die() { return const_cast<DYGR_DIE_INFO*>(m_device.get_die_info()->get_dygr_die_info()); }

    // Declared first and so destroyed last, after the netlist and the chip entry. The chip entry
    // in turn goes before the netlist whose address it was given.
    DEV_DEVICE m_device;
    CDB_ATOM_NETLIST m_atoms;
    CDB_CHIP_DB_ENTRY m_chip;
    unsigned int m_wire = 0, m_leim = 0, m_unrouted = 0, m_reg_wire = 0;
};
}  // namespace

// The illegal gid counts as "no location", not as a fault: the kind is invalid and the yes/no
// questions answer false, without an internal error.
TEST_F(RtmDygr, NoLocationIsNothing)
{
    const RTM_DYGR dygr(false, nullptr, nullptr);
    EXPECT_EQ(dygr.get_element_enum(DEV_ILLEGAL_GLOBAL_ID), DEV_ELEMENT_INVALID);
    EXPECT_EQ(RTM_DYGR::get_element_enum(DEV_ILLEGAL_GLOBAL_ID, die(), nullptr), DEV_ELEMENT_INVALID);
    EXPECT_FALSE(dygr.is_drix_gid(DEV_ILLEGAL_GLOBAL_ID));
    EXPECT_FALSE(dygr.is_drix_lab_gid(DEV_ILLEGAL_GLOBAL_ID));
    EXPECT_FALSE(rtm_is_routing_gid(DEV_ILLEGAL_GLOBAL_ID));
}

TEST_F(RtmDygr, LoadedDataAnswersFromTheHost)
{
    const RTM_DYGR dygr(false, nullptr, nullptr);
    EXPECT_FALSE(dygr.is_dygr_unloaded());
    EXPECT_EQ(dygr.get_route_info_cache(), nullptr);
    EXPECT_EQ(dygr.get_element_enum(m_leim), DEV_ELEMENT_LEIM);
    EXPECT_EQ(dygr.get_element_enum(m_device.get_ff_site(2, 1, 1)), DEV_ELEMENT_LAB_FF);
    EXPECT_EQ(dygr.get_element_enum(m_device.get_clock_leaf_gid(1, 1)), DEV_ELEMENT_ROW_CLOCK_TAPOFF);
    EXPECT_TRUE(dygr.is_drix_gid(m_leim));
    EXPECT_TRUE(dygr.is_drix_gid(m_unrouted));
    EXPECT_FALSE(dygr.is_drix_gid(m_wire));
    // Logic-block register sites are the logic-block register locations;
    // flip-flop and LUT sites and routing elements are none.
    const unsigned int lab_site = m_device.add_lab_reg_site(2, 1, 1);
    // is_drix_gid covers both sorts of register location, is_drix_lab_gid just the logic-block
    // sort: this site gives true and true, m_leim gives true and false.
    EXPECT_TRUE(dygr.is_drix_gid(lab_site));
    EXPECT_TRUE(dygr.is_drix_lab_gid(lab_site));
    EXPECT_FALSE(dygr.is_drix_gid(m_device.get_ff_site(2, 1, 1)));
    EXPECT_FALSE(dygr.is_drix_lab_gid(m_device.get_ff_site(2, 1, 1)));
    EXPECT_FALSE(dygr.is_drix_gid(m_device.get_lut_site(2, 1, 1)));
    EXPECT_FALSE(dygr.is_drix_lab_gid(m_device.get_lut_site(2, 1, 1)));
    EXPECT_FALSE(dygr.is_drix_lab_gid(m_leim));
    // Routing gids are the negative ones other than -1.
    EXPECT_TRUE(rtm_is_routing_gid(m_leim));
    EXPECT_TRUE(rtm_is_routing_gid(m_wire));
    EXPECT_FALSE(rtm_is_routing_gid(m_device.get_ff_site(2, 1, 1)));
    EXPECT_EQ(dygr.get_location_user_string(m_reg_wire), "WIRE_X1_Y2_N0_I4");
    EXPECT_EQ(dygr.get_location_user_string(m_device.get_ff_site(2, 1, 1)), "FF_X2_Y1_N1");
}

TEST_F(RtmDygr, UnloadedDataAnswersFromTheCache)
{
    // With true the constructor fills the cache from the host, so the wrapper has to be built
    // before the routing data is unloaded further down.
    const RTM_DYGR dygr(true, &m_atoms, &m_chip);
    ASSERT_NE(dygr.get_route_info_cache(), nullptr);
    EXPECT_EQ(dygr.get_route_info_cache()->size(), 3u);
    const std::vector<unsigned int> routed = {m_wire, m_reg_wire, m_leim};
    std::vector<DEV_ELEMENT_ENUM> kinds;
    std::vector<bool> drix;
    std::vector<std::string> names;
    // Records the host's answers while the data is still loaded. The same questions are asked
    // again after the unload, and the cache must give equal answers.
    for (unsigned int gid : routed) {
        kinds.push_back(dygr.get_element_enum(gid));
        drix.push_back(dygr.is_drix_gid(gid));
        names.push_back(dygr.get_location_user_string(gid));
    }

    // The wrapper is not told about the unload. It looks at the state of the die, as the next
    // check shows.
    die()->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    EXPECT_TRUE(dygr.is_dygr_unloaded());
    // The host's routing data is gone: only the cache can answer.
    EXPECT_EQ(rtm_internal_error([&] { RTM_DYGR::get_element_enum(m_leim, die(), nullptr); }),
              "die->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE)");
    for (size_t i = 0; i < routed.size(); ++i) {
        EXPECT_EQ(dygr.get_element_enum(routed[i]), kinds[i]);
        EXPECT_EQ(dygr.is_drix_gid(routed[i]), drix[i]);
        EXPECT_EQ(dygr.get_location_user_string(routed[i]), names[i]);
    }
    EXPECT_EQ(names[1], "WIRE_X1_Y2_N0_I4");
    EXPECT_EQ(names[2], "LEIM_X1_Y2_N0_I1");
    // Placement gids never need the routing data.
    EXPECT_EQ(dygr.get_element_enum(m_device.get_lut_site(1, 0, 1)), DEV_ELEMENT_LCELL);

    // A routing gid the design does not use is not cached.
    EXPECT_EQ(rtm_internal_error([&] { dygr.is_drix_gid(m_unrouted); }), "entry");
    EXPECT_EQ(rtm_internal_error([&] { dygr.get_location_user_string(m_unrouted); }), "entry");
    // The kind query differs from the two calls above: for an uncached routing gid it returns the
    // invalid kind and raises nothing.
    EXPECT_EQ(dygr.get_element_enum(m_unrouted), DEV_ELEMENT_INVALID);

    // Reloading switches back to the host.
    die()->load_data(DEV_DIE_INFO_TYPE_ROUTE);
    // This gid was never cached and raised an error a moment ago, so a true answer can come from
    // the host alone.
    EXPECT_TRUE(dygr.is_drix_gid(m_unrouted));
}

TEST_F(RtmDygr, NamesReplaceOrAppendWithOrWithoutTheRoutingData)
{
    const RTM_DYGR dygr(true, &m_atoms, &m_chip);
    // One wrapper serves both passes. Its cache was filled while the data was loaded, which is why
    // the loaded pass has to come first.
    for (const bool loaded : {true, false}) {
        if (!loaded) die()->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
        std::string name = "old";
        dygr.get_location_user_string(m_leim, name);
        EXPECT_EQ(name, "LEIM_X1_Y2_N0_I1") << loaded;
        // The static form gets no cache from the caller. In the unloaded pass it finds the one
        // that dygr holds through the die.
        RTM_DYGR::get_location_user_string(m_reg_wire, name, die(), nullptr);
        EXPECT_EQ(name, "WIRE_X1_Y2_N0_I4") << loaded;
        // Appending keeps the "a~" and puts no separator between the two names, whereas the calls
        // above threw away the previous content.
        name = "a~";
        dygr.append_location_user_string(m_leim, name);
        RTM_DYGR::append_location_user_string(m_device.get_ff_site(2, 1, 1), name, die(), nullptr);
        EXPECT_EQ(name, "a~LEIM_X1_Y2_N0_I1FF_X2_Y1_N1") << loaded;
    }
    die()->load_data(DEV_DIE_INFO_TYPE_ROUTE);
}

TEST(RtmDygrText, RouteLocationTextWritesEveryNumberInFull)
{
    struct CASE
    {
        int x, y, n, i;
        const char* text;
    };
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int
    // literal. The extremes check that the sign and all ten digits are written and that large
    // numbers are not cut short.
    const CASE cases[] = {{0, 0, 0, 0, "E_X0_Y0_N0_I0"},
                          {-1, 12, 305, 32767, "E_X-1_Y12_N305_I32767"},
                          {2147483647, -2147483647 - 1, 7, 1, "E_X2147483647_Y-2147483648_N7_I1"}};
    for (const CASE& c : cases) {
        // The leading ">" must survive, which shows that the text is appended and the string is
        // not cleared.
        std::string out = ">";
        dygr_append_route_location_text(out, "E", c.x, c.y, c.n, c.i);
        EXPECT_EQ(out, std::string(">") + c.text);
    }
}

TEST_F(RtmDygr, StaticNameTakesATemporaryShareOfTheDiesCache)
{
    std::string name;
    {
        // This wrapper is the sole holder of the cache, and the braces end its life before the
        // checks that follow.
        const RTM_DYGR dygr(true, &m_atoms, &m_chip);
        // The data stays unloaded to the end of the test, so the later queries cannot fall back to
        // the host.
        die()->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
        RTM_DYGR::get_location_user_string(m_leim, name, die(), nullptr);
        EXPECT_EQ(name, "LEIM_X1_Y2_N0_I1");
    }
    // With the last holder gone the die has no cache left.
    EXPECT_EQ(rtm_internal_error([&] { RTM_DYGR::get_location_user_string(m_leim, name, die(), nullptr); }), "entry");
    // Without a cache the wrapper cannot answer for routing gids at all.
    const RTM_DYGR uncached(false, nullptr, nullptr);
    // The wrapper was built without a cache and the routing data is gone, so there is no entry to
    // find and the lookup raises an internal error.
    EXPECT_EQ(rtm_internal_error([&] { uncached.is_drix_gid(m_leim); }), "entry");
}

TEST_F(RtmDygr, CacheFillLogsItsCountAndNeedsLoadedData)
{
    // Must be set before the wrapper is built, since the constructor already fills the cache and
    // writes the "Adding" lines. The flag is global, so it is switched off again below.
    RTM_CFG::RTM_UNLOAD_DYGR_EXTRA_VERBOSE.m_value = true;
    RTM_DYGR dygr(true, &m_atoms, &m_chip);
    const std::vector<std::string> expected = {"        Adding WIRE_X0_Y0_N0_I0", "        Adding WIRE_X1_Y2_N0_I4",
                                               "        Adding LEIM_X1_Y2_N0_I1",
                                               "DYGR route info cache populated with 3 gids"};
    EXPECT_EQ(l_log_lines(), expected);

    // A refill starts from an empty cache.
    RTM_CFG::RTM_UNLOAD_DYGR_EXTRA_VERBOSE.m_value = false;
    msg_clear_records();
    // Drops the single route tree, the one of the LUT output. With no routed net left, the refill
    // must end at 0; a fill that kept old entries would still report 3.
    m_atoms.get_routing().erase(m_atoms.get_atom(0)->get_output_term_by_type(DB_OPORT_COMBOUT));
    dygr.populate_route_info_cache(&m_atoms, &m_chip);
    EXPECT_EQ(dygr.get_route_info_cache()->size(), 0u);
    EXPECT_EQ(l_log_lines(), std::vector<std::string>{"DYGR route info cache populated with 0 gids"});

    die()->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    // Kinds and names are read from the host during a fill, so a refill after the unload is
    // refused.
    EXPECT_EQ(rtm_internal_error([&] { dygr.populate_route_info_cache(&m_atoms, &m_chip); }),
              "m_die_info->is_data_loaded(DEV_DIE_INFO_TYPE_ROUTE)");
    // The routing data is still unloaded here, yet the missing netlist is what gets reported: that
    // check comes before the one for loaded data.
    EXPECT_EQ(rtm_internal_error([&] { RTM_DYGR(true, nullptr, &m_chip); }), "atom_netlist");
}

TEST_F(RtmDygr, StaticFormsCheckTheGidSide)
{
    // The type of the second argument picks the overload: route info accepts routing gids, place
    // info accepts placement gids.
    EXPECT_EQ(RTM_DYGR::get_element_enum(m_wire, die()->get_route_info()), DEV_ELEMENT_WIRE);
    EXPECT_EQ(RTM_DYGR::get_element_enum(m_device.get_lut_site(1, 0, 0), die()->get_place_info()), DEV_ELEMENT_LCELL);
    EXPECT_EQ(rtm_internal_error(
                  [&] { RTM_DYGR::get_element_enum(m_device.get_lut_site(1, 0, 0), die()->get_route_info()); }),
              "dygr_is_router_id(gid)");
    // Here the illegal gid is an error, unlike in the forms that take a die, which answer with the
    // invalid kind.
    EXPECT_EQ(rtm_internal_error([&] { RTM_DYGR::get_element_enum(DEV_ILLEGAL_GLOBAL_ID, die()->get_route_info()); }),
              "dygr_is_router_id(gid)");
    EXPECT_EQ(rtm_internal_error([&] { RTM_DYGR::get_element_enum(m_wire, die()->get_place_info()); }),
              "dygr_is_placer_id(gid)");
}

TEST(RtmDygrNames, DieInfoKinds)
{
    const char* const names[] = {
        "Invalid", "GID Database", "Route",          "Route IC Name",       "Place", "Floorplan", "Asm", "FLED",
        "Timing",  "Fitter Delay", "Asm and Timing", "Routing Timing Name", "All",   "Max"};
    // The table is indexed by the enum value, so its order must follow the enum. Values 0 to 13
    // have a name; 14 is the first one past the table and falls back to its number.
    for (int kind = 0; kind <= 13; ++kind)
        EXPECT_EQ(RTM_DYGR::die_info_str(static_cast<DEV_DIE_INFO_TYPE_ENUM>(kind)), names[kind]);
    EXPECT_EQ(RTM_DYGR::die_info_str(static_cast<DEV_DIE_INFO_TYPE_ENUM>(14)), "info_type:14");
    EXPECT_EQ(RTM_DYGR::die_info_str(static_cast<DEV_DIE_INFO_TYPE_ENUM>(200)), "info_type:200");
}

TEST_F(RtmDygr, PrintsTheLoadState)
{
    const RTM_DYGR dygr(false, nullptr, nullptr);
    // Gives the header line fixed values to show: count=3 and private-ref=Y.
    die()->set_dygr_user_count(3, true);
    die()->unload_data(DEV_DIE_INFO_TYPE_ROUTE);
    dygr.print_dev_die_info("pre-retime_circuit");
    EXPECT_EQ(l_log_lines(), std::vector<std::string>{"DYGR_UNLOAD: pre-retime_circuit: route_info loaded: N ; "
                                                      "dygr_dbcm_util count=3 private-ref=Y"});

    RTM_CFG::RTM_UNLOAD_DYGR_VERBOSE.m_value = true;
    msg_clear_records();
    die()->load_data(DEV_DIE_INFO_TYPE_ROUTE);
    die()->unload_data(DEV_DIE_INFO_TYPE_TIMING);
    dygr.print_dev_die_info("post");
    const std::vector<std::string> lines = l_log_lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "DYGR_UNLOAD: post: route_info loaded: Y ; dygr_dbcm_util count=3 private-ref=Y");
    EXPECT_EQ(lines[1], "        GID Database: Yes");
    EXPECT_EQ(lines[8], "              Timing: No");
    EXPECT_EQ(lines[11], " Routing Timing Name: Yes");

    // Printing looks up the current device on each call, so it fails once there is none. The
    // fixture's destructor clears the pointer again, which changes nothing.
    DMGR_UTILITY::set_current_device(nullptr);
    EXPECT_EQ(rtm_internal_error([&] { dygr.print_dev_die_info("x"); }), "device");
}
