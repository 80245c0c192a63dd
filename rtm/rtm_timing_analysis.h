// The retimer's timing analysis. This slice holds the plain host analysis
// run that the run state and later analyses share.
#pragma once

class TDB_NETLIST;
class TDC_ACCESSORIES_CALLBACK_INTERFACE;

class RTM_TIMING_ANALYSIS
{
public:
    // Hold is analysed and constrained together with setup
    // (RTM_UNION_SETUP_HOLD).
    static bool is_simultaneous_setup_hold_enabled();

    // Runs the host analysis for setup and/or hold with `callbacks`
    // installed (null: none); the callback installed before the call is
    // restored on every way out. `netlist`, when given, is the netlist the
    // node-id debug dump writes. Returns whether the analysis succeeded, so
    // that callers never build constraints from stale slacks.
    //
    // The post-compute Tcl hook "rtm_post_compute_slack_script.tcl" is handed
    // to the host only when the INI key "rtm_run_post_compute_slack_script"
    // is on (default off): the host would run that file from the working
    // directory.
    static bool perform_vanilla_timing_analysis(TDC_ACCESSORIES_CALLBACK_INTERFACE* callbacks, bool setup, bool hold,
                                                TDB_NETLIST* netlist);
};
