// The internal Tcl package in a real Tcl interpreter: registration and
// unregistration, the static-package declaration, help handling, the
// command bodies, and internal errors and standard exceptions turned into
// Tcl errors.
//
// Each test runs in its own process: the host has registered no interpreter
// when the test starts.
#include <gtest/gtest.h>

#include <tcl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/gen/gen_path.h"
#include "host/kcu/kcu.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/sta/sta_tdc_mode.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_commands.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/flow/rtm_tcl_args_auto.h"

namespace {

using Lines = std::vector<std::string>;

// The order of the names is part of the tests. CommandObjectIsBuiltOnceOnFirstUse uses the index
// here as the number given to the command manager and compares the definition's name at that
// index. A name added here must stand at its command number, and the literal "9" that several
// tests compare with must change too.
const char* const s_command_names[] = {
    "rtm_set_in_tdc_mode",
    "rtm_run_beneficial_skew_analysis",
    "rtm_cfg",
    "rtm_dump_atom_netlist",
    "rtm_dump_drix_reg_timing_data",
    "rtm_dump_wire_timing_data",
    "rtm_dump_re_clock_trees",
    "rtm_is_skyhop_enabled",
    "rtm_get_db_dir_path_string",
};

// The size test comes first because the subtraction is unsigned: a text of 3 characters with a
// tail of 7 would wrap round to a huge position. Internal error texts carry a file and a line
// number in their header, so the tests compare the tail and stay valid when those numbers move.
bool l_ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Owns one Tcl interpreter from construction to destruction. Copying is deleted because two copies
// would delete the same interpreter twice; get() lends the pointer and gives no ownership away.
class Interp
{
public:
    Interp()
    {
        // Tcl initialises its library state here, which has to happen before the first interpreter
        // is created. A null program name is accepted.
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
    }
    ~Interp() { Tcl_DeleteInterp(m_interp); }
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    Tcl_Interp* get() const { return m_interp; }
    int eval(const std::string& script)
    {
        const int code = Tcl_Eval(m_interp, script.c_str());
        // The text is copied at once because Tcl's own string lasts only until the next change of
        // the result. Calls that bypass eval(), such as a direct Rtm_internal_Init, leave m_result
        // as it was, so the tests read Tcl_GetStringResult after those.
        m_result = Tcl_GetStringResult(m_interp);
        return code;
    }
    const std::string& result() const { return m_result; }

private:
    Tcl_Interp* m_interp;
    std::string m_result;
};

// The host's interpreter with the package registered.
class RtmCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The interpreter is registered with the host before the package is initialised, since
        // initialisation without a registered interpreter ends in TCL_ERROR. The ASSERT that
        // follows keeps the test body from running on a half-registered package.
        ztcl_set_interpreter(m_interp.get());
        ASSERT_EQ(Rtm_internal_Init(m_interp.get()), TCL_OK) << Tcl_GetStringResult(m_interp.get());
    }
    void TearDown() override
    {
        // The host holds plain pointers to members of this fixture. Both are withdrawn here, while
        // m_facade and m_interp still exist, because the members are destroyed after TearDown
        // returns.
        KCU_FRAMEWORK::get_kcu_instance()->set_facade(nullptr);
        ztcl_set_interpreter(nullptr);
        // m_dir stays empty unless log_to_files_in_temp_dir() ran, so other tests skip this part.
        // The process returns to m_home first and then deletes the directory, which would
        // otherwise still be its working directory.
        if (!m_dir.empty()) {
            std::filesystem::current_path(m_home);
            std::filesystem::remove_all(m_dir);
        }
    }

    int eval(const std::string& script) { return m_interp.eval(script); }
    const std::string& result() const { return m_interp.result(); }

    // File logging on, in an empty working directory of the test's own.
    void log_to_files_in_temp_dir()
    {
        // The process id keeps the directories of tests running side by side in separate processes
        // apart.
        m_dir = std::filesystem::temp_directory_path() / ("rtm_commands_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        // The starting directory has to be read before the change, as TearDown goes back to it.
        // Logs and dumps are opened by relative names, so moving into m_dir is what makes
        // "rtm_debug.log" appear there.
        m_home = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        cfg_set_value("RTM_WRITE_LOG_FILE", "on");
        // The option object keeps a value of its own. Storing the setting with the host comes
        // first, and refresh() then makes the object take it over.
        RTM_CFG::RTM_WRITE_LOG_FILE.refresh();
        msg_set_debug_channel("rtm", 2);
    }
    static bool log_opened(const char* name) { return RTM_DBG::s_opened_files.exists(name); }

    // A project whose settings can be read, at the compile stage given.
    void open_project(const char* snapshot)
    {
        HDB_OPTION_INTERFACE* options = m_facade.get_option_interface();
        // These settings must exist before a command reads the project's options. With a facade
        // but without them, rtm_is_skyhop_enabled stops with "optimize_hold_set", as
        // SkyhopEnabledWithoutAProjectIsAnInternalError shows.
        options->set_enum(ACF_VARIABLE_TYPE_ENUM(811), ACF_ENUM_VALUE_ENUM(201));
        options->set_enum(ACF_VARIABLE_TYPE_ENUM(324), ACF_ENUM_VALUE_ENUM(7));
        options->set_bool(ACF_VARIABLE_TYPE_ENUM(325), false);
        KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(snapshot);
        // The database entry refers to the fixture's own netlist, so atoms created after this call
        // are still seen. AtomNetlistDumpWritesTheRevisionsFile relies on that: it opens the
        // project, adds "reg_q" and then finds it in the dump.
        m_facade.get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry()->set_atom_netlist(&m_atoms);
        KCU_FRAMEWORK::get_kcu_instance()->set_facade(&m_facade);
    }

    Interp m_interp;
    // The declaration order decides the lifetimes. Members are destroyed in reverse, so the facade
    // goes before the netlist it refers to, and both go before the interpreter.
    CDB_ATOM_NETLIST m_atoms;
    CMP_FACADE m_facade;
    std::filesystem::path m_dir;
    std::filesystem::path m_home;
};

}  // namespace

