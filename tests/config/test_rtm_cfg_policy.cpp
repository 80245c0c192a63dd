// The per-run option policy: RTM_CFG::reload_ksf over the run mode, the
// project-settings snapshot, the host's flow flags, the device family and
// the INI.
//
// Every case starts from the built-in option state with an empty INI. INI
// keys are set as if they had been read before the run (followed by a
// refresh), since the policy's conditions read the values of the previous
// refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/rtm_env/rtm_env.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"

namespace {

using CFG = RTM_CFG;
using INI = std::vector<std::pair<std::string, std::string>>;

// The case labels below say "mode 2" where the table uses RACAD.
constexpr RTM_CFG::CFG_MODE EARLY = RTM_CFG::CFG_MODE_EARLY_RTM;
constexpr RTM_CFG::CFG_MODE RACAD = RTM_CFG::CFG_MODE_RACAD;
constexpr RTM_CFG::CFG_MODE DEPOP = RTM_CFG::CFG_MODE_DEPOPULATION;
constexpr RTM_CFG::CFG_MODE POST_FIT = RTM_CFG::CFG_MODE_POST_FIT_RTM;

// The options, the INI store, the current device and the KHD root are static or global and outlive
// a test, so each test starts from fresh_case and points the globals at this fixture's own
// objects.
class RtmCfgPolicy : public ::testing::Test
{
protected:
    // m_ksf takes the address of m_facade, which is declared earlier and therefore already
    // constructed. Keep that declaration order.
    RtmCfgPolicy() : m_device(3, 1, 1), m_ksf(&m_facade, true) {}

    void SetUp() override
    {
        // lines() and the helpers built on it read back what the run posts under this same tag.
        msg_set_debug_channel("rtm", 2);
        // The chip entry keeps a pointer to a fixture member. A test that binds another netlist
        // has to bind this one again, because fresh_case does not.
        chip_db_entry()->set_atom_netlist(&m_atoms);
        DMGR_UTILITY::set_current_device(&m_device);
        fresh_case();
    }
    void TearDown() override
    {
        // m_device dies with the fixture, so the global pointer is dropped first and cannot dangle
        // into the next test.
        DMGR_UTILITY::set_current_device(nullptr);
        cfg_clear_all();
    }

    // Built-in option state, empty INI, a snapshot of a project that
    // optimises hold, a non-HT device without PR partitions.
    void fresh_case()
    {
        // The order matters: the INI is emptied and the options reset before the refresh, so the
        // refresh finds no key left over from an earlier case.
        cfg_clear_all();
        CFG::reset_all_cfgs();
        CFG::refresh_all_cfgs();
        // The whole snapshot is replaced, which drops every project flag of the previous case and
        // points it back at m_facade. Changes to m_ksf must therefore come after fresh_case.
        m_ksf = RTM_KSF(&m_facade, true);
        // With this flag off a run disables both static and dynamic hold constraints, which would
        // hide what the other hold inputs do.
        m_ksf.m_optimize_hold = true;
        // The tests use 27 as the non-HT family and 28 as the HT one.
        m_device.get_basic_info()->set_family_enum(27);
        KHD_ROOT::get()->reset();
        msg_clear_records();
    }

    // Keys are added to those already set and none is removed; only fresh_case empties the INI.
    // Without the refresh the options would still hold the values from before these keys, and the
    // conditions of the next reload would be judged on those.
    static void set_ini(const INI& ini)
    {
        for (const auto& kv : ini) cfg_set_value(kv.first, kv.second);
        CFG::refresh_all_cfgs();
    }

    // The records are cleared first, so the line helpers see only the latest run, even when a test
    // reloads several times. Note that unit_test and env are in the opposite order to reload_ksf,
    // which lets most callers leave env out.
    void reload(RTM_CFG::CFG_MODE mode, bool unit_test = false, RTM_ENV* env = nullptr)
    {
        msg_clear_records();
        CFG::reload_ksf(&m_ksf, mode, env, unit_test);
    }

    // The expression of the internal error a reload raises.
    std::string reload_error(RTM_CFG::CFG_MODE mode, bool unit_test = false, RTM_ENV* env = nullptr)
    {
        // Only internal errors are turned into text; any other exception passes through and fails
        // the test. A run that completes gives the marker string at the end, so "no error" can be
        // compared like any expression.
        try {
            reload(mode, unit_test, env);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            // A non-fatal check is needed here: gtest's ASSERT macros return without a value and
            // do not compile in a function that returns a string.
            EXPECT_EQ(e.sub_system(), "RTM");
            return e.expression();
        }
        return "<no internal error>";
    }

