// Critical chains of a clock transfer: the "Critical Chain Details" table,
// its chain-info lists and text form, the chain's locate string and the
// renaming of chain tables after the atom-netlist changes.
#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg_gen_loc.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/report/rtm_report.h"
#include "rtm/resolution/rtm_atom_mgr.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_report.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using CG = RTM_CONSTRAINT_GRAPH;
using ROWS = std::vector<std::vector<std::string>>;

constexpr DB_INPUT_PORT_TYPE NO_IN = dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
constexpr DB_OUTPUT_PORT_TYPE NO_OUT = dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>();

// r1 -> four LUTs -> r2 -> one LUT -> r1, with an input and an output
// elsewhere; x|lsim[3] is a register named like a simulation tap.
const char* const l_loop_blif = R"(.model loop
.inputs a clk
.outputs y z
.names r1 a n1
11 1
.names n1 n2
0 1
.names n2 n3
0 1
.names n3 n4
0 1
.latch n4 r2 re clk 0
.names r2 a m1
10 1
.latch m1 r1 re clk 0
.names r2 y
1 1
.latch a x|lsim[3] re clk 0
.names x|lsim[3] z
1 1
.end
)";

class RtmReportCriticalChain : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    // Blocks without input mux sites: the loop packed into one block has
    // no register site inside.
    RtmReportCriticalChain() : RTM_TEST_FLOW_RUN(l_loop_blif, rtm_test_no_input_mux_sites()) {}
    ~RtmReportCriticalChain() override
    {
        delete m_table;
        delete m_rec_table;
        Tcl_DeleteInterp(m_tcl);
    }
    RTM_REPORT& report() { return *state().report(); }
    const RNL_NETLIST* view() { return state().rnl_netlist(); }
    RNL_NODE_P node(const std::string& name)
    {
        for (int id = 0; id < view()->get_rtm_netlist()->get_num_nodes(); ++id) {
            const RNL_NODE_P n = view()->find_node(id);
            if (n && n.get_string_name(view()) == name) return n;
        }
        ADD_FAILURE() << "no node " << name;
        return RNL_NODE_P();
    }
    RTM_NC_PATH_ENTRY entry(const std::string& name, bool is_long = true, bool critical = false)
    {
        RTM_NC_PATH_ENTRY e(node(name));
        e.m_is_long = is_long;
        e.m_is_critical = critical;
        return e;
    }
    ROWS table(RTM_CHAIN::TYPE type, const RTM_NC_PATHS& paths)
    {
        delete m_table;
        m_table = nullptr;
        m_info = RTM_REPORT::RTM_CRITICAL_CHAIN_INFO();
        report().build_critical_chain_table(m_table, type, paths, m_info, m_names);
        return rtm_test_table_rows(*m_table);
    }
    std::vector<std::string> element_column(const ROWS& rows)
    {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row[3]);
        return out;
    }

    Tcl_Interp* m_tcl = Tcl_CreateInterp();
    RDB_TCL_TABLE_OBJECT* m_table = nullptr;
    RDB_TCL_TABLE_OBJECT* m_rec_table = nullptr;
    RTM_REPORT::RTM_CRITICAL_CHAIN_INFO m_info;
    std::vector<std::string> m_names;
};

// The list words of a Tcl list, taken apart by the interpreter.
std::vector<std::string> l_split(Tcl_Interp* interp, const std::string& list)
{
    Tcl_Obj* obj = Tcl_NewStringObj(list.c_str(), static_cast<int>(list.size()));
    Tcl_IncrRefCount(obj);
    int n = 0;
    Tcl_Obj** items = nullptr;
    std::vector<std::string> out;
    if (Tcl_ListObjGetElements(interp, obj, &n, &items) != TCL_OK) {
        ADD_FAILURE() << "not a Tcl list: " << list;
    } else {
        for (int i = 0; i < n; ++i) out.emplace_back(Tcl_GetString(items[i]));
    }
    Tcl_DecrRefCount(obj);
    return out;
}

// Every "node ..." list inside the locate string, depth first.
void l_nodes(Tcl_Interp* interp, const std::string& list, std::vector<std::vector<std::string>>& out, int depth = 0)
{
    const std::vector<std::string> words = l_split(interp, list);
    if (!words.empty() && words[0] == "node" && words.size() >= 13) {
        out.push_back(words);
        return;
    }
    if (depth > 8 || words.empty() || (words.size() == 1 && words[0] == list)) return;
    for (const std::string& w : words) l_nodes(interp, w, out, depth + 1);
}

}  // namespace

