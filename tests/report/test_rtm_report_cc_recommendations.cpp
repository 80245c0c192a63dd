// The recommendations table of a critical chain, the cut-transfer keeper
// search, and the don't-touch entries of a limiting constraint.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "host/khd/khd.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/recommendations/rtm_recommendation.h"
#include "rtm/report/rtm_report.h"
#include "rtm/report/rtm_report_dont_touch_entries.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using INFO = RTM_REPORT::RTM_CRITICAL_CHAIN_INFO;
using ROWS = std::vector<std::string>;
using S = RTM_REPORT_STRINGS;
using REC = RTM_RECOMMENDATION;

// Only column 0 is read, so rows with more cells lose the rest here. Row 0 is the title row, which
// is why expected lists that cover a whole table begin with "Recommendation".
ROWS l_rows(const RDB_TABLE_OBJECT& table)
{
    ROWS out;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) out.push_back(table.get_cell_text(r, 0));
    return out;
}

// The rows from `first` on.
ROWS l_tail(const ROWS& rows, size_t first) { return ROWS(rows.begin() + static_cast<long>(first), rows.end()); }

// Fixture for the report tests. Expected names come from the report's own naming helpers, so the
// tests pin row order, wording, indentation and merging of repeats rather than the spelling of a
// node name.
class RtmCcRecommendations : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    // The snapshot name is set on the design reached through the global root, so it outlives one
    // fixture. Resetting it here also covers a test that leaves early through a fatal ASSERT while
    // "skyhop" is set.
    ~RtmCcRecommendations() override { KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name("placed"); }

    RTM_REPORT& report() { return *state().report(); }
    const RTM_DRIX_SLOT_MGR& slot_mgr() { return *state().drix_slot_mgr(); }
    std::string reported(RNL_NODE_P node) { return rtm_get_instance_based_string_for_node(node, slot_mgr(), true); }

    // Walks the dual edges and returns the first register keeper whose netlist name equals `name`.
    // A miss is recorded as a non-fatal failure and gives an empty node, so the calling test keeps
    // running with it.
    RNL_NODE_P reg(const std::string& name)
    {
        const RTM_DUAL_GRAPH& dual = *state().dual_graph();
        for (uint32_t id = 0; id < dual.get_num_edges(); ++id) {
            const RNL_NODE_P k = dual.get_edge(id).get_keeper_node(slot_mgr());
            if (k.is_present() && k.is_reg() && k.get_string_name(state().rnl_netlist()) == name) return k;
        }
        ADD_FAILURE() << "no register " << name;
        return RNL_NODE_P();
    }
    const CDB_ATOM_NODE* atom(RNL_NODE_P node) { return state().rnl_netlist()->get_atom_from_node(node); }

    // The table of the chain; the rows written before an internal error
    // stay readable through `error`.
    ROWS build(const INFO& info, bool user_preserve = false, std::string* error = nullptr)
    {
        // `table` is captured by reference and filled as an out parameter. When the build stops in
        // an internal error the pointer set so far is kept, and the partial table can still be
        // read and freed below.
        RDB_TCL_TABLE_OBJECT* table = nullptr;
        const std::string e =
            rtm_internal_error([&] { report().build_cc_recommendations_table(table, info, user_preserve); });
        // A caller that passes `error` takes over the check of the message. Without it, an
        // internal error fails the test here.
        if (error != nullptr)
            *error = e;
        else
            EXPECT_EQ(e, "<no internal error>");
        // Ownership of the table passes to the caller of the report function, so it is held before
        // the early return. A null table gives an empty row list.
        std::unique_ptr<RDB_TCL_TABLE_OBJECT> owned(table);
        if (owned == nullptr) return {};
        EXPECT_EQ(owned->get_name(), RDB_RTM_RECOMMENDATIONS_TBL);
        return l_rows(*owned);
    }

    // A joint point on `node` held by a constraint of `type` at its slot.
    void add_joint_point(INFO& info, RNL_NODE_P node, const RBF_EDGE* constraint)
    {
        // The entry stores only the address of the constraint, so the caller's RBF_EDGE has to
        // stay alive until build() has run.
        RTM_NC_PATH_ENTRY entry(node);
        entry.m_constraints[0] = constraint;
        // The number is taken before the push, while the size is still the old one: the first
        // joint point gets 0 + 1 = 1, the second 1 + 1 = 2. The hash and the list must both hold
        // the entry, as the last case of JointPointHeadings shows.
        info.m_path_entry_to_join_point_hash[entry] = static_cast<int>(info.m_joint_points.size()) + 1;
        info.m_joint_points.push_back(entry);
    }
    // Makes a constraint edge of the wanted type from the node's own dual edge: same source, same
    // destination, and that edge's id as the first edge id. This ties the constraint to the node's
    // slot. A negative result of find_edge() means the node has no dual edge.
    RBF_EDGE constraint_at(RNL_NODE_P node, RBF_EDGE::EDGE_TYPE type)
    {
        const RTM_DUAL_GRAPH& dual = *state().dual_graph();
        const int edge_id = dual.find_edge(node);
        EXPECT_GE(edge_id, 0);
        const RDG_EDGE& e = dual.get_edge(static_cast<unsigned int>(edge_id));
        RBF_EDGE c;
        c.set_record(e.get_src_node_id(), e.get_dst_node_id(), 0, type, static_cast<uint32_t>(edge_id),
                     RBF_EDGE::INVALID_ID, 0);
        return c;
    }
};

}  // namespace

