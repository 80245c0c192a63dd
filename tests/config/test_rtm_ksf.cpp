// Project-settings snapshot: construction from the project's assignments,
// the per-instance precedence of its readers and the Skyhop emulation rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/hdb/hdb.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"

namespace {
// Settings and enum values are written as plain numbers in these tests. The two helpers cast them,
// which lets the case tables hold simple ints.
ACF_VARIABLE_TYPE_ENUM l_var(int n) { return ACF_VARIABLE_TYPE_ENUM(n); }
ACF_ENUM_VALUE_ENUM l_enum(int n) { return ACF_ENUM_VALUE_ENUM(n); }

// A project that has the three assignments every project must have, with
// the debug lines of the engine captured from the host channel.
class RtmKsf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        // A stage that is neither "skyhop" nor "retimed", the two names that change what a
        // snapshot reads. Tests that need one of those switch after this setup.
        set_snapshot("placed");
        // Without these three assignments the constructor raises an internal error, so they are
        // put in place here for each test that builds a snapshot from m_facade.
        options()->set_enum(l_var(811), l_enum(201));
        options()->set_enum(l_var(324), l_enum(7));
        options()->set_bool(l_var(325), false);
    }

    HDB_OPTION_INTERFACE* options() { return m_facade.get_option_interface(); }
    // The stage name belongs to the design under the global KHD root and not to the fixture, so it
    // outlives a test. SetUp sets it anew each time for that reason.
    static void set_snapshot(const char* name)
    {
        KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(name);
    }

    // Keeps only the lines tagged "rtm", so output on another channel cannot upset the tests that
    // compare the complete list.
    static std::vector<std::string> lines()
    {
        std::vector<std::string> texts;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.tag == "rtm") texts.push_back(line.text);
        return texts;
    }
    // Compares whole lines; a part of a line does not count as logged.
    static bool logged(const std::string& text)
    {
        for (const std::string& line : lines())
            if (line == text) return true;
        return false;
    }

    // The expression of the internal error that building a snapshot raises.
    std::string construction_error(CMP_FACADE* facade)
    {
        try {
            RTM_KSF ksf(facade, false);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            return e.expression();
        }
        // Returned when construction succeeds. The text differs from every expected expression, so
        // a missing error shows up as a failed comparison.
        return "<no internal error>";
    }

    // The test framework builds a new fixture object for each test, so assignments and removed
    // links do not carry over from one test to the next.
    CMP_FACADE m_facade;
};

TEST_F(RtmKsf, UnitTestModeReadsNothingAndKeepsDefaults)
{
    // In a normal construction, 811 with the value 201 turns m_optimize_hold on. Here the
    // assignment is present and the field still has to stay false, which shows that it was not
    // read.
    options()->set_enum(l_var(811), l_enum(201));
    options()->set_bool(l_var(408), true);
    const RTM_KSF ksf(&m_facade, true);

    EXPECT_EQ(lines(), std::vector<std::string>{"rtm_ksf <unit test mode> -- no ACF looks up"});
    EXPECT_FALSE(ksf.m_optimize_hold);
    EXPECT_FALSE(ksf.m_allow_power_up_dont_care);
    EXPECT_FALSE(ksf.m_is_skyhop_flow);
    // These are the values that stand for "nothing given": -1 for the counts, the largest 32-bit
    // int for the recommendations, which amounts to no limit, and 49 for the enums.
    EXPECT_EQ(ksf.m_add_pipelining, -1);
    EXPECT_EQ(ksf.m_add_pipelining_max, -1);
    EXPECT_EQ(ksf.m_max_recommendations, 0x7FFFFFFF);
    EXPECT_EQ(ksf.m_asynch_clear, 49);
    EXPECT_EQ(ksf.m_user_preserve, 49);
    EXPECT_EQ(ksf.m_false_path, 49);
    EXPECT_TRUE(ksf.m_unit_test_mode);

    // Odd starting values make a write visible: a reader that answers false here must leave its
    // argument at 123 or 999.
    int count = 123;
    ACF_ENUM_VALUE_ENUM value = l_enum(999);
    EXPECT_FALSE(ksf.shc_add_pipelining(count));
    EXPECT_FALSE(ksf.shc_add_pipelining_max(count));
    EXPECT_FALSE(ksf.shc_user_preserve(value));
    EXPECT_FALSE(ksf.shc_asynch_clear(value));
    EXPECT_FALSE(ksf.false_path(value));
    EXPECT_EQ(count, 123);
    EXPECT_EQ(value, 999);

    // The per-instance readers that need no Skyhop flow still read the
    // instance's own assignments.
    HDB_INSTANCE_NAME inst("u1");
    inst.get_option_interface()->set_int(l_var(1222), 3);
    inst.get_option_interface()->set_int(l_var(1214), 4);
    inst.get_option_interface()->set_enum(l_var(1217), l_enum(12));
    bool forced = true;
    // forced starts as true because the reader has to clear it when the instance's own value, 3,
    // is the answer.
    EXPECT_TRUE(ksf.shc_add_pipelining(&inst, count, &forced));
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(forced);
    EXPECT_TRUE(ksf.false_path(&inst, value));
    EXPECT_EQ(value, 12);
    count = 123;
    // The instance does have an assignment for the maximum, 4, but this reader answers only in the
    // Skyhop flow, so count stays at 123.
    EXPECT_FALSE(ksf.shc_add_pipelining_max(&inst, count, &forced));
    EXPECT_EQ(count, 123);
}

