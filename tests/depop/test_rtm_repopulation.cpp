// Register repopulation on routed stand-in designs: the stand-in router
// around marked registers, the routing-tree solve and its application, the
// location legality tests, user location assignments, the single-fanout
// pass and the sanity check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/a2c/a2c.h"
#include "host/cdb/cdb_atom.h"
#include "host/cdb/cdb_re_routing.h"
#include "host/cfg/cfg.h"
#include "host/cga/cga.h"
#include "host/cmp/cmp.h"
#include "host/cmp/cut_dev_drix_util.h"
#include "host/cut/cut_atom_util.h"
#include "host/dbs/dbs_translator.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/dygr/dygr.h"
#include "host/hdb/hdb.h"
#include "host/khd/khd.h"
#include "host/ksym/ksym.h"
#include "host/lchip/lchip.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/u2b2/u2b2.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/depop/rtm_constrained_repop.h"
#include "rtm/depop/rtm_depop_atom_mod.h"
#include "rtm/depop/rtm_depop_util.h"
#include "rtm/depop/rtm_repop.h"
#include "tests/support/rtm_test_equivalence.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// r1 and r2 between r0 and r3.
const char* const l_chain = R"(.model chain
.inputs a clk
.outputs y
.latch a r0 re clk 0
.latch r0 r1 re clk 0
.latch r1 r2 re clk 0
.latch r2 r3 re clk 0
.names r3 y
1 1
.end
)";

// r1 feeds two registers; r2 feeds r3 and the output.
const char* const l_fork = R"(.model fork
.inputs a clk
.outputs y z w
.latch a r0 re clk 0
.latch r0 r1 re clk 0
.latch r1 r2 re clk 0
.latch r1 r4 re clk 0
.latch r2 r3 re clk 0
.names r3 y
1 1
.names r4 z
1 1
.names r2 w
1 1
.end
)";

// r1 and r2 drive each other; r1 also drives the output.
const char* const l_loop = R"(.model loop
.inputs a clk
.outputs y
.latch r2 r1 re clk 0
.latch r1 r2 re clk 0
.names r1 a y
11 1
.end
)";

// Registers on two clocks.
const char* const l_two_clocks = R"(.model two
.inputs a b clk clk2
.outputs y z
.latch a p re clk 0
.latch b q re clk2 0
.names p y
1 1
.names q z
1 1
.end
)";

// Each call of open() replaces the whole session, so atom pointers, routing nodes and RTM_REPOP
// objects obtained before a call must not be used after it. A test that opens several designs
// looks its atoms up again by name each time.
class RtmRepopulation : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time from sharing a directory.
        m_dir = testing::TempDir() + "rtm_repop_" + std::to_string(::getpid());
        std::filesystem::create_directories(m_dir);
        m_old_dir = std::filesystem::current_path();
        // Anything written to a relative path from here on lands in the scratch directory, which
        // TearDown removes again.
        std::filesystem::current_path(m_dir);
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        // Many expectations below search the debug records of this channel, so it has to be turned
        // up before the code under test runs.
        msg_set_debug_channel("rtm", 2);
    }
    void TearDown() override
    {
        msg_set_debug_channel("rtm", -1);
        // Clearing comes before refreshing: tests set values through cfg_set_value and also write
        // m_value members directly, and the refresh is meant to read the cleared configuration.
        cfg_clear_all();
        CFG::refresh_all_cfgs();
        m_session.reset();
        QUICKMEND_OP::reset();
        A2C_INTERFACE::destroy_instance();
        std::error_code ec;
        // The process leaves the scratch directory before it is deleted. The error_code overloads
        // report a failure without throwing, so a leftover directory does not break the teardown.
        std::filesystem::current_path(m_old_dir, ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    // Opens the design with the named registers marked and off their sites,
    // as depopulation leaves them, and routes around them.
    void open(const char* blif, const std::vector<std::string>& marked, bool route = true)
    {
        // The old session goes before the file is rewritten and a new one is built, so two
        // sessions never exist side by side in the fixture.
        m_session.reset();
        m_blif = m_dir + "/design.blif";
        m_session = rtm_test_blif_session(m_blif, blif);
        for (const std::string& name : marked) {
            // Every name passed in must exist in the BLIF text, because the pointer is used at
            // once.
            CDB_ATOM_NODE* ff = atom(name);
            ff->set_element_kind(CUT_REGISTER_KIND_DRIX);
            // Location index -1 is what the tests below read as "not placed"; the kind set just
            // above is what makes the atom a marked register.
            ff->set_location(0, -1);
        }
        // When routing is skipped, m_rerouted keeps the number from the previous routed call, so
        // it says nothing about an unrouted design.
        if (route) m_rerouted = design_route_around_marked_registers(m_session->design());
        // Records made while importing and routing are dropped here, so log expectations see just
        // what the test itself triggers.
        msg_clear_records();
    }
    CDB_ATOM_NETLIST* atoms() { return m_session->design().atoms.get(); }
    CMP_FACADE* facade() { return &m_session->facade(); }
    CDB_CHIP_DB_ENTRY* chip()
    {
        return facade()->get_cmp_action_point_instance()->get_db_entries()->get_chip_db_entry();
    }
    const CDB_RE_ROUTING& routing() { return atoms()->get_routing(); }
    DEV_DEVICE& device() { return *m_session->design().device; }

    CDB_ATOM_NODE* atom(const std::string& name)
    {
        // A register carries the name of its latch output, so "r1" finds the latch that drives net
        // r1. The search is linear and returns the first match.
        for (CDB_ATOM_NODE* a : atoms()->nodes())
            if (a->get_string_hpath() == name) return a;
        // This marks the test as failed but does not stop it, so the caller goes on with a null
        // pointer.
        ADD_FAILURE() << "no atom " << name;
        return nullptr;
    }
    // The register whose output drives the atom's data input.
    const CDB_ATOM_NODE* driver_of(const CDB_ATOM_NODE* ff) { return RTM_DEPOP_UTIL::get_driver_atom_of_register(ff); }
    // The bit alone is not enough: location index -1 turned unsigned has every bit set, this one
    // included, so an unplaced atom would pass as placed. The illegal id is therefore excluded as
    // well.
    static bool at_routing_element(const CDB_ATOM_NODE* a)
    {
        const unsigned int gid = static_cast<unsigned int>(a->get_location_index());
        return (gid & DEV_RE_GID_BIT) != 0 && gid != DEV_ILLEGAL_GLOBAL_ID;
    }
    // The input design again, to compare cycles with.
    std::unique_ptr<DESIGN> reference() { return blif_import(m_blif, BLIF_IMPORT_OPTIONS(), nullptr); }

    std::string m_dir, m_blif;
    std::filesystem::path m_old_dir;
    std::unique_ptr<DESIGN_SESSION> m_session;
    // Result of the last routed open(): r1 and r2 marked on one chain give 1, nothing marked gives
    // 0.
    int m_rerouted = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// The stand-in router around marked registers
// ---------------------------------------------------------------------------

TEST_F(RtmRepopulation, RouterRunsFromTheTrueDriverWithASitePerMarkedRegister)
{
    // With r1 and r2 marked in r0 -> r1 -> r2 -> r3, the real connection runs from r0 to r3. That
    // is one net to route, although two registers are marked.
    open(l_chain, {"r1", "r2"});
    EXPECT_EQ(m_rerouted, 1);
    const CDB_ATOM_OTERM* r0 = RTM_DEPOP_UTIL::get_oterm_of_register(atom("r0"));
    const CDB_ATOM_ITERM* r3_d = RTM_DEPOP_UTIL::get_din_iterm_of_register(atom("r3"));
    // The marked registers' own routes are gone; r0's tree ends at r3.
    EXPECT_EQ(routing().find_tree(RTM_DEPOP_UTIL::get_oterm_of_register(atom("r1"))), nullptr);
    EXPECT_EQ(routing().find_tree(RTM_DEPOP_UTIL::get_oterm_of_register(atom("r2"))), nullptr);
    const CDB_RE_ROUTE_TREE* tree = routing().find_tree(r0);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->sink_leaf.size(), 1u);
    EXPECT_EQ(tree->sink_leaf.begin()->first, r3_d);
    // The node view hangs r3's pin below r0's source, with at least two
    // register sites on the way.
    const int pin = routing().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(r3_d, CDB_ATOM_LOGICAL_PORT(r3_d));
    // -1 means that the pin has no node in this view, and there would be nothing to walk from.
    ASSERT_NE(pin, -1);
    // The walk climbs from r3's pin through the parents and stops at the first node that is not a
    // routing element. A complete route makes that node r0's output, which is checked after the
    // loop; a broken one leaves -1.
    int sites = 0, node = routing().get_parent(pin, CDB_RE_ROUTING_DRIX_SKIP());
    for (; node != -1 && routing().is_routing_element(node);
         node = routing().get_parent(node, CDB_RE_ROUTING_DRIX_SKIP())) {
        DEV_ROUTE_INFO ri;
        ASSERT_TRUE(device().get_route_info(routing().get_gid(node), ri));
        sites += ri.has_register_site ? 1 : 0;
    }
    EXPECT_EQ(node, routing().get_oterm_mapping(r0, CDB_ATOM_LOGICAL_PORT(r0), CDB_RE_ROUTING_DRIX_SKIP()));
    // Two marked registers need two sites on this path. The router may offer more, hence the lower
    // bound instead of an exact count.
    EXPECT_GE(sites, 2);
    // One child at the source shows that no stub of r0's former route to r1 is left beside the new
    // one.
    EXPECT_EQ(routing().get_num_children(node, CDB_RE_ROUTING_DRIX_SKIP()), 1);
    // The route graph links every element of the new tree to its parent
    // both ways.
    for (const CDB_RE_ROUTE_TREE::NODE& n : tree->nodes) {
        // A negative parent is the root of the tree, which has no link above it to test.
        if (n.parent < 0) continue;
        const unsigned int parent = tree->nodes[static_cast<size_t>(n.parent)].gid;
        const std::vector<int>& fanouts = device().get_route_fanouts(parent);
        // The fan-out lists hold element numbers without DEV_RE_GID_BIT while tree nodes carry it,
        // so the bit is masked off for this comparison. The fan-in query takes the full id.
        EXPECT_NE(std::find(fanouts.begin(), fanouts.end(), static_cast<int>(n.gid & ~DEV_RE_GID_BIT)), fanouts.end());
        EXPECT_TRUE(device().has_route_fanin(n.gid, parent));
    }

    // Nothing marked: nothing routed again.
    open(l_chain, {});
    EXPECT_EQ(m_rerouted, 0);
}

// ---------------------------------------------------------------------------
// Solve and application
// ---------------------------------------------------------------------------

TEST_F(RtmRepopulation, ChainTakesTheElementsAboveEachOtherAndStaysEquivalent)
{
    open(l_chain, {"r1", "r2"});
    std::vector<CDB_ATOM_NODE*> created;
    {
        // The object is gone before the netlist is examined, so the checks see the state it leaves
        // behind.
        RTM_DEPOP_ATOM_MOD mod(facade(), atoms(), nullptr);
        EXPECT_TRUE(mod.repopulate(created));
    }
    // Both registers fit on the single path with one location each, so no copy has to be made; the
    // log line with 0 modifications says the same.
    EXPECT_TRUE(created.empty());
    CDB_ATOM_NODE* r1 = atom("r1");
    CDB_ATOM_NODE* r2 = atom("r2");
    EXPECT_TRUE(at_routing_element(r1));
    EXPECT_TRUE(at_routing_element(r2));
    EXPECT_NE(r1->get_location_index(), r2->get_location_index());
    // The lower one is driven by the upper one, the consumer by the lower.
    EXPECT_EQ(driver_of(r1), atom("r0"));
    EXPECT_EQ(driver_of(r2), r1);
    EXPECT_EQ(driver_of(atom("r3")), r2);
    // r1 sits above r2 on r0's route.
    const CDB_ATOM_ITERM* r3_d = RTM_DEPOP_UTIL::get_din_iterm_of_register(atom("r3"));
    // The path is listed from the sink upwards, so a smaller index means nearer to r3.
    std::vector<unsigned int> path;
    for (int n = routing().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(r3_d, CDB_ATOM_LOGICAL_PORT(r3_d));
         n != -1; n = routing().get_parent(n, CDB_RE_ROUTING_DRIX_SKIP()))
        path.push_back(routing().get_gid(n));
    // For an atom that is not on the path this gives path.size(), which the second comparison
    // below rules out. Together they prove at(r2) < at(r1) < size, so both sit on the route and in
    // the right order.
    const auto at = [&](const CDB_ATOM_NODE* a) {
        return std::find(path.begin(), path.end(), static_cast<unsigned int>(a->get_location_index())) - path.begin();
    };
    EXPECT_LT(at(r2), at(r1));
    EXPECT_LT(at(r1), static_cast<long>(path.size()));
    // One clock placement per register reaches the chip entry. Without the commit the count would
    // stay at 0 although both atoms have locations.
    EXPECT_EQ(LCHIP_DRIX_MANAGER::get_num_committed(chip()), 2u);
    // The order matters: the netlist is checked, solved and modified, then the clocks are
    // committed, and the last check sees the finished result.
    EXPECT_TRUE(debug_logged_in_order({"RTM REPOPULATION: Sanity check netlist before repopulation",
                                       "Repopulation was successful", "RTM REPOPULATION: Required 0 modifications",
                                       "RTM REPOPULATION: Commit clock routing after repop",
                                       "RTM REPOPULATION: Sanity check netlist after repopulation"}));
    // The comparison runs against a fresh import of the same BLIF text without marks, so moving
    // the registers onto routing elements must not change what the outputs show in any compared
    // cycle.
    const std::unique_ptr<DESIGN> ref = reference();
    EXPECT_TRUE(rtm_test_same_cycles(*ref->atoms, *atoms(), 24, 7));
}

TEST_F(RtmRepopulation, TwoMarksOnOneDriverAreSolvedAsOneTree)
{
    // r2 and r4 both hang in r1's tree: one root.
    open(l_fork, {"r2", "r4"});
    CFG::RTM_DEPOPULATION_VERBOSE_DEBUG.m_value = true;
    // solve() is called directly here, without applying the result, so that the raw entries of
    // m_solution can be inspected while the netlist is still unchanged.
    RTM_REPOP repop(atoms(), chip(), facade(), true);
    const bool solved = repop.solve();
    // The flag is lowered again before the expectations, so it stays up just for the solve whose
    // tree lines are counted next.
    CFG::RTM_DEPOPULATION_VERBOSE_DEBUG.m_value = false;
    EXPECT_TRUE(solved);
    std::vector<std::string> trees;
    for (const std::string& line : debug_line_texts())
        if (line.find("Repopulation: Solving tree on atom ") != std::string::npos) trees.push_back(line);
    ASSERT_EQ(trees.size(), 1u);
    // The space on either side of the id keeps a short number from matching a longer one, for
    // example atom 1 against atom 12.
    EXPECT_NE(trees[0].find("on atom " + std::to_string(atom("r1")->get_id()) + " "), std::string::npos) << trees[0];
    // r2 on the branches to r3 and w, r4 on the branch to z.
    std::map<const CDB_ATOM_NODE*, int> placed;
    // The solution is a list of pairs of atom and routing node, and a register appears once for
    // each location it needs. Here that makes three entries: r2 for r3, r2 for w and r4 for z.
    for (const auto& entry : repop.m_solution) ++placed[entry.first];
    EXPECT_EQ(placed, (std::map<const CDB_ATOM_NODE*, int>{{atom("r2"), 2}, {atom("r4"), 1}}));
}

TEST_F(RtmRepopulation, RegisterNeededOnTwoBranchesGetsACopyPerBranch)
{
    // r1 drives r2 and r4 on branches of its own: no single-fanout pass.
    open(l_fork, {"r1"});
    std::vector<CDB_ATOM_NODE*> created;
    {
        RTM_DEPOP_ATOM_MOD mod(facade(), atoms(), nullptr);
        ASSERT_TRUE(mod.repopulate(created));
    }
    // r1 needs one location on the branch to r2 and one on the branch to r4. It takes one of them
    // itself, so a single new atom covers the other.
    ASSERT_EQ(created.size(), 1u);
    CDB_ATOM_NODE* r1 = atom("r1");
    CDB_ATOM_NODE* copy = created.front();
    // The copy is a marked register too, so code that picks its registers by that mark handles it
    // like the original.
    EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg(copy));
    EXPECT_TRUE(at_routing_element(r1));
    EXPECT_TRUE(at_routing_element(copy));
    EXPECT_NE(r1->get_location_index(), copy->get_location_index());
    const CDB_ATOM_NODE* d2 = driver_of(atom("r2"));
    const CDB_ATOM_NODE* d4 = driver_of(atom("r4"));
    EXPECT_NE(d2, d4);
    // Which branch keeps the original is not fixed, so both pairings are accepted as long as each
    // sink has a driver of its own.
    EXPECT_TRUE((d2 == r1 && d4 == copy) || (d2 == copy && d4 == r1));
    // The copy takes its data from the same driver as r1, beside it and not behind it. Chaining
    // the two would add a cycle on one of the branches.
    EXPECT_EQ(driver_of(copy), atom("r0"));
    EXPECT_TRUE(debug_logged_containing("RTM REPOPULATION: Required 1 modifications"));
    const std::unique_ptr<DESIGN> ref = reference();
    EXPECT_TRUE(rtm_test_same_cycles(*ref->atoms, *atoms(), 24, 3));
}

