// The atom manager's records, the lists it derives from them, its queries and
// the parts of the application that need no later editing step.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/gen/gen_path.h"
#include "host/khd/khd.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/resolution/rtm_atom_mgr.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_one_worker.h"
#include "tests/support/rtm_test_resolution_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

// The flag goes through set_is_reg so that other bits in m_flags stay as constructed. The hop
// defaults to -1, and tests that follow a record through an edit pass a number they can recognize.
RTM_DRIX_CONVERT_INFO l_record(int slot_id, bool becomes_reg, int hop = -1)
{
    RTM_DRIX_CONVERT_INFO info;
    info.m_slot_id = slot_id;
    info.m_clk_re_hop_id = hop;
    info.set_is_reg(becomes_reg);
    return info;
}

// The run views the host timing netlist directly, so that slot ids are host
// node ids and gids can be given to them.
struct L_HOST_VIEW
{
    // Setting the value alone is not enough: the refresh carries it into RTM_CFG, and both must
    // happen before the run is built.
    L_HOST_VIEW()
    {
        cfg_set_value("RTM_NETLIST_ENABLE", "off");
        RTM_CFG::refresh_all_cfgs();
    }
    // Unsets the value and refreshes again, so that later tests in the process get the default
    // netlist view back.
    ~L_HOST_VIEW()
    {
        cfg_unset_value("RTM_NETLIST_ENABLE");
        RTM_CFG::refresh_all_cfgs();
    }
};