TEST_F(RtmKsf, RequiredAssignmentsAndCompilePointChain)
{
    struct CASE
    {
        // The one assignment the case spoils; the other two stay valid, so the error can come only
        // from this one.
        int variable;
        bool unset_value;  // present with the value 49 instead of absent
        const char* expression;
    };
    const CASE cases[] = {
        {811, false, "optimize_hold_set"},         {811, true, "optimize_hold_set"},
        {324, false, "optimization_mode_set"},     {324, true, "optimization_mode_set"},
        {325, false, "high_performance_mode_set"},
    };
    for (const CASE& c : cases) {
        CMP_FACADE facade;
        HDB_OPTION_INTERFACE* opts = facade.get_option_interface();
        opts->set_enum(l_var(811), l_enum(201));
        opts->set_enum(l_var(324), l_enum(7));
        opts->set_bool(l_var(325), true);
        // An enum can be present and still hold the unset value 49, which counts as missing. The
        // boolean 325 has no such value, so its only bad case is absence.
        if (c.unset_value)
            opts->set_enum(l_var(c.variable), l_enum(49));
        else
            opts->remove(l_var(c.variable));
        EXPECT_EQ(construction_error(&facade), c.expression) << c.variable;
    }

    // A null facade is reported as an internal error too, with the pointer itself as the
    // expression.
    EXPECT_EQ(construction_error(nullptr), "m_facade");

    // The chain is taken apart from its inner end outwards. After each removal the check one level
    // further out fails, so a single facade serves for all three expressions.
    m_facade.get_cmp_action_point_instance()->get_db_entries()->remove_chip_db_entry();
    EXPECT_EQ(construction_error(&m_facade), "chip_db_entry != NULL");
    m_facade.get_cmp_action_point_instance()->remove_db_entries();
    EXPECT_EQ(construction_error(&m_facade), "db_entries != NULL");
    m_facade.remove_cmp_action_point_instance();
    EXPECT_EQ(construction_error(&m_facade), "cmp_action_point_instance != NULL");
}

TEST_F(RtmKsf, GlobalSettingsAreReadAndLoggedInOrder)
{
    // Only some of the settings are assigned. The others, such as formal verification and RAM
    // retiming, have to come out as N in the log and false in the fields.
    options()->set_bool(l_var(408), true);
    options()->set_bool(l_var(331), true);
    options()->set_bool(l_var(1227), true);
    options()->set_bool(l_var(812), true);
    options()->set_bool(l_var(325), true);
    options()->set_enum(l_var(1217), l_enum(5));
    options()->set_int(l_var(1230), 20);
    m_facade.get_drix_settings().m_depopulation = true;
    m_facade.get_drix_settings().m_early_retiming = true;
    // This switch is a host configuration value and not a project assignment, though the snapshot
    // keeps it in a field like the rest.
    cfg_set_value("obsolete_ksf_tesso_aware_optimize_register_chains_aggressive", "on");

    const RTM_KSF ksf(&m_facade, false);

    EXPECT_TRUE(ksf.m_allow_power_up_dont_care);
    EXPECT_FALSE(ksf.m_enable_formal_verification);
    EXPECT_TRUE(ksf.m_retime_dsps);
    EXPECT_FALSE(ksf.m_retime_rams);
    EXPECT_TRUE(ksf.m_enable_add_pipelining);
    EXPECT_TRUE(ksf.m_multi_corner_timing);
    EXPECT_TRUE(ksf.m_optimize_hold);
    EXPECT_TRUE(ksf.m_high_performance_effort);
    EXPECT_TRUE(ksf.m_false_path_set);
    EXPECT_EQ(ksf.m_false_path, 5);
    EXPECT_EQ(ksf.m_max_recommendations, 20);
    EXPECT_TRUE(ksf.m_is_depopulation_enabled);
    EXPECT_FALSE(ksf.m_is_leim_depopulation_enabled);
    EXPECT_TRUE(ksf.m_is_early_retiming_enabled);
    EXPECT_TRUE(ksf.m_optimize_register_chains_aggressive);
    EXPECT_FALSE(ksf.m_is_skyhop_flow);
    EXPECT_FALSE(ksf.m_is_skyhop_emulate_enabled);
    // Read with the host query directly: not a changed option.
    EXPECT_FALSE(RTM_CFG::get_changed_inis().exists("obsolete_ksf_tesso_aware_optimize_register_chains_aggressive"));

    const std::vector<std::string> expected = {
        "Setting allow_power_up_dont_care: value Y",
        "Setting enable_formal_verification: value N",
        "Setting retime_dsps: value Y",
        "Setting retime_rams: value N",
        "Setting enable_no_drix_initialization_flow: value N",
        "Setting enable_add_pipelining: value Y",
        "false_path: set Y value 5",
        "multi-corner timing: true",
        "optimize hold timing: true (value 201)",
        "high performance effort mode: true (value 7)",
    };
    // The comparison covers the complete log, so an extra, missing or moved line fails it. The
    // maximum of recommendations, the depopulation and early-retiming settings and the
    // register-chain switch have no line of their own.
    EXPECT_EQ(lines(), expected);
}

