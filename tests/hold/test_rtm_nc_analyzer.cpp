// The negative-cycle analyzer on run states built from BLIF text: entries,
// texts, the netlist searches, path editing, marks and the driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/gen/gen_profile_bins.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using ENTRY = RTM_NC_PATH_ENTRY;
using CG = RTM_CONSTRAINT_GRAPH;

// A register loop: q feeds itself through the LUT n; z reads q.
const char* const s_register_loop_blif = R"(.model register_loop
.inputs a
.outputs z
.latch n q 0
.names a q n
11 1
.names q z
1 1
.end
)";

// A constraint record outside any graph, for the operations that only read
// its fields.
RBF_EDGE record(RBF_EDGE::EDGE_TYPE type, int weight, uint32_t src = 1, uint32_t dst = 2,
                uint32_t edge1 = RBF_EDGE::INVALID_ID, uint32_t edge2 = RBF_EDGE::INVALID_ID)
{
    // The record comes back by value and entries keep only the address they are given. A caller
    // must hold it in a local that lives as long as the entries that point to it. Both dual-graph
    // edges default to INVALID_ID, which suits the constraints that sit on a node and not on a
    // slot.
    RBF_EDGE e;
    e.set_record(src, dst, weight, type, edge1, edge2, -1);
    return e;
}

std::string pad(const std::string& s, size_t width)
{
    // Pads on the right and never cuts: a text as long as its column or longer is returned whole,
    // so pad("REG", 3) is "REG" and pad("", 3) is three blanks.
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// The standard row, column by column.
std::string row(const std::string& lng, const std::string& shrt, const std::string& begin, const std::string& end,
                int id, const std::string& reg, const std::string& type, const std::string& bwd, const std::string& ext,
                const std::string& name)
{
    // An empty field still takes its full width, so the columns stay in place whichever fields are
    // set. The widths are 4, 5, 9, 9, 8, 3, 10, 3 and 3, each followed by one blank, with "TDB"
    // before the id. The node's name is last and not padded, so a row has no trailing blanks.
    return pad(lng, 4) + " " + pad(shrt, 5) + " " + pad(begin, 9) + " " + pad(end, 9) + " TDB " +
           pad(std::to_string(id), 8) + " " + pad(reg, 3) + " " + pad(type, 10) + " " + pad(bwd, 3) + " " +
           pad(ext, 3) + " " + name;
}

// A post-fit run state on a BLIF design (built up to the first step that is
// not part of the engine), with its analyzer.
class RtmNcAnalyzer : public testing::Test
{
protected:
    // The register chain is the default design. A case that needs another netlist calls open()
    // again, which drops this state and builds a new one under the same file name.
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        open(s_register_chain_blif);
    }
    void TearDown() override
    {
        // The analyzer points into the run state, and the state is built on the session, so they
        // are released in the reverse order of their making. The options are cleared last, when
        // nothing built under them is left.
        m_analyzer.reset();
        m_state.reset();
        m_session.reset();
        std::remove(m_file.c_str());
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
    }

    // Builds session, state and analyzer for one BLIF text. Node handles, constraint ids and edge
    // pointers taken before a second call belong to the dropped state and must be fetched again.
    // The placement matters to the cases because names such as "q2~DRIVER_X1_Y0_N0_I5" carry
    // coordinates: another placement gives other names.
    void open(const char* blif, BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH)
    {
        m_analyzer.reset();
        m_state.reset();
        m_session.reset();
        // The cases name routed nodes by their elements: blocks without
        // input mux sites.
        m_session = rtm_test_blif_session(m_file, blif, rtm_test_no_input_mux_sites(placement));
        m_state = rtm_test_build_post_fit_state(*m_session);
        ASSERT_NE(m_state->constraint_graph(), nullptr);
        ASSERT_NE(m_state->timing_analysis(), nullptr);
        // This analyzer is separate from the one the state itself hands out through nc_analyzer(),
        // so a case that edits paths or sets the chain type here leaves the state's own analyzer
        // alone.
        m_analyzer = std::make_unique<RTM_NC_ANALYZER>(m_state.get());
    }

    const RNL_NETLIST* view() const { return m_state->rnl_netlist(); }
    const RTM_DRIX_SLOT_MGR& slots() const { return *m_state->drix_slot_mgr(); }
    const RTM_DUAL_GRAPH* dg() const { return m_state->dual_graph(); }
    CG& cg() const { return *m_state->constraint_graph(); }
    uint32_t host() const { return dg()->get_host_node_id(); }

    RNL_NODE_P node(const std::string& name) const
    {
        // Ids can have gaps, hence the test of the handle before its name is read. The first match
        // is returned. An unknown name is recorded as a failure of the case and gives a null
        // handle, so the case runs on.
        for (int id = 0; id < view()->get_rtm_netlist()->get_num_nodes(); ++id) {
            const RNL_NODE_P n = view()->find_node(id);
            if (n && n.get_string_name(view()) == name) return n;
        }
        ADD_FAILURE() << "no node " << name;
        return RNL_NODE_P();
    }
    // The dual-graph edge of a keeper site's slot.
    uint32_t rdg_edge(const std::string& keeper) const
    {
        // find_edge() answers with a signed number, while dual-graph ids are unsigned everywhere
        // else in these cases. The sign is therefore checked before the cast, and the keeper's
        // name goes into the failure text.
        const int e = dg()->find_edge(node(keeper));
        EXPECT_GE(e, 0) << keeper;
        return static_cast<uint32_t>(e);
    }
    const RDG_EDGE& rdg(const std::string& keeper) const { return dg()->get_edge(rdg_edge(keeper)); }

    // Constraints added through the graph's adders; each returns the id.
    unsigned long add(uint32_t src, uint32_t dst, int w, RBF_EDGE::EDGE_TYPE type,
                      uint32_t edge1 = RBF_EDGE::INVALID_ID, uint32_t edge2 = RBF_EDGE::INVALID_ID)
    {
        // Setup and hold kinds take timing values that the other kinds do not have, so each group
        // has its own adder. The pointer starts as null so that an adder that delivers no edge
        // shows up in the check below. Callers keep the id and not the pointer, because a cycle is
        // a list of ids.
        RBF_EDGE* e = nullptr;
        if (RBF_EDGE::is_setup(type))
            cg().add_setup_constraint_edge(src, dst, w, type, edge1, edge2, &e, RTM_SLACK{-100, 1000}, 0, {});
        else if (RBF_EDGE::is_hold(type))
            cg().add_hold_constraint_edge(src, dst, w, type, edge1, edge2, &e, -5, 0);
        else
            cg().add_non_timing_constraint_edge(src, dst, w, type, edge1, edge2, &e, {});
        EXPECT_NE(e, nullptr);
        return e->get_id();
    }
    // The setup constraint between two keepers' slots, as the timing
    // analysis adds it: from the first slot's destination region to the
    // second slot's source region.
    unsigned long setup(const std::string& from, const std::string& to, int w = -1)
    {
        // Both dual-graph edges are passed along with the regions: the analyzer finds the two
        // keepers through them, not through the region ids. The default weight of -1 means that no
        // keeper may lie between the two, and it makes the constraint one that the analyzer treats
        // as critical.
        return add(rdg(from).get_dst_node_id(), rdg(to).get_src_node_id(), w, RBF_EDGE::SETUP, rdg_edge(from),
                   rdg_edge(to));
    }
    // Gives the address of the graph's own record, so it can be compared directly with what the
    // entries of a path hold.
    const RBF_EDGE* edge(unsigned long id) const { return &cg().get_edge(id); }

    // Entries of named nodes.
    RTM_NC_PATH path_of(const std::vector<std::string>& names) const
    {
        // The entries start without constraints and without marks. The names need not be
        // neighbours in the netlist: the editing functions are tested on short lists such as q2,
        // q2|q, n, which leaves out the driver and the LUT input between them.
        RTM_NC_PATH p;
        for (const std::string& n : names) p.emplace_back(node(n));
        return p;
    }
    std::vector<std::string> names(const RTM_NC_PATH& p) const
    {
        std::vector<std::string> out;
        // An entry without a node shows as "-", so the list keeps one name per position and can be
        // compared index by index.
        for (const ENTRY& e : p) out.push_back(e.get_rnl_node() ? e.get_rnl_node().get_string_name(view()) : "-");
        return out;
    }
    std::string text(const ENTRY& e) const { return e.get_string(dg(), m_state->dont_touch_mgr(), slots()); }

    // One file per process: the tests run in parallel processes.
    std::string m_file = "test_rtm_nc_analyzer_" + std::to_string(getpid()) + ".blif";
    std::unique_ptr<DESIGN_SESSION> m_session;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
    std::unique_ptr<RTM_NC_ANALYZER> m_analyzer;
};

}  // namespace

// ---------------------------------------------------------------------------
// Chain types, priorities and keys
// ---------------------------------------------------------------------------

TEST(RtmNcChain, TypesHaveTheirReportNames)
{
    const std::vector<std::pair<RTM_CHAIN::TYPE, const char*>> cases = {
        {RTM_CHAIN::NONE_TYPE, "None"},
        {RTM_CHAIN::LACK_REG_TYPE, "Insufficient Registers"},
        {RTM_CHAIN::SHORT_LONG_TYPE, "Short Path/Long Path"},
        {RTM_CHAIN::RETIMING_DEPENDENCY_TYPE, "Retiming Dependency Loop"},
        {RTM_CHAIN::RTL_LOOP_TYPE, "RTL Loop"},
        {RTM_CHAIN::PATH_LIMIT_TYPE, "Path Limit"}};
    for (const auto& c : cases) EXPECT_STREQ(RTM_CHAIN::get_type_string(c.first), c.second);
    // UNANALYZED_TYPE is what an analyzer reports before a result exists. It lies outside the
    // checked range and has no text. As in the other cases with an internal error, the message is
    // the failed condition itself.
    EXPECT_EQ(rtm_internal_error([] { RTM_CHAIN::get_type_string(RTM_CHAIN::UNANALYZED_TYPE); }),
              "type >= NONE_TYPE && type <= PATH_LIMIT_TYPE");
}

TEST(RtmNcChain, PriorityPrefersTheConstraintThatExplainsMore)
{
    const RBF_EDGE setup_pos = record(RBF_EDGE::SETUP, 0);
    const RBF_EDGE setup_neg = record(RBF_EDGE::SETUP, -1);
    const RBF_EDGE h_setup_neg = record(RBF_EDGE::HEURISTIC_SETUP, -2);
    const RBF_EDGE touch = record(RBF_EDGE::DONT_TOUCH, 0);
    const RBF_EDGE vlat = record(RBF_EDGE::VLAT_LIMIT, 0);
    const RBF_EDGE power_up = record(RBF_EDGE::POWER_UP, 0);
    const RBF_EDGE exc1 = record(RBF_EDGE::EXCEPTION, 0);
    const RBF_EDGE exc2 = record(RBF_EDGE::EXCEPTION, 0);
    const RBF_EDGE arch = record(RBF_EDGE::ARCHITECTURAL, 0);
    const RBF_EDGE tied = record(RBF_EDGE::TIED, 0);
    const RBF_EDGE restrict_slot = record(RBF_EDGE::RESTRICT_SLOT_USE, 0);
    struct CASE
    {
        const RBF_EDGE* a;
        const RBF_EDGE* b;
        const RBF_EDGE* expected;
    };
    // The pairs show a ranking. A setup of negative weight beats a don't-touch, which beats a
    // setup of weight 0. Architectural beats tied, tied beats restrict, and restrict beats
    // exception; vlat beats power-up. A null side loses to whatever is on the other side, and
    // between two exceptions the first argument stays.
    const std::vector<CASE> cases = {
        {nullptr, &arch, &arch},
        {&arch, nullptr, &arch},
        {&setup_pos, &touch, &touch},
        {&touch, &setup_neg, &setup_neg},
        {&h_setup_neg, &setup_neg, &h_setup_neg},
        {&exc1, &exc2, &exc1},
        {&power_up, &vlat, &vlat},
        {&tied, &arch, &arch},
        {&restrict_slot, &tied, &tied},
        {&restrict_slot, &exc1, &restrict_slot},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(prioritize_constraints(cases[i].a, cases[i].b), cases[i].expected) << i;

    // update_constraints keeps the entry's own on ties, by slot.
    ENTRY mine;
    ENTRY other;
    // The three slots show three outcomes. In the node slot vlat outranks the other entry's
    // power-up and stays. The end slot is empty here and takes the architectural constraint. The
    // begin slot is empty on both sides and stays null.
    mine.m_constraints[ENTRY::NODE_SLOT] = &vlat;
    other.m_constraints[ENTRY::NODE_SLOT] = &power_up;
    other.m_constraints[ENTRY::END_SLOT] = &arch;
    mine.update_constraints(other);
    EXPECT_EQ(mine.m_constraints[ENTRY::NODE_SLOT], &vlat);
    EXPECT_EQ(mine.m_constraints[ENTRY::BEGIN_SLOT], nullptr);
    EXPECT_EQ(mine.m_constraints[ENTRY::END_SLOT], &arch);
}

TEST(RtmNcChain, EntryKeysHashTheNodeOrTheNodeConstraintsEnds)
{
    using OPS = ENTRY::KTL_OPS;
    // c1 and c2 differ in their weight alone, which must not count in the key. The third record
    // has the same two ends the other way round.
    const RBF_EDGE c1 = record(RBF_EDGE::VLAT_LIMIT, 0, 5, 9);
    const RBF_EDGE c2 = record(RBF_EDGE::VLAT_LIMIT, 3, 5, 9);
    const RBF_EDGE reversed = record(RBF_EDGE::VLAT_LIMIT, 0, 9, 5);
    ENTRY a;
    ENTRY b;
    ENTRY c;
    a.m_constraints[ENTRY::NODE_SLOT] = &c1;
    b.m_constraints[ENTRY::NODE_SLOT] = &c2;
    c.m_constraints[ENTRY::NODE_SLOT] = &reversed;
    const ENTRY bare_1;
    const ENTRY bare_2;
    // The hash joins the two ends with an exclusive or: 5 ^ 9 is 12, and so is 9 ^ 5. An entry and
    // its reverse therefore always collide, and equal() has to tell them apart by the direction.
    EXPECT_EQ(OPS::hash(a), 5u ^ 9u);
    EXPECT_EQ(OPS::hash(bare_1), 0u);
    EXPECT_TRUE(OPS::equal(a, b));   // same ends, same direction
    EXPECT_FALSE(OPS::equal(a, c));  // the other direction
    // Node-less entries without a constraint equal each other only, and
    // reading them never follows an empty slot.
    EXPECT_TRUE(OPS::equal(bare_1, bare_2));
    EXPECT_FALSE(OPS::equal(bare_1, a));
    EXPECT_FALSE(OPS::equal(a, bare_1));

    // Five entries fall into three keys: a with b, c alone, and the two bare ones together. c
    // shares its hash with a and must still get a count of its own, so the table depends on
    // equal() as well as on the hash.
    KTL_HASH_LITE<ENTRY, int, OPS> counts;
    for (const ENTRY* e : std::vector<const ENTRY*>{&a, &b, &c, &bare_1, &bare_2}) counts[*e] += 1;
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts.at(a), 2);
    EXPECT_EQ(counts.at(bare_1), 2);
}

