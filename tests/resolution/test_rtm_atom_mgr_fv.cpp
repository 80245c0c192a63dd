// The equivalence checker's collateral and the "rtm_mod_file" test mode of
// the atom manager.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/gen/gen_path.h"
#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/resolution/rtm_atom_mgr.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_resolution_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

// Terminal type used with index 0 to look up a flip-flop's output; the relation and mapping tests
// build their expected names from the same lookup.
constexpr int l_q = 10;

// std::getline drops the newline and gives no extra entry for a trailing one, so back() is the
// last real line of a script. A file that cannot be opened yields an empty vector.
std::vector<std::string> l_lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Keeps newlines and tabs, for tests that match text across several lines. A file that cannot be
// read gives an empty string.
std::string l_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares whole lines, indentation included, so "puts x" and "\tputs x" are counted apart.
size_t l_count(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// A fresh directory of the test's own.
std::string l_temp_dir()
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal. The same array then holds the name of the created directory.
    char pattern[] = "/tmp/rtm_atom_mgr_fv_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return "";
    return pattern;
}

class RtmAtomMgrFv : public ::testing::Test
{
protected:
    // Debug level 2 lets the tests look for the manager's messages, and clearing the records drops
    // what building m_run logged. The project path points into m_dir, so verification output lands
    // in the directory that the destructor removes.
    RtmAtomMgrFv() : m_run("s27"), m_dir(l_temp_dir())
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
        gen_set_project_dir_path(m_dir + "/");
    }
    // The body runs before the members are destroyed, so m_run can still be used here. The message
    // channel and project path are set through free functions and would otherwise carry over into
    // the next test.
    ~RtmAtomMgrFv() override
    {
        msg_set_debug_channel("rtm", -1);
        gen_set_project_dir_path("");
        m_run.state().set_early_rtm(false);
        std::filesystem::remove_all(m_dir);
    }

    CDB_ATOM_NETLIST& atoms() { return *m_run.session().design().atoms; }
    std::vector<CDB_ATOM_NODE*> ffs()
    {
        std::vector<CDB_ATOM_NODE*> out;
        for (CDB_ATOM_NODE* atom : atoms().nodes(1))
            if (atom->is_ff()) out.push_back(atom);
        return out;
    }
    // Walks the ids upwards, so front() is the matching slot with the lowest id and back() the one
    // with the highest. Ids without a node, or whose node is not an anchor site, are skipped
    // before a slot is asked for.
    std::vector<RTM_DRIX_SLOT> slots_of_type(RTM_NODE_TYPE type)
    {
        std::vector<RTM_DRIX_SLOT> out;
        const RTM_DRIX_SLOT_MGR& mgr = m_run.slots();
        for (int id = 0; id < static_cast<int>(mgr.get_num_slot_ids()); ++id) {
            const RNL_NODE_P n = m_run.rnl()->find_node(id);
            if (!n || !mgr.is_node_anchor_site(n)) continue;
            const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(id);
            if (slot.get_type() == type) out.push_back(slot);
        }
        return out;
    }

    RTM_TEST_RESOLUTION_RUN m_run;
    std::string m_dir;
};

// Backslash, brackets, braces, dollar and double quote each gain a backslash, while letters,
// digits, underscore and space pass through. The trailing space in the second case must survive
// because it ends an escaped Verilog name.
TEST(RtmAtomMgrFvNames, TclEscaping)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain_Name1", "plain_Name1"},
        {"\\x[3] ", "\\\\x\\[3\\] "},
        {"{$a}", "\\{\\$a\\}"},
        // A double quote cannot end the quoted name.
        {"q\"z", "q\\\"z"},
    };
    for (const auto& c : cases) EXPECT_EQ(RTM_ATOM_MGR::clean_up_escaped_chars(c.first), c.second) << c.first;
}

