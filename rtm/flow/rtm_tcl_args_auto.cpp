#include "rtm/flow/rtm_tcl_args_auto.h"

#include <cstdio>

#include "host/gen/gen_path.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg_cmd.h"
#include "rtm/flow/rtm_commands.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

// ---------------------------------------------------------------------------
// Vocabulary
// ---------------------------------------------------------------------------

const char RTM_AUTO_SHORT_PKG_RTM_INTERNAL[] = "rtm_internal";
const char RTM_AUTO_LONG_PKG_RTM_INTERNAL[] = "::telvora::rtm_internal";
const char RTM_AUTO_ARG_CONFIG[] = "config";
const char RTM_AUTO_ARG_VALUE[] = "value";

const char RTM_AUTO_SUBARG_HE[] = "he";
const char RTM_AUTO_SUBARG_HEL[] = "hel";
const char RTM_AUTO_SUBARG_L[] = "l";
const char RTM_AUTO_SUBARG_LO[] = "lo";
const char RTM_AUTO_SUBARG_LON[] = "lon";
const char RTM_AUTO_SUBARG_LONG[] = "long";
const char RTM_AUTO_SUBARG_LONG_[] = "long_";
const char RTM_AUTO_SUBARG_LONG_H[] = "long_h";
const char RTM_AUTO_SUBARG_LONG_HE[] = "long_he";
const char RTM_AUTO_SUBARG_LONG_HEL[] = "long_hel";

const char* const RTM_AUTO_TRANSLATOR::m_argument_enum_string_table[6] = {
    "", "h", "help", "long_help", RTM_AUTO_ARG_CONFIG, RTM_AUTO_ARG_VALUE,
};

namespace {

constexpr int s_num_argument_names = 5;
constexpr unsigned int s_abbreviation_table_size = 20;

struct ABBREVIATION
{
    const char* m_text;
    RTM_AUTO_ARGUMENT_ENUM m_argument_enum;
};

const ABBREVIATION s_abbreviations[] = {
    {RTM_AUTO_SUBARG_HE, RTM_AUTO_ARGUMENT_ENUM_HELP},
    {RTM_AUTO_SUBARG_HEL, RTM_AUTO_ARGUMENT_ENUM_HELP},
    {RTM_AUTO_SUBARG_L, RTM_AUTO_ARGUMENT_ENUM_LONG_HELP},
    {RTM_AUTO_SUBARG_LO, RTM_AUTO_ARGUMENT_ENUM_LONG_HELP},
    {RTM_AUTO_SUBARG_LON, RTM_AUTO_ARGUMENT_ENUM_LONG_HELP},
    {RTM_AUTO_SUBARG_LONG, RTM_AUTO_ARGUMENT_ENUM_LONG_HELP},
    {RTM_AUTO_SUBARG_LONG_, RTM_AUTO_ARGUMENT_ENUM_LONG_HELP},
    {RTM_AUTO_SUBARG_LONG_H, RTM_AUTO_ARGUMENT_ENUM_LONG_HELP},
    {RTM_AUTO_SUBARG_LONG_HE, RTM_AUTO_ARGUMENT_ENUM_LONG_HELP},
    {RTM_AUTO_SUBARG_LONG_HEL, RTM_AUTO_ARGUMENT_ENUM_LONG_HELP},
};

void l_fill_abbreviations(RTM_AUTO_WORD_TABLE& table)
{
    table.resize(s_abbreviation_table_size);
    for (const ABBREVIATION& a : s_abbreviations) table[a.m_text] = a.m_argument_enum;
}

RTM_AUTO_ARGUMENT_ENUM l_find(const RTM_AUTO_WORD_TABLE& table, const char* word)
{
    if (word == nullptr || *word == '\0') return RTM_AUTO_ARGUMENT_ENUM_NO_WORD;
    const int* found = table.find(word);
    return found ? static_cast<RTM_AUTO_ARGUMENT_ENUM>(*found) : RTM_AUTO_ARGUMENT_ENUM_UNKNOWN;
}

// The option-word lookup of one command: the help options by their full
// names, then the command's abbreviations. "config" and "value" are no
// option words.
template <class TRANSLATOR>
int l_command_lookup(const char* word)
{
    const RTM_AUTO_TRANSLATOR* general = RTM_AUTO_TRANSLATOR::get_instance();
    if (word == nullptr) {
        TRANSLATOR::get_instance();
        return RTM_AUTO_ARGUMENT_ENUM_NO_WORD;
    }
    if (*word != '\0') {
        const int* found = general->get_table().find(word);
        if (found && *found >= RTM_AUTO_ARGUMENT_ENUM_H && *found <= RTM_AUTO_ARGUMENT_ENUM_LONG_HELP) return *found;
    }
    const TRANSLATOR* own = TRANSLATOR::get_instance();
    if (*word == '\0') return RTM_AUTO_ARGUMENT_ENUM_NO_WORD;
    return own->get_argument_enum_by_substring(word);
}

}  // namespace