TEST_F(RtmReportCriticalChain, NoneChainAndEmptyPaths)
{
    EXPECT_EQ(table(RTM_CHAIN::NONE_TYPE, {{entry("r1")}}),
              (ROWS{{"Path Info", "Register", "Register ID", "Element"}}));
    EXPECT_EQ(m_info.m_chain_type, RTM_CHAIN::NONE_TYPE);
    EXPECT_TRUE(m_info.m_joint_points.empty());

    // Separators only, one fewer than the paths, as wide as the headers.
    const std::vector<std::string> dashes{std::string(9, '-'), std::string(8, '-'), std::string(11, '-'),
                                          std::string(7, '-')};
    EXPECT_EQ(table(RTM_CHAIN::LACK_REG_TYPE, {{}, {}, {}}),
              (ROWS{{"Path Info", "Register", "Register ID", "Element"}, dashes, dashes}));
    EXPECT_EQ(m_info.m_chain_type, RTM_CHAIN::LACK_REG_TYPE);
}

TEST_F(RtmReportCriticalChain, SegmentsStartAtTheLastCriticalPath)
{
    struct CASE
    {
        std::vector<bool> critical;
        std::vector<std::string> elements;
    };
    const std::vector<CASE> cases{
        {{false, false, false}, {"r1", "n1", "", "n4", "", "m1"}},
        {{false, true, false}, {"n4", "", "m1", "", "r1", "n1"}},
        {{true, false, true}, {"m1", "", "r1", "n1", "", "n4"}},
    };
    for (const CASE& c : cases) {
        const RTM_NC_PATHS paths{{entry("r1"), entry("n1", true, c.critical[0])},
                                 {entry("n4", true, c.critical[1])},
                                 {entry("m1", true, c.critical[2])}};
        std::vector<std::string> elements = element_column(table(RTM_CHAIN::RTL_LOOP_TYPE, paths));
        elements.erase(elements.begin());
        for (std::string& e : elements)
            if (e.find_first_not_of('-') == std::string::npos) e.clear();
        EXPECT_EQ(elements, c.elements);
    }
}

TEST_F(RtmReportCriticalChain, RegisterNumbersAreSharedRestartAndSkipLsimRows)
{
    const ROWS rows = table(RTM_CHAIN::RETIMING_DEPENDENCY_TYPE,
                            {{entry("r1"), entry("x|lsim[3]"), entry("n1"), entry("r2")}, {entry("r2"), entry("r1")}});
    EXPECT_EQ(element_column(rows), (std::vector<std::string>{"Element", "r1", "n1", "r2", "-------", "r2", "r1"}));
    EXPECT_EQ(rows[1][2], "#1");
    EXPECT_EQ(rows[2][2], "");
    // The lsim register has no row but used up #2.
    EXPECT_EQ(rows[3][2], "#3");
    EXPECT_EQ(rows[5][2], "#3");
    EXPECT_EQ(rows[6][2], "#1");
    EXPECT_EQ(report().register_numbers().at("x|lsim[3]"), 2);
    // Joint points: r1 (first of path 0), r2 (its last); path 1 adds none.
    ASSERT_EQ(m_info.m_joint_points.size(), 2u);
    EXPECT_EQ(m_info.m_path_entry_to_join_point_hash.at(entry("r1")), 1);
    EXPECT_EQ(m_info.m_path_entry_to_join_point_hash.at(entry("r2")), 2);

    // The next table numbers from 1 again.
    EXPECT_EQ(table(RTM_CHAIN::RTL_LOOP_TYPE, {{entry("r2")}})[1][2], "#1");
    EXPECT_FALSE(report().register_numbers().exists("r1"));
}

