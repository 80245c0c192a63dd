// The delay model on a stand-in design: the picosecond conversion, the
// tables built from the corners' device timing models, classification and
// lookups, sampling, the delta rules and the dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/fdi/fdi.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_dygr.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using DM = RTM_DELAY_MODEL;
// Prints as -2147483647, as the dump test shows. It is a large negative number, so a missing delay
// compares as far below zero. The clamp rules tested further down give different results for
// missing minimum and missing maximum deltas because of that.
constexpr int INV = MC_MICRO_DELAYS::INVALID_DELAY;

// Flattens a record to min rise, min fall, max rise, max fall, and the expected vectors below use
// that order. In the tsu_th tables the first pair holds the hold time and the second pair the
// setup time, so tsu 70 with th 40 reads {40, 40, 70, 70}.
std::vector<int> l_fields(const MICRO_DELAYS& d) { return {d.min_rise, d.min_fall, d.max_rise, d.max_fall}; }

// ---------------------------------------------------------------------------
// Picosecond conversion
// ---------------------------------------------------------------------------

TEST(RtmDelayConversion, RoundsHalfAwayFromZeroAndMarksWhatIsNotARealDelay)
{
    struct CASE
    {
        float seconds;
        int ps;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Results that do not fit an int count as missing, just like infinities and NaN: 3e-3 s would
    // be 3,000,000,000 ps, above the int limit of 2,147,483,647. Zero is a real delay and must
    // stay distinct from INV.
    const CASE cases[] = {{0.4e-12f, 0},  {0.6e-12f, 1}, {-0.6e-12f, -1}, {-3.0e38f, INV},
                          {3.0e38f, INV}, {inf, INV},    {-inf, INV},     {std::nanf(""), INV},
                          {3e-3f, INV},   {-3e-3f, INV}, {0.0f, 0},       {1e-9f, 1000}};
    for (const CASE& c : cases) EXPECT_EQ(mc_seconds_to_ps(c.seconds), c.ps) << c.seconds;
    // The hold form of a setup minimum.
    EXPECT_EQ(mc_seconds_to_hold_ps(3.0e38f), INV);
    // Hold is the negated setup minimum, so -50 ps of setup becomes +50 ps of hold. The huge
    // values on either side of this line show that a missing delay stays INV whichever sign it
    // carries and is not negated into a real number.
    EXPECT_EQ(mc_seconds_to_hold_ps(-50e-12f), 50);
    EXPECT_EQ(mc_seconds_to_hold_ps(-3.0e38f), INV);
    // Every picosecond value a stand-in corner can hold survives seconds.
    for (int ps = -5000; ps <= 20000; ++ps) ASSERT_EQ(mc_seconds_to_ps(static_cast<float>(ps) * 1e-12f), ps);
}

// ---------------------------------------------------------------------------
// Tables and lookups on the register chain
// ---------------------------------------------------------------------------

class RtmDelayModel : public testing::Test
{
protected:
    // Loads a fresh session for each test and remembers the first gid of each kind the tests need.
    // Configuration keys set here or in a test body take effect at the next build(), which
    // refreshes the cached settings before it constructs anything.
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time from writing and removing
        // the same file.
        m_path = testing::TempDir() + "rtm_delay_model_" + std::to_string(::getpid()) + ".blif";
        m_session = rtm_test_blif_session(m_path, s_register_chain_blif);
        msg_set_debug_channel("rtm", 2);
        cfg_set_value("rtm_load_num_corners", "2");
        const DEV_DEVICE& dev = *m_session->design().device;
        for (int i = 0; i < dev.get_num_routing_elements(); ++i) {
            // A gid is the element's index with DEV_RE_GID_BIT set, so a valid gid is nonzero and
            // 0 can stand for "not found yet" in the members below.
            const unsigned int gid = static_cast<unsigned int>(i) | DEV_RE_GID_BIT;
            DEV_ROUTE_INFO ri;
            ASSERT_TRUE(dev.get_route_info(gid, ri));
            if (ri.element == DEV_RE_KIND_WIRE && m_wire == 0) m_wire = gid;
            // An input mux without a register site (a pad's) is one the
            // routing does not class; one with a site is a register location.
            if (ri.element == DEV_RE_KIND_LEIM && !ri.has_register_site && m_leim == 0) m_leim = gid;
            if (ri.element == DEV_RE_KIND_LEIM && ri.has_register_site && m_leim_site == 0) m_leim_site = gid;
            if (ri.element == DEV_RE_KIND_DRIVER && m_driver == 0) m_driver = gid;
        }
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a zero
        // gid.
        ASSERT_NE(m_wire, 0u);
        ASSERT_NE(m_leim, 0u);
        ASSERT_NE(m_leim_site, 0u);
        ASSERT_NE(m_driver, 0u);
    }
    void TearDown() override
    {
        // The order is the reverse of construction. The model was given raw pointers to the corner
        // manager and the RTM_DYGR, and all of them were built from the session, so the session
        // has to go last.
        m_model.reset();
        m_dygr.reset();
        m_cm.reset();
        m_session.reset();
        std::remove(m_path.c_str());
        // Keys are process-wide. Clearing them and then refreshing RTM_CFG keeps one test's
        // settings from reaching the next; clearing alone would leave the values RTM_CFG has
        // already read.
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
        msg_set_debug_channel("rtm", -1);
    }
    CDB_CHIP_DB_ENTRY* chip_db() const
    {
        return m_session->facade().get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry();
    }
    // The registered model of the design corner of that name: its position
    // is its timing-model enumeration.
    std::shared_ptr<const FDI_TIMING_MODEL> registered(const std::string& corner) const
    {
        // The same index selects the process name and serves as the timing-model enumeration, so
        // the order of the design's corners is part of the lookup key.
        const int i = corner_index(corner);
        return FDI_TIMING_MODEL::get_timing_model(0, process(i), i, nullptr, nullptr, false, false, true);
    }
    // The corner's registered model, copied for editing and registered again.
    std::shared_ptr<FDI_TIMING_MODEL> edit(const std::string& corner)
    {
        // The model is copied because the registry hands it out as const. The copy is registered
        // under the same key and the returned pointer refers to that same object, so changes made
        // after this call still count, provided they come before build(). A second edit of a
        // corner starts from the first edit's result.
        auto m = std::make_shared<FDI_TIMING_MODEL>(*registered(corner));
        const int i = corner_index(corner);
        FDI_TIMING_MODEL::register_model(process(i), m, i);
        return m;
    }
    // An unknown name marks the test as failed but still returns 0, so the caller goes on with the
    // first corner. ASSERT cannot be used here because the function returns a value.
    int corner_index(const std::string& corner) const
    {
        const std::vector<DESIGN_CORNER_TIMING>& corners = m_session->design().corners;
        for (size_t i = 0; i < corners.size(); ++i)
            if (corners[i].name == corner) return static_cast<int>(i);
        ADD_FAILURE() << "no corner " << corner;
        return 0;
    }
    const std::string& process(int i) const
    {
        return design_corner_process(m_session->design().corners.at(static_cast<size_t>(i)));
    }
    // Rebuilds the corner manager, the RTM_DYGR and the model from the current keys and registered
    // timing models. The returned reference, and references taken from it to tables or maps, end
    // with the next build() or TearDown. Tests that build twice must finish with the first result
    // before the second call.
    const DM& build(bool early = false, bool vk = true)
    {
        RTM_CFG::refresh_all_cfgs();
        // The old model goes first, since it points into the corner manager and RTM_DYGR that are
        // replaced next.
        m_model.reset();
        m_cm = std::make_unique<RTM_CORNER_MGR>(&m_session->facade(), early, nullptr);
        // The corner count is a static shared by every MC_MICRO_DELAYS and bounds its index check,
        // so it must be set before the model creates its tables. An early build lowers it to 1,
        // and the next normal build has to raise it again.
        MC_MICRO_DELAYS::s_num_corners = m_cm->get_num_corners();
        m_dygr = std::make_unique<RTM_DYGR>(false, m_session->design().atoms.get(), chip_db());
        m_model = std::make_unique<DM>(early, vk, m_cm.get(), m_dygr.get(), chip_db());
        return *m_model;
    }
    std::string corner_name(unsigned long i) const { return m_cm->get_model(i).get_debug_string(); }

    std::string m_path;
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_CORNER_MGR> m_cm;
    std::unique_ptr<RTM_DYGR> m_dygr;
    std::unique_ptr<DM> m_model;
    unsigned int m_wire = 0, m_leim = 0, m_leim_site = 0, m_driver = 0;
};