// ---------------------------------------------------------------------------
// RTM_AUTO_TRANSLATOR
// ---------------------------------------------------------------------------

RTM_AUTO_TRANSLATOR::RTM_AUTO_TRANSLATOR()
{
    init_hash_from_table(m_argument_enum_by_string_table, m_argument_enum_string_table, s_num_argument_names);
}

RTM_AUTO_TRANSLATOR* RTM_AUTO_TRANSLATOR::get_instance()
{
    static RTM_AUTO_TRANSLATOR s_instance;
    return &s_instance;
}

void RTM_AUTO_TRANSLATOR::init_argument_enum_by_string()
{
    init_hash_from_table(m_argument_enum_by_string_table, m_argument_enum_string_table, s_num_argument_names);
}

void RTM_AUTO_TRANSLATOR::init_hash_from_table(RTM_AUTO_WORD_TABLE& hash, const char* const* table, int n)
{
    for (int i = 1; i <= n; ++i) hash[table[i]] = i;
}

bool RTM_AUTO_TRANSLATOR::exists_argument_enum_by_string(const char* word) const
{
    return word != nullptr && m_argument_enum_by_string_table.exists(word);
}

RTM_AUTO_ARGUMENT_ENUM RTM_AUTO_TRANSLATOR::get_argument_enum_by_string(const char* word) const
{
    return l_find(m_argument_enum_by_string_table, word);
}

const char* RTM_AUTO_TRANSLATOR::get_string_by_argument_enum(int argument_enum) const
{
    if (argument_enum < RTM_AUTO_ARGUMENT_ENUM_H || argument_enum > s_num_argument_names)
        MSG_INTERNAL_ERROR::report("The calling function has passed an illegal RTM_AUTO_ARGUMENT_ENUM", "RTM", __FILE__,
                                   __LINE__);
    return m_argument_enum_string_table[argument_enum];
}

// ---------------------------------------------------------------------------
// Per-command translators
// ---------------------------------------------------------------------------

#define RTM_AUTO_DEFINE_COMMAND_TRANSLATOR(CLASS, LOOKUP)                                                              \
    CLASS::CLASS() { l_fill_abbreviations(m_argument_enum_by_substring_table); }                                       \
    CLASS::~CLASS() = default;                                                                                         \
    CLASS* CLASS::get_instance()                                                                                       \
    {                                                                                                                  \
        static CLASS s_instance;                                                                                       \
        return &s_instance;                                                                                            \
    }                                                                                                                  \
    void CLASS::init_argument_enum_by_substring() { l_fill_abbreviations(m_argument_enum_by_substring_table); }        \
    RTM_AUTO_ARGUMENT_ENUM CLASS::get_argument_enum_by_substring(const char* word) const                               \
    {                                                                                                                  \
        return l_find(m_argument_enum_by_substring_table, word);                                                       \
    }                                                                                                                  \
    int LOOKUP(const char* word) { return l_command_lookup<CLASS>(word); }                                             \
    static_assert(true, "")

RTM_AUTO_DEFINE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_SET_IN_TDC_MODE_TRANSLATOR,
                                   rtm_auto_get_rtm_set_in_tdc_mode_argument_enum_by_string);
RTM_AUTO_DEFINE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_RUN_BENEFICIAL_SKEW_ANALYSIS_TRANSLATOR,
                                   rtm_auto_get_rtm_run_beneficial_skew_analysis_argument_enum_by_string);
RTM_AUTO_DEFINE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_CFG_TRANSLATOR, rtm_auto_get_rtm_cfg_argument_enum_by_string);
RTM_AUTO_DEFINE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_DUMP_ATOM_NETLIST_TRANSLATOR,
                                   rtm_auto_get_rtm_dump_atom_netlist_argument_enum_by_string);
