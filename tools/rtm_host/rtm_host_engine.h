// The engine inside the command-line host: loading librtm.so, the host's
// interpreter, and the verbs that drive the engine.
#pragma once

#include <string>
#include <vector>

// rtm-host retime DESIGN [--out FILE.design.json] [--out-blif FILE.blif]
//                        [--report FILE] [--json FILE.json] [--ini FILE]
//                        [--engine FILE] [--clock NAME=PERIOD ...]
//                        [--early | --router]
// Runs the post-fit retiming request on a routed design (--early: the
// early request on a placed one, its new registers placed afterwards;
// --router: the router request, with one record per clock domain, whose
// statuses it prints) and prints the timing before (and, when the request
// succeeded, after), the messages the engine posted, the result and the
// summary; its phases go to rtm_host_phases(). The outputs are checked
// before the engine loads and written, all or none, only when the request
// succeeded. Returns the exit status; throws
// RTM_HOST_USAGE_ERROR, RTM_HOST_SETUP_ERROR, RTM_HOST_WRITE_ERROR and
// DESIGN_INPUT_ERROR.
int rtm_host_retime(const std::vector<std::string>& args);

// rtm-host predict DESIGN [--router] [--retime] [--db DIR] [--ini FILE]
//                         [--engine FILE] [--clock NAME=PERIOD ...]
// Drives the retiming-aware timing prediction as a placer (and, with
// --router, a router) does: prints the analysed timing, the timing with the
// prediction's clock-edge delays applied and what the host can ask the
// predictor, checks that the delays come off again, and with --retime
// compares against a retiming of a fresh copy. Nothing is written. Returns
// the exit status; throws as retime does.
int rtm_host_predict(const std::vector<std::string>& args);

// rtm-host tcl SCRIPT [DESIGN] [--engine FILE] [--clock NAME=PERIOD ...]
//                     [--sdc FILE]
// Runs the script in the host's interpreter with the design open, the
// engine's package loaded and the host's commands rtmhost_open_design FILE,
// rtmhost_analyze ?--corner NAME? (the open design's timing as a dict) and
// rtmhost_retime ?DESIGN? ?OPTIONS? (the request of rtm-host retime, its
// summary as a dict). A script error prints "SCRIPT:LINE: message" and
// Tcl's trace and gives exit 2.
int rtm_host_tcl(const std::vector<std::string>& args);

// rtm-host depop DESIGN [--mode forced|candidates] [--force NAME]...
//                       [--restrictions-only] [--undo] [--out FILE.design.json]
//                       [--out-blif FILE.blif] [--report FILE] [--ini FILE]
//                       [--engine FILE] [--db DIR] [--clock NAME=PERIOD ...]
// Takes a routed design through register depopulation and repopulation as
// a compile does: the user overrides and the restriction report, the
// placement stage's depopulation (the forced registers, or the engine's
// candidate list) and single-fanout split, the placements without routing,
// the stand-in router around the marked registers, repopulation and the
// route commit. Prints fmax before and after; writes the outputs only when
// every step succeeded. Returns the exit status; throws as retime does.
int rtm_host_depop(const std::vector<std::string>& args);