TEST_F(RtmKsf, OptimizeHoldIsOnlyTheValue201)
{
    // 202 satisfies the rule that the assignment must exist, so construction succeeds, yet it does
    // not turn hold optimisation on. The raw number is still logged.
    options()->set_enum(l_var(811), l_enum(202));
    const RTM_KSF ksf(&m_facade, false);
    EXPECT_FALSE(ksf.m_optimize_hold);
    EXPECT_TRUE(logged("optimize hold timing: false (value 202)"));
}

TEST_F(RtmKsf, NegativeMaxRecommendationsIsIgnored)
{
    options()->set_int(l_var(1230), -1);
    // The value -1 is dropped and the default limit stays. Zero is accepted below, so the border
    // lies between -1 and 0, and a limit of zero is not the same as no limit.
    EXPECT_EQ(RTM_KSF(&m_facade, false).m_max_recommendations, 0x7FFFFFFF);
    options()->set_int(l_var(1230), 0);
    EXPECT_EQ(RTM_KSF(&m_facade, false).m_max_recommendations, 0);
}

TEST_F(RtmKsf, SkyhopStageReadsTheCustomerSettings)
{
    set_snapshot("skyhop");
    options()->set_enum(l_var(1215), l_enum(431));
    options()->set_enum(l_var(1216), l_enum(49));  // present but unset
    // Zero is a real value here. The set flag has to follow from the assignment being present and
    // not from the count being different from zero.
    options()->set_int(l_var(1214), 0);
    options()->set_bool(l_var(1219), true);

    const RTM_KSF ksf(&m_facade, false);

    EXPECT_TRUE(ksf.m_is_skyhop_flow);
    EXPECT_TRUE(ksf.m_asynch_clear_set);
    EXPECT_EQ(ksf.m_asynch_clear, 431);
    EXPECT_FALSE(ksf.m_user_preserve_set);
    EXPECT_EQ(ksf.m_user_preserve, 49);
    EXPECT_TRUE(ksf.m_add_pipelining_max_set);
    EXPECT_EQ(ksf.m_add_pipelining_max, 0);
    EXPECT_FALSE(ksf.m_unregistered_dsps);
    EXPECT_TRUE(ksf.m_unregistered_rams);

    const std::vector<std::string> all = lines();
    // The slice below reads up to index 12, so at least 13 lines must exist. The ASSERT stops the
    // test before an iterator could run past the end.
    ASSERT_GE(all.size(), 13u);
    EXPECT_EQ(all[0], "Running KFIT SKYHOP COMPILE flow: KSF=0 SS=1!");
    const std::vector<std::string> skyhop(all.begin() + 7, all.begin() + 13);
    const std::vector<std::string> expected = {
        "*** SKYHOP (CUSTOMER VISIBLE SETTINGS) ***",
        "shc_asynch_clear: set Y value 431",
        "shc_user_preserve: set N value 49",
        "shc_add_pipelining_max: set Y value 0",
        "shc_unregistered_dsps: value N",
        "shc_unregistered_rams: value Y",
    };
    EXPECT_EQ(skyhop, expected);

    // A Skyhop value of 431 is not a use of the emulation settings.
    EXPECT_FALSE(logged("*** SKYHOP EMULATE ENABLED (INTERNAL SETTINGS) ***"));
    ACF_ENUM_VALUE_ENUM value = l_enum(0);
    // The whole-design reader answers from the stored field, here because the snapshot was taken
    // in the Skyhop stage.
    EXPECT_TRUE(ksf.shc_asynch_clear(value));
    EXPECT_EQ(value, 431);
}

TEST_F(RtmKsf, SkyhopSettingsAreNotReadOutsideTheSkyhopStage)
{
    // The stage is still "placed" from SetUp. The same kinds of assignment that count in the
    // Skyhop stage must leave flags and values at their defaults here.
    options()->set_enum(l_var(1215), l_enum(431));
    options()->set_int(l_var(1214), 3);
    const RTM_KSF ksf(&m_facade, false);
    EXPECT_FALSE(ksf.m_asynch_clear_set);
    EXPECT_FALSE(ksf.m_add_pipelining_max_set);
    EXPECT_EQ(ksf.m_add_pipelining_max, -1);
}

TEST_F(RtmKsf, EmulationReplacesTheSkyhopSettings)
{
    cfg_set_value("rtm_enable_skyhop_emulate", "on");
    set_snapshot("skyhop");
    options()->set_enum(l_var(1215), l_enum(5));  // replaced below by an absent 1223
    options()->set_enum(l_var(1216), l_enum(6));
    options()->set_bool(l_var(1221), true);
    options()->set_int(l_var(1222), 8);
    options()->set_enum(l_var(1224), l_enum(431));

    // Both blocks are read, the customer settings first and the emulation settings after them.
    // User preserve is therefore 6 for a moment and ends as 431, the value of 1224.
    const RTM_KSF ksf(&m_facade, false);

    EXPECT_TRUE(ksf.m_is_skyhop_emulate_enabled);
    EXPECT_TRUE(ksf.m_skyhop_emulate_add_pipelining);
    EXPECT_TRUE(ksf.m_add_pipelining_set);
    EXPECT_EQ(ksf.m_add_pipelining, 8);
    // An absent emulation assignment clears the set flag, keeps the value.
    EXPECT_FALSE(ksf.m_asynch_clear_set);
    // The 5 left over from 1215 is stale once its flag is cleared, so code that uses the field has
    // to look at m_asynch_clear_set before it trusts the value.
    EXPECT_EQ(ksf.m_asynch_clear, 5);
    EXPECT_TRUE(ksf.m_user_preserve_set);
    EXPECT_EQ(ksf.m_user_preserve, 431);
    EXPECT_TRUE(logged("*** SKYHOP EMULATE ENABLED (INTERNAL SETTINGS) ***"));
    EXPECT_TRUE(logged("shc_add_pipelining: set Y value 8"));
    EXPECT_TRUE(logged("shc_asynch_clear: set N value 5"));
    EXPECT_TRUE(logged("shc_user_preserve: set Y value 431"));
}