RTM_AUTO_DEFINE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_DUMP_DRIX_REG_TIMING_DATA_TRANSLATOR,
                                   rtm_auto_get_rtm_dump_drix_reg_timing_data_argument_enum_by_string);
RTM_AUTO_DEFINE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_DUMP_WIRE_TIMING_DATA_TRANSLATOR,
                                   rtm_auto_get_rtm_dump_wire_timing_data_argument_enum_by_string);
RTM_AUTO_DEFINE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_DUMP_RE_CLOCK_TREES_TRANSLATOR,
                                   rtm_auto_get_rtm_dump_re_clock_trees_argument_enum_by_string);
RTM_AUTO_DEFINE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_IS_SKYHOP_ENABLED_TRANSLATOR,
                                   rtm_auto_get_rtm_is_skyhop_enabled_argument_enum_by_string);
RTM_AUTO_DEFINE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_GET_DB_DIR_PATH_STRING_TRANSLATOR,
                                   rtm_auto_get_rtm_get_db_dir_path_string_argument_enum_by_string);

#undef RTM_AUTO_DEFINE_COMMAND_TRANSLATOR

// ---------------------------------------------------------------------------
// General lookups
// ---------------------------------------------------------------------------

int rtm_auto_get_argument_enum_by_string(const char* word)
{
    return RTM_AUTO_TRANSLATOR::get_instance()->get_argument_enum_by_string(word);
}

const char* rtm_auto_get_string_by_argument_enum(int argument_enum)
{
    return RTM_AUTO_TRANSLATOR::get_instance()->get_string_by_argument_enum(argument_enum);
}

int rtm_auto_exists_argument_enum_by_string(const char* word)
{
    return RTM_AUTO_TRANSLATOR::get_instance()->exists_argument_enum_by_string(word) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Command definitions
// ---------------------------------------------------------------------------

const ZTCL_ARG_DEFINITION rtm_auto_rtm_cfg_args_def[] = {
    {RTM_AUTO_ARGUMENT_ENUM_CONFIG, 1, 1, {}},
    {RTM_AUTO_ARGUMENT_ENUM_VALUE, 1, 1, {}},
    {0, 0, 0, {}},
};
const ZTCL_ARG_DEFINITION rtm_auto_rtm_set_in_tdc_mode_args_def[] = {{0, 0, 0, {}}};
const ZTCL_ARG_DEFINITION rtm_auto_rtm_run_beneficial_skew_analysis_args_def[] = {{0, 0, 0, {}}};
const ZTCL_ARG_DEFINITION rtm_auto_rtm_dump_atom_netlist_args_def[] = {{0, 0, 0, {}}};
const ZTCL_ARG_DEFINITION rtm_auto_rtm_dump_drix_reg_timing_data_args_def[] = {{0, 0, 0, {}}};
const ZTCL_ARG_DEFINITION rtm_auto_rtm_dump_wire_timing_data_args_def[] = {{0, 0, 0, {}}};
const ZTCL_ARG_DEFINITION rtm_auto_rtm_dump_re_clock_trees_args_def[] = {{0, 0, 0, {}}};
const ZTCL_ARG_DEFINITION rtm_auto_rtm_is_skyhop_enabled_args_def[] = {{0, 0, 0, {}}};
const ZTCL_ARG_DEFINITION rtm_auto_rtm_get_db_dir_path_string_args_def[] = {{0, 0, 0, {}}};

#define RTM_AUTO_DEFINE_COMMAND(NAME)                                                                                  \
    const ZTCL_CMD_DEFINITION rtm_auto_##NAME##_cmd_def = {                                                            \
        RTM_AUTO_SHORT_PKG_RTM_INTERNAL,                                                                               \
        #NAME,                                                                                                         \
        &rtm_auto_get_string_by_argument_enum,                                                                         \
        &rtm_auto_get_##NAME##_argument_enum_by_string,                                                                \
        nullptr,                                                                                                       \
        nullptr,                                                                                                       \
        rtm_auto_##NAME##_args_def,                                                                                    \
        nullptr,                                                                                                       \
        nullptr,                                                                                                       \
    }

