// Fmax summaries around the phases of a run, and the small run utilities
// beside them: compact fmax text, the compile point's atom netlist and its
// dump, the upstream atom set, the revision name, directory creation, the
// stack trace and the auto-pipeline trait definition.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/design/design.h"
#include "host/dtrait/dtrait.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/pjc/pjc_project.h"
#include "host/sta/sta.h"
#include "host/sta/sta_tdc_mode.h"
#include "host/sta/tdc_accessories.h"
#include "rtm/config/rtm_misc.h"
#include "tests/support/rtm_test_support.h"

namespace {

std::string l_make_temp_dir()
{
    // mkdtemp fills in the six X characters in place, so the pattern has to be a writable array
    // and not a string literal. The returned std::string copies the name before the array goes out
    // of scope.
    char pattern[] = "/tmp/rtm_fmax_XXXXXX";
    const char* dir = mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    return dir != nullptr ? dir : "/tmp";
}

// Answers true for a file and a directory alike. A relative path is resolved against the current
// directory, which the directory tests first move into a temporary one with chdir.
bool l_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Takes the lines of whatever channel wrote them and keeps each text unaltered, including a
// trailing line break. The marker test compares that line break.
std::vector<std::string> l_debug_lines()
{
    std::vector<std::string> out;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines()) out.push_back(line.text);
    return out;
}

// Posted messages are recorded apart from debug lines, so a test that wants silence has to look at
// both lists.
std::vector<std::string> l_posted_texts()
{
    std::vector<std::string> out;
    for (const MSG_POSTED& m : msg_posted_messages()) out.push_back(m.text);
    return out;
}

