// Locate objects, reported names, related clock groups, the internal
// negative-cycle table, the chain records and rtm_uniquify.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dbs/dbs_translator.h"
#include "host/hdb/hdb.h"
#include "host/hdb/hdb_ip.h"
#include "host/msg/msg_gen_loc.h"
#include "host/rdb/rdb.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_uniquify.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/report/rtm_report.h"
#include "rtm/report/rtm_report_names.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_report.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// The largest enum value stands for "no port here". The builder takes both port arguments every
// time, so a caller without a port passes these two. A node built with both answers
// "MAX_INPUT_&&_OUTPUT" when asked for its port name.
constexpr DB_INPUT_PORT_TYPE NO_IN = dsym_get_max_enum<DB_INPUT_PORT_TYPE>();
constexpr DB_OUTPUT_PORT_TYPE NO_OUT = dsym_get_max_enum<DB_OUTPUT_PORT_TYPE>();

// Register names with block patterns in their hierarchy paths.
const char* const l_blocks_blif = R"(.model blocks
.inputs a clk
.outputs y
.latch a kelshift_taps:sr0|q re clk 0
.latch kelshift_taps:sr0|q lpm_mult:m0|lpm_counter:c1|reg re clk 0
.latch lpm_mult:m0|lpm_counter:c1|reg fifo:f0|mid|r re clk 0
.latch fifo:f0|mid|r fifo:f1 re clk 0
.names fifo:f1 y
1 1
.end
)";

class RtmReportLocate : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    // The netlist is a constructor argument so that a derived fixture can run the same flow and
    // reuse the helpers below on other register names.
    explicit RtmReportLocate(const char* blif = s_rtm_test_two_clocks_blif) : RTM_TEST_FLOW_RUN(blif) {}
    RTM_REPORT& report() { return *state().report(); }
    RTM_CONSTRAINT_GRAPH& graph() { return *state().constraint_graph(); }
    // The register whose netlist name is `name`.
    RNL_NODE_P reg(const std::string& name)
    {
        // Registers are found through the edges of the dual graph, since the keeper node belongs
        // to an edge. Edges without a keeper, or whose keeper is no register, are passed over
        // before the name is read.
        const RTM_DUAL_GRAPH& dual = *state().dual_graph();
        for (uint32_t id = 0; id < dual.get_num_edges(); ++id) {
            const RNL_NODE_P k = dual.get_edge(id).get_keeper_node(*state().drix_slot_mgr());
            if (k.is_present() && k.is_reg() && k.get_string_name(state().rnl_netlist()) == name) return k;
        }
        // ADD_FAILURE does not end the test, so a missing register yields an absent node and the
        // caller runs on with it. A test that then reports a "node" or "keeper" error may just
        // have asked for a wrong name.
        ADD_FAILURE() << "no register " << name;
        return RNL_NODE_P();
    }
    // A register slot between two ordinary nodes.
    uint32_t register_slot()
    {
        const RTM_DUAL_GRAPH& dual = *state().dual_graph();
        const uint32_t host = dual.get_host_node_id();
        for (uint32_t id = 0; id < dual.get_num_edges(); ++id) {
            const RDG_EDGE& e = dual.get_edge(id);
            // The tests use the edge's two ends next to the host as separate graph nodes. An edge
            // that starts or ends at the host would make two of those three the same node.
            if (e.get_src_node_id() == host || e.get_dst_node_id() == host) continue;
            if (e.get_keeper_node(*state().drix_slot_mgr()).is_present()) return id;
        }
        ADD_FAILURE() << "no register slot";
        // 0 can also be a real edge id, so the recorded failure is the one sign that nothing was
        // found.
        return 0;
    }
};

class RtmReportBlocks : public RtmReportLocate
{
protected:
    RtmReportBlocks() : RtmReportLocate(l_blocks_blif) {}
    // IP records are set through static HDB_IP calls with instance names from this netlist, so
    // they must go before the next test. This body runs ahead of the base class destructors, while
    // the fixture's flow run still exists.
    ~RtmReportBlocks() override { HDB_IP::clear(); }
};

}  // namespace