TEST_F(RtmKsf, EmulationCountThatIsTheProjectDefaultIsNotSet)
{
    cfg_set_value("rtm_enable_skyhop_emulate", "on");
    // The false marks the 8 as a default that the user did not give. The value is still copied
    // into the field, but the set flag stays off. The stage is "placed", so emulation does not
    // depend on the Skyhop stage.
    options()->set_int(l_var(1222), 8, false);
    const RTM_KSF ksf(&m_facade, false);
    EXPECT_FALSE(ksf.m_add_pipelining_set);
    EXPECT_EQ(ksf.m_add_pipelining, 8);
}

TEST_F(RtmKsf, EmulationSettingsAreIgnoredInTheRetimeStage)
{
    // Both states of the switch are tried, as the retime stage has to win over emulation as well
    // as over the misuse check.
    for (const char* emulate : {"on", "off"}) {
        msg_clear_records();
        cfg_set_value("rtm_enable_skyhop_emulate", emulate);
        set_snapshot("retimed");
        options()->set_bool(l_var(1221), true);
        options()->set_int(l_var(1222), 8);
        options()->set_enum(l_var(1223), l_enum(431));

        // Without emulation this would be a misuse elsewhere; here it is not
        // even looked at (developer assertions are fatal in this process).
        const RTM_KSF ksf(&m_facade, false);
        EXPECT_FALSE(ksf.m_skyhop_emulate_add_pipelining) << emulate;
        EXPECT_FALSE(ksf.m_add_pipelining_set) << emulate;
        EXPECT_EQ(ksf.m_add_pipelining, -1) << emulate;
        EXPECT_FALSE(ksf.m_asynch_clear_set) << emulate;
        // The absence of log lines shows that the emulation block was skipped altogether, which
        // the default field values alone would not prove.
        for (const std::string& line : lines()) {
            EXPECT_EQ(line.find("SKYHOP EMULATE"), std::string::npos) << line;
            EXPECT_EQ(line.find("shc_add_pipelining:"), std::string::npos) << line;
        }
    }
}

TEST_F(RtmKsf, EmulationMisuseIsFatalByDefault)
{
    // A count given by the user while emulation is off. In the "placed" stage the developer
    // assertion turns this into an internal error, so no snapshot comes into being.
    options()->set_int(l_var(1222), 2);
    EXPECT_EQ(construction_error(&m_facade),
              "Tried to use a TESSO_RETIMER_SKYHOP_EMULATE_* setting without specifying INI "
              "rtm_enable_skyhop_emulate=on");
}

// Each of these uses an emulation setting without emulation; with developer
// assertions turned off the run goes on without them.
TEST_F(RtmKsf, EmulationMisuseWarnsWhenDeveloperAssertionsAreOff)
{
    // With this switch the failed assertion becomes a logged warning and construction goes on,
    // which lets the cases below look at the finished snapshot.
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    struct CASE
    {
        const char* name;
        int variable;
        int value;  // -1: the boolean true
        // Matters for the count only: 0 given by the user is misuse, while a default of 4 is not.
        // An enum is misuse only at 431, so 430 passes although the user gave it.
        bool user_specified;
        bool misuse;
    };
    const CASE cases[] = {
        {"count given by the user", 1222, 0, true, true}, {"count that is the default", 1222, 4, false, false},
        {"add pipelining on", 1221, -1, true, true},      {"asynch clear 431", 1223, 431, true, true},
        {"asynch clear other", 1223, 430, true, false},   {"user preserve 431", 1224, 431, true, true},
        {"user preserve unset", 1224, 49, true, false},
    };
    const std::string warning_tail = "\nTried to use a TESSO_RETIMER_SKYHOP_EMULATE_* setting without specifying INI "
                                     "rtm_enable_skyhop_emulate=on";
    const std::string ignored =
        "Tried to use a TESSO_RETIMER_SKYHOP_EMULATE_* setting without special INI.  All 'Emulate' "
        "settings are ignored!";
    for (const CASE& c : cases) {
        msg_clear_records();
        // Built anew in each pass, so an emulation setting from an earlier case cannot raise the
        // warning in a later one. It needs the three required assignments again, because SetUp
        // fills only m_facade.
        CMP_FACADE facade;
        HDB_OPTION_INTERFACE* opts = facade.get_option_interface();
        opts->set_enum(l_var(811), l_enum(201));
        opts->set_enum(l_var(324), l_enum(7));
        opts->set_bool(l_var(325), false);
        // Each variable has to be stored with its own type, since a reader of another type does
        // not see it. -1 selects the boolean, 1222 is the integer, and the remaining ones are
        // enums.
        if (c.value == -1)
            opts->set_bool(l_var(c.variable), true, c.user_specified);
        else if (c.variable == 1222)
            opts->set_int(l_var(c.variable), c.value, c.user_specified);
        else
            opts->set_enum(l_var(c.variable), l_enum(c.value), c.user_specified);

        const RTM_KSF ksf(&facade, false);

        const std::vector<std::string> all = lines();
        int warnings = 0;
        // Remembers where the warning was, because the notice that the settings are ignored must
        // be the very next line.
        size_t warning_at = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].rfind("Internal Warning: Sub-system: RTM, File: ", 0) == 0) {
                ++warnings;
                warning_at = i;
                // The warning is a single record with a line break inside, so its tail is searched
                // for in the same text and not in the following record.
                EXPECT_NE(all[i].find(warning_tail), std::string::npos) << c.name;
            }
        }
        EXPECT_EQ(warnings, c.misuse ? 1 : 0) << c.name;
        if (c.misuse) {
            ASSERT_LT(warning_at + 1, all.size()) << c.name;
            EXPECT_EQ(all[warning_at + 1], ignored) << c.name;
        }
        // The four flags are off in every case. A harmless emulation assignment is not taken over
        // either, as emulation itself is not enabled.
        EXPECT_FALSE(ksf.m_skyhop_emulate_add_pipelining) << c.name;
        EXPECT_FALSE(ksf.m_add_pipelining_set) << c.name;
        EXPECT_FALSE(ksf.m_asynch_clear_set) << c.name;
        EXPECT_FALSE(ksf.m_user_preserve_set) << c.name;
    }
}