TEST_F(RtmCcRecommendations, ChainTypeAdviceAndNumbering)
{
    const std::string head = "The critical chain is limited by: ";
    struct CASE
    {
        RTM_CHAIN::TYPE type;
        // `global` lists p1's atom as a global net driver, `cross` lists p1 as a cross-partition
        // node, `skyhop` picks the snapshot name, and `preserve` is handed to the build as
        // `user_preserve`.
        bool global, cross, skyhop, preserve;
        ROWS expected;  // the rows after the title, the limit row and the empty row
    };
    // Numbers appear only when there is more than one piece of advice. An insufficient-registers
    // chain alone has plain text, while a global driver in front of it turns the two into "1) "
    // and "2) ".
    const std::string global1 = std::string("1) ") + S::GLOBAL_SIGNAL_RECOMMENDATION;
    // Advice comes in a set order: skyhop first, then the global signal, then the chain type's own
    // text. Link rows carry no number, so the fifth case counts 1, 2, 3 over six rows. The short
    // and long path texts share one cell and count as one piece of advice.
    const CASE cases[] = {
        {RTM_CHAIN::LACK_REG_TYPE,
         false,
         false,
         false,
         false,
         {S::LONG_PATH_RECOMMENDATION_STRING, S::INSUFFICIENT_REGISTERS_LINK}},
        {RTM_CHAIN::SHORT_LONG_TYPE,
         false,
         false,
         false,
         false,
         {std::string(S::LONG_PATH_RECOMMENDATION_STRING) + S::SHORT_PATH_RECOMMENDATION_STRING,
          S::SHORT_PATH_LONG_PATH_LINK}},
        {RTM_CHAIN::RETIMING_DEPENDENCY_TYPE,
         true,
         false,
         false,
         false,
         {global1, std::string("2) ") + S::LOOP_RECOMMENDATION_STRING, S::LOOPS_LINK}},
        {RTM_CHAIN::RTL_LOOP_TYPE,
         false,
         false,
         true,
         true,
         {std::string("1) ") + S::SKYHOP_DO_RECOMMENDATIONS_STRING, S::SKYHOP_STEPS_HAS_USER_PRESERVE,
          S::SYNTHESIS_ATTRIBUTES_LINK, std::string("2) ") + S::RTL_LOOP_RECOMMENDATION_STRING, S::LOOPS_LINK}},
        {RTM_CHAIN::LACK_REG_TYPE,
         true,
         false,
         true,
         true,
         {std::string("1) ") + S::SKYHOP_DO_RECOMMENDATIONS_STRING, S::SKYHOP_STEPS_HAS_USER_PRESERVE,
          S::SYNTHESIS_ATTRIBUTES_LINK, std::string("2) ") + S::GLOBAL_SIGNAL_RECOMMENDATION,
          std::string("3) ") + S::LONG_PATH_RECOMMENDATION_STRING, S::INSUFFICIENT_REGISTERS_LINK}},
        {RTM_CHAIN::PATH_LIMIT_TYPE, false, false, false, false, {S::ARCH_LIMIT_NO_REG_RECOMMENDATION_STRING}},
        {RTM_CHAIN::PATH_LIMIT_TYPE,
         false,
         true,
         false,
         false,
         {S::ARCH_LIMIT_CROSS_PARTITION_TRANSFER_RECOMMENDATION_STRING}},
    };
    const RNL_NODE_P p1 = reg("p1");
    for (const CASE& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // Set on every pass, before the build, so that a "skyhop" case does not leak into the next
        // one.
        KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(c.skyhop ? "skyhop" : "placed");
        INFO info;
        info.m_chain_type = c.type;
        if (c.global) info.m_global_net_driver_atoms.push_back(atom(p1));
        if (c.cross) info.m_cross_partition_nodes.push_back(p1);
        const ROWS rows = build(info, c.preserve);
        // Has to be fatal: the iterator ranges below would run past the end of a shorter list.
        // More rows than expected are allowed, because global drivers and cross-partition nodes
        // also add sections of their own after the advice.
        ASSERT_GE(rows.size(), 3u + c.expected.size());
        std::string name;
        report().get_nc_type_str_from_enum(c.type, name);
        EXPECT_EQ(ROWS(rows.begin(), rows.begin() + 3), (ROWS{"Recommendation", head + name, ""}));
        EXPECT_EQ(ROWS(rows.begin() + 3, rows.begin() + 3 + static_cast<long>(c.expected.size())), c.expected);
    }
    KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name("placed");
    // An info whose chain type was left at its default gives the title row and nothing else.
    INFO none;
    EXPECT_EQ(build(none), ROWS{"Recommendation"});
    INFO bad;
    // 9 is a value the report has no name for. The build must stop with an internal error that
    // quotes the number rather than write a limit row.
    bad.m_chain_type = static_cast<RTM_CHAIN::TYPE>(9);
    std::string error;
    build(bad, false, &error);
    EXPECT_EQ(error, "I don't know NC type 9");
}

