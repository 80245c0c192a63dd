// A flow object over a post-fit run state of a small design, built as far as
// the run state goes, with a zero cumulative solution and an empty offset
// map: the set-up of the tests of the algorithm's checks. The working
// directory is a directory of the run's own meanwhile.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "host/cfg/cfg.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/ztcl/ztcl.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "tests/support/rtm_test_run_state.h"

// Two clocks, each with its own register chain: two super clock transfers.
inline const char* const s_rtm_test_two_clocks_blif = R"(.model two_clocks
.inputs a b clk1 clk2
.outputs y z
.latch a p1 re clk1 0
.names p1 pn
0 1
.latch pn p2 re clk1 0
.names p2 y
1 1
.latch b q1 re clk2 0
.names q1 qn
0 1
.latch qn q2 re clk2 0
.names q2 z
1 1
.end
)";

class RTM_TEST_FLOW_RUN
{
public:
    // `adjust`, when given, edits the design before its timing is built.
    RTM_TEST_FLOW_RUN(const char* blif, const std::function<void(DESIGN&)>& adjust)
        : RTM_TEST_FLOW_RUN(blif, BLIF_IMPORT_OPTIONS(), nullptr, adjust)
    {
    }
    // `prepare`, when given, sees the session before the run state is built.
    explicit RTM_TEST_FLOW_RUN(const char* blif = s_rtm_test_two_clocks_blif,
                               const BLIF_IMPORT_OPTIONS& options = BLIF_IMPORT_OPTIONS(),
                               void (*prepare)(DESIGN_SESSION&) = nullptr,
                               const std::function<void(DESIGN&)>& adjust = {})
    {
        m_dir = testing::TempDir() + "rtm_flow_run_" + std::to_string(::getpid());
        std::filesystem::create_directories(m_dir);
        m_old_dir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        m_session = rtm_test_blif_session(m_dir + "/design.blif", blif, options, adjust);
        if (prepare != nullptr) prepare(*m_session);
        std::unique_ptr<RTM_FLOW_STATE> state = rtm_test_build_post_fit_state(*m_session);
        state->make_cumulative_solution();
        state->make_offset_map();
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        ztcl_set_interpreter(m_interp);
        m_flow = std::make_unique<RTM_FLOW>(m_interp, &m_session->env());
        m_flow->adopt_flow_state(std::move(state));
        msg_set_debug_channel("rtm", 2);
        msg_clear_records();
    }
    ~RTM_TEST_FLOW_RUN()
    {
        m_flow.reset();
        ztcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        m_session.reset();
        std::error_code ec;
        std::filesystem::current_path(m_old_dir, ec);
        std::filesystem::remove_all(m_dir, ec);
    }
    RTM_TEST_FLOW_RUN(const RTM_TEST_FLOW_RUN&) = delete;
    RTM_TEST_FLOW_RUN& operator=(const RTM_TEST_FLOW_RUN&) = delete;

    RTM_FLOW& flow() { return *m_flow; }
    RTM_FLOW_STATE& state() { return *m_flow->flow_state(); }
    DESIGN_SESSION& session() { return *m_session; }
    const std::string& dir() const { return m_dir; }

private:
    std::string m_dir;
    std::filesystem::path m_old_dir;
    std::unique_ptr<DESIGN_SESSION> m_session;
    Tcl_Interp* m_interp = nullptr;
    std::unique_ptr<RTM_FLOW> m_flow;
};
