// The engine's internal Tcl package "::telvora::rtm_internal" 1.0: its
// argument vocabulary and translators, the command definitions handed to
// the host's Tcl command framework, the argument set-up every command body
// calls first, and the package's load, register and unregister entry points.
//
// Every command accepts the help options "h", "help" and "long_help", given
// with a leading "-", and the abbreviations "he", "hel" (help) and "l" to
// "long_hel" (long_help). Only "rtm_cfg" takes arguments: the positionals
// "config" and "value".
//
// Everything here runs on the host's Tcl thread. The singletons are built
// on first use (thread-safe statics) and only read afterwards; building a
// command object is not locked, so commands must not start concurrently.
#pragma once

#include <tcl.h>

#include "host/ztcl/ztcl.h"
#include "ktl_hash.h"
#include "rtm/flow/rtm_export.h"

// ---------------------------------------------------------------------------
// Argument vocabulary
// ---------------------------------------------------------------------------

enum RTM_AUTO_ARGUMENT_ENUM : int
{
    RTM_AUTO_ARGUMENT_ENUM_UNKNOWN = 0,    // word not recognised
    RTM_AUTO_ARGUMENT_ENUM_H = 1,          // "h"
    RTM_AUTO_ARGUMENT_ENUM_HELP = 2,       // "help"
    RTM_AUTO_ARGUMENT_ENUM_LONG_HELP = 3,  // "long_help"
    RTM_AUTO_ARGUMENT_ENUM_CONFIG = 4,     // "config", first positional of "rtm_cfg"
    RTM_AUTO_ARGUMENT_ENUM_VALUE = 5,      // "value", second positional of "rtm_cfg"
    RTM_AUTO_ARGUMENT_ENUM_NO_WORD = 6,    // the lookups' answer to a null or empty word
};

extern const char RTM_AUTO_SHORT_PKG_RTM_INTERNAL[];  // "rtm_internal"
extern const char RTM_AUTO_LONG_PKG_RTM_INTERNAL[];   // "::telvora::rtm_internal"
extern const char RTM_AUTO_ARG_CONFIG[];              // "config"
extern const char RTM_AUTO_ARG_VALUE[];               // "value"

// Abbreviations of the help options: "he", "hel" stand for "help", the rest
// for "long_help".
extern const char RTM_AUTO_SUBARG_HE[];
extern const char RTM_AUTO_SUBARG_HEL[];
extern const char RTM_AUTO_SUBARG_L[];
extern const char RTM_AUTO_SUBARG_LO[];
extern const char RTM_AUTO_SUBARG_LON[];
extern const char RTM_AUTO_SUBARG_LONG[];
extern const char RTM_AUTO_SUBARG_LONG_[];
extern const char RTM_AUTO_SUBARG_LONG_H[];
extern const char RTM_AUTO_SUBARG_LONG_HE[];
extern const char RTM_AUTO_SUBARG_LONG_HEL[];

// Tables keyed by pointers to the static texts above, compared by text.
using RTM_AUTO_WORD_TABLE = KTL_HASH<char const*, int, KTL_CSTR_OPS>;

// ---------------------------------------------------------------------------
// Translators
// ---------------------------------------------------------------------------

// Exact, case-sensitive translation between the five argument names and
// their enumerators.
class RTM_AUTO_TRANSLATOR
{
public:
    // Indexed by enumerator: "" (never looked up), "h", "help", "long_help",
    // "config", "value".
    static const char* const m_argument_enum_string_table[6];

    // The five names, 1 to 5, in a table of 61 buckets.
    RTM_AUTO_TRANSLATOR();
    RTM_AUTO_TRANSLATOR(const RTM_AUTO_TRANSLATOR&) = delete;
    RTM_AUTO_TRANSLATOR& operator=(const RTM_AUTO_TRANSLATOR&) = delete;

    // The process-wide instance.
    static RTM_AUTO_TRANSLATOR* get_instance();

