// The consistency check's per-atom loop on many threads: the constraint
// graph it leaves is the same as with one thread.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/delay/rtm_tdb_atom_mismatch.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using EDGE_RECORD = std::tuple<unsigned, unsigned, int, int, unsigned, unsigned>;

// Builds a run state over an example whose timing netlist lost the fan-in
// of every third logic cell's first input and the fan-out of every fourth
// output port's driver, runs the check with at most `threads` threads and
// returns the constraint graph in id order (0 threads: without the check).
std::vector<EDGE_RECORD> l_run(const std::string& example, int threads)
{
    std::unique_ptr<DESIGN> design =
        design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + example, {}, nullptr);
    DESIGN_TIMING timing = design_build_timing(*design);
    TDB_NETLIST* netlist = timing.netlist.get();
    int luts = 0;
    int outputs = 0;
    for (const CDB_ATOM_NODE* a : design->atoms->nodes()) {
        if (a->iterms().empty() || a->iterms().front() == nullptr) continue;
        const CDB_ATOM_ITERM* t = a->iterms().front().get();
        std::vector<TDB_EDGE*> cut;
        if (a->is_lutcell_comb() && luts++ % 3 == 0) {
            if (TDB_NODE* n = netlist->get_tdb_node_from_iterm(t))
                for (TDB_EDGE_ITER it = n->begin_fanin(); it != TDB_NODE::end_edges(); ++it) cut.push_back(*it);
        } else if (a->is_io_obuf() && outputs++ % 4 == 0 && t->get_source(1) != nullptr) {
            if (TDB_NODE* n = netlist->get_tdb_node_from_oterm(t->get_source(1)))
                for (TDB_EDGE_ITER it = n->begin_fanout(); it != TDB_NODE::end_edges(); ++it) cut.push_back(*it);
        }
        for (TDB_EDGE* e : cut) netlist->delete_edge(e);
    }
    DESIGN_SESSION session(std::move(design), std::move(timing));
    cfg_set_value("RTM_TDB_ATOM_EDGE_MISMATCH_CONSTRAINTS", "off");
    RTM_FLOW_STATE state(session.design().atoms.get(), &session.facade(), nullptr, nullptr);
    const std::string error = internal_error_text([&] { state.initialize(&session.env(), false); });
    EXPECT_TRUE(error.empty() || error.rfind("not built yet: ", 0) == 0) << error;
    EXPECT_NE(state.constraint_graph(), nullptr);
    if (threads > 0) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
        RTM_TDB_ATOM_MISMATCH(state, *state.node_to_rdg_node_id()).find_and_fix_mismatches();
    }
    std::vector<EDGE_RECORD> out;
    const RTM_CONSTRAINT_GRAPH* g = state.constraint_graph();
    for (uint32_t id = 0; id < g->get_num_edges(); ++id)
        if (const RBF_EDGE* e = g->get_edge_ptr(id))
            out.emplace_back(e->get_src_node_id(), e->get_dst_node_id(), e->get_type(), e->get_weight(), e->get_edge1(),
                             e->get_edge2());
    cfg_clear_all();
    RTM_CFG::refresh_all_cfgs();
    return out;
}

class RtmTdbAtomMismatchStress : public testing::TestWithParam<const char*>
{};

TEST_P(RtmTdbAtomMismatchStress, SameConstraintGraphForOneAndManyThreads)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread-pool library is not instrumented for the race detector";
#endif
    const std::vector<EDGE_RECORD> serial = l_run(GetParam(), 1);
    // The cut connections were repaired.
    EXPECT_GT(serial.size(), l_run(GetParam(), 0).size());
    for (int round = 0; round < 3; ++round) EXPECT_EQ(l_run(GetParam(), 8), serial) << "round " << round;
}

INSTANTIATE_TEST_SUITE_P(Examples, RtmTdbAtomMismatchStress, testing::Values("s298.blif", "s1196.blif"));

}  // namespace