TEST_F(RtmDelayModel, StandInCornersGiveTheDesignsRegisterTimingPerClass)
{
    cfg_set_value("RTM_DELAY_MODEL_VERBOSE", "on");
    const DM& m = build();
    ASSERT_EQ(m_cm->get_num_corners(), 2u);
    // One expected table entry for a class at a corner. LAB_RE at slow shows how tco arises: the
    // register site's 100 maximum plus the bypass deltas 20 and 22 gives 120/122, while the
    // positive minimum deltas 15 and 16 are held to 0 and leave 80. GLOBAL is equal at both
    // corners because it does not come from the corner models. H4 has no data and reads INV, not
    // 0.
    struct ROW
    {
        DM::DELAY_ENUM e;
        unsigned long corner;
        std::vector<int> tsu_th, tco;
    };
    // slow: reg (tco 110/90, tsu 70, th 40), register site (100/80, 60, 35),
    // bypass max rise 20, min rise 15, max fall 22, min fall 16; fast from
    // its own values the same way.
    const ROW rows[] = {
        {DM::FF_DATAIN, 0, {40, 40, 70, 70}, {90, 90, 110, 110}},
        {DM::FF_SCLEAR, 0, {40, 40, 70, 70}, {90, 90, 110, 110}},
        {DM::FF_DATAIN, 1, {25, 25, 45, 45}, {55, 55, 70, 70}},
        {DM::LAB_RE, 0, {35, 35, 60, 60}, {80, 80, 120, 122}},
        {DM::LAB_RE, 1, {22, 22, 40, 40}, {50, 50, 76, 78}},
        {DM::LEIM, 0, {35, 35, 60, 60}, {80, 80, 120, 122}},
        {DM::SCLR_DRIX, 0, {35, 35, 60, 60}, {80, 80, 100, 100}},
        {DM::CARRY_DRIX, 1, {22, 22, 40, 40}, {50, 50, 64, 64}},
        {DM::GLOBAL, 0, {380, 380, -130, -130}, {160, 160, 220, 220}},
        {DM::GLOBAL, 1, {380, 380, -130, -130}, {160, 160, 220, 220}},
        {DM::FF_TDQ_DELTA, 0, {0, 0, 0, 0}, {25, 26, 30, 32}},
        {DM::H4, 0, {INV, INV, INV, INV}, {INV, INV, INV, INV}},
    };
    for (const ROW& r : rows) {
        SCOPED_TRACE(m.delay_enum_string(r.e) + std::string(" corner ") + std::to_string(r.corner));
        EXPECT_EQ(l_fields(m.tsu_th_entry(r.e)[r.corner]), r.tsu_th);
        EXPECT_EQ(l_fields(m.tco_entry(r.e)[r.corner]), r.tco);
    }
    // The register site's share of its element's hop.
    EXPECT_EQ(l_fields(m.tco_delta_entry(DM::LAB_RE)[0]), (std::vector<int>{15, 16, 20, 22}));
    // Holds the parts the clamp kept out of tco: the minimum deltas 15 and 16 were not added,
    // while the maximum deltas went in completely, which leaves 0 here.
    EXPECT_EQ(l_fields(m.pre_tco_delta_entry(DM::LAB_RE)[0]), (std::vector<int>{15, 16, 0, 0}));
    // The wire without its register is the whole hop less the site's delta: 120-15, 125-16, 150-20
    // and 160-22 give 105, 109, 130 and 138.
    EXPECT_EQ(l_fields(m.no_drix_wire_entry(DM::LAB_RE)[0]), (std::vector<int>{105, 109, 130, 138}));
    EXPECT_EQ(l_fields(m.drix_wire_entry(DM::LEIM)[0]), (std::vector<int>{45, 50, 60, 65}));
    // Classes from SCLR_DRIX on have no wire part. Their wire and delta tables hold 0 rather than
    // INV, so adding the delta leaves their base tco unchanged.
    for (int e = DM::SCLR_DRIX; e < DM::NUM_DELAY_ENUMS; ++e)
        for (unsigned long c = 0; c < 2; ++c) {
            const DM::DELAY_ENUM de = static_cast<DM::DELAY_ENUM>(e);
            for (const MC_MICRO_DELAYS* t : {&m.no_drix_wire_entry(de), &m.drix_wire_entry(de), &m.tco_delta_entry(de),
                                             &m.pre_tco_delta_entry(de)})
                EXPECT_EQ(l_fields((*t)[c]), (std::vector<int>{0, 0, 0, 0})) << e;
        }
    // Verbose: one line per corner and the table dump.
    EXPECT_TRUE(rtm_logged("RTM_DELAY_MODEL: " + corner_name(0) + " (is_real_model=Y, is_fully_sampled=Y)"));
    EXPECT_TRUE(rtm_logged("RTM_DELAY_MODEL: " + corner_name(1) + " (is_real_model=Y, is_fully_sampled=Y)"));
    EXPECT_TRUE(rtm_logged("RTM_DELAY_MODEL:"));
    // Each corner's column shows min rise/min fall and then max rise/max fall, with slow first and
    // fast second.
    EXPECT_TRUE(rtm_logged("         LAB_RE [TCO]:      80/  80   120/ 122      50/  50    76/  78"));
    EXPECT_FALSE(m.has_fake_timing_data());
    // Every corner's model may be unloaded by the host.
    EXPECT_TRUE(FDI_TIMING_MODEL::is_unload_allowed("slow"));
    EXPECT_TRUE(FDI_TIMING_MODEL::is_unload_allowed("fast"));
}

