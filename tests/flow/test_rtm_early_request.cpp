// The early retiming request on a bundled example: its support object is
// fresh for every request and gone on every way out, an object left over
// from elsewhere is reported and left alone, and after placement the run
// state's netlist preparation fills the object's clock delays and slot
// locations.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/gen/gen_profile_bins.h"
#include "host/khd/khd.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "host/rtm_env/rtm_env.h"
#include "host/ztcl/ztcl.h"
#include "rtm/clock/rtm_early_retime.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;

// The text after the "Internal Error: ..." header of every posted internal
// error.
std::vector<std::string> l_internal_errors()
{
    std::vector<std::string> texts;
    for (const MSG_POSTED& m : msg_posted_messages()) {
        if (m.type != MSG_POST_TYPE_ERROR || m.id != 0) continue;
        const size_t newline = m.text.find('\n');
        texts.push_back(newline == std::string::npos ? m.text : m.text.substr(newline + 1));
    }
    return texts;
}

constexpr const char* l_stale_text = "An early-retiming support object exists already; building a fresh one";

// The example installed into the host services as the placer finds them;
// debug logs go to a directory of the test's own.
class RtmEarlyRequest : public testing::Test, protected RTM_TEST_OPEN_EXAMPLE
{
protected:
    void SetUp() override
    {
        m_dir = testing::TempDir() + "rtm_early_request_" + std::to_string(::getpid());
        ::mkdir(m_dir.c_str(), 0777);
        ASSERT_EQ(::chdir(m_dir.c_str()), 0);
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        msg_set_debug_channel("rtm", 2);
        // Without input mux sites, so that the blocks hold too few
        // register sites for an input-term slot until a case adds them.
        open_example("s27", false);
        KHD_ROOT::get()->get_design("")->set_current_target_snapshot_name("routed");
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        ztcl_set_interpreter(m_interp);
        msg_clear_records();
        GEN_PROFILE_BINS::clear_records();
    }
    void TearDown() override
    {
        m_flow.reset();
        m_state.reset();
        RTM_EARLY_RETIME::m_singleton = nullptr;
        ztcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        RTM_CFG::refresh_all_cfgs();
        mem_info_clear_test_usage();
        close_example();
        std::error_code ec;
        std::filesystem::current_path(testing::TempDir(), ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    RTM_FLOW& flow()
    {
        if (m_flow == nullptr) m_flow.reset(static_cast<RTM_FLOW*>(rtm_utility_factory(m_env)));
        return *m_flow;
    }
    // One early request; its result.
    bool request()
    {
        RTM_UTILITY::ITERM_SET dedicated, shared;
        RTM_UTILITY::ATOM_LIST modified;
        return flow().early_retime(dedicated, shared, modified);
    }
    static long fresh_objects() { return GEN_PROFILE_BINS::get_record("RTM_EARLY_RETIME::load_drix_gid_cache").opened; }

    std::string m_dir;
    Tcl_Interp* m_interp = nullptr;
    std::unique_ptr<RTM_FLOW> m_flow;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

TEST_F(RtmEarlyRequest, EveryRequestBuildsAFreshObjectAndLeavesNone)
{
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        msg_clear_records();
        // Both requests complete, their flow retimers minimising the
        // example's LUT chains; the second reuses the solver the first kept.
        EXPECT_TRUE(request());
        EXPECT_EQ(RTM_DBG::s_file_name, "rtm_early_debug.log");
        EXPECT_EQ(RTM_EARLY_RETIME::m_singleton, nullptr);
        EXPECT_EQ(fresh_objects(), i);
        EXPECT_EQ(l_internal_errors(), std::vector<std::string>{});
        // The kept solver already holds the first request's chains: the
        // second starts with its solve, not with an analysis.
        EXPECT_EQ(debug_logged_containing(": Phase 0. Average depth: "), i == 1);
        EXPECT_EQ(debug_logged_containing(": Reusing the solver from previous iteration"), i == 2);
        EXPECT_TRUE(debug_logged_containing(": Phase 1. Average depth: "));
        EXPECT_TRUE(debug_logged_containing(". Finished"));
    }
}

TEST_F(RtmEarlyRequest, AnObjectFoundOnEntryIsADeveloperAssertion)
{
    CDB_ATOM_ITERM marker(nullptr, 0, 0, "marker");
    RTM_EARLY_RETIME::ITERM_SET marked;
    marked.insert(&marker);
    RTM_EARLY_RETIME stale(marked, marked);
    RTM_EARLY_RETIME::m_singleton = &stale;
    EXPECT_FALSE(request());
    EXPECT_EQ(RTM_EARLY_RETIME::m_singleton, nullptr);
    EXPECT_EQ(l_internal_errors(), std::vector<std::string>{l_stale_text});
    EXPECT_EQ(fresh_objects(), 0);
    // Not the request's: still whole.
    EXPECT_TRUE(stale.is_iterm_dedicated(&marker));
}

// Developer assertions are switched once per process: a test of its own.
TEST_F(RtmEarlyRequest, WithDeveloperAssertionsOffAFoundObjectIsReplaced)
{
    cfg_set_value("rtm_force_disable_dev_assert", "on");
    ASSERT_TRUE(RTM_CFG::is_dev_ie_disabled());
    CDB_ATOM_ITERM marker(nullptr, 0, 0, "marker");
    RTM_EARLY_RETIME::ITERM_SET marked;
    marked.insert(&marker);
    RTM_EARLY_RETIME stale(marked, marked);
    RTM_EARLY_RETIME::m_singleton = &stale;
    EXPECT_TRUE(request());
    EXPECT_TRUE(debug_logged_containing(l_stale_text));
    EXPECT_EQ(fresh_objects(), 1);
    EXPECT_TRUE(l_internal_errors().empty());
    EXPECT_EQ(RTM_EARLY_RETIME::m_singleton, nullptr);
    EXPECT_TRUE(stale.is_iterm_dedicated(&marker));
}

TEST_F(RtmEarlyRequest, AfterPlacementTheNetlistManagerFillsTheObject)
{
    cfg_set_value("RTM_EARLY_RETIMING_POST_PLACEMENT", "on");
    RTM_CFG::refresh_all_cfgs();
    ASSERT_TRUE(CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value);
    const RTM_EARLY_RETIME::ITERM_SET no_iterms;
    RTM_EARLY_RETIME er(no_iterms, no_iterms);
    er.load_drix_gid_cache();
    RTM_EARLY_RETIME::m_singleton = &er;
    m_state = std::make_unique<RTM_FLOW_STATE>(m_design->atoms.get(), m_facade, nullptr, nullptr);
    // The routing-element expansion after the manager's construction finds
    // no free register site on the example.
    EXPECT_EQ(internal_error_text([&] { m_state->initialize(m_env, true); }), "drix_gid != DEV_ILLEGAL_GLOBAL_ID");

    // The construction cached the example's one global clock in every
    // corner of the run.
    ASSERT_NE(m_state->tdb_netlist_mgr(), nullptr);
    EXPECT_EQ(m_state->tdb_netlist_mgr()->er_data(), &er);
    EXPECT_EQ(er.get_num_avg_clock_delays(), m_state->corner_mgr()->get_num_corners());
    EXPECT_EQ(er.get_num_registered_slots(), 0u);

    // The preparation registers the slots. The example's blocks hold too
    // few register-capable routing elements for an input-term slot.
    RTM_TDB_NETLIST_MGR* mgr = m_state->tdb_netlist_mgr();
    EXPECT_EQ(internal_error_text([&] { mgr->post_initial_netlist_work_done(false); }), "vec_of_gid.size() >= 10");
    // With ten input multiplexers per block every slot finds its location.
    DEV_DEVICE& device = *m_design->device;
    for (int x = 0; x < device.get_columns(); ++x) {
        for (int y = 0; y < device.get_rows(); ++y) {
            for (int i = 0; i < 10; ++i) {
                const unsigned int gid = device.add_routing_element(x, y, DEV_RE_KIND_LEIM, true);
                device.set_route_index(gid, 8 * i);
            }
        }
    }
    RTM_EARLY_RETIME wide(no_iterms, no_iterms);
    wide.load_drix_gid_cache();
    EXPECT_EQ(wide.get_num_cached_locations(), static_cast<unsigned int>(device.get_columns() * device.get_rows()));
    RTM_EARLY_RETIME::m_singleton = &wide;
    m_state.reset();
    m_state = std::make_unique<RTM_FLOW_STATE>(m_design->atoms.get(), m_facade, nullptr, nullptr);
    EXPECT_EQ(internal_error_text([&] { m_state->initialize(m_env, true); }), "drix_gid != DEV_ILLEGAL_GLOBAL_ID");
    EXPECT_EQ(internal_error_text([&] { m_state->tdb_netlist_mgr()->post_initial_netlist_work_done(false); }), "");
    EXPECT_GT(wide.get_num_registered_slots(), 0u);
    EXPECT_EQ(wide.get_num_avg_clock_delays(), m_state->corner_mgr()->get_num_corners());
    RTM_EARLY_RETIME::m_singleton = nullptr;
}

}  // namespace
