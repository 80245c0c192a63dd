/*
 * Runs the engine's analysis and replays its recorded results to the installed callback. Each call
 * first notes its arguments, then brackets the analysis between the before and after calls, with
 * the sub-domain reports in between on success. The callback, the run record and the two reporting
 * settings are file-level state that lasts from run to run, so they must be set before the run
 * they are meant for.
 */
#include "host/sta/sta_tdc.h"

#include <vector>

#include "host/sta/sta.h"

namespace {

TDC_ACCESSORIES_CALLBACK_INTERFACE* s_callback = nullptr;
STA_TDC_RUN_RECORD s_last_run;
int s_report_twice_edge = -1;
e_tdc_accessories_domain_type s_domain_type = TDC_ACCESSORIES_DOMAIN_TYPE_NORMAL;

// Reports the analysis' sub-domains to the callback.
void l_report_analysis(const STA_TIMER_ENGINE& engine, int index, TDC_ACCESSORIES_CALLBACK_INTERFACE& cb)
{
    const STA_TIMER_ENGINE::ANALYSIS& a = engine.get_analysis(index);
    const TDB_NETLIST* nl = engine.get_netlist();
    for (size_t sd = 0; sd < a.sub_domains.size(); ++sd) {
        const STA_SUB_DOMAIN& d = a.sub_domains[sd];
        if (d.false_path) continue;
        // Slacks are indexed by record position, not by edge id; the loop below receives both as i
        // and e.
        const STA_RECORD_VALUES& slacks = a.edges[sd].slack;
        // A clock pair without any path is no sub-domain of the design.
        bool any = false;
        slacks.for_each_valid([&any](size_t) { any = true; });
        if (!any) continue;
        a.for_each_edge_record(sd, [&](int e, int i) {
            TDB_EDGE* edge = nl->get_edge(e);
            // Skips a record whose edge id no longer gives an edge in the netlist.
            if (edge == nullptr) return;
            const int slack = slacks[static_cast<size_t>(i)];
            cb.after_tdc_edge_processing_during_sub_domain_analysis(slack, edge, 0, 0);
            if (e == s_report_twice_edge) cb.after_tdc_edge_processing_during_sub_domain_analysis(slack, edge, 0, 0);
        });
        // Closes the sub-domain after its edges. The index is the position in the analysis, so
        // skipped ones leave gaps: with number 1 of 0, 1 and 2 a false path, 0 and 2 are reported.
        cb.after_tdc_sub_domain_analysis(d.requirement, static_cast<int>(sd), s_domain_type, d.src_inverted,
                                         d.dst_inverted, d.launch, d.latch, a.corner->get_index(), d.src_clock,
                                         d.dst_clock, a.type, d.exception);
    }
}

}  // namespace

TDC_ACCESSORIES_CALLBACK_INTERFACE* sta_get_tdc_callback_pointer() { return s_callback; }

void sta_set_tdc_callback_pointer(TDC_ACCESSORIES_CALLBACK_INTERFACE* callback) { s_callback = callback; }

bool sta_kx2_compute_slack_for_tdc(bool setup, bool hold, STA_TDC_FILTER* filter, bool flag1, bool flag2, bool flag3,
                                   bool flag4)
{
    // Recorded ahead of the engine test, so a call that returns false for want of an engine counts
    // as well.
    ++s_last_run.runs;
    s_last_run.setup = setup;
    s_last_run.hold = hold;
    s_last_run.filter = filter;
    s_last_run.flags[0] = flag1;
    s_last_run.flags[1] = flag2;
    s_last_run.flags[2] = flag3;
    s_last_run.flags[3] = flag4;

    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    if (engine == nullptr) return false;
    // Read once, so the before and after calls go to the same object even if the pointer is
    // replaced during the run.
    TDC_ACCESSORIES_CALLBACK_INTERFACE* cb = s_callback;
    if (cb != nullptr) cb->before_tdc_timing_analysis(engine->get_netlist());
    unsigned int types = 0;
    if (setup) types |= static_cast<unsigned int>(STA_ANALYSIS_SETUP);
    if (hold) types |= static_cast<unsigned int>(STA_ANALYSIS_HOLD);
    const bool ok = engine->perform_analysis(types);
    if (cb != nullptr) {
        if (ok)
            for (int a = 0; a < engine->get_num_analyses(); ++a) l_report_analysis(*engine, a, *cb);
        cb->after_tdc_timing_analysis(ok);
    }
    return ok;
}

const STA_TDC_RUN_RECORD& sta_tdc_last_run() { return s_last_run; }

void sta_tdc_report_edge_twice(int edge_id) { s_report_twice_edge = edge_id; }

void sta_tdc_set_domain_type(e_tdc_accessories_domain_type type) { s_domain_type = type; }