TEST_F(RtmReportLocate, NamedNodesPortsRegisterNumbersAndLabels)
{
    // The number is looked up by the full node name at build time, so the entry has to be there
    // before build_locate_node is called. A name without an entry, such as "top|x" below, gets -1.
    report().register_numbers()["top|r1"] = 3;
    std::unique_ptr<MSG_GEN_LOC_NODE> both(
        report().build_locate_node("top|r1", MSG_GEN_LOC_NODE::ATOM_TYPE_REGISTER, static_cast<DB_INPUT_PORT_TYPE>(20),
                                   static_cast<DB_OUTPUT_PORT_TYPE>(10), "second", ""));
    EXPECT_EQ(both->get_kind(), 0);
    EXPECT_EQ(both->get_index(), -1);
    // With both ports given, the output port wins: input 20 is dropped and output 10 is kept, and
    // the port name follows the output enum.
    EXPECT_FALSE(both->has_input_port());
    EXPECT_TRUE(both->has_output_port());
    EXPECT_EQ(both->get_output_port(), 10);
    EXPECT_EQ(report().get_locate_node_port_string_name(both.get()),
              DBS_TRANSLATOR().get_debug_string_name(static_cast<DB_OUTPUT_PORT_TYPE>(10)));
    EXPECT_EQ(both->get_reg_id(), 3);
    // The label setter gives the second name the node's name.
    EXPECT_EQ(both->get_second_name(), "top|r1");
    // With no extra text and verbose mode off the label stays empty. Extra text becomes the label,
    // as "extra" does below, and in verbose mode a node without extra text is labelled with its
    // own name.
    EXPECT_EQ(both->get_label(), "");

    std::unique_ptr<MSG_GEN_LOC_NODE> none(
        report().build_locate_node("top|x", MSG_GEN_LOC_NODE::ATOM_TYPE_NONE, NO_IN, NO_OUT, "", "extra"));
    EXPECT_EQ(report().get_locate_node_port_string_name(none.get()), "MAX_INPUT_&&_OUTPUT");
    // A null node is a valid question here and gives an empty string. That differs from a node
    // without ports, which gives the placeholder text.
    EXPECT_EQ(report().get_locate_node_port_string_name(nullptr), "");
    EXPECT_EQ(none->get_reg_id(), -1);
    EXPECT_EQ(none->get_label(), "extra");
    std::unique_ptr<MSG_GEN_LOC_NODE> in(report().build_locate_node(
        "top|y", MSG_GEN_LOC_NODE::ATOM_TYPE_NONE, static_cast<DB_INPUT_PORT_TYPE>(2), NO_OUT, "", ""));
    EXPECT_TRUE(in->has_input_port());
    EXPECT_EQ(report().get_locate_node_port_string_name(in.get()),
              DBS_TRANSLATOR().get_debug_string_name(static_cast<DB_INPUT_PORT_TYPE>(2)));
    {
        SCOPED_OPTION<RTM_CFG_BOOL> verbose(CFG::RTM_LOCATE_VERBOSE, true);
        std::unique_ptr<MSG_GEN_LOC_NODE> named(
            report().build_locate_node("top|z", MSG_GEN_LOC_NODE::ATOM_TYPE_NONE, NO_IN, NO_OUT, "", ""));
        EXPECT_EQ(named->get_label(), "top|z");
        EXPECT_TRUE(rtm_logged("Locate: Creating a node: top|z|MAX_INPUT_&&_OUTPUT"));
    }
}

TEST_F(RtmReportLocate, ConnectionsAndRoutingElements)
{
    std::unique_ptr<MSG_GEN_LOC_CONNECTION> routed(report().build_loc_connection(
        report().build_locate_node("a", MSG_GEN_LOC_NODE::ATOM_TYPE_REGISTER, NO_IN, NO_OUT, "", ""),
        report().build_locate_node("b", MSG_GEN_LOC_NODE::ATOM_TYPE_REGISTER, NO_IN, NO_OUT, "", ""), {5, 9}));
    // Each gid in the list becomes one sub connection, in list order, with the same gid at both
    // ends: {5, 9} gives 5 to 5, then 9 to 9. An empty list gives a connection without sub
    // connections.
    ASSERT_EQ(routed->get_sub_connection_count(), 2u);
    const std::vector<unsigned int> gids{5, 9};
    for (size_t i = 0; i < gids.size(); ++i) {
        const MSG_GEN_LOC_CONNECTION* sub = routed->get_sub_connection(i);
        // Nodes built from a name report kind 0, while nodes built from a gid report kind 2 and
        // are identified by that gid.
        EXPECT_EQ(sub->get_source()->get_kind(), 2);
        EXPECT_EQ(sub->get_source()->get_gid(), gids[i]);
        EXPECT_EQ(sub->get_destination()->get_gid(), gids[i]);
    }
    EXPECT_FALSE(routed->is_verbose());
    std::unique_ptr<MSG_GEN_LOC_CONNECTION> direct(report().build_loc_connection(
        report().build_locate_node("a", MSG_GEN_LOC_NODE::ATOM_TYPE_NONE, NO_IN, NO_OUT, "", ""),
        report().build_locate_node("b", MSG_GEN_LOC_NODE::ATOM_TYPE_NONE, NO_IN, NO_OUT, "", ""), {}));
    EXPECT_EQ(direct->get_sub_connection_count(), 0u);
    {
        SCOPED_OPTION<RTM_CFG_BOOL> verbose(CFG::RTM_LOCATE_VERBOSE, true);
        std::unique_ptr<MSG_GEN_LOC_CONNECTION> v(report().build_loc_connection(
            report().build_locate_node("a", MSG_GEN_LOC_NODE::ATOM_TYPE_NONE, NO_IN, NO_OUT, "", ""),
            report().build_locate_node("b", MSG_GEN_LOC_NODE::ATOM_TYPE_NONE, NO_IN, NO_OUT, "", ""), {4}));
        // The connection takes its verbose flag from the option at build time; the one built
        // before the option was set answers false.
        EXPECT_TRUE(v->is_verbose());
        EXPECT_TRUE(rtm_logged("Locate: Creating a connection from a|MAX_INPUT_&&_OUTPUT to b|MAX_INPUT_&&_OUTPUT"));
        EXPECT_TRUE(rtm_logged("Locate:     Sub connection on gid: 4"));
    }
    std::unique_ptr<MSG_GEN_LOC_CONNECTION> same(report().build_loc_re_connection(12));
    EXPECT_EQ(same->get_source()->get_gid(), 12u);
    EXPECT_EQ(same->get_destination()->get_gid(), 12u);

    const char* const bad = "re_gid != DEV_ILLEGAL_GLOBAL_ID";
    // The expected text is the condition that failed. The delete frees the result if the call
    // should return one after all, so a failing expectation does not also leak.
    EXPECT_EQ(rtm_internal_error([&] { delete report().build_loc_re_node(0xFFFFFFFFu); }), bad);
    EXPECT_EQ(rtm_internal_error([&] { delete report().build_loc_re_connection(0xFFFFFFFFu); }), bad);
    EXPECT_EQ(
        rtm_internal_error([&] {
            // The check covers the gids of sub connections too. 3 is accepted and the second entry
            // raises the error, so one bad gid in a list is enough.
            delete report().build_loc_connection(new MSG_GEN_LOC_NODE(), new MSG_GEN_LOC_NODE(), {3, 0xFFFFFFFFu});
        }),
        bad);
    EXPECT_EQ(rtm_internal_error([&] { delete report().build_loc_tdb_node(nullptr); }), "tdb_node");
    EXPECT_EQ(rtm_internal_error([&] { report().is_locatable_node(RNL_NODE_P()); }), "node");
}