// The per-instance readers: the instance's own value, else the global value,
// else the forced value. The snapshot is built in unit-test mode and its
// fields are set as construction would have set them.
TEST_F(RtmKsf, PerInstancePrecedence)
{
    // The order is significant: the enumerators are the indices into node_variable below, so a
    // reader added or moved here needs the same change there.
    enum READER
    {
        ADD_PIPELINING,
        ADD_PIPELINING_MAX,
        USER_PRESERVE,
        ASYNCH_CLEAR,
        FALSE_PATH
    };
    struct CASE
    {
        const char* name;
        READER reader;
        bool skyhop;
        int node;    // the instance's own value; -2 none
        int global;  // the snapshot value with its set flag; -2 none
        bool emulate_add_pipelining;
        bool ignore_local;
        bool answer;
        int value;  // 777: untouched
        bool forced;
    };
    // -2 marks "no value" because -1 is already taken: it is the count that the readers return
    // when pipelining is forced.
    const int NONE = -2;
    // In "ap node ignored, forced" the instance's 3 is skipped, no global value exists, and
    // emulation then forces -1. In "up node unset" the instance's 49 ends the search: the answer
    // is false and 49 is written, although the global value is 5. False path disregards
    // ignore_local and has no forced value.
    const CASE cases[] = {
        {"ap node", ADD_PIPELINING, false, 3, 5, true, false, true, 3, false},
        {"ap global", ADD_PIPELINING, false, NONE, 5, true, false, true, 5, false},
        {"ap forced", ADD_PIPELINING, false, NONE, NONE, true, false, true, -1, true},
        {"ap nothing", ADD_PIPELINING, false, NONE, NONE, false, false, false, 777, false},
        {"ap node ignored", ADD_PIPELINING, false, 3, 5, false, true, true, 5, false},
        {"ap node ignored, forced", ADD_PIPELINING, false, 3, NONE, true, true, true, -1, true},
        {"ap node ignored, nothing", ADD_PIPELINING, false, 3, NONE, false, true, false, 777, false},
        {"apm outside skyhop", ADD_PIPELINING_MAX, false, 3, 5, true, false, false, 777, false},
        {"apm node", ADD_PIPELINING_MAX, true, 3, 5, true, false, true, 3, false},
        {"apm global", ADD_PIPELINING_MAX, true, NONE, 5, true, false, true, 5, false},
        {"apm forced", ADD_PIPELINING_MAX, true, NONE, NONE, true, false, true, -1, true},
        {"apm node ignored", ADD_PIPELINING_MAX, true, 3, 5, false, true, true, 5, false},
        {"up outside skyhop", USER_PRESERVE, false, 3, 5, true, false, false, 777, false},
        {"up node", USER_PRESERVE, true, 3, 5, true, false, true, 3, false},
        {"up node unset", USER_PRESERVE, true, 49, 5, true, false, false, 49, false},
        {"up global", USER_PRESERVE, true, NONE, 5, true, false, true, 5, false},
        {"up forced", USER_PRESERVE, true, NONE, NONE, true, false, true, 431, true},
        {"up node ignored", USER_PRESERVE, true, 3, 5, false, true, true, 5, false},
        {"ac outside skyhop", ASYNCH_CLEAR, false, 3, 5, true, false, false, 777, false},
        {"ac node", ASYNCH_CLEAR, true, 3, 5, true, false, true, 3, false},
        {"ac node unset", ASYNCH_CLEAR, true, 49, 5, true, false, false, 49, false},
        {"ac global", ASYNCH_CLEAR, true, NONE, 5, false, false, true, 5, false},
        {"ac forced", ASYNCH_CLEAR, true, NONE, NONE, true, false, true, 431, true},
        {"ac node ignored, forced", ASYNCH_CLEAR, true, 3, NONE, true, true, true, 431, true},
        {"fp node", FALSE_PATH, false, 3, 5, false, false, true, 3, false},
        {"fp node unset", FALSE_PATH, false, 49, 5, false, false, false, 49, false},
        {"fp node not ignored", FALSE_PATH, false, 3, 5, false, true, true, 3, false},
        {"fp global", FALSE_PATH, false, NONE, 5, true, false, true, 5, false},
        {"fp nothing", FALSE_PATH, false, NONE, NONE, true, false, false, 777, false},
    };
    // Indexed by READER: ADD_PIPELINING reads 1222, ADD_PIPELINING_MAX 1214, USER_PRESERVE 1216,
    // ASYNCH_CLEAR 1215 and FALSE_PATH 1217.
    const int node_variable[] = {1222, 1214, 1216, 1215, 1217};

    for (const CASE& c : cases) {
        // Unit-test mode accepts a null facade, so every case starts from defaults without a
        // project behind it.
        RTM_KSF ksf(nullptr, true);
        ksf.m_is_skyhop_flow = c.skyhop;
        ksf.m_skyhop_emulate_add_pipelining = c.emulate_add_pipelining;
        const bool global_set = c.global != NONE;
        // Without a global value the fields hold 49 and the flags are false. A reader that ignored
        // the flag would return 49 and be caught by the expected 777 or forced value.
        const int global = global_set ? c.global : 49;
        ksf.m_add_pipelining = ksf.m_add_pipelining_max = global;
        ksf.m_add_pipelining_set = ksf.m_add_pipelining_max_set = global_set;
        ksf.m_user_preserve = ksf.m_asynch_clear = ksf.m_false_path = l_enum(global);
        ksf.m_user_preserve_set = ksf.m_asynch_clear_set = ksf.m_false_path_set = global_set;
        // This option is a global object that the readers consult at each call. It is set anew for
        // each case and has to be put back after the loop.
        RTM_CFG::RTM_IGNORE_LOCAL_ACF.m_value = c.ignore_local;

        HDB_INSTANCE_NAME inst("u1");
        if (c.node != NONE) {
            if (c.reader == ADD_PIPELINING || c.reader == ADD_PIPELINING_MAX)
                inst.get_option_interface()->set_int(l_var(node_variable[c.reader]), c.node);
            else
                inst.get_option_interface()->set_enum(l_var(node_variable[c.reader]), l_enum(c.node));
        }

        // Starts as the opposite of the expected result, so the final check passes only if the
        // reader really wrote the flag, also in the cases where it answers false.
        bool forced = !c.forced;
        int count = 777;
        ACF_ENUM_VALUE_ENUM value = l_enum(777);
        bool answer = false;
        switch (c.reader) {
            case ADD_PIPELINING:
                answer = ksf.shc_add_pipelining(&inst, count, &forced);
                break;
            case ADD_PIPELINING_MAX:
                answer = ksf.shc_add_pipelining_max(&inst, count, &forced);
                break;
            case USER_PRESERVE:
                answer = ksf.shc_user_preserve(&inst, value, &forced);
                break;
            case ASYNCH_CLEAR:
                answer = ksf.shc_asynch_clear(&inst, value, &forced);
                break;
            case FALSE_PATH:
                // false_path has no forced argument. Setting the variable to the expected value
                // lets the shared check below pass for this reader.
                forced = c.forced;
                answer = ksf.false_path(&inst, value);
                break;
        }
        const int got = (c.reader == ADD_PIPELINING || c.reader == ADD_PIPELINING_MAX) ? count : int(value);
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(got, c.value) << c.name;
        EXPECT_EQ(forced, c.forced) << c.name;

        // A null instance never has an own value: the answer is the global's.
        if (c.node == NONE && c.reader != FALSE_PATH) {
            bool forced_null = false;
            int count_null = 777;
            ACF_ENUM_VALUE_ENUM value_null = l_enum(777);
            // The two count readers get a null pointer for the forced flag as well, so that
            // argument is optional. Only the answer is compared here, not the value.
            bool answer_null = c.reader == ADD_PIPELINING ? ksf.shc_add_pipelining(nullptr, count_null, nullptr)
                               : c.reader == ADD_PIPELINING_MAX
                                   ? ksf.shc_add_pipelining_max(nullptr, count_null, nullptr)
                               : c.reader == USER_PRESERVE ? ksf.shc_user_preserve(nullptr, value_null, &forced_null)
                                                           : ksf.shc_asynch_clear(nullptr, value_null, &forced_null);
            EXPECT_EQ(answer_null, c.answer) << c.name << " (null instance)";
        }
    }
    // Back to the default, since the option would otherwise make later tests in this process
    // ignore the values of their instances.
    RTM_CFG::RTM_IGNORE_LOCAL_ACF.m_value = false;
}