    // Inserts the five names again; present names get their value set again.
    void init_argument_enum_by_string();
    // hash[table[i]] = i for i = 1 to n; entry 0 is skipped.
    static void init_hash_from_table(RTM_AUTO_WORD_TABLE& hash, const char* const* table, int n);

    // Whether word is one of the five names. A null word is none of them.
    bool exists_argument_enum_by_string(const char* word) const;
    // 6 for a null or empty word, the enumerator of an exact name, else 0.
    RTM_AUTO_ARGUMENT_ENUM get_argument_enum_by_string(const char* word) const;
    // The name of 1 to 5; any other value is an internal error.
    const char* get_string_by_argument_enum(int argument_enum) const;

    const RTM_AUTO_WORD_TABLE& get_table() const { return m_argument_enum_by_string_table; }

private:
    RTM_AUTO_WORD_TABLE m_argument_enum_by_string_table;
};

// One translator per command, all alike: the ten help abbreviations mapped
// to their enumerators, in a table of 61 buckets sized for 20 entries.
#define RTM_AUTO_DECLARE_COMMAND_TRANSLATOR(CLASS)                                                                     \
    class CLASS                                                                                                        \
    {                                                                                                                  \
    public:                                                                                                            \
        CLASS();                                                                                                       \
        ~CLASS();                                                                                                      \
        CLASS(const CLASS&) = delete;                                                                                  \
        CLASS& operator=(const CLASS&) = delete;                                                                       \
        /* The process-wide instance. */                                                                               \
        static CLASS* get_instance();                                                                                  \
        /* Sizes the table for 20 entries and sets the ten abbreviations. */                                           \
        void init_argument_enum_by_substring();                                                                        \
        /* 6 for a null or empty word, the enumerator of an abbreviation, else 0. */                                   \
        RTM_AUTO_ARGUMENT_ENUM get_argument_enum_by_substring(const char* word) const;                                 \
        const RTM_AUTO_WORD_TABLE& get_table() const { return m_argument_enum_by_substring_table; }                    \
                                                                                                                       \
    private:                                                                                                           \
        RTM_AUTO_WORD_TABLE m_argument_enum_by_substring_table;                                                        \
    }

RTM_AUTO_DECLARE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_SET_IN_TDC_MODE_TRANSLATOR);
RTM_AUTO_DECLARE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_RUN_BENEFICIAL_SKEW_ANALYSIS_TRANSLATOR);
RTM_AUTO_DECLARE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_CFG_TRANSLATOR);
RTM_AUTO_DECLARE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_DUMP_ATOM_NETLIST_TRANSLATOR);
RTM_AUTO_DECLARE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_DUMP_DRIX_REG_TIMING_DATA_TRANSLATOR);
RTM_AUTO_DECLARE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_DUMP_WIRE_TIMING_DATA_TRANSLATOR);
RTM_AUTO_DECLARE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_DUMP_RE_CLOCK_TREES_TRANSLATOR);
RTM_AUTO_DECLARE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_IS_SKYHOP_ENABLED_TRANSLATOR);
RTM_AUTO_DECLARE_COMMAND_TRANSLATOR(RTM_AUTO_RTM_GET_DB_DIR_PATH_STRING_TRANSLATOR);

#undef RTM_AUTO_DECLARE_COMMAND_TRANSLATOR

extern "C" {
// On the RTM_AUTO_TRANSLATOR singleton: 6, 1 to 5, or 0.
int rtm_auto_get_argument_enum_by_string(const char* word);
// The name of 1 to 5; any other value is the internal error "The calling
// function has passed an illegal RTM_AUTO_ARGUMENT_ENUM".
const char* rtm_auto_get_string_by_argument_enum(int argument_enum);
int rtm_auto_exists_argument_enum_by_string(const char* word);
}