TEST_F(RtmReportLocate, TimingNodesAreLocatable)
{
    const RNL_NODE_P p1 = reg("p1");
    EXPECT_TRUE(report().is_locatable_node(p1));
    // get_tdb_node is asked just of a node that is not is_rtm(). When there is no timing node
    // behind p1, the checks on the built node are passed over.
    const TDB_NODE* tdb = p1.is_rtm() ? nullptr : p1.get_tdb_node();
    if (tdb != nullptr) {
        std::unique_ptr<MSG_GEN_LOC_NODE> node(report().build_loc_tdb_node(tdb));
        EXPECT_EQ(node->get_kind(), 0);
        EXPECT_EQ(node->get_atom_type(), MSG_GEN_LOC_NODE::ATOM_TYPE_REGISTER);
        EXPECT_EQ(node->get_name(), p1.get_string_name(state().rnl_netlist()));
    }
}

TEST_F(RtmReportLocate, LastPathObjectWithACriticalChainTable)
{
    RDB_FOLDER_OBJECT folder("f");
    auto* path_folder = new RDB_PATH_FOLDER_OBJECT("p");
    RTM_REPORT::add_path_folder(folder, path_folder);
    // The list is indexed by clock transfer. Index 0 has no folder, index 1 has an empty one and
    // index 5 lies past the end; all three must give nullptr instead of an error.
    report().ct_path_folders() = {nullptr, path_folder};
    EXPECT_EQ(report().get_last_path_object_with_critical_chain_table(0), nullptr);
    EXPECT_EQ(report().get_last_path_object_with_critical_chain_table(1), nullptr);
    EXPECT_EQ(report().get_last_path_object_with_critical_chain_table(5), nullptr);
    auto* with_1 = new RDB_PATH_OBJECT("1");
    with_1->set_critical_chain_table(rdb_create_rdb_tcl_table("c1"));
    auto* without = new RDB_PATH_OBJECT("2");
    // A path object without a chain table does not count, so the folder is no longer empty but the
    // answer is still nullptr.
    path_folder->append(without);
    EXPECT_EQ(report().get_last_path_object_with_critical_chain_table(1), nullptr);
    path_folder->append(with_1);
    // A folder can hold objects that are no path objects. This table sits between the candidates,
    // so the search has to tell the kinds apart before it asks for a chain table.
    path_folder->append(rdb_create_rdb_tcl_table("summary"));
    auto* with_2 = new RDB_PATH_OBJECT("3");
    with_2->set_critical_chain_table(rdb_create_rdb_tcl_table("c2"));
    path_folder->append(with_2);
    // The last object has no chain table, so the search must step back over "4" to "3". It must
    // not stop at "1", which has a table too but comes earlier.
    path_folder->append(new RDB_PATH_OBJECT("4"));
    EXPECT_EQ(report().get_last_path_object_with_critical_chain_table(1), with_2);
    // The report belongs to the fixture and outlives the local folder. Clearing the list keeps it
    // from holding a pointer to a folder that goes away with this test.
    report().ct_path_folders().clear();
}

TEST_F(RtmReportLocate, ChainTypeAndDomainNames)
{
    // The position in the list is the enum value, so the order matters: a type inserted in the
    // middle of RTM_CHAIN::TYPE shifts the names after it and fails here.
    const std::vector<const char*> types{
        "None", "Insufficient Registers", "Short Path/Long Path", "Retiming Dependency Loop", "RTL Loop", "Path Limit"};
    for (size_t t = 0; t < types.size(); ++t) {
        std::string out;
        report().get_nc_type_str_from_enum(static_cast<RTM_CHAIN::TYPE>(t), out);
        EXPECT_EQ(out, types[t]);
    }
    std::string out;
    // The message shows the numeric value, 6, which puts UNANALYZED_TYPE directly after the six
    // named types 0 to 5. It has no user text and is rejected.
    EXPECT_EQ(rtm_internal_error([&] { report().get_nc_type_str_from_enum(RTM_CHAIN::UNANALYZED_TYPE, out); }),
              "I don't know NC type 6");
    struct CASE
    {
        int domain;
        std::string name;
    };
    for (const CASE& c :
         {CASE{0, "Clock Domain '" + RTM_DOMAIN_MGR::get_clock_name(0) + "'"}, CASE{-1, "Top-level Output ports"},
          CASE{-2, "Top-level Input ports"}, CASE{-4, "Unconstrained Clock Domains"}}) {
        // The same string is passed in for each case and compared whole, so the call has to
        // replace the old content and not append to it.
        report().get_user_string_for_domain(c.domain, out);
        EXPECT_EQ(out, c.name);
    }
    // Negative values are special domains, but they are not one unbroken range: -3 lies between
    // the named -2 and -4 and is an error all the same.
    for (const int bad : {-3, -5, -100})
        EXPECT_EQ(rtm_internal_error([&] { report().get_user_string_for_domain(bad, out); }),
                  "I don't know what domain " + std::to_string(bad) + " is!");
}