// ---------------------------------------------------------------------------
// Package
// ---------------------------------------------------------------------------

TEST_F(RtmCommands, InitRegistersTheNineCommandsAndProvidesThePackage)
{
    ASSERT_EQ(eval("package require ::telvora::rtm_internal 1.0"), TCL_OK) << result();
    EXPECT_EQ(result(), "1.0");
    for (const char* name : s_command_names) {
        SCOPED_TRACE(name);
        // "info commands" with a plain name returns that name if the command exists and an empty
        // string if not, with TCL_OK in both cases. The proof is therefore the comparison of the
        // result, not the status.
        EXPECT_EQ(eval(std::string("info commands ") + name), TCL_OK);
        EXPECT_EQ(result(), name);
    }
    // Registering again keeps one package and one set of commands.
    EXPECT_EQ(Rtm_internal_Init(m_interp.get()), TCL_OK);
    // The pattern also counts commands that are missing from s_command_names, so a tenth rtm_
    // command would show up here although the loop above passes.
    ASSERT_EQ(eval("llength [info commands rtm_*]"), TCL_OK);
    EXPECT_EQ(result(), "9");
}

TEST_F(RtmCommands, UnloadRemovesTheCommandsAndForgetsThePackage)
{
    EXPECT_EQ(Rtm_internal_Unload(m_interp.get(), 0), TCL_OK);
    ASSERT_EQ(eval("info commands rtm_*"), TCL_OK);
    EXPECT_EQ(result(), "");
    // Without a version argument, "package provide" asks for the version in place and answers with
    // an empty string, not an error, when there is none.
    ASSERT_EQ(eval("package provide ::telvora::rtm_internal"), TCL_OK);
    EXPECT_EQ(result(), "");

    // And back.
    EXPECT_EQ(rtm_rtm_internal_register_tcl(), TCL_OK);
    ASSERT_EQ(eval("llength [info commands rtm_*]"), TCL_OK);
    EXPECT_EQ(result(), "9");
    EXPECT_EQ(rtm_rtm_internal_unregister_tcl(), TCL_OK);
    ASSERT_EQ(eval("info commands rtm_*"), TCL_OK);
    EXPECT_EQ(result(), "");
}

