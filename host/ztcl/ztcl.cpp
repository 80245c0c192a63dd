#include "host/ztcl/ztcl.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>

namespace {

struct ZTCL_PACKAGE_SETUP
{
    bool open = false;
    std::string package;
    bool unload = false;
    std::vector<ZTCL_CALLBACK> callbacks;
};

struct ZTCL_STATE
{
    std::mutex mutex;
    std::vector<std::string> printed;
    ZTCL_PACKAGE_SETUP setup;
    // The commands created for each registered package.
    std::map<std::string, std::vector<ZTCL_CALLBACK>> packages;
};

// Never destroyed: the engine's exit-time unload may still reach it.
ZTCL_STATE& l_state()
{
    static ZTCL_STATE* const s_state = new ZTCL_STATE;
    return *s_state;
}

std::atomic<Tcl_Interp*> s_interpreter{nullptr};
// -1 while the host has not said; then 0 or 1.
std::atomic<int> s_dynamically_loading{-1};
std::atomic<bool> s_ipc_sh_mode{false};

bool l_is_help_name(const char* name)
{
    return name != nullptr &&
           (std::strcmp(name, "h") == 0 || std::strcmp(name, "help") == 0 || std::strcmp(name, "long_help") == 0);
}

// "-5", "-.5": a value, not an option.
bool l_is_option_word(const char* word)
{
    if (word[0] != '-' || word[1] == '\0') return false;
    return !(std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

}  // namespace

// ---------------------------------------------------------------------------

ZTCL_CMD::ZTCL_CMD(const ZTCL_CMD_DEFINITION* definition) : m_definition(definition)
{
    if (definition == nullptr || definition->m_command == nullptr)
        throw std::invalid_argument("ZTCL_CMD: a command definition needs a command name");
    for (const ZTCL_ARG_DEFINITION* a = definition->m_arguments; a && a->m_argument_enum != 0; ++a) {
        if (a->m_is_positional != 1)
            throw std::invalid_argument(std::string("ZTCL_CMD: ") + definition->m_command +
                                        ": only positional arguments are supported");
        m_positionals.push_back(*a);
    }
}

std::string ZTCL_CMD::argument_name(int argument_enum) const
{
    const char* name = m_definition->m_enum_to_string ? m_definition->m_enum_to_string(argument_enum) : nullptr;
    return name ? name : "arg" + std::to_string(argument_enum);
}

std::string ZTCL_CMD::get_usage() const
{
    std::string usage = std::string("Usage: ") + m_definition->m_command;
    for (const ZTCL_ARG_DEFINITION& a : m_positionals) {
        const std::string name = argument_name(a.m_argument_enum);
        usage += a.m_is_required ? " <" + name + ">" : " [<" + name + ">]";
    }
    return usage;
}

// ---------------------------------------------------------------------------

int ZTCL_ARGS::process_tcl_command_arguments(ZTCL_CMD* cmd, bool* help, int objc, Tcl_Obj* const objv[])
{
    m_positional_values.clear();
    m_error_text.clear();
    const ZTCL_CMD_DEFINITION& def = cmd->get_definition();

    bool help_asked = false;
    bool options_ended = false;
    size_t next_positional = 0;
    std::string error;
    for (int i = 1; i < objc; ++i) {
        const char* word = Tcl_GetString(objv[i]);
        if (!options_ended && std::strcmp(word, "--") == 0) {
            options_ended = true;
            continue;
        }
        if (!options_ended && l_is_option_word(word)) {
            const char* name = word + 1;
            bool is_help = l_is_help_name(name);
            if (!is_help && def.m_string_to_enum && def.m_enum_to_string) {
                const int e = def.m_string_to_enum(name);
                is_help = e != 0 && l_is_help_name(def.m_enum_to_string(e));
            }
            if (is_help)
                help_asked = true;
            else if (error.empty())
                error = std::string("Unknown option \"") + word + "\" for command " + def.m_command;
            continue;
        }
        if (next_positional < cmd->m_positionals.size()) {
            m_positional_values[cmd->m_positionals[next_positional++].m_argument_enum] = word;
        } else if (error.empty()) {
            error = std::string("Too many arguments for command ") + def.m_command + ": \"" + word + "\"";
        }
    }

    // Help wins over every argument error.
    if (help_asked) {
        if (help) *help = true;
        ztcl_print_msg_impl("%s", cmd->get_usage().c_str());
        return TCL_OK;
    }
    for (size_t k = next_positional; error.empty() && k < cmd->m_positionals.size(); ++k) {
        if (cmd->m_positionals[k].m_is_required)
            error = "Missing argument <" + cmd->argument_name(cmd->m_positionals[k].m_argument_enum) +
                    "> for command " + def.m_command;
    }
    if (error.empty()) return TCL_OK;

    m_positional_values.clear();
    m_error_text = error;
    if (Tcl_Interp* interp = ztcl_get_interpreter())
        Tcl_SetObjResult(interp, Tcl_NewStringObj((error + "\n" + cmd->get_usage()).c_str(), -1));
    return TCL_ERROR;
}

const char* ZTCL_ARGS::get_one_arg_pos_option(int argument_enum) const
{
    auto it = m_positional_values.find(argument_enum);
    return it == m_positional_values.end() ? nullptr : it->second.c_str();
}

// ---------------------------------------------------------------------------

void ztcl_begin_package_setup(const char* package, const char* version, const char* /*library*/,
                              const char* /*package_id*/, bool unload)
{
    if (package == nullptr || version == nullptr)
        throw std::invalid_argument("ztcl_begin_package_setup: a package needs a name and a version");
    ZTCL_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.setup.open)
        throw std::logic_error("ztcl_begin_package_setup: the set-up of " + s.setup.package + " is still open");
    s.setup = ZTCL_PACKAGE_SETUP{true, package, unload, {}};
}

void ztcl_register_callbacks(const ZTCL_CALLBACK* callbacks)
{
    ZTCL_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.setup.open) throw std::logic_error("ztcl_register_callbacks: no package set-up is open");
    for (const ZTCL_CALLBACK* c = callbacks; c && c->m_command; ++c) s.setup.callbacks.push_back(*c);
}