TEST(RtmNcChain, CriticalSectionsAreTheMaximalRuns)
{
    struct CASE
    {
        std::vector<bool> critical;
        std::vector<std::pair<uint32_t, uint32_t>> sections;
    };
    // A section is a pair of first and last position, both inclusive. In the first case positions
    // 1 and 2 form one run and position 4 forms another, which ends with the path and so has to be
    // closed after the last entry. An empty path gives no section.
    const std::vector<CASE> cases = {
        {{false, true, true, false, true}, {{1, 2}, {4, 4}}},
        {{false, false}, {}},
        {{true, true, true}, {{0, 2}}},
        {{}, {}},
    };
    for (const CASE& c : cases) {
        RTM_NC_PATH p(c.critical.size());
        for (size_t i = 0; i < p.size(); ++i) p[i].m_is_critical = c.critical[i];
        EXPECT_EQ(l_find_critical_sections(p), c.sections);
    }
}

TEST(RtmNcChain, TheTimingNetlistGraphsFormExplainsNothing)
{
    // The address of a local pointer, which is no run state at all. The case works only as long as
    // the constructor stores the pointer without reading through it and this overload of analyze()
    // does not touch the state. The overload answers NONE_TYPE but leaves the analyzer's own chain
    // type as unanalyzed.
    RTM_FLOW_STATE* no_state = reinterpret_cast<RTM_FLOW_STATE*>(&no_state);
    RTM_NC_ANALYZER analyzer(no_state);
    RTM_TDB_CG_ADAPTER::EDGE_TDB_CG e(1, 2, 3, 0);
    EXPECT_EQ(analyzer.analyze(std::vector<RTM_TDB_CG_ADAPTER::EDGE_TDB_CG*>{&e}), RTM_CHAIN::NONE_TYPE);
    EXPECT_EQ(analyzer.get_chain_type(), RTM_CHAIN::UNANALYZED_TYPE);
}

// ---------------------------------------------------------------------------
// Entries on the run's dual graph
// ---------------------------------------------------------------------------

TEST_F(RtmNcAnalyzer, ConstraintsSortIntoTheSlotsOfTheirKeepers)
{
    const uint32_t q2 = rdg_edge("q2");
    const uint32_t q3 = rdg_edge("q3");
    struct CASE
    {
        RBF_EDGE::EDGE_TYPE type;
        uint32_t edge1;
        uint32_t edge2;
        const char* keeper;
        int node_slot, begin_slot, end_slot;  // 1: the constraint is there
    };
    // A setup from q2 to q3 goes into the begin slot at q2 and into the end slot at q3. A static
    // hold is the mirror image: the end slot at q2 and the begin slot at q3. A RAM latency limit
    // sorts like a setup. For architectural and basic kinds the second edge is ignored. Kinds that
    // sit on a node go into the node slot whatever their edges say, even with none.
    const std::vector<CASE> cases = {
        {RBF_EDGE::SETUP, q2, q3, "q2", 0, 1, 0},
        {RBF_EDGE::SETUP, q2, q3, "q3", 0, 0, 1},
        {RBF_EDGE::SETUP, q2, q2, "q2", 0, 1, 1},  // both edges at one keeper
        {RBF_EDGE::STATIC_HOLD, q2, q3, "q2", 0, 0, 1},
        {RBF_EDGE::STATIC_HOLD, q2, q3, "q3", 0, 1, 0},
        {RBF_EDGE::ARCHITECTURAL, q2, q3, "q3", 0, 0, 0},  // second edge not looked at
        {RBF_EDGE::BASIC, q2, q2, "q2", 0, 1, 0},
        {RBF_EDGE::RAM_RW_LATENCY_LIMIT, q3, q2, "q2", 0, 0, 1},
        {RBF_EDGE::VLAT_LIMIT, q3, q3, "q2", 1, 0, 0},  // node kinds unconditionally
        {RBF_EDGE::EXCEPTION, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, "q2", 1, 0, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const CASE& c = cases[i];
        // The regions 3 and 4 are the same in each case and match no keeper on purpose: the slot
        // is chosen from the two dual-graph edges and the keeper alone.
        const RBF_EDGE e = record(c.type, 0, 3, 4, c.edge1, c.edge2);
        const ENTRY entry(node(c.keeper), dg(), slots(), &e);
        EXPECT_EQ(entry.m_constraints[ENTRY::NODE_SLOT] == &e, c.node_slot == 1) << i;
        EXPECT_EQ(entry.m_constraints[ENTRY::BEGIN_SLOT] == &e, c.begin_slot == 1) << i;
        EXPECT_EQ(entry.m_constraints[ENTRY::END_SLOT] == &e, c.end_slot == 1) << i;
    }
    // The number of edges is the first id past the valid ones, so this is the nearest wrong id
    // there is. It differs from INVALID_ID, which stands for no edge and is accepted.
    const RBF_EDGE bad = record(RBF_EDGE::SETUP, 0, 3, 4, dg()->get_num_edges(), q3);
    EXPECT_EQ(rtm_internal_error([&] { ENTRY(node("q2"), dg(), slots(), &bad); }), "is_valid_edge_id(edge_id)");
}

TEST_F(RtmNcAnalyzer, RowsAreByteExact)
{
    ENTRY ff(node("q3"));
    EXPECT_EQ(text(ff), row("", "", "", "", node("q3").get_id(), "REG", "FF", "", "", "q3"));

    const RBF_EDGE hold = record(RBF_EDGE::STATIC_HOLD, 1);
    ENTRY site(node("a~WIRE_X1_Y0_N0_I1"));
    // Each mark has a column of its own: SHORT, BWD and EXT. The constraint in the begin slot
    // fills the begin column, and the end column stays blank because that slot is empty.
    site.m_is_short = true;
    site.m_is_bwd = true;
    site.m_is_extension = true;
    site.m_constraints[ENTRY::BEGIN_SLOT] = &hold;
    EXPECT_EQ(text(site), row("", "SHORT", "s_hold", "", node("a~WIRE_X1_Y0_N0_I1").get_id(), "byp", "RE", "BWD", "EXT",
                              "a~WIRE_X1_Y0_N0_I1"));

    ENTRY comb(node("n"));
    comb.m_is_long = true;
    // A kind without a name of its own leaves the end column blank; it does not end the run.
    const RBF_EDGE none = record(RBF_EDGE::NUM_EDGE_TYPES, 0);
    comb.m_constraints[ENTRY::END_SLOT] = &none;
    EXPECT_EQ(text(comb), row("LONG", "", "", "", node("n").get_id(), "", "", "", "", "n"));

    // The exception row names the kind in the third column only.
    const RBF_EDGE exc = record(RBF_EDGE::EXCEPTION, 0);
    // The long mark and the hold in the begin slot are set here to show that neither is printed:
    // an exception in the node slot takes over the row.
    ENTRY ex(node("q2"));
    ex.m_is_long = true;
    ex.m_constraints[ENTRY::NODE_SLOT] = &exc;
    ex.m_constraints[ENTRY::BEGIN_SLOT] = &hold;
    EXPECT_EQ(text(ex), row("", "", "exception", "", node("q2").get_id(), "REG", "FF", "", "", "q2"));

    // An entry with neither a node nor a node constraint has nothing to print and is refused. With
    // a node constraint the missing node does not matter, as the next case shows.
    EXPECT_EQ(rtm_internal_error([&] { text(ENTRY()); }), "m_rnl_node");
}

TEST_F(RtmNcAnalyzer, NodeConstraintRowsNameTheDualGraphNode)
{
    struct CASE
    {
        RBF_EDGE::EDGE_TYPE type;
        uint32_t src, dst;
        std::string text;
    };
    const uint32_t h = host();
    // The host is the common reference and says nothing to a reader, so for vlat, bounded,
    // power-up and synchronizer rows the other end is printed: host to 3 and 3 to host both give
    // 3. Between two ordinary nodes the kind decides: from 4 to 5, a backward limit names the
    // destination 5 and a forward limit the source 4.
    const std::vector<CASE> cases = {
        {RBF_EDGE::VLAT_LIMIT, h, 3, "vlat     rdg_node=3"},
        {RBF_EDGE::VLAT_LIMIT, 3, h, "vlat     rdg_node=3"},
        {RBF_EDGE::BOUNDED, 4, h, "bounded  rdg_node=4"},
        {RBF_EDGE::POWER_UP, h, 4, "power_up rdg_node=4"},
        {RBF_EDGE::BACKWARD_ONLY, 4, 5, "backward rdg_node=5"},
        {RBF_EDGE::FORWARD_ONLY, 4, 5, "forward  rdg_node=4"},
        {RBF_EDGE::SYNCHRONIZER_FW_ONLY, 5, h, "synch_fw_only rdg_node=5"},
    };
    for (const CASE& c : cases) {
        const RBF_EDGE e = record(c.type, 0, c.src, c.dst);
        ENTRY entry;  // no node needed
        entry.m_constraints[ENTRY::NODE_SLOT] = &e;
        EXPECT_EQ(text(entry), c.text);
    }

    // !touch: the side of the host and the node.
    const RBF_EDGE into_host = record(RBF_EDGE::DONT_TOUCH, 0, 3, h);
    const RBF_EDGE from_host = record(RBF_EDGE::DONT_TOUCH, 0, h, 3);
    ENTRY dt;
    dt.m_constraints[ENTRY::NODE_SLOT] = &into_host;
    EXPECT_EQ(text(dt).rfind("DST_DONT_TOUCH (rdg_node=3)", 0), 0u) << text(dt);
    dt.m_constraints[ENTRY::NODE_SLOT] = &from_host;
    EXPECT_EQ(text(dt).rfind("SRC_DONT_TOUCH (rdg_node=3)", 0), 0u) << text(dt);
    const RBF_EDGE host_loop = record(RBF_EDGE::DONT_TOUCH, 0, h, h);
    dt.m_constraints[ENTRY::NODE_SLOT] = &host_loop;
    EXPECT_EQ(rtm_internal_error([&] { text(dt); }), "dst_dont_touch != host_node_id");
}

TEST_F(RtmNcAnalyzer, DontTouchTextsListTheSlotReasonsAndRecords)
{
    // A register's slot with a don't-touch record of two reasons: its
    // regions list the reasons, then the record text.
    const RDG_EDGE& site = rdg("q2");
    // Both calls name the same slot, so the manager must gather them into one record.
    m_state->dont_touch_mgr()->add_architectural(site.get_drix_slot_id());
    m_state->dont_touch_mgr()->add_cross_clk_transfer_reg(site.get_drix_slot_id(), 0, true);
    RTM_DONT_TOUCH record;
    ASSERT_TRUE(m_state->dont_touch_mgr()->find_dont_touch(site.get_drix_slot_id(), record));
    // Two different bits must be set; with one the loop below could not show that the first line
    // lists more than one reason.
    ASSERT_EQ(__builtin_popcountll(record.m_types.to_ullong()), 2);
    const std::string s =
        ENTRY().dont_touch_string(host(), site.get_dst_node_id(), dg(), m_state->dont_touch_mgr(), slots());
    const std::string head = "DST_DONT_TOUCH (rdg_node=" + std::to_string(site.get_dst_node_id()) + ")";
    EXPECT_EQ(s.rfind(head + " ", 0), 0u) << s;
    const size_t nl = s.find('\n');
    ASSERT_NE(nl, std::string::npos);
    // Walks the reason bits from 0 to 58 and looks for the name of each set one before the line
    // break. The text of the record itself has to follow after the break, indented by four blanks.
    for (int t = 0; t < 59; ++t) {
        if (!record.m_types.test(t)) continue;
        EXPECT_NE(s.substr(0, nl).find(CUT_DEV_DRIX_DONT_TOUCH_REASONS::get_type_string(t)), std::string::npos);
    }
    EXPECT_NE(s.find("\n    " + record.get_string(slots(), slots().tdb_netlist(), nullptr, false)), std::string::npos)
        << s;

    // Reasons 18 and 20 name the atom kind only for RAMs and DSPs.
    CDB_ATOM_NODE ram(100, CDB_ATOM_KIND_RAM, "ram");
    CDB_ATOM_NODE lutram(101, CDB_ATOM_KIND_RAM, "lutram");
    lutram.set_trait(CDB_ATOM_TRAIT_LUTRAM, true);
    CDB_ATOM_NODE dsp(102, CDB_ATOM_KIND_DSP, "dsp");
    CDB_ATOM_NODE fp_dsp(103, CDB_ATOM_KIND_DSP, "fp_dsp");
    fp_dsp.set_trait(CDB_ATOM_TRAIT_FP_MAC, true);
    const CDB_ATOM_NODE* ff = rtm_test_atom(*m_session, "q1");
    struct CASE
    {
        const CDB_ATOM_NODE* atom;
        const char* suffix;
    };
    const std::string name_1 = CUT_DEV_DRIX_DONT_TOUCH_REASONS::get_type_string(1);
    // The suffix follows the atom's kind: a RAM with the LUTRAM trait is still "-RAM" and a DSP
    // with the floating-point trait still "-DSP". A flip-flop and a missing atom add nothing.
    // Reason 1 is set each time as a control, because its name must stay bare even for a RAM or a
    // DSP.
    for (const CASE& c : std::vector<CASE>{
             {&ram, "-RAM"}, {&lutram, "-RAM"}, {&dsp, "-DSP"}, {&fp_dsp, "-DSP"}, {ff, ""}, {nullptr, ""}}) {
        RTM_DONT_TOUCH buried;
        for (int t : {1, 18, 20}) buried.m_types.set(t);
        std::set<std::string> names;
        ENTRY().dont_touch_reason_strings(c.atom, buried, names, dg(), m_state->dont_touch_mgr(), slots());
        EXPECT_EQ(names, (std::set<std::string>{name_1, CUT_DEV_DRIX_DONT_TOUCH_REASONS::get_type_string(18) + c.suffix,
                                                CUT_DEV_DRIX_DONT_TOUCH_REASONS::get_type_string(20) + c.suffix}))
            << (c.atom == nullptr ? "none" : c.atom->get_string_hpath());
    }
}

// ---------------------------------------------------------------------------
// Texts of the analyzer
// ---------------------------------------------------------------------------

TEST_F(RtmNcAnalyzer, RegisterCountsSumTheCycleWeights)
{
    // The weights sum to 2 - 3 - 1 = -2, so two registers are reported as missing. With the last
    // weight at 1 in place of -1 the sum is 2 - 3 + 1 = 0: nothing is lacking, and the printer
    // refuses the cycle instead of reporting zero.
    const unsigned long a = add(3, 4, 2, RBF_EDGE::BASIC);
    const unsigned long b = add(4, 5, -3, RBF_EDGE::BOUNDED);
    const unsigned long c = add(5, 3, -1, RBF_EDGE::TIED);
    m_analyzer->print_lack_reg({a, b, c});
    EXPECT_TRUE(rtm_logged("***Need more registers in the following path:***"));
    EXPECT_TRUE(rtm_logged("In total 2 registers are needed"));
    const unsigned long zero = add(5, 3, 1, RBF_EDGE::TIED);
    EXPECT_EQ(rtm_internal_error([&] { m_analyzer->print_lack_reg({a, b, zero}); }), "num_lack_reg > 0");

    // These weights sum to -4 + 1 + 2 = -1, the same shortfall as a capacity of 1 against 2
    // required registers.
    const unsigned long s = add(3, 4, -4, RBF_EDGE::SETUP);
    const unsigned long h = add(4, 5, 1, RBF_EDGE::STATIC_HOLD);
    const unsigned long d = add(5, 3, 2, RBF_EDGE::BASIC);
    m_analyzer->print_short_long({s, h, d});
    EXPECT_TRUE(rtm_logged("***Short Path / Long Path:***"));
    EXPECT_TRUE(rtm_logged("required 2 > capacity 1"));

    m_analyzer->print_nc({s, h});
    EXPECT_TRUE(debug_logged_in_order({"Negative Cycle Summary:", "    " + edge(s)->dump(m_state->rbf_edge_info_mgr()),
                                       "    " + edge(h)->dump(m_state->rbf_edge_info_mgr())}));
    // An id without a live edge is named, never followed.
    EXPECT_EQ(rtm_internal_error([&] { m_analyzer->print_nc({123456}); }),
              "Negative cycle names edge 123456, which has no live edge");
}

TEST_F(RtmNcAnalyzer, ShortPathRecordsListTheirNodes)
{
    const RBF_EDGE hold = record(RBF_EDGE::DYNAMIC_HOLD, 0);
    RTM_NC_SHORT_PATH r;
    r.m_constraint = &hold;
    r.m_path = path_of({"q2", "n"});
    // An entry without a node is allowed in a record and is printed as "nullptr", so the printer
    // must test the handle before it asks for a name.
    r.m_path.emplace_back();
    print_short_paths({r}, view());
    EXPECT_TRUE(
        debug_logged_in_order({"Short path associated with a d_hold constraint", "   q2", "   n", "   nullptr"}));
}

namespace {

// A chain of thirteen registers, too many for one logic block: placed in
// file order, q9 reaches q10 over a wire that holds a routing register site.
const char* const s_spilled_chain_blif = R"(.model spilled_chain
.inputs a
.outputs z
.latch a q0 0
.latch q0 q1 0
.latch q1 q2 0
.latch q2 q3 0
.latch q3 q4 0
.latch q4 q5 0
.latch q5 q6 0
.latch q6 q7 0
.latch q7 q8 0
.latch q8 q9 0
.latch q9 q10 0
.latch q10 q11 0
.latch q11 q12 0
.names q12 z
1 1
.end
)";
// The name carries the coordinates that the placement gave the wire, so the cases that use it open
// the chain with BLIF_PLACEMENT_FILE_ORDER.
const char* const s_spilled_wire = "q9~WIRE_X2_Y0_N0_I22";

// Sets an option for one scope.
template <class OPT, class V>
class SCOPED_OPTION
{
public:
    // The old value is copied in the initializer list, before the body overwrites it; the
    // destructor writes it back, also when a failed assertion leaves the case early.
    SCOPED_OPTION(OPT& opt, V value) : m_opt(opt), m_old(opt.m_value) { m_opt.m_value = value; }
    ~SCOPED_OPTION() { m_opt.m_value = m_old; }

private:
    OPT& m_opt;
    // The old value is kept in the type of the new one, not in the option's own. The type passed
    // in must therefore be able to hold whatever the option held before.
    V m_old;
};
template <class OPT, class V>
SCOPED_OPTION<OPT, V> scoped(OPT& opt, V value)
{
    // Returned as a temporary, the object is built directly in the caller's variable, so no copy
    // is destroyed on the way and the option is not restored too soon. The caller must keep the
    // result in a named local: a discarded result would restore the option at the end of the
    // statement.
    return SCOPED_OPTION<OPT, V>(opt, value);
}

// Two registers join in a LUT before a third.
const char* const s_join_blif = R"(.model join
.inputs a b
.outputs z
.latch a qa 0
.latch b qb 0
.names qa qb n
11 1
.latch n q 0
.names q z
1 1
.end
)";

}  // namespace

