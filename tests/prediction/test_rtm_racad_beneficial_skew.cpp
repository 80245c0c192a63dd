// The post-fit beneficial-skew command on an opened design, through the
// engine's Tcl package: its log, the host's TDC mode and the marker file.
#include <gtest/gtest.h>

#include <tcl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/sta/sta_tdc_mode.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_tcl_args_auto.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

constexpr const char* l_log = "rtm_post_fit_bskew_debug.log";
constexpr const char* l_marker = "beneficial_skew_completed";

std::string l_read(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RtmRacadBeneficialSkew : public testing::Test
{
protected:
    void SetUp() override
    {
        Tcl_FindExecutable(nullptr);
        m_interp = Tcl_CreateInterp();
        ztcl_set_interpreter(m_interp);
        ASSERT_EQ(Rtm_internal_Init(m_interp), TCL_OK) << Tcl_GetStringResult(m_interp);
        m_home = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() / ("rtm_bskew_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
        cfg_set_value("RTM_WRITE_LOG_FILE", "on");
        RTM_CFG::RTM_WRITE_LOG_FILE.refresh();
        msg_set_debug_channel("rtm", 2);
        m_session = rtm_test_example_session_at("s5378", {{"clk", 2000}});
    }
    void TearDown() override
    {
        m_session.reset();
        ztcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        std::filesystem::current_path(m_home);
        std::filesystem::remove_all(m_dir);
    }
    int eval(const char* script)
    {
        const int code = Tcl_Eval(m_interp, script);
        m_result = Tcl_GetStringResult(m_interp);
        return code;
    }

    Tcl_Interp* m_interp = nullptr;
    std::string m_result;
    std::filesystem::path m_home, m_dir;
    std::unique_ptr<DESIGN_SESSION> m_session;
};

TEST_F(RtmRacadBeneficialSkew, RunsTwiceRecreatingTheMarkerAndLogsBothSummaries)
{
    ASSERT_FALSE(sta_is_in_tdc_mode());
    const int code = eval("rtm_run_beneficial_skew_analysis");
    // The analyser is in TDC mode and the summary before is written first,
    // whatever the prediction does.
    EXPECT_TRUE(sta_is_in_tdc_mode());
    const std::string log = l_read(l_log);
    EXPECT_NE(log.find("=== Fmax: Before BSKEW ==="), std::string::npos) << log;
    ASSERT_EQ(code, TCL_OK) << m_result;
    // The prediction call reopens its own log, which then takes the summary
    // after.
    const std::string racad = l_read("rtm_racad_debug.log");
    EXPECT_NE(racad.find("=== Fmax: After BSKEW ==="), std::string::npos) << racad;
    ASSERT_TRUE(std::filesystem::exists(l_marker));
    EXPECT_EQ(std::filesystem::file_size(l_marker), 0u);
    // A second run truncates the marker it finds.
    std::ofstream(l_marker) << "left over";
    ASSERT_EQ(eval("rtm_run_beneficial_skew_analysis"), TCL_OK) << m_result;
    EXPECT_EQ(std::filesystem::file_size(l_marker), 0u);
}

}  // namespace