TEST_F(RtmCcRecommendations, BlockBoundaryAndDomainSectionsInOrder)
{
    const RNL_NODE_P p1 = reg("p1"), p2 = reg("p2"), q1 = reg("q1");
    INFO info;
    info.m_chain_type = RTM_CHAIN::PATH_LIMIT_TYPE;
    // The same atom through two nodes is one block; a flip-flop is neither
    // DSP kind, so its link row holds one empty cell.
    info.m_unregistered_dsp_nodes = {p2, p1, p2};
    // This section is fixed text: the register makes it appear, but its name is not printed.
    info.m_no_clock_regs = {p1};
    // The boundary, global driver and cross-partition lists each hold a repeat, and each node or
    // atom is expected once. The boundary list {p1, p1, p2} gives the two rows p1, p2.
    info.m_boundary_ports = {p1, p1, p2};
    info.m_global_net_driver_atoms = {atom(q1), atom(q1)};
    info.m_cross_partition_nodes = {p2, p2};
    info.m_has_domain_boundary = true;
    // Left out of a Path Limit chain.
    info.m_synchronizer_regs = {p1};
    info.m_required_regs = {p1};
    // The don't-touch joint point is left out of this chain type too: no "Retiming Restrictions
    // at" heading is expected below, although p2 has both a constraint and a number.
    RBF_EDGE dt = constraint_at(p2, RBF_EDGE::DONT_TOUCH);
    add_joint_point(info, p2, &dt);

    const ROWS rows = build(info);
    // DSP blocks are written in ascending atom id, not in list order, which was p2, p1, p2. The
    // swap builds that order without assuming which register has the lower id.
    std::vector<const CDB_ATOM_NODE*> dsp = {atom(p1), atom(p2)};
    if (dsp[1]->get_id() < dsp[0]->get_id()) std::swap(dsp[0], dsp[1]);
    const std::string name_p1 = report().get_atom_name_from_keeper(p1, slot_mgr());
    const std::string name_p2 = report().get_atom_name_from_keeper(p2, slot_mgr());
    // The comparison starts at row 3, behind the title, the limit row and the empty row. Global
    // and cross-partition advice together are two pieces, hence the numbers.
    ROWS expected = {"1) " + std::string(S::GLOBAL_SIGNAL_RECOMMENDATION),
                     std::string("2) ") + S::ARCH_LIMIT_CROSS_PARTITION_TRANSFER_RECOMMENDATION_STRING, ""};
    // The heading, path, advice and empty link cell repeat for each block. The pipelining link
    // that opens `rest` is written once, after the last block.
    for (const CDB_ATOM_NODE* a : dsp) {
        expected.push_back("Retiming Restriction: Not fully registered DSP");
        expected.push_back("  " + a->get_string_hpath());
        expected.push_back("    Insert more pipeline stages at the inputs and outputs of the DSP block(s) to allow "
                           "better register packing.");
        expected.push_back("");
    }
    // Pins the section order: no clock, boundary ports, global routing, cross partition, domain
    // boundary. A text with "\n" in it is still one cell and so one row. The global driver is
    // printed by its atom's hierarchical path, the other sections use the keeper's atom name.
    const ROWS rest = {S::TESSO_PIPELINING_LINK,
                       "",
                       "Tesso-registers labeled with \"No Clock\" are outside of the clock region",
                       " Compare its path with respect to clock regions on the Plandrex",
                       " Increase size of clock region to include sectors along the path",
                       "",
                       "Retiming Restriction: Boundary Port Restriction",
                       " Unable to retime across boundary ports:",
                       "   " + name_p1,
                       "   " + name_p2,
                       "",
                       "Retiming Restriction: Global Routing Restriction",
                       " Node belongs to a net using global routing resources, and cannot be retimed.\n If the "
                       "associated node is on a data path, consider applying the Telvora setting GLOBAL_SIGNAL OFF to "
                       "demote it to local routing",
                       "   " + atom(q1)->get_string_hpath(),
                       "",
                       "Retiming Restriction: Cross Partition Transfer Restriction",
                       " Unable to retime across nodes involved in cross-partition transfers:",
                       "   " + name_p2,
                       "",
                       S::DOMAIN_BOUNDARY_RECOMMENDATION,
                       S::DOMAIN_BOUNDARY_LINK};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(l_tail(rows, 3), expected);
}