TEST_F(RtmCommands, NoInterpreterIsAnInternalErrorReportedToTheCaller)
{
    ztcl_set_interpreter(nullptr);
    // A second interpreter separates the two roles: none is registered with the host, so the call
    // fails, yet the interpreter passed as the argument receives the text.
    Interp other;
    EXPECT_EQ(Rtm_internal_Init(other.get()), TCL_ERROR);
    EXPECT_TRUE(l_ends_with(Tcl_GetStringResult(other.get()),
                            "\nA Tcl interpreter must exist before registering ::telvora::rtm_internal!"))
        << Tcl_GetStringResult(other.get());
    EXPECT_EQ(Rtm_internal_Unload(other.get(), 0), TCL_ERROR);
    EXPECT_TRUE(l_ends_with(Tcl_GetStringResult(other.get()),
                            "\nA Tcl interpreter must exist before unregistering ::telvora::rtm_internal!"))
        << Tcl_GetStringResult(other.get());

    // Without an interpreter to answer, the report goes to stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(rtm_rtm_internal_register_tcl(), TCL_ERROR);
    EXPECT_EQ(rtm_rtm_internal_unregister_tcl(), TCL_ERROR);
    // Both calls above write into one capture. The header is looked for once, and the words
    // "registering" and "unregistering" tell the two reports apart.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Internal Error: Sub-system: RTM"), std::string::npos) << err;
    EXPECT_NE(err.find("before registering ::telvora::rtm_internal!\n"), std::string::npos) << err;
    EXPECT_NE(err.find("before unregistering ::telvora::rtm_internal!\n"), std::string::npos) << err;

    // A failed registration leaves the framework usable.
    ztcl_set_interpreter(m_interp.get());
    EXPECT_EQ(rtm_rtm_internal_register_tcl(), TCL_OK);
}

// Providing the package can fail (another version is already there): the
// init function passes Tcl's status on.
TEST_F(RtmCommands, InitReturnsTheStatusOfProvidingThePackage)
{
    // Version 1.0 has to be forgotten first. With it still provided, the next line's claim to
    // version 2.0 would be the call that conflicts, and the initialisation would not be tested.
    EXPECT_EQ(Rtm_internal_Unload(m_interp.get(), 0), TCL_OK);
    ASSERT_EQ(eval("package provide ::telvora::rtm_internal 2.0"), TCL_OK);
    EXPECT_EQ(Rtm_internal_Init(m_interp.get()), TCL_ERROR);
    EXPECT_NE(std::string(Tcl_GetStringResult(m_interp.get())).find("conflicting versions"), std::string::npos)
        << Tcl_GetStringResult(m_interp.get());
}

// At program start no interpreter is registered and the host has not said
// how it loads packages: the engine came through Tcl's `load`, and nothing
// is declared. Once the host says it loads statically, the load-time object
// declares "Rtm_internal" so that `load {} Rtm_internal` finds it.
TEST_F(RtmCommands, StaticPackageIsDeclaredOnlyWhenNotLoadingDynamically)
{
    // "info loaded" lists pairs of file name and package name. A statically declared package has
    // no file, so its pair begins with an empty element, which Tcl prints as {}.
    const std::string static_entry = "{} Rtm_internal";
    ASSERT_EQ(eval("info loaded"), TCL_OK);
    EXPECT_EQ(result().find(static_entry), std::string::npos) << result();

    ztcl_set_dynamically_loading(true);
    {
        // The object works through its construction and destruction, so a block of its own ends
        // its life before the next script looks at the outcome.
        RTM_AUTO_RTM_INTERNAL_TCL_INIT declaration;
    }
    ASSERT_EQ(eval("info loaded"), TCL_OK);
    EXPECT_EQ(result().find(static_entry), std::string::npos) << result();

    ztcl_set_dynamically_loading(false);
    {
        // Tcl keeps its list of static packages for the whole process, so the declaration outlasts
        // this object. That is also why the cases that expect no entry must run before this one.
        RTM_AUTO_RTM_INTERNAL_TCL_INIT declaration;
    }
    ASSERT_EQ(eval("info loaded"), TCL_OK);
    EXPECT_NE(result().find(static_entry), std::string::npos) << result();

    // SetUp has already registered the commands. They are removed first so that the count of 9
    // after "load" can come only from the load itself.
    EXPECT_EQ(Rtm_internal_Unload(m_interp.get(), 0), TCL_OK);
    ASSERT_EQ(eval("load {} Rtm_internal"), TCL_OK) << result();
    ASSERT_EQ(eval("llength [info commands rtm_*]"), TCL_OK);
    EXPECT_EQ(result(), "9");
}

