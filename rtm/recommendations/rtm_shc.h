// The Skyhop exploration: a what-if loop that relaxes the limiting
// restriction of each critical chain, may pipeline critical timing paths,
// and retimes again step by step. One object lives for one call of the
// flow's Skyhop outer loop, on its stack; single-threaded.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class RBF_EDGE;
class RTM_FLOW;
class RTM_FLOW_STATE;
class RTM_NC_PATH_ENTRY;
class TDB_EDGE;
struct RTM_FMAX_INFO;
struct Tcl_Interp;

class RTM_SHC
{
public:
    // The don't-touch reason types the exploration may not relax (bit n:
    // type n): every type 0 to 58 except 1, 2, 20, 41 and 54. The
    // don't-touch rules read it; it keeps its load value for the process.
    static uint64_t s_non_shc_dt_reasons;

    RTM_SHC(RTM_FLOW& flow, RTM_FLOW_STATE& flow_state, RTM_FMAX_INFO& fmax_info, Tcl_Interp* interp);
    RTM_SHC(const RTM_SHC&) = delete;
    RTM_SHC& operator=(const RTM_SHC&) = delete;

    // --- Long-path warning channel ---------------------------------------------------------
    // Each line is kept for the stop report and logged as
    // "CRITICAL LONG PATH BREAKER: <line>".
    void lp_warning_msg(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void lp_warning_msg_v(const char* format, va_list args);
    // The edge's dump, then one line per path entry with its node name.
    void lp_warning_dump_rbf_edge(const RBF_EDGE* edge, const std::vector<RTM_NC_PATH_ENTRY>& path);
    const std::vector<std::string>& lp_warnings() const { return m_lp_warnings; }

    // The host timing edge with the largest positive delay between two
    // consecutive non-register entries of the path that lies inside a
    // dual-graph node, and that node; none (null, 0xFFFFFFFF) when there is
    // no such edge. Equal delays keep the earlier pair. At least two
    // entries ("path.size() >= 2").
    void get_edge_to_reduce_delays(const std::vector<RTM_NC_PATH_ENTRY>& path, TDB_EDGE*& edge,
                                   unsigned int& rdg_node) const;

    // The reasons this run never relaxes: the class mask, with reason 19
    // (dual-clock RAM) taken out when RTM_ENABLE_SH_OF_DUAL_CLOCK_RAMS was on
    // at construction. Kept per object, so a later run with the option off
    // keeps reason 19.
    uint64_t non_shc_dt_reasons() const { return m_non_shc_dt_reasons; }

private:
    RTM_FLOW& m_flow;
    RTM_FLOW_STATE& m_flow_state;
    RTM_FMAX_INFO& m_fmax_info;
    Tcl_Interp* m_interp;
    std::vector<std::string> m_lp_warnings;
    uint64_t m_non_shc_dt_reasons;
};
