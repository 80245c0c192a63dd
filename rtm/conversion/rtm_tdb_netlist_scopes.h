// Scopes of the timing-netlist manager's host windows: each restores what it
// changed on every way out, an internal error included.
#pragma once

#include "host/gen/gen_profile_bins.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/netlist/rtm_netlist.h"

// Pauses an instruction counter (none when null) and keeps a profile bin
// open; on the way out the bin is closed first, the counter enabled second.
class RTM_PAUSED_BIN_SCOPE
{
public:
    RTM_PAUSED_BIN_SCOPE(RTM_PERF* perf, const char* bin) : m_perf(perf), m_bin(bin)
    {
        if (m_perf != nullptr) m_perf->disable();
        GEN_PROFILE_BINS::open_with_tag(m_bin, "RTM", s_level);
    }
    ~RTM_PAUSED_BIN_SCOPE()
    {
        GEN_PROFILE_BINS::close(m_bin);
        if (m_perf != nullptr) m_perf->enable();
    }
    RTM_PAUSED_BIN_SCOPE(const RTM_PAUSED_BIN_SCOPE&) = delete;
    RTM_PAUSED_BIN_SCOPE& operator=(const RTM_PAUSED_BIN_SCOPE&) = delete;

    // The bins' report level.
    static constexpr unsigned int s_level = 0x7FFFFEFFu;

private:
    RTM_PERF* m_perf;
    const char* m_bin;
};

// Attaches the retiming netlist's host observers (nothing without a
// retiming netlist).
class RTM_OBSERVER_SCOPE
{
public:
    explicit RTM_OBSERVER_SCOPE(RTM_NETLIST* rtm_netlist) : m_rtm_netlist(rtm_netlist)
    {
        if (m_rtm_netlist != nullptr) m_rtm_netlist->get_tdb_callback().attach_or_detach_observers(true);
    }
    ~RTM_OBSERVER_SCOPE()
    {
        if (m_rtm_netlist != nullptr) m_rtm_netlist->get_tdb_callback().attach_or_detach_observers(false);
    }
    RTM_OBSERVER_SCOPE(const RTM_OBSERVER_SCOPE&) = delete;
    RTM_OBSERVER_SCOPE& operator=(const RTM_OBSERVER_SCOPE&) = delete;

private:
    RTM_NETLIST* m_rtm_netlist;
};