// A name of letters, digits, '_' and '$' that starts with a letter or '_' is kept. The other names
// are written as Verilog escaped identifiers, with a leading backslash and a closing space: "3x"
// becomes "\3x ". A backslash inside the unit name is dropped.
TEST_F(RtmAtomMgrFv, CheckerNameOfAnInstanceName)
{
    RTM_ATOM_MGR mgr(&m_run.state());
    struct CASE
    {
        const char* unit;
        const char* checker;
    };
    const CASE cases[] = {
        {"plain_Name$1", "plain_Name$1"},
        {"_x", "_x"},
        {"a.b", "\\a.b "},
        {"back\\slash", "backslash"},
        {"x[3]", "\\x[3] "},
        {"3x", "\\3x "},
        {"$x", "\\$x "},
        {"q\"z", "\\q\"z "},
    };
    for (const CASE& c : cases) {
        const HDB_INSTANCE_NAME name(c.unit);
        EXPECT_EQ(mgr.get_fv_string_name(&name), c.checker) << c.unit;
    }
    // The levels are joined with '|', which is not a plain identifier character, so the whole path
    // is escaped once: "\top|r ". Tcl escaping afterwards doubles the backslash and leaves '|' and
    // the space alone.
    const HDB_INSTANCE_NAME top("top");
    const HDB_INSTANCE_NAME reg("r", &top);
    EXPECT_EQ(mgr.get_fv_string_name(&reg), "\\top|r ");
    EXPECT_EQ(RTM_ATOM_MGR::clean_up_escaped_chars(mgr.get_fv_string_name(&reg)), "\\\\top|r ");
    EXPECT_EQ(internal_error_text([&] { mgr.get_fv_string_name(nullptr); }), "iname != nullptr");
}

// Generates the script under several settings and checks its length, its fixed lines and the names
// built from the flow and the revision. Turning state relations on adds two lines,
// compute_state_relations and one more report_resource_usage, which is why 39 becomes 41.
TEST_F(RtmAtomMgrFv, DriverScript)
{
    DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    ASSERT_NE(device, nullptr);
    // The loop overwrites the family on the current device, which is not owned by this test, so
    // the old value is kept and put back at the end.
    const int family = device->get_family_enum();
    struct CASE
    {
        bool early;
        bool state_relations;
        int family;
        const char* rev;
        size_t lines;
        const char* golden;
        const char* source;
    };
    const CASE cases[] = {
        {false, true, 28, "top", 41, "read_verilog simulation/gatesim/routed/top.vo",
         "source verification/retimed/reg_maps.tcl"},
        {false, false, 5, "top", 39, "read_verilog simulation/gatesim/routed/top.vo",
         "source verification/retimed/reg_maps.tcl"},
        {true, true, 5, "top", 41, "read_verilog onespin_vo/top_golden.vo",
         "source verification/planned/early_retimed/reg_maps.tcl"},
        // The revision name cannot break the script or run a command.
        {false, true, 28, "my top[exec x];$y\"", 41,
         "read_verilog simulation/gatesim/routed/my\\ top\\[exec\\ x\\]\\;\\$y\\\".vo",
         "source verification/retimed/reg_maps.tcl"},
    };
    // All settings are in place before the manager is built, and a new manager is used per case.
    // The option guard goes out of scope with the iteration and gives back the previous value.
    for (const CASE& c : cases) {
        m_run.state().set_early_rtm(c.early);
        device->get_basic_info()->set_family_enum(c.family);
        m_run.session().facade().set_revision_name(c.rev);
        SCOPED_OPTION<decltype(RTM_CFG::RTM_ONESPIN_COMPUTE_STATE_RELATIONS)> relations(
            RTM_CFG::RTM_ONESPIN_COMPUTE_STATE_RELATIONS, c.state_relations);
        RTM_ATOM_MGR mgr(&m_run.state());
        // print_onespin_tcl is called directly here, outside apply_changes_to_atom_netlist, so the
        // test makes the output directory itself.
        std::filesystem::create_directories(mgr.fv_dir());
        const std::string path = mgr.fv_dir() + "/onespin.tcl";
        msg_clear_records();
        mgr.print_onespin_tcl();
        EXPECT_TRUE(rtm_logged("Generating " + path));
        const std::vector<std::string> lines = l_lines(path);
        // Has to be an ASSERT: the fixed indices 3 and 5 and back() below would read out of range
        // on a short or missing script.
        ASSERT_EQ(lines.size(), c.lines) << c.rev;
        EXPECT_EQ(lines[3], c.family == 28 ? "set device \"velkor\"" : "set device \"torvex10\"");
        EXPECT_EQ(lines[5], c.golden);
        EXPECT_EQ(l_count(lines, c.source), 1u);
        EXPECT_EQ(l_count(lines, ""), 5u);
        EXPECT_EQ(l_count(lines, "report_resource_usage"), c.state_relations ? 6u : 5u);
        EXPECT_EQ(l_count(lines, "compute_state_relations"), c.state_relations ? 1u : 0u);
        EXPECT_EQ(l_count(lines, "compare -combinational"), 1u);
        // The separator occurs in three forms that exact line matching keeps apart: plain on the
        // last line, indented by a tab twice, and once after a backslash-n that Tcl, not C++,
        // turns into a line break.
        const std::string dashes(58, '-');
        EXPECT_EQ(lines.back(), "puts \"" + dashes + "\"");
        EXPECT_EQ(l_count(lines, "\tputs \"" + dashes + "\""), 2u);
        EXPECT_EQ(l_count(lines, "puts \"\\n" + dashes + "\""), 1u);
    }
    device->get_basic_info()->set_family_enum(family);
}