// The application places a register at its first location and a duplicate
// at each further one: listed twice from unplaced, or listed once when it
// already has a location, which it keeps.
TEST_F(RtmRepopulation, ApplicationDuplicatesARegisterForEachLocationBeyondItsFirst)
{
    const struct
    {
        const char* what;
        bool placed_first;  // r1 placed at `other` by an earlier application
    } cases[] = {{"listed twice", false}, {"placed, listed once", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(l_chain, {"r1"});
        RTM_REPOP repop(atoms(), chip(), facade(), true);
        // The solve is needed for its state and its one node. The solutions applied further down
        // are put together by hand and passed in with the same repop object.
        ASSERT_TRUE(repop.solve());
        ASSERT_EQ(repop.m_solution.size(), 1u);
        CDB_ATOM_NODE* r1 = atom("r1");
        // The second half of an entry is a node index in the routing, not a device id; get_gid()
        // translates it where locations are compared.
        const int node = repop.m_solution[0].second;
        // Another routing element on r3's path.
        const CDB_ATOM_ITERM* r3_d = RTM_DEPOP_UTIL::get_din_iterm_of_register(atom("r3"));
        // -1 serves as "not found" and also ends the loop at the first hit, so this is the element
        // nearest to r3 that the solver did not choose. The loop does not ask for a register site.
        int other = -1;
        for (int n = routing().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(r3_d, CDB_ATOM_LOGICAL_PORT(r3_d));
             n != -1 && other == -1; n = routing().get_parent(n, CDB_RE_ROUTING_DRIX_SKIP()))
            if (n != node && routing().is_routing_element(n) && (routing().get_gid(n) & DEV_RE_GID_BIT) != 0) other = n;
        ASSERT_NE(other, -1);
        RTM_DEPOP_ATOM_MOD mod(facade(), atoms(), nullptr);
        std::vector<CDB_ATOM_NODE*> created;
        RTM_REPOP::SOLUTION solution;
        if (c.placed_first) {
            RTM_REPOP::SOLUTION first;
            first.push_back({r1, other});
            // The return value counts atom modifications. An unplaced register simply takes the
            // location, which costs none.
            ASSERT_EQ(mod.apply_repopulation_solution(first, repop, routing(), created), 0u);
            ASSERT_TRUE(created.empty());
            solution.push_back({r1, node});
        } else {
            solution.push_back({r1, node});
            solution.push_back({r1, other});
        }
        // Both cases need one copy: the second entry of the list in the first case, the one entry
        // in the second case, where r1 already has a place.
        EXPECT_EQ(mod.apply_repopulation_solution(solution, repop, routing(), created), 1u);
        ASSERT_EQ(created.size(), 1u);
        const CDB_ATOM_NODE* dup = created.front();
        EXPECT_NE(dup, r1);
        EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg(dup));
        // Listed twice, r1 goes to `node` and the copy to `other`. Placed beforehand, r1 stays at
        // `other` and the copy goes to `node`.
        const unsigned int first_gid = routing().get_gid(c.placed_first ? other : node);
        const unsigned int second_gid = routing().get_gid(c.placed_first ? node : other);
        EXPECT_EQ(static_cast<unsigned int>(r1->get_location_index()), first_gid);
        EXPECT_EQ(static_cast<unsigned int>(dup->get_location_index()), second_gid);
    }
}

