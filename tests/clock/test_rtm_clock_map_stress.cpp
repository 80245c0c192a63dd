// Family clock-map lookups from eight threads at once, with recording on,
// give the answers of one thread looking up alone.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/msg/msg.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_one_worker.h"

// The thread-pool library's own internals are uninstrumented: the race
// detector sees its threads' memory handoffs but not their ordering.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libtbb.so.12\n"; }

namespace {

using CFG = RTM_CFG;
using MAP = RTM_NEAREST_CLOCK_MAP;

TEST(RtmClockMapStress, RecordingLookupsFromEightThreadsGiveTheSerialAnswers)
{
    auto session = rtm_test_on_one_worker([] {
        std::unique_ptr<DESIGN> design =
            design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s298.blif", {}, nullptr);
        DESIGN_TIMING timing = design_build_timing(*design);
        return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    });
    // A carry register site (type 2) in every logic block: the family build
    // takes its z from them.
    DEV_DEVICE& device = *session->design().device;
    for (int x = 0; x < device.get_columns(); ++x)
        for (int y = 0; y < device.get_rows(); ++y)
            if (device.get_block_kind(x) == DEV_SITE_LUT && device.get_lab_reg_sites(x, y).empty())
                device.add_lab_reg_site(x, y, 2);
    auto state = std::make_unique<RTM_FLOW_STATE>(session->design().atoms.get(), &session->facade(), nullptr, nullptr);
    // The build is not under test: it runs in an arena of the calling thread
    // alone, so that only the lookups below run concurrently.
    std::string stop;
    tbb::task_arena(1).execute([&] {
        try {
            state->initialize(&session->env(), false);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            stop = e.expression();
        }
    });
    ASSERT_TRUE(stop.empty() || stop.rfind("not built yet: ", 0) == 0) << stop;
    const RTM_DRIX_SLOT_MGR& slots = *state->drix_slot_mgr();
    const RNL_NETLIST* rnl = slots.rnl_netlist();
    const int count = state->rtm_netlist() != nullptr ? state->rtm_netlist()->get_num_nodes()
                                                      : state->tdb_netlist()->get_node_count();
    std::vector<RTM_DRIX_SLOT> all;
    for (int id = 0; id < count; ++id) {
        const RNL_NODE_P node = rnl->find_node(id);
        if (node != nullptr && slots.is_node_keeper_site(node))
            all.emplace_back(RTM_DRIX_NODE_TRAIT_KEEPER, node, slots);
    }

    std::vector<const CDB_ATOM_OTERM*> clocks;
    std::vector<int> serial;
    {
        MAP map(state.get());
        map.scan();
        for (const auto& entry : map.get_t10_clock_map()) clocks.push_back(entry.first);
        ASSERT_FALSE(clocks.empty());
        for (const CDB_ATOM_OTERM* clock : clocks)
            for (const RTM_DRIX_SLOT& slot : all) serial.push_back(map.get_nearest_clock_re_hop_id(clock, slot));
    }

    SCOPED_OPTION<decltype(CFG::RTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP)> rec(CFG::RTM_CLOCK_MAP_UPDATE_MAP_ON_LOOKUP, true);
    MAP map(state.get());
    map.scan();
    constexpr int l_threads = 8;
    std::vector<std::vector<int>> answers(l_threads);
    std::atomic<int> ready{0};
    RTM_FLOW_STATE::set_multi_threaded(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < l_threads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < l_threads) std::this_thread::yield();
            // Each thread starts at a different slot so that they record
            // different parts of the map first.
            std::vector<int>& out = answers[static_cast<size_t>(t)];
            out.assign(serial.size(), -2);
            const size_t n = all.size();
            for (size_t c = 0; c < clocks.size(); ++c)
                for (size_t k = 0; k < n; ++k) {
                    const size_t i = (k + static_cast<size_t>(t) * n / l_threads) % n;
                    out[c * n + i] = map.get_nearest_clock_re_hop_id(clocks[c], all[i]);
                }
        });
    }
    for (std::thread& th : threads) th.join();
    RTM_FLOW_STATE::set_multi_threaded(false);
    for (int t = 0; t < l_threads; ++t) EXPECT_EQ(answers[static_cast<size_t>(t)], serial) << "thread " << t;
    cfg_clear_all();
}

}  // namespace
