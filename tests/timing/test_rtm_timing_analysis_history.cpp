// The timing-analysis object: its initial state and thresholds, the
// Skyhop-relaxable atoms of a path and the constraint history
// (copy, dump, comparisons).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/delay/rtm_mc_micro_delays.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"
#include "tests/support/rtm_test_timing_stubs.h"

namespace {

using CFG = RTM_CFG;
using TA = RTM_TIMING_ANALYSIS;

using L_ANALYSIS = RTM_TEST_NULL_ANALYSIS;

// Compares whole lines, so leading blanks count, as in the indented entries of a dumped history.
bool l_logged(const std::string& text)
{
    for (const std::string& line : rtm_channel_lines())
        if (line == text) return true;
    return false;
}

// Derives from the host netlist helper so that tests can build nodes and atoms directly. Member
// order matters: the analysis refers to m_state and the retiming netlist is given the address of
// m_corners, so both users are declared later and destroyed first.
class RtmTimingAnalysisObject : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    RtmTimingAnalysisObject() : m_corners(nullptr, true, nullptr), m_ta(m_state, nullptr)
    {
        // The corner count is a static of the delay class, so it is set again for each test from
        // the corner manager the test uses.
        MC_MICRO_DELAYS::s_num_corners = m_corners.get_num_corners();
        msg_clear_records();
    }
    // A retiming netlist mirrored from the host one as it is now.
    RTM_NETLIST& rtm()
    {
        // Initialization from the host netlist happens on the first call only; later calls return
        // the same object. Tests therefore create their host nodes before they first call rtm().
        if (m_rtm == nullptr) {
            m_rtm = std::make_unique<RTM_NETLIST>(&m_corners, nullptr);
            m_rtm->initialize(&m_tdb);
        }
        return *m_rtm;
    }

    RTM_FLOW_STATE m_state;
    RTM_CORNER_MGR m_corners;
    L_ANALYSIS m_ta;
    std::unique_ptr<RTM_NETLIST> m_rtm;
};

TEST_F(RtmTimingAnalysisObject, StartsEmptyAndCopiesThresholds)
{
    EXPECT_EQ(m_ta.m_num_timing_analyses, 0u);
    EXPECT_EQ(m_ta.m_high_threshold.size(), 0u);
    EXPECT_FALSE(m_ta.m_extended_heuristics);
    EXPECT_EQ(m_ta.m_heuristic_granularity, -1);
    EXPECT_EQ(m_ta.m_node_to_rdg_node_id, nullptr);
    EXPECT_FALSE(m_ta.m_first_timing_analysis);
    EXPECT_EQ(m_ta.m_common_timing_analysis, nullptr);
    EXPECT_FALSE(m_ta.m_analysis_only);
    EXPECT_TRUE(m_ta.m_include_setup_analysis);
    EXPECT_FALSE(m_ta.m_include_hold_analysis);
    EXPECT_EQ(m_ta.m_num_timing_constraints, 0u);
    EXPECT_EQ(m_ta.m_vlat, nullptr);
    EXPECT_EQ(&m_ta.m_flow_state, &m_state);

    RTM_SLACK_VEC high(2, RTM_SLACK(-40, 1000));
    m_ta.set_high_threshold(high);
    // Changing the caller's vector after the call shows that the threshold is a copy: entry 0 must
    // still read -40 over 1000, not 7 over 1000.
    high[0] = RTM_SLACK(7, 1000);
    EXPECT_EQ(m_ta.m_high_threshold.size(), 2u);
    EXPECT_EQ(m_ta.m_high_threshold[0], RTM_SLACK(-40, 1000));
    // An empty vector empties the threshold again.
    m_ta.set_high_threshold(RTM_SLACK_VEC());
    EXPECT_EQ(m_ta.m_high_threshold.size(), 0u);

    // Without bound components the analysis reads the flow state's.
    EXPECT_EQ(m_ta.dual_graph(), nullptr);
    EXPECT_EQ(m_ta.rtm_netlist(), nullptr);
    // Only the rnl netlist is filled in. Once the components are bound, the accessor must return
    // this very view.
    TA::COMPONENTS c;
    c.m_rnl_netlist = &m_view;
    m_ta.bind_components(c);
    EXPECT_EQ(m_ta.rnl_netlist(), &m_view);
}