TEST_F(RtmCommands, ExitUnloadsOnlyInTheInteractiveShell)
{
    // With dynamic loading on, the objects below declare no static package, which leaves the
    // unloading as the one effect under test.
    ztcl_set_dynamically_loading(true);
    {
        RTM_AUTO_RTM_INTERNAL_TCL_INIT at_exit;
    }
    ASSERT_EQ(eval("llength [info commands rtm_*]"), TCL_OK);
    EXPECT_EQ(result(), "9");

    gen_set_is_qt(true);
    {
        // The flag covers both the construction and the destruction of this object and is put back
        // right after the block. The same object outside the shell, a few lines above, left the
        // nine commands in place.
        RTM_AUTO_RTM_INTERNAL_TCL_INIT at_exit;
    }
    gen_set_is_qt(false);
    ASSERT_EQ(eval("info commands rtm_*"), TCL_OK);
    EXPECT_EQ(result(), "");
}

// ---------------------------------------------------------------------------
// Argument handling
// ---------------------------------------------------------------------------

TEST_F(RtmCommands, HelpOnAnyCommandDoesNoWorkAndOpensNoLog)
{
    log_to_files_in_temp_dir();
    // This project and the path below make the bodies produce visible results:
    // rtm_is_skyhop_enabled would answer "1" and rtm_get_db_dir_path_string "/db/dir". An empty
    // result in the loop therefore shows that the body did not run.
    open_project("skyhop");
    gen_set_db_dir_path_string("/db/dir");
    // The words are prefixes of "-help" and "-long_help" with at least one letter after the dash.
    // RejectedArgumentsDoNoWork holds the other side of the rule: "-H" differs in case and
    // "-helpx" runs past the word, and both are refused.
    const char* const help_words[] = {"-h", "-help", "-long_help", "-he",    "-hel",
                                      "-l", "-lo",   "-long",      "-long_", "-long_hel"};
    for (const char* name : s_command_names) {
        // rtm_cfg is the one command in the list whose usage names arguments. Asked with a single
        // help word it still returns TCL_OK, so help has to be recognised before the missing value
        // is complained about.
        const std::string usage =
            std::string("Usage: ") + name + (std::string(name) == "rtm_cfg" ? " <config> <value>" : "");
        for (const char* word : help_words) {
            const std::string script = std::string(name) + " " + word;
            SCOPED_TRACE(script);
            // Printed messages pile up across commands. Clearing them lets the comparison demand
            // exactly one usage line for this script.
            ztcl_clear_printed_messages();
            ASSERT_EQ(eval(script), TCL_OK) << result();
            EXPECT_EQ(result(), "");
            EXPECT_EQ(ztcl_printed_messages(), Lines{usage});
        }
    }
    // Nine commands with ten words make 90 scripts, and these checks cover what the bodies could
    // have left behind: the analyser's mode, an opened log and a changed option.
    EXPECT_FALSE(sta_is_in_tdc_mode());
    EXPECT_FALSE(log_opened("rtm_debug.log"));
    EXPECT_EQ(RTM_DBG::s_file_name, "");
    EXPECT_EQ(cfg_get_value("RTM_RETIME_RAMS"), "");
}

TEST_F(RtmCommands, RejectedArgumentsDoNoWork)
{
    // With a usable project open, rtm_is_skyhop_enabled would succeed, so a TCL_ERROR below comes
    // from the arguments and not from a missing facade.
    open_project("skyhop");
    const char* const scripts[] = {
        "rtm_set_in_tdc_mode extra",     "rtm_set_in_tdc_mode -config",  "rtm_is_skyhop_enabled -value",
        "rtm_get_db_dir_path_string -H", "rtm_dump_atom_netlist -helpx", "rtm_dump_re_clock_trees x y",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        EXPECT_EQ(eval(script), TCL_ERROR);
        // For a rejected argument the usage is part of the Tcl result. For a help request it is a
        // printed message and the result stays empty.
        EXPECT_NE(result().find("Usage: "), std::string::npos) << result();
        EXPECT_EQ(result().find("not built yet"), std::string::npos) << result();
    }
    EXPECT_FALSE(sta_is_in_tdc_mode());
}