TEST_F(RtmDelayModel, ClassificationOfGidsPortsAndSlots)
{
    // With this key on, the developer assertion for an unclassed LEIM becomes a log line, which
    // lets this test reach the fallback class. The next test leaves the key off and sees the same
    // condition end the call.
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    const DM& m = build();
    EXPECT_EQ(m.gid_to_delay_enum(m_wire), DM::LAB_RE);
    // A mux with a register site takes the class of its fan-out, the
    // block's line: the generic LEIM class, without a warning.
    EXPECT_EQ(m.gid_to_delay_enum(m_leim_site), DM::LEIM);
    // A driver has no entry in the element-to-class map, so classifying one is an internal error
    // rather than a fallback. internal_error_text returns the message, or an empty string if
    // nothing was raised.
    EXPECT_EQ(internal_error_text([&] { m.gid_to_delay_enum(m_driver); }), "itr != m_dev_delay_map.end()");
    // A VK LEIM the routing did not class: a developer assertion (here a
    // warning) and the generic class.
    msg_clear_records();
    EXPECT_EQ(m.gid_to_delay_enum(m_leim), DM::LEIM);
    bool warned = false;
    // The location text depends on the device, so the loop looks for the message anywhere within a
    // line instead of comparing whole lines.
    for (const std::string& l : rtm_channel_lines())
        warned |= l.find("Could not find delay type for gid " + m_dygr->get_location_user_string(m_leim)) !=
                  std::string::npos;
    EXPECT_TRUE(warned);

    struct PORT
    {
        int port;
        DM::DELAY_ENUM e;
    };
    for (const PORT& p :
         {PORT{20, DM::FF_DATAIN}, PORT{30, DM::FF_SCLEAR}, PORT{31, DM::FF_SCLEAR}, PORT{8, DM::FF_CE}})
        EXPECT_EQ(m.iterm_to_delay_enum(static_cast<DB_INPUT_PORT_TYPE>(p.port)), p.e) << p.port;
    // Ports are looked up one by one: 20 is known, yet its neighbour 21 is rejected with an error
    // instead of falling into a default class.
    EXPECT_EQ(internal_error_text([&] { m.iterm_to_delay_enum(static_cast<DB_INPUT_PORT_TYPE>(21)); }),
              "Unknown iterm type 21");
    // Comparing addresses shows that the accessor returns the table entry itself and not a copy.
    EXPECT_EQ(&m.get_mc_ble_ff_tco(static_cast<DB_INPUT_PORT_TYPE>(8)), &m.tco_entry(DM::FF_CE));

    struct NAME
    {
        int e;
        const char* name;
    };
    // Values outside the real classes still give a printable name, so logging a bad class cannot
    // fail. 28 gives a different text from 27 and 29, while 0 and 26 are the first and last
    // classes of the dump.
    for (const NAME& n : {NAME{27, "DELAY_UNKNOWN"}, NAME{29, "DELAY_UNKNOWN"}, NAME{28, "UNKNOWN"},
                          NAME{0, "MEDIUM_EMB_RE"}, NAME{26, "GLOBAL"}})
        EXPECT_STREQ(m.delay_enum_string(static_cast<DM::DELAY_ENUM>(n.e)), n.name) << n.e;

    // A slot that is not a routing element reads GLOBAL; corner -1 is the
    // default corner, the corner count is beyond the tables.
    const RTM_DRIX_SLOT none;
    EXPECT_EQ(m.slot_to_delay_enum(none), DM::GLOBAL);
    EXPECT_EQ(m.get_drix_max_tco(none, -1), 220);
    EXPECT_EQ(m.get_drix_th(-1), 380);
    EXPECT_EQ(m.get_drix_tsu_gid(m_wire, -1), 60);
    // The maximum tco lookup reads the rise value: LAB_RE at fast holds 76 rise and 78 fall, and
    // the result is 76.
    EXPECT_EQ(m.get_drix_max_tco_gid(m_wire, 1), 76);
    EXPECT_EQ(l_fields(m.get_mc_pre_drix_tco_delta_gid(m_wire)[1]), (std::vector<int>{9, 10, 0, 0}));
    // Valid corners are 0 and 1, plus -1 for the default. An index equal to the corner count is
    // already an error, both for slots and for gids.
    EXPECT_EQ(internal_error_text([&] { m.get_drix_tco(none, 2); }), "index < s_num_corners");
    EXPECT_EQ(internal_error_text([&] { m.get_drix_tsu_th_gid(m_wire, 2); }), "index < s_num_corners");
}

TEST_F(RtmDelayModel, UnclassedVkLeimIsFatalWhileDeveloperAssertionsAreOnAndOtherFamiliesUseTheElement)
{
    const DM& vk = build();
    // Only part of the message is compared, so the test does not depend on any text around it.
    EXPECT_NE(internal_error_text([&] {
                  vk.gid_to_delay_enum(m_leim);
              }).find("Could not find delay type for gid " + m_dygr->get_location_user_string(m_leim)),
              std::string::npos);
    // This build destroys the model behind vk. Without the VK flag the LEIM map stays empty and
    // the class comes directly from the element kind, so the same gid raises no assertion.
    const DM& other = build(false, false);
    EXPECT_EQ(other.gid_to_delay_enum(m_leim), DM::LEIM);
    EXPECT_TRUE(other.leim_gid_to_delay_enum_map().empty());
}