// L_HOST_VIEW is a base and not a member because bases are constructed before members and
// destroyed after them. The option is thus in force for the whole life of m_run.
class RtmAtomMgr : public ::testing::Test, private L_HOST_VIEW
{
protected:
    RtmAtomMgr() : m_run("s27")
    {
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    // The body runs while m_run still exists, so its state can be reset here. The early retiming
    // flag and the legacy option are cleared for tests that set them.
    ~RtmAtomMgr() override
    {
        msg_set_debug_channel("rtm", -1);
        gen_set_project_dir_path("");
        cfg_unset_value("rtm_early_retime_onespin_legacy");
        m_run.state().set_early_rtm(false);
        // One test points the root design at the atom netlist owned by this run's design. The
        // pointer must go before m_run is destroyed.
        KHD_ROOT::get()->get_design("")->set_atom_netlist(nullptr);
    }

    // The run's slots of the type, by anchor id.
    std::vector<RTM_DRIX_SLOT> slots_of_type(RTM_NODE_TYPE type)
    {
        std::vector<RTM_DRIX_SLOT> out;
        const RTM_DRIX_SLOT_MGR& mgr = m_run.slots();
        for (int id = 0; id < static_cast<int>(mgr.get_num_slot_ids()); ++id) {
            const RNL_NODE_P n = m_run.rnl()->find_node(id);
            // Ids without a node are passed over, and so are nodes that are not the anchor of
            // their slot; otherwise a slot could be listed more than once.
            if (!n || !mgr.is_node_anchor_site(n)) continue;
            const RTM_DRIX_SLOT slot = mgr.get_slot_from_slot_id(id);
            if (slot.get_type() == type) out.push_back(slot);
        }
        return out;
    }
    // The `skip`-th slot of the type whose dual-graph edge has the capacity
    // (any capacity for 0).
    RTM_DRIX_SLOT slot_of_type(RTM_NODE_TYPE type, int capacity = 0, int skip = 0)
    {
        for (const RTM_DRIX_SLOT& slot : slots_of_type(type)) {
            const int e = m_run.graph().find_edge(slot);
            // With a capacity given, a slot without a dual-graph edge does not match, since it has
            // no capacity to compare.
            if (capacity > 0 &&
                (e < 0 || m_run.graph().get_edge(static_cast<unsigned int>(e)).get_reg_capacity() != capacity))
                continue;
            // Counts down over matching slots alone: skip 0 gives the first match, skip 1 the
            // second, so two calls can fetch different slots.
            if (skip-- == 0) return slot;
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and an empty slot returned.
        ADD_FAILURE() << "no slot of type " << static_cast<int>(type);
        return RTM_DRIX_SLOT();
    }
    // A terminal slot: no register kind, and no dual-graph edge.
    RTM_DRIX_SLOT unknown_slot()
    {
        for (RTM_NODE_TYPE type : {RTM_NODE_TYPE_B_TERMINAL, RTM_NODE_TYPE_O_TERMINAL, RTM_NODE_TYPE_I_TERMINAL})
            for (const RTM_DRIX_SLOT& slot : slots_of_type(type))
                if (m_run.graph().find_edge(slot) < 0) return slot;
        ADD_FAILURE() << "no terminal slot";
        return RTM_DRIX_SLOT();
    }
    CDB_ATOM_NODE* atom(int id) { return m_run.session().design().atoms->get_atom(id); }

    RTM_TEST_RESOLUTION_RUN m_run;
};

TEST_F(RtmAtomMgr, RunStateBuildsOneManager)
{
    EXPECT_TRUE(m_run.state().atom_mgr_available());
    EXPECT_TRUE(m_run.state().atom_mgr()->slot_to_convert_info_vec_hash().empty());
}

TEST_F(RtmAtomMgr, GidsGoToTheMapOfTheirTopBitAndListsAreRebuiltFromEmpty)
{
    // A manager local to the test starts without records and leaves the run's own manager
    // untouched.
    RTM_ATOM_MGR mgr(&m_run.state());
    const RTM_DRIX_SLOT routing = slot_of_type(RTM_NODE_TYPE_RE, 0, 0);
    const RTM_DRIX_SLOT lab = slot_of_type(RTM_NODE_TYPE_RE, 0, 1);
    const RTM_DRIX_SLOT ff = slot_of_type(RTM_NODE_TYPE_FF);
    TDB_NETLIST* tdb = m_run.state().tdb_netlist();
    // The two gids are neighbours on either side of the split: 0x80000000 is the smallest with the
    // top bit set, 0x7FFFFFFF the largest without it.
    tdb->register_node_with_re_gid(tdb->get_node(routing.get_id()), 0x80000000u);
    tdb->register_node_with_re_gid(tdb->get_node(lab.get_id()), 0x7FFFFFFFu);
    mgr.add_convert_info(routing, l_record(routing.get_id(), true));
    mgr.add_convert_info(lab, l_record(lab.get_id(), true));
    // The FF record does not become a register, yet its slot is expected in ff_slots(): the list
    // goes by slot type, not by the flag.
    mgr.add_convert_info(ff, l_record(ff.get_id(), false));

    // The second pass would show a missing reset in the FF list, which would then hold the same
    // slot twice. The maps could not show it, as the same key is simply stored again.
    for (int pass = 0; pass < 2; ++pass) {
        mgr.populate_gid_to_slot_hash();
        ASSERT_EQ(mgr.routing_gid_to_slot_hash().size(), 1u) << pass;
        EXPECT_EQ(mgr.routing_gid_to_slot_hash().at(0x80000000u), routing.get_id());
        ASSERT_EQ(mgr.lab_gid_to_slot_hash().size(), 1u) << pass;
        EXPECT_EQ(mgr.lab_gid_to_slot_hash().at(0x7FFFFFFFu), lab.get_id());
        EXPECT_EQ(mgr.ff_slots(), std::vector<int>{ff.get_id()}) << pass;
        EXPECT_TRUE(mgr.iterm_slots().empty());
    }
    EXPECT_EQ(mgr.count_num_re_ff_slots(), 2);

    // An RE slot that does not become a register is no routing register.
    mgr.bypass_ff(lab);
    EXPECT_EQ(internal_error_text([&] { mgr.count_num_re_ff_slots(); }), "convert_info_vec[0].get_is_reg()");
}

TEST_F(RtmAtomMgr, SlotOfNoRegisterKindIsUnknown)
{
    RTM_ATOM_MGR mgr(&m_run.state());
    const RTM_DRIX_SLOT slot = unknown_slot();
    // Adding the record succeeds even for a terminal slot. The slot's kind is looked at when the
    // lists are built.
    mgr.add_convert_info(slot, l_record(slot.get_id(), true));
    EXPECT_EQ(internal_error_text([&] { mgr.populate_gid_to_slot_hash(); }), "Unknown RTM_NODE_TYPE!");
}

TEST_F(RtmAtomMgr, SecondRecordNeedsCapacityUnlessExempt)
{
    // Capacity 1 makes the limit easy to reach: the first record fits, the second is one too many.
    const RTM_DRIX_SLOT ff = slot_of_type(RTM_NODE_TYPE_FF, 1);
    struct CASE
    {
        const char* name;
        bool early;
        int regs_per_node;
        bool checkpoints;
        const char* error;
    };
    // The first row meets the error. Each of the others changes one input of it, which shows that
    // any one of the three exemptions is enough by itself.
    const CASE cases[] = {
        {"post-fit", false, 1, false, "Too many registers in this slot"},
        {"early retiming", true, 1, false, ""},
        {"two registers per node", false, 2, false, ""},
        {"checkpoints", false, 1, true, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_OPTION<decltype(RTM_CFG::RTM_BASE_NUM_REG_PER_NODE)> regs(RTM_CFG::RTM_BASE_NUM_REG_PER_NODE,
                                                                         c.regs_per_node);
        SCOPED_OPTION<decltype(RTM_CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS)> checkpoints(
            RTM_CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS, c.checkpoints);
        m_run.state().set_early_rtm(c.early);
        RTM_ATOM_MGR mgr(&m_run.state());
        mgr.add_convert_info(ff, l_record(ff.get_id(), true));
        EXPECT_EQ(internal_error_text([&] { mgr.add_convert_info(ff, l_record(ff.get_id(), true)); }), c.error)
            << c.name;
        // Two records are present in all rows, including the one that reports the error, so the
        // check does not undo or prevent the insertion.
        EXPECT_EQ(mgr.slot_to_convert_info_vec_hash().at(ff.get_id()).size(), 2u) << c.name;
        m_run.state().set_early_rtm(false);
    }

    // A slot without a dual-graph edge has no capacity to check against.
    RTM_ATOM_MGR mgr(&m_run.state());
    const RTM_DRIX_SLOT none = unknown_slot();
    // The first record is accepted without an edge, as the capacity check begins with the second
    // record of a slot.
    mgr.add_convert_info(none, l_record(none.get_id(), true));
    EXPECT_EQ(internal_error_text([&] { mgr.add_convert_info(none, l_record(none.get_id(), true)); }),
              "is_valid_edge_id(edge_id)");
}

TEST_F(RtmAtomMgr, RecordEditsNeedOneRecord)
{
    const RTM_DRIX_SLOT ff = slot_of_type(RTM_NODE_TYPE_FF);
    const RTM_DRIX_SLOT other = slot_of_type(RTM_NODE_TYPE_FF, 0, 1);
    RTM_ATOM_MGR mgr(&m_run.state());
    // The expected text is the failed condition itself, so renaming the variable or member inside
    // the manager means changing it here.
    const char* const missing = "iter != m_slot_to_convert_info_vec_hash.end()";
    EXPECT_EQ(internal_error_text([&] { mgr.bypass_ff(ff); }), missing);
    EXPECT_EQ(internal_error_text([&] { mgr.restore_ff_as_reg(ff, l_record(ff.get_id(), true)); }), missing);
    EXPECT_EQ(internal_error_text([&] { mgr.register_re(ff, l_record(ff.get_id(), true)); }), missing);

    // Bypassing clears only the becomes-register flag; a register record is
    // then needed to re-register it.
    RTM_DRIX_CONVERT_INFO info = l_record(ff.get_id(), true, 5);
    info.m_flags |= RTM_DRIX_CONVERT_INFO::FLAG_WAS_REG;
    mgr.add_convert_info(ff, info);
    mgr.bypass_ff(ff);
    const RTM_DRIX_CONVERT_INFO& stored = mgr.slot_to_convert_info_vec_hash().at(ff.get_id())[0];
    EXPECT_FALSE(stored.get_is_reg());
    EXPECT_EQ(stored.m_flags, RTM_DRIX_CONVERT_INFO::FLAG_WAS_REG);
    EXPECT_EQ(stored.m_clk_re_hop_id, 5);
    // A bypassed record cannot be registered directly. It has to go through restore_ff_as_reg
    // first, after which the same kind of call succeeds.
    EXPECT_EQ(internal_error_text([&] { mgr.register_re(ff, l_record(ff.get_id(), true)); }),
              "convert_info_vec[0].get_is_reg()");
    mgr.restore_ff_as_reg(ff, l_record(ff.get_id(), true, 9));
    EXPECT_TRUE(mgr.slot_to_convert_info_vec_hash().at(ff.get_id())[0].get_is_reg());
    mgr.register_re(ff, l_record(ff.get_id(), true, 11));
    // Hop 11 comes from the record passed to register_re, so the stored hop is replaced and not
    // kept from the earlier steps.
    EXPECT_EQ(mgr.slot_to_convert_info_vec_hash().at(ff.get_id())[0].m_clk_re_hop_id, 11);

    // Two records (early retiming allows them).
    m_run.state().set_early_rtm(true);
    // The bypass above was made on one record. All three edits demand exactly one, because with
    // two there is no telling which is meant.
    mgr.add_convert_info(other, l_record(other.get_id(), true));
    mgr.add_convert_info(other, l_record(other.get_id(), true));
    EXPECT_EQ(internal_error_text([&] { mgr.bypass_ff(other); }), "iter->second.size() == 1");
    EXPECT_EQ(internal_error_text([&] { mgr.restore_ff_as_reg(other, l_record(other.get_id(), true)); }),
              "convert_info_vec.size() == 1");
    EXPECT_EQ(internal_error_text([&] { mgr.register_re(other, l_record(other.get_id(), true)); }),
              "convert_info_vec.size() == 1");
}

TEST_F(RtmAtomMgr, ClearForgetsTheResolutionAndKeepsTheRun)
{
    RTM_ATOM_MGR mgr(&m_run.state());
    const RTM_DRIX_SLOT ff = slot_of_type(RTM_NODE_TYPE_FF);
    mgr.add_convert_info(ff, l_record(ff.get_id(), true));
    mgr.populate_gid_to_slot_hash();
    mgr.modified_atoms().insert(atom(1));
    mgr.new_atoms().insert(atom(2));
    mgr.mapping_groups()[1].push_back(RTM_OTERM_MAP_PAIR());
    mgr.ff_name_updates().emplace_back(atom(1), "renamed");
    mgr.golden_name_hash().insert(nullptr, nullptr);
    // The arguments are the counts of FFs, LUTs and unknown atoms, in that order; the 2 is read
    // back below as the number of FFs created.
    mgr.count_created(2, 1, 0);
    mgr.count_deleted_or_bypassed();
    const std::string fv_dir = mgr.fv_dir();

    mgr.clear();
    // Records, FF list and both atom sets are emptied. The mapping groups, name updates, golden
    // names, counters and directory checked next outlast clear().
    EXPECT_TRUE(mgr.slot_to_convert_info_vec_hash().empty());
    EXPECT_TRUE(mgr.ff_slots().empty());
    EXPECT_TRUE(mgr.get_modified_atoms().empty());
    EXPECT_TRUE(mgr.get_new_atoms().empty());
    EXPECT_EQ(mgr.mapping_groups().size(), 1u);
    EXPECT_EQ(mgr.ff_name_updates().size(), 1u);
    EXPECT_EQ(mgr.golden_name_hash().size(), 1u);
    EXPECT_EQ(mgr.num_ff_created(), 2);
    EXPECT_EQ(mgr.num_deleted_or_bypassed(), 1);
    EXPECT_EQ(mgr.fv_dir(), fv_dir);
    // The slot map is usable again.
    mgr.add_convert_info(ff, l_record(ff.get_id(), true));
    EXPECT_EQ(mgr.slot_to_convert_info_vec_hash().size(), 1u);
}

TEST_F(RtmAtomMgr, AtomListsAreInAtomIdOrder)
{
    // The ids used below go up to 7, so the circuit must have at least an atom with that id.
    ASSERT_NE(atom(7), nullptr);
    RTM_ATOM_MGR mgr(&m_run.state());
    // Inserted as 7, 3, 5, so neither insertion order nor its reverse would give the expected 3,
    // 5, 7.
    for (int id : {7, 3, 5}) {
        mgr.new_atoms().insert(atom(id));
        mgr.modified_atoms().insert(atom(id));
    }
    const std::vector<CDB_ATOM_NODE*> expected{atom(3), atom(5), atom(7)};
    EXPECT_EQ(mgr.get_new_atoms(), expected);
    EXPECT_EQ(mgr.get_modified_atoms(), expected);
}

// Loose atoms (no netlist) beside netlist atoms: a negative id, an id
// another atom of the set holds, a far id; each is kept once, erased once,
// and listed by id with the netlist's atom first of equal ids.
TEST(RtmAtomIdSet, LooseAndSharedIdsKeepSetSemanticsAndIdOrder)
{
    CDB_ATOM_NETLIST netlist;
    CDB_ATOM_NODE* a = netlist.create_atom(CDB_ATOM_KIND_LUT, "a");
    CDB_ATOM_NODE* b = netlist.create_atom(CDB_ATOM_KIND_LUT, "b");
    CDB_ATOM_NODE negative(-1);
    // Same id as b but a different object. The set has to tell the two apart by address, since the
    // id alone cannot.
    CDB_ATOM_NODE same_as_b(b->get_id());
    CDB_ATOM_NODE far(50000000);
    RTM_ATOM_ID_SET set;
    for (CDB_ATOM_NODE* atom : {&far, b, &same_as_b, &negative, a}) EXPECT_TRUE(set.insert(atom));
    for (CDB_ATOM_NODE* atom : {a, b, &same_as_b, &negative, &far}) {
        // A repeated insert returns false and leaves the size at five, although two of the members
        // share an id.
        EXPECT_FALSE(set.insert(atom));
        EXPECT_TRUE(set.exists(atom));
    }
    EXPECT_EQ(set.size(), 5u);
    const std::vector<CDB_ATOM_NODE*> expected{&negative, a, b, &same_as_b, &far};
    EXPECT_EQ(set.sorted(), expected);

    // The table's atom erased, the loose one with its id stays.
    EXPECT_TRUE(set.erase(b));
    EXPECT_FALSE(set.erase(b));
    EXPECT_FALSE(set.exists(b));
    EXPECT_TRUE(set.exists(&same_as_b));
    // Now b goes in after same_as_b, the other way round from the first time. It is still listed
    // first, so the order of equal ids does not come from the order of insertion.
    EXPECT_TRUE(set.insert(b));
    EXPECT_EQ(set.size(), 5u);
    const std::vector<CDB_ATOM_NODE*> again{&negative, a, b, &same_as_b, &far};
    EXPECT_EQ(set.sorted(), again);
    // Erased in an order unlike both insertion and sorting, with the loose twin before b, so
    // either of the two can go first.
    for (CDB_ATOM_NODE* atom : {&far, &negative, &same_as_b, a, b}) EXPECT_TRUE(set.erase(atom));
    EXPECT_TRUE(set.empty());
    EXPECT_TRUE(set.sorted().empty());
}

TEST_F(RtmAtomMgr, VerificationDirectoryAndClosingSummary)
{
    gen_set_project_dir_path("/proj/top");
    {
        // The inner block ends the manager's life, because the closing summary is logged on
        // destruction.
        RTM_ATOM_MGR mgr(&m_run.state());
        EXPECT_EQ(mgr.fv_dir(), "/proj/top/verification/retimed");
        mgr.count_created(1, 2, 3);
    }
    EXPECT_FALSE(rtm_logged_containing("Closing down RTM_ATOM_MGR")) << "post-fit keeps quiet";

    m_run.state().set_early_rtm(true);
    {
        RTM_ATOM_MGR mgr(&m_run.state());
        // The directory depends on the stage: early retiming has its own branch below "planned",
        // so its files do not mix with the post-fit ones.
        EXPECT_EQ(mgr.fv_dir(), "/proj/top/verification/planned/early_retimed");
        mgr.count_created(1, 2, 3);
        mgr.count_deleted_or_bypassed();
    }
    // The three arguments 1, 2, 3 appear as FFs, LUTs and unknown, and the single call to
    // count_deleted_or_bypassed gives the last number.
    EXPECT_TRUE(rtm_logged("Closing down RTM_ATOM_MGR: Created 1 FF, 2 LUTs, 3 unknown.  Deleted/Bypassed 1 atoms."));
}

TEST_F(RtmAtomMgr, ApplicationWritesVerificationFilesOnlyWhenAsked)
{
    // The process id keeps test processes that run at the same time out of each other's directory,
    // which is deleted during the test.
    const std::string project = testing::TempDir() + "rtm_atom_mgr_" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(project);
    gen_set_project_dir_path(project);
    struct CASE
    {
        bool fv;
        bool early;
        bool legacy;
        const char* stop;
    };
    // The stop text is empty in all rows: with no records and a null argument the application is
    // expected to run to its end without an internal error.
    const CASE cases[] = {
        {false, false, false, ""}, {false, true, false, ""}, {true, true, true, ""},
        {true, true, false, ""},   {true, false, false, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_OPTION<decltype(RTM_CFG::RTM_ENABLE_ONESPIN_FV)> fv(RTM_CFG::RTM_ENABLE_ONESPIN_FV, c.fv);
        cfg_set_value("rtm_early_retime_onespin_legacy", c.legacy ? "on" : "off");
        m_run.state().set_early_rtm(c.early);
        msg_clear_records();
        RTM_ATOM_MGR mgr(&m_run.state());
        EXPECT_EQ(internal_error_text([&] { mgr.apply_changes_to_atom_netlist(nullptr); }), c.stop);
        const std::string map = mgr.fv_dir() + "/reg_maps.tcl";
        EXPECT_EQ(std::filesystem::exists(mgr.fv_dir()), c.fv) << c.stop;
        EXPECT_EQ(rtm_logged("Creating directory " + mgr.fv_dir()), c.fv) << c.stop;
        EXPECT_EQ(std::filesystem::exists(map), c.fv) << c.stop;
        EXPECT_EQ(rtm_logged("Dumping reg mappings to " + map), c.fv) << c.stop;
        // In early retiming the checker script is the legacy flow's only.
        EXPECT_EQ(std::filesystem::exists(mgr.fv_dir() + "/onespin.tcl"), c.fv && (!c.early || c.legacy)) << c.stop;
        if (!c.fv) {
            EXPECT_FALSE(std::filesystem::exists(project + "verification")) << c.stop;
        }
        // The two early rows with verification on share a directory. The legacy one leaves
        // onespin.tcl there, which the next row would find and fail on.
        std::filesystem::remove_all(project);
    }
}

TEST_F(RtmAtomMgr, CellIdCleanupClearsReferencesToAtomsNotInTheRootNetlist)
{
    TDB_NETLIST* tdb = m_run.state().tdb_netlist();
    size_t referring = 0;
    for (int id = 0; id < tdb->get_node_count(); ++id)
        if (tdb->get_node(id) != nullptr && tdb->get_node(id)->get_atom_id() != -1) ++referring;
    // Without any reference the second half would expect "0 nodes", a line the first half already
    // logged, and would pass without proving anything.
    ASSERT_GT(referring, 0u);

    RTM_ATOM_MGR mgr(&m_run.state());
    KHD_ROOT::get()->get_design("")->set_atom_netlist(m_run.session().design().atoms.get());
    mgr.clear_dangling_cell_id_references();
    // With the run's own atoms as root netlist all references can be resolved, so nothing is
    // cleared and the count of references is the same for the next step.
    EXPECT_TRUE(rtm_logged("Updated cell ids for 0 nodes"));

    // Without a root netlist no atom is known: every reference goes.
    KHD_ROOT::get()->get_design("")->set_atom_netlist(nullptr);
    mgr.clear_dangling_cell_id_references();
    EXPECT_TRUE(rtm_logged("Updated cell ids for " + std::to_string(referring) + " nodes"));
    for (int id = 0; id < tdb->get_node_count(); ++id)
        if (tdb->get_node(id) != nullptr) {
            // The value -1 marks a node that refers to no atom; the count at the top of the test
            // uses the same mark.
            EXPECT_EQ(tdb->get_node(id)->get_atom_id(), -1);
        }
}

// The test mode's application on a design of some thousand records: the same
// registers, names, places and chains with one worker as with all, and the
// same design file written after (every atom, name, net and route).
TEST(RtmAtomMgrApplication, TestModeMakesTheSameRegistersOnOneWorker)
{
    // Builds a fresh run each time, since the application edits the design. The result is plain
    // text because atom pointers would differ between runs and would not outlive them.
    auto apply = [] {
        RTM_TEST_RESOLUTION_RUN run("s9234");
        struct MODE
        {
            // The initializer runs before the constructor's body, so the previous value is saved
            // before the option is switched on; the destructor restores it.
            const bool old = RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG.m_value;
            MODE() { RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG.m_value = true; }
            ~MODE() { RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG.m_value = old; }
        } mode;
        RTM_ATOM_MGR mgr(&run.state());
        mgr.apply_changes_to_atom_netlist(nullptr);
        // Each promoted slot's keeper name is booked to the register made
        // at its routing element.
        const RTM_DRIX_SLOT_MGR& slot_mgr = *run.state().drix_slot_mgr();
        size_t booked = 0;
        for (const auto& entry : mgr.slot_to_convert_info_vec_hash()) {
            const RTM_DRIX_SLOT slot = slot_mgr.get_slot_from_slot_id(entry.first);
            // Leaves the slots that are RE, have a single record and become a register. Others
            // have no single register to compare with.
            if (slot.get_type() != RTM_NODE_TYPE_RE || entry.second.size() != 1 || !entry.second[0].get_is_reg())
                continue;
            const CDB_ATOM_NODE* placed = slot_mgr.get_drix_atom_from_gid(slot.get_re_gid());
            const std::string keeper = slot.get_keeper_site(slot_mgr).get_string_name(run.state().rnl_netlist());
            // Where both names agree the lookup would say nothing about the booking, so these
            // slots are left out and not counted.
            if (placed == nullptr || keeper == placed->get_string_hpath()) continue;
            HDB_INSTANCE_NAME* iname = nullptr;
            EXPECT_TRUE(mgr.get_hdb_name_from_tdb_string_name(keeper, iname)) << keeper;
            EXPECT_EQ(iname, placed->get_instance_name()) << keeper;
            ++booked;
        }
        // Makes sure the loop compared a large number of names and did not skip nearly all slots
        // by its two conditions.
        EXPECT_GT(booked, 4096u);
        std::vector<std::string> made;
        for (const CDB_ATOM_NODE* atom : mgr.get_new_atoms()) {
            const CDB_ATOM_ITERM* d = atom->get_input_term_by_type(20, 0);
            const CDB_ATOM_OTERM* source = d != nullptr ? d->get_source(0) : nullptr;
            // One line holds the register's path, its location and the atom that drives it, so a
            // different name, place or chain changes the text. A missing input or source is
            // written as "-".
            made.push_back(atom->get_string_hpath() + " @" + std::to_string(atom->get_location_index()) + " <- " +
                           (source != nullptr ? source->get_my_node()->get_string_hpath() : std::string("-")));
        }
        // The design text is added as a single last entry, so the vector is one longer than the
        // list of new atoms.
        made.push_back(design_write_text(run.session().design()));
        return made;
    };
    const std::vector<std::string> all = apply();
    ASSERT_GT(all.size(), 4096u);
    // The vectors are compared element by element. As new atoms are listed by id, one worker must
    // also hand out the same ids in the same order.
    EXPECT_EQ(rtm_test_on_one_worker(apply), all);
}

}  // namespace