// Prints groups of golden and revised output pairs, one group per retime value r, and checks the
// relation names, the cycle offsets and which pairs are left out.
TEST_F(RtmAtomMgrFv, RelationsPerRetimeValue)
{
    // Two different flip-flops are needed so that a swap of the golden and revised sides shows up
    // in the text.
    std::vector<CDB_ATOM_NODE*> regs = ffs();
    ASSERT_GE(regs.size(), 2u);
    CDB_ATOM_OTERM* a = regs[0]->get_output_term_by_type(l_q, 0);
    CDB_ATOM_OTERM* b = regs[1]->get_output_term_by_type(l_q, 0);
    // A LUT whose inputs are all unconnected is a constant: never related.
    CDB_ATOM_NODE* lut = nullptr;
    for (CDB_ATOM_NODE* atom : atoms().nodes(1))
        if (atom->is_lutcell_comb()) lut = atom;
    ASSERT_NE(lut, nullptr);
    // The list may hold null entries, so they are skipped. Every input has to be disconnected for
    // the LUT to count as a constant.
    for (const auto& iterm : lut->iterms())
        if (iterm != nullptr) atoms().disconnect(iterm.get());
    CDB_ATOM_OTERM* constant = lut->oterms().front().get();

    RTM_ATOM_MGR mgr(&m_run.state());
    const std::string path = m_dir + "/maps.tcl";
    std::ofstream out(path);
    mgr.set_hint_file(&out);
    const HDB_INSTANCE_NAME golden_name("old[1]");
    // The recorded golden name takes the place of the current name of a on the golden side. The
    // hash stores a plain pointer, so golden_name has to stay alive while the groups are printed.
    mgr.golden_name_hash()[a] = const_cast<HDB_INSTANCE_NAME*>(&golden_name);
    // An empty group and a group whose pairs all touch the constant must leave no trace, not even
    // the heading with the r value. The values 5 and 7 occur in no other group, so searching for
    // them is enough.
    mgr.print_mapping_group({}, 5);
    mgr.print_mapping_group({{constant, b, false}, {a, constant, false}}, 7);
    // The constant sits between two legal pairs on purpose: it must be dropped without using up a
    // number, so the legal ones become rel_3_1_0 and rel_3_1_1.
    mgr.print_mapping_group({{a, b, false}, {constant, a, false}, {b, a, true}}, 2);
    mgr.print_mapping_group({{a, b, false}}, -2);
    mgr.print_mapping_group({{b, b, false}}, 0);
    // Closing writes out the buffered text; reading the file earlier could miss its end.
    out.close();
    const std::string text = l_text(path);
    EXPECT_EQ(text.find("r = 5"), std::string::npos);
    EXPECT_EQ(text.find("r = 7"), std::string::npos) << "every pair of r = 7 is illegal";

    // "old[1]" passes through both escapings: the checker name is "\old[1] " and the Tcl form
    // "\\old\[1\] ". The terminal name follows after the space.
    const std::string a_golden = "\\\\old\\[1\\] " + mgr.get_oterm_name(a, false);
    const std::string b_revised = RTM_ATOM_MGR::clean_up_escaped_chars(mgr.get_fv_inst_name(b, true));
    // The expected text runs on into the heading of the second relation, which pins both the
    // layout of the first and the fact that nothing is printed between them.
    const std::string expected_r2 = "# Adding relations for retime value r = 2\n"
                                    "add_relations \\\n\t-internal -skip_on_error\\\n\t[list \\\n"
                                    "\t[list \\\n\t[list name rel_3_1_0 ] \\\n"
                                    "\t[list golden [list \"" +
                                    a_golden + "\"]] \\\n\t[list revised [list \"" + b_revised +
                                    mgr.get_oterm_name(b, false) +
                                    "\"]] \\\n\t] \\\n"
                                    "\t[list \\\n\t[list name rel_3_1_1 ] \\\n";
    EXPECT_NE(text.find(expected_r2), std::string::npos) << text;
    // For r = 2 the golden side is taken at 1 + 2 = 3 and the revised side at 1. The table lists
    // the value pairs 0 0 and 1 1, so the two registers have to be equal.
    EXPECT_NE(text.find("\t-retime_golden [list 3] \\\n\t-retime_revised [list 1] \\\n\t-table [list {0 0} {1 1}]\n"),
              std::string::npos);
    EXPECT_EQ(text.find("rel_3_1_2"), std::string::npos);
    // A negative r moves the offset to the revised side: r = -2 gives golden 1 and revised 3. With
    // r = 0 both sides stay at 1. Numbering starts again at 0 in each of these groups.
    EXPECT_NE(text.find("[list name rel_1_3_0 ]"), std::string::npos);
    EXPECT_NE(text.find("\t-retime_golden [list 1] \\\n\t-retime_revised [list 3] \\\n"), std::string::npos);
    EXPECT_NE(text.find("[list name rel_1_1_0 ]"), std::string::npos);
    EXPECT_NE(text.find("\t-retime_golden [list 1] \\\n\t-retime_revised [list 1] \\\n"), std::string::npos);
}