TEST_F(RtmCcRecommendations, ShiftRegisterOldIpAndPowerUpSections)
{
    const RNL_NODE_P p1 = reg("p1"), p2 = reg("p2");
    INFO info;
    info.m_chain_type = RTM_CHAIN::LACK_REG_TYPE;
    // Unlike the boundary lists, this one is not merged: p2 given twice is written twice, so `sr`
    // stands twice in `shift`.
    info.m_kelshift_taps_keepers = {p2, p2};
    // This list and the next one add rows only while RTM_REPORT_CRITICAL_CHAIN_SLOW_KELMAR_IPS is
    // on. The first block below leaves them filled and expects no IP section.
    info.m_lpm_deprecated_nodes = {p1};
    info.m_slowfifo_keepers = {p2};
    RTM_REPORT::RTM_POWER_UP_FAILURE_INFO forward;
    forward.m_node = p1;
    // This flag makes the entry a forward failure, which names its own node p1. The other entry
    // counts as backward and names its support keepers instead, so p2 is not printed in the
    // power-up section.
    forward.m_src_is_host = true;
    RTM_REPORT::RTM_POWER_UP_FAILURE_INFO backward;
    backward.m_node = p2;
    // Support keepers are not merged either: p1 listed twice gives two equal rows.
    backward.m_support_keepers = {p1, p1};
    info.m_power_up_restrictions = {forward, backward};
    // The blocks below write through this pointer, so a null one has to end the test here.
    ASSERT_NE(state().ksf(), nullptr);

    const std::string sr = "  " + report().get_kelshift_taps_name(p2, slot_mgr());
    const ROWS shift = {"",
                        "Retiming Restriction: The following registers were packed into inferred kelshift_taps "
                        "Modulith:",
                        " Disabling shift register recognition may improve performance",
                        "  See 'Registers Packed Info Inferred Moduliths' (Synthesis Report)",
                        sr,
                        sr};
    const std::string keeper_p1 = "   " + report().get_atom_name_from_keeper(p1, slot_mgr());
    // Only the advice row depends on m_allow_power_up_dont_care: off suggests turning the global
    // setting on, on suggests a change at the register. The other rows stay the same.
    auto power_up = [&](const char* advice) {
        return ROWS{"",
                    "Retiming Restriction: Power-Up Restriction",
                    advice,
                    "  Unable to retime registers forward while preserving register power-up state:",
                    "  Unable to retime forward across " + p1.get_string_name(state().rnl_netlist()) +
                        " while preserving register power-up states",
                    "  Unable to retime registers backward while preserving register power-up state:",
                    keeper_p1,
                    keeper_p1,
                    S::INITIAL_POWERUP_CONDITIONS_LINK};
    };
    const char* const turn_on =
        " Use Telvora setting ALLOW_POWER_UP_DONT_CARE ON to allow retiming optimizations to improve performance";
    const char* const remove = " Remove power-up initial conditions from the register\n or apply Telvora setting "
                               "IGNORE_REGISTER_POWER_UP_INITIALIZATION ON to the register";
    {
        state().ksf()->m_allow_power_up_dont_care = false;
        ROWS expected = shift;
        const ROWS p = power_up(turn_on);
        expected.insert(expected.end(), p.begin(), p.end());
        // Five rows come first for this chain: title, limit, empty, advice and link. The sections
        // therefore start at row 5 with their own empty row.
        EXPECT_EQ(l_tail(build(info), 5), expected);
    }
    {
        // The link row opens the synthesis report section.
        RDB_TCL_TABLE_OBJECT* table = nullptr;
        // Called directly because build() keeps only the cell text, and this check needs the cell
        // object itself.
        report().build_cc_recommendations_table(table, info, false);
        std::unique_ptr<RDB_TCL_TABLE_OBJECT> owned(table);
        // Row 8 is the synthesis report row: five leading rows, then the empty row 5, the heading
        // 6 and the advice 7. The cast gives null if the cell is plain text without a command.
        const auto* link = dynamic_cast<const RDB_TABLE_TCL_CMD_ELEMENT*>(owned->get_cell(8, 0));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->get_command(), "rpwq_open_report_section \"Registers Packed Into Inferred Moduliths\"");
    }
    {
        state().ksf()->m_allow_power_up_dont_care = true;
        // The option must stay on for the whole block, as build() is called near its end.
        SCOPED_OPTION<RTM_CFG_BOOL> ips(CFG::RTM_REPORT_CRITICAL_CHAIN_SLOW_KELMAR_IPS, true);
        ROWS expected = shift;
        // The IP sections sit between the shift registers and the power-up section. The FIFO part
        // follows the first one without an empty row, and its heading has no colon.
        const ROWS ip = {"",
                         "Deprecated Zentu KVR IP:",
                         " An old IP module may be limiting performance.\n  See the Synthesis report messages for "
                         "inferred modulith information.\n  Consider using the new kelmar_fxp_functions IP that has "
                         "been optimized for Draveline architectures",
                         "  " + report().get_deprecated_lpm_name(p1, slot_mgr()),
                         "Deprecated Zentu KVR IP",
                         " An old IP module may be limiting performance.\n  Consider using the new FIFO IP modules "
                         "that have been optimized for Draveline architectures",
                         "  " + report().get_slowfifo_name(p2, slot_mgr())};
        expected.insert(expected.end(), ip.begin(), ip.end());
        const ROWS p = power_up(remove);
        expected.insert(expected.end(), p.begin(), p.end());
        EXPECT_EQ(l_tail(build(info), 5), expected);
        // Puts the flag back to the value the first block worked with.
        state().ksf()->m_allow_power_up_dont_care = false;
    }
}

TEST_F(RtmCcRecommendations, JointPointHeadings)
{
    const RNL_NODE_P p1 = reg("p1"), p2 = reg("p2");
    RBF_EDGE setup = constraint_at(p1, RBF_EDGE::SETUP);
    RBF_EDGE vlat = constraint_at(p2, RBF_EDGE::VLAT_LIMIT);
    RBF_EDGE dt = constraint_at(p2, RBF_EDGE::DONT_TOUCH);
    // What this chain type gives with no sections at all. Its five rows are also the offset that
    // l_tail() skips in other tests with the same chain.
    const ROWS base = {"Recommendation", "The critical chain is limited by: Insufficient Registers", "",
                       S::LONG_PATH_RECOMMENDATION_STRING, S::INSUFFICIENT_REGISTERS_LINK};
    {
        // A setup constraint adds nothing; an entry without constraint neither.
        INFO info;
        info.m_chain_type = RTM_CHAIN::LACK_REG_TYPE;
        add_joint_point(info, p1, &setup);
        // This entry has no number in the hash, and unlike the don't-touch entry at the end of the
        // test it raises no internal error.
        info.m_joint_points.push_back(RTM_NC_PATH_ENTRY(p2));
        EXPECT_EQ(build(info), base);
    }
    struct CASE
    {
        // `numbered` decides whether p2 has a register number, `heading` is the expected first
        // line of the section, and `stop` is the text rtm_internal_error() must return.
        RBF_EDGE* constraint;
        bool numbered;
        std::string heading;
        const char* stop;
    };
    const CASE cases[] = {
        // A slot without a record: the reason visitor has nothing to write.
        {&dt, true, "Retiming Restrictions at Register #4:", "<no internal error>"},
        {&dt, false, "Retiming Restrictions at:", "<no internal error>"},
        // No latency kind at the node: the heading stands alone.
        {&vlat, true, "Add additional pipeline stages at Register #4:", "<no internal error>"},
        {&vlat, false, "Add additional pipeline stages at:", "<no internal error>"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.heading);
        // The numbers live in the report, not in the info, so those of the last pass have to go
        // first.
        report().register_numbers().clear();
        // The map is keyed by register name. With "other" it is not empty but lacks p2, and the
        // heading must then fall back to the form without "Register #4".
        report().register_numbers()[c.numbered ? p2.get_string_name(state().rnl_netlist()) : "other"] = 4;
        INFO info;
        info.m_chain_type = RTM_CHAIN::LACK_REG_TYPE;
        add_joint_point(info, p2, c.constraint);
        std::string error;
        const ROWS rows = build(info, false, &error);
        EXPECT_EQ(error, c.stop);
        ROWS expected = base;
        // A joint point adds an empty row, the heading and the node's name indented by one space.
        // Nothing follows here, as no reason or latency is recorded for p2.
        expected.insert(expected.end(), {"", c.heading, " " + reported(p2)});
        EXPECT_EQ(rows, expected);
    }
    {
        // A joint point without a node: the heading and an empty name.
        INFO info;
        info.m_chain_type = RTM_CHAIN::LACK_REG_TYPE;
        // For an empty node only the indent of the name row is left, a single space.
        add_joint_point(info, RNL_NODE_P(), &dt);
        std::string error;
        const ROWS rows = build(info, false, &error);
        EXPECT_EQ(error, "<no internal error>");
        EXPECT_EQ(l_tail(rows, 5), (ROWS{"", "Retiming Restrictions at:", " "}));
    }
    report().register_numbers().clear();
    INFO unnumbered;
    unnumbered.m_chain_type = RTM_CHAIN::RTL_LOOP_TYPE;
    RTM_NC_PATH_ENTRY entry(p2);
    entry.m_constraints[0] = &dt;
    // Pushed by hand rather than through add_joint_point(), so the hash has no number for it. The
    // build must stop at its own check instead of printing a made-up number.
    unnumbered.m_joint_points.push_back(entry);
    std::string error;
    build(unnumbered, false, &error);
    EXPECT_EQ(error, "critical_chain_info.m_path_entry_to_join_point_hash.exists(joint_point)");
}

