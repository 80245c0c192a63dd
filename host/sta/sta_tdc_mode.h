// The host timing analyzer's TDC mode switch, a process-wide flag that the
// engine's Tcl commands and its fmax summary set.
#pragma once

void sta_set_in_tdc_mode(bool on);

// Host-side API: whether the analyzer is in TDC mode (false at start).
bool sta_is_in_tdc_mode();