TEST_F(RtmRepopulation, NothingMarkedIsASuccessWithAnEmptySolution)
{
    open(l_chain, {});
    RTM_REPOP repop(atoms(), chip(), facade(), true);
    EXPECT_FALSE(repop.m_use_router_assignments);  // snapshot "retimed"
    EXPECT_TRUE(repop.solve());
    // No entries together with a true result means there was nothing to do. A caller must not read
    // an empty solution as a failure.
    EXPECT_TRUE(repop.m_solution.empty());
    EXPECT_TRUE(debug_logged_in_order({"Repopulation: Found 0 carry chain DRIX to repop", "Repopulation was successful",
                                       "Repopulation assignment check PASSED"}));
}

TEST_F(RtmRepopulation, TooFewLegalSitesFailTheTree)
{
    open(l_chain, {"r1", "r2"});
    // Every routing-register site refuses r1's and r2's clock but one.
    device().set_drix_region_clock_limit(1);
    RTM_REPOP repop(atoms(), chip(), facade(), true);
    // r0 is clocked by the same net as r1 and r2, so its clock source stands for theirs too.
    const CDB_ATOM_OTERM* clock = atom("r0")->get_input_term_by_type(DB_IPORT_CLK, 0)->get_source();
    ASSERT_NE(clock, nullptr);
    const CDB_ATOM_ITERM* r3_d = RTM_DEPOP_UTIL::get_din_iterm_of_register(atom("r3"));
    bool first = true;
    // The walk starts at r3, so the site left open is the one nearest the sink, and the ones above
    // it are taken. One legal site for two registers cannot be enough.
    for (int n = routing().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(r3_d, CDB_ATOM_LOGICAL_PORT(r3_d));
         n != -1; n = routing().get_parent(n, CDB_RE_ROUTING_DRIX_SKIP())) {
        DEV_ROUTE_INFO ri;
        // Nodes that are not routing elements and elements without a register site are passed
        // over; they could not hold a register in the first place.
        if (!routing().is_routing_element(n) || !device().get_route_info(routing().get_gid(n), ri) ||
            !ri.has_register_site)
            continue;
        if (first) {
            first = false;
            continue;
        }
        // Another clock (the clock's own output, inverted) takes the site.
        repop.m_lchip_mgr.place(routing().get_gid(n), clock, true, false);
    }
    EXPECT_FALSE(repop.solve());
    // The counter shows that the sites were lost to the clock test. A path that merely lacked
    // sites would fail the solve without raising it.
    EXPECT_GT(repop.m_num_lchip_failures, 0u);
    EXPECT_TRUE(debug_logged_containing("is illegal for drix atom"));
    EXPECT_TRUE(debug_logged_containing("Repopulation failed (not enough DRIX slots) initial assignment for oterm"));
    EXPECT_TRUE(debug_logged_containing("Repopulation assignment check FAILED"));
}

// ---------------------------------------------------------------------------
// Location legality
// ---------------------------------------------------------------------------

TEST_F(RtmRepopulation, ClockRefusalIsLoggedAndDiagnosedOnlyWhenAsked)
{
    open(l_two_clocks, {});
    // One clock per region makes the outcome depend only on who came first.
    device().set_drix_region_clock_limit(1);
    // `taken` and `wanted` lie at different x positions but share a clock region, which is why a
    // clock placed at the first can block the second.
    const unsigned int taken = device().add_routing_element(1, 0, DEV_RE_KIND_WIRE, true);
    const unsigned int wanted = device().add_routing_element(2, 0, DEV_RE_KIND_WIRE, true);
    // This element has the position of `wanted` but no register site, which separates the site
    // test from the clock test.
    const unsigned int plain = device().add_routing_element(2, 0, DEV_RE_KIND_WIRE, false);
    CDB_ATOM_NODE* p = atom("p");
    CDB_ATOM_NODE* q = atom("q");
    RTM_REPOP repop(atoms(), chip(), facade(), true);
    // p's clock now fills the region. p itself remains welcome at `wanted`, because it brings no
    // new clock, while q on clk2 would be the second one.
    repop.m_lchip_mgr.place(taken, p->get_input_term_by_type(DB_IPORT_CLK, 0)->get_source(), false, false);

    EXPECT_FALSE(repop.is_gid_legal_drix_spot_check_basic(plain, p, false));  // no register site
    EXPECT_TRUE(repop.is_gid_legal_drix_spot_check_basic(wanted, p, false));
    // The refusal at `plain` came from the missing site and is not counted; the counter is for
    // refused clocks.
    EXPECT_EQ(repop.m_num_lchip_failures, 0u);
    EXPECT_FALSE(repop.is_gid_legal_drix_spot_check_basic(wanted, q, false));
    EXPECT_EQ(repop.m_num_lchip_failures, 1u);
    EXPECT_TRUE(debug_logged_containing(" check_region_constraints is false " + std::to_string(wanted) +
                                        " is illegal for drix atom " + std::to_string(q->get_id()) + "-q due to "));
    // Working out which clocks are in the way is extra output that needs the verbose flag, which
    // is still off here.
    EXPECT_FALSE(debug_logged_containing("Must remove"));

    CFG::RTM_DEPOPULATION_VERBOSE_DEBUG.m_value = true;
    EXPECT_FALSE(repop.is_gid_legal_drix_spot_check_basic(wanted, q, false));
    CFG::RTM_DEPOPULATION_VERBOSE_DEBUG.m_value = false;
    // The blocking clock is reported by the element it sits at, followed by that element's
    // coordinates, which are 1,0 for `taken`.
    EXPECT_TRUE(debug_logged_in_order({"  Must remove 1 group(s) from the following:", "   Clock oterm",
                                       "    Driving Drix gid(s): " + std::to_string(taken) + "(1,0,"}));
    // The tentative placement is gone again.
    EXPECT_EQ(repop.m_lchip_mgr.get_num_placed(), 1u);

    // Permitted locations: one copy each; a refused one is no permission.
    EXPECT_TRUE(repop.add_location_restriction_for_atom(p, wanted, false));
    // Asking again for a permitted location succeeds but does not lengthen the list, as the
    // comparison with a one-element vector shows.
    EXPECT_TRUE(repop.add_location_restriction_for_atom(p, wanted, false));
    ASSERT_NE(repop.get_location_restrictions(p), nullptr);
    EXPECT_EQ(*repop.get_location_restrictions(p), std::vector<unsigned int>{wanted});
    // p's clock already sits at `taken`, so the clock is no obstacle. The refusal comes from the
    // permission list, which holds `wanted` alone.
    EXPECT_FALSE(repop.is_gid_legal_drix_spot_for_atom(taken, p, false));
    EXPECT_FALSE(repop.add_location_restriction_for_atom(q, wanted, false));
    // A refused request leaves no entry for q, not even an empty list.
    EXPECT_EQ(repop.get_location_restrictions(q), nullptr);
    EXPECT_TRUE(debug_logged_containing("Repopulation: Found atom: (q) with illegal location requirement"));

    // Without clock legality only the site counts.
    repop.m_clock_legality = false;
    // The counter is remembered because the calls below must leave it alone: with the clock test
    // off, q is accepted where it was refused before, and the refusal at `plain` is again one of
    // site.
    const unsigned int failures = repop.m_num_lchip_failures;
    EXPECT_TRUE(repop.is_gid_legal_drix_spot_check_basic(wanted, q, true));
    EXPECT_FALSE(repop.is_gid_legal_drix_spot_check_basic(plain, q, true));
    EXPECT_EQ(repop.m_num_lchip_failures, failures);
}

TEST_F(RtmRepopulation, LocationAssignmentsThatCannotBeHonouredFailTheRequest)
{
    // The assignment is an option on the instance name of the register's output term. The atom is
    // looked up in the current session, so the helper has to be called after open().
    const auto assign = [&](const char* reg, const std::string& text) {
        const CDB_ATOM_OTERM* q = RTM_DEPOP_UTIL::get_oterm_of_register(atom(reg));
        const_cast<HDB_INSTANCE_NAME*>(q->get_instance_name())
            ->get_option_interface()
            ->set_string(ACF_VARIABLE_TYPE_ENUM{1210}, text);
    };
    // A text that names nothing is ignored with a line.
    open(l_chain, {"r1"});
    assign("r1", "nowhere");
    {
        std::vector<CDB_ATOM_NODE*> created;
        RTM_DEPOP_ATOM_MOD mod(facade(), atoms(), nullptr);
        // The text cannot be resolved, so it places no demand on the solve. r1 is then placed
        // freely, as if no assignment had been made.
        EXPECT_TRUE(mod.repopulate(created));
    }
    EXPECT_TRUE(debug_logged_containing("Ignoring the DRIX assignment nowhere on atom"));
    EXPECT_TRUE(at_routing_element(atom("r1")));

    // A routing element without a register site: message 18752, the
    // request fails and r1 stays unplaced.
    open(l_chain, {"r1"});
    const CDB_RE_ROUTE_TREE* tree = routing().find_tree(RTM_DEPOP_UTIL::get_oterm_of_register(atom("r0")));
    ASSERT_NE(tree, nullptr);
    // The first node of r0's tree lies on the right route but has no register site, which the
    // assertions confirm. The assignment therefore resolves to a real element and fails on
    // legality, not on its name.
    const unsigned int driver = tree->nodes.front().gid;
    DEV_ROUTE_INFO ri;
    ASSERT_TRUE(device().get_route_info(driver, ri));
    ASSERT_FALSE(ri.has_register_site);
    // The text is built from position and element number without DEV_RE_GID_BIT: an element 17 at
    // x 3, y 0 would read RE_X3_Y0_I17.
    assign("r1", "RE_X" + std::to_string(ri.x) + "_Y" + std::to_string(ri.y) + "_I" +
                     std::to_string(driver & ~DEV_RE_GID_BIT));
    {
        std::vector<CDB_ATOM_NODE*> created;
        RTM_DEPOP_ATOM_MOD mod(facade(), atoms(), nullptr);
        EXPECT_FALSE(mod.repopulate(created));
    }
    EXPECT_TRUE(debug_logged_containing("Repopulation: Found an route DRIX assignment RE_X"));
    // The modification count is still logged for the failed request, and it is 0: the refusal
    // leaves no copies behind.
    EXPECT_TRUE(debug_logged_containing("RTM REPOPULATION: Required 0 modifications"));
    EXPECT_EQ(atom("r1")->get_location_index(), -1);
    bool posted = false;
    // Other messages may have been posted as well, so the whole list is searched for the id.
    for (const MSG_POSTED& m : msg_posted_messages()) posted = posted || m.id == 18752;
    EXPECT_TRUE(posted);
}