    // Lines of other tags are left out and posting order is kept, which the exact vector
    // comparisons in the tests rely on.
    static std::vector<std::string> lines()
    {
        std::vector<std::string> texts;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "rtm") texts.push_back(line.text);
        return texts;
    }
    // Matches a substring, so a test can pick out one family of messages, for example "Running ",
    // and compare the complete list.
    static std::vector<std::string> lines_with(const std::string& part)
    {
        std::vector<std::string> texts;
        for (const std::string& line : lines())
            if (line.find(part) != std::string::npos) texts.push_back(line);
        return texts;
    }
    // Matches the whole text of a line, unlike lines_with; a message with one differing flag
    // letter does not count.
    static bool posted(const std::string& text)
    {
        const std::vector<std::string> all = lines();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    // Walks the entries of m_facade only. The other facades that
    // MissingHostObjectsAreInternalErrors builds are not reached through here.
    CDB_CHIP_DB_ENTRY* chip_db_entry()
    {
        return m_facade.get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry();
    }

    CMP_FACADE m_facade;
    CDB_ATOM_NETLIST m_atoms;
    DEV_DEVICE m_device;
    RTM_KSF m_ksf;
};

// ---------------------------------------------------------------------------
// RAMs and DSPs
// ---------------------------------------------------------------------------

TEST_F(RtmCfgPolicy, RamAndDspRetimingByModeAndPowerUp)
{
    // Each row gives one run's inputs, then the three option values and the posted lines expected
    // after it.
    struct CASE
    {
        const char* what;
        RTM_CFG::CFG_MODE mode;
        bool dont_care;   // the project allows power-up don't-care
        bool ksf_retime;  // the project retimes RAMs and DSPs
        INI ini;
        bool rams, roms, dsps;
        std::vector<std::string> posted;  // every line naming retime_all_rams, in order
    };
    // Shared by the two rows that end in power-up care: one in POST_FIT, and one in RACAD with
    // marking switched off. All four flags print as F because the line shows the values after
    // forcing.
    const std::string care = "In power-up CARE mode no retime on rams/roms/dsps: "
                             "retime_all_rams=F retime_roms=F retime_rams=F retime_dsps=F";
    // The first two rows differ only in dont_care: RTM_RETIME_RAMS=on stays true with it and
    // becomes false without it. In the RACAD row with RTM_RETIME_DSPS=on, the first line still
    // prints retime_dsps=T and the second prints F, so the settings are posted before they are
    // turned off. In the last row the general RTM_RETIME_RAMS=on is lost and only the early-only
    // DSP switch counts.
    const CASE cases[] = {
        {"INI survives with don't-care",
         POST_FIT,
         true,
         false,
         {{"RTM_RETIME_RAMS", "on"}},
         true,
         false,
         false,
         {"INI settings for tesso-retimer: retime_all_rams=F retime_roms=F retime_rams=T retime_dsps=F"}},
        {"power-up care forces off", POST_FIT, false, false, {{"RTM_RETIME_RAMS", "on"}}, false, false, false, {care}},
        {"project settings are mode defaults",
         POST_FIT,
         true,
         true,
         {},
         true,
         true,
         true,
         {"INI settings for tesso-retimer: retime_all_rams=F retime_roms=T retime_rams=T retime_dsps=T"}},
        {"mode 2 ignores project settings, posts nothing", RACAD, true, true, {}, false, false, false, {}},
        {"mode 2 turns INI values off",
         RACAD,
         true,
         false,
         {{"RTM_RETIME_DSPS", "on"}},
         false,
         false,
         false,
         {"INI settings: retime_all_rams=F retime_roms=F retime_rams=F retime_dsps=T",
          "In RACAD mode no retime on rams/roms/dsps: retime_all_rams=F retime_roms=F retime_rams=F "
          "retime_dsps=F"}},
        {"mode 2 unmarked follows power-up",
         RACAD,
         false,
         false,
         {{"RTM_RACAD_MARK_DSP_RAM_AS_DT", "off"}, {"RTM_RETIME_RAMS", "on"}},
         false,
         false,
         false,
         {care}},
        {"early retiming has its own switches",
         EARLY,
         true,
         true,
         {{"RTM_RETIME_RAMS_EARLY_RTM_ONLY", "on"}},
         true,
         true,
         false,
         {"INI settings for early retimer: retime_all_rams=F retime_roms=T retime_rams=T retime_dsps=F "
          "retime_fp_dsp_chains=F",
          "INI settings for tesso-retimer: retime_all_rams=F retime_roms=T retime_rams=T retime_dsps=F"}},
        {"early retiming without its switches",
         EARLY,
         true,
         false,
         {{"RTM_RETIME_RAMS", "on"}, {"RTM_RETIME_DSPS_EARLY_RTM_ONLY", "on"}},
         false,
         false,
         true,
         {"INI settings for early retimer: retime_all_rams=F retime_roms=F retime_rams=F retime_dsps=T "
          "retime_fp_dsp_chains=T",
          "INI settings for tesso-retimer: retime_all_rams=F retime_roms=F retime_rams=F retime_dsps=T"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come first: it empties the INI and replaces m_ksf, so it would undo the lines
        // that follow.
        fresh_case();
        set_ini(c.ini);
        m_ksf.m_allow_power_up_dont_care = c.dont_care;
        // One column drives both project settings, so a row switches RAMs and DSPs together.
        m_ksf.m_retime_rams = c.ksf_retime;
        m_ksf.m_retime_dsps = c.ksf_retime;
        reload(c.mode);
        EXPECT_EQ(CFG::RTM_RETIME_RAMS.m_value, c.rams);
        EXPECT_EQ(CFG::RTM_RETIME_ROMS.m_value, c.roms);
        EXPECT_EQ(CFG::RTM_RETIME_DSPS.m_value, c.dsps);
        // No row turns this option on, which matches the retime_all_rams=F in every expected line.
        EXPECT_FALSE(CFG::RTM_RETIME_ALL_RAMS.m_value);
        // Comparing whole vectors also checks the order and catches extra lines; an empty list
        // means that nothing naming this option may be posted.
        EXPECT_EQ(lines_with("retime_all_rams="), c.posted);
    }
}

TEST_F(RtmCfgPolicy, HighEffortPostsTheRamAndDspSettingsOutsideMode2)
{
    // Don't-care is allowed here so that the run does not take the power-up care path, which posts
    // its own line with the same flags.
    m_ksf.m_high_performance_effort = true;
    m_ksf.m_allow_power_up_dont_care = true;
    // This option shows as retime_fp_dsp_chains=T at the end of the line. The other flags are all
    // F, so high effort posts the line even when no RAM, ROM or DSP retiming is on.
    set_ini({{"RTM_RETIME_FP_DSP_CHAINS", "on"}});
    reload(DEPOP);
    EXPECT_TRUE(posted("INI settings for tesso-retimer (aggressive performance or high effort mode): "
                       "retime_all_rams=F retime_roms=F retime_rams=F retime_dsps=F retime_fp_dsp_chains=T"));
    // Only the mode changes. reload has dropped the DEPOP records, so an empty result speaks for
    // the RACAD run alone.
    reload(RACAD);
    EXPECT_TRUE(lines_with("high effort").empty());
}

// ---------------------------------------------------------------------------
// Device and effort
// ---------------------------------------------------------------------------

TEST_F(RtmCfgPolicy, DeviceFamilyAndEffort)
{
    // A row pairs family, unit-test flag, effort and mode with the settings derived from them.
    struct CASE
    {
        int family;
        bool unit_test;
        bool high_effort;
        RTM_CFG::CFG_MODE mode;
        int cost, cost_exp;
        bool fmax_cap, depop_power_up_care, mcf_slack_allocation;
        float router_scaling;
    };
    // High effort gives 640/24 on family 28 and 256/44 on 27; without it both give 16/14. The Fmax
    // cap is on for 27 except with high effort in POST_FIT, and off in the rows for 28. The
    // unit-test row has family 28 but gets exactly the values of the second row, which has family
    // 27.
    const CASE cases[] = {
        {28, false, true, POST_FIT, 640, 24, false, false, true, 0.85f},
        {27, false, true, POST_FIT, 256, 44, false, true, false, 0.95f},
        {27, false, true, RACAD, 256, 44, true, true, false, 0.95f},
        {28, true, true, POST_FIT, 256, 44, false, true, false, 0.95f},  // never HT in a unit test
        {28, false, false, POST_FIT, 16, 14, false, false, true, 0.85f},
        {27, false, false, POST_FIT, 16, 14, true, true, false, 0.95f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << c.family << " unit_test " << c.unit_test << " effort "
                                        << c.high_effort << " mode " << c.mode);
        fresh_case();
        m_device.get_basic_info()->set_family_enum(c.family);
        m_ksf.m_high_performance_effort = c.high_effort;
        reload(c.mode, c.unit_test);
        // With an empty INI the mode default and the value agree. Checking both shows that the
        // cost arrives as a default, which an INI key could still override, and not as a forced
        // value.
        EXPECT_EQ(CFG::RTM_FLOW_RETIMER_SETUP_COST.m_mode_default, c.cost);
        EXPECT_EQ(CFG::RTM_FLOW_RETIMER_SETUP_COST.m_value, c.cost);
        EXPECT_EQ(CFG::RTM_FLOW_RETIMER_SETUP_COST_EXP.m_value, c.cost_exp);
        EXPECT_EQ(CFG::RTM_FLOW_USE_FMAX_CAP.m_value, c.fmax_cap);
        EXPECT_EQ(CFG::RTM_DEPOPULATE_POWER_UP_CARE.m_value, c.depop_power_up_care);
        EXPECT_EQ(CFG::RTM_RACAD_RUN_MCF_RACAD_FOR_SLACK_ALLOCATION.m_value, c.mcf_slack_allocation);
        // Compared with gtest's float tolerance, because 0.85 and 0.95 have no exact binary form.
        EXPECT_FLOAT_EQ(CFG::RTM_RACAD_MCF_ROUTER_SCALING_FACTOR.m_value, c.router_scaling);
    }
}

TEST_F(RtmCfgPolicy, HtPowerUpDefaultsUnlessNoInitialisationFlow)
{
    // The reloads below run one after another without fresh_case, so each must work out its
    // options again from the current inputs.
    m_device.get_basic_info()->set_family_enum(28);
    reload(POST_FIT);
    EXPECT_TRUE(CFG::RTM_DRIX_POWER_UP_HIGH.m_value);
    EXPECT_TRUE(CFG::RTM_ENABLE_POWER_UP_CARE_CONSTRAINTS.m_value);
    reload(DEPOP);
    EXPECT_TRUE(CFG::RTM_DRIX_POWER_UP_HIGH.m_value);
    // Between these two modes only the care constraints differ; the DRIX power-up default stays on
    // in both.
    EXPECT_FALSE(CFG::RTM_ENABLE_POWER_UP_CARE_CONSTRAINTS.m_value);

    // The project flag outweighs the HT default: power-up high goes off although the family is
    // still 28, and c-cycle retiming comes on, which in turn forces the initial condition off.
    m_ksf.m_enable_no_drix_initialization_flow = true;
    reload(POST_FIT);
    EXPECT_FALSE(CFG::RTM_DRIX_POWER_UP_HIGH.m_value);
    EXPECT_TRUE(CFG::RTM_ENABLE_CCYCLE_RETIMING.m_value);
    EXPECT_FALSE(CFG::RTM_ENABLE_INITIAL_CONDITION.m_value);  // forced by c-cycle retiming
}

// ---------------------------------------------------------------------------
// Forced values
// ---------------------------------------------------------------------------

TEST_F(RtmCfgPolicy, PrPartitionForcesInitialConditionOffUntilTheNextRefresh)
{
    struct CASE
    {
        bool pr_partition;
        bool unit_test;
        bool expected;
    };
    // The second row has a partition but runs as a unit test, and the option stays on. The third
    // shows that without a partition nothing is forced.
    const CASE cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "pr " << c.pr_partition << " unit_test " << c.unit_test);
        fresh_case();
        // The INI asks for on, so a false result can only come from the forcing.
        set_ini({{"RTM_ENABLE_INITIAL_CONDITION_ILLEGAL_POF_IF_OFF", "on"}});
        KHD_ROOT::get()->get_design("")->set_has_pr_partition(c.pr_partition);
        reload(POST_FIT, c.unit_test);
        EXPECT_EQ(CFG::RTM_ENABLE_INITIAL_CONDITION.m_value, c.expected);
    }
    // A refresh between runs (the "rtm_cfg" command) gives the INI value back
    // until the next reload.
    KHD_ROOT::get()->get_design("")->set_has_pr_partition(true);
    // The INI still holds the value from the last row, so the partition is the only input that has
    // changed.
    reload(POST_FIT);
    EXPECT_FALSE(CFG::RTM_ENABLE_INITIAL_CONDITION.m_value);
    // The forced value lives only in the option and is not written to the INI, so a refresh brings
    // back true. The policy must therefore force it again on each reload.
    CFG::refresh_all_cfgs();
    EXPECT_TRUE(CFG::RTM_ENABLE_INITIAL_CONDITION.m_value);
    reload(POST_FIT);
    EXPECT_FALSE(CFG::RTM_ENABLE_INITIAL_CONDITION.m_value);
}

TEST_F(RtmCfgPolicy, ForcedValuesBeatIniValues)
{
    // A row names the single option it checks by pointer. The options are static members, so the
    // pointer stays valid across fresh_case and shows the value after the reload.
    struct CASE
    {
        const char* what;
        INI ini;
        std::function<void(RTM_KSF&)> project;
        RTM_CFG::CFG_MODE mode;
        RTM_CFG_BOOL* option;
        bool expected;
    };
    // For rows that need no change to the project snapshot.
    auto none = [](RTM_KSF&) {};
    // In most rows the INI asks for the opposite of the expected value, for example
    // RTM_ENABLE_FINAL_RESOLUTION=off and expected true, so a pass proves that the policy won. The
    // two dump rows work differently: the same key is set in two modes, and the statistics option
    // follows it in POST_FIT but not in DEPOP.
    const CASE cases[] = {
        {"hold off drops the union",
         {{"RTM_UNION_SETUP_HOLD", "on"}},
         [](RTM_KSF& k) { k.m_optimize_hold = false; },
         POST_FIT,
         &CFG::RTM_UNION_SETUP_HOLD,
         false},
        {"power-up care drops hybrid",
         {{"RTM_ENABLE_CCYCLE_HYBRID_RETIMING", "on"}},
         none,
         POST_FIT,
         &CFG::RTM_ENABLE_CCYCLE_HYBRID_RETIMING,
         false},
        {"debug needs final resolution",
         {{"RTM_ENABLE_FINAL_RESOLUTION", "off"}, {"RTM_DEBUG_FINAL_RESOLUTION", "on"}},
         none,
         POST_FIT,
         &CFG::RTM_ENABLE_FINAL_RESOLUTION,
         true},
        {"early retiming has no static setup",
         {{"RTM_STATIC_SETUP_ENABLE", "on"}},
         none,
         EARLY,
         &CFG::RTM_STATIC_SETUP_ENABLE,
         false},
        {"extended cut transfers",
         {{"RTM_VARIABLE_LATENCY_NODE_NOT_ALWAYS_REG", "off"}},
         none,
         POST_FIT,
         &CFG::RTM_VARIABLE_LATENCY_NODE_NOT_ALWAYS_REG,
         true},
        {"no extended cut transfers in prediction",
         {{"RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS", "off"},
          {"RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS_RACAD", "on"}},
         none,
         RACAD,
         &CFG::RTM_VARIABLE_LATENCY_EXTENDED_CUT_TRANSFERS_RACAD,
         false},
        {"unloading needs the clock map cache",
         {{"RTM_CLOCK_MAP_PRE_CACHE", "off"}, {"RTM_UNLOAD_DYGR", "on"}},
         none,
         DEPOP,
         &CFG::RTM_CLOCK_MAP_PRE_CACHE,
         true},
        {"formal verification",
         {{"RTM_ENABLE_ONESPIN_FV", "off"}},
         [](RTM_KSF& k) { k.m_enable_formal_verification = true; },
         POST_FIT,
         &CFG::RTM_ENABLE_ONESPIN_FV,
         true},
        {"no retiming across logic",
         {{"RTM_AMM_IGNORE_DONT_RETIME", "off"}, {"RTM_NO_RETIME_ACROSS_LOGIC", "on"}},
         none,
         POST_FIT,
         &CFG::RTM_AMM_IGNORE_DONT_RETIME,
         true},
        {"retimed-node dump",
         {{"RTM_DUMP_RETIMED_NODES", "on"}},
         none,
         POST_FIT,
         &CFG::RTM_PRINT_R_VALUE_STATS_DEBUG,
         true},
        {"retimed-node dump outside post-fit",
         {{"RTM_DUMP_RETIMED_NODES", "on"}},
         none,
         DEPOP,
         &CFG::RTM_PRINT_R_VALUE_STATS_DEBUG,
         false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_case();
        set_ini(c.ini);
        // Applied after fresh_case, which would otherwise overwrite the change, and before the
        // reload that reads the snapshot.
        c.project(m_ksf);
        reload(c.mode);
        EXPECT_EQ(c.option->m_value, c.expected);
    }
}

TEST_F(RtmCfgPolicy, OneSpinTurnsOffRamAndDspRetiming)
{
    // The expected values cover OneSpin itself, RAM retiming and c-cycle retiming, because the
    // REWIND keys spare different parts of them.
    struct CASE
    {
        INI ini;
        bool skyhop;
        bool onespin, rams, ccycle;
        const char* onespin_line;  // null: not posted
    };
    // Both kinds of retiming are requested in every row, so a false value means that the run took
    // it away.
    const INI retime = {{"RTM_RETIME_RAMS", "on"}, {"RTM_ENABLE_CCYCLE_RETIMING", "on"}};
    INI extra = retime;
    // With this key both RAM and c-cycle retiming survive. The OneSpin line is still posted, but
    // with retime_rams=T.
    extra.emplace_back("RTM_USING_REWIND_FOR_FV_EXTRA", "on");
    INI rewind = retime;
    // With this key only c-cycle retiming survives; RAMs are still turned off.
    rewind.emplace_back("RTM_USING_REWIND_FOR_FV", "on");
    const CASE cases[] = {
        {retime, false, true, false, false,
         "In OneSpin mode no retime on rams/roms/dsps: retime_all_rams=F retime_roms=F retime_rams=F "
         "retime_dsps=F"},
        {rewind, false, true, false, true,
         "In OneSpin mode no retime on rams/roms/dsps: retime_all_rams=F retime_roms=F retime_rams=F "
         "retime_dsps=F"},
        {extra, false, true, true, true,
         "In OneSpin mode no retime on rams/roms/dsps: retime_all_rams=F retime_roms=F retime_rams=T "
         "retime_dsps=F"},
        {retime, true, false, true, true, nullptr},  // not in a Skyhop compile
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "skyhop " << c.skyhop << " ini " << c.ini.size());
        fresh_case();
        set_ini(c.ini);
        m_ksf.m_enable_formal_verification = true;
        // Without this the power-up care rule would turn RAM retiming off by itself, and the rows
        // that expect it to stay on would fail.
        m_ksf.m_allow_power_up_dont_care = true;
        // The last row differs from the first only in this flag. It keeps OneSpin off, and so both
        // kinds of retiming stay on.
        m_ksf.m_is_skyhop_flow = c.skyhop;
        reload(POST_FIT);
        EXPECT_EQ(CFG::RTM_ENABLE_ONESPIN_FV.m_value, c.onespin);
        EXPECT_EQ(CFG::RTM_RETIME_RAMS.m_value, c.rams);
        EXPECT_EQ(CFG::RTM_ENABLE_CCYCLE_RETIMING.m_value, c.ccycle);
        const std::vector<std::string> onespin = lines_with("OneSpin");
        // The null test also protects the comparison below, since a std::string must not be built
        // from a null pointer.
        if (c.onespin_line == nullptr)
            EXPECT_TRUE(onespin.empty());
        else
            EXPECT_EQ(onespin, std::vector<std::string>{c.onespin_line});
    }
}

TEST_F(RtmCfgPolicy, AtomThresholdTriggersTheUnloadOptions)
{
    // One expected value serves three options, which must switch together.
    struct CASE
    {
        bool enable;
        int threshold;
        int atoms;  // -1: the chip entry has no netlist
        bool unit_test;
        bool expected;
    };
    // The threshold is reached at equality: with 3, two atoms give false, while three and four
    // give true. A threshold of -1 disables the trigger even with 4 atoms, but 0 is valid and is
    // met by an empty netlist. A unit-test run and a chip entry without a netlist both leave the
    // options off.
    const CASE cases[] = {
        {true, 3, 3, false, true},   {true, 3, 2, false, false}, {true, 3, 4, false, true}, {false, 3, 3, false, false},
        {true, -1, 4, false, false}, {true, 0, 0, false, true},  {true, 3, 3, true, false}, {true, 1, -1, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "enable " << c.enable << " threshold " << c.threshold << " atoms " << c.atoms
                                        << " unit_test " << c.unit_test);
        fresh_case();
        set_ini({{"RTM_UNLOAD_ATOM_THRESHOLD_ENABLE", c.enable ? "on" : "off"},
                 {"RTM_UNLOAD_ATOM_THRESHOLD", std::to_string(c.threshold)}});
        // Lives for one pass of the loop only, so the chip entry holds a stale pointer from the
        // end of a pass until the next binding. Nothing may read the netlist in between.
        CDB_ATOM_NETLIST atoms;
        // For -1 the loop body does not run, and the next line then binds null instead of this
        // empty netlist. That keeps "no netlist" apart from "no atoms".
        for (int i = 0; i < c.atoms; ++i) atoms.create_atom(CDB_ATOM_KIND_FF, "r" + std::to_string(i));
        chip_db_entry()->set_atom_netlist(c.atoms < 0 ? nullptr : &atoms);
        reload(DEPOP, c.unit_test);
        EXPECT_EQ(CFG::RTM_UNLOAD_DYGR.m_value, c.expected);
        EXPECT_EQ(CFG::RTM_UNLOAD_U2B2_PORT_MAP_DB.m_value, c.expected);
        // The cache follows because unloading needs it, the same dependency that
        // ForcedValuesBeatIniValues checks with an INI value.
        EXPECT_EQ(CFG::RTM_CLOCK_MAP_PRE_CACHE.m_value, c.expected);
    }
    // The last netlist of the loop is gone by now, so the entry is pointed back at the fixture's
    // own.
    chip_db_entry()->set_atom_netlist(&m_atoms);
}

TEST_F(RtmCfgPolicy, DepopulationSanityChecks)
{
    struct CASE
    {
        bool by_instance;
        bool post_placement;
        bool unit_test;
        bool expected;
    };
    // Either by-instance depopulation or post-placement retiming is enough to turn the checks off.
    // In a unit-test run by-instance has no effect, and the checks stay on.
    const CASE cases[] = {{false, false, false, true},
                          {true, false, false, false},
                          {false, true, false, false},
                          {true, false, true, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "by_instance " << c.by_instance << " post_placement " << c.post_placement
                                        << " unit_test " << c.unit_test);
        fresh_case();
        // This setting belongs to the facade, which fresh_case does not reset, so every row has to
        // write it, false included.
        m_facade.get_drix_settings().m_depopulation_by_instance = c.by_instance;
        set_ini({{"RTM_EARLY_RETIMING_POST_PLACEMENT", c.post_placement ? "on" : "off"}});
        reload(DEPOP, c.unit_test);
        EXPECT_EQ(CFG::RTM_DEPOP_SANITY_CHECKS.m_value, c.expected);
    }
}

TEST_F(RtmCfgPolicy, MissingHostObjectsAreInternalErrors)
{
    // Each facade lacks one link of the chain from action point to database entries to chip entry,
    // one level deeper each time. Everything above the gap is present, so the run must stop at
    // exactly that check.
    CMP_FACADE no_cmp_entry;
    no_cmp_entry.remove_cmp_action_point_instance();
    CMP_FACADE no_db_entries;
    no_db_entries.get_cmp_action_point_instance()->remove_db_entries();
    CMP_FACADE no_chip_entry;
    no_chip_entry.get_cmp_action_point_instance()->get_db_entries()->remove_chip_db_entry();
    const std::pair<CMP_FACADE*, const char*> cases[] = {
        {&no_cmp_entry, "cmp_action_point_instance != NULL"},
        {&no_db_entries, "db_entries != NULL"},
        {&no_chip_entry, "chip_db_entry != NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        fresh_case();
        // Set after fresh_case, which points the snapshot back at the complete facade.
        m_ksf.m_facade = c.first;
        EXPECT_EQ(reload_error(POST_FIT), c.second);
        // The same broken facade raises nothing in a unit-test run, so such runs must not depend
        // on these host objects.
        EXPECT_EQ(reload_error(POST_FIT, true), "<no internal error>");
    }

    // The device is asked only outside unit tests.
    fresh_case();
    // fresh_case has just restored the complete facade, so the device is the only thing missing.
    // It does not set the current device, hence the null is set after it.
    DMGR_UTILITY::set_current_device(nullptr);
    EXPECT_EQ(reload_error(POST_FIT), "device != nullptr");
    EXPECT_EQ(reload_error(POST_FIT, true), "<no internal error>");
}

// ---------------------------------------------------------------------------
// Hold: Skyhop, flow flags and the project's hold optimisation
// ---------------------------------------------------------------------------

TEST_F(RtmCfgPolicy, SkyhopHoldAndFlowFlags)
{
    // The inputs are the Skyhop flag, the two flow flags, the INI and the project's hold setting.
    // The outputs are mode defaults, except flow_retimer, which is checked as a value.
    struct CASE
    {
        const char* what;
        bool skyhop;
        bool relaxed, strict;  // flow flags of the run context
        INI ini;
        bool optimize_hold;
        bool dynamic_off, static_off, relax, flow_retimer;  // mode defaults
        std::vector<std::string> posted;                    // every "Running ..." line, in order
    };
    const std::string skyhop_hold_off = "Running Skyhop with Hold = Off (Static and Dynamic)";
    // The rows pin an order in which later steps overwrite earlier ones: Skyhop, post placement,
    // the flow flags, then the project's hold setting. In "strict beats skyhop" both lines are
    // posted, yet both disable defaults end up false. In "no hold optimisation beats strict" they
    // end up true again, because the project setting is applied last. Relaxed turns off static
    // constraints, whereas post placement turns off dynamic ones; both set the relax default.
    const CASE cases[] = {
        {"plain", false, false, false, {}, true, false, false, false, true, {}},
        {"skyhop turns hold off", true, false, false, {}, true, true, true, false, true, {skyhop_hold_off}},
        {"fmorl off keeps hold",
         true,
         false,
         false,
         {{"fmorl_finalize_spar_flow", "off"}},
         true,
         false,
         false,
         false,
         true,
         {}},
        {"strict beats skyhop",
         true,
         false,
         true,
         {},
         true,
         false,
         false,
         false,
         true,
         {skyhop_hold_off, "Running SPAR_FLOW__STRICT_RETIMER"}},
        {"relaxed", false, true, false, {}, true, false, true, true, true, {"Running SPAR_FLOW__RELAXED_RETIMER"}},
        {"post placement",
         false,
         false,
         false,
         {{"RTM_EARLY_RETIMING_POST_PLACEMENT", "on"}},
         true,
         true,
         false,
         true,
         true,
         {"Running PPR_FLOW__RELAXED_RETIMER"}},
        {"post placement then strict",
         false,
         false,
         true,
         {{"RTM_EARLY_RETIMING_POST_PLACEMENT", "on"}},
         true,
         false,
         false,
         false,
         true,
         {"Running PPR_FLOW__RELAXED_RETIMER", "Running SPAR_FLOW__STRICT_RETIMER"}},
        {"no hold optimisation beats strict",
         false,
         false,
         true,
         {},
         false,
         true,
         true,
         false,
         true,
         {"Running SPAR_FLOW__STRICT_RETIMER"}},
        {"flow retimer off by INI unless a flag",
         false,
         false,
         false,
         {{"RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER", "off"}},
         true,
         false,
         false,
         false,
         false,
         {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_case();
        set_ini(c.ini);
        m_ksf.m_is_skyhop_flow = c.skyhop;
        m_ksf.m_optimize_hold = c.optimize_hold;
        // A new context for each row, so no flag carries over.
        RTM_ENV env;
        env.set_bool_data(RTM_ENV::SPAR_FLOW__RUN_RELAXED_RETIMER, c.relaxed);
        env.set_bool_data(RTM_ENV::SPAR_FLOW__RUN_STRICT_RETIMER, c.strict);
        // The context must be passed even when both flags are false: the post-placement rows have
        // no effect without one.
        reload(POST_FIT, false, &env);
        // A plain flag without an m_value, so it is compared directly.
        EXPECT_EQ(CFG::RTM_ENABLE_SKYHOP_COMPILE, c.skyhop);
        EXPECT_EQ(CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_mode_default, c.dynamic_off);
        EXPECT_EQ(CFG::RTM_HOLD_DISABLE_STATIC_CONSTRAINTS.m_mode_default, c.static_off);
        EXPECT_EQ(CFG::RTM_RELAX_HOLD_CONSTRAINTS.m_mode_default, c.relax);
        // Read as the value and not as the mode default, because the last row switches it off
        // through the INI.
        EXPECT_EQ(CFG::RTM_USE_FLOW_RETIMER_IN_POST_FIT_RETIMER.m_value, c.flow_retimer);
        EXPECT_EQ(lines_with("Running "), c.posted);
        // The message must appear exactly when the project does not optimise hold, so the
        // comparison checks both directions.
        EXPECT_EQ(posted("Disabling static and dynamic constraints via the KSF OPTIMIZE_HOLD"), !c.optimize_hold);
        // Hold fully off drops the setup-hold union.
        const bool hold_off = c.dynamic_off && c.static_off;
        // Both kinds must be disabled. The relaxed row has dynamic=false and static=true, so hold
        // still counts as on and the union stays; the Skyhop row has both true, so the union goes.
        EXPECT_EQ(CFG::is_hold_off(), hold_off);
        EXPECT_EQ(CFG::RTM_UNION_SETUP_HOLD.m_value, !hold_off);
        EXPECT_EQ(posted("Disabling hold analysis since hold is off"), hold_off);
    }
    // Only one earlier row sets this key and fresh_case has emptied the INI since, yet the record
    // of changed INIs still lists it.
    EXPECT_TRUE(CFG::get_changed_inis().exists("fmorl_finalize_spar_flow"));
}

TEST_F(RtmCfgPolicy, FlowFlagsNeedARunContext)
{
    // The same key as in the "post placement" row of SkyhopHoldAndFlowFlags, where it disables
    // dynamic constraints and posts a line. Here reload passes a null context, and neither
    // happens.
    set_ini({{"RTM_EARLY_RETIMING_POST_PLACEMENT", "on"}});
    reload(POST_FIT);
    EXPECT_FALSE(CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_value);
    EXPECT_TRUE(lines_with("Running ").empty());
}

TEST_F(RtmCfgPolicy, BothFlowFlagsAreAnInternalError)
{
    RTM_ENV env;
    env.set_bool_data(RTM_ENV::SPAR_FLOW__RUN_RELAXED_RETIMER, true);
    env.set_bool_data(RTM_ENV::SPAR_FLOW__RUN_STRICT_RETIMER, true);
    // The expected text is the checked expression itself, spaces inside the parentheses included,
    // so rewording that condition in the policy changes this string as well.
    EXPECT_EQ(reload_error(POST_FIT, false, &env), "!env->get_bool_data( RTM_ENV::SPAR_FLOW__RUN_STRICT_RETIMER )");
}

TEST_F(RtmCfgPolicy, SkyhopModeDefaults)
{
    // Both keys are Skyhop variants; the checks below expect their values to arrive in the general
    // options RTM_SLOW_COLD_FOR_SETUP and RTM_POST_FIT_RETIMER_ABS_SLACK_TARGET.
    set_ini({{"RTM_SLOW_COLD_FOR_SETUP_SHC", "on"}, {"RTM_SHC_ABS_SLACK_TARGET", "77"}});
    // The emulation flag alone is enough to count as a Skyhop compile; m_is_skyhop_flow is not set
    // in this test.
    m_ksf.m_is_skyhop_emulate_enabled = true;
    m_ksf.m_is_depopulation_enabled = true;
    m_ksf.m_is_early_retiming_enabled = true;
    m_ksf.m_enable_formal_verification = true;
    reload(POST_FIT);
    EXPECT_TRUE(CFG::RTM_ENABLE_SKYHOP_COMPILE);
    EXPECT_TRUE(CFG::RTM_DEPOPULATION);
    EXPECT_TRUE(CFG::RTM_EARLY_RETIMING.m_value);
    EXPECT_FALSE(CFG::RTM_ENABLE_CLOCK_COUNT_RESTRICTIONS_T10.m_value);
    EXPECT_FALSE(CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER.m_value);
    EXPECT_TRUE(CFG::RTM_SLOW_COLD_FOR_SETUP.m_value);
    EXPECT_EQ(CFG::RTM_POST_FIT_RETIMER_ABS_SLACK_TARGET.m_value, 77);
    // Formal verification with the outside checker is not for Skyhop.
    EXPECT_FALSE(CFG::RTM_ENABLE_ONESPIN_FV.m_value);
}

// ---------------------------------------------------------------------------
// Prediction mode and run mode
// ---------------------------------------------------------------------------

TEST_F(RtmCfgPolicy, LocallyRoutedClocksInMode2)
{
    struct CASE
    {
        RTM_CFG::CFG_MODE mode;
        INI ini;
        bool clock_dt, transfer_dt;
        const char* settings_line;  // null: nothing posted
    };
    // In RACAD, switching off either option makes the run force both back on and post the settings
    // as they were before, so the printed F differs from the final true. With neither switched off
    // there is nothing to report. In POST_FIT the INI value stands and transfer_dt stays false.
    const CASE cases[] = {
        {RACAD,
         {{"RTM_LOCALLY_ROUTED_CLOCK_TRANSFER_IS_DONT_TOUCH", "off"}},
         true,
         true,
         "INI settings: locally_routed_clock_is_dt=T locally_routed_transfer_is_dt=F"},
        {RACAD,
         {{"RTM_LOCALLY_ROUTED_CLOCK_IS_DONT_TOUCH", "off"}},
         true,
         true,
         "INI settings: locally_routed_clock_is_dt=F locally_routed_transfer_is_dt=T"},
        {RACAD, {}, true, true, nullptr},
        {POST_FIT, {{"RTM_LOCALLY_ROUTED_CLOCK_TRANSFER_IS_DONT_TOUCH", "off"}}, true, false, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ini " << c.ini.size());
        fresh_case();
        set_ini(c.ini);
        reload(c.mode);
        EXPECT_EQ(CFG::RTM_LOCALLY_ROUTED_CLOCK_IS_DONT_TOUCH.m_value, c.clock_dt);
        EXPECT_EQ(CFG::RTM_LOCALLY_ROUTED_CLOCK_TRANSFER_IS_DONT_TOUCH.m_value, c.transfer_dt);
        const std::vector<std::string> all = lines();
        // A run may post other lines earlier, so only the tail of the list is compared, in order.
        if (c.settings_line != nullptr) {
            const std::vector<std::string> three = {
                c.settings_line,
                "In RACAD mode, no retiming is allowed on FFs with locally routed clock or is driving/driven "
                "by locally routed FFs.",
                "This ensure the slack allocator phase I skew optimization is working properly",
            };
            // A fatal check is needed: with fewer than three lines, all.end() - 3 would point
            // before the start of the vector.
            ASSERT_GE(all.size(), 3u);  // the last three lines of the run
            EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()), three);
        } else {
            EXPECT_TRUE(lines_with("locally_routed").empty());
        }
    }
}

TEST_F(RtmCfgPolicy, ModeSelectsTheModeSpecificOptions)
{
    // The key concerns the early retimer only, and it stays set for both reloads below.
    set_ini({{"RTM_MINIMIZE_SETUP_COST_IN_EARLY_RETIMER", "off"}});
    reload(EARLY);
    EXPECT_EQ(CFG::s_mode, EARLY);
    EXPECT_TRUE(CFG::is_early_rtm_mode());
    // get_value() depends on the run mode: it is false here because of the INI key and true after
    // the POST_FIT reload, although the INI has not changed.
    EXPECT_FALSE(CFG::RTM_MINIMIZE_SETUP_COST.get_value());
    EXPECT_FALSE(CFG::RTM_AMM_IGNORE_IS_SYNCHRONIZATION_REGISTER.m_value);
    EXPECT_FALSE(CFG::RTM_AMM_IGNORE_IS_P2C.m_value);
    EXPECT_TRUE(CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value);

    // There is no fresh_case in between, so the options that the EARLY run switched must also
    // switch back.
    reload(POST_FIT);
    EXPECT_EQ(CFG::s_mode, POST_FIT);
    EXPECT_FALSE(CFG::is_early_rtm_mode());
    EXPECT_TRUE(CFG::RTM_MINIMIZE_SETUP_COST.get_value());
    EXPECT_TRUE(CFG::RTM_AMM_IGNORE_IS_P2C.m_value);
    EXPECT_FALSE(CFG::RTM_SUPPORT_PLACEHOLDER_DRIX.m_value);
    EXPECT_TRUE(CFG::RTM_NETLIST_ENABLE.m_value);
    EXPECT_FALSE(CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value);
    EXPECT_TRUE(CFG::RTM_DRIX_INCLUDE_Q_NODE.m_value);
}

TEST_F(RtmCfgPolicy, ProjectFeatureModeDefaults)
{
    // The three project features are enabled together, so the checks below pin their combined
    // result and do not tie an option to one feature.
    m_ksf.m_enable_add_pipelining = true;
    m_ksf.m_is_leim_depopulation_enabled = true;
    m_ksf.m_optimize_register_chains_aggressive = true;
    reload(DEPOP);
    EXPECT_TRUE(CFG::RTM_SUPPORT_ADD_PIPELINING.m_value);
    EXPECT_TRUE(CFG::RTM_SUPPORT_LATENCY_INSENSITIVE_FALSE_PATH.m_value);
    EXPECT_FALSE(CFG::RTM_DEPOPULATE_K_AWARE_IS_AVAILABLE.m_value);
    EXPECT_TRUE(CFG::RTM_DEPOPULATE_LUT_OR_BLE_FF_DRIVER_ONLY.m_value);
    EXPECT_FALSE(CFG::RTM_DEPOPULATE_MIX_FLOATING_REGIONS.m_value);
    EXPECT_FALSE(CFG::RTM_DEPOPULATE_MIX_FIXED_REGIONS.m_value);
    // On this same family the option is false in the POST_FIT and RACAD rows of
    // DeviceFamilyAndEffort.
    EXPECT_TRUE(CFG::RTM_RACAD_RUN_MCF_RACAD_FOR_SLACK_ALLOCATION.m_value);
}

// ---------------------------------------------------------------------------
// Reload after reload
// ---------------------------------------------------------------------------

// Every option's mode default and value, in registry order.
std::vector<std::string> l_option_state()
{
    std::vector<std::string> state;
    // Walking the registry means that a newly registered option is covered without touching this
    // test. An option of a type not handled below adds only its name, so a change in its value
    // would go unnoticed.
    for (RTM_CFG_INI* ini : *CFG::s_rtm_cfg_list) {
        std::string s = ini->get_name();
        if (auto* b = dynamic_cast<RTM_CFG_BOOL*>(ini))
            s += " " + std::to_string(b->m_mode_default) + " " + std::to_string(b->m_value);
        else if (auto* i = dynamic_cast<RTM_CFG_INT*>(ini))
            s += " " + std::to_string(i->m_mode_default) + " " + std::to_string(i->m_value);
        else if (auto* f = dynamic_cast<RTM_CFG_FLOAT*>(ini))
            s += " " + std::to_string(f->m_mode_default) + " " + std::to_string(f->m_value);
        else if (auto* d = dynamic_cast<RTM_CFG_BOOL_DFLT*>(ini))
            s += " " + std::to_string(d->m_value);
        state.push_back(s);
    }
    // These are plain statics and not option objects, so they are added by hand; the run mode is
    // included too.
    state.push_back("skyhop " + std::to_string(CFG::RTM_ENABLE_SKYHOP_COMPILE) + " depopulation " +
                    std::to_string(CFG::RTM_DEPOPULATION) + " mode " + std::to_string(CFG::s_mode));
    return state;
}

TEST_F(RtmCfgPolicy, ASecondReloadCarriesNothingOver)
{
    // The INI stays the same for all three runs and fresh_case is not called again, so any
    // difference at the end must come from the second reload.
    set_ini({{"RTM_RETIME_RAMS", "on"}, {"RTM_FLOW_RETIMER_SETUP_COST", "32"}});
    reload(DEPOP);
    const std::vector<std::string> plain = l_option_state();

    // A run that changes as much as it can.
    RTM_KSF plain_ksf = m_ksf;
    m_ksf.m_is_skyhop_flow = true;
    m_ksf.m_is_depopulation_enabled = true;
    m_ksf.m_is_early_retiming_enabled = true;
    m_ksf.m_allow_power_up_dont_care = true;
    m_ksf.m_optimize_hold = false;
    m_ksf.m_retime_dsps = true;
    m_ksf.m_retime_rams = true;
    m_ksf.m_enable_add_pipelining = true;
    m_ksf.m_high_performance_effort = true;
    m_ksf.m_is_leim_depopulation_enabled = true;
    m_ksf.m_enable_formal_verification = true;
    // The inputs outside the snapshot change as well, so that the device and partition rules are
    // also exercised.
    m_device.get_basic_info()->set_family_enum(28);
    KHD_ROOT::get()->get_design("")->set_has_pr_partition(true);
    RTM_ENV env;
    env.set_bool_data(RTM_ENV::SPAR_FLOW__RUN_RELAXED_RETIMER, true);
    reload(POST_FIT, false, &env);
    // Guards the test itself: if the second run changed nothing, the final comparison would pass
    // without proving anything.
    ASSERT_NE(l_option_state(), plain);

    // Every input is put back by hand, while the options are deliberately left as the second run
    // set them. The flow flags go away because the last reload passes no context.
    m_ksf = plain_ksf;
    m_device.get_basic_info()->set_family_enum(27);
    KHD_ROOT::get()->reset();
    reload(DEPOP);
    EXPECT_EQ(l_option_state(), plain);
    // The default is back at 16, the cost without high effort, while the INI value 32 still wins
    // as the value in use.
    EXPECT_EQ(CFG::RTM_FLOW_RETIMER_SETUP_COST.m_mode_default, 16);
    EXPECT_EQ(CFG::RTM_FLOW_RETIMER_SETUP_COST.m_value, 32);
}

}  // namespace
