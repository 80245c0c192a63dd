// The register-slot pass under concurrency: the parallel pass gives the same
// records on one thread and on many, and the rule driver with the store's
// locked insert, run from plain threads at once over one store, gives the
// records of the serial pass.
//
// The thread-pool library is not instrumented for the race detector, so
// under it the library's own loops run on one worker and plain threads do
// the concurrent work; the many-worker pass runs in the other builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cut/cut_atom_util.h"
#include "host/put/put.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "tests/support/rtm_test_graphs.h"

// The thread-pool library's own internals are uninstrumented: the race
// detector sees its threads' memory handoffs but not their ordering.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\n"; }

namespace {

using CFG = RTM_CFG;
using RECORDS = std::map<int, std::tuple<uint64_t, uint64_t, uint64_t>>;

RECORDS l_records(const RTM_DONT_TOUCH_MGR& mgr)
{
    RECORDS out;
    for (const auto& entry : mgr.slot_dont_touches())
        out[entry.first] = std::make_tuple(entry.second.m_types.to_ullong(), entry.second.m_user_ignored_types,
                                           entry.second.m_user_preserved_types);
    return out;
}

// A bundled design whose clocks are all routed locally (so that every
// register is restricted and names its neighbours), with some inverted.
class RtmDontTouchSlotRulesStress : public ::testing::Test
{
protected:
    RtmDontTouchSlotRulesStress()
        : m_one_worker(1, 0, false),
          m_session(rtm_test_example_session("s5378")),
          m_inverted(CFG::RTM_INVERTED_CLOCK_IS_DONT_TOUCH, true),
          m_terminals(CFG::RTM_TERMINAL_IS_DONT_TOUCH, true),
          m_convert(CFG::RTM_ASYNCH_CLEAR_CONVERT, true)
    {
        // Every fifth flip-flop gets an asynchronous clear, whose reason the
        // conversion option masks: the masks must survive the merges with
        // the neighbours' companion records.
        CDB_ATOM_NETLIST& atoms = *m_session->design().atoms;
        CDB_ATOM_OTERM* clear = nullptr;
        int f = 0;
        for (CDB_ATOM_NODE* atom : atoms.nodes(CDB_TRAVERSE::FLATTEN))
            if (clear == nullptr && atom->is_lcell_comb() && !atom->oterms().empty()) clear = atom->oterms()[0].get();
        for (CDB_ATOM_NODE* atom : atoms.nodes(CDB_TRAVERSE::FLATTEN))
            if (atom->is_ff() && f++ % 5 == 0) atoms.connect(clear, atoms.add_iterm(atom, DB_IPORT_ACLR, 0, "clrn"));
        int n = 0;
        for (CDB_ATOM_NODE* atom : atoms.nodes(CDB_TRAVERSE::FLATTEN))
            for (const auto& term : atom->iterms())
                if (term != nullptr && CUT_ATOM_UTIL::is_iterm_clock(term.get())) {
                    term->set_global_kind(n % 3 == 0 ? 2 : 0);
                    term->set_inverted(n % 7 == 0);
                    ++n;
                }
        // Timed edges, as after the run's first analysis.
        EXPECT_TRUE(m_session->timing().engine->perform_analysis(1));
        m_inputs = std::make_unique<RTM_TEST_DESIGN_INPUTS>(*m_session);
        m_one_worker.release();
    }
    ~RtmDontTouchSlotRulesStress() override { m_inputs.reset(); }

    // The pass on a fresh store.
    RECORDS pass()
    {
        RTM_DONT_TOUCH_MGR mgr(m_inputs->m_skip.get(), &m_inputs->m_ksf, nullptr, *m_inputs->m_mgr, m_inputs->m_atoms,
                               false, false, false);
        mgr.determine_slot_dont_touches(nullptr);
        return l_records(mgr);
    }