// ---------------------------------------------------------------------------
// The netlist path of one constraint
// ---------------------------------------------------------------------------

TEST_F(RtmNcAnalyzer, SetupPathsFollowTheFaninsBetweenTheKeepers)
{
    const unsigned long s = setup("q2", "q3");
    RTM_NC_PATH p;
    m_analyzer->find_path_for_edge(edge(s), p, false);
    EXPECT_EQ(names(p), (std::vector<std::string>{"q2", "q2|q", "q2~DRIVER_X1_Y0_N0_I5", "n|in[0]", "n",
                                                  "n~DRIVER_X1_Y0_N0_I7", "q3|d", "q3"}));
    // The constraint itself is attached only at the two keepers it joins: in the begin slot of the
    // first entry and the end slot of the last. Code that marks stretches of a path later relies
    // on these two places.
    EXPECT_EQ(p.front().m_constraints[ENTRY::BEGIN_SLOT], edge(s));
    EXPECT_EQ(p.back().m_constraints[ENTRY::END_SLOT], edge(s));
    for (const ENTRY& e : p) EXPECT_FALSE(e.m_is_bwd);

    // Reversal inverts the direction flag; twice restores the path.
    RTM_NC_PATH r = p;
    l_reverse_path(r);
    EXPECT_EQ(names(r).front(), "q3");
    EXPECT_TRUE(r.front().m_is_bwd);
    l_reverse_path(r);
    EXPECT_EQ(names(r), names(p));
    EXPECT_FALSE(r.front().m_is_bwd);
}