// Registers with a nonzero retime offset get no mapping, and an unmoved one is mapped to itself
// under the same name on both sides.
TEST_F(RtmAtomMgrFv, UnmovedRegisterMap)
{
    RTM_ATOM_MGR mgr(&m_run.state());
    const std::string path = m_dir + "/maps.tcl";
    std::ofstream out(path);
    // Run before set_hint_file, while the manager has no stream to print to.
    EXPECT_EQ(internal_error_text([&] { mgr.print_unmoved_reg_map(); }), "m_hint_file != nullptr");
    mgr.set_hint_file(&out);
    // Every flip-flop slot moved: no mapping at all.
    m_run.state().make_offset_map();
    // The offset pair 0, 1 marks a slot as moved. All flip-flop slots get it, so the first print
    // has nothing to map.
    for (const RTM_DRIX_SLOT& slot : slots_of_type(RTM_NODE_TYPE_FF))
        m_run.state().offset_map()->insert(slot.get_id(), RTM_RETIME_OFFSETS{0, 1, nullptr});
    mgr.print_unmoved_reg_map();
    // The stream stays open for the second print, so a flush is needed to make the text visible to
    // the reader.
    out.flush();
    EXPECT_EQ(l_text(path).find("add_mapping"), std::string::npos) << l_text(path);

    // Unmoved ones map one to one, golden and revised alike.
    const RTM_DRIX_SLOT kept = slots_of_type(RTM_NODE_TYPE_FF).front();
    // The entry exists from the loop above, so at() finds it and it is overwritten in place. This
    // is now the one slot with both offsets zero.
    m_run.state().offset_map()->at(kept.get_id()) = RTM_RETIME_OFFSETS{0, 0, nullptr};
    mgr.print_unmoved_reg_map();
    out.close();
    const CDB_ATOM_NODE* atom = kept.get_atom_node(m_run.slots());
    const std::string name = RTM_ATOM_MGR::clean_up_escaped_chars(mgr.get_fv_string_name(atom->get_instance_name())) +
                             mgr.get_oterm_name(atom->get_output_term_by_type(l_q, 0), false);
    // Compares the complete file, which holds the output of both prints, so any stray text from
    // the first one would fail here too.
    EXPECT_EQ(l_text(path), "add_mapping \\\n\t-state \\\n\t{ \\\n\t{ \\\n\t \"" + name + "\" \\\n\t \"" + name +
                                "\" \\\n\t} \\\n\t} \\\n\n");
}