TEST_F(RtmDelayModel, EarlyRetimingIsSingleCornerGlobalAndUnitDelayZeroesTheOptionRecords)
{
    cfg_set_value("RTM_EARLY_RETIMING_UNIT_DELAY_MODEL", "on");
    const DM& m = build(true);
    // An early build uses one corner although SetUp asks for two, so index 0 is the only valid one
    // here.
    EXPECT_EQ(m_cm->get_num_corners(), 1u);
    EXPECT_EQ(l_fields(m.tco_entry(DM::GLOBAL)[0]), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(l_fields(m.tsu_th_entry(DM::GLOBAL)[0]), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(l_fields(m.get_mc_bypass_ff_delta()[0]), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(FDI_TIMING_MODEL::is_unload_allowed("slow"));

    // The unit-delay key is still on. The post-placement key brings the GLOBAL delays back to
    // 160/220 but leaves the bypass delta at 0, so the two records follow different conditions.
    cfg_set_value("RTM_EARLY_RETIMING_POST_PLACEMENT", "on");
    const DM& post = build(true);
    EXPECT_EQ(l_fields(post.tco_entry(DM::GLOBAL)[0]), (std::vector<int>{160, 160, 220, 220}));
    EXPECT_EQ(l_fields(post.get_mc_bypass_ff_delta()[0]), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(RtmDelayModel, FdiOffGivesGlobalSlotsWhileGidsStillClassify)
{
    cfg_set_value("RTM_USE_FDI", "off");
    const DM& m = build();
    // An empty slot is GLOBAL, whose 220 does not need the device timing models, so the value is
    // the same as with them.
    EXPECT_EQ(m.get_drix_max_tco(RTM_DRIX_SLOT(), 0), 220);
    EXPECT_EQ(m.gid_to_delay_enum(m_wire), DM::LAB_RE);
}

TEST_F(RtmDelayModel, UnloadPermissionFollowsItsKey)
{
    // Must be set before build(), because the permission is given while the model is constructed.
    cfg_set_value("rtm_fdi_allow_timing_model_unload", "off");
    build();
    EXPECT_FALSE(FDI_TIMING_MODEL::is_unload_allowed("slow"));
}

TEST_F(RtmDelayModel, PartlySampledCornerBorrowsTheScaledWireOfTheFullySampledOne)
{
    // Only fast loses the flag, so slow, at index 0, becomes the base from which fast's wire is
    // scaled.
    edit("fast")->set_fully_sampled(false);
    const DM& m = build();
    EXPECT_EQ(m.first_fully_sampled_model(), 0);
    // slow's wire record without register (max 130/138, min 105/109) times
    // fast/slow wire ratios (95/150, 100/160, 75/120, 80/125).
    EXPECT_EQ(l_fields(m.no_drix_wire_entry(DM::LAB_RE)[1]), (std::vector<int>{66, 70, 82, 86}));
    // The delta is fast's own whole hop less the borrowed wire. Max rise: 130 * 95/150 = 82.3,
    // rounded to 82, and 95 - 82 = 13. Min rise: 105 * 75/120 = 65.6, rounded to 66, and 75 - 66 =
    // 9.
    EXPECT_EQ(l_fields(m.tco_delta_entry(DM::LAB_RE)[1]), (std::vector<int>{9, 10, 13, 14}));
    // Index 2 is max rise, since the array runs min rise, min fall, max rise, max fall. The log
    // line below prints the maxima first, so the two orders must not be mixed up.
    EXPECT_FLOAT_EQ(m.wire_scaling_ratio(1)[2], 95.0f / 150.0f);
    EXPECT_FLOAT_EQ(m.wire_scaling_ratio(0)[2], 1.0f);
    // The base factors are in seconds, so 150e-12 printed with three decimals shows as 0.000. The
    // ratios further down have no unit and keep their digits.
    EXPECT_TRUE(rtm_logged("FDI base model scaling factor   : Max Rise 0.000 Max Fall 0.000 min rise 0.000 min fall "
                           "0.000"));
    EXPECT_TRUE(rtm_logged("  FDI Scaling information for " + corner_name(1)));
    EXPECT_TRUE(rtm_logged("    FDI model scaling factor ratio  : Max Rise 0.633 Max Fall 0.625 min rise 0.625 min "
                           "fall 0.640"));
}

TEST_F(RtmDelayModel, WithoutAFullySampledRealModelTheWireTablesStayZero)
{
    edit("slow")->set_fully_sampled(false);
    edit("fast")->set_fully_sampled(false);
    const DM& m = build();
    EXPECT_TRUE(rtm_logged("No fully sampled corner available"));
    // With no base corner there is nothing to scale from: ratios stay at 1 and the deltas at 0.
    // The LAB_RE tco is then just the register site's own 80/100.
    EXPECT_FLOAT_EQ(m.wire_scaling_ratio(1)[0], 1.0f);
    EXPECT_EQ(l_fields(m.tco_delta_entry(DM::LAB_RE)[0]), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(l_fields(m.tco_entry(DM::LAB_RE)[0]), (std::vector<int>{80, 80, 100, 100}));
}

TEST_F(RtmDelayModel, FakeModelIsLoggedAndAZeroScalingBaseKeepsRatioOne)
{
    // One fake corner is enough to set the flag, and the "no fully sampled corner" line appears
    // even though fast has not been changed.
    edit("slow")->set_fake(true);
    const DM& m = build();
    EXPECT_TRUE(m.has_fake_timing_data());
    EXPECT_TRUE(rtm_logged("WARNING: using fake FDI timing data"));
    EXPECT_TRUE(rtm_logged("No fully sampled corner available"));

    // A base scaling component of 0 leaves that ratio at 1.0 with a line.
    auto slow = edit("slow");
    // This edit copies the model already marked fake above, so the mark has to be removed before
    // slow can act as the scaling base.
    slow->set_fake(false);
    // The order is min rise, min fall, max rise, max fall. A zero min rise would make fast's ratio
    // a division by zero, which the model replaces with 1.0 for that component.
    slow->set_scaling_factor({0.0f, 80e-12f, 150e-12f, 160e-12f});
    edit("fast")->set_fully_sampled(false);
    // Drops the first build's lines, so the ratio message found below must come from the second
    // build.
    msg_clear_records();
    const DM& z = build();
    EXPECT_FLOAT_EQ(z.wire_scaling_ratio(1)[0], 1.0f);
    EXPECT_TRUE(rtm_logged("    FDI scaling ratio 0 of " + corner_name(1) + " is not finite; using 1.0"));
}

TEST_F(RtmDelayModel, DelayEstimatorMakesTheWholeWireTheDelta)
{
    // The switch is static and is read during construction. It is turned off right after build()
    // and before the checks, so a failed expectation cannot leave it on for later tests.
    FDI_TIMING_MODEL::set_delay_estimator_enabled(true);
    const DM& m = build();
    FDI_TIMING_MODEL::set_delay_estimator_enabled(false);
    EXPECT_EQ(l_fields(m.no_drix_wire_entry(DM::LAB_RE)[0]), (std::vector<int>{0, 0, 0, 0}));
    // With the wire part at 0, the delta is the entire hop, 120/125/150/160. These are the totals
    // from which the 15/16/20/22 deltas of the normal build are taken.
    EXPECT_EQ(l_fields(m.tco_delta_entry(DM::LAB_RE)[0]), (std::vector<int>{120, 125, 150, 160}));
}

TEST_F(RtmDelayModel, BadHostDataEndsTheBuild)
{
    FDI_TIMING_MODEL::clear_models();
    // With the registry empty the corner lookup finds no model, and construction stops at its null
    // check instead of filling tables from nothing.
    EXPECT_EQ(internal_error_text([&] { build(); }), "fdi[idx] != nullptr");
}

TEST_F(RtmDelayModel, HardCodedDelaysKeyEndsTheBuild)
{
    cfg_set_value("fdi_drix_cell_use_hardcoded_delays", "on");
    EXPECT_EQ(internal_error_text([&] { build(); }), "::cfg_is_on(\"fdi_drix_cell_use_hardcoded_delays\") == false");
}

// Wire records of both register-capable kinds set so that the register
// site's delta is (min, min, max, max) ps at the slow corner.
void l_set_delta(FDI_TIMING_MODEL& m, float min_delta, float max_delta)
{
    for (auto kind : {std::make_pair(DEV_ELEMENT_WIRE, 135), std::make_pair(DEV_ELEMENT_LEIM, 195)}) {
        const FDI_CELL_DELAY v = m.get_cell_delay(kind.second, 0);
        // Deltas are in picoseconds and model values in seconds, hence the 1e-12f. The missing
        // marker is passed through unchanged, because subtracting it would give a meaningless wire
        // delay instead of a missing one.
        auto less = [](float a, float b) { return b == FDI_MISSING_DELAY ? FDI_MISSING_DELAY : a - b * 1e-12f; };
        FDI_WIRE_DELAY w{};
        // Wire records put the maxima first (max rise, max fall, min rise, min fall), unlike
        // MICRO_DELAYS. In get_delay the second argument picks maximum (1) or minimum (0), and 0
        // or 3 as the first picks rise or fall.
        w[0] = less(v.get_delay(0, 1, 0), max_delta);
        w[1] = less(v.get_delay(3, 1, 0), max_delta);
        w[2] = less(v.get_delay(0, 0, 0), min_delta);
        w[3] = less(v.get_delay(3, 0, 0), min_delta);
        m.set_wire_delay(kind.first, w);
    }
}

TEST_F(RtmDelayModel, DeltaRulesClampEveryRoutingClassButTheBlockEntryWire)
{
    l_set_delta(*edit("slow"), 20.0f, -20.0f);
    const DM& m = build();
    // Base tco 80/100 for both classes.
    EXPECT_EQ(l_fields(m.tco_entry(DM::LAB_RE)[0]), (std::vector<int>{80, 80, 80, 80}));
    // For LEIM both clamps apply: the +20 minimum and the -20 maximum are each held to 0, which
    // leaves 80/100. LAB_RE is exempt from the maximum clamp, so its maximum becomes 100 - 20 =
    // 80. The pre-delta table records 20 and -20 for both classes.
    EXPECT_EQ(l_fields(m.tco_entry(DM::LEIM)[0]), (std::vector<int>{80, 80, 100, 100}));
    for (DM::DELAY_ENUM e : {DM::LAB_RE, DM::LEIM})
        EXPECT_EQ(l_fields(m.pre_tco_delta_entry(e)[0]), (std::vector<int>{20, 20, -20, -20}));
}

TEST_F(RtmDelayModel, NoMaxFlagKeepsNegativeMaximumDeltasEverywhere)
{
    cfg_set_value("rtm_tco_delta_max_delay_no_max", "on");
    l_set_delta(*edit("slow"), 20.0f, -20.0f);
    const DM& m = build();
    // With the key on, LEIM behaves as LAB_RE does by default: the maximum is 100 - 20 = 80. The
    // minimum clamp is unaffected, so the +20 still stays out and the minimum remains 80.
    EXPECT_EQ(l_fields(m.tco_entry(DM::LEIM)[0]), (std::vector<int>{80, 80, 80, 80}));
}

TEST_F(RtmDelayModel, NoMinFlagLetsPositiveMinimumDeltasIn)
{
    cfg_set_value("rtm_tco_delta_min_delay_no_min", "on");
    l_set_delta(*edit("slow"), 20.0f, -20.0f);
    const DM& m = build();
    // The minimum becomes 80 + 20 = 100. The maximum clamp still holds -20 to 0, so the maximum
    // keeps its base of 100.
    EXPECT_EQ(l_fields(m.tco_entry(DM::LEIM)[0]), (std::vector<int>{100, 100, 100, 100}));
}

TEST_F(RtmDelayModel, MissingDeltasFollowTheClampRule)
{
    l_set_delta(*edit("slow"), FDI_MISSING_DELAY, FDI_MISSING_DELAY);
    const DM& m = build();
    EXPECT_EQ(l_fields(m.tco_entry(DM::LAB_RE)[0]), (std::vector<int>{INV, INV, INV, INV}));
    // A missing delta is far below zero, so the rule that lifts negative maximum deltas to 0 turns
    // it into 0 and the base 100 remains. The minimum rule only caps positive values, so INV
    // passes through and marks the sum as missing. LAB_RE has no maximum clamp and is missing
    // throughout.
    EXPECT_EQ(l_fields(m.tco_entry(DM::LEIM)[0]), (std::vector<int>{INV, INV, 100, 100}));
    EXPECT_EQ(l_fields(m.pre_tco_delta_entry(DM::LEIM)[0]), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(RtmDelayModel, MissingOperandsOfTheSetupDerivationStayMissing)
{
    auto slow = edit("slow");
    FDI_CELL_DELAY other = slow->get_cell_delay(216, 0);
    // Removes a single operand, max rise, of one cell type. Only the setup rise derived from it
    // becomes INV; setup fall stays 60 and both hold values stay 35, so a missing input does not
    // spoil its whole record.
    other.set_delay(0, 1, 0, FDI_MISSING_DELAY);
    slow->set_cell_delay(216, other);
    const DM& m = build();
    EXPECT_EQ(l_fields(m.tsu_th_entry(DM::SCLR_DRIX)[0]), (std::vector<int>{35, 35, INV, 60}));
}

TEST_F(RtmDelayModel, DumpsFormatEveryClassAndCellType)
{
    const DM& m = build();
    // Created after build(), since the corner count set there decides which indexes of d are
    // valid.
    MC_MICRO_DELAYS d(0);
    d[0] = {1, -2, INV, 40};
    d[1] = {5, 6, 7, 8};
    // Numbers are padded to four characters, but wider ones are not cut: INV takes all its digits
    // and pushes the later columns to the right.
    EXPECT_EQ(m.get_mc_delay_string(d), "   1/  -2  -2147483647/  40       5/   6     7/   8");
    msg_clear_records();
    m.dump();
    const std::vector<std::string> lines = rtm_channel_lines();
    // Two heading lines and then five tables for each of 27 classes: 2 + 135 = 137 lines.
    ASSERT_EQ(lines.size(), 2u + 27u * 5u);
    EXPECT_EQ(lines[0], "RTM_DELAY_MODEL:");
    char header[256];
    // Each corner's column is 20 characters wide (two pairs of 4+1+4 with two spaces between), so
    // the name fields have the same width, and 25 blanks cover the class and table label.
    std::snprintf(header, sizeof header, "%25s%20s    %20s", "", corner_name(0).c_str(), corner_name(1).c_str());
    EXPECT_EQ(lines[1], header);
    EXPECT_EQ(lines[2], "  MEDIUM_EMB_RE [TH/TSU]: " + m.get_mc_delay_string(m.tsu_th_entry(DM::MEDIUM_EMB_RE)));
    EXPECT_EQ(lines.back(), "         GLOBAL [TCO_D]:  " + m.get_mc_delay_string(m.tco_delta_entry(DM::GLOBAL)));

    DM::FDI_MODELS fdi;
    for (const char* c : {"slow", "fast"}) fdi.push_back(registered(c));
    msg_clear_records();
    m.dump_all_cell_delays(fdi);
    const std::vector<std::string> cells = rtm_channel_lines();
    ASSERT_EQ(cells.size(), 235u);
    EXPECT_EQ(cells[0], "All fdi cell delays:");
    EXPECT_EQ(cells[65], " 64:   90/  90   110/ 110      55/  55    70/  70");
}

}  // namespace

namespace {

// LEIMs with register sites added to the design's device and routing: what
// each one drives decides its class; the last fanout wins. Fanouts are read
// without routing-register pairs.
TEST_F(RtmDelayModel, DesignLeimsTakeTheClassOfTheLastBlockEntryTheyDrive)
{
    DEV_DEVICE& dev = *m_session->design().device;
    CDB_RE_ROUTING& routing = m_session->design().atoms->get_routing();
    // Places each new element in the same block, at column 1, row 0, and returns its gid. The flag
    // says whether the element has a register site, which a LEIM needs to be classed.
    auto add = [&](int kind, bool site) { return dev.add_routing_element(1, 0, static_cast<DEV_RE_KIND>(kind), site); };
    const unsigned int to_wire = add(DEV_ELEMENT_LEIM, true), to_pin = add(DEV_ELEMENT_LEIM, true),
                       mixed = add(DEV_ELEMENT_LEIM, true), unused = add(DEV_ELEMENT_LEIM, true),
                       plain = add(DEV_ELEMENT_LEIM, false), held = add(DEV_ELEMENT_LEIM, true);
    const unsigned int wire = add(DEV_ELEMENT_WIRE, true), lsm = add(DEV_ELEMENT_LSM_BLOCK_RE, false),
                       driver = add(DEV_ELEMENT_DRIVER, false);
    // A parent of -1 starts a new route tree; passing a node index hangs the new node below it.
    // The order of the calls fixes the order of the fanouts, which decides the class of mixed.
    const int a = routing.add_element_node(-1, to_wire);
    routing.add_element_node(a, wire);
    const int b = routing.add_element_node(-1, to_pin);
    const CDB_ATOM_NODE* sink = rtm_test_atom(*m_session, "n");
    routing.insert_sink(b, sink->iterms().front().get());
    const int c = routing.add_element_node(-1, mixed);
    // The LSM block comes first and the driver second, so the driver decides and mixed gets the
    // generic LEIM class.
    routing.add_element_node(c, lsm);
    routing.add_element_node(c, driver);
    const int p = routing.add_element_node(-1, plain);
    routing.add_element_node(p, wire);
    // A LEIM that holds a register is classed by what the register drives.
    const int h = routing.add_element_node(-1, held);
    const CDB_ATOM_NODE* reg = rtm_test_atom(*m_session, "q3");
    // The output's present source node is removed first, so that the pair added next is what
    // supplies it. The wire then hangs from pair.second, the register's output side.
    ASSERT_TRUE(routing.erase_source(reg->oterms().front().get()));
    const auto pair = routing.add_drix_pair(h, reg->iterms().front().get(), reg->oterms().front().get());
    routing.add_element_node(pair.second, wire);

    // The map is filled during construction, so the routing has to be complete by now.
    const DM& m = build();
    const auto& map = m.leim_gid_to_delay_enum_map();
    // Returns -1 for a gid the map lacks, which keeps "not classed" apart from every real class,
    // including class 0.
    auto cls = [&](unsigned int gid) { return map.exists(gid) ? static_cast<int>(map.at(gid)) : -1; };
    EXPECT_EQ(cls(to_wire), DM::LAB_RE);
    EXPECT_EQ(cls(to_pin), DM::LEIM);
    EXPECT_EQ(cls(mixed), DM::LEIM);
    EXPECT_EQ(cls(held), DM::LAB_RE);
    // unused has no node in the routing, and plain drives a wire but has no register site. Either
    // is enough to keep a LEIM out of the map.
    EXPECT_EQ(cls(unused), -1);
    EXPECT_EQ(cls(plain), -1);
    EXPECT_EQ(m.gid_to_delay_enum(to_wire), DM::LAB_RE);
    EXPECT_EQ(m.get_drix_max_tco_gid(to_pin, 0), 120);
    // Other families and early retiming leave the map empty.
    EXPECT_TRUE(build(false, false).leim_gid_to_delay_enum_map().empty());
    EXPECT_TRUE(build(true, true).leim_gid_to_delay_enum_map().empty());
}

}  // namespace

namespace {

// The device pass over the route graph: the first block-entry fanout decides
// (the design pass lets the last one decide).
TEST_F(RtmDelayModel, DevicePassTakesTheFirstBlockEntryAndTheNamingCheckReadsThePorts)
{
    DEV_DEVICE& dev = *m_session->design().device;
    CDB_RE_ROUTING& routing = m_session->design().atoms->get_routing();
    auto add = [&](int kind, bool site) { return dev.add_routing_element(1, 0, static_cast<DEV_RE_KIND>(kind), site); };
    const unsigned int mixed = add(DEV_ELEMENT_LEIM, true), lsm = add(DEV_ELEMENT_LSM_BLOCK_RE, false),
                       wire = add(DEV_ELEMENT_WIRE, true), unused = add(DEV_ELEMENT_LEIM, true);
    const int c = routing.add_element_node(-1, mixed);
    routing.add_element_node(c, lsm);
    routing.add_element_node(c, wire);
    // The route graph is separate from the design's routing, so the links are entered in both.
    // Their order matters, because the two passes take opposite ends of the list.
    dev.add_route_fanout(mixed, lsm);
    dev.add_route_fanout(mixed, wire);
    dev.add_route_fanout(mixed, lsm);  // once per pair
    // The repeated link to lsm is ignored and keeps its first position; moved to the end, it would
    // make the first block entry a different one.
    EXPECT_EQ(dev.get_route_fanouts(mixed).size(), 2u);

    const DM& m = build();
    // The design pass during construction sees lsm and then wire, and the last one wins: LAB_RE.
    // The device pass below replaces that entry with LSM_BLOCK_RE, the first one.
    EXPECT_EQ(m.leim_gid_to_delay_enum_map().at(mixed), DM::LAB_RE);
    // build() returns a const reference, while filling the map needs a mutable model.
    DM& model = *m_model;
    model.populate_all_leim_gid_to_delay_enum_map();
    EXPECT_EQ(model.leim_gid_to_delay_enum_map().at(mixed), DM::LSM_BLOCK_RE);
    // The device pass also enters LEIMs that drive nothing, with the generic class. The design
    // pass leaves such an element out of its map.
    EXPECT_EQ(model.leim_gid_to_delay_enum_map().at(unused), DM::LEIM);

    msg_clear_records();
    model.check_leim_mapping();
    EXPECT_TRUE(rtm_logged("Got this for re_index 1: block_type=LAB direction=INPUT port=LEIMD0_0 vs LEIMD0_0"));
    EXPECT_TRUE(rtm_logged("Got this for re_index 79: block_type=LAB direction=INPUT port=LEIMF_9 vs LEIMF_9"));
    // The replaced name no longer agrees with the one the check derives for index 5, so the check
    // stops. The table is static and has to be cleared afterwards, or later tests would see the
    // false name.
    DYGR_ROUTE_INFO::set_port_name(DEV_ELEMENT_LEIM, 5, "LEIMX_0");
    EXPECT_EQ(internal_error_text([&] { model.check_leim_mapping(); }), "leim_type_string == port");
    DYGR_ROUTE_INFO::clear_port_names();
}

// The session records the routed nets' links in the route graph.
TEST_F(RtmDelayModel, SessionRecordsTheRouteGraphFanouts)
{
    const DEV_DEVICE& dev = *m_session->design().device;
    const CDB_RE_ROUTING& routing = m_session->design().atoms->get_routing();
    int links = 0;
    for (int node = 0; node < routing.num_nodes(); ++node) {
        if (!routing.is_valid_node(node) || !routing.is_routing_element(node)) continue;
        for (int f = routing.get_first_child(node); f >= 0; f = routing.get_next_sibling(f)) {
            if (!routing.is_routing_element(f)) continue;
            ++links;
            const std::vector<int>& fanouts = dev.get_route_fanouts(routing.get_gid(node));
            // Fanouts are stored as plain element indexes while the routing returns gids, so the
            // gid bit is masked off before the search.
            EXPECT_NE(std::find(fanouts.begin(), fanouts.end(), static_cast<int>(routing.get_gid(f) & ~DEV_RE_GID_BIT)),
                      fanouts.end());
        }
    }
    // Without this, a session with no routed links would pass because the loop had nothing to
    // check.
    EXPECT_GT(links, 0);
}

}  // namespace

namespace {

std::string l_last_rtm_line()
{
    const std::vector<std::string> lines = rtm_channel_lines();
    return lines.empty() ? "" : lines.back();
}

// The gid check reports every class that lacks a map entry and never stops
// the run by itself.
TEST_F(RtmDelayModel, GidCheckReportsClassesWithoutMapEntries)
{
    const DM& m = build();
    struct CASE
    {
        bool drop_tco, drop_tsu;
        std::vector<std::string> errors;
    };
    const CASE cases[] = {
        {false, false, {}},
        {false, true, {"ERROR: No tsu delay_enum-to-fdi map for LAB_RE"}},
        {true, false, {"ERROR: No tco delay_enum-to-fdi map for LAB_RE"}},
        {true,
         true,
         {"ERROR: No tco delay_enum-to-fdi map for LAB_RE", "ERROR: No tsu delay_enum-to-fdi map for LAB_RE"}},
    };
    for (const CASE& c : cases) {
        // The check takes the maps as arguments, so entries are erased from copies. The model
        // keeps its own maps intact for the next case.
        KTL_HASH_LITE<int, int> tco = m.delay_enum_to_fdi_tco_enum_map(), tsu = m.delay_enum_to_fdi_tsu_enum_map();
        if (c.drop_tco) tco.erase(DM::LAB_RE);
        if (c.drop_tsu) tsu.erase(DM::LAB_RE);
        msg_clear_records();
        bool ok = false;
        // Separates a reported problem from a fatal one: a missing entry must produce log lines
        // and a false result, but no internal error.
        EXPECT_EQ(internal_error_text([&] { ok = m.check_all_valid_gids(tco, tsu); }), "");
        EXPECT_EQ(ok, c.errors.empty());
        std::vector<std::string> errors;
        for (const std::string& l : rtm_channel_lines())
            if (l.rfind("ERROR:", 0) == 0) errors.push_back(l);
        // Compares the full list, so an extra error fails as well, and tco has to be reported
        // before tsu when both are missing.
        EXPECT_EQ(errors, c.errors);
        EXPECT_TRUE(rtm_logged("Checking place block gids"));
        EXPECT_TRUE(rtm_logged("Checking routing gids"));
        EXPECT_EQ(l_last_rtm_line(), c.errors.empty() ? "SUCCESS" : "FAILURE");
    }
}

// Logic-block register sites (kind 643) are classed by their type; the
// placement pass visits every one of them.
TEST_F(RtmDelayModel, GidCheckClassesLogicBlockRegisterSitesByTheirType)
{
    DEV_DEVICE& dev = *m_session->design().device;
    const unsigned int sclr = dev.add_lab_reg_site(1, 0, 0), ena = dev.add_lab_reg_site(1, 0, 1),
                       carry = dev.add_lab_reg_site(1, 0, 2);
    // A register-capable LEIM driving the block-entry wire.
    const unsigned int leim = dev.add_routing_element(1, 0, DEV_RE_KIND_LEIM, true);
    // The device pass reads the route graph, so this link is what gives the new LEIM the class of
    // the wire instead of the generic one.
    dev.add_route_fanout(leim, m_wire);

    const DYGR_PLACE_INFO* place = dev.get_die_info()->get_dygr_die_info()->get_place_info();
    std::vector<unsigned int> visited;
    for (int b = 0; b < place->get_num_place_blocks(); ++b)
        for (const DYGR_PLACE_SITE& s : place->get_place_block_sites(b)) {
            EXPECT_EQ(s.m_is_register_site, s.m_element == DEV_ELEMENT_LAB_DRIX);
            if (s.m_is_register_site) visited.push_back(s.m_gid);
        }
    // Sites are visited in the order they were added, and none is skipped or repeated.
    EXPECT_EQ(visited, (std::vector<unsigned int>{sclr, ena, carry}));
    // Blocks are numbered column by column, so column 1, row 0 has index 1 * rows + 0.
    const std::vector<DYGR_PLACE_SITE> block = place->get_place_block_sites(1 * dev.get_rows());
    // The block lists its logic cells first, then the same number of flip-flops, then the three
    // added register sites. The checks below read the first entry of each of the first two groups
    // and the very last entry.
    ASSERT_EQ(block.size(), static_cast<size_t>(2 * dev.get_sites_per_block() + 3));
    EXPECT_EQ(block.front().m_element, DEV_ELEMENT_LCELL);
    EXPECT_EQ(block[static_cast<size_t>(dev.get_sites_per_block())].m_element, DEV_ELEMENT_LAB_FF);
    EXPECT_EQ(block.back().m_gid, carry);
    EXPECT_EQ((std::vector<int>{block.back().m_x, block.back().m_y, block.back().m_z}), (std::vector<int>{1, 0, 2}));

    // The cast is valid because the object behind the const reference is the fixture's own
    // non-const model.
    DM& m = const_cast<DM&>(build());
    m.populate_all_leim_gid_to_delay_enum_map();
    struct SITE
    {
        unsigned int gid;
        DM::DELAY_ENUM cls;
    };
    for (const SITE& s : {SITE{sclr, DM::SCLR_DRIX}, SITE{ena, DM::CLK_ENA_DRIX}, SITE{carry, DM::CARRY_DRIX}})
        EXPECT_EQ(m.gid_to_delay_enum(s.gid), s.cls) << s.gid;
    msg_clear_records();
    EXPECT_TRUE(m.check_all_valid_gids(m.delay_enum_to_fdi_tco_enum_map(), m.delay_enum_to_fdi_tsu_enum_map()));
    EXPECT_EQ(l_last_rtm_line(), "SUCCESS");
    EXPECT_TRUE(rtm_logged(std::string("Got DRIX on dev_enum ") + dstr_get_debug_string(DEV_ELEMENT_LEIM)));
    EXPECT_TRUE(rtm_logged(std::string("Got NON-DRIX on dev_enum ") + dstr_get_debug_string(DEV_ELEMENT_DRIVER)));
    EXPECT_TRUE(rtm_logged(std::string("Got 'LEIM' DRIX type ") + dstr_get_debug_string(DEV_ELEMENT_WIRE)));

    // The pass reaches each site: a type the model does not know ends it.
    dev.set_lab_reg_type(carry, 7);
    EXPECT_EQ(internal_error_text([&] {
                  m.check_all_valid_gids(m.delay_enum_to_fdi_tco_enum_map(), m.delay_enum_to_fdi_tsu_enum_map());
              }),
              "Unknown FF drix type 7 for " + m_dygr->get_location_user_string(carry));
}

// With the INI key on, construction runs the checks, except in early
// retiming. The key is read once per process, so this runs in a fresh one.
TEST_F(RtmDelayModel, CheckKeyRunsTheDeviceChecksOutsideEarlyRetiming)
{
    // The threadsafe style starts the test binary again for the child process. A plain fork would
    // inherit the key's value if an earlier test had already caused it to be read.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child reports through its exit code, since expectations that fail there would not reach
    // the parent's results. The early build goes first and must log no check. Records are cleared
    // before the normal build, so the lines found afterwards can only come from that one.
    EXPECT_EXIT(
        {
            cfg_set_value("rtm_delay_model_check_all_dev_enums", "on");
            msg_clear_records();
            build(true);
            const bool early_quiet = !rtm_logged("Checking place block gids");
            msg_clear_records();
            build();
            const bool checked = rtm_logged("Got this for re_index 79: block_type=LAB direction=INPUT port=LEIMF_9 vs "
                                            "LEIMF_9") &&
                                 rtm_logged("Checking routing gids") && rtm_logged("SUCCESS");
            std::exit(early_quiet && checked ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
