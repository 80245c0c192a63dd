// Hold-path classification: the four path files, the element lines with
// their offsets, wire names and port names, and coordinates from names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/dev/dev_device.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/hold/rtm_hold.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_hold_run.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_temp_dir.h"

namespace {

using CFG = RTM_CFG;
using INT_OPTION = SCOPED_OPTION<decltype(CFG::RTM_STATIC_HOLD_TH_MARGIN)>;
constexpr int ALL_FAIL = 1000000;

// A chain of flip-flops with an inverter after each, spread over several
// logic blocks. With `placed_names` the flip-flops' names carry the
// placement form "X10_Y5_"; without, the engine takes their atoms'
// placement. The last inverter feeds a buffer and one more flip-flop, so its
// routed output lies between registers rather than in the unconstrained
// region before the output port.
std::string l_chain_blif(bool placed_names, int stages)
{
    const std::string placed = placed_names ? "_X10_Y5_" : "";
    std::string blif = ".model classify_chain\n.inputs a\n.outputs z\n";
    std::string prev = "a";
    for (int i = 0; i < stages; ++i) {
        const std::string q = "q" + std::to_string(i) + placed;
        const std::string n = "n" + std::to_string(i);
        blif += ".latch " + prev + " " + q + " 0\n.names " + q + " " + n + "\n0 1\n";
        prev = n;
    }
    const std::string last = "q" + std::to_string(stages) + placed;
    return blif + ".names " + prev + " y\n1 1\n.latch y " + last + " 0\n.names " + last + " z\n1 1\n.end\n";
}

std::vector<std::string> l_lines(const std::string& file)
{
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// "X<x>_Y<y>_foobar" read back.
void l_xy(const std::string& location, int& x, int& y)
{
    ASSERT_EQ(std::sscanf(location.c_str(), "X%d_Y%d_foobar", &x, &y), 2) << location;
}

class RtmHoldClassify : public RTM_TEST_TEMP_DIR_FIXTURE
{
protected:
    void SetUp() override
    {
        RTM_TEST_TEMP_DIR_FIXTURE::SetUp();
        build(true);
        msg_set_debug_channel("rtm", 2);
    }
    void build(bool placed_names, int stages = 24)
    {
        m_run.reset();
        const std::string blif = l_chain_blif(placed_names, stages);
        m_run = std::make_unique<RTM_TEST_HOLD_RUN>("classify_chain", blif.c_str());
    }
    void TearDown() override
    {
        m_run.reset();
        cfg_clear_all();
        msg_set_debug_channel("rtm", -1);
        RTM_TEST_TEMP_DIR_FIXTURE::TearDown();
    }

    const RNL_NETLIST* rnl() { return m_run->rnl(); }
    DEV_DEVICE& device() { return *m_run->session().design().device; }

    // A routing gid of the design: the first routing register site.
    unsigned int some_wire_gid()
    {
        const int n = m_run->state().rtm_netlist()->get_num_nodes();
        for (int id = 0; id < n; ++id) {
            const RNL_NODE_P node = rnl()->find_node(id);
            if (node && m_run->slots().get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) == RTM_NODE_TYPE_RE)
                return rnl()->get_re_gid_for_node(node);
        }
        ADD_FAILURE() << "no routing register site";
        return 0xFFFFFFFFu;
    }

    std::unique_ptr<RTM_TEST_HOLD_RUN> m_run;
};

TEST_F(RtmHoldClassify, FilesHoldOneLinePerPathAndOneLinePerShape)
{
    // Offsets from the atoms' placement: paths of one shape at different
    // places give one line.
    build(false, 100);
    const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, ALL_FAIL);
    std::unique_ptr<RTM_STATIC_HOLD> hold = m_run->make_hold();
    hold->classify_hold_paths();
    // No constraint is added.
    EXPECT_TRUE(m_run->hold_rows().empty());
    ASSERT_FALSE(hold->violating_paths().empty());