TEST_F(RtmKsf, IgnoredLocalValuesAreLoggedWithTheInstancePath)
{
    RTM_KSF ksf(nullptr, true);
    ksf.m_is_skyhop_flow = true;
    ksf.m_add_pipelining = 6;
    ksf.m_add_pipelining_set = true;
    RTM_CFG::RTM_IGNORE_LOCAL_ACF.m_value = true;
    // Only 12 is given a text. The log therefore shows "ON" for user preserve and falls back to
    // the bare number 13 for asynch clear.
    hdb_set_enum_value_text(l_enum(12), "ON");

    HDB_INSTANCE_NAME top("top");
    // The parent is given so that the log has a full path to show, "top|u1", and not just the
    // instance's own name.
    HDB_INSTANCE_NAME inst("u1", &top);
    HDB_OPTION_INTERFACE* opts = inst.get_option_interface();
    opts->set_int(l_var(1222), 4);
    opts->set_int(l_var(1214), 9);
    opts->set_enum(l_var(1216), l_enum(12));
    opts->set_enum(l_var(1215), l_enum(13));
    opts->set_bool(l_var(1218), true);
    opts->set_bool(l_var(1219), true);
    msg_clear_records();

    int count = 0;
    ACF_ENUM_VALUE_ENUM value = l_enum(0);
    // The local 4 is skipped and the global 6 answers. The readers after this one have no global
    // value set, so with their local values ignored they answer false.
    EXPECT_TRUE(ksf.shc_add_pipelining(&inst, count, nullptr));
    EXPECT_EQ(count, 6);
    EXPECT_FALSE(ksf.shc_add_pipelining_max(&inst, count, nullptr));
    EXPECT_FALSE(ksf.shc_user_preserve(&inst, value, nullptr));
    EXPECT_FALSE(ksf.shc_asynch_clear(&inst, value, nullptr));
    EXPECT_FALSE(ksf.shc_unregistered_dsps(&inst));
    EXPECT_FALSE(ksf.shc_unregistered_rams(&inst));
    const std::vector<std::string> expected = {
        "Ignoring add_pipelining acf on top|u1, value 4", "Ignoring add_pipelining_max acf on top|u1, value 9",
        "Ignoring user_preserve acf on top|u1, value ON", "Ignoring asynch_clear acf on top|u1, value 13",
        "Ignoring shc_unregistered_dsp acf on top|u1",    "Ignoring shc_unregistered_ram acf on top|u1",
    };
    // One line per ignored value, in the order of the calls. The two unregistered settings are
    // booleans, and their lines carry no value.
    EXPECT_EQ(lines(), expected);
    RTM_CFG::RTM_IGNORE_LOCAL_ACF.m_value = false;
}