TEST_F(RtmNcAnalyzer, TheWeightLimitsTheKeeperLevelsOfTheSearch)
{
    struct CASE
    {
        RBF_EDGE::EDGE_TYPE type;
        int weight;
        const char* from;
        const char* to;
        std::vector<std::string> path;  // empty: the internal error "level_limit >= 1"
        bool failed;
    };
    // A setup weight counts the keepers allowed between the ends, starting from -1: -1 allows
    // none, so q1 to q3 fails because q2 lies between; 0 allows one, so the same pair succeeds
    // through q2; -2 leaves no search level and is refused. Hold weights run the other way: 1
    // still finds the direct path from q2 to q3, and 2 is refused.
    const std::vector<CASE> cases = {
        // -1: no keeper between; the failed search leaves the two ends.
        {RBF_EDGE::SETUP, -1, "q1", "q3", {"q1", "q3"}, true},
        // 0: one level of keepers between.
        {RBF_EDGE::SETUP,
         0,
         "q1",
         "q3",
         {"q1", "q1|q", "q1~DRIVER_X1_Y0_N0_I3", "q2|d", "q2", "q2|q", "q2~DRIVER_X1_Y0_N0_I5", "n|in[0]", "n",
          "n~DRIVER_X1_Y0_N0_I7", "q3|d", "q3"},
         false},
        {RBF_EDGE::SETUP, -2, "q1", "q2", {}, false},
        {RBF_EDGE::STATIC_HOLD,
         1,
         "q2",
         "q3",
         {"q2", "q2|q", "q2~DRIVER_X1_Y0_N0_I5", "n|in[0]", "n", "n~DRIVER_X1_Y0_N0_I7", "q3|d", "q3"},
         false},
        {RBF_EDGE::STATIC_HOLD, 2, "q2", "q3", {}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const CASE& c = cases[i];
        const RBF_EDGE e = record(c.type, c.weight, 3, 4, rdg_edge(c.from), rdg_edge(c.to));
        RTM_NC_PATH p;
        // The records are cleared for each case, or the failure message of the first one would
        // also be found for those after it.
        msg_clear_records();
        if (c.path.empty()) {
            EXPECT_EQ(rtm_internal_error([&] { m_analyzer->find_path_for_edge(&e, p, false); }), "level_limit >= 1")
                << i;
            // A refused search has no path to look at, and the checks below read the first and
            // last entry.
            continue;
        }
        m_analyzer->find_path_for_edge(&e, p, false);
        EXPECT_EQ(names(p), c.path) << i;
        EXPECT_EQ(rtm_logged_containing("Find path failed; RBF edge is (TDB "), c.failed) << i;
        // Setup kinds mark the first entry's begin slot, hold kinds its end slot.
        const bool is_setup = RBF_EDGE::is_setup(c.type);
        EXPECT_EQ(p.front().m_constraints[is_setup ? ENTRY::BEGIN_SLOT : ENTRY::END_SLOT], &e) << i;
        EXPECT_EQ(p.back().m_constraints[is_setup ? ENTRY::END_SLOT : ENTRY::BEGIN_SLOT], &e) << i;
    }
}

TEST_F(RtmNcAnalyzer, SomeConstraintsAreNotSearched)
{
    const uint32_t q2 = rdg_edge("q2");
    const uint32_t q3 = rdg_edge("q3");
    // A d_hold or restrict within one keeper, and any arch: the one entry.
    for (RBF_EDGE::EDGE_TYPE t : {RBF_EDGE::DYNAMIC_HOLD, RBF_EDGE::RESTRICT_SLOT_USE, RBF_EDGE::ARCHITECTURAL}) {
        // The architectural constraint names q3 as its second edge and still gives the entry of q2
        // alone. The other two kinds have both edges on q2, so there is nothing between the ends
        // to search.
        const RBF_EDGE e = record(t, 0, 3, 4, q2, t == RBF_EDGE::ARCHITECTURAL ? q3 : q2);
        RTM_NC_PATH p;
        m_analyzer->find_path_for_edge(&e, p, false);
        ASSERT_EQ(names(p), std::vector<std::string>{"q2"}) << t;
        EXPECT_EQ(p[0].m_constraints[ENTRY::BEGIN_SLOT], &e);
        EXPECT_EQ(p[0].m_constraints[ENTRY::END_SLOT], &e);
        // The search writes into an empty path only. A path with entries left over from an earlier
        // call is refused, so callers need a fresh path for each constraint.
        p.emplace_back(node("q3"));
        EXPECT_EQ(rtm_internal_error([&] { m_analyzer->find_path_for_edge(&e, p, false); }), "path.empty()");
    }
    // No search levels: ram_latency (and d_hold between two keepers) fail at
    // once and keep their ends.
    const auto no_levels = scoped(RTM_CFG::RTM_NC_ANALYZER_LEVEL_LIMIT, 0);
    for (RBF_EDGE::EDGE_TYPE t : {RBF_EDGE::RAM_RW_LATENCY_LIMIT, RBF_EDGE::DYNAMIC_HOLD}) {
        const RBF_EDGE e = record(t, 0, 3, 4, q2, q3);
        RTM_NC_PATH p;
        msg_clear_records();
        m_analyzer->find_path_for_edge(&e, p, false);
        EXPECT_EQ(names(p), (std::vector<std::string>{"q2", "q3"})) << t;
        EXPECT_TRUE(rtm_logged("Find path failed; RBF edge is (TDB " + std::to_string(node("q2").get_id()) +
                               " (q2) -> TDB " + std::to_string(node("q3").get_id()) + " (q3))"))
            << t;
    }
    // Without a second dual-graph edge nothing is searched: the first keeper
    // alone, holding the constraint in both slots.
    const RBF_EDGE open_end = record(RBF_EDGE::STATIC_HOLD, 0, 3, 4, q2);
    RTM_NC_PATH p;
    msg_clear_records();
    m_analyzer->find_path_for_edge(&open_end, p, false);
    EXPECT_EQ(names(p), std::vector<std::string>{"q2"});
    EXPECT_EQ(p[0].m_constraints[ENTRY::BEGIN_SLOT], &open_end);
    EXPECT_EQ(p[0].m_constraints[ENTRY::END_SLOT], &open_end);
    EXPECT_TRUE(rtm_logged("Find path failed; RBF edge is (TDB " + std::to_string(node("q2").get_id()) +
                           " (q2) -> TDB -1 (<none>))"));
    EXPECT_EQ(text(p[0]), row("", "", "s_hold", "s_hold", node("q2").get_id(), "REG", "FF", "", "", "q2"));

    // A basic constraint belongs to one slot and describes no path between keepers, so asking for
    // its path is refused even though both edges are given.
    const RBF_EDGE basic = record(RBF_EDGE::BASIC, 0, 3, 4, q2, q3);
    RTM_NC_PATH q;
    EXPECT_EQ(rtm_internal_error([&] { m_analyzer->find_path_for_edge(&basic, q, false); }),
              "rbf_edge->is_short() || rbf_edge->is_setup() || edge_type == RBF_EDGE::RAM_RW_LATENCY_LIMIT");
}

TEST_F(RtmNcAnalyzer, ARegisterFeedingItselfGivesALoop)
{
    open(s_register_loop_blif);
    // Both ends are the slot of q, yet the path is searched: it leaves q, passes the LUT and comes
    // back, so q is listed twice. A dynamic hold or a restrict within one keeper gives a single
    // entry instead.
    const RBF_EDGE e = record(RBF_EDGE::SETUP, -1, 3, 4, rdg_edge("q"), rdg_edge("q"));
    RTM_NC_PATH p;
    m_analyzer->find_path_for_edge(&e, p, false);
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(names(p).front(), "q");
    EXPECT_EQ(names(p).back(), "q");
}

// ---------------------------------------------------------------------------
// Fill paths and extension
// ---------------------------------------------------------------------------

TEST_F(RtmNcAnalyzer, FillPathsTurnAtJoinPoints)
{
    open(s_join_blif);
    RTM_NC_PATH p;
    ASSERT_TRUE(m_analyzer->find_fill_path(node("qa"), false, node("qb"), p, true));
    const std::vector<std::string> n = names(p);
    ASSERT_EQ(n.front(), "qa");
    ASSERT_EQ(n.back(), "qb");
    // No directed path joins qa and qb, since both only feed the LUT. The fill therefore runs
    // forward from qa through the LUT to q, turns there, and runs backward to qb, so the LUT lies
    // on both halves. The position of q is where the direction flag has to change.
    const size_t turn = static_cast<size_t>(std::find(n.begin(), n.end(), "q") - n.begin());
    ASSERT_LT(turn, n.size());
    // Forward up to the register, backward after it; the start always has it.
    EXPECT_TRUE(p.front().m_is_bwd);
    for (size_t i = 1; i <= turn; ++i) EXPECT_FALSE(p[i].m_is_bwd) << n[i];
    for (size_t i = turn + 1; i < p.size(); ++i) EXPECT_TRUE(p[i].m_is_bwd) << n[i];
    // Each step follows a netlist edge one way or the other.
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        // Neighbours are tried in both directions, because after the turn the path runs against
        // the netlist edges.
        bool linked = false;
        for (const auto& [from, to] : {std::pair{p[i], p[i + 1]}, std::pair{p[i + 1], p[i]}}) {
            const RNL_EDGE_RANGE r = from.get_rnl_node().fanouts(view());
            for (RNL_EDGE_ITER it = r.first; it != r.second; ++it)
                linked = linked || (*it).get_dst_node(view()) == to.get_rnl_node();
        }
        EXPECT_TRUE(linked) << n[i] << " " << n[i + 1];
    }

    // The same node: one entry, no search.
    ASSERT_TRUE(m_analyzer->find_fill_path(node("n"), true, node("n"), p, false));
    // p still held the previous path when it was passed in. One entry is left, so the fill
    // replaces what the path held and does not append to it.
    EXPECT_EQ(names(p), std::vector<std::string>{"n"});
}

TEST_F(RtmNcAnalyzer, UnidirectionalFillsStopAtRegisterSites)
{
    RTM_NC_PATH p;
    // Without a site on the way the strict search gets there.
    ASSERT_TRUE(m_analyzer->find_unidir_path(node("q2|q"), false, node("q3"), p));
    // From q2|q the way is its driver, the LUT input, the LUT, the LUT's driver, q3|d and q3:
    // seven nodes with the start, and no routing register site among them.
    EXPECT_EQ(names(p).size(), 7u);

    open(s_spilled_chain_blif, BLIF_PLACEMENT_FILE_ORDER);
    // q9 reaches q10 only through the routing register site.
    EXPECT_FALSE(m_analyzer->find_unidir_path(node("q9"), false, node("q10|d"), p));
    // The strict search gives up at the site and leaves the path empty. The caller can then fall
    // back on the bidirectional search, which crosses the site and finds the five nodes below.
    EXPECT_TRUE(p.empty());
    ASSERT_TRUE(m_analyzer->find_bidir_path(node("q9"), false, node("q10|d"), p));
    EXPECT_EQ(names(p), (std::vector<std::string>{"q9", "q9|q", "q9~DRIVER_X1_Y0_N0_I21", s_spilled_wire, "q10|d"}));
}

TEST_F(RtmNcAnalyzer, AnUnreachableFillTargetEndsTheSearch)
{
    // Data paths never lead into the clock network.
    RTM_NC_PATH p;
    // Both start directions and both values of the last argument have to give up, so the search
    // must end by itself when it runs out of nodes. No partial path may be left behind.
    for (bool backward : {false, true}) {
        EXPECT_FALSE(m_analyzer->find_fill_path(node("q3"), backward, node("clk"), p, true)) << backward;
        EXPECT_TRUE(p.empty());
        EXPECT_FALSE(m_analyzer->find_fill_path(node("q3"), backward, node("clk"), p, false)) << backward;
    }
}

TEST_F(RtmNcAnalyzer, ExtensionsReachTheNearestRegister)
{
    const RBF_EDGE vlat = record(RBF_EDGE::VLAT_LIMIT, 0, host(), 4);
    RTM_NC_PATH p = path_of({"n", "n~DRIVER_X1_Y0_N0_I7"});
    // The constraint and the backward mark are put on the end of the path, where the extension
    // starts. The two must behave differently: the mark is copied to the added nodes, while the
    // constraint moves to the register that becomes the new end and leaves its old place empty.
    p.back().m_constraints[ENTRY::NODE_SLOT] = &vlat;
    p.back().m_is_on_bwd_path = true;
    m_analyzer->extend_path_forward(p);
    ASSERT_EQ(names(p), (std::vector<std::string>{"n", "n~DRIVER_X1_Y0_N0_I7", "q3|d", "q3"}));
    EXPECT_FALSE(p[1].m_is_extension);  // the joint keeps its own marks
    for (size_t i : {2, 3}) {
        EXPECT_TRUE(p[i].m_is_extension);
        EXPECT_TRUE(p[i].m_is_on_bwd_path);
    }
    EXPECT_EQ(p[1].m_constraints[ENTRY::NODE_SLOT], nullptr);  // moved to the register
    EXPECT_EQ(p[3].m_constraints[ENTRY::NODE_SLOT], &vlat);
    // Ending at a register already: unchanged.
    const RTM_NC_PATH before = p;
    m_analyzer->extend_path_forward(p);
    EXPECT_EQ(names(p), names(before));

    RTM_NC_PATH b = path_of({"n", "n~DRIVER_X1_Y0_N0_I7"});
    b.front().m_constraints[ENTRY::NODE_SLOT] = &vlat;
    // Four nodes are put in front, so n moves from position 0 to position 4. The node constraint
    // leaves it and goes to q2, the register that now begins the path.
    m_analyzer->extend_path_backward(b);
    EXPECT_EQ(names(b), (std::vector<std::string>{"q2", "q2|q", "q2~DRIVER_X1_Y0_N0_I5", "n|in[0]", "n",
                                                  "n~DRIVER_X1_Y0_N0_I7"}));
    EXPECT_EQ(b.front().m_constraints[ENTRY::NODE_SLOT], &vlat);
    EXPECT_EQ(b[4].m_constraints[ENTRY::NODE_SLOT], nullptr);

    // The search gives up after the option's count of nodes.
    const auto limit = scoped(RTM_CFG::RTM_NC_ANALYZER_PATH_EXT_ITER_LIMIT, 2);
    RTM_NC_PATH far = path_of({"q2|q"});
    m_analyzer->extend_path_forward(far);
    EXPECT_EQ(names(far), std::vector<std::string>{"q2|q"});
    EXPECT_TRUE(rtm_logged("Hit iteration limit in extend_helper for q2|q [forward]: iterations 3 limit 2"));
}

// ---------------------------------------------------------------------------
// Path editing
// ---------------------------------------------------------------------------

TEST_F(RtmNcAnalyzer, MergingJoinsPathsAtTheirSharedNode)
{
    const RBF_EDGE exc = record(RBF_EDGE::EXCEPTION, 0);
    const RBF_EDGE arch = record(RBF_EDGE::ARCHITECTURAL, 0);
    RTM_NC_PATH dst;
    const RTM_NC_PATH abc = path_of({"q2", "q2|q", "n"});
    // The result is the position in the destination where the source begins. An empty destination
    // takes the source whole, at position 0.
    EXPECT_EQ(m_analyzer->simple_merge_paths(dst, abc), 0);
    EXPECT_EQ(names(dst), names(abc));

    RTM_NC_PATH tail = path_of({"n", "q3"});
    tail[0].m_constraints[ENTRY::END_SLOT] = &arch;
    tail[0].m_is_critical = true;
    // The destination ends and the source begins with n, so n is kept once, at position 2. Its
    // entry takes over the constraint and the critical mark of the dropped copy; without that the
    // source's first constraint would be lost in the join.
    EXPECT_EQ(m_analyzer->simple_merge_paths(dst, tail), 2);
    EXPECT_EQ(names(dst), (std::vector<std::string>{"q2", "q2|q", "n", "q3"}));
    EXPECT_EQ(dst[2].m_constraints[ENTRY::END_SLOT], &arch);
    EXPECT_TRUE(dst[2].m_is_critical);

    // A source starting with an exception entry is appended whole.
    RTM_NC_PATH ex = path_of({"q3", "z"});
    ex[0].m_constraints[ENTRY::NODE_SLOT] = &exc;
    // The destination has four entries, so the source starts at 4 and the size becomes 6. q3 now
    // stands twice, because merging the two entries would put the exception onto a node that
    // already has its own entry.
    EXPECT_EQ(m_analyzer->simple_merge_paths(dst, ex), 4);
    EXPECT_EQ(dst.size(), 6u);

    // Apart from the exception entries, the paths must share a node. Here the destination ends at
    // z and the source begins at q1, and the message gives the ids of both.
    EXPECT_EQ(rtm_internal_error([&] { m_analyzer->simple_merge_paths(dst, path_of({"q1"})); }),
              std::to_string(node("z").get_id()) + " != " + std::to_string(node("q1").get_id()));
}

