// Host Tcl command framework over the Tcl 8.6 library: command definitions,
// argument processing, the console printer and the host's interpreter.
//
// A command is described by a static ZTCL_CMD_DEFINITION; a ZTCL_CMD built
// from it parses one call's words into a ZTCL_ARGS:
//   - "-h", "-help" and "-long_help" ask for help (and so does any "-WORD"
//     that the definition's word lookup maps to an argument named "h",
//     "help" or "long_help"); the usage line is printed and the call is
//     accepted whatever else it holds;
//   - every other word fills the next positional argument of the list; a
//     word that starts with "-" followed by a digit or "." is a value (so
//     negative numbers pass), and "--" makes every later word a value;
//   - an unknown option, a missing positional argument or a surplus word is
//     an argument error: TCL_ERROR, with the error text as the result of the
//     host's interpreter (when one is registered).
#pragma once

#include <tcl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// Translations between argument enumerators and option words, supplied by
// each command definition.
using ZTCL_ENUM_TO_STRING_FN = const char* (*)(int argument_enum);
using ZTCL_STRING_TO_ENUM_FN = int (*)(const char* word);

// One argument of a command, 32 bytes; a list ends with an all-zero entry.
struct ZTCL_ARG_DEFINITION
{
    int m_argument_enum;  // the argument's id; 0 ends the list
    int m_is_positional;  // 1: a positional argument, filled in list order
    int m_is_required;    // 1: the call must give it
    unsigned char m_reserved[20];
};
static_assert(sizeof(ZTCL_ARG_DEFINITION) == 32, "argument entries are 32 bytes");

struct ZTCL_CMD_DEFINITION
{
    const char* m_package;                    // short package name
    const char* m_command;                    // command name
    ZTCL_ENUM_TO_STRING_FN m_enum_to_string;  // may be null
    ZTCL_STRING_TO_ENUM_FN m_string_to_enum;  // may be null
    const void* m_reserved_1;
    const void* m_reserved_2;
    const ZTCL_ARG_DEFINITION* m_arguments;  // null: no arguments
    const void* m_reserved_3;
    const void* m_reserved_4;
};

class ZTCL_CMD
{
public:
    // The definition must outlive the command. A definition with an argument
    // that is not positional is rejected (std::invalid_argument): the
    // framework handles positional arguments only.
    explicit ZTCL_CMD(const ZTCL_CMD_DEFINITION* definition);

    const ZTCL_CMD_DEFINITION& get_definition() const { return *m_definition; }
    // "Usage: NAME <arg> ..." (optional arguments in brackets).
    std::string get_usage() const;

private:
    friend class ZTCL_ARGS;
    std::string argument_name(int argument_enum) const;

    const ZTCL_CMD_DEFINITION* m_definition;
    std::vector<ZTCL_ARG_DEFINITION> m_positionals;  // in list order
};

class ZTCL_ARGS
{
public:
    // Parses objv[1 .. objc-1] (objv[0] is the command word) against `cmd`.
    // Sets *help when help was asked for. Returns TCL_OK when the call is
    // accepted, TCL_ERROR on an argument error (see get_error_text). Earlier
    // results of this holder are discarded.
    int process_tcl_command_arguments(ZTCL_CMD* cmd, bool* help, int objc, Tcl_Obj* const objv[]);

    // The text of a positional argument, or null when the call did not give
    // it. Valid while the holder lives and is not reused.
    const char* get_one_arg_pos_option(int argument_enum) const;

    // The last argument error; empty after an accepted call.
    const std::string& get_error_text() const { return m_error_text; }

private:
    std::map<int, std::string> m_positional_values;
    std::string m_error_text;
};

// ---------------------------------------------------------------------------
// Packages
// ---------------------------------------------------------------------------

// One command of a package: created in the interpreter under `m_command`
// with `m_function` as its body and `m_client_data` as its client data. A
// table ends with a record whose command name is null.
struct ZTCL_CALLBACK
{
    ClientData m_client_data;
    const char* m_command;
    Tcl_ObjCmdProc* m_function;
};