    PUT_SCOPED_PARALLEL_CLAIM m_one_worker;
    std::unique_ptr<DESIGN_SESSION> m_session;
    SCOPED_OPTION<decltype(CFG::RTM_INVERTED_CLOCK_IS_DONT_TOUCH)> m_inverted;
    SCOPED_OPTION<decltype(CFG::RTM_TERMINAL_IS_DONT_TOUCH)> m_terminals;
    SCOPED_OPTION<decltype(CFG::RTM_ASYNCH_CLEAR_CONVERT)> m_convert;
    std::unique_ptr<RTM_TEST_DESIGN_INPUTS> m_inputs;
};

TEST_F(RtmDontTouchSlotRulesStress, OneAndManyThreadsGiveTheSameRecords)
{
    RECORDS serial;
    {
        PUT_SCOPED_PARALLEL_CLAIM one(1, 0, false);
        serial = pass();
    }
    // Locally clocked registers (36), their neighbours (37), inverted clocks
    // (38) and terminals (23) all occur.
    uint64_t seen = 0;
    bool masked_with_companion = false;
    for (const auto& r : serial) {
        seen |= std::get<0>(r.second);
        if (std::get<1>(r.second) != 0 && (std::get<0>(r.second) & (uint64_t{1} << 37)) != 0)
            masked_with_companion = true;
    }
    EXPECT_TRUE(masked_with_companion);
    for (const int type : {23, 36, 37, 38, 41}) EXPECT_NE(seen & (uint64_t{1} << type), 0u) << type;
    ASSERT_GT(serial.size(), 100u);
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread-pool library is not instrumented for the race detector";
#endif
    for (int round = 0; round < 3; ++round) {
        PUT_SCOPED_PARALLEL_CLAIM many(8, 0, false);
        EXPECT_EQ(pass(), serial) << round;
    }
}

TEST_F(RtmDontTouchSlotRulesStress, RuleDriverFromPlainThreadsMatchesThePass)
{
    PUT_SCOPED_PARALLEL_CLAIM one_worker(1, 0, false);
    const RECORDS serial = pass();

    const RTM_DRIX_SLOT_MGR& slots = *m_inputs->m_mgr;
    RTM_DONT_TOUCH_MGR mgr(m_inputs->m_skip.get(), &m_inputs->m_ksf, nullptr, slots, m_inputs->m_atoms, false, false,
                           false);
    (void)mgr.get_or_allocate_slack_calc();
    const int n = m_inputs->m_tdb->get_node_count();
    const int num_threads = 8;
    std::vector<std::vector<std::pair<int, std::vector<RTM_DONT_TOUCH>>>> companions(num_threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < num_threads; ++t)
        threads.emplace_back([&, t] {
            for (int id = t; id < n; id += num_threads) {
                const RNL_NODE_P node = m_inputs->m_view.find_node(id);
                if (!node.is_present()) continue;
                if (slots.get_drix_type(RTM_DRIX_NODE_TRAIT_KEEPER, node) == RTM_NODE_TYPE_UNKNOWN) continue;
                RTM_DONT_TOUCH dt;
                std::vector<RTM_DONT_TOUCH> list;
                if (!mgr.determine_slot_dont_touch(node, nullptr, dt, list)) continue;
                dt.m_drix_slot_id = slots.get_id_from_keeper_site(node);
                mgr.add_dont_touch_thread_safe(dt);
                if (!list.empty()) companions[static_cast<size_t>(t)].emplace_back(id, std::move(list));
            }
        });
    for (std::thread& t : threads) t.join();
    std::vector<std::pair<int, std::vector<RTM_DONT_TOUCH>>> ordered;
    for (auto& per_thread : companions)
        for (auto& entry : per_thread) ordered.push_back(std::move(entry));
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : ordered)
        for (RTM_DONT_TOUCH& c : entry.second) mgr.add_dont_touch(c);
    EXPECT_EQ(l_records(mgr), serial);
}

}  // namespace