TEST_F(RtmTimingAnalysisObject, OnlyUnderRegisteredDspsAndRamsAreSkyhopRelaxable)
{
    // The flag lutram_or_fp is read by kind: it sets the floating-point trait on a DSP and the
    // LUTRAM trait on any other kind. The field listed is the expected verdict.
    struct CASE
    {
        const char* name;
        CDB_ATOM_KIND kind;
        bool lutram_or_fp;
        std::vector<std::pair<std::string, std::string>> params;
        bool listed;
    };
    // A DSP drops out only when both its input and output registers are on, so dsp_in_only is
    // listed and dsp_full is not. A RAM drops out once its port B output is clocked or when it is
    // a LUTRAM, and a LUT is not listed at all.
    const std::vector<CASE> cases = {
        {"dsp", CDB_ATOM_KIND_DSP, false, {}, true},
        {"dsp_in_only", CDB_ATOM_KIND_DSP, false, {{"input_register", "true"}}, true},
        {"dsp_full", CDB_ATOM_KIND_DSP, false, {{"input_register", "true"}, {"output_register", "true"}}, false},
        {"fp_dsp", CDB_ATOM_KIND_DSP, true, {{"output_register", "true"}}, true},
        {"ram", CDB_ATOM_KIND_RAM, false, {}, true},
        {"ram_b_out_reg", CDB_ATOM_KIND_RAM, false, {{"port_b_data_out_clock", "clock1"}}, false},
        {"lutram", CDB_ATOM_KIND_RAM, true, {}, false},
        {"lut", CDB_ATOM_KIND_LUT, false, {}, false},
    };
    // Filled in creation order and later compared as a list, so the checks cover the order of the
    // atoms as well as their number.
    TA::ATOM_LIST expected;
    std::vector<TDB_NODE*> nodes;
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* atom = m_atoms.create_atom(c.kind, c.name);
        if (c.lutram_or_fp)
            atom->set_trait(c.kind == CDB_ATOM_KIND_DSP ? CDB_ATOM_TRAIT_FP_MAC : CDB_ATOM_TRAIT_LUTRAM, true);
        for (const auto& p : c.params) atom->set_param(p.first, p.second);
        nodes.push_back(cell_node(atom, "n", 0));
        if (c.listed) expected.push_back(atom);
    }
    // A node without an atom behind it has to be passed over without adding an entry.
    nodes.push_back(node("no_atom"));

    // Each node offered twice, through each of the three node kinds.
    TA::ATOM_LIST tdb_list, rtm_list, rnl_list;
    // The second pass must add nothing. Four of the eight atoms are listed, so each list still
    // holds four entries after eighteen calls.
    for (int pass = 0; pass < 2; ++pass)
        for (const TDB_NODE* n : nodes) {
            TA::add_skyhopable_atom_from_node<const TDB_NODE*, TDB_NETLIST>(n, &m_tdb, tdb_list);
            TA::add_skyhopable_atom_from_node<const RTM_NODE*, RTM_NETLIST>(rtm().rtm_node_from_tdb_node(n), &rtm(),
                                                                            rtm_list);
            TA::add_skyhopable_atom_from_node<RNL_NODE_P, RNL_NETLIST>(RNL_NODE_P(n), &m_view, rnl_list);
        }
    EXPECT_EQ(tdb_list, expected);
    EXPECT_EQ(rtm_list, expected);
    EXPECT_EQ(rnl_list, expected);
}