TEST_F(RtmReportCriticalChain, PathInfoAndRegisterTexts)
{
    CG& cg = *state().constraint_graph();
    const RTM_DUAL_GRAPH& dg = *state().dual_graph();
    const uint32_t host = dg.get_host_node_id();
    auto constraint = [&](RBF_EDGE::EDGE_TYPE type) {
        RBF_EDGE* e = nullptr;
        cg.add_non_timing_constraint_edge(host, 0, 0, type, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &e, {});
        EXPECT_NE(e, nullptr);
        return e;
    };
    struct CASE
    {
        const RBF_EDGE* constraint;
        bool is_long, is_short, critical, extension;
        const char* expected;
    };
    const std::vector<CASE> cases{
        {constraint(RBF_EDGE::DONT_TOUCH), true, false, false, false, "Retiming Restriction"},
        {constraint(RBF_EDGE::EXCEPTION), true, false, false, false, "SDC Exception"},
        {constraint(RBF_EDGE::LATENCY), true, false, false, false, "Latency Constraint"},
        {nullptr, true, true, true, true, "Extend to locatable node"},
        {nullptr, true, true, true, false, "Short Path"},
        {nullptr, false, false, true, false, "Retiming Dependency"},
        {nullptr, true, false, true, false, "Long Path (Critical)"},
        {nullptr, true, false, false, false, "Long Path"},
    };
    for (const CASE& c : cases) {
        RTM_NC_PATH_ENTRY e = entry("n1", c.is_long, c.critical);
        e.m_constraints[0] = c.constraint;
        e.m_is_short = c.is_short;
        e.m_is_extension = c.extension;
        EXPECT_EQ(table(RTM_CHAIN::RTL_LOOP_TYPE, {{e}})[1][0], c.expected);
    }

    // A flip-flop register, a combinational node and an input pin.
    const ROWS rows = table(RTM_CHAIN::RTL_LOOP_TYPE, {{entry("r1"), entry("n1"), entry("a")}});
    EXPECT_EQ(rows[1][1], RDB_RTM_BLE_REGISTER);
    EXPECT_EQ(m_table->get_cell(1, 1)->get_tooltip(), RTM_REPORT_STRINGS::REG_TOOLTIP);
    EXPECT_EQ(rows[2][1], "");
    EXPECT_EQ(m_table->get_cell(0, 0)->get_tooltip(), "");
    if (state().drix_slot_mgr()->get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node("a")) != RTM_NODE_TYPE_UNKNOWN) {
        EXPECT_EQ(rows[3][1], "PIN");
        EXPECT_EQ(rows[3][2], "");
    }
    EXPECT_TRUE(m_info.m_required_regs.empty());
}

TEST_F(RtmReportCriticalChain, PowerUpRecordsAndReportTimingNames)
{
    CG& cg = *state().constraint_graph();
    const RTM_DUAL_GRAPH& dg = *state().dual_graph();
    RBF_EDGE* e = nullptr;
    cg.add_non_timing_constraint_edge(dg.get_host_node_id(), 0, 0, RBF_EDGE::POWER_UP, RBF_EDGE::INVALID_ID,
                                      RBF_EDGE::INVALID_ID, &e, {});
    ASSERT_NE(e, nullptr);
    RTM_NC_PATH_ENTRY restricted = entry("n1");
    restricted.m_constraints[0] = e;
    SCOPED_OPTION names(CFG::RTM_REPORT_GENERATE_REPORT_TIMING_TCL, true);
    const ROWS rows =
        table(RTM_CHAIN::RTL_LOOP_TYPE, {{entry("r1", true, true), restricted, entry("r2", true, false)}});
    EXPECT_EQ(rows[2][0], "Power-up Restriction");
    ASSERT_EQ(m_info.m_power_up_restrictions.size(), 1u);
    const RTM_REPORT::RTM_POWER_UP_FAILURE_INFO& record = m_info.m_power_up_restrictions[0];
    EXPECT_EQ(record.m_node, node("n1"));
    EXPECT_TRUE(record.m_src_is_host);
    // Not a joint point: entered with 0.
    EXPECT_EQ(record.m_joint_point_number, 0);
    EXPECT_EQ(m_info.m_path_entry_to_join_point_hash.at(restricted), 0);
    // Only the register on a long, critical entry is named.
    EXPECT_EQ(m_names, (std::vector<std::string>{"r1"}));
}

TEST_F(RtmReportCriticalChain, AnEntryWithoutNodeStopsAtTheRowBuilder)
{
    RTM_NC_PATH_ENTRY bare;
    bare.m_is_long = true;
    EXPECT_EQ(rtm_internal_error([&] { table(RTM_CHAIN::RTL_LOOP_TYPE, {{entry("r1"), bare}}); }), "node");
}

TEST_F(RtmReportCriticalChain, TableTextLeavesTheFoldersAlone)
{
    std::vector<std::string> lines{"kept"};
    report().get_critical_chain_table_text(RTM_CHAIN::RTL_LOOP_TYPE, {{entry("r1"), entry("n1")}, {entry("r2")}},
                                           lines);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[0], "kept");
    std::string all;
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find('\n'), std::string::npos);
        all += l + "\n";
    }
    for (const char* text : {"Critical Chain Details", "Path Info", "r1", "n1", "r2", "#1", "#2", "---------"})
        EXPECT_NE(all.find(text), std::string::npos) << text;
    EXPECT_EQ(report().register_numbers().at("r2"), 2);
}