TEST_F(RtmNcAnalyzer, TrimmingCutsToTheOutermostTimingNodes)
{
    const RBF_EDGE vlat = record(RBF_EDGE::VLAT_LIMIT, 0, host(), 4);
    RTM_NC_PATH f = path_of({"q1", "q1|q", "q2", "q2|q", "q2~DRIVER_X1_Y0_N0_I5"});
    f.back().m_constraints[ENTRY::NODE_SLOT] = &vlat;
    // q2 is the last register, so the two nodes after it are cut off. The node constraint sat on
    // the old end and moves to q2, since the end of a path is where it is looked for.
    m_analyzer->trim_path_forward(f);
    EXPECT_EQ(names(f), (std::vector<std::string>{"q1", "q1|q", "q2"}));
    EXPECT_EQ(f.back().m_constraints[ENTRY::NODE_SLOT], &vlat);

    RTM_NC_PATH b = path_of({"q1|q", "q1~DRIVER_X1_Y0_N0_I3", "q2", "q2|q", "q3"});
    b.front().m_constraints[ENTRY::NODE_SLOT] = &vlat;
    // The mirror image: the two nodes before the first register q2 go, and the constraint of the
    // old front moves to q2.
    m_analyzer->trim_path_backward(b);
    EXPECT_EQ(names(b), (std::vector<std::string>{"q2", "q2|q", "q3"}));
    EXPECT_EQ(b.front().m_constraints[ENTRY::NODE_SLOT], &vlat);

    // A single timing node: nothing to trim to.
    RTM_NC_PATH one = path_of({"q1|q", "q2", "q2|q"});
    // The two paths above had two registers each. With q2 alone, both directions must leave the
    // path at three entries.
    m_analyzer->trim_path_forward(one);
    m_analyzer->trim_path_backward(one);
    EXPECT_EQ(one.size(), 3u);
}

TEST_F(RtmNcAnalyzer, LoopReductionKeepsTheFirstCopyOfARepeatedSegment)
{
    const RBF_EDGE arch = record(RBF_EDGE::ARCHITECTURAL, 0);
    // X Y X Y X Z: one repetition of X Y removed, its constraints kept.
    RTM_NC_PATH p = path_of({"n", "q3", "n", "q3", "n", "q2"});
    p[3].m_constraints[ENTRY::END_SLOT] = &arch;
    // The range in the message is half open: [3:5] covers the entries 3 and 4, so 6 - 2 = 4
    // remain. The architectural constraint sat on the removed entry 3 and moves to entry 1, the
    // kept copy of the same node.
    m_analyzer->loop_reduce(p);
    EXPECT_EQ(names(p), (std::vector<std::string>{"n", "q3", "n", "q2"}));
    EXPECT_EQ(p[1].m_constraints[ENTRY::END_SLOT], &arch);
    EXPECT_TRUE(rtm_logged("Removed 1 repeated segments, range [3:5] of 6 TDB node entries. There were 3 "
                           "duplicate(s) total seen."));

    RTM_NC_PATH q = path_of({"n", "q3", "n", "q3", "n", "q3", "n"});
    // Here the segment n, q3 occurs three times. Both repeats go in one call: [3:7] is four
    // entries, which leaves 7 - 4 = 3.
    m_analyzer->loop_reduce(q);
    EXPECT_EQ(names(q), (std::vector<std::string>{"n", "q3", "n"}));
    EXPECT_TRUE(rtm_logged("Removed 2 repeated segments, range [3:7] of 7 TDB node entries. There were 4 "
                           "duplicate(s) total seen."));

    // A repetition reaching into a critical section stays.
    RTM_NC_PATH c = path_of({"n", "q3", "n", "q3", "n", "q2"});
    // The second copy of n and q3 is marked critical. Removing it would cut into the stretch that
    // explains the failure, so the path keeps its six entries.
    c[2].m_is_critical = c[3].m_is_critical = true;
    m_analyzer->loop_reduce(c);
    EXPECT_EQ(c.size(), 6u);

    // Consecutive exception entries of one node are never merged.
    const RBF_EDGE exc = record(RBF_EDGE::EXCEPTION, 0);
    RTM_NC_PATH e = path_of({"q2", "n", "n", "q3"});
    // Each of the two entries of n holds an exception of its own; treating them as a repeat would
    // drop one of them.
    e[1].m_constraints[ENTRY::NODE_SLOT] = e[2].m_constraints[ENTRY::NODE_SLOT] = &exc;
    m_analyzer->loop_reduce(e);
    EXPECT_EQ(e.size(), 4u);
}

TEST_F(RtmNcAnalyzer, LoopPruningKeepsTheLoopThroughACriticalSection)
{
    RTM_NC_PATHS paths = {path_of({"q1", "q1|q"}), path_of({"q2", "n", "q3", "z", "n", "q3|d"})};
    // The section starts at n, position 1, and n comes again at position 4. The loop from 1 to 4
    // is what remains: q2 before it and q3|d after it are cut off, and so is the other path.
    paths[1][1].m_is_critical = paths[1][2].m_is_critical = true;  // section (1, 2) starts at n
    m_analyzer->loop_prune(paths);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(names(paths[0]), (std::vector<std::string>{"n", "q3", "z", "n"}));

    RTM_NC_PATHS none = {path_of({"q1", "q1|q"}), path_of({"q2", "n"})};
    // The critical node n occurs once here, so there is no loop through it and both paths stay as
    // they are.
    none[1][1].m_is_critical = true;
    m_analyzer->loop_prune(none);
    EXPECT_EQ(none.size(), 2u);
}

TEST_F(RtmNcAnalyzer, SplittingCutsWhereTheDirectionChanges)
{
    RTM_NC_PATH m = path_of({"q2", "q2|q", "n", "q3"});
    // The path runs forward over q2 and q2|q, then backward over n and q3. The split gives a
    // forward path and a second one that is turned round to run from q3 to q2|q. The node q2|q,
    // where the direction changes, ends both, so the two stay connected.
    m[2].m_is_bwd = m[3].m_is_bwd = true;
    for (ENTRY& e : m) e.m_is_critical = true;
    RTM_NC_PATHS paths;
    m_analyzer->split_single_path_into_connected_paths(m, paths);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(names(paths[0]), (std::vector<std::string>{"q2", "q2|q"}));
    EXPECT_EQ(names(paths[1]), (std::vector<std::string>{"q3", "n", "q2|q"}));
    // All entries were marked critical before the split. The mark survives on the forward path and
    // is taken off the backward one.
    for (const ENTRY& e : paths[0]) {
        EXPECT_FALSE(e.is_on_bwd_path());
        EXPECT_TRUE(e.m_is_critical);
    }
    for (const ENTRY& e : paths[1]) {
        EXPECT_TRUE(e.is_on_bwd_path());
        EXPECT_FALSE(e.m_is_critical);
    }
    // Turning the second path inverts the flag of each entry: q3 came in as backward and is now
    // forward, while q2|q came in as forward and is now backward. That is why these cases tell the
    // direction of a path by is_on_bwd_path() and not by this flag.
    EXPECT_FALSE(paths[1][0].m_is_bwd);  // inverted by the turn
    EXPECT_TRUE(paths[1][2].m_is_bwd);

    // The first and the last path join where they meet; short lists stay.
    RTM_NC_PATHS three = {path_of({"q1", "q1|q"}), path_of({"q2", "n"}), path_of({"n", "q1"})};
    // The first two of the three paths, copied before the longer list is changed.
    RTM_NC_PATHS two(three.begin(), three.begin() + 2);
    m_analyzer->try_merge_first_and_last_paths(two);
    EXPECT_EQ(two.size(), 2u);
    // The last path ends at q1, where the first begins. The first is appended to the last and
    // dropped from the front of the list, with q1 kept once, so three paths become two and the
    // joined one is in the last place.
    m_analyzer->try_merge_first_and_last_paths(three);
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(names(three[1]), (std::vector<std::string>{"n", "q1", "q1|q"}));
}

TEST_F(RtmNcAnalyzer, ExceptionConstraintsMoveOntoTheNearestKeepers)
{
    const RBF_EDGE x1 = record(RBF_EDGE::EXCEPTION, 0, 3, 4);
    const RBF_EDGE x2 = record(RBF_EDGE::EXCEPTION, 0, 4, 5);
    const RBF_EDGE s = record(RBF_EDGE::SETUP, 0);
    RTM_NC_PATHS paths = {path_of({"q2", "n", "n~DRIVER_X1_Y0_N0_I7", "q3"})};
    paths[0][0].m_constraints[ENTRY::BEGIN_SLOT] = &s;
    paths[0][1].m_constraints[ENTRY::NODE_SLOT] = &x1;
    paths[0][2].m_constraints[ENTRY::NODE_SLOT] = &x2;
    // The two exceptions sit on the LUT and its driver, which are not keepers. The first moves
    // back to q2 and the second on to q3, and the nodes that carried them disappear from the path.
    m_analyzer->simplify_exception_paths(paths);
    ASSERT_EQ(names(paths[0]), (std::vector<std::string>{"q2", "q3"}));
    EXPECT_EQ(paths[0][0].m_constraints[ENTRY::NODE_SLOT], &x1);
    EXPECT_EQ(paths[0][1].m_constraints[ENTRY::NODE_SLOT], &x2);

    RTM_NC_PATHS odd = {path_of({"q2", "n", "q3"})};
    odd[0][1].m_constraints[ENTRY::NODE_SLOT] = &x1;
    // Exception entries are handled in pairs, one for each end of a stretch, so a path with a
    // single one is refused.
    EXPECT_EQ(rtm_internal_error([&] { m_analyzer->simplify_exception_paths(odd); }),
              "(num_of_exception_entries % 2) == 0");
}

// ---------------------------------------------------------------------------
// Marks and classification
// ---------------------------------------------------------------------------

TEST_F(RtmNcAnalyzer, NegativeSetupStretchesAreCritical)
{
    const RBF_EDGE neg = record(RBF_EDGE::SETUP, -1);
    const RBF_EDGE pos = record(RBF_EDGE::SETUP, 0);
    RTM_NC_PATH p(7);
    // The negative setup begins at position 2 and ends at position 5, and both ends are part of
    // the critical stretch. The setup of weight 0 over positions 0 and 1 marks nothing. The
    // entries need no nodes, since only the slots are read.
    p[2].m_constraints[ENTRY::BEGIN_SLOT] = &neg;
    p[5].m_constraints[ENTRY::END_SLOT] = &neg;
    p[0].m_constraints[ENTRY::BEGIN_SLOT] = &pos;
    p[1].m_constraints[ENTRY::END_SLOT] = &pos;
    m_analyzer->mark_critical_nodes(p);
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].m_is_critical, i >= 2 && i <= 5) << i;

    RTM_NC_PATH one(3);
    // Begin and end in one entry make a stretch of exactly one; it must close at once and not run
    // on to the end of the path.
    one[1].m_constraints[ENTRY::BEGIN_SLOT] = one[1].m_constraints[ENTRY::END_SLOT] = &neg;
    m_analyzer->mark_critical_nodes(one);
    EXPECT_FALSE(one[0].m_is_critical);
    EXPECT_TRUE(one[1].m_is_critical);
    EXPECT_FALSE(one[2].m_is_critical);
}