RTM_AUTO_DEFINE_COMMAND(rtm_set_in_tdc_mode);
RTM_AUTO_DEFINE_COMMAND(rtm_run_beneficial_skew_analysis);
RTM_AUTO_DEFINE_COMMAND(rtm_cfg);
RTM_AUTO_DEFINE_COMMAND(rtm_dump_atom_netlist);
RTM_AUTO_DEFINE_COMMAND(rtm_dump_drix_reg_timing_data);
RTM_AUTO_DEFINE_COMMAND(rtm_dump_wire_timing_data);
RTM_AUTO_DEFINE_COMMAND(rtm_dump_re_clock_trees);
RTM_AUTO_DEFINE_COMMAND(rtm_is_skyhop_enabled);
RTM_AUTO_DEFINE_COMMAND(rtm_get_db_dir_path_string);

#undef RTM_AUTO_DEFINE_COMMAND

const ZTCL_CALLBACK rtm_rtm_internal_tcl_callbacks[RTM_AUTO_NUM_COMMANDS + 1] = {
    {0, "rtm_set_in_tdc_mode", rtm_rtm_set_in_tdc_mode},
    {0, "rtm_run_beneficial_skew_analysis", rtm_rtm_run_beneficial_skew_analysis},
    {0, "rtm_cfg", rtm_rtm_cfg},
    {0, "rtm_dump_atom_netlist", rtm_rtm_dump_atom_netlist},
    {0, "rtm_dump_drix_reg_timing_data", rtm_rtm_dump_drix_reg_timing_data},
    {0, "rtm_dump_wire_timing_data", rtm_rtm_dump_wire_timing_data},
    {0, "rtm_dump_re_clock_trees", rtm_rtm_dump_re_clock_trees},
    {0, "rtm_is_skyhop_enabled", rtm_rtm_is_skyhop_enabled},
    {0, "rtm_get_db_dir_path_string", rtm_rtm_get_db_dir_path_string},
    {0, 0, 0},
};

// ---------------------------------------------------------------------------
// Command objects and argument set-up
// ---------------------------------------------------------------------------

RTM_AUTO_MANAGER& RTM_AUTO_MANAGER::get_instance()
{
    static RTM_AUTO_MANAGER s_instance;
    return s_instance;
}

RTM_AUTO_MANAGER::~RTM_AUTO_MANAGER()
{
    for (ZTCL_CMD*& cmd : m_commands) {
        delete cmd;
        cmd = nullptr;
    }
}

ZTCL_CMD* RTM_AUTO_MANAGER::register_command(int number, const ZTCL_CMD_DEFINITION* definition)
{
    RTM_ASSERT(number >= 0 && number < RTM_AUTO_NUM_COMMANDS);
    ZTCL_CMD*& slot = m_commands[number];
    if (slot == nullptr) slot = new ZTCL_CMD(definition);
    return slot;
}

ZTCL_CMD* RTM_AUTO_MANAGER::get_command(int number) const
{
    return number >= 0 && number < RTM_AUTO_NUM_COMMANDS ? m_commands[number] : nullptr;
}

namespace {

int l_set_up_arguments(int number, const ZTCL_CMD_DEFINITION* definition, ZTCL_ARGS* args, bool* help, int objc,
                       Tcl_Obj* const objv[])
{
    RTM_ASSERT(args != 0);
    ZTCL_CMD* cmd = RTM_AUTO_MANAGER::get_instance().register_command(number, definition);
    return args->process_tcl_command_arguments(cmd, help, objc, objv);
}

}  // namespace