TEST_F(RtmCcRecommendations, RetimingOffRegisterGetsItsRestrictionSection)
{
    // ALLOW_REGISTER_RETIMING off on p2 and a chain whose joint point at p2
    // is held by the don't-touch: the section heads with p2's number and
    // name, and the slot's reasons come from the reason visitor.
    const RNL_NODE_P p2 = reg("p2");
    const RTM_DUAL_GRAPH& dual = *state().dual_graph();
    const RDG_EDGE& edge = dual.get_edge(static_cast<unsigned int>(dual.find_edge(p2)));
    // The slot id is read from the same dual edge that constraint_at() uses, so the record and the
    // constraint meet at one slot. Without a record there, the section would end after the name,
    // as in JointPointHeadings.
    RTM_DONT_TOUCH retiming_off(17, edge.get_drix_slot_id());
    // The record must be in the manager before build() runs, since the reasons are looked up while
    // the table is written.
    state().dont_touch_mgr()->add_dont_touch(retiming_off);
    report().register_numbers()[p2.get_string_name(state().rnl_netlist())] = 2;
    RBF_EDGE dt = constraint_at(p2, RBF_EDGE::DONT_TOUCH);
    INFO info;
    info.m_chain_type = RTM_CHAIN::RETIMING_DEPENDENCY_TYPE;
    add_joint_point(info, p2, &dt);
    const ROWS rows = build(info);
    // The reason is indented by two spaces, one more than the register name it belongs to.
    EXPECT_EQ(l_tail(rows, 5), (ROWS{"", "Retiming Restrictions at Register #2:", " " + reported(p2),
                                     std::string("  ") + REC::REASON_STR[REC::RETIMING_OFF]}));
}

TEST_F(RtmCcRecommendations, RamWithoutEccAdviceGetsThePipeliningAdvice)
{
    // A block without ECC (here a flip-flop, as the stand-in's RAM checks go
    // by the atom) gets the pipelining advice, its report link and the
    // section's closing link; the same atom through two nodes is written once.
    INFO info;
    info.m_chain_type = RTM_CHAIN::LACK_REG_TYPE;
    const RNL_NODE_P p1 = reg("p1");
    info.m_unregistered_ram_nodes = {p1, p1};
    const ROWS rows = build(info);
    // Found by its text rather than by a fixed row. Stepping back by one is valid because row 0 is
    // the title and cannot be this heading.
    const auto first = std::find(rows.begin(), rows.end(), "Retiming Restriction: Not fully registered RAM");
    ASSERT_NE(first, rows.end());
    EXPECT_EQ(*(first - 1), "");
    // Running to the end of the table also pins that no other section follows this one.
    const ROWS section(first, rows.end());
    EXPECT_EQ(section, (ROWS{"Retiming Restriction: Not fully registered RAM", "  " + atom(p1)->get_string_hpath(),
                             "    Insert more pipeline stages after the RAM block to allow better register packing.",
                             "    Review Fitter Report: RAM Summary", S::TESSO_PIPELINING_LINK}));
}