// A package is set up between ztcl_begin_package_setup and
// ztcl_end_package_setup; one set-up is open at a time (a second begin, or
// a call below with none open, throws std::logic_error).
//
// Registration: begin with `unload` false, register the callback tables,
// end: the commands are created in the host's interpreter (none are
// created while no interpreter is registered) and remembered for the
// package. Unregistration: begin with `unload` true, then
// ztcl_unregister_package(interp) deletes the remembered commands from that
// interpreter and forgets the package there, then end. `library` and
// `package_id` name the shared library and its package record; they may be
// null and only label the set-up.
void ztcl_begin_package_setup(const char* package, const char* version, const char* library, const char* package_id,
                              bool unload);
void ztcl_register_callbacks(const ZTCL_CALLBACK* callbacks);
void ztcl_end_package_setup();
void ztcl_unregister_package(Tcl_Interp* interp);

// Prints one printf-style message to the Tcl console (standard output) and
// keeps it for ztcl_printed_messages.
void ztcl_print_msg_impl(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text quoted for use between double quotes in a Tcl word: a backslash
// before each of \ " [ ] $ { } and ;, the escapes \n \t \r \f \v \a \b for
// those control characters, three-digit octal escapes for the other control
// characters. Tcl's own substitution gives the text back unchanged, and the
// quoted word never unbalances the braces of an enclosing list.
std::string ztcl_transform_string(const std::string& text);

// The host's interpreter; null until the host registers one.
Tcl_Interp* ztcl_get_interpreter();
// Whether the host loads Tcl packages dynamically: as the host set it; until
// it does, true while no interpreter is registered (a library reaching the
// process before the host started can only have come through Tcl's `load`,
// which must not be re-entered by a static-package declaration) and false
// once one is. A host that brings the engine in through Tcl's `load` must
// say true: Tcl holds its package lock while the library's initialisers run.
bool ztcl_is_dynamically_loading();
// Whether the Tcl shell runs in the inter-process mode, where it talks to a
// GUI process through standard output; off unless the host set it.
bool ztcl_is_ipc_sh_mode();

// ---------------------------------------------------------------------------
// Host-side API: what the command-line host and the tests set and read.
// ---------------------------------------------------------------------------

// Registers the host's interpreter (null unregisters) and creates the
// host's own commands in it (ztcl_create_host_commands).
void ztcl_set_interpreter(Tcl_Interp* interp);
// The host's commands (ztcl_host_commands.cpp):
//   read_sdc [FILE]
//               applies the design's clocks, exceptions and I/O delays
//               (STA_DB_MGR's constraints source) again to the current timing
//               engine, FILE's constraints read into the design first
//               (STA_DB_MGR's constraints file reader; a bad file is an error
//               naming its line, and changes nothing); an error without an
//               engine on the current netlist, without the database entry
//               (STA_DB_MGR::set_db_entry) or constraints.
//   write_sdc [-expand] [-history] FILE
//               writes the design's clocks, I/O delays and exceptions to FILE
//               as read_sdc reads them (the writer below, through a
//               temporary and a rename, so a failure leaves no partial
//               file); the flags change nothing. An error naming the file
//               when it cannot be written, or without a writer.
void ztcl_create_host_commands(Tcl_Interp* interp);
// What write_sdc calls with its file (null: none); it throws a
// std::exception whose text names the file when it cannot write it.
void ztcl_set_sdc_writer(std::function<void(const std::string& path)> writer);
// Makes the next read_sdc fail with the text (empty: a default text).
void ztcl_fail_next_read_sdc(const std::string& error);
void ztcl_set_dynamically_loading(bool on);
void ztcl_set_ipc_sh_mode(bool on);
// Messages printed through ztcl_print_msg_impl, oldest first.
std::vector<std::string> ztcl_printed_messages();
void ztcl_clear_printed_messages();