TEST_F(RtmReportCriticalChain, LocateStringTakenApartByTcl)
{
    const RTM_NC_PATHS paths{{entry("r1"), entry("n1"), entry("n4"), entry("r2")},
                             {entry("r2", true, true), entry("m1"), entry("r1")}};
    table(RTM_CHAIN::RTL_LOOP_TYPE, paths);
    std::string loc = "old";
    report().build_loc_critical_chain_string(paths, loc);
    const std::vector<std::string> chain = l_split(m_tcl, loc);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "critical_chain");
    const std::vector<std::string> sections = l_split(m_tcl, chain[1]);
    ASSERT_EQ(sections.size(), 2u);
    // Path kinds from the first entries: long, then long and critical.
    EXPECT_EQ(l_split(m_tcl, sections[0])[1], "3");
    EXPECT_EQ(l_split(m_tcl, sections[1])[1], "2");
    std::vector<std::vector<std::string>> nodes;
    l_nodes(m_tcl, loc, nodes);
    bool saw_r1 = false, saw_r2 = false;
    for (const auto& n : nodes) {
        if (n[10] == "r1") {
            saw_r1 = true;
            EXPECT_EQ(n[4], "1");
            EXPECT_EQ(n[2], "2");
        }
        if (n[10] == "r2") {
            saw_r2 = true;
            EXPECT_EQ(n[4], "2");
        }
        if (n[10] == "n1") {
            EXPECT_EQ(n[4], "-1");
        }
    }
    EXPECT_TRUE(saw_r1);
    EXPECT_TRUE(saw_r2);
}

TEST_F(RtmReportCriticalChain, LocatePathKindsAndBrokenInput)
{
    struct CASE
    {
        bool is_long, is_short, critical;
        int kind;
    };
    for (const CASE& c : std::vector<CASE>{
             {true, true, true, 1}, {true, false, true, 2}, {true, false, false, 3}, {false, false, false, 4}}) {
        RTM_NC_PATH_ENTRY first = entry("n1", c.is_long, c.critical);
        first.m_is_short = c.is_short;
        std::unique_ptr<MSG_GEN_LOC_PATH> path(report().build_loc_path({first, entry("n2", true, false)}));
        EXPECT_EQ(path->get_kind(), c.kind);
        EXPECT_EQ(path->get_connection_count(), 1u);
    }
    // Entries without nodes only: a section without connections.
    std::unique_ptr<MSG_GEN_LOC_PATH> bare(report().build_loc_path({RTM_NC_PATH_ENTRY()}));
    EXPECT_EQ(bare->get_connection_count(), 0u);
    EXPECT_EQ(bare->get_kind(), 4);
    // A single placed node is never connected.
    std::unique_ptr<MSG_GEN_LOC_PATH> single(report().build_loc_path({entry("r1")}));
    EXPECT_EQ(single->get_connection_count(), 0u);

    EXPECT_EQ(rtm_internal_error([&] { delete report().build_loc_path({}); }), "!path.empty()");
    std::string loc;
    EXPECT_EQ(rtm_internal_error([&] {
                  report().build_loc_critical_chain_string({{entry("r1")}, {}}, loc);
              }),
              "!path.empty()");
    EXPECT_EQ(rtm_internal_error([&] { report().get_viewer_atom_type(RNL_NODE_P()); }), "node");
    EXPECT_EQ(report().get_viewer_atom_type(node("r1")), MSG_GEN_LOC_NODE::ATOM_TYPE_REGISTER);
    EXPECT_EQ(report().get_viewer_atom_type(node("n1")), MSG_GEN_LOC_NODE::ATOM_TYPE_NONE);
}