TEST_F(RtmCcRecommendations, DontTouchEntriesOfOtherConstraintsAndHostEnds)
{
    const RNL_NODE_P p2 = reg("p2");
    RDB_TCL_TABLE_OBJECT* table = rdb_create_rdb_tcl_table(RDB_RTM_RECOMMENDATIONS_TBL);
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> owned(table);
    // The title row makes 1 the starting count, and the checks below use it to tell that nothing
    // was written.
    table->add_string_row("Recommendation", RDB_ROW_END);
    // A null constraint is accepted and writes nothing, just like the setup constraint after it.
    report().build_dont_touch_entries_for_constraint(nullptr, p2, table);
    RBF_EDGE setup = constraint_at(p2, RBF_EDGE::SETUP);
    report().build_dont_touch_entries_for_constraint(&setup, p2, table);
    EXPECT_EQ(table->get_number_of_rows(), 1u);

    const uint32_t host = state().dual_graph()->get_host_node_id();
    RBF_EDGE both_host;
    // One end of a constraint is normally the host and the other the node to report on. With the
    // host at both ends no such node is left, which the function checks.
    both_host.set_record(host, host, 0, RBF_EDGE::DONT_TOUCH, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, 0);
    EXPECT_EQ(rtm_internal_error([&] { report().build_dont_touch_entries_for_constraint(&both_host, p2, table); }),
              "node_id != host_id");
    RBF_EDGE beyond;
    // Node ids start at 0, so get_num_nodes() is the first id out of range. With 10 nodes the last
    // valid id is 9, and 10 must fail the bound check.
    beyond.set_record(host, state().dual_graph()->get_num_nodes(), 0, RBF_EDGE::SYNCHRONIZER_FW_ONLY,
                      RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, 0);
    EXPECT_EQ(rtm_internal_error([&] { report().build_dont_touch_entries_for_constraint(&beyond, p2, table); }),
              "node_id < static_cast<RDG_NODE_ID>(m_nodes.size())");

    // A variable-latency constraint on a node without latency kinds writes
    // nothing; with one, the latency recommendation reads the node's
    // variable-latency record, which this hand-marked node lacks.
    const RDG_EDGE& own =
        state().dual_graph()->get_edge(static_cast<unsigned int>(state().dual_graph()->find_edge(p2)));
    RBF_EDGE vlat;
    // With the host as source, the destination is the node whose latency kinds are examined. No
    // slot is involved, since both edge ids are invalid.
    vlat.set_record(host, own.get_dst_node_id(), 0, RBF_EDGE::VLAT_LIMIT, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID,
                    0);
    report().build_dont_touch_entries_for_constraint(&vlat, p2, table);
    EXPECT_EQ(table->get_number_of_rows(), 1u);
    state().dual_graph()->get_node(own.get_dst_node_id()).set_variable_latency_type(OUT_VLAT);
    EXPECT_EQ(rtm_internal_error([&] { report().build_dont_touch_entries_for_constraint(&vlat, p2, table); }),
              "m_vlat_node_to_vlat_info_node.exists(rdg_node_id)");
    // The count is still 1, so the failed check comes before any row is added.
    EXPECT_EQ(table->get_number_of_rows(), 1u);

    // A node constraint without a slot writes its heading first; a node
    // without a record adds nothing after it.
    const RDG_EDGE& edge =
        state().dual_graph()->get_edge(static_cast<unsigned int>(state().dual_graph()->find_edge(p2)));
    RBF_EDGE node_dt;
    // Both edge ids are invalid, so the constraint itself leads to no slot and only its
    // destination node can supply reasons.
    node_dt.set_record(host, edge.get_dst_node_id(), 0, RBF_EDGE::DONT_TOUCH, RBF_EDGE::INVALID_ID,
                       RBF_EDGE::INVALID_ID, 0);
    report().build_dont_touch_entries_for_constraint(&node_dt, RNL_NODE_P(), table);
    EXPECT_EQ(l_tail(l_rows(*table), 1), ROWS{"due to the following restrictions:"});
    // The joint point's own don't-touch slot wins over a constraint without one.
    RTM_DONT_TOUCH retiming_off(17, edge.get_drix_slot_id());
    state().dont_touch_mgr()->add_dont_touch(retiming_off);
    // The same constraint as before, now with p2 as the joint point. Its slot has a record by now,
    // so only the reason is added behind the heading in row 1, and no second heading.
    report().build_dont_touch_entries_for_constraint(&node_dt, p2, table);
    EXPECT_EQ(l_tail(l_rows(*table), 2), ROWS{std::string("  ") + REC::REASON_STR[REC::RETIMING_OFF]});
}

TEST_F(RtmCcRecommendations, RecordReasonAndClusterRows)
{
    RDB_TCL_TABLE_OBJECT* table = rdb_create_rdb_tcl_table(RDB_RTM_RECOMMENDATIONS_TBL);
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> owned(table);
    table->add_string_row("Recommendation", RDB_ROW_END);
    // Each reason is one row with one space of indent. Of these three only the asynchronous signal
    // reason brings a link, placed directly after it and before the next reason.
    rtm_add_dont_touch_reason_rows(*table, {REC::RETIMING_OFF, REC::DRIVES_ASYNCH_SIGNAL, REC::USER_PRESERVE});
    EXPECT_EQ(l_tail(l_rows(*table), 1),
              (ROWS{std::string(" ") + REC::REASON_STR[REC::RETIMING_OFF],
                    std::string(" ") + REC::REASON_STR[REC::DRIVES_ASYNCH_SIGNAL], S::RESET_STRATEGIES_LINK,
                    std::string(" ") + REC::REASON_STR[REC::USER_PRESERVE]}));

    RTM_DOMAIN_MGR dm;
    bool found = false;
    // Creates transfer 0 from clock 0 to clock 1, and the next call transfer 1 from clock 1 to
    // itself. Valid transfer ids are therefore 0 and 1, which the rows and the failing case below
    // rely on.
    dm.find_or_create_ct_index(0, 1, found);
    dm.find_or_create_ct_index(1, 1, found);
    const std::string c0 = RTM_DOMAIN_MGR::get_clock_name(0, true), c1s = RTM_DOMAIN_MGR::get_clock_name(1, true),
                      c1d = RTM_DOMAIN_MGR::get_clock_name(1, false);

    // Reason 27 alone: the first relationship (names only where set), then
    // the unanalyzed second.
    RTM_DONT_TOUCH one;
    one.m_types.set(RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_1);
    one.mutable_req_1().m_value = 300;
    // Only the destination is marked as set, so a "To" row is expected and no "From" row.
    one.mutable_req_1().m_has_dst = true;
    one.mutable_req_1().m_dst_name = "top|b";
    // A copy, so the types and values added below extend the first record and leave `one` with a
    // single relationship.
    RTM_DONT_TOUCH all = one;
    all.m_types.set(RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_2);
    all.mutable_req_2().m_value = 700;
    all.m_types.set(RTM_DONT_TOUCH::DT_CROSS_CLK_TRANSFER_COMB);
    all.mutable_cross_clk_info().m_cross_ct_id = 0;
    // Selects the word "fanouts" in the cross-clock row. Transfer id 0 supplies the two clock
    // names under it.
    all.mutable_cross_clk_info().m_is_fanout = true;
    all.m_types.set(RTM_DONT_TOUCH::DT_MULTI_CLK_TRANSFERS_COMB);
    // The order 1, 0 is deliberate test data: transfers are printed in list order, not sorted, so
    // clock 1 to clock 1 comes first.
    all.mutable_multi_ct_list().push_back(1);
    all.mutable_multi_ct_list().push_back(0);
    const std::string reqs = std::string(" ") + REC::REASON_STR[REC::CLUSTER_MULTIPLE_REQUIREMENTS];
    struct CASE
    {
        const RTM_DONT_TOUCH* record;
        ROWS expected;
    };
    const CASE cases[] = {
        {&one,
         {reqs, "  Timing Relationship #1 was 300 ps", "   To top|b",
          "  Timing Relationship #2 was an unanalyzed path"}},
        {&all,
         {reqs, "  Timing Relationship #1 was 300 ps", "   To top|b", "  Timing Relationship #2 was 700 ps",
          std::string(" ") + REC::REASON_STR[REC::CLUSTER_CROSS_CLOCK_TRANSFER],
          "  Cross-Clock transfer is found at the node's fanouts", "   SRC clock: " + c0, "   DST clock: " + c1d,
          std::string(" ") + REC::REASON_STR[REC::CLUSTER_MULTIPLE_CLOCK_TRANSFERS],
          " 2 clock transfers are found at fanin(s)/fanout(s) of this node",
          "  SRC clock: " + c1s + " --> DST clock: " + c1d, "  SRC clock: " + c0 + " --> DST clock: " + c1d}},
    };
    for (const CASE& c : cases) {
        // All cases append to one table, so the rows already there are counted first and skipped
        // in the comparison.
        const size_t before = table->get_number_of_rows();
        rtm_add_dont_touch_cluster_rows(*table, *c.record, dm);
        EXPECT_EQ(l_tail(l_rows(*table), before), c.expected);
    }
    RTM_DONT_TOUCH bad;
    bad.m_types.set(RTM_DONT_TOUCH::DT_MULTI_CLK_TRANSFERS_COMB);
    // Two transfers exist, so 2 is the first invalid id and must trip the range check.
    bad.mutable_multi_ct_list().push_back(2);
    EXPECT_EQ(rtm_internal_error([&] { rtm_add_dont_touch_cluster_rows(*table, bad, dm); }),
              "ct < domain_mgr.get_num_ct()");
}