TEST_F(RtmKsf, EmulationAssignmentsOfAnInstanceComeFirstUnderEmulation)
{
    RTM_KSF ksf(nullptr, true);
    ksf.m_is_skyhop_flow = true;
    HDB_INSTANCE_NAME inst("u1");
    HDB_OPTION_INTERFACE* opts = inst.get_option_interface();
    // 1216 and 1224 are the Skyhop and the emulation assignment of user preserve, and 1215 is the
    // Skyhop one of asynch clear. Its emulation partner 1223 is left out on purpose, for the
    // fallback at the end.
    opts->set_enum(l_var(1216), l_enum(3));
    opts->set_enum(l_var(1224), l_enum(4));
    opts->set_enum(l_var(1215), l_enum(5));

    ACF_ENUM_VALUE_ENUM value = l_enum(0);
    ASSERT_TRUE(ksf.shc_user_preserve(&inst, value, nullptr));
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(ksf.shc_asynch_clear(&inst, value, nullptr));
    EXPECT_EQ(value, 5);

    // The same instance is asked again with only this flag changed, so the step from 3 to 4 comes
    // from emulation alone.
    ksf.m_is_skyhop_emulate_enabled = true;
    ASSERT_TRUE(ksf.shc_user_preserve(&inst, value, nullptr));
    EXPECT_EQ(value, 4);
    // No emulation value on the instance: its Skyhop value answers.
    ASSERT_TRUE(ksf.shc_asynch_clear(&inst, value, nullptr));
    EXPECT_EQ(value, 5);
}

TEST_F(RtmKsf, ForcedUserPreserveNeedsTheShcMaxPerformanceOption)
{
    RTM_KSF ksf(nullptr, true);
    ksf.m_is_skyhop_flow = true;
    ksf.m_skyhop_emulate_add_pipelining = true;
    ACF_ENUM_VALUE_ENUM value = l_enum(0);
    bool forced = false;
    // With the option off, the forced step is left out for user preserve: there is no instance and
    // no global value, so the answer is false.
    RTM_CFG::RTM_AMM_IGNORE_USER_DONT_TOUCH_FOR_SHC_MAX_PERFORMANCE.m_value = false;
    EXPECT_FALSE(ksf.shc_user_preserve(nullptr, value, &forced));
    EXPECT_FALSE(forced);
    // The test ends with the option on. The "up forced" case of PerInstancePrecedence relies on
    // that state, as it expects 431 without setting the option itself.
    RTM_CFG::RTM_AMM_IGNORE_USER_DONT_TOUCH_FOR_SHC_MAX_PERFORMANCE.m_value = true;
    EXPECT_TRUE(ksf.shc_user_preserve(nullptr, value, &forced));
    EXPECT_TRUE(forced);
    EXPECT_EQ(value, 431);
}