TEST_F(RtmReportCriticalChain, BuriedBlockLabels)
{
    auto make = [&](const std::string& name, DB_INPUT_PORT_TYPE in, DB_OUTPUT_PORT_TYPE out) {
        return std::unique_ptr<MSG_GEN_LOC_NODE>(
            report().build_locate_node(name, MSG_GEN_LOC_NODE::ATOM_TYPE_NONE, in, out, "", ""));
    };
    auto block_of = [&](const std::string& label) {
        std::unique_ptr<MSG_GEN_LOC_NODE> b = make("ram", NO_IN, NO_OUT);
        b->set_label(label);
        return b;
    };
    const MSG_GEN_LOC_PATH empty_path;
    const auto in = static_cast<DB_INPUT_PORT_TYPE>(20);
    const auto out = static_cast<DB_OUTPUT_PORT_TYPE>(10);

    // No pending block: nothing.
    std::unique_ptr<MSG_GEN_LOC_NODE> none;
    std::unique_ptr<MSG_GEN_LOC_NODE> n = make("top||u|r", in, NO_OUT);
    report().label_buried_register_block(n.get(), none, 1, empty_path);
    EXPECT_EQ(n->get_label(), "");

    struct CASE
    {
        DB_INPUT_PORT_TYPE in;
        DB_OUTPUT_PORT_TYPE out;
        const char* expected;
    };
    for (const CASE& c : std::vector<CASE>{{in, NO_OUT, "r\n\n Input Register: q0"},
                                           {NO_IN, out, "r\n\n Output Register: q0"},
                                           {NO_IN, NO_OUT, ""}}) {
        msg_clear_records();
        std::unique_ptr<MSG_GEN_LOC_NODE> node = make("top||u|r", c.in, c.out);
        std::unique_ptr<MSG_GEN_LOC_NODE> block = block_of("top|ram|q0");
        report().label_buried_register_block(node.get(), block, 1, empty_path);
        EXPECT_EQ(node->get_label(), c.expected);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(debug_logged_containing("Found a node that has neither input port type or output port type: r\n"),
                  c.in == NO_IN && c.out == NO_OUT);
    }

    // A second block register starts from the label already on the path:
    // inputs go before the outputs.
    MSG_GEN_LOC_PATH path;
    std::unique_ptr<MSG_GEN_LOC_NODE> placed = make("top|u|r", in, NO_OUT);
    placed->set_label("r\n\n Output Register: q0");
    path.add_connection(new MSG_GEN_LOC_CONNECTION(make("src", NO_IN, out).release(), placed.release()));
    std::unique_ptr<MSG_GEN_LOC_NODE> again = make("top|u|r", in, NO_OUT);
    std::unique_ptr<MSG_GEN_LOC_NODE> block = block_of("top|ram|q1");
    report().label_buried_register_block(again.get(), block, 2, path);
    EXPECT_EQ(again->get_label(), "r\n\n Input Register: q1\nOutput Register: q0");
}

TEST_F(RtmReportCriticalChain, RenamingSkipsWhatHasNoElementColumn)
{
    RTM_ATOM_MGR atom_mgr(&state());
    RDB_FOLDER_OBJECT folder("top");
    auto* inner = new RDB_FOLDER_OBJECT("inner");
    folder.append(inner);
    auto* path_object = new RDB_PATH_OBJECT("p");
    inner->append(path_object);
    RDB_TCL_TABLE_OBJECT* no_element = rdb_create_rdb_tcl_table("t");
    no_element->add_string_row("Path Info", "Register", RDB_ROW_END);
    no_element->add_string_row("r1", "REG", RDB_ROW_END);
    path_object->set_critical_chain_table(no_element);
    path_object->set_gen_loc_path_str("critical_chain {}");
    auto* bare = new RDB_PATH_OBJECT("bare");
    folder.append(bare);
    bare->set_gen_loc_path_str("x");
    report().update_critical_chain_nodes(&folder, &atom_mgr);
    EXPECT_EQ(rtm_test_table_rows(*no_element), (ROWS{{"Path Info", "Register"}, {"r1", "REG"}}));
    EXPECT_EQ(path_object->get_gen_loc_path_str(), "critical_chain {}");
    EXPECT_EQ(bare->get_gen_loc_path_str(), "x");

    // Names the atom manager does not know keep their cells.
    delete m_table;
    m_table = nullptr;
    table(RTM_CHAIN::RTL_LOOP_TYPE, {{entry("r1"), entry("r2")}});
    auto* chain_object = new RDB_PATH_OBJECT("chain");
    folder.append(chain_object);
    const ROWS before = rtm_test_table_rows(*m_table);
    chain_object->set_critical_chain_table(m_table);
    m_table = nullptr;
    report().update_critical_chain_nodes(&folder, &atom_mgr);
    EXPECT_EQ(rtm_test_table_rows(*chain_object->get_critical_chain_table()), before);
}