TEST_F(RtmReportLocate, RelatedClockGroupsAndTransferNames)
{
    // t0 = clk0->clk0 {s0}; t1 = clk0->clk1 and t3 = clk1->clk0 {s1}; t2 = clk1->clk1 {s2}.
    const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr({{0, 0, 0}, {0, 1, 1}, {1, 1, 2}, {1, 0, 1}});
    // A report of its own is used so that the made-up transfers do not reach the fixture's report.
    // It keeps working with the manager passed by address, so `dm` is declared first and is
    // destroyed last.
    RTM_REPORT r(&state(), false, true);
    r.use_domain_mgr(&dm);
    std::string out;
    // The order in both clock group tests is: set the domain manager, finalize the transfers,
    // calculate the groups. The name and table calls come after that because they read the groups.
    r.finalize_clock_transfers();
    std::vector<int> counts(4, 0);
    std::vector<bool> representative(4, false);
    r.calculate_related_clock_groups(4, counts, representative);
    // A group number is given just where two or more transfers share a super transfer. t1 and t3
    // share s1 and become group 1; t0 and t2 are alone in theirs and get 0, which means no group.
    EXPECT_EQ(r.related_clock_groups(), (std::vector<int>{0, 1, 0, 1}));
    // The first transfer of each super transfer represents it, grouped or not. t3 is false because
    // t1 came before it.
    EXPECT_EQ(representative, (std::vector<bool>{true, true, true, false}));
    // The counts are indexed by super transfer, not by transfer, so the index has to be translated
    // first. Here s1 holds t1 and t3, hence 2.
    EXPECT_EQ(counts[dm.find_super_ct_index(1)], 2);

    const std::string c0 = RTM_DOMAIN_MGR::get_clock_name(0);
    const std::string c1 = RTM_DOMAIN_MGR::get_clock_name(1);
    // The same index 3 gives two names: the group's name from this call and the transfer's own
    // name from the next. Callers choose by whether they report on the group or on the single
    // transfer.
    r.get_user_string_for_clock_transfer_or_clock_group(3, out);
    EXPECT_EQ(out, "Related Clock Group #1");
    r.get_user_string_for_clock_transfer(3, out);
    EXPECT_EQ(out, "Transfer from " + c1 + " to " + c0);
    // t2 is in no group, so the call falls back to the transfer's own name. Since it starts and
    // ends at the same clock, that name is the clock domain and not "Transfer from ... to ...".
    r.get_user_string_for_clock_transfer_or_clock_group(2, out);
    EXPECT_EQ(out, "Clock Domain " + c1);
    EXPECT_EQ(rtm_internal_error([&] { r.get_user_string_for_clock_transfer(-1, out); }), "clock_transfer_index >= 0");
    EXPECT_EQ(rtm_internal_error([&] { r.get_user_string_for_clock_transfer_or_clock_group(-1, out); }),
              "clock_transfer_index >= 0");

    RDB_FOLDER_OBJECT folder("f");
    // Transfer 0 is in no group, so nothing is added to the folder; a caller need not test for a
    // group first.
    r.create_related_clock_group_table(folder, 0);
    EXPECT_EQ(folder.get_object_count(), 0u);
    // t3 is not the representative of its group, yet the table is built for the whole group: t1
    // and t3 are listed in transfer order under the header row.
    r.create_related_clock_group_table(folder, 3);
    ASSERT_EQ(folder.get_object_count(), 1u);
    // The cast is unchecked. It relies on the assertion above that the folder holds exactly the
    // one object that this call added.
    const auto* table = static_cast<const RDB_TABLE_OBJECT*>(folder.get_object(0));
    EXPECT_EQ(table->get_name(), "Related Clock Group #1");
    EXPECT_EQ(rtm_test_table_rows(*table),
              (std::vector<std::vector<std::string>>{
                  {"Clock Name"}, {"Transfer from " + c0 + " to " + c1}, {"Transfer from " + c1 + " to " + c0}}));
}

TEST_F(RtmReportLocate, GroupsAreNumberedByTheirFirstTransfer)
{
    struct CASE
    {
        const char* what;
        // Each entry is {source clock, destination clock, super transfer}; its position in the
        // list is the transfer index.
        std::vector<std::vector<int>> transfers;
        std::vector<int> groups;
    };
    // The group of t2 comes before the group of t4.
    for (const CASE& c : {CASE{"first transfers t4 and t2",
                               {{0, 0, 0}, {1, 1, 1}, {0, 1, 2}, {1, 0, 3}, {2, 2, 4}, {2, 0, 4}, {0, 2, 2}},
                               {0, 0, 1, 0, 2, 2, 1}},
                          CASE{"no transfers", {}, {}}}) {
        const RTM_DOMAIN_MGR dm = rtm_test_domain_mgr(c.transfers);
        RTM_REPORT r(&state(), false, true);
        r.use_domain_mgr(&dm);
        r.finalize_clock_transfers();
        // For the empty case this is 0, so both vectors have no elements and the calculation must
        // not touch them. The group list then has to be empty as well.
        const unsigned int n = static_cast<unsigned int>(c.transfers.size());
        std::vector<int> counts(n, 0);
        std::vector<bool> representative(n, false);
        // In the first case s4 has t4 and t5, s2 has t2 and t6. Numbers go by first members, so s2
        // becomes 1 and s4 becomes 2. Numbering a group when its second member turns up would swap
        // them, since t5 comes before t6. t0, t1 and t3 are alone and get 0.
        r.calculate_related_clock_groups(n, counts, representative);
        EXPECT_EQ(r.related_clock_groups(), c.groups) << c.what;
    }
}

