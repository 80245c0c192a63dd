// Reason details of the don't-touch kinds that read host facts: the
// promotion advice of locally routed clocks (at the register itself and at
// a neighbour) on an example run, and the critical RAM and DSP block lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/recommendations/rtm_recommendation_kinds.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "tests/support/rtm_test_constraint_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using REC = RTM_RECOMMENDATION;

// Expected as the whole third line of both advice messages, so the two leading spaces and the
// anchor markup count in the comparison.
const char* const l_link =
    "  Refer to <a href=\"telvora_help.html#logicops/logicops/def_global_signal\">Telvora Help: Global Signal logic "
    "option</a> for more information.";

// Marks every clock input of the design global (kind 1) or local (kind 0).
void l_set_clock_kinds(CDB_ATOM_NETLIST& atoms, int kind, const CDB_ATOM_NODE* only = nullptr)
{
    for (CDB_ATOM_NODE* atom : atoms.nodes(CDB_TRAVERSE::FLATTEN)) {
        // With `only` given, the other atoms keep the kind an earlier call wrote. Calls can
        // therefore be layered: first the whole design to 1, then one atom to 0.
        if (only != nullptr && atom != only) continue;
        for (const auto& t : atom->iterms())
            if (CUT_ATOM_UTIL::is_iterm_clock(t.get())) t->set_global_kind(kind);
    }
}

// The run is built once for the suite, so the clock kinds a test writes into its netlist outlast
// that test.
class RtmRecommendationLocalClock : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_run = new RTM_TEST_CONSTRAINT_RUN("s27", false); }
    static void TearDownTestSuite()
    {
        // The fixture owns the run through a raw static pointer. fs() dereferences it unchecked
        // and may be used only between suite setup and this point.
        delete s_run;
        s_run = nullptr;
    }
    static RTM_FLOW_STATE& fs() { return s_run->state(); }

    // A dual-graph edge whose slot keeper is a flip-flop register with a
    // flip-flop among its forward end points; `neighbour` gets that one.
    static const RDG_EDGE& register_edge(const CDB_ATOM_NODE*& atom, RNL_NODE_P& neighbour)
    {
        const RTM_DUAL_GRAPH& dg = *fs().dual_graph();
        const RTM_DRIX_SLOT_MGR& slots = *fs().drix_slot_mgr();
        const RNL_NETLIST* rnl = fs().rnl_netlist();
        for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
            const RDG_EDGE& e = dg.get_edge(id);
            // The probe resolves the edge id to nodes and an atom with the same lookups the test
            // relies on later, so an accepted edge is one the recommendation can describe.
            RTM_EDGE_RECOMMENDATION probe(REC::LOCAL_CLOCK, id);
            const std::vector<RNL_NODE_P> nodes = probe.get_rnl_nodes(fs(), REC::ENDPOINT_MY_DOMAIN);
            atom = probe.get_atom(fs());
            // The emptiness check has to come first, because nodes[0] is read right after it.
            if (nodes.empty() || !nodes[0].is_present() || atom == nullptr || !atom->is_ff()) continue;
            for (RNL_NODE_P end : rtm_get_transfers(nodes[0], true, slots, RTM_TRANSFER_SKIP())) {
                const CDB_ATOM_NODE* other = rnl->get_atom_from_node(end);
                // End points without an atom are passed over, and so is a loop back to the
                // register itself. The test needs two different atoms, since it makes one clock
                // global and the other local.
                if (other != nullptr && other != atom && other->is_ff()) {
                    neighbour = end;
                    return e;
                }
            }
        }
        // Reached when the design has no such edge. The exception fails the test instead of
        // handing back an unusable reference.
        throw std::runtime_error("no register edge");
    }

    static RTM_TEST_CONSTRAINT_RUN* s_run;
};

RTM_TEST_CONSTRAINT_RUN* RtmRecommendationLocalClock::s_run = nullptr;