TEST_F(RtmCommands, CommandObjectIsBuiltOnceOnFirstUse)
{
    RTM_AUTO_MANAGER& manager = RTM_AUTO_MANAGER::get_instance();
    for (int n = 0; n < RTM_AUTO_NUM_COMMANDS; ++n) {
        SCOPED_TRACE(s_command_names[n]);
        // Registration in SetUp builds no command object; the null pointer here shows that. It
        // also needs a fresh process, as the manager is a singleton that keeps what earlier
        // commands built.
        EXPECT_EQ(manager.get_command(n), nullptr);
        eval(std::string(s_command_names[n]) + " -h");
        ZTCL_CMD* const first = manager.get_command(n);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->get_definition().m_command, s_command_names[n]);
        eval(std::string(s_command_names[n]) + " -help");
        // The same address after a second call means that the object was reused. Here "-h" and
        // "-help" are enough to build and reach it without running the body.
        EXPECT_EQ(manager.get_command(n), first);
    }
    try {
        // The number is one past the last valid one, as numbers run from 0 to
        // RTM_AUTO_NUM_COMMANDS - 1. The error text is the condition itself and shows that both
        // ends of the range are checked.
        manager.register_command(RTM_AUTO_NUM_COMMANDS, &rtm_auto_rtm_cfg_cmd_def);
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), "number >= 0 && number < RTM_AUTO_NUM_COMMANDS");
    }
}

TEST_F(RtmCommands, EverySetUpFunctionNeedsAnArgumentHolder)
{
    using SET_UP = int (*)(ZTCL_ARGS*, bool*, int, Tcl_Obj* const[]);
    const SET_UP set_ups[] = {
        rtm_init_rtm_set_in_tdc_mode,
        rtm_init_rtm_run_beneficial_skew_analysis,
        rtm_init_rtm_cfg,
        rtm_init_rtm_dump_atom_netlist,
        rtm_init_rtm_dump_drix_reg_timing_data,
        rtm_init_rtm_dump_wire_timing_data,
        rtm_init_rtm_dump_re_clock_trees,
        rtm_init_rtm_is_skyhop_enabled,
        rtm_init_rtm_get_db_dir_path_string,
    };
    Tcl_Obj* word = Tcl_NewStringObj("cmd", -1);
    // A new Tcl object starts with a reference count of zero. Holding one reference keeps it alive
    // through nine calls that might take and drop their own; the matching release stands after the
    // loop.
    Tcl_IncrRefCount(word);
    for (SET_UP set_up : set_ups) {
        bool help = false;
        try {
            set_up(nullptr, &help, 1, &word);
            ADD_FAILURE() << "no internal error";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.expression(), "args != 0");
        }
    }
    Tcl_DecrRefCount(word);
}

// ---------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------

TEST_F(RtmCommands, SetInTdcModeSwitchesTheAnalyzer)
{
    // The mode is state of the process, not of the fixture. If it were already on, the last check
    // would pass without the command having done its work.
    ASSERT_FALSE(sta_is_in_tdc_mode());
    ASSERT_EQ(eval("rtm_set_in_tdc_mode"), TCL_OK) << result();
    EXPECT_EQ(result(), "");
    EXPECT_TRUE(sta_is_in_tdc_mode());
}

TEST_F(RtmCommands, DbDirPathIsTheHostsWholePath)
{
    ASSERT_EQ(eval("rtm_get_db_dir_path_string"), TCL_OK) << result();
    EXPECT_EQ(result(), gen_get_db_dir_path_string());
    EXPECT_TRUE(std::filesystem::is_directory(result())) << result();

    // The path contains a space to show that the result is the plain string, without the braces
    // Tcl would add to a list element. The directory does not have to exist for the command to
    // return it.
    gen_set_db_dir_path_string("/projects/my design/db");
    ASSERT_EQ(eval("rtm_get_db_dir_path_string"), TCL_OK) << result();
    EXPECT_EQ(result(), "/projects/my design/db");
}