// The option-word lookups of the commands (what their definitions hand to
// the framework): 6 for a null or empty word; 1, 2 or 3 for a help option
// or one of its abbreviations; 0 for anything else, "config" and "value"
// included.
int rtm_auto_get_rtm_set_in_tdc_mode_argument_enum_by_string(const char* word);
int rtm_auto_get_rtm_run_beneficial_skew_analysis_argument_enum_by_string(const char* word);
int rtm_auto_get_rtm_cfg_argument_enum_by_string(const char* word);
int rtm_auto_get_rtm_dump_atom_netlist_argument_enum_by_string(const char* word);
int rtm_auto_get_rtm_dump_drix_reg_timing_data_argument_enum_by_string(const char* word);
int rtm_auto_get_rtm_dump_wire_timing_data_argument_enum_by_string(const char* word);
int rtm_auto_get_rtm_dump_re_clock_trees_argument_enum_by_string(const char* word);
int rtm_auto_get_rtm_is_skyhop_enabled_argument_enum_by_string(const char* word);
int rtm_auto_get_rtm_get_db_dir_path_string_argument_enum_by_string(const char* word);

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

// A command's number: its slot in RTM_AUTO_MANAGER and its place in the
// callback table.
enum RTM_AUTO_COMMAND_ENUM : int
{
    RTM_AUTO_CMD_RTM_SET_IN_TDC_MODE = 0,
    RTM_AUTO_CMD_RTM_RUN_BENEFICIAL_SKEW_ANALYSIS = 1,
    RTM_AUTO_CMD_RTM_CFG = 2,
    RTM_AUTO_CMD_RTM_DUMP_ATOM_NETLIST = 3,
    RTM_AUTO_CMD_RTM_DUMP_DRIX_REG_TIMING_DATA = 4,
    RTM_AUTO_CMD_RTM_DUMP_WIRE_TIMING_DATA = 5,
    RTM_AUTO_CMD_RTM_DUMP_RE_CLOCK_TREES = 6,
    RTM_AUTO_CMD_RTM_IS_SKYHOP_ENABLED = 7,
    RTM_AUTO_CMD_RTM_GET_DB_DIR_PATH_STRING = 8,
    RTM_AUTO_NUM_COMMANDS = 9,
};

// Argument lists, each ended by an all-zero entry: "rtm_cfg" has its two
// positionals, the other commands the end entry alone.
extern const ZTCL_ARG_DEFINITION rtm_auto_rtm_set_in_tdc_mode_args_def[];
extern const ZTCL_ARG_DEFINITION rtm_auto_rtm_run_beneficial_skew_analysis_args_def[];
extern const ZTCL_ARG_DEFINITION rtm_auto_rtm_cfg_args_def[];
extern const ZTCL_ARG_DEFINITION rtm_auto_rtm_dump_atom_netlist_args_def[];
extern const ZTCL_ARG_DEFINITION rtm_auto_rtm_dump_drix_reg_timing_data_args_def[];
extern const ZTCL_ARG_DEFINITION rtm_auto_rtm_dump_wire_timing_data_args_def[];
extern const ZTCL_ARG_DEFINITION rtm_auto_rtm_dump_re_clock_trees_args_def[];
extern const ZTCL_ARG_DEFINITION rtm_auto_rtm_is_skyhop_enabled_args_def[];
extern const ZTCL_ARG_DEFINITION rtm_auto_rtm_get_db_dir_path_string_args_def[];

// Command definitions: package "rtm_internal", the command name, the shared
// enumerator-to-name function, the command's own lookup and its argument
// list.
extern const ZTCL_CMD_DEFINITION rtm_auto_rtm_set_in_tdc_mode_cmd_def;
extern const ZTCL_CMD_DEFINITION rtm_auto_rtm_run_beneficial_skew_analysis_cmd_def;
extern const ZTCL_CMD_DEFINITION rtm_auto_rtm_cfg_cmd_def;
extern const ZTCL_CMD_DEFINITION rtm_auto_rtm_dump_atom_netlist_cmd_def;
extern const ZTCL_CMD_DEFINITION rtm_auto_rtm_dump_drix_reg_timing_data_cmd_def;
extern const ZTCL_CMD_DEFINITION rtm_auto_rtm_dump_wire_timing_data_cmd_def;
extern const ZTCL_CMD_DEFINITION rtm_auto_rtm_dump_re_clock_trees_cmd_def;
extern const ZTCL_CMD_DEFINITION rtm_auto_rtm_is_skyhop_enabled_cmd_def;
extern const ZTCL_CMD_DEFINITION rtm_auto_rtm_get_db_dir_path_string_cmd_def;

