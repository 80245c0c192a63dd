// Host fmax summary of the timing analyzer: one console line per clock with
// its fmax, from the current engine's last setup analysis.
#pragma once

// Posts "Fmax Summary" and then "Clock NAME: Fmax TEXT" per clock (in clock
// order) as information messages, from the setup analysis of the current
// corner (else the first setup analysis). Without an engine or a setup
// analysis it posts "Fmax Summary: no timing analysis". The flag is the
// host's and is not used by the stand-in.
void sta_report_fmax_summary_to_console_only(bool reserved);