// ---------------------------------------------------------------------------
// Single fan-out and the sanity check
// ---------------------------------------------------------------------------

namespace {

// r1 feeds r2, r3 and r4.
const char* const l_three_fanouts = R"(.model three
.inputs a clk
.outputs x y z
.latch a r0 re clk 0
.latch r0 r1 re clk 0
.latch r1 r2 re clk 0
.latch r1 r3 re clk 0
.latch r1 r4 re clk 0
.names r2 x
1 1
.names r3 y
1 1
.names r4 z
1 1
.end
)";

// r1 feeds r2 alone; r2 feeds r3 and w.
const char* const l_series = R"(.model series
.inputs a clk
.outputs y w
.latch a r0 re clk 0
.latch r0 r1 re clk 0
.latch r1 r2 re clk 0
.latch r2 r3 re clk 0
.names r3 y
1 1
.names r2 w
1 1
.end
)";

}  // namespace

TEST_F(RtmRepopulation, SingleFanoutPassSplitsUntilEveryMarkHasOneFanout)
{
    // The number of copies follows from the final shape. In l_fork with r1 and r2 marked, r2 has
    // two fanouts and becomes two registers. r1 then has to feed those two and r4, so it becomes
    // three. That is 1 + 2 = 3 new atoms.
    struct CASE
    {
        const char* blif;
        std::vector<std::string> marked;
        int duplicates;
        const char* summary;
    };
    const std::vector<CASE> cases = {
        {l_chain, {"r1"}, 0, "Required 0 iterations and 0 modifications"},
        // r1 drives r2 and r4.
        {l_fork, {"r1"}, 1, "Required 1 iterations and 1 modifications"},
        // r2 drives r3 and w; splitting it gives r1 a second fanout.
        {l_fork, {"r1", "r2"}, 3, "Required 2 iterations and 3 modifications"},
        {l_three_fanouts, {"r1"}, 2, "Required 1 iterations and 2 modifications"},
        // Splitting r2 gives r1 its second fanout, split in the next pass.
        {l_series, {"r1", "r2"}, 2, "Required 2 iterations and 2 modifications"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.summary);
        // The pass works on netlist connections alone, so no route is needed.
        open(c.blif, c.marked, false);
        std::vector<CDB_ATOM_NODE*> dups;
        {
            RTM_DEPOP_ATOM_MOD mod(facade(), atoms(), nullptr);
            dups = mod.enforce_single_fanout_drix_topology();
        }
        EXPECT_EQ(static_cast<int>(dups.size()), c.duplicates);
        // A first look over the netlist is logged even when nothing needs splitting. The summary
        // counts the iterations that changed something, so that case reports 0.
        EXPECT_TRUE(debug_logged_containing("RTM DEPOPULATION ATOM MODIFICATION: Process atom netlist iteration: (1)"));
        EXPECT_TRUE(debug_logged_containing(std::string("RTM DEPOPULATION ATOM MODIFICATION: ") + c.summary));
        for (CDB_ATOM_NODE* a : atoms()->nodes()) {
            // The copies carry the mark too, so this covers them along with the originals.
            if (CUT_ATOM_UTIL::is_drix_marked_reg(a)) {
                EXPECT_EQ(RTM_DEPOP_UTIL::get_oterm_of_register(a)->fanout().size(), 1u) << a->get_string_hpath();
            }
        }
        // Splitting multiplies registers side by side and never in series, so each copied design
        // must still behave like the freshly imported one.
        const std::unique_ptr<DESIGN> ref = reference();
        EXPECT_TRUE(rtm_test_same_cycles(*ref->atoms, *atoms(), 24, 5));
    }
}

TEST_F(RtmRepopulation, SingleFanoutPassStopsOnALoopOfMarks)
{
    // Splitting r1 for its fanouts r2 and y gives two registers, both fed by r2. r2 then has two
    // fanouts and is split, and both halves are fed by the r1 that drives r2, which has two
    // fanouts again. The pass could go on for ever, so it has to recognise the loop and stop with
    // an error.
    open(l_loop, {"r1", "r2"}, false);
    RTM_DEPOP_ATOM_MOD mod(facade(), atoms(), nullptr);
    const std::string error = rtm_internal_error([&] { mod.enforce_single_fanout_drix_topology(); });
    EXPECT_NE(error.find("lies on a loop of DRIX atoms"), std::string::npos) << error;
}

TEST_F(RtmRepopulation, SanityCheckWantsLocationsOnlyAfterRepopulation)
{
    open(l_chain, {"r1"}, false);
    RTM_DEPOP_ATOM_MOD mod(facade(), atoms(), nullptr);
    // Before repopulation an unplaced mark is the normal state, so the same netlist passes with
    // false and fails with true.
    mod.sanity_check_drix_on_netlist(false);
    EXPECT_EQ(rtm_internal_error([&] { mod.sanity_check_drix_on_netlist(true); }),
              "Found a DRIX with no repopulation solution: r1");
    // A locked mark needs no fanout or driver, but a location all the same.
    CDB_ATOM_NODE* r1 = atom("r1");
    // The lock is kept through the A2C interface, so its instance is created before the lock is
    // set.
    rtm_create_a2c_inst_if_needed();
    set_rtm_lock_a2c(r1);
    // Without its data connection r1 has no driver. The following check passes all the same
    // because of the lock, which lifts the connection rules but not the demand for a location.
    atoms()->disconnect(RTM_DEPOP_UTIL::get_din_iterm_of_register(r1));
    mod.sanity_check_drix_on_netlist(false);
    EXPECT_EQ(rtm_internal_error([&] { mod.sanity_check_drix_on_netlist(true); }),
              "Found a DRIX with no repopulation solution: r1");
}

// ---------------------------------------------------------------------------
// Bypass, initial-state and pulse-width assignments
// ---------------------------------------------------------------------------

TEST_F(RtmRepopulation, UserOverridesReachOnlyTheFlipFlopsThatCarryThem)
{
    open(l_chain, {}, false);
    // The options live on the instance name, which the atom hands out as const; the cast is what
    // allows the test to write them.
    const auto options = [&](const char* name) {
        return const_cast<HDB_INSTANCE_NAME*>(atom(name)->get_instance_name())->get_option_interface();
    };
    // Pairs an option value with the device setting it should become. The values are not
    // contiguous: 410, 411 and 412 give 0, 1 and 2, but 414 gives 3, so the setting cannot be
    // computed as value minus 410.
    struct PULSE
    {
        const char* reg;
        int value;
        int setting;  // -1: left unset
    };
    const std::vector<PULSE> pulses = {{"r0", 410, 0}, {"r1", 411, 1}, {"r2", 412, 2}, {"r3", 414, 3}};
    for (const PULSE& p : pulses)
        options(p.reg)->set_enum(ACF_VARIABLE_TYPE_ENUM{1162}, static_cast<ACF_ENUM_VALUE_ENUM>(p.value));
    // Each option drives a different result checked below: 1229 ends up in setting 5, 1231 in the
    // power-up state and 1162 in setting 72.
    options("r0")->set_bool(ACF_VARIABLE_TYPE_ENUM{1229}, false);
    options("r1")->set_bool(ACF_VARIABLE_TYPE_ENUM{1231}, true);
    options("r2")->set_bool(ACF_VARIABLE_TYPE_ENUM{1231}, false);
    // The LUT driving y carries all three and is never touched.
    CDB_ATOM_NODE* lut = nullptr;
    // The chain contains a single .names, so the last combinational cell found is the one that
    // drives y.
    for (CDB_ATOM_NODE* a : atoms()->nodes())
        if (a->is_lcell_comb()) lut = a;
    ASSERT_NE(lut, nullptr);
    HDB_OPTION_INTERFACE* lut_options =
        const_cast<HDB_INSTANCE_NAME*>(lut->get_instance_name())->get_option_interface();
    lut_options->set_bool(ACF_VARIABLE_TYPE_ENUM{1229}, true);
    lut_options->set_bool(ACF_VARIABLE_TYPE_ENUM{1231}, true);
    lut_options->set_enum(ACF_VARIABLE_TYPE_ENUM{1162}, static_cast<ACF_ENUM_VALUE_ENUM>(410));
    // The power-up state is noted before the calls because the check on the LUT is that it does
    // not change, whatever its value was.
    const int lut_power_up = lut->powers_up();

    RTM_CONSTRAINED_REPOP::set_bypass_registers(facade(), atoms());
    RTM_CONSTRAINED_REPOP::set_initial_state(facade(), atoms());
    RTM_CONSTRAINED_REPOP::set_pulse_width(facade(), atoms());

    // The variable starts at the opposite of the expected value, so a lookup that reports success
    // without writing it would be noticed.
    bool bypass = true;
    EXPECT_TRUE(atom("r0")->find_setting(5, bypass));
    EXPECT_FALSE(bypass);
    // r1 has no bypass option, and the setting must then be absent. That is different from being
    // present and false, as on r0.
    EXPECT_FALSE(atom("r1")->find_setting(5, bypass));
    EXPECT_EQ(atom("r1")->powers_up(), CDB_POWER_UP_HIGH);
    EXPECT_EQ(atom("r2")->powers_up(), CDB_POWER_UP_LOW);
    for (const PULSE& p : pulses) {
        int setting = -1;
        EXPECT_TRUE(cga_current_interface()->get_int(atom(p.reg), 72, setting)) << p.reg;
        EXPECT_EQ(setting, p.setting) << p.reg;
    }
    EXPECT_FALSE(lut->find_setting(5, bypass));
    EXPECT_EQ(lut->powers_up(), lut_power_up);
    int setting = -1;
    EXPECT_FALSE(cga_current_interface()->get_int(lut, 72, setting));

    // 413 is no pulse width: logged, that flip-flop keeps its setting and
    // the others are still written.
    options("r0")->set_enum(ACF_VARIABLE_TYPE_ENUM{1162}, static_cast<ACF_ENUM_VALUE_ENUM>(413));
    options("r3")->set_enum(ACF_VARIABLE_TYPE_ENUM{1162}, static_cast<ACF_ENUM_VALUE_ENUM>(410));
    RTM_CONSTRAINED_REPOP::set_pulse_width(facade(), atoms());
    EXPECT_TRUE(debug_logged_containing("Illegal pulse width constraint found: 413"));
    EXPECT_TRUE(cga_current_interface()->get_int(atom("r0"), 72, setting));
    // This 0 was written by the first run, when r0 asked for 410. The refused 413 has not
    // overwritten it.
    EXPECT_EQ(setting, 0);
    EXPECT_TRUE(cga_current_interface()->get_int(atom("r3"), 72, setting));
    // r3 held 3 after the first run, so 0 here proves that the loop went on past the refused
    // flip-flop.
    EXPECT_EQ(setting, 0);
}