TEST_F(RtmReportCriticalChain, TheSolversCycleIsTabulatedAndLocated)
{
    CG& cg = *state().constraint_graph();
    const RTM_DUAL_GRAPH& dg = *state().dual_graph();
    const uint32_t e1 = static_cast<uint32_t>(dg.find_edge(node("r1")));
    const uint32_t e2 = static_cast<uint32_t>(dg.find_edge(node("r2")));
    RBF_EDGE* e = nullptr;
    cg.add_setup_constraint_edge(dg.get_edge(e2).get_dst_node_id(), dg.get_edge(e1).get_src_node_id(), -1,
                                 RBF_EDGE::SETUP, e1, e2, &e, RTM_SLACK{100, 1000}, 0, {});
    ASSERT_NE(e, nullptr);
    const size_t num_scts = std::max<size_t>(1, state().num_hold_violations_per_sct().size());
    RTM_MBFCT_SOLVER<CG> solver;
    RTM_RETIMING_SOLUTION r;
    CG::NEW_NEG_CYCLES cycles;
    const RTM_SLACK_VEC unreachable(num_scts, RTM_SLACK{5000, 1000});
    ASSERT_FALSE(solver.solve<RTM_MBFCT_SOLVER<CG>::SKIP_EDGE_DEFAULT>(r, cycles, unreachable, cg, -1, nullptr, nullptr,
                                                                       nullptr, 1, 100));
    ASSERT_FALSE(cycles.empty());

    // Tables skipped or not asked for: the name only.
    std::string name, loc = "untouched";
    for (const bool skip : {true, false}) {
        report().build_negative_cycle_info_for_clock_transfer(cycles[0], skip, m_table, m_rec_table, name, loc, m_names,
                                                              false, skip);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(m_table, nullptr);
        EXPECT_EQ(loc, "untouched");
    }
    std::string expected_name;
    report().get_nc_type_str_from_enum(state().nc_analyzer()->get_chain_type(), expected_name);
    EXPECT_EQ(name, expected_name);

    // The recommendations table is asked for by default; it names the chain's type.
    report().build_negative_cycle_info_for_clock_transfer(cycles[0], false, m_table, m_rec_table, name, loc, m_names,
                                                          false, true);
    ASSERT_NE(m_rec_table, nullptr);
    const ROWS advice = rtm_test_table_rows(*m_rec_table);
    ASSERT_GE(advice.size(), 2u);
    EXPECT_EQ(advice[0], (std::vector<std::string>{"Recommendation"}));
    EXPECT_EQ(advice[1], (std::vector<std::string>{"The critical chain is limited by: " + expected_name}));
    delete m_table;
    m_table = nullptr;
    delete m_rec_table;
    m_rec_table = nullptr;

    SCOPED_OPTION no_recommendations(CFG::RTM_REPORT_SHOW_RECOMMENDATIONS_IN_BASE_RETIMING_REPORT, false);
    report().build_negative_cycle_info_for_clock_transfer(cycles[0], false, m_table, m_rec_table, name, loc, m_names,
                                                          false, true);
    ASSERT_NE(m_table, nullptr);
    EXPECT_EQ(m_rec_table, nullptr);
    const ROWS rows = rtm_test_table_rows(*m_table);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Path Info", "Register", "Register ID", "Element"}));
    std::string r1_id, r2_id;
    for (const auto& row : rows) {
        if (row[3] == "r1") r1_id = row[2];
        if (row[3] == "r2") r2_id = row[2];
    }
    EXPECT_EQ(r1_id, "#1");
    EXPECT_EQ(r2_id, "#2");
    EXPECT_EQ(rows[1][0], "Long Path (Critical)");

    std::vector<std::vector<std::string>> nodes;
    l_nodes(m_tcl, loc, nodes);
    std::string loc_r1, loc_r2;
    for (const auto& n : nodes) {
        if (n[10] == "r1") loc_r1 = "#" + n[4];
        if (n[10] == "r2") loc_r2 = "#" + n[4];
    }
    EXPECT_EQ(loc_r1, r1_id);
    EXPECT_EQ(loc_r2, r2_id);
}

TEST_F(RtmReportCriticalChain, ASynchronizerSlotNeedsARequiredRegister)
{
    const int slot_id = state().drix_slot_mgr()->get_id_from_keeper_site(node("r1"));
    ASSERT_GE(state().dual_graph()->find_edge(slot_id), 0);
    state().synchronizer()->add_synchronizer_slot(slot_id);
    EXPECT_EQ(rtm_internal_error([&] { table(RTM_CHAIN::RTL_LOOP_TYPE, {{entry("r1")}}); }),
              "rdg_edge_id == (0x7fffffff * 2U + 1U) || dual_graph->get_edge(rdg_edge_id).get_reg_min() > 0");
}
