// Retiming values per atom, their histogram and the retimed-atom file, the
// over-capacity dump and the per-slot register maps, on a post-fit run state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// Each test puts chosen lags (r values) into the run state's cumulative solution, runs one flow
// step on it and checks the log, the written file or the offset map. Lags belong to dual-graph
// nodes, so the helpers lead from an atom name to a terminal, its host timing node and then the
// node id that set_r takes.
class RtmFlowStats : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    RTM_RETIMING_SOLUTION& solution() { return *state().cumulative_solution(); }
    const CDB_ATOM_NODE* atom(const char* name) { return rtm_test_atom(session(), name); }
    // The dual-graph node behind a host timing node.
    unsigned int rdg_node(const TDB_NODE* node)
    {
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a non-void
        // function; after a null node the lookup below still runs.
        EXPECT_NE(node, nullptr);
        RNL_NODE_P handle(node);
        // The id map is keyed by the kind of node the netlist was built from, so on an RTM-based
        // netlist the host node is first exchanged for its RTM counterpart.
        if (state().rnl_netlist()->is_rtm_based())
            handle = RNL_NODE_P(state().rtm_netlist()->rtm_node_from_tdb_node(node));
        return state().node_to_rdg_node_id()->get_id(handle);
    }
    unsigned int input_node(const CDB_ATOM_NODE* a, int port)
    {
        return rdg_node(state().tdb_netlist()->get_tdb_node_from_iterm(a->get_input_term_by_type(port)));
    }
    unsigned int output_node(const CDB_ATOM_NODE* a)
    {
        // Takes the first output terminal, so the atom must have at least one.
        return rdg_node(state().tdb_netlist()->get_tdb_node_from_oterm(a->oterms().front().get()));
    }
};

TEST_F(RtmFlowStats, RetimingValueOfAFlipFlop)
{
    const CDB_ATOM_NODE* ff = atom("p2");
    const unsigned int in = input_node(ff, DB_IPORT_D);
    const unsigned int out = output_node(ff);
    ASSERT_NE(in, RDG_INVALID_NODE_ID);
    ASSERT_NE(out, RDG_INVALID_NODE_ID);
    // With one shared node the second set_r below would overwrite the first, and no pair of
    // differing lags could be set up.
    ASSERT_NE(in, out);
    struct CASE
    {
        int r_in;
        int r_out;
        int r;
        bool bypassed;
    };
    // An output lag exactly one above the input lag counts as bypassed, and the value is the one
    // further from zero: (2, 3) gives 3, (-1, 0) gives -1. Otherwise the input lag wins, as in (2,
    // 5) giving 2, unless it is 0, where (0, 5) gives 5.
    for (const CASE& c : {CASE{2, 3, 3, true}, CASE{-1, 0, -1, true}, CASE{0, 5, 5, false}, CASE{2, 5, 2, false},
                          CASE{4, 4, 4, false}, CASE{-3, -7, -3, false}}) {
        solution().set_r(in, c.r_in);
        solution().set_r(out, c.r_out);
        // 99 is no case's result, so a helper that left r unwritten would be noticed. The counter
        // starts at 10 to show that it is added to, giving 11, and not reset.
        int r = 99;
        unsigned long long bypassed = 10;
        msg_clear_records();
        {
            SCOPED_OPTION verbose(CFG::RTM_REPORT_VERBOSE, true);
            ASSERT_TRUE(flow().find_r_value_helper(ff, r, &bypassed));
        }
        EXPECT_EQ(r, c.r) << c.r_in << " " << c.r_out;
        EXPECT_EQ(bypassed, c.bypassed ? 11u : 10u) << c.r_in << " " << c.r_out;
        // The message is due only when the lags differ, the pair is no bypass and the input lag is
        // not 0: (2, 5) and (-3, -7) log it, (0, 5) does not.
        const bool unexpected = !c.bypassed && c.r_in != c.r_out && c.r_in != 0;
        EXPECT_EQ(rtm_logged("Unexpected r value pair (" + std::to_string(c.r_in) + ", " + std::to_string(c.r_out) +
                             ") for FF atom \"p2\"."),
                  unexpected)
            << c.r_in << " " << c.r_out;
    }
    // No bypass counter is fine.
    int r = 0;
    EXPECT_TRUE(flow().find_r_value_helper(ff, r, nullptr));
}

TEST_F(RtmFlowStats, OtherAtomsTakeTheirOutputSide)
{
    const CDB_ATOM_NODE* lut = atom("pn");
    const unsigned int out = output_node(lut);
    ASSERT_NE(out, RDG_INVALID_NODE_ID);
    // Only the output node gets a lag here; a flip-flop would have its input side weighed in too.
    solution().set_r(out, 4);
    int r = 0;
    ASSERT_TRUE(flow().find_r_value_helper(lut, r, nullptr));
    EXPECT_EQ(r, 4);
}

