// Argument translators of the internal Tcl package: the option-word lookups
// of the nine commands, the general name table and the command definitions
// that hand them to the host's Tcl framework.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg_cmd.h"
#include "rtm/flow/rtm_commands.h"
#include "rtm/flow/rtm_tcl_args_auto.h"

namespace {

using LOOKUP = int (*)(const char*);

// One row gathers the pieces that are wired up separately for a command, so a test can check that
// they agree. The row order matters: DefinitionsAndCallbackTableDescribeTheNineCommands uses the
// same index for this table and for the callback table, so a new command has to go in at its
// command number.
struct COMMAND
{
    const char* m_name;
    LOOKUP m_lookup;
    const ZTCL_CMD_DEFINITION* m_definition;
    Tcl_ObjCmdProc* m_body;
};

// In command-number order.
const COMMAND s_commands[] = {
    {"rtm_set_in_tdc_mode", rtm_auto_get_rtm_set_in_tdc_mode_argument_enum_by_string,
     &rtm_auto_rtm_set_in_tdc_mode_cmd_def, rtm_rtm_set_in_tdc_mode},
    {"rtm_run_beneficial_skew_analysis", rtm_auto_get_rtm_run_beneficial_skew_analysis_argument_enum_by_string,
     &rtm_auto_rtm_run_beneficial_skew_analysis_cmd_def, rtm_rtm_run_beneficial_skew_analysis},
    {"rtm_cfg", rtm_auto_get_rtm_cfg_argument_enum_by_string, &rtm_auto_rtm_cfg_cmd_def, rtm_rtm_cfg},
    {"rtm_dump_atom_netlist", rtm_auto_get_rtm_dump_atom_netlist_argument_enum_by_string,
     &rtm_auto_rtm_dump_atom_netlist_cmd_def, rtm_rtm_dump_atom_netlist},
    {"rtm_dump_drix_reg_timing_data", rtm_auto_get_rtm_dump_drix_reg_timing_data_argument_enum_by_string,
     &rtm_auto_rtm_dump_drix_reg_timing_data_cmd_def, rtm_rtm_dump_drix_reg_timing_data},
    {"rtm_dump_wire_timing_data", rtm_auto_get_rtm_dump_wire_timing_data_argument_enum_by_string,
     &rtm_auto_rtm_dump_wire_timing_data_cmd_def, rtm_rtm_dump_wire_timing_data},
    {"rtm_dump_re_clock_trees", rtm_auto_get_rtm_dump_re_clock_trees_argument_enum_by_string,
     &rtm_auto_rtm_dump_re_clock_trees_cmd_def, rtm_rtm_dump_re_clock_trees},
    {"rtm_is_skyhop_enabled", rtm_auto_get_rtm_is_skyhop_enabled_argument_enum_by_string,
     &rtm_auto_rtm_is_skyhop_enabled_cmd_def, rtm_rtm_is_skyhop_enabled},
    {"rtm_get_db_dir_path_string", rtm_auto_get_rtm_get_db_dir_path_string_argument_enum_by_string,
     &rtm_auto_rtm_get_db_dir_path_string_cmd_def, rtm_rtm_get_db_dir_path_string},
};

// A per-command lookup also accepts shortened option words, while the general lookup takes whole
// names only. So "hel" gives 2 from the first and 0 from the second, where 0 means no match.
struct WORD_CASE
{
    const char* m_word;
    int m_command_enum;  // from every per-command lookup
    int m_general_enum;  // from rtm_auto_get_argument_enum_by_string
};

// "h" is a word of its own with number 1, so the shortest form of "help" is "he". "config" and
// "value" give 0 even in rtm_cfg's own lookup, because its definition lists them as positional
// arguments, not as option words. A null word gives 6, which keeps it apart from an unknown one.
const WORD_CASE s_words[] = {
    {"h", 1, 1},
    {"help", 2, 2},
    {"long_help", 3, 3},
    {"he", 2, 0},
    {"hel", 2, 0},
    {"l", 3, 0},
    {"lo", 3, 0},
    {"lon", 3, 0},
    {"long", 3, 0},
    {"long_", 3, 0},
    {"long_h", 3, 0},
    {"long_he", 3, 0},
    {"long_hel", 3, 0},
    {"config", 0, 4},
    {"value", 0, 5},
    {"", 6, 6},
    {nullptr, 6, 6},
    // Exact, case-sensitive texts; a leading dash is the framework's to strip.
    {"H", 0, 0},
    {"Help", 0, 0},
    {"LONG_HELP", 0, 0},
    {"helpx", 0, 0},
    {"long_helpx", 0, 0},
    {"hx", 0, 0},
    {"-h", 0, 0},
    {"-help", 0, 0},
    {"configx", 0, 0},
    {"lng", 0, 0},
    {"long-help", 0, 0},
    {" h", 0, 0},
};

// Returns the expression text of the raised error. A call that returns normally yields the marker
// at the end, which matches no expected message, so a missing error fails the comparison.
std::string l_internal_error_of(int argument_enum)
{
    try {
        rtm_auto_get_string_by_argument_enum(argument_enum);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.sub_system(), "RTM");
        return e.expression();
    }
    return "<no internal error>";
}

}  // namespace