// The output file has to be opened before the netlist is touched; otherwise a failure would leave
// a half-edited design with no collateral to check it.
TEST_F(RtmAtomMgrFv, UnwritableVerificationDirectoryStopsBeforeAnyEdit)
{
    // The project path is a file: no directory can be made below it.
    const std::string blocker = m_dir + "/blocker";
    // The temporary stream is destroyed at the end of the statement, so the file exists on disk
    // before the path below uses it.
    std::ofstream(blocker) << "x";
    gen_set_project_dir_path(blocker + "/");
    SCOPED_OPTION<decltype(RTM_CFG::RTM_ENABLE_ONESPIN_FV)> fv(RTM_CFG::RTM_ENABLE_ONESPIN_FV, true);
    const RTM_DRIX_SLOT ff = slots_of_type(RTM_NODE_TYPE_FF).front();
    CDB_ATOM_NODE* atom = ff.get_atom_node(m_run.slots());
    const bool bypassed = CUT_DRIX_UTIL::is_ff_bypassed(atom);
    // The two flows fail on different files: reg_maps.tcl in early retiming and onespin.tcl
    // otherwise. The manager is built inside the loop, after the flag is set.
    for (const bool early : {false, true}) {
        m_run.state().set_early_rtm(early);
        RTM_ATOM_MGR mgr(&m_run.state());
        RTM_DRIX_CONVERT_INFO info;
        info.m_slot_id = ff.get_id();
        // Was a register and is not marked to remain one, so there is a pending change that would
        // show if the edits had started.
        info.set_was_reg(true);
        mgr.add_convert_info(ff, info);
        const std::string file = mgr.fv_dir() + (early ? "/reg_maps.tcl" : "/onespin.tcl");
        EXPECT_EQ(internal_error_text([&] { mgr.apply_changes_to_atom_netlist(nullptr); }), "Cannot open file " + file);
        // The bypass state is compared with the value read before the loop, which also covers
        // edits left over from the first pass.
        EXPECT_EQ(CUT_DRIX_UTIL::is_ff_bypassed(atom), bypassed);
        EXPECT_TRUE(mgr.get_modified_atoms().empty());
    }
}

// The argument of get_drix_location_set picks the command whose names are returned: false for
// "drix", true for "bypass". Names of the other kind are skipped without a "Found" message.
TEST_F(RtmAtomMgrFv, ModFileReaders)
{
    const std::filesystem::path old_dir = std::filesystem::current_path();
    // The manager looks for rtm_mod_file in the current directory, so the test moves into its own
    // one and goes back at the end, before the fixture deletes it.
    std::filesystem::current_path(m_dir);
    RTM_ATOM_MGR mgr(&m_run.state());

    EXPECT_TRUE(mgr.get_drix_location_set(false).empty());
    EXPECT_TRUE(rtm_logged("No make_all_drix_reg_set file: " + m_dir + "/rtm_mod_file"));

    // Covers one separator of either kind, space or tab, as well as two spaces, which are rejected
    // as not giving two fields. The bad lines do not stop the reading, and the last line counts
    // although no newline ends it.
    std::ofstream("rtm_mod_file") << "# comment\n"
                                     "\n"
                                     "drix X1_Y2_N3\n"
                                     "bypass top|r1\n"
                                     "drix  X9_Y9_N9\n"
                                     "frob x\n"
                                     "drix\tX4_Y5_N6\n"
                                     "bypass top|r2";
    msg_clear_records();
    EXPECT_EQ(mgr.get_drix_location_set(false), (std::set<std::string>{"X1_Y2_N3", "X4_Y5_N6"}));
    EXPECT_TRUE(rtm_logged("Didn't find two fields in line 'drix  X9_Y9_N9'"));
    EXPECT_TRUE(rtm_logged("Unrecognized command 'frob'"));
    EXPECT_TRUE(rtm_logged("Found drix for 'X1_Y2_N3'"));
    EXPECT_FALSE(rtm_logged_containing("Found bypass"));
    msg_clear_records();
    EXPECT_EQ(mgr.get_drix_location_set(true), (std::set<std::string>{"top|r1", "top|r2"}));
    EXPECT_FALSE(rtm_logged_containing("Found drix"));
    std::filesystem::current_path(old_dir);
}