TEST_F(RtmNcAnalyzer, ShortStretchesMakeTheirRegisterSitesUnusable)
{
    const RBF_EDGE hold0 = record(RBF_EDGE::STATIC_HOLD, 0);
    const RBF_EDGE restrict0 = record(RBF_EDGE::RESTRICT_SLOT_USE, 0);
    const RBF_EDGE restrict1 = record(RBF_EDGE::RESTRICT_SLOT_USE, 1);
    RTM_NC_PATH p = path_of({"a", "a~WIRE_X1_Y0_N0_I1", "q1|d", "q1", "z~WIRE_X0_Y0_N0_I12", "z~out", "n"});
    // Two stretches are nested: the restrict of weight 1 spans positions 0 to 5, and the hold of
    // weight 0 spans positions 1 to 4 inside it. The restrict of weight 0 lies on n alone.
    p[0].m_constraints[ENTRY::BEGIN_SLOT] = &restrict1;
    p[1].m_constraints[ENTRY::BEGIN_SLOT] = &hold0;
    p[4].m_constraints[ENTRY::END_SLOT] = &hold0;
    p[5].m_constraints[ENTRY::END_SLOT] = &restrict1;
    p[6].m_constraints[ENTRY::END_SLOT] = &restrict0;
    KTL_HASH_SET_LITE<int> unusable;
    KTL_HASH_SET_LITE<int> restricted;
    // Both functions gather node ids and leave the path as it is. The hold's stretch gives the two
    // routing register sites at its ends, and the registers between them are skipped. Only the
    // restrict of weight 0 restricts its node; the one of weight 1 adds nothing to the second set.
    m_analyzer->find_unusable_nodes(p, unusable);
    m_analyzer->find_restricted_nodes(p, restricted);
    // The sites inside; the keeper site q1 inside and a and z~out outside are not.
    EXPECT_EQ(unusable.size(), 2u);
    EXPECT_TRUE(unusable.exists(node("a~WIRE_X1_Y0_N0_I1").get_id()));
    EXPECT_TRUE(unusable.exists(node("z~WIRE_X0_Y0_N0_I12").get_id()));
    EXPECT_EQ(restricted.size(), 1u);
    EXPECT_TRUE(restricted.exists(node("n").get_id()));

    // The marks are set by node id, so they reach other paths than the one the ids were gathered
    // from, wherever the same nodes appear.
    RTM_NC_PATHS paths = {path_of({"n", "a~WIRE_X1_Y0_N0_I1"}), path_of({"z~WIRE_X0_Y0_N0_I12", "q3"})};
    m_analyzer->mark_unusable_nodes(paths, unusable);
    m_analyzer->mark_restricted_nodes(paths, restricted);
    EXPECT_TRUE(paths[0][1].m_is_unusable && paths[1][0].m_is_unusable);
    EXPECT_FALSE(paths[0][0].m_is_unusable || paths[1][1].m_is_unusable);
    EXPECT_TRUE(paths[0][0].m_is_restricted);
    EXPECT_FALSE(paths[0][1].m_is_restricted);
}

TEST_F(RtmNcAnalyzer, NeighbouringPathsShareTheirCommonStretch)
{
    // Sets the mark on each entry, because a path lies on one side as a whole; a path with mixed
    // marks is refused by mark_nodes_as_short_or_long().
    auto backward = [](RTM_NC_PATH p) {
        for (ENTRY& e : p) e.m_is_on_bwd_path = true;
        return p;
    };
    RTM_NC_PATHS paths = {path_of({"q2", "q2|q", "n", "q3"}), backward(path_of({"q2", "q2|q", "n", "z"}))};
    // The two paths agree in q2, q2|q and n and part at the fourth node, so positions 0 to 2 are
    // marked in both. A single path has no neighbour to share with.
    m_analyzer->mark_shared_nodes(paths);
    for (const RTM_NC_PATH& p : paths)
        for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].m_is_shared, i < 3) << i;

    RTM_NC_PATHS single = {path_of({"q2", "q2|q"})};
    m_analyzer->mark_shared_nodes(single);
    EXPECT_FALSE(single[0][0].m_is_shared);
}

TEST_F(RtmNcAnalyzer, BackwardPathsThroughRegisterSitesAreShort)
{
    auto backward = [](RTM_NC_PATH p) {
        for (ENTRY& e : p) e.m_is_on_bwd_path = true;
        return p;
    };
    RTM_NC_PATHS paths = {path_of({"a", "a~WIRE_X1_Y0_N0_I1", "q1|d"}), backward(path_of({"a", "q1"})),
                          backward(path_of({"a", "a~WIRE_X1_Y0_N0_I1", "q1|d"}))};
    // The forward path becomes long. The backward path with a routing register site becomes short.
    // The backward path without one gets neither mark, and that is the path
    // is_retiming_dependency() recognises: no site on it could take a register.
    m_analyzer->mark_nodes_as_short_or_long(paths);
    EXPECT_TRUE(paths[0][1].m_is_long && !paths[0][1].m_is_short);
    EXPECT_FALSE(paths[1][0].m_is_short || paths[1][0].m_is_long);
    EXPECT_TRUE(paths[2][0].m_is_short && !paths[2][0].m_is_long);
    EXPECT_FALSE(m_analyzer->is_retiming_dependency(paths[2]));
    EXPECT_TRUE(m_analyzer->is_retiming_dependency(paths[1]));
    EXPECT_FALSE(m_analyzer->is_retiming_dependency(paths[0]));

    RTM_NC_PATHS mixed = {path_of({"a", "q1"})};
    // One entry claims the backward side while the other does not, so the side of the path is
    // undefined and the marking refuses it.
    mixed[0][1].m_is_on_bwd_path = true;
    EXPECT_EQ(rtm_internal_error([&] { m_analyzer->mark_nodes_as_short_or_long(mixed); }),
              "entry.is_on_bwd_path() == is_on_bwd_path");
}