// Each word goes through the command's function, the pointer in its definition, the general
// function, the shared translator and the existence check. A definition wired to the wrong lookup
// would show up here.
TEST(RtmTclArgs, EveryLookupTranslatesTheSameWords)
{
    for (const WORD_CASE& w : s_words) {
        SCOPED_TRACE(w.m_word ? std::string("\"") + w.m_word + "\"" : std::string("null"));
        // The lookups compare texts, not the static key pointers.
        const std::string copy = w.m_word ? w.m_word : "";
        // The copy cannot stand for a null word, so the original pointer is tested again and null
        // is passed on as null.
        const char* word = w.m_word ? copy.c_str() : nullptr;
        for (const COMMAND& c : s_commands) {
            SCOPED_TRACE(c.m_name);
            EXPECT_EQ(c.m_lookup(word), w.m_command_enum);
            EXPECT_EQ(c.m_definition->m_string_to_enum(word), w.m_command_enum);
        }
        EXPECT_EQ(rtm_auto_get_argument_enum_by_string(word), w.m_general_enum);
        EXPECT_EQ(RTM_AUTO_TRANSLATOR::get_instance()->get_argument_enum_by_string(word), w.m_general_enum);
        // The upper bound is needed because 6 is not zero and yet names no argument.
        const bool is_name = w.m_general_enum >= 1 && w.m_general_enum <= 5;
        EXPECT_EQ(rtm_auto_exists_argument_enum_by_string(word), is_name ? 1 : 0);
    }
}

TEST(RtmTclArgs, EnumeratorNamesAndIllegalEnumerators)
{
    // The null in front makes the index equal to the enumerator; the loop starts at 1 and never
    // reads it.
    const char* const names[] = {nullptr, "h", "help", "long_help", "config", "value"};
    for (int e = 1; e <= 5; ++e) EXPECT_STREQ(rtm_auto_get_string_by_argument_enum(e), names[e]);
    // 0 and 6 are results a lookup can return, so a caller has to rule them out before it asks for
    // the name.
    for (int e : {0, 6, -1, 7}) {
        SCOPED_TRACE(e);
        EXPECT_EQ(l_internal_error_of(e), "The calling function has passed an illegal RTM_AUTO_ARGUMENT_ENUM");
    }
}

TEST(RtmTclArgs, TablesKeepTheirSizeAndBucketsWhenFilledAgain)
{
    RTM_AUTO_TRANSLATOR general;
    EXPECT_EQ(general.get_table().size(), 5u);
    EXPECT_EQ(general.get_table().bucket_count(), 61u);
    // Filling again writes the same keys, so the count must stay at 5 and not double.
    general.init_argument_enum_by_string();
    EXPECT_EQ(general.get_table().size(), 5u);

    RTM_AUTO_RTM_CFG_TRANSLATOR cfg;
    // The ten entries are the shortened forms: two of "help" (he, hel) and eight of "long_help" (l
    // up to long_hel).
    EXPECT_EQ(cfg.get_table().size(), 10u);
    EXPECT_EQ(cfg.get_table().bucket_count(), 61u);
    cfg.init_argument_enum_by_substring();
    EXPECT_EQ(cfg.get_table().size(), 10u);
    EXPECT_EQ(cfg.get_table().bucket_count(), 61u);
    EXPECT_EQ(cfg.get_argument_enum_by_substring("long_he"), RTM_AUTO_ARGUMENT_ENUM_LONG_HELP);
    // Whole words are not in the table of shortened forms, so a full "help" is unknown here
    // although the command's lookup accepts it.
    EXPECT_EQ(cfg.get_argument_enum_by_substring("help"), RTM_AUTO_ARGUMENT_ENUM_UNKNOWN);

    EXPECT_EQ(RTM_AUTO_RTM_CFG_TRANSLATOR::get_instance(), RTM_AUTO_RTM_CFG_TRANSLATOR::get_instance());
    EXPECT_EQ(RTM_AUTO_TRANSLATOR::get_instance(), RTM_AUTO_TRANSLATOR::get_instance());
}

