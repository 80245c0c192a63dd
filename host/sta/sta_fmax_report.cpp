#include "host/sta/sta_fmax_report.h"

#include <cstdarg>

#include "host/msg/msg.h"
#include "host/sta/sta.h"

namespace {

void l_post(const char* catalogue, ...)
{
    MSG_I message;
    va_list args;
    va_start(args, catalogue);
    message.fill_args(catalogue, args);
    va_end(args);
    message.post();
}

}  // namespace

void sta_report_fmax_summary_to_console_only(bool)
{
    const STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    int analysis = -1;
    if (engine != nullptr) {
        analysis = engine->find_analysis(STA_ANALYSIS_SETUP, sta_get_current_tdb_corner());
        for (int a = 0; a < engine->get_num_analyses() && analysis < 0; ++a)
            if (engine->get_analysis_type(a) == STA_ANALYSIS_SETUP) analysis = a;
    }
    if (analysis < 0) {
        l_post("Fmax Summary: no timing analysis");
        return;
    }
    l_post("Fmax Summary");
    const std::vector<STA_CLOCK>& clocks = engine->get_constraints().clocks;
    for (const STA_CLOCK_RESULT& r : engine->get_clock_results(analysis)) {
        if (r.clock < 0 || static_cast<size_t>(r.clock) >= clocks.size()) continue;
        l_post("Clock %1!s!: Fmax %2!s!", clocks[static_cast<size_t>(r.clock)].name.c_str(), r.fmax_text.c_str());
    }
}