// Three rounds, each with its own rtm_mod_file and a new manager whose record hash starts empty:
// no commands, named commands with repeats, and bypass lines alone.
TEST_F(RtmAtomMgrFv, GeneratedRecords)
{
    const std::filesystem::path old_dir = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
    const std::vector<CDB_ATOM_NODE*> regs = ffs();
    ASSERT_GE(regs.size(), 2u);
    const std::vector<RTM_DRIX_SLOT> res = slots_of_type(RTM_NODE_TYPE_RE);
    const std::vector<RTM_DRIX_SLOT> ff_slots = slots_of_type(RTM_NODE_TYPE_FF);
    ASSERT_FALSE(res.empty());

    {
        // Comments only: every location and flip-flop.
        std::ofstream("rtm_mod_file") << "# nothing\n";
        RTM_ATOM_MGR mgr(&m_run.state());
        mgr.make_all_drix_reg();
        mgr.make_all_non_drix_bypassed();
        const auto& map = mgr.slot_to_convert_info_vec_hash();
        size_t num_re = 0;
        size_t num_ff = 0;
        for (const auto& entry : map) {
            ASSERT_EQ(entry.second.size(), 1u);
            const RTM_DRIX_CONVERT_INFO& info = entry.second[0];
            EXPECT_EQ(info.m_clk_re_hop_id, -1);
            EXPECT_EQ(info.m_name_edge, RTM_DRIX_CONVERT_INFO::NO_NAME_EDGE);
            EXPECT_EQ(info.m_delays.m_delays[0], RTM_DRIX_DELAYS::NO_DELAY);
            if (info.get_slot_type() == RTM_NODE_TYPE_RE) {
                ++num_re;
                // A record for a routing location carries slot id -1 although it is stored under
                // the slot's own id. A flip-flop record repeats its key as m_slot_id.
                EXPECT_EQ(info.m_slot_id, -1);
                EXPECT_EQ(info.m_flags, RTM_DRIX_CONVERT_INFO::FLAG_BECOMES_REG | RTM_DRIX_CONVERT_INFO::FLAG_FF_SLOT |
                                            RTM_DRIX_CONVERT_INFO::FLAG_POWER_UP_DONT_CARE);
                // A new register needs a clock, so these records name a clock input and its source
                // node. Bypassed flip-flops leave both null.
                EXPECT_NE(info.m_clk_iterm, nullptr);
                EXPECT_NE(info.m_clk_src_node, nullptr);
            } else {
                ++num_ff;
                EXPECT_EQ(info.get_slot_type(), RTM_NODE_TYPE_FF);
                EXPECT_EQ(info.m_slot_id, entry.first);
                EXPECT_EQ(info.m_flags,
                          RTM_DRIX_CONVERT_INFO::FLAG_WAS_REG | RTM_DRIX_CONVERT_INFO::FLAG_POWER_UP_DONT_CARE);
                EXPECT_EQ(info.m_clk_iterm, nullptr);
                EXPECT_EQ(info.m_clk_src_node, nullptr);
            }
        }
        EXPECT_EQ(num_re, res.size());
        EXPECT_EQ(num_ff, regs.size());
    }
    {
        // Only named ones, each once; an existing entry stays.
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        const std::string location = device->get_location_string(res[0].get_re_gid());
        // The location is written twice and must still give one record, which the size check on
        // res[0] confirms.
        std::ofstream("rtm_mod_file") << "drix " << location << "\ndrix " << location << "\nbypass "
                                      << regs[0]->get_string_hpath() << "\nbypass " << regs[1]->get_string_hpath()
                                      << "\n";
        RTM_ATOM_MGR mgr(&m_run.state());
        // The marker 4242 makes this record recognisable later. It is stored for regs[1] before
        // the bypass step, which must not replace it or add a second record.
        RTM_DRIX_CONVERT_INFO existing;
        existing.m_slot_id = 4242;
        for (const RTM_DRIX_SLOT& slot : ff_slots)
            if (slot.get_atom_node(m_run.slots()) == regs[1]) mgr.add_convert_info(slot, existing);
        mgr.make_all_drix_reg();
        mgr.make_all_non_drix_bypassed();
        const auto& map = mgr.slot_to_convert_info_vec_hash();
        // One routing location, the new bypass for regs[0] and the existing record for regs[1]
        // make three.
        EXPECT_EQ(map.size(), 3u);
        ASSERT_TRUE(map.exists(res[0].get_id()));
        EXPECT_EQ(map.at(res[0].get_id()).size(), 1u);
        size_t num_existing = 0;
        for (const auto& entry : map)
            if (entry.second[0].m_slot_id == 4242) ++num_existing;
        EXPECT_EQ(num_existing, 1u);
    }
    {
        // Only bypass lines: every location still becomes a register.
        std::ofstream("rtm_mod_file") << "bypass " << regs[0]->get_string_hpath() << "\n";
        RTM_ATOM_MGR mgr(&m_run.state());
        mgr.make_all_drix_reg();
        // A file without "drix" lines selects all locations, just as one with comments alone does.
        // The bypass step then adds the single named flip-flop, giving res.size() + 1.
        EXPECT_EQ(mgr.slot_to_convert_info_vec_hash().size(), res.size());
        mgr.make_all_non_drix_bypassed();
        EXPECT_EQ(mgr.slot_to_convert_info_vec_hash().size(), res.size() + 1);
    }
    std::filesystem::current_path(old_dir);
}