TEST_F(RtmKsf, WholeDesignReadersNeedSkyhopOrEmulation)
{
    RTM_KSF ksf(nullptr, true);
    ksf.m_add_pipelining = 2;
    ksf.m_add_pipelining_set = true;
    ksf.m_user_preserve = l_enum(3);
    ksf.m_user_preserve_set = true;
    int count = 0;
    ACF_ENUM_VALUE_ENUM value = l_enum(0);
    // Both values are set, but neither the Skyhop flow nor emulation is on, so the whole-design
    // readers hold them back. Turning on emulation alone is enough to release them.
    EXPECT_FALSE(ksf.shc_add_pipelining(count));
    EXPECT_FALSE(ksf.shc_user_preserve(value));
    ksf.m_is_skyhop_emulate_enabled = true;
    EXPECT_TRUE(ksf.shc_add_pipelining(count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(ksf.shc_user_preserve(value));
    EXPECT_EQ(value, 3);
}

TEST_F(RtmKsf, InstanceRestrictions)
{
    RTM_KSF ksf(nullptr, true);
    HDB_INSTANCE_NAME plain("plain");
    HDB_INSTANCE_NAME marked("marked");
    HDB_OPTION_INTERFACE* opts = marked.get_option_interface();
    opts->set_bool(l_var(636), true);
    // The value is 0 to show that the mere presence of the assignment marks a duplicate register.
    opts->set_int(l_var(930), 0);
    opts->set_bool(l_var(1212), false);
    opts->set_bool(l_var(1218), true);
    // Only the RAM setting gets a global value. The DSP checks thus depend on the instance's own
    // 1218, and the RAM checks on the whole-design value.
    ksf.m_unregistered_rams = true;

    EXPECT_TRUE(ksf.is_lacework_synthesis(&marked));
    EXPECT_FALSE(ksf.is_lacework_synthesis(&plain));
    EXPECT_FALSE(ksf.is_lacework_synthesis(nullptr));
    EXPECT_TRUE(ksf.is_duplicate_register(&marked));  // whatever its value
    EXPECT_FALSE(ksf.is_duplicate_register(&plain));

    // Outside the Skyhop flow.
    EXPECT_FALSE(ksf.is_shc_hierarchy_enabled(&plain));
    EXPECT_FALSE(ksf.shc_unregistered_dsps(&marked));
    EXPECT_FALSE(ksf.shc_unregistered_rams(&plain));
    ksf.m_is_skyhop_emulate_enabled = true;  // emulation alone is not enough
    EXPECT_FALSE(ksf.shc_unregistered_dsps(&marked));

    ksf.m_is_skyhop_flow = true;
    EXPECT_TRUE(ksf.is_shc_hierarchy_enabled(&plain));  // absent means enabled
    // The explicit false of 1212 is what switches the hierarchy off. A null instance is not
    // enabled either, although an instance without the assignment is.
    EXPECT_FALSE(ksf.is_shc_hierarchy_enabled(&marked));
    EXPECT_FALSE(ksf.is_shc_hierarchy_enabled(nullptr));
    EXPECT_TRUE(ksf.shc_unregistered_dsps(&marked));
    EXPECT_FALSE(ksf.shc_unregistered_dsps(&plain));
    EXPECT_TRUE(ksf.shc_unregistered_rams(&plain));
    // The global value answers for RAMs even when there is no instance to ask.
    EXPECT_TRUE(ksf.shc_unregistered_rams(nullptr));
}

TEST_F(RtmKsf, GlobalReaders)
{
    // Unit-test mode stops the constructor from reading, not these readers. They ask the facade at
    // each call, so assignments made after construction are seen.
    const RTM_KSF ksf(&m_facade, true);
    options()->set_enum(l_var(1217), l_enum(49));
    options()->set_int(l_var(1230), 5, false);
    ACF_ENUM_VALUE_ENUM value = l_enum(0);
    EXPECT_FALSE(ksf.get_global_enum_option(l_var(1217), value));
    EXPECT_EQ(value, 49);  // written although unset
    value = l_enum(0);
    // An absent assignment leaves the argument alone, unlike the one that is present with 49. A
    // caller can rely on its old value only in this case.
    EXPECT_FALSE(ksf.get_global_enum_option(l_var(1216), value));
    EXPECT_EQ(value, 0);
    int count = 0;
    // The 5 is a default and is still returned. Whether the user gave it is a separate question,
    // answered false both for a default and for an absent variable.
    EXPECT_TRUE(ksf.get_global_int_option(l_var(1230), count));
    EXPECT_EQ(count, 5);
    EXPECT_FALSE(ksf.is_global_int_option_user_specified(l_var(1230)));
    EXPECT_FALSE(ksf.is_global_int_option_user_specified(l_var(1231)));
    options()->set_int(l_var(1230), 5);
    EXPECT_TRUE(ksf.is_global_int_option_user_specified(l_var(1230)));
    // Another value type is no assignment of this type.
    bool on = false;
    EXPECT_FALSE(ksf.get_global_bool_option(l_var(1230), on));

    HDB_INSTANCE_NAME inst("u1");
    inst.get_option_interface()->set_string(l_var(1228), "group_a");
    std::string text = "old";
    // A static reader that works on the instance alone and needs no snapshot. With a null instance
    // it answers false.
    EXPECT_TRUE(RTM_KSF::get_node_string_option(&inst, l_var(1228), text));
    EXPECT_EQ(text, "group_a");
    EXPECT_FALSE(RTM_KSF::get_node_string_option(nullptr, l_var(1228), text));
}
}  // namespace