// ---------------------------------------------------------------------------
// Placements without routing
// ---------------------------------------------------------------------------

TEST_F(RtmRepopulation, PlacementsWithoutRoutingDoNothingWithoutCandidates)
{
    // r1 is marked but is no latch, feeds no LUTRAM and has no periphery metadata, so none of the
    // four placement steps finds a candidate.
    open(l_chain, {"r1"}, false);
    {
        RTM_REPOP repop(atoms(), chip(), facade(), true);
        EXPECT_TRUE(repop.repopulate_carry_chain_drix_with_no_routing());
        EXPECT_TRUE(repop.place_all_lutram_drix_with_no_routing());
        // This step returns the copies it made and not a success flag, so an empty list is the
        // quiet outcome.
        EXPECT_TRUE(repop.place_all_drix_latches_on_leims_with_no_routing().empty());
        EXPECT_TRUE(repop.place_all_p2c_c2p_drix_with_no_routing());
    }
    EXPECT_EQ(LCHIP_DRIX_MANAGER::get_num_committed(chip()), 0u);
    EXPECT_FALSE(debug_logged_containing("There were a total of"));
    EXPECT_EQ(atom("r1")->get_location_index(), -1);

    // A periphery-to-core register placed in an earlier stage: nothing is
    // placed, the clocks are committed.
    A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(atom("r1"), KSYM::use(4, "P2C_DRIX"),
                                                               KSYM::use(4, "P2C"));
    const unsigned int site = device().add_routing_element(1, 0, DEV_RE_KIND_WIRE, true);
    {
        RTM_REPOP repop(atoms(), chip(), facade(), true);
        // The clock is entered by hand. The one commit counted below can come from nowhere else,
        // since r1 itself ends up without a location.
        repop.m_lchip_mgr.place(site, atom("r0")->get_input_term_by_type(DB_IPORT_CLK, 0)->get_source(), false, false);
        EXPECT_TRUE(repop.place_all_p2c_c2p_drix_with_no_routing());
    }
    EXPECT_EQ(LCHIP_DRIX_MANAGER::get_num_committed(chip()), 1u);
    EXPECT_EQ(atom("r1")->get_location_index(), -1);
}

// ---------------------------------------------------------------------------
// Periphery and core registers on routed trees
// ---------------------------------------------------------------------------

TEST_F(RtmRepopulation, PeripheryRegistersArePermittedTheFirstSiteOfEachBranch)
{
    // r1 below r0's route to r2 and r4: two branches, two permitted sites.
    open(l_fork, {"r1"});
    CDB_ATOM_NODE* r1 = atom("r1");
    {
        // The block ends this object before the next open() replaces the session it works on.
        RTM_REPOP repop(atoms(), chip(), facade(), true);
        // No candidates is a success and nothing needs to be restricted.
        EXPECT_TRUE(repop.dedicated_repopulate_atoms({}, true));
        // The flag gives the direction: true searches from the periphery into the core, false from
        // the core out to the periphery. The outcome is read back as permitted locations, which a
        // later solve can choose from.
        EXPECT_TRUE(repop.dedicated_repopulate_atoms({r1}, true));
        const std::vector<unsigned int>* permitted = repop.get_location_restrictions(r1);
        ASSERT_NE(permitted, nullptr);
        ASSERT_EQ(permitted->size(), 2u);
        // Each is the first register site below r0's source on its branch.
        for (const char* sink : {"r2", "r4"}) {
            const CDB_ATOM_ITERM* d = RTM_DEPOP_UTIL::get_din_iterm_of_register(atom(sink));
            // `first` is overwritten at each site and the walk does not stop early. It climbs
            // towards r0, so what remains is the site nearest the source.
            unsigned int first = DEV_ILLEGAL_GLOBAL_ID;
            for (int n = routing().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(d, CDB_ATOM_LOGICAL_PORT(d));
                 n != -1; n = routing().get_parent(n, CDB_RE_ROUTING_DRIX_SKIP())) {
                DEV_ROUTE_INFO ri;
                if (routing().is_routing_element(n) && device().get_route_info(routing().get_gid(n), ri) &&
                    ri.has_register_site)
                    first = routing().get_gid(n);
            }
            // The order of the two permitted sites is not fixed, so each branch's site is searched
            // for in the list.
            EXPECT_NE(std::find(permitted->begin(), permitted->end(), first), permitted->end()) << sink;
        }
    }
    // Core to periphery: r1 of the chain, the first site above r2's input.
    open(l_chain, {"r1"});
    RTM_REPOP again(atoms(), chip(), facade(), true);
    // In the outward direction the search is tied to the one consumer r2, so a single site is
    // permitted.
    EXPECT_TRUE(again.dedicated_repopulate_atoms({atom("r1")}, false));
    ASSERT_NE(again.get_location_restrictions(atom("r1")), nullptr);
    EXPECT_EQ(again.get_location_restrictions(atom("r1"))->size(), 1u);
}

// ---------------------------------------------------------------------------
// Constrained repopulation
// ---------------------------------------------------------------------------

TEST_F(RtmRepopulation, ConstrainedRepopulationWalksTheRoutingAsItIsAtTheRequest)
{
    // Nothing marked: true, nothing changes.
    open(l_chain, {}, false);
    {
        RTM_CONSTRAINED_REPOP constrained(facade(), atoms());
        EXPECT_TRUE(constrained.repopulate());
    }
    // Made before the route stage, as the flow object is.
    open(l_chain, {"r1", "r2"}, false);
    // The constructor runs while no route around r1 and r2 exists. The request below can succeed
    // only if it reads the routing at the time of the call, not a copy taken here.
    RTM_CONSTRAINED_REPOP constrained(facade(), atoms());
    m_rerouted = design_route_around_marked_registers(m_session->design());
    ASSERT_EQ(m_rerouted, 1);
    EXPECT_TRUE(constrained.repopulate());
    CDB_ATOM_NODE* r1 = atom("r1");
    CDB_ATOM_NODE* r2 = atom("r2");
    EXPECT_TRUE(at_routing_element(r1));
    EXPECT_TRUE(at_routing_element(r2));
    // r2, nearer the sink, below r1 on the path.
    const CDB_ATOM_ITERM* r3_d = RTM_DEPOP_UTIL::get_din_iterm_of_register(atom("r3"));
    std::vector<unsigned int> path;
    for (int n = routing().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(r3_d, CDB_ATOM_LOGICAL_PORT(r3_d));
         n != -1; n = routing().get_parent(n, CDB_RE_ROUTING_DRIX_SKIP()))
        path.push_back(routing().get_gid(n));
    const auto at = [&](const CDB_ATOM_NODE* a) {
        // An atom missing from the path gives path.size(), which the bound on r1 below excludes
        // for both registers.
        return std::find(path.begin(), path.end(), static_cast<unsigned int>(a->get_location_index())) - path.begin();
    };
    EXPECT_LT(at(r2), at(r1));
    EXPECT_LT(at(r1), static_cast<long>(path.size()));
    EXPECT_TRUE(debug_logged_containing("Constrained Repopulation: Placed atom ["));
    const std::unique_ptr<DESIGN> ref = reference();
    EXPECT_TRUE(rtm_test_same_cycles(*ref->atoms, *atoms(), 24, 9));

    // A second call finds every register placed.
    EXPECT_TRUE(constrained.repopulate());
}

TEST_F(RtmRepopulation, ConstrainedAssignmentsAreTakenOrRefusedWithAMessage)
{
    open(l_chain, {"r1", "r2"});
    const auto assign = [&](const char* reg, const std::string& text) {
        const CDB_ATOM_OTERM* q = RTM_DEPOP_UTIL::get_oterm_of_register(atom(reg));
        const_cast<HDB_INSTANCE_NAME*>(q->get_instance_name())
            ->get_option_interface()
            ->set_string(ACF_VARIABLE_TYPE_ENUM{1210}, text);
    };
    // The register sites of r0's route, nearest the driver first.
    const CDB_ATOM_ITERM* r3_d = RTM_DEPOP_UTIL::get_din_iterm_of_register(atom("r3"));
    // The walk climbs from the sink, so each site is put at the front to get the order from driver
    // to sink. r1 comes first in the chain and is given sites[0], r2 is given sites[1]; swapped,
    // the two would contradict the direction of the route.
    std::vector<unsigned int> sites;
    for (int n = routing().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(r3_d, CDB_ATOM_LOGICAL_PORT(r3_d));
         n != -1; n = routing().get_parent(n, CDB_RE_ROUTING_DRIX_SKIP())) {
        DEV_ROUTE_INFO ri;
        if (routing().is_routing_element(n) && device().get_route_info(routing().get_gid(n), ri) &&
            ri.has_register_site)
            sites.insert(sites.begin(), routing().get_gid(n));
    }
    // Both registers are assigned a site of their own further down, so at least two are needed.
    ASSERT_GE(sites.size(), 2u);
    // Builds the assignment text that names a given element: its position and its number without
    // DEV_RE_GID_BIT.
    const auto text_of = [&](unsigned int gid) {
        DEV_ROUTE_INFO ri;
        device().get_route_info(gid, ri);
        return "RE_X" + std::to_string(ri.x) + "_Y" + std::to_string(ri.y) + "_I" +
               std::to_string(gid & ~DEV_RE_GID_BIT);
    };
    // Only part of the registers assigned: a mix, the request fails.
    assign("r1", text_of(sites[0]));
    {
        RTM_CONSTRAINED_REPOP constrained(facade(), atoms());
        // r1 is placed by its assignment while r2 on the same route has none. The walk cannot
        // handle a tree that is half placed, so the request is turned down.
        EXPECT_FALSE(constrained.repopulate());
    }
    EXPECT_TRUE(debug_logged_containing("contains a mix of placed and unplaced DRIX atoms"));

    // All assigned: taken as they are, before any walk.
    assign("r2", text_of(sites[1]));
    // The refused request may have left r1 at its assigned site, so it is taken off again to make
    // the next one start with both registers unplaced.
    atom("r1")->set_location(0, -1);
    {
        RTM_CONSTRAINED_REPOP constrained(facade(), atoms());
        EXPECT_TRUE(constrained.repopulate());
    }
    EXPECT_EQ(static_cast<unsigned int>(atom("r1")->get_location_index()), sites[0]);
    EXPECT_EQ(static_cast<unsigned int>(atom("r2")->get_location_index()), sites[1]);

    // A text that names nothing posts 18752 and fails the request; the
    // other register is still handled.
    atom("r1")->set_location(0, -1);
    atom("r2")->set_location(0, -1);
    // r2 keeps its valid assignment from before, so one bad and one good text meet in the same
    // request.
    assign("r1", "nowhere");
    // The posted messages are counted below, and those of the earlier requests must not be
    // included.
    msg_clear_records();
    {
        RTM_CONSTRAINED_REPOP constrained(facade(), atoms());
        EXPECT_FALSE(constrained.repopulate());
    }
    EXPECT_TRUE(debug_logged_containing("Invalid drix location assignment string found: nowhere"));
    // The bad text on r1 does not end the processing: r2 still gets its site, although the request
    // as a whole fails.
    EXPECT_EQ(static_cast<unsigned int>(atom("r2")->get_location_index()), sites[1]);
    int refused = 0;
    for (const MSG_POSTED& m : msg_posted_messages()) refused += m.id == 18752 ? 1 : 0;
    // One unusable text gives one message; r2's valid assignment adds none.
    EXPECT_EQ(refused, 1);
}