TEST_F(RtmCommands, SkyhopEnabledFollowsTheCompileStageOfTheProject)
{
    log_to_files_in_temp_dir();
    struct CASE
    {
        const char* m_snapshot;
        const char* m_result;
    };
    // The expected answers run 0, 1, 0 within one process, so a value remembered from the first
    // call, or one that stuck at 1, would fail.
    for (const CASE& c : {CASE{"placed", "0"}, CASE{"skyhop", "1"}, CASE{"retimed", "0"}}) {
        SCOPED_TRACE(c.m_snapshot);
        open_project(c.m_snapshot);
        ASSERT_EQ(eval("rtm_is_skyhop_enabled"), TCL_OK) << result();
        EXPECT_EQ(result(), c.m_result);
        Tcl_Obj* obj = Tcl_GetObjResult(m_interp.get());
        int value = -1;
        EXPECT_EQ(Tcl_GetIntFromObj(nullptr, obj, &value), TCL_OK);
    }
    EXPECT_EQ(RTM_DBG::s_file_name, "rtm_debug.log");
    EXPECT_TRUE(std::filesystem::exists(m_dir / "rtm_debug.log"));
}

TEST_F(RtmCommands, SkyhopEnabledWithoutAProjectIsAnInternalError)
{
    ASSERT_EQ(eval("rtm_is_skyhop_enabled"), TCL_ERROR);
    // Searching backwards from position 0 can match only at the very start, so this is a "begins
    // with" test that leaves out the file name and line after it.
    EXPECT_EQ(result().rfind("Internal Error: Sub-system: RTM, File: ", 0), 0u) << result();
    EXPECT_TRUE(l_ends_with(result(), "\nfacade")) << result();

    // A project without the settings every project has.
    KCU_FRAMEWORK::get_kcu_instance()->set_facade(&m_facade);
    ASSERT_EQ(eval("rtm_is_skyhop_enabled"), TCL_ERROR);
    EXPECT_TRUE(l_ends_with(result(), "\noptimize_hold_set")) << result();
}

TEST_F(RtmCommands, BeneficialSkewLooksUpTheDesignAfterTheTdcMode)
{
    // Without a facade, and with a design of no timing netlist; the analyser
    // is in TDC mode either way.
    ASSERT_EQ(eval("rtm_run_beneficial_skew_analysis"), TCL_ERROR);
    EXPECT_TRUE(l_ends_with(result(), "\nfacade")) << result();
    EXPECT_TRUE(sta_is_in_tdc_mode());
    open_project("retimed");
    ASSERT_EQ(eval("rtm_run_beneficial_skew_analysis"), TCL_ERROR);
    // The whole result is compared because this is an ordinary error message, without the
    // "Internal Error" header that the missing facade produces.
    EXPECT_EQ(result(), "no design is open; use rtmhost_open_design FILE");
}

TEST_F(RtmCommands, AtomNetlistDumpNeedsAFacadeAndARevisionThatNamesAFile)
{
    ASSERT_EQ(eval("rtm_dump_atom_netlist"), TCL_ERROR);
    EXPECT_EQ(result().rfind("Internal Error: Sub-system: RTM, File: ", 0), 0u) << result();
    EXPECT_TRUE(l_ends_with(result(), "\nfacade")) << result();

    open_project("retimed");
    // An empty name and names with a slash are refused, and the message quotes the name. Two dots
    // alone are no reason: AtomNetlistDumpWritesTheRevisionsFile uses "top..x" and gets its file.
    for (const char* revision : {"", "../top", "a/b", "/"}) {
        SCOPED_TRACE(revision);
        m_facade.set_revision_name(revision);
        ASSERT_EQ(eval("rtm_dump_atom_netlist"), TCL_ERROR);
        EXPECT_EQ(result(), std::string("revision name \"") + revision +
                                "\" does not name a file in the current directory; no atom netlist dump");
    }
}