// The s27 benchmark, analysed and installed as the host's current timing
// analysis, so that the host fmax summary has clocks to report.
class RtmFmaxSummary : public ::testing::Test
{
protected:
    // The records are cleared as the last steps, so what import and analysis wrote does not count
    // as output of the summary under test.
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        m_design =
            blif_import(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
        m_timing = design_build_timing(*m_design);
        // A failed analysis ends the setup here, before the manager is given an engine without
        // results.
        ASSERT_TRUE(m_timing.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        // The manager receives raw pointers while m_timing keeps ownership, which is why TearDown
        // has to take them out again before the fixture's members are destroyed.
        sta_get_db_mgr()->set_current(m_timing.netlist.get(), m_timing.engine.get());
        m_dir = l_make_temp_dir();
        msg_clear_records();
        tdc_get_accessories()->clear_evaluated_scripts();
    }
    void TearDown() override
    {
        sta_get_db_mgr()->set_current(nullptr, nullptr);
        // With an error_code, remove_all reports a failure there instead of throwing, so a
        // directory that cannot be removed does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Picks the start and end markers out of the debug log by their leading plus signs. rfind with
    // position 0 can match only at the start of the line, which makes it a prefix test.
    std::vector<std::string> marker_lines() const
    {
        std::vector<std::string> out;
        for (const std::string& line : l_debug_lines())
            if (line.rfind("++++++", 0) == 0) out.push_back(line);
        return out;
    }

    // Declared before m_timing, which is built from it. Members are destroyed in reverse order, so
    // the timing data goes first and the design outlives it.
    std::unique_ptr<DESIGN> m_design;
    DESIGN_TIMING m_timing;
    std::string m_dir;
};

}  // namespace

TEST_F(RtmFmaxSummary, OffWritesNothingAndLeavesHostStateAlone)
{
    const std::string file = m_dir + "/fmax.txt";
    // Two companion options are on, but report_fmax_per_phase is not set here. Neither of the two
    // may produce output by itself.
    cfg_set_value("report_wc_per_fmax_summary", "on");
    cfg_set_value("report_fmax_to_file", file);
    // Starting in TDC mode makes a stray mode switch visible in the check after the call.
    sta_set_in_tdc_mode(true);

    rtm_report_fmax_summary("retime", nullptr, "sub");

    EXPECT_TRUE(l_debug_lines().empty());
    EXPECT_TRUE(l_posted_texts().empty());
    EXPECT_TRUE(tdc_get_accessories()->get_evaluated_scripts().empty());
    EXPECT_TRUE(sta_is_in_tdc_mode());
    EXPECT_FALSE(l_exists(file));
    // The profile bin is opened and closed even when nothing is reported, so it encloses the
    // decision to return early. Equal counts show that this path leaves no bin open.
    const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record("rtm_report_fmax_summary");
    EXPECT_EQ(bin.opened, 1);
    EXPECT_EQ(bin.closed, 1);
    EXPECT_EQ(bin.tag, "RTM");
}

TEST_F(RtmFmaxSummary, MarkersBracketTheHostSummaryInLogAndFile)
{
    const std::string file = m_dir + "/fmax.txt";
    cfg_set_value("report_fmax_per_phase", "on");
    cfg_set_value("report_wc_per_fmax_summary", "on");
    cfg_set_value("report_fmax_to_file", file);

    // The analyzer goes back to the mode it was in, not always into TDC mode.
    for (bool tdc_before : {true, false}) {
        // Both starting modes are tried because a summary that simply ended in one fixed mode
        // would pass for one of them and fail for the other.
        sta_set_in_tdc_mode(tdc_before);
        // The second pass gives a null sub-phase. It is treated as empty text, and the separating
        // space stays, hence the two spaces in "retime  ++++++" among the expected lines.
        rtm_report_fmax_summary("retime", nullptr, tdc_before ? "phase 1" : nullptr);
        EXPECT_EQ(sta_is_in_tdc_mode(), tdc_before);
    }

    const std::vector<std::string> expected = {
        "++++++ Start Fmax Summary: retime phase 1 ++++++\n",
        "++++++ End Fmax Summary: retime phase 1 ++++++\n",
        "++++++ Start Fmax Summary: retime  ++++++\n",
        "++++++ End Fmax Summary: retime  ++++++\n",
    };
    EXPECT_EQ(marker_lines(), expected);
    // Each marker keeps its own line break and the file adds one more.
    std::string file_text;
    // The expected file is four markers with two line breaks each, from two calls, so the file is
    // appended to and not rewritten. Since the comparison is exact, it also shows that the host's
    // clock lines do not go into the file.
    for (const std::string& marker : expected) file_text += marker + "\n";
    EXPECT_EQ(read_text_file(file), file_text);

    // Between the markers: the host's per-clock fmax lines and the worst
    // setup path request of every clock.
    const std::vector<std::string> posted = l_posted_texts();
    // Each of the two calls posts one heading and one line per clock; with a single clock that
    // makes 2 * (1 + 1) = 4. The check is an ASSERT because the entries are indexed right after
    // it.
    ASSERT_EQ(posted.size(), 2 * (1 + m_timing.engine->get_constraints().clocks.size()));
    EXPECT_EQ(posted[0], "Fmax Summary");
    EXPECT_EQ(posted[1].rfind("Clock " + m_timing.engine->get_constraints().clocks[0].name + ": Fmax ", 0), 0u);
    const std::vector<std::string>& scripts = tdc_get_accessories()->get_evaluated_scripts();
    // One script per call, not one per clock: the loop over the clocks is inside the script text
    // itself.
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], "foreach_in_collection clk [get_clocks] { report_timing -detail full_path -setup -npaths 1 "
                          "-from_clock $clk -to_clock $clk }");
    EXPECT_EQ(GEN_PROFILE_BINS::get_record("rtm_report_fmax_summary").closed, 2);
}

TEST_F(RtmFmaxSummary, UnopenableSummaryFileCostsADebugLinePerMarker)
{
    // The directory "missing" is never made, and opening a file for writing does not create its
    // parent directory, so each open fails.
    const std::string file = m_dir + "/missing/fmax.txt";
    cfg_set_value("report_fmax_per_phase", "on");
    cfg_set_value("report_fmax_to_file", file);

    rtm_report_fmax_summary("retime", nullptr, "x");

    int failures = 0;
    // The comparison gives a bool that adds 0 or 1. The whole line has to match, so a line that
    // carries the path with other text is not counted.
    for (const std::string& line : l_debug_lines()) failures += line == "open failed: " + file;
    EXPECT_EQ(failures, 2);
    // Losing the file must not cost the log its markers: the start and end lines are still both
    // there.
    EXPECT_EQ(marker_lines().size(), 2u);
}

TEST(RtmRunUtilities, CompactFmaxText)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"312.45 MHz", "312 MHz"},
        {"99.7 MHz", "100 MHz"},
        {"1.25 GHz", "1250 MHz"},
        {"2.5 ns", "400 MHz"},
        {"INF", "INF"},
        {"N/A", "N/A"},
        {"", ""},
        {"12 parsecs", "12 parsecs"},
    };
    for (const auto& c : cases) EXPECT_EQ(remove_fmax_sig_dig(c.text), c.expected) << c.text;
}