TEST_F(RtmRepopulation, RouterAssignmentsFollowTheSnapshot)
{
    open(l_chain, {});
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    // The snapshot name is changed for each case below, so the original is kept and put back at
    // the end.
    const std::string snapshot = design->get_current_target_snapshot_name();
    struct CASE
    {
        const char* snapshot;
        const char* ini;  // "fmorl_router_repop", "" unset
        bool router;
    };
    // Family 28 has routing-register locations: "routed" follows it.
    const std::vector<CASE> cases = {
        {"routed", "", true}, {"routed", "off", false}, {"final", "off", true}, {"placed", "on", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.snapshot) + " " + c.ini);
        design->set_current_target_snapshot_name(c.snapshot);
        // An unset option is not the same as "off". A value set for one case stays in force for
        // the next, so the unset case has to remove it explicitly.
        if (*c.ini != 0)
            cfg_set_value("fmorl_router_repop", c.ini);
        else
            cfg_unset_value("fmorl_router_repop");
        msg_clear_records();
        // The choice is made in the constructor, so snapshot and option have to be in place before
        // the object is created.
        RTM_REPOP repop(atoms(), chip(), facade(), true);
        EXPECT_EQ(repop.m_use_router_assignments, c.router);
        EXPECT_EQ(debug_logged_containing("Repopulation is using router assignments"), c.router);
    }
    design->set_current_target_snapshot_name("");
    EXPECT_EQ(rtm_internal_error([&] { RTM_REPOP repop(atoms(), chip(), facade(), true); }), "!str.empty()");
    design->set_current_target_snapshot_name(snapshot);
}

// ---------------------------------------------------------------------------
// Placement at a device port, and the dedicated search from a port
// ---------------------------------------------------------------------------

namespace {

// r1 feeds three registers.
const char* const l_fan3 = R"(.model fan
.inputs a clk
.outputs x y z
.latch a r0 re clk 0
.latch r0 r1 re clk 0
.latch r1 r2 re clk 0
.latch r1 r3 re clk 0
.latch r1 r4 re clk 0
.names r2 r3 r4 x
111 1
.names r2 y
1 1
.names r3 z
1 1
.end
)";

constexpr int l_lutram_data_port = 83;

}  // namespace

// Adds hand-built pieces of route graph and maps netlist terms to device ports, so that searches
// can be tested on distances and fan-outs known in advance. Port maps and traits live outside the
// session, so a test has to go through map_to(), or have its change undone in TearDown, to keep
// them from leaking into later tests.
class RtmRepopulationAtPorts : public RtmRepopulation
{
protected:
    void TearDown() override
    {
        // Setting an empty list undoes the mapping. A port that was mapped several times is simply
        // emptied several times.
        for (const U2B2_LOGICAL_PORT& p : m_mapped) port_maps()->set_port_map(p, U2B2_PORT_MAP_TOP_LEVEL, {});
        DEV_FAMILY_MANAGER::set_family_trait(DEV_FAMILY_28, 204, false);
        DEV_PART_MANAGER::set_device_trait(0, 42, false);
        tdc_get_atom_netlist_taint_manager()->clear();
        // The base class comes last, because it takes down the session and the configuration.
        RtmRepopulation::TearDown();
    }
    static U2B2_PORT_MAP_DB* port_maps() { return DBCM_BUNDLE_SINGLETON::get_bundle()->get_u2b2_port_map_db(); }

    unsigned int element(bool site, DEV_RE_KIND kind = DEV_RE_KIND_WIRE)
    {
        // Elements made here all lie at 1,0 and therefore in one clock region, which the tests
        // with a clock limit rely on.
        return device().add_routing_element(1, 0, kind, site);
    }
    // A routing element fed by the given ones, in order.
    unsigned int fed_by(bool site, const std::vector<unsigned int>& fanins, DEV_RE_KIND kind = DEV_RE_KIND_WIRE)
    {
        const unsigned int gid = element(site, kind);
        // The fan-ins are added in the order given, and that order decides between sites at equal
        // distance.
        for (unsigned int f : fanins) device().add_route_fanin(gid, f);
        return gid;
    }
    // The term's logical port maps to a new top-level device port at gid.
    template <class TERM>
    void map_to_port(const TERM* term, unsigned int gid)
    {
        // Each call adds a new device port. Terms that are to share one port need a single port
        // number passed through map_to() instead.
        map_to(term, {{DEV_TOP_LEVEL_PORT_BLOCK, device().add_top_level_port(gid)}});
    }
    template <class TERM>
    void map_to(const TERM* term, const std::vector<U2B2_PORT_MAP_VALUE>& values)
    {
        // The port is remembered before it is mapped, so that TearDown can undo it. A second call
        // for the same term replaces its mapping, and an empty list removes it.
        m_mapped.push_back(U2B2_LOGICAL_PORT_FACTORY::create(term));
        port_maps()->set_port_map(m_mapped.back(), U2B2_PORT_MAP_TOP_LEVEL, values);
    }
    std::string metadata(const CDB_ATOM_NODE* a, const char* key)
    {
        const KSYM v = A2C_INTERFACE::get_or_create_instance()->get_atom_metadata(a, KSYM::use(4, key));
        // A missing key comes back as an empty string, so a test can state "not set" as a
        // comparison with "".
        return v.is_null() ? std::string() : std::string(v.get_text());
    }
    void set_metadata(const CDB_ATOM_NODE* a, const char* key, const char* value)
    {
        A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(a, KSYM::use(4, key), KSYM::use(4, value));
    }

    // Ports to be unmapped in TearDown, one entry for each map_to() call, with repeats.
    std::vector<U2B2_LOGICAL_PORT> m_mapped;
};

TEST_F(RtmRepopulationAtPorts, DrivingSiteIsTheNearestUpstreamOfThePort)
{
    open(l_chain, {}, false);
    const unsigned int far = element(true);
    const unsigned int near = element(true);
    const unsigned int first = element(true);
    const unsigned int second = element(true);
    const unsigned int plain = fed_by(false, {far});
    // In the first case `plain` is listed before `near`, yet `near` wins: it is one hop from the
    // port, while `far` behind `plain` is two. With `plain` as the sole fan-in the search goes on
    // to `far`. A port element that has a site itself is returned at once, and one without fan-ins
    // gives the illegal id.
    const struct
    {
        const char* what;
        unsigned int port;
        unsigned int expected;
    } cases[] = {
        {"one hop beats two", fed_by(false, {plain, near}, DEV_RE_KIND_LEIM), near},
        {"a tie goes to the first fan-in", fed_by(false, {first, second}, DEV_RE_KIND_LEIM), first},
        {"the port itself", near, near},
        {"nothing upstream", fed_by(false, {plain}, DEV_RE_KIND_LEIM), far},
        {"no fan-in", element(false, DEV_RE_KIND_LEIM), DEV_ILLEGAL_GLOBAL_ID},
    };
    RTM_REPOP repop(atoms(), chip(), facade(), true);
    for (const auto& c : cases)
        EXPECT_EQ(repop.find_a_driving_drix_gid_of_top_level_port(c.port), c.expected) << c.what;
}