TEST_F(RtmCommands, AtomNetlistDumpWritesTheRevisionsFile)
{
    log_to_files_in_temp_dir();
    open_project("retimed");
    m_atoms.create_atom(CDB_ATOM_KIND_FF, "reg_q");
    m_facade.set_revision_name("top..x");
    ASSERT_EQ(eval("rtm_dump_atom_netlist"), TCL_OK) << result();
    EXPECT_EQ(result(), "");
    std::ifstream in(m_dir / "top..x.atom_dump");
    ASSERT_TRUE(in.is_open());
    // The extra parentheses round the first iterator are needed. Without them the line would
    // declare a function named text instead of reading the file.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("reg_q"), std::string::npos) << text;
}

TEST_F(RtmCommands, TheClockTreeDumpNeedsAnOpenedDesign)
{
    open_project("retimed");
    ASSERT_EQ(eval("rtm_dump_re_clock_trees"), TCL_ERROR);
    EXPECT_EQ(result(), "no design is open; use rtmhost_open_design FILE");
}

TEST_F(RtmCommands, TimingDataDumpsLookUpTheDesignFirst)
{
    for (const char* name : {"rtm_dump_drix_reg_timing_data", "rtm_dump_wire_timing_data"}) {
        SCOPED_TRACE(name);
        // The previous pass ends with the fixture's facade installed. It is withdrawn so that the
        // second command also starts at the first of the three checks: facade, atom netlist,
        // timing netlist.
        KCU_FRAMEWORK::get_kcu_instance()->set_facade(nullptr);
        ASSERT_EQ(eval(name), TCL_ERROR);
        EXPECT_TRUE(l_ends_with(result(), "\nfacade != NULL")) << result();
        CMP_FACADE no_atoms;
        KCU_FRAMEWORK::get_kcu_instance()->set_facade(&no_atoms);
        ASSERT_EQ(eval(name), TCL_ERROR);
        EXPECT_TRUE(l_ends_with(result(), "\natom_netlist != NULL")) << result();
        KCU_FRAMEWORK::get_kcu_instance()->set_facade(nullptr);
        // An empty atom netlist is a design; its project has no timing
        // netlist.
        open_project("retimed");
        ASSERT_EQ(eval(name), TCL_ERROR);
        EXPECT_TRUE(l_ends_with(result(), "\ntdb_netlist != NULL")) << result();
    }
}

TEST_F(RtmCommands, CfgThroughThePackageSetsTheOption)
{
    // The option's own m_value changes with the command, with no refresh() in the test.
    ASSERT_EQ(eval("rtm_cfg RTM_RETIME_RAMS on"), TCL_OK) << result();
    EXPECT_TRUE(RTM_CFG::RTM_RETIME_RAMS.m_value);
    ASSERT_EQ(eval("rtm_cfg -lon"), TCL_OK) << result();
    EXPECT_EQ(eval("rtm_cfg -value x"), TCL_ERROR);
}

// Standard exceptions never reach Tcl as such: they become the engine's
// internal error, like the host's own.
TEST_F(RtmCommands, ExceptionsBecomeInternalErrorResults)
{
    struct CASE
    {
        void (*m_raise)();
        const char* m_tail;
    };
    // The cases differ in what is known about the exception: a standard one gives its what() text,
    // a reported internal error keeps its own file and line, and an int, which has no text,
    // becomes "unknown exception".
    const CASE cases[] = {
        {[] { throw std::out_of_range("KTL_HASH_LITE key-not-found"); }, "\nKTL_HASH_LITE key-not-found"},
        {[] { throw std::bad_alloc(); }, "\nstd::bad_alloc"},
        {[] { MSG_INTERNAL_ERROR::report("x != 0", "RTM", "rtm_x.cpp", 12); },
         "Internal Error: Sub-system: RTM, File: rtm_x.cpp, Line: 12\nx != 0"},
        {[] { throw 42; }, "\nunknown exception"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.m_tail);
        int status = TCL_OK;
        try {
            c.m_raise();
        } catch (...) {
            // The function receives no exception as an argument, so it can learn of it only as the
            // one being handled. It has to be called inside a catch block, as here.
            status = rtm_tcl_report_exception(m_interp.get());
        }
        EXPECT_EQ(status, TCL_ERROR);
        const std::string text = Tcl_GetStringResult(m_interp.get());
        EXPECT_EQ(text.rfind("Internal Error: Sub-system: RTM, File: ", 0), 0u) << text;
        EXPECT_TRUE(l_ends_with(text, c.m_tail)) << text;
    }
}