TEST(RtmTclArgs, HashFromTableSkipsEntryZeroAndOverwrites)
{
    const char* const table[] = {"zero", "one", "two", "three"};
    RTM_AUTO_WORD_TABLE hash;
    RTM_AUTO_TRANSLATOR::init_hash_from_table(hash, table, 0);
    // A zero or negative count must leave the table empty.
    RTM_AUTO_TRANSLATOR::init_hash_from_table(hash, table, -3);
    EXPECT_EQ(hash.size(), 0u);

    hash["two"] = 99;
    // The count is the last index read, not the number of elements. With 2, entries 1 and 2 go in,
    // "three" at index 3 stays out, and the 99 stored under "two" is replaced by 2.
    RTM_AUTO_TRANSLATOR::init_hash_from_table(hash, table, 2);
    EXPECT_EQ(hash.size(), 2u);
    EXPECT_FALSE(hash.exists("zero"));
    EXPECT_EQ(*hash.find("one"), 1);
    EXPECT_EQ(*hash.find("two"), 2);
    EXPECT_FALSE(hash.exists("three"));
}

// What the framework receives for each command, in callback-table order.
TEST(RtmTclArgs, DefinitionsAndCallbackTableDescribeTheNineCommands)
{
    for (int n = 0; n < RTM_AUTO_NUM_COMMANDS; ++n) {
        const COMMAND& c = s_commands[n];
        SCOPED_TRACE(c.m_name);
        const ZTCL_CMD_DEFINITION& d = *c.m_definition;
        EXPECT_STREQ(d.m_package, "rtm_internal");
        EXPECT_STREQ(d.m_command, c.m_name);
        EXPECT_EQ(d.m_enum_to_string, &rtm_auto_get_string_by_argument_enum);
        EXPECT_EQ(d.m_string_to_enum, c.m_lookup);
        EXPECT_EQ(d.m_reserved_1, nullptr);
        EXPECT_EQ(d.m_reserved_2, nullptr);
        EXPECT_EQ(d.m_reserved_3, nullptr);
        EXPECT_EQ(d.m_reserved_4, nullptr);

        const ZTCL_ARG_DEFINITION* args = d.m_arguments;
        ASSERT_NE(args, nullptr);
        // Only rtm_cfg has arguments of its own; for the other commands the list starts with its
        // terminator.
        if (n == RTM_AUTO_CMD_RTM_CFG) {
            EXPECT_EQ(args[0].m_argument_enum, RTM_AUTO_ARGUMENT_ENUM_CONFIG);
            EXPECT_EQ(args[1].m_argument_enum, RTM_AUTO_ARGUMENT_ENUM_VALUE);
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(args[i].m_is_positional, 1);
                EXPECT_EQ(args[i].m_is_required, 1);
            }
            // Steps over the two checked entries so that the terminator check below fits every
            // command.
            args += 2;
        }
        const ZTCL_ARG_DEFINITION zero{};
        // Comparing raw bytes covers the whole entry, so a terminator with any field set fails.
        EXPECT_EQ(std::memcmp(args, &zero, sizeof zero), 0) << "the list ends with 32 zero bytes";

        const ZTCL_CALLBACK& cb = rtm_rtm_internal_tcl_callbacks[n];
        EXPECT_EQ(cb.m_client_data, nullptr);
        EXPECT_STREQ(cb.m_command, c.m_name);
        EXPECT_EQ(cb.m_function, c.m_body);
    }
    // The callback table has one entry more than there are commands, and its three null fields
    // mark the end.
    const ZTCL_CALLBACK& end = rtm_rtm_internal_tcl_callbacks[RTM_AUTO_NUM_COMMANDS];
    EXPECT_EQ(end.m_client_data, nullptr);
    EXPECT_EQ(end.m_command, nullptr);
    EXPECT_EQ(end.m_function, nullptr);
}
