// The static hold pass gives one set of constraints however it runs: serial,
// parallel on one worker, parallel on many; and it runs on every bundled
// example, post-fit and early, with the variable-latency cuts of the build.
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <memory>
#include <string>
#include <vector>

#include "host/khd/khd.h"
#include "host/put/put.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/hold/rtm_hold.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_hold_run.h"
#include "tests/support/rtm_test_one_worker.h"

// The thread-pool library's own internals are uninstrumented: the race
// detector sees its threads' memory handoffs but not their ordering.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\n"; }

namespace {

using CFG = RTM_CFG;
using ROWS = std::vector<RTM_TEST_HOLD_RUN::ROW>;

class RtmStaticHoldStress : public testing::Test
{
protected:
    void TearDown() override { cfg_clear_all(); }

    // The pass on a fresh run state of the example; `workers` 0 runs the
    // serial pass. The run state is built on the calling thread alone.
    ROWS rows(const char* design, unsigned int workers, int margin, unsigned int* num_added = nullptr)
    {
        std::unique_ptr<RTM_TEST_HOLD_RUN> run;
        tbb::task_arena(1).execute([&] { run = std::make_unique<RTM_TEST_HOLD_RUN>(design); });
        const SCOPED_OPTION<decltype(CFG::RTM_STATIC_HOLD_TH_MARGIN)> th(CFG::RTM_STATIC_HOLD_TH_MARGIN, margin);
        const SCOPED_OPTION<decltype(CFG::RTM_PARALLELIZE_ADD_HOLD_TIMING_CONSTRAINTS)> parallel(
            CFG::RTM_PARALLELIZE_ADD_HOLD_TIMING_CONSTRAINTS, workers > 0);
        std::unique_ptr<RTM_STATIC_HOLD> hold = run->make_hold();
        {
            const PUT_SCOPED_PARALLEL_CLAIM claim(workers > 0 ? static_cast<int>(workers) : 1, 0, false);
            hold->apply_global_hold_constraints(nullptr);
        }
        if (num_added != nullptr) *num_added = hold->get_num_added();
        return run->hold_rows();
    }
};

TEST_F(RtmStaticHoldStress, SerialAndParallelPassesPlaceTheSameConstraints)
{
    // Margins where few paths fail (the flip-flops' clock-to-output and
    // hold on their edges count on each path), and where every one does.
    for (const char* design : {"s298", "s1196"}) {
        for (const int margin : {200, 1000000}) {
            SCOPED_TRACE(std::string(design) + " margin " + std::to_string(margin));
            unsigned int added_serial = 0, added_parallel = 0;
            const ROWS serial = rows(design, 0, margin, &added_serial);
            EXPECT_FALSE(serial.empty());
            EXPECT_EQ(rows(design, 1, margin), serial);
            EXPECT_EQ(rows(design, 8, margin, &added_parallel), serial);
            EXPECT_EQ(added_parallel, added_serial);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(rows(design, 8, margin), serial) << "repeat " << i;
        }
    }
}

TEST_F(RtmStaticHoldStress, EveryExampleTakesTheStaticHold)
{
    // Every destination that passes the filters, and every keeper site met
    // on a walk, has a dual-graph edge: the build's cuts leave none out.
    for (const char* design : {"s27", "s298", "s1196", "s5378", "s9234"}) {
        for (const bool early : {false, true}) {
            SCOPED_TRACE(std::string(design) + (early ? " early" : " post-fit"));
            std::unique_ptr<DESIGN_SESSION> session =
                rtm_test_on_one_worker([&] { return rtm_test_example_session(design); });
            cfg_clear_all();
            cfg_set_value("RTM_PRE_RESTRICT_DRIX_SLOTS", "off");
            KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name(early ? "routed" : "retimed");
            auto state =
                std::make_unique<RTM_FLOW_STATE>(session->design().atoms.get(), &session->facade(), nullptr, nullptr);
            const RTM_EARLY_RETIME::ITERM_SET no_iterms;
            RTM_EARLY_RETIME early_data(no_iterms, no_iterms);
            RTM_EARLY_RETIME::m_singleton = early ? &early_data : nullptr;
            std::string error;
            tbb::task_arena(1).execute(
                [&] { error = internal_error_text([&] { state->initialize(&session->env(), early); }); });
            RTM_EARLY_RETIME::m_singleton = nullptr;
            EXPECT_EQ(error, "");
            EXPECT_TRUE(state->static_hold_available());
            state.reset();
        }
    }
}

}  // namespace