    const std::vector<std::string> verbose = l_lines("hold_violating_paths_verbose.log");
    const std::vector<std::string> distinct = l_lines("hold_violating_paths.log");
    EXPECT_EQ(verbose.size(), hold->violating_paths().size());
    const std::set<std::string> unique(verbose.begin(), verbose.end());
    EXPECT_EQ(distinct, std::vector<std::string>(unique.begin(), unique.end()));
    // Several destinations give paths of one shape: fewer distinct lines.
    EXPECT_LT(distinct.size(), verbose.size());
    for (const std::string& line : verbose) {
        // The first element is the reference itself.
        const size_t first_end = line.find(" --> ");
        const std::string first = line.substr(0, first_end);
        EXPECT_EQ(first.substr(first.size() - 6), "(0, 0)") << line;
    }
    // Paths that meet the requirement at a keeper site are recorded too.
    EXPECT_EQ(l_lines("hold_satisfying_paths_verbose.log").size(), hold->satisfying_paths().size());
    EXPECT_TRUE(std::filesystem::exists("hold_satisfying_paths.log"));
}

TEST_F(RtmHoldClassify, NoFailingPathWritesEmptyViolatingFiles)
{
    const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, -ALL_FAIL);
    std::unique_ptr<RTM_STATIC_HOLD> hold = m_run->make_hold();
    hold->classify_hold_paths();
    EXPECT_TRUE(hold->violating_paths().empty());
    EXPECT_FALSE(hold->satisfying_paths().empty());
    ASSERT_TRUE(std::filesystem::exists("hold_violating_paths.log"));
    EXPECT_TRUE(l_lines("hold_violating_paths.log").empty());
    EXPECT_TRUE(l_lines("hold_violating_paths_verbose.log").empty());
    EXPECT_EQ(l_lines("hold_satisfying_paths_verbose.log").size(), hold->satisfying_paths().size());
}

TEST_F(RtmHoldClassify, AFileThatCannotBeOpenedIsLogged)
{
    const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, ALL_FAIL);
    std::filesystem::create_directory("hold_violating_paths.log");
    std::unique_ptr<RTM_STATIC_HOLD> hold = m_run->make_hold();
    hold->classify_hold_paths();
    EXPECT_TRUE(debug_logged_containing("Open failed: hold_violating_paths.log"));
    // The other files are written all the same.
    EXPECT_EQ(l_lines("hold_violating_paths_verbose.log").size(), hold->violating_paths().size());
}

TEST_F(RtmHoldClassify, WireTypesAndPositionsFollowTheInterconnectNames)
{
    const unsigned int gid = some_wire_gid();
    std::unique_ptr<RTM_STATIC_HOLD> hold = m_run->make_hold();
    std::string type, location;
    hold->get_wire_info(gid, type, location);
    int x0 = 0, y0 = 0;
    l_xy(location, x0, y0);

    struct CASE
    {
        const char* element;
        const char* ic_name;
        const char* type;
        int x;  // -1: the route's own X
    };
    const std::vector<CASE> cases = {
        {"LL:any", "rt_labl_c12:3", "LL", 11},    {"LL:any", "rt_labl_shared_c12:3", "LL", 11},
        {"LL:any", "rt_brkl_dspl_c7:0", "LL", 6}, {"LL:any", "rt_other_c12:3", "LL", 12},
        {"V4:any", "R_C15_R2:0", "V4", 15},       {"V4:any", "R_Cx:0", "V4", 0},
        {"H4:any", "R_C15_R2:0", "H4", -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.ic_name);
        device().set_re_names(gid, c.element, c.ic_name);
        hold->get_wire_info(gid, type, location);
        EXPECT_EQ(type, c.type);
        int x = 0, y = 0;
        l_xy(location, x, y);
        EXPECT_EQ(x, c.x < 0 ? x0 : c.x);
        EXPECT_EQ(y, y0);
    }
    // An interconnect name without the parts a rule reads ends the run.
    device().set_re_names(gid, "LL:any", "rt_labl");
    EXPECT_EQ(internal_error_text([&] { hold->get_wire_info(gid, type, location); }),
              "colon_after_c_pos != ic_name.npos");
    device().set_re_names(gid, "V4:any", "R_X:0");
    EXPECT_EQ(internal_error_text([&] { hold->get_wire_info(gid, type, location); }), "c_pos != ic_name.npos");
}

