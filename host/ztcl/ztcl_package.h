// The stand-in host's start-up inside a Tcl interpreter: what the host does
// when it starts, done by `load librtmhost.so Rtmhost` in a plain tclsh.
//
// Rtmhost_Init reads the settings file named by the environment variable
// RTMHOST_INI (a bad file fails the load with "FILE:LINE: problem" and
// nothing is registered), opens the project with an empty design, says that
// packages load dynamically (they come through `load`), registers the
// interpreter as the host's (until it is deleted or Tcl is finalized) and
// adds the host's commands
//   rtmhost_open_design FILE        opens a design file (BLIF or design
//                                   file) in place of the open design; one
//                                   that cannot be read leaves it open.
//   rtmhost_set_target_snapshot NAME
//                                   sets the open design's compile stage
//                                   (its target snapshot: "routed",
//                                   "final", ...) as the fitter would.
#pragma once

#include <tcl.h>

extern "C" int Rtmhost_Init(Tcl_Interp* interp);