TEST_F(RtmRecommendationLocalClock, PromotionAdviceNamesTheLocalClock)
{
    // Both are outputs of register_edge(), which overwrites them while searching. Their values
    // belong to the edge it returns.
    const CDB_ATOM_NODE* atom = nullptr;
    RNL_NODE_P neighbour;
    const RDG_EDGE& edge = register_edge(atom, neighbour);
    CDB_ATOM_NETLIST& atoms = *fs().atom_netlist();
    const RTM_DRIX_SLOT_MGR& slots = *fs().drix_slot_mgr();
    RTM_EDGE_RECOMMENDATION own(REC::LOCAL_CLOCK, edge.get_id());
    RTM_EDGE_RECOMMENDATION next(REC::LOCAL_CLOCK_NEIGHBOUR, edge.get_id());

    // Locally routed (kind 0): the register's own clock.
    l_set_clock_kinds(atoms, 0);
    std::string clock;
    // Fills `clock`, from which the expected messages are built. It has to run while the kinds are
    // 0, and a failure ends the test because the name would be meaningless.
    ASSERT_TRUE(fs().dont_touch_mgr()->driven_by_local_clock(
        atom, own.get_rnl_nodes(fs(), REC::ENDPOINT_MY_DOMAIN)[0].get_rtm_node()->get_tdb_node(), clock));
    std::vector<std::string> lines;
    own.get_strings(lines, fs(), REC::REASON_MESSAGE);
    // Fatal on purpose: the lines are indexed right below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], REC::REASON_STR[REC::LOCAL_CLOCK]);
    EXPECT_EQ(lines[1], "  To allow retiming, promote the clock " + clock + " to be a global signal.");
    EXPECT_EQ(lines[2], l_link);

    // A global clock at the register, a local one at a neighbour only: the
    // neighbour's clock and name.
    l_set_clock_kinds(atoms, 1);
    // Must follow the call that makes the whole design global. In the opposite order the
    // neighbour's local clock would be overwritten and there would be nothing to report.
    l_set_clock_kinds(atoms, 0, fs().rnl_netlist()->get_atom_from_node(neighbour));
    lines.clear();
    next.get_strings(lines, fs(), REC::REASON_MESSAGE);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], REC::REASON_STR[REC::LOCAL_CLOCK_NEIGHBOUR]);
    // The name read at the register is expected for the neighbour too, so this check relies on
    // both flip-flops having the same clock name.
    EXPECT_EQ(lines[1], "  To allow retiming, promote the clock " + clock + " that drives " +
                            rtm_get_instance_based_string_for_node(neighbour, slots, true) + " to be a global signal.");
    EXPECT_EQ(lines[2], l_link);

    // No local clock anywhere: a developer assertion; the reason class is
    // checked first.
    l_set_clock_kinds(atoms, 1);
    lines.clear();
    EXPECT_EQ(rtm_internal_error([&] { own.get_strings(lines, fs(), REC::REASON_MESSAGE); }), "clock_locally_routed");
    EXPECT_EQ(rtm_internal_error([&] { next.get_strings(lines, fs(), REC::REASON_MESSAGE); }), "clock_locally_routed");
    // The clocks are still global here, so either check could fail, and the returned text shows
    // which comes first. The option in that text must be off, or the condition would hold.
    EXPECT_EQ(rtm_internal_error([&] { own.get_strings(lines, fs(), REC::RECOMMENDATION_MESSAGE); }),
              "mc == REASON_MESSAGE || RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR");
    // Puts the shared netlist back to locally routed clocks.
    l_set_clock_kinds(atoms, 0);
}

// A don't-touch recommendation on a given atom, without a run.
class BLOCK_RECOMMENDATION : public RTM_DONT_TOUCH_RECOMMENDATION
{
public:
    BLOCK_RECOMMENDATION(TYPE type, const CDB_ATOM_NODE* atom) : RTM_DONT_TOUCH_RECOMMENDATION(type), m_atom(atom) {}
    // The copy shares the atom pointer. Neither object owns the atom, so it must outlive both.
    RTM_RECOMMENDATION* clone() const override { return new BLOCK_RECOMMENDATION(*this); }
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE&) override { return KTL_BOOL_VECTOR(); }
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE&, ENDPOINT_INDEX) override { return {}; }
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE&, ENDPOINT_INDEX) override { return {}; }
    const char* get_type_string() const override { return "Cell"; }
    RTM_DONT_TOUCH get_dont_touch(RTM_FLOW_STATE&) override { return RTM_DONT_TOUCH(); }
    // May be null; the last case of the table passes no atom.
    const CDB_ATOM_NODE* get_atom(RTM_FLOW_STATE&) override { return m_atom; }
    // A fixed name, which the expected header puts in place of `%s`.
    std::string get_node_name(RTM_FLOW_STATE&) override { return "blk"; }

private:
    const CDB_ATOM_NODE* m_atom;
};

// A run state without a run (the block lines read none of it).
class RtmRecommendationBlockType : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    RtmRecommendationBlockType() : RTM_TEST_HOST_NETLIST(false) {}

    // The host netlist is a base class, so it is constructed before this member and destroyed
    // after it.
    RTM_FLOW_STATE fs;
};

}  // namespace