// The test mode borrows its clock from a flip-flop of the design. This one is a single two-input
// AND, so there is none to borrow and the manager stops with an internal error.
TEST(RtmAtomMgrFvTestMode, DesignWithoutLogicBlockFlipFlopHasNoTestClock)
{
    const char* blif = ".model comb\n.inputs a b\n.outputs y\n.names a b y\n11 1\n.end\n";
    RTM_TEST_RESOLUTION_RUN run("comb", blif);
    RTM_ATOM_MGR mgr(&run.state());
    EXPECT_EQ(internal_error_text([&] { mgr.make_all_drix_reg(); }), "clk_iterm != nullptr && clk_rnl_node != nullptr");
}

}  // namespace

namespace {

// Runs the whole apply step with the test option on: the records are rebuilt from rtm_mod_file and
// then carried out on the netlist.
TEST_F(RtmAtomMgrFv, TestModeReplacesTheRecordedDecisions)
{
    const std::filesystem::path old_dir = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
    const std::vector<CDB_ATOM_NODE*> regs = ffs();
    ASSERT_FALSE(regs.empty());
    // Keeps the id and not the pointer, because applying the changes may delete the atom. The
    // check below accepts either a missing atom or a bypassed one.
    const int bypassed_id = regs[0]->get_id();
    std::ofstream("rtm_mod_file") << "bypass " << regs[0]->get_string_hpath() << "\n";
    SCOPED_OPTION<decltype(RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG)> mode(RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG, true);
    RTM_ATOM_MGR mgr(&m_run.state());
    // A recorded decision is thrown away.
    const RTM_DRIX_SLOT ff = slots_of_type(RTM_NODE_TYPE_FF).back();
    RTM_DRIX_CONVERT_INFO info;
    info.m_slot_id = ff.get_id();
    info.set_was_reg(true);
    // Marked as a register before and after, unlike the records the test mode makes for
    // flip-flops.
    info.set_is_reg(true);
    mgr.add_convert_info(ff, info);
    msg_clear_records();
    const std::string error = internal_error_text([&] { mgr.apply_changes_to_atom_netlist(nullptr); });
    std::filesystem::current_path(old_dir);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(rtm_logged("Making all DRIX locations registers"));
    EXPECT_TRUE(rtm_logged("Making all Non-DRIX locations bypassed"));
    // One record per routing location plus the single bypass from the file; a surviving old record
    // would raise the count.
    EXPECT_EQ(mgr.slot_to_convert_info_vec_hash().size(), slots_of_type(RTM_NODE_TYPE_RE).size() + 1);
    // The named flip-flop is bypassed, every location holds a register.
    EXPECT_TRUE(atoms().get_atom(bypassed_id) == nullptr ||
                CUT_DRIX_UTIL::is_ff_bypassed(atoms().get_atom(bypassed_id)));
    EXPECT_EQ(static_cast<size_t>(mgr.num_ff_created()), slots_of_type(RTM_NODE_TYPE_RE).size())
        << "new atoms " << mgr.get_new_atoms().size();
}

}  // namespace