TEST(RtmReportNames, NamePrefixWithPattern)
{
    struct CASE
    {
        const char* pattern;
        const char* path;
        // Whether the pattern was found in a path component that has another one after it. The
        // name runs from the pattern up to the next '|', so "kelshift_taps:sr0" at the very end of
        // a path does not match. With two matches the first one wins: m0, not m1.
        bool found;
        const char* name;
    };
    for (const CASE& c :
         {CASE{"kelshift_taps:", "top|kelshift_taps:sr0|q", true, "kelshift_taps:sr0"},
          CASE{"kelshift_taps:", "top|kelshift_taps:sr0", false, "old"}, CASE{"lpm_mult:", "top|r", false, "old"},
          CASE{"lpm_mult:", "top|lpm_mult:m0|lpm_mult:m1|r", true, "lpm_mult:m0"}}) {
        // A value that no path contains shows that the name is left as it was when nothing is
        // found. A caller that reuses a string must therefore look at the returned flag.
        std::string name = "old";
        EXPECT_EQ(RTM_REPORT::get_name_prefix_with_pattern(c.pattern, c.path, name), c.found) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST_F(RtmReportBlocks, BlockKeepersAndTheirNames)
{
    const RTM_DRIX_SLOT_MGR& slots = *state().drix_slot_mgr();
    const RNL_NODE_P sr = reg("kelshift_taps:sr0|q");
    const RNL_NODE_P lpm = reg("lpm_mult:m0|lpm_counter:c1|reg");
    const RNL_NODE_P mid = reg("fifo:f0|mid|r");
    const RNL_NODE_P f1 = reg("fifo:f1");
    EXPECT_TRUE(report().is_kelshift_taps_keeper(sr));
    EXPECT_FALSE(report().is_kelshift_taps_keeper(lpm));
    EXPECT_EQ(report().get_kelshift_taps_name(sr, slots), "kelshift_taps:sr0");
    EXPECT_TRUE(report().is_lpm_deprecated_node(lpm));
    EXPECT_FALSE(report().is_lpm_deprecated_node(sr));
    // The path holds lpm_mult:m0 ahead of lpm_counter:c1, and the counter is the name reported.
    // The result is thus not simply the first lpm block in the path.
    EXPECT_EQ(report().get_deprecated_lpm_name(lpm, slots), "lpm_counter:c1");
    // A node without such a block gives an empty name and no error, so the name can be asked for
    // without the is_ check.
    EXPECT_EQ(report().get_deprecated_lpm_name(sr, slots), "");
    // A pattern at the end of the path names nothing.
    EXPECT_EQ(report().get_kelshift_taps_name(f1, slots), "");

    // Only ancestors are asked about FIFOs; the display name must be "FIFO".
    HDB_NAME_TABLE names;
    const HDB_INSTANCE_NAME* mid_iname = rtm_get_instance_name_for_node(mid, slots, true);
    const HDB_INSTANCE_NAME* f1_iname = rtm_get_instance_name_for_node(f1, slots, true);
    ASSERT_NE(mid_iname, nullptr);
    ASSERT_NE(f1_iname, nullptr);
    // The block name "fifo:f0" in the path means nothing here: before any IP record is set the
    // answer is false.
    EXPECT_FALSE(report().is_slowfifo_keeper(mid));
    // The path of mid is fifo:f0|mid|r, so the first parent is "mid" and the second is "fifo:f0".
    // Both are needed as places for the IP records.
    ASSERT_NE(mid_iname->get_parent(), nullptr);
    ASSERT_NE(mid_iname->get_parent()->get_parent(), nullptr);
    // The nearest ancestor gets an IP whose display name is RAM, which must not count as a FIFO.
    // f1 gets the FIFO record on its own instance, which does not count either, because the search
    // starts at the parent.
    HDB_IP::set_ip_instance(mid_iname->get_parent(), HDB_IP_BASIC_INFO("c", "RAM", "", "", "", ""));
    HDB_IP::set_ip_instance(f1_iname, HDB_IP_BASIC_INFO("c", "FIFO", "", "", "", ""));
    EXPECT_FALSE(report().is_slowfifo_keeper(mid));
    EXPECT_FALSE(report().is_slowfifo_keeper(f1));
    HDB_IP::set_ip_instance(mid_iname->get_parent()->get_parent(),
                            HDB_IP_BASIC_INFO("scfifo", "FIFO", "d", "a", "g", "e"));
    {
        SCOPED_OPTION<RTM_CFG_BOOL> verbose(CFG::RTM_REPORT_VERBOSE, true);
        // The FIFO now sits two levels up with the RAM record still in between, so the walk has to
        // go on past an ancestor with another IP and not end at the first record it meets.
        EXPECT_TRUE(report().is_slowfifo_keeper(mid));
        EXPECT_TRUE(rtm_logged("   Display Name = FIFO"));
    }
    // The 2 equals the number of parent steps from the register to the instance that carries the
    // FIFO record.
    EXPECT_EQ(report().get_slowfifo_name(mid, slots), mid_iname->get_short_hpath(2));
    EXPECT_EQ(report().get_atom_name_from_keeper(mid, slots),
              state().rnl_netlist()->get_atom_from_node(mid)->get_string_hpath());
    // An ordinary latch register is none of these three kinds, whatever IP records its ancestors
    // carry.
    EXPECT_FALSE(report().is_boundary_port(mid));
    EXPECT_FALSE(report().is_unregistered_dsp_node(mid));
    EXPECT_FALSE(report().is_unregistered_ram_node(mid));
    // An absent node is refused before any name lookup, and the error text is the name of the
    // checked argument.
    EXPECT_EQ(rtm_internal_error([&] { report().is_kelshift_taps_keeper(RNL_NODE_P()); }), "keeper");
    EXPECT_EQ(rtm_internal_error([&] { report().is_boundary_port(RNL_NODE_P()); }), "node");
}

TEST_F(RtmReportBlocks, KeepersSortByReportedNameThenNodeId)
{
    const RTM_DRIX_SLOT_MGR& slots = *state().drix_slot_mgr();
    const RNL_NODE_P a = reg("fifo:f0|mid|r");
    const RNL_NODE_P b = reg("kelshift_taps:sr0|q");
    const RNL_NODE_P c = reg("lpm_mult:m0|lpm_counter:c1|reg");
    // The input is out of order and has c and b twice, so the comparison also meets equal
    // elements. It must then answer "not less", as std::sort demands of a strict weak ordering.
    std::vector<RNL_NODE_P> keepers{c, b, a, c, b};
    l_sort_on_reported_names(keepers, slots);
    std::vector<std::string> names;
    for (const RNL_NODE_P k : keepers) names.push_back(rtm_get_instance_based_string_for_node(k, slots, true));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << names[0];
    // "fifo" sorts ahead of "kelshift" and "lpm". a is in the list once, so the first place can be
    // checked by node and not just by name.
    EXPECT_EQ(keepers[0], a);
}

TEST_F(RtmReportLocate, InternalNegativeCycleTable)
{
    const uint32_t host = state().dual_graph()->get_host_node_id();
    const uint32_t slot = register_slot();
    const RDG_EDGE& rdg = state().dual_graph()->get_edge(slot);
    const RNL_NODE_P keeper = rdg.get_keeper_node(*state().drix_slot_mgr());
    RBF_EDGE* plain = nullptr;
    // The three edges differ in the slots they carry: none here, the same slot on both sides next,
    // and a slot on the first side alone in the last. Each slot column of the table is filled from
    // one of these.
    graph().add_non_timing_constraint_edge(rdg.get_src_node_id(), rdg.get_dst_node_id(), -1, RBF_EDGE::BASIC,
                                           RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &plain, {});
    RBF_EDGE* slotted = nullptr;
    graph().add_non_timing_constraint_edge(rdg.get_dst_node_id(), rdg.get_src_node_id(), -1, RBF_EDGE::BASIC, slot,
                                           slot, &slotted, {});
    RBF_EDGE* dont_touch = nullptr;
    graph().add_non_timing_constraint_edge(host, rdg.get_src_node_id(), 0, RBF_EDGE::DONT_TOUCH, slot,
                                           RBF_EDGE::INVALID_ID, &dont_touch, {});
    // The edges come back through out parameters, and their ids are read below, so a null has to
    // end the test here.
    ASSERT_TRUE(plain != nullptr && slotted != nullptr && dont_touch != nullptr);

    RDB_TCL_TABLE_OBJECT* table = nullptr;
    // The table is returned through a reference to a pointer, and the caller owns it. `table` is
    // reused for the later calls, so each result is put into its own unique_ptr before the next
    // call overwrites the pointer.
    report().dump_internal_negative_cycle_info({}, table);
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> empty(table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_name(), RTM_REPORT_STRINGS::TBL_INTERNAL_NEGATIVE_CYCLE_NAME);
    const std::vector<std::string> header{"Negative Cycle Info", "TDB Node1", "DebugID",
                                          "TDB Node2",           "DebugID",   "Extra Constraint Info"};
    // A cycle without edges still gives a table, with the header as its single row.
    EXPECT_EQ(rtm_test_table_rows(*table), (std::vector<std::vector<std::string>>{header}));

    const std::vector<unsigned long> cycle{plain->get_id(), slotted->get_id(), dont_touch->get_id()};
    report().dump_internal_negative_cycle_info(cycle, table);
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> first(table);
    report().dump_internal_negative_cycle_info(cycle, table);
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> second(table);
    // Each call builds a new table with equal rows, so an earlier result is not changed or shared
    // by a later dump.
    EXPECT_NE(first.get(), second.get());
    const auto rows = rtm_test_table_rows(*first);
    EXPECT_EQ(rows, rtm_test_table_rows(*second));
    // One header row and one row per edge, in the order of the cycle.
    ASSERT_EQ(rows.size(), 4u);
    const std::string name = keeper.get_string_name(state().rnl_netlist());
    const std::string id = std::to_string(keeper.get_id());
    // The first column is the edge's own dump, so the expected text is made by the same call and
    // does not depend on how an edge is printed.
    const auto printed = [&](const RBF_EDGE* e) {
        std::ostringstream os;
        e->dump(os, false, state().rbf_edge_info_mgr());
        return os.str();
    };
    // A side without a slot shows "-1" both as name and as id, and a BASIC edge has no extra info.
    EXPECT_EQ(rows[1], (std::vector<std::string>{printed(plain), "-1", "-1", "-1", "-1", "N/A"}));
    EXPECT_EQ(rows[2][0], printed(slotted));
    // The first cell is taken from the row itself, as it was compared just above; this line is
    // about the other five. Both sides carry the same slot, so name and id appear twice.
    EXPECT_EQ(rows[2], (std::vector<std::string>{rows[2][0], name, id, name, id, "N/A"}));
    RTM_NC_PATH_ENTRY entry;
    // The expected extra text comes from a path entry filled from the same edge. The entry has to
    // be initialized from the edge before its string can be asked for.
    entry.initialize_constraints(state().dual_graph(), *state().drix_slot_mgr(), dont_touch);
    EXPECT_EQ(rows[3], (std::vector<std::string>{rows[3][0], name, id, "-1", "-1",
                                                 entry.get_string(state().dual_graph(), state().dont_touch_mgr(),
                                                                  *state().drix_slot_mgr())}));
}

TEST(RtmReportRecords, FreshRecordsAreEmpty)
{
    // A const object without an initializer compiles just if the type supplies its own defaults.
    // The records are filled step by step later, so a field that started with garbage would look
    // like a finding.
    const RTM_REPORT::SHC_SUPERCT_INFO info;
    EXPECT_EQ(info.m_num_recommendations, 0);
    EXPECT_EQ(info.m_critical_chain_table, nullptr);
    EXPECT_TRUE(info.m_locate_string.empty());
    const RTM_REPORT::RTM_CRITICAL_CHAIN_INFO chain;
    EXPECT_TRUE(chain.m_required_regs.empty());
    EXPECT_TRUE(chain.m_power_up_restrictions.empty());
    EXPECT_TRUE(chain.m_global_net_driver_atoms.empty());
    EXPECT_TRUE(chain.m_path_entry_to_join_point_hash.empty());
    // The map is empty but already has its buckets. The size goes through the library's own prime
    // rounding of 60, so this test does not state which prime that gives.
    EXPECT_EQ(chain.m_path_entry_to_join_point_hash.bucket_count(), ktl_hash_lite_get_next_prime(60));
    EXPECT_EQ(chain.m_chain_type, RTM_CHAIN::NONE_TYPE);
    EXPECT_FALSE(chain.m_has_domain_boundary);
    const RTM_REPORT::RTM_POWER_UP_FAILURE_INFO power_up;
    EXPECT_FALSE(power_up.m_node.is_present());
    EXPECT_EQ(power_up.m_joint_point_number, 0);
}

TEST_F(RtmReportLocate, UniquifySortsByTheElementOrderAndAtomsById)
{
    std::vector<int> empty;
    rtm_uniquify(empty);
    EXPECT_TRUE(empty.empty());
    std::vector<int> ints{2, 1, 2};
    rtm_uniquify(ints);
    // Removing duplicates sorts as well, so the order of the input is lost: {2, 1, 2} comes back
    // as {1, 2}.
    EXPECT_EQ(ints, (std::vector<int>{1, 2}));

    const RNL_NODE_P a = reg("p1");
    const RNL_NODE_P b = reg("q1");
    std::vector<RNL_NODE_P> nodes{b, a, b};
    rtm_uniquify(nodes);
    // std::min and std::max use the same less-than as the element type, so the expectation holds
    // whichever of the two nodes comes first.
    EXPECT_EQ(nodes, (std::vector<RNL_NODE_P>{std::min(a, b), std::max(a, b)}));

    const CDB_ATOM_NODE* x = state().rnl_netlist()->get_atom_from_node(a);
    const CDB_ATOM_NODE* y = state().rnl_netlist()->get_atom_from_node(b);
    ASSERT_TRUE(x != nullptr && y != nullptr);
    // Which of the two atoms has the lower id is not fixed by the test, so it is worked out here.
    const CDB_ATOM_NODE* low = x->get_id() < y->get_id() ? x : y;
    const CDB_ATOM_NODE* high = x->get_id() < y->get_id() ? y : x;
    std::vector<const CDB_ATOM_NODE*> atoms{high, low, high, low};
    // Atoms are held by pointer, and the plain pointer order depends on where they were allocated.
    // Sorting by id keeps the result, and the reports made from it, the same from run to run.
    rtm_uniquify(atoms);
    EXPECT_EQ(atoms, (std::vector<const CDB_ATOM_NODE*>{low, high}));
}

TEST_F(RtmReportLocate, VariableLatencyConstraintsEnterOrLeaveTheirDomain)
{
    ASSERT_TRUE(state().vlat_info_available());
    RTM_VLAT_INFO& vlat = *state().vlat_info();
    const uint32_t host = state().dual_graph()->get_host_node_id();
    const RDG_EDGE& rdg = state().dual_graph()->get_edge(register_slot());
    const uint32_t n1 = rdg.get_src_node_id();
    const uint32_t n2 = rdg.get_dst_node_id();
    // n1 is entered as an output and n2 as an input. The type decides together with the edge's
    // direction what an edge means, so both are needed below.
    vlat.add_rtm_vlat_info_node(n1, {}, {}, OUT_VLAT);
    vlat.add_rtm_vlat_info_node(n2, {}, {}, IN_VLAT);
    // Only the limits set below count.
    for (const uint32_t n : {n1, n2})
        for (int t = 0; t < MAX_VLAT; ++t)
            for (int& limit : vlat.get_rtm_vlat_info_node(n)->get_info(static_cast<VLAT_TYPE>(t)).m_limit) limit = -1;
    // n1 gets a limit on both sides, so edges in either direction can be judged. n2 gets just the
    // forward one, which leaves its other side at -1 for the error case at the end.
    vlat.get_rtm_vlat_info_node(n1)->get_info(OUT_VLAT).m_limit[VLAT_BACKWARD] = 2;
    vlat.get_rtm_vlat_info_node(n1)->get_info(OUT_VLAT).m_limit[VLAT_FORWARD] = 3;
    vlat.get_rtm_vlat_info_node(n2)->get_info(IN_VLAT).m_limit[VLAT_FORWARD] = 1;
    struct CASE
    {
        uint32_t src;
        uint32_t dst;
        // Direction alone does not decide: from the host into n1, an output, is an exit, while
        // from the host into n2, an input, is an entry.
        const char* extra;
    };
    std::vector<unsigned long> cycle;
    std::vector<const char*> expected;
    for (const CASE& c : {CASE{n1, host, "VLAT Domain Boundary Entry"}, CASE{host, n1, "VLAT Domain Boundary Exit"},
                          CASE{host, n2, "VLAT Domain Boundary Entry"}}) {
        RBF_EDGE* e = nullptr;
        graph().add_non_timing_constraint_edge(c.src, c.dst, 0, RBF_EDGE::VLAT_LIMIT, RBF_EDGE::INVALID_ID,
                                               RBF_EDGE::INVALID_ID, &e, {});
        ASSERT_NE(e, nullptr);
        // The expected flag is read from the expected text, so the predicate and the table column
        // cannot drift apart: "Entry" gives true, "Exit" gives false.
        EXPECT_EQ(report().is_domain_entry_constraint(e), std::string(c.extra).find("Entry") != std::string::npos);
        cycle.push_back(e->get_id());
        expected.push_back(c.extra);
    }
    RDB_TCL_TABLE_OBJECT* table = nullptr;
    report().dump_internal_negative_cycle_info(cycle, table);
    std::unique_ptr<RDB_TCL_TABLE_OBJECT> owned(table);
    ASSERT_EQ(table->get_row_count(), 4u);
    // Row 0 is the header, so case i is in row i + 1; column 5 is the extra constraint info.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table->get_cell_text(i + 1, 5), expected[i]);

    // Other kinds and no edge are no entry; a side without limit is a bad state.
    EXPECT_FALSE(report().is_domain_entry_constraint(nullptr));
    RBF_EDGE* other = nullptr;
    graph().add_non_timing_constraint_edge(n2, host, 0, RBF_EDGE::VLAT_LIMIT, RBF_EDGE::INVALID_ID,
                                           RBF_EDGE::INVALID_ID, &other, {});
    EXPECT_EQ(rtm_internal_error([&] { report().is_domain_entry_constraint(other); }),
              "Vlat node bad state - no type is limiting");
}

TEST_F(RtmReportLocate, KeepersWithOneReportedNameSortByNodeId)
{
    const RTM_DRIX_SLOT_MGR& slots = *state().drix_slot_mgr();
    const TDB_NETLIST& tdb = *state().tdb_netlist();
    // Two netlist nodes reported by one instance (a register and a node of
    // its atom).
    std::vector<RNL_NODE_P> same;
    // The break below leaves just the inner loop; the empty() test in this condition ends the
    // outer one once a pair is found.
    for (int a = 0; a < tdb.get_node_count() && same.empty(); ++a) {
        const TDB_NODE* x = tdb.get_node(a);
        if (x == nullptr) continue;
        const std::string name = rtm_get_instance_based_string_for_node(RNL_NODE_P(x), slots, true);
        for (int b = a + 1; b < tdb.get_node_count(); ++b) {
            const TDB_NODE* y = tdb.get_node(b);
            if (y != nullptr && rtm_get_instance_based_string_for_node(RNL_NODE_P(y), slots, true) == name) {
                // The later node is stored first, so where ids grow with the index the sort has
                // something to swap.
                same = {RNL_NODE_P(y), RNL_NODE_P(x)};
                break;
            }
        }
    }
    ASSERT_EQ(same.size(), 2u) << "no two nodes with one reported name";
    // The same three nodes are sorted from two opposite orders. With names as the sole key the two
    // equal ones could stay as they came, and the results would differ; the id makes the order
    // complete.
    std::vector<RNL_NODE_P> keepers{same[0], reg("q1"), same[1]};
    l_sort_on_reported_names(keepers, slots);
    std::vector<RNL_NODE_P> reversed{same[1], reg("q1"), same[0]};
    l_sort_on_reported_names(reversed, slots);
    EXPECT_EQ(keepers, reversed);
    // Where q1 lands depends on how its name compares, so it is skipped and the check looks at the
    // first of the two nodes that share a name.
    const auto first = std::find_if(keepers.begin(), keepers.end(), [&](RNL_NODE_P n) { return !(n == reg("q1")); });
    ASSERT_NE(first, keepers.end());
    EXPECT_EQ(first->get_id(), std::min(same[0].get_id(), same[1].get_id()));
}