TEST_F(RtmRepopulationAtPorts, LutramRegisterTakesTheSiteAboveItsPortOnlyWithTheTrait)
{
    open(l_chain, {"r1"}, false);
    // r1 drives only a LUTRAM's data input.
    CDB_ATOM_NODE* ram = atoms()->create_atom(CDB_ATOM_KIND_RAM, "ram");
    // The trait is what makes this RAM a LUTRAM and its driver r1 a candidate for the placement
    // step.
    ram->set_trait(CDB_ATOM_TRAIT_LUTRAM, true);
    CDB_ATOM_ITERM* data = atoms()->add_iterm(ram, l_lutram_data_port, 0, "datain");
    CDB_ATOM_NODE* r1 = atom("r1");
    // r2 is cut off from r1 first, so that the RAM input connected next becomes r1's one consumer.
    atoms()->disconnect(RTM_DEPOP_UTIL::get_din_iterm_of_register(atom("r2")));
    atoms()->connect(RTM_DEPOP_UTIL::get_oterm_of_register(r1), data);
    const unsigned int site = element(true);
    // The data input enters through a port whose single fan-in is the site, so the search has one
    // possible answer.
    map_to_port(data, fed_by(false, {site}, DEV_RE_KIND_LEIM));

    // Either trait is enough to switch the step on, and an existing lock does not keep a register
    // from being placed.
    const struct
    {
        const char* what;
        bool family_trait, device_trait, locked_before;
        bool placed;
    } cases[] = {
        {"no trait", false, false, false, false},
        {"family trait 204", true, false, false, true},
        {"device trait 42, already locked", false, true, true, true},
    };
    for (const auto& c : cases) {
        // The same atom serves all cases, so the location and the lock left by the previous one
        // are removed first.
        r1->set_location(0, -1);
        A2C_INTERFACE::get_or_create_instance()->delete_atom_metadata(r1, KSYM::use(4, "RETIMER_NO_TOUCH"));
        if (c.locked_before) set_metadata(r1, "RETIMER_NO_TOUCH", "LOCKED");
        // Both traits are written in every case, false included, so none carries over from the
        // case before.
        DEV_FAMILY_MANAGER::set_family_trait(DEV_FAMILY_28, 204, c.family_trait);
        DEV_PART_MANAGER::set_device_trait(0, 42, c.device_trait);
        // Without this, the summary line of an earlier case would still be found in a case that
        // places nothing.
        msg_clear_records();
        {
            RTM_REPOP repop(atoms(), chip(), facade(), true);
            // The result is true with and without the trait: a step that is switched off is not a
            // failure.
            EXPECT_TRUE(repop.place_all_lutram_drix_with_no_routing()) << c.what;
        }
        EXPECT_EQ(r1->get_location_index(), c.placed ? static_cast<int>(site) : -1) << c.what;
        EXPECT_EQ(metadata(r1, "RETIMER_NO_TOUCH"), c.placed ? "LOCKED" : "") << c.what;
        EXPECT_EQ(debug_logged_containing("There were a total of 1 repopulated LUTRAM DRIX"), c.placed) << c.what;
    }
    // Two of the three cases placed r1, but at the same site with the same clock, so one
    // commitment is left.
    EXPECT_EQ(LCHIP_DRIX_MANAGER::get_num_committed(chip()), 1u);
}

TEST_F(RtmRepopulationAtPorts, LatchWithThreeFanoutsIsSplitPlacedAndLeftFloating)
{
    open(l_fan3, {"r1"}, false);
    CDB_ATOM_NODE* r1 = atom("r1");
    // This parameter turns r1 into a latch and so into a candidate; the marked kind alone would
    // not do that.
    r1->set_param("drix_latch", "true");
    const unsigned int site = element(true);
    // The three consumers' inputs enter through one port.
    const int port = device().add_top_level_port(fed_by(false, {site}, DEV_RE_KIND_LEIM));
    for (const char* sink : {"r2", "r3", "r4"})
        map_to(RTM_DEPOP_UTIL::get_din_iterm_of_register(atom(sink)), {{DEV_TOP_LEVEL_PORT_BLOCK, port}});
    // The list of modified atoms is emptied so that it holds only what the placement call adds.
    tdc_get_atom_netlist_taint_manager()->clear();

    std::vector<CDB_ATOM_NODE*> dups;
    {
        RTM_REPOP repop(atoms(), chip(), facade(), true);
        dups = repop.place_all_drix_latches_on_leims_with_no_routing();
    }
    // Three consumers with one register each need r1 and two copies.
    ASSERT_EQ(dups.size(), 2u);
    // Only the new atoms are reported as modified, in the order in which they were returned; r1 is
    // not on the list.
    EXPECT_EQ(tdc_get_atom_netlist_taint_manager()->get_modified_atom_ids(),
              (std::vector<int>{dups[0]->get_id(), dups[1]->get_id()}));
    std::set<const CDB_ATOM_NODE*> drivers;
    for (const CDB_ATOM_NODE* reg : {r1, dups[0], dups[1]}) {
        // The site is used to acquire the clock and is then given up again, so the registers end
        // without a location although the clock below is committed.
        EXPECT_EQ(reg->get_location_index(), -1);
        EXPECT_TRUE(RTM_DEPOP_UTIL::get_oterm_of_register(reg)->has_fanout_exactly(1));
    }
    for (const char* sink : {"r2", "r3", "r4"}) drivers.insert(driver_of(atom(sink)));
    // Comparing sets leaves open which register drives which sink, but requires all three to be in
    // use.
    EXPECT_EQ(drivers, (std::set<const CDB_ATOM_NODE*>{r1, dups[0], dups[1]}));
    // Three registers with one clock at one site amount to a single commitment.
    EXPECT_EQ(LCHIP_DRIX_MANAGER::get_num_committed(chip()), 1u);
    EXPECT_TRUE(debug_logged_in_order(
        {"There were a total of 3 repopulated floating LEIM DRIXs", "There were a total of 2 DRIXs duplicated"}));
    const std::unique_ptr<DESIGN> ref = reference();
    EXPECT_TRUE(rtm_test_same_cycles(*ref->atoms, *atoms(), 24, 7));
}

TEST_F(RtmRepopulationAtPorts, TopLevelPortOfATermNeedsExactlyOnePortMapping)
{
    open(l_chain, {}, false);
    CDB_ATOM_NODE* r2 = atom("r2");
    CDB_ATOM_ITERM* d = RTM_DEPOP_UTIL::get_din_iterm_of_register(r2);
    const unsigned int port = element(false, DEV_RE_KIND_LEIM);
    // The order of the cases matters: the second one adds a port to the device while the list is
    // being built, and the third refers to it as the last port then present.
    const struct
    {
        std::vector<U2B2_PORT_MAP_VALUE> values;
        unsigned int expected;
    } cases[] = {
        {{}, DEV_ILLEGAL_GLOBAL_ID},
        {{{DEV_TOP_LEVEL_PORT_BLOCK, device().add_top_level_port(port)}, {DEV_ELEMENT_LAB, 0}}, DEV_ILLEGAL_GLOBAL_ID},
        {{{DEV_TOP_LEVEL_PORT_BLOCK, device().get_num_top_level_ports() - 1}}, port},
        // One port of a block kind names no one port of the device.
        {{{DEV_ELEMENT_LAB, 0}}, DEV_ILLEGAL_GLOBAL_ID},
    };
    for (const auto& c : cases) {
        // The mapping replaces the one from the previous case, so each case sees just its own
        // values.
        map_to(d, c.values);
        msg_clear_records();
        EXPECT_EQ(get_top_level_port_gid(r2, d), c.expected) << c.values.size();
        const std::string line = "Ignoring P2C/C2P repopulation for TERM " +
                                 DBS_TRANSLATOR().get_debug_string_name(DB_IPORT_D) + " of atom " +
                                 std::to_string(r2->get_id()) + " (r2) of type = ";
        // The line is logged when the number of mappings is not one. A single mapping to a LAB
        // gives the illegal id as well, but without a line.
        EXPECT_EQ(debug_logged_containing(line), c.values.size() != 1) << c.values.size();
        if (c.values.size() != 1) {
            EXPECT_TRUE(debug_logged_containing("it has " + std::to_string(c.values.size()) + " port mappings"));
        }
    }
    // The term must belong to the atom passed with it. d is r2's input, so handing in r3 stops
    // with an internal error.
    EXPECT_EQ(rtm_internal_error([&] { get_top_level_port_gid(atom("r3"), d); }), "term->get_my_node() == src_atom");
}

TEST_F(RtmRepopulationAtPorts, PeripheryToCoreSearchTakesTheNearestFreeSiteWithMostOnwardFanout)
{
    cfg_set_value("rtm_do_p2c_repopulation_in_post_plan", "off");
    open(l_chain, {"r0", "r1", "r2", "r3"}, false);
    // The input buffer a feeds r0; r1 .. r3 are searched from the same port.
    auto with_fanouts = [&](int n) {
        // A register site with n plain elements behind it; that number is what the search ranks
        // sites by.
        const unsigned int gid = element(true);
        for (int i = 0; i < n; ++i) device().add_route_fanout(gid, element(false));
        return gid;
    };
    const unsigned int source = element(false, DEV_RE_KIND_DRIVER);
    const unsigned int w1 = with_fanouts(1), w2 = with_fanouts(1), w3 = with_fanouts(2);
    // The sites are linked in the order w1, w2, w3, which settles the tie between w1 and w2. All
    // three are one hop from the source, so distance does not separate them.
    for (unsigned int w : {w1, w2, w3}) device().add_route_fanout(source, w);
    CDB_ATOM_OTERM* pin = atom("a")->get_output_term_by_type(DB_OPORT_COMBOUT, 0);
    ASSERT_NE(pin, nullptr);
    // The output of input buffer a is mapped to the source element, which is how the first stage
    // gets from r0 to its starting point.
    map_to_port(pin, source);
    // This entry makes r0 a candidate; r1, r2 and r3 are marked too but lack it and are left to
    // the second request.
    set_metadata(atom("r0"), "P2C_DRIX", "P2C");
    {
        // The first stage maps r0 through its periphery source.
        RTM_REPOP repop(atoms(), chip(), facade(), true);
        EXPECT_TRUE(repop.place_all_p2c_c2p_drix_with_no_routing());
    }
    EXPECT_TRUE(debug_logged_containing("dedicated p2c depopulation first-stage"));
    // Most onward fan-out first; equal ones in the device graph's order. The
    // clock was acquired there and committed.
    EXPECT_EQ(atom("r0")->get_location_index(), static_cast<int>(w3));
    EXPECT_EQ(LCHIP_DRIX_MANAGER::get_num_committed(chip()), 1u);
    std::unordered_map<CDB_ATOM_NODE*, unsigned int> ports;
    for (const char* r : {"r1", "r2", "r3"}) ports[atom(r)] = source;
    // r0's place at w3 does not count as taken for this new object. Within its own request each
    // site is given out once: r1 takes w3 with its two fan-outs, then r2 and r3 take w1 and w2.
    RTM_REPOP repop(atoms(), chip(), facade(), true);
    EXPECT_TRUE(repop.dedicated_repopulate_atoms({atom("r1"), atom("r2"), atom("r3")}, ports, true));
    EXPECT_EQ(atom("r1")->get_location_index(), static_cast<int>(w3));
    EXPECT_EQ(atom("r2")->get_location_index(), static_cast<int>(w1));
    EXPECT_EQ(atom("r3")->get_location_index(), static_cast<int>(w2));
    // Every candidate needs an entry in the port map, because the search has no other starting
    // point. An empty map is an internal error, not a skipped register.
    EXPECT_EQ(rtm_internal_error([&] { repop.dedicated_repopulate_atoms({atom("r1")}, {}, true); }),
              "find_it != candidate_to_top_level_port_route_id_map.end()");
}