TEST_F(RtmTimingAnalysisObject, HistoriesCopyDumpAndCompare)
{
    TDB_NODE* x = node("x");
    TDB_NODE* y = node("y");
    const RTM_NODE* rx = rtm().rtm_node_from_tdb_node(x);
    const RTM_NODE* ry = rtm().rtm_node_from_tdb_node(y);
    // Each entry holds a node, its delay, a further number and the count of skyhopable atoms; the
    // second one thus reads node y, delay 9, 1, and 3 atoms.
    const TA::RTM_HISTORY h{{rx, 5, 1, 2}, {ry, 9, 1, 3}};

    // Starts with one entry so that copying an empty history shows that the target is replaced and
    // not appended to.
    TA::RNL_HISTORY copy{{RNL_NODE_P(x), 1, 1, 1}};
    TA::copy_history(copy, TA::RTM_HISTORY());
    EXPECT_TRUE(copy.empty());
    TA::copy_history(copy, h);
    ASSERT_EQ(copy.size(), 2u);
    // The copied entry wraps the retiming node itself; it is not translated back to the host node
    // y.
    EXPECT_TRUE(copy[1].m_node.is_rtm());
    EXPECT_EQ(copy[1].m_node.get_rtm_node(), ry);
    EXPECT_EQ(copy[1].m_delay, 9);
    EXPECT_EQ(copy[1].m_num_skyhopable_atoms, 3u);

    TA::dump_constraint_history_vec(h, &rtm(), "title:");
    EXPECT_TRUE(l_logged("title:"));
    EXPECT_TRUE(l_logged("    1: y 9 1 3"));

    EXPECT_TRUE(TA::compare_constraint_history_vec(h, h, &rtm()));
    EXPECT_TRUE(TA::compare_constraint_history_vec(TA::RTM_HISTORY(), TA::RTM_HISTORY(), &rtm()));
    TA::RTM_HISTORY other = h;
    // Only the last field of the second entry changes, from 3 to 4. Entry 0 still matches, so the
    // mismatch has to be reported at index 1.
    other[1].m_num_skyhopable_atoms = 4;
    EXPECT_FALSE(TA::compare_constraint_history_vec(h, other, &rtm()));
    EXPECT_TRUE(l_logged("History mismatch on entry 1"));
    EXPECT_TRUE(l_logged("history_2:"));
    // Leaves two entries against one, and the sizes are reported in the order of the arguments.
    other.pop_back();
    EXPECT_FALSE(TA::compare_constraint_history_vec(h, other, &rtm()));
    EXPECT_TRUE(l_logged("size mismatch: history_1 2 != history_2 1"));
}

TEST_F(RtmTimingAnalysisObject, TimingAgainstRetimingHistoryNeedsTheTestOptions)
{
    TDB_NODE* x = node("x");
    const RTM_NODE* rx = rtm().rtm_node_from_tdb_node(x);
    const TA::TDB_HISTORY t{{x, 5, 0, 0}};
    const TA::RTM_HISTORY r{{rx, 5, 0, 0}};
    // The error text is the condition that failed. Switching on the first option below is enough
    // to get past it, so the second one already holds here.
    EXPECT_EQ(internal_error_text([&] { TA::compare_constraint_history_vec(t, r, &m_tdb, &rtm(), &m_view); }),
              "RTM_CFG::RTM_NETLIST_TEST_COMPARE && RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES");
    // Stays in force to the end of the test, so the missing-gid check further down gets past the
    // option check and fails for its own reason.
    SCOPED_OPTION<decltype(CFG::RTM_NETLIST_TEST_COMPARE)> compare(CFG::RTM_NETLIST_TEST_COMPARE, true);
    EXPECT_TRUE(TA::compare_constraint_history_vec(t, r, &m_tdb, &rtm(), &m_view));
    EXPECT_TRUE(TA::compare_constraint_history_vec(TA::TDB_HISTORY(), TA::RTM_HISTORY(), &m_tdb, &rtm(), &m_view));
    EXPECT_FALSE(TA::compare_constraint_history_vec(t, TA::RTM_HISTORY(), &m_tdb, &rtm(), &m_view));
    EXPECT_TRUE(l_logged("size mismatch: tdb 1 != rtm 0"));
    EXPECT_TRUE(l_logged("tdb history:"));
    EXPECT_TRUE(l_logged("    0: x 5 0 0"));

    // A routing-element node stands for the host node of its gid; without
    // one it is an internal error.
    const RTM_NODE* lone = rtm().create_node(nullptr, nullptr, DEV_ILLEGAL_GLOBAL_ID);
    // Delay and counts equal those of the host entry, which leaves the missing gid as the only
    // thing to stumble over.
    const TA::RTM_HISTORY bad{{lone, 5, 0, 0}};
    EXPECT_EQ(internal_error_text([&] { TA::compare_constraint_history_vec(t, bad, &m_tdb, &rtm(), &m_view); }),
              "gid != DEV_ILLEGAL_GLOBAL_ID");
}

}  // namespace