TEST(RtmRunUtilities, UpstreamSetOfARegisterLoopHoldsEachAtomOnce)
{
    // in -> lut_a -> ff_b -> lut_c -> ff_d -> back into lut_a; ff_d also feeds
    // an output the walk must not reach (it is downstream).
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* in = nl.create_atom(CDB_ATOM_KIND_INPUT, "in");
    CDB_ATOM_NODE* lut_a = nl.create_atom(CDB_ATOM_KIND_LUT, "a");
    CDB_ATOM_NODE* ff_b = nl.create_atom(CDB_ATOM_KIND_FF, "b");
    CDB_ATOM_NODE* lut_c = nl.create_atom(CDB_ATOM_KIND_LUT, "c");
    CDB_ATOM_NODE* ff_d = nl.create_atom(CDB_ATOM_KIND_FF, "d");
    CDB_ATOM_NODE* out = nl.create_atom(CDB_ATOM_KIND_OUTPUT, "out");
    CDB_ATOM_OTERM* in_o = nl.add_oterm(in, DB_OPORT_COMBOUT, 0, "o");
    CDB_ATOM_OTERM* a_o = nl.add_oterm(lut_a, DB_OPORT_COMBOUT, 0, "o");
    CDB_ATOM_OTERM* b_q = nl.add_oterm(ff_b, DB_OPORT_REG_OUT, 0, "q");
    CDB_ATOM_OTERM* c_o = nl.add_oterm(lut_c, DB_OPORT_COMBOUT, 0, "o");
    CDB_ATOM_OTERM* d_q = nl.add_oterm(ff_d, DB_OPORT_REG_OUT, 0, "q");
    nl.connect(in_o, nl.add_iterm(lut_a, DB_IPORT_DATAIN, 0, "i0"));
    nl.connect(d_q, nl.add_iterm(lut_a, DB_IPORT_DATAIN, 1, "i1"));
    nl.connect(a_o, nl.add_iterm(ff_b, DB_IPORT_D, 0, "d"));
    nl.connect(b_q, nl.add_iterm(lut_c, DB_IPORT_DATAIN, 0, "i0"));
    nl.connect(c_o, nl.add_iterm(ff_d, DB_IPORT_D, 0, "d"));
    nl.connect(d_q, nl.add_iterm(out, DB_IPORT_PADIN, 0, "pad"));
    // An input without a driver, which the walk has to step over when it reaches lut_c.
    nl.add_iterm(lut_c, DB_IPORT_DATAIN, 1, "unconnected");

    std::unordered_set<int> ids;
    // From ff_b the walk goes against the signal: to lut_a, from there to in and ff_d, then to
    // lut_c, whose driver ff_b is already in the set. Registers do not stop it, and membership in
    // the set is what ends the loop.
    rtm_add_atom_and_all_downstream_to_iterm_expansion(ff_b, ids);
    EXPECT_EQ(
        ids, (std::unordered_set<int>{in->get_id(), lut_a->get_id(), ff_b->get_id(), lut_c->get_id(), ff_d->get_id()}));

    // An atom already in the set still has its own cone added.
    std::unordered_set<int> preset{lut_c->get_id()};
    // Had the walk stopped at an atom already in the set, the result would be lut_c alone. Its
    // cone adds ff_b, lut_a, in and ff_d, which makes five.
    rtm_add_atom_and_all_downstream_to_iterm_expansion(lut_c, preset);
    EXPECT_EQ(preset.size(), 5u);
}

TEST(RtmRunUtilities, UpstreamSetOfADeepChainDoesNotRecurse)
{
    // A chain far deeper than a recursive walk could go on a thread stack.
    constexpr int depth = 300000;
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_OTERM* prev = nl.add_oterm(nl.create_atom(CDB_ATOM_KIND_INPUT, "in"), DB_OPORT_COMBOUT, 0, "o");
    CDB_ATOM_NODE* last = nullptr;
    // Each pass hangs a new LUT on the output of the one before, so last ends up with every other
    // atom in its cone.
    for (int i = 0; i < depth; ++i) {
        last = nl.create_atom(CDB_ATOM_KIND_LUT, "l");
        nl.connect(prev, nl.add_iterm(last, DB_IPORT_DATAIN, 0, "i"));
        prev = nl.add_oterm(last, DB_OPORT_COMBOUT, 0, "o");
    }
    std::unordered_set<int> ids;
    rtm_add_atom_and_all_downstream_to_iterm_expansion(last, ids);
    // All the LUTs and the one input: 300000 + 1 atoms.
    EXPECT_EQ(ids.size(), static_cast<size_t>(depth + 1));
}

