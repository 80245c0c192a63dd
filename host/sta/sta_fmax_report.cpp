/*
 * Reads the per-clock results of the current timing engine, either posting them as messages or
 * turning them into integer picosecond records. Both entry points may run the analysis again
 * first, so a call can replace the results the engine holds. The console summary repeats only an
 * earlier run that edits made stale, while the record query also starts one when setup at the
 * current corner is missing.
 */
#include "host/sta/sta_fmax_report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <vector>

#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"

namespace {

// Arguments travel through a va_list, so callers pass plain C strings for the %n!s! inserts, never
// std::string objects.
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
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    int analysis = -1;
    if (engine != nullptr) {
        // The summary is of the netlist as it is now: edits since the last
        // run (clock-edge delays, moved registers) are analysed first, at
        // the last run's types and corners.
        if (engine->get_last_analysis_types() != 0 && !engine->is_last_analysis_current()) {
            const bool ok = engine->perform_analysis(engine->get_last_analysis_types(),
                                                     engine->get_last_analysis_corners());
            MSG_CHECK_IN(ok, "STA", __FILE__);
        }
        analysis = engine->find_analysis(STA_ANALYSIS_SETUP, sta_get_current_tdb_corner());
        for (int a = 0; a < engine->get_num_analyses() && analysis < 0; ++a)
            if (engine->get_analysis_type(a) == STA_ANALYSIS_SETUP) analysis = a;
    }
    // Covers the null engine as well, since analysis then stays -1; the code below dereferences
    // engine without another test.
    if (analysis < 0) {
        l_post("Fmax Summary: no timing analysis");
        return;
    }
    l_post("Fmax Summary");
    const std::vector<STA_CLOCK>& clocks = engine->get_constraints().clocks;
    for (const STA_CLOCK_RESULT& r : engine->get_clock_results(analysis)) {
        // A result's clock is an index into the constraints' clocks; one outside that list has no
        // name and gets no line.
        if (r.clock < 0 || static_cast<size_t>(r.clock) >= clocks.size()) continue;
        l_post("Clock %1!s!: Fmax %2!s!", clocks[static_cast<size_t>(r.clock)].name.c_str(), r.fmax_text.c_str());
    }
}

void sta_get_clock_tmin_info(std::vector<CLOCK_TMIN_INFO>& list, bool, bool)
{
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    if (engine == nullptr) return;
    const TDB_CORNER* corner = sta_get_current_tdb_corner();
    int analysis = engine->is_last_analysis_current() ? engine->find_analysis(STA_ANALYSIS_SETUP, corner) : -1;
    if (analysis < 0) {
        std::vector<const TDB_CORNER*> corners = engine->get_last_analysis_corners();
        // An empty corner list counts as covering the current corner and is passed on unchanged.
        bool covered = corners.empty();
        for (const TDB_CORNER* c : corners) covered = covered || c == corner;
        if (!covered) corners.push_back(corner);
        const bool ok = engine->perform_analysis(engine->get_last_analysis_types() | STA_ANALYSIS_SETUP, corners);
        MSG_CHECK_IN(ok, "STA", __FILE__);
        analysis = engine->find_analysis(STA_ANALYSIS_SETUP, corner);
        MSG_CHECK_IN(analysis >= 0, "STA", __FILE__);
    }
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Without a device the floor is 0, which leaves a positive minimum period as it is.
    const int32_t network_tmin = device != nullptr ? device->get_clock_network_min_period() : 0;
    for (const STA_CLOCK_RESULT& r : engine->get_clock_results(analysis)) {
        CLOCK_TMIN_INFO info;
        info.m_clock_id = r.clock;
        if (!r.has_self_transfer)
            info.m_tmin = STA_TMIN_NO_SELF_TRANSFER;
        else if (r.min_period <= 0.0)
            info.m_tmin = STA_TMIN_ANY_PERIOD;
        else
            info.m_tmin = static_cast<int32_t>(std::llround(r.min_period));
        // The markers are 0 and a negative number, so std::max would replace them with the network
        // minimum. With a network minimum of 4000, a period of 3333.4 gives 3333 and 4000, while
        // marker 0 stays 0. A positive period that rounds to 0 counts as a marker too.
        const bool marker = info.m_tmin == STA_TMIN_ANY_PERIOD || info.m_tmin == STA_TMIN_NO_SELF_TRANSFER;
        info.m_restricted_tmin = marker ? info.m_tmin : std::max(info.m_tmin, network_tmin);
        list.push_back(info);
    }
}