TEST_F(RtmNcAnalyzer, ChainTypesFollowFromThePaths)
{
    const unsigned long one_setup = setup("q2", "q3");
    const unsigned long basic = add(3, 4, 0, RBF_EDGE::BASIC);
    // A path limit needs a cycle of a single setup constraint. The longer cycle has the same setup
    // and one basic constraint, which is enough to rule that type out.
    const RTM_NC_CYCLE single{one_setup};
    const RTM_NC_CYCLE longer{basic, one_setup};
    auto bwd = [](RTM_NC_PATH p) {
        for (ENTRY& e : p) e.m_is_on_bwd_path = true;
        return p;
    };
    RTM_NC_PATH shorty = path_of({"q2", "n"});
    shorty[1].m_is_short = true;
    struct CASE
    {
        RTM_NC_CYCLE cycle;
        RTM_NC_PATHS paths;
        RTM_CHAIN::TYPE type;
    };
    // An empty cycle or an empty list of paths gives no type. For the longer cycle one open path
    // means missing registers, and a path that returns to its first node an RTL loop. A backward
    // path without a short mark means a retiming dependency; any short mark gives short path
    // against long path. For the single setup, a path without a routing register site is a path
    // limit even if it closes on itself; with such a site it is an RTL loop again.
    const std::vector<CASE> cases = {
        {{}, {path_of({"q2", "q2"})}, RTM_CHAIN::NONE_TYPE},
        {longer, {}, RTM_CHAIN::NONE_TYPE},
        {longer, {path_of({"q2", "n", "q3"})}, RTM_CHAIN::LACK_REG_TYPE},
        {longer, {path_of({"q2", "n", "q2"})}, RTM_CHAIN::RTL_LOOP_TYPE},
        {longer,
         {path_of({"q2", "n"}), bwd(path_of({"n", "q3"})), path_of({"q3", "q2"})},
         RTM_CHAIN::RETIMING_DEPENDENCY_TYPE},
        {longer, {path_of({"q2", "n"}), shorty}, RTM_CHAIN::SHORT_LONG_TYPE},
        {single, {path_of({"q2", "n", "q2|q", "q1", "q2"})}, RTM_CHAIN::PATH_LIMIT_TYPE},
        {single, {path_of({"q2", "q2"})}, RTM_CHAIN::PATH_LIMIT_TYPE},
        {single, {path_of({"q2", "n", "a~WIRE_X1_Y0_N0_I1", "q1", "q2"})}, RTM_CHAIN::RTL_LOOP_TYPE},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(m_analyzer->analyze_type_from_paths(cases[i].cycle, cases[i].paths), cases[i].type) << i;

    // A site next to an extension does not count.
    RTM_NC_PATH ext = path_of({"q2", "n", "a~WIRE_X1_Y0_N0_I1", "q1", "q2"});
    ext[3].m_is_extension = true;
    EXPECT_TRUE(m_analyzer->is_path_limit_nc(single, ext));
    EXPECT_FALSE(m_analyzer->is_path_limit_nc(longer, ext));

    // A forward and a backward path over the same nodes: the backward one
    // goes, and the chain is a path limit.
    RTM_NC_PATHS twins = {path_of({"q2", "n", "q3"}), bwd(path_of({"q2", "n", "q3"}))};
    twins[1][1].m_is_short = true;
    // This step sets the chain type of the analyzer itself, unlike analyze_type_from_paths(),
    // which returns one. The forward path survives and all of its entries become long.
    m_analyzer->mark_simple_short_path_as_arch_limit(twins);
    ASSERT_EQ(twins.size(), 1u);
    EXPECT_FALSE(twins[0][0].is_on_bwd_path());
    for (const ENTRY& e : twins[0]) EXPECT_TRUE(e.m_is_long);
    EXPECT_EQ(m_analyzer->get_chain_type(), RTM_CHAIN::PATH_LIMIT_TYPE);
}

TEST_F(RtmNcAnalyzer, ShortPathRecordsKeepOneSharedEntryEachSide)
{
    const RBF_EDGE hold = record(RBF_EDGE::STATIC_HOLD, 0);
    const RBF_EDGE arch = record(RBF_EDGE::ARCHITECTURAL, 0);
    // The shared entries are 0 and 1 and the extension is entry 5. The record keeps entry 1, so a
    // reader sees where the short path branches off, and leaves out entry 0 and the extension.
    // That leaves positions 1 to 4. The second path has no short entry and gives no record.
    RTM_NC_PATH p = path_of({"q2", "q2|q", "n", "n~DRIVER_X1_Y0_N0_I7", "q3|d", "q3"});
    for (ENTRY& e : p) e.m_is_short = true;
    p[0].m_is_shared = p[1].m_is_shared = true;
    p[5].m_is_extension = true;
    p[2].m_constraints[ENTRY::BEGIN_SLOT] = &arch;
    p[2].m_constraints[ENTRY::END_SLOT] = &hold;  // the end slot wins
    RTM_NC_PATHS paths = {p, path_of({"q1"})};
    std::vector<RTM_NC_SHORT_PATH> out;
    find_short_paths(paths, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_constraint, &hold);
    EXPECT_EQ(names(out[0].m_path), (std::vector<std::string>{"q2|q", "n", "n~DRIVER_X1_Y0_N0_I7", "q3|d"}));
}

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

TEST_F(RtmNcAnalyzer, TheStartIsTheLowestPositionOfTheFirstRuleThatApplies)
{
    const unsigned long setup_pos = add(3, 4, 0, RBF_EDGE::SETUP);
    const unsigned long setup_neg = add(4, 3, -1, RBF_EDGE::SETUP);
    const unsigned long d_hold = add(4, 5, 0, RBF_EDGE::DYNAMIC_HOLD);
    const unsigned long basic = add(5, 3, 0, RBF_EDGE::BASIC);
    const unsigned long exc = add(3, 5, 0, RBF_EDGE::EXCEPTION);
    const unsigned long latency = add(3, 5, 0, RBF_EDGE::LATENCY);
    const unsigned long touch_from_host = add(host(), 3, 0, RBF_EDGE::DONT_TOUCH);
    const unsigned long touch_into_host = add(3, host(), 0, RBF_EDGE::DONT_TOUCH);
    struct CASE
    {
        RTM_NC_CYCLE cycle;
        int start;
    };
    // A cycle is walked from its start down to position 0 and then on from its end. In the last
    // case the walk is 1, 0, 2, so the constraint into the host comes last and closes the path. In
    // the fourth case the constraint out of the host at 3 is itself the start, so it opens the
    // path. Of the two setups in the third case the lower position, 1, is taken.
    const std::vector<CASE> cases = {
        {{setup_pos, d_hold, basic}, 1},                          // C: a short kind before basic
        {{exc, setup_neg}, 1},                                    // D
        {{exc, setup_pos, setup_pos}, 1},                         // E
        {{basic, touch_into_host, latency, touch_from_host}, 3},  // A before B
        {{basic, latency, touch_into_host}, 1},                   // B
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(m_analyzer->compute_starting_edge(cases[i].cycle), cases[i].start) << i;
    // Two exceptions match none of the rules, and an empty cycle has no position at all; both end
    // the run instead of giving a default start.
    EXPECT_EQ(rtm_internal_error([&] { m_analyzer->compute_starting_edge({exc, exc}); }), "result != INVALID_ID");
    EXPECT_EQ(rtm_internal_error([&] { m_analyzer->compute_starting_edge({}); }), "result != INVALID_ID");
}

TEST_F(RtmNcAnalyzer, BadCyclesAreRefusedBeforeAnyPathIsBuilt)
{
    // The list is filled beforehand to show that it is emptied even when the cycle is empty and
    // there is nothing to build.
    RTM_NC_PATHS paths = {path_of({"q1"})};
    EXPECT_EQ(m_analyzer->get_path_for_negative_cycle({}, paths), RTM_CHAIN::NONE_TYPE);
    EXPECT_TRUE(paths.empty());
    EXPECT_FALSE(rtm_logged_containing("Cycle path generation will start"));

    const unsigned long basic = add(3, 4, 0, RBF_EDGE::BASIC);
    EXPECT_EQ(rtm_internal_error([&] { m_analyzer->get_path_for_negative_cycle({basic}, paths); }), "fail_i >= 0");
    // An id beyond those the graph has handed out. The message names it, so a stale cycle can be
    // traced to the constraint that is gone.
    const unsigned long dead = cg().get_num_edges() + 10;
    EXPECT_EQ(rtm_internal_error([&] {
                  m_analyzer->analyze(RTM_NC_CYCLE{basic, dead});
              }),
              "Negative cycle names edge " + std::to_string(dead) + ", which has no live edge");
    // The analysis bin is closed on the way out.
    const GEN_PROFILE_BIN_RECORD bin = GEN_PROFILE_BINS::get_record("NC Analyzer");
    // There were three calls up to here and one opening: analyze() opens the bin, while
    // get_path_for_negative_cycle() called directly does not. The internal error leaves analyze()
    // early, and the bin must be closed all the same.
    EXPECT_EQ(bin.opened, 1);
    EXPECT_EQ(bin.closed, 1);
    EXPECT_FALSE(rtm_logged_containing("Cycle path generation will start"));

    // The empty cycle is explained as none.
    EXPECT_EQ(m_analyzer->analyze(RTM_NC_CYCLE{}), RTM_CHAIN::NONE_TYPE);
    EXPECT_TRUE(
        debug_logged_in_order({"Zero-length negative cycle found", "*** Negative Cycle Analysis Complete ***"}));
}

TEST_F(RtmNcAnalyzer, ASetupWithoutRoomForARegisterIsAPathLimit)
{
    const unsigned long s = setup("q2", "q3");
    // A cycle of one negative setup. The path from q2 to q3 passes the LUT inside one logic block
    // and meets no routing register site, so no retiming could place a register on it.
    EXPECT_EQ(m_analyzer->analyze(RTM_NC_CYCLE{s}), RTM_CHAIN::PATH_LIMIT_TYPE);
    EXPECT_TRUE(debug_logged_in_order({"Cycle path generation will start at position 0 (of 1)",
                                       "***This is the limit of a path (no available slots)***",
                                       row("LONG", "", "setup", "", node("q2").get_id(), "REG", "FF", "", "", "q2"),
                                       row("LONG", "", "", "setup", node("q3").get_id(), "REG", "FF", "", "", "q3"),
                                       "*** Negative Cycle Analysis Complete ***"}));

    RTM_NC_PATHS paths;
    EXPECT_EQ(m_analyzer->get_summary_info({s}, paths), RTM_CHAIN::PATH_LIMIT_TYPE);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(names(paths[0]), (std::vector<std::string>{"q2", "q2|q", "q2~DRIVER_X1_Y0_N0_I5", "n|in[0]", "n",
                                                         "n~DRIVER_X1_Y0_N0_I7", "q3|d", "q3"}));
    EXPECT_TRUE(rtm_logged("Negative Cycle Summary:"));
    std::vector<RTM_NC_SHORT_PATH> short_paths;
    // The same cycle again through the call that also gathers short paths. The one path found is a
    // forward one, so there is nothing to gather.
    EXPECT_EQ(m_analyzer->get_short_path_info({s}, paths, short_paths), RTM_CHAIN::PATH_LIMIT_TYPE);
    EXPECT_TRUE(short_paths.empty());
}

TEST_F(RtmNcAnalyzer, FrozenEndsNeedMoreRegisters)
{
    // The path from q9 to q10 holds one routing register site; with both of
    // its regions frozen to the host the setup cannot be met.
    open(s_spilled_chain_blif, BLIF_PLACEMENT_FILE_ORDER);
    // r1 is the region after q9 and r2 the region before q10, the same two regions that setup()
    // joins for this pair.
    const uint32_t r1 = rdg("q9").get_dst_node_id();
    const uint32_t r2 = rdg("q10").get_src_node_id();
    const unsigned long s = setup("q9", "q10");
    const unsigned long into_host = add(r2, host(), 0, RBF_EDGE::DONT_TOUCH);
    const unsigned long from_host = add(host(), r1, 0, RBF_EDGE::DONT_TOUCH);
    // Walked from position 0 the order is 0, 2, 1: from the host to r1, from r1 to r2 by the
    // setup, and from r2 back to the host. The weights sum to 0 - 1 + 0 = -1, which is the one
    // register reported as needed below.
    const RTM_NC_CYCLE cycle{from_host, into_host, s};

    RTM_NC_PATHS paths;
    EXPECT_EQ(m_analyzer->get_path_for_negative_cycle(cycle, paths), RTM_CHAIN::LACK_REG_TYPE);
    EXPECT_TRUE(rtm_logged("Cycle path generation will start at position 0 (of 3)"));
    ASSERT_EQ(paths.size(), 1u);
    const RTM_NC_PATH& p = paths[0];
    EXPECT_EQ(names(p),
              (std::vector<std::string>{"q9", "q9|q", "q9~DRIVER_X1_Y0_N0_I21", s_spilled_wire, "q10|d", "q10"}));
    // Both don't-touch constraints were added on regions, yet they end up in the node slots of the
    // registers at the two ends of the path, where the report prints them as the source and
    // destination rows.
    EXPECT_EQ(p.front().m_constraints[ENTRY::NODE_SLOT], edge(from_host));
    EXPECT_EQ(p.back().m_constraints[ENTRY::NODE_SLOT], edge(into_host));
    EXPECT_EQ(text(p.front()).rfind("SRC_DONT_TOUCH (rdg_node=" + std::to_string(r1) + ")", 0), 0u);
    EXPECT_EQ(text(p.back()).rfind("DST_DONT_TOUCH (rdg_node=" + std::to_string(r2) + ")", 0), 0u);
    // The negative setup spans the whole path, and this site lies inside that stretch. It is a
    // place for a register that the frozen ends keep from being filled, which is why the result is
    // not a path limit.
    EXPECT_TRUE(p[3].m_is_critical);  // the routing register site

    EXPECT_EQ(m_analyzer->analyze(cycle), RTM_CHAIN::LACK_REG_TYPE);
    EXPECT_TRUE(debug_logged_in_order({"***Need more registers in the following path:***",
                                       "In total 1 registers are needed", "*** Negative Cycle Analysis Complete ***"}));
}

TEST_F(RtmNcAnalyzer, ARegisterInALoopIsAnRtlLoop)
{
    open(s_register_loop_blif);
    // The loop's own basic constraint (ignored: the failing setup lies on
    // one slot) and the setup around the loop.
    const unsigned long s = setup("q", "q");
    const unsigned long basic =
        add(rdg("q").get_src_node_id(), rdg("q").get_dst_node_id(), 1, RBF_EDGE::BASIC, rdg_edge("q"));
    RTM_NC_PATHS paths;
    EXPECT_EQ(m_analyzer->get_path_for_negative_cycle({basic, s}, paths), RTM_CHAIN::RTL_LOOP_TYPE);
    // One path that begins and ends at q. The cycle has two constraints, so it cannot count as a
    // path limit, and the closed path makes it an RTL loop.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(names(paths[0]).front(), "q");
    EXPECT_EQ(names(paths[0]).back(), "q");
    EXPECT_GE(paths[0].size(), 3u);
}

TEST_F(RtmNcAnalyzer, TheSolversCycleAtAnUnreachableTargetIsExplained)
{
    // The setup constraint has 100 ps of slack: a target beyond it keeps the
    // constraint, and its self loop is a negative cycle.
    RBF_EDGE* e = nullptr;
    cg().add_setup_constraint_edge(rdg("q2").get_dst_node_id(), rdg("q3").get_src_node_id(), -1, RBF_EDGE::SETUP,
                                   rdg_edge("q2"), rdg_edge("q3"), &e, RTM_SLACK{100, 1000}, 0, {});
    ASSERT_NE(e, nullptr);
    // The solver wants one target slack for each entry of this list, and at least one when the
    // list is empty.
    const size_t num_scts = std::max<size_t>(1, m_state->num_hold_violations_per_sct().size());
    RTM_MBFCT_SOLVER<CG> solver;
    RTM_RETIMING_SOLUTION r;
    CG::NEW_NEG_CYCLES cycles;
    // A target of 50 lies below the constraint's slack of 100, so the constraint does not bind and
    // a solution exists. The target of 5000 further down lies above it, so the constraint stays in
    // force and the solver returns the cycle.
    const RTM_SLACK_VEC reachable(num_scts, RTM_SLACK{50, 1000});
    EXPECT_TRUE(solver.solve<RTM_MBFCT_SOLVER<CG>::SKIP_EDGE_DEFAULT>(r, cycles, reachable, cg(), -1, nullptr, nullptr,
                                                                      nullptr, 1, 100));
    const RTM_SLACK_VEC unreachable(num_scts, RTM_SLACK{5000, 1000});
    ASSERT_FALSE(solver.solve<RTM_MBFCT_SOLVER<CG>::SKIP_EDGE_DEFAULT>(r, cycles, unreachable, cg(), -1, nullptr,
                                                                       nullptr, nullptr, 1, 100));
    ASSERT_EQ(cycles.size(), 1u);
    // The solver's cycle goes to the analyzer as it is, without conversion, since both use the ids
    // of the same graph. It must lead to the same answer as the hand-built cycle of one setup.
    EXPECT_EQ(m_analyzer->analyze(cycles[0]), RTM_CHAIN::PATH_LIMIT_TYPE);
    EXPECT_STREQ(RTM_CHAIN::get_type_string(m_analyzer->get_chain_type()), "Path Limit");
    EXPECT_TRUE(debug_logged_in_order({"Cycle path generation will start at position 0 (of 1)",
                                       "***This is the limit of a path (no available slots)***",
                                       "*** Negative Cycle Analysis Complete ***"}));
}

TEST_F(RtmNcAnalyzer, TheRunStateHandsOutItsAnalyzerOnlyOnceBuilt)
{
    EXPECT_NE(m_state->nc_analyzer(), nullptr);
    const RTM_FLOW_STATE unbuilt;
    // A state that was never built refuses the call and does not return null, so a caller that
    // gets an answer can use it without a test.
    EXPECT_EQ(rtm_internal_error([&] { unbuilt.nc_analyzer(); }), "m_nc_analyzer != nullptr");
}

TEST_F(RtmNcAnalyzer, OnlyTheEndsThatDoNotCloseTheChainAreExtended)
{
    struct CASE
    {
        RTM_NC_PATHS paths;
        std::vector<std::vector<std::string>> expected;
    };
    const std::vector<std::string> to_q2 = {"q2", "q2|q", "q2~DRIVER_X1_Y0_N0_I5"};
    const std::vector<CASE> cases = {
        // One path closing on itself: neither end.
        {{path_of({"n", "q3|d", "n"})}, {{"n", "q3|d", "n"}}},
        // One open path: both ends, to the registers before and after.
        {{path_of({"n~DRIVER_X1_Y0_N0_I7", "q3|d"})},
         {{"q2", "q2|q", "q2~DRIVER_X1_Y0_N0_I5", "n|in[0]", "n", "n~DRIVER_X1_Y0_N0_I7", "q3|d", "q3"}}},
        // Two forward paths from one node: the first's beginning and the
        // second's end stay.
        {{path_of({"n|in[0]", "n"}), path_of({"n|in[0]", "n", "n~DRIVER_X1_Y0_N0_I7"})},
         {{"n|in[0]", "n", "n~DRIVER_X1_Y0_N0_I7", "q3|d", "q3"},
          {"q2", "q2|q", "q2~DRIVER_X1_Y0_N0_I5", "n|in[0]", "n", "n~DRIVER_X1_Y0_N0_I7"}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The cases are const and the function edits the paths in place, so it works on a copy. In
        // the second case the two given nodes become eight: five are added in front, back to q2,
        // and one behind, q3.
        RTM_NC_PATHS paths = cases[i].paths;
        m_analyzer->find_appropriate_endpoints(paths, nullptr);
        ASSERT_EQ(paths.size(), cases[i].expected.size()) << i;
        for (size_t k = 0; k < paths.size(); ++k) EXPECT_EQ(names(paths[k]), cases[i].expected[k]) << i << " " << k;
    }
}

TEST_F(RtmNcAnalyzer, FillPathsJoinConsecutiveConstraintPaths)
{
    const unsigned long arch = add(3, 4, 1, RBF_EDGE::ARCHITECTURAL, rdg_edge("q3"));
    const RTM_NC_CYCLE cycle{arch};
    // Paths that already meet are left alone.
    RTM_NC_PATH path = path_of({"q2", "q2|q", "n"});
    RTM_NC_PATH tmp = path_of({"n", "q3"});
    // The first path ends and the second begins at n. Nothing is filled in, and the paths are not
    // merged here either: joining them on the shared node is left to simple_merge_paths().
    m_analyzer->create_and_merge_fill_path(cycle, path, tmp, true, 0);
    EXPECT_EQ(names(path), (std::vector<std::string>{"q2", "q2|q", "n"}));
    EXPECT_EQ(names(tmp), (std::vector<std::string>{"n", "q3"}));

    // Forward, after an arch constraint: no Y, no B, the plain fill.
    path = path_of({"q1", "q1|q"});
    tmp = path_of({"n", "n~DRIVER_X1_Y0_N0_I7"});
    // The fill goes onto the end of the first path, up to and including n, where the second one
    // begins. This leaves the two with a shared node, which the merge after it needs. The second
    // path is read for its first node and stays at two entries.
    m_analyzer->create_and_merge_fill_path(cycle, path, tmp, false, 0);
    EXPECT_EQ(names(path), (std::vector<std::string>{"q1", "q1|q", "q1~DRIVER_X1_Y0_N0_I3", "q2|d", "q2", "q2|q",
                                                     "q2~DRIVER_X1_Y0_N0_I5", "n|in[0]", "n"}));
    EXPECT_EQ(tmp.size(), 2u);
    EXPECT_FALSE(rtm_logged_containing("could not find simple path"));

    // Backward: the strict path from the register site Y before the end
    // cannot pass q1, so the fill is used and the failure is logged.
    const std::string wire = "a~WIRE_X1_Y0_N0_I1";
    path = path_of({"a", "a~DRIVER_X0_Y0_N0_I0", wire, "q1|d", "q1"});
    tmp = path_of({"n", "n~DRIVER_X1_Y0_N0_I7"});
    m_analyzer->create_and_merge_fill_path(cycle, path, tmp, true, 0);
    // The message names the register site as the start of the attempt, while the fill that is used
    // in its place continues from the end of the path, q1. The expected path shows this: its first
    // five nodes are unchanged and the new ones follow q1.
    EXPECT_TRUE(rtm_logged("could not find simple path from " + std::to_string(node(wire).get_id()) + " to " +
                           std::to_string(node("n").get_id()) + " (from " + wire + " to n), starting FORWARD"));
    EXPECT_EQ(names(path), (std::vector<std::string>{"a", "a~DRIVER_X0_Y0_N0_I0", wire, "q1|d", "q1", "q1|q",
                                                     "q1~DRIVER_X1_Y0_N0_I3", "q2|d", "q2", "q2|q",
                                                     "q2~DRIVER_X1_Y0_N0_I5", "n|in[0]", "n"}));

    // A join the fill cannot make ends the run.
    path = path_of({"q3"});
    // q3 has no way to the clock network, neither forward nor backward. The message with both
    // names is logged before the run ends, so the log says which join was impossible.
    tmp = path_of({"clk"});
    EXPECT_EQ(rtm_internal_error([&] { m_analyzer->create_and_merge_fill_path(cycle, path, tmp, false, 0); }),
              "success");
    EXPECT_TRUE(rtm_logged_containing("could not find path from " + std::to_string(node("q3").get_id()) + " to " +
                                      std::to_string(node("clk").get_id()) + " (from q3 to clk), starting FORWARD"));
}

TEST_F(RtmNcAnalyzer, TheVerboseTraceFollowsEachPathConstraint)
{
    const auto verbose = scoped(RTM_CFG::RTM_NC_ANALYZER_VERBOSE, true);
    const unsigned long s = setup("q2", "q3");
    const unsigned long basic =
        add(rdg("q3").get_src_node_id(), rdg("q3").get_dst_node_id(), 0, RBF_EDGE::BASIC, rdg_edge("q3"));
    RTM_NC_PATHS paths;
    // The setup at position 1 is the start, and the basic constraint at position 0 follows. The
    // trace has the same order: two keepers for the setup, and q3 as the first node of the basic
    // constraint, which lies on the slot of q3 alone.
    m_analyzer->get_path_for_negative_cycle({basic, s}, paths);
    EXPECT_TRUE(debug_logged_in_order(
        {"***** NC_ANALYZER: Processing RBF_EDGE (setup) *****", "     TDB_NODE1:q2", "     TDB_NODE2:q3",
         "     EXISTING PATH:", "     TMP PATH:", "***** After create_and_merge_fill_path:", "***** After merge path:",
         "***** NC_ANALYZER: Processing RBF_EDGE (basic) *****", "     TDB_NODE1:q3"}));
}

TEST_F(RtmNcAnalyzer, ARunOfExceptionsIsCollectedAndJoinedOnce)
{
    const unsigned long s = setup("q2", "q3");
    RBF_EDGE* x1 = nullptr;
    RBF_EDGE* x2 = nullptr;
    // add_exception_constraint() stores a side record with the constraint, which add() does not.
    // The analyzer reads the side to choose the direction in which it fills the gap to the
    // exception, so these two cannot be made with add().
    cg().add_exception_constraint(rdg("q3").get_src_node_id(), rdg("q3").get_dst_node_id(), rdg_edge("q3"),
                                  RBF_EDGE_INFO_EXCEPTION(RBF_EDGE_INFO_EXCEPTION::MIN_SIDE), &x1);
    cg().add_exception_constraint(rdg("z~WIRE_X0_Y0_N0_I12").get_src_node_id(),
                                  rdg("z~WIRE_X0_Y0_N0_I12").get_dst_node_id(), rdg_edge("z~WIRE_X0_Y0_N0_I12"),
                                  RBF_EDGE_INFO_EXCEPTION(RBF_EDGE_INFO_EXCEPTION::CAPACITY_SIDE), &x2);
    ASSERT_TRUE(x1 != nullptr && x2 != nullptr);
    // Walked: the setup, then the two exceptions.
    const RTM_NC_CYCLE cycle{x2->get_id(), x1->get_id(), s};
    RTM_NC_PATHS paths;
    m_analyzer->get_path_for_negative_cycle(cycle, paths);
    EXPECT_TRUE(rtm_logged("Cycle path generation will start at position 2 (of 3)"));
    std::vector<const RBF_EDGE*> seen;
    for (const RTM_NC_PATH& p : paths)
        for (const ENTRY& e : p)
            if (e.is_exception_entry()) {
                // Collecting the constraints in path order shows two things at once: each
                // exception has exactly one entry, and they come in the order of the walk, x1
                // before x2, although the cycle lists x2 first.
                seen.push_back(e.m_constraints[ENTRY::NODE_SLOT]);
                EXPECT_NE(text(e).find(" exception "), std::string::npos);
            }
    EXPECT_EQ(seen, (std::vector<const RBF_EDGE*>{x1, x2}));

    // An exception without its side record cannot say which way to fill.
    // (Over q2's slot, where no exception lies already.)
    const unsigned long bare =
        add(rdg("q2").get_src_node_id(), rdg("q2").get_dst_node_id(), 0, RBF_EDGE::EXCEPTION, rdg_edge("q2"));
    // Had the graph answered with one of the exceptions that exist already, the constraint would
    // have a side record and the check below would test nothing.
    ASSERT_NE(edge(bare), x1);
    ASSERT_NE(edge(bare), x2);
    EXPECT_EQ(rtm_internal_error([&] {
                  m_analyzer->get_path_for_negative_cycle({bare, s}, paths);
              }),
              "rbf_edge_info->is_exception()");
}
TEST_F(RtmNcAnalyzer, RetimingOnlyEdgesReadTheSlackOfTheEdgesAfterThem)
{
    const RTM_NETLIST* rtm = view()->get_rtm_netlist();
    auto edge_between = [&](const std::string& src, const std::string& dst) {
        // Edge ids can have gaps, so a null edge is passed over. A pair of names without an edge
        // between them is recorded as a failure and gives a null handle.
        for (int id = 0; id < rtm->get_num_edges(); ++id)
            if (const RTM_EDGE* e = rtm->find_edge(id)) {
                const RNL_EDGE_P h(e);
                if (h.get_src_node(view()) == node(src) && h.get_dst_node(view()) == node(dst)) return h;
            }
        ADD_FAILURE() << src << " => " << dst;
        return RNL_EDGE_P();
    };
    // What get_wc_slack() gives when no constrained edge follows; the edge towards the output z
    // shows it below.
    const int invalid = static_cast<int>(0x80000001u);
    for (bool setup : {true, false}) {
        // The cache is keyed by the edge's id alone and does not say whether a value is for setup
        // or for hold. One cache must therefore serve one kind of analysis only, and each round
        // gets a new one.
        RTM_NC_ANALYZER::SLACK_CACHE cache;
        // Two retiming-only edges before q2's input edge read its slack.
        const RNL_EDGE_P host_backed = edge_between("q2|d", "q2");
        // This edge has a timing edge behind it and so a slack of its own, while the edge from
        // q1|q to its driver has none and must take its value from further on.
        ASSERT_NE(host_backed.get_tdb_edge(view()), nullptr);
        const int expected = m_analyzer->get_wc_slack(host_backed, setup, cache);
        ASSERT_NE(expected, invalid);
        const RNL_EDGE_P first = edge_between("q1|q", "q1~DRIVER_X1_Y0_N0_I3");
        ASSERT_EQ(first.get_tdb_edge(view()), nullptr);
        EXPECT_EQ(m_analyzer->get_wc_slack(first, setup, cache), expected);
        // The answer is stored under the id of the edge that was asked for, not only under the
        // edge that the slack came from.
        EXPECT_EQ(cache.at(first.get_id()), expected);
        // Unconstrained edges after it count for nothing.
        const RNL_EDGE_P to_output = edge_between("q3~DRIVER_X1_Y0_N0_I9", "z|in[0]");
        EXPECT_EQ(m_analyzer->get_wc_slack(to_output, setup, cache), invalid);
        // A cached value is the answer.
        cache[to_output.get_id()] = 17;
        // 17 is not a value the search could have given, as the line before the overwrite showed:
        // the cache is consulted first and its content is not checked again.
        EXPECT_EQ(m_analyzer->get_wc_slack(to_output, setup, cache), 17);
    }
}

TEST_F(RtmNcAnalyzer, AHoldPathUnderTheSetupPathLeavesItsSiteUnusable)
{
    // Setup and hold over the path from q9 to q10: its one routing register
    // site can serve neither, and the backward copy of the path goes.
    open(s_spilled_chain_blif, BLIF_PLACEMENT_FILE_ORDER);
    const unsigned long s = setup("q9", "q10");
    RBF_EDGE* hold = nullptr;
    cg().add_hold_constraint(rdg("q9").get_drix_slot_id(), rdg("q10").get_drix_slot_id(), RBF_EDGE::STATIC_HOLD, 1, 0,
                             -5, 0, &hold);
    ASSERT_NE(hold, nullptr);
    ASSERT_EQ(hold->get_weight(), -1);
    // The two basic constraints stand for the slots of q10 and q9, with the registers now in them
    // as weight. They link the setup's end to the hold's beginning and the hold's end back to the
    // setup's beginning; without them the cycle would not close.
    const unsigned long basic_q10 = add(rdg("q10").get_src_node_id(), rdg("q10").get_dst_node_id(),
                                        rdg("q10").get_reg_count(), RBF_EDGE::BASIC, rdg_edge("q10"));
    const unsigned long basic_q9 = add(rdg("q9").get_src_node_id(), rdg("q9").get_dst_node_id(),
                                       rdg("q9").get_reg_count(), RBF_EDGE::BASIC, rdg_edge("q9"));
    // Walked: the setup, q10's slot, the hold, q9's slot.
    const RTM_NC_CYCLE cycle{basic_q9, hold->get_id(), basic_q10, s};
    // From position 1 the walk is 1, 0, 3, 2: the hold, the slot of q9, the setup, the slot of
    // q10. The setup would also qualify as a start, but a short kind in front of a basic
    // constraint comes before it.
    EXPECT_EQ(m_analyzer->compute_starting_edge(cycle), 1);  // the hold, before a basic constraint
    RTM_NC_PATHS paths;
    EXPECT_EQ(m_analyzer->get_path_for_negative_cycle(cycle, paths), RTM_CHAIN::PATH_LIMIT_TYPE);
    // The hold and the setup cover the same nodes, so the backward path is dropped as in
    // mark_simple_short_path_as_arch_limit(), and the type becomes a path limit although the cycle
    // has four constraints.
    ASSERT_EQ(paths.size(), 1u);
    const std::string wire = s_spilled_wire;
    EXPECT_EQ(names(paths[0]),
              (std::vector<std::string>{"q9", "q9|q", "q9~DRIVER_X1_Y0_N0_I21", wire, "q10|d", "q10"}));
    for (const ENTRY& e : paths[0]) {
        EXPECT_TRUE(e.m_is_long);
        EXPECT_FALSE(e.is_on_bwd_path());
        // The hold's stretch also covers the register pins and the driver, but the routing
        // register site is the only node that a register could have used, so the mark must be on
        // it and on no other entry.
        EXPECT_EQ(e.m_is_unusable, e.get_rnl_node() == node(wire));
    }
}