TEST_F(RtmRecommendationBlockType, CriticalRamAndDspLines)
{
    CDB_ATOM_NETLIST nl;
    CDB_ATOM_NODE* ram = nl.create_atom(CDB_ATOM_KIND_RAM, "ram");
    // Gets no clock inputs and is expected to be reported as `single clock`.
    ram->set_param("operation_mode", "simple_dual_port");
    CDB_ATOM_NODE* dual = nl.create_atom(CDB_ATOM_KIND_RAM, "dual");
    dual->set_param("operation_mode", "true_dual_port");
    nl.add_iterm(dual, DB_IPORT_CLK0, 0, "clk0");
    nl.add_iterm(dual, DB_IPORT_CLK1, 0, "clk1");
    // The two clocks are the only inputs added, so indexes 0 and 1 cover both. Tied to constants,
    // they are still expected to give `dual clock`.
    nl.tie_to_constant(dual->iterms()[0].get(), true);
    nl.tie_to_constant(dual->iterms()[1].get(), true);
    CDB_ATOM_NODE* dsp = nl.create_atom(CDB_ATOM_KIND_DSP, "dsp");
    dsp->set_param("operation_mode", "m27x27");
    // Left without an operation mode, which is expected to print as UNKNOWN.
    CDB_ATOM_NODE* other = nl.create_atom(CDB_ATOM_KIND_DSP, "other");
    CDB_ATOM_NODE* fp = nl.create_atom(CDB_ATOM_KIND_DSP, "fp");
    // Has the same mode as `dsp`, yet the trait changes the expected line to the FP wording with
    // UNKNOWN, so the mode alone does not decide the text.
    fp->set_trait(CDB_ATOM_TRAIT_FP_MAC, true);
    fp->set_param("operation_mode", "m27x27");
    CDB_ATOM_NODE* lut = nl.create_atom(CDB_ATOM_KIND_LUT, "lut");

    struct CASE
    {
        // Each report flag governs its own block kind: `ram` with only the DSP flag set yields the
        // header alone, and so does `dsp` with only the RAM flag. A LUT or a null atom adds no
        // line even with both set.
        const CDB_ATOM_NODE* atom;
        bool ram_report;
        bool dsp_report;
        const char* line;  // null: the header alone
    } cases[] = {
        {ram, true, false, " Critical RAM type (Simple Dual Port,single clock)"},
        {dual, true, true, " Critical RAM type (True Dual Port,dual clock)"},
        {ram, false, true, nullptr},
        {dsp, false, true, " Critical DSP type CDB_MAC_MODE_M27X27"},
        {other, true, true, " Critical DSP type UNKNOWN"},
        {fp, false, true, " Critical FP DSP type UNKNOWN"},
        {dsp, true, false, nullptr},
        {lut, true, true, nullptr},
        {nullptr, true, true, nullptr},
    };
    // The block line is expected to be the same for both recommendation types; only the header
    // changes.
    for (const REC::TYPE type : {REC::NON_RETIMABLE_BLOCK, REC::DUAL_CLOCK_RAM})
        for (const CASE& c : cases) {
            // Labels a failure with atom and flags, for example `ram 10` for the RAM report on and
            // the DSP report off.
            SCOPED_TRACE(std::string(c.atom != nullptr ? c.atom->get_string_hpath() : "none") + " " +
                         std::to_string(c.ram_report) + std::to_string(c.dsp_report));
            SCOPED_OPTION<RTM_CFG_BOOL> ram_report(RTM_CFG::RTM_CRITICAL_RAM_TYPE_REPORT, c.ram_report);
            SCOPED_OPTION<RTM_CFG_BOOL> dsp_report(RTM_CFG::RTM_CRITICAL_DSP_TYPE_REPORT, c.dsp_report);
            BLOCK_RECOMMENDATION rec(type, c.atom);
            std::vector<std::string> lines;
            rec.get_strings(lines, fs, REC::RECOMMENDATION_MESSAGE);
            // Fatal, so a wrong count also ends the remaining cases.
            ASSERT_EQ(lines.size(), c.line != nullptr ? 2u : 1u);
            // Builds the header by replacing the two characters of `%s`. Both types need that
            // placeholder in their text: without it find() gives npos and replace() throws.
            EXPECT_EQ(lines[0], std::string(REC::RECOMMEND_STR[type])
                                    .replace(std::string(REC::RECOMMEND_STR[type]).find("%s"), 2, "blk"));
            if (c.line != nullptr) {
                EXPECT_EQ(lines[1], c.line);
            }
        }
}
