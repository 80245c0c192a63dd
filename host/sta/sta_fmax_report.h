// Host fmax summary of the timing analyzer: one console line per clock with
// its fmax, from the current engine's last setup analysis.
#pragma once

#include <cstdint>
#include <vector>

// Posts "Fmax Summary" and then "Clock NAME: Fmax TEXT" per clock (in clock
// order) as information messages, from the setup analysis of the current
// corner (else the first setup analysis). Without an engine or a setup
// analysis it posts "Fmax Summary: no timing analysis". The flag is the
// host's and is not used by the stand-in.
void sta_report_fmax_summary_to_console_only(bool reserved);

// One clock's minimum periods, ps.
struct CLOCK_TMIN_INFO
{
    int32_t m_clock_id = -1;
    int32_t m_tmin = 0;
    int32_t m_restricted_tmin = 0;
};

// The period markers of CLOCK_TMIN_INFO.
constexpr int32_t STA_TMIN_ANY_PERIOD = 0;                                       // the transfers allow any period
constexpr int32_t STA_TMIN_NO_SELF_TRANSFER = static_cast<int32_t>(0x80000001);  // no transfer to itself

// Appends one record per clock of the current engine, in clock order, from
// the setup analysis of the current corner, as `rtm-host analyze` computes
// the fmax: the minimum period rounded to whole picoseconds, or one of the
// markers. The restricted period is the larger of the minimum period and
// the device's clock-network minimum period; the markers pass through.
// When the engine's last run holds no setup analysis of the current corner
// on the netlist as it is now, the last run's types and corners are
// analysed again together with setup at the current corner. Nothing is
// appended without an engine. The two flags are the host's and are not
// used by the stand-in.
void sta_get_clock_tmin_info(std::vector<CLOCK_TMIN_INFO>& list, bool reserved1, bool reserved2);