void ztcl_end_package_setup()
{
    ZTCL_PACKAGE_SETUP setup;
    {
        ZTCL_STATE& s = l_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.setup.open) throw std::logic_error("ztcl_end_package_setup: no package set-up is open");
        setup = std::move(s.setup);
        s.setup = ZTCL_PACKAGE_SETUP{};
        if (!setup.unload) s.packages[setup.package] = setup.callbacks;
    }
    if (setup.unload) return;
    Tcl_Interp* interp = ztcl_get_interpreter();
    if (interp == nullptr) return;
    for (const ZTCL_CALLBACK& c : setup.callbacks)
        Tcl_CreateObjCommand(interp, c.m_command, c.m_function, c.m_client_data, nullptr);
}

void ztcl_unregister_package(Tcl_Interp* interp)
{
    if (interp == nullptr) throw std::invalid_argument("ztcl_unregister_package: no interpreter");
    std::string package;
    std::vector<ZTCL_CALLBACK> callbacks;
    {
        ZTCL_STATE& s = l_state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.setup.open) throw std::logic_error("ztcl_unregister_package: no package set-up is open");
        package = s.setup.package;
        auto it = s.packages.find(package);
        if (it != s.packages.end()) {
            callbacks = std::move(it->second);
            s.packages.erase(it);
        }
    }
    // A command the script has since replaced by one of its own stays.
    for (const ZTCL_CALLBACK& c : callbacks) {
        Tcl_CmdInfo info;
        if (Tcl_GetCommandInfo(interp, c.m_command, &info) && info.objProc == c.m_function)
            Tcl_DeleteCommand(interp, c.m_command);
    }
    // The interpreter's result is the caller's; forgetting the package must
    // not replace it.
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Obj* words[] = {Tcl_NewStringObj("package", -1), Tcl_NewStringObj("forget", -1),
                        Tcl_NewStringObj(package.c_str(), -1)};
    for (Tcl_Obj* w : words) Tcl_IncrRefCount(w);
    Tcl_EvalObjv(interp, 3, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj* w : words) Tcl_DecrRefCount(w);
    Tcl_RestoreInterpState(interp, saved);
}

// ---------------------------------------------------------------------------

void ztcl_print_msg_impl(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);

    ZTCL_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::cout << text << std::endl;
    s.printed.push_back(std::move(text));
}

Tcl_Interp* ztcl_get_interpreter() { return s_interpreter.load(); }

bool ztcl_is_dynamically_loading()
{
    const int said = s_dynamically_loading.load();
    return said < 0 ? s_interpreter.load() == nullptr : said == 1;
}

void ztcl_set_interpreter(Tcl_Interp* interp)
{
    s_interpreter.store(interp);
    if (interp != nullptr) ztcl_create_host_commands(interp);
}

void ztcl_set_dynamically_loading(bool on) { s_dynamically_loading.store(on ? 1 : 0); }

bool ztcl_is_ipc_sh_mode() { return s_ipc_sh_mode.load(); }

void ztcl_set_ipc_sh_mode(bool on) { s_ipc_sh_mode.store(on); }

std::vector<std::string> ztcl_printed_messages()
{
    ZTCL_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.printed;
}

void ztcl_clear_printed_messages()
{
    ZTCL_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.printed.clear();
}