TEST_F(RtmFlowStats, HistogramPerAtomType)
{
    SCOPED_OPTION dump(CFG::RTM_DUMP_RETIMED_NODES, true);
    flow().print_r_value_statistics();
    EXPECT_TRUE(debug_logged_in_order({"Collecting r value stats...", "--------------------------------------------",
                                       "  R Value Stats", "\tAtom type: FF", "\t   r = 0 : 4", "\t   Total : 4",
                                       "\t   Total bypassed : 0", "\t   Percent r0 : 100.00"}));
    EXPECT_TRUE(rtm_logged("\tAtom type: LUTCELL_COMB"));
    // Nothing moved: the file has no type.
    EXPECT_EQ(read_text_file(dir() + "/retimed_nodes.txt"), "");

    // p2 moves forward by one, q2 back by two (the first registers' inputs
    // come from unconstrained ports, which the dual graph leaves out).
    const CDB_ATOM_NODE* p2 = atom("p2");
    // Both sides get the same lag, so p2 itself counts as moved by 1 and not as bypassed.
    solution().set_r(input_node(p2, DB_IPORT_D), 1);
    solution().set_r(output_node(p2), 1);
    const CDB_ATOM_NODE* q2 = atom("q2");
    solution().set_r(input_node(q2, DB_IPORT_D), -2);
    solution().set_r(output_node(q2), -2);
    // Without this, lines from the first report could satisfy the checks on the second.
    msg_clear_records();
    flow().print_r_value_statistics();
    // The counts after each lag are left open; only the total of 4 flip-flops is fixed.
    EXPECT_TRUE(debug_logged_in_order({"\tAtom type: FF", "\t   r = -2 : ", "\t   r = 1 : ", "\t   Total : 4",
                                       "\t   Total bypassed : ", "\t   Percent r0 : "}));
    // The moved flip-flops under their type, names in byte order.
    const std::string file = read_text_file(dir() + "/retimed_nodes.txt");
    const size_t section = file.find("Node type: FF\n");
    ASSERT_NE(section, std::string::npos) << file;
    std::vector<std::string> names;
    // 14 is the length of the section heading with its newline. Names follow one to a line behind
    // a tab, so the first line without a tab ends the section. For "\tp2\n" at offset 0, end is 3,
    // the name is the 2 characters from offset 1, and the next line starts at 4.
    for (size_t at = section + 14; at < file.size() && file[at] == '\t';) {
        const size_t end = file.find('\n', at);
        names.push_back(file.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << file;
    EXPECT_NE(std::find(names.begin(), names.end(), "p2"), names.end()) << file;
    EXPECT_NE(std::find(names.begin(), names.end(), "q2"), names.end()) << file;
    EXPECT_TRUE(rtm_logged("Dumping retimed nodes to " + dir() + "/retimed_nodes.txt"));
}

TEST_F(RtmFlowStats, VerboseListAndAnUnwritableFile)
{
    SCOPED_OPTION verbose(CFG::RTM_PRINT_R_VALUE_STATS_DEBUG_VERBOSE, true);
    SCOPED_OPTION dump(CFG::RTM_DUMP_RETIMED_NODES, true);
    // A directory under the file's name makes opening it for writing fail, whatever the user's
    // permissions.
    std::filesystem::create_directory(dir() + "/retimed_nodes.txt");
    flow().print_r_value_statistics();
    // Flip-flops and logic cells are named only on request.
    EXPECT_TRUE(debug_logged_in_order({"  R Value Stats Atom List", "\tAtom type: FF"}));
    EXPECT_FALSE(rtm_logged_containing("\t   r = 0: "));
    msg_clear_records();
    // Stays on to the end of the test, so only the second report lists p1 under its lag.
    SCOPED_OPTION ff_lut(CFG::RTM_PRINT_R_VALUE_STATS_DEBUG_VERBOSE_INCLUDE_FF_LUT, true);
    flow().print_r_value_statistics();
    EXPECT_TRUE(debug_logged_in_order({"  R Value Stats Atom List", "\tAtom type: FF", "\t   r = 0: ", "\t      p1"}));
    EXPECT_TRUE(rtm_logged("Cannot open file " + dir() + "/retimed_nodes.txt"));
    EXPECT_FALSE(rtm_logged_containing("Dumping retimed nodes"));
}

TEST_F(RtmFlowStats, OverCapacitySlotsAreListedBothWays)
{
    const RTM_DUAL_GRAPH& dual = *state().dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *state().drix_slot_mgr();
    ASSERT_GT(dual.get_num_edges(), 0u);
    const RDG_EDGE& e = dual.get_edge(0);
    // Were both ends one node, the lag set below would apply to the destination as well.
    ASSERT_NE(e.get_src_node_id(), e.get_dst_node_id());
    const std::string text = slots.get_slot_from_slot_id(e.get_drix_slot_id()).get_detailed_string(slots);
    struct CASE
    {
        int r_src;
        const char* suffix;
    };
    for (const CASE& c : {CASE{2, ""}, CASE{-3, " (negative)"}}) {
        solution().set_zero();
        // The destination lag is 0 after set_zero, so the slot ends with its own registers plus
        // the source lag: an empty slot gives 2, then -3 with the negative suffix.
        const int n = c.r_src + e.get_reg_count();
        solution().set_r(e.get_src_node_id(), c.r_src);
        msg_clear_records();
        flow().dump_excess_reg_usage();
        EXPECT_TRUE(rtm_logged("Dump of over-capacity registers:"));
        EXPECT_TRUE(rtm_logged(std::to_string(n) + " reg at " + text + c.suffix)) << n;
    }
    // One register per slot at most: silent.
    solution().set_zero();
    msg_clear_records();
    flow().dump_excess_reg_usage();
    // Only the entry lines are ruled out; the heading is not checked.
    for (const std::string& l : rtm_channel_lines()) EXPECT_EQ(l.find(" reg at "), std::string::npos) << l;
    // Base 0, or an early run without its verbose option: no dump at all.
    solution().set_r(e.get_src_node_id(), 5);
    {
        SCOPED_OPTION base(CFG::RTM_BASE_NUM_REG_PER_NODE, 0);
        msg_clear_records();
        flow().dump_excess_reg_usage();
        EXPECT_TRUE(rtm_channel_lines().empty());
    }
    state().set_early_rtm(true);
    msg_clear_records();
    flow().dump_excess_reg_usage();
    EXPECT_TRUE(rtm_channel_lines().empty());
    SCOPED_OPTION early_verbose(CFG::RTM_EARLY_RETIMER_VERBOSE, true);
    flow().dump_excess_reg_usage();
    EXPECT_TRUE(rtm_logged("Dump of over-capacity registers:"));
    // The early flag has no scoped guard as the options do, so it is put back by hand.
    state().set_early_rtm(false);
}

TEST_F(RtmFlowStats, RegisterMapsHoldTheLagsAroundEachRetimableSlot)
{
    const RTM_DUAL_GRAPH& dual = *state().dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *state().drix_slot_mgr();
    // Lags cycle through -2 to 2 by node id (node 0 gets -2, node 4 gets 2, node 5 gets -2 again),
    // so swapped source and destination values would mostly show.
    for (unsigned int n = 0; n < dual.get_num_nodes(); ++n) solution().set_r(n, static_cast<int>(n % 5) - 2);
    // An entry already present stays.
    KTL_HASH_LITE<int, RTM_RETIME_OFFSETS>& map = *state().offset_map();
    const int kept = dual.get_edge(0).get_drix_slot_id();
    // 77 and 78 lie outside the lags set above, so an overwritten entry would be recognised.
    map.insert(kept, RTM_RETIME_OFFSETS{77, 78, nullptr});
    flow().build_reg_maps();

    std::set<int> expected;
    for (unsigned int id = 0; id < dual.get_num_edges(); ++id) {
        const RDG_EDGE& e = dual.get_edge(id);
        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(e.get_drix_slot_id());
        const RTM_NODE_TYPE t = slot.get_type();
        const bool wanted = (t == RTM_NODE_TYPE_FF && !slot.is_ff_virtual()) || t == RTM_NODE_TYPE_ITERM ||
                            t == RTM_NODE_TYPE_RE || t == RTM_NODE_TYPE_FREE_FF;
        // The kept slot is let through whatever its type, since its entry was put in by hand.
        if (!wanted && e.get_drix_slot_id() != kept) {
            EXPECT_FALSE(map.exists(e.get_drix_slot_id())) << id;
            continue;
        }
        ASSERT_TRUE(map.exists(e.get_drix_slot_id())) << id;
        // Several edges may carry the same slot. The entry holds the lags around the first of them
        // in id order, so repeats are checked for presence only, and the kept slot is skipped
        // because it still has its 77, 78 and null terminal.
        const bool first = expected.insert(e.get_drix_slot_id()).second;
        if (!first || e.get_drix_slot_id() == kept) continue;
        const RTM_RETIME_OFFSETS& entry = map.find(e.get_drix_slot_id())->second;
        EXPECT_EQ(entry.m_src_r, solution().get_r(e.get_src_node_id())) << id;
        EXPECT_EQ(entry.m_dst_r, solution().get_r(e.get_dst_node_id())) << id;
        EXPECT_NE(entry.m_oterm, nullptr) << id;
    }
    EXPECT_GT(expected.size(), 1u);
    EXPECT_EQ(map.find(kept)->second.m_src_r, 77);
    // Equal sizes rule out entries for slots that no edge carries.
    EXPECT_EQ(map.size(), expected.size());

    // What the atom manager reads of the maps.
    EXPECT_EQ(&state().get_retime_offset(kept), &map.find(kept)->second);
    EXPECT_EQ(internal_error_text([&] { state().get_retime_offset(-1); }), "m_offset_map->exists(slot_id)");

    // A default-constructed state has no offset map, so both the build and the lookup stop with an
    // internal error that names the failed condition.
    RTM_FLOW_STATE bare;
    EXPECT_EQ(internal_error_text([&] { RTM_FLOW::build_reg_maps(bare); }), "m_flow_state->offset_map() != nullptr");
    EXPECT_EQ(internal_error_text([&] { bare.get_retime_offset(kept); }), "m_offset_map");
}

}  // namespace