TEST_F(RtmCcRecommendations, DontTouchRowOfASlot)
{
    const RNL_NODE_P p2 = reg("p2");
    RTM_DUAL_GRAPH& dual = *state().dual_graph();
    RDG_EDGE& edge = dual.get_edge(static_cast<unsigned int>(dual.find_edge(p2)));
    std::string text = "first";
    // A slot without a don't-touch record gives no row at all, not one with empty cells.
    EXPECT_EQ(report().build_dont_touch_row(text, edge), nullptr);
    RTM_DONT_TOUCH record(17, edge.get_drix_slot_id());
    state().dont_touch_mgr()->add_dont_touch(record);
    // The returned vector belongs to the caller. It holds three cells in order: the passed text,
    // the register's reported name and the record's text.
    std::unique_ptr<std::vector<RDB_TABLE_ELEMENT*>> row(report().build_dont_touch_row(text, edge));
    ASSERT_NE(row, nullptr);
    RDB_TCL_TABLE_OBJECT* table = rdb_create_rdb_tcl_table("rows");
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> owned(table);
    table->add_string_row("a", "b", "c", RDB_ROW_END);
    table->add_row(*row);
    EXPECT_EQ(table->get_cell_text(1, 0), "first");
    EXPECT_EQ(table->get_cell_text(1, 1), reported(p2));
    EXPECT_EQ(table->get_cell_text(1, 2), record.get_string(slot_mgr(), nullptr, nullptr, false));
}

namespace {

// Adds slack control for the cut-transfer search, where an edge counts as untimed when its slack
// is TDB_UNCONSTRAINED_SLACK.
class RtmCutTransferKeepers : public RtmCcRecommendations
{
protected:
    TDB_NETLIST& tdb() { return *state().tdb_netlist(); }
    // Every edge of the netlist gets the slack.
    void set_all_slacks(int slack)
    {
        // An id may have no edge behind it, so null results are skipped.
        for (int id = 0; id < tdb().get_edge_count(); ++id)
            if (TDB_EDGE* e = tdb().get_edge(id)) e->set_wc_slack(slack);
        // The retiming netlist keeps slacks of its own. Without this refresh it would still hold
        // the values from before the loop.
        state().rtm_netlist()->update_rtm_edge_wc_slacks_from_tdb();
    }
    void set_fanout_slacks(RNL_NODE_P node, int slack)
    {
        const RNL_EDGE_RANGE edges = node.fanouts(state().rnl_netlist());
        // The accessor hands out a const edge, and the cast is what allows the test to write the
        // slack.
        for (RNL_EDGE_ITER it = edges.first; it != edges.second; ++it)
            const_cast<TDB_EDGE*>((*it).get_tdb_edge(state().rnl_netlist()))->set_wc_slack(slack);
        state().rtm_netlist()->update_rtm_edge_wc_slacks_from_tdb();
    }
    std::vector<std::string> names(const std::vector<RNL_NODE_P>& nodes)
    {
        std::vector<std::string> out;
        for (const RNL_NODE_P n : nodes) out.push_back(n.get_string_name(state().rnl_netlist()));
        return out;
    }
};

}  // namespace