TEST(RtmRunUtilities, RevisionNameOfTheCurrentProject)
{
    // The current project is state shared by the whole process, so the test closes it first to get
    // the case of no project at all.
    PJC_PROJECT::close_current_project();
    EXPECT_EQ(rtm_internal_error([] { rtm_get_revision_name(); }), "!revision_name.empty()");

    PJC_PROJECT* project = PJC_PROJECT::open_project("proj", "");
    EXPECT_EQ(rtm_internal_error([] { rtm_get_revision_name(); }), "!revision_name.empty()");
    // The count is read after the internal error was thrown, so the function has to give back its
    // reference to the project on the failing path too.
    EXPECT_EQ(project->get_reference_count(), 0);

    project = PJC_PROJECT::open_project("proj", "top_rev");
    EXPECT_EQ(rtm_get_revision_name(), "top_rev");
    EXPECT_EQ(project->get_reference_count(), 0);
    EXPECT_EQ(project->peek_current_revision()->get_reference_count(), 0);
    // Leaves no open project behind for a test that runs later in the same process.
    PJC_PROJECT::close_current_project();
}

TEST(RtmRunUtilities, CreateDirectoryMakesEveryComponent)
{
    const std::string root = l_make_temp_dir();
    // Most of the paths below are relative, so the test must be inside its own directory before it
    // creates them; otherwise they would land wherever the test was started.
    ASSERT_EQ(chdir(root.c_str()), 0);
    const struct
    {
        const char* path;
        std::vector<std::string> created;
    } cases[] = {
        {"a/b/cc", {"a", "a/b", "a/b/cc"}},
        // A one-character last component is created as well.
        {"d/e/f", {"d", "d/e", "d/e/f"}},
        {"g/h/", {"g", "g/h"}},
        {"single", {"single"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        rtm_create_directory(c.path);
        // Each level is checked by itself. A trailing slash, as in "g/h/", adds no further level,
        // and the empty path has nothing to check beyond returning normally.
        for (const std::string& dir : c.created) EXPECT_TRUE(l_exists(dir)) << c.path << ": " << dir;
    }
    // An absolute path, and a second call over existing directories.
    const std::string absolute = root + "/x/y";
    rtm_create_directory(absolute);
    rtm_create_directory(absolute);
    EXPECT_TRUE(l_exists(absolute));
}

TEST(RtmRunUtilities, CreateDirectoryLogsTheLevelThatFailed)
{
    const std::string root = l_make_temp_dir();
    ASSERT_EQ(chdir(root.c_str()), 0);
    msg_set_debug_channel("rtm", 2);
    msg_clear_records();
    // The unnamed stream is destroyed at the end of this statement, which closes the file, so
    // "blocker" is on disk before the first call.
    std::ofstream("blocker") << "x";

    // A file where a level should be: that level is logged and nothing below
    // it is tried.
    rtm_create_directory("blocker/sub/leaf");
    EXPECT_TRUE(rtm_logged("Cannot create directory blocker: a file of that name exists"));
    EXPECT_FALSE(rtm_logged_containing("blocker/sub"));
    // The whole path itself a file.
    rtm_create_directory("blocker");
    const std::vector<std::string> lines = rtm_channel_lines();
    // The count covers both calls, as the records are not cleared between them: one line for the
    // blocked level and one for the whole path.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Cannot create directory blocker: a file of that name exists"), 2);

    // A level the system refuses names the system's reason.
    msg_clear_records();
    // A component of 300 characters is longer than the 255 bytes that common Linux file systems
    // allow for a name, so mkdir itself refuses it.
    rtm_create_directory(std::string(300, 'n') + "/x");
    EXPECT_TRUE(rtm_logged_containing("Cannot create directory nnn"));
    EXPECT_TRUE(rtm_logged_containing(": File name too long"));

    // Existing levels and the root of an absolute path are no failure.
    msg_clear_records();
    // The root directory and the temporary one already exist, and only "ok" and "again" are new.
    // An empty channel afterwards shows that existing levels are passed over silently.
    rtm_create_directory(root + "/ok/again");
    EXPECT_TRUE(l_exists("ok/again"));
    EXPECT_TRUE(rtm_channel_lines().empty());
}

// The content of a trace depends on the build and the platform, so the test fixes only its shape:
// it starts with frame 0, has at most 9999 characters and at most 30 line breaks.
TEST(RtmRunUtilities, StackTraceIsBoundedText)
{
    const std::string trace = rtm_get_stack_trace();
    EXPECT_EQ(trace.rfind("#0 ", 0), 0u);
    EXPECT_LE(trace.size(), 9999u);
    EXPECT_LE(std::count(trace.begin(), trace.end(), '\n'), 30);
}

TEST(RtmRunUtilities, AutoPipelineTraitDefinitionIsCreatedOnce)
{
    const DTRAIT::DETAIL::DEFINITION first = rtm_get_auto_pipeline_trait_definition();
    const DTRAIT::DETAIL::DEFINITION second = rtm_get_auto_pipeline_trait_definition();
    ASSERT_TRUE(first.is_valid());
    EXPECT_EQ(first, second);
    // The table is global to the process. Two requests and a count of 1 mean that the second
    // request found the first definition instead of adding another.
    EXPECT_EQ(DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get().get_num_definitions(), 1u);
    EXPECT_EQ(first->name, DCL_TRAIT_NAME("auto_pipeline", "rtm", 1));
    EXPECT_EQ(first->type, DTRAIT::TYPE_INT);
    EXPECT_EQ(first->attributes, 0u);
    // The owner's name is given as a pointer and a length, so the string is built from both and
    // does not count on a terminating zero.
    EXPECT_EQ(std::string(first->owner.m_name, first->owner.m_length), "CDB_ATOM_NODE");
}

TEST(RtmRunUtilities, AtomNetlistOfTheCompilePoint)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* in = nl.create_atom(CDB_ATOM_KIND_INPUT, "in");
    CDB_ATOM_NODE* ff = nl.create_atom(CDB_ATOM_KIND_FF, "ff");
    nl.connect(nl.add_oterm(in, DB_OPORT_COMBOUT, 0, "o"), nl.add_iterm(ff, DB_IPORT_D, 0, "d"));

    CMP_FACADE facade;
    facade.set_revision_name("rev");
    // The netlist hangs at the end of a chain: facade, action point, database entries, chip entry.
    // The chip entry is given only the address of the local netlist.
    facade.get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry()->set_atom_netlist(&nl);
    EXPECT_EQ(rtm_get_atom_netlist(&facade), &nl);

    const std::string dir = l_make_temp_dir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The file name is the revision name followed by the suffix, here "rev" + ".atom_dump", and it
    // is relative, hence the chdir before the call.
    rtm_dump_atom_netlist(&facade, ".atom_dump");
    const std::string dump = read_text_file("rev.atom_dump");
    EXPECT_NE(dump.find("atom 1 FF ff"), std::string::npos) << dump;
    // An input line gives port type and index, an arrow, then the driver as atom id, port type and
    // index. The driver is the atom created first, which has id 0, while ff has id 1.
    const std::string d_line =
        "in " + std::to_string(DB_IPORT_D) + "[0] <- 0." + std::to_string(DB_OPORT_COMBOUT) + "[0]";
    EXPECT_NE(dump.find(d_line), std::string::npos) << dump;

    // Each missing link of the chain down to the atom netlist.
    const struct
    {
        // Removes one link from an otherwise complete chain, so the expression that is raised
        // tells which link was missed.
        std::function<void(CMP_FACADE&)> cut;
        const char* expression;
    } cases[] = {
        {[](CMP_FACADE& f) { f.get_cmp_action_point_instance()->get_db_entries()->remove_chip_db_entry(); },
         "chip_db_entry != NULL"},
        {[](CMP_FACADE& f) { f.get_cmp_action_point_instance()->remove_db_entries(); }, "db_entries != NULL"},
        {[](CMP_FACADE& f) { f.remove_cmp_action_point_instance(); }, "cmp_action_point_instance != NULL"},
    };
    for (const auto& c : cases) {
        // A new facade for each case, so that a link cut in one case is not missing in the next as
        // well.
        CMP_FACADE broken;
        c.cut(broken);
        EXPECT_EQ(rtm_internal_error([&broken] { rtm_get_atom_netlist(&broken); }), c.expression);
        EXPECT_EQ(rtm_internal_error([&broken] { rtm_dump_atom_netlist(&broken, ".x"); }), c.expression);
    }
}