TEST_F(RtmHoldClassify, LinesNameRoutingAndPortsWithOffsetsFromTheFirstNode)
{
    const INT_OPTION margin(CFG::RTM_STATIC_HOLD_TH_MARGIN, ALL_FAIL);
    std::unique_ptr<RTM_STATIC_HOLD> hold = m_run->make_hold();
    hold->classify_hold_paths();
    // A path from a flip-flop over a LUT: the flip-flop's name places it at
    // (10, 5).
    const RTM_STATIC_HOLD::NODE_PATH* over_lut = nullptr;
    for (const RTM_STATIC_HOLD::NODE_PATH& p : hold->violating_paths()) {
        if (!p.front().is_reg()) continue;
        for (const RNL_NODE_P n : p)
            if (n.get_iterm() != nullptr && rnl()->get_re_gid_for_node(n) == 0xFFFFFFFFu && !n.is_reg()) over_lut = &p;
    }
    ASSERT_NE(over_lut, nullptr);
    std::string line;
    hold->dump_path(line, over_lut->front().get_string_name(rnl()), *over_lut);

    // The routing elements, at their offsets from (10, 5).
    for (const RNL_NODE_P n : *over_lut) {
        const unsigned int gid = rnl()->get_re_gid_for_node(n);
        if (gid == 0xFFFFFFFFu) continue;
        std::string type, location;
        hold->get_wire_info(gid, type, location);
        int x = 0, y = 0;
        l_xy(location, x, y);
        const std::string element =
            "ROUTING: " + type + " (" + std::to_string(x - 10) + ", " + std::to_string(y - 5) + ")";
        EXPECT_NE(line.find(element), std::string::npos) << element << " in " << line;
    }
    // The LUT's input lists its top-level port first, its output the timing
    // port first.
    const size_t in_top = line.find("LUTCELL: lab_in_a (");
    const size_t in_timing = line.find("LUTCELL: dataa (");
    ASSERT_NE(in_top, std::string::npos) << line;
    ASSERT_NE(in_timing, std::string::npos) << line;
    EXPECT_LT(in_top, in_timing);
    const size_t out_timing = line.find("LUTCELL: combout (");
    const size_t out_top = line.find("LUTCELL: lab_out (");
    ASSERT_NE(out_timing, std::string::npos) << line;
    ASSERT_NE(out_top, std::string::npos) << line;
    EXPECT_LT(out_timing, out_top);
    // The flip-flop itself is the reference.
    EXPECT_EQ(line.rfind("FF: ", 0), 0u) << line;
    EXPECT_NE(line.find("(0, 0)"), std::string::npos);
}

TEST_F(RtmHoldClassify, NamesWithoutPlacementFallBackToTheAtomsPlacement)
{
    std::unique_ptr<RTM_STATIC_HOLD> hold = m_run->make_hold();
    // A LUT's nodes ("n<i>") carry no placement in their names; a stray
    // "X" or "Y" without digits is no placement either. Lines still come out
    // and no run ends.
    const RNL_NODE_P lut = m_run->node_named("n3");
    ASSERT_TRUE(lut);
    for (const char* reference : {"n3", "aXb_Yc", "X_Y_"}) {
        std::string line;
        hold->dump_path(line, reference, {lut});
        EXPECT_EQ(line.rfind("LUTCELL: ", 0), 0u) << line;
        // The reference and the node are the same atom: offsets (0, 0).
        EXPECT_NE(line.find("(0, 0)"), std::string::npos) << reference << ": " << line;
    }
}

}  // namespace