// The package's commands in command-number order, then an all-zero record.
extern const ZTCL_CALLBACK rtm_rtm_internal_tcl_callbacks[RTM_AUTO_NUM_COMMANDS + 1];

// The command objects, built from their definitions on first use and kept
// until process exit.
class RTM_AUTO_MANAGER
{
public:
    static RTM_AUTO_MANAGER& get_instance();

    ~RTM_AUTO_MANAGER();
    RTM_AUTO_MANAGER(const RTM_AUTO_MANAGER&) = delete;
    RTM_AUTO_MANAGER& operator=(const RTM_AUTO_MANAGER&) = delete;

    // The object in slot `number`, built from `definition` when the slot is
    // empty. A number outside 0 to 8 is an internal error.
    ZTCL_CMD* register_command(int number, const ZTCL_CMD_DEFINITION* definition);
    // The object in slot `number`, or null while it is not built.
    ZTCL_CMD* get_command(int number) const;

private:
    RTM_AUTO_MANAGER() = default;

    ZTCL_CMD* m_commands[RTM_AUTO_NUM_COMMANDS] = {};
};

// Argument set-up of each command, called first by its body: builds the
// command object on the first call, then returns the framework's status of
// parsing objv into `args` (TCL_OK when accepted) and sets *help when help
// was asked for. A null `args` is the internal error "args != 0".
int rtm_init_rtm_set_in_tdc_mode(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);
int rtm_init_rtm_run_beneficial_skew_analysis(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);
int rtm_init_rtm_cfg(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);
int rtm_init_rtm_dump_atom_netlist(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);
int rtm_init_rtm_dump_drix_reg_timing_data(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);
int rtm_init_rtm_dump_wire_timing_data(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);
int rtm_init_rtm_dump_re_clock_trees(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);
int rtm_init_rtm_is_skyhop_enabled(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);
int rtm_init_rtm_get_db_dir_path_string(ZTCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);

// ---------------------------------------------------------------------------
// Package
// ---------------------------------------------------------------------------

// Its one instance, rtm_auto_rtm_internal_tcl_init, is built when the
// library is loaded: unless the host loads Tcl packages dynamically, it
// declares the static package "Rtm_internal" (init function
// Rtm_internal_Init). At process exit it unloads the package when the host
// runs its interactive shell.
class RTM_AUTO_RTM_INTERNAL_TCL_INIT
{
public:
    RTM_AUTO_RTM_INTERNAL_TCL_INIT();
    ~RTM_AUTO_RTM_INTERNAL_TCL_INIT();
};

extern RTM_AUTO_RTM_INTERNAL_TCL_INIT rtm_auto_rtm_internal_tcl_init;

// Entry points. Nothing raised inside crosses into the host: an internal
// error or a standard exception becomes TCL_ERROR, its internal-error text
// the result of the interpreter given (or, without one, a line on stderr).
extern "C" {
// Tcl's package init: registers the package; the status of providing it.
RTM_EXPORT int Rtm_internal_Init(Tcl_Interp* interp);
// Tcl's package unload: unregisters the package.
RTM_EXPORT int Rtm_internal_Unload(Tcl_Interp* interp, int flags);
// Sets up "::telvora::rtm_internal" 1.0 with its nine commands in the
// host's interpreter and provides it there; Tcl's status of providing it.
// No host interpreter is the internal error "A Tcl interpreter must exist
// before registering ::telvora::rtm_internal!".
RTM_EXPORT int rtm_rtm_internal_register_tcl();
// Removes the package's commands from the host's interpreter and forgets
// the package there. No host interpreter is the internal error "A Tcl
// interpreter must exist before unregistering ::telvora::rtm_internal!".
RTM_EXPORT int rtm_rtm_internal_unregister_tcl();
}