TEST_F(RtmRepopulationAtPorts, NearestSitesAllFailingRelaxTheRegisterExceptOnTheHtFamily)
{
    open(l_chain, {"r1"}, false);
    // The only site one hop away has no fan-out; the next lies two hops away.
    const unsigned int source = element(false, DEV_RE_KIND_DRIVER);
    // A site with nothing behind it is of no use to a register that has to drive something, so the
    // nearest level has one candidate and that one fails.
    const unsigned int dead_end = element(true);
    const unsigned int plain = element(false);
    const unsigned int deeper = element(true);
    device().add_route_fanout(deeper, element(false));
    device().add_route_fanout(source, dead_end);
    device().add_route_fanout(source, plain);
    device().add_route_fanout(plain, deeper);
    CDB_ATOM_NODE* r1 = atom("r1");
    // On family 28 the failed nearest level ends the search and r1 stays unplaced. On family 48 it
    // continues past `plain` and reaches `deeper`.
    const struct
    {
        int family;
        int location;
    } cases[] = {{DEV_FAMILY_28, -1}, {48, static_cast<int>(deeper)}};
    for (const auto& c : cases) {
        r1->set_location(0, -1);
        set_metadata(r1, "P2C_DRIX", "P2C");
        A2C_INTERFACE::get_or_create_instance()->delete_atom_metadata(r1, KSYM::use(4, "RETIMER_NO_TOUCH"));
        // Relaxing a register changes its location, two metadata entries and this bit, so all of
        // them are restored before each case.
        r1->set_bit(42, true);
        // The family is changed only around the request and set back straight after it, so the
        // checks and the later part run on family 28.
        device().get_basic_info()->set_family_enum(c.family);
        {
            RTM_REPOP repop(atoms(), chip(), facade(), true);
            // Giving up on a register is not an error: the request returns true for both families,
            // and the outcome shows only on the atom.
            EXPECT_TRUE(repop.dedicated_repopulate_atoms({r1}, {{r1, source}}, true));
        }
        device().get_basic_info()->set_family_enum(DEV_FAMILY_28);
        const bool relaxed = c.location == -1;
        EXPECT_EQ(r1->get_location_index(), c.location) << c.family;
        // A relaxed register gets a different NO_TOUCH text and loses its P2C mark and bit 42. One
        // that found a site keeps its mark and bit and gains no NO_TOUCH entry.
        EXPECT_EQ(metadata(r1, "RETIMER_NO_TOUCH"), relaxed ? "IGNORE_EXCEPTIONS" : "") << c.family;
        EXPECT_EQ(metadata(r1, "P2C_DRIX"), relaxed ? "" : "P2C") << c.family;
        EXPECT_EQ(r1->test_bit(42), !relaxed) << c.family;
    }
    // Core to periphery: upstream of the periphery input.
    const unsigned int above = element(true);
    // The first fan-in has no register site, so the search has to pass it over and take the
    // second.
    const unsigned int input = fed_by(false, {element(false), above}, DEV_RE_KIND_LEIM);
    r1->set_location(0, -1);
    RTM_REPOP repop(atoms(), chip(), facade(), true);
    EXPECT_TRUE(repop.dedicated_repopulate_atoms({r1}, {{r1, input}}, false));
    EXPECT_EQ(r1->get_location_index(), static_cast<int>(above));
}

TEST_F(RtmRepopulationAtPorts, InterfaceBusCoreRegisterGetsALockedCopyAtTheSiteAboveThePeriphery)
{
    // r2 feeds r3 on an imported route with register sites.
    open(l_chain, {}, false);
    CDB_ATOM_NODE* r2 = atom("r2");
    const CDB_ATOM_ITERM* r3_d = RTM_DEPOP_UTIL::get_din_iterm_of_register(atom("r3"));
    unsigned int expected = DEV_ILLEGAL_GLOBAL_ID;
    // The walk starts above r3's pin and stops at the first element with a site, so this is the
    // site nearest to r3.
    for (int n = routing().get_parent(
             routing().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(r3_d, CDB_ATOM_LOGICAL_PORT(r3_d)),
             CDB_RE_ROUTING_DRIX_SKIP());
         n != -1 && expected == DEV_ILLEGAL_GLOBAL_ID; n = routing().get_parent(n, CDB_RE_ROUTING_DRIX_SKIP())) {
        DEV_ROUTE_INFO ri;
        if (device().get_route_info(routing().get_gid(n), ri) && ri.has_register_site) expected = routing().get_gid(n);
    }
    ASSERT_NE(expected, DEV_ILLEGAL_GLOBAL_ID);
    std::vector<CDB_ATOM_NODE*> created;
    {
        // The routing changes go through this modifier, which is gone before the netlist and the
        // routing are inspected.
        CDB_RE_ROUTING_MODIFIER modifier(atoms()->get_routing(), "pib_eram");
        RTM_REPOP repop(atoms(), chip(), facade(), false);
        created = repop.dedicated_repopulate_pib_eram_c2p_core_atoms({r2}, modifier);
        EXPECT_TRUE(modifier.has_changes());
    }
    // r2 is not moved: a copy is added beside it and takes over r3.
    ASSERT_EQ(created.size(), 1u);
    CDB_ATOM_NODE* dup = created[0];
    EXPECT_TRUE(CUT_ATOM_UTIL::is_drix_marked_reg(dup));
    EXPECT_EQ(dup->get_location_index(), static_cast<int>(expected));
    EXPECT_EQ(metadata(dup, "P2C_DRIX"), "PIB_ERAM_C2P");
    // The locks keep later steps from touching the copy, whose place is tied to this one element.
    EXPECT_EQ(metadata(dup, "RETIMER_NO_TOUCH"), "LOCKED");
    EXPECT_EQ(metadata(dup, "SPaR_NO_TOUCH"), "LOCKED");
    EXPECT_TRUE(dup->test_bit(42));
    EXPECT_EQ(driver_of(atom("r3")), dup);
    // The copy's output route starts at its element, below the split.
    const int source = routing().get_source_node(RTM_DEPOP_UTIL::get_oterm_of_register(r2));
    ASSERT_NE(source, -1);
    const int leaf = routing().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(r3_d, CDB_ATOM_LOGICAL_PORT(r3_d));
    bool through_pair = false;
    // This walk uses the plain parent call on purpose: the skipping view passes over the register
    // nodes that the split put into the route, so it could not show them.
    for (int n = leaf; n != -1; n = routing().get_parent(n)) through_pair = through_pair || routing().is_drix_node(n);
    EXPECT_TRUE(through_pair);
    const std::unique_ptr<DESIGN> ref = reference();
    EXPECT_TRUE(rtm_test_same_cycles(*ref->atoms, *atoms(), 24, 7));
}

TEST_F(RtmRepopulationAtPorts, RoutedInputMuxLeadsUpToTheNearestSiteOfItsRoute)
{
    // The stand-in router links its new elements in the route graph, so a
    // search from a consumer's input mux finds the route's last site.
    open(l_chain, {"r1"});
    const CDB_ATOM_ITERM* d = RTM_DEPOP_UTIL::get_din_iterm_of_register(atom("r2"));
    int node = routing().get_first_iterm_mapping<CDB_RE_ROUTING_DRIX_SKIP>(d, CDB_ATOM_LOGICAL_PORT(d));
    // The parent of the pin is the last element of the route, the input mux, and the search below
    // starts from it.
    node = routing().get_parent(node, CDB_RE_ROUTING_DRIX_SKIP());
    ASSERT_TRUE(routing().is_routing_element(node));
    const unsigned int input_mux = routing().get_gid(node);
    DEV_ROUTE_INFO ri;
    ASSERT_TRUE(device().get_route_info(input_mux, ri));
    EXPECT_EQ(ri.element, DEV_RE_KIND_LEIM);
    unsigned int nearest = DEV_ILLEGAL_GLOBAL_ID;
    // This climbs the route tree, while the function under test follows fan-ins in the device
    // graph. They agree only if the router has entered its new elements in both.
    for (int n = routing().get_parent(node, CDB_RE_ROUTING_DRIX_SKIP()); n != -1 && nearest == DEV_ILLEGAL_GLOBAL_ID;
         n = routing().get_parent(n, CDB_RE_ROUTING_DRIX_SKIP()))
        if (device().get_route_info(routing().get_gid(n), ri) && ri.has_register_site) nearest = routing().get_gid(n);
    ASSERT_NE(nearest, DEV_ILLEGAL_GLOBAL_ID);
    RTM_REPOP repop(atoms(), chip(), facade(), true);
    EXPECT_EQ(repop.find_a_driving_drix_gid_of_top_level_port(input_mux), nearest);
}

TEST_F(RtmRepopulationAtPorts, WithoutTheChipCheckTheSearchTestsNoClockAndAcquiresNone)
{
    cfg_set_value("rtm_p2c_drix_repop_run_lchip", "off");
    open(l_two_clocks, {"p", "q"}, false);
    // The limit is set to make the test meaningful: if clocks were tested, q could not be placed
    // in the region once p is there.
    device().set_drix_region_clock_limit(1);
    // Two sites of one region with room for one clock: the chip check would
    // refuse the second clock.
    const unsigned int source = element(false, DEV_RE_KIND_DRIVER);
    const unsigned int site = element(true);
    // Both sites are one hop from the source and have one fan-out each, so the order of linking
    // decides: p gets the first and q the second.
    device().add_route_fanout(source, site);
    device().add_route_fanout(site, element(false));
    const unsigned int other = element(true);
    device().add_route_fanout(source, other);
    device().add_route_fanout(other, element(false));
    RTM_REPOP repop(atoms(), chip(), facade(), true);
    EXPECT_TRUE(repop.dedicated_repopulate_atoms({atom("p"), atom("q")}, {{atom("p"), source}, {atom("q"), source}},
                                                 true));
    EXPECT_EQ(atom("p")->get_location_index(), static_cast<int>(site));
    EXPECT_EQ(atom("q")->get_location_index(), static_cast<int>(other));
    // A count of 0 shows that no clock was refused, although two clocks now share a region with
    // room for one.
    EXPECT_EQ(repop.m_num_lchip_failures, 0u);
    // The commit is called by hand to show that it has nothing to do: the placements above
    // acquired no clock.
    repop.m_lchip_mgr.commit_clock_routing();
    EXPECT_EQ(LCHIP_DRIX_MANAGER::get_num_committed(chip()), 0u);
    device().set_drix_region_clock_limit(0);
}