TEST_F(RtmCutTransferKeepers, OnlyKeepersBehindAnUntimedEdge)
{
    const RNL_NODE_P p1 = reg("p1");
    struct CASE
    {
        const char* what;
        bool all_untimed, p1_fanouts_untimed;
        std::vector<std::string> fanout, fanin;
    };
    const CASE cases[] = {
        {"all timed", false, false, {}, {}},
        {"untimed out of p1", false, true, {"p2"}, {}},
        // Backward only the data input is walked: the clock pin stays away.
        {"all untimed", true, false, {"p2"}, {"a"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewrites every slack first, so each case starts from a known state. The p1 override has
        // to come second, or this call would wipe it.
        set_all_slacks(c.all_untimed ? TDB_UNCONSTRAINED_SLACK : 0);
        if (c.p1_fanouts_untimed) set_fanout_slacks(p1, TDB_UNCONSTRAINED_SLACK);
        std::vector<RNL_NODE_P> fanout, fanin;
        // Fills two lists in one call: the keepers reached forward from p1 and those reached
        // backward. With untimed edges only at p1's outputs, just the forward list is filled.
        report().find_cut_transfer_keepers(p1, fanout, fanin);
        EXPECT_EQ(names(fanout), c.fanout);
        EXPECT_EQ(names(fanin), c.fanin);
    }
}

TEST_F(RtmCutTransferKeepers, RequiredRegisterAndSynchronizerSections)
{
    const RNL_NODE_P p1 = reg("p1"), p2 = reg("p2"), q1 = reg("q1");
    set_all_slacks(0);
    // Against an all-timed background, the path from p1 to p2 becomes the one cut transfer that
    // the required-register section has to list.
    set_fanout_slacks(p1, TDB_UNCONSTRAINED_SLACK);
    INFO info;
    info.m_chain_type = RTM_CHAIN::LACK_REG_TYPE;
    info.m_synchronizer_regs = {p2, p1, p2};
    // q1 has no untimed transfer: no row of its own.
    info.m_required_regs = {q1, p1, p1};
    // Synchronizers are merged and sorted by reported name, where DSP blocks go by atom id. The
    // input p2, p1, p2 becomes two rows.
    std::vector<RNL_NODE_P> sorted = {p1, p2};
    if (reported(p2) < reported(p1)) std::swap(sorted[0], sorted[1]);
    const ROWS expected = {
        "",
        "Retiming Restriction: Metastability Synchronizer",
        " Add additional pipeline stages to isolate the register(s), to allow retiming optimizations "
        "to improve performance\n or set Synchronization Register Chain Length to 1 if evaluating "
        "IP module performance",
        "  " + reported(sorted[0]),
        "  " + reported(sorted[1]),
        S::TESSO_PIPELINING_LINK,
        "",
        "Retiming Restriction: Required Register",
        " A register must be at this location because it is the source/destination of an "
        "asynchronous transfer\n (from an input PIN to a register, or from a register to an output "
        "PIN, or a transfer between asynchronous clock domains)",
        "  " + reported(p1),
        "  Add additional pipeline stages on these paths:",
        "    from " + reported(p1) + " to " + reported(p2),
        S::TESSO_PIPELINING_LINK};
    EXPECT_EQ(l_tail(build(info), 5), expected);
    // With q1 alone the heading, its explanation and the link are still written, only the register
    // rows are missing. The synchronizer section is still in front, hence the look at the last
    // four rows, and expected[8] is the explanation.
    info.m_required_regs = {q1};
    const ROWS heading_only = build(info);
    EXPECT_EQ(l_tail(heading_only, heading_only.size() - 4),
              (ROWS{"", "Retiming Restriction: Required Register", expected[8], S::TESSO_PIPELINING_LINK}));
}

// A walk that recursed once per node would need about a million stack frames here and would
// normally crash. The search has to keep its pending nodes on the heap.
TEST_F(RtmCutTransferKeepers, MillionNodeChainWithoutTheCallStack)
{
    constexpr int N = 1000000;
    const RNL_NODE_P p1 = reg("p1");
    set_all_slacks(0);
    // Host nodes and edges with their retiming mirrors; one untimed edge
    // halfway.
    RTM_NETLIST& rtm = *state().rtm_netlist();
    TDB_NODE* prev = const_cast<TDB_NODE*>(rtm.tdb_node_from_rtm_node(p1.get_rtm_node()));
    ASSERT_NE(prev, nullptr);
    // Appends one node to the chain: its mirror, then the host edge from `prev`, then that edge's
    // mirror, so both ends exist on both sides when the edge is mirrored. Moving `prev` on makes
    // the next call continue from here.
    auto link = [&](TDB_NODE* n, int slack) {
        rtm.create_node(n, nullptr, 0xFFFFFFFFu);
        TDB_EDGE* e = tdb().create_edge_internal(prev, n, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        e->set_wc_slack(slack);
        rtm.create_edge(e);
        prev = n;
    };
    // Edge i leads into chain node i, so the single untimed edge is number 500000. One untimed
    // edge anywhere on the path must be enough to report the keeper at its far end.
    for (int i = 0; i < N; ++i)
        link(tdb().create_node("chain" + std::to_string(i), 0), i == N / 2 ? TDB_UNCONSTRAINED_SLACK : 0);
    // The pin flag makes this node an end point the search reports. The chain nodes were created
    // with flags 0 and are passed through.
    link(tdb().create_node("chain_out", TDB_NODE_FLAG_PIN), 0);
    TDB_NODE* out = prev;
    rtm.update_rtm_edge_wc_slacks_from_tdb();
    std::vector<RNL_NODE_P> fanout, fanin;
    report().find_cut_transfer_keepers(p1, fanout, fanin);
    // p2 is also driven from p1 but its path is fully timed, so it must not appear.
    EXPECT_EQ(names(fanout), std::vector<std::string>{"chain_out"});
    fanout.clear();
    // Searches the same chain backward from the pin, whose node is found through its mirror's id.
    // `fanin` needs no clearing: a leftover from the first call would break the exact comparison
    // below.
    report().find_cut_transfer_keepers(state().rnl_netlist()->find_node(rtm.rtm_node_from_tdb_node(out)->get_id()),
                                       fanout, fanin);
    EXPECT_EQ(names(fanin), std::vector<std::string>{"p1"});
}