#define RTM_AUTO_DEFINE_SET_UP(NAME, NUMBER)                                                                           \
    int rtm_init_##NAME(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[])                                  \
    {                                                                                                                  \
        return l_set_up_arguments(NUMBER, &rtm_auto_##NAME##_cmd_def, args, help, objc, objv);                         \
    }                                                                                                                  \
    static_assert(true, "")

RTM_AUTO_DEFINE_SET_UP(rtm_set_in_tdc_mode, RTM_AUTO_CMD_RTM_SET_IN_TDC_MODE);
RTM_AUTO_DEFINE_SET_UP(rtm_run_beneficial_skew_analysis, RTM_AUTO_CMD_RTM_RUN_BENEFICIAL_SKEW_ANALYSIS);
RTM_AUTO_DEFINE_SET_UP(rtm_cfg, RTM_AUTO_CMD_RTM_CFG);
RTM_AUTO_DEFINE_SET_UP(rtm_dump_atom_netlist, RTM_AUTO_CMD_RTM_DUMP_ATOM_NETLIST);
RTM_AUTO_DEFINE_SET_UP(rtm_dump_drix_reg_timing_data, RTM_AUTO_CMD_RTM_DUMP_DRIX_REG_TIMING_DATA);
RTM_AUTO_DEFINE_SET_UP(rtm_dump_wire_timing_data, RTM_AUTO_CMD_RTM_DUMP_WIRE_TIMING_DATA);
RTM_AUTO_DEFINE_SET_UP(rtm_dump_re_clock_trees, RTM_AUTO_CMD_RTM_DUMP_RE_CLOCK_TREES);
RTM_AUTO_DEFINE_SET_UP(rtm_is_skyhop_enabled, RTM_AUTO_CMD_RTM_IS_SKYHOP_ENABLED);
RTM_AUTO_DEFINE_SET_UP(rtm_get_db_dir_path_string, RTM_AUTO_CMD_RTM_GET_DB_DIR_PATH_STRING);

#undef RTM_AUTO_DEFINE_SET_UP

// ---------------------------------------------------------------------------
// Package
// ---------------------------------------------------------------------------

namespace {

const char s_package_version[] = "1.0";

int l_register_tcl()
{
    ztcl_begin_package_setup(RTM_AUTO_LONG_PKG_RTM_INTERNAL, s_package_version, nullptr, nullptr, false);
    // The set-up must not stay open when the registration fails.
    try {
        ztcl_register_callbacks(rtm_rtm_internal_tcl_callbacks);
    } catch (...) {
        ztcl_end_package_setup();
        throw;
    }
    ztcl_end_package_setup();
    Tcl_Interp* interp = ztcl_get_interpreter();
    if (interp == nullptr)
        MSG_INTERNAL_ERROR::report("A Tcl interpreter must exist before registering ::telvora::rtm_internal!", "RTM",
                                   __FILE__, __LINE__);
    return Tcl_PkgProvideEx(interp, RTM_AUTO_LONG_PKG_RTM_INTERNAL, s_package_version, nullptr);
}

void l_unregister_tcl()
{
    Tcl_Interp* interp = ztcl_get_interpreter();
    if (interp == nullptr)
        MSG_INTERNAL_ERROR::report("A Tcl interpreter must exist before unregistering ::telvora::rtm_internal!", "RTM",
                                   __FILE__, __LINE__);
    ztcl_begin_package_setup(RTM_AUTO_LONG_PKG_RTM_INTERNAL, s_package_version, "tsx_rtm", "rtm_rtm_internal", true);
    try {
        ztcl_unregister_package(interp);
    } catch (...) {
        ztcl_end_package_setup();
        throw;
    }
    ztcl_end_package_setup();
}

}  // namespace

RTM_AUTO_RTM_INTERNAL_TCL_INIT::RTM_AUTO_RTM_INTERNAL_TCL_INIT()
{
    if (!ztcl_is_dynamically_loading()) Tcl_StaticPackage(nullptr, "Rtm_internal", Rtm_internal_Init, nullptr);
}

RTM_AUTO_RTM_INTERNAL_TCL_INIT::~RTM_AUTO_RTM_INTERNAL_TCL_INIT()
{
    if (gen_get_is_qt()) Rtm_internal_Unload(nullptr, 0);
}

RTM_AUTO_RTM_INTERNAL_TCL_INIT rtm_auto_rtm_internal_tcl_init;

int Rtm_internal_Init(Tcl_Interp* interp)
{
    try {
        return l_register_tcl();
    } catch (...) {
        return rtm_tcl_report_exception(interp);
    }
}

int Rtm_internal_Unload(Tcl_Interp* interp, int /*flags*/)
{
    try {
        l_unregister_tcl();
        return TCL_OK;
    } catch (...) {
        return rtm_tcl_report_exception(interp);
    }
}

int rtm_rtm_internal_register_tcl()
{
    try {
        return l_register_tcl();
    } catch (...) {
        return rtm_tcl_report_exception(nullptr);
    }
}

int rtm_rtm_internal_unregister_tcl()
{
    try {
        l_unregister_tcl();
        return TCL_OK;
    } catch (...) {
        return rtm_tcl_report_exception(nullptr);
    }
}
